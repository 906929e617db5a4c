/*
 * Takes a player from a request for online play to the point where the online data is there, or
 * out again with an error. The request lives in two settings, which Live_OnlineDataFrame polls; it
 * answers with a menu event once Live_CheckOnlineDataReady agrees. If the wait outlasts the
 * patience limit, Live_ReportMissingOnlineData names what is missing and Live_AbortOnlineFlow
 * tears the flow down. The rest turns reason codes into messages, applies playlist updates and
 * continues a game search. The layers above are reached through hooks, each tested before its
 * call, so an unset one skips its step or gives a default.
 */
#include "online/platform/live_online_data.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_time.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_session.h"
#include "online/platform/live_status.h"
#include "online/platform/online_stats.h"

namespace {
constexpr int LIVE_MISSING_TEXT_SIZE = 1024;

// popupWasOpen and popupOpenedAt time the wait: the first holds last frame's state, so the second
// is set only when the popup opens. A null clock means the system's time.
struct LiveOnlineDataGlobals {
  LiveOnlineDataHooks hooks;
  bool popupWasOpen;
  uint32_t popupOpenedAt;
  uint32_t (*clock)();
  CmdFunction playerQuitCmd;
};
LiveOnlineDataGlobals s_data;
LiveOnlineDataHooks& s_dataHooks = s_data.hooks;

uint32_t Now() { return s_data.clock ? s_data.clock() : Sys_GetTimeMs(); }

// A setting that is not registered reads as 0, which for the request setting means that nothing is
// asked for.
int DvarInt(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetInt(d) : 0;
}
void SetDvarInt(uint32_t hash, int value) {
  if (Dvar* d = Dvar_FindByHash(hash)) Dvar_SetInt(d, value);
}

// A text of just ";" counts as empty. A real text holds back further reads of the player data in
// Live_OnlineDataFrame.
bool ErrorTextPending() {
  const Dvar* d = Dvar_FindByHash(COM_ERROR_MESSAGE_DVAR);
  const char* text = d ? Dvar_GetString(d) : "";
  return text && text[0] && strcmp(text, ";") != 0;
}

bool Hosting() {
  const Dvar* d = Dvar_FindByHash(COM_DVAR_SERVER_RUNNING);
  return (d && Dvar_GetBool(d)) || Live_IsLobbyHosting();
}

// The request (1 data, 2 system link) is this controller's, or any controller's for -1.
bool RequestIs(int value, int controller) {
  return DvarInt(LIVE_DVAR_ONLINE_DATA_REQUEST) == value &&
         (controller == -1 || DvarInt(LIVE_DVAR_ONLINE_DATA_CONTROLLER) == controller);
}

struct OnlineErrorText {
  int code;
  const char* text[3];  // default, single player, store
};
// A code without a row has no message, and Live_ShowOnlineError then does nothing. Text columns
// repeat where a variant has no wording of its own.
constexpr OnlineErrorText LIVE_ONLINE_ERRORS[] = {
    {1, {"@XBOXLIVE_SIGNEDOUTOFLIVE", "@XBOXLIVE_SIGNEDOUTOFLIVESP", "@PLATFORM_UI_STORE_MUSTLOGIN"}},
    {2, {"@XBOXLIVE_SIGNEDOUTOFLIVE", "@XBOXLIVE_SIGNEDOUTOFLIVE", "@LUA_MENU_STORE_NOGUESTACCOUNTS"}},
    {8, {"@XBOXLIVE_MPNOTALLOWED", "@XBOXLIVE_MPNOTALLOWED", "@LUA_MENU_STORE_MPNOTALLOWED"}},
    {10, {"@PLATFORM_USECONTROLLER1", "@PLATFORM_USECONTROLLER1", "@PLATFORM_USECONTROLLER1"}},
    {11, {"@PLATFORM_STEAM_OFFLINE", "@PLATFORM_STEAM_OFFLINE", "@PLATFORM_STEAM_OFFLINE"}},
    {12, {"@XBOXLIVE_MUSTLOGIN", "@XBOXLIVE_MUSTLOGINSP", "@PLATFORM_UI_STORE_MUSTLOGIN"}},
    {15, {"@PLATFORM_NOGUESTACCOUNTS", "@PLATFORM_NOGUESTACCOUNTS", "@LUA_MENU_STORE_NOGUESTACCOUNTS"}},
    {17, {"@PLATFORM_UPDATE_REQUIRED", "@PLATFORM_UPDATE_REQUIRED", "@PLATFORM_UPDATE_REQUIRED"}},
    {18,
     {"@MENU_CCS_FAILURE_RESTART_CONFIRMATION_TEXT", "@MENU_CCS_FAILURE_RESTART_CONFIRMATION_TEXT",
      "@MENU_CCS_FAILURE_RESTART_CONFIRMATION_TEXT"}},
};
constexpr int LIVE_ERROR_VARIANT_SP = 1;
constexpr int LIVE_ERROR_VARIANT_STORE = 2;

void Tell(int controller, const char* event) {
  if (s_dataHooks.sendUiEvent) s_dataHooks.sendUiEvent(controller, event);
}
}  // namespace

