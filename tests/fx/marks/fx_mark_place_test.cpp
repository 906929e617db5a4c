#include "fx/marks/fx_mark_place.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "collision/cm_builder.h"
#include "core/math/math_quat.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_test_defs.h"
#include "fx/marks/fx_mark_draw.h"
#include "mark_test_util.h"
#include "render/frontend/r_mark_world.h"
#include "render/frontend/sorted_material.h"

namespace {

const Material* const kWorldMat = reinterpret_cast<const Material*>(0x1000);
const Material* const kLayeredMat = reinterpret_cast<const Material*>(0x2000);
const Material* const kModelMat = reinterpret_cast<const Material*>(0x3000);
const float kColor[4] = {1, 1, 1, 1};

// A floor whose top is z = 0, a wall standing on it whose face looks down -x at x = 32, and a
// triangle 0.3 units across facing up at (100, 0, 10).
class MarkPlaceTest : public MarkSystemTest {
 protected:
  void SetUp() override {
    MarkSystemTest::SetUp();
    builder_.AddBox(-64, -64, -8, 64, 64, 0);
    builder_.AddBox(32, -64, 0, 40, 64, 64);
    CmMeshDesc mesh;
    mesh.triangles.push_back({{{100, 0, 10}, {100.3f, 0, 10}, {100, 0.3f, 10}}});
    builder_.AddMesh(mesh);
    CmInstall(&builder_);
    R_ClearMarkWorld();
  }
  void TearDown() override {
    CM_ClearCollisionMap(&builder_.map);
    R_ClearMarkWorld();
    MarkSystemTest::TearDown();
  }
  // A quaternion whose forward axis is f and whose second axis is +y.
  static void Facing(const float* f, float* quat) {
    const Mat33 axes = {{f[0], f[1], f[2]}, {0, 1, 0}, {-f[2], 0, f[0]}};
    Math_AxisToQuat(axes, quat);
  }
  void Place(const float* origin, const float* forward, float radius, const Material* world = kWorldMat) {
    float quat[4];
    Facing(forward, quat);
    FX_ImpactMark(0, world, kLayeredMat, kModelMat, 0, 0, 0, origin, quat, 0.0f, kColor, radius,
                  FX_MARK_TARGET_NONE, false, false, 0);
  }
  std::vector<uint32_t> WorldMarks() { return MarkTest_List(FX_GetMarkSystem(0)->worldListHead); }
  // Every chunk and vertex block belongs to one listed mark or to a free list.
  void ExpectPoolsWhole() {
    const MarkSystem* s = FX_GetMarkSystem(0);
    const std::vector<uint32_t> marks = WorldMarks();
    uint32_t triangleChunks = 0, pointChunks = 0, blocks = 0;
    for (uint32_t i : marks) {
      const Mark& m = s->marks[i];
      for (uint32_t c = m.firstTriangleChunk; c != MARK_NONE; c = s->triangleChunks[c].next) triangleChunks++;
      for (uint32_t c = m.firstPointChunk; c != MARK_NONE; c = s->pointChunks[c].next) pointChunks++;
      if (m.vertexBlocks) blocks += m.pointCount;
    }
    const MarkPoolCounts free = FX_CountFreeMarkPools(0);
    EXPECT_EQ(marks.size() + free.freeMarks, MARK_POOL_MARKS);
    EXPECT_EQ(triangleChunks + free.freeTriangleChunks, MARK_POOL_TRIANGLE_CHUNKS);
    EXPECT_EQ(pointChunks + free.freePointChunks, MARK_POOL_POINT_CHUNKS);
    EXPECT_EQ(blocks + free.freeVertexBlocks, MARK_POOL_VERTEX_BLOCKS);
    EXPECT_GT(marks.size(), 0u);
  }

