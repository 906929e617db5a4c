// The back end's own full-target passes drawn by the Vulkan device (lavapipe without a GPU) with
// the validation layers watching: a blurred impulse against a Gaussian computed here, and the
// clamped copy's handling of values a half float cannot hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_gaussian.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_code_materials.h"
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
