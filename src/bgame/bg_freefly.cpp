/*
 * Moves players outside ordinary walking. The spectator and both free-flight modes turn the
 * command's inputs into a wished direction and speed and accelerate towards it; the spectator then
 * slides along the world, while free flight adds its velocity straight to the origin. A melee
 * charge runs in steps: the request copies target and distance into the player state, the target
 * step reads the target's position, the start sets the launch velocity, friction brakes it, and
 * the end clears the fields. The target step has to come before the start, which aims at the
 * position it stored.
 */
#include "bgame/bg_freefly.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "script/scr_stringlist.h"

namespace {

constexpr float kFastFlyScale = 15.0f;
constexpr float kSlowFlyScale = 0.1f;
constexpr float kLevelCreepScale = 0.25f;
constexpr uint32_t BUTTON_FLY_FAST = BUTTON_SPRINT | BUTTON_MELEE;
constexpr uint32_t BUTTON_FLY_CREEP = 0x4000;
constexpr uint32_t BUTTON_FLY_SLOW = 0x8000;
constexpr uint32_t BUTTON_GAMEPAD_LAYOUT = 0x20000000;
constexpr int32_t kFreeFlyViewHeight = 60;

// Both buttons together cancel out; 127 is the top of the signed 8-bit range the command's moves
// use.
int32_t UpInput(uint32_t buttons) {
  int32_t up = 0;
  if (buttons & BUTTON_ATTACK) up += 127;
  if (buttons & BUTTON_ATTACK2) up -= 127;
  return up;
}

// Friction of free flight over all three axes; a crawl below 1 unit/s stops dead.
void FreeFlyFriction(PlayerState* ps, float frametime) {
  float* v = ps->velocity;
  const float speed = Vec3_Length(v);
  if (speed < 1.0f) {
    Vec3_Set(v, 0.0f, 0.0f, 0.0f);
    return;
  }
  // Below the control speed the loss is that of 100 units/s, so slow flight really ends instead of
  // fading forever: 50 units/s over 0.01 s loses 100 * 8.25 * 0.01 = 8.25 and keeps 41.75.
  const float control = speed > FREEFLY_CONTROL_SPEED ? speed : FREEFLY_CONTROL_SPEED;
  float newSpeed = speed - control * FREEFLY_FRICTION * frametime;
  if (newSpeed < 0.0f) newSpeed = 0.0f;
  Vec3_Scale(v, newSpeed / speed, v);
}

// The wish gives only the direction and may have any length, since the speed comes separately. No
// trace guards the origin, so this passes through walls.
void FlyAlong(PlayerState* ps, const PlayerMoveLocals* pml, const float* wish, float speed) {
  float dir[3];
  Vec3_Copy(wish, dir);
  Math_NormalizeVec3(dir);
  PM_AccelerateTowards(ps, pml, dir, speed, FREEFLY_ACCEL);
  Vec3_MA(ps->origin, pml->frametime, ps->velocity, ps->origin);
}

bool RidesMoverEntity(int entity) { return BG_IsMoverEntity(entity); }

// The target's chest, as a script string (a canonical one, so it exists while a level runs).
uint32_t SpineTag() { return SL_FindString("j_spine4"); }

}  // namespace

void PM_SpectatorMove(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  PM_ApplyFriction(pm, pml);
  float wish[3] = {0.0f, 0.0f, 0.0f};
  const float s = PM_CommandSpeedScale(ps, cmd);
  if (s != 0.0f) {
    const float* r = pml->right;
    // Forward is the right vector turned a quarter in the horizontal plane: right (0, -1, 0) gives
    // (1, 0, 0). Looking up or down therefore neither slows nor lifts the flight.
    const float f[3] = {-r[1], r[0], 0.0f};
    for (int i = 0; i < 3; ++i) {
      wish[i] = (static_cast<float>(cmd->forwardmove) * f[i] + static_cast<float>(cmd->rightmove) * r[i]) * s;
    }
  }
  // The scale above covers only the two horizontal moves, so rising and sinking get their own
  // full-input speed. The layout bit selects which pair of buttons drives them.
  if (ps->speed != 0) {
    const float u = PM_CommandSpeedScale3(ps, 0, 0, 127) * 127.0f;
    const bool pad = (cmd->buttons & BUTTON_GAMEPAD_LAYOUT) != 0;
    if (cmd->buttons & (pad ? BUTTON_ATTACK : BUTTON_LEAN_RIGHT)) wish[2] += u;
    if (cmd->buttons & (pad ? BUTTON_ATTACK2 : BUTTON_LEAN_LEFT)) wish[2] -= u;
  }
  float dir[3];
  Vec3_Copy(wish, dir);
  const float speed = Math_NormalizeVec3(dir);
  PM_AccelerateTowards(ps, pml, dir, speed, SPECTATOR_ACCEL);
  PM_StepAndSlide(pm, pml, false, true);
}

