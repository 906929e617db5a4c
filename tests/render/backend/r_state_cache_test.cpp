#include "render/backend/r_state_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_init.h"
#include "render/backend/r_window.h"
#include "render/backend/r_world_textures.h"
#include "support/render_recording_fixture.h"

namespace {

const GfxRenderTarget& Target(GfxRenderTargetId id) { return *R_GetRenderTarget(id); }

// The recording device with the render targets of a 640 x 480 configuration, and a reset cache
// of the immediate context.
class StateCacheTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GfxWindowParms parms = {};
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = 640;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = 480;
    parms.aspectRatio = 640.0f / 480.0f;
    parms.spotShadowSize = 8;
    parms.sunShadowSize = 16;
    parms.featureFlags = 0x600;  // no shadow caches
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {640, 480, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
    R_GetWindowTarget(0)->swapChain = Gpu_CreateSwapChain(&desc);
    R_CreateRenderTargets();
    cache_.context = nullptr;
    R_ResetGpuStateCache(&cache_);
    Gpu_ClearRecords();
  }
  void TearDown() override {
    R_ReleaseRenderTargets();
    Gpu_ReleaseSwapChain(R_GetWindowTarget(0)->swapChain);
    *R_GetWindowTarget(0) = {};
    RecordingDeviceTest::TearDown();
  }

  GfxCmdBufContext Context() { return {nullptr, &cache_}; }
  static std::string LastRecord() {
    int n = Gpu_GetRecordCount();
    return n ? Gpu_GetRecord(n - 1) : "";
  }

  GfxGpuStateCache cache_ = {};
};

// A second binding reaches the device only when its views differ from the bound ones.
TEST_F(StateCacheTest, TargetBindingSkipsIdenticalViews) {
  struct Case {
    GfxRenderTargetId first, second;
    int bindings;  // of the second
  } cases[] = {
      {R_RENDERTARGET_SCENE, R_RENDERTARGET_SCENE_NODEPTH, 1},  // the depth views differ
      {R_RENDERTARGET_FRAME_BUFFER, R_RENDERTARGET_FRAME_BUFFER_NODEPTH, 0},
      {R_RENDERTARGET_RESOLVED_SCENE, R_RENDERTARGET_RESOLVED_POST_SUN, 0},
      {R_RENDERTARGET_SCENE, R_RENDERTARGET_SCENE, 0},
      {R_RENDERTARGET_SCENE, R_RENDERTARGET_FLOAT_Z, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(R_GetRenderTargetName(c.first)) + " then " + R_GetRenderTargetName(c.second));
    R_ResetGpuStateCache(&cache_);
    R_BindRenderTarget(Context(), c.first);
    Gpu_ClearRecords();
    R_BindRenderTarget(Context(), c.second);
    EXPECT_EQ(Gpu_CountRecords("OMSetRenderTargets"), c.bindings);
    EXPECT_EQ(cache_.renderTarget, static_cast<uint32_t>(c.second));
    EXPECT_EQ(cache_.suite, R_SUITE_NONE);
  }
}

// An sRGB request binds the sRGB view, except on a float target, which has none to offer.
TEST_F(StateCacheTest, SrgbRequestSkipsFloatTargets) {
  R_UpdateRenderTargetSrgb(Context(), 1u << 6);
  R_BindRenderTarget(Context(), R_RENDERTARGET_SCENE);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_SCENE).colorView);
  EXPECT_EQ(cache_.srgbBound, 0);
  R_BindRenderTarget(Context(), R_RENDERTARGET_LDR_SCENE_PINGPONG_0);
  ASSERT_NE(Target(R_RENDERTARGET_LDR_SCENE_PINGPONG_0).srgbColorView, nullptr);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_LDR_SCENE_PINGPONG_0).srgbColorView);
  // Dropping the request rebinds the plain view of the current target.
  R_UpdateRenderTargetSrgb(Context(), 0);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_LDR_SCENE_PINGPONG_0).colorView);
}

