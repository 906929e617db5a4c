#include "bgame/bg_view_state.h"
#include "bgame/bg_weapon_kick.h"

void BG_UpdateViewKick(const PlayerState* ps, int frameTimeMs, float* outAngles, float* outVelocityA,
                       float* outVelocityB) {
  BG_UpdateWeaponKickAngles(ps, frameTimeMs, outVelocityA, outAngles, outVelocityB);
}

void BG_StartViewKick(const PlayerState* ps, float* kickVelocity, float* springSpeeds, uint32_t seed, bool left) {
  float viewKick[3];
  // The gun kick moves the weapon model, which keeps no kick of its own: it is not carried over.
  float gunKick[2] = {};
  BG_GetWeaponFireKick(ps, gunKick, viewKick, springSpeeds, &seed, left ? 1 : 0);
  for (int i = 0; i < 3; ++i) kickVelocity[i] += viewKick[i];
}
