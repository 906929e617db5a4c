// The UIElement rows as the scripts' element class reaches them: the tree they build, the
// order priorities give, focus along the ancestors and the refusals of the strict rows.

#include <string>

#include "lui_test_support.h"
#include "ui/lui/lui_animation.h"

namespace {

// The rows through the class's metatable (given once the UI has started), as LUI.UIElement's
// methods reach them; Children(e) lists the children's names forwards and backwards.
constexpr char kClass[] = R"(
LUI.UIElement = {}
Names = {}
function New(name, priority)
  local e = ConstructLUIElement()
  Names[e] = name
  if priority then M.setPriority(e, priority) end
  return e
end
function Children(e)
  local out = {}
  local c = M.getFirstChild(e)
  while c do out[#out + 1] = Names[c] c = M.getNextSibling(c) end
  local back = {}
  c = M.getLastChild(e)
  while c do table.insert(back, 1, Names[c]) c = M.getPreviousSibling(c) end
  return table.concat(out, ' ') .. '|' .. table.concat(back, ' ')
end
)";

class LuiElementMethodsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles(kClass);
    Start();
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index"), "");
  }
};

TEST_F(LuiElementMethodsTest, ChildrenGoInPriorityOrderAndStayWhereTheyAre) {
  ASSERT_EQ(Run("P = New('p') for _, c in ipairs({ {'a', 5}, {'b', 1}, {'c', 5}, {'d', 3} }) do "
                "M.addElementToC(P, New(c[1], c[2])) end"),
            "");
  EXPECT_EQ(Global("Children(P)"), "b d a c|b d a c") << "the later 5 after the earlier";
  EXPECT_EQ(Global("M.getNumChildren(P)"), "4");
  // A new priority does not move an attached element.
  ASSERT_EQ(Run("M.setPriority(M.getFirstChild(P), 9)"), "");
  EXPECT_EQ(Global("Children(P)"), "b d a c|b d a c");
  EXPECT_EQ(Global("M.getPriority(M.getFirstChild(P))"), "9");
  ASSERT_EQ(Run("M.setPriority(M.getFirstChild(P), 'x')"), "");
  EXPECT_EQ(Global("M.getPriority(M.getFirstChild(P))"), "0");
  // Before and after a sibling, whatever the priority, the ends included.
  ASSERT_EQ(Run("local b = M.getFirstChild(P) local c = M.getLastChild(P) "
                "M.addElementBeforeInC(New('x', 99), b) M.addElementAfterInC(New('y', -5), c) "
                "M.addElementAfterInC(New('z'), b)"),
            "");
  EXPECT_EQ(Global("Children(P)"), "x b z d a c y|x b z d a c y");
  ASSERT_EQ(Run("M.removeElementInC(P, M.getFirstChild(P)) M.removeElementInC(P, M.getLastChild(P))"), "");
  EXPECT_EQ(Global("Children(P)"), "b z d a c|b z d a c");
  EXPECT_EQ(Global("Names[M.getParent(M.getFirstChild(P))]"), "p");
  EXPECT_EQ(Global("select('#', M.getParent(P))"), "0") << "nothing, not nil";
  ASSERT_EQ(Run("M.removeAllChildren(P)"), "");
  EXPECT_EQ(Global("M.getNumChildren(P)"), "0");
}

TEST_F(LuiElementMethodsTest, StrictRowsRefuseWhatTheyCannotDo) {
  ASSERT_EQ(Run("P = New('p') Q = New('q') C = New('c') M.addElementToC(P, C) Loose = New('loose')"), "");
  const char* const refused[] = {
      "M.addElementToC(P, P)",                    // to itself
      "M.addElementToC(Q, C)",                    // one with a parent
      "M.addElementToC(P)",                       // too few
      "M.addElementToC(P, C, Q)",                 // too many
      "M.addElementToC(P, 3)",                    // no userdata
      "M.addElementBeforeInC(Loose, Q)",          // a sibling without a parent
      "M.addElementAfterInC(C, C)",               // one with a parent
      "M.addElementAfterInC(P, C)",               // the sibling's own parent
      "M.getParent()",
      "M.setFocus(C)",
      "M.setFocus(C, 1)",
      "M.isInFocus(C, C)",
  };
  for (const char* call : refused) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  EXPECT_EQ(Global("Children(P)"), "c|c") << "nothing changed";
  EXPECT_EQ(Global("M.getNumChildren(Q)"), "0");
  EXPECT_EQ(Global("select('#', M.getParent(Loose))"), "0");
}

