// Driving the test map's physics jeep: a seated driver's stick and buttons as throttle, brake,
// steering and boost, steering toward a point with the dead zone between the axles, the stick
// in the vehicle's frame; getting in and out by use, the seat's errors, the use hint and the
// driver's view toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "physics/phys_hitloc.h"
#include "collision/cm_trace.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_init.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_player_link.h"
#include "support/expect_error.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_drive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"
#include "veh_map_fixture.h"

namespace {

constexpr uint32_t kBoost = 1u << 1;
constexpr uint32_t kViewToggle = 4;
constexpr uint32_t kAltMove = 1u << 20;
constexpr uint32_t kGas = 1u << 24;
constexpr uint32_t kBrake = 1u << 25;
constexpr uint32_t kByButtons = 1u << 29;

class VehicleDriveTest : public VehicleMapTest {
 protected:
  void SetUp() override {
    VehicleMapTest::SetUp();
    jeep = Named("jeep");
    ASSERT_NE(jeep, nullptr);
    ASSERT_NE(jeep->vehicle->physVehicle, nullptr);
    v = jeep->vehicle;
    for (int i = 0; i < 2; i++) players[i] = Player(i);
  }
  GameEntity* Player(int n) {
    GameEntity* p = &G_GetEntities()[n];
    GameClient* c = G_GetClient(n);
    std::memset(c, 0, sizeof(*c));
    p->inUse = 1;
    p->s.eType = ET_PLAYER;
    p->client = c;
    p->health = 100;
    c->connected = 2;
    p->box = {{0, 0, 35}, {15, 15, 35}};
    const float at[3] = {jeep->currentOrigin[0] + 100.0f * (n + 1), jeep->currentOrigin[1], jeep->currentOrigin[2]};
    G_TeleportPlayer(p, at, false);
    SV_LinkEntity(p);
    return p;
  }
  VehicleDef* Def() { return const_cast<VehicleDef*>(VEH_GetDef(v)); }
  UserCmd& Cmd(int n = 0) { return players[n]->client->cmd; }
  void Drive(int8_t forward, int8_t right, uint32_t buttons = 0) {
    Cmd().forwardmove = forward;
    Cmd().rightmove = right;
    Cmd().buttons = buttons;
    VEH_PlayerDriveInput(v);
  }
  // The jeep's forward and left unit vectors in the plane.
  void Axes(float* fwd, float* left) const {
    const float yaw = jeep->currentAngles[1] * static_cast<float>(M_PI / 180.0);
    fwd[0] = std::cos(yaw), fwd[1] = std::sin(yaw);
    left[0] = -fwd[1], left[1] = fwd[0];
  }
  GameEntity* jeep = nullptr;
  Vehicle* v = nullptr;
  GameEntity* players[2] = {};
};

TEST_F(VehicleDriveTest, TheDriversMovementBytesAndButtonsBecomeThrottleBrakeAndWantedSpeeds) {
  struct Case {
    const char* name;
    int8_t forward;
    int8_t altForward;  // the second pair of movement bytes
    uint32_t buttons;
    float throttle, brake;
    float forwardOfMax, reverseOfMax;  // shares of the physics vehicle's maximum speeds
  };
  const float h = 64.0f / 127.0f;
  const Case cases[] = {
      {"full forward", 127, 0, 0, 1, 0, 1, 0},
      {"full back", -127, 0, 0, 0, 1, 0, 1},
      {"half forward", 64, 0, 0, h, 0, h, 0},
      {"half back", -64, 0, 0, 0, h, 0, h},
      {"centred", 0, 0, 0, 0, 0, 0, 0},
      {"gas button", 0, 0, kByButtons | kGas, 1, 0, 1, 0},
      {"brake button", 0, 0, kByButtons | kBrake, 0, 1, 0, 1},
      {"buttons override the stick", 127, 0, kByButtons, 0, 0, 0, 0},
      {"the second pair", 0, 127, kAltMove, 1, 0, 1, 0},
  };
  VEH_LinkPlayer(jeep, players[0]);
  const float maxForward = PhysVehicle_GetSpeedLimit(v->physVehicle);
  const float maxReverse = PhysVehicle_GetReverseBrakeSpeed(v->physVehicle);
  ASSERT_GT(maxForward, 0.0f);
  ASSERT_GT(maxReverse, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Cmd().remoteControl, 0, sizeof(Cmd().remoteControl));
    reinterpret_cast<int8_t*>(&Cmd())[offsetof(UserCmd, forwardmove) + 12] = c.altForward;
    Drive(c.forward, 0, c.buttons);
    const VehicleDriveInput& in = v->physControls;
    EXPECT_FLOAT_EQ(v->throttle, c.throttle);
    EXPECT_FLOAT_EQ(v->brake, c.brake);
    EXPECT_FLOAT_EQ(in.gas, c.throttle);
    EXPECT_FLOAT_EQ(in.brake, c.brake);
    EXPECT_NEAR(in.forwardSpeed, c.forwardOfMax * maxForward, 1e-3f);
    EXPECT_NEAR(in.reverseSpeed, c.reverseOfMax * maxReverse, 1e-3f);
    EXPECT_EQ(in.boost, 0.0f);
  }
}

