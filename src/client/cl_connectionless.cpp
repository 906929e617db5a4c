/*
 * Handles packets that arrive outside the sequenced connection stream: it reads a command word and
 * runs the matching reaction. CL_DispatchConnectionless skips the header, tokenizes the first line
 * and offers the packet to the reliable-message layer, which calls back through
 * CL_ReliableHandler; a packet that layer does not take goes straight on. Both paths end in
 * CL_HandleConnectionlessPacket, which finds its command in the current tokenizer level, so a
 * level must be pushed before it is called. Connection state and sender address decide what many
 * of the commands may do.
 */
#include "client/cl_connectionless.h"

#include <cstdlib>
#include <cstring>

#include "client/cl_connect.h"
#include "client/cl_disconnect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_migration.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/community/user_groups.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_join.h"
#include "online/party/party_messages.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_session.h"
#include "online/platform/server_acquire.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/qz_steam.h"

namespace {

constexpr int CL_PRINT_TEXT_MAX = 16384;
constexpr int CL_MAP_NAME_SIZE = 64;

// Compares with the address being joined; the disconnect notices compare with the net channel's
// remote address instead.
bool CL_FromServer(int localClient, const NetAdr& from) {
  return NET_CompareAdr(from, g_clConn[localClient].serverAddress);
}

// Row 9: the party, platform and community tables in turn.
bool CL_OfferToTables(int localClient, const NetAdr& from, NetMsg* msg) {
  const char* head = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  // The first table that accepts the message ends the search, so a later one sees only what the
  // earlier ones refused.
  if (Party_DispatchMessage(Party_GetLobbyParty(), head, localClient, from, msg)) return true;
  if (Party_DispatchMessage(Party_GetPartyRecord(), head, localClient, from, msg)) return true;
  if (ServerAcquire_DispatchMessage(localClient, head, from, msg)) return true;
  if (P2PAuth_DispatchMessage(localClient, from, msg)) return true;
  return UserGroups_DispatchMessage(localClient, from, msg);
}

// A tokenizer level for one line, popped again however the handling ends.
struct CL_TokenizerLevel {
  explicit CL_TokenizerLevel(const char* line) { Cmd_PushTokenizer(line, CMD_MAX_ARGV); }
  ~CL_TokenizerLevel() { Cmd_PopTokenizer(); }
  // A copy would pop the same level a second time, so copying is ruled out.
  CL_TokenizerLevel(const CL_TokenizerLevel&) = delete;
  CL_TokenizerLevel& operator=(const CL_TokenizerLevel&) = delete;
};

// Adapts the reliable layer's callback: the network source is turned back into a local client
// number and the last argument is ignored.
bool CL_ReliableHandler(int source, const NetAdr& from, const char* line, NetMsg* msg, uint32_t) {
  return CL_HandleReliableConnectionless(NET_LocalClientForSource(source), from, line, msg);
}

}  // namespace

