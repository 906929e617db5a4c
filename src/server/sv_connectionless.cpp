/*
 * Answers the server's connectionless packets and turns a connect request into a client slot. The
 * first line of a packet is tokenized and its first word picks a handler, which takes the rest as
 * tokens or as binary data. A remote player fetches a challenge, then sends a connect whose
 * userinfo repeats it; the chosen slot is set up, registered with the session and answered with a
 * mask of the stat packets still wanted. Bots run a locally built connect line through the same
 * path. The handlers share the scratch buffers in s_svCl, so what one leaves there lasts only
 * until the next use.
 */
#include "server/sv_connectionless.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/sv_bot.h"
#include "ai/bot/bot_names.h"
#include "bgame/bg_match.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_server_stream.h"
#include "game/g_client.h"
#include "game/g_records.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_signature.h"
#include "online/community/content_version.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_server.h"
#include "playerdata/costume.h"
#include "playerdata/player_data.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_drop.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_migration.h"

constexpr int SV_PEER_INFO_WORDS = 10;
// Ten words are 40 bytes, written as 80 hex digits plus the terminator.
constexpr int SV_PEER_INFO_HEX = 81;

// The server thread's own buffers: connectionless packets never use the main thread's.
struct ServerConnectionlessGlobals {
  char line[SV_CONNECTIONLESS_LINE_SIZE];
  char userinfo[SV_USERINFO_SIZE];
  uint8_t ticket[SV_STEAM_TICKET_SIZE];
  uint8_t stats[SV_STAT_PACKET_SIZE];
  // Zero stands for "not computed yet", so there is no separate valid flag.
  int32_t contentChecksum;
  // Counts attempts to add a bot, including refused ones, so a number is not handed out again when
  // a bot fails to join.
  int botCounter;
};

static ServerConnectionlessGlobals s_svCl;

// The server tokenizer level of one command line, given back on every way out.
struct SvTokenizedLine {
  explicit SvTokenizedLine(const char* text) { Cmd_PushServerTokenizer(text); }
  ~SvTokenizedLine() { Cmd_PopServerTokenizer(); }
  // A copy would pop the same tokenizer level twice, so copying is ruled out.
  SvTokenizedLine(const SvTokenizedLine&) = delete;
  SvTokenizedLine& operator=(const SvTokenizedLine&) = delete;
};

static void SV_Refuse(const NetAdr& to, const char* text) { NET_OutOfBandPrint(NETSRC_SERVER, to, text); }

// Parses in 64 bits and then narrows, so a 32-bit value may be sent signed or unsigned:
// "3000000000" becomes -1294967296, and a cast back to uint32_t gives 3000000000 again. Text
// without digits reads as 0.
static int32_t SV_InfoInt(const char* info, uint32_t key) {
  return static_cast<int32_t>(strtoll(Info_ValueForKey(info, key), nullptr, 10));
}

// Bit i set means stat packet i is wanted from a client. A virtual lobby wants none, which also
// makes SV_ReceiveStats turn away every index there.
static uint32_t SV_ExpectedStatPackets() {
  if (SV_IsVirtualLobbyServer()) return 0;
  return PlayerData_GetSyncChunkMask() & SV_ALL_STAT_PACKETS;
}

int32_t SV_GetContentChecksum() {
  if (!s_svCl.contentChecksum) s_svCl.contentChecksum = static_cast<int32_t>(BG_GetDataTableChecksum());
  return s_svCl.contentChecksum;
}

void SV_ForgetContentChecksum() { s_svCl.contentChecksum = 0; }

// Lookups

ServerClient* SV_FindClientByAdrAndQport(const NetAdr& from, int qport) {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    // Free slots are passed over because they may still hold the address of their last client.
    if (client->state == CS_FREE) continue;
    if (!NET_CompareAdrAndSource(client->netchan.remoteAddress, from)) continue;
    // Only the low 16 bits count, since a qport read from a packet is a signed short: -1 there and
    // 65535 in the channel are the same qport.
    if ((client->netchan.qport & 0xFFFF) != (qport & 0xFFFF)) continue;
    // The sender's port may change during a connection while its qport stays, so replies must
    // follow the port of the latest packet. The lookup therefore alters the slot it finds.
    client->netchan.remoteAddress.port = from.port;
    return client;
  }
  return nullptr;
}

// Called when a packet matches no client slot. A member of the active lobby is told it is
// disconnected; other senders get no answer.
void SV_DisconnectLobbyMember(const NetAdr& from) {
  PartyData* party = Party_GetLobbyParty();
  if (!party || !Party_LobbyIsActive()) return;
  if (Party_FindMemberByAddress(party, from) >= 0) SV_Refuse(from, "disconnect EXE_DISCONNECTED");
}

// Challenges

