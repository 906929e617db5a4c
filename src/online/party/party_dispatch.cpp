/*
 * Routes incoming party messages to their handlers and builds the messages a member sends its
 * host. A head word is one digit followed by a name: the digit picks the record, and the name is
 * looked up without regard to case in an index built from the tables below. Rows of the host's
 * table take a second step through Party_DispatchHostMessage, which other code can also call
 * directly. The senders put the record's instance digit in front of the name, then go out either
 * unreliably through Party_SendToHost, which can repair a stale host address, or over the reliable
 * channel.
 */
#include <cstdio>
#include <cstring>

#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_data.h"
#include "online/party/party_host_members.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// Each table ends with an empty name, which is where PartyNameIndex::Fill stops; a table without
// that row would be read past its end.
const PartyMessageRow s_joinReplyTable[] = {
    {"voicefail", Party_HandleVoiceFail},
    {"getinfo", Party_HandleGetInfo},
    {"pa_joinfailed", Party_HandleJoinFailed},
    {"", nullptr},
};

// The host's rows: what members and joiners send a record this machine hosts.
using PartyHostMessageRow = PartyMessageRow;
// IsHostRow recognises these rows by their address, so the index must keep pointers into this
// array and not copies.
const PartyHostMessageRow PartyHostMessageTable[] = {
    {"pha", PartyHost_HandleHeartbeat},
    {"psack", PartyHost_HandleStateAck},
    {"clientinfo", PartyHost_HandleClientInfo},
    {"ihear", PartyHost_HandleIHear},
    {"canthear", PartyHost_HandleCantHear},
    {"pa_clientpres", PartyHost_HandleClientPresence},
    {"qosres", PartyHost_HandleQosResults},
    {"pa_joinrequest", PartyHost_HandleJoinRequest},
    {"pa_memberjoin", PartyHost_HandleMemberJoin},
    {"pa_membercommit", PartyHost_HandleMemberCommit},
    {"pa_memberjoinresponse", PartyHost_HandleMemberJoinResponse},
    {"pa_dis", PartyHost_HandleDisconnect},
    {"", nullptr},
};

// The names share one handler, and RunRow does not pass it the row or the name that matched.
const PartyMessageRow s_migrationTable[] = {
    {"findbest", Party_DispatchMigrationMessage},  {"nominee", Party_DispatchMigrationMessage},
    {"migrateto", Party_DispatchMigrationMessage}, {"nomigrate", Party_DispatchMigrationMessage},
    {"sessinfo", Party_DispatchMigrationMessage},  {"sessack", Party_DispatchMigrationMessage},
    {"mpng", Party_DispatchMigrationMessage},      {"mpck", Party_DispatchMigrationMessage},
    {"bandtest", Party_DispatchMigrationMessage},  {"bandpack", Party_DispatchMigrationMessage},
    {"bandres", Party_DispatchMigrationMessage},   {"makehost", Party_DispatchMigrationMessage},
    {"makehosttest", Party_DispatchMigrationMessage}, {"makehosterror", Party_DispatchMigrationMessage},
    {"", nullptr},
};

const PartyMessageRow s_clientTable[] = {
    {"ph", Party_HandlePing},
    {"endparty", Party_HandleEndParty},
    {"kickedFromParty", Party_HandleKickedFromParty},
    {"partystate", Party_HandlePartyState},
    {"go", Party_HandleGo},
    {"notpresent", Party_HandleNotPresent},
    {"keepalive", Party_HandleKeepAlive},
    {"doqos", Party_HandleDoQos},
    {"stopqos", Party_HandleStopQos},
    {"pa_presence", Party_HandlePresence},
    {"pa_accept", Party_HandleAccept},
    {"pa_joined", Party_HandleJoined},
    {"pa_joinlobbyrequest", Party_HandleJoinLobbyRequest},
    {"pa_actionresponse", Party_HandleActionResponse},
    {"kickedFromLobby", Party_HandleKickedFromLobby},
    {"skill", Party_HandleSkill},
    {"", nullptr},
};

// The tables in the order they are consulted; the host's rows are the second.
const PartyMessageRow* const s_tables[] = {s_joinReplyTable, PartyHostMessageTable, s_migrationTable, s_clientTable};
constexpr int PARTY_TABLE_COUNT = sizeof(s_tables) / sizeof(s_tables[0]);
// Position of PartyHostMessageTable in s_tables. Reordering s_tables means changing this too, or
// Party_DispatchHostMessage searches the wrong rows.
constexpr int PARTY_HOST_TABLE = 1;