// Slots set before a flush go out in one call per stage and kind, covering the lowest to the
// highest; a flush with nothing new sends nothing.
TEST_F(StateCacheTest, TexturesAndSamplersFlushAsRanges) {
  const GfxImageResource* a = Target(R_RENDERTARGET_FLOAT_Z).image;
  const GfxImageResource* b = Target(R_RENDERTARGET_SSAO).image;
  R_SetPixelImage(&cache_, 5, a);
  R_SetPixelImage(&cache_, 2, b);
  R_SetVertexSampler(&cache_, 7, 40);
  R_SetVertexSampler(&cache_, 7, 41);
  R_FlushShaderResources(&cache_);
  EXPECT_EQ(Gpu_CountRecords("SetShaderResources"), 1);
  EXPECT_EQ(Gpu_CountRecords("SetSamplers"), 1);
  EXPECT_EQ(LastRecord(), "SetShaderResources stage=3 first=2 count=4");
  Gpu_ClearRecords();
  R_SetPixelImage(&cache_, 5, a);  // unchanged
  R_FlushShaderResources(&cache_);
  EXPECT_EQ(Gpu_GetRecordCount(), 0);
  // Binding a target takes its image out of every input at once.
  R_BindRenderTarget(Context(), R_RENDERTARGET_FLOAT_Z);
  EXPECT_EQ(cache_.pixelImages[5], nullptr);
  EXPECT_EQ(cache_.pixelImages[2], b);
  EXPECT_EQ(Gpu_CountRecords("SetShaderResources"), 1);
}

TEST_F(StateCacheTest, ScissorStaysInsideTheViewport) {
  const GfxViewportRect viewport = {10, 20, 300, 200};
  struct Case {
    const char* name;
    GfxScissor scissor;
    const char* sent;  // null: nothing sent
  } cases[] = {
      {"inside", {20, 30, 100, 50}, "RSSetScissorRects count=1 first=20,30,120,80"},
      {"the same again", {20, 30, 100, 50}, nullptr},
      {"wider than the viewport", {0, 30, 400, 50}, "RSSetScissorRects count=1 first=10,20,310,220"},
      {"taller", {20, 30, 10, 500}, "RSSetScissorRects count=1 first=10,20,310,220"},
      {"exactly the viewport", {10, 20, 300, 200}, nullptr},
  };
  R_ApplyViewport(&cache_, &viewport);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gpu_ClearRecords();
    R_SetScissor(&cache_, &c.scissor);
    if (c.sent) {
      EXPECT_EQ(LastRecord(), c.sent);
    } else {
      EXPECT_EQ(Gpu_GetRecordCount(), 0);
    }
  }
  Gpu_ClearRecords();
  R_ApplyViewport(&cache_, &viewport);
  EXPECT_EQ(Gpu_GetRecordCount(), 0) << "the same viewport is not sent again";
}

TEST_F(StateCacheTest, IndexCountsFollowTheTopology) {
  struct Case {
    uint32_t topology;
    const char* draw;
  } cases[] = {
      {R_TOPOLOGY_POINT_LIST, "DrawIndexed count=0 first=6 base=-2"},
      {R_TOPOLOGY_LINE_LIST, "DrawIndexed count=10 first=6 base=-2"},
      {R_TOPOLOGY_TRIANGLE_LIST, "DrawIndexed count=15 first=6 base=-2"},
      {R_TOPOLOGY_PATCH_LIST_3, "DrawIndexed count=15 first=6 base=-2"},
      {R_TOPOLOGY_PATCH_LIST_16, "DrawIndexed count=80 first=6 base=-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topology);
    R_SetPrimitiveTopology(&cache_, c.topology);
    R_DrawIndexedPrims(&cache_, 5, 6, -2);
    EXPECT_EQ(LastRecord(), c.draw);
  }
  R_SetPrimitiveTopology(&cache_, R_TOPOLOGY_TRIANGLE_LIST);
  R_DrawIndexedPrimsInstanced(&cache_, 5, 6, -2, 7);
  EXPECT_EQ(LastRecord(), "DrawIndexedInstanced count=15 instances=7 first=6 base=-2 firstInstance=0");
}

// A mesh's index buffer is bound once however often the mesh is drawn.
TEST_F(StateCacheTest, MeshBuffersBindOnce) {
  GfxMeshBuffer mesh = {};
  mesh.indexBuffer = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_DYNAMIC, 64, nullptr);
  mesh.vertexBuffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 64, nullptr);
  mesh.vertexStride = 32;
  mesh.vertexCapacity = 64;
  Gpu_ClearRecords();
  for (int i = 0; i < 3; i++) EXPECT_TRUE(R_SetMeshBuffers(Context(), &mesh, 2));
  EXPECT_EQ(Gpu_CountRecords("IASetIndexBuffer"), 1);
  EXPECT_EQ(Gpu_CountRecords("IASetVertexBuffers"), 1);
  R_ResetShaderBindings(&cache_);
  EXPECT_EQ(Gpu_CountRecords("IASetIndexBuffer"), 2) << "the reset unbinds it";
  EXPECT_EQ(cache_.indexBuffer, nullptr);
  EXPECT_EQ(cache_.vertexBuffers[0], nullptr);
  Gpu_ReleaseBuffer(mesh.vertexBuffer);
  Gpu_ReleaseBuffer(mesh.indexBuffer);
}

