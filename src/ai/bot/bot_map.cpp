/*
 * Keeps what bots know about the whole map and its node graph in one global, s_map. SV_BotMapInit
 * derives the node box, edges, covered shares, enclosed bits and patch nodes from the loaded path
 * data; SV_BotLevelStart then resets the per-level state, and SV_BotFreeMapData drops it. During
 * play, callers mark nodes as orphaned or blocked, stamp where sentients last moved and flag
 * entities. The archive pair saves and restores stamps, zone owners and flags, and expects the
 * level to be set up the same way. Hooks at the end let the path layer report graph changes.
 */
#include "ai/bot/bot_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_step.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_path.h"
#include "ai/bot/bot_zones.h"
#include "ai/bot_behaviour.h"
#include "ai/sv_bot.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_console.h"
#include "database/db_stringtable.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/server.h"
#include "server/sv_client.h"

namespace {

constexpr uint32_t BOT_DVAR_MAP_NAME = 0x86B15458;
constexpr uint8_t BOT_ENCLOSED_EXTRA_LIMIT = 10;
constexpr uint8_t BOT_ENCLOSED_AXIS_LIMIT = 4;
constexpr uint32_t BOT_STANDING_LAYER = 1;
constexpr float BOT_ORPHAN_RADIUS = 256.0f;
constexpr float BOT_ORPHAN_HEIGHT = 256.0f;
constexpr uint32_t BOT_ORPHAN_MAX = 512;
constexpr uint32_t BOT_BLOCK_MAX = 1024;
constexpr float BOT_BLOCK_NEAREST_RADIUS = 256.0f;
// Longest accepted cell in characters, the sign and point included.
constexpr int BOT_DECIMAL_CELL_MAX = 24;
constexpr uint32_t BOT_TRAVERSE_NODE_A = 19;
constexpr uint32_t BOT_TRAVERSE_NODE_B = 29;
constexpr uint32_t BOT_CODE_WALK = 5;
constexpr uint32_t BOT_CODE_OLD_FIRST = 6;
constexpr uint32_t BOT_CODE_OLD_LAST = 8;

// One bit per node index. The bits stay readable while built is false; the flag only asks for a
// rebuild.
struct BotEnclosedNodes {
  uint8_t bits[BOT_ENCLOSED_NODE_BITS / 8];
  bool built;
};

// While exist is false, stamping does nothing and lookups return null.
struct BotSentientStamps {
  BotSentientStamp stamps[BOT_SENTIENT_STAMPS];
  bool exist;
};

struct BotFlaggedEntities {
  uint16_t entities[BOT_FLAGGED_ENTITIES];
};

struct BotMapGlobals {
  BotNodeBounds bounds;
  BotMapEdges edges;
  float coveredShare[BOT_MAP_ZONES];
  BotEnclosedNodes enclosed;
  BotSentientStamps stamps;
  BotFlaggedEntities flagged;
  bool linksChanged;
  // Bit flags per node index. Orphan and blocked share the byte, so writers must change just their
  // own bit.
  uint8_t marks[PATH_MAX_NODES];
  // How many blocking areas cover the node; the blocked mark follows this count.
  uint8_t blockCounts[PATH_MAX_NODES];
  int32_t patchNodes[BOT_PATCH_ROWS];
  int patchCount;
  int patchRejected;
};
BotMapGlobals s_map;

// Zero without path data, and capped at PATH_MAX_NODES so an index below it fits the per-node
// arrays.
uint32_t NodeCount() {
  const uint32_t n = Path_GetData() ? Path_GetStaticNodeCount() : 0;
  return n < PATH_MAX_NODES ? n : PATH_MAX_NODES;
}

uint32_t ZoneCount() {
  const uint32_t z = Path_GetData() ? Path_GetZoneCount() : 0;
  return z < BOT_MAP_ZONES ? z : BOT_MAP_ZONES;
}

bool IsTraversalNode(const PathNode* node) {
  return node && (node->type == BOT_TRAVERSE_NODE_A || node->type == BOT_TRAVERSE_NODE_B);
}

// The stored traversal code: the number of its kind's bit.
uint32_t TraversalCode(const PathNode* node) {
  // The lowest set bit wins: 0x20 gives 5, and so does 0x60. No bit at all gives 0, the same as
  // bit 0.
  const uint32_t bits = Bot_TraversalKind(node);
  for (uint32_t c = 0; c < 9; c++) {
    if (bits & (1u << c)) return c;
  }
  return 0;
}

// Turns a node into an index valid for the per-node arrays, or -1 for null, missing path data or
// an index at or past the static node count.
int32_t IndexOf(const PathNode* node) {
  if (!node || !Path_GetData()) return -1;
  const int32_t i = Path_NodeIndex(node);
  return i >= 0 && static_cast<uint32_t>(i) < NodeCount() ? i : -1;
}

void GrowBox(float* mins, float* maxs, const float* p) {
  for (int k = 0; k < 3; k++) {
    if (p[k] < mins[k]) mins[k] = p[k];
    if (p[k] > maxs[k]) maxs[k] = p[k];
  }
}

void SetEdges() {
  const BotNodeBounds& b = s_map.bounds;
  // Normals point outward, and dist is the normal's dot product with a point on the plane. For x
  // from -100 to 200 the centre is 50 and the half size 150, so the planes are -x = 100 and x =
  // 200.
  const float planes[4][4] = {{-1.0f, 0.0f, 0.0f, b.half[0] - b.centre[0]},
                              {1.0f, 0.0f, 0.0f, b.centre[0] + b.half[0]},
                              {0.0f, -1.0f, 0.0f, b.half[1] - b.centre[1]},
                              {0.0f, 1.0f, 0.0f, b.centre[1] + b.half[1]}};
  for (int i = 0; i < 4; i++) {
    std::memcpy(s_map.edges.planes[i].normal, planes[i], sizeof(s_map.edges.planes[i].normal));
    s_map.edges.planes[i].dist = planes[i][3];
  }
}

// A node is enclosed when its total exposure is below 10 and, on each of four axes, at least one
// of the two opposite directions is below 4.
void BuildEnclosedNodes() {
  std::memset(s_map.enclosed.bits, 0, sizeof(s_map.enclosed.bits));
  const uint32_t count = NodeCount();
  for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(BOT_ENCLOSED_NODE_BITS); i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (!node || Path_NodeExposureSummary(node) >= BOT_ENCLOSED_EXTRA_LIMIT) continue;
    bool enclosed = true;
    // Steps through 0, 45, 90 and 135 degrees; the reverse direction covers the other half of the
    // circle.
    for (float a = 0.0f; a < 180.0f && enclosed; a += 45.0f) {
      const uint8_t ahead = Path_NodeExposureAt(node, a, BOT_STANDING_LAYER);
      const uint8_t behind = Path_NodeExposureAt(node, a - 180.0f, BOT_STANDING_LAYER);
      // The smaller side decides: exposures 9 and 2 pass, while 5 and 6 fail because both ends are
      // open.
      enclosed = (ahead < behind ? ahead : behind) < BOT_ENCLOSED_AXIS_LIMIT;
    }
    // Eight nodes share a byte: node 10 is bit 2 of byte 1.
    if (enclosed) s_map.enclosed.bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
  s_map.enclosed.built = true;
}

// The covered share of every zone in one pass over the nodes.
void BuildCoveredShares() {
  uint32_t nodes[BOT_MAP_ZONES] = {}, covered[BOT_MAP_ZONES] = {};
  const uint32_t count = NodeCount();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    const uint32_t zone = node ? Path_GetNodeZone(node) : 255;
    if (zone >= static_cast<uint32_t>(BOT_MAP_ZONES)) continue;
    nodes[zone]++;
    // A node without the sky bit adds 1.
    covered[zone] += !Path_NodeSkyBit(node);
  }
  for (int z = 0; z < BOT_MAP_ZONES; z++) {
    // Three covered nodes of four give 0.75. A zone with no nodes gets NaN, which fails ordinary
    // comparisons, so readers must test for it.
    s_map.coveredShare[z] = nodes[z] ? static_cast<float>(covered[z]) / static_cast<float>(nodes[z])
                                     : std::numeric_limits<float>::quiet_NaN();
  }
}

