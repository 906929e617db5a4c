#include "core/platform/sys_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/com_error.h"

namespace {

// Generous bound for a wait that should end at once; reaching it means a lost wake-up.
constexpr int WAIT_MS = 10000;

TEST(SysThreadSlots, NamesOfTheTwentySlots) {
  const char* expected[THREAD_SLOT_COUNT] = {
      "Main",    "Backend", "Worker0",   "Worker1",  "Worker2",      "Worker3",
      "Worker4", "Worker5", "Worker6",   "Worker7",  "Server",       "Cinematic",
      "Window",  "Database", "Stream",   "StreamPacket", "Http Net FS", "Sound mix thread",
      "Sound decode thread", "StatsWrite"};
  for (int slot = 0; slot < THREAD_SLOT_COUNT; slot++) {
    EXPECT_STREQ(Sys_GetThreadSlotName(slot), expected[slot]) << "slot " << slot;
  }
}

struct WorkerProbe {
  std::atomic<int> ran{0};
  std::atomic<uint64_t> slotValue{0};
  std::atomic<bool> isWorker{false};
  std::atomic<bool> isMain{true};
  std::atomic<bool> valuesSet{false};
  SysWaitEvent* done = nullptr;
};
WorkerProbe s_probe;

void ProbeEntry(unsigned int) {
  s_probe.ran++;
  s_probe.slotValue = Sys_GetThreadValue(THREAD_VALUE_SLOT);
  s_probe.isWorker = Sys_IsWorkerThread(3);
  s_probe.isMain = Sys_IsMainThread();
  s_probe.valuesSet = Sys_GetThreadValue(THREAD_VALUE_VA) != 0 &&
                      Sys_GetThreadValue(THREAD_VALUE_ERROR_JUMP) != 0 &&
                      Sys_GetThreadValue(THREAD_VALUE_TRACE) != 0;
  Sys_SetEvent(s_probe.done);
  for (;;) Sys_Sleep(1000);  // stays, so that its kernel name can be read
}

TEST(SysThreadSlots, CreatedThreadWaitsBehindTheGateUntilResumed) {
  Sys_InitMainThread();
  Sys_CreateEvent(true, false, &s_probe.done);
  ASSERT_TRUE(Sys_StartWorkerThreadSlot(3, ProbeEntry));
  EXPECT_NE(Sys_GetThreadSlotId(THREAD_SLOT_WORKER0 + 3), 0u);
  // The worker is created, not resumed: nothing of it may run.
  EXPECT_FALSE(Sys_WaitEventTimeout(s_probe.done, 100));
  EXPECT_EQ(s_probe.ran.load(), 0);

  Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0 + 3);
  ASSERT_TRUE(Sys_WaitEventTimeout(s_probe.done, WAIT_MS));
  EXPECT_EQ(s_probe.ran.load(), 1);
  EXPECT_EQ(s_probe.slotValue.load(), uint64_t{THREAD_SLOT_WORKER0 + 3});
  EXPECT_TRUE(s_probe.isWorker.load());
  EXPECT_FALSE(s_probe.isMain.load());
  EXPECT_TRUE(s_probe.valuesSet.load());
  EXPECT_TRUE(Sys_IsMainThread());
  EXPECT_FALSE(Sys_IsWorkerThread(3));

  // The kernel's name of the thread is the slot's.
  std::ifstream comm("/proc/self/task/" +
                     std::to_string(Sys_GetThreadSlotId(THREAD_SLOT_WORKER0 + 3)) + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, "Worker3");
}

