#include "ui/menus/ui_text.h"

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "ui/menus/ui_main.h"

// Not built yet: no wrapping or alignment inside the rectangle; the text starts at the point.
void UI_DrawTextInRect(int localClient, const char* text, float x, float y, int horzAlign, int vertAlign,
                       const FontHandle* font, float textScale, const float* color, int textStyle) {
  if (!font) return;
  CL_DrawText(CL_GetActiveScreenMapping(localClient), text, 0x7FFFFFFF, font, x, y, horzAlign, vertAlign,
              textScale, textScale, color, textStyle);
}

// Not built yet: the menus draw nothing of their own.
void UI_DrawConnectMenu(int) {}