// Folded names in an open-addressed index, filled in row order so that the first row of a name
// wins, as a search through the tables in order would find it.
constexpr int PARTY_NAME_INDEX_SIZE = 128;
// Size of a head buffer, terminator included. The longest head built here, "canthear" with its
// digit and a number, stays well below it.
constexpr int PARTY_NAME_MAX = 32;

// FNV-1a over the name with A to Z folded to lower case, so that "clientInfo" as sent and
// "clientinfo" as listed start at the same slot. The folding must agree with I_stricmp, which
// makes the final comparison.
uint32_t FoldedNameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* p = name; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    h = (h ^ static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
  }
  return h;
}

// Linear probing: a null slot ends a search, so the index must never fill up. The four tables hold
// 45 rows for 128 slots. The size must stay a power of two because the wrap is done with a mask.
struct PartyNameIndex {
  const PartyMessageRow* rows[PARTY_NAME_INDEX_SIZE] = {};
  void Fill(const PartyMessageRow* table) {
    for (const PartyMessageRow* row = table; row->name[0]; ++row) {
      uint32_t i = FoldedNameHash(row->name) & (PARTY_NAME_INDEX_SIZE - 1);
      bool present = false;
      // Walks on to a free slot even after meeting the same name; the duplicate is then dropped,
      // which leaves the earlier row in force.
      while (rows[i]) {
        present = present || !I_stricmp(rows[i]->name, row->name);
        i = (i + 1) & (PARTY_NAME_INDEX_SIZE - 1);
      }
      if (!present) rows[i] = row;
    }
  }
  const PartyMessageRow* Find(const char* name) const {
    // A head word of one digit leaves an empty name, which matches nothing.
    if (!name[0]) return nullptr;
    for (uint32_t i = FoldedNameHash(name) & (PARTY_NAME_INDEX_SIZE - 1); rows[i]; i = (i + 1) & (PARTY_NAME_INDEX_SIZE - 1)) {
      if (!I_stricmp(rows[i]->name, name)) return rows[i];
    }
    return nullptr;
  }
};

// Index 0 holds every table's rows (the first table naming a name wins); 1 + t table t's own.
struct PartyNameIndexes {
  PartyNameIndex all;
  PartyNameIndex tables[PARTY_TABLE_COUNT];
  PartyNameIndexes() {
    for (int t = 0; t < PARTY_TABLE_COUNT; ++t) {
      all.Fill(s_tables[t]);
      tables[t].Fill(s_tables[t]);
    }
  }
};

// Built on the first call and shared from then on; the tables are never changed afterwards.
const PartyNameIndexes& Indexes() {
  static const PartyNameIndexes indexes;
  return indexes;
}

bool IsHostRow(const PartyMessageRow* row) {
  return row >= PartyHostMessageTable && row < PartyHostMessageTable + sizeof(PartyHostMessageTable) / sizeof(PartyHostMessageTable[0]);
}

// The handler is given the address of a local copy of the sender, so a change it makes does not
// reach the caller's address.
void RunRow(const PartyMessageRow* row, PartyData* party, int localClient, const NetAdr& from, NetMsg* msg) {
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, localClient);
  NetAdr sender = from;
  row->handler(party, &ref, &sender, msg);
}

int SourceOf(const PartyLocalClientRef* ref) { return NET_SourceForLocalClient(static_cast<int>(ref->localClientNum)); }

// A head alone: the digit and the name (and text arguments).
struct PartyHead {
  char text[PARTY_NAME_MAX];
  NetMsg msg;
  // The message is laid over this object's own text, so a PartyHead must stay where it was built
  // until it is sent. The size is set by hand and counts the terminator: instance 0 and slot 5
  // give "0canthear 5", 11 characters and a size of 12. A format with no second number ignores the
  // argument.
  PartyHead(const PartyData* party, const char* format, int argument = 0) {
    std::snprintf(text, sizeof(text), format, static_cast<int>(party->instance), argument);
    MSG_Init(&msg, reinterpret_cast<uint8_t*>(text), sizeof(text));
    msg.cursize = static_cast<int>(std::strlen(text)) + 1;
  }
};

bool SendHead(PartyData* party, const PartyLocalClientRef* ref, const char* format, int argument = 0) {
  PartyHead head(party, format, argument);
  return Party_SendToHost(party, &head.msg, ref);
}

}  // namespace

