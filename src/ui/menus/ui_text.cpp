/*
 * Measures, shortens and draws menu text. Drawing calls turn a menu position and a font scale into
 * screen values through the screen mapping, round the point to whole pixels unless asked not to,
 * and issue one text command. Shortening measures candidate texts until the longest fitting one is
 * found, and works on bytes while cutting between UTF-8 characters. Shortened texts live in static
 * buffers that later calls reuse, so a caller must draw or copy a result soon.
 */
#include "ui/menus/ui_text.h"

#include <cmath>
#include <cstring>

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/localize.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"

namespace {

constexpr int UI_ELLIPSIS_SIZE = 64;

// Single-line results rotate through the truncated buffers, so one survives until
// UI_TRUNCATE_BUFFERS further shortenings. There is just one lines buffer: the next multi-line
// shortening overwrites it.
struct TextGlobals {
  char truncated[UI_TRUNCATE_BUFFERS][UI_TRUNCATE_SIZE];
  int nextTruncated;
  char lines[UI_TRUNCATE_SIZE];
  char linesCopy[UI_TRUNCATE_SIZE];
};
TextGlobals s_text;

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2.
float Snap(float v) { return std::floor(v + 0.5f); }

// The point and the font's pixel scale through the mapping, then one text command.
void DrawMapped(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x, float y,
                int horzAlign, int vertAlign, float scale, const float* colour, int style, bool snap,
                int cursorPos = -1, char cursorChar = 0) {
  if (!mapping || !font || !text) return;
  // Both scales start equal, but the mapping takes them separately and may stretch the two axes
  // differently.
  float xScale = R_GetFontScaleFor48(font, scale), yScale = xScale;
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  if (snap) {
    x = Snap(x);
    y = Snap(y);
  }
  // A negative position, the default, means no cursor; 0 is a real position before the first
  // character.
  if (cursorPos >= 0) {
    CL_DrawTextPhysicalWithCursor(text, maxChars, font, x, y, xScale, yScale, colour, style, cursorPos, cursorChar);
  } else {
    CL_DrawTextPhysical(text, maxChars, font, x, y, xScale, yScale, colour, style);
  }
}

// The length of at most size bytes of text stepped back off a UTF-8 continuation byte, so that a
// cut never splits a character.
int WholeCharacters(const char* text, int size) {
  // With the bytes 'a', C3, A9 and a size of 2, the count stops at 2 on the continuation byte A9,
  // steps back to C3 and answers 1. Text that ends within the size is returned whole. The byte at
  // index size is read too, so the text must be terminated.
  int n = 0;
  while (n < size && text[n]) n++;
  if (n < size || !text[n]) return n;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return n;
}

// The first k bytes of text (never splitting a character) and the ellipsis, into out.
void BuildTruncated(char* out, const char* text, int k, const char* ellipsis) {
  const int e = static_cast<int>(strlen(ellipsis));
  // Leaves room for the ellipsis and the terminator, however long the text is.
  if (k > UI_TRUNCATE_SIZE - 1 - e) k = UI_TRUNCATE_SIZE - 1 - e;
  k = WholeCharacters(text, k);
  memmove(out, text, static_cast<size_t>(k));
  // The extra byte copies the ellipsis's terminator, which also ends the result.
  memcpy(out + k, ellipsis, static_cast<size_t>(e) + 1);
}

// Appends at most what fits of n bytes of text to out (used bytes so far), cut at a character.
void AppendBounded(char* out, int* used, const char* text, int n) {
  // One byte is held back for the terminator, so used never passes UI_TRUNCATE_SIZE - 1. Once the
  // buffer is full, further text is dropped without a sign.
  const int room = UI_TRUNCATE_SIZE - 1 - *used;
  if (n > room) n = WholeCharacters(text, room);
  memcpy(out + *used, text, static_cast<size_t>(n));
  *used += n;
  out[*used] = '\0';
}

}  // namespace

// The font's own width is scaled first and rounded afterwards, so widths compare as whole numbers.
// Missing text or font measures 0.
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

void UI_DrawTextUnsnapped(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                          float y, int horzAlign, int vertAlign, float scale, const float* colour, int style) {
  DrawMapped(mapping, text, maxChars, font, x, y, horzAlign, vertAlign, scale, colour, style, false);
}

void UI_DrawTextWithEffects(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                            float x, float y, int horzAlign, int vertAlign, float scale, const float* colour,
                            int style, const float* glowColour, bool subtitle, bool subtitleFlag,
                            const UiTextEffects* effects) {
  if (!mapping || !font || !text) return;
  static const float kNoGlow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // A missing glow colour becomes fully transparent black, so the commands below have a colour to
  // read.
  if (!glowColour) glowColour = kNoGlow;
  float xScale = R_GetFontScaleFor48(font, scale), yScale = xScale;
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  x = Snap(x);
  y = Snap(y);
  // Subtitles take the glow command and return here, so the effects argument has no influence on
  // them.
  if (subtitle) {
    R_AddCmdDrawTextGlow(text, maxChars, font, x, y, xScale, yScale, 0.0f, colour, style, glowColour, subtitleFlag);
    return;
  }
  const UiTextEffects none{};
  // Without effects a value-initialized set stands in, so the fields can be read without a test
  // for each.
  if (!effects) effects = &none;
  R_AddCmdDrawTextWithEffects(text, maxChars, font, x, y, xScale, yScale, colour, style, glowColour,
                              effects->glowMaterialA, effects->glowMaterialB, effects->decayBirth,
                              effects->decayLetterTime, effects->decayStart, effects->decayDuration);
}

