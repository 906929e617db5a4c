/*
 * Hands a running match over from this server to one of its players. SV_MigrationStart writes the
 * game state into the migration buffer and asks the connected clients for a score;
 * SV_MigrationFrame then moves s_mig.stage from ASKED through BANDWIDTH, HEADER and CHUNKS to
 * FINISH, while SV_MigrationPacket feeds in the replies. A candidate that fails sends the stage
 * back to SV_ChooseCandidate, and when nobody is left the match is aborted and the server killed.
 * SV_UpdatePingsAndMigrationWatch can queue a migration when too many recent ticks show bad pings.
 */
#include "server/sv_migration.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "game/g_archive.h"
#include "game/g_level.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_signature.h"
#include "online/party/host_bandwidth_test.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_session.h"
#include "online/platform/online_stats.h"
#include "playerdata/live_storage.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_connectionless.h"
#include "server/sv_drop.h"
#include "server/sv_game.h"
#include "server/sv_init.h"

namespace {

constexpr int SV_MIGRATION_CONFIGSTRING = 10;
constexpr int SV_MIGRATION_KICK_REASON_SIZE = 64;
constexpr int SV_MIGRATION_MESSAGE_SIZE = 1280;
constexpr int SV_MIGRATION_STATE_MESSAGE_SIZE = 1246;
constexpr int SV_MIGRATION_MAX_CHUNKS_PER_TICK = 32;
constexpr int SV_MIGRATION_NO_HOST = 255;
constexpr int SV_MIGRATION_CHUNK_DONE = -1;

// A slot's state goes from NONE to ASKED to ANSWERED, and back to NONE when the client gives up or
// confirms the last message. The loops here leave a NONE slot out of scoring, broadcasts and
// waiting.
struct MigrationClient {
  uint8_t state;
  // Every SV_MigrationSend raises it, whatever the message, so a stage that counts tries has to
  // start it from 0.
  int32_t sendCount;
  int32_t resendTime;
  int32_t score;
  // Active participants whose bit was clear in this client's answer; each one halves the score
  // when candidates are compared.
  int32_t shift;
  int32_t migrateToTime;
  uint8_t gaveUp;
  uint8_t acknowledged;
};

struct MigrationChunk {
  int32_t number;  // SV_MIGRATION_CHUNK_DONE when done
  int32_t length;
  int32_t resendTime;
};

// SV_ClearMigration wipes this with memset, so members must stay plain data for which all zero
// bytes are a valid start. Only count and countTime are carried over the wipe.
struct MigrationState {
  uint8_t inProgress;
  int32_t stage;
  uint32_t flags;
  int32_t newHost;
  MigrationClient clients[SV_MAX_CLIENTS];
  char kickReason[SV_MIGRATION_KICK_REASON_SIZE];
  int32_t count;
  int32_t countTime;
  uint32_t stateSize;
  // Number of the next chunk to hand to a freed window entry. It runs ahead of what the client has
  // confirmed.
  int32_t nextChunk;
  // Index into window where the next scan starts, not a chunk number.
  int32_t windowBase;
  int32_t chunksPerTick;
  MigrationChunk window[SV_MIGRATION_WINDOW];
  // Sent in "mstate": 1 from the start, 2 once a candidate has passed the bandwidth test, 3 while
  // chunks go out.
  uint8_t progressStage;
  uint32_t progressValue;
  int32_t lastBroadcast;
  int32_t headerSendTime;
  int32_t sendDuration;
  int32_t migrateToDeadline;
  uint8_t reportSent;
  HostBandwidthTest bandwidthTest;
  HostBandwidthTestContext bandwidthContext;
  uint8_t header[SV_MIGRATION_HEADER_SIZE];
};

MigrationState s_mig;
// Null selects SV_WriteGameState. It lies outside s_mig, so clearing a migration keeps it.
SvMigrationStateWriter s_stateWriter;

int32_t SV_MigrationNow() { return static_cast<int32_t>(Sys_GetTimeMs()); }

// A deadline counts as reached in the very millisecond it names: for 1000 this is false at 999 and
// true at 1000.
bool SV_TimeReached(int32_t now, int32_t when) { return now - when >= 0; }

SessionData* SV_MigrationSession() { return Live_GetActiveSession(); }

// This machine's own players: the local session members and the loopback slot, which can never
// take over a match from itself.
bool SV_IsOwnMember(int clientNum) {
  const uint32_t local = Session_GetLocalMembersBits(SV_MigrationSession());
  return (local >> clientNum & 1u) || g_svs.clients[clientNum].netchan.remoteAddress.type == NA_LOOPBACK;
}

void SV_BeginMessage(NetMsg* msg, uint8_t* buffer, int size, const char* word) {
  MSG_Init(msg, buffer, size);
  MSG_WriteString(msg, word);
}

// Counts the send and its resend deadline even when the slot can no longer be reached, so that
// a vanished client gives up after as many tries as a silent one.
bool SV_MigrationSend(int clientNum, const NetMsg* msg) {
  MigrationClient* entry = &s_mig.clients[clientNum];
  entry->sendCount++;
  entry->resendTime = SV_MigrationNow() + SV_MIGRATION_RESEND_MSEC;
  const ServerClient* client = &g_svs.clients[clientNum];
  // A message that did not fit its buffer is withheld here, so the writers above need no overflow
  // check of their own.
  if (client->state < CS_CONNECTED || msg->overflowed) return false;
  return NET_OutOfBandData(NETSRC_SERVER, client->netchan.remoteAddress, msg->data, msg->cursize);
}

void SV_SendStart(int clientNum) {
  uint8_t buffer[SV_MIGRATION_MESSAGE_SIZE];
  NetMsg msg;
  SV_BeginMessage(&msg, buffer, sizeof(buffer), "mstart");
  MSG_WriteBits(&msg, (s_mig.flags >> 1) & 1u, 1);
  SV_MigrationSend(clientNum, &msg);
}

void SV_SendHeader() {
  uint8_t buffer[SV_MIGRATION_MESSAGE_SIZE + SV_MIGRATION_HEADER_SIZE];
  NetMsg msg;
  SV_BeginMessage(&msg, buffer, sizeof(buffer), "mhead");
  MSG_WriteData(&msg, s_mig.header, SV_MIGRATION_HEADER_SIZE);
  SV_MigrationSend(s_mig.newHost, &msg);
}

// Sends number, length, bytes and an Adler-32 checksum of the bytes alone. The inner adler32 call
// with a null buffer yields zlib's starting value. Number and length travel as shorts, so both
// have to fit in 16 bits.
bool SV_SendChunk(const MigrationChunk* chunk) {
  const uint8_t* bytes = NET_GetMigrationBuffer() + static_cast<size_t>(chunk->number) * SV_MIGRATION_CHUNK_SIZE;
  uint8_t buffer[SV_MIGRATION_MESSAGE_SIZE + SV_MIGRATION_CHUNK_SIZE];
  NetMsg msg;
  SV_BeginMessage(&msg, buffer, sizeof(buffer), "mdata");
  MSG_WriteShort(&msg, chunk->number);
  MSG_WriteShort(&msg, chunk->length);
  MSG_WriteData(&msg, bytes, chunk->length);
  const uLong checksum = adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(chunk->length));
  MSG_WriteLong(&msg, static_cast<int32_t>(checksum));
  return SV_MigrationSend(s_mig.newHost, &msg);
}

