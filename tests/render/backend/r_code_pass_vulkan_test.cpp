// The back end's own full-target passes drawn by the Vulkan device (lavapipe without a GPU) with
// the validation layers watching: a blurred impulse against a Gaussian computed here, the
// clamped copy's handling of values a half float cannot hold, the queries, the spot shadow
// clear, the sun's shafts, the velocity composite and the plain copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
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
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_tess.h"
#include "render/backend/r_back_end_fixture.h"
#include "support/render_recording_fixture.h"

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
    GfxWindowParms parms = {};
    parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = kRender;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = kRender;
    parms.aspectRatio = 1.0f;
    parms.spotShadowSize = 64;
    parms.sunShadowSize = 128;
    parms.featureFlags = 0x600;  // no shadow caches
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {kRender, kRender, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
    window_ = R_GetWindowTarget(0);
    window_->swapChain = Gpu_CreateSwapChain(&desc);
    ASSERT_NE(window_->swapChain, nullptr);
    R_CreateRenderTargetsAndCaches();
    BackEndPassTest::ResetDrawState();
  }
  void TearDown() override {
    if (!window_) return;
    R_ResetTess2D();
    R_ReleaseTess2DResources();
    R_ReleaseRenderTargets();
    Gpu_ReleaseSwapChain(window_->swapChain);
    *window_ = {};
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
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

}  // namespace

namespace {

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
    Gpu_Flush();
    ASSERT_EQ(Gpu_GetQueryData(occlusion, &answer), GPU_OK);
    EXPECT_EQ(answer, static_cast<uint64_t>(c.width * c.height));
    EXPECT_EQ(Gpu_GetQueryData(event, &answer), GPU_OK);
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
  Gpu_Flush();
  uint64_t samples = 0;
  ASSERT_EQ(Gpu_GetQueryData(probe, &samples), GPU_OK);
  EXPECT_EQ(samples, static_cast<uint64_t>(width * height - 32 * 40));
  Gpu_ReleaseQuery(probe);
  R_GetBackEndState()->frame = nullptr;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The sun's shafts from a sun in the middle of the view over a float depth whose left half is
// sky: the three radial blurs and the added apply light the left of the scene with the sun's
// colour x the factor (all samples of a pixel far left see sky) and leave the right nearly black
// (its samples walk towards the centre over ground; only the filtered reads next to the edge
// of the sky spill a little light, under 2 % of it).
TEST_F(CodePassVulkanTest, SunShaftsLightTheSkySideOfTheScene) {
  auto frame = std::make_unique<GfxBackEndData>();
  GfxViewInfo& view = frame->views[0];
  view.sceneViewport = {0, 0, static_cast<int16_t>(kRender), static_cast<int16_t>(kRender)};
  view.pingPong.target[0] = R_RENDERTARGET_SCENE;
  view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  view.viewParms.axis[0][2] = 1.0f;  // looking along the sun's direction, (0, 0, 1)
  view.viewParms.viewProjectionMatrix.m[2][3] = 1.0f;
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
// scene into the frame buffer.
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
  R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
  const float scene[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  R_ClearBoundTargets(context, 4, scene, 0.0f, 0);
  R_DrawViewsOutput();
  const std::vector<uint8_t> shown = ReadBytes(Gpu_GetSwapChainBuffer(window_->swapChain, 0), GPU_FORMAT_R8G8B8A8_UNORM);
  ASSERT_FALSE(shown.empty());
  for (uint32_t at : {3u, kRender / 2, kRender - 5}) {
    const uint32_t texel = TexelAt(shown, GPU_FORMAT_R8G8B8A8_UNORM, at, at);
    EXPECT_NEAR(static_cast<int>(texel & 0xFF), 64, 2) << at;
    EXPECT_NEAR(static_cast<int>((texel >> 8) & 0xFF), 128, 2) << at;
    EXPECT_NEAR(static_cast<int>((texel >> 16) & 0xFF), 191, 2) << at;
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

}  // namespace
