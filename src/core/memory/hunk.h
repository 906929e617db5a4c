#pragma once
// The hunk: one 16 MiB range filled from both ends, each with a permanent and a temporary
// mark, committed page by page as the marks move. User hunks: named chains of separately
// reserved blocks. Exhaustion is fatal and names the allocator; nothing here returns null.
// No lock: the hunk and the user hunks belong to their callers' threads.

#include <cstddef>
#include <cstdint>

constexpr uint64_t HUNK_SIZE = 0x1000000;
constexpr uint64_t HUNK_PAGE_SIZE = 4096;
constexpr uint32_t HUNK_TEMP_TAG = 0x89537892u;
constexpr uint32_t HUNK_TEMP_FREED_TAG = 0x89537893u;
constexpr uint64_t HUNK_TEMP_HEADER_SIZE = 32;
constexpr uint64_t HUNK_USER_HEADER_SIZE = 64;

// Out-of-memory codes.
constexpr int HUNK_OOM_COMMIT = 2;
constexpr int HUNK_OOM_RESERVE = 6;

struct HunkState {
  uint64_t lowPermanent;  // byte counts from the base upward
  uint64_t low;
  uint64_t highPermanent;  // byte counts from the end downward
  uint64_t high;
  uint8_t* base;
  uint64_t size;
};

void Hunk_Init();
// Permanent, zeroed; high end. Discards high temporary memory.
void* Hunk_AllocAlign(size_t size, size_t alignment);
void* Hunk_Alloc(size_t size);
// Permanent, zeroed; low end. Discards low temporary memory.
void* Hunk_AllocLowAlign(size_t size, size_t alignment);
void* Hunk_AllocLow(size_t size);
// Temporary low memory, not zeroed, freed in reverse order of allocation.
void* Hunk_AllocateTempMemory(size_t size);
void Hunk_FreeTempMemory(void* p);
void Hunk_ClearTempMemory();
// Temporary high memory, not zeroed, freed only all at once.
void* Hunk_AllocateTempMemoryHigh(size_t size);
void Hunk_ClearTempMemoryHigh();
// The temporary memory of both ends.
void Hunk_ReleaseTemp();
void Hunk_ClearLowToMark(uint64_t mark);
// The low temporary mark, and giving temporary memory back to a mark taken before.
uint64_t Hunk_GetTempMark();
void Hunk_SetTempMark(uint64_t mark);
void Hunk_Reset();

// The header of every block of a user hunk; the first block's is the hunk itself.
struct HunkUser {
  HunkUser* current;  // first block only: the block that takes allocations now
  HunkUser* next;
  uint64_t blockSize;
  uint8_t* end;
  uint8_t* cursor;
  const char* name;
  uint8_t fixed;  // never grows
  uint32_t kind;  // stored only
};
static_assert(sizeof(HunkUser) <= HUNK_USER_HEADER_SIZE, "the header fits its 64 bytes");

HunkUser* Hunk_UserCreate(size_t size, const char* name, bool fixed, uint32_t kind);
void* Hunk_UserAlloc(HunkUser* hunk, size_t size, size_t alignment);
char* Hunk_UserCopyString(HunkUser* hunk, const char* text);
void Hunk_UserSetCursor(HunkUser* hunk, uint8_t* cursor);
void Hunk_UserReset(HunkUser* hunk);
void Hunk_UserDestroy(HunkUser* hunk);