// The bandwidth test calls this through its context to have a slot take part in a round. It sends
// through SV_MigrationSend and so uses up part of the slot's sendCount.
void SV_SendBandwidthStart(int slot, int round) {
  if (slot < 0 || slot >= g_svs.clientCount) return;
  uint8_t buffer[SV_MIGRATION_MESSAGE_SIZE];
  NetMsg msg;
  SV_BeginMessage(&msg, buffer, sizeof(buffer), "mbndstrt");
  MSG_WriteShort(&msg, round);
  SV_MigrationSend(slot, &msg);
}

// The match cannot be handed over: the local player's match record and the cooperative
// mode's state are kept on the main thread.
void SV_UploadMatchRecord(int localClient) { LiveStorage_UploadMatchRecord(localClient); }
void SV_SaveCoopMode(int localClient) { G_SaveCoopModeState(localClient); }

// Both callbacks go to command buffer 0 and run later, the match record queued ahead of the
// cooperative state.
void SV_QueueMatchEndCallbacks() {
  CmdBuf_AddCallback(0, SV_UploadMatchRecord);
  CmdBuf_AddCallback(0, SV_SaveCoopMode);
}

// The default state writer: the archive goes into the buffer, its description into the separate
// header, and the returned size decides how many chunks are sent. SV_MigrationStart raises the
// count before calling it, so the header of a first migration carries 1.
uint32_t SV_WriteGameState(uint8_t* buffer, uint32_t capacity, uint8_t* header) {
  MemFile file;
  MemFile_InitForWriting(&file, capacity, buffer, true, true);
  G_SaveGameStateArchive(&file);
  MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  G_FillArchiveHeader("migration", "migration", "", static_cast<uint32_t>(g_sv.mapChecksum), 0,
                      static_cast<uint32_t>(s_mig.count), header, &file);
  return static_cast<uint32_t>(file.size);
}

// Gives up the handover: remote clients are told why and dropped, then the match ends. This
// machine's own players are skipped in the loop.
void SV_AbortMigration() {
  const bool backout = s_mig.flags & SV_MIGRATION_FLAG_BACKOUT;
  if (g_svs.clientCount > 0) {
    const char* text = backout ? "disconnect EXE_MIGRATIONABORTED_BACKOUT" : "disconnect EXE_MIGRATIONABORTED";
    const char* reason = backout ? "EXE_MIGRATIONABORTED_BACKOUT" : "EXE_MIGRATIONABORTED";
    for (int i = 0; i < g_svs.clientCount; i++) {
      ServerClient* client = &g_svs.clients[i];
      if (client->state < CS_CONNECTED || SV_IsOwnMember(i)) continue;
      NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, text);
      // Out-of-band packets are not repeated when lost, so the same text goes out twice before the
      // client is dropped.
      NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, text);
      SV_DropClient(client, reason, false);
    }
  }
  s_mig.flags |= SV_MIGRATION_FLAG_REQUESTED;
  s_mig.stage = MIGRATION_STAGE_NONE;  // nothing more to choose or send until the kill
  SV_EndMatchAndKill();
}

