// Loading a map-sized zone through the record tables: the test map's collision map scaled up to
// 10000 brushes (a tenth cut by a slanted side) and 100000 triangles in partitions under AABB
// nodes, its entity string and an empty graphics world, against a memcpy of the same payload
// bytes into memory never touched before.

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_zone_read.h"
#include "collision/cm_load.h"
#include "core/memory/vmem.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"

namespace {

// Builds a synthetic map in memory, has the zone writer turn it into a payload, and wraps that as
// an uncompressed zone file. One run then times reading this file as a zone, and the other copies
// the bare payload. Both use a single shared fixture, built before their loops, and report the
// payload's size as bytes processed. The map's records point into each other's storage, so the
// vectors are filled first and their addresses taken afterwards.
constexpr int kBrushes = 10000;
constexpr int kTriangles = 100000;
constexpr int kTrianglesPerPartition = 250;
// 100000 / 250 gives 400 partitions with no triangles left over.
constexpr int kPartitions = kTriangles / kTrianglesPerPartition;
constexpr int kVertices = 50000;
constexpr uint16_t kZone = 1;

// The records as a content build holds them, laid out by the writer.
struct MapContent {
  std::vector<CollisionPlane> planes;
  std::vector<CollisionMaterial> materials = {{"concrete", 0, 1}};
  std::vector<CollisionBrushSide> sides;
  std::vector<CollisionBrush> brushes;
  std::vector<Bounds> brushBounds;
  std::vector<uint32_t> brushContents;
  std::vector<uint16_t> leafBrushes;
  std::vector<LeafBrushNode> leafBrushNodes;
  std::vector<float> vertices;
  std::vector<uint16_t> triangles;
  std::vector<uint8_t> edgeBits;
  std::vector<TrianglePartition> partitions;
  std::vector<CollisionAabb> aabbs;
  std::vector<CollisionNode> nodes;
  std::vector<CollisionLeaf> leaves;
  std::vector<InlineModel> models;
  // Stays zeroed; only its address matters here, as the map and its one inline model both point to
  // it.
  alignas(16) uint8_t geometry[sizeof(CollisionTree)] = {};
  CollisionMap map = {};
  std::string entities;
  alignas(16) uint8_t mapEnts[296] = {};
  alignas(16) uint8_t world[2864] = {};
  std::vector<uint8_t> payload;

  // Fills the records, links them and writes the payload. The links are raw pointers into this
  // object's own members, so it must not be copied or moved, nor its vectors grown, before the
  // payload is written.
  MapContent() {
    CollisionPlane up{};
    up.normal[2] = 1;
    up.type = 2;
    planes.push_back(up);
    for (int i = 0; i < kBrushes; i++) {
      CollisionBrush b{};
      if (i % 10 == 0) {
        CollisionPlane slant{};
        // A unit normal, (-1, 0, 4) divided by the square root of 17.
        slant.normal[0] = -0.24253563f;
        slant.normal[2] = 0.9701425f;
        slant.dist = static_cast<float>(i % 97);
        slant.type = 3;
        // The side stores the index its plane is about to get, so it must be added before the
        // plane. The first one gets index 1, after the upright plane at 0.
        sides.push_back({static_cast<uint32_t>(planes.size()), 0, {}});
        planes.push_back(slant);
        b.sideCount = 1;
      }
      brushes.push_back(b);
      // Lays the brushes on a 100 by 100 grid with 40 units between centres; at 16 units each way
      // from the centre, neighbours stay 8 apart.
      const float x = static_cast<float>(i % 100) * 40.0f, y = static_cast<float>(i / 100) * 40.0f;
      brushBounds.push_back({{x, y, 16}, {16, 16, 16}});
      brushContents.push_back(1);
      leafBrushes.push_back(static_cast<uint16_t>(i));
    }
    // A second pass, because growing `sides` in the first would have moved its elements and left
    // earlier pointers dangling. Brush 0 gets side 0, brush 10 gets side 1, and so on.
    for (size_t i = 0, side = 0; i < brushes.size(); i++) {
      if (brushes[i].sideCount) brushes[i].sides = &sides[side++];
    }
    leafBrushNodes.resize(2);
    // Entry 1 lists all the brushes; entry 0 stays zeroed.
    leafBrushNodes[1].leafBrushCount = kBrushes;
    leafBrushNodes[1].contents = 1;
    leafBrushNodes[1].data.brushes = leafBrushes.data();
    for (int v = 0; v < kVertices; v++) {
      vertices.push_back(static_cast<float>(v % 250) * 16.0f);
      vertices.push_back(static_cast<float>(v / 250) * 16.0f);
      vertices.push_back(0.0f);
    }
    for (int t = 0; t < kTriangles; t++) {
      // The remainder keeps `first` at 49747 or below, so the highest index used, first + 250, is
      // 49997: inside the 50000 vertices and within 16 bits.
      const uint16_t first = static_cast<uint16_t>((t / 2) % (kVertices - 252));
      triangles.insert(triangles.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 250)});
    }
    // One bit per triangle edge, rounded up to whole 32-bit words: (300000 + 31) >> 3 is 37503,
    // and the mask brings it down to 37500 bytes.
    edgeBits.resize(((uint64_t{kTriangles} * 3 + 31) >> 3) & 0x1FFFFFFC, 0x5A);
    for (int p = 0; p < kPartitions; p++) {
      TrianglePartition part{};
      part.triangleCount = kTrianglesPerPartition;
      part.firstTriangle = static_cast<uint32_t>(p * kTrianglesPerPartition);
      partitions.push_back(part);
      CollisionAabb a{};
      a.half[0] = a.half[1] = a.half[2] = 64;
      // Box p refers to partition p, as there is exactly one box for each partition.
      a.firstChild = static_cast<uint32_t>(p);
      aabbs.push_back(a);
    }
    CollisionLeaf leaf{0, static_cast<uint32_t>(kPartitions), 1, 1, {{2000, 2000, 16}, {2100, 2100, 64}}, 1};
    leaves.push_back(leaf);
    CollisionNode node{};
    node.children[0] = node.children[1] = -1;
    nodes.push_back(node);
    InlineModel model{};
    model.leaf = leaf;
    models.push_back(model);