// A mesh draws from stream 0 only: streams a model draw left behind are emptied. A draw of more
// vertices than the mesh's stream holds binds nothing, so that it never reads past the buffer.
TEST_F(StateCacheTest, MeshStreamsEmptyTheOthersAndRefuseAnOverlongDraw) {
  GfxMeshBuffer mesh = {};
  mesh.indexBuffer = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_DYNAMIC, 64, nullptr);
  mesh.vertexBuffer = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 128, nullptr);
  mesh.vertexStride = 32;
  mesh.vertexCapacity = 128;
  GpuBuffer* model = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, 64, nullptr);
  R_SetVertexStream(&cache_, 1, model, 16, 0);
  R_SetVertexStream(&cache_, 2, model, 8, 32);
  Gpu_ClearRecords();
  EXPECT_FALSE(R_SetMeshBuffers(Context(), &mesh, 5)) << "5 x 32 bytes in a 128-byte stream";
  EXPECT_EQ(Gpu_CountRecords("IASetIndexBuffer"), 0);
  EXPECT_EQ(Gpu_CountRecords("IASetVertexBuffers"), 0);
  EXPECT_EQ(cache_.vertexBuffers[1], model);
  ASSERT_TRUE(R_SetMeshBuffers(Context(), &mesh, 4));
  EXPECT_EQ(cache_.vertexBuffers[0], mesh.vertexBuffer);
  EXPECT_EQ(cache_.strides[0], 32u);
  for (int stream = 1; stream < R_VERTEX_STREAM_COUNT; stream++) {
    EXPECT_EQ(cache_.vertexBuffers[stream], nullptr) << stream;
    EXPECT_EQ(cache_.strides[stream], 0u) << stream;
  }
  GfxMeshBuffer empty = {};
  EXPECT_FALSE(R_SetMeshVertexStreams(Context(), &empty, 0)) << "a mesh without a vertex stream";
  R_ResetShaderBindings(&cache_);
  Gpu_ReleaseBuffer(model);
  Gpu_ReleaseBuffer(mesh.vertexBuffer);
  Gpu_ReleaseBuffer(mesh.indexBuffer);
}

// One buffer bound with either index size is bound again when the size changes: the tessellated
// draws read 32-bit indices from the compute buffer, and a draw reading them as 16-bit ones would
// name other vertices.
TEST_F(StateCacheTest, AnIndexBufferIsKeptBoundByItsBufferAndItsIndexSize) {
  GpuBuffer* buffer = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_DYNAMIC, 64, nullptr);
  struct Step {
    GpuFormat format;
    const char* record;  // the bind issued, or null when the cache holds it already
  };
  const Step steps[] = {{GPU_FORMAT_R16_UINT, "format=57"}, {GPU_FORMAT_R16_UINT, nullptr},
                        {GPU_FORMAT_R32_UINT, "format=42"}, {GPU_FORMAT_R32_UINT, nullptr},
                        {GPU_FORMAT_R16_UINT, "format=57"}};
  Gpu_ClearRecords();
  int binds = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.format);
    R_SetIndexBufferFormat(&cache_, buffer, step.format);
    if (step.record) {
      binds++;
      EXPECT_NE(LastRecord().find(step.record), std::string::npos) << LastRecord();
    }
    EXPECT_EQ(Gpu_CountRecords("IASetIndexBuffer"), binds);
  }
  Gpu_ReleaseBuffer(buffer);
}

