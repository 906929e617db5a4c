/*
 * Asks the online service where the player is and keeps the one answer in s_location.
 * zqLocation_Reset arms the state machine, which zqLocation_Frame then drives while the lobby is
 * connected: waiting, running, then answered or failed, and a failure doubles the delay and goes
 * back to waiting. The idle state does nothing, so a Reset has to come first. The network number,
 * position and country number are given out only in the answered state.
 */
#include "online/platform/zq_location.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_small_services.h"

namespace {

constexpr int ZQ_LOCATION_GRACE_DEFAULT_MS = 30000;
constexpr int ZQ_LOCATION_GRACE_MAX_MS = 120000;

struct zqLocationGlobals {
  uint32_t state;
  OnlineTask task;
  uint32_t firstConnectedTime;
  // Compared as a signed difference, so the millisecond clock may wrap: a start time of 0xFFFFFFF0
  // and a clock of 0x10 differ by 32, which counts as due.
  uint32_t nextStartTime;
  uint32_t retryDelay = ZQ_LOCATION_FIRST_DELAY_MS;
  qvLocationInfo answer;
  void (*onCountryKnown)(int controller);
  Dvar* grace;
  uint32_t (*clock)();
};
zqLocationGlobals s_location;

uint32_t Now() { return s_location.clock ? s_location.clock() : Sys_GetTimeMs(); }

void DropTask(OnlineTask* task) {
  zqTask_DropRemote(task);
  task->active = 0;
}

bool Answered() { return s_location.state == ZQ_LOCATION_ANSWERED; }

bool NoCountry() { return s_location.answer.countryCode[0] == '-'; }

// "US" is 85 and 83, so 83 x 256 + 85 = 21333, the same number as the default country.
uint32_t CountryNumber() {
  const auto first = static_cast<int8_t>(s_location.answer.countryCode[0]);
  const auto second = static_cast<int8_t>(s_location.answer.countryCode[1]);
  return static_cast<uint32_t>(second * 256 + first);
}

void OnAnswered() {
  s_location.state = ZQ_LOCATION_ANSWERED;
  // The state is already answered here, so the hook can use the getters. It runs for "-" too,
  // while the setting below is left alone then.
  if (s_location.onCountryKnown) s_location.onCountryKnown(0);
  if (NoCountry()) return;
  const uint32_t hash = Dvar_HashName("mm_country_code");
  if (Dvar_FindByHash(hash)) Dvar_SetIntByHash(hash, "mm_country_code", static_cast<int>(CountryNumber() & 0xFFFF));
}

}  // namespace

void zqLocation_SetAnsweredHook(void (*onCountryKnown)(int controller)) { s_location.onCountryKnown = onCountryKnown; }

void zqLocation_Reset() {
  s_location.state = ZQ_LOCATION_WAITING;
  DropTask(&s_location.task);
  s_location.firstConnectedTime = 0;
}

void zqLocation_Frame(int controller) {
  if (!Live_IsLobbyConnected(controller)) return;
  const uint32_t now = Now();
  if (s_location.firstConnectedTime == 0) s_location.firstConnectedTime = now;
  switch (s_location.state) {
    case ZQ_LOCATION_WAITING:
      if (static_cast<int32_t>(now - s_location.nextStartTime) < 0 || s_location.retryDelay > ZQ_LOCATION_MAX_DELAY_MS)
        return;
      s_location.state = zqLocation_Start(controller, &s_location.task) ? ZQ_LOCATION_RUNNING : ZQ_LOCATION_FAILED;
      break;
    case ZQ_LOCATION_RUNNING: {
      const int result = zqLocation_Poll(&s_location.task);
      if (result == ONLINE_TASK_SUCCEEDED)
        OnAnswered();
      else if (result == ONLINE_TASK_FAILED)
        s_location.state = ZQ_LOCATION_FAILED;
      break;
    }
    case ZQ_LOCATION_ANSWERED:
      DropTask(&s_location.task);
      break;
    case ZQ_LOCATION_FAILED: {
      // From 50 the delay goes 100, 200 and on to 51200. The eleventh failure makes it 102400,
      // over the maximum, and from then on the waiting state starts nothing.
      s_location.retryDelay *= 2;
      const uint32_t wait = s_location.retryDelay < ZQ_LOCATION_MAX_DELAY_MS ? s_location.retryDelay : ZQ_LOCATION_MAX_DELAY_MS;
      s_location.nextStartTime = now + wait;
      s_location.state = ZQ_LOCATION_WAITING;
      DropTask(&s_location.task);
      break;
    }
    default:
      break;
  }
}

