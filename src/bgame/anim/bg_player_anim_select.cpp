// Player animation selection: each client's condition values pick a script item; move-type
// changes apply the script's transitions, events pick a command with the caller's seed, and the
// chosen animation starts on the player state with its legs or torso timer.

#include <cmath>
#include <cstring>

#include "bgame/anim/bg_animscript.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/text/q_string.h"

namespace {

// The playing code adds 50 ms to a duration before it sets a timer, so a timer below this value
// means the animation's own length has run out and just that padding is left.
constexpr int kTimerHold = 500;  // tenths of a millisecond: 50 ms

uint64_t Condition(const ClientInfo* ci, int type) { return ci->conditions[type]; }

// Bit conditions pass when the client's value shares at least one bit with the script's 64-bit
// mask, so a stored 0 fails each of them. The other kinds compare the low 32 bits for equality and
// ignore value[1].
bool ConditionHolds(const ClientInfo* ci, const AnimScriptCondition& c) {
  const uint64_t value = c.value[0] | (static_cast<uint64_t>(c.value[1]) << 32);
  if (BG_AnimConditionKind(c.type) == ANIM_COND_KIND_BITS) return (value & Condition(ci, c.type)) != 0;
  return static_cast<uint32_t>(Condition(ci, c.type)) == c.value[0];
}

// Returns null for an out-of-range state or move type, so callers can pass unchecked values and
// treat null as having no script.
AnimScript* ScriptOf(int stateType, int moveType) {
  if (stateType < 0 || stateType >= ANIM_STATE_TYPE_COUNT || moveType < 0 || moveType >= ANIM_MOVETYPE_COUNT) {
    return nullptr;
  }
  return &BG_GetScriptData()->scripts[stateType][moveType];
}

// Flips the toggle bit relative to the old word and puts in the new animation. Restarting the same
// animation therefore still changes the stored word, which is how a reader can tell a restart from
// a continuation.
uint32_t FlipToggle(uint32_t oldValue, uint32_t animation) {
  return ((oldValue & ANIM_TOGGLE_BIT) ^ ANIM_TOGGLE_BIT) | (animation & ~ANIM_TOGGLE_BIT);
}

// The pick depends on the client number alone, so repeated calls for one item agree without stored
// state: client 5 with three commands gets command 2. The ANIM_TRANS_ANIM_CHANGE test relies on
// that stability.
const AnimScriptCommand* ChosenCommand(int clientNum, const AnimScriptItem* item) {
  if (!item || item->numCommands <= 0) return nullptr;
  return &item->commands[static_cast<uint32_t>(clientNum) % static_cast<uint32_t>(item->numCommands)];
}

// Here w is the move type the caller's walk has reached so far, and item is the one found for the
// client's current move type, not for w.
bool TransitionFires(const AnimScriptTransition* t, int w, const PlayerState* ps, const ClientInfo* ci,
                     const AnimScriptItem* item) {
  switch (t->kind) {
    case ANIM_TRANS_MOVETYPE: return t->moveType == w;
    case ANIM_TRANS_MOVETYPE_NOT_STRAFING: return t->moveType == w && Condition(ci, ANIM_COND_STRAFING) == 0;
    case ANIM_TRANS_ANIM_COMPLETE: return ps->legsTimer < kTimerHold;
    case ANIM_TRANS_ANIM_CHANGE: {
      // Compares the playing legs with what this client would get from the item now, toggle bit
      // aside. Without a command there is nothing to compare and the transition does not fire.
      const AnimScriptCommand* command = ChosenCommand(ps->clientNum, item);
      return command && (static_cast<uint32_t>(ps->legsAnim) & ~ANIM_TOGGLE_BIT) != static_cast<uint32_t>(command->anim);
    }
    default: return false;
  }
}

// Zero flags means whatever torso animation is playing; otherwise its record must carry one of the
// flags. An already empty torso returns early, so its toggle does not flip for nothing. The torso
// timer is left as it is.
void ClearTorsoIf(PlayerState* ps, uint32_t flags) {
  const uint32_t torso = static_cast<uint32_t>(ps->torsoAnim);
  if (!(torso & ~ANIM_TOGGLE_BIT)) return;
  if (flags && !(BG_GetAnimationForIndex(torso)->flags & flags)) return;
  ps->torsoAnim = static_cast<int32_t>(FlipToggle(torso, 0));
}

}  // namespace

