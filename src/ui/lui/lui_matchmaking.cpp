// The Matchmaking rows: the primitives the UI's matchmaking script searches, probes, joins,
// relaxes its limits, asks about the lobby and its server, and logs through. The module does
// the work; the rows check the argument counts (values are read without a type test).

#include <cinttypes>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_host.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/data_centre_ping.h"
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

// Gives the matchmaking script its steps as small functions and keeps no changing state of its
// own; search, QoS, join and server state live in the modules it calls. The script starts a stage,
// polls its completion row, then reads its results: search, then QoS, then JoinNextSession, with
// separate rows for acquiring a server. Helpers check the argument count before reading a value,
// while most plain queries ignore their arguments. The lobby rows look at the party instance
// returned by Lobby(). LUI_RegisterLobbySetupDvars registers the player limits and playlist number
// that several rows look up by hash.
constexpr int LUI_DEBUG_TEXT_SIZE = 96;

// A const reference to the module's own globals, so the rows below see current values and cannot
// change them.
const MatchmakingSearchGlobals& Mm() { return *Matchmaking_GetSearchGlobals(); }

// Exactly count arguments, then the first read as a number (0 when it is none).
int IntArgOf(lua_State* L, int count, int index) {
  // The count is checked first, so the index must lie between 1 and count to name an argument that
  // is there.
  LUI_CheckArgCount(L, count);
  return LUI_ToIntArg(L, index);
}

// The callers below use it only for the count check and return their own 0.
int NoArgs(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return 0;
}


// Search.

int StartSearch(lua_State* L) {
  Matchmaking_StartSearchForController(IntArgOf(L, 1, 1));
  return 0;
}
int CancelSearch(lua_State* L) {
  // The argument is required but its value is dropped; the cancel applies to the search as a
  // whole.
  IntArgOf(L, 1, 1);
  Matchmaking_CancelSearch();
  return 0;
}
int IsSearchComplete(lua_State* L) { return LUI_ReturnBool(L, Matchmaking_IsSearchComplete()); }
int GetSearchResultCount(lua_State* L) { return LUI_ReturnInt(L, Matchmaking_GetResultCount()); }
// The value is passed on as a signed 32-bit number, so an unsigned 0x80000000 would go on as
// -2147483648.
int GetSearchTime(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Matchmaking_GetSearchTime())); }
// Start, end and delay come straight from the search globals, while the elapsed time above is
// asked of the module.
int GetSearchStartTime(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Mm().searchStartTime)); }
int GetSearchEndTime(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Mm().searchEndTime)); }
int GetSearchRandomDelay(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Mm().searchRandomDelay)); }
int GetActiveResultCount(lua_State* L) { return LUI_ReturnInt(L, Matchmaking_GetActiveResultCount()); }
int ClearActiveResult(lua_State* L) {
  Matchmaking_ClearActiveResult(IntArgOf(L, 1, 1));
  return 0;
}

// QoS.

int StartQos(lua_State* L) {
  Matchmaking_StartQos(IntArgOf(L, 1, 1));
  return 0;
}
int CancelQos(lua_State* L) {
  // As with CancelSearch, one argument must be passed although it is not used.
  IntArgOf(L, 1, 1);
  Matchmaking_CancelQos();
  return 0;
}
int IsQosComplete(lua_State* L) { return LUI_ReturnBool(L, Matchmaking_IsQosComplete()); }
int GetQosResultCount(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Matchmaking_GetQosResultCount())); }
int GetQosTime(lua_State* L) { return LUI_ReturnInt(L, static_cast<int32_t>(Matchmaking_GetQosTime())); }

// Join.

int JoinNextSession(lua_State* L) {
  // Read before a session is taken, so a wrong argument count raises without touching the result
  // list.
  const int controller = IntArgOf(L, 1, 1);
  const MatchmakingSearchRecord* result = Matchmaking_JoinNextSession();
  // False means either that no session was left to try or that the party host code did not take
  // the join. After true, the script polls IsJoinComplete.
  return LUI_ReturnBool(L, result && PartyHost_JoinSearchResult(Party_GetLobbyParty(), controller, result));
}
// Only the negation of an active join, so it is also true when none was ever started.
int IsJoinComplete(lua_State* L) { return LUI_ReturnBool(L, !PartyJoin_IsActive()); }
// Derived from the hosting flag: a player who is not the host counts as having joined someone
// else's lobby. It says something about a join only once IsJoinComplete is true.
int GetJoinResult(lua_State* L) { return LUI_ReturnBool(L, !Party_LobbyHostingFlag()); }

// Timelines and skill.

// The timeline key of the two arguments: elapsed time, then the timeline index.
uint64_t TimelineKeyOf(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  // The order is swapped on purpose: the script passes time then index, the key takes index then
  // time. A call with (5000, 2) builds the key from 2 and 5000.
  return Matchmaking_TimelineKey(LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 1));
}

