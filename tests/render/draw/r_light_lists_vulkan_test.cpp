// A floor under two dynamic lights drawn by the Vulkan device (lavapipe without a GPU) the way the
// decal and trans lists' jobs draw a view with light lists: the main list with the world's
// surface, then each light's list of the surfaces it reaches, merged with it, under the light's
// constants and inside the light's screen rectangle. The world technique takes the list's light
// in light slot 0: each rectangle, and nothing outside it, gains its light's colour. The
// validation layers watch; the picture is compared with a stored reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/draw/r_light_constants.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_view_light_lists.h"
#include "support/reference_picture.h"
#include "vulkan_list_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 64;
constexpr float kEye[3] = {100, 200, 300};
constexpr uint8_t kGrey = 128;

GfxWorldVertex Corner(float dx, float dy) {
  static const float up[3] = {0, 0, 1};
  GfxWorldVertex v = {};
  v.xyz[0] = kEye[0] + dx;
  v.xyz[1] = kEye[1] + dy;
  v.xyz[2] = kEye[2] - 64;
  v.color[0] = v.color[1] = v.color[2] = kGrey;
  v.color[3] = 255;
  v.normal = R_PackWorldVertexNormal(up);
  return v;
}

// An omni light 50 units above the eye (the floor faces it), at (dx, dy) from the eye.
GfxLight Omni(float dx, float dy, float radius, float r, float g, float b) {
  GfxLight l = {};
  l.type = 3;
  l.origin[0] = kEye[0] + dx;
  l.origin[1] = kEye[1] + dy;
  l.origin[2] = kEye[2] + 50;
  l.radius = radius;
  l.color[0] = r;
  l.color[1] = g;
  l.color[2] = b;
  l.spotShadowIndex = -1;
  return l;
}

class LightListsVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    MakeShaders("world.vert.spv", "world.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    // The test map's world technique: the matrix, the shadow lookups, the eye offset, and light
    // slot 0's position and colour.
    MakeMaterial("world", {7, 0, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 4, CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 8, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 4) | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 12, (CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX + 8) | 4u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 16, CONST_SRC_CODE_EYEOFFSET | 1u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 17, CONST_SRC_CODE_LIGHT_POSITION | 1u << 24),
                  q7test::ShaderArg(R_ARG_CODE_CONST, 0, 18, CONST_SRC_CODE_LIGHT_DIFFUSE | 1u << 24)});
    // A unit a pixel: 32 units from the eye to the picture's edge.
    SetView(kEye, 32);
    // The floor under the whole view.
    const GfxWorldVertex corners[4] = {Corner(-40, -40), Corner(40, -40), Corner(40, 40), Corner(-40, 40)};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(corners), corners);
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE, sizeof(quad), quad);
    ASSERT_NE(vertices_, nullptr);
    ASSERT_NE(indices_, nullptr);
    surface_ = {};
    surface_.triCount = 2;
    world_ = {};
    world_.surfaces = &surface_;
    world_.surfaceCount = 1;
    world_.indexBuffer = indices_;
    world_.vertexBuffer = vertices_;
    R_SetDrawWorld(&world_);
    table_ = {0, 0};
    R_SetDrawSurfWorldSurfaces(&table_, 1);
    // Light 1 red, left and up; light 2 blue, right and down. Slot 0 of the world technique
    // lights an upward face by its colour x 0.5 x the light's height over the eye (50).
    lights_[1] = Omni(-12, 8, 8, 0.01f, 0, 0);
    lights_[2] = Omni(14, -10, 6, 0, 0, 0.01f);
    lit_ = {};
    lit_.lights = lights_;
    lit_.lightCount = 3;
    lit_.lightScales[0] = lit_.lightScales[1] = 1;
    memcpy(lit_.eye, kEye, sizeof(kEye));
  }
  void TearDown() override {
    R_SetDrawWorld(nullptr);
    R_SetDrawSurfWorldSurfaces(nullptr, 0);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      if (vertices_) Gpu_ReleaseBuffer(vertices_);
      if (indices_) Gpu_ReleaseBuffer(indices_);
    }
    StopDevice();
  }

  // The floor in the main list and in each light's list, the lights' rectangles from their
  // spheres, drawn merged as the decal list's job draws them.
  void DrawLitFloor(uint32_t lightCount) {
    static const uint32_t words[] = {GFX_WORLD_RUN_GROUP_START, 0, 0xFFFFFFFF};
    static const uint16_t sorts[] = {0, 0};
    GfxDrawSurfList main = {};
    main.worldA = {3, words, sorts};
    main.pass.techniqueType = kLitTechnique;
    main.pass.view = &lit_;
    GfxDrawSurfList lists[2] = {main, main};
    int16_t rects[2][4];
    for (uint32_t i = 0; i < 2; i++) {
      lists[i].pass.lightIndex = i + 1;
      const GfxLight& l = lights_[i + 1];
      R_LightSphereScreenRect(&view_.viewParms, &view_.sceneViewport, l.origin, l.radius, rects[i]);
    }
    GfxDrawSurfLitView lit = {{0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)}, lists, lightCount, rects};
    GfxCodeState state;
    R_InitDrawSourceState(&state, &view_, false);
    R_SetCodeStateTargetSize(&state, kSize, kSize, false);
    R_SetDrawViewport(&state, &view_.sceneViewport);
    R_SetViewMatrixConstants(&state);
    R_SetViewSunCodeState(&state, nullptr);
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    R_ResetGpuStateCache(cache);
    const GfxCmdBufContext context = {&state, cache};
    R_SetDrawView(context, &view_.sceneViewport);
    GfxDrawSurfContext draw = {context, &main.pass, kLitTechnique, nullptr, 0, nullptr};
    R_DrawSurfListWithLights(&lit, &draw, &main, 0);
    R_EndDrawPass(cache);
  }

  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* indices_ = nullptr;
  GfxWorldSurface surface_ = {};
  GfxDrawWorld world_ = {};
  GfxModelDrawSurf table_ = {};
  GfxLight lights_[3] = {};
  GfxLitView lit_ = {};
};

