#pragma once
// Player movement: the user command being run, the move record its caller fills, the per-step
// locals, the flag words movement reads, and the entry points that the game logic and the
// client game call. The server and the client's prediction run the same code on their own
// player-state copies; every world query goes through the game module's callback row.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_state.h"
#include "collision/cm_trace.h"

struct UserCmd {
  int32_t serverTime;
  uint32_t buttons;
  int32_t angles[3];  // 16-bit angle units
  WeaponValue weapon;
  WeaponValue offHandWeapon;
  int8_t forwardmove;
  int8_t rightmove;
  uint8_t doubleTap;
  uint16_t meleeChargeEnt;
  uint8_t meleeChargeDist;
  int8_t locationX;
  int8_t locationY;
  uint8_t locationYaw;
  uint8_t remoteControl[5];
  uint16_t streamState;
  uint64_t streamSlotMasks[2];
};
static_assert(sizeof(UserCmd) == 64, "UserCmd is 64 bytes");
static_assert(offsetof(UserCmd, weapon) == 20);
static_assert(offsetof(UserCmd, forwardmove) == 28);
static_assert(offsetof(UserCmd, meleeChargeEnt) == 32);
static_assert(offsetof(UserCmd, remoteControl) == 38);
static_assert(offsetof(UserCmd, streamState) == 44);
static_assert(offsetof(UserCmd, streamSlotMasks) == 48);

constexpr int PMOVE_MAX_TOUCH_ENTITIES = 32;
// The longest step of a command, and the clamp of a step's milliseconds.
constexpr int PMOVE_MAX_STEP_MSEC = 66;
constexpr int PMOVE_MIN_MSEC = 1;
constexpr int PMOVE_MAX_MSEC = 200;
// At most this much of a command that runs ahead of the state is simulated.
constexpr int PMOVE_MAX_LAG_MSEC = 1000;

// pm_type
constexpr uint8_t PM_TYPE_NORMAL = 0;
constexpr uint8_t PM_TYPE_HELD = 1;
constexpr uint8_t PM_TYPE_NOCLIP = 2;
constexpr uint8_t PM_TYPE_NOCLIP_LEVEL = 3;
constexpr uint8_t PM_TYPE_NORMAL_LINKED = 4;
constexpr uint8_t PM_TYPE_SPECTATOR = 5;
constexpr uint8_t PM_TYPE_FROZEN = 6;
constexpr uint8_t PM_TYPE_DEAD = 7;  // and every type above
constexpr uint8_t PM_TYPE_HELD_LINKED = 8;

// moveFlags
constexpr uint32_t PMF_PRONE = 0x1;
constexpr uint32_t PMF_DUCKED = 0x2;
constexpr uint32_t PMF_MANTLE = 0x4;
constexpr uint32_t PMF_LADDER = 0x8;
constexpr uint32_t PMF_ADS = 0x10;
constexpr uint32_t PMF_BACKPEDAL = 0x20;
constexpr uint32_t PMF_AIM_WALK = 0x40;
constexpr uint32_t PMF_TIME_LAND = 0x80;
constexpr uint32_t PMF_TIME_KNOCKBACK = 0x100;
constexpr uint32_t PMF_PRONE_BLOCKED = 0x200;
constexpr uint32_t PMF_HELD = 0x400;
constexpr uint32_t PMF_FROZEN = 0x800;
constexpr uint32_t PMF_LADDER_DROP = 0x1000;
constexpr uint32_t PMF_JUMP_RECOVERY = 0x2000;
constexpr uint32_t PMF_SPRINTING = 0x4000;
constexpr uint32_t PMF_SHELLSHOCKED = 0x8000;
constexpr uint32_t PMF_MELEE_CHARGE = 0x10000;
constexpr uint32_t PMF_NO_SPRINT = 0x20000;
constexpr uint32_t PMF_NO_JUMP = 0x40000;
constexpr uint32_t PMF_REMOTE_VIEW = 0x80000;
constexpr uint32_t PMF_NO_STAND = 0x800000;
constexpr uint32_t PMF_NO_CROUCH = 0x1000000;
constexpr uint32_t PMF_NO_PRONE = 0x2000000;
constexpr uint32_t PMF_NO_LEAN = 0x4000000;
constexpr uint32_t PMF_NO_FIRE = 0x10000000;
constexpr uint32_t PMF_NO_LADDER = 0x20000000;
constexpr uint32_t PMF_NO_MANTLE = 0x40000000;
constexpr uint32_t PMF_NO_LANDING_EVENTS = 0x80000000;
constexpr uint32_t PMF_STANCE_MASK = PMF_PRONE | PMF_DUCKED;
constexpr uint32_t PMF_STANCE_FORBIDDEN = PMF_NO_STAND | PMF_NO_CROUCH | PMF_NO_PRONE;

