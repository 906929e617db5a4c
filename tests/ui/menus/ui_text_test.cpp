// The menus' text: widths and line heights in whole pixels at a text scale, text placed on the
// virtual screen through a mapping and snapped to whole pixels, and texts laid out in a
// rectangle line by line; texts shortened to a width with an ellipsis.

#include "ui/menus/ui_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/localize.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "support/cmd_list_text.h"
#include "support/test_fonts.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// Draws texts through the UI text functions with a 24-pixel font and reads the outcome back as
// draw commands from the current command list. Commands pile up in that list, so a test that draws
// several cases shuts the lists down and starts them again in between. The derived layout fixture
// swaps the 1280x720 mapping for a 640x480 one, and its Lay turns a layout call into lines of
// text, position and width. The expected widths are measured with the same font, so the tests hold
// whatever its glyph widths are. The cursor test at the end needs none of this.
class UiTextTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use the font without
  // checking it again. The height is asserted too, because their scale arithmetic counts on
  // exactly 24 pixels.
  void SetUp() override {
    R_InitCommandLists();
    font = R_RegisterFont(R_CONSOLE_FONT_NAME, 24);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(R_GetFontPixelHeight(font), 24);
    ScreenMapping_Set(&mapping, 0, 0, 1280, 720, 1280, 720);
  }
  void TearDown() override { R_ShutdownCommandLists(); }
  // Reads the list that is current at the moment of the call, in the order of drawing, so it has
  // to be called before the lists are started again.
  static std::vector<GfxCmdDrawText> Drawn() {
    return q7test::CmdListCommands<GfxCmdDrawText>(R_GetCurrentCommandList(), RC_DRAW_TEXT);
  }

  const FontHandle* font = nullptr;
  ScreenMapping mapping{};
};

TEST_F(UiTextTest, WidthsAndHeightsAreTheNearestWholePixels) {
  // Scale s of the 24-pixel font draws at s x 48 / 24 of its pixels.
  const float s = R_GetFontScaleFor48(font, 0.3f);
  // 0.3 x 48 / 24 = 0.6, the factor that the expected heights and widths below are worked out
  // with.
  ASSERT_FLOAT_EQ(s, 0.6f);
  EXPECT_EQ(UI_TextHeight(font, 0.3f), 14.0f) << "24 x 0.6 = 14.4";
  EXPECT_EQ(UI_TextHeight(font, 0.35f), 17.0f) << "24 x 0.7 = 16.8";
  EXPECT_EQ(UI_TextHeight(nullptr, 0.3f), 0.0f);
  // The unscaled width in the font's own pixels. It must be above zero, or the comparisons below
  // would hold for a function that returns 0 for everything.
  const int ab = R_TextWidth("ab", 0, font);
  ASSERT_GT(ab, 0);
  // Adding a half before floor rounds to the nearest pixel: an unscaled width of 21 would give 21
  // x 0.6 = 12.6 and so 13.
  EXPECT_EQ(UI_TextWidth("ab", 0, font, 0.3f), static_cast<int>(std::floor(ab * 0.6f + 0.5f)));
  EXPECT_EQ(UI_TextWidth("^1ab", 0, font, 0.3f), UI_TextWidth("ab", 0, font, 0.3f)) << "colour codes take no room";
  EXPECT_EQ(UI_TextWidth("a\nab", 0, font, 0.3f), UI_TextWidth("ab", 0, font, 0.3f)) << "the widest line";
  // The second argument limits the characters measured; 0, as in the other calls, measures the
  // whole text.
  EXPECT_EQ(UI_TextWidth("abcd", 2, font, 0.3f), UI_TextWidth("ab", 0, font, 0.3f)) << "at most two characters";
  EXPECT_EQ(UI_TextWidth(nullptr, 0, font, 0.3f), 0);
}

