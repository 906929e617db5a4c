/*
 * Answers which AI nodes lie near a point, which of them can be walked to and how open they are,
 * by reading the level's precomputed path tables. Radius queries load one shared record, walk the
 * static tree and then the trees of entity-carried groups, and append hits to the caller's buffer.
 * The reachability search sorts those hits and traces to them in turn until one is reached.
 * Visibility reads single bits, from a node's own row where it has one and from a triangular table
 * otherwise. Exposure reads a fixed-size row of bytes per node.
 */
#include "ai/path/path_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ai/path/path_nodes.h"
#include "ai/path/path_search.h"
#include "collision/cm_trace.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

// A row holds four groups of eight yaw-sector bytes and then the summary byte: 4 * 8 + 1 = 33,
// with the summary at offset 32.
constexpr uint32_t PATH_EXPOSURE_STRIDE = 33;
constexpr uint32_t PATH_EXPOSURE_SUMMARY = 32;
// Compared with the squared height: PATH_NO_HEIGHT_LIMIT squares to 1e18, which is above this, so
// the height test is skipped.
constexpr float PATH_HEIGHT_TEST_LIMIT = 1e12f;
// Together with the height below, this gives a band from 304 units under the origin to 64 above it
// (-120 - 184 and -120 + 184).
constexpr float PATH_NEAREST_DROP = 120.0f;
constexpr float PATH_NEAREST_HEIGHT = 184.0f;
constexpr uint32_t PATH_REACH_TRACE_DROP = 0x2000000 | 0x4000;

// The one query record every radius query overwrites.
struct RadiusQuery {
  // In the frame of the tree being walked: world space for the static tree, the entity's axes for
  // a group tree.
  float point[3];
  float facing[2];
  bool useFacing;
  float radius;
  float radiusSq;
  float heightSq;
  uint32_t typeMask;
  NodeHit* out;
  uint32_t capacity;
  uint32_t count;
};
RadiusQuery s_query;
NodeHit s_nearestHits[PATH_NEAREST_CANDIDATES];

// Needs s_query.point in the same frame as the leaf's node origins, because the raw origin is used
// here and not Path_GetNodeOrigin.
void TakeLeaf(const PathTreeNode* leaf) {
  PathNode* nodes = Path_GetData()->nodes;
  for (int i = 0; i < leaf->list.count; i++) {
    PathNode* node = &nodes[leaf->list.nodeIndices[i]];
    const float dx = node->origin[0] - s_query.point[0], dy = node->origin[1] - s_query.point[1];
    const float distSq = dx * dx + dy * dy;
    if (distSq > s_query.radiusSq) continue;
    if (!((1u << node->type) & s_query.typeMask)) continue;
    // PATH_TYPES_ALL_BUT_ERROR is -2, which has bit 0 clear, so that mask also leaves out the
    // PNF_DONT_LINK nodes.
    if ((node->spawnflags & PNF_DONT_LINK) && !(s_query.typeMask & 1u)) continue;
    if (s_query.heightSq < PATH_HEIGHT_TEST_LIMIT) {
      const float dz = node->origin[2] - s_query.point[2];
      if (dz * dz > s_query.heightSq) continue;
    }
    // Keeps a node when the facing point lies in front of it or exactly level with it, measured
    // along the node's forward direction.
    if (s_query.useFacing && (s_query.facing[0] - node->origin[0]) * node->forward[0] +
                                     (s_query.facing[1] - node->origin[1]) * node->forward[1] <
                                 0.0f) {
      continue;
    }
    // A full buffer drops whatever comes later in tree order, not the farthest nodes, so the
    // capacity must suit the radius.
    if (s_query.count >= s_query.capacity) return;
    s_query.out[s_query.count++] = {node, distSq};
  }
}

