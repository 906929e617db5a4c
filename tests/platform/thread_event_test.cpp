// Events as the worker wake-ups use them: what a set, a reset and a wait leave behind, and no
// wake-up lost when a producer sets while the consumer resets and checks again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace {

enum class Op { kSet, kReset, kTest };

TEST(PlatEventTest, SetsResetsAndTestsLeaveTheStateWin32Gives) {
  struct Case {
    const char* name;
    bool manualReset, signalled;
    std::vector<std::pair<Op, bool>> steps;  // a test's expected answer
  } cases[] = {
      {"a manual event stays set for every waiter", true, false,
       {{Op::kSet, false}, {Op::kSet, false}, {Op::kTest, true}, {Op::kTest, true}}},
      {"a reset of a reset event changes nothing", true, false,
       {{Op::kReset, false}, {Op::kTest, false}, {Op::kSet, false}, {Op::kReset, false}, {Op::kTest, false}}},
      {"made set", true, true, {{Op::kTest, true}, {Op::kReset, false}, {Op::kTest, false}}},
      {"an auto event lets one waiter through, however often it was set", false, false,
       {{Op::kSet, false}, {Op::kSet, false}, {Op::kTest, true}, {Op::kTest, false}}},
      {"an auto event made set", false, true, {{Op::kTest, true}, {Op::kTest, false}, {Op::kSet, false}, {Op::kTest, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatEvent event;
    Plat_EventInit(&event, c.manualReset, c.signalled);
    for (size_t i = 0; i < c.steps.size(); i++) {
      switch (c.steps[i].first) {
        case Op::kSet: Plat_EventSet(&event); break;
        case Op::kReset: Plat_EventReset(&event); break;
        case Op::kTest: EXPECT_EQ(Plat_EventWaitTimeout(&event, 0), c.steps[i].second) << "step " << i; break;
      }
    }
    Plat_EventDestroy(&event);
  }
}

// The consumer resets, looks for work again and only then waits: a set that raced the reset must
// either be seen as work or still wake it. A lost wake-up stalls the wait for its whole bound.
TEST(PlatEventTest, AResetThenCheckConsumerNeverMissesAProducersSet) {
  constexpr int kItems = 20000;
  PlatEvent event;
  Plat_EventInit(&event, true, false);
  std::atomic<int> produced{0};
  int stalls = 0;
  std::thread producer([&] {
    for (int i = 0; i < kItems; i++) {
      produced.fetch_add(1);
      Plat_EventSet(&event);
      if (i % 256 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (int taken = 0; taken < kItems;) {
    if (produced.load() > taken) {
      taken++;
      continue;
    }
    Plat_EventReset(&event);
    if (produced.load() > taken) continue;
    if (!Plat_EventWaitTimeout(&event, 2000)) stalls++;
    if (stalls) break;
  }
  producer.join();
  EXPECT_EQ(stalls, 0);
  Plat_EventDestroy(&event);
}

// Threads already asleep on the event: a set releases every one of them from a manual event and
// exactly one from an auto event; the others sleep on to their bound.
TEST(PlatEventTest, ASetReleasesSleepingWaitersAsTheEventKindSays) {
  struct Case {
    const char* name;
    bool manualReset;
    int waiters, released;
    uint32_t boundMs;
  } cases[] = {
      {"manual: every sleeper", true, 4, 4, 5000},
      {"auto: one sleeper", false, 3, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatEvent event;
    Plat_EventInit(&event, c.manualReset, false);
    std::atomic<int> asleep{0}, released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < c.waiters; i++) {
      threads.emplace_back([&] {
        asleep.fetch_add(1);
        if (Plat_EventWaitTimeout(&event, c.boundMs)) released.fetch_add(1);
      });
    }
    while (asleep.load() < c.waiters) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them reach the wait
    const auto setAt = std::chrono::steady_clock::now();
    Plat_EventSet(&event);
    for (auto& t : threads) t.join();
    EXPECT_EQ(released.load(), c.released);
    if (c.manualReset) {
      // Released by the set, not by the bound running out.
      EXPECT_LT(std::chrono::steady_clock::now() - setAt, std::chrono::milliseconds(2500));
    }
    Plat_EventDestroy(&event);
  }
}

// The worker wake-ups: a partial set wakes only as many sleepers as it names and leaves the rest
// to their bound, which a later whole set cuts short (after a reset, or on the event still set:
// a sleeper without a bound would otherwise sleep for ever); a sleeper that a set woke goes
// through even when a reset comes before it looks; a set that finds no sleeper still lets the
// next waiter through.
TEST(PlatEventTest, APartialSetWakesOnlyTheSleepersItNames) {
  struct Case {
    const char* name;
    int waiters;
    int count;  // for Plat_EventSetSome; 0: a whole set
    bool resetAfterSet;
    int wokenAtOnce;
    bool resetBeforeWholeSet = true;
  } cases[] = {
      {"one of four", 4, 1, false, 1},
      {"two of four", 4, 2, false, 2},
      {"more than sleep: all", 3, 8, false, 3},
      {"a whole set, then a reset before anyone looks", 4, 0, true, 4},
      {"a partial set, then a reset", 4, 2, true, 2},
      {"a partial set, then a whole set of the event still set", 4, 1, false, 1, false},
  };
  constexpr uint32_t kBoundMs = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatEvent event;
    Plat_EventInit(&event, true, false);
    std::atomic<int> asleep{0}, released{0}, signalled{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < c.waiters; i++) {
      threads.emplace_back([&] {
        asleep.fetch_add(1);
        if (Plat_EventWaitTimeout(&event, kBoundMs)) signalled.fetch_add(1);
        released.fetch_add(1);
      });
    }
    while (asleep.load() < c.waiters) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them reach the wait
    if (c.count == 0) {
      Plat_EventSet(&event);
    } else {
      EXPECT_EQ(Plat_EventSetSome(&event, c.count), c.wokenAtOnce);
    }
    if (c.resetAfterSet) Plat_EventReset(&event);
    while (released.load() < c.wokenAtOnce) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), c.wokenAtOnce);  // the others sleep on toward their bound
    // A whole set wakes the ones left long before their bound.
    if (c.resetBeforeWholeSet) Plat_EventReset(&event);
    const auto setAt = std::chrono::steady_clock::now();
    Plat_EventSet(&event);
    for (auto& t : threads) t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - setAt, std::chrono::milliseconds(kBoundMs / 2));
    EXPECT_EQ(signalled.load(), c.waiters);
    Plat_EventDestroy(&event);
  }
  PlatEvent event;
  Plat_EventInit(&event, true, false);
  EXPECT_EQ(Plat_EventSetSome(&event, 1), 0);
  EXPECT_TRUE(Plat_EventWaitTimeout(&event, 0));
  Plat_EventDestroy(&event);
}

// Two threads hand a turn back and forth through a pair of events, each setting the other's as
// soon as it wakes, so that every set races the other side going to sleep. An auto event passes
// the turn by itself; a manual one is reset by the thread it let through. A set lost to that race
// leaves both asleep until the bound.
TEST(PlatEventTest, EventsHandedBackAndForthNeverLoseASet) {
  struct Case {
    const char* name;
    bool manualReset;
  } cases[] = {{"auto events", false}, {"manual events reset by their waiter", true}};
  constexpr int kRounds = 20000;
  constexpr uint32_t kBoundMs = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatEvent turn[2];
    for (PlatEvent& e : turn) Plat_EventInit(&e, c.manualReset, false);
    std::atomic<int> stalls{0};
    auto play = [&](int self) {
      for (int round = 0; round < kRounds && stalls.load() == 0; round++) {
        if (self == 0) Plat_EventSet(&turn[1]);
        if (!Plat_EventWaitTimeout(&turn[self], kBoundMs)) {
          stalls.fetch_add(1);
          Plat_EventSet(&turn[self ^ 1]);  // let the other side end too
          return;
        }
        if (c.manualReset) Plat_EventReset(&turn[self]);
        if (self == 1) Plat_EventSet(&turn[0]);
      }
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    EXPECT_EQ(stalls.load(), 0);
    for (PlatEvent& e : turn) Plat_EventDestroy(&e);
  }
}

// Many threads set and wait on one auto event at once: each set lets at most one waiter through,
// and a waiter that looks for work before it sleeps is never left asleep while work remains.
TEST(PlatEventTest, AnAutoEventUnderContentionPassesNoMoreWaitersThanSets) {
  constexpr int kProducers = 3, kConsumers = 4, kItemsEach = 5000;
  PlatEvent event;
  Plat_EventInit(&event, false, false);
  std::atomic<int> items{0}, sets{0}, passes{0}, taken{0}, stalls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; p++) {
    threads.emplace_back([&] {
      for (int i = 0; i < kItemsEach; i++) {
        items.fetch_add(1);
        sets.fetch_add(1);
        Plat_EventSet(&event);
      }
    });
  }
  for (int k = 0; k < kConsumers; k++) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        int n = items.load();
        if (n > 0 && items.compare_exchange_weak(n, n - 1)) {
          taken.fetch_add(1);
          continue;
        }
        if (n > 0) continue;
        const int takenBefore = taken.load();
        if (Plat_EventWaitTimeout(&event, 2000)) {
          passes.fetch_add(1);
        } else if (!stop.load() && items.load() > 0 && taken.load() == takenBefore) {
          stalls.fetch_add(1);  // work waited through a whole bound with no one taking it
        }
      }
    });
  }
  while (taken.load() < kProducers * kItemsEach && stalls.load() == 0) std::this_thread::yield();
  stop.store(true);
  for (int k = 0; k < kConsumers; k++) Plat_EventSet(&event);
  for (auto& t : threads) t.join();
  EXPECT_EQ(stalls.load(), 0);
  EXPECT_EQ(taken.load(), kProducers * kItemsEach);
  EXPECT_LE(passes.load(), sets.load() + kConsumers);
  Plat_EventDestroy(&event);
}

}  // namespace