TEST_F(UiTextTest, TextIsPlacedByItsAlignmentsAndSnappedToWholePixels) {
  struct Case {
    float x, y;
    int horz, vert;
  };
  const Case cases[] = {
      {10.3f, 20.6f, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT},
      {10.3f, 20.6f, SCREEN_ALIGN_FULLSCREEN, SCREEN_ALIGN_FULLSCREEN},
      {-40.2f, 100.1f, SCREEN_ALIGN_TITLE_RIGHT, SCREEN_ALIGN_CENTER},
  };
  const float white[4] = {1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.horz << "/" << c.vert);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    // The same text is drawn twice into one list: first by the client function, which keeps the
    // fractions and takes the font's own scale, then by the UI function, which takes the text
    // scale 0.5 and converts it itself (0.5 x 48 / 24 = 1).
    CL_DrawText(&mapping, "placed", 0x7FFFFFFF, font, c.x, c.y, c.horz, c.vert, R_GetFontScaleFor48(font, 0.5f),
                R_GetFontScaleFor48(font, 0.5f), white, 0);
    UI_DrawText(&mapping, "placed", 0x7FFFFFFF, font, c.x, c.y, c.horz, c.vert, 0.5f, white, 0);
    const std::vector<GfxCmdDrawText> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    const GfxCmdDrawText& exact = drawn[0];
    const GfxCmdDrawText& snapped = drawn[1];
    // The rounding comes after the mapping. Rounding the virtual position first would let the
    // mapping bring fractions back or land on another pixel.
    EXPECT_EQ(snapped.x, std::floor(CL_ScreenMappingApplyX(&mapping, c.x, c.horz) + 0.5f));
    EXPECT_EQ(snapped.y, std::floor(CL_ScreenMappingApplyY(&mapping, c.y, c.vert) + 0.5f));
    // Rounding to the nearest pixel moves a position by half a pixel at most, so a larger gap
    // would mean that the two functions map differently.
    EXPECT_NEAR(snapped.x, exact.x, 0.5f);
    EXPECT_NEAR(snapped.y, exact.y, 0.5f);
    EXPECT_FLOAT_EQ(snapped.xScale, exact.xScale) << "the font's scale through the mapping";
    EXPECT_FLOAT_EQ(snapped.yScale, exact.yScale);
  }
  // Fresh lists, or the commands of the last case would still be there and the check for an empty
  // list would fail.
  R_ShutdownCommandLists();
  R_InitCommandLists();
  UI_DrawText(&mapping, "none", 0x7FFFFFFF, nullptr, 1, 1, 0, 0, 0.5f, white, 0);
  UI_DrawText(nullptr, "none", 0x7FFFFFFF, font, 1, 1, 0, 0, 0.5f, white, 0);
  EXPECT_TRUE(Drawn().empty()) << "no font or no mapping: nothing";
}

