#pragma once
// Client and server agree on the transient items each player needs: the server's lists per sync
// category arrive in the connect response and in later updates, the client holds their models,
// waits until they are resident and reports each item once they are ready. Characters show
// their last complete costume, or the default one, until the wanted one is ready.

#include <cstdint>

#include "bgame/weapons/bg_weapon_models.h"
#include "playerdata/customization.h"

struct NetMsg;

enum TransientSyncCategory {
  TRANSIENT_SYNC_SHIRT,
  TRANSIENT_SYNC_HEAD,
  TRANSIENT_SYNC_GLOVES,
  TRANSIENT_SYNC_WORLD_WEAPON,
  TRANSIENT_SYNC_VIEW_ARMS,
  TRANSIENT_SYNC_VIEW_WEAPON,
  TRANSIENT_SYNC_NONE,
};
constexpr int DB_TRANSIENT_SYNC_CATEGORY_COUNT = 6;
constexpr int DB_TRANSIENT_SYNC_MAX_ITEMS = 52;
constexpr int DB_TRANSIENT_SYNC_ITEM_WORDS = 116;
constexpr int DB_TRANSIENT_CHARACTER_COUNT = 42;
constexpr uint32_t DB_TRANSIENT_ITEM_MASK = 0x00FFFFFF;
constexpr uint32_t DB_TRANSIENT_ITEM_REQUESTED = 0x40000000;
constexpr uint32_t DB_TRANSIENT_ITEM_REPORTED = 0x80000000;
constexpr int DB_TRANSIENT_SYNC_MASK_BITS = 18;
constexpr uint32_t DB_TRANSIENT_SYNC_DEADLINE_MS = 300000;
constexpr int DB_TRANSIENT_REPORT_COMMAND = 97;
constexpr int DB_TRANSIENT_LIST_UPDATE_COMMAND = 98;
constexpr uint32_t DB_TRANSIENT_REPORT_END = 6;
constexpr int DB_TRANSIENT_REPORT_SIZE = 1020;
constexpr int DB_TRANSIENT_ITEM_MAX_MODELS = 32;
// Connection states the synchronisation waits for.
constexpr int DB_CONNECTION_CONNECTING = 4;
constexpr int DB_CONNECTION_SYNCING = 7;
constexpr int DB_CONNECTION_PRIMED = 9;

struct TransientItemList {
  uint16_t count;
  uint16_t capacity;
  uint32_t* items;
};

struct TransientCharacterCostume {
  uint16_t model[COSTUME_CATEGORY_COUNT];
  uint8_t variant[COSTUME_CATEGORY_COUNT];
  uint8_t valid;
  uint8_t showingDefault;
};

struct TransientLocalCostume {
  uint16_t model[ARMS_MODEL_ENTRY_COUNT];
  uint8_t variant[ARMS_MODEL_ENTRY_COUNT];
};

struct TransientSyncState {
  TransientItemList lists[DB_TRANSIENT_SYNC_CATEGORY_COUNT];
  uint32_t itemWords[DB_TRANSIENT_SYNC_ITEM_WORDS];
  TransientCharacterCostume characters[DB_TRANSIENT_CHARACTER_COUNT];
  TransientLocalCostume local;
  uint32_t pendingMask;
  uint32_t deadline;
  uint32_t active;
  uint32_t charactersChanged;
  uint32_t armsChanged;
};

// The transient part of a connect response, read before it is applied.
struct TransientSyncLists {
  bool present;
  uint32_t mask;
  bool has[DB_TRANSIENT_SYNC_CATEGORY_COUNT];
  uint16_t count[DB_TRANSIENT_SYNC_CATEGORY_COUNT];
  uint32_t items[DB_TRANSIENT_SYNC_CATEGORY_COUNT][DB_TRANSIENT_SYNC_MAX_ITEMS];
};

int DB_GetTransientSyncCategory(const char* categoryName);
// The compact weapon value of a list item as a weapon value.
WeaponValue DB_WidenTransientWeaponValue(uint32_t compact);

void DB_InitTransientSync();
bool DB_ReadTransientSyncLists(int localClient, NetMsg* msg, TransientSyncLists* lists, bool migrating);
void DB_ApplyTransientSyncLists(int localClient, const TransientSyncLists* lists, bool migrating);
bool DB_IsWaitingForTransients(int localClient);
void DB_SetTransientSyncDeadline(int localClient);
void DB_WriteTransientSyncData(int localClient, NetMsg* msg);
uint32_t DB_ReadTransientSyncMask(int localClient, NetMsg* msg);
void DB_UpdateTransientSyncMask(int localClient, uint32_t mask);
void DB_TransientSyncFrame(int localClient);
void DB_ParseTransientListUpdate(int localClient, NetMsg* msg);
void DB_ClearTransientWeaponLists();
void DB_EndTransientSync(int localClient);
void DB_ClearTransientChangeFlags(int localClient);
void DB_ResetCharacterCostumes(int localClient);
bool DB_IsTransientModelReadyForClient(int localClient, const char* name);
// The client's report of the items that became ready: the byte 97, then per listed category its
// number in 4 bits and its list, and the end value 6 in 4 bits.
void DB_WriteTransientReport(NetMsg* msg, const TransientSyncLists* reported);
// The six lists emptied (the loader's reset).
void DB_ClearTransientSyncLists();
const TransientSyncState* DB_GetTransientSyncState();

// Character costumes.
void DB_UpdateCharacterCostume(int localClient, int slot, const CostumeModels* wanted, bool isPlayer);
void DB_UpdateLocalCostume(int localClient, const CostumeModels* wanted);
const char* DB_GetCharacterCostumeModel(int slot, int part, bool isPlayer);
void* DB_GetCharacterVariantMaterial(int slot, int part);
void* DB_GetCharacterPartMaterial(int slot, int part);
void* DB_GetLocalArmsVariantMaterial(int entry);
void* DB_GetLocalArmsMaterial(int entry);
const char* DB_GetLocalArmsModelName(int entry);
