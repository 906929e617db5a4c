#include "ai/bot/bot_memory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_state.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"

namespace {

int32_t Now() { return G_GetLevel()->time; }

int Prev(int c) { return (c + BOT_MEMORY_RECORDS - 1) % BOT_MEMORY_RECORDS; }

int EntityNumber(const BotBrain* brain) { return brain->ent ? brain->ent->s.number : -1; }

// Record c, unless the walk has come round to where it began or left the window. Past the
// oldest record of a full ring the walk meets the newest ones again: the window's newest time
// ends it there too.
BotMemory* Current(BotMemoryRing* ring, int32_t newest, int32_t oldest, uint8_t* c, bool cameRound) {
  BotMemory* m = &ring->records[*c];
  if (!cameRound && m->time != 0 && (oldest <= 0 || m->time >= oldest) && (newest <= 0 || m->time <= newest)) return m;
  *c = BOT_MEMORY_CURSOR_START;
  return nullptr;
}

// The first record not newer than the window's newest time.
BotMemory* WalkStart(BotMemoryRing* ring, int32_t newest, int32_t oldest, uint8_t* c, uint8_t* e) {
  const int first = Prev(ring->head & (BOT_MEMORY_RECORDS - 1));
  int i = first;
  while (newest > 0 && ring->records[i].time > newest) {
    i = Prev(i);
    if (i == first) {
      *c = BOT_MEMORY_CURSOR_START;
      return nullptr;
    }
  }
  // The walk ends when it comes back to its first record, so a full ring yields all 32.
  *c = static_cast<uint8_t>(i);
  *e = static_cast<uint8_t>(i);
  return Current(ring, newest, oldest, c, false);
}

BotMemory* WalkAdvance(BotMemoryRing* ring, int32_t newest, int32_t oldest, uint8_t* c, const uint8_t* e) {
  *c = static_cast<uint8_t>(Prev(*c));
  return Current(ring, newest, oldest, c, *c == *e);
}

BotMemory* WalkNext(BotBrain* brain, int32_t newest, int32_t oldest, BotMemoryIterator* it) {
  const int n = EntityNumber(brain);
  if (n < 0 || n >= BOT_MEMORY_ITER_ENTITIES) return nullptr;
  uint8_t* c = &it->cursor[n];
  uint8_t* e = &it->end[n];
  if (*c >= BOT_MEMORY_CURSOR_EXHAUSTED) return WalkStart(&brain->memory, newest, oldest, c, e);
  return WalkAdvance(&brain->memory, newest, oldest, c, e);
}

// The first two steps of the active-combatant test, and an AI brain.
BotBrain* TeamWalkBrain(int n, uint32_t teamMask) {
  GameEntity* ent = &G_GetEntities()[n];
  if (!ent->inUse || !ent->sentient) return nullptr;
  const bool active = ent->client ? ent->client->connected == 2 : ent->s.eType == ET_AGENT;
  if (!active || !(teamMask & (1u << (ent->sentient->team & 31)))) return nullptr;
  return BotBrain_ForEntity(ent);
}

// A team record's merge key: its time, then its brain's place in the list (on equal times the
// later brain's record comes first), then its place in its brain's walk (earlier first), then
// its ring index.
constexpr int kKeySlotBits = 5;
constexpr int kKeyWalkShift = kKeySlotBits;
constexpr int kKeyBrainShift = kKeyWalkShift + 5;
constexpr int kKeyTimeShift = kKeyBrainShift + 6;
static_assert(BOT_MEMORY_RECORDS == 1 << kKeySlotBits && BOT_MEMORY_ITER_ENTITIES <= 1 << 6);

uint64_t s_teamKeys[2][BOT_MEMORY_TEAM_RECORDS];
uint16_t s_runEnds[2][BOT_MEMORY_ITER_ENTITIES + 1];

// The brain's records in the window, newest first, as merge keys: the walk of one brain, which
// ends at the first record outside the window, less other brains' private records.
int GatherTeamKeys(const BotBrain* asking, const BotBrain* owner, int k, int32_t newest, int32_t oldest,
                   uint64_t* out) {
  const BotMemoryRing& ring = owner->memory;
  const int first = Prev(ring.head & (BOT_MEMORY_RECORDS - 1));
  int c = first;
  int skipped = 0;
  while (newest > 0 && ring.records[c].time > newest) {
    c = Prev(c);
    if (++skipped == BOT_MEMORY_RECORDS) return 0;
  }
  // An empty record (time 0) ends the walk as one older than the window does, and a newer one
  // (a full ring's newest records, met again past its oldest).
  const int32_t floor = oldest > 0 ? oldest : 1;
  const bool own = owner == asking;
  int n = 0;
  for (int w = 0; w < BOT_MEMORY_RECORDS; w++, c = (c - 1) & (BOT_MEMORY_RECORDS - 1)) {
    const BotMemory& m = ring.records[c];
    if (m.time < floor || (newest > 0 && m.time > newest)) break;
    out[n] = (uint64_t{static_cast<uint32_t>(m.time)} << kKeyTimeShift) | (uint64_t(k) << kKeyBrainShift) |
             (static_cast<uint64_t>(BOT_MEMORY_RECORDS - 1 - w) << kKeyWalkShift) | static_cast<uint64_t>(c);
    n += own || !(m.flags & BOT_MEMORY_PRIVATE);
  }
  return n;
}

// Writes a merge key as the record it stands for.
struct TeamRecordOut {
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;
  const BotMemory** out;
  BotBrain* const* brains;
  TeamRecordOut& operator*() { return *this; }
  TeamRecordOut& operator++() {
    ++out;
    return *this;
  }
  TeamRecordOut operator++(int) {
    TeamRecordOut was = *this;
    ++out;
    return was;
  }
  TeamRecordOut& operator=(uint64_t key) {
    *out = &brains[(key >> kKeyBrainShift) & 63]->memory.records[key & (BOT_MEMORY_RECORDS - 1)];
    return *this;
  }
};

// The teammates in entity order and their records in the window merged by time.
void ListTeam(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest, BotMemoryIterator* it) {
  it->teamListed = 1;
  it->teamCount = 0;
  it->teamNext = 0;
  int total = 0;
  int runs = 0;
  s_runEnds[0][0] = 0;
  for (int n = 0; n < BOT_MEMORY_ITER_ENTITIES; n++) {
    BotBrain* other = TeamWalkBrain(n, teamMask);
    if (!other || EntityNumber(other) != n) continue;
    const int k = it->teamCount++;
    it->teamBrains[k] = other;
    const int got = GatherTeamKeys(brain, other, k, newest, oldest, &s_teamKeys[0][total]);
    if (!got) continue;
    total += got;
    s_runEnds[0][++runs] = static_cast<uint16_t>(total);
  }
  // Neighbouring runs merged pairwise; the last merge writes the records themselves.
  const TeamRecordOut records{it->teamRecords, it->teamBrains};
  int from = 0;
  while (runs > 2) {
    const uint64_t* in = s_teamKeys[from];
    uint64_t* out = s_teamKeys[from ^ 1];
    const uint16_t* ends = s_runEnds[from];
    uint16_t* newEnds = s_runEnds[from ^ 1];
    newEnds[0] = 0;
    int merged = 0;
    for (int r = 0; r < runs; r += 2) {
      const uint64_t* a = in + ends[r];
      const uint64_t* aEnd = in + ends[r + 1];
      const uint64_t* bEnd = r + 1 < runs ? in + ends[r + 2] : aEnd;
      std::merge(a, aEnd, aEnd, bEnd, out + ends[r], std::greater<uint64_t>());
      newEnds[++merged] = static_cast<uint16_t>(bEnd - in);
    }
    runs = merged;
    from ^= 1;
  }
  const uint64_t* keys = s_teamKeys[from];
  const uint16_t* ends = s_runEnds[from];
  if (runs == 2) {
    std::merge(keys, keys + ends[1], keys + ends[1], keys + ends[2], records, std::greater<uint64_t>());
  } else {
    std::copy(keys, keys + total, records);
  }
  it->teamRecordCount = static_cast<uint16_t>(total);
}

const float* Chosen(const BotMemory* m, int which) { return which == 2 ? m->pos2 : m->pos; }

// Every record of the brain's own ring in the window, newest first.
template <typename F>
void ForEachInWindow(BotBrain* brain, int32_t newest, int32_t oldest, F&& f) {
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  for (BotMemory* m = WalkNext(brain, newest, oldest, &it); m; m = WalkNext(brain, newest, oldest, &it)) f(m);
}

}  // namespace

