// Player-state transitions and the respawn reset.

#include "cgame/predict/cg_playerstate.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/hud/cg_owner_draw.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_clut.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_events.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_player_visibility.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/view/cg_view_services.h"
#include "cgame/weapons/cg_turret_view.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_random.h"
#include "core/math/math_vector.h"
#include "fx/marks/fx_marks.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_pending_events.h"

namespace {

// Turns changes in the player state into what the local player sees and hears, and clears that
// feedback at a respawn. CG_ApplyPlayerStateChanges compares the new state with a saved record,
// runs damage feedback, music, event replay and pain vision from the differences, and then
// overwrites the record. Kicks, indicators and the pain level are kept per local client in
// s_feedback and reached through CG_GetPlayerFeedback. CG_RespawnReset takes the next snapshot's
// state as the predicted one before it resets the rest, because the later steps read their weapon
// and angles from it.
constexpr uint32_t kStatusMusic = 0x40000000;
constexpr uint32_t kStatusFollowing = 0x4000;
constexpr uint8_t kDamageFlagStun = 0x1;
constexpr uint32_t kWeaponFlagAlternate = 0x4000;
// Bounds the search when the running indicators leave no free yaw; some overlap may then remain.
constexpr int kSeparationPasses = 11;

CgPlayerFeedback s_feedback[CG_MAX_LOCAL_CLIENTS];

// Brings an angle into one turn from 0: -10 becomes 350 and 370 becomes 10.
float CG_WrapTo360(float a) { return a - 360.0f * std::floor(a / 360.0f); }

// The yaw of a new indicator, moved aside from the running ones that would cover it: one
// candidate walks down from the hit's yaw, the other up, and the nearer one wins.
float CG_SeparateIndicatorYaw(const CgPlayerFeedback* fb, int slot, float yaw, int32_t now) {
  // For a hit at yaw 90 with one indicator running at 91 and m = 2.5, a moves to 88.4 and b to
  // 93.6; a is 1.6 away against 3.6 and wins. A tie also goes to a.
  const float m = Math_RandomFloatRange(2.0f, 3.0f);
  float a = yaw, b = yaw;
  for (int pass = 0; pass < kSeparationPasses; pass++) {
    bool moved = false;
    for (int i = 0; i < CG_DAMAGE_INDICATORS; i++) {
      const DamageIndicator& d = fb->indicators[i];
      const int32_t age = now - d.startTime;
      // Skips the slot about to be overwritten, indicators that started at this same time and
      // those that have run out.
      if (i == slot || age < 1 || age >= d.duration) continue;
      if (std::fabs(CG_WrapAngleDelta(d.yaw - a)) < m) {
        // The extra 0.1 puts the candidate just outside m, so this indicator does not push it
        // again on the next pass.
        a = CG_WrapTo360(d.yaw - m - 0.1f);
        moved = true;
      }
      if (std::fabs(CG_WrapAngleDelta(d.yaw - b)) < m) {
        b = CG_WrapTo360(d.yaw + m + 0.1f);
        moved = true;
      }
    }
    // A move can land on an indicator already checked, so the list is walked again until nothing
    // moves.
    if (!moved) break;
  }
  return std::fabs(CG_WrapAngleDelta(yaw - a)) <= std::fabs(CG_WrapAngleDelta(yaw - b)) ? a : b;
}

void CG_HandlePredictedEvent(int localClient, CgPlayerFeedback* fb, const EntityEventSlot& slot) {
  const CgPredictionState* P = CG_GetPredictionState(localClient);
  if (!P || !P->predictedEntity) return;
  // The parameter is stored before the handler runs, so that it finds this event's value on the
  // entity. With no predicted entity the event is dropped.
  fb->eventParm = static_cast<int32_t>(slot.parm);
  P->predictedEntity->eventParm = slot.parm;
  CG_HandleEntityEvent(localClient, P->predictedEntity, static_cast<int>(slot.event), CG_EVENT_PREDICTED);
}

void CG_StopPainVision(int localClient, CgPlayerFeedback* fb) {
  // The flag records that this code set the zone, so a zone set elsewhere is not released here.
  if (fb->painZoneApplied) {
    fb->painZoneApplied = 0;
    CG_ReleaseSoundZone(localClient, 2.0f);
  }
  fb->painVisionActive = 0;
  fb->painLevel = 0.0f;
}

}  // namespace

// Null for a client number out of range; callers check for it.
CgPlayerFeedback* CG_GetPlayerFeedback(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_feedback[localClient] : nullptr;
}

float CG_DamageKickStrength(float kickScale, float factor, int damage) {
  float d = static_cast<float>(damage) * 0.2f;
  // A fifth of the damage, held between 5 and 90: damage of 25 or less counts as 5, 100 as 20, and
  // 450 or more as 90.
  d = d < 5.0f ? 5.0f : (d > 90.0f ? 90.0f : d);
  return kickScale * factor * d;
}

