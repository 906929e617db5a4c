// The drawing primitives: sub-pixel quads snapped only while nothing turns them, an element's text
// cut to its line and byte limits, aligned in its box, recorded once and replayed, lines joined
// into batches, and the two drawing globals.

#include <cmath>
#include <string>
#include <vector>

#include "client/cl_main.h"
#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_material_types.h"
#include "server/sv_init.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "support/cmd_list_text.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_draw_record.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_transform.h"
#include "support/test_fonts.h"

namespace {

// Calls the UI's drawing functions and checks the commands they leave in the current command list,
// read back as text lines. The fixture starts a front-end UI, registers a font and gives one
// global element a box of 100 by 20. Commands pile up in the list until it is reset, and an
// element keeps its laid-out text between draws. A test that draws more than once therefore resets
// the list, drops the layout, or relies on both being kept.
constexpr char kClass[] = R"(
LUI.UIElement = {}
E = ConstructLUIElement()
)";

class LuiTextDrawTest : public LuiDrawingTest {
 protected:
  // The base set-up comes first because StartDrawing registers luafiles in the zone it opens. Run
  // and the reads of globals need the Lua state that StartDrawing leaves in L.
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing(kClass);
    LUI_ResetTransformStack(1);
    ASSERT_EQ(Run("F = RegisterFont('fonts/test_sans', 20)"), "");
    // The handle is popped from the stack but the global F still refers to it, so font_ stays
    // usable as long as a test leaves F alone.
    lua_getfield(L, LUA_GLOBALSINDEX, "F");
    font_ = static_cast<const FontHandle*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    e_ = NamedElement("E");
    ASSERT_NE(e_, nullptr);
    e_->screenRight = 100;
    e_->screenBottom = 20;  // one line of the font's own height: scale 1
  }
  std::vector<std::string> Lines() const { return q7test::CmdListLines(R_GetCurrentCommandList()); }

  // A search with rfind from position 0 can match at the start of a line only, so the prefix is
  // not counted when it turns up later in a line.
  int CountStarting(const char* prefix) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // Draws in white at 0,20 with height 20, the font's own, so the command reads "at 0,20 scale
  // 1,1" when the line starts at the left edge.
  void Text(const std::string& text, float width = -1.0f, int alignment = 1) {
    LUI_DrawText(e_, 0, 20, -1.0f, 1, 1, 1, 1, text.c_str(), font_, 20, width, alignment, 0, false, 0.0f, false, L);
  }

  const FontHandle* font_ = nullptr;
  LUIElement* e_ = nullptr;
};

// The quad is 0.4 high, from 10 to 10.4. Unturned, its bottom edge lands on 11 and fills a pixel
// row; under a 30 degree turn it must keep its 0.4.
TEST_F(LuiTextDrawTest, ASubPixelEdgeBecomesOnePixelUnlessTheQuadIsTurned) {
  LUI_DrawImage(nullptr, 10, 10, 50, 10.4f, -1.0f, 1, 1, 1, 1, 1, 1, nullptr, nullptr, 0, false, L);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].substr(0, 36), "quad 10,10 50,10 50,11 10,11 st 0,0,");
  R_ResetCommandList(R_GetCurrentCommandList());
  LUI_PushRotation(30, 0, 0, 1, 30, 10, L);
  LUI_DrawImage(nullptr, 10, 10, 50, 10.4f, -1.0f, 1, 1, 1, 1, 1, 1, nullptr, nullptr, 0, false, L);
  const GfxCmdList* list = R_GetCurrentCommandList();
  GfxCmdDrawTexturedQuad quad;
  // The quad is read straight from the list's base, which works because the list was reset and
  // this is the first command in it.
  memcpy(&quad, list->base, sizeof(quad));
  // Corner 0 to corner 3 is the left edge. A turn keeps lengths, so the distance is still 0.4
  // whatever the angle.
  const float dx = quad.corners[3][0] - quad.corners[0][0], dy = quad.corners[3][1] - quad.corners[0][1];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.4f, 1e-4f);
}

TEST_F(LuiTextDrawTest, ImageRepeatsScaleTheTextureCoordinates) {
  // Repeats of 2 and 3 move the far texture corner to 2,3 while the quad stays 64 by 64. The null
  // material is drawn as $default.
  LUI_DrawImage(nullptr, 0, 0, 64, 64, -1.0f, 2, 3, 1, 0, 0, 1, nullptr, nullptr, 0, false, L);
  EXPECT_EQ(Lines(), std::vector<std::string>{"quad 0,0 64,0 64,64 0,64 st 0,0,2,3 rgba 255,0,0,255 material $default"});
}

