// The Matchmaking rows: the primitives the UI's matchmaking script searches, probes, joins,
// relaxes its limits, asks about the lobby and its server, and logs through. The module does
// the work; the rows check the argument counts (values are read without a type test).

#include <cinttypes>
#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/live_joinable.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_user.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/server_acquire.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int LUI_NO_TIMELINE_VALUE = 255;
constexpr int LUI_DEBUG_TEXT_SIZE = 96;
constexpr int SERVER_ACQUIRE_FINISHED_FIRST = 5;
constexpr int SERVER_ACQUIRE_FINISHED_LAST = 7;
constexpr int DATA_CENTER_PINGING = 2;

MatchmakingGlobals& Mm() { return *Matchmaking_GetGlobals(); }
int32_t NowMs() { return static_cast<int32_t>(Sys_GetTimeMs()); }

// Exactly count arguments, then the first read as a number (0 when it is none).
int IntArgOf(lua_State* L, int count, int index) {
  LUI_CheckArgCount(L, count);
  return LUI_ToIntArg(L, index);
}

int NoArgs(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return 0;
}


// Search.

int StartSearch(lua_State* L) {
  Matchmaking_StartSearch(IntArgOf(L, 1, 1));
  return 0;
}
int CancelSearch(lua_State* L) {
  IntArgOf(L, 1, 1);
  Matchmaking_CancelSearch();
  return 0;
}
int IsSearchComplete(lua_State* L) { return LUI_ReturnBool(L, Mm().searchEndTime > 0); }
int GetSearchResultCount(lua_State* L) { return LUI_ReturnInt(L, Mm().resultCount); }
int GetSearchTime(lua_State* L) { return LUI_ReturnInt(L, NowMs() - Mm().searchStartTime); }
int GetSearchStartTime(lua_State* L) { return LUI_ReturnInt(L, Mm().searchStartTime); }
int GetSearchEndTime(lua_State* L) { return LUI_ReturnInt(L, Mm().searchEndTime); }
int GetSearchRandomDelay(lua_State* L) { return LUI_ReturnInt(L, Mm().searchRandomDelay); }
int GetActiveResultCount(lua_State* L) {
  int count = 0;
  for (int i = 0; i < Mm().resultCount && i < MATCHMAKING_MAX_SEARCH_RESULTS; i++) {
    count += Mm().results[i].state == 1 || Mm().results[i].state == 2;
  }
  return LUI_ReturnInt(L, count);
}
int ClearActiveResult(lua_State* L) {
  const int index = IntArgOf(L, 1, 1);
  if (index >= 0 && index < Mm().resultCount && index < MATCHMAKING_MAX_SEARCH_RESULTS) Mm().results[index].state = 0;
  return 0;
}

// QoS.

int StartQos(lua_State* L) {
  Matchmaking_StartQos(IntArgOf(L, 1, 1));
  return 0;
}
int CancelQos(lua_State* L) {
  IntArgOf(L, 1, 1);
  Matchmaking_CancelQos();
  return 0;
}
int IsQosComplete(lua_State* L) { return LUI_ReturnBool(L, Mm().qosEndTime > 0); }
int GetQosResultCount(lua_State* L) { return LUI_ReturnInt(L, Mm().qosResultCount); }
int GetQosTime(lua_State* L) { return LUI_ReturnInt(L, NowMs() - Mm().qosStartTime); }

// Join.

int JoinNextSession(lua_State* L) {
  const int controller = IntArgOf(L, 1, 1);
  const int result = Matchmaking_TakeNextJoinCandidate();
  return LUI_ReturnBool(L, result >= 0 && Party_JoinSearchResult(Party_GetInstance(PARTY_LOBBY_INSTANCE), controller, result));
}
int IsJoinComplete(lua_State* L) { return LUI_ReturnBool(L, !PartyJoin_IsActive()); }
int GetJoinResult(lua_State* L) { return LUI_ReturnBool(L, !Party_LobbyHostingFlag()); }

// Timelines and skill.

