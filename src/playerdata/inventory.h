#pragma once
// The player's online inventory, one per controller: quantities, expiry, new marks, duplicates,
// purchases, consumption and the expired-item notices.

#include <cstdint>

class qvMarketplaceItem;
class qvCurrencyBalance;

constexpr int INVENTORY_CONTROLLERS = 4;

// Expiration types.
constexpr uint32_t INVENTORY_EXPIRY_COUNTED = 1;
constexpr uint32_t INVENTORY_EXPIRY_USAGE = 2;
constexpr uint32_t INVENTORY_EXPIRY_RENTAL = 3;
constexpr uint32_t INVENTORY_EXPIRY_DATE = 4;

// The currency ids of the game's currency slots 0 to 4 (slot 0: none).
constexpr int INVENTORY_CURRENCY_SLOTS = 5;
// Its slot, 0 for an id outside the table.
uint32_t Inventory_GetCurrencyIndex(uint32_t currencyId);

// The item table and the balances of each controller, the local copy of what the marketplace
// says the player owns.
constexpr int INVENTORY_ITEM_SLOTS = 2500;
// One slot is never filled: a new item finds the table full at this many.
constexpr uint32_t INVENTORY_ITEM_MAX = 2499;
constexpr int INVENTORY_CURRENCY_ENTRIES = 32;
constexpr int INVENTORY_CUSTOM_DATA_SIZE = 64;
constexpr uint32_t INVENTORY_NO_EXPIRY = 0xFFFFFFFFu;
constexpr int64_t INVENTORY_NO_DURATION = 0x7FFFFFFFFFFFFFFF;
constexpr uint32_t INVENTORY_MTX_BIT = 0x40000000u;
constexpr uint8_t INVENTORY_SEEN_BIT = 0x02;
// Upload flags of a slot.
constexpr uint8_t INVENTORY_UPLOAD_DUE = 0x04;
constexpr uint8_t INVENTORY_UPLOAD_IN_FLIGHT = 0x08;
constexpr uint32_t INVENTORY_DOUBLE_XP_ITEM = 0x10001B4;
constexpr uint32_t INVENTORY_DOUBLE_LP_ITEM = 0x10001BA;
constexpr uint32_t INVENTORY_LOOT_ROLL_ITEM = 0x100019D;
constexpr uint32_t INVENTORY_ANY_SOURCE = 7;
// The enable setting: the table answers as ready, and changes nothing, while it is 0.
constexpr uint32_t INVENTORY_DVAR_ENABLED = 0x0036436B;

// A fetch record's result: 0 never asked, 1 due, 2 running, 3 done.
constexpr uint32_t INVENTORY_RESULT_DONE = 3;

struct InventoryItemHead {
  uint32_t itemId;
  uint32_t quantity;
  uint32_t expiryTime;
  uint32_t pad;
  int64_t duration;
  uint16_t version;
  uint16_t pad2;
  int32_t itemSource;
};
static_assert(sizeof(InventoryItemHead) == 32, "an item's head is 32 bytes");

struct InventoryItem {
  InventoryItemHead head;
  uint8_t customData[INVENTORY_CUSTOM_DATA_SIZE];
  uint8_t customDataLength;
};
void InventoryItem_Clear(InventoryItem* item);

struct InventoryListEntry {
  uint32_t itemId;
  uint32_t expirationType;
  uint64_t value;  // the quantity or expiry time (low half) or the duration, by expiration type
};
static_assert(sizeof(InventoryListEntry) == 16, "a listing entry is 16 bytes");

// Setting up: every controller's tables cleared.
void Inventory_ClearTables();
void Inventory_ClearController(int controller);
// Whether the fetch of the items (or of the balances) has finished; set by the fetches.
void Inventory_SetFetchResult(int controller, bool items, uint32_t result);

