/*
 * Measures UTF-8 text and breaks it into lines, stepping over inline escapes: '^' with a colour
 * code or an icon, and '~' with a font selector. The width functions add up button or glyph
 * advances in one walk. R_WrapTextLines cuts the text at newlines and passes each paragraph to
 * R_WrapParagraph with one shared TextWrapState, so the line count and a font chosen by a selector
 * carry over to the next paragraph. The line records point into the caller's text, which must
 * outlive them, and their end pointer is the last byte, not one past it.
 */
#include "render/resources/r_text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_utf8.h"

namespace {

constexpr char R_COLOR_ESCAPE = '^';
constexpr char R_FONT_ESCAPE = '~';
constexpr int R_LINE_BYTE_RESERVE = 5;  // a line ends this many bytes before the byte limit

// The range is contiguous in ASCII: the ten digits, then ':' and ';'.
bool R_IsColourCode(char c) { return c >= '0' && c <= ';'; }
bool R_IsHiddenChar(int c) { return c == 30 || c == 31; }
bool R_IsIconKind(char c) { return c == 1 || c == 2; }

// An icon's signed width byte scales with the height: 48 is one height wide.
int R_MaterialIconWidth(signed char widthByte, int pixelHeight) { return ((widthByte - 16) * pixelHeight + 16) / 32; }

// The bytes of an icon from its '^' (kind, width, height, name length and name), never past the
// terminator.
int R_MaterialIconBytes(const char* p) {
  // A zero in any header byte counts as the end of the text: '^', a kind and then the terminator
  // give 2.
  for (int i = 1; i <= 4; i++) {
    if (!p[i]) return i;
  }
  // The length byte is signed, so a negative one skips the loop and the icon is its five header
  // bytes.
  const int nameLength = static_cast<signed char>(p[4]);
  int bytes = 5;
  for (int i = 0; i < nameLength && p[bytes]; i++) bytes++;
  return bytes;
}

int R_CharAdvance(const FontHandle* font, int c) {
  ButtonGlyph button;
  if (R_GetButtonGlyph(c, R_GetFontPixelHeight(font), 1.0f, &button)) return static_cast<int>(button.advance);
  GlyphRecord glyph;
  R_GetGlyph(font, c, &glyph);
  return glyph.advance;
}

// The font table index of a "~" selector.
int R_FontSelectorIndex(char s) {
  if (s >= 'A' && s <= 'Z') return s - 'A';
  if (s >= 'a' && s <= 'z') return 26 + (s - 'a');
  if (s >= '0' && s <= '9') return 52 + (s - '0');
  if (s == '-') return 62;
  if (s == '_') return 63;
  // An unknown selector falls back to the first font, the same as 'A'.
  return 0;
}

// The character whose bytes end at p (the lead byte found by stepping back over continuation
// bytes, never before first); -1 when that sequence is invalid or does not end at p.
int R_DecodeBackward(const char* first, const char* p, const char** lead) {
  const char* q = p;
  // Three steps are enough, as a UTF-8 sequence has at most four bytes.
  for (int i = 0; i < 3 && q > first && (static_cast<unsigned char>(*q) & 0xC0) == 0x80; i++) q--;
  *lead = q;
  int length = 1;
  const int c = R_DecodeUtf8Char(q, &length);
  // The length test catches stray continuation bytes: for 'A' followed by 0x80 the walk back stops
  // on 'A', whose one byte ends before p, so the result is -1.
  if (c < 0 || q + length - 1 != p) return -1;
  return c;
}

// The line being built, in walking direction. Going backward, start is the line's last byte. In
// both directions breakAt is the first unread byte past the break, where the next line starts;
// bytes also counts escapes and hidden characters.
struct WrapLine {
  const char* start;
  const char* breakAt;  // null: no break position yet
  float breakWidth;
  float width;
  int bytes;
};

// A limit ends the line at its break position when it has one; the paragraph's end ends it
// where the walk stopped.
void R_EndWrapLine(TextWrapState* s, WrapLine* line, const char** p, bool atBreak) {
  float width = line->width;
  // Moving p back to the break makes the characters after it be walked again as part of the next
  // line.
  if (atBreak && line->breakAt) {
    *p = line->breakAt;
    width = line->breakWidth;
  }
  if (*p != line->start) {
    TextLine* rec = &s->lines[s->used];
    // p is the next unread byte, so the line's outermost byte is one step back from it. The ends
    // are swapped for a backward walk, so that a record runs in text order either way.
    if (s->forward) *rec = {line->start, *p - 1, width};
    else *rec = {*p + 1, line->start, width};
  }
  s->used++;
  *line = {*p, nullptr, 0.0f, 0.0f, 0};
}

}  // namespace