// Takes the highest score after halving it shift times. A score of 8000 with shift 2 counts as
// 2000 and loses to 3000 with shift 0. The comparison is strict and starts from 0, so a zero score
// is never chosen and the lowest slot wins a tie. With no candidate left the migration is aborted.
void SV_ChooseCandidate() {
  s_mig.newHost = SV_MIGRATION_NO_HOST;
  int best = -1;
  int32_t bestValue = 0;
  for (int i = 0; i < g_svs.clientCount; i++) {
    const MigrationClient* entry = &s_mig.clients[i];
    if (entry->state == MIGRATION_ENTRY_NONE || SV_IsOwnMember(i)) continue;
    const int32_t value = entry->score >> entry->shift;
    if (value > bestValue) {
      best = i;
      bestValue = value;
    }
  }
  if (best < 0) {
    SV_AbortMigration();
    return;
  }
  s_mig.newHost = best;
  // With its score at 0 this slot cannot be picked again, so repeated calls work down the list and
  // end in the abort instead of looping.
  s_mig.clients[best].score = 0;
  s_mig.stage = MIGRATION_STAGE_BANDWIDTH;
  HostBandwidthTestContext* context = &s_mig.bandwidthContext;
  *context = HostBandwidthTestContext{};
  // The candidate sends its test packets to the session addresses of the members: a player the
  // session does not hold receives none and takes no part.
  const SessionData* session = SV_MigrationSession();
  for (int i = 0; i < SV_MAX_CLIENTS; i++) {
    // The candidate itself is marked present even if the session does not hold it.
    context->present[i] = s_mig.clients[i].state != MIGRATION_ENTRY_NONE &&
                          (i == best || Session_IsMemberRegistered(session, i));
  }
  context->localSlot = Session_GetHostMemberIndex(session);
  context->totalSlots = Session_GetTotalSlots(session);
  context->requiredBandwidth = Party_GetRequiredBandwidth(context->totalSlots);
  // The server only asks and collects: the candidate sends and the other players count.
  context->coordinator = true;
  // The test asks for its rounds through this callback; the results come back as "mbndres"
  // packets.
  context->request = SV_SendBandwidthStart;
  context->scale = 1.0f;
  HostBandwidthTest_Start(&s_mig.bandwidthTest, context, best, g_svs.clients[best].name);
}

// Resends and give-ups of one tick.
void SV_MigrationResends(int32_t now) {
  // A failed candidate can lead to SV_AbortMigration from inside this loop, so inProgress is
  // checked again for each slot. The abort also sets the stage to NONE, which makes the switch do
  // nothing for the slots that remain.
  for (int i = 0; i < g_svs.clientCount && s_mig.inProgress; i++) {
    MigrationClient* entry = &s_mig.clients[i];
    if (entry->state == MIGRATION_ENTRY_NONE) continue;
    const bool reachable = g_svs.clients[i].state >= CS_CONNECTED;
    // Only these two stages repeat messages from here. Chunks and "migrateto" keep their own
    // resend times.
    const bool waiting = s_mig.stage == MIGRATION_STAGE_ASKED ||
                         (s_mig.stage == MIGRATION_STAGE_HEADER && i == s_mig.newHost);
    // A reachable slot is left alone until its deadline passes. An unreachable one goes on at
    // every tick, so it uses up its tries without waiting between them.
    if (reachable && !(waiting && SV_TimeReached(now, entry->resendTime))) continue;
    // Tested before the next send, so a silent client still gets a full resend interval to answer
    // its last try.
    if (entry->sendCount >= SV_MIGRATION_MAX_SENDS) {
      entry->gaveUp = 1;
      entry->state = MIGRATION_ENTRY_NONE;
    }
    switch (s_mig.stage) {
      case MIGRATION_STAGE_ASKED:
        if (entry->state == MIGRATION_ENTRY_ASKED) SV_SendStart(i);
        break;
      case MIGRATION_STAGE_HEADER:
        if (i != s_mig.newHost) break;
        // The new host has given up on the header: choose the next candidate. Otherwise the header
        // is sent again.
        if (entry->state == MIGRATION_ENTRY_NONE) {
          s_mig.stage = MIGRATION_STAGE_ASKED;
          SV_ChooseCandidate();
        } else {
          SV_SendHeader();
        }
        break;
      case MIGRATION_STAGE_CHUNKS:
        if (i != s_mig.newHost) break;
        // In this stage a reachable slot never gets past the check above, so the new host has lost
        // its connection. It is dropped at once, whatever its sendCount.
        entry->state = MIGRATION_ENTRY_NONE;
        s_mig.stage = MIGRATION_STAGE_ASKED;
        SV_ChooseCandidate();
        break;
      default:
        break;
    }
  }
}

// Tells the participants how far the migration has come, at most once per broadcast interval. One
// message is built and sent to each of them unchanged, outside SV_MigrationSend, so it costs no
// tries.
void SV_BroadcastProgress(int32_t now) {
  if (!SV_TimeReached(now, s_mig.lastBroadcast + SV_MIGRATION_STATE_BROADCAST_MSEC)) return;
  s_mig.lastBroadcast = now;
  uint8_t buffer[SV_MIGRATION_STATE_MESSAGE_SIZE];
  NetMsg msg;
  SV_BeginMessage(&msg, buffer, sizeof(buffer), "mstate");
  MSG_WriteByte(&msg, s_mig.progressStage);
  MSG_WriteLong(&msg, static_cast<int32_t>(s_mig.progressValue));
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    if (client->state < CS_CONNECTED || s_mig.clients[i].state == MIGRATION_ENTRY_NONE) continue;
    NET_OutOfBandData(NETSRC_SERVER, client->netchan.remoteAddress, msg.data, msg.cursize);
  }
}

int32_t SV_ChunkCount() {
  // Rounds up: one byte beyond a whole number of chunks needs one more chunk, and an empty state
  // needs none.
  return static_cast<int32_t>((s_mig.stateSize + SV_MIGRATION_CHUNK_SIZE - 1) / SV_MIGRATION_CHUNK_SIZE);
}