// A bit outside 0 to 63 stores 0, which avoids an undefined shift and leaves a value that matches
// no bit condition. Bit 0 stores 1, so it is distinct from having no value.
void BG_SetConditionBit(ClientInfo* ci, int condition, int bit) {
  ci->conditions[condition] = (bit >= 0 && bit < 64) ? 1ull << bit : 0;
}

void BG_SetConditionValue(ClientInfo* ci, int condition, uint64_t value) { ci->conditions[condition] = value; }

// Script order is priority: the first item whose conditions all hold wins. An item without
// conditions holds at once and hides those after it.
AnimScriptItem* BG_FirstValidItem(const ClientInfo* ci, const AnimScript* script) {
  for (int i = 0; i < script->numItems; i++) {
    AnimScriptItem* item = script->items[i];
    int c = 0;
    while (c < item->numConditions && ConditionHolds(ci, item->conditions[c])) c++;
    if (c == item->numConditions) return item;
  }
  return nullptr;
}

// Falls back from the requested state toward state 0 when a script is empty or none of its items
// fits. On failure the two outputs keep their old values, so callers must test the result before
// using them.
bool BG_FindAnimScriptItem(int clientNum, int stateType, int moveType, AnimScript** script, AnimScriptItem** item) {
  const ClientInfo* ci = BG_GetClientInfo(clientNum);
  if (!ci) return false;
  for (int state = stateType; state >= 0; state--) {
    AnimScript* s = ScriptOf(state, moveType);
    if (!s || s->numItems == 0) continue;
    if (AnimScriptItem* found = BG_FirstValidItem(ci, s)) {
      *script = s;
      *item = found;
      return true;
    }
  }
  return false;
}

// The first completion transition decides. A result of 0 stands for no target, and
// BG_AnimScriptAnimation then uses the requested move type instead.
int BG_GetAnimCompleteTarget(int stateType, int moveType) {
  const AnimScript* script = ScriptOf(stateType, moveType);
  if (!script) return 0;
  for (int i = 0; i < script->numTransitions; i++) {
    if (script->transitions[i]->kind == ANIM_TRANS_ANIM_COMPLETE) return script->transitions[i]->target;
  }
  return 0;
}

// Returns 1 when a new legs animation started, 0 when a command was found but the legs did not
// change, and -1 when nothing could be selected. The move type on the client info is the memory
// between calls: transitions start from it, and the one settled on here is written back.
int BG_AnimScriptAnimation(PlayerState* ps, int stateType, int moveType, bool force, int turnChoice) {
  if (ps->pm_type >= 7) return -1;
  ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  if (!ci) return -1;
  const int c = ci->animMoveType;
  int w = moveType;
  AnimScript* script = nullptr;
  AnimScriptItem* item = nullptr;
  if (BG_FindAnimScriptItem(ps->clientNum, stateType, c, &script, &item)) {
    // Transitions are tried in order with w starting as the requested move type. A firing one
    // sends w to its target, or to the request when the target is 0. The walk stops once w differs
    // from the current move type; a transition that leads back to it lets the later ones be tried.
    for (int i = 0; i < script->numTransitions; i++) {
      const AnimScriptTransition* t = script->transitions[i];
      if (!TransitionFires(t, w, ps, ci, item)) continue;
      w = t->target ? t->target : moveType;
      if (w != c) break;
      w = c;
    }
  }
  // Set before the second lookup, because items may have conditions on the move type and must be
  // judged against the new one.
  BG_SetConditionBit(ci, ANIM_COND_MOVETYPE, w);
  if (!BG_FindAnimScriptItem(ps->clientNum, stateType, w, &script, &item)) return -1;
  const AnimScriptCommand* command = ChosenCommand(ps->clientNum, item);
  if (!command) return -1;
  // A skip command plays nothing itself: selection moves straight on to the script's completion
  // target, or to the request if it has none. This hop is made once, so a second skip command
  // reaches BG_PlayAnim, which rejects its body part.
  if (command->bodyPart == ANIM_BP_SKIP) {
    const int target = BG_GetAnimCompleteTarget(stateType, w);
    w = target ? target : moveType;
    if (!BG_FindAnimScriptItem(ps->clientNum, stateType, w, &script, &item)) return -1;
    command = ChosenCommand(ps->clientNum, item);
    if (!command) return -1;
  }
  bool interrupt = false;
  // Leaving one of these move types may cut its legs timer short. The exception is a choose-once
  // script that stays in the same move type, where interrupting would replace the choice while it
  // is still playing.
  if (!force && (c >= ANIM_FIXED_MOVETYPE_COUNT || c == 21)) {
    interrupt = !((script->flags & ANIMSCRIPT_CHOOSE_ONCE) && c == w);
  }
  // The flag is read from the script being entered, and the torso is dropped just when the move
  // type really changes.
  if ((script->flags & ANIMSCRIPT_INTERRUPT_TORSO) && c != w) ClearTorsoIf(ps, 0);
  ci->animMoveType = w;
  // Other move types pass false, which zeroes the legs timer when a new animation starts, so a
  // later call can replace it without waiting.
  const bool setTimer = w >= ANIM_FIXED_MOVETYPE_COUNT || w == 21;
  if (command->bodyPart == ANIM_BP_UNUSED) return 0;
  const int result = BG_PlayAnim(ps, command->anim, command->bodyPart, command->duration + 50, setTimer, true, force,
                                 interrupt, turnChoice);
  if (command->bodyPart == ANIM_BP_LEGS || command->bodyPart == ANIM_BP_BOTH) return result != -1 ? 1 : 0;
  return 0;
}

