/*
 * Drives script text through animation choice and playback for a player. Move type and conditions
 * pick a script item, the client number picks a command inside it, and the result lands in the
 * player state as an animation index with a toggle bit, plus a timer in tenths of a millisecond.
 * The client info keeps conditions and the current move type between calls, and transitions start
 * from that stored move type. The main fixture loads its scripts before each test, while the
 * entity test loads its own and works backwards, from a legs animation to conditions.
 */
#include <gtest/gtest.h>

#include <string>

#include "bgame/anim/bg_animscript.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/player_anim_test_support.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "cgame/entities/cg_player_anim.h"
#include "game/g_player_anim.h"

namespace {

constexpr int kDefines = 0;
constexpr int kStates0 = 1;
constexpr int kEvents = 4;

// The tests name these move types by number: IDLE is 1, WALK 4, RUN 10 and CROUCH_IN 23. In RUN
// the STRAFING LEFT item has to stand before the default, because the first item whose conditions
// hold is taken and a default always holds.
const char* kStates = R"(animations
state COMBAT
{
  IDLE
  {
    default
    {
      BOTH idle_even
      BOTH idle_odd
    }
  }
  RUN
  {
    STRAFING LEFT
    {
      LEGS run_left
    }
    default
    {
      LEGS run_fwd
    }
  }
  WALK
  {
    default
    {
      LEGS walk_fwd
    }
  }
  CROUCH_IN interrupt_torso
  {
    transitions
    {
      movetype RUN
      {
        ignore
      }
      movetype WALK
      {
        goto RUN
      }
      anim_complete
      {
        goto IDLE
      }
    }
    default
    {
      BOTH crouch_in
    }
  }
}
)";

// DEATH and JUMP play on both body parts, FIREWEAPON and RELOAD on the torso alone. The torso
// tests rely on that split and on reload_torso being known as a reload through its event.
const char* kEventText = R"(events
DEATH
{
  default
  {
    BOTH death_front
  }
}
FIREWEAPON
{
  default
  {
    TORSO fire_torso
  }
}
RELOAD
{
  default
  {
    TORSO reload_torso
  }
}
JUMP
{
  default
  {
    BOTH jump_a
  }
}
)";

class PlayerAnimSelectTest : public PlayerAnimTest {
 protected:
  void SetUp() override {
    PlayerAnimTest::SetUp();
    // CROUCH_IN has to be listed as a transition move type, otherwise entering it would not set
    // the legs timer that a later test expects.
    SetFile(kDefines, "transition_movetypes\nCROUCH_IN\nsync_groups\nstance\n");
    SetFile(kStates0, kStates);
    SetFile(kEvents, kEventText);
    Load();
  }
  PlayerState Player(int clientNum) {
    PlayerState ps{};
    ps.clientNum = static_cast<int8_t>(clientNum);
    return ps;
  }
  // Strips the toggle bit so that a test can compare plain indices; tests about restarts read
  // legsAnim directly.
  uint32_t Legs(const PlayerState& ps) { return static_cast<uint32_t>(ps.legsAnim) & ~ANIM_TOGGLE_BIT; }
};

TEST_F(PlayerAnimSelectTest, ClientNumberChoosesTheCommand) {
  // The IDLE item holds two commands, so even clients get the first and odd clients the second.
  const char* expected[] = {"idle_even", "idle_odd", "idle_even", "idle_odd"};
  for (int client = 0; client < 4; client++) {
    PlayerState ps = Player(client);
    EXPECT_EQ(BG_AnimScriptAnimation(&ps, 0, 1, false, 0), 1);
    EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index(expected[client]))) << client;
    // Condition 3 holds the move type as a bit mask: move type 1 is stored as 1 << 1 = 2.
    EXPECT_EQ(BG_GetClientInfo(client)->conditions[3], 1ull << 1);
  }
}

