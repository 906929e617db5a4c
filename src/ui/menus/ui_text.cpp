#include "ui/menus/ui_text.h"

#include <cmath>

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"

namespace {

float Snap(float v) { return std::floor(v + 0.5f); }

// The point and the font's pixel scale through the mapping, then one text command.
void DrawMapped(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x, float y,
                int horzAlign, int vertAlign, float scale, const float* colour, int style, bool snap,
                int cursorPos = -1, char cursorChar = 0) {
  if (!mapping || !font || !text) return;
  float xScale = R_GetFontScaleFor48(font, scale), yScale = xScale;
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  if (snap) {
    x = Snap(x);
    y = Snap(y);
  }
  if (cursorPos >= 0) {
    CL_DrawTextPhysicalWithCursor(text, maxChars, font, x, y, xScale, yScale, colour, style, cursorPos, cursorChar);
  } else {
    CL_DrawTextPhysical(text, maxChars, font, x, y, xScale, yScale, colour, style);
  }
}

}  // namespace

int UI_TextWidth(const char* text, int maxChars, const FontHandle* font, float scale) {
  if (!font || !text) return 0;
  return static_cast<int>(
      Snap(static_cast<float>(R_TextWidth(text, maxChars, font)) * R_GetFontScaleFor48(font, scale)));
}

float UI_TextHeight(const FontHandle* font, float scale) {
  if (!font) return 0.0f;
  return Snap(static_cast<float>(R_GetFontPixelHeight(font)) * R_GetFontScaleFor48(font, scale));
}

void UI_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float scale, const float* colour, int style) {
  DrawMapped(mapping, text, maxChars, font, x, y, horzAlign, vertAlign, scale, colour, style, true);
}

void UI_DrawTextWithCursor(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                           float x, float y, int horzAlign, int vertAlign, float scale, const float* colour, int style,
                           int cursorPos, char cursorChar) {
  DrawMapped(mapping, text, maxChars, font, x, y, horzAlign, vertAlign, scale, colour, style, true,
             cursorPos < 0 ? 0 : cursorPos, cursorChar);
}

void UI_SetScissor(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign) {
  if (!mapping) return;
  CL_ApplyScreenMappingBody(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  R_AddCmdSetScissor(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f), static_cast<int>(w + 0.5f),
                     static_cast<int>(h + 0.5f));
}

void UI_ClearScissor() { R_AddCmdClearScissor(); }
