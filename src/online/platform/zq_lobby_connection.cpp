/*
 * Drives the lobby link from the online frame: LiveConnection_Frame reads the state held in s_zq
 * and schedules an attempt, runs one step of it or pumps the connected service. An attempt passes
 * through authentication, a host lookup and the lobby connect, which are polled from frame to
 * frame. zqLobbyConnection_Step sets the state to idle before a step runs, so a step that does not
 * set it again has ended the attempt. FinishAttempt then frees what the attempt used, and
 * zqLobbyConnection_ScheduleAttempt spaces out the next one.
 */
#include "online/platform/zq_lobby_connection.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/math/math_random.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "online/peer/qv_host_lookup.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_main.h"
#include "online/platform/online_endpoints.h"
#include "net/net_peer.h"
#include "online/platform/online_net.h"
#include "online/platform/online_stats.h"
#include "online/platform/zq_lobby_event_handler.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_auth_service.h"
#include "online/services/qv_lobby_service.h"
#include "platform/terminal.h"

namespace {

constexpr uint32_t ZQ_LOBBY_KEY_FILE_MAX = 4096;

struct zqLobbyGlobals {
  zqLobbyConnection connection;
  qvPlatformAuthService* auth;
  uint8_t blockReconnect;
  uint32_t (*clock)();
  float (*random)();
  Dvar* authHost;
  Dvar* authPort;
  Dvar* lobbyHost;
  Dvar* lobbyPort;
  Dvar* keyFile;
  Dvar* caFile;
  // The last file whose key was accepted, empty before the first. A missing or refused file is not
  // stored, so it is tried again when the next client is made.
  char loadedKeyFile[256];
};
zqLobbyGlobals s_zq;

zqLobbyConnection& Conn() { return s_zq.connection; }

uint32_t Now() { return s_zq.clock ? s_zq.clock() : Sys_GetTimeMs(); }

const char* SettingText(const Dvar* dvar) {
  return dvar ? Dvar_GetStringByHash(dvar->hash) : nullptr;
}

// The authentication server's key, read again only when the file named changes.
void LoadAuthKey() {
  const char* path = SettingText(s_zq.keyFile);
  if (!path || !path[0] || strcmp(path, s_zq.loadedKeyFile) == 0) return;
  FILE* f = fopen(path, "rb");
  if (!f) {
    Plat_ErrorPrintf("online: no authentication key file \"%s\"\n", path);
    return;
  }
  static uint8_t key[ZQ_LOBBY_KEY_FILE_MAX];
  const size_t length = fread(key, 1, sizeof(key), f);
  fclose(f);
  if (qvAuth_SetPublicKey(key, static_cast<uint32_t>(length)))
    snprintf(s_zq.loadedKeyFile, sizeof(s_zq.loadedKeyFile), "%s", path);
  else
    Plat_ErrorPrintf("online: \"%s\" holds no authentication key\n", path);
}

// Host, port and title count only when this call makes the client. An authentication host changed
// during an attempt takes effect with the next one, after FinishAttempt has released the client.
qvPlatformAuthService* AttemptAuth() {
  return zqAuthService_Get(zqLobbyConnection_GetAuthHost(), zqLobbyConnection_GetAuthPort(),
                           OnlineEndpoints_GetTitleId());
}

// The back-off before the next attempt: 2^count plus up to as much again, at most 70 s.
uint32_t ChooseBackoff(uint32_t count) {
  // The shift stops at 15 because one by 32 or more would be undefined, and 65536 is far over the
  // limit anyway. With count 1 and a unit of 0.5 the delay is 2 + 1 = 3 s; with count 6 it is 64 +
  // 32 = 96, cut to 70.
  const uint32_t base = count < 16 ? 1u << count : 65536u;
  const float unit = s_zq.random ? s_zq.random() : Math_RandomUnit();
  const uint32_t delay = base + static_cast<uint32_t>(unit * static_cast<float>(base));
  return delay < ZQ_LOBBY_MAX_BACKOFF_SECONDS ? delay : ZQ_LOBBY_MAX_BACKOFF_SECONDS;
}

// The attempt is counted before its outcome is known, so the first retry draws its back-off from a
// count of 1. The wait runs from the attempt's start: after a 15 s authentication timeout, a
// back-off of 3 s has already passed.
void StartAttempt(uint32_t now) {
  Conn().state = ZQ_LOBBY_ATTEMPT_SCHEDULED;
  Conn().attemptCount++;
  Conn().lastAttemptTime = now;
}

void StepStartAuth(uint32_t now) {
  qvPlatformAuthService* auth = AttemptAuth();
  if (!auth || auth->getState() != 0) return;
  if (!auth->start(ZQ_LOBBY_AUTH_TASK, nullptr)) return;
  Conn().authStartTime = now;
  Conn().state = ZQ_LOBBY_WAIT_AUTH;
}

void StepWaitAuth(int controller, uint32_t now) {
  qvPlatformAuthService* auth = AttemptAuth();
  if (!auth) {
    Conn().state = ZQ_LOBBY_WAIT_AUTH;
    return;
  }
  // Must come before the state is set below. While the lobby link is down this call sets the state
  // to idle, and after the assignments it would end the attempt.
  zqLobbyService_Frame(controller);
  const uint32_t status = auth->update();
  if (status == 0) {
    const uint32_t code = auth->getErrorCode();
    // Makes ScheduleAttempt wait a fixed 10 s instead of a drawn back-off. The flag holds until
    // another answer is read, so an attempt that times out keeps it.
    Conn().rateLimited = code == QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED;
    // A locked account is said so whichever step reads the answer.
    Conn().accountLocked = code == QV_AUTH_ACCOUNT_LOCKED ? 1 : 0;
    if (code == QV_AUTH_NO_ERROR)
      Conn().state = ZQ_LOBBY_AUTHENTICATED;
    else
      Plat_ErrorPrintf("online: authentication refused (%u)\n", code);
  } else if (status == 1) {
    // The unsigned difference survives the clock's wrap: a start at 0xFFFFFF00 and a now of
    // 0x00000100 give 512 ms. Once 15000 ms have passed the state stays idle and the attempt is
    // over.
    if (now - Conn().authStartTime < ZQ_LOBBY_AUTH_TIMEOUT_MS) Conn().state = ZQ_LOBBY_WAIT_AUTH;
  }
}

// Repeats itself in the next frame by setting ZQ_LOBBY_AUTHENTICATED again while the client is not
// at state 0, the peer stack is not ready or the host lookup is pending. A plain return gives the
// attempt up.
void StepConnect() {
  qvPlatformAuthService* auth = AttemptAuth();
  if (!auth) return;
  if (auth->getState() != 0) {
    Conn().state = ZQ_LOBBY_AUTHENTICATED;
    return;
  }
  if (Dvar_GetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK)) {
    Net_PeerStackUpkeep();
    if (!Online_IsNetStackReady()) {
      Conn().state = ZQ_LOBBY_AUTHENTICATED;
      return;
    }
  }
  const uint32_t code = auth->getErrorCode();
  if (code != QV_AUTH_NO_ERROR && code != QV_AUTH_CREATE_USERNAME_EXISTS) {
    Conn().accountLocked = code == QV_AUTH_ACCOUNT_LOCKED ? 1 : 0;
    return;
  }
  qvIPAddress address;
  const int32_t r = zqHostLookup_Start(zqLobbyConnection_GetLobbyHost(), &Conn().lookup, &address);
  if (r == 0) {
    Conn().state = ZQ_LOBBY_AUTHENTICATED;
    return;
  }
  Conn().accountLocked = 0;
  if (r != 1) return;
  Conn().resolved = address;
  qvLobbyService* lobby = zqLobbyService_Get(0);
  if (!lobby) return;
  const qvSocketAddress server(address, static_cast<uint16_t>(zqLobbyConnection_GetLobbyPort()));
  // Drops whatever link the shared service still has before the new connect. The login info
  // belongs to the authentication client, which FinishAttempt keeps until the state is idle or
  // connected.
  lobby->disconnect();
  if (lobby->connect(server, &auth->getLoginInfo(), ZQ_LOBBY_CONNECT_OPTION)) Conn().state = ZQ_LOBBY_WAIT_CONNECT;
}

