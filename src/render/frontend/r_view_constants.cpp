/*
 * Works out one view's constants from the scene's parameters, the settings and, for the temporal
 * part, last frame's view. The distance values come first, because the post constants are built
 * from them; the viewport, temporal and alternation groups can be filled in any order. The
 * viewport and temporal groups are cleared before anything else, so an early return leaves zeros
 * rather than old values. What lasts from one frame to the next is the steadiness record, which
 * the caller keeps and passes in again.
 */
#include "render/frontend/r_view_constants.h"

#include <algorithm>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr uint32_t R_DVAR_HASH_DISTANCE_OVERRIDE = 0xF385173B;
constexpr uint32_t R_DVAR_HASH_DISTANCE_0 = 0x738766BA;
constexpr uint32_t R_DVAR_HASH_DISTANCE_1 = 0xF791FF99;
constexpr uint32_t R_DVAR_HASH_DISTANCE_2 = 0xFE9D7472;
constexpr uint32_t R_DVAR_HASH_POST_A = 0x99E46E41;
constexpr uint32_t R_DVAR_HASH_POST_B = 0x030CA030;
constexpr uint32_t R_DVAR_HASH_POST_B_SCALED = 0xA5DFB667;
constexpr uint32_t R_DVAR_HASH_POST_C = 0xA3B83C53;
constexpr uint32_t R_DVAR_HASH_POST_LEVEL = 0x466B1C5F;
constexpr uint32_t R_DVAR_HASH_NEAR_FAR_SPLIT = 0xDF9A1737;
constexpr uint32_t R_DVAR_HASH_POST_D = 0xBB8AD66E;
constexpr uint32_t R_DVAR_HASH_EYE_MOTION = 0x15E30FFB;
constexpr int GFX_SPLIT_NEAR = 1;
constexpr uint32_t R_DVAR_HASH_MOTION_BLUR = 0x7B0FAEDC;
constexpr uint32_t R_DVAR_HASH_OBJECT_MOTION_BLUR = 0xA408A370;
constexpr uint32_t R_DVAR_HASH_MOTION_BLUR_SAMPLES = 0x2AEE56EC;
constexpr uint32_t R_DVAR_HASH_FULL_PREPASS_REPROJECTION = 0xE9C4BEBF;
constexpr uint32_t R_DVAR_HASH_PREPASS = 0xA42A64D5;
constexpr int GFX_PREPASS_ALL = 2;
constexpr float GFX_JITTER_NEAR_SCALE = 0.984375f;

// Pixel-centre bounds of a viewport in screen units.
void R_ViewportBounds(const GfxSceneViewport& v, float w, float h, float* out) {
  out[0] = (v.x + 0.5f) / w;
  out[1] = (v.y + 0.5f) / h;
  out[2] = (v.x + v.width - 0.5f) / w;
  out[3] = (v.y + v.height - 0.5f) / h;
}

// A span of one pixel or less has no inside to map into: its scale and offset are 0.
float R_SafeRatio(float num, float den) { return den != 0.0f ? num / den : 0.0f; }

// The offset sits in the fourth row, so a row vector (x, y, z, w) gains w times the offset. After
// the divide by w that is the same shift at every depth, as a jitter has to be.
void R_Translation(float x, float y, Mat44 out) {
  Mat44_Identity(out);
  out[3][0] = x;
  out[3][1] = y;
}

// The product goes to a local matrix first, so the multiply does not read elements it has already
// overwritten.
void R_MultiplyInto(Mat44 inOut, const Mat44 by) {
  Mat44 r;
  Mat44_Multiply(inOut, by, r);
  std::memcpy(inOut, r, sizeof(Mat44));
}

}  // namespace

// The three values change source together: a view does not mix settings with the scene's values.
void R_SetupDistanceBlock(const GfxSceneParms* sceneParms, float* distance) {
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_OVERRIDE)) {
    distance[0] = Dvar_GetFloatByHash(R_DVAR_HASH_DISTANCE_0);
    distance[1] = Dvar_GetFloatByHash(R_DVAR_HASH_DISTANCE_1);
    distance[2] = Dvar_GetFloatByHash(R_DVAR_HASH_DISTANCE_2);
    return;
  }
  std::memcpy(distance, sceneParms->def.distance, 3 * sizeof(float));
}