void SV_GetChallenge(const NetAdr& from) {
  char id[SV_PLAYER_ID_TEXT_SIZE];
  I_strncpy(id, Cmd_ServerArg(2), sizeof(id));
  ServerChallenge* found = nullptr;
  ServerChallenge* oldest = &g_svs.challenges[0];
  int32_t oldestTime = INT_MAX;
  for (ServerChallenge& record : g_svs.challenges) {
    // A repeated request from the same address and id gets its unused challenge again instead of
    // filling another record. The record's time is not renewed, so it still ages from its first
    // issue.
    if (!record.used && NET_CompareAdr(record.adr, from) && !strncmp(record.playerIdText, id, sizeof(id))) {
      found = &record;
      break;
    }
    // Remembers the record with the smallest time, used or not, as the one to overwrite when none
    // matches. On equal times the earlier record wins.
    if (record.time < oldestTime) {
      oldestTime = record.time;
      oldest = &record;
    }
  }
  if (!found) {
    found = oldest;
    const uint32_t r1 = static_cast<uint32_t>(G_RandomInt(0x8000));
    const uint32_t r2 = static_cast<uint32_t>(G_RandomInt(0x8000));
    found->challenge = ((r1 << 16) ^ r2) ^ static_cast<uint32_t>(g_svs.time);
    found->adr = from;
    found->time = g_svs.time;
    // The recycled record may have been spent by an earlier connect; left marked, its new
    // challenge would never be accepted.
    found->used = 0;
  }
  memcpy(found->playerIdText, id, sizeof(id));
  uint8_t data[SV_SMALL_RESPONSE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "challengeResponse");
  MSG_WriteLong(&msg, static_cast<int32_t>(found->challenge));
  NET_OutOfBandData(NETSRC_SERVER, from, msg.data, msg.cursize);
}

// Connect

static void SV_ResetSnapshotBookkeeping(ServerClient* client) {
  memset(&client->snapshot, 0, sizeof(client->snapshot));
  // Has to follow the memset, which would leave 0, a number a real message could have.
  client->snapshot.killcamBaseMessage = -1;
  client->snapshot.sendCounter = 0;
  client->initialSnapshotAcked = 0;
  client->snapshotAcked = 0;
}

static void SV_SetupChannel(ServerClient* client, const NetAdr& from, int qport) {
  Netchan_Setup(NETSRC_SERVER, &client->netchan, from, qport & 0xFFFF, client->netchanOutgoingBuffer,
                sizeof(client->netchanOutgoingBuffer), client->netchanFragmentBuffer,
                sizeof(client->netchanFragmentBuffer));
}

// Reads the stored userinfo, so the slot's userinfo must be copied in before this is called.
static void SV_SetClientName(ServerClient* client) {
  I_strncpy(client->name, Info_ValueForKey(client->userinfo, SV_INFO_NAME), SV_NAME_SIZE);
}

// Starts the slot's clocks at the current server time. lastConnectTime is what SV_IsReconnectFlood
// later measures from, and it stays in the slot after the client leaves unless the slot is
// cleared.
static void SV_MarkConnected(ServerClient* client) {
  client->state = CS_CONNECTED;
  client->nextSnapshotTime = g_svs.time;
  client->lastPacketTime = g_svs.time;
  client->lastConnectTime = g_svs.time;
  SV_ResetSnapshotBookkeeping(client);
}

void SV_SendConnectResponse(ServerClient* client, const NetAdr& from, bool migrated) {
  uint8_t data[SV_CONNECT_RESPONSE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "connectResponse");
  SV_StreamWriteConnectResponse(SV_ClientNumFor(client), &msg, migrated);
  uint32_t needed = 0;
  if (SV_IsVirtualLobbyServer()) {
    client->statPacketsReceived = SV_ExpectedStatPackets();
  } else {
    // Wanted but not yet received: with expected 1011 and received 0001 in binary, the client is
    // asked for 1010. A resumed client thus need not resend stats the slot already has.
    needed = SV_ExpectedStatPackets() & ~client->statPacketsReceived;
  }
  MSG_WriteBits(&msg, needed, SV_STAT_PACKET_COUNT);
  NET_OutOfBandData(NETSRC_SERVER, from, msg.data, msg.cursize);
}

// Takes a migrated slot over without clearing it: its stats, received mask and script object stay,
// while address, challenge and userinfo are replaced. SV_SetupNewConnection is the counterpart
// that starts from zero.
void SV_ResumeMigratedClient(ServerClient* client, const NetAdr& from, int qport, uint32_t challenge,
                             const char* idText, const char* userinfo, uint8_t sessionFlag) {
  const int clientNum = SV_ClientNumFor(client);
  client->challenge = challenge;
  I_strncpy(client->playerIdText, idText, SV_PLAYER_ID_TEXT_SIZE);
  SV_SetupChannel(client, from, qport);
  I_strncpy(client->userinfo, userinfo, SV_USERINFO_SIZE);
  // The game's connect step is run only for a slot that does not already carry the current server
  // id. It uses the script object the slot has, not a new one.
  if (client->serverId != g_svServerId) {
    if (const char* refusal = ClientConnect(clientNum, client->scriptId)) {
      SV_DropClient(client, refusal, true);
      return;
    }
  }
  G_SetClientTalkMask(clientNum, SV_GetClientTalkMask(clientNum));
  client->sessionFlag = sessionFlag;
  SV_MarkConnected(client);
  ClientApplyUserinfo(clientNum);
  SV_SetClientName(client);
  SV_UpdateClientRate(client);
  SV_RegisterClientSession(client);
  SV_StreamClientConnect(clientNum, true);
  SV_SendConnectResponse(client, from, true);
  client->gamestateMessageNum = -1;
}