TEST_F(VehicleDriveTest, APlayerDrivingFromAfarTakesTheWheelBeforeTheSeatedOne) {
  VEH_LinkPlayer(jeep, players[0]);
  GameEntity* remote = players[1];
  remote->client->ps.moveFlags |= G_PMF_REMOTE_CONTROL;
  G_GetPlayerLinkView(remote)->remoteControlEntity = jeep->s.number;
  Cmd(1).forwardmove = 127;
  Drive(-127, 0);
  EXPECT_EQ(v->throttle, 1.0f);
  EXPECT_EQ(v->brake, 0.0f);
  // Starting and stopping by script: the vehicle is driven and leaves its idle clip bit, then
  // stops and takes it back.
  v->driveState = VEH_DRIVE_NONE;
  VEH_StartRemoteControl(jeep, remote);
  EXPECT_EQ(v->driveState, VEH_DRIVE_PLAYER);
  EXPECT_FALSE(VEH_IsIdle(jeep));
  VEH_StopRemoteControl(jeep, remote);
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  EXPECT_TRUE(VEH_IsIdle(jeep));
  // Once it lets go, the seated player drives again.
  remote->client->ps.moveFlags &= ~G_PMF_REMOTE_CONTROL;
  Drive(-127, 0);
  EXPECT_EQ(v->throttle, 0.0f);
  EXPECT_EQ(v->brake, 1.0f);
}

TEST_F(VehicleDriveTest, SteeringReturnsThroughTheCentreAtTheSumOfRatesAndStopsThere) {
  Def()->maxWheelSteer = 30.0f;
  Def()->steerRate = 4.0f;
  Def()->steerReturnRate = 6.0f;
  Def()->highSpeedSteerScale = 1.0f;
  VEH_LinkPlayer(jeep, players[0]);
  struct Step {
    int8_t right;
    float steer;  // after the step, left positive
  };
  // From 20 left to full right: rate 10 would reach -5, but the centre holds; then rate 4 toward
  // -30, then the return rate 6 back toward 0 when let go.
  const Step steps[] = {{127, 0.0f}, {127, -6.0f}, {127, -10.8f}, {0, -7.56f}, {-127, 0.0f}};
  v->physControls.steer = 20.0f;
  for (const Step& s : steps) {
    Drive(0, s.right);
    EXPECT_NEAR(v->physControls.steer, s.steer, 1e-4f) << int(s.right);
  }
  // The forward byte also sets the second axis, squared with its sign.
  Drive(-127, 0);
  EXPECT_FLOAT_EQ(v->physControls.axis2, -30.0f);

  struct Wheel {
    float steer, s, rate, returnRate, expected;
  };
  const Wheel wheels[] = {
      {0.0f, 0.5f, 0.0f, 6.0f, 7.5f},  // no steering rate: the target at once
      {30.0f, 1.0f, 4.0f, 6.0f, 30.0f},  // at the target
      {-10.0f, 0.0f, 4.0f, 6.0f, -7.0f},  // let go: the return rate
      {0.0005f, 0.0f, 4.0f, 6.0f, 0.0f},  // close enough is there
  };
  for (const Wheel& w : wheels) {
    EXPECT_NEAR(VEH_WheelSteer(w.steer, w.s, 30.0f, w.rate, w.returnRate), w.expected, 1e-4f) << w.steer << " " << w.s;
  }
}