// A subtitle is the renderer's glowing text (the subtitle flag its stronger glow); any other text
// the effect text, glowing only with a visible glow colour and typing itself in with a letter
// effect; either way placed and snapped as the plain text.
TEST_F(UiTextTest, EffectTextGlowsForSubtitlesAndTypesItselfInWithALetterEffect) {
  const float white[4] = {1, 1, 1, 1};
  const float glow[4] = {0, 0, 0, 0.5f};
  const float noGlow[4] = {0, 0, 0, 0};
  // The test only compares the two materials as addresses, so any two different pointers will do;
  // they are not pointers to real materials.
  const Material* a = reinterpret_cast<const Material*>(&glow[0]);
  const Material* b = reinterpret_cast<const Material*>(&glow[1]);
  // Of the four numbers, 500 and 40 are expected back as the reveal's start and its time per
  // character; the other two are not checked here.
  const UiTextEffects typing{a, b, 500, 40, 3000, 700};
  // Each row names the flags that must all be set and those that must all be clear; a flag in
  // neither set is left open. The second row passes a letter effect with a subtitle and expects no
  // reveal. The fourth sets the subtitle flag without a subtitle and has an invisible glow colour,
  // so the text types itself in without either glow.
  const struct {
    bool subtitle, subtitleFlag;
    const float* glowColour;
    const UiTextEffects* effects;
    uint32_t flagsSet, flagsClear;
  } cases[] = {
      {true, true, glow, nullptr, GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_EXTRA_GLOW, GFX_TEXT_FLAG_DECODE},
      {true, false, glow, &typing, GFX_TEXT_FLAG_GLOW, GFX_TEXT_FLAG_EXTRA_GLOW | GFX_TEXT_FLAG_DECODE},
      {false, false, glow, &typing, GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_DECODE, GFX_TEXT_FLAG_EXTRA_GLOW},
      {false, true, noGlow, &typing, GFX_TEXT_FLAG_DECODE, GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_EXTRA_GLOW},
      {false, false, glow, nullptr, GFX_TEXT_FLAG_GLOW, GFX_TEXT_FLAG_DECODE},
      {false, false, nullptr, nullptr, 0, GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_DECODE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtitle << c.subtitleFlag << " glow " << (c.glowColour ? c.glowColour[3] : -1)
                                    << (c.effects ? " typing" : ""));
    R_ShutdownCommandLists();
    R_InitCommandLists();
    // The plain text with the same arguments comes first and serves as the reference for position
    // and scale.
    UI_DrawText(&mapping, "said", 0x7FFFFFFF, font, 10.3f, 20.6f, SCREEN_ALIGN_TITLE_RIGHT, SCREEN_ALIGN_CENTER, 0.5f,
                white, 0);
    UI_DrawTextWithEffects(&mapping, "said", 0x7FFFFFFF, font, 10.3f, 20.6f, SCREEN_ALIGN_TITLE_RIGHT,
                           SCREEN_ALIGN_CENTER, 0.5f, white, 0, c.glowColour, c.subtitle, c.subtitleFlag, c.effects);
    const std::vector<GfxCmdDrawText> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    const GfxCmdDrawText& plain = drawn[0];
    const GfxCmdDrawText& fx = drawn[1];
    EXPECT_EQ(fx.x, plain.x);
    EXPECT_EQ(fx.y, plain.y);
    EXPECT_FLOAT_EQ(fx.xScale, plain.xScale);
    EXPECT_EQ(fx.flags & c.flagsSet, c.flagsSet);
    EXPECT_EQ(fx.flags & c.flagsClear, 0u);
    // The reveal fields are compared only where the reveal flag is set; for the other rows the
    // test says nothing about them.
    if (fx.flags & GFX_TEXT_FLAG_DECODE) {
      EXPECT_EQ(fx.revealStart, 500);
      EXPECT_EQ(fx.revealPerChar, 40);
      EXPECT_EQ(fx.revealMaterials[0], a);
      EXPECT_EQ(fx.revealMaterials[1], b);
    }
  }
  R_ShutdownCommandLists();
  R_InitCommandLists();
  UI_DrawTextWithEffects(&mapping, "none", 0x7FFFFFFF, nullptr, 1, 1, 0, 0, 0.5f, white, 0, glow, true, true, nullptr);
  UI_DrawTextWithEffects(nullptr, "none", 0x7FFFFFFF, font, 1, 1, 0, 0, 0.5f, white, 0, glow, true, true, nullptr);
  EXPECT_TRUE(Drawn().empty()) << "no font or no mapping: nothing";
}

TEST_F(UiTextTest, CentredTextStandsHalfItsWholePixelWidthLeftOfX) {
  const float white[4] = {1, 1, 1, 1};
  // On a screen of the virtual screen's size the mapping leaves 320 and 299 as they are, so the
  // expected positions can be written down directly.
  ScreenMapping_Set(&mapping, 0, 0, 640, 480, 640, 480);
  UI_DrawCenteredText(&mapping, "centred", 0x7FFFFFFF, font, 320.0f, 299.0f, 0.5f, white, 0);
  UI_DrawTextUnsnapped(&mapping, "loose", 0x7FFFFFFF, font, 10.3f, 20.6f, 0, 0, 0.5f, white, 0);
  const std::vector<GfxCmdDrawText> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  // The width is rounded to whole pixels before it is halved, and the halving is an integer
  // division: a text 75 pixels wide starts 37 pixels left of 320, at 283.
  const int width = static_cast<int>(std::floor(R_TextWidth("centred", 0, font) * R_GetFontScaleFor48(font, 0.5f) + 0.5f));
  EXPECT_EQ(drawn[0].x, 320.0f - static_cast<float>(width / 2)) << "the odd pixel dropped";
  EXPECT_EQ(drawn[0].y, 299.0f);
  EXPECT_FLOAT_EQ(drawn[1].x, 10.3f) << "not snapped";
  EXPECT_FLOAT_EQ(drawn[1].y, 20.6f);
}

