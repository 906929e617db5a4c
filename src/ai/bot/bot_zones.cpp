/*
 * Counts, per zone and per team, who stands where, who is remembered where and which zones bot
 * routes cross, and answers queries on those counters. SV_BotInitZones sets the zone count that
 * the rest relies on. SV_BotUpdateZones then clears and refills the counters in a fixed order:
 * presence, memories and routes, and last the estimates, which Spread carries from zone to zone
 * along the links of the zone nodes. Spread and SV_BotFindZone share one static scratch buffer, so
 * neither may run inside the other.
 */
#include "ai/bot/bot_zones.h"

#include <cstring>

#include "ai/agent/agent_pool.h"
#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_map.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

// Only the first 42 entries of the entity array are looked at, and zoneOf is indexed by the same
// numbers.
constexpr int kAIEntities = 42;
constexpr uint32_t kEntityFlagHidden = 0x4;  // left out of the map

struct BotZoneGlobals {
  BotZone zones[BOT_ZONE_MAX];
  uint32_t count;
};
BotZoneGlobals s_zones;

// The walks' scratch: a queue of zones with their values, and the visited marks.
struct ZoneWalk {
  uint8_t queue[BOT_ZONE_MAX];
  int32_t value[BOT_ZONE_MAX];
  float length[BOT_ZONE_MAX];
  bool visited[BOT_ZONE_MAX];
};
// A zone is marked visited when it is queued, not when it is taken out, so it enters the queue at
// most once and BOT_ZONE_MAX entries suffice. Each walk clears only the visited marks; the other
// arrays are written before they are read.
ZoneWalk s_walk;

bool TeamGame() { return G_GetLevel()->freeForAll != 1; }

// Every team but 1 maps to index 1, so Counted and SV_BotAddPathDanger turn away teams other than
// 1 and 2 before they ask.
int TeamIndex(uint32_t team) { return team == 1 ? 0 : 1; }

