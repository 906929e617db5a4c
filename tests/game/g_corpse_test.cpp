// The bodies of dead players and agents: the eight slots of each kind, which body a ninth one
// replaces, and how a falling body lands, slides off a wall or disappears.
#include "game/g_corpse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_entity.h"
#include "game/g_entity_pool.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"

namespace {

constexpr uint8_t TR_SCRIPT_GRAVITY = 13;
constexpr uint8_t TR_SCRIPT_INTERPOLATE = 14;
constexpr float kWallX = 200.0f;   // a wall's face
constexpr float kVoidX = 600.0f;   // where the floor is in contents that remove bodies

class CorpseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    G_InitCanonicalStrings();
    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);  // the floor's top at z = 0
    builder.AddBox(kWallX, -4096, 0, kWallX + 64, 4096, 512);
    builder.AddBox(kVoidX - 50, -50, -64, kVoidX + 50, 50, 100, G_CORPSE_RELEASE_CONTENTS);
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();
    GameTest_EmptyEntityPool(1000);
    // The first player stands at the origin.
    GameEntity* first = &G_GetEntities()[0];
    first->inUse = 1;
    first->codeClassname = scr_const.player;
  }
  void TearDown() override {
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
  }
  // A body of the corpse ring in its own player slot, at x.
  GameEntity* Body(float x) {
    GameEntity* ent = G_ReuseCorpseEntity();
    ent->s.eType = ET_CORPSE;
    const float at[3] = {x, 0, 0};
    G_SetEntityOrigin(ent, at);
    const int slot = G_AllocPlayerCorpseSlot();
    G_GetPlayerCorpseInfo(slot)->entnum = ent->s.number;
    return ent;
  }
  // A body falling under the script-controlled gravity from where it is, with the velocity.
  GameEntity* Falling(float x, float z, float vx, const float* angles) {
    GameEntity* ent = Body(x);
    ent->box.half[0] = ent->box.half[1] = 8.0f;
    ent->box.half[2] = 8.0f;
    ent->clipmask = 1;
    const float at[3] = {x, 0, z};
    G_SetEntityOrigin(ent, at);
    G_SetEntityAngles(ent, angles);
    ent->s.pos.trType = TR_SCRIPT_GRAVITY;
    ent->s.pos.trTime = G_GetLevel()->time;
    ent->s.pos.trDelta[0] = vx;
    SV_LinkEntity(ent);
    SlotOf(ent)->falling = 1;
    return ent;
  }
  static CorpseInfo* SlotOf(const GameEntity* ent) { return G_GetPlayerCorpseInfo(G_GetPlayerCorpseSlot(ent)); }
  // Frames of 50 ms until the body stops falling or n frames passed.
  void RunFrames(GameEntity* ent, int n) {
    const uint16_t number = ent->s.number;
    for (int i = 0; i < n && ent->inUse && ent->s.number == number; i++) {
      G_GetLevel()->time += 50;
      G_RunCorpse(ent);
      if (!SlotOf(ent)->falling) break;
    }
  }

  CmMapBuilder builder;
};

TEST_F(CorpseTest, SlotsAreTakenInOrderAndTheNinthReplacesTheFarthest) {
  // Distances from the first player: slot 3 is farthest, slots 5 and 6 tie behind it.
  const float xs[G_CORPSE_SLOTS] = {10, 20, 30, -900, 40, 500, -500, 60};
  GameEntity* bodies[G_CORPSE_SLOTS];
  for (int i = 0; i < G_CORPSE_SLOTS; i++) {
    bodies[i] = Body(xs[i]);
    EXPECT_EQ(G_GetPlayerCorpseSlot(bodies[i]), i);
  }
  const int ninth = G_AllocPlayerCorpseSlot();
  EXPECT_EQ(ninth, 3);
  EXPECT_FALSE(bodies[3]->inUse) << "the farthest body is released";
  EXPECT_EQ(G_GetPlayerCorpseInfo(3)->entnum, -1);
  // Equal distances go to the lowest slot.
  G_GetPlayerCorpseInfo(3)->entnum = bodies[0]->s.number;  // back to a near body
  EXPECT_EQ(G_AllocPlayerCorpseSlot(), 5);
  // Agent bodies have slots of their own.
  EXPECT_EQ(G_AllocAgentCorpseSlot(), 0);
}

TEST_F(CorpseTest, ReleasingABodyFreesOnlyItsOwnSlot) {
  GameEntity* a = Body(10);
  GameEntity* b = Body(20);
  EXPECT_EQ(G_GetPlayerCorpseSlot(b), 1);
  G_ReleaseEntity(b);
  EXPECT_EQ(G_GetPlayerCorpseInfo(1)->entnum, -1);
  EXPECT_EQ(G_GetPlayerCorpseInfo(0)->entnum, a->s.number);
  EXPECT_EQ(G_AllocPlayerCorpseSlot(), 1);
  // A body without a slot answers slot 0 but does not free it.
  GameEntity* stray = G_ReuseCorpseEntity();
  stray->s.eType = ET_CORPSE;
  EXPECT_EQ(G_GetPlayerCorpseSlot(stray), 0);
  G_ReleaseEntity(stray);
  EXPECT_EQ(G_GetPlayerCorpseInfo(0)->entnum, a->s.number);
}

