/*
 * Checks how the effect walk turns living elements into vertices and surfaces of the translucent,
 * emissive and shadow streams, and flares into a list of their own. A typical test builds a
 * definition, plays it, moves the spawned element to a known place, draws one stream and compares
 * the result with values worked out by hand. Other tests fill an FxDrawState themselves and call a
 * single calculation, such as fading, atlas frames or culling. Surface order matters as well:
 * surfaces are batched, deferred and submitted so that a trail keeps its place between its
 * neighbours, and each thread keeps its own pending work.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cgame/view/cg_view.h"
#include "core/math/math_half.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_draw.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_test_stream.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"
#include "render/resources/r_occlusion.h"

namespace {

constexpr int kTrans = 0, kEmissive = 1, kShadow = 2;

// AddQuadElem describes an element, PlayAndCreate from the base brings it to life, FirstElem gives
// access to move it, and Draw returns the surfaces of one stream. Vertices stay readable in the
// buffers afterwards through Vert.
class FxDrawWalkTest : public FxDrawTestBase {
 protected:
  // One element of `type` that stays where the effect is, drawn in the translucent stream.
  EffectElemDef& AddQuadElem(DefBuilder& b, uint8_t type, const FlatGraph& graph) {
    EffectElemDef& e = b.Add(1, type, 1000);
    // The number of elements to spawn; the batching tests raise it to 2.
    e.spawnWords[0] = 1;
    // In the effect's frame an element's origin is an offset from the effect, so a zero origin
    // means the effect's own position.
    e.flags = FX_ELEM_FRAME_EFFECT;
    e.flags2 = 0;
    e.lightingMode = 5;  // unlit
    e.visual.material = &material.material;
    e.count200 = 1;
    // The element only points at the samples, so the graph must outlive every draw of the effect.
    e.data200 = reinterpret_cast<uint8_t*>(const_cast<float*>(&graph.samples[0][0]));
    return e;
  }
  FxElem* FirstElem(FxEffect* effect, int list = 0) {
    // There is no check for an empty list: call it only once the element has spawned.
    return &sys->elems[effect->firstElem[list] / FX_ELEM_HANDLE_SCALE];
  }
  // Draws the live effects into one stream and returns its surfaces.
  std::vector<GfxCodeMeshSurf> Draw(int stream, int32_t drawTime) {
    GfxCodeMesh* mesh = nullptr;
    // Every stream is opened under the translucent owner here, which works because Draw ends one
    // mesh before the next is begun. The test with two meshes open at once uses two owners.
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, stream, &mesh));
    if (!mesh) return {};
    FX_DrawEffectsToStream(mesh, sys, drawTime);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    return TestCodeMeshBuffers::TakeSurfs(stream);
  }
  const FxCodeMeshVertex& Vert(int stream, uint32_t v) const { return buffers->Vertex(stream, v); }
  // One quad's indices batched into the calling walk's pending surface, as an element adds it.
  void Quad(GfxCodeMesh* mesh, const Material* m) {
    GfxCodeMeshReservation r;
    ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 4, 6, 0));
    // Batching decides which surface is the pending one, so the six indices are added to its count
    // only afterwards.
    FX_BatchQuadSurf(mesh, m->info.name, sys, m, r.baseVertex, r.indices, 0, 0);
    FX_PendingSurf(sys)->indexCount += 6;
    FX_WriteQuadIndices(r.indices, r.firstVertex);
  }

  const float white[4] = {1, 1, 1, 1};
};

// Every field but the spare word, which the writers leave undefined; the colour comes from the
// sampler's blend, exact only to rounding.
void ExpectVertex(const FxCodeMeshVertex& got, const FxCodeMeshVertex& want, int index) {
  SCOPED_TRACE(index);
  // Compares 16 bytes at once, the three position floats and the atlas blend behind them. The
  // comparison is bitwise, so even 0 and -0 count as different.
  EXPECT_EQ(std::memcmp(got.position, want.position, 16), 0)
      << got.position[0] << " " << got.position[1] << " " << got.position[2] << " " << got.atlasBlend;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.colour[k], want.colour[k], 1e-6f) << "colour " << k;
  EXPECT_EQ(got.texCoord, want.texCoord);
  EXPECT_EQ(got.normal, want.normal);
  EXPECT_EQ(got.tangent, want.tangent);
}

// Packs by hand: (c + 1) x 511.5 truncated, x lowest, bits 30-31 set.
uint32_t Packed(uint32_t x, uint32_t y, uint32_t z) { return x | y << 10 | z << 20 | 0xC0000000u; }
// Texture coordinates are two half floats in one word, u in the low 16 bits and v in the high 16.
uint32_t Tex(float u, float v) { return uint32_t{Math_FloatToHalf(u)} | uint32_t{Math_FloatToHalf(v)} << 16; }

TEST_F(FxDrawWalkTest, ASpriteIsFourVerticesFacingTheViewer) {
  DefBuilder b;
  const float colour[4] = {0.5f, 0.25f, 1, 0.75f};
  const FlatGraph graph(2, 2, colour);
  AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph);
  FxEffect* effect = PlayAndCreate(b.Build());
  ASSERT_NE(effect, nullptr);
  // Leaves the sprite exactly at the effect's (10, 20, 30).
  FirstElem(effect)->origin[0] = FirstElem(effect)->origin[1] = FirstElem(effect)->origin[2] = 0;
  const std::vector<GfxCodeMeshSurf> surfs = Draw(kTrans, 200);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].triCount, 2u);
  // Two triangles that share the diagonal from corner 0 to corner 2.
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  // At (10, 20, 30), seen along +x: right is -y, up +z, half sizes 2.
  const float corners[4][3] = {{10, 22, 28}, {10, 22, 32}, {10, 18, 32}, {10, 18, 28}};
  // As the viewer sees them the corners run lower left, upper left, upper right, lower right, and
  // v grows downward, so the lower left has (0, 1).
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    FxCodeMeshVertex want{};
    std::memcpy(want.position, corners[i], sizeof(corners[i]));
    want.atlasBlend = 0;
    std::memcpy(want.colour, colour, sizeof(colour));
    want.texCoord = Tex(uv[i][0], uv[i][1]);
    // By the packing rule -1 becomes 0, 0 becomes 511 (511.5 truncated) and 1 becomes 1023.
    want.normal = Packed(0, 511, 511);   // toward the viewer: -x
    want.tangent = Packed(511, 0, 511);  // right: -y
    ExpectVertex(Vert(kTrans, static_cast<uint32_t>(i)), want, i);
  }
}

TEST_F(FxDrawWalkTest, AnOrientedQuadLiesInTheEffectsAxesNotTheViewers) {
  // Axes (forward, left, up): the normal is forward, right is left, up is up; half sizes 2
  // around (10, 20, 30). The viewer looks along +x: a sprite's normal would be -x.
  struct Case {
    const char* name;
    Mat33 axis;
    float corners[4][3];
    uint32_t normal, tangent;
  };
  // Corner 0 is the centre minus 2 x left minus 2 x up. Turned a quarter, left is (-1, 0, 0), so
  // it lies at (10 + 2, 20, 30 - 2) = (12, 20, 28).
  const Case cases[] = {
      {"the world's axes", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {{10, 18, 28}, {10, 18, 32}, {10, 22, 32}, {10, 22, 28}}, Packed(1023, 511, 511), Packed(511, 1023, 511)},
      {"turned a quarter left", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
       {{12, 20, 28}, {12, 20, 32}, {8, 20, 32}, {8, 20, 28}}, Packed(511, 1023, 511), Packed(0, 511, 511)},
  };
  const float colour[4] = {0.5f, 0.25f, 1, 0.75f};
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DefBuilder b;
    const FlatGraph graph(2, 2, colour);
    AddQuadElem(b, FX_ELEM_TYPE_ORIENTED_QUAD, graph);
    // Played directly with the case's axes. The call only queues a request; processing the pending
    // requests creates the effect, whose handle is then the first in the ring.
    FX_PlayEffect(0, b.Build(), 100, kOrigin, c.axis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    ASSERT_EQ(sys->endActive, 1);
    FxEffect* effect = FX_EffectFromHandle(sys, sys->ring[0]);
    // The origin is cleared so that the axes turn the quad's corners but do not move its centre.
    std::memset(FirstElem(effect)->origin, 0, sizeof(float[3]));
    const std::vector<GfxCodeMeshSurf> surfs = Draw(kTrans, 200);
    ASSERT_EQ(surfs.size(), 1u);
    EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    for (int i = 0; i < 4; ++i) {
      FxCodeMeshVertex want{};
      std::memcpy(want.position, c.corners[i], sizeof(c.corners[i]));
      std::memcpy(want.colour, colour, sizeof(colour));
      want.texCoord = Tex(uv[i][0], uv[i][1]);
      want.normal = c.normal;
      want.tangent = c.tangent;
      ExpectVertex(Vert(kTrans, static_cast<uint32_t>(i)), want, i);
    }
  }
}

TEST_F(FxDrawWalkTest, AViewSpriteMovesAlongTheViewAsTheViewModelsFieldOfViewWidens) {
  // A sprite 100 units ahead in the view's frame, placed for a 65-degree view model: its forward
  // offset is scaled by tan 32.5 / tan(half the view model's field of view), which the client
  // game's view gives (65 before its first frame).
  struct Case {
    float viewModelFov;  // 0: no view computed yet
    float ahead;
  };
  // At 90 degrees the factor is tan 32.5 / tan 45 = 0.637, so 100 units ahead become 63.7. With no
  // view yet the 65-degree default gives a factor of 1.
  const Case cases[] = {{0, 100}, {65, 100}, {90, 100 * 0.63707024f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewModelFov);
    TearDown();
    SetUp();
    CG_GetViewState(0)->secondFov = c.viewModelFov;
    DefBuilder b;
    const FlatGraph graph(1, 1, white);
    // Assigned, not added, so that the view's frame replaces the effect's frame.
    AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph).flags = FX_ELEM_FRAME_VIEW;
    FxEffect* effect = PlayAndCreate(b.Build());
    ASSERT_NE(effect, nullptr);
    float* at = FirstElem(effect)->origin;
    at[0] = 100;
    at[1] = at[2] = 0;
    ASSERT_EQ(Draw(kTrans, 200).size(), 1u);
    float centre = 0;
    // The mean of the four corners is the centre, whatever the sprite's size.
    for (uint32_t i = 0; i < 4; ++i) centre += Vert(kTrans, i).position[0] / 4;
    EXPECT_NEAR(centre, c.ahead, 1e-3f);
  }
  // The view state is not part of the fixture, so the value that means "no view yet" is put back
  // for whatever runs next.
  CG_GetViewState(0)->secondFov = 0;
}

TEST_F(FxDrawWalkTest, RotationAndExtraValuesMoveTheCorners) {
  // Rotation 0 keeps vertex 1 at C - G0 R0 + G1 U0; the extra values shift C by A and V.
  DefBuilder b;
  const FlatGraph graph(2, 3, white, 0.5f, 1.0f);
  EffectElemDef& e = AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph);
  // With this flag the second size counts by itself: half width 2 and half height 3. The corners
  // are then y = 19 plus or minus 2 and z = 27 plus or minus 3.
  e.flags |= FX_ELEM_SEPARATE_SIZE_1;
  FxEffect* effect = PlayAndCreate(b.Build());
  ASSERT_NE(effect, nullptr);
  std::memset(FirstElem(effect)->origin, 0, sizeof(float[3]));
  ASSERT_EQ(Draw(kTrans, 200).size(), 1u);
  // A = R0 G0 = (0, -2, 0), V = -U0 G1 = (0, 0, -3); C = P + 1 x V + 0.5 x A = (10, 19, 27).
  const float want[4][3] = {{10, 21, 24}, {10, 21, 30}, {10, 17, 30}, {10, 17, 24}};
  for (uint32_t i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Vert(kTrans, i).position[k], want[i][k], 1e-4f) << i << " " << k;
  }
}

TEST_F(FxDrawWalkTest, EqualQuadsBatchIntoOneSurface) {
  DefBuilder b;
  const FlatGraph graph(1, 1, white);
  AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph).spawnWords[0] = 2;
  FxEffect* effect = PlayAndCreate(b.Build());
  ASSERT_NE(effect, nullptr);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(kTrans, 200);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].triCount * 3, 12u);
  // The second quad's indices go on from vertex 4, so both quads can share one surface and one
  // draw.
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
}

TEST_F(FxDrawWalkTest, ARefusedReservationLeavesThePendingSurfaceAndTheStream) {
  // Room for two quads' vertices but only one quad's indices.
  buffers.reset();
  // The old buffers are gone before these are built. The second quad's four vertices would fit,
  // but six indices are already used, so it must be refused as a whole.
  buffers = std::make_unique<TestCodeMeshBuffers>(8, 6);
  DefBuilder b;
  const FlatGraph graph(1, 1, white);
  AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph).spawnWords[0] = 2;
  ASSERT_NE(PlayAndCreate(b.Build()), nullptr);
  // Warning counts run on between tests, so only the difference is checked.
  const int warningsBefore = R_GetWarningCount(54);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(kTrans, 200);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].triCount, 2u) << "the refused quad added no indices to the pending surface";
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(buffers->VertexCount(kTrans), 4u) << "no vertices kept for the refused quad";
  EXPECT_EQ(buffers->IndexCount(kTrans), 6u);
  EXPECT_EQ(R_GetWarningCount(54), warningsBefore + 1) << "the translucent index limit";
}

TEST_F(FxDrawWalkTest, StreamsTakeTheElementsTheirFlagsSelect) {
  struct Case {
    const char* name;
    uint32_t defFlags, elemFlags, elemFlags2;
    int32_t spawnDelay;
    bool trans, emissive, shadow;
  };
  const Case cases[] = {
      {"plain: translucent only", 0, 0, 0, 0, true, false, false},
      {"flags2 bit 3: emissive only", 0x10, 0, 1u << 3, 0, false, true, false},
      {"flags2 bit 6: emissive", 0x100, 0, 1u << 6, 0, false, true, false},
      {"emissive element of a definition without emissive flags: nowhere", 0, 0, 1u << 3, 0, false, false, false},
      {"casting definition, element without bit 17: translucent", 2, 0, 0, 0, true, false, false},
      {"casting definition and element: translucent and shadow", 2, 1u << 17, 0, 0, true, false, true},
      {"element bit 17 without a casting definition: no shadow", 0, 1u << 17, 0, 0, true, false, false},
      {"thermal-only element in a normal view", 0, 1u << 13, 0, 0, false, false, false},
      {"spawned after the draw time", 0, 0, 0, 500, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Gives the shadow walk one cascade to draw for, with three axes at right angles; the other
    // two streams do not depend on it.
    sys->cullView.cascadeCount = 1;
    sys->cullView.cascades[0].axis[0][2] = -1;  // looking down
    sys->cullView.cascades[0].axis[1][1] = 1;
    sys->cullView.cascades[0].axis[2][0] = 1;
    DefBuilder b;
    const FlatGraph graph(1, 1, white);
    EffectElemDef& e = AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph);
    // Added to the flags, so the element stays in the effect's frame, while flags2 is replaced
    // outright.
    e.flags |= c.elemFlags;
    e.flags2 = c.elemFlags2;
    // Played at 100 with a delay of 500, the element appears at 600, well after the draw at 200.
    e.delayBase = static_cast<uint32_t>(c.spawnDelay);
    const EffectDef* def = b.Build();
    // Set after Build and before the effect is played, so the effect sees the case's flags.
    b.def.flags = c.defFlags;
    ASSERT_NE(PlayAndCreate(def), nullptr);
    // The same living effect is drawn into the three streams in turn: a draw reads the elements
    // and does not use them up.
    EXPECT_EQ(Draw(kTrans, 200).size(), c.trans ? 1u : 0u) << "translucent";
    EXPECT_EQ(Draw(kEmissive, 200).size(), c.emissive ? 1u : 0u) << "emissive";
    EXPECT_EQ(Draw(kShadow, 200).size(), c.shadow ? 1u : 0u) << "shadow";
  }
}

TEST_F(FxDrawWalkTest, DeferredSurfacesKeepATrailEffectBetweenItsNeighbours) {
  // What the walk does around a trail effect, with the trail's surface submitted in its place.
  GfxCodeMesh* mesh = nullptr;
  ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, kTrans, &mesh));
  TestEffectMaterial first("first"), trail("trail"), second("second");
  auto quad = [&](const Material* m) { Quad(mesh, m); };
  FX_BeginDeferredSurfs(mesh);
  FX_PendingSurf(sys)->indexCount = 0;
  quad(&first.material);
  // The first quad has to be listed before the slot is reserved, or it would end up behind the
  // trail.
  FX_FlushPendingSurf(sys);
  // The slot marks the trail's place in the list. Everything listed before it is submitted, then
  // the trail directly, then the rest, so the order of submission can differ from the order in
  // which vertices were written.
  const int placeholder = FX_ReserveDeferredSlot();
  quad(&second.material);
  FX_FlushPendingSurf(sys);
  FX_SubmitDeferredSurfsUpTo(mesh, placeholder);
  quad(&trail.material);
  // The trail's surface goes straight to the mesh instead of into the deferred list, which still
  // holds the second surface.
  FX_SubmitPendingSurf(mesh, sys, false, nullptr);
  FX_SubmitDeferredSurfs(mesh);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  const std::vector<GfxCodeMeshSurf> surfs = TestCodeMeshBuffers::TakeSurfs(kTrans);
  ASSERT_EQ(surfs.size(), 3u);
  // The base vertex plus the first index is the vertex's number in the stream, whatever base a
  // surface uses. The quads were written as first 0-3, second 4-7 and trail 8-11.
  EXPECT_EQ(surfs[0].baseVertex + surfs[0].indices[0], 0u) << "first";
  EXPECT_EQ(surfs[1].baseVertex + surfs[1].indices[0], 8u) << "then the trail, drawn last";
  EXPECT_EQ(surfs[2].baseVertex + surfs[2].indices[0], 4u) << "then the second";
}

TEST_F(FxDrawWalkTest, TheVertexJobsKeepTheirOwnDeferredListsAndPendingSurfaces) {
  // The emissive job's whole walk runs on another thread while the translucent walk holds one
  // listed surface and one pending quad; neither may take or drop the other's.
  GfxCodeMesh* trans = nullptr;
  GfxCodeMesh* emissive = nullptr;
  ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, kTrans, &trans));
  ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_EMISSIVE, kEmissive, &emissive));
  TestEffectMaterial first("first"), second("second"), glow("glow");
  FX_BeginDeferredSurfs(trans);
  FX_PendingSurf(sys)->indexCount = 0;
  Quad(trans, &first.material);
  FX_FlushPendingSurf(sys);
  // Left pending on purpose, so the other thread's reset of the index count would lose this quad
  // if the two threads shared it.
  Quad(trans, &second.material);
  std::thread other([&] {
    FX_BeginDeferredSurfs(emissive);
    // The same call with the same system gives this thread its own pending surface, so the reset
    // does not touch the translucent walk's.
    FX_PendingSurf(sys)->indexCount = 0;
    Quad(emissive, &glow.material);
    Quad(emissive, &glow.material);
    FX_FlushPendingSurf(sys);
    FX_SubmitDeferredSurfs(emissive);
  });
  // The emissive walk is complete before the translucent one goes on, so anything it took or
  // dropped would show in the lists below.
  other.join();
  FX_FlushPendingSurf(sys);
  FX_SubmitDeferredSurfs(trans);
  R_EndCodeMesh(emissive, R_CODE_MESH_OWNER_EMISSIVE);
  R_EndCodeMesh(trans, R_CODE_MESH_OWNER_TRANS);
  const std::vector<GfxCodeMeshSurf> glows = TestCodeMeshBuffers::TakeSurfs(kEmissive);
  ASSERT_EQ(glows.size(), 1u);
  // Both glow quads use one material and stay in one surface, while first and second differ and
  // were listed apart.
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(glows[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
  const std::vector<GfxCodeMeshSurf> surfs = TestCodeMeshBuffers::TakeSurfs(kTrans);
  ASSERT_EQ(surfs.size(), 2u);
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0})) << "first";
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[1]), (std::vector<uint32_t>{4, 5, 6, 6, 7, 4})) << "second";
}

TEST_F(FxDrawWalkTest, ATrailEffectReachesTheRendererBetweenTheEffectsAroundIt) {
  // Three effects in ring order, in the emissive walk (which lists surfaces as they come): a
  // sprite, a trail of two points, a sprite.
  const FlatGraph graph(1, 1, white);
  DefBuilder plain;
  AddQuadElem(plain, FX_ELEM_TYPE_SPRITE, graph).flags2 = FX_ELEM2_EMISSIVE_A;
  plain.Build();
  // The emissive walk needs this flag on the definition as well as the element's flags2; with
  // either missing the element is not drawn there.
  plain.def.flags = 0x10;
  FxTrailVertex tmpl[2] = {{{-1, 0}, {0, 1}, 0, 0, {0, 0}}, {{1, 0}, {0, 1}, 0, 1, {0, 0}}};
  uint16_t inds[2] = {0, 1};
  FxTrailDef trailDef{};
  trailDef.repeatDistance = 100;
  trailDef.endValues[0] = trailDef.endValues[1] = FX_TRAIL_NO_END;
  trailDef.vertCount = 2;
  trailDef.verts = reinterpret_cast<uint8_t*>(tmpl);
  trailDef.indCount = 2;
  trailDef.inds = inds;
  DefBuilder trailed;
  EffectElemDef& t = AddQuadElem(trailed, FX_ELEM_TYPE_TRAIL, graph);
  t.flags2 = FX_ELEM2_EMISSIVE_A;
  t.extra = reinterpret_cast<uint8_t*>(&trailDef);
  trailed.Build(100000);
  trailed.def.flags = 0x10;
  FxEffect* first = PlayAndCreate(&plain.def);
  FxEffect* trail = PlayAndCreate(&trailed.def);
  FxEffect* second = PlayAndCreate(&plain.def);
  ASSERT_TRUE(first && trail && second);
  // The trail is created together with the effect; the test only replaces its points.
  ASSERT_NE(trail->firstTrail, FX_HANDLE_NONE);
  FxTrail* tr = &sys->trails[trail->firstTrail / FX_TRAIL_HANDLE_SCALE];
  // Two points of our own in place of what the update would spawn.
  tr->firstElem = 300 * FX_TRAIL_ELEM_HANDLE_SCALE;
  tr->lastElem = 301 * FX_TRAIL_ELEM_HANDLE_SCALE;
  for (uint32_t i = 0; i < 2; ++i) {
    FxTrailElem& p = sys->trailElems[300 + i];
    p = FxTrailElem{};
    // Puts both points 50 units along the view axis, 10 units apart sideways, so the ribbon is in
    // front of the viewer.
    p.origin[0] = 50;
    p.origin[1] = 10.0f * static_cast<float>(i);
    p.spawnTime = 100;
    p.sequence = 1;
    p.basis[0][2] = 127;
    p.next = i == 0 ? 301 * FX_TRAIL_ELEM_HANDLE_SCALE : FX_HANDLE_NONE;
  }
  const std::vector<GfxCodeMeshSurf> surfs = Draw(kEmissive, 200);
  // The two sprites share a definition and a material, yet they stay separate surfaces because the
  // trail effect lies between them.
  ASSERT_EQ(surfs.size(), 3u);
  // The sprites' vertices come first (0-3, 4-7), the trail's after them (8-11).
  EXPECT_EQ(surfs[0].baseVertex + surfs[0].indices[0], 0u) << "first";
  EXPECT_GE(surfs[1].baseVertex + surfs[1].indices[0], 8u) << "then the trail";
  EXPECT_EQ(surfs[1].triCount, 2u);
  EXPECT_EQ(surfs[2].baseVertex + surfs[2].indices[0], 4u) << "then the second";
}

// The quad is moved toward the viewer by the sphere's radius, but no nearer than 5 units. At
// distance 10, radius 2 gives 10 - 2 = 8, while radius 20 would put it behind the viewer and is
// held at 5.
TEST_F(FxDrawWalkTest, ASphereSpriteLargerThanItsDistanceIsDrawnInFrontOfTheViewer) {
  struct Case {
    const char* name;
    float size;
    float wantX;  // the quad's centre along the view
  };
  // The element sits at x = 10 on the view axis (effect at (10, 20, 30) moved to (10, 0, 0)).
  const Case cases[] = {
      {"radius 20 > 10 - 5: 5 units in front of the viewer", 20, 5},
      {"radius 2: moved 2 toward the viewer", 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DefBuilder b;
    const FlatGraph graph(c.size, c.size, white);
    AddQuadElem(b, FX_ELEM_TYPE_SPHERE_SPRITE, graph);
    FxEffect* effect = PlayAndCreate(b.Build());
    ASSERT_NE(effect, nullptr);
    // The effect's position is taken off again: (10, 20, 30) + (0, -20, -30) = (10, 0, 0).
    const float local[3] = {0, -20, -30};
    std::memcpy(FirstElem(effect)->origin, local, sizeof(local));
    const std::vector<GfxCodeMeshSurf> surfs = Draw(kTrans, 200);
    ASSERT_EQ(surfs.size(), 1u);
    EXPECT_EQ(surfs[0].argCount, 1u) << "every sphere sprite is its own surface with its argument";
    float centre = 0;
    for (uint32_t i = 0; i < 4; ++i) centre += Vert(kTrans, i).position[0] / 4;
    EXPECT_NEAR(centre, c.wantX, 1e-4f);
  }
}

TEST_F(FxDrawWalkTest, ATailBehindEndsAtTheElementAndStartsTwiceItsLengthBack) {
  DefBuilder b;
  const FlatGraph graph(1, 10, white);
  EffectElemDef& e = AddQuadElem(b, FX_ELEM_TYPE_TAIL_BEHIND, graph);
  // Without this flag the length of 10 would not count separately from the width of 1.
  e.flags |= FX_ELEM_SEPARATE_SIZE_1;
  FxEffect* effect = PlayAndCreate(b.Build());
  ASSERT_NE(effect, nullptr);
  FxElem* elem = FirstElem(effect);
  std::memset(elem->origin, 0, sizeof(elem->origin));
  // The tail is laid along the direction of travel, so the velocity is set whole to leave one
  // clean axis.
  elem->velocity[0] = elem->velocity[1] = 0;
  elem->velocity[2] = 100;  // travelling up
  // Seen from the side, level with the quad's centre (10, 20, 20).
  sys->cullView.origin[0] = -100;
  sys->cullView.origin[1] = sys->cullView.origin[2] = 20;
  ASSERT_EQ(Draw(kTrans, 200).size(), 1u);
  // Up the quad is the travel (0, 0, 1), across it eye x travel = (0, 1, 0), half width 1, half
  // length 10: from z = 10 to the element at z = 30; the normal is across x travel = (1, 0, 0).
  const float corners[4][3] = {{10, 19, 10}, {10, 19, 30}, {10, 21, 30}, {10, 21, 10}};
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    FxCodeMeshVertex want{};
    std::memcpy(want.position, corners[i], sizeof(corners[i]));
    std::memcpy(want.colour, white, sizeof(white));
    want.texCoord = Tex(uv[i][0], uv[i][1]);
    want.normal = Packed(1023, 511, 511);
    want.tangent = Packed(511, 1023, 511);
    ExpectVertex(Vert(kTrans, static_cast<uint32_t>(i)), want, i);
  }
}

TEST_F(FxDrawWalkTest, AtlasFramesFollowAgeLifeAndTheirFlags) {
  struct Case {
    const char* name;
    uint8_t flags, fps, loops, cols, rows;
    uint16_t frames;
    float age, lifeFraction;
    float u0, v0, du, dv, blend;
  };
  // At 10 frames a second 250 ms is frame 2.5: cell 2 with blend 0.5. In a 2 x 2 atlas cell 2 is
  // column 0, row 1, so it starts at (0, 0.5). At 450 ms frame 4.5 is past the only loop, so the
  // last cell is held and nothing is left to blend to.
  const Case cases[] = {
      {"one frame: the whole texture", 0, 10, 1, 2, 2, 1, 250, 0.25f, 0, 0, 1, 1, 0},
      {"10 frames/s at 250 ms: frame 2, blend 0.5", 0, 10, 1, 2, 2, 4, 250, 0.25f, 0, 0.5f, 0.5f, 0.5f, 0.5f},
      {"stop after one loop: frame 3 held", FX_ATLAS_STOP, 10, 1, 2, 2, 4, 450, 0.45f, 0.5f, 0.5f, 0.5f, 0.5f, 0},
      {"looping on: frame 5 of 4 is frame 1", 0, 10, 2, 2, 2, 4, 550, 0.55f, 0.5f, 0, 0.5f, 0.5f, 0.5f},
      {"over the life: 4 x 0.6 = 2.4", FX_ATLAS_OVER_LIFE, 0, 1, 1, 1, 4, 600, 0.6f, 0, 0.5f, 0.5f, 0.5f, 0.4f},
      {"shader steps: whole texture, blend the frame", FX_ATLAS_SHADER_STEPS, 10, 1, 2, 2, 4, 250, 0.25f, 0, 0, 1, 1,
       2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectElemDef e{};
    e.atlasFlags = c.flags;
    e.atlasFps = c.fps;
    e.atlasLoops = c.loops;
    // The definition holds the logarithm of the columns and rows, so 2 columns are stored as 1.
    e.atlasColsLog2 = c.cols == 2 ? 1 : 0;
    e.atlasRowsLog2 = c.rows == 2 ? 1 : 0;
    e.atlasFrameCount = c.frames;
    // The case that runs over the life lists 1 by 1 but is laid out as 2 x 2 too, which is why it
    // expects cells of half the texture.
    if (c.cols == 1 && c.frames == 4) e.atlasColsLog2 = 1, e.atlasRowsLog2 = 1;
    FxElem elem{};
    FxDrawState state{};
    state.elemDef = &e;
    state.elem = &elem;
    state.age = c.age;
    state.lifeFraction = c.lifeFraction;
    FxAtlasFrame f;
    FX_ComputeAtlasFrame(&state, &f);
    // The state needs only the element, its definition, the age and the life fraction for this;
    // nothing is played or drawn.
    EXPECT_NEAR(f.u0, c.u0, 1e-6f);
    EXPECT_NEAR(f.v0, c.v0, 1e-6f);
    EXPECT_NEAR(f.du, c.du, 1e-6f);
    EXPECT_NEAR(f.dv, c.dv, 1e-6f);
    EXPECT_NEAR(f.blend, c.blend, 1e-5f);
  }
}

TEST_F(FxDrawWalkTest, TheNextAtlasCellIsItsOffset) {
  EffectElemDef e{};
  e.atlasFps = 10;
  e.atlasLoops = 1;
  e.atlasColsLog2 = 1;
  e.atlasRowsLog2 = 1;
  e.atlasFrameCount = 4;
  FxElem elem{};
  FxDrawState state{};
  state.elemDef = &e;
  state.elem = &elem;
  state.age = 150;  // frame 1 at (0.5, 0); next frame 2 at (0, 0.5)
  FxAtlasFrame f;
  FX_ComputeAtlasFrame(&state, &f);
  // The next cell is given relative to the current one, so stepping from the end of a row to the
  // start of the next makes u negative: 0 - 0.5 = -0.5, and v is 0.5 - 0 = 0.5.
  EXPECT_FLOAT_EQ(f.nextU, -0.5f);
  EXPECT_FLOAT_EQ(f.nextV, 0.5f);
}

// The state receives clamped values while the function returns the raw fraction, so a caller can
// still tell how far past its life an element is. At 1600 the age is 1500: 1.5 is returned, and
// the state holds fraction 1 and age 990.
TEST_F(FxDrawWalkTest, TheDrawnAgeStopsShortOfTheLifespan) {
  struct Case {
    int32_t drawTime;
    float age, fraction, unclamped;
  };
  // Life 1000 ms from spawn time 100.
  const Case cases[] = {{600, 500, 0.5f, 0.5f}, {1100, 990, 1.0f, 1.0f}, {1600, 990, 1.0f, 1.5f}};
  EffectElemDef e{};
  e.lifeBase = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawTime);
    FxDrawState state{};
    state.elemDef = &e;
    state.drawTime = c.drawTime;
    EXPECT_FLOAT_EQ(FX_SetupElemTime(&state, 100), c.unclamped);
    EXPECT_FLOAT_EQ(state.age, c.age);
    EXPECT_FLOAT_EQ(state.lifeFraction, c.fraction);
    EXPECT_FLOAT_EQ(state.lifespan, 1000);
  }
}

// Each range is a start and a length, not a start and an end. Fading out over {100, 200} at
// distance 200 gives 1 - (200 - 100) / 200 = 0.5 and reaches 0 at 300. With both ranges at 250,
// out gives 0.25 and in gives 150 / 400 = 0.375, and the smaller wins. A length of 0 means no
// fade.
TEST_F(FxDrawWalkTest, DistanceFadesAndTheAlphaCutOff) {
  struct Case {
    const char* name;
    float ranges[4];
    float distance;
    float fade;
  };
  const Case cases[] = {
      {"no ranges: 1 near", {0, 0, 0, 0}, 1, 1},
      {"no ranges: 1 far", {0, 0, 0, 0}, 100000, 1},
      {"fading out, half way", {100, 200, 0, 0}, 200, 0.5f},
      {"faded out", {100, 200, 0, 0}, 300, 0},
      {"before the out range", {100, 200, 0, 0}, 50, 1},
      {"fading in, a quarter", {0, 0, 100, 400}, 200, 0.25f},
      {"before the in range", {0, 0, 100, 400}, 50, 0},
      {"in and out: the smaller", {100, 200, 100, 400}, 250, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectElemDef e{};
    std::memcpy(e.fadeRanges, c.ranges, sizeof(c.ranges));
    FxDrawState state{};
    state.elemDef = &e;
    state.view = &sys->cullView;
    // Only x is set and the viewer stands at the origin, so x is the distance.
    state.position[0] = c.distance;
    FX_ComputeDistanceFade(&state);
    EXPECT_NEAR(state.distanceFade, c.fade, 1e-6f);
  }
}

TEST_F(FxDrawWalkTest, WithCutOffZeroAFadeOfZeroIsCulledAndAnyMoreDrawn) {
  struct Case {
    float distance;
    bool culled;
  };
  // Fading out from 0 over 1000 units: fade 0 at 1000, 0.001 at 999.
  const Case cases[] = {{1000, true}, {999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    DefBuilder b;
    // White has alpha 1, so the distance fade alone decides whether the element is culled.
    const FlatGraph graph(1, 1, white);
    EffectElemDef& e = AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph);
    e.fadeRanges[1] = 1000;
    FxEffect* effect = PlayAndCreate(b.Build());
    ASSERT_NE(effect, nullptr);
    FxDrawState state{};
    state.system = sys;
    state.effect = effect;
    state.elemDef = &e;
    state.view = &sys->cullView;
    state.position[0] = c.distance;
    // The alpha test reads the colour through this sampler, so it has to be started before the
    // call.
    FX_BeginVisualSample(&e, effect, 0, 0, &state.sampler);
    EXPECT_EQ(FX_CullElemByAlpha(&state), c.culled);
    // The reset comes at the end of each pass, so the first case uses the framework's own SetUp
    // and the last leaves the fixture ready for its TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(FxDrawWalkTest, FrustumCullingFollowsItsSetting) {
  DefBuilder b;
  const FlatGraph graph(1, 1, white);
  AddQuadElem(b, FX_ELEM_TYPE_SPRITE, graph);
  ASSERT_NE(PlayAndCreate(b.Build()), nullptr);
  // One plane facing away from the effect at (10, 20, 30).
  sys->cullView.planeCount = 1;
  // This plane keeps x <= 0 and the effect is at x = 10, farther outside than a sprite of size 1
  // reaches.
  sys->cullView.planes[0] = {{-1, 0, 0}, 0};
  EXPECT_EQ(Draw(kTrans, 200).size(), 0u) << "outside the plane";
  // Only the setting changes between the two draws, and the same effect then appears.
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_CULL), false);
  EXPECT_EQ(Draw(kTrans, 200).size(), 1u) << "culling off";
}

TEST_F(FxDrawWalkTest, CapsulesAgainstPlanes) {
  struct Case {
    const char* name;
    float centre[3], axis[3];
    float halfLength, radius;
    bool outside;
  };
  const FxViewPlane plane = {{1, 0, 0}, 0};  // keeps x >= 0
  // A capsule reaches toward the plane by its half length times the axis's share along the normal,
  // plus its radius. Lying along the normal at x = -4 it reaches -4 + 5 + 0.5 = 1.5 and counts as
  // inside; at x = -6 it reaches -0.5 and is outside. Across the normal only the radius helps: -1
  // + 2 = 1.
  const Case cases[] = {
      {"wholly behind", {-20, 0, 0}, {0, 0, 1}, 5, 2, true},
      {"radius reaches over", {-1, 0, 0}, {0, 0, 1}, 5, 2, false},
      {"along the normal, its end reaches over", {-4, 0, 0}, {1, 0, 0}, 5, 0.5f, false},
      {"along the normal, short of it", {-6, 0, 0}, {1, 0, 0}, 5, 0.5f, true},
      {"in front", {10, 0, 0}, {0, 1, 0}, 5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FX_CapsuleOutsidePlanes(&plane, 1, c.centre, c.axis, c.halfLength, c.radius), c.outside);
  }
}

TEST_F(FxDrawWalkTest, OcclusionVisibilityEasesTowardItsTarget) {
  struct Case {
    const char* name;
    float current, target;
    int32_t frame, in, out;
    float want;
  };
  // Each frame moves the value by frame time / fade time: 25 / 100 = 0.25 fading in and 25 / 50 =
  // 0.5 fading out, stopping at the target. A fade time of 0 goes straight to the target, so
  // nothing is divided by zero.
  const Case cases[] = {
      {"fade-in 0 jumps", 0, 1, 16, 0, 100, 1},
      {"fade-in over 100 ms, one 25 ms frame", 0, 1, 25, 100, 100, 0.25f},
      {"never past the target", 0.9f, 1, 50, 100, 100, 1},
      {"fading out", 1, 0, 25, 100, 50, 0.5f},
      {"fade-out 0 drops", 1, 0.2f, 25, 100, 0, 0.2f},
      {"a frame time below 1 holds", 0.5f, 1, 0, 100, 100, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call takes the fade times before the frame time, while the table lists the frame time
    // first.
    EXPECT_FLOAT_EQ(R_ApproachVisibility(c.current, c.target, c.in, c.out, c.frame), c.want);
  }
}

TEST_F(FxDrawWalkTest, TheRotationPolynomialFollowsTheCircle) {
  // Angles are in whole turns. The values below 0 and above 1 check that the angle is brought back
  // into one turn before the polynomial is used, since that can only fit a limited range.
  const float turns[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.75f, -0.3f, 3.2f};
  for (float t : turns) {
    SCOPED_TRACE(t);
    float s, c;
    FX_SinCos2Pi(t, &s, &c);
    EXPECT_NEAR(s, std::sin(2 * 3.14159265358979 * t), 2e-4);
    EXPECT_NEAR(c, std::cos(2 * 3.14159265358979 * t), 2e-4);
  }
}

TEST_F(FxDrawWalkTest, AFlareIsAScreenQuadAroundItsProjectedPosition) {
  struct Case {
    const char* name;
    float position[3];
    float positionScale;
    int stream;
    bool drawn;
    float centre[2];
  };
  // The projection divides by the depth along the view, so positions at depth 0 or behind the
  // viewer must be refused. For (100, 10, 20), 10 to the left and 20 up at depth 100, the centre
  // is (-0.1, 0.2).
  const Case cases[] = {
      {"ahead: at (-x / z, y / z)", {100, 10, 20}, 1, kEmissive, true, {-0.1f, 0.2f}},
      {"position scale -1 mirrors it through the centre", {100, 10, 20}, -1, kEmissive, true, {0.1f, -0.2f}},
      {"behind the viewer", {-100, 10, 20}, 1, kEmissive, false, {}},
      {"at the viewer's depth", {0, 10, 20}, 1, kEmissive, false, {}},
      {"not in the translucent walk", {100, 10, 20}, 1, kTrans, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DefBuilder b;
    const FlatGraph graph(2, 2, white);
    EffectElemDef& e = AddQuadElem(b, FX_ELEM_TYPE_FLARE, graph);
    e.flags2 = FX_ELEM2_EMISSIVE_A;
    FxFlareDef flare{};
    flare.positionScale = c.positionScale;
    flare.widthBase = 1;
    // The element only points at the flare's definition, which stays alive to the end of this pass
    // and so through the draw.
    e.extra = reinterpret_cast<uint8_t*>(&flare);
    const EffectDef* def = b.Build();
    b.def.flags = 0x10;
    FxEffect* effect = PlayAndCreate(def);
    ASSERT_NE(effect, nullptr);
    // Takes off the effect's origin, so the element ends up at the case's position in the world.
    for (int k = 0; k < 3; ++k) FirstElem(effect)->origin[k] = c.position[k] - kOrigin[k];
    if (c.stream == kTrans) e.flags2 = 0;  // the translucent walk takes it, but flares draw there nothing
    EXPECT_TRUE(Draw(c.stream, 200).empty()) << "flares list no code-mesh surfaces";
    uint32_t count = 0;
    // Flares have their own element list and their own vertex stream, read below through
    // R_FLARE_STREAM.
    const GfxFlareElem* elems = R_GetFlareElems(&count);
    ASSERT_EQ(count, c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(elems[0].triCount, 2u);
    EXPECT_EQ(elems[0].material, &material.material);
    // Half sizes 2 at depth 100 with tangents 1: corner offsets (0.02, 0.02) and (-0.02, 0.02).
    const float cx = c.centre[0], cy = c.centre[1];
    const float want[4][2] = {{cx + 0.02f, cy + 0.02f}, {cx + 0.02f, cy - 0.02f}, {cx - 0.02f, cy - 0.02f}, {cx - 0.02f, cy + 0.02f}};
    // The corners start at the upper right here, not at the lower left as a sprite's do, so the
    // texture coordinates follow a different order.
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const FxCodeMeshVertex& v = Vert(R_FLARE_STREAM, i);
      EXPECT_NEAR(v.position[0], want[i][0], 1e-5f);
      EXPECT_NEAR(v.position[1], want[i][1], 1e-5f);
      EXPECT_EQ(v.position[2], 1.0f);
      EXPECT_EQ(v.texCoord, Tex(uv[i][0], uv[i][1]));
    }
  }
}

TEST_F(FxDrawWalkTest, FlareCurvesInterpolateAndClamp) {
  // A count of 4 means four segments and so five values. 0.6 x 4 = 2.4 lies 0.4 into segment 2,
  // between 0.5 and 1: 0.5 + 0.4 x 0.5 = 0.7. For -0.5 the first segment extended gives 0 - 2 x
  // 0.25 = -0.5, which is clamped to 0.
  const float values[5] = {0, 0.25f, 0.5f, 1.0f, 1.0f};
  struct Case {
    float s, want;
  };
  // Count 4 at 0.6: segment 2, 0.4 of the way; below 0 the first segment is extended, then clamped.
  const Case cases[] = {{0.6f, 0.7f}, {0.0f, 0.0f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {0.125f, 0.125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_NEAR(FX_FlareCurve(values, 4, c.s), c.want, 1e-6f);
  }
}

}  // namespace
