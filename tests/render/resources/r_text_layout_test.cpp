// UTF-8 decoding, text widths and line wrapping. Widths are counted in glyph advances taken
// from the glyph source itself, so the rules are checked whatever the glyphs measure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_text_layout.h"
#include "render/resources/r_utf8.h"
#include "support/test_fonts.h"

namespace {

struct Line {
  std::string text;
  float width;
};

float Advance(const FontHandle* font, int c) {
  GlyphRecord g;
  R_GetGlyph(font, c, &g);
  return g.advance;
}

int AdvanceAt(const FontHandle* font, int height, int c) {
  GlyphRecord g;
  R_GetGlyphForTtfFlags(font, height, c, &g, 0);
  return g.advance;
}

std::vector<Line> Wrap(const std::string& text, float maxWidth, int maxLineBytes = 0, bool forward = true,
                       const FontHandle* font = nullptr, int maxLines = 16) {
  if (!font) font = R_RegisterFont("fonts/test.ttf", 10);
  std::vector<TextLine> lines(static_cast<size_t>(maxLines));
  R_WrapTextLines(text.c_str(), maxLineBytes, nullptr, 0, maxWidth, font, R_GetFontPixelHeight(font), 1.0f, maxLines,
                  forward, lines.data());
  std::vector<Line> out;
  for (const TextLine& l : lines) {
    if (!l.first) break;
    const bool empty = l.last < l.first || *l.first == '\n' || *l.first == 0;
    out.push_back({empty ? std::string() : std::string(l.first, l.last + 1), l.width});
  }
  return out;
}

// The database cases of this program empty the asset pools, the test fonts with them: each case
// puts them back, and a handle looks its font up again when registered.
class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(q7test::RegisterTestFonts()); }
};

TEST_F(TextLayoutTest, DecodesUtf8AndRefusesBadSequences) {
  struct Case {
    const char* bytes;
    int code;
    int length;
  };
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xED\xA0\x80", -1, 1},      // a surrogate
      {"\xC1\x81", -1, 1},          // overlong
      {"\xF4\x8F\xBF\xBF", -1, 1},  // 0x10FFFF
      {"\xC3", -1, 1},              // cut by the terminator: never read past it
      {"\xE2\x82", -1, 1},
      {"\xF0" "abc", -1, 1},  // letters are no continuation bytes: they stay letters
      {"\xC3\n", -1, 1},
      {"\x80", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    int length = 0;
    EXPECT_EQ(R_DecodeUtf8Char(c.bytes, &length), c.code);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(TextLayoutTest, WidthsSkipColourCodesAndMeasureTheWidestLine) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float a = Advance(font, 'a');
  EXPECT_EQ(R_TextWidth("^1ab", 0, font), static_cast<int>(2 * a));
  EXPECT_EQ(R_TextWidth("^ab", 0, font), static_cast<int>(Advance(font, '^') + 2 * a));
  EXPECT_EQ(R_TextWidth("ab\naaaa", 0, font), static_cast<int>(4 * a));
  EXPECT_EQ(R_TextWidth("aaaa", 2, font), static_cast<int>(2 * a));
  EXPECT_EQ(R_TextWidth("", 0, font), 0);
  EXPECT_EQ(R_TextWidth("ab^", 0, font), static_cast<int>(2 * a + Advance(font, '^')));
}

TEST_F(TextLayoutTest, WidthsAtAnotherHeightDecodeAndSkipEscapes) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const int a = AdvanceAt(font, 20, 'a');
  const int b = AdvanceAt(font, 20, 'b');
  const int e = AdvanceAt(font, 20, 0xE9);
  ASSERT_GT(a, 0);
  struct Case {
    const char* text;
    int maxChars;
    int expected;
  };
  const Case cases[] = {
      {"^1ab", -1, a + b},                // a colour code adds no width
      {"ab\naaaa", -1, 4 * a},            // the widest line
      {"a\x1e\x1f" "a", -1, 2 * a},        // the two invisible characters
      {"\xC3\xA9" "a", -1, e + a},         // one character, not two bytes
      {"^1aaaa", 2, 2 * a},               // the limit counts characters, not escapes
      {"", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(R_TextWidthAtHeight(c.text, c.maxChars, font, 20), c.expected);
  }
  EXPECT_EQ(R_TextWidthAtHeight("aa", -1, font, 0), 0);
  EXPECT_EQ(R_TextWidthAtHeightFlags("aa", -1, font, 20, 0), 2 * a);
}

TEST_F(TextLayoutTest, StyleBitsSelectTheirRecordByPriority) {
  struct Case {
    int flags;
    int probe;  // index of a value that tells the records apart
    float value;
  };
  const Case cases[] = {
      {4 | 2 | 0x2000, 13, 0.085f}, {2 | 0x2000, 13, 0.075f}, {0x2000 | 16, 8, -0.6f}, {16 | 8, 9, -0.4f},
      {8 | 0x400, 9, -0.2f},        {0x400 | 0x800, 13, 0.05f}, {0x800 | 0x1000, 4, 0.28600001f}, {0x1000, 0, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const FontGlowStyle* style = R_GetTextStyleForFlags(c.flags);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->values[c.probe], c.value);
  }
  for (int none : {0, 1, 0x20, 0x4000}) EXPECT_EQ(R_GetTextStyleForFlags(none), nullptr) << none;
}

TEST_F(TextLayoutTest, SpaceCharactersIncludeTheWideSpaces) {
  for (int c : {9, 10, 13, 32, 160, 8192, 8203}) EXPECT_TRUE(R_IsSpaceChar(c)) << c;
  for (int c : {0, 11, 12, 97, 8191, 8204, 0x3000}) EXPECT_FALSE(R_IsSpaceChar(c)) << c;
}

TEST_F(TextLayoutTest, RingWidthsWrapAndSkipEscapes) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float a = Advance(font, 'a');
  char ring[16] = {};
  const std::string text = "aa^1aa";  // written from byte 13, so it wraps
  for (size_t i = 0; i < text.size(); i++) ring[(13 + i) & 15] = text[i];
  EXPECT_EQ(R_TextWidthInRing(ring, 16, 13, static_cast<int>(text.size()), font), static_cast<int>(4 * a));
  // An icon: "^", kind, width, height, name length 2, name; as wide as the font is high.
  const char icon[] = {'^', 1, 48, 48, 2, 'o', 'k', 'a'};
  char ring2[16] = {};
  for (size_t i = 0; i < sizeof(icon); i++) ring2[i] = icon[i];
  EXPECT_EQ(R_TextWidthInRing(ring2, 16, 0, sizeof(icon), font), static_cast<int>(10 + a));
  ring2[2] = 32;  // half as wide: (32 - 16) x 10 / 32, rounded up by the 16
  EXPECT_EQ(R_TextWidthInRing(ring2, 16, 0, sizeof(icon), font), static_cast<int>(5 + a));
  EXPECT_EQ(R_TextWidthInRing(ring, 16, 5, 0, font), 0);
}

