/*
 * Logs a game server on to the platform service over its own link and admits the local server's
 * players by the answers. Start opens the link and sends the logon; answers come back as JSON text
 * through OnFrame into QZSteamServer_HandleMessage, which picks the matching callback. The
 * callbacks and the repeated authentication pass reach the client slots only through the installed
 * hooks, and drops and kicks are queued as console commands. The pass does nothing until a policy
 * answer has come.
 */
#include "online/platform/qz_steam_server.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/json.h"
#include "net/net_adr.h"
#include "net/net_peer.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/steam_matchmaking.h"
#include "online/services/foundation/qv_base64.h"
#include "platform/platform_client.h"
#include "platform/steam_game_server.h"
#include "platform/terminal.h"

namespace {
constexpr int QZSTEAMSERVER_JSON_TOKENS = 16;
// Exclusive limit: a ticket of 2047 bytes is sent, one of 2048 is refused.
constexpr int QZSTEAMSERVER_TICKET_MAX = 2048;
constexpr int QZSTEAMSERVER_CONNECT_PATIENCE_MS = 3000;
constexpr const char* QZSTEAMSERVER_VERSION = "1.0.0.0";

// The game server while a local server runs. The callbacks run on the server thread, the pass
// on the main thread: what both touch is atomic.
struct QZSteamServer {
  std::atomic<uint32_t> publicIP;
  uint32_t lastReauthTime;
  bool reauthDue;  // the next pass runs at once (set with the policy)
  std::atomic<uint8_t> policyReceived;
  std::atomic<uint64_t> steamId;
};
QZSteamServer s_serverObject;
QZSteamServer* s_server;
QZSteamServerHooks s_hooks;
// Counts messages that do not parse, have an unknown type or lack a field their type needs.
std::atomic<uint32_t> s_dropped;

void SendFields(const char* type, const char* const* pairs, int pairCount) {
  QZSteam_SendFields(PLATFORM_LINK_GAME_SERVER, type, pairs, pairCount);
}

// Decimal text of a value for the link's text fields. The largest 64-bit value has 20 digits, so
// 24 bytes hold it with its terminator. The pairs point into this object, so it must live until
// they are sent.
struct Number {
  char text[24];
  explicit Number(uint64_t v) { snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v)); }
};

void OnFrame(char* text, uint32_t length, void*) { QZSteamServer_HandleMessage(text, length); }

// The platform game server's calls, over the game server's own link to the service.
void SteamGameServer_Init(uint32_t ip, uint32_t platformPort, uint32_t gamePort, uint32_t queryPort, uint32_t mode,
                          const char* version) {
  char host[64];
  int port = 0;
  // Without a service address or a connection no handler is set and no logon is sent.
  if (!QZSteam_GetServiceAddress(host, sizeof(host), &port) ||
      !PlatformLink_Connect(PLATFORM_LINK_GAME_SERVER, host, port, QZSTEAMSERVER_CONNECT_PATIENCE_MS)) {
    return;
  }
  // The handler goes in before the logon is sent, so the answer finds it in place.
  SteamGameServer_SetCallbackHandler(OnFrame);
  const Number ipText(ip), platform(platformPort), game(gamePort), query(queryPort), modeText(mode);
  const char* pairs[] = {"ip", ipText.text, "platformPort", platform.text, "gamePort", game.text,
                         "queryPort", query.text, "mode", modeText.text, "version", version};
  // The count is of name and value pairs, not of array entries: twelve strings make six.
  SendFields("gs_logon", pairs, 6);
}

void SteamGameServer_LogOff() { SendFields("gs_logoff", nullptr, 0); }

void SteamGameServer_Shutdown() {
  SteamGameServer_SetCallbackHandler(nullptr);
  PlatformLink_Close(PLATFORM_LINK_GAME_SERVER);
}

void SteamGameServer_SendUserConnectAndAuthenticate(uint32_t clientIp, const uint8_t* ticket, uint32_t size) {
  // Base64 writes four characters for every three bytes begun: 2048 bytes make 683 groups, so 2732
  // characters and a terminator. The buffer is static, so each call overwrites the text of the
  // call before.
  static char encoded[(QZSTEAMSERVER_TICKET_MAX + 2) / 3 * 4 + 1];
  qvBase64::encode(ticket, size, encoded, sizeof(encoded));
  const Number ip(clientIp);
  const char* pairs[] = {"ip", ip.text, "ticket", encoded};
  SendFields("gs_user_connect", pairs, 2);
}