TEST(SysThreadValues, EachThreadHasItsOwnValuesAndStorage) {
  // Neither thread was started through a slot.
  Sys_SetThreadValue(1, 111);
  uint64_t mainVa = Sys_GetThreadValue(THREAD_VALUE_VA);
  uint64_t mainJump = Sys_GetThreadValue(THREAD_VALUE_ERROR_JUMP);
  uint64_t otherValue = 0, otherVa = 0, otherJump = 0, otherSlot = 0, otherAfterSet = 0;
  std::thread other([&] {
    otherValue = Sys_GetThreadValue(1);
    otherVa = Sys_GetThreadValue(THREAD_VALUE_VA);
    otherJump = Sys_GetThreadValue(THREAD_VALUE_ERROR_JUMP);
    otherSlot = Sys_GetThreadValue(THREAD_VALUE_SLOT);
    Sys_SetThreadValue(1, 222);
    otherAfterSet = Sys_GetThreadValue(1);
  });
  other.join();
  EXPECT_EQ(otherValue, 0u);
  EXPECT_EQ(otherAfterSet, 222u);
  EXPECT_EQ(Sys_GetThreadValue(1), 111u);
  EXPECT_EQ(otherSlot, THREAD_SLOT_NONE);
  EXPECT_NE(mainVa, 0u);
  EXPECT_NE(otherVa, 0u);
  EXPECT_NE(mainVa, otherVa);
  EXPECT_NE(mainJump, otherJump);
  EXPECT_NE(mainVa, mainJump);
}

TEST(SysCriticalSections, RecursiveForTheOwnerAndClosedToOthers) {
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  EXPECT_TRUE(Sys_TryEnterCriticalSection(CRITSECT_CMD_BUFFER));
  bool otherGot = true;
  std::thread([&] { otherGot = Sys_TryEnterCriticalSection(CRITSECT_CMD_BUFFER); }).join();
  EXPECT_FALSE(otherGot);

  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
  std::thread([&] { otherGot = Sys_TryEnterCriticalSection(CRITSECT_CMD_BUFFER); }).join();
  EXPECT_FALSE(otherGot) << "one leave of two enters must keep the section";

  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
  std::thread([&] {
    otherGot = Sys_TryEnterCriticalSection(CRITSECT_CMD_BUFFER);
    if (otherGot) Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
  }).join();
  EXPECT_TRUE(otherGot);

  // Sections are separate locks.
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  std::thread([&] {
    otherGot = Sys_TryEnterCriticalSection(CRITSECT_ANALYTICS);
    if (otherGot) Sys_LeaveCriticalSection(CRITSECT_ANALYTICS);
  }).join();
  EXPECT_TRUE(otherGot);
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
}

TEST(SysCriticalSections, CounterUnderContentionLosesNoIncrement) {
  constexpr int threadCount = 4;
  constexpr int increments = 50000;
  int counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < increments; i++) {
        Sys_EnterCriticalSection(CRITSECT_SOUND);
        Sys_EnterCriticalSection(CRITSECT_SOUND);
        int seen = counter;
        counter = seen + 1;
        Sys_LeaveCriticalSection(CRITSECT_SOUND);
        Sys_LeaveCriticalSection(CRITSECT_SOUND);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, threadCount * increments);
}

TEST(SysEvents, ManualStaysSignalledAutoLetsOneThrough) {
  SysWaitEvent* manual;
  SysWaitEvent* autoReset;
  Sys_CreateEvent(true, false, &manual);
  Sys_CreateEvent(false, false, &autoReset);
  EXPECT_FALSE(Sys_WaitEventTimeout(manual, 0));
  EXPECT_FALSE(Sys_WaitEventTimeout(autoReset, 20));

  Sys_SetEvent(manual);
  Sys_SetEvent(autoReset);
  EXPECT_TRUE(Sys_WaitEventTimeout(manual, 0));
  EXPECT_TRUE(Sys_WaitEventTimeout(manual, 0));
  EXPECT_TRUE(Sys_WaitEventTimeout(autoReset, 0));
  EXPECT_FALSE(Sys_WaitEventTimeout(autoReset, 0));

  Sys_ResetEvent(manual);
  EXPECT_FALSE(Sys_WaitEventTimeout(manual, 0));

  SysWaitEvent* initiallySet;
  Sys_CreateEvent(true, true, &initiallySet);
  EXPECT_TRUE(Sys_WaitEventTimeout(initiallySet, 0));
  Sys_CloseEvent(initiallySet);
  Sys_CloseEvent(manual);
  Sys_CloseEvent(autoReset);
}