void R_SetupPostConstants(const float* distance, float* out) {
  const float d0 = distance[0], d1 = distance[1], d2 = distance[2];
  // The floor keeps this value above zero even when d0 is zero or negative.
  out[0] = std::max(d0, 1e-5f);
  out[1] = Dvar_GetFloatByHash(R_DVAR_HASH_POST_A);
  // With the scaled switch on, the setting is negated and counted in steps of 1/256: 64 gives
  // -0.25. With it off, 64 stays 64.
  out[2] = Dvar_GetFloatByHash(R_DVAR_HASH_POST_B) * (Dvar_GetBoolByHash(R_DVAR_HASH_POST_B_SCALED) ? -1.0f / 256 : 1.0f);
  out[3] = Dvar_GetFloatByHash(R_DVAR_HASH_POST_C);
  out[4] = static_cast<float>(Dvar_GetIntByHash(R_DVAR_HASH_POST_LEVEL));
  const bool near = Dvar_GetIntByHash(R_DVAR_HASH_NEAR_FAR_SPLIT) == GFX_SPLIT_NEAR;
  // With the near split, d1 = 500 and d2 = 100 give 400 and 0.01. A d2 of 0.001 or less gives 0
  // instead of a huge or infinite reciprocal, and any other split zeroes both values.
  out[5] = near ? d1 - d2 : 0.0f;
  out[6] = near && d2 > 0.001f ? 1.0f / d2 : 0.0f;
  out[7] = Dvar_GetFloatByHash(R_DVAR_HASH_POST_D);
}

void R_SetupViewportConstants(const GfxSceneParms* sceneParms, int screenWidth, int screenHeight, const float* origin,
                              const float* lastOrigin, GfxViewportConstants* out) {
  // An empty screen gives empty constants rather than a division by zero.
  *out = {};
  if (screenWidth <= 0 || screenHeight <= 0) return;
  const float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);
  const float factor = Dvar_GetFloatByHash(R_DVAR_HASH_EYE_MOTION);
  for (int k = 0; k < 3; k++) out->eyeMotion[k] = (origin[k] - lastOrigin[k]) * factor;
  out->eyeMotion[3] = factor;
  const GfxSceneViewport& m = sceneParms->realViewport;
  // A device position (nx, ny) lands on the screen at (cx + nx hw, cy - ny hh); the half height is
  // stored negated because device y points up and screen y down. A viewport 960 wide at x = 480 on
  // a 1920 screen gives hw = 0.25 and cx = 0.5.
  const float hw = m.width / (2.0f * W), hh = m.height / (2.0f * H);
  const float cx = m.x / W + hw, cy = m.y / H + hh;
  out->mainViewport[0] = hw;
  out->mainViewport[1] = -hh;
  out->mainViewport[2] = cx;
  out->mainViewport[3] = cy;
  R_ViewportBounds(sceneParms->realThirdViewport, W, H, out->thirdBounds);
  const GfxSceneViewport& s = sceneParms->realSecondaryViewport;
  R_ViewportBounds(s.width > 0 && s.height > 0 ? s : sceneParms->realThirdViewport, W, H, out->secondaryBounds);
  const float a0 = out->secondaryBounds[0], b0 = out->secondaryBounds[1];
  const float a1 = out->secondaryBounds[2], b1 = out->secondaryBounds[3];
  // Takes a device position of the main viewport to one where the secondary bounds are -1 and 1: 2
  // (cx + nx hw) - a0 - a1, over a1 - a0, split into a factor of nx and a constant. When both
  // viewports fill a 1920 wide screen, a1 - a0 is 1919 / 1920, so the scale is about 1.0005 and
  // the offset 0.
  out->secondaryScaleOffset[0] = R_SafeRatio(2.0f * hw, a1 - a0);
  out->secondaryScaleOffset[1] = R_SafeRatio(2.0f * hh, b1 - b0);
  out->secondaryScaleOffset[2] = R_SafeRatio(2.0f * cx - a0 - a1, a1 - a0);
  // The flip between screen y and device y falls on the offset alone; the scale stays positive.
  out->secondaryScaleOffset[3] = -R_SafeRatio(2.0f * cy - b0 - b1, b1 - b0);
}

// At depth z the view is 2 tanHalfFovX z wide and 2 tanHalfFovY z high. A tangent of 1 and a zNear
// of 4 give z = 3.9375 and a size of 7.875.
void R_BuildJitterMatrices(float tanHalfFovX, float tanHalfFovY, float zNear, float rows[3][4]) {
  const float z = zNear * GFX_JITTER_NEAR_SCALE;
  const float r[3][4] = {{2.0f * tanHalfFovX * z, 0, 0, 0}, {0, 2.0f * tanHalfFovY * z, 0, 0}, {0.5f, 0.5f, 0, 0}};
  std::memcpy(rows, r, sizeof(r));
}