TEST_F(LuiElementMethodsTest, FocusMarksThePathFromTheAncestors) {
  ASSERT_EQ(Run("R = New('r') A = New('a') B = New('b') Leaf = New('leaf') "
                "M.addElementToC(R, A) M.addElementToC(R, B) M.addElementToC(B, Leaf)"),
            "");
  EXPECT_EQ(Global("M.setFocus(Leaf, true)"), "true");
  EXPECT_EQ(Global("Names[M.getLastFocusedChild(R)] .. ' ' .. Names[M.getLastFocusedChild(B)]"), "b leaf");
  EXPECT_EQ(Global("tostring(M.isInFocus(Leaf)) .. tostring(M.isInFocus(B))"), "truefalse");
  EXPECT_EQ(Global("tostring(M.isChainInFocus(R)) .. tostring(M.isChainInFocus(A))"), "truefalse");
  EXPECT_EQ(Global("M.setFocus(Leaf, false)"), "false");
  EXPECT_EQ(Global("tostring(M.isChainInFocus(R))"), "false");
  EXPECT_EQ(Global("Names[M.getLastFocusedChild(R)]"), "b") << "unfocusing leaves the ancestors";
}

// Each store read back through its getter, and the switches that inherit down the tree.
TEST_F(LuiElementMethodsTest, PropertiesStoreWhatTheRowsAreGiven) {
  ASSERT_EQ(Run("E = New('e')"), "");
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"select('#', M.getRect(E))", "0"},  // never drawn
      {"select('#', M.getCurrentGlobalRect(E))", "0"},
      {"(function() M.setRectInC(E, 1, 2, 3) return table.concat({M.getRect(E)}, ',') end)()", "1,2,3,0"},
      {"(function() M.setRGB(E, 0.25, 0.5, 1) return table.concat({M.getCurrentRGBA(E)}, ',') end)()",
       "0.25,0.5,1,1"},
      {"(function() M.setAlphaMultiplierInC(E, 0.5) local a = select(4, M.getCurrentRGBA(E)) "
       "M.setAlphaMultiplierInC(E) return a .. ',' .. select(4, M.getCurrentRGBA(E)) end)()",
       "0.5,1"},
      {"(function() M.setLeftRightInC(E, true, false, -10, 20) M.setTopBottomInC(E, 1, nil, 5, 6) "
       "return table.concat({M.getLocalRect(E)}, ',') .. ' ' .. "
       "table.concat({tostring(M.GetAnchorData(E)), tostring(select(2, M.GetAnchorData(E))), "
       "tostring(select(3, M.GetAnchorData(E))), tostring(select(4, M.GetAnchorData(E)))}, ',') end)()",
       "-10,5,20,6 true,true,false,false"},
      {"(function() M.setUseStencil(E, true) local a = M.getUseStencil(E) M.setUseStencil(E, 1) "
       "return tostring(a) .. ',' .. tostring(M.getUseStencil(E)) end)()",
       "true,false"},  // only the boolean true switches it on
      {"M.animationTimeLeftInC(E)", "0"},
      {"M.getWidth(E) .. ',' .. M.getHeight(E)", "0,0"},
      {"M.getCurrentHorizontalAlignment(E)", "0"},
      {"select('#', M.getText(E))", "0"},  // no text yet
      {"(function() M.setTextInC(E, 'hello') return M.getText(E) end)()", "hello"},
      {"(function() M.setTextInC(E, 3) return type(M.getText(E)) .. M.getText(E) end)()", "string3"},
      {"type(M.getCurrentFont(E))", "userdata"},
      {"(function() local r = New('r') M.setLeftRightInC(r, false, false, 100, 1380) "
       "M.setTopBottomInC(r, false, false, 60, 780) return table.concat({M.RootPixelsToUnits(r, 190, 150)}, ',') end)()",
       "90,90"},  // 720 units over 720 pixels from (100, 60)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global(c.code), c.result) << c.code;
  }
  const char* const refused[] = {
      "M.setRGB(E, 1, 2)", "M.setRGB(E, 1, 2, 'x')", "M.setLeftRightInC(E, true, true, 1)",
      "M.setGlowState(E)", "M.setUseGameTime(E, 1)", "M.setUI3DWindow(E, {})", "M.GetAnchorData()",
      "M.setTextInC(E)", "M.setTextInC(E, {})", "M.setImage(E, 3)", "M.setImage(E, nil, 1)", "M.setImage()",
      "M.setEmblemId(E, 'x')", "M.setCharacterHandleInC(E, 3)", "M.setUsePulseFX(E, true)",
      "M.setUsePulseFX(E, true, 1)", "M.setEndTimeInC(E)",
  };
  for (const char* call : refused) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
}

