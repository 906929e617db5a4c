#include "platform/window_sdl.h"

#include <SDL2/SDL.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/terminal.h"

// Window messages and key state bits, as the engine's window procedure numbers them.
constexpr uint32_t WM_MOVE_ = 0x0003, WM_SIZE_ = 0x0005, WM_ACTIVATE_ = 0x0006;
constexpr uint32_t WM_MOUSEACTIVATE_ = 0x0021;
constexpr intptr_t HTCLIENT_ = 1, HTCAPTION_ = 2;
constexpr uint32_t WM_SETFOCUS_ = 0x0007, WM_KILLFOCUS_ = 0x0008, WM_PAINT_ = 0x000F;
constexpr uint32_t WM_CLOSE_ = 0x0010, WM_KEYDOWN_ = 0x0100, WM_KEYUP_ = 0x0101;
constexpr uint32_t WM_CHAR_ = 0x0102, WM_SYSKEYDOWN_ = 0x0104, WM_SYSKEYUP_ = 0x0105;
constexpr uint32_t WM_SYSCHAR_ = 0x0106, WM_MOUSEMOVE_ = 0x0200, WM_MOUSEWHEEL_ = 0x020A;
constexpr uint32_t WM_USER_ = 0x0400;
constexpr uint32_t WM_BUTTON_DOWN[5] = {0x0201, 0x0204, 0x0207, 0x020B, 0x020B};
constexpr uint32_t WM_BUTTON_UP[5] = {0x0202, 0x0205, 0x0208, 0x020C, 0x020C};
constexpr uintptr_t MK_BUTTON_BITS[5] = {0x0001, 0x0002, 0x0010, 0x0020, 0x0040};
constexpr int VK_RETURN_ = 0x0D;
constexpr int WHEEL_DELTA_ = 120;

// A call another thread hands to the window thread and waits for.
struct PlatWindowCall {
  void (*fn)(void* arg);
  void* arg;
  bool done;
};

// DISPLAY and WAYLAND_DISPLAY together, as the unreachable display is remembered.
constexpr size_t PLAT_WINDOW_DISPLAY_KEY_SIZE = 256;

static struct {
  std::atomic<uint32_t> wakeEvent;
  std::atomic<uint32_t> callEvent;
  uint32_t messageTime;
  bool videoUp;  // window thread only
  std::atomic<bool> pumping;
  pthread_t thread;
  std::mutex callMutex;
  std::condition_variable callDone;
  // The display names that could not be reached, written once before the flag is raised: every
  // later renderer start would wait out the patience again for nothing.
  char unreachable[PLAT_WINDOW_DISPLAY_KEY_SIZE];
  std::atomic<bool> unreachableKnown;
} s_window;

// The display names of the environment as one text; false when they do not fit (such a display
// is then tried at every start).
static bool Plat_DisplayKey(char* out, size_t size) {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const int n = snprintf(out, size, "%s\n%s", x11 ? x11 : "", wayland ? wayland : "");
  return n >= 0 && static_cast<size_t>(n) < size;
}

static void Plat_NoteUnreachableDisplay() {
  if (s_window.unreachableKnown.load(std::memory_order_acquire)) return;
  if (!Plat_DisplayKey(s_window.unreachable, sizeof(s_window.unreachable))) return;
  s_window.unreachableKnown.store(true, std::memory_order_release);
}

bool Plat_HasDisplay() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && (!strcasecmp(driver, "dummy") || !strcasecmp(driver, "offscreen"))) return false;
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;
  char key[PLAT_WINDOW_DISPLAY_KEY_SIZE];
  return !s_window.unreachableKnown.load(std::memory_order_acquire) || !Plat_DisplayKey(key, sizeof(key)) ||
         strcmp(key, s_window.unreachable) != 0;
}

bool Plat_VideoOnDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0);
}

// Positional keys: SDL scan code -> virtual key, keyboard scan code, extended flag.
struct PlatScanRow {
  SDL_Scancode sdl;
  int virtualKey;
  uint8_t scanCode;
  bool extended;
};

