// The drawing walk: alpha down the tree, skipped subtrees, the update walk's reach, the clip stack
// and its limit of five records, transforms to the stack's depth, the blur fade, and elements
// whose script values cannot be drawn.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/sys_time.h"
#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_update.h"

namespace {

// Builds element trees from script, runs the update and draw walks over them, and checks which
// elements were drawn, with what alpha, and which scissor commands were written. Watched elements
// get Record as their draw callback; it appends to the shared list s_drawn, which has to be
// cleared before a further frame is judged on its own. The update walk has to come before the draw
// walk, which reaches only what the update has seen. The clip stack tests leave the tree aside and
// drive the clip and transform stacks directly, after resetting both.
constexpr char kClass[] = R"(
LUI.UIElement = {}
function Child(parent)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  return e
end
)";

// Kept in draw order; an element drawn in two passes of one frame appears twice.
std::vector<std::pair<const LUIElement*, float>> s_drawn;

// Receives the alpha already multiplied down the tree and writes no render command itself, so the
// command list stays free of output from watched elements.
void Record(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State*) { s_drawn.emplace_back(e, alpha); }

class LuiDrawTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing(kClass);
    s_drawn.clear();
    // Child looks up M only when it is called, so setting it after the class text has run is early
    // enough, as long as no test builds a child before this.
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull"), "");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 1280, 720, 1);
  }
  // Finds the element by its global name and hooks it as well, so it must be called before the
  // frame for the element to be recorded. Later calls merely assign the same callback again.
  LUIElement* Element(const char* name) {
    LUIElement* e = NamedElement(name);
    EXPECT_NE(e, nullptr) << name;
    if (e) e->drawFunc = Record;
    return e;
  }

  void Frame() {
    LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
    LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
  }

  // Gives the alpha of the first recorded draw, or -1 for an element that was not drawn, a value
  // no alpha in these tests takes.
  float AlphaDrawn(const LUIElement* e) const {
    for (const auto& [drawn, alpha] : s_drawn) {
      if (drawn == e) return alpha;
    }
    return -1.0f;
  }

  // The scissors the current list holds, "x,y,w,h" each, "clear" for a reset.
  static std::vector<std::string> Scissors() {
    std::vector<std::string> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    // Commands lie packed and are stepped over by their own size. A header is read only if it fits
    // whole, and a size of 0 ends the loop, which would otherwise never advance.
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      if (header.tag == 0 && header.id == RC_SET_SCISSOR) {
        GfxCmdSetScissor s;
        memcpy(&s, list->base + at, sizeof(s));
        out.push_back(std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.w) + "," +
                      std::to_string(s.h));
      } else if (header.tag == 0 && header.id == RC_CLEAR_SCISSOR) {
        out.push_back("clear");
      }
      at += header.size;
    }
    return out;
  }
};

TEST_F(LuiDrawTest, AlphaMultipliesDownAndFaintSubtreesAreSkipped) {
  ASSERT_EQ(Run("P = Child(Root) M.setAlphaMultiplierInC(P, 0.5) C = Child(P) M.setAlphaMultiplierInC(C, 0.5) "
                "F = Child(Root) M.setAlphaMultiplierInC(F, 0.01) G = Child(F) M.setAlphaMultiplierInC(G, 0.01) "
                "H = Child(G)"),
            "");
  // All five are hooked before the frame, so a later -1 means the walk skipped the element and not
  // that it went unwatched.
  for (const char* name : {"P", "C", "F", "G", "H"}) Element(name);
  Frame();
  EXPECT_FLOAT_EQ(AlphaDrawn(Element("P")), 0.5f);
  EXPECT_FLOAT_EQ(AlphaDrawn(Element("C")), 0.25f);
  EXPECT_FLOAT_EQ(AlphaDrawn(Element("F")), 0.01f);
  EXPECT_EQ(AlphaDrawn(Element("G")), -1.0f) << "0.0001 is not above the limit";
  EXPECT_EQ(AlphaDrawn(Element("H")), -1.0f) << "its own alpha of 1 does not bring it back";
}

TEST_F(LuiDrawTest, AnElementAddedAfterTheUpdateWalkEndsItsList) {
  ASSERT_EQ(Run("A = Child(Root)"), "");
  Element("A");
  LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
  ASSERT_EQ(Run("N = Child(Root) B = Child(Root)"), "");
  Element("N");
  Element("B");
  // Drawing without a new update: the walk ends at N, the first child it has not seen, so B behind
  // it is missed too and only A is recorded.
  LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
  EXPECT_EQ(s_drawn.size(), 1u);
  EXPECT_EQ(AlphaDrawn(Element("A")), 1.0f);
  s_drawn.clear();
  Frame();
  EXPECT_EQ(s_drawn.size(), 3u) << "drawn once the walk has seen them";
}

