// The player methods that steer what a player may do and read what the player does: the
// permission flags of movement and weapons, the buttons held, each hand's weapon state,
// position, velocity and view, the weapon lock-on record, the aim spread override, and the
// mantle check and jump of the shared rules. Most are a read or a write of one bit.
#include <cstring>

#include "ai/sv_agent_query.h"
#include "ai/bot/bot_reactions.h"
#include "ai/sv_bot.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_vm.h"
#include "server/sv_main.h"

namespace {

constexpr uint32_t GSC_WEAPFLAG_20 = 0x20;
constexpr uint32_t GSC_WEAPFLAG_80 = 0x80;
constexpr uint32_t GSC_WEAPFLAG_800 = 0x800;
constexpr uint32_t GSC_WEAPFLAG_1000 = 0x1000;
constexpr uint32_t GSC_WEAPFLAG_8000 = 0x8000;
constexpr uint32_t GSC_WEAPFLAG_10000 = 0x10000;
constexpr uint32_t GSC_WEAPFLAG_200000 = 0x200000;
constexpr uint32_t GSC_MOVEFLAG_10 = 0x10;  // cleared when weapon flag 0x20 is set
// Bit 29 of the movement flags. The profile button constant has the same value but belongs to the
// button word, so the two must not be swapped.
constexpr uint32_t GSC_NO_MOVEFLAG_29 = 0x20000000;
constexpr uint32_t GSC_CLIENT_FLAG_4 = 0x4;
constexpr uint32_t GSC_CLIENT_FLAG_8 = 0x8;
// This bit and the next are tested together, and either one counts as the use button.
constexpr uint32_t GSC_BUTTON_USE = 0x8;
constexpr uint32_t GSC_BUTTON_USE_RELOAD = 0x20;
constexpr uint32_t GSC_BUTTON_LETHAL = 0x4000;
constexpr uint32_t GSC_BUTTON_TACTICAL = 0x8000;
constexpr uint32_t GSC_BUTTON_PROFILE_FLAG = 0x20000000;
constexpr uint32_t GSC_LOCKON_ACQUIRING = 0x1;
// Set by a finalize without top attack; start and free clear it.
constexpr uint32_t GSC_LOCKON_DIRECT = 0x8;
// This flag and the next are changed by their own methods and survive start, finalize and free.
constexpr uint32_t GSC_LOCKON_FLAG_10 = 0x10;
constexpr uint32_t GSC_LOCKON_FLAG_20 = 0x20;
// The highest override accepted; the lowest is 1.
constexpr int32_t GSC_SPREAD_OVERRIDE_MAX = 63;
constexpr uint32_t GSC_WEAPON_MOTION_MAX = 100;
// Degrees per step of a 16-bit command angle: 16384 steps make 90 degrees.
constexpr float GSC_ANGLE_UNIT = 360.0f / 65536.0f;

// Self kinds: player or agent, or a player alone.
enum GScrSelfKind { GSC_SELF_PA, GSC_SELF_P };

// The self and its player state; null (after the script error) for the wrong kind.
GameEntity* GScr_MovementSelf(uint32_t entref, GScrSelfKind kind, PlayerState** ps) {
  if (kind == GSC_SELF_PA) return Scr_GetPlayerOrAgentSelf(entref, ps);
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // The state pointer is written for a valid player alone, so callers must test the returned
  // entity before they use it.
  if (ent) *ps = &ent->client->ps;
  return ent;
}

// The null start value matters little: the entity decides, and a refused self gives null here too.
PlayerState* GScr_MovementState(uint32_t entref, GScrSelfKind kind) {
  PlayerState* ps = nullptr;
  return GScr_MovementSelf(entref, kind, &ps) ? ps : nullptr;
}

// A permission: the bit is set (the action forbidden) when the argument is 0. A bot's or
// agent's brain hears of a change of the words it plans with.
void GScr_AllowMovement(uint32_t entref, GScrSelfKind kind, uint32_t bit, bool tellBrain) {
  PlayerState* ps = nullptr;
  GameEntity* ent = GScr_MovementSelf(entref, kind, &ps);
  if (!ent) return;
  // Kept so that the brain is told of a real change. Forbidding prone twice alters the word the
  // first time; the second call leaves it equal and sends nothing.
  const uint32_t before = ps->moveFlags;
  if (Scr_GetInt(0) == 0) {
    ps->moveFlags |= bit;
  } else {
    // Permitting clears just this bit and leaves the other permissions in the same word alone.
    ps->moveFlags &= ~bit;
  }
  if (tellBrain && ps->moveFlags != before && SV_IsBotOrAgent(ent)) SV_BotSetBrainFlag(ent);
}

// The shared body of the weapon flag pairs. It reads no script argument, because the direction is
// fixed by the method that calls it.
void GScr_SetWeaponFlag(uint32_t entref, uint32_t bit, bool on) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  if (on) {
    ps->weapFlags |= bit;
  } else {
    ps->weapFlags &= ~bit;
  }
}

