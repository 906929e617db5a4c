/*
 * Checks the front end's support helpers: memory budgets, the clear colour, sphere and light
 * culling, bit clearing, draw surface copying and vertex unpacking. Tests that depend on settings
 * use a fixture that registers them and then change them by hash; the others pass plain data
 * straight to a helper. The clear fog and the warning clock and sink persist between calls, so
 * they are set before the call whose result is checked.
 */
#include "render/frontend/r_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_drawlist.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_xsurface.h"
#include "render/resources/r_resource_dvars.h"

namespace {

class RendererSupportTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_RegisterResourceDvars();
  }
};

TEST_F(RendererSupportTest, ImageBudgetFollowsTheThreeTextureQualities) {
  struct Case {
    int world, models, category8;
    uint64_t bytes;
  };
  // The budget weighs world, models and category8 by 7, 2 and 1 tenths, and qualities 0 to 3 stand
  // for 1500, 900, 400 and 180 MiB. Only the last row gives models and category8 different
  // qualities, so it alone would show those two weights swapped.
  const Case cases[] = {
      {0, 0, 0, 1572864000ull},  // 1500 MiB
      {3, 0, 0, 603979776ull},   // (7 x 180 + 3 x 1500) MiB / 10
      {0, 3, 3, 1157627904ull},  // (7 x 1500 + 3 x 180) MiB / 10
      {1, 2, 3, 763363328ull},   // (7 x 900 + 2 x 400 + 180) MiB / 10 = 728 MiB
  };
  for (const Case& c : cases) {
    Dvar_SetIntByHash(0xE6B7FE18, "", c.world);
    Dvar_SetIntByHash(0x74AC4725, "", c.models);
    Dvar_SetIntByHash(0x5AC2DFA2, "", c.category8);
    EXPECT_EQ(R_GetImageMemoryBudget(), c.bytes) << c.world << c.models << c.category8;
  }
  EXPECT_EQ(R_GetFixedVideoMemoryEstimate(), 641ull * 1024 * 1024);
}

TEST_F(RendererSupportTest, AdapterWithoutDedicatedMemoryTurnsTheVideoMemorySwitchOff) {
  Dvar* sw = Dvar_FindByHash(0x2F6F0B0F);
  ASSERT_NE(sw, nullptr);
  Dvar_SetBool(sw, true);
  // Shared bytes come first, dedicated bytes second. 4 GiB does not fit in 32 bits, hence the
  // 64-bit literal. With dedicated memory present the switch keeps its value.
  R_InitVideoMemoryInfo(1 << 30, 4ull << 30);
  EXPECT_TRUE(Dvar_GetBool(sw));
  EXPECT_EQ(videoSharedMemory, 1ull << 30);
  EXPECT_EQ(videoDedicatedMemory, 4ull << 30);
  R_InitVideoMemoryInfo(1 << 30, 0);
  EXPECT_FALSE(Dvar_GetBool(sw));
}

TEST_F(RendererSupportTest, ClearColourByModeAndFog) {
  GfxClearFog fog = {};
  R_SetClearFog(0, &fog);
  // Filled with nines so that the zeros below prove the colour is written even when the call
  // returns false.
  float c[4] = {9, 9, 9, 9};
  EXPECT_FALSE(R_GetClearColor(c, 0));  // "never"
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[3], 0.0f);

  Dvar_SetIntByHash(0x2381AFE7, "", 3);  // "steady"
  // The setting's alpha is 0, yet the alpha returned is 1: a colour that is cleared to is opaque
  // whatever the setting holds.
  Dvar_SetColor(Dvar_FindByHash(0x0B797232), 1.0f, 0.0f, 0.2f, 0.0f);
  EXPECT_TRUE(R_GetClearColor(c, 0));
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 51 / 255.0f);
  EXPECT_EQ(c[3], 1.0f);

  Dvar_SetIntByHash(0x2381AFE7, "", 1);  // "dev-only blink" without the debug mode
  EXPECT_FALSE(R_GetClearColor(c, 0));

  // With a far plane, fog colour B (stored blue, green, red) wins; intensity -8 is unscaled.
  Dvar_SetFloat(Dvar_FindByHash(0x0FD32BD1), 1000.0f);
  fog.colorB[0] = 255;  // blue
  fog.colorB[2] = 51;   // red
  fog.intensityB = -8.0f;
  fog.useB = 1;
  fog.exposure = 3.0f;
  R_SetClearFog(0, &fog);
  EXPECT_TRUE(R_GetClearColor(c, 0));
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 1.0f);
  // Colour A at intensity 3.84: twice the exposure factor.
  fog.useB = 0;
  fog.fogOn = 1.0f;
  fog.colorA[1] = 255;
  fog.intensityA = 3.84f;
  R_SetClearFog(0, &fog);
  EXPECT_TRUE(R_GetClearColor(c, 0));
  // Green 255 is 1.0; times the factor 2 and the exposure 3 that makes 6.0, so the result is not
  // clamped to 1.
  EXPECT_NEAR(c[1], 6.0f, 1e-4f);
  R_SetClearFarDistance(0.0f);
}

