#pragma once
// What the shared rules ask of the player animation scripts: animation events, the legs
// movement type, the conditions of the player's animation info, and the packing of the
// surface and landing parameters of player events.

#include <cstdint>

struct EntityState;
struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

enum PlayerAnimEvent : uint32_t {
  ANIM_EVENT_DEATH = 0,
  ANIM_EVENT_FIREWEAPON = 1,
  ANIM_EVENT_JUMP = 2,
  ANIM_EVENT_JUMPBK = 3,
  ANIM_EVENT_LAND = 4,
  ANIM_EVENT_FLINCH = 18,
};

// The MOVETYPE condition's values, as the scripts spell them.
enum PlayerLegsMoveType : uint32_t {
  ANIM_MT_UNUSED = 0,
  ANIM_MT_IDLE,
  ANIM_MT_IDLECR,
  ANIM_MT_IDLEPRONE,
  ANIM_MT_WALK,
  ANIM_MT_WALKBK,
  ANIM_MT_WALKCR,
  ANIM_MT_WALKCRBK,
  ANIM_MT_WALKPRONE,
  ANIM_MT_WALKPRONEBK,
  ANIM_MT_RUN,
  ANIM_MT_RUNBK,
  ANIM_MT_RUNCR,
  ANIM_MT_RUNCRBK,
  ANIM_MT_CLIMBUP,
  ANIM_MT_CLIMBDOWN,
  ANIM_MT_SPRINT,
  ANIM_MT_MANTLE,
  ANIM_MT_IDLELASTSTAND,
  ANIM_MT_CRAWLLASTSTAND,
  ANIM_MT_CRAWLLASTSTANDBK,
  ANIM_MT_LANDMED,
  ANIM_MT_SLIDE_MOVE,
};

// Not built yet: the scripts have no items, so no event plays (-1).
int32_t BG_AnimScriptEvent(PlayerState* ps, PlayerAnimEvent event, bool continueFlag, bool force,
                           uint32_t* seed);
// Not built yet: every movement type is accepted and nothing plays (0).
int32_t BG_AnimSetLegsMoveType(PlayerState* ps, PlayerLegsMoveType moveType, uint32_t blendParm);
// Not built yet: no torso animation plays, so none is interrupted.
void BG_AnimStopTorsoForSprint(PlayerState* ps);
// Not built yet: the player has no animation info to refresh.
void BG_AnimUpdateConditions(PlayerMoveState* pm);
// Not built yet: no legs animation follows the move.
void BG_AnimUpdateMovement(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: no legs animation follows the movement speed.
bool BG_AnimFollowsMoveSpeed(int32_t legsAnim);
// Not built yet: the current factor, unchanged.
float BG_AnimMoveSpeedFactor(float distancePerSecond, int32_t legsAnim, float currentFactor);

// Event parameters of surface events (footsteps, jump, light and medium landings, stance
// sounds), of a landing with damage, and of the landing animation scale.
uint32_t BG_PackSurfaceEventParm(uint32_t surfaceType, uint32_t flag);
uint32_t BG_PackLandingDamageParm(uint32_t damage, bool softSurface, uint32_t surfaceType);
uint32_t BG_PackLandingScaleParm(uint32_t scale, uint32_t surfaceType);

// Not built yet: packs the legs (bits 11-22) and torso (bits 1-10) animations with their toggle
// bits into the entity's animWord; the scripts name no animations, so the word is kept.
void BG_PackPlayerAnimWord(const PlayerState* ps, EntityState* es);
