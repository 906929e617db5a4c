/*
 * Takes a client from a connection request to the connected state, watches for silence from the
 * server and queues the reliable commands. CL_CheckForResend drives the handshake: it sends the
 * packet that belongs to the current connectionState and repeats it at that state's interval. The
 * reply handlers accept a message only in the matching state, store its contents in g_clConn, move
 * the state on and set lastResendTime to CL_RESEND_NOW for the next packet.
 * CL_SetStateAfterConnect orders the middle of the handshake: stats first, then transient sync,
 * then CA_CONNECTED. The connection starts fill in the address and qport before the first resend
 * check runs for them.
 */
#include "client/cl_connect.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bgame/bg_match.h"
#include "client/cl_cmds.h"
#include "client/cl_controller.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_transient.h"
#include "client/cl_main.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/platform/com_error.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_mapzones.h"
#include "database/db_thread.h"
#include "database/db_transient_sync.h"
#include "database/db_zonelist.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_peer.h"
#include "online/community/content_version.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data.h"

namespace {

constexpr int CL_USERINFO_SIZE = MAX_INFO_STRING;
// The longest identity of a signed-in user is 16 hex digits plus the terminator, so 32 bytes leave
// room.
constexpr int CL_IDENTITY_SIZE = 32;
// Twice an info string, because the connect packet puts the command word, the identity and two
// quotes around the complete info.
constexpr int CL_CONNECT_PACKET_SIZE = 2 * MAX_INFO_STRING;

// Keys the connect request adds to the user info.
constexpr uint32_t CL_INFO_CONTENT_VERSION = 0x24525655;
constexpr uint32_t CL_INFO_CHECKSUM = 0x25C20F76;
constexpr uint32_t CL_INFO_PROTOCOL = 0xB782A37F;
constexpr uint32_t CL_INFO_CHALLENGE = 0xDA9CDB90;
constexpr uint32_t CL_INFO_STATVER = 0xB98B4DE8;
constexpr uint32_t CL_INFO_LOCAL_CONNECT = 0x3D72B1CE;
constexpr uint32_t CL_INFO_XUID = 0xEF268943;
constexpr uint32_t CL_INFO_QPORT = 0x26D97CDB;
constexpr uint32_t CL_INFO_SESSION_FLAG = 0x9226BE5D;
constexpr uint32_t CL_INFO_MIGRATING = 0x0974DD0F;
constexpr uint32_t CL_INFO_PEER_ADDRESS = 0x0DD01956;

// The player's stats: nothing is loaded yet, so every block goes out as zero bytes.
uint8_t s_clStatBlock[CL_STAT_BLOCK_SIZE];

// The length is passed separately because the stats and sync packets are binary and may contain
// zero bytes.
bool CL_SendOutOfBand(int localClient, const NetAdr& to, const void* data, int length) {
  return NET_OutOfBandData(NET_SourceForLocalClient(localClient), to, data, length);
}

// A failed send of connect, stats or sync data ends the connection.
void CL_SendFailed() {
  // An error that is already pending keeps its own message; this one is raised only when there is
  // none.
  if (!Com_ErrorIsPending()) Com_Error(ERR_SERVERDISCONNECT, "EXE_DISCONNECTED");
}

// A reply is taken only when read to its end without overflow.
bool CL_ReplyComplete(const NetMsg* msg) { return !msg->overflowed && msg->readcount == msg->cursize; }

int CL_Controller(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

}  // namespace

// Writes a signed-in user's 64-bit id as 16 hex digits, high half first: 0x100000002 becomes
// "0000000100000002". Without a sign-in the name comes from the controller, so controller 0 gives
// "Player1".
void CL_GetPlayerIdentity(int controller, char* out, int size) {
  if (Live_IsUserSignedIn(controller)) {
    const uint64_t id = Live_GetXuid(controller);
    snprintf(out, static_cast<size_t>(size), "%08x%08x", static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id));
    return;
  }
  snprintf(out, static_cast<size_t>(size), "Player%i", controller + 1);
}

// Resends