int SV_BotAddMemory(BotBrain* brain, uint32_t kind, uint32_t weapon, const float* pos, const float* pos2, int entNum) {
  BotMemoryRing* ring = &brain->memory;
  ring->head &= BOT_MEMORY_RECORDS - 1;
  BotMemory* m = &ring->records[ring->head];
  std::memset(m, 0, sizeof(*m));
  m->kind = kind;
  m->time = Now();
  m->weapon = weapon;
  m->entNum = static_cast<uint16_t>(entNum);
  if (pos) std::memcpy(m->pos, pos, sizeof(m->pos));
  if (pos2) std::memcpy(m->pos2, pos2, sizeof(m->pos2));
  if (kind == BOT_MEMORY_KNOWN_ENEMY) {
    Bot_PerceiveInSphere(brain, m->pos, BOT_MEMORY_ALERT_RADIUS, BOT_MEMORY_ALERT_REASON);
  }
  if (kind == BOT_MEMORY_DEATH && entNum >= 0 && entNum < MAX_GENTITIES) {
    GameEntity* killer = &G_GetEntities()[entNum];
    if (killer->inUse && killer->sentient) {
      const int32_t still = SV_BotSentientStampAge(killer->sentient);
      if (still > BOT_MEMORY_CAMPER_MS) {
        m->flags |= BOT_MEMORY_KILLER_CAMPER;
        if (PathNode* node = Sentient_GetNearestNode(killer->sentient)) {
          m->node = static_cast<uint16_t>(Path_NodeIndex(node) + 1);
        }
      }
      static const int silentKill = BG_GetPerkIndexForName("specialty_silentkill");
      const PlayerState* ps = G_GetClientOrAgentState(killer);
      if (ps && BG_HasPerk(ps->perks, silentKill)) m->flags |= BOT_MEMORY_PRIVATE;
    }
  }
  ring->head = (ring->head + 1) % BOT_MEMORY_RECORDS;
  return ring->head;
}

