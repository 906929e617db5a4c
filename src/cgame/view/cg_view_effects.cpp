/*
 * Keeps one record per local client for thermal view, blur and earthquakes, and turns it into the
 * values the vision, renderer and view states take. Thermal is decided afresh from the player
 * state on an update, while its vision and colour table overrides are switched on a change alone.
 * A blur is started with a priority, moved by CG_UpdateBlur and read by CG_GetBlur, so the update
 * has to run before the read for a fresh value. Quakes wait in a fixed array until
 * CG_ApplyEarthquakes rates them and shakes the view angles by the strongest.
 */
#include "cgame/view/cg_view_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_player_queries.h"
#include "cgame/art/cg_clut.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_services.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "core/math/math_random.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_thermal.h"
#include "render/resources/r_code_materials.h"

namespace {

constexpr int32_t CG_STATUS_NO_THERMAL_FLAG = 0x2000;
constexpr int32_t CG_STATUS_KILLCAM_NO_THERMAL = 0x800000;
constexpr float CG_PI = 3.14159265f;

struct ViewEffectsState {
  uint8_t thermalOn;
  uint8_t thermalMarker;  // the view's: on from the frame thermal starts
  BlurTransition blur;
  EarthquakeSlot quakes[CG_MAX_EARTHQUAKES];
  float quakePhase;
};

ViewEffectsState s_effects[CG_MAX_LOCAL_CLIENTS];

// Gives null for an index out of range, which callers must test before they touch the record.
ViewEffectsState* State(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_effects[localClient] : nullptr;
}

int32_t GameTime(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? cgs->time : 0;
}

int32_t BlurNow(int localClient, int clock) {
  return clock == CG_BLUR_CLOCK_REAL ? static_cast<int32_t>(Sys_GetTimeMs()) : GameTime(localClient);
}

// The end is exclusive: a start of 1000 with a duration of 500 runs from 1000 up to, not
// including, 1500. A zeroed slot has no duration and so counts as free.
bool Running(const EarthquakeSlot& q, int32_t now) {
  return !(q.startTime > now || static_cast<float>(now) >= static_cast<float>(q.startTime) + q.duration);
}

// An EMP jam beats both sources. Without the status bit the weapon's sight decides, and the
// killcam bit blocks just the thermal that comes from the status bit.
bool WantsThermal(int localClient, const PlayerState& ps) {
  if (BG_IsPlayerEmpJammed(&ps)) return false;
  if (!(ps.statusFlags & CG_STATUS_THERMAL_VISION)) return CG_IsUsingThermalSight(localClient, &ps);
  const CgClientGameState* hud = CG_ClientGameState(localClient);
  const bool killcam = hud && hud->killCam;
  return !(killcam && (ps.statusFlags & CG_STATUS_KILLCAM_NO_THERMAL));
}

}  // namespace

// Thermal view.

void CG_UpdateThermalView(int localClient) {
  ViewEffectsState* s = State(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!s || !cgs || !cg) return;
  const PlayerState& ps = cgs->localPredictedState;
  const bool on = WantsThermal(localClient, ps);
  // Must be taken before thermalOn is overwritten, or the switch below would not be seen.
  const bool changed = on != (s->thermalOn != 0);
  s->thermalOn = on ? 1 : 0;
  cg->thermalViewOn = s->thermalOn;
  if (VisionState* vision = CG_GetVisionState(localClient)) vision->thermalVision = s->thermalOn;
  R_ThermalState* r = R_GetThermalState();
  r->thermalOn = s->thermalOn;
  r->outsideScope = !(ps.statusFlags & CG_STATUS_THERMAL_VISION) ? 1 : 0;
  r->withoutFlag = !(ps.statusFlags & CG_STATUS_NO_THERMAL_FLAG) ? 1 : 0;
  r->bodyMaterial = R_GetThermalBodyMaterial();
  // Latched: turning thermal off here does not reset it.
  if (on) r->thermalUsed = 1;
  // Stands above the early return because the blend is called for on updates without a thermal
  // change too.
  CG_UpdateVisionBlend(localClient, CG_IsDefaultVisionShown(localClient), CG_GetFogBlendDirection(localClient));
  if (!changed) return;
  s->thermalMarker = s->thermalOn;
  CG_SetVisionOverride(localClient, on ? CG_THERMAL_VISION : nullptr);
  // Thermal takes and drops its colour table at once, with the light set.
  if (on) {
    CG_SetClutOverride(localClient, CG_THERMAL_CLUT, 0);
  } else {
    CG_ClearClutOverride(localClient, 0);
  }
}

bool CG_IsThermalActive(int localClient) {
  const ViewEffectsState* s = State(localClient);
  return s && s->thermalOn;
}

// Blur.

int32_t CG_StartBlur(int localClient, int durationMs, float target, int clock, int priority) {
  ViewEffectsState* s = State(localClient);
  if (!s) return 0;
  BlurTransition& b = s->blur;
  // A lower priority loses and gets the running blur's end time; an equal one replaces it. A
  // finished or cleared blur has priority 0, so a negative priority is refused even then.
  if (priority < b.priority) return b.endTime;
  b.startTime = BlurNow(localClient, clock);
  b.endTime = b.startTime + durationMs;
  b.from = CG_GetViewBlur(localClient);
  b.to = target;
  b.clock = clock;
  b.priority = priority;
  return b.endTime;
}

