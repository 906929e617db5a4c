/*
 * Holds and releases transient models to follow item lists read from the network, and picks which
 * character and arms costumes can be shown with what is loaded. A list arrives packed in bits, is
 * checked, then compared with the one in s_sync so that dropped items lose their holds and new
 * ones gain them. A per-frame step marks items whose models have become ready and sends them back
 * in a report. List changes and newly ready items raise change flags, which make the costume
 * updates recheck what they show. DB_ApplyTransientSyncLists has to switch the sync on first, as
 * most of the other steps do nothing while it is inactive.
 */
#include "database/db_transient_sync.h"

#include <bit>
#include <cstring>

#include "bgame/weapons/bg_weapon_models.h"
#include "cgame/cg_transient.h"
#include "client/cl_main.h"
#include "client/cl_transient.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "database/db_assettypes.h"
#include "database/db_transient.h"
#include "net/msg.h"

namespace {

constexpr uint32_t DB_WEAPON_ITEM_BITS = 18;
// Eighteen bits plus one can reach 262144, so DB_ReadSyncList still needs this limit to turn away
// the top 57 values.
constexpr uint32_t DB_WEAPON_LARGEST_ITEM = 262087;
constexpr uint32_t DB_ARMS_ITEM_BITS = 11;
constexpr int DB_CATEGORY_BITS = 4;

struct DBSyncCategoryInfo {
  const char* name;
  uint16_t capacity;
  // Must be wide enough for the capacity, yet it can carry more: 5 bits reach 31 where only 18
  // items fit, so the reader checks the count as well.
  uint8_t countBits;
};

// Indexed by sync category, so the rows must stay in that order. The capacities also lay out the
// shared item storage in DB_InitTransientSync.
const DBSyncCategoryInfo s_syncCategories[DB_TRANSIENT_SYNC_CATEGORY_COUNT] = {
    {"mp_char_shirt", 18, 5}, {"mp_char_head", 18, 5}, {"mp_char_gloves", 18, 5},
    {"mp_worldweap", 52, 6},  {"mp_viewarm", 4, 3},    {"mp_viewweap", 6, 3},
};

TransientSyncState s_sync;

bool DB_IsCostumeCategory(int c) { return c <= TRANSIENT_SYNC_GLOVES; }

int DB_SyncItemBits(int c) {
  // Customization parts are numbered one above the sync categories, so category 0 asks for part 1.
  if (DB_IsCostumeCategory(c)) return Customization_GetModelIndexBits(c + 1);
  return c == TRANSIENT_SYNC_VIEW_ARMS ? static_cast<int>(DB_ARMS_ITEM_BITS) : static_cast<int>(DB_WEAPON_ITEM_BITS);
}

uint32_t DB_SyncLargestItem(int c) {
  if (DB_IsCostumeCategory(c)) return static_cast<uint32_t>(Customization_GetLargestModelIndex(c + 1));
  return c == TRANSIENT_SYNC_VIEW_ARMS ? static_cast<uint32_t>(Customization_GetLargestArmsIndex()) : DB_WEAPON_LARGEST_ITEM;
}

bool DB_IsMigrating(int localClient) { return CL_GetHostMigrationState(localClient) != 0; }

// An item carries two flags above its number. Only reported without requested counts as done; an
// item that was requested again has to be reported again.
bool DB_IsExactlyReported(uint32_t item) {
  return (item & (DB_TRANSIENT_ITEM_REPORTED | DB_TRANSIENT_ITEM_REQUESTED)) == DB_TRANSIENT_ITEM_REPORTED;
}

// One list on the wire; false when it is invalid (or the message ran out).
bool DB_ReadSyncList(NetMsg* msg, int c, uint16_t* count, uint32_t* items) {
  const uint32_t n = MSG_ReadBits(msg, s_syncCategories[c].countBits);
  // Checked before the loop, since the count comes from the message and decides how many entries
  // of items are written.
  if (n > s_syncCategories[c].capacity) return false;
  const int bits = DB_SyncItemBits(c);
  const uint32_t largest = DB_SyncLargestItem(c);
  for (uint32_t i = 0; i < n; i++) {
    // Items travel as their number less one, so a wire value of 0 is item 1 and item 0 cannot
    // arrive.
    const uint32_t item = MSG_ReadBits(msg, bits) + 1;
    if (item > largest) return false;
    items[i] = item;
  }
  *count = static_cast<uint16_t>(n);
  return !msg->overflowed;
}

// Mirrors DB_ReadSyncList: the flags are masked off and one is subtracted. Items must be 1 or
// more, as 0 would wrap to a huge value.
void DB_WriteSyncList(NetMsg* msg, int c, const uint32_t* items, int count) {
  MSG_WriteBits(msg, static_cast<uint32_t>(count), s_syncCategories[c].countBits);
  const int bits = DB_SyncItemBits(c);
  for (int i = 0; i < count; i++) MSG_WriteBits(msg, (items[i] & DB_TRANSIENT_ITEM_MASK) - 1, bits);
}

// Relies on the record starting with its name pointer, which is copied out without needing the
// record's type.
const char* DB_ModelRecordName(const void* model) {
  if (!model) return nullptr;
  const char* name;
  memcpy(&name, model, sizeof(name));
  return name;
}

struct DBItemModels {
  const char* names[DB_TRANSIENT_ITEM_MAX_MODELS];
  int count;
  void Add(const char* name) {
    if (name && count < DB_TRANSIENT_ITEM_MAX_MODELS) names[count++] = name;
  }
};

// Turns an item into the model names it needs, at most DB_TRANSIENT_ITEM_MAX_MODELS. Holding and
// releasing both go through here, so an item must give the same names both times for the hold
// counts to balance.
DBItemModels DB_GetItemModels(int c, uint32_t word) {
  DBItemModels models{};
  const uint32_t item = word & DB_TRANSIENT_ITEM_MASK;
  if (DB_IsCostumeCategory(c)) {
    models.Add(Customization_GetTeamModelName(c + 1, static_cast<int>(item)));
    return models;
  }
  if (c == TRANSIENT_SYNC_VIEW_ARMS) {
    models.Add(Customization_GetArmsModelName(static_cast<int>(item)));
    return models;
  }
  const bool view = c == TRANSIENT_SYNC_VIEW_WEAPON;
  const WeaponValue value = DB_WidenTransientWeaponValue(item);
  // Bits 22 to 30 hold the attachment combo. One outside the table gives an empty set before the
  // weapon lookups below are reached.
  if (((value >> 22) & 0x1FF) >= BG_GetNumAttachmentCombos()) return models;
  if (BG_HasCustomWeaponSecondKit(value)) {
    models.count = view ? CustomWeapon_GetViewModels(value, models.names, DB_TRANSIENT_ITEM_MAX_MODELS)
                        : CustomWeapon_GetWorldModels(value, models.names, DB_TRANSIENT_ITEM_MAX_MODELS);
    if (models.count < 0) models.count = 0;
    if (models.count > DB_TRANSIENT_ITEM_MAX_MODELS) models.count = DB_TRANSIENT_ITEM_MAX_MODELS;
    return models;
  }
  const char* first = DB_ModelRecordName(view ? BG_GetWeaponGunModel(value, false, 0) : BG_GetWeaponWorldModel(value, false, 0));
  // Without a base model the attachments are left out too, so the item ends up with no models.
  if (!first) return models;
  models.Add(first);
  const AttachmentDef* attachments[DB_TRANSIENT_ITEM_MAX_MODELS];
  int attachmentCount = BG_GetWeaponAttachments(value, attachments);
  if (attachmentCount > DB_TRANSIENT_ITEM_MAX_MODELS) attachmentCount = DB_TRANSIENT_ITEM_MAX_MODELS;
  for (int i = 0; i < attachmentCount; i++) {
    models.Add(DB_ModelRecordName(view ? BG_GetAttachmentViewModel(attachments[i]) : BG_GetAttachmentWorldModel(attachments[i])));
  }
  return models;
}

// An item with no models is ready at once, so it does not keep DB_IsWaitingForTransients waiting
// for a load.
bool DB_IsItemReady(int c, uint32_t word) {
  const DBItemModels models = DB_GetItemModels(c, word);
  for (int i = 0; i < models.count; i++) {
    if (!DB_IsTransientModelReady(models.names[i])) return false;
  }
  return true;
}

// Weapons raise no flag, because only the character and arms costumes are cached here and need a
// recheck.
void DB_NoteItemChanged(int c) {
  if (DB_IsCostumeCategory(c)) s_sync.charactersChanged = 1;
  if (c == TRANSIENT_SYNC_VIEW_ARMS) s_sync.armsChanged = 1;
}

bool DB_ListHasItem(const uint32_t* items, int count, uint32_t item) {
  for (int i = 0; i < count; i++) {
    if ((items[i] & DB_TRANSIENT_ITEM_MASK) == (item & DB_TRANSIENT_ITEM_MASK)) return true;
  }
  return false;
}

// Replaces a list in three steps: mark what stays, release what left, hold what is new. With 5 and
// 9 held and 9 and 12 received, 5 is released, 12 is held and 9 keeps its hold. Both end up as
// requested only, so 9 is reported again on a later DB_TransientSyncFrame if its models are ready.
void DB_ApplySyncList(int c, const uint32_t* received, int receivedCount) {
  if (!s_sync.active) return;
  TransientItemList* list = &s_sync.lists[c];
  // Built apart from the stored list, because the release pass still needs the old items and their
  // flags.
  uint32_t fresh[DB_TRANSIENT_SYNC_MAX_ITEMS];
  const int count = receivedCount < list->capacity ? receivedCount : list->capacity;
  for (int i = 0; i < count; i++) {
    fresh[i] = received[i] & DB_TRANSIENT_ITEM_MASK;
    // An item that stays is held already, whether or not it was reported: it is not held twice.
    for (int o = 0; o < list->count; o++) {
      const uint32_t held = list->items[o] & (DB_TRANSIENT_ITEM_REQUESTED | DB_TRANSIENT_ITEM_REPORTED);
      if ((list->items[o] & DB_TRANSIENT_ITEM_MASK) == fresh[i] && held) fresh[i] |= DB_TRANSIENT_ITEM_REQUESTED;
    }
  }
  for (int o = 0; o < list->count; o++) {
    if (DB_ListHasItem(fresh, count, list->items[o])) continue;
    const DBItemModels models = DB_GetItemModels(c, list->items[o]);
    for (int m = 0; m < models.count; m++) {
      // Read before the release, which may change the answer. The client game is told only about
      // models that were ready and whose release returned true.
      const bool wasReady = DB_IsTransientModelReady(models.names[m]);
      if (!DB_ReleaseTransientModel(models.names[m]) || !wasReady) continue;
      if (c == TRANSIENT_SYNC_VIEW_ARMS || c == TRANSIENT_SYNC_VIEW_WEAPON) {
        CG_ReleaseViewModel(models.names[m]);
      } else {
        CG_ReleaseWorldModel(models.names[m], c == TRANSIENT_SYNC_WORLD_WEAPON);
      }
    }
  }
  for (int i = 0; i < count; i++) {
    // Already marked above as staying, so holding it here would add a second hold that one release
    // could not undo.
    if (fresh[i] & DB_TRANSIENT_ITEM_REQUESTED) continue;
    const DBItemModels models = DB_GetItemModels(c, fresh[i]);
    for (int m = 0; m < models.count; m++) {
      DB_NoteItemChanged(c);
      DB_HoldTransientModel(models.names[m]);
    }
    fresh[i] |= DB_TRANSIENT_ITEM_REQUESTED;
  }
  memcpy(list->items, fresh, sizeof(uint32_t) * static_cast<size_t>(count));
  list->count = static_cast<uint16_t>(count);
}

// Clears the valid and showingDefault marks along with the models, so the next character update
// cannot take its early return.
void DB_ZeroCostumes() {
  memset(s_sync.characters, 0, sizeof(s_sync.characters));
  memset(&s_sync.local, 0, sizeof(s_sync.local));
}

const char* DB_CostumePartName(int part, int model, bool isPlayer) {
  return isPlayer ? Customization_GetModelName(part, model) : Customization_GetTeamModelName(part, model);
}

// Copies whole arrays by the size of the target, so both structs must keep the same element types
// and lengths.
CostumeModels DB_CostumeOf(const TransientCharacterCostume* costume) {
  CostumeModels record{};
  memcpy(record.model, costume->model, sizeof(record.model));
  memcpy(record.variant, costume->variant, sizeof(record.variant));
  return record;
}

// Parts with model 0 are skipped, but a costume with no parts at all is not ready: there would be
// nothing to keep showing.
bool DB_ShownCostumeReady(const TransientCharacterCostume* costume, bool isPlayer) {
  int shown = 0;
  for (int p = 0; p < COSTUME_CATEGORY_COUNT; p++) {
    if (!costume->model[p]) continue;
    shown++;
    if (!DB_IsTransientModelReady(DB_CostumePartName(p, costume->model[p], isPlayer))) return false;
  }
  return shown > 0;
}

bool DB_ArmsEntriesReady(const uint16_t* models, int count) {
  int shown = 0;
  for (int i = 0; i < count; i++) {
    if (!models[i]) continue;
    shown++;
    if (!DB_IsTransientModelReady(Customization_GetArmsModelName(models[i]))) return false;
  }
  return shown > 0;
}

// Clears all entries first, so those past count read as model 0. DB_UpdateLocalCostume compares
// against exactly that.
void DB_CopyArmsEntries(const ArmsModelEntry* entries, int count) {
  memset(&s_sync.local, 0, sizeof(s_sync.local));
  for (int i = 0; i < count && i < ARMS_MODEL_ENTRY_COUNT; i++) {
    s_sync.local.model[i] = entries[i].model;
    s_sync.local.variant[i] = entries[i].variant;
  }
}

const TransientCharacterCostume* DB_CharacterCostume(int slot) {
  return slot >= 0 && slot < DB_TRANSIENT_CHARACTER_COUNT ? &s_sync.characters[slot] : nullptr;
}

}  // namespace

