// Entity lookup by number, the missile test, local-to-world coordinates and the trajectory
// test, called by id as scripts call them.
#include <gtest/gtest.h>

#include <vector>

#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"

using namespace gsc_test;

namespace {

constexpr uint32_t GET_ENT_BY_NUM = 0x40, IS_MISSILE = 0x30, LOCAL_TO_WORLD_COORDS = 0x81b4,
                   IS_TRAJECTORY_TYPE_12_TO_14 = 0x81e3, SET_ENTITY_FLAG_D = 0x83fa, CLEAR_ENTITY_FLAG_D = 0x83fb;

class EntityBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
};

TEST_F(EntityBuiltinTest, EntitiesByNumber) {
  GameEntity* ent = G_Spawn();
  const Result found = CallFunction(GET_ENT_BY_NUM, {I(ent->s.number)});
  ASSERT_EQ(found.value.type, VAR_POINTER);
  EXPECT_EQ(found.value.u.pointerValue, Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY));

  GameEntity* gone = G_Spawn();
  const int goneNumber = gone->s.number;
  G_ReleaseEntity(gone);
  for (int n : {2048, -1, goneNumber}) {
    const Result r = CallFunction(GET_ENT_BY_NUM, {I(n)});
    EXPECT_FALSE(r.raised) << n;
    EXPECT_FALSE(r.pushed) << n << ": undefined";
  }
}

TEST_F(EntityBuiltinTest, MissilesAndTrajectories) {
  GameEntity* missile = G_Spawn();
  missile->s.eType = ET_MISSILE;
  GameEntity* plain = G_Spawn();
  EXPECT_EQ(CallFunction(IS_MISSILE, {E(missile)}).Int(), 1);
  EXPECT_EQ(CallFunction(IS_MISSILE, {E(plain)}).Int(), 0);
  EXPECT_EQ(CallFunction(IS_MISSILE, {I(4)}).Int(), 0) << "a number is no missile";

  const struct {
    uint32_t type;
    int32_t expected;
  } rows[] = {{11, 0}, {12, 1}, {14, 1}, {15, 0}};
  for (const auto& row : rows) {
    plain->s.pos.trType = row.type;
    EXPECT_EQ(Call(IS_TRAJECTORY_TYPE_12_TO_14, plain->s.number).Int(), row.expected) << row.type;
  }
}

TEST_F(EntityBuiltinTest, LocalToWorldUsesForwardRightUp) {
  GameEntity* ent = G_Spawn();
  ent->currentOrigin[0] = 10;
  ent->currentAngles[1] = 90;  // facing +y: right is +x
  const Result r = Call(LOCAL_TO_WORLD_COORDS, ent->s.number, {V(1, 2, 3)});
  const std::vector<float> v = r.Vector();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0], 12, 1e-4f);
  EXPECT_NEAR(v[1], 1, 1e-4f);
  EXPECT_NEAR(v[2], 3, 1e-4f);
}

TEST_F(EntityBuiltinTest, FlagDSwitchesOnlyItsBit) {
  GameEntity* ent = G_Spawn();
  ent->s.eFlags = 0x1;
  EXPECT_FALSE(Call(SET_ENTITY_FLAG_D, ent->s.number).raised);
  EXPECT_EQ(static_cast<uint32_t>(ent->s.eFlags), 0x10000001u);
  EXPECT_FALSE(Call(CLEAR_ENTITY_FLAG_D, ent->s.number).raised);
  EXPECT_EQ(ent->s.eFlags, 0x1);
}

}  // namespace
