/*
 * Keeps the expired items of each controller's user in wrappers that go from shown to acknowledged
 * to sending, and drops the items from the local inventory once the marketplace has confirmed.
 * Inventory_OnExpiredItems fills a free wrapper and tells the menus, the player's acknowledgement
 * marks it, and the frame's step sends one wrapper at a time. The answer carries no wrapper
 * number, so s_expired remembers which one is being sent. A record belongs to one user id and is
 * wiped when another user's items arrive.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_tasks.h"

namespace {

struct ExpiredItemsRecord {
  uint64_t userId;  // 0: unused
  ExpiredItemsWrapper wrappers[INVENTORY_EXPIRED_WRAPPERS];
};

struct ExpiredGlobals {
  ExpiredItemsRecord records[INVENTORY_CONTROLLERS];
  int sendingController;
  int sendingWrapper;  // -1: none
};
// The sending wrapper starts at -1 because 0 is a valid wrapper index.
ExpiredGlobals s_expired = {{}, 0, -1};

bool Valid(int controller) { return controller >= 0 && controller < INVENTORY_CONTROLLERS; }

bool InAnyWrapper(const ExpiredItemsRecord& r, uint32_t id) {
  for (const ExpiredItemsWrapper& w : r.wrappers)
    for (uint32_t i = 0; i < w.count && i < INVENTORY_EXPIRED_WRAPPER_IDS; i++)
      if (w.itemIds[i] == id) return true;
  return false;
}

bool HoldsBoostItem(const ExpiredItemsWrapper& w) {
  for (uint32_t i = 0; i < w.count && i < INVENTORY_EXPIRED_WRAPPER_IDS; i++)
    if (Inventory_IsBoostItem(w.itemIds[i])) return true;
  return false;
}

}  // namespace

bool InventoryTask_Claim(InventoryTaskRecord* record) {
  if (record->busy) return false;
  record->result = 1;
  return true;
}

// The wait is 2 to the power of attempts in seconds, up to the cap: 3 attempts wait 8 s, 6 would
// wait 64 s but are held to a cap of 60. Attempts from 16 on use a fixed value, which keeps the
// shift within 32 bits. Elapsed time is cut to whole seconds, so 7999 ms is still too early for 8
// s.
bool InventoryTask_BackoffElapsed(const InventoryTaskRecord* record, uint32_t capSeconds) {
  if (record->busy || record->result != 1) return false;
  if (record->attempts == 0) return true;
  const uint32_t wait = record->attempts >= 16 ? 65536u : 1u << record->attempts;
  return (LiveStorage_NowMs() - record->startTime) / 1000 >= (wait < capSeconds ? wait : capSeconds);
}

void InventoryTask_Reset(InventoryTaskRecord* record) { memset(record, 0, sizeof(*record)); }
uint8_t InventoryTask_IsBusy(const InventoryTaskRecord* record) { return record->busy; }

void Inventory_OnExpiredItems(uint64_t userId, uint32_t count, const uint32_t* itemIds) {
  if (!Inventory_IsEnabled() || Dvar_GetIntByHash(INVENTORY_DVAR_NO_NEW_WRAPPERS) == 1 || !itemIds) return;
  const int controller = Live_GetControllerForXuid(userId);
  if (!Valid(controller) || !userId) return;
  ExpiredItemsRecord& r = s_expired.records[controller];
  const bool fresh = r.userId != userId;
  if (fresh) {
    memset(&r, 0, sizeof(r));
    r.userId = userId;
  }
  uint32_t ids[INVENTORY_EXPIRED_WRAPPER_IDS];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n < INVENTORY_EXPIRED_WRAPPER_IDS; i++) {
    // Ids already in a wrapper are skipped, so a repeated push does not show the same item twice.
    if (fresh || !InAnyWrapper(r, itemIds[i])) ids[n++] = itemIds[i];
  }
  // An empty push also ends here, which keeps the itemIds[count - 1] below within the array.
  if (n == 0) return;
  for (int i = 0; i < INVENTORY_EXPIRED_WRAPPERS; i++) {
    ExpiredItemsWrapper& w = r.wrappers[i];
    if (w.state != INVENTORY_WRAPPER_FREE) continue;
    memcpy(w.itemIds, ids, n * sizeof(uint32_t));
    w.count = n;
    w.state = INVENTORY_WRAPPER_SHOWN;
    // The menus get the push's own count, which can exceed what was stored: of 5 ids with 2
    // already known, the wrapper holds 3 and the event says 5.
    Inventory_SendExpiredItems(controller, i, count, itemIds[count - 1]);
    return;
  }
}

bool Inventory_CheckExpiredItems(int controller) {
  if (!Inventory_IsEnabled() || !Valid(controller)) return false;
  uint32_t ids[INVENTORY_EXPIRED_WRAPPER_IDS];
  const int n = Inventory_ListExpiredItems(controller, ids, INVENTORY_EXPIRED_WRAPPER_IDS);
  if (n > 0) Inventory_OnExpiredItems(Live_GetXuid(controller), static_cast<uint32_t>(n), ids);
  // Requested even when nothing has expired locally.
  Inventory_RequestExpiryNotice(controller);
  return n > 0;
}

void Inventory_AcknowledgeExpiredItemsWrapper(int controller, int wrapper) {
  if (!Valid(controller) || wrapper < 0 || wrapper >= INVENTORY_EXPIRED_WRAPPERS) return;
  ExpiredItemsWrapper& w = s_expired.records[controller].wrappers[wrapper];
  // Only a shown wrapper moves on, so a repeated acknowledgement cannot pull back one that is
  // being sent.
  if (w.state == INVENTORY_WRAPPER_SHOWN) w.state = INVENTORY_WRAPPER_ACKNOWLEDGED;
}

int Inventory_CountExpiredWrappers(int controller, uint32_t state) {
  // An unused record gives 0 even for the free state, although its zeroed wrappers are free.
  if (!Valid(controller) || !s_expired.records[controller].userId) return 0;
  int n = 0;
  for (const ExpiredItemsWrapper& w : s_expired.records[controller].wrappers) n += w.state == state;
  return n;
}

const ExpiredItemsWrapper* Inventory_GetExpiredItemsWrapper(int controller, int wrapper) {
  if (!Valid(controller) || wrapper < 0 || wrapper >= INVENTORY_EXPIRED_WRAPPERS) return nullptr;
  if (!s_expired.records[controller].userId) return nullptr;
  return &s_expired.records[controller].wrappers[wrapper];
}

void Inventory_ResetExpiredItems(int controller) {
  if (!Valid(controller)) return;
  memset(&s_expired.records[controller], 0, sizeof(ExpiredItemsRecord));
  // Forgets the running send, so that its answer does not touch whatever the record holds by then.
  if (s_expired.sendingController == controller) s_expired.sendingWrapper = -1;
}

void Inventory_SendExpiredAcknowledgements() {
  InventoryTaskRecord* t = Inventory_GetTaskRecord(0, INVENTORY_TASK_ACKNOWLEDGE);
  ExpiredItemsRecord& r = s_expired.records[0];
  if (!Inventory_IsEnabled() || !t || InventoryTask_IsBusy(t) || !r.userId) return;
  for (int i = 0; i < INVENTORY_EXPIRED_WRAPPERS; i++) {
    ExpiredItemsWrapper& w = r.wrappers[i];
    if (w.state != INVENTORY_WRAPPER_ACKNOWLEDGED) continue;
    // The back-off test refuses any record that is not due, so one never used or already done is
    // made due first.
    if (t->result != 1) InventoryTask_Claim(t);
    // Returns without trying the next wrapper, as all of them share this task record and its
    // back-off.
    if (!InventoryTask_BackoffElapsed(t, INVENTORY_BACKOFF_CAP_SECONDS)) return;
    s_expired.sendingController = 0;
    s_expired.sendingWrapper = i;
    // A failed start leaves the wrapper acknowledged, so a later frame picks it up again.
    if (Inventory_StartExpiredAcknowledgement(0, w.itemIds, w.count)) w.state = INVENTORY_WRAPPER_SENDING;
    return;
  }
}

void Inventory_OnExpiredAcknowledged(int controller, bool success) {
  const int index = s_expired.sendingWrapper;
  // Cleared before anything else, so a second answer finds no wrapper and does nothing.
  s_expired.sendingWrapper = -1;
  if (!Valid(controller) || index < 0) return;
  ExpiredItemsRecord& r = s_expired.records[controller];
  ExpiredItemsWrapper& w = r.wrappers[index];
  if (!success) {
    // Acknowledged again (its record is due again), so a later frame sends it once the back-off
    // allows; left in its sending state it would wait for a reset.
    if (w.state == INVENTORY_WRAPPER_SENDING) w.state = INVENTORY_WRAPPER_ACKNOWLEDGED;
    return;
  }
  for (uint32_t i = 0; i < w.count && i < INVENTORY_EXPIRED_WRAPPER_IDS; i++) Inventory_RemoveItem(controller, w.itemIds[i]);
  memset(&w, 0, sizeof(w));
  const ExpiredItemsWrapper* first = nullptr;
  for (const ExpiredItemsWrapper& other : r.wrappers)
    if (!first && other.state != INVENTORY_WRAPPER_FREE) first = &other;
  // With no wrapper left in use the user id goes too, and the next push starts a new record.
  if (!first) {
    memset(&r, 0, sizeof(r));
  } else if (HoldsBoostItem(*first)) {
    LiveStorage_UpdateDoubleXPFlag(controller);
  }
  Inventory_SendEvent(controller, INVENTORY_EVENT_CHANGED, 0);
}

void Inventory_OnSessionEnded(int controller) {
  if (Live_IsOnlineGame()) Inventory_CheckExpiredItems(controller);
}