int DB_GetTransientSyncCategory(const char* categoryName) {
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    if (categoryName && strcmp(categoryName, s_syncCategories[c].name) == 0) return c;
  }
  return TRANSIENT_SYNC_NONE;
}

// Unpacks the 18-bit item: bits 0 to 7 stay in place, bits 8 to 16 are the attachment combo and
// move to bit 22, and bit 17 asks for the current camo at bit 9. For example 0x20305 with camo 2
// gives 5, combo 3 and camo 2, which is 0xC00405.
WeaponValue DB_WidenTransientWeaponValue(uint32_t compact) {
  WeaponValue value = compact & 0xFF;
  value |= ((compact >> 8) & 0x1FF) << 22;
  if (compact & (1u << 17)) value |= (BG_GetCurrentCamo() & 0x7F) << 9;
  return value;
}

// Carves one word array into the six lists by capacity: they start at 0, 18, 36, 54, 106 and 110
// and end at 116, so itemWords must hold at least that many. A larger capacity in the table needs
// more room there.
void DB_InitTransientSync() {
  uint32_t* words = s_sync.itemWords;
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    s_sync.lists[c] = {0, s_syncCategories[c].capacity, words};
    words += s_syncCategories[c].capacity;
  }
  s_sync.active = 0;
  s_sync.charactersChanged = 0;
  s_sync.armsChanged = 0;
}

