// Placed scriptables on the server with their entities: what the spawned entity is, how a
// damage-over-time state drives the entity's think, and how an explosion event reaches the
// scriptables around it (through the explosion queue) only when its inner damage is above 0.
#include <gtest/gtest.h>

#include <vector>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_entity.h"
#include "game/g_entity_pool.h"
#include "game/g_frame.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_scriptable.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"

namespace {

// Runs placed scriptables on real entities of an emptied pool. The fixture builds one definition
// with two states, gives it to each instance, and lets G_InitScriptablesFrom spawn the entities.
// The tests then move the level time and call the think, or apply damage and run the explosion
// queue, and read the outcome from the part states. Events are written byte by byte at record
// offsets, of which the first four belong to the kind. The installed map points into the fixture's
// storage and the test's event vectors, so it is cleared before those go away.
ScriptableEventDef Event(uint32_t kind, std::vector<std::pair<int, uint8_t>> bytes) {
  ScriptableEventDef e{};
  e.kind = kind;
  for (const auto& [at, value] : bytes) e.data[at - 4] = value;
  return e;
}

class ScriptableEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    // The string table was just reset, so the canonical strings have to be made again before any
    // entity uses them.
    G_InitCanonicalStrings();
    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();
    // The level time starts at 1000, and the think times expected below count from it.
    GameTest_EmptyEntityPool(1000);
    model.radius = 40;
    // Centre 40 with half height 40 puts the model between z 0 and z 80, standing on its origin.
    model.bounds.centre[2] = 40;
    model.bounds.halfSize[0] = model.bounds.halfSize[1] = 16;
    model.bounds.halfSize[2] = 40;
  }
  // The map is dropped first, then whatever is still linked leaves the world, and only then does
  // the server lose its entity array.
  void TearDown() override {
    G_InitScriptablesFrom(nullptr);
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
  }
  // Two states of the given healths, the first with events; the instances at the x positions.
  void Place(std::vector<ScriptableEventDef>* first, std::vector<ScriptableEventDef>* second,
             const std::vector<float>& xs) {
    states[0].health = 25;
    states[0].damageMask = SCRIPTABLE_DAMAGE_ANY;
    // Only pointers are kept here, so the caller's vectors must live as long as the map is
    // installed.
    states[0].events = first->data();
    states[0].eventCount = static_cast<uint8_t>(first->size());
    states[1].health = 40;
    states[1].damageMask = SCRIPTABLE_DAMAGE_ANY;
    states[1].events = second->data();
    states[1].eventCount = static_cast<uint8_t>(second->size());
    part.states = states;
    part.stateCount = 2;
    part.flags = SCRIPTABLE_PART_SERVER_TIMERS;
    // Timers take 4 bytes: slot A stays at offset 0 and slot B is at 4, which leaves the offsets
    // from 8 on for the events' own timers.
    part.timerSlotB = 4;
    def.model = &model;
    def.parts = &part;
    def.partCount = def.serverPartCount = def.replicatedPartCount = 1;
    def.eventDataSize = 16;
    // The vectors get their full size before the loop takes addresses into them; growing them
    // later would leave the instances with stale pointers.
    instances.assign(xs.size(), {});
    partStates.assign(xs.size(), {});
    eventData.assign(xs.size() * 16, 0);
    for (size_t i = 0; i < xs.size(); i++) {
      instances[i].def = &def;
      instances[i].origin[0] = xs[i];
      instances[i].partStates = &partStates[i];
      instances[i].eventData = &eventData[i * 16];
    }
    // The reserved count stays 0, so all instances count as placed and each gets an entity.
    map.instanceCount = map.serverCount = static_cast<uint32_t>(xs.size());
    map.instances = instances.data();
    G_InitScriptablesFrom(&map);
  }
  GameEntity* EntityOf(int i) { return &G_GetEntities()[instances[i].entityNumber]; }

  CmMapBuilder builder;
  XModel model{};
  ScriptableStateDef states[2] = {};
  ScriptablePartDef part{};
  ScriptableDef def{};
  std::vector<ScriptableInstance> instances;
  std::vector<ScriptablePartState> partStates;
  std::vector<uint8_t> eventData;
  ScriptableMapData map{};
};