// The window entry takes the chunk, or is done when the chunk starts at or past the end.
void SV_AssignChunk(MigrationChunk* chunk, int32_t number) {
  // Signed 64-bit arithmetic lets the result go below zero for a chunk past the end; with the
  // unsigned size it would wrap to a huge length.
  const int64_t left = static_cast<int64_t>(s_mig.stateSize) - static_cast<int64_t>(number) * SV_MIGRATION_CHUNK_SIZE;
  chunk->resendTime = 0;
  if (left <= 0) {
    chunk->number = SV_MIGRATION_CHUNK_DONE;
    chunk->length = 0;
    return;
  }
  chunk->number = number;
  chunk->length = static_cast<int32_t>(left < SV_MIGRATION_CHUNK_SIZE ? left : SV_MIGRATION_CHUNK_SIZE);
}

void SV_MigrationFinish(int32_t now);

// Sends the due chunks of the window, at most chunksPerTick of them, then publishes the progress
// and checks for the end. An entry keeps its chunk and sends it again until SV_HandleChunkAck
// replaces it.
void SV_SendChunks(int32_t now) {
  int sent = 0;
  for (int k = 0; k < SV_MIGRATION_WINDOW && sent < s_mig.chunksPerTick; k++) {
    MigrationChunk* chunk = &s_mig.window[(s_mig.windowBase + k) % SV_MIGRATION_WINDOW];
    if (chunk->number == SV_MIGRATION_CHUNK_DONE || !SV_TimeReached(now, chunk->resendTime)) continue;
    // Set before sending, so a chunk whose send fails also waits a full interval. The failure ends
    // this tick's sending.
    chunk->resendTime = now + SV_MIGRATION_RESEND_MSEC;
    if (!SV_SendChunk(chunk)) break;
    sent++;
  }
  // Moves on by one at every tick, whatever was sent. With a budget of 1, successive ticks start
  // at entries 0, 1, 2 and so on, so the later entries get their turn too.
  s_mig.windowBase = (s_mig.windowBase + 1) % SV_MIGRATION_WINDOW;
  // The next chunk runs up to a window past the end of a small state: the share stops at 100.
  const int32_t chunkCount = SV_ChunkCount();
  const int64_t share = chunkCount ? static_cast<int64_t>(s_mig.nextChunk) * 100 / chunkCount : 100;
  const uint32_t percent = static_cast<uint32_t>(share > 100 ? 100 : share);
  s_mig.progressStage = 3;
  // The low five bits hold the new host's slot and the percentage sits above them. With 200 chunks
  // and the next one 50, the share is 25; for slot 3 the value is 25 * 32 + 3 = 803.
  s_mig.progressValue = percent << 5 | static_cast<uint32_t>(s_mig.newHost);
  // An entry is done only when no chunk was left for it, so a window full of done entries means
  // that every chunk has been confirmed. For an empty state this holds from the first tick.
  for (const MigrationChunk& chunk : s_mig.window) {
    if (chunk.number != SV_MIGRATION_CHUNK_DONE) return;
  }
  // Measured from the first header, so it includes the wait for the header's confirmation.
  s_mig.sendDuration = now - s_mig.headerSendTime;
  s_mig.stage = MIGRATION_STAGE_FINISH;
  s_mig.migrateToDeadline = now + SV_MIGRATION_MIGRATETO_MSEC;
  // Called in the same tick, so that the first "migrateto" messages need not wait for the next
  // frame.
  SV_MigrationFinish(now);
}

// Names the new host by slot and by player id. It bypasses SV_MigrationSend, so sendCount does not
// limit it; SV_MigrationFinish stops the repeats at its deadline.
void SV_SendMigrateTo(int clientNum) {
  uint8_t buffer[SV_MIGRATION_MESSAGE_SIZE];
  NetMsg msg;
  char word[16];
  snprintf(word, sizeof(word), "%imigrateto", 0);
  SV_BeginMessage(&msg, buffer, sizeof(buffer), word);
  // The party's own value travels in the first two bits; no party layer sets it yet.
  MSG_WriteBits(&msg, 0, 2);
  // Slots are sent in five bits, which holds 0 to 31.
  MSG_WriteBits(&msg, static_cast<uint32_t>(Session_GetHostMemberIndex(SV_MigrationSession())) & 31u, 5);
  MSG_WriteBits(&msg, static_cast<uint32_t>(s_mig.newHost) & 31u, 5);
  MSG_WriteBits(&msg, s_mig.flags & 3u, 2);
  MSG_WriteBits(&msg, 1, 1);
  MSG_WriteInt64(&msg, static_cast<int64_t>(g_svs.clients[s_mig.newHost].playerId));
  const ServerClient* client = &g_svs.clients[clientNum];
  NET_OutOfBandData(NETSRC_SERVER, client->netchan.remoteAddress, msg.data, msg.cursize);
}