// Only the counts go to zero; no model hold is released here.
void DB_ClearTransientSyncLists() {
  for (TransientItemList& list : s_sync.lists) list.count = 0;
}

const TransientSyncState* DB_GetTransientSyncState() { return &s_sync; }

bool DB_ReadTransientSyncLists(int, NetMsg* msg, TransientSyncLists* lists, bool migrating) {
  *lists = TransientSyncLists{};
  lists->present = MSG_ReadBit(msg) != 0;
  // An absent block is a valid answer, which DB_ApplyTransientSyncLists takes as the order to
  // switch the sync off.
  if (!lists->present) return !msg->overflowed;
  lists->mask = MSG_ReadBits(msg, DB_TRANSIENT_SYNC_MASK_BITS);
  // The wire order puts the view arms before the weapons, unlike the category numbers. Outside a
  // migration only the first four lists are read, and has tells the apply step to leave the other
  // two alone.
  static const int order[] = {TRANSIENT_SYNC_SHIRT, TRANSIENT_SYNC_HEAD, TRANSIENT_SYNC_GLOVES, TRANSIENT_SYNC_VIEW_ARMS,
                              TRANSIENT_SYNC_WORLD_WEAPON, TRANSIENT_SYNC_VIEW_WEAPON};
  const int listed = migrating ? 6 : 4;
  for (int i = 0; i < listed; i++) {
    const int c = order[i];
    if (!DB_ReadSyncList(msg, c, &lists->count[c], lists->items[c])) return false;
    lists->has[c] = true;
  }
  return true;
}

