/*
 * Keeps each local client's radar pings and highlight flashes and draws a view's copy of them over
 * the scene in clip space. Gameplay fills the block through the add functions, which stamp start
 * times from the block's own clock and take ids from counters kept outside it. Drawing reads the
 * copy inside the view, not the live block. Every effect loads the same two shader constants just
 * before its draw, so setting them and drawing must stay paired.
 */
#include "render/resources/post/r_hud_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_frame.h"

namespace {

struct HudFxGlobals {
  HudFxState states[R_HUDFX_LOCAL_CLIENTS];
  // Pings and flashes count separately, so a ping and a flash can carry the same id; an id means
  // something only together with its kind.
  uint32_t lastPingId;
  uint32_t lastFlashId;
};
HudFxGlobals s_hudFx;

// Incremented before use; 0 is never an id, also after the counter wraps.
uint32_t R_NextHudFxId(uint32_t* counter) {
  if (++*counter == 0) ++*counter;
  return *counter;
}

}  // namespace

// Null for a client out of range. The add and clear functions dereference their state at once, so
// test the result first.
HudFxState* R_GetHudFxState(int localClient) {
  return localClient >= 0 && localClient < R_HUDFX_LOCAL_CLIENTS ? &s_hudFx.states[localClient] : nullptr;
}

uint32_t R_AddHudFlash(HudFxState* state, const float* color, float duration, int32_t delayMs) {
  // A full list refuses the new flash and leaves the older ones and the id counter untouched.
  if (state->flashCount >= R_HUDFX_MAX_FLASHES) return 0;
  HudFxFlash& f = state->flashes[state->flashCount++];
  f.id = R_NextHudFxId(&s_hudFx.lastFlashId);
  f.startTime = state->time + delayMs;
  std::memcpy(f.color, color, sizeof(f.color));
  f.duration = duration;
  return f.id;
}

uint32_t R_AddHudPing(HudFxState* state, const float* color, const float* position, float maxRadius,
                      float fadeDistance, float period, int32_t delayMs) {
  if (state->pingCount >= R_HUDFX_MAX_PINGS) return 0;
  HudFxPing& p = state->pings[state->pingCount++];
  p.id = R_NextHudFxId(&s_hudFx.lastPingId);
  std::memcpy(p.position, position, sizeof(p.position));
  p.startTime = state->time + delayMs;
  std::memcpy(p.color, color, sizeof(p.color));
  p.maxRadius = maxRadius;
  p.fadeDistance = fadeDistance;
  p.period = period;
  return p.id;
}

// Dropping the count is enough: the old entries stay in the array until overwritten, and the id
// counter runs on, so ids are not reissued after a clear.
void R_ClearHudFlashes(HudFxState* state) { state->flashCount = 0; }
void R_ClearHudPings(HudFxState* state) { state->pingCount = 0; }

namespace {

constexpr float kMsToSeconds = 0.001f;

GfxCodeState* R_HudFxCodeState() { return &R_GetBackEndState()->codeState; }

void R_SetHudFxConstants(const float* a, const float* b) {
  GfxCodeState* state = R_HudFxCodeState();
  R_SetCodeConstant(state, CONST_SRC_CODE_HUDFX_PARMS, a[0], a[1], a[2], a[3]);
  R_SetCodeConstant(state, CONST_SRC_CODE_HUDFX_PARMS2, b[0], b[1], b[2], b[3]);
}

// Clip-space corners need the identity view.
void R_DrawHudFxMaterial(const char* name) {
  R_SelectClipSpaceViewMode();
  R_DrawClipSpaceMaterial(R_GetCodeMaterial(name));
}

void R_CopyToResolvedScene(const GfxViewInfo* view) {
  R_LockDevice();
  R_CopyTargetScaled(view, R_GetViewCurrentTarget(view), R_RENDERTARGET_RESOLVED_SCENE, true, false);
  R_UnlockDevice();
  // The scaled copy draws into another target, so the view's own target is made current again for
  // the effects that follow.
  R_MakeTargetCurrent(R_GetViewCurrentTarget(view));
}

void R_DrawHudPing(const HudFxState& s, const HudFxPing& p) {
  const float e = static_cast<float>(s.time - p.startTime) * kMsToSeconds;
  const float t = p.period != 0.0f ? std::fmod(e / p.period, p.period) : 0.0f;
  // The distance left to the full radius, in units of fadeDistance, clamped and then squared. With
  // maxRadius 100, fadeDistance 50 and t 0.75, 25 / 50 gives 0.5 and the colour is scaled by 0.25.
  float fade = p.fadeDistance != 0.0f ? p.maxRadius * (1.0f - t) / p.fadeDistance : 0.0f;
  fade = std::clamp(fade, 0.0f, 1.0f);
  fade *= fade;
  const float a[4] = {p.position[0], p.position[1], p.position[2], p.maxRadius * t};
  const float b[4] = {fade * p.color[0], fade * p.color[1], fade * p.color[2], t};
  R_SetHudFxConstants(a, b);
  R_DrawHudFxMaterial("radar_ping_hss");
}

void R_DrawHudFlash(const HudFxState& s, const HudFxFlash& f) {
  // A negative duration keeps these values, a steady full-strength flash. Otherwise the strength
  // falls linearly: 500 ms into a 2 second flash, e is 0.5 and fade 0.75. A zero duration counts
  // as finished, which avoids the division and gives fade 0.
  float e = 0.0f, fade = 1.0f;
  if (f.duration >= 0.0f) {
    e = static_cast<float>(s.time - f.startTime) * kMsToSeconds;
    fade = 1.0f - std::clamp(f.duration > 0.0f ? e / f.duration : 1.0f, 0.0f, 1.0f);
  }
  const float a[4] = {0, 0, 0, 0};
  const float b[4] = {fade * f.color[0], fade * f.color[1], fade * f.color[2], e};
  R_SetHudFxConstants(a, b);
  R_DrawHudFxMaterial("radar_highlight_hss");
}

}  // namespace