void PM_FreeFlyMove(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  ps->viewHeightTarget = kFreeFlyViewHeight;
  FreeFlyFriction(ps, pml->frametime);
  const int32_t up = UpInput(cmd->buttons);
  float s = PM_CommandSpeedScale3(ps, cmd->forwardmove, cmd->rightmove, up);
  // Fast wins when both buttons are held.
  if (cmd->buttons & BUTTON_FLY_FAST) {
    s *= kFastFlyScale;
  } else if (cmd->buttons & BUTTON_FLY_SLOW) {
    s *= kSlowFlyScale;
  }
  float wish[3];
  for (int i = 0; i < 3; ++i) {
    wish[i] = static_cast<float>(cmd->forwardmove) * pml->forward[i] +
              static_cast<float>(cmd->rightmove) * pml->right[i] +
              static_cast<float>(up) * pml->up[i];
  }
  FlyAlong(ps, pml, wish, Vec3_Length(wish) * s);
}

void PM_FreeFlyLevelMove(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const UserCmd* cmd = &pm->cmd;
  ps->viewHeightTarget = kFreeFlyViewHeight;
  const int32_t up = UpInput(cmd->buttons);
  const bool input = cmd->forwardmove != 0 || cmd->rightmove != 0 || up != 0;
  // Input from near rest also takes the zeroing branch, which matches what friction does below 1
  // unit/s; the acceleration afterwards still starts the flight.
  if (input && Vec3_Length(ps->velocity) >= 1.0f) {
    FreeFlyFriction(ps, pml->frametime);
  } else {
    // Letting go stops the flight at once.
    Vec3_Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  }
  // Creep and slow multiply, so both together leave 0.25 * 0.1 = 0.025 of the input. This shortens
  // the wish, and its length sets the speed below.
  float k = 1.0f;
  if (cmd->buttons & BUTTON_FLY_CREEP) k *= kLevelCreepScale;
  if (cmd->buttons & BUTTON_FLY_SLOW) k *= kSlowFlyScale;
  const float forward = static_cast<float>(cmd->forwardmove) * k;
  const float right = static_cast<float>(cmd->rightmove) * k;
  const float rise = static_cast<float>(up) * k;
  const float* r = pml->right;
  const float flat[3] = {-r[1], r[0], 0.0f};
  float wish[3];
  for (int i = 0; i < 3; ++i) wish[i] = right * r[i] + forward * flat[i];
  wish[2] += rise;
  // The speed scale depends only on the inputs' proportions, so the unscaled inputs give it.
  float speed = Vec3_Length(wish) * PM_CommandSpeedScale3(ps, cmd->forwardmove, cmd->rightmove, up);
  // Unlike in PM_FreeFlyMove, fast and slow combine here, to 15 * 0.1 = 1.5.
  if (cmd->buttons & BUTTON_FLY_FAST) speed *= kFastFlyScale;
  FlyAlong(ps, pml, wish, speed);
}

bool PM_MeleeChargeAllowed(const PlayerMoveState* pm, const PlayerMoveLocals* pml) {
  const PlayerState* ps = pm->ps;
  if (ps->pm_type != PM_TYPE_NORMAL) return false;
  if ((ps->eFlags & EF_SEATED) || (ps->moveFlags & (PMF_MANTLE | PMF_LADDER)) ||
      (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) || (ps->statusFlags & PSF_LAST_STAND)) {
    return false;
  }
  if (ps->groundEntityNum == BG_ENTITY_NONE && ps->pm_type != PM_TYPE_HELD && !pml->nearGround) {
    return false;
  }
  const int target = pm->cmd.meleeChargeEnt;
  if (target < BG_ENTITY_NONE) {
    const EntityState* es = BG_GetEntityState(pm->gameModule, target);
    // A target without a state counts as standing on nothing. Equal ground passes, and so do two
    // different grounds when neither is a mover.
    const int targetGround = es ? es->refEntityNum : BG_ENTITY_NONE;
    // Never from one platform onto the ground or another platform.
    if (targetGround != ps->moverEntityNum &&
        (RidesMoverEntity(targetGround) || RidesMoverEntity(ps->moverEntityNum))) {
      return false;
    }
    return true;
  }
  // Without a target entity, a nonzero distance alone allows the charge.
  return pm->cmd.meleeChargeDist != 0;
}

