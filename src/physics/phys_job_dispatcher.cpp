#include "physics/phys_job_dispatcher.h"

#include <atomic>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "physics/phys_hooks.h"
#include "physics/phys_step.h"

namespace {

// One published phase: its jobs are claimed one by one by the stepping thread and by whoever
// runs the phase's worker commands.
struct PhysJobBatch {
  const PhysJob* jobs;
  int32_t count;
  std::atomic<int32_t> next;
  std::atomic<int32_t> sharesLeft;  // queued worker commands not yet finished
};

// The 16-byte "physics" record of a batch share.
struct PhysBatchCmd {
  uint32_t kind;  // PHYS_WORKER_CMD_BATCH
  uint32_t unused;
  PhysJobBatch* batch;
};
static_assert(sizeof(PhysBatchCmd) == 16);

void PhysJobs_Run(PhysJobBatch* batch) {
  for (int32_t i = batch->next.fetch_add(1); i < batch->count; i = batch->next.fetch_add(1)) {
    batch->jobs[i].function(batch->jobs[i].data);
  }
}

thread_local PhysJobBatch* t_waitBatch;
bool PhysJobs_SharesDone() { return t_waitBatch->sharesLeft.load(std::memory_order_acquire) == 0; }

}  // namespace

void Phys_RunWorkerCmd(const void* record) {
  uint32_t kind;
  std::memcpy(&kind, record, sizeof(kind));
  if (kind != PHYS_WORKER_CMD_BATCH) {
    PhysStepJob job;
    std::memcpy(&job, record, sizeof(job));
    Phys_WorldStepJob(&job);
    return;
  }
  PhysBatchCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  PhysJobs_Run(cmd.batch);
  // The batch lives on its stepping thread's stack until the last share says it is done.
  cmd.batch->sharesLeft.fetch_sub(1, std::memory_order_release);
}

PhysJobDispatcher::PhysJobDispatcher(int workerCount) {
  workers = workerCount < 0 ? 0 : (workerCount > THREAD_WORKER_COUNT ? THREAD_WORKER_COUNT : workerCount);
  g_physWorkers.ensureWorkers(workers);
}

void PhysJobDispatcher::Dispatch(wqJobFunc job, void* data) {
  if (count == PHYS_JOB_BATCH_MAX) {
    job(data);
    return;
  }
  jobs[count++] = {job, data};
}

void PhysJobDispatcher::Wait() {
  if (count == 0) return;
  PhysJobBatch batch;
  batch.jobs = jobs;
  batch.count = count;
  batch.next.store(0, std::memory_order_relaxed);
  count = 0;
  // One share per worker, never more than there are jobs besides the stepping thread's own.
  const int shares = workers < batch.count - 1 ? workers : batch.count - 1;
  batch.sharesLeft.store(shares, std::memory_order_relaxed);
  const PhysBatchCmd cmd = {PHYS_WORKER_CMD_BATCH, 0, &batch};
  for (int s = 0; s < shares; s++) g_physWorkers.queueJob(&cmd);
  PhysJobs_Run(&batch);
  if (shares <= 0) return;
  // Every job is claimed; the shares still queued or running end before the batch goes.
  PhysJobBatch* outer = t_waitBatch;
  t_waitBatch = &batch;
  g_physWorkers.processUntil(PhysJobs_SharesDone, 1);
  t_waitBatch = outer;
}
