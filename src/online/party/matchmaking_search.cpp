/*
 * Takes one matchmaking attempt from found sessions to the one to join, keeping its state in s_mm.
 * A search fills the records, then the quality check gathers the ping of this machine and of the
 * other members for each of them, and Matchmaking_QosFrame ends that check when all have answered
 * or time runs out. The UI script then rates the active records, and Matchmaking_JoinNextSession
 * hands them out one at a time, best first. The end times double as completion flags, so they must
 * be 0 while a step is running. The results list and the records are meant to run in step, since
 * loops bounded by the result count index the records.
 */
#include "online/party/matchmaking_search.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/playlist.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_joinable.h"
#include "online/platform/live_user.h"
#include "online/platform/server_acquire.h"

namespace {

// The largest value that stays positive as an int, which is how ratings are passed to the script.
constexpr uint32_t MATCHMAKING_NO_SKILL_RATING = 0x7FFFFFFF;
constexpr uint8_t MATCHMAKING_NO_PING = 255;
constexpr int MATCHMAKING_RATE_FIELDS = 9;

MatchmakingSearchGlobals s_mm;

uint32_t ServerAssignedHash() { return Dvar_HashName("mm_server_assigned"); }

uint32_t Now() { return Sys_GetTimeMs(); }

// The fallback applies when the setting is not registered; a registered value of 0 is returned as
// it is.
int IntSetting(const char* name, int fallback) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  return d ? Dvar_GetInt(d) : fallback;
}
bool AllMembersDoQos() { return IntSetting("pt_allMembersDoQoS", 1) != 0; }

PartyData* LobbyParty() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
// The lobby record itself (the records' members are its members).
PartyData* Lobby() { return Party_GetLobbyParty(); }

// A party that is not running counts as 0 members, so the open-slot tests that use this then pass
// for any session.
int PresentMembersIfRunning(const PartyData* party) {
  if (!party || !party->inUse || !party->running) return 0;
  int n = 0;
  for (const PartyMember& m : party->members) n += m.status >= PARTY_STATUS_PRESENT ? 1 : 0;
  return n;
}

bool InRecords(int index) { return index >= 0 && index < MATCHMAKING_MAX_RESULTS; }
// A record still waiting for its reply is active too, so it takes part in the duplicate test and
// in the counts before it is measured.
bool Active(const MatchmakingSearchRecord& r) {
  return r.state == MATCHMAKING_RECORD_WAITING || r.state == MATCHMAKING_RECORD_MEASURED;
}
// Clamped because callers use it as a bound for indexing the records.
int ResultCount() { return s_mm.resultCount < 0 ? 0 : (s_mm.resultCount > MATCHMAKING_MAX_RESULTS ? MATCHMAKING_MAX_RESULTS : s_mm.resultCount); }

// This machine's own members of the lobby: its one local player, and the host slot while it hosts.
bool IsLocalSlot(const PartyData* lobby, int slot) {
  const PartyMember& m = lobby->members[slot];
  const uint64_t own = Live_GetXuid(0);
  // Without the test for 0, a missing own id would match every slot whose id is 0.
  return (own != 0 && m.xuid == own) || (lobby->hosting && slot == lobby->hostSlot);
}

// This machine's slots take the probe's outcome directly, so RecordFinished does not wait for
// them. The lobby must exist.
void SetLocalMembers(MatchmakingSearchRecord* r, uint32_t state, uint8_t ping) {
  const PartyData* lobby = Lobby();
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (IsLocalSlot(lobby, slot)) r->members[slot] = {state, ping};
  }
}

// Drops the session from the active records and gives it the worst ping and skill values. The
// slots of other members are left as they are.
void FailRecord(MatchmakingSearchRecord* r) {
  r->state = MATCHMAKING_RECORD_FAILED;
  r->lobbyPing = MATCHMAKING_NO_PING;
  r->skillRating = MATCHMAKING_NO_SKILL_RATING;
  SetLocalMembers(r, MATCHMAKING_RECORD_FAILED, MATCHMAKING_NO_PING);
}

// A record of the session, cleared and waiting for every member.
MatchmakingSearchRecord* StartRecord(int index, const PartySessionInfo& session, uint16_t dataCenterId) {
  // The index must already be in range. The session is copied after the record is cleared, so it
  // must not refer to that same record's own session.
  MatchmakingSearchRecord* r = &s_mm.records[index];
  *r = {};
  r->session = session;
  r->dataCenterId = dataCenterId;
  r->state = MATCHMAKING_RECORD_WAITING;
  for (MatchmakingMemberQos& m : r->members) m.state = MATCHMAKING_RECORD_WAITING;
  return r;
}

