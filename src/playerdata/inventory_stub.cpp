/*
 * Answers inventory calls from in-memory state that a test fills through Inventory_GetForTest, one
 * InventoryForTest per controller. Record queries search that state, while purchase and crush
 * calls note their arguments in it and return its started flag. Expired-item acknowledgements use
 * a separate record shared by all controllers, and Inventory_ResetForTest does not clear it.
 */
#include <cstring>

#include "playerdata/inventory.h"

namespace {
InventoryForTest s_inventory[INVENTORY_CONTROLLERS];
InventoryForTest s_none;

InventoryForTest& Of(int controller) {
  if (controller < 0 || controller >= INVENTORY_CONTROLLERS) {
    // The fallback is blanked at each bad lookup, so what was written for one invalid controller
    // does not show up in the next. A pointer to it loses its contents the same way.
    s_none = InventoryForTest{};
    return s_none;
  }
  return s_inventory[controller];
}

const InventoryRecord* Find(int controller, uint32_t guid) {
  const InventoryForTest& inv = Of(controller);
  for (int i = 0; i < inv.recordCount; i++) {
    if (inv.records[i].guid == guid) return &inv.records[i];
  }
  return nullptr;
}

bool Asked(int controller, uint32_t guid, int quantity) {
  InventoryForTest& inv = Of(controller);
  // The arguments are noted even when the answer is false, so a test can check a refused call.
  inv.lastGuid = guid;
  inv.lastQuantity = quantity;
  return inv.started;
}
}  // namespace

// Not built yet: the inventory is what a test set; online calls answer its "started".
void Inventory_ClearNew(int controller, uint32_t guid) { Of(controller).lastGuid = guid; }
bool Inventory_Crush(int controller, const InventoryCrushEntry* entries, int count) {
  // The count test must come first, since it guards the read of entries[0]. Just the first entry
  // is noted.
  return count > 0 && Asked(controller, entries[0].guid, entries[0].quantity);
}
bool Inventory_CrushDuplicates(int controller) { return Of(controller).started; }
bool Inventory_HasDuplicates(int controller) { return Of(controller).duplicates; }
const char* Inventory_GetDoubleXPTimeText(int controller) { return Of(controller).doubleXPText; }
const char* Inventory_GetDoubleLPTimeText(int controller) { return Of(controller).doubleLPText; }
uint32_t Inventory_GetExpirationType(int controller, uint32_t guid) {
  const InventoryRecord* r = Find(controller, guid);
  return r ? r->expirationType : 0;
}
int32_t Inventory_GetExpiryDuration(int controller, uint32_t guid) {
  const InventoryRecord* r = Find(controller, guid);
  // Date records answer here too, with the same value that Inventory_GetExpiryDateTime returns. A
  // missing or counted record gives 0.
  return r && r->expirationType != INVENTORY_EXPIRY_COUNTED ? static_cast<int32_t>(r->value) : 0;
}
int32_t Inventory_GetExpiryDateTime(int controller, uint32_t guid) {
  const InventoryRecord* r = Find(controller, guid);
  return r && r->expirationType == INVENTORY_EXPIRY_DATE ? static_cast<int32_t>(r->value) : 0;
}
int32_t Inventory_GetQuantity(int controller, uint32_t guid, int flag) {
  // Noted before the lookup, so it is recorded even when the GUID is not held.
  Of(controller).lastFlag = flag;
  const InventoryRecord* r = Find(controller, guid);
  return r && r->expirationType == INVENTORY_EXPIRY_COUNTED ? static_cast<int32_t>(r->value) : 0;
}
// Not built yet: no rarities, loot rolls or pawnable items.
int32_t Inventory_GetRarity(uint32_t) { return 0; }
bool Inventory_IsLootRoll(uint32_t) { return false; }
bool Inventory_IsPawnable(uint32_t) { return false; }
int Inventory_ReadRecords(int controller, int first, InventoryRecord* out, int count) {
  const InventoryForTest& inv = Of(controller);
  int written = 0;
  // A negative first reads from the start, and one past the end returns 0 records.
  for (int i = first < 0 ? 0 : first; i < inv.recordCount && written < count; i++) out[written++] = inv.records[i];
  return written;
}
int Inventory_ListNewItems(int controller, uint32_t* out) {
  const InventoryForTest& inv = Of(controller);
  const int count = inv.newCount < INVENTORY_MAX_NEW_ITEMS ? inv.newCount : INVENTORY_MAX_NEW_ITEMS;
  // A negative newCount passes the upper clamp, so it is kept away from memcpy, where it would
  // turn into a huge size.
  if (count > 0) memcpy(out, inv.newItems, sizeof(uint32_t) * count);
  return count < 0 ? 0 : count;
}
bool Inventory_Purchase(int controller, uint32_t guid, int quantity) { return Asked(controller, guid, quantity); }

InventoryForTest* Inventory_GetForTest(int controller) { return &Of(controller); }
void Inventory_ResetForTest() {
  for (InventoryForTest& inv : s_inventory) inv = InventoryForTest{};
}

namespace {
InventoryAcknowledgementsForTest s_acks;
}  // namespace

// Not built yet: no marketplace task is made; the ids are noted and the test answers.
bool Inventory_StartExpiredAcknowledgement(int, const uint32_t* itemIds, uint32_t count) {
  // A refusal leaves the counters as they were, so started counts accepted calls.
  if (s_acks.refuse) return false;
  s_acks.started++;
  s_acks.count = count;
  // With a count of 0 the id array is not read.
  s_acks.first = count ? itemIds[0] : 0;
  return true;
}
InventoryAcknowledgementsForTest* Inventory_GetAcknowledgementsForTest() { return &s_acks; }
