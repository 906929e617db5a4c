/*
 * Drives the element pools from Lua scripts and checks the outcome on both sides: live counts and
 * element fields in C++, globals in Lua. Each test goes through StartWithTreeRows, which starts
 * the runtime, notes how many elements exist already and registers small tree functions; the
 * scripts then create, link and drop elements. Live() subtracts that first count, so the numbers
 * in the tests are those of their own elements. What changes the start itself, such as the loaded
 * frontend zone, has to come before it.
 */
#include <gtest/gtest.h>

#include <random>

#include "ui/lui/lui_test_support.h"

namespace {

class LuiElementTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
  }
  // The count has to be taken straight after Start, before a script makes an element, because
  // Live() subtracts it for the rest of the test. Scripts read the same number as Roots when they
  // fill a pool to an exact size.
  void StartWithTreeRows() {
    Start();
    roots_ = LUI_CountLiveElements();
    lua_pushnumber(L, roots_);
    lua_setfield(L, LUA_GLOBALSINDEX, "Roots");
    // Tree rows for the tests: the element methods are not these tests' concern.
    LUI_RegisterGlobal(L, "Attach", [](lua_State* s) {
      LUIElement* parent = LUI_ToElement(s, 1);
      LUIElement* child = LUI_ToElement(s, 2);
      if (!parent || !child) return luaL_error(s, "");
      LUI_AddChild(parent, child, s);
      return 0;
    });
    LUI_RegisterGlobal(L, "Detach", [](lua_State* s) {
      LUIElement* child = LUI_ToElement(s, 1);
      // An element without a parent is left alone, so the churn script can detach at random
      // without tracking links.
      if (!child || !child->parent) return 0;
      LUI_RemoveChild(child->parent, child, s);
      return 0;
    });
    LUI_RegisterGlobal(L, "HasParent", [](lua_State* s) {
      LUIElement* e = LUI_ToElement(s, 1);
      lua_pushboolean(s, e && e->parent);
      return 1;
    });
    LUI_RegisterGlobal(L, "SlotOf", [](lua_State* s) {
      LUIHandle handle;
      LUI_ToHandle(s, 1, &handle);
      lua_pushnumber(s, handle.index);
      return 1;
    });
  }
  // Elements besides the two roots.
  int Live() { return LUI_CountLiveElements() - roots_; }
  int roots_ = 0;
};

TEST_F(LuiElementTest, ANewElementCarriesItsInitialValuesAndItsOwnFieldTable) {
  StartWithTreeRows();
  ASSERT_EQ(Run("E = ConstructLUIElement(); E.label = 'x'"), "");
  lua_getfield(L, LUA_GLOBALSINDEX, "E");
  const LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->props.flags, LUI_ELEMENT_INITIAL_FLAGS);
  EXPECT_EQ(e->props.depth, -1.0f);
  EXPECT_EQ(e->props.alpha, 1.0f);
  EXPECT_EQ(e->props.ui3DWindow, -1);
  EXPECT_EQ(e->textRef, LUI_NOREF);
  EXPECT_EQ(e->referenceSlot, LUI_NOREF);
  EXPECT_EQ(Global("E.label"), "x");
  EXPECT_EQ(Global("type(E.m_references)"), "table");
  EXPECT_EQ(Global("type(E.m_eventHandlers)"), "table");
  EXPECT_EQ(Global("rawequal(getmetatable(E), getmetatable(ConstructLUIElement()))"), "false");
}

TEST_F(LuiElementTest, AFullPoolCollectsThenRaisesTheEmptyError) {
  StartWithTreeRows();
  EXPECT_EQ(roots_, 2);
  // With 2 roots the loop makes 1700 - 2 = 1698 elements. Held keeps them all reachable, so the
  // collections tried by the next construction free nothing.
  ASSERT_EQ(Run("Held = {} for i = 1, 1700 - Roots do Held[i] = ConstructLUIElement() end"), "");
  EXPECT_EQ(Live(), 1698);
  EXPECT_EQ(Run("ConstructLUIElement()"), "(empty)");
  // Garbage makes room: the second attempt after the collections succeeds.
  ASSERT_EQ(Run("Held = nil"), "");
  EXPECT_EQ(Run("Kept = ConstructLUIElement()"), "");
  EXPECT_EQ(Live(), 1);
}

TEST_F(LuiElementTest, TheOverflowPoolTakesTheElementAfterTheFirst1700) {
  LUI_FrontendZoneLoaded();
  StartWithTreeRows();
  // Slots count from 0: 2 roots and 1699 held elements take slots 0 to 1700, so the last one held
  // is the first past the 1700 slots of the main pool.
  ASSERT_EQ(Run("Held = {} for i = 1, 1701 - Roots do Held[i] = ConstructLUIElement() end"), "");
  EXPECT_EQ(Global("SlotOf(Held[#Held])"), "1700");
  EXPECT_EQ(Global("SlotOf(Held[#Held - 1])"), "1699");
}

