/*
 * Takes a map's path data into use as the level's node graph and answers lookups on it. The node
 * records stay in zone memory and are written in place; one global record holds the data pointer
 * and how many nodes are claimed. Data is checked whole before use, so later code can index links,
 * trees and zones without testing again. Order matters: the data is reset and its links set up,
 * entity entries claim records from the front, zone nodes claim the ones after them, and then
 * parent names become entity numbers. The frame functions depend on that last step, because they
 * read a node's parent as an entity number.
 */
#include "ai/path/path_nodes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/path/path_fields.h"
#include "ai/path/path_sightlines.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_spawn.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

const TraceShape g_pathShapeStand = {{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
const TraceShape g_pathShapeCrouch = {{0.0f, 0.0f, 24.5f}, {15.0f, 15.0f, 24.5f}};
const TraceShape g_pathShapeProne = {{0.0f, 0.0f, 14.5f}, {15.0f, 15.0f, 14.5f}};
const TraceShape g_pathShapeLinkClearance = {{0.0f, 0.0f, 45.0f}, {15.0f, 15.0f, 27.0f}};

namespace {

constexpr int32_t PATH_SCRIPT_REF_CLASS = 2;
constexpr uint32_t PATH_SCRIPT_FLAG_GRAPH_CHANGED = 0x2;
constexpr uint32_t PATH_SCRIPT_FLAG_SCRIPT = 0x4;
// The depth limit alone does not bound the walk: records that share children could be reached a
// huge number of times within it. This limit caps the visits of one tree at 65536.
constexpr uint32_t PATH_TREE_MAX_VISITS = 1u << 16;
constexpr uint8_t KEY_TYPE_STRING = 2;
constexpr uint8_t KEY_TYPE_VECTOR = 4;
constexpr uint8_t KEY_TYPE_FLOAT = 5;
constexpr uint8_t KEY_TYPE_INT = 6;

// State of the current level. nodesInUse is both the number of claimed nodes and the index of the
// next record to claim.
struct PathGlobals {
  PathData* data;
  uint32_t nodesInUse;
  uint32_t droppedNodes;
  uint32_t searchCounter;
};
PathGlobals s_path;

// Indexed by the node's type value, so the order must match the type constants. A type added to
// the count without a name here would leave a null pointer in the table.
const char* const s_nodeTypeNames[PATH_NODE_TYPE_COUNT] = {
    "Error",          "Path",           "Cover Stand",   "Cover Crouch",    "Cover Crouch Window", "Cover Prone",
    "Cover Right",    "Cover Left",     "Cover Wide Right", "Cover Wide Left", "Cover Multi",      "Ambush",
    "Exposed",        "Conceal Stand",  "Conceal Crouch", "Conceal Prone",  "Door",                "Door Interior",
    "Scripted",       "Begin",          "End",           "Turret",          "Guard",               "Path 3D",
    "Cover Up 3D",    "Cover Right 3D", "Cover Left 3D", "Exposed 3D",      "Scripted 3D",         "Begin 3D",
    "End 3D",
};

// The node fields scripts read: extra spawn keys of these names are not copied.
const char* const s_nodeFieldNames[] = {
    "targetname", "target",     "animscript", "script_linkname", "script_noteworthy", "origin",      "angles",
    "minusedistsq", "parentname", "spawnflags", "type",          "radius",            "customangles",
};

// Zero without data, so loops over the nodes do nothing and Path_NodeFromIndex returns null before
// it reads the data.
uint32_t NodeCount() { return s_path.data ? s_path.data->nodeCount : 0; }

// Clears from the run-time offset to the end of the record. Fields the map supplies must lie
// before that offset: InitNodeLinks still reads totalLinkCount and links after this reset.
void ResetNodeState(PathNode* node) {
  std::memset(reinterpret_cast<uint8_t*>(node) + PATH_NODE_RUNTIME_OFFSET, 0,
              sizeof(PathNode) - PATH_NODE_RUNTIME_OFFSET);
  // Zero could be read as an entity number, so "nobody" needs its own value after the clear.
  node->useEntNum = PATH_NODE_NONE;
}

void InitNodeLinks(PathNode* node) {
  // The narrowing cannot lose links, since the check refuses nodes with more than INT16_MAX of
  // them.
  node->linkCount = static_cast<int16_t>(node->totalLinkCount);
  for (int i = 0; i < node->totalLinkCount; i++) {
    for (int team = 1; team < 4; team++) node->links[i].badPlaceCount[team] = 0;
    // The links lie in zone memory: cuts the last level left on them end with it.
    node->links[i].disconnectCount = 0;
  }
  if (node->totalLinkCount > 1) {
    // Sorts in place by target node number. qsort gives no fixed order for two links to the same
    // node.
    std::qsort(node->links, node->totalLinkCount, sizeof(PathLink), Path_CompareLinks);
  }
}

// ---- checks of the map's data ----

struct Checker {
  // A failed test returns at once, so why describes the first problem found; on success it is not
  // written.
  const PathData* data;
  char* why;
  int size;
  uint32_t visits;

  // Returns false in all cases so that a test can report and leave in one statement. Text longer
  // than the buffer is cut.
  bool Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, static_cast<size_t>(size), format, args);
    va_end(args);
    return false;
  }
  bool Finite(const float* v, int n) const {
    for (int i = 0; i < n; i++) {
      if (!std::isfinite(v[i])) return false;
    }
    return true;
  }
  bool Tree(const PathTreeNode* node, int depth, const char* which) {
    if (!node) return Fail("%s has a missing child", which);
    if (depth > PATH_TREE_MAX_DEPTH) return Fail("%s is deeper than %i", which, PATH_TREE_MAX_DEPTH);
    // Counted before the record is looked at, so leaves and inner records both use up the
    // allowance.
    if (++visits > PATH_TREE_MAX_VISITS) return Fail("%s has more than %u records to walk", which, PATH_TREE_MAX_VISITS);
    // Axis -1 marks a leaf, whose list is read; other records must split on axis 0 or 1 and have
    // both children.
    if (node->axis == -1) {
      if (node->list.count < 0) return Fail("%s has a leaf of %i nodes", which, node->list.count);
      if (node->list.count > 0 && !node->list.nodeIndices) return Fail("%s has a leaf without its list", which);
      for (int i = 0; i < node->list.count; i++) {
        if (node->list.nodeIndices[i] >= data->nodeCount) {
          return Fail("%s lists node %u of %u", which, node->list.nodeIndices[i], data->nodeCount);
        }
      }
      return true;
    }
    if (node->axis != 0 && node->axis != 1) return Fail("%s splits on axis %i", which, node->axis);
    if (!std::isfinite(node->split)) return Fail("%s splits at a value that is not a number", which);
    return Tree(node->children.low, depth + 1, which) && Tree(node->children.high, depth + 1, which);
  }
  bool Node(uint32_t i) {
    const PathNode* n = &data->nodes[i];
    // Later code indexes the name table with the type and shifts 1u by it, so an out-of-range
    // value must not get through.
    if (n->type >= PATH_NODE_TYPE_COUNT) return Fail("node %u has type %u", i, n->type);
    if (!Finite(n->origin, 3) || !std::isfinite(n->yaw)) return Fail("node %u has an origin or yaw that is not a number", i);
    if (n->totalLinkCount > INT16_MAX) return Fail("node %u has %u links", i, n->totalLinkCount);
    if (n->totalLinkCount && !n->links) return Fail("node %u has %u links and no link list", i, n->totalLinkCount);
    for (int k = 0; k < n->totalLinkCount; k++) {
      const PathLink* l = &n->links[k];
      if (l->nodeNum >= data->nodeCount) return Fail("node %u links to node %u of %u", i, l->nodeNum, data->nodeCount);
      // A NaN length is not below zero, so the sign test alone would let it pass.
      if (!std::isfinite(l->dist) || l->dist < 0.0f) return Fail("node %u has a link of length %g", i, l->dist);
    }
    for (int16_t overlap : n->overlapNodes) {
      // A negative entry means no overlap. Path_IsTraverseNode uses the other entries as indices
      // without testing their upper bound.
      if (overlap >= 0 && static_cast<uint32_t>(overlap) >= data->nodeCount) {
        return Fail("node %u overlaps node %i of %u", i, overlap, data->nodeCount);
      }
    }
    return true;
  }
  bool Run() {
    const uint32_t n = data->nodeCount;
    // The count and the list come first because the tests below index the nodes with them.
    if (n > PATH_MAX_NODES) return Fail("%u nodes, more than %u", n, PATH_MAX_NODES);
    if (n && !data->nodes) return Fail("%u nodes and no node list", n);
    // Zone nodes are the last zoneCount records; a larger count would make nodeCount - zoneCount
    // wrap around in Path_ZoneNode.
    if (data->zoneCount > n) return Fail("%u zones for %u nodes", data->zoneCount, n);
    for (uint32_t i = 0; i < n; i++) {
      if (!Node(i)) return false;
    }
    // Signs are tested before the sizes are cast to unsigned below, where a negative size would
    // look huge and pass as large enough.
    if (data->visBytes < 0 || data->exposureBytes < 0 || data->visRowsBytes < 0 || data->nodeZoneBytes < 0 ||
        data->sightLinePatchBytes < 0 || data->groupCount < 0 || data->nodeTreeCount < 0) {
      return Fail("a negative size");
    }
    // One bit for each unordered pair of nodes, in 64 bits because the product can outgrow 32.
    // With 5 nodes there are 10 pairs, so the table must be exactly 2 bytes.
    const uint64_t visBits = n ? uint64_t{n} * (n - 1) / 2 : 0;
    if (data->visBits && data->visBytes && static_cast<uint64_t>(data->visBytes) != (visBits + 7) / 8) {
      return Fail("%i bytes of node visibility for %u nodes (%llu)", data->visBytes, n,
                  static_cast<unsigned long long>((visBits + 7) / 8));
    }
    // This is a lower bound of 33 bytes a node, not an exact size: 100 nodes need at least 3300.
    if (data->exposure && data->exposureBytes && static_cast<uint64_t>(data->exposureBytes) < uint64_t{n} * 33) {
      return Fail("%i bytes of exposure for %u nodes", data->exposureBytes, n);
    }
    if (data->visRows && data->visRowsBytes) {
      // The block starts with a 16-bit row number per node, followed by the rows. With 20 nodes
      // the numbers take 40 bytes and a row 3, so row 1 needs 40 + 2 * 3 = 46 bytes.
      const uint64_t rowBytes = (n >> 3) + 1;
      if (static_cast<uint64_t>(data->visRowsBytes) < uint64_t{n} * 2) {
        return Fail("%i bytes of visibility rows for %u nodes", data->visRowsBytes, n);
      }
      for (uint32_t i = 0; i < n; i++) {
        int16_t row;
        // Copied out because the block is addressed as bytes and need not be aligned for a 16-bit
        // read. A negative number means the node has no row.
        std::memcpy(&row, data->visRows + 2 * i, 2);
        if (row >= 0 && uint64_t{n} * 2 + (uint64_t(row) + 1) * rowBytes > static_cast<uint64_t>(data->visRowsBytes)) {
          return Fail("node %u has visibility row %i past the rows' %i bytes", i, row, data->visRowsBytes);
        }
      }
    }
    if (data->nodeZone && data->nodeZoneBytes) {
      if (static_cast<uint32_t>(data->nodeZoneBytes) < n) return Fail("%i zone entries for %u nodes", data->nodeZoneBytes, n);
      for (uint32_t i = 0; i < n; i++) {
        const uint8_t z = data->nodeZone[i];
        if (z != PATH_ZONE_NONE && z >= data->zoneCount) return Fail("node %u is in zone %u of %u", i, z, data->zoneCount);
      }
    }
    if (data->sightLinePatches && data->sightLinePatchBytes > 0) {
      // A missing table, or one under 4 bytes, is passed on as size 0.
      const auto present = [](const uint8_t* bytes, int32_t count) { return bytes && count >= 4 ? uint32_t(count) : 0u; };
      const uint32_t sizes[PATH_SIGHT_LINE_TARGETS] = {present(data->visBits, data->visBytes),
                                                       present(data->visRows, data->visRowsBytes),
                                                       present(data->exposure, data->exposureBytes)};
      // A separate buffer, because Fail writes into why and must not format text from the buffer
      // it is filling.
      char patchWhy[96];
      if (!Path_CheckSightLinePatches(data->sightLinePatches, static_cast<uint32_t>(data->sightLinePatchBytes), sizes,
                                      patchWhy, sizeof(patchWhy))) {
        return Fail("%s", patchWhy);
      }
    }
    // Restarted for each tree, so the limit applies to one tree and not to their sum.
    visits = 0;
    if (data->nodeTree && data->nodeTreeCount > 0 && !Tree(data->nodeTree, 0, "the node tree")) return false;
    if (data->groupCount && !data->groups) return Fail("%i node groups and no group list", data->groupCount);
    for (int g = 0; g < data->groupCount; g++) {
      char which[48];
      std::snprintf(which, sizeof(which), "the tree of node group %i", g);
      visits = 0;
      // Path_ResolveParents walks down from this pointer without a null test, so a group without a
      // tree has to be refused here.
      if (data->groups[g].treeCount <= 0 || !data->groups[g].tree) return Fail("node group %i has no tree", g);
      if (!Tree(data->groups[g].tree, 0, which)) return false;
    }
    return true;
  }
};

// The parent's frame: its origin and the axes of its current angles.
const GameEntity* ParentOf(uint32_t entNum) {
  // Number 0 means no parent. Until Path_ResolveParents has run, a node's parent field holds a
  // name id and not an entity number, so results from here mean nothing for parented nodes before
  // then.
  if (!entNum || entNum >= MAX_GENTITIES) return nullptr;
  return &G_GetEntities()[entNum];
}

}  // namespace

