#pragma once
// The sub-moves of a movement step, shared by the movement files and the moves that build on
// them (ladders, mantles, free flight, the weapon code). Only bgame includes this.

#include <cmath>
#include <cstdint>

#include "bgame/bg_pmove.h"

// The prone body movement tests.
constexpr float PM_PRONE_RADIUS = 15.0f;
constexpr float PM_PRONE_HEIGHT = 30.0f;
constexpr float PM_PRONE_BODY_LENGTH = 50.0f;
// Perk bit of the second word: crouched players may sprint.
constexpr uint32_t PERK1_CROUCH_SPRINT = 1u << 30;

// An angle wrapped to [-180, 180).
inline float BG_WrapAngle(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }
// An angle brought into [0, 360).
inline float BG_AngleTo360(float a) {
  float r = a - 360.0f * std::floor(a / 360.0f);
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// Where a trace from start to end stopped.
inline void PM_TraceEndPoint(const float* start, const float* end, float fraction, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = start[i] + (end[i] - start[i]) * fraction;
}

// One step of the command; only BG_PlayerMove calls it.
void BG_PlayerMoveStep(PlayerMoveState* pm);

// ---- traces, ground and landing ----

// The extra word of every movement trace: the player's status bit 26 in its second byte.
uint32_t PM_TraceExtra(const PlayerState* ps);
void PM_Trace(const PlayerMoveState* pm, TraceResult* result, const float* start, const float* end,
              const Bounds* box, uint16_t passEntity, uint32_t mask);
// The movement trace: fills the touch list, and once the player overlaps a body, bodies stop
// being solid for the rest of the command.
void PM_TraceWithTouch(PlayerMoveState* pm, TraceResult* result, const float* start,
                       const float* end, const Bounds* box, uint16_t passEntity, uint32_t mask);
void PM_AddTouchEntity(PlayerMoveState* pm, uint32_t entityNum);
void PM_TraceGround(PlayerMoveState* pm, PlayerMoveLocals* pml);
// The timer of the timed move flags (landing slowdown, knockback, jump recovery).
void PM_RunMoveTimer(PlayerState* ps, int32_t msec);
void PM_GroundMissed(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_TraceGroundAlongUp(PlayerMoveState* pm, const PlayerMoveLocals* pml, TraceResult* result,
                           const float* start, const float* end, const float* origin, bool useUp);
// The cells around a stuck player, in the order a nudge out of solid tries them.
constexpr int PM_NUDGE_OFFSET_COUNT = 26;
extern const float PM_NUDGE_OFFSETS[PM_NUDGE_OFFSET_COUNT][3];
bool PM_NudgeOutOfSolid(PlayerMoveState* pm, PlayerMoveLocals* pml, TraceResult* result,
                        float scale);
bool PM_PushOutOfMover(PlayerMoveState* pm, TraceResult* result);
// The push-out vector of the player's box at the point against the ridden mover.
bool PM_MoverPenetration(const PlayerMoveState* pm, const float* point, float* out);
void PM_LandFromFall(PlayerMoveState* pm, PlayerMoveLocals* pml);
bool PM_RidesMover(const PlayerState* ps);
// Ends the jump-recovery state.
void PM_EndJumpState(PlayerState* ps);
// The jump animation, backwards for a negative forward move.
void PM_PlayJumpAnim(PlayerMoveState* pm, PlayerMoveLocals* pml);

// ---- walking, friction and acceleration ----

void PM_MoveOnGround(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_ApplyFriction(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_AccelerateTowards(PlayerState* ps, const PlayerMoveLocals* pml, const float* wishDir,
                          float wishSpeed, float accel);
float PM_CommandSpeedScale(const PlayerState* ps, const UserCmd* cmd);
float PM_CommandSpeedScale3(const PlayerState* ps, int32_t forward, int32_t right, int32_t up);
float PM_WalkSpeedScale(const PlayerMoveState* pm, const UserCmd* cmd);
float PM_StanceSpeedScale(const PlayerMoveState* pm);
void PM_ProjectOnGround(const float* v, const float* normal, float* out);
float PM_JumpRecoveryFriction(PlayerState* ps);
void PM_JumpLandingPenalty(PlayerState* ps);

// ---- jumping and air movement ----

bool BG_CheckJump(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_StartJump(PlayerMoveState* pm, PlayerMoveLocals* pml, float height);
void PM_JumpOffLadder(PlayerState* ps, const float* viewForward);
void PM_MoveInAir(PlayerMoveState* pm, PlayerMoveLocals* pml);

// ---- slide and step ----

bool PM_SlideAlongPlanes(PlayerMoveState* pm, PlayerMoveLocals* pml, bool gravity);
void PM_StepAndSlide(PlayerMoveState* pm, PlayerMoveLocals* pml, bool gravity, bool smoothing);
void PM_OffsetAlongUp(const PlayerMoveState* pm, const PlayerMoveLocals* pml, const float* point,
                      float distance, float* out);
bool PM_JumpStepHeight(const PlayerState* ps, const float* point, float* outHeight);
void PM_LimitJumpStepRise(PlayerState* ps, const float* point);
bool PM_ProneMoveAllowed(PlayerMoveState* pm, const float* startOrigin, const float* startVelocity);

// ---- stance, box and view height ----

void PM_UpdateStance(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_EnterProne(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_UpdateViewHeight(PlayerMoveState* pm, PlayerMoveLocals* pml);
bool PM_HasStandingRoom(const PlayerState* ps, const PlayerMoveState* pm);
bool PM_CanGoProne(PlayerMoveState* pm);
bool PM_ProneAllowedHereAtViewYaw(PlayerMoveState* pm);
// entityOut may be null.
bool PM_ProneAllowedHere(PlayerMoveState* pm, const PlayerMoveLocals* pml, const PlayerState* ps,
                         uint32_t* entityOut);
void PM_UpdateProneYaw(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_SetProneBlocked(PlayerState* ps);
// The box of a view-height target (the stance).
void PM_GetStanceBox(int32_t viewHeightTarget, Bounds* out);

// ---- sprint ----

void PM_UpdateSprint(PlayerMoveState* pm, PlayerMoveLocals* pml);
bool PM_CanStartSprint(PlayerMoveState* pm);
void PM_EndSprint(PlayerState* ps, PlayerMoveState* pm, PlayerMoveLocals* pml);

// ---- the step's shared tests ----

// A weapon action that freezes movement is running.
bool PM_WeaponBlocksMovement(const PlayerState* ps);
