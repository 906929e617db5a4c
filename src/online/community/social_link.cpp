// The social-network link: the check of the stored link, linking by user name and password,
// unlinking, and the messages each outcome ends in.
#include "online/community/social_link.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_time.h"
#include "online/community/clan_refresh.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/social_link_local.h"
#include "online/platform/live_flow.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"

namespace {

// Kept apart from the switch and menu names below because it is passed on to
// Live_ReportLobbyConnectionError when a link or unlink request fails to start.
constexpr uint32_t LOBBY_ERROR_LINK_NOT_STARTED = 18;
constexpr uint32_t SOCIAL_DVAR_TEXT = 8192;  // shown by menus, not set from the console
constexpr const char* MENU_AUTHENTICATING = "popup_facebook_authenticating";
constexpr const char* MENU_AUTHENTICATE = "popup_facebook_authenticate";
constexpr const char* MENU_UNREGISTERING = "popup_facebook_unregistering";
constexpr const char* MENU_FACEBOOK = "popup_facebook";
constexpr const char* MENU_OUTCOME = "popup_facebook_authentication_popup";
constexpr uint32_t SWITCH_HASHES[] = {SOCIAL_PV_LINK_ENABLED, SOCIAL_PV_FRIENDS_ENABLED, 0x66f38ef7, 0x8157f3d2};

// One static record serves the whole link, so everything starts zeroed. Requests are handed the
// address of a controller's link field, which therefore has to stay in place while a task runs.
struct SocialLinkGlobals {
  SocialLinkState links[SOCIAL_CONTROLLERS];
  // Each hook may be null: every use tests the pointer first, so the link also runs with no menus
  // or client game attached.
  SocialLinkHooks hooks;
  bool commandsAdded;
  uint32_t (*clock)();
};
SocialLinkGlobals s_link;

// Null for an index outside 0..3, which the public functions turn into a no-op or a neutral
// answer. The commands do not pass through here; they use entry 0 directly.
SocialLinkState* Link(int controller) {
  return controller >= 0 && controller < SOCIAL_CONTROLLERS ? &s_link.links[controller] : nullptr;
}

// Signed, so that times are compared by subtraction and a negative nextCheckTime stays free to
// mean that no check is planned.
int32_t Now() { return static_cast<int32_t>(SocialLink_Now()); }

void OpenMenu(const char* name) {
  if (s_link.hooks.openMenu) s_link.hooks.openMenu(name);
}
void CloseMenu(const char* name) {
  if (s_link.hooks.closeMenu) s_link.hooks.closeMenu(name);
}

const char* Translated(const char* key) { return Loc_TranslateOrCopy(key); }

// A setting that already exists keeps its value and flags, so running SocialLink_Init again does
// not empty a typed name.
void RegisterText(uint32_t hash, const char* name, uint32_t flags) {
  if (!Dvar_FindByHash(hash)) Dvar_RegisterString(hash, name, "", flags);
}

void WipeSetting(uint32_t hash) { SocialLink_SetText(hash, ""); }

void ClearCredentials() {
  WipeSetting(SOCIAL_DVAR_USER_NAME);
  WipeSetting(SOCIAL_DVAR_PASSWORD);
  WipeSetting(SOCIAL_DVAR_MASKED_PASSWORD);
}

void ShowOutcome(const char* key) {
  const char* text = Translated(key);
  // Stored before the menu opens, so that the menu finds this outcome and not the previous one.
  SocialLink_SetText(SOCIAL_DVAR_MESSAGE, text);
  // Room for the longest setting text plus the newline and the terminator; snprintf cuts a longer
  // translation.
  char line[DVAR_MAX_STRING_CHARS + 2];
  snprintf(line, sizeof(line), "%s\n", text);
  Sys_TerminalPrint(line);
  OpenMenu(MENU_OUTCOME);
}

void ShowFailure(const char* key) {
  CloseMenu(MENU_AUTHENTICATING);
  ShowOutcome(key);
}

// Counts the failure before asking for the delay, so the first failure asks with 1 and the second
// with 2. The state is not touched, and clearing pending sends RunCheck back to waiting for
// nextCheckTime.
void BackOff(SocialLinkState& s) {
  s.retryCount++;
  s.nextCheckTime = Now() + Clan_BackOffDelayMs(s.retryCount, SOCIAL_PV_CHECK_STEP, SOCIAL_PV_CHECK_CAP);
  s.pending = 0;
}

void FinishCheck(int controller, SocialLinkState& s) {
  // All three answers are read before the reset, because they come from the task that the reset
  // lets go.
  const uint32_t status = s.task->getStatus();
  const uint32_t error = s.task->getErrorCode();
  const uint32_t results = s.task->getNumResults();
  s.task.reset();
  if (status != QV_TASK_DONE || error != 0) {
    // Only an invalid token is a final answer among the failures. Any other one, a time-out with
    // error 0 included, says nothing about the link, so statusKnown is left alone and the check is
    // tried again later.
    if (error != SOCIAL_ERROR_TOKEN_INVALID) {
      BackOff(s);
      return;
    }
    s.linkStatus = SOCIAL_LINK_REFUSED;
  } else if (results > 0) {
    s.linkStatus = SOCIAL_LINK_LINKED;
    SocialFriends_Fetch(controller);
  } else {
    s.linkStatus = SOCIAL_LINK_NOT_LINKED;
  }
  s.statusKnown = 1;
  // Idle ends the checking: SocialLink_Frame has no branch for it, and only SocialLink_Init and
  // SocialLink_Cancel lead back to SOCIAL_LINK_CHECK.
  s.state = SOCIAL_LINK_IDLE;
  s.pending = 0;
  s.retryCount = 0;
  s.nextCheckTime = 0;
}

void RunCheck(int controller, SocialLinkState& s) {
  // One request spans many frames: while pending is set, each call only polls, and the frame that
  // finds the task finished evaluates it and starts nothing new.
  if (s.pending) {
    if (s.task && s.task->getStatus() == QV_TASK_PENDING) return;
    if (s.task) FinishCheck(controller, s);
    else BackOff(s);
    return;
  }
  // The planned time has to be passed, not just reached: with nextCheckTime 10750 the check starts
  // at 10751.
  if (SocialLink_IsCGameRunning() || s.nextCheckTime < 0 || Now() - s.nextCheckTime <= 0) return;
  qvAccountLinkingService* service = zqLobbyService_GetAccountLinkingService(controller);
  // nextCheckTime has not been cleared yet, so a missing service only means another try on the
  // next frame, without counting as a failure.
  if (!service) return;
  s.nextCheckTime = 0;
  s.link = qvLinkedAccount();
  s.task = service->task7(&s.link, 1);
  // A task that is not pending right after the call counts as a failed start and goes through the
  // same delay as a failed answer.
  if (s.task && s.task->getStatus() == QV_TASK_PENDING) s.pending = 1;
  else BackOff(s);
}

const char* RegisterOutcome(SocialLinkState& s, int controller) {
  // A missing task reads as failed with error 0, which ends in the general error message. A
  // time-out is tested first, so its error code does not matter.
  const uint32_t status = s.task ? s.task->getStatus() : QV_TASK_FAILED;
  const uint32_t error = s.task ? s.task->getErrorCode() : 0;
  if (status == QV_TASK_TIMEDOUT) return "MENU_FACEBOOK_UNAVAILABLE";
  if (status == QV_TASK_DONE && error == 0) {
    s.linkStatus = SOCIAL_LINK_LINKED;
    s.statusKnown = 1;
    // Only a success closes this menu; a failure leaves it as it was.
    CloseMenu(MENU_AUTHENTICATE);
    SocialFriends_Fetch(controller);
    return "MENU_FACEBOOK_OK";
  }
  switch (error) {
    case SOCIAL_ERROR_AUTH_FAILED:
    case SOCIAL_ERROR_TOKEN_INVALID:
      return "MENU_FACEBOOK_AUTH_FAIL";
    case SOCIAL_ERROR_UNAVAILABLE:
      return "MENU_FACEBOOK_UNAVAILABLE";
    case SOCIAL_ERROR_DISABLED:
      return "MENU_FACEBOOK_DISABLED_FOR_USER";
    case SOCIAL_ERROR_MAX_ACCOUNTS:
      return "MENU_FACEBOOK_MAX_ACCOUNTS";
    case SOCIAL_ERROR_ALREADY_REGISTERED:
      return "MENU_FACEBOOK_ALREADY_REGISTERED";
    default:
      return "MENU_FACEBOOK_ERROR";
  }
}

void PollRegistering(int controller, SocialLinkState& s) {
  if (!s.pending || (s.task && s.task->getStatus() == QV_TASK_PENDING)) return;
  CloseMenu(MENU_AUTHENTICATING);
  // Has to come before RegisterOutcome, which raises the status to linked on success; the other
  // way round would wipe out the new link. A failed attempt thus ends as not linked.
  s.linkStatus = SOCIAL_LINK_NOT_LINKED;
  const char* key = RegisterOutcome(s, controller);
  s.task.reset();
  ShowOutcome(key);
  s.state = SOCIAL_LINK_IDLE;
  s.pending = 0;
}

// Picks the message and, on success only, empties the credentials and the friends page. The state
// is const here, so lowering linkStatus is left to the caller.
const char* UnregisterOutcome(const SocialLinkState& s, int controller) {
  const uint32_t status = s.task ? s.task->getStatus() : QV_TASK_FAILED;
  const uint32_t error = s.task ? s.task->getErrorCode() : 0;
  if (status == QV_TASK_TIMEDOUT) return "MENU_FACEBOOK_UNAVAILABLE";
  if (status == QV_TASK_DONE && error == 0) {
    ClearCredentials();
    SocialFriends_ResetList(controller);
    return "MENU_FACEBOOK_UNREGISTER_OK";
  }
  return error == SOCIAL_ERROR_UNAVAILABLE ? "MENU_FACEBOOK_UNAVAILABLE" : "MENU_FACEBOOK_ERROR";
}

void PollUnregistering(int controller, SocialLinkState& s) {
  if (!s.pending || (s.task && s.task->getStatus() == QV_TASK_PENDING)) return;
  CloseMenu(MENU_UNREGISTERING);
  const char* key = UnregisterOutcome(s, controller);
  // The key doubles as the success flag. After a failure linkStatus keeps its value, so a linked
  // account still shows as linked.
  if (strcmp(key, "MENU_FACEBOOK_UNREGISTER_OK") == 0) s.linkStatus = SOCIAL_LINK_NOT_LINKED;
  s.task.reset();
  ShowOutcome(key);
  s.state = SOCIAL_LINK_IDLE;
  s.pending = 0;
}

// A started link or unlink is polled in its step, with the time-out; one that did not start is
// reported as a lost lobby link.
void Await(SocialLinkState& s, SocialLinkStep step) {
  if (s.task && s.task->getStatus() == QV_TASK_PENDING) {
    // A request without an answer ends as QV_TASK_TIMEDOUT after 20 seconds, which both outcome
    // functions turn into the unavailable message.
    s.task->setTimeout(static_cast<float>(SOCIAL_LINK_TIMEOUT_S));
    s.state = step;
    s.pending = 1;
    return;
  }
  s.task.reset();
  Live_ReportLobbyConnectionError(LOBBY_ERROR_LINK_NOT_STARTED);
  s.state = SOCIAL_LINK_IDLE;
  s.pending = 0;
  ShowFailure("MENU_FACEBOOK_UNAVAILABLE");
}

// Checks the service, then the name, then the password, so only the first problem is shown. Each
// of these early returns leaves the task and the state untouched.
void Cmd_Authenticate() {
  SocialLinkState& s = s_link.links[0];
  qvAccountLinkingService* service = zqLobbyService_GetAccountLinkingService(0);
  if (!service) return ShowFailure("MENU_FACEBOOK_UNAVAILABLE");
  const char* user = Dvar_FindByHash(SOCIAL_DVAR_USER_NAME) ? Dvar_GetStringByHash(SOCIAL_DVAR_USER_NAME) : "";
  const char* password = Dvar_FindByHash(SOCIAL_DVAR_PASSWORD) ? Dvar_GetStringByHash(SOCIAL_DVAR_PASSWORD) : "";
  if (!user[0]) return ShowFailure("MENU_FACEBOOK_USERNAME_NOT_SET");
  if (!password[0]) return ShowFailure("MENU_FACEBOOK_PASSWORD_NOT_SET");
  s.link = qvLinkedAccount();
  s.task = service->task1(user, password, nullptr, 0, &s.link);
  // The request holds its own copy now; the typed password is not kept any longer than that.
  WipeSetting(SOCIAL_DVAR_PASSWORD);
  WipeSetting(SOCIAL_DVAR_MASKED_PASSWORD);
  Await(s, SOCIAL_LINK_REGISTERING);
}

void Cmd_Unregister() {
  SocialLinkState& s = s_link.links[0];
  qvAccountLinkingService* service = zqLobbyService_GetAccountLinkingService(0);
  // Without a service the task stays empty, and Await reports it like a request that did not
  // start.
  s.task = service ? service->task3(0) : qvReference<qvRemoteTask>();
  Await(s, SOCIAL_LINK_UNREGISTERING);
}

void Cmd_Start() {
  SocialLinkState& s = s_link.links[0];
  // Acts only while a negative time holds the check back; a check that is planned, running or
  // finished keeps its course.
  if (!PublisherVariables_GetInt(SOCIAL_PV_LINK_ENABLED, 0) || s.nextCheckTime >= 0) return;
  if (Dvar_FindByHash(SOCIAL_PV_FIRST_CHECK)) Dvar_SetIntByHash(SOCIAL_PV_FIRST_CHECK, nullptr, 0);
  s.nextCheckTime = 0;
}

void Cmd_EditPassword() {
  const char* password = Dvar_FindByHash(SOCIAL_DVAR_PASSWORD) ? Dvar_GetStringByHash(SOCIAL_DVAR_PASSWORD) : "";
  // 300 typed characters give 254 stars and the terminator, which fills the 255 places exactly.
  char masked[SOCIAL_MASK_MAX + 1];
  int n = 0;
  for (; password[n] && n < SOCIAL_MASK_MAX; n++) masked[n] = '*';
  masked[n] = '\0';
  SocialLink_SetText(SOCIAL_DVAR_MASKED_PASSWORD, masked);
}

void Cmd_EditUserName() {}

}  // namespace

