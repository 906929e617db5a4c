/*
 * Checks how a trail's points become a ribbon of vertices, indices and an optional surface
 * argument. AddPoint chains hand-made points into the system's pool, oldest first, and Draw opens
 * a code mesh, runs FX_DrawTrail on the fixture's trail, submits the pending surface and hands
 * back the surfaces. Changes to the template, the element or the buffers must come before Draw,
 * since the definitions are linked by pointers to the fixture's members. Vertices are then read
 * back from the buffers newest point first, two to each cross-section.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_move.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_stream.h"

namespace {

constexpr int kTrans = 0;

// A flat ribbon: two template vertices across the trail, one edge between them.
class FxDrawTrailsTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    buffers = std::make_unique<TestCodeMeshBuffers>();
    FxView& v = sys->cullView;
    v = FxView{};
    v.axis[0][0] = v.axis[1][1] = v.axis[2][2] = 1;
    // The two vertices differ only in x, -1 and 1, and in the 0 or 1 that comes out as texture v
    // across the ribbon.
    tmpl[0] = {{-1, 0}, {0, 1}, 0, 0, {0, 0}};
    tmpl[1] = {{1, 0}, {0, 1}, 0, 1, {0, 0}};
    trailDef = FxTrailDef{};
    trailDef.repeatDistance = 100;
    // With neither end value set, a surface carries no argument.
    trailDef.endValues[0] = trailDef.endValues[1] = FX_TRAIL_NO_END;
    trailDef.vertCount = 2;
    // The definition points at the fixture's arrays, so a test may still edit tmpl or inds after
    // SetUp and the next draw sees it.
    trailDef.verts = reinterpret_cast<uint8_t*>(tmpl);
    trailDef.indCount = 2;
    trailDef.inds = inds;
    for (auto& s : graph) {
      for (int k = 0; k < 7; ++k) s[k] = s[FX_SAMPLE_HALF + k] = 1;
      // Both samples are alike, so the width is 4 at every age and positions do not depend on the
      // draw time.
      s[9] = 4;  // width
    }
    e = EffectElemDef{};
    e.type = FX_ELEM_TYPE_TRAIL;
    // With no random range, every point lives exactly 1000 ms unless a test changes this.
    e.lifeBase = 1000;
    e.visualCount = 1;
    e.visual.material = &material.material;
    e.lightingMode = 5;
    e.count200 = 1;
    e.data200 = reinterpret_cast<uint8_t*>(&graph[0][0]);
    e.extra = reinterpret_cast<uint8_t*>(&trailDef);
    def = EffectDef{};
    def.name = "trail";
    def.elemCounts[1] = 1;
    def.elems = &e;
    // The member has no initialiser of its own, so this is what gives it defined contents.
    std::memset(static_cast<void*>(&effect), 0, sizeof(effect));
    effect.def = &def;
    // AddPoint takes a last handle of FX_HANDLE_NONE to mean an empty trail.
    trail = FxTrail{FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, 0, 0, 0};
  }
  void TearDown() override {
    buffers.reset();
    FxSystemTestBase::TearDown();
  }
  // Appends a point (oldest first, as the update keeps them) at (0, y, 0) spawned at `time`.
  void AddPoint(float y, int32_t time, uint8_t sequence = 1) {
    // Slots are taken directly from 100 upward without asking the pool for them; 300 points reach
    // slot 399.
    const uint32_t index = 100 + static_cast<uint32_t>(pointCount++);
    FxTrailElem& p = sys->trailElems[index];
    p = FxTrailElem{};
    p.origin[1] = y;
    // The distance equals y, so texture u can be worked out from the position: y = 50 with a
    // repeat of 100 gives 0.5.
    p.distance = y;
    p.spawnTime = time;
    p.next = FX_HANDLE_NONE;
    p.sequence = sequence;
    // The basis is held in signed bytes, where 127 stands for a full 1.
    p.basis[0][2] = 127;  // B0 up
    p.basis[1][0] = 127;  // B1 along x
    const uint32_t handle = index * FX_TRAIL_ELEM_HANDLE_SCALE;
    // Links the point behind the former last one, or makes it the first when the trail is empty.
    if (trail.lastElem != FX_HANDLE_NONE) sys->trailElems[trail.lastElem / FX_TRAIL_ELEM_HANDLE_SCALE].next = handle;
    else trail.firstElem = handle;
    trail.lastElem = handle;
  }
  std::vector<GfxCodeMeshSurf> Draw(int32_t drawTime) {
    GfxCodeMesh* mesh = nullptr;
    // An EXPECT with a separate return, because ASSERT can be used only in functions that return
    // void.
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, kTrans, &mesh));
    if (!mesh) return {};
    FxDrawState state{};
    state.system = sys;
    state.effect = &effect;
    state.stream = mesh;
    state.cascade = -1;
    state.drawTime = drawTime;
    FX_BeginDeferredSurfs(mesh);
    // The pending surface is kept outside the mesh, so indices left from an earlier draw would
    // otherwise be submitted with this one.
    FX_PendingSurf(sys)->indexCount = 0;
    FX_DrawTrail(&state, &trail);
    FX_SubmitPendingSurf(mesh, sys, false, nullptr);
    args = {};
    // The mesh has to be ended before its surfaces are taken; the lambda keeps that order while
    // letting the result be const.
    const std::vector<GfxCodeMeshSurf> surfs = [&] {
      R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
      return TestCodeMeshBuffers::TakeSurfs(kTrans);
    }();
    for (const GfxCodeMeshSurf& s : surfs) {
      if (s.argCount) {
        const float* a = R_GetCodeMeshArg(mesh, s.firstArg);
        // Copies the argument's four floats, so the test can compare them after Draw returns. With
        // several arguments the last one would stay.
        args.assign(a, a + 4);
      }
    }
    return surfs;
  }
  const FxCodeMeshVertex& Vert(uint32_t v) const { return buffers->Vertex(kTrans, v); }

  std::unique_ptr<TestCodeMeshBuffers> buffers;
  TestEffectMaterial material;
  FxTrailVertex tmpl[2];
  uint16_t inds[2] = {0, 1};
  FxTrailDef trailDef{};
  float graph[2][FX_SAMPLE_FLOATS] = {};
  EffectElemDef e{};
  EffectDef def{};
  FxEffect effect;
  FxTrail trail{};
  int pointCount = 0;
  std::vector<float> args;
};

TEST_F(FxDrawTrailsTest, TwoLivePointsMakeOneSegmentOfTheRibbon) {
  AddPoint(0, 100);   // older
  AddPoint(50, 200);  // newest
  const std::vector<GfxCodeMeshSurf> surfs = Draw(300);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].argCount, 0u) << "no end values";
  // Newest first: cross-section 0 at y = 50 (vertices 0, 1), 1 at y = 0 (2, 3).
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
  // X = B0 (up), Y = -B1 (-x); the template's x = -1 and 1 times the width 4 along X.
  const float want[4][3] = {{0, 50, -4}, {0, 50, 4}, {0, 0, -4}, {0, 0, 4}};
  // Texture u = distance / 100 + base, base = -floor(50 / 100) = 0.
  const float u[4] = {0.5f, 0.5f, 0, 0};
  const float v[4] = {0, 1, 0, 1};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Vert(i).position[k], want[i][k], 1e-4f);
    // The low 16 bits hold u and the high 16 hold v, both as half floats.
    EXPECT_FLOAT_EQ(Math_HalfToFloat(static_cast<uint16_t>(Vert(i).texCoord & 0xFFFF)), u[i]);
    EXPECT_FLOAT_EQ(Math_HalfToFloat(static_cast<uint16_t>(Vert(i).texCoord >> 16)), v[i]);
    EXPECT_EQ(Vert(i).tangent, 0x3F7F7FFEu);
    const float n[3] = {-1, 0, 0};  // the template normal (0, 1) is Y
    EXPECT_EQ(Vert(i).normal, FX_PackVec1010102(n));
  }
}

// At 1200 the older point is 1100 ms old, past its life of 1000, and the newer one 200. That
// leaves one cross-section, and a segment needs two. The two vertices of the living point stay in
// the stream although nothing uses them.
TEST_F(FxDrawTrailsTest, OneWrittenCrossSectionDrawsNothingAndGivesBackTheRest) {
  AddPoint(0, 100);    // dead by 1200
  AddPoint(50, 1000);  // alive
  EXPECT_TRUE(Draw(1200).empty());
  EXPECT_EQ(buffers->VertexCount(kTrans), 2u) << "the dead point's vertices were given back";
  EXPECT_EQ(buffers->IndexCount(kTrans), 0u);
}

TEST_F(FxDrawTrailsTest, RefusedIndicesGiveTheVerticesBackAndLeaveThePendingSurface) {
  // Assignment alone would build the new buffers while the old ones still stand and destroy the
  // old ones last; the reset puts the destruction first.
  buffers.reset();
  buffers = std::make_unique<TestCodeMeshBuffers>(70656, 5);  // one index short of a segment
  AddPoint(0, 100);
  AddPoint(50, 200);
  EXPECT_TRUE(Draw(300).empty());
  EXPECT_EQ(buffers->VertexCount(kTrans), 0u) << "both cross-sections given back";
  EXPECT_EQ(buffers->IndexCount(kTrans), 0u);
}

TEST_F(FxDrawTrailsTest, ANewestPointOfSequenceZeroStartsTransparent) {
  AddPoint(0, 100);
  AddPoint(50, 200, 0);
  ASSERT_EQ(Draw(300).size(), 1u);
  // The newest cross-section has alpha exactly 0 and the older one does not, so the ribbon fades
  // in from its head.
  EXPECT_EQ(Vert(0).colour[3], 0.0f);
  EXPECT_GT(Vert(2).colour[3], 0.0f);
}

TEST_F(FxDrawTrailsTest, PointsNotYetSpawnedAreLeftOut) {
  AddPoint(0, 100);
  AddPoint(50, 200);
  AddPoint(100, 5000);  // newest, in the future
  ASSERT_EQ(Draw(300).size(), 1u);
  // Two cross-sections of two vertices: the future point takes no room, and the ribbon starts at
  // the point at y = 50.
  EXPECT_EQ(buffers->VertexCount(kTrans), 4u);
  EXPECT_NEAR(Vert(0).position[1], 50, 1e-4f);
}

TEST_F(FxDrawTrailsTest, ADeadPointBeforeALiveOneAddsACrossSectionAtTheMomentOfDeath) {
  // Lives differ by sequence: find a short one and two long ones.
  e.lifeBase = 0;
  e.lifeRange = 1000;
  // The life depends on a seed made from the sequence number. It has to be the same seed that the
  // drawing uses, or the fractions worked out below would not match.
  auto life = [&](uint8_t seq) { return FX_ElemLife(&e, (uint32_t{seq} * 10111u) % FX_RAND_SEED_COUNT); };
  uint8_t shortSeq = 0, longA = 0, longB = 0;
  // Starts at 1 because 0 serves as "not found" here, and a newest point of sequence 0 is drawn
  // transparent.
  for (int q = 1; q < 256; ++q) {
    const int32_t l = life(static_cast<uint8_t>(q));
    // Spawned at 200 and drawn at 400, a life below 200 ms has run out; the lives above 900 are
    // far from over.
    if (!shortSeq && l >= 100 && l < 200) shortSeq = static_cast<uint8_t>(q);
    else if (l > 900 && !longA) longA = static_cast<uint8_t>(q);
    else if (l > 900 && !longB) longB = static_cast<uint8_t>(q);
  }
  ASSERT_TRUE(shortSeq && longA && longB);
  AddPoint(0, 100, longA);     // oldest, alive
  AddPoint(50, 200, shortSeq); // dead by 400
  AddPoint(80, 300, longB);    // newest, alive
  const int32_t drawTime = 400;
  ASSERT_EQ(Draw(drawTime).size(), 1u);
  ASSERT_EQ(buffers->VertexCount(kTrans), 6u) << "three cross-sections: the newest, the death, the oldest";
  // The added cross-section lies where the life fraction, blended from the dead point to the older
  // living one, is exactly 1. With lives of 150 and 950: 200 / 150 = 1.333 and 300 / 950 = 0.316,
  // so t = 0.333 / 1.018 = 0.328 and y = 50 - 16.4 = 33.6.
  const float fDead = static_cast<float>(drawTime - 200) / static_cast<float>(life(shortSeq));
  const float fLive = static_cast<float>(drawTime - 100) / static_cast<float>(life(longA));
  const float t = (1 - fDead) / (fLive - fDead);
  EXPECT_NEAR(Vert(2).position[1], 50 + (0 - 50) * t, 1e-3f);
  EXPECT_NEAR(Vert(4).position[1], 0, 1e-4f);
}

TEST_F(FxDrawTrailsTest, MoreThanTheLimitWarnsAndDrawsTheNewest) {
  // Spawned from 1000 to 1299 and drawn at 1400, all 300 are alive, so only the limit can leave
  // points out.
  for (int i = 0; i < 300; ++i) AddPoint(static_cast<float>(i), 1000 + i);
  // The count runs on between tests, so only its growth is compared.
  const int warned = R_GetWarningCount(FX_WARN_TRAIL_ELEMS);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(1400);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_TRAIL_ELEMS), warned + 1);
  EXPECT_EQ(buffers->VertexCount(kTrans), 2u * FX_TRAIL_ELEMS_MAX_PER_TRAIL);
  EXPECT_NEAR(Vert(0).position[1], 299, 1e-3f) << "the newest first";
  // Cross-section 255 starts at vertex 510 and holds the point at 299 - 255 = 44.
  EXPECT_NEAR(Vert(2 * 255).position[1], 44, 1e-3f) << "the 256th newest last";
}

TEST_F(FxDrawTrailsTest, EndValuesGoToTheSurfacesArgument) {
  trailDef.endValues[0] = 2;
  trailDef.endValues[1] = 3;
  AddPoint(0, 100);
  AddPoint(50, 200);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(300);
  ASSERT_EQ(surfs.size(), 1u);
  ASSERT_EQ(surfs[0].argCount, 1u);
  // The first two floats are texture u at the ribbon's ends: 0 at y = 0, written last, and 50 /
  // 100 = 0.5 at y = 50, written first.
  EXPECT_EQ(args, (std::vector<float>{0, 0.5f, 2, 3})) << "last written, first written, the two end values";
}

TEST_F(FxDrawTrailsTest, TheTextureBaseScrollsWithTime) {
  struct Case {
    int32_t scroll, drawTime;
    float distance, base;
  };
  // The base is minus the whole repeats, floor(250 / 100) = 2, then minus the scroll: 1250 % 500 =
  // 250, and 250 / 500 = 0.5, giving -2.5. For the last case -1250 % 500 is -250 in C++, so the
  // scroll term turns positive.
  const Case cases[] = {
      {0, 1250, 250, -2},        // whole repeats only
      {500, 1250, 250, -2.5f},   // 250 of 500 ms: 0.5 lower
      {-500, 1250, 250, -0.5f},  // the other way: 1 + 0.5 higher
      {500, -1250, 0, 0.5f},     // the remainder takes the draw time's sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    trailDef.scrollTime = c.scroll;
    FxDrawState state{};
    state.elemDef = &e;
    // The function reads the repeat distance and scroll time through the element's trail
    // definition, so no system, effect or trail is needed.
    state.drawTime = c.drawTime;
    EXPECT_FLOAT_EQ(FX_TrailTexCoordBase(&state, c.distance), c.base);
  }
}

TEST_F(FxDrawTrailsTest, ATemplateNamingVerticesItLacksDrawsNothing) {
  // Index 2 would be the first vertex of the next cross-section, so the whole template is refused
  // and no vertices remain in the stream.
  inds[1] = 2;  // past the two vertices
  AddPoint(0, 100);
  AddPoint(50, 200);
  EXPECT_TRUE(Draw(300).empty());
  EXPECT_EQ(buffers->VertexCount(kTrans), 0u);
}

}  // namespace