// Taking the immediate context's state holds the device mutex until it is given back; a
// deferred context's does not touch it. After the hand-over every slot is issued again.
TEST_F(StateCacheTest, HandOverLocksOnlyTheImmediateContext) {
  const GfxImageResource* image = Target(R_RENDERTARGET_SSAO).image;
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  immediate->context = nullptr;
  R_ResetGpuStateCache(immediate);
  R_SetPixelImage(immediate, 0, image);
  R_FlushShaderResources(immediate);

  R_AcquireGpuState(0, immediate);
  EXPECT_EQ(R_GetDeviceLockOwner(), Plat_CurrentThreadId());
  Gpu_ClearRecords();
  R_SetPixelImage(immediate, 0, image);
  R_FlushShaderResources(immediate);
  EXPECT_EQ(Gpu_CountRecords("SetShaderResources"), 1);
  R_ReleaseGpuState(0, immediate);
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);

  GfxGpuStateCache deferred = {};
  deferred.context = Gpu_CreateCommandBuffer();
  R_AcquireGpuState(0, &deferred);
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
  EXPECT_EQ(deferred.renderTarget, immediate->renderTarget) << "the immediate context's state is copied";
  R_ReleaseGpuState(R_GPU_STATE_FRESH, &deferred);
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
  Gpu_ReleaseCommandBuffer(deferred.context);
}

// A pass's bracket holds the device twice over (its own hold and the hand-over's), works on a
// copy of the immediate cache and hands its changes back at the end.
TEST_F(StateCacheTest, PassBracketHoldsTheDeviceAndHandsTheCacheBack) {
  ASSERT_TRUE(R_HasDeviceMutex());
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  immediate->context = nullptr;
  R_ResetGpuStateCache(immediate);
  immediate->renderTarget = R_RENDERTARGET_SCENE;
  GfxGpuStateCache pass = {};
  R_LockGfxDevice({nullptr, &pass});
  EXPECT_EQ(R_GetDeviceLockOwner(), Plat_CurrentThreadId());
  EXPECT_EQ(R_GetDeviceLockCount(), 2u);
  EXPECT_EQ(pass.renderTarget, R_RENDERTARGET_SCENE);
  pass.renderTarget = R_RENDERTARGET_SSAO;
  R_UnlockGfxDevice({nullptr, &pass});
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
  EXPECT_EQ(immediate->renderTarget, R_RENDERTARGET_SSAO);
}

// After the pixel stage's images are forgotten, binding the same image again reaches the device;
// the vertex stage keeps what it knows.
TEST_F(StateCacheTest, ForgottenPixelImagesBindAgain) {
  const GfxImageResource* image = Target(R_RENDERTARGET_SSAO).image;
  R_SetPixelImage(&cache_, 3, image);
  R_SetVertexImage(&cache_, 1, image);
  R_FlushShaderResources(&cache_);
  R_ForgetPixelShaderResources(&cache_);
  Gpu_ClearRecords();
  R_SetPixelImage(&cache_, 3, image);
  R_SetVertexImage(&cache_, 1, image);
  R_FlushShaderResources(&cache_);
  EXPECT_EQ(Gpu_CountRecords("SetShaderResources"), 1);
  EXPECT_EQ(LastRecord(), "SetShaderResources stage=3 first=3 count=1");
}