void SV_BotMemoryIterInit(BotMemoryIterator* it) {
  std::memset(it->cursor, BOT_MEMORY_CURSOR_START, sizeof(it->cursor));
  std::memset(it->end, BOT_MEMORY_CURSOR_START, sizeof(it->end));
  it->teamListed = 0;
  it->teamCount = 0;
}

const BotMemory* SV_BotMemoryNext(BotBrain* brain, int32_t newest, int32_t oldest, BotMemoryIterator* it) {
  return WalkNext(brain, newest, oldest, it);
}

const BotMemory* SV_BotTeamMemoryStep(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest,
                                      BotMemoryIterator* it) {
  if (!it->teamListed) {
    if (G_GetLevel()->freeForAll == 1) {
      it->teamListed = 2;
    } else {
      ListTeam(brain, teamMask, newest, oldest, it);
    }
  }
  if (it->teamListed == 2) {
    const uint32_t own = brain->sentient ? 1u << (brain->sentient->team & 31) : 0;
    return (teamMask & own) ? WalkNext(brain, newest, oldest, it) : nullptr;
  }
  return it->teamNext < it->teamRecordCount ? it->teamRecords[it->teamNext++] : nullptr;
}

const BotMemory* SV_BotMemoryFind(BotBrain* brain, uint32_t kindMask, uint8_t required, uint8_t excluded) {
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  const int32_t now = Now();
  for (const BotMemory* m = WalkNext(brain, now, 0, &it); m; m = WalkNext(brain, now, 0, &it)) {
    if (m->kind >= 32 || !(kindMask & (1u << m->kind))) continue;
    if ((m->flags & required) != required || (m->flags & excluded)) continue;
    return m;
  }
  return nullptr;
}

bool SV_BotHasMemory(BotBrain* brain, uint32_t kind, int entNum, const float* pos, int32_t newest, int32_t oldest) {
  bool found = false;
  ForEachInWindow(brain, newest, oldest, [&](const BotMemory* m) {
    if (found || m->kind != kind || m->entNum != static_cast<uint16_t>(entNum)) return;
    found = !pos || Vec3_DistanceSquared(m->pos, pos) <= 0.001f * 0.001f;
  });
  return found;
}

void SV_BotMarkMemories(BotBrain* brain, int32_t newest, int32_t oldest, uint32_t kindMask, int which,
                        const float* point, float radius, uint8_t flagBits) {
  ForEachInWindow(brain, newest, oldest, [&](BotMemory* m) {
    if (m->kind >= 32 || !(kindMask & (1u << m->kind))) return;
    if (Vec3_DistanceSquared(Chosen(m, which), point) <= radius * radius) m->flags |= flagBits;
  });
}

void SV_BotCollectMemoryPositions(BotBrain* brain, int32_t newest, int32_t oldest, uint32_t kindMask, int which,
                                  float (*out)[3], int base, int limit, int* count, uint8_t excluded) {
  ForEachInWindow(brain, newest, oldest, [&](const BotMemory* m) {
    if (m->kind >= 32 || !(kindMask & (1u << m->kind)) || (m->flags & excluded)) return;
    if (base + *count >= limit) return;
    std::memcpy(out[base + *count], Chosen(m, which), sizeof(float) * 3);
    (*count)++;
  });
}

void SV_BotRefreshMemoryPosition(BotBrain* brain, uint32_t kind, int entNum, int which, int32_t newest,
                                 int32_t oldest) {
  if (entNum < 0 || entNum >= MAX_GENTITIES) return;
  const float* origin = G_GetEntities()[entNum].currentOrigin;
  ForEachInWindow(brain, newest, oldest, [&](BotMemory* m) {
    if (m->kind != kind || m->entNum != static_cast<uint16_t>(entNum)) return;
    std::memcpy(which == 2 ? m->pos2 : m->pos, origin, sizeof(float) * 3);
  });
}

void SV_BotClearMemory(BotBrain* brain) { std::memset(&brain->memory, 0, sizeof(brain->memory)); }
