/*
 * Keeps a bitmap per local client of the unlock-table rows that were open when the picture was
 * taken, and finds later unlocks by comparing the live lock states with it.
 * CG_SnapshotUnlockedItems comes first: it fills the bitmap and sets pending, which
 * CG_FindNewlyUnlockedItems uses up to build its list. CG_NextNewlyUnlockedItem tests the rows
 * live instead of reading that list, so the list's 16-entry limit does not bind it.
 */
#include "cgame/cg_unlocks.h"

#include <cstring>

#include "cgame/cg_active_frame.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/player_data_sections.h"

// The bitmap has rows / 8 bytes, so a count that is not a multiple of 8 would lose its last rows;
// 3584 rows take 448 bytes.
static_assert(CG_UNLOCK_TABLE_MAX_ROWS % 8 == 0);

namespace {

CgUnlockState s_unlocks[CG_MAX_LOCAL_CLIENTS];

// A missing table has no rows.
const StringTable* CG_UnlockTable(int* rowCount) {
  const StringTable* table = nullptr;
  if (DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, CG_UNLOCK_TABLE) &&
      !DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, CG_UNLOCK_TABLE)) {
    table = static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, CG_UNLOCK_TABLE, 0));
  }
  *rowCount = table ? StringTable_GetRowCount(table) : 0;
  return table;
}

bool CG_StatsValid(int localClientNum) {
  return LiveStorage_AreStatsValid(CL_GetLocalClientControllerIndex(localClientNum));
}

// Row 10 is bit 2 of byte 1. A row past the bitmap reads as not unlocked; the row must not be
// negative.
bool CG_WasUnlocked(const CgUnlockState& st, int row) {
  return row < CG_UNLOCK_TABLE_MAX_ROWS && (st.startPicture[row / 8] >> (row % 8)) & 1;
}

bool CG_IsNewlyUnlocked(int localClientNum, const CgUnlockState& st, const StringTable* table, int row) {
  return LiveStorage_GetItemLockStateForClient(localClientNum, table, row) == 0 && !CG_WasUnlocked(st, row);
}

}  // namespace

const CgUnlockState* CG_GetUnlockState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_unlocks[localClientNum] : nullptr;
}

void CG_SnapshotUnlockedItems(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  int rows = 0;
  const StringTable* table = CG_UnlockTable(&rows);
  // Checked before the picture is written, because the loop below has no bound of its own on the
  // bitmap.
  if (rows > CG_UNLOCK_TABLE_MAX_ROWS) {
    Com_Error(ERR_DROP, "mp/unlocktable.csv contains %i entries, but only %i are allowed", rows,
              CG_UNLOCK_TABLE_MAX_ROWS);
  }
  if (g_clFlags.localPlayerDataShared) return;
  CgUnlockState& st = s_unlocks[localClientNum];
  memset(st.startPicture, 0, sizeof(st.startPicture));
  st.enabled = 1;
  st.pending = 1;
  st.newlyUnlockedCount = 0;
  for (int row = 0; row < rows; row++) {
    if (LiveStorage_GetItemLockStateForClient(localClientNum, table, row) == 0) {
      st.startPicture[row / 8] |= static_cast<uint8_t>(1u << (row % 8));
    }
  }
}

void CG_FindNewlyUnlockedItems(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  CgUnlockState& st = s_unlocks[localClientNum];
  if (!st.pending) return;
  // Cleared ahead of the stats check, so a call made while the stats are invalid still uses up
  // this picture's listing.
  st.pending = 0;
  if (!CG_StatsValid(localClientNum)) return;
  int rows = 0;
  const StringTable* table = CG_UnlockTable(&rows);
  for (int row = 0; row < rows && st.newlyUnlockedCount < CG_NEWLY_UNLOCKED_MAX; row++) {
    if (!st.enabled || !CG_StatsValid(localClientNum)) break;
    if (CG_IsNewlyUnlocked(localClientNum, st, table, row)) st.newlyUnlocked[st.newlyUnlockedCount++] = static_cast<uint16_t>(row);
  }
}

int CG_NextNewlyUnlockedItem(int localClientNum, const StringTable* table, int rowCount, int startRow) {
  const CgUnlockState* st = CG_GetUnlockState(localClientNum);
  if (!st || !st->enabled || !CG_StatsValid(localClientNum) || startRow >= rowCount) return -1;
  for (int row = startRow < 0 ? 0 : startRow; row < rowCount; row++) {
    if (CG_IsNewlyUnlocked(localClientNum, *st, table, row)) return row;
  }
  return -1;
}
