/*
 * Turns rectangles into queued 2D draws. Most helpers pass the rectangle, its alignments and the
 * mapping on to CL_DrawStretchPic, while the two quad helpers map the corners themselves and queue
 * the quad directly. Fills and frames look up "white" on each call, and the frame helpers are
 * built from UI_FillRect. The loading bars advance the load progress before reading it, so a draw
 * uses the current value.
 */
#include "ui/menus/ui_draw.h"

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "database/db_progress.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"

namespace {
// Fills use "white"; nothing is drawn while it cannot be registered.
const Material* White() { return R_RegisterMaterial("white", 0); }
}  // namespace

void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color) {
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
  // The rectangle keeps its origin and only the u range flips: x 10 with w -20 covers 10 to 30, u
  // running from 1 to 0.
  if (w < 0.0f) {
    w = -w;
    s0 = 1.0f;
    s1 = 0.0f;
  }
  if (h < 0.0f) {
    h = -h;
    t0 = 1.0f;
    t1 = 0.0f;
  }
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, s0, t0, s1, t1, color, material);
}

void UI_DrawMaterialWithTexCoords(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                  int vertAlign, const Material* material, const float* color, float left, float top,
                                  float right, float bottom) {
  // Sizes go through unchanged; mirroring here comes from the texture coordinates alone.
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, left, top, right, bottom, color, material);
}

void UI_FillRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 const float* color) {
  const Material* white = White();
  if (!white) return;
  // With all texture coordinates 0 the rectangle samples a single point of the texture, so the
  // fill is even.
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, 0, 0, 0, 0, color, white);
}

void UI_FillRectPhysical(float x, float y, float w, float h, const float* color) {
  const Material* white = White();
  if (!white) return;
  CL_DrawStretchedMaterial(x, y, w, h, 0, 0, 0, 0, color, white);
}

void UI_DrawRectTopBottom(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                          int vertAlign, float size, const float* color) {
  UI_FillRect(mapping, x, y, w, size, horzAlign, vertAlign, color);
  UI_FillRect(mapping, x, y + h - size, w, size, horzAlign, vertAlign, color);
}

void UI_DrawRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 float size, const float* color) {
  UI_DrawRectTopBottom(mapping, x, y, w, h, horzAlign, vertAlign, size, color);
  // The sides start below the top edge and stop above the bottom one, so a translucent colour is
  // not blended twice at the corners: h 50 with size 2 gives sides 46 high.
  UI_FillRect(mapping, x, y + size, size, h - 2.0f * size, horzAlign, vertAlign, color);
  UI_FillRect(mapping, x + w - size, y + size, size, h - 2.0f * size, horzAlign, vertAlign, color);
}

void UI_DrawRectSides(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                      float size, const float* color) {
  UI_FillRect(mapping, x, y, size, h, horzAlign, vertAlign, color);
  UI_FillRect(mapping, x + w - size, y, size, h, horzAlign, vertAlign, color);
}

void UI_DrawBorderQuads(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                        float size, const float* color1, const float* color2) {
  const Material* white = White();
  if (!white) return;
  // The inner corners are the inset rectangle's, mapped with the same alignment.
  float ix = x + size, iy = y + size, iw = w - 2.0f * size, ih = h - 2.0f * size;
  // The mapping rewrites its arguments in place, so the inset had to be taken from the unmapped
  // values first; size is thus in the same units as the rectangle.
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  CL_ApplyScreenMapping(mapping, &ix, &iy, &iw, &ih, horzAlign, vertAlign);
  // Neighbouring quads share the diagonal from outer to inner corner, so they meet without
  // overlapping.
  const float top[4][2] = {{x, y}, {x + w, y}, {ix + iw, iy}, {ix, iy}};
  const float left[4][2] = {{x, y}, {ix, iy}, {ix, iy + ih}, {x, y + h}};
  const float bottom[4][2] = {{ix, iy + ih}, {ix + iw, iy + ih}, {x + w, y + h}, {x, y + h}};
  const float right[4][2] = {{ix + iw, iy}, {x + w, y}, {x + w, y + h}, {ix + iw, iy + ih}};
  R_AddCmdDrawQuad(top, color1, white);
  R_AddCmdDrawQuad(left, color1, white);
  R_AddCmdDrawQuad(bottom, color2, white);
  R_AddCmdDrawQuad(right, color2, white);
}

void UI_DrawMaterialQuad(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                         const float* color, const Material* material, const float* texCoords) {
  // The quad command takes no mapping, so the corners must be converted beforehand.
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  const float xy[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  R_AddCmdDrawQuadEx(xy, texCoords[0], texCoords[1], texCoords[2], texCoords[3], color, material);
}

void UI_DrawLoadingBar(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                       const float* color, const Material* material) {
  DB_UpdateLoadProgress();
  const float p = DB_GetLoadProgress();
  // Width and right u shrink together, so the texture is uncovered rather than squeezed: at p 0.25
  // a 200 wide bar draws 50 with u from 0 to 0.25.
  CL_DrawStretchPic(mapping, x, y, w * p, h, horzAlign, vertAlign, 0.0f, 0.0f, p, 1.0f, color, material);
}

float UI_LoadingGlintAlpha(float progress) {
  if (progress < 0.1f) return progress / 0.1f;
  // The divisor equals 1.0f - 0.9f in float arithmetic, so progress 1 gives exactly 0; 0.95 gives
  // about 0.5.
  if (progress > 0.9f) return 1.0f - (progress - 0.9f) / 0.100000024f;
  return 1.0f;
}

void UI_DrawLoadingBarWithGlint(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                int vertAlign, const float* backColor, const Material* glint) {
  static const float kFill[4] = {0.62f, 0.9f, 0.55f, 1.0f};
  DB_UpdateLoadProgress();
  const float p = DB_GetLoadProgress();
  if (const Material* white = White()) {
    CL_DrawStretchPic(mapping, x, y, w * p, h, horzAlign, vertAlign, 0, 0, 0, 0, backColor, white);
  }
  // Unlike UI_DrawLoadingBar, this squeezes the whole gradient into the filled part.
  UI_DrawMaterial(mapping, x, y, w * p, h, horzAlign, vertAlign, R_RegisterMaterial("gradient_slow_fadein", 0), kFill);
  const float a = UI_LoadingGlintAlpha(p);
  const float glintColor[4] = {a, a, a, a};
  // The glint straddles the bar's end, from 9 before it to 3 past it: with x 0, w 200 and p 0.5 it
  // spans 91 to 103.
  UI_DrawMaterial(mapping, x + w * p - 9.0f, y - 1.6f, 12.0f, 3.0f, horzAlign, vertAlign, glint, glintColor);
}