void CL_CheckForResend(int localClient) {
  LocalClientStatus* status = &g_clLocal[localClient];
  ClientConnection* conn = &g_clConn[localClient];
  int interval;
  // Only these four states have a packet to repeat; in any other state the call does nothing.
  switch (status->connectionState) {
    case CA_CONNECTING:
    case CA_CHALLENGING: interval = CL_RESEND_CONNECT_MSEC; break;
    case CA_SENDINGSTATS: interval = CL_RESEND_STATS_MSEC; break;
    case CA_SYNCING: interval = CL_RESEND_SYNC_MSEC; break;
    default: return;
  }
  if (g_clRuntime.realtime < conn->lastResendTime + interval) return;
  if (conn->serverAddress.type != NA_LOOPBACK && conn->serverAddress.type == NA_IP &&
      !NET_IsLocalMachineAdr(conn->serverAddress)) {
    // Middleware-routed: wait while the handle is pending, fail when it failed.
    const int handleState = NET_GetAdrState(conn->serverAddress);
    if (handleState == 2) Com_Error(ERR_DROP, "EXE_HOST_HANDLE_ERROR");
    // Returning before lastResendTime is updated means a pending handle uses up no interval: the
    // next call tests it again, and the packet leaves as soon as the handle is ready.
    if (handleState == 0) return;
  }
  conn->lastResendTime = g_clRuntime.realtime;
  // This switch has to cover the same states as the one above. A state added only there would pass
  // the timing test and end in the fatal error.
  switch (status->connectionState) {
    case CA_CONNECTING: CL_SendGetChallenge(localClient, conn); break;
    case CA_CHALLENGING: CL_SendConnect(localClient, conn); break;
    case CA_SENDINGSTATS: CL_SendStats(localClient, conn); break;
    case CA_SYNCING: CL_SendSyncData(localClient, conn); break;
    default: Com_Error(ERR_FATAL, "\x1f" "CL_CheckForResend: bad connstate");
  }
}

// Asks for the number that CL_SendConnect must echo. The packet counter goes up with each request,
// because CL_CheckTimeouts judges a server that has never answered by tries and not by time.
void CL_SendGetChallenge(int localClient, ClientConnection* conn) {
  conn->connectPacketCount++;
  char identity[CL_IDENTITY_SIZE];
  CL_GetPlayerIdentity(CL_Controller(localClient), identity, sizeof(identity));
  char text[64];
  snprintf(text, sizeof(text), "getchallenge 0 \"%s\"", identity);
  NET_OutOfBandPrint(NET_SourceForLocalClient(localClient), conn->serverAddress, text);
}