TEST_F(TextLayoutTest, TextBreaksFallAtTheLastSpaceOrIconBeforeTheLimits) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float a = Advance(font, 'a');
  const float space = Advance(font, ' ');
  const std::string icon = std::string("^\x01\x30\x30\x02ok");  // as wide as the font is high
  struct Case {
    const char* name;
    std::string text;
    int maxChars;
    float maxWidth;
    float scale;
    int expected;  // byte offset of the break; -1: null
  };
  const Case cases[] = {
      {"last space before the width passes", "aaa aaa aaa", 0, 6.5f * a + 2 * space, 1, 7},
      {"fits whole", "aaa aaa", 0, 100 * a, 1, 7},
      {"no break position runs on", "aaaaaaaa", 0, a, 1, 8},
      {"line feed", "ab\ncd", 0, 100 * a, 1, 3},
      {"scaled width", "aaa aaa", 0, 5 * a, 2, 3},
      {"colour codes add nothing", "^1aa aa", 0, 3.5f * a + space, 1, 4},
      {"icon is a break", "a" + icon + "aaa", 0, 1.5f * a + 10, 1, 1},
      {"byte limit without a break", "aaaaaaaa", 3, 100 * a, 1, 3},
      {"byte limit at the last space", "aa aaaa", 4, 100 * a, 1, 2},
      {"text exactly at the limit", "aaa", 3, 100 * a, 1, 2},
      {"empty with no limit", "", 0, 10, 1, -1},
      {"empty with a limit", "", 5, 10, 1, 0},
      {"cut sequence stays inside", "a\xF0", 0, 100 * a, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* at = R_FindTextBreak(c.text.c_str(), c.maxChars, c.maxWidth, font, c.scale);
    if (c.expected < 0) EXPECT_EQ(at, nullptr);
    else EXPECT_EQ(at - c.text.c_str(), c.expected);
  }
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndLimits) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float a = Advance(font, 'a');
  const float space = Advance(font, ' ');
  struct Case {
    const char* name;
    std::string text;
    float maxWidth;
    int maxLineBytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Room for the first word, the space and one more letter.
      {"two words", "aaaaa bbbbb", 6 * a + space, 0, {"aaaaa ", "bbbbb"}},
      {"a word wider than the limit", "aaaaaaaaaa", 3 * a, 0, {"aaaaaaaaaa"}},
      {"no width limit", "aaaaa bbbbb", 0.0f, 0, {"aaaaa bbbbb"}},
      {"byte limit 20 ends a line at 15 bytes", "abcdefghijklmnopqrst", 0.0f, 20, {"abcdefghijklmno", "pqrst"}},
      {"empty paragraph between two", "a\n\nb", 0.0f, 0, {"a", "", "b"}},
      // A line that a limit ended exactly at its paragraph's end leaves no empty record that
      // would hide the next paragraph.
      {"limit at a paragraph's end", "abcdefghijklmno\nxyz", 0.0f, 20, {"abcdefghijklmno", "xyz"}},
      {"colour code counts two bytes", "^1abcdef", 0.0f, 10, {"^1abc", "def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> got = Wrap(c.text, c.maxWidth, c.maxLineBytes, true, font);
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].text, c.lines[i]) << i;
  }
  // The first line's width stops at the break: the first word alone.
  EXPECT_FLOAT_EQ(Wrap("aaaaa bbbbb", 6 * a + space, 0, true, font)[0].width, 5 * a);
  // A colour code has no width.
  EXPECT_FLOAT_EQ(Wrap("^1abcdef", 0.0f, 10, true, font)[0].width, Advance(font, 'a') + Advance(font, 'b') + Advance(font, 'c'));
  EXPECT_FLOAT_EQ(Wrap("", 0.0f)[0].width, 0.0f);
}

