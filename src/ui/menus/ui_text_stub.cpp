#include "ui/menus/ui_text.h"

#include <cmath>

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"

// Not built yet: the renderer's width of the text, scaled to the reference height.
int UI_TextWidth(const char* text, int maxChars, const FontHandle* font, float scale) {
  if (!font || !text) return 0;
  const float width = static_cast<float>(R_TextWidth(text, maxChars, font)) * R_GetFontScaleFor48(font, scale);
  return static_cast<int>(std::lround(width));
}

// Not built yet: the text placed on the virtual screen, aligned to its left and top.
void UI_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, float scale, const float* colour, int style) {
  if (!mapping || !font || !text) return;
  const float s = R_GetFontScaleFor48(font, scale);
  CL_DrawText(mapping, text, maxChars, font, x, y, 0, 0, s, s, colour, style);
}

// Not built yet: no wrapping or alignment inside the rectangle; the text starts at the point.
void UI_DrawTextInRect(int localClient, const char* text, float x, float y, int horzAlign, int vertAlign,
                       const FontHandle* font, float textScale, const float* color, int textStyle) {
  if (!font) return;
  CL_DrawText(CL_GetActiveScreenMapping(localClient), text, 0x7FFFFFFF, font, x, y, horzAlign, vertAlign,
              textScale, textScale, color, textStyle);
}

// Not built yet: the menus draw nothing of their own.
void UI_DrawConnectMenu(int) {}

// Not built yet: the font's pixel height at the scale, as the widths are measured.
float UI_TextHeight(const FontHandle* font, float scale) {
  if (!font) return 0.0f;
  return static_cast<float>(R_GetFontPixelHeight(font)) * R_GetFontScaleFor48(font, scale);
}
