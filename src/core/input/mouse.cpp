#include "core/input/mouse.h"

#include <atomic>

#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/input/input_sink.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_window.h"
#include "platform/mouse_sdl.h"
#include "platform/window_sdl.h"

static struct {
  // Starts at the variable's default: the window may report buttons before the input starts.
  uint8_t inputEnabled = 1;
  uint8_t mouseActive;
  // Written by both threads without a lock (movement on the window thread, recentring and
  // placement on the main thread): a position one message late only shifts one delta.
  int lastX = SYS_MOUSE_NO_POSITION;
  int lastY = SYS_MOUSE_NO_POSITION;
  std::atomic<int> dx;
  std::atomic<int> dy;
  int buttonMask;  // window thread only
  std::atomic<int> cursorVisible{1};
  const SysInputSink* sink;  // main thread
} s_mouse;

void Sys_SetInputSink(const SysInputSink* sink) { s_mouse.sink = sink; }
const SysInputSink* Sys_GetInputSink() { return s_mouse.sink; }

bool Sys_IsInputEnabled() { return s_mouse.inputEnabled != 0; }
bool Sys_IsMouseActive() { return s_mouse.mouseActive != 0; }

void Sys_GetMouseCounters(int* dx, int* dy) {
  *dx = s_mouse.dx;
  *dy = s_mouse.dy;
}

void Sys_ConsumeMouseCounters(int dx, int dy) {
  s_mouse.dx -= dx;
  s_mouse.dy -= dy;
}

void Sys_SetLastCursorPos(int x, int y) {
  s_mouse.lastX = x;
  s_mouse.lastY = y;
}

void Sys_MouseMove(int x, int y) {
  if (s_mouse.lastX != SYS_MOUSE_NO_POSITION) {
    s_mouse.dx += x - s_mouse.lastX;
    s_mouse.dy += y - s_mouse.lastY;
  }
  s_mouse.lastX = x;
  s_mouse.lastY = y;
}

void Sys_MouseButtons(uint32_t time, int mask) {
  if (!s_mouse.inputEnabled || mask == s_mouse.buttonMask) return;
  for (int i = 0; i < SYS_MOUSE_BUTTON_COUNT; i++) {
    int bit = 1 << i;
    if ((mask ^ s_mouse.buttonMask) & bit)
      Sys_PushEvent(time, SE_KEY, K_MOUSE1 + i, (mask & bit) ? 1 : 0, 0, nullptr);
  }
  s_mouse.buttonMask = mask;
}

void Sys_GetCursorClientPos(int* x, int* y) { Plat_MouseGetClientPos(Sys_GetMainWindow(), x, y); }

void Sys_SetCursorPos(int x, int y) {
  Sys_SetLastCursorPos(x, y);
  Plat_MouseWarp(Sys_GetMainWindow(), x, y);
}

void Sys_RecenterCursor() {
  void* window = Sys_GetMainWindow();
  int width, height;
  Plat_WindowClientSize(window, &width, &height);
  int x = width / 2, y = height / 2;  // the client rectangle starts at (0, 0)
  Sys_SetLastCursorPos(x, y);
  Plat_MouseWarp(window, x, y);
}

// A hidden cursor is the look mode: SDL's relative mode keeps it from stopping at the screen's
// edges while the recentring goes on.
void Sys_SetCursorVisible(int visible) {
  s_mouse.cursorVisible = visible ? 1 : 0;
  Plat_MouseSetRelative(Sys_GetMainWindow(), !visible && s_mouse.mouseActive);
}

int Sys_GetCursorVisible() { return s_mouse.cursorVisible; }

static void Sys_ReleaseMouse() {
  void* window = Sys_GetMainWindow();
  s_mouse.mouseActive = 0;
  Plat_MouseSetRelative(window, false);
  Plat_MouseSetGrab(window, false);
  if (!s_mouse.cursorVisible) s_mouse.cursorVisible = 1;
}

void Sys_ActivateMouse(int active) {
  if (!s_mouse.inputEnabled) return;
  if (!active) {
    if (s_mouse.mouseActive) Sys_ReleaseMouse();
    return;
  }
  s_mouse.mouseActive = Dvar_GetBoolByHash(SYS_DVAR_INPUT_ENABLED) ? 1 : 0;
  if (s_mouse.mouseActive) {
    s_mouse.lastX = SYS_MOUSE_NO_POSITION;  // the first movement only sets the position
    Plat_MouseSetGrab(Sys_GetMainWindow(), true);
  }
}

void Sys_InitInput() {
  Dvar* enabled = Dvar_RegisterBool(SYS_DVAR_INPUT_ENABLED, "", true, DVAR_ARCHIVE | DVAR_LATCH);
  s_mouse.inputEnabled = Dvar_GetBool(enabled) ? 1 : 0;
  Gamepad_Init();
  const SysInputSink* sink = Sys_GetInputSink();
  Gamepad_SetConnectCallback(sink ? sink->gamepadConnected : nullptr);
  Gamepad_SetDisconnectCallback(sink ? sink->gamepadDisconnected : nullptr);
  Gamepad_Poll();
  Dvar_ClearModified(enabled);
}

void Sys_InputFrame() {
  void* window = Sys_GetMainWindow();
  if (Dvar_GetBoolByHash(SYS_DVAR_SYNTHETIC_CLICK)) Plat_MousePostLeftClick(window);
  if (!s_mouse.inputEnabled) return;
  int dx, dy;
  Sys_GetMouseCounters(&dx, &dy);
  const SysInputSink* sink = Sys_GetInputSink();
  if (Sys_IsInputActive() && sink && sink->mouseDelta(0, dx, dy)) Sys_RecenterCursor();
  Sys_ConsumeMouseCounters(dx, dy);
  // A gamepad in the background is not polled.
  if (Plat_WindowHasFocus(window)) Gamepad_SendEvents();
  // The motors the client game set reach the pad at the gamepad's own pace.
  Gamepad_UpdateVibration(0);
}

void Sys_ShutdownInput() {
  Gamepad_Shutdown();
  if (s_mouse.inputEnabled && s_mouse.mouseActive) Sys_ReleaseMouse();
}
