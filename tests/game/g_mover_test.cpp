// The mover frame in the movers' test room: a mover is never blocked, its reached handler runs
// from the frame of its last step for as long as the trajectory stays run out, a mover moved by
// a tag link records its speed, players it carries get their pending push even when the area
// query misses them, entities lying on a moving brush mover hear "touching_platform", and the
// pending pushes of two movers. A handler that frees the mover is the last thing done to it.
#include "game/g_mover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/sv_world.h"
#include "core/math/math_vector.h"
#include "game/g_item.h"
#include "game/g_mover_room_fixture.h"
#include "game/g_records.h"
#include "game/g_scriptmover.h"
#include "game/g_spawn.h"
#include "game/g_taglink.h"

namespace {

class MoverFrameTest : public MoverRoomTest {
 protected:
  void SetUp() override {
    MoverRoomTest::SetUp();
    for (int i = 0; i < ENTITY_HANDLER_COUNT; i++) rows_[i] = g_entityHandlers[i];
    calls_.clear();
    blocked_ = 0;
    keepRunning_ = true;
  }
  void TearDown() override {
    G_SetEntityHandlers(nullptr);
    MoverRoomTest::TearDown();
  }
  // The script mover row with the test's reached and blocked handlers.
  void CountingRow() {
    rows_[ENTITY_HANDLER_SCRIPT_MOVER].reached = [](GameEntity* ent) {
      calls_.push_back(G_GetLevel()->time);
      if (!keepRunning_) BG_SetPosTrajectoryType(&ent->s.pos, TR_STATIONARY);
    };
    rows_[ENTITY_HANDLER_SCRIPT_MOVER].blocked = [](GameEntity*, GameEntity*) { ++blocked_; };
    G_SetEntityHandlers(rows_);
  }
  // A position trajectory of the test's own: linear to base + delta x seconds, for duration ms.
  static void Linear(GameEntity* ent, const float* delta, int32_t start, int32_t duration) {
    Trajectory& pos = ent->s.pos;
    pos.trType = TR_LINEAR_STOP;
    pos.trTime = start;
    pos.trDuration = duration;
    Vec3_Copy(ent->currentOrigin, pos.trBase);
    Vec3_Copy(delta, pos.trDelta);
  }

