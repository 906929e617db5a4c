/*
 * Builds the messages that carry the game state, changed stats and match data to clients, and
 * judges the content checksums they report. For the game state, old fragments are flushed, the
 * stats checked for completeness and the slot primed before the text is written. Stat writes only
 * set bits in a per-client map, which a later send turns into byte runs. Match data and the player
 * value table sit in one static block shared by all clients. Both checksum checks write one state
 * per client, where a failure sticks until the next game state resets it.
 */
#include "server/sv_gamestate.h"

#include <cstdlib>
#include <cstring>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_server_stream.h"
#include "database/db_stream.h"
#include "database/db_zonelist.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "platform/terminal.h"
#include "playerdata/player_data.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "server/sv_archive.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "server/sv_drop.h"
#include "server/sv_init.h"
#include "server/sv_snapshot.h"

namespace {

constexpr uint32_t SV_INFO_NO_PLAYER_VALUES = 0xED9B7D63;
// Thirteen bits hold indexes 0 to 8191, so SV_MAX_CONFIGSTRINGS may not grow past 8192 without
// widening this.
constexpr int SV_CONFIGSTRING_INDEX_BITS = 13;
// Shares a word with the last client command number, which must therefore stay below 2^31.
constexpr uint32_t SV_GAMESTATE_MARK_BIT = 0x80000000u;

struct PlayerValue {
  uint64_t playerId;
  int16_t value;
};

// One message buffer serves every client, so a game state must be handed to the transmit call
// before the next one is built. Only the first playerValueCount entries of playerValues are valid.
struct SvGameStateGlobals {
  uint8_t message[SV_GAMESTATE_SIZE];
  char matchDataName[64];
  uint8_t matchData[SV_MATCH_DATA_SIZE];
  PlayerValue playerValues[SV_MAX_PLAYER_VALUES];
  int playerValueCount;
  int hostSlot;
};

SvGameStateGlobals s_svGameState;

// The text as the game state carries it: whole, with the byte 146 as an apostrophe.
void SV_WriteConfigstringText(NetMsg* msg, const char* text) {
  // The cast matters where char is signed: the byte 146 would then read as -110 and never match.
  for (const char* p = text; *p; p++) MSG_WriteByte(msg, static_cast<uint8_t>(*p) == 146 ? '\'' : *p);
  MSG_WriteByte(msg, 0);
}

// A const of 0 reads as an empty text, so callers can test the first character without a null
// check.
const char* SV_ConfigstringText(int index) {
  const uint32_t id = SV_GetConfigstringConst(index);
  return id ? SL_ConvertToString(id) : "";
}

// The system info slot counts as sent whatever the table holds, because its text is built from
// dvars. Other slots are left out when default or empty.
bool SV_ConfigstringSent(int index) {
  if (index == SV_CONFIGSTRING_SYSTEM_INFO) return true;
  if (SV_ConfigstringIsDefaultConst(index)) return false;
  return SV_ConfigstringText(index)[0] != 0;
}

// The words of a text, at most max of them, as integers.
int SV_ParseNumbers(const char* text, int64_t* out, int max) {
  int count = 0;
  const char* p = text;
  while (*p) {
    while (*p == ' ') p++;
    if (!*p) break;
    // Exactly max words are accepted; one more gives -1 instead of a cut list, so a caller cannot
    // mistake it for a full match.
    if (count >= max) return -1;
    out[count++] = std::strtoll(p, nullptr, 10);
    while (*p && *p != ' ') p++;
  }
  return count;
}

// One bit per stat byte: byte 19 is bit 3 of map byte 2.
bool SV_StatChanged(const ServerClient* c, int i) { return (c->statsChanged[i >> 3] >> (i & 7)) & 1; }

void SV_ClearStatChanged(ServerClient* c, int i) { c->statsChanged[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7))); }

}  // namespace

// The count goes ahead of the strings, so a first pass counts with the same test the second pass
// uses; if the two differed, the reader would lose its place. An index that follows the previous
// one costs a single 1 bit. For slots 3, 4 and 9, slot 3 is written as a 0 bit and its index, 4 as
// a 1 bit, and 9 as a 0 bit and its index.
void SV_WriteConfigstrings(NetMsg* msg) {
  int count = 0;
  for (int i = 0; i < SV_MAX_CONFIGSTRINGS; i++) {
    if (SV_ConfigstringSent(i)) count++;
  }
  MSG_WriteBits(msg, SVC_CONFIGSTRINGS, 3);
  MSG_WriteShort(msg, count);
  // Starting at -1 lets slot 0 count as the successor and go out without an index.
  int previous = -1;
  for (int i = 0; i < SV_MAX_CONFIGSTRINGS; i++) {
    if (!SV_ConfigstringSent(i)) continue;
    if (i == previous + 1) {
      MSG_WriteBit1(msg);
    } else {
      MSG_WriteBit0(msg);
      MSG_WriteBits(msg, static_cast<uint32_t>(i), SV_CONFIGSTRING_INDEX_BITS);
    }
    previous = i;
    SV_WriteConfigstringText(msg, i == SV_CONFIGSTRING_SYSTEM_INFO ? Dvar_InfoStringBig(DVAR_SERVERINFO_BIG)
                                                                   : SV_ConfigstringText(i));
  }
}