TEST(SphereOutsidePlanesTest, OnlyAWhollyNegativeSphereIsOutside) {
  // Four floats a plane: a normal and an offset added to the dot product, so the second gives y -
  // 10 and positive means inside.
  const float planes[8] = {1, 0, 0, 0, 0, 1, 0, -10};  // x > 0, y > 10
  const float centre[3] = {-2, 20, 0};
  EXPECT_FALSE(R_SphereOutsidePlanes(centre, 1.0f, planes, 0));
  EXPECT_FALSE(R_SphereOutsidePlanes(centre, 2.0f, planes, 2));  // touches x = 0
  // The distance to the first plane is -2. Radius 2 brings it to 0, which still counts as
  // touching; radius 1.9 leaves -0.1, which is outside.
  EXPECT_TRUE(R_SphereOutsidePlanes(centre, 1.9f, planes, 2));
  const float inside[3] = {5, 20, 0};
  EXPECT_FALSE(R_SphereOutsidePlanes(inside, 1.0f, planes, 2));
  const float below[3] = {5, 0, 0};
  EXPECT_TRUE(R_SphereOutsidePlanes(below, 1.0f, planes, 2));
}

TEST(LightReachesPointTest, ReachConeAndWidening) {
  // A light at the origin pointing down -x (dir points from the lit area back to the light: +x).
  auto light = [](uint8_t type, float cA, float cB) {
    GfxLightReach l = {};
    l.type = type;
    l.dir[0] = 1.0f;
    l.radius = 100.0f;
    // Both angles are passed as cosines of half angles, so a cosWidenFov of 1 means no widening.
    l.cosHalfFov = cA;
    l.cosWidenFov = cB;
    return l;
  };
  struct Case {
    const char* what;
    GfxLightReach light;
    float point[3];
    bool reaches;
  };
  const float cos45 = std::sqrt(0.5f);
  // The reach is exclusive, the cone's edge inclusive. {-20, 30} lies 56 degrees off the axis,
  // inside 45 + 17. The whole-space row adds 134 and 53 degrees: past 180 the cosine of the sum
  // climbs back to -0.99, so a bare comparison would reject the point straight behind, whose
  // cosine is -1.
  const Case cases[] = {
      {"omni inside", light(GFX_LIGHT_TYPE_OMNI, 0, 0), {0, 50, 0}, true},
      {"exactly at the reach", light(GFX_LIGHT_TYPE_OMNI, 0, 0), {0, 100, 0}, false},
      {"spot along its axis", light(GFX_LIGHT_TYPE_SPOT, cos45, 1.0f), {-50, 0, 0}, true},
      {"spot, point behind it", light(GFX_LIGHT_TYPE_SPOT, cos45, 1.0f), {50, 0, 0}, false},
      {"spot, outside the cone", light(GFX_LIGHT_TYPE_SPOT, cos45, 1.0f), {-10, 40, 0}, false},
      {"spot, on the cone's edge", light(GFX_LIGHT_TYPE_SPOT, cos45, 1.0f), {-30, 30, 0}, true},
      {"widened past the edge", light(GFX_LIGHT_TYPE_SPOT, cos45, std::cos(0.3f)), {-20, 30, 0}, true},
      {"widened, still outside", light(GFX_LIGHT_TYPE_SPOT, cos45, std::cos(0.1f)), {-10, 40, 0}, false},
      {"cone and widening past a whole space", light(GFX_LIGHT_TYPE_SPOT, -0.7f, 0.6f), {40, 0, 0}, true},
      // 60 + 60 degrees: wider than a half space, so only points well behind the light miss.
      {"wide sum, in front", light(GFX_LIGHT_TYPE_SPOT, 0.5f, 0.5f), {-30, 10, 0}, true},
      {"wide sum, beside", light(GFX_LIGHT_TYPE_SPOT, 0.5f, 0.5f), {10, 60, 0}, true},
      {"wide sum, behind", light(GFX_LIGHT_TYPE_SPOT, 0.5f, 0.5f), {60, 10, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(R_LightReachesPoint(&c.light, c.point), c.reaches) << c.what;
}

TEST(ClearBitRangeTest, ClearsExactlyTheRange) {
  struct Case {
    uint32_t first, count;
  };
  // {31, 2} straddles two words, {30, 70} has whole words between partial ends, {32, 64} covers
  // exactly two words, and {1, 126} must spare the first and last bit. The empty range must change
  // nothing.
  const Case cases[] = {{0, 0}, {0, 1}, {5, 3}, {31, 2}, {30, 70}, {32, 64}, {1, 126}, {0, 128}};
  for (const Case& c : cases) {
    uint32_t bits[4] = {~0u, ~0u, ~0u, ~0u};
    R_ClearBitRange(bits, c.first, c.count);
    for (uint32_t i = 0; i < 128; i++) {
      const bool set = (bits[i / 32] >> (i % 32)) & 1;
      EXPECT_EQ(set, i < c.first || i >= c.first + c.count) << c.first << "+" << c.count << " bit " << i;
    }
  }
}

std::vector<int> g_warnings;
void CollectWarning(int id, const char*) { g_warnings.push_back(id); }
uint32_t g_warnFrame;
uint32_t WarnTime() { return 1000 * g_warnFrame; }
uint32_t WarnFrame() { return g_warnFrame; }

TEST(CopyDrawSurfsTest, TheSharedAreaTakes16384AndNoMore) {
  g_warnings.clear();
  g_warnFrame = 1;
  R_SetWarningClock(WarnTime, WarnFrame);
  R_SetWarningSink(CollectWarning);
  R_ClearWarningTimes();
  auto* area = new GfxDrawSurfArea();
  std::vector<GfxDrawSurf> surfs(GFX_MAX_DRAWSURFS);
  // Each surface carries its own index, so entry 5 of the second list must read 100 + 5 = 105.
  for (uint32_t i = 0; i < GFX_MAX_DRAWSURFS; i++) surfs[i] = {i, ~uint64_t{i}};

  GfxDrawList a = {}, b = {}, c = {};
  R_CopyDrawSurfsToList(area, surfs.data(), 100, &a);
  R_CopyDrawSurfsToList(area, surfs.data() + 100, GFX_MAX_DRAWSURFS - 100, &b);  // exactly full
  ASSERT_EQ(a.surfaceCount, 100u);
  ASSERT_EQ(b.surfaceCount, GFX_MAX_DRAWSURFS - 100);
  EXPECT_EQ(b.surfaces, static_cast<const GfxDrawSurf*>(a.surfaces) + 100);
  EXPECT_EQ(static_cast<const GfxDrawSurf*>(b.surfaces)[5].fields, 105u);
  EXPECT_TRUE(g_warnings.empty());

  const GfxDrawSurf keep = {1, 2};
  c.surfaces = &keep;
  c.surfaceCount = 1;
  // One surface more than fits: the copy is refused as a whole. The list keeps its old contents,
  // the used count stays at the maximum, and a single warning is raised.
  R_CopyDrawSurfsToList(area, surfs.data(), 1, &c);
  EXPECT_EQ(c.surfaces, &keep);
  EXPECT_EQ(c.surfaceCount, 1u);
  EXPECT_EQ(area->used.load(), GFX_MAX_DRAWSURFS);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], R_WARN_MAX_DRAWSURFS);

  R_ClearDrawList(&a);
  EXPECT_EQ(a.surfaceCount, 0u);
  EXPECT_EQ(a.surfaces, nullptr);
  // The lists point into the area rather than owning their surfaces, so it is freed only after the
  // last read through them.
  delete area;
  R_SetWarningSink(nullptr);
  R_SetWarningClock(nullptr, nullptr);
}

TEST(SurfaceVerticesTest, UnpacksPositionsHalfFloatsAndWords) {
  uint8_t verts[2][XSURFACE_VERTEX_SIZE] = {};
  const float pos[2][3] = {{1, 2, 3}, {-4, 5.5f, 0}};
  const uint32_t words[2] = {0x11223344, 7};
  // Two half floats to a word, the first in the low 16 bits: 0x3C00 is 1.0, 0x3800 is 0.5 and
  // 0xC000 is -2.
  const uint32_t uv[2] = {0x38003C00, 0xC0000000};  // (1.0, 0.5), (0, -2)
  for (int v = 0; v < 2; v++) {
    memcpy(verts[v], pos[v], sizeof(pos[v]));
    memcpy(verts[v] + 16, &words[v], 4);
    memcpy(verts[v] + 20, &uv[v], 4);
  }
  XModelSurface surface = {};
  surface.vertCount = 2;
  surface.verts = &verts[0][0];
  float outPos[6], outUv[4];
  int32_t outWords[2];
  R_UnpackSurfaceVertices(&surface, outPos, outUv, outWords);
  for (int i = 0; i < 6; i++) EXPECT_EQ(outPos[i], pos[i / 3][i % 3]);
  EXPECT_EQ(outUv[0], 1.0f);
  EXPECT_EQ(outUv[1], 0.5f);
  EXPECT_EQ(outUv[2], 0.0f);
  EXPECT_EQ(outUv[3], -2.0f);
  EXPECT_EQ(outWords[0], 0x11223344);
  EXPECT_EQ(outWords[1], 7);

  surface.flags = XSURFACE_FLAG_VERTS_A;
  // With this flag the words come out as -1 instead of being read from the vertices. A null
  // texture coordinate output is skipped.
  R_UnpackSurfaceVertices(&surface, outPos, nullptr, outWords);
  EXPECT_EQ(outWords[0], -1);
  EXPECT_EQ(outWords[1], -1);
  EXPECT_EQ(R_GetSurfaceVertexCount(&surface), 2);
  EXPECT_EQ(R_GetSurfaceVertexStride(&surface), 32);
  EXPECT_EQ(R_GetSurfaceCountFromFlags(0x08), 3);
  // 0xF7 is every low bit except 0x08, so that bit alone decides between 3 and 1.
  EXPECT_EQ(R_GetSurfaceCountFromFlags(0xF7), 1);
}

}  // namespace
