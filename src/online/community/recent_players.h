#pragma once
// The friends module's recent players: up to 50 players met in recent matches, a selected
// entry and a stored entry (the target of invitations, joins, friend requests and reports).

#include <cstdint>

constexpr int RECENT_PLAYERS_MAX = 50;
constexpr int RECENT_PLAYER_NAME_SIZE = 32;
constexpr int USER_GROUPS_MAX = 20;  // groups per controller; the shared-groups mask's bits

struct RecentPlayerEntry {
  uint64_t playerId;
  char name[RECENT_PLAYER_NAME_SIZE];
  uint32_t timeMet;    // seconds since 1970-01-01 UTC
  uint32_t groupMask;  // the user groups shared with the player (20 bits)
};

int RecentPlayers_GetCount(int controller);
int RecentPlayers_Find(int controller, uint64_t playerId);
// Selects an entry; an index outside the list keeps the selection.
void RecentPlayers_Select(int controller, int index);
uint64_t RecentPlayers_GetSelectedId(int controller);
const char* RecentPlayers_GetSelectedName(int controller);
void RecentPlayers_StoreSelected(int controller);
uint64_t RecentPlayers_GetStoredId(int controller);
// The scroll rule following the stored player.
void RecentPlayers_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
bool RecentPlayers_IsStoredFriend(int controller);
void RecentPlayers_PrefetchCards(int controller);
// The translated time since the player at index was met; "" at or past the count.
const char* RecentPlayers_GetLastMetText(int controller, int index);
// The shared-groups mask of a player (0 when not a recent player).
uint32_t RecentPlayers_GetGroupMask(int controller, uint64_t playerId);
// Actions on the stored recent player.
void RecentPlayers_Invite(int controller);
void RecentPlayers_Join(int controller);
void RecentPlayers_RequestFriend(int controller);
void RecentPlayers_Report(int controller, int reason);
// Remembers the stored player for the group popup and opens "user_group_popup".
void RecentPlayers_ShowGroups(int localClient, int controller);

// Tests: fills a controller's list (names cut to their field; null or 0 empties it) and fixes
// the clock the met times are measured against (0: the system clock).
void RecentPlayers_SetForTest(int controller, const RecentPlayerEntry* entries, int count);
void RecentPlayers_SetClockForTest(uint32_t unixSeconds);
