/*
 * Builds the global tables through which Lua calls the engine, and holds the helpers with which
 * the functions in them read arguments and push results. LUI_RegisterLibraries walks kLibraries by
 * index, leaves each table on top of the stack while its groups of rows are added, then pops it. A
 * row function checks its arguments first, since a failed check goes to LUI_RaiseEmptyError, then
 * converts them, pushes its results and returns their count. Numbers pass through float in both
 * directions, so whole numbers beyond 2^24 may be rounded.
 */
#include "ui/lui/lui_library.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "net/net_adr.h"
#include "playerdata/player_data.h"
#include "ui/lui/lui_clan.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_engine.h"
#include "ui/lui/lui_engine_items.h"
#include "ui/lui/lui_engine_media.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_menu_libraries.h"
#include "ui/lui/lui_player_data.h"
#include "ui/lui/lui_time.h"
#include "ui/lui/lui_vm.h"

namespace {

// Each place is an index into kLibraries and must match the order there: place 3 is "Lobby".
// Moving a library without its place would put its rows into another library's table.
constexpr int LUI_ENGINE_PLACE = 0;
constexpr int LUI_FRIENDS_PLACE = 1;
constexpr int LUI_GROUPS_PLACE = 9;
constexpr int LUI_LOBBY_PLACE = 3;
constexpr int LUI_LOBBY_MEMBER_PLACE = 4;
constexpr int LUI_GAME_PLACE = 5;
constexpr int LUI_MATCHRULES_PLACE = 11;
constexpr int LUI_PLAYLIST_PLACE = 6;
constexpr int LUI_MATCHMAKING_PLACE = 7;
constexpr int LUI_CLAN_PLACE = 14;
constexpr int LUI_TRZ_PLACE = 8;
constexpr int LUI_CHARACTERSCENE_PLACE = 10;
constexpr int LUI_WAYFARER_PLACE = 13;
constexpr int LUI_SOCIALGROUPS_PLACE = 2;
constexpr int LUI_LEADERBOARDS_PLACE = 12;
constexpr int LUI_DCACHE_PLACE = 16;
constexpr int LUI_PATCH_PLACE = 17;

// Rows land with the code that builds them; until then a library is an empty table.
constexpr LUILibraryRow kNoRows[] = {{nullptr, nullptr}};

// Only the names matter at first; the rows are added by place during registration. "UIExpression"
// has null rows because LUI_RegisterUIExpression handles it.
constexpr LUILibrary kLibraries[LUI_LIBRARY_COUNT] = {
    {"Engine", kNoRows},       {"Friends", kNoRows},      {"SocialGroups", kNoRows}, {"Lobby", kNoRows},
    {"LobbyMember", kNoRows},  {"Game", kNoRows},         {"Playlist", kNoRows},     {"Matchmaking", kNoRows},
    {"TRZ", kNoRows},          {"Groups", kNoRows},       {"CharacterScene", kNoRows}, {"MatchRules", kNoRows},
    {"Leaderboards", kNoRows}, {"Wayfarer", kNoRows},     {"Clan", kNoRows},         {"UIExpression", nullptr},
    {"DCache", kNoRows},       {"Patch", kNoRows},
};

// Each row into the table on the top of the stack, under the trampoline.
void AddRows(lua_State* L, const LUILibraryRow* rows) {
  // Stops at the row with a null name, so each array must end with one; null rows add nothing. The
  // pushed function sits above the table, hence -2, and lua_setfield pops it, which leaves the
  // table on top for the next row. A name that is already in the table is replaced.
  for (const LUILibraryRow* row = rows; row && row->name; row++) {
    LUI_PushCFunction(L, row->fn);
    lua_setfield(L, -2, row->name);
  }
}

}  // namespace

const LUILibrary* LUI_GetLibraries() { return kLibraries; }

// Leaves the library's table on top of the stack, for the caller to extend and pop.
void LUI_RegisterLibrary(lua_State* L, const char* name, const LUILibraryRow* rows) {
  // The VM's own registration finds or makes the table (and refuses a clashing global); the
  // rows go in afterwards so that each runs under the trampoline.
  static const luaL_Reg kEnd[] = {{nullptr, nullptr}};
  luaL_register(L, name, kEnd);
  AddRows(L, rows);
}