// Recurses into the low side only when the circle straddles the split, and loops otherwise. With
// split 100 and radius 50, a point at 130 visits both sides and a point at 160 only the high one.
void WalkTree(const PathTreeNode* node) {
  while (node->axis != -1) {
    const float d = s_query.point[node->axis] - node->split;
    if (d > s_query.radius) {
      node = node->children.high;
    } else if (d < -s_query.radius) {
      node = node->children.low;
    } else {
      WalkTree(node->children.low);
      node = node->children.high;
    }
  }
  TakeLeaf(node);
}

uint32_t CollectInRadius(const float* origin, const float* facing, float radius, float height, NodeHit* out,
                         uint32_t capacity, uint32_t typeMask) {
  const PathData* data = Path_GetData();
  if (!data) return 0;
  s_query = {};
  std::memcpy(s_query.point, origin, sizeof(s_query.point));
  s_query.useFacing = facing != nullptr;
  if (facing) std::memcpy(s_query.facing, facing, sizeof(s_query.facing));
  s_query.radius = radius;
  s_query.radiusSq = radius * radius;
  s_query.heightSq = height * height;
  s_query.typeMask = typeMask;
  s_query.out = out;
  s_query.capacity = capacity;
  if (data->nodeTree && data->nodeTreeCount > 0) WalkTree(data->nodeTree);
  // Group trees are walked once their parents are resolved; their hits go on filling the same
  // buffer, so the count and capacity span all trees.
  if (data->groupCount < 1 || !data->parentsResolved) return s_query.count;
  const GameEntity* ents = G_GetEntities();
  for (int g = 0; g < data->groupCount; g++) {
    const GameEntity* ent = &ents[data->groups[g].entityNum % MAX_GENTITIES];
    Mat33 axis;
    Math_AnglesToAxis(ent->currentAngles, axis);
    // Moves the query point into the entity's frame instead of moving the group's nodes. A
    // rotation keeps distances, so the squared radius still holds.
    float d[3] = {origin[0] - ent->currentOrigin[0], origin[1] - ent->currentOrigin[1], origin[2] - ent->currentOrigin[2]};
    Mat33_TransformVector(d, axis, s_query.point);
    if (facing) {
      float f[3] = {facing[0] - ent->currentOrigin[0], facing[1] - ent->currentOrigin[1], 0.0f};
      float local[3];
      Mat33_TransformVector(f, axis, local);
      s_query.facing[0] = local[0];
      s_query.facing[1] = local[1];
    }
    WalkTree(data->groups[g].tree);
  }
  return s_query.count;
}

// The step box of a shape: its bottom raised so that a step does not block the trace.
TraceShape StepBox(const TraceShape& shape) {
  // For a half height of 36 the centre becomes 44.5 and the half 27.5, so the box spans 17 to 72:
  // the top stays and the bottom rises by 17.
  TraceShape box = shape;
  box.centre[2] = shape.half[2] + 8.5f;
  box.half[2] = std::max(shape.half[2] - 8.5f, 0.0f);
  return box;
}

// The caller's shape wins, then the node's crouch or prone shape if the query allows it; otherwise
// the standing step box is used. The stance is recognised by an exact match of the half height.
TraceShape ReachBox(const NodeQuery* query, const PathNode* node) {
  if (query->shape) return StepBox(*query->shape);
  const TraceShape shape = Path_NodeShape(node);
  const bool crouch = shape.half[2] == g_pathShapeCrouch.half[2];
  const bool prone = shape.half[2] == g_pathShapeProne.half[2];
  if ((crouch && query->allowCrouchShape) || (prone && query->allowProneShape)) return StepBox(shape);
  return {{0.0f, 0.0f, 44.5f}, {15.0f, 15.0f, 27.5f}};
}

// Accepts a point from 1 unit below the node to 73 above it (36 - 37 and 36 + 37), within 16 units
// on either horizontal axis.
bool InStandBox(const float* p, const float* n) {
  return std::fabs(p[0] - n[0]) <= 16.0f && std::fabs(p[1] - n[1]) <= 16.0f && std::fabs(p[2] - n[2] - 36.0f) <= 37.0f;
}