// The viewport reaches the context only when the code state marks it dirty, computed in the
// bound target and scaled by the frame's view scale, with the constants that relate it to the
// target; a draw after a target binding goes back to the 3-D view first.
TEST_F(StateCacheTest, ViewportFollowsTheCodeStateWhenDirty) {
  auto state = std::make_unique<GfxCodeState>();
  R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
  GfxViewParms view = {};
  R_SetupCodeStateForView(state.get(), &view, nullptr, 0);
  GfxCmdBufContext context = {state.get(), &cache_};
  R_BindRenderTarget(context, R_RENDERTARGET_SCENE);
  R_SetRenderTargetSize(state.get(), R_RENDERTARGET_SCENE);
  R_SetViewportValues(state.get(), 40, 20, 400, 300);
  R_SetFrameViewScale(0.5f);

  R_UpdateViewportIfDirty(context);
  EXPECT_EQ(state->viewMode, GFX_VIEW_MODE_3D);
  // Half of 400 x 300 centred in the rectangle at (40, 20).
  EXPECT_EQ(cache_.viewport.x, 140);
  EXPECT_EQ(cache_.viewport.y, 95);
  EXPECT_EQ(cache_.viewport.width, 200);
  EXPECT_EQ(cache_.viewport.height, 150);
  EXPECT_FALSE(state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY);
  const float* size = R_GetCodeConstant(state.get(), CONST_SRC_CODE_RENDER_TARGET_SIZE);
  EXPECT_FLOAT_EQ(size[0], 640.0f);
  EXPECT_FLOAT_EQ(size[3], 1.0f / 480.0f);
  const float* offset = R_GetCodeConstant(state.get(), CONST_SRC_CODE_CLIP_SPACE_LOOKUP_OFFSET);
  EXPECT_FLOAT_EQ(offset[0], 200.0f / 640.0f * 0.5f + 140.0f / 640.0f);

  // Through the screen 2-D view and back, the 3-D viewport is scaled once, not twice.
  R_Set2DView(state.get());
  R_UpdateViewportIfDirty(context);
  EXPECT_EQ(cache_.viewport.x, 140);
  EXPECT_EQ(cache_.viewport.y, 95);
  EXPECT_EQ(cache_.viewport.width, 200);
  EXPECT_EQ(cache_.viewport.height, 150);

  Gpu_ClearRecords();
  R_UpdateViewportIfDirty(context);
  EXPECT_EQ(Gpu_CountRecords("RSSetViewports"), 0) << "a clean viewport is not sent again";

  // A scissor past the new viewport becomes the viewport.
  R_SetViewportValues(state.get(), 0, 0, 640, 480);
  R_SetFrameViewScale(1.0f);
  const GfxScissor wide = {0, 0, 1000, 100};
  R_UpdateViewportAndScissor(context, &wide);
  EXPECT_EQ(Gpu_CountRecords("RSSetViewports"), 1);
  EXPECT_EQ(LastRecord(), "RSSetScissorRects count=1 first=0,0,640,480");
}

// The callback draws with the view loaded and the immediate context's state in hand; what it
// binds is the immediate context's afterwards, and the device is free again.
TEST_F(StateCacheTest, DrawWithCodeStateHandsTheImmediateStateToItsCallback) {
  auto state = std::make_unique<GfxCodeState>();
  R_InitCodeState(state.get(), R_GetDefaultCodeStateTemplate(), false);
  GfxGpuStateCache* immediate = R_GetImmediateStateCache();
  immediate->context = nullptr;
  R_ResetGpuStateCache(immediate);
  GfxViewParms view = {};
  view.origin[0] = 12.0f;
  struct Seen {
    uint32_t viewMode = 0;
    float origin = 0;
    bool locked = false;
  } seen;
  GfxGpuStateCache cache = {};
  R_DrawWithCodeState(
      [](const void* arg, GfxCmdBufContext ctx) {
        Seen* out = static_cast<Seen*>(const_cast<void*>(arg));
        out->viewMode = ctx.state->viewMode;
        out->origin = ctx.state->viewOrigin[0];
        out->locked = R_GetDeviceLockOwner() == Plat_CurrentThreadId();
        R_BindRenderTarget(ctx, R_RENDERTARGET_FLOAT_Z);
      },
      &seen, state.get(), &view, nullptr, 0, &cache);
  EXPECT_EQ(seen.viewMode, GFX_VIEW_MODE_3D);
  EXPECT_FLOAT_EQ(seen.origin, 12.0f);
  EXPECT_TRUE(seen.locked);
  EXPECT_EQ(R_GetDeviceLockOwner(), R_DEVICE_LOCK_NO_OWNER);
  EXPECT_EQ(immediate->renderTarget, static_cast<uint32_t>(R_RENDERTARGET_FLOAT_Z));
}

