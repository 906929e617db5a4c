#pragma once
// The friends module's recent players: up to 50 players met in recent matches, a selected
// entry and a stored entry (the target of invitations, joins, friend requests and reports).

#include <cstddef>
#include <cstdint>

constexpr int RECENT_PLAYERS_MAX = 50;
constexpr int RECENT_PLAYER_NAME_SIZE = 32;
constexpr int USER_GROUPS_MAX = 20;  // groups per controller; the shared-groups mask's bits

// One player met, as the profile record stores it.
constexpr int RECENT_PLAYER_GROUPS_MAX = 20;
constexpr int RECENT_PLAYER_GROUPS_USED = 17;  // group ids a player may announce
struct MetPlayer {
  uint64_t playerId;  // 0: empty
  char name[RECENT_PLAYER_NAME_SIZE];
  uint32_t lastMet;  // seconds since 2010
  uint32_t zero0;
  uint64_t groupIds[RECENT_PLAYER_GROUPS_MAX];
  uint16_t groupCount;
  uint16_t zero1;
  uint32_t commonMask;  // bit n: own group n
  uint8_t commonCount;
  uint8_t confirmed;
  uint16_t zero2;
  uint32_t confirmedUntil;  // seconds since 2010
};
static_assert(sizeof(MetPlayer) == 224);

// The record "metplayerdata" of the profile data, one per controller, stored as is.
constexpr uint8_t MET_PLAYER_DATA_VERSION = 3;
constexpr const char* MET_PLAYER_DATA_NAME = "metplayerdata";
struct MetPlayerData {
  uint8_t version;
  uint8_t zero0[7];
  MetPlayer entries[RECENT_PLAYERS_MAX];
  uint16_t count;
  uint8_t zero1[6];
};
static_assert(sizeof(MetPlayerData) == 11216);
static_assert(offsetof(MetPlayerData, entries) == 8 && offsetof(MetPlayerData, count) == 11208);

// Records a meeting: a listed player moves to the top; a new one takes a free entry or the one
// met longest ago. Players without a name are not added.
void RecentPlayers_Add(int controller, uint64_t playerId, const char* name);
// Removes players who have since become friends.
void RecentPlayers_Clean(int controller);
// Takes a record read from the profile data (offline the list is cleared); a record of another
// version or with counts past their limits is discarded.
void RecentPlayers_Load(int controller, const MetPlayerData* data);
void RecentPlayers_Reset(int controller);
void RecentPlayers_Init();
// Out of a game: reads the record of a new owner, writes a changed one every five minutes.
void RecentPlayers_Frame(int controller);
// At least 10 s passed since the last meeting was recorded.
bool RecentPlayers_IsIdle(int controller);
// A recent player's announced groups (at most RECENT_PLAYER_GROUPS_USED) and the groups he
// shares with the own ones; false when he is not a recent player or announced too many.
bool RecentPlayers_StoreGroups(int controller, uint64_t playerId, const uint64_t* ids, int count, const uint64_t* own,
                               int ownCount);
// Marks a recent player's groups as confirmed until then (seconds since 2010); false when he is
// not a recent player.
bool RecentPlayers_ConfirmGroups(int controller, uint64_t playerId, uint32_t until);
// The record as it would be written.
const MetPlayerData* RecentPlayers_GetData(int controller);

// What the list asks of the layers above: the profile data's user files, whether a game runs,
// the menus.
struct RecentPlayersHooks {
  bool (*readFile)(int controller, const char* name, uint8_t* buffer, uint32_t size);
  bool (*writeFile)(int controller, const char* name, const uint8_t* data, uint32_t size);
  bool (*isInGame)();
  void (*openMenu)(int localClient, const char* menu);
};
void RecentPlayers_SetHooks(const RecentPlayersHooks& hooks);

struct RecentPlayerEntry {
  uint64_t playerId;
  char name[RECENT_PLAYER_NAME_SIZE];
  uint32_t timeMet;    // seconds since 2010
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
void RecentPlayers_ClearStored(int controller);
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
// the clock the met times are measured against, both in seconds since 2010 (0: the system clock).
void RecentPlayers_SetForTest(int controller, const RecentPlayerEntry* entries, int count);
void RecentPlayers_SetClockForTest(uint32_t seconds);
// Tests: the milliseconds clock of the save interval and the idle time (null: the system's).
void RecentPlayers_SetMsClockForTest(uint32_t (*now)());
