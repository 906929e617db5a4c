/*
 * Copies the rank, prestige and tag fields of a client's score row for the overhead names; without
 * a row it returns false and leaves out untouched.
 */
#include "cgame/cg_scores.h"
#include "cgame/hud/cg_overhead_names.h"

bool CG_GetOverheadNameScore(int localClientNum, int clientNum, CgNameScore* out) {
  const ScoreRow* row = CG_GetScoreRowForClient(localClientNum, clientNum);
  if (!row) return false;
  out->rankIcon = row->rankIcon;
  out->rank = static_cast<int>(row->rank);
  out->prestige = static_cast<int>(row->prestige);
  out->carriedTags = static_cast<int>(row->extraScore0);
  return true;
}
