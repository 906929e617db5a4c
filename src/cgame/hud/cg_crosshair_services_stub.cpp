#include "cgame/hud/cg_crosshair_services.h"

#include "cgame/cg_globals.h"

namespace {
bool s_nightVision[CG_MAX_LOCAL_CLIENTS];
}  // namespace

// Not built yet: the overlay follows the aim-down-sight fraction.
float CG_GetAdsOverlayFraction(int, const PlayerState* ps) { return ps ? ps->adsFraction : 0.0f; }
// Not built yet: the view's night-vision flag is only kept.
void CG_SetNightVisionFlag(int localClientNum, bool on) {
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS) s_nightVision[localClientNum] = on;
}
bool CG_GetNightVisionFlag(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS && s_nightVision[localClientNum];
}