// With pt_allMembersDoQoS at 0 the host's slot alone is waited for; otherwise every present member
// is.
bool SlotCounts(const PartyData* lobby, int slot) {
  return lobby->members[slot].status >= PARTY_STATUS_PRESENT && (AllMembersDoQos() || slot == lobby->hostSlot);
}

// A failed member counts as finished, and so does a record with no slot to wait for.
bool RecordFinished(const PartyData* lobby, const MatchmakingSearchRecord& r) {
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (SlotCounts(lobby, slot) && r.members[slot].state == MATCHMAKING_RECORD_WAITING) return false;
  }
  return true;
}

// Builds a packed list of the present members' pings and derives four figures from it. A waiting
// member adds to pending and gives no ping; a failed one adds to unresponsive, but its stored ping
// still enters the list.
void ComputePings(MatchmakingSearchRecord* r) {
  const PartyData* lobby = Lobby();
  PingList list{};
  list.hostPosition = -1;
  int pending = 0, unresponsive = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (lobby->members[slot].status < PARTY_STATUS_PRESENT) continue;
    const MatchmakingMemberQos& q = r->members[slot];
    if (q.state == MATCHMAKING_RECORD_WAITING) {
      pending++;
      continue;
    }
    if (q.state == MATCHMAKING_RECORD_FAILED) unresponsive++;
    // The host's place in the packed list, not its slot number. With slots 0, 2 and 5 present,
    // slot 2 waiting and slot 5 hosting, the host is at position 1. It stays -1 when the host gave
    // no ping.
    if (slot == lobby->hostSlot) list.hostPosition = static_cast<int8_t>(list.count);
    list.pings[list.count++] = q.ping;
  }
  // A session in a data centre is rated by the members' pings to that centre, which replace the
  // probed ones. The pending and unresponsive counts still come from the probes. Members count
  // here when their status is exactly present, while the first loop also takes higher ones.
  if (r->dataCenterId != 0) {
    list = {};
    list.hostPosition = -1;
    for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
      const PartyMember& m = lobby->members[slot];
      if (m.status != PARTY_STATUS_PRESENT) continue;
      if (slot == lobby->hostSlot) list.hostPosition = static_cast<int8_t>(list.count);
      list.pings[list.count++] = Matchmaking_MemberDataCenterPing(&m.info, r->dataCenterId);
    }
  }
  r->averagePing = Matchmaking_AggregatePing(MATCHMAKING_PING_AVERAGE, &list);
  r->aggregatePing = Matchmaking_AggregatePing(MATCHMAKING_PING_WEIGHTED, &list);
  r->medianPing = Matchmaking_AggregatePing(MATCHMAKING_PING_MEDIAN, &list);
  r->ourPing = Matchmaking_AggregatePing(MATCHMAKING_PING_HOST, &list);
  r->pendingCount = static_cast<uint8_t>(pending);
  r->unresponsiveCount = static_cast<uint8_t>(unresponsive);
}

// The event comes first because the script's answers are read back afterwards. A rating value is
// fetched when the result is 1; otherwise pingRating keeps what it had, which is the cleared value
// for a new record.
void RateRecord(int controller, int index, MatchmakingSearchRecord* r) {
  // The number of rows must match MATCHMAKING_RATE_FIELDS, which is also the count passed with the
  // event.
  const MatchmakingUiField fields[MATCHMAKING_RATE_FIELDS] = {
      {"index", index},
      {"averagePing", r->averagePing},
      {"medianPing", r->medianPing},
      {"aggregatePing", r->aggregatePing},
      {"hostPing", r->ourPing},
      {"lobbyPing", r->lobbyPing},
      {"unresponsiveCount", r->unresponsiveCount},
      {"pendingCount", r->pendingCount},
      {"totalCount", PresentMembersIfRunning(Lobby())},
  };
  Matchmaking_RaiseEvent(controller, "matchmaking_results_rate", fields, MATCHMAKING_RATE_FIELDS);
  const int result = Matchmaking_CallScriptInt("GetMatchmakingRateResult");
  if (result == 1) r->pingRating = static_cast<uint32_t>(Matchmaking_CallScriptInt("GetMatchmakingRateValue"));
  r->ratingResult = static_cast<uint32_t>(result);
}