// Saturates instead of wrapping: 255 raised by 1 stays 255 and 0 lowered by 1 stays 0. A wrap
// would make a crowded zone read as empty.
void Raise(uint8_t* counter, int by) {
  const int v = *counter + by;
  *counter = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint32_t ZoneOfNode(const PathNode* node) {
  if (!node) return BOT_ZONE_NONE;
  // A zone at or past the count becomes BOT_ZONE_NONE, so any other result can index the zone
  // table directly.
  const uint32_t z = Path_GetNodeZone(node);
  return z < s_zones.count ? z : BOT_ZONE_NONE;
}

// The zone a zone node's link leads to, BOT_ZONE_NONE for a link to an ordinary node.
uint32_t LinkedZone(const PathLink& link) {
  const PathNode* to = Path_NodeFromIndex(link.nodeNum);
  // Zone nodes are numbered after the static nodes, so an index below the static count is an
  // ordinary node.
  if (!to || static_cast<uint32_t>(Path_NodeIndex(to)) < Path_GetStaticNodeCount()) return BOT_ZONE_NONE;
  const uint32_t z = Path_NodeZoneIndex(to);
  return z < s_zones.count ? z : BOT_ZONE_NONE;
}

bool ZoneOrigin(uint32_t zone, float* out) {
  const PathNode* node = Path_ZoneNode(zone);
  if (!node) return false;
  Path_GetNodeOrigin(node, out);
  return true;
}

// Who the map counts: living or dead players in the playing state and agents of team 1 or 2,
// visible, on a node of a zone.
bool Counted(GameEntity* ent, uint32_t* zone) {
  // Callers must go by the return value: zone is left unwritten when an early test fails, and
  // holds BOT_ZONE_NONE when only the last one does.
  if (!ent->inUse || !ent->sentient) return false;
  if (ent->client) {
    if (ent->client->connected != 2 || ent->client->sessionstate != 0) return false;
  } else if (!ent->agent) {
    return false;
  }
  if (ent->s.eType == ET_INVISIBLE || (ent->flags & kEntityFlagHidden)) return false;
  if (ent->sentient->team != 1 && ent->sentient->team != 2) return false;
  *zone = ZoneOfNode(Sentient_GetNearestNode(ent->sentient));
  return *zone != BOT_ZONE_NONE;
}

// Marks the zones where some sentient not friendly to the entity remembers it freshly enough;
// false when there is none.
bool KnownZones(const GameEntity* ent, int t, bool* marked) {
  // marked is a pointer here, so sizeof would not give the array's size; the caller must pass
  // BOT_ZONE_MAX entries.
  std::memset(marked, 0, BOT_ZONE_MAX);
  const int32_t now = G_GetLevel()->time;
  Sentient* pool = Sentient_GetPool();
  bool any = false;
  for (int i = 0; pool && i < AI_MAX_SENTIENTS; i++) {
    Sentient* observer = &pool[i];
    if (!observer->inUse || !observer->brain || observer == ent->sentient) continue;
    if (Sentient_IsFriendly(observer, ent->sentient)) continue;
    const SentientInfo* info = Brain_GetRecord(observer->brain, ent->sentient);
    // A last known time of 0 is taken as no memory at all.
    if (!info->lastKnownTime) continue;
    const uint32_t z = ZoneOfNode(info->lastKnownNode);
    if (z == BOT_ZONE_NONE) continue;
    // t is the remembered entity's own team index, so its friends counters must be filled before
    // this runs. With a living teammate in the zone a memory 1999 ms old counts and one of 2000 ms
    // does not; without one the limit is 10000 ms.
    const int32_t limit = s_zones.zones[z].counters[t][BOT_ZONE_FRIENDS] ? BOT_ZONE_SEEN_WITH_TEAM_MS : BOT_ZONE_SEEN_MS;
    if (now - info->lastKnownTime >= limit) continue;
    marked[z] = true;
    any = true;
  }
  return any;
}

int OwnerTeamIndex(uint32_t zone) {
  const uint16_t owner = s_zones.zones[zone].owner;
  return owner ? TeamIndex(owner) : -1;
}

// Team u's estimate of v's unseen entities spread from zone s over the zones without u's
// friends, each reached zone raised by the value that arrives, up to its known count plus n.
void Spread(uint32_t s, int u, int v, int n, int32_t target) {
  // A walk starts only from the target zone, a zone that v owns or one where u knows of enemies. A
  // target of -1 equals no zone.
  const bool special = static_cast<int32_t>(s) == target || OwnerTeamIndex(s) == v;
  if (!special && s_zones.zones[s].counters[u][BOT_ZONE_KNOWN_ENEMIES] == 0) return;
  std::memset(s_walk.visited, 0, sizeof(s_walk.visited));
  int head = 0, tail = 0;
  s_walk.queue[tail] = static_cast<uint8_t>(s);
  s_walk.value[tail++] = n;
  s_walk.visited[s] = true;
  while (head < tail) {
    const uint32_t z = s_walk.queue[head];
    const int32_t value = s_walk.value[head++];
    BotZone& zone = s_zones.zones[z];
    // Walks from several start zones add up in the same counter, and the cap bounds their sum:
    // with 1 known and n = 2, the estimate stops at 3 however many walks arrive.
    const int cap = zone.counters[u][BOT_ZONE_KNOWN_ENEMIES] + n;
    const int raised = zone.counters[u][BOT_ZONE_ESTIMATED_ENEMIES] + value;
    const int estimate = raised < cap ? raised : cap;
    zone.counters[u][BOT_ZONE_ESTIMATED_ENEMIES] = static_cast<uint8_t>(estimate > 255 ? 255 : estimate);
    const PathNode* node = Path_ZoneNode(z);
    if (!node) continue;
    // The value shrinks by the number of links at each step. From n = 3 and a zone node with 2
    // links, each neighbour gets 1, and one with 2 links of its own passes on 0. A special start
    // passes at least 1, so its neighbours are raised even when it has many links.
    int32_t passed = value - node->linkCount;
    if (passed < 0) passed = 0;
    if (z == s && special && passed < 1) passed = 1;
    for (int l = 0; l < node->linkCount; l++) {
      const uint32_t to = LinkedZone(node->links[l]);
      // A zone with u's friends is neither raised nor walked through, so it shields whatever lies
      // only behind it.
      if (to == BOT_ZONE_NONE || s_walk.visited[to] || s_zones.zones[to].counters[u][BOT_ZONE_FRIENDS]) continue;
      s_walk.visited[to] = true;
      s_walk.queue[tail] = static_cast<uint8_t>(to);
      s_walk.value[tail++] = passed;
    }
  }
}

// The zone without friends of u farthest from u's centroid, -1 when none.
int32_t FarthestEmptyZone(int u, const float* centroid) {
  int32_t best = -1;
  // Starting below 0 lets a zone exactly on the centroid, at distance 0, still be chosen. On equal
  // distances the lower zone index wins.
  float bestDistSq = -1.0f;
  for (uint32_t z = 0; z < s_zones.count; z++) {
    float at[3];
    if (s_zones.zones[z].counters[u][BOT_ZONE_FRIENDS] || !ZoneOrigin(z, at)) continue;
    float d = 0.0f;
    for (int k = 0; k < 3; k++) d += (at[k] - centroid[k]) * (at[k] - centroid[k]);
    if (d > bestDistSq) {
      bestDistSq = d;
      best = static_cast<int32_t>(z);
    }
  }
  return best;
}

}  // namespace