void SteamGameServer_SendUserDisconnect(uint64_t id) {
  const Number idText(id);
  const char* pairs[] = {"steamId", idText.text};
  SendFields("gs_user_disconnect", pairs, 1);
}

// Without the hook there are no slots, so the loops over them end at once.
int MaxClients() { return s_hooks.maxClients ? s_hooks.maxClients() : 0; }

// The first slot in the connected state or above with that platform id; -1 when none.
int FindSlot(uint64_t platformId, QZSteamServerSlot* out) {
  if (!s_hooks.readSlot) return -1;
  for (int i = 0; i < MaxClients(); i++) {
    // Every slot read goes into the same out, so its contents belong to the player only when an
    // index is returned.
    if (s_hooks.readSlot(i, out) && out->state >= QZSTEAMSERVER_SLOT_CONNECTED && out->platformId == platformId) return i;
  }
  return -1;
}

// The public IPv4 word and port from this machine's own address information (the serialized
// peer address: the public socket address at byte 30).
bool OwnPublicAddress(uint32_t* ip, uint16_t* port) {
  // An installed hook replaces the network layer's answer altogether.
  if (s_hooks.ownPublicAddress) return s_hooks.ownPublicAddress(ip, port);
  const int state = NET_GetPeerSetupState();
  if (state != NET_PEER_SETUP_RUNNING_LOCAL && state != NET_PEER_SETUP_RUNNING_ONLINE) return false;
  // The first byte goes lowest in the word: address bytes 10, 0, 0, 1 give 0x0100000A, and port
  // bytes 0x88, 0x69 give 0x6988.
  const uint8_t* info = NET_GetOwnAddressInfo();
  *ip = info ? static_cast<uint32_t>(info[30] | info[31] << 8 | info[32] << 16 | static_cast<uint32_t>(info[33]) << 24) : 0;
  *port = info ? static_cast<uint16_t>(info[34] | info[35] << 8) : 0;
  return true;
}

// Denials and kicks share this path; only the reason decides the command. A stalled answer changes
// nothing here, so the player keeps the slot and the repeated authentication pass goes on asking.
// An id with no connected slot is ignored.
void DenyOrKick(uint64_t platformId, uint32_t reason) {
  if (reason == QZSTEAMSERVER_DENY_STALLED) return;
  QZSteamServerSlot slot = {};
  const int index = FindSlot(platformId, &slot);
  if (index < 0) return;
  SteamGameServer_SendUserDisconnect(platformId);
  char command[96];
  QZSteamServer_DenyCommand(reason, index, command, sizeof(command));
  // The drop is queued as command text, not carried out inside the callback.
  CmdBuf_AddText(0, command);
}

// Succeeds only for a member that is present and is a JSON string; out is left alone when the
// member is absent or of another type.
bool MemberText(const JsonReader* reader, const JsonToken* root, const char* key, const char** out) {
  JsonToken* token = nullptr;
  if (!Json_FindPath(reader, root, key, &token) || !token || !Json_IsString(token)) return false;
  *out = Json_GetString(reader, token);
  return *out != nullptr;
}

// Numbers must arrive as decimal text in quotes, because a bare JSON number fails the string test
// in MemberText.
bool MemberNumber(const JsonReader* reader, const JsonToken* root, const char* key, uint64_t* out) {
  const char* text = nullptr;
  return MemberText(reader, root, key, &text) && QZSteam_ParseDecimalId(text, out);
}
}  // namespace

// Replaces the whole set at once. Each hook may be null: the code tests it before the call and
// skips that step or falls back.
void QZSteamServer_SetHooks(const QZSteamServerHooks& hooks) { s_hooks = hooks; }

// Reason 5 for slot 2 gives "kickClient 2 PLATFORM_STEAM_KICK_CHEAT" and a line end. Reasons not
// listed still drop the client, so a new one needs a case here only if it wants other text.
void QZSteamServer_DenyCommand(uint32_t reason, int slot, char* out, int size) {
  const size_t room = static_cast<size_t>(size);
  switch (reason) {
    case QZSTEAMSERVER_DENY_STALLED: snprintf(out, room, "%s", ""); break;
    case 3:
    case 4:
    case 6: snprintf(out, room, "dropClient %d PLATFORM_STEAM_AUTH_DENIED\n", slot); break;
    case 5: snprintf(out, room, "kickClient %d PLATFORM_STEAM_KICK_CHEAT\n", slot); break;
    default: snprintf(out, room, "dropClient %d PLATFORM_STEAM_CONNECT_FAIL\n", slot); break;
  }
}

