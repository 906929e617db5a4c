// The Lobby rows of maps: names, descriptions and images from the menus' map list, the two
// choices of the map vote and their game types, the current game type, and the map rotation
// of the active match rules that the private-match host edits.

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "bgame/bg_match.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "playerdata/map_rotation.h"
#include "playerdata/match_rules.h"
#include "server/sv_maplist.h"
#include "server/sv_menu_map.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/menus/ui_map_list.h"

namespace {

// Rows that name a game type first decide which source speaks for the match: the running server
// once the client is loading or further, the party before that. In either case the playlist's
// entry name is preferred when a playlist governs the game. The map rows pass an index or name on
// to the menus' map list and return its text. The rotation rows read and edit the active match
// rules, so a change there is seen by the next row that asks.
constexpr int LUI_VOTE_IMAGE_SIZE = 64;

bool PrivateMatch() { return Dvar_GetBoolByHash(BG_DVAR_BOTS_OVERRIDE); }
// Relies on the order of the connection states: loading and everything after it count. The client
// is that of the row being run, so split-screen players can differ.
bool ConnectedAndLoading() { return g_clLocal[LUI_GetRowClient()].connectionState >= CA_LOADING; }

// The playlist's game type name of a playlist entry, else the game type's display name.
const char* GameTypeName(bool usePlaylist, int playlistEntry, const char* gameType) {
  // Only one of the last two arguments is used: the entry with a playlist, the game type without.
  const char* name = usePlaylist ? Playlist_GetEntryDisplayName(LUI_GetRowController(), playlistEntry)
                                 : MapList_GetGameTypeDisplayName(gameType);
  // Keeps a null name from reaching the string return.
  return name ? name : "";
}

const char* ServerGameType() { return Dvar_GetStringByHash(Dvar_HashName("g_gametype")); }

const char* VoteGameType(int entry) {
  const int playlistEntry = Party_GetVoteGameTypeEntry(Party_GetInstance(PARTY_LOBBY_INSTANCE), entry);
  // From loading on, the server's own game type is used, as the party's setting may belong to the
  // lobby rather than to the match.
  if (ConnectedAndLoading()) {
    const bool usePlaylist = Live_IsOnlineGame() && !PrivateMatch();
    return GameTypeName(usePlaylist, playlistEntry, ServerGameType());
  }
  // Before loading, the playlist counts only in a lobby that is neither a private match nor system
  // link.
  const bool usePlaylist = Party_LobbyInPartyFlag() && !PrivateMatch() && !Live_IsSystemLink();
  return GameTypeName(usePlaylist, playlistEntry, Party_GetGameType());
}

const char* CurrentGameType() {
  const int playlistEntry = Party_GetPlaylist(Party_GetInstance(PARTY_LOBBY_INSTANCE));
  // A map run locally for the menus is no match, so even a connected client then takes the party's
  // game type. VoteGameType does not make this exception.
  if (ConnectedAndLoading() && !SV_IsMenuLocalMapRunning()) {
    const bool usePlaylist = Live_IsOnlineGame() && !PrivateMatch();
    return GameTypeName(usePlaylist, playlistEntry, ServerGameType());
  }
  const bool usePlaylist = Party_LobbyInPartyFlag() && !PrivateMatch() && !Live_IsSystemLink();
  return GameTypeName(usePlaylist, playlistEntry, Party_GetGameType());
}


// The one number argument of a vote entry or map index.
int OneNumber(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}
// Looser than OneNumber: further arguments are ignored instead of being refused.
int NumberAt1(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}
// A map name: a string or a number in its text form.
const char* MapNameArg(lua_State* L, int index) {
  LUI_CheckStringArg(L, index);
  return LUI_ToStringArg(L, index);
}

int GetMapImage(lua_State* L) { return LUI_ReturnString(L, UI_GetPartyMapImage()); }
int GetMapName(lua_State* L) {
  // With exactly one argument the row is a lookup by map name; otherwise it names the party's map.
  // lua_isstring also accepts numbers.
  if (lua_gettop(L) == 1 && lua_isstring(L, 1)) return LUI_ReturnString(L, MapList_GetMapDisplayName(LUI_ToStringArg(L, 1)));
  return LUI_ReturnString(L, UI_GetPartyMapName());
}
int GetVoteMapImage(lua_State* L) {
  const int entry = OneNumber(L);
  // A vote offers two maps, entries 0 and 1; any other number gets the fallback text and no
  // lookup.
  if (entry != 0 && entry != 1) return LUI_ReturnString(L, "");
  const char* image = UI_GetVoteMapImage(entry);
  if (!image) return LUI_ReturnString(L, "");
  char text[LUI_VOTE_IMAGE_SIZE];
  // An image called abc becomes abc_vote. The buffer holds 63 characters, so names up to 58 keep
  // the whole suffix and longer ones are cut.
  snprintf(text, sizeof(text), "%s_vote", image);
  return LUI_ReturnString(L, text);
}
int GetVoteMapName(lua_State* L) {
  const int entry = OneNumber(L);
  return LUI_ReturnString(L, entry == 0 || entry == 1 ? UI_GetVoteMapDisplayName(entry) : "");
}
int GetVoteMapGametype(lua_State* L) {
  const int entry = OneNumber(L);
  return LUI_ReturnString(L, entry == 0 || entry == 1 ? VoteGameType(entry) : "");
}
// Returns the full name from CurrentGameType; nothing is shortened here.
int GameTypeNameAbbreviated(lua_State* L) { return LUI_ReturnString(L, CurrentGameType()); }
int HasVotePassed(lua_State* L) { return LUI_ReturnBool(L, Party_HasVotePassed()); }
int HasPartyCastVote(lua_State* L) { return LUI_ReturnBool(L, Party_HasPartyCastVote()); }
int GetMapCount(lua_State* L) { return LUI_ReturnInt(L, UI_GetMapCount()); }
int GetMapFeederCount(lua_State* L) {
  // The pseudo-map setting adds one list entry beyond the real maps: 20 maps give 21.
  return LUI_ReturnInt(L, UI_GetMapCount() + (Dvar_GetBoolByHash(MAPLIST_DVAR_PSEUDO_MAPS) ? 1 : 0));
}
int GetMapNameByIndex(lua_State* L) { return LUI_ReturnString(L, UI_GetMapDisplayNameByIndex(OneNumber(L))); }
int GetMapSupportsAliensByIdx(lua_State* L) { return LUI_ReturnBool(L, UI_MapSupportsAliensByIndex(NumberAt1(L))); }
int GetMapDescByIndex(lua_State* L) { return LUI_ReturnString(L, UI_GetMapDescByIndex(NumberAt1(L))); }
int GetMapLoadNameByIndex(lua_State* L) { return LUI_ReturnString(L, UI_GetMapLoadNameByIndex(NumberAt1(L))); }
int GetMapImageByIndex(lua_State* L) { return LUI_ReturnString(L, UI_GetMapImageByIndex(NumberAt1(L))); }

int IncludeMapInRotation(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const char* name = MapNameArg(L, 1);
  if (LUI_ToBoolArg(L, 2)) {
    const uint32_t entry = MapRotation_AddMap(name);
    // An added map also becomes the current one. MAP_ROTATION_NONE means there is no entry to
    // select, so it must not be passed on.
    if (entry != MAP_ROTATION_NONE) MapRotation_SetCurrent(entry);
  } else {
    MapRotation_RemoveMap(name);
  }
  return 0;
}
int IsMapInRotation(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  return LUI_ReturnBool(L, MapRotation_Find(MapNameArg(L, 1)) != MAP_ROTATION_NONE);
}
int NumMapsInRotation(lua_State* L) {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  // Maps may be listed while the rules do not use a custom rotation; the count is then 0, as it is
  // without active rules.
  const bool used = rules && rules->rotation && rules->usingCustomMapRotation;
  return LUI_ReturnInt(L, used ? static_cast<int>(MapRotation_GetActive()->count) : 0);
}
int GetMapInRotation(lua_State* L) {
  const int index = OneNumber(L);
  const MatchRulesMapRotation* rotation = MapRotation_GetActive();
  // Bounded by the rotation's count, not by the size of its array: with a count of 3, indices 0 to
  // 2 give a name. The sign is tested before the cast to unsigned.
  return LUI_ReturnString(L, index >= 0 && static_cast<uint32_t>(index) < rotation->count ? rotation->maps[index].name : "");
}

constexpr LUILibraryRow kLobbyMapRows[] = {
    {"GetMapImage", GetMapImage},
    {"GetMapName", GetMapName},
    {"GetVoteMapImage", GetVoteMapImage},
    {"GetVoteMapName", GetVoteMapName},
    {"GetVoteMapGametype", GetVoteMapGametype},
    {"GameTypeNameAbbreviated", GameTypeNameAbbreviated},
    {"HasVotePassed", HasVotePassed},
    {"HasPartyCastVote", HasPartyCastVote},
    {"GetMapCount", GetMapCount},
    {"GetMapFeederCount", GetMapFeederCount},
    {"GetMapNameByIndex", GetMapNameByIndex},
    {"GetMapSupportsAliensByIdx", GetMapSupportsAliensByIdx},
    {"GetMapDescByIndex", GetMapDescByIndex},
    {"GetMapLoadNameByIndex", GetMapLoadNameByIndex},
    {"GetMapImageByIndex", GetMapImageByIndex},
    {"IncludeMapInRotation", IncludeMapInRotation},
    {"IsMapInRotation", IsMapInRotation},
    {"NumMapsInRotation", NumMapsInRotation},
    {"GetMapInRotation", GetMapInRotation},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetLobbyMapRows() { return kLobbyMapRows; }