void Live_SetOnlineDataHooks(const LiveOnlineDataHooks& hooks) { s_dataHooks = hooks; }
void Live_SetOnlineDataClockForTest(uint32_t (*now)()) { s_data.clock = now; }
void Live_ResetOnlineDataForTest() {
  s_data.popupWasOpen = false;
  s_data.popupOpenedAt = 0;
}

// A set status bit stands for something still missing, and the mask picks the bits that count.
// Flags 0x5 with mask 0x4 means not ready; with mask 0x2 it means ready.
bool Live_HasOnlineData(int controller) { return !(Live_GetOnlineStatusFlags(controller) & Live_GetOnlineDataMask()); }
bool Live_IsOnlineDataRequested(int controller) { return RequestIs(1, controller); }
bool Live_IsFindGameActive() {
  return Live_IsPreparedJoinInProgress() || Live_IsOnlineGame() || DvarInt(LIVE_DVAR_ONLINE_DATA_REQUEST) == 1;
}

// Answers true only with LIVE_REASON_NONE. A player who cannot play online gets the reason of
// Live_CanPlayOnline; after that the answer is to keep waiting, to restart, or ready. The caller
// may pass null for reason.
bool Live_CheckOnlineDataReady(int controller, int* reason) {
  int why = LIVE_REASON_NONE;
  if (!Live_CanPlayOnline(controller, &why)) {
    if (reason) *reason = why;
    return false;
  }
  const bool menuOpen = s_dataHooks.isMenuOpen && s_dataHooks.isMenuOpen("menu_resetstats_warning");
  const bool resetPending = s_dataHooks.isPlayerDataResetPending && s_dataHooks.isPlayerDataResetPending();
  // Waiting is the starting answer, so missing data, the open reset warning or a pending reset all
  // end here without a branch of their own.
  why = LIVE_REASON_KEEP_WAITING;
  if (Live_HasOnlineData(controller) && !menuOpen && !resetPending) {
    // State 3 asks for a restart, 0 and 2 keep the player waiting, and any other state is ready.
    // Without the hook the state is 1, so nothing is held up.
    const int patch = s_dataHooks.patchStreamerState ? s_dataHooks.patchStreamerState() : 1;
    if (patch == 3) why = LIVE_REASON_NEEDS_RESTART;
    else if (patch != 0 && patch != 2) why = LIVE_REASON_NONE;
  }
  if (reason) *reason = why;
  return why == LIVE_REASON_NONE;
}

