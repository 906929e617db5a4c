// The builtin tables bound by id: every row registered and nothing else, the refusal of rows
// whose handlers are not built, and how a method finds its self.
#include <gtest/gtest.h>

#include <set>

#include "game/g_level.h"
#include "game/g_spawn.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_test_support.h"

namespace {

class BuiltinTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Scr_ClearBuiltins();
    int error = -1;
    EXPECT_EQ(GScr_RegisterAllFunctions(0, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(GScr_RegisterAllMethods(0, &error), 0);
  }
  void TearDown() override {
    Scr_ClearBuiltins();
    ScriptTest::TearDown();
  }
};

TEST_F(BuiltinTest, EveryRowFillsItsSlotAndNoOtherSlotIsFilled) {
  uint16_t ids[GSCR_BUILTIN_ROW_COUNT];
  ASSERT_EQ(GScr_GetBuiltinRows(ids, GSCR_BUILTIN_ROW_COUNT), 1590);
  const std::set<uint32_t> rows(ids, ids + GSCR_BUILTIN_ROW_COUNT);
  EXPECT_EQ(rows.size(), 1590u);
  int functions = 0, methods = 0;
  for (uint32_t id = 1; id <= SCR_BUILTIN_FUNCTION_COUNT; id++) {
    const bool filled = Scr_GetBuiltinFunction(id) != nullptr;
    EXPECT_EQ(filled, rows.count(id) == 1) << id;
    functions += filled;
  }
  for (uint32_t id = SCR_BUILTIN_METHOD_BASE; id < SCR_BUILTIN_METHOD_BASE + SCR_BUILTIN_METHOD_COUNT; id++) {
    const bool filled = Scr_GetBuiltinMethod(id) != nullptr;
    EXPECT_EQ(filled, rows.count(id) == 1) << std::hex << id;
    methods += filled;
  }
  EXPECT_EQ(functions, 587);
  EXPECT_EQ(methods, 1003);
  EXPECT_EQ(Scr_GetBuiltinFunction(0x19b), &GScr_GetEnt);
  EXPECT_EQ(Scr_GetBuiltinFunction(0x256), &GScr_PlaceOnGround);
}

// A row whose handler is not built: a script error in a running script, undefined outside.
TEST_F(BuiltinTest, RowsNotBuiltYetRefuse) {
  BuiltinFunction notBuilt = Scr_GetBuiltinFunction(0x133);
  BuiltinMethod notBuiltMethod = Scr_GetBuiltinMethod(0x84c1);
  ASSERT_NE(notBuilt, nullptr);
  ASSERT_NE(notBuiltMethod, nullptr);
  EXPECT_TRUE(RaisesScriptError([&] { notBuilt(); }));
  EXPECT_TRUE(RaisesScriptError([&] { notBuiltMethod(0, 0x4c1); }));
  const uint32_t before = g_scrVm.inCount;
  notBuilt();
  EXPECT_EQ(g_scrVm.inCount, before) << "nothing pushed";
}

TEST_F(BuiltinTest, MethodsFindTheirSelfByClass) {
  G_GetLevel()->gentities = G_GetEntities();
  GameEntity* player = &G_GetEntities()[4];
  GameClient client{};
  player->client = &client;
  player->s.clientNum = 4;
  G_GetEntities()[7].client = nullptr;  // an earlier test's level may have left its slots set
  constexpr uint32_t kHudElem = 1u << 16;
  EXPECT_EQ(Scr_GetEntitySelf(7), &G_GetEntities()[7]);
  EXPECT_TRUE(RaisesScriptError([] { Scr_GetEntitySelf(kHudElem | 7); }));
  EXPECT_EQ(Scr_GetEntitySelf(kHudElem | 7), nullptr) << "the fallback outside a script";
  EXPECT_TRUE(RaisesScriptError([] { Scr_GetPlayerSelf(7); })) << "no client";
  EXPECT_EQ(Scr_GetPlayerSelf(4), player);
  EXPECT_EQ(Scr_GetPlayerSelfClientNum(4), 4);
  EXPECT_EQ(Scr_GetPlayerSelfClientNum(7), -1);
  player->client = nullptr;
}

}  // namespace
