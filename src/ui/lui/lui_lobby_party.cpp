// The Lobby rows of party state and status: who hosts, whether the lobby searches, waits,
// counts down or rests between matches, the status lines, the intermission timer, the
// competitive rules and the rate at which the player enters lobbies.

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/platform/sys_time.h"
#include "online/party/party.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"
#include "online/platform/live_user.h"
#include "playerdata/match_rules.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_voice.h"

namespace {

// Reports the state of the lobby and the private party to the menus and carries out a few changes,
// such as opening the party or stopping the intermission timer. Most yes/no rows are small queries
// wrapped by BoolRow that read the two party instances afresh on each call. The status rows turn
// party state into a text or a widget number. The shared state is small: a ring of entry times,
// written by EnteredLobby and read by EnteringLobby, and a buffer for the status text. A script
// has to report its entries through EnteredLobby for EnteringLobby to see them.
constexpr int LOBBY_ENTRY_RING = 10;
constexpr int LOBBY_STATUS_TEXT_SIZE = 256;
constexpr const char* LOBBY_MIN_PLAYERS_DVAR = "party_minplayers";

// Search-widget states beyond the search's own 1-3.
constexpr int LOBBY_WIDGET_TEAMS_READY = 3;
constexpr int LOBBY_WIDGET_WAITING = 4;
constexpr int LOBBY_WIDGET_BETTER_HOST = 5;
constexpr int LOBBY_WIDGET_COUNTDOWN = 6;
constexpr int LOBBY_WIDGET_COUNTDOWN_SHOWN = 7;

// Zero-initialized as a global, so the ring starts with no valid entries. EnteredLobby maintains
// the three ring fields together.
struct LobbyPartyState {
  uint32_t entryTimes[LOBBY_ENTRY_RING];
  // Slot that the next entry overwrites; once the ring is full this is the oldest one.
  int nextEntry;
  int filled;  // entries written so far, at most the ring's size
  char statusText[LOBBY_STATUS_TEXT_SIZE];
};
LobbyPartyState s_lobbyParty;

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }
bool PrivateMatch() { return Dvar_GetBoolByHash(LOBBY_DVAR_PRIVATE_MATCH); }
// The flags word holds more than the state, so it has to be masked before it is compared with a
// PARTY_STATE value.
uint32_t LobbyState() { return Party_GetFlags(Lobby()) & PARTY_STATE_MASK; }

// The fallback of 2 matches the default under which LUI_RegisterLobbyDvars registers the setting.
int MinPlayers() {
  const Dvar* d = Dvar_FindByName(LOBBY_MIN_PLAYERS_DVAR);
  return d ? Dvar_GetInt(d) : 2;
}

// Reports at least 1, so a lobby that is not running still counts one player against the minimum.
int RunningCount() {
  const int count = Party_CountMembersIfRunning(Lobby());
  return count < 1 ? 1 : count;
}

// Serves both as a row that does nothing and as the argument check of other rows, which ignore its
// result.
int NoArgs(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return 0;
}

template <bool value>
int NoArgsBool(lua_State* L) {
  NoArgs(L);
  LUI_PushBool(L, value);
  return 1;
}

// The arguments are read for their checks and for the list. A position without a member returns no
// value; a present member is reported as not ready.
int GetMemberReadyUpFlag(lua_State* L) {
  if (LobbyMember_ReadArgs(L, 3).list == LOBBY_LIST_NONE) return 0;
  LUI_PushBool(L, false);
  return 1;
}

// The query is a template argument, so each one gets its own plain function that fits the row
// table. Script arguments are ignored.
template <bool (*query)()>
int BoolRow(lua_State* L) {
  LUI_PushBool(L, query());
  return 1;
}

