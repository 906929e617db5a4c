/*
 * Runs the main window on a thread of its own and turns its messages into engine events and shared
 * window state. The thread creates the window, then pumps messages into one procedure, which
 * queues key, character and activation events, forwards mouse input and records size and position
 * in dvars. Other threads read the state directly, but work that must happen on the window's
 * thread is passed to it as a call with a parameter block. Starting waits until the window exists
 * or its creation has failed; stopping raises a flag, wakes the pump and waits for the thread to
 * report that it is done.
 */
#include "core/platform/sys_window.h"

#include <atomic>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "platform/gpu_device.h"
#include "platform/window_sdl.h"

constexpr uint32_t SYS_DVAR_ACCESS_WINDOW_THREAD = ~0x1688u;
// Counts sleeps of one millisecond, so the real wait grows if the sleeps run long.
constexpr int SYS_PAINT_WAIT_MSEC = 100;

// The null entry ends the list, as no count is passed at registration.
static const char* const s_windowTraceNames[] = {"None", "Handled", "All", nullptr};

// Written on the window thread, read on the main thread without a lock: one frame late is fine.
static struct {
  // Null means that there is no window; senders check this before they hand over a call.
  std::atomic<void*> mainWindow;
  // Set by the starting thread before launch and cleared by the window thread as it finishes.
  std::atomic<bool> threadRunning;
  bool inputActive;
  // Raised by a mouse activation and consumed by the activation that follows, together with the
  // client-area flag below.
  bool mouseActivatePending;
  bool mouseActivateInClient;
  bool minimized;
  // While set, size and move messages leave the dvars and the minimized flag alone.
  bool fullscreenLeft;
  bool inSizeMove;
  bool cursorVisible;
  uint32_t lastMessageTime;
  // Zero until the first present, which Sys_WaitForPaint takes as a sign not to wait.
  std::atomic<uint32_t> paintCount;
  std::atomic<uint32_t> damageCount;  // window thread writes, the renderer reads
} s_window;

// The thread is marked stopped only after the window is destroyed and the state cleared, because
// Sys_StopWindowThread goes on as soon as it sees that mark.
static void Sys_FinishWindowThread(void* window) {
  Plat_WindowDestroy(window);
  s_window.mainWindow = nullptr;
  s_window.threadRunning = false;
  Sys_MarkThreadStopped(THREAD_SLOT_WINDOW);
  Sys_ForgetWindowThreadSlot();
}

void Sys_WindowThreadMain(unsigned int slot) {
  // Comes before the window exists, because size and move messages write dvars from this thread.
  Dvar_SetPermittedFlags(SYS_DVAR_ACCESS_WINDOW_THREAD);
  void* window = Plat_WindowCreate(SYS_WINDOW_TITLE, 0, 0, 1, 1);
  if (!window) {
    // No display after all: the engine goes on without a window.
    Sys_FinishWindowThread(nullptr);
    return;
  }
  // Handing over the create message here publishes the window pointer, which ends the wait in
  // Sys_StartWindowThread.
  Sys_MainWndProc(window, SYS_WM_CREATE, 0, 0);
  s_window.cursorVisible = true;
  for (;;) {
    // A negative result is an error, zero means quit, and a positive one keeps the loop going.
    // Only the quit path asks the engine to quit; a requested stop just ends the thread.
    int result = Plat_WindowPump(window, Sys_MainWndProc);
    if (result < 0) Sys_Error("GetMessage failed with result %#x", result);
    if (result == 0) break;
    // Looked at only after the pump returns, which is why Sys_StopWindowThread also wakes the
    // window.
    if (Sys_IsThreadStopRequested(static_cast<int>(slot))) {
      Sys_FinishWindowThread(window);
      return;
    }
  }
  Sys_RequestQuit();
  Sys_FinishWindowThread(window);
}

