#pragma once
// Text measuring and line wrapping over the glyph advances: widths with colour codes skipped,
// and the cut of a UTF-8 text into line records that fit a width and a byte budget.

#include <cstdint>

#include "render/resources/r_glyph.h"

struct FontHandle;
struct TtfDef;

// The glyph at the font's own height, and at another height with glyph flags.
void R_GetGlyphForFont(const FontHandle* font, int character, GlyphRecord* out);
void R_GetGlyphForTtfFlags(const FontHandle* font, int pixelHeight, int character, GlyphRecord* out, int flags);

// One wrapped line: its first and last byte (inclusive) and its width in pixels up to the break.
// A record with a null first byte ends the list.
struct TextLine {
  const char* first;
  const char* last;
  float width;
};
static_assert(sizeof(TextLine) == 24);

// An entry of the font table that "~" switches select from; the font is its second member.
struct TextFontEntry {
  const void* tag;
  const FontHandle* font;
};

// size x 48 / the font's pixel height.
float R_GetFontScaleFor48(const FontHandle* font, float size);

// Tab, line feed, carriage return, space, no-break space and the U+2000..U+200B spaces.
bool R_IsSpaceChar(int c);
bool R_IsCjkIdeograph(int c);
bool R_IsKanjiOrKana(int c);
bool R_IsCjkPunctuation(int c);

// The advance of one character for wrapping at pixelHeight scaled.
float R_GlyphAdvance(int character, const FontHandle* font, int pixelHeight, float scale);
// Pixels of the widest line of the first maxChars characters (below 1: all).
int R_TextWidth(const char* text, int maxChars, const FontHandle* font);
// The same at another pixel height (0 below 1), with glyph flags.
int R_TextWidthAtHeight(const char* text, int maxChars, const FontHandle* font, int pixelHeight);
int R_TextWidthAtHeightFlags(const char* text, int maxChars, const FontHandle* font, int pixelHeight, int flags);
// The worker of the widths: the asset's glyphs at that height with glyph flags.
int R_TextWidthForTtf(const char* text, int maxChars, TtfDef* ttf, int pixelHeight, int flags);
// Pixels of length bytes of a ring of size bytes (a power of two) from start.
int R_TextWidthInRing(const char* ring, int size, int start, int length, const FontHandle* font);

// Where a line of at most maxWidth pixels (glyph widths times scale) must end: the last space or
// icon before the width passes, after a line feed, or before the byte limit (below 1: none) is
// passed; the end of the text when it fits. An empty text gives null when the limit is 0.
const char* R_FindTextBreak(const char* text, int maxChars, float maxWidth, const FontHandle* font, float scale);

struct TextWrapState {
  int maxLineBytes;  // 0: no limit
  const TextFontEntry* fonts;
  int fontCount;
  float maxWidth;  // 0 or below: no limit
  const FontHandle* font;
  int pixelHeight;
  float scale;
  bool forward;
  TextLine* lines;
  int maxLines;
  int used;
};

// The bytes first..last (inclusive) wrapped into the state's records from state->used on.
void R_WrapParagraph(const char* first, const char* last, TextWrapState* state);
// Every record zeroed, then each paragraph (split at '\n', which belongs to no line) wrapped in
// turn; the number of records used.
int R_WrapTextLines(const char* text, int maxLineBytes, const TextFontEntry* fonts, int fontCount, float maxWidth,
                    const FontHandle* font, int pixelHeight, float scale, int maxLines, bool forward,
                    TextLine* lines);
