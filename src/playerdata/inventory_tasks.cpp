/*
 * Runs the inventory's marketplace calls as online tasks and carries their answers into the item
 * and currency tables. A request takes a task from one shared set, fills its buffer in s_tasks if
 * it has one, and goes through Inventory_StartTask, which updates the record kept per controller
 * and type. Inventory_Frame starts the wanted fetches, notices and uploads and then pumps the set.
 * The pump settles the record, releases the task and passes the outcome to Done, which updates the
 * tables and tells the registered senders. Inventory_Initialize must run first, because it builds
 * the set and registers the settings.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "online/community/online_account.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_remote_task.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/stats_table.h"

namespace {

// Records are kept by type; only the types below have one.
constexpr uint32_t INVENTORY_TASK_TYPES = INVENTORY_TASK_PURCHASE + 1;
// The record array is indexed by the type itself, so the gaps between these ranges have rows too.
// Inventory_GetTaskRecord uses this test to answer null for them. A new type must be added here,
// or the pump releases its tasks unpolled.
constexpr bool KnownType(uint32_t type) {
  return (type >= INVENTORY_TASK_CURRENCY_FETCH && type <= INVENTORY_TASK_CUSTOM_DATA) ||
         (type >= INVENTORY_TASK_ACKNOWLEDGE && type <= INVENTORY_TASK_EXPIRY_NOTICE) || type == INVENTORY_TASK_PURCHASE;
}
// The lobby connection error codes of the calls that could not be made.
constexpr int INVENTORY_ERROR_CURRENCY_FETCH = 22;
constexpr int INVENTORY_ERROR_EXPIRY_NOTICE = 23;
constexpr int INVENTORY_ERROR_ITEM_FETCH = 24;
constexpr int INVENTORY_ERROR_ACKNOWLEDGE = 39;
constexpr int INVENTORY_ERROR_CRUSH = 40;
constexpr int INVENTORY_ERROR_PURCHASE = 49;

// One page of the item list. The middleware writes straight into results, so the page must not be
// reset while its fetch runs; inProgress guards that for all controllers together, as there is
// only one page.
struct ItemPage {
  qvMarketplaceItem results[INVENTORY_PAGE_SIZE];
  uint32_t pageIndex;
  uint32_t pageSize;
  uint32_t received;
  bool inProgress;
};

// The error code is filled by Poll before the task is released, because OnUploadEnded runs after
// the release and can no longer ask the remote task.
struct CustomDataUpload {
  qvMarketplaceItemUpdate update;
  uint32_t errorCode;
};

struct Consumption {
  uint32_t itemId;
  uint32_t quantity;
};

struct Crush {
  uint32_t count;
  qvMarketplaceCrushLine lines[INVENTORY_CRUSH_MAX];
};

// What a running crush still waits for before it reports success.
struct CrushState {
  // The marks are set together when a crush starts and cleared one by one in whatever order the
  // answers come. An entry of itemIds turns to 0 once its item push has arrived.
  bool awaitingCurrencies;
  bool awaitingTask;
  bool awaitingItems;
  uint32_t count;
  uint32_t itemIds[INVENTORY_CRUSH_MAX];
};

struct Purchase {
  uint32_t itemId;
  uint32_t quantity;
  qvMarketplacePurchaseResult result;
};

struct Acknowledgement {
  uint32_t itemIds[INVENTORY_EXPIRED_WRAPPER_IDS];
  uint32_t count;
};

// The request buffers exist once and are shared by the controllers, while the records and crush
// states are kept per controller. They have static storage because the middleware is handed
// pointers into them and fills some after the starting call has returned.
struct InventoryTasks {
  OnlineTaskSet set;
  CustomDataUpload upload;
  Consumption consume;
  Crush crush;
  CrushState crushState[INVENTORY_CONTROLLERS];
  Purchase purchase;
  Acknowledgement acknowledgement;
  // A record's result is 0 when nothing was asked, 1 when the call is wanted or has failed, 2 when
  // it was sent, and INVENTORY_RESULT_DONE after a success. Inventory_Frame looks for the 1.
  InventoryTaskRecord records[INVENTORY_CONTROLLERS][INVENTORY_TASK_TYPES];
  ItemPage page;
  uint32_t currencyReceived;
};
InventoryTasks s_tasks;
InventoryEventSenders s_events;

struct InventorySetting {
  uint32_t hash;
  int value, min, max;
};
// Each row gives the hash, the default, the minimum and the maximum, in the order
// Inventory_Initialize passes them on.
const InventorySetting INVENTORY_INT_SETTINGS[] = {
    {INVENTORY_DVAR_ENABLED, 1, 0, 1}, {0x1F09470D, 0, 0, 1},          {0x219AF47C, 0, 0, 1},
    {0xB06E3188, 4, 0, 2147483647},    {0x81125BE9, 0, 0, 1},          {0xB822BE03, 0, 0, 1},
    {0xE63AD7EF, 0, 0, 1},             {0x54B684F0, 1, 0, 1},          {INVENTORY_DVAR_NO_NEW_WRAPPERS, 0, 0, 1},
};

void ResetPage() {
  ItemPage& p = s_tasks.page;
  for (qvMarketplaceItem& r : p.results) r = qvMarketplaceItem();
  p.received = 0;
}

// The comparison relies on the enum order: types up to INVENTORY_TASK_ITEM_FETCH take the fetch
// timeout, later ones the task timeout. If the dvar is not registered, 20.0 applies to both
// groups.
float Timeout(uint32_t type) {
  const uint32_t hash = type <= INVENTORY_TASK_ITEM_FETCH ? INVENTORY_DVAR_FETCH_TIMEOUT : INVENTORY_DVAR_TASK_TIMEOUT;
  return Dvar_FindByHash(hash) ? Dvar_GetFloatByHash(hash) : 20.0f;
}

// Sends the middleware call that belongs to the task type and attaches it to the task. There is no
// return value: without a marketplace service nothing is attached, and Inventory_StartTask sees
// the failure by finding no pending remote task.
void StartRemote(OnlineTask* task) {
  qvMarketplaceService* m = zqLobbyService_GetMarketplaceService(task->controller);
  if (!m) return;
  if (task->taskType == INVENTORY_TASK_CURRENCY_FETCH) {
    uint32_t* count = nullptr;
    // The balances are written directly into the controller's own table, so only their number is
    // left for OnCurrencyFetched to store.
    qvCurrencyBalance* entries = Inventory_GetCurrencyEntries(task->controller, &count);
    zqTask_HoldOrReport(task, m->task130(INVENTORY_CURRENCY_ENTRIES, entries).get(), INVENTORY_ERROR_CURRENCY_FETCH);
  } else if (task->taskType == INVENTORY_TASK_CUSTOM_DATA) {
    zqTask_Hold(task, m->task163(s_tasks.upload.update).get());
  } else if (task->taskType == INVENTORY_TASK_CONSUME) {
    // The call takes parallel arrays of ids and quantities; the two fields serve as arrays of
    // length 1.
    zqTask_Hold(task, m->task146(&s_tasks.consume.itemId, &s_tasks.consume.quantity, 1).get());
  } else if (task->taskType == INVENTORY_TASK_CRUSH) {
    Crush& c = s_tasks.crush;
    zqTask_HoldOrReport(task, m->task199("", c.lines, c.count, nullptr).get(), INVENTORY_ERROR_CRUSH);
  } else if (task->taskType == INVENTORY_TASK_PURCHASE) {
    Purchase& p = s_tasks.purchase;
    qvMarketplacePurchaseLine line;
    line.values[0] = p.itemId;
    line.values[1] = p.quantity;
    zqTask_HoldOrReport(task, m->task118("", qvAccountId(), &line, 1, nullptr, 0, 0, false, &p.result).get(),
                        INVENTORY_ERROR_PURCHASE);
  } else if (task->taskType == INVENTORY_TASK_ACKNOWLEDGE) {
    Acknowledgement& a = s_tasks.acknowledgement;
    zqTask_HoldOrReport(task, m->task50(a.itemIds, a.count).get(), INVENTORY_ERROR_ACKNOWLEDGE);
  } else if (task->taskType == INVENTORY_TASK_EXPIRY_NOTICE) {
    zqTask_HoldOrReport(task, m->task49().get(), INVENTORY_ERROR_EXPIRY_NOTICE);
  } else {
    // Only the item fetch is left here. A new task type needs its own branch above, or it would
    // request an item page.
    ItemPage& p = s_tasks.page;
    zqTask_HoldOrReport(task, m->task165(p.pageIndex, p.pageSize, p.results).get(), INVENTORY_ERROR_ITEM_FETCH);
  }
}

// Turns the state of the remote task into a task result and saves what Done needs later, since the
// remote task is gone by then. Losing the marketplace service counts as a failure, which frees the
// record instead of leaving it busy.
int Poll(OnlineTask* task) {
  if (!zqLobbyService_GetMarketplaceService(task->controller)) return ONLINE_TASK_FAILED;
  const int result = zqTask_GetResult(task);
  if (task->taskType == INVENTORY_TASK_CUSTOM_DATA) {
    s_tasks.upload.errorCode = result == ONLINE_TASK_FAILED && task->remoteTask ? task->remoteTask->getErrorCode() : 0;
    return result;
  }
  if (result == ONLINE_TASK_SUCCEEDED && task->remoteTask) {
    const uint32_t n = task->remoteTask->getNumResults();
    if (task->taskType == INVENTORY_TASK_CURRENCY_FETCH) {
      // The reported number is capped at the size of the array, because later loops use it as
      // their bound.
      s_tasks.currencyReceived = n < INVENTORY_CURRENCY_ENTRIES ? n : INVENTORY_CURRENCY_ENTRIES;
    } else {
      s_tasks.page.received = n < INVENTORY_PAGE_SIZE ? n : INVENTORY_PAGE_SIZE;
    }
  }
  return result;
}

void OnCurrencyFetched(int controller) {
  uint32_t* count = nullptr;
  if (Inventory_GetCurrencyEntries(controller, &count)) *count = s_tasks.currencyReceived;
}

// Stores one page and decides whether the list is complete. A page that is not full ends it, so a
// list of exactly two full pages takes three fetches, the third returning 0 items. The change
// event and the expiry check wait for that last page and see the whole list.
void OnItemPageFetched(int controller) {
  ItemPage& p = s_tasks.page;
  // This has to be cleared before the next page is requested, since Inventory_StartItemFetch
  // refuses while it is set.
  p.inProgress = false;
  for (uint32_t i = 0; i < p.received && Inventory_IsEnabled(); i++) Inventory_StoreItemResult(controller, p.results[i], false);
  if (p.received < p.pageSize) {
    Inventory_SendEvent(controller, INVENTORY_EVENT_CHANGED, 0);
    Inventory_CheckExpiredItems(controller);
    return;
  }
  // A full page: the next one at once (the success reset the attempts, so the back-off passes).
  Inventory_GetTaskRecord(controller, INVENTORY_TASK_ITEM_FETCH)->result = 1;
  // The pump has already marked the record as done; setting it back to 1 keeps uploads and
  // duplicate crushing waiting until the last page. If the next page cannot start, Inventory_Frame
  // finds the 1 and begins again at page 1.
  Inventory_StartItemFetch(controller, p.pageIndex + 1);
}

void OnUploadEnded(int controller, bool success) {
  const qvMarketplaceItemUpdate& u = s_tasks.upload.update;
  Inventory_OnUploadEnded(controller, u.itemId, u.version, success, success ? 0 : s_tasks.upload.errorCode);
  if (success) Inventory_SendEvent(controller, INVENTORY_EVENT_CHANGED, 0);
}

// Applies the consumption to the local table after the backend has accepted it. The quantity is
// read again because it may have changed since the request: holding 5 and consuming 2 leaves 3,
// while holding 2 and consuming 2 removes the item.
void OnConsumed(int controller) {
  const Consumption& c = s_tasks.consume;
  const uint32_t held = Inventory_GetItemQuantity(controller, c.itemId, false);
  if (held > c.quantity) {
    Inventory_SetItemQuantity(controller, c.itemId, held - c.quantity);
  } else if (held > 0) {
    Inventory_RemoveItem(controller, c.itemId);
  }
  Inventory_SendTaskResult(controller, INVENTORY_TASK_CONSUME, true);
}

bool ValidController(int controller) { return controller >= 0 && controller < INVENTORY_CONTROLLERS; }

// Whichever of the task and the two pushes clears the last mark reports the crush.
void ReportCrushIfDone(int controller) {
  const CrushState& c = s_tasks.crushState[controller];
  if (!c.awaitingCurrencies && !c.awaitingTask && !c.awaitingItems)
    Inventory_SendTaskResult(controller, INVENTORY_TASK_CRUSH, true);
}

bool CrushRunning(int controller) {
  const CrushState& c = s_tasks.crushState[controller];
  return c.awaitingCurrencies || c.awaitingTask || c.awaitingItems;
}

// The answer's lists are the middleware's memory: given back once read.
void ClearPurchaseResult() {
  Purchase& p = s_tasks.purchase;
  p.result.transaction[0] = 0;
  p.result.changes.reset();
  p.result.pairRecords.clear();
}

// Writes the changes listed in the purchase answer into the local tables, so no new fetch is
// needed. Flag entries carry a currency and its new balance, which replaces the old one; data
// entries carry an item id in values[0] and its quantity in values[1].
void OnPurchased(int controller) {
  const qvAccountRecordSet& changes = s_tasks.purchase.result.changes;
  for (uint32_t i = 0; i < changes.flagEntries.getCount(); i++) {
    const qvAccountFlagEntry* f = changes.flagEntries.get(i);
    Inventory_SetCurrencyBalance(controller, f->flag, f->value);
  }
  for (uint32_t i = 0; i < changes.dataEntries.getCount(); i++) {
    const qvAccountDataEntry* d = changes.dataEntries.get(i);
    InventoryItemHead head = {};
    head.itemId = d->values[0];
    head.quantity = d->values[1];
    head.expiryTime = d->expiryTime;
    head.duration = d->duration;
    head.version = d->version;
    head.itemSource = LiveStorage_GetItemSource(d->values[0]);
    // Not marked new, no custom data: the slot keeps its own; seen-on-arrival and boost items
    // are handled as for any stored item.
    Inventory_StoreItem(controller, head, false, nullptr, 0);
  }
  // The lists are given back before the events go out. The record and task are already free by
  // then, so a listener may ask for another purchase, which uses the same result buffer.
  ClearPurchaseResult();
  LiveStorage_OnInventoryChanged(controller);
  Inventory_SendTaskResult(controller, INVENTORY_TASK_PURCHASE, true);
}

// Undoes the local state of a failed call and reports it where someone waits for an answer. It
// serves both a call that never started and one that failed later. Currency fetches and expiry
// notices need nothing here: their record stays at 1 and Inventory_Frame tries them again.
void OnFailure(int controller, uint32_t type) {
  if (type == INVENTORY_TASK_ITEM_FETCH) s_tasks.page.inProgress = false;
  if (type == INVENTORY_TASK_CONSUME) Inventory_SendTaskResult(controller, INVENTORY_TASK_CONSUME, false);
  if (type == INVENTORY_TASK_CUSTOM_DATA) OnUploadEnded(controller, false);
  if (type == INVENTORY_TASK_PURCHASE) {
    ClearPurchaseResult();
    Inventory_SendTaskResult(controller, INVENTORY_TASK_PURCHASE, false);
  }
  if (type == INVENTORY_TASK_ACKNOWLEDGE) Inventory_OnExpiredAcknowledged(controller, false);
  if (type == INVENTORY_TASK_CRUSH && ValidController(controller)) {
    // The marks are dropped before the report, so a push that arrives late cannot complete a crush
    // already reported as failed.
    Inventory_ClearCrushState(controller);
    Inventory_SendTaskResult(controller, INVENTORY_TASK_CRUSH, false);
  }
}

// Receives the outcome from the pump when the task is already released, so it works from the
// controller, the type and s_tasks alone. The empty branch for the expiry notice matters: without
// it that type would reach the last branch and be handled as an item page.
void Done(int controller, uint32_t type, bool success) {
  if (!success) {
    OnFailure(controller, type);
  } else if (type == INVENTORY_TASK_PURCHASE) {
    OnPurchased(controller);
  } else if (type == INVENTORY_TASK_ACKNOWLEDGE) {
    Inventory_OnExpiredAcknowledged(controller, true);
  } else if (type == INVENTORY_TASK_CRUSH) {
    s_tasks.crushState[controller].awaitingTask = false;
    ReportCrushIfDone(controller);
  } else if (type == INVENTORY_TASK_EXPIRY_NOTICE) {
  } else if (type == INVENTORY_TASK_CUSTOM_DATA) {
    OnUploadEnded(controller, true);
  } else if (type == INVENTORY_TASK_CONSUME) {
    OnConsumed(controller);
  } else if (type == INVENTORY_TASK_CURRENCY_FETCH) {
    OnCurrencyFetched(controller);
  } else {
    OnItemPageFetched(controller);
  }
}

}  // namespace

// The senders are copied. One left null simply drops its events, so the inventory also runs with
// no listener.
void Inventory_SetEventSenders(const InventoryEventSenders& senders) { s_events = senders; }

void Inventory_SendEvent(int controller, int eventType, uint32_t itemId) {
  if (s_events.event) s_events.event(controller, eventType, itemId);
}

void Inventory_SendExpiredItems(int controller, int wrapper, uint32_t count, uint32_t lastItemId) {
  if (s_events.expiredItems) s_events.expiredItems(controller, wrapper, count, lastItemId);
}

void Inventory_SendTaskResult(int controller, int taskType, bool success) {
  if (s_events.taskResult) s_events.taskResult(controller, taskType, success);
}

// Gives null for a controller out of range or a type without a record. For controllers below
// INVENTORY_CONTROLLERS and the named types it is not null, which is why some callers here use the
// result unchecked.
InventoryTaskRecord* Inventory_GetTaskRecord(int controller, uint32_t type) {
  if (!ValidController(controller) || type >= INVENTORY_TASK_TYPES || !KnownType(type)) return nullptr;
  return &s_tasks.records[controller][type];
}

uint8_t Inventory_IsTaskBusy(int controller, uint32_t type) {
  const InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, type);
  return r ? InventoryTask_IsBusy(r) : 0;
}

// Prepares settings, tables and records. The task set is built only while its number is 0, so a
// repeated call keeps the existing set.
void Inventory_Initialize() {
  if (!s_tasks.set.setNumber) TaskManager_ConstructTaskSet(&s_tasks.set, "Inventory_Initialize");
  for (const InventorySetting& s : INVENTORY_INT_SETTINGS) Dvar_RegisterInt(s.hash, "", s.value, s.min, s.max, 0);
  Dvar_RegisterFloat(INVENTORY_DVAR_TASK_TIMEOUT, "", 10.0f, 0.0f, 3.4028235e38f, 0);
  Dvar_RegisterFloat(INVENTORY_DVAR_FETCH_TIMEOUT, "", 20.0f, 0.0f, 3.4028235e38f, 0);
  Dvar_RegisterString(0xADE5FF9C, "", "", 0);
  Dvar_RegisterString(0x81B09C7B, "", "", 0);
  Inventory_ClearTables();
  for (int c = 0; c < INVENTORY_CONTROLLERS; c++) {
    for (InventoryTaskRecord& r : s_tasks.records[c]) InventoryTask_Reset(&r);
    Inventory_ResetExpiredItems(c);
  }
  ResetPage();
  s_tasks.page.inProgress = false;
}

// Returns one controller to its initial state. Its tasks are released first, so that the pump
// cannot deliver an old answer into the tables and records cleared below.
void Inventory_ResetController(int controller) {
  if (controller < 0 || controller >= INVENTORY_CONTROLLERS) return;
  TaskManager_ReleaseTasksOfController(s_tasks.set.tasks, static_cast<uint8_t>(controller));
  Inventory_ClearController(controller);
  for (InventoryTaskRecord& r : s_tasks.records[controller]) InventoryTask_Reset(&r);
  Inventory_ClearCrushState(controller);
  ClearPurchaseResult();
  ResetPage();
  s_tasks.page.inProgress = false;
}

void Inventory_RequestInitialFetch(int controller) {
  if (!Inventory_IsEnabled()) return;
  Inventory_ClearCrushState(controller);
  for (uint32_t type : {INVENTORY_TASK_CURRENCY_FETCH, INVENTORY_TASK_ITEM_FETCH}) {
    InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, type);
    // Only an untouched record moves from 0 to 1. A fetch that is wanted, running or done stays as
    // it is, so repeated calls do not load the list again.
    if (r && r->result == 0) r->result = 1;
  }
}

// Common last step of each start: marks the record as running, sends the call and checks that it
// is really pending. The caller must have filled the request buffer, and the controller and type
// must have a record. On failure it runs OnFailure at once, so a caller that gets false may
// already have caused a failure event.
bool Inventory_StartTask(OnlineTask* task) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(task->controller, task->taskType);
  // Counted before sending, so a call that cannot even start also lengthens the series of
  // attempts. The pump sets it back to 0 on success.
  r->attempts++;
  r->busy = 1;
  r->result = 2;
  r->startTime = LiveStorage_NowMs();
  StartRemote(task);
  if (task->active && task->remoteTask && task->remoteTask->getStatus() == QV_TASK_PENDING) {
    task->remoteTask->setTimeout(Timeout(task->taskType));
    return true;
  }
  r->busy = 0;
  r->result = 1;
  OnFailure(task->controller, task->taskType);
  // Released only while still active, so a task that was already given back is not released a
  // second time.
  if (task->active) TaskManager_ReleaseTask(task);
  return false;
}

void Inventory_StartCurrencyFetch(int controller) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_CURRENCY_FETCH);
  if (!Inventory_IsEnabled() || !r || !InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS)) return;
  OnlineTask* task = TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_CURRENCY_FETCH);
  if (!task) return;
  uint32_t* count = nullptr;
  qvCurrencyBalance* entries = Inventory_GetCurrencyEntries(controller, &count);
  // Old balances are wiped because the answer may hold fewer entries than the last one. The count
  // holds the full capacity until OnCurrencyFetched replaces it with the number received.
  for (int i = 0; i < INVENTORY_CURRENCY_ENTRIES; i++) {
    entries[i].currency = 0;
    entries[i].balance = 0;
  }
  *count = INVENTORY_CURRENCY_ENTRIES;
  Inventory_StartTask(task);
}

// Requests one page; pages count from 1. When it returns without starting, the record keeps its
// result, so a wanted fetch is tried again on a later frame.
void Inventory_StartItemFetch(int controller, uint32_t page) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_ITEM_FETCH);
  if (!Inventory_IsEnabled() || !r || s_tasks.page.inProgress ||
      !InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS))
    return;
  OnlineTask* task = TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_ITEM_FETCH);
  if (!task) return;
  ResetPage();
  // Set before the start, because a failed start clears it through OnFailure; setting it
  // afterwards would block later fetches.
  s_tasks.page.inProgress = true;
  s_tasks.page.pageSize = INVENTORY_PAGE_SIZE;
  s_tasks.page.pageIndex = page;
  Inventory_StartTask(task);
}

// Polls the active tasks of a set and finishes those that ended; the callbacks let it serve sets
// other than this one. It stops at the first task still running, so tasks in later slots wait for
// a later call.
void InventoryTask_PumpSet(OnlineTaskSet* set, const InventoryTaskCallbacks& calls) {
  for (OnlineTask& task : set->tasks) {
    if (!task.active) continue;
    InventoryTaskRecord* r = calls.record(task.controller, task.taskType);
    if (!r) {
      TaskManager_ReleaseTask(&task);
      continue;
    }
    const int result = calls.poll(&task);
    if (result == ONLINE_TASK_IN_PROGRESS) return;
    // Controller and type are copied out because the task is released before they are used.
    const int controller = task.controller;
    const uint32_t type = task.taskType;
    const bool success = result != ONLINE_TASK_FAILED;
    r->busy = 0;
    r->result = success ? INVENTORY_RESULT_DONE : 1;
    if (success) r->attempts = 0;
    if (task.active) TaskManager_ReleaseTask(&task);
    // Called last, when record and task are free: the callback may start a new task of the same
    // type, as the item pages do, and would otherwise find its own record busy.
    calls.done(controller, type, success);
  }
}

bool Inventory_ConsumeItem(int controller, uint32_t itemId, uint32_t quantity) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_CONSUME);
  const uint32_t held = Inventory_GetItemQuantity(controller, itemId, false);
  // The claim comes after the plain checks because it acts on the record; a request for an item
  // that is not held must not touch it.
  if (!Inventory_IsEnabled() || !r || held == 0 || quantity > held || !InventoryTask_Claim(r) ||
      !InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS))
    return false;
  OnlineTask* task = TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_CONSUME);
  if (!task) return false;
  s_tasks.consume = {itemId, quantity};
  return Inventory_StartTask(task);
}

// Sends the next pending custom data change. It waits for the complete item list and a signed-in
// user. The items record needs no null test: when r is valid the controller is too, and both types
// have records.
bool Inventory_StartCustomDataUpload(int controller) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_CUSTOM_DATA);
  InventoryTaskRecord* items = Inventory_GetTaskRecord(controller, INVENTORY_TASK_ITEM_FETCH);
  uint64_t userId = 0;
  if (!Inventory_IsEnabled() || !r || items->result != INVENTORY_RESULT_DONE || !zqUser_GetId(controller, &userId) ||
      !InventoryTask_Claim(r) || !InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS))
    return false;
  qvMarketplaceItemUpdate& u = s_tasks.upload.update;
  if (!Inventory_TakeNextUpload(controller, &u)) return false;
  OnlineTask* task =
      TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_CUSTOM_DATA);
  if (!task) {
    // The upload was already taken from the pending ones, so it is reported as ended without
    // success; otherwise its item would wait for an answer that never comes.
    Inventory_OnUploadEnded(controller, u.itemId, u.version, false, 0);
    return false;
  }
  u.owner = Online_GetControllerAccountId(controller);
  s_tasks.upload.errorCode = 0;
  return Inventory_StartTask(task);
}

namespace {

// Claims a record of an operation the caller asked for; its task once the back-off allows.
OnlineTask* ClaimTask(int controller, uint32_t type) {
  // Null means refused, and callers write their request buffer only after they hold a task.
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, type);
  if (!Inventory_IsEnabled() || !r || !InventoryTask_Claim(r) || !InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS))
    return nullptr;
  return TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), type);
}

void StartExpiryNotice(int controller) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_EXPIRY_NOTICE);
  if (!InventoryTask_BackoffElapsed(r, INVENTORY_BACKOFF_CAP_SECONDS)) return;
  if (OnlineTask* task = TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_EXPIRY_NOTICE))
    Inventory_StartTask(task);
}

}  // namespace

// Only claims the record. Inventory_Frame sends the notice itself, outside a match and once the
// back-off allows.
void Inventory_RequestExpiryNotice(int controller) {
  InventoryTaskRecord* r = Inventory_GetTaskRecord(controller, INVENTORY_TASK_EXPIRY_NOTICE);
  if (r) InventoryTask_Claim(r);
}

// Uses the same item test as Inventory_CrushDuplicateItems but does not look at the fetch, so a
// true answer does not promise that a crush can start.
bool Inventory_HasDuplicateItemsToCrush(int controller) {
  for (int slot = 0; slot < INVENTORY_ITEM_SLOTS; slot++) {
    const InventoryItem* item = Inventory_GetItemSlot(controller, slot);
    if (item && item->head.itemId && item->head.quantity > 1 && Inventory_IsPawnableItem(item->head.itemId)) return true;
  }
  return false;
}

// Crushes all but one of each pawnable item: a quantity of 4 gives a pair with 3. At most
// INVENTORY_CRUSH_MAX items fit in one call; further duplicates need another call after this
// crush.
bool Inventory_CrushDuplicateItems(int controller) {
  const InventoryTaskRecord* items = Inventory_GetTaskRecord(controller, INVENTORY_TASK_ITEM_FETCH);
  if (!items || items->result != INVENTORY_RESULT_DONE) return false;
  InventoryCrushPair pairs[INVENTORY_CRUSH_MAX];
  int n = 0;
  for (int slot = 0; slot < INVENTORY_ITEM_SLOTS && n < INVENTORY_CRUSH_MAX; slot++) {
    const InventoryItem* item = Inventory_GetItemSlot(controller, slot);
    if (item && item->head.itemId && item->head.quantity > 1 && Inventory_IsPawnableItem(item->head.itemId))
      pairs[n++] = {item->head.itemId, item->head.quantity - 1};
  }
  return n > 0 && Inventory_CrushItems(controller, pairs, n);
}

bool Inventory_CrushItems(int controller, const InventoryCrushPair* pairs, int count) {
  if (!pairs || count <= 0 || !ValidController(controller)) return false;
  // The list is cut before it is checked, so pairs beyond the limit are neither tested nor sent,
  // and the call can still succeed.
  if (count > INVENTORY_CRUSH_MAX) count = INVENTORY_CRUSH_MAX;
  for (int i = 0; i < count; i++) {
    if (!Inventory_IsPawnableItem(pairs[i].itemId) ||
        Inventory_GetItemQuantity(controller, pairs[i].itemId, false) < pairs[i].quantity)
      return false;
  }
  OnlineTask* task = ClaimTask(controller, INVENTORY_TASK_CRUSH);
  if (!task) return false;
  Crush& c = s_tasks.crush;
  CrushState& state = s_tasks.crushState[controller];
  c.count = static_cast<uint32_t>(count);
  for (int i = 0; i < count; i++) {
    c.lines[i].reset();
    c.lines[i].itemId = pairs[i].itemId;
    c.lines[i].quantity = pairs[i].quantity;
    state.itemIds[i] = pairs[i].itemId;
  }
  state.count = c.count;
  // Set before the start, because a failed start clears the state again through OnFailure.
  state.awaitingCurrencies = state.awaitingTask = state.awaitingItems = true;
  return Inventory_StartTask(task);
}

void Inventory_OnCrushCurrencies(int controller) {
  if (!ValidController(controller) || !CrushRunning(controller) || !s_tasks.crushState[controller].awaitingCurrencies) return;
  s_tasks.crushState[controller].awaitingCurrencies = false;
  ReportCrushIfDone(controller);
}

// Ticks off one item push. With ids 7 and 9 waiting, a push for 7 leaves {0, 9} and one still
// open; the push for 9 leaves none and clears the mark. A push for an item outside the crush
// changes nothing.
void Inventory_OnCrushItem(int controller, uint32_t itemId) {
  if (!ValidController(controller)) return;
  CrushState& c = s_tasks.crushState[controller];
  if (!c.awaitingItems) return;
  uint32_t left = 0;
  for (uint32_t i = 0; i < c.count && i < INVENTORY_CRUSH_MAX; i++) {
    if (c.itemIds[i] == itemId) c.itemIds[i] = 0;
    left += c.itemIds[i] != 0;
  }
  if (left) return;
  c.awaitingItems = false;
  c.count = 0;
  ReportCrushIfDone(controller);
}

void Inventory_ClearCrushState(int controller) {
  if (ValidController(controller)) s_tasks.crushState[controller] = CrushState{};
}

bool Inventory_PurchaseItem(int controller, uint32_t itemId, uint32_t quantity) {
  if (!itemId || !quantity) return false;
  OnlineTask* task = ClaimTask(controller, INVENTORY_TASK_PURCHASE);
  if (!task) return false;
  Purchase& p = s_tasks.purchase;
  p.itemId = itemId;
  p.quantity = quantity;
  // The middleware writes its answer into this result, so what an earlier purchase left must be
  // gone before the call is sent.
  ClearPurchaseResult();
  return Inventory_StartTask(task);
}

// The ids are copied into s_tasks because the call is given a pointer to them and the caller's
// array may not last that long. No claim or back-off is checked here, so the timing is up to the
// caller.
bool Inventory_StartExpiredAcknowledgement(int controller, const uint32_t* itemIds, uint32_t count) {
  if (!itemIds || count == 0 || count > INVENTORY_EXPIRED_WRAPPER_IDS) return false;
  OnlineTask* task =
      TaskManager_AllocTask(&s_tasks.set, static_cast<uint8_t>(controller), INVENTORY_TASK_ACKNOWLEDGE);
  if (!task) return false;
  memcpy(s_tasks.acknowledgement.itemIds, itemIds, count * sizeof(uint32_t));
  s_tasks.acknowledgement.count = count;
  return Inventory_StartTask(task);
}

void Inventory_PumpTasks() {
  if (!Inventory_IsEnabled()) return;
  InventoryTask_PumpSet(&s_tasks.set, {Inventory_GetTaskRecord, Poll, Done});
}

// Starts what is wanted and then finishes what has ended. During a match nothing new is started
// from here, but running tasks are still pumped so their answers are not held up.
void Inventory_Frame(bool matchRunning) {
  if (!Inventory_IsEnabled()) return;
  if (!matchRunning) {
    for (int c = 0; c < INVENTORY_CONTROLLERS; c++) {
      if (Inventory_GetTaskRecord(c, INVENTORY_TASK_CURRENCY_FETCH)->result == 1) Inventory_StartCurrencyFetch(c);
      if (Inventory_GetTaskRecord(c, INVENTORY_TASK_ITEM_FETCH)->result == 1 && !s_tasks.page.inProgress)
        Inventory_StartItemFetch(c, 1);
      if (Inventory_GetTaskRecord(c, INVENTORY_TASK_EXPIRY_NOTICE)->result == 1) StartExpiryNotice(c);
    }
    // Uploads come after the fetches and are tried only while some are pending.
    for (int c = 0; c < INVENTORY_CONTROLLERS && Inventory_GetPendingUploadCount() > 0; c++)
      Inventory_StartCustomDataUpload(c);
  }
  Inventory_PumpTasks();
  // The acknowledgements wait for the end of a match like the rest.
  if (!matchRunning) Inventory_SendExpiredAcknowledgements();
}
