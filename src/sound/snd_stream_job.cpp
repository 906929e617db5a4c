/*
 * Carries chunk reads from their requesters to the stream thread and back. SND_QueueStreamJob
 * fills a free ring entry and posts work; SND_ServeStreamJob copies an entry out, reads the file
 * into the scratch area without holding the ring's lock, then copies the bytes to the destination
 * and calls the requester back. CRITSECT_SOUND_STREAM guards the ring, while CRITSECT_STREAM_FILES
 * is held over a serve and a reset and is taken first. A job can be cancelled while it is being
 * read, so the server looks it up again by id before it delivers.
 */
#include "sound/snd_stream_job.h"

#include <algorithm>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "sound/snd_stream_read.h"

struct SndStreamJobGlobals {
  SndStreamSlot slots[SND_STREAM_SLOT_COUNT];
  SndStreamJob jobs[SND_STREAM_JOB_COUNT];
  uint32_t writeIndex;
  uint32_t readIndex;
  uint32_t idCounter = 1;  // the first job is id 2
  char* scratch;
};

static SndStreamJobGlobals s_streamJobs;
alignas(STREAM_READ_ALIGNMENT) static char s_streamScratch[SND_STREAM_SCRATCH_SIZE];

void SND_SetStreamScratch() { s_streamJobs.scratch = s_streamScratch; }
// Under critical section 7, so that a job being served keeps its area to the end.
void SND_ClearStreamScratch() {
  Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
  s_streamJobs.scratch = nullptr;
  Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
}

SndStreamSlot* SND_GetStreamSlot(int slot) {
  if (slot < 0 || slot >= SND_STREAM_SLOT_COUNT) return nullptr;
  return &s_streamJobs.slots[slot];
}

bool SND_QueueStreamJob(const StreamFileId* file, int slot, uint32_t offset, uint32_t size, void* destination,
                        SndStreamJobCallback callback, StreamReadRequest* user, uint32_t knownHeaderBytes,
                        const SndSoundFormat* knownFormat, uint32_t startMs, uint32_t packFlag, int* id) {
  *id = -1;
  if (slot < 0 || slot >= SND_STREAM_SLOT_COUNT) return false;
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  SndStreamJob* job = nullptr;
  uint32_t index = 0;
  // The search starts at the entry filled last, which is passed over if still in use, and goes
  // once round the ring; when every entry is taken the caller gets false and no callback.
  for (uint32_t step = 0; step < SND_STREAM_JOB_COUNT; step++) {
    index = (s_streamJobs.writeIndex + step) % SND_STREAM_JOB_COUNT;
    if (!s_streamJobs.jobs[index].inUse) {
      job = &s_streamJobs.jobs[index];
      break;
    }
  }
  if (!job) {
    Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
    return false;
  }
  Stream_CopyFileId(file, &job->file);
  job->slot = static_cast<uint32_t>(slot);
  job->offset = offset;
  job->size = size;
  job->destination = destination;
  job->callback = callback;
  job->user = user;
  // Copied by value, so the caller's format need not outlive this call.
  job->knownFormat = knownFormat ? *knownFormat : SndSoundFormat{};
  job->knownHeaderBytes = knownHeaderBytes;
  job->startMs = startMs;
  job->packFlag = packFlag;
  job->id = ++s_streamJobs.idCounter;
  job->inUse = 1;
  s_streamJobs.writeIndex = index;
  *id = static_cast<int>(job->id);
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
  Sys_PostStreamWork(slot);
  return true;
}

// Under critical section 6.
static void SND_FinishStreamJob(SndStreamJob* job, int status, uint32_t bytes) {
  // The callback runs with the ring's lock held and the entry still in use. Only this function
  // clears inUse, so a job is called back once, whether it was served, failed or cancelled.
  if (job->callback) job->callback(static_cast<int>(job->id), status, bytes, job->user);
  job->inUse = 0;
}

// Returns true even when no job has the id, as when it finished just before. The job being served
// can be cancelled too, since its entry stays in use during the read.
bool SND_CancelStreamJob(int id) {
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  for (SndStreamJob& job : s_streamJobs.jobs) {
    if (job.inUse && static_cast<int>(job.id) == id) {
      SND_FinishStreamJob(&job, SND_STREAM_STATUS_CANCELLED, 0);
      break;
    }
  }
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
  return true;
}

