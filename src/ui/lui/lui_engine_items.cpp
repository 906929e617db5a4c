// The Engine library's item rows: GUIDs travel as "0x%x" texts because script numbers are
// 32-bit floats; the inventory, loot service and lock states belong to the player data.

#include <cinttypes>
#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "database/db_stringtable.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/loot.h"
#include "playerdata/stats_table.h"
#include "playerdata/unlocks.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_engine_items.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// These paths are named arrays because LookupCostumeColumn takes its table as a template argument,
// and a string literal cannot be one.
constexpr char LUI_COSTUME_TABLE[] = "mp/costumeIdTable.csv";
constexpr int LUI_COSTUME_GUID_COLUMN = 7;
constexpr char LUI_COSTUME_OVERRIDE_TABLE[] = "mp/CostumeOverrideTable.csv";
constexpr int LUI_COSTUME_OVERRIDE_GUID_COLUMN = 2;

// Script floats hold whole numbers exactly only up to 16777216: sent as a number, 0x01000001 would
// arrive as 0x01000000 and name another item.
void PushGuid(lua_State* L, uint32_t guid) { LUI_PushHex32(L, guid); }

void PushDecimal(lua_State* L, int32_t value) {
  char text[16];
  // The longest value, -2147483648, takes 12 bytes with its terminator.
  snprintf(text, sizeof(text), "%d", value);
  lua_pushstring(L, text);
}

void PushDecimal64(lua_State* L, uint64_t value) {
  char text[24];
  // The largest 64-bit value has 20 digits, so 24 bytes are enough.
  snprintf(text, sizeof(text), "%" PRIu64, value);
  lua_pushstring(L, text);
}

// A listing's count argument within the listing's buffer.
int ListCountArg(lua_State* L, int index) {
  const int count = LUI_ToIntArg(L, index);
  // The inventory fills the caller's array of INVENTORY_ARMORY_PAGE records, so the script's count
  // is held between 0 and that size before it is used as a limit.
  if (count < 0) return 0;
  return count > INVENTORY_ARMORY_PAGE ? INVENTORY_ARMORY_PAGE : count;
}

// A count another module gave, within the buffer it filled.
int WithinBuffer(int count, int size) { return count < 0 ? 0 : count > size ? size : count; }

// The listing rows' arguments (controller, count, start) and their records.
int ListRecords(lua_State* L, InventoryListEntry* records) {
  // Arguments beyond the third are tolerated. The caller's records array needs room for
  // INVENTORY_ARMORY_PAGE entries, the limit that both the request and the returned count are held
  // to.
  LUI_CheckArgKinds(L, "nnn", false);
  const int count = Inventory_ListArmoryItems(LUI_ToIntArg(L, 1), records, ListCountArg(L, 2), LUI_ToIntArg(L, 3),
                                              INVENTORY_ANY_SOURCE);
  return WithinBuffer(count, INVENTORY_ARMORY_PAGE);
}

// ---- item references and tables ----

int GetItemGUIDFromReference(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  PushGuid(L, LiveStorage_GetItemIdForName(LUI_ToStringArg(L, 1)));
  return 1;
}

int GetRawItemGUID(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  PushGuid(L, ItemGuid_Raw(LUI_ToItemGuidArg(L, 1)));
  return 1;
}

int LookupStatsTableColumnForGUID(lua_State* L) {
  LUI_CheckArgKinds(L, "sn", true);
  const uint32_t raw = ItemGuid_Raw(LUI_ToItemGuidArg(L, 1));
  // A raw id of 0 skips the lookup. The script gets an empty text for it and for a missing cell,
  // so it can treat the result as a string without testing for nil.
  const char* cell = raw ? LiveStorage_GetItemColumn(raw, LUI_ToIntArg(L, 2)) : nullptr;
  lua_pushstring(L, cell ? cell : "");
  return 1;
}