// Shortened texts are checked against widths measured here: the beginning kept is the longest
// that fits with the ellipsis, one character more would not.
TEST_F(UiTextTest, ATextTooWideEndsInTheEllipsisAtTheLongestBeginningThatFits) {
  // The ellipsis is looked up by its key instead of being written out, so the expectations follow
  // whatever text the key gives.
  const std::string ellipsis = Loc_TranslateOrCopy("MENU_ELLIPSIS");
  const char* text = "The quick brown fox jumps over the lazy dog";
  const float scale = 0.5f;
  const int full = UI_TextWidth(text, 0, font, scale);
  const int alone = UI_TextWidth(ellipsis.c_str(), 0, font, scale);
  // The widths lie on both sides of each limit: the full width and one pixel less, the ellipsis's
  // own width with one pixel more and one less, and 0.
  const int widths[] = {full, full + 40, full - 1, full / 2, full / 3 + 7, alone + 1, alone, alone - 1, 0};
  for (int maxWidth : widths) {
    SCOPED_TRACE(maxWidth);
    const char* got = UI_TruncateTextWithEllipsis(text, font, scale, maxWidth);
    if (maxWidth >= full) {
      // Both sides are char pointers, so this compares addresses: a text that fits has to come
      // back as the very pointer passed in, not as an equal copy.
      EXPECT_EQ(got, text) << "a text that fits is the text itself";
      continue;
    }
    const std::string shortened = got;
    // Without this check the unsigned subtraction for k below would wrap round on a result shorter
    // than the ellipsis.
    ASSERT_GE(shortened.size(), ellipsis.size());
    ASSERT_EQ(shortened.substr(shortened.size() - ellipsis.size()), ellipsis);
    const size_t k = shortened.size() - ellipsis.size();
    EXPECT_EQ(shortened.substr(0, k), std::string(text, k));
    // With nothing kept, the ellipsis stands alone and may itself be wider than maxWidth, so the
    // limit only binds when k is above 0.
    if (k > 0) {
      EXPECT_LE(UI_TextWidth(got, 0, font, scale), maxWidth);
    }
    if (k < strlen(text)) {
      // The text is plain ASCII, so one byte more is one character more. If that longer version is
      // too wide, the beginning kept was the longest possible.
      const std::string longer = std::string(text, k + 1) + ellipsis;
      EXPECT_GT(UI_TextWidth(longer.c_str(), 0, font, scale), maxWidth) << "one more character would fit";
    }
  }
  EXPECT_EQ(std::string(UI_TruncateTextWithEllipsis(text, font, scale, alone - 1)), ellipsis)
      << "narrower than the ellipsis: the ellipsis alone";
  EXPECT_EQ(UI_TruncateTextWithEllipsis(nullptr, font, scale, 10), nullptr);
  EXPECT_STREQ(UI_TruncateTextWithEllipsis("", font, scale, 0), "");
}

