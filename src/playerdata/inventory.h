#pragma once
// The player's online inventory, one per controller: quantities, expiry, new marks, duplicates,
// purchases, consumption and the expired-item notices.

#include <cstdint>

class qvMarketplaceItem;
class qvCurrencyBalance;

constexpr int INVENTORY_CONTROLLERS = 4;
// The listing's buffer: the most records one call returns.
constexpr int INVENTORY_LIST_MAX = 300;
// The most records the listing walks: an inventory that keeps answering full reads past this
// is not walked for ever.
constexpr int INVENTORY_MAX_RECORDS = 30000;
constexpr int INVENTORY_NOTICE_COUNT = 3;
constexpr int INVENTORY_NOTICE_MAX_GUIDS = 32;
constexpr int INVENTORY_MAX_NEW_ITEMS = 256;

// Expiration types.
constexpr uint32_t INVENTORY_EXPIRY_COUNTED = 1;
constexpr uint32_t INVENTORY_EXPIRY_USAGE = 2;
constexpr uint32_t INVENTORY_EXPIRY_RENTAL = 3;
constexpr uint32_t INVENTORY_EXPIRY_DATE = 4;

// Listing kinds.
constexpr int INVENTORY_LIST_ARMORY = 1;
constexpr int INVENTORY_LIST_ALL = 7;

struct InventoryRecord {
  uint32_t guid;
  uint32_t expirationType;
  uint64_t value;  // quantity, duration or date and time, by expiration type
};
static_assert(sizeof(InventoryRecord) == 16, "the listing's records are 16 bytes");

struct InventoryExpiredNotice {
  uint32_t guids[INVENTORY_NOTICE_MAX_GUIDS];
  int32_t count;  // as the service sent it: a reader bounds it by the array
  int32_t state;  // 1 waiting to be seen
};

// Not built yet (the stand-ins answer from what a test set): the inventory's queries and its
// online calls.
void Inventory_ClearNew(int controller, uint32_t guid);
bool Inventory_Consume(int controller, uint32_t guid, int quantity);
int Inventory_CountExpiredNotices(int controller, int kind);
const InventoryExpiredNotice* Inventory_GetExpiredNotices(uint64_t playerId);
const InventoryExpiredNotice* Inventory_GetExpiredNotice(int controller, int notice);
void Inventory_AckExpiredNotice(int controller, int notice);
struct InventoryCrushEntry {
  uint32_t guid;
  int32_t quantity;
};
bool Inventory_Crush(int controller, const InventoryCrushEntry* entries, int count);
bool Inventory_CrushDuplicates(int controller);
bool Inventory_HasDuplicates(int controller);
bool Inventory_FindItem(int controller, uint32_t guid, int flags);
const char* Inventory_GetDoubleXPTimeText(int controller);
const char* Inventory_GetDoubleLPTimeText(int controller);
uint32_t Inventory_GetExpirationType(int controller, uint32_t guid);
int32_t Inventory_GetExpiryDuration(int controller, uint32_t guid);
int32_t Inventory_GetExpiryDateTime(int controller, uint32_t guid);
int32_t Inventory_GetQuantity(int controller, uint32_t guid, int flag);
int32_t Inventory_GetRarity(uint32_t guid);
bool Inventory_IsLootRoll(uint32_t guid);
bool Inventory_IsPawnable(uint32_t guid);
// The listing: the held records whose statstable listing column is above 0, less one count of
// each loot-overflow GUID (a counted record left at 0, or any other record of that GUID, is
// left out), from the skip-th such record on, at most count (and INVENTORY_LIST_MAX) of them.
int Inventory_ListItems(int controller, InventoryRecord* out, int count, int skip, int kind);
// Not built yet: up to count records of the online inventory as held, from the first-th on.
int Inventory_ReadRecords(int controller, int first, InventoryRecord* out, int count);
// Fills out (INVENTORY_MAX_NEW_ITEMS) and returns the count.
int Inventory_ListNewItems(int controller, uint32_t* out);
bool Inventory_Purchase(int controller, uint32_t guid, int quantity);

// Tests: the stand-in's inventory of a controller, and what its calls were asked.
// The currency ids of the game's currency slots 0 to 4 (slot 0: none).
constexpr int INVENTORY_CURRENCY_SLOTS = 5;
// Its slot, 0 for an id outside the table.
uint32_t Inventory_GetCurrencyIndex(uint32_t currencyId);

// Not built yet: the item table and the balances; the changes are recorded for tests.
int Inventory_GrantItem(int controller, uint32_t itemId, uint32_t quantity);
void Inventory_SetItemQuantity(int controller, uint32_t itemId, uint32_t quantity);
void Inventory_RemoveItem(int controller, uint32_t itemId);
void Inventory_SetCurrencyBalance(int controller, uint32_t currencyId, uint32_t balance);

constexpr int INVENTORY_CHANGES_FOR_TEST = 16;
struct InventoryChangeForTest {
  char kind;  // 'g' granted, 'q' quantity set, 'r' removed, 'c' currency balance
  uint32_t id;
  uint32_t value;
};

struct InventoryForTest {
  const InventoryRecord* records = nullptr;
  int recordCount = 0;
  const uint32_t* newItems = nullptr;
  int newCount = 0;
  InventoryExpiredNotice notices[INVENTORY_NOTICE_COUNT] = {};
  int noticeCount = 0;  // what Inventory_CountExpiredNotices answers
  bool duplicates = false;
  bool started = false;  // what purchases, crushes and consumption answer
  const char* doubleXPText = nullptr;
  const char* doubleLPText = nullptr;
  // Written by the calls.
  uint32_t lastGuid = 0;
  int lastQuantity = 0;
  int lastFlag = 0;
  int acknowledged = -1;
  InventoryChangeForTest changes[INVENTORY_CHANGES_FOR_TEST] = {};
  int changeCount = 0;
};
InventoryForTest* Inventory_GetForTest(int controller);
void Inventory_ResetForTest();

// Not built yet: the lobby's inventory pushes. Item changes and records for a controller (-1 is
// ignored), granted items and inventory events for a player id.
void Inventory_OnItemListPush(int controller, uint32_t count, const qvMarketplaceItem* items);
void Inventory_OnItemRecordsPush(int controller, uint32_t count, const qvCurrencyBalance* records);
void Store_OnItemsGranted(uint64_t playerId, uint32_t value, uint32_t count, const uint32_t* itemIds);
void Store_OnInventoryEventPush(uint64_t playerId, uint32_t value, uint32_t count, const qvMarketplaceItem* items);
