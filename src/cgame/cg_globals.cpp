#include "cgame/cg_globals.h"

ClientGameGlobals cgameGlob[CG_MAX_LOCAL_CLIENTS];
ClientEntity g_cgEntities[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];

ClientGameGlobals* CG_GetLocalClientGlobals(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &cgameGlob[localClient] : nullptr;
}

ClientEntity* CG_GetClientEntity(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  return &g_cgEntities[localClient][entityNum];
}
