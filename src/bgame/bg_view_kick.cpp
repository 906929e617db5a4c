#include <cmath>
#include <initializer_list>

#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_kick.h"

void BG_UpdateViewKick(const PlayerState* ps, int frameTimeMs, float* outAngles, float* outVelocityA,
                       float* outVelocityB) {
  BG_UpdateWeaponKickAngles(ps, frameTimeMs, outVelocityA, outAngles, outVelocityB);
}

void BG_StartViewKick(const PlayerState* ps, float* kickVelocity, float* springSpeeds, uint32_t seed, bool left) {
  float viewKick[3];
  // The gun kick moves the weapon model, which keeps no kick of its own: it is not carried over.
  float gunKick[2] = {};
  float speeds[2];
  BG_GetWeaponFireKick(ps, gunKick, viewKick, speeds, &seed, left ? 1 : 0);
  // The recoil comes from zone data: a kick that is not a number would turn the view with it.
  for (const float v : {viewKick[0], viewKick[1], viewKick[2], speeds[0], speeds[1]}) {
    if (!std::isfinite(v)) return;
  }
  for (int i = 0; i < 3; ++i) kickVelocity[i] += viewKick[i];
  springSpeeds[0] = speeds[0];
  springSpeeds[1] = speeds[1];
}