bool zqLocation_Start(int controller, OnlineTask* task) {
  if (!Live_IsLobbyConnected(controller)) return false;
  if (static_cast<int32_t>(Now() - s_location.nextStartTime) < 0 || s_location.retryDelay > ZQ_LOCATION_MAX_DELAY_MS)
    return false;
  qvService27* service = zqLobbyService_GetLocationService(controller);
  if (!service) return false;
  task->controller = static_cast<uint8_t>(controller);
  qvReference<qvRemoteTask> remote = service->task2(&s_location.answer);
  if (!remote) return false;
  qvRemoteTask* raw = remote.get();
  // The local reference ends with this function, so the task needs one of its own to keep the
  // request alive.
  qvRemoteTask_AddReference(raw);
  DropTask(task);
  task->remoteTask = raw;
  task->active = 1;
  return true;
}

int zqLocation_Poll(OnlineTask* task) {
  // The task is left as it is; zqLocation_Frame drops it when it handles the failed state.
  if (!Live_IsLobbyConnected(task->controller)) return ONLINE_TASK_FAILED;
  if (!task->remoteTask || !zqLobbyService_GetLocationService(task->controller)) {
    DropTask(task);
    return ONLINE_TASK_FAILED;
  }
  const uint32_t status = task->remoteTask->getStatus();
  const uint32_t code = task->remoteTask->getErrorCode();
  const int result = zqTask_StatusToResult(static_cast<int>(status), code);
  if (status != QV_TASK_PENDING && code != 0) DropTask(task);
  return result;
}

bool zqLocation_GetNetworkNumber(uint32_t* out) {
  *out = Answered() ? s_location.answer.value : 0;
  return Answered();
}

bool zqLocation_GetProjected(float* y, float* x) {
  *x = 0.0f;
  *y = 0.0f;
  if (!Answered()) return false;
  // project fills x before y, the reverse of this function's parameters.
  s_location.answer.project(ZQ_LOCATION_STANDARD_PARALLEL, *x, *y);
  return true;
}

bool zqLocation_GetCountryCode(uint32_t* out) {
  if (!Answered() || NoCountry()) {
    *out = ZQ_LOCATION_DEFAULT_COUNTRY;
    return false;
  }
  *out = CountryNumber();
  return true;
}

// Not tied to the state: after zqLocation_Reset it can still give the text of the last answer.
const char* zqLocation_GetCountryText() { return s_location.answer.countryCode; }

// Tells callers whether to go on waiting for an answer. Before the first connected frame that has
// no time limit; afterwards it ends with the grace time. Connected at 1000 with 30000 of grace, it
// is true up to 30999 and false from 31000. A grace of 0 turns the wait off.
bool zqLocation_IsPending() {
  const int grace = s_location.grace ? Dvar_GetIntByHash(s_location.grace->hash) : ZQ_LOCATION_GRACE_DEFAULT_MS;
  if (Answered() || grace < 1) return false;
  if (s_location.firstConnectedTime == 0) return true;
  return static_cast<int32_t>(Now() - s_location.firstConnectedTime) - grace < 0;
}

void zqLocation_RegisterSettings() {
  const uint32_t hash = Dvar_HashName("zq_locationGraceMs");
  s_location.grace = Dvar_FindByHash(hash);
  if (!s_location.grace)
    s_location.grace = Dvar_RegisterInt(hash, "zq_locationGraceMs", ZQ_LOCATION_GRACE_DEFAULT_MS, 0, ZQ_LOCATION_GRACE_MAX_MS, 0);
}

uint32_t zqLocation_GetState() { return s_location.state; }
uint32_t zqLocation_GetRetryDelay() { return s_location.retryDelay; }
void zqLocation_SetClockForTest(uint32_t (*now)()) { s_location.clock = now; }
void zqLocation_ResetForTest() {
  DropTask(&s_location.task);
  s_location.state = ZQ_LOCATION_IDLE;
  s_location.firstConnectedTime = 0;
  s_location.nextStartTime = 0;
  s_location.retryDelay = ZQ_LOCATION_FIRST_DELAY_MS;
  s_location.answer = qvLocationInfo();
}
