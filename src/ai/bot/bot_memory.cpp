#include "ai/bot/bot_memory.h"

#include <cstdint>
#include <cstring>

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
BotBrain* TeamWalkBrain(GameEntity* ent, uint32_t teamMask) {
  if (!ent->inUse || !ent->sentient) return nullptr;
  const bool active = ent->client ? ent->client->connected == 2 : ent->s.eType == ET_AGENT;
  if (!active || !(teamMask & (1u << (ent->sentient->team & 31)))) return nullptr;
  return BotBrain_ForEntity(ent);
}

// Keys of the runs of one merge pass and of the next (each run ended by its 0 key), the last
// pass's written into the iterator.
constexpr int kTeamKeyRoom = BOT_MEMORY_TEAM_RECORDS + BOT_MEMORY_ITER_ENTITIES;
uint64_t s_teamKeys[2][kTeamKeyRoom];
uint16_t s_runStarts[2][BOT_MEMORY_ITER_ENTITIES];
const uint64_t kNoRun = 0;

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
  // (a full ring's newest records, met again past its oldest). A private key lies above every
  // window: bounds on the key without its private bit.
  constexpr uint64_t kBare = ~BOT_MEMORY_KEY_PRIVATE;
  const uint64_t floor = oldest > 0 ? static_cast<uint64_t>(oldest) : 1;
  const uint64_t ceiling = newest > 0 ? static_cast<uint64_t>(newest) : INT32_MAX;
  const uint64_t low = floor << BOT_MEMORY_KEY_TIME_SHIFT;
  const uint64_t high = (ceiling + 1) << BOT_MEMORY_KEY_TIME_SHIFT;
  const uint64_t keep = owner == asking ? 0 : BOT_MEMORY_KEY_PRIVATE;
  uint64_t walkBits = (uint64_t(k) << BOT_MEMORY_KEY_BRAIN_SHIFT) |
                      (uint64_t{BOT_MEMORY_RECORDS - 1} << BOT_MEMORY_KEY_WALK_SHIFT);
  int n = 0;
  for (int w = 0; w < BOT_MEMORY_RECORDS; w++, c = (c - 1) & (BOT_MEMORY_RECORDS - 1)) {
    const uint64_t key = ring.keys[c];
    const uint64_t bare = key & kBare;
    if (bare < low || bare >= high) break;
    out[n] = bare | walkBits;
    n += !(key & keep);
    walkBits -= uint64_t{1} << BOT_MEMORY_KEY_WALK_SHIFT;
  }
  return n;
}

// Two runs of keys merged, newest first, into out, ended by its 0 key; the end of out's run.
uint64_t* MergeRuns(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  uint64_t x = *a, y = *b;
  while (x | y) {
    if (x > y) {
      *out++ = x;
      x = *++a;
    } else {
      *out++ = y;
      y = *++b;
    }
  }
  *out++ = 0;
  return out;
}

// The teammates in entity order and their records in the window, merged by time into at most
// two runs, which the walk's steps merge as they go.
void ListTeam(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest, BotMemoryIterator* it) {
  it->teamListed = 1;
  it->teamCount = 0;
  GameEntity* ents = G_GetEntities();
  uint64_t* keys = s_teamKeys[0];
  int at = 0;
  int runs = 0;
  for (int n = 0; n < BOT_MEMORY_ITER_ENTITIES; n++) {
    BotBrain* other = TeamWalkBrain(&ents[n], teamMask);
    if (!other || EntityNumber(other) != n) continue;
    const int k = it->teamCount++;
    it->teamRings[k] = other->memory.records;
    const int got = GatherTeamKeys(brain, other, k, newest, oldest, keys + at);
    if (!got) continue;
    s_runStarts[0][runs++] = static_cast<uint16_t>(at);
    at += got;
    keys[at++] = 0;
  }
  // Neighbouring runs merged pairwise until two are left, the last pass into the iterator.
  const uint64_t* in = keys;
  const uint16_t* starts = s_runStarts[0];
  int from = 0;
  while (runs > 2) {
    const bool last = runs <= 4;
    uint64_t* out = last ? it->teamKeys : s_teamKeys[from ^ 1];
    uint16_t* newStarts = s_runStarts[from ^ 1];
    uint64_t* o = out;
    int merged = 0;
    for (int r = 0; r < runs; r += 2) {
      newStarts[merged++] = static_cast<uint16_t>(o - out);
      o = MergeRuns(in + starts[r], r + 1 < runs ? in + starts[r + 1] : &kNoRun, o);
    }
    runs = merged;
    from ^= 1;
    in = out;
    starts = newStarts;
  }
  if (in == keys) {
    // No more than two runs as gathered (at most 66 keys); a lone run's second is its own end.
    std::memcpy(it->teamKeys, keys, sizeof(uint64_t) * static_cast<size_t>(at));
    it->teamKeys[at] = 0;
    it->teamNextA = runs ? starts[0] : static_cast<uint16_t>(at);
    it->teamNextB = runs == 2 ? starts[1] : static_cast<uint16_t>(at);
    return;
  }
  it->teamNextA = starts[0];
  it->teamNextB = starts[1];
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
  ring->keys[ring->head] = (uint64_t{static_cast<uint32_t>(m->time)} << BOT_MEMORY_KEY_TIME_SHIFT) |
                           static_cast<uint64_t>(ring->head) |
                           ((m->flags & BOT_MEMORY_PRIVATE) ? BOT_MEMORY_KEY_PRIVATE : 0);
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
  return SV_BotTeamMemoryNext(brain, teamMask, newest, oldest, it);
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