// Covers the whole owner table and not just the zones this map has, so no owner survives from a
// larger map.
void ClearZoneOwners() {
  for (int z = 0; z < BOT_MAP_ZONES; z++) SV_BotSetZoneOwner(static_cast<uint32_t>(z), 0);
}

// Null becomes an empty string because the result goes into strcmp.
const char* MapName() {
  const char* name = Dvar_GetStringByHash(BOT_DVAR_MAP_NAME);
  return name ? name : "";
}

}  // namespace

// Rebuilds the patch list from rows whose first column is the current map name; columns 1 to 3
// hold a position that is resolved to its nearest node. The counts are reset first, so a null
// table leaves an empty list.
void SV_BotPatchNodesFrom(const StringTable* table) {
  s_map.patchCount = 0;
  s_map.patchRejected = 0;
  if (!table || !Path_GetData()) return;
  const char* map = MapName();
  const int rows = StringTable_GetRowCount(table);
  for (int r = 0; r < rows; r++) {
    const char* name = StringTable_GetColumnValueForRow(table, r, 0);
    if (!name || std::strcmp(name, map) != 0) continue;
    float pos[3];
    bool ok = true;
    // Stops at the first bad cell, which may leave pos partly unset; the node search below
    // therefore runs only when ok holds.
    for (int k = 0; k < 3 && ok; k++) ok = SV_BotParseDecimalCell(StringTable_GetColumnValueForRow(table, r, k + 1), &pos[k]);
    const PathNode* node = ok ? Path_FindNearestNodeLinear(pos, BOT_PATCH_NODE_RADIUS) : nullptr;
    const int32_t index = IndexOf(node);
    // A row beyond the table's capacity counts as rejected too.
    if (index < 0 || s_map.patchCount >= BOT_PATCH_ROWS) {
      s_map.patchRejected++;
      continue;
    }
    s_map.patchNodes[s_map.patchCount++] = index;
  }
  if (s_map.patchRejected) {
    char text[160];
    std::snprintf(text, sizeof(text), "WARNING: mp/botNodePatch.csv: %d rows of %s found no node or held a bad cell\n",
                  s_map.patchRejected, map);
    Sys_Print(text);
  }
}

