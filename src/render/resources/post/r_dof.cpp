/*
 * Blurs the scene by its distance from the lens's focus, from the view's current scene target into
 * the other one, then flips the two so that the result becomes current. Under the device lock,
 * R_DepthOfField uploads the lens constants, reduces the float depth to tiles and hands over to
 * the box blurs or to the circular chain. The draws share the code state: the
 * CONST_SRC_CODE_DOF_PARAMS constant and the resolved scene texture slot are rewritten between
 * them, so each draw depends on what was set just before it. R_DOFMaxBlur is the one source of the
 * blur size for the constants and the box lengths alike.
 */
#include "render/resources/post/r_dof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/frontend/r_client_game.h"
#include "render/resources/post/r_post_draw.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_frame.h"

namespace {

// Fractions of the radius, 1/4, 1/6 and 1/8 for low, medium and high, which scale the offsets of
// the circular prepass only.
constexpr float kCircularStep[3] = {0.25f, 0.1666667f, 0.125f};
// 1 / 25.4: the sensor size is multiplied by it before it goes to the lens function.
constexpr float kInchesPerMillimetre = 0.0393701f;
// Material name suffixes, indexed by a quality that R_DepthOfField has already limited to 2.
const char* const kQuality[3] = {"low", "med", "high"};

float R_DisplayHeight() { return static_cast<float>(R_GetVidConfig()->displayHeight); }
float R_DisplayWidth() { return static_cast<float>(R_GetVidConfig()->displayWidth); }
// Display height x pixel aspect / display width.
float R_Aspect() { return R_GetResolutionScale(); }
// The maximum blur on the display, halved at half resolution, at most 32 pixels.
float R_DOFMaxBlur(const GfxViewLens& lens) {
  // The lens gives the blur for a 480-line screen: 10 becomes 22.5 pixels at 1080 lines, or 11.25
  // at half resolution. At 2160 lines it would be 45 and is cut to 32. The halving comes before
  // the cap.
  return std::min(R_DisplayHeight() * lens.maxBlur / 480.0f * (lens.halfResolution ? 0.5f : 1.0f), 32.0f);
}

void R_SetIfChanged(int index, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  R_SetCodeConstantIfChanged(R_PostCodeState(), index, v);
}

// Packs the near pair into x and y and the far pair into z and w, each scaled by cocScale over the
// maximum blur. The far call takes a fixed 0.1 where the near one takes the lens's minimum focus
// distance.
void R_SetDOFCoCConstants(const GfxViewLens& lens) {
  const float h = R_DisplayHeight(), a = R_Aspect();
  static const float kNear[3] = {0.984375f, 0.0f, 1.0f}, kFar[3] = {0.015625f, -0.984375f, 1.0f};
  float ns, nb, fs, fb;
  g_rClientGame.dofCoCFromLens(lens.focalLength, lens.nearFNumber, lens.nearFocusDistance, lens.minFocusDistance, lens.nearPlane,
                    kNear, h * a, h, lens.sensorSize * kInchesPerMillimetre, &ns, &nb);
  g_rClientGame.dofCoCFromLens(lens.focalLength, lens.farFNumber, lens.farFocusDistance, 0.1f, lens.nearPlane, kFar, h * a, h,
                    lens.sensorSize * kInchesPerMillimetre, &fs, &fb);
  const float blur = R_DOFMaxBlur(lens);
  // A maximum blur of zero gives a factor of zero, which clears all four constants instead of
  // dividing by zero.
  const float m = blur > 0.0f ? lens.cocScale / blur : 0.0f;
  R_SetIfChanged(CONST_SRC_CODE_DOF_EQUATION, ns * m, nb * m, fs * m, fb * m);
}

// The step scales only the offsets in x and y; z keeps the full radius in pixels. The w part is
// the complement of the lens's blend, so 0.8 is sent as 0.2.
void R_SetDOFRadiusConstant(const GfxViewInfo* view, float step) {
  const float r = R_DOFRadius(view);
  R_SetIfChanged(CONST_SRC_CODE_DOF_PARAMS, r * step / (R_Aspect() * R_DisplayWidth()), r * step / R_DisplayHeight(), r,
                 1.0f - view->post.lens.blend);
}

void R_DOFTileDownsample(const GfxViewLens& lens) {
  const GfxRenderTargetId source = R_RENDERTARGET_FLOAT_Z;
  const GfxRenderTargetId ping = lens.halfResolution ? R_RENDERTARGET_DOF_TILE0_PINGPONG_HALF : R_RENDERTARGET_DOF_TILE0_PINGPONG;
  const float sw = R_PostTargetWidth(source), sh = R_PostTargetHeight(source);
  const float tw = R_PostTargetWidth(R_RENDERTARGET_DOF_TILE0), th = R_PostTargetHeight(R_RENDERTARGET_DOF_TILE0);
  // These sizes are divisors below. Returning here leaves the tile target as it was, and the
  // caller goes on with its draws.
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  R_PostSetTexture(TEXTURE_SRC_CODE_FLOATZ, source);
  // The offset leads from the centre of a tile to the centre of its first source texel. With a
  // source 1920 wide and 120 tiles, a tile spans 16 texels and the offset is 0.5 - 8 = -7.5
  // texels.
  R_SetCodeConstant(R_PostCodeState(), CONST_SRC_CODE_DOF_TILE_PARAMS, 0.5f / sw - 0.5f / tw, 0.0f, 1.0f / (sw * R_Aspect()),
                    0.0f);
  R_PostDraw(lens.halfResolution ? "dof_tile_downsample_halfres_0" : "dof_tile_downsample_0", ping);
  // The second draw does the same vertically on the first one's output, so the two cannot change
  // places.
  R_SetCodeConstant(R_PostCodeState(), CONST_SRC_CODE_DOF_TILE_PARAMS, 0.0f, 0.5f / sh - 0.5f / th, 0.0f, 1.0f / sh);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_TILE0, ping);
  R_PostDraw(lens.halfResolution ? "dof_tile_downsample_halfres_1" : "dof_tile_downsample_1", R_RENDERTARGET_DOF_TILE0);
}