// Sends one refusal at the first mismatch and returns false, so the caller must not answer again.
static bool SV_CheckVersions(const NetAdr& from, const char* userinfo) {
  if (static_cast<uint32_t>(SV_InfoInt(userinfo, SV_INFO_PROTOCOL)) != Content_GetVersionStamp()) {
    // The literal is split after \x1f because a hex escape takes in every hex digit that follows;
    // joined, the 1 of "1.4" would become part of the escape.
    SV_Refuse(from, "error\nEXE_SERVER_IS_DIFFERENT_VER\x1f" "1.4\n");
    return false;
  }
  // A local connect refreshes the cached checksum, and later remote connects are compared with
  // that new value.
  if (from.type == NA_LOOPBACK) s_svCl.contentChecksum = static_cast<int32_t>(BG_GetDataTableChecksum());
  if (SV_InfoInt(userinfo, SV_INFO_CHECKSUM) != SV_GetContentChecksum()) {
    SV_Refuse(from, "error\nEXE_SERVER_IS_DIFFERENT_CHECKSUM");
    return false;
  }
  // These defaults stay when the text does not parse. "12 345" gives version 12 and format 345;
  // text without numbers leaves -1 and 0, which then go through the same comparisons.
  int version = -1;
  unsigned int format = 0;
  sscanf(Info_ValueForKey(userinfo, SV_INFO_STATVER), "%i %u", &version, &format);
  char text[256];
  if (version != PlayerData_GetStatVersion()) {
    snprintf(text, sizeof(text), "error\n\x1fStat version %i does not match server stat version %i\n", version,
             PlayerData_GetStatVersion());
    SV_Refuse(from, text);
    return false;
  }
  if (format != PlayerData_GetFormatChecksum()) {
    snprintf(text, sizeof(text), "error\n\x1fStat format checksum %u does not match server format checksum %u\n",
             format, PlayerData_GetFormatChecksum());
    SV_Refuse(from, text);
    return false;
  }
  return true;
}

// Either port is enough once the base address matches: the same qport covers a sender whose remote
// port changed, the same remote port covers one that restarted with a new qport.
static bool SV_SameSlotAddress(const ServerClient* client, const NetAdr& from, int qport) {
  return NET_CompareAdrAndSource(client->netchan.remoteAddress, from) &&
         ((client->netchan.qport & 0xFFFF) == (qport & 0xFFFF) || client->netchan.remoteAddress.port == from.port);
}

// A slot that was never connected since the records were cleared holds no address to flood
// from (its zeroed address would match bot 0 during the first seconds of a server).
static bool SV_IsReconnectFlood(const NetAdr& from, int qport) {
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    if (client->state == CS_FREE && client->lastConnectTime == 0) continue;
    if (!SV_SameSlotAddress(client, from, qport)) continue;
    // The first matching slot decides. With a limit of 3, a slot connected at time 10000 blocks a
    // connect at 12500 (2500 < 3000) but not one at 13000. A slot freed since then still counts.
    return g_svs.time - client->lastConnectTime < Dvar_GetInt(g_svDvars.reconnectLimit) * 1000;
  }
  return false;
}

static bool SV_CheckChallenge(const NetAdr& from, const char* idText, const char* userinfo, uint32_t* outChallenge) {
  const uint32_t challenge = static_cast<uint32_t>(SV_InfoInt(userinfo, SV_INFO_CHALLENGE));
  *outChallenge = challenge;
  // Local addresses need no challenge. The userinfo built for bots carries no challenge key, so
  // bots depend on this exit.
  if (NET_IsLocalAddress(from)) return true;
  for (ServerChallenge& record : g_svs.challenges) {
    if (record.used || !NET_CompareAdr(record.adr, from) || record.challenge != challenge) continue;
    // The address and challenge matched but belong to another player id, so the search ends and
    // the connect is refused without spending the record.
    if (strncmp(record.playerIdText, idText, SV_PLAYER_ID_TEXT_SIZE)) break;
    // A challenge admits one connect; after this SV_GetChallenge also stops offering the record
    // and issues a new number.
    record.used = 1;
    return true;
  }
  SV_Refuse(from, "error\nEXE_BAD_CHALLENGE");
  return false;
}

// A slot must be free on the server and unclaimed in the session, because a registered member may
// not have connected yet and its slot number is its member index. A start at or past clientCount
// yields -1.
static int SV_FirstFreeSlot(int start, const SessionData* session) {
  for (int i = start; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state == CS_FREE && !Session_IsMemberRegistered(session, i)) return i;
  }
  return -1;
}

// A free slot for a new connection, or -1 after the refusal was sent.
static int SV_ChooseFreeSlot(const NetAdr& from, const char* userinfo, bool botMayKickBot) {
  int start = 0;
  if (!NET_IsLocalAddress(from)) {
    const int privateSlots = Dvar_GetInt(g_svDvars.privateSlots);
    // Slot 0 is left to local addresses. With four private slots, an invited player searches from
    // 1 and an uninvited one from 4; with none, both search from 1.
    start = !strcmp(Info_ValueForKey(userinfo, SV_INFO_INVITED), "1") ? 1 : (privateSlots > 1 ? privateSlots : 1);
  }
  const int slot = SV_FirstFreeSlot(start, Live_GetActiveSession());
  if (slot >= 0) return slot;
  // With no free slot, a bot may be dropped for the newcomer if the fill rule holds. A connecting
  // bot may do so only when botMayKickBot is set. Bots below start are not considered, so private
  // slots stay out of reach here too.
  if (SV_BotFillRuleHolds() && !(from.type == NA_BOT && !botMayKickBot) && start < g_svs.clientCount) {
    for (int i = start; i < g_svs.clientCount; i++) {
      ServerClient* client = &g_svs.clients[i];
      if (client->state == CS_FREE || client->clientKind != SV_CLIENT_KIND_BOT) continue;
      SV_DropClient(client, "EXE_PLAYERKICKED_BOT_MAKE_ROOM", false);
      return i;
    }
  }
  SV_Refuse(from, "error\nEXE_SERVERISFULL");
  return -1;
}

