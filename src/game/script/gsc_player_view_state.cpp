/*
 * Implements script calls that read or change the player state of the player or agent an entref
 * names. A call first resolves the entref, then reads and checks its arguments, and returns
 * without writing when a range check fails. Some calls accept only players, because they go
 * through the client, while others take agents too and work on the state handed back with the
 * entity. The shell shock calls share an index, a start time, two durations and a move flag. The
 * depth of field calls fill one set of values.
 */
#include "game/script/gsc_player_view_state.h"

#include <cmath>
#include <cstdint>

#include "ai/ai_sentient.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_view_state.h"
#include "core/platform/sys_time.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_entity_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t GSC_STATUS_FLAG_A = 0x10;
constexpr uint32_t GSC_STATUS_FLAG_B = 0x200000;
constexpr uint32_t GSC_MOVE_FLAG_8 = 0x8;
constexpr uint32_t GSC_STANCE_MASK = 0x810011;
constexpr int32_t GSC_CROUCH_VIEWHEIGHT = 40;
constexpr int32_t GSC_PRONE_VIEWHEIGHT = 11;
// The two triples are a centre and a half size, so this box is 30 units wide and reaches from the
// feet at 0 up to 50. The standing box below reaches 70.
constexpr const Bounds GSC_CROUCH_BOX = {{0, 0, 25}, {15, 15, 25}};
constexpr const Bounds GSC_STAND_BOX = {{0, 0, 35}, {15, 15, 35}};
// Durations are stored in 16-bit fields, so a limit of 60000 also keeps an accepted time below
// their maximum of 65535.
constexpr int32_t GSC_SHELLSHOCK_MAX_MS = 60000;
constexpr float GSC_DOF_NEAR_BLUR_MIN = 4.0f;
constexpr float GSC_DOF_NEAR_BLUR_MAX = 10.0f;
constexpr float GSC_FSTOP_MIN = 0.125f;
constexpr float GSC_FSTOP_MAX = 512.0f;
constexpr float GSC_DEFAULT_FOCUS_SPEED = 2.0f;
constexpr float GSC_DEFAULT_APERTURE_SPEED = 4.0f;
constexpr int32_t GSC_SYSTEM_TIME_ENTITY = 0;

// An agent keeps its grenade pair here, by its slot.
float s_agentGrenadePairs[MAX_GAME_AGENTS][2];

// Fills ps only when the entity is found. On null the caller's pointer is left as it was, so the
// return value has to be tested before ps is used.
GameEntity* GScr_GetPlayerStateSelf(uint32_t entref, PlayerState** ps) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (ent) *ps = &ent->client->ps;
  return ent;
}

bool GScr_NoArgs() {
  if (Scr_GetNumParam() == 0) return true;
  Scr_Error();
  return false;
}

// Whether the stance box is clear where the player stands.
bool GScr_StanceFits(const GameEntity* ent, const PlayerState* ps, const Bounds* box) {
  TraceResult tr;
  // Start and end are the same point, so nothing is swept: startSolid alone tells whether the box
  // overlaps something solid where the player is.
  G_TraceBox(&tr, ps->origin, ps->origin, box, ent->s.number, GSC_STANCE_MASK);
  return !tr.startSolid;
}

// Standing has no flag of its own. It is the state with the stance bits cleared, which is also how
// GScr_GetStance recognises it.
void GScr_Stand(GameEntity* ent, PlayerState* ps) {
  ps->moveFlags &= ~PMF_STANCE_MASK;
  ps->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  G_AddEvent(ent, EV_STANCE_FORCE_STAND, 0);
}

void GScr_Crouch(GameEntity* ent, PlayerState* ps) {
  ps->viewHeightTarget = GSC_CROUCH_VIEWHEIGHT;
  // Prone is cleared as ducked is set, so the two stance bits are not left on together.
  ps->moveFlags = (ps->moveFlags & ~PMF_PRONE) | PMF_DUCKED;
  G_AddEvent(ent, EV_STANCE_FORCE_CROUCH, 0);
}

