/*
 * Holds each controller's items and currency balances in fixed tables and answers ownership,
 * expiry, listing and balance questions from them. Incoming items go through PlaceHead, which
 * keeps the slots, the id array and the item count in step. The seen bit lives in an item's custom
 * data, and a change to it marks the slot for upload: Inventory_TakeNextUpload hands out a due
 * slot and Inventory_OnUploadEnded settles it. Several readers answer as if empty until the
 * matching fetch task is recorded as done.
 */
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "online/platform/live_user.h"
#include "online/services/qv_marketplace.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/loot.h"
#include "playerdata/stats_table.h"

namespace {

constexpr uint32_t INVENTORY_DVAR_IGNORE_UPDATES = 0x1F09470D;
constexpr uint32_t INVENTORY_DVAR_IGNORE_GRANTS = 0x219AF47C;
constexpr int INVENTORY_REPLACEMENT_COLUMN = 50;
constexpr int INVENTORY_SEEN_COLUMN_A = 55;
constexpr int INVENTORY_SEEN_COLUMN_B = 56;
constexpr int INVENTORY_RARITY_COLUMN = 60;
constexpr int INVENTORY_PAWNABLE_COLUMN = 61;
// The position is the currency slot that callers pass, so the order matters: id 20 is slot 3. Slot
// 0 stands for no currency, which lets Inventory_GetCurrencyIndex return 0 for an unknown id.
const uint32_t INVENTORY_CURRENCY_IDS[INVENTORY_CURRENCY_SLOTS] = {0, 30, 31, 20, 32};

// One controller's items. The arrays share one index, and an id of 0 marks an empty slot. Removal
// does not close gaps, so code must scan all slots instead of stopping at itemCount.
struct ControllerInventory {
  InventoryItem items[INVENTORY_ITEM_SLOTS];
  // The slots' item ids side by side: lookups scan these instead of whole slots.
  uint32_t ids[INVENTORY_ITEM_SLOTS];
  // The due and in-flight bits can be set together: a seen change made during an upload asks for
  // another one.
  uint8_t uploadFlags[INVENTORY_ITEM_SLOTS];
  uint32_t itemCount;
};

struct CurrencyBalanceTable {
  qvCurrencyBalance entries[INVENTORY_CURRENCY_ENTRIES];
  uint32_t count;
};

struct InventoryGlobals {
  ControllerInventory inventories[INVENTORY_CONTROLLERS];
  CurrencyBalanceTable balances[INVENTORY_CONTROLLERS];
  // Number of slots with the due bit set, over all controllers together. Code that sets or clears
  // that bit must adjust this count as well.
  uint32_t pendingUploads;
};
InventoryGlobals s_inventory;

bool ValidController(int controller) { return controller >= 0 && controller < INVENTORY_CONTROLLERS; }

// A missing task record counts as not done.
bool FetchDone(int controller, uint32_t type) {
  const InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, type);
  return r && r->result == INVENTORY_RESULT_DONE;
}

int FindSlot(const ControllerInventory& inv, uint32_t itemId) {
  // Id 0 marks empty slots, so without this test a lookup of 0 would return the first gap as if it
  // were an item.
  if (itemId == 0) return -1;
  for (int i = 0; i < INVENTORY_ITEM_SLOTS; i++)
    if (inv.ids[i] == itemId) return i;
  return -1;
}

// The result points into the live table, so its contents change when the item is stored again or
// removed.
const InventoryItem* FindHeld(int controller, uint32_t itemId) {
  if (!ValidController(controller)) return nullptr;
  const int slot = FindSlot(s_inventory.inventories[controller], itemId);
  return slot < 0 ? nullptr : &s_inventory.inventories[controller].items[slot];
}

int ItemColumnInt(uint32_t itemId, int column, int absent) {
  // The id is stripped of INVENTORY_MTX_BIT first, so both forms of an item read the same row. A
  // missing or empty cell gives absent, but text that does not start with a number gives 0.
  const char* cell = LiveStorage_GetItemColumn(Inventory_GetBaseItemId(itemId), column);
  return cell && cell[0] ? atoi(cell) : absent;
}


// The kind follows from which limits are set: none is COUNTED, a duration alone is USAGE, an
// expiry time alone is DATE, and both make a RENTAL.
uint32_t ExpirationType(const InventoryItemHead& h) {
  const bool expires = h.expiryTime != INVENTORY_NO_EXPIRY;
  const bool lasts = h.duration != INVENTORY_NO_DURATION;
  if (!expires) return lasts ? INVENTORY_EXPIRY_USAGE : INVENTORY_EXPIRY_COUNTED;
  return lasts ? INVENTORY_EXPIRY_RENTAL : INVENTORY_EXPIRY_DATE;
}