void Live_OnlineDataFrame(int controller) {
  // In a game or while hosting there is no wait to watch. Forgetting the popup makes its next
  // opening start the time anew.
  if ((s_dataHooks.isClientInGame && s_dataHooks.isClientInGame()) || Hosting()) {
    s_data.popupWasOpen = false;
    return;
  }
  const bool preparedJoin = Live_IsPreparedJoinInProgress();
  const bool flow = Live_IsFindGameActive();
  if (!preparedJoin && s_dataHooks.closeFindGamePopup) s_dataHooks.closeFindGamePopup();
  const uint32_t flags = Live_GetOnlineStatusFlags(controller);
  // Asks for the player data while a find-game flow runs and a required bit is still missing, but
  // not over an error text that is waiting to be shown.
  if (flow && (flags & Live_GetOnlineDataMask()) && !ErrorTextPending() && s_dataHooks.preparePlayerDataRead) {
    s_dataHooks.preparePlayerDataRead(controller);
  }
  // System link needs only the right to play online, not the complete data that request 1 waits
  // for.
  if (RequestIs(2, controller) && Live_CanPlayOnline(controller, nullptr)) {
    SetDvarInt(LIVE_DVAR_ONLINE_DATA_REQUEST, 0);
    SetDvarInt(LIVE_DVAR_ONLINE_DATA_CONTROLLER, 0);
    Tell(controller, "onSystemLinkNetwork");
  }
  if (RequestIs(1, controller)) {
    int reason = LIVE_REASON_NONE;
    if (Live_CheckOnlineDataReady(controller, &reason)) {
      // Cleared before the event goes out, so the request is answered once and a new one made by
      // the listener is not wiped. While the data is incomplete the request stays and is tested
      // again next frame.
      SetDvarInt(LIVE_DVAR_ONLINE_DATA_REQUEST, 0);
      SetDvarInt(LIVE_DVAR_ONLINE_DATA_CONTROLLER, 0);
      Tell(controller, "onOnlineDataFetched");
    } else if (reason == LIVE_REASON_NEEDS_RESTART && s_dataHooks.openPopup) {
      s_dataHooks.openPopup(controller, "ccs_fail_need_restart");
    }
  }
  if (Dvar* gavel = Dvar_FindByHash(LIVE_DVAR_GAVEL_MESSAGES_PENDING); gavel && Dvar_GetBool(gavel)) {
    Dvar_SetBool(gavel, false);
    Tell(controller, "gavelMessagesProcessed");
  }
  const bool open = Live_IsGettingDataPopupOpen();
  if (open && !s_data.popupWasOpen) s_data.popupOpenedAt = Now();
  s_data.popupWasOpen = open;
  // The accepting-invite popup counts as waiting only while a prepared join is in progress.
  const bool waiting = open || (preparedJoin && Live_GetShownPopup() == LIVE_POPUP_ACCEPTING_INVITE);
  // The unsigned subtraction stays right when the millisecond counter wraps: opened at 0xFFFFFF00
  // and now at 0x100 gives 0x200, or 512 ms.
  const int32_t waited = static_cast<int32_t>(Now() - s_data.popupOpenedAt);
  if (flow && waiting && waited > LIVE_ONLINE_DATA_PATIENCE_MS) Live_ReportMissingOnlineData(controller, waited);
}

// Each bit has a fixed place, a letter when set and a dash when not, with a comma after it. Bits 0
// and 2 give "A,-,C,-," and so on to the last bit.
void Live_FormatMissingDataList(uint32_t flags, char out[LIVE_MISSING_LIST_SIZE]) {
  for (int bit = 0; bit < LIVE_STATUS_BIT_COUNT; bit++) {
    out[2 * bit] = flags & (1u << bit) ? static_cast<char>('A' + bit) : '-';
    out[2 * bit + 1] = ',';
  }
  out[2 * LIVE_STATUS_BIT_COUNT] = '\0';
}
// The formatter writes without a bounds check, so the buffer must hold two characters for each bit
// and the terminator. Adding a status bit without enlarging the list stops the build here.
static_assert(LIVE_MISSING_LIST_SIZE == 2 * LIVE_STATUS_BIT_COUNT + 1);

