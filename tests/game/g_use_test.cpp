// The script list of use candidates: ten entries at most, one per entity, teams by name, and
// entries leaving with their entity or with the level.

#include "game/g_use.h"

#include "g_level_fixture.h"
#include "game/g_entity.h"

namespace {

class ScriptedUseTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
  static uint32_t Str(const char* text) { return SL_GetString(text, 0); }
};

TEST_F(ScriptedUseTest, TheListHoldsTenEntitiesOnceEach) {
  GameEntity* ents[G_MAX_SCRIPTED_USE_ENTITIES + 1];
  for (GameEntity*& e : ents) e = G_Spawn();
  for (int i = 0; i <= G_MAX_SCRIPTED_USE_ENTITIES; i++) {
    G_AddScriptedUseEntity(ents[i], nullptr, 0, static_cast<float>(i));
  }
  ASSERT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES);
  for (int i = 0; i < G_MAX_SCRIPTED_USE_ENTITIES; i++) EXPECT_EQ(G_GetScriptedUseEntry(i)->entity, ents[i]) << i;
  EXPECT_EQ(G_GetScriptedUseEntry(G_MAX_SCRIPTED_USE_ENTITIES), nullptr);

  // An entity already listed is overwritten in place, even with the list full.
  G_AddScriptedUseEntity(ents[3], ents[0], Str("allies"), -50.0f);
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES);
  const ScriptedUseEntry* e = G_GetScriptedUseEntry(3);
  EXPECT_EQ(e->entity, ents[3]);
  EXPECT_EQ(e->user, ents[0]);
  EXPECT_EQ(e->score, -50.0f);
  EXPECT_EQ(e->team, 2);

  G_RemoveScriptedUseEntity(ents[3]);
  ASSERT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES - 1);
  EXPECT_EQ(G_GetScriptedUseEntry(3)->entity, ents[4]);
  EXPECT_EQ(G_GetScriptedUseEntry(8)->entity, ents[9]);
  G_RemoveScriptedUseEntity(ents[10]);  // never listed
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES - 1);
}

TEST_F(ScriptedUseTest, TeamsAreTakenByName) {
  struct Case {
    const char* team;
    int32_t expected;
  };
  for (const Case& c : {Case{"allies", 2}, Case{"axis", 1}, Case{"spectator", 0}, Case{"", 0}}) {
    GameEntity* e = G_Spawn();
    G_AddScriptedUseEntity(e, nullptr, Str(c.team), 1.0f);
    EXPECT_EQ(G_GetScriptedUseEntry(G_GetScriptedUseCount() - 1)->team, c.expected) << c.team;
  }
  GameEntity* e = G_Spawn();
  G_AddScriptedUseEntity(e, nullptr, 0, 1.0f);
  EXPECT_EQ(G_GetScriptedUseEntry(G_GetScriptedUseCount() - 1)->team, 0);
}

TEST_F(ScriptedUseTest, EntriesLeaveWithTheirEntityAndWithTheLevel) {
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  G_AddScriptedUseEntity(a, nullptr, 0, 1.0f);
  G_AddScriptedUseEntity(b, nullptr, 0, 2.0f);
  G_ReleaseEntity(a);
  ASSERT_EQ(G_GetScriptedUseCount(), 1);
  EXPECT_EQ(G_GetScriptedUseEntry(0)->entity, b);
  G_ShutdownLevel(true);
  StartLevel();
  EXPECT_EQ(G_GetScriptedUseCount(), 0);
}

}  // namespace
