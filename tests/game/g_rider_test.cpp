// Riding the movers of the test room, players moving through their commands: the lift carries
// a player standing on it, the door shoves one in its way ("player_pushed"), a player that
// cannot be placed is reported to both ("unresolved_collision"), the rotating platform turns
// the view of a rider and carries a grenade round its centre while a rocket only slides, and
// the pose query the shared rules ask the server.
#include "game/g_rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "collision/sv_world.h"
#include "core/math/math_vector.h"
#include "game/g_missile.h"
#include "game/g_mover.h"
#include "game/g_mover_room_fixture.h"

namespace {

// The movers' scripts: the lift up 64 units at one unit a frame, the door 32 units toward the
// room's middle in 0.8 s, the door 300 units toward the east wall in 1.5 s, the platform a
// quarter turn while it slides 40 units along x, both in 1 s; the lift up 10 units in 0.5 s,
// deleted by its "movedone".
std::string Movers() {
  return "function rise\n  CheckParamsEnd\n  PushFloat 3.2\n  PushU8 64\n  PushSelf\n  CallBuiltinMethod2 #33453\n"
         "  Pop\n  End\n"
         "function open\n  CheckParamsEnd\n  PushFloat 0.8\n  PushInt -32\n  PushSelf\n"
         "  CallBuiltinMethod2 #33451\n  Pop\n  End\n"
         "function squeeze\n  CheckParamsEnd\n  PushFloat 1.5\n  PushInt 300\n  PushSelf\n"
         "  CallBuiltinMethod2 #33451\n  Pop\n  End\n"
         "function turn\n  CheckParamsEnd\n  PushFloat 1\n  PushU8 90\n  PushSelf\n  CallBuiltinMethod2 #33459\n"
         "  Pop\n  PushFloat 1\n  PushU8 40\n  PushSelf\n  CallBuiltinMethod2 #33451\n  Pop\n  End\n"
         "function vanish\n  CheckParamsEnd\n  PushFloat 0.5\n  PushU8 10\n  PushSelf\n  CallBuiltinMethod2 #33453\n"
         "  Pop\n  PushString \"movedone\"\n  PushSelf\n  WaitTill\n  PopToFrame\n  PushSelf\n"
         "  CallBuiltinMethod0 #32769\n  Pop\n  End\n" +
         NotifyPrinter("pushed", "player_pushed", "ev") + NotifyPrinter("stuck", "unresolved_collision", "e");
}

class RiderTest : public MoverRoomTest {
 protected:
  void StartRoom() {
    Start(Movers(), {"rise", "open", "squeeze", "turn", "vanish", "pushed", "stuck"});
    lift_ = Named("lift");
    door_ = Named("door");
    platform_ = Named("platform");
  }
  // Frames until the player stands: the ground its movement found, and the mover it rides.
  void Settle(GameEntity* player) {
    Frames(4);
    ASSERT_NE(player->client->ps.groundEntityNum, ENTITYNUM_NONE);
  }
  GameEntity* lift_ = nullptr;
  GameEntity* door_ = nullptr;
  GameEntity* platform_ = nullptr;
};

TEST_F(RiderTest, APlayerOnTheLiftRisesWithItFrameByFrame) {
  StartRoom();
  // Dropped from a unit above, the player comes to rest on the lift as on any floor.
  GameEntity* player = Player(0, -256, 0, 17);
  Settle(player);
  PlayerState* ps = &player->client->ps;
  EXPECT_EQ(ps->groundEntityNum, lift_->s.number);
  EXPECT_EQ(ps->moverEntityNum, lift_->s.number);
  Listen("pushed", lift_);
  Listen("stuck", lift_);
  Listen("stuck", player);
  const float z0 = ps->origin[2];
  EXPECT_NEAR(z0, 16.0f, 0.2f);
  RunOn(lift_, "rise");
  for (int k = 1; k <= 10; k++) {
    Frame();
    EXPECT_NEAR(ps->origin[2], z0 + k, 0.01f) << "frame " << k;
    EXPECT_NEAR(player->currentOrigin[2], z0 + k, 0.01f) << "frame " << k;
  }
  EXPECT_EQ(ps->moverEntityNum, lift_->s.number);
  EXPECT_EQ(ps->statusFlags & PSF_MOVER_PUSHED, 0u);
  Flush();
  EXPECT_EQ(Printed(), "") << "riding is no push";
}

TEST_F(RiderTest, ALiftDeletedByItsMovedoneLetsItsRiderFall) {
  StartRoom();
  GameEntity* player = Player(0, -256, 0, 17);
  Settle(player);
  PlayerState* ps = &player->client->ps;
  ASSERT_EQ(ps->moverEntityNum, lift_->s.number);
  const int lift = lift_->s.number;
  RunOn(lift_, "vanish");
  Frames(10);
  EXPECT_NEAR(ps->origin[2], 26.0f, 0.2f) << "carried to the top";
  Frames(2);
  EXPECT_FALSE(G_GetEntities()[lift].inUse) << "deleted in its movedone";
  // Nothing holds the rider up now: it lands on the floor and rides nothing.
  Frames(20);
  EXPECT_NEAR(ps->origin[2], 0.0f, 0.2f);
  EXPECT_EQ(ps->groundEntityNum, ENTITYNUM_WORLD);
  EXPECT_EQ(ps->moverEntityNum, ENTITYNUM_NONE);
}

TEST_F(RiderTest, TheDoorShovesAPlayerStandingInItsWay) {
  StartRoom();
  GameEntity* player = Player(0, 226, 0, 0);
  Settle(player);
  Listen("pushed", door_);
  RunOn(door_, "open");
  Frames(16);
  Flush();
  // The door's displacement of one frame (2 units along -x) times 1/0.88.
  const std::string first = "player_pushed 0 (-2.27273, 0, 0)\n";
  EXPECT_EQ(Printed().substr(0, first.size()), first);
  EXPECT_LT(player->client->ps.origin[0], 206.0f) << "out of the door's way";
}

TEST_F(RiderTest, ARiderThatCannotBePlacedIsReportedToBoth) {
  StartRoom();
  GameEntity* player = Player(0, 486, 0, 0);
  Settle(player);
  Listen("stuck", player);
  Listen("stuck", door_);
  RunOn(door_, "squeeze");
  Frames(30);
  Flush();
  const std::string printed = Printed();
  EXPECT_NE(printed.find("unresolved_collision " + std::to_string(door_->s.number) + "\n"), std::string::npos)
      << "the rider hears of the mover" << printed;
  EXPECT_NE(printed.find("unresolved_collision 0\n"), std::string::npos) << "the mover hears of the rider" << printed;
}

TEST_F(RiderTest, NoReportForAFreeFlyerOrAnInvisibleBlocker) {
  StartRoom();
  Listen("stuck", door_);
  GameEntity* player = Player(0, 0, 200, 0);
  GameEntity* invisible = G_Spawn();
  invisible->s.eType = ET_INVISIBLE;
  const struct {
    const char* name;
    uint8_t pmType;
    int other;
    bool reported;
  } cases[] = {
      {"a player", PM_TYPE_NORMAL, ENTITYNUM_WORLD, true},
      {"movement type 3", PM_TYPE_NOCLIP_LEVEL, ENTITYNUM_WORLD, false},
      {"stuck in an invisible entity", PM_TYPE_NORMAL, invisible->s.number, false},
  };
  for (const auto& c : cases) {
    const size_t before = Printed().size();
    player->client->ps.pm_type = c.pmType;
    G_NotifyUnresolvedCollision(door_, player, c.other);
    Flush();
    EXPECT_EQ(Printed().size() > before, c.reported) << c.name;
  }
}

TEST_F(RiderTest, ARiderOnTheTurningPlatformTurnsItsView) {
  StartRoom();
  GameEntity* player = Player(0, 0, -256, 16);
  Settle(player);
  PlayerState* ps = &player->client->ps;
  EXPECT_EQ(ps->moverEntityNum, platform_->s.number);
  const float yaw0 = ps->deltaAngles[1];
  RunOn(platform_, "turn");
  Frames(5);
  // A quarter turn in 20 frames: 4.5 degrees a frame.
  EXPECT_NEAR(ps->deltaAngles[1] - yaw0, 22.5f, 0.01f);
}

TEST_F(RiderTest, AGrenadeTurnsWithThePlatformARocketOnlySlides) {
  StartRoom();
  MissileWeaponDef grenade, rocket;
  grenade.weaponClass = 6;
  rocket.weaponClass = WEAPCLASS_ROCKETLAUNCHER;
  G_RegisterMissileWeapon(1, &grenade);
  G_RegisterMissileWeapon(2, &rocket);
  // Both lie 2 units over the platform, 48 units either side of its centre (0, -256).
  GameEntity* missiles[2];
  for (int i = 0; i < 2; i++) {
    GameEntity* m = missiles[i] = G_Spawn();
    const float at[3] = {i == 0 ? 48.0f : -48.0f, -256, 18};
    G_SetEntityOrigin(m, at);
    m->s.eType = ET_MISSILE;
    m->s.weapon = static_cast<WeaponValue>(i + 1);
    m->clipmask = 1;
    m->box = {{0, 0, 0}, {1, 1, 1}};
    m->groundEntityNum = platform_->s.number;
    Vec3_Set(G_GetMissileState(m)->stuckNormal, 0, 0, 1);
    SV_LinkEntity(m);
  }
  RunOn(platform_, "turn");
  Frames(20);
  EXPECT_NEAR(platform_->currentAngles[1], 90.0f, 0.01f);
  EXPECT_NEAR(platform_->currentOrigin[0], 40.0f, 0.01f);
  // The grenade turned a quarter round the centre, which slid 40 units.
  EXPECT_NEAR(missiles[0]->currentOrigin[0], 40.0f, 0.1f);
  EXPECT_NEAR(missiles[0]->currentOrigin[1], -256.0f + 48.0f, 0.1f);
  EXPECT_NEAR(missiles[0]->s.pos.trBase[1], -256.0f + 48.0f, 0.1f);
  // The rocket slid with it and did not turn.
  EXPECT_NEAR(missiles[1]->currentOrigin[0], -8.0f, 0.1f);
  EXPECT_NEAR(missiles[1]->currentOrigin[1], -256.0f, 0.1f);
  for (GameEntity* m : missiles) EXPECT_EQ(m->groundEntityNum, platform_->s.number);
  G_ClearMissileWeapons();
}

TEST_F(RiderTest, ACarrierBarelyMovingLeavesTheItemAndItsGround) {
  StartRoom();
  GameEntity* item = G_Spawn();
  const float at[3] = {0, -256, 18};
  G_SetEntityOrigin(item, at);
  item->s.eType = ET_ITEM;
  item->groundEntityNum = platform_->s.number;
  Vec3_Set(platform_->s.pos.trDelta, 0.01f, 0, 0);  // 0.0005 units a frame: below the threshold
  EXPECT_EQ(G_CarryOnGroundEntity(item), 0);
  EXPECT_EQ(item->currentOrigin[0], 0.0f);
  EXPECT_EQ(item->groundEntityNum, platform_->s.number);
}

TEST_F(RiderTest, ThePoseTheSharedRulesAskFor) {
  StartRoom();
  GameEntity* player = Player(0, 0, 200, 0);
  const struct {
    const char* name;
    int entity;
    uint32_t mode;
    bool answered;
    uint32_t word;
  } cases[] = {
      {"a brush mover", door_->s.number, ENTITY_POSE_ORIENTATION, true, 2},
      {"a player's box", 0, ENTITY_POSE_PLAYER_BOX, true, 0},
      {"a box of no client", door_->s.number, ENTITY_POSE_PLAYER_BOX, false, 0},
      {"an unknown mode", door_->s.number, 2, false, 0},
      {"a free record", 1000, ENTITY_POSE_ORIENTATION, false, 0},
      {"a number out of range", -5, ENTITY_POSE_ORIENTATION, false, 0},
  };
  for (const auto& c : cases) {
    EntityPoseQuery q{};
    q.mode = c.mode;
    EXPECT_EQ(G_EntityPoseCallback(-1, static_cast<int16_t>(c.entity), &q), c.answered) << c.name;
    if (!c.answered) continue;
    const GameEntity* e = &G_GetEntities()[c.entity];
    EXPECT_EQ(q.origin[0], e->currentOrigin[0]) << c.name;
    if (c.mode == ENTITY_POSE_ORIENTATION) {
      EXPECT_EQ(q.tail.word, c.word) << c.name;
    } else {
      Bounds standing;
      BG_GetStandingBox(&player->client->ps, &standing);
      EXPECT_EQ(q.tail.box.half[2], standing.half[2]) << c.name;
    }
  }
}

}  // namespace
