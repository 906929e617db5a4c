/*
 * Keeps one clan record per controller and answers the clan menus' questions and actions from it.
 * Clan_SetForTest fills a record; until then it is empty, which reads as no clan. The selected
 * member is held as an index and the stored member as an account id, so a sort must look the index
 * up again while the id stays good. ClanMembers_UpdateCursor ties both to the visible rows, and
 * the actions (invite, join, friend request, report) work on the stored member, not on the
 * selection.
 */
#include "online/community/clan_friends.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/config/localize.h"
#include "online/community/community_list.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"
#include "online/platform/qz_steam_overlay.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr int CLAN_PRESENCE_SIZE = 128;

struct ClanMember {
  uint64_t accountId;
  uint8_t role;
  uint64_t playerId;
  char name[CLAN_MEMBER_NAME_SIZE];
  char presence[CLAN_PRESENCE_SIZE];
  uint64_t knownGameLobby;
};
struct ClanStandIn {
  bool downloading;
  uint64_t clanId;
  char name[CLAN_NAME_SIZE];
  uint8_t ownRole;
  uint64_t ownAccountId;
  ClanMember members[CLAN_MAX_MEMBERS];
  int count;
  int selected = -1;
  uint64_t storedId;
  int top;
  CommunityPrefetch prefetch;
};
ClanStandIn s_clans[FRIENDS_CONTROLLERS];

// Null for a controller outside the table; callers test the pointer before they read through it.
ClanStandIn* Clan(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_clans[controller] : nullptr;
}
// Accepts null, so Clan()'s result can be passed straight in, and true also means the pointer can
// be used.
bool Ready(const ClanStandIn* c) { return c && !c->downloading; }

// The range is checked here on every read because ClanMembers_Select stores whatever index it is
// given, and -1 is the resting value.
const ClanMember* Selected(int controller) {
  const ClanStandIn* c = Clan(controller);
  return c && c->selected >= 0 && c->selected < c->count ? &c->members[c->selected] : nullptr;
}

// Account id 0 means no account and never matches, not even a member whose own id is 0. A null
// record gives -1, since c is tested before its count is read.
int FindAccount(const ClanStandIn* c, uint64_t accountId) {
  for (int i = 0; c && accountId != 0 && i < c->count; i++) {
    if (c->members[i].accountId == accountId) return i;
  }
  return -1;
}

// Looks the id up on each call. The pointer goes into the members array, so a later sort can leave
// it pointing at somebody else.
const ClanMember* Stored(int controller) {
  const ClanStandIn* c = Clan(controller);
  const int i = FindAccount(c, c ? c->storedId : 0);
  return i >= 0 ? &c->members[i] : nullptr;
}

// Higher first: a friend's state (4 and above), 8 in a known game, 4 otherwise, 0 without a
// platform id.
int SortKey(int controller, const ClanMember& m) {
  if (m.playerId == 0) return 0;
  const int32_t state = FriendsList_GetState(controller, m.playerId);
  // A state below FRIEND_STATE_OFFLINE is treated as not being a friend; then the lobby known for
  // the member decides the key.
  if (state >= FRIEND_STATE_OFFLINE) return state;
  return m.knownGameLobby ? FRIEND_STATE_JOINABLE : FRIEND_STATE_OFFLINE;
}

// Compares without case up to the first difference or the common end. Equal names give false, as a
// sort's ordering requires. "Bob" against "bobby" matches for three letters, then the terminator
// is less than 'b', so the shorter name comes first.
bool NameBefore(const char* a, const char* b) {
  for (;; a++, b++) {
    // The casts matter because tolower is undefined for negative values, which a plain char can
    // hold.
    const int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca < cb;
  }
}

bool MembersPresent(int controller) {
  const ClanStandIn* c = Clan(controller);
  return Ready(c) && c->count > 0;
}

}  // namespace

// Not built yet: the user belongs to no clan unless a test gives it one.
bool Clan_IsMember(int controller) {
  const ClanStandIn* c = Clan(controller);
  return c && c->clanId != 0;
}
// Clan_IsMember has to be tested first: it also proves the controller is in range before s_clans
// is indexed.
bool Clan_IsLeader(int controller) { return Clan_IsMember(controller) && s_clans[controller].ownRole == CLAN_ROLE_LEADER; }
const char* Clan_GetName(int controller) {
  const ClanStandIn* c = Clan(controller);
  return Ready(c) && c->name[0] ? c->name : Loc_TranslateOrCopy("MENU_NO_CLAN_HEADER");
}
bool Clan_IsDownloading(int controller) {
  const ClanStandIn* c = Clan(controller);
  // While the own account is unknown this is false even if the flag is set, although Ready() still
  // refuses the record in that case.
  return c && c->ownAccountId != 0 && c->downloading;
}
uint32_t Clan_GetMemberCount(int controller) {
  const ClanStandIn* c = Clan(controller);
  return Ready(c) ? static_cast<uint32_t>(c->count) : 0;
}

