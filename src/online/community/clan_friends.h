#pragma once
// The membership clan as the friends lists see it: the clan's state and its member list in
// display order, with a cursor, a selected member and a stored member (the target of actions).

#include <cstdint>

constexpr int CLAN_MAX_MEMBERS = 100;
constexpr int CLAN_MEMBER_NAME_SIZE = 32;
constexpr int CLAN_NAME_SIZE = 64;
constexpr uint8_t CLAN_ROLE_COLEADER = 1;
constexpr uint8_t CLAN_ROLE_LEADER = 2;

// Not built yet: membership, leadership, the clan's name (the translated "MENU_NO_CLAN_HEADER"
// when none), the download state and the member count (0 while not ready).
bool Clan_IsMember(int controller);
bool Clan_IsLeader(int controller);
const char* Clan_GetName(int controller);
bool Clan_IsDownloading(int controller);
uint32_t Clan_GetMemberCount(int controller);

// Not built yet: the member list.
void ClanMembers_Select(int controller, int index);
void ClanMembers_StoreSelected(int controller);
uint64_t ClanMembers_GetStoredId(int controller);
void ClanMembers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
void ClanMembers_SortForDisplay(int controller);
int ClanMembers_CountWithPlatformId(int controller);
const char* ClanMembers_GetSelectedName(int controller);
uint64_t ClanMembers_GetSelectedPlayerId(int controller);
int ClanMembers_GetSelectedRole(int controller);
const char* ClanMembers_GetSelectedRoleText(int controller);
const char* ClanMembers_GetPresence(int controller, int row);
bool ClanMembers_IsStoredMe(int controller);
bool ClanMembers_IsStoredFriend(int controller);
void ClanMembers_PrefetchCards(int controller);
void ClanMembers_Invite(int controller);
void ClanMembers_Join(int controller);
void ClanMembers_RequestFriend(int controller);
void ClanMembers_Report(int controller, int reason);
void ClanMembers_ShowGamercard(int controller);

// Tests: the clan a controller's user belongs to (null: none; names cut to their fields).
struct ClanMemberForTest {
  uint64_t accountId;
  uint8_t role;
  uint64_t playerId;  // 0: no member profile
  const char* name;
  const char* presence;
  uint64_t knownGameLobby;  // the member's game, when known (0 none)
};
struct ClanForTest {
  bool downloading = false;
  uint64_t clanId = 0;
  const char* name = "";
  uint8_t ownRole = 0;
  uint64_t ownAccountId = 0;  // the web account's id (0: not ready)
  const ClanMemberForTest* members = nullptr;
  int memberCount = 0;
};
void Clan_SetForTest(int controller, const ClanForTest* clan);