// The buttons of the current command and those pressed since the last server frame; an
// agent's brain holds one word.
uint32_t GScr_Buttons(const GameEntity* ent) {
  // Joining the two words lets a tap that was pressed and released between two script reads still
  // count.
  if (ent->client) return ent->client->buttons | ent->client->latchedButtons;
  // Relies on the caller having resolved the self as player or agent: without a client the agent
  // pointer must be valid.
  return ent->agent->buttons;
}

void GScr_PushButtons(uint32_t entref, uint32_t mask) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  // One matching bit of the mask is enough, which is how the use button covers two bits.
  if (ent) Scr_AddBool((GScr_Buttons(ent) & mask) != 0);
}

// Both ends belong to the range, so 9 to 13 covers five states.
bool GScr_StateIn(uint32_t state, uint32_t first, uint32_t last) { return state >= first && state <= last; }

// `set` is the bit state that counts as true. With the bit clear and `set` false the comparison is
// false == false, which pushes true.
void GScr_PushWeaponFlag(uint32_t entref, uint32_t bit, bool set) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddBool(((ps->weapFlags & bit) != 0) == set);
}

void GScr_PushMoveFlag(uint32_t entref, uint32_t bit) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddBool((ps->moveFlags & bit) != 0);
}

// The client's (or agent's) flag word.
uint32_t* GScr_ClientFlags(GameEntity* ent) { return ent->client ? &ent->client->clientFlags : &ent->agent->flags; }

// The last user command, or null while its input is captured (unless this machine runs the
// level's server).
const UserCmd* GScr_LastCommandInput(uint32_t entref) {
  const GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return nullptr;
  const UserCmd* cmd = &ent->client->cmd;
  // Null here means either a refused self or captured input. Callers check the self on their own
  // first, so that they can answer zeros for captured input and nothing for a bad self.
  if ((cmd->buttons & BUTTON_INPUT_CAPTURED) && !SV_IsLocalServerRunning()) return nullptr;
  return cmd;
}

// Weapon lock-on. The target: a position or an entity; anything else is refused.
struct GScrLockTarget {
  // Meaningful when isPosition is true; otherwise it stays zero and `entity` holds the target.
  float position[3];
  uint16_t entity;
  bool isPosition;
};

bool GScr_ReadLockTarget(GScrLockTarget* t) {
  *t = {{}, ENTITYNUM_NONE, false};
  // An absent target is an error, not a request to drop the lock; GScr_WeaponLockFree does that.
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return false;
  }
  const uint32_t type = Scr_GetType(0);
  if (type == VAR_VECTOR) {
    Scr_GetVector(0, t->position);
    t->isPosition = true;
    return true;
  }
  // A pointer value can refer to other script objects, so the object type must be checked before
  // the argument is read as an entity.
  if (type == VAR_POINTER && Scr_GetObjectType(0) == VAR_ENTITY) {
    const GameEntity* target = Scr_GetEntityArg(0);
    // Leaves without raising a further error of its own.
    if (!target) return false;
    t->entity = target->s.number;
    return true;
  }
  Scr_Error();
  return false;
}

// LOCKON_POSITION tells which of the two targets is current. The other one is not erased: locking
// onto a position leaves the old lockOnTarget number in the record, so a reader must test the flag
// first.
void GScr_ApplyLockTarget(WeaponFireSlot* slot, const GScrLockTarget& t) {
  if (t.isPosition) {
    slot->lockOnFlags |= LOCKON_POSITION;
    std::memcpy(slot->lockOnPosition, t.position, sizeof(slot->lockOnPosition));
  } else {
    slot->lockOnFlags &= ~LOCKON_POSITION;
    slot->lockOnTarget = t.entity;
  }
}