// One body serves both costume tables; the table and its key column are fixed per instance, and
// the script's number picks the column to read.
template <const char* table, int keyColumn>
int LookupCostumeColumn(lua_State* L) {
  LUI_CheckArgKinds(L, "sn", false);
  char key[ITEM_GUID_TEXT_SIZE];
  // The tables are searched by text, so the raw id is first written in the form that
  // ItemGuid_ToText gives. A stored key spelled otherwise would not match.
  ItemGuid_ToText(ItemGuid_Raw(LUI_ToItemGuidArg(L, 1)), key);
  LUI_PushString(L, StringTable_LookupIfLoaded(table, keyColumn, key, LUI_ToIntArg(L, 2)));
  return 1;
}

// Both lock-state rows return these three values in this order: the state's name, its number and
// the description, which is an empty text instead of null.
int PushLockState(lua_State* L, int state, const char* description) {
  lua_pushstring(L, LiveStorage_GetLockStateName(state));
  LUI_PushInt(L, state);
  lua_pushstring(L, description ? description : "");
  return 3;
}

int GetItemLockState(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", true);
  const int controller = LUI_ToIntArg(L, 1);
  const uint32_t guid = LUI_ToItemGuidArg(L, 2);
  // A GUID of 0 names no item and raises an error here, while the row below, which takes a
  // reference, makes no such test.
  if (!guid) LUI_RaiseEmptyError(L);
  // Lock states are asked for by local client, not by controller, so the script's controller is
  // translated first.
  const int localClient = LUI_LocalClientOfController(controller);
  return PushLockState(L, LiveStorage_GetItemLockStateById(localClient, guid), LiveStorage_GetLockDescription(localClient, guid));
}

int GetItemLockStateByItemRef(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", false);
  const int controller = LUI_ToIntArg(L, 1);
  const char* reference = LUI_ToStringArg(L, 2);
  const int localClient = LUI_LocalClientOfController(controller);
  // The state is looked up by name and the description by id; both come from the same reference,
  // so they describe the same item.
  return PushLockState(L, LiveStorage_GetItemLockStateByName(localClient, reference),
                       LiveStorage_GetLockDescription(localClient, LiveStorage_GetItemIdForName(reference)));
}

// The player data holds two overflow GUIDs: another index has none to give.
int GetOverflowLootGuid(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  const int index = LUI_ToIntArg(L, 2);
  // Tested before the array is read. Returning no result gives the script nil, which differs from
  // a stored GUID of 0.
  if (index < 0 || index >= LOOT_OVERFLOW_COUNT) return 0;
  uint32_t guids[LOOT_OVERFLOW_COUNT];
  LiveStorage_GetLootOverflow(LUI_ToIntArg(L, 1), guids);
  PushGuid(L, guids[index]);
  return 1;
}

int SetOverflowLootGuid(lua_State* L) {
  LUI_CheckArgKinds(L, "nns", true);
  const int index = LUI_ToIntArg(L, 2);
  // An index outside the overflow slots is ignored without an error, so the script cannot tell
  // from the call whether anything was stored.
  if (index >= 0 && index < LOOT_OVERFLOW_COUNT) LiveStorage_SetLootOverflow(LUI_ToIntArg(L, 1), index, LUI_ToItemGuidArg(L, 3));
  return 0;
}

// ---- inventory ----

int GetItemQuantity(lua_State* L) {
  LUI_CheckArgKinds(L, "nsb", true);
  const uint32_t quantity = Inventory_GetItemQuantity(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2), LUI_ToBoolArg(L, 3));
  // The unsigned quantity is capped before the cast: 3000000000 becomes 2147483647 instead of a
  // negative number.
  LUI_PushInt(L, quantity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(quantity));
  return 1;
}