// A setting that is not registered is skipped silently, so a text set before SocialLink_Init is
// lost.
void SocialLink_SetText(uint32_t hash, const char* text) {
  // Set as the code's own: the shown texts refuse console changes.
  if (Dvar* dvar = Dvar_FindByHash(hash)) Dvar_SetStringWithSource(dvar, text, DVAR_SOURCE_INTERNAL);
}

uint32_t SocialLink_Now() { return s_link.clock ? s_link.clock() : Sys_GetTimeMs(); }
void SocialLink_SetClockForTest(uint32_t (*now)()) { s_link.clock = now; }

bool SocialLink_IsCGameRunning() { return s_link.hooks.isCGameRunning && s_link.hooks.isCGameRunning(); }

void SocialLink_SetHooks(const SocialLinkHooks& hooks) { s_link.hooks = hooks; }

void SocialLink_Init() {
  RegisterText(SOCIAL_DVAR_USER_NAME, "facebook_username", 0);
  RegisterText(SOCIAL_DVAR_PASSWORD, "facebook_password", 0);
  RegisterText(SOCIAL_DVAR_MASKED_PASSWORD, "facebook_password_masked", SOCIAL_DVAR_TEXT);
  RegisterText(SOCIAL_DVAR_MESSAGE, "facebook_popup_text", SOCIAL_DVAR_TEXT);
  // Not linked with statusKnown 0 means that no answer has come yet. Hooks, clock and the command
  // flag are left alone, so they may be set before this runs.
  for (SocialLinkState& s : s_link.links) {
    s.task.reset();
    s.state = SOCIAL_LINK_CHECK;
    s.pending = 0;
    s.linkStatus = SOCIAL_LINK_NOT_LINKED;
    s.nextCheckTime = 0;
    s.retryCount = 0;
    s.statusKnown = 0;
    s.link = qvLinkedAccount();
  }
}