TEST_F(UiTextTest, EachLineIsShortenedAndALinesColourCarriesPastItsCut) {
  const std::string ellipsis = Loc_TranslateOrCopy("MENU_ELLIPSIS");
  const float scale = 0.5f;
  const std::string first = "^1red words that run on far too long";
  const std::string second = "plain words that also run on too long";
  // Half the first line plus room for the ellipsis: too narrow for the whole line, yet wide enough
  // to keep some of its words.
  const int maxWidth = UI_TextWidth(first.c_str(), 0, font, scale) / 2 + UI_TextWidth(ellipsis.c_str(), 0, font, scale);
  const std::string got = UI_TruncateLinesWithEllipsis((first + "\n" + second).c_str(), font, scale, maxWidth);
  const size_t brk = got.find('\n');
  ASSERT_NE(brk, std::string::npos) << got;
  const std::string line1 = got.substr(0, brk), line2 = got.substr(brk + 1);
  // The line's colour code is repeated after the ellipsis, just before the break, so the following
  // line goes on in red even if the cut removed a later code. Codes have no width, so the line
  // still fits.
  EXPECT_EQ(line1, std::string(UI_TruncateTextWithEllipsis(first.c_str(), font, scale, maxWidth)) + "^1");
  EXPECT_EQ(line2, UI_TruncateTextWithEllipsis(second.c_str(), font, scale, maxWidth));
  EXPECT_LE(UI_TextWidth(line1.c_str(), 0, font, scale), maxWidth);
  EXPECT_LE(UI_TextWidth(line2.c_str(), 0, font, scale), maxWidth);
  const char* fits = "short\nlines";
  // This compares addresses again: when every line fits, the argument itself is returned.
  EXPECT_EQ(UI_TruncateLinesWithEllipsis(fits, font, scale, 10000), fits);

  // A network text longer than the copy is cut there, never in the middle of a character.
  std::string wide;
  while (wide.size() < 3 * UI_TRUNCATE_SIZE) wide += "\xC3\xA9";
  // The single leading byte puts the two-byte characters at odd offsets, so a cut after an even
  // number of bytes would split one.
  wide = "x" + wide;
  // 60 pixels beyond the ellipsis leave room for a few characters, which the size check below
  // relies on.
  const int room = UI_TextWidth(ellipsis.c_str(), 0, font, scale) + 60;
  const std::string cut = UI_TruncateLinesWithEllipsis(wide.c_str(), font, scale, room);
  // Strictly less, because the terminating zero needs a byte of the buffer too.
  ASSERT_LT(cut.size(), static_cast<size_t>(UI_TRUNCATE_SIZE));
  ASSERT_GT(cut.size(), ellipsis.size() + 1);
  const std::string kept = cut.substr(0, cut.size() - ellipsis.size());
  // Without the x the bytes kept must be even in number: 7 bytes kept are the x and three
  // characters.
  EXPECT_EQ((kept.size() - 1) % 2, 0u) << "whole two-byte characters after the x";
}

// Laid out on a screen of the virtual screen's size, so that pixels are virtual units.
class UiTextLayoutTest : public UiTextTest {
 protected:
  // The base set-up runs first, since it registers the font and writes the mapping that is
  // replaced here.
  void SetUp() override {
    UiTextTest::SetUp();
    ScreenMapping_Set(&mapping, 0, 0, 640, 480, 640, 480);
  }
  // A line as it was drawn: its text with any colour codes, the command's position, and its width
  // measured again in whole pixels.
  struct Line {
    std::string text;
    float x, baseline, width;
  };
  // Lays the text out from the rectangle's own corner into fresh lists, then walks the raw command
  // list itself, because it needs the characters stored with each command. Whatever was drawn
  // before the call is gone afterwards, while the list of this layout stays current for the caller
  // to inspect.
  std::vector<Line> Lay(const std::string& text, UIRectDef rect, int alignMode, UIRectDef* extent = nullptr,
                        bool clip = false) {
    R_ShutdownCommandLists();
    R_InitCommandLists();
    const float white[4] = {1, 1, 1, 1};
    UI_DrawTextInRect(&mapping, text.c_str(), &rect, font, rect.x, rect.y, kScale, white, 0, alignMode, extent, clip);
    std::vector<Line> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      // Stops at an empty or malformed header; a size of 0 would otherwise keep the walk on the
      // same spot for ever.
      if (header.size < sizeof(header) || header.id == 0) break;
      if (header.id == RC_DRAW_TEXT) {
        GfxCmdDrawText t;
        // The commands vary in length with their text. Copying no more than the smaller size
        // avoids reading past a short command.
        memcpy(&t, list->base + at, sizeof(t) < header.size ? sizeof(t) : header.size);
        // The characters are read from the list itself, since the copy in t holds no more of them
        // than the struct has room for.
        const std::string line = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
        out.push_back({line, t.x, t.y, static_cast<float>(UI_TextWidth(line.c_str(), 0, font, kScale))});
      }
      at += header.size;
    }
    return out;
  }
  static constexpr float kScale = 0.25f;  // 12-pixel lines of the 24-pixel font
};