void StepWaitConnect() {
  qvLobbyService* lobby = zqLobbyService_Get(0);
  if (!lobby) return;
  // Sets the state to idle while the link is not connected, so the status is read and the state
  // set after it.
  zqLobbyService_Frame(0);
  const uint32_t status = lobby->getStatus();
  if (status == QV_LOBBY_CONNECTED) {
    // Set before Live_OnLobbyConnected, so that code run from there already finds
    // Live_IsLobbyConnected true.
    Conn().state = ZQ_LOBBY_CONNECTED;
    Plat_ErrorPrintf("online: lobby connected\n");
    Live_OnLobbyConnected(0);
  } else if (status == QV_LOBBY_CONNECTING) {
    Conn().state = ZQ_LOBBY_WAIT_CONNECT;
  }
}

// What every attempt's end leaves behind: no cached ticket once connected (the next connection
// fetches its own), no lookup and no authentication client, no half-open lobby link.
void FinishAttempt() {
  // Also runs after steps that are still waiting; their states match none of the tests, which
  // keeps the lookup and the client alive.
  const uint32_t state = Conn().state;
  if (state == ZQ_LOBBY_CONNECTED) qvPlatformAuthService::clearTicketCache();
  if (state == ZQ_LOBBY_IDLE || state == ZQ_LOBBY_CONNECTED) {
    zqLobbyConnection_ReleaseLookup();
    zqAuthService_Release();
  }
  if (state == ZQ_LOBBY_IDLE) {
    if (qvLobbyService* lobby = zqLobbyService_Get(0)) lobby->disconnect();
  }
}