// Builds a fixed-width text: 28 characters for the whole migration, then 33 for each slot, comma
// included. Three slots give 28 + 99 = 127 characters.
void SV_SendMigrationReport() {
  char text[SV_MIGRATION_REPORT_SIZE];
  int length = snprintf(text, sizeof(text), "%08x%02x%02x%08x%08x", Live_GetUploadBandwidth(),
                        Session_GetHostMemberIndex(SV_MigrationSession()) & 0xFF, s_mig.newHost & 0xFF,
                        s_mig.stateSize, static_cast<uint32_t>(s_mig.sendDuration));
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    const MigrationClient* entry = &s_mig.clients[i];
    char id[SV_PLAYER_ID_TEXT_SIZE];
    if (client->state >= CS_CONNECTED) {
      snprintf(id, sizeof(id), "%016llx", static_cast<unsigned long long>(client->playerId));
    } else {
      // Sixteen zeros keep the part of an unconnected slot as wide as the others.
      I_strncpy(id, "0000000000000000", sizeof(id));
    }
    char part[64];
    const int n = snprintf(part, sizeof(part), ",%s%08x%04x%02x%02x", id, static_cast<uint32_t>(entry->score),
                           static_cast<uint32_t>(entry->shift) & 0xFFFF, entry->gaveUp, entry->acknowledged);
    // A part that does not fit is left out whole along with the slots after it, so the text never
    // ends inside a part.
    if (length + n >= SV_MIGRATION_REPORT_SIZE) break;
    // The extra byte copies the terminator, which keeps the text complete after every part.
    memcpy(text + length, part, static_cast<size_t>(n) + 1);
    length += n;
  }
  Live_SendOnlineEvent(text, LIVE_EVENT_MIGRATION_REPORT);
}

// Repeats "migrateto" until each participant has confirmed it or the deadline has passed, then
// reports, announces the new host and ends the match here.
void SV_MigrationFinish(int32_t now) {
  if (!SV_TimeReached(now, s_mig.migrateToDeadline)) {
    bool waiting = false;
    for (int i = 0; i < g_svs.clientCount; i++) {
      MigrationClient* entry = &s_mig.clients[i];
      if (g_svs.clients[i].state < CS_CONNECTED || entry->state == MIGRATION_ENTRY_NONE) continue;
      // When the migration was requested, this machine's own players are neither told nor waited
      // for.
      if ((s_mig.flags & SV_MIGRATION_FLAG_REQUESTED) && SV_IsOwnMember(i)) continue;
      // Set before the resend check, so a client between two sends still holds the match open.
      waiting = true;
      if (!SV_TimeReached(now, entry->migrateToTime)) continue;
      SV_SendMigrateTo(i);
      entry->migrateToTime = now + SV_MIGRATION_MIGRATETO_RESEND_MSEC;
    }
    if (waiting) return;
  }
  if (!s_mig.reportSent) {
    // Set before the random draw, so that the draw happens once per migration even if this
    // function is reached again.
    s_mig.reportSent = 1;
    if (Math_RandomUnit() < Live_GetMigrationReportChance()) SV_SendMigrationReport();
  }
  if (!g_sv.killRequested && Party_LobbyIsActive()) {
    if (PartyData* lobby = Party_GetLobbyParty()) Party_AnnounceNewHost(lobby, g_svs.clients[s_mig.newHost].playerId);
  }
  // An empty reason ends the match without an error. Otherwise the reason goes through "%s", so a
  // percent sign in it stays plain text.
  if (!s_mig.kickReason[0]) {
    SV_EndMatchAndKill();
    return;
  }
  Com_Error(ERR_SERVERDISCONNECT, "%s", s_mig.kickReason);
}

// Every client reply begins with the qport, which together with the address identifies the slot.
// It is read here, leaving the message at the handler's own fields. Null means the reply is
// ignored: it is too short, no migration runs, or the sender is unknown.
MigrationClient* SV_MigrationSender(const NetAdr& from, NetMsg* msg, int* clientNum) {
  const int qport = MSG_ReadShort(msg);
  if (msg->overflowed || !s_mig.inProgress) return nullptr;
  ServerClient* client = SV_FindClientByAdrAndQport(from, qport);
  if (!client) return nullptr;
  *clientNum = SV_ClientNumFor(client);
  if (*clientNum < 0 || *clientNum >= g_svs.clientCount) return nullptr;
  return &s_mig.clients[*clientNum];
}

// Accepts one answer per client, since a repeated "mrate" finds the state already ANSWERED. The
// mask has a bit per slot. With slots 0, 1 and 2 active and a mask of 5, only bit 1 is clear, so
// shift becomes 1 and a score of 6000 later counts as 3000.
void SV_HandleRate(MigrationClient* entry, NetMsg* msg) {
  const int32_t score = MSG_ReadLong(msg);
  const int32_t mask = MSG_ReadLong(msg);
  if (msg->overflowed || entry->state != MIGRATION_ENTRY_ASKED) return;
  entry->state = MIGRATION_ENTRY_ANSWERED;
  entry->score = score;
  entry->shift = 0;
  // All bits are set, so no slot can add to shift.
  if (mask == -1) return;
  for (int i = 0; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state == CS_ACTIVE && s_mig.clients[i].state != MIGRATION_ENTRY_NONE &&
        !(static_cast<uint32_t>(mask) >> i & 1u)) {
      entry->shift++;
    }
  }
}

// The new host has the header, so the window is filled with the first chunks. A repeated "mhack"
// finds another stage and cannot restart the transfer.
void SV_HandleHeaderAck(int clientNum) {
  if (clientNum != s_mig.newHost || s_mig.stage != MIGRATION_STAGE_HEADER ||
      s_mig.clients[clientNum].state != MIGRATION_ENTRY_ANSWERED) {
    return;
  }
  s_mig.stage = MIGRATION_STAGE_CHUNKS;
  s_mig.nextChunk = SV_MIGRATION_WINDOW;
  s_mig.windowBase = 0;
  for (int i = 0; i < SV_MIGRATION_WINDOW; i++) SV_AssignChunk(&s_mig.window[i], i);
}