int GetAllItems(lua_State* L) {
  InventoryListEntry records[INVENTORY_ARMORY_PAGE];
  const int count = ListRecords(L, records);
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; i++) {
    // Keeps the low 32 bits of the 64-bit value, so 0x100000005 becomes 5. The quantity,
    // expiryDuration and expireDateTime fields all carry this number, whatever the item's
    // expiration type; GetArmoryItems is the listing that tells the kinds apart.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(records[i].value));
    lua_createtable(L, 0, 4);
    PushGuid(L, records[i].itemId);
    // lua_setfield pops the value and leaves the entry on top, so each field finds the entry at -2
    // again. The closing lua_rawseti then pops the entry into the list.
    lua_setfield(L, -2, "guid");
    LUI_PushInt(L, low);
    lua_setfield(L, -2, "quantity");
    PushDecimal(L, low);
    lua_setfield(L, -2, "expiryDuration");
    PushDecimal(L, low);
    lua_setfield(L, -2, "expireDateTime");
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int GetArmoryItems(lua_State* L) {
  InventoryListEntry records[INVENTORY_ARMORY_PAGE];
  const int count = ListRecords(L, records);
  // Indexed by the expiration type itself, so the order must follow the INVENTORY_EXPIRY_
  // constants; a new type needs its key at the matching position.
  static constexpr const char* kValueKeys[] = {nullptr, "quantity", "usageDuration", "rentalDuration", "expireDateTime"};
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; i++) {
    const InventoryListEntry& r = records[i];
    lua_createtable(L, 0, 4);
    PushGuid(L, r.itemId);
    lua_setfield(L, -2, "guid");
    LUI_PushInt(L, LiveStorage_GetItemSource(r.itemId));
    lua_setfield(L, -2, "type");
    LUI_PushUnsigned(L, r.expirationType);
    lua_setfield(L, -2, "expirationType");
    // Counts go out as numbers, while durations and dates go out as decimal text: as a script
    // float, 1700000001 would turn into 1700000000. An entry of any other type has no value field,
    // just guid, type and expirationType.
    if (r.expirationType == INVENTORY_EXPIRY_COUNTED) {
      LUI_PushInt(L, static_cast<int32_t>(static_cast<uint32_t>(r.value)));
      lua_setfield(L, -2, kValueKeys[r.expirationType]);
    } else if (r.expirationType >= INVENTORY_EXPIRY_USAGE && r.expirationType <= INVENTORY_EXPIRY_DATE) {
      PushDecimal64(L, r.value);
      lua_setfield(L, -2, kValueKeys[r.expirationType]);
    }
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// Adds up slots over all pages of loot items: a counted item takes as many slots as its count, any
// other item takes one. A stack of 5 and two timed items make 7.
int GetArmorySlotsUsed(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  const int controller = LUI_ToIntArg(L, 1);
  InventoryListEntry records[INVENTORY_ARMORY_PAGE];
  // The sum is 64 bits wide because several 32-bit counts can exceed an int; it is capped to
  // INT32_MAX only when pushed.
  int64_t used = 0;
  // The table holds at most INVENTORY_ITEM_SLOTS items, so the pages end.
  for (int skip = 0;; skip += INVENTORY_ARMORY_PAGE) {
    // Asks for loot items alone, unlike the two listings, which pass INVENTORY_ANY_SOURCE.
    const int count = Inventory_ListArmoryItems(controller, records, INVENTORY_ARMORY_PAGE, skip, INVENTORY_LOOT_SOURCE);
    for (int i = 0; i < WithinBuffer(count, INVENTORY_ARMORY_PAGE); i++) {
      used += records[i].expirationType == INVENTORY_EXPIRY_COUNTED ? static_cast<uint32_t>(records[i].value) : 1;
    }
    // A page that is not full is the last one. If a page held 100 records, 250 items would come as
    // 100, 100 and 50, and exactly 200 would need a third, empty page to end. A negative count
    // ends the loop too, after adding nothing.
    if (count < INVENTORY_ARMORY_PAGE) break;
  }
  LUI_PushInt(L, used > INT32_MAX ? INT32_MAX : static_cast<int32_t>(used));
  return 1;
}

int GetNewItems(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  // Static, so the whole-table buffer does not sit on the stack. Each call overwrites it, so the
  // ids are copied into the Lua table before returning.
  static uint32_t guids[INVENTORY_ITEM_SLOTS];
  const int count = WithinBuffer(Inventory_GetNewItems(LUI_ToIntArg(L, 1), guids), INVENTORY_ITEM_SLOTS);
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; i++) {
    PushGuid(L, guids[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int ClearNewFlag(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", true);
  Inventory_MarkItemSeen(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2));
  return 0;
}

int GetItemRarity(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  const uint32_t guid = LUI_ToItemGuidArg(L, 1);
  // An item that cannot be named raises an error here, while IsPawnableItem simply answers false
  // for it.
  if (!guid) LUI_RaiseEmptyError(L);
  LUI_PushInt(L, Inventory_GetItemRarity(guid));
  return 1;
}

int PurchaseItem(lua_State* L) {
  LUI_CheckArgKinds(L, "nsn", true);
  const int quantity = LUI_ToIntArg(L, 3);
  // The quantity is tested first, so the purchase is not attempted for 0 or less, and the cast
  // cannot turn -1 into 4294967295. ConsumeItem uses the same guard.
  LUI_PushBool(L, quantity > 0 && Inventory_PurchaseItem(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2),
                                                         static_cast<uint32_t>(quantity)));
  return 1;
}

int IsPawnableItem(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  const uint32_t guid = LUI_ToItemGuidArg(L, 1);
  LUI_PushBool(L, guid && Inventory_IsPawnableItem(guid));
  return 1;
}

int CrushItem(lua_State* L) {
  LUI_CheckArgKinds(L, "nsn", true);
  const int quantity = LUI_ToIntArg(L, 3);
  // The pair is built before the quantity is tested, so it can briefly hold a huge value made from
  // a negative number; the test on the next line keeps such a pair from being passed on.
  const InventoryCrushPair pair = {LUI_ToItemGuidArg(L, 2), static_cast<uint32_t>(quantity)};
  // The inventory takes a list of pairs, and this row sends a list of one.
  LUI_PushBool(L, quantity > 0 && Inventory_CrushItems(LUI_ToIntArg(L, 1), &pair, 1));
  return 1;
}

int CrushDuplicateItems(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  LUI_PushBool(L, Inventory_CrushDuplicateItems(LUI_ToIntArg(L, 1)));
  return 1;
}

int HasDuplicateItemsToCrush(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  LUI_PushBool(L, Inventory_HasDuplicateItemsToCrush(LUI_ToIntArg(L, 1)));
  return 1;
}

int ConsumeItem(lua_State* L) {
  LUI_CheckArgKinds(L, "nsn", true);
  const int quantity = LUI_ToIntArg(L, 3);
  LUI_PushBool(L, quantity > 0 && Inventory_ConsumeItem(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2),
                                                        static_cast<uint32_t>(quantity)));
  return 1;
}

// The boost is chosen by the template argument, so each boost's row asks for its own duration. It
// travels as decimal text because a script float would round large values.
template <int64_t (*duration)(int)>
int GetBoostExpiryDuration(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  PushDecimal64(L, static_cast<uint64_t>(duration(LUI_ToIntArg(L, 1))));
  return 1;
}

// Gives the same kind of number as the expirationType field of GetArmoryItems, so a script can
// choose between the duration and the date for a single item.
int GetItemExpirationType(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", false);
  LUI_PushUnsigned(L, Inventory_GetItemExpirationType(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2)));
  return 1;
}

int GetItemExpiryDuration(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", false);
  const int64_t duration = Inventory_GetItemDuration(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2));
  char text[24];
  // Printed as signed, so a negative duration keeps its sign in the text.
  snprintf(text, sizeof(text), "%" PRId64, duration);
  lua_pushstring(L, text);
  return 1;
}

