// The Friends rows of the party-management list (the private party's members), and the
// library's single rows: the platform friends overlay, the group popup text, the social-network
// link, the exclusive controller and the invitation stubs.

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/localize.h"
#include "online/community/social_link.h"
#include "online/community/friends_list.h"
#include "online/community/party_management.h"
#include "online/community/user_groups_popup.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam_overlay.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_friends_local.h"
#include "ui/lui/lui_library.h"
#include "ui/menus/ui_lobby_members.h"

namespace {

// The count row and UpdatePartyDvars both measure this one party, so the positions
// UpdatePartyDvars accepts match the count the menu was given.
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

// Selects the position; the member record shown there (null outside the list).
const PartyLobbyMember* SelectPosition(lua_State* L) {
  // This also checks that there are exactly two arguments, so callers can read argument 1 again
  // with LUI_ToIntArg without a check of their own.
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  // The selection is a lasting side effect kept per controller. PartyManagement_GetSelectedXuid
  // and PartyManagement_StoreSelected take no position, so they depend on this call coming first.
  PartyManagement_Select(a.controller, a.index);
  return PartyManagement_GetMember(a.controller, a.index);
}

int GetPartyManagementCount(lua_State* L) {
  // Called for the argument check alone: the controller has no influence on the count.
  Friends_ReadArgs(L, 1);
  LUI_PushInt(L, Party_CountPresentMembers(Private()));
  return 1;
}

// The shared row reads the script's arguments and pushes both results, so the update function has
// to keep the (controller, visible rows, cursor, top) signature.
int GetPartyManagementCursorPos(lua_State* L) { return Friends_CursorRow(L, PartyManagement_UpdateCursor); }

// Three outcomes: an empty text when no member is at the position, the localized matched-player
// text when the member has no name yet, and the name itself otherwise. It also moves the
// selection, unlike the rows built on RecordAt.
int GetPartyManagementGamertag(lua_State* L) {
  const PartyLobbyMember* m = SelectPosition(L);
  if (!m) {
    LUI_PushString(L, "");
  } else if (!m->name[0]) {
    LUI_PushString(L, Loc_TranslateOrCopy("MP_MATCHEDPLAYER"));
  } else {
    LUI_PushOnlineText(L, m->name, PARTY_PLAYER_NAME_SIZE - 1);
  }
  return 1;
}

int GetPartyManagementXUID(lua_State* L) {
  // The returned record is dropped; the call is made for its selection and argument check. The id
  // then comes from the selection, not from the member record.
  SelectPosition(L);
  LUI_PushXuid(L, PartyManagement_GetSelectedXuid(LUI_ToIntArg(L, 1)));
  return 1;
}

int GetPartyManagementPresence(lua_State* L) {
  SelectPosition(L);
  const int controller = LUI_ToIntArg(L, 1);
  char text[LIVE_FRIEND_TEXT_SIZE];
  Friends_GetPresence(controller, PartyManagement_GetSelectedXuid(controller), text, sizeof(text));
  LUI_PushOnlineText(L, text, LUI_COMMUNITY_TEXT_CHARS);
  return 1;
}

// Same lookup as SelectPosition but without selecting, so a menu can read tags, ranks and icons
// for its visible rows while the selected entry stays where it was.
const PartyLobbyMember* RecordAt(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  return PartyManagement_GetMember(a.controller, a.index);
}

int GetPartyManagementClanTag(lua_State* L) {
  // The member record keeps one tag text, whichever kind its tag type names.
  const PartyLobbyMember* m = RecordAt(L);
  LUI_PushOnlineText(L, m ? m->clanTag : "", PARTY_MEMBER_TAG_SIZE - 1);
  return 1;
}

// One body serves the rank, prestige, patch and background rows; the member pointer is fixed at
// compile time and accepts only uint32_t fields. A position without a member pushes 0.
template <uint32_t PartyLobbyMember::*field>
int RecordNumber(lua_State* L) {
  const PartyLobbyMember* m = RecordAt(L);
  LUI_PushUnsigned(L, m ? m->*field : 0);
  return 1;
}

int GetPartyManagementCustomRankIcons(lua_State* L) {
  const PartyLobbyMember* m = RecordAt(L);
  LUI_PushInt(L, m ? m->customRankIcon : 0);
  return 1;
}

// Selecting has to come before storing, because the store call copies no position from the script.
// The report row takes only (controller, reason) and so works on the entry stored here.
int SetPartyManagementStoredXUID(lua_State* L) {
  SelectPosition(L);
  PartyManagement_StoreSelected(LUI_ToIntArg(L, 1));
  return 0;
}

int UpdatePartyDvars(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  // The menus pass the position as a byte: 200 is -56, which selects the player himself.
  const int position = static_cast<int8_t>(static_cast<uint8_t>(a.index));
  // Both bounds are tested before the lookup. With 3 present members, positions 0 to 2 are looked
  // up, while 3 or a negative value such as -56 leaves m null.
  const PartyLobbyMember* m = position >= 0 && position < Party_CountPresentMembers(Private())
                             ? Party_GetMemberAtPosition(Private(), position)
                             : nullptr;
  // Without a member the user's own id stands in, so the selected-member record and the published
  // selection both get an id in either case.
  const uint64_t id = m ? m->playerId : Live_GetXuid(a.controller);
  *UI_GetSelectedMember() = {id, id};
  // The signed position is published as it is, so the receiver sees -56 and not 200 for the player
  // himself. Publishing works per local client, hence the conversion from the controller.
  Party_PublishSelection(LUI_LocalClientOfController(a.controller), position, Private(), id);
  return 0;
}

// Only checks its two arguments: a script that passes the wrong count still gets the error, a
// correct call has no effect and no result.
int ShowPlayerGamercard(lua_State* L) {
  Friends_ReadArgs(L, 2);
  return 0;
}

// Takes no controller from the script; the text is that of the first active controller.
int GetGroupPopupText(lua_State* L) {
  LUI_PushString(L, UserGroups_GetPopupText(CL_GetFirstActiveControllerIndex()));
  return 1;
}

int IsFacebookLoggedIn(lua_State* L) {
  LUI_PushBool(L, Facebook_IsLoggedIn(Friends_ReadArgs(L, 1).controller));
  return 1;
}

int IsFacebookAllowed(lua_State* L) {
  const FriendsArgs a = Friends_ReadArgs(L, 2);
  LUI_PushBool(L, Facebook_IsAllowed(a.controller, static_cast<uint32_t>(a.index)));
  return 1;
}

// The pair of nulls ends the table and has to stay last, because the getter below hands out a bare
// pointer without a count. Rows that differ only in the function or field they use are template
// instances, and the invitation rows are shared stubs with fixed answers.
constexpr LUILibraryRow kPartyRows[] = {
    {"GetPartyManagementCount", GetPartyManagementCount},
    {"GetPartyManagementCursorPos", GetPartyManagementCursorPos},
    {"GetPartyManagementGamertag", GetPartyManagementGamertag},
    {"GetPartyManagementXUID", GetPartyManagementXUID},
    {"GetPartyManagementPresence", GetPartyManagementPresence},
    {"GetPartyManagementClanTag", GetPartyManagementClanTag},
    {"GetPartyManagementRank", RecordNumber<&PartyLobbyMember::rank>},
    {"GetPartyManagementPrestige", RecordNumber<&PartyLobbyMember::prestige>},
    {"GetPartyManagementPatch", RecordNumber<&PartyLobbyMember::patch>},
    {"GetPartyManagementBackground", RecordNumber<&PartyLobbyMember::background>},
    {"GetPartyManagementCustomRankIcons", GetPartyManagementCustomRankIcons},
    {"SetPartyManagementStoredXUID", SetPartyManagementStoredXUID},
    {"ReportPartyManagement", Friends_ReportRow<PartyManagement_Report>},
    {"UpdatePartyDvars", UpdatePartyDvars},
    {"OpenSystemFriendsList", Friends_StoredActionRow<QZSteam_ShowInviteDialog>},
    {"ShowPlayerGamercard", ShowPlayerGamercard},
    {"GetGroupPopupText", GetGroupPopupText},
    {"IsFacebookLoggedIn", IsFacebookLoggedIn},
    {"IsFacebookAllowed", IsFacebookAllowed},
    {"SetExclusiveController", Friends_StoredActionRow<FriendsList_SetExclusiveController>},
    {"HasPartyGameInvite", LUI_Stub_PushFalse},
    {"AcceptLivePartyInvitation", LUI_Stub_NoResults},
    {"DeclineLivePartyInvitation", LUI_Stub_NoResults},
    {"CountPendingPlaystationInvites", LUI_Stub_PushZero},
    {nullptr, nullptr},
};

}  // namespace

// The table has static storage, so the pointer stays valid for the whole run of the program.
const LUILibraryRow* LUI_GetFriendsPartyRows() { return kPartyRows; }