// ---- level lifecycle ----

const PathData* Path_FindMapData(const char* mapName) {
  char path[256];
  FS_BuildMapPath(path, sizeof(path), mapName);
  if (!DB_XAssetExists(ASSET_TYPE_AIPATHS, path) || DB_IsXAssetDefault(ASSET_TYPE_AIPATHS, path)) return nullptr;
  return static_cast<const PathData*>(DB_FindXAssetHeader(ASSET_TYPE_AIPATHS, path, 0));
}

bool Path_CheckData(const PathData* data, char* why, int size) {
  Checker checker = {data, why, size, 0};
  return checker.Run();
}

PathData* Path_GetData() { return s_path.data; }
uint32_t Path_NodesInUse() { return s_path.nodesInUse; }
uint32_t Path_DroppedNodes() { return s_path.droppedNodes; }
// Counts up before returning, so the first value of a level is 1 and differs from a zeroed field
// until the counter wraps.
uint32_t Path_NextSearchCounter() { return ++s_path.searchCounter; }

void Path_InitNodes() {
  // Cleared before the lookup, so a level without path data starts with no nodes instead of the
  // last level's pointer.
  s_path = {};
  const char* mapName = Dvar_GetStringByHash(G_DVAR_MAPNAME);
  // The level writes the nodes' run-time parts into the zone's records.
  PathData* data = const_cast<PathData*>(Path_FindMapData(mapName));
  if (data) Path_UseData(mapName, data);
}

