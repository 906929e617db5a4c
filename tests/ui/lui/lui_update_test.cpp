// The update walk: rectangles from anchors and offsets in root units and pixels, cached layout
// kept until something above or at an element changes, text boxes placed, and transitions
// advanced by the walk that the UI's frame runs.

#include <string>

#include "lui_test_support.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_update.h"

namespace {

constexpr char kClass[] = R"(
LUI.UIElement = {}
-- A child spanning its parent's height.
function Child(parent)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setTopBottomInC(e, true, true, 0, 0)
  return e
end
)";

class LuiUpdateTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kClass);
    Start(true);
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull"), "");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 1920, 1080, 1);
  }

  LUIElement* Element(const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    LUIElement* e = LUI_ToElement(L, -1);
    lua_pop(L, 1);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }

  void Walk(int realMs = 0) { LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, realMs, false, L); }

  static std::string Rect(const LUIElement* e) {
    char text[128];
    snprintf(text, sizeof(text), "%g,%g,%g,%g", e->props.rectLeft, e->props.rectTop, e->props.rectRight,
             e->props.rectBottom);
    return text;
  }
  static std::string Screen(const LUIElement* e) {
    char text[128];
    snprintf(text, sizeof(text), "%g,%g,%g,%g", e->screenLeft, e->screenTop, e->screenRight, e->screenBottom);
    return text;
  }
};

TEST_F(LuiUpdateTest, RectanglesFollowAnchorsInUnitsAndPixels) {
  ASSERT_EQ(Run("A = Child(Root) M.setLeftRightInC(A, true, true, 10, -10) M.setTopBottomInC(A, true, true, 0, 0) "
                "P = Child(Root) M.setLeftRightInC(P, true, false, 200, 600) M.setTopBottomInC(P, true, false, 0, 100) "
                "L1 = Child(P) M.setLeftRightInC(L1, true, false, 0, 100) "
                "N = Child(P) M.setLeftRightInC(N, false, false, 0, 100) "
                "R = Child(P) M.setLeftRightInC(R, false, true, -50, 0) "
                "W = Child(P) M.setUI3DWindow(W, 1) M.setLeftRightInC(W, true, true, 0, 0) "
                "M.setTopBottomInC(W, true, true, 0, 0)"),
            "");
  Walk();
  const struct {
    const char* name;
    const char* rect;    // root units
    const char* screen;  // pixels
  } cases[] = {
      {"Root", "0,0,1280,720", "0,0,1920,1080"},
      {"A", "10,0,1270,720", "15,0,1905,1080"},
      {"L1", "200,0,300,100", "300,0,450,150"},
      {"N", "400,0,500,100", "600,0,750,150"},
      {"R", "550,0,600,100", "825,0,900,150"},
      {"W", "0,0,2048,512", "0,0,3072,768"},  // a 3-D window's own space
  };
  for (const auto& c : cases) {
    const LUIElement* e = Element(c.name);
    EXPECT_EQ(Rect(e), c.rect) << c.name;
    EXPECT_EQ(Screen(e), c.screen) << c.name;
  }
  // A root away from the display's origin moves every pixel rectangle with it.
  LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 100, 50, 2020, 1130, 1);
  Walk();
  EXPECT_EQ(Screen(Element("A")), "115,50,2005,1130");
}

TEST_F(LuiUpdateTest, OnlyWhatChangedIsLaidOutAgain) {
  ASSERT_EQ(Run("P = Child(Root) M.setLeftRightInC(P, true, false, 0, 100) "
                "C = Child(P) M.setLeftRightInC(C, true, false, 10, 20) "
                "S = Child(Root) M.setLeftRightInC(S, true, false, 30, 40)"),
            "");
  Walk();
  Walk();  // an element invalidated from above stays clear one more frame
  // Spoil every rectangle: a cached element keeps the spoiled value, a recomputed one mends it.
  auto spoil = [&] {
    for (const char* name : {"P", "C", "S"}) Element(name)->props.rectLeft = -999;
  };
  spoil();
  Walk();
  for (const char* name : {"P", "C", "S"}) EXPECT_EQ(Element(name)->props.rectLeft, -999) << name << " cached";
  ASSERT_EQ(Run("M.setTextInC(S, 'new')"), "");
  Walk();
  EXPECT_EQ(Element("S")->props.rectLeft, 30);
  EXPECT_EQ(Element("P")->props.rectLeft, -999) << "a sibling's text leaves P alone";
  EXPECT_EQ(Element("C")->props.rectLeft, -999);
  Walk();
  spoil();
  ASSERT_EQ(Run("M.setLeftRightInC(P, true, false, 5, 100)"), "");
  Walk();
  EXPECT_EQ(Element("P")->props.rectLeft, 5);
  EXPECT_EQ(Element("C")->props.rectLeft, 15) << "moved with its parent in the same frame";
  EXPECT_EQ(Element("S")->props.rectLeft, -999);
}