namespace {

struct R_GlowStyleEntry {
  int bit;
  FontGlowStyle style;
};

// First matching bit wins, so the order is the priority.
const R_GlowStyleEntry s_glowStyles[] = {
    {4, {{-0.1f, 0, -0.00025f, -0.00025f, 0, 0, 0, 0.25f, -0.5f, 0, 0, 0, 0, 0.085f}}},
    {2, {{-0.1f, 0, -0.00025f, -0.00025f, 0, 0, 0, 0.25f, -0.35f, 0, 0, 0, 0, 0.075f}}},
    {0x2000, {{-0.1f, 0, -0.00025f, -0.00025f, 0, 0, 0, 1, -0.6f, 0, 0, 0, 0, 0.5f}}},
    {16, {{0, 0, 0, 0, 0, 0, 0, 0, -0.6f, -0.4f, 0, 0, 0, 1}}},
    {8, {{0, 0, 0, 0, 0, 0, 0, 0, -0.4f, -0.2f, 0, 0, 0, 1}}},
    {0x400, {{-0.1f, 0, -0.002f, -0.002f, 0, 0, 0, 0.5f, -1, 0, 0, 0, 0, 0.05f}}},
    {0x800, {{-0.1f, 0, 0, -0.001f, 0.28600001f, 0.96799999f, 0.39199999f, 1, -1, 0, 0.28600001f, 0.96799999f,
              0.39199999f, 0.08f}}},
    {0x1000, {{-1, 0, -0.002f, -0.002f, 0, 0, 0, 0.5f, -1, 0, 0, 0, 0, 0.5f}}},
};

}  // namespace

const FontGlowStyle* R_GetTextStyleForFlags(int styleBits) {
  // Bits 6 match both 4 and 2 and get the style of 4. The result points into the static table, so
  // it stays valid and is not the caller's to free.
  for (const R_GlowStyleEntry& e : s_glowStyles) {
    if (styleBits & e.bit) return &e.style;
  }
  return nullptr;
}

void R_GetGlyphForFont(const FontHandle* font, int character, GlyphRecord* out) { R_GetGlyph(font, character, out); }

void R_GetGlyphForTtfFlags(const FontHandle* font, int pixelHeight, int character, GlyphRecord* out, int flags) {
  R_GetGlyphForTtf(R_GetFontTtf(font), pixelHeight, character, flags, out);
}

bool R_IsSpaceChar(int c) { return c == 9 || c == 10 || c == 13 || c == 32 || c == 160 || (c >= 8192 && c <= 8203); }

float R_GetFontScaleFor48(const FontHandle* font, float size) {
  const int height = R_GetFontPixelHeight(font);
  // The scale that brings the font to size * 48 pixels: a 24-pixel font at size 1 gives 2. A
  // height of zero or less gives 0 instead of a division by it.
  return height > 0 ? size * 48.0f / static_cast<float>(height) : 0.0f;
}

bool R_IsCjkIdeograph(int c) {
  return (c >= 0x4E00 && c <= 0x9FCC) || (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x20000 && c <= 0x2A6D6) ||
         (c >= 0x2A700 && c <= 0x2B734) || (c >= 0x2B740 && c <= 0x2B81D);
}

bool R_IsKanjiOrKana(int c) {
  return (c >= 0x4E00 && c <= 0x9FBF) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF);
}

bool R_IsCjkPunctuation(int c) {
  switch (c) {
    case 0xFF01: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F: case 0x3001: case 0x3002:
      return true;
    default:
      return false;
  }
}

