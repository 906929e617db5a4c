#include <cstring>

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
struct PlayerCardCache {
  CachedCard entries[PLAYERCARD_CACHE_SIZE];
  int count;
};
PlayerCardCache s_cache[PLAYERCARD_CONTROLLERS];
PlayerCardPrefetchForTest s_prefetch;

void CopyName(const char* name, PlayerCard* out) {
  if (!name) name = "";
  strncpy(out->name, name, sizeof(out->name) - 1);
  out->name[sizeof(out->name) - 1] = '\0';
}

uint32_t Emblem(uint32_t value) { return value < PLAYERCARD_EMBLEM_LIMIT ? value : 0; }

}  // namespace

// Not built yet: no card is downloaded; tests put cards in the cache.
void PlayerCard_Get(int controller, uint64_t playerId, const char* name, PlayerCard* out) {
  *out = {};
  if (controller >= 0 && controller < PLAYERCARD_CONTROLLERS && playerId != 0) {
    const PlayerCardCache& cache = s_cache[controller];
    for (int i = 0; i < cache.count; i++) {
      if (cache.entries[i].playerId != playerId) continue;
      *out = cache.entries[i].card;
      for (int slot = 0; slot < PLAYERCARD_TITLE_SLOTS; slot++) {
        out->patch[slot] = Emblem(out->patch[slot]);
        out->background[slot] = Emblem(out->background[slot]);
      }
      break;
    }
  }
  CopyName(name, out);
}

void PlayerCard_GetForPlayer(int controller, int, uint64_t playerId, const char* name, PlayerCard* out) {
  // A local user's own card comes from its party member record, which is newer than the cache.
  const PartyData* party = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  const int slot = Live_IsLocalXuid(playerId) ? Party_FindMemberByXuid(party, playerId) : -1;
  const PartyMember* m = slot >= 0 ? Party_GetMember(party, slot) : nullptr;
  if (!m || !m->name[0]) {
    PlayerCard_Get(controller, playerId, name, out);
    return;
  }
  *out = {};
  CopyName(m->name, out);
  out->rank = m->rank;
  out->prestige = static_cast<uint8_t>(m->prestige);
  out->patch[0] = Emblem(m->patch);
  out->background[0] = Emblem(m->background);
  out->clanTagType = m->clanTagType;
  strncpy(out->clanTag, m->clanTag, sizeof(out->clanTag) - 1);
  strncpy(out->membershipClanTag, m->clanTag, sizeof(out->membershipClanTag) - 1);
  out->customRankIcons = m->customRankIcon;
}

int PlayerCard_GetTitleSlot() { return 0; }

void PlayerCard_PrefetchList(int, int selectedPos, int listSize) {
  s_prefetch.calls++;
  s_prefetch.selectedPos = selectedPos;
  s_prefetch.listSize = listSize;
}

void PlayerCard_SetCachedForTest(int controller, uint64_t playerId, const PlayerCard* card) {
  if (controller < 0 || controller >= PLAYERCARD_CONTROLLERS) return;
  PlayerCardCache& cache = s_cache[controller];
  if (!card) {
    cache = {};
    return;
  }
  if (cache.count == PLAYERCARD_CACHE_SIZE) return;
  cache.entries[cache.count++] = {playerId, *card};
}

PlayerCardPrefetchForTest* PlayerCard_GetPrefetchForTest() { return &s_prefetch; }
