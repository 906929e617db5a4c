/*
 * Keeps one zero-initialised record per local client and answers HUD queries from it. The queries
 * get their record through CG_ClientGameState, which gives null for an index out of range; those
 * taking a client index turn that null into 0, false or a null icon.
 */
#include "cgame/cg_hud_state.h"

#include "cgame/cg_globals.h"
#include "cgame/cg_predict.h"

namespace {
CgClientGameState s_hudState[CG_MAX_LOCAL_CLIENTS];
}  // namespace

// Not built yet: records kept here that the client game does not fill; the getters read them.
CgClientGameState* CG_ClientGameState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_hudState[localClient] : nullptr;
}

bool CG_GetReticleZoom(const PlayerState*, float* value) {
  // Reads client 0 whatever player state is passed, and writes the value even when the result is
  // false.
  const CgClientGameState* s = CG_ClientGameState(0);
  *value = s->reticleZoomValue;
  return s->reticleZoom != 0;
}

int CG_GetWaterLevel(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s ? s->waterLevel : 0;
}

bool CG_IsJavelinActive(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // The fraction must be exactly 1.0, so 0.99 still gives false.
  return s && ps && !(ps->eFlags & 0x3800) && ps->adsFraction == 1.0f && s->javelinWeapon;
}

const Material* CG_GetLethalIcon(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s ? s->lethalIcon : nullptr;
}

const Material* CG_GetTacticalIcon(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s ? s->tacticalIcon : nullptr;
}