void SocialLink_RegisterCommands() {
  if (s_link.commandsAdded) return;
  // Static because the command table is given their addresses; the flag keeps the same nodes from
  // being added twice.
  static CmdFunction authenticate, unregister, start, refresh, editPassword, editUserName;
  Cmd_AddCommand("authenticatefacebook", Cmd_Authenticate, &authenticate);
  Cmd_AddCommand("unregisterfacebook", Cmd_Unregister, &unregister);
  Cmd_AddCommand("startfacebook", Cmd_Start, &start);
  Cmd_AddCommand("refreshfacebookfriends", SocialFriends_RefreshCommand, &refresh);
  Cmd_AddCommand("editfacebookpassword", Cmd_EditPassword, &editPassword);
  Cmd_AddCommand("editfacebookusername", Cmd_EditUserName, &editUserName);
  s_link.commandsAdded = true;
}

void SocialLink_ScheduleFirstCheck(int controller) {
  SocialLinkState* s = Link(controller);
  if (!s) return;
  const int delay = PublisherVariables_GetInt(SOCIAL_PV_FIRST_CHECK, 750);
  // With the default 750 and a clock of 10000 the check is planned for 10750. A negative delay is
  // stored unchanged, without adding the clock, so that it stays negative.
  s->nextCheckTime = delay < 0 ? delay : Now() + delay;
}

