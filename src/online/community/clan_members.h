#pragma once
// The membership clan's member list as the friends rows page and act on it: the selected and
// the stored member (an account id in the clan record).

#include <cstdint>

// Not built yet: the selection (an index outside the members leaves it), the stored member
// taken from it, and what the selected member shows ("" and 0 without one).
void ClanMembers_Select(int controller, int index);
void ClanMembers_StoreSelected(int controller);
const char* ClanMembers_GetSelectedName(int controller);
uint64_t ClanMembers_GetSelectedPlayerId(int controller);
int ClanMembers_GetSelectedRole(int controller);
const char* ClanMembers_GetSelectedRoleText(int controller);
// Not built yet: the presence text of the member at top row + row ("" when not ready, past the
// members or without presence).
const char* ClanMembers_GetPresence(int controller, int row);
// 0 while downloading, else the members with a platform player id.
int ClanMembers_CountWithPlatformId(int controller);
// Not built yet: no web account, so the stored member is never the user; no friends list.
bool ClanMembers_IsStoredMe(int controller);
bool ClanMembers_IsStoredFriend(int controller);
// Not built yet: the actions on the stored member; a report without one records nothing.
void ClanMembers_Invite(int controller);
void ClanMembers_Join(int controller);
void ClanMembers_RequestFriend(int controller);
void ClanMembers_Report(int controller, int reason);
void ClanMembers_ShowGamercard(int controller);

// Tests: the last report (account id 0 none) and its reason.
struct ClanMembersReportForTest {
  uint64_t accountId = 0;
  int reason = -1;
};
ClanMembersReportForTest* ClanMembers_GetReportForTest();
