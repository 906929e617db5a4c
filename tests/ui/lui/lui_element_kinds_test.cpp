// Element kinds made by the setup rows: the image and text kinds replacing each other's drawing,
// tight text following its text, borders, lines and loading dots, the letterbox and full-window
// boxes, the world blur, the inert kinds, sliced and tiled images, and the rows' argument errors.

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_window.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_text_layout.h"
#include "support/cmd_list_text.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_element_kinds.h"
#include "net/net_const_strings.h"
#include "ui/lui/lui_hud_kinds.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"

namespace {

using testing::StartsWith;

constexpr char kClass[] = R"(
LUI.UIElement = {}
)";

class LuiElementKindsTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing((std::string(kClass) + kLuiChildHelper).c_str());
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull "
                  "F = RegisterFont('fonts/test_sans', 20)"),
              "");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 1280, 720, 1);
    SetAspect(1280, 720, 1.7777778f);
  }
  void TearDown() override {
    SetAspect(640, 480, 4.0f / 3.0f);
    LuiDrawingTest::TearDown();
  }

  static void SetAspect(uint32_t width, uint32_t height, float aspect) {
    GfxWindowParms parms = {};
    parms.renderWidth = parms.displayWidth = width;
    parms.renderHeight = parms.displayHeight = height;
    parms.aspectRatio = aspect;
    R_PublishVidConfig(&parms);
    // The owner-drawn kinds place themselves through the client's screen mapping of that size.
    CL_RefreshScreenPlacement();
  }

  // One frame of the full-screen root: the commands it wrote that start with one of the prefixes.
  std::vector<std::string> Frame(std::vector<std::string> prefixes = {"quad", "text", "lines"}) {
    R_ResetCommandList(R_GetCurrentCommandList());
    LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
    LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
    std::vector<std::string> out;
    for (const std::string& line : q7test::CmdListLines(R_GetCurrentCommandList())) {
      for (const std::string& p : prefixes) {
        if (line.rfind(p, 0) == 0) {
          out.push_back(line);
          break;
        }
      }
    }
    return out;
  }

  LUIElement* Element(const char* name) {
    LUIElement* e = NamedElement(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
};

TEST_F(LuiElementKindsTest, AKindReplacesOnlyTheFieldItsRowSets) {
  ASSERT_EQ(Run("E = Child(Root, 10, 20, 110, 40) M.setTextInC(E, 'hi') M.setupUIText(E) M.setupUIImage(E)"), "");
  const std::vector<std::string> drawn = Frame();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].substr(0, 33), "quad 10,20 110,20 110,40 10,40 st") << "the image only, in root pixels";

  // Tight text keeps the text's drawing and makes the width follow the text box.
  ASSERT_EQ(Run("T = Child(Root, 100, 0, 900, 20) M.setTextInC(T, 'wide text') M.setupUITightText(T) "
                "M.setupUIText(T)"),
            "");
  LUIElement* t = Element("T");
  ASSERT_NE(t, nullptr);
  Frame();
  Frame();
  EXPECT_GT(t->textBoxRight, 0.0f);
  EXPECT_FLOAT_EQ(t->props.right, 100.0f + t->textBoxRight);
  EXPECT_LT(t->screenRight, 900.0f) << "laid out again from the new right";
  bool text = false;
  for (const std::string& line : Frame()) text |= line.rfind("text \"wide text\"", 0) == 0;
  EXPECT_TRUE(text);
}

TEST_F(LuiElementKindsTest, BordersAndLinesDrawFromThePixelRectangle) {
  ASSERT_EQ(Run("B = Child(Root, 10, 10, 110, 60) M.setupUIBorder(B) "
                "Ln = Child(Root, 200, 100, 300, 150) M.setupUILine(Ln)"),
            "");
  Element("B")->props.spacing = 4;  // borderThickness
  Element("Ln")->props.spacing = 3;  // lineWidth
  const std::vector<std::string> drawn = Frame();
  ASSERT_EQ(drawn.size(), 5u);
  const char* quads[] = {"quad 14,10 106,10 106,14 14,14", "quad 10,10 14,10 14,60 10,60",
                         "quad 106,10 110,10 110,60 106,60", "quad 14,56 106,56 106,60 14,60"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn[i].substr(0, strlen(quads[i])), quads[i]) << i;
  EXPECT_EQ(drawn[4].substr(0, 44), "lines 1 width 3 mode 2: 200,100,0 rgba 255,2");
  EXPECT_NE(drawn[4].find(" to 300,150,0 "), std::string::npos) << drawn[4];
  EXPECT_FALSE(LUI_GetBlurPass()) << "the border restores the walk's flag";
  EXPECT_EQ(Element("B")->textLayout, nullptr) << "the quads are never recorded";
}