// The reader has to take the fields in this exact order. The first SVC_EOF closes the
// configstrings, and the second closes the whole message after the client number, the checksum
// feed and the toggle bit.
void SV_WriteGameState(ServerClient* client, NetMsg* msg) {
  MSG_WriteBits(msg, SVC_GAMESTATE, 3);
  MSG_WriteLong(msg, client->reliableSequence);
  MSG_WriteString(msg, Dvar_GetStringByHash(SV_DVAR_MAP_NAME));
  MSG_WriteLong(msg, g_sv.mapChecksum);
  MSG_WriteString(msg, Dvar_GetStringByHash(SV_DVAR_GAME_TYPE));
  MSG_WriteLong(msg, static_cast<int32_t>(NetConstStrings_GetChecksum()));
  SV_WriteConfigstrings(msg);
  MSG_WriteBits(msg, SVC_EOF, 3);
  MSG_WriteLong(msg, SV_ClientNumFor(client));
  MSG_WriteLong(msg, g_sv.checksumFeed);
  MSG_WriteBit(msg, g_svs.spawnToggle & 1);
  MSG_WriteBits(msg, SVC_EOF, 3);
}

void SV_SendClientGameState(ServerClient* client) {
  while (client->state != CS_FREE && client->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(client);
  // Only the stat packets named by both masks are required, so a client is not held up for a
  // packet the player data does not use.
  const uint32_t expected = PlayerData_GetSyncChunkMask() & SV_ALL_STAT_PACKETS;
  // A bot's stats are zeroed and its packets marked as received, so it passes the check below.
  if (client->clientKind == SV_CLIENT_KIND_BOT) {
    memset(client->stats, 0, sizeof(client->stats));
    client->statPacketsReceived = expected;
  }
  if (expected & ~client->statPacketsReceived) {
    SV_DropClient(client, "EXE_NEEDSTATS", true);
    return;
  }
  SV_CopyServerStaticHeader();
  client->pureState = SV_PURE_UNCHECKED;
  // A client already primed or further along keeps its state when the game state is sent again,
  // and its stream is not begun a second time.
  if (client->state < CS_PRIMED) {
    client->state = CS_PRIMED;
    SV_StreamClientBegin(SV_ClientNumFor(client), client->priorState == CS_ACTIVE);
  }
  // Taken after the old fragments are flushed and before this message is transmitted. Bots get the
  // number too, as they leave only on the next line.
  client->gamestateMessageNum = static_cast<int32_t>(client->netchan.outgoingSequence);
  if (client->clientKind == SV_CLIENT_KIND_BOT) return;
  NetMsg msg;
  MSG_Init(&msg, s_svGameState.message, sizeof(s_svGameState.message));
  const bool mark = Dvar_GetIntByHash(SV_DVAR_GAMESTATE_MARK) == 1;
  uint32_t word = static_cast<uint32_t>(client->lastClientCommand);
  // With the mark on, a last command of 5 goes out as 0x80000005. The same setting is passed to
  // the deflate call below, so the two agree.
  if (mark) word |= SV_GAMESTATE_MARK_BIT;
  MSG_WriteLong(&msg, static_cast<int32_t>(word));
  SV_WriteReliableCommands(client, &msg);
  SV_MarkMessageForDeflate(mark);
  SV_WriteGameState(client, &msg);
  // A message that ran out of room is cut short, so the client is dropped and nothing is
  // transmitted.
  if (msg.overflowed) {
    SV_DropClient(client, "EXE_SERVERMESSAGEOVERFLOW", true);
    return;
  }
  SV_TransmitClientMessage(&msg, client);
  SV_RestoreCachedSnapshotCounters();
}

// Only records the change; SV_SendStatChanges does the sending. Offset 14 with length 4 sets bits
// 6 and 7 of map byte 1 and bits 0 and 1 of map byte 2. A range running past the stats is clipped
// at their end.
void SV_MarkStatsChanged(int clientNum, int offset, int length) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount || offset < 0 || length <= 0) return;
  ServerClient* c = &g_svs.clients[clientNum];
  const int end = offset + length > SV_STATS_SIZE ? SV_STATS_SIZE : offset + length;
  for (int i = offset; i < end; i++) c->statsChanged[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  c->statsDirty = 1;
}

