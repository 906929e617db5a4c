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
  bool (*isClientGameRunning)();         // local client 0's client game
  int (*requiredBandwidth)(int players); // bits per second a host needs
};
void Live_SetCoreHooks(const LiveCoreHooks& hooks);
// The online frame's steps of the layers above this one (community services, player data,
// parties), in the order the frame runs them; an unset step is skipped.
struct LiveFrameHooks {
  void (*onlineSteps)(int controller);  // while online: the content of the day, met players, ranks
  void (*marketing)();
  void (*cachedContent)();
  void (*leaderboards)();
  void (*partyJoin)();
  void (*parties)(int controller, int msec);  // the lobby party, then the party
  void (*presence)();
  void (*metPlayers)();  // of the lobby party, then the party
  void (*clan)();
  void (*socialLinks)();
  void (*communityGroups)();  // the online groups, the social groups, the player card
  void (*matchmakingTimer)(int msec);
  void (*matchmakingSkill)();
  void (*loot)();
  void (*matchmaking)();
  void (*wayfarer)();
  void (*contentServerOffline)(int controller);  // not online: its client is shut down
  void (*storesAndStreamers)();
  void (*publisherVariables)();  // every frame
  void (*qosProbe)();  // every frame: the host probe run
};
void Live_SetFrameHooks(const LiveFrameHooks& hooks);
// What the community modules do on connecting to the lobby service and on losing it.
struct LiveLobbyHooks {
  void (*onConnect)(int controller);
  void (*onLeave)(int controller);
};
void Live_SetLobbyHooks(const LiveLobbyHooks& hooks);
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
// The players a failed upload measurement assumes the host must carry.
constexpr int LIVE_BANDWIDTH_FALLBACK_PLAYERS = 18;
// A failed test is tried again after a random delay in [first, last) milliseconds.
constexpr int LIVE_BANDWIDTH_RETRY_FIRST_MS = 5000;
constexpr int LIVE_BANDWIDTH_RETRY_LAST_MS = 10000;

// The throughput measurement of the controller's connection: started when the lobby connects,
// pumped each frame, tried again after a failure, dropped with the connection.
void Live_StartBandwidthTest(int controller);
void Live_CancelBandwidthTest();
void Live_BandwidthTestUpkeep(int controller);
void Live_PollBandwidthTest();
// The last measured rates in bits per second (0 until a test succeeded), whether a test has
// succeeded, and when the next try is due (0: none).
int32_t Live_GetDownloadBandwidth();
// The test object holds middleware memory: it goes (with any test running) before the
// middleware does.
void Live_DestroyBandwidthTest();
bool Live_IsBandwidthMeasured();
uint32_t Live_GetNextBandwidthTry();

// Online: the platform is logged on, the lobby is connected and, with the peer network on,
// the peer stack runs.
bool Live_IsOnline();
// The network layer's online networking runs (locally or online).
bool Live_IsNetworkReady();
// At program exit, on the main thread, after Live_Init: the controller's online state is
// reset, the social groups shut down and the lobby's host lookup let go.
void Live_Shutdown();
struct SessionData;
// The controller's member slot in the session, or -1.
int Live_FindLocalMemberInSession(int controller, const SessionData* session);
// Leaving a game (controller 0 only): presence out of the game, the player data uploaded.
void Live_OnLeaveGame(int controller);
// The platform's invite overlay; its store page, or the popup
// "steam_overlay_required" where the overlay is off.
void Live_OpenInviteOverlay(int controller);
void Live_ShowStore(int controller);

// Online start-up: the task set, the sessions, the groups manager, the local user, the core's
// settings, the tracker and the service endpoints.
void Live_Init();
// What the upper layers run at shutdown, installed by the start-up: the social groups' end,
// the opening of a popup menu for the controller's local client.
struct LiveShutdownHooks {
  void (*socialGroupsShutdown)();
  void (*openPopup)(int controller, const char* menu);
  void (*leaveGame)(int controller);  // presence out of the game, then the player data uploaded
};
void Live_SetShutdownHooks(const LiveShutdownHooks& hooks);
bool Live_IsInitialised();
// Whether the menu is open for the active local client (false without one).
bool Live_IsMenuOpen(const char* menu);
// The core's first table of settings, and the second (the parties', voice, the kind of game:
// private match, system link, split screen); both part of the start-up.
void Live_RegisterCoreSettings();
void Live_RegisterSessionSettings();
// The online frame, run by the client's frame: the connection upkeep and watch, the internet
// watch, the signed-in mirror and the online steps, the platform pump, the local user, every
// module's task polling, the parties and the pending join, in that order.
void Live_Frame(int msec);
// What starts when the lobby connection of the controller comes up: the location lookup
// begins anew and the bandwidth test starts (the publisher files, groups, inventory and
// analytics of a new connection are not built).
void Live_OnLobbyConnected(int controller);
// The lobby connection was lost: the community modules' leave step.
void Live_OnLobbyLeft(int controller);
// Stops the lobby party, then the party (the layer above's hook).
void Live_StopParties();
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
// This machine hosts the match: the local server runs, or the lobby is hosted here and its map
// start has begun.
bool Live_IsLobbyHosting();
// Not built yet: the per-controller shutdown of the online modules at quit.
void Live_SignOutController(int controller);


// The party-ended message: what the layers above do for it, installed by the start-up (unset:
// not in a game, the menu may be shown, nothing opens).
struct LivePartyEndedHooks {
  bool (*isClientInGame)();
  bool (*mayShowMenu)();
  // Every menu closed, the main menu, then the party-ended popup.
  void (*openMenu)();
};
void Live_SetPartyEndedHooks(const LivePartyEndedHooks& hooks);
// The string setting the party-ended menu shows, and the one it clears.
constexpr uint32_t LIVE_DVAR_ERROR_RESOLVE = 0xAD5D40BE;