TEST_F(LuiTextDrawTest, AMaterialOfTheSceneBehindDrawsAtRenderSizeOnlyWhileThereIsAScene) {
  MaterialTechnique technique = {};
  technique.bytes8[0] = LUI_TECHNIQUE_FLAG_SCALED_QUAD;
  TechSet set = {};
  set.techniques[LUI_TECHNIQUE_2D] = &technique;
  Material material = {};
  material.info.name = "scene_behind";
  material.techniqueSet = &set;
  GfxWindowParms parms = {};
  // Rendering is at half the display size on both axes, so a flagged quad of 64 becomes 64 * 640 /
  // 1280 = 32 wide and 64 * 360 / 720 = 32 high.
  parms.displayWidth = 1280;
  parms.displayHeight = 720;
  parms.renderWidth = 640;
  parms.renderHeight = 360;
  parms.aspectRatio = 1280.0f / 720.0f;
  R_PublishVidConfig(&parms);
  auto draw = [&]() {
    R_ResetCommandList(R_GetCurrentCommandList());
    LUI_DrawImage(nullptr, 0, 0, 64, 64, -1.0f, 1, 1, 1, 1, 1, 1, &material, nullptr, 0, false, L);
    return Lines();
  };
  EXPECT_TRUE(draw().empty()) << "the front end shows no scene outside the virtual lobby";
  SV_SetVirtualLobbyMode(true);
  EXPECT_EQ(draw(), std::vector<std::string>{"quad 0,0 32,0 32,32 0,32 st 0,0,1,1 rgba 255,255,255,255 material "
                                             "scene_behind late"});
  SV_SetVirtualLobbyMode(false);
  // Lobby mode is off again here, yet the quad is drawn, and at 64: without the flag neither the
  // scene condition nor the scaling applies.
  technique.bytes8[0] = 0;
  EXPECT_EQ(draw().at(0).substr(0, 25), "quad 0,0 64,0 64,64 0,64 ") << "any other material at display size";
  // Publishes equal render and display sizes, so the half scale does not stay in the renderer's
  // configuration after this test.
  parms.renderWidth = 1280;
  parms.renderHeight = 720;
  R_PublishVidConfig(&parms);
}

TEST_F(LuiTextDrawTest, APulsingTextTypesItselfInThenStands) {
  e_->usePulseFX = 1;
  const int now = CL_GetRealTime();
  e_->pulseStartTime = static_cast<uint32_t>(now);
  Text("pulse");
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find(" typed from " + std::to_string(now) + " every 50 clock 0"), std::string::npos)
      << Lines()[0];
  // Five characters at 50 ms each: typed in by now, so the text stands as it is.
  R_ResetCommandList(R_GetCurrentCommandList());
  e_->pulseStartTime = static_cast<uint32_t>(now - 5 * R_TEXT_PULSE_MS_PER_CHAR);
  Text("pulse");
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].find("typed"), std::string::npos) << Lines()[0];
  R_ResetCommandList(R_GetCurrentCommandList());
  e_->usePulseFX = 0;
  LUI_InvalidateTextLayout(e_);
  // A start time of now would show typing if the effect were on, so its absence comes from
  // usePulseFX alone.
  e_->pulseStartTime = static_cast<uint32_t>(now);
  Text("steady");
  EXPECT_EQ(Lines().at(0).find("typed"), std::string::npos) << "no pulse, no typing";
}

TEST_F(LuiTextDrawTest, TextStopsAtItsLineAndByteLimits) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "a\n";
  Text(many);
  EXPECT_EQ(CountStarting("text "), LUI_MAX_LAYOUT_LINES);
  R_ResetCommandList(R_GetCurrentCommandList());
  // Frees the layout recorded for the 200 lines, so the next text is laid out from nothing.
  LUI_FreeElementDrawRecords(L, e_);
  Text(std::string(600, 'x'));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The prefix is 6 characters of opening, 511 kept x's and 19 more. The closing quote right after
  // the last x shows that the other 89 were cut.
  EXPECT_EQ(lines[0].substr(0, 6 + 511 + 19), "text \"" + std::string(511, 'x') + "\" at 0,20 scale 1,1");
}

TEST_F(LuiTextDrawTest, AnUnchangedElementRecordsOnceAndReplays) {
  Text("same");
  const LUIDrawRecord* chain = e_->textLayout;
  ASSERT_NE(chain, nullptr);
  const int ref = chain->textRef;
  Text("same");
  EXPECT_EQ(e_->textLayout, chain);
  EXPECT_EQ(e_->textLayout->textRef, ref) << "no new record, no new text";
  // The list was not reset between the two draws, so it holds both: a replay still issues its own
  // text command.
  EXPECT_EQ(CountStarting("text \"same\""), 2);
  LUI_InvalidateTextLayout(e_);
  Text("changed");
  EXPECT_EQ(CountStarting("text \"changed\""), 1) << "a stale chain is laid out again";
}