// eFlags
constexpr int32_t EF_CROUCHING = 0x4;
constexpr int32_t EF_PRONE = 0x8;
constexpr int32_t EF_INPUT_CAPTURED = 0x100;
constexpr int32_t EF_SEAT_PRONE = 0x800;
constexpr int32_t EF_SEAT_CROUCH = 0x1000;
constexpr int32_t EF_TURRET = 0x2000;
constexpr int32_t EF_SEATED = 0x3800;
constexpr int32_t EF_MANTLE = 0x20000;
constexpr int32_t EF_FORCE_STAND = 0x200000;
constexpr int32_t EF_FIRING = 0x800000;

// statusFlags
constexpr uint32_t PSF_VIEW_LOCKED = 0x2;
constexpr uint32_t PSF_LAST_STAND = 0x1000;
constexpr uint32_t PSF_TRACE_OPTION = 0x4000000;  // handed to every movement trace

// linkFlags
constexpr int16_t PLF_FREE_PITCH = 0x1;
constexpr int16_t PLF_VIEW_FOLLOWS_LINK = 0x4;

// weapFlags
constexpr uint32_t WEAPFLAG_FROZEN_CLEAR = 0x1;
constexpr uint32_t WEAPFLAG_NIGHT_VISION = 0x40;

// UserCmd buttons
constexpr uint32_t BUTTON_ATTACK = 0x1;
constexpr uint32_t BUTTON_SPRINT = 0x2;
constexpr uint32_t BUTTON_MELEE = 0x4;
constexpr uint32_t BUTTON_LEAN_LEFT = 0x40;
constexpr uint32_t BUTTON_LEAN_RIGHT = 0x80;
constexpr uint32_t BUTTON_PRONE = 0x100;
constexpr uint32_t BUTTON_CROUCH = 0x200;
constexpr uint32_t BUTTON_JUMP = 0x400;
constexpr uint32_t BUTTON_ADS = 0x800;
constexpr uint32_t BUTTON_STANCE_HELD = 0x1000;
constexpr uint32_t BUTTON_NIGHT_VISION = 0x40000;
constexpr uint32_t BUTTON_ATTACK2 = 0x80000;
constexpr uint32_t BUTTON_REMOTE_CONTROL = 0x100000;
constexpr uint32_t BUTTON_INPUT_CAPTURED = 0x800000;

// Contents that movement names: bodies (players, agents and corpses) pass through each other
// once they overlap.
constexpr uint32_t CONTENTS_BODY_MASK = 0x2004000;
constexpr uint32_t CONTENTS_BODY = 0x2000000;
constexpr uint32_t CONTENTS_VEHICLE_CLIP = 0x800000;
constexpr uint32_t MASK_PLAYER_ALIVE = 0x2814011;
constexpr uint32_t MASK_PLAYER_DEAD = 0x810011;
constexpr uint32_t MASK_SPECTATOR = 0x800A11;

// Surface flags of the ground.
constexpr uint32_t SURF_NO_FALL_DAMAGE = 0x1;
constexpr uint32_t SURF_SLICK = 0x2;
constexpr uint32_t SURF_SOFT_LANDING = 0x1000;

// View-height targets; the target doubles as the stance.
constexpr int32_t PM_VIEWHEIGHT_STAND = 60;
constexpr int32_t PM_VIEWHEIGHT_CROUCH = 40;
constexpr int32_t PM_VIEWHEIGHT_LAST_STAND = 22;
constexpr int32_t PM_VIEWHEIGHT_PRONE = 11;
constexpr int32_t PM_VIEWHEIGHT_DEAD = 8;