static const PlatScanRow s_scanRows[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false},   {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},         {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},         {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},         {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},         {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},         {SDL_SCANCODE_MINUS, 0xBD, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D, false},   {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x09, 0x0F, false},      {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},         {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},         {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},         {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},         {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},         {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x11, 0x1D, false},    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},         {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},         {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},         {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},         {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29, false},    {SDL_SCANCODE_LSHIFT, 0x10, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},         {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},         {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},         {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},         {SDL_SCANCODE_COMMA, 0xBC, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34, false},   {SDL_SCANCODE_SLASH, 0xBF, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 0x10, 0x36, false},   {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, false},
    {SDL_SCANCODE_LALT, 0x12, 0x38, false},     {SDL_SCANCODE_SPACE, 0x20, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, false}, {SDL_SCANCODE_F1, 0x70, 0x3B, false},
    {SDL_SCANCODE_F2, 0x71, 0x3C, false},       {SDL_SCANCODE_F3, 0x72, 0x3D, false},
    {SDL_SCANCODE_F4, 0x73, 0x3E, false},       {SDL_SCANCODE_F5, 0x74, 0x3F, false},
    {SDL_SCANCODE_F6, 0x75, 0x40, false},       {SDL_SCANCODE_F7, 0x76, 0x41, false},
    {SDL_SCANCODE_F8, 0x77, 0x42, false},       {SDL_SCANCODE_F9, 0x78, 0x43, false},
    {SDL_SCANCODE_F10, 0x79, 0x44, false},      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46, false}, {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, false},  {SDL_SCANCODE_F11, 0x7A, 0x57, false},
    {SDL_SCANCODE_F12, 0x7B, 0x58, false},      {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true},
    {SDL_SCANCODE_RCTRL, 0x11, 0x1D, true},     {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true},
    {SDL_SCANCODE_RALT, 0x12, 0x38, true},      {SDL_SCANCODE_PAUSE, 0x13, 0x45, false},
    {SDL_SCANCODE_HOME, 0x24, 0x47, true},      {SDL_SCANCODE_UP, 0x26, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, true},    {SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, true},     {SDL_SCANCODE_END, 0x23, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, true},      {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, true},    {SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true},      {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
};

// Keypad keys: the virtual key with num lock on and off (both not extended).
struct PlatKeypadRow {
  SDL_Scancode sdl;
  int numLockOn;
  int numLockOff;
  uint8_t scanCode;
};

static const PlatKeypadRow s_keypadRows[] = {
    {SDL_SCANCODE_KP_7, 0x67, 0x24, 0x47}, {SDL_SCANCODE_KP_8, 0x68, 0x26, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x21, 0x49}, {SDL_SCANCODE_KP_4, 0x64, 0x25, 0x4B},
    {SDL_SCANCODE_KP_5, 0x65, 0x0C, 0x4C}, {SDL_SCANCODE_KP_6, 0x66, 0x27, 0x4D},
    {SDL_SCANCODE_KP_1, 0x61, 0x23, 0x4F}, {SDL_SCANCODE_KP_2, 0x62, 0x28, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x22, 0x51}, {SDL_SCANCODE_KP_0, 0x60, 0x2D, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E, 0x53},
};

static bool Plat_TranslateScancodeWithNumLock(int sdlScancode, bool numLock, PlatKeyCode* out) {
  for (const PlatKeypadRow& row : s_keypadRows) {
    if (row.sdl == sdlScancode) {
      *out = {numLock ? row.numLockOn : row.numLockOff, row.scanCode, false};
      return true;
    }
  }
  for (const PlatScanRow& row : s_scanRows) {
    if (row.sdl == sdlScancode) {
      *out = {row.virtualKey, row.scanCode, row.extended};
      return true;
    }
  }
  return false;
}

bool Plat_TranslateScancode(int sdlScancode, PlatKeyCode* out) {
  bool numLock = s_window.videoUp ? (SDL_GetModState() & KMOD_NUM) != 0 : true;
  return Plat_TranslateScancodeWithNumLock(sdlScancode, numLock, out);
}

// US layout characters of the punctuation keys.
static int Plat_UsLayoutChar(int virtualKey) {
  switch (virtualKey) {
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    case 0xE2: return '\\';
    default: break;
  }
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
    return virtualKey;
  return 0;
}