Dvar* RegisterText(const char* name) {
  const uint32_t hash = Dvar_HashName(name);
  if (Dvar* existing = Dvar_FindByHash(hash)) return existing;
  return Dvar_RegisterString(hash, name, "", 0);
}

Dvar* RegisterPort(const char* name) {
  const uint32_t hash = Dvar_HashName(name);
  if (Dvar* existing = Dvar_FindByHash(hash)) return existing;
  return Dvar_RegisterInt(hash, name, 0, 0, 65535, 0);
}

uint32_t PortSetting(const Dvar* dvar, uint32_t builtIn) {
  const int value = dvar ? Dvar_GetIntByHash(dvar->hash) : 0;
  return value > 0 ? static_cast<uint32_t>(value) : builtIn;
}

}  // namespace

void LiveConnection_Frame(int controller) {
  if (!zqLobbyConnection_IsConfigured()) return;
  // Read once, so a frame does one thing. Frame 1 schedules the attempt, frame 2 sets PREPARING,
  // frame 3 START_AUTH, and frame 4 starts the authentication.
  const int32_t before = zqLobbyConnection_GetStatus(controller);
  if (before == 0) {
    if (!s_zq.blockReconnect) zqLobbyConnection_ScheduleAttempt(controller);
  } else if (before == 1) {
    zqLobbyConnection_Step(controller);
  } else {
    // A bandwidth measurement waits for the connection (and the player data) to be stored.
    OnlineStats_FlushPendingRates();
    zqLobbyService_Frame(controller);
  }
  // A connection lost during these steps would reach the disconnect hook here; it does nothing.
}

void LiveService_SetBlockReconnect(uint8_t value) { s_zq.blockReconnect = value; }
bool LiveService_IsReconnectBlocked() { return s_zq.blockReconnect != 0; }

int32_t zqLobbyConnection_GetStatus(int) {
  if (Conn().state == ZQ_LOBBY_IDLE) return 0;
  return Conn().state == ZQ_LOBBY_CONNECTED ? 2 : 1;
}

bool Live_IsLobbyConnected(int) { return Conn().state == ZQ_LOBBY_CONNECTED; }