void SocialLink_Frame(int controller) {
  // "seta" would mark the typed password for the configuration file: it never goes there.
  if (Dvar* password = Dvar_FindByHash(SOCIAL_DVAR_PASSWORD)) password->flags &= ~DVAR_ARCHIVE;
  SocialLinkState* s = Link(controller);
  if (!s || !PublisherVariables_AreReady() || !PublisherVariables_GetInt(SOCIAL_PV_LINK_ENABLED, 0)) return;
  // Going offline cancels a link or unlink in progress, while a check is left where it is and
  // picked up again later.
  if (!Live_IsUserOnline(controller)) {
    if (s->state == SOCIAL_LINK_REGISTERING || s->state == SOCIAL_LINK_UNREGISTERING) SocialLink_Cancel(controller);
    return;
  }
  // A lost lobby connection only pauses the polling; state and task are kept.
  if (!Live_IsLobbyConnected(controller)) return;
  if (s->state == SOCIAL_LINK_CHECK) RunCheck(controller, *s);
  else if (s->state == SOCIAL_LINK_REGISTERING) PollRegistering(controller, *s);
  else if (s->state == SOCIAL_LINK_UNREGISTERING) PollUnregistering(controller, *s);
}

void SocialLink_Cancel(int controller) {
  SocialLinkState* s = Link(controller);
  if (!s) return;
  if (s->pending && s->task) s->task->setCancelled();
  s->task.reset();
  // Which menus to close depends on the old state, so this has to come before the reset below.
  if (s_link.hooks.isLocalClientActive && s_link.hooks.isLocalClientActive()) {
    if (s->state == SOCIAL_LINK_UNREGISTERING) {
      CloseMenu(MENU_UNREGISTERING);
    } else if (s->state == SOCIAL_LINK_REGISTERING) {
      CloseMenu(MENU_AUTHENTICATING);
      CloseMenu(MENU_FACEBOOK);
    }
    ShowFailure("MENU_FACEBOOK_UNAVAILABLE");
  }
  s->statusKnown = 0;
  s->linkStatus = SOCIAL_LINK_NOT_LINKED;
  s->state = SOCIAL_LINK_CHECK;
  s->pending = 0;
  s->nextCheckTime = 0;
  s->retryCount = 0;
  ClearCredentials();
}