TEST_F(VehicleDriveTest, SteeringTowardAPointHoldsStraightForAPointInsideTheBody) {
  float fwd[2], left[2];
  Axes(fwd, left);
  float front[3], rear[3];
  PhysVehicle_GetFrontAxleWorld(v->physVehicle, front);
  PhysVehicle_GetRearAxleWorld(v->physVehicle, rear);
  const float wheelbase = std::fabs(PhysVehicle_GetWheelbase(v->physVehicle));
  ASSERT_GT(wheelbase, 10.0f);
  struct Case {
    const char* name;
    uint32_t transmission;
    float along, aside;  // from the axle the transmission steers by
    float steer;
  };
  const float slight = std::atan(0.1f) * 180.0f / static_cast<float>(M_PI);
  const Case cases[] = {
      {"behind the front axle, inside", 0, -wheelbase * 0.5f, 0.0f, 0.0f},
      {"far behind", 0, -wheelbase * 3.0f, 1.0f, 30.0f},
      {"ahead, a little left", 0, 100.0f, 10.0f, slight},
      {"ahead, a little right", 0, 100.0f, -10.0f, -slight},
      {"ahead of the rear axle, inside, reversing", 1, wheelbase * 0.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v->transmission = c.transmission;
    const float* axle = c.transmission == 1 ? rear : front;
    const float point[3] = {axle[0] + fwd[0] * c.along + left[0] * c.aside,
                            axle[1] + fwd[1] * c.along + left[1] * c.aside, axle[2]};
    VEH_SteerToPoint(v, point, 0.0f, 150.0f, 80.0f, 0.5f);
    EXPECT_NEAR(v->physControls.steer, c.steer, 0.05f);
    EXPECT_EQ(v->physControls.forwardSpeed, 150.0f);
    EXPECT_EQ(v->physControls.reverseSpeed, 40.0f);  // scaled by the brake
    EXPECT_EQ(v->physControls.brake, 0.5f);
  }
}

TEST_F(VehicleDriveTest, ABoostRunsItsDurationAndComesBackAfterTheRecharge) {
  Def()->type = VEH_TYPE_TANK;
  Def()->cameraRelative = 1;
  Def()->boostDuration = 1.0f;
  Def()->boostRecharge = 2.0f;
  Def()->boostAccel = 500.0f;
  VEH_LinkPlayer(jeep, players[0]);
  GameLevel* level = G_GetLevel();
  const int32_t start = level->time;
  struct Step {
    int32_t at;  // ms after the first press
    bool boosting;
  };
  // Held all along: on for 1 s, off until 3 s, when the held button starts the next.
  const Step steps[] = {{0, true}, {950, true}, {1000, false}, {2950, false}, {3000, true}};
  for (const Step& s : steps) {
    level->previousTime = start + s.at - 50;
    level->time = start + s.at;
    players[0]->client->ps.viewAngles[1] = v->prevAngles[1] = v->angles[1];
    Drive(127, 0, kBoost);
    EXPECT_EQ(v->physControls.boost, s.boosting ? 500.0f : 0.0f) << s.at;
    EXPECT_GT(v->physControls.forwardSpeed, 0.0f) << s.at;
  }
  EXPECT_EQ(v->boostEndTime, start + 6000);
}

TEST(VehicleStickTest, TheStickTurnsFromTheViewsFrameIntoTheVehicles) {
  struct Case {
    float viewYaw, vehicleYaw;
    float stick[2];  // forward, left
    float out[2];
  };
  const Case cases[] = {
      {0, 0, {1, 0}, {1, 0}},   {90, 0, {1, 0}, {0, 1}},  {0, 90, {1, 0}, {0, -1}},
      {180, 0, {0, 1}, {0, -1}}, {45, 45, {0.5f, 0.5f}, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    const float view[3] = {30.0f, c.viewYaw, 10.0f};  // pitch and roll play no part
    const float veh[3] = {-5.0f, c.vehicleYaw, 0.0f};
    const float stick[3] = {c.stick[0], c.stick[1], 0.0f};
    float out[3];
    VEH_RemapStick(view, veh, stick, out);
    EXPECT_NEAR(out[0], c.out[0], 1e-5f) << c.viewYaw << " " << c.vehicleYaw;
    EXPECT_NEAR(out[1], c.out[1], 1e-5f) << c.viewYaw << " " << c.vehicleYaw;
  }
}

TEST_F(VehicleDriveTest, UseSeatsAPlayerAndUsingAgainLetsHimOut) {
  const uint32_t stateBefore = v->driveState;
  ASSERT_EQ(stateBefore, VEH_DRIVE_NONE);
  g_entityHandlers[jeep->handlerId].use(jeep, players[0], players[0]);
  EXPECT_EQ(VEH_GetOccupant(v), players[0]);
  EXPECT_EQ(EntHandle_GetEnt(&players[0]->owner), jeep);
  EXPECT_EQ(v->driveState, VEH_DRIVE_PLAYER);
  EXPECT_TRUE(players[0]->client->ps.eFlags & EF_IN_VEHICLE);
  EXPECT_TRUE(jeep->s.eFlags & VEH_IN_VEHICLE_FLAG);
  EXPECT_EQ(G_GetPlayerLinkView(players[0])->vehicleEntity, jeep->s.number);
  EXPECT_TRUE(G_EntityIsLinked(players[0]));
  jeep->contents |= VEH_OCCUPIED_CONTENTS;
  EXPECT_EQ(VEH_GetUsableVehicle(players[0]), jeep);
  EXPECT_EQ(VEH_GetUsableVehicle(players[1]), nullptr);

  // The second player presses use on the taken seat in the same step: nothing happens.
  g_entityHandlers[jeep->handlerId].use(jeep, players[1], players[1]);
  EXPECT_EQ(VEH_GetOccupant(v), players[0]);
  EXPECT_EQ(EntHandle_GetEnt(&players[1]->owner), nullptr);
  EXPECT_FALSE(players[1]->client->ps.eFlags & EF_IN_VEHICLE);

  g_entityHandlers[jeep->handlerId].use(jeep, players[0], players[0]);
  EXPECT_EQ(VEH_GetOccupant(v), nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&players[0]->owner), nullptr);
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  EXPECT_FALSE(players[0]->client->ps.eFlags & EF_IN_VEHICLE);
  EXPECT_FALSE(jeep->s.eFlags & VEH_IN_VEHICLE_FLAG);
  EXPECT_FALSE(G_EntityIsLinked(players[0]));
  EXPECT_EQ(G_GetPlayerLinkView(players[0])->vehicleEntity, ENTITYNUM_NONE);
  // Out at the detach tag.
  float detach[3];
  ASSERT_TRUE(G_GetEntityTagOrigin(jeep, scr_const.tag_detach, detach));
  for (int i = 0; i < 2; i++) EXPECT_NEAR(players[0]->client->ps.origin[i], detach[i], 0.01f) << i;

  // A dead occupant is put out by the frame.
  VEH_LinkPlayer(jeep, players[1]);
  players[1]->health = 0;
  VEH_RunFrame();
  EXPECT_EQ(VEH_GetOccupant(v), nullptr);
}

// Script seats a player without a bone link and releases him again; the frame's drive state
// follows.
TEST_F(VehicleDriveTest, GrenadesAndProjectilesShakeTheBodyAndDeathPutsTheDriverOut) {
  BG_ClearWeaponTable();
  static WeaponDef weapons[3];
  const uint32_t types[3] = {WEAPTYPE_BULLET, WEAPTYPE_GRENADE, WEAPTYPE_PROJECTILE};
  const char* names[3] = {"q7_test_veh_bullet_mp", "q7_test_veh_grenade_mp", "q7_test_veh_rocket_mp"};
  WeaponValue value[3];
  for (int i = 0; i < 3; i++) {
    weapons[i] = {};
    weapons[i].internalName = names[i];
    weapons[i].weapType = types[i];
    value[i] = BG_MakeWeaponValue(BG_SetupWeaponDef(&weapons[i], nullptr, true), 0, 0, 0);
  }
  Def()->maxBodyPitch = Def()->maxBodyRoll = 10.0f;
  struct Case {
    const char* what;
    int weapon;  // -1 none
    int damage;
    bool shakes, unseats;
  };
  const Case cases[] = {
      {"a bullet hurts without a shake", 0, 10, false, false},
      {"a grenade shakes", 1, 10, true, false},
      {"a projectile shakes", 2, 10, true, false},
      {"no weapon", -1, 10, false, false},
      {"a bullet kills: the driver gets out", 0, 100000, false, true},
      {"a rocket kills: out and shaken", 2, 100000, true, true},
  };
  const float dir[3] = {0.0f, 5.0f, 0.0f};  // from the side, not unit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEH_LinkPlayer(jeep, players[0]);
    ASSERT_EQ(VEH_GetOccupant(v), players[0]);
    jeep->health = 1000;
    v->shakeTime = 0.0f;
    v->shakeDir[0] = v->shakeDir[1] = 0.0f;
    const WeaponValue w = c.weapon < 0 ? 0 : value[c.weapon];
    VEH_FinishDamage(jeep, nullptr, nullptr, dir, jeep->currentOrigin, c.damage, 0, MOD_EXPLOSIVE, w, false,
                     HITLOC_NONE, 0);
    EXPECT_EQ(v->shakeTime, c.shakes ? 1.0f : 0.0f);
    // A blow from the side rolls the body by the full roll limit.
    EXPECT_NEAR(std::fabs(v->shakeDir[0]) + std::fabs(v->shakeDir[1]), c.shakes ? 10.0f : 0.0f, 1e-3f);
    EXPECT_EQ(VEH_GetOccupant(v) == nullptr, c.unseats);
    EXPECT_EQ(players[0]->client->ps.usedEntityNum == jeep->s.number, !c.unseats);
    if (!c.unseats) VEH_UnlinkPlayer(jeep, players[0]);
  }
  BG_ClearWeaponTable();
}

