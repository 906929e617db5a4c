// The loot service's online tasks: the earned-loot report (commerce task 3), the play-time
// report and the supply-drop opening (commerce JSON actions, task 4, with a purchase first when
// no drop of the kind is held).
#include <cstdio>
#include <cstring>

#include "online/community/online_account.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_matchmaking.h"
#include "online/services/qv_remote_task.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/loot.h"

namespace {

// Task types index the records directly, so there are four slots although type 1 is refused by
// Record.
constexpr uint32_t LOOT_TASK_TYPES = 4;
constexpr uint32_t LOOT_BACKOFF_CAP_SECONDS = 30;
constexpr int LOOT_ERROR_REPORT_CURRENCY = 50;
constexpr int LOOT_ERROR_CONSUME_ACTION = 51;
constexpr int LOOT_ERROR_SUPPLY_DROP_START = 52;
// 16 bytes make at most 24 Base64 characters, plus the terminator.
constexpr int LOOT_CLIENT_TX_SIZE = 25;

struct EarnedLootData {
  qvLootCodeEntry entries[LOOT_CODE_COUNT];
  uint16_t count;
  qvSessionIdBlob session;
};
struct PlayTimeData {
  uint64_t userId;
  uint32_t seconds;
};
struct SupplyDropData {
  int kind;
  // True while the purchase runs, false for the opening; Poll uses it to tell which of the two
  // just succeeded.
  bool buying;
  qvMarketplacePurchaseResult purchase;
};

// Request data is kept per controller in static storage, because Poll and Finish need it long
// after the starting call has returned.
struct LootTasks {
  OnlineTaskSet set;
  InventoryTaskRecord records[INVENTORY_CONTROLLERS][LOOT_TASK_TYPES];
  EarnedLootData earned[INVENTORY_CONTROLLERS];
  PlayTimeData playTime[INVENTORY_CONTROLLERS];
  SupplyDropData drop[INVENTORY_CONTROLLERS];
};
LootTasks s_lootTasks;

// The bounds check for the whole file: a user without a local controller arrives as a negative
// index and gets null, so the report is refused. The pump uses it as a hook too.
InventoryTaskRecord* Record(int controller, uint32_t type) {
  if (controller < 0 || controller >= INVENTORY_CONTROLLERS || type >= LOOT_TASK_TYPES || type == 1) return nullptr;
  return &s_lootTasks.records[controller][type];
}

// A claimed record whose back-off has passed; null otherwise.
InventoryTaskRecord* ClaimDue(int controller, uint32_t type) {
  InventoryTaskRecord* r = Record(controller, type);
  if (!r || !InventoryTask_Claim(r) || !InventoryTask_BackoffElapsed(r, LOOT_BACKOFF_CAP_SECONDS)) return nullptr;
  return r;
}

qvReference<qvRemoteTask> SendAction(int controller, const char* body) {
  qvCommerceService* commerce = zqLobbyService_GetCommerceService(controller);
  // An empty reference means there is no commerce service; callers hand it to zqTask_Hold and act
  // on the result.
  if (!commerce) return {};
  qvCommerceJsonAction action(body);
  qvCommerceJsonAction* actions[] = {&action};
  return commerce->task4(actions, 1);
}

// 16 random bytes as URL-safe Base64; false when the system source failed.
bool NewClientTx(char (&text)[LOOT_CLIENT_TX_SIZE]) {
  uint8_t bytes[16];
  if (!qvSystemRandom::fill(bytes, sizeof(bytes))) return false;
  qvBase64::encodeURLSafe(bytes, sizeof(bytes), text, sizeof(text));
  return true;
}

// Sends the request that matches the task's type. A play-time or supply-drop request that can't be
// held releases the task here and reports an error; an earned-loot one leaves the release to
// Start.
void StartRemote(OnlineTask* task) {
  const int controller = task->controller;
  if (task->taskType == LOOT_TASK_EARNED_LOOT) {
    qvCommerceService* commerce = zqLobbyService_GetCommerceService(controller);
    EarnedLootData& d = s_lootTasks.earned[controller];
    if (commerce) zqTask_Hold(task, commerce->task3(d.entries, d.count, d.session).get());
  } else if (task->taskType == LOOT_TASK_PLAY_TIME) {
    if (!zqTask_Hold(task, Commerce_SendReportCurrency(task).get())) {
      TaskManager_ReleaseTask(task);
      Live_ReportLobbyConnectionError(LOOT_ERROR_REPORT_CURRENCY);
    }
  } else {
    SupplyDropData& d = s_lootTasks.drop[controller];
    const uint32_t itemId = Loot_GetSupplyDropItemId(d.kind);
    qvReference<qvRemoteTask> remote;
    // With none held, the drop is bought first and Poll opens it afterwards; with one or more
    // held, it is opened right away.
    d.buying = Inventory_GetItemQuantity(controller, itemId, false) == 0;
    if (!d.buying) {
      remote = Commerce_SendConsumeSupplyDrop(controller, d.kind);
    } else if (qvMarketplaceService* m = zqLobbyService_GetMarketplaceService(controller)) {
      qvMarketplacePurchaseLine line;
      line.values[0] = itemId;
      line.values[1] = 1;
      // The answer is written into the static slot, which has to outlive this call.
      remote = m->task118("", qvAccountId(), &line, 1, nullptr, 0, 0, false, &d.purchase);
    }
    if (!zqTask_Hold(task, remote.get())) {
      TaskManager_ReleaseTask(task);
      Live_ReportLobbyConnectionError(LOOT_ERROR_SUPPLY_DROP_START);
    }
  }
}

// As the inventory's start, without a time-out on the remote task.
bool Start(OnlineTask* task) {
  // Not tested for null: callers get here only after ClaimDue accepted the same controller and
  // type.
  InventoryTaskRecord* r = Record(task->controller, task->taskType);
  r->attempts++;
  r->busy = 1;
  // Stands while the task runs; a failed start replaces it with 1 below.
  r->result = 2;
  r->startTime = LiveStorage_NowMs();
  StartRemote(task);
  // The task may already have been released by StartRemote, so active is tested first, here and
  // before the release below. A remote task that is no longer pending counts as a failed start.
  if (task->active && task->remoteTask && task->remoteTask->getStatus() == QV_TASK_PENDING) return true;
  r->busy = 0;
  r->result = 1;
  if (task->active) TaskManager_ReleaseTask(task);
  return false;
}

// Passes the remote result on, except that a successful purchase turns into the opening: the same
// task takes a new remote request and reports that it is still in progress.
int Poll(OnlineTask* task) {
  const int result = zqTask_GetResult(task);
  if (task->taskType != LOOT_TASK_SUPPLY_DROP || result != ONLINE_TASK_SUCCEEDED) return result;
  SupplyDropData& d = s_lootTasks.drop[task->controller];
  if (!d.buying) return result;
  // Bought: the drop is now held, so it is opened at once. The answer's lists are the
  // middleware's memory, not needed here.
  d.buying = false;
  d.purchase.changes.reset();
  d.purchase.pairRecords.clear();
  if (!zqTask_Hold(task, Commerce_SendConsumeSupplyDrop(task->controller, d.kind).get())) {
    Live_ReportLobbyConnectionError(LOOT_ERROR_CONSUME_ACTION);
    return ONLINE_TASK_FAILED;
  }
  return ONLINE_TASK_IN_PROGRESS;
}

// Both outcomes: the reports are not retried; a failed opening tells the menus.
void Finish(int controller, uint32_t type, bool success) {
  if (type == LOOT_TASK_PLAY_TIME) {
    Loot_OnPlayTimeReported(s_lootTasks.playTime[controller].userId);
  } else if (type == LOOT_TASK_SUPPLY_DROP && !success) {
    Loot_DispatchResults(controller, nullptr);
  }
}

}  // namespace