// A rental ends at whichever limit is reached first. The expiry time itself counts as expired:
// with expiryTime 1000, a server time of 999 is still valid and 1000 is not. Counted items do not
// expire, even at quantity 0.
bool IsExpired(const InventoryItemHead& h) {
  const uint32_t now = LiveStorage_GetServerTime();
  switch (ExpirationType(h)) {
    case INVENTORY_EXPIRY_USAGE: return h.duration <= 0;
    case INVENTORY_EXPIRY_RENTAL: return h.duration <= 0 || now >= h.expiryTime;
    case INVENTORY_EXPIRY_DATE: return now >= h.expiryTime;
    default: return false;
  }
}

int OverflowEntriesNaming(int controller, uint32_t itemId) {
  uint32_t overflow[LOOT_OVERFLOW_COUNT];
  LiveStorage_GetLootOverflow(controller, overflow);
  int n = 0;
  // The same id can fill several entries, and each one counts. Empty entries are 0 and must not
  // match an itemId of 0.
  for (uint32_t id : overflow) n += id != 0 && id == itemId;
  return n;
}

void SetUploadDue(ControllerInventory& inv, int slot) {
  // Keeps pendingUploads at one per slot, however often the item changes before its upload is
  // taken.
  if (inv.uploadFlags[slot] & INVENTORY_UPLOAD_DUE) return;
  inv.uploadFlags[slot] |= INVENTORY_UPLOAD_DUE;
  s_inventory.pendingUploads++;
}

void SetSeenBit(ControllerInventory& inv, int slot, bool seen) {
  InventoryItem& item = inv.items[slot];
  // The toggle below relies on this return: with the bit already as wanted, it would flip to the
  // wrong state. It also means that an unchanged bit queues no upload.
  if (((item.customData[0] & INVENTORY_SEEN_BIT) != 0) == seen) return;
  item.customData[0] ^= INVENTORY_SEEN_BIT;
  // The length is raised to the full size so that the upload covers the byte with the bit, even
  // for an item that arrived without custom data.
  item.customDataLength = INVENTORY_CUSTOM_DATA_SIZE;
  SetUploadDue(inv, slot);
}

void MarkSeen(int controller, uint32_t itemId, bool seen) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  const int slot = FindSlot(inv, itemId);
  if (slot >= 0) SetSeenBit(inv, slot, seen);
}

// Steps 1 and 2 of storing: the slot holding the id gets the head, else the first empty one
// while fewer than the most items are held. newSlot tells which happened.
int PlaceHead(ControllerInventory& inv, const InventoryItemHead& head, bool* newSlot) {
  *newSlot = false;
  int slot = FindSlot(inv, head.itemId);
  if (slot < 0) {
    // The limit applies to new ids; an id already held is updated even when the table is full.
    if (head.itemId == 0 || inv.itemCount >= INVENTORY_ITEM_MAX) return -1;
    for (slot = 0; slot < INVENTORY_ITEM_SLOTS && inv.ids[slot] != 0; slot++) {
    }
    if (slot == INVENTORY_ITEM_SLOTS) return -1;
    inv.itemCount++;
    *newSlot = true;
  }
  // Both copies of the id are written together, because FindSlot searches ids while the listings
  // read head.itemId. Custom data and upload flags of a held item stay as they were.
  inv.items[slot].head = head;
  inv.ids[slot] = head.itemId;
  return slot;
}

void AfterNewSlot(int controller, uint32_t itemId, bool newSlot) {
  // Only the arrival of a boost item in a new slot is reported; an update to one already held is
  // not.
  if (newSlot && Inventory_IsBoostItem(itemId) && Inventory_IsEnabled()) LiveStorage_OnInventoryChanged(controller);
}

}  // namespace

bool Inventory_IsBoostItem(uint32_t itemId) {
  return (itemId >= 0x10001B4 && itemId <= 0x10001B9) || itemId == 0x10001C0 || itemId == 0x10001C1;
}

void InventoryItem_Clear(InventoryItem* item) {
  memset(item, 0, sizeof(*item));
  // With both limits set to their "none" values, a cleared slot classes as COUNTED and does not
  // read as expired.
  item->head.expiryTime = INVENTORY_NO_EXPIRY;
  item->head.duration = INVENTORY_NO_DURATION;
  item->head.itemSource = -1;
}