// Owners are the level's (set by script, kept in the archive): a rebuild of the node tables
// keeps them.
void SV_BotInitZones() {
  // Clears the whole table, not just the counted zones, since the count may differ from the one
  // before.
  for (BotZone& zone : s_zones.zones) {
    zone.coveredShare = 0.0f;
    std::memset(zone.counters, 0, sizeof(zone.counters));
  }
  const uint32_t zones = Path_GetData() ? Path_GetZoneCount() : 0;
  s_zones.count = zones < static_cast<uint32_t>(BOT_ZONE_MAX) ? zones : BOT_ZONE_MAX;
  for (uint32_t z = 0; z < s_zones.count; z++) s_zones.zones[z].coveredShare = SV_BotGetZoneCoveredShare(z);
}

// Reads as 0 without path data even if an earlier count is still stored, and the public queries
// test their zone against this.
uint32_t SV_BotZoneCount() { return Path_GetData() ? s_zones.count : 0; }

const BotZone* SV_BotGetZone(uint32_t zone) { return zone < SV_BotZoneCount() ? &s_zones.zones[zone] : nullptr; }

void SV_BotUpdateZones() {
  // Cleared before the early return, so outside team games the queries read zeros and not the
  // counts of an earlier step.
  for (uint32_t z = 0; z < s_zones.count; z++) std::memset(s_zones.zones[z].counters, 0, sizeof(s_zones.zones[z].counters));
  if (!SV_BotZoneCount() || !TeamGame()) return;
  GameEntity* ents = G_GetEntities();
  int members[2] = {}, presence[2] = {}, hidden[2] = {};  // hidden[u]: v's entities u knows nowhere
  float sum[2][3] = {};
  uint32_t zoneOf[kAIEntities];
  // Presence first: whether an entity's own team stands in a zone decides how long a memory of
  // it counts there.
  for (int n = 0; n < kAIEntities; n++) {
    zoneOf[n] = BOT_ZONE_NONE;
    uint32_t z;
    if (!Counted(&ents[n], &z)) continue;
    zoneOf[n] = z;
    const int t = TeamIndex(ents[n].sentient->team);
    // members divides the position sum and stays a plain head count, while presence later also
    // gains the owned zones.
    members[t]++;
    presence[t]++;
    float at[3];
    if (ZoneOrigin(z, at)) {
      // Sums the origins of the zone nodes, not the entities' own positions, so the centroid is as
      // coarse as the zones.
      for (int k = 0; k < 3; k++) sum[t][k] += at[k];
    }
    // The dead still weigh in the head counts and the centroid, but are nobody's friend or enemy
    // in a zone.
    if (ents[n].health > 0) {
      Raise(&s_zones.zones[z].counters[t][BOT_ZONE_FRIENDS], 1);
      Raise(&s_zones.zones[z].counters[1 - t][BOT_ZONE_ENEMIES], 1);
    }
  }
  bool marked[BOT_ZONE_MAX];
  for (int n = 0; n < kAIEntities; n++) {
    if (zoneOf[n] == BOT_ZONE_NONE) continue;
    GameEntity* ent = &ents[n];
    const int t = TeamIndex(ent->sentient->team);
    // An entity remembered in several zones counts once in each of them, however many observers
    // share a zone. One remembered nowhere goes into the other team's hidden count.
    if (KnownZones(ent, t, marked)) {
      for (uint32_t z = 0; z < s_zones.count; z++) {
        if (!marked[z]) continue;
        Raise(&s_zones.zones[z].counters[1 - t][BOT_ZONE_KNOWN_ENEMIES], 1);
        Raise(&s_zones.zones[z].counters[1 - t][BOT_ZONE_ESTIMATED_ENEMIES], 1);
      }
    } else {
      hidden[1 - t]++;
    }
    // The counters were zeroed above, so each bot's current route is added afresh at every update.
    if (SV_IsBotOrAgent(ent)) {
      if (BotBrain* brain = BotBrain_ForEntity(ent)) SV_BotAddPathDanger(brain, +1);
    }
  }
  for (uint32_t z = 0; z < s_zones.count; z++) {
    const int owner = OwnerTeamIndex(z);
    if (owner >= 0) presence[owner]++;
  }
  for (int u = 0; u < 2; u++) {
    const int v = 1 - u;
    for (uint32_t z = 0; z < s_zones.count; z++) {
      s_zones.zones[z].counters[u][BOT_ZONE_ESTIMATED_ENEMIES] = s_zones.zones[z].counters[u][BOT_ZONE_KNOWN_ENEMIES];
    }
    const int n = hidden[u];
    if (n <= 0) continue;
    int32_t target = -1;
    // Equality means that u knows none of v's entities and v owns no zone. With 3 entities of v,
    // all unseen, n and presence are both 3 and the farthest empty zone becomes the guess. If v
    // owns a zone, presence is 4, and the owned zone serves as a start instead.
    if (n == presence[v] && members[u] > 0) {
      const float centroid[3] = {sum[u][0] / members[u], sum[u][1] / members[u], sum[u][2] / members[u]};
      target = FarthestEmptyZone(u, centroid);
    }
    for (uint32_t z = 0; z < s_zones.count; z++) Spread(z, u, v, n, target);
  }
}