int GetItemExpirationDateTime(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", false);
  PushDecimal64(L, Inventory_GetItemExpiryTime(LUI_ToIntArg(L, 1), LUI_ToItemGuidArg(L, 2)));
  return 1;
}

int GetItemTypeByReference(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  const uint32_t guid = LiveStorage_GetItemIdForName(LUI_ToStringArg(L, 1));
  // A reference that resolves to no item has type 0, without asking for its source. The GUID
  // version below answers the same way for a GUID of 0.
  LUI_PushInt(L, guid ? LiveStorage_GetItemSource(guid) : 0);
  return 1;
}

int GetItemTypeByGuid(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  const uint32_t guid = LUI_ToItemGuidArg(L, 1);
  LUI_PushInt(L, guid ? LiveStorage_GetItemSource(guid) : 0);
  return 1;
}

int IsItemLootRoll(lua_State* L) {
  LUI_CheckArgKinds(L, "s", true);
  LUI_PushBool(L, Inventory_IsLootRollItem(LUI_ToItemGuidArg(L, 1)));
  return 1;
}

int IsItemUsableForPlayer(lua_State* L) {
  LUI_CheckArgKinds(L, "ns", true);
  const uint32_t guid = LiveStorage_GetItemIdForName(LUI_ToStringArg(L, 2));
  // Usable here means that the controller's inventory holds the item. The first test keeps an
  // unresolved reference from being searched for as item 0.
  LUI_PushBool(L, guid && Inventory_FindItem(LUI_ToIntArg(L, 1), guid, false));
  return 1;
}