TEST_F(VehicleDriveTest, AnAttachedPlayerIsReleasedWithoutBeingMoved) {
  VEH_AttachPlayer(jeep, players[0]);
  EXPECT_EQ(VEH_GetOccupant(v), players[0]);
  EXPECT_EQ(EntHandle_GetEnt(&players[0]->owner), jeep);
  EXPECT_TRUE(jeep->s.typeData[VEH_ES_FLAGS] & VEH_FLAG_UNLINKED_RIDER);
  EXPECT_FALSE(G_EntityIsLinked(players[0]));
  EXPECT_FALSE(players[0]->client->ps.eFlags & EF_IN_VEHICLE);
  // The seat is taken for the use handler too.
  g_entityHandlers[jeep->handlerId].use(jeep, players[1], players[1]);
  EXPECT_EQ(VEH_GetOccupant(v), players[0]);
  VEH_SetControlMode(jeep, VEH_CONTROL_SCRIPT_OWNER);
  const float before[3] = {players[0]->client->ps.origin[0], players[0]->client->ps.origin[1],
                           players[0]->client->ps.origin[2]};
  VEH_UnlinkPlayer(jeep, players[0]);
  EXPECT_EQ(VEH_GetOccupant(v), nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&players[0]->owner), nullptr);
  EXPECT_FALSE(jeep->s.typeData[VEH_ES_FLAGS] & VEH_FLAG_UNLINKED_RIDER);
  EXPECT_EQ(v->driveState, VEH_DRIVE_NONE);
  for (int i = 0; i < 3; i++) EXPECT_EQ(players[0]->client->ps.origin[i], before[i]) << i;
}

