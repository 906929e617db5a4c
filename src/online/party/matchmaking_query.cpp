/*
 * Sends matchmaking's queries and turns the answers into result lists. The session search and the
 * server search each have a static store, which a start function claims for its task and then
 * passes to the service to be filled. The poll functions check that the task still owns the store,
 * give the store up once the call is over, and convert the descriptions into entries that point
 * into the store's session records. An answer can therefore be read once, and its entries hold
 * until the next search claims the same store. The last functions connect the session layer's
 * search task to matchmaking's result and failure handlers.
 */
#include "online/party/matchmaking_query.h"

#include <cstring>

#include "core/config/dvar.h"
#include "net/net_adr.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/matchmaking_state.h"
#include "online/party/matchmaking_timeline.h"
#include "online/party/party.h"
#include "online/party/party_content_version.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/playlist.h"
#include "online/platform/live_session.h"
#include "online/platform/matchmaking_info.h"
#include "online/platform/online_task.h"
#include "online/platform/server_acquire.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_location.h"
#include "online/platform/zq_task.h"
#include "platform/terminal.h"

namespace {

constexpr uint32_t QUERY_COUNTRY_WEIGHT = 0x4e0122ff;
constexpr uint32_t QUERY_ASN_WEIGHT = 0x5a147ad9;
constexpr uint32_t QUERY_POSITION_WEIGHT = 0x1468a799;

// The service writes the answer whenever it comes: the results outlive the slot that asked.
template <int N>
struct QueryStore {
  // The task whose call fills results, or null when no answer is awaited. A poll by another task
  // fails on this field.
  const OnlineTask* owner;
  MatchMakingInfo results[N];
  // The converted entries point in here, so these records must stay untouched while a result list
  // is in use.
  PartySessionInfo sessions[N];
};
QueryStore<MATCHMAKING_MAX_RESULTS> s_query;
QueryStore<MATCHMAKING_MAX_SERVERS> s_servers;

// A newer search replaces the one still waiting: its late answer is then consumed unread.
template <int N>
void TakeStore(QueryStore<N>& store, OnlineTask* task) {
  // Two running calls would write into the same results array, so another task's call is cancelled
  // before the store changes hands. A task that already owns the store is not cancelled here.
  if (store.owner && store.owner != task && store.owner->active && store.owner->remoteTask)
    TaskManager_CancelTask(const_cast<OnlineTask*>(store.owner));
  store.owner = task;
  // Both arrays go back to their unset form, which also ends the use of entries from an earlier
  // list, as they point into sessions.
  for (MatchMakingInfo& r : store.results) r = MatchMakingInfo{};
  for (PartySessionInfo& session : store.sessions) Matchmaking_InitSessionInfo(&session);
}

// 1 with the number of results the answer gave (at most N), else the poll's result; the store
// is given up once the call is over.
template <int N>
int FinishedResults(QueryStore<N>& store, OnlineTask* task, int* count) {
  *count = 0;
  // Covers a search that was replaced and one whose answer was already read: after a success, a
  // second poll by the same task ends here.
  if (!task || store.owner != task) return ONLINE_TASK_FAILED;
  const int result = zqTask_GetResult(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Given up on failure as well as success. The results stay in place, so the caller can still
  // convert them right after this returns.
  store.owner = nullptr;
  if (result != ONLINE_TASK_SUCCEEDED) return result;
  // Compared unsigned, so a huge count is cut to N instead of turning negative. An answer of 25
  // with N = 20 gives 20.
  const uint32_t returned = task->remoteTask->getNumResults();
  *count = returned > static_cast<uint32_t>(N) ? N : static_cast<int>(returned);
  return ONLINE_TASK_SUCCEEDED;
}

// The has flags tell an unknown value from a real 0. An unknown value is still sent, but with its
// weight set to 0 by Share.
struct QueryGeography {
  uint32_t countryCode = 0, asn = 0;
  float latitude = 0, longitude = 0;
  bool hasCountry = false, hasAsn = false, hasPosition = false;
};

QueryGeography Geography() {
  QueryGeography g;
  g.hasCountry = zqLocation_GetCountryCode(&g.countryCode);
  g.hasAsn = zqLocation_GetNetworkNumber(&g.asn);
  g.hasPosition = zqLocation_GetProjected(&g.latitude, &g.longitude);
  return g;
}

// A setting that is not registered weighs nothing.
float Weight(uint32_t hash) { return Dvar_FindByHash(hash) ? Dvar_GetFloatByHash(hash) : 0.0f; }

// A weight divided by the sum of those its class sends, 0 when the value it weighs is unknown.
float Share(float weight, float sum, bool known) { return known && sum > 0.0f ? weight / sum : 0.0f; }

// Slots beyond count are sent as unset, not as 0, which would be a real bucket value. With count
// 2, out[2] and out[3] are unset; with null buckets all four are.
void FillBuckets(int32_t* out, const int32_t* buckets, int count) {
  for (int i = 0; i < MATCHMAKING_QUERY_BUCKETS; i++) out[i] = buckets && i < count ? buckets[i] : QV_INT32_UNSET;
}

// secondId is used by the region query alone; the dedicated query has a single id.
struct QueryChoice {
  bool dedicated;
  uint32_t queryId, secondId;
};

// The search space decides the kind of query first, then the tier setting wins over skill
// matching, and the plain ids are left for when both are off. With tiers and skill both on, a
// lobby outside the dedicated space sends 4 and 1, not 13 and 11.
QueryChoice ChooseQuery() {
  const bool tiers = Dvar_GetIntByHash(Dvar_HashName("mm_skill_tier_queries")) != 0;
  const bool skill = Matchmaking_IsSkillMatchingActive();
  if (Matchmaking_IsInDedicatedServerSpace()) return {true, tiers ? 2u : skill ? 12u : 6u, QV_UINT32_UNSET};
  if (tiers) return {false, 4, 1};
  if (skill) return {false, 13, 11};
  return {false, 7, 5};
}

// Exactly one of the two queries must be given: region is tested first, and dedicated is read
// without a test when region is null. Fields the given query does not have, such as the data
// centres of a region query or the network number of a dedicated one, stay 0 in the log.
void LogQuery(const MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query* region,
              const MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query* dedicated, int slotsNeeded) {
  MatchmakingQueryLog log{};
  if (region) {
    log.playlistId = region->playlistId, log.playlistVersion = region->playlistVersion;
    log.netCodeVersion = region->netCodeVersion, log.mapPackFlags = region->mapPackFlags;
    log.countryCode = region->countryCode, log.asn = region->asn;
    log.countryCodeWeight = region->countryCodeWeight, log.asnWeight = region->asnWeight;
    log.latitude = region->latitude, log.longitude = region->longitude, log.latLongWeight = region->latLongWeight;
    log.skillMin = region->skillMin, log.skillMax = region->skillMax;
    for (int i = 0; i < MATCHMAKING_QUERY_BUCKETS; i++) log.skillBuckets[i] = static_cast<uint32_t>(region->skillBuckets[i]);
  } else {
    log.playlistId = dedicated->playlistId, log.playlistVersion = dedicated->playlistVersion;
    log.netCodeVersion = dedicated->netCodeVersion, log.mapPackFlags = dedicated->mapPackFlags;
    log.countryCode = dedicated->countryCode;
    log.countryCodeWeight = dedicated->countryCodeWeight;
    log.latitude = dedicated->latitude, log.longitude = dedicated->longitude;
    log.latLongWeight = dedicated->latLongWeight;
    log.skillMin = dedicated->skillMin, log.skillMax = dedicated->skillMax;
    for (int i = 0; i < MATCHMAKING_QUERY_BUCKETS; i++) log.skillBuckets[i] = static_cast<uint32_t>(dedicated->skillBuckets[i]);
    // The index runs to the log's limit, so that limit must not exceed the size of the query's own
    // array.
    for (int i = 0; i < MATCHMAKING_LOG_QUERY_DATA_CENTERS; i++) log.dataCenters[i] = dedicated->dataCenters[i];
  }
  log.slotsNeeded = static_cast<uint32_t>(slotsNeeded);
  MatchmakingLog_AddQuery(&log, static_cast<int>(region ? region->queryId : dedicated->queryId));
}

// The subtraction is done in 64 bits because the unsigned difference would wrap when more slots
// are used than exist. A total of 18 with 20 used gives 0 open slots.
uint8_t Open(uint32_t total, uint32_t used) {
  const int64_t open = static_cast<int64_t>(total) - static_cast<int64_t>(used);
  return static_cast<uint8_t>(open > 0 ? open : 0);
}

}  // namespace

// Sets the two key fields alone; the host address keeps whatever it held.
void Matchmaking_InitSessionInfo(PartySessionInfo* info) {
  memset(info->keyId, 0x01, sizeof(info->keyId));
  memset(info->key, 0x01, sizeof(info->key));
}

void Matchmaking_StartSearch(OnlineTask* task, int playlistIndex, int contentVersion, int mapPackFlags,
                             int playlistVersion, int slotsNeeded, const int32_t* skillBuckets, int bucketCount) {
  if (!task) return;
  // Without the service nothing is sent: the task holds no call and fails at its first poll.
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  if (!service) return;
  // Claimed after the service test, so a start without a service leaves an earlier search's store
  // alone. It must come before search(), which is given the results array to write into.
  TakeStore(s_query, task);
  const QueryChoice choice = ChooseQuery();
  const QueryGeography geo = Geography();
  const float country = Weight(QUERY_COUNTRY_WEIGHT), asn = Weight(QUERY_ASN_WEIGHT);
  const float position = Weight(QUERY_POSITION_WEIGHT);
  int skillMin = 0, skillMax = 0;
  Matchmaking_GetSkillWindow(&skillMin, &skillMax);
  // Both branches leave their call here, so a call that did not start is handled in one place at
  // the end.
  qvReference<qvRemoteTask> remote;
  if (!choice.dedicated) {
    MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query q;
    q.queryId = choice.queryId, q.secondValue = choice.secondId;
    q.playlistId = playlistIndex, q.playlistVersion = playlistVersion, q.netCodeVersion = contentVersion;
    q.mapPackFlags = mapPackFlags, q.slotsNeeded = slotsNeeded;
    FillBuckets(q.skillBuckets, skillBuckets, bucketCount);
    q.skillMin = skillMin, q.skillMax = skillMax;
    // The divisor is the sum of all three settings, known or not, so a missing value does not
    // raise the others. Settings 1, 1 and 2 give 0.25, 0.25 and 0.5; without a network number they
    // give 0.25, 0 and 0.5.
    const float sum = country + asn + position;
    q.countryCodeWeight = Share(country, sum, geo.hasCountry);
    q.asnWeight = Share(asn, sum, geo.hasAsn);
    q.latLongWeight = Share(position, sum, geo.hasPosition);
    q.countryCode = geo.countryCode, q.asn = geo.asn, q.latitude = geo.latitude, q.longitude = geo.longitude;
    q.furtherValues[0] = q.furtherValues[1] = 0;
    LogQuery(&q, nullptr, slotsNeeded);
    remote = service->search(q, MATCHMAKING_MAX_RESULTS, s_query.results);
  } else {
    MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query q;
    q.queryId = choice.queryId;
    q.playlistId = playlistIndex, q.playlistVersion = playlistVersion, q.netCodeVersion = contentVersion;
    q.mapPackFlags = mapPackFlags, q.slotsNeeded = slotsNeeded;
    FillBuckets(q.skillBuckets, skillBuckets, bucketCount);
    q.skillMin = skillMin, q.skillMax = skillMax;
    uint16_t ids[MATCHMAKING_MAX_DATA_CENTERS] = {};
    // The list depends on how long the search has run, so the search start time must be set before
    // this point, as Matchmaking_StartSearchForController does. The count is then cut to the
    // configured maximum and, in the copy loop, to the size of the query's array.
    int count = Matchmaking_GetDataCenters(Matchmaking_GetSearchTime(), ids);
    const int cap = Matchmaking_GetMaxDataCenters();
    if (count > cap) count = cap;
    for (int i = 0; i < count && i < static_cast<int>(QV_QUERY_DATA_CENTERS); i++) q.dataCenters[i] = ids[i];
    // This query carries no network weight, so that setting is left out of the divisor. Country 1
    // and position 3 give 0.25 and 0.75.
    const float sum = country + position;
    q.countryCodeWeight = Share(country, sum, geo.hasCountry);
    q.latLongWeight = Share(position, sum, geo.hasPosition);
    q.countryCode = geo.countryCode, q.latitude = geo.latitude, q.longitude = geo.longitude;
    q.furtherValue = 0;
    LogQuery(nullptr, &q, slotsNeeded);
    remote = service->search(q, MATCHMAKING_MAX_RESULTS, s_query.results);
  }
  // No answer will come, so the store is released before the failure is reported, and a poll by
  // this task fails.
  if (!remote) s_query.owner = nullptr;
  zqTask_HoldOrReport(task, remote.get(), MATCHMAKING_QUERY_ERROR_SEARCH);
}

// Accepted sessions are packed: the slot is chosen by out->count and not by i, so a skipped
// description leaves no gap. If the second of three has no host address, the third becomes entry 1
// in sessions[1]. The sessions array needs room for maxEntries records and must outlive the list,
// whose entries point into it.
int Matchmaking_ConvertResults(const MatchMakingInfo* infos, int count, const uint8_t* ownAddress,
                               PartySessionInfo* sessions, MatchmakingResultList* out, int maxEntries,
                               const int32_t* skippedPlaylist) {
  out->count = 0;
  // The list's own array has this size, whatever the caller asked for.
  if (maxEntries > MATCHMAKING_MAX_RESULTS) maxEntries = MATCHMAKING_MAX_RESULTS;
  for (int i = 0; i < count && out->count < maxEntries; i++) {
    const MatchMakingInfo& info = infos[i];
    if (skippedPlaylist && info.playlist == *skippedPlaylist) continue;
    qvReference<qvPeerAddress> host;
    info.getHostAddress(host);
    if (!host) continue;
    PartySessionInfo* session = &sessions[out->count];
    static_assert(sizeof(session->hostInfo) == QV_PEER_ADDRESS_SIZE);
    // Written straight into the next slot. If the session is then skipped, the slot is not counted
    // and the next candidate overwrites it.
    if (!host->serialize(session->hostInfo, sizeof(session->hostInfo))) continue;
    // Compares serialized blocks, so ownAddress must have the same layout and full length. Null
    // turns the test off, as the server search does.
    if (ownAddress && !memcmp(session->hostInfo, ownAddress, sizeof(session->hostInfo))) continue;
    static_assert(sizeof(session->keyId) == sizeof(info.keyId) && sizeof(session->key) == sizeof(info.key));
    memcpy(session->keyId, info.keyId, sizeof(session->keyId));
    memcpy(session->key, info.key, sizeof(session->key));
    MatchmakingResultEntry& e = out->entries[out->count++];
    e.session = session;
    e.dataCenterId = static_cast<uint16_t>(info.dataCenterId);
    e.openPublic = Open(info.publicSlots, info.publicSlotsUsed);
    e.openPrivate = Open(info.privateSlots, info.privateSlotsUsed);
    e.publicUsed = static_cast<uint8_t>(info.publicSlotsUsed);
    e.privateUsed = static_cast<uint8_t>(info.privateSlotsUsed);
  }
  return out->count;
}

// The store is given up before the lobby is checked. An answer that arrives after the lobby
// stopped hosting or running is therefore lost, and polling again returns failed.
int Matchmaking_PollSearch(OnlineTask* task, MatchmakingResultList* out) {
  out->count = 0;
  int returned = 0;
  const int result = FinishedResults(s_query, task, &returned);
  if (result != ONLINE_TASK_SUCCEEDED) return result;
  const PartyData* lobby = Party_GetLobbyParty();
  if (!lobby || !lobby->hosting || !lobby->running) {
    Live_ReportLobbyConnectionError(MATCHMAKING_QUERY_ERROR_SEARCH);
    return ONLINE_TASK_FAILED;
  }
  Matchmaking_ConvertResults(s_query.results, returned, NET_GetOwnAddressInfo(), s_query.sessions, out,
                             MATCHMAKING_MAX_RESULTS, nullptr);
  // The count after conversion, so sessions skipped there are not in the log's number.
  MatchmakingLog_SetSessionsReturned(out->count);
  Plat_ErrorPrintf("online: %d sessions found\n", out->count);
  return ONLINE_TASK_SUCCEEDED;
}

void Matchmaking_FindServerToAllocate(OnlineTask* task, uint32_t first, uint32_t second, const uint16_t* dataCentres,
                                      int count) {
  if (!task) return;
  qvMatchmakingService* service = zqLobbyService_GetMatchmakingService(task->controller);
  if (!service) return;
  TakeStore(s_servers, task);
  MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query q;
  q.queryId = 3;
  q.firstValue = static_cast<int32_t>(first);
  q.netCodeVersion = static_cast<int32_t>(second);
  q.mapPackFlags = 0;
  // Null or an empty list copies nothing, and ids beyond the query's capacity are dropped.
  for (int i = 0; dataCentres && i < count && i < static_cast<int>(QV_QUERY_DATA_CENTERS); i++)
    q.dataCenters[i] = dataCentres[i];
  MatchmakingQueryLog log{};
  log.netCodeVersion = q.netCodeVersion;
  for (int i = 0; i < MATCHMAKING_LOG_QUERY_DATA_CENTERS; i++) log.dataCenters[i] = q.dataCenters[i];
  MatchmakingLog_AddQuery(&log, 3);
  qvReference<qvRemoteTask> remote = service->search(q, MATCHMAKING_MAX_SERVERS, s_servers.results);
  if (!remote) s_servers.owner = nullptr;
  zqTask_HoldOrReport(task, remote.get(), MATCHMAKING_QUERY_ERROR_SEARCH);
}

// Does not look at the lobby, unlike Matchmaking_PollSearch, so servers can be found while no
// lobby is hosted.
int Matchmaking_PollFindServerToAllocate(OnlineTask* task, MatchmakingResultList* out) {
  out->count = 0;
  int returned = 0;
  const int result = FinishedResults(s_servers, task, &returned);
  if (result != ONLINE_TASK_SUCCEEDED) return result;
  Matchmaking_ConvertResults(s_servers.results, returned, nullptr, s_servers.sessions, out, MATCHMAKING_MAX_SERVERS,
                             &MATCHMAKING_SERVER_PLAYLIST_UNUSABLE);
  return ONLINE_TASK_SUCCEEDED;
}

// Reading consumes the answer: a second call returns 0, and servers beyond max are not kept for
// later. A return of 0 can mean pending, failed or empty. The list is local, but hostInfo points
// into the static store, so it stays usable after the return.
int Matchmaking_ReadServerList(const OnlineTask* search, ServerListEntry* out, int max) {
  MatchmakingResultList list;
  if (Matchmaking_PollFindServerToAllocate(const_cast<OnlineTask*>(search), &list) != ONLINE_TASK_SUCCEEDED) return 0;
  // A server's host block is its session record: key id, host address, session key.
  static_assert(sizeof(PartySessionInfo) == SERVER_ACQUIRE_HOST_INFO_SIZE);
  int n = 0;
  for (int i = 0; i < list.count && n < max; i++, n++) {
    out[n].hostInfo = reinterpret_cast<const uint8_t*>(list.entries[i].session);
    out[n].dataCentreId = list.entries[i].dataCenterId;
  }
  return n;
}

// The session layer's search task.

namespace {
// Holds the caller's pointer, not a copy, so the text must live as long as it may be read.
const char* s_sessionSearchEndReason = nullptr;
}  // namespace

// The last two parameters are ignored; the skill limits come from Matchmaking_GetSkillWindow when
// the query is built. Without a lobby the search goes out with content flags 0 and 0 slots needed.
void Matchmaking_StartSessionSearch(OnlineTask* task, int playlist, int, uint32_t) {
  const PartyData* lobby = Party_GetLobbyParty();
  uint32_t contentVersion = 0, checksum = 0;
  Party_GetContentStamps(&contentVersion, &checksum);
  int32_t buckets[MATCHMAKING_QUERY_BUCKETS] = {};
  const int count = Matchmaking_GetSearchSkillBuckets(buckets);
  Matchmaking_StartSearch(task, playlist, static_cast<int>(contentVersion),
                          lobby ? static_cast<int>(lobby->partyContentFlags) : 0, Playlist_GetVersion(),
                          lobby ? Party_CountMembers(lobby) : 0, buckets, count);
}

void Matchmaking_StartLobbySearch(int controller, int playlist, int skill, uint32_t skillBackoff) {
  Session_StartMatchmakingSearch(controller, playlist, skill, skillBackoff);
}

// A cancelled call's answer is consumed unread: the results it would have written stay as they are.
void Matchmaking_CancelLobbySearch() {
  TaskManager_CancelTasksOfType(Session_GetTaskSet(), SESSION_TASK_MATCHMAKING_SEARCH);
  // From here a poll of the cancelled task fails at the owner test.
  s_query.owner = nullptr;
}

// A successful answer without sessions still goes to the results handler, which ends the search
// with nothing added. Every other poll result counts as a failure. The local list may be dropped
// afterwards because Matchmaking_AddResult copies both the entry and its session.
void Matchmaking_OnSessionSearchResults(const OnlineTask* task) {
  s_sessionSearchEndReason = nullptr;
  MatchmakingResultList list;
  if (Matchmaking_PollSearch(const_cast<OnlineTask*>(task), &list) == ONLINE_TASK_SUCCEEDED)
    Matchmaking_OnSearchResults(list.entries, list.count);
  else
    Matchmaking_OnSearchFailed();
}

// For a search that ended without an answer to read: the store is released and the search is
// marked over, so that waiting on Matchmaking_IsSearchComplete ends.
void Matchmaking_OnSessionSearchEnded(const char* reason) {
  s_sessionSearchEndReason = reason;
  s_query.owner = nullptr;
  Matchmaking_OnSearchFailed();
}

const char* Matchmaking_GetSessionSearchEndReason() { return s_sessionSearchEndReason; }