// True means that a handler was run, not that it accepted the message. Digit 2 fits either record,
// provided it is in use and running or has a match in progress; any other first character must
// equal the record's instance, so '0' reaches the lobby and '1' the private party.
bool Party_DispatchMessage(PartyData* party, const char* headWord, int localClient, const NetAdr& from, NetMsg* msg) {
  if (!party || !headWord || !headWord[0]) return false;
  const int digit = headWord[0] - '0';
  if (digit == 2) {
    if (!(party->inUse && party->running) && !PartyHost_IsMatchInProgress(party)) return false;
  } else if (digit < 0 || static_cast<uint32_t>(digit) != party->instance) {
    return false;
  }
  const PartyMessageRow* row = Indexes().all.Find(headWord + 1);
  if (!row) return false;
  // The whole head word is passed on, since the host dispatcher skips the digit itself.
  if (IsHostRow(row)) return Party_DispatchHostMessage(party, headWord, localClient, from, msg);
  RunRow(row, party, localClient, from, msg);
  return true;
}

// Skips the first character without comparing it with the instance: the caller has already chosen
// the record.
bool Party_DispatchHostMessage(PartyData* party, const char* headWord, int localClient, const NetAdr& from, NetMsg* msg) {
  if (!party || !headWord || !headWord[0]) return false;
  const PartyMessageRow* row = Indexes().tables[PARTY_HOST_TABLE].Find(headWord + 1);
  if (!row) return false;
  RunRow(row, party, localClient, from, msg);
  return true;
}

// Accepts the sender by the current host address, as this machine when it hosts, or by its
// serialized form. The last test still matches when hostAddress holds another form of the host's
// address, as long as the session's host info is the same.
bool Party_IsFromHost(const PartyData* party, const NetAdr& from) {
  if (!party || !party->inUse) return false;
  if (NET_CompareAdr(from, party->hostAddress)) return true;
  if (NET_IsLocalAddress(from) && party->hosting) return true;
  uint8_t hostInfo[PARTY_HOST_INFO_SIZE] = {};
  int extra = 0;
  return NET_SerializeAdr(from, hostInfo, sizeof(hostInfo), &extra) &&
         !std::memcmp(hostInfo, party->sessionInfo.hostInfo, sizeof(hostInfo));
}

// One retry at most: if the first send fails, the address is rebuilt from the session identity and
// the result of the second send is returned. The rebuild is handed keyId but reads on into
// hostInfo, so those two fields of PartySessionInfo must stay adjacent. When it fails, the old
// address is left in place.
bool Party_SendToHost(PartyData* party, const NetMsg* msg, const PartyLocalClientRef* ref) {
  const int source = SourceOf(ref);
  if (NET_OutOfBandData(source, party->hostAddress, msg->data, msg->cursize)) return true;
  uint32_t index = 0;
  uint16_t port = 0;
  NetAdr rebuilt{};
  // The host record is the identity's key id followed by its host info.
  if (!NET_AdrFromHostInfo(party->sessionInfo.keyId, &index, &port) || index == NET_UNRESOLVED_REGISTRY_INDEX ||
      !NET_AdrFromRegistryIndex(index, port, &rebuilt)) {
    return false;
  }
  party->hostAddress = rebuilt;
  // The session keeps its own address for each member, so the host's entry has to follow the
  // rebuilt one.
  if (party->hostSlot >= 0) Session_SetMemberAddress(party->session, party->hostSlot, rebuilt);
  return NET_OutOfBandData(source, party->hostAddress, msg->data, msg->cursize);
}

// Carries the last state sequence this member holds. Party_FollowNewHost sets that to 0, so a new
// host is told of none.
bool Party_SendHostPing(PartyData* party, const PartyLocalClientRef* ref) {
  uint8_t buffer[PARTY_NAME_MAX];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[PARTY_NAME_MAX];
  std::snprintf(head, sizeof(head), "%ipha", static_cast<int>(party->instance));
  MSG_WriteString(&msg, head);
  MSG_WriteLong(&msg, static_cast<int32_t>(party->stateSequence));
  return Party_SendToHost(party, &msg, ref);
}

bool Party_SendClientPresence(PartyData* party, const PartyLocalClientRef* ref) {
  return SendHead(party, ref, "%ipa_clientpres");
}

bool Party_SendIHear(PartyData* party, const PartyLocalClientRef* ref, uint32_t talkerMask) {
  PartyHead head(party, "%iihear %i", static_cast<int>(talkerMask));
  return Party_SendToHost(party, &head.msg, ref);
}

bool Party_SendCantHear(PartyData* party, const PartyLocalClientRef* ref, int slot) {
  return SendHead(party, ref, "%icanthear %i", slot);
}