TEST_F(VehicleDriveTest, ADriverIsProtectedOnlyWhileDrivingAVehicleThatProtectsHim) {
  struct Case {
    uint32_t protect;
    uint32_t driveState;
    bool seated;
    bool protectedDriver;
  };
  const Case cases[] = {{1, VEH_DRIVE_PLAYER, true, true},
                        {0, VEH_DRIVE_PLAYER, true, false},
                        {1, VEH_DRIVE_PATH, true, false},
                        {1, VEH_DRIVE_PLAYER, false, false}};
  VEH_LinkPlayer(jeep, players[0]);
  for (const Case& c : cases) {
    Def()->protectDriver = c.protect;
    v->driveState = c.driveState;
    GameEntity* p = c.seated ? players[0] : players[1];
    EXPECT_EQ(VEH_DriverIsProtected(p), c.protectedDriver) << c.protect << " " << c.driveState << " " << c.seated;
  }
}

TEST_F(VehicleDriveTest, SeatErrorsEndTheLevelWithTheirMessage) {
  struct Case {
    const char* name;
    void (*arrange)(GameEntity* jeep, GameEntity* player, GameEntity* other);
    bool link;  // else unlink
    const char* text;
  };
  const Case cases[] = {
      {"in a vehicle", [](GameEntity*, GameEntity* p, GameEntity*) { p->client->ps.eFlags |= EF_IN_VEHICLE; }, true,
       "Player is already using a vehicle"},
      {"owned", [](GameEntity*, GameEntity* p, GameEntity* o) { EntHandle_SetEnt(&p->owner, o); }, true,
       "Player already has an owner"},
      {"seat taken", [](GameEntity* j, GameEntity*, GameEntity* o) { EntHandle_SetEnt(&j->owner, o); }, true,
       "Vehicle already has an owner"},
      {"no seat bone", [](GameEntity* j, GameEntity*, GameEntity*) { j->vehicle->tagPlayer = -1; }, true,
       "Trying to use vehicle without a bone [tag_player]"},
      {"no owner", [](GameEntity*, GameEntity*, GameEntity*) {}, false, "Player doesn't have an owner"},
      {"another vehicle's", [](GameEntity*, GameEntity* p, GameEntity* o) { EntHandle_SetEnt(&p->owner, o); }, false,
       "Vehicle is not player's owner"},
      {"not in it", [](GameEntity* j, GameEntity* p, GameEntity*) { EntHandle_SetEnt(&p->owner, j); }, false,
       "Player is not using a vehicle"},
  };
  const int32_t tagPlayer = v->tagPlayer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameEntity* other = Named("tank");
    c.arrange(jeep, players[0], other);
    if (c.link) {
      Q7_EXPECT_COM_ERROR(VEH_LinkPlayer(jeep, players[0]), ERR_DROP, c.text);
    } else {
      Q7_EXPECT_COM_ERROR(VEH_UnlinkPlayer(jeep, players[0]), ERR_DROP, c.text);
    }
    players[0]->client->ps.eFlags = 0;
    EntHandle_SetEnt(&players[0]->owner, nullptr);
    EntHandle_SetEnt(&jeep->owner, nullptr);
    v->tagPlayer = tagPlayer;
  }
}

