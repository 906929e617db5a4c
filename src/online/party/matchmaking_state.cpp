/*
 * Keeps one record of the public search and turns party and match events into changes of it, most
 * of them paired with an event for the UI scripts. Start raises both flags, a match start drops
 * only the searching flag, a match end raises it again, and Stop wipes the record. The match,
 * lobby and disconnect handlers return at once while the record is not active, so a Start has to
 * come first. The frame step drives qos during a search and the server's advertising at other
 * times. Questions to the scripts go out through the hooks.
 */
#include "online/party/matchmaking_state.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_timeline.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_session.h"

namespace {

struct MatchmakingStateGlobals {
  MatchmakingData data;
  MatchmakingHooks hooks;
  char debugText[MATCHMAKING_DEBUG_STATE_SIZE];
};
MatchmakingStateGlobals s_state;

// Wipes the record but not the hooks, which therefore survive Init, Start and Stop.
void ClearData() { memset(&s_state.data, 0, sizeof(s_state.data)); }

void ClearSearchAndQos() {
  Matchmaking_ClearSearch();
  Matchmaking_ClearQos();
}

bool OnlinePublicGame() { return Live_IsPublicOnlineMatch(); }

// Advertising goes through the platform, which ignores a value the flag already has.
void Advertise(int controller, bool on, const char* reason) { Live_SetServerAdvertised(controller, on, reason); }

bool LobbyUsesServerAcquisition() {
  const PartyData* lobby = Party_GetLobbyParty();
  return !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) && lobby && lobby->usesServerAcquisition;
}

// Only the lobby's host touches the flag, and a connected client or a starting map leaves it as it
// stands. An unset hook counts as false here, so without hooks the flag simply follows
// LobbyUsesServerAcquisition.
void UpdateAdvertising(int controller) {
  const PartyData* lobby = Party_GetLobbyParty();
  if (!lobby || !lobby->hosting) return;
  const MatchmakingHooks& h = s_state.hooks;
  if ((h.isClientConnected && h.isClientConnected()) || (h.isMapStarting && h.isMapStarting())) return;
  Advertise(controller, LobbyUsesServerAcquisition(), "");
}

}  // namespace

const MatchmakingData* Matchmaking_GetData() { return &s_state.data; }
void Matchmaking_SetHooks(const MatchmakingHooks& hooks) { s_state.hooks = hooks; }

int Matchmaking_CallScriptInt(const char* name) {
  return s_state.hooks.callGlobalInt ? s_state.hooks.callGlobalInt(name) : 0;
}
bool Matchmaking_CallScriptBool(const char* name) {
  return s_state.hooks.callGlobalBool && s_state.hooks.callGlobalBool(name);
}

void Matchmaking_RaiseEvent(int controller, const char* event, const MatchmakingUiField* fields, int count) {
  if (s_state.hooks.sendEvent) s_state.hooks.sendEvent(controller, event, fields, count);
}

void Matchmaking_Notify(int controller, const char* event) {
  // The field lives on this stack frame, so a sendEvent hook that wants it after the call has to
  // copy it.
  const MatchmakingUiField field = {"controller", controller};
  Matchmaking_RaiseEvent(controller, event, &field, 1);
}

void Matchmaking_Init() {
  Matchmaking_RegisterPingSettings();
  ClearSearchAndQos();
  ClearData();
  Dvar_RegisterInt(Dvar_HashName("mm_datacenter_count_max"), "mm_datacenter_count_max", 5, 0, 5, 0);
}

void Matchmaking_Start(int controller) {
  if (!OnlinePublicGame()) return;
  ClearSearchAndQos();
  ClearData();
  // These writes must follow ClearData, which would zero them. The event goes last, so a script
  // that asks back from it finds the search already on.
  s_state.data.startTime = Sys_GetTimeMs();
  s_state.data.active = 1;
  s_state.data.searching = 1;
  Matchmaking_Notify(controller, "matchmaking_start");
}

void Matchmaking_Stop(int controller) {
  // The flag is read before ClearData drops it. The server is cleared outside this branch because
  // a started match has searching at 0 and still needs it.
  if (s_state.data.searching) {
    Matchmaking_CancelSearch();
    Matchmaking_CancelQos();
    Matchmaking_Notify(controller, "matchmaking_stop");
  }
  Matchmaking_ClearServer(controller);
  ClearSearchAndQos();
  ClearData();
}

void Matchmaking_Frame(int controller) {
  if (!s_state.data.active) return;
  // A started match keeps active at 1 with searching at 0, which is how the advertising branch is
  // reached.
  if (s_state.data.searching) {
    Matchmaking_QosFrame(controller);
    Matchmaking_Notify(controller, "matchmaking_update");
  } else {
    UpdateAdvertising(controller);
  }
}

void Matchmaking_OnMatchStarted(int controller) {
  if (!s_state.data.active) return;
  // Active stays set, otherwise OnMatchEnded would return early and the search could not resume.
  s_state.data.searching = 0;
  MatchmakingLog_MatchStarting(Party_GetLobbyParty());
  Matchmaking_Notify(controller, "matchmaking_matchstarted");
}