void SV_HandleChunkAck(int clientNum, NetMsg* msg) {
  const int number = MSG_ReadShort(msg);
  // Negative numbers must be refused: -1 is the mark of a done entry and would match one in the
  // search below.
  if (msg->overflowed || clientNum != s_mig.newHost || s_mig.stage != MIGRATION_STAGE_CHUNKS || number < 0) return;
  for (MigrationChunk& chunk : s_mig.window) {
    if (chunk.number != number) continue;
    // The confirmed entry takes the next chunk at once. If chunk 0 is confirmed while nextChunk is
    // 40, its entry now holds 40 and nextChunk becomes 41. A repeated confirmation of 0 then
    // matches nothing and is ignored.
    SV_AssignChunk(&chunk, s_mig.nextChunk);
    if (chunk.number != SV_MIGRATION_CHUNK_DONE) s_mig.nextChunk++;
    return;
  }
}

// State NONE is what lets SV_MigrationFinish stop waiting for this client; the acknowledged mark
// tells it apart from one that gave up.
void SV_HandleMigrateToAck(MigrationClient* entry) {
  if (s_mig.stage != MIGRATION_STAGE_FINISH || entry->state != MIGRATION_ENTRY_ANSWERED) return;
  entry->state = MIGRATION_ENTRY_NONE;
  entry->acknowledged = 1;
}

void SV_HandleBandwidthResult(NetMsg* msg) {
  const int slot = MSG_ReadByte(msg);
  const int round = MSG_ReadByte(msg);
  const int32_t bytes = MSG_ReadLong(msg);
  if (msg->overflowed || slot < 0 || slot >= SV_MAX_CLIENTS) return;
  HostBandwidthTest_SetResult(&s_mig.bandwidthTest, &s_mig.bandwidthContext, slot, round, bytes);
}

// Sorts the non-zero round trips by insertion and takes the middle. Trips of 40, 0, 90, 60 and 50
// leave 40, 50, 60 and 90, giving (50 + 60) / 2 = 55. Zero means no measurement, and with none at
// all the ping is unknown.
int SV_MedianPing(const ServerClient* client) {
  int32_t trips[SV_MAX_FRAME_BACKUP];
  int n = 0;
  const int backup = g_svs.frameBackup < SV_MAX_FRAME_BACKUP ? g_svs.frameBackup : SV_MAX_FRAME_BACKUP;
  for (int i = 0; i < backup; i++) {
    const int32_t trip = client->roundTrips[i];
    if (!trip) continue;
    int k = n++;
    while (k > 0 && trips[k - 1] > trip) {
      trips[k] = trips[k - 1];
      k--;
    }
    trips[k] = trip;
  }
  if (!n) return SV_PING_UNKNOWN;
  // The sum is made in 64 bits so that two large trips cannot overflow it.
  const int64_t median = n & 1 ? trips[n / 2] : (static_cast<int64_t>(trips[n / 2 - 1]) + trips[n / 2]) / 2;
  return median > SV_PING_UNKNOWN ? SV_PING_UNKNOWN : static_cast<int>(median);
}

// Looks at clients with an IP address only. Those in play are judged by their median ping; others
// at CS_MIGRATED or beyond raise the total without counting as bad.
bool SV_TickIsBad() {
  int bad = 0;
  int counted = 0;
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    if (client->netchan.remoteAddress.type != NA_IP) continue;
    if (client->state == CS_ACTIVE && client->initialSnapshotAcked) {
      counted++;
      if (client->medianPing >= SV_MIGRATION_BAD_PING) bad++;
    } else if (client->state >= CS_MIGRATED) {
      counted++;
    }
  }
  // Needs at least three clients and 51 percent of them bad: 2 of 3 is enough (200 against 153), 2
  // of 4 is not (200 against 204).
  return counted >= 3 && bad * 100 >= counted * 51;
}

}  // namespace

bool SV_IsMigrationInProgress() { return s_mig.inProgress; }
uint32_t SV_MigrationFlags() { return s_mig.flags; }
bool SV_MigrationLimitReached() { return s_mig.count >= SV_MIGRATION_LIMIT; }
int SV_MigrationCount() { return s_mig.count; }

// The time is stamped as well, or SV_MigrationFrame could take the count for an old one and clear
// it.
void SV_SetMigrationCount(int count) {
  s_mig.count = count;
  s_mig.countTime = SV_MigrationNow();
}

// The count and its time survive because the limit applies across migrations, not within one.
void SV_ClearMigration() {
  const int32_t count = s_mig.count;
  const int32_t countTime = s_mig.countTime;
  memset(&s_mig, 0, sizeof(s_mig));
  s_mig.count = count;
  s_mig.countTime = countTime;
  // Zero is a real slot, so "no host" needs its own value after the wipe.
  s_mig.newHost = SV_MIGRATION_NO_HOST;
  HostBandwidthTest_Reset(&s_mig.bandwidthTest);
}

// Clears the state before freeing the buffer, so inProgress is already off when the bytes that
// SV_SendChunk reads go away.
void SV_ResetMigration() {
  SV_ClearMigration();
  NET_FreeMigrationBuffer();
}