// Rebuilds the request from the current user info on each resend, so a dvar changed between two
// tries is included. The connection's own keys are set on the local copy and never reach the
// dvars.
void CL_SendConnect(int localClient, ClientConnection* conn) {
  conn->connectPacketCount++;
  const int controller = CL_Controller(localClient);
  char info[CL_USERINFO_SIZE];
  I_strncpy(info, Dvar_InfoString(localClient, DVAR_USERINFO), sizeof(info));
  char value[96];
  // The cast makes the value go out as signed decimal: a stamp of 0xFFFFFFFF is written as "-1".
  // The checksum below is treated the same way.
  snprintf(value, sizeof(value), "%i", static_cast<int32_t>(Content_GetVersionStamp()));
  Info_SetValueForKey(info, CL_INFO_CONTENT_VERSION, value);
  snprintf(value, sizeof(value), "%i", static_cast<int32_t>(BG_GetDataTableChecksum()));
  Info_SetValueForKey(info, CL_INFO_CHECKSUM, value);
  snprintf(value, sizeof(value), "%i", CL_NET_PROTOCOL);
  Info_SetValueForKey(info, CL_INFO_PROTOCOL, value);
  snprintf(value, sizeof(value), "%i", conn->challenge);
  Info_SetValueForKey(info, CL_INFO_CHALLENGE, value);
  // Two numbers share this one value, separated by a space: the stat version, then the format
  // checksum as unsigned.
  snprintf(value, sizeof(value), "%i %u", PlayerData_GetStatVersion(), PlayerData_GetFormatChecksum());
  Info_SetValueForKey(info, CL_INFO_STATVER, value);
  snprintf(value, sizeof(value), "%i", static_cast<int>(g_clLocal[localClient].localConnect));
  Info_SetValueForKey(info, CL_INFO_LOCAL_CONNECT, value);
  // 16 hex digits and the terminator.
  char xuid[17];
  Com_XuidToHexString(Live_GetXuid(controller), xuid);
  Info_SetValueForKey(info, CL_INFO_XUID, xuid);
  snprintf(value, sizeof(value), "%i", static_cast<int>(conn->qport));
  Info_SetValueForKey(info, CL_INFO_QPORT, value);
  Info_SetValueForKey(info, CL_INFO_SESSION_FLAG, "0");
  Info_SetValueForKey(info, CL_INFO_MIGRATING, g_clLocal[localClient].migrationMode ? "1" : "0");
  // The address info is 37 bytes and the ten words hold 40, so the last three bytes stay zero.
  // With no own address yet, all ten words go out as zero.
  uint32_t words[10] = {};
  if (const uint8_t* own = NET_GetOwnPeerAddress()) memcpy(words, own, sizeof(words) < 37 ? sizeof(words) : 37);
  // 40 bytes make 80 hex digits, plus the terminator.
  char hex[81];
  Com_BlobToHexString(words, hex);
  Info_SetValueForKey(info, CL_INFO_PEER_ADDRESS, hex);

  char identity[CL_IDENTITY_SIZE];
  CL_GetPlayerIdentity(controller, identity, sizeof(identity));
  char packet[CL_CONNECT_PACKET_SIZE];
  // The info is quoted because it can contain spaces, as the two-number stats value above does.
  const int length = snprintf(packet, sizeof(packet), "connect %s \"%s\"", identity, info);
  if (!CL_SendOutOfBand(localClient, conn->serverAddress, packet, length)) CL_SendFailed();
  // The request has just carried the complete user info, so the modified flag is cleared;
  // otherwise CL_SendChangedUserinfo would see the same changes as still unsent.
  Dvar_ClearModifiedFlags(DVAR_USERINFO);
}

// Sends one block per call. A needed block with send time 0 has never been sent and wins at once;
// otherwise the one sent longest ago is repeated. With mask 0b101 and times 500, 0, 0 the choice
// is block 2, since block 1 is not needed. If both had been sent, at 500 and 600, block 0 would be
// next.
void CL_SendStats(int localClient, ClientConnection* conn) {
  int chosen = -1;
  for (int i = 0; i < CL_STAT_BLOCK_COUNT; i++) {
    if (!(conn->statsNeededMask & (1u << i))) continue;
    if (conn->statsSendTimes[i] == 0) {
      chosen = i;
      break;
    }
    // The strict comparison leaves out a block already sent at this same realtime.
    if (conn->statsSendTimes[i] < g_clRuntime.realtime &&
        (chosen < 0 || conn->statsSendTimes[i] < conn->statsSendTimes[chosen])) {
      chosen = i;
    }
  }
  // Either the mask is empty or each needed block has already gone out at this realtime.
  if (chosen < 0) return;
  // The 16 extra bytes hold the header: the command word, the qport and the block number.
  uint8_t data[16 + CL_STAT_BLOCK_SIZE];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "stats");
  MSG_WriteShort(&msg, static_cast<int>(conn->qport));
  MSG_WriteByte(&msg, chosen);
  MSG_WriteData(&msg, s_clStatBlock, CL_STAT_BLOCK_SIZE);
  // The stamp moves this block to the back of the rotation, so the next call picks another one if
  // more are needed.
  conn->statsSendTimes[chosen] = g_clRuntime.realtime;
  if (!CL_SendOutOfBand(localClient, conn->serverAddress, msg.data, msg.cursize)) CL_SendFailed();
}

void CL_SendSyncData(int localClient, ClientConnection* conn) {
  uint8_t data[64];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "syncData");
  MSG_WriteShort(&msg, static_cast<int>(conn->qport));
  DB_WriteTransientSyncData(localClient, &msg);
  // Sync data that does not fit the 64 bytes counts as a failed send, so a cut message never
  // leaves.
  if (msg.overflowed || !CL_SendOutOfBand(localClient, conn->serverAddress, msg.data, msg.cursize)) CL_SendFailed();
}

