// The Friends rows of the two player lists: the online friends and the recent players. Each
// list has a cursor row, rows that select an entry and read it (name, presence, id, player card
// fields), a row that stores the entry as the target, and actions on the stored entry.

#include <cstring>

extern "C" {
#include <lua.h>
}

#include "core/text/q_string.h"
#include "online/community/clan.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/recent_players.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_friends_local.h"
#include "ui/lui/lui_library.h"

namespace {

// ---- The online friends.

// Selects the friend at the index argument; the selected id.
uint64_t SelectFriend(lua_State* L) {
  // The list keeps one selection per controller, and the id is read back from that selection, so
  // the select call has to come first.
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  FriendsList_Select(a.controller, a.index);
  return FriendsList_GetSelectedId(a.controller);
}

// The array reference keeps the buffer's length in the type, so sizeof gives
// LIVE_FRIEND_TEXT_SIZE; a plain char pointer would give the size of a pointer.
void FriendName(int controller, uint64_t id, char (&name)[LIVE_FRIEND_TEXT_SIZE]) {
  Friends_GetName(controller, id, name, sizeof(name));
}

// The script passes four numbers here: controller, index, cursor and top. Friends_CursorRow does
// the work and the list supplies only its update function.
int GetOnlineFriendsCursorPos(lua_State* L) { return Friends_CursorRow(L, FriendsList_UpdateCursor); }

int GetOnlineFriendsCount(lua_State* L) {
  LUI_PushInt(L, FriendsList_GetCount(Friends_ReadArgs(L, 1).controller));
  return 1;
}

// SelectFriend runs while the arguments of FriendName are evaluated, so the argument checks and
// the selection are finished before the name is fetched.
int GetOnlineFriendGamertag(lua_State* L) {
  const int controller = LUI_ToIntArg(L, 1);
  char name[LIVE_FRIEND_TEXT_SIZE];
  FriendName(controller, SelectFriend(L), name);
  LUI_PushOnlineText(L, name, LUI_COMMUNITY_TEXT_CHARS);
  return 1;
}

int GetOnlineFriendPresence(lua_State* L) {
  const uint64_t id = SelectFriend(L);
  char text[LIVE_FRIEND_TEXT_SIZE];
  Friends_GetPresence(LUI_ToIntArg(L, 1), id, text, sizeof(text));
  LUI_PushOnlineText(L, text, LUI_COMMUNITY_TEXT_CHARS);
  return 1;
}

// Reading a row is not passive: the friend at the index stays selected for the controller
// afterwards, as with the other rows that go through SelectFriend.
int GetOnlineFriendIsOnline(lua_State* L) {
  const uint64_t id = SelectFriend(L);
  LUI_PushBool(L, FriendsList_IsOnline(LUI_ToIntArg(L, 1), id));
  return 1;
}

int GetOnlineFriendXUID(lua_State* L) {
  LUI_PushXuid(L, SelectFriend(L));
  return 1;
}

// Storing takes only the controller, so it acts on whatever is selected. SelectFriend must run
// first, or the friend selected earlier would become the target of the later actions.
int SetOnlineFriendStoredXUID(lua_State* L) {
  const int controller = Friends_ReadArgs(L, 2).controller;
  SelectFriend(L);
  FriendsList_StoreSelected(controller);
  FriendsList_PrefetchCards(controller);
  return 0;
}

// Loads the card for the online friend rows. The table passes it as a template argument, so the
// clan tag, patch, background, rank, icon and prestige rows share one way of finding the player.
void OnlineFriendCard(lua_State* L, PlayerCard* card) {
  const int controller = Friends_ReadArgs(L, 2).controller;
  const uint64_t id = SelectFriend(L);
  char name[LIVE_FRIEND_TEXT_SIZE];
  FriendName(controller, id, name);
  *card = PlayerCard_GetForPlayer(controller, LUI_LocalClientOfController(controller), id, name);
}

int CanShowFriendGamercard(lua_State* L) {
  const int controller = Friends_ReadArgs(L, 1).controller;
  // A stored id of 0 means that no friend has been stored, so the row answers false until
  // SetOnlineFriendStoredXUID has stored one, even with online services available.
  LUI_PushBool(L, Live_CanUseOnlineServices(controller) && FriendsList_GetStoredId(controller) != 0);
  return 1;
}

int IsFriendInvitable(lua_State* L) {
  LUI_PushBool(L, FriendsList_CanInvite(Friends_ReadArgs(L, 1).controller, nullptr));
  return 1;
}

int IsFriendJoinable(lua_State* L) {
  LUI_PushBool(L, FriendsList_CanJoin(Friends_ReadArgs(L, 1).controller, nullptr));
  return 1;
}

// ---- The recent players.

// Selects the recent player at the index argument when one stands there; the selected id, 0
// for an index outside the list, which selects nobody and reads no record.
uint64_t SelectRecent(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  // Both the live count and the record capacity bound the index. With a count of 3, index 3 or -1
  // gives 0. The early return leaves the previous selection standing, so callers must test for 0
  // before they use any selected field.
  if (a.index < 0 || a.index >= RecentPlayers_GetCount(a.controller) || a.index >= RECENT_PLAYERS_MAX) return 0;
  RecentPlayers_Select(a.controller, a.index);
  return RecentPlayers_GetSelectedId(a.controller);
}

int GetRecentPlayersCursorPos(lua_State* L) { return Friends_CursorRow(L, RecentPlayers_UpdateCursor); }

int GetRecentPlayersCount(lua_State* L) {
  LUI_PushInt(L, RecentPlayers_GetCount(Friends_ReadArgs(L, 1).controller));
  return 1;
}

// The selection is made in its own statement because the name is read from it. For a bad index the
// row pushes an empty text, not the name of the player selected before. The limit counts
// characters, hence the size less one for the terminator.
int GetRecentPlayerGamertag(lua_State* L) {
  const bool selected = SelectRecent(L) != 0;
  LUI_PushOnlineText(L, selected ? RecentPlayers_GetSelectedName(LUI_ToIntArg(L, 1)) : "", RECENT_PLAYER_NAME_SIZE - 1);
  return 1;
}

// Passes the index straight to the list, so unlike the neighbouring rows it leaves the selection
// as it was. The text comes from the last meeting, not from a live presence query.
int GetRecentPlayerPresence(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  LUI_PushString(L, RecentPlayers_GetLastMetText(a.controller, a.index));
  return 1;
}

int GetRecentPlayerXUID(lua_State* L) {
  LUI_PushXuid(L, SelectRecent(L));
  return 1;
}

int SetRecentPlayerStoredXUID(lua_State* L) {
  const int controller = Friends_ReadArgs(L, 2).controller;
  // A bad index ends the row before anything is stored, so the player stored earlier remains the
  // target of the actions.
  if (SelectRecent(L) == 0) return 0;
  RecentPlayers_StoreSelected(controller);
  RecentPlayers_PrefetchCards(controller);
  return 0;
}

// Takes no index: the answer concerns the stored player, so SetRecentPlayerStoredXUID has to run
// first for the row the script means.
int IsRecentPlayerAFriend(lua_State* L) {
  LUI_PushBool(L, RecentPlayers_IsStoredFriend(Friends_ReadArgs(L, 1).controller));
  return 1;
}

void RecentPlayerCard(lua_State* L, PlayerCard* card) {
  const int controller = Friends_ReadArgs(L, 2).controller;
  const uint64_t id = SelectRecent(L);
  if (id == 0) {
    *card = {};
    // Going on would look up id 0 together with the name of the player selected before; the caller
    // gets the empty card instead.
    return;
  }
  *card = PlayerCard_GetForPlayer(controller, LUI_LocalClientOfController(controller), id,
                                  RecentPlayers_GetSelectedName(controller));
}

// Adapts RecentPlayers_ShowGroups, which also wants the local client, to the controller-only form
// that Friends_StoredActionRow takes.
void ShowGroups(int controller) { RecentPlayers_ShowGroups(LUI_LocalClientOfController(controller), controller); }

// Stands in as the action of the two gamercard rows, so scripts can call them although no action
// follows.
void Nothing(int) {}

// Pairs each script name with its function. The null pair marks the end, so new rows must go above
// it.
constexpr LUILibraryRow kFriendsRows[] = {
    {"GetOnlineFriendsCursorPos", GetOnlineFriendsCursorPos},
    {"GetOnlineFriendsCount", GetOnlineFriendsCount},
    {"GetOnlineFriendGamertag", GetOnlineFriendGamertag},
    {"GetOnlineFriendPresence", GetOnlineFriendPresence},
    {"GetOnlineFriendIsOnline", GetOnlineFriendIsOnline},
    {"GetOnlineFriendXUID", GetOnlineFriendXUID},
    {"SetOnlineFriendStoredXUID", SetOnlineFriendStoredXUID},
    {"GetOnlineFriendClanTag", Friends_CardClanTagRow<OnlineFriendCard>},
    {"GetOnlineFriendPatch", Friends_CardNumberRow<OnlineFriendCard, Friends_CardPatch>},
    {"GetOnlineFriendBackground", Friends_CardNumberRow<OnlineFriendCard, Friends_CardBackground>},
    {"GetOnlineFriendRank", Friends_CardNumberRow<OnlineFriendCard, Friends_CardRank>},
    {"GetOnlineFriendCustomRankIcons", Friends_CardNumberRow<OnlineFriendCard, Friends_CardCustomRankIcons>},
    {"GetOnlineFriendPrestige", Friends_CardNumberRow<OnlineFriendCard, Friends_CardPrestige>},
    {"GetOnlineFriendPatchbacking", LUI_Stub_PushZero},
    {"CanShowFriendGamercard", CanShowFriendGamercard},
    {"ShowOnlineFriendGamercard", Friends_StoredActionRow<Nothing>},
    {"IsFriendInvitable", IsFriendInvitable},
    {"IsFriendJoinable", IsFriendJoinable},
    {"InviteOnlineFriend", Friends_StoredActionRow<FriendsList_Invite>},
    {"JoinOnlineFriend", Friends_StoredActionRow<FriendsList_Join>},
    {"ReportOnlineFriend", Friends_ReportRow<FriendsList_Report>},
    {"GetRecentPlayersCursorPos", GetRecentPlayersCursorPos},
    {"GetRecentPlayersCount", GetRecentPlayersCount},
    {"GetRecentPlayerGamertag", GetRecentPlayerGamertag},
    {"GetRecentPlayerPresence", GetRecentPlayerPresence},
    {"GetRecentPlayerXUID", GetRecentPlayerXUID},
    {"SetRecentPlayerStoredXUID", SetRecentPlayerStoredXUID},
    {"IsRecentPlayerAFriend", IsRecentPlayerAFriend},
    {"GetRecentPlayerClanTag", Friends_CardClanTagRow<RecentPlayerCard>},
    {"GetRecentPlayerPatch", Friends_CardNumberRow<RecentPlayerCard, Friends_CardPatch>},
    {"GetRecentPlayerBackground", Friends_CardNumberRow<RecentPlayerCard, Friends_CardBackground>},
    {"GetRecentPlayerRank", Friends_CardNumberRow<RecentPlayerCard, Friends_CardRank>},
    {"GetRecentPlayerCustomRankIcons", Friends_CardNumberRow<RecentPlayerCard, Friends_CardCustomRankIcons>},
    {"GetRecentPlayerPrestige", Friends_CardNumberRow<RecentPlayerCard, Friends_CardPrestige>},
    {"GetRecentPlayerPatchbacking", LUI_Stub_PushZero},
    {"ShowRecentPlayerGamercard", Friends_StoredActionRow<Nothing>},
    {"ShowRecentPlayerGroups", Friends_StoredActionRow<ShowGroups>},
    {"InviteRecentPlayer", Friends_StoredActionRow<RecentPlayers_Invite>},
    {"JoinRecentPlayer", Friends_StoredActionRow<RecentPlayers_Join>},
    {"RequestRecentPlayerAsFriend", Friends_StoredActionRow<RecentPlayers_RequestFriend>},
    {"ReportRecentPlayer", Friends_ReportRow<RecentPlayers_Report>},
    {nullptr, nullptr},
};

}  // namespace

