#pragma once
// The engine's window on a display of the test's own, found through the Xlib calls a test loaded
// at run time (its `queryTree`, `attributes` and `free`). Included after the test framework:
// Xlib's macros (None, Bool, True) would clash with its names.

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace q7test {

// A mapped top-level window of the display; 0 before it shows.
template <typename XCalls>
Window ViewableEngineWindow(const XCalls& x, Display* display) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!x.queryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    XWindowAttributes a;
    if (x.attributes(display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput) {
      found = children[i];
    }
  }
  if (children) x.free(children);
  return found;
}

// The few Xlib and XTest calls a test makes, from the system's libraries at run time.
struct XTestInput {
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
  ~XTestInput() {
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }

  // The engine's window; 0 before it shows.
  Window EngineWindow(Display* display) const { return ViewableEngineWindow(*this, display); }

  // One press and release of the key in the engine's window; false before the window shows.
  bool Press(Display* display, KeySym key) const {
    const Window window = EngineWindow(display);
    const unsigned int code = keycode(display, key);
    if (!window || !code) return false;
    setFocus(display, window, RevertToPointerRoot, CurrentTime);
    fakeKey(display, code, True, CurrentTime);
    fakeKey(display, code, False, CurrentTime);
    sync(display, False);
    return true;
  }
};

}  // namespace q7test
