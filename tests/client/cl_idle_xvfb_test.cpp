// An engine at the main menu in a window of a display of the test's own: while the window is
// shown the engine runs at its frame rate; hidden (unmapped, as an iconified window is) it runs a
// frame per server tick; shown again, its frame rate is back. The pace is read from the main
// thread's sleeps, about one a frame.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "support/engine_relay.h"
#include "support/proc_threads.h"
#include "support/xvfb_server.h"

// Last: Xlib's macros (None, Bool, True) would clash with the test framework's names.
#include <X11/Xlib.h>
#include "support/x_engine_window.h"

namespace {

using q7test::EngineProcess;

// The few Xlib calls the test makes, from the system's library at run time.
struct XWindows {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  template <typename F>
  F Get(const char* name) const {
    return x11 ? reinterpret_cast<F>(dlsym(x11, name)) : nullptr;
  }
  decltype(&XOpenDisplay) open = Get<decltype(&XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) close = Get<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>("XQueryTree");
  decltype(&XGetWindowAttributes) attributes = Get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
  decltype(&XMapWindow) map = Get<decltype(&XMapWindow)>("XMapWindow");
  decltype(&XUnmapWindow) unmap = Get<decltype(&XUnmapWindow)>("XUnmapWindow");
  decltype(&XSync) sync = Get<decltype(&XSync)>("XSync");
  decltype(&XFree) free = Get<decltype(&XFree)>("XFree");
  bool Loaded() const { return open && close && queryTree && attributes && map && unmap && sync && free; }
  ~XWindows() {
    if (x11) dlclose(x11);
  }

  // The engine's window; 0 before it shows.
  Window EngineWindow(Display* display) const { return q7test::ViewableEngineWindow(*this, display); }
};

// The main thread's and the back end's sleeps a second, over two seconds.
struct Pace {
  double main = -1, backEnd = 0;
};
Pace MeasurePace(EngineProcess& engine) {
  Pace pace;
  const auto before = q7test::SampleThreads(engine.pid());
  const auto start = std::chrono::steady_clock::now();
  q7test::WaitUntil([&] { return !engine.Running(); }, 2000, 50);
  const auto after = q7test::SampleThreads(engine.pid());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [tid, spent] : q7test::ThreadCostBetween(before, after)) {
    const double rate = static_cast<double>(spent.voluntarySwitches) / seconds;
    if (tid == engine.pid()) pace.main = rate;
    // A thread a library starts from the back end (the Vulkan validation layer's) takes its
    // name and hardly wakes: the back end is the busiest of that name.
    if (spent.name == "Backend") pace.backEnd = std::max(pace.backEnd, rate);
  }
  return pace;
}

TEST(EngineIdleXvfbTest, AHiddenWindowRunsAFramePerServerTickUntilItIsShownAgain) {
  // A frame each 50 ms, with two sleeps (the minimised loop's and the pace's) and a few waits.
  constexpr double kUnseenWakesPerSecond = 60.0;
  XWindows x;
  if (!x.Loaded()) GTEST_SKIP() << "no X client library";
  q7test::XvfbServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  q7test::EngineBuild build;
  build.environment = {{"DISPLAY", server.Display()}};
  EngineProcess engine("idle_xvfb", {"+unattended"}, q7test::EngineStdout::kNull, {}, build,
                       {{"players2/config_mp.cfg", q7test::WindowConfig(320, 240, 0, 0)}});
  ASSERT_TRUE(engine.Started());
  Display* display = x.open(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  Window window = 0;
  ASSERT_TRUE(q7test::WaitUntil([&] { return !engine.Running() || (window = x.EngineWindow(display)) != 0; },
                                q7test::kEngineStartPatienceMs, 50))
      << engine.Stderr();
  ASSERT_NE(window, 0u) << engine.Stderr();
  // Settled once the back end draws frames (it wakes a few times for each).
  constexpr double kDrawingBackEndWakesPerSecond = 20.0;
  Pace shown;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(q7test::kEngineStartPatienceMs);
  while (engine.Running() && std::chrono::steady_clock::now() < until &&
         (shown = MeasurePace(engine)).backEnd < kDrawingBackEndWakesPerSecond) {
  }
  ASSERT_GE(shown.backEnd, kDrawingBackEndWakesPerSecond) << engine.Stderr();

  // The engine learns of a change of its window between frames, late on a loaded machine, and
  // the frames before it still run at the pace before: each pace is read again until the
  // change shows in it, within the patience.
  const auto paceUntil = [&](const std::function<bool(double)>& settled) {
    Pace pace;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(q7test::kEngineStartPatienceMs);
    do {
      pace = MeasurePace(engine);
    } while (engine.Running() && !settled(pace.main) && std::chrono::steady_clock::now() < bound);
    return pace.main;
  };
  x.unmap(display, window);
  x.sync(display, False);
  const double hidden = paceUntil([&](double main) { return main <= kUnseenWakesPerSecond; });
  x.map(display, window);
  x.sync(display, False);
  const double again = paceUntil([&](double main) { return main >= 1.5 * hidden; });
  x.close(display);

  EXPECT_LE(hidden, kUnseenWakesPerSecond) << "shown " << shown.main << ", again " << again << "\n" << engine.Stderr();
  EXPECT_GE(shown.main, 1.5 * hidden) << "hidden " << hidden;
  EXPECT_GE(again, 1.5 * hidden) << "hidden " << hidden;
  EXPECT_TRUE(engine.Running()) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