void CG_SaveEventRecord(const PlayerState* ps, PlayerStateEventRecord* out) {
  out->statusFlags = ps->statusFlags;
  out->damageEvent = ps->damageEvent;
  out->eventSequence = ps->eventSequence;
  out->secondEventSequence = ps->secondEventSequence;
  for (int i = 0; i < BG_EVENT_RING_SIZE; i++) {
    // Only the event numbers are kept, not their parameters, so a change of parameter alone does
    // not make the replay see a difference.
    out->events[i] = ps->events[i].event;
    out->secondEvents[i] = ps->secondEvents[i].event;
  }
}

void CG_ApplyPlayerStateChanges(int localClient, const PlayerState* ps, PlayerStateEventRecord* saved) {
  if (!ps || !saved) return;
  // The counter tells a new hit from one already shown; a hit with no damage count gives no
  // feedback.
  if (ps->damageEvent != saved->damageEvent && ps->damageCount != 0) {
    const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
    CG_ApplyDamageFeedback(localClient, ps->damageYaw, ps->damagePitch, ps->damageCount, weapon,
                           (ps->weapFlags & kWeaponFlagAlternate) != 0, (ps->damageFlags & kDamageFlagStun) != 0);
  }
  // The exclusive or catches the bit turning on as well as off.
  if (CL_GetLocalClientCount() == 1 && ((ps->statusFlags ^ saved->statusFlags) & kStatusMusic)) {
    CG_ApplyMusicConfigstrings(localClient);
  }
  // The replay needs the old record, so it has to run before the save below.
  CG_ReplayPlayerStateEvents(localClient, ps, saved);
  CG_UpdatePainVision(localClient, ps, saved);
  // What was applied is not applied again by the frames before the next snapshot.
  CG_SaveEventRecord(ps, saved);
}

void CG_ApplyDamageFeedback(int localClient, int yawByte, int pitchByte, int damage, WeaponValue weapon, bool alternate,
                            bool stun) {
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgViewState* view = CG_GetViewState(localClient);
  if (!fb || !cgs || !view) return;
  const PlayerState& ps = cgs->localPredictedState;
  // The weapon comes from the snapshot: one past the table has no definition to read.
  const bool known = weapon != 0 && BG_GetWeaponIndex(weapon) < BG_GetNumWeapons();
  // An unknown weapon kicks with a factor of 1, and the alternate value is asked for only if the
  // weapon has such a mode.
  const float factor = known ? BG_GetWeaponDamageKick(weapon, alternate && BG_WeaponHasAltMode(weapon)) : 1.0f;
  const float s = CG_DamageKickStrength(ps.viewKickScale, factor, damage);
  // Both bytes at 255 mean a hit without direction: the view only pitches, and no indicator, flash
  // or damage time is set.
  if (yawByte == 255 && pitchByte == 255) {
    fb->rollKick = 0.0f;
    fb->pitchKick = -s;
    CG_DamageFeedback(localClient, false, 0.0f, stun ? CG_DAMAGE_KIND_STUN : CG_DAMAGE_KIND_NORMAL, damage);
    return;
  }
  // A byte spans the full turn, so 51 is 72 degrees.
  const float angles[3] = {static_cast<float>(pitchByte) * 360.0f / 255.0f,
                           static_cast<float>(yawByte) * 360.0f / 255.0f, 0.0f};
  float d[3];
  Math_AngleVectors(angles, d, nullptr, nullptr);
  // The view axis is forward, left, up: the right axis is the left one negated.
  fb->pitchKick = Vec3_Dot(d, view->axis[0]) * s;
  // The kick is shared out by direction: one along the view's forward axis goes all into pitch,
  // one along the left axis all into roll.
  fb->rollKick = Vec3_Dot(d, view->axis[1]) * s;
  // Takes the slot that started earliest. Cleared slots have a start time of 0, so they are used
  // before running ones.
  int slot = 0;
  for (int i = 1; i < CG_DAMAGE_INDICATORS; i++) {
    if (fb->indicators[i].startTime < fb->indicators[slot].startTime) slot = i;
  }
  // Indicators are timed by the snapshot's server time when there is one, while flashEnd below
  // uses cgs->time; the two should not be compared.
  const int32_t now = cgs->currentSnapshot ? cgs->currentSnapshot->serverTime : cgs->time;
  DamageIndicator& ind = fb->indicators[slot];
  // The yaw is chosen while the slot still holds its old indicator, which is why the slot number
  // is passed to be skipped.
  ind.yaw = CG_SeparateIndicatorYaw(fb, slot, angles[1], now);
  ind.startTime = now;
  ind.duration = Dvar_GetInt(g_cgDvars.damageIndicatorTime);
  ind.kind = stun ? CG_DAMAGE_KIND_STUN : CG_DAMAGE_KIND_NORMAL;
  memcpy(ind.direction, d, sizeof(ind.direction));
  // The view at the moment of the hit is copied, so later turning does not change what the
  // indicator refers to.
  Math_Copy9(&view->axis[0][0], ind.viewAxis);
  ind.viewYaw = view->angles[1];
  fb->lastDamageTime = now;
  fb->flashEnd[stun ? 1 : 0] = cgs->time + CG_DAMAGE_FLASH_MSEC;
  static_assert(CG_DAMAGE_KIND_STUN == CG_HIT_KIND_STUN);
  CG_DamageFeedback(localClient, true, ind.yaw, ind.kind, damage);
}