WeaponFireSlot* GScr_LockSlot(uint32_t entref) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  // The record belongs to the entity, so players and agents share the lock-on methods below.
  return ent ? G_GetWeaponFireSlot(ent) : nullptr;
}

// The self's lock-on record and the target argument; null after a refusal.
WeaponFireSlot* GScr_LockSlotAndTarget(uint32_t entref, GScrLockTarget* t) {
  WeaponFireSlot* slot = GScr_LockSlot(entref);
  // The order matters: the target argument is read just after the self has been accepted, and a
  // refusal of either gives null before the record is changed.
  return slot && GScr_ReadLockTarget(t) ? slot : nullptr;
}

// The mantle check of CanMantle and GetMantleInfo, from the arguments' position and angles
// (the player's own where they are absent or undefined).
int GScr_MantleCheck(uint32_t entref, MantleLedge* ledge) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  // -1 marks a refused self. Both callers test for a negative result and then push nothing, which
  // keeps it apart from MANTLE_LEDGE_NONE.
  if (!ent) return -1;
  const uint32_t count = Scr_GetNumParam();
  float origin[3];
  float angles[3];
  // The player's own values go in first, so an absent or undefined argument needs no further
  // handling.
  std::memcpy(origin, ps->origin, sizeof(origin));
  std::memcpy(angles, ps->viewAngles, sizeof(angles));
  if (count > 0 && Scr_GetType(0) != VAR_UNDEFINED) Scr_GetVector(0, origin);
  if (count > 1 && Scr_GetType(1) != VAR_UNDEFINED) Scr_GetVector(1, angles);
  uint32_t mask = ent->clipmask;
  bool stateChecks = true;
  // A third argument of 0 does two things: it turns the state checks off and takes bodies out of
  // the trace mask, so other characters do not block the ledge.
  if (count > 2 && Scr_GetInt(2) == 0) {
    stateChecks = false;
    mask &= ~CONTENTS_BODY_MASK;
  }
  const float drop = count > 3 ? Scr_GetFloat(3) : 0.0f;
  // BG_CheckMantle works from the player state, so the asked position and angles are put there for
  // the length of the call. The real ones are saved first and restored right after. Do not add a
  // return between the swap and the restore, or the player would stay moved to the tested spot.
  float savedOrigin[3];
  float savedAngles[3];
  std::memcpy(savedOrigin, ps->origin, sizeof(savedOrigin));
  std::memcpy(savedAngles, ps->viewAngles, sizeof(savedAngles));
  std::memcpy(ps->origin, origin, sizeof(origin));
  std::memcpy(ps->viewAngles, angles, sizeof(angles));
  const int result = BG_CheckMantle(ps, GAME_MODULE_GAME, stateChecks, mask, drop, ledge);
  std::memcpy(ps->origin, savedOrigin, sizeof(savedOrigin));
  std::memcpy(ps->viewAngles, savedAngles, sizeof(savedAngles));
  return result;
}

}  // namespace

// Permissions.
void GScr_AllowSprint(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_SPRINT, false); }
// The permission methods differ in three things: who may be the self, which forbidding bit is
// used, and whether a bot's or agent's brain is told. Crouch, prone, mantle and flag 29 tell it;
// the rest do not.
void GScr_AllowJump(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_JUMP, false); }
void GScr_AllowStand(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_STAND, false); }
void GScr_AllowCrouch(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_CROUCH, true); }
void GScr_AllowProne(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_PRONE, true); }
// Lean, melee and fire take a player alone, so an agent self is a script error here.
void GScr_AllowLean(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_P, PMF_NO_LEAN, false); }
void GScr_AllowMelee(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_P, PMF_NO_MELEE, false); }
void GScr_AllowFire(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_P, PMF_NO_FIRE, false); }
void GScr_AllowMoveFlag29(uint32_t entref, uint32_t) {
  GScr_AllowMovement(entref, GSC_SELF_PA, GSC_NO_MOVEFLAG_29, true);
}
void GScr_AllowMantle(uint32_t entref, uint32_t) { GScr_AllowMovement(entref, GSC_SELF_PA, PMF_NO_MANTLE, true); }

