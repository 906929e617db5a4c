#include "render/backend/r_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_text_layout.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/test_fonts.h"

namespace {

int g_now = 100;
int TestClock() { return g_now; }

// Glyphs of the console font, a fixed-width one: every character advances alike.
constexpr int kHeight = 32;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GfxBackEndState* be = R_GetBackEndState();
    R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
    be->pixelAspect = 1.0f;
    R_ResetTess2D();
    R_ForgetTess2DMaterial();
    R_ClearTess2DDrawLog();
    R_SetTextRealTimeForTest(TestClock);
    g_now = 100;
    // No button glyphs: another test's device may have left their materials.
    R_ShutdownFontSystem();
    font.ttf = q7test::RegisterTestFont(R_CONSOLE_FONT_NAME, q7test::kConsoleFontFile);
    ASSERT_NE(font.ttf, nullptr) << "fonts-firacode is not installed";
    advance = Glyph('A').advance;
    ASSERT_GT(advance, 0);
  }
  void TearDown() override { R_SetTextRealTimeForTest(nullptr); }

  // A text command as the writers lay it out, at (0, 0) unless moved.
  GfxCmdDrawText* Command(const std::string& text) {
    bytes.assign((GFX_CMD_TEXT_FIXED_SIZE + text.size() + 1 + 3) & ~size_t{3}, 0);
    auto* cmd = reinterpret_cast<GfxCmdDrawText*>(bytes.data());
    cmd->header = {static_cast<uint16_t>(bytes.size()), RC_DRAW_TEXT, 0};
    cmd->font = &font;
    cmd->pixelHeight = 32;
    cmd->xScale = cmd->yScale = 1;
    const uint8_t color[4] = {10, 20, 30, 200};
    memcpy(cmd->color, color, 4);
    cmd->maxChars = 0x7FFFFFFF;
    memcpy(cmd->text, text.data(), text.size());
    return cmd;
  }
  // Runs the command; the glyph quads left in the batch.
  int Draw() {
    R_ResetTess2D();
    const GfxCmdHeader* cursor = reinterpret_cast<const GfxCmdHeader*>(bytes.data());
    R_CmdDrawText(&cursor);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(cursor), bytes.data() + bytes.size());
    return static_cast<int>(R_GetTess2D()->vertexCount / 4);
  }
  const GfxTessVertex& Corner(int quad, int corner = 0) const { return R_GetTess2D()->verts[quad * 4 + corner]; }
  static uint8_t Byte(uint32_t color, int i) { return static_cast<uint8_t>(color >> (8 * i)); }
  void ExpectColor(int quad, int r, int g, int b, int a) const {
    uint32_t c = Corner(quad).color;
    EXPECT_EQ(Byte(c, 0), r) << quad;
    EXPECT_EQ(Byte(c, 1), g) << quad;
    EXPECT_EQ(Byte(c, 2), b) << quad;
    EXPECT_EQ(Byte(c, 3), a) << quad;
  }
  void Decode(GfxCmdDrawText* cmd, int start, int perChar, int duration, int fade) {
    cmd->flags |= GFX_TEXT_FLAG_DECODE;
    cmd->revealStart = start;
    cmd->revealPerChar = perChar;
    cmd->revealDuration = duration;
    cmd->revealFade = fade;
  }

  // The cache's record of a character, as the back end reads it.
  GlyphRecord Glyph(int c) {
    GlyphRecord g;
    R_GetGlyphForTtfFlags(&font, kHeight, c, &g, 0);
    return g;
  }
  // The pen position a glyph quad was placed from.
  float PenX(int quad, int c) { return Corner(quad).x - static_cast<float>(Glyph(c).offsetX); }
  float PenY(int quad, int c) { return Corner(quad).y - static_cast<float>(Glyph(c).offsetY); }

  std::vector<uint8_t> bytes;
  FontHandle font{"fonts/test", kHeight, nullptr};
  float advance = 0;
};

TEST_F(TextTest, ColourEscapesSetTheColourAndCountTwoBytes) {
  GfxCmdDrawText* cmd = Command("^1A^7B");
  cmd->flags = GFX_TEXT_FLAG_CURSOR;
  cmd->cursorPos = 6;
  cmd->cursorChar = '_';
  ASSERT_EQ(Draw(), 3) << "A, B and the cursor after them at index 6";
  ExpectColor(0, 255, 92, 92, 200);
  ExpectColor(1, 10, 20, 30, 200);
  ExpectColor(2, 10, 20, 30, 200);
  EXPECT_EQ(PenX(1, 'B'), advance);
  EXPECT_EQ(Corner(2).x, 2 * advance) << "the cursor sits at the pen";

  // The cursor blinks off for the odd 256 ms.
  g_now = 300;
  EXPECT_EQ(Draw(), 2);
}

