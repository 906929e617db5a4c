#pragma once
// Aiming down the sights and its fraction, the hip spread, holding breath, the aim idle
// fraction, the sway phase timer, the variable zoom and the scope toggle. Movement updates the
// aiming flag and the spread every step; the weapon state machine the others.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;
struct Bounds;

// Hold breath for at most this long before the breath gives out.
constexpr int32_t BG_HOLD_BREATH_TIME = 4500;

bool PM_IsAdsAllowed(PlayerMoveState* pm);
void PM_UpdateAimDownSightFlag(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_UpdateAimDownSightLerp(PlayerMoveState* pm, int32_t msec);
void PM_UpdateAimSpreadScale(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_UpdateHoldBreath(PlayerMoveState* pm, int32_t msec, float frametime);
void PM_UpdateAdsIdle(PlayerMoveState* pm, int32_t msec);
float BG_GetSwaySpeed(const PlayerState* ps);
void BG_AdvanceSwayTime(const PlayerState* ps, float frametime, uint32_t* timer);
void PM_UpdateSwayTimers(PlayerState* ps, float frametime);
void PM_UpdateScopeToggle(PlayerMoveState* pm);
void PM_UpdateZoomLevel(PlayerMoveState* pm);
void PM_ClearAdsFlag(PlayerState* ps);

// How a sight test of a target traces: the server's path-clear test, or the client game's
// point trace.
constexpr int BG_SIGHT_TRACE_SERVER = 1;
constexpr int BG_SIGHT_TRACE_CLIENT = 0;

// The game logic's sight test of a target: the share of up to five sample points around the
// target (a box, or an upright cylinder of width and height) that the eye sees, as
// counted / needed.
struct TargetBox {
  float origin[3];
  float extents[3];
};
float BG_GetTargetVisibleFraction(int ignore1, const float* target, const TargetBox* box,
                                  int ignore2, const float* eye, bool rangeCheck, float range,
                                  float coneCos, const float* coneDir, bool cylinder, float width,
                                  float height, uint32_t contentMask, int needed, int traceKind,
                                  bool doTraces);