void Loot_InitializeTasks() {
  // A set number other than 0 means the set exists, so a second initialization only resets the
  // tasks and records.
  if (!s_lootTasks.set.setNumber) TaskManager_ConstructTaskSet(&s_lootTasks.set, "Live_LootService_Initialize");
  for (int c = 0; c < INVENTORY_CONTROLLERS; c++) Loot_ResetTasks(c);
}

void Loot_ResetTasks(int controller) {
  if (controller < 0 || controller >= INVENTORY_CONTROLLERS) return;
  // Tasks go before their records are reset, so no running task is left behind a record that looks
  // idle.
  if (s_lootTasks.set.setNumber)
    TaskManager_ReleaseTasksOfController(s_lootTasks.set.tasks, static_cast<uint8_t>(controller));
  for (InventoryTaskRecord& r : s_lootTasks.records[controller]) InventoryTask_Reset(&r);
}

uint8_t Loot_IsTaskBusy(int controller, int type) {
  // An invalid controller or type counts as not busy.
  const InventoryTaskRecord* r = Record(controller, static_cast<uint32_t>(type));
  return r ? InventoryTask_IsBusy(r) : 0;
}

void Loot_PumpTasks() { InventoryTask_PumpSet(&s_lootTasks.set, {Record, Poll, Finish}); }

