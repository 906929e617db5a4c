#pragma once
// The scratch region: 2 MiB for large short-lived buffers. The main thread takes from the low
// end, every other thread from the high end; each end is used strictly last-in first-out.
// Pages are committed as the ends advance and given back only by Scratch_DecommitUnused.

#include <cstdint>

constexpr uint64_t SCRATCH_SIZE = 0x200000;
constexpr uint64_t SCRATCH_GRANULE = 128;
constexpr int SCRATCH_HIGH_DEPTH = 64;

// A taken buffer; size 0 means nothing is taken.
struct ScratchBuffer {
  uint64_t cursor;  // the taking side's cursor before taking
  uint64_t size;    // rounded up to 128
};

struct ScratchRegion {
  uint8_t* base;
  uint64_t lowCursor;  // byte offsets from the base
  uint64_t lowCommittedEnd;
  uint64_t highCursor;
  uint64_t highCommittedStart;
};

void Scratch_Init();
ScratchBuffer* Scratch_Begin(ScratchBuffer* buffer, uint64_t size);
void* Scratch_GetBuffer(const ScratchBuffer* buffer);
void Scratch_End(ScratchBuffer* buffer);
uint64_t Scratch_GetMark();
void Scratch_SetMark(uint64_t cursor);
void Scratch_Reset();
void Scratch_Clear();
void Scratch_DecommitUnused();