// The walk skips a subtree in which nothing changed since every element of it was laid out; each
// kind of change deep inside one must still be taken up by the next walk.
TEST_F(LuiUpdateTest, AChangeDeepInAnUnchangedTreeIsTakenUpByTheNextWalk) {
  const struct {
    const char* change;
    const char* element;
    float rectLeft;  // root units, once the walk has taken the change up
  } cases[] = {
      {"M.setLeftRightInC(C, true, false, 10, 20)", "C", 10},
      {"M.setTextInC(C, 'now')", "C", 0},
      {"N = Child(C) M.setLeftRightInC(N, true, false, 1, 2)", "N", 1},
      {"M.registerAnimationState(C, 'Far', {left = 7, right = 9, leftAnchor = true}) "
       "M.animateToStateInC(C, 'Far', 0)",
       "C", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_EQ(Run("if G then M.removeElementInC(G) end G = Child(Root) P = Child(G) C = Child(P) "
                  "M.setLeftRightInC(G, true, false, 0, 100) M.setLeftRightInC(P, true, false, 0, 50) "
                  "M.setLeftRightInC(C, true, false, 0, 5)"),
              "");
    for (int i = 0; i < 3; ++i) Walk();
    Element("C")->props.rectLeft = -999;  // kept while nothing changes
    Walk();
    EXPECT_EQ(Element("C")->props.rectLeft, -999);
    Element("C")->props.rectLeft = 0;
    ASSERT_EQ(Run(c.change), "");
    Walk();
    Walk();
    EXPECT_EQ(Element(c.element)->props.rectLeft, c.rectLeft);
  }
}

TEST_F(LuiUpdateTest, TheWalkAdvancesTransitionsAndLaysOutTheirEnd) {
  ASSERT_EQ(Run("E = Child(Root) M.setLeftRightInC(E, true, false, 0, 100) "
                "M.registerAnimationState(E, 'Far', {left = 100, right = 200, leftAnchor = true}) "),
            "");
  Walk();
  ASSERT_EQ(Run("M.animateToStateInC(E, 'Far', 1000)"), "");
  Walk(250);
  LUIElement* e = Element("E");
  EXPECT_FLOAT_EQ(e->props.rectLeft, 25.0f);
  EXPECT_FLOAT_EQ(e->screenLeft, 37.5f);
  Walk(750);
  EXPECT_EQ(e->toState, nullptr);
  EXPECT_EQ(Rect(e), "100,0,200,720");
}

TEST_F(LuiUpdateTest, TheUiFrameRunsTheWalk) {
  ASSERT_EQ(Run("E = Child(Root)"), "");
  LUIElement* e = Element("E");
  EXPECT_EQ(e->props.flags & LUI_FLAG_VISITED, 0u);
  LUI_Frame(0, 0);
  EXPECT_NE(e->props.flags & LUI_FLAG_VISITED, 0u);
  EXPECT_EQ(Rect(Element("Root")), "0,0,1280,720");
}

TEST_F(LuiUpdateTest, TextBoxesArePlacedByAlignmentOrAnchors) {
  ASSERT_EQ(Run("F = RegisterFont('fonts/test_sans', 30) "
                "T = Child(Root) M.setLeftRightInC(T, false, true, -300, -100) M.setTopBottomInC(T, true, false, 100, 120) "
                "M.setTextInC(T, 'abc') "
                "B = Child(Root) M.setLeftRightInC(B, true, false, 0, 300) M.setTopBottomInC(B, true, false, 0, 20) "
                "M.setTextInC(B, 'abc')"),
            "");
  lua_getfield(L, LUA_GLOBALSINDEX, "F");
  const auto* font = static_cast<const FontHandle*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  LUIElement* t = Element("T");
  LUIElement* b = Element("B");
  t->props.font = b->props.font = font;
  b->props.horizontalAlignment = 2;  // centred in a wrapped box as wide as the element
  b->props.flags |= LUI_FLAG_H_ALIGNMENT;
  Walk();
  // Right anchor alone, no alignment value: the measured text ends at the element's right edge.
  EXPECT_GT(t->textBoxRight, 0.0f);
  EXPECT_FLOAT_EQ(t->textX + 1.5f * t->textBoxRight, t->screenRight);
  EXPECT_FLOAT_EQ(t->textBoxBottom, 20.0f);
  EXPECT_FLOAT_EQ(t->textY, t->screenTop + 30.0f) << "top anchor: the box's bottom one line below the top";
  EXPECT_FLOAT_EQ(b->textBoxRight, 300.0f);
  EXPECT_FLOAT_EQ(b->textX, 0.0f);
}

}  // namespace