// A script time in ms within the shell-shock limit; -1 after the script error.
int32_t GScr_ShellshockMs(uint32_t index) {
  // For example, 1.5 seconds gives 1500 and 60 seconds gives 60000, which is still accepted. Valid
  // results start at 0, so callers can test for a negative value.
  const int32_t ms = Scr_SecondsToMsRounded(Scr_GetFloat(index));
  if (ms < 0 || ms > GSC_SHELLSHOCK_MAX_MS) {
    Scr_Error();
    return -1;
  }
  return ms;
}

// A non-negative float argument; false after the script error.
bool GScr_GetNonNegative(uint32_t index, float* out) {
  *out = Scr_GetFloat(index);
  // A NaN fails this comparison too and so ends in the script error.
  if (*out >= 0.0f) return true;
  Scr_Error();
  return false;
}

// Both limits are inclusive, and a NaN is refused because it fails either comparison. The value is
// written to out even when it is refused, so callers use it only after true.
bool GScr_GetFStop(uint32_t index, float* out) {
  *out = Scr_GetFloat(index);
  if (*out >= GSC_FSTOP_MIN && *out <= GSC_FSTOP_MAX) return true;
  Scr_Error();
  return false;
}

}  // namespace

float* G_GrenadePair(GameEntity* ent) {
  if (ent->client) return ent->client->grenadePair;
  // Agents hold entity numbers from the first agent number on, one per slot.
  const uint32_t slot = static_cast<uint32_t>(ent->s.number - FIRST_AGENT_ENTITY);
  // A number below the first agent wraps to a large unsigned slot; the modulo keeps the index
  // inside the array in that case as well.
  return s_agentGrenadePairs[slot % MAX_GAME_AGENTS];
}

namespace {

// Changes just the given bits and keeps the other status flags. Nothing happens when the entref is
// not a player.
void GScr_SwitchStatusBits(uint32_t entref, uint32_t bits, bool on) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  ps->statusFlags = on ? ps->statusFlags | bits : ps->statusFlags & ~bits;
}

}  // namespace

void GScr_SetPlayerStatusFlagA(uint32_t entref, uint32_t) { GScr_SwitchStatusBits(entref, GSC_STATUS_FLAG_A, true); }
void GScr_ClearPlayerStatusFlagA(uint32_t entref, uint32_t) { GScr_SwitchStatusBits(entref, GSC_STATUS_FLAG_A, false); }
void GScr_SetPlayerStatusFlagB(uint32_t entref, uint32_t) { GScr_SwitchStatusBits(entref, GSC_STATUS_FLAG_B, true); }
void GScr_ClearPlayerStatusFlagB(uint32_t entref, uint32_t) { GScr_SwitchStatusBits(entref, GSC_STATUS_FLAG_B, false); }

void GScr_GetStance(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  // Prone is tested before ducked, so it wins if both bits are set.
  Scr_AddConstString((ps->moveFlags & PMF_PRONE)    ? scr_const.prone
                     : (ps->moveFlags & PMF_DUCKED) ? scr_const.crouch
                                                    : scr_const.stand);
}