TEST_F(UiTextLayoutTest, ACentredTextTooWideForItsRectangleIsBrokenIntoLinesOfLikeLength) {
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  const float width = static_cast<float>(UI_TextWidth(text.c_str(), 0, font, kScale));
  // Filling the first line to the brim would fail the check below: with a text 300 wide and w =
  // 200, lines of about 200 and 100 differ by 100, and the limit is 75.
  const float w = width * 2.0f / 3.0f;  // two lines are needed
  const std::vector<Line> lines = Lay(text, {100, 50, w, 0, 0, 0}, UI_TEXT_ALIGN_CENTER);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(std::fabs(lines[0].width - lines[1].width), width / 4.0f)
      << "not one full line and a short one: " << lines[0].text << " | " << lines[1].text;
  for (const Line& l : lines) {
    EXPECT_LE(l.width, w);
    // The tolerance covers the half pixel that snapping can move the start of a line.
    EXPECT_NEAR(l.x + l.width * 0.5f, 100 + w * 0.5f, 0.6f) << "each line centred: " << l.text;
  }
  EXPECT_EQ(lines[1].baseline - lines[0].baseline, UI_TextHeight(font, kScale));
}

TEST_F(UiTextLayoutTest, ALinesColourCarriesOntoTheNext) {
  // The 90-unit width forces a wrap, and the colour code stands only once, at the very beginning,
  // so a code on a later line must come from the layout.
  const std::vector<Line> wrapped = Lay("^1red words that wrap onto more lines", {0, 20, 90, 0, 0, 0}, 0);
  ASSERT_GE(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].text.substr(0, 2), "^1");
  for (size_t i = 1; i < wrapped.size(); i++) EXPECT_EQ(wrapped[i].text.substr(0, 2), "^1") << wrapped[i].text;
  const std::vector<Line> plain = Lay("plain words that wrap onto more lines", {0, 20, 90, 0, 0, 0}, 0);
  ASSERT_GE(plain.size(), 2u);
  EXPECT_NE(plain[1].text[0], '^') << "the starting colour is not repeated";
}

TEST_F(UiTextLayoutTest, AlignmentsPlaceTheLinesAndTheBaselines) {
  const std::string text = "right side words that wrap";
  // The rectangle spans x from 50 to 130 and y from 100 to 160, and the lines are 12 high.
  const UIRectDef rect{50, 100, 80, 60, 0, 0};
  const float lineHeight = UI_TextHeight(font, kScale);
  const std::vector<Line> right = Lay(text, rect, UI_TEXT_ALIGN_RIGHT);
  ASSERT_GE(right.size(), 2u);
  for (const Line& l : right) EXPECT_NEAR(l.x + l.width, 130.0f, 0.6f) << "ends at the right edge: " << l.text;
  EXPECT_EQ(right[0].baseline, 100.0f) << "mode 0: the first baseline at y";
  // With the top alignment the first baseline is a line below the upper edge, at 112, so the line
  // stands inside the rectangle.
  EXPECT_EQ(Lay(text, rect, UI_TEXT_ALIGN_TOP)[0].baseline, 100.0f + lineHeight);
  const std::vector<Line> bottom = Lay(text, rect, UI_TEXT_ALIGN_BOTTOM);
  EXPECT_NEAR(bottom.back().baseline, 160.0f, 0.5f) << "the last line on the bottom";
  const std::vector<Line> middle = Lay(text, rect, UI_TEXT_ALIGN_MIDDLE);
  // 100 + (60 + 12) / 2 = 136. The number of lines has no part in this: the first line is centred
  // as if alone and the rest follow below it.
  EXPECT_NEAR(middle[0].baseline, 100.0f + (60.0f + lineHeight) * 0.5f, 0.5f);
}