void zqLobbyConnection_ScheduleAttempt(int) {
  const uint32_t now = Now();
  const int32_t elapsed = static_cast<int32_t>(now - Conn().lastAttemptTime) / 1000;
  if (zqLobbyConnection_IsBlocked()) return;
  // Tested first, so after zqLobbyConnection_ResetAttempts neither a back-off nor the rate-limit
  // wait delays the next attempt.
  if (Conn().attemptCount == 0) {
    Conn().backoffSeconds = 0;
  } else if (elapsed >= ZQ_LOBBY_RESET_AFTER_SECONDS) {
    // A back-off is at most 70 s, so with a call in each frame it ends long before 141 s. This
    // case is met after a gap in the calls, such as a long connection or blocked reconnects;
    // StartAttempt then counts the try as the first.
    Conn().attemptCount = 0;
    Conn().backoffSeconds = 0;
  } else if (Conn().rateLimited) {
    if (elapsed < ZQ_LOBBY_RATE_LIMIT_WAIT_SECONDS) return;
  } else {
    // Drawn once and kept until it has passed; 0 can stand for none drawn because ChooseBackoff
    // returns at least 1. A fresh draw in each frame would keep moving the end of the wait.
    if (Conn().backoffSeconds == 0) Conn().backoffSeconds = ChooseBackoff(Conn().attemptCount);
    if (elapsed < static_cast<int32_t>(Conn().backoffSeconds)) return;
    Conn().backoffSeconds = 0;
  }
  StartAttempt(now);
}

void zqLobbyConnection_Step(int controller) {
  const uint32_t entry = Conn().state;
  const uint32_t now = Now();
  Conn().state = ZQ_LOBBY_IDLE;
  switch (entry) {
    case ZQ_LOBBY_ATTEMPT_SCHEDULED:
    case 2:
      Conn().state = ZQ_LOBBY_PREPARING;
      return;
    case ZQ_LOBBY_PREPARING:
      Conn().state = ZQ_LOBBY_START_AUTH;
      return;
    case ZQ_LOBBY_START_AUTH:
      StepStartAuth(now);
      break;
    case ZQ_LOBBY_WAIT_AUTH:
      StepWaitAuth(controller, now);
      break;
    case ZQ_LOBBY_AUTHENTICATED:
      StepConnect();
      break;
    case ZQ_LOBBY_WAIT_CONNECT:
      StepWaitConnect();
      if (Conn().state == ZQ_LOBBY_WAIT_CONNECT) return;
      break;
    default:
      break;
  }
  FinishAttempt();
}

bool zqLobbyConnection_IsBlocked() { return Conn().lost; }
uint32_t zqLobbyConnection_GetAttemptCount() { return Conn().attemptCount; }
void zqLobbyConnection_ResetAttempts() { Conn().attemptCount = 0; }

void zqLobbyConnection_ReleaseLookup() {
  if (!Conn().lookup) return;
  Conn().lookup->stop();
  delete Conn().lookup;
  Conn().lookup = nullptr;
}

void zqLobbyConnection_RegisterSettings() {
  OnlineEndpoints_Init();
  s_zq.authHost = RegisterText("zq_authHost");
  s_zq.authPort = RegisterPort("zq_authPort");
  s_zq.lobbyHost = RegisterText("zq_lobbyHost");
  s_zq.lobbyPort = RegisterPort("zq_lobbyPort");
  s_zq.keyFile = RegisterText("zq_authKeyFile");
  s_zq.caFile = RegisterText("zq_authCAFile");
  zqLobbyEvent_RegisterSettings();
  zqLobbyService_RegisterSettings();
}

void zqLobbyConnection_SetState(uint32_t state) { Conn().state = state; }
const zqLobbyConnection& zqLobbyConnection_Get() { return Conn(); }
uint32_t zqLobbyConnection_GetAccountLocked() { return Conn().accountLocked; }
void zqLobbyConnection_ClearAccountLocked() { Conn().accountLocked = 0; }

