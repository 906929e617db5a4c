#pragma once
// The platform game server that runs beside a local listen server: every player who connects
// presents a platform ticket, which the platform approves or denies; unapproved players are
// asked again every 10 seconds and dropped on the fourth pass.

#include <cstdint>

struct NetAdr;

constexpr uint32_t QZSTEAMSERVER_REAUTH_INTERVAL_MS = 10000;
constexpr uint8_t QZSTEAMSERVER_REAUTH_DROP_TRIES = 4;
constexpr uint32_t QZSTEAMSERVER_GAME_PORT = 27016;
constexpr uint32_t QZSTEAMSERVER_MODE_AUTH_SECURE = 3;
constexpr uint32_t QZSTEAMSERVER_DENY_STALLED = 14;
// The network layer's platform and query port settings, and the party's maximum players.
constexpr uint32_t QZSTEAMSERVER_DVAR_PLATFORM_PORT = 0xEA388182;
constexpr uint32_t QZSTEAMSERVER_DVAR_QUERY_PORT = 0x3BF852B3;
constexpr uint32_t QZSTEAMSERVER_DVAR_PARTY_MAX_PLAYERS = 0xC8332E96;
// Client slot states the passes read: connected, active in the world.
constexpr int32_t QZSTEAMSERVER_SLOT_CONNECTED = 3;
constexpr int32_t QZSTEAMSERVER_SLOT_ACTIVE = 5;
constexpr uint32_t QZSTEAMSERVER_KIND_NETWORK_PLAYER = 0;

// A server client slot as the game server reads it.
struct QZSteamServerSlot {
  int32_t state;
  uint32_t clientKind;
  uint64_t platformId;
  uint8_t approved;
  uint8_t reauthTries;
  const NetAdr* address;
};

// The server's side, installed by the server's start-up (the slots are its clients).
struct QZSteamServerHooks {
  int (*maxClients)();
  bool (*readSlot)(int slot, QZSteamServerSlot* out);
  void (*setApproved)(int slot);
  void (*setReauthTries)(int slot, uint8_t tries);
  void (*sendAuthRequest)(const NetAdr& to, uint64_t serverId);
  // This machine's public IPv4 word and port; false while its address information is unknown.
  bool (*ownPublicAddress)(uint32_t* ip, uint16_t* port);
};
void QZSteamServer_SetHooks(const QZSteamServerHooks& hooks);

void QZSteamServer_Start();
void QZSteamServer_Stop();
void QZSteamServer_Shutdown();
uint32_t QZSteamServer_GetPublicIP();
void QZSteamServer_SendUserConnect(uint64_t claimedId, uint32_t clientIp, const uint8_t* ticket, uint32_t size);
void QZSteamServer_SendUserDisconnect(uint64_t platformId);
// The re-authentication pass, run by the main thread's platform pump.
void QZSteamServer_Reauthenticate();
bool QZSteamServer_Exists();
bool QZSteamServer_IsPolicyReceived();
// The game server's platform id (0 before it connected).
uint64_t QZSteamServer_GetSteamID();

// The game server's callbacks (server thread).
void QZSteamServer_OnServersConnected(uint64_t serverId);
void QZSteamServer_OnServersDisconnected();
void QZSteamServer_OnPolicyResponse();
void QZSteamServer_OnClientApprove(uint64_t platformId);
void QZSteamServer_OnClientDeny(uint64_t platformId, uint32_t reason);
void QZSteamServer_OnClientKick(uint64_t platformId, uint32_t reason);
// One message of the game server's link; a malformed one is counted and dropped.
void QZSteamServer_HandleMessage(char* text, uint32_t length);
uint32_t QZSteamServer_GetDroppedCount();
// The command a deny or kick reason queues for that slot ("" for the stalled reason).
void QZSteamServer_DenyCommand(uint32_t reason, int slot, char* out, int size);