// One pass over the flashes that ignores the current time, so an ended flash can still be chosen
// and then draws with fade 0. Of several negative durations the last in the list wins.
int R_ChooseHudFlash(const HudFxState* state) {
  const uint32_t count = std::min<uint32_t>(state->flashCount, R_HUDFX_MAX_FLASHES);
  int chosen = -1;
  for (uint32_t i = 0; i < count; i++) {
    const HudFxFlash& f = state->flashes[i];
    if (chosen < 0 || f.duration < 0.0f) {
      chosen = static_cast<int>(i);
      continue;
    }
    const HudFxFlash& c = state->flashes[chosen];
    if (c.duration < 0.0f) continue;
    // Start times are in milliseconds and durations in seconds, hence the factor: a start of 1000
    // lasting 2 ends at 3000 and loses to a start of 2500 lasting 1, which ends at 3500.
    const float end = static_cast<float>(f.startTime) + f.duration * 1000.0f;
    const float chosenEnd = static_cast<float>(c.startTime) + c.duration * 1000.0f;
    if (end > chosenEnd) chosen = static_cast<int>(i);
  }
  return chosen;
}

void R_DrawHudEffects(const GfxViewInfo* view) {
  const HudFxState& s = view->hudFx;
  if (!s.effectsOn) return;
  R_BeginHudFxPass(view);
  const GfxImageResource* resolved = nullptr;
  if (s.sonarOn || s.harmonicBreachOn) {
    // One copy, taken before any effect draws, serves both sonar and harmonic breach, so the
    // breach samples the scene without the sonar, pings or flash on it.
    R_CopyToResolvedScene(view);
    resolved = R_TargetImage(R_RENDERTARGET_RESOLVED_SCENE);
  }
  if (s.sonarOn) {
    R_SetCodeImage(TEXTURE_SRC_CODE_RESOLVED_SCENE, resolved);
    const float a[4] = {0, 0, 0, 0};
    R_SetHudFxConstants(a, s.sonar);
    R_DrawHudFxMaterial("sonar_vision_hss");
  }
  const uint32_t pings = std::min<uint32_t>(s.pingCount, R_HUDFX_MAX_PINGS);
  for (uint32_t i = 0; i < pings; i++) R_DrawHudPing(s, s.pings[i]);
  const int flash = R_ChooseHudFlash(&s);
  if (flash >= 0) R_DrawHudFlash(s, s.flashes[flash]);
  if (s.harmonicBreachOn) {
    // Bound again because the sonar branch, the other place that binds it, may not have run.
    R_SetCodeImage(TEXTURE_SRC_CODE_RESOLVED_SCENE, resolved);
    const float* h = s.harmonicBreach;
    // The middle two values swap places on the way to the shader; the last four of the eight go
    // through in order.
    const float a[4] = {h[0], h[2], h[1], h[3]};
    R_SetHudFxConstants(a, h + 4);
    R_DrawHudFxMaterial("harmonic_breach_hss");
  }
  R_EndPostPass();
}