TEST_F(PlayerAnimSelectTest, ConditionsPickTheItem) {
  PlayerState ps = Player(0);
  // Condition 8 is STRAFING and value 1 is LEFT, so the item ahead of the default matches.
  BG_SetConditionValue(BG_GetClientInfo(0), 8, 1);
  BG_AnimScriptAnimation(&ps, 0, 10, false, 0);
  EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index("run_left")));
  BG_SetConditionValue(BG_GetClientInfo(0), 8, 0);
  // With no time left on the legs, the animation already playing cannot hold back the next choice.
  ps.legsTimer = 0;
  BG_AnimScriptAnimation(&ps, 0, 10, false, 0);
  EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index("run_fwd")));
  EXPECT_EQ(BG_AnimScriptAnimation(&ps, 0, 5, false, 0), -1);  // WALKBK has no script
}

// An ignore keeps the move type, and later triggers are tested against it.
TEST_F(PlayerAnimSelectTest, TransitionsOfTheCurrentScript) {
  PlayerState ps = Player(0);
  ClientInfo* ci = BG_GetClientInfo(0);
  // Transitions are looked up in the script the client is already in, not in the requested one, so
  // the test first places the client in CROUCH_IN.
  ci->animMoveType = 23;
  ps.legsTimer = 5000;  // not complete
  // RUN is requested, but the ignore keeps CROUCH_IN: its animation plays and the move type
  // condition stays at bit 23, not bit 10.
  EXPECT_EQ(BG_AnimScriptAnimation(&ps, 0, 10, true, 0), 1);
  EXPECT_EQ(ci->animMoveType, 23);
  EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index("crouch_in")));
  EXPECT_EQ(ci->conditions[3], 1ull << 23);

  EXPECT_EQ(BG_AnimScriptAnimation(&ps, 0, 4, true, 0), 1);  // WALK goes to RUN
  EXPECT_EQ(ci->animMoveType, 10);
  EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index("run_fwd")));

  // The goto above left the crouch script, so it has to be entered again before its third
  // transition can be tried.
  ci->animMoveType = 23;
  // 100 is 10 ms in timer units. That little remaining time already counts as complete, while the
  // 5000 used above does not.
  ps.legsTimer = 100;  // complete: anim_complete goes to IDLE
  BG_AnimScriptAnimation(&ps, 0, 23, true, 0);
  EXPECT_EQ(ci->animMoveType, 1);
  EXPECT_EQ(BG_GetAnimCompleteTarget(0, 23), 1);
}

TEST_F(PlayerAnimSelectTest, EnteringAnInterruptTorsoScriptClearsTheTorso) {
  PlayerState ps = Player(0);
  ps.torsoAnim = Index("reload_torso");
  BG_AnimScriptAnimation(&ps, 0, 23, false, 0);
  EXPECT_EQ(BG_GetClientInfo(0)->animMoveType, 23);
  EXPECT_EQ(static_cast<uint32_t>(ps.torsoAnim), ANIM_TOGGLE_BIT);  // cleared, toggle flipped
  // The timer is the duration in milliseconds plus 50, times ten: 1000 ms would give 10500.
  EXPECT_EQ(ps.legsTimer, (A("crouch_in").duration + 50) * 10);  // a transition sets the timer
}

TEST_F(PlayerAnimSelectTest, TorsoClearersAndElapsedTime) {
  PlayerState ps = Player(0);
  ps.torsoAnim = Index("reload_torso");
  // The drop and prepare clearers look at the kind of torso animation first, so a reload must
  // survive both without even a toggle flip.
  BG_ClearTorsoDropAnim(&ps);
  BG_ClearTorsoPrepareAnim(&ps);
  EXPECT_EQ(ps.torsoAnim, Index("reload_torso"));
  BG_ClearTorsoReloadAnim(&ps);
  EXPECT_EQ(static_cast<uint32_t>(ps.torsoAnim), ANIM_TOGGLE_BIT);
  ps.torsoAnim = Index("reload_torso");
  BG_ClearTorsoAnim(&ps);
  EXPECT_EQ(static_cast<uint32_t>(ps.torsoAnim), ANIM_TOGGLE_BIT);
  // ((1000 + 50) x 10 - 4000) tenths of a millisecond.
  EXPECT_FLOAT_EQ(BG_GetLegsAnimElapsed(4000, static_cast<uint32_t>(Index("run_fwd"))), 0.65f);
}