void Sys_StartWindowThread() {
  Dvar_RegisterEnum(SYS_DVAR_WINDOW_TRACE, "", s_windowTraceNames, 0, DVAR_PROTECTED);
  // Without a display the engine runs without a window; once made, the window stays.
  if (s_window.threadRunning || !Plat_HasDisplay()) return;
  // A stop request left from an earlier run would end the new thread after its first pump.
  Sys_ClearThreadStopFlags(THREAD_SLOT_WINDOW);
  // Must be set before the launch: the thread clears it when no window can be made, and setting it
  // later could overwrite that and leave the wait below without an end.
  s_window.threadRunning = true;
  if (!Sys_StartWindowThreadSlot(Sys_WindowThreadMain)) {
    s_window.threadRunning = false;
    Sys_Error("Failed to create window thread");
  }
  while (!s_window.mainWindow && s_window.threadRunning) Sys_Sleep(1);
}

bool Sys_IsWindowInSizeMove() { return s_window.inSizeMove; }

void Sys_StopWindowThread() {
  if (!s_window.threadRunning) return;
  Sys_RequestThreadStop(THREAD_SLOT_WINDOW);
  Plat_WindowWake();
  while (!Sys_IsThreadStopped(THREAD_SLOT_WINDOW)) Sys_Sleep(1);
  Sys_ClearThreadStopFlags(THREAD_SLOT_WINDOW);
  s_window.mainWindow = nullptr;
}

// A wheel has no held state, so each message becomes a press and a release at the same time. The
// size of the delta is ignored: 120 and 240 both give one wheel-up.
static void Sys_PushWheel(uint32_t time, int delta) {
  int key = delta > 0 ? K_MWHEELUP : K_MWHEELDOWN;
  Sys_PushEvent(time, SE_KEY, key, 1, 0, nullptr);
  Sys_PushEvent(time, SE_KEY, key, 0, 0, nullptr);
}

// Packs the scattered key-state bits into five adjacent ones: 0x0011, left and middle, becomes 1 |
// 4 = 5.
static int Sys_ButtonMask(uintptr_t keyState) {
  int mask = 0;
  if (keyState & SYS_MK_LBUTTON) mask |= 1;
  if (keyState & SYS_MK_RBUTTON) mask |= 2;
  if (keyState & SYS_MK_MBUTTON) mask |= 4;
  if (keyState & SYS_MK_XBUTTON1) mask |= 8;
  if (keyState & SYS_MK_XBUTTON2) mask |= 16;
  return mask;
}

static void Sys_KeyMessage(uint32_t time, intptr_t lParam, uintptr_t wParam, int down) {
  int key = Sys_MapKey(static_cast<uint32_t>(lParam), static_cast<int>(wParam));
  // A key that maps to 0 produces no event.
  if (key) Sys_PushEvent(time, SE_KEY, key, down, 0, nullptr);
}

