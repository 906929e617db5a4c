/*
 * Tests the geometry that quads, sprites and post lights write into a code mesh stream. The
 * fixture opens the mesh before drawing, and Surfs closes it before handing over the surfaces, so
 * nothing more can be drawn after that call. Vertices are then read from the test's own buffers.
 * The sprite list lives outside the fixture and is cleared before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "fx/fx_draw.h"
#include "fx/fx_sight.h"
#include "render/draw/r_code_mesh.h"
#include "fx/fx_test_stream.h"

namespace {

// The emissive stream, as 'fx verts' writes the frame's lists into it.
constexpr int kStream = 1;

class FxDrawListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1;  // forward x, left y, up z
    // A tangent of 1 makes the view's half-width equal to the distance, so the expected sizes need
    // no further scale.
    view.tanHalfFov[0] = view.tanHalfFov[1] = 1;
    FX_ClearSprites();
    Begin();
  }
  void TearDown() override {
    End();
    FX_ClearSprites();
  }
  void Begin() {
    ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_EMISSIVE, kStream, &ctx.mesh));
    ctx.view = &view;
  }
  void End() {
    // Surfs may have closed the mesh already. The null pointer it leaves makes the second call
    // from TearDown do nothing.
    if (ctx.mesh) R_EndCodeMesh(ctx.mesh, R_CODE_MESH_OWNER_EMISSIVE);
    ctx.mesh = nullptr;
  }
  static void ExpectVec(const float* got, float x, float y, float z) {
    EXPECT_NEAR(got[0], x, 1e-4f);
    EXPECT_NEAR(got[1], y, 1e-4f);
    EXPECT_NEAR(got[2], z, 1e-4f);
  }
  const FxCodeMeshVertex& Vert(uint32_t v) const { return buffers->Vertex(kStream, v); }
  std::vector<GfxCodeMeshSurf> Surfs() {
    End();
    return TestCodeMeshBuffers::TakeSurfs(kStream);
  }
  std::unique_ptr<TestCodeMeshBuffers> buffers = std::make_unique<TestCodeMeshBuffers>();
  TestEffectMaterial material;
  FxMeshContext ctx{};
  FxView view{};
  const float white[4] = {1, 1, 1, 1};
};

TEST_F(FxDrawListsTest, AQuadIsFourCornersWithTheirTextureRectangle) {
  const float normal[3] = {-1, 0, 0}, origin[3] = {10, 0, 0}, right[3] = {0, -5, 0}, up[3] = {0, 0, 2};
  FX_DrawQuad(&ctx, &material.material, normal, origin, right, up, white, 0.25f, 0.5f, 0.75f, 1.0f);
  const std::vector<GfxCodeMeshSurf> surfs = Surfs();
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(surfs[0].triCount, 2u);
  // The two triangles share the diagonal from corner 0 to corner 2.
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  // The corners go round from origin + right + up: (10, 0, 0) + (0, -5, 0) + (0, 0, 2) = (10, -5,
  // 2). The texture corners below follow the same order.
  const float corners[4][3] = {{10, -5, 2}, {10, 5, 2}, {10, 5, -2}, {10, -5, -2}};
  const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const FxCodeMeshVertex& v = Vert(i);
    ExpectVec(v.position, corners[i][0], corners[i][1], corners[i][2]);
    EXPECT_FLOAT_EQ(v.atlasBlend, 1.0f);
    // The low 16 bits hold u and the high 16 bits hold v, each as a half float.
    EXPECT_FLOAT_EQ(Math_HalfToFloat(static_cast<uint16_t>(v.texCoord & 0xFFFF)), uv[i][0]);
    EXPECT_FLOAT_EQ(Math_HalfToFloat(static_cast<uint16_t>(v.texCoord >> 16)), uv[i][1]);
    const float negNormal[3] = {1, 0, 0}, negRight[3] = {0, 1, 0};  // the right half-axis clamped to unit
    EXPECT_EQ(v.normal, FX_PackVec1010102(negNormal));
    EXPECT_EQ(v.tangent, FX_PackVec1010102(negRight));
  }
}

TEST_F(FxDrawListsTest, SpriteSizesFollowDistanceAndTheMinimumScreenSize) {
  struct Case {
    const char* name;
    FxSprite sprite;
    bool drawn;
    float halfSize;
    float z;
  };
  // The minimum follows the same formula as the first case. At distance 100 a fraction of 0.5
  // needs 2 x 100 x 0.5 = 100, so size 10 grows to 100; a fraction of 0.01 needs only 2, so size
  // 10 stays.
  const Case cases[] = {
      {"per unit of distance: 2 x 100 x 0.01 x tangent", {nullptr, {100, 0, 0}, {}, 0, 0.01f, 2}, true, 2, 0},
      {"grown to the minimum screen size", {nullptr, {100, 0, 0}, {}, 0.5f, 10, 0}, true, 100, 0},
      {"large enough already", {nullptr, {100, 0, 0}, {}, 0.01f, 10, 0}, true, 10, 0},
      {"lifted by its size", {nullptr, {100, 0, 0}, {}, 0, 3, 1}, true, 3, 3},
      {"behind the view", {nullptr, {-100, 0, 0}, {}, 0, 0.01f, 2}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // The mesh must be closed before its buffers go, and the old buffers are destroyed before new
    // ones are made, so two sets never exist together. New buffers put each case's first vertex at
    // 0 again.
    buffers.reset();
    buffers = std::make_unique<TestCodeMeshBuffers>();
    SetUp();
    FxSprite sprite = c.sprite;
    sprite.material = &material.material;
    FX_AddSprite(&sprite);
    FX_DrawSprites(&ctx, &view);
    ASSERT_EQ(Surfs().size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    // Corners 0 and 2 are opposite each other, so these two checks fix the whole square.
    ExpectVec(Vert(0).position, 100, -c.halfSize, c.z + c.halfSize);
    ExpectVec(Vert(2).position, 100, c.halfSize, c.z - c.halfSize);
  }
}

TEST_F(FxDrawListsTest, PostLightsAreCapsulesAndAFullStreamEndsTheList) {
  FxPostLightList list{};
  Material* m = &material.material;
  list.lights[0] = {{0, 0, 0}, {0, 0, 0.001f}, 4, {1, 0, 0, 1}, 0, m};  // too short: skipped
  list.lights[1] = {{0, 0, 0}, {100, 0, 0}, 4, {1, 0, 0, 1}, 0, m};
  list.lights[2] = {{0, 0, 50}, {0, 0, 150}, 2, {0, 1, 0, 1}, 0, m};
  list.lights[3] = {{0, 0, 50}, {0, 0, 150}, 2, {0, 1, 0, 1}, 0, m};
  list.count = 4;
  End();
  buffers.reset();
  // A capsule takes 16 vertices, so two use 32 of the 40 and a third would need 48. With the short
  // light skipped, only lights 1 and 2 are drawn.
  buffers = std::make_unique<TestCodeMeshBuffers>(40);  // room for two
  Begin();
  FX_DrawPostLights(&ctx, &list);
  // Surfs sets the context's pointer to null, so the mesh is kept here for reading the arguments
  // afterwards.
  GfxCodeMesh* mesh = ctx.mesh;
  const std::vector<GfxCodeMeshSurf> surfs = Surfs();
  ASSERT_EQ(surfs.size(), 2u);
  const GfxCodeMeshSurf& s = surfs[0];
  EXPECT_EQ(s.triCount, 28u);
  ASSERT_EQ(s.argCount, 2u);
  const float* args = R_GetCodeMeshArg(mesh, s.firstArg);
  // For radius 4 and length 100 these are 1 / radius = 0.25, the length, and 1 / length squared =
  // 0.0001.
  EXPECT_FLOAT_EQ(args[3], 0.25f);
  EXPECT_FLOAT_EQ(args[4], 100);
  EXPECT_FLOAT_EQ(args[7], 1.0f / 10000);
  const std::vector<uint32_t> indices = TestCodeMeshBuffers::SurfIndices(s);
  for (uint32_t i : indices) EXPECT_LT(i, 16u);
  EXPECT_EQ(surfs[1].baseVertex + surfs[1].indices[0], 16u) << "the second capsule starts after the first";
  for (uint32_t k = 0; k < 16; ++k) {
    const float* p = Vert(k).position;
    EXPECT_NEAR(p[0], k < 8 ? -4.0f : 4.0f, 1e-4f) << "each ring a radius behind or ahead of the start";
    // The corners lie outside the radius so that the flat sides do not cut into the round shape:
    // an eight-sided ring with corners at 5.66 has its sides about 5.23 from the axis, still
    // beyond 4.
    EXPECT_NEAR(std::sqrt(p[1] * p[1] + p[2] * p[2]), 4 * std::sqrt(2.0f), 1e-3f) << "at radius x root 2";
    EXPECT_FLOAT_EQ(Vert(k).colour[0], 1);
  }
  // Every triangle has a non-zero area.
  for (int t = 0; t < 28; ++t) {
    const float* a = Vert(indices[3 * t]).position;
    const float* b = Vert(indices[3 * t + 1]).position;
    const float* c = Vert(indices[3 * t + 2]).position;
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float cx = ab[1] * ac[2] - ab[2] * ac[1], cy = ab[2] * ac[0] - ab[0] * ac[2], cz = ab[0] * ac[1] - ab[1] * ac[0];
    // The cross product of two edges has twice the triangle's area as its length, so a squared
    // length near zero would reveal a collapsed triangle or a repeated index.
    EXPECT_GT(cx * cx + cy * cy + cz * cz, 1e-3f) << "triangle " << t;
  }
}

}  // namespace
