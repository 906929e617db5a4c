#pragma once
// The membership clan's member list as the friends rows page and act on it: the clan record's
// member profiles in display order, the cursor and top row, the selected and the stored member
// (an account id in the clan record).

#include <cstdint>

struct PartyData;

// Not built yet: the selection (an index outside the members leaves it), the stored member
// taken from it, and what the selected member shows ("" and 0 without one).
void ClanMembers_Select(int controller, int index);
void ClanMembers_StoreSelected(int controller);
uint64_t ClanMembers_GetStoredId(int controller);
void ClanMembers_ClearStored(int controller);
const char* ClanMembers_GetSelectedName(int controller);
uint64_t ClanMembers_GetSelectedPlayerId(int controller);
int ClanMembers_GetSelectedRole(int controller);
const char* ClanMembers_GetSelectedRoleText(int controller);
// The scroll rule following the stored member (the cursor's member is stored when it is gone).
void ClanMembers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
// Orders the profiles: by a friend's state (a joinable friend first, then online friends), then
// the others, members without a platform id last; names ignoring case within each.
void ClanMembers_SortForDisplay(int controller);
// Prefetches player cards around the selection when it moved far enough or the list changed.
void ClanMembers_PrefetchCards(int controller);
// Not built yet: the presence text of the member at top row + row ("" when not ready, past the
// members or without presence).
const char* ClanMembers_GetPresence(int controller, int row);
// 0 while downloading, else the members with a platform player id.
int ClanMembers_CountWithPlatformId(int controller);
// Whether the stored member is the user's own web account (never while it is unknown), or one
// of the user's friends.
bool ClanMembers_IsStoredMe(int controller);
bool ClanMembers_IsStoredFriend(int controller);
// The actions on the stored member of a clan with members, online; without one nothing starts
// and a report records nothing.
void ClanMembers_Invite(int controller);
void ClanMembers_Join(int controller);
void ClanMembers_RequestFriend(int controller);
void ClanMembers_Report(int controller, int reason);
void ClanMembers_ShowGamercard(int controller);

// Tests: a member's presence text (cut to its field), the user's web account id (0: not
// known), and both cleared for every controller.
void ClanMembers_SetPresenceForTest(int controller, uint64_t accountId, const char* text);
void ClanMembers_SetOwnAccountForTest(int controller, uint64_t accountId);
void ClanMembers_ResetForTest();
