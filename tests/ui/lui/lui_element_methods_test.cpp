// The UIElement rows as the scripts' element class reaches them: the tree they build, the
// order priorities give, focus along the ancestors and the refusals of the strict rows.

#include <string>

#include "lui_test_support.h"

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

}  // namespace