// A sprint puts the weapon away: a reload (an action animation) on the torso ends with it, a
// fire animation stays.
TEST_F(PlayerAnimSelectTest, ASprintEndsOnlyActionTorsoAnimations) {
  const struct {
    const char* torso;
    bool ends;
  } cases[] = {{"reload_torso", true}, {"fire_torso", false}};
  for (const auto& c : cases) {
    PlayerState ps = Player(0);
    ps.torsoAnim = Index(c.torso);
    BG_AnimStopTorsoForSprint(&ps);
    EXPECT_EQ(static_cast<uint32_t>(ps.torsoAnim), c.ends ? ANIM_TOGGLE_BIT : static_cast<uint32_t>(Index(c.torso)))
        << c.torso;
  }
  PlayerState none = Player(0);
  BG_AnimStopTorsoForSprint(&none);
  EXPECT_EQ(none.torsoAnim, 0) << "no torso animation: nothing to end, no toggle";
}

// The movement update after a move sets the player's body yaw from what the step did.
TEST_F(PlayerAnimSelectTest, TheMoveUpdateTurnsTheBodyAlongTheMovement) {
  struct Case {
    const char* name;
    uint32_t moveFlags;
    int8_t forward, right;
    float dx, dy;   // moved this step of 50 ms
    float bodyYaw;  // degrees
  };
  // Ten units in a 50 ms step are 200 units per second, which counts as movement; 0.2 units are
  // only 4 per second. Strafing left along 90 degrees means facing 0, backpedalling along 180
  // means facing 0 too, and on the ladder the body faces against the normal. The view yaw of 150
  // differs from all these results, so a body that simply copied the view would fail.
  const Case cases[] = {
      {"running along +y", 0, 127, 0, 0.0f, 10.0f, 90.0f},
      {"strafing left, moving along +y", 0, 0, -127, 0.0f, 10.0f, 0.0f},
      {"backpedalling along -x", PMF_BACKPEDAL, -127, 0, -10.0f, 0.0f, 0.0f},
      {"on a ladder whose face looks along -x", PMF_LADDER, 127, 0, 0.0f, 0.0f, 0.0f},
      {"moving too little to count: the body lags the view by at most 50 steps", 0, 127, 0, 0.2f, 0.0f,
       BG_ByteToAngle((BG_AngleToByte(150.0f) - BG_MAX_BODY_LAG_STEPS) & 255u)},
  };
  for (const Case& c : cases) {
    PlayerState ps = Player(0);
    ps.groundEntityNum = CM_ENTITY_WORLD;
    ps.moveFlags = c.moveFlags;
    ps.viewAngles[1] = 150.0f;
    ps.ladderNormal[0] = -1.0f;
    // The step starts from a zeroed pml, so the new origin is itself the distance moved.
    ps.origin[0] = c.dx;
    ps.origin[1] = c.dy;
    // This state lives in the client info and outlasts a case; without the reset the previous body
    // yaw would leak into the next one.
    BG_GetClientInfo(0)->bodyTurn = BodyYawState{};
    PlayerMoveState pm{};
    pm.ps = &ps;
    pm.cmd.serverTime = 1000;
    pm.cmd.forwardmove = c.forward;
    pm.cmd.rightmove = c.right;
    PlayerMoveLocals pml{};
    pml.frametime = 0.05f;
    pml.msec = 50;
    BG_AnimUpdateMovement(&pm, &pml);
    // Body yaw is stored in byte steps, so the expected degrees go through the same rounding
    // before the comparison.
    EXPECT_EQ(BG_GetClientInfo(0)->bodyTurn.bodyYaw, BG_AngleToByte(c.bodyYaw)) << c.name;
    EXPECT_FLOAT_EQ(BG_GetClientInfo(0)->bodyYaw, BG_ByteToAngle(BG_AngleToByte(c.bodyYaw))) << c.name;
  }
}