// Returns the padded duration in milliseconds if the event started a legs animation, otherwise -1.
// A torso command may well have played and still gives -1, so that result does not mean failure.
int32_t BG_AnimScriptEvent(PlayerState* ps, PlayerAnimEvent event, bool isContinue, bool force, uint32_t* seed) {
  if (event >= ANIM_EVENT_COUNT) return -1;
  // Event 0 is exempt, so it still plays at the pm_type values that block the others.
  if (event != 0 && ps->pm_type >= 7) return -1;
  ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  const AnimScript* script = &BG_GetScriptData()->events[event];
  if (!ci || script->numItems == 0) return -1;
  const AnimScriptItem* item = BG_FirstValidItem(ci, script);
  if (!item || item->numCommands <= 0) return -1;
  // The seed is drawn from after every early exit for a missing script or item, so code that
  // shares the seed must reach the same lookup result to stay in step. A draw of 7 with three
  // commands picks command 1.
  const uint32_t r = static_cast<uint32_t>(BG_SeededRandom15(seed));
  const AnimScriptCommand& command = item->commands[r % static_cast<uint32_t>(item->numCommands)];
  if (command.bodyPart == ANIM_BP_UNUSED) return -1;
  const int duration = command.duration + 50;
  const int result =
      BG_PlayAnim(ps, command.anim, command.bodyPart, duration, true, isContinue, force, false, 0);
  if (command.bodyPart == ANIM_BP_TORSO || result == -1) return -1;
  // The event has taken over the legs, so a move type past the fixed ones is ended by moving on to
  // its completion target, looked up in state 0.
  if (ci->animMoveType >= ANIM_FIXED_MOVETYPE_COUNT) ci->animMoveType = BG_GetAnimCompleteTarget(0, ci->animMoveType);
  return duration;
}