void QZSteamServer_Start() {
  if (!QZSteam_IsLoggedOn()) return;
  // This comes before the test for a running server, so a repeated start can still make a missing
  // lobby.
  if (!QZSteam_IsInLobby()) {
    const int maxClients = MaxClients();
    const int partyMax = Dvar_FindByHash(QZSTEAMSERVER_DVAR_PARTY_MAX_PLAYERS)
                             ? Dvar_GetInt(Dvar_FindByHash(QZSTEAMSERVER_DVAR_PARTY_MAX_PLAYERS))
                             : 16;
    // Places of the party beyond the server's clients become private: a party of 18 with 12
    // clients gives 6, and a party smaller than the server gives 0 instead of a negative count.
    const int privateSlots = partyMax > maxClients ? partyMax - maxClients : 0;
    QZSteam_CreateOrUpdateLobby(static_cast<uint32_t>(maxClients), static_cast<uint32_t>(privateSlots));
  }
  if (s_server) return;
  // The one static object is used again for every run, so each field is reset before the link
  // opens and callbacks can arrive.
  s_server = &s_serverObject;
  s_server->publicIP = 0;
  s_server->policyReceived = 0;
  s_server->lastReauthTime = 0;
  s_server->reauthDue = true;
  s_server->steamId = 0;
  const Dvar* platformPort = Dvar_FindByHash(QZSTEAMSERVER_DVAR_PLATFORM_PORT);
  const Dvar* queryPort = Dvar_FindByHash(QZSTEAMSERVER_DVAR_QUERY_PORT);
  SteamGameServer_Init(0, platformPort ? static_cast<uint32_t>(Dvar_GetInt(platformPort)) : 8766, QZSTEAMSERVER_GAME_PORT,
                       queryPort ? static_cast<uint32_t>(Dvar_GetInt(queryPort)) : 27017, QZSTEAMSERVER_MODE_AUTH_SECURE,
                       QZSTEAMSERVER_VERSION);
}

// The logoff has to be sent before the link it travels on is closed. This leaves s_server set;
// QZSteamServer_Stop clears it.
void QZSteamServer_Shutdown() {
  SteamGameServer_LogOff();
  SteamGameServer_Shutdown();
}

void QZSteamServer_Stop() {
  if (!s_server) return;
  QZSteamServer_Shutdown();
  s_server = nullptr;
}

bool QZSteamServer_Exists() { return s_server != nullptr; }
bool QZSteamServer_IsPolicyReceived() { return s_server && s_server->policyReceived; }
uint64_t QZSteamServer_GetSteamID() { return s_server ? s_server->steamId.load() : 0; }
// Unlike the id, the address is given only while the user is logged on as well.
uint32_t QZSteamServer_GetPublicIP() { return QZSteam_IsLoggedOn() && s_server ? s_server->publicIP.load() : 0; }

// The claimed id is not used: the platform gets the address and the ticket, and its answer names
// the player.
void QZSteamServer_SendUserConnect(uint64_t, uint32_t clientIp, const uint8_t* ticket, uint32_t size) {
  if (!s_server || !ticket || size >= QZSTEAMSERVER_TICKET_MAX) return;
  SteamGameServer_SendUserConnectAndAuthenticate(clientIp, ticket, size);
}

void QZSteamServer_SendUserDisconnect(uint64_t platformId) {
  if (s_server && QZSteam_IsValidSteamId(platformId)) SteamGameServer_SendUserDisconnect(platformId);
}

// Without this machine's address information the connection is refused (nothing published)
// until the next one: outside data ends neither the process nor the game.
void QZSteamServer_OnServersConnected(uint64_t serverId) {
  if (!s_server) return;
  uint32_t ip = 0;
  uint16_t port = 0;
  if (!OwnPublicAddress(&ip, &port)) {
    Plat_ErrorPrintf("Unable to get our online address information\n");
    return;
  }
  s_server->steamId = serverId;
  s_server->publicIP = ip;
  SteamMatchmaking_SetLobbyGameServer(QZSteam_GetLobbyId(), ip, port, serverId);
}

void QZSteamServer_OnServersDisconnected() {
  // The id and address stay as they were; only the pass stops, until the next policy answer.
  if (s_server) s_server->policyReceived = 0;
}

void QZSteamServer_OnPolicyResponse() {
  if (!s_server) return;
  s_server->lastReauthTime = 0;
  s_server->reauthDue = true;
  // Set last, because this flag opens the pass that reads the two fields above.
  s_server->policyReceived = 1;
}

void QZSteamServer_OnClientApprove(uint64_t platformId) {
  QZSteamServerSlot slot = {};
  const int index = FindSlot(platformId, &slot);
  // An approved slot is skipped by later passes, which ends the requests to that player.
  if (index >= 0 && s_hooks.setApproved) s_hooks.setApproved(index);
}