bool InPrivateParty() { return Party_IsInUse(Private()); }
bool PrivatePartyHost() { return Party_IsHosting(Private()); }
// Also true when no party exists, because its count is then below 2.
bool AloneInPrivateParty() { return Party_CountPresentMembers(Private()) < 2; }
// Inferred from a missing start time in a match that is not private; the search state itself is
// not consulted.
bool Searching() { return Party_GetMatchStartTime(Lobby()) == 0 && !PrivateMatch(); }
bool UsingTRZRules() { return Party_IsUsingTrzRules(Lobby()); }
bool ReadyToStart() { return Party_IsInUse(Lobby()) && LobbyState() == PARTY_STATE_COUNTDOWN; }
bool ClientsUpToDate() {
  return Party_IsInUse(Lobby()) && Party_LobbyHostingFlag() && Party_AreClientsUpToDate(Lobby());
}
// An active lobby decides alone. The private party is asked just when the lobby is not active.
bool HostWaitingOnMembers() {
  if (Party_LobbyIsActive()) return Party_IsWaitingForMembers(Lobby());
  return Party_IsActive(Private()) && Party_IsWaitingForMembers(Private());
}
bool PrivatePartyHostInLobby() {
  if (!Party_IsInUse(Private())) return false;
  const PartyLobbyMember* host = Party_GetMember(Private(), Party_GetHostIndex(Private()));
  // Compares by player id, since the host's slot in the party says nothing about the slot in the
  // lobby. Id 0 is ruled out before the search.
  return host && host->playerId != 0 && Party_FindMemberByXuid(Lobby(), host->playerId) >= 0;
}
// Without an active lobby there is nothing to wait for. Otherwise the lobby must be out of
// intermission and have enough players: one player against a minimum of 2 gives false.
bool SafeToStartTransition() {
  if (!Party_LobbyIsActive()) return true;
  return LobbyState() != PARTY_STATE_INTERMISSION && RunningCount() >= MinPlayers();
}
bool IntermissionTimerOn() {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  return rules && rules->intermissionTimer != 0;
}

int GetHostName(lua_State* L) {
  const char* name = Party_IsInUse(Lobby()) ? Party_GetMemberName(Lobby(), Party_GetHostIndex(Lobby())) : "";
  LUI_PushString(L, name ? name : "");
  return 1;
}

int HowManyPlayersCanWeHost(lua_State* L) {
  NoArgs(L);
  LUI_PushInt(L, Party_GetHostablePlayerCount());
  return 1;
}

// The optional controller argument: the UI's current one when absent, -1 (refused) when it is
// not a number, is -1 itself or comes with more.
int OptionalController(lua_State* L) {
  const int argc = lua_gettop(L);
  if (argc == 0) return LobbyMember_CurrentController();
  if (argc > 1 || lua_type(L, 1) != LUA_TNUMBER) return -1;
  return LUI_ToIntArg(L, 1);
}

int IsPrivatePartyOpen(lua_State* L) {
  const int controller = OptionalController(L);
  // The sign test comes first, so a refused argument gives false and the profile is not read with
  // -1.
  LUI_PushBool(L, controller >= 0 && GamerProfile_IsPrivatePartyOpen(controller));
  return 1;
}

int TogglePrivatePartyOpen(lua_State* L) {
  const int controller = OptionalController(L);
  if (controller >= 0) GamerProfile_TogglePrivatePartyOpen(controller, false);
  return 0;
}

int GetNonPlayingLocalClientText(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_PushString(L, "");
  return 1;
}

int SetFiringRangeController(lua_State* L) {
  CL_FiringRangeController = LUI_ToIntArg(L, 1);
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  // Releases the keys of the client that runs the UI, which need not belong to the controller
  // passed in.
  CL_ReleaseAllKeys(client);
  return 0;
}

// The intermission rows act only in a private match whose lobby is hosted here.
bool HostsPrivateLobby() { return Party_IsInUse(Lobby()) && Party_LobbyHostingFlag() && PrivateMatch(); }

// Either value puts the lobby back into the waiting state, even when no match rules are active to
// store the choice. On a machine that does not host a private lobby the call changes nothing.
int UseIntermissionTimer(lua_State* L) {
  LUI_CheckBoolArg(L, 1);
  if (!HostsPrivateLobby()) return 0;
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->intermissionTimer = LUI_ToBoolArg(L, 1) ? 1 : 0;
  Party_SetLobbyState(Lobby(), PARTY_STATE_WAITING);
  return 0;
}

int StopIntermissionTimer(lua_State*) {
  if (HostsPrivateLobby()) Party_SetLobbyState(Lobby(), PARTY_STATE_WAITING);
  return 0;
}

