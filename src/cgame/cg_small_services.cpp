/*
 * Answers two read-only queries from a local client's globals: a team's colour digit relative to
 * the viewer, and the next snapshot's movement type.
 */
#include "cgame/cg_small_services.h"

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"

namespace {

constexpr uint32_t CG_TEAM_FIRST_PLAYING = 1, CG_TEAM_LAST_PLAYING = 2;
constexpr uint8_t CG_PM_INTERMISSION = 6;

bool CG_IsPlayingTeam(uint32_t team) { return team >= CG_TEAM_FIRST_PLAYING && team <= CG_TEAM_LAST_PLAYING; }

}  // namespace

char CG_GetObituaryTeamColor(uint32_t team, int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  const CgClientInfo* own = cg ? CG_GetClientInfo(localClientNum, cg->clientNum) : nullptr;
  // Missing globals or client info also give '7'; own is tested before its team is read. With own
  // team 1, team 2 gives '9' and team 3 '7'.
  if (!own || !CG_IsPlayingTeam(team) || !CG_IsPlayingTeam(own->team)) return '7';
  return team == own->team ? '8' : '9';
}

bool CG_IsNextSnapshotMoveType6(int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  // After a promotion nextSnapshot is also the current one; before the first snapshot it is null,
  // giving false.
  return cg && cg->nextSnapshot && cg->nextSnapshot->ps.pm_type == CG_PM_INTERMISSION;
}
