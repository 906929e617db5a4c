#pragma once
// What the shared rules ask of the player animation scripts: animation events, the legs
// movement type, the conditions of the player's animation info, and the packing of the
// surface and landing parameters of player events.

#include <cstdint>

struct EntityState;
struct PlayerState;
struct PlayerMoveState;
struct XAnim;
struct PlayerMoveLocals;

enum PlayerAnimEvent : uint32_t {
  ANIM_EVENT_DEATH = 0,
  ANIM_EVENT_FIREWEAPON = 1,
  ANIM_EVENT_JUMP = 2,
  ANIM_EVENT_JUMPBK = 3,
  ANIM_EVENT_LAND = 4,
  ANIM_EVENT_DROPWEAPON = 5,
  ANIM_EVENT_RAISEWEAPON = 6,
  ANIM_EVENT_CLIMBMOUNT = 7,
  ANIM_EVENT_CLIMBDISMOUNT = 8,
  ANIM_EVENT_RELOAD = 9,
  ANIM_EVENT_MELEEATTACK = 10,
  ANIM_EVENT_KNIFE_MELEE = 11,
  ANIM_EVENT_KNIFE_MELEE_CHARGE = 12,
  ANIM_EVENT_KNIFE_MELEE_CHARGE_HIGH = 13,
  ANIM_EVENT_KNIFE_MELEE_CHARGE_LOW = 14,
  ANIM_EVENT_SHELLSHOCK = 15,
  ANIM_EVENT_STUNNED = 16,
  ANIM_EVENT_ROCKET_CORPSE = 17,
  ANIM_EVENT_FLINCH = 18,
  ANIM_EVENT_PREPARE_GRENADE = 19,
  ANIM_EVENT_PREPARE_GRENADE_THROWBACK = 20,
  ANIM_EVENT_PREPARE_THROWINGKNIFE = 21,
  ANIM_EVENT_THROW_GRENADE = 22,
  ANIM_EVENT_THROWBACK_GRENADE = 23,
  ANIM_EVENT_THROW_THROWINGKNIFE = 24,
  ANIM_EVENT_DETONATE = 25,
  ANIM_EVENT_PULLOUT_TROPHYSYSTEM = 26,
  ANIM_EVENT_KILLSTREAK_ACTIVATION = 27,
};

// The conditions of a player's animation info, by their position in the condition names.
enum PlayerAnimCondition : uint32_t {
  ANIM_COND_PLAYERANIMTYPE = 0,
  ANIM_COND_WEAPONCLASS = 1,
  ANIM_COND_MOUNTED = 2,
  ANIM_COND_MOVETYPE = 3,
  ANIM_COND_INFLICTOR_MOVETYPE = 4,
  ANIM_COND_CROUCHING = 5,
  ANIM_COND_FIRING = 6,
  ANIM_COND_WEAPON_POSITION = 7,
  ANIM_COND_STRAFING = 8,
  ANIM_COND_DAMAGETYPE = 9,
  ANIM_COND_HITLOCATION = 10,
  ANIM_COND_HITDIRECTION = 11,
  ANIM_COND_USING_ALTERNATE = 12,
  ANIM_COND_AKIMBO = 13,
  ANIM_COND_NEXTWEAPON = 14,
  ANIM_COND_NEXTWEAPON_AKIMBO = 15,
  ANIM_COND_PLAYERANIMTYPEPRIMARY = 16,
  ANIM_COND_MANTLE_STATE = 17,
  ANIM_COND_FEMALE = 18,
  ANIM_COND_JUGGERNAUT = 19,
  ANIM_COND_BALL_CARRIER = 20,
  ANIM_COND_HAS_MELEE_WEAPON = 21,
  ANIM_COND_COUNT = 22,
};

// Torso animations that end with a weapon change or with an offhand action.
enum PlayerAnimTorsoEnd : uint32_t {
  ANIM_TORSO_END_WEAPON_CHANGE = 0,
  ANIM_TORSO_END_OFFHAND = 1,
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

// Plays an event of the player's scripts: the duration + 50 ms of a legs or whole-body
// animation that started, else -1 (always -1 when out of play, except for a death).
int32_t BG_AnimScriptEvent(PlayerState* ps, PlayerAnimEvent event, bool continueFlag, bool force,
                           uint32_t* seed);
// The move-type change of the player's scripts: negative when no item matches. Before a level
// loaded its scripts every movement type is accepted (0) and only kept as the condition.
int32_t BG_AnimSetLegsMoveType(PlayerState* ps, PlayerLegsMoveType moveType, uint32_t blendParm);
// A reload, melee, prepare or throw torso animation ends as a sprint starts.
void BG_AnimStopTorsoForSprint(PlayerState* ps);
// A condition of the player's client in the calling thread's module: bit-set conditions take the
// value as a bit index (and read back the highest bit), value conditions the value itself.
void BG_AnimSetCondition(const PlayerState* ps, PlayerAnimCondition condition, uint32_t value);
uint32_t BG_AnimGetCondition(const PlayerState* ps, PlayerAnimCondition condition);
// 0 unless the command's normalised (right, forward) move is mostly sideways; then 1 for a
// move to the left, 2 to the right.
uint32_t BG_GetStrafingValue(const PlayerMoveState* pm);
void BG_AnimUpdateConditions(PlayerMoveState* pm);
// After a walk, air or ladder move: the player's body yaw and idle turn for the step.
void BG_AnimUpdateMovement(PlayerMoveState* pm, PlayerMoveLocals* pml);
// A moving speed-scaled transition follows the movement speed, at the scale of the speed
// measured against its own (the current factor before a level loaded its scripts).
bool BG_AnimFollowsMoveSpeed(int32_t legsAnim);
float BG_AnimMoveSpeedFactor(float distancePerSecond, int32_t legsAnim, int32_t legsTimer, float currentFactor);
// Clears a weapon-drop (weapon change) or prepare (offhand end) torso animation.
void BG_AnimEndTorsoOnEvent(PlayerState* ps, PlayerAnimTorsoEnd kind);
// The fraction at which the animation's note of that name (any case) lies; negative when absent.
float BG_AnimNoteFraction(const XAnim* anim, const char* note);
// The animation's own blend fraction, the time of its "blend" note; negative when absent.
float BG_AnimBlendValue(const XAnim* anim);

// Packs the legs (bits 11-22) and torso (bits 1-10) network indices with their toggle bits into
// the entity's animWord; kept as it is before a level loaded its scripts.
void BG_PackPlayerAnimWord(const PlayerState* ps, EntityState* es);
