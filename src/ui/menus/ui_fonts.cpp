// The six UI fonts, registered once at UI start.

#include "render/resources/r_font.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int UI_FONT_COUNT = 6;
struct UiFontRow {
  const char* file;
  int pixelHeight;
  int flags;
};
// Index 0 is the default font; then font numbers 2..6.
const UiFontRow kFonts[UI_FONT_COUNT] = {
    {"fonts/default.otf", 35, 0},      {"fonts/defaultBold.otf", 48, 0},         {"fonts/default.otf", 105, 0},
    {"fonts/defaultBold.otf", 105, 0}, {"fonts/fira_mono_regular.ttf", 18, 3}, {"fonts/default.otf", 105, 0},
};
const FontHandle* s_fonts[UI_FONT_COUNT];

// The row of a font number: 0, 1, 7 and any other number are the default font.
int FontRow(int fontEnum) { return fontEnum >= 2 && fontEnum <= 6 ? fontEnum - 1 : 0; }

}  // namespace

void UI_RegisterFonts() {
  for (int i = 0; i < UI_FONT_COUNT; i++) {
    s_fonts[i] = R_RegisterFont(kFonts[i].file, kFonts[i].pixelHeight, kFonts[i].flags);
  }
}

// The client game and the client draw before the UI starts (and beside it in tests): a font
// not registered yet is registered on its first use.
const FontHandle* UI_GetFontHandle(const ScreenMapping*, int fontEnum) {
  const int row = FontRow(fontEnum);
  if (!s_fonts[row]) s_fonts[row] = R_RegisterFont(kFonts[row].file, kFonts[row].pixelHeight, kFonts[row].flags);
  return s_fonts[row];
}
