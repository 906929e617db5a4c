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

}  // namespace

void UI_RegisterFonts() {
  for (int i = 0; i < UI_FONT_COUNT; i++) {
    s_fonts[i] = R_RegisterFont(kFonts[i].file, kFonts[i].pixelHeight, kFonts[i].flags);
  }
}
