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

// The server allocation's search: query id 3 with the two values and the data centres (the ids
// in use, at most QV_QUERY_DATA_CENTERS) through task 5, at most MATCHMAKING_MAX_SERVERS servers;
// without the service nothing is sent, a call that cannot start releases the task and reports
// lobby connection error 5.
constexpr int MATCHMAKING_MAX_SERVERS = 20;
constexpr int32_t MATCHMAKING_SERVER_PLAYLIST_UNUSABLE = 8999;
void Matchmaking_FindServerToAllocate(OnlineTask* task, uint32_t first, uint32_t second, const uint16_t* dataCentres,
                                      int count);
// As Matchmaking_PollSearch for the servers: up to MATCHMAKING_MAX_SERVERS, skipping those
// without a host address and those whose playlist is MATCHMAKING_SERVER_PLAYLIST_UNUSABLE. The
// entries' session records stay until the next server search.
int Matchmaking_PollFindServerToAllocate(OnlineTask* task, MatchmakingResultList* out);
// Server acquisition's reading of a finished server search: the entries point into the
// search's session records.
struct ServerListEntry;
int Matchmaking_ReadServerList(const OnlineTask* search, ServerListEntry* out, int max);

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
// The descriptions in order, at most maxEntries (and MATCHMAKING_MAX_RESULTS), skipping those
// without a host address, those whose host is ownAddress and those of the skipped playlist (null:
// none skipped so); sessions[i] holds entry i.
int Matchmaking_ConvertResults(const MatchMakingInfo* infos, int count, const uint8_t* ownAddress,
                               PartySessionInfo* sessions, MatchmakingResultList* out,
                               int maxEntries = MATCHMAKING_MAX_RESULTS, const int32_t* skippedPlaylist = nullptr);