void Path_UseData(const char* mapName, PathData* data) {
  // Cleared here as well, since this can be called directly; data that fails the check is then
  // never left in s_path.
  s_path = {};
  char why[160];
  if (!Path_CheckData(data, why, sizeof(why))) {
    Com_Error(ERR_DROP, "\x1f" "Path_InitNodes: path data of '%s' refused: %s", mapName, why);
  }
  s_path.data = data;
  for (uint32_t i = 0; i < data->nodeCount; i++) ResetNodeState(&data->nodes[i]);
  Path_InitLinks();
}

void Path_InitLinks() {
  for (uint32_t i = 0; i < NodeCount(); i++) InitNodeLinks(&s_path.data->nodes[i]);
}

// Ascending by target: 7 against 12 gives -5, so the link to node 7 comes first.
int Path_CompareLinks(const void* a, const void* b) {
  return static_cast<const PathLink*>(a)->nodeNum - static_cast<const PathLink*>(b)->nodeNum;
}

void Path_SpawnNode() {
  // Entries are matched to records by order alone: the nth call takes record n, so the caller must
  // not skip or reorder entries. Calls beyond PATH_MAX_NODES are counted as dropped; calls beyond
  // the map's own node count return without being counted.
  if (s_path.nodesInUse >= PATH_MAX_NODES) {
    s_path.droppedNodes++;
    return;
  }
  if (s_path.nodesInUse == NodeCount()) return;
  PathNode* node = &s_path.data->nodes[s_path.nodesInUse++];
  // Reads the level's current spawn entry, so this must run while that entry is still loaded.
  Path_CopySpawnKeysToFields(node);
  const float yaw = node->yaw * MATH_DEG2RAD;
  // A yaw of 90 gives the direction (0, 1). Path_GetNodeForward returns this stored pair for nodes
  // without a parent.
  node->forward[0] = std::cos(yaw);
  node->forward[1] = std::sin(yaw);
  if (node->type == NODE_TURRET) {
    node->useEntNum = PATH_NODE_NONE;
    return;
  }
  // A range test, so it depends on these type constants staying next to each other.
  if (node->type < NODE_COVER_UP_3D || node->type > NODE_EXPOSED_3D) return;
  const char* angles;
  uint8_t keyType;
  const uint32_t scriptAngles = Scr_GetCanonicalId("script_angles");
  if (!G_GetSpawnValue(Scr_GetCanonicalId("angles"), "", &angles) || !scriptAngles ||
      !Scr_FindKeyFieldType(scriptAngles, &keyType)) {
    return;
  }
  float pitch = 0.0f, y = 0.0f, roll = 0.0f;
  // Numbers missing from the text keep their 0 from above.
  std::sscanf(angles, "%f %f %f", &pitch, &y, &roll);
  // The yaw is stored relative to the node's own. Angles "10.5 100 0" on a node with yaw 90 give
  // (10, 10, 0). floor rounds down, so -0.5 becomes -1.
  const float v[3] = {std::floor(pitch), std::floor(y - node->yaw), std::floor(roll)};
  Scr_AddVector(v);
  Scr_SetEntityField(static_cast<uint32_t>(Path_NodeIndex(node)), CLASS_NUM_PATHNODE, scriptAngles);
}

