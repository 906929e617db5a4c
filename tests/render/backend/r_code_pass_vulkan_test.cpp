// The back end's own full-target passes drawn by the Vulkan device (lavapipe without a GPU) with
// the validation layers watching: a blurred impulse against a Gaussian computed here, the
// clamped copy's handling of values a half float cannot hold, the queries, the spot shadow
// clear, the sun's shafts, the velocity composite and the plain copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "core/math/math_projection.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_sun_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_view_output.h"
#include "render/backend/r_window.h"
#include "render/resources/r_code_materials.h"
#include "support/reference_picture.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_tess.h"
#include "render/backend/r_backend_services.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_veil.h"
#include "render/backend/r_back_end_fixture.h"
#include "support/render_recording_fixture.h"
#include "render/resources/r_vulkan_pass_fixture.h"

namespace {

constexpr uint32_t kRender = 512;       // the render size; the half-float post targets are a quarter
constexpr int kSide = kRender / 4;      // of it on each axis
constexpr GfxRenderTargetId kSource = R_RENDERTARGET_HDR_POSTFX_0;
constexpr GfxRenderTargetId kDestination = R_RENDERTARGET_HDR_POSTFX_1;

class CodePassVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    window_ = q7test::StartSquareVulkanDisplay(kRender);
    ASSERT_NE(window_->swapChain, nullptr);
    BackEndPassTest::ResetDrawState();
  }
  void TearDown() override {
    if (!window_) return;
    q7test::StopSquareVulkanDisplay(window_);
  }

  // RGBA half floats, every channel the same value.
  static void Upload(GfxRenderTargetId id, const std::vector<float>& values) {
    std::vector<uint16_t> texels(values.size() * 4);
    for (size_t i = 0; i < values.size(); i++) {
      for (int c = 0; c < 4; c++) texels[i * 4 + c] = Math_FloatToHalf(values[i]);
    }
    Gpu_UpdateTexture(nullptr, R_TargetImage(id)->texture, 0, nullptr, texels.data(), kSide * 8);
  }
  // The texels of a texture of the render size, rows packed.
  static std::vector<uint8_t> ReadBytes(GpuTexture* texture, GpuFormat format) {
    GpuTextureDesc desc = {kRender, kRender, 1, 1, 1, format, GPU_TEXTURE_STAGING};
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    const uint32_t row = kRender * Gpu_FormatBytes(format);
    std::vector<uint8_t> out;
    GpuMapped mapped;
    if (staging) {
      Gpu_CopyResource(nullptr, staging, texture);
      if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
        out.resize(size_t{row} * kRender);
        for (uint32_t y = 0; y < kRender; y++) {
          memcpy(&out[size_t{y} * row], static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch, row);
        }
        Gpu_UnmapTexture(staging, 0);
      }
      Gpu_ReleaseTexture(staging);
    }
    return out;
  }
  // The 32-bit texel at (x, y) of bytes ReadBytes gave.
  static uint32_t TexelAt(const std::vector<uint8_t>& bytes, GpuFormat format, uint32_t x, uint32_t y) {
    uint32_t texel = 0;
    const size_t at = (size_t{y} * kRender + x) * Gpu_FormatBytes(format);
    if (at + Gpu_FormatBytes(format) <= bytes.size()) memcpy(&texel, &bytes[at], Gpu_FormatBytes(format));
    return texel;
  }
  // The red channel of every texel.
  static std::vector<float> Read(GfxRenderTargetId id) {
    GpuTextureDesc desc = {kSide, kSide, 1, 1, 1, GPU_FORMAT_R16G16B16A16_FLOAT, GPU_TEXTURE_STAGING};
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    std::vector<float> out;
    if (!staging) return out;
    Gpu_CopyResource(nullptr, staging, R_TargetImage(id)->texture);
    GpuMapped mapped;
    if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
      for (int y = 0; y < kSide; y++) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch);
        for (int x = 0; x < kSide; x++) out.push_back(Math_HalfToFloat(row[x * 4]));
      }
      Gpu_UnmapTexture(staging, 0);
    }
    Gpu_ReleaseTexture(staging);
    return out;
  }

  // The back end's current frame: one view over the render size, its scene the HDR target.
  static std::unique_ptr<GfxBackEndData> OneViewFrame() {
    auto frame = std::make_unique<GfxBackEndData>();
    frame->viewCount = 1;
    GfxViewInfo& view = frame->views[0];
    view.sceneTarget = R_RENDERTARGET_SCENE;
    view.pingPong.finalTarget = R_RENDERTARGET_SCENE;
    view.sceneViewport = view.outputViewport = {0, 0, static_cast<int16_t>(kRender), static_cast<int16_t>(kRender)};
    R_GetBackEndState()->frame = frame.get();
    return frame;
  }

  GfxWindowTarget* window_ = nullptr;
};

