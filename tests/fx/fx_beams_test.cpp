/*
 * Queues beams, draws them into a test code mesh for a fixed viewer and checks the resulting
 * surfaces, indices and vertices. A test fills in an FxBeam, hands it to FX_AddBeam and calls
 * Draw, which turns the whole list into a mesh and returns its surfaces; the vertices stay in the
 * buffers for Vert to read. The beam list lives outside the fixture, so it is emptied both before
 * and after each test. Expected positions are worked out by hand from the beam's end points, width
 * and segment count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "fx/fx_beams.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_frame.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_stream.h"

namespace {

// Seen from the origin along +x (left +y, up +z) with tangents 1.
class FxBeamsTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    FX_ClearBeams();
    buffers = std::make_unique<TestCodeMeshBuffers>();
    sys->cullView.tanHalfFov[0] = sys->cullView.tanHalfFov[1] = 1;
    ctx.system = sys;
    ctx.beams = FX_GetBeamList();
    // Only the diagonal is set: ctx starts zeroed, so this makes the identity axes.
    ctx.viewAxis[0][0] = ctx.viewAxis[1][1] = ctx.viewAxis[2][2] = 1;
  }
  void TearDown() override {
    FX_ClearBeams();
    buffers.reset();
    FxSystemTestBase::TearDown();
  }
  FxBeam Beam(const float* start, const float* end) {
    FxBeam b{};
    b.kind = FX_BEAM_TAPERED;
    for (int k = 0; k < 3; ++k) {
      b.start[k] = start[k];
      b.end[k] = end[k];
    }
    for (auto& c : b.colours) c[0] = c[1] = c[2] = c[3] = 1;
    b.width = 2;
    // The meaning depends on the kind: the width at the end for a tapered beam, the amplitude for
    // a noisy one. Equal to width, it gives a ribbon that does not taper.
    b.noiseOrEndWidth = 2;
    b.segmentCount = 1;
    b.material = &material.material;
    return b;
  }
  // The 1 passed to R_BeginCodeMesh is the one the surfaces and vertices are later fetched with.
  // The mesh is ended before its surfaces are taken. Without a mesh the result is empty, as ASSERT
  // cannot be used in a function that returns a value.
  std::vector<GfxCodeMeshSurf> Draw() {
    GfxCodeMesh* mesh = nullptr;
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_EMISSIVE, 1, &mesh));
    if (!mesh) return {};
    FX_DrawBeams(mesh, &ctx);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_EMISSIVE);
    return TestCodeMeshBuffers::TakeSurfs(1);
  }
  const FxCodeMeshVertex& Vert(uint32_t v) const { return buffers->Vertex(1, v); }
  // texCoord packs two half floats: u in the low 16 bits, v in the high 16.
  static float U(const FxCodeMeshVertex& v) { return Math_HalfToFloat(static_cast<uint16_t>(v.texCoord & 0xFFFF)); }
  static float V(const FxCodeMeshVertex& v) { return Math_HalfToFloat(static_cast<uint16_t>(v.texCoord >> 16)); }

  std::unique_ptr<TestCodeMeshBuffers> buffers;
  TestEffectMaterial material;
  FxVertJobContext ctx{};
};

TEST_F(FxBeamsTest, TheFortyNinthBeamOfAFrameIsRefused) {
  const float a[3] = {100, -50, 0}, b[3] = {100, 50, 0};
  const FxBeam beam = Beam(a, b);
  for (int i = 0; i < FX_BEAM_LIMIT; ++i) FX_AddBeam(&beam);
  // Compared as a difference, so warnings counted earlier do not matter. The same beam fills the
  // list, which shows that duplicates are kept.
  const int warned = R_GetWarningCount(FX_WARN_BEAM_LIMIT);
  FX_AddBeam(&beam);
  EXPECT_EQ(FX_GetBeamList()->count, FX_BEAM_LIMIT);
  EXPECT_EQ(R_GetWarningCount(FX_WARN_BEAM_LIMIT), warned + 1);
  FX_ClearFrameLists(0);
  EXPECT_EQ(FX_GetBeamList()->count, 0) << "the frame's start empties the list";
}

TEST_F(FxBeamsTest, ARibbonAcrossTheViewIsItsRingsAndCaps) {
  const float a[3] = {100, 50, 0}, b[3] = {100, -50, 0};  // left to right
  FxBeam beam = Beam(a, b);
  beam.noiseOrEndWidth = 4;  // twice the start width
  beam.texSpread = 0.25f;
  FX_AddBeam(&beam);
  const std::vector<GfxCodeMeshSurf> surfs = Draw();
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].argCount, 2u);
  // Vertex 0 is the start tip, 1 and 2 are ring 0, 3 and 4 are ring 1, and 5 is the end tip. The
  // triangles are the start cap (0, 2, 1), the two halves of the single segment (2, 4, 1 and 1, 4,
  // 3) and the end cap (4, 3, 5).
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]),
            (std::vector<uint32_t>{0, 2, 1, 2, 4, 1, 1, 4, 3, 4, 3, 5}));
  EXPECT_EQ(buffers->VertexCount(1), 6u);
  // Ring 0 at the start, ring 1 at the end; the ribbon spreads up and down the screen.
  EXPECT_NEAR(std::fabs(Vert(1).position[2]), 2, 1e-4f);
  // The width is measured from the centre line to an edge: width 2 puts the edges at z 2 and -2,
  // not 1 and -1.
  EXPECT_NEAR(std::fabs(Vert(2).position[2]), 2, 1e-4f);
  EXPECT_NEAR(std::fabs(Vert(3).position[2]), 4, 1e-4f) << "the end width";
  EXPECT_NEAR(Vert(1).position[1], 50, 1e-3f);
  EXPECT_NEAR(Vert(3).position[1], -50, 1e-3f);
  // texSpread pushes the ring's corners outward along the diagonal: (0, 1) becomes (-0.25, 1.25)
  // and (1, 0) becomes (1.25, -0.25).
  EXPECT_FLOAT_EQ(U(Vert(1)), -0.25f);
  EXPECT_FLOAT_EQ(V(Vert(1)), 1.25f);
  EXPECT_FLOAT_EQ(U(Vert(2)), 1.25f);
  EXPECT_FLOAT_EQ(V(Vert(2)), -0.25f);
  EXPECT_FLOAT_EQ(U(Vert(0)), 0);
  EXPECT_FLOAT_EQ(U(Vert(5)), 1);
  EXPECT_FLOAT_EQ(V(Vert(5)), 1);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(Vert(i).atlasBlend, 1.0f);
    EXPECT_EQ(Vert(i).normal, 0x3FFE7F7Fu);
    EXPECT_EQ(Vert(i).tangent, 0x3F7F7FFEu);
  }
}

TEST_F(FxBeamsTest, BeamsTheViewerCannotSeeAlongAreNotDrawnAndACrossingOneIsClipped) {
  struct Case {
    const char* name;
    float start[3], end[3];
    bool drawn;
    float startX;  // the first ring's distance ahead when drawn
  };
  // The first beam's line passes through the eye, so it has no direction across the view to spread
  // in. The last runs from x -100 to 100 and keeps only the part from x 1 on, so its first ring
  // moves there.
  const Case cases[] = {
      {"straight at the viewer", {100, 0, 0}, {200, 0, 0}, false, 0},
      {"both ends behind", {-100, 50, 0}, {-100, -50, 0}, false, 0},
      {"crossing the viewer's plane: cut at depth 1", {-100, 50, 10}, {100, 50, 10}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run by hand to give each case an empty list and new buffers; otherwise the beam of the case
    // before would be drawn again.
    TearDown();
    SetUp();
    const FxBeam beam = Beam(c.start, c.end);
    FX_AddBeam(&beam);
    const std::vector<GfxCodeMeshSurf> surfs = Draw();
    ASSERT_EQ(surfs.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      // The two vertices lie on either side of the centre line, so their mean is the ring's
      // centre.
      EXPECT_NEAR((Vert(1).position[0] + Vert(2).position[0]) / 2, c.startX, 1e-3f);
    }
  }
}

TEST_F(FxBeamsTest, ANoisyBeamsRingsGoRoundTheOctagon) {
  const float a[3] = {100, 40, 0}, b[3] = {100, -40, 0};
  FxBeam beam = Beam(a, b);
  beam.kind = FX_BEAM_NOISY;
  beam.segmentCount = 8;
  beam.noiseOrEndWidth = 3;  // amplitude
  FX_AddBeam(&beam);
  ASSERT_EQ(Draw().size(), 1u);
  // Ring r's centre leaves the line by 3 x octagon[r]: across the screen (z) and along it (y).
  const float oct[8][2] = {{0, 1}, {0.71f, 0.71f}, {1, 0}, {0.71f, -0.71f}, {0, -1}, {-0.71f, -0.71f}, {-1, 0}, {-0.71f, 0.71f}};
  for (uint32_t r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const FxCodeMeshVertex& left = Vert(1 + 2 * r);
    const FxCodeMeshVertex& right = Vert(2 + 2 * r);
    const float centreY = (left.position[1] + right.position[1]) / 2, centreZ = (left.position[2] + right.position[2]) / 2;
    // The 80 units between the ends over 8 segments put the rings 10 apart. Ring 2 belongs at y
    // 20, and with octagon entry (1, 0) its centre is 3 off in z and 0 in y. Signs are left open
    // by the fabs.
    const float onLine = 40 - 10.0f * static_cast<float>(r);
    EXPECT_NEAR(std::fabs(centreZ), 3 * std::fabs(oct[r][0]), 1e-3f);
    EXPECT_NEAR(std::fabs(centreY - onLine), 3 * std::fabs(oct[r][1]), 1e-3f);
  }
}

TEST_F(FxBeamsTest, AHalfTubeIsSeventeenVerticesARing) {
  const float a[3] = {100, 50, 0}, b[3] = {100, -50, 0};
  FxBeam beam = Beam(a, b);
  beam.tube = 1;
  beam.segmentCount = 2;
  FX_AddBeam(&beam);
  const std::vector<GfxCodeMeshSurf> surfs = Draw();
  ASSERT_EQ(surfs.size(), 1u);
  // Two segments of 16 strips, each strip two triangles: 2 x 16 x 2 x 3 = 192 indices. Three rings
  // of 17 vertices make 51, so a tube has no cap vertices.
  EXPECT_EQ(surfs[0].triCount * 3, 192u);
  EXPECT_EQ(buffers->VertexCount(1), 51u);
  // The middle of each ring bulges toward the viewer by the width, with texture (0.5, 0.5).
  EXPECT_NEAR(Vert(8).position[0], 98, 1e-3f);
  EXPECT_FLOAT_EQ(U(Vert(8)), 0.5f);
  EXPECT_FLOAT_EQ(V(Vert(8)), 0.5f);
}

}  // namespace
