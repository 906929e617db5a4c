#pragma once
// Player cards: the calling cards and emblems shown for players.

#include <cstdint>

// Not built yet: keeps the media of the shown player cards streamed in.
void PlayerCard_TouchMedia(int localClientNum);

// A player's decoded public profile as the card cache gives it. Texts are cut to their fields
// when the card is decoded.
constexpr int PLAYER_CARD_NAME_SIZE = 32;
constexpr int PLAYER_CARD_TAG_SIZE = 8;
constexpr int PLAYERCARD_TITLE_SLOTS = 2;
constexpr uint32_t PLAYERCARD_EMBLEM_LIMIT = 1024;  // emblem values from here on read 0
constexpr int PLAYERCARD_CACHE_SIZE = 100;
struct PlayerCard {
  char name[PLAYER_CARD_NAME_SIZE];
  uint32_t rank;
  uint8_t prestige;
  uint16_t emblemPatch[PLAYERCARD_TITLE_SLOTS];
  uint16_t emblemBackground[PLAYERCARD_TITLE_SLOTS];
  char clanTag[PLAYER_CARD_TAG_SIZE];
  uint8_t clanTagType;  // 0: the plain tag is shown, else the membership-clan tag
  char memberClanTag[PLAYER_CARD_TAG_SIZE];
  uint32_t head, shirt, gender;
  uint8_t customRankIcon;
};

// The card of a player: the cached card with the caller's name, or only the name (numbers 0)
// when the player is not cached.
PlayerCard PlayerCard_Get(int controller, uint64_t playerId, const char* name);
// For a signed-in local user's id the card built from its party member data (when it has a
// name), else PlayerCard_Get.
PlayerCard PlayerCard_GetForPlayer(int controller, int localClient, uint64_t playerId, const char* name);
// The title slot the emblems are read at (always 0).
int PlayerCard_GetTitleSlot();
// Not built yet: queues the card downloads around a list's selected position.
void PlayerCard_PrefetchList(int controller, int selectedPos, int listSize);
// Not built yet: the download queue; ids 0 and ids already queued are not queued again.
void PlayerCard_RequestDownloads(int controller, const uint64_t* ids, int count);
bool PlayerCard_IsQueued(int controller, uint64_t playerId);

// Tests: a cached card for a player (null empties the controller's cache), and the last
// prefetch asked for.
void PlayerCard_SetCachedForTest(int controller, uint64_t playerId, const PlayerCard* card);
struct PlayerCardPrefetchForTest {
  int calls = 0, selectedPos = -1, listSize = 0;
};
PlayerCardPrefetchForTest* PlayerCard_GetPrefetchForTest();
// Tests: the download queue (it only remembers).
constexpr int PLAYERCARD_QUEUE_SIZE = 20;
struct PlayerCardQueueForTest {
  int count = 0;
  uint64_t ids[PLAYERCARD_QUEUE_SIZE] = {};
};
PlayerCardQueueForTest* PlayerCard_GetQueueForTest();