// Either ends the match at once, when the limit is reached or too few clients are active, or sets
// up the migration and sends the first "mstart". Those early exits come before s_mig is touched.
void SV_MigrationStart(const char* reason, uint32_t flags) {
  if (PartyData* lobby = Party_GetLobbyParty()) {
    Party_SetHostLeaving(lobby, flags & SV_MIGRATION_FLAG_REQUESTED);
    if ((flags & SV_MIGRATION_FLAG_REQUESTED) && Party_HasBackoutPending(lobby)) {
      Party_SetBackoutPair(lobby, flags & SV_MIGRATION_FLAG_BACKOUT);
    }
  }
  if (SV_MigrationLimitReached()) {
    SV_QueueMatchEndCallbacks();
    SV_EndMatchAndKill();
    return;
  }
  if (SV_CountActiveClients() < 2) {
    // Queued first, because the calls below end the match.
    SV_QueueMatchEndCallbacks();
    if (reason && reason[0]) Com_Error(ERR_SERVERDISCONNECT, "%s", reason);
    SV_EndMatchAndKill();
    return;
  }
  SV_ClearMigration();
  // A null reason becomes the empty text, which SV_MigrationFinish takes as an ending without an
  // error.
  I_strncpy(s_mig.kickReason, reason ? reason : "", sizeof(s_mig.kickReason));
  s_mig.count++;
  s_mig.countTime = SV_MigrationNow();
  s_mig.flags = flags;
  s_mig.inProgress = 1;
  // Players not yet in the game cannot be carried over: each inactive slot leaves the party, and
  // one at CS_MIGRATED or beyond is dropped first.
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->state == CS_ACTIVE) continue;
    if (client->state >= CS_MIGRATED) SV_DropClient(client, "EXE_MIGRATION_IN_PROGRESS", true);
    SV_ClientLeaveParty(i, "EXE_MIGRATION_IN_PROGRESS", true, true);
  }
  // The writer below fills this buffer, so it has to exist before the state is written.
  NET_AllocMigrationBuffer();
  G_AfterHostMigration();
  SvMigrationStateWriter writer = s_stateWriter ? s_stateWriter : SV_WriteGameState;
  s_mig.stateSize = writer(NET_GetMigrationBuffer(), NET_GetMigrationBufferSize(), s_mig.header);
  const int32_t now = SV_MigrationNow();
  for (int i = 0; i < g_svs.clientCount; i++) {
    MigrationClient* entry = &s_mig.clients[i];
    if (g_svs.clients[i].state < CS_CONNECTED) continue;
    // Must precede SV_SendStart, which counts the first try.
    entry->sendCount = 0;
    // Makes the first "migrateto" due as soon as the FINISH stage is reached.
    entry->migrateToTime = now;
    entry->state = MIGRATION_ENTRY_ASKED;
    SV_SendStart(i);
  }
  s_mig.stage = MIGRATION_STAGE_ASKED;
  s_mig.newHost = SV_MIGRATION_NO_HOST;
  // Turns the upload bandwidth into chunks per tick, held between 1 and 32. 2400000 gives 300000 *
  // 50 / 1200000 = 12, and 8000000 gives 41, cut to 32. A result of 0 is raised to 1, since
  // otherwise no chunk would ever be sent.
  const int64_t perTick = static_cast<int64_t>(Live_GetUploadBandwidth()) / 8 * 50 / 1200000;
  s_mig.chunksPerTick = static_cast<int32_t>(perTick < 1 ? 1 : perTick > SV_MIGRATION_MAX_CHUNKS_PER_TICK
                                                                   ? SV_MIGRATION_MAX_CHUNKS_PER_TICK
                                                                   : perTick);
  SV_SetGameEndTime(0);
  char text[64];
  // Gives "0 0 0 1", as %g writes no trailing zeros.
  snprintf(text, sizeof(text), "%i %i %g %g", 0, 0, 0.0, 1.0);
  SV_SetConfigstring(SV_MIGRATION_CONFIGSTRING, text);
  HostBandwidthTest_Reset(&s_mig.bandwidthTest);
  s_mig.progressStage = 1;
  s_mig.lastBroadcast = 0;
}

// True means that the word belongs to the migration, even if the reply was then ignored; false
// leaves the packet to the caller.
bool SV_MigrationPacket(const char* word, const NetAdr& from, NetMsg* msg) {
  // The position in this table is the case number in the switch below, and the loop bound of 5 is
  // its length. All three have to change together.
  static const char* const words[] = {"mrate", "mack", "mhack", "mtoack", "mbndres"};
  int kind = -1;
  for (int i = 0; i < 5; i++) {
    if (!I_stricmp(word, words[i])) {
      kind = i;
      break;
    }
  }
  if (kind < 0) return false;
  int clientNum = -1;
  MigrationClient* entry = SV_MigrationSender(from, msg, &clientNum);
  if (!entry) return true;
  switch (kind) {
    case 0:
      SV_HandleRate(entry, msg);
      break;
    case 1:
      SV_HandleChunkAck(clientNum, msg);
      break;
    case 2:
      SV_HandleHeaderAck(clientNum);
      break;
    case 3:
      SV_HandleMigrateToAck(entry);
      break;
    default:
      SV_HandleBandwidthResult(msg);
      break;
  }
  return true;
}