void Inventory_ClearController(int controller) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  for (int i = 0; i < INVENTORY_ITEM_SLOTS; i++) {
    // Due uploads come off the shared count before the flags are wiped, so those of other
    // controllers stay counted.
    if (inv.uploadFlags[i] & INVENTORY_UPLOAD_DUE) s_inventory.pendingUploads--;
    inv.uploadFlags[i] = 0;
    inv.ids[i] = 0;
    InventoryItem_Clear(&inv.items[i]);
  }
  inv.itemCount = 0;
  CurrencyBalanceTable& b = s_inventory.balances[controller];
  for (qvCurrencyBalance& e : b.entries) {
    e.currency = 0;
    e.balance = 0;
  }
  b.count = 0;
}

void Inventory_ClearTables() {
  for (int c = 0; c < INVENTORY_CONTROLLERS; c++) Inventory_ClearController(c);
  s_inventory.pendingUploads = 0;
}

// Readers guarded by FetchDone look at this result. A value other than INVENTORY_RESULT_DONE makes
// them answer empty although the tables keep their data.
void Inventory_SetFetchResult(int controller, bool items, uint32_t result) {
  if (InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, items ? INVENTORY_TASK_ITEM_FETCH : INVENTORY_TASK_CURRENCY_FETCH))
    r->result = result;
}

// Gives the caller direct write access to the entries and their count, so it must keep the two in
// step itself. For an invalid controller, count is not set.
qvCurrencyBalance* Inventory_GetCurrencyEntries(int controller, uint32_t** count) {
  if (!ValidController(controller)) return nullptr;
  *count = &s_inventory.balances[controller].count;
  return s_inventory.balances[controller].entries;
}

bool Inventory_IsEnabled() {
  // A dvar that does not exist counts as enabled; one that exists disables the inventory with the
  // value 0.
  return !Dvar_FindByHash(INVENTORY_DVAR_ENABLED) || Dvar_GetIntByHash(INVENTORY_DVAR_ENABLED) != 0;
}

bool Inventory_IsReady(int controller) {
  // With the inventory off there is no fetch to wait for, so the answer is true for an invalid
  // controller too.
  if (!Inventory_IsEnabled()) return true;
  return ValidController(controller) && FetchDone(controller, INVENTORY_TASK_CURRENCY_FETCH) &&
         FetchDone(controller, INVENTORY_TASK_ITEM_FETCH);
}

uint32_t Inventory_GetBaseItemId(uint32_t itemId) { return itemId & ~INVENTORY_MTX_BIT; }

// An item of the default source counts as owned without a slot, a quantity or an expiry check.
// Others need an unexpired slot with one copy beyond those that overflow names: quantity 2 with
// one entry needs 2 and passes, with two entries it needs 3 and fails.
bool Inventory_FindItem(int controller, uint32_t itemId, bool respectOverflow) {
  const int slot = ValidController(controller) ? FindSlot(s_inventory.inventories[controller], itemId) : -1;
  // A held item's source was taken from its row when it was stored.
  if (slot < 0) return LiveStorage_GetItemSource(itemId) == ITEM_TYPE_DEFAULT;
  const InventoryItemHead& h = s_inventory.inventories[controller].items[slot].head;
  if (h.itemSource == ITEM_TYPE_DEFAULT) return true;
  const uint32_t quantity = h.quantity;
  const uint32_t needed = respectOverflow ? 1u + OverflowEntriesNaming(controller, itemId) : 1u;
  return quantity >= needed && !Inventory_GetExpiryState(controller, slot);
}

bool Inventory_FindItemEither(int controller, uint32_t itemId, bool respectOverflow) {
  // Overflow is ignored for the form with INVENTORY_MTX_BIT, whatever the caller asked;
  // respectOverflow reaches just the form without it.
  return Inventory_FindItem(controller, itemId | INVENTORY_MTX_BIT, false) ||
         Inventory_FindItem(controller, itemId & ~INVENTORY_MTX_BIT, respectOverflow);
}

bool Inventory_GetExpiryState(int controller, int slot) {
  if (!ValidController(controller) || slot < 0 || slot >= INVENTORY_ITEM_SLOTS) return false;
  return IsExpired(s_inventory.inventories[controller].items[slot].head);
}

