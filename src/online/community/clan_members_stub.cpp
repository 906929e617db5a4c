/*
 * Works the clan member list directly on the record from Clan_GetRecord, and keeps beside it only
 * what that record lacks: presence texts, the user's own account id, a name buffer and the
 * prefetch state. The record holds the selection as an index into the profiles and the stored
 * member as an account id, so after a sort only the index has to be found again.
 * ClanMembers_UpdateCursor writes the selection, cursor and top row, and ClanMembers_GetPresence
 * counts its rows from that top. Invite, join and report go through ActionTarget, which requires
 * an online user, a finished download and a stored member who is still listed.
 */
#include <algorithm>
#include <cctype>

#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "online/community/clan.h"
#include "online/community/clan_members.h"
#include "online/community/community_list.h"
#include "online/community/friends_join.h"
#include "online/community/friends_list.h"
#include "online/community/presence.h"
#include "online/community/playercard.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_tracker.h"
#include "online/platform/qz_steam_overlay.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr int CLAN_PRESENCE_SIZE = 128;

// Keyed by account id rather than row, so sorting the profiles does not separate a member from its
// text.
struct ClanMemberPresence {
  uint64_t accountId;
  char text[CLAN_PRESENCE_SIZE];
};
struct ClanMembersStandIn {
  // Backs the pointer that ClanMembers_GetSelectedName returns; the next successful call for the
  // same controller overwrites it.
  char name[CLAN_MEMBER_NAME_SIZE];
  uint64_t ownAccountId;  // the web account's id, 0 while not known
  ClanMemberPresence presence[CLAN_MAX_MEMBERS];
  int presenceCount;
  CommunityPrefetch prefetch;
};
ClanMembersStandIn s_members[CLAN_CONTROLLERS];
ClanMembersStandIn s_noMembers;  // what a controller outside the range reads; refilled on every read

// Never returns null, so callers use the result unchecked. The spare entry is wiped on each call,
// so nothing written for an invalid controller reaches the next caller.
ClanMembersStandIn* Members(int controller) {
  if (controller >= 0 && controller < CLAN_CONTROLLERS) return &s_members[controller];
  s_noMembers = {};
  return &s_noMembers;
}

// The member profiles a record holds, bounded by its array whatever the service counted.
int ProfileCount(const ClanRecord* r) {
  return r->profileCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(r->profileCount);
}

// Checked on every read, since the index can be -1 or lie past a list that has become shorter.
const ClanMemberProfile* Selected(const ClanRecord* r) {
  const int i = r->memberSelected;
  return i >= 0 && i < ProfileCount(r) ? &r->profiles[i] : nullptr;
}

// Id 0 means no account and is never found, so an empty stored member cannot match a profile whose
// id is 0.
int FindAccount(const ClanRecord* r, uint64_t accountId) {
  for (int i = 0; accountId != 0 && i < ProfileCount(r); i++) {
    if (r->profiles[i].accountId == accountId) return i;
  }
  return -1;
}

// The result points into the record's profiles; it must not be kept across a sort, which moves
// them.
const ClanMemberProfile* Stored(const ClanRecord* r) {
  const int i = FindAccount(r, r->storedMember);
  return i >= 0 ? &r->profiles[i] : nullptr;
}

bool MembersPresent(int controller) {
  return !Clan_IsDownloading(controller) && ProfileCount(Clan_GetRecord(controller)) > 0;
}

// The stored member of a clan with members, for an online user; null otherwise.
const ClanMemberProfile* ActionTarget(int controller) {
  if (!Live_IsUserOnline(controller) || !MembersPresent(controller)) return nullptr;
  return Stored(Clan_GetRecord(controller));
}

// Higher first: a friend's state (4 and above), 4 for other members (whose games are known only
// through the friends list), 0 without a platform id.
int SortKey(int controller, const ClanMemberProfile& p) {
  if (p.playerId == 0) return 0;
  const int32_t state = FriendsList_GetState(controller, p.playerId);
  // An offline friend and a member who is no friend share this key, so the two are mixed by name.
  return state >= FRIEND_STATE_OFFLINE ? state : FRIEND_STATE_OFFLINE;
}

// Takes sizes because a name may fill its array without a terminator; reading past the size counts
// as the end. The two letters "An" in an array of two, against "anna", compare 0 with 'n' at the
// third place and come first. Equal names give false, as the sort needs.
bool NameBefore(const char* a, int aSize, const char* b, int bSize) {
  for (int i = 0;; i++) {
    const int ca = i < aSize ? tolower(static_cast<unsigned char>(a[i])) : 0;
    const int cb = i < bSize ? tolower(static_cast<unsigned char>(b[i])) : 0;
    if (ca != cb || !ca) return ca < cb;
  }
}

}  // namespace

// Not built yet: the list is the clan record's member profiles, as a test filled them.
void ClanMembers_Select(int controller, int index) {
  ClanRecord* r = Clan_GetRecord(controller);
  if (index >= 0 && index < ProfileCount(r)) r->memberSelected = index;
}