// The extra keys of a node's entry become script variables of its object, by the key's type.
void Path_CopySpawnKeysToFields(PathNode* node) {
  const SpawnKeyValues& vars = G_GetLevel()->spawnVar;
  for (int i = 0; i < vars.count; i++) {
    const char* key = Scr_GetCanonicalText(vars.keys[i]);
    bool isField = false;
    // Scripts read these names from the node itself, so a stored copy would be a second value
    // under the same name.
    for (const char* name : s_nodeFieldNames) isField = isField || (key && I_stricmp(key, name) == 0);
    uint8_t type = 0;
    if (isField || !Scr_FindKeyFieldType(vars.keys[i], &type)) continue;
    const char* text = vars.values[i];
    switch (type) {
      case KEY_TYPE_STRING:
        Scr_AddString(text);
        break;
      case KEY_TYPE_FLOAT:
        Scr_AddFloat(static_cast<float>(std::atof(text)));
        break;
      case KEY_TYPE_INT:
        Scr_AddInt(std::atoi(text));
        break;
      case KEY_TYPE_VECTOR:
        // Nothing was pushed in this case or the default one, so both must skip the store below,
        // which takes its value from the top of the script stack.
        Scr_Error();
        continue;
      default:
        continue;
    }
    Path_SetNodeScriptField(static_cast<uint32_t>(Path_NodeIndex(node)), vars.keys[i]);
  }
}

