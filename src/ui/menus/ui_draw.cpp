#include "ui/menus/ui_draw.h"

#include "client/cl_draw2d.h"
#include "render/resources/r_material.h"

void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color) {
  // A negative size mirrors the material over the same rectangle.
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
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
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, left, top, right, bottom, color, material);
}

void UI_FillRect(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                 const float* color) {
  const Material* white = R_RegisterMaterial("white", 0);
  if (!white) return;
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, 0, 0, 0, 0, color, white);
}