void LUI_RegisterLibraries(lua_State* L) {
  for (int i = 0; i < LUI_LIBRARY_COUNT; i++) {
    // This branch skips the pop at the end of the loop, so LUI_RegisterUIExpression has to leave
    // the stack as it found it.
    if (i == LUI_UIEXPRESSION_PLACE) {
      LUI_RegisterUIExpression(L);
      continue;
    }
    LUI_RegisterLibrary(L, kLibraries[i].name, kLibraries[i].rows);
    if (i == LUI_ENGINE_PLACE) {
      // All these groups share the one Engine table, so a name used in two groups ends up with the
      // later group's function.
      AddRows(L, LUI_GetEngineDvarRows());
      AddRows(L, LUI_GetEngineStateRows());
      AddRows(L, LUI_GetEnginePlayerDataRows());
      AddRows(L, LUI_GetEngineTimeRows());
      AddRows(L, LUI_GetEngineLocalizeRows());
      AddRows(L, LUI_GetEngineProfileRows());
      AddRows(L, LUI_GetEnginePlatformRows());
      AddRows(L, LUI_GetEngineClientRows());
      AddRows(L, LUI_GetEngineTextRows());
      AddRows(L, LUI_GetEngineCommandRows());
      AddRows(L, LUI_GetEngineItemRows());
      AddRows(L, LUI_GetEngineStoreRows());
      AddRows(L, LUI_GetEngineMediaRows());
      AddRows(L, LUI_GetEngineChallengeRows());
      AddRows(L, LUI_GetEngineCombatRecordRows());
      AddRows(L, LUI_GetEngineVideoRows());
    }
    if (i == LUI_LOBBY_PLACE) {
      AddRows(L, LUI_GetLobbyMemberRows());
      AddRows(L, LUI_GetLobbyCardRows());
      AddRows(L, LUI_GetLobbyLoadoutRows());
      AddRows(L, LUI_GetLobbyPartyRows());
      AddRows(L, LUI_GetLobbyBotRows());
      AddRows(L, LUI_GetLobbyMapRows());
      AddRows(L, LUI_GetLobbyProgressionRows());
      AddRows(L, LUI_GetLobbyVoiceRows());
      AddRows(L, LUI_GetLobbyServerRows());
    }
    if (i == LUI_FRIENDS_PLACE) {
      AddRows(L, LUI_GetFriendsRows());
      AddRows(L, LUI_GetFriendsClanRows());
      AddRows(L, LUI_GetFriendsPartyRows());
    }
    if (i == LUI_GROUPS_PLACE) AddRows(L, LUI_GetGroupsRows());
    if (i == LUI_LOBBY_MEMBER_PLACE) AddRows(L, LUI_GetLobbyMemberLibraryRows());
    if (i == LUI_GAME_PLACE) {
      AddRows(L, LUI_GetGamePlayerRows());
      AddRows(L, LUI_GetGameScoreRows());
      AddRows(L, LUI_GetGameVoiceRows());
      AddRows(L, LUI_GetGameWeaponRows());
    }
    if (i == LUI_MATCHRULES_PLACE) AddRows(L, LUI_GetMatchRulesRows());
    if (i == LUI_PLAYLIST_PLACE) AddRows(L, LUI_GetPlaylistRows());
    if (i == LUI_MATCHMAKING_PLACE) AddRows(L, LUI_GetMatchmakingRows());
    if (i == LUI_CLAN_PLACE) {
      AddRows(L, LUI_GetClanRows());
      AddRows(L, LUI_GetClanWarRows());
    }
    if (i == LUI_TRZ_PLACE) AddRows(L, LUI_GetTrzRows());
    if (i == LUI_CHARACTERSCENE_PLACE) AddRows(L, LUI_GetCharacterSceneRows());
    if (i == LUI_WAYFARER_PLACE) AddRows(L, LUI_GetWayfarerRows());
    if (i == LUI_SOCIALGROUPS_PLACE) AddRows(L, LUI_GetSocialGroupsRows());
    if (i == LUI_LEADERBOARDS_PLACE) AddRows(L, LUI_GetLeaderboardsRows());
    if (i == LUI_DCACHE_PLACE) AddRows(L, LUI_GetDCacheRows());
    if (i == LUI_PATCH_PLACE) AddRows(L, LUI_GetPatchRows());
    // Removes the table that LUI_RegisterLibrary left; without it the stack would grow by one
    // entry per library.
    lua_pop(L, 1);
  }
}

