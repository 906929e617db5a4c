#include "cgame/cg_new_unlocks.h"

#include "cgame/cg_unlocks.h"
#include "database/db_stringtable.h"
#include "playerdata/unlocks.h"

// The menus' finder walks the client game's own picture of the level's start.
int CG_FindNextNewUnlock(int localClient, int startRow) {
  if (!Unlock_IsStateReady(localClient)) return -1;
  const StringTable* table = nullptr;
  StringTable_GetAsset(UNLOCK_TABLE, &table);
  if (!table) return -1;
  return CG_NextNewlyUnlockedItem(localClient, table, StringTable_GetRowCount(table), startRow);
}
