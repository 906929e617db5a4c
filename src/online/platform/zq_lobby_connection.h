#pragma once
// The game's one connection to the online-services lobby: the state machine that
// authenticates the player and connects the lobby, the reconnect scheduler with its back-off,
// a lost connection, and the driver the online frame runs once per frame (main thread only).

#include <cstdint>

#include "online/services/foundation/qv_address.h"

class qvHostLookup;
class qvPlatformAuthService;

enum zqLobbyConnectionState : uint32_t {
  ZQ_LOBBY_IDLE = 0,
  ZQ_LOBBY_ATTEMPT_SCHEDULED = 1,
  ZQ_LOBBY_PREPARING = 3,
  ZQ_LOBBY_START_AUTH = 4,
  ZQ_LOBBY_WAIT_AUTH = 5,
  ZQ_LOBBY_AUTHENTICATED = 6,
  ZQ_LOBBY_WAIT_CONNECT = 7,
  ZQ_LOBBY_CONNECTED = 9,
};

constexpr uint32_t ZQ_LOBBY_AUTH_TIMEOUT_MS = 15000;
constexpr float ZQ_LOBBY_LOOKUP_TIMEOUT_SECONDS = 3.0f;
constexpr int32_t ZQ_LOBBY_RESET_AFTER_SECONDS = 141;
constexpr int32_t ZQ_LOBBY_RATE_LIMIT_WAIT_SECONDS = 10;
constexpr uint32_t ZQ_LOBBY_MAX_BACKOFF_SECONDS = 70;
constexpr uint32_t ZQ_LOBBY_AUTH_TASK = 1;
constexpr uint8_t ZQ_LOBBY_CONNECT_OPTION = 1;
// Lost reasons: the server's notice (push 29), a login elsewhere (push 42).
constexpr uint32_t ZQ_LOBBY_LOST_SERVER_NOTICE = 0;
constexpr uint32_t ZQ_LOBBY_LOST_LOGIN_ELSEWHERE = 1;
constexpr uint32_t ZQ_LOBBY_ERROR_TEXT_SIZE = 512;

// The setting that turns the peer stack's wait on before the lobby connect (registered with the
// publisher variables; absent counts as off).
constexpr uint32_t LIVE_DVAR_USE_PEER_NETWORK = 0xA7B5AC41;

struct zqLobbyConnection {
  uint32_t state;
  uint32_t attemptCount;
  uint32_t lastAttemptTime;
  uint32_t backoffSeconds;
  bool rateLimited;
  uint32_t accountLocked;
  qvHostLookup* lookup;
  qvIPAddress resolved;
  uint32_t authStartTime;
  bool lost;
  uint32_t lostReason;
};

// The driver, once per online frame: schedules, steps or pumps by the status.
void LiveConnection_Frame(int controller);
void LiveService_SetBlockReconnect(uint8_t value);
bool LiveService_IsReconnectBlocked();

// 0 disconnected, 1 connecting (every state from 1 to 8), 2 connected.
int32_t zqLobbyConnection_GetStatus(int controller);
bool Live_IsLobbyConnected(int controller);
void zqLobbyConnection_Step(int controller);
void zqLobbyConnection_ScheduleAttempt(int controller);
bool zqLobbyConnection_IsBlocked();
uint32_t zqLobbyConnection_GetAttemptCount();
void zqLobbyConnection_ResetAttempts();
void zqLobbyConnection_ReleaseLookup();
// The endpoint settings: "retaildev" and the service overrides below; once, by Live_Init.
void zqLobbyConnection_RegisterSettings();
// Sets the state (the lobby service's frame and teardown drop it to 0 this way).
void zqLobbyConnection_SetState(uint32_t state);
const zqLobbyConnection& zqLobbyConnection_Get();
// Whether the last refused authentication was 714 (read and cleared by the disconnect handling).
uint32_t zqLobbyConnection_GetAccountLocked();
void zqLobbyConnection_ClearAccountLocked();

// Stores the reason and sets the lost flag: no attempt for the rest of the process.
void Live_OnLobbyConnectionLost(uint32_t reason);
// "XBOXLIVE_LOBBY_CONNECTION_ERR" with the code, unless the last recovery was a drop.
void Live_ReportLobbyConnectionError(int code);

// The authentication client of the running attempt, made on first use; later calls return it
// whatever they pass.
qvPlatformAuthService* zqAuthService_Get(const char* host, uint32_t port, uint32_t titleId);
void zqAuthService_Release();

// 0 pending, 1 resolved (out holds the address), 2 failed. An out address already valid is 1.
int32_t zqHostLookup_Start(const char* host, qvHostLookup** lookup, qvIPAddress* out);
int32_t zqHostLookup_Poll(qvHostLookup** lookup, qvIPAddress* out);

// The service endpoints with the development overrides: "zq_authHost", "zq_authPort",
// "zq_lobbyHost", "zq_lobbyPort" (empty or 0: the built-in endpoint), "zq_authKeyFile" (DER
// public key of the authentication server) and "zq_authCAFile" (its certificate authority).
// Without "zq_lobbyHost" no attempt is made: this build names no reachable service.
const char* zqLobbyConnection_GetAuthHost();
uint32_t zqLobbyConnection_GetAuthPort();
const char* zqLobbyConnection_GetLobbyHost();
uint32_t zqLobbyConnection_GetLobbyPort();
bool zqLobbyConnection_IsConfigured();

// Tests: the clock (null: Sys_GetTimeMs), the back-off's random unit (null: Math_RandomUnit),
// and a fresh record.
void zqLobbyConnection_SetClockForTest(uint32_t (*now)());
void zqLobbyConnection_SetRandomForTest(float (*unit)());
void zqLobbyConnection_ResetForTest();