// Collects the events to run, the first ring's before the second's and each from oldest to newest.
// out needs room for both rings in full.
int CG_PlayerStateEventsToReplay(const PlayerState* ps, const PlayerStateEventRecord* saved, EntityEventSlot* out) {
  int count = 0;
  // Sequences are bytes: a saved one more than 64 ahead wrapped past 255.
  const int s = static_cast<int>(ps->eventSequence & 0xFF);
  int o = static_cast<int>(saved->eventSequence & 0xFF);
  if (o > s + 64) o -= 256;
  for (int i = s - BG_EVENT_RING_SIZE; i < s; i++) {
    const int slot = i & (BG_EVENT_RING_SIZE - 1);
    // An older event is run too when its number differs from the saved one, as the slot then holds
    // something not yet handled. With s = 2 and a saved 254, o becomes -2 and the loop covers -2
    // to 1, so all four are new; the mask maps them to slots 2, 3, 0 and 1.
    if (i >= o || ps->events[slot].event != saved->events[slot]) out[count++] = ps->events[slot];
  }
  const int s2 = static_cast<int>(ps->secondEventSequence & 0xFF);
  int o2 = static_cast<int>(saved->secondEventSequence & 0xFF);
  if (o2 > s2 + 64) o2 -= 256;
  // At most the four the ring holds, the newest.
  if (o2 < s2 - BG_EVENT_RING_SIZE) o2 = s2 - BG_EVENT_RING_SIZE;
  // This ring goes by sequence alone: at s2 = 10 a saved 3 is raised to 6, and 6 to 9 are
  // returned.
  for (int i = o2; i < s2; i++) out[count++] = ps->secondEvents[i & (BG_EVENT_RING_SIZE - 1)];
  return count;
}

void CG_ReplayPlayerStateEvents(int localClient, const PlayerState* ps, const PlayerStateEventRecord* saved) {
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  if (!fb) return;
  EntityEventSlot events[CG_MAX_REPLAYED_EVENTS];
  const int count = CG_PlayerStateEventsToReplay(ps, saved, events);
  for (int i = 0; i < count; i++) CG_HandlePredictedEvent(localClient, fb, events[i]);
}

void CG_EndPainVision(int localClient) {
  if (CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient)) CG_StopPainVision(localClient, fb);
}

// Pain vision starts at the threshold but ends only after full health, which keeps it from
// flickering around the threshold. Its level jumps up with damage and fades down with healing.
void CG_UpdatePainVision(int localClient, const PlayerState* ps, const PlayerStateEventRecord*) {
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!fb || !frame) return;
  const float f = CG_GetHealthFraction(ps);
  const bool followingInThirdPerson = (ps->statusFlags & kStatusFollowing) && BG_IsThirdPerson(ps);
  // These views are not the player's own living eyes, so the effect stops at once instead of
  // fading.
  if (CG_IsKillCamEntityActive(localClient) || f == 0.0f || ps->pm_type == PM_TYPE_SPECTATOR ||
      followingInThirdPerson || BG_IsPlayerViewLocked(ps)) {
    CG_StopPainVision(localClient, fb);
    return;
  }
  const bool on = fb->painVisionActive ? f != 1.0f : f <= Dvar_GetFloat(g_cgDvars.painVisionThreshold);
  if (on) {
    // Tried again on each call until the running sound zone transition is done.
    if (!fb->painZoneApplied && CG_SoundZoneTransitionDone(frame->time)) {
      CG_SetSoundZoneByName(localClient, "painvision", 1.0f, 5);
      fb->painZoneApplied = 1;
    }
    fb->painVisionActive = 1;
  } else {
    if (fb->painZoneApplied) {
      fb->painZoneApplied = 0;
      CG_ReleaseSoundZone(localClient, 2.0f);
    }
    // An effect that was active goes on below with a target of 0, so the level fades out after the
    // sound zone has been released.
    if (!fb->painVisionActive) return;
  }
  const float target = 1.0f - f;
  if (fb->painLevel > target) {
    const float rate = Dvar_GetFloat(g_cgDvars.painVisionFadeRate);
    if (rate == 0.0f) {
      fb->painLevel = target;
    } else {
      // The rate is per second: 0.5 with a 20 ms frame takes off 0.01. A rate of 0 jumps straight
      // to the target.
      fb->painLevel -= rate * static_cast<float>(frame->frameTime) * 0.001f;
    }
  }
  // Raises the level at once after a hit, and also corrects a fade step that went past the target.
  if (target > fb->painLevel) fb->painLevel = target;
  if (fb->painLevel <= 0.0f) CG_EndPainVision(localClient);
}