int AcknowledgeExpiredItemsWrapper(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  const int notice = LUI_ToIntArg(L, 2);
  Inventory_AcknowledgeExpiredItemsWrapper(LUI_ToIntArg(L, 1), notice);
  return 0;
}

int GetExpiredItemsWrapperIDs(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  const int controller = LUI_ToIntArg(L, 1);
  lua_newtable(L);
  // With no shown wrapper the new table is returned empty, so the script can loop over the result
  // without a nil test.
  if (Inventory_CountExpiredWrappers(controller, INVENTORY_WRAPPER_SHOWN) <= 0) return 1;
  int key = 1;
  for (int i = 0; i < INVENTORY_EXPIRED_WRAPPERS; i++) {
    const ExpiredItemsWrapper* w = Inventory_GetExpiredItemsWrapper(controller, i);
    // The key advances only for shown wrappers, so the list has no gaps, while the value stays the
    // wrapper's own index. If wrappers 0 and 2 are shown, the script gets {0, 2} and can pass
    // either number to GetExpiredItemsWrapperData.
    if (w && w->state == INVENTORY_WRAPPER_SHOWN) LUI_SetArrayInt(key++, i, L);
  }
  return 1;
}

int GetExpiredItemsWrapperData(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  const ExpiredItemsWrapper* w = Inventory_GetExpiredItemsWrapper(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2));
  lua_newtable(L);
  // An index without a wrapper gives an empty table, just as a wrapper with no items does.
  if (!w) return 1;
  // The count is held to the size of itemIds, so the loop cannot read past the array.
  const int count = WithinBuffer(static_cast<int>(w->count), INVENTORY_EXPIRED_WRAPPER_IDS);
  for (int i = 0; i < count; i++) {
    PushGuid(L, w->itemIds[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// ---- loot ----

int OpenSupplyDrop(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  Loot_OpenSupplyDrop(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2));
  return 0;
}

int CanOpenSupplyDrop(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  LUI_PushBool(L, Loot_CanOpenSupplyDrop(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2)));
  return 1;
}

int GetSupplyDropPrice(lua_State* L) {
  LUI_CheckArgKinds(L, "n", true);
  // The price pairs a currency type with an amount, so both fields are sent together; the amount
  // means little without its type.
  const LootPrice price = Loot_GetSupplyDropDisplayPrice(LUI_ToIntArg(L, 1));
  lua_createtable(L, 0, 2);
  LUI_SetFieldInt("type", price.currencyType, L);
  LUI_SetFieldInt("amount", price.amount, L);
  return 1;
}

int CanClaimItemSetReward(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  LUI_PushBool(L, LootService_CanClaimItemSet(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2)));
  return 1;
}

int ClaimItemSetReward(lua_State* L) {
  LUI_CheckArgKinds(L, "nn", false);
  LUI_PushBool(L, LootService_ClaimItemSet(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2)));
  return 1;
}