TEST_F(TextTest, CharactersThatAreNotEscapesAreGlyphs) {
  struct Case {
    const char* text;
    int quads;
    int first;  // the character of the first glyph
  };
  const Case cases[] = {
      {"\xFF", 1, 0},    // invalid UTF-8: character 0
      {"A", 1, 'A'},
      {"^", 1, '^'},      // a caret at the end
      {"^x", 2, '^'},     // a caret before a letter: both drawn
      {"a\tb", 3, 'a'},
  };
  for (const Case& c : cases) {
    Command(c.text);
    ASSERT_EQ(Draw(), c.quads) << c.text;
    EXPECT_FLOAT_EQ(Corner(0).u, Glyph(c.first).texLeft) << c.text;
    EXPECT_FLOAT_EQ(Corner(0).v, Glyph(c.first).texTop) << c.text;
  }
  Command("a\tb");
  Draw();
  EXPECT_FLOAT_EQ(Corner(1).u, Glyph(' ').texLeft) << "a tab is drawn as a space";
  EXPECT_FLOAT_EQ(Corner(1).v, Glyph(' ').texTop);
}

TEST_F(TextTest, LineBreaksDoNotCountAgainstTheCharacterLimit) {
  GfxCmdDrawText* cmd = Command("AB\nCD");
  cmd->maxChars = 3;
  cmd->y = 100;
  ASSERT_EQ(Draw(), 3);
  EXPECT_EQ(PenY(1, 'B'), 100);
  EXPECT_EQ(PenX(2, 'C'), 0);
  EXPECT_EQ(PenY(2, 'C'), 100 + kHeight);  // one line (32 pixels) lower
}

TEST_F(TextTest, QuarterTurnTextGoesDownFromItsStart) {
  GfxCmdDrawText* cmd = Command("AB");
  cmd->rotation = 90;
  cmd->x = 100;
  cmd->y = 100;
  ASSERT_EQ(Draw(), 2);
  EXPECT_NEAR(Corner(0).x, Corner(1).x, 1e-3);
  EXPECT_NEAR(Corner(1).y - Corner(0).y, advance + Glyph('B').offsetX - Glyph('A').offsetX, 1e-3);
}

TEST_F(TextTest, InlineImagesAreReadOnlyWhenWholeInsideTheText) {
  struct Case {
    std::string text;
    int quads;
    float lastPen;  // in advances, or pixels for an icon's width
    int last;       // the last glyph's character
  };
  const Case cases[] = {
      // A negative name length would move backwards: the bytes are drawn as characters.
      {std::string("^\x01\x30\x30\xF0") + "abc", 8, 7, 'c'},
      // A name running past the text: characters too.
      {std::string("^\x01\x30\x30\x10") + "ab", 7, 6, 'b'},
      // A whole escape whose material is not loaded advances by its width (32) and draws nothing.
      {std::string("^\x01\x30\x30\x03") + "abcX", 1, 32, 'X'},
      // The escape cut short by the end of the text.
      {std::string("^\x01\x30"), 3, 2, '0'},
  };
  for (const Case& c : cases) {
    Command(c.text);
    int quads = Draw();
    ASSERT_EQ(quads, c.quads) << c.quads;
    const float pen = c.quads == 1 ? c.lastPen : c.lastPen * advance;
    EXPECT_FLOAT_EQ(PenX(quads - 1, c.last), pen) << c.quads;
  }
}