void SocialLink_Shutdown() {
  // Releases the tasks only; SocialLink_Init puts the other fields back.
  for (SocialLinkState& s : s_link.links) s.task.reset();
}

const SocialLinkState* SocialLink_GetState(int controller) { return Link(controller); }

bool Facebook_IsLoggedIn(int controller) {
  const SocialLinkState* s = Link(controller);
  return s && s->linkStatus == SOCIAL_LINK_LINKED && s->statusKnown;
}

bool Facebook_IsAllowed(int controller, uint32_t mask) {
  if (!PublisherVariables_AreReady() || !Live_IsUserOnline(controller)) return false;
  // Bit n selects entry n of SWITCH_HASHES: mask 5 tests entries 0 and 2. Higher bits are ignored,
  // and mask 0 asks for no switch at all.
  for (int bit = 0; bit < 4; bit++) {
    if ((mask & (1u << bit)) && PublisherVariables_GetInt(SWITCH_HASHES[bit], 0) == 0) return false;
  }
  return true;
}

bool SocialLink_IsChecking(int controller) {
  const SocialLinkState* s = Link(controller);
  // Relies on the order of SocialLinkStep: SOCIAL_LINK_CHECK is the only value below
  // SOCIAL_LINK_REGISTERING.
  return s && s->state < SOCIAL_LINK_REGISTERING;
}

