/*
 * Answers script queries about the path graph: arguments come from the script VM, nodes are
 * scanned or searched, and results are pushed back. Lists are built by making an array and
 * appending nodes to it, while several single-value queries push nothing when there is no answer.
 * Zone nodes sit at the end of the node table, and the two zone walks borrow fields of these
 * shared nodes as visit marks, so each walk resets them before it starts. Path queries run the AI
 * search on a scoped Path that is cleared on every return. Scr_Error can come back when errors are
 * suppressed, so a builtin cannot count on it to end the call.
 */
#include "game/script/gsc_path_nodes.h"

#include <cfloat>
#include <cstddef>
#include <cstring>

#include "ai/bot_behaviour.h"
#include "ai/path/path_fields.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/path/path_search.h"
#include "ai/path/path_sweep.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_scr_fields.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

constexpr uint32_t GSC_NODES_IN_ENTITY_MAX = 256;
constexpr uint32_t GSC_REACHABLE_MASK_NO_PLAYERS = 0x2020011;
constexpr float GSC_ZONE_NEAREST_LINEAR = 2000.0f;
// Path_GetNodeZone returns a uint8_t, so 256 bits hold any zone number it can give.
constexpr uint32_t GSC_ZONE_BITS = 256;
constexpr uint32_t GSC_PATH_TEAM = 3;
// Bit of scriptFlags, not of spawnflags; the getter and the setter below share it.
constexpr uint16_t GSC_NODE_SCRIPT_FLAG = 0x4;
constexpr uint32_t GSC_NODE_FLAG_800000 = 0x800000;
constexpr uint32_t GSC_NODE_FLAG_80 = 0x80;

// Reads the string id stored at a byte offset inside a node. The offset must come from
// Path_FindNodeField with isString true, since the four bytes are taken as an id unchecked; memcpy
// avoids an aliased or misaligned read.
uint32_t StringAt(const PathNode* node, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(node) + offset, sizeof(v));
  return v;
}

// True when the argument was passed and is not undefined, so scripts can pass undefined to skip an
// optional argument and still give a later one. The count is tested first so that the type of an
// absent argument is not asked for.
bool Defined(uint32_t index) { return Scr_GetNumParam() > index && Scr_GetType(index) != VAR_UNDEFINED; }

// The zone of argument index, or -1 after the script error: no zones, or out of range.
int32_t ZoneArg(uint32_t index) {
  const uint32_t zones = Path_GetZoneCount();
  const int32_t zone = Scr_GetInt(index);
  // The sign is tested before the cast. With 40 zones, 0 to 39 pass while -1 and 40 raise the
  // error.
  if (zones == 0 || zone < 0 || static_cast<uint32_t>(zone) >= zones) {
    Scr_Error();
    return -1;
  }
  return zone;
}

// Maps a node to its zone number if it is a zone node. These take the last zoneCount places of the
// table: with nodeCount 1000 and zoneCount 40, index 960 is zone 0 and 999 is zone 39. The output
// is left untouched on false.
bool ZoneNodeIndex(const PathNode* node, uint32_t* zone) {
  const PathData* data = Path_GetData();
  const uint32_t index = static_cast<uint32_t>(Path_NodeIndex(node));
  if (index < data->nodeCount - data->zoneCount || index >= data->nodeCount) return false;
  *zone = index - (data->nodeCount - data->zoneCount);
  return true;
}

// A bit per zone: zone 37 is bit 5 of bits[1]. It must be zero-initialised by its user, and zones
// of 256 and up are ignored by Mark and absent to Has.
struct ZoneSet {
  uint32_t bits[GSC_ZONE_BITS / 32];
  void Mark(uint32_t zone) {
    if (zone < GSC_ZONE_BITS) bits[zone >> 5] |= 1u << (zone & 31);
  }
  bool Has(uint32_t zone) const { return zone < GSC_ZONE_BITS && ((bits[zone >> 5] >> (zone & 31)) & 1); }
};

// Pushes the entity-string nodes whose zone is in the set.
void AddNodesOfZones(const ZoneSet& zones) {
  // Made before the scan, so a set that matches no node still gives the script an empty array.
  Scr_MakeArray();
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (!zones.Has(Path_GetNodeZone(node))) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
  }
}

// Zeroes the tail of every zone node from PATH_NODE_SCRATCH_OFFSET on, dropping what an earlier
// search left there. It has to run before a walk writes its not-reached marks, because it would
// wipe any mark that lies in that tail.
void ClearZoneScratch() {
  const uint32_t zones = Path_GetZoneCount();
  for (uint32_t z = 0; z < zones; z++) {
    PathNode* node = Path_ZoneNode(z);
    std::memset(reinterpret_cast<uint8_t*>(node) + PATH_NODE_SCRATCH_OFFSET, 0,
                sizeof(PathNode) - PATH_NODE_SCRATCH_OFFSET);
  }
}