void FinishQos(int controller) {
  s_mm.qosActive = 0;
  // The time is kept signed and completion is tested as greater than 0. Clock values from 2^31 ms
  // on, about 24.8 days, read as negative, so the correction below covers them as well.
  s_mm.qosEndTime = static_cast<int32_t>(Now());
  // A clock reading of 0 would read as unfinished.
  if (s_mm.qosEndTime <= 0) s_mm.qosEndTime = 1;
  // Counted before the script rates anything. The log gets this number and a fresh count taken
  // after rating, so a record freed in between shows as the difference.
  uint32_t active = 0;
  for (int i = 0; i < ResultCount(); i++) active += Active(s_mm.records[i]) ? 1 : 0;
  s_mm.qosResultCount = active;
  for (int i = 0; i < ResultCount(); i++) {
    MatchmakingSearchRecord* r = &s_mm.records[i];
    if (!Active(*r)) continue;
    ComputePings(r);
    RateRecord(controller, i, r);
  }
  MatchmakingLog_SetQosResults(Lobby(), static_cast<int>(active), Matchmaking_GetActiveResultCount());
}

}  // namespace

MatchmakingSearchGlobals* Matchmaking_GetSearchGlobals() { return &s_mm; }

void Matchmaking_RegisterDvars() { Dvar_RegisterBool(ServerAssignedHash(), "mm_server_assigned", false, 0); }

void Matchmaking_ResetForTest() {
  memset(&s_mm, 0, sizeof(s_mm));
  MatchmakingLog_ResetForTest();
  Matchmaking_ResetTimelines();
  Matchmaking_ResetStateForTest();
  memset(Matchmaking_GetSkillState(), 0, sizeof(MatchmakingSkillGlobals));
}

// Empties the list but not the records. With the count at 0, the loops over results no longer
// reach them.
void Matchmaking_ClearResults() {
  memset(s_mm.results, 0, sizeof(s_mm.results));
  s_mm.resultCount = 0;
}

// Setting the end time to 0 makes Matchmaking_IsSearchComplete false again. The quality check's
// own fields are not touched.
void Matchmaking_ClearSearch() {
  Matchmaking_ClearResults();
  memset(s_mm.records, 0, sizeof(s_mm.records));
  s_mm.searchActive = 0;
  s_mm.searchStartTime = s_mm.searchEndTime = s_mm.searchRandomDelay = 0;
}

void Matchmaking_ClearQos() {
  s_mm.qosActive = 0;
  s_mm.qosStartTime = 0;
  s_mm.qosEndTime = 0;
  s_mm.qosResultCount = 0;
}

// The start time must be set before the lobby search begins, because the dedicated query picks its
// data centres by the elapsed search time. The random delay is stored here and does not hold back
// the search.
void Matchmaking_StartSearchForController(int controller) {
  Matchmaking_ClearSearch();
  s_mm.searchActive = 1;
  s_mm.searchStartTime = Now();
  s_mm.searchEndTime = 0;
  const int maxDelay = IntSetting("pt_searchRandomDelay", 1000);
  // Truncated to whole milliseconds; a setting of 0 or less gives no delay.
  s_mm.searchRandomDelay = maxDelay > 0 ? static_cast<uint32_t>(Math_RandomFloatRange(0.0f, static_cast<float>(maxDelay))) : 0;
  // Keeps the delay below the setting even if the random value reaches the upper end: with 1000, a
  // draw of 1000.0 becomes 999.
  if (s_mm.searchRandomDelay >= static_cast<uint32_t>(maxDelay) && maxDelay > 0) s_mm.searchRandomDelay = maxDelay - 1;
  // The playlist searched is the record of the lobby's playlist number, not its current entry.
  Matchmaking_StartLobbySearch(controller, Playlist_GetCurrentIndex(controller), Matchmaking_GetLobbySkill(),
                               Matchmaking_GetSkillState()->skillBackoff);
}

// A cancelled search also gets an end time, so it reads as complete. Calling this when no search
// is active changes nothing, and an earlier end time is kept.
void Matchmaking_CancelSearch() {
  if (!s_mm.searchActive) return;
  Matchmaking_CancelLobbySearch();
  s_mm.searchEndTime = Now();
  s_mm.searchActive = 0;
}

void Matchmaking_OnSearchResults(const MatchmakingResultEntry* entries, int count) {
  const PartyData* lobby = Lobby();
  if (!lobby->running || !lobby->inUse) return;
  s_mm.searchEndTime = Now();
  s_mm.searchActive = 0;
  // Matchmaking_AddResult may refuse entries, so the final count can be lower than the number
  // received.
  for (int i = 0; i < count && i < MATCHMAKING_MAX_RESULTS; i++) Matchmaking_AddResult(&entries[i]);
}

