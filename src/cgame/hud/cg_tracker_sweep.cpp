// The motion tracker's sweep: a circle growing from the player every 3.5 s that reveals the
// tracked players it crosses in front of him as blips, and pings once a sweep.

#include <cmath>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "fx/fx_spawn.h"
#include "script/scr_stringlist.h"

namespace {

// With kSweepRange this makes the ring grow 2 units per millisecond: a 100 ms frame adds about
// 0.0286 to the fraction, or 200 units.
constexpr float kSweepMs = 3500.0f;
constexpr float kSweepRange = 7000.0f;
// Compared with the cosine of the angle off the view direction, so the revealed wedge is 70
// degrees to each side, 140 in all.
constexpr float kRevealCos = 0.34202015f;  // cos(1.2217 rad), 70 degrees
constexpr int32_t kLiveMs = 500;
constexpr int kWorldEntity = 2046;
constexpr char kLightTag[] = "tag_motion_tracker_fx";

// The view origin at the last completed sweep step. The previous ring is tested around this point,
// not the present one, because the player may have moved in between.
float s_lastOrigin[CG_MAX_LOCAL_CLIENTS][3];

bool TrackerWanted(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg) return false;
  const PlayerState& ps = cgs->localPredictedState;
  const bool tracker = BG_WeaponHasMotionTracker(ps.weapon, (ps.weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0);
  // A jam overrides both sources, the weapon in its current mode and the motionTrackerOn flag.
  return (tracker || cg->motionTrackerOn) && !BG_IsPlayerEmpJammed(&ps);
}

float Wrap360(float x) { return CG_CompassWrap360(x); }

float Dist2DSquared(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

bool Live(const CompassActor& a, int32_t now) {
  // An updateTime of 0 means no update yet. An actor last updated exactly 500 ms ago still counts;
  // at 501 ms it is dropped.
  return a.updateTime != 0 && now - a.updateTime <= kLiveMs && !(a.flags & CG_ACTOR_NOT_ALIVE);
}

// The bone of the screen's light on the right hand's view model, or no bone (no view model yet,
// or one without the tag).
uint8_t TrackerLightBone(int viewModel) {
  const DObj* obj = Com_GetClientDObj(viewModel);
  const uint32_t tag = obj ? SL_FindString(kLightTag) : 0;
  uint8_t bone = DOBJ_NO_START_BONE;
  return tag && DObj_GetBoneIndex(obj, tag, &bone) ? bone : DOBJ_NO_BONE;
}

// The light starts with the tracker, or on the first frame after it whose view model has the
// tag (the weapon's view model may come a frame after the weapon); it stops with the tracker.
void UpdateTrackerLight(int localClient, CgMotionTracker* t) {
  const EffectDef* light = CG_TrackerLight();
  const bool want = t->state.on != 0;
  // lightOn records whether the effect was really started, so the work below runs only on a change
  // or while a start is still pending.
  if (!light || want == (t->lightOn != 0)) return;
  const int viewModel = CG_ViewModelEntityNumber(localClient, 0);
  const uint8_t bone = TrackerLightBone(viewModel);
  if (want && bone != DOBJ_NO_BONE) {
    CG_PlayTagEffect(localClient, light, viewModel, SL_FindString(kLightTag));
    // Set only after the effect was played. While the bone is missing the flag stays 0 and the
    // next frame tries again.
    t->lightOn = 1;
  } else if (!want) {
    // If the view model no longer has the tag there is no bone to stop the effect on, but the flag
    // is still cleared so that the next start is not blocked.
    if (bone != DOBJ_NO_BONE) FX_StopEffectOnTag(localClient, light, viewModel, bone);
    t->lightOn = 0;
  }
}

}  // namespace

// Freezes an actor's bearing and distance at the moment the ring reaches him; the blip is not
// moved again until a later sweep finds him. The first enemy found on the tracker's screen also
// sounds the ping for this sweep.
void CG_UpdateTrackerBlip(int localClient, int entry, MotionTrackerPing* current, MotionTrackerPing* previous) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!t || !g || !cg || entry < 0 || entry >= CG_MOTION_TRACKER_PINGS) return;
  const CompassActor& a = g->actors[entry];
  *previous = *current;
  const float* origin = cg->scene.viewOrigin;
  const float d[2] = {a.position[0] - origin[0], a.position[1] - origin[1]};
  const float viewYaw = CG_CompassViewYaw(localClient);
  const float yaw = viewYaw * (static_cast<float>(M_PI) / 180.0f);
  // An aspect not yet set reads as 1, which avoids dividing by zero below.
  const float scale = t->state.aspect != 0.0f ? t->state.aspect : 1.0f;
  const float cx = CG_TrackerSetting(CG_TRACKER_CENTER_X), cy = CG_TrackerSetting(CG_TRACKER_CENTER_Y);
  // The yaw axis: X to the player's right, Y ahead.
  const float u = (d[0] * std::sin(yaw) - d[1] * std::cos(yaw)) / CG_MOTION_TRACKER_UNITS / scale + cx;
  // With view yaw 0 the player faces +X, so a target at d = (1000, 0) lands straight ahead of the
  // centre, and one at (0, -1000) lands to the right.
  const float v = (d[0] * std::cos(yaw) + d[1] * std::sin(yaw)) / CG_MOTION_TRACKER_UNITS + cy;
  current->distance = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  current->yaw = std::atan2(d[1], d[0]) * (180.0f / static_cast<float>(M_PI));
  // The arc starts with no width, at the bearing relative to the view: yaw 10 seen from view yaw
  // 30 is -20 before the wrap.
  current->arcStart = current->arcEnd = Wrap360(current->yaw - viewYaw);
  current->time = static_cast<uint32_t>(cg->time);
  // The blip is already stored here, so friends and later enemies still show; only the sound is
  // skipped.
  if (t->state.sweepPingPlayed || !(a.flags & CG_ACTOR_ENEMY)) return;
  if (u < -0.5f || u > 0.5f || v < -0.5f || v > 0.5f) return;
  const float halfW = std::fmax(cx + 0.5f, 0.5f - cx) * scale;
  const float halfH = std::fmax(cy + 0.5f, 0.5f - cy);
  // Distance from the tracker's centre to its farthest screen corner, which keeps f within 0 to 1
  // for a blip on the screen. With cx 0, cy -0.5 and scale 1 it is sqrt(0.25 + 1), about 1.118
  // times the unit size.
  const float reach = std::sqrt(halfW * halfW + halfH * halfH) * CG_MOTION_TRACKER_UNITS;
  const float f = current->distance / reach;
  float rate = (1.0f - f) * CG_TrackerSetting(CG_TRACKER_PING_NEAR) + f * CG_TrackerSetting(CG_TRACKER_PING_FAR);
  const int n = CG_CountMotionTrackerEnemies(localClient, scale);
  // One enemy leaves the rate alone; three with a per-blip setting of 0.1 multiply it by 1.2.
  rate *= static_cast<float>(n - 1) * CG_TrackerSetting(CG_TRACKER_PING_PER_BLIP) + 1.0f;
  CG_PlaySoundAtPosition(localClient, kWorldEntity, origin, CG_TrackerSound(true), 1.0f, rate);
  t->state.sweepPingPlayed = 1;
}

