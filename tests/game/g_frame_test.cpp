// The level frame: the think rule, parents before children once each (cycles and long chains
// included), entities freed during the frame, event entities kept until seen, stale queued
// triggers, objective visibility and the server physics substeps.
#include <cmath>
#include <vector>

#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_trigger.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/phys_step.h"
#include "support/expect_error.h"

namespace {

std::vector<int> s_thinkOrder;
GameEntity* s_victim = nullptr;

void RecordThink(GameEntity* ent) { s_thinkOrder.push_back(ent->s.number); }
void ReleaseVictim(GameEntity* ent) {
  RecordThink(ent);
  if (s_victim) G_ReleaseEntity(s_victim);
}

// Rows: 0 none, 1 record, 2 record and release the victim, 20 release on think.
EntityCallbackSet s_rows[ENTITY_HANDLER_COUNT];

class FrameTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    s_rows[1].think = RecordThink;
    s_rows[2].think = ReleaseVictim;
    s_rows[20].think = G_ReleaseEntity;
    G_SetEntityHandlers(s_rows);
    s_thinkOrder.clear();
    s_victim = nullptr;
  }
  GameEntity* Thinker(int next, uint8_t row = 1) {
    GameEntity* e = G_Spawn();
    e->handlerId = row;
    e->nextThink = next;
    return e;
  }
  void Frame() { G_RunLevelFrame(G_GetLevel()->time + 50); }
  // Hand-made links, cycles included, that the link code would refuse; they are taken off
  // again before the level releases its entities.
  std::vector<TagLink> links = std::vector<TagLink>(MAX_GENTITIES);
  void TearDown() override {
    for (int i = 0; i < MAX_GENTITIES; i++) {
      if (G_GetEntities()[i].tagLink == &links[i]) G_GetEntities()[i].tagLink = nullptr;
    }
    LevelTest::TearDown();
  }
  void Link(GameEntity* child, GameEntity* parent) {
    TagLink* l = &links[child->s.number];
    l->parent = parent;
    child->tagLink = l;
  }
};

TEST_F(FrameTest, ThinkRunsWhenDueAndOnlyThen) {
  const int now = G_GetLevel()->time + 50;
  GameEntity* due = Thinker(now);
  GameEntity* never = Thinker(0);
  GameEntity* later = Thinker(now + 50);
  GameEntity* negative = Thinker(-5);
  Frame();
  ASSERT_EQ(s_thinkOrder, std::vector<int>{due->s.number});
  EXPECT_EQ(due->nextThink, 0);
  EXPECT_EQ(later->nextThink, now + 50);
  (void)never;
  (void)negative;
  Frame();
  EXPECT_EQ(s_thinkOrder, (std::vector<int>{due->s.number, later->s.number}));
}

TEST_F(FrameTest, AThinkWithoutHandlerIsALevelError) {
  Thinker(G_GetLevel()->time + 50, 3);
  Q7_EXPECT_COM_ERROR(Frame(), 1, "NULL ent->think");
}

TEST_F(FrameTest, ReleasedAtItsThinkAndItsNumberReusedLater) {
  GameEntity* e = Thinker(G_GetLevel()->time + 50, 20);
  const int number = e->s.number;
  Frame();
  EXPECT_FALSE(e->inUse);
  EXPECT_EQ(e->useCount, 1u);
  // A freed record younger than 500 ms waits while fresh numbers remain.
  EXPECT_NE(G_Spawn()->s.number, number);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(G_Spawn()->s.number, number);
}

TEST_F(FrameTest, ParentsRunFirstAndEveryEntityOnce) {
  GameEntity* childLow = Thinker(G_GetLevel()->time + 50);
  GameEntity* childLow2 = Thinker(G_GetLevel()->time + 50);
  GameEntity* parent = Thinker(G_GetLevel()->time + 50);
  GameEntity* grandParent = Thinker(G_GetLevel()->time + 50);
  Link(childLow, parent);
  Link(childLow2, parent);
  Link(parent, grandParent);
  Frame();
  EXPECT_EQ(s_thinkOrder, (std::vector<int>{grandParent->s.number, parent->s.number, childLow->s.number,
                                            childLow2->s.number}));
}

TEST_F(FrameTest, CyclesAndLongChainsEndWithoutRecursion) {
  GameEntity* a = Thinker(G_GetLevel()->time + 50);
  GameEntity* b = Thinker(G_GetLevel()->time + 50);
  Link(a, b);
  Link(b, a);
  // A chain over every free number, each linked to the next one.
  std::vector<GameEntity*> chain;
  while (G_GetLevel()->num_entities < ENTITYNUM_WORLD) chain.push_back(Thinker(G_GetLevel()->time + 50));
  for (size_t i = 0; i + 1 < chain.size(); i++) Link(chain[i], chain[i + 1]);
  Frame();
  ASSERT_EQ(s_thinkOrder.size(), chain.size() + 2);
  // a runs its parent b first, and b's parent a has already been taken.
  EXPECT_EQ(s_thinkOrder[0], b->s.number);
  EXPECT_EQ(s_thinkOrder[1], a->s.number);
  EXPECT_EQ(s_thinkOrder[2], chain.back()->s.number);
  EXPECT_EQ(s_thinkOrder.back(), chain.front()->s.number);
}