    // From here on the vectors are complete, so the addresses taken stay valid.
    CollisionTree& t = map.worldTree;
    t.planeCount = static_cast<uint32_t>(planes.size());
    t.planes = planes.data();
    t.materialCount = 1;
    t.materials = materials.data();
    t.leafBrushNodeCount = 2;
    t.leafBrushNodes = leafBrushNodes.data();
    t.aabbCount = kPartitions;
    t.aabbs = aabbs.data();
    t.brushSideCount = static_cast<uint32_t>(sides.size());
    t.brushSides = sides.data();
    t.brushCount = kBrushes;
    t.brushes = brushes.data();
    t.brushBounds = brushBounds.data();
    t.brushContents = brushContents.data();
    t.vertexCount = kVertices;
    t.vertices = reinterpret_cast<const float(*)[3]>(vertices.data());
    t.triangleCount = kTriangles;
    t.triangles = triangles.data();
    t.edgeWalkableBits = edgeBits.data();
    t.partitionCount = kPartitions;
    t.partitions = partitions.data();
    nodes[0].plane = planes.data();
    models[0].tree = reinterpret_cast<const CollisionTree*>(geometry);
    map.name = "maps/mp/mp_bench.d3dbsp";
    map.worldGeometry = reinterpret_cast<const CollisionTree*>(geometry);
    map.nodeCount = 1;
    map.nodes = nodes.data();
    map.leafCount = 1;
    map.leaves = leaves.data();
    map.inlineModelCount = 1;
    map.inlineModels = models.data();

    // The 64 spawn points stand 64 units apart along x, from 0 to 4032.
    for (int i = 0; i < 64; i++) {
      entities += "{\n\"classname\" \"mp_dm_spawn\"\n\"origin\" \"" + std::to_string(i * 64) + " 0 0\"\n}\n";
    }
    const char* entsName = map.name;
    // The record is filled by byte offset: the name pointer at 0, the text pointer at 8 and the
    // length, including the terminator, at 16. The copies of 8 bytes rely on 64-bit pointers.
    memcpy(mapEnts, &entsName, 8);
    const char* text = entities.c_str();
    memcpy(mapEnts + 8, &text, 8);
    const int32_t length = static_cast<int32_t>(entities.size() + 1);
    memcpy(mapEnts + 16, &length, 4);
    const void* ents = mapEnts;
    memcpy(reinterpret_cast<uint8_t*>(&map) + offsetof(CollisionMap, mapEnts), &ents, 8);
    // The graphics world gets a name and nothing else.
    memcpy(world, &entsName, 8);

    std::vector<ZoneWriteAsset> assets = {
        {ASSET_TYPE_MAP_ENTS, mapEnts}, {ASSET_TYPE_COL_MAP_MP, &map}, {ASSET_TYPE_GFX_MAP, world}};
    std::string error;
    // Ends the program with the writer's message, so no run can time an incomplete payload.
    if (!DB_WriteZonePayload(assets.data(), static_cast<int>(assets.size()), &payload, &error)) {
      fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
  }
};

struct Fixture {
  MapContent content;
  std::vector<uint8_t> file;
  // The content member is constructed before this body runs, so its payload is ready to be
  // wrapped.
  Fixture() {
    VMem_Init();
    DB_InitThread();
    ZoneWriteOptions options = {ZONE_WRITE_STORED, "bench_map", nullptr, 0};
    std::string error;
    if (!DB_WrapZonePayload(content.payload, &options, &file, &error)) abort();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Rates(benchmark::State& state) {
  // Counts the payload rather than the wrapped file, which gives both runs the same number of
  // bytes per pass.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Shared().content.payload.size()));
}

void BM_LoadMapZone(benchmark::State& state) {
  const std::vector<uint8_t>& file = Shared().file;
  for (auto _ : state) {
    BenchReadZone(kZone, "bench_map", file);
    // The unload that makes room for the next load is not timed.
    state.PauseTiming();
    // The same zone number is used on every pass, so the zone has to be gone before it is read
    // again.
    BenchUnloadZone(kZone);
    state.ResumeTiming();
  }
  Rates(state);
}

// The baseline: the payload's bytes copied once into memory never touched before, as a zone's
// blocks are.
void BM_BaselineMemcpyPayload(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Shared().content.payload;
  for (auto _ : state) BenchCopyIntoFreshMemory(payload);
  Rates(state);
}

}  // namespace

BENCHMARK(BM_BaselineMemcpyPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapZone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