int Plat_MapVirtualKeyToChar(int virtualKey) {
  if (!s_window.videoUp) return Plat_UsLayoutChar(virtualKey);
  for (const PlatScanRow& row : s_scanRows) {
    if (row.virtualKey != virtualKey) continue;
    SDL_Keycode key = SDL_GetKeyFromScancode(row.sdl);
    if (key > 0 && key < 0x100) return key;
    break;
  }
  return Plat_UsLayoutChar(virtualKey);
}

// A display server that is busy (a window of this process's just closed, say) may refuse a
// connection for a moment: SDL then falls back to a driver of its own. The display named is
// tried again for this long before the engine goes on without a window.
constexpr int PLAT_WINDOW_DISPLAY_PATIENCE_MS = 3000;
constexpr int PLAT_WINDOW_DISPLAY_RETRY_MS = 50;

// The video subsystem on the display named, or false (and it is down) when it cannot be had.
static bool Plat_OpenDisplay() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PLAT_WINDOW_DISPLAY_PATIENCE_MS);
  for (;;) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // A display that is named but cannot be used leaves the engine without a window: say why.
      Plat_ErrorPrintf("Window: the display cannot be opened: %s\n", SDL_GetError());
      Plat_NoteUnreachableDisplay();
      return false;
    }
    // Where the named display cannot be reached SDL falls back to a driver of its own (the
    // console's, say), whose window nothing can present to: that is no display either.
    if (Plat_VideoOnDisplay()) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    char used[32];
    snprintf(used, sizeof(used), "%s", driver ? driver : "none");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (std::chrono::steady_clock::now() >= until) {
      Plat_ErrorPrintf("Window: the display cannot be reached (video driver %s)\n", used);
      Plat_NoteUnreachableDisplay();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PLAT_WINDOW_DISPLAY_RETRY_MS));
  }
}

void* Plat_WindowCreate(const char* title, int x, int y, int width, int height) {
  if (!Plat_HasDisplay()) return nullptr;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the engine's own handlers quit it
  if (!Plat_OpenDisplay()) return nullptr;
  s_window.videoUp = true;
  if (!s_window.wakeEvent) s_window.wakeEvent = SDL_RegisterEvents(1);
  if (!s_window.callEvent) s_window.callEvent = SDL_RegisterEvents(1);
  // The renderer presents into the window through a Vulkan surface; without a Vulkan loader
  // the window still takes the input.
  SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
  if (!window) window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_RESIZABLE);
  if (!window) {
    Plat_ErrorPrintf("Window: no window could be made: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_window.videoUp = false;
    return nullptr;
  }
  SDL_StartTextInput();
  s_window.thread = pthread_self();
  s_window.pumping = true;
  return window;
}

static void Plat_FinishCall(PlatWindowCall* call) {
  call->fn(call->arg);
  std::lock_guard<std::mutex> lock(s_window.callMutex);
  call->done = true;
  s_window.callDone.notify_all();
}

bool Plat_WindowCall(void (*fn)(void* arg), void* arg) {
  if (!s_window.pumping) return false;
  PlatWindowCall call = {fn, arg, false};
  if (pthread_equal(pthread_self(), s_window.thread)) {
    fn(arg);
    return true;
  }
  SDL_Event e = {};
  e.type = s_window.callEvent;
  e.user.data1 = &call;
  if (SDL_PushEvent(&e) != 1) return false;
  std::unique_lock<std::mutex> lock(s_window.callMutex);
  while (!call.done) {
    // A window that goes away meanwhile drops its queue: the call is not run then.
    if (s_window.callDone.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout &&
        !s_window.pumping && !call.done) {
      return false;
    }
  }
  return true;
}