// Rising needs room, lowering does not. A name other than the three stances passes through all
// branches and changes nothing, without a script error.
void GScr_SetStance(uint32_t entref, uint32_t) {
  PlayerState* ps;
  GameEntity* ent = GScr_GetPlayerStateSelf(entref, &ps);
  if (!ent) return;
  const uint32_t stance = Scr_GetConstString(0);
  if (!stance) return;
  const bool toStand = stance == scr_const.stand;
  const bool toCrouch = stance == scr_const.crouch;
  // Leaving prone needs at least the crouch box free, whichever higher stance was asked for.
  // Otherwise the player stays prone.
  if ((toStand || toCrouch) && (ps->moveFlags & PMF_PRONE) && !GScr_StanceFits(ent, ps, &GSC_CROUCH_BOX)) return;
  if (toStand && (ps->moveFlags & PMF_STANCE_MASK) && !GScr_StanceFits(ent, ps, &GSC_STAND_BOX)) {
    // There is room to crouch but not to stand: a prone player gets up halfway, and a crouched one
    // stays as is.
    if (ps->moveFlags & PMF_PRONE) GScr_Crouch(ent, ps);
    return;
  }
  if (toStand) {
    GScr_Stand(ent, ps);
  } else if (toCrouch) {
    GScr_Crouch(ent, ps);
  } else if (stance == scr_const.prone) {
    // The yaw is taken only on entering prone, so a repeated call does not replace the direction
    // the player lay down in.
    if (!(ps->moveFlags & PMF_PRONE)) ps->proneYaw = ps->viewAngles[1];
    ps->viewHeightTarget = GSC_PRONE_VIEWHEIGHT;
    ps->moveFlags = (ps->moveFlags & ~PMF_DUCKED) | PMF_PRONE;
    G_AddEvent(ent, EV_STANCE_FORCE_PRONE, 0);
  }
}

// Argument 0 is the shock name and 1 the duration in seconds. The optional 3 turns the animation
// off when it is 0, and the optional 4 is the fade duration. Argument 2 is not read.
void GScr_ShellShock(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 2) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // Looked up only, also while the level starts: a name nobody precached is refused.
  const int index = name ? G_FindConfigstringIndex(name, G_CS_SHELL_SHOCKS, G_CS_SHELL_SHOCK_COUNT, false, nullptr) : 0;
  // Index 0 means no shell shock, the value GScr_StopShellShock stores, so it cannot stand for a
  // found name.
  if (index <= 0) {
    Scr_Error();
    return;
  }
  const int32_t ms = GScr_ShellshockMs(1);
  if (ms < 0) return;
  // Without a fifth argument the fade duration equals the main duration.
  const int32_t fadeMs = count >= 5 ? GScr_ShellshockMs(4) : ms;
  if (fadeMs < 0) return;
  // Name and both times have passed their checks by now, so a refused call leaves a running shell
  // shock untouched.
  ps->shellshockIndex = static_cast<uint8_t>(index);
  BG_ShellshockStartTime(ps) = G_GetLevel()->time;
  BG_ShellshockDuration(ps) = static_cast<uint16_t>(ms);
  BG_ShellshockFadeDuration(ps) = static_cast<uint16_t>(fadeMs);
  // A dead entity keeps the stored index and times but gets neither the move flag nor the
  // animation.
  if (ent->health < 1) return;
  ps->moveFlags |= PMF_SHELLSHOCKED;
  if (count > 3 && Scr_GetInt(3) == 0) return;
  uint32_t seed = G_RandomNext();
  BG_AnimScriptEvent(ps, ANIM_EVENT_SHELLSHOCK, false, true, &seed);
}

void GScr_StopShellShock(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps || !GScr_NoArgs()) return;
  ps->moveFlags &= ~PMF_SHELLSHOCKED;
  ps->shellshockIndex = 0;
  BG_ShellshockStartTime(ps) = 0;
  BG_ShellshockDuration(ps) = 0;
  BG_ShellshockFadeDuration(ps) = 0;
}

// Shortens a running shell shock so that it ends about one screen fade time from now, instead of
// stopping it at once.
void GScr_FadeShellShock(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps || !GScr_NoArgs()) return;
  const int32_t fade = BG_GetShellshockParms(ps->shellshockIndex)->screenFadeTime;
  const int32_t now = G_GetLevel()->time;
  const int32_t start = BG_ShellshockStartTime(ps);
  for (uint16_t* d : {&BG_ShellshockDuration(ps), &BG_ShellshockFadeDuration(ps)}) {
    // Skips a duration that is zero or has already reached its fade, so the call never extends
    // one.
    if (*d == 0 || start + *d - fade <= now) continue;
    // n is the duration that would end exactly one fade from now. It is rounded down to a multiple
    // of 128 and the old value's remainder is put back, so the low seven bits survive. With start
    // 1000, now 3000, fade 500 and duration 10000, n is 2500 and the result is 2432 + 16 = 2448.
    const uint32_t n = static_cast<uint16_t>(static_cast<uint32_t>(now - start + fade));
    *d = static_cast<uint16_t>(n - (n % 128) + (*d % 128));
  }
}

