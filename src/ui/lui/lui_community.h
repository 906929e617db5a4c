#pragma once
// The community libraries' rows: the Lobby library's server browser, Friends, Groups,
// SocialGroups, Leaderboards, DCache and Patch. Each getter's rows end with a row of nulls.

#include <cstdint>

struct LUILibraryRow;
struct lua_State;

const LUILibraryRow* LUI_GetLobbyServerRows();
const LUILibraryRow* LUI_GetFriendsRows();
const LUILibraryRow* LUI_GetFriendsClanRows();
const LUILibraryRow* LUI_GetFriendsPartyRows();
const LUILibraryRow* LUI_GetGroupsRows();
const LUILibraryRow* LUI_GetSocialGroupsRows();
const LUILibraryRow* LUI_GetLeaderboardsRows();
const LUILibraryRow* LUI_GetDCacheRows();
const LUILibraryRow* LUI_GetPatchRows();

// A group id text as the rows read it: signed decimal after optional blanks and sign, stopping
// at the first non-digit (0 when there is none), saturated at the 64-bit range.
int64_t LUI_ParseGroupId(const char* text);

// Texts from online records (names, tags, presence) as the rows hand them to scripts: at most
// maxChars bytes, colour codes dropped.
constexpr int LUI_COMMUNITY_TEXT_CHARS = 127;
void LUI_PushOnlineText(lua_State* L, const char* text, int maxChars);