// A connected neighbour of a zone node that is a zone node itself, or null.
PathNode* ZoneNeighbour(const PathNode* node, int link) {
  PathNode* next = Path_NodeFromIndex(node->links[link].nodeNum);
  uint32_t zone;
  return next && ZoneNodeIndex(next, &zone) ? next : nullptr;
}

// The zone walk keeps its remaining steps in searchFrame. The signed view lets -1 stand for not
// reached, although the field is unsigned.
int32_t Depth(const PathNode* node) { return static_cast<int32_t>(node->searchFrame); }
void SetDepth(PathNode* node, int32_t depth) { node->searchFrame = static_cast<uint32_t>(depth); }

// A found path's points from the start end to the goal end, the free goal point left out.
struct PathScope {
  // Owned by the scope: the destructor clears it on every way out, a failed search included.
  // Copying is deleted because two scopes would clear the same path.
  Path path;
  PathScope(uint32_t traceMask) {
    Path_Init(&path);
    path.team = GSC_PATH_TEAM;
    path.traceMask = traceMask;
    path.lookaheadAmount = 0.0f;
  }
  ~PathScope() { Path_Clear(&path); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
};

// Runs a search for no particular entity and with no bad-place avoidance. The request only points
// at the caller's vectors and path, so these must outlive the call; null nodes leave the search to
// work from the positions.
bool FindScriptPath(Path* path, const float* start, const float* goal, PathNode* startNode, PathNode* goalNode,
                    uint32_t allowAnyTraverse) {
  PathRequest request = {};
  request.path = path;
  request.startPos = start;
  request.goalPos = goal;
  request.startNode = startNode;
  request.goalNode = goalNode;
  request.allowAnyTraverse = allowAnyTraverse;
  request.entNum = PATH_ENTITY_NONE;
  request.badPlaceAvoid = 0.0f;
  return Path_FindPath(&request) != 0;
}

// For method calls, where the script object is a node and entref is its script reference.
PathNode* NodeSelf(uint32_t entref) { return Path_NodeFromScriptRef(static_cast<int32_t>(entref)); }

bool ExactParams(uint32_t count) {
  if (Scr_GetNumParam() == count) return true;
  Scr_Error();
  return false;
}

}  // namespace

void GScr_GetNode() {
  // Strings are compared by id, so the text is not looked at again during the scan.
  const uint32_t value = Scr_GetConstString(0);
  bool isString = false;
  const int32_t offset = Path_FindNodeField(Scr_GetString(1), &isString);
  if (offset < 0) return;
  if (!isString) {
    Scr_Error();
    return;
  }
  const PathNode* found = nullptr;
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    const uint32_t v = StringAt(node, offset);
    // Id 0 means the field is unset; without this test an id of 0 asked for would match every node
    // that lacks the field.
    if (!v || v != value) continue;
    if (found) Scr_Error();  // with errors suppressed the later match is kept
    found = node;
  }
  if (found) Scr_AddPathNode(found);
}

void GScr_GetNodeArray() {
  const uint32_t value = Scr_GetConstString(0);
  bool isString = false;
  const int32_t offset = Path_FindNodeField(Scr_GetString(1), &isString);
  // Unlike the single lookup, an unknown field is an error here, as is one that does not hold a
  // string.
  if (offset < 0 || !isString) {
    Scr_Error();
    return;
  }
  Scr_MakeArray();
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    const uint32_t v = StringAt(node, offset);
    if (!v || v != value) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
  }
}

void GScr_GetAllNodes() {
  Scr_MakeArray();
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    Scr_AddPathNode(Path_NodeFromIndex(static_cast<int32_t>(i)));
    Scr_AppendToArray();
  }
}

void GScr_GetNodesInRadius() { Path_NodesNearPoint(false); }
void GScr_GetNodesInRadiusSorted() { Path_NodesNearPoint(true); }

void GScr_GetClosestNodeReachable() {
  float origin[3];
  Scr_GetVector(0, origin);
  uint32_t mask = PATH_DEFAULT_TRACE_MASK;
  // A nonzero second argument swaps the whole trace mask; it does not add bits to the default.
  if (Defined(1) && Scr_GetInt(1) != 0) mask = GSC_REACHABLE_MASK_NO_PLAYERS;
  if (!Path_GetData()) return;
  if (const PathNode* node = Path_FindNearestNode(origin, mask, nullptr)) Scr_AddPathNode(node);
}