// The returned number tells Lua how many results lie on the stack, so here the call yields no
// value at all, unlike the nil of LUI_Stub_PushNil.
int LUI_Stub_NoResults(lua_State*) { return 0; }
int LUI_Stub_PushFalse(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}
int LUI_Stub_PushTrue(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}
int LUI_Stub_PushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}
int LUI_Stub_PushZero(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

// The count is exact: surplus arguments are refused as well as missing ones.
void LUI_CheckArgCount(lua_State* L, int count) {
  if (lua_gettop(L) != count) LUI_RaiseEmptyError(L);
}
void LUI_CheckArgCountAtLeast(lua_State* L, int count) {
  if (lua_gettop(L) < count) LUI_RaiseEmptyError(L);
}
// Lua counts numeric text as a number, so "12" passes as 12 does.
void LUI_CheckNumberArg(lua_State* L, int index) {
  if (!lua_isnumber(L, index)) LUI_RaiseEmptyError(L);
}
// Lua counts numbers as strings here, which is why LUI_ToStringArg has to deal with a number.
void LUI_CheckStringArg(lua_State* L, int index) {
  if (!lua_isstring(L, index)) LUI_RaiseEmptyError(L);
}
// Strict, unlike LUI_ToBoolArg, which takes any value by Lua's truth rule: nil is false and the
// number 0 is true.
void LUI_CheckBoolArg(lua_State* L, int index) {
  if (!lua_isboolean(L, index)) LUI_RaiseEmptyError(L);
}

float LUI_ToFloatArg(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// Goes through float, so 16777217 is read as 16777216.
int32_t LUI_ToIntArg(lua_State* L, int index) { return LUI_TruncToInt(LUI_ToFloatArg(L, index)); }

// Joins check and conversion in one read: 5 or "5" skips the type test, a real 0 passes it, and
// nil, which also reads as 0, fails it.
int32_t LUI_CheckedIntArg(lua_State* L, int index) {
  const float f = LUI_ToFloatArg(L, index);
  // What is not a number (nor a numeric text) reads as 0: only a 0 needs the type's test.
  if (f == 0.0f) LUI_CheckNumberArg(L, index);
  return LUI_TruncToInt(f);
}

int32_t LUI_TruncToInt(float f) {
  // Truncated toward zero; beyond the int range (or not a number) the cast would be undefined.
  if (std::isnan(f)) return 0;
  // INT32_MAX has no exact float, so the limit is 2^31 itself, the first value that does not fit.
  // 3e9 gives INT32_MAX, while 2.9 gives 2 and -2.9 gives -2.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

void LUI_FormatNumberText(float f, char* out, int size) {
  // Whole numbers below 10^8 are what "%0.8g" prints as integers; the menus pass little else,
  // and the library's printf is the slow part of a row that takes one.
  // The range is tested before the cast, which is then exact; no libm call on the way.
  if (size >= 10 && f >= 0.0f && f < 1e8f && !std::signbit(f) &&
      static_cast<float>(static_cast<uint32_t>(f)) == f) {
    // At most eight digits arise below 10^8, and with the terminator they fit the size of 10
    // tested above. Negative zero was kept out by the sign test because printf writes it as "-0".
    char digits[10];
    int count = 0;
    // Digits come out lowest first: 305 is stored as '5', '0', '3' and turned round by the next
    // loop. The count == 0 test makes 0 itself yield one digit.
    for (uint32_t v = static_cast<uint32_t>(f); count == 0 || v; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    for (int i = 0; i < count; i++) out[i] = digits[count - 1 - i];
    out[count] = '\0';
    return;
  }
  snprintf(out, size, "%0.8g", static_cast<double>(f));
}

// Null for anything but text or a number. A number is replaced by its text in the argument's own
// slot, so later reads of that argument find a string.
const char* LUI_ToStringArg(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    char text[LUI_NUMBER_TEXT_SIZE];
    LUI_FormatNumberText(LUI_ToFloatArg(L, index), text, sizeof(text));
    // The text stands in the argument's slot, so it lives as long as the call.
    const int slot = index > 0 ? index : lua_gettop(L) + index + 1;
    // The slot had to be made absolute before this push, which shifts negative indices: with three
    // arguments, -1 becomes 3 + -1 + 1 = 3. lua_replace then pops the text into slot 3 and the
    // stack height is unchanged.
    lua_pushstring(L, text);
    lua_replace(L, slot);
  }
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

bool LUI_ToBoolArg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

void LUI_PushInt(lua_State* L, int32_t value) { lua_pushnumber(L, static_cast<float>(value)); }
// Values from 2^31 up reach Lua as negative numbers: 0xFFFFFFFF arrives as -1.
void LUI_PushUnsigned(lua_State* L, uint32_t value) { LUI_PushInt(L, static_cast<int32_t>(value)); }
void LUI_PushFloat(lua_State* L, float value) { lua_pushnumber(L, value); }
void LUI_PushBool(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }

// Lua copies the text, so the caller's buffer may go once this returns; the helpers below rely on
// that for their local arrays.
void LUI_PushString(lua_State* L, const char* text) {
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
}

void LUI_PushStringOrNil(lua_State* L, const char* text) {
  if (text) {
    lua_pushlstring(L, text, strlen(text));
  } else {
    lua_pushnil(L);
  }
}

// Text keeps all 32 bits, which a float could not. There is no zero padding: 255 becomes "0xff".
void LUI_PushHex32(lua_State* L, uint32_t value) {
  char text[LUI_NUMBER_TEXT_SIZE];
  snprintf(text, sizeof(text), "0x%x", value);
  lua_pushstring(L, text);
}

void LUI_PushXuid(lua_State* L, uint64_t id) {
  // Room for the 16 hex digits of a 64-bit value and the terminator.
  char text[17];
  Com_XuidToHexString(id, text);
  lua_pushstring(L, text);
}

// The check comes first so that the parser gets text, not null. A number passes it too and its
// decimal text is then read as hex digits: 10 becomes "10", which is 16.
uint64_t LUI_ToU64FromHexArg(lua_State* L, int index) {
  LUI_CheckStringArg(L, index);
  return PlayerData_ParseHex64(LUI_ToStringArg(L, index));
}