TEST_F(PlayerAnimSelectTest, EventsAndOutOfPlayPlayers) {
  uint32_t seed = 1;
  PlayerState ps = Player(1);
  // With pm_type 7 the jump is refused although a JUMP script is loaded, while the death event
  // still plays.
  ps.pm_type = 7;
  EXPECT_EQ(BG_AnimScriptEvent(&ps, ANIM_EVENT_JUMP, false, true, &seed), -1);
  const int death = BG_AnimScriptEvent(&ps, ANIM_EVENT_DEATH, false, true, &seed);
  EXPECT_EQ(death, A("death_front").duration + 50);
  EXPECT_EQ(Legs(ps), static_cast<uint32_t>(Index("death_front")));
  // The event returns milliseconds; the timer holds the same time in tenths of a millisecond.
  EXPECT_EQ(ps.legsTimer, death * 10);

  PlayerState alive = Player(2);
  // A result of -1 does not mean that nothing happened: the reload starts on the torso, and only
  // torsoAnim shows it.
  EXPECT_EQ(BG_AnimScriptEvent(&alive, ANIM_EVENT_RELOAD, false, true, &seed), -1);
  EXPECT_EQ(static_cast<uint32_t>(alive.torsoAnim) & ~ANIM_TOGGLE_BIT, static_cast<uint32_t>(Index("reload_torso")));
  EXPECT_EQ(BG_AnimScriptEvent(&alive, ANIM_EVENT_FLINCH, false, true, &seed), -1);  // no items
}

// A level's end takes its scripts along with its table: a later level without the player tree
// (or a player dying before it loads) must find no event, not a row of the old table.
TEST_F(PlayerAnimSelectTest, ALevelsEndTakesItsScriptsWithItsAnimations) {
  const struct {
    const char* what;
    uint8_t module;
    void (*end)();
  } cases[] = {
      {"the server's level", GAME_MODULE_GAME, [] { G_FreePlayerAnimTrees(); }},
      {"the client game's level", GAME_MODULE_CGAME, [] { CG_FreePlayerAnims(0); }},
  };
  for (const auto& c : cases) {
    // The module has to be chosen before Load, which fills the tables of the current one.
    UseModule(c.module);
    Load();
    uint32_t seed = 1;
    PlayerState dying = Player(1);
    // Proves that the death script was there before the level ended; without this the -1 further
    // down could come from a failed load.
    ASSERT_GT(BG_AnimScriptEvent(&dying, ANIM_EVENT_DEATH, false, true, &seed), 0) << c.what;
    c.end();
    PlayerState later = Player(1);
    EXPECT_EQ(BG_AnimScriptEvent(&later, ANIM_EVENT_DEATH, false, true, &seed), -1) << c.what;
    EXPECT_EQ(later.legsAnim, 0) << c.what;
    EXPECT_EQ(Data()->numAnimations, 0u) << c.what;
  }
}

TEST_F(PlayerAnimSelectTest, ToggleAndTimers) {
  PlayerState ps = Player(0);
  const int run = Index("run_fwd");
  BG_PlayAnim(&ps, run, ANIM_BP_LEGS, 0, false, false, false, false, 0);
  const int32_t first = ps.legsAnim;
  EXPECT_EQ(BG_PlayAnim(&ps, run, ANIM_BP_LEGS, 0, false, true, false, false, 0), -1);
  EXPECT_EQ(ps.legsAnim, first);  // continuing the same animation changes nothing
  // Playing the same animation anew leaves the index alone and flips only the toggle bit, which is
  // what marks a restart.
  EXPECT_EQ(BG_PlayAnim(&ps, run, ANIM_BP_LEGS, 0, false, false, false, false, 0), A("run_fwd").duration + 50);
  EXPECT_EQ(ps.legsAnim, first ^ static_cast<int32_t>(ANIM_TOGGLE_BIT));
  // A held legs timer keeps the animation unless forced.
  ps.legsTimer = 500;
  EXPECT_EQ(BG_PlayAnim(&ps, Index("walk_fwd"), ANIM_BP_LEGS, 100, true, false, false, false, 0), -1);
  // The given length of 100 ms is returned as it is and stored as 100 x 10 = 1000.
  EXPECT_EQ(BG_PlayAnim(&ps, Index("walk_fwd"), ANIM_BP_LEGS, 100, true, false, true, false, 0), 100);
  EXPECT_EQ(ps.legsTimer, 1000);
  // BOTH clears the torso.
  ps.torsoAnim = Index("reload_torso");
  BG_PlayAnim(&ps, run, ANIM_BP_BOTH, 0, false, false, true, false, 0);
  EXPECT_EQ(static_cast<uint32_t>(ps.torsoAnim), ANIM_TOGGLE_BIT);
}