void DB_ApplyTransientSyncLists(int, const TransientSyncLists* lists, bool migrating) {
  if (!lists->present) {
    s_sync.active = 0;
    return;
  }
  if (migrating) {
    // A migration carries on with the running sync, so there must be one already and no mask bits
    // may be outstanding.
    if (!s_sync.active || lists->mask != 0) Com_Error(ERR_DROP, "EXE_TRANSMITERROR");
  } else {
    if (!s_sync.lists[0].items) DB_InitTransientSync();
    // Must be set before the lists are applied below, since DB_ApplySyncList returns at once while
    // inactive.
    s_sync.active = 1;
    s_sync.pendingMask = 0;
    s_sync.deadline = 0;
    s_sync.charactersChanged = 0;
    s_sync.armsChanged = 0;
    DB_ClearTransientSyncLists();
    DB_ZeroCostumes();
  }
  s_sync.pendingMask = lists->mask;
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    if (lists->has[c]) DB_ApplySyncList(c, lists->items[c], lists->count[c]);
  }
}

// True while mask bits are pending or a listed item is not yet reported. A passed deadline ends
// the wait whatever is still missing, and so does a migration.
bool DB_IsWaitingForTransients(int localClient) {
  if (!s_sync.active || DB_IsMigrating(localClient)) return false;
  // Zero means no deadline. The signed difference survives the clock wrapping: with the deadline
  // at 0x10 and the time at 0xFFFFFFF0 it is -32, so the wait goes on.
  if (s_sync.deadline && static_cast<int32_t>(Sys_GetTimeMs() - s_sync.deadline) >= 0) return false;
  if (s_sync.pendingMask) return true;
  for (const TransientItemList& list : s_sync.lists) {
    for (int i = 0; i < list.count; i++) {
      if (!DB_IsExactlyReported(list.items[i])) return true;
    }
  }
  return false;
}