// A child takes the parent's clock and motion when attached, over its whole subtree, unless it
// set its own; nil gives it the parent's again.
TEST_F(LuiElementMethodsTest, GameTimeAndMotionInheritUnlessSetExplicitly) {
  ASSERT_EQ(Run("P = New('p') C = New('c') G = New('g') Own = New('own') "
                "M.setUseGameTime(P, true) M.setUseMotion(P, true) M.setUseGameTime(Own, false) "
                "M.addElementToC(C, G) M.addElementToC(C, Own) M.addElementToC(P, C)"),
            "");
  // Inherited values are not readable through a row: ask the records through a test global.
  LUI_RegisterGlobal(L, "Clock", [](lua_State* s) {
    const LUIElement* e = LUI_ToElement(s, 1);
    lua_pushstring(s, e ? (std::to_string(e->props.useGameTime) + std::to_string(e->props.useMotion)).c_str() : "");
    return 1;
  });
  EXPECT_EQ(Global("Clock(C) .. ' ' .. Clock(G) .. ' ' .. Clock(Own)"), "11 11 01");
  ASSERT_EQ(Run("M.setUseGameTime(Own, nil)"), "");
  EXPECT_EQ(Global("Clock(Own)"), "11");
  ASSERT_EQ(Run("M.setUseGameTime(P, false)"), "");
  EXPECT_EQ(Global("Clock(P) .. ' ' .. Clock(G)"), "01 01");
}

// setUI3DWindow stores its window, and -1 clears the present bit.
TEST_F(LuiElementMethodsTest, TheUi3DWindowBitFollowsItsValue) {
  ASSERT_EQ(Run("E = New('e')"), "");
  LUIElement* e = nullptr;
  lua_getfield(L, LUA_GLOBALSINDEX, "E");
  e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Run("M.setUI3DWindow(E, 2)"), "");
  EXPECT_EQ(e->props.ui3DWindow, 2);
  EXPECT_NE(e->props.flags & (1ull << 26), 0u);
  ASSERT_EQ(Run("M.setUI3DWindow(E, -1)"), "");
  EXPECT_EQ(e->props.ui3DWindow, -1);
  EXPECT_EQ(e->props.flags & (1ull << 26), 0u);
}

// The rows that store into the record where no getter reads back.
TEST_F(LuiElementMethodsTest, ImageSlotsAndSwitchesLandInTheRecord) {
  ASSERT_EQ(Run("E = New('e')"), "");
  lua_getfield(L, LUA_GLOBALSINDEX, "E");
  LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(e, nullptr);
  static uint8_t s_material;
  lua_pushlightuserdata(L, &s_material);
  lua_setfield(L, LUA_GLOBALSINDEX, "Mat");
  ASSERT_EQ(Run("M.setImage(E, Mat)"), "");
  EXPECT_EQ(e->props.material, reinterpret_cast<const Material*>(&s_material));
  ASSERT_EQ(Run("M.setImage(E)"), "");
  EXPECT_EQ(e->props.material, LUI_GetDefaultMaterial()) << "alone: the default again";
  ASSERT_EQ(Run("M.setEmblemId(E, 42.7)"), "");
  EXPECT_EQ(e->props.spacing, 42u);
  ASSERT_EQ(Run("M.setEmblemId(E, 0) M.setEmblemId(E)"), "");
  EXPECT_EQ(e->props.spacing, 42u) << "0 and no id keep the slot";
  e->kindWord0 = 7;
  ASSERT_EQ(Run("M.setEndTimeInC(E, 90000.9)"), "");
  EXPECT_EQ(e->props.spacing, 90000u);
  EXPECT_EQ(e->kindWord0, 0u);
  ASSERT_EQ(Run("M.setUsePulseFX(E, 1, false)"), "(empty)") << "strict booleans";
  ASSERT_EQ(Run("M.setUsePulseFX(E, true, false)"), "");
  EXPECT_EQ(e->usePulseFX, 1);
  // The same text again changes nothing: the reference and the cached layout stay.
  ASSERT_EQ(Run("M.setTextInC(E, 'same')"), "");
  const int ref = e->textRef;
  e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  ASSERT_EQ(Run("M.setTextInC(E, 'same')"), "");
  EXPECT_EQ(e->textRef, ref);
  EXPECT_NE(e->props.flags & LUI_FLAG_LAYOUT_CACHED, 0u);
  ASSERT_EQ(Run("M.setTextInC(E, 'other')"), "");
  EXPECT_EQ(e->props.flags & LUI_FLAG_LAYOUT_CACHED, 0u);
}

// The full-screen root's blur follows the element; a collected blur element leaves none behind.
TEST_F(LuiElementMethodsTest, BlurIsTakenAtTheElementUntilItGoes) {
  LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(Run("B = ConstructLUIElement() M.setBlur(B, true)"), "");  // not kept by Names
  lua_getfield(L, LUA_GLOBALSINDEX, "B");
  const LUIElement* b = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(data->blurElement, b);
  EXPECT_TRUE(data->layoutDirty);
  EXPECT_TRUE(data->blurActive);
  data->blurStartTime = 0;
  ASSERT_EQ(Run("M.setBlur(New('other'), true)"), "");
  EXPECT_EQ(data->blurStartTime, 0) << "one blur element for another: no new fade";
  ASSERT_EQ(Run("M.setBlur(B, true) B = nil collectgarbage('collect')"), "");
  EXPECT_EQ(data->blurElement, nullptr);
}

}  // namespace