float R_GlyphAdvance(int character, const FontHandle* font, int pixelHeight, float scale) {
  ButtonGlyph button;
  // A button's advance is scaled here, whereas a glyph is looked up at the scaled height, so its
  // advance is not multiplied again. That height is rounded to the nearest pixel: 25 at scale 0.5
  // is looked up at 13.
  if (R_GetButtonGlyph(character, pixelHeight, scale, &button)) return button.advance * scale;
  GlyphRecord glyph;
  const int height = static_cast<int>(std::floor(static_cast<float>(pixelHeight) * scale + 0.5f));
  R_GetGlyphForTtfFlags(font, height, character, &glyph, 0);
  return glyph.advance;
}

int R_TextWidthForTtf(const char* text, int maxChars, TtfDef* ttf, int pixelHeight, int flags) {
  if (!text || !*text || pixelHeight < 1) return 0;
  int widest = 0;
  int line = 0;
  int counted = 0;
  const char* p = text;
  // A maxChars below 1 means no limit. Line breaks, colour codes and hidden characters do not
  // count towards it.
  while (*p && (maxChars < 1 || counted < maxChars)) {
    int length = 1;
    int c = R_DecodeUtf8Char(p, &length);
    if (c < 0) c = 0;
    p += length;
    if (c == 13 || c == 10) {
      // The result is the widest line, so a line break restarts the sum and leaves widest alone.
      line = 0;
      continue;
    }
    if (c == R_COLOR_ESCAPE && R_IsColourCode(*p)) {
      p++;
      continue;
    }
    if (R_IsHiddenChar(c)) continue;
    ButtonGlyph button;
    if (R_GetButtonGlyph(c, pixelHeight, 1.0f, &button)) {
      line += static_cast<int>(button.advance);
    } else {
      GlyphRecord glyph;
      R_GetGlyphForTtf(ttf, pixelHeight, c, flags, &glyph);
      line += glyph.advance;
    }
    counted++;
    if (line > widest) widest = line;
  }
  return widest;
}

int R_TextWidth(const char* text, int maxChars, const FontHandle* font) {
  if (!font) return 0;
  return R_TextWidthForTtf(text, maxChars, R_GetFontTtf(font), static_cast<int>(font->pixelHeight), 0);
}

int R_TextWidthAtHeight(const char* text, int maxChars, const FontHandle* font, int pixelHeight) {
  return R_TextWidthAtHeightFlags(text, maxChars, font, pixelHeight, 0);
}

int R_TextWidthAtHeightFlags(const char* text, int maxChars, const FontHandle* font, int pixelHeight, int flags) {
  if (!font) return 0;
  return R_TextWidthForTtf(text, maxChars, R_GetFontTtf(font), pixelHeight, flags);
}

int R_TextWidthInRing(const char* ring, int size, int start, int length, const FontHandle* font) {
  if (!ring || !font || size <= 0 || length <= 0) return 0;
  // The mask wraps positions correctly when size is a power of two: with size 8, start 6 and done
  // 3, position 9 becomes 1.
  const int mask = size - 1;
  int width = 0;
  for (int done = 0; done < length;) {
    const int pos = (start + done) & mask;
    char bytes[5];
    // The bytes are copied out so that a character split across the ring's end can be decoded as
    // one run.
    for (int i = 0; i < 4; i++) bytes[i] = ring[(pos + i) & mask];
    bytes[4] = 0;
    int n = 1;
    const int c = R_DecodeUtf8Char(bytes, &n);
    if (c == R_COLOR_ESCAPE && R_IsColourCode(bytes[1])) {
      done += 2;
    } else if (c == R_COLOR_ESCAPE && R_IsIconKind(bytes[1])) {
      // "^", the kind, width, height, name length and the name.
      width += R_MaterialIconWidth(static_cast<signed char>(bytes[2]), R_GetFontPixelHeight(font));
      // A negative name length is taken as 0, so the walk still moves forward past the header.
      done += 5 + std::max(0, static_cast<int>(static_cast<signed char>(ring[(pos + 4) & mask])));
    } else {
      if (c > 0) width += R_CharAdvance(font, c);
      done += n;
    }
  }
  return width;
}