// One box draw: the direction scaled by the radius, the weight of its blend over the target.
void R_DOFBoxDraw(const GfxViewInfo* view, const char* material, GfxRenderTargetId source, GfxRenderTargetId destination,
                  const float* direction, float weight) {
  const float r = R_DOFRadius(view);
  // The offset is in texture coordinates: a radius of 16 along (0, 1.1547) on 1080 lines gives y =
  // 16 * 1.1547 / 1080, about 0.0171.
  R_SetIfChanged(CONST_SRC_CODE_DOF_PARAMS, r * direction[0] / R_DisplayWidth(), r * direction[1] / R_DisplayHeight(), r,
                 weight);
  // This slot takes whichever target the blur reads, which may be the scene target or the one
  // named resolved scene.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, source);
  // The layer draws one target at a time: the box blurs read the view depth itself rather than a
  // copy of it written beside the first blur.
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_FLOATZ, R_RENDERTARGET_FLOAT_Z);
  R_PostDraw(material, destination, view);
}

// The hexagonal form's box draw and the octagonal one's: the same blur, the first's weight
// mixing it over what the target holds.
void R_DOFBoxHalf(const GfxViewInfo* view, const char* material, GfxRenderTargetId source, GfxRenderTargetId destination,
                  const float* direction, float weight) {
  R_DOFBoxDraw(view, material, source, destination, direction, weight);
}
void R_DOFBox(const GfxViewInfo* view, const char* material, GfxRenderTargetId source, GfxRenderTargetId destination,
              const float* direction) {
  R_DOFBoxDraw(view, material, source, destination, direction, 1.0f);
}