int UpdateTimeline(lua_State* L) {
  Matchmaking_SetTimeline(TimelineKeyOf(L));
  return 0;
}
// The mask keeps the low byte, so the script sees 0 to 255. A result of -1 would arrive as 255.
int IndexPingTimeline(lua_State* L) { return LUI_ReturnInt(L, Matchmaking_IndexPingTimeline(TimelineKeyOf(L)) & 0xff); }
int EndOfPingTimeline(lua_State* L) { return LUI_ReturnBool(L, Matchmaking_EndOfPingTimeline(TimelineKeyOf(L))); }
int IndexPingDisparityTimeline(lua_State* L) {
  return LUI_ReturnInt(L, Matchmaking_IndexPingDisparityTimeline(TimelineKeyOf(L)) & 0xff);
}
// No mask here, unlike the two ping rows, so a value outside one byte or below zero passes through
// whole.
int IndexSkillTimeline(lua_State* L) { return LUI_ReturnInt(L, Matchmaking_IndexSkillTimeline(TimelineKeyOf(L))); }
int GetSkillBackoff(lua_State* L) {
  const uint64_t key = TimelineKeyOf(L);
  return LUI_ReturnInt(L, Matchmaking_GetSkillBackoff(key));
}
int SetSkillBackoff(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  // Through the float: 0xFFFFFFFF arrives as -1, which is the same bits.
  Matchmaking_SetSkillBackoff(static_cast<uint32_t>(LUI_ToIntArg(L, 1)));
  return 0;
}
int ResetSkillBackoff(lua_State* L) {
  NoArgs(L);
  Matchmaking_ResetSkillBackoff();
  return 0;
}
int SetOnboardingTimeout(lua_State* L) {
  NoArgs(L);
  Matchmaking_SetOnboardingTimeout();
  return 0;
}
int SetInitialLobbySkill(lua_State*) {
  Matchmaking_SetInitialLobbySkill();
  return 0;
}

// Lobby and host state.

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }

int IsSessionInitialized(lua_State* L) {
  // The session is examined only when the online service is ready; both must hold for true.
  return LUI_ReturnBool(L, Live_IsOnlineReady() && Session_IsSetUp(Party_GetSession(Lobby())));
}
int IsSessionBusy(lua_State* L) { return LUI_ReturnBool(L, Session_IsBusy(Party_GetSession(Lobby()))); }
int IsLobbyJoinActive(lua_State* L) {
  // Either condition is enough: someone joined recently, or the party still waits for members.
  return LUI_ReturnBool(L, Party_HasRecentJoiner(Lobby()) || Party_IsWaitingForMembers(Lobby()));
}
// Reports a party join in progress, the exact opposite of IsJoinComplete. A change of host is what
// IsHostMigrationActive asks about.
int IsLobbyMigrationActive(lua_State* L) { return LUI_ReturnBool(L, PartyJoin_IsActive()); }
int IsHostMigrationActive(lua_State* L) { return LUI_ReturnBool(L, Party_IsMigrating(Lobby())); }
int IsMinPlayersReady(lua_State* L) {
  // The limit is read from the dvar on each call, so a change takes effect at once. With the
  // registered default of 1, one counted member is enough.
  return LUI_ReturnBool(L, Party_CountMembersIfRunning(Lobby()) >= Dvar_GetIntByHash(Dvar_HashName("party_minplayers")));
}
int IsTeamBalancingReady(lua_State* L) { return LUI_ReturnBool(L, Party_IsTeamBalancingReady(Lobby())); }
// A start time of 0 means that no start is scheduled.
int IsGameStarting(lua_State* L) { return LUI_ReturnBool(L, Party_GetMatchStartTime(Lobby()) > 0); }
int AreWeHost(lua_State* L) { return LUI_ReturnBool(L, Party_LobbyHostingFlag()); }
int MigrateBeforeSearch(lua_State* L) {
  // IntArgOf insists on exactly one argument, so that argument is the top of the stack when the
  // row returns 1.
  PartyHost_MigrateBeforeSearch(Lobby(), IntArgOf(L, 1, 1));
  // Nothing pushed: the caller receives its own argument back.
  return 1;
}
int IsSteamSessionBad(lua_State* L) {
  const int index = IntArgOf(L, 1, 1);
  // An index at or past the result count yields no record, and the row then answers false.
  const MatchmakingSearchRecord* record = index < Matchmaking_GetResultCount() ? Matchmaking_GetRecord(index) : nullptr;
  uint64_t lobbyId = 0;
  // The key is a byte array, so its first eight bytes are copied into the integer; reading it
  // through a cast pointer could break alignment and aliasing rules.
  if (record) memcpy(&lobbyId, record->session.keyId, sizeof(lobbyId));
  return LUI_ReturnBool(L, record && QZSteam_IsLobbyIdBad(lobbyId));
}

