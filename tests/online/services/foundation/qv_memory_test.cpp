// The middleware's memory hooks, counted references and clock.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/foundation/qv_referencable.h"
#include "qv_test_support.h"

namespace {

using q7test::QvCounts;

// Counts its destructions in a counter that lives outside the object, so a test can still read the
// number once the object is gone. The counter must outlive every holder, which is why the tests
// declare it before their references.
struct Counted : qvReferencable {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Counted() override { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};

class QvMemoryHooksTest : public q7test::QvMemoryTest {};

TEST_F(QvMemoryHooksTest, WithoutHooksAllocationsAreNullAndFreesDoNothing) {
  qvMemory::setAllocateHook(nullptr);
  qvMemory::setDeallocateHook(nullptr);
  qvMemory::setReallocateHook(nullptr);
  EXPECT_EQ(qvMemory::allocate(16), nullptr);
  EXPECT_EQ(qvMemory::reallocate(nullptr, 16), nullptr);
  // Handing a stack address to a real free would corrupt the heap or abort, so getting past this
  // call shows that nothing was freed.
  int onTheStack = 0;
  qvMemory::deallocate(&onTheStack);
  std::atomic<int> destroyed{0};
  // A middleware object cannot exist without hooks: the new-expression yields null.
  EXPECT_EQ(new Counted(&destroyed), nullptr);
  // SetUp zeroed the count and the hooks were taken out first, so none of the calls above reached
  // QvCountingAllocate.
  EXPECT_EQ(QvCounts().allocations, 0);
}

TEST_F(QvMemoryHooksTest, HooksSeeEveryCallAndNullIsPassedOn) {
  // A size of 0 still yields a block, because the counting hook asks malloc for at least one byte.
  void* p = qvMemory::allocate(0);
  ASSERT_NE(p, nullptr);
  p = qvMemory::reallocate(p, 100);
  ASSERT_NE(p, nullptr);
  qvMemory::deallocate(p);
  qvMemory::deallocate(nullptr);
  // One block went through allocate. The reallocation started from a non-null pointer, so it
  // counts neither as a new allocation nor as another live block.
  EXPECT_EQ(QvCounts().allocations, 1);
  EXPECT_EQ(QvCounts().nullFrees, 1);
  EXPECT_EQ(qvMemory::getAllocateHook(), &q7test::QvCountingAllocate);
  EXPECT_EQ(qvMemory::getDeallocateHook(), &q7test::QvCountingFree);
  EXPECT_EQ(qvMemory::getReallocateHook(), &q7test::QvCountingReallocate);
}

void* NoMemory(size_t) { return nullptr; }
void* NoMemoryAgain(void*, size_t) { return nullptr; }

TEST_F(QvMemoryHooksTest, AnInstalledHookAnsweringNullEndsTheProcessAsOutOfMemory) {
  // EXPECT_EXIT runs its statement in a child process, so the exit does not end the test program.
  // The pattern is matched against the child's standard error, and the doubled backslashes make
  // its parentheses literal.
  qvMemory::setAllocateHook(NoMemory);
  EXPECT_EXIT(qvMemory::allocate(8), ::testing::ExitedWithCode(255), " \\(12\\)");
  qvMemory::setReallocateHook(NoMemoryAgain);
  EXPECT_EXIT(qvMemory::reallocate(nullptr, 8), ::testing::ExitedWithCode(255), " \\(12\\)");
}

TEST_F(QvMemoryHooksTest, InitialiseMarksTheModuleAndLeavesTheHooksAsTheyAre) {
  qvMemory::initialise(false);
  EXPECT_TRUE(qvMemory::isInitialised());
  // Both flag values are tried, the second on a module that is already marked, and neither call
  // may replace the hooks SetUp installed.
  qvMemory::initialise(true);
  EXPECT_TRUE(qvMemory::isInitialised());
  EXPECT_EQ(qvMemory::getAllocateHook(), &q7test::QvCountingAllocate);
  EXPECT_EQ(qvMemory::getDeallocateHook(), &q7test::QvCountingFree);
}

// The inherited TearDown fails a test that leaves a block live, so these tests check for leaked
// objects without asking for it themselves.
class QvReferenceTest : public q7test::QvMemoryTest {};

TEST_F(QvReferenceTest, ACopyStartsUnheldAndAnAssignedObjectKeepsItsHolders) {
  std::atomic<int> destroyed{0};
  qvReference<Counted> a(new Counted(&destroyed));
  qvReference<Counted> b(new Counted(&destroyed));
  qvReference<Counted> b2 = b;
  // The copy lives on the stack and no reference holds it, so its count must start at 0 whatever
  // the source's count is.
  Counted copy(*a);
  EXPECT_EQ(copy.getReferenceCount(), 0u);
  *a = *b;
  // Assignment moves the contents but not the count. Had b's count of 2 come along, a's single
  // holder could never bring it to 0 and the object would leak.
  EXPECT_EQ(a->getReferenceCount(), 1u);
  EXPECT_EQ(b->getReferenceCount(), 2u);
}

TEST_F(QvReferenceTest, TheLastReleaseDestroysOnceAndFreesThroughTheHooks) {
  std::atomic<int> destroyed{0};
  qvReference<Counted> a(new Counted(&destroyed));
  EXPECT_EQ(QvCounts().liveBlocks, 1);
  {
    qvReference<Counted> b = a;
    qvReference<Counted> c;
    c = b;
    // Self-assignment must leave the count where it was: a, b and c make 3.
    c = c;
    EXPECT_EQ(a->getReferenceCount(), 3u);
  }
  EXPECT_EQ(a->getReferenceCount(), 1u);
  a.reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(QvCounts().liveBlocks, 0);
  // The reference is already empty, so a second reset has nothing to release and the destructor
  // count stays at 1.
  a.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(QvReferenceTest, AssigningAnotherObjectLetsGoOfTheOld) {
  std::atomic<int> destroyed{0};
  qvReference<Counted> a(new Counted(&destroyed));
  qvReference<Counted> b(new Counted(&destroyed));
  Counted* second = b.get();
  // The first object loses its only holder and dies here, while the second goes from one holder to
  // two.
  a = b;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(a.get(), second);
  EXPECT_EQ(second->getReferenceCount(), 2u);
  // Taking a plain pointer counts it too.
  qvReference<Counted> c;
  c = second;
  EXPECT_EQ(second->getReferenceCount(), 3u);
}

// Two threads drop the last two references at the same moment, many times over: exactly one
// of them destroys each object (ThreadSanitizer checks the count's accesses).
TEST_F(QvReferenceTest, OfTwoConcurrentLastReleasesExactlyOneDestroys) {
  constexpr int kRounds = 2000;
  std::atomic<int> destroyed{0};
  qvReference<Counted> held[2];
  // Three parties meet here: the two releasing threads and the test's own thread.
  std::barrier sync(3);
  auto release = [&](int which) {
    for (int i = 0; i < kRounds; i++) {
      // Each round has two meetings. After the first, both slots are filled and the releases may
      // race; after the second, both releases are done and the test may check the result and
      // refill the slots. The barrier orders these accesses, so the slots need no lock.
      sync.arrive_and_wait();
      held[which].reset();
      sync.arrive_and_wait();
    }
  };
  std::thread first(release, 0);
  std::thread second(release, 1);
  for (int i = 0; i < kRounds; i++) {
    {
      // The local reference must end before the barrier. It takes the count from 3 to 2, so the
      // threads really drop the last two.
      qvReference<Counted> made(new Counted(&destroyed));
      held[0] = made;
      held[1] = made;
    }
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    ASSERT_EQ(destroyed, i + 1);
  }
  first.join();
  second.join();
  EXPECT_EQ(QvCounts().liveBlocks, 0);
}

uint64_t s_clockCounter;
uint64_t TestCounter() { return s_clockCounter; }

class QvClockTest : public ::testing::Test {
 protected:
  // Without this the test's counter would stay installed, and a later test that waits for time to
  // pass would see it stand still.
  void TearDown() override { qvClock::setCounterSource(nullptr, 0); }
};

TEST_F(QvClockTest, CounterTicksConvertExactlyAtAnyFrequency) {
  struct Case {
    uint64_t counter, frequency, microseconds, milliseconds;
  };
  // Results are cut to whole units: 10 ticks at 3 Hz are 3.33 s, giving 3333333 and 3333. In the
  // third row, multiplying the ticks by 1000000 before dividing would give about 1.2e20, more than
  // 64 bits hold, while dividing first would lose the fraction of a second.
  const Case cases[] = {
      {10, 3, 3333333, 3333},
      {1000000001, 1000000000, 1000000, 1000},
      // A ten-megahertz counter after about 143 days.
      {123456789012345ull, 10000000, 12345678901234ull, 12345678901ull},
      {0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    s_clockCounter = c.counter;
    qvClock::setCounterSource(TestCounter, c.frequency);
    EXPECT_EQ(qvClock::getMicroseconds(), c.microseconds) << c.counter << " / " << c.frequency;
    EXPECT_EQ(qvClock::getMilliseconds(), c.milliseconds) << c.counter << " / " << c.frequency;
  }
}

TEST_F(QvClockTest, TheSystemCounterMovesForward) {
  const uint64_t first = qvClock::getMicroseconds();
  qvClock::sleep(0);
  qvClock::sleep(2);
  // Only a lower bound is checked, because a sleep may last longer than the 2 ms asked for.
  EXPECT_GE(qvClock::getMicroseconds(), first + 2000);
}

TEST_F(QvClockTest, ElapsedTimesOfStampsIncludingAWrappedOne) {
  EXPECT_FLOAT_EQ(qvClock::getElapsedSeconds(1000000, 3500000), 2.5f);
  // A start later than the end answers 0 instead of the huge value an unsigned difference would
  // give.
  EXPECT_EQ(qvClock::getElapsedSeconds(3500000, 1000000), 0.0f);
  // 4999 microseconds have passed, which is 4 whole milliseconds.
  EXPECT_EQ(qvClock::getElapsedMilliseconds32(1000, 5999), 4u);
  // 0xFFFFFFFF + 0x1000 - 0xFFFFF000 microseconds.
  EXPECT_EQ(qvClock::getElapsedMilliseconds32(0xFFFFF000u, 0x1000u), 8191u / 1000u);
}

}  // namespace