static void SV_SetupNewConnection(int clientNum, const NetAdr& from, int qport, uint32_t challenge, const char* idText,
                                  const char* userinfo) {
  ServerClient* client = &g_svs.clients[clientNum];
  // Wipes the slot, including pointers and the script object id, so a live client must have been
  // freed before this is called. Everything set below relies on starting from zero.
  memset(client, 0, sizeof(*client));
  // Null while the server has no entity array.
  client->gentity = g_sv.gentities ? &g_sv.gentities[clientNum] : nullptr;
  // The slot holds this reference; the refusal path below gives it back.
  client->scriptId = static_cast<uint16_t>(Scr_AllocArray());
  client->challenge = challenge;
  I_strncpy(client->playerIdText, idText, SV_PLAYER_ID_TEXT_SIZE);
  Com_HexStringToXuid(client->playerIdText, &client->playerId);
  SV_SetupChannel(client, from, qport);
  I_strncpy(client->userinfo, userinfo, SV_USERINFO_SIZE);
  client->medianPing = SV_PING_UNKNOWN;
  client->deltaMessage = -1;
  client->snapshotIntervalMultiplier = 1;
  // A zero from the memset could pass for a real acknowledge time, so -1 marks frames that were
  // never acknowledged.
  for (ClientSnapshotFrame& frame : client->frames) frame.ackTime = -1;

  if (const char* refusal = ClientConnect(clientNum, client->scriptId)) {
    char text[SV_RELIABLE_COMMAND_SIZE];
    snprintf(text, sizeof(text), "error\n%s", refusal);
    SV_Refuse(from, text);
    // Undoes what was taken before ClientConnect, so a refused connect leaves neither a script
    // object nor a used slot behind.
    Scr_RemoveRefToObject(client->scriptId);
    client->scriptId = 0;
    client->state = CS_FREE;
    return;
  }
  client->sessionFlag = static_cast<uint8_t>(SV_InfoInt(userinfo, SV_INFO_SESSION_FLAG));
  SV_MarkConnected(client);
  SV_SetClientName(client);
  SV_UpdateClientRate(client);
  SV_RegisterClientSession(client);
  SV_StreamClientConnect(clientNum, false);
  G_SetClientTalkMask(clientNum, SV_GetClientTalkMask(clientNum));
  SV_SendConnectResponse(client, from, false);
  client->gamestateMessageNum = -1;
}

// Looks for the slot in a fixed order: the session member with the sent xuid, a slot in use at the
// same address, the lobby party member at that address, and last a free slot. The first that
// applies ends the search. Needs the connect line on the server tokenizer: argument 1 is the
// player id, argument 2 the userinfo.
void SV_DirectConnect(const NetAdr& from, bool botMayKickBot) {
  char idText[SV_PLAYER_ID_TEXT_SIZE];
  I_strncpy(idText, Cmd_ServerArg(1), sizeof(idText));
  I_strncpy(s_svCl.userinfo, Cmd_ServerArg(2), sizeof(s_svCl.userinfo));
  const char* userinfo = s_svCl.userinfo;

  if (SV_IsMigrationInProgress()) {
    SV_Refuse(from, "error\nEXE_MIGRATION_IN_PROGRESS");
    return;
  }
  if (!SV_CheckVersions(from, userinfo)) return;
  const int qport = SV_InfoInt(userinfo, SV_INFO_QPORT);
  // Runs before the challenge check and gives no answer. A duplicate of a connect that just
  // succeeded is thus dropped in silence; further on, its spent challenge would draw a refusal.
  if (SV_IsReconnectFlood(from, qport)) return;
  uint32_t challenge = 0;
  if (!SV_CheckChallenge(from, idText, userinfo, &challenge)) return;
  const uint8_t sessionFlag = static_cast<uint8_t>(SV_InfoInt(userinfo, SV_INFO_SESSION_FLAG));
  const bool reconnect = SV_InfoInt(userinfo, SV_INFO_MIGRATION_RECONNECT) != 0;

  // By the session's member with this player id.
  uint64_t xuid = 0;
  Com_HexStringToXuid(Info_ValueForKey(userinfo, SV_INFO_XUID), &xuid);
  const SessionData* session = Live_GetActiveSession();
  // A zero xuid or a missing session skips this route with -1. The member index found is used
  // directly as the client number.
  const int member = xuid && session ? Session_FindMemberByXuid(session, xuid) : -1;
  if (member >= 0 && member < g_svs.clientCount) {
    ServerClient* client = &g_svs.clients[member];
    // Resuming takes both a slot left by migration and the client's own reconnect flag; a migrated
    // slot without the flag is freed and set up anew.
    if (client->state == CS_MIGRATED && reconnect) {
      SV_ResumeMigratedClient(client, from, qport, challenge, idText, userinfo, sessionFlag);
      return;
    }
    if (client->state >= CS_MIGRATED) SV_FreeClient(client, "SV_DirectConnect");
    SV_SetupNewConnection(member, from, qport, challenge, idText, userinfo);
    return;
  }
  // By the address of a slot in use.
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    // A client that connects again gets its old slot back instead of a second one.
    if (client->state == CS_FREE || !SV_SameSlotAddress(client, from, qport)) continue;
    if (client->state >= CS_CONNECTED) SV_FreeClient(client, "SV_DirectConnect");
    SV_SetupNewConnection(i, from, qport, challenge, idText, userinfo);
    return;
  }
  // By the lobby party's member at this address.
  PartyData* party = Party_GetLobbyParty();
  const int partyMember = party ? Party_FindMemberByAddress(party, from) : -1;
  const int partySlot = partyMember >= 0 ? Party_GetMemberClientNum(party, partyMember) : -1;
  if (partySlot >= 0 && partySlot < g_svs.clientCount) {
    ServerClient* client = &g_svs.clients[partySlot];
    if (client->state == CS_MIGRATED && reconnect) {
      SV_ResumeMigratedClient(client, from, qport, challenge, idText, userinfo, sessionFlag);
    } else {
      // The party knows this address but the session route did not place it, so it is not given a
      // slot of its own accord; only a migrated reconnect passes here.
      SV_Refuse(from, "error\nEXE_ERR_UNREGISTERED_CONNECTION");
    }
    return;
  }
  // In an online game a player must already be known to the session or party. Bots and virtual
  // lobbies are exempt and go on to pick a free slot.
  if (Live_IsOnlineGame() && from.type != NA_BOT && !SV_IsVirtualLobbyServer()) {
    SV_Refuse(from, "error\nEXE_ERR_UNREGISTERED_CONNECTION");
    return;
  }
  const int slot = SV_ChooseFreeSlot(from, userinfo, botMayKickBot);
  if (slot >= 0) SV_SetupNewConnection(slot, from, qport, challenge, idText, userinfo);
}