namespace {

// The range check comes before the array access, since the number may be BOT_FLAGGED_FREE or come
// from an archive.
bool EntityInUse(uint16_t number) {
  const GameEntity* ents = G_GetEntities();
  return ents && number < MAX_GENTITIES && ents[number].inUse;
}

// Reads a count and requires it to equal the one this level would write. The block sizes that
// follow depend on it, so a mismatch must end the read.
template <typename T>
bool ReadCount(MemFile* file, T expected) {
  T count = 0;
  MemFile_ReadData(file, sizeof(count), &count);
  return !file->failed && count == expected;
}

}  // namespace

// Accepts an optional sign, digits and at most one point, so "-12.5" and ".5" pass while "1e5",
// "0x10", "nan", " 3" and "." are refused. strtof alone would take several of those or stop early
// without notice. On these refusals out is not written.
bool SV_BotParseDecimalCell(const char* text, float* out) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  if (length == 0 || length > static_cast<size_t>(BOT_DECIMAL_CELL_MAX)) return false;
  const char* p = text + (text[0] == '-' || text[0] == '+');
  int digits = 0, points = 0;
  for (const char* c = p; *c; c++) {
    if (*c == '.') {
      points++;
    } else if (*c >= '0' && *c <= '9') {
      digits++;
    } else {
      return false;
    }
  }
  if (!digits || points > 1) return false;
  *out = std::strtof(text, nullptr);
  return std::isfinite(*out);
}

// Runs once path data is loaded, in dependency order: marks are cleared before orphans are marked,
// and the box is computed before the edges that read it.
void SV_BotMapInit() {
  std::memset(&s_map.bounds, 0, sizeof(s_map.bounds));
  std::memset(s_map.marks, 0, sizeof(s_map.marks));
  std::memset(s_map.blockCounts, 0, sizeof(s_map.blockCounts));
  BuildEnclosedNodes();
  SV_BotPatchNodesFrom(StringTable_GetIfLoaded("mp/botNodePatch.csv"));
  Bot_ClassifyAllTraversals();
  // The box starts as the world origin.
  float mins[3] = {}, maxs[3] = {};
  // Because the box starts at the origin, it contains (0, 0, 0) even when the nodes lie to one
  // side: nodes from x 100 to 300 give a box from 0 to 300.
  const uint32_t count = NodeCount();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (node) GrowBox(mins, maxs, node->origin);
  }
  for (int k = 0; k < 3; k++) {
    // Mins -100 and maxs 300 give centre 100 and half size 200.
    s_map.bounds.centre[k] = (mins[k] + maxs[k]) * 0.5f;
    s_map.bounds.half[k] = s_map.bounds.centre[k] - mins[k];
  }
  BuildCoveredShares();
  SetEdges();
  // This returns at once unless the server state is SS_GAME; SV_BotLevelStart makes the same call
  // again.
  SV_BotMarkOrphanNodes(nullptr);
  SV_BotInitZones();
}