// Replies

bool CL_HandleChallengeResponse(int localClient, const NetAdr& from, NetMsg* msg) {
  // The state test also drops duplicates: the first valid reply moves the client to
  // CA_CHALLENGING, and a second one is refused here.
  if (g_clLocal[localClient].connectionState != CA_CONNECTING) return false;
  const int32_t challenge = MSG_ReadLong(msg);
  if (!CL_ReplyComplete(msg)) return false;
  ClientConnection* conn = &g_clConn[localClient];
  // The sender's address becomes the server address; the connect, stats and sync replies are
  // compared with it later.
  conn->serverAddress = from;
  conn->challenge = challenge;
  conn->lastResendTime = CL_RESEND_NOW;
  g_clLocal[localClient].connectionState = CA_CHALLENGING;
  // The count restarts so that the connect requests get their own full number of tries.
  // lastPacketTime is not set here, so the try limit in CL_CheckTimeouts goes on applying.
  conn->connectPacketCount = 0;
  return true;
}

// Parses the whole reply first and applies it afterwards. A short, overlong or foreign message
// returns false before the connection or its state has changed, and the resend goes on as before.
bool CL_HandleConnectResponse(int localClient, const NetAdr& from, NetMsg* msg) {
  LocalClientStatus* status = &g_clLocal[localClient];
  if (status->connectionState != CA_CHALLENGING) return false;
  // One buffer serves all local clients; its contents matter only within a single call.
  static TransientSyncLists lists;
  const bool migrating = status->migrationMode != 0;
  if (!DB_ReadTransientSyncLists(localClient, msg, &lists, migrating)) return false;
  const uint32_t mask = MSG_ReadBits(msg, CL_STAT_BLOCK_COUNT);
  if (!CL_ReplyComplete(msg)) return false;
  ClientConnection* conn = &g_clConn[localClient];
  if (!NET_CompareAdrAndSource(from, conn->serverAddress)) return false;
  // The channel uses the same qport that the connect request announced, so it must not change
  // between the two.
  Netchan_Setup(NET_SourceForLocalClient(localClient), &conn->netchan, from, static_cast<int>(conn->qport),
                conn->netchanUnsent, sizeof(conn->netchanUnsent), conn->netchanFragments,
                sizeof(conn->netchanFragments));
  conn->statsNeededMask = mask;
  // Zero marks a block as never sent, which makes CL_SendStats go through the needed blocks in
  // index order first.
  if (mask) memset(conn->statsSendTimes, 0, sizeof(conn->statsSendTimes));
  // The lists must be applied before CL_SetStateAfterConnect, which asks the database whether
  // transients are still awaited.
  DB_ApplyTransientSyncLists(localClient, &lists, migrating);
  MatchRules_SetConnectionSource(&conn->serverIsLocal, conn->serverAddress);
  CL_SetStateAfterConnect(localClient, conn);
  MatchRules_SaveActiveToHistory(CL_GetLocalClientControllerIndex(localClient));
  // From the first non-zero packet time on, CL_CheckTimeouts measures silence instead of counting
  // connect requests.
  conn->lastPacketTime = g_clRuntime.realtime;
  conn->lastResendTime = CL_RESEND_NOW;
  return true;
}

bool CL_HandleStatResponse(int localClient, const NetAdr& from, NetMsg* msg) {
  if (g_clLocal[localClient].connectionState != CA_SENDINGSTATS) return false;
  ClientConnection* conn = &g_clConn[localClient];
  if (!NET_CompareAdrAndSource(from, conn->serverAddress)) return false;
  const uint32_t mask = MSG_ReadBits(msg, 32);
  if (!CL_ReplyComplete(msg)) return false;
  // The reply replaces the mask with the blocks the server still wants, while the send times stay.
  // If 0b111 was needed, block 0 was sent and 0b110 comes back, block 1 is next because its time
  // is still 0.
  conn->statsNeededMask = mask;
  if (!mask) CL_SetStateAfterConnect(localClient, conn);
  conn->lastPacketTime = g_clRuntime.realtime;
  conn->lastResendTime = CL_RESEND_NOW;
  return true;
}