// Stats, sync and tickets

void SV_SendStatResponse(ServerClient* client, const NetAdr& from) {
  // Reports the packets still missing after each accepted one. A zero mask tells the client that
  // the upload is complete.
  uint8_t data[SV_SMALL_RESPONSE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "statResponse");
  MSG_WriteBits(&msg, SV_ExpectedStatPackets() & ~client->statPacketsReceived, SV_STAT_PACKET_COUNT);
  NET_OutOfBandData(NETSRC_SERVER, from, msg.data, msg.cursize);
}

void SV_ReceiveStats(const NetAdr& from, NetMsg* msg) {
  const int qport = MSG_ReadShort(msg);
  ServerClient* client = SV_FindClientByAdrAndQport(from, qport);
  if (!client) {
    SV_DisconnectLobbyMember(from);
    return;
  }
  const int index = MSG_ReadByte(msg);
  if (index < 0 || index >= SV_STAT_PACKET_COUNT || !(SV_ExpectedStatPackets() & (1u << index))) return;
  const int offset = index * SV_STAT_PACKET_SIZE;
  // The last packet may be shorter. For example, 2500 bytes of stats in packets of 1000 would give
  // index 2 the offset 2000 and a length of 500.
  const int length = SV_STATS_SIZE - offset < SV_STAT_PACKET_SIZE ? SV_STATS_SIZE - offset : SV_STAT_PACKET_SIZE;
  // A packet cut short is not taken for a whole one: the stats keep what they held.
  MSG_ReadData(msg, s_svCl.stats, length);
  if (msg->overflowed) return;
  memcpy(client->stats + offset, s_svCl.stats, static_cast<size_t>(length));
  // statsChanged has one bit per stat byte, hence the division by 8. Freshly uploaded bytes count
  // as unchanged. The packet size has to stay a multiple of 8, or neighbouring packets would share
  // a byte of these flags.
  memset(client->statsChanged + offset / 8, 0, static_cast<size_t>(length / 8));
  // Setting the bit again is harmless, so a client that missed the reply can resend the packet and
  // is answered again.
  client->statPacketsReceived |= 1u << index;
  client->lastPacketTime = g_svs.time;
  SV_SendStatResponse(client, from);
}

bool SV_WriteSyncDataReply(const ServerClient* client, NetMsg* msg) {
  if (!SV_StreamEntryInUse(SV_ClientNumFor(client))) return false;
  // 18 bits carry values up to 262143; the mask cuts off anything higher.
  MSG_WriteBits(msg, client->assetStreamValue & 0x3FFFF, 18);
  return true;
}

void SV_SyncData(const NetAdr& from, NetMsg* msg) {
  const int qport = MSG_ReadShort(msg);
  // The lookup comes before the stream check, so the client's remote port is updated even when
  // streaming is off.
  ServerClient* client = SV_FindClientByAdrAndQport(from, qport);
  if (!SV_StreamIsEnabled()) return;
  if (!client) {
    SV_DisconnectLobbyMember(from);
    return;
  }
  if (client->state < CS_MIGRATED) return;
  SV_StreamReadSyncData(msg);
  // Only a message read exactly to its end is answered: neither one that ran short nor one with
  // bytes left over gets a reply.
  if (msg->overflowed || msg->readcount < msg->cursize) return;
  uint8_t data[SV_SYNC_RESPONSE_SIZE];
  NetMsg reply;
  MSG_Init(&reply, data, sizeof(data));
  MSG_WriteString(&reply, "syncDataResponse");
  if (SV_WriteSyncDataReply(client, &reply)) NET_OutOfBandData(NETSRC_SERVER, from, reply.data, reply.cursize);
}

