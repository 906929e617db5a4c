#pragma once
// The main window's thread and window procedure. The window layer below turns the system's
// window events into the messages handled here (numbered as the procedure knows them).

#include <cstdint>

constexpr const char* SYS_WINDOW_CLASS = "Q7";
constexpr const char* SYS_WINDOW_TITLE = "Ironvale\xc2\xae: Greyreach\xc2\xae Restored Multiplayer";

// Window messages.
constexpr uint32_t SYS_WM_CREATE = 0x0001;
constexpr uint32_t SYS_WM_DESTROY = 0x0002;
constexpr uint32_t SYS_WM_MOVE = 0x0003;
constexpr uint32_t SYS_WM_SIZE = 0x0005;
constexpr uint32_t SYS_WM_ACTIVATE = 0x0006;
constexpr uint32_t SYS_WM_SETFOCUS = 0x0007;
constexpr uint32_t SYS_WM_KILLFOCUS = 0x0008;
constexpr uint32_t SYS_WM_PAINT = 0x000F;
constexpr uint32_t SYS_WM_CLOSE = 0x0010;
constexpr uint32_t SYS_WM_QUIT = 0x0012;
constexpr uint32_t SYS_WM_MOUSEACTIVATE = 0x0021;  // lParam: the hit-test code of the click
constexpr intptr_t SYS_HTCLIENT = 1;
constexpr intptr_t SYS_HTCAPTION = 2;
constexpr intptr_t SYS_MA_ACTIVATE = 1;
constexpr uint32_t SYS_WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t SYS_WM_KEYDOWN = 0x0100;
constexpr uint32_t SYS_WM_KEYUP = 0x0101;
constexpr uint32_t SYS_WM_CHAR = 0x0102;
constexpr uint32_t SYS_WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t SYS_WM_SYSKEYUP = 0x0105;
constexpr uint32_t SYS_WM_SYSCHAR = 0x0106;
constexpr uint32_t SYS_WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SYS_WM_MOUSEMOVE = 0x0200;
constexpr uint32_t SYS_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t SYS_WM_LBUTTONUP = 0x0202;
constexpr uint32_t SYS_WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t SYS_WM_RBUTTONUP = 0x0205;
constexpr uint32_t SYS_WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t SYS_WM_MBUTTONUP = 0x0208;
constexpr uint32_t SYS_WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t SYS_WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t SYS_WM_XBUTTONUP = 0x020C;
constexpr uint32_t SYS_WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t SYS_WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t SYS_WM_USER = 0x0400;
// The renderer's two messages: the swap chain is made, and full screen entered or left, on the
// thread that owns the window.
constexpr uint32_t SYS_WM_SWAPCHAIN_CREATE = SYS_WM_USER + 2;
constexpr uint32_t SYS_WM_SWAPCHAIN_FULLSCREEN = SYS_WM_USER + 3;
constexpr intptr_t SYS_WM_RESULT_FAIL = -1;

struct GpuSwapChain;
struct GpuSwapChainDesc;
// lParam of SYS_WM_SWAPCHAIN_CREATE (wParam: the factory, unused here).
struct SysSwapChainCreateParms {
  GpuSwapChain** out;
  const GpuSwapChainDesc* desc;
};
// lParam of SYS_WM_SWAPCHAIN_FULLSCREEN (wParam: enter full screen when non-zero).
struct SysFullscreenParms {
  GpuSwapChain* swapChain;
  void* output;
};

// Size types of SYS_WM_SIZE.
constexpr int SYS_SIZE_RESTORED = 0;
constexpr int SYS_SIZE_MINIMIZED = 1;
constexpr int SYS_SIZE_MAXIMIZED = 2;

// Mouse button bits of the button messages' wParam (the key state).
constexpr uint32_t SYS_MK_LBUTTON = 0x0001;
constexpr uint32_t SYS_MK_RBUTTON = 0x0002;
constexpr uint32_t SYS_MK_MBUTTON = 0x0010;
constexpr uint32_t SYS_MK_XBUTTON1 = 0x0020;
constexpr uint32_t SYS_MK_XBUTTON2 = 0x0040;

// Settings written by the window.
constexpr uint32_t SYS_DVAR_WINDOW_X = 0x717F82B3;
constexpr uint32_t SYS_DVAR_WINDOW_Y = 0xCB3E6EFA;
constexpr uint32_t SYS_DVAR_WINDOW_WIDTH = 0x6E536C59;
constexpr uint32_t SYS_DVAR_WINDOW_HEIGHT = 0xF5470D48;
constexpr uint32_t SYS_DVAR_WINDOW_TRACE = 0xDF3585C5;

void Sys_StartWindowThread();
void Sys_StopWindowThread();
void Sys_WindowThreadMain(unsigned int slot);
intptr_t Sys_MainWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the main window's procedure on its thread and waits for the result; SYS_WM_RESULT_FAIL
// without a window.
intptr_t Sys_SendMainWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// The window's client size and outer top-left corner, framed or not; false without a window.
bool Sys_PlaceMainWindow(int x, int y, int width, int height, bool bordered);

void Sys_ActivateWindow(int active);
void Sys_WindowSized(int sizeType, int width, int height);
void Sys_WindowMoved();
void Sys_WaitForPaint();
void Sys_LeaveFullscreenOnDeactivate();
void Sys_ReturnToFullscreen();

// Linux has no low-level keyboard hook and no accessibility hot keys: these keep the
// engine's calls and do nothing.
intptr_t Sys_KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam);
void Sys_UpdateKeyboardHook();
void Sys_SetKeyboardHook(bool on);
void Sys_SaveAccessibilityKeys();
void Sys_SetAccessibilityKeys(bool restore);

// Window state, written on the window thread and read elsewhere without a lock.
void* Sys_GetMainWindow();
bool Sys_IsInputActive();
bool Sys_IsWindowMinimized();
// While the user drags or sizes the window.
bool Sys_IsWindowInSizeMove();
uint32_t Sys_GetLastMessageTime();
// The renderer advances this once per presented frame (Sys_WaitForPaint watches it).
void Sys_NotePaint();
// Advances whenever the window's picture is lost or resized (exposed, sized, shown again): the
// renderer then draws its next frame even when nothing in it changed.
uint32_t Sys_GetWindowDamageCount();