// The value of a timeline at the time of the two arguments; false when there is none.
bool TimelineValue(lua_State* L, const MatchmakingTimeline* (*pick)(int timeline), uint32_t* value) {
  LUI_CheckArgCount(L, 2);
  const int32_t time = LUI_ToIntArg(L, 1);
  const MatchmakingTimeline* timeline = pick(LUI_ToIntArg(L, 2));
  return timeline && Matchmaking_LookupTimeline(timeline, time, value);
}
const MatchmakingTimeline* PingTimeline(int timeline) {
  return timeline >= 0 && timeline < MATCHMAKING_PING_TIMELINES ? &Mm().pingTimelines[timeline] : nullptr;
}
const MatchmakingTimeline* DisparityTimeline(int timeline) { return timeline == 0 ? &Mm().pingDisparityTimeline : nullptr; }
const MatchmakingTimeline* SkillTimeline(int timeline) { return timeline == 0 ? &Mm().skillTimeline : nullptr; }

int UpdateTimeline(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  Mm().timelineTime = LUI_ToIntArg(L, 1);
  Mm().timelineIndex = LUI_ToIntArg(L, 2);
  return 0;
}
int IndexPingTimeline(lua_State* L) {
  uint32_t value = 0;
  return LUI_ReturnInt(L, TimelineValue(L, PingTimeline, &value) ? static_cast<int32_t>(value & 0xff) : LUI_NO_TIMELINE_VALUE);
}
int EndOfPingTimeline(lua_State* L) {
  uint32_t value = 0;
  return LUI_ReturnBool(L, !TimelineValue(L, PingTimeline, &value) || value == MATCHMAKING_TIMELINE_END);
}
int IndexPingDisparityTimeline(lua_State* L) {
  uint32_t value = 0;
  return LUI_ReturnInt(L, TimelineValue(L, DisparityTimeline, &value) ? static_cast<int32_t>(value & 0xff)
                                                                 : LUI_NO_TIMELINE_VALUE);
}
int IndexSkillTimeline(lua_State* L) {
  uint32_t value = 0;
  return LUI_ReturnInt(L, TimelineValue(L, SkillTimeline, &value) ? static_cast<int32_t>(value) : -1);
}
int GetSkillBackoff(lua_State* L) {
  uint32_t value = 0;
  const bool found = TimelineValue(L, SkillTimeline, &value);
  return LUI_ReturnInt(L, found && Matchmaking_IsSkillMatchingInForce() ? static_cast<int32_t>(value) : 0);
}
int SetSkillBackoff(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  // Through the float: 0xFFFFFFFF arrives as -1, which is the same bits.
  Mm().skillBackoff = static_cast<uint32_t>(LUI_ToIntArg(L, 1));
  return 0;
}
int ResetSkillBackoff(lua_State* L) {
  NoArgs(L);
  Mm().skillBackoff = 0;
  Mm().onboardingTimeout = false;
  return 0;
}
int SetOnboardingTimeout(lua_State* L) {
  NoArgs(L);
  Mm().onboardingTimeout = true;
  return 0;
}
int SetInitialLobbySkill(lua_State*) {
  Matchmaking_SetInitialLobbySkill();
  return 0;
}

// Lobby and host state.

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }

int IsSessionInitialized(lua_State* L) {
  return LUI_ReturnBool(L, Live_IsOnlineReady() && Session_IsSetUp(Party_GetSession(Lobby())));
}
int IsSessionBusy(lua_State* L) { return LUI_ReturnBool(L, Session_IsBusy(Party_GetSession(Lobby()))); }
int IsLobbyJoinActive(lua_State* L) {
  return LUI_ReturnBool(L, Party_HasRecentJoiner(Lobby()) || Party_IsWaitingOnMembers(Lobby()));
}
int IsLobbyMigrationActive(lua_State* L) { return LUI_ReturnBool(L, PartyJoin_IsActive()); }
int IsHostMigrationActive(lua_State* L) { return LUI_ReturnBool(L, Party_IsMigrating(Lobby())); }
int IsMinPlayersReady(lua_State* L) {
  return LUI_ReturnBool(L, Party_CountMembersIfRunning(Lobby()) >= Dvar_GetIntByHash(Dvar_HashName("party_minplayers")));
}
int IsTeamBalancingReady(lua_State* L) { return LUI_ReturnBool(L, Party_IsTeamBalancingReady(Lobby())); }
int IsGameStarting(lua_State* L) { return LUI_ReturnBool(L, Party_GetMatchStartTime(Lobby()) > 0); }
int AreWeHost(lua_State* L) { return LUI_ReturnBool(L, Party_LobbyHostingFlag()); }
int MigrateBeforeSearch(lua_State* L) {
  Party_MigrateBeforeSearch(Lobby(), IntArgOf(L, 1, 1));
  // Nothing pushed: the caller receives its own argument back.
  return 1;
}
int IsSteamSessionBad(lua_State* L) {
  const int index = IntArgOf(L, 1, 1);
  const bool inList = index >= 0 && index < Mm().resultCount && index < MATCHMAKING_MAX_SEARCH_RESULTS;
  return LUI_ReturnBool(L, inList && QZSteam_IsLobbyIdBad(Mm().results[index].steamLobbyId));
}

// Server assignment.

int IsServerAssigned(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned()); }
int IsServerDedicated(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned() && Party_LobbyUsesAcquiredServer()); }
int IsServerListen(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned() && !Party_LobbyUsesAcquiredServer()); }
int IsServerAdvertised(lua_State* L) { return LUI_ReturnBool(L, Live_IsJoinable()); }
int AssignServer(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  Matchmaking_AssignServer(LUI_ToIntArg(L, 1), static_cast<uint16_t>(LUI_ToIntArg(L, 2)));
  return 0;
}
int ClearServer(lua_State* L) {
  Matchmaking_ClearServer(IntArgOf(L, 1, 1));
  return 0;
}
int AdvertiseServer(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  Live_SetJoinable(LUI_ToIntArg(L, 1), LUI_ToBoolArg(L, 2), "advertise server");
  return 0;
}

// Server acquisition and data centres.

bool AcquireFinished() {
  const int state = ServerAcquire_GetState();
  return state >= SERVER_ACQUIRE_FINISHED_FIRST && state <= SERVER_ACQUIRE_FINISHED_LAST;
}
int AnyAvailableDataCenters(lua_State* L) { return LUI_ReturnBool(L, Matchmaking_AnyAvailableDataCenters()); }
int ResetServerAcquire(lua_State*) {
  ServerAcquire_Reset();
  return 0;
}
int StartServerAcquire(lua_State* L) {
  ServerAcquire_Start(IntArgOf(L, 1, 1));
  return 0;
}
int IsServerAcquireIdle(lua_State* L) { return LUI_ReturnBool(L, ServerAcquire_GetState() == 0 || AcquireFinished()); }
int IsServerAcquireComplete(lua_State* L) { return LUI_ReturnBool(L, AcquireFinished()); }
int GetServerAcquireError(lua_State* L) { return LUI_ReturnInt(L, ServerAcquire_GetError()); }
int GetDataCenterId(lua_State* L) { return LUI_ReturnInt(L, ServerAcquire_GetDataCenterId()); }
int IsDataCenterForced(lua_State* L) { return LUI_ReturnBool(L, ServerAcquire_IsDataCenterForced()); }
int IsDataCenterPingActive(lua_State* L) {
  return LUI_ReturnBool(L, ServerAcquire_GetDataCenterPingState() == DATA_CENTER_PINGING);
}

// Hosting capability.