TEST_F(LuiDrawTest, ClipsNestToFiveRecordsAndPopBackInTurn) {
  LUI_ResetTransformStack(0);
  LUI_ResetClipStack();
  // Each rectangle lies within the one before, so the intersection is the new rectangle itself:
  // for i = 2 the corners (20,20) and (480,380) are sent as 20,20,460,360.
  for (int i = 0; i < 6; ++i) LUI_PushClipRect(10.0f * i, 10.0f * i, 500.0f - 10 * i, 400.0f - 10 * i);
  // The depth is an index that is -1 on an empty stack, so six pushes give 5, one past the last
  // recorded index of 4.
  EXPECT_EQ(LUI_GetClipDepth(), 5);
  float rect[4];
  EXPECT_FALSE(LUI_GetClipRect(rect)) << "the sixth is counted, not recorded";
  for (int i = 0; i < 6; ++i) LUI_PopClipRect();
  const std::vector<std::string> want = {
      "0,0,500,400", "10,10,480,380", "20,20,460,360", "30,30,440,340", "40,40,420,320",  // pushes; the sixth sends none
      "40,40,420,320", "30,30,440,340", "20,20,460,360", "10,10,480,380", "0,0,500,400", "clear",
  };
  EXPECT_EQ(Scissors(), want);
}

TEST_F(LuiDrawTest, AClipIsTheBoundsOfItsTransformedRectangleWithinItsParent) {
  LUI_ResetTransformStack(1);
  LUI_ResetClipStack();
  // The parent encloses the turned rectangle completely, so the result is its bounds with nothing
  // cut off.
  LUI_PushClipRect(0, 0, 1000, 1000);
  LUI_PushRotation(90, 0, 0, 1, 200, 200, L);  // (100..300, 150..250) turned stands 150..250 by 100..300
  LUI_PushClipRect(100, 150, 300, 250);
  float rect[4];
  ASSERT_TRUE(LUI_GetClipRect(rect));
  // A tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
  // floating point.
  EXPECT_NEAR(rect[0], 150, 1e-3f);
  EXPECT_NEAR(rect[1], 100, 1e-3f);
  EXPECT_NEAR(rect[2], 250, 1e-3f);
  EXPECT_NEAR(rect[3], 300, 1e-3f);
}

TEST_F(LuiDrawTest, ReapplyingMoreThanFiveClipsKeepsTheCountBalanced) {
  LUI_ResetTransformStack(0);
  LUI_ResetClipStack();
  for (int i = 0; i < 7; ++i) LUI_PushClipRect(10.0f * i, 0, 500, 400);
  // Seven pushes leave the depth at 6, two levels more than there are records. Reapplying has to
  // keep those two in the count, or the seven pops below would not end at -1.
  LUI_ReapplyClipRects();
  EXPECT_EQ(LUI_GetClipDepth(), 6);
  for (int i = 0; i < 7; ++i) LUI_PopClipRect();
  EXPECT_EQ(LUI_GetClipDepth(), -1);
  const std::vector<std::string> scissors = Scissors();
  // Guards the step back of six from the end, which would be undefined on a shorter list.
  ASSERT_GE(scissors.size(), 6u);
  // After the last pops: the fifth level is left twice without a send, then each record in turn.
  const std::vector<std::string> tail(scissors.end() - 6, scissors.end());
  const std::vector<std::string> want = {"40,0,460,400", "30,0,470,400", "20,0,480,400",
                                         "10,0,490,400", "0,0,500,400",  "clear"};
  EXPECT_EQ(tail, want);
}

TEST_F(LuiDrawTest, ThirtyNestedTurnsDrawAndTheThirtyFirstStopsTheRoot) {
  ASSERT_EQ(Run("local e = Root for i = 1, 30 do e = Child(e) M.setZRotInC(e, 1) end Deep = e "
                "Deeper = Child(Deep) M.setZRotInC(Deeper, 1)"),
            "");
  LUIElement* deep = Element("Deep");
  LUIElement* deeper = Element("Deeper");
  // With no turn of its own, Deeper adds no transform and still draws under the thirty above it.
  // Set to 1 further down, it needs a thirty-first and is not drawn.
  deeper->props.zRot = 0;
  Frame();
  EXPECT_EQ(AlphaDrawn(deep), 1.0f);
  EXPECT_EQ(AlphaDrawn(deeper), 1.0f);
  s_drawn.clear();
  deeper->props.zRot = 1;
  Frame();
  EXPECT_EQ(AlphaDrawn(deep), 1.0f);
  EXPECT_EQ(AlphaDrawn(deeper), -1.0f);
  EXPECT_NE(std::string(LUI_GetLastDebugPrint()).find("Maximum transformation depth exceeded!"), std::string::npos);
}