// Returns two values, the text and the seconds. A private match takes its text from the UI and
// keeps -1 as the seconds. Otherwise the active lobby is asked, then the active private party, and
// with neither the text is empty.
int GetPartyStatus(lua_State* L) {
  int seconds = -1;
  const char* text = "";
  if (PrivateMatch()) {
    int client = 0, controller = 0;
    LUI_GetClientAndController(&client, &controller);
    text = UI_GetLobbyStatusText(client);
  } else if (PartyData* party = Party_LobbyIsActive() ? Lobby() : Party_IsActive(Private()) ? Private() : nullptr) {
    text = Party_GetLobbyStatusText(party, &seconds, false);
    // Seconds of 0 or more mean that the text is a pattern with a place for one number; -1 leaves
    // it as it is.
    if (text && seconds >= 0) text = Loc_FormatWithInts(text, 1, &seconds);
  }
  if (text) {
    // Copies the text into storage owned here and cuts it at 255 characters plus the terminator.
    // The "%s" keeps percent signs in the text from being read as format codes.
    snprintf(s_lobbyParty.statusText, sizeof(s_lobbyParty.statusText), "%s", text);
    text = s_lobbyParty.statusText;
  }
  LUI_PushString(L, text);
  LUI_PushInt(L, seconds);
  return 2;
}

int GetSearchStatus(lua_State* L) {
  LUI_PushString(L, Party_GetSearchStatusText());
  return 1;
}

// A running search is reported with its own number. When it is 0, the lobby decides: a countdown
// gives 6 or 7, and other states give 3, 4 or 5 depending on players and host.
int GetSearchWidgetStatus(lua_State* L) {
  const int search = Party_GetSearchState();
  int status = search;
  if (search == 0 && LobbyState() == PARTY_STATE_COUNTDOWN) {
    // The signed difference turns negative once the start time has passed, and that counts as a
    // countdown to be shown.
    const int32_t leftMs = Party_GetMatchStartTime(Lobby()) - static_cast<int32_t>(Sys_GetTimeMs());
    // Whole seconds are compared. With the default of 8, 9000 ms gives 9 and the plain countdown,
    // while 8999 ms gives 8 and the shown one.
    status = leftMs / 1000 > Dvar_GetIntByHash(LOBBY_DVAR_COUNTDOWN_SHOWN) ? LOBBY_WIDGET_COUNTDOWN
                                                                           : LOBBY_WIDGET_COUNTDOWN_SHOWN;
  } else if (search == 0) {
    const uint32_t flags = Party_GetFlags(Lobby());
    status = LOBBY_WIDGET_WAITING;
    // Enough players overall is not sufficient: the per-team flag must be set too, or the widget
    // stays at waiting.
    if (RunningCount() >= MinPlayers() && (flags & PARTY_FLAG_ENOUGH_PER_TEAM)) {
      status = (flags & PARTY_FLAG_BETTER_HOST) ? LOBBY_WIDGET_BETTER_HOST : LOBBY_WIDGET_TEAMS_READY;
    }
  }
  LUI_PushInt(L, status);
  return 1;
}

int SetUsingTRZRules(lua_State* L) {
  LUI_CheckBoolArg(L, 1);
  if (Party_IsInUse(Lobby())) Party_SetTrzRules(Lobby(), LUI_ToBoolArg(L, 1));
  return 0;
}

int IsMemberTRZSpectator(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  if (lua_gettop(L) >= 2) LUI_CheckNumberArg(L, 2);
  const int position = LUI_ToIntArg(L, 1);
  const int controller = lua_gettop(L) >= 2 ? LUI_ToIntArg(L, 2) : LobbyMember_CurrentController();
  bool spectator = false;
  // Positions outside the lobby answer false instead of raising an error.
  if (Party_IsInUse(Lobby()) && position >= 0 && position < Party_CountPresentMembers(Lobby())) {
    const PartyLobbyMember* m = Party_GetMemberAtPosition(Lobby(), position);
    // Members lie in one array, so subtracting the first member's address gives the slot.
    // Party_IsHostSlot needs that slot, not the list position.
    const int slot = m ? static_cast<int>(m - Party_GetMember(Lobby(), 0)) : -1;
    // For the host playing on this machine, the local choice of the given controller counts, and
    // just while the competitive rules are on. Other members are read from the lobby's own record.
    if (Live_IsLocalXuid(UI_GetLobbyMemberXuid(position)) && Party_IsHostSlot(Lobby(), slot)) {
      spectator = Party_IsUsingTrzRules(Lobby()) && Party_GetLocalTrzSpectator(Lobby(), controller);
    } else {
      spectator = Party_IsMemberTrzSpectator(Lobby(), controller, position);
    }
  }
  LUI_PushBool(L, spectator);
  return 1;
}