// Returns false, with the flow left running, when no required bit is missing any more.
bool Live_ReportMissingOnlineData(int controller, int32_t) {
  uint32_t flags = Live_GetOnlineStatusFlags(controller);
  // The image of the day is given up rather than waited for. Its bit is dropped from the local
  // flags, so it can never end the flow by itself, even if the mask includes it.
  if (flags & LIVE_STATUS_NO_IMAGE_OF_THE_DAY) {
    if (s_dataHooks.giveUpImageOfTheDay) s_dataHooks.giveUpImageOfTheDay();
    flags &= ~LIVE_STATUS_NO_IMAGE_OF_THE_DAY;
  }
  if (!Live_IsPreparedJoinInProgress() && s_dataHooks.closeFindGamePopup) s_dataHooks.closeFindGamePopup();
  flags &= Live_GetOnlineDataMask();
  if (!flags) return false;
  char list[LIVE_MISSING_LIST_SIZE];
  Live_FormatMissingDataList(flags, list);
  char text[LIVE_MISSING_TEXT_SIZE];
  snprintf(text, sizeof(text), "%s\n%s",
           Loc_FormatWithInt(Loc_LocalizeTextMessage("EXE_ERR_ONLINE_DATA", "online data", 0), static_cast<int>(flags)),
           list);
  Live_AbortOnlineFlow(controller, text);
  return true;
}

// The parties, the joins and the platform lobby are let go before the error is raised, so this is
// done whether or not Com_Error returns. The text goes in as an argument, so a percent sign in it
// is not read as a format.
void Live_AbortOnlineFlow(int, const char* text) {
  Live_StopParties();
  Live_CancelPartyJoin();
  Live_ResetPendingJoin();
  Live_LeavePlatformLobby();
  // The text is shown as it is.
  Com_Error(ERR_DROP, "\x1f%s", text);
}

// A variant other than single player or store falls back to the default column: code 12 gives
// "@XBOXLIVE_MUSTLOGINSP" for variant 1 and "@XBOXLIVE_MUSTLOGIN" for variant 7. The result is a
// string literal or null, and the caller does not free it.
const char* Live_GetOnlineErrorMessage(int code, int variant) {
  const int column = variant == LIVE_ERROR_VARIANT_SP || variant == LIVE_ERROR_VARIANT_STORE ? variant : 0;
  for (const OnlineErrorText& e : LIVE_ONLINE_ERRORS) {
    if (e.code == code) return e.text[column];
  }
  return nullptr;
}

bool Live_IsSignInReason(int code) { return code == 1 || code == 2 || code == 8; }

// Missing online data leads to a reconnect request instead of a message. For other codes, show
// chooses the party-ended menu, or its store form, over the plain error message with its submenu
// popup.
void Live_ShowOnlineError(int controller, int code, bool show, int variant) {
  if (code == LIVE_REASON_ONLINE_DATA_MISSING) {
    Live_RequestReconnect(controller);
    if (show && s_dataHooks.runCompletionResolve) s_dataHooks.runCompletionResolve();
    return;
  }
  const char* message = Live_GetOnlineErrorMessage(code, variant);
  if (!message) return;
  if (!show) {
    Com_ShowErrorMessage(message);
    if (s_dataHooks.openPopup) s_dataHooks.openPopup(controller, "error_popmenu_submenu");
  } else if (variant == LIVE_ERROR_VARIANT_STORE) {
    // Stored before the popup opens, so the reason is already in place when the menu comes up.
    if (Dvar* reason = Dvar_FindByHashAny(Dvar_HashName("partyend_reason"))) Dvar_SetString(reason, message);
    if (s_dataHooks.openModalPopup) s_dataHooks.openModalPopup(controller, "menu_xboxlive_partyended");
  } else {
    Live_OpenPartyEndedMenu(message);
  }
}

// The console command names no controller, so the quit is recorded for the primary one.
void Live_OnPlayerQuit() { OnlineStats_RecordMigrateableQuit(Live_GetPrimaryController()); }

