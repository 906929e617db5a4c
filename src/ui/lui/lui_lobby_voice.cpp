// The Lobby rows of voice and network status: per-member headset, talking, mute and block
// states and the mute toggle, the group mutes, and the network panel's NAT type, bandwidth,
// addresses and region.

#include <cctype>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/localize.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_members.h"
#include "online/party/party_voice.h"
#include "online/platform/live_joinable.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_user.h"
#include "platform/process.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_lobby_setup.h"

namespace {

constexpr int LUI_ADDRESS_TEXT_SIZE = 160;
constexpr int LUI_LABEL_SIZE = 64;
constexpr int LUI_REGION_SIZE = 8;

// One voice query in its whole-list and team-relative forms.
struct VoiceQuery {
  // Arguments are the party, the asking controller and a position in the whole member list.
  bool (*whole)(const PartyData*, int, int);
  // The same, with the team before a position that counts inside that team.
  bool (*team)(const PartyData*, int, int, int);
};

// Picks the party a member row speaks of and asks the query about it. The local and party lists
// both read the private party; the lobby list needs the lobby flag, and any other list answers
// false.
bool RunFamily(const LobbyMemberArgs& a, const VoiceQuery& q) {
  if (a.list == LOBBY_LIST_LOCAL || a.list == LOBBY_LIST_PARTY) {
    PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
    // The count is tested first, so a position past the present members answers false without
    // reaching the query.
    return a.position < Party_CountPresentMembers(party) && q.whole(party, a.controller, a.position);
  }
  if (a.list != LOBBY_LIST_LOBBY || !Party_LobbyInPartyFlag()) return false;
  PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  // A team-relative position is bounded by the team's own count: with 3 members on the team, 3 is
  // already out of range even if the lobby holds 12.
  if (a.teamRelative()) {
    return a.position < Party_CountTeamMembers(lobby, a.team) && q.team(lobby, a.controller, a.team, a.position);
  }
  return q.whole(lobby, a.controller, a.position);
}

// The two functions are template arguments, so each pair gives a plain C function that fits a
// table row with no state of its own.
template <bool (*whole)(const PartyData*, int, int), bool (*team)(const PartyData*, int, int, int)>
int MemberVoiceRow(lua_State* L) {
  LUI_PushBool(L, RunFamily(LobbyMember_ReadArgs(L, 2), {whole, team}));
  return 1;
}

// The toggle as a query: true whenever it asked the party to toggle.
bool ToggleWhole(const PartyData* party, int controller, int position) {
  // The query signature takes a const party; the cast lets the toggle share RunFamily's choice of
  // party and its checks.
  Party_ToggleMemberMute(const_cast<PartyData*>(party), controller, position);
  return true;
}
bool ToggleTeam(const PartyData* party, int controller, int team, int position) {
  Party_ToggleTeamMemberMute(const_cast<PartyData*>(party), controller, team, position);
  return true;
}

// The lobby's session while the lobby is active, else the private party's; null with neither.
SessionData* GroupSession() {
  // The order matters: with both groups active, the mutes act on the lobby.
  if (Party_LobbyIsActive()) return Party_GetSession(Party_GetInstance(PARTY_LOBBY_INSTANCE));
  if (Party_IsActive()) return Party_GetSession(Party_GetInstance(PARTY_PRIVATE_INSTANCE));
  return nullptr;
}

// Turns a session call into a row. With no active group it does nothing, and the script gets no
// result either way.
template <void (*walk)(SessionData*)>
int GroupMuteRow(lua_State*) {
  if (SessionData* session = GroupSession()) walk(session);
  return 0;
}

int GetNATType(lua_State* L) {
  static const char* const kNames[] = {"NETWORK_OPEN", "NETWORK_MODERATE", "NETWORK_STRICT"};
  const int type = Live_GetNatType();
  // Types 1 to 3 map to entries 0 to 2, so 2 gives "NETWORK_MODERATE". Any other value returns no
  // result and never indexes the table.
  if (type < 1 || type > 3) return 0;
  lua_pushstring(L, kNames[type - 1]);
  return 1;
}

int GetBandwidth(lua_State* L) {
  char text[32];
  // Whole thousands only, the rest is dropped: 5999 gives "5Kbps".
  snprintf(text, sizeof(text), "%dKbps", static_cast<int>(Live_GetUploadBandwidth() / 1000u));
  lua_pushstring(L, text);
  return 1;
}

int GetIPAddress(lua_State* L) {
  uint8_t external[4], internal[4];
  // The byte arrays are read only after both calls return 1; otherwise the row returns no result.
  if (Live_GetNetworkState() != 1 || Live_GetLocalAddresses(external, internal) != 1) return 0;
  // The translations share one buffer: the first is copied out before the second is asked for.
  char externalLabel[LUI_LABEL_SIZE];
  snprintf(externalLabel, sizeof(externalLabel), "%s", Loc_TranslateOrCopy("MENU_SYSINFO_EXTERNAL_IP"));
  char text[LUI_ADDRESS_TEXT_SIZE];
  // The second label may still sit in the shared buffer here, as no further translation is asked
  // for before the text is built.
  snprintf(text, sizeof(text), "%s %u.%u.%u.%u\n%s %u.%u.%u.%u", externalLabel, external[0], external[1], external[2],
           external[3], Loc_TranslateOrCopy("MENU_SYSINFO_INTERNAL_IP"), internal[0], internal[1], internal[2],
           internal[3]);
  lua_pushstring(L, text);
  return 1;
}

int GetGeographicRegion(lua_State* L) {
  char region[LUI_REGION_SIZE];
  LUI_GetGeographicRegion(region, sizeof(region));
  lua_pushstring(L, region);
  return 1;
}

constexpr LUILibraryRow kLobbyVoiceRows[] = {
    {"IsMemberHeadsetConnected", MemberVoiceRow<Party_HasMemberHeadset, Party_IsTeamMemberHeadsetConnected>},
    {"IsMemberTalking", MemberVoiceRow<Party_IsMemberTalking, Party_IsTeamMemberTalking>},
    {"IsMemberMuted", MemberVoiceRow<Party_IsMemberMuted, Party_IsTeamMemberMuted>},
    {"IsMemberBlocked", MemberVoiceRow<Party_IsMemberBlocked, Party_IsTeamMemberBlocked>},
    {"MemberToggleMute", MemberVoiceRow<ToggleWhole, ToggleTeam>},
    {"MuteAllPlayers", GroupMuteRow<Voice_MuteAll>},
    {"MuteAllPlayersButParty", GroupMuteRow<Voice_MuteAllButParty>},
    {"MuteAllPlayersButFriends", GroupMuteRow<Session_MuteAllButFriendsAndLocal>},
    {"UnmuteAllPlayers", GroupMuteRow<Voice_UnmuteAll>},
    {"UnmuteAllPlayersButParty", GroupMuteRow<Voice_UnmuteAllButParty>},
    {"UnmuteAllPlayersButFriends", GroupMuteRow<Voice_UnmuteAllButFriends>},
    {"GetNATType", GetNATType},
    {"GetBandwidth", GetBandwidth},
    {"GetIPAddress", GetIPAddress},
    {"IsOnWifi", LUI_Stub_PushFalse},
    {"GetGeographicRegion", GetGeographicRegion},
    {"DoSubSignIn", LUI_Stub_NoResults},
    {"DoGuestSignIn", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

void LUI_GetGeographicRegion(char* out, int size) {
  // A locale reads language[_TERRITORY][.codeset][@modifier]; the territory is two letters.
  const char* locale = Plat_GetAddressLocale();
  // A null locale, or one without an underscore such as "C", ends in "US".
  const char* underscore = locale ? strchr(locale, '_') : nullptr;
  // The tests run left to right and stop at the first failure, so a short text is never read past
  // its terminator. "en_GB.UTF-8" passes; "es_419" fails on the digit and "zh_Hant_TW" on the
  // third letter, and both give "US".
  const bool named = underscore && isalpha(static_cast<unsigned char>(underscore[1])) &&
                     isalpha(static_cast<unsigned char>(underscore[2])) &&
                     (underscore[3] == '\0' || underscore[3] == '.' || underscore[3] == '@');
  if (!named) {
    snprintf(out, static_cast<size_t>(size), "US");
    return;
  }
  // The casts matter: toupper is undefined for a negative char.
  snprintf(out, static_cast<size_t>(size), "%c%c", toupper(static_cast<unsigned char>(underscore[1])),
           toupper(static_cast<unsigned char>(underscore[2])));
}

const LUILibraryRow* LUI_GetLobbyVoiceRows() { return kLobbyVoiceRows; }