  CmMapBuilder builder_;
};

TEST_F(MarkPlaceTest, TheMarkWorldHoldsEveryFaceOfBothBrushesAndTheTriangle) {
  const GfxMarkWorld* w = R_GetMarkWorld();
  ASSERT_EQ(w->surfaceCount, 13u);
  for (uint32_t s = 0; s < 12; s++) EXPECT_EQ(w->surfaces[s].triCount, 2u);
  EXPECT_EQ(w->surfaces[12].triCount, 1u);
}

// As zones load them, inline models keep their brushes in the world's tree, each model's leaf
// listing its own: the wall made such a model is the model's to mark, in the model's space,
// and no longer part of the world.
TEST_F(MarkPlaceTest, AModelWhoseBrushesLieInTheWorldsTreeIsItsOwnAndNotTheWorlds) {
  CollisionMap& map = builder_.map;
  CollisionTree& tree = map.worldTree;
  const LeafBrushNode* nodesWere = tree.leafBrushNodes;
  const uint32_t nodeCountWas = tree.leafBrushNodeCount;
  const InlineModel* modelsWere = map.inlineModels;
  const uint32_t modelCountWas = map.inlineModelCount;
  ASSERT_GE(modelCountWas, 1u);
  ASSERT_EQ(tree.brushCount, 2u);
  std::vector<LeafBrushNode> nodes(nodesWere, nodesWere + nodeCountWas);
  static const uint16_t kWall = 1;
  LeafBrushNode list = {};
  list.leafBrushCount = 1;
  list.contents = ~0u;
  list.data.brushes = &kWall;
  nodes.push_back(list);
  tree.leafBrushNodes = nodes.data();
  tree.leafBrushNodeCount = static_cast<uint32_t>(nodes.size());
  std::vector<InlineModel> models(modelsWere, modelsWere + modelCountWas);
  models.resize(2);
  models[1] = {};
  models[1].tree = map.worldGeometry ? map.worldGeometry : &map.worldTree;
  models[1].leaf.leafBrushNode = static_cast<int32_t>(nodes.size() - 1);
  map.inlineModels = models.data();
  map.inlineModelCount = 2;
  R_ClearMarkWorld();
  EXPECT_EQ(R_GetMarkWorld()->surfaceCount, 7u) << "the floor's six faces and the triangle";
  const GfxMarkWorld* wall = R_GetMarkBrushModelWorld(1);
  ASSERT_NE(wall, nullptr);
  ASSERT_EQ(wall->surfaceCount, 6u);
  for (uint32_t f = 0; f < 6; f++) {
    const GfxMarkWorldSurface& face = wall->surfaces[f];
    EXPECT_GE(face.centre[0] + face.half[0], 32.0f - 1e-3f) << "the wall's own faces: " << f;
  }
  map.inlineModels = modelsWere;
  map.inlineModelCount = modelCountWas;
  tree.leafBrushNodes = nodesWere;
  tree.leafBrushNodeCount = nodeCountWas;
  R_ClearMarkWorld();
}

// A polygon within the clipper's half-unit of every plane is kept whole, so a mark this small
// lands only on a triangle this small.
TEST_F(MarkPlaceTest, ARadiusOfOneTenthPlacesAMarkAndLessDoesNot) {
  const float origin[3] = {100.1f, 0.1f, 10};
  const float up[3] = {0, 0, 1};
  Place(origin, up, 0.0999f);
  EXPECT_TRUE(WorldMarks().empty());
  Place(origin, up, 0.1f);
  EXPECT_EQ(WorldMarks().size(), 1u);
}

// Every fragment lies in the mark's box and the pieces cover what a hand computation of the
// faces inside the box gives.
TEST_F(MarkPlaceTest, AMarkInTheCornerLiesOnTheFloorAndTheWall) {
  const float origin[3] = {32, 0, 0};
  const float h = std::sqrt(0.5f);
  const float forward[3] = {-h, 0, h};
  const float r = 4;
  Place(origin, forward, r);
  const std::vector<uint32_t> marks = WorldMarks();
  ASSERT_EQ(marks.size(), 1u);
  const MarkSystem* s = FX_GetMarkSystem(0);
  const Mark& m = s->marks[marks[0]];
  EXPECT_EQ(m.material, kWorldMat);
  EXPECT_FLOAT_EQ(m.axis[0], -h);  // the texture axis: the quaternion's third axis
  EXPECT_FLOAT_EQ(m.axis[2], -h);
  std::vector<MarkPoint> points;
  for (uint32_t c = m.firstPointChunk; c != MARK_NONE && points.size() < m.pointCount; c = s->pointChunks[c].next) {
    points.push_back(s->pointChunks[c].points[0]);
    if (points.size() < m.pointCount) points.push_back(s->pointChunks[c].points[1]);
  }
  ASSERT_EQ(points.size(), m.pointCount);
  const float axes[3][3] = {{-h, 0, h}, {-h, 0, -h}, {0, 1, 0}};
  for (const MarkPoint& p : points) {
    for (const auto& a : axes) {
      const float d = (p.position[0] - origin[0]) * a[0] + (p.position[1] - origin[1]) * a[1] +
                      (p.position[2] - origin[2]) * a[2];
      EXPECT_LE(std::fabs(d), r + 1e-3f);
    }
  }
  double area = 0;
  uint32_t keys = 0;
  MarkSurfaceKey last;
  std::memset(&last, 0xFF, sizeof(last));
  uint32_t seen = 0;
  for (uint32_t c = m.firstTriangleChunk; c != MARK_NONE; c = s->triangleChunks[c].next) {
    const MarkTriangleChunk& chunk = s->triangleChunks[c];
    if (!FX_MarkKeysEqual(chunk.surfaceKey, last)) keys++;
    last = chunk.surfaceKey;
    for (uint32_t t = 0; t < chunk.triangleCount; t++, seen++) {
      const float* a = points[chunk.indices[t][0]].position;
      const float* b = points[chunk.indices[t][1]].position;
      const float* cc = points[chunk.indices[t][2]].position;
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
  }
  EXPECT_EQ(seen, m.triangleCount);
  EXPECT_EQ(keys, 2u);  // the floor's top and the wall's face
  // Floor: |dx| <= r sqrt 2 by |dy| <= r; wall: 0 <= dz <= r sqrt 2 by |dy| <= r.
  const double expected = 2 * r * std::sqrt(2.0) * 2 * r + r * std::sqrt(2.0) * 2 * r;
  EXPECT_NEAR(area, expected, 1e-3);
}

TEST_F(MarkPlaceTest, FacesTurnedMoreThanSixtyDegreesAwayTakeNoMark) {
  const float origin[3] = {32, 0, 0};
  const float sideways[3] = {0, 1, 0};  // both faces at 90 degrees
  Place(origin, sideways, 4);
  EXPECT_TRUE(WorldMarks().empty());
}

TEST_F(MarkPlaceTest, NoWorldAndTheSettingsDecideWhichPassesRun) {
  const float origin[3] = {0, 0, 0};
  const float up[3] = {0, 0, 1};
  float quat[4];
  Facing(up, quat);
  FX_ImpactMark(0, kWorldMat, kLayeredMat, kModelMat, 0, 0, 0, origin, quat, 0.0f, kColor, 4, FX_MARK_TARGET_NONE,
                true, false, 0);
  EXPECT_TRUE(WorldMarks().empty());
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_MARKS), false);
  Place(origin, up, 4);
  EXPECT_TRUE(WorldMarks().empty());
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_MARKS), true);
  Place(origin, up, 4);
  EXPECT_EQ(WorldMarks().size(), 1u);
}