// Resets per-level state but keeps the map data SV_BotMapInit derived. Stamps start to exist here,
// so this must run before sentients are stamped or an archive holding stamps is read.
void SV_BotLevelStart() {
  for (int n = 0; n < g_svs.clientCount && n < SV_MAX_CLIENTS; n++) {
    if (g_svs.clients[n].clientKind != SV_CLIENT_KIND_BOT) continue;
    if (BotBrain* brain = BotBrain_ForClientRecord(&g_svs.clients[n])) SV_BotClearMemory(brain);
  }
  ClearZoneOwners();
  std::memset(s_map.stamps.stamps, 0, sizeof(s_map.stamps.stamps));
  s_map.stamps.exist = true;
  for (uint16_t& e : s_map.flagged.entities) e = BOT_FLAGGED_FREE;
  SV_BotMarkOrphanNodes(nullptr);
}

// Stamping and stamp lookups stop working until the next SV_BotLevelStart.
void SV_BotFreeMapData() {
  // The node box goes with the level: a next level set up without bots reads no size.
  std::memset(&s_map.bounds, 0, sizeof(s_map.bounds));
  ClearZoneOwners();
  std::memset(s_map.stamps.stamps, 0, sizeof(s_map.stamps.stamps));
  s_map.stamps.exist = false;
  SV_BotClearFlaggedEntities();
}

void SV_BotClearFlaggedEntities() {
  for (uint16_t& e : s_map.flagged.entities) e = BOT_FLAGGED_FREE;
}

// Writes three blocks, each with a count byte first: stamps, zone owners, flagged entities.
// SV_BotArchiveRead must use the same order and sizes.
void SV_BotArchiveWrite(MemFile* file) {
  // A count of 0 records that no stamps exist, and their block is then left out.
  const uint8_t stamps = s_map.stamps.exist ? BOT_SENTIENT_STAMPS : 0;
  MemFile_WriteData(file, sizeof(stamps), &stamps);
  if (stamps) MemFile_WriteData(file, sizeof(s_map.stamps.stamps), s_map.stamps.stamps);
  const uint8_t zones = static_cast<uint8_t>(ZoneCount());
  MemFile_WriteData(file, sizeof(zones), &zones);
  uint16_t owners[BOT_MAP_ZONES];
  // Fills just the entries written below; the rest of owners stays unset.
  for (int z = 0; z < zones; z++) owners[z] = SV_BotGetZoneOwner(static_cast<uint32_t>(z));
  MemFile_WriteData(file, sizeof(uint16_t) * zones, owners);
  const uint8_t flagged = BOT_FLAGGED_ENTITIES;
  MemFile_WriteData(file, sizeof(flagged), &flagged);
  // Widened to 32 bits, which lets the reader range-check a word before narrowing it.
  uint32_t words[BOT_FLAGGED_ENTITIES];
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) words[i] = s_map.flagged.entities[i];
  MemFile_WriteData(file, sizeof(words), words);
}

