#pragma once
// The online layer's answer to a lost online connection: the lobby connection's watchdog, the
// deferred reconnect behind "popup_connecting", the controller's online reset and the
// disconnect that picks the player's message.

#include <cstdint>

// The watchdog gives a lost lobby connection this long (ms) before it disconnects.
constexpr int32_t LIVE_DISCONNECT_WATCH_MS = 30001;
// A reconnect keeps its popup at least this long, and gives up after this long without data.
constexpr int32_t LIVE_RECONNECT_MIN_MS = 1500;
constexpr int32_t LIVE_RECONNECT_PATIENCE_MS = 70000;
constexpr uint32_t LIVE_RECONNECT_MAX_ATTEMPTS = 6;
// The settings the disconnect reads: the stable-connection time, the invalid-player report.
constexpr uint32_t LIVE_DVAR_CONNECTION_STABLE_MS = 0xD40D28BF;
constexpr uint32_t LIVE_DVAR_REPORT_INVALID_PLAYER = 0x5A7F8480;
// The client's string setting cleared when a reconnect starts.
constexpr uint32_t LIVE_DVAR_RECONNECT_CLEARED = 0xAD5D40BE;
// The popup index of "popup_connecting".
constexpr int LIVE_POPUP_CONNECTING = 3;

// What the disconnect asks of the layers above, installed by the start-up; unset does nothing
// (a question answers false).
struct LiveDisconnectHooks {
  void (*cancelPartyJoin)();                      // the party join state machine
  void (*killLocalServer)();                      // the locally hosted server stopped, restored
  void (*disconnectLocalClient)();                // from its server
  void (*resetControllerServices)(int controller);  // content server, storage, leaderboards, loot,
                                                    // rank, marketing, inventory, store, publisher tasks
  void (*clearCompletionResolve)();
  void (*runCompletionResolve)();
  bool (*isClientInGame)();
};
void Live_SetDisconnectHooks(const LiveDisconnectHooks& hooks);

// Once a frame from the online frame.
void Live_WatchLobbyConnection(int controller);
// Ends online play for the controller with the chosen message (text may be null).
void Live_HandleDisconnect(int controller, const char* text);
void Live_ResetControllerOnline(int controller);
void Live_ResetFindGameAndJoin();
bool Live_RequestReconnect(int controller);
// The popup the reconnect wants (0 or LIVE_POPUP_CONNECTING), once an online frame.
int Live_DeferredReconnectStep();
bool Live_ReconnectStillWaiting(int controller);
bool Live_ReconnectTimedOut(int controller, int32_t elapsed);
// The reconnect's state (0 none, 1 requested, 2 running), and it and the watch forgotten.
uint32_t Live_GetReconnectState();
void Live_ClearReconnect();

// The party join state machine cancelled (the hook above).
void Live_CancelPartyJoin();
// The platform lobby's join lock cleared when set, then the lobby left.
void Live_LeavePlatformLobby();

// Tests: the clock (null: the system's), the lobby service's status as the watchdog reads it
// (null: the service's own), and the watch and the reconnect forgotten (hooks kept).
void Live_SetDisconnectClockForTest(uint32_t (*now)());
void Live_SetLobbyStatusForTest(int (*status)(int controller));
void Live_ResetDisconnectForTest();