// Under critical section 6: the ring still holds the job that was copied.
static SndStreamJob* SND_LiveStreamJob(const SndStreamJob& copy) {
  for (SndStreamJob& job : s_streamJobs.jobs) {
    // The entry alone proves nothing: it may have been cancelled and refilled during the read, and
    // then only the id differs.
    if (job.inUse && job.id == copy.id) return &job;
  }
  return nullptr;
}

static bool SND_IsStreamJobLive(const SndStreamJob& copy) {
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  const bool live = SND_LiveStreamJob(copy) != nullptr;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
  return live;
}

static void SND_FailStreamJob(const SndStreamJob& copy) {
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  if (SndStreamJob* job = SND_LiveStreamJob(copy)) SND_FinishStreamJob(job, SND_STREAM_STATUS_FAILED, 0);
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
}

static void SND_CloseStreamSlotFile(SndStreamSlot* slot) {
  Stream_CloseHandle(&slot->file);
  slot->fileHash = 0;
}

// data goes in as the place to read to and comes back as the place where the bytes from position
// begin.
static uint64_t SND_ReadStreamChunk(SndStreamSlot* slot, uint64_t position, char** data) {
  *data = s_streamJobs.scratch + SND_STREAM_SCRATCH_LEAD;
  return Stream_ReadAligned(&slot->file, 0, data, position, SND_STREAM_JOB_READ_SIZE);
}