// Writes each run as a 16-bit start, an 8-bit length and a zero bit, followed by the bytes unless
// they are all zero. A migrated client returns early with its marks and dirty flag kept.
void SV_SendStatChanges(int clientNum) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* c = &g_svs.clients[clientNum];
  if (!c->statsDirty || c->state == CS_MIGRATED) return;
  uint8_t buffer[SV_STAT_MESSAGE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteByte(&msg, SV_STAT_MESSAGE_BYTE);
  int runs = 0;
  int i = 0;
  while (i < SV_STATS_SENT_BYTES) {
    // Eight unmarked bytes are skipped at once, but only from a multiple of 8, where i lines up
    // with a whole map byte.
    if ((i & 7) == 0 && c->statsChanged[i >> 3] == 0) {
      i += 8;
      continue;
    }
    if (!SV_StatChanged(c, i)) {
      i++;
      continue;
    }
    const int start = i;
    int end = i;
    int gap = 0;
    // Bridges gaps of up to two unchanged bytes, which take at most 16 bits where a new run header
    // takes 25. With bytes 10, 13 and 17 changed, the first run is 10 to 13; bytes 14 to 16 make a
    // gap of three, so 17 starts its own run. The length limit of 255 keeps the length within one
    // byte.
    for (int j = i + 1; j < SV_STATS_SENT_BYTES && j - start + 1 <= SV_STAT_RUN_MAX; j++) {
      if (SV_StatChanged(c, j)) {
        end = j;
        gap = 0;
      } else if (++gap > SV_STAT_RUN_GAP) {
        break;
      }
    }
    const int length = end - start + 1;
    bool zero = true;
    for (int k = start; k <= end; k++) zero = zero && c->stats[k] == 0;
    // The start can reach 37883, which fits in 16 bits only as an unsigned number.
    MSG_WriteShort(&msg, start);
    MSG_WriteByte(&msg, length);
    if (zero) {
      MSG_WriteBit1(&msg);
    } else {
      MSG_WriteBit0(&msg);
      MSG_WriteData(&msg, c->stats + start, length);
    }
    if (msg.overflowed) {
      SV_DropClient(c, "Too many stats changed at once", true);
      return;
    }
    // Marks are cleared only once the run is known to fit in the message.
    for (int k = start; k <= end; k++) SV_ClearStatChanged(c, k);
    runs++;
    i = end + 1;
  }
  // With no runs the buffer holds just the leading message byte, so nothing is queued.
  if (runs) SV_AddBinaryServerCommand(c, 1, buffer, msg.cursize);
  c->statsDirty = 0;
}

// The client's list must have as many entries as the server's and agree in order. A failed state
// is left alone, so a later good list cannot undo it.
void SV_CheckPureList(ServerClient* client) {
  if (client->pureState == SV_PURE_INCONSISTENT) return;
  int64_t theirs[SV_MAX_PURE_CHECKSUMS];
  int64_t ours[SV_MAX_PURE_CHECKSUMS];
  int theirCount = 0;
  const int argc = Cmd_ServerArgc();
  for (int i = 1; i < argc; i++) {
    if (theirCount >= SV_MAX_PURE_CHECKSUMS) {
      client->pureState = SV_PURE_INCONSISTENT;
      return;
    }
    theirs[theirCount++] = std::strtoll(Cmd_ServerArg(i), nullptr, 10);
  }
  const int ourCount = SV_ParseNumbers(DB_GetImagePackChecksums(), ours, SV_MAX_PURE_CHECKSUMS);
  if (ourCount < 0 || ourCount != theirCount) {
    client->pureState = SV_PURE_INCONSISTENT;
    return;
  }
  for (int i = 0; i < ourCount; i++) {
    // A server checksum of 0 matches whatever the client sent: 5 0 9 accepts 5 7 9 but not 5 7 8.
    if (ours[i] != 0 && ours[i] != theirs[i]) {
      client->pureState = SV_PURE_INCONSISTENT;
      return;
    }
  }
  client->pureState = SV_PURE_CONSISTENT;
}