void PM_UpdateMeleeChargeRequest(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  // The request rewrites every charge field whether or not it is granted, so a refusal leaves no
  // target or time from an earlier charge.
  ps->meleeChargeTime = 0;
  if (PM_MeleeChargeAllowed(pm, pml)) {
    ps->moveFlags |= PMF_MELEE_CHARGE;
    ps->meleeChargeEnt = static_cast<int16_t>(pm->cmd.meleeChargeEnt);
    ps->meleeChargeDist = pm->cmd.meleeChargeDist;
  } else {
    ps->moveFlags &= ~PMF_MELEE_CHARGE;
    ps->meleeChargeDist = 0;
    ps->meleeChargeEnt = BG_ENTITY_NONE;
  }
}

bool PM_UpdateMeleeChargeTargets(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const int target = ps->meleeChargeEnt;
  if (target >= BG_ENTITY_NONE || target < 0) return false;
  // On the server the target is read where the charging player saw it.
  struct TargetRead {
    // The lambda captures nothing, so its inputs and both results travel through this struct. The
    // position and velocity go straight into pm.
    PlayerMoveState* pm;
    int target;
    bool tag, velocity;
  } read = {pm, target, false, false};
  auto readTarget = [](void* argument) {
    auto* r = static_cast<TargetRead*>(argument);
    r->tag = BG_GetEntityTagPos(r->pm->gameModule, r->target, SpineTag(), r->pm->meleeChargeTagPos);
    r->velocity = BG_GetEntityVelocity(r->pm->gameModule, r->target, r->pm->meleeChargeTargetVelocity);
  };
  if (pm->gameModule == GAME_MODULE_GAME) g_gameModuleCallbacks.runRewound(ps->clientNum, readTarget, &read);
  else readTarget(&read);
  const bool tag = read.tag;
  const bool velocity = read.velocity;
  // On a mover the target's velocity is dropped, but the read still counts as a success.
  if (PM_RidesMover(ps)) Vec3_Set(pm->meleeChargeTargetVelocity, 0.0f, 0.0f, 0.0f);
  // PM_MeleeChargeYaw takes an all-zero position as no target, so a half-successful read is wiped
  // too.
  if (!tag || !velocity) {
    Vec3_Set(pm->meleeChargeTagPos, 0.0f, 0.0f, 0.0f);
    Vec3_Set(pm->meleeChargeTargetVelocity, 0.0f, 0.0f, 0.0f);
    return false;
  }
  return true;
}

float PM_MeleeChargeYaw(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const float* tag = pm->meleeChargeTagPos;
  if (ps->meleeChargeEnt <= CM_ENTITY_WORLD && ps->meleeChargeEnt >= 0 &&
      (tag[0] != 0.0f || tag[1] != 0.0f || tag[2] != 0.0f)) {
    float eye[3], d[3];
    BG_GetPlayerEyePosition(pm->gameModule, ps, eye, pm->cmd.serverTime);
    Vec3_Sub(tag, eye, d);
    return Math_VectorToYaw(d);
  }
  // Without a usable target position the charge goes where the player looks.
  return ps->viewAngles[YAW];
}

void PM_StartMeleeCharge(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const float yaw = PM_MeleeChargeYaw(pm) * MATH_DEG2RAD;
  // This is the speed that the fixed deceleration uses up over the distance: for 96 units, sqrt(2
  // * 96 * 1200) = 480 units/s, gone after 480 / 1200 s, or about 400 ms. The vertical velocity
  // stays as it was.
  const float v = std::sqrt(2.0f * static_cast<float>(ps->meleeChargeDist) * MELEE_CHARGE_DECELERATION);
  ps->velocity[0] = std::cos(yaw) * v;
  ps->velocity[1] = std::sin(yaw) * v;
  const int32_t time = static_cast<int32_t>(v / MELEE_CHARGE_DECELERATION * 1000.0f);
  // The player's minimum time can outlast the braking, so a short charge may stay active after it
  // has stopped.
  ps->meleeChargeTime = time > ps->minMeleeChargeTime ? time : ps->minMeleeChargeTime;
}

void PM_MeleeChargeFriction(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  float* v = pm->ps->velocity;
  const float drop = pml->frametime * MELEE_CHARGE_DECELERATION;
  const float h = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (h < 1.0f) {
    v[0] = 0.0f;
    v[1] = 0.0f;
    return;
  }
  // Clamping at 0 keeps the brake from reversing the motion, and scaling both parts alike keeps
  // its direction. Over 50 ms the drop is 60, so 480 becomes 420.
  const float left = h - drop > 0.0f ? h - drop : 0.0f;
  v[0] *= left / h;
  v[1] *= left / h;
}

void PM_EndMeleeCharge(PlayerState* ps) {
  ps->moveFlags &= ~PMF_MELEE_CHARGE;
  ps->meleeChargeEnt = BG_ENTITY_NONE;
  ps->meleeChargeDist = 0;
  ps->meleeChargeTime = 0;
}