bool OutsideVolume(const NodeVolume* volume, const float* n) {
  for (int i = 0; i < volume->count && i < 4; i++) {
    if (n[0] * volume->normals[i][0] + n[1] * volume->normals[i][1] > volume->dists[i]) return true;
  }
  return false;
}

// A sight trace result of 0 means that nothing blocked the box on its way to the node.
bool Reaches(const NodeQuery* query, const PathNode* node, const float* n) {
  const TraceShape box = ReachBox(query, node);
  const Bounds bounds = {{box.centre[0], box.centre[1], box.centre[2]}, {box.half[0], box.half[1], box.half[2]}};
  int32_t hint = 0;
  return SV_SightTrace(&hint, query->origin, n, &bounds, ENTITYNUM_NONE, ENTITYNUM_NONE,
                       query->traceMask & ~PATH_REACH_TRACE_DROP) == 0;
}

const uint8_t* ExposureOf(const PathNode* node) {
  const PathData* data = Path_GetData();
  if (!data || !data->exposure || !data->exposureBytes) return nullptr;
  return data->exposure + static_cast<size_t>(Path_NodeIndex(node)) * PATH_EXPOSURE_STRIDE;
}

// Bits are packed lowest first: k = 13 is bit 5 of byte 1.
bool VisBit(const uint8_t* bits, uint64_t k) { return (bits[k >> 3] >> (k & 7)) & 1; }

// The node's row of the fast visibility rows, or null.
const uint8_t* VisRow(const PathData* data, const PathNode* node) {
  const uint32_t index = static_cast<uint32_t>(Path_NodeIndex(node));
  int16_t row;
  // The table opens with one 16-bit row number per node, negative for a node without a row, and
  // the rows follow. With 100 nodes the rows start at byte 200 and take 13 bytes each, so row 2 is
  // at 226.
  std::memcpy(&row, data->visRows + 2 * index, 2);
  if (row < 0) return nullptr;
  return data->visRows + 2 * data->nodeCount + static_cast<size_t>(row) * ((data->nodeCount >> 3) + 1);
}

}  // namespace

uint32_t Path_NodesInRadius(const float* origin, const float* facing, float radius, float height, NodeHit* out,
                            uint32_t capacity, uint32_t typeMask) {
  return CollectInRadius(origin, facing, radius, height, out, capacity, typeMask);
}

uint32_t Path_NodesInRadius2D(const float* origin, float radius, NodeHit* out, uint32_t capacity, uint32_t typeMask) {
  return CollectInRadius(origin, nullptr, radius, PATH_NO_HEIGHT_LIMIT, out, capacity, typeMask);
}

int Path_CompareNodeHits(const void* a, const void* b) {
  const NodeHit* x = static_cast<const NodeHit*>(a);
  const NodeHit* y = static_cast<const NodeHit*>(b);
  const bool lx = x->node->linkCount != 0, ly = y->node->linkCount != 0;
  if (lx != ly) return lx ? -1 : 1;
  if (x->distSq < y->distSq) return -1;
  if (x->distSq > y->distSq) return 1;
  return 0;
}

void Path_SortNodeHits(NodeHit* hits, uint32_t count) {
  if (count > 1) std::qsort(hits, count, sizeof(NodeHit), Path_CompareNodeHits);
}

// With no entity given, the usability test is skipped. The hits go to a shared static buffer that
// the next call overwrites; only the node is handed back.
PathNode* Path_FindNearestNode(const float* origin, uint32_t traceMask, const NodeVolume* volume) {
  NodeQuery query = {origin, traceMask, PATH_TYPES_ALL_BUT_ERROR, PATH_NEAREST_RADIUS, volume, nullptr, 0,
                     ENTITYNUM_NONE, 1, 1, 1};
  uint32_t count = 0;
  return Path_FindReachableNode(&query, s_nearestHits, PATH_NEAREST_CANDIDATES, &count);
}

PathNode* Path_FindReachableNode(const NodeQuery* query, NodeHit* hits, uint32_t capacity, uint32_t* outCount) {
  bool secondPass = false;
  return Path_FindReachableNodeEx(query, hits, capacity, outCount, &secondPass);
}