TEST_F(UiTextLayoutTest, TheExtentIsTheWidestLineAndTheHeightDrawn) {
  UIRectDef extent{};
  const std::vector<Line> lines = Lay("a\nwidest line\nmid", {10, 40, 0, 0, 0, 0}, 0, &extent);
  ASSERT_EQ(lines.size(), 3u) << "a rectangle of no width breaks only at line breaks";
  EXPECT_EQ(extent.x, 10.0f);
  EXPECT_EQ(extent.w, lines[1].width);
  EXPECT_EQ(extent.y, 40.0f);
  EXPECT_EQ(extent.h, 3 * UI_TextHeight(font, kScale));
  std::string many;
  // Two hundred lines, well past the limit, so the count returned shows the limit and not the
  // length of the text.
  for (int i = 0; i < 200; i++) many += "x\n";
  EXPECT_EQ(Lay(many, {0, 0, 0, 0, 0, 0}, 0).size(), 128u) << "at most 128 lines";
  const float white[4] = {1, 1, 1, 1};
  const UIRectDef rect{5, 6, 0, 0, 0, 0};
  // The extent still holds the height of the three lines above, so reading 0 afterwards proves
  // that the call without a font writes it as well.
  UI_DrawTextInRect(&mapping, "x", &rect, nullptr, 5, 6, kScale, white, 0, 0, &extent, false);
  EXPECT_EQ(extent.h, 0.0f) << "no font: nothing drawn";
}

TEST_F(UiTextLayoutTest, ClippedLinesStopALineBelowTheRectangleAndTheDrawingIsCutToIt) {
  const std::string text = "a\nb\nc\nd\ne\nf\ng";
  const UIRectDef rect{10, 20, 90, 24, 0, 0};  // two 12-unit lines high
  UIRectDef extent{};
  // The last argument turns clipping on, which limits the lines drawn and also sets the scissor
  // rectangle.
  const std::vector<Line> lines = Lay(text, rect, 0, &extent, true);
  ASSERT_EQ(lines.size(), 4u) << "baselines 20, 32, 44 and 56: the last a line below the bottom";
  EXPECT_EQ(lines.back().text, "d");
  // Seven lines of 12 give 84 although only four are drawn, so a caller can learn the full height
  // of the text from a clipped call.
  EXPECT_EQ(extent.h, 7 * 12.0f) << "the lines not drawn still move the baseline on";
  const GfxCmdList* list = R_GetCurrentCommandList();
  const std::vector<GfxCmdSetScissor> cuts = q7test::CmdListCommands<GfxCmdSetScissor>(list, RC_SET_SCISSOR);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].x, 10);
  EXPECT_EQ(cuts[0].y, 20);
  EXPECT_EQ(cuts[0].w, 90);
  EXPECT_EQ(cuts[0].h, 24);
  EXPECT_EQ(q7test::CmdListCommands<GfxCmdHeader>(list, RC_CLEAR_SCISSOR).size(), 1u) << "and released at the end";
  EXPECT_EQ(Lay(text, rect, 0).size(), 7u) << "unclipped, every line";
}

TEST_F(UiTextLayoutTest, LinesAreDrawnAtTheFontsScaleForTheTextScale) {
  R_ShutdownCommandLists();
  R_InitCommandLists();
  const float white[4] = {1, 1, 1, 1};
  const UIRectDef rect{0, 20, 0, 0, 0, 0};
  // Called directly and not through Lay, because a Line does not hold the scale that is checked
  // here.
  UI_DrawTextInRect(&mapping, "scaled", &rect, font, 0, 20, kScale, white, 0, 0, nullptr, false);
  const std::vector<GfxCmdDrawText> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0].xScale, 0.5f) << "0.25 of the 48-pixel reference for a 24-pixel font";
}