bool Loot_StartEarnedLootReport(int controller, const int32_t* codes, int count, const uint8_t* sessionId) {
  // The arguments are tested before ClaimDue, so a bad call does not claim the record. The session
  // id is not tested and must point to a full id.
  if (!codes || count <= 0 || count > LOOT_CODE_COUNT || !ClaimDue(controller, LOOT_TASK_EARNED_LOOT)) return false;
  OnlineTask* task =
      TaskManager_AllocTask(&s_lootTasks.set, static_cast<uint8_t>(controller), LOOT_TASK_EARNED_LOOT);
  if (!task) return false;
  EarnedLootData& d = s_lootTasks.earned[controller];
  const qvAccountId owner = Online_GetControllerAccountId(controller);
  for (int i = 0; i < count; i++) {
    d.entries[i].owner = owner;
    // Through uint32_t first, so a negative code is not sign-extended: -1 becomes 0xFFFFFFFF, not
    // 64 set bits.
    d.entries[i].lootCode = static_cast<uint64_t>(static_cast<uint32_t>(codes[i]));
  }
  d.count = static_cast<uint16_t>(count);
  static_assert(sizeof(d.session.sessionId.bytes) == sizeof(LootPendingItems::sessionId));
  memcpy(d.session.sessionId.bytes, sessionId, sizeof(d.session.sessionId.bytes));
  return Start(task);
}

bool Loot_StartPlayTimeReport(int controller, uint64_t userId, uint32_t seconds) {
  if (!ClaimDue(controller, LOOT_TASK_PLAY_TIME)) return false;
  OnlineTask* task = TaskManager_AllocTask(&s_lootTasks.set, static_cast<uint8_t>(controller), LOOT_TASK_PLAY_TIME);
  if (!task) return false;
  // Finish gets only a controller and a type, so the user id is kept here for it. This must be
  // filled before Start, as Commerce_SendReportCurrency reads the seconds from it.
  s_lootTasks.playTime[controller] = {userId, seconds};
  Inventory_ConsumePlayTime(controller, seconds);
  return Start(task);
}

qvReference<qvRemoteTask> Commerce_SendReportCurrency(OnlineTask* task) {
  if (!task || task->controller >= INVENTORY_CONTROLLERS) return {};
  char tx[LOOT_CLIENT_TX_SIZE];
  if (!NewClientTx(tx)) return {};
  // The loot service passes at most 2147483 seconds (its millisecond cap divided by 1000), which
  // fits an int.
  const int seconds = static_cast<int>(s_lootTasks.playTime[task->controller].seconds);
  char body[QV_JSON_ACTION_TEXT_SIZE];
  // Both currency fields carry the same number: 90 seconds of play sends 90 in each.
  snprintf(body, sizeof(body),
           "{ \"Action\":\"ReportCurrency\", \"Version\": 0, \"CurrencyIncrease\": %d, \"CurrencyIncreaseA\" : %d, "
           "\"ClientTx\": \"%s\" }",
           seconds, seconds, tx);
  return SendAction(task->controller, body);
}

// An item id of 0 means the kind has no drop, and nothing is sent. Each call makes a new
// transaction id.
qvReference<qvRemoteTask> Commerce_SendConsumeSupplyDrop(int controller, int kind) {
  const uint32_t itemId = Loot_GetSupplyDropItemId(kind);
  char tx[LOOT_CLIENT_TX_SIZE];
  if (!itemId || !NewClientTx(tx)) return {};
  char body[QV_JSON_ACTION_TEXT_SIZE];
  snprintf(body, sizeof(body),
           "{ \"Action\":\"ConsumeSupplyDrop\", \"Version\": 0, \"SupplyDropID\": %d, \"ClientTx\" : \"%s\" }",
           static_cast<int>(itemId), tx);
  return SendAction(controller, body);
}

bool Loot_OpenSupplyDrop(int controller, int kind) {
  // The kind is checked first, so a drop that can't be opened does not claim the record.
  if (!Loot_CanOpenSupplyDrop(controller, kind) || !ClaimDue(controller, LOOT_TASK_SUPPLY_DROP)) return false;
  OnlineTask* task =
      TaskManager_AllocTask(&s_lootTasks.set, static_cast<uint8_t>(controller), LOOT_TASK_SUPPLY_DROP);
  if (!task) return false;
  // Only the kind is set here; StartRemote decides whether to buy.
  s_lootTasks.drop[controller].kind = kind;
  return Start(task);
}