TEST_F(CorpseTest, CorpseInfoFollowsTheCorpseIndex) {
  GameClient client{};
  AgentRecord agent{};
  GameEntity ent{};
  EXPECT_EQ(G_GetCorpseInfo(&ent), nullptr) << "neither a client nor an agent";
  ent.client = &client;
  const struct {
    int8_t index;
    bool found;
  } cases[] = {{0, true}, {7, true}, {8, false}, {G_CORPSE_NO_SLOT, false}, {-1, false}};
  for (const auto& c : cases) {
    client.ps.corpseIndex = c.index;
    EXPECT_EQ(G_GetCorpseInfo(&ent) != nullptr, c.found) << int{c.index};
    if (c.found) {
      EXPECT_EQ(G_GetCorpseInfo(&ent), G_GetPlayerCorpseInfo(c.index));
    }
  }
  ent.client = nullptr;
  ent.agent = &agent;
  agent.ps.corpseIndex = 2;
  EXPECT_EQ(G_GetCorpseInfo(&ent), G_GetAgentCorpseInfo(2));
}

TEST_F(CorpseTest, AFallingBodyLandsAndLiesAlongTheFloor) {
  const float angles[3] = {20.0f, 90.0f, 10.0f};
  GameEntity* body = Falling(0, 100, 0, angles);
  RunFrames(body, 40);
  ASSERT_TRUE(body->inUse);
  EXPECT_EQ(SlotOf(body)->falling, 0);
  EXPECT_EQ(body->s.pos.trType, TR_SCRIPT_INTERPOLATE);
  EXPECT_NEAR(body->currentOrigin[2], 8.0f, 0.5f) << "its box rests on the floor";
  EXPECT_FLOAT_EQ(body->s.pos.trDelta[2], 0.0f);
  EXPECT_EQ(body->s.refEntityNum, static_cast<int16_t>(ENTITYNUM_WORLD));
  EXPECT_NE(G_GetEntities()[ENTITYNUM_WORLD].flags & G_GAMEFLAG_REF_BY_ENTITY, 0u);
  // Level on a flat floor, still facing the same way.
  EXPECT_NEAR(body->currentAngles[0], 0.0f, 0.01f);
  EXPECT_NEAR(body->currentAngles[1], 90.0f, 0.01f);
  EXPECT_NEAR(body->currentAngles[2], 0.0f, 0.01f);
}

TEST_F(CorpseTest, AFallingBodyThatHitsAWallKeepsFalling) {
  const float angles[3] = {};
  GameEntity* body = Falling(kWallX - 20.0f, 300, 2000.0f, angles);
  G_GetLevel()->time += 50;
  G_RunCorpse(body);
  // Moved one unit off the wall, the fall starting again from there.
  EXPECT_EQ(SlotOf(body)->falling, 1);
  EXPECT_NEAR(body->currentOrigin[0], kWallX - 8.0f - 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(body->s.pos.trBase[0], body->currentOrigin[0]);
  EXPECT_EQ(body->s.pos.trTime, G_GetLevel()->time);
  EXPECT_FLOAT_EQ(body->s.pos.trDelta[0], 0.0f);
  RunFrames(body, 40);
  EXPECT_EQ(SlotOf(body)->falling, 0);
  EXPECT_NEAR(body->currentOrigin[2], 8.0f, 0.5f);
}

TEST_F(CorpseTest, ABodyThatFallsIntoRemovingContentsDisappears) {
  const float angles[3] = {};
  GameEntity* body = Falling(kVoidX, 120, 0, angles);
  const int slot = G_GetPlayerCorpseSlot(body);
  RunFrames(body, 40);
  EXPECT_FALSE(body->inUse);
  EXPECT_EQ(G_GetPlayerCorpseInfo(slot)->entnum, -1);
}

TEST_F(CorpseTest, ALinkedBodyFollowsItsParentAndOnlyAMissileResetsItsMotion) {
  for (const uint8_t parentType : {uint8_t{ET_GENERAL}, uint8_t{ET_MISSILE}}) {
    GameEntity* parent = G_Spawn();
    parent->s.eType = parentType;
    const float at[3] = {50, 0, 10};
    G_SetEntityOrigin(parent, at);
    GameEntity* body = Body(0);
    ASSERT_TRUE(G_LinkEntityToTag(body, parent, 0));
    const float moved[3] = {80, 0, 10};
    G_SetEntityOrigin(parent, moved);
    body->s.pos.trDelta[0] = 5.0f;
    body->s.apos.trDelta[1] = 7.0f;
    G_RunCorpse(body);
    EXPECT_FLOAT_EQ(body->currentOrigin[0], 80.0f) << int{parentType} << ": where its parent went";
    const bool missile = parentType == ET_MISSILE;
    EXPECT_FLOAT_EQ(body->s.pos.trDelta[0], missile ? 0.0f : 5.0f) << int{parentType};
    EXPECT_FLOAT_EQ(body->s.apos.trDelta[1], missile ? 0.0f : 7.0f) << int{parentType};
  }
}

}  // namespace