void ClanMembers_StoreSelected(int controller) {
  ClanRecord* r = Clan_GetRecord(controller);
  // Without a valid selection the earlier stored member is kept, not cleared.
  if (const ClanMemberProfile* p = Selected(r)) r->storedMember = p->accountId;
}

void ClanMembers_ClearStored(int controller) { Clan_GetRecord(controller)->storedMember = 0; }
uint64_t ClanMembers_GetStoredId(int controller) { return Clan_GetRecord(controller)->storedMember; }

const char* ClanMembers_GetSelectedName(int controller) {
  const ClanMemberProfile* p = Selected(Clan_GetRecord(controller));
  ClanMembersStandIn* m = Members(controller);
  if (!p) return "";
  // Copied with both sizes because the profile's array need not be terminated, while the caller
  // gets a plain string.
  Clan_CopyText(p->name, sizeof(p->name), m->name, sizeof(m->name));
  return m->name;
}

uint64_t ClanMembers_GetSelectedPlayerId(int controller) {
  const ClanMemberProfile* p = Selected(Clan_GetRecord(controller));
  return p ? p->playerId : 0;
}

int ClanMembers_GetSelectedRole(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  const ClanMemberProfile* p = Selected(r);
  if (!p) return CLAN_ROLE_MEMBER;
  // Roles are in the record's member list, not in the profiles. The two are matched by account id
  // because sorting reorders only the profiles. The count is limited to the array before the loop
  // trusts it.
  const int count = r->memberListCount > CLAN_MAX_MEMBERS ? CLAN_MAX_MEMBERS : static_cast<int>(r->memberListCount);
  for (int i = 0; i < count; i++) {
    if (r->members[i].accountId == p->accountId) return r->members[i].role;
  }
  // A profile with no entry in the member list counts as an ordinary member.
  return CLAN_ROLE_MEMBER;
}

const char* ClanMembers_GetSelectedRoleText(int controller) {
  switch (ClanMembers_GetSelectedRole(controller)) {
    case CLAN_ROLE_COLEADER:
      return Loc_TranslateOrCopy("CLANS_STATUS_COLEADER");
    case CLAN_ROLE_LEADER:
      return Loc_TranslateOrCopy("CLANS_LEADER");
    default:
      return Loc_TranslateOrCopy("CLANS_STATUS_MEMBER");
  }
}

void ClanMembers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top) {
  ClanRecord* r = Clan_GetRecord(controller);
  // The position indexes the profiles, so the count may not exceed them: 12 members with 10
  // profiles scroll as 10 rows. The unsigned count is limited before it is cast to int.
  const int count = std::min(static_cast<int>(std::min<uint32_t>(Clan_GetMemberCount(controller), CLAN_MAX_MEMBERS)),
                             ProfileCount(r));
  const int stored = FindAccount(r, r->storedMember);
  const int pos = CommunityList_Scroll(count, stored, visibleRows, cursor, top);
  // With no row to select the record keeps its selection, stored member, cursor and top.
  if (pos < 0) return;
  r->memberSelected = pos;
  // Only a stored member who is gone is replaced by the one under the cursor.
  if (stored < 0) r->storedMember = r->profiles[pos].accountId;
  r->memberCursor = *cursor;
  r->memberTop = *top;
}

void ClanMembers_SortForDisplay(int controller) {
  if (Clan_IsDownloading(controller)) return;
  ClanRecord* r = Clan_GetRecord(controller);
  const ClanMemberProfile* selected = Selected(r);
  // Taken as an id before the sort, because the pointer and the index refer to a slot that may
  // hold another member afterwards.
  const uint64_t selectedId = selected ? selected->accountId : 0;
  std::stable_sort(r->profiles, r->profiles + ProfileCount(r),
                   [controller](const ClanMemberProfile& a, const ClanMemberProfile& b) {
                     const int ka = SortKey(controller, a), kb = SortKey(controller, b);
                     return ka != kb ? ka > kb : NameBefore(a.name, sizeof(a.name), b.name, sizeof(b.name));
                   });
  if (selectedId) r->memberSelected = FindAccount(r, selectedId);
}

namespace {
// Passed to PlayerCard_WatchPage as its row lookup. It reads the record anew on each call, so it
// gives the order of that moment, and 0 for a row outside the list.
uint64_t MemberIdAt(int controller, int row) {
  const ClanRecord* r = Clan_GetRecord(controller);
  return r && row >= 0 && row < ProfileCount(r) ? r->profiles[row].playerId : 0;
}
}  // namespace

void ClanMembers_PrefetchCards(int controller) {
  const ClanRecord* r = Clan_GetRecord(controller);
  const int count = ProfileCount(r);
  // The download test comes first so that CommunityList_ShouldPrefetch, which is handed the
  // prefetch state, is not called for a list still loading.
  if (!Clan_IsDownloading(controller) &&
      CommunityList_ShouldPrefetch(&Members(controller)->prefetch, r->memberSelected, count)) {
    PlayerCard_WatchPage(controller, PLAYERCARD_PAGE_CLAN, MemberIdAt, count, r->memberSelected);
  }
}