void R_DOFBoxes(GfxViewInfo* view, uint8_t quality, bool hexagonal) {
  // Room for either shape. The hexagonal one fills three rows, and its branch does not read the
  // fourth.
  float dirs[4][2];
  R_DOFBoxDirections(hexagonal ? R_BOKEH_HEXAGONAL : R_BOKEH_OCTAGONAL, view->post.lens.rotation, dirs);
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view), other = R_GetViewOtherTarget(view);
  char plain[32], last[32];
  snprintf(plain, sizeof(plain), hexagonal ? "dof_box_half_%s" : "dof_box_%s", kQuality[quality]);
  snprintf(last, sizeof(last), hexagonal ? "dof_box_half_max_%s" : "dof_box_min_%s", kQuality[quality]);
  if (hexagonal) {
    // Taking the weight as a plain mix, the first two draws leave blur 0+1 in the other target.
    // The third mixes blur 1 half and half with the blur 0 still held by the resolved target. The
    // fourth blurs that along 2 and lays it over with 2/3, so the pairs 0+1, 0+2 and 1+2 each
    // count for a third. The current target must stay unwritten, as the third draw reads it again.
    R_DOFBoxHalf(view, plain, current, R_RENDERTARGET_RESOLVED_SCENE, dirs[0], 1.0f);
    R_DOFBoxHalf(view, plain, R_RENDERTARGET_RESOLVED_SCENE, other, dirs[1], 1.0f);
    R_DOFBoxHalf(view, last, current, R_RENDERTARGET_RESOLVED_SCENE, dirs[1], 0.5f);
    R_DOFBoxHalf(view, last, R_RENDERTARGET_RESOLVED_SCENE, other, dirs[2], 0.6666667f);
  } else {
    // The axis pair goes through both targets first, then the diagonal pair starts again from the
    // untouched current target. The last draw uses the "min" material on a target that still holds
    // the axis pair's result.
    R_DOFBox(view, plain, current, R_RENDERTARGET_RESOLVED_SCENE, dirs[0]);
    R_DOFBox(view, plain, R_RENDERTARGET_RESOLVED_SCENE, other, dirs[1]);
    R_DOFBox(view, plain, current, R_RENDERTARGET_RESOLVED_SCENE, dirs[2]);
    R_DOFBox(view, last, R_RENDERTARGET_RESOLVED_SCENE, other, dirs[3]);
  }
}

// The circular bokeh; each draw of two outputs is drawn once for each.
void R_DOFCircular(GfxViewInfo* view, uint8_t quality) {
  const GfxViewLens& lens = view->post.lens;
  const GfxRenderTargetId current = R_GetViewCurrentTarget(view), other = R_GetViewOtherTarget(view);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_FLOATZ, R_RENDERTARGET_FLOAT_Z);
  // The short step holds for the prepass alone; the radius constant is set back to a full step
  // before the gather.
  R_SetDOFRadiusConstant(view, kCircularStep[quality]);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, current);
  R_PostDraw("dof_prepass", R_RENDERTARGET_DOF_HALF_PREPASS);
  R_PostDraw("dof_prepass", R_RENDERTARGET_DOF_HALF_COLOR);
  R_SetDOFRadiusConstant(view, 1.0f);
  char gather[32];
  // Half resolution uses the low gather whatever the quality, though the prepass step above still
  // follows the quality.
  snprintf(gather, sizeof(gather), "dof_circular_%s", kQuality[lens.halfResolution ? 0 : quality]);
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, R_RENDERTARGET_DOF_HALF_COLOR);
  R_PostDraw(gather, R_RENDERTARGET_DOF_HALF_COLOR_PINGPONG);
  R_PostDraw(gather, R_RENDERTARGET_DOF_HALF_ALPHA_PINGPONG);
  // The median reads the gather's outputs from the pingpong targets, which frees the half color
  // target to be written again.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, R_RENDERTARGET_DOF_HALF_COLOR_PINGPONG);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_HALF_COLOR, R_RENDERTARGET_DOF_HALF_COLOR_PINGPONG);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_HALF_ALPHA, R_RENDERTARGET_DOF_HALF_ALPHA_PINGPONG);
  R_PostDraw("dof_median", R_RENDERTARGET_DOF_HALF_COLOR);
  R_PostDraw("dof_median", R_RENDERTARGET_DOF_HALF_ALPHA);
  // The upsample takes the unblurred scene together with the median's two results, so all three
  // slots are bound anew.
  R_PostSetTexture(TEXTURE_SRC_CODE_RESOLVED_SCENE, current);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_HALF_COLOR, R_RENDERTARGET_DOF_HALF_COLOR);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_HALF_ALPHA, R_RENDERTARGET_DOF_HALF_ALPHA);
  R_PostDraw("dof_upsample", other, view);
}

}  // namespace