bool Inventory_IsEnabled();
bool Inventory_IsReady(int controller);
uint32_t Inventory_GetBaseItemId(uint32_t itemId);
bool Inventory_FindItem(int controller, uint32_t itemId, bool respectOverflow);
bool Inventory_FindItemEither(int controller, uint32_t itemId, bool respectOverflow);
bool Inventory_GetExpiryState(int controller, int slot);
uint32_t Inventory_GetItemQuantity(int controller, uint32_t itemId, bool excludeOverflow);
uint32_t Inventory_GetItemExpirationType(int controller, uint32_t itemId);
uint32_t Inventory_GetItemExpiryTime(int controller, uint32_t itemId);
int64_t Inventory_GetItemDuration(int controller, uint32_t itemId);
int64_t Inventory_GetDoubleXPDuration(int controller);
int64_t Inventory_GetDoubleLPDuration(int controller);
int32_t Inventory_GetItemRarity(uint32_t itemId);
bool Inventory_IsPawnableItem(uint32_t itemId);
bool Inventory_IsLootRollItem(uint32_t itemId);
bool Inventory_IsSeenOnArrival(uint32_t itemId);
// Adding one of these boosts refreshes the double-XP flag.
bool Inventory_IsBoostItem(uint32_t itemId);
// out holds INVENTORY_ITEM_SLOTS ids.
int Inventory_GetNewItems(int controller, uint32_t* out);
int Inventory_ListItems(int controller, InventoryListEntry* out, int max, int skip, uint32_t sourceFilter);
// Armory items only (pages of INVENTORY_ARMORY_PAGE through the listing), less one copy for each
// loot-overflow entry naming a counted item; any other item so named is left out.
constexpr int INVENTORY_ARMORY_PAGE = 300;
constexpr uint32_t INVENTORY_LOOT_SOURCE = 1;
int Inventory_ListArmoryItems(int controller, InventoryListEntry* out, int max, int skip, uint32_t sourceFilter);
int Inventory_ListExpiredItems(int controller, uint32_t* out, int max);
int Inventory_FindCurrency(int controller, uint32_t currencyId, qvCurrencyBalance* out);
uint32_t Inventory_GetCurrencyBalance(int controller, uint32_t currencySlot);
const InventoryItem* Inventory_GetItemSlot(int controller, int slot);
uint32_t Inventory_GetItemCount(int controller);
uint32_t Inventory_GetPendingUploadCount();
// The custom-data uploads (one item a task): the first due slot's item goes into the update and
// is marked in flight; false when none is due. Its end clears the mark; a failure makes it due
// again, and a version conflict also raises the version when it is still the one sent.
class qvMarketplaceItemUpdate;
constexpr uint32_t INVENTORY_ERROR_VERSION_CONFLICT = 8004;
bool Inventory_TakeNextUpload(int controller, qvMarketplaceItemUpdate* update);
void Inventory_OnUploadEnded(int controller, uint32_t itemId, uint16_t versionSent, bool success, uint32_t errorCode);
uint8_t Inventory_GetUploadFlags(int controller, int slot);

int Inventory_StoreItem(int controller, const InventoryItemHead& head, bool markNew, const uint8_t* customData,
                        uint32_t customDataLength);
InventoryItemHead Inventory_ItemFromResult(const qvMarketplaceItem& result);
int Inventory_StoreItemResult(int controller, const qvMarketplaceItem& result, bool markNew);
int Inventory_GrantItem(int controller, uint32_t itemId, uint32_t quantity);
void Inventory_SetItemQuantity(int controller, uint32_t itemId, uint32_t quantity);
void Inventory_RemoveItem(int controller, uint32_t itemId);
void Inventory_ConsumePlayTime(int controller, uint32_t seconds);
void Inventory_MarkItemSeen(int controller, uint32_t itemId);
void Inventory_MarkItemUnseen(int controller, uint32_t itemId);
void Inventory_MarkAllItemsSeen(int controller);
void Inventory_SetCurrencyBalance(int controller, uint32_t currencyId, uint32_t balance);

