#include "render/backend/r_init.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_display_fixture.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_vidmode.h"
#include "render/frontend/r_support.h"

namespace {

constexpr uint32_t kSunShadowCache = 0x99435B40;
constexpr uint32_t kSpotShadowCache = 0xAA43BEFB;

// Device creations that fail before the hook lets the recording device through; Vulkan is
// never made here, so that the start runs the same on every machine.
int g_failuresLeft;
int g_attempts;

bool CreateAfterFailures(int backend) {
  if (backend != GPU_BACKEND_RECORDING) return false;
  g_attempts++;
  if (g_failuresLeft > 0) {
    g_failuresLeft--;
    return false;
  }
  return Gpu_CreateDevice(GPU_BACKEND_RECORDING);
}

bool CommandExists(const char* name) {
  for (const CmdFunction* f = Cmd_GetCommandList(); f; f = f->next) {
    if (strcmp(f->name, name) == 0) return true;
  }
  return false;
}

class RendererStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool mainReady = false;
    if (!mainReady) {
      Sys_InitMainThread();
      Sys_InitCriticalSections();
      mainReady = true;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
    R_RegisterDvars();
    ASSERT_TRUE(R_TestUseOneDisplay(1920, 1080));
    R_InitCommandLists();
    g_failuresLeft = 0;
    g_attempts = 0;
    R_SetCreateDeviceHookForTest(CreateAfterFailures);
  }
  void TearDown() override {
    if (R_IsDeviceCreated()) {
      R_ShutdownBackEndData();
      R_DestroyDevice();
    }
    R_SetCreateDeviceHookForTest(nullptr);
    Dvar_Shutdown();
  }

  static void Set(Dvar* dvar, const char* text) { Dvar_SetFromString(dvar, text); }
  static void SetByHash(uint32_t hash, const char* text) { Dvar_SetFromString(Dvar_FindByHash(hash), text); }
  static std::string Text(Dvar* dvar) { return Dvar_GetString(dvar); }
  static std::string TextByHash(uint32_t hash) { return Dvar_GetString(Dvar_FindByHash(hash)); }

  // Every setting the fallback lowers, at the floor.
  static void SetEverythingLowest() {
    Set(r_supersample, "1");
    SetByHash(kSunShadowCache, "Disabled");
    SetByHash(kSpotShadowCache, "Disabled");
    Set(r_shadowQuality, "Normal");
    Set(r_nativeResolution, "0");
    Set(r_renderMegapixels, "0.3072");
    Set(r_fullscreen, "1");
    Set(r_borderless, "1");
  }
};

// One setting per call, in the fixed order; false once everything is at its floor.
TEST_F(RendererStartTest, LoweringTakesOneSettingAtATime) {
  SetEverythingLowest();
  EXPECT_FALSE(R_LowerVideoSettings());
  struct Case {
    const char* name;
    Dvar** dvar;
    uint32_t hash;
    const char* from;
    const char* to;  // null: compare the float below
    float toFloat;
    bool atFloor;  // nothing is left to lower afterwards
  } cases[] = {
      {"supersample", &r_supersample, 0, "4", "3", 0, false},
      {"supersample to 1", &r_supersample, 0, "2", "1", 0, true},
      {"sun cache", nullptr, kSunShadowCache, "Enabled", "Disabled", 0, true},
      {"spot cache", nullptr, kSpotShadowCache, "Enabled No Stencil", "Disabled", 0, true},
      {"shadow quality", &r_shadowQuality, 0, "Extra", "High", 0, false},
      {"shadow quality to normal", &r_shadowQuality, 0, "High", "Normal", 0, true},
      {"native resolution", &r_nativeResolution, 0, "1", "0", 0, true},
      {"megapixels", &r_renderMegapixels, 0, "2", nullptr, 1.2f, false},
      // 0.4 x 0.6 is below 640 x 480: the floor is taken instead.
      {"megapixels floor", &r_renderMegapixels, 0, "0.4", nullptr, 0.3072f, true},
      {"borderless", &r_borderless, 0, "0", "1", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEverythingLowest();
    Dvar* dvar = c.dvar ? *c.dvar : Dvar_FindByHash(c.hash);
    Set(dvar, c.from);
    ASSERT_TRUE(R_LowerVideoSettings());
    if (c.to) {
      EXPECT_EQ(Text(dvar), c.to);
    } else {
      EXPECT_FLOAT_EQ(Dvar_GetFloat(dvar), c.toFloat);
    }
    EXPECT_EQ(R_LowerVideoSettings(), !c.atFloor);
  }
  // An earlier setting goes first: the supersampling falls before the shadow caches.
  SetEverythingLowest();
  Set(r_supersample, "2");
  SetByHash(kSunShadowCache, "Enabled");
  ASSERT_TRUE(R_LowerVideoSettings());
  EXPECT_EQ(Dvar_GetInt(r_supersample), 1);
  EXPECT_EQ(TextByHash(kSunShadowCache), "Enabled");
}

// A device that cannot be made is not run on: the settings go lower until one can.
TEST_F(RendererStartTest, FailedDeviceCreationRetriesWithLowerSettings) {
  SetEverythingLowest();
  Set(r_supersample, "4");
  Set(r_nativeResolution, "1");
  Set(r_fullscreen, "0");
  Set(r_windowWidth, "800");
  Set(r_windowHeight, "600");
  g_failuresLeft = 2;
  R_InitGraphics();
  EXPECT_TRUE(R_IsDeviceCreated());
  EXPECT_EQ(g_attempts, 3);
  EXPECT_EQ(Dvar_GetInt(r_supersample), 2);  // lowered once per failure
  EXPECT_EQ(Gpu_GetBackend(), GPU_BACKEND_RECORDING);
  // No display: the swap chain is offscreen at the window's size.
  const GfxWindowTarget* target = R_GetWindowTarget(0);
  EXPECT_EQ(target->hwnd, nullptr);
  ASSERT_NE(target->swapChain, nullptr);
  EXPECT_EQ(R_GetWindowTargetCount(), 1u);
  EXPECT_EQ(target->bufferWidth, 800u);
  EXPECT_EQ(target->bufferHeight, 600u);
  EXPECT_TRUE(R_HasDeviceMutex());
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) EXPECT_NE(R_GetDeferredContext(i), nullptr) << i;
  const GfxVidConfig* vid = R_GetVidConfig();
  EXPECT_EQ(vid->displayWidth, 800u);
  EXPECT_EQ(vid->windowMode, R_WINDOW_MODE_WINDOWED);
  EXPECT_EQ(vid->renderWidth, 800u * 2);  // supersampling 2 doubles the width
}