// Entity numbers: the first 18 are clients, the next 24 agents; movers from 116 on.
constexpr int BG_FIRST_AGENT_ENTITY = 18;
constexpr int BG_LAST_AGENT_ENTITY = 41;
constexpr int BG_FIRST_MOVER_ENTITY = 116;
constexpr int BG_LAST_MOVER_ENTITY = 2045;
inline bool BG_IsMoverEntity(int entityNum) {
  return entityNum >= BG_FIRST_MOVER_ENTITY && entityNum <= BG_LAST_MOVER_ENTITY;
}

struct PlayerMoveState {
  PlayerState* ps;
  UserCmd cmd;
  UserCmd oldcmd;
  uint32_t tracemask;
  int32_t numtouch;
  uint32_t touchents[PMOVE_MAX_TOUCH_ENTITIES];
  Bounds bounds;
  float xyspeed;
  uint16_t lastHitEntity;
  uint32_t stanceChanged;
  uint32_t mantleStarted;
  float mantleLedgePoint[3];
  int32_t mantleDuration;
  float meleeChargeTagPos[3];
  float meleeChargeTargetVelocity[3];
  int32_t lastStepTime;
  float stepOffset;
  float proneTiltPitch;
  float proneTiltRoll;
  int32_t turretFireTimer;
  uint32_t turretFireState;
  int32_t lastTurretCommandTime;
  uint32_t groundSurfaceType;
  uint8_t gameModule;  // row of the callback table
};

struct PlayerMoveLocals {
  float forward[3];
  float right[3];
  float up[3];
  float frametime;
  int32_t msec;
  int32_t walking;
  int32_t groundPlane;
  int32_t nearGround;
  TraceResult groundTrace;
  float impactSpeed;
  float previousOrigin[3];
  float previousVelocity[3];
  float wishDirection[3];
  uint32_t seed;
  float groundUp[3];
  uint32_t pendingAnimTrigger;
  uint32_t legsAnimParm;
};

// Runs the command on the player state in steps of at most 66 ms. Commands older than the
// state change nothing.
void BG_PlayerMove(PlayerMoveState* pm);
// The velocity taken off a plane: out = in - normal * (d - |d| * 0.001), d = in . normal (the
// game's slide moves clip with it too).
void PM_ClipAgainstPlane(const float* in, const float* normal, float* out);
void PM_ScaleProneTilt(const PlayerState* ps, PlayerMoveState* pm);

// Jumping outside a command (a script makes a player jump): the jump check on a command that
// holds the jump button at the last jump time + 500 ms; addVelocity (may be null) is added when
// the jump starts.
bool BG_TryScriptJump(PlayerState* ps, const float* addVelocity);
float BG_GetJumpHeight();
float BG_GetJumpHeight(const PlayerState* ps);
bool BG_JumpedRecently(const PlayerState* ps, const UserCmd* cmd);
bool BG_IsAboveJumpApex(const PlayerState* ps);
// Also used by the client game for the landing animation.
int32_t BG_LandingAnimScale(float fallHeight);

// Stances and eye heights.
enum ViewHeightCurve : int {
  VIEWHEIGHT_CURVE_STAND_TO_CROUCH,
  VIEWHEIGHT_CURVE_CROUCH_TO_STAND,
  VIEWHEIGHT_CURVE_CROUCH_TO_PRONE,
  VIEWHEIGHT_CURVE_PRONE_TO_CROUCH,
};
// 0 standing (and dead), 1 prone, 2 crouched, 3 last stand.
int BG_GetStanceIndex(const PlayerState* ps);
int32_t BG_GetStanceTransitionTime(int32_t target, bool runsDown);
// The eye height at a percentage of a transition; out may be null.
float BG_ViewHeightCurveLookup(int32_t percent, ViewHeightCurve curve, float* out);

// Sprint.
int32_t BG_GetMaxSprintTime(const PlayerState* ps);
int32_t BG_GetSprintTimeAvailable(const PlayerState* ps, int32_t time);
int32_t BG_GetSprintTimeLeftAtEnd(const PlayerState* ps);
bool BG_IsSprinting(const PlayerState* ps);
bool BG_SprintStartBlocked(const PlayerState* ps, int32_t forwardMove, uint32_t buttons);
bool BG_SprintMustEnd(const PlayerState* ps, int32_t forwardMove, uint32_t buttons);