// No thickness still draws its four (empty) quads; one past half the element lets them overlap.
TEST_F(LuiElementKindsTest, ABordersQuadsFollowItsThicknessWhateverItIs) {
  const struct {
    float thickness;
    const char* quads[4];
  } cases[] = {
      {0, {"quad 10,10 110,10 110,10 10,10", "quad 10,10 10,10 10,60 10,60", "quad 110,10 110,10 110,60 110,60",
           "quad 10,60 110,60 110,60 10,60"}},
      {30, {"quad 40,10 80,10 80,40 40,40", "quad 10,10 40,10 40,60 10,60", "quad 80,10 110,10 110,60 80,60",
            "quad 40,30 80,30 80,60 40,60"}},
  };
  ASSERT_EQ(Run("B = Child(Root, 10, 10, 110, 60) M.setupUIBorder(B)"), "");
  for (const auto& c : cases) {
    Element("B")->props.spacing = c.thickness;
    const std::vector<std::string> drawn = Frame();
    ASSERT_EQ(drawn.size(), 4u) << c.thickness;
    for (int i = 0; i < 4; ++i) EXPECT_THAT(drawn[i], StartsWith(c.quads[i])) << c.thickness;
  }
}

TEST_F(LuiElementKindsTest, LoadingDotsCycleThroughTheirFourTexts) {
  const struct {
    uint32_t ms;
    const char* text;
  } cases[] = {{0, "."}, {61, ".."}, {314, "..."}, {669, "."}, {942, ""}};
  for (const auto& c : cases) EXPECT_STREQ(LUI_LoadingDotsText(c.ms), c.text) << c.ms;
  // Empty while sin(t x 0.005) <= -0.48: (pi - 2 asin 0.48) / 2 pi of the cycle, about a third.
  int empty = 0;
  const int cycle = 1257;
  for (int t = 0; t < cycle; ++t) empty += LUI_LoadingDotsText(t)[0] == 0;
  EXPECT_NEAR(static_cast<double>(empty) / cycle, (M_PI - 2 * std::asin(0.48)) / (2 * M_PI), 0.002);

  ASSERT_EQ(Run("D = Child(Root, 0, 0, 100, 20) M.setTextInC(D, 'Loading') M.setLoadingDots(D) "
                "Text = M.getText(D)"),
            "");
  EXPECT_EQ(Global("Text"), "");
  LUIElement* d = Element("D");
  // The dots follow the real clock and are empty for a third of each cycle: draw frames
  // across one cycle until one shows them.
  std::vector<std::string> drawn;
  for (int tries = 0; tries < 100 && drawn.empty(); ++tries) {
    drawn = Frame({"text"});
    if (drawn.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(d->textLayout, nullptr) << "drawn at once, never recorded";
  EXPECT_FALSE(LUI_GetBlurPass());
}

TEST_F(LuiElementKindsTest, LetterboxShrinksOnNarrowDisplaysOnly) {
  const struct {
    uint32_t width, height;
    float aspect, scale;
  } cases[] = {{1024, 768, 4.0f / 3.0f, -0.25f}, {1280, 720, 16.0f / 9.0f, 0.0f}, {2560, 1080, 64.0f / 27.0f, 0.0f}};
  ASSERT_EQ(Run("X = Child(Root, 1, 2, 3, 4) M.setupLetterboxElement(X)"), "");
  LUIElement* x = Element("X");
  for (const auto& c : cases) {
    SetAspect(c.width, c.height, c.aspect);
    x->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
    Frame();
    EXPECT_NEAR(x->props.scale, c.scale, 1e-6f) << c.aspect;
    EXPECT_EQ(x->props.left, -640.0f);
    EXPECT_EQ(x->props.right, 640.0f);
    EXPECT_EQ(x->props.top, -360.0f);
    EXPECT_EQ(x->props.bottom, 360.0f);
    EXPECT_EQ(x->props.leftAnchor + x->props.topAnchor + x->props.rightAnchor + x->props.bottomAnchor, 0);
  }
}

TEST_F(LuiElementKindsTest, FullWindowCoversTheRootUnderScaledParents) {
  const struct {
    float parentScale, factor;
  } cases[] = {{0.0f, 1.0f}, {1.0f, 0.5f}, {-1.0f, 0.0f}, {-0.5f, 2.0f}};
  ASSERT_EQ(Run("P = Child(Root, 0, 0, 1280, 720) W = Child(P, 5, 5, 6, 6) M.setupFullWindowElement(W)"), "");
  LUIElement* p = Element("P");
  LUIElement* w = Element("W");
  const float a = 16.0f / 9.0f;
  for (const auto& c : cases) {
    p->props.scale = c.parentScale;
    w->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
    Frame();
    EXPECT_NEAR(w->props.left, -360.0f * a * c.factor, 1e-3f) << c.parentScale;
    EXPECT_NEAR(w->props.right, 360.0f * a * c.factor, 1e-3f) << c.parentScale;
    EXPECT_NEAR(w->props.top, -360.0f * c.factor, 1e-3f) << c.parentScale;
    EXPECT_NEAR(w->props.bottom, 360.0f * c.factor, 1e-3f) << c.parentScale;
    EXPECT_EQ(w->props.scale, 0.0f);
  }
}

TEST_F(LuiElementKindsTest, WorldBlurRaisesItsRootsAmount) {
  ASSERT_EQ(Run("Root.name = 'UIRootFull' B = Child(Root) M.setupWorldBlur(B)"), "");
  LUIElement* b = Element("B");
  const float amount = 2.5f;
  memcpy(&b->props.spacing, &amount, sizeof(amount));
  LUIRootRecord* record = LUI_GetRootRecord(LUI_ROOT_FULL);
  record->worldBlur = 1.0f;
  Frame();
  EXPECT_EQ(record->worldBlur, 2.5f);
  record->worldBlur = 3.0f;
  Frame();
  EXPECT_EQ(record->worldBlur, 3.0f) << "only ever raised";

  ASSERT_EQ(Run("Root.name = 'nowhere'"), "");
  record->worldBlur = 0.0f;
  Frame();
  EXPECT_EQ(record->worldBlur, 0.0f) << "a name of no root changes nothing";
}

TEST_F(LuiElementKindsTest, InertKindsLeaveTheirSubtreeToDrawUnlessTheyStopTheWalk) {
  ASSERT_EQ(Run("I = Child(Root, 0, 0, 10, 10) M.setupPopulationMap(I) C = Child(I, 0, 0, 5, 5) M.setupUIImage(C) "
                "S = Child(Root, 20, 0, 30, 10) M.setupContentServerImage(S) K = Child(S, 0, 0, 5, 5) "
                "M.setupUIImage(K) M.SetVerticalListScrollUp(S, 1, 2) M.SetVerticalListScrollDown()"),
            "");
  const std::vector<std::string> drawn = Frame();
  ASSERT_EQ(drawn.size(), 2u) << "the inert kind's child, and the content image but not its child";
  EXPECT_EQ(drawn[0].substr(0, 25), "quad 0,0 5,0 5,5 0,5 st 0");
  EXPECT_EQ(drawn[1].substr(0, 8), "quad 0,0") << "the content image is never laid out";
}

TEST_F(LuiElementKindsTest, SlicedImagesKeepTheirEdgesWhateverTheirSize) {
  // Explicit borders of 10 root units with the outer quarter of the texture (63 / 255) at the corners.
  ASSERT_EQ(Run("N = Child(Root, 100, 100, 300, 200) M.setup9SliceImage(N, 10, 10, 0.25, 0.25)"), "");
  std::vector<std::string> drawn = Frame();
  ASSERT_EQ(drawn.size(), 9u);
  EXPECT_THAT(drawn[0], StartsWith("quad 100,100 110,100 110,110 100,110 st 0,0,0.247059,0.247059"));
  EXPECT_THAT(drawn[4], StartsWith("quad 110,110 290,110 290,190 110,190 st 0.247059,0.247059,0.752941,0.75"));
  EXPECT_THAT(drawn[8], StartsWith("quad 290,190 300,190 300,200 290,200 st "));
  EXPECT_EQ(Element("N")->textLayout, nullptr) << "the nine quads are never recorded";
  EXPECT_FALSE(LUI_GetBlurPass());
  // The tile switch shares the byte of the u fraction: 63 loses its lowest bit.
  ASSERT_EQ(Run("M.setTileHorizontally(N, false)"), "");
  EXPECT_THAT(Frame()[0], StartsWith("quad 100,100 110,100 110,110 100,110 st 0,0,0.243137,0.247059"));

  // Automatic borders: a third of a 96 x 96 image, at most half the element (40 x 200 pixels).
  GfxImage image = {};
  image.width = image.height = 96;
  MaterialTextureDef texture = {};
  texture.image = &image;
  Material material = {};
  material.textureCount = 1;
  material.textureTable = &texture;
  ASSERT_EQ(Run("A = Child(Root, 400, 0, 440, 200) M.setup9SliceImage(A)"), "");
  Element("A")->props.material = &material;
  Element("N")->drawFunc = nullptr;
  drawn = Frame();
  ASSERT_EQ(drawn.size(), 9u);
  EXPECT_THAT(drawn[0], StartsWith("quad 400,0 420,0 420,32 400,32 s")) << "bw 20, bh 32";

  // A square 3-slice stacks its ends; a wide one puts them side by side.
  Element("A")->drawFunc = nullptr;
  ASSERT_EQ(Run("S = Child(Root, 0, 300, 100, 400) M.setup3SliceRatio(S, 20, 0.5) "
                "W = Child(Root, 0, 500, 200, 550) M.setup3SliceRatio(W, 20, 0.5)"),
            "");
  drawn = Frame();
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_THAT(drawn[0], StartsWith("quad 0,300 100,300 100,320 0,320 st 0,0,1,0.498039 rgba"));
  EXPECT_THAT(drawn[4], StartsWith("quad 20,500 180,500 180,550 20,550 st 0.498039,0,0.501961,1"));
}

TEST_F(LuiElementKindsTest, TilesRepeatEverySoManyRootUnits) {
  ASSERT_EQ(Run("T = Child(Root, 0, 0, 100, 50) M.setupTiles(T, 32)"), "");
  EXPECT_THAT(Frame().at(0), StartsWith("quad 0,0 100,0 100,50 0,50 st 0,0,3.125,1.5"));
  ASSERT_EQ(Run("M.setTileVertically(T, false)"), "");
  EXPECT_THAT(Frame().at(0), StartsWith("quad 0,0 100,0 100,50 0,50 st 0,0,3.125,1")) << "stretched once down";
  ASSERT_EQ(Run("M.setupTiles(T, 0)"), "");
  EXPECT_THAT(Frame().at(0), StartsWith("quad 0,0 100,0 100,50 0,50 st 0,0,1,1")) << "no size: no repeat";

  ASSERT_EQ(Run("I = Child(Root) M.setupUIImage(I)"), "");
  const char* refused[] = {"M.setTileHorizontally(I, true)", "M.setTileVertically(T)", "M.setTileVertically(T, 1)",
                           "M.setupTiles(T)",  "M.setup9SliceImage(T, 1, 2)", "M.setup3SliceRatio(T, 1)",
                           "M.setup9SliceImage(T, 1, 2, 3, 'x')"};
  for (const char* code : refused) EXPECT_EQ(Run(code), "(empty)") << code;
  EXPECT_EQ(Element("T")->drawFunc, LUI_DrawTilesKind) << "a refused row changes nothing";
}

// An owner draw hands the menus its rectangle in the screen placement's units (pixels times the
// placement's inverse scale), tagged 12 and 13 but for number 365; its text scale is its height
// over 48 pixels, or the script's own scale from 480 lines onto the font; the alignments move the
// rectangle by half its size or align the text.
TEST_F(LuiElementKindsTest, AnOwnerDrawHandsItsPlaceToTheMenus) {
  ScreenMapping* mapping = CL_GetActiveScreenMapping(0);
  ScreenMapping_Set(mapping, 0, 0, 1280, 720, 1280, 720);
  const float sx = mapping->inverseScaleX, sy = mapping->inverseScaleY;
  ASSERT_GT(sx, 0.0f);
  ASSERT_EQ(Run("O = Child(Root, 100, 50, 300, 98) M.setRGB(O, 1, 0.5, 0.25) M.setupOwnerdraw(O, 42)"), "");
  LUIElement* e = Element("O");
  Frame();
  EXPECT_EQ(e->drawFunc, LUI_DrawOwnerDrawKind);
  struct Case {
    const char* script;
    int ownerDraw;
    float x, y, w, h;  // root pixels, before the placement
    uint8_t horzAlign, vertAlign;
    int textStyle, textAlign;
    float ownScale;  // 0: the height rule
  } cases[] = {
      {"", 42, 100, 50, 200, 48, 12, 13, 0, 0, 0},
      {"M.setupOwnerdraw(O, 365, 0.5, 3)", 365, 100, 50, 200, 48, 0, 0, 3, 0, 0.5f},
      {"M.setupOwnerdraw(O, 7, 'big', 2)", 7, 100, 50, 200, 48, 12, 13, 2, 0, 0},
      {"M.registerAnimationState(O, 'Mid', { horizontalAlignment = 2, verticalAlignment = 2 }) "
       "M.animateToStateInC(O, 'Mid', 0)",
       7, 200, 74, 200, 48, 12, 13, 2, 0, 0},
      {"M.registerAnimationState(O, 'Top', { verticalAlignment = 1 }) M.animateToStateInC(O, 'Top', 0)", 7, 200, 50,
       200, 48, 12, 13, 2, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(Run(c.script), "");
    Frame();
    LUIOwnerDrawCall call;
    ASSERT_TRUE(LUI_PrepareOwnerDraw(0, e, &call, L));
    EXPECT_EQ(call.ownerDraw, c.ownerDraw);
    EXPECT_FLOAT_EQ(call.rect.x, c.x * sx);
    EXPECT_FLOAT_EQ(call.rect.y, c.y * sy);
    EXPECT_FLOAT_EQ(call.rect.w, c.w * sx);
    EXPECT_FLOAT_EQ(call.rect.h, c.h * sy);
    EXPECT_EQ(call.rect.horzAlign, c.horzAlign);
    EXPECT_EQ(call.rect.vertAlign, c.vertAlign);
    EXPECT_EQ(call.textStyle, c.textStyle);
    EXPECT_EQ(call.textAlign, c.textAlign);
    const float want = c.ownScale ? c.ownScale * 480.0f / 720.0f / R_GetFontScaleFor48(e->props.font, 1.0f) : 1.0f;
    EXPECT_FLOAT_EQ(call.textScale, want);
    EXPECT_FLOAT_EQ(call.color[1], 0.5f);
    EXPECT_EQ(call.font, e->props.font);
  }
  EXPECT_EQ(Global("O.m_ownerDrawTextScale"), "0.5") << "kept on the element's object";

  // Turned a quarter about its centre (200, 74), the element stands 176..224 across and -26..174
  // down; its corners follow it.
  LUI_ResetTransformStack(1);
  LUI_PushRotation(90, 0, 0, 1, 200, 74, L);
  UIRectDef rect;
  float corners[4][2];
  LUI_GetOwnerDrawRect(0, e, &rect, nullptr, nullptr, corners);
  EXPECT_NEAR(std::min(rect.x, rect.x + rect.w), 176 * sx, 1e-3f);
  EXPECT_NEAR(std::fabs(rect.w), 48 * sx, 1e-3f);
  EXPECT_NEAR(std::fabs(rect.h), 200 * sy, 1e-3f);
  EXPECT_NEAR(corners[0][0], corners[1][0], 1e-3f) << "the top edge now runs down";
  EXPECT_NEAR(std::fabs(corners[0][1] - corners[1][1]), 200 * sy, 1e-3f);
}

TEST_F(LuiElementKindsTest, RowsRefuseWrongArgumentsBeforeChangingTheElement) {
  ASSERT_EQ(Run("E = Child(Root)"), "");
  const char* refused[] = {
      "M.setupUIImage(5)",           "M.setupUIText({})",          "M.setFlashFade(E, 1)",
      "M.setFlashFade('E')",         "M.setHudElemLayer()",        "M.setLoadingDots(E, E)",
      "M.setupSquareTiles(E)",       "M.setupSquareTiles(E, 'x')", "M.setupSquareTiles(3, 4)",
      "M.setHudElemLayerDotMenu(1)", "M.setupUITimer(nil)",        "M.setupOwnerdraw(E, 1, 2, 3, 4)",
      "M.setupOwnerdraw('E', 1)",
  };
  LUIElement* e = Element("E");
  for (const char* code : refused) {
    EXPECT_EQ(Run(code), "(empty)") << code;
    EXPECT_EQ(e->drawFunc, nullptr) << code;
    EXPECT_EQ(e->updateFunc, nullptr) << code;
  }
  ASSERT_EQ(Run("M.setupSquareTiles(E, 2.5) M.setupUITimer(E) M.setupUIButton(E)"), "");
  float stored;
  memcpy(&stored, &e->props.spacing, sizeof(stored));
  EXPECT_EQ(stored, 2.5f);
  EXPECT_EQ(e->drawFunc, LUI_DrawImageKind);
  EXPECT_NE(e->props.flags & LUI_FLAG_INVISIBLE_TO_LIST, 0u);
}

}  // namespace

namespace {

// The map and slot kinds hand their place to the client game: their rows keep the mode or slot in
// byte 0, and a minimap-icons element checks its drawPlayer property when it draws.
TEST_F(LuiElementKindsTest, MapAndSlotKindsKeepTheirModeAndCheckTheirProperties) {
  ASSERT_EQ(Run("C = Child(Root, 0, 0, 100, 100) M.setupCompass(C) "
                "N = Child(Root, 0, 0, 100, 100) M.setupMinimap(N, 3) "
                "I = Child(Root, 0, 0, 100, 100) M.setupMinimapIcons(I, 2, 9) "
                "S = Child(Root, 0, 0, 100, 100) M.setupActionSlot(S, 258)"),
            "");
  EXPECT_EQ(Element("C")->drawFunc, LUI_DrawCompassKind);
  EXPECT_EQ(Element("N")->drawFunc, LUI_DrawMinimapKind);
  EXPECT_EQ(Element("N")->props.spacing & 0xff, 3u);
  EXPECT_EQ(Element("I")->props.spacing & 0xff, 0u) << "a mode only with exactly two arguments";
  EXPECT_EQ(Element("S")->drawFunc, LUI_DrawActionSlotKind);
  EXPECT_EQ(Element("S")->props.spacing & 0xff, 2u) << "the low byte of the slot";
  EXPECT_EQ(Run("M.setupActionSlot(S)"), "(empty)");
  EXPECT_EQ(Run("M.setupActionSlot(S, 'x')"), "(empty)");

  const struct {
    const char* properties;
    bool raises;
  } cases[] = {{"nil", false}, {"{}", false}, {"{ drawPlayer = false }", false}, {"3", true},
               {"{ drawPlayer = 1 }", true}};
  NetConstStrings_SetLoadedForTest(true);
  ASSERT_EQ(Run("M.setupMinimapIcons(I)"), "");
  Frame();  // laid out: the icons have a rectangle to draw in
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("I.properties = ") + c.properties), "");
    const int top = lua_gettop(L);
    lua_pushcfunction(L, [](lua_State* state) {
      lua_getfield(state, LUA_GLOBALSINDEX, "I");
      LUI_DrawMinimapIconsKind(0, LUI_ToElement(state, -1), nullptr, 1.0f, true, state);
      return 0;
    });
    EXPECT_EQ(lua_pcall(L, 0, 0, 0) != 0, c.raises) << c.properties;
    lua_settop(L, top);
  }
  NetConstStrings_SetLoadedForTest(false);
}

}  // namespace