const char* ClanMembers_GetPresence(int controller, int row) {
  const ClanRecord* r = Clan_GetRecord(controller);
  if (Clan_IsDownloading(controller) || row < 0) return "";
  // The row is relative to the top: top 10 and row 3 give profile 13. The 64-bit sum cannot
  // overflow.
  const int64_t i = static_cast<int64_t>(r->memberTop) + row;
  if (i < 0 || i >= ProfileCount(r)) return "";
  const ClanMembersStandIn* m = Members(controller);
  // The first entry for an account wins. ClanMembers_SetPresenceForTest appends, so a second text
  // for the same account has no effect until a reset.
  for (int k = 0; k < m->presenceCount; k++) {
    if (m->presence[k].accountId == r->profiles[i].accountId) return m->presence[k].text;
  }
  return "";
}

int ClanMembers_CountWithPlatformId(int controller) {
  if (Clan_IsDownloading(controller)) return 0;
  const ClanRecord* r = Clan_GetRecord(controller);
  int count = 0;
  for (int i = 0; i < ProfileCount(r); i++) count += r->profiles[i].playerId != 0;
  return count;
}

bool ClanMembers_IsStoredMe(int controller) {
  const uint64_t own = Members(controller)->ownAccountId;
  // The zero test keeps an unknown own account from matching an empty stored member.
  return own != 0 && own == Clan_GetRecord(controller)->storedMember;
}

bool ClanMembers_IsStoredFriend(int controller) {
  const ClanMemberProfile* p = Stored(Clan_GetRecord(controller));
  return p && p->playerId != 0 && FriendsList_Find(controller, p->playerId) >= 0;
}

void ClanMembers_Invite(int controller) {
  const ClanMemberProfile* p = ActionTarget(controller);
  if (!p) return;
  // The invitation goes out only if this is still null after the checks, and a negative result
  // from it is shown as a system error. A member who is not a friend skips the friends-list check.
  const char* why = nullptr;
  if (!Live_CanInviteToLobby(controller)) {
    why = "PLATFORM_INVITE_NOT_CONNECTED";
  } else if (FriendsList_GetState(controller, p->playerId) >= FRIEND_STATE_OFFLINE) {
    FriendsList_CanInvitePlayer(controller, p->playerId, &why);
  }
  if (why) {
    Live_ShowPartyError(why);
  } else if (Live_InviteToLobby(controller, p->playerId) < 0) {
    Live_ShowPartyError("PLATFORM_INVITE_SYSTEM_ERROR");
  }
}

void ClanMembers_Join(int controller) {
  const ClanMemberProfile* p = ActionTarget(controller);
  if (!p) return;
  // A member's game is known only when it is a friend.
  if (FriendsList_GetState(controller, p->playerId) >= FRIEND_STATE_OFFLINE) {
    FriendsList_JoinPlayer(controller, p->playerId);
  } else if (const PresenceState* record = Presence_FindFriend(controller, p->playerId)) {
    // Reached when the friends list gives no state for the member but a presence record exists for
    // the player id.
    Friends_JoinThroughPresence(controller, p->playerId, record);
  } else {
    Live_ShowPartyError("MENU_JOIN_SESSION_INVALID");
  }
}

void ClanMembers_RequestFriend(int controller) {
  const ClanMemberProfile* p = Stored(Clan_GetRecord(controller));
  // An unknown own account stops the request, because ClanMembers_IsStoredMe would then answer
  // false even for the user.
  if (!p || !MembersPresent(controller) || Members(controller)->ownAccountId == 0 ||
      ClanMembers_IsStoredMe(controller) || ClanMembers_IsStoredFriend(controller)) {
    return;
  }
  if (p->playerId) QZSteam_ShowUserPage(p->playerId);
}

void ClanMembers_Report(int controller, int reason) {
  // ActionTarget serves only as the gate here; it found its member by this same stored id.
  if (ActionTarget(controller)) Tracker_RecordEvent(controller, reason, Clan_GetRecord(controller)->storedMember);
}

void ClanMembers_ShowGamercard(int) {}

void ClanMembers_SetPresenceForTest(int controller, uint64_t accountId, const char* text) {
  ClanMembersStandIn* m = Members(controller);
  // An invalid controller is refused, as its spare entry would be wiped anyway, and so is a text
  // when the array is full.
  if (m == &s_noMembers || m->presenceCount == CLAN_MAX_MEMBERS) return;
  ClanMemberPresence& p = m->presence[m->presenceCount++];
  p.accountId = accountId;
  I_strncpy(p.text, text ? text : "", sizeof(p.text));
}
void ClanMembers_SetOwnAccountForTest(int controller, uint64_t accountId) { Members(controller)->ownAccountId = accountId; }
void ClanMembers_ResetForTest() {
  // Also drops the name buffers and prefetch states. The clan records are left as they are.
  for (ClanMembersStandIn& m : s_members) m = {};
}