TEST_F(TextTest, DecodeRevealsOneCharacterPerPeriodTheLastOneDecoding) {
  GfxCmdDrawText* cmd = Command("ABCDEFGHIJ");
  Decode(cmd, 1000, 100, 0, 0);
  g_now = 1250;
  ASSERT_EQ(Draw(), 3);
  ExpectColor(0, 10, 20, 30, 200);
  EXPECT_FLOAT_EQ(Corner(1).u, Glyph('B').texLeft) << "B is shown as itself";
  EXPECT_EQ(Byte(Corner(2).color, 3), 200 * 192 / 255);

  // The same quarter of a period gives the same decoding glyph.
  float u = Corner(2).u, v = Corner(2).v;
  g_now = 1260;
  Draw();
  EXPECT_EQ(Corner(2).u, u);
  EXPECT_EQ(Corner(2).v, v);

  // Without a duration the revealed text stays.
  g_now = 1000000;
  ASSERT_EQ(Draw(), 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(Byte(Corner(i).color, 3), 200) << i;
}

TEST_F(TextTest, DecodeTimingEdges) {
  struct Case {
    const char* what;
    int now;
    int start, perChar, duration, fade;
    int clockChoice;
    int quads;
  };
  const Case cases[] = {
      {"not started on the real clock", 0, 0, 100, 0, 0, 0, 0},
      {"view clock in the frame's own list", 5000, 1000, 100, 0, 0, 1, 0},
      {"faded out", 1000 + 1000 + 500 + 1, 1000, 100, 1000, 500, 0, 0},
      // Fade times under 34 ms have no period to spread the glyphs over: drawn whole.
      {"fade of 20 ms", 1000 + 210, 1000, 10, 200, 20, 0, 10},
      // No time per character before the start: drawn whole rather than divided by zero.
      {"no time per character", 500, 1000, 0, 0, 0, 0, 10},
      {"no time per character, started", 1500, 1000, 0, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    GfxCmdDrawText* cmd = Command("ABCDEFGHIJ");
    Decode(cmd, c.start, c.perChar, c.duration, c.fade);
    cmd->revealClock = static_cast<uint8_t>(c.clockChoice);
    g_now = c.now;
    EXPECT_EQ(Draw(), c.quads) << c.what;
  }
}

TEST_F(TextTest, FadingGlyphsVanishWhileThePenStillAdvances) {
  GfxCmdDrawText* cmd = Command("ABCDEFGHIJ");
  Decode(cmd, 1000, 10, 200, 1000);
  g_now = 1000 + 200 + 999;  // the last millisecond of the fade: every glyph has gone
  EXPECT_EQ(Draw(), 0);
  g_now = 1000 + 200;  // the duration's last millisecond, before any fading
  ASSERT_EQ(Draw(), 10);
  EXPECT_EQ(Byte(Corner(9).color, 3), 200);
}

TEST_F(TextTest, AStyledTextSetsItsConstantsAndIsDrawnAtOnce) {
  GfxCmdDrawText* cmd = Command("AB");
  cmd->flags = GFX_TEXT_FLAG_STYLE;
  float style[14];
  for (int i = 0; i < 14; i++) style[i] = static_cast<float>(i + 1);
  memcpy(cmd->style, style, sizeof(style));
  R_ResetTess2D();
  const GfxCmdHeader* cursor = reinterpret_cast<const GfxCmdHeader*>(bytes.data());
  R_CmdDrawText(&cursor);
  const Tess2DDrawRecord* draws;
  ASSERT_EQ(R_GetTess2DDrawLog(&draws), 1) << "the style belongs to this text only";
  EXPECT_EQ(draws[0].indexCount, 12u);
  EXPECT_STREQ(draws[0].material->info.name, "fontcache_sdf_glow");
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  const float* arg0 = R_GetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_0);
  const float* arg4 = R_GetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_4);
  EXPECT_EQ(arg0[0], 1.0f);
  EXPECT_EQ(arg0[2], 9.0f);
  EXPECT_EQ(arg0[3], 10.0f);
  EXPECT_EQ(arg4[0], 11.0f);
  EXPECT_FLOAT_EQ(arg4[3], 200.0f / 255.0f * 14.0f);
}

TEST_F(TextTest, ColourCodeCharacters) {
  struct Case {
    int c;
    uint32_t expected;  // bytes red, green, blue, alpha from the lowest
  };
  const Case cases[] = {{'1', 0xFF5C5CFFu}, {'0', 0xFF000000u}, {'7', 0xFFFFFFFFu}, {';', 0xFF995C3Cu},
                        {'a', 0xFFFFFFFFu}, {'<', 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    uint32_t color = 0;
    R_ColorFromCodeChar(c.c, &color);
    EXPECT_EQ(color, c.expected) << static_cast<char>(c.c);
  }
  // Packed red first, each channel rounded: 0.2 x 255 = 51 = 0x33, 0x22 = 34 = 0.1333 x 255.
  const float c8[4] = {0.0667f, 0.0667f, 0.0667f, 0.0667f};
  const float c9[4] = {0.1333f, 0.1333f, 0.1333f, 0.1333f};
  const float colon[4] = {0.2f, 0.4f, 1.5f, -1.0f};
  R_SetTextColorCodes(c8, c9, colon);
  uint32_t color = 0;
  R_ColorFromCodeChar(':', &color);
  EXPECT_EQ(color, 0x00FF6633u);
  R_ColorFromCodeChar('8', &color);
  EXPECT_EQ(color, 0x11111111u);
  // Escape 9 takes the client's colour with the text's alpha.
  Command("^9A");
  ASSERT_EQ(Draw(), 1);
  ExpectColor(0, 0x22, 0x22, 0x22, 200);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  R_SetTextColorCodes(white, white, white);
}

class RightToLeftTextTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Loc_ResetForTest();
    Loc_SetStartLanguage(LOC_LANGUAGE_ARABIC);
    Loc_RegisterDvars();
  }
  void TearDown() override {
    Dvar_Shutdown();
    Loc_ResetForTest();
    TextTest::TearDown();
  }
};

TEST_F(RightToLeftTextTest, RightToLeftTextShowsWholeAtOnce) {
  ASSERT_TRUE(Loc_IsRightToLeft());
  GfxCmdDrawText* cmd = Command("ABCDEFGHIJ");
  Decode(cmd, 1000, 100, 0, 0);
  g_now = 1250;
  ASSERT_EQ(Draw(), 10);
  EXPECT_FLOAT_EQ(Corner(2).u, Glyph('C').texLeft) << "C is itself, not a decoding glyph";
  EXPECT_EQ(Byte(Corner(2).color, 3), 200);
}

}  // namespace