void Live_OnLobbyConnectionLost(uint32_t reason) {
  // Reason and flag are stored before the two calls, so code they run can read them and
  // ScheduleAttempt already refuses.
  Conn().lostReason = reason;
  Conn().lost = true;
  Live_OnLobbyLeft(0);
  Live_HandleDisconnect(0, nullptr);
}

void Live_ReportLobbyConnectionError(int code) {
  if (Com_WasDroppedByError()) return;
  const char* text = Loc_LocalizeTextMessage("XBOXLIVE_LOBBY_CONNECTION_ERR", "lobby error", 0);
  char message[ZQ_LOBBY_ERROR_TEXT_SIZE];
  snprintf(message, sizeof(message), "%s", Loc_FormatWithInt(text, code));
  Com_Error(ERR_DROP, "%s", message);
}

qvPlatformAuthService* zqAuthService_Get(const char* host, uint32_t port, uint32_t titleId) {
  if (s_zq.auth) return s_zq.auth;
  LoadAuthKey();
  s_zq.auth = new qvPlatformAuthService(titleId, host, static_cast<uint16_t>(port));
  const char* ca = SettingText(s_zq.caFile);
  if (ca && ca[0]) s_zq.auth->setCACertificateFile(ca);
  return s_zq.auth;
}

void zqAuthService_Release() {
  delete s_zq.auth;
  s_zq.auth = nullptr;
}

int32_t zqHostLookup_Start(const char* host, qvHostLookup** lookup, qvIPAddress* out) {
  if (out->isValid()) return 1;
  if (!*lookup) {
    auto* started = new qvHostLookup(0);
    if (!started->start(host, ZQ_LOBBY_LOOKUP_TIMEOUT_SECONDS)) {
      delete started;
      return 2;
    }
    *lookup = started;
  }
  return zqHostLookup_Poll(lookup, out);
}

int32_t zqHostLookup_Poll(qvHostLookup** lookup, qvIPAddress* out) {
  qvHostLookup* running = *lookup;
  if (!running) return 2;
  int32_t answer = 2;
  const uint32_t state = running->getState();
  if (state == QV_HOST_LOOKUP_RUNNING) {
    // The state was read before this check, so a timeout found here still answers pending and
    // shows at the next poll.
    running->checkTimeout();
    answer = 0;
  } else if (state == QV_HOST_LOOKUP_RESOLVED && running->getAddressCount() > 0) {
    *out = running->getAddress(0);
    answer = out->isValid() ? 1 : 2;
  }
  if (answer != 0) {
    running->stop();
    delete running;
    *lookup = nullptr;
  }
  return answer;
}

const char* zqLobbyConnection_GetAuthHost() {
  const char* host = SettingText(s_zq.authHost);
  return host && host[0] ? host : OnlineEndpoints_GetAuthHost();
}
uint32_t zqLobbyConnection_GetAuthPort() { return PortSetting(s_zq.authPort, OnlineEndpoints_GetAuthPort()); }
const char* zqLobbyConnection_GetLobbyHost() {
  const char* host = SettingText(s_zq.lobbyHost);
  return host && host[0] ? host : OnlineEndpoints_GetLobbyHost();
}
uint32_t zqLobbyConnection_GetLobbyPort() { return PortSetting(s_zq.lobbyPort, OnlineEndpoints_GetLobbyPort()); }
bool zqLobbyConnection_IsConfigured() {
  // Reads the override itself, not zqLobbyConnection_GetLobbyHost, so a built-in host alone does
  // not count as configured.
  const char* host = SettingText(s_zq.lobbyHost);
  return host && host[0];
}

void zqLobbyConnection_SetClockForTest(uint32_t (*now)()) { s_zq.clock = now; }
void zqLobbyConnection_SetRandomForTest(float (*unit)()) { s_zq.random = unit; }
void zqLobbyConnection_ResetForTest() {
  // Released before the record is overwritten, since the assignment would lose the lookup's
  // pointer. The test clock, the random source and the settings stay as they are.
  zqLobbyConnection_ReleaseLookup();
  zqAuthService_Release();
  Conn() = zqLobbyConnection{};
  Conn().resolved = qvIPAddress();
  s_zq.blockReconnect = 0;
}
