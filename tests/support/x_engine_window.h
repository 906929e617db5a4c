#pragma once
// The engine's window on a display of the test's own, found through the Xlib calls a test loaded
// at run time (its `queryTree`, `attributes` and `free`). Included after the test framework:
// Xlib's macros (None, Bool, True) would clash with its names.

#include <X11/Xlib.h>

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

}  // namespace q7test
