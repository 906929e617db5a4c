#pragma once
// A job dispatcher for the physics library that runs the jobs of a step's phase on the engine's
// worker thread slots, the stepping thread taking part. Jobs are gathered by Dispatch and run
// when Wait is called, which returns once all of them have finished. The game steps its worlds
// with the library's own inline dispatcher; this one is for hosts that split a step further.

#include <cstdint>

#include "physics/kestrel/wq_jobs.h"

// Jobs one phase gathers before further ones run at once on the stepping thread.
constexpr int PHYS_JOB_BATCH_MAX = 4096;

struct PhysJob {
  wqJobFunc function;
  void* data;
};

class PhysJobDispatcher : public wqJobDispatcher {
 public:
  // Starts the first workerCount worker slots (0 to 8; those started stay for the process) and
  // lets that many of them take this dispatcher's jobs.
  explicit PhysJobDispatcher(int workerCount);
  void Dispatch(wqJobFunc job, void* data) override;
  void Wait() override;
  int WorkerCount() const { return workers; }

 private:
  int workers;
  int count = 0;
  PhysJob jobs[PHYS_JOB_BATCH_MAX];
};
