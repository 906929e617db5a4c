#include "cgame/hud/cg_crosshair_services.h"

#include "cgame/cg_globals.h"

namespace {
bool s_nightVision[CG_MAX_LOCAL_CLIENTS];
}  // namespace

// Not built yet: the renderer's view takes no night-vision flag from the client game's scene;
// the flag is only kept.
void CG_SetNightVisionFlag(int localClientNum, bool on) {
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS) s_nightVision[localClientNum] = on;
}
bool CG_GetNightVisionFlag(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS && s_nightVision[localClientNum];
}
