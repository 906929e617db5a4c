// The Friends rows of the membership clan's member list: the clan's state, the cursor, rows
// that select a member and read it, the stored member and the actions on it.

extern "C" {
#include <lua.h>
}

#include "online/community/clan.h"
#include "online/community/clan_members.h"
#include "online/community/clan_tags.h"
#include "online/community/playercard.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_friends_local.h"
#include "ui/lui/lui_library.h"

namespace {

// Selects the member at the index argument when one stands there. Indices outside the member
// list select nobody, so the rows answer their fallback instead of reading past the records.
bool SelectMember(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  // The cast keeps the comparison between ints. The count limits the index to present members and
  // CLAN_MAX_MEMBERS to the record capacity: with a count of 10, index 10 is refused.
  if (a.index < 0 || a.index >= static_cast<int>(Clan_GetMemberCount(a.controller)) || a.index >= CLAN_MAX_MEMBERS) {
    return false;
  }
  // The GetSelected calls take only the controller and read this selection, so callers must stop
  // or use a fallback when the result is false; otherwise they would read the member selected
  // earlier.
  ClanMembers_Select(a.controller, a.index);
  return true;
}

// The query is a compile-time argument, so each use in the table becomes a separate plain function
// that Lua can call. It fits functions that take a controller and return bool.
template <bool (*query)(int)>
int ClanQuery(lua_State* L) {
  LUI_PushBool(L, query(Friends_ReadArgs(L, 1).controller));
  return 1;
}

int GetCobaltClanName(lua_State* L) {
  LUI_PushOnlineText(L, Clan_GetName(Friends_ReadArgs(L, 1).controller), CLAN_NAME_SIZE - 1);
  return 1;
}

int GetCobaltClanFriendsCursorPos(lua_State* L) { return Friends_CursorRow(L, ClanMembers_UpdateCursor); }

int GetCobaltClanFriendsCount(lua_State* L) {
  const int controller = Friends_ReadArgs(L, 1).controller;
  int count = 0;
  // While the clan is downloading the row reports 0 members and skips the sort, so the list is
  // neither reordered nor counted at that point.
  if (!Clan_IsDownloading(controller)) {
    // Sorts before counting, and so may change which member an index means; indices a script kept
    // from before this call can point at someone else.
    ClanMembers_SortForDisplay(controller);
    // Counts only members with a platform id, while SelectMember checks against the full member
    // count, so the two limits can differ.
    count = ClanMembers_CountWithPlatformId(controller);
  }
  LUI_PushInt(L, count);
  return 1;
}

int GetCobaltClanFriendGamertag(lua_State* L) {
  const bool selected = SelectMember(L);
  LUI_PushOnlineText(L, selected ? ClanMembers_GetSelectedName(LUI_ToIntArg(L, 1)) : "", CLAN_MEMBER_NAME_SIZE - 1);
  return 1;
}

// Asks by index and leaves the selection alone. Should the presence be null, LUI_PushOnlineText
// turns it into an empty text.
int GetCobaltClanFriendPresence(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  LUI_PushOnlineText(L, ClanMembers_GetPresence(a.controller, a.index), LUI_COMMUNITY_TEXT_CHARS);
  return 1;
}

int GetCobaltClanFriendMemberStatus(lua_State* L) {
  const bool selected = SelectMember(L);
  LUI_PushString(L, selected ? ClanMembers_GetSelectedRoleText(LUI_ToIntArg(L, 1)) : "");
  return 1;
}

// Gives the role as a number where the row above gives its text; 0 is also the answer for an index
// outside the list.
int GetCobaltClanFriendMemberStatusIndex(lua_State* L) {
  const bool selected = SelectMember(L);
  LUI_PushInt(L, selected ? ClanMembers_GetSelectedRole(LUI_ToIntArg(L, 1)) : 0);
  return 1;
}

int GetCobaltClanFriendXUID(lua_State* L) {
  const bool selected = SelectMember(L);
  LUI_PushXuid(L, selected ? ClanMembers_GetSelectedPlayerId(LUI_ToIntArg(L, 1)) : 0);
  return 1;
}

int IsCobaltClanFriendMe(lua_State* L) {
  const bool selected = SelectMember(L);
  const int controller = LUI_ToIntArg(L, 1);
  // The identity test works on the stored member, so the row has to store first. As a result this
  // query also replaces the target of the invite, join and report rows.
  if (selected) ClanMembers_StoreSelected(controller);
  // For a bad index the answer is false without asking about the member stored earlier.
  LUI_PushBool(L, selected && ClanMembers_IsStoredMe(controller));
  return 1;
}

int SetCobaltClanFriendStoredXUID(lua_State* L) {
  // A bad index leaves the stored member unchanged and prefetches nothing.
  if (!SelectMember(L)) return 0;
  const int controller = LUI_ToIntArg(L, 1);
  ClanMembers_StoreSelected(controller);
  ClanMembers_PrefetchCards(controller);
  return 0;
}

// Loads the card for the clan rows. Id and name both come from the selection, so SelectMember must
// succeed before either is read.
void MemberCard(lua_State* L, PlayerCard* card) {
  const bool selected = SelectMember(L);
  const int controller = LUI_ToIntArg(L, 1);
  if (!selected) {
    *card = {};
    // Leaves with an empty card, so the rows do not show the card of the member selected before.
    return;
  }
  *card = PlayerCard_GetForPlayer(controller, LUI_LocalClientOfController(controller),
                                  ClanMembers_GetSelectedPlayerId(controller), ClanMembers_GetSelectedName(controller));
}

// Rows that act on the stored member take no index, so a script calls
// SetCobaltClanFriendStoredXUID first. The null pair ends the table and must stay last.
constexpr LUILibraryRow kClanRows[] = {
    {"IsCobaltClanAllowed", ClanQuery<Clan_IsAllowed>},
    {"CobaltClanIsMember", ClanQuery<Clan_IsMember>},
    {"AmICobaltClanLeader", ClanQuery<Clan_IsLeader>},
    {"GetCobaltClanName", GetCobaltClanName},
    {"GetCobaltClanFriendsCursorPos", GetCobaltClanFriendsCursorPos},
    {"GetCobaltClanFriendsCount", GetCobaltClanFriendsCount},
    {"GetCobaltClanFriendGamertag", GetCobaltClanFriendGamertag},
    {"GetCobaltClanFriendPresence", GetCobaltClanFriendPresence},
    {"GetCobaltClanFriendMemberStatus", GetCobaltClanFriendMemberStatus},
    {"GetCobaltClanFriendMemberStatusIndex", GetCobaltClanFriendMemberStatusIndex},
    {"GetCobaltClanFriendXUID", GetCobaltClanFriendXUID},
    {"IsCobaltClanFriendMe", IsCobaltClanFriendMe},
    {"SetCobaltClanFriendStoredXUID", SetCobaltClanFriendStoredXUID},
    {"GetCobaltClanFriendClanTag", Friends_CardClanTagRow<MemberCard>},
    {"GetCobaltClanFriendPatch", Friends_CardNumberRow<MemberCard, Friends_CardPatch>},
    {"GetCobaltClanFriendBackground", Friends_CardNumberRow<MemberCard, Friends_CardBackground>},
    {"GetCobaltClanFriendRank", Friends_CardNumberRow<MemberCard, Friends_CardRank>},
    {"GetCobaltClanFriendCustomRankIcons", Friends_CardNumberRow<MemberCard, Friends_CardCustomRankIcons>},
    {"GetCobaltClanFriendPrestige", Friends_CardNumberRow<MemberCard, Friends_CardPrestige>},
    {"GetCobaltClanFriendPatchbacking", LUI_Stub_PushZero},
    {"IsCobaltClanPlayerAFriend", ClanQuery<ClanMembers_IsStoredFriend>},
    {"InviteCobaltClanFriend", Friends_StoredActionRow<ClanMembers_Invite>},
    {"JoinCobaltClanFriend", Friends_StoredActionRow<ClanMembers_Join>},
    {"RequestCobaltClanPlayerAsFriend", Friends_StoredActionRow<ClanMembers_RequestFriend>},
    {"ReportCobaltClanFriend", Friends_ReportRow<ClanMembers_Report>},
    {"ShowCobaltClanFriendGamercard", Friends_StoredActionRow<ClanMembers_ShowGamercard>},
    {nullptr, nullptr},
};

}  // namespace

// Returned separately from the rows of the friends and recent players, with the same null row as
// its end mark.
const LUILibraryRow* LUI_GetFriendsClanRows() { return kClanRows; }