// A pass's world-texture flags choose what of the world's table lands in pixel slots 1 to 3.
TEST_F(StateCacheTest, WorldTexturesFollowThePassFlags) {
  GpuView* view = reinterpret_cast<GpuView*>(0x10);  // never dereferenced by the cache
  GfxImageResource images[6] = {};
  for (GfxImageResource& image : images) image.shaderView = view;
  GfxImageResource noView = {};
  GfxImageResource override0 = {};
  override0.shaderView = view;
  const GfxImageResource* lightmaps[4] = {&images[0], &images[1], &images[2], &noView};
  const GfxImageResource* probes[2] = {&images[4], &images[5]};
  GfxWorldTextures world = {nullptr, nullptr, lightmaps, 2, probes, 2};
  R_SetWorldTextures(&world);
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t index;
    bool override0, alternateSampler;
    const GfxImageResource *slot1, *slot2, *slot3;
    uint8_t sampler1, sampler2, sampler3;
  } cases[] = {
      {"the pair of lightmap 0", 0x6, 0, false, false, nullptr, &images[0], &images[1], 1, 'b', 'b'},
      {"a texture without a view is none", 0x6, 1, false, false, nullptr, &images[2], nullptr, 1, 'b', 'b'},
      {"only the odd half", 0x4, 0, false, false, nullptr, nullptr, &images[1], 1, 1, 'b'},
      {"the override wins", 0x6, 1, true, false, nullptr, &override0, nullptr, 1, 'b', 'b'},
      {"past the table", 0x7, 2, false, false, nullptr, nullptr, nullptr, 'r', 'b', 'b'},
      {"the probe", 0x1, 1, false, false, &images[5], nullptr, nullptr, 'r', 1, 1},
      {"the probe's other sampler", 0x1, 0, false, true, &images[4], nullptr, nullptr, 'j', 1, 1},
      {"nothing asked", 0x0, 0, false, false, nullptr, nullptr, nullptr, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetGpuStateCache(&cache_);
    world.override0 = c.override0 ? &override0 : nullptr;
    Dvar_SetBoolByHash(0x404F30E3, "", c.alternateSampler);
    cache_.passWorldTextureFlags = c.flags;
    R_BindWorldLightmap(Context(), c.index);
    R_BindWorldTextures(Context(), c.index);
    EXPECT_EQ(cache_.pixelImages[1], c.slot1);
    EXPECT_EQ(cache_.pixelImages[2], c.slot2);
    EXPECT_EQ(cache_.pixelImages[3], c.slot3);
    EXPECT_EQ(cache_.pixelSamplers[1], c.sampler1);
    EXPECT_EQ(cache_.pixelSamplers[2], c.sampler2);
    EXPECT_EQ(cache_.pixelSamplers[3], c.sampler3);
  }
  R_ResetGpuStateCache(&cache_);
  R_SetWorldTextures(nullptr);
  cache_.passWorldTextureFlags = 0x7;
  R_BindWorldLightmap(Context(), 0);
  EXPECT_EQ(cache_.pixelImages[2], nullptr) << "no world loaded";
  Dvar_SetBoolByHash(0x404F30E3, "", false);
}