void CG_SweepTrackedEntities(int localClient, float prev, float fraction) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!t || !g || !cg) return;
  const float* origin = cg->scene.viewOrigin;
  const float yaw = CG_CompassViewYaw(localClient) * (static_cast<float>(M_PI) / 180.0f);
  const float fwd[2] = {std::cos(yaw), std::sin(yaw)};
  // Radii are squared to match Dist2DSquared: fraction 0.5 is 3500 units, or 12250000.
  const float now2 = fraction * kSweepRange * fraction * kSweepRange;
  const float prev2 = prev * kSweepRange * prev * kSweepRange;
  for (int i = 0; i < CG_MOTION_TRACKER_PINGS; i++) {
    const CompassActor& a = g->actors[i];
    if (!Live(a, cg->time)) continue;
    if (!(now2 >= Dist2DSquared(origin, a.position))) continue;
    // Inside the previous ring means already passed. After a wrap the fraction is below prev, for
    // example 0.99 to 0.01, and the old ring of 6930 units would hide everyone, so the test is
    // then switched off.
    const bool before = fraction >= prev && prev2 >= Dist2DSquared(s_lastOrigin[localClient], a.position);
    if (before) continue;
    const float d[2] = {a.position[0] - origin[0], a.position[1] - origin[1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // A target exactly at the viewer's position has no direction and is let through. At 60 degrees
    // the cosine 0.5 passes; at 80 degrees 0.17 does not.
    if (len > 0.0f && (d[0] * fwd[0] + d[1] * fwd[1]) / len < kRevealCos) continue;
    CG_UpdateTrackerBlip(localClient, i, &t->pings[0][i], &t->pings[1][i]);
  }
}

void CG_UpdateTrackerSweep(int localClient) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // When no time has passed the ring must not move, so nothing is done.
  if (!t || !cg || cg->frameTime <= 0) return;
  const float prev = t->sweepFraction;
  const bool wanted = TrackerWanted(localClient);
  if (wanted) {
    CG_RegisterMotionTrackerMedia(localClient);
    if (!t->state.on) {
      t->state.on = 1;
      t->state.switchTime = cg->time;
      t->sweepFraction = 0.0f;
    }
  } else if (t->state.on) {
    t->state.on = 0;
    t->state.switchTime = cg->time;
  }
  // Must come before the return below, or the light would stay on once the tracker is off and its
  // sweep idle.
  UpdateTrackerLight(localClient, t);
  // A tracker switched off keeps sweeping while it fades. A fraction of 0 means its last sweep has
  // ended.
  if (!wanted && (cg->time - t->state.switchTime > CG_MOTION_TRACKER_FADE_MS || t->sweepFraction == 0.0f)) return;
  CG_UpdateMotionTrackerPingArcs(localClient);
  t->sweepFraction += static_cast<float>(cg->frameTime) / kSweepMs;
  if (t->sweepFraction >= 1.0f) {
    if (!TrackerWanted(localClient)) {
      // A fading tracker does not begin another sweep; the 0 makes the test above return from the
      // next frame on.
      t->sweepFraction = 0.0f;
      return;
    }
    t->state.sweepPingPlayed = 0;
    // Keeps the overshoot so the rhythm does not drift: 1.01 goes on from 0.01, and a very long
    // frame reaching 2.2 goes on from 0.2.
    t->sweepFraction -= std::floor(t->sweepFraction);
    CG_PlaySoundAtPoint(localClient, kWorldEntity, cg->scene.viewOrigin, CG_TrackerSound(false), cg->time);
  }
  CG_SweepTrackedEntities(localClient, prev, t->sweepFraction);
  // Stored last, since the sweep just made still needed the former origin.
  for (int c = 0; c < 3; c++) s_lastOrigin[localClient][c] = cg->scene.viewOrigin[c];
}
