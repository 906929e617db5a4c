// Builds a collision map whose counts, indices, plane numbers, child links and partition
// offsets come from the input, offers it to the load checks, and when it is accepted runs
// swept, stationary and sight traces through it and reads its spline paths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collision/cm_brush.h"
#include "collision/cm_load.h"
#include "collision/cm_spline.h"
#include "collision/cm_trace.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

namespace {

// Takes the input front to back. When fewer bytes remain than a value needs, the missing ones stay
// zero, and once the input is used up every Get returns zero. Fill therefore always runs to its
// end, however short the input is.
struct Reader {
  const uint8_t* p;
  size_t n;
  template <typename T>
  T Get() {
    T v{};
    const size_t k = n < sizeof(T) ? n : sizeof(T);
    memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
  // Small floats, so that geometry is mostly finite and meaningful.
  float Coord() { return static_cast<float>(Get<int8_t>()) * 8.0f; }
  // Both ends are included: Count(64) gives 0 to 64, and a raw 65 wraps to 0.
  uint32_t Count(uint32_t max) { return Get<uint16_t>() % (max + 1); }
  // An index that is mostly inside an array of count, sometimes just past it.
  uint32_t Index(uint32_t count) { return Get<uint16_t>() % (count + 2); }
};

// Owns every array the map points into, so it must outlive all use of the installed map. The
// pointers in map and between the arrays are raw: a vector must not grow once something points at
// its elements.
struct FuzzMap {
  std::vector<CollisionPlane> planes;
  std::vector<CollisionMaterial> materials;
  std::vector<CollisionNode> nodes;
  std::vector<CollisionLeaf> leaves;
  std::vector<CollisionBrush> brushes;
  std::vector<Bounds> brushBounds;
  std::vector<uint32_t> brushContents;
  std::vector<CollisionBrushSide> sides;  // every brush's, as a zone stores them
  std::vector<LeafBrushNode> leafBrushNodes;
  // One brush list per leaf brush node, under the same index.
  std::vector<std::vector<uint16_t>> lists;
  std::vector<CollisionAabb> aabbs;
  std::vector<TrianglePartition> partitions;
  std::vector<uint16_t> triangles;
  std::vector<uint8_t> edgeBits;
  std::vector<float> vertices;
  std::vector<TerrainBorder> borders;
  std::vector<InlineModel> models;
  CollisionMap map{};
};

// Centres are multiples of 8 from -1024 to 1016; half sizes are 0 to 255 and so never negative.
Bounds ReadBounds(Reader* r) {
  Bounds b;
  for (float& c : b.centre) c = r->Coord();
  for (float& h : b.half) h = static_cast<float>(r->Get<uint8_t>());
  return b;
}

// Draws each count before the values that refer to it, because Index and the remainders need it.
// Changing the order of the reads changes the map that a saved input produces.
void Fill(FuzzMap* m, Reader* r) {
  const uint32_t planeCount = r->Count(64) + 1;
  for (uint32_t i = 0; i < planeCount; ++i) {
    CollisionPlane p{};
    p.type = r->Get<uint8_t>() % 5;
    // Types 0 to 2 get the exact unit normal of their axis. Types 3 and 4 get a free normal that
    // is not normalised and may be all zero.
    if (p.type < 3) {
      p.normal[p.type] = 1.0f;
    } else {
      for (float& c : p.normal) c = r->Get<int8_t>() / 127.0f;
    }
    p.dist = r->Coord();
    m->planes.push_back(p);
  }
  const uint32_t materialCount = r->Count(4) + 1;
  for (uint32_t i = 0; i < materialCount; ++i) {
    m->materials.push_back({"m", r->Get<uint8_t>(), r->Get<uint8_t>() | 1u});
  }
  const uint32_t brushCount = r->Count(64);
  // Each brush keeps a raw pointer into sides while the vector is still being filled. Three sides
  // per brush is the most Count(3) can give, so this reservation keeps the storage from moving and
  // the earlier pointers valid.
  m->sides.reserve(brushCount * 3);
  for (uint32_t b = 0; b < brushCount; ++b) {
    CollisionBrush brush{};
    const uint32_t sideCount = r->Count(3);
    brush.sides = m->sides.data() + m->sides.size();
    for (uint32_t s = 0; s < sideCount; ++s) {
      // With 4 planes, Index gives 0 to 5, so a side can name planes 4 and 5, which do not exist.
      // Refusing such numbers is left to the load checks.
      m->sides.push_back({r->Index(planeCount), static_cast<uint16_t>(r->Index(materialCount)), {}});
    }
    brush.sideCount = static_cast<uint16_t>(sideCount);
    brush.glassNumber = r->Get<uint8_t>() % 3;
    // Ranges over 0 to 7 although there are at most 5 materials, so these can also be out of
    // range.
    for (uint16_t& a : brush.axialMaterial) a = r->Get<uint8_t>() % 8;
    m->brushes.push_back(brush);
    m->brushBounds.push_back(ReadBounds(r));
    m->brushContents.push_back(r->Get<uint8_t>());
  }
  const uint32_t lbnCount = r->Count(160);
  m->lists.resize(lbnCount);
  for (uint32_t i = 0; i < lbnCount; ++i) {
    LeafBrushNode n{};
    n.axis = r->Get<uint8_t>() % 4;
    n.leafBrushCount = static_cast<int16_t>(r->Get<int8_t>() % 4);
    n.contents = r->Get<uint8_t>();
    // The remainder keeps its sign, so the count runs from -3 to 3 (-7 % 4 is -3). A positive
    // count makes a leaf with a brush list; zero and negative counts fill the split half of data
    // instead.
    if (n.leafBrushCount > 0) {
      for (int k = 0; k < n.leafBrushCount; ++k) m->lists[i].push_back(static_cast<uint16_t>(r->Index(brushCount)));
      // Taken only after the list is full, since push_back may move its storage.
      n.data.brushes = m->lists[i].data();
    } else {
      n.data.split.dist = r->Coord();
      n.data.split.range = static_cast<float>(r->Get<uint8_t>() % 16);
    }
    n.childOffset[0] = r->Get<uint8_t>() % 16;
    n.childOffset[1] = r->Get<uint8_t>() % 16;
    m->leafBrushNodes.push_back(n);
  }
  const uint32_t vertexCount = r->Count(64);
  for (uint32_t i = 0; i < 3 * vertexCount; ++i) m->vertices.push_back(r->Coord());
  const uint32_t triangleCount = r->Count(48);
  for (uint32_t i = 0; i < 3 * triangleCount; ++i) m->triangles.push_back(static_cast<uint16_t>(r->Index(vertexCount)));
  // One bit per triangle edge, rounded up to whole bytes, plus one spare: 2 triangles have 6 edges
  // and get 2 bytes. With no triangles there is still one byte to point at.
  m->edgeBits.resize((3 * triangleCount + 7) / 8 + 1);
  for (uint8_t& b : m->edgeBits) b = r->Get<uint8_t>();
  const uint32_t borderCount = r->Count(4);
  for (uint32_t i = 0; i < borderCount; ++i) {
    m->borders.push_back({{1, 0}, r->Coord(), r->Coord(), 0, r->Coord(), r->Coord()});
  }
  const uint32_t partitionCount = r->Count(24);
  for (uint32_t i = 0; i < partitionCount; ++i) {
    TrianglePartition p{};
    p.firstTriangle = r->Index(triangleCount);
    p.triangleCount = r->Get<uint8_t>() % 5;
    p.vertexBlock = r->Get<uint8_t>() % 2;
    p.borderCount = r->Get<uint8_t>() % 3;
    // The start is 0 to 2 whatever the number of borders, so start plus borderCount can run beyond
    // the array. Without borders the pointer is null while borderCount may still be 1 or 2.
    p.borders = m->borders.empty() ? nullptr : m->borders.data() + r->Get<uint8_t>() % 3;
    m->partitions.push_back(p);
  }
  const uint32_t aabbCount = r->Count(160);
  for (uint32_t i = 0; i < aabbCount; ++i) {
    CollisionAabb a{};
    const Bounds b = ReadBounds(r);
    memcpy(a.centre, b.centre, sizeof(a.centre));
    memcpy(a.half, b.half, sizeof(a.half));
    a.materialIndex = r->Get<uint8_t>() % 6;
    a.childCount = r->Get<uint8_t>() % 4;
    // The field has two meanings: an index into the boxes when there are children, otherwise an
    // index into the triangle partitions.
    a.firstChild = a.childCount ? r->Index(aabbCount) : r->Index(partitionCount);
    m->aabbs.push_back(a);
  }
  const uint32_t leafCount = r->Count(64) + 1;
  for (uint32_t i = 0; i < leafCount; ++i) {
    CollisionLeaf l{};
    l.firstAabb = r->Index(aabbCount);
    l.aabbCount = r->Get<uint8_t>() % 3;
    l.brushContents = r->Get<uint8_t>();
    l.triangleContents = r->Get<uint8_t>();
    l.bounds = ReadBounds(r);
    // A byte of 0xFF lowers the index by 2, so an index of 0 becomes -2 and the checks also meet
    // negative node numbers.
    l.leafBrushNode = static_cast<int32_t>(r->Index(lbnCount)) - (r->Get<uint8_t>() == 0xFF ? 2 : 0);
    m->leaves.push_back(l);
  }
  const uint32_t nodeCount = r->Count(300) + 1;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    CollisionNode n{};
    // The remainder can equal planeCount, which gives a pointer one past the last plane.
    n.plane = m->planes.data() + r->Get<uint8_t>() % (planeCount + 1);
    for (int16_t& child : n.children) {
      // Low bit: a leaf or a node.
      const uint16_t v = r->Get<uint16_t>();
      // Leaves are stored as the complement of their index, nodes as the index itself. With enough
      // of both, v = 7 gives leaf 3, stored as ~3 = -4, and v = 6 gives node 3. Either index can
      // be one past its array, and node links may form loops.
      child = static_cast<int16_t>((v & 1) ? ~static_cast<int>((v >> 1) % (leafCount + 1))
                                           : static_cast<int>((v >> 1) % (nodeCount + 1)));
    }
    m->nodes.push_back(n);
  }
  // The tree is wired up last, when no vector filled above will grow again.
  CollisionTree& t = m->map.worldTree;
  t.planeCount = planeCount;
  t.planes = m->planes.data();
  t.materialCount = materialCount;
  t.materials = m->materials.data();
  t.leafBrushNodeCount = lbnCount;
  t.leafBrushNodes = m->leafBrushNodes.data();
  t.aabbCount = static_cast<int32_t>(aabbCount);
  t.aabbs = m->aabbs.data();
  t.brushSideCount = static_cast<uint32_t>(m->sides.size());
  t.brushSides = m->sides.data();
  t.brushCount = static_cast<uint16_t>(brushCount);
  t.brushes = m->brushes.data();
  t.brushBounds = m->brushBounds.data();
  t.brushContents = m->brushContents.data();
  t.vertexCount = vertexCount;
  t.vertices = reinterpret_cast<const float(*)[3]>(m->vertices.data());
  t.triangleCount = triangleCount;
  t.triangles = m->triangles.data();
  t.edgeWalkableBits = m->edgeBits.data();
  t.borderCount = borderCount;
  t.borders = m->borders.data();
  t.partitionCount = partitionCount;
  t.partitions = m->partitions.data();
  InlineModel world{};
  // The only model shares the map's own tree. This pointer leads back into the FuzzMap, so the
  // object must not be copied or moved after Fill.
  world.tree = &m->map.worldTree;
  m->models.push_back(world);
  m->map.name = "fuzz";
  m->map.nodeCount = nodeCount;
  m->map.nodes = m->nodes.data();
  m->map.leafCount = leafCount;
  m->map.leaves = m->leaves.data();
  m->map.inlineModelCount = 1;
  m->map.inlineModels = m->models.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, on the first input, in place of a separate initialise function.
  static bool ready = [] {
    Sys_InitMainThread();
    Hunk_Init();
    return true;
  }();
  (void)ready;
  Hunk_Reset();
  FuzzMap m;
  Reader r{data, size};
  Fill(&m, &r);
  // The rest of the input is the map's spline section.
  m.map.splineData = r.n ? r.p : nullptr;
  // Fill has advanced the reader, so these are the bytes it did not use; with none left the
  // section is null with size 0.
  m.map.splineDataSize = static_cast<uint32_t>(r.n);
  ComErrorJumpPoint jumpPoint;
  try {
    // Only the install may end in a drop error, which is a normal refusal. The traces and spline
    // reads below stand outside the try, so a ComErrorJump thrown there is not caught in this
    // function.
    CM_InstallMap(&m.map, nullptr);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
    return 0;
  }
  // A point, a tall box, and a small box whose centre is off the origin.
  const Bounds shapes[3] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {15, 15, 35}}, {{0, 0, 4}, {8, 8, 8}}};
  // The first two points are far apart for a sweep; the last two are equal, which makes the
  // stationary trace.
  const float points[4][3] = {{-300, 10, 50}, {300, -20, -40}, {5, 5, 5}, {5, 5, 5}};
  for (const Bounds& shape : shapes) {
    TraceResult result;
    CM_TraceWorld(&result, points[0], points[1], &shape, ~0u, nullptr, nullptr);
    CM_TraceWorld(&result, points[2], points[3], &shape, ~0u, nullptr, nullptr);
    CM_SightTrace(static_cast<uint32_t>(size % 8), points[1], points[0], &shape, 0, ~0u, nullptr);
  }
  CM_PointContentsOfModel(0, points[2]);
  // An accepted spline section is read whole, the last segment of each path included.
  for (int p = 1; p <= Spline_GetPathCount(); p++) {
    // Path numbers start at 1, segment numbers at 0. The volatile sum keeps the compiler from
    // dropping the reads, and strlen walks each segment name to its terminator.
    volatile float sink = Spline_GetPathValue(p);
    for (int s = 0; s < Spline_GetSegmentCount(p); s++) {
      float v[3], pair[2];
      Spline_GetPosition(p, s, 0.5f, v);
      Spline_GetTangent(p, s, 1.0f, v);
      Spline_LerpPair(p, s, 0.5f, pair);
      Spline_GetSegmentVectorA(p, s, v);
      Spline_GetSegmentVectorB(p, s, v);
      sink = sink + v[0] + pair[0] + Spline_GetSegmentFloatA(p, s) + Spline_GetSegmentFloatB(p, s) +
             static_cast<float>(Spline_GetSegmentInt(p, s)) + static_cast<float>(std::strlen(Spline_GetSegmentName(p, s)));
    }
    (void)sink;
  }
  // Leave no installed map pointing at this input's arrays.
  CM_ClearCollisionMap(&m.map);
  return 0;
}
