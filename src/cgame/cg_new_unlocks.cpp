#include "cgame/cg_new_unlocks.h"

#include "database/db_stringtable.h"
#include "playerdata/unlocks.h"

int CG_FindNextNewUnlock(int localClient, int startRow) {
  if (!Unlock_IsStateReady(localClient)) return -1;
  const StringTable* table = nullptr;
  StringTable_GetAsset(UNLOCK_TABLE, &table);
  const int rows = table ? StringTable_GetRowCount(table) : 0;
  for (int row = startRow < 0 ? 0 : startRow; row < rows; row++) {
    const char* item = StringTable_GetColumnValueForRow(table, row, 0);
    if (Unlock_GetItemLockState(localClient, item) == 0 && !Unlock_WasUnlockedBeforeGame(localClient, row)) return row;
  }
  return -1;
}
