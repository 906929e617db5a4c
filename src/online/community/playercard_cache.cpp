/*
 * Holds, for each controller, a fixed table of player cards and a queue of ids whose cards are
 * wanted. Watching a page or requesting ids fills the queue, and ids that are zero, already queued
 * or recently stored are skipped. The downloader copies the queue, stores an answer for each id
 * and then clears it. Cards lie in the table as encoded bytes and are decoded at each lookup, so a
 * reader gets its own copy. Storing and checking age must use the same clock, which tests can
 * replace.
 */
#include <cstring>

#include "core/platform/sys_time.h"
#include "online/community/playercard.h"
#include "online/community/playercard_sources.h"
#include "online/community/publisher_variables_int.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/platform/live_user.h"

namespace {

constexpr int WATCH_ROWS_MAX = 4096;  // a page longer than this is only watched this far

// Blob layout.
constexpr int BLOB_EMBLEM0 = 1, BLOB_CALLING0 = 3, BLOB_EMBLEM1 = 5, BLOB_CALLING1 = 7;
// Offsets count bytes, and a field ends before the next one starts: the rank takes 9 to 12, the
// prestige 13, the first tag 14 to 18 and the second 19 to 23.
constexpr int BLOB_RANK = 9, BLOB_PRESTIGE = 13, BLOB_CLAN_TAG = 14, BLOB_CLAN_TEXT = 19;
constexpr int BLOB_USE_TAG = 24, BLOB_CLAN_LEVEL = 25, BLOB_COSTUME_A = 27, BLOB_COSTUME_B = 31;
// The account takes bytes 35 to 42. The encoder leaves 43 to 426 zero and the decoder does not
// read them.
constexpr int BLOB_ACCOUNT = 35, BLOB_PLAYER_DATA = 427, BLOB_COSTUME_C = 428;
constexpr int BLOB_TAG_BYTES = 5;
static_assert(BLOB_ACCOUNT + 8 <= BLOB_PLAYER_DATA && BLOB_COSTUME_C + 2 <= PLAYERCARD_BLOB_SIZE);
// Strictly less, because TakeTag writes a terminator after the five tag bytes.
static_assert(BLOB_TAG_BYTES < PLAYER_CARD_TAG_SIZE);

// A playerId of 0 marks an unused entry. An entry with an id but hasCard 0 records that no card
// was found, and it counts as fresh like any other.
struct CardEntry {
  uint64_t playerId;
  uint8_t hasCard;
  PlayerCardBlob blob;
  uint32_t storedTime;
};
struct PlayerCardCache {
  CardEntry entries[PLAYERCARD_CACHE_SIZE];
  PlayerCardQueueForTest pending;
  PlayerCardPage page;
  int centre, length;
  PlayerCardRowId idAt;  // the watched page's ids, in display order
  // Fires once: taking it clears it, and so does watching the friends page.
  bool startupWatch;
};
PlayerCardCache s_cache[PLAYERCARD_CONTROLLERS];
PlayerCardPrefetchForTest s_prefetch;
uint32_t (*s_clock)() = nullptr;

uint32_t Now() { return PlayerCard_Now(); }

PlayerCardCache* Cache(int controller) {
  return controller >= 0 && controller < PLAYERCARD_CONTROLLERS ? &s_cache[controller] : nullptr;
}

// Writes the low byte first whatever the machine's own order and drops what does not fit: 0x12345
// in 2 bytes becomes 45 23.
void Put(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t Take(const uint8_t* at, int bytes) {
  uint64_t v = 0;
  // The cast to 64 bits must come before the shift, since the 8-byte account shifts by up to 56
  // bits.
  for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

// A text cut to its field, always terminated.
void CopyText(char* out, int size, const char* in) {
  int n = 0;
  for (; in && in[n] && n < size - 1; n++) out[n] = in[n];
  out[n] = '\0';
}

// Writes no terminator and leaves the bytes after a short tag alone, so the blob must be zeroed
// beforehand.
void PutTag(uint8_t* at, const char* tag) {
  for (int i = 0; i < BLOB_TAG_BYTES && tag[i]; i++) at[i] = static_cast<uint8_t>(tag[i]);
}
void TakeTag(const uint8_t* at, char* out) {
  std::memcpy(out, at, BLOB_TAG_BYTES);
  out[BLOB_TAG_BYTES] = '\0';
}

// The limit is tested on the wide value before narrowing; a number at or over it becomes 0.
uint16_t Emblem(uint64_t value) { return value < PLAYERCARD_EMBLEM_LIMIT ? static_cast<uint16_t>(value) : 0; }

// The all-ones rank and prestige tell a card without data from a real one at rank 0.
PlayerCard EmptyCard(const char* name) {
  PlayerCard card = {};
  card.rank = UINT32_MAX;
  card.prestige = UINT8_MAX;
  CopyText(card.name, sizeof(card.name), name);
  return card;
}

const CardEntry* Find(const PlayerCardCache& cache, uint64_t playerId) {
  // Without this check id 0 would match the first unused entry.
  if (playerId == 0) return nullptr;
  for (const CardEntry& e : cache.entries) {
    if (e.playerId == playerId) return &e;
  }
  return nullptr;
}

// Clamped before the cast, since a negative setting would turn into a huge unsigned lifetime. With
// 0 no entry is fresh, because no unsigned age is below 0.
uint32_t Lifetime() {
  const int v = PublisherVariables_GetInt(PLAYERCARD_PV_LIFETIME, PLAYERCARD_DEFAULT_LIFETIME);
  return static_cast<uint32_t>(v < 0 ? 0 : v > PLAYERCARD_MAX_LIFETIME ? PLAYERCARD_MAX_LIFETIME : v);
}

// Stored at 0xFFFFFF00 and checked at 0x100, an entry has an age of 0x200, or 512 ms.
bool Fresh(const PlayerCardCache& cache, uint64_t playerId) {
  const CardEntry* e = Find(cache, playerId);
  // Unsigned difference: the millisecond clock may wrap between store and check.
  return e && Now() - e->storedTime < Lifetime();
}

bool Pending(const PlayerCardCache& cache, uint64_t playerId) {
  for (int i = 0; i < cache.pending.count; i++) {
    if (cache.pending.ids[i] == playerId) return true;
  }
  return false;
}

// True when the id was queued now.
bool Enqueue(PlayerCardCache& cache, uint64_t playerId) {
  if (playerId == 0 || Pending(cache, playerId) || Fresh(cache, playerId)) return false;
  // A full queue drops the id without a record, so it has to be asked for again later.
  if (cache.pending.count >= PLAYERCARD_QUEUE_SIZE) return false;
  cache.pending.ids[cache.pending.count++] = playerId;
  return true;
}

}  // namespace

// The name, time and party fields are not written, and only the low 16 bits of gender are. The
// blob is cleared first because PutTag and the gap after the account rely on zero bytes.
void PlayerCard_Encode(const PlayerCard& card, PlayerCardBlob* blob) {
  uint8_t* b = blob->bytes;
  std::memset(b, 0, sizeof(blob->bytes));
  b[0] = PLAYERCARD_BLOB_VERSION;
  Put(b + BLOB_EMBLEM0, card.emblemPatch[0], 2);
  Put(b + BLOB_CALLING0, card.emblemBackground[0], 2);
  Put(b + BLOB_EMBLEM1, card.emblemPatch[1], 2);
  Put(b + BLOB_CALLING1, card.emblemBackground[1], 2);
  Put(b + BLOB_RANK, card.rank, 4);
  b[BLOB_PRESTIGE] = card.prestige;
  PutTag(b + BLOB_CLAN_TAG, card.clanTag);
  PutTag(b + BLOB_CLAN_TEXT, card.memberClanTag);
  b[BLOB_USE_TAG] = card.clanTagType;
  Put(b + BLOB_CLAN_LEVEL, card.clanLevel, 2);
  Put(b + BLOB_COSTUME_A, card.head, 4);
  Put(b + BLOB_COSTUME_B, card.shirt, 4);
  Put(b + BLOB_ACCOUNT, card.accountId, 8);
  b[BLOB_PLAYER_DATA] = card.customRankIcon;
  Put(b + BLOB_COSTUME_C, card.gender, 2);
}

// The card is emptied before the version is checked, so a false return still leaves a usable empty
// card with no name.
bool PlayerCard_Decode(const PlayerCardBlob& blob, PlayerCard* card) {
  *card = EmptyCard("");
  const uint8_t* b = blob.bytes;
  if (b[0] != PLAYERCARD_BLOB_VERSION) return false;
  // This is the time of decoding, not of storing. Image prefetching reads a time of 0 as no card.
  card->time = Now();
  card->emblemPatch[0] = Emblem(Take(b + BLOB_EMBLEM0, 2));
  card->emblemBackground[0] = Emblem(Take(b + BLOB_CALLING0, 2));
  card->emblemPatch[1] = Emblem(Take(b + BLOB_EMBLEM1, 2));
  card->emblemBackground[1] = Emblem(Take(b + BLOB_CALLING1, 2));
  card->rank = static_cast<uint32_t>(Take(b + BLOB_RANK, 4));
  card->prestige = b[BLOB_PRESTIGE];
  TakeTag(b + BLOB_CLAN_TAG, card->clanTag);
  TakeTag(b + BLOB_CLAN_TEXT, card->memberClanTag);
  card->clanTagType = b[BLOB_USE_TAG];
  card->clanLevel = static_cast<uint16_t>(Take(b + BLOB_CLAN_LEVEL, 2));
  card->head = static_cast<uint32_t>(Take(b + BLOB_COSTUME_A, 4));
  card->shirt = static_cast<uint32_t>(Take(b + BLOB_COSTUME_B, 4));
  card->accountId = Take(b + BLOB_ACCOUNT, 8);
  card->customRankIcon = b[BLOB_PLAYER_DATA];
  card->gender = static_cast<uint32_t>(Take(b + BLOB_COSTUME_C, 2));
  return true;
}

// A null blob is a valid answer meaning the player has no card. A known id is updated in place, so
// an id never takes two entries.
void PlayerCard_Store(int controller, uint64_t playerId, const PlayerCardBlob* blob) {
  PlayerCardCache* cache = Cache(controller);
  if (!cache || playerId == 0) return;
  CardEntry* slot = const_cast<CardEntry*>(Find(*cache, playerId));
  if (!slot) {
    // An unused entry, else the one stored longest ago. Unused entries are told by their id, not
    // their time: a clock reading 0 would otherwise make every store take the first entry.
    slot = &cache->entries[0];
    for (CardEntry& e : cache->entries) {
      if (e.playerId == 0) {
        slot = &e;
        break;
      }
      // With all entries used and stored at 500, 200 and 900, the one from 200 is replaced.
      if (e.storedTime < slot->storedTime) slot = &e;
    }
  }
  slot->playerId = playerId;
  slot->storedTime = Now();
  slot->hasCard = blob != nullptr;
  if (blob) slot->blob = *blob;
  else std::memset(&slot->blob, 0, sizeof(slot->blob));
}

// Age is not checked here: an old card is still returned until a new one replaces it. Decoding
// blanks the name, so the caller's name has to be copied in afterwards.
PlayerCard PlayerCard_Get(int controller, uint64_t playerId, const char* name) {
  PlayerCard card = EmptyCard(name);
  const PlayerCardCache* cache = Cache(controller);
  const CardEntry* e = cache ? Find(*cache, playerId) : nullptr;
  if (e && e->hasCard && PlayerCard_Decode(e->blob, &card)) CopyText(card.name, sizeof(card.name), name);
  else card = EmptyCard(name);
  return card;
}

bool PlayerCard_IsFresh(int controller, uint64_t playerId) {
  const PlayerCardCache* cache = Cache(controller);
  return cache && Fresh(*cache, playerId);
}

bool PlayerCard_IsPending(int controller, uint64_t playerId) {
  const PlayerCardCache* cache = Cache(controller);
  return cache && playerId != 0 && Pending(*cache, playerId);
}

void PlayerCard_RequestIds(int controller, const uint64_t* ids, int count) {
  PlayerCardCache* cache = Cache(controller);
  if (!cache || !ids) return;
  for (int i = 0; i < count; i++) Enqueue(*cache, ids[i]);
}

// Queues the selected row first, then its neighbours outwards. If the selected id was not newly
// queued, the neighbours are left alone, which keeps repeated calls for the same row cheap.
void PlayerCard_WatchPage(int controller, PlayerCardPage page, PlayerCardRowId idAt, int count, int row) {
  PlayerCardCache* cache = Cache(controller);
  // Counted before the checks, so tests also see calls that are then turned away.
  s_prefetch.calls++;
  s_prefetch.selectedPos = row;
  s_prefetch.listSize = count;
  if (!cache || !idAt) return;
  if (page == PLAYERCARD_PAGE_FRIENDS) cache->startupWatch = false;
  const int n = count < 0 ? 0 : count > WATCH_ROWS_MAX ? WATCH_ROWS_MAX : count;
  // The page is recorded even when it is empty, so image prefetching finds length 0 and not the
  // previous page's rows.
  cache->page = page;
  cache->length = n;
  cache->idAt = idAt;
  if (n == 0) return;
  // n is at least 1 here, so the clamp gives a valid row; a row of -1 becomes 0.
  const int c = row < 0 ? 0 : row >= n ? n - 1 : row;
  if (Enqueue(*cache, idAt(controller, c))) {
    // Forward and backward steps meet once every other row was visited.
    int forward = c, backward = c;
    // With 5 rows and row 1 selected, the others are visited as 2, 0, 3, 4.
    for (int visited = 1; visited < n && cache->pending.count < PLAYERCARD_QUEUE_SIZE; visited++) {
      if (visited % 2) {
        forward = (forward + 1) % n;
        Enqueue(*cache, idAt(controller, forward));
      } else {
        // Adding n first keeps the result from going negative at row 0.
        backward = (backward + n - 1) % n;
        Enqueue(*cache, idAt(controller, backward));
      }
    }
  }
  // With nothing pending the centre keeps its earlier value, which may lie beyond the new length,
  // so readers must clamp it.
  if (cache->pending.count > 0) cache->centre = c;
}

PlayerCardWatch PlayerCard_GetWatch(int controller) {
  const PlayerCardCache* cache = Cache(controller);
  if (!cache) return {};
  return {cache->page, cache->centre, cache->length, cache->idAt};
}

// The delay is the step doubled once per retry, up to the cap: step 1000, cap 5000 and 3 retries
// go 2000, 4000, 8000 and return 5000. Doubling stops at the cap, so the 64-bit value cannot
// overflow. A step of 0 or less gives the cap, and a cap of 0 or less gives 0.
int PlayerCard_BackOffDelay(int retries, int step, int cap) {
  if (step <= 0 || cap <= 0) return cap > 0 ? cap : 0;
  int64_t delay = step;
  for (int i = 0; i < retries && delay < cap; i++) delay *= 2;
  return static_cast<int>(delay < cap ? delay : cap);
}

PlayerCard PlayerCard_GetForPlayer(int controller, int, uint64_t playerId, const char* name) {
  // A local user's own card comes from its party member record, which is newer than the cache.
  const PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  const int slot = Live_IsLocalXuid(playerId) ? Party_FindMemberByXuid(party, playerId) : -1;
  const PartyLobbyMember* m = slot >= 0 ? Party_GetMember(party, slot) : nullptr;
  // A member record without a name is not filled in yet as far as this code is concerned, so the
  // cache answers.
  if (!m || !m->name[0]) return PlayerCard_Get(controller, playerId, name);
  return PlayerCard_FromPartyMember(*m, 0);
}

int PlayerCard_GetTitleSlot() { return 0; }

// The card passes through the blob as a downloaded one would, so fields the blob lacks are lost. A
// null card resets the controller's queue and watch as well as its entries.
void PlayerCard_SetCachedForTest(int controller, uint64_t playerId, const PlayerCard* card) {
  PlayerCardCache* cache = Cache(controller);
  if (!cache) return;
  if (!card) {
    *cache = {};
    return;
  }
  PlayerCardBlob blob;
  PlayerCard_Encode(*card, &blob);
  PlayerCard_Store(controller, playerId, &blob);
}

PlayerCardPrefetchForTest* PlayerCard_GetPrefetchForTest() { return &s_prefetch; }
// Points at the live queue of controller 0 only.
PlayerCardQueueForTest* PlayerCard_GetQueueForTest() { return &s_cache[0].pending; }
void PlayerCard_SetClockForTest(uint32_t (*now)()) { s_clock = now; }
uint32_t PlayerCard_Now() { return s_clock ? s_clock() : Sys_GetTimeMs(); }

// Copies in queue order and leaves the queue as it is, so a batch that fails can be read again.
int PlayerCard_GetPending(int controller, uint64_t* ids, int max) {
  const PlayerCardCache* cache = Cache(controller);
  int n = 0;
  for (; cache && n < cache->pending.count && n < max; n++) ids[n] = cache->pending.ids[n];
  return n;
}

bool PlayerCard_IsPendingAny(int controller) {
  const PlayerCardCache* cache = Cache(controller);
  return cache && cache->pending.count > 0;
}

void PlayerCard_ArmStartupWatch(int controller) {
  PlayerCardCache* cache = Cache(controller);
  if (cache) cache->startupWatch = true;
}

// Reading the flag clears it, so the next call gives false until it is armed again.
bool PlayerCard_TakeStartupWatch(int controller) {
  PlayerCardCache* cache = Cache(controller);
  if (!cache || !cache->startupWatch) return false;
  cache->startupWatch = false;
  return true;
}

void PlayerCard_ClearPending(int controller) {
  PlayerCardCache* cache = Cache(controller);
  if (cache) cache->pending = {};
}
