// Texts laid out in a rectangle: broken into lines for its width (a centred text into lines of
// like length), placed by the alignment mode, the colour of one line carried onto the next, and
// the extent of what was drawn given back.

#include <cmath>
#include <cstring>

#include "client/cl_scrn.h"
#include "core/config/localize.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr int kMaxLines = 128;
constexpr int kLineSize = 1025;
constexpr int kWrapChars = 1026;
constexpr char kStartColour = '7';

bool IsColourCode(const char* p) { return p[0] == '^' && p[1] >= '0' && p[1] <= ';'; }

int WrapLines(const char* text, const FontHandle* font, float scale, float width, TextLine* lines) {
  return R_WrapTextLines(text, 0, nullptr, 0, width, font, R_GetFontPixelHeight(font), R_GetFontScaleFor48(font, scale),
                         kMaxLines, !Loc_IsRightToLeft(), lines);
}

int CountLines(const char* text, const FontHandle* font, float scale, float width) {
  TextLine lines[kMaxLines];
  const int count = WrapLines(text, font, scale, width, lines);
  int n = 0;
  while (n < count && lines[n].first) n++;
  return n;
}

// The line's characters from *from into out, after the colour the last line ended in; the
// colour this part ends in. A line longer than the buffer is split at a whole character: *from
// is left where the cut fell (past the line when it all fitted).
char CopyLine(const TextLine& line, const char** from, char colour, char* out) {
  int n = 0;
  if (colour != kStartColour) {
    out[n++] = '^';
    out[n++] = colour;
  }
  const char* p = *from;
  while (p <= line.last && *p && n < kLineSize - 1) {
    if (IsColourCode(p)) colour = p[1];
    out[n++] = *p++;
  }
  if (p <= line.last && *p) {
    // Cut: never inside a UTF-8 sequence or a colour code.
    while (n > 0 && p > *from && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
      p--;
      n--;
    }
    if (p > *from && p[-1] == '^' && p[0] >= '0' && p[0] <= ';' && n > 1) {
      p--;
      n--;
    }
  }
  out[n] = '\0';
  *from = p > line.last || !*p ? nullptr : p;
  return colour;
}

}  // namespace

int UI_FindWrapWidthForLines(const char* text, int, const FontHandle* font, float scale, int lines, int minWidth,
                             int maxWidth) {
  for (int width = minWidth; width < maxWidth; width += 8) {
    if (CountLines(text, font, scale, static_cast<float>(width)) == lines) return width;
  }
  return maxWidth;
}

int Text_GetWrapWidth(const char* text, const UIRectDef* rect, const FontHandle* font, float scale, int maxChars,
                      int alignMode) {
  const int textWidth = UI_TextWidth(text, maxChars, font, scale);
  const float w = rect->w;
  if (w == 0.0f) return textWidth;
  if (static_cast<float>(textWidth) > w && (alignMode & UI_TEXT_ALIGN_HORZ_MASK) == UI_TEXT_ALIGN_CENTER) {
    const int lines = static_cast<int>(std::ceil(static_cast<float>(textWidth) / w));
    const int minWidth = static_cast<int>(std::ceil(static_cast<float>(textWidth) / static_cast<float>(lines)));
    return UI_FindWrapWidthForLines(text, maxChars, font, scale, lines, minWidth, static_cast<int>(w));
  }
  return static_cast<int>(w);
}

float Text_GetWrappedHeight(const char* text, const UIRectDef* rect, const FontHandle* font, float scale,
                            int alignMode) {
  if (!text || !font) return 0.0f;
  const float width = static_cast<float>(Text_GetWrapWidth(text, rect, font, scale, kWrapChars, alignMode));
  return static_cast<float>(CountLines(text, font, scale, width)) * UI_TextHeight(font, scale);
}

void UI_DrawTextInRect(const ScreenMapping* mapping, const char* text, const UIRectDef* rect, const FontHandle* font,
                       float x, float y, float scale, const float* colour, int style, int alignMode,
                       UIRectDef* extent, bool clip) {
  UI_DrawWrappedText(mapping, text, rect, font, x, y, scale, colour, style, alignMode, extent, false, false, nullptr,
                     false, clip, nullptr, false);
}