TEST_F(LuiElementTest, GenerationsSkipEveryValueAFreeLinkCanHold) {
  StartWithTreeRows();
  // A takes 65535, the largest 16-bit value. B then gets 1701 rather than a wrapped 0, which
  // leaves out 0 to 1700.
  LUI_SetElementGenerationForTest(65535);
  ASSERT_EQ(Run("A = ConstructLUIElement(); B = ConstructLUIElement()"), "");
  for (auto [name, generation] : {std::pair{"A", 65535}, std::pair{"B", 1701}}) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    LUIHandle handle;
    ASSERT_TRUE(LUI_ToHandle(L, -1, &handle));
    lua_pop(L, 1);
    EXPECT_EQ(handle.generation, generation) << name;
  }
}

TEST_F(LuiElementTest, StaleAndForeignHandlesFindNoElement) {
  StartWithTreeRows();
  ASSERT_EQ(Run("A = ConstructLUIElement()"), "");
  lua_getfield(L, LUA_GLOBALSINDEX, "A");
  LUIHandle saved;
  ASSERT_TRUE(LUI_ToHandle(L, -1, &saved));
  // A userdata of another kind with the very same bytes.
  memcpy(lua_newuserdata(L, sizeof(saved)), &saved, sizeof(saved));
  EXPECT_NE(LUI_ToElement(L, -2), nullptr);
  EXPECT_EQ(LUI_ToElement(L, -1), nullptr) << "a foreign userdata fails by its metatable";
  // Both values have to leave the stack: a reference there would keep A alive through the
  // collection below, and its slot would not be free for B.
  lua_pop(L, 2);
  ASSERT_EQ(Run("A = nil; collectgarbage('collect'); B = ConstructLUIElement()"), "");
  lua_pushlightuserdata(L, &saved);
  EXPECT_EQ(LUI_ToElement(L, -1), nullptr) << "the slot was reused under a new generation";
  lua_pop(L, 1);
  for (const char* value : {"nil", "42", "'text'", "{}"}) {
    ASSERT_EQ(Run(std::string("V = ") + value), "");
    lua_getfield(L, LUA_GLOBALSINDEX, "V");
    EXPECT_EQ(LUI_ToElement(L, -1), nullptr) << value;
    lua_pop(L, 1);
  }
}

// A parent collected while a script still holds its child leaves the child unlinked.
TEST_F(LuiElementTest, CollectingALinkedElementUnlinksItsParentAndChildren) {
  StartWithTreeRows();
  // Only Child is global. Once the chunk ends no variable reaches p, q or q's two children, so one
  // collection takes the 5 live elements down to 1.
  ASSERT_EQ(Run("local p = ConstructLUIElement(); Child = ConstructLUIElement(); Attach(p, Child);"
                "local q = ConstructLUIElement(); Attach(q, ConstructLUIElement()); Attach(q, ConstructLUIElement())"),
            "");
  EXPECT_EQ(Global("HasParent(Child)"), "true");
  EXPECT_EQ(Live(), 5);
  ASSERT_EQ(Run("collectgarbage('collect')"), "");
  EXPECT_EQ(Live(), 1) << "parents and their unheld children go together";
  EXPECT_EQ(Global("HasParent(Child)"), "false");
  ASSERT_EQ(Run("Attach(ConstructLUIElement(), Child); Detach(Child)"), "");
  EXPECT_EQ(Global("HasParent(Child)"), "false");
}

TEST_F(LuiElementTest, TreeChurnKeepsEveryLinkValid) {
  StartWithTreeRows();
  // Dropping an element from Pool does not detach it, so collections meet garbage that is still
  // linked to held elements. Attach also gets children that already have a parent. Step is global
  // so that a failure can print how far the script came.
  ASSERT_EQ(Run(R"(
    for seed = 1, 60 do math.randomseed(seed)
    Pool = {}
    for step = 1, 6000 do
      Step = step
      local r = math.random(4)
      if r == 1 or #Pool < 2 then
        Pool[#Pool + 1] = ConstructLUIElement()
      elseif r == 2 then
        local a, b = Pool[math.random(#Pool)], Pool[math.random(#Pool)]
        if a ~= b then Attach(a, b) end
      elseif r == 3 then
        Detach(Pool[math.random(#Pool)])
      else
        table.remove(Pool, math.random(#Pool))
      end
      if step % 500 == 0 then collectgarbage('collect') end
    end
    Pool = nil
    collectgarbage('collect')
    end
  )"),
            "") << Global("Step");
  EXPECT_EQ(Live(), 0);
}

TEST_F(LuiElementTest, FinalisersDoNothingOnceTheRuntimeIsDown) {
  StartWithTreeRows();
  ASSERT_EQ(Run("Held = {} for i = 1, 10 do Held[i] = ConstructLUIElement() end"), "");
  LUI_Shutdown();
  EXPECT_EQ(Live(), 10) << "the pools are reset at the next start instead";
  // roots_ still holds the first start's count, so 0 below also means that the second start made
  // as many roots as the first.
  Start();
  EXPECT_EQ(Live(), 0);
}

}  // namespace