// Legs and torso are handled separately, each with its own hold timer. The result is the duration
// used if the legs animation was replaced, and -1 otherwise, including for torso commands and for
// a legs animation that merely continues.
int BG_PlayAnim(PlayerState* ps, int animation, int bodyPart, int duration, bool setTimer, bool isContinue, bool force,
                bool interrupt, int turnChoice) {
  const PlayerAnimScriptData* data = BG_GetScriptData();
  const ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  uint32_t anim = static_cast<uint32_t>(animation) & ~ANIM_TOGGLE_BIT;
  const PlayerAnim* record = BG_GetAnimationForIndex(anim);
  // In milliseconds; the timers take it times ten. A record of 1000 ms gives 1050 and a timer of
  // 10500, which drops below kTimerHold just after the 1000 ms have played.
  const int d = duration ? duration : record->duration + 50;
  if (bodyPart != ANIM_BP_LEGS && bodyPart != ANIM_BP_TORSO && bodyPart != ANIM_BP_BOTH) return -1;
  bool legsChanged = false;
  if (bodyPart != ANIM_BP_TORSO) {
    // idleTurnSet counts from 1, with 0 for no set, hence the minus one. A turnChoice of 2 also
    // forces a restart when the same turn is already playing.
    if ((record->flags & PANIM_IDLE) && record->idleTurnSet && turnChoice) {
      const IdleTurnSet& turns = data->turnSets[record->idleTurnSet - 1];
      anim = (ci && ci->bodyTurn.turnDirection) ? turns.turnLeft : turns.turnRight;
      record = BG_GetAnimationForIndex(anim);
      if (turnChoice == 2) isContinue = false;
    }
    const uint32_t old = static_cast<uint32_t>(ps->legsAnim);
    // Either force or interrupt gets past a running legs timer; the torso branch below honours
    // force alone.
    if (ps->legsTimer >= kTimerHold && !force && !interrupt) {
      // Held: the playing legs animation stays.
    } else if (isContinue && (old & ~ANIM_TOGGLE_BIT) == anim) {
      // A continued loop has its timer refilled but keeps its toggle bit, so it is not seen as a
      // restart.
      if ((record->flags & PANIM_LOOPING) && setTimer) ps->legsTimer = d * 10;
    } else {
      const PlayerAnim* oldRecord = BG_GetAnimationForIndex(old);
      ps->legsAnim = static_cast<int32_t>(FlipToggle(old, anim));
      legsChanged = true;
      if (!setTimer) {
        ps->legsTimer = 0;
      } else if (oldRecord->syncGroup && oldRecord->syncGroup == record->syncGroup && oldRecord->duration > 0) {
        // A synced replacement continues where the old one was.
        const double elapsed = (oldRecord->duration + 50) * 10.0 - ps->legsTimer;
        // Share of the old animation already played. With an old duration of 1000 ms and 5500 left
        // on the timer, elapsed is 10500 - 5500 = 5000, or 0.5 s, which gives 0.5.
        const double fraction = elapsed * 0.0001 / (oldRecord->duration * 0.001);
        // The remaining share of the new duration plus the 50 ms padding: 0.5 of 800 ms gives 4000
        // + 500 = 4500. If the old animation ran into its padding the share goes negative and the
        // sum can too, hence the clamp to 0.
        const int timer = static_cast<int>((1.0 - fraction) * record->duration * 10.0 + 0.5) + 500;
        ps->legsTimer = timer > 0 ? timer : 0;
      } else {
        ps->legsTimer = d * 10;
      }
    }
  }
  if (bodyPart != ANIM_BP_LEGS) {
    // A command for both parts runs on the legs and clears the torso to 0, so no separate torso
    // animation overlays it.
    const uint32_t torsoAnim = bodyPart == ANIM_BP_TORSO ? anim : 0;
    const uint32_t old = static_cast<uint32_t>(ps->torsoAnim);
    if (ps->torsoTimer >= kTimerHold && !force) {
      // Held.
    } else if (isContinue && (old & ~ANIM_TOGGLE_BIT) == torsoAnim) {
      if ((BG_GetAnimationForIndex(torsoAnim)->flags & PANIM_LOOPING) && setTimer) ps->torsoTimer = d * 10;
    } else {
      ps->torsoAnim = static_cast<int32_t>(FlipToggle(old, torsoAnim));
      // Without setTimer the old torso timer stays, unlike the legs timer, which is zeroed.
      if (setTimer) ps->torsoTimer = d * 10;
    }
  }
  return legsChanged ? d : -1;
}

// Returns 2 for right, 1 for left and 0 for no strafe. Input counts as a strafe when it lies at
// least 60 degrees off the forward axis: forward 50 with right 127 gives a ratio of about 0.37 and
// returns 2, while equal amounts give 0.71 and return 0. The length test keeps zero input out of
// the division.
int BG_GetStrafeDirection(const UserCmd* cmd) {
  const float right = static_cast<float>(cmd->rightmove);
  const float forward = static_cast<float>(cmd->forwardmove);
  const float length = std::sqrt(right * right + forward * forward);
  if (length == 0.0f || std::fabs(forward / length) > 0.5f) return 0;
  return cmd->rightmove >= 1 ? 2 : 1;
}

// In seconds, assuming the timer began at the record's duration plus 50 ms: duration 1000 with
// 5500 left gives 0.5.
float BG_GetLegsAnimElapsed(int32_t legsTimer, uint32_t animation) {
  return static_cast<float>(((BG_GetAnimationForIndex(animation)->duration + 50) * 10 - legsTimer) * 0.0001);
}