void Matchmaking_OnMatchEnded(int controller) {
  if (!s_state.data.active) return;
  // The clock starts over for the next search, while the timeline key and ping type carry on from
  // the last one.
  s_state.data.startTime = Sys_GetTimeMs();
  if (LobbyUsesServerAcquisition()) Advertise(controller, true, "match ended");
  s_state.data.searching = 1;
}

void Matchmaking_OnHostMigrated(const PartyData* party, int controller) {
  if (!party || !Party_IsLobbyInstance(party) || !OnlinePublicGame()) return;
  Matchmaking_Notify(controller, "matchmaking_hostmigrated");
  if (party->hostSlot >= 0 && party->hostSlot < PARTY_MEMBER_SLOTS) {
    MatchmakingLog_HostMigrated(party->members[party->hostSlot].xuid);
  }
  if (party->hosting) Matchmaking_Start(controller);
  // Overrides the 1 that Start has just set: a new host searches only if its lobby is also running
  // and in use. On a member that is not hosting this always gives 0, and active is left alone.
  s_state.data.searching = party->running && party->hosting && party->inUse ? 1 : 0;
}

void Matchmaking_OnLobbyMigrated(int controller) {
  if (!s_state.data.active) return;
  // Stop runs first, so during a search the scripts receive matchmaking_stop before
  // matchmaking_lobbymigrated.
  Matchmaking_Stop(controller);
  Matchmaking_Notify(controller, "matchmaking_lobbymigrated");
}

void Matchmaking_OnServerDisconnected(int controller) {
  if (!s_state.data.active) return;
  Matchmaking_ClearServer(controller);
  Matchmaking_Notify(controller, "matchmaking_serverdisconnected");
}

bool Matchmaking_IsSearching() { return s_state.data.searching != 0; }
// With no callGlobalInt hook the answer is 0, which equals the idle state, so a missing UI reads
// as idle.
bool Matchmaking_IsIdle() { return Matchmaking_CallScriptInt("GetMatchmakingState") == MATCHMAKING_STATE_IDLE; }
// Started, and the scripts report a state other than idle.
bool Matchmaking_IsActive() { return s_state.data.active && !Matchmaking_IsIdle(); }
bool Matchmaking_IsInDedicatedServerSpace() { return Matchmaking_CallScriptBool("IsInDedicatedServerSpace"); }

const char* Matchmaking_StateName(int state) {
  // Indexed by MatchmakingState, so the order here has to match the enum.
  static const char* const names[] = {"IDLE", "SEARCHING", "ACQUIRING", "QOSING", "JOINING", "STARTING"};
  return state >= 0 && state < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[state] : "unknown";
}
const char* Matchmaking_SpaceName(int space) {
  static const char* const names[] = {"NONE", "DEDICATED", "LISTEN"};
  return space >= 0 && space < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[space] : "unknown";
}

const char* Matchmaking_GetDebugState() {
  if (!s_state.data.searching) return "INACTIVE";
  const int state = Matchmaking_CallScriptInt("GetMatchmakingState");
  const int space = Matchmaking_CallScriptInt("GetMatchmakingSpace");
  // The text sits in one shared buffer, so the returned pointer shows the newest call's result.
  snprintf(s_state.debugText, sizeof(s_state.debugText), "%s %s", Matchmaking_StateName(state),
           Matchmaking_SpaceName(space));
  return s_state.debugText;
}

void Matchmaking_SetTimeline(uint64_t key) { s_state.data.timeline = key; }
uint64_t Matchmaking_GetTimeline() { return s_state.data.timeline; }

int Matchmaking_GetSecondsSinceStart() {
  // The 32-bit difference is read as signed, so a clock that wraps still works: a start at
  // 0xFFFFFC18 and a present time of 1000 are 2000 ms apart, giving 2.
  return static_cast<int>(static_cast<int32_t>(Sys_GetTimeMs() - s_state.data.startTime) / 1000);
}

uint8_t Matchmaking_GetLobbyPing() {
  const PartyData* lobby = Party_GetLobbyParty();
  PingList list{};
  list.hostPosition = -1;
  const uint32_t dataCenter = Party_LobbyGetDataCenterId();
  for (int slot = 0; lobby && slot < PARTY_MEMBER_SLOTS; slot++) {
    const PartyMember& m = lobby->members[slot];
    if (m.status != PARTY_STATUS_PRESENT) continue;
    // The host's place is its index among the present members, not its slot: with slots 0, 2 and 5
    // present and the host in slot 5, it is 2. It must be taken before count moves on.
    if (slot == lobby->hostSlot) list.hostPosition = static_cast<int8_t>(list.count);
    list.pings[list.count++] = Matchmaking_MemberDataCenterPing(&m.info, dataCenter);
  }
  // Outside a search the last type the scripts gave is reused; after ClearData that is 0, the
  // weighted kind.
  if (s_state.data.searching) {
    s_state.data.lobbyPingType = static_cast<uint32_t>(Matchmaking_CallScriptInt("GetLobbyPingType"));
  }
  return Matchmaking_AggregatePing(static_cast<int>(s_state.data.lobbyPingType), &list);
}

// Same 1 to 255 range that Matchmaking_AggregatePing returns.
int Matchmaking_ClampPing(int value) { return value < 1 ? 1 : (value > 255 ? 255 : value); }

void Matchmaking_ResetStateForTest() {
  ClearData();
  memset(s_state.debugText, 0, sizeof(s_state.debugText));
}
