#pragma once
// The public matchmaking module as the UI's matchmaking script drives it: the lobby search and
// its results, the quality-of-service probes, the timelines that relax the search limits over
// time, the skill backoff and advert bucket, the assigned server, and the telemetry of the
// script's states and events.

#include <cstdint>

#include "online/party/matchmaking_skill.h"
#include "online/party/matchmaking_timeline.h"

struct PartyData;

constexpr int MATCHMAKING_MAX_SEARCH_RESULTS = 32;
constexpr int MATCHMAKING_MAX_STATE_RECORDS = 64;
constexpr int MATCHMAKING_MAX_EVENTS = 32;

constexpr uint32_t MATCHMAKING_DVAR_RANDOM_DELAY = 0xB4D27000;

// One search result of the lobby's list: 1 and 2 usable, 0 used or cleared.
struct MatchmakingSearchResult {
  uint8_t state;
  uint64_t steamLobbyId;
  int32_t ping;  // the best result is the one with the lowest ping
};

struct MatchmakingGlobals {
  bool searchActive;
  int32_t searchStartTime;
  int32_t searchEndTime;  // 0 while running
  int32_t searchRandomDelay;
  int32_t resultCount;
  MatchmakingSearchResult results[MATCHMAKING_MAX_SEARCH_RESULTS];
  bool qosActive;
  int32_t qosStartTime;
  int32_t qosEndTime;
  int32_t qosResultCount;
  uint16_t serverValue;
};

// The module's record (tests fill its timelines and results).
MatchmakingGlobals* Matchmaking_GetGlobals();
void Matchmaking_RegisterDvars();
void Matchmaking_ResetForTest();
// The result list and search state; the quality-of-service state.
void Matchmaking_ClearSearch();
void Matchmaking_ClearQos();

void Matchmaking_StartSearch(int controller);
void Matchmaking_CancelSearch();
void Matchmaking_StartQos(int controller);
void Matchmaking_CancelQos();
// The best usable result, now used; -1 when none is usable.
int Matchmaking_TakeNextJoinCandidate();
void Matchmaking_AssignServer(int controller, uint16_t server);
void Matchmaking_ClearServer(int controller);

// Telemetry of "mp/matchmaking.ddl" (nothing is kept when the definition is not loaded).
void Matchmaking_LogStateTransition(int state, int space);
void Matchmaking_LogEvent(int eventId, const char* message);
// The telemetry buffer's context, null before the first record (tests read it back).
const struct DDLContext* Matchmaking_GetTelemetry();
void Matchmaking_ResetTelemetry();

// Not built yet: the lobby search the party runs for a controller (playlist and skill values)
// and its cancel; the probes to the results' hosts; whether a data centre is forced, and which
// (0 none).
void Matchmaking_StartLobbySearch(int controller, int playlist, int skill, uint32_t skillBackoff);
void Matchmaking_CancelLobbySearch();
void Matchmaking_StartQosProbes(int controller, int resultCount);
bool Matchmaking_GetForcedDataCenter(uint16_t* id);
// Not built yet: the quality-of-service step of a searching frame.
void Matchmaking_QosFrame(int controller);

// Not built yet: the matchmaking service's two searches started in a session task slot (the
// slot gets the remote task), and what matchmaking is told when a session search ends: its
// results, or the reason it ended without ("" a failure); the last reason is kept.
struct OnlineTask;
void MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query(OnlineTask* task, uint32_t value, uint32_t serverTypeKey,
                                                           const uint16_t* dataCentres, int count, int maxResults);
void Matchmaking_StartSessionSearch(OnlineTask* task, int playlist, int skill, uint32_t skillBackoff);
void Matchmaking_OnSessionSearchResults(const OnlineTask* task);
void Matchmaking_OnSessionSearchEnded(const char* reason);
const char* Matchmaking_GetSessionSearchEndReason();