void GScr_GetNodesInEntity() {
  const GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  Scr_MakeArray();
  uint32_t appended = 0;
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    float n[3];
    Path_GetNodeOrigin(node, n);
    // Tests the node's origin point alone, so a node that stands just outside the entity is left
    // out.
    if (!SV_PointTouchEntity(n, ent)) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
    if (++appended > GSC_NODES_IN_ENTITY_MAX) break;
  }
}

void GScr_NodesVisible() {
  const uint32_t params = Scr_GetNumParam();
  if (params < 2) {
    Scr_Error();
    Scr_AddBool(0);
    return;
  }
  const PathNode* a = Scr_GetPathNode(0);
  const PathNode* b = Scr_GetPathNode(1);
  if (!a || !b) {
    Scr_AddBool(0);
    return;
  }
  if (params < 3 || Scr_GetInt(2) == 0) {
    Scr_Error();
    return;
  }
  Scr_AddBool(Path_NodesVisible(a, b) ? 1 : 0);
}

void GScr_FindPathNodes() {
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  float start[3], goal[3];
  Scr_GetVector(0, start);
  Scr_GetVector(1, goal);
  // Any traverse is allowed unless the script passes a value of its own.
  const uint32_t allowAnyTraverse = Defined(2) ? static_cast<uint32_t>(Scr_GetInt(2)) : 1;
  PathNode* startNode = Defined(3) ? Scr_GetPathNode(3) : nullptr;
  PathNode* goalNode = Defined(4) ? Scr_GetPathNode(4) : nullptr;
  if (!Path_GetData()) return;
  PathScope scope(PATH_DEFAULT_TRACE_MASK);
  // No path pushes nothing at all, so the script can tell it from an empty array.
  if (!FindScriptPath(&scope.path, start, goal, startNode, goalNode, allowAnyTraverse)) return;
  Scr_MakeArray();
  // Points are stored from the goal back to the start, so counting down gives the script travel
  // order. A point without a node is skipped.
  for (int i = scope.path.pointCount - 1; i >= 0; i--) {
    const PathNode* node = Path_NodeFromIndex(scope.path.points[i].nodeNum);
    if (!node) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
  }
}

void GScr_GetZoneCount() { Scr_AddInt(static_cast<int32_t>(Path_GetZoneCount())); }

void GScr_GetZoneNearest() {
  float origin[3];
  Scr_GetVector(0, origin);
  if (Path_GetZoneCount() == 0) {
    Scr_AddUndefined();
    return;
  }
  const PathNode* node = Path_FindNearestNode(origin, PATH_DEFAULT_TRACE_MASK, nullptr);
  // The fallback takes the nearest node within 2000 units by plain distance when the normal
  // search, which uses the trace mask, finds none.
  if (!node) node = Path_FindNearestNodeLinear(origin, GSC_ZONE_NEAREST_LINEAR);
  if (!node) return;
  const uint8_t zone = Path_GetNodeZone(node);
  // A node that belongs to no zone pushes nothing, whereas a level without zones pushed undefined
  // above.
  if (zone < PATH_ZONE_NONE) Scr_AddInt(zone);
}

// Collects the nodes of all zones within a number of links from a zone. The walk goes over zone
// nodes only and marks their zones; the nodes themselves are gathered in one pass afterwards.
void GScr_GetZoneNodes() {
  const int32_t zone = ZoneArg(0);
  if (zone < 0) return;
  // Without a second argument the walk stays at 0 steps and returns the start zone alone.
  const int32_t steps = Scr_GetNumParam() > 1 ? Scr_GetInt(1) : 0;
  ClearZoneScratch();
  const uint32_t zones = Path_GetZoneCount();
  for (uint32_t z = 0; z < zones; z++) SetDepth(Path_ZoneNode(z), -1);
  ZoneSet marked = {};
  PathWorkList list;
  PathNode* start = Path_ZoneNode(static_cast<uint32_t>(zone));
  // The start holds the full step count and each link takes one off. With 2 steps the start has 2,
  // its neighbours 1 and theirs 0; the last are marked but not expanded.
  SetDepth(start, steps);
  list.Push(start);
  while (PathNode* node = list.Pop()) {
    uint32_t own;
    if (ZoneNodeIndex(node, &own)) marked.Mark(own);
    const int32_t depth = Depth(node);
    // A negative step count lifts the limit, and the walk then covers every zone that can be
    // reached.
    if (steps >= 0 && depth < 1) continue;
    for (int i = 0; i < node->linkCount; i++) {
      PathNode* next = ZoneNeighbour(node, i);
      // Anything but -1 was reached before and keeps its depth, which ends the walk on cyclic
      // links. With a limit, only depths of 1 and up are expanded, so a reached neighbour gets 0
      // or more and cannot look unreached.
      if (!next || Depth(next) != -1) continue;
      SetDepth(next, depth - 1);
      list.Push(next);
    }
  }
  AddNodesOfZones(marked);
}

