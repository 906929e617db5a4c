// An engine with nothing to do, at the main menu and as a listen server on the test map, its
// frames held to five a second: its eight renderer workers and its back end sleep until there
// is work, instead of waking every millisecond to look for some; the database, stream and sound
// decode threads sleep until they are posted work, instead of looking every 10 ms. The window of
// each look is the engine's own pace (a number of the main thread's sleeps), and the engine is
// given a few such windows to settle after its start. At the main menu, with nothing playing,
// no movie and no server, the sound mixer and device, the movie thread and the server thread
// rest too. An engine at the main menu whose picture nobody sees (no window) runs a frame per
// server tick, not at its frame-rate cap, and a picture that does not change is not drawn again:
// the software GPU's threads rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/engine_relay.h"
#include "support/proc_threads.h"

namespace {

using q7test::EngineProcess;
using q7test::ThreadCost;

constexpr int kWindowMainSleeps = 40;  // about 2 s at five frames a second
// A thread that polls every millisecond wakes about 1000 times a second; one that sleeps until
// its work comes wakes a few times a frame.
constexpr double kWorkerWakesPerSecond = 25.0;
constexpr double kBackEndWakesPerSecond = 300.0;
// The database thread is posted a few stream steps each frame; one that also looked every 10 ms
// would wake 100 times a second more. The stream and decode threads have nothing to do at all.
constexpr double kDatabaseWakesPerSecond = 60.0;
constexpr double kUnpostedWakesPerSecond = 10.0;
// Threads that rest at the main menu, by the start of their names: the mixer, SDL's device
// thread, the movie thread and the server thread.
constexpr const char* kMenuRestingThreads[] = {"Sound mix", "SDLAudio", "Cinematic", "Server"};

struct IdleWindow {
  double seconds = 0;
  double busiestWorker = 0;  // wakes a second of the worker that woke most
  double backEnd = 0;
  int workers = 0;
  bool backEndSeen = false;
  std::map<std::string, double> posted;  // wakes a second of the threads woken by posts, by name
  std::map<std::string, double> resting;  // of kMenuRestingThreads, by that name (summed)
  std::string Describe() const {
    std::string text = std::to_string(workers) + " workers, the busiest woke " + std::to_string(busiestWorker) +
                       " times a second; the back end " + std::to_string(backEnd);
    for (const auto& [name, rate] : posted) text += "; " + name + " " + std::to_string(rate);
    for (const auto& [name, rate] : resting) text += "; " + name + " " + std::to_string(rate);
    return text + " over " + std::to_string(seconds) + " s";
  }
  bool MenuThreadsRest() const {
    for (const auto& [name, rate] : resting) {
      if (rate > kUnpostedWakesPerSecond) return false;
    }
    return true;
  }
  bool Quiet() const {
    const auto rate = [&](const char* name) {
      const auto at = posted.find(name);
      return at == posted.end() ? -1.0 : at->second;
    };
    const double database = rate("Database"), stream = rate("Stream"), decode = rate("Sound decode");
    return workers == 8 && backEndSeen && busiestWorker <= kWorkerWakesPerSecond && backEnd <= kBackEndWakesPerSecond &&
           database >= 0 && database <= kDatabaseWakesPerSecond && stream >= 0 && stream <= kUnpostedWakesPerSecond &&
           decode >= 0 && decode <= kUnpostedWakesPerSecond;
  }
};

// One window: from now until the main thread slept kWindowMainSleeps more times.
bool MeasureWindow(EngineProcess& engine, IdleWindow* window) {
  const pid_t pid = engine.pid();
  const auto before = q7test::SampleThreads(pid);
  const auto start = std::chrono::steady_clock::now();
  const auto main = before.find(pid);
  if (main == before.end()) return false;
  const uint64_t mainBefore = main->second.voluntarySwitches;
  std::map<pid_t, ThreadCost> after;
  const bool ended = q7test::WaitUntil(
      [&]() {
        after = q7test::SampleThreads(pid);
        const auto m = after.find(pid);
        return !engine.Running() || (m != after.end() && m->second.voluntarySwitches >= mainBefore + kWindowMainSleeps);
      },
      q7test::kEngineStartPatienceMs, 20);
  if (!ended || !engine.Running()) return false;
  *window = IdleWindow{};
  window->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [tid, spent] : q7test::ThreadCostBetween(before, after)) {
    const double rate = static_cast<double>(spent.voluntarySwitches) / window->seconds;
    if (spent.name.rfind("Worker", 0) == 0) {
      window->workers++;
      window->busiestWorker = std::max(window->busiestWorker, rate);
    } else if (spent.name == "Backend") {
      // Threads a library starts from the back end (the Vulkan validation layer's) take its
      // name: the back end is the busiest of that name.
      window->backEnd = window->backEndSeen ? std::max(window->backEnd, rate) : rate;
      window->backEndSeen = true;
    } else {
      for (const char* name : kMenuRestingThreads) {
        if (spent.name.rfind(name, 0) == 0) window->resting[name] += rate;
      }
      for (const char* name : {"Database", "Stream", "Sound decode"}) {
        if (spent.name.rfind(name, 0) == 0 && (name != std::string("Stream") || spent.name == name)) {
          window->posted[name] = rate;
        }
      }
    }
  }
  return true;
}

