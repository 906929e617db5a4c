/*
 * Runs account queries, creations and links for controller 0 as a small state machine that moves
 * on once per frame. The menus' requests fill a form in the shared state and set the step;
 * Wayfarer_Frame calls that step, and Advance takes its operation from start through running or
 * waiting to a finished task. A creation that succeeds, or a link made while the service is
 * connected, starts a new query, and it is this query that reports success to the player. Failed
 * starts and queries go through Wayfarer_Retry, which waits longer each time and may give up by
 * resetting. Wayfarer_Init has to run before the first frame, since it builds the task set that
 * the operations allocate from.
 */
#include "online/community/wayfarer.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/qv_lobby_service.h"

namespace {

constexpr int kNameDigits = 7;
constexpr int kPlatformNameChars = 16;

struct WayfarerGlobals {
  WayfarerState state;
  OnlineTaskSet tasks;
  WayfarerHooks hooks;
  qvRandom random;
  bool identityUp;  // the identity client is initialised
  uint32_t (*clock)();
};
WayfarerGlobals s_wf;

WayfarerState& S() { return s_wf.state; }

bool QueryAtStart() { return PublisherVariables_GetInt(WAYFARER_DVAR_QUERY_AT_START, 1) != 0; }
bool Required() { return PublisherVariables_GetInt(WAYFARER_DVAR_REQUIRED, 0) != 0; }
bool RecordOwn() { return PublisherVariables_GetInt(WAYFARER_DVAR_RECORD_OWN, 1) != 0; }

bool PopupsAllowed() {
  // Until the setting is registered the popups are allowed.
  const Dvar* d = Dvar_FindByHash(WAYFARER_DVAR_POPUPS_ENABLED);
  return !d || Dvar_GetBool(d);
}

uint32_t NowMs() { return s_wf.clock ? s_wf.clock() : Sys_GetTimeMs(); }
// The signed difference keeps the test right when the millisecond counter wraps: now 5 and when
// 0xFFFFFFF0 differ by 21, so the time is reached. It holds while the two are less than 2^31 ms
// apart.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

// Leaves the pending operation alone, so a query started after a creation or link still knows that
// the player waits for an answer.
void StartQuery() {
  S().step = WAYFARER_OP_QUERY;
  S().opState[WAYFARER_OP_QUERY] = WAYFARER_START;
  S().retries[WAYFARER_OP_QUERY] = 0;
}

void SetText(uint32_t hash, const char* key) {
  if (Dvar* d = Dvar_FindByHash(hash)) Dvar_SetString(d, Loc_TranslateOrCopy(key));
}

void OpenWorkingPopup(int controller) {
  if (s_wf.hooks.openPopup) s_wf.hooks.openPopup(controller, WAYFARER_WORKING_POPUP);
}
void LeaveWorkingPopup(int controller) {
  if (s_wf.hooks.leavePopup) s_wf.hooks.leavePopup(controller, WAYFARER_WORKING_POPUP);
}
bool SendEvent(int controller, const char* name) { return s_wf.hooks.sendEvent && s_wf.hooks.sendEvent(controller, name); }

// The identity client's last error for a creation or link the player asked for.
void ShowLastError(int controller) {
  zqIdentityResult r = {};
  zqSingleIdentity_GetResult(&r);
  Wayfarer_ShowError(controller, r.errorCode, r.result);
}

void ShowSuccess(int controller) {
  LeaveWorkingPopup(controller);
  SetText(WAYFARER_DVAR_SUCCESS_TEXT, "LUA_MENU_WAYFARER_CREATE_LINK_SUCCESS");
  SendEvent(controller, WAYFARER_SUCCESS_EVENT);
  // Reported once: a later query (a reconnect) is no answer to this request.
  S().operation = WAYFARER_OP_NONE;
}

// The task's status alone is not enough: the client's last result must carry error code 0 as well.
bool Succeeded(const OnlineTask* task) {
  if (zqSingleIdentity_GetTaskStatus(task) != ZQ_IDENTITY_TASK_SUCCEEDED) return false;
  zqIdentityResult r = {};
  zqSingleIdentity_GetResult(&r);
  return r.errorCode == 0;
}

// The running task of a type for the controller; null when none.
OnlineTask* RunningTask(int controller, uint32_t type) {
  for (OnlineTask& t : s_wf.tasks.tasks)
    if (t.active && t.taskType == type && t.controller == controller) return &t;
  return nullptr;
}

void RecordOwnAccount(int controller) {
  S().ownAccount = qvAccountId(Live_GetXuid(controller), WAYFARER_OWN_ACCOUNT_TYPE);
}

// The exact match decides whether an account counts as linked; the popup questions ignore case, so
// a type that differs only in case still counts for them.
const qvAccountId* FindVrx(bool ignoreCase) {
  const WayfarerState& s = S();
  for (uint32_t i = 0; i < s.linkedCount && i < WAYFARER_MAX_LINKED_ACCOUNTS; i++) {
    const char* type = s.linkedAccounts[i].type;
    if (ignoreCase ? I_stricmp(type, WAYFARER_VRX_PLATFORM) == 0 : strcmp(type, WAYFARER_VRX_PLATFORM) == 0)
      return &s.linkedAccounts[i];
  }
  return nullptr;
}

void KeepLinkedAccounts(const qvAccountId* accounts, uint32_t count) {
  WayfarerState& s = S();
  // The count is cut to the array before anything is copied, so later loops can rely on
  // linkedCount.
  s.linkedCount = count < WAYFARER_MAX_LINKED_ACCOUNTS ? count : WAYFARER_MAX_LINKED_ACCOUNTS;
  for (uint32_t i = 0; i < s.linkedCount; i++) s.linkedAccounts[i] = accounts[i];
  // Comes last because FindVrx searches the list that was just stored.
  s.hasVrxAccount = FindVrx(false) ? 1 : 0;
}

void TakeQueryResult() {
  const zqIdentityAccountList& q = S().queried;
  qvAccountId accounts[ZQ_IDENTITY_MAX_ACCOUNTS];
  const uint32_t count = q.count < ZQ_IDENTITY_MAX_ACCOUNTS ? q.count : ZQ_IDENTITY_MAX_ACCOUNTS;
  for (uint32_t i = 0; i < count; i++) accounts[i] = qvAccountId(q.accounts[i].accountID, q.accounts[i].provider);
  KeepLinkedAccounts(accounts, count);
}

// A copy that must fit whole: a cut password or address names another account or none.
bool Keep(char* field, size_t size, const char* text) {
  // The terminator needs a byte too: a field of 100 takes 99 characters at most.
  if (!text || strlen(text) >= size) return false;
  memcpy(field, text, strlen(text) + 1);
  return true;
}

void EnsureIdentityClient() {
  if (s_wf.identityUp) return;
  zqSingleIdentity_Init();
  s_wf.identityUp = true;
}

// The player's password is not kept past its request.
void WipePasswords() {
  for (char* p : {S().creation.password, S().link.password}) {
    // Writing through volatile keeps the compiler from dropping the zeroes as dead stores. One
    // size serves both buffers because the header asserts that they are equally long.
    volatile char* v = p;
    for (size_t i = 0; i < sizeof(S().link.password); i++) v[i] = 0;
  }
}

// Creation and linking end alike: a failure shows the error, a success queries again.
void FinishRequest(int controller, OnlineTask* task, int operation, bool requery) {
  // The client was given the addresses of these forms, so they are wiped here, once the task has
  // finished, and not when it starts. An attempt that could not start leaves them in place, as the
  // next one reads them again.
  WipePasswords();
  const bool ok = Succeeded(task);
  S().opState[operation] = WAYFARER_DONE;
  if (!ok) {
    LeaveWorkingPopup(controller);
    ShowLastError(controller);
    S().operation = WAYFARER_OP_NONE;
  } else if (requery) {
    // The working popup stays open across this query; ShowSuccess or the last failed retry closes
    // it. Without a requery the operation stays set, and Wayfarer_Frame can start the query on a
    // reconnect if an earlier one had finished.
    StartQuery();
  }
  TaskManager_ReleaseTask(task);
}

const WayfarerPlatformRecord* Platform(int index) {
  const WayfarerState& s = S();
  if (index < 0 || index >= s.platformCount || index >= WAYFARER_MAX_PLATFORMS) return nullptr;
  return &s.platforms[index];
}

// Returns one static buffer shared by the callers of this helper, so a text must be used or copied
// before the next is asked for. A key without a translation serves as the text itself.
const char* Translated(const char* key, const LocParams& params) {
  static char s_text[256];
  const char* text = Loc_Translate(key);
  Loc_SubstituteParams(text ? text : key, &params, s_text, sizeof(s_text));
  return s_text;
}

const char* LastPlayedText(int64_t time) {
  if (time == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_NEVER_PLAYED");
  const time_t t = static_cast<time_t>(time);
  tm local = {};
  localtime_r(&t, &local);
  // The parameters go in as month, day, year, hour, minute. tm counts months from 0 and years from
  // 1900, so 5 March 2021, 09:07 local time becomes 3, 5, 2021, 9, 07.
  char parts[5][12];
  snprintf(parts[0], sizeof(parts[0]), "%d", local.tm_mon + 1);
  snprintf(parts[1], sizeof(parts[1]), "%d", local.tm_mday);
  snprintf(parts[2], sizeof(parts[2]), "%04d", local.tm_year + 1900);
  snprintf(parts[3], sizeof(parts[3]), "%d", local.tm_hour);
  snprintf(parts[4], sizeof(parts[4]), "%02d", local.tm_min);
  return Translated("LUA_MENU_WAYFARER_LAST_PLAYED", {5, {parts[0], parts[1], parts[2], parts[3], parts[4]}});
}

// Splits into days, hours, minutes and seconds, each remainder taken after its division: 93784
// seconds give 1, 2, 3 and 4.
const char* TimePlayedText(uint32_t seconds) {
  char parts[4][12];
  snprintf(parts[0], sizeof(parts[0]), "%u", seconds / 86400);
  snprintf(parts[1], sizeof(parts[1]), "%u", seconds / 3600 % 24);
  snprintf(parts[2], sizeof(parts[2]), "%u", seconds / 60 % 60);
  snprintf(parts[3], sizeof(parts[3]), "%u", seconds % 60);
  return Translated("LUA_MENU_WAYFARER_TIME_PLAYED", {4, {parts[0], parts[1], parts[2], parts[3]}});
}

// Zeroes the state and then allows the link popup again, its starting value being 1. Hooks, tasks,
// clock and random generator lie outside the state and are kept.
void ClearState() {
  WayfarerState& s = S();
  s = WayfarerState{};
  s.showLinkPopup = 1;
}

}  // namespace

void Wayfarer_SetHooks(const WayfarerHooks& hooks) { s_wf.hooks = hooks; }

void Wayfarer_Init() {
  // The set is built once; a later start finds its number set and keeps it.
  if (!s_wf.tasks.setNumber) TaskManager_ConstructTaskSet(&s_wf.tasks, "Wayfarer");
  Dvar_RegisterString(WAYFARER_DVAR_ERROR_TEXT, "", "", DVAR_INIT);
  Dvar_RegisterBool(WAYFARER_DVAR_POPUPS_ENABLED, "", true, DVAR_INIT);
  Dvar_RegisterString(WAYFARER_DVAR_SUCCESS_TEXT, "", "Success Message", DVAR_INIT);
  ClearState();
  // Must follow ClearState, which would wipe the step and start state set here.
  if (QueryAtStart()) StartQuery();
  s_wf.identityUp = false;
  EnsureIdentityClient();
}

void Wayfarer_Frame(int controller) {
  if (controller != 0) return;
  WayfarerState& s = S();
  const bool connected = Live_IsOnlineServiceConnected(controller);
  // Acts on the change from disconnected to connected only, and only for a finished query; one
  // that is still running or waiting goes on by itself.
  if (connected && !s.wasOnline && s.opState[WAYFARER_OP_QUERY] == WAYFARER_DONE) StartQuery();
  // Stored before the early returns below, so a change of connection is noted even in frames that
  // do no work.
  s.wasOnline = connected ? 1 : 0;
  if (!Live_IsUserOnline(controller)) return;
  // No lobby object at all does not hold the frame back; one that exists must be connected.
  if (const qvLobbyService* lobby = zqLobbyService_Peek(); lobby && lobby->getStatus() != QV_LOBBY_CONNECTED) return;
  EnsureIdentityClient();
  // The client moves first, so the step below sees the task status of this frame.
  zqSingleIdentity_Frame(controller);
  switch (s.step) {
    case WAYFARER_OP_QUERY: Wayfarer_Query(controller); break;
    case WAYFARER_OP_CREATE: Wayfarer_Create(controller); break;
    case WAYFARER_OP_LINK: Wayfarer_Link(controller); break;
    default: break;
  }
}

namespace {
// One operation's steps: a start hands the task to the identity client (the working popup opens
// for the player's requests), a wait ends at its retry time; the finished task, else null.
OnlineTask* Advance(int controller, int operation, uint32_t taskType, bool (*start)(OnlineTask* task), bool popup) {
  WayfarerState& s = S();
  // A reference, so a change made by Wayfarer_Retry shows here as well. Each call makes at most
  // one move: a wait that ends only returns to start, and the task is allocated on the next frame.
  uint32_t& state = s.opState[operation];
  if (state == WAYFARER_START) {
    OnlineTask* task = TaskManager_AllocTask(&s_wf.tasks, static_cast<uint8_t>(controller), taskType);
    if (!task || !start(task)) {
      Wayfarer_Retry(controller, operation);
      if (task) TaskManager_ReleaseTask(task);
      return nullptr;
    }
    state = WAYFARER_RUNNING;
    if (popup) OpenWorkingPopup(controller);
    return nullptr;
  }
  if (state == WAYFARER_WAITING) {
    if (Reached(NowMs(), s.retryTime[operation])) state = WAYFARER_START;
    return nullptr;
  }
  if (state != WAYFARER_RUNNING) return nullptr;
  OnlineTask* task = RunningTask(controller, taskType);
  // A running state without its task counts as a failed attempt; otherwise the operation would
  // stay in running for good.
  if (!task) {
    Wayfarer_Retry(controller, operation);
    return nullptr;
  }
  return zqSingleIdentity_GetTaskStatus(task) == ZQ_IDENTITY_TASK_RUNNING ? nullptr : task;
}

bool StartQueryTask(OnlineTask* task) {
  // Emptied before each attempt, so accounts from an earlier answer cannot mix with the new ones.
  S().queried = zqIdentityAccountList{};
  return zqSingleIdentity_StartGetLinkedAccounts(task, &S().queried);
}
// The form and the id are passed by address and lie in the module's state, which outlives the
// task.
bool StartCreation(OnlineTask* task) { return zqSingleIdentity_StartCreateAndLink(task, &S().creation, &S().linkedId); }
bool StartLinking(OnlineTask* task) {
  return zqSingleIdentity_StartLoginAndLink(task, S().link.email, S().link.password, &S().linkedId);
}

// Creation and linking: the request's steps, then its end.
void RunRequest(int controller, int operation, uint32_t taskType, bool (*start)(OnlineTask* task), bool requery) {
  if (OnlineTask* task = Advance(controller, operation, taskType, start, true))
    FinishRequest(controller, task, operation, requery);
}
}  // namespace

// Ends a query in one of three ways: done, done with the success popup, or another try. A player's
// request counts as answered only when the list holds the cross-platform account; if it is not
// there, the query is repeated. Without a request, a list lacking it is a valid result, and the
// platform account is recorded instead.
void Wayfarer_Query(int controller) {
  WayfarerState& s = S();
  uint32_t& state = s.opState[WAYFARER_OP_QUERY];
  OnlineTask* task = Advance(controller, WAYFARER_OP_QUERY, WAYFARER_TASK_QUERY, StartQueryTask, false);
  if (!task) return;
  if (!Succeeded(task)) {
    Wayfarer_Retry(controller, WAYFARER_OP_QUERY);
    TaskManager_ReleaseTask(task);
    return;
  }
  TakeQueryResult();
  const bool requested = s.operation != WAYFARER_OP_NONE;
  if (RecordOwn()) {
    RecordOwnAccount(controller);
    state = WAYFARER_DONE;
    // For a request without the account, Wayfarer_Retry replaces the done state just set.
    if (requested && s.hasVrxAccount) ShowSuccess(controller);
    else if (requested) Wayfarer_Retry(controller, WAYFARER_OP_QUERY);
  } else if (s.hasVrxAccount) {
    state = WAYFARER_DONE;
    if (requested) ShowSuccess(controller);
  } else if (!requested) {
    RecordOwnAccount(controller);
    state = WAYFARER_DONE;
  } else {
    Wayfarer_Retry(controller, WAYFARER_OP_QUERY);
  }
  TaskManager_ReleaseTask(task);
}

void Wayfarer_StartAccountCreation(int controller, const char* email, bool optIn, const char* textA,
                                   const char* textB, const char* password) {
  if (controller != 0) return;
  WayfarerState& s = S();
  // Filled aside and copied into the state only when each text fits, so a refused form leaves an
  // earlier request as it was.
  SorrelAccountForm c = {};
  if (!Keep(c.email, sizeof(c.email), email) || !Keep(c.dateOfBirth, sizeof(c.dateOfBirth), textA) ||
      !Keep(c.country, sizeof(c.country), textB) || !Keep(c.password, sizeof(c.password), password)) {
    // Refused whole rather than cut; the player sees why.
    Wayfarer_ShowError(controller, 0, 0);
    return;
  }
  c.subscribeNews = optIn ? 1 : 0;
  // The seventh digit drawn is printed first.
  int digits[kNameDigits];
  for (int i = kNameDigits - 1; i >= 0; i--) digits[i] = static_cast<int>(s_wf.random.next() % 10);
  const char* player = Live_GetUserName(controller);
  // At most 16 characters of the player's name, an underscore and seven digits, 24 characters in
  // all. Digits are printed one by one, so leading zeros stay: Ann with 0, 0, 1, 2, 3, 4, 5
  // becomes Ann_0012345.
  snprintf(c.userName, sizeof(c.userName), "%.*s_%d%d%d%d%d%d%d", kPlatformNameChars, player ? player : "", digits[0],
           digits[1], digits[2], digits[3], digits[4], digits[5], digits[6]);
  snprintf(c.firstName, sizeof(c.firstName), "...");
  snprintf(c.lastName, sizeof(c.lastName), "...");
  s.creation = c;
  // The operation remembers what the player asked for until it is answered, while the step moves
  // on to the query once the account is made.
  s.operation = WAYFARER_OP_CREATE;
  s.step = WAYFARER_OP_CREATE;
  s.opState[WAYFARER_OP_CREATE] = WAYFARER_START;
  s.retries[WAYFARER_OP_CREATE] = 0;
}

void Wayfarer_StartAccountLinking(int controller, const char* account, const char* password) {
  if (controller != 0) return;
  WayfarerState& s = S();
  WayfarerLink l = {};
  if (!Keep(l.email, sizeof(l.email), account) || !Keep(l.password, sizeof(l.password), password)) {
    Wayfarer_ShowError(controller, 0, 0);
    return;
  }
  s.link = l;
  s.operation = WAYFARER_OP_LINK;
  s.step = WAYFARER_OP_LINK;
  s.opState[WAYFARER_OP_LINK] = WAYFARER_START;
  s.retries[WAYFARER_OP_LINK] = 0;
}

void Wayfarer_Create(int controller) {
  RunRequest(controller, WAYFARER_OP_CREATE, WAYFARER_TASK_CREATE, StartCreation, true);
}

void Wayfarer_Link(int controller) {
  RunRequest(controller, WAYFARER_OP_LINK, WAYFARER_TASK_LINK, StartLinking, Live_IsOnlineServiceConnected(controller));
}

// The waits double: 1000, 2000 and 4000 ms after the first three failures. The fourth gives up,
// unless the publisher requires the account state; then tries go on every 8000 ms.
void Wayfarer_Retry(int controller, int operation) {
  if (operation < 0 || operation >= WAYFARER_OP_COUNT) return;
  WayfarerState& s = S();
  if (!Required() && s.retries[operation] >= WAYFARER_MAX_RETRIES) {
    // Only a request of the player opened the popup and wants to hear why it failed.
    if (s.operation == WAYFARER_OP_CREATE || s.operation == WAYFARER_OP_LINK) {
      LeaveWorkingPopup(controller);
      ShowLastError(controller);
    }
    Wayfarer_Reset(controller, false);
    return;
  }
  s.opState[operation] = WAYFARER_WAITING;
  s.retryTime[operation] = NowMs() + (WAYFARER_FIRST_RETRY_MS << s.retries[operation]);
  // Stopping at the limit also bounds the shift above, so the wait cannot grow past 8000 ms.
  if (s.retries[operation] < WAYFARER_MAX_RETRIES) s.retries[operation]++;
}

// Codes other than the two tested here, among them the 0 passed for a refused form, show the
// generic text.
void Wayfarer_ShowError(int controller, uint32_t code, uint32_t detail) {
  const char* key = "LUA_MENU_WAYFARER_ERROR_GENERIC";
  if (code == 715 && detail == ZQ_IDENTITY_BAD_USER_NAME) key = "LUA_MENU_WAYFARER_ERROR_USERNAME";
  if (code == 716) key = "LUA_MENU_WAYFARER_ERROR_INVALID_PASSWORD";
  // The text is set first: the popup reads it as it opens.
  const Dvar* d = Dvar_FindByHash(WAYFARER_DVAR_ERROR_TEXT);
  const char* before = d ? Dvar_GetString(d) : nullptr;
  char kept[256] = "";
  // Copied before SetText replaces the value, so that the old text can be put back when the event
  // is not sent.
  if (before) snprintf(kept, sizeof(kept), "%s", before);
  SetText(WAYFARER_DVAR_ERROR_TEXT, key);
  if (!SendEvent(controller, WAYFARER_ERROR_EVENT)) {
    if (Dvar* e = Dvar_FindByHash(WAYFARER_DVAR_ERROR_TEXT)) Dvar_SetString(e, kept);
  }
}

// Cancels the client's work before releasing its tasks and wiping the passwords it was given. The
// linked list itself is kept: the popup questions still search it, while Wayfarer_GetVrxAccount
// refuses until hasVrxAccount is set again.
void Wayfarer_Reset(int controller, bool restart) {
  zqSingleIdentity_Cancel(controller);
  WayfarerState& s = S();
  s.hasVrxAccount = 0;
  TaskManager_ReleaseTasksOfController(s_wf.tasks.tasks, static_cast<uint8_t>(controller));
  s.showLinkPopup = 1;
  for (uint32_t& o : s.opState) o = WAYFARER_IDLE;
  s.operation = WAYFARER_OP_NONE;
  WipePasswords();
  if (restart && QueryAtStart()) StartQuery();
}

void Wayfarer_Shutdown() {
  TaskManager_ReleaseTasksOfController(s_wf.tasks.tasks, 0);
  // Has to precede the client's shutdown, since the reset cancels work through the client.
  Wayfarer_Reset(0, true);
  if (s_wf.identityUp) zqSingleIdentity_Shutdown();
  s_wf.identityUp = false;
}

void Wayfarer_OnSignIn(int controller) {
  if (controller == 0 && RecordOwn()) RecordOwnAccount(controller);
}

// When nothing is required, each controller is ready at once. Otherwise a finished query is
// needed, except that a known cross-platform account is enough when the own account is not to be
// recorded.
bool Wayfarer_IsReady(int controller) {
  if (!Required()) return true;
  if (controller != 0) return false;
  const bool queried = S().opState[WAYFARER_OP_QUERY] == WAYFARER_DONE;
  if (RecordOwn()) return queried;
  return S().hasVrxAccount || queried;
}

// A null out is allowed and makes this a plain test for the account.
bool Wayfarer_GetVrxAccount(int controller, qvAccountId* out) {
  if (controller != 0 || !S().hasVrxAccount) return false;
  const qvAccountId* account = FindVrx(false);
  if (!account) return false;
  if (out) *out = *account;
  return true;
}

void Wayfarer_GetOwnAccount(qvAccountId* out, int controller) {
  if (out) *out = controller == 0 ? S().ownAccount : qvAccountId{};
}

const char* Wayfarer_GetAccountTypeName(bool steam) { return steam ? WAYFARER_OWN_ACCOUNT_TYPE : "pc"; }
int Wayfarer_GetPlatformId() { return WAYFARER_PLATFORM_ID; }

uint64_t Wayfarer_GetLinkedAccountId(int controller) {
  qvAccountId account;
  return Wayfarer_GetVrxAccount(controller, &account) ? account.id : 0;
}

void Wayfarer_DoNotShowPopup(int controller) {
  if (controller == 0) S().showLinkPopup = 0;
}

// Force overrides only the player's wish not to see the popup; a disabled setting or an account
// already linked still hides it.
bool Wayfarer_ShouldShowLinkCreatePopup(int controller, bool force) {
  if (controller != 0 || !PopupsAllowed() || FindVrx(true)) return false;
  return S().showLinkPopup || force;
}

bool Wayfarer_ShouldShowLinkVrxPopup(int controller, bool force) {
  const WayfarerState& s = S();
  if (controller != 0 || !PopupsAllowed() || s.linkedCount == 0 || !FindVrx(true) || s.vrxSaveGame) return false;
  return s.showLinkPopup || force;
}

// Turns false again while a repeated query is under way, since that leaves the done state.
bool Wayfarer_IsServiceAvailable(int controller) {
  return controller == 0 && S().opState[WAYFARER_OP_QUERY] == WAYFARER_DONE;
}

bool Wayfarer_HasVrxSaveGame(int controller) { return controller == 0 && S().vrxSaveGame; }

const char* Wayfarer_GetPlatformName(int index, int what) {
  // The kind is asked first: a kind without a text is "Unknown" even where no record is.
  if (what != 0 && what != 1 && what != 4) return "Unknown";
  const WayfarerPlatformRecord* p = Platform(index);
  if (!p) return nullptr;
  switch (what) {
    case 0: return LastPlayedText(p->lastPlayed);
    case 1: return TimePlayedText(p->timePlayed);
    // Only kind 4 gets here, as the others were turned away above. Unnamed platforms are numbered
    // from 1, so index 0 reads as 1.
    default: {
      if (strcmp(p->platform, "pc") == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_PLATFORM_PC");
      if (strcmp(p->platform, WAYFARER_VRX_PLATFORM) == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_PLATFORM_CURRENT");
      char number[12];
      snprintf(number, sizeof(number), "%d", index + 1);
      return Translated("LUA_MENU_WAYFARER_PLATFORM_OTHER", {1, {number}});
    }
  }
}

bool Wayfarer_IsVrxPlatformRecord(int index) {
  const WayfarerPlatformRecord* p = Platform(index);
  return p && strcmp(p->platform, WAYFARER_VRX_PLATFORM) == 0;
}

WayfarerState* Wayfarer_State(int controller) { return controller == 0 ? &S() : nullptr; }

void Wayfarer_ResetState() {
  // Tasks go first, because clearing the state empties the buffers their client fills.
  for (OnlineTask& t : s_wf.tasks.tasks)
    if (t.active) TaskManager_ReleaseTask(&t);
  ClearState();
}

void Wayfarer_SetLinkedAccountsForTest(const qvAccountId* accounts, int count) {
  KeepLinkedAccounts(accounts, count > 0 ? static_cast<uint32_t>(count) : 0);
  // Marks the query as finished, which the readiness and availability questions look at.
  S().opState[WAYFARER_OP_QUERY] = WAYFARER_DONE;
}

void Wayfarer_SetClockForTest(uint32_t (*now)()) { s_wf.clock = now; }
