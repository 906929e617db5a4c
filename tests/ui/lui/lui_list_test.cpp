// The list kinds: children placed one after another with their spacing, from the start, the
// centre or the end; scrolling as little as keeps the focused child in view; the carousel's turn
// and depth by steps from the focus; the vertical list's scroll report and the children told when
// they leave its area.

#include <cmath>
#include <string>
#include <vector>

#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_list.h"
#include "ui/lui/lui_update.h"

namespace {

constexpr char kClass[] = R"(
LUI.UIElement = {}
Jumps = 0
-- The scripts' own jump: the engine's, to the named state (a child that never reached one stays).
function LUI.UIElement.animateToState(e, name, time)
  Jumps = Jumps + 1
  if name then M.animateToStateInC(e, name, time) end
end
)";

class LuiListTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing((std::string(kClass) + kLuiChildHelper).c_str());
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull"), "");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 1280, 720, 1);
  }

  // The tests write the focus and the alignment into the list directly, past the rows that mark
  // its layout changed; they mark it themselves (LUI_InvalidateLayout) before the next frame.
  void Frame() { LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 16, 16, false, L); }

  LUIElement* Element(const std::string& name) {
    LUIElement* e = NamedElement(name.c_str());
    EXPECT_NE(e, nullptr) << name;
    return e;
  }

  // The list's children in order.
  std::vector<LUIElement*> Children(const char* list) {
    std::vector<LUIElement*> out;
    for (LUIElement* c = Element(list)->firstChild; c; c = c->nextSibling) out.push_back(c);
    return out;
  }

  static void SetSpacing(LUIElement* list, float spacing) {
    memcpy(&list->props.spacing, &spacing, sizeof(spacing));
    list->props.flags |= LUI_FLAG_SPACING;
  }
};

// Widths 100, 0 and 50 with a spacing of 10: the zero-width child takes no gap, so they start at
// 0, 110 and 110 from the left edge and the whole is T = 160; centred they start at -T / 2 from
// the centre; from the end the first one ends at the right edge and the next ones go leftwards.
TEST_F(LuiListTest, ChildrenFollowOneAnotherFromTheStartTheCentreOrTheEnd) {
  ASSERT_EQ(Run("H = Child(Root, 100, 100, 600, 140) M.setupUIHorizontalList(H) "
                "Child(H, 0, 0, 100, 20) Child(H, 0, 0, 0, 20) Child(H, 0, 0, 50, 20)"),
            "");
  SetSpacing(Element("H"), 10);
  const struct {
    int alignment;
    float left[3], right[3];
    uint8_t leftAnchor, rightAnchor;
    float rectLeft;  // the first child's, in root units
  } cases[] = {
      {1, {0, 110, 110}, {100, 110, 160}, 1, 0, 100},
      {2, {-80, 30, 30}, {20, 30, 80}, 0, 0, 270},
      {3, {-100, -110, -160}, {0, -110, -110}, 0, 1, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    Element("H")->props.horizontalAlignment = c.alignment;
    LUI_InvalidateLayout(Element("H"));
    Frame();
    Frame();
    const std::vector<LUIElement*> kids = Children("H");
    ASSERT_EQ(kids.size(), 3u);
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(kids[i]->props.left, c.left[i]) << i;
      EXPECT_FLOAT_EQ(kids[i]->props.right, c.right[i]) << i;
      EXPECT_EQ(kids[i]->props.leftAnchor, c.leftAnchor) << i;
      EXPECT_EQ(kids[i]->props.rightAnchor, c.rightAnchor) << i;
    }
    EXPECT_FLOAT_EQ(kids[0]->props.rectLeft, c.rectLeft) << "laid out where it was placed";
  }
  // An element invisible to lists takes no place: centred, the others stand where they stood.
  ASSERT_EQ(Run("local t = ConstructLUIElement() M.setLeftRightInC(t, true, false, 0, 500) "
                "M.setTopBottomInC(t, true, false, 0, 20) M.addElementBeforeInC(t, M.getFirstChild(H)) "
                "M.setupUITimer(t)"),
            "");
  Element("H")->props.horizontalAlignment = 2;
  LUI_InvalidateLayout(Element("H"));
  Frame();
  Frame();
  const std::vector<LUIElement*> kids = Children("H");
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_FLOAT_EQ(kids[0]->props.left, 0);
  EXPECT_FLOAT_EQ(kids[1]->props.left, -80);
  EXPECT_FLOAT_EQ(kids[3]->props.left, 30);
}