void Plat_WindowPlace(void* window, int x, int y, int width, int height, bool bordered) {
  if (!window) return;
  auto* w = static_cast<SDL_Window*>(window);
  SDL_SetWindowBordered(w, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowSize(w, width, height);
  SDL_SetWindowPosition(w, x, y);
  SDL_ShowWindow(w);
}

void Plat_WindowDestroy(void* window) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> lock(s_window.callMutex);
    s_window.pumping = false;
  }
  SDL_DestroyWindow(static_cast<SDL_Window*>(window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s_window.videoUp = false;
}

void Plat_WindowWake() {
  uint32_t type = s_window.wakeEvent;
  if (!type || type == static_cast<uint32_t>(-1)) return;
  SDL_Event e = {};
  e.type = type;
  SDL_PushEvent(&e);
}

uint32_t Plat_WindowMessageTime() { return s_window.messageTime; }

void Plat_WindowShowCursor(bool visible) {
  if (s_window.videoUp) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Plat_WindowMinimize(void* window) {
  if (window) SDL_MinimizeWindow(static_cast<SDL_Window*>(window));
}

void Plat_WindowRestore(void* window) {
  if (window) SDL_RestoreWindow(static_cast<SDL_Window*>(window));
}

void Plat_WindowClientSize(void* window, int* width, int* height) {
  *width = *height = 0;
  if (window) SDL_GetWindowSize(static_cast<SDL_Window*>(window), width, height);
}

char* Plat_ClipboardText() {
  // The clipboard belongs to the video subsystem, which only the window brings up.
  if (!s_window.videoUp || !SDL_HasClipboardText()) return nullptr;
  char* text = SDL_GetClipboardText();
  char* copy = text && text[0] ? strdup(text) : nullptr;
  SDL_free(text);
  return copy;
}

void Plat_WindowPosition(void* window, int* x, int* y) {
  *x = *y = 0;
  if (window) SDL_GetWindowPosition(static_cast<SDL_Window*>(window), x, y);
}

static intptr_t Plat_PackPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                               ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

static uintptr_t Plat_MouseKeyState() {
  uint32_t held = SDL_GetMouseState(nullptr, nullptr);
  uintptr_t state = 0;
  for (int i = 0; i < 5; i++) {
    if (held & SDL_BUTTON(i + 1)) state |= MK_BUTTON_BITS[i];
  }
  return state;
}

static void Plat_KeyMessage(void* window, PlatWndProc proc, const SDL_KeyboardEvent& key) {
  PlatKeyCode code;
  if (!Plat_TranslateScancode(key.keysym.scancode, &code)) return;
  // Letters follow the layout (the system's virtual key of a letter key is the letter it types).
  if (key.keysym.sym >= 'a' && key.keysym.sym <= 'z') code.virtualKey = key.keysym.sym - 'a' + 'A';
  bool alt = (key.keysym.mod & KMOD_ALT) != 0 && code.virtualKey != 0x12;
  bool down = key.type == SDL_KEYDOWN;
  intptr_t lParam = static_cast<intptr_t>((code.scanCode << 16) | (code.extended ? 1u << 24 : 0) |
                                          (alt ? 1u << 29 : 0) | (key.repeat ? 1u << 30 : 0) |
                                          (down ? 0 : 3u << 30));
  uint32_t message = alt ? (down ? WM_SYSKEYDOWN_ : WM_SYSKEYUP_) : (down ? WM_KEYDOWN_ : WM_KEYUP_);
  proc(window, message, static_cast<uintptr_t>(code.virtualKey), lParam);
  if (!down) return;
  // Text input carries only printable text: the control characters come from their keys.
  int control = 0;
  if (code.virtualKey == 0x08 || code.virtualKey == 0x09 || code.virtualKey == 0x1B ||
      code.virtualKey == VK_RETURN_) {
    control = code.virtualKey;
  } else if ((key.keysym.mod & KMOD_CTRL) && code.virtualKey >= 'A' && code.virtualKey <= 'Z') {
    control = code.virtualKey - 'A' + 1;
  }
  if (control) proc(window, alt ? WM_SYSCHAR_ : WM_CHAR_, static_cast<uintptr_t>(control), lParam);
}

static void Plat_TextMessages(void* window, PlatWndProc proc, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3F >> extra;
    for (; extra > 0 && (*p & 0xC0) == 0x80; extra--) c = (c << 6) | (*p++ & 0x3F);
    if (extra == 0 && c >= 0x20) proc(window, WM_CHAR_, c, 0);
  }
}

// A button held as the window gains the focus: the click that activated it, inside the client
// area or on the decoration around it.
static void Plat_MouseActivateMessage(void* window, PlatWndProc proc) {
  int mouseX, mouseY;
  if (!SDL_GetGlobalMouseState(&mouseX, &mouseY)) return;
  int x, y, w, h;
  Plat_WindowPosition(window, &x, &y);
  Plat_WindowClientSize(window, &w, &h);
  const bool inClient = mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + h;
  proc(window, WM_MOUSEACTIVATE_, 0, inClient ? HTCLIENT_ : HTCAPTION_);
}

// Set by a hide, cleared by the showing that follows it (window thread).
static bool s_windowHidden;

static void Plat_WindowEventMessages(void* window, PlatWndProc proc, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Plat_MouseActivateMessage(window, proc);
      proc(window, WM_ACTIVATE_, 1, 0);
      proc(window, WM_SETFOCUS_, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      proc(window, WM_ACTIVATE_, 0, 0);
      proc(window, WM_KILLFOCUS_, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED: proc(window, WM_MOVE_, 0, Plat_PackPoint(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      proc(window, WM_SIZE_, 0, Plat_PackPoint(e.data1, e.data2));
      break;
    // A hidden window (an X window unmapped, as an iconified one is) shows nothing, as a
    // minimised one: the engine takes it as minimised until it is shown again. The first
    // showing of a new window is no restore.
    case SDL_WINDOWEVENT_HIDDEN:
      s_windowHidden = true;
      proc(window, WM_SIZE_, 1, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED: proc(window, WM_SIZE_, 1, 0); break;
    case SDL_WINDOWEVENT_SHOWN:
      if (!s_windowHidden) break;
      s_windowHidden = false;
      [[fallthrough]];
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      int w, h;
      Plat_WindowClientSize(window, &w, &h);
      proc(window, WM_SIZE_, e.event == SDL_WINDOWEVENT_MAXIMIZED ? 2 : 0, Plat_PackPoint(w, h));
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED: proc(window, WM_PAINT_, 0, 0); break;
    case SDL_WINDOWEVENT_CLOSE: proc(window, WM_CLOSE_, 0, 0); break;
    default: break;
  }
}

// The wait is bounded: a wake pushed from another thread lands in SDL's queue, but the X
// message meant to break the wait can be read off the connection by another of its users (the
// Vulkan presentation engine), leaving an endless wait with the wake still queued.
constexpr int kWindowWaitMs = 50;

int Plat_WindowPump(void* window, PlatWndProc proc) {
  SDL_Event e;
  // Nothing within the bound (or a failed wait, which SDL does not tell apart): the caller
  // checks its stop request and waits again.
  if (!SDL_WaitEventTimeout(&e, kWindowWaitMs)) return 1;
  s_window.messageTime = e.common.timestamp;
  if (e.type == s_window.wakeEvent) {
    proc(window, WM_USER_, 0, 0);
    return 1;
  }
  if (e.type == s_window.callEvent) {
    Plat_FinishCall(static_cast<PlatWindowCall*>(e.user.data1));
    return 1;
  }
  switch (e.type) {
    case SDL_QUIT: return 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Plat_KeyMessage(window, proc, e.key); break;
    case SDL_TEXTINPUT: Plat_TextMessages(window, proc, e.text.text); break;
    case SDL_MOUSEMOTION:
      proc(window, WM_MOUSEMOVE_, Plat_MouseKeyState(), Plat_PackPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int index;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: index = 0; break;
        case SDL_BUTTON_RIGHT: index = 1; break;
        case SDL_BUTTON_MIDDLE: index = 2; break;
        case SDL_BUTTON_X1: index = 3; break;
        case SDL_BUTTON_X2: index = 4; break;
        default: return 1;
      }
      uint32_t message = e.type == SDL_MOUSEBUTTONDOWN ? WM_BUTTON_DOWN[index] : WM_BUTTON_UP[index];
      proc(window, message, Plat_MouseKeyState(), Plat_PackPoint(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int delta = e.wheel.y * WHEEL_DELTA_;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      if (delta == 0) break;  // a horizontal scroll
      proc(window, WM_MOUSEWHEEL_, static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16, 0);
      break;
    }
    case SDL_WINDOWEVENT: Plat_WindowEventMessages(window, proc, e.window); break;
    default: break;
  }
  return 1;
}
