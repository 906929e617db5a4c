#pragma once
// Job dispatch of a world step: contact updates, island solves and continuous collision are
// split into jobs handed to the world's dispatcher, with a wait after each phase. The library's
// own dispatcher runs every job at once on the stepping thread; a host may install one that
// runs them on its worker threads (wqSetJobDispatcher among the hooks, before creating worlds).

#include <cstdint>
#include <mutex>

#include "physics/kestrel/wq_hooks.h"

struct wqWorld;

using wqJobFunc = void (*)(void* data);

class wqJobDispatcher {
 public:
  virtual ~wqJobDispatcher() = default;
  // Runs or schedules job(data). The data lives until the next Wait returns.
  virtual void Dispatch(wqJobFunc job, void* data) = 0;
  // Returns when every job dispatched since the last Wait has finished; a full barrier.
  virtual void Wait() = 0;
};

class wqDefaultJobDispatcher : public wqJobDispatcher {
 public:
  void Dispatch(wqJobFunc job, void* data) override { job(data); }
  void Wait() override {}
};

// The dispatcher new worlds take: the installed one, else the library's own.
wqJobDispatcher* wqGetJobDispatcher();

// The lock of a parallel phase: spins this many times before it blocks.
constexpr int WQ_CRITICAL_SECTION_SPIN = 1024;

class wqCriticalSection {
 public:
  void Init(int spinCount);
  void Delete();
  void Enter();
  void Leave();

 private:
  std::mutex mutex;
  int spin = 0;
};

// Enters in the constructor unless the section is null (a caller outside any parallel phase).
class wqCriticalSectionLock {
 public:
  explicit wqCriticalSectionLock(wqCriticalSection* cs) : section(cs) {
    if (section) section->Enter();
  }
  ~wqCriticalSectionLock() {
    if (section) section->Leave();
  }
  wqCriticalSectionLock(const wqCriticalSectionLock&) = delete;
  wqCriticalSectionLock& operator=(const wqCriticalSectionLock&) = delete;

 private:
  wqCriticalSection* section;
};

// Sections initialised since start-up (a phase with nothing to do must not make one).
int32_t wqCriticalSection_InitCount();

// Range phases: a job covers [begin, end) of a list; the range grows past its base size when
// the list would need more than the phase's job limit.
constexpr int32_t WQ_CONTACT_JOB_RANGE = 32;
constexpr int32_t WQ_CONTACT_JOB_MAX = 512;
constexpr int32_t WQ_TOI_JOB_RANGE = 8;
constexpr int32_t WQ_TOI_JOB_MAX = 256;

int32_t wqJobs_RangeSize(int32_t total, int32_t baseRange, int32_t maxJobs);

// Job records of the range phases, from the step stack until the phase's Wait returns.
struct wqContactRangeJobData {
  wqWorld* world;
  wqCriticalSection* criticalSection;
  int32_t begin;
  int32_t end;
};

struct wqToiRangeJobData {
  wqWorld* world;
  wqCriticalSection* criticalSection;
  uint8_t* hitFlags;
  float* alphas;
  int32_t begin;
  int32_t end;
};

// The job functions of the two range phases.
void wqContactRangeJob(void* data);
void wqToiRangeJob(void* data);

// The collide phase over the contact table's [0, highWater); nothing at all without contacts.
void wqWorld_Collide(wqWorld* world);
// The continuous phase's range jobs over the world's toiBodies.
void wqWorld_ComputeToiRange(wqWorld* world, float* alphas, uint8_t* hitFlags);