void GScr_ForceSprint(uint32_t entref, uint32_t) {
  // Sets the sprinting bit directly, without looking at PMF_NO_SPRINT.
  if (PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) ps->moveFlags |= PMF_SPRINTING;
}

void GScr_AllowWeaponFlag20(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  // The argument is a permission, so 0 sets the weapon flag. Setting it also drops movement flag
  // 0x10 at once; permitting again clears the weapon flag but does not restore the movement flag.
  if (Scr_GetInt(0) == 0) {
    ps->weapFlags |= GSC_WEAPFLAG_20;
    ps->moveFlags &= ~GSC_MOVEFLAG_10;
  } else {
    ps->weapFlags &= ~GSC_WEAPFLAG_20;
  }
}

void GScr_SetWeaponFlag8000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_8000, true); }
void GScr_ClearWeaponFlag8000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_8000, false); }
void GScr_SetWeaponFlag10000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_10000, true); }
void GScr_ClearWeaponFlag10000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_10000, false); }
void GScr_SetWeaponFlag80(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_80, true); }
void GScr_ClearWeaponFlag80(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_80, false); }
void GScr_SetWeaponFlag1000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_1000, true); }
void GScr_ClearWeaponFlag1000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_1000, false); }
void GScr_SetWeaponFlag200000(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_200000, true); }
void GScr_ClearWeaponFlag200000(uint32_t entref, uint32_t) {
  GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_200000, false);
}
void GScr_SetWeaponFlag800(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_800, true); }
void GScr_ClearWeaponFlag800(uint32_t entref, uint32_t) { GScr_SetWeaponFlag(entref, GSC_WEAPFLAG_800, false); }
void GScr_ClearWeaponMotionPercent(uint32_t entref, uint32_t) {
  // Just the flag goes; recoilPercent keeps its last value, which is replaced the next time a
  // percentage is set.
  GScr_SetWeaponFlag(entref, WEAPFLAG_KICK_RECOIL_PERCENT, false);
}

void GScr_SetWeaponMotionPercent(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  // The cast to unsigned lets one comparison refuse both ends: -1 becomes 4294967295 and fails the
  // test against 100.
  const uint32_t percent = static_cast<uint32_t>(Scr_GetInt(0));
  if (percent > GSC_WEAPON_MOTION_MAX) {
    Scr_Error();
    return;
  }
  // The flag and the value are written together after the check, so a refused percentage leaves
  // the earlier setting in force.
  ps->weapFlags |= WEAPFLAG_KICK_RECOIL_PERCENT;
  ps->recoilPercent = static_cast<uint8_t>(percent);
}

void GScr_SetNightVision(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const bool wear = Scr_GetInt(0) != 0;
  // Leaves early when the goggles are already in the wanted state. That makes the toggle below
  // correct, since the bit is known to differ, and keeps the wear or remove event to real changes.
  if (wear == ((ps->weapFlags & WEAPFLAG_NIGHT_VISION) != 0)) return;
  ps->weapFlags ^= WEAPFLAG_NIGHT_VISION;
  G_AddEvent(ent, wear ? EV_NIGHTVISION_WEAR : EV_NIGHTVISION_REMOVE, 0);
}

void GScr_SetClientFlag4(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  // Flag 0x4 has the same sense for players and agents, so one pointer to the right word serves
  // both.
  uint32_t* flags = GScr_ClientFlags(ent);
  if (Scr_GetInt(0) != 0) {
    *flags |= GSC_CLIENT_FLAG_4;
  } else {
    *flags &= ~GSC_CLIENT_FLAG_4;
  }
}

// An agent's flag 0x8 has the opposite sense.
void GScr_SetClientFlag8(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  // The two branches must stay opposite. One script call sets the bit for a player and clears it
  // for an agent, and GScr_ClearClientFlag8 mirrors both.
  if (ent->client) {
    ent->client->clientFlags |= GSC_CLIENT_FLAG_8;
  } else {
    ent->agent->flags &= ~GSC_CLIENT_FLAG_8;
  }
}

void GScr_ClearClientFlag8(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (ent->client) {
    ent->client->clientFlags &= ~GSC_CLIENT_FLAG_8;
  } else {
    ent->agent->flags |= GSC_CLIENT_FLAG_8;
  }
}