TEST_F(RendererStartTest, NothingLeftToLowerEndsWithTheFixedFailureBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string text = Sys_GetResourceString(SYS_STR_DIRECTX_TEXT);
  EXPECT_EXIT(
      {
        SetEverythingLowest();
        g_failuresLeft = 1000;
        R_InitGraphics();
        _exit(0);
      },
      ::testing::ExitedWithCode(255), testing::HasSubstr(text));
}

// A second start keeps the device and its swap chain.
TEST_F(RendererStartTest, RestartKeepsTheDevice) {
  GfxVidConfig first = {}, second = {};
  R_Init(&first);
  ASSERT_TRUE(R_IsDeviceCreated());
  GpuSwapChain* swapChain = R_GetWindowTarget(0)->swapChain;
  R_Init(&second);
  EXPECT_EQ(g_attempts, 1);
  EXPECT_EQ(R_GetWindowTarget(0)->swapChain, swapChain);
  EXPECT_EQ(memcmp(&first, &second, sizeof(first)), 0);
  EXPECT_EQ(memcmp(&first, R_GetVidConfig(), sizeof(first)), 0);
}

// A shutdown that keeps the device takes the renderer's commands away and a start re-registers
// them on the same swap chain; a full shutdown leaves full screen, ends the device, and the next
// start makes a new one.
TEST_F(RendererStartTest, AFullShutdownEndsTheDeviceAndTheNextStartMakesANewOne) {
  GfxVidConfig vid = {};
  R_Init(&vid);
  GpuSwapChain* swapChain = R_GetWindowTarget(0)->swapChain;
  ASSERT_NE(swapChain, nullptr);
  EXPECT_TRUE(CommandExists("screenshot"));
  R_Shutdown(false, 0);
  EXPECT_TRUE(R_IsDeviceCreated());
  EXPECT_FALSE(CommandExists("screenshot"));
  R_Init(&vid);
  EXPECT_EQ(R_GetWindowTarget(0)->swapChain, swapChain);
  EXPECT_TRUE(CommandExists("screenshot"));

  ASSERT_EQ(Gpu_SetFullscreenState(swapChain, true), GPU_OK);
  // One its owner never released goes with the device all the same.
  const uint8_t bytes[64] = {};
  ASSERT_NE(R_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, sizeof(bytes), bytes), nullptr);
  Gpu_ClearRecords();
  R_Shutdown(true, 0);
  EXPECT_GE(Gpu_CountRecords("SetFullscreenState 0"), 1) << "full screen is left first";
  EXPECT_FALSE(R_IsDeviceCreated());
  EXPECT_EQ(Gpu_GetBackend(), GPU_BACKEND_NONE);
  EXPECT_EQ(R_GetWindowTarget(0)->swapChain, nullptr);
  EXPECT_EQ(R_GetFrameEventQuery(), nullptr);
  EXPECT_EQ(R_GetCurrentCommandList(), nullptr);
  for (int usage = 0; usage < R_BUFFER_USAGE_COUNT; usage++) {
    EXPECT_EQ(R_GetBufferMemory(GfxBufferUsage(usage)), 0u) << "no buffer record outlives its device: usage " << usage;
  }
  R_InitCommandLists();
  R_Init(&vid);
  EXPECT_EQ(g_attempts, 2);
  EXPECT_TRUE(R_IsDeviceCreated());
  EXPECT_NE(R_GetWindowTarget(0)->swapChain, nullptr);
  EXPECT_EQ(memcmp(&vid, R_GetVidConfig(), sizeof(vid)), 0);
}

