/*
 * Places, turns and projects things for the HUD. The picture functions map a rectangle or a centre
 * from virtual units to pixels first and turn the corners afterwards, then queue the quad for the
 * renderer. The fade functions turn millisecond times into fractions, with CG_FadeColor returning
 * a shared colour. The world projections reduce a point to a view-relative vector;
 * CG_WorldPosToScreen goes on through CG_DirToScreenForView, which still places points behind the
 * viewer, while CG_WorldToScreen does its own arithmetic and rejects them.
 */
#include "cgame/hud/cg_hud_draw.h"

#include <cmath>

#include "cgame/cg_active_frame.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"

namespace {

constexpr float CG_DEG_TO_RAD = 0.017453292f;
// Corners of a centred quad in drawing order.
constexpr float kUnitCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

struct CgHudDrawGlobals {
  float fadeColor[4];
};
// Only the alpha is ever written, by CG_FadeColor; red, green and blue stay at 1.
CgHudDrawGlobals s_hudDraw = {{1.0f, 1.0f, 1.0f, 1.0f}};

}  // namespace

// Corners given as pixel offsets about a pixel centre, turned. Pixels are square, so turning
// here keeps the picture's proportions whatever the screen's aspect.
static void CG_RotateCorners(float cx, float cy, const float (*offsets)[2], float angle, float (*out)[2]) {
  // Screen y grows downwards, so a positive angle turns clockwise: at 90 degrees the offset (1, 0)
  // becomes (0, 1), from the right of the centre to below it.
  const float c = std::cos(angle * CG_DEG_TO_RAD);
  const float s = std::sin(angle * CG_DEG_TO_RAD);
  for (int i = 0; i < 4; i++) {
    out[i][0] = offsets[i][0] * c - offsets[i][1] * s + cx;
    out[i][1] = offsets[i][0] * s + offsets[i][1] * c + cy;
  }
}

void CG_DrawRotatedPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horizontalAlign,
                       int verticalAlign, float angle, const float* color, const Material* material) {
  CL_ApplyScreenMappingBody(mapping, &x, &y, &w, &h, horizontalAlign, verticalAlign);
  float offsets[4][2];
  for (int i = 0; i < 4; i++) {
    offsets[i][0] = kUnitCorners[i][0] * w * 0.5f;
    offsets[i][1] = kUnitCorners[i][1] * h * 0.5f;
  }
  float corners[4][2];
  CG_RotateCorners(x + w * 0.5f, y + h * 0.5f, offsets, angle, corners);
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
  // A material kept in an atlas must be drawn with its own part of the texture; without a material
  // the full 0 to 1 range stays.
  if (material) R_GetMaterialAtlasTexCoords(material, &s0, &s1, &t0, &t1);
  R_AddCmdDrawQuadEx(corners, s0, t0, s1, t1, color, material);
}

void CG_DrawRotatedQuad(const ScreenMapping* mapping, float x, float y, const float (*offsets)[2], float angle,
                        const float* color, const Material* material) {
  // Offsets are lengths, so they take the scale alone, while the centre below goes through the
  // full mapping with its origin.
  const float sx = mapping->scaleX * CL_GetScreenScaleX();
  const float sy = mapping->scaleY * CL_GetScreenScaleY();
  float pixels[4][2];
  for (int i = 0; i < 4; i++) {
    pixels[i][0] = offsets[i][0] * sx;
    pixels[i][1] = offsets[i][1] * sy;
  }
  float corners[4][2];
  const float cx = CL_ScreenMappingApplyX(mapping, x, SCREEN_ALIGN_DEFAULT);
  const float cy = CL_ScreenMappingApplyY(mapping, y, SCREEN_ALIGN_DEFAULT);
  CG_RotateCorners(cx, cy, pixels, angle, corners);
  R_AddCmdDrawQuad(corners, color, material);
}

void CG_DrawQuarterTurnPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horizontalAlign,
                           int verticalAlign, const float* color, const Material* material) {
  CL_ApplyScreenMappingBody(mapping, &x, &y, &w, &h, horizontalAlign, verticalAlign);
  // The list starts at the top right instead of the top left, which is what turns the texture. The
  // mapped x is the centre here, so half the width goes to either side.
  const float corners[4][2] = {{x + w * 0.5f, y}, {x + w * 0.5f, y + h}, {x - w * 0.5f, y + h}, {x - w * 0.5f, y}};
  R_AddCmdDrawQuad(corners, color, material);
}

float CG_FadeFraction(int32_t startTime, int32_t now, int32_t offset, int32_t duration) {
  const int32_t elapsed = now - startTime + offset;
  // A duration below 1 counts as finished, which also keeps the division from meeting zero. Start
  // 1000, now 1250, offset 0 and duration 1000 give 0.25.
  if (duration < 1 || elapsed >= duration) return 1.0f;
  return static_cast<float>(elapsed) / static_cast<float>(duration);
}