void CG_ClearLowHealthOverlay(int localClient) {
  if (CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient)) fb->lowHealthOverlay = 0.0f;
}

void CG_ResetClientViewAngles(int localClient) {
  const float zero[3] = {0, 0, 0};
  CL_SetViewAngles(localClient, zero);
}

void CG_RespawnReset(int localClient, int continuing) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  CgViewState* view = CG_GetViewState(localClient);
  // Without a next snapshot there is no state to start from, so nothing is reset.
  if (!cgs || !P || !fb || !view || !cgs->nextSnapshot) return;
  // A spawn's snapshot carries the server's view: it is the one to come back to.
  P->notPredicted = 0;
  if (!continuing && !CL_IsLocalServerRunning()) {
    CG_ResetPredictionBaseline(localClient);
    // With the bit set in the saved record, a new state without it counts as a change and makes
    // CG_ApplyPlayerStateChanges apply the music.
    P->baseline.eventRecord.statusFlags |= kStatusMusic;
  } else {
    CG_SavePredictionBaseline(localClient);
  }
  cgs->localPredictedState = cgs->nextSnapshot->ps;
  const PlayerState& ps = cgs->localPredictedState;
  P->moverTime = cgs->time - CG_MOVER_RESTART_MSEC;
  // The spawn's weapon becomes the HUD's selection and the weapon of the next user commands;
  // commands already sent for the old life start again from the new state.
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  bool selected = false;
  if (!continuing) {
    const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(&ps, ps.weapon);
    // A weapon with no record counts as being in its normal mode.
    const bool alternate = record && record->altMode;
    selected = CG_SelectHudWeapon(localClient, ps.weapon, alternate);
    if (selected) {
      CL_ClearPendingUserCmds(localClient);
      CL_SetWeapons(localClient, ps.weapon, ps.offHandWeapon, alternate ? 1 : 0);
    }
  }
  // Also reached when the life continues, where no selection was tried.
  if (!selected && frame) frame->weaponSelect = 0;
  // The UI hears of the new life's crosshair target (none yet) at its next frame.
  LUI_SetPendingEvent(localClient, LUI_PENDING_CROSSHAIR_ENT);
  CG_ResetPlayerVisibility(localClient);
  memcpy(view->savedAngles, ps.viewAngles, sizeof(view->savedAngles));
  fb->pitchKick = fb->rollKick = 0.0f;
  fb->lastDamageTime = 0;
  fb->flashEnd[0] = fb->flashEnd[1] = 0;
  // Zeroed slots have no duration, so the yaw separation ignores them and the next hit takes one
  // first.
  memset(fb->indicators, 0, sizeof(fb->indicators));
  CG_ClearPredictionError(localClient);
  P->offsetDrawn = 0;
  P->moverEntity = CG_ENTITY_NONE;
  CL_SetStanceIfFree(localClient, 0);
  CL_SetAdsToggle(localClient, 0);
  CG_SetHudWeapon(localClient, ps.offHandWeapon);
  FX_ClearShieldMarks(localClient);
  CG_RestoreMapFog(localClient, -1);
  CG_RestoreMapLightSet(localClient);
  CG_ResetMapClut(localClient);
  CG_ClearEarthquakes(localClient);
  CG_ExitWater(localClient);
  CG_ResetHeartbeatState();
  CG_ClearLowHealthOverlay(localClient);
  if (UseHintState* hint = CG_GetUseHintState(localClient)) hint->hintType = hint->startTime = 0;
  // Goes through the full stop rather than clearing fields, so an applied sound zone is released
  // too.
  CG_EndPainVision(localClient);
  CG_ResetTrackerSweep(localClient);
  if (CgHudRecord* record = CG_GetHudRecord(localClient)) CG_ClearHudRecord(record);
  CG_ResetVehicleView(localClient);
  CG_ResetDepthOfField(localClient);
  CG_CopyEventBlockToBaseline(localClient);
}