// Returns where the line stops: past a newline, at the last break, at the character that passed
// the limit, or at the terminator. Despite its name, maxChars is compared with a distance in
// bytes, and a value below 1 sets no limit on non-empty text. Without a font the width stays 0.
const char* R_FindTextBreak(const char* text, int maxChars, float maxWidth, const FontHandle* font, float scale) {
  if (!text) return nullptr;
  if (!*text) return maxChars == 0 ? nullptr : text;
  const int pixelHeight = R_GetFontPixelHeight(font);
  const char* lastBreak = nullptr;
  const char* start = text;
  int width = 0;
  for (const char* p = text; *p;) {
    start = p;
    int length = 1;
    int c = R_DecodeUtf8Char(p, &length);
    if (c < 0) c = 0;
    if (c == R_COLOR_ESCAPE && R_IsColourCode(p[1])) {
      p += 2;
    } else if (c == R_COLOR_ESCAPE && R_IsIconKind(p[1])) {
      if (font) width += R_MaterialIconWidth(static_cast<signed char>(p[2]), pixelHeight);
      p += R_MaterialIconBytes(p);
      // A break at the text's very start is not kept, since returning it would give an empty line.
      if (start != text) lastBreak = start;
    } else {
      p += length;
      if (c == 10) return p;
      if (c == 13) {
        width = 0;
      } else {
        if (font) {
          GlyphRecord glyph;
          R_GetGlyphForFont(font, c, &glyph);
          width += glyph.advance;
        }
        // The C library's white space of the default locale.
        if ((c == ' ' || (c >= 9 && c <= 13)) && start != text) lastBreak = start;
      }
    }
    // Too wide a line ends here once it has a break, so a long first word runs on past maxWidth
    // until white space or an icon follows it.
    if (lastBreak && static_cast<float>(width) * scale > maxWidth) return lastBreak;
    if (maxChars >= 1 && p - text > maxChars) return lastBreak ? lastBreak : start;
    // Text that exactly fills the limit is still broken: "ab cd" with maxChars 5 returns the space
    // at offset 2.
    if (!*p && maxChars >= 1 && p - text == maxChars) return lastBreak ? lastBreak : start;
    if (!*p) return p;
  }
  return start;
}

