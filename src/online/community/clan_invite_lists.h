#pragma once
// What the clan rows use of the friends list, the recent players and the player-card cache.

#include <cstdint>

constexpr int FRIENDS_LIST_MAX = 100;
constexpr int RECENT_PLAYERS_MAX = 50;
constexpr int PLAYER_CARD_NAME_SIZE = 32;
constexpr int PLAYER_CARD_TAG_SIZE = 8;

// Not built yet: the friends list (empty): its count, the selection (an index outside the
// list leaves it), the selected and the stored friend's player id.
int FriendsList_GetCount(int controller);
void FriendsList_Select(int controller, int index);
uint64_t FriendsList_GetSelectedId(int controller);
uint64_t FriendsList_GetStoredId(int controller);
// Not built yet: the recent players (none): the same.
int RecentPlayers_GetCount(int controller);
void RecentPlayers_Select(int controller, int index);
uint64_t RecentPlayers_GetSelectedId(int controller);
uint64_t RecentPlayers_GetStoredId(int controller);

// A player's decoded public profile.
struct PlayerCard {
  char name[PLAYER_CARD_NAME_SIZE];
  uint32_t rank;
  uint8_t prestige;
  uint16_t emblemPatch[2];
  uint16_t emblemBackground[2];
  char clanTag[PLAYER_CARD_TAG_SIZE];
  uint8_t clanTagType;
  char memberClanTag[PLAYER_CARD_TAG_SIZE];
  uint32_t head, shirt, gender;
  uint8_t customRankIcon;
};
// Not built yet: the card cache (empty: a card holds only the name), its download queue.
PlayerCard PlayerCard_Get(int controller, uint64_t playerId, const char* name);
void PlayerCard_RequestDownloads(int controller, const uint64_t* ids, int count);
bool PlayerCard_IsQueued(int controller, uint64_t playerId);

// Tests: the lists' entries (ids; the selected and stored index), the cached cards and the
// queue.
struct ClanInviteListsForTest {
  int friendCount = 0;
  uint64_t friends[FRIENDS_LIST_MAX] = {};
  int friendSelected = -1, friendStored = -1;
  int recentCount = 0;
  uint64_t recent[RECENT_PLAYERS_MAX] = {};
  int recentSelected = -1, recentStored = -1;
  int cardCount = 0;
  uint64_t cardIds[8] = {};
  PlayerCard cards[8] = {};
  int queuedCount = 0;
  uint64_t queued[20] = {};
};
ClanInviteListsForTest* ClanInviteLists_GetForTest();
