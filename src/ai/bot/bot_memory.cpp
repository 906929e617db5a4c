#include "ai/bot/bot_memory.h"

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

// Record c, unless the walk has come round to where it began or left the window.
BotMemory* Current(BotMemoryRing* ring, int32_t oldest, uint8_t* c, bool cameRound) {
  BotMemory* m = &ring->records[*c];
  if (!cameRound && m->time != 0 && (oldest <= 0 || m->time >= oldest)) return m;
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
  return Current(ring, oldest, c, false);
}

BotMemory* WalkAdvance(BotMemoryRing* ring, int32_t oldest, uint8_t* c, const uint8_t* e) {
  *c = static_cast<uint8_t>(Prev(*c));
  return Current(ring, oldest, c, *c == *e);
}

BotMemory* WalkNext(BotBrain* brain, int32_t newest, int32_t oldest, BotMemoryIterator* it) {
  const int n = EntityNumber(brain);
  if (n < 0 || n >= BOT_MEMORY_ITER_ENTITIES) return nullptr;
  uint8_t* c = &it->cursor[n];
  uint8_t* e = &it->end[n];
  if (*c >= BOT_MEMORY_CURSOR_EXHAUSTED) return WalkStart(&brain->memory, newest, oldest, c, e);
  return WalkAdvance(&brain->memory, oldest, c, e);
}

// The first two steps of the active-combatant test, and an AI brain.
BotBrain* TeamWalkBrain(int n, uint32_t teamMask) {
  GameEntity* ent = &G_GetEntities()[n];
  if (!ent->inUse || !ent->sentient) return nullptr;
  const bool active = ent->client ? ent->client->connected == 2 : ent->s.eType == ET_AGENT;
  if (!active || !(teamMask & (1u << (ent->sentient->team & 31)))) return nullptr;
  return BotBrain_ForEntity(ent);
}

// Past the records of another brain that only their owner may read.
BotMemory* TeamWalkSkipPrivate(const BotBrain* asking, BotBrain* owner, int32_t oldest, uint8_t* c, uint8_t* e,
                               BotMemory* m) {
  while (m && (m->flags & BOT_MEMORY_PRIVATE) && owner != asking) m = WalkAdvance(&owner->memory, oldest, c, e);
  return m;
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

const BotMemory* SV_BotTeamMemoryNext(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest,
                                      BotMemoryIterator* it) {
  if (G_GetLevel()->freeForAll == 1) {
    const uint32_t own = brain->sentient ? 1u << (brain->sentient->team & 31) : 0;
    return (teamMask & own) ? WalkNext(brain, newest, oldest, it) : nullptr;
  }
  if (!it->teamListed) {
    it->teamListed = 1;
    it->teamCount = 0;
    for (int n = 0; n < BOT_MEMORY_ITER_ENTITIES; n++) {
      BotBrain* other = TeamWalkBrain(n, teamMask);
      if (!other || EntityNumber(other) != n) continue;
      const int k = it->teamCount++;
      it->teamNumbers[k] = static_cast<uint8_t>(n);
      it->teamBrains[k] = other;
      uint8_t* c = &it->cursor[n];
      uint8_t* e = &it->end[n];
      const BotMemory* m =
          TeamWalkSkipPrivate(brain, other, oldest, c, e, WalkStart(&other->memory, newest, oldest, c, e));
      it->teamTimes[k] = m ? m->time : 0;
      if (!m) it->cursor[n] = BOT_MEMORY_CURSOR_EXHAUSTED;
    }
  }
  // The greatest time; ties go to the later brain in entity order.
  int best = -1;
  int32_t bestTime = 0;
  for (int k = 0; k < it->teamCount; k++) {
    const int32_t t = it->teamTimes[k];
    if (t != 0 && (best < 0 || t >= bestTime)) {
      best = k;
      bestTime = t;
    }
  }
  if (best < 0) return nullptr;
  const int n = it->teamNumbers[best];
  BotBrain* kept = it->teamBrains[best];
  const BotMemory* record = &kept->memory.records[it->cursor[n]];
  const BotMemory* next = TeamWalkSkipPrivate(brain, kept, oldest, &it->cursor[n], &it->end[n],
                                              WalkAdvance(&kept->memory, oldest, &it->cursor[n], &it->end[n]));
  it->teamTimes[best] = next ? next->time : 0;
  if (!next) it->cursor[n] = BOT_MEMORY_CURSOR_EXHAUSTED;
  return record;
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
