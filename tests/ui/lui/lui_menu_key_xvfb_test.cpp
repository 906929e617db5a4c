// Menu keys in a running engine's window: under a display of the test's own, keys pressed on the
// keyboard (through the display's test extension) reach the menu script as named buttons of the
// keyboard (ENTER "primary", the up arrow "up"), whose handler binds a key for each button it
// hears; the saved bindings show which arrived.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "lui_menu_run.h"
#include "support/xvfb_server.h"

// Last: Xlib's macros (None, Bool, True) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::SavedBindingsHold;

const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local keys = { primary = "F4", up = "F5" }
root.m_eventHandlers.gamepad_button = function(self, event)
  if event.down and keys[event.button] and event.qualifier == "keyboard" then
    Engine.Exec("bind " .. keys[event.button] .. " +attack")
  end
end
)";

// The few Xlib and XTest calls the test makes, from the system's libraries at run time.
struct XInput {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  template <typename F>
  F Get(void* lib, const char* name) const {
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
  }
  decltype(&XOpenDisplay) open = Get<decltype(&XOpenDisplay)>(x11, "XOpenDisplay");
  decltype(&XCloseDisplay) close = Get<decltype(&XCloseDisplay)>(x11, "XCloseDisplay");
  decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>(x11, "XQueryTree");
  decltype(&XGetWindowAttributes) attributes = Get<decltype(&XGetWindowAttributes)>(x11, "XGetWindowAttributes");
  decltype(&XSetInputFocus) setFocus = Get<decltype(&XSetInputFocus)>(x11, "XSetInputFocus");
  decltype(&XKeysymToKeycode) keycode = Get<decltype(&XKeysymToKeycode)>(x11, "XKeysymToKeycode");
  decltype(&XSync) sync = Get<decltype(&XSync)>(x11, "XSync");
  decltype(&XFree) free = Get<decltype(&XFree)>(x11, "XFree");
  int (*fakeKey)(Display*, unsigned int, Bool, unsigned long) =
      Get<int (*)(Display*, unsigned int, Bool, unsigned long)>(xtst, "XTestFakeKeyEvent");
  bool Loaded() const {
    return open && close && queryTree && attributes && setFocus && keycode && sync && free && fakeKey;
  }
  ~XInput() {
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }

  // The engine's window: a mapped top-level window of the display; 0 before it shows.
  Window EngineWindow(Display* display) const {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!queryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
      XWindowAttributes a;
      if (attributes(display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput) {
        found = children[i];
      }
    }
    if (children) free(children);
    return found;
  }
};

TEST(EngineLuiMenuKeyXvfbTest, KeyboardKeysReachTheMenuScriptAsNamedButtons) {
  XInput x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client libraries with the test extension";
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::TestZoneFolder folder("lui_menu_key_xvfb");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  q7test::EngineProcess engine("lui_menu_key_xvfb", {"+unattended"}, q7test::EngineStdout::kNull, {zone}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(320, 240, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  const struct {
    KeySym key;
    const char* line;
  } cases[] = {{XK_Return, "bind F4 \"+attack\""}, {XK_Up, "bind F5 \"+attack\""}};
  for (const auto& c : cases) {
    const unsigned int code = x.keycode(display, c.key);
    ASSERT_NE(code, 0u) << c.line;
    auto bound = [&]() { return SavedBindingsHold(engine, c.line); };
    // The key is pressed again until the menu script is up to hear it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMenuRunPatienceMs);
    while (std::chrono::steady_clock::now() < until && engine.Running() && !bound()) {
      if (Window window = x.EngineWindow(display)) {
        x.setFocus(display, window, RevertToPointerRoot, CurrentTime);
        x.fakeKey(display, code, True, CurrentTime);
        x.fakeKey(display, code, False, CurrentTime);
        x.sync(display, False);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(bound()) << c.line << "\n" << engine.Stderr() << "\n" << engine.FolderFile(kMenuRunKeysFile);
  }
  x.close(display);
  EXPECT_EQ(engine.Quit(kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