void SND_ServeStreamJob() {
  SndStreamJob job;
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  bool found = false;
  for (uint32_t step = 0; step < SND_STREAM_JOB_COUNT && !found; step++) {
    const uint32_t index = (s_streamJobs.readIndex + step) % SND_STREAM_JOB_COUNT;
    if (s_streamJobs.jobs[index].inUse) {
      // The next search starts past this entry, so jobs take turns round the ring. The entry
      // itself stays in use until it is finished.
      s_streamJobs.readIndex = (index + 1) % SND_STREAM_JOB_COUNT;
      job = s_streamJobs.jobs[index];
      found = true;
    }
  }
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
  if (!found) return;

  // Between an output-engine shutdown and the next start there is nowhere to read into.
  if (!s_streamJobs.scratch) {
    SND_FailStreamJob(job);
    return;
  }
  SndStreamSlot* slot = &s_streamJobs.slots[job.slot];
  const uint32_t hash = Stream_HashFileId(&job.file);
  // A slot's file stays open from job to job, so consecutive chunks of one sound need one open; a
  // job for another file closes it first.
  if (Stream_IsOpen(&slot->file) && slot->fileHash != hash) SND_CloseStreamSlotFile(slot);
  if (!Stream_IsOpen(&slot->file)) {
    Stream_OpenPackFile(&slot->file, &job.file);
    if (!Stream_IsOpen(&slot->file)) {
      SND_CloseStreamSlotFile(slot);
      SND_FailStreamJob(job);
      return;
    }
    slot->fileHash = hash;
  }

  const bool parse = job.knownHeaderBytes == SND_STREAM_HEADER_UNKNOWN;
  if (parse) {
    slot->headerBytes = 0;
  } else {
    slot->headerBytes = job.knownHeaderBytes;
    slot->fileFormat = job.knownFormat;
  }

  char* data;
  uint64_t bytesRead =
      SND_ReadStreamChunk(slot, uint64_t{slot->headerBytes} + job.offset, &data);
  // Nothing read: failed, so that the job is freed and its requester sees the end.
  if (bytesRead == 0) {
    SND_FailStreamJob(job);
    return;
  }
  // A cancelled job has already had its callback, so there is nothing left to report.
  if (!SND_IsStreamJobLive(job)) return;

  uint32_t wholeOffset = 0;
  if (parse) {
    SndFlacHeader header;
    uint32_t count = 0;
    if (!SND_FlacParseHeader(&header, data, static_cast<uint32_t>(bytesRead), &slot->seekTable, &count)) {
      // The table may still be null here, which delete[] accepts.
      delete[] slot->seekTable;
      slot->seekTable = nullptr;
      SND_CloseStreamSlotFile(slot);
      SND_FailStreamJob(job);
      return;
    }
    slot->headerBytes = header.headerSize;
    slot->fileFormat = header.format;
    // The start time moves the read only when the header is parsed here, as the seek table exists
    // only then. A job with a known header delivers from its own offset, whatever its startMs.
    if (job.startMs) {
      uint64_t offset = job.offset, whole = 0;
      // When all the bytes read fit the job's buffer, the offset stays and the seek result goes to
      // the requester as wholeOffset; otherwise the read itself moves to the seek point.
      const bool wholeBuffer = bytesRead <= job.size;
      SND_FlacFindSeekPoint(&header, job.startMs, slot->seekTable, count, &offset, &whole, wholeBuffer);
      if (wholeBuffer) {
        wholeOffset = static_cast<uint32_t>(whole);
      } else {
        job.offset = static_cast<uint32_t>(offset);
      }
    }
    delete[] slot->seekTable;
    slot->seekTable = nullptr;
    const uint64_t skip = uint64_t{slot->headerBytes} + job.offset;
    // With a header of 8,192 bytes, offset 0 and size 131,072, wanted is 139,264; a full first
    // read of 262,144 covers it, and 253,952 bytes remain after the skip. A seek to offset
    // 1,000,000 needs a second read at 1,008,192. In the branch without one, skip can't exceed
    // bytesRead, so the subtraction doesn't wrap.
    const uint64_t wanted = std::min(job.size, slot->fileFormat.dataSize) + skip;
    if (wanted > bytesRead) {
      bytesRead = SND_ReadStreamChunk(slot, skip, &data);
    } else {
      data += skip;
      bytesRead -= skip;
    }
    if (!SND_IsStreamJobLive(job)) return;
  }

  // A read offset at or past the data's end has nothing to give.
  const uint32_t dataSize = slot->fileFormat.dataSize;
  const uint32_t left = job.offset < dataSize ? dataSize - job.offset : 0;
  // Fewer bytes than the data still holds for this job means a failed read, not a short one.
  if (left && bytesRead >= std::min(left, job.size)) {
    Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
    // Looked up under the same lock hold as the copy below: once a job is cancelled its request
    // may be free and its buffer given to another read, so the destination may be written only
    // while the job is live.
    SndStreamJob* live = SND_LiveStreamJob(job);
    if (live && Stream_HashFileId(&live->file) == hash && live->knownHeaderBytes == job.knownHeaderBytes) {
      // Filled before the job is finished, because the callback raises the flag that lets the
      // mixer read these fields.
      if (job.user) {
        job.user->format = slot->fileFormat;
        job.user->offset = job.offset;
        job.user->wholeOffset = wholeOffset;
        job.user->startOffset = job.startMs;
        job.user->headerBytes = slot->headerBytes;
      }
      // With 300,000 bytes of data, offset 262,144 and size 131,072, left is 37,856, so n is
      // 37,856 and the status is short. Only a job of size 0 gives n = 0.
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({job.size, bytesRead, left}));
      if (n == 0) {
        SND_FinishStreamJob(live, SND_STREAM_STATUS_FAILED, 0);
      } else if (n < job.size) {
        memcpy(job.destination, data, n);
        SND_FinishStreamJob(live, SND_STREAM_STATUS_SHORT, n);
      } else {
        memcpy(job.destination, data, job.size);
        SND_FinishStreamJob(live, SND_STREAM_STATUS_COMPLETE, n);
      }
    }
    Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
    return;
  }
  // Closing the file makes the slot's next job open it afresh.
  SND_CloseStreamSlotFile(slot);
  SND_FailStreamJob(job);
}

void SND_ResetStreamSlots() {
  // The same order as in a serve, which takes the ring's lock with this one held; the reverse
  // order could deadlock.
  Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
  Sys_EnterCriticalSection(CRITSECT_SOUND_STREAM);
  // A pending job's requester holds a reference for it: the cancel gives it back.
  for (SndStreamJob& job : s_streamJobs.jobs) {
    if (job.inUse) SND_FinishStreamJob(&job, SND_STREAM_STATUS_CANCELLED, 0);
  }
  for (SndStreamSlot& slot : s_streamJobs.slots) SND_CloseStreamSlotFile(&slot);
  Sys_LeaveCriticalSection(CRITSECT_SOUND_STREAM);
  Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
}

void SND_SetStreamSlotHeader(int slot, uint32_t sequence, const SndSoundFormat* format) {
  SndStreamSlot* s = SND_GetStreamSlot(slot);
  // A result for a voice that has since stopped carries an older sequence and is dropped, so it
  // can't overwrite the format of the slot's next sound.
  if (!s || s->jobSequence.load() != sequence) return;
  s->playFormat = *format;
  // The main thread reads the format once it sees the flag.
  std::atomic_ref<uint32_t>(s->headerValid).store(1, std::memory_order_release);
}