void R_RegisterDOFSettings() {
  // The names follow the order of kQuality and of GfxBokehShape, so an index means the same in
  // both. The defaults, index 2, are High and Circular.
  static const char* const kQualities[] = {"Low", "Med", "High", nullptr};
  static const char* const kShapes[] = {"Hexagonal", "Octagonal", "Circular", nullptr};
  Dvar_RegisterEnum(R_DVAR_HASH_DOF_QUALITY, "", kQualities, 2, 0x4);
  Dvar_RegisterEnum(R_DVAR_HASH_DOF_SHAPE, "", kShapes, 2, 0x4);
  Dvar_RegisterFloat(R_DVAR_HASH_DOF_ROTATION, "", 5.0f, 0.0f, 360.0f, 0x4);
  Dvar_RegisterFloat(R_DVAR_HASH_DOF_BLEND, "", 0.8f, 0.0f, 1.0f, 0x40);
}

// As the maximum blur stops at 32, the radius stops at 16.
float R_DOFRadius(const GfxViewInfo* view) { return R_DOFMaxBlur(view->post.lens) * 0.5f; }

// Any shape other than the hexagonal one gets the four octagonal directions, so the caller needs
// room for as many rows as the returned count.
int R_DOFBoxDirections(uint8_t shape, float degrees, float (*out)[2]) {
  // Three directions 120 degrees apart, each 2 / sqrt(3) long; the octagonal ones have unit length
  // and lie 45 degrees apart.
  static const float kHex[3][2] = {{0.0f, 1.1547f}, {-1.0f, -0.5773f}, {1.0f, -0.5773f}};
  static const float kOct[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.7071f, 0.7071f}, {0.7071f, -0.7071f}};
  const bool hex = shape == R_BOKEH_HEXAGONAL;
  const int n = hex ? 3 : 4;
  const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
  for (int i = 0; i < n; i++) {
    const float* d = hex ? kHex[i] : kOct[i];
    // A plain rotation: 90 degrees turns (1, 0) into (0, 1).
    out[i][0] = d[0] * c - d[1] * s;
    out[i][1] = d[0] * s + d[1] * c;
  }
  return n;
}

void R_DepthOfField(GfxViewInfo* view) {
  const GfxViewLens& lens = view->post.lens;
  // The quality indexes tables of three entries, so larger values count as high.
  const uint8_t quality = std::min<uint8_t>(lens.quality, 2);
  // 1.
  GfxCmdBufContext context = R_BackEndContext();
  R_SetupPassForView(context.state, view);
  // Held over all the draws and the flip; there is no early return before the unlock.
  R_LockGfxDevice(context);
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
  R_SetViewportValues(context.state, view->sceneViewport.x, view->sceneViewport.y, view->sceneViewport.width,
                      view->sceneViewport.height);
  // 2-5.
  R_SetDOFCoCConstants(lens);
  R_SetDOFRadiusConstant(view, 1.0f);
  R_DOFTileDownsample(lens);
  R_PostSetTexture(TEXTURE_SRC_CODE_DOF_TILE0, R_RENDERTARGET_DOF_TILE0);
  R_PostDraw("dof_tile_neighbor", R_RENDERTARGET_DOF_TILE1);
  // 6.
  if (lens.shape == R_BOKEH_CIRCULAR) {
    // Both branches leave their result in the view's other target, which is what the flip below
    // relies on.
    R_DOFCircular(view, quality);
  } else {
    R_DOFBoxes(view, quality, lens.shape == R_BOKEH_HEXAGONAL);
  }
  // 7.
  R_FlipViewTargets(view);
  R_UnlockGfxDevice(context);
}