bool SV_BotZoneMatches(uint32_t zone, uint32_t teamIndex, const BotZoneCriterion* criteria, int count) {
  // All criteria must hold, so an empty list matches every valid zone.
  if (zone >= SV_BotZoneCount() || teamIndex > 1) return false;
  const BotZone& z = s_zones.zones[zone];
  for (int i = 0; i < count; i++) {
    const BotZoneCriterion& c = criteria[i];
    if (c.counter >= static_cast<uint32_t>(BOT_ZONE_COUNTERS)) return false;
    // Widened to signed, so a negative limit works: a counter of 0 is greater than -1.
    const int32_t value = z.counters[teamIndex][c.counter];
    if (c.comparison == BOT_ZONE_GREATER && !(value > c.value)) return false;
    if (c.comparison == BOT_ZONE_LESS && !(value < c.value)) return false;
  }
  return true;
}

uint8_t SV_BotGetZoneValue(uint32_t zone, uint32_t teamIndex, uint32_t counter) {
  // Invalid arguments give 0, which a caller cannot tell from an empty counter.
  if (zone >= SV_BotZoneCount() || teamIndex > 1 || counter >= static_cast<uint32_t>(BOT_ZONE_COUNTERS)) return 0;
  return s_zones.zones[zone].counters[teamIndex][counter];
}

