#pragma once
// The HUD effects gameplay adds to a local client's view: expanding radar pings and radar
// highlight flashes (with sonar vision and the harmonic breach beside them), kept as one block
// that the front end copies into the view.

#include <cstdint>

constexpr int R_HUDFX_MAX_PINGS = 4;
constexpr int R_HUDFX_MAX_FLASHES = 5;
constexpr int R_HUDFX_LOCAL_CLIENTS = 1;

struct HudFxPing {
  uint32_t id;
  float position[3];
  int32_t startTime;
  float color[3];
  float maxRadius, fadeDistance, period;
};
static_assert(sizeof(HudFxPing) == 44);

struct HudFxFlash {
  uint32_t id;
  int32_t startTime;
  float color[3];
  float duration;  // seconds; negative: does not fade
};
static_assert(sizeof(HudFxFlash) == 24);

struct HudFxState {
  uint32_t effectsOn;
  int32_t time;
  uint32_t pingCount;
  uint32_t sonarOn;
  float sonar[4];
  HudFxPing pings[R_HUDFX_MAX_PINGS];
  uint32_t flashCount;
  HudFxFlash flashes[R_HUDFX_MAX_FLASHES];
  uint8_t harmonicBreachOn;
  float harmonicBreach[8];
};

HudFxState* R_GetHudFxState(int localClient);
// The new effect's id, or 0 when the state is full.
uint32_t R_AddHudFlash(HudFxState* state, const float* color, float duration, int32_t delayMs);
uint32_t R_AddHudPing(HudFxState* state, const float* color, const float* position, float maxRadius,
                      float fadeDistance, float period, int32_t delayMs);
void R_ClearHudFlashes(HudFxState* state);
void R_ClearHudPings(HudFxState* state);

struct GfxViewInfo;
constexpr int CONST_SRC_CODE_HUDFX_PARMS = 250;
constexpr int CONST_SRC_CODE_HUDFX_PARMS2 = 251;
// The flash drawn of the state's flashes: a negative duration wins over any fading one, else
// the latest end; of equal ends the first stays. -1 when there are none.
int R_ChooseHudFlash(const HudFxState* state);
// Draws the view's copy of its client's state before the tonemapping.
void R_DrawHudEffects(const GfxViewInfo* view);
