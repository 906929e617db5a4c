#pragma once
// The working records of player movement: the user command being run, the move record its
// caller fills, and the per-step locals.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_state.h"
#include "bgame/cm_trace.h"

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