void CG_UpdateBlur(int localClient) {
  ViewEffectsState* s = State(localClient);
  if (!s || s->blur.startTime == 0) return;
  BlurTransition& b = s->blur;
  const int32_t now = BlurNow(localClient, b.clock);
  if (now < b.endTime) {
    // From 2 to 6 over 200 ms, 50 ms in: t is 0.25 and the blur is 3.
    const float t = static_cast<float>(now - b.startTime) / static_cast<float>(b.endTime - b.startTime);
    b.current = b.from + (b.to - b.from) * t;
    return;
  }
  b.current = b.to;
  // Goes idle but leaves current at the target, so the blur holds there until another start, a
  // clear or a restore. Priority 0 lets the next ordinary request in.
  b.startTime = b.endTime = b.priority = 0;
}

// The killcam hides the blur without stopping it: the transition keeps its state and shows again
// afterwards.
float CG_GetBlur(int localClient) {
  const ViewEffectsState* s = State(localClient);
  if (!s || CG_IsKillCamEntityActive(localClient)) return 0.0f;
  return s->blur.current;
}

void CG_ClearBlur(int localClient) {
  ViewEffectsState* s = State(localClient);
  if (!s) return;
  // The chosen clock outlives the clear; the rest goes to zero.
  const int32_t clock = s->blur.clock;
  s->blur = {};
  s->blur.clock = clock;
}

void CG_SaveBlur(int localClient, BlurTransition* out) {
  const ViewEffectsState* s = State(localClient);
  if (s) *out = s->blur;
}

void CG_RestoreBlur(int localClient, const BlurTransition* in) {
  ViewEffectsState* s = State(localClient);
  if (s) s->blur = *in;
}

// Earthquakes.

void CG_EarthquakeStrength(int localClient, EarthquakeSlot* q) {
  // Zeroed first so that the early returns below leave a quake without strength.
  q->fadedScale = 0.0f;
  q->strength = 0.0f;
  const float e = static_cast<float>(GameTime(localClient) - q->startTime);
  // Past this test the duration is above zero, which the division below relies on.
  if (e < 0.0f || e >= q->duration) return;
  const float s = (1.0f - e / q->duration) * q->scale;
  if (s <= 0.0f) return;
  q->fadedScale = s;
  float factor = 1.0f;
  if (q->radius != 0.0f) {
    const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
    float d = 0.0f;
    if (cg) {
      const float* v = cg->scene.viewOrigin;
      const float dx = v[0] - q->origin[0], dy = v[1] - q->origin[1], dz = v[2] - q->origin[2];
      d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    factor = 1.0f - d / q->radius;
  }
  // Outside the radius the factor is negative, and dividing by the faded scale ranks weaker quakes
  // lower. At 1.5 radii the factor is -0.5: a faded scale of 0.5 gives -1, one of 0.1 gives -5.
  q->strength = factor >= 0.0f ? factor * s : factor / s;
}

void CG_AddEarthquake(int localClient, float scale, int durationMs, const float* origin, float radius) {
  ViewEffectsState* s = State(localClient);
  if (!s) return;
  EarthquakeSlot quake = {};
  const int32_t now = GameTime(localClient);
  quake.startTime = now;
  quake.scale = scale;
  quake.duration = static_cast<float>(durationMs);
  quake.radius = radius;
  memcpy(quake.origin, origin, sizeof(quake.origin));
  // Rated before it is stored, since a full array compares strengths. The stored ones date from
  // their last rating, usually in CG_ApplyEarthquakes.
  CG_EarthquakeStrength(localClient, &quake);
  EarthquakeSlot* weakest = nullptr;
  for (EarthquakeSlot& slot : s->quakes) {
    if (!Running(slot, now)) {
      slot = quake;
      return;
    }
    if (!weakest || slot.strength < weakest->strength) weakest = &slot;
  }
  // Reached with four quakes running: the new one is dropped unless it beats the weakest.
  if (quake.strength > weakest->strength) *weakest = quake;
}

void CG_ApplyEarthquakes(int localClient) {
  ViewEffectsState* s = State(localClient);
  CgViewState* V = CG_GetViewState(localClient);
  if (!s || !V) return;
  const int32_t now = GameTime(localClient);
  float best = 0.0f;
  bool any = false;
  for (EarthquakeSlot& slot : s->quakes) {
    if (!Running(slot, now)) continue;
    CG_EarthquakeStrength(localClient, &slot);
    if (slot.strength <= 0.0f) continue;
    // The faded scale counts twice, as strength already holds it: 0.5 at the quake's origin gives
    // 0.5 * 0.5 = 0.25.
    const float intensity = std::min(1.0f, slot.strength) * slot.fadedScale;
    if (!any || intensity > best) best = intensity;
    any = true;
  }
  if (!any) {
    // Drawn again while nothing shakes and then left alone, so a running shake has no jump in
    // phase.
    s->quakePhase = Math_RandomSigned() * CG_PI;
    return;
  }
  const float tau = static_cast<float>(now) / 600.0f;
  // The periods are 150 ms for pitch, 80 ms for yaw and 100 ms for roll, with peaks of 18, 16 and
  // 10 degrees times the intensity.
  V->angles[0] += std::sin(8.0f * CG_PI * tau + s->quakePhase) * 18.0f * best;
  V->angles[1] += std::sin(15.0f * CG_PI * tau + s->quakePhase) * 16.0f * best;
  V->angles[2] += std::sin(12.0f * CG_PI * tau + s->quakePhase) * 10.0f * best;
}

void CG_ClearEarthquakes(int localClient) {
  ViewEffectsState* s = State(localClient);
  if (!s) return;
  for (EarthquakeSlot& slot : s->quakes) slot = {};
}

// Points at the live array of CG_MAX_EARTHQUAKES slots, where ended quakes may still stand; check
// their times.
const EarthquakeSlot* CG_GetEarthquakeSlots(int localClient) {
  const ViewEffectsState* s = State(localClient);
  return s ? s->quakes : nullptr;
}