int MaxPlayers() { return Dvar_GetIntByHash(Dvar_HashName("party_maxplayers")); }
int IsHostingEnabled(lua_State* L) { return LUI_ReturnBool(L, Live_IsHostingEnabled()); }
int GetNatType(lua_State* L) { return LUI_ReturnInt(L, Live_GetNatType()); }
int IsCpuSpeedSufficient(lua_State* L) {
  SysInfo info;
  Sys_GetSystemInfo(&info);
  return LUI_ReturnBool(L, info.configureGHz >= Party_GetRequiredCpuRating(MaxPlayers()));
}
int IsBandwidthSufficient(lua_State* L) {
  const int required = Party_GetRequiredBandwidth(MaxPlayers());
  return LUI_ReturnBool(L, required <= 0 || Live_GetUploadBandwidth() >= static_cast<uint32_t>(required));
}
int CanCreateAuthTickets(lua_State* L) { return LUI_ReturnBool(L, P2PAuth_CanCreateTickets()); }
int IsPlaylistAlwaysSearch(lua_State* L) {
  const int controller = IntArgOf(L, 1, 1);
  const int number = Dvar_GetIntByHash(Dvar_HashName("playlist"));
  return LUI_ReturnBool(L, Playlist_IsAlwaysSearch(controller, Playlist_GetIndexFromNumber(controller, number)));
}

// Logging and diagnostics.

int LogStateMachineTransition(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  Matchmaking_LogStateTransition(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2));
  return 0;
}
int LogEvent(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int eventId = LUI_ToIntArg(L, 1);
  const char* message = LUI_ToStringArg(L, 2);
  Matchmaking_LogEvent(eventId, message ? message : "");
  return 0;
}
int GetLiveDebuggingInfo(lua_State* L) {
  char text[LUI_DEBUG_TEXT_SIZE];
  lua_newtable(L);
  const PartyData* party = Party_GetActive();
  const int host = Party_GetHostIndex(party);
  snprintf(text, sizeof(text), "%s(%" PRIu64 ")", Party_GetMemberName(party, host), Party_GetMemberXuid(party, host));
  LUI_SetFieldString("host", text, L);
  LUI_SetFieldString("joinable", Live_IsJoinable() ? "YES" : "NO", L);
  const int skill = Matchmaking_GetLobbySkill(Lobby(), Dvar_GetIntByHash(MATCHMAKING_DVAR_SKILL_MODE));
  LUI_SetFieldInt("skill", skill, L);
  LUI_SetFieldInt("skillBucket", Matchmaking_GetSkillBucket(skill), L);
  LUI_SetFieldInt("advertBucket", Mm().advertBucket, L);
  if (Party_LobbyHostingFlag()) {
    if (Party_LobbyUsesAcquiredServer()) LUI_SetFieldInt("dataCenter", Party_GetServerDataCentre(Lobby()), L);
    if (Matchmaking_IsSkillMatchingInForce()) {
      int low = 0, high = 0;
      Matchmaking_GetSkillRange(&low, &high);
      snprintf(text, sizeof(text), "[%i, %i]", low, high);
      LUI_SetFieldString("skillRange", text, L);
    }
  }
  if (Sys_IsMainThread()) LUI_SetFieldString("matchmakingStatus", Matchmaking_GetDebugState(), L);
  return 1;
}

