#include <cstring>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "online/community/leaderboard.h"

namespace {

struct LbGlobals {
  LbReadResult result;
  LeaderboardDef opened;  // the opened track's copy
};

LbGlobals s_lb;

void Reset() {
  LbReadResult& r = s_lb.result;
  for (LbRow& row : r.rows) row = LbRow{};
  r.ownRow = LbRow{};
  r.rowCount = r.totalCount = r.ownRowBoardId = 0;
  r.def = nullptr;
  r.offset = r.currentIndex = 0;
  r.updating = 0;
  r.filter = LB_FILTER_UNSET;
  r.refreshRequested = 1;
}

const bool s_reset = (Reset(), true);

// The page row of an absolute position, null outside the page.
const LbRow* PageRow(int row) {
  const LbReadResult& r = s_lb.result;
  if (row < 0 || static_cast<uint32_t>(row) < r.offset) return nullptr;
  const uint32_t k = static_cast<uint32_t>(row) - r.offset;
  return k < r.rowCount && k < LB_PAGE_ROWS_MAX ? &r.rows[k] : nullptr;
}

const char* CellOf(const LbRow* row, int column, const Material** icon) {
  if (icon) *icon = nullptr;
  const LbReadResult& r = s_lb.result;
  if (!row || r.updating || !r.def || column < 0 || column >= r.def->columnCount) return "";
  const Material* found = nullptr;
  const char* text = LB_FormatCell(LB_GetVisibleColumn(r.def, column), row, &found);
  if (icon) *icon = found;
  return text;
}

}  // namespace

// Not built yet: no leaderboard is written, so none is precached.
void LB_LoadPrecacheTable(const char*, const char*, const char*) {}

LbReadResult* LB_GetReadResult() { return &s_lb.result; }

void LB_Open(const char* name, const char* trackName) {
  LbReadResult& r = s_lb.result;
  r.def = LB_FindDef(name);
  if (!r.def || !trackName) return;
  for (int t = 0; t < LB_TRACK_COUNT; t++) {
    if (I_stricmp(trackName, LB_GetTrackName(t)) != 0) continue;
    s_lb.opened = *r.def;
    r.def = &s_lb.opened;
    if ((s_lb.opened.trackMask & (1u << t)) && !LB_IsPrestigeTrack(t)) {
      s_lb.opened.id += t * 100;
      s_lb.opened.customId += t * 100;
    }
    break;
  }
}

void LB_Clear() {
  LbReadResult& r = s_lb.result;
  r.refreshRequested = 1;
  r.def = nullptr;
  r.rowCount = r.totalCount = 0;
  r.offset = r.currentIndex = 0;
  r.filter = LB_FILTER_UNSET;
  if (Dvar* filter = Dvar_FindByHash(LB_DVAR_FILTER)) Dvar_SetFromString(filter, "none");
  if (Dvar* group = Dvar_FindByHash(LB_DVAR_GROUP)) Dvar_SetInt(group, 0);
}

// Not built yet: without an online service no read ever starts.
LbReadResult* LB_ReadRefresh(int, int) { return &s_lb.result; }

int LB_GetRowCount(int localClient) {
  const LbReadResult* r = LB_ReadRefresh(localClient, static_cast<int>(s_lb.result.offset));
  if (r->updating) return 0;
  const uint32_t count = r->filter >= 1 && r->filter <= 5 ? r->rowCount : r->totalCount;
  return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

const char* LB_GetCellText(int localClient, int row, int column, const Material** icon) {
  LB_ReadRefresh(localClient, row);
  return CellOf(PageRow(row), column, icon);
}

const char* LB_GetPlayerCellText(int, int column, const Material** icon) {
  const LbReadResult& r = s_lb.result;
  const bool seen = r.def && r.ownRowBoardId == static_cast<uint32_t>(r.def->id);
  return CellOf(seen ? &r.ownRow : nullptr, column, icon);
}

void LB_ResetForTest() { Reset(); }