// The mode decides how much is filled. With neither temporal anti-aliasing nor object motion blur,
// the sample level is the one value written and the matrices stay zero, even when motionBlur is
// true. lastViewParms is first read after that test.
void R_SetupTemporalMatrices(const GfxSceneParms* sceneParms, const GfxSceneViewParms* viewParms,
                             const GfxSceneViewParms* lastViewParms, bool motionBlur, GfxTemporalMatrices* out) {
  std::memset(out, 0, sizeof(*out));
  const uint16_t aa = sceneParms->def.antiAliasMode;
  const int quality = Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR);
  if (aa >= 3 && aa <= 5) out->mode = GFX_TEMPORAL_AA;
  if (quality != 0 && Dvar_GetIntByHash(R_DVAR_HASH_OBJECT_MOTION_BLUR) != 0) out->mode |= GFX_TEMPORAL_OBJECT_MOTION_BLUR;
  const int samples = Dvar_GetIntByHash(R_DVAR_HASH_MOTION_BLUR_SAMPLES);
  // A quality of 3 caps the level at 2. A quality of 0 makes the cap -1, which the outer max lifts
  // to 0, so the cast to unsigned cannot wrap.
  out->motionBlurSampleLevel = static_cast<uint32_t>(std::max(0, std::min(samples, quality - 1)));
  if (!out->mode) return;
  out->fullPrepassReprojection = Dvar_GetBoolByHash(R_DVAR_HASH_FULL_PREPASS_REPROJECTION) &&
                                         Dvar_GetIntByHash(R_DVAR_HASH_PREPASS) == GFX_PREPASS_ALL
                                     ? 1
                                     : 0;
  const GfxViewParms& last = lastViewParms->parms;
  Mat44 projection, t;
  std::memcpy(projection, last.projectionMatrix.m, sizeof(Mat44));
  // Mode 4 counts as temporal too, but it keeps last frame's projection as it was.
  if (aa == 3 || aa == 5) {
    // Last frame's jitter out, this frame's in: the reprojection lands on this frame's samples.
    R_Translation(-lastViewParms->jitter[0], -lastViewParms->jitter[1], t);
    R_MultiplyInto(projection, t);
    R_Translation(viewParms->jitter[0], viewParms->jitter[1], t);
    R_MultiplyInto(projection, t);
  }
  Mat44 lastView, m;
  std::memcpy(lastView, last.viewMatrix.m, sizeof(Mat44));
  // This product starts from the stored view matrix, while lastViewProjection below rebuilds the
  // view from the axis and origin. Both share the rejittered projection, so the jitter step has to
  // come before either.
  Mat44_Multiply(lastView, projection, m);
  std::memcpy(out->reprojection, m, sizeof(Mat44));
  // The rebuilt view takes world positions: the last origin moves to the eye first.
  Mat44 rotation, world;
  Mat44_ViewFromAxis(last.axis, rotation);
  Mat44_Identity(t);
  for (int k = 0; k < 3; k++) t[3][k] = -last.origin[k];
  Mat44_Multiply(t, rotation, world);
  Mat44_Multiply(world, projection, m);
  std::memcpy(out->lastViewProjection, m, sizeof(Mat44));
  const GfxViewParms& cur = viewParms->parms;
  R_BuildJitterMatrices(cur.tanHalfFovX, cur.tanHalfFovY, cur.zNear, out->jitterRows);
  out->tail[2] = 1.0f;
  if (!motionBlur) return;
  out->motionBlur = 1;
  const float block[4] = {1.0f, 15.0f, 0.0f, 0.0f};
  std::memcpy(out->motionBlurBlock, block, sizeof(block));
  // A copy of the rows built above, so it must follow R_BuildJitterMatrices.
  std::memcpy(out->motionBlurRows, out->jitterRows, sizeof(out->jitterRows));
}

void R_SetupTemporalAlternation(uint32_t frameNumber, uint16_t antiAliasMode, int medianFps, int jitterMs,
                                uint64_t nowUs, GfxFrameSteadiness* steadiness, float out[4]) {
  if (medianFps < GFX_STEADY_MIN_FPS || jitterMs >= GFX_STEADY_MAX_JITTER_MS) {
    steadiness->seenUnsteady = 1;
    steadiness->lastUnsteadyUs = nowUs;
  }
  // The test above has already stamped an unsteady frame with nowUs, so that frame itself gives a
  // difference of 0 and counts as unsteady. An unsteady frame at 10 s holds until 13 s. The
  // difference is unsigned, so nowUs must come from a clock that does not run back.
  const bool steady = !steadiness->seenUnsteady || nowUs - steadiness->lastUnsteadyUs >= GFX_STEADY_HOLD_US;
  // Taken from the integer, because a float no longer holds every odd number above 16777216.
  const uint32_t odd = frameNumber & 1;
  out[0] = static_cast<float>(frameNumber);
  out[1] = static_cast<float>(odd);
  out[2] = steady ? static_cast<float>(odd) : 0.0f;
  out[3] = antiAliasMode == 3 || antiAliasMode == 5 ? 0.0f : 1.0f;
}