TEST(SysEvents, AutoEventWakesOneOfTwoWaiters) {
  SysWaitEvent* autoReset;
  Sys_CreateEvent(false, false, &autoReset);
  std::atomic<int> woken{0};
  std::atomic<int> waiting{0};
  auto waiter = [&] {
    waiting++;
    if (Sys_WaitEventTimeout(autoReset, 500)) woken++;
  };
  std::thread a(waiter), b(waiter);
  while (waiting < 2) Sys_Sleep(1);
  Sys_SetEvent(autoReset);
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 1);
  Sys_CloseEvent(autoReset);
}

TEST(SysEvents, WaitEndsWhenAnotherThreadSets) {
  SysWaitEvent* manual;
  Sys_CreateEvent(true, false, &manual);
  bool got = false;
  std::thread waiter([&] { got = Sys_WaitEventTimeout(manual, WAIT_MS); });
  Sys_Sleep(10);
  Sys_SetEvent(manual);
  waiter.join();
  EXPECT_TRUE(got);
  Sys_CloseEvent(manual);
}

void IdleEntry(unsigned int) {}

// Slots are never reused, so the server and database threads are started once per process and
// shared by the tests that need them.
std::atomic<int> s_serverTicks{0};
std::atomic<int> s_serverPasses{0};
std::atomic<bool> s_serverKnowsItself{false};

void ServerEntry(unsigned int) {
  s_serverKnowsItself = Sys_IsServerThread();
  for (;;) {
    Sys_WaitServerRunEvent();
    Sys_ResetServerRunEvent();
    if (Sys_TryBeginServerTick(0)) {
      s_serverTicks++;
      Sys_EndServerTick();
    }
    Sys_EndServerWork();
    s_serverPasses++;
  }
}

void EnsureServerThread() {
  static bool started = false;
  if (started) return;
  Sys_InitMainThread();
  ASSERT_TRUE(Sys_StartServerThreadSlot(ServerEntry));
  started = true;
  // The run event starts signalled: let that first pass end.
  while (s_serverPasses == 0) Sys_Sleep(1);
}

std::atomic<int> s_dbWork{0};
std::atomic<int> s_dbTookBackendLock{0};
std::atomic<int> s_dbSavedPriority{99};
std::atomic<bool> s_dbHoldBackendProbe{false};

void DatabaseEntry(unsigned int) {
  SysLockPriority record;
  Sys_RaisePriorityForLock(&record);
  s_dbSavedPriority = record.savedPriority;
  Sys_RestorePriority(&record);
  while (Sys_WaitDatabaseWork()) {
    Sys_ResetDatabaseWork();
    s_dbWork++;
    if (s_dbHoldBackendProbe) {
      // The waiter lets go of the back-end lock only once it waits: keep trying until then.
      for (int tries = 0; tries < WAIT_MS; tries++) {
        if (Sys_TryEnterCriticalSection(CRITSECT_RENDER_BACKEND_FRAME)) {
          s_dbTookBackendLock++;
          Sys_LeaveCriticalSection(CRITSECT_RENDER_BACKEND_FRAME);
          break;
        }
        Sys_Sleep(1);
      }
    }
    Sys_DatabaseThreadIdle(false);
  }
}

// A database thread of the case's own, ended with the case: the slot is shared with every
// other case of the program that runs one.
class CaseDatabaseThread {
 public:
  CaseDatabaseThread() {
    Sys_InitMainThread();
    s_dbSavedPriority = 99;
    started_ = Sys_StartDatabaseThreadSlot(DatabaseEntry);
    EXPECT_TRUE(started_);
    while (started_ && s_dbSavedPriority == 99) Sys_Sleep(1);
  }
  ~CaseDatabaseThread() {
    if (started_) Sys_StopDatabaseThreadSlot();
  }
  CaseDatabaseThread(const CaseDatabaseThread&) = delete;
  CaseDatabaseThread& operator=(const CaseDatabaseThread&) = delete;

