/*
 * Two sources answer a lock query: the rows of the unlock table say whether an item is subject to
 * locking at all, and Unlock_GetItemLockState then decides for the local client. The table is
 * fetched again on each query, so no pointer to it is held between calls.
 */
#include "ui/menus/ui_unlocks.h"

#include "cgame/cg_new_unlocks.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/unlocks.h"

namespace {

const StringTable* UnlockTable() {
  const StringTable* table = nullptr;
  StringTable_GetAsset(UNLOCK_TABLE, &table);
  return table;
}

// A null on either side never matches, not even another null; case is ignored.
bool SameText(const char* a, const char* b) { return a && b && !I_stricmp(a, b); }

}  // namespace

bool UI_IsItemUnlocked(int localClient, const char* itemName) {
  const StringTable* table = UnlockTable();
  const int rows = table ? StringTable_GetRowCount(table) : 0;
  for (int row = 0; row < rows; row++) {
    if (SameText(StringTable_GetColumnValueForRow(table, row, 0), itemName)) {
      return Unlock_GetItemLockState(localClient, itemName) == 0;
    }
  }
  // A missing table, a null name or an unlisted item ends here and counts as unlocked.
  return true;
}

bool UI_IsItemOfTypeUnlocked(int localClient, const char* itemName, const char* itemType) {
  const StringTable* table = UnlockTable();
  const int rows = table ? StringTable_GetRowCount(table) : 0;
  for (int row = 0; row < rows; row++) {
    // Both columns must match in one row, yet the lock state is asked by name alone.
    if (SameText(StringTable_GetColumnValueForRow(table, row, 0), itemName) &&
        SameText(StringTable_GetColumnValueForRow(table, row, 1), itemType)) {
      return Unlock_GetItemLockState(localClient, itemName) == 0;
    }
  }
  return true;
}

int UI_GetUnlockedItemCount(int localClient, const char* itemType) {
  const StringTable* table = UnlockTable();
  int count = 0;
  // Resuming at row + 1 steps past the row just counted.
  for (int row = CG_FindNextNewUnlock(localClient, 0); row >= 0; row = CG_FindNextNewUnlock(localClient, row + 1)) {
    count += SameText(StringTable_GetColumnValueForRow(table, row, 1), itemType);
  }
  return count;
}

void UI_PurchasePrestigeTitle(int controller, const char* title) {
  if (!title) return;
  LiveStorage_SetCommonPrestigeTitle(controller, title);
  LiveStorage_SavePlayerData(controller);
}
