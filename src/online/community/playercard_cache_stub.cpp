/*
 * Serves player cards from a list per controller that only the test setter fills, or from the
 * party member record for a local user in the private party. Download requests go into one queue
 * shared by all controllers, and no code here sends or empties it. List prefetching does nothing
 * but record its arguments, which tests read through the returned pointers.
 */
#include "online/community/playercard.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/platform/live_user.h"

namespace {

constexpr int PLAYERCARD_CONTROLLERS = 4;

struct CachedCard {
  uint64_t playerId;
  PlayerCard card;
};
// The entries below count are in use, in the order they were added.
struct PlayerCardCache {
  CachedCard entries[PLAYERCARD_CACHE_SIZE];
  int count;
};
PlayerCardCache s_cache[PLAYERCARD_CONTROLLERS];
PlayerCardPrefetchForTest s_prefetch;
PlayerCardQueueForTest s_queue;

// A text cut to its field, always terminated.
void CopyText(char* out, int size, const char* in) {
  int n = 0;
  for (; in && in[n] && n < size - 1; n++) out[n] = in[n];
  out[n] = '\0';
}

void CopyName(const char* name, PlayerCard* out) { CopyText(out->name, sizeof(out->name), name); }

// A number at or over the limit becomes 0, so lookups do not hand out emblems beyond it.
uint16_t Emblem(uint32_t value) { return value < PLAYERCARD_EMBLEM_LIMIT ? static_cast<uint16_t>(value) : 0; }

}  // namespace

// Not built yet: no card is downloaded; tests put cards in the cache.
PlayerCard PlayerCard_Get(int controller, uint64_t playerId, const char* name) {
  PlayerCard card = {};
  PlayerCard* out = &card;
  if (controller >= 0 && controller < PLAYERCARD_CONTROLLERS && playerId != 0) {
    const PlayerCardCache& cache = s_cache[controller];
    for (int i = 0; i < cache.count; i++) {
      if (cache.entries[i].playerId != playerId) continue;
      *out = cache.entries[i].card;
      // The limit is applied to the returned copy, so the stored card stays as the test gave it.
      for (int slot = 0; slot < PLAYERCARD_TITLE_SLOTS; slot++) {
        out->emblemPatch[slot] = Emblem(out->emblemPatch[slot]);
        out->emblemBackground[slot] = Emblem(out->emblemBackground[slot]);
      }
      break;
    }
  }
  // Done last and on a miss too: the caller's name replaces the one in the stored card, and an
  // unknown player gets a zeroed card with just this name.
  CopyName(name, out);
  return card;
}

PlayerCard PlayerCard_GetForPlayer(int controller, int, uint64_t playerId, const char* name) {
  // A local user's own card comes from its party member record, which is newer than the cache.
  const PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  const int slot = Live_IsLocalXuid(playerId) ? Party_FindMemberByXuid(party, playerId) : -1;
  const PartyLobbyMember* m = slot >= 0 ? Party_GetMember(party, slot) : nullptr;
  if (!m || !m->name[0]) return PlayerCard_Get(controller, playerId, name);
  PlayerCard card = {};
  PlayerCard* out = &card;
  CopyName(m->name, out);
  out->rank = m->rank;
  out->prestige = static_cast<uint8_t>(m->prestige);
  // Only the first slot is filled, the one PlayerCard_GetTitleSlot names; the second stays 0.
  out->emblemPatch[0] = Emblem(m->patch);
  out->emblemBackground[0] = Emblem(m->background);
  out->clanTagType = m->clanTagType;
  CopyText(out->clanTag, sizeof(out->clanTag), m->clanTag);
  // The member record has a single tag, which fills both tag fields.
  CopyText(out->memberClanTag, sizeof(out->memberClanTag), m->clanTag);
  out->customRankIcon = m->customRankIcon;
  return card;
}

int PlayerCard_GetTitleSlot() { return 0; }

void PlayerCard_PrefetchList(int, int selectedPos, int listSize) {
  s_prefetch.calls++;
  s_prefetch.selectedPos = selectedPos;
  s_prefetch.listSize = listSize;
}

void PlayerCard_RequestDownloads(int controller, const uint64_t* ids, int count) {
  for (int i = 0; i < count; i++) {
    // Zero ids, repeats and ids beyond the queue's size are passed over without notice.
    if (ids[i] == 0 || PlayerCard_IsQueued(controller, ids[i]) || s_queue.count >= PLAYERCARD_QUEUE_SIZE) continue;
    s_queue.ids[s_queue.count++] = ids[i];
  }
}

// The controller is ignored because the queue is shared: an id queued for one counts as queued for
// all.
bool PlayerCard_IsQueued(int, uint64_t playerId) {
  for (int i = 0; i < s_queue.count; i++) {
    if (s_queue.ids[i] == playerId) return true;
  }
  return false;
}

void PlayerCard_SetCachedForTest(int controller, uint64_t playerId, const PlayerCard* card) {
  if (controller < 0 || controller >= PLAYERCARD_CONTROLLERS) return;
  PlayerCardCache& cache = s_cache[controller];
  // A null card empties this controller's whole list, whatever the id.
  if (!card) {
    cache = {};
    return;
  }
  // A full list ignores further cards.
  if (cache.count == PLAYERCARD_CACHE_SIZE) return;
  cache.entries[cache.count++] = {playerId, *card};
}

PlayerCardPrefetchForTest* PlayerCard_GetPrefetchForTest() { return &s_prefetch; }
PlayerCardQueueForTest* PlayerCard_GetQueueForTest() { return &s_queue; }
