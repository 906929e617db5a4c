#include "sound/snd_stream_read.h"

#include <atomic>
#include <cstring>

#include "core/memory/mem_heap.h"
#include "core/platform/sys_time.h"
#include "sound/snd.h"
#include "sound/snd_stream_job.h"
#include "sound/snd_stream_source.h"

struct SndStreamReadGlobals {
  StreamReadRequest requests[SND_STREAM_REQUEST_COUNT];
  uint8_t* buffers;  // SND_STREAM_REQUEST_COUNT chunks of SND_STREAM_REQUEST_SIZE
};

static SndStreamReadGlobals s_reads;

static void SND_ClearRequest(StreamReadRequest* r) {
  r->refCount.store(0);
  memset(&r->file, 0, sizeof(r->file));
  r->fileHash = SND_STREAM_MEMORY_HASH;
  r->requestedOffset = r->offset = r->size = 0;
  r->requestTime = r->completionTime = r->startOffset = r->jobId = 0;
  r->data = nullptr;
  r->done = r->failed = r->memory = 0;
  r->format = SndSoundFormat{};
  r->headerBytes = r->wholeOffset = 0;
}

void SND_InitStreamReads() {
  if (!s_reads.buffers)
    s_reads.buffers = static_cast<uint8_t*>(Mem_AllocZeroed(size_t{SND_STREAM_REQUEST_COUNT} * SND_STREAM_REQUEST_SIZE));
  for (int i = 0; i < SND_STREAM_REQUEST_COUNT; i++) {
    SND_ClearRequest(&s_reads.requests[i]);
    s_reads.requests[i].data = s_reads.buffers + size_t{SND_STREAM_REQUEST_SIZE} * i;
  }
  SND_ClearStreamStates();
}

void SND_ShutdownStreamReads() {
  // Pending jobs read into these buffers: the reset waits for a read in progress and cancels
  // the rest before the block goes.
  SND_ResetStreamSlots();
  for (StreamReadRequest& r : s_reads.requests) SND_ClearRequest(&r);
  Mem_Free(s_reads.buffers);
  s_reads.buffers = nullptr;
}

StreamReadRequest* SND_GetStreamRequest(int index) {
  if (index < 0 || index >= SND_STREAM_REQUEST_COUNT) return nullptr;
  return &s_reads.requests[index];
}

// The mixer thread polls done and failed without the stream lock: they are raised last, and
// read first, so that what the read delivered is seen whole.
static void SND_CompleteStreamRead(int, int status, uint32_t bytes, StreamReadRequest* r) {
  r->completionTime = Sys_GetTimeMs();
  if (status == SND_STREAM_STATUS_SHORT || status == SND_STREAM_STATUS_COMPLETE) {
    r->size = bytes;
    std::atomic_ref<uint32_t>(r->done).store(1, std::memory_order_release);
  } else {
    std::atomic_ref<uint32_t>(r->failed).store(1, std::memory_order_release);
  }
  r->jobId = 0;
  r->refCount.fetch_sub(1);
}

StreamReadRequest* SND_RequestStreamRead(const StreamFileId* file, uint32_t offset, uint32_t size, int slot,
                                         uint32_t headerBytes, const SndSoundFormat* format, uint32_t packFlag,
                                         uint32_t startMs) {
  if (!s_reads.buffers) return nullptr;
  const uint32_t hash = Stream_HashFileId(file);
  // A read from the start of a chunk is shared while pending and reused once done; a seeking
  // read lands anywhere, so it neither shares nor is shared.
  if (!startMs) {
    for (StreamReadRequest& r : s_reads.requests) {
      if (r.fileHash == hash && r.requestedOffset == offset && r.startOffset == 0 && !r.memory && !r.failed &&
          r.data) {
        r.refCount.fetch_add(1);
        return &r;
      }
    }
  }
  StreamReadRequest* r = nullptr;
  for (StreamReadRequest& candidate : s_reads.requests) {
    if (candidate.refCount.load() == 0 && candidate.data) {
      r = &candidate;
      break;
    }
  }
  if (!r) return nullptr;
  r->refCount.fetch_add(1);
  r->fileHash = SND_STREAM_MEMORY_HASH;
  r->done = r->failed = r->memory = 0;
  r->requestedOffset = r->offset = r->size = 0;
  r->requestTime = r->completionTime = r->startOffset = 0;
  Stream_CopyFileId(file, &r->file);
  r->fileHash = hash;
  r->requestedOffset = r->offset = offset;
  // Known from the start, so that a plain read of the same chunk never shares a pending seek.
  r->startOffset = startMs;
  r->size = size < SND_STREAM_REQUEST_SIZE ? size : SND_STREAM_REQUEST_SIZE;
  r->requestTime = Sys_GetTimeMs();
  r->completionTime = 0;
  r->refCount.fetch_add(1);  // the read job's
  // The job id is written under the ring's lock, before the job can complete and clear it.
  if (!SND_QueueStreamJob(&r->file, slot, offset, r->size, r->data, SND_CompleteStreamRead, r, headerBytes, format,
                          startMs, packFlag, reinterpret_cast<int*>(&r->jobId))) {
    r->jobId = 0;
    r->completionTime = Sys_GetTimeMs();
    r->failed = 1;
    r->refCount.fetch_sub(1);
  }
  return r;
}

StreamReadRequest* SND_MakeMemoryRequest(StreamReadRequest* request, uint32_t offset, const void* data,
                                         uint32_t size) {
  request->requestedOffset = request->offset = offset;
  request->done = 1;
  request->failed = 0;
  request->memory = 1;
  request->fileHash = SND_STREAM_MEMORY_HASH;
  request->data = static_cast<uint8_t*>(const_cast<void*>(data));
  request->size = size;
  request->refCount.fetch_add(1);
  return request;
}

static uint32_t SND_RequestFlag(const uint32_t& flag) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flag)).load(std::memory_order_acquire);
}

bool SND_IsRequestComplete(const StreamReadRequest* request) {
  return request && SND_RequestFlag(request->done) && !SND_RequestFlag(request->failed) && request->data;
}

bool SND_HasRequestFailed(const StreamReadRequest* request) { return request && SND_RequestFlag(request->failed); }

void SND_ReleaseRequest(StreamReadRequest* request) {
  if (!request) return;
  const uint32_t left = request->refCount.fetch_sub(1) - 1;
  // Only the read job still wants the chunk: cancel it, and its callback frees the request.
  if (left == 1 && !request->memory && !request->done && !request->failed && request->jobId)
    SND_CancelStreamJob(static_cast<int>(request->jobId));
}
