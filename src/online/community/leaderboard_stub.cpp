#include <cstring>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "online/community/leaderboard.h"

namespace {

struct LbTrack {
  const char* name;
  bool prestige;
};

constexpr LbTrack kTracks[LB_TRACK_COUNT] = {
    {"TRK_ALLTIME", false},         {"TRK_WEEKLY", false},          {"TRK_MONTHLY", false},
    {"TRK_PRESTIGE_ALLTIME", true}, {"TRK_PRESTIGE_WEEKLY", true},  {"TRK_PRESTIGE_MONTHLY", true},
    {"TRK_DAILY", false},           {"TRK_PRESTIGE_DAILY", true},
};

struct LbGlobals {
  LbReadResult result;
  const LeaderboardDef* defs;
  int defCount;
};

LbGlobals s_lb;

void Reset() {
  memset(&s_lb.result, 0, sizeof(s_lb.result));
  s_lb.result.filter = LB_FILTER_UNSET;
  s_lb.result.refreshRequested = 1;
}

const bool s_reset = (Reset(), true);

const LeaderboardDef* FindDef(const char* name) {
  for (int i = 0; i < s_lb.defCount; i++) {
    if (strcmp(s_lb.defs[i].name, name) == 0) return &s_lb.defs[i];
  }
  return nullptr;
}

// The page row of an absolute position, null outside the page.
const LeaderBoardRow* PageRow(int row) {
  const LbReadResult& r = s_lb.result;
  if (row < 0 || static_cast<uint32_t>(row) < r.offset) return nullptr;
  const uint32_t k = static_cast<uint32_t>(row) - r.offset;
  return k < r.rowCount && k < LB_PAGE_ROWS_MAX ? &r.rows[k] : nullptr;
}

const char* CellOf(const LeaderBoardRow* row, int column, const Material** icon) {
  if (icon) *icon = nullptr;
  const LbReadResult& r = s_lb.result;
  if (!row || r.updating || !r.def || column < 0 || column >= r.def->columnCount || column >= LB_COLUMN_COUNT_MAX)
    return "";
  if (row->icons[column]) {
    if (icon) *icon = row->icons[column];
    return "";
  }
  return row->cells[column];
}

}  // namespace

// Not built yet: no leaderboard is written, so none is precached.
void LB_LoadPrecacheTable(const char*, const char*, const char*) {}

LbReadResult* LB_GetReadResult() { return &s_lb.result; }

void LB_Open(const char* name, const char* filterName) {
  LbReadResult& r = s_lb.result;
  const LeaderboardDef* def = name ? FindDef(name) : nullptr;
  r.def = nullptr;
  if (!def) return;
  r.working = *def;
  r.def = &r.working;
  for (int i = 0; i < LB_TRACK_COUNT; i++) {
    if (!filterName || I_stricmp(filterName, kTracks[i].name) != 0) continue;
    if ((def->trackMask & (1u << i)) && !kTracks[i].prestige) {
      r.working.id += static_cast<uint32_t>(i) * 100;
      r.working.customId += static_cast<uint32_t>(i) * 100;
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
  return CellOf(s_lb.result.ownRowValid ? &s_lb.result.ownRow : nullptr, column, icon);
}

void LB_SetDefinitionsForTest(const LeaderboardDef* defs, int count) {
  s_lb.defs = defs;
  s_lb.defCount = defs ? count : 0;
}

void LB_ResetForTest() { Reset(); }
