// The view's sun-post list drawn by the Vulkan device (lavapipe without a GPU, validation layers
// on) the way the "SunPost" pass draws it: flare quads the effects placed on the screen in the
// frame's flare stream, the list's share of the frame's flare elements, each run of one material
// drawn with its flare technique (the flare and effect programs, made from their byte code as a
// zone load makes them). The pixels are compared with the discs worked out here.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "fx/fx_draw.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/resources/r_post_frame.h"
#include "render/draw/vulkan_list_fixture.h"

namespace {

constexpr uint32_t kSize = 32;
constexpr float kEye[3] = {0, 0, 0};

// A flare quad: its centre and half size on the screen (-1 to 1, +y at the top), its colour.
struct Flare {
  float x, y, half;
  float colour[4];
};

class SunPostListVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<uint8_t> routing = {0, 0, 0, 1, 2, 0, 2, 6, 0};  // position, colour, texcoord
    MakeShaders("flare.vert.spv", "effect.frag.spv", routing);
    MakeMaterial("flare", {0, 0, 0}, {});
    // The flare material draws in the lists' technique only; the other has the lit one alone.
    techSet_.techniques[R_SURFACE_LIST_TECHNIQUE] = techSet_.techniques[kLitTechnique];
    techSet_.techniques[kLitTechnique] = nullptr;
    litSet_.techniques[kLitTechnique] = techSet_.techniques[R_SURFACE_LIST_TECHNIQUE];
    lit_ = material_;
    lit_.info.name = "lit";
    lit_.techniqueSet = &litSet_;
    SetView(kEye, 16);
    frame_ = std::make_unique<GfxBackEndData>();
    R_LockDevice();
    R_InitMeshBuffer(Stream(), 24576, 16384, 48);
    R_UnlockDevice();
    R_GetBackEndState()->frame = frame_.get();
  }
  void TearDown() override {
    if (frame_) {
      R_GetBackEndState()->frame = nullptr;
      R_LockDevice();
      R_FreeMeshBuffer(Stream());
      R_UnlockDevice();
    }
    StopDevice();
  }
  GfxMeshBuffer* Stream() { return &frame_->meshBuffers[GFX_VIEW_SUN_POST_LIST]; }

  // Writes the quads as the effects write flares (four vertices and six indices each, indices
  // from the quad's base vertex) and lists element q with material q.
  void WriteFlares(const std::vector<Flare>& flares, const std::vector<const Material*>& materials) {
    GfxMeshBuffer* mesh = Stream();
    ASSERT_NE(mesh->vertices, nullptr);
    ASSERT_NE(mesh->indices, nullptr);
    static const float corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    static const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    static const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (size_t q = 0; q < flares.size(); q++) {
      auto* v = reinterpret_cast<FxCodeMeshVertex*>(mesh->vertices) + 4 * q;
      for (int k = 0; k < 4; k++) {
        v[k] = {};
        v[k].position[0] = flares[q].x + corners[k][0] * flares[q].half;
        v[k].position[1] = flares[q].y + corners[k][1] * flares[q].half;
        v[k].position[2] = 1.0f;
        memcpy(v[k].colour, flares[q].colour, sizeof(v[k].colour));
        v[k].texCoord = Math_FloatToHalf(uv[k][0]) | uint32_t{Math_FloatToHalf(uv[k][1])} << 16;
      }
      memcpy(mesh->indices + 6 * q, quad, sizeof(quad));
      frame_->flareElems[q] = {materials[q], 2, static_cast<uint32_t>(6 * q), static_cast<uint32_t>(4 * q)};
    }
    frame_->flareElemCount = static_cast<uint32_t>(flares.size());
    mesh->vertexBytes = static_cast<uint32_t>(4 * flares.size() * 48);
    mesh->indexCount = static_cast<uint32_t>(6 * flares.size());
    R_LockDevice();
    R_UnmapMeshBuffer(mesh);
    R_UnlockDevice();
  }

  // The list drawn on the immediate context with a draw job's source state for the view.
  void DrawSunPostList(GfxFlareSubmission list) {
    view_.sunPostList = list;
    GfxCodeState state;
    R_InitDrawSourceState(&state, &view_, false);
    R_SetCodeStateTargetSize(&state, size_, size_, false);
    R_SetDrawViewport(&state, &view_.sceneViewport);
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    R_ResetGpuStateCache(cache);
    const GfxCmdBufContext context = {&state, cache};
    R_SetDrawView(context, &view_.sceneViewport);
    R_DrawViewSurfaceList(context, &view_, GFX_VIEW_SUN_POST_LIST);
    R_EndDrawPass(cache);
  }

  // Every pixel against the flares expected drawn over the blue clear: a flare is the disc of its
  // quad's texture coordinates. Pixels within half a pixel of a disc's edge are not compared.
  void ExpectPicture(const std::vector<Flare>& drawn) {
    const std::vector<uint8_t> pixels = target_.Read();
    ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
    uint32_t wrong = 0, lit = 0;
    for (uint32_t y = 0; y < kSize; y++) {
      for (uint32_t x = 0; x < kSize; x++) {
        const float sx = (x + 0.5f) / kSize * 2 - 1, sy = 1 - (y + 0.5f) / kSize * 2;
        float want[3] = {0, 0, 1};
        bool edge = false;
        for (const Flare& f : drawn) {
          const float d = std::hypot(sx - f.x, sy - f.y) / (2 * f.half);  // in texture units
          const float halfPixel = 1.0f / kSize / (2 * f.half);
          if (std::fabs(d - 0.5f) < halfPixel * 1.5f) edge = true;
          if (d < 0.5f) memcpy(want, f.colour, sizeof(want));
        }
        if (edge) continue;
        const uint8_t* p = &pixels[(size_t{y} * kSize + x) * 4];
        bool off = false;
        for (int k = 0; k < 3; k++) off |= std::abs(p[k] - std::lround(want[k] * 255)) > 1;
        if (want[2] < 1) lit++;
        if (off && wrong++ < 8) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(lit, drawn.size() * 20) << "the compared discs cover pixels";
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }

  TechSet litSet_ = {};
  Material lit_;
  std::unique_ptr<GfxBackEndData> frame_;
};

// Element 0 is another view's flare; the list is elements 1 to 4: a red and a green flare of the
// flare material, one of a material without the list's technique (skipped), a yellow one of the
// flare material again (a run of its own). Element 5 is past the list.
TEST_F(SunPostListVulkanTest, TheListDrawsItsFlaresWhereTheEffectsPutThem) {
  const Flare other = {0.5f, 0.5f, 0.25f, {1, 1, 1, 1}};
  const Flare red = {-0.5f, 0.5f, 0.25f, {1, 0, 0, 1}};
  const Flare green = {0.5f, -0.5f, 0.3f, {0, 1, 0, 1}};
  const Flare skipped = {0, 0, 0.2f, {1, 0, 1, 1}};
  const Flare yellow = {-0.5f, -0.5f, 0.2f, {1, 1, 0, 1}};
  const Flare past = {0, 0.6f, 0.2f, {0, 1, 1, 1}};
  WriteFlares({other, red, green, skipped, yellow, past}, {&material_, &material_, &material_, &lit_, &material_,
                                                           &material_});
  DrawSunPostList({1, 4});
  ExpectPicture({red, green, yellow});
}

// A list that runs past the frame's elements draws the elements there are; one that starts past
// them draws nothing.
TEST_F(SunPostListVulkanTest, AListPastTheFramesElementsDrawsOnlyWhatTheFrameHolds) {
  const Flare red = {-0.5f, 0.5f, 0.25f, {1, 0, 0, 1}};
  const Flare green = {0.5f, -0.5f, 0.3f, {0, 1, 0, 1}};
  WriteFlares({red, green}, {&material_, &material_});
  DrawSunPostList({1, 50});
  ExpectPicture({green});
  DrawSunPostList({2, 1});
  ExpectPicture({green});
}

}  // namespace