intptr_t Sys_MainWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Stored before the dispatch because Sys_ActivateWindow stamps its event with this value.
  s_window.lastMessageTime = Sys_GetTimeMs();
  uint32_t time = s_window.lastMessageTime;
  switch (message) {
    case SYS_WM_CREATE: s_window.mainWindow = window; return 0;
    case SYS_WM_DESTROY: s_window.mainWindow = nullptr; return 0;
    case SYS_WM_MOVE: Sys_WindowMoved(); return 0;
    case SYS_WM_SIZE:
      s_window.damageCount++;
      // The size is packed as height over width: 0x02D00500 is 1280 by 720.
      Sys_WindowSized(static_cast<int>(wParam), static_cast<int>(lParam & 0xFFFF),
                      static_cast<int>((lParam >> 16) & 0xFFFF));
      return 0;
    case SYS_WM_ACTIVATE: Sys_ActivateWindow(static_cast<int>(wParam & 0xFFFF)); return 0;
    case SYS_WM_MOUSEACTIVATE:
      // Comes before the activation that a click brings: one outside the client area (the
      // title bar, a border) activates the window without taking the mouse.
      s_window.mouseActivatePending = true;
      s_window.mouseActivateInClient = (lParam & 0xFFFF) == SYS_HTCLIENT;
      return SYS_MA_ACTIVATE;
    case SYS_WM_SETFOCUS:
    case SYS_WM_KILLFOCUS: return 0;  // no process priority classes here
    case SYS_WM_PAINT:
      // Raised before the wait so that the renderer draws a frame even when nothing changed;
      // otherwise the wait could run to its limit.
      s_window.damageCount++;
      Sys_WaitForPaint();
      return 0;
    case SYS_WM_CLOSE: Sys_RequestQuit(); return 0;
    case SYS_WM_KEYDOWN: Sys_KeyMessage(time, lParam, wParam, 1); return 0;
    case SYS_WM_KEYUP:
    case SYS_WM_SYSKEYUP: Sys_KeyMessage(time, lParam, wParam, 0); return 0;
    case SYS_WM_CHAR: Sys_PushEvent(time, SE_CHAR, static_cast<uint32_t>(wParam), 0, 0, nullptr); return 0;
    case SYS_WM_SYSKEYDOWN:
      if (wParam == 0x0D) return 0;  // Alt+Enter arrives as a system character
      Sys_KeyMessage(time, lParam, wParam, 1);
      return 0;
    case SYS_WM_SYSCHAR: return 0;  // fullscreen belongs to the renderer's own window code
    case SYS_WM_MOUSEMOVE:
      Plat_WindowShowCursor(s_window.cursorVisible);
      // The 16-bit casts keep the sign: 0xFFFB becomes -5, a position left of or above the client
      // area.
      Sys_MouseMove(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      return 0;
    case SYS_WM_LBUTTONDOWN:
    case SYS_WM_LBUTTONUP:
    case SYS_WM_RBUTTONDOWN:
    case SYS_WM_RBUTTONUP:
    case SYS_WM_MBUTTONDOWN:
    case SYS_WM_MBUTTONUP:
    case SYS_WM_XBUTTONDOWN:
    case SYS_WM_XBUTTONUP:
      // Presses and releases share this path because wParam holds the full button state. Without
      // input focus the click only activates the window and is not passed on as a button.
      if (s_window.inputActive) {
        Sys_MouseButtons(time, Sys_ButtonMask(wParam));
      } else {
        Sys_ActivateWindow(1);
      }
      return 0;
    // The delta is the signed upper half of wParam: 0xFF88 is -120, a wheel-down.
    case SYS_WM_MOUSEWHEEL: Sys_PushWheel(time, static_cast<int16_t>((wParam >> 16) & 0xFFFF)); return 0;
    case SYS_WM_ENTERSIZEMOVE: s_window.inSizeMove = true; return 0;
    case SYS_WM_EXITSIZEMOVE: s_window.inSizeMove = false; return 0;
    case SYS_WM_USER: return 0;  // only wakes the loop
    case SYS_WM_SWAPCHAIN_CREATE: {
      // The window's surface belongs to this thread: the swap chain is made here.
      auto* parms = reinterpret_cast<SysSwapChainCreateParms*>(lParam);
      if (!parms || !parms->out || !parms->desc) return SYS_WM_RESULT_FAIL;
      *parms->out = Gpu_CreateSwapChain(parms->desc);
      return *parms->out ? 0 : SYS_WM_RESULT_FAIL;
    }
    case SYS_WM_SWAPCHAIN_FULLSCREEN: {
      auto* parms = reinterpret_cast<SysFullscreenParms*>(lParam);
      if (!parms || !parms->swapChain) return SYS_WM_RESULT_FAIL;
      return Gpu_SetFullscreenState(parms->swapChain, wParam != 0) == GPU_OK ? 0 : SYS_WM_RESULT_FAIL;
    }
    default: return 0;
  }
}

namespace {
// Lives on the sender's stack, so the call must finish before the sender returns.
struct SysSentMessage {
  void* window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  intptr_t result;
};
struct SysPlacement {
  void* window;
  int x, y, width, height;
  bool bordered;
};
}  // namespace

intptr_t Sys_SendMainWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The window pointer is read once, so the null test and the call use the same value. The result
  // starts as a failure.
  SysSentMessage sent = {s_window.mainWindow, message, wParam, lParam, SYS_WM_RESULT_FAIL};
  if (!sent.window) return SYS_WM_RESULT_FAIL;
  // Without captures the lambda converts to a plain function pointer; its data travels through the
  // argument.
  auto run = [](void* arg) {
    auto* m = static_cast<SysSentMessage*>(arg);
    m->result = Sys_MainWndProc(m->window, m->message, m->wParam, m->lParam);
  };
  if (!Plat_WindowCall(run, &sent)) return SYS_WM_RESULT_FAIL;
  return sent.result;
}

