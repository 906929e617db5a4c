#pragma once
// The public matchmaking search as the UI scripts drive it: the session search and its
// results, the lobby's search records that the quality-of-service probes of this machine and
// of the lobby members fill, the scripts' rating of each record and the choice of the one to
// join; the assigned server.

#include <cstdint>

#include "online/party/matchmaking_skill.h"
#include "online/party/matchmaking_timeline.h"
#include "online/party/party_data.h"

constexpr int MATCHMAKING_MAX_RESULTS = 50;
constexpr int MATCHMAKING_QOS_REPLY_SIZE = 5;
constexpr int MATCHMAKING_MAX_STATE_RECORDS = 64;
constexpr int MATCHMAKING_MAX_EVENTS = 32;

enum MatchmakingRecordState : uint32_t {
  MATCHMAKING_RECORD_FREE = 0,
  MATCHMAKING_RECORD_WAITING = 1,
  MATCHMAKING_RECORD_MEASURED = 2,
  MATCHMAKING_RECORD_FAILED = 3,
};

// One session the search returned.
struct MatchmakingResultEntry {
  PartySessionInfo* session;  // the record's copy once the entry is accepted
  uint16_t dataCenterId;
  int32_t openPublic, openPrivate, publicUsed, privateUsed;
};

struct MatchmakingMemberQos {
  uint32_t state;  // MatchmakingRecordState: 1 waiting, 2 measured, 3 failed
  uint8_t ping;    // ms, 255 unknown
};

// A lobby search record: one found session and what the lobby's members measured of it.
struct MatchmakingSearchRecord {
  uint32_t state;
  MatchmakingMemberQos members[PARTY_MEMBER_SLOTS];
  uint32_t ratingResult;
  uint32_t pingRating;
  uint32_t skillRating;  // 0x7FFFFFFF none
  uint16_t dataCenterId;
  PartySessionInfo session;
  uint32_t publicUsed, privateUsed, publicTotal, privateTotal;
  uint8_t aggregatePing, medianPing, averagePing, ourPing, lobbyPing;
  uint8_t pendingCount, unresponsiveCount;
  uint8_t reported;  // a member's report to its host holds this record's answer
};
static_assert(sizeof(MatchmakingSearchRecord) == PARTY_SEARCH_RESULT_SIZE);

struct MatchmakingSearchGlobals {
  uint8_t searchActive;
  uint32_t searchStartTime;
  uint32_t searchEndTime;  // 0 while no search has finished
  uint32_t searchRandomDelay;
  uint8_t qosActive;
  uint32_t qosStartTime;
  int32_t qosEndTime;  // above 0 once finished
  uint32_t qosResultCount;
  MatchmakingResultEntry results[MATCHMAKING_MAX_RESULTS];
  int32_t resultCount;
  // The lobby's search records.
  MatchmakingSearchRecord records[MATCHMAKING_MAX_RESULTS];
  uint16_t serverValue;
};
MatchmakingSearchGlobals* Matchmaking_GetSearchGlobals();
void Matchmaking_RegisterDvars();
void Matchmaking_ResetForTest();

void Matchmaking_StartSearchForController(int controller);
void Matchmaking_CancelSearch();
// The session module's answers.
void Matchmaking_OnSearchResults(const MatchmakingResultEntry* entries, int count);
void Matchmaking_OnSearchFailed();
bool Matchmaking_AddResult(const MatchmakingResultEntry* entry);
bool Matchmaking_IsSearchComplete();
uint32_t Matchmaking_GetSearchTime();
int Matchmaking_GetResultCount();
int Matchmaking_GetActiveResultCount();
void Matchmaking_ClearActiveResult(int index);
void Matchmaking_ClearResults();
// The result list, the lobby's search records and the search state; the quality-of-service state.
void Matchmaking_ClearSearch();
void Matchmaking_ClearQos();

void Matchmaking_StartQos(int controller);
void Matchmaking_CancelQos();
bool Matchmaking_IsQosComplete();
uint32_t Matchmaking_GetQosTime();
uint32_t Matchmaking_GetQosResultCount();
bool Matchmaking_IsQosActive();
// This machine's probe of a record answered with the host's 5-byte reply.
void Matchmaking_OnProbeResult(int index, int ping, const uint8_t* reply);
// A member reported its probe of a record ("qosres").
void Matchmaking_OnMemberQos(int index, int member, uint32_t state, int ping);
void Matchmaking_FailPendingQos();
void Matchmaking_StopQosProbes();
int Matchmaking_GetQosFinishedCount();
// The quality-of-service step of a searching frame: completion, time-out, rating.
void Matchmaking_QosFrame(int controller);
// The best active record by the scripts' comparison, marked free; null when none.
MatchmakingSearchRecord* Matchmaking_JoinNextSession();
int Matchmaking_GetResultPing(int index);
bool Matchmaking_IsResultActive(int index);
bool Matchmaking_IsResultPending(int index);
bool Matchmaking_IsResultDone(int index);
const MatchmakingSearchRecord* Matchmaking_GetRecord(int index);

void Matchmaking_AssignServer(int controller, uint16_t server);
void Matchmaking_ClearServer(int controller);

// The lobby search the party runs for a controller (playlist record index and skill values): the session
// layer's matchmaking search; its cancel drops every such search still waiting.
void Matchmaking_StartLobbySearch(int controller, int playlist, int skill, uint32_t skillBackoff);
void Matchmaking_CancelLobbySearch();
// This machine's probes to the hosts of the first count records; false when none runs (the
// waiting records then failed).
bool Matchmaking_StartQosProbes(int count);
// A member's target of its host's request ("doqos"): record index becomes a waiting record of
// the session, appended to the result list; false past the records.
bool Matchmaking_SetQosTarget(int index, uint16_t dataCenterId, const PartySessionInfo* session);
// Not built yet: whether a data centre is forced, and which (0 none).
bool Matchmaking_GetForcedDataCenter(uint16_t* id);

struct OnlineTask;
// The lobby's session search started in a session task slot (the slot gets the remote task; the
// skill arguments come from the skill module), and what matchmaking is told when it ends: its
// results, or the reason it ended without ("" a failure); the last reason is kept.
void Matchmaking_StartSessionSearch(OnlineTask* task, int playlist, int skill, uint32_t skillBackoff);
void Matchmaking_OnSessionSearchResults(const OnlineTask* task);
void Matchmaking_OnSessionSearchEnded(const char* reason);
const char* Matchmaking_GetSessionSearchEndReason();
