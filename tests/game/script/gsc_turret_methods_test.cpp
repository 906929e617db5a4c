// Turret methods on a turret record of the pool: what each stores, what each refuses, and a
// player taking a turret from afar, directly or through its stored user.
#include "game/script/gsc_turret_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_turret.h"
#include "game/g_use.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"

using namespace gsc_test;

namespace {

// Calls turret methods by id on one hand-made turret and checks what they leave in its TurretInfo
// record, in the entity's flags and in the player's state. On makes the turret the method's self,
// and ByPlayer makes the first player self, for taking and leaving a turret. Within a test the
// calls build on each other: a flag, target or user set by one step is the starting point of the
// next, so their order matters.
constexpr uint32_t SET_TOP_ARC = 0x8159, SET_BOTTOM_ARC = 0x815a, SET_RIGHT_ARC = 0x8157, SET_LEFT_ARC = 0x8158,
                   GET_TOP_ARC = 0x84aa, GET_BOTTOM_ARC = 0x84ab, SET_TURN_TIME = 0x8135, SET_TEAM = 0x8137,
                   SET_TARGET = 0x8108, SET_TARGET_AND_AIM = 0x8109, CLEAR_TARGET = 0x810a,
                   GET_TARGET = 0x810b, GET_OWNER = 0x80ed, SET_FLAG10 = 0x80e4, CLEAR_FLAG10 = 0x80e5,
                   CLEAR_FLAG200 = 0x8139, SET_FLAG200 = 0x813a, SET_FLAG100000 = 0x80e7,
                   CLEAR_FLAG100000 = 0x80e8, SET_FLAG2 = 0x815e, SET_USABLE = 0x8107, SET_RELATED = 0x8105,
                   SET_USE_RESTRICTED = 0x8106, SET_STORED_MODE = 0x856b, USE_STORED = 0x856c,
                   RESTORE_STORED = 0x856d, SET_VALUE_G = 0x810c, SET_FRACTION = 0x8136, SET_TURN_A = 0x8569,
                   RESET_TURN_A = 0x856a, SET_TURN_B = 0x815c, SET_DELAY = 0x815b, REST_AIM = 0x815d,
                   GET_VALUE_C = 0x80e9, GET_VALUE_D = 0x844a, OWNER_VALUE_E = 0x8474, OWNER_VALUE_F = 0x8475,
                   IS_FIRING = 0x80e6, IS_DISABLED = 0x844b, USE_TURRET = 0x80ea, STOP_USING = 0x80eb,
                   SET_USE_BOX = 0x8138, SHOOT = 0x80ec;

// The first bit is looked for in the player's status flags; the second is set on both the player
// and the turret while the turret is used from afar.
constexpr uint32_t STATUS_REMOTE_TURRET = 0x400000, EF_REMOTE = 0x2000;

class TurretMethodsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    G_ClearTurrets();
    player = Connected(0);
    player->s.eType = ET_PLAYER;
    other = Connected(1, "Other");
    other->s.eType = ET_PLAYER;
    turret = G_Spawn();
    turret->s.eType = ET_TURRET;
    // Slot 0 is filled by hand after the pool was cleared. The record and the entity must point at
    // each other, through ent and turret, since methods start from the entity and the turret code
    // works on the record.
    info = G_GetTurretInfo(0);
    *info = TurretInfo{};
    info->inUse = 1;
    info->ent = turret;
    info->minPitch = -30.0f;
    info->maxPitch = 20.0f;
    info->minYaw = -45.0f;
    info->maxYaw = 60.0f;
    turret->turret = info;
    // No related player yet. A 0 here would be read as an entity number.
    turret->s.otherEntityNum = ENTITYNUM_NONE;
  }
  void TearDown() override {
    // The link goes before the pool is cleared, so that the entity does not point at a cleared
    // record while the base fixture shuts down.
    turret->turret = nullptr;
    G_ClearTurrets();
    BuiltinLevelTest::TearDown();
  }
  gsc_test::Result On(uint32_t id, const std::vector<Arg>& args = {}) { return Call(id, turret->s.number, args); }
  gsc_test::Result ByPlayer(uint32_t id, const std::vector<Arg>& args) { return Call(id, player->s.number, args); }

  GameEntity* player = nullptr;
  GameEntity* other = nullptr;
  GameEntity* turret = nullptr;
  TurretInfo* info = nullptr;
};

