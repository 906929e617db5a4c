/*
 * Has the lobby's remote members probe the sessions a search found, feeds their reports into the
 * matchmaking records, and starts the party's join into the session chosen. Each request gets a
 * new qosRequestId, which its packets and the later stop message carry. Reports name sessions by
 * key id rather than by position, so they are matched against the records as they stand on
 * arrival. The dvar pt_allMembersDoQoS gates request, stop and results, but neither skills nor the
 * join.
 */
#include "online/party/party_host_qos.h"
#include "online/party/party_host.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "net/msg.h"
#include "net/net_reliable.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_data.h"
#include "online/party/party_join.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

constexpr int PARTY_QOS_TEXT_SOURCE = 1;
constexpr uint32_t PARTY_QOS_ANSWERED = 2;
constexpr uint32_t PARTY_QOS_UNANSWERED = 3;

// A missing dvar counts as switched on.
bool AllMembersDoQos() {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName("pt_allMembersDoQoS"));
  return d ? Dvar_GetBool(d) : true;
}

// Present members that are not this machine's players; only they have anything to probe.
int CountRemotePresentMembers(const PartyData* party) {
  int n = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    const PartyMember& m = party->members[slot];
    n += m.status >= PARTY_STATUS_PRESENT && slot != party->hostSlot && !Live_IsLocalXuid(m.xuid) ? 1 : 0;
  }
  return n;
}

// The name is prefixed with the instance number, so instance 0 sends "0doqos". The buffer belongs
// to the caller and has to stay in scope until the message is sent.
void StartMessage(NetMsg* msg, uint8_t* buffer, int size, const PartyData* party, const char* name) {
  MSG_Init(msg, buffer, size);
  char head[32];
  snprintf(head, sizeof(head), "%u%s", party->instance, name);
  MSG_WriteString(msg, head);
}

}  // namespace

void PartyHost_SendQosRequest(PartyData* party, const MatchmakingResultEntry* targets, int count) {
  if (!party || !AllMembersDoQos() || CountRemotePresentMembers(party) == 0) return;
  if (count < 0) count = 0;
  if (count > MATCHMAKING_MAX_RESULTS) count = MATCHMAKING_MAX_RESULTS;
  // Advanced once per request and not per packet, so all packets of one request share the id. A
  // request refused above leaves it alone.
  party->qosRequestId++;
  // With 45 targets the packets start at 0, 19 and 38 and hold 19, 19 and 7 entries. At 63 bytes
  // each, 19 entries take 1197 of the 1232 bytes and leave 35 for the head; a twentieth would
  // bring them to 1260.
  for (int first = 0; first < count; first += PARTY_QOS_MAX_TARGETS) {
    const int inPacket = count - first < PARTY_QOS_MAX_TARGETS ? count - first : PARTY_QOS_MAX_TARGETS;
    uint8_t buffer[PARTY_QOS_MESSAGE_SIZE];
    NetMsg msg;
    StartMessage(&msg, buffer, sizeof(buffer), party, "doqos");
    MSG_WriteLong(&msg, static_cast<int32_t>(party->qosRequestId));
    // Total, start and packet count travel as single bytes, so MATCHMAKING_MAX_RESULTS must not
    // exceed 255.
    MSG_WriteByte(&msg, count);
    MSG_WriteByte(&msg, first);
    MSG_WriteByte(&msg, inPacket);
    for (int i = 0; i < inPacket; i++) {
      const MatchmakingResultEntry& t = targets[first + i];
      // The probe goes to the host address inside the identity; no port of its own is known.
      MSG_WriteShort(&msg, 0);
      static const PartySessionInfo none{};
      // A target without a session still takes up its entry, which keeps entry i of the packet in
      // step with targets[first + i].
      MSG_WriteData(&msg, t.session ? t.session : &none, sizeof(PartySessionInfo));
    }
    if (!msg.overflowed) PartyHost_SendToPresentMembers(party, &msg);
  }
}