// Must run before a request can be made: until then SetDvarInt finds no setting to write and the
// request reads as 0. The command's record sits in the static state, so it lasts as long as the
// program.
void Live_RegisterFlowSettings() {
  Cmd_AddCommand("onPlayerQuit", Live_OnPlayerQuit, &s_data.playerQuitCmd);
  Dvar_RegisterInt(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 0, 0, 4, 0);
  Dvar_RegisterInt(LIVE_DVAR_ONLINE_DATA_CONTROLLER, "live_onlineDataController", 0, 0, 1, 0);
  Dvar_RegisterBool(LIVE_DVAR_GAVEL_MESSAGES_PENDING, "live_gavelMessagesPending", false, 0);
}

namespace {
// The menus during which a new playlist would pull the ground from under the player.
constexpr const char* LIVE_PLAYLIST_BUSY_MENUS[] = {
    "menu_cac_assault", "menu_resetstats_warning", "downloadingplaylist", "popup_summary", "page_summary",
    "page_unlocks", "page_unlocks_perks", "page_unlocks_weapons", "page_unlocks_titles",
};

bool MenuOpen(const char* menu) { return s_dataHooks.isMenuOpen && s_dataHooks.isMenuOpen(menu); }

// Refuses during a game, and in the gap where the hosted lobby has begun its map start but the
// server is not running yet. A pending restart also refuses, unless the local server is starting.
bool PlaylistUpdateAllowed() {
  if (s_dataHooks.isClientInGame && s_dataHooks.isClientInGame()) return false;
  const Dvar* server = Dvar_FindByHash(COM_DVAR_SERVER_RUNNING);
  if (!(server && Dvar_GetBool(server)) && Live_IsLobbyHosting()) return false;
  const bool restart = s_dataHooks.isRestartPending && s_dataHooks.isRestartPending();
  return !restart || Dvar_GetBoolByHash(LIVE_DVAR_LOCAL_SERVER_STARTING);
}
}  // namespace

// With nothing pending it only looks for a newer playlist. A pending update is dropped if it was
// already applied, announced by a popup in an online game, and otherwise applied at once.
void Live_ApplyPlaylistUpdate() {
  if (!PlaylistUpdateAllowed()) return;
  const int controller = 0;
  if (!Live_IsPlaylistUpdatePending()) {
    if (s_dataHooks.checkNewerPlaylist) s_dataHooks.checkNewerPlaylist(controller);
    return;
  }
  if (s_dataHooks.isPlaylistUpdateApplied && s_dataHooks.isPlaylistUpdateApplied()) {
    Live_SetPlaylistUpdatePending(false);
    return;
  }
  const bool joining = s_dataHooks.isPartyJoinInProgress && s_dataHooks.isPartyJoinInProgress();
  if (Live_IsOnlineGame() && !joining) {
    // Returning here leaves the update pending, so a later call tries again once the player has
    // left these menus.
    for (const char* menu : LIVE_PLAYLIST_BUSY_MENUS)
      if (MenuOpen(menu)) return;
    if (MenuOpen("page_unlocks_emblems")) return;
    if (s_dataHooks.openPopup) s_dataHooks.openPopup(controller, "downloadingplaylist");
    Live_SetPlaylistUpdatePending(false);
    return;
  }
  // Reached outside an online game or while a party join is in progress, where the playlists are
  // applied without the popup.
  if (s_dataHooks.applyPlaylists) s_dataHooks.applyPlaylists(controller);
  Live_SetPlaylistUpdatePending(false);
}

void Live_FindGameFrame(int controller) {
  if (controller < 0 || !Live_IsFindGameActive()) return;
  // Live_IsFindGameActive is also true for a prepared join alone; this line sorts that case out,
  // so the search continues only for an online game or a data request.
  if (!Live_IsOnlineGame() && DvarInt(LIVE_DVAR_ONLINE_DATA_REQUEST) != 1) return;
  if (Live_HasOnlineData(controller) && s_dataHooks.continueGameSearch) s_dataHooks.continueGameSearch(controller);
}