// Takes near start, near end, far start, far end, near blur and far blur, in that order.
void GScr_SetDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  if (Scr_GetNumParam() != 6) {
    Scr_Error();
    return;
  }
  float v[6];
  for (uint32_t i = 0; i < 6; i++) {
    if (!GScr_GetNonNegative(i, &v[i])) return;
  }
  // These are references into v, so the corrections below reach the values written by the final
  // loop.
  float& nearStart = v[0];
  float& nearEnd = v[1];
  float& farStart = v[2];
  float& farEnd = v[3];
  const float nearBlur = v[4], farBlur = v[5];
  if (!(nearBlur >= GSC_DOF_NEAR_BLUR_MIN && nearBlur <= GSC_DOF_NEAR_BLUR_MAX) || !(farBlur <= nearBlur)) {
    Scr_Error();
    return;
  }
  // An empty near range is switched off as 0 to 0. This has to come before the overlap test: near
  // 50 to 20 becomes 0 to 0 and can then no longer collide with a far range starting at 10.
  if (nearStart >= nearEnd) nearStart = nearEnd = 0.0f;
  // Near and far may touch but not overlap. The test applies only when the far range is really in
  // use.
  if (farStart < farEnd && farBlur != 0.0f && nearEnd > farStart) {
    Scr_Error();
    return;
  }
  if (farStart >= farEnd || farBlur == 0.0f) farStart = farEnd = 0.0f;
  // Relies on the six DofField values following DOF_NEAR_START in the same order as the script
  // arguments.
  for (int i = 0; i < 6; i++) BG_DofValue(ps, static_cast<DofField>(DOF_NEAR_START + i)) = v[i];
}

void GScr_SetViewModelDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  float start, end;
  if (!GScr_GetNonNegative(0, &start) || !GScr_GetNonNegative(1, &end)) return;
  // An empty or reversed range is stored as 0 to 0.
  if (start >= end) start = end = 0.0f;
  BG_DofValue(ps, DOF_VIEWMODEL_START) = start;
  BG_DofValue(ps, DOF_VIEWMODEL_END) = end;
}

void GScr_EnablePhysicalDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  const uint32_t count = Scr_GetNumParam();
  if (count > 1) {
    Scr_Error();
    return;
  }
  // Without an argument the mode is 1. Mode 0 is what the disable call stores.
  BG_DofPhysicalMode(ps) = count ? static_cast<uint32_t>(Scr_GetInt(0)) : 1u;
}

void GScr_DisablePhysicalDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (GScr_GetPlayerStateSelf(entref, &ps) && GScr_NoArgs()) BG_DofPhysicalMode(ps) = 0;
}

void GScr_SetPhysicalDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 2) {
    Scr_Error();
    return;
  }
  // A speed left out is reset to its default and does not keep the value of an earlier call.
  float fstop, focus, focusSpeed = GSC_DEFAULT_FOCUS_SPEED, apertureSpeed = GSC_DEFAULT_APERTURE_SPEED;
  if (!GScr_GetFStop(0, &fstop) || !GScr_GetNonNegative(1, &focus)) return;
  if (count > 2 && !GScr_GetNonNegative(2, &focusSpeed)) return;
  if (count > 3 && !GScr_GetNonNegative(3, &apertureSpeed)) return;
  BG_DofValue(ps, DOF_FSTOP) = fstop;
  BG_DofValue(ps, DOF_FOCUS_DISTANCE) = focus;
  BG_DofValue(ps, DOF_FOCUS_SPEED) = focusSpeed;
  BG_DofValue(ps, DOF_APERTURE_SPEED) = apertureSpeed;
}