constexpr LUILibraryRow kMatchmakingRows[] = {
    {"StartSearch", StartSearch},
    {"CancelSearch", CancelSearch},
    {"IsSearchComplete", IsSearchComplete},
    {"GetSearchResultCount", GetSearchResultCount},
    {"GetSearchTime", GetSearchTime},
    {"GetSearchStartTime", GetSearchStartTime},
    {"GetSearchEndTime", GetSearchEndTime},
    {"GetSearchRandomDelay", GetSearchRandomDelay},
    {"GetActiveResultCount", GetActiveResultCount},
    {"ClearActiveResult", ClearActiveResult},
    {"StartQos", StartQos},
    {"CancelQos", CancelQos},
    {"IsQosComplete", IsQosComplete},
    {"GetQosResultCount", GetQosResultCount},
    {"GetQosTime", GetQosTime},
    {"JoinNextSession", JoinNextSession},
    {"IsJoinComplete", IsJoinComplete},
    {"GetJoinResult", GetJoinResult},
    {"UpdateTimeline", UpdateTimeline},
    {"IndexPingTimeline", IndexPingTimeline},
    {"EndOfPingTimeline", EndOfPingTimeline},
    {"IndexPingDisparityTimeline", IndexPingDisparityTimeline},
    {"IndexSkillTimeline", IndexSkillTimeline},
    {"GetSkillBackoff", GetSkillBackoff},
    {"SetSkillBackoff", SetSkillBackoff},
    {"ResetSkillBackoff", ResetSkillBackoff},
    {"SetOnboardingTimeout", SetOnboardingTimeout},
    {"SetInitialLobbySkill", SetInitialLobbySkill},
    {"IsSessionInitialized", IsSessionInitialized},
    {"IsSessionBusy", IsSessionBusy},
    {"IsLobbyJoinActive", IsLobbyJoinActive},
    {"IsLobbyMigrationActive", IsLobbyMigrationActive},
    {"IsHostMigrationActive", IsHostMigrationActive},
    {"IsMinPlayersReady", IsMinPlayersReady},
    {"IsTeamBalancingReady", IsTeamBalancingReady},
    {"IsCoopReady", LUI_Stub_PushTrue},
    {"IsGameStarting", IsGameStarting},
    {"AreWeHost", AreWeHost},
    {"MigrateBeforeSearch", MigrateBeforeSearch},
    {"IsSteamSessionBad", IsSteamSessionBad},
    {"IsServerAssigned", IsServerAssigned},
    {"IsServerDedicated", IsServerDedicated},
    {"IsServerListen", IsServerListen},
    {"IsServerAdvertised", IsServerAdvertised},
    {"AssignServer", AssignServer},
    {"ClearServer", ClearServer},
    {"AdvertiseServer", AdvertiseServer},
    {"AnyAvailableDataCenters", AnyAvailableDataCenters},
    {"ResetServerAcquire", ResetServerAcquire},
    {"StartServerAcquire", StartServerAcquire},
    {"IsServerAcquireIdle", IsServerAcquireIdle},
    {"IsServerAcquireComplete", IsServerAcquireComplete},
    {"GetServerAcquireError", GetServerAcquireError},
    {"GetDataCenterId", GetDataCenterId},
    {"IsDataCenterForced", IsDataCenterForced},
    {"IsDataCenterPingActive", IsDataCenterPingActive},
    {"IsHostingEnabled", IsHostingEnabled},
    {"GetNatType", GetNatType},
    {"IsCpuSpeedSufficient", IsCpuSpeedSufficient},
    {"IsBandwidthSufficient", IsBandwidthSufficient},
    {"CanCreateAuthTickets", CanCreateAuthTickets},
    {"IsPlaylistAlwaysSearch", IsPlaylistAlwaysSearch},
    {"Printf", LUI_Stub_NoResults},
    {"LogStateMachineTransition", LogStateMachineTransition},
    {"LogEvent", LogEvent},
    {"GetLiveDebuggingInfo", GetLiveDebuggingInfo},
    {nullptr, nullptr},
};
static_assert(sizeof(kMatchmakingRows) / sizeof(kMatchmakingRows[0]) == LUI_MATCHMAKING_ROW_COUNT + 1);

}  // namespace

const LUILibraryRow* LUI_GetMatchmakingRows() { return kMatchmakingRows; }

void LUI_RegisterLobbySetupDvars() {
  Matchmaking_RegisterDvars();
  Dvar_RegisterInt(Dvar_HashName("party_minplayers"), "party_minplayers", 1, 1, 18, 0);
  Dvar_RegisterInt(Dvar_HashName("party_maxplayers"), "party_maxplayers", 18, 1, 18, 0);
  Dvar_RegisterInt(Dvar_HashName("playlist"), "playlist", 0, 0, PLAYLIST_MAX_RECORDS, 0);
  Dvar_RegisterInt(0xA103C280, "lui_max_prestige", 0, 0, 1000, 0);
  Dvar_RegisterString(Dvar_HashName("ui_mapvote_entrya_mapname"), "ui_mapvote_entrya_mapname", "", 0);
  Dvar_RegisterString(Dvar_HashName("ui_mapvote_entryb_mapname"), "ui_mapvote_entryb_mapname", "", 0);
}