void DB_SetTransientSyncDeadline(int) {
  if (s_sync.active) s_sync.deadline = Sys_GetTimeMs() + DB_TRANSIENT_SYNC_DEADLINE_MS;
}

void DB_WriteTransientSyncData(int, NetMsg* msg) { MSG_WriteLong(msg, 0); }

uint32_t DB_ReadTransientSyncMask(int, NetMsg* msg) { return MSG_ReadBits(msg, DB_TRANSIENT_SYNC_MASK_BITS); }

void DB_UpdateTransientSyncMask(int, uint32_t mask) {
  // The number of pending bits may fall or stay but not grow: from two set bits, a mask with one
  // is taken and a mask with three drops the connection.
  if (!s_sync.active || std::popcount(mask) > std::popcount(s_sync.pendingMask)) Com_Error(ERR_DROP, "EXE_DISCONNECTED");
  s_sync.pendingMask = mask;
}

// Writes the command byte, then for each non-empty list its 4-bit category, count and items. The
// end code uses the same 4-bit field, so a reader can tell it from another category.
void DB_WriteTransientReport(NetMsg* msg, const TransientSyncLists* reported) {
  MSG_WriteByte(msg, DB_TRANSIENT_REPORT_COMMAND);
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    if (!reported->has[c] || !reported->count[c]) continue;
    MSG_WriteBits(msg, static_cast<uint32_t>(c), DB_CATEGORY_BITS);
    DB_WriteSyncList(msg, c, reported->items[c], reported->count[c]);
  }
  MSG_WriteBits(msg, DB_TRANSIENT_REPORT_END, DB_CATEGORY_BITS);
}

void DB_TransientSyncFrame(int localClient) {
  if (!s_sync.active) return;
  const int state = CL_GetConnectionState(localClient);
  // Returns before items are marked, so those that become ready during a migration are still
  // reported once the client is primed.
  if (DB_IsMigrating(localClient) && state < DB_CONNECTION_PRIMED) return;
  TransientSyncLists reported{};
  bool added = false;
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    TransientItemList* list = &s_sync.lists[c];
    for (int i = 0; i < list->count; i++) {
      uint32_t* item = &list->items[i];
      // Marked items are skipped, so each one goes out once per request rather than on every
      // frame.
      if (DB_IsExactlyReported(*item) || !DB_IsItemReady(c, *item)) continue;
      *item = (*item | DB_TRANSIENT_ITEM_REPORTED) & ~DB_TRANSIENT_ITEM_REQUESTED;
      DB_NoteItemChanged(c);
      // An item that does not fit stays reported but is not sent.
      if (reported.count[c] < list->capacity) reported.items[c][reported.count[c]++] = *item;
      reported.has[c] = true;
      added = true;
    }
  }
  // Below the primed state the marks above stay but nothing is sent. Later frames skip those items
  // unless a new list puts them back to requested.
  if (!added || state < DB_CONNECTION_PRIMED) return;
  uint8_t buffer[DB_TRANSIENT_REPORT_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  DB_WriteTransientReport(&msg, &reported);
  CL_AddReliableDataCommand(localClient, &msg);
}