uint32_t SV_BotFindZone(uint32_t startZone, uint32_t teamIndex, int32_t maxHops, const BotZoneCriterion* criteria,
                        int count) {
  if (startZone >= SV_BotZoneCount()) return BOT_ZONE_NONE;
  // Walks breadth first and keeps the matching zone with the smallest length, the later one on a
  // tie. That length belongs to the first route that reached the zone, the one with the fewest
  // hops, which need not be the shortest. The start zone can match too, at length 0.
  std::memset(s_walk.visited, 0, sizeof(s_walk.visited));
  int head = 0, tail = 0;
  s_walk.queue[tail] = static_cast<uint8_t>(startZone);
  s_walk.value[tail] = maxHops;
  s_walk.length[tail++] = 0.0f;
  s_walk.visited[startZone] = true;
  uint32_t best = BOT_ZONE_NONE;
  float bestLength = 0.0f;
  while (head < tail) {
    const uint32_t z = s_walk.queue[head];
    const int32_t hops = s_walk.value[head];
    const float length = s_walk.length[head++];
    if (SV_BotZoneMatches(z, teamIndex, criteria, count) && (best == BOT_ZONE_NONE || length <= bestLength)) {
      best = z;
      bestLength = length;
    }
    const PathNode* node = Path_ZoneNode(z);
    // A budget of 0 ends the walk at this zone, so maxHops = 1 covers the start and its direct
    // neighbours. A negative budget is passed on unchanged and never reaches 0.
    if (!node || hops == 0) continue;
    for (int l = 0; l < node->linkCount; l++) {
      const uint32_t to = LinkedZone(node->links[l]);
      if (to == BOT_ZONE_NONE || s_walk.visited[to]) continue;
      s_walk.visited[to] = true;
      s_walk.queue[tail] = static_cast<uint8_t>(to);
      s_walk.value[tail] = hops < 0 ? hops : hops - 1;
      s_walk.length[tail++] = length + node->links[l].dist;
    }
  }
  return best;
}

void SV_BotAddPathDanger(BotBrain* brain, int delta) {
  if (!brain || !SV_BotZoneCount() || !TeamGame() || !Path_Exists(&brain->path)) return;
  if (brain->team != 1 && brain->team != 2) return;
  // Zones are gathered first so that a route with many points in one zone counts there once. A
  // later call with the opposite delta cancels this one only while the path still crosses the same
  // zones.
  bool in[BOT_ZONE_MAX] = {};
  const Path& path = brain->path;
  // Point 0 is the route's end (the goal point, often no node); the route is points 1 on.
  for (int i = 1; i < path.pointCount && i < PATH_MAX_POINTS; i++) {
    const uint32_t z = path.points[i].nodeNum >= 0 ? ZoneOfNode(Path_NodeFromIndex(path.points[i].nodeNum)) : BOT_ZONE_NONE;
    if (z != BOT_ZONE_NONE) in[z] = true;
  }
  const int t = TeamIndex(brain->team);
  for (uint32_t z = 0; z < s_zones.count; z++) {
    if (in[z]) Raise(&s_zones.zones[z].counters[t][BOT_ZONE_TRAFFIC], delta);
  }
}

void SV_BotSetZoneOwner(uint32_t zone, uint16_t owner) {
  // Checked against the table size and not the current count, so an owner can be set while the map
  // has no zones.
  if (zone < static_cast<uint32_t>(BOT_ZONE_MAX)) s_zones.zones[zone].owner = owner;
}

uint16_t SV_BotGetZoneOwner(uint32_t zone) {
  return zone < static_cast<uint32_t>(BOT_ZONE_MAX) ? s_zones.zones[zone].owner : 0;
}