// Buttons.
void GScr_AttackButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, BUTTON_ATTACK); }
void GScr_SprintButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, BUTTON_SPRINT); }
void GScr_MeleeButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, BUTTON_MELEE); }
void GScr_UseButtonPressed(uint32_t entref, uint32_t) {
  GScr_PushButtons(entref, GSC_BUTTON_USE | GSC_BUTTON_USE_RELOAD);
}
void GScr_JumpButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, BUTTON_JUMP); }
void GScr_FragButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, GSC_BUTTON_LETHAL); }
void GScr_SecondaryOffhandButtonPressed(uint32_t entref, uint32_t) { GScr_PushButtons(entref, GSC_BUTTON_TACTICAL); }

void GScr_AdsButtonPressed(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  // A nonzero first argument switches the test to BUTTON_ATTACK2; a missing argument or 0 tests
  // BUTTON_ADS.
  const bool throwAim = Scr_GetNumParam() > 0 && Scr_GetInt(0) != 0;
  Scr_AddBool((GScr_Buttons(ent) & (throwAim ? BUTTON_ATTACK2 : BUTTON_ADS)) != 0);
}

void GScr_IsButtonFlag20000000Set(uint32_t entref, uint32_t) {
  if (const GameEntity* ent = Scr_GetPlayerSelf(entref)) {
    // Reads the current buttons without the latched ones, unlike the other button methods, so the
    // answer follows the state of the last command.
    Scr_AddBool((ent->client->buttons & GSC_BUTTON_PROFILE_FLAG) != 0);
  }
}

// Hand weapon states.
void GScr_IsReloading(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  // States 9 to 13 count as reloading. The second hand is tested whether or not the player is dual
  // wielding.
  Scr_AddBool(GScr_StateIn(ps->hands[0].weaponState, 9, 13) || GScr_StateIn(ps->hands[1].weaponState, 9, 13));
}

void GScr_IsSwitchingWeapon(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  // States 1 to 5 count as switching. The second hand counts just while dualWield is 1, so a
  // leftover state in an unused hand does not matter.
  Scr_AddBool(GScr_StateIn(ps->hands[0].weaponState, 1, 5) ||
              (ps->dualWield == 1 && GScr_StateIn(ps->hands[1].weaponState, 1, 5)));
}

void GScr_IsInAttackStates(uint32_t entref, uint32_t) {
  const PlayerState* ps = GScr_MovementState(entref, GSC_SELF_P);
  if (!ps) return;
  bool attacking = false;
  for (const WeaponHandState& hand : ps->hands) {
    // Two ranges count, 6 to 8 and 14 to 16, in either hand. The second range is the one
    // GScr_IsMeleeing tests, so a melee in the first hand makes both methods answer true.
    attacking = attacking || GScr_StateIn(hand.weaponState, 6, 8) || GScr_StateIn(hand.weaponState, 14, 16);
  }
  Scr_AddBool(attacking);
}

void GScr_IsMeleeing(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) {
    Scr_AddBool(GScr_StateIn(ps->hands[0].weaponState, 14, 16));
  }
}

void GScr_IsUsingOffhand(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  const uint32_t state = ps->hands[0].weaponState;
  // Without the argument states 17 to 24 count; with a nonzero one just state 21 does. State 19
  // therefore answers true to the plain question and false to the narrow one.
  if (Scr_GetNumParam() > 0 && Scr_GetInt(0) != 0) {
    Scr_AddBool(state == 21);
  } else {
    Scr_AddBool(GScr_StateIn(state, 17, 24));
  }
}

void GScr_IsInOffhandStates19To20(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) {
    // A part of the 17 to 24 range above, so a true answer here implies a true plain
    // GScr_IsUsingOffhand.
    Scr_AddBool(GScr_StateIn(ps->hands[0].weaponState, 19, 20));
  }
}

void GScr_IsDualWielding(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddBool(ps->dualWield == 1);
}