// The ring of 32 fences: the 33rd fence is the first query again, which is waited for (its data
// polled) before it is ended anew.
TEST_F(RendererStartTest, TheThirtyThirdFenceReusesTheFirstQuery) {
  GfxVidConfig vid = {};
  R_Init(&vid);
  ASSERT_TRUE(R_IsDeviceCreated());
  const int start = R_GetGpuFenceIndex();
  GpuQuery* slots[R_EVENT_QUERY_COUNT + 1] = {};
  std::string firstEnd;
  for (int i = 0; i <= R_EVENT_QUERY_COUNT; i++) {
    Gpu_ClearRecords();
    R_IssueGpuFence(&slots[i]);
    ASSERT_NE(slots[i], nullptr);
    if (i == 0) firstEnd = Gpu_GetRecord(Gpu_GetRecordCount() - 1);
  }
  EXPECT_EQ(R_GetGpuFenceIndex(), (start + 1) % R_EVENT_QUERY_COUNT);
  for (int i = 1; i < R_EVENT_QUERY_COUNT; i++) EXPECT_NE(slots[i], slots[0]) << i;
  EXPECT_EQ(slots[R_EVENT_QUERY_COUNT], slots[0]);
  // The last call's records: the poll of that query, then its end.
  ASSERT_EQ(firstEnd.rfind("End query=", 0), 0u);
  const std::string id = firstEnd.substr(strlen("End query="));
  const int n = Gpu_GetRecordCount();
  ASSERT_GE(n, 2);
  EXPECT_EQ(std::string(Gpu_GetRecord(n - 2)), "GetData query=" + id + " flags=0");
  EXPECT_EQ(std::string(Gpu_GetRecord(n - 1)), firstEnd);
}

TEST_F(RendererStartTest, SwapChainDescriptionByMode) {
  struct Case {
    const char* fullscreen;
    uint32_t width, height;
    bool windowed;
  } cases[] = {
      {"0", 1024, 768, true},
      // Full screen takes the chosen display mode (the test display's 1920 x 1080).
      {"1", 1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullscreen);
    Set(r_fullscreen, c.fullscreen);
    Set(r_borderless, "0");
    Set(r_windowWidth, "1024");
    Set(r_windowHeight, "768");
    GfxWindowParms parms;
    R_SetWindowParms(&parms, nullptr);
    GpuSwapChainDesc desc;
    R_SetupSwapChainDesc(&parms, &desc);
    EXPECT_EQ(desc.width, c.width);
    EXPECT_EQ(desc.height, c.height);
    EXPECT_EQ(desc.windowed, c.windowed);
    EXPECT_EQ(desc.format, GPU_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.bufferCount, 2u);
  }
}

// The adapter's figures are taken once the device exists: the recording device reports none.
TEST_F(RendererStartTest, TheStartTakesTheAdaptersMemoryFigures) {
  videoSharedMemory = videoDedicatedMemory = 123;
  GfxVidConfig vid;
  R_Init(&vid);
  EXPECT_EQ(videoSharedMemory, 0u);
  EXPECT_EQ(videoDedicatedMemory, 0u);
}

// The recording device has no vendor: neither vendor's features, one GPU.
TEST_F(RendererStartTest, VendorSettingsFollowTheAdapter) {
  Set(r_isNvidia, "1");
  Set(r_isAmd, "1");
  Set(r_multiGpu, "1");
  Set(r_gpuCount, "4");
  GfxVidConfig vid;
  R_Init(&vid);
  EXPECT_FALSE(Dvar_GetBool(r_isNvidia));
  EXPECT_FALSE(Dvar_GetBool(r_isAmd));
  EXPECT_FALSE(Dvar_GetBool(r_multiGpu));
  EXPECT_EQ(Dvar_GetInt(r_gpuCount), 1);
  EXPECT_TRUE(R_SetSliResourceHint(nullptr));
}

}  // namespace