// Server assignment.

int IsServerAssigned(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned()); }
// This row and IsServerListen split the assigned case: with a server exactly one of them is true,
// without one both are false.
int IsServerDedicated(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned() && Party_LobbyUsesAcquiredServer()); }
int IsServerListen(lua_State* L) { return LUI_ReturnBool(L, Party_HasServerAssigned() && !Party_LobbyUsesAcquiredServer()); }
// Advertised means joinable here; AdvertiseServer below is the row that sets that state.
int IsServerAdvertised(lua_State* L) { return LUI_ReturnBool(L, Live_IsJoinable()); }
int AssignServer(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  // The second value is cut to its low 16 bits, so 65537 would become 1.
  Matchmaking_AssignServer(LUI_ToIntArg(L, 1), static_cast<uint16_t>(LUI_ToIntArg(L, 2)));
  return 0;
}
int ClearServer(lua_State* L) {
  Matchmaking_ClearServer(IntArgOf(L, 1, 1));
  return 0;
}
int AdvertiseServer(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  // The text is a fixed label for this caller, not something the script supplies.
  Live_SetJoinable(LUI_ToIntArg(L, 1), LUI_ToBoolArg(L, 2), "advertise server");
  return 0;
}

// Server acquisition and data centres.

int AnyAvailableDataCenters(lua_State* L) {
  // Takes no key from the script, unlike the index rows, but uses the timeline held by the
  // matchmaking module, which UpdateTimeline sets.
  return LUI_ReturnBool(L, Matchmaking_AnyAvailableDataCenters(Matchmaking_GetTimeline()));
}
int ResetServerAcquire(lua_State*) {
  ServerAcquire_Reset();
  return 0;
}
int StartServerAcquire(lua_State* L) {
  // After this the script polls IsServerAcquireComplete before it reads the error or the data
  // centre id.
  ServerAcquire_Start(IntArgOf(L, 1, 1));
  return 0;
}
int IsServerAcquireIdle(lua_State* L) { return LUI_ReturnBool(L, ServerAcquire_IsIdle()); }
int IsServerAcquireComplete(lua_State* L) { return LUI_ReturnBool(L, ServerAcquire_IsComplete()); }
// The error goes out as a bare number, so scripts depend on the numeric values of the enum;
// renumbering it changes what they see.
int GetServerAcquireError(lua_State* L) { return LUI_ReturnInt(L, static_cast<int>(ServerAcquire_GetError())); }
int GetDataCenterId(lua_State* L) { return LUI_ReturnInt(L, ServerAcquire_GetDataCentreId()); }
int IsDataCenterForced(lua_State* L) { return LUI_ReturnBool(L, DataCentrePing_IsForced()); }
// True only during the pinging state itself, so false can mean not yet started as well as
// finished.
int IsDataCenterPingActive(lua_State* L) { return LUI_ReturnBool(L, DataCentrePing_GetState() == Pinging); }

// Hosting capability.

int MaxPlayers() { return Dvar_GetIntByHash(Dvar_HashName("party_maxplayers")); }
int IsHostingEnabled(lua_State* L) { return LUI_ReturnBool(L, Live_IsHostingEnabled()); }
int GetNatType(lua_State* L) { return LUI_ReturnInt(L, Live_GetNatType()); }
int IsCpuSpeedSufficient(lua_State* L) {
  SysInfo info;
  Sys_GetSystemInfo(&info);
  // The requirement depends on the party_maxplayers dvar, so raising that limit can turn this
  // answer to false. A speed equal to the requirement passes.
  return LUI_ReturnBool(L, static_cast<float>(info.configureGHz) >= Party_GetRequiredCpuCapacity(MaxPlayers()));
}
int IsBandwidthSufficient(lua_State* L) {
  const int required = Party_GetRequiredBandwidth(MaxPlayers());
  // A requirement of zero or less passes at once. The test must come before the cast, because -1
  // as an unsigned number is 4294967295 and no upload rate would reach it.
  return LUI_ReturnBool(L, required <= 0 || Live_GetUploadBandwidth() >= static_cast<uint32_t>(required));
}
int CanCreateAuthTickets(lua_State* L) { return LUI_ReturnBool(L, P2PAuth_CanCreateTickets()); }
int IsPlaylistAlwaysSearch(lua_State* L) {
  const int controller = IntArgOf(L, 1, 1);
  const int number = Dvar_GetIntByHash(Dvar_HashName("playlist"));
  // The dvar holds a playlist number, while the query wants an index, so the number is translated
  // first, for the same controller.
  return LUI_ReturnBool(L, Playlist_IsAlwaysSearch(controller, Playlist_GetIndexFromNumber(controller, number)));
}