// A list 300 high of six children 100 high: focusing the fifth, below the view, brings its bottom
// to the list's bottom; then the second, above the view, becomes the first one shown; then the
// third, already in view, moves nothing.
TEST_F(LuiListTest, TheFocusedChildIsScrolledIntoViewAsLittleAsNeeded) {
  ASSERT_EQ(Run("V = Child(Root, 0, 0, 200, 300) M.setupUIVerticalList(V) V.properties = { autoScroll = 1 } "
                "for i = 1, 6 do Child(V, 0, 0, 200, 100) end"),
            "");
  const std::vector<LUIElement*> kids = Children("V");
  LUIElement* list = Element("V");
  const struct {
    int focus;
    float firstTop;
  } steps[] = {{4, -200}, {1, -100}, {2, -100}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.focus);
    list->lastFocusedChild = kids[step.focus];
    LUI_InvalidateLayout(list);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(kids[0]->props.top, step.firstTop);
    EXPECT_FLOAT_EQ(kids[step.focus]->props.top, step.firstTop + 100 * step.focus);
  }
}

// A centred ring of five children 100 wide: the focused one is centred and the children that
// would fall past the ring's half-extent (250) on one side come round on the other.
TEST_F(LuiListTest, ARingCentresTheFocusAndWrapsTheChildrenAround) {
  ASSERT_EQ(Run("R = Child(Root, 0, 0, 500, 40) M.setupUIHorizontalList(R) R.properties = { autoScroll = 2 } "
                "for i = 1, 5 do Child(R, 0, 0, 100, 40) end"),
            "");
  LUIElement* list = Element("R");
  list->props.horizontalAlignment = 2;
  const std::vector<LUIElement*> kids = Children("R");
  const struct {
    int focus;
    float left[5];
  } cases[] = {
      {0, {-50, 50, 150, 250, -150}},
      {2, {-250, -150, -50, 50, 150}},
      {4, {50, 150, 250, -150, -50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    list->lastFocusedChild = kids[c.focus];
    LUI_InvalidateLayout(list);
    Frame();
    Frame();
    for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(kids[i]->props.left, c.left[i]) << i;
  }
}

// A carousel of ten children 50 wide around the first: turned by 30 degrees a step from it, at a
// depth of cos(turn) x 100, the shorter way round the ring; the turn stops one step past 90.
TEST_F(LuiListTest, ACarouselTurnsChildrenByTheirStepsFromTheFocus) {
  ASSERT_EQ(Run("C = Child(Root, 0, 0, 1000, 50) M.setupUIHorizontalList(C) "
                "C.properties = { focusRotationFactor = 30, focusRadius = 100 } "
                "for i = 1, 10 do Child(C, 0, 0, 50, 50) end"),
            "");
  Frame();
  const float turns[10] = {0, -30, -60, -90, -120, -120, -120, -90, -60, -30};
  const std::vector<LUIElement*> kids = Children("C");
  for (int i = 0; i < 10; i++) {
    EXPECT_FLOAT_EQ(kids[i]->props.yRot, turns[i]) << i;
    EXPECT_NEAR(kids[i]->props.z, std::cos(turns[i] * M_PI / 180) * 100, 1e-3) << i;
    EXPECT_NE(kids[i]->props.flags & LUI_FLAG_Y_ROT, 0u) << i;
  }
  EXPECT_NEAR(kids[1]->props.z, 86.6, 0.01);
}

// The vertical list reports its layout to its root when it scrolls by itself, once per change:
// content 500 in a list 300 high shows the down arrow only; a sixth child reports again.
TEST_F(LuiListTest, AScrollingListReportsEachChangeOfItsLayoutOnce) {
  ASSERT_EQ(Run("V = Child(Root, 0, 0, 200, 300) M.setupUIVerticalList(V) "
                "for i = 1, 5 do Child(V, 0, 0, 200, 100) end "
                "Scrolls = {} "
                "Handlers.list_scroll = function(root, e) Scrolls[#Scrolls + 1] = "
                "  string.format('%g %g %g %s %s', e.newTopOffset, e.newElementsHeight, e.newLayoutHeight, "
                "  tostring(e.show_up_arrow), tostring(e.show_down_arrow)) end"),
            "");
  Frame();
  Frame();
  EXPECT_EQ(Global("#Scrolls"), "0") << "a list that does not scroll by itself reports nothing";
  ASSERT_EQ(Run("V.properties = { autoScroll = 1 } Child(V, 0, 0, 200, 100)"), "");
  Frame();
  Frame();
  Frame();
  ASSERT_EQ(Global("#Scrolls"), "1");
  EXPECT_EQ(Global("Scrolls[1]"), "0 600 300 false true");
  ASSERT_EQ(Run("M.removeElementInC(V, M.getLastChild(V))"), "");
  Frame();
  Frame();
  ASSERT_EQ(Global("#Scrolls"), "2");
  EXPECT_EQ(Global("Scrolls[2]"), "0 500 300 false true");
}

// A kind's own words do not follow an element into the list kind: its first report starts from
// no layout at all.
TEST_F(LuiListTest, AnElementBecomingAListStartsWithNoLayoutLength) {
  ASSERT_EQ(Run("V = Child(Root, 0, 0, 200, 300) M.setupUIIntWatch(V, 'PlayerHealth')"), "");
  Frame();
  ASSERT_EQ(Run("M.setupUIVerticalList(V) V.properties = { autoScroll = 1 } "
                "for i = 1, 4 do Child(V, 0, 0, 200, 100) end "
                "Scrolls = {} "
                "Handlers.list_scroll = function(root, e) Scrolls[#Scrolls + 1] = "
                "  string.format('%g>%g', e.oldLayoutHeight, e.newLayoutHeight) end"),
            "");
  Frame();
  Frame();
  ASSERT_EQ(Global("#Scrolls"), "1");
  EXPECT_EQ(Global("Scrolls[1]"), "0>300");
}

// With disableOutsideChildren a child is told once when it is scrolled out of the list's area
// and once when it comes back.
TEST_F(LuiListTest, AChildIsToldWhenItLeavesTheListAndWhenItComesBack) {
  ASSERT_EQ(Run("V = Child(Root, 0, 0, 200, 300) M.setupUIVerticalList(V, false, true) "
                "V.properties = { autoScroll = 1 } Outside = {} "
                "Child(V, 0, 0, 200, 40) "
                "local watched = Child(V, 0, 0, 200, 100) "
                "watched.m_eventHandlers = { update_outside_list = function(self, e) "
                "  Outside[#Outside + 1] = tostring(e.outside_list) end } "
                "Child(V, 0, 0, 200, 400)"),
            "");
  EXPECT_EQ(Global("V.disableOutsideChildren"), "true");
  EXPECT_EQ(Global("V.scrollByChildHeight"), "false");
  LUIElement* list = Element("V");
  const std::vector<LUIElement*> kids = Children("V");
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(kids[1]->props.top, 40);
  EXPECT_EQ(Global("table.concat(Outside, ' ')"), "");
  list->lastFocusedChild = kids[2];  // 400 high: its bottom goes to the list's bottom
  LUI_InvalidateLayout(list);
  Frame();
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(kids[1]->props.top, -200);
  EXPECT_EQ(Global("table.concat(Outside, ' ')"), "true");
  list->lastFocusedChild = nullptr;
  LUI_InvalidateLayout(list);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(kids[1]->props.top, 40);
  EXPECT_EQ(Global("table.concat(Outside, ' ')"), "true false");
}

// A quiet list leaves its children alone; the rows refuse what is not an element.
TEST_F(LuiListTest, AQuietListPlacesNothingAndTheRowsRefuseNonElements) {
  ASSERT_EQ(Run("H = Child(Root, 0, 0, 400, 40) M.setupUIHorizontalList(H) Child(H, 0, 0, 100, 40) "
                "Child(H, 0, 0, 100, 40)"),
            "");
  Frame();
  Frame();
  Frame();
  const std::string jumps = Global("Jumps");
  EXPECT_TRUE(LUI_ListChildrenCached(Element("H")));
  Frame();
  EXPECT_EQ(Global("Jumps"), jumps) << "no child moved again";
  EXPECT_EQ(Run("M.setupUIHorizontalList(5)"), "(empty)");
  EXPECT_EQ(Run("M.setupUIVerticalList('V', true)"), "(empty)");
  ASSERT_EQ(Run("LUI.UIElement.animateToState = nil Child(H, 0, 0, 100, 40)"), "");
  Frame();
  EXPECT_NE(std::string(LUI_GetLastDebugPrint()), "") << "the walk reports the missing jump";
}

}  // namespace