TEST_F(FrameTest, AnEntityFreedDuringTheFrameIsSkipped) {
  GameEntity* killer = Thinker(G_GetLevel()->time + 50, 2);
  s_victim = Thinker(G_GetLevel()->time + 50);
  Frame();
  EXPECT_EQ(s_thinkOrder, std::vector<int>{killer->s.number});
  EXPECT_FALSE(s_victim->inUse);
}

TEST_F(FrameTest, EventEntitiesLiveUntilTheyHaveBeenSeen) {
  GameEntity* ev = G_Spawn();
  ev->s.eType = 20;
  ev->freeAfterEvent = 1;
  ev->eventTime = G_GetLevel()->time;
  for (int i = 0; i < 6; i++) {
    Frame();  // 300 ms after the event it is still kept
    ASSERT_TRUE(ev->inUse) << i;
  }
  Frame();
  EXPECT_FALSE(ev->inUse);
}

TEST_F(FrameTest, StaleAndFullTriggerQueues) {
  GameEntity* trigger = G_Spawn();
  GameEntity* activator = G_Spawn();
  G_QueueTrigger(trigger, activator);
  G_ReleaseEntity(activator);
  for (int i = 1; i < MAX_PENDING_TRIGGERS; i++) G_QueueTrigger(trigger, trigger);
  EXPECT_EQ(G_GetLevel()->pendingTriggerCount, MAX_PENDING_TRIGGERS);
  G_QueueTrigger(trigger, trigger);  // full: delivered at once, not queued
  EXPECT_EQ(G_GetLevel()->pendingTriggerCount, MAX_PENDING_TRIGGERS);
  Frame();
  EXPECT_EQ(G_GetLevel()->pendingTriggerCount, 0);
  EXPECT_EQ(G_GetLevel()->currentTriggerCount, 0);
}

TEST_F(FrameTest, ObjectivesReachTheClientsTheirModeNames) {
  GameLevel* level = G_GetLevel();
  for (int c = 0; c < 3; c++) {
    G_InitEntity(&G_GetEntities()[c]);
    G_GetClient(c)->cs.csMember06 = c == 2 ? 2u : 1u;
  }
  const struct {
    uint32_t mode, value, invert;
    bool seen[3];
  } cases[] = {
      {0, 1, 0, {false, true, false}},  {0, 1, 1, {true, false, true}},   {1, 0, 0, {true, true, true}},
      {1, 2, 0, {false, false, true}},  {2, 0x5, 0, {true, false, true}}, {3, 0, 0, {true, true, true}},
      {4, 0, 0, {false, false, false}},
  };
  for (const auto& c : cases) {
    ObjectiveSlot& slot = level->objectives[7];
    slot = {};
    slot.type = 1;
    slot.origin[0] = 12.0f;
    slot.srMember02 = c.mode;
    slot.visibilityValue = c.value;
    slot.invertFlag = c.invert;
    for (int i = 0; i < 3; i++) G_GetClient(i)->ps.subRecords[7].type = 9;
    G_UpdateClientObjectives();
    for (int i = 0; i < 3; i++) {
      const ObjectiveSlot& copy = G_GetClient(i)->ps.subRecords[7];
      EXPECT_EQ(copy.type, c.seen[i] ? 1u : 0u) << "mode " << c.mode << " value " << c.value << " client " << i;
      if (c.seen[i]) {
        EXPECT_EQ(copy.origin[0], 12.0f);
      }
    }
  }
}

TEST_F(FrameTest, TheServerWorldStepsInItsSubsteps) {
  const struct {
    int substeps;
  } cases[] = {{0}, {1}, {2}, {3}, {50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.substeps);
    // The setting's range starts at 1; a value of 0 is put in place as a stored one would be.
    Dvar_FindByHash(PHYS_DVAR_SERVER_SUBSTEPS)->current.integer = c.substeps;
    PhysBodyUserData* data = Phys_AllocBodyUserData(PHYS_WORLD_SERVER);
    *data = {};
    wqBodyDef def = {};
    def.position = wqVec(0, 0, 1000);
    def.rotation = wqQuat_Identity();
    def.inertiaScale = 1.0f;
    def.gravityScale = 1.0f;
    def.active = 1;
    def.userData = reinterpret_cast<uint64_t>(data);
    const wqBodyHandle ball = wqBody_Create(Phys_GetLibraryWorld(PHYS_WORLD_SERVER), def);
    wqFixtureDef f = {};
    f.density = 1.0f;
    f.filter = {1, 0xFFFFFFFFu, 0};
    f.updateMass = 1;
    f.shapeKind = WQ_SHAPE_SPHERE;
    f.sphere.radius = 4.0f;
    wqFixture_Create(ball, f);
    Frame();
    // n steps of dt = 0.05 / n: the speed gains g dt each step before the move, so the drop is
    // g dt^2 n (n + 1) / 2.
    const double dt = c.substeps ? 0.05 / c.substeps : 0.0;
    const double drop = 800.0 * dt * dt * c.substeps * (c.substeps + 1) / 2.0;
    EXPECT_NEAR(wqBody_GetLinearVelocity(ball).z, c.substeps ? -40.0f : 0.0f, 0.01f);
    EXPECT_NEAR(1000.0 - wqBody_GetPosition(ball).z, drop, 1e-3);
    wqBody_Destroy(ball);
    Phys_FreeBodyUserData(PHYS_WORLD_SERVER, data);
  }
  Dvar_SetIntByHash(PHYS_DVAR_SERVER_SUBSTEPS, "", 3);
}

}  // namespace