void UI_DrawWrappedText(const ScreenMapping* mapping, const char* text, const UIRectDef* rect, const FontHandle* font,
                        float x, float y, float scale, const float* colour, int style, int alignMode,
                        UIRectDef* extent, bool subtitle, bool effects, const float* glowColour, bool subtitleFlag,
                        bool clip, const UiTextEffects* letterEffect, bool snap) {
  UIRectDef drawn{x + rect->w, y, 0.0f, 0.0f, rect->horzAlign, rect->vertAlign};
  if (extent) *extent = drawn;
  if (!mapping || !text || !font) return;
  float lineHeight = UI_TextHeight(font, scale);
  if (snap) lineHeight = std::floor(lineHeight + 0.5f);
  const int horz = alignMode & UI_TEXT_ALIGN_HORZ_MASK;
  const float anchor = horz == UI_TEXT_ALIGN_CENTER ? x + rect->w * 0.5f : horz >= UI_TEXT_ALIGN_RIGHT ? x + rect->w : x;
  float baseline = y;
  switch (alignMode & UI_TEXT_ALIGN_VERT_MASK) {
    case UI_TEXT_ALIGN_TOP: baseline = y + lineHeight; break;
    case UI_TEXT_ALIGN_MIDDLE: baseline = y + (rect->h + lineHeight) * 0.5f; break;
    case UI_TEXT_ALIGN_BOTTOM:
      baseline = y + rect->h - (Text_GetWrappedHeight(text, rect, font, scale, alignMode) - lineHeight);
      break;
    default: break;
  }
  if (clip) UI_SetScissor(mapping, rect->x, rect->y, rect->w, rect->h, rect->horzAlign, rect->vertAlign);
  TextLine lines[kMaxLines];
  const float wrap = static_cast<float>(Text_GetWrapWidth(text, rect, font, scale, kWrapChars, alignMode));
  const int count = WrapLines(text, font, scale, wrap, lines);
  char colourCode = kStartColour;
  // A line longer than the line buffer goes on as a line of its own from where it was cut.
  int drawnLines = 0;
  for (int i = 0; i < count && lines[i].first; i++) {
    for (const char* from = lines[i].first; from && drawnLines < kMaxLines; drawnLines++) {
      char line[kLineSize];
      colourCode = CopyLine(lines[i], &from, colourCode, line);
      if (clip && (baseline < rect->y || baseline > rect->y + rect->h + lineHeight)) {
        baseline += lineHeight;
        continue;
      }
      const float width = static_cast<float>(UI_TextWidth(line, 0, font, scale));
      const float lineX = horz == UI_TEXT_ALIGN_CENTER ? anchor - width * 0.5f
                          : horz >= UI_TEXT_ALIGN_RIGHT ? anchor - width : anchor;
      if (effects) {
        UI_DrawTextWithEffects(mapping, line, 0x7FFFFFFF, font, lineX, baseline, rect->horzAlign, rect->vertAlign,
                               scale, colour, style, glowColour, subtitle, subtitleFlag, letterEffect);
      } else {
        UI_DrawText(mapping, line, 0x7FFFFFFF, font, lineX, baseline, rect->horzAlign, rect->vertAlign, scale, colour,
                    style);
      }
      if (width > drawn.w) {
        drawn.x = lineX;
        drawn.w = width;
      }
      baseline += lineHeight;
    }
  }
  if (clip) UI_ClearScissor();
  drawn.h = baseline - drawn.y;
  if (extent) *extent = drawn;
}

float UI_GetTextHeightForWidth(const char* text, float width, const FontHandle* font, float scale, int alignMode) {
  const UIRectDef rect{0.0f, 0.0f, width, 0.0f, 0, 0};
  return Text_GetWrappedHeight(text, &rect, font, scale, alignMode);
}

int UI_StepCursorOverColorCodes(int localClient, const itemDef* item, const char* text, int delta) {
  int pos = item->cursorPos[localClient];
  const int length = static_cast<int>(strlen(text));
  if (pos < 0) pos = 0;
  if (pos > length) pos = length;
  if (delta > 0) {
    for (int step = 0; step < delta && pos < length; step++) {
      while (pos + 1 < length && IsColourCode(text + pos)) pos += 2;
      if (pos < length) pos++;
    }
    return pos;
  }
  // Back: a character, then the colour codes right before it, so that the cursor never rests
  // between a code and the character it colours.
  for (int step = 0; step < -delta && pos > 0; step++) {
    pos--;
    while (pos >= 2 && IsColourCode(text + pos - 2)) pos -= 2;
  }
  return pos;
}