void Path_InitZoneNodes() {
  if (!s_path.data) return;
  // Must follow the last Path_SpawnNode, as it goes on from nodesInUse. Path_ZoneNode counts from
  // the end instead: with 100 nodes and 4 zones it expects zone 0 at index 96, which matches once
  // 96 entries have been spawned.
  for (uint32_t z = 0; z < s_path.data->zoneCount && s_path.nodesInUse < PATH_MAX_NODES; z++) {
    // More "node_" entries than the map's own leave no room: zone nodes never go past the data.
    if (s_path.nodesInUse >= s_path.data->nodeCount) break;
    PathNode* node = &s_path.data->nodes[s_path.nodesInUse++];
    ResetNodeState(node);
    InitNodeLinks(node);
  }
}

void Path_ResolveParents() {
  PathData* data = s_path.data;
  // The flag sits in the data itself. A second pass would take the entity numbers already stored
  // for name ids and look them up again.
  if (!data || data->parentsResolved) return;
  data->parentsResolved = 1;
  if (data->version < PATH_VERSION_PARENTS) {
    for (uint32_t i = 0; i < data->nodeCount; i++) data->nodes[i].parent = 0;
    return;
  }
  const GameLevel* level = G_GetLevel();
  const GameEntity* ents = G_GetEntities();
  for (uint32_t i = 0; i < data->nodeCount; i++) {
    PathNode* node = &data->nodes[i];
    if (!node->parent) continue;
    int found = -1;
    for (int e = 0; e < level->num_entities && found < 0; e++) {
      // Both sides are string ids, so comparing numbers is enough. The lowest-numbered entity wins
      // when several share the name.
      if (ents[e].targetname == node->parent) found = e;
    }
    if (found < 0) Com_Error(ERR_FATAL, "Could not find parent %s", SL_ConvertToString(node->parent));
    node->parent = static_cast<uint32_t>(found);
  }
  for (int g = 0; g < data->groupCount; g++) {
    // The first node of the lowest leaf stands for the whole group, which holds when the group's
    // nodes share a parent. This has to come after the loop above, so that an entity number is
    // copied and not a name id. An empty leaf leaves entityNum as it was.
    const PathTreeNode* t = data->groups[g].tree;
    while (t->axis != -1) t = t->children.low;
    if (t->list.count > 0) data->groups[g].entityNum = static_cast<uint16_t>(data->nodes[t->list.nodeIndices[0]].parent);
  }
}

