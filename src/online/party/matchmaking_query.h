#pragma once
// The session search through the matchmaking service: the query a lobby sends, the results the
// service returns read into the game's session descriptions, and their conversion into the
// result list that matchmaking rates.

#include <cstdint>

#include "online/party/matchmaking_search.h"

struct OnlineTask;
struct PartySessionInfo;
class MatchMakingInfo;

constexpr int MATCHMAKING_QUERY_BUCKETS = 4;
// The service's lobby-connection codes of a call that could not start.
constexpr int MATCHMAKING_QUERY_ERROR_SEARCH = 5;

struct MatchmakingResultList {
  MatchmakingResultEntry entries[MATCHMAKING_MAX_RESULTS];
  int32_t count;
};

// Key id and key of the unset form (every byte 0x01).
void Matchmaking_InitSessionInfo(PartySessionInfo* info);
// Builds the query of this search space and sends it through the task (task 16 with two query
// ids, else task 5), at most MATCHMAKING_MAX_RESULTS sessions. Without the service nothing is
// sent (the task fails at its first poll); a call that cannot start releases the task and reports
// lobby connection error 5.
void Matchmaking_StartSearch(OnlineTask* task, int playlistIndex, int contentVersion, int mapPackFlags,
                             int playlistVersion, int slotsNeeded, const int32_t* skillBuckets, int bucketCount);
// 0 pending, 1 the results converted into *out, 2 failed (an error, not the task's search, or
// the lobby not hosting and running: lobby connection error 5).
int Matchmaking_PollSearch(OnlineTask* task, MatchmakingResultList* out);
// The descriptions in order, at most MATCHMAKING_MAX_RESULTS, skipping those without a host
// address and those whose host is ownAddress (null: none skipped so); sessions[i] holds entry i.
int Matchmaking_ConvertResults(const MatchMakingInfo* infos, int count, const uint8_t* ownAddress,
                               PartySessionInfo* sessions, MatchmakingResultList* out);