uint32_t Inventory_GetItemQuantity(int controller, uint32_t itemId, bool excludeOverflow) {
  if (LiveStorage_GetItemSource(itemId) == ITEM_TYPE_DEFAULT) return 1;
  const char* cell = LiveStorage_GetItemColumn(Inventory_GetBaseItemId(itemId), INVENTORY_REPLACEMENT_COLUMN);
  const uint32_t replacement = cell ? ItemGuid_Parse(cell) : 0;
  // When the item's row names a replacement, that id is the one counted, for held copies and for
  // overflow alike. Expiry is not looked at, so an expired item still reports its quantity.
  const uint32_t counted = replacement ? replacement : itemId;
  const InventoryItem* item = FindHeld(controller, counted);
  if (!item) return 0;
  uint32_t quantity = item->head.quantity;
  if (excludeOverflow) {
    const uint32_t reserved = static_cast<uint32_t>(OverflowEntriesNaming(controller, counted));
    // The comparison stops the unsigned subtraction from wrapping: 3 held with 2 reserved gives 1,
    // and 1 held with 2 reserved gives 0.
    quantity = quantity > reserved ? quantity - reserved : 0;
  }
  return quantity;
}

uint32_t Inventory_GetItemExpirationType(int controller, uint32_t itemId) {
  const InventoryItem* item = FindHeld(controller, itemId);
  return item ? ExpirationType(item->head) : 0;
}

uint32_t Inventory_GetItemExpiryTime(int controller, uint32_t itemId) {
  const InventoryItem* item = FindHeld(controller, itemId);
  return item ? item->head.expiryTime : 0;
}

int64_t Inventory_GetItemDuration(int controller, uint32_t itemId) {
  const InventoryItem* item = FindHeld(controller, itemId);
  return item ? item->head.duration : 0;
}

int64_t Inventory_GetDoubleXPDuration(int controller) {
  const int64_t d = Inventory_GetItemDuration(controller, INVENTORY_DOUBLE_XP_ITEM);
  // Play time can take a duration below zero, so an overrun is reported as 0, the same as an item
  // not held.
  return d > 0 ? d : 0;
}

int64_t Inventory_GetDoubleLPDuration(int controller) {
  const int64_t d = Inventory_GetItemDuration(controller, INVENTORY_DOUBLE_LP_ITEM);
  return d > 0 ? d : 0;
}

int32_t Inventory_GetItemRarity(uint32_t itemId) {
  const char* cell = LiveStorage_GetItemColumn(Inventory_GetBaseItemId(itemId), INVENTORY_RARITY_COLUMN);
  // A missing rarity gives -1, which keeps it apart from a rarity of 0 in the table.
  return cell && cell[0] ? atoi(cell) : -1;
}

bool Inventory_IsPawnableItem(uint32_t itemId) { return ItemColumnInt(itemId, INVENTORY_PAWNABLE_COLUMN, 0) > 0; }
bool Inventory_IsLootRollItem(uint32_t itemId) { return itemId == INVENTORY_LOOT_ROLL_ITEM; }

bool Inventory_IsSeenOnArrival(uint32_t itemId) {
  return ItemColumnInt(itemId, INVENTORY_SEEN_COLUMN_B, 0) > 0 || ItemColumnInt(itemId, INVENTORY_SEEN_COLUMN_A, 0) > 0;
}

// There is no size argument, so out needs room for INVENTORY_ITEM_SLOTS ids.
int Inventory_GetNewItems(int controller, uint32_t* out) {
  if (!ValidController(controller)) return 0;
  const ControllerInventory& inv = s_inventory.inventories[controller];
  if (!FetchDone(controller, INVENTORY_TASK_ITEM_FETCH)) return 0;
  int n = 0;
  for (const InventoryItem& item : inv.items)
    if (item.head.itemId && !(item.customData[0] & INVENTORY_SEEN_BIT)) out[n++] = item.head.itemId;
  return n;
}

int Inventory_ListItems(int controller, InventoryListEntry* out, int max, int skip, uint32_t sourceFilter) {
  if (!ValidController(controller)) return 0;
  const ControllerInventory& inv = s_inventory.inventories[controller];
  if (!FetchDone(controller, INVENTORY_TASK_ITEM_FETCH)) return 0;
  int matched = 0, written = 0;
  for (int i = 0; i < INVENTORY_ITEM_SLOTS && written < max; i++) {
    const InventoryItemHead& h = inv.items[i].head;
    if (!h.itemId) continue;
    if (sourceFilter != INVENTORY_ANY_SOURCE && static_cast<int32_t>(sourceFilter) != h.itemSource) continue;
    // skip counts items that pass the source filter. The order is slot order, so storing or
    // removing items between two pages can shift what the next page holds.
    if (matched++ < skip) continue;
    InventoryListEntry& e = out[written++];
    e.itemId = h.itemId;
    e.expirationType = ExpirationType(h);
    // What value means depends on expirationType, so readers must check that first. A rental
    // reports its duration and not its expiry time.
    if (e.expirationType == INVENTORY_EXPIRY_COUNTED) {
      e.value = h.quantity;
    } else if (e.expirationType == INVENTORY_EXPIRY_DATE) {
      e.value = h.expiryTime;
    } else {
      e.value = static_cast<uint64_t>(h.duration);
    }
  }
  return written;
}