PathNode* Path_FindReachableNodeEx(const NodeQuery* query, NodeHit* hits, uint32_t capacity, uint32_t* outCount,
                                   bool* secondPass) {
  *secondPass = false;
  const float* p = query->origin;
  const uint32_t typeMask = static_cast<uint32_t>(query->typeMask);
  uint32_t count;
  if (query->flat3D) {
    count = Path_NodesInRadius(p, nullptr, query->radius, PATH_NO_HEIGHT_LIMIT, hits, capacity, typeMask);
  } else {
    // Searching around a lowered point favours nodes below the origin, such as those on the floor
    // under it.
    const float low[3] = {p[0], p[1], p[2] - PATH_NEAREST_DROP};
    count = Path_NodesInRadius(low, nullptr, query->radius, PATH_NEAREST_HEIGHT, hits, capacity, typeMask);
    // The radius query returned horizontal distances; sorting needs the full distance from the
    // real origin.
    for (uint32_t i = 0; i < count; i++) {
      float n[3];
      Path_GetNodeOrigin(hits[i].node, n);
      hits[i].distSq = Vec3_DistanceSquared(p, n);
    }
  }
  *outCount = count;
  Path_SortNodeHits(hits, count);
  // The second list reuses the front of the hit array: it never overtakes the first pass.
  uint32_t deferred = 0;
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = hits[i].node;
    float n[3];
    Path_GetNodeOrigin(node, n);
    // Nodes without connected links sort last, but they still have to be moved to the second list
    // to be tried there.
    bool later = node->linkCount == 0;
    if (!later && query->entNum != ENTITYNUM_NONE && !Path_NodeUsableBy(node, query->entNum)) {
      if (!query->deferUnusable) continue;
      later = true;
    }
    if (later) {
      // Overwrites the front of the caller's array, so after the call the hits are no longer the
      // complete sorted list, although outCount still gives the full count.
      hits[deferred++] = hits[i];
      continue;
    }
    // Standing on the node needs no trace, and being tested before the volume it also accepts a
    // node outside it.
    if (InStandBox(p, n)) return node;
    if (query->volume && OutsideVolume(query->volume, n)) {
      hits[deferred++] = hits[i];
      continue;
    }
    if (Reaches(query, node, n)) return node;
  }
  // Retries the deferred nodes without the volume or usability tests. Nodes whose trace failed in
  // the first pass are not tried again.
  for (uint32_t i = 0; i < deferred; i++) {
    PathNode* node = hits[i].node;
    float n[3];
    Path_GetNodeOrigin(node, n);
    if (InStandBox(p, n) || Reaches(query, node, n)) {
      *secondPass = true;
      return node;
    }
  }
  return nullptr;
}

// Scans the static nodes without tracing. A node at exactly maxDist is not taken, and on a tie the
// lower index stays.
PathNode* Path_FindNearestNodeLinear(const float* origin, float maxDist) {
  const PathData* data = Path_GetData();
  if (!data) return nullptr;
  PathNode* best = nullptr;
  float bestSq = maxDist * maxDist;
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = &data->nodes[i];
    if (node->spawnflags & PNF_DONT_LINK) continue;
    float n[3];
    Path_GetNodeOrigin(node, n);
    const float d = Vec3_DistanceSquared(origin, n);
    if (d < bestSq) {
      bestSq = d;
      best = node;
    }
  }
  return best;
}

// ---- visibility ----

bool Path_NodesVisibleTri(const PathNode* a, const PathNode* b) {
  // Needed before the table lookup, which has no diagonal: nodes 5 and 5 would give bit 15, the
  // bit of the pair 6 and 0.
  if (a == b) return true;
  const PathData* data = Path_GetData();
  if (!data->visBits || !data->visBytes) return false;
  const uint64_t i = static_cast<uint64_t>(Path_NodeIndex(a)), j = static_cast<uint64_t>(Path_NodeIndex(b));
  const uint64_t hi = i > j ? i : j, lo = i > j ? j : i;
  // Each pair is stored once under its larger index: nodes 5 and 3 use bit 5 * 4 / 2 + 3 = 13.
  return VisBit(data->visBits, hi * (hi - 1) / 2 + lo);
}