void GScr_IsOffhandActive(uint32_t entref, uint32_t) { GScr_PushWeaponFlag(entref, WEAPFLAG_OFFHAND_ACTIVE, true); }
// The sense is inverted: true is pushed while the flag is clear.
void GScr_IsWeaponFlag8000Clear(uint32_t entref, uint32_t) { GScr_PushWeaponFlag(entref, GSC_WEAPFLAG_8000, false); }
void GScr_IsMantling(uint32_t entref, uint32_t) { GScr_PushMoveFlag(entref, PMF_MANTLE); }
void GScr_IsSprinting(uint32_t entref, uint32_t) { GScr_PushMoveFlag(entref, PMF_SPRINTING); }

void GScr_IsMoveFlag2000WithoutTimer(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) {
    // Both conditions must hold: with the flag set and pmTime still at 50 the answer is false.
    Scr_AddBool((ps->moveFlags & PMF_JUMP_RECOVERY) && ps->pmTime == 0);
  }
}

void GScr_IsLeaning(uint32_t entref, uint32_t) {
  // A lean to either side counts, since the test is against exact zero and ignores the sign.
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddBool(ps->lean != 0.0f);
}

void GScr_IsOnGround(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) {
    // A seated player counts as on the ground even when groundEntityNum says there is no entity
    // below.
    Scr_AddBool((ps->eFlags & EF_SEATED) || ps->groundEntityNum != BG_ENTITY_NONE);
  }
}

void GScr_GetPlayerGroundEntity(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  const int n = ps->groundEntityNum;
  // The number is checked before it indexes the entity array; outside the range the script gets
  // undefined, not an error.
  Scr_PushEntityOrUndefined(n >= 0 && n < ENTITYNUM_NONE ? &G_GetEntities()[n] : nullptr);
}

void GScr_IsUsingTurret(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) {
    Scr_AddBool((ps->eFlags & EF_SEATED) && !(ps->eFlags & EF_TURRET));
  }
}

// Position, velocity and view.
void GScr_PlayerAds(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddFloat(ps->adsFraction);
}

void GScr_GetViewHeight(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddFloat(ps->viewHeightCurrent);
}

void GScr_GetPlayerShortValue(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddInt(ps->psMember119);
}

void GScr_GetPlayerAngles(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddVector(ps->viewAngles);
}

void GScr_GetPlayerVelocity(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  const GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  static const float kZero[3] = {};
  // Health below 1 gives a zero vector whatever velocity the state still holds.
  Scr_AddVector(ent->health < 1 ? kZero : ps->velocity);
}

void GScr_GetNormalizedMovement(uint32_t entref, uint32_t) {
  // Resolved here as well as in GScr_LastCommandInput. A refused self ends the call without an
  // answer, while captured input goes on and pushes the zero vector.
  if (!Scr_GetPlayerSelf(entref)) return;
  float move[3] = {};
  if (const UserCmd* cmd = GScr_LastCommandInput(entref)) {
    // Scales a full deflection of 127 to 1.0 and -127 to -1.0; a value of 64 gives about 0.504.
    move[0] = static_cast<float>(cmd->forwardmove) / 127.0f;
    move[1] = static_cast<float>(cmd->rightmove) / 127.0f;
  }
  Scr_AddVector(move);
}

void GScr_GetLastCommandAngles(uint32_t entref, uint32_t) {
  if (!Scr_GetPlayerSelf(entref)) return;
  float angles[3] = {};
  if (const UserCmd* cmd = GScr_LastCommandInput(entref)) {
    // Turns the stored steps into degrees: 8192 gives 45. The third angle is not read and stays 0.
    angles[0] = static_cast<float>(cmd->angles[0]) * GSC_ANGLE_UNIT;
    angles[1] = static_cast<float>(cmd->angles[1]) * GSC_ANGLE_UNIT;
  }
  Scr_AddVector(angles);
}

void GScr_GetViewKickScale(uint32_t entref, uint32_t) {
  if (const PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) Scr_AddFloat(ps->viewKickScale);
}

void GScr_SetPlayerOrigin(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  float origin[3];
  Scr_GetVector(0, origin);
  // On unless a second argument of 0 is given.
  const bool toggle = Scr_GetNumParam() < 2 || Scr_GetInt(1) != 0;
  if (ent->client) {
    G_TeleportPlayer(ent, origin, toggle);
  } else {
    SV_AgentSetOrigin(ent, origin, toggle);
  }
  // Linking comes after the move, so that the collision world holds the entity at its new place.
  SV_LinkEntity(ent);
  // Bots and agents are reset after the move is complete, as what they had planned belongs to the
  // old position.
  if (SV_IsBotOrAgent(ent)) SV_BotResetRelocation(ent);
  if (SV_IsBotOrAgent(ent)) SV_BotResetAfterTeleport(ent);
}