// Reads into locals and copies to the globals after every check has passed, so a failed read
// leaves the current state as it was. The file position has moved by then.
bool SV_BotArchiveRead(MemFile* file) {
  BotSentientStamp stamps[BOT_SENTIENT_STAMPS];
  // Zeroed because the commit below sets owners for the whole table, including zones past the
  // stored count.
  uint16_t owners[BOT_MAP_ZONES] = {};
  uint32_t words[BOT_FLAGGED_ENTITIES];
  const uint8_t stampCount = s_map.stamps.exist ? BOT_SENTIENT_STAMPS : 0;
  if (!ReadCount<uint8_t>(file, stampCount)) return false;
  if (stampCount) MemFile_ReadData(file, sizeof(stamps), stamps);
  const uint8_t zones = static_cast<uint8_t>(ZoneCount());
  if (!ReadCount<uint8_t>(file, zones)) return false;
  MemFile_ReadData(file, sizeof(uint16_t) * zones, owners);
  if (!ReadCount<uint8_t>(file, BOT_FLAGGED_ENTITIES)) return false;
  MemFile_ReadData(file, sizeof(words), words);
  if (file->failed) return false;
  for (uint32_t w : words) {
    // A word must be an entity number or the free mark; others would be cut by the cast to 16
    // bits.
    if (w >= MAX_GENTITIES && w != BOT_FLAGGED_FREE) return false;
  }
  if (stampCount) std::memcpy(s_map.stamps.stamps, stamps, sizeof(stamps));
  for (int z = 0; z < BOT_MAP_ZONES; z++) SV_BotSetZoneOwner(static_cast<uint32_t>(z), owners[z]);
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) s_map.flagged.entities[i] = static_cast<uint16_t>(words[i]);
  return true;
}