void ClanMembers_Select(int controller, int index) {
  if (ClanStandIn* c = Clan(controller)) c->selected = index;
}
void ClanMembers_StoreSelected(int controller) {
  ClanStandIn* c = Clan(controller);
  // An index outside the array leaves the stored id alone, but one inside the array and past the
  // last member clears it. With three members, -1 changes nothing, while 3 stores 0 if the array
  // has room for it.
  if (c && c->selected >= 0 && c->selected < CLAN_MAX_MEMBERS) {
    const ClanMember* m = Selected(controller);
    c->storedId = m ? m->accountId : 0;
  }
}
uint64_t ClanMembers_GetStoredId(int controller) {
  const ClanStandIn* c = Clan(controller);
  return c ? c->storedId : 0;
}
void ClanMembers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  ClanStandIn* c = Clan(controller);
  if (!c) return;
  const int stored = FindAccount(c, c->storedId);
  const int pos = CommunityList_Scroll(Clan_GetMemberCount(controller), stored, visibleRows, cursor, top);
  // A negative position means there is no row to select, so selection, stored id and top all stay
  // as they were.
  if (pos < 0) return;
  c->selected = pos;
  // The cursor's member is adopted only when the stored one is no longer in the list; otherwise
  // the stored id is kept.
  if (stored < 0) c->storedId = c->members[pos].accountId;
  // ClanMembers_GetPresence counts its rows from this value.
  c->top = *top;
}
void ClanMembers_SortForDisplay(int controller) {
  ClanStandIn* c = Clan(controller);
  if (!Ready(c)) return;
  // The sort moves members between slots, so the selection is remembered by account id and turned
  // back into an index afterwards.
  const uint64_t selected = Selected(controller) ? Selected(controller)->accountId : 0;
  // Higher keys come first and names settle ties. A non-friend in a known lobby gets
  // FRIEND_STATE_JOINABLE and stands above one without a lobby, and a member with no player id
  // ends up last. Members equal in both keep their order.
  std::stable_sort(c->members, c->members + c->count, [controller](const ClanMember& a, const ClanMember& b) {
    const int ka = SortKey(controller, a), kb = SortKey(controller, b);
    return ka != kb ? ka > kb : NameBefore(a.name, b.name);
  });
  if (selected) c->selected = FindAccount(c, selected);
}
int ClanMembers_CountWithPlatformId(int controller) {
  const ClanStandIn* c = Clan(controller);
  if (!Ready(c) || Clan_IsDownloading(controller)) return 0;
  int n = 0;
  for (int i = 0; i < c->count; i++) n += c->members[i].playerId != 0 ? 1 : 0;
  return n;
}
const char* ClanMembers_GetSelectedName(int controller) {
  const ClanMember* m = Selected(controller);
  // A member without a platform id shows an empty name even though the record holds one.
  return m && m->playerId ? m->name : "";
}
uint64_t ClanMembers_GetSelectedPlayerId(int controller) {
  const ClanMember* m = Selected(controller);
  return m ? m->playerId : 0;
}
int ClanMembers_GetSelectedRole(int controller) {
  const ClanMember* m = Selected(controller);
  return m ? m->role : 0;
}
const char* ClanMembers_GetSelectedRoleText(int controller) {
  const int role = ClanMembers_GetSelectedRole(controller);
  return Loc_TranslateOrCopy(role == CLAN_ROLE_COLEADER ? "CLANS_STATUS_COLEADER"
                             : role == CLAN_ROLE_LEADER ? "CLANS_LEADER"
                                                        : "CLANS_STATUS_MEMBER");
}
const char* ClanMembers_GetPresence(int controller, int row) {
  const ClanStandIn* c = Clan(controller);
  if (!Ready(c) || row < 0) return "";
  // Added in 64 bits so that a large row cannot overflow the sum.
  const int64_t i = static_cast<int64_t>(c->top) + row;
  return i < c->count ? c->members[i].presence : "";
}
bool ClanMembers_IsStoredMe(int controller) {
  const ClanStandIn* c = Clan(controller);
  // Without the zero test, an unknown own account would equal an empty stored id and nobody would
  // count as the user.
  return c && c->ownAccountId != 0 && c->ownAccountId == c->storedId;
}
bool ClanMembers_IsStoredFriend(int controller) {
  const ClanMember* m = Stored(controller);
  return m && m->playerId != 0 && FriendsList_Find(controller, m->playerId) >= 0;
}
void ClanMembers_PrefetchCards(int controller) {
  ClanStandIn* c = Clan(controller);
  if (Ready(c) && CommunityList_ShouldPrefetch(&c->prefetch, c->selected, c->count)) {
    PlayerCard_PrefetchList(controller, c->selected, c->count);
  }
}
void ClanMembers_Invite(int controller) {
  const ClanMember* m = Stored(controller);
  if (!Live_IsUserOnline(controller) || !MembersPresent(controller) || !m) return;
  // Stays null unless a check objects. FriendsList_CanInvitePlayer is asked only about friends;
  // for other members the lobby check is the only one made before the invitation.
  const char* why = nullptr;
  if (!Live_CanInviteToLobby(controller)) {
    why = "PLATFORM_INVITE_NOT_CONNECTED";
  } else if (FriendsList_GetState(controller, m->playerId) >= FRIEND_STATE_OFFLINE) {
    FriendsList_CanInvitePlayer(controller, m->playerId, &why);
  }
  if (why) {
    Live_ShowPartyError(why);
  } else if (!Live_InviteToLobby(controller, m->playerId)) {
    Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
  } else {
    UI_OpenLUIMenu(0, "popup_friend_invite_sent", true, false, false);
  }
}
void ClanMembers_Join(int controller) {
  const ClanMember* m = Stored(controller);
  if (!Live_IsUserOnline(controller) || !MembersPresent(controller) || !m) return;
  // Friends are joined through the friends list. Anyone else needs a known lobby: a lobby of 0
  // skips the join call and goes straight to the error message.
  if (FriendsList_GetState(controller, m->playerId) >= FRIEND_STATE_OFFLINE) {
    FriendsList_JoinPlayer(controller, m->playerId);
  } else if (!m->knownGameLobby || !Live_JoinPlayerGame(controller, m->playerId, m->knownGameLobby)) {
    Live_ShowPartyError("MENU_JOIN_SESSION_INVALID");
  }
}
void ClanMembers_RequestFriend(int controller) {
  const ClanStandIn* c = Clan(controller);
  const ClanMember* m = Stored(controller);
  // Testing m first also covers c, because Stored() returns null when there is no record.
  if (!m || ClanMembers_IsStoredFriend(controller) || c->ownAccountId == 0 || ClanMembers_IsStoredMe(controller) ||
      !MembersPresent(controller)) {
    return;
  }
  if (m->playerId) QZSteam_ShowUserPage(m->playerId);
}
void ClanMembers_Report(int controller, int reason) {
  const ClanStandIn* c = Clan(controller);
  // MembersPresent is false for a null record, so c can be read after it.
  if (!Live_IsUserOnline(controller) || !MembersPresent(controller) || !c->storedId) return;
  Tracker_RecordEvent(controller, reason, c->storedId);
}
void ClanMembers_ShowGamercard(int) {}