TEST_F(PlayerAnimSelectTest, SyncedReplacementCarriesTheProgressOver) {
  PlayerAnimScriptData* d = Data();
  const int oldAnim = Index("walk_fwd");
  const int newAnim = Index("run_fwd");
  // Progress carries over only inside a shared sync group, so both animations join group 1. Their
  // lengths differ so that copying the raw remaining time would give a wrong timer.
  d->animations[oldAnim].syncGroup = d->animations[newAnim].syncGroup = 1;
  d->animations[oldAnim].duration = 1000;
  d->animations[newAnim].duration = 2000;
  PlayerState ps = Player(0);
  ps.legsAnim = oldAnim;
  ps.legsTimer = 6000;
  // The requested 999 ms would give a timer of 9990; the carried progress takes precedence over
  // it.
  BG_PlayAnim(&ps, newAnim, ANIM_BP_LEGS, 999, true, false, true, false, 0);
  // Elapsed 10500 - 6000 = 4500 (0.45 of 1 s); (1 - 0.45) x 20000 + 0.5, then + 500.
  EXPECT_EQ(ps.legsTimer, 11500);
}

TEST_F(PlayerAnimSelectTest, SpeedScaleAndStrafeDirection) {
  PlayerAnimScriptData* d = Data();
  PlayerAnim& a = d->animations[Index("run_fwd")];
  a.flags |= PANIM_LOOPING;
  a.speed = 100.0f;
  const uint32_t i = static_cast<uint32_t>(Index("run_fwd"));
  // The scale is the measured speed over the animation's own, never below 0.1: 5 / 100 = 0.05
  // becomes 0.1. The upper limit shrinks as the own speed grows. For 250 / 100 the ratio 2.5 is
  // cut to 3 - 80 / 130, about 2.38. At own speed 160 the formula would give about 1.92, but the
  // limit stops at 2.
  const struct {
    float measured;
    float speed;
    float scale;
  } cases[] = {
      {50, 100, 0.5f}, {5, 100, 0.1f}, {0.5f, 100, 0.1f}, {250, 100, 3.0f - 80.0f / 130.0f}, {250, 10, 3.0f},
      {500, 160, 2.0f}, {400, 85, 2.5f},  // 3 - (85 - 20) / 130
  };
  for (const auto& c : cases) {
    a.speed = c.speed;
    EXPECT_NEAR(BG_GetAnimSpeedScale(c.measured, i, 1.0f), c.scale, 1e-5f) << c.measured << " " << c.speed;
  }
  // An animation that does not loop keeps rate 1 whatever the measured speed.
  a.flags &= ~PANIM_LOOPING;
  EXPECT_EQ(BG_GetAnimSpeedScale(50, i, 1.0f), 1.0f);

  // Direction 1 is left, 2 is right and 0 is neither. Sideways input has to dominate: 60 forward
  // with 127 right is a strafe, 100 forward with 50 right is not.
  const struct {
    int8_t forward, right;
    int direction;
  } strafes[] = {{127, 0, 0}, {0, 127, 2}, {0, -127, 1}, {60, 127, 2}, {100, 50, 0}, {0, 0, 0}};
  for (const auto& s : strafes) {
    UserCmd cmd{};
    cmd.forwardmove = s.forward;
    cmd.rightmove = s.right;
    EXPECT_EQ(BG_GetStrafeDirection(&cmd), s.direction) << int(s.forward) << "," << int(s.right);
  }
}