void R_WrapParagraph(const char* first, const char* last, TextWrapState* s) {
  if (s->used >= s->maxLines) return;
  if (last < first) {
    // An empty paragraph takes a record too, so blank lines keep their place in the list.
    s->lines[s->used++] = {first, first, 0.0f};
    return;
  }
  const bool fwd = s->forward;
  const char* p = fwd ? first : last;
  WrapLine line = {p, nullptr, 0.0f, 0.0f, 0};
  // The walk ends when p leaves the paragraph: past last going forward, before first going
  // backward.
  auto inside = [&](const char* q) { return q >= first && q <= last; };
  while (inside(p) && s->used < s->maxLines) {
    int c;
    int length = 1;
    if (fwd) {
      c = R_DecodeUtf8Char(p, &length);
      if (c >= 0 && p + length - 1 > last) c = -1;
      // An invalid sequence, or one running past the paragraph, ends the walk; what was read of
      // the current line is still recorded below, and the rest of the paragraph is dropped.
      if (c < 0) break;
      p += length;
    } else {
      const char* lead;
      c = R_DecodeBackward(first, p, &lead);
      if (c < 0) break;
      length = static_cast<int>(p - lead) + 1;
      p = lead - 1;
    }
    line.bytes += length;
    // A colour code has no width.
    if (fwd ? (c == R_COLOR_ESCAPE && inside(p) && R_IsColourCode(*p))
            : (inside(p) && *p == R_COLOR_ESCAPE && c != R_COLOR_ESCAPE && c < 128 && R_IsColourCode(char(c)))) {
      // Steps over the escape's other byte, which going backward is the '^', since the code is met
      // first.
      p += fwd ? 1 : -1;
      line.bytes++;
      continue;
    }
    // With no font table '~' is measured as an ordinary character.
    if (s->fontCount > 0 && (fwd ? (c == R_FONT_ESCAPE && inside(p)) : (inside(p) && *p == R_FONT_ESCAPE))) {
      int index = R_FontSelectorIndex(fwd ? *p : char(c));
      // Going backward, the text about to be read lies before the selector, so the preceding table
      // entry is taken: '~C' gives 1 instead of 2. This relies on the text selecting its fonts in
      // table order. '~A' gives -1 and leaves the font as it is.
      if (!fwd) index--;
      p += fwd ? 1 : -1;
      line.bytes++;
      if (index >= 0 && index < s->fontCount && s->fonts[index].font) {
        s->font = s->fonts[index].font;
        s->pixelHeight = R_GetFontPixelHeight(s->font);
      }
      continue;
    }
    if (R_IsHiddenChar(c)) continue;
    // Without a font each character counts as one pixelHeight wide, unscaled.
    const float w = s->font ? R_GlyphAdvance(c, s->font, s->pixelHeight, s->scale) : static_cast<float>(s->pixelHeight);
    // With 10-pixel characters and a maxWidth of 45, "ab cd" reaches 50 at 'd' and goes back to
    // the break after the space: the first line is "ab " and the second starts at 'c'.
    const bool overWidth = line.breakAt && s->maxWidth > 0.0f && line.width + w > s->maxWidth;
    const bool overBytes = s->maxLineBytes != 0 && line.bytes >= s->maxLineBytes - R_LINE_BYTE_RESERVE;
    if (overWidth || overBytes) {
      // Without a break the line ends after this character, which it then holds.
      if (!line.breakAt) line.width += w;
      R_EndWrapLine(s, &line, &p, true);
      continue;
    }
    if (c == ' ' || c == '\t') {
      line.breakAt = p;
      // Taken before the space is added, so the line's width leaves out the space that its record
      // still spans.
      line.breakWidth = line.width;
      line.width += w;
      continue;
    }
    line.width += w;
    if (R_IsCjkIdeograph(c) || R_IsKanjiOrKana(c) || R_IsCjkPunctuation(c)) {
      bool beforePunctuation = false;
      if (inside(p)) {
        int next;
        if (fwd) {
          int n = 1;
          next = R_DecodeUtf8Char(p, &n);
        } else {
          const char* lead;
          next = R_DecodeBackward(first, p, &lead);
        }
        beforePunctuation = R_IsCjkPunctuation(next);
      }
      // Ideographs and kana may be broken after without a space, but not when punctuation comes
      // next; going forward, this keeps a full stop from opening a line.
      if (!beforePunctuation) {
        line.breakAt = p;
        line.breakWidth = line.width;
      }
    }
  }
  // A line that a limit just ended leaves nothing behind it: no empty record, which would end
  // the list before the following paragraphs.
  if (s->used < s->maxLines && p != line.start) R_EndWrapLine(s, &line, &p, false);
}

int R_WrapTextLines(const char* text, int maxLineBytes, const TextFontEntry* fonts, int fontCount, float maxWidth,
                    const FontHandle* font, int pixelHeight, float scale, int maxLines, bool forward,
                    TextLine* lines) {
  if (maxLines <= 0 || !lines) return 0;
  // Clearing the whole array leaves null pointers in the records past the returned count.
  memset(lines, 0, sizeof(TextLine) * static_cast<size_t>(maxLines));
  if (!text) return 0;
  TextWrapState s = {maxLineBytes, fonts, fontCount, maxWidth, font, pixelHeight, scale, forward, lines, maxLines, 0};
  const char* first = text;
  for (;;) {
    const char* end = strchr(first, '\n');
    const char* stop = end ? end : first + strlen(first);
    if (s.used >= s.maxLines) break;
    // Paragraphs are taken from the top even when the walk is backward, so just the lines within
    // each one are listed bottom up. For an empty paragraph stop - 1 lies before first, which
    // R_WrapParagraph takes as empty; "a\n" therefore gives two records.
    R_WrapParagraph(first, stop - 1, &s);
    if (!end) break;
    first = end + 1;
  }
  return s.used;
}