TEST_F(ScriptableEntityTest, APlacedInstanceGetsADestructibleEntity) {
  std::vector<ScriptableEventDef> none;
  Place(&none, &none, {64});
  // An assertion, because EntityOf uses this number as an index into the entity array.
  ASSERT_LT(instances[0].entityNumber, SCRIPTABLE_NO_ENTITY);
  const GameEntity* ent = EntityOf(0);
  EXPECT_EQ(ent->s.eType, ET_SCRIPTMOVER);
  EXPECT_EQ(ent->handlerId, 24);
  EXPECT_TRUE(ent->takeDamage);
  EXPECT_TRUE(ent->linked);
  EXPECT_EQ(ent->contents, 0x2080u) << "a model without brushes";
  EXPECT_EQ(ent->box.half[2], 40.0f) << "the model's bounds";
  // The word holds the index plus 1, so instance 0 is stored as 1 and 0 can mean no scriptable.
  EXPECT_EQ(ent->s.typeData[SCRIPTABLE_TD_INDEX], 1u);
  EXPECT_EQ(ent->currentOrigin[0], 64.0f);
  int index = -1;
  EXPECT_TRUE(G_GetScriptableIndex(ent, &index));
  EXPECT_EQ(index, 0);
}

TEST_F(ScriptableEntityTest, DamageOverTimeRunsThroughTheEntitysThink) {
  // 10 every 500 ms, the timer at data offset 8.
  std::vector<ScriptableEventDef> dot = {
      Event(SCRIPTABLE_EVENT_DAMAGE_OVER_TIME, {{8, 10}, {10, 0xF4}, {11, 0x01}, {14, 8}})};
  std::vector<ScriptableEventDef> none;
  Place(&dot, &none, {0});
  GameEntity* ent = EntityOf(0);
  // The first tick is due one interval after the start: 1000 + 500, the interval being the bytes
  // 0xF4, 0x01 = 0x01F4.
  EXPECT_EQ(ent->nextThink, 1500);
  const int times[] = {1500, 2000, 2500};
  for (int t : times) {
    G_GetLevel()->time = t;
    G_CallThinkIfDue(ent);
  }
  EXPECT_EQ(BG_ScriptablePartState(partStates[0]), 1) << "the third tick empties the 25";
  // Health goes 25, 15, 5, and the last tick overshoots by 5, which the next state pays: 40 - 5 =
  // 35.
  EXPECT_EQ(partStates[0].health, 35);
}

TEST_F(ScriptableEntityTest, AnExplosionReachesItsNeighboursOnlyWithInnerDamage) {
  for (const int inner : {0, 100}) {
    SCOPED_TRACE(inner);
    // Each pass places its instances anew, so it needs an empty pool again.
    GameTest_EmptyEntityPool(1000);
    std::vector<ScriptableEventDef> none;
    // Radius 256, outer 10, inner as given.
    std::vector<ScriptableEventDef> explode = {
        Event(SCRIPTABLE_EVENT_EXPLOSION, {{12, 0}, {13, 1}, {14, 10}, {16, static_cast<uint8_t>(inner)}})};
    Place(&none, &explode, {0, 128});
    G_ResetScriptableExplosionQueue();
    const float point[3] = {0, 0, 40};
    // The 100 is more than the 25 of state 0, so the part enters state 1, whose event is the
    // explosion.
    G_ApplyScriptableDamage(EntityOf(0), nullptr, nullptr, 0, point, point, 1, 0, false, 0, 100, 0, 0);
    ASSERT_EQ(BG_ScriptablePartState(partStates[0]), 1);
    EXPECT_EQ(G_PendingScriptableExplosions(), inner ? 1 : 0) << "the blast of a scriptable waits for the queue";
    EXPECT_EQ(BG_ScriptablePartState(partStates[1]), 0) << "nothing reaches the neighbour before the queue runs";
    G_RunScriptableExplosionQueue();
    // From (0, 0, 80) to the neighbour at 128: 46 of the blast, 126 as splash, less its
    // distance's share, for its two states with health: 131, more than both states hold.
    EXPECT_EQ(BG_ScriptablePartState(partStates[1]), inner ? 1 : 0);
    // Without inner damage the neighbour keeps its 25; with it, 131 exceeds 25 + 40 = 65 and the
    // health stops at 0.
    EXPECT_EQ(partStates[1].health, inner ? 0 : 25);
    EXPECT_EQ(G_PendingScriptableExplosions(), 0) << "the neighbour's own blast ran in the same loop";
    // The explode vector dies at the end of the pass, so the map that points to it must be gone by
    // then.
    G_InitScriptablesFrom(nullptr);
  }
}

}  // namespace
