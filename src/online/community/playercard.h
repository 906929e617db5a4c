#pragma once
// Player cards: the calling cards and emblems shown for players.

#include <cstdint>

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
  uint32_t time;  // Sys_GetTimeMs when the card was decoded; 0 for an empty card
  uint16_t clanLevel;
  uint64_t accountId;
  uint32_t partyValue;  // a party member's value, copied as it comes
  uint32_t inParty;
};

// The public-profile blob a player publishes his card as; multi-byte values little-endian.
constexpr int PLAYERCARD_BLOB_SIZE = 512;
constexpr uint8_t PLAYERCARD_BLOB_VERSION = 12;
struct PlayerCardBlob {
  uint8_t bytes[PLAYERCARD_BLOB_SIZE];
};
static_assert(sizeof(PlayerCardBlob) == 512);
void PlayerCard_Encode(const PlayerCard& card, PlayerCardBlob* blob);
// False (and an empty card) for a blob of another version. Emblem values of
// PLAYERCARD_EMBLEM_LIMIT or more read 0.
bool PlayerCard_Decode(const PlayerCardBlob& blob, PlayerCard* card);

// Stores a blob as the id's card (null: the id has no card), in the id's entry or the one stored
// longest ago.
void PlayerCard_Store(int controller, uint64_t playerId, const PlayerCardBlob* blob);
// Cached and stored less than the card lifetime ago.
bool PlayerCard_IsFresh(int controller, uint64_t playerId);
bool PlayerCard_IsPending(int controller, uint64_t playerId);
// Queues every nonzero id that is neither pending nor fresh, while the queue has room.
void PlayerCard_RequestIds(int controller, const uint64_t* ids, int count);
// The pages whose cards are downloaded around the cursor.
enum PlayerCardPage : uint32_t {
  PLAYERCARD_PAGE_NONE = 0,
  PLAYERCARD_PAGE_FRIENDS = 1,
  PLAYERCARD_PAGE_RECENT = 2,
  PLAYERCARD_PAGE_FACEBOOK = 4,
  PLAYERCARD_PAGE_CLAN = 5,
};
// The id shown at a row of a page (0 past its end).
using PlayerCardRowId = uint64_t (*)(int controller, int row);
// Watches a page: queues the ids from the row outwards, alternately forward and backward
// (wrapping), until the queue is full or the directions meet. Nothing more is queued when the
// id at the row itself is not.
void PlayerCard_WatchPage(int controller, PlayerCardPage page, PlayerCardRowId idAt, int count, int row);
// The page being watched, its centre row and length, and its ids by row.
struct PlayerCardWatch {
  PlayerCardPage page = PLAYERCARD_PAGE_NONE;
  int centre = 0, length = 0;
  PlayerCardRowId idAt = nullptr;
};
PlayerCardWatch PlayerCard_GetWatch(int controller);
// The id at a row of the friends list, as its page shows it.
uint64_t PlayerCard_FriendIdAt(int controller, int row);
// Card lifetime and back-off as the publisher variables set them (ms).
constexpr uint32_t PLAYERCARD_PV_LIFETIME = 0x0f1b15cb;
constexpr int PLAYERCARD_DEFAULT_LIFETIME = 1800000;
constexpr int PLAYERCARD_MAX_LIFETIME = 3600000;
constexpr uint32_t PLAYERCARD_PV_UPLOAD_STEP = 0xf48872b9, PLAYERCARD_PV_UPLOAD_CAP = 0xa2913c95;
constexpr uint32_t PLAYERCARD_PV_DOWNLOAD_STEP = 0x505e0166, PLAYERCARD_PV_DOWNLOAD_CAP = 0xeaa3d2ba;
constexpr int PLAYERCARD_DEFAULT_STEP = 1000, PLAYERCARD_DEFAULT_CAP = 30000;
// The next retry after `retries` failures: min(step * 2^retries, cap) ms.
int PlayerCard_BackOffDelay(int retries, int step, int cap);
constexpr int PLAYERCARD_CONTROLLERS = 4;
// The cache's clock (ms).
uint32_t PlayerCard_Now();
// Copies up to max pending ids; the count copied.
int PlayerCard_GetPending(int controller, uint64_t* ids, int max);
bool PlayerCard_IsPendingAny(int controller);
// The friends list is watched once after the start unless its page was watched first: the
// start arms it, the first friends watch or the take clears it (true when it was armed).
void PlayerCard_ArmStartupWatch(int controller);
bool PlayerCard_TakeStartupWatch(int controller);
void PlayerCard_ClearPending(int controller);

enum PlayerCardDownloadState {
  PLAYERCARD_DOWNLOAD_FETCH = 0,
  PLAYERCARD_DOWNLOAD_FETCHING = 1,
  PLAYERCARD_DOWNLOAD_IDLE = 2,
};
// Registers "download_playercard" and starts with no download under way.
void PlayerCard_Init();
// Each online frame: reads the pending cards from the profile service while the publisher
// variables are ready, the user is online and the lobby connected.
void PlayerCard_Frame(int controller);
PlayerCardDownloadState PlayerCard_GetDownloadState(int controller);
// Drops the downloads under way (the lobby went, or a test starts over).
void PlayerCard_ResetDownloads();
// Tests: the cache's clock (null: Sys_GetTimeMs).
void PlayerCard_SetClockForTest(uint32_t (*now)());

// The card of a player: the cached card with the caller's name, or only the name (numbers 0)
// when the player is not cached.
PlayerCard PlayerCard_Get(int controller, uint64_t playerId, const char* name);
// For a signed-in local user's id the card built from its party member data (when it has a
// name), else PlayerCard_Get.
PlayerCard PlayerCard_GetForPlayer(int controller, int localClient, uint64_t playerId, const char* name);
// The title slot the emblems are read at (always 0).
int PlayerCard_GetTitleSlot();

// Tests: a cached card for a player (null empties the controller's cache), and the last
// prefetch asked for.
void PlayerCard_SetCachedForTest(int controller, uint64_t playerId, const PlayerCard* card);
struct PlayerCardPrefetchForTest {
  int calls = 0, selectedPos = -1, listSize = 0;
};
PlayerCardPrefetchForTest* PlayerCard_GetPrefetchForTest();
// Tests: controller 0's download queue.
constexpr int PLAYERCARD_QUEUE_SIZE = 20;
struct PlayerCardQueueForTest {
  int count = 0;
  uint64_t ids[PLAYERCARD_QUEUE_SIZE] = {};
};
PlayerCardQueueForTest* PlayerCard_GetQueueForTest();