// Logging and diagnostics.

int LogStateMachineTransition(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  MatchmakingLog_StateTransition(LUI_ToIntArg(L, 1), LUI_ToIntArg(L, 2));
  return 0;
}
int LogEvent(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int eventId = LUI_ToIntArg(L, 1);
  const char* message = LUI_ToStringArg(L, 2);
  // The argument's type is not tested, so the text may be null; the log gets an empty string
  // instead.
  MatchmakingLog_Event(eventId, message ? message : "");
  return 0;
}
int GetLiveDebuggingInfo(lua_State* L) {
  char text[LUI_DEBUG_TEXT_SIZE];
  // The table is created first and stays on the stack while the fields are set, so it is the
  // single result at the end.
  lua_newtable(L);
  const PartyData* party = Party_GetActive();
  const int host = Party_GetHostIndex(party);
  // The id needs at most 20 digits, two brackets and the terminator, which leaves 73 characters
  // for the name. With a longer name the end of the id is cut, never the buffer overrun.
  snprintf(text, sizeof(text), "%s(%" PRIu64 ")", Party_GetMemberName(party, host), Party_GetMemberXuid(party, host));
  LUI_SetFieldString("host", text, L);
  LUI_SetFieldString("joinable", Live_IsJoinable() ? "YES" : "NO", L);
  const int skill = Matchmaking_GetLobbySkill();
  LUI_SetFieldInt("skill", skill, L);
  // Computed from the lobby skill just read, while advertBucket is the tier the module reports for
  // itself, so the two can differ.
  LUI_SetFieldInt("skillBucket", Matchmaking_GetSkillTierOfSkill(skill), L);
  LUI_SetFieldInt("advertBucket", static_cast<int>(Matchmaking_GetSkillTier()), L);
  // The data centre and skill range are added for the host only, and each under its own condition,
  // so the script must expect either field to be nil.
  if (Party_LobbyHostingFlag()) {
    if (Party_LobbyUsesAcquiredServer()) LUI_SetFieldInt("dataCenter", Party_GetServerDataCentre(Lobby()), L);
    if (Matchmaking_IsSkillMatchingActive()) {
      int low = 0, high = 0;
      Matchmaking_GetSkillWindow(&low, &high);
      // The buffer that held the host text can be reused because Lua keeps its own copy of a
      // string.
      snprintf(text, sizeof(text), "[%i, %i]", low, high);
      LUI_SetFieldString("skillRange", text, L);
    }
  }
  // The debug state is read only on the main thread; from another thread the field is simply
  // absent.
  if (Sys_IsMainThread()) LUI_SetFieldString("matchmakingStatus", Matchmaking_GetDebugState(), L);
  return 1;
}

// A constant expression, so its length can be checked below. IsCoopReady is bound to a stub that
// pushes true, and Printf to one that returns nothing, so scripts can call both.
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
// The extra one is the closing null pair. Adding or removing a row without changing
// LUI_MATCHMAKING_ROW_COUNT stops the build here.
static_assert(sizeof(kMatchmakingRows) / sizeof(kMatchmakingRows[0]) == LUI_MATCHMAKING_ROW_COUNT + 1);

}  // namespace

// The table has static storage, so the pointer stays valid for the life of the program.
const LUILibraryRow* LUI_GetMatchmakingRows() { return kMatchmakingRows; }

void LUI_RegisterLobbySetupDvars() {
  Matchmaking_RegisterDvars();
  // The numbers are default, minimum and maximum. Both limits share the range 1 to 18, and nothing
  // here keeps the minimum below the maximum.
  Dvar_RegisterInt(Dvar_HashName("party_minplayers"), "party_minplayers", 1, 1, 18, 0);
  Dvar_RegisterInt(Dvar_HashName("party_maxplayers"), "party_maxplayers", 18, 1, 18, 0);
  // Read by IsPlaylistAlwaysSearch as a playlist number, not as an index.
  Dvar_RegisterInt(Dvar_HashName("playlist"), "playlist", 0, 0, PLAYLIST_MAX_RECORDS, 0);
  // The key is given as a literal instead of being hashed from the name, so changing the name
  // string alone would not change the key.
  Dvar_RegisterInt(0xA103C280, "lui_max_prestige", 0, 0, 1000, 0);
  Dvar_RegisterString(Dvar_HashName("ui_mapvote_entrya_mapname"), "ui_mapvote_entrya_mapname", "", 0);
  Dvar_RegisterString(Dvar_HashName("ui_mapvote_entryb_mapname"), "ui_mapvote_entryb_mapname", "", 0);
}
