#pragma once
// The community rows: the Lobby library's server browser, the Friends library and the Groups
// library, each a row set ended by a row of nulls.

struct LUILibraryRow;

const LUILibraryRow* LUI_GetLobbyServerRows();
const LUILibraryRow* LUI_GetFriendsRows();
const LUILibraryRow* LUI_GetFriendsClanRows();
const LUILibraryRow* LUI_GetFriendsPartyRows();
const LUILibraryRow* LUI_GetGroupsRows();

// Texts from online records (names, tags, presence) as the rows hand them to scripts: at most
// maxChars bytes, colour codes dropped.
constexpr int LUI_COMMUNITY_TEXT_CHARS = 127;
void LUI_PushOnlineText(struct lua_State* L, const char* text, int maxChars);
