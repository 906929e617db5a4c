#include "physics/phys_job_dispatcher.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/platform/sys_thread.h"

// One published phase: its jobs are claimed one by one by the stepping thread and the workers.
struct PhysJobBatch {
  const PhysJob* jobs;
  int32_t count;
  std::atomic<int32_t> next;
  int32_t workerLimit;
  uint64_t generation;
  int32_t joined;  // workers inside the batch, under the pool's mutex
};

// The workers live for the process and wait on the condition for the next batch; the record is
// never destroyed so that no exit handler tears it down under them.
struct PhysJobPool {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable left;
  PhysJobBatch* batch = nullptr;
  uint64_t generation = 0;
  bool started[THREAD_WORKER_COUNT] = {};
  // One phase at a time uses the workers; another stepping thread runs its phase alone.
  std::mutex publish;
};

static PhysJobPool& PhysJobs_Pool() {
  static PhysJobPool* pool = new PhysJobPool;
  return *pool;
}

static void PhysJobs_Run(PhysJobBatch* batch) {
  for (int32_t i = batch->next.fetch_add(1); i < batch->count; i = batch->next.fetch_add(1)) {
    batch->jobs[i].function(batch->jobs[i].data);
  }
}

static void PhysJobs_WorkerLoop(unsigned int slot) {
  PhysJobPool& pool = PhysJobs_Pool();
  int worker = static_cast<int>(slot) - THREAD_SLOT_WORKER0;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.wake.wait(lock, [&] {
      return pool.batch && pool.batch->generation != seen && worker < pool.batch->workerLimit;
    });
    PhysJobBatch* batch = pool.batch;
    seen = batch->generation;
    batch->joined++;
    lock.unlock();
    PhysJobs_Run(batch);
    lock.lock();
    if (--batch->joined == 0) pool.left.notify_all();
  }
}

static void PhysJobs_StartWorkers(int count) {
  PhysJobPool& pool = PhysJobs_Pool();
  std::lock_guard<std::mutex> lock(pool.publish);
  for (int i = 0; i < count; i++) {
    if (pool.started[i]) continue;
    if (!Sys_StartWorkerThreadSlot(i, PhysJobs_WorkerLoop)) break;
    pool.started[i] = true;
    Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0 + i);
  }
}

PhysJobDispatcher::PhysJobDispatcher(int workerCount) {
  workers = workerCount < 0 ? 0 : (workerCount > THREAD_WORKER_COUNT ? THREAD_WORKER_COUNT : workerCount);
  PhysJobs_StartWorkers(workers);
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
  PhysJobPool& pool = PhysJobs_Pool();
  PhysJobBatch batch;
  batch.jobs = jobs;
  batch.count = count;
  batch.next.store(0, std::memory_order_relaxed);
  batch.workerLimit = workers;
  batch.joined = 0;
  count = 0;
  std::unique_lock<std::mutex> publishing(pool.publish, std::try_to_lock);
  if (workers == 0 || !publishing.owns_lock()) {
    PhysJobs_Run(&batch);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    batch.generation = ++pool.generation;
    pool.batch = &batch;
  }
  pool.wake.notify_all();
  PhysJobs_Run(&batch);
  // Every job is claimed; once no worker is inside, every one has finished.
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.batch = nullptr;
  pool.left.wait(lock, [&] { return batch.joined == 0; });
}