// The depth-stencil word's fields, each case built from the layout: bit 0 write, bits 1-3 the
// depth function, bits 6-7 stencil, then pass / fail / depth-fail / comparison of the front
// face from bit 8 and of the back face from bit 20.
TEST(DepthStencilBitsTest, WordsDecodeToTheirDescriptions) {
  auto face = [](uint32_t pass, uint32_t fail, uint32_t depthFail, uint32_t func) {
    return pass | (fail << 3) | (depthFail << 6) | (func << 9);
  };
  struct Case {
    const char* name;
    uint32_t bits, masks;
    GfxDepthStencilDesc want;
  } cases[] = {
      {"less-equal, written", 1u | (5u << 1), 0, {1, 1, 4, 0, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}}},
      {"index 6 turns the depth test off", 6u << 1, 0, {0, 0, 8, 0, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}}},
      {"greater, not written", 1u << 1, 0, {1, 0, 5, 0, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}}},
      // Front: replace on pass, zero on fail, increment on depth fail, always; back: keep,
      // invert, decrement, equal. Either stencil bit switches stencil on.
      {"two-sided stencil", (1u << 7) | (face(2, 1, 6, 7) << 8) | (face(0, 5, 7, 2) << 20), 0x80FF,
       {1, 0, 8, 1, 0xFF, 0x80, {2, 7, 3, 8}, {6, 8, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GfxDepthStencilDesc d = R_DecodeDepthStencilBits(c.bits, c.masks);
    EXPECT_EQ(d.depthEnable, c.want.depthEnable);
    EXPECT_EQ(d.depthWriteAll, c.want.depthWriteAll);
    EXPECT_EQ(d.depthFunc, c.want.depthFunc);
    EXPECT_EQ(d.stencilEnable, c.want.stencilEnable);
    EXPECT_EQ(d.stencilReadMask, c.want.stencilReadMask);
    EXPECT_EQ(d.stencilWriteMask, c.want.stencilWriteMask);
    EXPECT_EQ(memcmp(&d.front, &c.want.front, sizeof(d.front)), 0) << "front";
    EXPECT_EQ(memcmp(&d.back, &c.want.back, sizeof(d.back)), 0) << "back";
  }
}

// Distinct objects for the fixed-function lookups: the index is in the description.
GpuState* g_fixedObjects[3][8];
GpuState* FixedObject(int kind, uint8_t index) { return g_fixedObjects[kind][index & 7]; }

// Each group of state bits re-selects only its own object, and a depth-stencil object that
// did not change with its reference is not set again. An object forgotten (a drawer set its own
// past the words) is selected again by the same words, once, however often it was forgotten.
TEST_F(StateCacheTest, StateBitsReselectOnlyWhatChanged) {
  for (int kind = 0; kind < 3; kind++) {
    for (int i = 0; i < 8; i++) {
      GpuStateDesc desc = {};
      desc.kind = kind == 0 ? GPU_STATE_RASTERIZER : kind == 1 ? GPU_STATE_DEPTH_STENCIL : GPU_STATE_BLEND;
      desc.bytes[0] = static_cast<uint8_t>(i);
      g_fixedObjects[kind][i] = Gpu_CreateState(&desc);
    }
  }
  const GfxFixedStateLookup lookup = {[](uint8_t i) { return FixedObject(0, i); },
                                      [](uint8_t, uint8_t i) { return FixedObject(1, i); },
                                      [](uint8_t, uint8_t i) { return FixedObject(2, i); }};
  R_SetFixedStateLookupForTest(&lookup);
  uint8_t entry[R_STATE_ENTRY_SIZE] = {};
  entry[R_STATE_ENTRY_DEPTH_STENCIL + 0] = 1;
  entry[R_STATE_ENTRY_DEPTH_STENCIL + 5] = 2;  // mode 0 with bit 0 of word 1
  entry[R_STATE_ENTRY_BLEND] = 3;
  entry[R_STATE_ENTRY_RASTERIZER] = 0x24;  // low 5 bits: 4
  struct Case {
    const char* name;
    uint32_t words[6];
    int rasterizer, depthStencil, blend;
    uint8_t forget = 0;  // R_FIXED_STATE_* forgotten before the words
    int forgets = 1;
  } cases[] = {
      {"the first words", {0, 0x100, 0, 1, 0, 0}, 0, 1, 1},
      {"the same again", {0, 0x100, 0, 1, 0, 0}, 0, 0, 0},
      {"cull bits of word 0", {0x08, 0x100, 0, 1, 0, 0}, 1, 0, 0},
      {"bits 4-5 of word 1", {0x08, 0x110, 0, 1, 0, 0}, 1, 0, 0},
      {"depth bits, same object and reference", {0x08, 0x310, 0, 1, 0, 0}, 0, 0, 0},
      {"stencil reference", {0x08, 0x310, 0x070000, 1, 0, 0}, 0, 1, 0},
      {"bit 0 of word 1 takes the override's second object", {0x08, 0x311, 0x070000, 1, 0, 0}, 0, 1, 0},
      {"blend bits of word 5", {0x08, 0x311, 0x070000, 1, 0, 0x10}, 0, 0, 1},
      {"a blend bit outside the mask", {0x08, 0x311, 0x070000, 1, 0, 0x810}, 0, 0, 0},
      {"the sRGB bit alone", {0x48, 0x311, 0x070000, 1, 0, 0x810}, 0, 0, 0},
      {"the same words, the blend forgotten", {0x48, 0x311, 0x070000, 1, 0, 0x810}, 0, 0, 1, R_FIXED_STATE_BLEND},
      {"the same words, the blend forgotten twice", {0x48, 0x311, 0x070000, 1, 0, 0x810}, 0, 0, 1,
       R_FIXED_STATE_BLEND, 2},
      {"the same words after the blend was selected again", {0x48, 0x311, 0x070000, 1, 0, 0x810}, 0, 0, 0},
      {"the same words, the depth-stencil forgotten twice", {0x48, 0x311, 0x070000, 1, 0, 0x810}, 0, 1, 0,
       R_FIXED_STATE_DEPTH_STENCIL, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < (c.forget ? c.forgets : 0); i++) {
      // The drawer's own objects.
      if (c.forget & R_FIXED_STATE_BLEND) cache_.blend = nullptr;
      if (c.forget & R_FIXED_STATE_DEPTH_STENCIL) cache_.depthStencil = nullptr;
      R_ForgetFixedState(&cache_, c.forget);
    }
    Gpu_ClearRecords();
    R_ApplyStateBits(Context(), c.words, entry);
    EXPECT_EQ(Gpu_CountRecords("RSSetState"), c.rasterizer);
    EXPECT_EQ(Gpu_CountRecords("OMSetDepthStencilState"), c.depthStencil);
    EXPECT_EQ(Gpu_CountRecords("OMSetBlendState"), c.blend);
  }
  EXPECT_EQ(cache_.rasterizer, FixedObject(0, 4));
  EXPECT_EQ(cache_.depthStencil, FixedObject(1, 2));
  EXPECT_EQ(cache_.stencilRef, 7u);
  EXPECT_EQ(cache_.blend, FixedObject(2, 3));
  EXPECT_EQ(cache_.srgbWanted, 1);
  R_SetFixedStateLookupForTest(nullptr);
  for (auto& row : g_fixedObjects) {
    for (GpuState*& state : row) Gpu_ReleaseState(state);
  }
}

}  // namespace