void GScr_SetVelocity(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  float velocity[3];
  Scr_GetVector(0, velocity);
  // Replaces the velocity outright; nothing is added to the old one.
  std::memcpy(ps->velocity, velocity, sizeof(velocity));
}

void GScr_SetPlayerAngles(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  float angles[3];
  Scr_GetVector(0, angles);
  if (ent->client) {
    SetClientViewAngle(ent, angles);
  } else {
    SV_AgentSetViewAngles(ent, angles);
  }
  // The view has taken the full angles by now, and this drops the pitch from the entity's own
  // angles so the body does not tilt with the view. An entity on a tag link keeps its pitch.
  if (!ent->tagLink) ent->currentAngles[0] = 0.0f;
}

void GScr_SetViewKickScale(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  const float scale = Scr_GetFloat(0);
  if (scale < 0.0f) {
    // A negative scale is an error but still takes effect as 0; the write comes before the error
    // so that it holds either way.
    ps->viewKickScale = 0.0f;
    Scr_Error();
    return;
  }
  ps->viewKickScale = scale;
}

// Aim spread.
void GScr_SetSpreadOverride(uint32_t entref, uint32_t) {
  PlayerState* ps = GScr_MovementState(entref, GSC_SELF_P);
  if (!ps) return;
  // A wrong argument count is turned into 0, which the range test then refuses, so one error path
  // serves both cases.
  const int32_t value = Scr_GetNumParam() == 1 ? Scr_GetInt(0) : 0;
  if (value < 1 || value > GSC_SPREAD_OVERRIDE_MAX) {
    Scr_Error();
    return;
  }
  ps->spreadOverride = value;
  // State 2 marks an override in force; GScr_ResetSpreadOverride writes 1.
  ps->spreadOverrideState = 2;
}

void GScr_ResetSpreadOverride(uint32_t entref, uint32_t) {
  PlayerState* ps = GScr_MovementState(entref, GSC_SELF_P);
  if (!ps) return;
  // The reset is done before the count is checked, so a call with stray arguments raises an error
  // and has still ended the override.
  ps->spreadOverrideState = 1;
  ps->aimSpreadScale = 255.0f;
  if (Scr_GetNumParam() != 0) Scr_Error();
}

void GScr_SetAimSpreadFloor(uint32_t entref, uint32_t) {
  PlayerState* ps = GScr_MovementState(entref, GSC_SELF_P);
  if (!ps) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const float floor = Scr_GetFloat(0);
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(floor >= 0.0f && floor <= 1.0f)) {
    Scr_Error();
    return;
  }
  ps->aimSpreadCap = floor;
}

// Weapon lock-on.
void GScr_WeaponLockStart(uint32_t entref, uint32_t) {
  GScrLockTarget target;
  WeaponFireSlot* slot = GScr_LockSlotAndTarget(entref, &target);
  if (!slot) return;
  GScr_ApplyLockTarget(slot, target);
  // Starting a lock takes back an earlier finalize by clearing its three bits. LOCKON_POSITION is
  // left out of the mask because GScr_ApplyLockTarget has just set it for the new target; flags
  // 0x10 and 0x20 stay too.
  slot->lockOnFlags = (slot->lockOnFlags & ~(LOCKON_LOCKED | LOCKON_TOP_ATTACK | GSC_LOCKON_DIRECT)) |
                      GSC_LOCKON_ACQUIRING;
}