// The static buffer of 131072 bytes keeps this off the stack but makes the function unfit for
// nested or parallel calls. The order head, player id, state sequence, member info is the wire
// format the host's handler reads.
bool Party_SendClientInfo(PartyData* party, const PartyLocalClientRef* ref) {
  static uint8_t buffer[0x20000];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[PARTY_NAME_MAX];
  std::snprintf(head, sizeof(head), "%iclientInfo", static_cast<int>(party->instance));
  MSG_WriteString(&msg, head);
  MSG_WriteInt64(&msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(ref->controller))));
  MSG_WriteLong(&msg, static_cast<int32_t>(party->stateSequence));
  PartyMemberInfo info;
  Party_BuildLocalMemberInfo(party, static_cast<int>(ref->controller), &info);
  // While the record takes digit-2 messages the host already holds the details.
  const bool details = !(party->inUse && party->running) && !PartyHost_IsMatchInProgress(party);
  Party_WriteMemberInfo(&msg, &info, details);
  return Party_SendToHost(party, &msg, ref);
}

// Goes over the reliable channel straight to hostAddress, without the address rebuild of
// Party_SendToHost.
void Party_SendStateAck(PartyData* party, const PartyLocalClientRef* ref) {
  PartyHead head(party, "%ipsack %i", static_cast<int>(party->stateSequence));
  NET_ReliableSendMsg(party->hostAddress, &head.msg, SourceOf(ref));
}

// Reports finished probe results to the lobby host, at most PARTY_QOS_MAX_REPORTED at a time. It
// sends nothing unless the present lobby host is the one the targets were taken for, so a change
// of host stops reports meant for the old one.
void Party_SendQosResults(PartyData* party, const PartyLocalClientRef* ref) {
  uint64_t lobbyHost = 0;
  if (!Party_IsLobbyInstance(party) || !Party_GetLobbyHostXuid(&lobbyHost) || lobbyHost == 0 ||
      lobbyHost != party->qosLobbyHost) {
    return;
  }
  const uint32_t now = Sys_GetTimeMs();
  const bool probing = QosProbe_IsActive();
  // While probes still run, the first report waits so that results can gather; once they are over,
  // only the interval between reports applies.
  if (probing && now - party->qosProbeStartTime < PARTY_QOS_REPORT_DELAY_MS) return;
  if (now - party->qosLastReportTime < PARTY_QOS_REPORT_INTERVAL_MS) return;
  static uint8_t buffer[PARTY_QOS_REPORT_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[PARTY_NAME_MAX];
  std::snprintf(head, sizeof(head), "%iqosres", static_cast<int>(party->instance));
  MSG_WriteString(&msg, head);
  int written = 0;
  bool allFitted = true;
  MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
  for (int i = 0; i < Matchmaking_GetResultCount(); ++i) {
    MatchmakingSearchRecord& r = mm->records[i];
    if (r.reported || !Matchmaking_IsResultDone(i)) continue;
    if (written == PARTY_QOS_MAX_REPORTED) {
      // The remaining results keep reported at 0, so a later call picks them up.
      allFitted = false;
      break;
    }
    // One entry is the 8-byte key id, an answered bit, and the ping if that bit is set. There is
    // no count in front, so the closing entry below marks the end of the list.
    MSG_WriteData(&msg, r.session.keyId, PARTY_KEY_ID_SIZE);
    const bool answered = r.state == MATCHMAKING_RECORD_MEASURED;
    MSG_WriteBit(&msg, answered ? 1 : 0);
    if (answered) MSG_WriteShort(&msg, Matchmaking_GetResultPing(i));
    r.reported = 1;
    ++written;
  }
  if (written > 0) {
    static const uint8_t end[PARTY_KEY_ID_SIZE] = {};
    MSG_WriteData(&msg, end, sizeof(end));
    party->qosLastReportTime = now;
    if (!msg.overflowed) NET_ReliableSendMsg(party->hostAddress, &msg, SourceOf(ref));
  }
  // The targets go only when no probe is running and every finished result fitted; otherwise a
  // later call still needs them.
  if (!probing && allFitted) Party_ClearQosTargets(party);
}

// Must run before the record is reset, as Party_EndAsMember does, because it needs the host
// address and key id. The closing NET_ReliableFrame works the reliable queue at once instead of
// waiting for the next frame.
void Party_SendDisconnect(PartyData* party, const PartyLocalClientRef* ref) {
  static uint8_t buffer[2048];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  char head[PARTY_NAME_MAX];
  std::snprintf(head, sizeof(head), "%ipa_dis", static_cast<int>(party->instance));
  MSG_WriteString(&msg, head);
  MSG_WriteInt64(&msg, static_cast<int64_t>(Live_GetXuid(static_cast<int>(ref->controller))));
  MSG_WriteData(&msg, party->sessionInfo.keyId, PARTY_KEY_ID_SIZE);
  NET_ReliableSendMsg(party->hostAddress, &msg, SourceOf(ref));
  NET_ReliableFrame();
}