int GetLastReportedPlayTime(lua_State* L) {
  // This row and the next check no arguments, so whatever the script passes is ignored.
  LUI_PushInt(L, Loot_GetLastReportedPlayTime());
  return 1;
}

int GetLastActivityRewards(lua_State* L) {
  LUI_PushInt(L, Loot_GetLastActivityRewards());
  return 1;
}

// The loot service's events to the controller's local client.
void SendLootEvent(int controller, int lootEventType, uint32_t itemId) {
  lua_State* L = LUI_GetLuaState();
  const int client = CL_GetLocalClientForController(controller);
  // LUI_BeginEvent stands last in the test because it opens an event that must be closed by
  // LUI_EndEvent. Without a Lua state or a local client nothing is opened, and the event is
  // dropped.
  if (!L || client < 0 || !LUI_BeginEvent(client, "loot", L)) return;
  char guid[16];
  snprintf(guid, sizeof(guid), "0x%x", itemId);
  LUI_SetFieldString("itemGUID", guid, L);
  LUI_SetFieldInt("lootEventType", lootEventType, L);
  LUI_EndEvent(L);
}

// The inventory's "inventory" events to the controller's local client.
bool BeginInventoryEvent(int controller, int eventType, lua_State** out) {
  lua_State* L = LUI_GetLuaState();
  const int client = CL_GetLocalClientForController(controller);
  // When this returns false no event is open and the caller's pointer is untouched. When it
  // returns true the caller owes an LUI_EndEvent on the state it was given, after adding its own
  // fields.
  if (!L || client < 0 || !LUI_BeginEvent(client, "inventory", L)) return false;
  LUI_SetFieldInt("inventoryEventType", eventType, L);
  LUI_SetFieldBool("dispatchChildren", true, L);
  *out = L;
  return true;
}

void SendInventoryEvent(int controller, int eventType, uint32_t itemId) {
  lua_State* L = nullptr;
  // The event type and the dispatch flag are already set at this point, so the senders add only
  // what is particular to them.
  if (!BeginInventoryEvent(controller, eventType, &L)) return;
  char guid[16];
  snprintf(guid, sizeof(guid), "0x%x", itemId);
  LUI_SetFieldString("itemGUID", guid, L);
  LUI_EndEvent(L);
}

void SendExpiredItems(int controller, int wrapper, uint32_t count, uint32_t lastItemId) {
  lua_State* L = nullptr;
  if (!BeginInventoryEvent(controller, INVENTORY_EVENT_EXPIRED_ITEMS, &L)) return;
  LUI_SetFieldInt("inventoryWrapperID", wrapper, L);
  // The event carries the wrapper's number, how many items it covers and only the last item's
  // GUID; the script reads the full list through GetExpiredItemsWrapperData.
  LUI_SetFieldInt("inventoryNumItems", static_cast<int>(count), L);
  char guid[16];
  snprintf(guid, sizeof(guid), "0x%x", lastItemId);
  LUI_SetFieldString("itemGUID", guid, L);
  LUI_EndEvent(L);
}

void SendInventoryTaskResult(int controller, int taskType, bool success) {
  lua_State* L = nullptr;
  if (!BeginInventoryEvent(controller, INVENTORY_EVENT_TASK_RESULT, &L)) return;
  LUI_SetFieldInt("inventoryTaskType", taskType, L);
  LUI_SetFieldBool("success", success, L);
  LUI_EndEvent(L);
}

// A result's count, unsigned, within its list.
int Listed(uint32_t count) { return count > SUPPLY_DROP_RESULT_MAX ? SUPPLY_DROP_RESULT_MAX : static_cast<int>(count); }