bool CL_HandleSyncDataResponse(int localClient, const NetAdr& from, NetMsg* msg) {
  if (g_clLocal[localClient].connectionState != CA_SYNCING) return false;
  ClientConnection* conn = &g_clConn[localClient];
  if (!NET_CompareAdrAndSource(from, conn->serverAddress)) return false;
  const uint32_t value = DB_ReadTransientSyncMask(localClient, msg);
  if (!CL_ReplyComplete(msg)) return false;
  // The mask is passed on only after the message has proved complete. While transients are still
  // awaited the state stays CA_SYNCING and another sync packet follows.
  DB_UpdateTransientSyncMask(localClient, value);
  if (!DB_IsWaitingForTransients(localClient)) CL_SetStateAfterConnect(localClient, conn);
  conn->lastPacketTime = g_clRuntime.realtime;
  conn->lastResendTime = CL_RESEND_NOW;
  return true;
}

// Chooses the next step from what is still outstanding. It runs again after each finished step:
// once the stats mask reaches zero, the same call falls through to the sync test and, if nothing
// is awaited, to CA_CONNECTED.
void CL_SetStateAfterConnect(int localClient, ClientConnection* conn) {
  LocalClientStatus* status = &g_clLocal[localClient];
  if (conn->statsNeededMask) {
    status->connectionState = CA_SENDINGSTATS;
    return;
  }
  if (DB_IsWaitingForTransients(localClient)) {
    // The deadline is set on entering the sync only. CL_HandleSyncDataResponse calls this function
    // just when the wait is over, so sync replies do not extend it.
    DB_SetTransientSyncDeadline(localClient);
    status->connectionState = CA_SYNCING;
    return;
  }
  // Also reached when no sync was needed at all.
  DB_EndTransientSync(localClient);
  status->connectionState = CA_CONNECTED;
}

// Connection starts

void CL_ConnectToLocalServer(const char*, const char*) {
  // Works for local client 0 only and ignores both arguments, which is why
  // CL_ReconnectToLocalServer can pass null.
  LocalClientStatus* status = &g_clLocal[0];
  if (!status->initialised) return;
  ClientConnection* conn = &g_clConn[0];
  g_clFlags.loadZoneRequested = 0;
  g_clFlags.waitingForServerLoad = 1;
  // The server name serves as the marker for a local connection; it is written below and by
  // CL_ConnectToPartyHost when the host is this machine. A match keeps the channel and skips the
  // handshake.
  if (status->connectionState >= CA_CONNECTED && !strcmp(g_clRuntime.serverName, "localhost")) {
    // A map change on this machine's server: wait for the new game state.
    status->connectionState = CA_CONNECTED;
    conn->serverMessage[0] = 0;
    CL_ClearConfigstrings(0);
    conn->lastResendTime = CL_RESEND_NOW;
    status->waitingScreen = 0;
    return;
  }
  I_strncpy(g_clRuntime.serverName, "localhost", sizeof(g_clRuntime.serverName));
  CL_DisconnectLocalClient(0);
  // The teardown leaves the menus alone while a local server runs, and this is its start.
  CL_CloseMenusForConnection(0);
  conn->qport = static_cast<uint32_t>(Netchan_GetQport());
  // As for a party host: the stats in force are loaded before the connection counts as one.
  LiveStorage_BeginPlay(0);
  // The local path enters at the connect request and never sends getchallenge.
  status->connectionState = CA_CHALLENGING;
  status->localConnect = 1;
  conn->lastResendTime = CL_RESEND_NOW;
  NET_SetAddressType(&conn->serverAddress, NA_LOOPBACK);
  // Sends the connect request at once. The state, the address and the resend time must be set
  // before this call, and a loopback address skips the handle test there.
  CL_CheckForResend(0);
}

void CL_ReconnectToLocalServer() { CL_ConnectToLocalServer(nullptr, nullptr); }

