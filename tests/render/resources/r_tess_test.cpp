// The 2-D batch's material switch and flush, the quads it builds itself and the unbinding of
// shader stages, without a device: what is drawn is read from the batch's draw log.

#include "render/resources/r_tess.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_material_types.h"

namespace {

class TessBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetTess2D();
    R_ForgetTess2DMaterial();
    R_ClearTess2DDrawLog();
    memset(&a_, 0, sizeof(a_));
    memset(&b_, 0, sizeof(b_));
  }
  static int Draws() {
    const Tess2DDrawRecord* r;
    return R_GetTess2DDrawLog(&r);
  }
  static void AddQuads(int n) {
    for (int i = 0; i < n; i++) R_AddTessQuad(~0u);
  }
  Material a_, b_;
};

TEST_F(TessBatchTest, OnlyAnotherMaterialOrTechniqueDrawsThePendingQuads) {
  struct Case {
    const char* name;
    bool sameMaterial;
    int techType;
    int draws;
    uint32_t pendingVerts;
  };
  const Case cases[] = {
      {"same material and technique", true, TESS2D_TECHNIQUE_TYPE, 0, 8},
      {"another technique", true, TESS2D_TECHNIQUE_TYPE + 1, 1, 0},
      {"another material", false, TESS2D_TECHNIQUE_TYPE, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    R_SetTessMaterial(&a_, TESS2D_TECHNIQUE_TYPE);
    AddQuads(2);
    R_SetTessMaterial(c.sameMaterial ? &a_ : &b_, c.techType);
    EXPECT_EQ(Draws(), c.draws);
    EXPECT_EQ(R_GetTess2D()->vertexCount, c.pendingVerts);
    if (c.draws) {
      const Tess2DDrawRecord* r;
      R_GetTess2DDrawLog(&r);
      EXPECT_EQ(r[0].material, &a_) << "the quads are drawn with the material they were added under";
      EXPECT_EQ(r[0].indexCount, 12u);
    }
  }
}

TEST_F(TessBatchTest, AnEmptyFlushDrawsNothingButResetsTheCounts) {
  R_SetTessMaterial(&a_, TESS2D_TECHNIQUE_TYPE);
  Tess2D* tess = R_GetTess2D();
  tess->vertexCount = 4;  // vertices without a triangle
  EXPECT_EQ(R_DrawTess2D(nullptr), 0);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(tess->vertexCount, 0u);
  EXPECT_EQ(tess->indexCount, 0u);
  // A material change over an empty batch draws nothing either.
  R_SetTessMaterial(&b_, TESS2D_TECHNIQUE_TYPE);
  EXPECT_EQ(Draws(), 0);
}

TEST_F(TessBatchTest, TheTechniqueIsLookedUpAtTheSwitchAndAgainOnRefresh) {
  alignas(MaterialTechnique) uint8_t storage[sizeof(MaterialTechnique)] = {};
  auto* technique = reinterpret_cast<MaterialTechnique*>(storage);
  TechSet set = {};
  a_.techniqueSet = &set;
  R_SetTessMaterial(&a_, TESS2D_TECHNIQUE_TYPE);
  EXPECT_EQ(R_GetTess2D()->technique, nullptr);
  // The set gains the technique while the material stays armed: only the refresh sees it.
  set.techniques[TESS2D_TECHNIQUE_TYPE] = technique;
  R_SetTessMaterial(&a_, TESS2D_TECHNIQUE_TYPE);
  EXPECT_EQ(R_GetTess2D()->technique, nullptr);
  AddQuads(1);
  R_RefreshTessTechnique();
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(R_GetTess2D()->technique, technique);
  EXPECT_EQ(R_GetTess2D()->vertexCount, 0u);
}

TEST_F(TessBatchTest, AddedQuadsSpanTheTextureAndIndexTheirCorners) {
  AddQuads(1);
  GfxTessVertex* v = R_AddTessQuad(0x11223344u);
  const Tess2D* tess = R_GetTess2D();
  EXPECT_EQ(v, &tess->verts[4]);
  EXPECT_EQ(tess->vertexCount, 8u);
  EXPECT_EQ(tess->indexCount, 12u);
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(v[i].u, st[i][0]) << i;
    EXPECT_EQ(v[i].v, st[i][1]) << i;
    EXPECT_EQ(v[i].color, 0x11223344u) << i;
    EXPECT_EQ(v[i].normal, 0x3FFE7F7Fu) << i;
  }
  const uint16_t indices[6] = {7, 4, 6, 6, 4, 5};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tess->indices[6 + i], indices[i]) << i;
}