TEST_F(MarkPlaceTest, LayeredFragmentsTakeTheSecondMaterialButCountAgainstTheFirst) {
  std::vector<MarkFragment> fragments(1);
  std::memset(fragments.data(), 0, sizeof(MarkFragment));
  fragments[0].indices[1] = 1;
  fragments[0].indices[2] = 2;
  fragments[0].info.kind = MARK_KIND_WORLD_LAYERED;
  MarkPoint points[3] = {};
  const float origin[3] = {0, 0, 0};
  const float axis[3] = {1, 0, 0};
  for (int i = 0; i < 5; i++) {
    std::vector<MarkFragment> copy = fragments;
    Mark* m = FX_CreateMark(0, 1, 3, kWorldMat, kLayeredMat, 0, 0, 0, copy.data(), points, origin, 4, axis, kColor, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->material, kLayeredMat);
  }
  // The limit counts marks of the first material, which these are not: all five stay.
  EXPECT_EQ(WorldMarks().size(), 5u);
}

}  // namespace

namespace {

// An effect whose one-shot element is a mark, played at the floor facing up: the element's
// spawn places a mark of its sampled size, colour and fading through the clipper.
class EffectMarkTest : public MarkPlaceTest {
 protected:
  void SetUp() override {
    MarkPlaceTest::SetUp();
    FX_InitSystem(0);
    R_SetWarningSink([](int, const char*) {});
    for (int s = 0; s < 2; s++) {
      for (int k = 0; k < 4; k++) graph_[s][k] = graph_[s][14 + k] = 1.0f;  // opaque white
      graph_[s][9] = 3.0f;  // size 0 is the lower half plus a random share of the upper half
    }
    triple_.materials[0] = const_cast<Material*>(kModelMat);
    triple_.materials[1] = const_cast<Material*>(kWorldMat);
    triple_.materials[2] = const_cast<Material*>(kLayeredMat);
    EffectElemDef& e = builder_def_.Add(1, 15);
    e.spawnWords[0] = 1;
    e.count200 = 1;
    e.data200 = reinterpret_cast<uint8_t*>(&graph_[0][0]);
    e.triples = &triple_;
    e.bytes121[0] = 2;  // fade in over 250 ms
    e.bytes121[1] = 4;
    e.flags2 = 0x80;  // quadratic fade-out
  }
  void TearDown() override {
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
    MarkPlaceTest::TearDown();
  }
  void Play(bool noWorld) {
    EffectSystem* sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    sys->time = 100;
    const float origin[3] = {0, 0, 0};
    const Mat33 axis = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    const EffectDef* def = builder_def_.Build();
    if (noWorld) {
      FX_PlayImpactEffect(0, def, 100, origin, axis, FX_MARK_TARGET_NONE, true);
    } else {
      FX_PlayEffect(0, def, 100, origin, axis);
    }
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
  }
  float graph_[2][28] = {};
  EffectMaterialTriple triple_{};
  DefBuilder builder_def_;
};

TEST_F(EffectMarkTest, AMarkElementPlacesAWorldMarkOfItsSizeColourAndFade) {
  Play(false);
  const std::vector<uint32_t> marks = WorldMarks();
  ASSERT_EQ(marks.size(), 1u);
  const Mark& m = FX_GetMarkSystem(0)->marks[marks[0]];
  EXPECT_EQ(m.material, kWorldMat);
  EXPECT_FLOAT_EQ(m.radius, 3.0f);
  EXPECT_EQ(m.fadeIn, 2);
  EXPECT_EQ(m.fadeOut, 4);
  EXPECT_EQ(m.fadeFlags, 1);
  EXPECT_FLOAT_EQ(m.color[3], 1.0f);
  EXPECT_EQ(m.surfaceKey.kind, MARK_KIND_WORLD);
}

TEST_F(EffectMarkTest, AnImpactWithoutTheWorldPlacesNoWorldMark) {
  Play(true);
  EXPECT_TRUE(WorldMarks().empty());
}

}  // namespace