bool Path_NodesVisible(const PathNode* a, const PathNode* b) {
  const PathData* data = Path_GetData();
  if (data->visRows && data->visRowsBytes) {
    if (const uint8_t* row = VisRow(data, a)) return VisBit(row, static_cast<uint64_t>(Path_NodeIndex(b)));
    if (const uint8_t* row = VisRow(data, b)) return VisBit(row, static_cast<uint64_t>(Path_NodeIndex(a)));
  }
  return Path_NodesVisibleTri(a, b);
}

// Goes over totalLinkCount, so links that are currently disconnected count too.
bool Path_NodeOrLinkedVisible(const PathNode* node, const PathNode* other) {
  if (Path_NodesVisible(node, other)) return true;
  const PathData* data = Path_GetData();
  for (int i = 0; i < node->totalLinkCount; i++) {
    if (Path_NodesVisible(&data->nodes[node->links[i].nodeNum], other)) return true;
  }
  return false;
}

bool Path_NodeAndNeighboursVisible(const PathNode* node, const PathNode* other) {
  if (Path_NodesVisible(node, other)) return true;
  const PathData* data = Path_GetData();
  for (int i = 0; i < node->linkCount; i++) {
    if (!Path_NodesVisible(&data->nodes[node->links[i].nodeNum], other)) return false;
  }
  return true;
}

// ---- exposure ----

int Path_YawSector(float yaw) {
  // Wraps the yaw into -180 to 180: 270 becomes -90, and (180 - 90) / 45 gives sector 2. The clamp
  // below catches a value rounded up to 180, which would give 8.
  const float w = yaw - 360.0f * std::floor(yaw / 360.0f + 0.5f);
  const int sector = (180 + static_cast<int>(w)) / 45;
  return sector < 0 ? 0 : sector > 7 ? 7 : sector;
}

// Takes the largest byte among the groups in the mask; group 2 in sector 4 is byte 20. Without a
// table the result is 0.
uint8_t Path_NodeExposureAt(const PathNode* node, float yaw, uint32_t groupMask) {
  const uint8_t* e = ExposureOf(node);
  if (!e) return 0;
  const int sector = Path_YawSector(yaw);
  uint8_t best = 0;
  for (uint32_t g = 0; g < 4; g++) {
    if ((groupMask & (1u << g)) && e[g * 8 + sector] > best) best = e[g * 8 + sector];
  }
  return best;
}

float Path_NodeViewDistanceAt(const PathNode* node, float yaw, uint32_t groupMask) {
  return static_cast<float>(Path_NodeExposureAt(node, yaw, groupMask)) * 100.0f;
}

bool Path_NodeExposedToPoint(const PathNode* node, const float* point, uint32_t groupMask) {
  if (!ExposureOf(node)) return false;
  float n[3];
  Path_GetNodeOrigin(node, n);
  float dir[3] = {point[0] - n[0], point[1] - n[1], point[2] - n[2]};
  // Normalising returns the former length, so this is the full 3-D distance, while the sector
  // depends on the yaw alone.
  const float dist = Math_NormalizeVec3(dir);
  return Path_NodeViewDistanceAt(node, Math_VectorToYaw(dir), groupMask) >= dist;
}

bool Path_NodeExposedTo(const PathNode* node, const float* nodePos, const float* point, uint32_t groupMask) {
  if (!ExposureOf(node)) return false;
  float yaw = Math_FastAtan2(point[1] - nodePos[1], point[0] - nodePos[0]) * MATH_RAD2DEG;
  if (yaw < 0.0f) yaw += 360.0f;
  const float reach = Path_NodeViewDistanceAt(node, yaw, groupMask);
  return reach * reach >= Vec3_DistanceSquared(nodePos, point);
}