void CL_PrepareForLocalMap(const char*, const char*) {
  LocalClientStatus* status = &g_clLocal[0];
  if (!status->initialised) return;
  // An established connection is pulled back to CA_CONNECTED instead of being dropped, which lets
  // CL_ConnectToLocalServer take its short map-change path. Anything earlier in the handshake is
  // abandoned.
  status->connectionState = status->connectionState < CA_CONNECTED ? CA_DISCONNECTED : CA_CONNECTED;
}

void CL_ConnectToPartyHost(int localClient, const uint8_t* hostInfo, const NetAdr& address, const char*,
                           const char*) {
  ClientConnection* conn = &g_clConn[localClient];
  CL_ClearConfigstrings(localClient);
  g_clFlags.waitingForServerLoad = 0;
  // The host is this machine when both 37-byte address infos are identical. A null hostInfo, as
  // CL_ConnectToAddress passes, counts as remote.
  const bool own = hostInfo && NET_GetOwnAddressInfo() && !memcmp(hostInfo, NET_GetOwnAddressInfo(), 37);
  I_strncpy(g_clRuntime.serverName, own ? "localhost" : "Remote PC", sizeof(g_clRuntime.serverName));
  // For any other local client the call ends here, with only its configstrings, the load flag and
  // the server name touched.
  if (!CL_IsPrimaryLocalClient(localClient)) return;
  CL_DisconnectLocalClient(localClient);
  // The index offset gives each local client its own qport: from a base of 5000, client 1 gets
  // 5001.
  conn->qport = static_cast<uint32_t>(Netchan_GetQport() + localClient);
  // The stats in force are loaded before the connection counts as one to a server.
  LiveStorage_BeginPlay(localClient);
  g_clLocal[localClient].connectionState = CA_CONNECTING;
  conn->serverAddress = address;
  // Keeps bit 0 of the key focus and drops the others: 0x13 becomes 0x01.
  g_clLocal[localClient].keyFocus &= 1u;
  conn->lastResendTime = CL_RESEND_NOW;
  conn->connectPacketCount = 0;
  conn->timeoutStrikes = 0;
  // With this flag set, CL_BeginLoading skips its renderer restart and media start.
  g_clFlags.mapMediaLoaded = 1;
}

// Accepts only text that parses as an IP address. True means that an attempt has begun, not that
// the server answered; the result shows later in the connection state.
bool CL_ConnectToAddress(const char* text) {
  NetAdr typed{};
  if (!text || !NET_StringToAdr(text, &typed) || typed.type != NA_IP) return false;
  // A remote IP address is reached through the peer network, under its registry handle.
  NET_StartLocalPeerNetwork();
  // Known by its public address alone: no local addresses, NAT open.
  uint32_t word;
  // The four address bytes are copied as they stand, while the port is converted to host order.
  memcpy(&word, typed.ip, 4);
  qvPeerAddress peer;
  peer.initFromAddresses(nullptr, 0, 0, qvSocketAddress(qvIPAddress(word), NET_NetToHostPort(typed.port)), QV_NAT_OPEN);
  uint8_t serialized[QV_PEER_ADDRESS_SIZE];
  NetAdr address{};
  if (!peer.serialize(serialized, sizeof(serialized)) || !NET_AdrFromAddressInfo(&address, serialized, 0)) return false;
  if (qvStandInConnectionManager* cm = Online_GetConnectionManager()) cm->update();
  // The first getchallenge leaves from a later CL_CheckForResend, once the address handle is no
  // longer pending.
  CL_ConnectToPartyHost(0, nullptr, address, "", "");
  return true;
}

void CL_HandleLoadingNewMap(const char*, const char*) {
  g_clFlags.waitingForServerLoad = 1;
  g_clFlags.mapMediaLoaded = 1;
  g_clLocal[0].waitingScreen = 0;
}