TEST_F(LuiDrawTest, ValuesThatCannotBeDrawnSkipTheirSubtree) {
  ASSERT_EQ(Run("S = Child(Root) M.setUseStencil(S, true) K = Child(S) O = Child(Root)"), "");
  LUIElement* s = Element("S");
  Element("K");
  Element("O");
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float v : bad) {
    s_drawn.clear();
    // The update runs while the rotation is still 0, so the bad value is first met by the draw
    // walk, which is the one under test.
    LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
    s->props.zRot = v;
    LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
    EXPECT_EQ(AlphaDrawn(s), -1.0f) << v;
    EXPECT_EQ(AlphaDrawn(Element("K")), -1.0f) << v;
    EXPECT_EQ(AlphaDrawn(Element("O")), 1.0f) << v << ": its sibling still draws";
    // Put back before the next round, whose update walk would otherwise start from the bad value.
    s->props.zRot = 0;
  }
  s_drawn.clear();
  LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
  // Set between the two walks for the same reason, this time on a screen edge instead of a
  // transform.
  s->screenRight = NAN;
  LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
  EXPECT_EQ(AlphaDrawn(s), -1.0f);
  EXPECT_TRUE(Scissors().empty()) << "nothing reaches the scissor";
}

TEST_F(LuiDrawTest, TheBlurFadesInAndOut) {
  ASSERT_EQ(Run("B = Child(Root)"), "");
  LUIElement* root = nullptr;
  lua_getfield(L, LUA_GLOBALSINDEX, "Root");
  root = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L);
  ASSERT_NE(data, nullptr);
  // The start times below lie 100 seconds ahead or a full second past the fade's end, so the few
  // milliseconds until the draw cannot change the result; the amount is held at either end of its
  // range.
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  const struct {
    bool element;
    int32_t start;
    float amount;
    bool fadeEnds;
  } cases[] = {
      {true, now + 100000, 0.0f, false},  // just turned on
      {true, now - LUI_BLUR_FADE_MS - 1000, LUI_BLUR_AMOUNT, true},
      {false, now + 100000, LUI_BLUR_AMOUNT, false},  // just turned off
      {false, now - LUI_BLUR_FADE_MS - 1000, 0.0f, true},
  };
  for (const auto& c : cases) {
    // Every field the draw may change is set again, so no case depends on the one before it.
    data->blurElement = c.element ? Element("B") : nullptr;
    data->blurStartTime = c.start;
    data->layoutDirty = false;
    data->blurActive = false;
    LUI_DrawRootBlur(root, data);
    EXPECT_FLOAT_EQ(R_GetUIBlurAmount(), c.amount) << c.element << " " << c.start - now;
    // A start time of 0 means that no fade is running. A fade that has ended clears it and marks
    // the layout dirty; one still under way leaves both alone.
    EXPECT_EQ(data->blurStartTime == 0, c.fadeEnds);
    EXPECT_EQ(data->layoutDirty, c.fadeEnds);
  }
  // Leaves neither a pointer to B nor a fade in the root's data once the test is over.
  data->blurElement = nullptr;
  data->blurStartTime = 0;
}

TEST_F(LuiDrawTest, ElementsPastTheBlurElementDrawOnlyInTheSecondPass) {
  ASSERT_EQ(Run("A = Child(Root) B = Child(Root) C = Child(Root) M.setBlur(B, true)"), "");
  for (const char* name : {"A", "B", "C"}) Element(name);
  Frame();
  int a = 0, c = 0;
  for (const auto& [e, alpha] : s_drawn) {
    // Adds 1 for each match. Element assigns only the callback, so calling it inside the loop does
    // not disturb the list being walked.
    a += e == Element("A");
    c += e == Element("C");
  }
  EXPECT_EQ(a, 2) << "behind the blur: in both passes";
  EXPECT_EQ(c, 1);
  LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L);
  EXPECT_FALSE(data->blurActive);
  s_drawn.clear();
  Frame();
  EXPECT_EQ(s_drawn.size(), 3u) << "once the pass is consumed, one pass draws them all";
}

}  // namespace