void Path_ShutdownNodes() {
  // Comes first because it works on the nodes in use, which the next two lines forget.
  Path_ReleaseNodeScriptObjects();
  s_path.nodesInUse = 0;
  s_path.data = nullptr;
}

void Path_ClearSearchData() {
  for (uint32_t i = 0; i < s_path.nodesInUse; i++) {
    // Clears from the scratch offset to the end of the record; the fields before it keep their
    // values.
    std::memset(reinterpret_cast<uint8_t*>(&s_path.data->nodes[i]) + PATH_NODE_SCRATCH_OFFSET, 0,
                sizeof(PathNode) - PATH_NODE_SCRATCH_OFFSET);
  }
}

// ---- lookups ----

PathNode* Path_LoadNode(uint32_t number) {
  if (!number) return nullptr;
  // Numbers are indices plus one, leaving 0 free for "no node". Number 1 is index 0, and a number
  // equal to nodesInUse is the last valid one.
  if (number > s_path.nodesInUse) {
    Com_Error(ERR_DROP, "\x1fPath_LoadNode: node out of range (%i)", static_cast<int>(number));
  }
  return &s_path.data->nodes[number - 1];
}

uint32_t Path_NodeToNumber(const PathNode* node) { return node ? static_cast<uint32_t>(Path_NodeIndex(node)) + 1 : 0; }

PathNode* Path_NodeFromIndex(int32_t index) {
  // Bounded by the map's node count and not by nodesInUse, so this can return a record that has
  // not been claimed yet.
  if (index == PATH_NODE_NONE || index < 0 || static_cast<uint32_t>(index) >= NodeCount()) return nullptr;
  return &s_path.data->nodes[index];
}

// The node must point into the level's own array, and the data must be set.
int32_t Path_NodeIndex(const PathNode* node) { return static_cast<int32_t>(node - s_path.data->nodes); }

PathNode* Path_ZoneNode(uint32_t zone) {
  // With 100 nodes and 4 zones, zone 1 is index 97. A zone of 4 gives index 100 and so null. The
  // data must be set.
  return Path_NodeFromIndex(static_cast<int32_t>(NodeCount() - s_path.data->zoneCount + zone));
}

uint32_t Path_NodeZoneIndex(const PathNode* node) {
  // The inverse of Path_ZoneNode: 97 - 100 + 4 = 1, with the unsigned wrap cancelling out. A node
  // that is not a zone node gives a huge number instead.
  return static_cast<uint32_t>(Path_NodeIndex(node)) - NodeCount() + s_path.data->zoneCount;
}

// Meaningful once Path_InitZoneNodes has run; before that the zone nodes are subtracted without
// having been counted.
uint32_t Path_GetStaticNodeCount() { return s_path.data ? s_path.nodesInUse - s_path.data->zoneCount : 0; }
uint32_t Path_GetZoneCount() { return s_path.data ? s_path.data->zoneCount : 0; }

uint8_t Path_GetNodeZone(const PathNode* node) {
  if (!s_path.data->nodeZone || !s_path.data->nodeZoneBytes) return PATH_ZONE_NONE;
  return s_path.data->nodeZone[Path_NodeIndex(node)];
}

// Unlike Path_GetNodeZone this does not test for a zone table, so the caller must know that there
// is one.
uint8_t Path_GetNodeZoneByIndex(uint32_t index) { return s_path.data->nodeZone[index]; }

// Path_ZoneNode returns null for a zone past the count, so the zone must be in range here and
// below.
bool Path_ZoneHasFlag1000(uint32_t zone) { return (Path_ZoneNode(zone)->spawnflags & PNF_ZONE_FLAG_1000) != 0; }
bool Path_ZoneHasFlag2000000(uint32_t zone) { return (Path_ZoneNode(zone)->spawnflags & PNF_ZONE_FLAG_2000000) != 0; }

bool Path_IsNodeGroupEntity(int entNum) {
  if (!s_path.data) return false;
  for (int g = 0; g < s_path.data->groupCount; g++) {
    if (s_path.data->groups[g].entityNum == entNum) return true;
  }
  return false;
}

