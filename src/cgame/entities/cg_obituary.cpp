// The kill notice of a death: the centre print to the killer and the victim, the UI's obituary
// event and the kill line of the message window, and the local player's own record of whom he
// killed and who killed him.

#include <cstdio>
#include <cstring>

#include "bgame/bg_client_state.h"
#include "bgame/bg_state.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_small_services.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_kill_icon.h"
#include "cgame/hud/cg_hud_state.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_names.h"
#include "core/platform/com_error.h"
#include "ui/lui/lui_notify.h"

namespace {

constexpr int kFirstAgent = 18;
constexpr int kClientStateNameSize = 32;
constexpr int kFirstAgentEntity = 50;
constexpr int kNoWeaponParameter = 200;
constexpr char kWorldColour = 55;  // '7'
constexpr uint32_t kStatusSpectating = 0x4000;

CgObituaryRecord s_obituary[CG_MAX_LOCAL_CLIENTS];

bool Valid(int localClient, int clientNum) {
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  return ci && ci->valid;
}

// The kill notice of the local player: the key with the other player's name as its argument; a
// team-mate's name in red, followed by the team-mate key.
void CenterPrintKill(int localClient, const char* key, const char* name, int attacker, int victim) {
  const CgClientInfo* a = CG_GetClientInfo(localClient, attacker);
  const CgClientInfo* v = CG_GetClientInfo(localClient, victim);
  char text[CG_CENTER_PRINT_SIZE];
  if (a && v && a->team != 0 && a->team == v->team) {
    snprintf(text, sizeof(text), "%s\x1f^1&&2^7 %s^7\x1e" "CGAME_TEAMMATE", key, name);
  } else {
    snprintf(text, sizeof(text), "%s\x1f%s", key, name);
  }
  CG_ShowCenterMessage(localClient, text, 0);
}

}  // namespace

void CG_GetObituaryName(int localClient, int clientNum, char* out) {
  out[0] = 0;
  if (clientNum >= kFirstAgent) {
    const ClientEntity* agent = CG_GetClientEntity(localClient, kFirstAgentEntity + clientNum - kFirstAgent);
    if (!agent || !(agent->flags & 1) || !CL_GetClientName(localClient, clientNum, CL_RELATED_CLIENT_NONE, out, CG_OBITUARY_NAME_SIZE) ||
        !out[0]) {
      memcpy(out, "?", 2);
    }
    return;
  }
  // A membership tag closes in the team's colour, so that the name after it keeps that colour.
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  const char colour = ci ? CG_GetObituaryTeamColor(ci->team, localClient) : kWorldColour;
  if (CL_GetPlayerNameWithClanTag(localClient, clientNum, out, CG_OBITUARY_NAME_SIZE, colour) && out[0]) return;
  // Where the client knows no party member of that number (a listen server's own client, or a
  // snapshot the client's record has not taken yet), the client game's snapshot names it.
  out[0] = 0;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  for (const ClientGameSnapshot* snap : {cgs ? cgs->nextSnapshot : nullptr, cgs ? cgs->currentSnapshot : nullptr}) {
    if (!snap) continue;
    for (int i = 0; i < snap->numClients && i < CG_MAX_SNAPSHOT_CLIENTS; i++) {
      if (snap->clients[i].clientNum != clientNum) continue;
      // The client state's name: its 32 bytes from byte 84, not always terminated.
      static_assert(kClientStateNameSize < CG_OBITUARY_NAME_SIZE);
      memcpy(out, &snap->clients[i].csMember48, kClientStateNameSize);
      out[kClientStateNameSize] = 0;
      return;
    }
  }
}

CgObituaryRecord* CG_GetObituaryRecord(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_obituary[localClientNum] : nullptr;
}

void CG_Obituary(int localClientNum, const EntityState* es, int parameter) {
  const int victim = static_cast<int8_t>(es->otherEntityNum);
  if (victim < 0 || victim > CG_MAX_OBITUARY_CLIENT) Com_Error(ERR_DROP, "\x1f" "CG_Obituary: target out of range");
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CgObituaryRecord* record = CG_GetObituaryRecord(localClientNum);
  if (!cgs || !record) return;
  // Below 200 the parameter names a weapon: its index in the low byte, its attachments in bits 22-30.
  uint32_t weapon = 0, attachments = 0;
  bool alternate = false;
  if (parameter < kNoWeaponParameter) {
    weapon = es->weapon & 0xFF;
    attachments = (es->weapon >> 22) & 0x1FF;
    alternate = es->weaponFlag != 0;
  }
  Material* icon = nullptr;
  bool flip = false;
  float width = 0.0f, height = 0.0f;
  CG_GetKillIcon(&weapon, parameter, attachments, alternate, &icon, &flip, &width, &height);
  if (!Valid(localClientNum, victim)) return;
  char victimName[CG_OBITUARY_NAME_SIZE], attackerName[CG_OBITUARY_NAME_SIZE] = "";
  CG_GetObituaryName(localClientNum, victim, victimName);
  const int self = cgs->localPredictedState.clientNum;
  if (!Valid(localClientNum, self)) return;
  // Below 0 or above the characters: the world.
  const int attacker = static_cast<int>(static_cast<int32_t>(es->typeData[0]));
  const bool world = attacker < 0 || attacker > CG_MAX_OBITUARY_CLIENT;
  if (!world) {
    if (!Valid(localClientNum, attacker)) return;
    if (attacker != victim) CG_GetObituaryName(localClientNum, attacker, attackerName);
  }
  if (!world && attacker == self && victim != self) {
    CenterPrintKill(localClientNum, "CGAME_YOUKILLED", victimName, attacker, victim);
    record->victims[record->next % CG_OBITUARY_VICTIMS] = victim;
    record->victimTimes[record->next % CG_OBITUARY_VICTIMS] = cgs->time;
    record->next = (record->next + 1) % CG_OBITUARY_VICTIMS;
  } else if (!world && victim == self && attacker != self) {
    CenterPrintKill(localClientNum, "CGAME_YOUWEREKILLED", attackerName, attacker, victim);
    record->killer = attacker;
    record->killedTime = cgs->time;
  }
  // The killcam replays the kill; its notice was given when the kill happened.
  const CgClientGameState* state = CG_ClientGameState(localClientNum);
  const PlayerState& ps = cgs->localPredictedState;
  if ((state && state->killCam) || ((ps.statusFlags & kStatusSpectating) && BG_KillcamForcedClient(&ps) >= 0)) return;
  LUI_SendObituary(localClientNum, world ? 2047 : attacker, victim, icon, flip);
  // Each name in the team colour the local player sees it in; the world keeps the plain colour.
  const char attackerColour =
      world ? kWorldColour : CG_GetObituaryTeamColor(CG_GetClientInfo(localClientNum, attacker)->team, localClientNum);
  const char victimColour = CG_GetObituaryTeamColor(CG_GetClientInfo(localClientNum, victim)->team, localClientNum);
  CL_PrintObituary(localClientNum, attackerName, attackerColour, victimName, victimColour, icon, width, height, flip);
}