float CG_FadeInFraction(int32_t now, int32_t startTime, int32_t hold, int32_t fadeTime) {
  // With start 1000, a hold of 3000 and a fade of 500, time 3750 leaves 250 ms and gives 0.5. Only
  // the upper end is clamped in the fading case.
  const int64_t left = static_cast<int64_t>(startTime) + hold - now;
  if (fadeTime <= 0) return left > 0 ? 1.0f : 0.0f;
  const float f = static_cast<float>(left) / static_cast<float>(fadeTime);
  return f > 1.0f ? 1.0f : f;
}

const float* CG_FadeColor(int32_t now, int32_t startTime, int32_t totalTime, int32_t fadeTime) {
  // A start time of 0 is reserved for a text that was never started.
  if (startTime == 0) return nullptr;
  const int32_t elapsed = now - startTime;
  if (elapsed >= totalTime) return nullptr;
  // For a total of 3000 and a fade of 500, 2800 ms elapsed leaves 200, so the alpha is 0.4.
  const int32_t remaining = totalTime - elapsed;
  s_hudDraw.fadeColor[3] =
      fadeTime > 0 && remaining < fadeTime ? static_cast<float>(remaining) / static_cast<float>(fadeTime) : 1.0f;
  return s_hudDraw.fadeColor;
}

bool CG_DirToScreenForView(const GfxSceneDef* view, const ScreenMapping* mapping, const float* dir, float* x,
                           float* y) {
  float d[3];
  for (int i = 0; i < 3; i++) {
    // d becomes the forward, left and up parts of the direction, in that order.
    d[i] = dir[0] * view->viewAxis[i][0] + dir[1] * view->viewAxis[i][1] + dir[2] * view->viewAxis[i][2];
  }
  const float W = mapping->width, H = mapping->height;
  if (d[0] > 0.0f) {
    *x = (1.0f - d[1] / view->tanHalfFovX / d[0]) * W * 0.5f;
    *y = (1.0f - d[2] / view->tanHalfFovY / d[0]) * H * 0.5f;
    return true;
  }
  // Behind: pushed out along the side the point lies on until it leaves the screen.
  const float a = -d[1], b = -d[2];
  // The axis-aligned cases are taken apart because the general one divides by both a and b.
  if (a == 0.0f) {
    *x = W * 0.5f;
    *y = b < 0.0f ? -H : 2.0f * H;
  } else if (b == 0.0f) {
    *x = a >= 0.0f ? 2.0f * W : -W;
    *y = H * 0.5f;
  } else {
    // The smaller factor moves the point a full width or height from the centre along one axis,
    // which is past the edge. On 640 by 480, a = 0.5 and b = -0.25 give k = 1280 and the point
    // (960, -80).
    const float k = std::fmin(std::fabs(W / a), std::fabs(H / b));
    *x = W * 0.5f + a * k;
    *y = H * 0.5f + b * k;
  }
  return false;
}

bool CG_DirToScreen(const ScreenMapping* mapping, const float* dir, float* x, float* y) {
  // The view is that of client 0; CG_WorldPosToScreen is the one that takes a client number.
  const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  return CG_DirToScreenForView(&cg->scene, mapping, dir, x, y);
}

bool CG_WorldToScreen(int localClientNum, const float* point, float* x, float* y) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  *x = *y = 0.0f;
  if (!cg || !mapping) return false;
  const GfxSceneDef& view = cg->scene;
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - view.viewOrigin[i];
  const float z = d[0] * view.viewAxis[0][0] + d[1] * view.viewAxis[0][1] + d[2] * view.viewAxis[0][2];
  if (z < 0.0f) return false;
  const float left = d[0] * view.viewAxis[1][0] + d[1] * view.viewAxis[1][1] + d[2] * view.viewAxis[1][2];
  const float up = d[0] * view.viewAxis[2][0] + d[1] * view.viewAxis[2][1] + d[2] * view.viewAxis[2][2];
  *x = (1.0f - left / view.tanHalfFovX / z) * (mapping->width * 0.5f);
  *y = (1.0f - up / view.tanHalfFovY / z) * (mapping->height * 0.5f);
  return true;
}

bool CG_WorldPosToScreen(int localClientNum, const ScreenMapping* mapping, const float* point, float* x, float* y) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return false;
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - cg->scene.viewOrigin[i];
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A point exactly at the eye has no direction. Keeping the zero vector sends it to the behind
  // case, which puts it below the screen and returns false.
  if (len == 0.0f) len = 1.0f;
  for (float& v : d) v /= len;
  return CG_DirToScreenForView(&cg->scene, mapping, d, x, y);
}
