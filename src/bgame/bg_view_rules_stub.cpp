#include "bgame/bg_view_rules.h"

#include <cmath>

// Not built yet: the rules below give the least that lets the view run.
void BG_UpdateLinkedOffsetWithMover(PlayerState*, const float*, const float*, const float*) {}
float BG_GetPlayerXYSpeed(const PlayerState* ps, int32_t) { return std::hypot(ps->velocity[0], ps->velocity[1]); }
void BG_ApplyDeadViewAngles(const PlayerState*, float*) {}
void BG_CalcViewBobAngles(const PlayerState*, int32_t, float, float* outAngles) {
  outAngles[0] = outAngles[1] = outAngles[2] = 0.0f;
}
float BG_GetVerticalBob(const PlayerState*, float, float) { return 0.0f; }
float BG_GetSideBob(const PlayerState*, float, float) { return 0.0f; }
float BG_GetWeaponZoomFov(WeaponValue, bool) { return 65.0f; }
float BG_GetWeaponBlendedZoomFov(const PlayerState*, WeaponValue, bool) { return 0.0f; }
void BG_GetWeaponZoomFractions(WeaponValue, bool, float* zoomIn, float* zoomOut) { *zoomIn = *zoomOut = 1.0f; }
bool BG_WeaponForcesFirstPersonAds(const PlayerState*) { return false; }
bool BG_GetWeaponScopeLens(const PlayerState*, float* value) {
  *value = 0.0f;
  return false;
}
float BG_GetWeaponScopeBlend(WeaponValue, bool) { return 0.0f; }
float BG_GetWeaponDamageKick(WeaponValue, bool) { return 1.0f; }