// A view looking down +x: clip (y, z, x / 2, x), so a point or direction d lands at
// (d.y / d.x, d.z / d.x) with depth 0.5. The viewport is 100 x 50 with a pixel aspect of 2, so a
// 10 x 5 sprite is 0.05 by 0.1 either side of its centre.
TEST_F(TessBatchTest, ProjectedQuadsOfDirectionsSitJustBehindPoints) {
  GfxBackEndState* backEnd = R_GetBackEndState();
  GfxCodeState* state = &backEnd->codeState;
  const float savedAspect = backEnd->pixelAspect;
  const GfxViewport savedViewport = state->viewport;
  const GfxViewParms savedView = state->viewParms;
  backEnd->pixelAspect = 2.0f;
  state->viewport = {0, 0, 100, 50};
  GfxViewParms& view = state->viewParms;
  memset(&view.viewProjectionMatrix, 0, sizeof(view.viewProjectionMatrix));
  view.viewProjectionMatrix.m[1][0] = 1.0f;
  view.viewProjectionMatrix.m[2][1] = 1.0f;
  view.viewProjectionMatrix.m[0][2] = 0.5f;
  view.viewProjectionMatrix.m[0][3] = 1.0f;
  const float origin[3] = {1, 1, 1};
  const float forward[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  memcpy(view.origin, origin, sizeof(origin));
  memcpy(view.axis, forward, sizeof(forward));

  struct Case {
    const char* name;
    float position[3];
    int point;
    float offset;
    float depth;
  };
  const Case cases[] = {
      // (4, 1, 2) less the origin, pushed 1 along the forward axis: (4, 0, 1).
      {"point", {4, 1, 2}, 1, 1.0f, 0.5f},
      {"direction", {4, 0, 1}, 0, 1.0f, 0.5f + 0.00003f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetTess2D();
    R_AddProjectedQuad(c.position, c.point, 10.0f, 5.0f, 0xFF00FF00u, c.offset);
    const Tess2D* tess = R_GetTess2D();
    ASSERT_EQ(tess->vertexCount, 4u);
    const float corners[4][2] = {{0.05f, 0.35f}, {0.05f, 0.15f}, {-0.05f, 0.15f}, {-0.05f, 0.35f}};
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(tess->verts[i].x, corners[i][0]) << i;
      EXPECT_FLOAT_EQ(tess->verts[i].y, corners[i][1]) << i;
      EXPECT_FLOAT_EQ(tess->verts[i].z, c.depth) << i;
      EXPECT_EQ(tess->verts[i].w, 1.0f) << i;
      EXPECT_EQ(tess->verts[i].color, 0xFF00FF00u) << i;
    }
  }
  backEnd->pixelAspect = savedAspect;
  state->viewport = savedViewport;
  state->viewParms = savedView;
}

TEST_F(TessBatchTest, UnbindingForgetsTheStageTheCacheHolds) {
  struct Case {
    void (*unbind)();
    int stage;  // -1: the input layout
  };
  const Case cases[] = {{R_UnbindVertexShader, GPU_STAGE_VERTEX},
                        {R_UnbindHullShader, GPU_STAGE_HULL},
                        {R_UnbindDomainShader, GPU_STAGE_DOMAIN},
                        {R_UnbindPixelShader, GPU_STAGE_PIXEL},
                        {R_UnbindInputLayout, -1}};
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    for (GpuShader*& s : cache->shaders) s = reinterpret_cast<GpuShader*>(0x1000);
    cache->inputLayout = reinterpret_cast<GpuInputLayout*>(0x1000);
    c.unbind();
    for (int s = 0; s < GPU_STAGE_COUNT; s++) EXPECT_EQ(cache->shaders[s] == nullptr, s == c.stage) << s;
    EXPECT_EQ(cache->inputLayout == nullptr, c.stage == -1);
  }
  for (GpuShader*& s : cache->shaders) s = nullptr;
  cache->inputLayout = nullptr;
}

// The batch's own shaders and states are made on the device of its first draw. A device that
// went without their release takes its own objects along, but the input layout and the state
// objects are descriptions the process holds: the next device's first draw frees them.
TEST(TessStubObjectsTest, AGoneDevicesLayoutAndStatesAreFreedWhenTheNextDeviceDraws) {
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  R_ReleaseTess2DResources();
  Tess2D* tess = R_GetTess2D();
  tess->vertexCount = 0;
  tess->indexCount = 0;
  R_DrawTess2DWithoutTechnique(tess);
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));  // the first one goes without the release
  Gpu_ClearRecords();
  R_DrawTess2DWithoutTechnique(tess);
  EXPECT_EQ(Gpu_CountRecords("ReleaseInputLayout"), 1);
  EXPECT_EQ(Gpu_CountRecords("ReleaseState"), 5) << "the blend, the depth test and three program blends";
  EXPECT_EQ(Gpu_CountRecords("CreateInputLayout"), 1) << "the new device has its own";
  // A release on the device that made them frees each once.
  Gpu_ClearRecords();
  R_ReleaseTess2DResources();
  EXPECT_EQ(Gpu_CountRecords("ReleaseInputLayout"), 1);
  Gpu_DestroyDevice();
  Gpu_ClearRecords();
  R_ReleaseTess2DResources();
  EXPECT_EQ(Gpu_CountRecords("ReleaseInputLayout"), 0) << "nothing is released twice";
}

}  // namespace