void SV_SteamAuth(const NetAdr& from, NetMsg* msg) {
  const uint64_t playerId = static_cast<uint64_t>(MSG_ReadInt64(msg));
  // The length is a signed short: a negative one is refused like one of 2048 or more.
  const int length = MSG_ReadShort(msg);
  if (length < 0 || length >= SV_STEAM_TICKET_SIZE) return;
  MSG_ReadData(msg, s_svCl.ticket, length);
  if (msg->overflowed) return;
  // The loopback client is this machine: its address is the game server's public one.
  uint32_t clientIp = 0;
  if (from.type == NA_LOOPBACK) {
    clientIp = QZSteamServer_GetPublicIP();
  } else if (from.type == NA_IP) {
    clientIp = static_cast<uint32_t>(from.ip[0] | from.ip[1] << 8 | from.ip[2] << 16 | static_cast<uint32_t>(from.ip[3]) << 24);
  } else {
    // Other address types, bots among them, have no address to pass on, so no ticket is submitted
    // for them.
    return;
  }
  QZSteamServer_SendUserConnect(playerId, clientIp, s_svCl.ticket, static_cast<uint32_t>(length));
}

void SV_SendSteamAuthRequest(const NetAdr& to, uint64_t playerId) {
  uint8_t data[SV_SMALL_RESPONSE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteString(&msg, "steamauthReq");
  MSG_WriteInt64(&msg, static_cast<int64_t>(playerId));
  NET_OutOfBandData(NETSRC_SERVER, to, msg.data, msg.cursize);
}

// Voice

void SV_VoiceHear(const NetAdr& from, NetMsg* msg) {
  const int qport = MSG_ReadShort(msg);
  ServerClient* client = SV_FindClientByAdrAndQport(from, qport);
  if (!client) return;
  const int clientNum = SV_ClientNumFor(client);
  const SessionData* session = Live_GetActiveSession();
  const int host = Session_GetHostMemberIndex(session);
  // A missing host (-1) or an index past 31 adds no bit; shifting a 32-bit value by such an amount
  // is undefined.
  const uint32_t hostBit = host >= 0 && host < 32 ? 1u << host : 0;
  // The client's own choice is only added to the host and local members, so it cannot switch those
  // off: host bit 1, local bits 1 and a sent 6 give 7.
  const uint32_t mask =
      hostBit | Session_GetLocalMembersBits(session) | static_cast<uint32_t>(MSG_ReadLong(msg));
  G_SetClientTalkMask(clientNum, mask);
  PartyData* party = Party_GetLobbyParty();
  if (party && Party_LobbyIsActive() && Session_IsMemberRegistered(session, clientNum)) {
    Party_SetMemberTalkMask(party, clientNum, mask);
  }
}

void SV_VoiceCantHear(const NetAdr& from, NetMsg* msg) {
  const int qport = MSG_ReadShort(msg);
  const ServerClient* sender = SV_FindClientByAdrAndQport(from, qport);
  const int target = MSG_ReadByte(msg);
  if (!sender || target < 0 || target >= g_svs.clientCount) return;
  const ServerClient* listener = &g_svs.clients[target];
  // Only a client past the primed state is notified.
  if (listener->state <= CS_PRIMED) return;
  char text[32];
  // The client named in the packet is told who cannot hear it: "icanthear" from client 3 with
  // target 5 sends "voicefail 3" to client 5.
  snprintf(text, sizeof(text), "voicefail %i", SV_ClientNumFor(sender));
  NET_OutOfBandPrint(NETSRC_SERVER, listener->netchan.remoteAddress, text);
}

// Dispatch

void SV_ConnectionlessPacket(const NetAdr& from, NetMsg* msg) {
  MSG_BeginReading(msg);
  MSG_ReadLong(msg);
  // Leaves the read position just after the text line, where the binary handlers go on reading.
  MSG_ReadStringLine(msg, s_svCl.line, sizeof(s_svCl.line));
  // Must outlive the whole dispatch, because command points into this level and the handlers fetch
  // their arguments from it.
  SvTokenizedLine tokens(s_svCl.line);
  const char* command = Cmd_ServerArg(0);
  if (!I_stricmp(command, "getchallenge")) {
    SV_GetChallenge(from);
  } else if (!I_stricmp(command, "connect")) {
    SV_DirectConnect(from, false);
  } else if (!I_stricmp(command, "syncData")) {
    SV_SyncData(from, msg);
  } else if (!I_stricmp(command, "stats")) {
    SV_ReceiveStats(from, msg);
  } else if (!I_stricmp(command, "steamauth")) {
    SV_SteamAuth(from, msg);
  } else if (!I_stricmp(command, "disconnect")) {
    // A client's farewell needs no answer.
  } else if (!I_stricmp(command, "ihear")) {
    SV_VoiceHear(from, msg);
  } else if (!I_stricmp(command, "icanthear")) {
    SV_VoiceCantHear(from, msg);
  } else if (!SV_MigrationPacket(command, from, msg)) {
    NET_QueueConnectionlessPacket(from, msg);
  }
}

// Bots

void SV_BuildBotUserinfo(char* buffer, int size) {
  // Protocol, checksum and stat version come from the same sources SV_CheckVersions compares
  // against, so a bot passes those checks. A stamp above the signed range prints as a negative
  // number, which SV_InfoInt reads back to the same bits.
  snprintf(buffer, static_cast<size_t>(size),
           "\\invited\\0\\cl_anonymous\\0\\color\\4\\snaps\\20\\rate\\5000\\xuid\\%s\\xnaddr\\%s\\natType\\2"
           "\\protocol\\%d\\checksum\\%d\\statver\\%d %u\\platsig\\%d\\clver\\0",
           "", "", static_cast<int32_t>(Content_GetVersionStamp()), SV_GetContentChecksum(), PlayerData_GetStatVersion(),
           PlayerData_GetFormatChecksum(), static_cast<int>(NET_GetPlatformSignature()));
}

GameEntity* SV_AddBot(const char* name) {
  if (SV_IsVirtualLobbyServer()) return nullptr;
  bool anyFree = false;
  // A quick way out before a connect line is built. A slot counted here may still be reserved by a
  // session member, in which case the connect is refused and the last loop finds nothing.
  for (int i = 0; i < g_svs.clientCount; i++) anyFree |= g_svs.clients[i].state == CS_FREE;
  if (!anyFree) return nullptr;
  char botName[SV_BOT_NAME_SIZE];
  if (name && name[0]) {
    I_strncpy(botName, name, sizeof(botName));
  } else {
    I_strncpy(botName, SV_BotGetName(), sizeof(botName));
  }
  const uint32_t costume[4] = {};
  char costumeText[128];
  Costume_ToText(costume, costumeText, sizeof(costumeText));
  char userinfo[SV_USERINFO_SIZE];
  SV_BuildBotUserinfo(userinfo, sizeof(userinfo));
  const int n = s_svCl.botCounter++;
  char line[2 * SV_USERINFO_SIZE];
  // The quotes keep the userinfo, which contains spaces, together as argument 2; "bot0" becomes
  // the player id. The first bot gets qport 1 and address port 0.
  snprintf(line, sizeof(line), "connect bot%d \"%s\\name\\%s\\qport\\%d\\ctz\\%s\"", n, userinfo, botName, n + 1,
           costumeText);
  NetAdr adr{};
  NET_SetAddressType(&adr, NA_BOT);
  adr.port = static_cast<uint16_t>(n);
  {
    // Opens a level of its own, so adding a bot while another command line is being handled leaves
    // that line's arguments intact. The block closes it before the slots are searched.
    SvTokenizedLine tokens(line);
    SV_DirectConnect(adr, false);
  }
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    // SV_DirectConnect reports no result, so success is read from whether a used slot now holds
    // the bot's address.
    if (client->state == CS_FREE || !NET_CompareAdrAndSource(client->netchan.remoteAddress, adr)) continue;
    // Set only after the connect has finished; code that runs during it has to recognise a bot by
    // its NA_BOT address, as SV_RegisterClientSession does.
    client->clientKind = SV_CLIENT_KIND_BOT;
    return client->gentity;
  }
  return nullptr;
}