void Matchmaking_OnSearchFailed() {
  s_mm.searchEndTime = Now();
  s_mm.searchActive = 0;
}

// Turns a found session into a waiting record and a list entry, or returns false and leaves both
// untouched.
bool Matchmaking_AddResult(const MatchmakingResultEntry* entry) {
  if (!entry || !entry->session) return false;
  // The whole party has to fit into the public slots: 3 present members refuse a session with 2
  // open.
  if (entry->openPublic < PresentMembersIfRunning(Lobby()) || ResultCount() >= MATCHMAKING_MAX_RESULTS) return false;
  int free = -1;
  for (int i = 0; i < MATCHMAKING_MAX_RESULTS; i++) {
    const MatchmakingSearchRecord& r = s_mm.records[i];
    // The scan ends at the first inactive record, so the duplicate test sees the active ones
    // before it. That covers all of them while they are packed from index 0, as they are when a
    // cleared search is being filled.
    if (!Active(r)) {
      free = i;
      break;
    }
    if (memcmp(r.session.keyId, entry->session->keyId, PARTY_KEY_ID_SIZE) == 0) return false;
  }
  if (free < 0) return false;
  MatchmakingSearchRecord* r = StartRecord(free, *entry->session, entry->dataCenterId);
  r->publicUsed = static_cast<uint32_t>(entry->publicUsed);
  r->privateUsed = static_cast<uint32_t>(entry->privateUsed);
  // The total is rebuilt from used and open slots: 4 used and 14 open give 18. For an overfull
  // session, open was cut to 0, so the total equals the used count.
  r->publicTotal = static_cast<uint32_t>(entry->publicUsed + entry->openPublic);
  r->privateTotal = static_cast<uint32_t>(entry->openPrivate + entry->privateUsed);
  // After a cleared search the list position and the record index both start at 0 and rise
  // together, which is what lets ResultCount() bound loops over the records.
  MatchmakingResultEntry& listed = s_mm.results[s_mm.resultCount++];
  listed = *entry;
  // Points at the record's own copy, since the caller's session lies in the query's store and is
  // overwritten by the next search.
  listed.session = &r->session;
  return true;
}

bool Matchmaking_IsSearchComplete() { return s_mm.searchEndTime > 0; }
// The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is 512
// ms. It keeps growing after the search has ended.
uint32_t Matchmaking_GetSearchTime() { return Now() - s_mm.searchStartTime; }
int Matchmaking_GetResultCount() { return ResultCount(); }

int Matchmaking_GetActiveResultCount() {
  int n = 0;
  for (int i = 0; i < ResultCount(); i++) n += Active(s_mm.records[i]) ? 1 : 0;
  return n;
}

// The result count stays the same, so the indices of the other records do not shift.
void Matchmaking_ClearActiveResult(int index) {
  if (InRecords(index)) s_mm.records[index].state = MATCHMAKING_RECORD_FREE;
}

// The results must already be listed. Clearing first puts the end time back to 0, which
// Matchmaking_QosFrame needs for its timeout to apply.
void Matchmaking_StartQos(int) {
  Matchmaking_ClearQos();
  s_mm.qosActive = 1;
  s_mm.qosStartTime = Now();
  PartyHost_SendQosRequest(Lobby(), s_mm.results, ResultCount());
  Matchmaking_StartQosProbes(ResultCount());
}

// Probe i is sent for record i, and Matchmaking_OnProbeResult uses the same index to find the
// record again.
bool Matchmaking_StartQosProbes(int count) {
  if (count < 0) count = 0;
  if (count > MATCHMAKING_MAX_RESULTS) count = MATCHMAKING_MAX_RESULTS;
  PartySessionInfo hosts[MATCHMAKING_MAX_RESULTS];
  for (int i = 0; i < count; i++) hosts[i] = s_mm.records[i].session;
  return QosProbe_Start(hosts, count);
}

// Adds a session without the slot and duplicate tests of Matchmaking_AddResult. The list grows by
// one whatever the index, so targets should be set from 0 upward without gaps or repeats;
// otherwise the loops over results miss a record.
bool Matchmaking_SetQosTarget(int index, uint16_t dataCenterId, const PartySessionInfo* session) {
  if (!InRecords(index) || !session || ResultCount() >= MATCHMAKING_MAX_RESULTS) return false;
  MatchmakingSearchRecord* r = StartRecord(index, *session, dataCenterId);
  MatchmakingResultEntry& listed = s_mm.results[s_mm.resultCount++];
  listed = {};
  listed.session = &r->session;
  listed.dataCenterId = dataCenterId;
  return true;
}