void UI_DrawCenteredText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                         float y, float scale, const float* colour, int style) {
  if (!text || !font) return;
  // Halves the whole-number width, so a width of 101 moves the text 50 to the left. This happens
  // before the mapping, in the same units as x.
  x -= static_cast<float>(UI_TextWidth(text, maxChars, font, scale) / 2);
  DrawMapped(mapping, text, maxChars, font, x, y, 0, 0, scale, colour, style, true);
}

const char* UI_TruncateTextWithEllipsis(const char* text, const FontHandle* font, float scale, int maxWidth) {
  if (!text || !text[0] || !font) return text;
  const int width = UI_TextWidth(text, 0, font, scale);
  // Text that fits is returned as the caller's own pointer, not a copy; the result may therefore
  // be either the input or a shared buffer.
  if (width <= maxWidth) return text;
  char ellipsis[UI_ELLIPSIS_SIZE];
  const char* translated = Loc_TranslateOrCopy("MENU_ELLIPSIS");
  // A long translation is cut to 63 bytes at a character boundary to fit the local array.
  memcpy(ellipsis, translated, static_cast<size_t>(WholeCharacters(translated, UI_ELLIPSIS_SIZE - 1)));
  ellipsis[WholeCharacters(translated, UI_ELLIPSIS_SIZE - 1)] = '\0';
  const int n = static_cast<int>(strlen(text));
  char* out = s_text.truncated[s_text.nextTruncated];
  s_text.nextTruncated = (s_text.nextTruncated + 1) % UI_TRUNCATE_BUFFERS;
  const auto clamp = [n](int k) { return k < 0 ? 0 : (k > n ? n : k); };
  // Starts near the answer by assuming evenly wide characters: 40 bytes measuring 200, with a
  // limit of 110 and an ellipsis of 10, give 100 / 200 * 40 = 20.
  const float guess =
      static_cast<float>(maxWidth - UI_TextWidth(ellipsis, 0, font, scale)) / static_cast<float>(width) * static_cast<float>(n);
  int k = clamp(guess <= 0.0f ? 0 : guess >= static_cast<float>(n) ? n : static_cast<int>(guess));
  // Each step moves k by one towards the fit; it stops when it would step back onto a count
  // just tried, which it does within n + 2 steps. The answer is the longest count that fitted:
  // stopping on the step up from a fit would end one character past the width.
  int last = -1, beforeLast = -1, fitted = 0;
  // If 20 and 21 fit and 22 does not, the step back to 21 meets the count tried before and ends
  // the loop with 21 as the answer. If nothing fits, fitted stays 0 and the result is the ellipsis
  // alone, even when that is wider than the limit.
  for (;;) {
    BuildTruncated(out, text, k, ellipsis);
    const bool fits = UI_TextWidth(out, 0, font, scale) <= maxWidth;
    if (fits && k > fitted) fitted = k;
    beforeLast = last;
    last = k;
    k = clamp(fits ? k + 1 : k - 1);
    if (k == last || k == beforeLast) break;
  }
  // The buffer still holds the last count tried, which may be too wide, so the best one is built
  // again.
  BuildTruncated(out, text, fitted, ellipsis);
  return out;
}

const char* UI_TruncateLinesWithEllipsis(const char* text, const FontHandle* font, float scale, int maxWidth) {
  if (!text || !text[0] || !font || UI_TextWidth(text, 0, font, scale) <= maxWidth) return text;
  // The loop below ends each line by writing a terminator over its newline, which needs a copy
  // that may be changed.
  char* copy = s_text.linesCopy;
  const int length = WholeCharacters(text, UI_TRUNCATE_SIZE - 1);
  memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  char* out = s_text.lines;
  int used = 0;
  out[0] = '\0';
  char* line = copy;
  // A newline at the very end of the text starts no further line; it stays part of the last one.
  for (char* brk = strchr(line, '\n'); brk && brk[1]; brk = strchr(line, '\n')) {
    *brk = '\0';
    const char* shortened = UI_TruncateTextWithEllipsis(line, font, scale, maxWidth);
    AppendBounded(out, &used, shortened, static_cast<int>(strlen(shortened)));
    // Searched in the full line, not the shortened one, so a colour code lost behind the ellipsis
    // still counts. For "^1Red text" the code "^1" is added after the shortened line and before
    // its newline.
    if (const char* colour = strrchr(line, '^')) {
      // The colour in force at the cut goes on with the next line.
      const char code[2] = {'^', colour[1]};
      AppendBounded(out, &used, code, colour[1] ? 2 : 1);
    }
    AppendBounded(out, &used, "\n", 1);
    line = brk + 1;
  }
  const char* shortened = UI_TruncateTextWithEllipsis(line, font, scale, maxWidth);
  AppendBounded(out, &used, shortened, static_cast<int>(strlen(shortened)));
  return out;
}

void UI_DrawTextWithCursor(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                           float x, float y, int horzAlign, int vertAlign, float scale, const float* colour, int style,
                           int cursorPos, char cursorChar) {
  // A negative position is raised to 0, because DrawMapped would otherwise draw no cursor at all.
  DrawMapped(mapping, text, maxChars, font, x, y, horzAlign, vertAlign, scale, colour, style, true,
             cursorPos < 0 ? 0 : cursorPos, cursorChar);
}

void UI_SetScissor(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign, int vertAlign) {
  if (!mapping) return;
  // The width and height go in where text passes its scales, so they are scaled with the axes.
  CL_ApplyScreenMappingBody(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  // Adding 0.5 before the cast rounds positive values to the nearest pixel: 10.4 gives 10 and 10.6
  // gives 11.
  R_AddCmdSetScissor(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f), static_cast<int>(w + 0.5f),
                     static_cast<int>(h + 0.5f));
}

void UI_ClearScissor() { R_AddCmdClearScissor(); }