// A null result reports failure: the event still goes out, with success false and without the
// items and currencies fields, so scripts need to test success before reading either list.
void DispatchSupplyDrop(int controller, const SupplyDropResult* result) {
  lua_State* L = LUI_GetLuaState();
  const int client = CL_GetLocalClientForController(controller);
  if (!L || client < 0 || !LUI_BeginEvent(client, "supply_drop", L)) return;
  LUI_SetFieldBool("dispatchChildren", true, L);
  LUI_SetFieldBool("success", result != nullptr, L);
  if (result) {
    // Listed compares while the count is still unsigned, so 0xFFFFFFFF is cut to
    // SUPPLY_DROP_RESULT_MAX instead of turning into -1.
    const int items = Listed(result->itemCount);
    lua_createtable(L, items, 0);
    for (int i = 0; i < items; i++) {
      char guid[16];
      // Upper-case digits here, lower-case in the loot and inventory events: item 0xAB reads
      // "0xAB" in this event and "0xab" in those, so the two texts are not equal as strings.
      snprintf(guid, sizeof(guid), "0x%X", result->items[i]);
      lua_pushstring(L, guid);
      lua_rawseti(L, -2, i + 1);
    }
    // The finished list lies above the event's table, so -2 reaches that table, and the call pops
    // the list. Each list has to be attached before the next one is built.
    lua_setfield(L, -2, "items");
    const int currencies = Listed(result->currencyCount);
    lua_createtable(L, currencies, 0);
    for (int i = 0; i < currencies; i++) {
      lua_createtable(L, 0, 2);
      LUI_SetFieldInt("type", static_cast<int>(result->currencies[i].slot), L);
      LUI_SetFieldInt("amount", result->currencies[i].amount, L);
      // Pops the currency's own table into the list, leaving the list on top for the next round.
      lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "currencies");
  }
  LUI_EndEvent(L);
}

// Makes a new table on each call, so a script that fills one does not affect later answers.
int PushEmptyTable(lua_State* L) {
  lua_newtable(L);
  return 1;
}