 private:
  bool started_ = false;
};

TEST(SysServerThread, RunStateTicksAndHolds) {
  EnsureServerThread();

  EXPECT_TRUE(Sys_TryBeginServerTick(0));
  EXPECT_FALSE(Sys_TryHoldServer()) << "a tick runs";
  EXPECT_TRUE(Sys_EndServerTick());
  EXPECT_FALSE(Sys_EndServerTick()) << "no tick runs any more";

  bool held = false;
  std::thread([&] { held = Sys_TryHoldServer(); }).join();
  ASSERT_TRUE(held);
  EXPECT_FALSE(Sys_TryBeginServerTick(0)) << "another thread holds the server";
  EXPECT_FALSE(Sys_TryBeginServerTick(5));
  Sys_ReleaseServerHold();
  EXPECT_TRUE(Sys_TryBeginServerTick(0));

  // A pending tick of the server frame keeps the state; the kept state is taken again, but
  // not while the stop flag blocks ticks.
  Sys_MarkServerTickPending(true);
  EXPECT_FALSE(Sys_EndServerTick());
  EXPECT_TRUE(Sys_TryBeginServerTick(0));
  Sys_SetServerStopFlag();
  EXPECT_FALSE(Sys_TryBeginServerTick(0));
  EXPECT_FALSE(Sys_TryHoldServer()) << "still kept by the server";
  Sys_ReleaseServerHold();  // clears the stop flag only: the state is not held by the main thread
  Sys_MarkServerTickPending(false);
  EXPECT_TRUE(Sys_EndServerTick());

  Sys_SetServerStopFlag();
  EXPECT_FALSE(Sys_TryBeginServerTick(0));
  EXPECT_TRUE(Sys_TryHoldServer());
  Sys_ReleaseServerHold();  // also clears the stop flag
  EXPECT_TRUE(Sys_TryBeginServerTick(0));
  EXPECT_TRUE(Sys_EndServerTick());
}