// Finds the closest of the four side planes; height plays no part as the normals are flat. The
// position is the point if given, else the entity's origin, else the world origin. Both outputs
// may be null.
float SV_BotDistanceToMapEdge(const GameEntity* ent, const float* point, float* outPoint, float* outNormal) {
  const float* p = point ? point : ent ? ent->currentOrigin : nullptr;
  const float zero[3] = {};
  if (!p) p = zero;
  int best = 0;
  float bestDist = 0.0f;
  for (int i = 0; i < 4; i++) {
    const BotMapEdge& e = s_map.edges.planes[i];
    const float d = std::fabs(e.dist - (e.normal[0] * p[0] + e.normal[1] * p[1] + e.normal[2] * p[2]));
    // The first plane seeds the minimum, and a tie keeps the earlier plane.
    if (i == 0 || d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  const BotMapEdge& e = s_map.edges.planes[best];
  for (int k = 0; k < 3; k++) {
    // From inside the box this lands on the edge: x = 180 with the edge at 200 gives distance 20
    // and an outPoint x of 200. The returned normal is flipped to face into the map.
    if (outPoint) outPoint[k] = p[k] + e.normal[k] * bestDist;
    if (outNormal) outNormal[k] = -e.normal[k];
  }
  return bestDist;
}

void SV_BotGetMapSize(float* out) {
  for (int k = 0; k < 3; k++) out[k] = s_map.bounds.half[k] * 2.0f;
}

void Bot_GetLevelSize(float* sizeX, float* sizeY) {
  *sizeX = s_map.bounds.half[0] * 2.0f;
  *sizeY = s_map.bounds.half[1] * 2.0f;
}

// Both getters point into s_map, so the values behind them change when a map is set up or freed.
const BotNodeBounds* SV_BotGetNodeBounds() { return &s_map.bounds; }
const BotMapEdge* SV_BotGetMapEdges() { return s_map.edges.planes; }

float SV_BotGetZoneCoveredShare(uint32_t zone) {
  return zone < static_cast<uint32_t>(BOT_MAP_ZONES) ? s_map.coveredShare[zone] : std::numeric_limits<float>::quiet_NaN();
}

// An index outside the table is reported as not enclosed.
bool SV_BotNodeEnclosed(int32_t nodeIndex) {
  return nodeIndex >= 0 && nodeIndex < BOT_ENCLOSED_NODE_BITS && ((s_map.enclosed.bits[nodeIndex >> 3] >> (nodeIndex & 7)) & 1);
}

bool SV_BotEnclosedNodesBuilt() { return s_map.enclosed.built; }
void SV_BotInvalidateEnclosedNodes() { s_map.enclosed.built = false; }

// Rebuilds on demand after an invalidation, so several path changes in a row cost one pass.
void SV_BotRefreshEnclosedNodes() {
  if (!s_map.enclosed.built) BuildEnclosedNodes();
}

// Ordinary nodes pass, and with the dvar set so do all traversal nodes. Without it, traversal
// codes 6 to 8 are refused.
bool SV_BotTraversalAllowed(const PathNode* node) {
  if (!IsTraversalNode(node) || Dvar_GetBoolByHash(BOT_DVAR_OLD_JUMPS)) return true;
  const uint32_t code = TraversalCode(node);
  return code < BOT_CODE_OLD_FIRST || code > BOT_CODE_OLD_LAST;
}

bool SV_BotIsWalkTraversal(const PathNode* node) { return IsTraversalNode(node) && TraversalCode(node) == BOT_CODE_WALK; }

// An orphan is a node that no considered link leads to. The pass marks its set of nodes, then
// clears the mark on whatever they link to. Null takes the whole graph; a node limits the set to
// those within 256 units of it.
void SV_BotMarkOrphanNodes(PathNode* node) {
  if (g_sv.state != SS_GAME || !Path_GetData()) return;
  const int32_t centre = IndexOf(node);
  // Static, so calls must not overlap.
  static NodeHit s_hits[BOT_ORPHAN_MAX];
  uint32_t found = 0;
  if (node) {
    float at[3];
    Path_GetNodeOrigin(node, at);
    found = Path_NodesInRadius(at, nullptr, BOT_ORPHAN_RADIUS, BOT_ORPHAN_HEIGHT, s_hits, BOT_ORPHAN_MAX,
                               static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
    for (uint32_t i = 0; i < found; i++) {
      const int32_t k = IndexOf(s_hits[i].node);
      if (k >= 0) s_map.marks[k] |= BOT_NODE_ORPHAN;
    }
  } else {
    for (uint32_t i = 0; i < NodeCount(); i++) s_map.marks[i] |= BOT_NODE_ORPHAN;
  }
  const uint32_t setSize = node ? found : NodeCount();
  for (uint32_t i = 0; i < setSize; i++) {
    const PathNode* from = node ? s_hits[i].node : Path_NodeFromIndex(static_cast<int32_t>(i));
    // The given node's own links don't count: a neighbour reached from nowhere but there stays
    // marked.
    if (!from || IndexOf(from) == centre) continue;
    for (int l = 0; l < from->linkCount; l++) {
      const uint32_t to = from->links[l].nodeNum;
      // Clears one bit, so a blocked mark on the same node survives. The target may lie outside
      // the gathered set.
      if (to < NodeCount()) s_map.marks[to] &= static_cast<uint8_t>(~BOT_NODE_ORPHAN);
    }
  }
}

void SV_BotPathLinksChanged() { s_map.linksChanged = true; }
bool SV_BotLinksChanged() { return s_map.linksChanged; }

// Adds or removes a blocking area. Areas are counted so they may overlap: after two adds and one
// remove the count is 1 and the node stays blocked. A remove should repeat the add's point and
// radius, or the counts don't balance.
void SV_BotMarkNodesBlocked(const float* point, float radius, bool add) {
  if (!Path_GetData()) return;
  PathNode* nearest = Path_FindNearestNode(point, PATH_DEFAULT_TRACE_MASK, nullptr);
  // The first search found nothing, so a plain distance search within 256 units is tried. With no
  // node at all there is nothing to test visibility from, and the call does nothing.
  if (!nearest) nearest = Path_FindNearestNodeLinear(point, BOT_BLOCK_NEAREST_RADIUS);
  if (!nearest) return;
  static NodeHit s_hits[BOT_BLOCK_MAX];
  const uint32_t found = Path_NodesInRadius(point, nullptr, radius, PATH_NO_HEIGHT_LIMIT, s_hits, BOT_BLOCK_MAX,
                                            static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  for (uint32_t i = 0; i < found; i++) {
    const int32_t k = IndexOf(s_hits[i].node);
    // Nodes not visible from the nearest node are skipped, so an area doesn't reach through walls
    // by radius alone.
    if (k < 0 || !Path_NodesVisible(nearest, s_hits[i].node)) continue;
    uint8_t& count = s_map.blockCounts[k];
    if (add) {
      // Stops at 255, as wrapping to 0 would lose the block.
      if (count < UINT8_MAX) count++;
      s_map.marks[k] |= BOT_NODE_BLOCKED;
    } else {
      if (count > 0) count--;
      if (count == 0) s_map.marks[k] &= static_cast<uint8_t>(~BOT_NODE_BLOCKED);
    }
  }
}

// Gives 0, meaning no marks, for a node without a valid index.
uint8_t SV_BotNodeMarks(const PathNode* node) {
  const int32_t k = IndexOf(node);
  return k >= 0 ? s_map.marks[k] : 0;
}

uint8_t SV_BotNodeBlockCount(const PathNode* node) {
  const int32_t k = IndexOf(node);
  return k >= 0 ? s_map.blockCounts[k] : 0;
}

// Returns true when the entity is in the table afterwards, and false when no slot can be had.
// Flagging twice takes one slot.
bool SV_BotFlagEntity(const GameEntity* ent) {
  const uint16_t number = static_cast<uint16_t>(ent->s.number);
  int free = -1;
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) {
    const uint16_t e = s_map.flagged.entities[i];
    if (e == number) return true;
    // Slots of entities no longer in use may be taken over. The scan still runs to the end,
    // because the entity itself may sit in a later slot.
    if (free < 0 && (e == BOT_FLAGGED_FREE || !EntityInUse(e))) free = i;
  }
  if (free < 0) return false;
  s_map.flagged.entities[free] = number;
  return true;
}

// Returns whether the entity was found; one slot is enough to clear, as flagging avoids
// duplicates.
bool SV_BotUnflagEntity(const GameEntity* ent) {
  for (uint16_t& e : s_map.flagged.entities) {
    if (e == ent->s.number) {
      e = BOT_FLAGGED_FREE;
      return true;
    }
  }
  return false;
}

const uint16_t* SV_BotFlaggedEntities() { return s_map.flagged.entities; }

// Records position and time once the sentient has moved beyond BOT_STAMP_MOVE_DIST from its last
// stamp. Small shifts change neither, so the stamp's age tells how long it has stayed around one
// place.
void SV_BotStampSentient(GameEntity* ent) {
  const Sentient* sentient = ent ? ent->sentient : nullptr;
  if (!s_map.stamps.exist || !sentient) return;
  const int i = Sentient_GetIndex(sentient);
  if (i < 0 || i >= BOT_SENTIENT_STAMPS) return;
  BotSentientStamp& stamp = s_map.stamps.stamps[i];
  const float* p = ent->currentOrigin;
  const float dx = p[0] - stamp.pos[0], dy = p[1] - stamp.pos[1], dz = p[2] - stamp.pos[2];
  // Squared lengths are compared, which avoids a square root; a move of exactly the limit doesn't
  // count.
  if (dx * dx + dy * dy + dz * dz <= BOT_STAMP_MOVE_DIST * BOT_STAMP_MOVE_DIST) return;
  std::memcpy(stamp.pos, p, sizeof(stamp.pos));
  stamp.time = G_GetLevel()->time;
}

const BotSentientStamp* SV_BotGetSentientStamp(int sentientIndex) {
  if (!s_map.stamps.exist || sentientIndex < 0 || sentientIndex >= BOT_SENTIENT_STAMPS) return nullptr;
  return &s_map.stamps.stamps[sentientIndex];
}

int32_t SV_BotSentientStampAge(const Sentient* sentient) {
  const BotSentientStamp* stamp = sentient ? SV_BotGetSentientStamp(Sentient_GetIndex(sentient)) : nullptr;
  // Time 0 comes from the reset and means not stamped yet, so -1 is returned to tell it from an
  // age of 0.
  if (!stamp || !stamp->time) return -1;
  return G_GetLevel()->time - stamp->time;
}

int SV_BotPatchNodeCount() { return s_map.patchCount; }
// Gives -1 past the end, so a caller may loop until then.
int32_t SV_BotPatchNode(int i) { return i >= 0 && i < s_map.patchCount ? s_map.patchNodes[i] : -1; }
int SV_BotPatchRowsRejected() { return s_map.patchRejected; }

void G_MarkBotDanger(const float* origin, float radius, bool add) { SV_BotMarkNodesBlocked(origin, radius, add); }

// The path layer's hooks: links of a node changed, the visibility or exposure tables changed.
void Bot_MarkGraphChanged(PathNode* node) { SV_BotMarkOrphanNodes(node); }
void Bot_SetGraphChangedFlag() { SV_BotPathLinksChanged(); }
// Only marks the bits stale; SV_BotRefreshEnclosedNodes does the rebuild later.
void Bot_OnPathDataChanged() { SV_BotInvalidateEnclosedNodes(); }