// Inventory_ConvertItemToXP and Inventory_CrushItem share one function, so a change to CrushItem
// alters both. The supply package rows answer with fixed values (zero, false, an empty table or
// nothing), which keeps those names callable with steady result types. The null pair ends the
// table.
const LUILibraryRow kItemRows[] = {
    {"GetItemGUIDFromReference", GetItemGUIDFromReference},
    {"GetRawItemGUID", GetRawItemGUID},
    {"LookupStatsTableColumnForGUID", LookupStatsTableColumnForGUID},
    {"LookupCostumeTableColumnForGUID", LookupCostumeColumn<LUI_COSTUME_TABLE, LUI_COSTUME_GUID_COLUMN>},
    {"LookupCostumeOverrideTableColumnForGUID",
     LookupCostumeColumn<LUI_COSTUME_OVERRIDE_TABLE, LUI_COSTUME_OVERRIDE_GUID_COLUMN>},
    {"GetItemLockState", GetItemLockState},
    {"GetItemLockStateByItemRef", GetItemLockStateByItemRef},
    {"GetOverflowLootGuid", GetOverflowLootGuid},
    {"SetOverflowLootGuid", SetOverflowLootGuid},
    {"Inventory_GetItemQuantity", GetItemQuantity},
    {"Inventory_GetAllItems", GetAllItems},
    {"Inventory_GetArmoryItems", GetArmoryItems},
    {"Inventory_GetArmorySlotsUsed", GetArmorySlotsUsed},
    {"Inventory_GetNewItems", GetNewItems},
    {"Inventory_ClearNewFlag", ClearNewFlag},
    {"Inventory_GetItemRarity", GetItemRarity},
    {"Inventory_PurchaseItem", PurchaseItem},
    {"Inventory_IsPawnableItem", IsPawnableItem},
    {"Inventory_ConvertItemToXP", CrushItem},
    {"Inventory_CrushItem", CrushItem},
    {"Inventory_CrushDuplicateItems", CrushDuplicateItems},
    {"Inventory_HasDuplicateItemsToCrush", HasDuplicateItemsToCrush},
    {"Inventory_ConsumeItem", ConsumeItem},
    {"Inventory_GetDoubleXPExpiryDuration", GetBoostExpiryDuration<Inventory_GetDoubleXPDuration>},
    {"Inventory_GetDoubleLPExpiryDuration", GetBoostExpiryDuration<Inventory_GetDoubleLPDuration>},
    {"Inventory_GetItemExpirationType", GetItemExpirationType},
    {"Inventory_GetItemExpiryDuration", GetItemExpiryDuration},
    {"Inventory_GetItemExpirationDateTime", GetItemExpirationDateTime},
    {"Inventory_GetItemTypeByReference", GetItemTypeByReference},
    {"Inventory_GetItemTypeByGuid", GetItemTypeByGuid},
    {"Inventory_IsItemLootRoll", IsItemLootRoll},
    {"Inventory_IsItemUsableForPlayer", IsItemUsableForPlayer},
    {"Inventory_ClearPlayerInventory", LUI_Stub_NoResults},
    {"Inventory_AcknowledgeExpiredItemsWrapper", AcknowledgeExpiredItemsWrapper},
    {"Inventory_GetExpiredItemsWrapperIDs", GetExpiredItemsWrapperIDs},
    {"Inventory_GetExpiredItemsWrapperData", GetExpiredItemsWrapperData},
    {"Loot_OpenSupplyDrop", OpenSupplyDrop},
    {"Loot_CanOpenSupplyDrop", CanOpenSupplyDrop},
    {"Loot_GetSupplyDropPrice", GetSupplyDropPrice},
    {"Loot_CanClaimItemSetReward", CanClaimItemSetReward},
    {"Loot_ClaimItemSetReward", ClaimItemSetReward},
    {"Loot_GetLastReportedPlayTime", GetLastReportedPlayTime},
    {"Loot_GetLastActivityRewards", GetLastActivityRewards},
    {"Loot_GetUnopenedMTXSupplyPackageCount", LUI_Stub_PushZero},
    {"Loot_GetUnopenedTimeSupplyPackageCount", LUI_Stub_PushZero},
    {"Loot_GetUnopenedSupplyPackageCount", LUI_Stub_PushZero},
    {"Loot_GetUnopenedSupplyPackages", PushEmptyTable},
    {"Loot_GetSupplyPackageContent", PushEmptyTable},
    {"Loot_OpenSupplyPackage", LUI_Stub_PushFalse},
    {"Loot_IsSupplyPackageReadyToBeOpen", LUI_Stub_PushFalse},
    {"Loot_FakeGetSupplyPackage", LUI_Stub_NoResults},
    {"Loot_FakePresentFirstSupplyPackage", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

// Until this has run, the loot and inventory modules do not hold these senders. The functions are
// matched to the modules' fields by position, so their order here matters.
void LUI_InstallLootEvents() {
  Loot_SetEventSenders({SendLootEvent, DispatchSupplyDrop});
  Inventory_SetEventSenders({SendInventoryEvent, SendInventoryTaskResult, SendExpiredItems});
}

// The letter at each position names the kind of the argument there: "nsb" wants a number, a string
// and a boolean. With exact the number of arguments must equal the number of letters; otherwise
// extra ones are allowed. Kinds are checked before the count.
void LUI_CheckArgKinds(lua_State* L, const char* kinds, bool exact) {
  int count = 0;
  for (const char* k = kinds; *k; k++) {
    count++;
    if (*k == 'n') LUI_CheckNumberArg(L, count);
    if (*k == 's') LUI_CheckStringArg(L, count);
    if (*k == 'b') LUI_CheckBoolArg(L, count);
  }
  if (exact) LUI_CheckArgCount(L, count);
}

uint32_t LUI_ToItemGuidArg(lua_State* L, int index) {
  // A missing or nil argument becomes 0, the value that several rows treat as no item; anything
  // else must pass the string check before it is parsed.
  if (lua_isnoneornil(L, index)) return 0;
  LUI_CheckStringArg(L, index);
  return ItemGuid_Parse(LUI_ToStringArg(L, index));
}

const LUILibraryRow* LUI_GetEngineItemRows() { return kItemRows; }
