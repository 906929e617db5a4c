#pragma once
// A job dispatcher for the physics library that runs the jobs of a step's phase as renderer
// worker commands of type "physics", the stepping thread taking part. Jobs are gathered by
// Dispatch and run when Wait is called, which returns once all of them have finished. The game
// steps its worlds with the library's own inline dispatcher; this one is for hosts that split a
// step further.

#include <cstdint>

#include "physics/kestrel/wq_jobs.h"

// Jobs one phase gathers before further ones run at once on the stepping thread.
constexpr int PHYS_JOB_BATCH_MAX = 4096;
// The kind word of a physics worker command that carries a share of a dispatcher's batch.
constexpr uint32_t PHYS_WORKER_CMD_BATCH = 2;

struct PhysJob {
  wqJobFunc function;
  void* data;
};

class PhysJobDispatcher : public wqJobDispatcher {
 public:
  // Makes sure the first workerCount worker threads (0 to 8) run and queues that many shares of
  // each phase; any thread that helps with worker commands may take them.
  explicit PhysJobDispatcher(int workerCount);
  void Dispatch(wqJobFunc job, void* data) override;
  void Wait() override;
  int WorkerCount() const { return workers; }

 private:
  int workers;
  int count = 0;
  PhysJob jobs[PHYS_JOB_BATCH_MAX];
};

// The handler of worker command type "physics": a world step, or a share of a batch.
void Phys_RunWorkerCmd(const void* record);