// Reads all lists before applying the first, so a bad or cut-off message changes nothing. A list
// whose bit is clear keeps its items, while one sent with a count of 0 releases all of its items.
// The order here is that of the category numbers, not the one used by DB_ReadTransientSyncLists.
void DB_ParseTransientListUpdate(int localClient, NetMsg* msg) {
  if (!s_sync.active || DB_IsMigrating(localClient)) return;
  TransientSyncLists update{};
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    if (!MSG_ReadBit(msg)) continue;
    if (!DB_ReadSyncList(msg, c, &update.count[c], update.items[c])) return;
    update.has[c] = true;
  }
  if (msg->overflowed) return;
  for (int c = 0; c < DB_TRANSIENT_SYNC_CATEGORY_COUNT; c++) {
    if (update.has[c]) DB_ApplySyncList(c, update.items[c], update.count[c]);
  }
}

// Empties the two lists along with the holds. Items left listed would later be taken as still held
// and not be held again.
void DB_ClearTransientWeaponLists() {
  s_sync.lists[TRANSIENT_SYNC_WORLD_WEAPON].count = 0;
  s_sync.lists[TRANSIENT_SYNC_VIEW_WEAPON].count = 0;
  DB_ReleaseTransientWeapons();
}

void DB_EndTransientSync(int) {
  DB_CancelTransientLoads();
  s_sync.active = 0;
  s_sync.charactersChanged = 0;
  s_sync.armsChanged = 0;
}

// Belongs after the costume updates: cleared earlier, an unchanged costume would return early and
// miss that its models had gone.
void DB_ClearTransientChangeFlags(int) {
  s_sync.charactersChanged = 0;
  s_sync.armsChanged = 0;
}

void DB_ResetCharacterCostumes(int) {
  if (s_sync.active) DB_ZeroCostumes();
}

// With the sync off, nothing is waited for and each model counts as ready.
bool DB_IsTransientModelReadyForClient(int, const char* name) {
  return !s_sync.active || DB_IsTransientModelReady(name);
}

// Costumes

void DB_UpdateCharacterCostume(int, int slot, const CostumeModels* wanted, bool isPlayer) {
  if (slot < 0 || slot >= DB_TRANSIENT_CHARACTER_COUNT) return;
  TransientCharacterCostume* costume = &s_sync.characters[slot];
  // A default costume does not take this shortcut, so the wanted one is tried again on each call
  // until its models are ready.
  if (costume->valid && !s_sync.charactersChanged && !costume->showingDefault) {
    bool same = true;
    for (int p = 0; p < COSTUME_CATEGORY_COUNT && same; p++) {
      same = costume->model[p] == wanted->model[p] &&
             costume->variant[p] == static_cast<uint8_t>(Customization_GetPartVariant(p, wanted));
    }
    if (same) return;
  }
  for (int p = 0; p < COSTUME_CATEGORY_COUNT; p++) {
    if (!wanted->model[p] || DB_IsTransientModelReady(DB_CostumePartName(p, wanted->model[p], isPlayer))) continue;
    // One missing part holds back the whole change, so old and new parts are not mixed. The old
    // costume stays if it is fully ready, otherwise the defaults replace it. Defaults are named
    // through the player lookup even for other characters, hence the showingDefault test.
    if (DB_ShownCostumeReady(costume, isPlayer || costume->showingDefault)) return;
    CostumeModels fallback{};
    Customization_SetDefaultModels(&fallback);
    for (int q = 0; q < COSTUME_CATEGORY_COUNT; q++) {
      costume->model[q] = fallback.model[q];
      costume->variant[q] = static_cast<uint8_t>(Customization_GetPartVariant(q, &fallback));
    }
    costume->showingDefault = 1;
    return;
  }
  for (int p = 0; p < COSTUME_CATEGORY_COUNT; p++) {
    costume->model[p] = wanted->model[p];
    costume->variant[p] = wanted->model[p] ? static_cast<uint8_t>(Customization_GetPartVariant(p, wanted)) : 0;
  }
  costume->showingDefault = 0;
  costume->valid = 1;
}