TEST_F(TurretMethodsTest, SettersStoreWhatTheTurretCodeReads) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    std::function<float(const TurretInfo&)> read;
    float expected;
  };
  // Arcs are given as sizes, and the top and right ones are stored negated: 25 becomes a minPitch
  // of -25. A size below zero is stored as 0, not as its positive value. Times come in seconds and
  // are stored in milliseconds, but not cut alike: a turn time of 0.0019 is 1.9 and truncates to
  // 1, while a delay of 0.0005 is 0.5 and rounds up to 1.
  const Case cases[] = {
      {"top arc", SET_TOP_ARC, {F(25)}, [](const TurretInfo& t) { return t.minPitch; }, -25.0f},
      {"top arc below zero", SET_TOP_ARC, {F(-10)}, [](const TurretInfo& t) { return t.minPitch; }, 0.0f},
      {"bottom arc below zero", SET_BOTTOM_ARC, {F(-5)}, [](const TurretInfo& t) { return t.maxPitch; }, 0.0f},
      {"right arc", SET_RIGHT_ARC, {I(50)}, [](const TurretInfo& t) { return t.minYaw; }, -50.0f},
      {"left arc below zero", SET_LEFT_ARC, {F(-1)}, [](const TurretInfo& t) { return t.maxYaw; }, 0.0f},
      {"pitch turn time", SET_TURN_TIME, {F(0.25f), S("pitch")},
       [](const TurretInfo& t) { return static_cast<float>(t.pitchConvergenceTime); }, 250.0f},
      {"yaw turn time by default, truncated", SET_TURN_TIME, {F(0.0019f)},
       [](const TurretInfo& t) { return static_cast<float>(t.yawConvergenceTime); }, 1.0f},
      {"team allies", SET_TEAM, {S("allies")}, [](const TurretInfo& t) { return static_cast<float>(t.team); }, 2.0f},
      {"delay rounded", SET_DELAY, {F(0.0005f)},
       [](const TurretInfo& t) { return static_cast<float>(t.windUpHold); }, 1.0f},
      {"spread without a range", SET_VALUE_G, {F(-7.5f)}, [](const TurretInfo& t) { return t.spread; }, -7.5f},
      {"aim height fraction", SET_FRACTION, {F(0.25f)}, [](const TurretInfo& t) { return t.aimHeightFraction; },
       0.25f},
      {"idle turn rate", SET_TURN_A, {F(33)}, [](const TurretInfo& t) { return t.idleTurnRate; }, 33.0f},
      {"idle turn rate reset whatever the number", RESET_TURN_A, {F(5)},
       [](const TurretInfo& t) { return t.idleTurnRate; }, 200.0f},
      {"drop pitch", SET_TURN_B, {F(12)}, [](const TurretInfo& t) { return t.dropPitch; }, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(On(c.id, c.args).raised);
    // The exact comparison also accepts a negated zero, because -0.0f equals 0.0f.
    EXPECT_EQ(c.read(*info), c.expected);
  }
  // The rows share one record, so the getters see what the last row for each arc stored.
  const gsc_test::Result top = On(GET_TOP_ARC);
  EXPECT_EQ(top.Float(), 0.0f) << "-10 left the top arc at 0";
  EXPECT_EQ(On(GET_BOTTOM_ARC).Float(), 0.0f);
}

