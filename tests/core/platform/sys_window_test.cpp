#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/platform/sys_event.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_window.h"
#include "platform/gpu_device.h"
#include "platform/msgbox.h"
#include "platform/window_sdl.h"

namespace {

// USB HID usage numbers, which SDL's scan codes are.
constexpr int HID_A = 4;
constexpr int HID_GRAVE = 53;
constexpr int HID_KP_5 = 93;
constexpr int HID_UP = 82;
constexpr int HID_KP_ENTER = 88;

intptr_t KeyLParam(const PlatKeyCode& code) {
  return static_cast<intptr_t>((code.scanCode << 16) | (code.extended ? SYS_KEY_EXTENDED_BIT : 0));
}

class SysWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Sys_ClearEvents();
  }
  void TearDown() override { Sys_ClearEvents(); }
  void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Sys_MainWndProc(nullptr, message, wParam, lParam);
  }
  void ExpectEvent(uint32_t type, uint32_t value, uint32_t value2) {
    SysEvent e = Sys_PopEvent();
    EXPECT_EQ(e.type, type);
    EXPECT_EQ(e.value, value);
    EXPECT_EQ(e.value2, value2);
  }
  void ExpectNoEvent() { EXPECT_EQ(Sys_EventCount(), 0); }
};

// System keys through the layer's scan-code table and the engine's key map.
TEST_F(SysWindowTest, SystemKeysReachTheKeyMap) {
  struct Case {
    int hid;
    int key;
  };
  const Case cases[] = {{HID_GRAVE, K_CONSOLE}, {HID_A, 'a'}, {HID_KP_5, K_KP_5}, {HID_UP, 154},
                        {HID_KP_ENTER, 191}};
  for (const Case& c : cases) {
    PlatKeyCode code;
    ASSERT_TRUE(Plat_TranslateScancode(c.hid, &code)) << c.hid;
    EXPECT_EQ(Sys_MapKeyTyping(static_cast<uint32_t>(KeyLParam(code)), code.virtualKey, false), c.key)
        << c.hid;
  }
  PlatKeyCode code;
  EXPECT_FALSE(Plat_TranslateScancode(0, &code));
}

TEST_F(SysWindowTest, KeyAndCharacterMessagesBecomeEvents) {
  Send(SYS_WM_KEYDOWN, 0x41, 0x1E << 16);
  Send(SYS_WM_KEYUP, 0x41, 0x1E << 16);
  Send(SYS_WM_KEYDOWN, 0xDE, 0x29 << 16);  // a layout that calls the console key something else
  Send(SYS_WM_SYSKEYDOWN, 0x46, 0x21 << 16);
  Send(SYS_WM_SYSKEYUP, 0x46, 0x21 << 16);
  Send(SYS_WM_CHAR, 'x', 0);
  ExpectEvent(SE_KEY, 'a', 1);
  ExpectEvent(SE_KEY, 'a', 0);
  ExpectEvent(SE_KEY, K_CONSOLE, 1);
  ExpectEvent(SE_KEY, 'f', 1);
  ExpectEvent(SE_KEY, 'f', 0);
  ExpectEvent(SE_CHAR, 'x', 0);
  // Alt+Enter is not a key press; keys outside the map push nothing.
  Send(SYS_WM_SYSKEYDOWN, 0x0D, 0x1C << 16);
  Send(SYS_WM_KEYDOWN, 0x91, 0x46 << 16);
  ExpectNoEvent();
}

TEST_F(SysWindowTest, WheelPushesDownAndUp) {
  struct Case {
    int delta;
    uint32_t key;
  };
  for (const Case& c : {Case{120, K_MWHEELUP}, Case{-120, K_MWHEELDOWN}, Case{0, K_MWHEELDOWN}}) {
    Send(SYS_WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(c.delta)) << 16, 0);
    ExpectEvent(SE_KEY, c.key, 1);
    ExpectEvent(SE_KEY, c.key, 0);
  }
}

TEST_F(SysWindowTest, ActivationAndMouseButtons) {
  Send(SYS_WM_ACTIVATE, 0, 0);
  ExpectEvent(SE_ACTIVATE, 0, 0);
  EXPECT_FALSE(Sys_IsInputActive());
  // A click into an inactive window activates it instead of pressing a button.
  Send(SYS_WM_LBUTTONDOWN, SYS_MK_LBUTTON, 0);
  ExpectEvent(SE_ACTIVATE, 1, 0);
  EXPECT_TRUE(Sys_IsInputActive());
  Send(SYS_WM_RBUTTONDOWN, SYS_MK_RBUTTON, 0);
  Send(SYS_WM_RBUTTONUP, 0, 0);
  ExpectEvent(SE_KEY, K_MOUSE1 + 1, 1);
  ExpectEvent(SE_KEY, K_MOUSE1 + 1, 0);
  // A minimized window does not take input.
  Send(SYS_WM_SIZE, SYS_SIZE_MINIMIZED, 0);
  Send(SYS_WM_ACTIVATE, 1, 0);
  ExpectEvent(SE_ACTIVATE, 0, 0);
  Send(SYS_WM_SIZE, SYS_SIZE_RESTORED, 640 | (480 << 16));
  EXPECT_FALSE(Sys_IsWindowMinimized());
  Send(SYS_WM_ACTIVATE, 1, 0);
  ExpectEvent(SE_ACTIVATE, 1, 0);
}