void Clan_SetForTest(int controller, const ClanForTest* clan) {
  ClanStandIn* c = Clan(controller);
  if (!c) return;
  *c = {};
  // The record has just been reset, with the selection back at -1, so a null clan leaves the
  // controller without one.
  if (!clan) return;
  c->downloading = clan->downloading;
  c->clanId = clan->clanId;
  // At most size - 1 bytes are written and the reset left the last byte zero, so a name that is
  // too long is cut and still terminated.
  strncpy(c->name, clan->name ? clan->name : "", sizeof(c->name) - 1);
  c->ownRole = clan->ownRole;
  c->ownAccountId = clan->ownAccountId;
  // A negative count becomes 0 and a large one is cut to the array, which bounds the loop below.
  c->count = std::clamp(clan->memberCount, 0, CLAN_MAX_MEMBERS);
  for (int i = 0; i < c->count; i++) {
    const ClanMemberForTest& in = clan->members[i];
    ClanMember& m = c->members[i];
    // The empty braces zero both text fields, which the two copies below rely on for their
    // terminators.
    m = {in.accountId, in.role, in.playerId, {}, {}, in.knownGameLobby};
    strncpy(m.name, in.name ? in.name : "", sizeof(m.name) - 1);
    strncpy(m.presence, in.presence ? in.presence : "", sizeof(m.presence) - 1);
  }
}