TEST_F(VehicleDriveTest, TheUseHintOffersOnlyAStillLiveFreeSeat) {
  struct Case {
    const char* name;
    float speed;
    int health;
    uint32_t contents;
    uint32_t status;
    bool taken;
    bool offered;
  };
  const Case cases[] = {
      {"still", 0.0f, 100, VEH_OCCUPIED_CONTENTS, 0, false, true},
      {"at 1 unit/s", 1.0f, 100, VEH_OCCUPIED_CONTENTS, 0, false, true},
      {"faster", 1.01f, 100, VEH_OCCUPIED_CONTENTS, 0, false, false},
      {"at 1 health", 0.0f, 1, VEH_OCCUPIED_CONTENTS, 0, false, true},
      {"wrecked", 0.0f, 0, VEH_OCCUPIED_CONTENTS, 0, false, false},
      {"not usable", 0.0f, 100, 0, 0, false, false},
      {"player barred", 0.0f, 100, VEH_OCCUPIED_CONTENTS, 0x1000, false, false},
      {"taken", 0.0f, 100, VEH_OCCUPIED_CONTENTS, 0, true, false},
  };
  const uint32_t contents = jeep->contents & ~static_cast<uint32_t>(VEH_OCCUPIED_CONTENTS);
  for (const Case& c : cases) {
    v->speed = c.speed;
    jeep->health = c.health;
    jeep->contents = contents | c.contents;
    players[0]->client->ps.statusFlags = c.status;
    EntHandle_SetEnt(&jeep->owner, c.taken ? players[1] : nullptr);
    EXPECT_EQ(VEH_CanPlayerUse(jeep, players[0]), c.offered) << c.name;
  }
}

TEST_F(VehicleDriveTest, TheViewToggleFlipsOnceAStepAfterThePress) {
  VEH_LinkPlayer(jeep, players[0]);
  uint32_t& flags = jeep->s.typeData[VEH_ES_FLAGS];
  Dvar_SetInt(g_vehicleSettings[0], 2);  // "both"
  flags &= ~VEH_FLAG_THIRD_PERSON;
  struct Step {
    bool held;
    bool thirdPerson;
  };
  const Step steps[] = {{true, false}, {true, true}, {true, true}, {true, true},
                        {false, true}, {true, true}, {true, false}, {false, false}};
  int n = 0;
  for (const Step& s : steps) {
    Cmd().buttons = s.held ? kViewToggle : 0;
    VEH_UpdateViewToggle(v);
    EXPECT_EQ((flags & VEH_FLAG_THIRD_PERSON) != 0, s.thirdPerson) << "step " << n++;
  }
  struct Fixed {
    int mode;
    bool thirdPerson;
  };
  for (const Fixed f : {Fixed{0, false}, Fixed{1, true}}) {
    Dvar_SetInt(g_vehicleSettings[0], f.mode);
    Cmd().buttons = kViewToggle;
    for (int i = 0; i < 3; i++) VEH_UpdateViewToggle(v);
    EXPECT_EQ((flags & VEH_FLAG_THIRD_PERSON) != 0, f.thirdPerson) << f.mode;
    EXPECT_EQ(v->viewToggle, 0u);
  }
}

}  // namespace

namespace {

// The tank drives without physics: the game's own ground drive moves it.
class VehicleGroundTest : public VehicleDriveTest {
 protected:
  void SetUp() override {
    VehicleDriveTest::SetUp();
    tank = Named("tank");
    ASSERT_NE(tank, nullptr);
    t = tank->vehicle;
    ASSERT_EQ(t->physVehicle, nullptr);
    tank->currentAngles[1] = 0.0f;
    for (int i = 0; i < 3; i++) t->angles[i] = t->prevAngles[i] = tank->currentAngles[i];
    t->driveState = VEH_DRIVE_PLAYER;
  }
  // One vehicle frame and think of the tank.
  void Step() {
    VEH_RunFrame();
    VEH_Think(tank);
  }
  GameEntity* tank = nullptr;
  Vehicle* t = nullptr;
};

TEST_F(VehicleGroundTest, TurnToViewFollowsTheViewAtTheYawRateWithoutTheAccelerationLimit) {
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(t));
  def->maxYawRate = 90.0f;
  def->yawAccel = 5.0f;  // would take 18 s to reach the rate
  EntHandle_SetEnt(&tank->owner, players[0]);
  players[0]->client->ps.viewAngles[1] = 90.0f;
  Cmd().buttons = 0x800;
  float yaw = 0.0f;
  for (int i = 0; i < 19; i++) {
    Step();
    // 4.5 degrees a step at 90 a second, until the last step closes the gap.
    EXPECT_NEAR(tank->currentAngles[1], yaw + 4.5f, 1e-3f) << i;
    yaw = tank->currentAngles[1];
  }
  Step();
  EXPECT_NEAR(tank->currentAngles[1], 90.0f, 1e-3f);
  Step();
  EXPECT_NEAR(tank->currentAngles[1], 90.0f, 1e-3f);
}

TEST_F(VehicleGroundTest, WithoutADriverTheDriveBrakesEachSpeedByTheAccelerationAStep) {
  const float accel = VEH_GetDef(t)->accel;
  ASSERT_GT(accel, 0.0f);
  const float step = accel * 0.05f;
  // Forward at five steps' worth, sideways at two and a half.
  float forward = step * 5.0f, side = step * 2.5f;
  t->vel[0] = t->localVel[0] = forward;
  t->vel[1] = t->localVel[1] = side;
  for (int i = 0; i < 8; i++) {
    Step();
    forward = std::fmax(forward - step, 0.0f);
    side = std::fmax(side - step, 0.0f);
    EXPECT_NEAR(t->localVel[0], forward, 1e-2f) << i;
    EXPECT_NEAR(t->localVel[1], side, 1e-2f) << i;
  }
  EXPECT_EQ(t->speed, 0.0f);
}