// A suite binds the targets its code state names now: a view drawing on the scene's pair after a
// view on the scene target gets the pair, and a suite bound before an unbinding binds again.
TEST_F(StateCacheTest, SuiteBindingFollowsTheSuitesTargets) {
  auto state = std::make_unique<GfxCodeState>();
  R_InitCodeState(state.get(), R_GetCodeStateTemplate(), false);
  uint16_t* ids = state->constants.suites[R_RENDERTARGET_SUITE_LIT];
  const GfxCmdBufContext context = {state.get(), &cache_};
  ids[0] = R_RENDERTARGET_SCENE;
  ids[1] = ids[2] = R_RENDERTARGET_NONE;
  R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_LIT);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_SCENE).colorView);
  ids[0] = R_RENDERTARGET_SCENE_PINGPONG;
  R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_LIT);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_SCENE_PINGPONG).colorView);
  EXPECT_EQ(cache_.suiteIds[0], static_cast<uint32_t>(R_RENDERTARGET_SCENE_PINGPONG));
  // The same targets again reach the device no more.
  Gpu_ClearRecords();
  R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_LIT);
  EXPECT_EQ(Gpu_CountRecords("OMSetRenderTargets"), 0);
  R_UnbindRenderTargets(context);
  EXPECT_EQ(cache_.boundColor, nullptr);
  R_BindRenderTargetSuite(context, R_RENDERTARGET_SUITE_LIT);
  EXPECT_EQ(cache_.boundColor, Target(R_RENDERTARGET_SCENE_PINGPONG).colorView);
}