// An impulse blurred with sigma s (in pixels of the render height) comes out as the sampled
// Gaussian of s on the target, computed here: for one pass on each axis its shape within 3 % of
// the peak out to 1.5 s, and never above it further out, where taps lighter than the filter's
// least weight are dropped (so at most a tenth of the mass goes); a split blur keeps the centre
// and spreads between 0.75 s and s (a pass of 16 taps cuts its kernel short).
TEST_F(CodePassVulkanTest, ABlurredImpulseIsTheGaussian) {
  struct Case {
    float sigma;
    bool split;
  };
  const Case cases[] = {{3.0f, false}, {12.0f, false}, {22.0f, true}};
  constexpr float kEnergy = 1000.0f;
  const int cx = kSide / 2, cy = kSide / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma);
    std::vector<float> impulse(kSide * kSide, 0.0f);
    impulse[cy * kSide + cx] = kEnergy;
    Upload(kSource, impulse);
    R_GaussianBlur(c.sigma * 480.0f / kRender, kSource, kDestination, nullptr, 0);
    const std::vector<float> got = Read(kDestination);
    ASSERT_EQ(got.size(), impulse.size());
    double mass = 0, mx = 0, my = 0, vx = 0;
    for (int y = 0; y < kSide; y++) {
      for (int x = 0; x < kSide; x++) {
        const double v = got[y * kSide + x];
        mass += v;
        mx += v * x;
        my += v * y;
        vx += v * (x - cx) * (x - cx);
      }
    }
    EXPECT_GT(mass, kEnergy * 0.9);
    EXPECT_LT(mass, kEnergy * 1.001);
    EXPECT_NEAR(mx / mass, cx, 0.05);
    EXPECT_NEAR(my / mass, cy, 0.05);
    const double spread = std::sqrt(vx / mass);
    if (c.split) {
      EXPECT_GT(spread, 0.75 * c.sigma);
      EXPECT_LE(spread, 1.0 * c.sigma);
      continue;
    }
    double norm = 0;
    for (int d = -kSide; d <= kSide; d++) norm += std::exp(-0.5 * d * d / (c.sigma * c.sigma));
    const double peak = kEnergy / (norm * norm);
    for (int y = 0; y < kSide; y++) {
      for (int x = 0; x < kSide; x++) {
        const double dx = x - cx, dy = y - cy;
        const double want = peak * std::exp(-0.5 * (dx * dx + dy * dy) / (c.sigma * c.sigma));
        if (std::fabs(dx) <= 1.5 * c.sigma && std::fabs(dy) <= 1.5 * c.sigma) {
          ASSERT_NEAR(got[y * kSide + x], want, 0.03 * peak) << "at " << x << "," << y;
        } else {
          ASSERT_LE(got[y * kSide + x], want + 0.01 * peak) << "at " << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The clamped copy turns a NaN into 0 and infinities into the largest half floats; other values
// pass unchanged.
TEST_F(CodePassVulkanTest, TheClampedCopyRemovesNansAndInfinities) {
  const float inf = INFINITY;
  const float in[] = {std::nanf(""), inf, -inf, 1.5f, -65504.0f, 0.25f};
  const float want[] = {0.0f, 65504.0f, -65504.0f, 1.5f, -65504.0f, 0.25f};
  std::vector<float> source(kSide * kSide, 0.0f);
  for (size_t i = 0; i < std::size(in); i++) source[2 * i] = in[i];
  Upload(kSource, source);
  R_MakeTargetCurrent(kDestination);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(kSource));
  R_DrawFullTargetMaterial(R_GetCodeMaterial("inf_clamp_copy"));
  const std::vector<float> got = Read(kDestination);
  ASSERT_EQ(got.size(), source.size());
  for (size_t i = 0; i < std::size(in); i++) EXPECT_EQ(got[2 * i], want[i]) << i;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A quad material over a rectangle stretches the whole source over it (texture coordinates 0 to
// 1) and leaves the rest of the target alone: the rectangle made the viewport, or given in the
// pixels of the viewport already set. The source's left half is 0.25, its right half 1, read
// filtered by the plain copy (the two columns at the seam mix both); the destination is a
// render-size byte target whose viewport is its own (not a full-target one).
TEST_F(CodePassVulkanTest, AQuadMaterialCoversItsRectangleWithTheWholeSource) {
  constexpr GfxRenderTargetId kTarget = R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
  std::vector<float> source(kSide * kSide);
  for (int i = 0; i < kSide * kSide; i++) source[i] = i % kSide < kSide / 2 ? 0.25f : 1.0f;
  Upload(kSource, source);
  struct Case {
    const char* name;
    GfxRect16 viewport;  // before the draw
    GfxRect16 rect;
    uint32_t flags;
  } cases[] = {
      {"the rectangle becomes the viewport", {32, 32, 448, 448}, {128, 64, 256, 128}, R_QUAD_MATERIAL_VIEWPORT},
      {"the rectangle in the viewport's pixels", {64, 64, 384, 384}, {64, 0, 256, 128}, 0},
  };
  GfxCmdBufContext context = R_BackEndContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_MakeTargetCurrent(kTarget);
    const float black[4] = {0, 0, 0, 0};
    R_ClearBoundTargets(context, 4, black, 0.0f, 0);
    R_SetViewportValues(context.state, c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height);
    R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(kSource));
    R_DrawQuadMaterial(R_GetCodeMaterial("feedbackreplace"), c.rect, c.flags);
    const std::vector<uint8_t> got = ReadBytes(R_TargetImage(kTarget)->texture, GPU_FORMAT_R8G8B8A8_UNORM);
    ASSERT_FALSE(got.empty());
    // The left half's byte, whatever the target's encoding does to 0.25, is the same all over it.
    const uint32_t left = TexelAt(got, GPU_FORMAT_R8G8B8A8_UNORM, 130, 70) & 0xFF;
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, 255u);
    int wrong = 0;
    for (uint32_t y = 0; y < kRender; y++) {
      for (uint32_t x = 0; x < kRender; x++) {
        const bool inside = x >= 128 && x < 384 && y >= 64 && y < 192;
        if (inside && (x == 255 || x == 256)) continue;
        const uint32_t want = !inside ? 0 : x < 256 ? left : 255;
        const uint32_t red = TexelAt(got, GPU_FORMAT_R8G8B8A8_UNORM, x, y) & 0xFF;
        if (red != want && wrong++ < 8) ADD_FAILURE() << "at " << x << "," << y << ": " << red << ", not " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

namespace {

// The query's answer, polled with flushes as the renderer does: a flush sends the query without
// waiting, and one with nothing to send waits for the next submission to run.
GpuResult PollQuery(GpuQuery* query, uint64_t* answer) {
  GpuResult r = GPU_NOT_READY;
  for (int poll = 0; poll < 1000 && r == GPU_NOT_READY; poll++) {
    Gpu_Flush();
    r = Gpu_GetQueryData(query, answer);
  }
  return r;
}

// An occlusion query counts the samples its draws pass, here a full-target pass and then a
// quarter of the target; an event query answers once the submission after its end has
// finished, and not before.
TEST_F(CodePassVulkanTest, QueriesAnswerFromThePoolAndTheTimeline) {
  GpuQuery* occlusion = Gpu_CreateQuery(GPU_QUERY_OCCLUSION);
  GpuQuery* event = Gpu_CreateQuery(GPU_QUERY_EVENT);
  ASSERT_NE(occlusion, nullptr);
  ASSERT_NE(event, nullptr);
  uint64_t answer = 0;
  EXPECT_EQ(Gpu_GetQueryData(occlusion, &answer), GPU_NOT_READY) << "never ended";

  R_MakeTargetCurrent(kDestination);
  R_SetCodeImage(R_CODE_TEXTURE_FEEDBACK, R_TargetImage(kSource));
  const Material* copy = R_GetCodeMaterial("inf_clamp_copy");
  struct Case {
    int width, height;
  };
  const Case cases[] = {{kSide, kSide}, {kSide / 2, kSide / 2}};
  for (const Case& c : cases) {
    Gpu_BeginQuery(nullptr, occlusion);
    R_FlushTess2D();
    R_Set2DView(&R_GetBackEndState()->codeState);
    R_TessQuad(copy, 0, 0, c.width, c.height, 0, 0, 1, 1, R_COLOR_WHITE);
    R_FlushTess2D();
    Gpu_EndQuery(nullptr, occlusion);
    Gpu_EndQuery(nullptr, event);
    EXPECT_EQ(Gpu_GetQueryData(event, &answer), GPU_NOT_READY) << "its submission has not happened";
    ASSERT_EQ(PollQuery(occlusion, &answer), GPU_OK);
    EXPECT_EQ(answer, static_cast<uint64_t>(c.width * c.height));
    EXPECT_EQ(PollQuery(event, &answer), GPU_OK);
  }
  Gpu_ReleaseQuery(event);
  Gpu_ReleaseQuery(occlusion);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

namespace {

// A spot without cached maps gets the far depth (0) over its region of the atlas and nowhere
// else: a full-atlas probe that passes the depth test wherever the stored depth is above 0
// counts every sample outside the region and none inside it.
TEST_F(CodePassVulkanTest, ShadowClearWritesTheFarDepthOverTheSpotsRegion) {
  auto frame = std::make_unique<GfxBackEndData>();
  frame->issued = 1;
  frame->viewCount = 1;
  GfxViewInfo& view = frame->views[0];
  view.spotShadowMode = 1;
  frame->spotShadowCount = 1;
  frame->spotShadows[0].atlas = R_RENDERTARGET_SHADOWMAP_LARGE;
  frame->spotShadows[0].rect = {16, 24, 32, 40};
  R_GetBackEndState()->frame = frame.get();
  GfxCmdBufContext context = R_BackEndContext();
  R_MakeTargetCurrent(R_RENDERTARGET_SHADOWMAP_LARGE);
  const int width = R_GetBackEndState()->codeState.targetWidth, height = R_GetBackEndState()->codeState.targetHeight;
  static const float kZero[4] = {};
  R_ClearBoundTargets(context, 1, kZero, 1.0f, 0);
  R_DrawSpotShadowPasses(frame.get(), &view);

  GpuQuery* probe = Gpu_CreateQuery(GPU_QUERY_OCCLUSION);
  ASSERT_NE(probe, nullptr);
  R_MakeTargetCurrent(R_RENDERTARGET_SHADOWMAP_LARGE);
  R_SetViewportFullTarget(&R_GetBackEndState()->codeState);
  Gpu_BeginQuery(nullptr, probe);
  R_FlushTess2D();
  R_Set2DView(&R_GetBackEndState()->codeState);
  R_TessQuad(R_GetCodeMaterial("shadowclear"), 0, 0, width, height, 0, 0, 1, 1, R_COLOR_WHITE);
  R_FlushTess2D();
  Gpu_EndQuery(nullptr, probe);
  uint64_t samples = 0;
  ASSERT_EQ(PollQuery(probe, &samples), GPU_OK);
  EXPECT_EQ(samples, static_cast<uint64_t>(width * height - 32 * 40));
  Gpu_ReleaseQuery(probe);
  R_GetBackEndState()->frame = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The float-depth resolve turns the scene's depth buffer into view-space depth by the view's
// projection: a depth buffer cleared to the reversed depth of a known distance reads back as
// that distance at every pixel of R_RENDERTARGET_FLOAT_Z, for an infinite and a finite
// projection; the cleared far plane reads as a far depth.
TEST_F(CodePassVulkanTest, TheFloatDepthResolveGivesTheViewDepthOfTheDepthBuffer) {
  constexpr float kNear = 4.0f, kFar = 4096.0f;
  Mat44 infinite, finite;
  Mat44_InfinitePerspective(1.0f, 1.0f, kNear, infinite);
  Mat44_Perspective(1.0f, 1.0f, kNear, kFar, finite);
  struct Case {
    const char* what;
    const Mat44* projection;
    float distance;  // 0: the far plane
  };
  const Case kCases[] = {
      {"infinite, near wall", &infinite, 100.0f},
      {"infinite, far wall", &infinite, 400.0f},
      {"finite, mid wall", &finite, 250.0f},
      {"infinite, sky", &infinite, 0.0f},
  };
  auto frame = std::make_unique<GfxBackEndData>();
  frame->viewCount = 1;
  GfxViewInfo& view = frame->views[0];
  view.sceneTarget = R_RENDERTARGET_SCENE;
  R_GetBackEndState()->frame = frame.get();
  GfxCmdBufContext context = R_BackEndContext();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    memcpy(view.viewParms.projectionMatrix.m, *c.projection, sizeof(Mat44));
    const float m22 = (*c.projection)[2][2], m32 = (*c.projection)[3][2];
    const float depth = c.distance > 0.0f ? m22 + m32 / c.distance : 0.0f;
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
    static const float kZero[4] = {};
    R_ClearBoundTargets(context, 1, kZero, depth, 0);
    R_ResolveFloatZ(context, &view);
    Gpu_Flush();
    const std::vector<uint8_t> bytes = ReadBytes(R_TargetImage(R_RENDERTARGET_FLOAT_Z)->texture, GPU_FORMAT_R32_FLOAT);
    ASSERT_EQ(bytes.size(), size_t{kRender} * kRender * 4);
    for (size_t i : {size_t{0}, size_t{kRender} * kRender / 2 + kRender / 2, size_t{kRender} * kRender - 1}) {
      float z;
      memcpy(&z, &bytes[i * 4], 4);
      if (c.distance > 0.0f) {
        EXPECT_NEAR(z, c.distance, c.distance * 1e-3f) << "texel " << i;
      } else {
        EXPECT_GT(z, 1e20f) << "texel " << i;
      }
    }
  }
  R_GetBackEndState()->frame = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The sun's shafts from the frame's sun, low in the sky (0.8, 0, 0.6), in the middle of a view
// that looks at it, over a float depth whose left half is sky: the three radial blurs and the
// added apply light the left of the scene with the sun's colour x the factor (all samples of a
// pixel far left see sky) and leave the right nearly black (its samples walk towards the centre
// over ground; only the filtered reads next to the edge of the sky spill a little light, under
// 2 % of it). A sun straight overhead would lie off this view's screen and draw nothing.
TEST_F(CodePassVulkanTest, SunShaftsLightTheSkySideOfTheScene) {
  auto frame = std::make_unique<GfxBackEndData>();
  const float sun[3] = {0.8f, 0.0f, 0.6f};
  memcpy(frame->sunDirection, sun, sizeof(sun));
  GfxViewInfo& view = frame->views[0];
  view.sceneViewport = {0, 0, static_cast<int16_t>(kRender), static_cast<int16_t>(kRender)};
  view.pingPong.target[0] = R_RENDERTARGET_SCENE;
  view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  memcpy(view.viewParms.axis[0], sun, sizeof(sun));  // looking along the sun's direction
  // Clip x along (-0.6, 0, 0.8), y along (0, 1, 0), w along the sun: the sun projects to the
  // middle, (0, 0, 1) to x = 0.8 / 0.6, past the right edge.
  GfxMatrix& vp = view.viewParms.viewProjectionMatrix;
  vp.m[0][0] = -0.6f;
  vp.m[2][0] = 0.8f;
  vp.m[1][1] = 1.0f;
  vp.m[0][3] = sun[0];
  vp.m[2][3] = sun[2];
  view.exposureScale = 1.0f;
  const float parms[10] = {1, 1, 1, 0, 0.5f, 0, 0, 0, 1e9f, 2.84f};  // white, factor 0.5, no fade
  memcpy(view.volumetricParms, parms, sizeof(parms));
  R_GetBackEndState()->frame = frame.get();
  std::vector<float> depth(kRender * kRender, 10.0f);
  for (uint32_t y = 0; y < kRender; y++) {
    for (uint32_t x = 0; x < kRender / 2; x++) depth[y * kRender + x] = 1e30f;  // no surface
  }
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_FLOAT_Z)->texture, 0, nullptr, depth.data(), kRender * 4);
  GfxCmdBufContext context = R_BackEndContext();
  R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
  static const float kBlack[4] = {0, 0, 0, 0};
  R_ClearBoundTargets(context, 4, kBlack, 0.0f, 0);
  R_SetCodeImage(R_CODE_TEXTURE_FLOAT_Z, R_TargetImage(R_RENDERTARGET_FLOAT_Z));
  R_DrawVolumetricLightScatter(&view);

  const std::vector<uint8_t> lit = ReadBytes(R_TargetImage(R_RENDERTARGET_SCENE)->texture, GPU_FORMAT_R11G11B10_FLOAT);
  ASSERT_FALSE(lit.empty());
  // The red channel: the low 11 bits, 6 of mantissa and 5 of exponent (bias 15).
  auto red = [&](uint32_t x, uint32_t y) {
    const uint32_t packed = TexelAt(lit, GPU_FORMAT_R11G11B10_FLOAT, x, y);
    const uint32_t e = (packed >> 6) & 31, m = packed & 63;
    return e == 0 ? std::ldexp(m / 64.0f, -14) : std::ldexp(1.0f + m / 64.0f, static_cast<int>(e) - 15);
  };
  for (uint32_t y : {kRender / 4, kRender / 2, 3 * kRender / 4}) {
    EXPECT_NEAR(red(4, y), 0.5f, 0.5f / 32) << "sky at row " << y;
    EXPECT_LT(red(kRender - 4, y), 0.5f * 0.02f) << "ground at row " << y;
  }
  R_GetBackEndState()->frame = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

namespace {

// The velocity composite of a view that blurs its motion: the objects' velocities already in the
// velocity target are copied into the motion-blur target, then the camera's motion replaces
// them: a camera moving by 0.5 / depth across a float depth of 10 moves every pixel by 0.05 of
// the target to the left.
TEST_F(CodePassVulkanTest, TheVelocityCompositeKeepsTheObjectsAndAddsTheCamerasMotion) {
  constexpr GfxRenderTargetId kVelocity = R_RENDERTARGET_SCENE_VELOCITY, kBlur = R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY;
  const float objects[4] = {0.5f, 0.25f, 0, 0};
  Gpu_ClearRenderTargetView(nullptr, R_GetRenderTarget(kVelocity)->colorView, objects);
  std::vector<float> depth(kRender * kRender, 10.0f);
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_FLOAT_Z)->texture, 0, nullptr, depth.data(), kRender * 4);
  R_SetCodeImage(R_CODE_TEXTURE_FLOAT_Z, R_TargetImage(R_RENDERTARGET_FLOAT_Z));
  R_SetCodeImage(58, R_TargetImage(kVelocity));  // "sceneVelocity", as the code-texture table has it
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_SetCodeConstant(state, 182, 1, 0, 0, 0);
  R_SetCodeConstant(state, 183, 0, 1, 0, 0);
  R_SetCodeConstant(state, 184, 0.5f, 0, 0, 0);
  GfxViewInfo view = {};
  view.velocityMode = 1;
  R_SetViewportValues(state, 0, 0, kRender, kRender);  // the scene viewport the passes before loaded
  R_DrawViewVelocity(&view);

  const std::vector<uint8_t> blurredBytes =
      ReadBytes(R_TargetImage(kBlur)->texture, GPU_FORMAT_R10G10B10A2_UNORM);
  const std::vector<uint8_t> velocityBytes = ReadBytes(R_TargetImage(kVelocity)->texture, GPU_FORMAT_R8G8_SNORM);
  for (uint32_t at : {7u, kRender / 2, kRender - 9}) {
    SCOPED_TRACE(at);
    const uint32_t blurred = TexelAt(blurredBytes, GPU_FORMAT_R10G10B10A2_UNORM, at, at);
    EXPECT_NEAR((blurred & 1023) / 1023.0f, 0.5f, 0.01f);
    EXPECT_NEAR(((blurred >> 10) & 1023) / 1023.0f, 0.25f, 0.01f);
    const uint32_t velocity = TexelAt(velocityBytes, GPU_FORMAT_R8G8_SNORM, at, at);
    EXPECT_NEAR(static_cast<int8_t>(velocity & 0xFF) / 127.0f, -0.05f, 0.01f);
    EXPECT_EQ(static_cast<int8_t>((velocity >> 8) & 0xFF), 0);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

namespace {

// The plain copies read the image bound as the feedback image: a copy between targets of one
// size gives the source's values back, and a view's output with post effects off puts its final
// scene into the frame buffer, with or without night vision whose grain is not loaded.
TEST_F(CodePassVulkanTest, ThePlainCopiesReadTheirSourceImage) {
  std::vector<float> ramp(kSide * kSide);
  for (int i = 0; i < kSide * kSide; i++) ramp[i] = static_cast<float>(i % 97) * 0.25f;
  Upload(kSource, ramp);
  R_CopyTargetScaled(nullptr, kSource, kDestination, true, false);
  EXPECT_EQ(Read(kDestination), ramp);
  // Borders that would repeat the target's own edge read the image they write: not drawn.
  GfxViewInfo inner = {};
  inner.sceneViewport = {64, 64, static_cast<int16_t>(kRender - 128), static_cast<int16_t>(kRender - 128)};
  R_MakeTargetCurrent(kDestination);
  R_FillViewBorders(R_BackEndContext(), &inner, 0xF, 4.0f, 4.0f);
  EXPECT_EQ(Read(kDestination), ramp);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();

  auto frame = OneViewFrame();
  Dvar_SetBoolByHash(0xBF5836E6, "", false);
  GfxCmdBufContext context = R_BackEndContext();
  // Night vision whose grain no zone gives draws no overlay over it.
  for (uint32_t nightVision : {0u, 1u}) {
    SCOPED_TRACE(nightVision ? "night vision without its grain" : "no night vision");
    frame->views[0].nightVision = nightVision;
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
    const float scene[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    R_ClearBoundTargets(context, 4, scene, 0.0f, 0);
    R_DrawViewsOutput();
    const std::vector<uint8_t> shown =
        ReadBytes(Gpu_GetSwapChainBuffer(window_->swapChain, 0), GPU_FORMAT_R8G8B8A8_UNORM);
    ASSERT_FALSE(shown.empty());
    for (uint32_t at : {3u, kRender / 2, kRender - 5}) {
      const uint32_t texel = TexelAt(shown, GPU_FORMAT_R8G8B8A8_UNORM, at, at);
      EXPECT_NEAR(static_cast<int>(texel & 0xFF), 64, 2) << at;
      EXPECT_NEAR(static_cast<int>((texel >> 8) & 0xFF), 128, 2) << at;
      EXPECT_NEAR(static_cast<int>((texel >> 16) & 0xFF), 191, 2) << at;
    }
  }
  R_GetBackEndState()->frame = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A colour of the scene target's 11-11-10 bit floats, for values a 5-bit mantissa holds.
uint32_t PackSceneColor(const float* rgb) {
  uint32_t packed = 0;
  const int shifts[3] = {0, 11, 22}, mantissas[3] = {6, 6, 5};
  for (int c = 0; c < 3; c++) {
    uint32_t bits = 0;
    if (rgb[c] > 0.0f) {
      int e;
      const float m = std::frexp(rgb[c], &e);  // rgb = m 2^e, m in [0.5, 1)
      bits = static_cast<uint32_t>(e - 1 + 15) << mantissas[c] |
             static_cast<uint32_t>((m * 2.0f - 1.0f) * static_cast<float>(1 << mantissas[c]));
    }
    packed |= bits << shifts[c];
  }
  return packed;
}

// One channel of a table at a colour, linearly between the texel centres the shader reads.
float Trilinear(const uint8_t* table, const float* rgb, int channel) {
  float pos[3];
  int i0[3];
  float f[3];
  for (int a = 0; a < 3; a++) {
    pos[a] = std::fmin(std::fmax(rgb[a], 0.0f), 1.0f) * 31.0f;
    i0[a] = std::min(static_cast<int>(pos[a]), 30);
    f[a] = pos[a] - static_cast<float>(i0[a]);
  }
  float v = 0.0f;
  for (int corner = 0; corner < 8; corner++) {
    float w = 1.0f;
    int at[3];
    for (int a = 0; a < 3; a++) {
      const int up = (corner >> a) & 1;
      at[a] = i0[a] + up;
      w *= up ? f[a] : 1.0f - f[a];
    }
    v += w * table[((at[2] * 32 + at[1]) * 32 + at[0]) * 4 + channel];
  }
  return v;
}

// The view's colour-grading table in the final composite: the identity table gives the picture
// back as the plain composite does, the lattice's corners exactly; a grade (here the negative)
// comes out as the table read between its texels on the processor, within 1/255.
TEST_F(CodePassVulkanTest, TheCompositeGradesThroughTheViewsLookupTable) {
  R_InitColorGradingLookups();
  const float palette[][3] = {{0, 0, 0},       {1, 0, 0},      {0, 1, 0},        {0, 0, 1},
                              {1, 1, 1},       {1, 1, 0},      {0.5f, 0.5f, 0.5f}, {0.25f, 0.75f, 0.125f},
                              {0.75f, 0.375f, 1}, {0.0625f, 0.5f, 0.875f}};
  constexpr int kColors = static_cast<int>(std::size(palette));
  std::vector<uint32_t> scene(size_t{kRender} * kRender);
  for (uint32_t y = 0; y < kRender; y++) {
    for (uint32_t x = 0; x < kRender; x++) scene[size_t{y} * kRender + x] = PackSceneColor(palette[(x / 16) % kColors]);
  }
  Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_SCENE)->texture, 0, nullptr, scene.data(), kRender * 4);

  auto frame = OneViewFrame();
  GfxViewInfo& view = frame->views[0];
  auto composite = [&](bool graded) {
    Dvar_SetBoolByHash(0xBF5836E6, "", graded);  // post effects: the graded composite
    Dvar_SetBoolByHash(0xA8CDC9EB, "", graded);  // the lookup whatever the view's colour set
    R_DrawViewsOutput();
    return ReadBytes(Gpu_GetSwapChainBuffer(window_->swapChain, 0), GPU_FORMAT_R8G8B8A8_UNORM);
  };
  const std::vector<uint8_t> plain = composite(false);
  const Clut* identity = R_GetIdentityClut();
  std::vector<uint8_t> negative(R_CLUT_BYTES), scratch(R_CLUT_BYTES);
  for (uint32_t i = 0; i < R_CLUT_BYTES; i++) negative[i] = (i & 3) == 3 ? 255 : 255 - identity->table[i];
  Clut negativeClut = {{32, 32, 32}, {}, negative.data(), "negative"};
  Clut scratchClut = {{32, 32, 32}, {}, scratch.data(), "scratch"};
  view.colorGrading = {1, identity, &negativeClut, &scratchClut, 0.0f};
  const std::vector<uint8_t> same = composite(true);
  view.colorGrading.factor = 1.0f;
  const std::vector<uint8_t> graded = composite(true);
  // A draw before that left a point sampler in the table's image slots changes nothing: the
  // composite samples its table with the table's own sampler.
  GpuStateDesc pointDesc = {GPU_STATE_SAMPLER, {}};
  pointDesc.bytes[0] = 0;  // minification, magnification and mip: point
  pointDesc.bytes[1] = pointDesc.bytes[2] = pointDesc.bytes[3] = 3;  // clamped
  GpuState* pointSampler = Gpu_CreateState(&pointDesc);
  ASSERT_NE(pointSampler, nullptr);
  GpuState* const point[2] = {pointSampler, pointSampler};
  Gpu_SetSamplers(nullptr, GPU_STAGE_PIXEL, 0, 2, point);
  EXPECT_EQ(composite(true), graded) << "graded after a point sampler was left bound";
  Gpu_ClearState(nullptr);
  Gpu_ReleaseState(pointSampler);
  ASSERT_EQ(plain.size(), size_t{kRender} * kRender * 4);
  ASSERT_EQ(same.size(), plain.size());
  ASSERT_EQ(graded.size(), plain.size());
  for (int k = 0; k < kColors; k++) {
    SCOPED_TRACE(k);
    const size_t at = (size_t{kRender / 2} * kRender + 16 * k + 8) * 4;
    float decoded[3];
    R_DecodeR11G11B10Pixel(PackSceneColor(palette[k]), decoded);
    const bool corner = (decoded[0] == 0 || decoded[0] == 1) && (decoded[1] == 0 || decoded[1] == 1) &&
                        (decoded[2] == 0 || decoded[2] == 1);
    for (int c = 0; c < 3; c++) {
      if (corner) {
        EXPECT_EQ(same[at + c], plain[at + c]) << "channel " << c;
      } else {
        EXPECT_NEAR(same[at + c], plain[at + c], 1) << "channel " << c;
      }
      EXPECT_NEAR(graded[at + c], Trilinear(negative.data(), decoded, c), 1.0f) << "channel " << c;
    }
  }
  R_GetBackEndState()->frame = nullptr;
  R_ShutdownColorGradingLookups();
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A draw job recording on a deferred context while the render thread draws: what the job binds
// and clears is its context's own, and the render thread's copies draw with their own images.
TEST_F(CodePassVulkanTest, ADeferredContextsStateLeavesTheImmediateDrawsAlone) {
  std::vector<float> ramp(kSide * kSide);
  for (int i = 0; i < kSide * kSide; i++) ramp[i] = static_cast<float>(i % 89) * 0.5f;
  Upload(kSource, ramp);
  GpuCommandBuffer* deferred = Gpu_CreateCommandBuffer();
  ASSERT_NE(deferred, nullptr);
  std::atomic<bool> stop{false};
  std::thread job([&]() {
    while (!stop.load()) {
      GpuView* none = nullptr;
      Gpu_ClearState(deferred);
      Gpu_SetShaderResources(deferred, GPU_STAGE_PIXEL, 0, 1, &none);
    }
  });
  for (int i = 0; i < 20; i++) R_CopyTargetScaled(nullptr, kSource, kDestination, true, false);
  stop.store(true);
  job.join();
  Gpu_ReleaseCommandBuffer(deferred);
  EXPECT_EQ(Read(kDestination), ramp);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The tonemapping block on the device: the view's scene target and its pair at the render size.
class TonemapVulkanTest : public CodePassVulkanTest {
 protected:
  void SetUp() override {
    CodePassVulkanTest::SetUp();
    if (IsSkipped()) return;
    R_InitTonemapping();
    R_SetDeviceStateForTest(true, false);  // the read-back asks for a usable device
    frame_ = OneViewFrame();
    GfxViewInfo& view = frame_->views[0];
    view.pingPong.target[0] = R_RENDERTARGET_SCENE;
    view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
    view.tonemap.meter[2] = view.tonemap.meter[3] = static_cast<int16_t>(kRender - 1);
    R_UpdateTonemapMeasureLevel();  // 512 x 512: level 3, 64 x 64
  }
  void TearDown() override {
    if (window_) {
      R_GetBackEndState()->frame = nullptr;
      R_SetDeviceStateForTest(false, false);
      R_ShutdownTonemapping();
    }
    CodePassVulkanTest::TearDown();
  }
  GfxViewInfo& View() { return frame_->views[0]; }
  static void UploadScene(const std::vector<uint32_t>& packed) {
    Gpu_UpdateTexture(nullptr, R_TargetImage(R_RENDERTARGET_SCENE)->texture, 0, nullptr, packed.data(), kRender * 4);
  }
  static std::vector<uint32_t> UniformScene(float grey) {
    const float rgb[3] = {grey, grey, grey};
    return std::vector<uint32_t>(size_t{kRender} * kRender, PackSceneColor(rgb));
  }
  // A target's texels, read back through the renderer's own service.
  static std::vector<uint32_t> ReadTarget(GfxRenderTargetId id) {
    uint16_t w = 0, h = 0;
    R_GetRenderTargetSize(id, &w, &h);
    std::vector<uint32_t> texels(size_t{w} * h);
    if (!R_ReadbackRenderTarget(id, 0, 0, w, h, texels.data())) texels.clear();
    return texels;
  }
  static float Red(uint32_t packed) {
    float rgb[3];
    R_DecodeR11G11B10Pixel(packed, rgb);
    return rgb[0];
  }
  // The block of one view's frame between its brackets, as the scene sequence runs it.
  void RunTonemapBlock() {
    R_BeginTonemapPass(&View());
    R_NormalizeViewVeilWeights(&View());
    R_VeilDownsampleChain(&View(), R_GetViewCurrentTarget(&View()));
    R_UpdateExposure(&View());
    R_VeilUpsampleAndGlare(&View());
    R_EndPostPass();
    R_BeginTonemapPass(&View());
    R_DrawTonemap(&View(), R_GetViewCurrentTarget(&View()), R_GetViewOtherTarget(&View()));
    R_EndPostPass();
  }

  std::unique_ptr<GfxBackEndData> frame_;
};

// The filmic curve of the settings' five values at an exposure, from the curve's definition.
float FilmicReference(const float* f, float exposure, float x) {
  const float a = f[0], b = f[1], c = f[2], s = std::pow(f[3], 0.25f), t = f[4] * f[4];
  const float p = (c - a) * (1 - t), k = p / ((b - c) * (1 - s) + p);
  const float y = x * exposure / 0.18f;
  if (y < c) return (y * (k - k * t) + k * a * (t - 1)) / (y * -t + c - (1 - t) * a);
  return (y * (k * s - k + 1) + k * b * (1 - s) - c) / (y * s + (1 - s) * b - c);
}

// An HDR ramp (0 and every 5-bit mantissa of 2^-4 .. 2^3) through each operator against the
// operator worked here; the other target's 11-bit floats hold 6 mantissa bits, so each value
// within 1/64 of itself.
TEST_F(TonemapVulkanTest, TheTonemapDrawMapsAnHdrRampAsItsOperatorDoes) {
  std::vector<float> ramp = {0.0f};
  for (int e = -4; e < 4; e++) {
    for (int m = 0; m < 32; m++) ramp.push_back(std::ldexp(1.0f + m / 32.0f, e));
  }
  std::vector<uint32_t> scene(size_t{kRender} * kRender);
  for (uint32_t y = 0; y < kRender; y++) {
    for (uint32_t x = 0; x < kRender; x++) {
      const float v = ramp[x % ramp.size()];
      const float rgb[3] = {v, v, v};
      scene[size_t{y} * kRender + x] = PackSceneColor(rgb);
    }
  }
  static const float kFilmic[5] = {0.0f, 8.0f, 0.6f, 0.5f, 0.4f};
  struct Case {
    const char* name;
    uint8_t op;
    float exposure;
    float (*reference)(float);
  };
  const Case cases[] = {
      {"linear", R_TONEMAP_LINEAR, 0.25f, [](float x) { return x * 0.25f; }},
      {"Reinhard, white 2", R_TONEMAP_REINHARD, 1.5f, [](float x) { return 1.5f * x / (1 + 1.5f * x / 2); }},
      // The identity curve over the range of measured luminance 0.5 at exposure 1.
      {"histogram", R_TONEMAP_PERCEPTUAL, 1.0f, [](float x) { return x / (x + 0.5f); }},
      {"filmic", R_TONEMAP_FILMIC, 0.09f, [](float x) { return FilmicReference(kFilmic, 0.09f, x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadScene(scene);
    GfxTonemapSettings& s = View().tonemap;
    s = {};
    s.op = c.op;
    s.whiteScale = 2.0f;
    s.exposure = c.exposure;
    s.averageLuminance = 0.5f;
    memcpy(s.filmic, kFilmic, sizeof(kFilmic));
    R_BuildTonemapConstants(&s);
    R_UploadTonemapConstants(&s);
    R_BeginTonemapPass(&View());
    R_DrawTonemap(&View(), R_RENDERTARGET_SCENE, R_RENDERTARGET_SCENE_PINGPONG);
    R_EndPostPass();
    const std::vector<uint32_t> out = ReadTarget(R_RENDERTARGET_SCENE_PINGPONG);
    ASSERT_EQ(out.size(), scene.size());
    for (size_t i = 0; i < ramp.size(); i++) {
      const float expected = std::fmin(std::fmax(c.reference(ramp[i]), 0.0f), 1.0f);
      EXPECT_NEAR(Red(out[size_t{kRender} * 100 + i]), expected, expected / 64.0f + 1e-4f) << "x = " << ramp[i];
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A view whose settings the front end left empty is drawn with the linear operator at exposure
// 1: every texel of a picture within the displayable range comes through bit for bit.
TEST_F(TonemapVulkanTest, UnfilledSettingsLeaveThePictureUnchanged) {
  const float palette[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0.5f, 0.25f, 0.75f},
                              {0.0625f, 0.5f, 0.875f}, {0.96875f, 0.125f, 0.375f}};
  std::vector<uint32_t> scene(size_t{kRender} * kRender);
  for (uint32_t y = 0; y < kRender; y++) {
    for (uint32_t x = 0; x < kRender; x++) scene[size_t{y} * kRender + x] = PackSceneColor(palette[(x / 8 + y) % 8]);
  }
  UploadScene(scene);
  RunTonemapBlock();
  EXPECT_EQ(View().tonemap.exposure, 1.0f);
  EXPECT_EQ(ReadTarget(R_RENDERTARGET_SCENE_PINGPONG), scene);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The exposure metered on the device's level 3 against the metering worked here for one grey:
// the log average of a single luminance, then the fixed target's exposure, within 1e-3. The
// metering rectangle picks the half of a split picture it covers.
TEST_F(TonemapVulkanTest, MeteringAKnownPictureGivesTheExposureWorkedHere) {
  struct Case {
    const char* name;
    int16_t meter[4];
    float metered;  // the grey the rectangle sees
  };
  const Case cases[] = {
      {"left half", {0, 0, 255, 511}, 0.25f},
      {"right half", {256, 0, 511, 511}, 4.0f},
      {"a rectangle past the view, clamped", {300, -40, 900, 900}, 4.0f},
  };
  std::vector<uint32_t> scene(size_t{kRender} * kRender);
  const float dark[3] = {0.25f, 0.25f, 0.25f}, bright[3] = {4.0f, 4.0f, 4.0f};
  for (uint32_t i = 0; i < scene.size(); i++) scene[i] = PackSceneColor(i % kRender < kRender / 2 ? dark : bright);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadScene(scene);
    GfxTonemapSettings& s = View().tonemap;
    s = {};
    s.op = R_TONEMAP_REINHARD;
    s.whiteScale = 1.0f;
    s.autoExposure = 1;
    s.fixedTarget = 1;
    s.targetEV = 0.0f;
    s.lensK = 1.0f;
    s.evCap = -20.0f;  // an exposure cap far above these
    memcpy(s.meter, c.meter, sizeof(s.meter));
    RunTonemapBlock();
    const float l = (0.2126f + 0.7152f + 0.0722f) * c.metered;
    uint32_t bits;
    memcpy(&bits, &l, sizeof(bits));
    const float average = std::exp((static_cast<float>(bits) * 1.1920929e-7f - 126.942696f) * 0.6931472f);
    EXPECT_NEAR(s.averageLuminance / average, 1.0f, 1e-3f);
    const float raw = 0.18f / average;  // EVToLuminance(0) over the average
    EXPECT_NEAR(s.exposure / ExposureForEV(EVForExposure(raw, 1.0f), 1.0f), 1.0f, 1e-3f);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A view metered by the GPU's compute shaders against the same view metered from the read-back
// level: the picture of the frame within the 11-bit floats' step, and the exposure, average and
// adapted exposure the GPU wrote back within 1e-3, though only a frame later, when the scene
// metered has already changed. A few not-a-number pixels are left out by both.
TEST_F(TonemapVulkanTest, GpuMeteringMatchesTheReadBackMetering) {
  std::vector<uint32_t> scene(size_t{kRender} * kRender);
  for (uint32_t y = 0; y < kRender; y++) {
    for (uint32_t x = 0; x < kRender; x++) {
      const float v = std::ldexp(1.0f + (x % 16) / 16.0f, static_cast<int>(y / 64) - 4);
      const float rgb[3] = {v, v * 0.5f, v * 0.25f};
      scene[size_t{y} * kRender + x] = PackSceneColor(rgb);
    }
  }
  for (uint32_t i = 0; i < 8; i++) scene[size_t{i} * 4099] = 0x7C1u;  // red not a number
  const float curve[8] = {-2.0f, 4.0f, 10.0f, 2.0f, 5.0f, 8.0f, 0.0f, 12.0f};
  struct Case {
    const char* name;
    uint8_t op, fixedTarget, adaptation;
    float evOffset, evCap;
  };
  const Case cases[] = {
      {"Reinhard to a fixed target", R_TONEMAP_REINHARD, 1, 0, 0.0f, -20.0f},
      {"histogram on the target curve, adapting, offset", R_TONEMAP_PERCEPTUAL, 0, 1, 0.5f, -20.0f},
      {"filmic held at the cap", R_TONEMAP_FILMIC, 1, 0, 0.0f, 1.0f},
  };
  static const float kFilmic[5] = {0.0f, 8.0f, 0.6f, 0.5f, 0.4f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = [&](uint8_t gpu) {
      GfxTonemapSettings t = {};
      t.op = c.op;
      t.gpuMeasure = gpu;
      t.autoExposure = 1;
      t.fixedTarget = c.fixedTarget;
      t.adaptation = c.adaptation;
      t.adaptSpeed = 0.5f;
      t.targetEV = 1.0f;
      t.evOffset = c.evOffset;
      t.evCap = c.evCap;
      t.lensK = 1.0f;
      t.whiteScale = 2.0f;
      t.rangeExponent = 1.0f;
      memcpy(t.targetCurve, curve, sizeof(curve));
      memcpy(t.filmic, kFilmic, sizeof(kFilmic));
      t.meter[2] = t.meter[3] = static_cast<int16_t>(kRender - 1);
      return t;
    };
    GfxTonemapSettings& s = View().tonemap;
    R_ResetTonemapSlots();
    s = settings(0);
    UploadScene(scene);
    RunTonemapBlock();
    const GfxTonemapSettings cpu = s;
    const float cpuAdapted = R_GetTonemapAdaptedExposure(0);
    const std::vector<uint32_t> cpuPicture = ReadTarget(R_RENDERTARGET_SCENE_PINGPONG);

    R_ResetTonemapSlots();
    s = settings(1);
    s.exposure = -1.0f;
    UploadScene(scene);
    RunTonemapBlock();
    EXPECT_EQ(s.exposure, -1.0f) << "written back a frame later";
    const std::vector<uint32_t> gpuPicture = ReadTarget(R_RENDERTARGET_SCENE_PINGPONG);
    ASSERT_EQ(gpuPicture.size(), cpuPicture.size());
    for (size_t i = 0; i < gpuPicture.size(); i += 97) {
      float a[3], b[3];
      R_DecodeR11G11B10Pixel(cpuPicture[i], a);
      R_DecodeR11G11B10Pixel(gpuPicture[i], b);
      for (int ch = 0; ch < 3; ch++) ASSERT_NEAR(b[ch], a[ch], a[ch] / 16.0f + 1e-4f) << "texel " << i;
    }
    UploadScene(UniformScene(0.01f));  // the next frame meters another scene
    RunTonemapBlock();
    EXPECT_NEAR(s.exposure / cpu.exposure, 1.0f, 1e-3f);
    EXPECT_NEAR(s.averageLuminance / cpu.averageLuminance, 1.0f, 1e-3f);
    EXPECT_NEAR(R_GetTonemapAdaptedExposure(0), cpuAdapted, 1e-3f);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A small bright square in a black scene: the veil (VEIL_MIP2, a quarter of the render size)
// peaks over it and falls off with distance, lighting texels well past the square's own; the
// tonemap draw with the veil lights black scene pixels near the square that the plain draw
// leaves black.
TEST_F(TonemapVulkanTest, TheVeilSpreadsABrightSquare) {
  std::vector<uint32_t> scene(size_t{kRender} * kRender, 0);
  const float hot[3] = {64.0f, 64.0f, 64.0f};
  for (uint32_t y = 248; y < 256; y++) {
    for (uint32_t x = 248; x < 256; x++) scene[size_t{y} * kRender + x] = PackSceneColor(hot);
  }
  GfxViewInfo& v = View();
  v.veil.veil = 1;
  v.veil.placement = R_VEIL_BLUR_UPSCALE;
  v.veil.quality = 1;
  v.veil.radius = 8.0f;
  const float weights[R_VEIL_LEVELS] = {0.25f, 0.75f, 1.5f, 2.0f, 2.5f, 3.0f};
  memcpy(v.veil.weights, weights, sizeof(weights));
  for (float& r : v.veil.radiusScales) r = 1.0f;
  v.veil.params[0] = 1.0f;  // the veil's strength in the tonemap draw
  v.veil.params[2] = v.veil.params[3] = 1.0f;
  UploadScene(scene);
  RunTonemapBlock();
  const std::vector<uint32_t> veil = ReadTarget(R_RENDERTARGET_VEIL_MIP2);
  constexpr int kVeilSide = kRender / 4;
  ASSERT_EQ(veil.size(), size_t{kVeilSide} * kVeilSide);
  auto at = [&](int x, int y) { return Red(veil[size_t(y) * kVeilSide + x]); };
  const float peak = at(62, 62);
  EXPECT_GT(peak, 0.0f);
  for (int d = 1; d <= 24; d++) {
    SCOPED_TRACE(d);
    // Outwards along the row to either side and down the column, never brighter (within the
    // 11-bit floats' step).
    EXPECT_LE(at(63 + d, 62), at(62 + d, 62) * 1.02f);
    EXPECT_LE(at(62 - d, 62), at(63 - d, 62) * 1.02f);
    EXPECT_LE(at(62, 63 + d), at(62, 62 + d) * 1.02f);
  }
  EXPECT_GT(at(62 + 12, 62), 0.0f) << "twelve texels past the square";
  EXPECT_LT(at(62 + 24, 62), peak / 4.0f);
  // The veil's mip as a grey picture, its peak white.
  q7test::RgbPicture picture;
  picture.width = picture.height = kVeilSide;
  for (int y = 0; y < kVeilSide; y++) {
    for (int x = 0; x < kVeilSide; x++) {
      const uint8_t grey = static_cast<uint8_t>(std::lround(255.0f * std::clamp(at(x, y) / peak, 0.0f, 1.0f)));
      picture.rgb.insert(picture.rgb.end(), {grey, grey, grey});
    }
  }
  q7test::ExpectLikeReference(std::filesystem::path(Q7_SOURCE_DIR) / "tests/render/reference/veil_square.ppm",
                              "veil_square", picture);
  const std::vector<uint32_t> veiled = ReadTarget(R_RENDERTARGET_SCENE_PINGPONG);
  v.veil.veil = 0;
  UploadScene(scene);
  RunTonemapBlock();
  const std::vector<uint32_t> plain = ReadTarget(R_RENDERTARGET_SCENE_PINGPONG);
  ASSERT_EQ(veiled.size(), scene.size());
  ASSERT_EQ(plain.size(), scene.size());
  const size_t near = size_t{252} * kRender + 280;  // 24 pixels right of the square
  EXPECT_EQ(Red(plain[near]), 0.0f);
  EXPECT_GT(Red(veiled[near]), 0.0f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