// Playback rate that matches the animation's own travel speed to the actual speed. Records with
// neither flag, or with speed 0, play at 1, which also avoids dividing by zero.
float BG_GetAnimSpeedScale(float speed, uint32_t animation, float played) {
  const PlayerAnim* a = BG_GetAnimationForIndex(animation);
  if (!(a->flags & (PANIM_SPEED_SCALED | PANIM_LOOPING)) || a->speed == 0.0f) return 1.0f;
  const float q = speed / a->speed;
  // A speed-scaled animation is not slowed at its very start, while a ratio above 1 still speeds
  // it up.
  if ((a->flags & PANIM_SPEED_SCALED) && played < 0.15f && q <= 1.0f) return 1.0f;
  // The rate bottoms out at 0.1 so the pose keeps moving; a climb animation freezes instead when
  // the climber has practically stopped.
  if (q < 0.1f) return (q < 0.01f && (a->flags & PANIM_CLIMB_MOVE)) ? 0.0f : 0.1f;
  if (q <= 2.0f) return q;
  if (a->flags & PANIM_CLIMB_MOVE) return q < 4.0f ? q : 4.0f;
  if (a->speed > 150.0f) return 2.0f;
  if (a->speed < 20.0f) return q < 3.0f ? q : 3.0f;
  // The cap falls evenly from 3 at speed 20 to 2 at speed 150, joining the fixed caps above. At
  // speed 85 it is 2.5, so moving at 340 asks for 4 and gets 2.5.
  const float cap = 3.0f - (a->speed - 20.0f) / 130.0f;
  return q < cap ? q : cap;
}

bool BG_IsMovingSpeedScaledTransition(uint32_t animation) {
  const PlayerAnim* a = BG_GetAnimationForIndex(animation);
  return a->speed != 0.0f && (a->flags & PANIM_SPEED_SCALED) && (a->flags & PANIM_TRANSITION);
}

void BG_ClearTorsoDropAnim(PlayerState* ps) { ClearTorsoIf(ps, PANIM_WEAPON_DROP); }
void BG_ClearTorsoPrepareAnim(PlayerState* ps) { ClearTorsoIf(ps, PANIM_PREPARE); }
void BG_ClearTorsoReloadAnim(PlayerState* ps) { ClearTorsoIf(ps, PANIM_RELOAD); }
void BG_ClearTorsoAnim(PlayerState* ps) { ClearTorsoIf(ps, 0); }

// Leaves the move type and strafing conditions alone; BG_AnimScriptAnimation sets the former
// itself. The plain animation type follows the active weapon, while the primary one follows
// ps->weapon, so the two can differ.
void BG_UpdateConditionsFromPlayerState(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  ClientInfo* ci = BG_GetClientInfo(ps->clientNum);
  if (!ci) return;
  const bool alt = BG_PlayerInAltMode(ps);
  const WeaponValue active = BG_GetPlayerActiveWeapon(ps);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPE, BG_GetWeaponPlayerAnimType(active, alt));
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPEPRIMARY, BG_GetWeaponPlayerAnimType(ps->weapon, alt));
  BG_SetConditionBit(ci, ANIM_COND_WEAPONCLASS, static_cast<int>(BG_GetWeaponClass(active, alt)));
  BG_SetConditionValue(ci, ANIM_COND_USING_ALTERNATE, alt ? 1 : 0);
  BG_SetConditionValue(ci, ANIM_COND_HAS_MELEE_WEAPON, 0);
  BG_SetConditionValue(ci, ANIM_COND_AKIMBO, BG_PlayerWeaponDualWield(ps, active) == 1 ? 1 : 0);
  BG_SetConditionValue(ci, ANIM_COND_FIRING, pm->cmd.buttons & 1);
  BG_SetConditionValue(ci, ANIM_COND_FEMALE, ci->female);
  BG_SetConditionValue(ci, ANIM_COND_JUGGERNAUT, BG_PlayerIsJuggernaut(ps) ? 1 : 0);
  BG_SetConditionValue(ci, ANIM_COND_BALL_CARRIER, BG_PlayerIsBallCarrier(ps) ? 1 : 0);
}

bool BG_ClientInfoIsJuggernaut(const ClientInfo* ci) { return ci->juggernaut != 0; }
bool BG_ClientInfoIsBallCarrier(const ClientInfo* ci) { return ci->ballCarrier != 0; }

