#pragma once
// The bot memory ring: 32 records per brain of the events that matter for where a bot goes and
// what it avoids (kills, deaths, known enemies, places to keep off), read newest first, one
// brain at a time or merged by time over a whole team. Server thread only.

#include <cstdint>

struct BotBrain;

constexpr int BOT_MEMORY_RECORDS = 32;
constexpr int BOT_MEMORY_ITER_ENTITIES = 42;  // the AI entity numbers
constexpr uint8_t BOT_MEMORY_CURSOR_START = 0xFF;
constexpr uint8_t BOT_MEMORY_CURSOR_EXHAUSTED = 0xFE;

// Kinds, in the order of their script names; a mask is a bit set over them.
enum BotMemoryKind : uint32_t {
  BOT_MEMORY_KILL,
  BOT_MEMORY_DEATH,
  BOT_MEMORY_KNOWN_ENEMY,
  BOT_MEMORY_AVOID_LOCATION,
  BOT_MEMORY_AVOID_RADIUS_LOS,
  BOT_MEMORY_KIND_INVALID,
};

enum BotMemoryFlags : uint8_t {
  BOT_MEMORY_KILLER_CAMPER = 0x1,
  BOT_MEMORY_KILLER_DIED = 0x2,
  BOT_MEMORY_INVESTIGATED = 0x4,
  BOT_MEMORY_PRIVATE = 0x8,  // only the owning brain reads it
};

constexpr uint32_t BOT_MEMORY_ALERT_REASON = 14;
constexpr float BOT_MEMORY_ALERT_RADIUS = 300.0f;
constexpr int32_t BOT_MEMORY_CAMPER_MS = 5000;  // a killer still this long counts as camping

struct BotMemory {
  uint32_t kind;  // BotMemoryKind
  int32_t time;  // level time; 0: empty
  float pos[3];
  float pos2[3];
  uint32_t weapon;
  uint16_t entNum;
  uint8_t flags;  // BotMemoryFlags
  uint16_t node;  // path node number + 1, 0 none
};

struct BotMemoryRing {
  BotMemory records[BOT_MEMORY_RECORDS];
  int32_t head;  // where the next record is written
  // Each record's time and ring index as a team walk orders them (BOT_MEMORY_KEY_*), with
  // BOT_MEMORY_KEY_PRIVATE when the record is private: written with the record, which is
  // private from then on or never.
  uint64_t keys[BOT_MEMORY_RECORDS];
};

constexpr int BOT_MEMORY_TEAM_RECORDS = BOT_MEMORY_ITER_ENTITIES * BOT_MEMORY_RECORDS;

// A team record's merge key: its time, then its brain's place in the walk's list of teammates
// (on equal times the later brain's record comes first), then its place in its brain's walk
// (earlier first), then its ring index. A record's time is at least 1, so no key is 0: a 0 key
// ends a run of keys.
constexpr int BOT_MEMORY_KEY_WALK_SHIFT = 5;
constexpr int BOT_MEMORY_KEY_BRAIN_SHIFT = BOT_MEMORY_KEY_WALK_SHIFT + 5;
constexpr int BOT_MEMORY_KEY_TIME_SHIFT = BOT_MEMORY_KEY_BRAIN_SHIFT + 6;
constexpr uint64_t BOT_MEMORY_KEY_PRIVATE = uint64_t{1} << 63;  // in a ring's keys only
static_assert(BOT_MEMORY_RECORDS == 1 << BOT_MEMORY_KEY_WALK_SHIFT && BOT_MEMORY_ITER_ENTITIES <= 1 << 6);

// A cursor and an end byte (where the walk began) for each AI entity number. A team walk lists
// the teammates' brains on its first step and merges their records in the window by time into
// two runs of keys, newest first; each step takes the newer of the two runs' next keys.
struct BotMemoryIterator {
  uint8_t cursor[BOT_MEMORY_ITER_ENTITIES];
  uint8_t end[BOT_MEMORY_ITER_ENTITIES];
  uint8_t teamListed;  // 0 not yet, 1 a team walk, 2 free-for-all (one's own ring)
  uint8_t teamCount;
  uint16_t teamNextA, teamNextB;  // the two runs' next keys in teamKeys
  const BotMemory* teamRings[BOT_MEMORY_ITER_ENTITIES];  // each listed brain's 32 records
  uint64_t teamKeys[BOT_MEMORY_TEAM_RECORDS + 2];  // each run ended by a 0 key
};

// Writes a record at the head (pos, pos2 may be null) and returns the new head.
int SV_BotAddMemory(BotBrain* brain, uint32_t kind, uint32_t weapon, const float* pos, const float* pos2, int entNum);
void SV_BotMemoryIterInit(BotMemoryIterator* it);
// Windows: a newest time of 0 or below and an oldest time of 0 or below mean no limit.
const BotMemory* SV_BotMemoryNext(BotBrain* brain, int32_t newest, int32_t oldest, BotMemoryIterator* it);
// The first step of a team walk, and every step of one in free-for-all.
const BotMemory* SV_BotTeamMemoryStep(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest,
                                      BotMemoryIterator* it);
// The records of every AI teammate whose team bit (1 << team) is in the mask, newest first.
inline const BotMemory* SV_BotTeamMemoryNext(BotBrain* brain, uint32_t teamMask, int32_t newest, int32_t oldest,
                                             BotMemoryIterator* it) {
  if (it->teamListed != 1) return SV_BotTeamMemoryStep(brain, teamMask, newest, oldest, it);
  const uint64_t a = it->teamKeys[it->teamNextA], b = it->teamKeys[it->teamNextB];
  if (!(a | b)) return nullptr;
  uint64_t key;
  if (a > b) {
    key = a;
    it->teamNextA++;
  } else {
    key = b;
    it->teamNextB++;
  }
  return &it->teamRings[(key >> BOT_MEMORY_KEY_BRAIN_SHIFT) & 63][key & (BOT_MEMORY_RECORDS - 1)];
}
// The newest record whose kind is in the mask, with every required flag and no excluded one.
const BotMemory* SV_BotMemoryFind(BotBrain* brain, uint32_t kindMask, uint8_t required, uint8_t excluded);
bool SV_BotHasMemory(BotBrain* brain, uint32_t kind, int entNum, const float* pos, int32_t newest, int32_t oldest);
// which: 1 = pos, 2 = pos2.
void SV_BotMarkMemories(BotBrain* brain, int32_t newest, int32_t oldest, uint32_t kindMask, int which,
                        const float* point, float radius, uint8_t flagBits);
void SV_BotCollectMemoryPositions(BotBrain* brain, int32_t newest, int32_t oldest, uint32_t kindMask, int which,
                                  float (*out)[3], int base, int limit, int* count, uint8_t excluded);
void SV_BotRefreshMemoryPosition(BotBrain* brain, uint32_t kind, int entNum, int which, int32_t newest,
                                 int32_t oldest);
void SV_BotClearMemory(BotBrain* brain);

struct Sentient;
// How long ago the sentient last moved far (its stamp of bot_map.cpp), -1 when unknown.
int32_t SV_BotSentientStampAge(const Sentient* sentient);