// Filters the output of Inventory_ListItems page by page: items need a listed row and something
// left after overflow. skip counts those survivors, so it cannot be passed down to the inner call.
int Inventory_ListArmoryItems(int controller, InventoryListEntry* out, int max, int skip, uint32_t sourceFilter) {
  if (!ValidController(controller) || !out || max <= 0) return 0;
  uint32_t overflow[LOOT_OVERFLOW_COUNT];
  LiveStorage_GetLootOverflow(controller, overflow);
  InventoryListEntry page[INVENTORY_ARMORY_PAGE];
  int survivors = 0, written = 0;
  // The table holds at most INVENTORY_ITEM_SLOTS items, so the pages end.
  for (int first = 0; written < max; first += INVENTORY_ARMORY_PAGE) {
    const int n = Inventory_ListItems(controller, page, INVENTORY_ARMORY_PAGE, first, sourceFilter);
    for (int i = 0; i < n && written < max; i++) {
      InventoryListEntry e = page[i];
      if (ItemColumnInt(e.itemId, STATS_TABLE_LISTED_COLUMN, 0) <= 0) continue;
      bool kept = true;
      for (uint32_t named : overflow) {
        // Ids are unique in the table, so an item meets its entries once and they need not be used
        // up. Quantity 3 with two entries goes to 2, then 1, and is kept; quantity 2 goes to 1 and
        // is dropped at the second. An item that is not counted is dropped by a single entry.
        if (!kept || named == 0 || named != e.itemId) continue;
        kept = e.expirationType == INVENTORY_EXPIRY_COUNTED && static_cast<uint32_t>(e.value) > 1;
        e.value = static_cast<uint32_t>(e.value) - 1;
      }
      if (kept && survivors++ >= skip) out[written++] = e;
    }
    // A short page is the last one. If the final page is exactly full, one more call returns 0 and
    // ends the loop here.
    if (n < INVENTORY_ARMORY_PAGE) break;
  }
  return written;
}

int Inventory_ListExpiredItems(int controller, uint32_t* out, int max) {
  if (!ValidController(controller)) return 0;
  const ControllerInventory& inv = s_inventory.inventories[controller];
  int n = 0;
  for (int i = 0; i < INVENTORY_ITEM_SLOTS && n < max; i++) {
    const InventoryItemHead& h = inv.items[i].head;
    // Counted items are left out, so an item used up to quantity 0 is not reported as expired.
    if (h.itemId && ExpirationType(h) != INVENTORY_EXPIRY_COUNTED && IsExpired(h)) out[n++] = h.itemId;
  }
  return n;
}

int Inventory_FindCurrency(int controller, uint32_t currencyId, qvCurrencyBalance* out) {
  if (!ValidController(controller)) return -1;
  const CurrencyBalanceTable& b = s_inventory.balances[controller];
  if (!FetchDone(controller, INVENTORY_TASK_CURRENCY_FETCH)) return -1;
  for (int i = 0; i < INVENTORY_CURRENCY_ENTRIES; i++) {
    // Currency 0 marks a free entry, so asking for id 0 must not match one. out is written on a
    // match and otherwise left untouched.
    if (b.entries[i].currency == currencyId && currencyId != 0) {
      if (out) {
        out->currency = b.entries[i].currency;
        out->balance = b.entries[i].balance;
      }
      return i;
    }
  }
  return -1;
}

uint32_t Inventory_GetCurrencyIndex(uint32_t currencyId) {
  // Starts at 1 so that the placeholder in slot 0 is not matched; a result of 0 means the id is
  // unknown.
  for (uint32_t slot = 1; slot < INVENTORY_CURRENCY_SLOTS; slot++)
    if (INVENTORY_CURRENCY_IDS[slot] == currencyId) return slot;
  return 0;
}