TEST_F(VehicleGroundTest, TheBodysPitchAndRollStayWithinSixtyDegrees) {
  struct Case {
    float pitch, roll;  // as the step begins, the ground flat
    float expectedPitch, expectedRoll;
  };
  // The body settles 30 % of the way a step; from 89 that would still be 62.3.
  const Case cases[] = {{89.0f, -89.0f, 60.0f, -60.0f}, {50.0f, -20.0f, 35.0f, -14.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    tank->currentAngles[0] = c.pitch;
    tank->currentAngles[2] = c.roll;
    t->vel[0] = t->localVel[0] = 0.0f;
    VEH_RunFrame();
    EXPECT_NEAR(t->angles[0], c.expectedPitch, 0.05f) << c.pitch;
    EXPECT_NEAR(t->angles[2], c.expectedRoll, 0.05f) << c.roll;
  }
}

// Type 9 by its scheme setting: the stick pushes in the driver's view frame (0), turning the
// vehicle toward the view as well (1), or drives as the plain ground drive (2).
TEST_F(VehicleGroundTest, TheType9SchemesMoveInTheViewsFrameOrAsThePlainDrive) {
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(t));
  def->type = VEH_TYPE_9;
  const float step = def->accel * 0.05f;
  const float yawStep = def->yawAccel * 0.05f;
  struct Case {
    int scheme;
    float forward, left;  // local speeds after one step
    float yawRate;
  };
  const Case cases[] = {{0, 0.0f, step, 0.0f}, {1, 0.0f, step, yawStep}, {2, step, 0.0f, 0.0f}};
  EntHandle_SetEnt(&tank->owner, players[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    Dvar_SetInt(g_vehicleSettings[38], c.scheme);
    tank->currentAngles[1] = 0.0f;
    for (float* a : {t->vel, t->localVel, t->localAccel, t->angVel}) a[0] = a[1] = a[2] = 0.0f;
    players[0]->client->ps.viewAngles[1] = 90.0f;  // looking along the tank's left
    Cmd().forwardmove = 127;
    Step();
    EXPECT_NEAR(t->localVel[0], c.forward, 1e-2f);
    EXPECT_NEAR(t->localVel[1], c.left, 1e-2f);
    EXPECT_NEAR(t->angVel[1], c.yawRate, 1e-3f);
  }
}

// Type 10 moves in the frame of the driver's view and turns to the view within the step, with
// its definition's limits even while shaken; without an occupant it coasts.
TEST_F(VehicleGroundTest, Type10MovesInTheViewsFrameAndTurnsToTheViewAtOnce) {
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(t));
  def->type = VEH_TYPE_10;
  const float step = def->accel * 0.05f;
  ASSERT_GT(step, 0.0f);
  const float halfDegree = 0.5f * static_cast<float>(M_PI / 180.0);
  struct Case {
    const char* what;
    bool occupied;
    float viewYaw;
    int8_t forward, right;
    float startForward;  // local forward speed as the step begins
    bool shaking;
    float forwardAfter, leftAfter, yawRate, yawAfter;
  };
  const Case cases[] = {
      {"full stick, looking ahead", true, 0.0f, 127, 0, 0.0f, false, step, 0.0f, 0.0f, 0.0f},
      {"looking left: pushed left and turned there", true, 90.0f, 127, 0, 0.0f, false, 0.0f, step, 1800.0f, 90.0f},
      // ... though the stick still pushes along the view.
      {"the view within a degree does not turn", true, 0.5f, 127, 0, 0.0f, false, step * std::cos(halfDegree),
       step * std::sin(halfDegree), 0.0f, 0.0f},
      {"stick right pushes right", true, 0.0f, 0, 127, 0.0f, false, 0.0f, -step, 0.0f, 0.0f},
      {"half stick from speed: braked by the acceleration at most", true, 0.0f, 64, 0, 5.0f * step, false,
       4.0f * step, 0.0f, 0.0f, 0.0f},
      {"a shake keeps the definition's limits", true, 0.0f, 127, 0, 0.0f, true, step, 0.0f, 0.0f, 0.0f},
      {"no occupant coasts", false, 0.0f, 127, 0, 3.0f * step, false, 3.0f * step, 0.0f, 0.0f, 0.0f},
  };
  const float floorZ = tank->currentOrigin[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.occupied) {
      EntHandle_SetEnt(&tank->owner, players[0]);
    } else {
      EntHandle_SetEnt(&tank->owner, nullptr);
    }
    tank->currentAngles[0] = tank->currentAngles[1] = tank->currentAngles[2] = 0.0f;
    for (float* a : {t->vel, t->localVel, t->localAccel, t->angVel}) a[0] = a[1] = a[2] = 0.0f;
    t->vel[0] = t->localVel[0] = c.startForward;
    t->shakeTime = c.shaking ? 1.0f : 0.0f;
    t->shakeMaxSpeed = t->shakeAccel = 0.0f;
    players[0]->client->ps.viewAngles[1] = c.viewYaw;
    Cmd().forwardmove = c.forward;
    Cmd().rightmove = c.right;
    Step();
    EXPECT_NEAR(t->localVel[0], c.forwardAfter, 1e-2f);
    EXPECT_NEAR(t->localVel[1], c.leftAfter, 1e-2f);
    EXPECT_NEAR(t->angVel[1], c.yawRate, 1e-2f);
    EXPECT_NEAR(t->angles[1], c.yawAfter, 1e-2f);
    // On the flat floor the wheels keep the body where it stood.
    EXPECT_NEAR(t->origin[2], floorZ, 1.0f);
  }
  t->shakeTime = 0.0f;
}