// A try that waits sleeps until the main thread lets go, and then takes the turn: the stop flag
// set after a burst and the main thread's hold each end with a wake.
TEST(SysServerThread, AWaitingTryTakesTheTurnWhenItIsReleased) {
  EnsureServerThread();
  struct Case {
    const char* name;
    void (*block)();
    void (*release)();
  };
  const Case cases[] = {
      {"stop flag", Sys_SetServerStopFlag, Sys_ReleaseServerHold},
      {"the main thread's hold", [] { std::thread([] { Sys_TryHoldServer(); }).join(); }, Sys_ReleaseServerHold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.block();
    ASSERT_FALSE(Sys_TryBeginServerTick(0));
    bool took = false;
    std::thread waiter([&] { took = Sys_TryBeginServerTick(WAIT_MS); });
    Sys_Sleep(20);
    c.release();
    waiter.join();
    EXPECT_TRUE(took) << "woken before the end of its wait";
    EXPECT_TRUE(Sys_EndServerTick());
  }
}

TEST(SysServerThread, WorkAndIdleEvents) {
  EnsureServerThread();
  for (int round = 0; round < 3; round++) {
    int before = s_serverTicks;
    Sys_BeginServerWork();
    Sys_WakeServerThread();
    Sys_WaitServerIdle();
    EXPECT_EQ(s_serverTicks.load(), before + 1) << "round " << round;
  }
  EXPECT_TRUE(s_serverKnowsItself.load());
  EXPECT_FALSE(Sys_IsServerThread());
}

TEST(SysDatabaseThread, WakeWorkThenIdle) {
  CaseDatabaseThread database;
  EXPECT_TRUE(Sys_IsDatabaseIdle()) << "idle starts signalled";
  EXPECT_FALSE(Sys_IsDatabaseThread());

  int before = s_dbWork;
  Sys_ResetDatabaseIdle();
  EXPECT_FALSE(Sys_IsDatabaseIdle());
  Sys_WakeDatabaseThread();
  Sys_WaitDatabaseIdle();
  EXPECT_EQ(s_dbWork.load(), before + 1);
  EXPECT_TRUE(Sys_IsDatabaseIdle());
}

TEST(SysDatabaseThread, WaiterHoldingTheBackendLockReleasesItAndGetsItBack) {
  CaseDatabaseThread database;
  s_dbHoldBackendProbe = true;
  int before = s_dbTookBackendLock;
  Sys_EnterBackendLock();
  EXPECT_TRUE(Sys_IsBackendLockOwner());
  Sys_ResetDatabaseIdle();
  Sys_WakeDatabaseThread();
  Sys_WaitDatabaseIdle();
  s_dbHoldBackendProbe = false;
  EXPECT_EQ(s_dbTookBackendLock.load(), before + 1)
      << "the lock was free while the main thread waited";
  EXPECT_TRUE(Sys_IsBackendLockOwner());
  bool otherGot = true;
  std::thread([&] { otherGot = Sys_TryEnterCriticalSection(CRITSECT_RENDER_BACKEND_FRAME); }).join();
  EXPECT_FALSE(otherGot);
  Sys_ReleaseBackendLock();
  EXPECT_FALSE(Sys_IsBackendLockOwner());
}

TEST(SysDatabaseThread, BlockedServerAndZonesFinished) {
  EnsureServerThread();
  CaseDatabaseThread database;
  Sys_DatabaseThreadIdle(true);
  EXPECT_TRUE(Sys_IsServerBlockedByDatabase());
  EXPECT_FALSE(Sys_TryBeginServerTick(0));
  Sys_ClearZonesFinished();
  EXPECT_FALSE(Sys_AreZonesFinished());
  Sys_ClearServerBlockedByDatabase();
  EXPECT_FALSE(Sys_IsServerBlockedByDatabase());
  EXPECT_TRUE(Sys_AreZonesFinished());
  EXPECT_TRUE(Sys_TryBeginServerTick(0));
  EXPECT_TRUE(Sys_EndServerTick());
}

// A stopped thread leaves its slot free: a later start in the slot, more often than there are
// thread records, gets a thread that does the work, and the stop waits for the entry's end.
TEST(SysDatabaseThread, StopFreesTheSlotForTheNextStart) {
  for (int round = 0; round < 100; round++) {
    SCOPED_TRACE(round);
    {
      CaseDatabaseThread database;
      ASSERT_TRUE(Sys_IsDatabaseThreadRunning());
      int before = s_dbWork;
      Sys_ResetDatabaseIdle();
      Sys_WakeDatabaseThread();
      Sys_WaitDatabaseIdle();
      ASSERT_EQ(s_dbWork.load(), before + 1);
    }
    ASSERT_FALSE(Sys_IsDatabaseThreadRunning());
    ASSERT_FALSE(Sys_IsThreadStopRequested(THREAD_SLOT_DATABASE)) << "the next thread starts clear";
  }
}

TEST(SysStreamThread, RequestsAreServedInRotation) {
  Sys_InitMainThread();
  ASSERT_TRUE(Sys_CreateStreamThread(IdleEntry));
  EXPECT_TRUE(Sys_StreamThreadExists());
  Sys_PostStreamWork(3);
  Sys_PostStreamWork(1);
  EXPECT_EQ(Sys_WaitStreamWork(), 1);
  EXPECT_EQ(Sys_WaitStreamWork(), 3);
  // After 3 the search starts at 4 and comes round to 0 before 2.
  Sys_PostStreamWork(2);
  Sys_PostStreamWork(0);
  EXPECT_EQ(Sys_WaitStreamWork(), 0);
  EXPECT_EQ(Sys_WaitStreamWork(), 2);

  int served = -1;
  std::thread waiter([&] { served = Sys_WaitStreamWork(); });
  Sys_Sleep(10);
  Sys_PostStreamWork(13);
  waiter.join();
  EXPECT_EQ(served, 13);
}

TEST(SysThreadStop, FlagsPerSlot) {
  Sys_RequestThreadStop(THREAD_SLOT_WINDOW);
  EXPECT_TRUE(Sys_IsThreadStopRequested(THREAD_SLOT_WINDOW));
  EXPECT_FALSE(Sys_IsThreadStopRequested(THREAD_SLOT_SOUND_MIX));
  EXPECT_FALSE(Sys_IsThreadStopped(THREAD_SLOT_WINDOW));
  Sys_MarkThreadStopped(THREAD_SLOT_WINDOW);
  EXPECT_TRUE(Sys_IsThreadStopped(THREAD_SLOT_WINDOW));
  Sys_ClearThreadStopFlags(THREAD_SLOT_WINDOW);
  EXPECT_FALSE(Sys_IsThreadStopRequested(THREAD_SLOT_WINDOW));
  EXPECT_FALSE(Sys_IsThreadStopped(THREAD_SLOT_WINDOW));
}

TEST(SysLockPriority, NormalThreadIsLeftAsItIs) {
  SysLockPriority record;
  Sys_RaisePriorityForLock(&record);
  EXPECT_EQ(record.savedPriority, THREAD_PRIORITY_NORMAL);
  Sys_RestorePriority(&record);
}

void FatalScenario() {
  Sys_InitMainThread();
  static std::atomic<int> slices{0};
  if (!Sys_StartRenderThreadSlot([](unsigned int) {
        Sys_EnterBackendLock();
        slices++;
        Sys_WaitForRenderWake();  // never woken: parks once the flag is set
        slices = 1000;            // must not be reached
      })) {
    std::_Exit(2);
  }
  while (slices == 0) Sys_Sleep(1);
  if (Sys_IsFatalFlagSet()) std::_Exit(3);
  Sys_SuspendOtherThreads();
  if (!Sys_IsFatalFlagSet()) std::_Exit(4);
  // The parked render thread let go of the back-end lock first.
  bool got = false;
  for (int i = 0; i < WAIT_MS && !got; i++) {
    got = Sys_TryEnterCriticalSection(CRITSECT_RENDER_BACKEND_FRAME);
    if (!got) Sys_Sleep(1);
  }
  if (!got) std::_Exit(5);
  Sys_Sleep(50);
  std::_Exit(slices == 1 ? 0 : 6);
}

TEST(SysFatal, SuspendOtherThreadsSetsTheFatalFlagAndParksWaiters) {
  // The fatal flag is one-way: the scenario runs in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalScenario(), ::testing::ExitedWithCode(0), "");
}

void EntryThrowsAnError(unsigned int) { throw ComErrorJump{-1}; }
void EntryThrowsSomethingElse(unsigned int) { throw 7; }

// What a slot's entry lets escape never unwinds into the thread library (which would end in a
// bare abort): the process ends on the fatal path with -1.
TEST(SysFatal, ExceptionLeavingASlotEntryIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    ThreadSlotEntry entry;
    const char* text;
  } cases[] = {{EntryThrowsAnError, "Fatal Error"},
               {EntryThrowsSomethingElse, "unhandled exception on thread Worker0"}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          Sys_StartWorkerThreadSlot(0, c.entry);
          Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0);
          for (;;) Sys_Sleep(10);
        },
        ::testing::ExitedWithCode(255), c.text);
  }
}

}  // namespace

