// The menus' text: widths and line heights in whole pixels at a text scale, and text placed on
// the virtual screen through a mapping and snapped to whole pixels.

#include "ui/menus/ui_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "support/cmd_list_text.h"
#include "support/test_fonts.h"

namespace {

class UiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_InitCommandLists();
    font = R_RegisterFont(R_CONSOLE_FONT_NAME, 24);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(R_GetFontPixelHeight(font), 24);
    ScreenMapping_Set(&mapping, 0, 0, 1280, 720, 1280, 720);
  }
  void TearDown() override { R_ShutdownCommandLists(); }
  static std::vector<GfxCmdDrawText> Drawn() {
    return q7test::CmdListCommands<GfxCmdDrawText>(R_GetCurrentCommandList(), RC_DRAW_TEXT);
  }

  const FontHandle* font = nullptr;
  ScreenMapping mapping{};
};

TEST_F(UiTextTest, WidthsAndHeightsAreTheNearestWholePixels) {
  // Scale s of the 24-pixel font draws at s x 48 / 24 of its pixels.
  const float s = R_GetFontScaleFor48(font, 0.3f);
  ASSERT_FLOAT_EQ(s, 0.6f);
  EXPECT_EQ(UI_TextHeight(font, 0.3f), 14.0f) << "24 x 0.6 = 14.4";
  EXPECT_EQ(UI_TextHeight(font, 0.35f), 17.0f) << "24 x 0.7 = 16.8";
  EXPECT_EQ(UI_TextHeight(nullptr, 0.3f), 0.0f);
  const int ab = R_TextWidth("ab", 0, font);
  ASSERT_GT(ab, 0);
  EXPECT_EQ(UI_TextWidth("ab", 0, font, 0.3f), static_cast<int>(std::floor(ab * 0.6f + 0.5f)));
  EXPECT_EQ(UI_TextWidth("^1ab", 0, font, 0.3f), UI_TextWidth("ab", 0, font, 0.3f)) << "colour codes take no room";
  EXPECT_EQ(UI_TextWidth("a\nab", 0, font, 0.3f), UI_TextWidth("ab", 0, font, 0.3f)) << "the widest line";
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
    CL_DrawText(&mapping, "placed", 0x7FFFFFFF, font, c.x, c.y, c.horz, c.vert, R_GetFontScaleFor48(font, 0.5f),
                R_GetFontScaleFor48(font, 0.5f), white, 0);
    UI_DrawText(&mapping, "placed", 0x7FFFFFFF, font, c.x, c.y, c.horz, c.vert, 0.5f, white, 0);
    const std::vector<GfxCmdDrawText> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    const GfxCmdDrawText& exact = drawn[0];
    const GfxCmdDrawText& snapped = drawn[1];
    EXPECT_EQ(snapped.x, std::floor(CL_ScreenMappingApplyX(&mapping, c.x, c.horz) + 0.5f));
    EXPECT_EQ(snapped.y, std::floor(CL_ScreenMappingApplyY(&mapping, c.y, c.vert) + 0.5f));
    EXPECT_NEAR(snapped.x, exact.x, 0.5f);
    EXPECT_NEAR(snapped.y, exact.y, 0.5f);
    EXPECT_FLOAT_EQ(snapped.xScale, exact.xScale) << "the font's scale through the mapping";
    EXPECT_FLOAT_EQ(snapped.yScale, exact.yScale);
  }
  R_ShutdownCommandLists();
  R_InitCommandLists();
  UI_DrawText(&mapping, "none", 0x7FFFFFFF, nullptr, 1, 1, 0, 0, 0.5f, white, 0);
  UI_DrawText(nullptr, "none", 0x7FFFFFFF, font, 1, 1, 0, 0, 0.5f, white, 0);
  EXPECT_TRUE(Drawn().empty()) << "no font or no mapping: nothing";
}

}  // namespace