  static inline EntityCallbackSet rows_[ENTITY_HANDLER_COUNT];
  static inline std::vector<int32_t> calls_;
  static inline int blocked_ = 0;
  static inline bool keepRunning_ = true;
};

TEST_F(MoverFrameTest, TheDoorIsNeverBlockedByThePlayerItShoves) {
  Start("", {});
  CountingRow();
  GameEntity* door = Named("door");
  GameEntity* player = Player(0, 226, 0, 0);
  Frames(3);
  // 40 units a second for 0.8 s: the door's face passes where the player stood.
  const float delta[3] = {-40, 0, 0};
  Linear(door, delta, time_, 800);
  Frames(16);
  EXPECT_FLOAT_EQ(door->currentOrigin[0], 224.0f) << "the door went all the way";
  EXPECT_EQ(blocked_, 0);
  EXPECT_LT(player->client->ps.origin[0], 211.0f) << "the player went out of its way";
}

TEST_F(MoverFrameTest, TheReachedHandlerRunsFromTheLastStepUntilTheTrajectoryChanges) {
  Start("", {});
  CountingRow();
  GameEntity* lift = Named("lift");
  const float delta[3] = {0, 0, 100};
  const int32_t start = time_;
  Linear(lift, delta, start, 100);
  Frame();
  EXPECT_TRUE(calls_.empty()) << "still moving";
  Frame();
  ASSERT_EQ(calls_.size(), 1u) << "the frame of the last step";
  EXPECT_EQ(calls_[0], start + 100);
  EXPECT_FLOAT_EQ(lift->currentOrigin[2], 26.0f) << "and the last step was taken in it";
  Frame();
  keepRunning_ = false;
  Frame();
  Frames(2);
  EXPECT_EQ(calls_, (std::vector<int32_t>{start + 100, start + 150, start + 200}))
      << "every frame until the handler made it stationary";
}

TEST_F(MoverFrameTest, AnIdleMoverDoesNothing) {
  Start(NotifyPrinter("touching", "touching_platform", "e"), {"touching"});
  CountingRow();
  GameEntity* platform = Named("platform");
  GameEntity* crate = G_Spawn();
  const float on[3] = {0, -256, 18};
  G_SetEntityOrigin(crate, on);
  crate->s.eType = ET_ITEM;
  crate->box = {{0, 0, 0}, {1, 1, 1}};
  crate->contents = ITEM_CONTENTS;
  SV_LinkEntity(crate);
  Listen("touching", crate);
  const Bounds before = platform->absBounds;
  Frames(3);
  Flush();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(platform->absBounds.centre[2], before.centre[2]);
  EXPECT_EQ(platform->s.pos.trType, TR_STATIONARY);
}

TEST_F(MoverFrameTest, AMoverCarriedByATagLinkRecordsItsSpeed) {
  Start("", {});
  GameEntity* lift = Named("lift");
  GameEntity* marker = G_Spawn();
  const float at[3] = {-256, 0, 40};
  G_SetEntityOrigin(marker, at);
  SP_script_origin(marker);
  ASSERT_TRUE(G_EntityLinkTo(marker, lift, 0));
  const float delta[3] = {0, 0, 20};  // one unit a frame
  Linear(lift, delta, time_, 1000);
  Frames(2);
  EXPECT_FLOAT_EQ(marker->currentOrigin[2], 42.0f);
  EXPECT_FLOAT_EQ(marker->s.pos.trDelta[2], 20.0f) << "the frame's rise times 20";
  EXPECT_EQ(marker->s.pos.trType, TR_INTERPOLATE);
}

TEST_F(MoverFrameTest, ARiderOutOfTheAreaQueryStillGetsItsPush) {
  Start("", {});
  GameEntity* lift = Named("lift");
  GameEntity* player = Player(0, 300, 300, 0);
  player->client->ps.moverEntityNum = static_cast<int16_t>(lift->s.number);
  const float delta[3] = {0, 0, 20};
  Linear(lift, delta, time_, 1000);
  G_GetLevel()->time = time_ + 50;
  G_ClearMoverPushes();
  G_UpdateMoverEntity(lift);
  const PendingMoverPush* push = G_GetPendingMoverPush(0);
  EXPECT_EQ(push->moverNum, lift->s.number);
  EXPECT_FLOAT_EQ(push->displacement[2], 1.0f);
  EXPECT_EQ(player->client->ps.statusFlags & PSF_MOVER_PUSHED, 0u) << "it rides that mover: not pushed";
}

TEST_F(MoverFrameTest, WhatLiesOnAMovingPlatformHearsAboutIt) {
  Start(NotifyPrinter("touching", "touching_platform", "e"), {"touching"});
  GameEntity* platform = Named("platform");
  GameEntity* loose = G_Spawn();
  GameEntity* tied = G_Spawn();
  for (GameEntity* e : {loose, tied}) {
    const float on[3] = {e == loose ? 40.0f : -40.0f, -256, 17};
    G_SetEntityOrigin(e, on);
    e->s.eType = ET_ITEM;
    e->box = {{0, 0, 0}, {1, 1, 1}};
    e->contents = ITEM_CONTENTS;
    SV_LinkEntity(e);
    Listen("touching", e);
  }
  ASSERT_TRUE(G_EntityLinkTo(tied, platform, 0));
  const float delta[3] = {0, 0, 20};
  Linear(platform, delta, time_, 1000);
  Frames(4);
  Flush();
  // Moved in its frame before: from the second frame on, once a frame, the loose item only.
  const std::string line = "touching_platform " + std::to_string(platform->s.number) + "\n";
  EXPECT_EQ(Printed(), line + line + line);
}

TEST_F(MoverFrameTest, ASecondMoverTakesARiderOnlyFromAStillOne) {
  Start("", {});
  GameEntity* lift = Named("lift");
  GameEntity* door = Named("door");
  GameEntity* player = Player(0, 0, 0, 0);
  PlayerState* ps = &player->client->ps;
  const float d[3] = {1, 0, 0}, r[3] = {0, 0, 0};
  const struct {
    const char* name;
    float liftRate;
    bool taken;
  } cases[] = {{"the lift it rides moves", 20.0f, false}, {"the lift it rides stands", 0.0f, true}};
  for (const auto& c : cases) {
    ps->moverEntityNum = static_cast<int16_t>(lift->s.number);
    ps->statusFlags = 0;
    Vec3_Set(lift->s.pos.trDelta, 0, 0, c.liftRate);
    G_ClearMoverPushes();
    G_RecordMoverPush(player, door, d, r);
    const PendingMoverPush* push = G_GetPendingMoverPush(0);
    EXPECT_EQ(ps->moverEntityNum, c.taken ? door->s.number : lift->s.number) << c.name;
    EXPECT_EQ(push->moverNum, c.taken ? door->s.number : ENTITYNUM_NONE) << c.name;
    EXPECT_EQ((ps->statusFlags & PSF_MOVER_PUSHED) != 0, c.taken) << c.name;
  }
}

TEST_F(MoverFrameTest, TheEntityABoxIsStuckIn) {
  Start("", {});
  GameEntity* lift = Named("lift");
  GameEntity* probe = G_Spawn();
  probe->box = {{0, 0, 0}, {4, 2, 1}};  // tested as 4 x 4 x 4
  const struct {
    const char* name;
    float z;
    uint8_t type;
    uint32_t clipmask, contents;
    const GameEntity* stuckIn;
  } cases[] = {
      {"inside the lift", 12, ET_GENERAL, 0, 0, lift},
      {"just above it", 20.5f, ET_GENERAL, 0, 0, nullptr},
      {"above, but 4 of the box reach in", 19.5f, ET_GENERAL, 0, 0, lift},
      {"a body clip never sticks", 12, ET_GENERAL, 1, 0x4000000, nullptr},
      {"in the floor", -4, ET_GENERAL, 0, 0, &G_GetEntities()[ENTITYNUM_WORLD]},
  };
  for (const auto& c : cases) {
    const float at[3] = {-256, 0, c.z};
    probe->s.eType = c.type;
    probe->clipmask = c.clipmask;
    probe->contents = c.contents;
    EXPECT_EQ(G_TestEntityPosition(probe, at), c.stuckIn) << c.name;
  }
}

TEST_F(MoverFrameTest, AHandlerThatFreesTheMoverIsTheLastThingDoneToIt) {
  Start("", {});
  GameEntity* lift = Named("lift");
  // A full entity array hands the freed record out again at once.
  while (G_GetLevel()->num_entities < ENTITYNUM_WORLD) G_Spawn();
  rows_[ENTITY_HANDLER_SCRIPT_MOVER].reached = [](GameEntity* ent) {
    calls_.push_back(ent->s.number);
    G_ReleaseEntity(ent);
    GameEntity* again = G_Spawn();
    // The new entity in the record looks like a mover whose angles ran out.
    again->handlerId = ENTITY_HANDLER_SCRIPT_MOVER;
    again->s.apos.trType = TR_LINEAR_STOP;
  };
  G_SetEntityHandlers(rows_);
  const float delta[3] = {0, 0, 20};
  Linear(lift, delta, time_, 50);
  lift->s.apos.trType = TR_LINEAR_STOP;
  lift->s.apos.trTime = time_;
  lift->s.apos.trDuration = 50;
  const int number = lift->s.number;
  G_GetLevel()->time = time_ + 50;
  G_UpdateMoverEntity(lift);
  EXPECT_EQ(calls_, std::vector<int32_t>{number}) << "not again on the record's new entity";
  EXPECT_TRUE(G_GetEntities()[number].inUse);
}

}  // namespace
