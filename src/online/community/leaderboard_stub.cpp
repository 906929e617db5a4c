#include <cstring>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "online/community/leaderboard.h"

namespace {

// The page row of an absolute position, null outside the page.
const LbRow* PageRow(int row) {
  const LbReadResult& r = *LB_GetReadResult();
  if (row < 0 || static_cast<uint32_t>(row) < r.offset) return nullptr;
  const uint32_t k = static_cast<uint32_t>(row) - r.offset;
  return k < r.rowCount && k < LB_PAGE_ROWS_MAX ? &r.rows[k] : nullptr;
}

const char* CellOf(const LbRow* row, int column, const Material** icon) {
  if (icon) *icon = nullptr;
  const LbReadResult& r = *LB_GetReadResult();
  if (!row || r.updating || !r.def || column < 0 || column >= r.def->columnCount) return "";
  const Material* found = nullptr;
  const char* text = LB_FormatCell(LB_GetVisibleColumn(r.def, column), row, &found);
  if (icon) *icon = found;
  return text;
}

}  // namespace

// Not built yet: no leaderboard is written, so none is precached.
void LB_LoadPrecacheTable(const char*, const char*, const char*) {}

// Not built yet: without an online service no read ever starts.
LbReadResult* LB_ReadRefresh(int, int) { return LB_GetReadResult(); }

const char* LB_GetCellText(int localClient, int row, int column, const Material** icon) {
  LB_ReadRefresh(localClient, row);
  return CellOf(PageRow(row), column, icon);
}

const char* LB_GetPlayerCellText(int, int column, const Material** icon) {
  const LbReadResult& r = *LB_GetReadResult();
  const bool seen = r.def && r.ownRowBoardId == static_cast<uint32_t>(r.def->id);
  return CellOf(seen ? &r.ownRow : nullptr, column, icon);
}