bool CL_HandleConnectionlessPacket(int localClient, const NetAdr& from, NetMsg* msg) {
  const char* command = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  LocalClientStatus* status = &g_clLocal[localClient];
  ClientConnection* conn = &g_clConn[localClient];
  // Read once on entry: the tests below use this value even if a call in between changes the
  // connection state.
  const int state = status->connectionState;
  if (!I_stricmp(command, "v")) {
    Voice_HandlePacket(localClient, from, msg);
    return true;
  }
  if (!I_stricmp(command, "openport")) {
    PartyJoin_OnOpenPort(PartyJoin_GetRecord(), from);
    return true;
  }
  if (!I_stricmp(command, "vt")) {
    Voice_HandleTalkerHello(localClient, msg, from);
    return true;
  }
  if (!strcmp(command, "voicefail")) {
    // The server's "voicefail %i": that member does not hear this machine.
    if (Cmd_Argc() > 1) Voice_OnVoiceFail(localClient, Live_GetCurrentSession(), atoi(Cmd_GetArg(1)));
    return true;
  }
  if (!I_stricmp(command, "RA")) return NET_ReliableHandleAck(from, "RA", msg);
  if (!I_stricmp(command, "relay")) {
    CL_HandleRelayPacket(localClient, msg);
    return true;
  }
  const bool fromHost = CL_IsFromPartyHost(Party_GetLobbyParty(), from);
  // From another sender, or while disconnected, the command is not consumed here and falls through
  // to the tables below.
  if (!I_stricmp(command, "hostquit") && fromHost && state != CA_DISCONNECTED) Com_Error(ERR_DROP_NOPOPUP, "EXE_DISCONNECTED");
  if (!I_stricmp(command, "roundsdone") && fromHost) {
    // The party is stopped first because Com_Error does not return.
    Party_Stop(Party_GetLobbyParty());
    Com_Error(ERR_DROP_NOPOPUP, "EXE_DISCONNECTED");
  }
  // The tables come before the handshake names, so a command they accept never reaches the
  // branches below.
  if (CL_OfferToTables(localClient, from, msg)) return true;
  if (!I_stricmp(command, "challengeResponse")) {
    // A late or duplicate reply is refused once the state has moved on, so it cannot run the step
    // again.
    return state == CA_CONNECTING && CL_HandleChallengeResponse(localClient, from, msg);
  }
  if (!I_stricmp(command, "connectResponse")) return CL_HandleConnectResponse(localClient, from, msg);
  if (!I_stricmp(command, "syncDataResponse")) {
    return state == CA_SYNCING && CL_HandleSyncDataResponse(localClient, from, msg);
  }
  if (!I_stricmp(command, "statResponse")) {
    return state == CA_SENDINGSTATS && CL_HandleStatResponse(localClient, from, msg);
  }
  if (!strcmp(command, "steamauthReq")) {
    const uint64_t id = static_cast<uint64_t>(MSG_ReadInt64(msg));
    // A message too short for the id sets overflowed, and then no reply goes out.
    if (!msg->overflowed) CL_SendSteamAuthReply(id, from);
    return false;
  }
  if (!I_stricmp(command, "disconnect")) {
    if (Cmd_Argc() > 1) {
      CL_HandleDisconnectPacket(localClient, from, Cmd_GetArg(1));
      return true;
    }
    if (state < CA_CONNECTING || !NET_CompareAdr(from, conn->netchan.remoteAddress)) return true;
    // A server heard from within the grace time is taken as still there, and the notice is
    // dropped. With realtime 50000 and the last packet at 48500, 1500 is below 3000 and nothing
    // happens; from 51500 on the notice counts. Migration mode 1 skips the wait.
    if (g_clRuntime.realtime - conn->lastPacketTime < CL_DISCONNECT_GRACE_MSEC && status->migrationMode != 1) return true;
    Com_Error(ERR_DROP, "EXE_SERVER_DISCONNECTED");
  }
  if (!I_stricmp(command, "echo")) {
    NET_OutOfBandPrint(NET_SourceForLocalClient(localClient), from, Cmd_Argc() > 1 ? Cmd_GetArg(1) : "");
    return true;
  }
  if (!I_stricmp(command, "print")) {
    static char text[CL_PRINT_TEXT_MAX];
    MSG_ReadStringToBuffer(msg, text, sizeof(text));
    // The message is read whole into the large buffer, then cut to the size of the connection's
    // field.
    I_strncpy(conn->serverMessage, text, sizeof(conn->serverMessage));
    return true;
  }
  if (!I_stricmp(command, "error")) {
    if (state == CA_DISCONNECTED || !CL_FromServer(localClient, from)) return false;
    static char text[CL_PRINT_TEXT_MAX];
    MSG_ReadStringToBuffer(msg, text, sizeof(text));
    // The text goes in as an argument, so percent signs sent by the server are not read as format
    // directives.
    Com_Error(ERR_DROP, "%s", text);
  }
  if (!I_stricmp(command, "loadingnewmap")) {
    if (state == CA_DISCONNECTED) return false;
    CmdBuf_AddText(localClient, "uploadStats\n");
    if (CL_FromServer(localClient, from)) {
      char map[CL_MAP_NAME_SIZE];
      char gameType[CL_MAP_NAME_SIZE];
      // The map name and the game type follow on lines of their own and must be read in this
      // order.
      MSG_ReadStringLine(msg, map, sizeof(map));
      status->connectionState = CA_CONNECTED;
      MSG_ReadStringLine(msg, gameType, sizeof(gameType));
      CL_HandleLoadingNewMap(map, gameType);
    }
    return true;
  }
  if (!I_stricmp(command, "fastrestart")) {
    if (state < CA_CONNECTING) return false;
    // && binds tighter than ?:, so both tests must hold for the flag to become 1.
    conn->fastRestart = state == CA_ACTIVE && CL_FromServer(localClient, from) ? 1 : 0;
    return true;
  }
  // Only the potential host a pending join asked may answer "exe_check".
  if (!strcmp(command, "SP") || Com_IsLaunchModeName(command)) {
    if (!Live_IsPotentialHostAddress(from)) return false;
    if (!strcmp(command, "SP")) {
      Live_SetJoinRedirectedToSinglePlayer();
      CmdBuf_AddText(localClient, "startSingleplayer\n");
      return true;
    }
    const LaunchModeInfo* core = Com_GetGameModeInfo();
    // The current mode's own name yields its party mode id; another launch mode's name yields the
    // refusal value.
    Live_OnHostModeAnswer(from, !strcmp(command, core->serverCommandName) ? core->partyModeId : LIVE_HOST_CONNECT_REFUSED);
    return true;
  }
  if (!strcmp(command, "exe_check")) {
    NET_ReliableSendString(from, "MP", NET_SourceForLocalClient(localClient));
    return true;
  }
  if (!strcmp(command, "exe_check_fail")) return true;
  if (!strcmp(command, "coopConnect")) {
    NET_ReliableSendString(from, "exe_check_fail", NET_SourceForLocalClient(localClient));
    return true;
  }
  // Whatever no branch above has claimed is offered to host migration, whose answer becomes the
  // result.
  return CL_DispatchMigrationMessage(localClient, command, from, msg);
}

