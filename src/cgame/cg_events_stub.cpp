#include "cgame/cg_events.h"

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bgame/bg_weapon_rules.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_kill_icon.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "core/platform/com_error.h"
#include "render/resources/r_material.h"

namespace {

constexpr char CG_OBITUARY_COLOUR = '7';
constexpr int CG_NAME_SIZE = 32;  // a client state's name
constexpr int CG_FIRST_AGENT_CLIENT = 18;
constexpr uint32_t CG_STATUS_SPECTATING = 0x4000;

// The snapshot whose events run.
struct CgEventGlobals {
  const ClientGameSnapshot* snap;
};

CgEventGlobals s_cgEvents;

}  // namespace


// A player's name while client information is not built: the name of its client state in the
// snapshot; false when the snapshot holds none for that number. Agents are not named yet.
static bool CG_SnapshotClientName(int clientNum, char* out) {
  if (clientNum >= CG_FIRST_AGENT_CLIENT) {
    memcpy(out, "?", 2);
    return true;
  }
  if (!s_cgEvents.snap) return false;
  const ClientGameSnapshot& snap = *s_cgEvents.snap;
  for (int i = 0; i < snap.numClients; i++) {
    if (snap.clients[i].clientNum != clientNum) continue;
    memcpy(out, &snap.clients[i].csMember48, CG_NAME_SIZE);
    out[CG_NAME_SIZE] = 0;
    return true;
  }
  return false;
}

// The entity pass fires the event entities; the obituary's names come from the snapshot taken.
void CG_CheckSnapshotEvents(int, const ClientGameSnapshot* taken) { s_cgEvents.snap = taken; }

void CG_ClearSnapshotEvents(int) { s_cgEvents.snap = nullptr; }

// Not built yet: only the message-window line, coloured '7', with the names of the snapshot's
// players; no centre print, UI event or ring of victims.
void CG_Obituary(int localClientNum, const EntityState* es, int parameter) {
  const int victim = static_cast<int8_t>(es->otherEntityNum);
  if (victim < 0 || victim > CG_MAX_OBITUARY_CLIENT) Com_Error(ERR_DROP, "\x1f" "CG_Obituary: target out of range");
  char victimName[CG_NAME_SIZE + 1];
  char ownName[CG_NAME_SIZE + 1];
  if (!s_cgEvents.snap || !CG_SnapshotClientName(victim, victimName)) return;
  if (!CG_SnapshotClientName(s_cgEvents.snap->ps.clientNum, ownName)) return;
  const int attacker = static_cast<int>(es->typeData[0]);
  char attackerName[CG_NAME_SIZE + 1] = "";
  if (attacker >= 0 && attacker <= CG_MAX_OBITUARY_CLIENT) {
    if (!CG_SnapshotClientName(attacker, attackerName)) return;
    if (attacker == victim) attackerName[0] = 0;
  }
  // The killcam's tracking is not built: a shown state of a client the view is forced onto
  // stands for it. Its replay of the kill printed the line when it happened.
  const PlayerState& ps = s_cgEvents.snap->ps;
  if ((ps.statusFlags & CG_STATUS_SPECTATING) && BG_KillcamForcedClient(&ps) >= 0) return;
  uint32_t weapon = 0;
  Material* icon = nullptr;
  bool flip = false;
  float width = 0.0f, height = 0.0f;
  CG_GetKillIcon(&weapon, parameter, 0, false, &icon, &flip, &width, &height);
  CL_PrintObituary(localClientNum, attackerName, CG_OBITUARY_COLOUR, victimName, CG_OBITUARY_COLOUR, icon, width,
                   height, flip);
}