// The lobby's pushes: items changed, balances changed, items granted to a player.
void Inventory_OnItemsUpdated(int controller, uint32_t count, const qvMarketplaceItem* items);
void Inventory_OnCurrenciesUpdated(int controller, uint32_t count, const qvCurrencyBalance* balances);
void Inventory_OnItemsGranted(uint64_t userId, uint32_t count, const qvMarketplaceItem* items);
// The same pushes as the lobby's handler hands them on: an item list or balances for a
// controller (-1, no local user's: nothing), a grant of expired-item ids or an inventory event
// for a player id (no local user's: nothing). The lobby's extra numbers are its own.
void Inventory_OnItemListPush(int controller, uint32_t count, const qvMarketplaceItem* items);
void Inventory_OnItemRecordsPush(int controller, uint32_t count, const qvCurrencyBalance* balances);
void Store_OnItemsGranted(uint64_t playerId, uint32_t value, uint32_t count, const uint32_t* itemIds);
void Store_OnInventoryEventPush(uint64_t playerId, uint32_t value, uint32_t count, const qvMarketplaceItem* items);

// Expired items shown to the player before they are removed: three wrappers per controller's
// user, each a set of ids the player acknowledges, then sent to the marketplace.
constexpr int INVENTORY_EXPIRED_WRAPPERS = 3;
constexpr int INVENTORY_EXPIRED_WRAPPER_IDS = 128;
constexpr uint32_t INVENTORY_DVAR_NO_NEW_WRAPPERS = 0xC59A68B3;
enum ExpiredWrapperState : uint32_t {
  INVENTORY_WRAPPER_FREE,
  INVENTORY_WRAPPER_SHOWN,
  INVENTORY_WRAPPER_ACKNOWLEDGED,
  INVENTORY_WRAPPER_SENDING,
};
struct ExpiredItemsWrapper {
  uint32_t itemIds[INVENTORY_EXPIRED_WRAPPER_IDS];
  uint32_t count;
  uint32_t state;
};

// A due, running or done operation and its retries.
struct InventoryTaskRecord {
  uint8_t busy;
  uint32_t attempts;
  uint32_t startTime;  // ms
  uint32_t result;     // 0 never requested, 1 due, 2 running, 3 done
};
constexpr uint32_t INVENTORY_BACKOFF_CAP_SECONDS = 60;
bool InventoryTask_Claim(InventoryTaskRecord* record);
bool InventoryTask_BackoffElapsed(const InventoryTaskRecord* record, uint32_t capSeconds);
void InventoryTask_Reset(InventoryTaskRecord* record);
uint8_t InventoryTask_IsBusy(const InventoryTaskRecord* record);

void Inventory_OnExpiredItems(uint64_t userId, uint32_t count, const uint32_t* itemIds);
bool Inventory_CheckExpiredItems(int controller);
// After an online game session: the expiry check (nothing outside an online game).
void Inventory_OnSessionEnded(int controller);
void Inventory_AcknowledgeExpiredItemsWrapper(int controller, int wrapper);
int Inventory_CountExpiredWrappers(int controller, uint32_t state);
const ExpiredItemsWrapper* Inventory_GetExpiredItemsWrapper(int controller, int wrapper);
void Inventory_ResetExpiredItems(int controller);
// The frame's step: controller 0's first acknowledged wrapper is sent once the back-off allows.
void Inventory_SendExpiredAcknowledgements();
// The acknowledgement's answer.
void Inventory_OnExpiredAcknowledged(int controller, bool success);
// Marketplace task 50 with the ids (a type-17 task); whether it started.
bool Inventory_StartExpiredAcknowledgement(int controller, const uint32_t* itemIds, uint32_t count);

