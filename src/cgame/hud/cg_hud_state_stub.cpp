#include "cgame/hud/cg_hud_state.h"

#include "cgame/cg_globals.h"

namespace {
CgClientGameState s_hudState[CG_MAX_LOCAL_CLIENTS];
}  // namespace

// Not built yet: records kept here that the client game does not fill; the getters read them.
CgClientGameState* CG_ClientGameState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_hudState[localClient] : nullptr;
}

const Material* CG_GetLethalIcon(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s ? s->lethalIcon : nullptr;
}

const Material* CG_GetTacticalIcon(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s ? s->tacticalIcon : nullptr;
}