bool CL_DispatchConnectionless(int localClient, const NetAdr& from, NetMsg* msg) {
  MSG_BeginReading(msg);
  MSG_ReadLong(msg);
  // Static, so a nested call would overwrite the line of the outer one.
  static char line[CL_CONNECTIONLESS_LINE];
  MSG_ReadStringLine(msg, line, sizeof(line));
  // Must be a named object: an unnamed temporary would pop the level at the end of this statement,
  // before the handlers read it.
  const CL_TokenizerLevel level(line);
  const char* command = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  bool handled = false;
  if (NET_ReliableHandleMessages(NET_SourceForLocalClient(localClient), command, from, msg,
                                 static_cast<uint32_t>(g_clRuntime.realtime), CL_ReliableHandler, &handled)) {
    // The reliable layer took the packet; handled carries its report on the command inside and
    // stays false if it reports none.
    return handled;
  }
  return CL_HandleConnectionlessPacket(localClient, from, msg);
}

bool CL_HandleReliableConnectionless(int localClient, const NetAdr& from, const char* line, NetMsg* msg) {
  // Pushed on top of the packet's own level, so word 0 is now the inner command; the outer line is
  // back once this returns.
  const CL_TokenizerLevel level(line);
  return CL_HandleConnectionlessPacket(localClient, from, msg);
}

bool CL_IsFromPartyHost(PartyData* party, const NetAdr& from) { return Party_IsFromHost(party, from); }

void CL_HandleDisconnectPacket(int localClient, const NetAdr& from, const char* reason) {
  const ClientConnection* conn = &g_clConn[localClient];
  if (g_clLocal[localClient].connectionState < CA_CONNECTING || !NET_CompareAdr(from, conn->netchan.remoteAddress)) return;
  // Same grace rule as for a notice without a reason.
  if (g_clRuntime.realtime - conn->lastPacketTime < CL_DISCONNECT_GRACE_MSEC && g_clLocal[localClient].migrationMode != 1) {
    return;
  }
  // CL_HandleServerDisconnect compares the reason as a string, so a null must not get past this
  // line.
  if (!reason || !*reason) Com_Error(ERR_DROP, "EXE_SERVER_DISCONNECTED");
  // Can return without an error: the reasons "hostquit" and "roundsdone" are ignored there.
  CL_HandleServerDisconnect(localClient, reason, nullptr);
}

void CL_HandleRelayPacket(int, NetMsg*) {
  // No session has members to relay voice for.
}

void CL_SendSteamAuthReply(uint64_t id, const NetAdr& from) {
  uint8_t ticket[CL_STEAM_TICKET_MAX];
  int length = QZSteam_InitiateGameConnection(id, from, ticket, sizeof(ticket));
  // A failed or impossible length becomes 0, so the reply still goes out, with an empty ticket,
  // and the copy below stays inside the buffer.
  if (length < 0 || length > CL_STEAM_TICKET_MAX) length = 0;
  // The 32 spare bytes cover the fields around the ticket: 10 for the name with its terminator, 8
  // for the user id and 2 for the length, 20 in all.
  uint8_t data[CL_STEAM_TICKET_MAX + 32];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "steamAuth");
  MSG_WriteInt64(&msg, static_cast<int64_t>(QZSteam_GetUserIdForAuth()));
  MSG_WriteShort(&msg, length);
  MSG_WriteData(&msg, ticket, length);
  NET_OutOfBandData(NET_SourceForLocalClient(0), g_clConn[0].serverAddress, msg.data, msg.cursize);
}
