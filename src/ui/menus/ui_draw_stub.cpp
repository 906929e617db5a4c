#include "ui/menus/ui_draw.h"

#include "client/cl_draw2d.h"
#include "render/resources/r_text_layout.h"

// Not built yet: the whole texture stretched over the rectangle.
void UI_DrawMaterial(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign,
                     const Material* material, const float* color) {
  CL_DrawStretchPic(mapping, x, y, w, h, horzAlign, vertAlign, 0, 0, 1, 1, color, material);
}

// Not built yet: the font's own width, scaled.
int UI_TextWidth(const char* text, int maxChars, const FontHandle* font, float scale) {
  return static_cast<int>(static_cast<float>(R_TextWidth(text, maxChars, font)) * scale);
}