// Same walk with a distance budget kept in cost instead of a step count. The third argument also
// takes in the zones on which the budget runs out.
void GScr_GetZoneNodesByDistance() {
  const int32_t zone = ZoneArg(0);
  if (zone < 0) return;
  const float distance = Scr_GetFloat(1);
  const bool all = Scr_GetNumParam() > 2 && Scr_GetInt(2) != 0;
  ClearZoneScratch();
  const uint32_t zones = Path_GetZoneCount();
  // The smallest normal float marks a zone node not reached yet.
  for (uint32_t z = 0; z < zones; z++) Path_ZoneNode(z)->cost = FLT_MIN;
  ZoneSet marked = {};
  PathWorkList list;
  PathNode* start = Path_ZoneNode(static_cast<uint32_t>(zone));
  start->cost = distance;
  list.Push(start);
  while (PathNode* node = list.Pop()) {
    uint32_t own;
    // With a distance of 500 and two links of 300, the first zone is left with 200 and is marked;
    // the second ends at -100 and is marked only when all is set.
    if ((all || node->cost > 0.0f) && ZoneNodeIndex(node, &own)) marked.Mark(own);
    // A spent zone is not expanded, so even with all set the walk goes one link past the budget at
    // most.
    if (!(node->cost > 0.0f)) continue;
    for (int i = 0; i < node->linkCount; i++) {
      PathNode* next = ZoneNeighbour(node, i);
      // The exact comparison works because the mark was stored as this very value. A zone keeps
      // the budget of the link that reached it first.
      if (!next || next->cost != FLT_MIN) continue;
      next->cost = node->cost - node->links[i].dist;
      list.Push(next);
    }
  }
  AddNodesOfZones(marked);
}

// Gives the zone numbers along a path between the origins of two zone nodes. Each path node adds
// an entry, so a path that crosses several nodes of one zone repeats its number.
void GScr_GetZonePath() {
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  const int32_t a = ZoneArg(0);
  if (a < 0) return;
  const int32_t b = ZoneArg(1);
  if (b < 0) return;
  float start[3], goal[3];
  Path_GetNodeOrigin(Path_ZoneNode(static_cast<uint32_t>(a)), start);
  Path_GetNodeOrigin(Path_ZoneNode(static_cast<uint32_t>(b)), goal);
  // A trace mask of 0 is used here, unlike the default mask of the node path query.
  PathScope scope(0);
  if (!FindScriptPath(&scope.path, start, goal, nullptr, nullptr, 1)) return;
  Scr_MakeArray();
  for (int i = scope.path.pointCount - 1; i >= 0; i--) {
    const PathNode* node = Path_NodeFromIndex(scope.path.points[i].nodeNum);
    if (!node) continue;
    Scr_AddInt(Path_GetNodeZone(node));
    Scr_AppendToArray();
  }
}

void GScr_GetZoneOrigin() {
  const int32_t zone = ZoneArg(0);
  if (zone < 0) return;
  float origin[3];
  Path_GetNodeOrigin(Path_ZoneNode(static_cast<uint32_t>(zone)), origin);
  Scr_AddVector(origin);
}

void GScr_GetNodeZone() {
  if (Path_GetZoneCount() == 0) {
    Scr_Error();
    return;
  }
  const PathNode* node = Scr_GetPathNode(0);
  if (!node) return;
  const uint8_t zone = Path_GetNodeZone(node);
  if (zone < PATH_ZONE_NONE) Scr_AddInt(zone);
}

void GScr_GetZoneNodeForIndex() {
  const int32_t zone = ZoneArg(0);
  if (zone < 0) return;
  Scr_AddPathNode(Path_ZoneNode(static_cast<uint32_t>(zone)));
}

void GScr_GetNodeBitLayer() {
  const PathNode* node = Scr_GetPathNode(0);
  if (!node) return;
  // Layer 0 unless the second argument is nonzero; any nonzero value picks layer 1.
  const uint32_t layer = Defined(1) && Scr_GetInt(1) != 0 ? 1 : 0;
  Scr_AddInt(Path_NodeBit(static_cast<uint32_t>(Path_NodeIndex(node)), layer) ? 1 : 0);
}