// Works like DB_UpdateCharacterCostume but needs no default mark: default entries that differ from
// the wanted ones fail the comparison below, so the wanted arms are tried again on the next call.
void DB_UpdateLocalCostume(int, const CostumeModels* wanted) {
  ArmsModelEntry entries[ARMS_MODEL_ENTRY_COUNT] = {};
  int count = Customization_ResolveArmsModels(wanted, entries);
  if (count < 0) count = 0;
  if (count > ARMS_MODEL_ENTRY_COUNT) count = ARMS_MODEL_ENTRY_COUNT;
  if (!s_sync.armsChanged) {
    bool same = true;
    for (int i = 0; i < ARMS_MODEL_ENTRY_COUNT && same; i++) {
      const uint16_t model = i < count ? entries[i].model : 0;
      const uint8_t variant = i < count ? entries[i].variant : 0;
      same = s_sync.local.model[i] == model && s_sync.local.variant[i] == variant;
    }
    if (same) return;
  }
  for (int i = 0; i < count; i++) {
    if (DB_IsTransientModelReady(Customization_GetArmsModelName(entries[i].model))) continue;
    // Arms that are still fully ready stay up while the new ones load; the defaults come in only
    // when they are not.
    if (DB_ArmsEntriesReady(s_sync.local.model, ARMS_MODEL_ENTRY_COUNT)) return;
    CostumeModels fallback{};
    Customization_SetDefaultModels(&fallback);
    ArmsModelEntry defaults[ARMS_MODEL_ENTRY_COUNT] = {};
    int defaultCount = Customization_ResolveArmsModels(&fallback, defaults);
    if (defaultCount < 0) defaultCount = 0;
    DB_CopyArmsEntries(defaults, defaultCount);
    return;
  }
  // With no resolved entries the loop above finds nothing missing, and this clears the arms.
  DB_CopyArmsEntries(entries, count);
}

const char* DB_GetCharacterCostumeModel(int slot, int part, bool isPlayer) {
  const TransientCharacterCostume* costume = DB_CharacterCostume(slot);
  if (!costume || part < 0 || part >= COSTUME_CATEGORY_COUNT || !costume->model[part]) return "";
  // Has to pick the same lookup that DB_UpdateCharacterCostume used to test readiness, or the name
  // returned could belong to a model that was not checked.
  const char* name = !isPlayer && !costume->showingDefault ? Customization_GetTeamModelName(part, costume->model[part])
                                                           : Customization_GetModelName(part, costume->model[part]);
  return name ? name : "";
}

void* DB_GetCharacterVariantMaterial(int slot, int part) {
  const TransientCharacterCostume* costume = DB_CharacterCostume(slot);
  if (!costume || part < 0 || part >= COSTUME_CATEGORY_COUNT) return nullptr;
  const CostumeModels record = DB_CostumeOf(costume);
  return Customization_GetVariantMaterial(part, &record);
}

void* DB_GetCharacterPartMaterial(int slot, int part) {
  const TransientCharacterCostume* costume = DB_CharacterCostume(slot);
  if (!costume || part < 0 || part >= COSTUME_CATEGORY_COUNT) return nullptr;
  const CostumeModels record = DB_CostumeOf(costume);
  return Customization_GetPartMaterial(part, &record);
}

void* DB_GetLocalArmsVariantMaterial(int entry) {
  if (entry < 0 || entry >= ARMS_MODEL_ENTRY_COUNT) return nullptr;
  return Customization_GetArmsVariantMaterial(s_sync.local.model[entry], s_sync.local.variant[entry]);
}

void* DB_GetLocalArmsMaterial(int entry) {
  if (entry < 0 || entry >= ARMS_MODEL_ENTRY_COUNT) return nullptr;
  return Customization_GetArmsMaterial(s_sync.local.model[entry]);
}

// Gives null for an empty entry or an empty name, where DB_GetCharacterCostumeModel gives an empty
// string; callers must test for the right one.
const char* DB_GetLocalArmsModelName(int entry) {
  if (entry < 0 || entry >= ARMS_MODEL_ENTRY_COUNT || !s_sync.local.model[entry]) return nullptr;
  const char* name = Customization_GetArmsModelName(s_sync.local.model[entry]);
  return name && name[0] ? name : nullptr;
}