TEST_F(TurretMethodsTest, RefusalsStoreNothing) {
  GameEntity* plain = G_Spawn();
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool onPlain = false;
  };
  // The record has no TURRET_SENTRY flag, which makes it a manual turret, and its stored-user mode
  // is off. Several rows rest on that starting state.
  const Case cases[] = {
      {"a roll turn time", SET_TURN_TIME, {F(0.25f), S("roll")}},
      {"a negative delay", SET_DELAY, {F(-1)}},
      {"a fraction above 1", SET_FRACTION, {F(1.5f)}},
      {"a fraction with two arguments", SET_FRACTION, {F(0.5f), F(0.5f)}},
      {"a reset without its number", RESET_TURN_A, {}},
      {"a spectator team", SET_TEAM, {S("spectator")}},
      {"a rest aim with an argument", REST_AIM, {I(1)}},
      {"a related player on a manual turret", SET_RELATED, {E(player)}},
      {"use restriction on a manual turret", SET_USE_RESTRICTED, {U()}},
      {"the stored user without its mode", USE_STORED, {}},
      {"the stored user restored without its mode", RESTORE_STORED, {}},
      {"the owner's speed without an owner", OWNER_VALUE_E, {}},
      {"a target offset that is not a number", SET_TARGET_AND_AIM, {E(player), V(0, NAN, 0)}},
      {"a turret method on an entity without a turret", SET_TOP_ARC, {F(5)}, true},
      {"the disabled test on another entity type", IS_DISABLED, {}, true},
  };
  // A copy of the whole record, taken before the refused calls, so that the fields below are
  // compared with their real starting values.
  const TurretInfo before = *info;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Call(c.id, (c.onPlain ? plain : turret)->s.number, c.args).raised);
  }
  EXPECT_EQ(info->pitchConvergenceTime, before.pitchConvergenceTime);
  EXPECT_EQ(info->windUpHold, before.windUpHold);
  EXPECT_EQ(info->aimHeightFraction, before.aimHeightFraction);
  EXPECT_EQ(info->team, before.team);
  // The refused target call named a valid entity and had just one bad offset component, so the
  // offset has to be checked before the target is stored.
  EXPECT_EQ(EntHandle_GetEnt(&info->scriptTarget), nullptr);
  EXPECT_EQ(info->notifyReturned, 0);
}

