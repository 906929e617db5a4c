// Entity records handed out and taken back: reuse after 500 ms or at the limit, the reserved
// numbers, the use count across releases, the corpse ring, children of a released parent, the
// references others keep, and the event carriers.
#include <vector>

#include "bgame/bg_entity_types.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_taglink.h"
#include "server/sv_game.h"
#include "support/expect_error.h"

namespace {

// Each test starts with a running level and steers the record numbers through num_entities: after
// SpawnUpTo(n) the highest number handed out is n - 1, and the next new record gets n. The level
// clock moves only where a test adds to it, so the reuse delay can be met to the millisecond.
class EntityTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
  GameLevel* level() { return G_GetLevel(); }
  // Gives the record by number whether or not it is in use, so tests can look at one after its
  // release.
  GameEntity* ent(int n) { return &G_GetEntities()[n]; }
  // Spawns until the entity count reaches n.
  void SpawnUpTo(int n) {
    while (level()->num_entities < n) G_Spawn();
  }
};

TEST_F(EntityTest, AFreedRecordWaits500MsUnlessTheNumbersRunOut) {
  SpawnUpTo(201);
  // Record 200 is the last of the 201, so a spawn that refuses it must give 201.
  G_ReleaseEntity(ent(200));
  level()->time += 100;
  EXPECT_EQ(G_Spawn()->s.number, 201) << "too young: a new number";
  // 100 + 400 makes exactly 500 ms, so the limit itself already allows reuse.
  level()->time += 400;
  EXPECT_EQ(G_Spawn()->s.number, 200) << "500 ms after its release";
  // At the limit a record freed this very moment is taken.
  SpawnUpTo(ENTITYNUM_WORLD);
  // No new number is left and the clock has not moved since this release, so the age check has to
  // give way.
  G_ReleaseEntity(ent(300));
  GameEntity* again = G_Spawn();
  EXPECT_EQ(again->s.number, 300);
  EXPECT_EQ(again->birthTime, level()->time);
  EXPECT_EQ(again->s.otherEntityNum, ENTITYNUM_NONE);
  EXPECT_EQ(level()->num_entities, ENTITYNUM_WORLD);
}

TEST_F(EntityTest, NoFreeRecordAtTheLimitIsADropError) {
  SpawnUpTo(ENTITYNUM_WORLD);
  // Nothing was released, so the free list is empty as well as the numbers being used up.
  Q7_EXPECT_COM_ERROR(G_Spawn(), 1, "\x1fG_Spawn: no free entities");
}

TEST_F(EntityTest, ReservedNumbersNeverReachTheFreeList) {
  G_InitEntity(ent(60));
  G_ReleaseEntity(ent(60));
  EXPECT_EQ(level()->firstFreeEnt, nullptr);
  EXPECT_EQ(ent(60)->useCount, 1u);
  // Long past the reuse delay: a reserved record that was wrongly listed would be handed out by
  // the spawns below.
  level()->time += 1000;
  for (int i = 0; i < 50; i++) EXPECT_GE(G_Spawn()->s.number, FIRST_REUSED_ENTITY);
}

// Two releases count the use twice but list the record once: two spawns get two records.
TEST_F(EntityTest, ADoubleReleaseCountsTwiceAndListsOnce) {
  // Numbers up to 202 are in use, so the third spawn below shows 203 only if the list is empty by
  // then.
  SpawnUpTo(203);
  G_ReleaseEntity(ent(200));
  G_ReleaseEntity(ent(202));
  G_ReleaseEntity(ent(200));
  EXPECT_EQ(ent(200)->useCount, 2u);
  level()->time += G_EVENT_REUSE_MSEC;
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  // The second release of 200 does not move it behind 202: records come back in the order of their
  // first release.
  EXPECT_EQ(a->s.number, 200);
  EXPECT_EQ(b->s.number, 202);
  EXPECT_EQ(c->s.number, 203) << "the list held each record once";
  // Spawning does not reset the use count; it still holds the two releases.
  EXPECT_EQ(a->useCount, 2u);
}