void GScr_WeaponLockFinalize(uint32_t entref, uint32_t) {
  GScrLockTarget target;
  WeaponFireSlot* slot = GScr_LockSlotAndTarget(entref, &target);
  if (!slot) return;
  const uint32_t count = Scr_GetNumParam();
  // Starts at zero and is copied in either way, so a finalize without an offset wipes the one from
  // an earlier lock.
  float offset[3] = {};
  if (count > 1) Scr_GetVector(1, offset);
  const bool topAttack = count > 2 && Scr_GetInt(2) != 0;
  GScr_ApplyLockTarget(slot, target);
  // Finalize sets the acquiring bit itself, so it also works without a start before it.
  slot->lockOnFlags |= GSC_LOCKON_ACQUIRING | LOCKON_LOCKED;
  std::memcpy(slot->lockOnTargetOffset, offset, sizeof(offset));
  // Neither bit clears the other: a finalize after another keeps both.
  slot->lockOnFlags |= topAttack ? LOCKON_TOP_ATTACK : GSC_LOCKON_DIRECT;
}

void GScr_WeaponLockFree(uint32_t entref, uint32_t) {
  WeaponFireSlot* slot = GScr_LockSlot(entref);
  if (!slot) return;
  // The position flag, the stored position and the offset stay in the record. With the locked and
  // acquiring bits clear they describe no current lock.
  slot->lockOnFlags &= ~(GSC_LOCKON_ACQUIRING | LOCKON_LOCKED | LOCKON_TOP_ATTACK | GSC_LOCKON_DIRECT);
  slot->lockOnTarget = ENTITYNUM_NONE;
}

static void GScr_SetLockFlag(uint32_t entref, uint32_t bit) {
  WeaponFireSlot* slot = GScr_LockSlot(entref);
  if (!slot) return;
  // Any nonzero argument sets the bit and 0 clears it; the target and the lock state are not
  // touched.
  if (Scr_GetInt(0) != 0) {
    slot->lockOnFlags |= bit;
  } else {
    slot->lockOnFlags &= ~bit;
  }
}

void GScr_SetWeaponLockFlag10(uint32_t entref, uint32_t) { GScr_SetLockFlag(entref, GSC_LOCKON_FLAG_10); }
void GScr_SetWeaponLockFlag20(uint32_t entref, uint32_t) { GScr_SetLockFlag(entref, GSC_LOCKON_FLAG_20); }

// Mantling and jumping.
void GScr_CanMantle(uint32_t entref, uint32_t) {
  MantleLedge ledge;
  const int result = GScr_MantleCheck(entref, &ledge);
  // A refused self pushes nothing; otherwise the script gets a plain yes or no and the ledge
  // itself is dropped.
  if (result >= 0) Scr_AddBool(result != MANTLE_LEDGE_NONE);
}

void GScr_GetMantleInfo(uint32_t entref, uint32_t) {
  MantleLedge ledge;
  const int result = GScr_MantleCheck(entref, &ledge);
  if (result < 0) return;
  // From here the array is filled whatever the check found, and "valid" carries the outcome. A
  // value must be pushed before the key it is filed under.
  Scr_MakeArray();
  Scr_AddVector(ledge.ledgePoint);
  Scr_AppendToArrayWithKey(scr_const.ledge);
  GameEntity* owner = ledge.ledgeEntity < ENTITYNUM_NONE ? &G_GetEntities()[ledge.ledgeEntity] : nullptr;
  // The entity number is range checked before indexing, and an entity no longer in use is reported
  // as undefined.
  Scr_PushEntityOrUndefined(owner && owner->inUse ? owner : nullptr);
  Scr_AppendToArrayWithKey(scr_const.entity);
  Scr_AddBool(result != MANTLE_LEDGE_NONE);
  Scr_AppendToArrayWithKey(scr_const.valid);
  Scr_AddBool((ledge.flags & MANTLE_OVER) != 0);
  Scr_AppendToArrayWithKey(scr_const.over);
}

void GScr_SetMantleFlag(uint32_t entref, uint32_t) {
  if (PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) BG_RequestMantle(ps);
}

void GScr_StopMantle(uint32_t entref, uint32_t) {
  if (PlayerState* ps = Scr_GetPlayerOrAgentState(entref)) PM_CancelMantle(ps);
}

void GScr_DoJump(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  float extra[3] = {};
  if (Scr_GetNumParam() > 0) Scr_GetVector(0, extra);
  // A rider is taken off its parent before the jump is tried, so it stays unlinked even if the
  // jump is refused. The pushed answer tells whether the jump took place.
  if (G_EntityIsLinked(ent)) G_EntityUnlinkRider(ent);
  Scr_AddBool(BG_TryScriptJump(ps, extra));
}