// Works out the mantle state from the name of the legs animation. When the entity is not in a
// mantle, or no state name fits, the previous value stays.
void BG_UpdateMantleCondition(const EntityState* es, ClientInfo* ci) {
  if (es->eType != 1 && es->eType != 18) {
    BG_SetConditionBit(ci, ANIM_COND_MANTLE_STATE, 0);
    return;
  }
  const uint32_t legs = ci->legsAnim & ~ANIM_TOGGLE_BIT;
  if (!(es->eFlags & 0x20000) || BG_GetAnimMoveType(legs) != 17) return;
  // The mantle height and kind sit at the same place in the animation's and the state's names:
  // "xxxxxxxxxx64_UP" against "mantle_64_UP".
  const char* name = BG_GetAnimationForIndex(legs)->name;
  // Keeps name + 10 within the string or on its terminator.
  if (strlen(name) < 10) return;
  int count = 0;
  const AnimKeyword* states = BG_AnimConditionValueNames(ANIM_COND_MANTLE_STATE, &count);
  for (int i = 1; i < count; i++) {
    // Skips the seven characters of "mantle_" on one side and ten on the other, then compares
    // five, such as "64_UP". This depends on the naming pattern of both, so renaming either breaks
    // the match.
    if (I_strnicmp(name + 10, states[i].name + 7, 5) == 0) {
      BG_SetConditionBit(ci, ANIM_COND_MANTLE_STATE, i);
      return;
    }
  }
}

// Rebuilds the conditions from an entity state and its client info, where no player state is at
// hand. With one weapon to go by, both animation type conditions get the same value.
void BG_UpdateConditionsFromEntityState(const EntityState* es, ClientInfo* ci) {
  const bool alt = es->weaponFlag != 0;
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPE, BG_GetWeaponPlayerAnimType(es->weapon, alt));
  BG_SetConditionBit(ci, ANIM_COND_WEAPONCLASS, static_cast<int>(BG_GetWeaponClass(es->weapon, alt)));
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPEPRIMARY, BG_GetWeaponPlayerAnimType(es->weapon, alt));
  BG_SetConditionValue(ci, ANIM_COND_USING_ALTERNATE, alt ? 1 : 0);
  BG_SetConditionValue(ci, ANIM_COND_AKIMBO, ci->akimbo);
  BG_SetConditionValue(ci, ANIM_COND_HAS_MELEE_WEAPON, 0);
  BG_SetConditionValue(ci, ANIM_COND_WEAPON_POSITION, (es->eFlags & 0x80000) ? 1 : 0);
  // 0x2000 is also one of the bits in 0x3800, so it has to be tested first or the value 2 could
  // not occur.
  BG_SetConditionValue(ci, ANIM_COND_MOUNTED, (es->eFlags & 0x2000) ? 2 : ((es->eFlags & 0x3800) ? 1 : 0));
  BG_SetConditionValue(ci, ANIM_COND_CROUCHING, (es->eFlags & 0x4) ? 1 : 0);
  BG_SetConditionValue(ci, ANIM_COND_FIRING, (es->eFlags & 0x800000) ? 1 : 0);
  BG_UpdateMantleCondition(es, ci);
  BG_SetConditionValue(ci, ANIM_COND_FEMALE, ci->female);
  BG_SetConditionValue(ci, ANIM_COND_JUGGERNAUT, BG_ClientInfoIsJuggernaut(ci));
  BG_SetConditionValue(ci, ANIM_COND_BALL_CARRIER, BG_ClientInfoIsBallCarrier(ci));
  const uint32_t legs = ci->legsAnim & ~ANIM_TOGGLE_BIT;
  const PlayerAnim* record = BG_GetAnimationForIndex(legs);
  // The move type is inferred from the legs animation. If the current value shares a bit with the
  // record's mask it stays; otherwise the whole mask is taken, which may set several bits: 0x4
  // against a mask of 0x30 becomes 0x30.
  if (record->moveTypes && !(record->moveTypes & ci->conditions[ANIM_COND_MOVETYPE])) ci->conditions[ANIM_COND_MOVETYPE] = record->moveTypes;
  // Same codes as BG_GetStrafeDirection: 1 for left, 2 for right.
  BG_SetConditionValue(ci, ANIM_COND_STRAFING, (record->flags & PANIM_STRAFE_LEFT) ? 1 : ((record->flags & PANIM_STRAFE_RIGHT) ? 2 : 0));
}