// The order matters: the map's zones are requested first, because CL_SendAssetChecksums at the end
// reports the zones loaded by then.
void CL_BeginLoading(int localClient, const char* mapName, const char*) {
  g_clLocal[localClient].connectionState = CA_LOADING;
  // A direct connect has no party that loaded the map's zones beforehand; the server checks
  // the zone checksums below against its own, the map's among them.
  if (!CL_IsLocalServerRunning() && mapName && mapName[0] && !DB_IsZoneInLoadedList(mapName) &&
      DB_ZoneFileExists(mapName)) {
    DB_LoadMapZones(mapName, 0);
    DB_IsZoneLoaded(mapName, 1);
  }
  if (!g_clFlags.mapMediaLoaded) {
    // A pending renderer restart has to come before the media start.
    if (g_clFlags.rendererRestartPending) CL_VidRestart();
    g_clFlags.mapMediaLoaded = 1;
    CL_StartMediaIfReady();
  }
  // While this dvar is set, CL_SendChangedUserinfo sends nothing and CL_SendKeyNotify sends only
  // forced keys.
  Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 1);
  CL_SendAssetChecksums(localClient);
}

// Time-outs

void CL_CheckTimeouts(int localClient) {
  // Gives at most one strike per call, and only strikes in consecutive calls add up: a single call
  // without one resets the count. One long frame therefore cannot end the connection by itself
  // when the limit is above zero.
  const int state = g_clLocal[localClient].connectionState;
  ClientConnection* conn = &g_clConn[localClient];
  if (state <= CA_LOGO) {
    conn->timeoutStrikes = 0;
    return;
  }
  const float silence = static_cast<float>(g_clRuntime.realtime - conn->lastPacketTime);
  // The silence limit of an active game is lifted only when the pause is both requested and
  // acknowledged.
  const bool paused = Dvar_GetIntByHash(CL_DVAR_PAUSE) && Dvar_GetIntByHash(CL_DVAR_PAUSE_ACK);
  bool strike = false;
  // The dvar is in seconds and silence in milliseconds: a setting of 40 allows 40000.
  if (!paused && state == CA_ACTIVE && conn->lastPacketTime &&
      silence > Dvar_GetFloatByHash(CL_DVAR_TIMEOUT) * 1000.0f) {
    strike = true;
  } else if (state >= CA_CHALLENGING && state <= CA_PRIMED && conn->lastPacketTime &&
             silence > Dvar_GetFloatByHash(CL_DVAR_CONNECT_TIMEOUT) * 1000.0f) {
    strike = true;
  } else if (state >= CA_CONNECTING && state <= CA_CHALLENGING && !conn->lastPacketTime &&
             conn->connectPacketCount > Dvar_GetIntByHash(CL_DVAR_CONNECT_TRIES)) {
    strike = true;
  }
  if (!strike) {
    conn->timeoutStrikes = 0;
    return;
  }
  // The count must exceed the limit: with a limit of 5, the sixth strike in a row ends the
  // connection.
  if (++conn->timeoutStrikes > CL_TIMEOUT_STRIKES) CL_CheckServerTimeout(localClient);
}

void CL_CheckServerTimeout(int localClient) {
  // Cleared first, because Com_Error does not come back here.
  g_clLocal[localClient].migrationMode = 0;
  Com_SetErrorPopup("EXE_ERR_SERVER_TIMEOUT", nullptr);
  Com_Error(ERR_DROP_NOPOPUP, "EXE_ERR_SERVER_TIMEOUT");
}

// Reliable commands

namespace {

// The slot the next command goes to; a full queue (128 unacknowledged) disconnects.
char* CL_NextReliableSlot(int localClient) {
  ClientConnection* conn = &g_clConn[localClient];
  // Compares queued with acknowledged commands: sequence 300 with 172 acknowledged leaves 128
  // open, and the next command raises the error. Com_Error must not return, or the oldest
  // unacknowledged command would be overwritten.
  if (conn->reliableSequence - conn->reliableAcknowledge >= CL_MAX_RELIABLE_COMMANDS) {
    Com_Error(ERR_DROP, "EXE_DISCONNECTED");
  }
  // The sequence moves before the slot is filled, so a caller has to write the command straight
  // away. With 128 slots, sequence 130 lands in slot 2.
  conn->reliableSequence++;
  return conn->reliableCommands[conn->reliableSequence & CL_RELIABLE_MASK];
}

}  // namespace