// Light 1's sphere, 8 units round at (-12, 8), covers columns 12-27 and rows 16-31; light 2's, 6
// round at (14, -10), columns 40-51 and rows 36-47. Inside each the grey floor gains its light's
// 0.25 in red or blue; everywhere else it keeps the sky light alone, as without the lights.
TEST_F(LightListsVulkanTest, EachLightListLightsExactlyItsRectangle) {
  DrawLitFloor(0);
  const std::vector<uint8_t> unlit = target_.Read();
  ASSERT_EQ(unlit.size(), size_t{kSize} * kSize * 4);
  DrawLitFloor(2);
  const std::vector<uint8_t> rgba = target_.Read();
  ASSERT_EQ(rgba.size(), unlit.size());
  const float sky[3] = {0.3f, 0.5f, 0.81f};
  const float ambient = 0.4f + 0.3f * sky[2] / std::sqrt(sky[0] * sky[0] + sky[1] * sky[1] + sky[2] * sky[2]);
  const int floor = static_cast<int>(std::lround(kGrey * ambient));
  const int lit = static_cast<int>(std::lround(kGrey * (ambient + 0.25f)));
  const struct {
    uint32_t x0, y0, x1, y1;
    int channel;
  } rects[2] = {{12, 16, 28, 32, 0}, {40, 36, 52, 48, 2}};
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      const uint8_t* p = &rgba[(size_t{y} * kSize + x) * 4];
      int want[3] = {floor, floor, floor};
      for (const auto& r : rects) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) want[r.channel] = lit;
      }
      bool off = false;
      for (int k = 0; k < 3; k++) off |= std::abs(p[k] - want[k]) > 2;
      if (off && wrong++ < 8) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                      << ", not " << want[0] << " " << want[1] << " " << want[2];
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  // Without light lists the floor is the sky light's alone.
  for (size_t i = 0; i < unlit.size(); i += 4) ASSERT_NEAR(unlit[i], floor, 2) << "pixel " << i / 4;
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/dlight_floor.ppm", "dlight_floor",
                              q7test::RgbFromRgba(rgba, kSize, kSize));
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