// Hands out a pointer without a count; a reader finds the end by the null row. The table is
// static, so the pointer stays valid.
const LUILibraryRow* LUI_GetFriendsRows() { return kFriendsRows; }

// Checks the exact argument count and that each argument is a number before converting any. With a
// count of 1 the index is 0, because there is no second argument to read. Further arguments are
// checked here but left to the caller to read.
FriendsArgs Friends_ReadArgs(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  for (int i = 1; i <= count; i++) LUI_CheckNumberArg(L, i);
  return {LUI_ToIntArg(L, 1), count >= 2 ? LUI_ToIntArg(L, 2) : 0};
}

// The update function changes cursor and top in place. The results come back as top, then cursor,
// the reverse of the argument order: a call with (0, 7, 5, 2) that changes nothing returns 2, 5.
// Scripts depend on that order.
int Friends_CursorRow(lua_State* L, void (*update)(int, int, int*, int*)) {
  const FriendsArgs a = Friends_ReadArgs(L, 4);
  int cursor = LUI_ToIntArg(L, 3);
  int top = LUI_ToIntArg(L, 4);
  update(a.controller, a.index, &cursor, &top);
  LUI_PushInt(L, top);
  LUI_PushInt(L, cursor);
  return 2;
}

// The card carries two tags, and a nonzero clanTagType picks memberClanTag over clanTag. Both are
// cut to the same length.
void Friends_PushCardClanTag(lua_State* L, const PlayerCard& card) {
  LUI_PushOnlineText(L, card.clanTagType != 0 ? card.memberClanTag : card.clanTag, PLAYER_CARD_TAG_SIZE - 1);
}

// Copies the text through a bounded local buffer, so a field that fills its array without a
// terminator can still be pushed. A null text becomes an empty string.
void LUI_PushOnlineText(lua_State* L, const char* text, int maxChars) {
  char out[LUI_COMMUNITY_TEXT_CHARS + 1];
  // The buffer holds LUI_COMMUNITY_TEXT_CHARS characters and a terminator, so this cap must stay
  // ahead of the copy, which is told it may write maxChars + 1 bytes.
  if (maxChars > LUI_COMMUNITY_TEXT_CHARS) maxChars = LUI_COMMUNITY_TEXT_CHARS;
  // A limit of -1 becomes 0, which leaves one byte of output, just enough for the terminator.
  if (maxChars < 0) maxChars = 0;
  // The record's field ends the text even without a terminator.
  Clan_CopyText(text ? text : "", text ? maxChars : 1, out, maxChars + 1);
  // Lua makes its own copy of the string, so the local buffer may go out of scope.
  lua_pushstring(L, out);
}