TEST_F(UiTextLayoutTest, ALineLongerThanTheLineBufferGoesOnWhereItWasCut) {
  std::string accented;
  for (int i = 0; i < 700; i++) accented += "\xc3\xa9";  // 1400 bytes of two-byte characters
  // The rectangle has no width, so only the line buffer can split these texts. The first splits
  // into 1024 and 476 bytes; the second into 1023, the a and 511 characters, and 378, the other
  // 189.
  const struct {
    std::string text;
    size_t firstBytes;
  } cases[] = {
      {std::string(1500, 'x'), 1024},
      {"a" + accented, 1023},  // byte 1024 would fall inside a character
  };
  for (const auto& c : cases) {
    const std::vector<Line> lines = Lay(c.text, {0, 0, 0, 0, 0, 0}, 0);
    ASSERT_EQ(lines.size(), 2u) << c.firstBytes;
    EXPECT_EQ(lines[0].text.size(), c.firstBytes);
    EXPECT_EQ(lines[0].text + lines[1].text, c.text) << "nothing lost, nothing repeated";
    EXPECT_EQ(lines[1].baseline - lines[0].baseline, UI_TextHeight(font, kScale));
  }
}

// The wrapped layout with effects draws the same lines, each through the effect text.
TEST_F(UiTextLayoutTest, WrappedLinesWithEffectsAreTheSameLinesGlowing) {
  const UIRectDef rect{100, 50, 200, 100, 0, 0};
  const std::string text = "^1first words here and then some more words";
  UIRectDef plainExtent{}, fxExtent{};
  const std::vector<Line> plain = Lay(text, rect, UI_TEXT_ALIGN_TOP, &plainExtent);
  ASSERT_GE(plain.size(), 2u);
  // Lay has left its own commands in the list; they have to go before the lines of the second
  // drawing are counted.
  R_ShutdownCommandLists();
  R_InitCommandLists();
  const float white[4] = {1, 1, 1, 1};
  const float glow[4] = {0, 0, 0, 0.5f};
  UI_DrawWrappedText(&mapping, text.c_str(), &rect, font, rect.x, rect.y, kScale, white, 0, UI_TEXT_ALIGN_TOP,
                     &fxExtent, true, true, glow, false, false, nullptr, false);
  const std::vector<GfxCmdDrawText> drawn = Drawn();
  // Both vectors are indexed together below, so a different number of lines has to stop the test
  // here.
  ASSERT_EQ(drawn.size(), plain.size());
  for (size_t i = 0; i < drawn.size(); i++) {
    EXPECT_EQ(drawn[i].x, plain[i].x) << i;
    EXPECT_EQ(drawn[i].y, plain[i].baseline) << i;
    EXPECT_TRUE(drawn[i].flags & GFX_TEXT_FLAG_GLOW) << i;
  }
  EXPECT_EQ(fxExtent.w, plainExtent.w);
  EXPECT_EQ(fxExtent.h, plainExtent.h);
}

TEST(UiTextCursorTest, TheCursorStepsOverColourCodes) {
  // Byte offsets: a is 0, the colour code 1 and 2, b 3, c 4 and the end 5. A step forward from 1
  // passes the code and b and stops at 4; a step back from 4 passes b and the code and stops at 1.
  // Steps beyond either end stay at 0 or 5.
  const char* text = "a^1bc";
  const struct {
    int from, delta, to;
  } cases[] = {{0, 1, 1}, {1, 1, 4}, {4, -1, 1}, {1, -1, 0}, {0, -1, 0}, {4, 1, 5}, {5, 1, 5}, {0, 3, 5}, {5, -2, 1}};
  itemDef item{};
  for (const auto& c : cases) {
    item.cursorPos[0] = c.from;
    EXPECT_EQ(UI_StepCursorOverColorCodes(0, &item, text, c.delta), c.to) << c.from << " by " << c.delta;
  }
}

}  // namespace
