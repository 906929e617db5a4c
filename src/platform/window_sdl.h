#pragma once
// The main window over SDL2. Only the window thread calls the window functions: it owns the
// SDL window and its event pump, and every SDL event reaches the engine as the window
// messages of the engine's window procedure.

#include <cstdint>

// False with SDL's dummy or offscreen driver, with neither DISPLAY nor WAYLAND_DISPLAY, or once
// the display they name could not be reached: the engine then runs without a window and shows
// no boxes.
bool Plat_HasDisplay();
// True when SDL's video subsystem runs on a display server (X11 or Wayland), not on a driver it
// fell back to (its offscreen one, say) when the display named could not be reached.
bool Plat_VideoOnDisplay();

using PlatWndProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);

// Null when no window could be made.
void* Plat_WindowCreate(const char* title, int x, int y, int width, int height);
void Plat_WindowDestroy(void* window);
// Waits a short while for the next event and hands its messages to the procedure. 1 after
// messages or none, 0 when the system asked the application to quit.
int Plat_WindowPump(void* window, PlatWndProc proc);
// Time stamp (ms) of the event whose messages are being handled.
uint32_t Plat_WindowMessageTime();
// Makes a waiting pump return with a SYS_WM_USER message. Any thread.
void Plat_WindowWake();
// Runs fn(arg) on the window thread and waits for it (at once when called there); false when
// no window thread pumps, or its window went away before the call ran.
bool Plat_WindowCall(void (*fn)(void* arg), void* arg);
// Window thread: the client area's size and the outer top-left position, with or without the
// frame; shows the window.
void Plat_WindowPlace(void* window, int x, int y, int width, int height, bool bordered);
void Plat_WindowShowCursor(bool visible);
void Plat_WindowMinimize(void* window);
void Plat_WindowRestore(void* window);
void Plat_WindowClientSize(void* window, int* width, int* height);
// A copy of the clipboard's text from the C heap (the caller frees it); null without a window,
// or when the clipboard holds no text.
char* Plat_ClipboardText();
void Plat_WindowPosition(void* window, int* x, int* y);

// How a system key code becomes the engine's window-message key: the virtual key, the
// keyboard scan code and the extended-key flag. False for keys the engine does not know.
struct PlatKeyCode {
  int virtualKey;
  uint32_t scanCode;
  bool extended;
};
bool Plat_TranslateScancode(int sdlScancode, PlatKeyCode* out);
// The layout's character for a virtual key (0 = none); the US layout without a window.
int Plat_MapVirtualKeyToChar(int virtualKey);