// Walks the server's list of name and checksum pairs and looks for each in the client's words, in
// any order. Extra zones on the client's side are ignored.
void SV_CheckFastFileChecksums(ServerClient* client) {
  if (client->pureState == SV_PURE_INCONSISTENT) return;
  const int argc = Cmd_ServerArgc();
  const char* p = DB_GetLoadedZoneChecksums();
  char name[256];
  char number[32];
  for (;;) {
    while (*p == ' ') p++;
    if (!*p) break;
    int n = 0;
    while (*p && *p != ' ') {
      // An overlong name is cut, but its remaining characters are still consumed so that the
      // number after it is read correctly.
      if (n < static_cast<int>(sizeof(name)) - 1) name[n++] = *p;
      p++;
    }
    name[n] = 0;
    while (*p == ' ') p++;
    n = 0;
    while (*p && *p != ' ') {
      if (n < static_cast<int>(sizeof(number)) - 1) number[n++] = *p;
      p++;
    }
    number[n] = 0;
    const int64_t checksum = std::strtoll(number, nullptr, 10);
    if (checksum == 0) continue;
    bool found = false;
    // Client words are taken in pairs from word 1; a last name without a number is not looked at.
    for (int i = 1; i + 1 < argc && !found; i += 2) {
      found = std::strcmp(Cmd_ServerArg(i), name) == 0 && std::strtoll(Cmd_ServerArg(i + 1), nullptr, 10) == checksum;
    }
    if (!found) {
      // The drop that follows names only the reason: the zone shows which side differs.
      Plat_ErrorPrintf("server: client %d's zones lack \"%s\" (checksum %lld), %d words sent\n",
                       SV_ClientNumFor(client), name, static_cast<long long>(checksum), argc - 1);
      client->pureState = SV_PURE_INCONSISTENT;
      return;
    }
  }
  client->pureState = SV_PURE_CONSISTENT;
}

void SV_StartMatchData(int clientNum) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  ServerClient* c = &g_svs.clients[clientNum];
  if (c->clientKind != SV_CLIENT_KIND_HUMAN) return;
  c->matchDataFlag = 1;
  // Zero means not sent yet, so the next SV_WriteMatchData for an active client does not wait out
  // the interval.
  c->matchDataSendTime = 0;
}

void SV_SetMatchData(const char* name, const uint8_t* data) {
  I_strncpy(s_svGameState.matchDataName, name ? name : "", sizeof(s_svGameState.matchDataName));
  // Null data keeps the previous bytes; otherwise data must hold the full SV_MATCH_DATA_SIZE
  // bytes.
  if (data) std::memcpy(s_svGameState.matchData, data, sizeof(s_svGameState.matchData));
}

bool SV_WriteMatchData(ServerClient* client, NetMsg* msg) {
  if (client->state != CS_ACTIVE || !client->matchDataFlag) return false;
  // After a send at time 5000, a call at 5950 writes nothing and one at 6000 writes again.
  if (client->matchDataSendTime && g_svs.time - client->matchDataSendTime < SV_MATCH_DATA_INTERVAL) return false;
  client->matchDataSendTime = g_svs.time;
  MSG_WriteBits(msg, SVC_MATCH_DATA, 3);
  MSG_WriteString(msg, s_svGameState.matchDataName);
  MSG_WriteData(msg, s_svGameState.matchData, SV_MATCH_DATA_SIZE);
  if (SV_ClientNumFor(client) == s_svGameState.hostSlot) {
    MSG_WriteBits(msg, SVC_PLAYER_VALUES, 3);
    MSG_WriteByte(msg, s_svGameState.playerValueCount);
    for (int i = 0; i < s_svGameState.playerValueCount; i++) {
      MSG_WriteInt64(msg, static_cast<int64_t>(s_svGameState.playerValues[i].playerId));
      MSG_WriteShort(msg, s_svGameState.playerValues[i].value);
    }
  }
  return true;
}

// Updates the entry with the same player id or appends one. The id is read as hexadecimal, and 0,
// which a missing or unreadable id also gives, is refused. A full table still accepts updates for
// ids it holds.
bool SV_SetPlayerValue(int clientNum, int value) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return false;
  const ServerClient* c = &g_svs.clients[clientNum];
  if (std::atoi(Info_ValueForKey(c->userinfo, SV_INFO_NO_PLAYER_VALUES)) != 0) return false;
  const uint64_t id = std::strtoull(Info_ValueForKey(c->userinfo, SV_INFO_XUID), nullptr, 16);
  if (!id) return false;
  for (int i = 0; i < s_svGameState.playerValueCount; i++) {
    if (s_svGameState.playerValues[i].playerId == id) {
      s_svGameState.playerValues[i].value = static_cast<int16_t>(value);
      return true;
    }
  }
  if (s_svGameState.playerValueCount >= SV_MAX_PLAYER_VALUES) return false;
  s_svGameState.playerValues[s_svGameState.playerValueCount++] = {id, static_cast<int16_t>(value)};
  return true;
}

bool SV_FindPlayerValue(uint64_t playerId, int16_t* out) {
  for (int i = 0; i < s_svGameState.playerValueCount; i++) {
    if (s_svGameState.playerValues[i].playerId != playerId) continue;
    *out = s_svGameState.playerValues[i].value;
    return true;
  }
  return false;
}

// Resetting the count is enough, since the loops over the table stop there.
void SV_ClearPlayerValues() { s_svGameState.playerValueCount = 0; }