void CL_AddReliableCommand(int localClient, const char* text) {
  char* slot = CL_NextReliableSlot(localClient);
  Com_CopyCleanString(text, slot, CL_COMMAND_SIZE);
}

void CL_AddReliableBinaryCommand(int localClient, const NetMsg* msg) {
  const int length = msg->cursize;
  // The limit is tested before a slot is taken, so an oversized message does not use up a sequence
  // number.
  if (length > CL_BINARY_COMMAND_MAX) Com_Error(ERR_DROP, "\x1f" "binary client command of %i bytes: the limit is %i", length, CL_BINARY_COMMAND_MAX);
  char* slot = CL_NextReliableSlot(localClient);
  NetMsg out;
  MSG_Init(&out, reinterpret_cast<uint8_t*>(slot), CL_COMMAND_SIZE);
  // The slot starts with a 1 byte and a 16-bit length, so the payload may contain zero bytes,
  // which would end a text command.
  MSG_WriteByte(&out, 1);
  MSG_WriteShort(&out, length);
  MSG_WriteData(&out, msg->data, length);
}

void CL_ForwardCommandToServer(int localClient, const char* text) {
  if (!text || !*text || *text == '-' || *text == '+') return;
  // Before CA_CONNECTED the line is dropped, not kept for later.
  if (g_clLocal[localClient].connectionState < CA_CONNECTED) return;
  CL_AddReliableCommand(localClient, text);
}

// Queues "n 12" for key 12. The force argument overrides the pause test alone; a client that is
// not active or is in migration mode 2 still sends nothing.
void CL_SendKeyNotify(int localClient, int key, int force) {
  if (g_clLocal[localClient].connectionState != CA_ACTIVE || g_clLocal[localClient].migrationMode == 2) return;
  if (Dvar_GetIntByHash(CL_DVAR_PAUSE) && !force) return;
  char text[32];
  snprintf(text, sizeof(text), "n %i", key);
  CL_AddReliableCommand(localClient, text);
}

void CL_SendAssetChecksums(int localClient) {
  // The asset database keeps no checksum rows yet: every row is empty.
  char text[CL_COMMAND_SIZE] = "Va ";
  // "Va " and 97 times "0 " make 197 characters, so the buffer needs at least 198 bytes.
  for (int row = 0; row < 97; row++) strcat(text, "0 ");
  CL_AddReliableCommand(localClient, text);
  // The list must name every zone queued so far by its signature: one still being read (a
  // start-up patch zone on a slow machine, a renderer zone after a restart) would read as
  // missing, and the server drops a player whose zones differ from its own.
  DB_WaitForZoneLoads();
  char zones[CL_COMMAND_SIZE];
  snprintf(zones, sizeof(zones), "ffcs %s", DB_GetLoadedZoneChecksums());
  CL_AddReliableCommand(localClient, zones);
}

// Goes out for local client 0, whichever client caused the restart.
void CL_SendVideoRestartCommand() { CL_AddReliableCommand(0, "vdr"); }

void CL_SendChangedUserinfo(int localClient) {
  // Earlier changes need no command of their own, because the connect request carries the complete
  // user info.
  if (g_clLocal[localClient].connectionState < CA_CHALLENGING) return;
  // A change made during a pause is not lost: the modified flag stays set across this return.
  if (Dvar_GetIntByHash(CL_DVAR_PAUSE) || !(Dvar_GetModifiedFlags() & DVAR_USERINFO)) return;
  char text[CL_COMMAND_SIZE];
  snprintf(text, sizeof(text), "userinfo \"%s\"", Dvar_InfoString(localClient, DVAR_USERINFO));
  CL_AddReliableCommand(localClient, text);
}

void CL_AddReliableDataCommand(int localClient, const NetMsg* msg) { CL_AddReliableBinaryCommand(localClient, msg); }

// Returns the raw mode. Any non-zero value makes the connect request announce a migration, and 2
// also silences CL_SendKeyNotify.
int CL_GetHostMigrationState(int localClient) { return static_cast<int>(g_clLocal[localClient].migrationMode); }