PathNode* Path_FindFirstNodeOfTypes(uint32_t typeMask) {
  for (uint32_t i = 0; i < s_path.nodesInUse; i++) {
    // Bit n of the mask selects type n, so one call can search for several types.
    if ((1u << s_path.data->nodes[i].type) & typeMask) return &s_path.data->nodes[i];
  }
  return nullptr;
}

PathNode* Path_FindNextNodeOfTypes(const PathNode* node, uint32_t typeMask) {
  // Starts after the given node, so feeding each result back in visits all matches once, in index
  // order.
  for (uint32_t i = static_cast<uint32_t>(Path_NodeIndex(node)) + 1; i < s_path.nodesInUse; i++) {
    if ((1u << s_path.data->nodes[i].type) & typeMask) return &s_path.data->nodes[i];
  }
  return nullptr;
}

uint32_t Path_NodeAllowedStances(const PathNode* node) {
  // The spawn flags forbid stances while the result allows them: a node with just PNF_NO_STAND
  // gives 2 | 4 = 6.
  return (node->spawnflags & PNF_NO_STAND ? 0 : 1) | (node->spawnflags & PNF_NO_CROUCH ? 0 : 2) |
         (node->spawnflags & PNF_NO_PRONE ? 0 : 4);
}

bool Path_IsBeginNode(const PathNode* node) { return ((1u << node->type) & PATH_TYPES_BEGIN) != 0; }
bool Path_IsEndNode(const PathNode* node) { return ((1u << node->type) & PATH_TYPES_END) != 0; }

bool Path_IsTraverseNode(const PathNode* node) {
  const uint32_t traverse = PATH_TYPES_BEGIN | PATH_TYPES_END;
  if ((1u << node->type) & traverse) return true;
  for (int16_t overlap : node->overlapNodes) {
    // The list is filled from the front, so the first negative entry ends it.
    if (overlap < 0) break;
    if ((1u << s_path.data->nodes[overlap].type) & traverse) return true;
  }
  return false;
}

bool Path_IsTraverseLink(const PathNode* from, const PathNode* to) {
  // Without the test for a set target, two nodes that both lack a name would match as 0 == 0.
  return Path_IsBeginNode(from) && Path_IsEndNode(to) && from->target && from->target == to->targetname;
}

TraceShape Path_NodeShape(const PathNode* node) {
  if (!node || !((1u << node->type) & PATH_TYPES_MOVEMENT)) return g_pathShapeStand;
  // Bit 0x10 makes no difference next to 0x44, but together with 0x4c it gives 0x5c, which matches
  // neither test and falls through to the standing shape.
  const uint32_t stances = node->spawnflags & 0x5c;
  if (stances == 0x44 || stances == 0x54) return g_pathShapeCrouch;
  if (stances == 0x4c) return g_pathShapeProne;
  return g_pathShapeStand;
}

int Path_NodeIsOpen(const PathNode* node) {
  // A node without links counts as open whatever its script flags say.
  if (node->linkCount == 0) return 1;
  return (node->scriptFlags & PATH_SCRIPT_FLAG_GRAPH_CHANGED) ? 1 : 0;
}

int Path_NodeScriptFlag(const PathNode* node) { return (node->scriptFlags & PATH_SCRIPT_FLAG_SCRIPT) ? 1 : 0; }

int32_t Path_NodeDangerTime(const PathNode* node, uint32_t team) {
  // The side of team 1 is 0; every other team, team 0 too, reads side 1.
  return node->dangerTime[team == 1 ? 0 : 1];
}

const char* Path_NodeTypeName(uint32_t type) { return type < PATH_NODE_TYPE_COUNT ? s_nodeTypeNames[type] : ""; }

// ---- script view ----

PathNode* Path_NodeFromScriptRef(int32_t ref) {
  // Reference 0x20005 is class 2, node 5. The unsigned shift keeps a negative reference from
  // matching the class.
  if ((static_cast<uint32_t>(ref) >> 16) != PATH_SCRIPT_REF_CLASS) {
    Scr_Error();
    return nullptr;
  }
  PathNode* node = Path_NodeFromIndex(ref & 0xffff);
  if (!node) Scr_Error();
  return node;
}