TEST_F(TextLayoutTest, CjkBreaksBetweenCharactersButNotBeforeClosingPunctuation) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float w = Advance(font, 0x4E00);
  // Four ideographs; the third is followed by a full-width comma (U+FF0C).
  const std::string one = "\xE4\xB8\x80";
  const std::string comma = "\xEF\xBC\x8C";
  const std::vector<Line> got = Wrap(one + one + one + comma + one, 3.5f * w, 0, true, font);
  ASSERT_EQ(got.size(), 2u);
  // The break after the third ideograph is refused (a comma follows), so the line ends after
  // the second one.
  EXPECT_EQ(got[0].text, one + one);
  EXPECT_EQ(got[1].text, one + comma + one);
}

TEST_F(TextLayoutTest, BackwardWalkStartsFromTheEnd) {
  const FontHandle* font = R_RegisterFont("fonts/test.ttf", 10);
  const float a = Advance(font, 'a');
  const float space = Advance(font, ' ');
  const std::vector<Line> got = Wrap("ab cd", 2 * a + space + 0.5f * a, 0, false, font);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, " cd");
  EXPECT_EQ(got[1].text, "ab");
}

TEST_F(TextLayoutTest, FontSwitchesChangeTheAdvance) {
  const FontHandle* small = R_RegisterFont("fonts/test.ttf", 10);
  const FontHandle* large = R_RegisterFont("fonts/test.ttf", 20);
  const TextFontEntry fonts[2] = {{nullptr, small}, {nullptr, large}};
  TextLine lines[4];
  R_WrapTextLines("a~Baa", 0, fonts, 2, 0.0f, small, 10, 1.0f, 4, true, lines);
  EXPECT_FLOAT_EQ(lines[0].width, Advance(small, 'a') + 2 * Advance(large, 'a'));
  EXPECT_EQ(lines[1].first, nullptr);
  // Without a font table "~" is a character like any other.
  R_WrapTextLines("a~Baa", 0, nullptr, 0, 0.0f, small, 10, 1.0f, 4, true, lines);
  EXPECT_FLOAT_EQ(lines[0].width, 3 * Advance(small, 'a') + Advance(small, '~') + Advance(small, 'B'));
}

TEST_F(TextLayoutTest, InvalidBytesEndTheirParagraphOnly) {
  const std::vector<Line> got = Wrap("ab\xC1\x81" "cd\nef", 0.0f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "ab");
  EXPECT_EQ(got[1].text, "ef");
}

TEST_F(TextLayoutTest, RecordsStopAtTheCount) {
  EXPECT_EQ(Wrap("a\nb\nc\nd", 0.0f, 0, true, nullptr, 3).size(), 3u);
}

}  // namespace
