#pragma once
// The online layer's start-up and the queries of the quit road and the frame.

#include <cstdint>

// "retaildev" (string, registered by the online endpoints): the key that opens the stored
// alternatives of the service endpoints. The "retaildev" command writes it.
constexpr uint32_t LIVE_DVAR_SERVICE_ENVIRONMENT = 0x3C9B10DB;

// The settings of the kind of game: online (registered by the common start-up), private match,
// system link and split screen.
constexpr uint32_t LIVE_DVAR_ONLINE_GAME = 0xF19B6082;
constexpr uint32_t LIVE_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr uint32_t LIVE_DVAR_SYSTEM_LINK = 0xC8524E96;
constexpr uint32_t LIVE_DVAR_SPLITSCREEN = 0xC3957545;

// Settings of the online core: the signed-in mirror (written each frame), the bandwidth test's
// time-out, the UI flow waiting for the online data (1), the menu system's online-flow flag.
constexpr uint32_t LIVE_DVAR_SIGNED_IN = 0xE0A58FBD;
constexpr uint32_t LIVE_DVAR_BANDWIDTH_TEST_TIMEOUT = 0x584DC93F;
constexpr uint32_t LIVE_DVAR_ONLINE_DATA_REQUEST = 0xFDA50E52;
constexpr uint32_t LIVE_DVAR_MENU_ONLINE_FLOW = 0x4757D77E;

// What the core asks of the layers above it (parties, menus), installed by the start-up; an
// unset entry answers false or does nothing.
struct LiveCoreHooks {
  bool (*isLobbyPartyJoined)();          // the lobby party is in use and not hosted here
  bool (*isMenuOpen)(const char* menu);  // for the active local client
  void (*stopParties)();                 // the lobby party, then the party
};
void Live_SetCoreHooks(const LiveCoreHooks& hooks);
// What the frame runs of live storage, which sits above this layer and installs them: the
// signed-in steps (playlists, stats read and write, the clock), the pump of its tasks and
// whether its content-server client is ready.
struct LiveStorageHooks {
  void (*signedInFrame)(int controller);
  void (*pumpTasks)();
  bool (*isContentServerReady)(int controller);
};
// The installed answer; false while live storage installed none.
bool Live_IsContentServerReady(int controller);
void Live_SetStorageHooks(const LiveStorageHooks& hooks);

// The type of the bandwidth test's task in the Live task set, and whether one is active.
constexpr uint32_t LIVE_TASK_BANDWIDTH_TEST = 2;
bool Live_IsBandwidthTestRunning();

// Online start-up: the task set, the sessions, the groups manager, the local user, the core's
// settings, the tracker and the service endpoints.
void Live_Init();
bool Live_IsInitialised();
// The core's first table of settings, and the second (the parties', voice, the kind of game:
// private match, system link, split screen); both part of the start-up.
void Live_RegisterCoreSettings();
void Live_RegisterSessionSettings();
// The online frame, run by the client's frame: the internet watch, the signed-in mirror, the
// platform pump, the local user, the sessions' tasks and members, the pending join and the
// groups manager. The client frame runs the parties after it.
void Live_Frame(int msec);
// What starts when the lobby connection of the controller comes up: the location lookup
// begins anew (the publisher files, groups, bandwidth test, inventory and analytics of a new
// connection are not built).
void Live_OnLobbyConnected(int controller);
// Com_Error with the message key, unless an error is already being handled.
void Live_RaiseError(int level, const char* key);
// Whether a player is in or on the way into online play (where losing the internet matters).
bool Live_IsInOnlineFlow();
// The platform overlay's state (set by the platform's callback) and the disk cache's readiness
// (set once, never cleared).
bool Live_IsOverlayActive();
void Live_SetOverlayActive(bool active);
bool Live_IsDiskCacheReady();
void Live_SetDiskCacheReady();
// Tests: the route check the internet watch uses (null: the machine's).
void Live_SetRouteCheckForTest(bool (*check)());
// Whether the current game is an online game, a system-link game, a split-screen game. The
// setters also work before the start-up registered the settings.
bool Live_IsOnlineGame();
bool Live_IsSystemLink();
void Live_SetSystemLink(bool on);
bool Live_IsSplitscreen();
void Live_SetSplitscreen(bool on);
// Not built yet: the further match setting that a split-screen game outside online play reads.
bool Live_GetMatchSettingFlag();
// Not built yet: whether this machine hosts the lobby.
bool Live_IsLobbyHosting();
// Not built yet: whether a party join is in progress.
bool Live_IsJoinInProgress();
// Not built yet: the per-controller shutdown of the online modules at quit.
void Live_SignOutController(int controller);
// Not built yet: dedicated-server acquisition: takes the results of its worker thread.
void ServerAcquire_TakeThreadResults();
// Not built yet: dedicated-server acquisition: runs the data-centre pings.
void DataCentrePing_Frame();