// Windows until one is quiet (at the menu: its resting threads too), or the engine's start
// patience has passed.
IdleWindow SettleAndMeasure(EngineProcess& engine, bool menu, bool* quiet) {
  IdleWindow window;
  *quiet = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(q7test::kEngineStartPatienceMs);
  while (std::chrono::steady_clock::now() < until && MeasureWindow(engine, &window)) {
    if (window.Quiet() && (!menu || window.MenuThreadsRest())) {
      *quiet = true;
      break;
    }
  }
  return window;
}

TEST(EngineIdleRunTest, WorkersAndTheBackEndSleepUntilThereIsWork) {
  struct Case {
    const char* name;
    bool listenServer;
  };
  for (const Case& c : {Case{"main menu", false}, Case{"listen server", true}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> slow = {"+set", "com_maxfps", "5"};
    std::unique_ptr<EngineProcess> engine;
    if (c.listenServer) {
      uint16_t port = 0;
      std::vector<std::string> extra = slow;
      extra.insert(extra.end(), {"+set", "g_gametype", "war"});
      engine = q7test::StartListenServer(&port, extra);
    } else {
      std::vector<std::string> args = slow;
      args.push_back("+unattended");
      engine = std::make_unique<EngineProcess>("idle_menu", args);
    }
    ASSERT_TRUE(engine && engine->Started());
    bool quiet = false;
    const IdleWindow window = SettleAndMeasure(*engine, !c.listenServer, &quiet);
    EXPECT_TRUE(quiet) << window.Describe() << "\n" << engine->Stderr();
    EXPECT_EQ(engine->Quit(q7test::kEngineQuitPatienceMs), 0) << engine->Stderr();
  }
}

// Headless, with the default frame-rate cap: frames come a server tick apart (the main thread
// sleeps about once a frame), where the cap alone lets about 60 a second through; and the menu,
// which does not change, is not drawn again: the software GPU's threads (lavapipe's) rest, and
// the back end, which is not even handed a frame that would draw nothing new, rests too (woken
// for each frame it would wake about 20 times a second). The main thread still waking about 20
// times a second shows the frames going on; a loaded machine may run fewer, half of them still
// shows it.
TEST(EngineIdleRunTest, AnEngineNobodySeesRunsAFramePerServerTickAndDrawsNoUnchangedFrame) {
  constexpr double kMainWakesPerSecond = 40.0;
  constexpr double kFramingMainWakesPerSecond = 10.0;
  constexpr double kRestingGpuWakesPerSecond = 10.0;
  constexpr double kRestingBackEndWakesPerSecond = 5.0;
  EngineProcess engine("unseen_menu", {"+unattended"});
  ASSERT_TRUE(engine.Started());
  double main = 0, gpu = 0, backEnd = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(q7test::kEngineStartPatienceMs);
  while (std::chrono::steady_clock::now() < until) {
    const auto before = q7test::SampleThreads(engine.pid());
    const auto start = std::chrono::steady_clock::now();
    q7test::WaitUntil([&]() { return !engine.Running(); }, 2000, 50);
    const auto after = q7test::SampleThreads(engine.pid());
    ASSERT_TRUE(engine.Running()) << engine.Stderr();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    main = gpu = 0;
    backEnd = -1;
    for (const auto& [tid, spent] : q7test::ThreadCostBetween(before, after)) {
      const double rate = static_cast<double>(spent.voluntarySwitches) / seconds;
      if (tid == engine.pid()) main = rate;
      if (spent.name.rfind("llvmpipe", 0) == 0) gpu += rate;
      if (spent.name == "Backend") backEnd = std::max(backEnd, rate);
    }
    if (main >= kFramingMainWakesPerSecond && main <= kMainWakesPerSecond && gpu <= kRestingGpuWakesPerSecond &&
        backEnd >= 0 && backEnd <= kRestingBackEndWakesPerSecond) {
      break;
    }
  }
  EXPECT_GE(main, kFramingMainWakesPerSecond) << engine.Stderr();
  EXPECT_LE(main, kMainWakesPerSecond) << engine.Stderr();
  EXPECT_LE(gpu, kRestingGpuWakesPerSecond) << "the main thread woke " << main << " times a second\n"
                                            << engine.Stderr();
  // -1: no back-end thread was seen.
  EXPECT_GE(backEnd, 0.0);
  EXPECT_LE(backEnd, kRestingBackEndWakesPerSecond) << "the main thread woke " << main << " times a second";
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