// The group check keeps the read inside the 32 sector bytes; the largest possible sum is 8 * 255 =
// 2040.
uint32_t Path_NodeExposureGroupSum(const PathNode* node, uint32_t group) {
  const uint8_t* e = ExposureOf(node);
  if (!e || group > 3) return 0;
  uint32_t sum = 0;
  for (int s = 0; s < 8; s++) sum += e[group * 8 + s];
  return sum;
}

// Returns the largest single group total, not the groups added together.
uint32_t Path_NodeExposureSum(const PathNode* node, uint32_t groupMask) {
  uint32_t best = 0;
  for (uint32_t g = 0; g < 4; g++) {
    if (groupMask & (1u << g)) best = std::max(best, Path_NodeExposureGroupSum(node, g));
  }
  return best;
}

// Samples every 45 degrees from the left end of the arc: centre 90 with half width 45 reads yaws
// 45, 90 and 135.
uint32_t Path_NodeExposureMaxArc(const PathNode* node, float centre, float halfWidth, uint32_t groupMask) {
  uint32_t best = 0;
  for (float yaw = centre - halfWidth; yaw <= centre + halfWidth; yaw += 45.0f) {
    best = std::max<uint32_t>(best, Path_NodeExposureAt(node, yaw, groupMask));
  }
  return best;
}

uint32_t Path_NodeExposureSumArc(const PathNode* node, float centre, float halfWidth, uint32_t groupMask) {
  uint32_t sum = 0;
  for (float yaw = centre - halfWidth; yaw <= centre + halfWidth; yaw += 45.0f) {
    sum += Path_NodeExposureAt(node, yaw, groupMask);
  }
  return sum;
}

uint8_t Path_NodeExposureSummary(const PathNode* node) {
  const uint8_t* e = ExposureOf(node);
  return e ? e[PATH_EXPOSURE_SUMMARY] : 0;
}

uint32_t Path_ExposureRowBytes() { return Path_GetData() ? Path_GetData()->nodeCount * PATH_EXPOSURE_STRIDE : 0; }
// Two layers of one bit per node, each rounded up to whole bytes: 101 nodes give 108 >> 2 = 27,
// made even as 26, which is 2 * 13.
uint32_t Path_NodeBitLayersBytes() { return Path_GetData() ? ((Path_GetData()->nodeCount + 7) >> 2) & ~1u : 0; }
uint32_t Path_VisRowBytes() { return Path_GetData() ? (Path_GetData()->nodeCount >> 3) + 1 : 0; }
uint32_t Path_NodeWordBytes() { return Path_GetData() ? Path_GetData()->nodeCount * 2 : 0; }

bool Path_NodeBit(uint32_t index, uint32_t layer) {
  const PathData* data = Path_GetData();
  if (!data || !data->exposure || layer > 1 || index >= data->nodeCount) return false;
  // The bit layers sit behind the exposure rows in the same block, so a block too short to hold
  // both reads as false.
  const uint64_t need = uint64_t{Path_ExposureRowBytes()} + Path_NodeBitLayersBytes();
  if (static_cast<uint64_t>(data->exposureBytes) < need) return false;
  const uint8_t* layers = data->exposure + Path_ExposureRowBytes() + layer * ((data->nodeCount + 7) >> 3);
  return VisBit(layers, index);
}

bool Path_NodeSkyBit(const PathNode* node) { return Path_NodeBit(static_cast<uint32_t>(Path_NodeIndex(node)), 0); }

// A node counts as indoor when its sky bit is clear, which is also the answer when the bit layers
// are absent. A zone with no nodes gives NaN, so callers must test for it before comparing.
float Path_ZoneIndoorFraction(uint32_t zone) {
  uint32_t nodes = 0, indoor = 0;
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (Path_GetNodeZone(node) != zone) continue;
    nodes++;
    if (!Path_NodeSkyBit(node)) indoor++;
  }
  if (!nodes) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(indoor) / static_cast<float>(nodes);
}