// The inventory's online tasks: fetches of the balances and of the item list (pages of 100),
// retried with a back-off, polled each frame.
constexpr uint32_t INVENTORY_TASK_CURRENCY_FETCH = 1;
constexpr uint32_t INVENTORY_TASK_ITEM_FETCH = 2;
constexpr uint32_t INVENTORY_TASK_CONSUME = 3;
constexpr uint32_t INVENTORY_TASK_CUSTOM_DATA = 4;
constexpr uint32_t INVENTORY_TASK_ACKNOWLEDGE = 17;
constexpr uint32_t INVENTORY_TASK_CRUSH = 18;
constexpr uint32_t INVENTORY_TASK_EXPIRY_NOTICE = 19;
constexpr uint32_t INVENTORY_TASK_PURCHASE = 23;
constexpr uint32_t INVENTORY_PAGE_SIZE = 100;
constexpr uint32_t INVENTORY_DVAR_FETCH_TIMEOUT = 0x6A931A8E;
constexpr uint32_t INVENTORY_DVAR_TASK_TIMEOUT = 0xF179CEA3;
struct OnlineTask;
void Inventory_Initialize();
void Inventory_ResetController(int controller);
void Inventory_RequestInitialFetch(int controller);
// While a match is played only the pump runs.
void Inventory_Frame(bool matchRunning);
void Inventory_PumpTasks();
// Uploads the next due item's custom data once the item list is complete; false when nothing
// started.
bool Inventory_StartCustomDataUpload(int controller);
// Consumes that much of a held item (at most what is held); the held quantity falls, or the item
// goes, once the server confirmed. False when nothing started.
bool Inventory_ConsumeItem(int controller, uint32_t itemId, uint32_t quantity);
// Crushing pawnable items into XP: it succeeds once the task and the server's currency and item
// pushes for the crushed ids have all arrived.
constexpr int INVENTORY_CRUSH_MAX = 128;
struct InventoryCrushPair {
  uint32_t itemId;
  uint32_t quantity;
};
bool Inventory_CrushItems(int controller, const InventoryCrushPair* pairs, int count);
bool Inventory_CrushDuplicateItems(int controller);
bool Inventory_HasDuplicateItemsToCrush(int controller);
// The pushes' part in a running crush.
void Inventory_OnCrushCurrencies(int controller);
void Inventory_OnCrushItem(int controller, uint32_t itemId);
void Inventory_ClearCrushState(int controller);
// Buys with an in-game currency; the answer's balances and items go into the tables.
bool Inventory_PurchaseItem(int controller, uint32_t itemId, uint32_t quantity);
// The expiry notification (task 49) is sent by the frame once claimed.
void Inventory_RequestExpiryNotice(int controller);
// Polls a set whose tasks keep InventoryTaskRecords: stops at the first still running; a failed
// one is due again, a successful one done with its attempts reset; each ended task is released,
// then `done` hears of it.
struct OnlineTaskSet;
struct InventoryTaskCallbacks {
  InventoryTaskRecord* (*record)(int controller, uint32_t type);
  int (*poll)(OnlineTask* task);
  void (*done)(int controller, uint32_t type, bool success);
};
void InventoryTask_PumpSet(OnlineTaskSet* set, const InventoryTaskCallbacks& calls);
bool Inventory_StartTask(OnlineTask* task);
void Inventory_StartCurrencyFetch(int controller);
void Inventory_StartItemFetch(int controller, uint32_t page);
// The menus' "inventory" events: new expired items shown in a wrapper, "changed" for an item
// (0: the whole inventory) and a task's result. The UI installs the senders (none: the menus
// are not told).
constexpr int INVENTORY_EVENT_EXPIRED_ITEMS = 0;
constexpr int INVENTORY_EVENT_CHANGED = 2;
constexpr int INVENTORY_EVENT_TASK_RESULT = 3;
void Inventory_SendEvent(int controller, int eventType, uint32_t itemId);
void Inventory_SendExpiredItems(int controller, int wrapper, uint32_t count, uint32_t lastItemId);
void Inventory_SendTaskResult(int controller, int taskType, bool success);
struct InventoryEventSenders {
  void (*event)(int controller, int eventType, uint32_t itemId);
  void (*taskResult)(int controller, int taskType, bool success);
  // The wrapper that took them, how many ids the push gave, the last of them.
  void (*expiredItems)(int controller, int wrapper, uint32_t count, uint32_t lastItemId);
};
void Inventory_SetEventSenders(const InventoryEventSenders& senders);

InventoryTaskRecord* Inventory_GetTaskRecord(int controller, uint32_t type);
uint8_t Inventory_IsTaskBusy(int controller, uint32_t type);
// The balances' table as the currency fetch fills it: its 32 entries and its count.
qvCurrencyBalance* Inventory_GetCurrencyEntries(int controller, uint32_t** count);