// The session and the party configstrings

void SV_SetPartyConfigstring(int clientNum, const char* words) {
  SV_SetConfigstring(SV_CONFIGSTRING_PARTY + clientNum, words);
}

// Peer information is the serialised peer address, 37 bytes, carried in ten words.
static bool SV_OwnAddressInfo(uint32_t* words) {
  const uint8_t* own = NET_GetOwnAddressInfo();
  if (!own) return false;
  // Fills 37 of the 40 bytes; the last three keep the zeros the caller put there.
  memcpy(words, own, NET_SERIALIZED_ADR_SIZE);
  return true;
}

// A remote address's own information: the peer address of its registry entry. An address
// without an entry (never resolved, released, or out of the registry's range) has none.
static bool SV_RegistryAddressInfo(const NetAdr& adr, uint32_t* words) {
  uint32_t index = 0;
  NET_GetAdrRegistryIndex(adr, &index);
  qvPeerAddress peer{};
  if (!NET_GetRegistryAddressInfo(index, &peer)) return false;
  // Serialised into a zeroed copy first, so the unused tail is zero and a failure leaves the
  // caller's words untouched.
  uint8_t bytes[SV_PEER_INFO_WORDS * 4] = {};
  if (!peer.serialize(bytes, sizeof(bytes))) return false;
  memcpy(words, bytes, sizeof(bytes));
  return true;
}

// Loopback uses this machine's own information whatever fromParty says; other addresses use the
// party or the registry. The buffer must hold SV_PEER_INFO_HEX characters and is not written when
// the result is false.
static bool SV_PeerAddressInfo(const NetAdr& adr, bool fromParty, char* hex) {
  uint32_t words[SV_PEER_INFO_WORDS] = {};
  bool found = false;
  if (adr.type == NA_LOOPBACK) {
    found = SV_OwnAddressInfo(words);
  } else if (fromParty) {
    PartyData* party = Party_GetLobbyParty();
    found = party && Party_GetMemberAddressInfo(party, adr, words);
  } else {
    found = SV_RegistryAddressInfo(adr, words);
  }
  if (found) Com_BlobToHexString(words, hex);
  return found;
}