namespace {

// Placing threads share the clipper's point buffer and the pools: with the pools full and
// marks evicted all the time, every chunk still belongs to one listed mark or to a free list.
TEST_F(MarkPlaceTest, MarksPlacedFromManyThreadsLeaveThePoolsWhole) {
  constexpr int kThreads = 4;
  constexpr int kMarksEach = 700;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t] {
      const float up[3] = {0, 0, 1};
      for (int i = 0; i < kMarksEach; i++) {
        const float origin[3] = {-60.0f + static_cast<float>((i * 7 + t * 13) % 120), -60.0f + static_cast<float>(i % 120),
                                 0};
        Place(origin, up, 2.0f + static_cast<float>(i % 3));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ExpectPoolsWhole();
}

// Rounds of a frame: placing threads, then the mark jobs on several threads at once, as the
// engine runs them (tsan watches this one). While a thread holds critical section 5 no placer
// holds 4: the pools' lock is taken only inside the clip passes' lock. One producer at a time
// borrows the buffers; the others draw nothing that frame.
TEST_F(MarkPlaceTest, MarkJobsAndPlacingThreadsTakeTheLocksInOrderAndLeaveBuffersAndPoolsWhole) {
  constexpr int kRounds = 12;
  constexpr int kPlacers = 3;
  constexpr int kMarksEach = 60;
  constexpr int kProducers = 4;
  // The producers file their surfaces under the material's sorted index.
  const SortedMaterial drawn(5);
  const Material* material = &drawn.material;
  MarkMeshFrame mesh;
  int probes = 0, fourHeldInsideFive = 0;
  uint32_t drawnSurfaces = 0;
  for (int round = 0; round < kRounds; round++) {
    std::atomic<int> placing{kPlacers};
    std::vector<std::thread> placers;
    for (int t = 0; t < kPlacers; t++) {
      placers.emplace_back([this, t, round, material, &placing] {
        const float up[3] = {0, 0, 1};
        for (int i = 0; i < kMarksEach; i++) {
          const int k = i * 11 + t * 17 + round * 5;
          const float origin[3] = {-60.0f + static_cast<float>(k % 120), -60.0f + static_cast<float>((k / 7) % 120), 0};
          Place(origin, up, 2.0f + static_cast<float>(i % 3), material);
        }
        placing.fetch_sub(1);
      });
    }
    while (placing.load() > 0) {
      Sys_EnterCriticalSection(CRITSECT_FX_2);
      probes++;
      if (Sys_TryEnterCriticalSection(CRITSECT_FX)) {
        Sys_LeaveCriticalSection(CRITSECT_FX);
      } else {
        fourHeldInsideFive++;
      }
      Sys_LeaveCriticalSection(CRITSECT_FX_2);
      std::this_thread::yield();
    }
    for (std::thread& t : placers) t.join();

    mesh.Mesh().vertexBytes = 0;
    mesh.Mesh().indexCount = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++) {
      producers.emplace_back([p] {
        if (p == 0) {
          DynMarkVertsJob job = {};
          FX_SetupDynMarkVertsJob(0, &job);
          FX_DynMarkVertsJob(&job);
          return;
        }
        FxVertJobContext ctx = {};
        ctx.marks = FX_GetMarkSystem(0);
        alignas(8) uint8_t record[96] = {};
        std::memcpy(record, &ctx, sizeof(ctx));
        FX_MarkVertsJob(record);
      });
    }
    for (std::thread& t : producers) t.join();
    GfxMarkList world = {}, models = {};
    R_EmitWorldMarkSurfs(mesh.frame->worldMarks, &world, GFX_MARK_SURF_LIMIT, mesh.frame->worldMarkInfos);
    R_EmitModelMarkSurfs(mesh.frame->modelMarks, &models, GFX_MARK_SURF_LIMIT);
    drawnSurfaces += world.count;
    // Every drawn index names a vertex the producers wrote this frame.
    const uint32_t vertices = mesh.Mesh().vertexBytes / R_MARK_VERTEX_BYTES;
    uint32_t outside = 0;
    for (uint32_t i = 0; i < world.count; i++) {
      const auto* first = reinterpret_cast<const uint16_t*>(world.surfs[i].value);
      for (uint32_t k = 0; k < 3u * world.surfs[i].triCount; k++) outside += first[k] >= vertices ? 1 : 0;
    }
    EXPECT_EQ(outside, 0u) << "round " << round;
  }
  EXPECT_GT(probes, 0);
  EXPECT_EQ(fourHeldInsideFive, 0);
  EXPECT_GT(drawnSurfaces, 0u);
  ExpectPoolsWhole();
}

}  // namespace