TEST_F(PlayerAnimSelectTest, FirstValidItemMatchesBitsAndValues) {
  ClientInfo ci{};
  AnimScriptItem items[3]{};
  items[0].numConditions = 2;
  // A move type condition needs only one shared bit: the client below holds bits 10 and 4 and
  // still matches.
  items[0].conditions[0] = {3, {1u << 10, 0}};  // MOVETYPE RUN
  items[0].conditions[1] = {8, {1, 0}};         // STRAFING LEFT
  items[1].numConditions = 1;
  // The mask is two 32-bit words, low word first, so bit 0 of the second word stands for bit 32.
  items[1].conditions[0] = {1, {0, 1u}};  // WEAPONCLASS bit 32
  AnimScript script{};
  script.numItems = 3;
  for (int i = 0; i < 3; i++) script.items[i] = &items[i];
  // A zeroed client satisfies neither of the first two items, so the search falls through to the
  // last.
  EXPECT_EQ(BG_FirstValidItem(&ci, &script), &items[2]);  // the one without conditions
  ci.conditions[3] = (1ull << 10) | (1ull << 4);
  ci.conditions[8] = 1;
  EXPECT_EQ(BG_FirstValidItem(&ci, &script), &items[0]);
  ci.conditions[8] = 2;
  ci.conditions[1] = 1ull << 32;
  EXPECT_EQ(BG_FirstValidItem(&ci, &script), &items[1]);
}

}  // namespace

namespace {

class EntityConditionsTest : public PlayerAnimTest {};

// A drawn player's conditions come from its entity state and its legs animation.
TEST_F(EntityConditionsTest, MantleStrafeAndMoveTypeFromTheLegsAnimation) {
  SetFile(kStates0, R"(animations
state COMBAT
{
  MANTLE
  {
    default
    {
      BOTH mp_mantle_32_OVER
    }
  }
  RUN
  {
    STRAFING RIGHT
    {
      LEGS run_right
    }
  }
}
)");
  Load();
  ClientInfo* ci = BG_GetClientInfo(3);
  EntityState es{};
  es.eType = 1;
  es.eFlags = 0x20000 | 0x4;
  // The toggle bit is set on purpose: finding the animation's script data has to work with it
  // present.
  ci->legsAnim = static_cast<uint32_t>(Index("mp_mantle_32_OVER")) | ANIM_TOGGLE_BIT;
  BG_UpdateConditionsFromEntityState(&es, ci);
  EXPECT_EQ(ci->conditions[ANIM_COND_MANTLE_STATE], 1ull << 12);  // "mantle_32_OVER"
  EXPECT_EQ(ci->conditions[ANIM_COND_MOVETYPE], 1ull << 17);
  EXPECT_EQ(ci->conditions[ANIM_COND_CROUCHING], 1u);

  es.eType = 5;  // not a player or agent
  ci->legsAnim = static_cast<uint32_t>(Index("run_right"));
  BG_UpdateConditionsFromEntityState(&es, ci);
  EXPECT_EQ(ci->conditions[ANIM_COND_MANTLE_STATE], 1ull);  // NONE
  // run_right stands in the script under RUN and STRAFING RIGHT, and both conditions are read back
  // from there.
  EXPECT_EQ(ci->conditions[ANIM_COND_STRAFING], 2u);
  EXPECT_EQ(ci->conditions[ANIM_COND_MOVETYPE], 1ull << 10);
  // A mask that already contains the animation's move type is left whole, not narrowed to that
  // single bit.
  ci->conditions[ANIM_COND_MOVETYPE] = (1ull << 10) | (1ull << 4);  // already holds RUN: kept
  BG_UpdateConditionsFromEntityState(&es, ci);
  EXPECT_EQ(ci->conditions[ANIM_COND_MOVETYPE], (1ull << 10) | (1ull << 4));
}

}  // namespace
