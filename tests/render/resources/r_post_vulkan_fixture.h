/*
 * Takes screen-space passes through a real Vulkan device and turns their targets into CPU values
 * that a test can compare. SetUp publishes the small configuration, creates the swap chain,
 * targets and buffers that depend on the device, and hangs one view on the back end's state. A
 * test derived from it uploads depth or packed scene texels, runs a pass, and reads a target back
 * through a staging copy. The reading helpers share that copy and differ in how they decode its
 * bytes. TearDown undoes the setup with the device going after the resources made on it.
 */
#pragma once
// The Vulkan device (lavapipe without a GPU) with the validation layers on and the render targets
// of a 256 x 144 configuration; one view over the whole render size with the scene and its pair
// as its targets; and target pictures written and read back texel by texel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/post/r_post_run.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"
#include "support/reference_picture.h"
#include "support/render_recording_fixture.h"

// The static helpers reach the targets through the renderer's global state, so they work only
// between a completed SetUp and TearDown.
class PostVulkanTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 256, kHeight = 144;

  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    GfxWindowParms parms = {};
    parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = kWidth;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = kHeight;
    // The cast keeps the division in floating point: 256 / 144 gives about 1.778, where integer
    // division would give 1.
    parms.aspectRatio = static_cast<float>(kWidth) / kHeight;
    parms.spotShadowSize = 64;
    parms.sunShadowSize = 128;
    parms.featureFlags = 0x600;  // no shadow caches
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {kWidth, kHeight, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
    window_ = R_GetWindowTarget(0);
    window_->swapChain = Gpu_CreateSwapChain(&desc);
    ASSERT_NE(window_->swapChain, nullptr);
    R_CreateRenderTargetsAndCaches();
    R_InitDynamicBuffers();
    BackEndPassTest::ResetDrawState();
    R_InitScreenSpacePasses();
    frame_ = std::make_unique<GfxBackEndData>();
    frame_->viewCount = 1;
    GfxViewInfo& view = frame_->views[0];
    view.sceneTarget = R_RENDERTARGET_SCENE;
    view.pingPong.target[0] = R_RENDERTARGET_SCENE;
    view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
    view.sceneViewport = view.outputViewport = {0, 0, static_cast<int16_t>(kWidth), static_cast<int16_t>(kHeight)};
    // The back end holds a plain pointer here while the fixture keeps ownership, so frame_ has to
    // outlive its use by the passes.
    R_GetBackEndState()->frame = frame_.get();
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp skipped. window_ is assigned after both skips, so
    // null means that no swap chain, targets or buffers were made.
    if (!window_) return;
    // Cleared first because frame_ is freed with the fixture and the global state would otherwise
    // keep a dangling pointer.
    R_GetBackEndState()->frame = nullptr;
    R_ShutdownScreenSpacePasses();
    R_ResetTess2D();
    R_ReleaseTess2DResources();
    R_ShutdownDynamicBuffers();
    R_ReleaseRenderTargets();
    // The window target belongs to the renderer and outlasts the fixture, so it is also reset once
    // its swap chain is released.
    Gpu_ReleaseSwapChain(window_->swapChain);
    *window_ = {};
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  GfxViewInfo& View() { return frame_->views[0]; }

  // A pass's single-channel result (white at `white`) against its stored picture of the same
  // name in tests/render/reference.
  static void ExpectLikePassPicture(const std::string& name, const std::vector<float>& values, uint32_t width,
                                    uint32_t height, float white = 1.0f) {
    // A failed read-back gives an empty vector, which stops here instead of being compared as a
    // picture.
    ASSERT_EQ(values.size(), size_t{width} * height) << name;
    q7test::RgbPicture picture{width, height, {}};
    for (float v : values) {
      // Values are scaled by white, clamped and rounded: 0.25 with white 0.5 becomes 127.5 and is
      // stored as 128, and a value above white is stored as 255.
      const auto grey = static_cast<uint8_t>(std::lround(255.0f * std::clamp(v / white, 0.0f, 1.0f)));
      picture.rgb.insert(picture.rgb.end(), {grey, grey, grey});
    }
    q7test::ExpectLikeReference(std::filesystem::path(Q7_SOURCE_DIR) / "tests/render/reference" / (name + ".ppm"),
                                name, picture);
  }

  // A picture of a target: its texels' bytes, rows packed.
  static std::vector<uint8_t> ReadBytes(const GpuTexture* texture, uint32_t w, uint32_t h, GpuFormat format) {
    GpuTextureDesc desc = {w, h, 1, 1, 1, format, GPU_TEXTURE_STAGING};
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    const uint32_t row = w * Gpu_FormatBytes(format);
    // Stays empty when the staging texture cannot be created or mapped, so callers have to take an
    // empty result as a failure.
    std::vector<uint8_t> out;
    GpuMapped mapped;
    if (staging) {
      Gpu_CopyResource(nullptr, staging, const_cast<GpuTexture*>(texture));
      if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
        out.resize(size_t{row} * h);
        for (uint32_t y = 0; y < h; y++) {
          // Mapped rows lie rowPitch bytes apart, which may exceed the row's own size (1024 bytes
          // for 256 four-byte texels). Copying by row drops that padding.
          memcpy(&out[size_t{y} * row], static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch, row);
        }
        Gpu_UnmapTexture(staging, 0);
      }
      Gpu_ReleaseTexture(staging);
    }
    return out;
  }
  static const GfxRenderTarget* Target(GfxRenderTargetId id) { return R_GetRenderTarget(id); }
  // An 8-bit single-channel target (the occlusion targets) as values 0 .. 1.
  static std::vector<float> ReadUnorm8(const GfxImageResource* image) {
    std::vector<float> out;
    if (!image) return out;
    for (uint8_t b : ReadBytes(image->texture, image->width, image->height, GPU_FORMAT_R8_UNORM)) out.push_back(b / 255.0f);
    return out;
  }
  // The scene targets' 11-11-10 floats, the red channel.
  static std::vector<float> ReadSceneRed(GfxRenderTargetId id) {
    const GfxRenderTarget* t = Target(id);
    std::vector<float> out;
    const std::vector<uint8_t> bytes = ReadBytes(t->image->texture, t->width, t->height, GPU_FORMAT_R11G11B10_FLOAT);
    // The bound is tested as i + 4, so an empty read-back yields no values and no partial texel is
    // decoded.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32_t texel;
      memcpy(&texel, &bytes[i], 4);
      float rgb[3];
      R_DecodeR11G11B10Pixel(texel, rgb);
      out.push_back(rgb[0]);
    }
    return out;
  }
  // Keeps the texels packed, so that a test can compare exact bits with what PackGrey or
  // UniformScene produced.
  static std::vector<uint32_t> ReadScene(GfxRenderTargetId id) {
    const GfxRenderTarget* t = Target(id);
    const std::vector<uint8_t> bytes = ReadBytes(t->image->texture, t->width, t->height, GPU_FORMAT_R11G11B10_FLOAT);
    std::vector<uint32_t> out(bytes.size() / 4);
    if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
  // The texels must be tightly packed rows of the target's own width, because the pitch is derived
  // from that width.
  static void Upload(GfxRenderTargetId id, const void* texels, uint32_t bytesPerTexel) {
    const GfxRenderTarget* t = Target(id);
    Gpu_UpdateTexture(nullptr, t->image->texture, 0, nullptr, texels, t->width * bytesPerTexel);
  }
  // The view-space depth of each pixel (x, y) of the render size.
  template <typename Fn>
  static void UploadDepth(Fn depth) {
    // One float for each of the 256 x 144 = 36864 pixels, row by row, matching the four bytes per
    // texel passed to Upload.
    std::vector<float> z(size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; y++) {
      for (uint32_t x = 0; x < kWidth; x++) z[size_t{y} * kWidth + x] = depth(x, y);
    }
    Upload(R_RENDERTARGET_FLOAT_Z, z.data(), 4);
  }
  // A scene of one colour (the 11-11-10 float of a value with a short mantissa).
  static uint32_t PackGrey(float v) {
    uint32_t packed = 0;
    // Red and green have six mantissa bits and blue has five, so the same value has a different
    // bit pattern in the top channel.
    const int shifts[3] = {0, 11, 22}, mantissas[3] = {6, 6, 5};
    for (int c = 0; c < 3; c++) {
      uint32_t bits = 0;
      if (v > 0.0f) {
        int e;
        const float m = std::frexp(v, &e);
        // frexp gives m in [0.5, 1), so m * 2 - 1 is the fraction without its implicit leading
        // one, and e - 1 is the exponent, biased by 15. For 1.5, m is 0.75 and e is 1: red is 15
        // << 6 | 32 = 992 and blue is 15 << 5 | 16 = 496. Extra mantissa bits are cut off. The
        // biased exponent must stay within 1 .. 30, so v has to be at least 2^-14 and below 65536;
        // zero and negative values pack to 0.
        bits = static_cast<uint32_t>(e - 1 + 15) << mantissas[c] |
               static_cast<uint32_t>((m * 2.0f - 1.0f) * static_cast<float>(1 << mantissas[c]));
      }
      packed |= bits << shifts[c];
    }
    return packed;
  }
  static void UploadScene(GfxRenderTargetId id, const std::vector<uint32_t>& packed) { Upload(id, packed.data(), 4); }
  static std::vector<uint32_t> UniformScene(float v) { return std::vector<uint32_t>(size_t{kWidth} * kHeight, PackGrey(v)); }

  GfxWindowTarget* window_ = nullptr;
  std::unique_ptr<GfxBackEndData> frame_;
};
