#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/math_half.h"
#include "fx/fx_draw.h"
#include "fx/fx_sight.h"
#include "render/draw/r_code_mesh.h"

namespace {

// A stream of a fixed vertex capacity that keeps what the drawing writes.
struct TestStream {
  std::vector<FxCodeMeshVertex> verts;
  std::vector<uint16_t> indices;
  std::vector<GfxCodeMeshSurf> surfs;
  size_t used = 0, usedIndices = 0;
  float view[3] = {0, 0, 0};
};

bool Reserve(void* context, int vertexCount, int indexCount, GfxCodeMeshReservation* out) {
  TestStream* s = static_cast<TestStream*>(context);
  if (s->used + vertexCount > s->verts.size()) return false;
  out->baseVertex = static_cast<uint32_t>(s->used);
  out->indexCount = static_cast<uint32_t>(indexCount);
  out->indices = &s->indices[s->usedIndices];
  s->used += vertexCount;
  s->usedIndices += indexCount;
  return true;
}
void* Vertex(void* context, uint32_t v) { return &static_cast<TestStream*>(context)->verts[v]; }
void AddSurf(void* context, const GfxCodeMeshSurf* surf) { static_cast<TestStream*>(context)->surfs.push_back(*surf); }
const float* ViewOrigin(void* context) { return static_cast<TestStream*>(context)->view; }
const FxRendererRow kRow = {Reserve, Vertex, AddSurf, ViewOrigin, nullptr, nullptr};

class FxDrawListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FX_OverrideRendererRow(&kRow);
    stream = TestStream{};
    stream.verts.resize(64);
    stream.indices.resize(512);
    view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1;  // forward x, left y, up z
    view.tanHalfFov[0] = view.tanHalfFov[1] = 1;
    FX_ClearSprites();
  }
  void TearDown() override {
    FX_OverrideRendererRow(nullptr);
    FX_ClearSprites();
  }
  static void ExpectVec(const float* got, float x, float y, float z) {
    EXPECT_NEAR(got[0], x, 1e-4f);
    EXPECT_NEAR(got[1], y, 1e-4f);
    EXPECT_NEAR(got[2], z, 1e-4f);
  }
  TestStream stream;
  FxView view{};
  const float white[4] = {1, 1, 1, 1};
};

TEST_F(FxDrawListsTest, AQuadIsFourCornersWithTheirTextureRectangle) {
  const float normal[3] = {-1, 0, 0}, origin[3] = {10, 0, 0}, right[3] = {0, -5, 0}, up[3] = {0, 0, 2};
  FX_DrawQuad(&stream, nullptr, normal, origin, right, up, white, 0.25f, 0.5f, 0.75f, 1.0f);
  ASSERT_EQ(stream.surfs.size(), 1u);
  EXPECT_EQ(stream.surfs[0].indexCount, 6u);
  EXPECT_EQ(std::vector<uint16_t>(stream.indices.begin(), stream.indices.begin() + 6),
            (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
  const float corners[4][3] = {{10, -5, 2}, {10, 5, 2}, {10, 5, -2}, {10, -5, -2}};
  const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const FxCodeMeshVertex& v = stream.verts[i];
    ExpectVec(v.position, corners[i][0], corners[i][1], corners[i][2]);
    EXPECT_FLOAT_EQ(v.atlasBlend, 1.0f);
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
    SetUp();
    FX_AddSprite(&c.sprite);
    FX_DrawSprites(&stream, &view);
    ASSERT_EQ(stream.surfs.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    ExpectVec(stream.verts[0].position, 100, -c.halfSize, c.z + c.halfSize);
    ExpectVec(stream.verts[2].position, 100, c.halfSize, c.z - c.halfSize);
  }
}

TEST_F(FxDrawListsTest, PostLightsAreCapsulesAndAFullStreamEndsTheList) {
  FxPostLightList list{};
  list.lights[0] = {{0, 0, 0}, {0, 0, 0.001f}, 4, {1, 0, 0, 1}, 0, nullptr};  // too short: skipped
  list.lights[1] = {{0, 0, 0}, {100, 0, 0}, 4, {1, 0, 0, 1}, 0, nullptr};
  list.lights[2] = {{0, 0, 50}, {0, 0, 150}, 2, {0, 1, 0, 1}, 0, nullptr};
  list.lights[3] = {{0, 0, 50}, {0, 0, 150}, 2, {0, 1, 0, 1}, 0, nullptr};
  list.count = 4;
  stream.verts.resize(40);  // room for two
  FX_DrawPostLights(&stream, &list);
  ASSERT_EQ(stream.surfs.size(), 2u);
  const GfxCodeMeshSurf& s = stream.surfs[0];
  EXPECT_STREQ(s.name, "PostLight");
  EXPECT_EQ(s.indexCount, 84u);
  EXPECT_FLOAT_EQ(s.args[3], 0.25f);
  EXPECT_FLOAT_EQ(s.args[4], 100);
  EXPECT_FLOAT_EQ(s.args[7], 1.0f / 10000);
  for (int i = 0; i < 84; ++i) EXPECT_LT(stream.indices[i], 16);
  for (int k = 0; k < 16; ++k) {
    const float* p = stream.verts[k].position;
    EXPECT_NEAR(p[0], k < 8 ? -4.0f : 4.0f, 1e-4f) << "each ring a radius behind or ahead of the start";
    EXPECT_NEAR(std::sqrt(p[1] * p[1] + p[2] * p[2]), 4 * std::sqrt(2.0f), 1e-3f) << "at radius x root 2";
    EXPECT_FLOAT_EQ(stream.verts[k].colour[0], 1);
  }
  // Every triangle has a non-zero area.
  for (int t = 0; t < 28; ++t) {
    const float* a = stream.verts[stream.indices[3 * t]].position;
    const float* b = stream.verts[stream.indices[3 * t + 1]].position;
    const float* c = stream.verts[stream.indices[3 * t + 2]].position;
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float cx = ab[1] * ac[2] - ab[2] * ac[1], cy = ab[2] * ac[0] - ab[0] * ac[2], cz = ab[0] * ac[1] - ab[1] * ac[0];
    EXPECT_GT(cx * cx + cy * cy + cz * cz, 1e-3f) << "triangle " << t;
  }
}

}  // namespace
