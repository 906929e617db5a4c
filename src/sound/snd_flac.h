#pragma once
// FLAC sounds through libFLAC's stream decoder: the decoder row of codec 6, whose instances
// decode on the decode thread into rings of their own within a budget the mixer sets, and the
// parse of a stream's metadata with the seek point of a start time.

#include <cstdint>

#include "sound/snd_decoder.h"

constexpr int SND_FLAC_RING_SAMPLES = 4096;
// The largest block the ring's budget allows for; a stream with larger blocks is refused.
constexpr uint32_t SND_FLAC_MAX_BLOCK = 1024;

struct SndFlacStream {
  uint32_t readPos;  // bytes into the current input buffer
  const uint8_t* current;
  const uint8_t* next;
  uint32_t currentSize;
  uint32_t nextSize;
  int16_t ring[SND_FLAC_RING_SAMPLES];  // interleaved
  uint32_t ringRead;                    // frames
  uint32_t ringWrite;
  uint32_t available;  // frames, atomic
  uint32_t decoded;    // frames since the start or the last loop
  uint32_t totalFrames;
  uint32_t budget;  // frames, atomic
  uint32_t seekTarget;  // frames, 0: none
  uint32_t initialised;
  uint32_t channels;
  uint32_t totalBytes;
  uint32_t consumed;
  uint8_t inMemory;
  uint8_t lastQueued;
  uint8_t looping;
  uint8_t fitsOneBuffer;
  void* decoder;  // FLAC__StreamDecoder
};

struct SndFlacSeekPoint {
  uint64_t sample;
  uint64_t offset;  // bytes from the first frame
  uint32_t frameSamples;
};

struct SndFlacHeader {
  SndSoundFormat format;  // rate, channels, bits, total frames, block size (the minimum), codec 6, data size
  uint32_t headerSize;    // bytes of metadata before the first frame
};

// The decoder row's instances (the row itself is filled by SND_InitDecoders).
SndDecoderInstance* SND_FlacInstances();
void SND_FillFlacRow(SndDecoder* row);
// Mixer thread: a budget for every instance whose ring has room for whole blocks. True when the
// decode thread has something to do: an instance to reset, or one with a budget to decode.
bool SND_FlacSetBudget();
// Decode thread: resets released instances, decodes active ones within their budgets.
void SND_FlacServiceAll();
bool SND_FlacDecodeStep(SndDecoderInstance* instance);

// The metadata at the head of a stream file: stream info, an "fsiz" application block and a
// seek table are required. The table is allocated with new[] (the caller deletes it).
bool SND_FlacParseHeader(SndFlacHeader* header, const void* block, uint32_t blockSize, SndFlacSeekPoint** table,
                         uint32_t* count);
// The seek point for a start time: offset (or wholeOffset, when whole is set) gets the byte
// offset of the last point at or before the start; true when one was found.
bool SND_FlacFindSeekPoint(const SndFlacHeader* header, uint32_t startMs, const SndFlacSeekPoint* table,
                           uint32_t count, uint64_t* offset, uint64_t* wholeOffset, bool whole);
