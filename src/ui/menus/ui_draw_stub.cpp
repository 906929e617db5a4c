#include "ui/menus/ui_draw.h"

#include "client/cl_draw2d.h"

// Not built yet: the whole texture stretched over the rectangle.
void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color) {
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, 0, 0, 1, 1, color, material);
}