// Ends the check without rating anything. It reads as complete with 0 results, and the list is
// emptied while the records keep their contents.
void Matchmaking_CancelQos() {
  if (!s_mm.qosActive) return;
  QosProbe_Stop();
  PartyHost_StopQos(Lobby());
  s_mm.qosActive = 0;
  s_mm.qosEndTime = static_cast<int32_t>(Now());
  s_mm.qosResultCount = 0;
  Matchmaking_ClearResults();
}

bool Matchmaking_IsQosComplete() { return s_mm.qosEndTime > 0; }
uint32_t Matchmaking_GetQosTime() { return Now() - s_mm.qosStartTime; }
uint32_t Matchmaking_GetQosResultCount() { return s_mm.qosResultCount; }
bool Matchmaking_IsQosActive() { return s_mm.qosActive != 0; }

// Reads a session's reply to the probe, which must hold at least 5 bytes. A record that is no
// longer waiting ignores it, so a late or repeated reply cannot revive a failed or freed record.
void Matchmaking_OnProbeResult(int index, int ping, const uint8_t* reply) {
  if (!InRecords(index) || !reply) return;
  MatchmakingSearchRecord* r = &s_mm.records[index];
  if (r->state != MATCHMAKING_RECORD_WAITING) return;
  // The first four bytes form a little-endian word: bits 0-4 are the open slots, 8-9 the tier and
  // 10-25 the signed skill. Bytes 0C 92 01 00 make 0x1920C, which gives 12 open slots, tier 2 and
  // skill 100.
  const uint32_t bits = static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
                        static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
  const int openSlots = static_cast<int>(bits & 0x1Fu);
  const uint32_t tier = (bits >> 8) & 3u;
  const int skill = static_cast<int16_t>((bits >> 10) & 0xFFFFu);
  const bool skillPasses =
      Matchmaking_IsSkillMatchingActive() ? Matchmaking_IsSkillInWindow(skill) : Matchmaking_CanTierJoin(tier);
  // Any of bits 5, 6 and 7 refuses the join, as do too few open slots for the present members.
  const bool accepts = PresentMembersIfRunning(Lobby()) <= openSlots && !(bits & 0x80u) && skillPasses && !(bits & 0x60u);
  // Refusal matters on the hosting machine. One that does not host still records its ping,
  // whatever the reply says.
  if (Lobby()->hosting && !accepts) {
    FailRecord(r);
    return;
  }
  r->state = MATCHMAKING_RECORD_MEASURED;
  r->lobbyPing = reply[4];
  // The rating is the absolute distance, so lower is closer: a lobby skill of 120 against 150
  // gives 30.
  const int distance = Matchmaking_GetLobbySkill() - skill;
  r->skillRating = static_cast<uint32_t>(distance < 0 ? -distance : distance);
  SetLocalMembers(r, MATCHMAKING_RECORD_MEASURED, static_cast<uint8_t>(Matchmaking_ClampPing(ping)));
}

// Stores one member's outcome without changing the record's own state, which follows this
// machine's probe.
void Matchmaking_OnMemberQos(int index, int member, uint32_t state, int ping) {
  if (!InRecords(index) || member < 0 || member >= PARTY_MEMBER_SLOTS) return;
  s_mm.records[index].members[member] = {state, static_cast<uint8_t>(Matchmaking_ClampPing(ping))};
}

// Covers all records, not just the listed ones. Measured records are kept even if some members
// have not reported.
void Matchmaking_FailPendingQos() {
  for (MatchmakingSearchRecord& r : s_mm.records) {
    if (r.state == MATCHMAKING_RECORD_WAITING) FailRecord(&r);
  }
}

void Matchmaking_StopQosProbes() {
  Matchmaking_FailPendingQos();
  if (Lobby()->hosting) PartyHost_StopQos(Lobby());
}

int Matchmaking_GetQosFinishedCount() {
  int n = 0;
  for (int i = 0; i < ResultCount(); i++) n += RecordFinished(Lobby(), s_mm.records[i]) ? 1 : 0;
  return n;
}

