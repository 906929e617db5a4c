// The sentient pool: its limits and the reclaim of expendable script sentients, what freeing a
// sentient (directly or with its entity) clears, the level start, enemies, the team masks and the
// velocity a sentient moves at.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_fixture.h"
#include "bgame/bg_trajectory.h"
#include "vehicles/veh_record.h"

namespace {

// Drives the sentient pool directly, without running any game frames. A test puts down entities
// with At, gives them sentients through Sentient_ or a brain through Agent, calls one pool or
// enemy function, then reads the slots, handles, counters and brain records it should have
// changed. The pool, the handle nodes and the event listeners are shared by the whole level, so
// node counts are compared with a reading taken earlier in the same test. Time stands still unless
// SetTime moves it.
class SentientTest : public SentientLevelTest {};

TEST_F(SentientTest, ScriptSentientsAtTheirLimitReclaimOnlyAnExpendableOne) {
  // With -1 no loop index matches, so the script limit is filled with plain script sentients; with
  // 5 the sixth owner is expendable. Both passes run in one level, so the first must leave the
  // pool empty.
  for (int expendableSlot : {-1, 5}) {
    std::vector<GameEntity*> owners;
    for (int i = 0; i < SENTIENT_SCRIPT_LIMIT; i++) {
      owners.push_back(At(static_cast<float>(i)));
      ASSERT_NE(Sentient_(owners.back(), 1, i == expendableSlot ? SENTIENT_KIND_EXPENDABLE : SENTIENT_KIND_SCRIPT),
                nullptr);
    }
    GameEntity* late = At(100.0f);
    // The limit is already reached here. When the allocation fails, Sentient_ skips the setup,
    // which is why late->sentient is still null below.
    Sentient* s = Sentient_(late, 1, SENTIENT_KIND_SCRIPT);
    if (expendableSlot < 0) {
      EXPECT_EQ(s, nullptr) << "free slots are left, but none may be reclaimed";
      EXPECT_EQ(late->sentient, nullptr);
      // Asking for an expendable sentient does not lift the limit: the kind matters for being
      // reclaimed, not for getting a slot.
      EXPECT_EQ(Sentient_(At(101.0f), 1, SENTIENT_KIND_EXPENDABLE), nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      // Index 5 is right because an empty pool is filled from slot 0 upwards, so owner i sits in
      // slot i.
      EXPECT_EQ(Sentient_GetIndex(s), expendableSlot) << "the reclaimed slot is taken again";
      EXPECT_EQ(owners[expendableSlot]->sentient, nullptr) << "its entity lost its sentient";
      EXPECT_EQ(late->sentient, s);
    }
    for (int i = 0; i < SENTIENT_SCRIPT_LIMIT; i++) {
      if (i != expendableSlot) {
        EXPECT_NE(owners[i]->sentient, nullptr) << "only the expendable one goes";
      }
    }
    // Players and agents never reclaim, and do not count against the script limit.
    GameEntity* player = At(200.0f);
    // The client is lent to a plain entity while its sentient is made and taken back before the
    // entity is released.
    player->client = G_GetClient(0);
    EXPECT_NE(Sentient_(player, 2, SENTIENT_KIND_PLAYER), nullptr);
    player->client = nullptr;
    owners.push_back(late);
    owners.push_back(player);
    for (GameEntity* e : owners) G_ReleaseEntity(e);
    // A sentient left over here would shift the slots of the next pass, and the expendable one
    // would no longer sit in slot 5.
    ASSERT_EQ(Sentient_FirstInTeamMask(AI_TEAM_MASK_ALL), nullptr);
  }
}

TEST_F(SentientTest, ThePoolHolds66) {
  // Player sentients are used because script ones would stop at their own, lower limit. No entity
  // is attached, so allocation alone must mark a slot as taken.
  for (int i = 0; i < AI_MAX_SENTIENTS; i++) ASSERT_NE(Sentient_Alloc(SENTIENT_KIND_PLAYER), nullptr) << i;
  EXPECT_EQ(Sentient_Alloc(SENTIENT_KIND_PLAYER), nullptr);
  EXPECT_EQ(Sentient_Alloc(SENTIENT_KIND_SCRIPT), nullptr);
  // Slot 40 is now the one free slot in a full pool, so the next allocation has to return exactly
  // that address.
  Sentient_Free(&Sentient_GetPool()[40]);
  EXPECT_EQ(Sentient_Alloc(SENTIENT_KIND_PLAYER), &Sentient_GetPool()[40]);
}

TEST_F(SentientTest, FreeingASentientClearsWhatOthersKeepOfIt) {
  // Read before any handle is set. The watcher's enemy, a and b then take one node apiece, which
  // makes the 3 expected below.
  const int freeNodes = EntHandle_FreeNodeCount();
  const float here[3] = {0, 0, 0};
  BotBrain* brain = Agent(0, 1, here, {});
  GameEntity* target = At(50.0f);
  Sentient* s = Sentient_(target, 2);
  Sentient* watcher = brain->sentient;
  Sentient_SetEnemy(watcher, target, false);
  EXPECT_EQ(s->attackerCount, 1);
  AI_SentientEvent(brain, s, BRAIN_REASON_GUNSHOT);
  // Without a record to begin with, the later check that the time is back to 0 would prove
  // nothing.
  ASSERT_GT(Knows(brain, target).lastKnownTime, 0);
  watcher->trackedEntityNumbers[2] = target->s.number;
  SentientHandle a{}, b{};
  SentientHandle_SetSentient(&a, s);
  SentientHandle_SetSentient(&b, s);
  SentientHandle_SetSentient(&b, s);  // the same target takes no second node
  EXPECT_EQ(EntHandle_FreeNodeCount(), freeNodes - 3);

  // The slot number is kept because Knows goes through target->sentient, which the free sets to
  // null. Afterwards the record and the inUse flag can be reached by slot alone.
  const int slot = Sentient_GetIndex(s);
  Sentient_Free(s);
  for (const SentientHandle* h : {&a, &b}) {
    EXPECT_EQ(h->number, 0);
    EXPECT_EQ(h->node, 0);
  }
  EXPECT_EQ(EntHandle_GetEnt(&watcher->enemy), nullptr) << "the brain forgot its enemy";
  EXPECT_EQ(Brain_GetRecord(brain, &Sentient_GetPool()[slot])->lastKnownTime, 0);
  EXPECT_EQ(watcher->trackedEntityNumbers[2], 0u);
  EXPECT_EQ(target->sentient, nullptr);
  EXPECT_FALSE(Sentient_GetPool()[slot].inUse);
  EXPECT_EQ(EntHandle_FreeNodeCount(), freeNodes) << "every node is back";
}

TEST_F(SentientTest, ReleasingTheEntityFreesItsSentientAndItsListening) {
  const float here[3] = {0, 0, 0};
  Agent(0, 1, here, {scr_const.gunshot});
  GameEntity* agent = &G_GetEntities()[18];
  GameEntity* other = At(10.0f);
  Sentient* s = agent->sentient;
  Sentient_(other, 2);
  Sentient_SetEnemy(other->sentient, agent, false);
  EntHandle_SetEnt(&s->lastattacker, other);
  SentientHandle h{};
  SentientHandle_SetSentient(&h, s);
  // Read after the three handles are set, so the release has to raise the count by 3 instead of
  // bringing it back to an earlier value.
  const int freeNodes = EntHandle_FreeNodeCount();
  ASSERT_EQ(AI_GetEventListenerCount(), 1);
  G_ReleaseEntity(agent);
  EXPECT_EQ(h.number, 0);
  EXPECT_FALSE(s->inUse);
  EXPECT_EQ(AI_GetEventListenerCount(), 0);
  EXPECT_EQ(EntHandle_GetEnt(&other->sentient->enemy), nullptr) << "the entity's handles are cleared";
  EXPECT_EQ(EntHandle_FreeNodeCount(), freeNodes + 3) << "its own, its enemy's and the sentient handle's nodes";
  // The slot's next owner is not touched when what the old one named goes.
  GameEntity* next = At(20.0f);
  Sentient* reused = Sentient_(next, 1);
  ASSERT_EQ(reused, s);
  // The old owner's lastattacker sat at this same address and named the other entity. Had its node
  // stayed registered there, releasing that entity would wipe the new owner's handle, which names
  // someone else.
  EntHandle_SetEnt(&reused->lastattacker, At(30.0f));
  G_ReleaseEntity(other);
  EXPECT_NE(EntHandle_GetEnt(&reused->lastattacker), nullptr);
}

TEST_F(SentientTest, TheLevelStartFreesEverySentient) {
  const float here[3] = {0, 0, 0};
  Agent(0, 1, here, {scr_const.death});
  Sentient_(At(5.0f), 2);
  // Nothing is released by hand first, so shutting down and starting the level must itself empty
  // the pool, the listener list and the handles.
  G_ShutdownLevel(true);
  StartLevel();
  EXPECT_EQ(Sentient_FirstInTeamMask(AI_TEAM_MASK_ALL), nullptr);
  EXPECT_EQ(AI_GetEventListenerCount(), 0);
  // The free count tops out one below the node count, so this equality means that no handle is
  // still linked.
  EXPECT_EQ(EntHandle_FreeNodeCount(), ENT_HANDLE_NODE_COUNT - 1);
  Sentient* s = Sentient_(At(1.0f), 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Sentient_GetIndex(s), 0);
  EXPECT_EQ(G_GetLevel()->sentients, Sentient_GetPool());
}

TEST_F(SentientTest, SetupGivesTheDefaults) {
  GameEntity* ent = At(1.0f, 2.0f, 3.0f);
  Sentient* s = Sentient_(ent, 2);
  EXPECT_EQ(ent->sentient, s);
  EXPECT_EQ(s->ent, ent);
  EXPECT_EQ(s->team, 2u);
  EXPECT_EQ(s->maxvisibledist, 20000.0f);
  EXPECT_EQ(s->attackeraccuracy, 1.0f);
  EXPECT_EQ(s->avoidanceboundshalfsize[2], 120.0f);
  // At places the entity before the setup runs, so the z of 3 shows that the position at setup
  // time is kept.
  EXPECT_EQ(s->startOrigin[2], 3.0f);
  EXPECT_EQ(s->flags, 0);
  EXPECT_EQ(Sentient_(At(0.0f), 2, SENTIENT_KIND_EXPENDABLE)->flags, SENTIENT_FLAG_EXPENDABLE);
}

// A team mate in range learns of the enemy through "new_enemy": a second after the choice, or at
// once when the sentient turns to another enemy first.
TEST_F(SentientTest, ANewEnemyIsToldToTheTeam) {
  const float near[3] = {100, 0, 0};
  BotBrain* mate = Agent(0, 1, near, {scr_const.enemy});
  GameEntity* chooser = At(0.0f);
  Sentient* s = Sentient_(chooser, 1);
  GameEntity* first = At(500.0f);
  GameEntity* second = At(600.0f);
  Sentient_(first, 2);
  Sentient_(second, 2);
  SetTime(2000);
  Sentient_SetEnemy(s, first, true);
  EXPECT_EQ(first->sentient->attackerCount, 1);
  // The announcement falls due 1000 ms after the choice: 2000 + 1000 = 3000.
  EXPECT_EQ(s->newEnemyEventTime, 3000u);
  EXPECT_EQ(Knows(mate, first).lastKnownTime, 0) << "not before the second has passed";

  SetTime(2500);
  // The switch comes at 2500, before the 3000 deadline, so the news of the first enemy is sent now
  // instead of being lost. The second enemy gets its own deadline, 2500 + 1000 = 3500.
  Sentient_SetEnemy(s, second, true);
  EXPECT_EQ(Knows(mate, first).lastKnownReason, BRAIN_REASON_NEW_ENEMY) << "told at once on the switch";
  EXPECT_EQ(Knows(mate, first).lastKnownTime, 2500);
  EXPECT_EQ(first->sentient->attackerCount, 0);
  EXPECT_EQ(second->sentient->attackerCount, 1);

  SetTime(3400);
  Sentient_SetEnemy(s, second, true);
  EXPECT_EQ(Knows(mate, second).lastKnownTime, 0) << "the same enemy again: not due yet";
  SetTime(3500);
  // Setting the same enemy again is what checks the deadline here. At 3400 it has not come; at
  // exactly 3500 it has, and the time drops to 0, which means nothing is pending.
  Sentient_SetEnemy(s, second, true);
  EXPECT_EQ(Knows(mate, second).lastKnownTime, 3500) << "due: told";
  EXPECT_EQ(s->newEnemyEventTime, 0u);
  EXPECT_EQ(second->sentient->attackerCount, 1) << "the same enemy is counted once";

  Sentient_SetEnemy(s, nullptr, true);
  EXPECT_EQ(second->sentient->attackerCount, 0);
  EXPECT_EQ(EntHandle_GetEnt(&s->enemy), nullptr);
}

TEST_F(SentientTest, TeamMasksSelectInSlotOrder) {
  Sentient* free = Sentient_(At(0.0f), 0);
  Sentient* axis = Sentient_(At(1.0f), 1);
  Sentient* allies = Sentient_(At(2.0f), 2);
  Sentient* axis2 = Sentient_(At(3.0f), 1);
  // Bit n of a mask selects team n. The sentients take slots 0 to 3 in the order made, so the
  // allies one in slot 2 comes between the two axis ones: the walk goes by slot and does not group
  // by team.
  const struct {
    uint32_t mask;
    std::vector<Sentient*> visited;
  } cases[] = {
      {0, {}},
      {1u << 0, {free}},
      {1u << 1, {axis, axis2}},
      {AI_TEAM_MASK_AXIS_ALLIES, {axis, allies, axis2}},
      {AI_TEAM_MASK_ALL, {free, axis, allies, axis2}},
  };
  for (const auto& c : cases) {
    std::vector<Sentient*> seen;
    for (Sentient* s = Sentient_FirstInTeamMask(c.mask); s; s = Sentient_NextInTeamMask(s, c.mask)) seen.push_back(s);
    EXPECT_EQ(seen, c.visited) << c.mask;
  }
}

TEST_F(SentientTest, TheMoveVelocityIsTheAgentsTheVehiclesOrTheTrajectorys) {
  SetTime(1000);
  Vehicle veh{};
  veh.vel[0] = 7.0f;
  veh.vel[1] = -3.0f;
  const struct {
    const char* what;
    bool agent, vehicle;
    uint32_t trType;
    float expected[3];
  } cases[] = {
      {"an agent: its player's velocity over its vehicle's", true, true, TR_LINEAR, {1, 2, 3}},
      {"a vehicle", false, true, TR_LINEAR, {7, -3, 0}},
      {"a mover on a linear trajectory", false, false, TR_LINEAR, {0, 40, 0}},
      {"a still entity", false, false, TR_STATIONARY, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    GameEntity* ent = At(0.0f);
    AgentRecord agent{};
    agent.ps.velocity[0] = 1.0f;
    agent.ps.velocity[1] = 2.0f;
    agent.ps.velocity[2] = 3.0f;
    if (c.agent) ent->agent = &agent;
    if (c.vehicle) ent->vehicle = &veh;
    ent->s.pos.trType = c.trType;
    // On a linear trajectory the velocity is trDelta itself, so the 500 ms already travelled do
    // not change the 40. The stationary row carries the same delta and must still give 0.
    ent->s.pos.trTime = 500;
    ent->s.pos.trDelta[1] = 40.0f;
    Sentient* s = Sentient_(ent, 1);
    float v[3];
    Sentient_GetMoveVelocity(s, v);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(v[i], c.expected[i]) << c.what << " [" << i << "]";
    Sentient_Free(s);
    // The agent record is a local of this pass while the entity lives on in the level, so the
    // pointer must be taken off before the record goes out of scope.
    ent->agent = nullptr;
    ent->vehicle = nullptr;
  }
}

}  // namespace
