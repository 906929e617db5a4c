/*
 * Answers one-off questions about a local client by reading the client game's globals, character
 * records and static state afresh on each call; nothing is cached here. Where globals or a record
 * are missing, the answer is a fallback such as -1 or 0.
 */
#include "cgame/cg_client_queries.h"

#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "client/cl_local.h"
#include "client/cl_usercmd.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"

int CG_LocalClientNumber(int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  return cg ? cg->clientNum : -1;
}

int32_t CG_GetTime(int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  if (!cg || g_clLocal[localClientNum].connectionState < CA_CONNECTED) return 0;
  return cg->time;
}

int CG_FindLocalClientForClientNum(int clientNum) {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    if (cgameGlob[lc].clientNum == clientNum) return lc;
  }
  return -1;
}

bool CG_ShouldOutlinePlayer(int localClientNum, int clientNum) {
  switch (CG_GetStatic()->playerOutlineMode) {
    case 1: {
      int followed = CG_GetFollowedClient(localClientNum);
      // A negative followed number is replaced by the local player's own number, whose record then
      // decides the viewer's team.
      if (followed < 0) followed = CG_LocalClientNumber(localClientNum);
      const CgClientInfo* viewer = CG_GetClientInfo(localClientNum, followed);
      const CgClientInfo* other = CG_GetClientInfo(localClientNum, clientNum);
      // Team 0 counts as no team: two players on team 0 outline each other, two on team 2 do not.
      // A missing record also outlines.
      return !(viewer && other && viewer->team != 0 && other->team == viewer->team);
    }
    case 2: return true;
    default: return false;
  }
}

int CG_IsCurrentMapName(const char* name) { return I_stricmp(name, Dvar_GetStringByHash(CG_DVAR_MAPNAME)); }

bool CG_IsSoundAudible() { return true; }

// The box stands on the origin, 0 to 70 in height and -15 to 15 sideways, whatever the entity
// number.
void CG_GetCharacterBox(int, Bounds* box) {
  box->centre[0] = 0.0f;
  box->centre[1] = 0.0f;
  box->centre[2] = 35.0f;
  box->half[0] = 15.0f;
  box->half[1] = 15.0f;
  box->half[2] = 35.0f;
}

int CG_GetLocalPlayerTeam(int localClientNum) {
  const CgClientInfo* ci = CG_GetClientInfo(localClientNum, CG_LocalClientNumber(localClientNum));
  return ci ? static_cast<int>(ci->team) : 0;
}

void CG_ClampClientViewValue(int localClientNum, int index, float minimum, float maximum) {
  CL_ClampViewAngle(localClientNum, index, minimum, maximum);
}

uint8_t CG_ResolvePackedTag(int localClientNum, uint32_t packed) {
  // With entity 5 and tag 3 the packed value is 3 * 2048 + 6 = 6150: the shift gives 3, the mask
  // 6, less one 5. An entity field of 0 becomes -1 and returns the tag itself.
  const uint8_t tag = static_cast<uint8_t>(packed >> 11);
  const int entityNum = static_cast<int>(packed & 0x7FF) - 1;
  if ((packed & (1u << 20)) || entityNum < 0) return tag;
  const uint8_t bone = CG_ResolveEventTag(localClientNum, entityNum, entityNum, tag);
  return bone == CG_NO_EVENT_BONE ? tag : bone;
}