void QZSteamServer_OnClientDeny(uint64_t platformId, uint32_t reason) { DenyOrKick(platformId, reason); }
void QZSteamServer_OnClientKick(uint64_t platformId, uint32_t reason) { DenyOrKick(platformId, reason); }

void QZSteamServer_Reauthenticate() {
  if (!s_server || !s_server->policyReceived || !s_hooks.readSlot) return;
  const uint32_t now = Sys_GetTimeMs();
  // Unsigned subtraction holds when the clock wraps: from 0xFFFFFF00 to 0x00000100 is 512 ms. A
  // due pass ignores the interval.
  if (!s_server->reauthDue && now - s_server->lastReauthTime < QZSTEAMSERVER_REAUTH_INTERVAL_MS) return;
  s_server->reauthDue = false;
  s_server->lastReauthTime = now;
  for (int i = 0; i < MaxClients(); i++) {
    QZSteamServerSlot slot = {};
    if (!s_hooks.readSlot(i, &slot) || slot.state < QZSTEAMSERVER_SLOT_ACTIVE ||
        slot.clientKind != QZSTEAMSERVER_KIND_NETWORK_PLAYER || slot.approved) {
      continue;
    }
    // A slot starting at 0 is asked on the passes that make its count 1, 2 and 3; the next makes
    // it 4 and drops it. With passes 10 seconds apart that is about 30 seconds after the first
    // request.
    const uint8_t tries = static_cast<uint8_t>(slot.reauthTries + 1);
    if (tries >= QZSTEAMSERVER_REAUTH_DROP_TRIES) {
      char command[96];
      snprintf(command, sizeof(command), "dropClient %d PLATFORM_STEAM_CONNECT_FAIL\n", i);
      CmdBuf_AddText(0, command);
      // The count goes back to 0 so that it does not carry over to the slot's next player.
      if (s_hooks.setReauthTries) s_hooks.setReauthTries(i, 0);
      continue;
    }
    if (s_hooks.setReauthTries) s_hooks.setReauthTries(i, tries);
    // A slot without an address gets no request, yet its count has already gone up, so it too is
    // dropped in the end.
    if (s_hooks.sendAuthRequest && slot.address) s_hooks.sendAuthRequest(*slot.address, QZSteamServer_GetSteamID());
  }
}

// {"type": "gs_connected", "steamId"}, "gs_disconnected", "gs_policy", "gs_approve" {"steamId"},
// "gs_deny" and "gs_kick" {"steamId", "reason"}.
void QZSteamServer_HandleMessage(char* text, uint32_t length) {
  JsonToken tokens[QZSTEAMSERVER_JSON_TOKENS];
  JsonReader reader;
  JsonToken* root = nullptr;
  Json_ReaderInit(&reader, text, length, tokens, QZSTEAMSERVER_JSON_TOKENS);
  const char* type = nullptr;
  uint64_t id = 0, reason = 0;
  const bool parsed = Json_Parse(&reader, &root) > 0 && root && Json_GetType(root) == JSON_OBJECT &&
                      MemberText(&reader, root, "type", &type);
  const bool withId = parsed && MemberNumber(&reader, root, "steamId", &id);
  // The reason is read only after a valid id, and the range test keeps the later casts to 32 bits
  // exact.
  const bool withReason = withId && MemberNumber(&reader, root, "reason", &reason) && reason <= UINT32_MAX;
  if (!parsed) {
    s_dropped++;
  } else if (strcmp(type, "gs_connected") == 0 && withId) {
    QZSteamServer_OnServersConnected(id);
  } else if (strcmp(type, "gs_disconnected") == 0) {
    QZSteamServer_OnServersDisconnected();
  } else if (strcmp(type, "gs_policy") == 0) {
    QZSteamServer_OnPolicyResponse();
  } else if (strcmp(type, "gs_approve") == 0 && withId) {
    QZSteamServer_OnClientApprove(id);
  } else if (strcmp(type, "gs_deny") == 0 && withReason) {
    QZSteamServer_OnClientDeny(id, static_cast<uint32_t>(reason));
  } else if (strcmp(type, "gs_kick") == 0 && withReason) {
    QZSteamServer_OnClientKick(id, static_cast<uint32_t>(reason));
  } else {
    // A known type without its id or reason ends here too, so it is counted and has no other
    // effect.
    s_dropped++;
  }
}

uint32_t QZSteamServer_GetDroppedCount() { return s_dropped; }
