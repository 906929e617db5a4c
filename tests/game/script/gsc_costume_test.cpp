// Costume arrays from script and from string tables, the costume-setting conventions and the
// controller behind a client slot.
#include <gtest/gtest.h>

#include <vector>

#include "database/db_test_support.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "playerdata/customization.h"

using namespace gsc_test;

namespace {

// Ids from 0x8000 up are invoked through Call with an entity number as self, and the lower ones
// through CallFunction, which has no self.
constexpr uint32_t SET_COSTUME = 0x84b6, DEFAULT_COSTUME = 0x2a7, VALID_COSTUME = 0x2a6, COSTUME_FROM_TABLE = 0x2d7,
                   CONTROLLER_INDEX = 0x8568;

// The four ids of a costume array on the result.
std::vector<int32_t> Costume(const Result& r) {
  // -999 marks a key the array did not hold, so a missing entry cannot pass for the default id 0.
  // A result that is no array comes back as an empty vector, which equals none of the four-element
  // expectations.
  std::vector<int32_t> out(4, -999);
  if (r.value.type != VAR_POINTER) return {};
  for (uint32_t c = Scr_GetFirstChild(r.value.u.pointerValue); c; c = Scr_GetNextSibling(r.value.u.pointerValue, c)) {
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(r.value.u.pointerValue, c));
    // The key decides the slot, not the order of the children. The range check comes before the
    // index because out has just four elements.
    if (key.type == VAR_INTEGER && key.u.intValue >= 0 && key.u.intValue < 4) {
      out[key.u.intValue] = Scr_GetChildValue(r.value.u.pointerValue, c).intValue;
    }
  }
  return out;
}

class CostumeTest : public BuiltinLevelTest {
 protected:
  // The ids the cases name are items of the costume tables; there are no models, so no defaults.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // The zone that is current after the base set-up is put back once the costume table has been
    // registered and read, so the cases run in that zone.
    const uint16_t zone = g_dbLoad.currentZone.load();
    BeginZone(1, "code_pre_gfx_mp", 0);
    TestRegisterStringTable("mp/costumeIdTable.csv",
                            "gender,a,,,3\ngender,b,,,5\nshirt,c,,,1\nshirt,d,,,6\nhead,e,,,5\nhead,f,,,7\ngloves,g,,,8\n");
    // Must follow the registration of the id table, since the ids the cases expect to be accepted
    // come from its rows.
    Customization_Init();
    g_dbLoad.currentZone = zone;
  }
  void TearDown() override {
    BuiltinLevelTest::TearDown();
    // Runs again after the level is gone, so that what SetUp built from the test table does not
    // carry over to the next test.
    Customization_Init();
  }
};

TEST_F(CostumeTest, CostumeArraysTakeKeysZeroToThree) {
  EXPECT_EQ(Costume(CallFunction(DEFAULT_COSTUME)), (std::vector<int32_t>{0, 0, 0, 0}));
  // Keys 0 to 3 stand for gender, shirt, head and gloves. The table has gender 5, shirt 6, head 7
  // and gloves 8, so all four ids pass; 99 in the next case matches no shirt row and becomes 0
  // while its neighbours stay.
  EXPECT_EQ(Costume(CallFunction(VALID_COSTUME, {A({I(5), I(6), I(7), I(8), I(9)})})),
            (std::vector<int32_t>{5, 6, 7, 8}))
      << "key 4 ignored";
  EXPECT_EQ(Costume(CallFunction(VALID_COSTUME, {A({I(5), I(99), I(7), I(8)})})), (std::vector<int32_t>{5, 0, 7, 8}))
      << "no such shirt: the default";
  EXPECT_TRUE(CallFunction(VALID_COSTUME, {A({I(5), S("shirt")})}).raised) << "a value that is no int";
  EXPECT_TRUE(CallFunction(VALID_COSTUME, {I(5)}).raised) << "no array";
}

TEST_F(CostumeTest, TableRowsNameTheirCategory) {
  // Item ids: 0x4000_2005 is a store item (bit 30) of group 1, id 5.
  TestRegisterStringTable("mp/costumes_test.csv", "head,10,1073750021\ngender,11,3\nshirt,12,8193\nnothing,13,4\n");
  // The group moves from bit 13 of the table's number to bit 16 of the result, and bit 30 is
  // dropped: 1073750021 is 0x40002005 and gives 0x10005, 8193 is 0x2001 and gives 0x10001. Row
  // order does not matter, the row with an unknown category is skipped, and gloves, which have no
  // row, stay 0.
  EXPECT_EQ(Costume(CallFunction(COSTUME_FROM_TABLE, {S("mp/costumes_test.csv"), I(2)})),
            (std::vector<int32_t>{3, 0x10001, 0x10005, 0}));
  EXPECT_EQ(Costume(CallFunction(COSTUME_FROM_TABLE, {S("mp/costumes_test.csv"), I(9)})),
            (std::vector<int32_t>{0, 0, 0, 0}))
      << "a column the table lacks";
  EXPECT_TRUE(CallFunction(COSTUME_FROM_TABLE, {S("mp/costumes_test.csv")}).raised);
}

TEST_F(CostumeTest, SettingCostumesNeedsAPlayerOrAgent) {
  GameEntity* player = Connected(0);
  EXPECT_FALSE(Call(SET_COSTUME, player->s.number, {A({I(1)}), S("defaultweapon_mp"), S("allies")}).raised);
  EXPECT_TRUE(Call(SET_COSTUME, player->s.number).raised) << "at least the costume";
  EXPECT_TRUE(Call(SET_COSTUME, G_Spawn()->s.number, {A({I(1)})}).raised) << "no client or agent";
  const Result requested = Call(0x84e6, player->s.number, {A({I(1), I(2)}), S("allies"), S("defaultweapon_mp"), S("")});
  EXPECT_EQ(requested.Int(), 1) << "nothing streams: every model is resident";
  EXPECT_TRUE(Call(0x84e6, player->s.number, {A({I(1)}), S("allies"), S("defaultweapon_mp")}).raised)
      << "exactly four arguments";
  const Result away = Call(CONTROLLER_INDEX, player->s.number);
  EXPECT_TRUE(away.raised) << "the server does not run here";
  EXPECT_EQ(Call(CONTROLLER_INDEX, player->s.number, {}, false).Int(), -1) << "the fallback after the refusal";
  // The server state is a global, so it is set for this one query and put back to SS_DEAD
  // afterwards; otherwise later tests would see a running server.
  g_sv.state = SS_GAME;
  EXPECT_EQ(Call(CONTROLLER_INDEX, player->s.number).Int(), -1) << "no local player owns the slot";
  g_sv.state = SS_DEAD;
}

}  // namespace