void GScr_SetPhysicalViewModelDepthOfField(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  float fstop, focus;
  if (!GScr_GetFStop(0, &fstop) || !GScr_GetNonNegative(1, &focus)) return;
  BG_DofValue(ps, DOF_VIEWMODEL_FSTOP) = fstop;
  BG_DofValue(ps, DOF_VIEWMODEL_FOCUS_DISTANCE) = focus;
}

void GScr_SetViewPairC(uint32_t entref, uint32_t) {
  PlayerState* ps;
  if (!GScr_GetPlayerStateSelf(entref, &ps)) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  BG_DofValue(ps, DOF_PAIR_C_A) = Scr_GetFloat(0);
  BG_DofValue(ps, DOF_PAIR_C_B) = Scr_GetFloat(1);
}

void GScr_SetDamageIndicator(uint32_t entref, uint32_t) {
  PlayerState* ps;
  GameEntity* ent = GScr_GetPlayerStateSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const int64_t percent = Scr_GetInt(0);
  float point[3];
  if (!Scr_GetFiniteVectorArg(1, point)) return;
  // 64-bit so that no percent from a script overflows before the range check.
  const int64_t amount = (percent * ent->client->maxhealth + 50) / 100;
  if (amount < 0 || amount > INT32_MAX) {
    Scr_Error();
    return;
  }
  GameClient* client = ent->client;
  client->damageIndicatorAmount = static_cast<int32_t>(amount);
  // The vector runs from the given point to the player and keeps its length; it is not normalised.
  for (int i = 0; i < 3; i++) client->damageIndicatorDir[i] = ps->origin[i] - point[i];
}

void GScr_SetPlayerTimerEnd(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  float seconds;
  if (!GScr_GetNonNegative(0, &seconds)) return;
  // Summed in 64 bits so that a long time cannot overflow. At level time 10000, 2.5 seconds gives
  // 12500, and larger ends are capped at INT32_MAX.
  const int64_t end = static_cast<int64_t>(G_GetLevel()->time) + Scr_SecondsToMsRounded(seconds);
  BG_PlayerTimerEnd(ps) = static_cast<uint32_t>(end > INT32_MAX ? INT32_MAX : end);
}

void GScr_SetMoveScale(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const float scale = Scr_GetFloat(0);
  // Movement multiplies the velocity by it: a non-finite scale would carry into the origin.
  if (!std::isfinite(scale)) {
    Scr_Error();
    return;
  }
  // A player's scale goes into the client and not into ps, unlike an agent's.
  if (ent->client) {
    ent->client->moveSpeedScale = scale;
  } else {
    // An agent has no end-of-frame copy: its own player state carries the scale.
    ps->moveSpeedScale = scale;
  }
}

void GScr_SetGrenadePair(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  float* pair = G_GrenadePair(ent);
  pair[0] = Scr_GetFloat(0);
  // A call with one argument sets the second value back to 1.0.
  pair[1] = Scr_GetNumParam() > 1 ? Scr_GetFloat(1) : 1.0f;
}

void GScr_HasMoveFlag8(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (ps) Scr_AddBool((ps->moveFlags & GSC_MOVE_FLAG_8) != 0);
}

void GScr_GetEye(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  float eye[3];
  // The sentient supplies the eye only while bots are enabled and the entity has one; otherwise it
  // is worked out from the player state.
  if (BG_BotsEnabled() && ent->sentient) {
    Sentient_GetEyePosition(ent->sentient, eye);
  } else {
    G_GetPlayerEyePosition(ps, eye);
  }
  Scr_AddVector(eye);
}

void GScr_GetViewOrigin(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  float origin[3];
  G_GetPlayerViewOrigin(ps, origin);
  Scr_AddVector(origin);
}

void GScr_GetVelocity(uint32_t entref, uint32_t) {
  const PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (ps) Scr_AddVector(ps->velocity);
}

void GScr_GetSystemTime(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // Only the player in entity slot 0 may ask; another player gets the script error.
  if (ent->s.number != GSC_SYSTEM_TIME_ENTITY) {
    Scr_Error();
    return;
  }
  Scr_AddInt(static_cast<int32_t>(Sys_SecondsSince2010()));
}