// A click that activates the window: inside the client area it gives the window the input,
// on the title bar or a border only the activation (until a later activation or click).
TEST_F(SysWindowTest, ClickOutsideTheClientAreaActivatesWithoutInput) {
  const struct {
    const char* name;
    intptr_t hit;
    bool mouseActivate;
    uint32_t active;
  } cases[] = {
      {"click in the client area", SYS_HTCLIENT, true, 1},
      {"click on the title bar", SYS_HTCAPTION, true, 0},
      {"keyboard activation", 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Send(SYS_WM_ACTIVATE, 0, 0);
    ExpectEvent(SE_ACTIVATE, 0, 0);
    if (c.mouseActivate) Send(SYS_WM_MOUSEACTIVATE, 0, c.hit);
    Send(SYS_WM_ACTIVATE, 1, 0);
    ExpectEvent(SE_ACTIVATE, c.active, 0);
    EXPECT_EQ(Sys_IsInputActive(), c.active == 1);
  }
  // The outside click is used once: the next activation takes the input again.
  Send(SYS_WM_ACTIVATE, 0, 0);
  Send(SYS_WM_MOUSEACTIVATE, 0, SYS_HTCAPTION);
  Send(SYS_WM_ACTIVATE, 1, 0);
  Send(SYS_WM_ACTIVATE, 1, 0);
  ExpectEvent(SE_ACTIVATE, 0, 0);
  ExpectEvent(SE_ACTIVATE, 0, 0);
  ExpectEvent(SE_ACTIVATE, 1, 0);
}

TEST_F(SysWindowTest, NoDisplayMeansNoWindow) {
  EXPECT_FALSE(Plat_HasDisplay());
  setenv("DISPLAY", ":0", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_FALSE(Plat_HasDisplay());
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  Sys_StartWindowThread();  // returns at once
  EXPECT_EQ(Sys_GetMainWindow(), nullptr);
  Sys_StopWindowThread();
}

// The renderer's two messages: the window procedure makes the swap chain the description asks
// for and enters or leaves full screen on it; a message without its parameters fails, and so
// does sending one while there is no window.
TEST_F(SysWindowTest, SwapChainMessagesRunTheirDeviceCalls) {
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  GpuSwapChainDesc desc = {320, 200, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
  GpuSwapChain* swapChain = nullptr;
  SysSwapChainCreateParms create = {&swapChain, &desc};
  EXPECT_EQ(Sys_MainWndProc(nullptr, SYS_WM_SWAPCHAIN_CREATE, 0, reinterpret_cast<intptr_t>(&create)), 0);
  ASSERT_NE(swapChain, nullptr);
  SysFullscreenParms fullscreen = {swapChain, nullptr};
  EXPECT_EQ(Sys_MainWndProc(nullptr, SYS_WM_SWAPCHAIN_FULLSCREEN, 1, reinterpret_cast<intptr_t>(&fullscreen)), 0);
  EXPECT_TRUE(Gpu_GetFullscreenState(swapChain));
  EXPECT_EQ(Sys_MainWndProc(nullptr, SYS_WM_SWAPCHAIN_FULLSCREEN, 0, reinterpret_cast<intptr_t>(&fullscreen)), 0);
  EXPECT_FALSE(Gpu_GetFullscreenState(swapChain));
  EXPECT_EQ(Sys_MainWndProc(nullptr, SYS_WM_SWAPCHAIN_CREATE, 0, 0), SYS_WM_RESULT_FAIL);
  EXPECT_EQ(Sys_MainWndProc(nullptr, SYS_WM_SWAPCHAIN_FULLSCREEN, 1, 0), SYS_WM_RESULT_FAIL);
  EXPECT_EQ(Sys_SendMainWindowMessage(SYS_WM_SWAPCHAIN_CREATE, 0, reinterpret_cast<intptr_t>(&create)),
            SYS_WM_RESULT_FAIL);
  EXPECT_FALSE(Sys_PlaceMainWindow(0, 0, 640, 480, true));
  Gpu_ReleaseSwapChain(swapChain);
  Gpu_DestroyDevice();
}

TEST_F(SysWindowTest, MessageBoxWithoutDisplayAnswersItsDefaultOnStderr) {
  struct Case {
    int style;
    int defaultAnswer;
  };
  for (const Case& c : {Case{PLAT_MB_YESNO | PLAT_MB_ICONQUESTION, PLAT_IDNO},
                        Case{PLAT_MB_OK | PLAT_MB_ICONERROR, PLAT_IDOK}, Case{PLAT_MB_OKCANCEL, 0}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Plat_MessageBox("Run In Safe Mode?", "Safe Mode", c.style, c.defaultAnswer),
              c.defaultAnswer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Safe Mode: Run In Safe Mode?\n");
  }
}

}  // namespace