TEST_F(EntityTest, TheCorpseRingTurnsEveryEightCalls) {
  std::vector<int> numbers;
  for (int i = 0; i < 8; i++) numbers.push_back(G_ReuseCorpseEntity()->s.number);
  EXPECT_EQ(numbers, (std::vector<int>{42, 43, 44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(ent(42)->s.eFlags, 0x2) << "the toggle bit is flipped from the cleared record";
  // A stray bit makes the flags 0x42. Reuse keeps 0x42 & 0x2 = 0x2 and flips it, which gives 0.
  ent(42)->s.eFlags |= 0x40;
  GameEntity* ninth = G_ReuseCorpseEntity();
  EXPECT_EQ(ninth->s.number, 42);
  EXPECT_TRUE(ninth->inUse);
  EXPECT_EQ(ninth->useCount, 1u) << "released before its reuse";
  EXPECT_EQ(ninth->s.eFlags, 0) << "only the toggle bit, flipped";
}

TEST_F(EntityTest, ReleasingAParentLeavesItsChildrenUnlinkedAndInUse) {
  GameEntity* parent = G_Spawn();
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  // Two children, so the release has to get past the first one while it is unlinking.
  ASSERT_TRUE(G_LinkEntityToTag(b, parent, 0));
  ASSERT_TRUE(G_LinkEntityToTag(a, parent, 0));
  G_ReleaseEntity(parent);
  EXPECT_FALSE(parent->inUse);
  for (GameEntity* child : {a, b}) {
    EXPECT_TRUE(child->inUse);
    EXPECT_EQ(child->tagLink, nullptr);
  }
  EXPECT_EQ(parent->firstChild, nullptr);
}

TEST_F(EntityTest, AReleasedEntityIsForgottenByOthers) {
  GameEntity* target = G_Spawn();
  GameEntity* watcher = G_Spawn();
  // Set by hand, because the test writes refEntityNum directly.
  target->flags |= G_GAMEFLAG_REF_BY_ENTITY;
  watcher->s.refEntityNum = static_cast<int16_t>(target->s.number);
  G_ReleaseEntity(target);
  EXPECT_EQ(watcher->s.refEntityNum, ENTITYNUM_NONE);
  // Every agent slot forgets, not only the first six.
  for (int n = FIRST_AGENT_ENTITY; n < FIRST_AGENT_ENTITY + MAX_GAME_AGENTS; n++) {
    G_InitEntity(ent(n));
    ent(n)->s.eType = ET_AGENT;
  }
  // A gap in the middle of the agent slots: it must neither end the scan nor leave a hole in the
  // result, so the last entry is still the last slot.
  ent(FIRST_AGENT_ENTITY + 3)->s.eType = ET_GENERAL;
  uint16_t agents[MAX_GAME_AGENTS];
  const int count = G_AgentsThatForget(agents);
  ASSERT_EQ(count, MAX_GAME_AGENTS - 1);
  EXPECT_EQ(agents[count - 1], FIRST_AGENT_ENTITY + MAX_GAME_AGENTS - 1);
}

TEST_F(EntityTest, EventEntitiesCarryOneEventAndHideFromInactiveClients) {
  g_svs.clients[0].state = CS_ACTIVE;
  g_svs.clients[2].state = CS_ACTIVE;
  g_svs.clients[1].state = CS_PRIMED;
  const float centre[3] = {};
  SV_SetMapCenter(centre);
  const float origin[3] = {40000.5f, -3.9f, 0.2f};
  GameEntity* e = G_SpawnEventEntityAt(origin, EV_SOUND_ALIAS);
  // The client states are global; they are put back before the checks, as the mask is already
  // stored in the entity.
  g_svs.clients[0].state = g_svs.clients[1].state = g_svs.clients[2].state = CS_FREE;
  EXPECT_EQ(e->s.eType, uint32_t{ET_EVENTS} + uint32_t{EV_SOUND_ALIAS});
  EXPECT_EQ(e->freeAfterEvent, 1);
  EXPECT_EQ(e->eventTime, level()->time);
  // Clients 0 and 2 are active, so bits 0 and 2 are clear; the primed client 1 keeps its bit.
  EXPECT_EQ(e->s.clientMask, ~0u & ~0b101u);
  EXPECT_EQ(e->currentOrigin[0], 32667.0f) << "clamped into the world: 32768 - 1 - 100";
  // Fractions are cut towards zero: -3.9 becomes -3, not -4.
  EXPECT_EQ(e->currentOrigin[1], -3.0f);
  EXPECT_EQ(e->currentOrigin[2], 0.0f);
  EXPECT_FALSE(G_IsSoundEventOnEntity(e)) << "no related entity yet";
  GameEntity* speaker = G_Spawn();
  GameEntity* onSpeaker = G_SpawnEventEntityFor(origin, EV_SOUND_ALIAS, speaker);
  EXPECT_EQ(onSpeaker->s.otherEntityNum, speaker->s.number);
  EXPECT_TRUE(G_IsSoundEventOnEntity(onSpeaker));
  // A sound event on a sound event keeps no relation.
  EXPECT_EQ(G_SpawnEventEntityFor(origin, EV_SOUND_ALIAS, onSpeaker)->s.otherEntityNum, ENTITYNUM_NONE);
}

// A released record's name fields give their strings back: level starts would otherwise pile
// references onto every class name until the count overflows.
TEST_F(EntityTest, ReleaseDropsTheStringsOfItsFields) {
  const uint32_t name = SL_GetString("crate_lid", 0);
  // Counted after the test took its own reference, which keeps the string alive through the
  // release and is given back at the end.
  const int before = SL_GetRefCount(name);
  GameEntity* e = G_Spawn();
  Scr_SetString(&e->targetname, name);
  Scr_SetString(&e->classname, name);
  Scr_SetString(&e->codeClassname, name);
  EXPECT_EQ(SL_GetRefCount(name), before + 3);
  G_ReleaseEntity(e);
  EXPECT_EQ(SL_GetRefCount(name), before);
  SL_RemoveRefToString(name);
}

TEST_F(EntityTest, FindByIntFieldSkipsZeroAndFreeRecords) {
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  a->spawnFlags = 4;
  b->spawnFlags = 4;
  c->spawnFlags = 4;
  // Frees the record between the two others, so the search from a must step over it to reach c.
  G_ReleaseEntity(b);
  const size_t field = offsetof(GameEntity, spawnFlags);
  EXPECT_EQ(G_FindEntityByIntField(nullptr, field, 4), a);
  // The search resumes after the entity passed in, while null starts from the beginning.
  EXPECT_EQ(G_FindEntityByIntField(a, field, 4), c);
  EXPECT_EQ(G_FindEntityByIntField(c, field, 4), nullptr);
  EXPECT_EQ(G_FindEntityByIntField(nullptr, field, 0), nullptr) << "a zero field never matches";
}

}  // namespace
