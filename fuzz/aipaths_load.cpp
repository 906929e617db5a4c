// A map's path data as outside input: node records, links, the node tree and the groups' trees
// (children by any index, shared or looping, as a zone's shared records may be), and the
// visibility, exposure and zone tables of any size. The data is either refused by the level
// start's check or taken into use and queried: radius walks of the trees, visibility, exposure,
// zones and a search between nodes. Nothing reads out of bounds or loops without end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_search.h"
#include "g_fuzz_support.h"

namespace {

// The node and tree limits stay below 256, so a single input byte can name any record and also an
// index past the last one. The table limit lies above the largest fitting size, 3168 bytes for 96
// nodes at 33 bytes each, so a free size can be too small or too large.
constexpr uint32_t FUZZ_MAX_NODES = 96;
constexpr uint32_t FUZZ_MAX_TREE = 48;
constexpr uint32_t FUZZ_MAX_TABLE = 4096;

// Reads never fail: what the input lacks is zero. With one byte 5 left, a 32-bit read gives 5 on a
// little-endian machine, and every later read gives 0. Short inputs therefore still decode into a
// complete set of data.
struct Reader {
  const uint8_t* p;
  size_t left;
  template <typename T>
  T Get() {
    T v{};
    const size_t n = left < sizeof(T) ? left : sizeof(T);
    // An empty input may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (n) std::memcpy(&v, p, n);
    p += n;
    left -= n;
    return v;
  }
  // The result has the asked size even when the input runs out; the rest stays zero.
  void Bytes(std::vector<uint8_t>* out, uint32_t size) {
    out->assign(size, 0);
    const size_t n = left < size ? left : size;
    if (n) std::memcpy(out->data(), p, n);
    p += n;
    left -= n;
  }
};

// Owns all the memory that the raw pointers in data lead to, so it must outlive every use of that
// data.
struct FuzzData {
  std::vector<PathNode> nodes;
  std::vector<std::vector<PathLink>> links;
  std::vector<PathTreeNode> tree;
  std::vector<std::vector<uint16_t>> leaves;
  std::vector<PathNodeGroup> groups;
  std::vector<uint8_t> vis, exposure, visRows, nodeZone;
  PathData data{};
};

// An index past the tree gives null, a missing child. Any other index is allowed, the node's own
// or an ancestor's too, which is how shared and looping trees arise.
PathTreeNode* TreeAt(FuzzData* d, uint8_t index) { return index < d->tree.size() ? &d->tree[index] : nullptr; }

void Decode(Reader* r, FuzzData* d) {
  const uint32_t nodeCount = r->Get<uint8_t>() % (FUZZ_MAX_NODES + 1);
  d->nodes.assign(nodeCount, PathNode{});
  d->links.resize(nodeCount);
  for (uint32_t i = 0; i < nodeCount; i++) {
    PathNode& n = d->nodes[i];
    // The range includes PATH_NODE_TYPE_COUNT itself, one past the last type.
    n.type = r->Get<uint8_t>() % (PATH_NODE_TYPE_COUNT + 1);
    n.spawnflags = r->Get<uint32_t>();
    for (float& f : n.origin) f = static_cast<float>(r->Get<int16_t>());
    if (r->Get<uint8_t>() == 0xff) n.origin[2] = r->Get<float>();  // any bits, a NaN too
    n.yaw = static_cast<float>(r->Get<int16_t>());
    // Gives -1 up to nodeCount: with 10 nodes, -1 to 10, where 10 is already one past the last
    // node.
    n.overlapNodes[0] = static_cast<int16_t>(r->Get<uint8_t>() % (nodeCount + 2)) - 1;
    n.overlapNodes[1] = static_cast<int16_t>(r->Get<uint8_t>() % (nodeCount + 2)) - 1;
    n.parent = r->Get<uint8_t>() == 0xfe ? r->Get<uint32_t>() : 0;
    const uint32_t linkCount = r->Get<uint8_t>() % 8;
    for (uint32_t k = 0; k < linkCount; k++) {
      PathLink l{};
      // May equal nodeCount, so a link can point just past the nodes.
      l.nodeNum = static_cast<uint16_t>(r->Get<uint8_t>() % (nodeCount + 1));
      l.dist = static_cast<float>(r->Get<int16_t>());
      l.badPlaceCount[r->Get<uint8_t>() % 4] = 1;
      d->links[i].push_back(l);
    }
  }
  const uint32_t treeCount = r->Get<uint8_t>() % (FUZZ_MAX_TREE + 1);
  // The tree gets its full size before any child is set. TreeAt hands out addresses inside this
  // vector, which a later growth would make stale, and children may lie further on.
  d->tree.assign(treeCount, PathTreeNode{});
  d->leaves.resize(treeCount);
  for (uint32_t t = 0; t < treeCount; t++) {
    PathTreeNode& node = d->tree[t];
    // The remainder keeps the sign, so the axis runs from -2 to 2: -4 gives -1, a leaf, and -5
    // gives -2, which is neither a leaf nor a usual axis.
    node.axis = r->Get<int8_t>() % 3;
    node.split = static_cast<float>(r->Get<int16_t>());
    if (node.axis == -1) {
      const uint32_t count = r->Get<uint8_t>() % 16;
      for (uint32_t k = 0; k < count; k++) d->leaves[t].push_back(static_cast<uint16_t>(r->Get<uint8_t>() % (nodeCount + 1)));
      node.list.count = static_cast<int32_t>(count);
      // Taken once the leaf's list is complete, since push_back may move its storage.
      node.list.nodeIndices = d->leaves[t].data();
    } else {
      node.children.low = TreeAt(d, r->Get<uint8_t>());
      node.children.high = TreeAt(d, r->Get<uint8_t>());
    }
  }
  const uint32_t groupCount = r->Get<uint8_t>() % 4;
  for (uint32_t g = 0; g < groupCount; g++) {
    PathNodeGroup group{};
    group.tree = TreeAt(d, r->Get<uint8_t>());
    // The count follows the pointer, so a group without a tree says 0.
    group.treeCount = group.tree ? 1 : 0;
    d->groups.push_back(group);
  }
  // Each table: none, the size the node count asks for, or any size.
  const uint32_t fitting[4] = {(nodeCount * (nodeCount ? nodeCount - 1 : 0) / 2 + 7) / 8, nodeCount * 33,
                               nodeCount * 2 + ((nodeCount >> 3) + 1) * (nodeCount + 1), nodeCount};
  // In the same order as the fitting sizes. For 10 nodes those are 6, 330, 42 and 10 bytes: 45
  // pairs of nodes at one bit each, rounded up, make the 6.
  std::vector<uint8_t>* tables[4] = {&d->vis, &d->exposure, &d->visRows, &d->nodeZone};
  for (int t = 0; t < 4; t++) {
    const uint8_t choice = r->Get<uint8_t>() % 3;
    const uint32_t size = choice == 0 ? 0 : choice == 1 ? fitting[t] : r->Get<uint16_t>() % FUZZ_MAX_TABLE;
    r->Bytes(tables[t], size);
  }

  // Link pointers are set only now, when no list grows any more.
  for (uint32_t i = 0; i < nodeCount; i++) {
    d->nodes[i].links = d->links[i].data();
    d->nodes[i].totalLinkCount = static_cast<uint16_t>(d->links[i].size());
  }
  PathData& data = d->data;
  data.name = "maps/mp/mp_fuzz.d3dbsp";
  data.nodeCount = nodeCount;
  data.nodes = d->nodes.data();
  data.version = r->Get<uint16_t>();
  data.nodeTree = treeCount ? &d->tree[0] : nullptr;
  data.nodeTreeCount = static_cast<int32_t>(treeCount);
  data.groupCount = static_cast<int32_t>(groupCount);
  data.groups = d->groups.data();
  // Can reach nodeCount + 1, so more zones than nodes is among the inputs the check meets.
  data.zoneCount = r->Get<uint8_t>() % (nodeCount + 2);
  data.visBits = d->vis.data();
  data.visBytes = static_cast<int32_t>(d->vis.size());
  data.exposure = d->exposure.data();
  data.exposureBytes = static_cast<int32_t>(d->exposure.size());
  data.visRows = d->visRows.data();
  data.visRowsBytes = static_cast<int32_t>(d->visRows.size());
  data.nodeZone = d->nodeZone.data();
  data.nodeZoneBytes = static_cast<int32_t>(d->nodeZone.size());
}

// Follows the order of a level start: take the data, spawn the nodes, then set up the zones'
// nodes. Queries come only after that.
void Query(Reader* r, PathData* data) {
  Path_UseData("mp_fuzz", data);
  // Relies on the check having refused more zones than nodes. With 10 nodes and 11 zones the
  // difference would wrap to 4294967295 spawns.
  const uint32_t entries = data->nodeCount - data->zoneCount;
  for (uint32_t i = 0; i < entries; i++) Path_SpawnNode();
  Path_InitZoneNodes();
  static NodeHit hits[PATH_NEAREST_CANDIDATES];
  for (int q = 0; q < 4; q++) {
    // Values in braces are read from left to right, so a saved input gives the same point on every
    // build.
    const float point[3] = {static_cast<float>(r->Get<int16_t>()), static_cast<float>(r->Get<int16_t>()),
                            static_cast<float>(r->Get<int16_t>())};
    const float radius = static_cast<float>(r->Get<uint16_t>());
    // Odd rounds pass the optional second point and even rounds pass null, so both ways are
    // walked. The last argument takes any 32 bits.
    Path_NodesInRadius(point, q & 1 ? point : nullptr, radius, radius, hits, PATH_NEAREST_CANDIDATES,
                       r->Get<uint32_t>());
    Path_NodesInRadius2D(point, radius, hits, PATH_NEAREST_CANDIDATES, static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  }
  const uint32_t n = Path_NodesInUse();
  // Without nodes in use, the remainders below would divide by zero.
  if (!n) return;
  for (int q = 0; q < 4; q++) {
    PathNode* a = &data->nodes[r->Get<uint8_t>() % n];
    // May be the same node as a, which tests a search that starts at its goal.
    PathNode* b = &data->nodes[r->Get<uint8_t>() % n];
    const float yaw = static_cast<float>(r->Get<int16_t>());
    Path_NodesVisible(a, b);
    Path_NodeOrLinkedVisible(a, b);
    Path_NodeExposureAt(a, yaw, r->Get<uint8_t>());
    Path_NodeExposureMaxArc(a, yaw, 90.0f, 0xf);
    Path_NodeExposureSummary(a);
    Path_NodeSkyBit(a);
    const uint8_t zone = Path_GetNodeZone(a);
    // The zone table holds any bytes, so a zone is looked up only when it is below the count.
    if (zone < Path_GetZoneCount()) Path_ZoneNode(zone);
    PathRequest request = {};
    request.startPos = a->origin;
    request.goalPos = b->origin;
    request.startNode = a;
    request.goalNode = b;
    request.entNum = PATH_ENTITY_NONE;
    // Scales a byte to 0 through 1: 51 gives 0.2.
    request.badPlaceAvoid = static_cast<float>(r->Get<uint8_t>()) / 255.0f;
    Path_FindPath(&request);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The scripts start once per process, at the first input; later inputs reuse them.
  static const bool ready = (Fuzz_StartGameScripts(), true);
  (void)ready;
  Reader reader = {bytes, size};
  FuzzData d;
  Decode(&reader, &d);
  char why[160];
  // Only data that passed the check is queried; a refusal is a normal outcome and its reason is
  // not looked at.
  if (Path_CheckData(&d.data, why, sizeof(why))) Query(&reader, &d.data);
  // Runs after a refusal too, and before d is destroyed, so that the path code lets go of the
  // nodes while their memory still exists.
  Path_ShutdownNodes();
  return 0;
}
