/*
 * Builds one page of a controller's listable inventory by reading records in chunks, dropping
 * those whose listed column is not above zero, and taking off the counts that loot overflow names.
 * The overflow array is a local copy that is used up as records pass, so it has to outlive each
 * chunk. skip and count apply to the records that survive both tests.
 */
#include <cstdlib>

#include "playerdata/inventory.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/loot.h"
#include "playerdata/stats_table.h"

namespace {

bool IsListed(uint32_t guid) {
  const char* cell = LiveStorage_GetItemColumn(ItemGuid_Raw(guid), STATS_TABLE_LISTED_COLUMN);
  return cell && atoi(cell) > 0;
}

// Takes one count of the record for each overflow GUID not yet taken; false when nothing of the
// record is left to list.
bool TakeOverflow(InventoryRecord* record, uint32_t* overflow) {
  for (int i = 0; i < LOOT_OVERFLOW_COUNT; i++) {
    if (!overflow[i] || overflow[i] != record->guid) continue;
    overflow[i] = 0;
    // A count of 3 with two matching entries is listed as 1; with three it is dropped, as is an
    // uncounted record at its first match.
    if (record->expirationType != INVENTORY_EXPIRY_COUNTED || record->value == 0) return false;
    if (--record->value == 0) return false;
  }
  return true;
}

}  // namespace

int Inventory_ListItems(int controller, InventoryRecord* out, int count, int skip, int) {
  if (count > INVENTORY_LIST_MAX) count = INVENTORY_LIST_MAX;
  if (skip < 0) skip = 0;
  uint32_t overflow[LOOT_OVERFLOW_COUNT];
  LiveStorage_GetLootOverflow(controller, overflow);
  InventoryRecord chunk[INVENTORY_LIST_MAX];
  int written = 0;
  int listed = 0;
  for (int first = 0; written < count && first < INVENTORY_MAX_RECORDS; first += INVENTORY_LIST_MAX) {
    const int read = Inventory_ReadRecords(controller, first, chunk, INVENTORY_LIST_MAX);
    for (int i = 0; i < read && i < INVENTORY_LIST_MAX && written < count; i++) {
      InventoryRecord record = chunk[i];
      if (!IsListed(record.guid) || !TakeOverflow(&record, overflow)) continue;
      if (listed++ >= skip) out[written++] = record;
    }
    if (read < INVENTORY_LIST_MAX) break;
  }
  return written;
}