// Takes a currency slot and not a currency id: slot 1 reads the balance of id 30. The result 0 can
// mean an empty balance, a bad slot, no entry or a fetch that is not done.
uint32_t Inventory_GetCurrencyBalance(int controller, uint32_t currencySlot) {
  if (!ValidController(controller) || currencySlot == 0 || currencySlot >= INVENTORY_CURRENCY_SLOTS) return 0;
  const CurrencyBalanceTable& b = s_inventory.balances[controller];
  if (!FetchDone(controller, INVENTORY_TASK_CURRENCY_FETCH)) return 0;
  for (const qvCurrencyBalance& e : b.entries)
    if (e.currency == INVENTORY_CURRENCY_IDS[currencySlot]) return e.balance;
  return 0;
}

const InventoryItem* Inventory_GetItemSlot(int controller, int slot) {
  if (!ValidController(controller) || slot < 0 || slot >= INVENTORY_ITEM_SLOTS) return nullptr;
  // Empty slots are returned as well, so callers have to check head.itemId.
  return &s_inventory.inventories[controller].items[slot];
}

uint32_t Inventory_GetItemCount(int controller) {
  return ValidController(controller) ? s_inventory.inventories[controller].itemCount : 0;
}

uint32_t Inventory_GetPendingUploadCount() { return s_inventory.pendingUploads; }

uint8_t Inventory_GetUploadFlags(int controller, int slot) {
  if (!ValidController(controller) || slot < 0 || slot >= INVENTORY_ITEM_SLOTS) return 0;
  return s_inventory.inventories[controller].uploadFlags[slot];
}

// Returns the slot used, or -1 for an invalid controller, an id of 0 or a new item that finds no
// room.
int Inventory_StoreItem(int controller, const InventoryItemHead& head, bool markNew, const uint8_t* customData,
                        uint32_t customDataLength) {
  if (!ValidController(controller)) return -1;
  ControllerInventory& inv = s_inventory.inventories[controller];
  bool newSlot = false;
  const int slot = PlaceHead(inv, head, &newSlot);
  if (slot < 0) return -1;
  InventoryItem& item = inv.items[slot];
  if (customDataLength > INVENTORY_CUSTOM_DATA_SIZE) customDataLength = INVENTORY_CUSTOM_DATA_SIZE;
  // Longer data was cut to the array size above. When none is passed, a held item keeps its old
  // bytes, seen bit included.
  if (customDataLength && customData) {
    memcpy(item.customData, customData, customDataLength);
    item.customDataLength = static_cast<uint8_t>(customDataLength);
  }
  // Must follow the copy above, which can overwrite the byte with the seen bit. Seen on arrival
  // wins over markNew; when neither applies, the bit stays as stored.
  if (Inventory_IsSeenOnArrival(head.itemId)) {
    SetSeenBit(inv, slot, true);
  } else if (markNew) {
    SetSeenBit(inv, slot, false);
  }
  AfterNewSlot(controller, head.itemId, newSlot);
  return slot;
}

InventoryItemHead Inventory_ItemFromResult(const qvMarketplaceItem& result) {
  InventoryItemHead h = {};
  h.itemId = result.itemId;
  h.quantity = result.quantity;
  h.expiryTime = result.expiryTime;
  h.duration = result.duration;
  h.version = result.version;
  // The source is looked up here and kept in the head, where ownership checks and list filters
  // read it later.
  h.itemSource = LiveStorage_GetItemSource(result.itemId);
  return h;
}

int Inventory_StoreItemResult(int controller, const qvMarketplaceItem& result, bool markNew) {
  if (!Inventory_IsEnabled()) return -1;
  return Inventory_StoreItem(controller, Inventory_ItemFromResult(result), markNew, result.customData,
                             result.customLength);
}

// quantity is the new total and not an amount to add. The head is rebuilt, so a held item loses
// its expiry time and duration.
int Inventory_GrantItem(int controller, uint32_t itemId, uint32_t quantity) {
  if (!ValidController(controller)) return -1;
  ControllerInventory& inv = s_inventory.inventories[controller];
  InventoryItemHead h = {};
  h.itemId = itemId;
  h.quantity = quantity;
  h.expiryTime = INVENTORY_NO_EXPIRY;
  h.duration = INVENTORY_NO_DURATION;
  h.itemSource = LiveStorage_GetItemSource(itemId);
  const int held = FindSlot(inv, itemId);
  if (held >= 0) {
    const uint32_t q = inv.items[held].head.quantity;
    // The version grows by the size of the change in either direction: version 7 with quantity 5
    // becomes 10 for a new quantity of 8 and also for 2. The sum is cut to 16 bits and so wraps. A
    // new item starts with its quantity as version.
    h.version = static_cast<uint16_t>(inv.items[held].head.version + (quantity > q ? quantity - q : q - quantity));
  } else {
    h.version = static_cast<uint16_t>(quantity);
  }
  bool newSlot = false;
  const int slot = PlaceHead(inv, h, &newSlot);
  if (slot < 0) return -1;
  SetSeenBit(inv, slot, Inventory_IsSeenOnArrival(itemId));
  AfterNewSlot(controller, itemId, newSlot);
  return slot;
}

