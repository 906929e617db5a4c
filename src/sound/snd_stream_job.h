#pragma once
// Stream read jobs: a ring of 28 chunk reads that the sound stream thread serves one at a time,
// and the 14 stream slots (one per streamed voice) that keep each voice's file open between
// reads.

#include <atomic>
#include <cstdint>

#include "core/files/stream_pack.h"
#include "sound/snd_flac.h"
#include "sound/snd_types.h"

constexpr int SND_STREAM_SLOT_COUNT = 14;
constexpr int SND_STREAM_JOB_COUNT = 28;
constexpr uint32_t SND_STREAM_JOB_READ_SIZE = 0x40000;
// Read jobs read this far into the scratch area (whole 4 KiB blocks need room on both sides).
constexpr uint32_t SND_STREAM_SCRATCH_LEAD = 4096;
constexpr uint32_t SND_STREAM_SCRATCH_SIZE = SND_STREAM_SCRATCH_LEAD + SND_STREAM_JOB_READ_SIZE + 8192;
constexpr uint32_t SND_STREAM_HEADER_UNKNOWN = 0xFFFFFFFFu;

constexpr int SND_STREAM_STATUS_CANCELLED = 3;
constexpr int SND_STREAM_STATUS_FAILED = 5;
constexpr int SND_STREAM_STATUS_SHORT = 6;
constexpr int SND_STREAM_STATUS_COMPLETE = 7;

struct StreamReadRequest;
// On the stream thread, under critical section 6; user is the requester's record, which a
// finished read fills with the stream's format and where it read from.
using SndStreamJobCallback = void (*)(int jobId, int status, uint32_t bytes, StreamReadRequest* user);

struct SndStreamSlot {
  std::atomic<uint32_t> jobSequence;  // bumped when the voice stops: older results are stale
  uint32_t fileHash;                  // 0: no file open
  uint32_t headerBytes;
  SndFlacSeekPoint* seekTable;  // only between a header parse and the end of its job
  StreamHandle file;
  SndSoundFormat fileFormat;
  uint32_t headerValid;
  SndSoundFormat playFormat;
  float startFraction;
};

struct SndStreamJob {
  uint32_t inUse;
  StreamFileId file;
  uint32_t slot;
  uint32_t offset;  // bytes after the header
  uint32_t size;
  void* destination;
  SndStreamJobCallback callback;
  StreamReadRequest* user;
  SndSoundFormat knownFormat;
  uint32_t knownHeaderBytes;  // SND_STREAM_HEADER_UNKNOWN: parse it
  uint32_t startMs;
  uint32_t packFlag;
  uint32_t id;
};

// False (and id -1) when every job is in use or the slot is outside 0..13.
bool SND_QueueStreamJob(const StreamFileId* file, int slot, uint32_t offset, uint32_t size, void* destination,
                        SndStreamJobCallback callback, StreamReadRequest* user, uint32_t knownHeaderBytes,
                        const SndSoundFormat* knownFormat, uint32_t startMs, uint32_t packFlag, int* id);
// A job with that id still in use gets its one callback, status cancelled, and is freed.
bool SND_CancelStreamJob(int id);
// Stream thread, with critical section 7 held: serves the next job in the ring.
void SND_ServeStreamJob();
// Frees every job (a pending one is called back as cancelled) and closes every slot's file.
void SND_ResetStreamSlots();
void SND_SetStreamSlotHeader(int slot, uint32_t sequence, const SndSoundFormat* format);

SndStreamSlot* SND_GetStreamSlot(int slot);
// The 4096-aligned area read jobs read into; null until set.
void SND_SetStreamScratch();
void SND_ClearStreamScratch();