namespace {

TEST(SysAffinity, ProcessorTableFromTheProcessMask) {
  struct Case {
    uint64_t mask;
    int count;
    std::vector<uint64_t> entries;
  };
  const Case cases[] = {
      {0x1, 1, {0xFFFFFFFFu}},
      {0x100000000ull, 1, {0xFFFFFFFFu}},  // nothing in the low 32 bits
      {0x0, 1, {0xFFFFFFFFu}},
      {0x3, 2, {0x1, 0x2}},
      // Lowest, highest, then the ones in between in rising order.
      {0x16, 3, {0x2, 0x10, 0x4}},
      {0xF0, 4, {0x10, 0x80, 0x20, 0x40}},
  };
  for (const Case& c : cases) {
    Sys_InitAffinitiesFromMask(c.mask);
    EXPECT_EQ(Sys_GetCpuCount(), c.count) << std::hex << c.mask;
    for (size_t i = 0; i < c.entries.size(); i++) {
      EXPECT_EQ(Sys_GetAffinityTableMask(static_cast<int>(i)), c.entries[i])
          << std::hex << c.mask << " entry " << i;
    }
  }
  // Twenty processors: the program uses at most 16; the highest is still entry 1.
  Sys_InitAffinitiesFromMask(0xFFFFF);
  EXPECT_EQ(Sys_GetCpuCount(), 16);
  EXPECT_EQ(Sys_GetAffinityTableMask(0), 0x1u);
  EXPECT_EQ(Sys_GetAffinityTableMask(1), 0x80000u);
  EXPECT_EQ(Sys_GetAffinityTableMask(15), 0x4000u);
}

void ParkedEntry(unsigned int) {
  for (;;) Sys_Sleep(1000);
}

TEST(SysAffinity, OneProcessorPinsNothingAndRecordsModeAll) {
  Sys_InitMainThread();
  Sys_InitAffinitiesFromMask(0x4);
  Sys_UpdateThreadAffinity();
  EXPECT_EQ(Sys_GetAffinityMode(), SYS_AFFINITY_ALL);
  int index = 7;
  EXPECT_FALSE(Sys_GetThreadProcessor(THREAD_SLOT_MAIN, &index));
  EXPECT_EQ(index, -1);
}

TEST(SysAffinity, TwoProcessorsWithModeAll) {
  EnsureServerThread();
  CaseDatabaseThread database;
  ASSERT_TRUE(Sys_StartRenderThreadSlot(ParkedEntry));
  Sys_InitAffinitiesFromMask(0x3);
  Sys_SetAffinityMode(SYS_AFFINITY_NONE);  // from whatever an earlier case left in force
  Sys_SetAffinityMode(SYS_AFFINITY_ALL);
  EXPECT_EQ(Sys_GetAffinityMode(), SYS_AFFINITY_ALL);
  struct Case {
    int slot;
    int processor;
  };
  const Case cases[] = {{THREAD_SLOT_MAIN, 0},
                        {THREAD_SLOT_BACKEND, 1},
                        {THREAD_SLOT_DATABASE, 1},
                        {THREAD_SLOT_SERVER, 0}};
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_TRUE(Sys_GetThreadProcessor(c.slot, &index)) << c.slot;
    EXPECT_EQ(index, c.processor) << c.slot;
  }

  // "none" unpins them all again.
  Sys_SetAffinityMode(SYS_AFFINITY_NONE);
  for (const Case& c : cases) {
    int index = 0;
    EXPECT_FALSE(Sys_GetThreadProcessor(c.slot, &index)) << c.slot;
  }
}

}  // namespace

namespace {

int NiceOfThread(uint32_t id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the parenthesised name; the nice value is field 19.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19; i++) rest >> field;
  return std::stoi(field);
}

TEST(SysLockPriority, BelowNormalThreadSavesItsPriority) {
  CaseDatabaseThread database;
  EXPECT_EQ(s_dbSavedPriority.load(), THREAD_PRIORITY_BELOW_NORMAL);
  // Restored: the database thread runs below normal again.
  EXPECT_GT(NiceOfThread(Sys_GetThreadSlotId(THREAD_SLOT_DATABASE)), 0);
}

}  // namespace