int EnteredLobby(lua_State*) {
  s_lobbyParty.entryTimes[s_lobbyParty.nextEntry] = Sys_GetTimeMs();
  // Wraps from 9 to 0, so the eleventh entry overwrites the first and the ring holds the last ten.
  s_lobbyParty.nextEntry = (s_lobbyParty.nextEntry + 1) % LOBBY_ENTRY_RING;
  if (s_lobbyParty.filled < LOBBY_ENTRY_RING) s_lobbyParty.filled++;
  return 0;
}

// Tells whether the player has entered lobbies too often of late. With a window of 10 s and a
// limit of 3, entries at 1, 5 and 9 s give 1 at 10.5 s; at 12 s the window starts at 2 s, two
// entries remain and the answer is 0.
int EnteringLobby(lua_State* L) {
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  const int32_t since = now - Dvar_GetIntByHash(LOBBY_DVAR_ENTRY_WINDOW) * 1000;
  int count = 0;
  // Only written entries count: an empty slot's 0 would look recent in the first seconds of
  // the clock. Wrapping times compare by their signed difference.
  for (int i = 0; i < s_lobbyParty.filled; i++) {
    // The comparison is strict, so an entry exactly as old as the window no longer counts.
    if (static_cast<int32_t>(s_lobbyParty.entryTimes[i] - static_cast<uint32_t>(since)) > 0) count++;
  }
  // Pushes the number 1 or 0, not a boolean; in Lua a 0 is true, so scripts must compare it. A
  // limit of 0 is met at once, and the highest setting, 11, cannot be reached with ten slots.
  LUI_PushInt(L, count >= Dvar_GetIntByHash(LOBBY_DVAR_ENTRY_LIMIT) ? 1 : 0);
  return 1;
}

// The ready-up rows give fixed answers: the feature and the local flag are off, yet the party as a
// whole counts as ready. The null row ends the table.
constexpr LUILibraryRow kPartyRows[] = {
    {"UsingReadyUpFeature", NoArgsBool<false>},
    {"GetLocalReadyUpFlag", NoArgsBool<false>},
    {"SetLocalReadyUpFlag", NoArgs},
    {"ClearLocalReadyUpFlag", NoArgs},
    {"GetMemberReadyUpFlag", GetMemberReadyUpFlag},
    {"GetPartyReadyUpStatus", NoArgsBool<true>},
    {"GetHostName", GetHostName},
    {"IsInPrivateParty", BoolRow<InPrivateParty>},
    {"IsGameHost", BoolRow<Party_LobbyHostingFlag>},
    {"IsPrivatePartyHost", BoolRow<PrivatePartyHost>},
    {"IsPartyHostWaitingOnMembers", BoolRow<HostWaitingOnMembers>},
    {"HowManyPlayersCanWeHost", HowManyPlayersCanWeHost},
    {"IsAloneInPrivateParty", BoolRow<AloneInPrivateParty>},
    {"IsSearching", BoolRow<Searching>},
    {"IsPrivatePartyHostInLobby", BoolRow<PrivatePartyHostInLobby>},
    {"IsPrivatePartyOpen", IsPrivatePartyOpen},
    {"TogglePrivatePartyOpen", TogglePrivatePartyOpen},
    {"PartyClientsUpToDate", BoolRow<ClientsUpToDate>},
    {"UsingSystemLinkParty", LUI_Stub_PushTrue},
    {"IsGameReadyToStart", BoolRow<ReadyToStart>},
    {"SafeToStartLobbyTransition", BoolRow<SafeToStartTransition>},
    {"GetNonPlayingLocalClientCount", [](lua_State* L) { NoArgs(L); LUI_PushInt(L, 0); return 1; }},
    {"GetNonPlayingLocalClientText", GetNonPlayingLocalClientText},
    {"SetFiringRangeController", SetFiringRangeController},
    {"IsUsingIntermissionTimer", BoolRow<IntermissionTimerOn>},
    {"UseIntermissionTimer", UseIntermissionTimer},
    {"StopIntermissionTimer", StopIntermissionTimer},
    {"GetPartyStatus", GetPartyStatus},
    {"GetSearchStatus", GetSearchStatus},
    {"GetSearchWidgetStatus", GetSearchWidgetStatus},
    {"SetUsingTRZRules", SetUsingTRZRules},
    {"IsUsingTRZRules", BoolRow<UsingTRZRules>},
    {"IsMemberTRZSpectator", IsMemberTRZSpectator},
    {"EnteredLobby", EnteredLobby},
    {"EnteringLobby", EnteringLobby},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyPartyRows() { return kPartyRows; }
