#include "online/platform/live_main.h"

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_session.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/online_groups.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_auth_ticket.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"
#include "platform/platform_client.h"

// The online layer's start, frame and stop.
namespace {
constexpr int LIVE_INT_MAX = 0x7fffffff;

enum LiveSettingKind { LIVE_SETTING_INT, LIVE_SETTING_BOOL, LIVE_SETTING_STRING };

struct LiveSettingRow {
  uint32_t hash;
  const char* name;
  LiveSettingKind kind;
  int value;  // int default, or bool default as 0/1
  int min, max;
  const char* text;  // string default
  uint32_t flags;
};

// The core's own settings; most are read by the modules named beside them, some only by
// configuration files and the UI scripts.
const LiveSettingRow s_coreSettings[] = {
    {0x27142c5d, "", LIVE_SETTING_INT, 1, 0, LIVE_INT_MAX, nullptr, 0},  // cached content
    {0x17ff21cf, "", LIVE_SETTING_INT, 25, 0, 100, nullptr, 0},
    {0x4f9d11c3, "", LIVE_SETTING_INT, 1000, 0, LIVE_INT_MAX, nullptr, 0},
    {0x7828c7eb, "", LIVE_SETTING_INT, 250, 0, LIVE_INT_MAX, nullptr, 0},
    {0x9b88648e, "", LIVE_SETTING_INT, 30000, 0, 120000, nullptr, 0},  // location lookup grace
    {0xdd91b7da, "", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0xe2edc4a0, "", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0x187dc191, "", LIVE_SETTING_STRING, 0, 0, 0, "store_disabled", 0},
    {0x90aa1f0a, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x42586ca6, "live_trackerLoginTime", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0x5a7f8480, "live_reportInvalidPlayer", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {LIVE_DVAR_BANDWIDTH_TEST_TIMEOUT, "live_bandwidthTestTimeoutMs", LIVE_SETTING_INT, 30000, 0,
     LIVE_INT_MAX, nullptr, 0},
};

// Registered after the core's: parties, voice, the kind of game, the lobby watchdog, the
// network layer's address registry.
const LiveSettingRow s_sessionSettings[] = {
    {0x04056e70, "", LIVE_SETTING_STRING, 0, 0, 0, "", 0},
    {0x8dfef53f, "", LIVE_SETTING_STRING, 0, 0, 0, "", 0},
    {LIVE_DVAR_SIGNED_IN, "live_signedIn", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x9e489cb8, "", LIVE_SETTING_INT, 100, 0, LIVE_INT_MAX, nullptr, 0},
    {0xb4347d7e, "", LIVE_SETTING_INT, 20, 0, LIVE_INT_MAX, nullptr, 0},
    {LIVE_DVAR_PRIVATE_MATCH, "live_privateMatch", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x3db7c79e, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {LIVE_DVAR_SYSTEM_LINK, "systemlink", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT},
    {0xd5d98a41, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT | DVAR_SAVED},
    {LIVE_DVAR_SPLITSCREEN, "splitscreen", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT},
    {0xecb4b76c, "live_asyncSessions", LIVE_SETTING_BOOL, 1, 0, 0, nullptr, DVAR_INIT},
    {0xd06abd6b, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0xd40d28bf, "live_connectionStableMs", LIVE_SETTING_INT, 5000, 0, LIVE_INT_MAX, nullptr, 0},
    {0xe5c15cb5, "", LIVE_SETTING_INT, 5000, 0, LIVE_INT_MAX, nullptr, 0},
};

struct LiveCoreGlobals {
  OnlineTaskSet tasks;
  bool initialised;
  uint8_t overlayActive;
  uint32_t diskCacheReady;
  LiveCoreHooks hooks;
  bool (*routeCheck)();
  bool playlistsUpdated;
  LiveStorageHooks storage;
};
LiveCoreGlobals s_live;

void RegisterSettings(const LiveSettingRow* rows, int count) {
  for (int i = 0; i < count; i++) {
    const LiveSettingRow& r = rows[i];
    switch (r.kind) {
      case LIVE_SETTING_INT: Dvar_RegisterInt(r.hash, r.name, r.value, r.min, r.max, r.flags); break;
      case LIVE_SETTING_BOOL: Dvar_RegisterBool(r.hash, r.name, r.value != 0, r.flags); break;
      case LIVE_SETTING_STRING: Dvar_RegisterString(r.hash, r.name, r.text, r.flags); break;
    }
  }
}

bool InternetRouteExists() {
  return PlatformClient_HasInternetRoute(OnlineEndpoints_GetLobbyHost(),
                                         static_cast<int>(OnlineEndpoints_GetLobbyPort()));
}

bool MenuIsOpen(const char* menu) { return s_live.hooks.isMenuOpen && s_live.hooks.isMenuOpen(menu); }

// Frame step 4: losing the internet inside the online flow ends both parties.
void Live_WatchInternetConnection() {
  if (!Live_IsInOnlineFlow()) return;
  bool (*check)() = s_live.routeCheck ? s_live.routeCheck : InternetRouteExists;
  if (check()) return;
  Live_SetOnlineGame(false);
  if (s_live.hooks.stopParties) s_live.hooks.stopParties();
  Live_RaiseError(ERR_DROP, "XBOXLIVE_NETCONNECTION");
}

// Frame step 5: the signed-in mirror follows the platform's log-on.
void Live_MirrorSignedIn() {
  const bool loggedOn = QZSteam_IsLoggedOn();
  Dvar* signedIn = Dvar_FindByHash(LIVE_DVAR_SIGNED_IN);
  if (signedIn && Dvar_GetBool(signedIn) != loggedOn) Dvar_SetBool(signedIn, loggedOn);
  if (!loggedOn) return;
  Live_ApplyPlaylistUpdate();
  if (s_live.storage.signedInFrame) s_live.storage.signedInFrame(0);
}
}  // namespace

void Live_SetCoreHooks(const LiveCoreHooks& hooks) { s_live.hooks = hooks; }

void Live_SetStorageHooks(const LiveStorageHooks& hooks) { s_live.storage = hooks; }

bool Live_IsContentServerReady(int controller) {
  return s_live.storage.isContentServerReady && s_live.storage.isContentServerReady(controller);
}

bool Live_ArePlaylistsUpdated() { return s_live.playlistsUpdated; }
void Live_SetPlaylistsUpdated() { s_live.playlistsUpdated = true; }
void Live_ClearPlaylistsUpdatedForTest() { s_live.playlistsUpdated = false; }

bool Live_IsBandwidthTestRunning() { return TaskManager_IsTaskActive(&s_live.tasks, LIVE_TASK_BANDWIDTH_TEST); }

void Live_RegisterCoreSettings() {
  RegisterSettings(s_coreSettings, static_cast<int>(sizeof(s_coreSettings) / sizeof(s_coreSettings[0])));
}

void Live_RegisterSessionSettings() {
  RegisterSettings(s_sessionSettings, static_cast<int>(sizeof(s_sessionSettings) / sizeof(s_sessionSettings[0])));
}

void Live_Init() {
  if (!s_live.tasks.setNumber) TaskManager_ConstructTaskSet(&s_live.tasks, "Live_Init");
  Session_Init();
  OnlineGroupsManager_Get()->OnlineGroupManager_Init();
  Live_InitLocalUser();
  Live_RegisterCoreSettings();
  Live_RegisterSessionSettings();
  Tracker_Init();
  zqLobbyConnection_RegisterSettings();
  QZSteam_InstallAuthTicketSource();
  zqLocation_RegisterSettings();
  s_live.initialised = true;
}

void Live_Frame(int) {
  LiveConnection_Frame(0);
  Live_WatchInternetConnection();
  Live_MirrorSignedIn();
  QZSteam_RunCallbacks();
  Live_InitLocalUser();
  Session_PollTasks();
  if (s_live.storage.pumpTasks) s_live.storage.pumpTasks();
  Session_UpdateGameSessionMembers();
  if (Live_GetPendingJoinState() == 2) Live_ProcessPendingJoin();
  OnlineGroupsManager_Get()->Frame();
}

void Live_OnLobbyConnected(int) { zqLocation_Reset(); }

bool Live_IsInitialised() { return s_live.initialised; }

void Live_RaiseError(int level, const char* key) {
  if (Com_ErrorIsPending()) return;
  Com_Error(level, "%s", key);
}

bool Live_IsInOnlineFlow() {
  if (Live_IsOnlineGame() || Dvar_GetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW)) return true;
  if (Dvar_GetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST) == 1) return true;
  if (MenuIsOpen("FriendsMenu")) return true;
  return Live_IsSystemLink() && s_live.hooks.isLobbyPartyJoined && s_live.hooks.isLobbyPartyJoined();
}

bool Live_IsOverlayActive() { return s_live.overlayActive != 0; }
void Live_SetOverlayActive(bool active) { s_live.overlayActive = active ? 1 : 0; }
bool Live_IsDiskCacheReady() { return s_live.diskCacheReady != 0; }
void Live_SetDiskCacheReady() { s_live.diskCacheReady = 1; }

void Live_SetRouteCheckForTest(bool (*check)()) { s_live.routeCheck = check; }