bool Sys_PlaceMainWindow(int x, int y, int width, int height, bool bordered) {
  SysPlacement placement = {s_window.mainWindow, x, y, width, height, bordered};
  if (!placement.window) return false;
  auto run = [](void* arg) {
    auto* p = static_cast<SysPlacement*>(arg);
    Plat_WindowPlace(p->window, p->x, p->y, p->width, p->height, p->bordered);
  };
  return Plat_WindowCall(run, &placement);
}

// A window can be active and still not take input. After a title-bar click the pending flag is
// used up and input stays off; a later click in the client area, with input still off, activates
// again and turns it on unless the window is minimized.
void Sys_ActivateWindow(int active) {
  if (active) {
    if (!s_window.fullscreenLeft && s_window.mouseActivatePending) {
      s_window.mouseActivatePending = false;
      s_window.inputActive = s_window.mouseActivateInClient && !s_window.minimized;
    } else {
      s_window.inputActive = !s_window.minimized;
    }
  } else {
    s_window.inputActive = false;
  }
  if (!s_window.inputActive) s_window.inSizeMove = false;
  // Queued on every call, even when the input state did not change.
  Sys_PushEvent(s_window.lastMessageTime, SE_ACTIVATE, s_window.inputActive ? 1 : 0, 0, 0, nullptr);
}

void Sys_WindowSized(int sizeType, int width, int height) {
  if (s_window.fullscreenLeft) return;
  if (sizeType == SYS_SIZE_MINIMIZED) {
    s_window.minimized = true;
    return;
  }
  s_window.minimized = false;
  // A maximized size is not stored, so the dvars keep the size of the normal window.
  if (sizeType == SYS_SIZE_MAXIMIZED) return;
  Dvar* w = Dvar_FindByHash(SYS_DVAR_WINDOW_WIDTH);
  Dvar* h = Dvar_FindByHash(SYS_DVAR_WINDOW_HEIGHT);
  if (w && Dvar_GetInt(w) != width) Dvar_SetInt(w, width);
  if (h && Dvar_GetInt(h) != height) Dvar_SetInt(h, height);
}

void Sys_WindowMoved() {
  void* window = s_window.mainWindow;
  // A minimized window has no useful position, so the last stored one is kept.
  if (!window || s_window.minimized || s_window.fullscreenLeft) return;
  int x, y;
  Plat_WindowPosition(window, &x, &y);
  if (Dvar* dx = Dvar_FindByHash(SYS_DVAR_WINDOW_X)) Dvar_SetInt(dx, x);
  if (Dvar* dy = Dvar_FindByHash(SYS_DVAR_WINDOW_Y)) Dvar_SetInt(dy, y);
}

void Sys_WaitForPaint() {
  // Until the renderer has presented once there is no frame to wait for.
  uint32_t start = s_window.paintCount;
  if (!start) return;
  for (int waited = 0; waited < SYS_PAINT_WAIT_MSEC && s_window.paintCount == start; waited++) Sys_Sleep(1);
}

void Sys_NotePaint() { s_window.paintCount++; }
uint32_t Sys_GetWindowDamageCount() { return s_window.damageCount; }

// Exclusive fullscreen belongs to the renderer's window code, which does not exist yet.
void Sys_LeaveFullscreenOnDeactivate() {
  // Set before minimizing so that the size message this causes is ignored.
  s_window.fullscreenLeft = true;
  Plat_WindowMinimize(s_window.mainWindow);
}

void Sys_ReturnToFullscreen() {
  // Restoring comes before the flag is cleared, so messages handled in between do not reach the
  // dvars.
  Plat_WindowRestore(s_window.mainWindow);
  s_window.fullscreenLeft = false;
}

intptr_t Sys_KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam) {
  (void)code;
  (void)wParam;
  (void)lParam;
  return 0;
}

void Sys_UpdateKeyboardHook() {}
void Sys_SetKeyboardHook(bool on) { (void)on; }
void Sys_SaveAccessibilityKeys() {}
void Sys_SetAccessibilityKeys(bool restore) { (void)restore; }

void* Sys_GetMainWindow() { return s_window.mainWindow; }
bool Sys_IsInputActive() { return s_window.inputActive; }
bool Sys_IsWindowMinimized() { return s_window.minimized; }
uint32_t Sys_GetLastMessageTime() { return s_window.lastMessageTime; }