void GScr_FindScoutNodes() {
  float origin[3];
  Scr_GetVector(0, origin);
  uint32_t indices[PATH_SCOUT_MAX_NODES];
  const uint32_t count = Path_FindScoutNodes(origin, indices, PATH_SCOUT_MAX_NODES);
  Scr_MakeArray();
  for (uint32_t i = 0; i < count; i++) {
    Scr_AddPathNode(Path_NodeFromIndex(static_cast<int32_t>(indices[i])));
    Scr_AppendToArray();
  }
}

void GScr_GetLinkedNodes() {
  const PathNode* node = Scr_GetPathNode(0);
  if (!node) return;
  // A nonzero second argument stops at linkCount, the range the zone walks follow; by default the
  // list runs to totalLinkCount.
  const int count = Defined(1) && Scr_GetInt(1) != 0 ? node->linkCount : node->totalLinkCount;
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    const PathNode* next = Path_NodeFromIndex(node->links[i].nodeNum);
    if (!next) continue;
    Scr_AddPathNode(next);
    Scr_AppendToArray();
  }
}

void GScr_GetRandomNodeBetween() {
  // Missing or undefined points end the call quietly, with no script error and no result.
  if (Scr_GetNumParam() < 2 || !Defined(0) || !Defined(1)) return;
  float a[3], b[3];
  Scr_GetVector(0, a);
  Scr_GetVector(1, b);
  if (!Path_GetData()) return;
  const int32_t index = SV_BotFindNodeRandom(nullptr, a, b);
  // A negative index means no node was picked, so it is caught before the table lookup.
  if (const PathNode* node = index < 0 ? nullptr : Path_NodeFromIndex(index)) Scr_AddPathNode(node);
}

void GScr_NodeScriptFlag() {
  if (!ExactParams(1)) return;
  if (const PathNode* node = Scr_GetPathNode(0)) Scr_AddBool((node->scriptFlags & GSC_NODE_SCRIPT_FLAG) ? 1 : 0);
}

void GScr_SetNodeScriptFlag() {
  if (!ExactParams(2)) return;
  PathNode* node = Scr_GetPathNode(0);
  if (!node) return;
  if (Scr_GetInt(1) != 0) {
    node->scriptFlags |= GSC_NODE_SCRIPT_FLAG;
  } else {
    // The complement is computed as an int and cut back to 16 bits, giving 0xFFFB, so the other
    // script flags stay as they were.
    node->scriptFlags &= static_cast<uint16_t>(~GSC_NODE_SCRIPT_FLAG);
  }
}

void GScr_GetNodeComponent() {
  if (!ExactParams(1)) return;
  if (const PathNode* node = Scr_GetPathNode(0)) Scr_AddInt(node->component);
}

// The flags forbid stances, so the first one not forbidden wins, from highest to lowest: a node
// with only PNF_NO_STAND set gives "crouch". A node that forbids all three is an error.
void GScr_NodeFirstAllowedStance(uint32_t entref, uint32_t) {
  const PathNode* node = NodeSelf(entref);
  if (!node) return;
  if (!(node->spawnflags & PNF_NO_STAND)) {
    Scr_AddString("stand");
  } else if (!(node->spawnflags & PNF_NO_CROUCH)) {
    Scr_AddString("crouch");
  } else if (!(node->spawnflags & PNF_NO_PRONE)) {
    Scr_AddString("prone");
  } else {
    Scr_Error();
  }
}

void GScr_NodeAllowsStance(uint32_t entref, uint32_t) {
  const PathNode* node = NodeSelf(entref);
  if (!node) return;
  const char* stance = Scr_GetString(0);
  uint32_t flag = 0;
  if (std::strcmp(stance, "stand") == 0) flag = PNF_NO_STAND;
  if (std::strcmp(stance, "crouch") == 0) flag = PNF_NO_CROUCH;
  if (std::strcmp(stance, "prone") == 0) flag = PNF_NO_PRONE;
  // An unknown stance name leaves flag at 0 and pushes nothing. The answer is inverted because the
  // flag forbids the stance.
  if (flag) Scr_AddBool((node->spawnflags & flag) ? 0 : 1);
}

void GScr_NodeHasFlag800000(uint32_t entref, uint32_t) {
  if (const PathNode* node = NodeSelf(entref)) Scr_AddBool((node->spawnflags & GSC_NODE_FLAG_800000) ? 1 : 0);
}

void GScr_NodeHasFlag80(uint32_t entref, uint32_t) {
  if (const PathNode* node = NodeSelf(entref)) Scr_AddBool((node->spawnflags & GSC_NODE_FLAG_80) ? 1 : 0);
}