PathNode* Scr_GetPathNode(uint32_t argIndex) {
  if (Scr_GetType(argIndex) == VAR_POINTER && Scr_GetObjectType(argIndex) == VAR_ENTITY) {
    const uint32_t ref = Scr_GetEntityRef(argIndex);
    // Limited to claimed nodes, which is stricter than the bound Path_NodeFromScriptRef uses.
    if ((ref >> 16) == CLASS_NUM_PATHNODE && (ref & 0xffff) < s_path.nodesInUse) return &s_path.data->nodes[ref & 0xffff];
  }
  Scr_Error();
  return nullptr;
}

void Scr_AddPathNode(const PathNode* node) {
  Scr_AddEntityNum(static_cast<uint32_t>(Path_NodeIndex(node)), CLASS_NUM_PATHNODE);
}

// ---- frames ----

void Path_EntityLocalToWorld(uint32_t entNum, float* inout) {
  const GameEntity* parent = ParentOf(entNum);
  if (!parent) return;
  Mat33 axis;
  Math_AnglesToAxis(parent->currentAngles, axis);
  float world[3];
  // Rotates first, then adds the origin. With a parent at (100, 0, 0) turned to yaw 90, the local
  // point (10, 0, 0) becomes (100, 10, 0).
  Mat33_TransposeTransformVector(inout, axis, world);
  for (int i = 0; i < 3; i++) inout[i] = world[i] + parent->currentOrigin[i];
}

void Path_EntityWorldToLocal(uint32_t entNum, float* inout) {
  const GameEntity* parent = ParentOf(entNum);
  if (!parent) return;
  Mat33 axis;
  Math_AnglesToAxis(parent->currentAngles, axis);
  // Undoes Path_EntityLocalToWorld in reverse order, so the origin is taken off before the
  // rotation.
  const float d[3] = {inout[0] - parent->currentOrigin[0], inout[1] - parent->currentOrigin[1],
                      inout[2] - parent->currentOrigin[2]};
  Mat33_TransformVector(d, axis, inout);
}

void Path_EntityDirLocalToWorld(uint32_t entNum, float* inout) {
  const GameEntity* parent = ParentOf(entNum);
  if (!parent) return;
  Mat33 axis;
  Math_AnglesToAxis(parent->currentAngles, axis);
  // A direction has no position, so the parent's origin is left out here and in the function
  // below.
  Mat33_TransposeTransformVector(inout, axis, inout);
}

void Path_EntityDirWorldToLocal(uint32_t entNum, float* inout) {
  const GameEntity* parent = ParentOf(entNum);
  if (!parent) return;
  Mat33 axis;
  Math_AnglesToAxis(parent->currentAngles, axis);
  Mat33_TransformVector(inout, axis, inout);
}

void Path_NodeLocalToWorld(const PathNode* node, float* inout) { Path_EntityLocalToWorld(node->parent, inout); }
void Path_NodeWorldToLocal(const PathNode* node, float* inout) { Path_EntityWorldToLocal(node->parent, inout); }

void Path_GetNodeOrigin(const PathNode* node, float* out) {
  out[0] = node->origin[0];
  out[1] = node->origin[1];
  out[2] = node->origin[2];
  // The stored origin is in the parent's frame, so this follows a parent that moves; without a
  // parent it is already a world position.
  Path_NodeLocalToWorld(node, out);
}

float Path_GetNodeWorldYaw(const PathNode* node) {
  const GameEntity* parent = ParentOf(node->parent);
  if (!parent) return node->yaw;
  const float x = node->yaw + parent->currentAngles[1];
  // Wraps the sum into -180 up to but not including 180: 170 + 30 = 200 becomes -160, and 180
  // becomes -180. The parent's pitch and roll are ignored. A node without a parent returns its yaw
  // above without wrapping.
  return x - 360.0f * std::floor(x / 360.0f + 0.5f);
}

void Path_GetNodeLocalAngles(const PathNode* node, float* out) {
  out[0] = 0.0f;
  out[1] = node->yaw;
  out[2] = 0.0f;
}

void Path_GetNodeForward(const PathNode* node, float* out) {
  // Writes two components and leaves out[2] alone. The direction stored at spawn stays right while
  // nothing turns the node; with a parent it is worked out again from the current yaw.
  if (!ParentOf(node->parent)) {
    out[0] = node->forward[0];
    out[1] = node->forward[1];
    return;
  }
  const float yaw = Path_GetNodeWorldYaw(node) * MATH_DEG2RAD;
  out[0] = std::cos(yaw);
  out[1] = std::sin(yaw);
}
