#include "render/resources/post/r_hud_effects.h"

#include <cstring>

namespace {

struct HudFxGlobals {
  HudFxState states[R_HUDFX_LOCAL_CLIENTS];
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

HudFxState* R_GetHudFxState(int localClient) {
  return localClient >= 0 && localClient < R_HUDFX_LOCAL_CLIENTS ? &s_hudFx.states[localClient] : nullptr;
}

uint32_t R_AddHudFlash(HudFxState* state, const float* color, float duration, int32_t delayMs) {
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

void R_ClearHudFlashes(HudFxState* state) { state->flashCount = 0; }
void R_ClearHudPings(HudFxState* state) { state->pingCount = 0; }