TEST_F(TurretMethodsTest, FlagRowsSetAndClearTheirBits) {
  struct Case {
    uint32_t id;
    uint32_t bit;
    bool set;
  };
  // A set row comes right before the clear row of the same bit, so clearing starts with the bit
  // on.
  const Case cases[] = {
      {SET_FLAG10, TURRET_FIRE_AT_SCRIPT_TARGET, true},   {CLEAR_FLAG10, TURRET_FIRE_AT_SCRIPT_TARGET, false},
      {SET_FLAG200, TURRET_NO_TAKE, true},                {CLEAR_FLAG200, TURRET_NO_TAKE, false},
      {SET_FLAG100000, TURRET_KEEP_WIND_UP, true},       {CLEAR_FLAG100000, TURRET_KEEP_WIND_UP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Set again on each pass, so that the 0 expected after CLEAR_FLAG100000 must come from that
    // call.
    info->lastFireTime = 900;
    ASSERT_FALSE(On(c.id).raised);
    EXPECT_EQ((info->flags & c.bit) != 0, c.set);
    if (c.id == CLEAR_FLAG100000) {
      EXPECT_EQ(info->lastFireTime, 0) << "winding stops with its last fire";
    }
  }
  ASSERT_FALSE(On(SET_FLAG2).raised);
  EXPECT_TRUE(info->flags & TURRET_NO_FIRE);
  EXPECT_TRUE(static_cast<uint32_t>(turret->s.eFlags) & 0x2000000u);
  // Relies on the TURRET_NO_FIRE bit set just above. The call raises no error; it simply starts no
  // shot.
  ASSERT_FALSE(On(SHOOT).raised);
  EXPECT_EQ(info->fireAnimTime, 0) << "a turret with firing disabled does not shoot";

  ASSERT_FALSE(On(SET_USABLE, {I(1), S("BUDDY_TURRET")}).raised);
  // The mask joins two bits, 0x4000000 and 0x200, and both must be on. After the call with 0 just
  // the second is checked.
  EXPECT_EQ(static_cast<uint32_t>(turret->s.eFlags) & 0x4000200u, 0x4000200u) << "the clients see a buddy turret";
  ASSERT_FALSE(On(SET_USABLE, {I(0)}).raised);
  EXPECT_EQ(static_cast<uint32_t>(turret->s.eFlags) & 0x200u, 0u);
}

TEST_F(TurretMethodsTest, ReadersAnswerFromTheRecord) {
  info->windUp = 0.75f;
  info->fireState = 1;
  EXPECT_EQ(On(GET_VALUE_C).Float(), 0.75f);
  EXPECT_EQ(On(GET_VALUE_D).Float(), 0.0f);
  EXPECT_EQ(On(IS_FIRING).Int(), 1);

  // The two cases stand on either side of the limit: with the stored time equal to the level time
  // the turret is still disabled, and one millisecond earlier it is not.
  G_TurretNextFireTime(turret) = G_GetLevel()->time;
  EXPECT_EQ(On(IS_DISABLED).Int(), 1) << "disabled up to and at its time";
  G_TurretNextFireTime(turret) = G_GetLevel()->time - 1;
  EXPECT_EQ(On(IS_DISABLED).Int(), 0);

  // The current target, and with requireSet only when an aim solution exists.
  EXPECT_FALSE(On(GET_TARGET, {I(0)}).pushed);
  EntHandle_SetEnt(&info->target, other);
  EXPECT_TRUE(On(GET_TARGET, {I(0)}).pushed);
  EXPECT_FALSE(On(GET_TARGET, {I(1)}).pushed);
  info->flags |= TURRET_HAS_AIM;
  EXPECT_TRUE(On(GET_TARGET, {I(1)}).pushed);
  EntHandle_SetEnt(&info->target, nullptr);

  EXPECT_FALSE(On(GET_OWNER).pushed) << "not in use";
  G_SetActiveUse(turret, 1);
  const gsc_test::Result none = On(GET_OWNER);
  ASSERT_EQ(none.value.type, VAR_POINTER) << "in use without a user";
  // The entity number is in the low 16 bits of the reference. In use without a user, the method
  // returns an entity object for ENTITYNUM_NONE instead of nothing.
  EXPECT_EQ(Scr_GetEntityRefFromObject(none.value.u.pointerValue) & 0xFFFF, ENTITYNUM_NONE);
  G_SetActiveUse(turret, 0);
  ASSERT_FALSE(On(SET_TARGET, {E(other), V(1, 2, 3)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&info->scriptTarget), other);
  EXPECT_EQ(info->scriptTargetOffset[2], 3.0f);
  ASSERT_FALSE(On(CLEAR_TARGET).raised);
  EXPECT_EQ(EntHandle_GetEnt(&info->scriptTarget), nullptr);
}

TEST_F(TurretMethodsTest, UsingFromAfarAndStopping) {
  PlayerState& ps = player->client->ps;
  ps.viewAngles[1] = 170.0f;
  // With this flag on, the call is accepted without an error but attaches nobody.
  info->flags |= TURRET_NO_TAKE;
  ASSERT_FALSE(ByPlayer(USE_TURRET, {E(turret), F(5), F(-170)}).raised);
  EXPECT_EQ(ps.statusFlags & STATUS_REMOTE_TURRET, 0u) << "a turret nobody may take";
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), nullptr);

  info->flags &= ~TURRET_NO_TAKE;
  // Saved first because taking the turret shifts this angle. From 170 to -170 is -340 degrees,
  // which wraps to the +20 expected below.
  const float deltaYaw = ps.deltaAngles[1];
  ASSERT_FALSE(ByPlayer(USE_TURRET, {E(turret), F(5), F(-170)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), player);
  EXPECT_NE(ps.statusFlags & STATUS_REMOTE_TURRET, 0u);
  EXPECT_NE(static_cast<uint32_t>(ps.eFlags) & EF_REMOTE, 0u);
  EXPECT_NE(static_cast<uint32_t>(turret->s.eFlags) & EF_REMOTE, 0u);
  EXPECT_EQ(G_TurretAimPitch(turret), 5.0f);
  EXPECT_EQ(G_TurretAimYaw(turret), -170.0f);
  EXPECT_FLOAT_EQ(ps.deltaAngles[1] - deltaYaw, 20.0f) << "170 to -170 turns the short way";
  EXPECT_EQ(On(GET_OWNER).value.type, VAR_POINTER);

  info->yawSpeed = 12.0f;
  info->pitchSpeed = -3.0f;
  EXPECT_EQ(On(OWNER_VALUE_E).Float(), 12.0f);
  EXPECT_EQ(On(OWNER_VALUE_F).Float(), -3.0f);

  EXPECT_TRUE(Call(USE_TURRET, turret->s.number, {E(turret)}).raised) << "self must be a player";
  EXPECT_TRUE(ByPlayer(USE_TURRET, {E(other)}).raised) << "the argument must be a turret";

  // Another player letting go is no error and has no effect.
  ASSERT_FALSE(Call(STOP_USING, other->s.number, {E(turret)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), player) << "only its user lets it go";
  ASSERT_FALSE(ByPlayer(STOP_USING, {E(turret)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), nullptr);
  EXPECT_EQ(ps.statusFlags & STATUS_REMOTE_TURRET, 0u);
  EXPECT_EQ(G_GetPlayerUseFields(player)->remoteTurret, ENTITYNUM_NONE);
}

TEST_F(TurretMethodsTest, TheStoredUserTakesTheTurretOnlyWhenAsked) {
  ASSERT_TRUE(On(SET_STORED_MODE, {}).raised) << "exactly one argument";
  ASSERT_FALSE(On(SET_STORED_MODE, {I(1)}).raised);
  EXPECT_TRUE(On(USE_STORED).raised) << "an empty stored user attaches nobody";

  // In stored mode the same call that attached the player in the test above just records him in
  // remoteUser; USE_STORED then makes him the turret's user.
  ASSERT_FALSE(ByPlayer(USE_TURRET, {E(turret)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&info->remoteUser), player);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), nullptr) << "stored, not attached";

  ASSERT_FALSE(On(USE_STORED).raised);
  EXPECT_EQ(EntHandle_GetEnt(&turret->turretUser), player);

  // Set by hand to show that RESTORE_STORED drops a waiting detach as well as marking the return.
  info->detachPending = 1;
  ASSERT_FALSE(On(RESTORE_STORED).raised);
  EXPECT_EQ(info->detachPending, 0);
  EXPECT_EQ(info->notifyReturned, 1);
}

TEST_F(TurretMethodsTest, RelatedPlayerAndUseRestriction) {
  // The sentry flag lifts the refusal that a manual turret gives. The steps then follow a fixed
  // order: a player must be related before use can be restricted to him, and the restriction must
  // be lifted before the relation can be cleared.
  info->flags |= TURRET_SENTRY;
  ASSERT_FALSE(On(SET_RELATED, {E(player)}).raised);
  EXPECT_EQ(turret->s.otherEntityNum, player->s.number);
  EXPECT_TRUE(On(SET_USE_RESTRICTED, {E(other)}).raised) << "not the related player";
  ASSERT_FALSE(On(SET_USE_RESTRICTED, {E(player)}).raised);
  EXPECT_EQ(turret->s.typeData[6], 1u);
  EXPECT_TRUE(On(SET_RELATED, {U()}).raised) << "restricted to its player";
  EXPECT_TRUE(On(SET_RELATED, {E(turret)}).raised) << "not a player";
  ASSERT_FALSE(On(SET_USE_RESTRICTED, {U()}).raised);
  EXPECT_EQ(turret->s.typeData[6], 0u);
  ASSERT_FALSE(On(SET_RELATED, {U()}).raised);
  EXPECT_EQ(turret->s.otherEntityNum, ENTITYNUM_NONE);
}

TEST_F(TurretMethodsTest, TheUseBox) {
  // A starting bit that is not in the result shows that the contents are replaced; adding to them
  // would give 0x2041.
  turret->contents = 0x1;
  ASSERT_FALSE(On(SET_USE_BOX).raised);
  EXPECT_EQ(turret->contents, 0x2040u);
  EXPECT_TRUE(turret->svFlags & 0x4);
  // Centre and half height are both 28, so the box stands on the turret's origin and reaches from
  // 0 to 56; a half width of 14 makes it 28 wide.
  EXPECT_EQ(turret->box.centre[2], 28.0f);
  EXPECT_EQ(turret->box.half[0], 14.0f);
  EXPECT_EQ(turret->box.half[2], 28.0f);
}

}  // namespace