const char* SocialLink_ButtonText(int controller) {
  const SocialLinkState* s = Link(controller);
  if (!s || s->state == SOCIAL_LINK_CHECK) return Translated("MENU_FACEBOOK_QUERYING");
  // A refused link is not logged in, so it offers authentication again.
  return Translated(Facebook_IsLoggedIn(controller) ? "MENU_FACEBOOK_UN_REGISTER" : "MENU_FACEBOOK_AUTHENTICATE");
}

const char* SocialLink_ActionHelp(int controller) {
  const SocialLinkState* s = Link(controller);
  const uint32_t status = s ? s->linkStatus : SOCIAL_LINK_NOT_LINKED;
  if (status == SOCIAL_LINK_REFUSED) return Translated("MENU_FACEBOOK_AUTH_FAIL_ON_REGISTER");
  if (status == SOCIAL_LINK_LINKED) return Translated("MENU_FACEBOOK_UN_REGISTER_HELP");
  return Translated("MENU_FACEBOOK_AUTHENTICATE_HELP");
}

const char* SocialFriends_ListHelp(int controller) {
  const SocialLinkState* s = Link(controller);
  const uint32_t status = s ? s->linkStatus : SOCIAL_LINK_NOT_LINKED;
  if (status == SOCIAL_LINK_NOT_LINKED) return Translated("MENU_FACEBOOK_HELP_NOT_REGISTERED");
  if (status == SOCIAL_LINK_REFUSED) return Translated("MENU_FACEBOOK_AUTH_FAIL_ON_REGISTER");
  const SocialFetchState fetch = SocialFriends_GetFetchState(controller);
  if (fetch == SOCIAL_FETCH_REFUSED) return Translated("MENU_FACEBOOK_HELP_DISABLED");
  // Covers never, retry and fetching (0 to 2). Refused is 4, above done, and so needs its own
  // test.
  if (fetch < SOCIAL_FETCH_DONE) return Translated("MENU_FACEBOOK_HELP_CHECKING_FOR_FRIENDS");
  if (SocialFriends_GetCount(controller) == 0) return Translated("MENU_FACEBOOK_HELP_NO_FRIENDS");
  return "";
}

const char* SocialLink_LinkedName(int controller) {
  const SocialLinkState* s = Link(controller);
  // Unlinking leaves the old name in the record; this test is what hides it. It also covers a null
  // state.
  return Facebook_IsLoggedIn(controller) ? s->link.name : "";
}