// Type 10 meeting a prop: it drives out of one its box has sunk into, and one ahead is slid
// along, not driven through.
TEST_F(VehicleGroundTest, Type10DrivesOutOfAPropButNotIntoOne) {
  VehicleDef* def = const_cast<VehicleDef*>(VEH_GetDef(t));
  def->type = VEH_TYPE_10;
  EntHandle_SetEnt(&tank->owner, players[0]);
  // A trace box whose rounded bottom is clear of the floor.
  const float half = 30.0f;
  Vec3_Set(t->boxCenter, 0.0f, 0.0f, 48.0f);
  Vec3_Set(t->boxHalfSize, half, 20.0f, 12.0f);
  ASSERT_TRUE(tank->clipmask & 1u);
  const float speed = std::fmin(def->maxSpeed, 400.0f);  // 20 units a step
  ASSERT_GT(speed, 100.0f);
  struct Case {
    const char* what;
    float crateX;  // crate centre ahead of the tank's centre
    bool moves;    // advances the whole step
  };
  // The crate is 16 units deep; the ground check's slimmer box stays clear of it.
  const Case cases[] = {
      {"nothing near", 10000.0f, true},
      {"sunk into the rear", -(half + 16.0f - 5.0f), true},
      {"just ahead", half + 16.0f + 4.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameEntity* crate = G_Spawn();
    crate->s.eType = ET_GENERAL;
    crate->contents = 1;
    crate->box = {{0, 0, 32}, {16, 64, 32}};
    const float centre = tank->currentOrigin[0] + t->boxCenter[0];
    const float at[3] = {centre + c.crateX, tank->currentOrigin[1], tank->currentOrigin[2]};
    G_SetEntityOrigin(crate, at);
    SV_LinkEntity(crate);
    tank->currentAngles[0] = tank->currentAngles[1] = tank->currentAngles[2] = 0.0f;
    for (float* a : {t->vel, t->localVel, t->localAccel, t->angVel}) a[0] = a[1] = a[2] = 0.0f;
    t->vel[0] = t->localVel[0] = speed;
    players[0]->client->ps.viewAngles[1] = 0.0f;
    Cmd().forwardmove = 127;
    Cmd().rightmove = 0;
    const float x = tank->currentOrigin[0];
    Step();
    const float moved = tank->currentOrigin[0] - x;
    if (c.moves) {
      EXPECT_GT(moved, speed * 0.05f * 0.9f);
    } else {
      EXPECT_LT(moved, 4.0f + 0.5f);
    }
    G_ReleaseEntity(crate);
  }
}

TEST(VehicleClipTest, WalkableGroundKeepsTheHorizontalDirectionAndWallsPushOff) {
  struct Case {
    float in[3], normal[3], out[3];
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {{10, 0, -5}, {0, 0, 1}, {10, 0, 0}},
      {{10, 0, 0}, {-s, 0, s}, {10 * s, 0, 10 * s}},  // up a 45 degree ramp, direction kept
      {{-10, 0, 0}, {1, 0, 0}, {0.1f, 0, 0}},  // into a wall: a little off it
      {{10, 5, 0}, {1, 0, 0}, {10.0f - 10.0f / 1.01f, 5, 0}},  // leaving it: a little less
      {{0, 0, -10}, {0, 0, 1}, {0, 0, 0.1f}},  // straight down onto the floor
  };
  for (const Case& c : cases) {
    float out[3];
    VEH_ClipVelocity(c.in, c.normal, out);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.out[i], 1e-4f) << c.in[0] << " " << c.normal[0] << " " << i;
  }
}

}  // namespace