TEST_F(LuiTextDrawTest, AlignmentPlacesEachLineInTheBox) {
  const float width = static_cast<float>(R_TextWidth("ab", 0, font_));
  ASSERT_GT(width, 0.0f);
  const struct {
    int alignment;
    // The expected start of the line. If "ab" were 20 wide, the three starts in the box of 100
    // would be 0, 50 - 10 = 40 and 100 - 20 = 80.
    float x;
  } cases[] = {{1, 0}, {2, 50 - width / 2}, {3, 100 - width}};
  for (const auto& c : cases) {
    R_ResetCommandList(R_GetCurrentCommandList());
    LUI_FreeElementDrawRecords(L, e_);
    Text("ab", 100, c.alignment);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u) << c.alignment;
    EXPECT_NE(lines[0].find(" at " + q7test::CmdListNumber(c.x) + ",20 "), std::string::npos)
        << c.alignment << ": " << lines[0];
  }
}

TEST_F(LuiTextDrawTest, TheDrawingGlobalsReadTheirArguments) {
  ASSERT_EQ(Run("DrawRectangle(nil, 0, 0, 8, 8, 0, 1, 0, 1)"), "");  // no element: drawn at once
  ASSERT_EQ(Run("DrawText(E, 0, 20, 1, 1, 1, 1, 'hi', F, 20, nil, 3, 5)"), "");  // a nil width ends the reading
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 44), "quad 0,0 8,0 8,8 0,8 st 0,0,1,1 rgba 0,255,0");
  EXPECT_NE(lines[1].find("\"hi\" at 0,20 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" depth -1 "), std::string::npos) << lines[1];
  ASSERT_EQ(Run("DrawText(E, 0, 20, 1, 1, 1, 1, nil, F, 20)"), "");
  EXPECT_EQ(Lines().size(), 2u) << "no text: nothing";
}

TEST_F(LuiTextDrawTest, ALineRunsCornerToCornerAtZeroDepth) {
  LUI_ResetTransformStack(0);  // nothing turns it: the ends are rounded to whole pixels
  // The ends go to the nearest pixel: 20.6 to 21, 50.2 to 50, 60.5 to 61. A colour part of 0.5
  // becomes 128, and the 5.0 after the width leaves z at 0.
  LUI_DrawLine(10.4f, 20.6f, 50.2f, 60.5f, 3, 5.0f, 1, 0.5f, 0, 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "lines 1 width 3 mode 2: 10,21,0 rgba 255,128,0,255 to 50,61,0 rgba 255,128,0,255"});
  R_ResetCommandList(R_GetCurrentCommandList());
  LUI_ResetTransformStack(1);
  LUI_PushRotation(180, 0, 0, 1, 50, 50, L);  // a half turn about (50, 50) swaps the ends' sides
  // The half turn takes x,y to 100 - x,100 - y, so 10,20 becomes 90,80 and 30,40 becomes 70,60.
  LUI_DrawLine(10, 20, 30, 40, 1, -1.0f, 0, 0, 1, 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "lines 1 width 1 mode 2: 90,80,0 rgba 0,0,255,255 to 70,60,0 rgba 0,0,255,255");
}

TEST_F(LuiTextDrawTest, LinesJoinOneBatchUntilAnotherCommandOrWidth) {
  for (int i = 0; i < 200; ++i) LUI_DrawLine(0, i, 10, i, 2, -1.0f, 1, 1, 1, 1);
  Text("ab");  // drawn while recording: still a command between the batches
  // Same width as the first batch, yet a new batch: joining the earlier one would move this line
  // ahead of the text drawn between them.
  LUI_DrawLine(0, 0, 10, 0, 2, -1.0f, 1, 1, 1, 1);
  LUI_DrawLine(0, 0, 10, 0, 4, -1.0f, 1, 1, 1, 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("lines 200 width 2 mode 2: 0,0,0 ", 0), 0u) << lines[0].substr(0, 60);
  EXPECT_NE(lines[0].find("; 0,199,0 rgba 255,255,255,255 to 10,199,0 rgba 255,255,255,255"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("text \"ab\"", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("lines 1 width 2 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("lines 1 width 4 ", 0), 0u) << lines[3];
}

}  // namespace