// Refreshes each client's ping, records whether this tick was bad, and queues a migration when the
// ring holds too many bad ticks.
void SV_UpdatePingsAndMigrationWatch() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->state == CS_ACTIVE && client->gentity) {
      client->medianPing = SV_MedianPing(client);
    } else {
      client->medianPing = SV_PING_UNKNOWN;
      client->ping = SV_PING_UNKNOWN;
    }
  }
  const bool watching = g_svs.time - g_sv.migrationGraceDeadline >= 0;
  // Written at every call, also during the grace period, when it stores false. Old bad ticks are
  // thus overwritten as the ring turns.
  g_sv.badTicks[g_sv.badTickCursor] = watching && SV_TickIsBad();
  g_sv.badTickCursor = (g_sv.badTickCursor + 1) % SV_BAD_TICK_RING_SIZE;
  if (!watching || Live_IsDedicatedServer() || s_mig.inProgress) return;
  int bad = 0;
  // Each entry is 0 or 1, so the sum is the number of bad ticks in the ring.
  for (uint8_t tick : g_sv.badTicks) bad += tick;
  if (bad <= Dvar_GetIntByHash(SV_DVAR_MIGRATION_BAD_TICKS) || !Live_MigrationAllowed()) return;
  Live_NotifyMigrationStart();
  // This machine hosts badly: it hosts no more this run, and its latest sample says so.
  Live_SetHostingEnabled(false);
  OnlineStats_SetSuckedAsHost();
  char text[32];
  snprintf(text, sizeof(text), "hostmigration_start %i\n", 0);
  // The migration is queued as a console command, not started from inside this update.
  CmdBuf_AddText(0, text);
}

// Called regularly, also with no migration running, because the count of past migrations expires
// here.
void SV_MigrationFrame() {
  const int32_t now = SV_MigrationNow();
  if (s_mig.count && now - s_mig.countTime > SV_MIGRATION_COUNT_WINDOW_MSEC) s_mig.count = 0;
  if (!s_mig.inProgress) return;
  SV_BroadcastProgress(now);
  SV_MigrationResends(now);
  // The resends may have aborted the migration, so the flag is read again before the stage is
  // used.
  if (!s_mig.inProgress) return;
  switch (s_mig.stage) {
    case MIGRATION_STAGE_ASKED:
      for (int i = 0; i < g_svs.clientCount; i++) {
        // One unanswered slot holds the choice back. It ends up either answered or given up, so
        // the wait is bounded.
        if (s_mig.clients[i].state == MIGRATION_ENTRY_ASKED) return;
      }
      SV_ChooseCandidate();
      break;
    case MIGRATION_STAGE_BANDWIDTH: {
      HostBandwidthTest_Frame(&s_mig.bandwidthTest, &s_mig.bandwidthContext);
      if (HostBandwidthTest_IsRunning(&s_mig.bandwidthTest)) return;
      const int passed = HostBandwidthTest_GetPassedSlot(&s_mig.bandwidthTest);
      // The test found nobody, or the slot it passed has dropped out since. The failed candidate's
      // score is already 0, so the next best is tried.
      if (passed < 0 || passed >= g_svs.clientCount || s_mig.clients[passed].state == MIGRATION_ENTRY_NONE) {
        SV_ChooseCandidate();
        return;
      }
      s_mig.newHost = passed;
      s_mig.progressStage = 2;
      s_mig.progressValue = static_cast<uint32_t>(s_mig.clients[passed].score) << 5 | static_cast<uint32_t>(passed);
      // The "mstart" and bandwidth messages were counted too; without this reset they would use up
      // the header's tries.
      s_mig.clients[passed].sendCount = 0;
      s_mig.stage = MIGRATION_STAGE_HEADER;
      s_mig.headerSendTime = now;
      SV_SendHeader();
      break;
    }
    case MIGRATION_STAGE_CHUNKS:
      SV_SendChunks(now);
      break;
    case MIGRATION_STAGE_FINISH:
      SV_MigrationFinish(now);
      break;
    // The HEADER stage lands here: SV_MigrationResends repeats the header, and the client's
    // "mhack" moves the stage on.
    default:
      break;
  }
}

bool SV_RoundRuleHolds() {
  if (!Live_IsPublicOnlineMatch()) return false;
  const PartyData* lobby = Party_GetLobbyParty();
  if (!lobby) return false;
  // A team needs more than half the rounds: of 5, half is 2 and the third win decides; of 6, the
  // fourth does.
  const int half = Party_GetPlaylistRoundCount(lobby) / 2;
  return Party_GetRoundWins(lobby, 0) > half || Party_GetRoundWins(lobby, 1) > half;
}

// Teams 1 and 2 are stored at 0 and 1, and other values are ignored. The win is added before the
// rule is tested, so the deciding round finishes the party's match at once.
void SV_CountRoundWin(int team) {
  PartyData* lobby = Party_GetLobbyParty();
  if (!lobby || (team != 1 && team != 2)) return;
  Party_AddRoundWin(lobby, team - 1);
  if (SV_RoundRuleHolds()) Party_SetFinished(lobby);
}

int SV_MigrationStage() { return s_mig.stage; }
int SV_MigrationNewHost() { return s_mig.newHost; }
uint32_t SV_MigrationStateSize() { return s_mig.stateSize; }

// Returns a copy, so callers hold no pointer into s_mig; a slot out of range gives a view of
// zeros.
MigrationClientView SV_MigrationClient(int clientNum) {
  MigrationClientView view{};
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return view;
  const MigrationClient* entry = &s_mig.clients[clientNum];
  view.state = entry->state;
  view.sendCount = entry->sendCount;
  view.score = entry->score;
  view.shift = entry->shift;
  view.gaveUp = entry->gaveUp;
  view.acknowledged = entry->acknowledged;
  return view;
}

// Sets just these two fields; stage, clients and buffer stay as they were.
void SV_SetMigrationForTest(bool inProgress, uint32_t flags) {
  s_mig.inProgress = inProgress;
  s_mig.flags = flags;
}

// Passing null brings back the default writer.
void SV_SetMigrationStateWriterForTest(SvMigrationStateWriter writer) { s_stateWriter = writer; }