static void SV_SetPartyWords(int clientNum, uint64_t xuid, const char* peerHex, int natType, uint64_t memberId) {
  char xuidText[17];
  char memberText[17];
  Com_XuidToHexString(xuid, xuidText);
  Com_XuidToHexString(memberId, memberText);
  // Ample for the longest text: 16 + 80 + 11 + 1 + 16 characters and four spaces make 128, plus
  // the terminator.
  char words[256];
  snprintf(words, sizeof(words), "%s %s %d 0 %s", xuidText, peerHex, natType, memberText);
  SV_SetPartyConfigstring(clientNum, words);
}

void SV_RegisterClientSession(ServerClient* client) {
  if (!Live_IsGameSessionActive() || client->netchan.remoteAddress.type == NA_BOT) return;
  const int clientNum = SV_ClientNumFor(client);
  const int natType = SV_InfoInt(client->userinfo, SV_INFO_NAT_TYPE);
  uint64_t xuid = 0;
  Com_HexStringToXuid(Info_ValueForKey(client->userinfo, SV_INFO_XUID), &xuid);
  if (!xuid) {
    // Without an xuid the player has no session identity: its party string is cleared and it
    // leaves the party, but the connection itself is kept.
    SV_SetConfigstring(SV_CONFIGSTRING_PARTY + clientNum, nullptr);
    SV_ClientLeaveParty(clientNum, "", false, false);
    return;
  }
  SessionData* session = Live_GetActiveSession();
  const uint64_t memberXuid = Session_GetMemberXuid(session, clientNum);
  // The slot number still belongs to another player in the session, who must go before the new
  // xuid can be registered under it.
  if (memberXuid && memberXuid != xuid) SV_ClientLeaveParty(clientNum, "New XUID claiming client num", true, false);
  // A remote player's information comes with its lobby party membership; in system link,
  // without one, from its address.
  char peerHex[SV_PEER_INFO_HEX] = "";
  const NetAdr& adr = client->netchan.remoteAddress;
  const bool hasInfo =
      SV_PeerAddressInfo(adr, true, peerHex) || (Live_IsSystemLink() && SV_PeerAddressInfo(adr, false, peerHex));
  // The member index must equal the client number. Online, a mismatch drops the client; otherwise
  // the server adds the member itself. Virtual lobbies skip this test.
  if (!SV_IsVirtualLobbyServer() && Session_FindMemberByXuid(session, xuid) != clientNum) {
    if (Live_IsOnlineGame()) {
      SV_DropClient(client, "EXE_TRANSMITERROR", false);
      return;
    }
    uint32_t words[SV_PEER_INFO_WORDS] = {};
    // Without information the words stay zero for the session, and the check below then drops the
    // client.
    if (hasInfo) Com_HexStringToBlob(peerHex, words);
    Session_AddMember(0, session, xuid, clientNum < Dvar_GetInt(g_svDvars.privateSlots), clientNum,
                      SESSION_MEMBER_VALUE_SERVER, words, client->netchan.remoteAddress);
  }
  if (!hasInfo) {
    SV_DropClient(client, "EXE_TRANSMITERROR", false);
    return;
  }
  SV_SetPartyWords(clientNum, xuid, peerHex, natType, client->playerId);
}

// The five words of an active human slot with a session member id, its peer information from
// the lobby party or from the address registry; without it the slot is dropped.
static void SV_RepublishPartyMember(int clientNum) {
  ServerClient* client = &g_svs.clients[clientNum];
  const uint64_t xuid = Session_GetMemberXuid(Live_GetActiveSession(), clientNum);
  if (!xuid) return;
  char peerHex[SV_PEER_INFO_HEX] = "";
  // Passing false reads the address registry, or this machine's own information for loopback.
  if (!SV_PeerAddressInfo(client->netchan.remoteAddress, false, peerHex)) {
    SV_DropClient(client, "EXE_TRANSMITERROR", false);
    return;
  }
  SV_SetPartyWords(clientNum, xuid, peerHex, SV_InfoInt(client->userinfo, SV_INFO_NAT_TYPE), client->playerId);
}

// A lobby member the server has no client for yet: its words come from the member record's
// address. The slot is free, so a member whose information is not known yet is not dropped: the
// presence check times it out if it never connects.
void SV_PublishPartyMember(int clientNum) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  const uint64_t xuid = Session_GetMemberXuid(Live_GetActiveSession(), clientNum);
  const PartyData* party = Party_GetLobbyParty();
  // The client number is used as the party member index as well, so both must refer to the same
  // player.
  if (!xuid || !party || !party->inUse || !Party_IsMemberSlotUsed(party, clientNum)) return;
  char peerHex[SV_PEER_INFO_HEX] = "";
  if (!SV_PeerAddressInfo(party->members[clientNum].address, true, peerHex)) return;
  const ServerClient* client = &g_svs.clients[clientNum];
  SV_SetPartyWords(clientNum, xuid, peerHex, SV_InfoInt(client->userinfo, SV_INFO_NAT_TYPE), client->playerId);
}

void SV_PublishPartyMembers() {
  if (SV_IsVirtualLobbyServer()) return;
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    // Bots have no party words, and clients that are not active yet are left to
    // SV_RegisterClientSession.
    if (client->state == CS_ACTIVE && client->clientKind == SV_CLIENT_KIND_HUMAN) SV_RepublishPartyMember(i);
  }
}