void Inventory_SetItemQuantity(int controller, uint32_t itemId, uint32_t quantity) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  const int slot = FindSlot(inv, itemId);
  if (slot < 0) return;
  // Quantity 0 does not free the slot; Inventory_RemoveItem does that. The version rises by one
  // whatever the size of the change, and no upload is queued.
  inv.items[slot].head.quantity = quantity;
  inv.items[slot].head.version++;
}

void Inventory_RemoveItem(int controller, uint32_t itemId) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  const int slot = FindSlot(inv, itemId);
  if (slot < 0) return;
  // A queued upload goes away with its item. If the due bit stayed on the emptied slot,
  // Inventory_TakeNextUpload would hand out item id 0.
  if (inv.uploadFlags[slot] & INVENTORY_UPLOAD_DUE) {
    inv.uploadFlags[slot] &= static_cast<uint8_t>(~INVENTORY_UPLOAD_DUE);
    s_inventory.pendingUploads--;
  }
  InventoryItem_Clear(&inv.items[slot]);
  inv.ids[slot] = 0;
  inv.itemCount--;
}

void Inventory_ConsumePlayTime(int controller, uint32_t seconds) {
  if (!ValidController(controller)) return;
  for (InventoryItem& item : s_inventory.inventories[controller].items) {
    InventoryItemHead& h = item.head;
    // Just items limited by duration alone run down here; a rental keeps its duration. With 50
    // left and 60 seconds played the result is -10, which IsExpired treats as expired.
    if (h.itemId && h.expiryTime == INVENTORY_NO_EXPIRY && h.duration != INVENTORY_NO_DURATION) h.duration -= seconds;
  }
  // Runs after the whole table is updated, so that the check sees the new durations.
  Inventory_CheckExpiredItems(controller);
}

void Inventory_MarkItemSeen(int controller, uint32_t itemId) { MarkSeen(controller, itemId, true); }
void Inventory_MarkItemUnseen(int controller, uint32_t itemId) { MarkSeen(controller, itemId, false); }

void Inventory_MarkAllItemsSeen(int controller) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  // SetSeenBit returns early for items already seen, so a repeated call queues no new uploads.
  for (int i = 0; i < INVENTORY_ITEM_SLOTS; i++)
    if (inv.items[i].head.itemId) SetSeenBit(inv, i, true);
}

void Inventory_SetCurrencyBalance(int controller, uint32_t currencyId, uint32_t balance) {
  // Ids missing from INVENTORY_CURRENCY_IDS are ignored. Those listed there are at most 32, so the
  // narrowing to uint8_t below loses nothing.
  if (!ValidController(controller) || Inventory_GetCurrencyIndex(currencyId) == 0) return;
  CurrencyBalanceTable& b = s_inventory.balances[controller];
  for (qvCurrencyBalance& e : b.entries) {
    if (e.currency == currencyId) {
      e.balance = balance;
      return;
    }
  }
  // A separate pass, so that an existing entry further on is found before a free one is taken and
  // no currency gets two entries. With no free entry left, nothing is stored.
  for (qvCurrencyBalance& e : b.entries) {
    if (e.currency == 0) {
      e.currency = static_cast<uint8_t>(currencyId);
      e.balance = balance;
      b.count++;
      return;
    }
  }
}

void Inventory_OnItemsUpdated(int controller, uint32_t count, const qvMarketplaceItem* items) {
  if (!Inventory_IsEnabled() || Dvar_GetIntByHash(INVENTORY_DVAR_IGNORE_UPDATES) == 1) return;
  for (uint32_t i = 0; items && i < count; i++) {
    // Quantity 0 means that the item is gone. Other updates pass false for markNew, so an item the
    // player has already seen does not become new again through that argument.
    if (items[i].quantity == 0) {
      Inventory_RemoveItem(controller, items[i].itemId);
    } else {
      Inventory_StoreItemResult(controller, items[i], false);
    }
    // Called after the table has changed, and for removed items too.
    Inventory_OnCrushItem(controller, items[i].itemId);
  }
  // Sent once per batch, even when the batch is empty or items is null.
  Inventory_SendEvent(controller, INVENTORY_EVENT_CHANGED, 0);
}

