#pragma once
// The telemetry record of one matchmaking attempt, laid out by "mp/matchmaking.ddl": the
// machine's conditions, each query and the sessions it returned with their rating, the join
// tried, the party members, host migrations, the UI script's states and its events. Nothing is
// kept while the definition is not loaded; every list stops at its limit.

#include <cstdint>

struct DDLContext;
struct PartyData;

constexpr int MATCHMAKING_LOG_SIZE = 0x20000;
constexpr int MATCHMAKING_LOG_MAX_QUERIES = 64;
constexpr int MATCHMAKING_LOG_MAX_RESULTS = 50;
constexpr int MATCHMAKING_LOG_MAX_MEMBERS = 30;
constexpr int MATCHMAKING_LOG_MAX_MIGRATIONS = 5;
constexpr int MATCHMAKING_LOG_MAX_STATES = 64;
constexpr int MATCHMAKING_LOG_MAX_EVENTS = 32;
constexpr int MATCHMAKING_LOG_NO_RESULT = 51;
constexpr int MATCHMAKING_LOG_QUERY_DATA_CENTERS = 10;

// What a query sent, as the log keeps it.
struct MatchmakingQueryLog {
  int32_t playlistId, playlistVersion, netCodeVersion, mapPackFlags;
  uint32_t countryCode, asn;
  float countryCodeWeight, asnWeight, latitude, longitude, latLongWeight;
  uint32_t slotsNeeded;
  int32_t skillMin, skillMax;
  uint32_t skillBuckets[4];
  uint32_t dataCenters[MATCHMAKING_LOG_QUERY_DATA_CENTERS];
};

void MatchmakingLog_Begin(int controller);
void MatchmakingLog_Flush(int controller);
void MatchmakingLog_AddQuery(const MatchmakingQueryLog* query, int queryId);
void MatchmakingLog_SetSessionsReturned(int count);
void MatchmakingLog_SetQosResults(const PartyData* party, int joinable, int joinableAfterFilter);
// The tried result by its host's public IPv4 address.
void MatchmakingLog_SetTriedToJoin(uint32_t hostIp);
void MatchmakingLog_SetJoinResponse(int answer);
void MatchmakingLog_MatchStarting(const PartyData* party);
void MatchmakingLog_PartyStopped(int controller);
void MatchmakingLog_JoinFailed();
void MatchmakingLog_AddPartyMember(uint64_t playerId);
void MatchmakingLog_RemovePartyMember(uint64_t playerId);
void MatchmakingLog_HostMigrated(uint64_t newHostId);
void MatchmakingLog_StateTransition(int state, int space);
void MatchmakingLog_Event(int eventId, const char* message);
void MatchmakingLog_SetServerAcquireError(int error);
void MatchmakingLog_SetDataCenterId(uint32_t id);

// The record's context, null while no definition is bound (tests read it back).
const DDLContext* MatchmakingLog_GetRecord();
bool MatchmakingLog_IsRecordOpen();
void MatchmakingLog_ResetForTest();