void PartyHost_StopQos(PartyData* party) {
  if (!party || !AllMembersDoQos()) return;
  uint8_t buffer[64];
  NetMsg msg;
  StartMessage(&msg, buffer, sizeof(buffer), party, "stopqos");
  // Names the latest request, as stopping does not advance the id.
  MSG_WriteLong(&msg, static_cast<int32_t>(party->qosRequestId));
  PartyHost_SendToPresentMembers(party, &msg);
}

void PartyHost_HandleQosResults(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  // Reports that arrive when no probing is active are dropped whole.
  if (!party->hosting || !AllMembersDoQos() || !Matchmaking_IsQosActive()) return;
  const int slot = Party_FindMemberByAddressFrom0(party, *from);
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  // Bounded by the reader: every entry takes at least 65 bits, and an overflow ends the list.
  for (;;) {
    uint8_t keyId[PARTY_KEY_ID_SIZE];
    MSG_ReadData(msg, keyId, sizeof(keyId));
    if (msg->overflowed) return;
    static const uint8_t end[PARTY_KEY_ID_SIZE] = {};
    if (memcmp(keyId, end, sizeof(keyId)) == 0) return;
    const bool answered = MSG_ReadBit(msg) != 0;
    // The mask undoes the sign extension of the short: 65534 would otherwise arrive as -2. An
    // answered probe may really take 255 ms, the same number as PARTY_QOS_NO_LATENCY, so the
    // status passed on below tells the two apart, not the latency.
    const int latency = answered ? MSG_ReadShort(msg) & 0xFFFF : PARTY_QOS_NO_LATENCY;
    if (msg->overflowed) return;
    const int results = Matchmaking_GetResultCount();
    for (int i = 0; i < results; i++) {
      const MatchmakingSearchRecord* r = Matchmaking_GetRecord(i);
      if (r && memcmp(r->session.keyId, keyId, sizeof(keyId)) == 0) {
        Matchmaking_OnMemberQos(i, slot, answered ? PARTY_QOS_ANSWERED : PARTY_QOS_UNANSWERED, latency);
        // The first record with this key takes the report; a key that matches no record is passed
        // over and the list goes on.
        break;
      }
    }
  }
}

void PartyHost_SendSkills(PartyData* party, const PartySkillEntry* entries, int count) {
  if (!party || party->instance != 0 || !party->hosting || count < 1) return;
  for (int i = 0; i < count; i++) {
    // One message per entry: "0skill" with its terminator, the 8-byte xuid and the 2-byte skill
    // make 17 bytes.
    uint8_t buffer[64];
    NetMsg msg;
    StartMessage(&msg, buffer, sizeof(buffer), party, "skill");
    MSG_WriteData(&msg, &entries[i].xuid, sizeof(entries[i].xuid));
    MSG_WriteShort(&msg, entries[i].skill);
    if (entries[i].xuid != 0) PartyHost_SendToPresentMembers(party, &msg, entries[i].xuid);
  }
}

bool PartyHost_JoinSearchResult(PartyData* party, int controller, const MatchmakingSearchRecord* result) {
  if (!party || !result) return false;
  PartyJoinRecord* record = PartyJoin_GetRecord();
  // The fields below are filled in only once the start has succeeded, and a refused start returns
  // without touching them. True therefore means that the join has begun, not that it has finished.
  if (!PartyJoin_Start(controller, &result->session, 0, 8, 0, 0, record)) return false;
  PartyJoin_SetPartyGroups(record, party);
  record->kind = PARTY_JOIN_KIND_PARTY_TO_LOBBY;
  record->hostLatency = result->ourPing;
  PartyJoin_SetState(record, 1, 0);
  const Dvar* attempts = Dvar_FindByHash(Dvar_HashName("pt_searchConnectAttempts"));
  record->retries = attempts ? Dvar_GetInt(attempts) : 5;
  record->party = party;
  return true;
}