void Inventory_OnCurrenciesUpdated(int controller, uint32_t count, const qvCurrencyBalance* balances) {
  if (!Inventory_IsEnabled()) return;
  for (uint32_t i = 0; balances && i < count; i++)
    Inventory_SetCurrencyBalance(controller, balances[i].currency, balances[i].balance);
  // Both notifications come after all balances are stored and are made even for an empty batch.
  LiveStorage_OnInventoryChanged(controller);
  Inventory_OnCrushCurrencies(controller);
}

void Inventory_OnItemsGranted(uint64_t userId, uint32_t count, const qvMarketplaceItem* items) {
  if (!Inventory_IsEnabled() || Dvar_GetIntByHash(INVENTORY_DVAR_IGNORE_GRANTS) == 1) return;
  // Grants arrive by user id, so they are dropped when that user maps to no valid controller.
  const int controller = Live_GetControllerForXuid(userId);
  if (!ValidController(controller)) return;
  // Passing true clears the seen bit, which is how granted items reach Inventory_GetNewItems,
  // apart from those marked as seen on arrival.
  for (uint32_t i = 0; items && i < count; i++) Inventory_StoreItemResult(controller, items[i], true);
  Inventory_SendEvent(controller, INVENTORY_EVENT_CHANGED, 0);
}

void Inventory_OnItemListPush(int controller, uint32_t count, const qvMarketplaceItem* items) {
  if (ValidController(controller)) Inventory_OnItemsUpdated(controller, count, items);
}

void Inventory_OnItemRecordsPush(int controller, uint32_t count, const qvCurrencyBalance* balances) {
  if (ValidController(controller)) Inventory_OnCurrenciesUpdated(controller, count, balances);
}

// The ids go to the player's pending (expired-item) lists.
void Store_OnItemsGranted(uint64_t playerId, uint32_t, uint32_t count, const uint32_t* itemIds) {
  Inventory_OnExpiredItems(playerId, count, itemIds);
}

void Store_OnInventoryEventPush(uint64_t playerId, uint32_t, uint32_t count, const qvMarketplaceItem* items) {
  Inventory_OnItemsGranted(playerId, count, items);
}

// Hands out the due slot with the lowest index, one per call, and returns false when the
// controller has none. Report the outcome to Inventory_OnUploadEnded with the same item id and
// version.
bool Inventory_TakeNextUpload(int controller, qvMarketplaceItemUpdate* update) {
  if (!ValidController(controller)) return false;
  ControllerInventory& inv = s_inventory.inventories[controller];
  for (int i = 0; i < INVENTORY_ITEM_SLOTS; i++) {
    if (!(inv.uploadFlags[i] & INVENTORY_UPLOAD_DUE)) continue;
    const InventoryItem& item = inv.items[i];
    update->itemId = item.head.itemId;
    update->version = item.head.version;
    static_assert(sizeof(update->customData) >= sizeof(item.customData));
    memcpy(update->customData, item.customData, sizeof(item.customData));
    // The whole array is copied, but the length tells how much of it is valid and is capped at the
    // array size.
    update->customLength = item.customDataLength < sizeof(item.customData) ? item.customDataLength : sizeof(item.customData);
    // Due is cleared before the upload ends, so a seen change made in the meantime can set it
    // again and is not lost.
    inv.uploadFlags[i] = static_cast<uint8_t>((inv.uploadFlags[i] & ~INVENTORY_UPLOAD_DUE) | INVENTORY_UPLOAD_IN_FLIGHT);
    s_inventory.pendingUploads--;
    return true;
  }
  return false;
}

void Inventory_OnUploadEnded(int controller, uint32_t itemId, uint16_t versionSent, bool success, uint32_t errorCode) {
  if (!ValidController(controller)) return;
  ControllerInventory& inv = s_inventory.inventories[controller];
  const int slot = FindSlot(inv, itemId);
  // The item may have been removed while its upload was running; then there is nothing to retry.
  if (slot < 0) return;
  inv.uploadFlags[slot] &= static_cast<uint8_t>(~INVENTORY_UPLOAD_IN_FLIGHT);
  if (success) return;
  // Failure puts the slot back in the queue. If a change made during the upload already did so,
  // the pending count does not rise twice.
  SetUploadDue(inv, slot);
  // The server holds a newer version: the next attempt claims the one after it.
  uint16_t& version = inv.items[slot].head.version;
  // The version moves just when it is still the one sent: 7 sent and 7 held becomes 8. If an
  // update has set it to 9 meanwhile, 9 is kept for the retry.
  if (errorCode == INVENTORY_ERROR_VERSION_CONFLICT && version == versionSent) version++;
}
