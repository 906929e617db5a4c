#pragma once
// Stream read requests: 66 chunk reads of at most 128 KiB, each with its own buffer, shared by
// reference count, kept as a cache of their chunk once free, and completed by a read job.

#include <atomic>
#include <cstdint>

#include "core/files/stream_pack.h"
#include "sound/snd_types.h"

constexpr int SND_STREAM_REQUEST_COUNT = 66;
constexpr uint32_t SND_STREAM_REQUEST_SIZE = 0x20000;
constexpr uint32_t SND_STREAM_MEMORY_HASH = 0xFFFFFFFFu;

struct StreamReadRequest {
  std::atomic<uint32_t> refCount;  // a pending read job holds one; 0 = free (its chunk may be reused)
  StreamFileId file;
  uint32_t fileHash;         // SND_STREAM_MEMORY_HASH: a memory request, or never used
  uint32_t requestedOffset;  // bytes from the start of the sound's data
  uint32_t offset;           // on completion: where the read job delivered from
  uint32_t size;             // on completion: the bytes delivered
  uint32_t requestTime;
  uint32_t completionTime;  // 0 while pending
  uint32_t startOffset;     // ms into the sound the read job seeked to
  uint32_t jobId;           // 0: none pending
  uint8_t* data;
  uint32_t done;
  uint32_t failed;
  uint32_t memory;
  SndSoundFormat format;
  uint32_t headerBytes;
  uint32_t wholeOffset;
};

// At mixer start / stop: the 66 buffers as one zeroed block.
void SND_InitStreamReads();
void SND_ShutdownStreamReads();
// Null when every request is held (or the pool is down). A failed request is still returned
// when the job ring is full.
StreamReadRequest* SND_RequestStreamRead(const StreamFileId* file, uint32_t offset, uint32_t size, int slot,
                                         uint32_t headerBytes, const SndSoundFormat* format, uint32_t packFlag,
                                         uint32_t startMs);
StreamReadRequest* SND_MakeMemoryRequest(StreamReadRequest* request, uint32_t offset, const void* data,
                                         uint32_t size);
bool SND_IsRequestComplete(const StreamReadRequest* request);
bool SND_HasRequestFailed(const StreamReadRequest* request);
void SND_ReleaseRequest(StreamReadRequest* request);
StreamReadRequest* SND_GetStreamRequest(int index);
