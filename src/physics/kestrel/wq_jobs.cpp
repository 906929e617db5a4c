#include "physics/kestrel/wq_jobs.h"

#include <atomic>

#include "physics/kestrel/wq_continuous.h"
#include "physics/kestrel/wq_world.h"

static wqDefaultJobDispatcher s_defaultDispatcher;

// Touched by every stepping thread.
static struct {
  std::atomic<int32_t> sectionsInitialised;
} s_jobs;

wqJobDispatcher* wqGetJobDispatcher() {
  wqJobDispatcher* installed = wqGetInstalledJobDispatcher();
  return installed ? installed : &s_defaultDispatcher;
}

void wqCriticalSection::Init(int spinCount) {
  spin = spinCount;
  s_jobs.sectionsInitialised.fetch_add(1, std::memory_order_relaxed);
}

void wqCriticalSection::Delete() {}

void wqCriticalSection::Enter() {
  for (int i = 0; i < spin; i++) {
    if (mutex.try_lock()) return;
  }
  mutex.lock();
}

void wqCriticalSection::Leave() { mutex.unlock(); }

int32_t wqCriticalSection_InitCount() {
  return s_jobs.sectionsInitialised.load(std::memory_order_relaxed);
}

int32_t wqJobs_RangeSize(int32_t total, int32_t baseRange, int32_t maxJobs) {
  if (total > baseRange * maxJobs) return (total + maxJobs - 1) / maxJobs;
  return baseRange;
}

// One range phase: records from the step stack, one section shared by the jobs, every job
// dispatched in order, then the wait. fill(record, section, begin, end) sets a record up.
template <class Record, class Fill>
static void wqJobs_RunRangePhase(wqWorld* world, int32_t total, int32_t baseRange, int32_t maxJobs,
                                 wqJobFunc job, Fill&& fill) {
  auto* records = static_cast<Record*>(
      wqStack_Alloc(&world->stack, static_cast<uint32_t>(sizeof(Record)) * static_cast<uint32_t>(maxJobs)));
  wqCriticalSection section;
  section.Init(WQ_CRITICAL_SECTION_SPIN);
  int32_t range = wqJobs_RangeSize(total, baseRange, maxJobs);
  int32_t jobs = 0;
  for (int32_t begin = 0; begin < total && jobs < maxJobs; begin += range, jobs++) {
    Record* record = &records[jobs];
    fill(record, &section, begin, begin + range < total ? begin + range : total);
    world->jobDispatcher->Dispatch(job, record);
  }
  world->jobDispatcher->Wait();
  section.Delete();
  wqStack_Free(&world->stack, records);
}

void wqContactRangeJob(void* data) {
  auto* job = static_cast<wqContactRangeJobData*>(data);
  wqWorld_UpdateContactRange(job->world, job->begin, job->end, job->criticalSection);
}

void wqToiRangeJob(void* data) {
  auto* job = static_cast<wqToiRangeJobData*>(data);
  for (int32_t i = job->begin; i < job->end; i++) wqToi_ComputeBody(job, i);
}

void wqWorld_Collide(wqWorld* world) {
  int32_t total = world->contacts.highWater;
  if (total <= 0) return;
  wqJobs_RunRangePhase<wqContactRangeJobData>(
      world, total, WQ_CONTACT_JOB_RANGE, WQ_CONTACT_JOB_MAX, wqContactRangeJob,
      [world](wqContactRangeJobData* r, wqCriticalSection* cs, int32_t begin, int32_t end) {
        *r = {world, cs, begin, end};
      });
  // Jobs free contact slots in whatever order they ran: ordering the free lists now keeps the
  // slots of contacts made later in the step, and so the step's result, independent of it.
  wqPool_RebuildFreeList(&world->contacts);
  wqPool_RebuildFreeList(&world->convexContacts);
  wqPool_RebuildFreeList(&world->meshContacts);
}

void wqWorld_ComputeToiRange(wqWorld* world, float* alphas, uint8_t* hitFlags) {
  wqJobs_RunRangePhase<wqToiRangeJobData>(
      world, world->toiCount, WQ_TOI_JOB_RANGE, WQ_TOI_JOB_MAX, wqToiRangeJob,
      [&](wqToiRangeJobData* r, wqCriticalSection* cs, int32_t begin, int32_t end) {
        *r = {world, cs, hitFlags, alphas, begin, end};
      });
}