// An empty list counts as complete, so a check without results finishes on its first frame.
// FinishQos clears the active flag, so the rating runs once per started check.
void Matchmaking_QosFrame(int controller) {
  if (!s_mm.qosActive) return;
  const bool complete = Matchmaking_GetQosFinishedCount() == ResultCount();
  if (!complete) {
    // The elapsed time must exceed the limit: with the default, 15000 ms still waits and 15001 ms
    // ends the check. Records already measured are still rated, with the silent members counted as
    // pending.
    if (s_mm.qosEndTime != 0 || static_cast<int32_t>(Now() - s_mm.qosStartTime) <= IntSetting("pt_qosTimeout", 15000)) {
      return;
    }
    // Cancelling the probes fails the waiting records and tells the members to stop.
    if (QosProbe_IsActive()) {
      QosProbe_Cancel();
    } else {
      Matchmaking_StopQosProbes();
    }
  }
  FinishQos(controller);
}

// Walks the active records and keeps the one the script prefers; a negative compare result means
// the candidate beats the best so far, so a result of 0 keeps the earlier one. Returns null when
// none is left or none is preferred. The pointer refers to the shared record, so it is good until
// that record is cleared or reused.
MatchmakingSearchRecord* Matchmaking_JoinNextSession() {
  uint32_t bestPing = 0x7FFFFFFF, bestSkill = 0x7FFFFFFF;
  MatchmakingSearchRecord* best = nullptr;
  for (int i = 0; i < ResultCount(); i++) {
    MatchmakingSearchRecord* r = &s_mm.records[i];
    if (!Active(*r)) continue;
    // Both bests start at the largest positive int, so the first candidate is compared with the
    // worst possible ratings.
    const MatchmakingUiField fields[] = {
        {"ping_rating_1", static_cast<int>(r->pingRating)},
        {"skill_rating_1", static_cast<int>(r->skillRating)},
        {"ping_rating_2", static_cast<int>(bestPing)},
        {"skill_rating_2", static_cast<int>(bestSkill)},
    };
    Matchmaking_RaiseEvent(0, "matchmaking_results_compare", fields, 4);
    if (Matchmaking_CallScriptInt("GetMatchmakingCompareResult") < 0) {
      best = r;
      bestPing = r->pingRating;
      bestSkill = r->skillRating;
    }
  }
  // Freed so that the next call passes over it and yields the next best. With ping ratings 40, 25
  // and 30 and a script that prefers lower ones, successive calls return records 1, 2 and 0.
  if (best) best->state = MATCHMAKING_RECORD_FREE;
  return best;
}

// Gives the ping from the first slot that belongs to this machine, and the no-ping value for a bad
// index or when it has no slot.
int Matchmaking_GetResultPing(int index) {
  if (!InRecords(index)) return MATCHMAKING_NO_PING;
  const PartyData* lobby = Lobby();
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (IsLocalSlot(lobby, slot)) return s_mm.records[index].members[slot].ping;
  }
  return MATCHMAKING_NO_PING;
}
bool Matchmaking_IsResultActive(int index) { return InRecords(index) && Active(s_mm.records[index]); }
bool Matchmaking_IsResultPending(int index) {
  return InRecords(index) && s_mm.records[index].state == MATCHMAKING_RECORD_WAITING;
}
// Depends on the order of the state values: every state above waiting counts as done.
bool Matchmaking_IsResultDone(int index) { return InRecords(index) && s_mm.records[index].state > MATCHMAKING_RECORD_WAITING; }
const MatchmakingSearchRecord* Matchmaking_GetRecord(int index) { return InRecords(index) ? &s_mm.records[index] : nullptr; }

// The party is marked as assigned whatever the value, while the setting becomes true for a nonzero
// server alone. The session is made joinable last, after the assignment is recorded.
void Matchmaking_AssignServer(int controller, uint16_t server) {
  Party_SetServerAssigned(LobbyParty(), true);
  s_mm.serverValue = server;
  MatchmakingLog_SetDataCenterId(server);
  if (Dvar* assigned = Dvar_FindByHash(ServerAssignedHash())) Dvar_SetBool(assigned, server != 0);
  Live_SetJoinable(controller, true, "server assigned");
}

bool Matchmaking_ServerAssignedFlag() { return Dvar_GetBoolByHash(ServerAssignedHash()); }

// The party's mark is written only if it is set, but joining is switched off in either case.
void Matchmaking_ClearServer(int controller) {
  ServerAcquire_Reset();
  if (Party_HasServerAssigned()) Party_SetServerAssigned(LobbyParty(), false);
  Live_SetJoinable(controller, false, "server cleared");
}
