/*
 * Hands out memory from both ends of one reserved address range by moving byte marks, committing
 * the pages a mark newly covers. At each end the permanent mark is never above the temporary one;
 * a permanent allocation starts at the permanent mark and sets both to its end, which is how it
 * discards temporary memory. Hunk_Init has to come before the first allocation. User hunks are
 * independent of these marks: each is a chain of reserved blocks with its own cursor, and a new
 * block is added when the current one is full.
 */
#include "core/memory/hunk.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "platform/vmem.h"

static HunkState s_hunk;

// The page size is a power of two, so masking rounds: 5000 gives 8192, while 4096 stays 4096.
static uint64_t Hunk_PageCeil(uint64_t offset) {
  return (offset + HUNK_PAGE_SIZE - 1) & ~(HUNK_PAGE_SIZE - 1);
}

static uint64_t Hunk_PageFloor(uint64_t offset) { return offset & ~(HUNK_PAGE_SIZE - 1); }

// Divides instead of masking, so the alignment need not be a power of two. Alignments 0 and 1
// leave the value alone.
static uint64_t Hunk_AlignUp(uint64_t value, uint64_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Commits [from, to) of a page-aligned range starting at base.
static void Hunk_Commit(uint8_t* base, uint64_t from, uint64_t to) {
  if (to > from && !Plat_VirtualCommit(base + from, to - from)) {
    Sys_OutOfMemoryError(HUNK_OOM_COMMIT);
  }
}

static void Hunk_Decommit(uint64_t from, uint64_t to) {
  if (to > from) {
    Plat_VirtualDecommit(s_hunk.base + from, to - from);
  }
}

// The low end keeps [0, ceil(low)) committed, the high end [floor(size - high), size).
static bool Hunk_EndsOverlap(uint64_t low, uint64_t high) {
  // The first two tests keep the subtraction from wrapping. Pages are compared, not bytes: with
  // low at 5000 and the high end starting at offset 6000, 8192 is above 4096, so the ends count as
  // overlapping because both would need the same page.
  return high > s_hunk.size || low > s_hunk.size ||
         Hunk_PageCeil(low) > Hunk_PageFloor(s_hunk.size - high);
}

void Hunk_Init() {
  // A second call changes nothing, also after Hunk_Reset, which keeps the reservation.
  if (s_hunk.base) {
    return;
  }
  s_hunk.base = static_cast<uint8_t*>(Plat_VirtualReserve(HUNK_SIZE));
  if (!s_hunk.base) {
    Sys_OutOfMemoryError(HUNK_OOM_RESERVE);
  }
  s_hunk.size = HUNK_SIZE;
  s_hunk.lowPermanent = s_hunk.low = 0;
  s_hunk.highPermanent = s_hunk.high = 0;
}

// The mark counts down from the end, so rounding it up aligns the block's start. With 100 bytes in
// use, a size of 50 and an alignment of 32, the mark becomes 181 / 32 * 32 = 160: the block starts
// 160 bytes before the end and leaves 10 bytes of padding above it.
void* Hunk_AllocAlign(size_t size, size_t alignment) {
  const uint64_t a = alignment ? alignment : 1;
  const uint64_t oldPermanent = s_hunk.highPermanent;
  // Past the hunk's size the sum below could wrap: such a request fails as too large.
  const uint64_t mark = size > s_hunk.size ? s_hunk.size + 1
                                           : (oldPermanent + a - 1 + size) / a * a;
  s_hunk.highPermanent = s_hunk.high = mark;
  if (Hunk_EndsOverlap(s_hunk.low, mark)) {
    Sys_Error("Hunk_AllocAlign failed on %i bytes (total %i MB, low %i MB, high %i MB)",
              static_cast<int>(size), static_cast<int>(s_hunk.size >> 20),
              static_cast<int>(s_hunk.low >> 20), static_cast<int>(mark >> 20));
  }
  const uint64_t block = s_hunk.size - mark;
  // The page holding the previous block's start is committed already, so the range stops at that
  // page.
  Hunk_Commit(s_hunk.base, Hunk_PageFloor(block), Hunk_PageFloor(s_hunk.size - oldPermanent));
  // The range may hold what a discarded temporary block left there, so it is cleared even where
  // the pages were committed before.
  std::memset(s_hunk.base + block, 0, size);
  return s_hunk.base + block;
}

void* Hunk_Alloc(size_t size) { return Hunk_AllocAlign(size, 32); }

void* Hunk_AllocLowAlign(size_t size, size_t alignment) {
  const uint64_t oldPermanent = s_hunk.lowPermanent;
  // Padding goes below the block here, as this end grows upward.
  const uint64_t start = Hunk_AlignUp(oldPermanent, alignment);
  const uint64_t mark = size > s_hunk.size ? s_hunk.size + 1 : start + size;
  s_hunk.lowPermanent = s_hunk.low = mark;
  if (Hunk_EndsOverlap(mark, s_hunk.high)) {
    Sys_Error("Hunk_AllocLowAlign failed on %i bytes (total %i MB, low %i MB, high %i MB)",
              static_cast<int>(size), static_cast<int>(s_hunk.size >> 20),
              static_cast<int>(mark >> 20), static_cast<int>(s_hunk.high >> 20));
  }
  // Starts at the first page boundary at or above the old mark; a partly used page below it is
  // committed already.
  Hunk_Commit(s_hunk.base, Hunk_PageCeil(oldPermanent), Hunk_PageCeil(mark));
  std::memset(s_hunk.base + start, 0, size);
  return s_hunk.base + start;
}

void* Hunk_AllocLow(size_t size) { return Hunk_AllocLowAlign(size, 32); }

// Puts a 32-byte header before the block, holding the bytes consumed and a tag at offset 8. With
// low at 100 and a size of 50, the start is 112, the mark 112 + 32 + 50 = 194 and the pointer
// returned is at offset 144.
void* Hunk_AllocateTempMemory(size_t size) {
  const uint64_t oldLow = s_hunk.low;
  const uint64_t start = Hunk_AlignUp(oldLow, 16);
  const uint64_t mark = size > s_hunk.size ? s_hunk.size + 1 : start + HUNK_TEMP_HEADER_SIZE + size;
  s_hunk.low = mark;
  if (Hunk_EndsOverlap(mark, s_hunk.high)) {
    Sys_Error("Hunk_AllocateTempMemory: failed on %i bytes (total %i MB, low %i MB, high %i MB), "
              "needs %i more hunk bytes",
              static_cast<int>(size + HUNK_TEMP_HEADER_SIZE), static_cast<int>(s_hunk.size >> 20),
              static_cast<int>(mark >> 20), static_cast<int>(s_hunk.high >> 20),
              static_cast<int>(s_hunk.high - s_hunk.size + mark));
  }
  Hunk_Commit(s_hunk.base, Hunk_PageCeil(oldLow), Hunk_PageCeil(mark));
  uint8_t* header = s_hunk.base + start;
  // Includes the alignment padding, 94 bytes in the example above, so that freeing brings back the
  // exact earlier mark of 100.
  const uint64_t consumed = mark - oldLow;
  const uint32_t tag = HUNK_TEMP_TAG;
  std::memcpy(header, &consumed, sizeof(consumed));
  std::memcpy(header + 8, &tag, sizeof(tag));
  return header + HUNK_TEMP_HEADER_SIZE;
}

void Hunk_FreeTempMemory(void* p) {
  uint8_t* user = static_cast<uint8_t*>(p);
  const bool inHunk = s_hunk.base && user >= s_hunk.base && user < s_hunk.base + s_hunk.size;
  // Only the low temporary range is read: a header anywhere else is refused unread.
  const bool inTemp = inHunk && user >= s_hunk.base + s_hunk.lowPermanent + HUNK_TEMP_HEADER_SIZE &&
                      user <= s_hunk.base + s_hunk.low;
  // Stays 0 for a pointer outside the temporary range, which then fails the tag test. The range
  // includes the low mark itself, because a block of size 0 has its pointer there.
  uint32_t tag = 0;
  uint64_t consumed = 0;
  if (inTemp) {
    std::memcpy(&tag, user - 24, sizeof(tag));
    std::memcpy(&consumed, user - HUNK_TEMP_HEADER_SIZE, sizeof(consumed));
  }
  if (tag != HUNK_TEMP_TAG) {
    if (inHunk) {
      Com_Error(ERR_FATAL, "\x1fHunk_FreeTempMemory: bad magic with pointer (%p)", p);
    } else {
      Com_Error(ERR_FATAL, "\x1fHunk_FreeTempMemory: pointer (%p) is not a hunk-allocated pointer",
                p);
    }
    return;
  }
  // Only the newest block may go: moving the mark for any other would hand out live memory.
  const uint64_t start = static_cast<uint64_t>(user - s_hunk.base) - HUNK_TEMP_HEADER_SIZE;
  // The first test keeps the mark from falling below permanent memory and the subtraction from
  // wrapping. The second repeats the allocation's rounding: 194 - 94 = 100, aligned to 112, must
  // be where this header starts.
  if (consumed > s_hunk.low - s_hunk.lowPermanent ||
      Hunk_AlignUp(s_hunk.low - consumed, 16) != start) {
    Com_Error(ERR_FATAL, "\x1fHunk_FreeTempMemory: pointer (%p) is not the newest temporary block",
              p);
    return;
  }
  // Written before the pages may be decommitted. A stale pointer whose header still lies in the
  // temporary range then fails on the tag.
  const uint32_t freed = HUNK_TEMP_FREED_TAG;
  std::memcpy(user - 24, &freed, sizeof(freed));
  const uint64_t oldLow = s_hunk.low;
  s_hunk.low -= consumed;
  Hunk_Decommit(Hunk_PageCeil(s_hunk.low), Hunk_PageCeil(oldLow));
}

void Hunk_ClearTempMemory() {
  const uint64_t oldLow = s_hunk.low;
  s_hunk.low = s_hunk.lowPermanent;
  Hunk_Decommit(Hunk_PageCeil(s_hunk.low), Hunk_PageCeil(oldLow));
}

// Has no header, so a single block cannot be given back. Rounding the mark to 16 aligns the
// address: from 100, a size of 50 gives 160.
void* Hunk_AllocateTempMemoryHigh(size_t size) {
  const uint64_t oldHigh = s_hunk.high;
  const uint64_t mark = size > s_hunk.size ? s_hunk.size + 1 : Hunk_AlignUp(oldHigh + size, 16);
  s_hunk.high = mark;
  if (Hunk_EndsOverlap(s_hunk.low, mark)) {
    Sys_Error("Hunk_AllocateTempMemoryHigh: failed on %i bytes (total %i MB, low %i MB, high %i MB)",
              static_cast<int>(size), static_cast<int>(s_hunk.size >> 20),
              static_cast<int>(s_hunk.low >> 20), static_cast<int>(mark >> 20));
  }
  Hunk_Commit(s_hunk.base, Hunk_PageFloor(s_hunk.size - mark),
              Hunk_PageFloor(s_hunk.size - oldHigh));
  return s_hunk.base + s_hunk.size - mark;
}

void Hunk_ClearTempMemoryHigh() {
  const uint64_t oldHigh = s_hunk.high;
  s_hunk.high = s_hunk.highPermanent;
  // A larger high mark means a lower address, so the old mark gives the start of the range and the
  // new one its end.
  Hunk_Decommit(Hunk_PageFloor(s_hunk.size - oldHigh), Hunk_PageFloor(s_hunk.size - s_hunk.high));
}

void Hunk_ReleaseTemp() {
  Hunk_ClearTempMemory();
  Hunk_ClearTempMemoryHigh();
}

// Sets both low marks, so a mark below the permanent one drops permanent memory too, and one above
// it makes the temporary memory beneath it permanent.
void Hunk_ClearLowToMark(uint64_t mark) {
  // Moving up would claim memory that was never committed.
  if (mark > s_hunk.low) {
    Com_Error(ERR_FATAL, "Hunk_ClearLowToMark: mark %llu is above the low mark %llu",
              static_cast<unsigned long long>(mark), static_cast<unsigned long long>(s_hunk.low));
    return;
  }
  const uint64_t oldLow = s_hunk.low;
  s_hunk.lowPermanent = s_hunk.low = mark;
  Hunk_Decommit(Hunk_PageCeil(mark), Hunk_PageCeil(oldLow));
}

uint64_t Hunk_GetTempMark() { return s_hunk.low; }

void Hunk_SetTempMark(uint64_t mark) {
  // Only temporary memory taken since the mark goes; permanent memory never does.
  if (mark < s_hunk.lowPermanent || mark >= s_hunk.low) return;
  const uint64_t oldLow = s_hunk.low;
  s_hunk.low = mark;
  Hunk_Decommit(Hunk_PageCeil(mark), Hunk_PageCeil(oldLow));
}

// Invalidates every block of both ends but keeps the address range reserved, so allocation can go
// on without another Hunk_Init.
void Hunk_Reset() {
  s_hunk.lowPermanent = s_hunk.low = 0;
  s_hunk.highPermanent = s_hunk.high = 0;
  if (s_hunk.base) {
    Hunk_Decommit(0, s_hunk.size);
  }
}

// User hunks: every block is a reservation of its own whose header page is committed.

static uint64_t Hunk_UserReservation(const HunkUser* hunk) { return Hunk_PageCeil(hunk->blockSize); }

// Reserves whole pages but commits just the first, which is enough to write the header.
static HunkUser* Hunk_UserNewBlock(uint64_t blockSize, const char* name, bool fixed,
                                   uint32_t kind) {
  const uint64_t reservation = Hunk_PageCeil(blockSize);
  auto* block = static_cast<uint8_t*>(Plat_VirtualReserve(reservation));
  if (!block) {
    Sys_OutOfMemoryError(HUNK_OOM_COMMIT);
  }
  Hunk_Commit(block, 0, HUNK_PAGE_SIZE);
  auto* hunk = reinterpret_cast<HunkUser*>(block);
  hunk->current = hunk;
  hunk->next = nullptr;
  hunk->blockSize = blockSize;
  // The limit is the size asked for, not the page-rounded reservation.
  hunk->end = block + blockSize;
  hunk->cursor = block + HUNK_USER_HEADER_SIZE;
  hunk->name = name;
  hunk->fixed = fixed ? 1 : 0;
  hunk->kind = kind;
  return hunk;
}

// For a size of 65536 a growing hunk has 65472 bytes left in its first block after the 64-byte
// header; a fixed one has all 65536.
HunkUser* Hunk_UserCreate(size_t size, const char* name, bool fixed, uint32_t kind) {
  // A fixed hunk's header does not eat into the space asked for.
  const uint64_t request = fixed ? size + HUNK_USER_HEADER_SIZE : size;
  return Hunk_UserNewBlock(request, name, fixed, kind);
}

static uint64_t Hunk_UserPageCeil(const HunkUser* block, const uint8_t* p) {
  return Hunk_PageCeil(static_cast<uint64_t>(p - reinterpret_cast<const uint8_t*>(block)));
}

// Tries the current block, and if the request does not fit, chains a new one and goes round again.
// The unused tail of the old block is not tried again until the hunk is reset.
void* Hunk_UserAlloc(HunkUser* hunk, size_t size, size_t alignment) {
  const uint64_t a = alignment ? alignment : 1;
  for (;;) {
    HunkUser* block = hunk->current;
    const auto cursor = reinterpret_cast<uintptr_t>(block->cursor);
    const uint64_t start = Hunk_AlignUp(cursor, a);
    const auto end = reinterpret_cast<uintptr_t>(block->end);
    // Compared as a difference, since adding a huge size to the address could wrap.
    if (start <= end && size <= end - start) {
      uint8_t* oldCursor = block->cursor;
      block->cursor = reinterpret_cast<uint8_t*>(start + size);
      Hunk_Commit(reinterpret_cast<uint8_t*>(block), Hunk_UserPageCeil(block, oldCursor),
                  Hunk_UserPageCeil(block, block->cursor));
      return reinterpret_cast<void*>(start);
    }
    // A request that cannot fit even a fresh block would chain blocks without end.
    if (hunk->fixed || Hunk_AlignUp(HUNK_USER_HEADER_SIZE, a) + size > hunk->blockSize) {
      Com_Error(ERR_FATAL, "Hunk_UserAlloc: out of memory for '%s'", hunk->name);
      return nullptr;
    }
    // New blocks repeat the first block's size, which is why a request is measured against that
    // size above.
    HunkUser* fresh = Hunk_UserNewBlock(hunk->blockSize, hunk->name, false, hunk->kind);
    block->next = fresh;
    hunk->current = fresh;
  }
}

char* Hunk_UserCopyString(HunkUser* hunk, const char* text) {
  const size_t length = std::strlen(text) + 1;
  // Alignment 1 packs texts without gaps, and the length includes the terminator.
  char* copy = static_cast<char*>(Hunk_UserAlloc(hunk, length, 1));
  std::memcpy(copy, text, length);
  return copy;
}

// Moves the cursor of the first block and leaves the choice of current block alone. Pages are
// committed when it moves up; moving it down gives none back.
void Hunk_UserSetCursor(HunkUser* hunk, uint8_t* cursor) {
  uint8_t* const first = reinterpret_cast<uint8_t*>(hunk) + HUNK_USER_HEADER_SIZE;
  if (cursor < first || cursor > hunk->end) {
    Com_Error(ERR_FATAL, "Hunk_UserSetCursor: cursor %p is outside '%s'", cursor, hunk->name);
    return;
  }
  uint8_t* oldCursor = hunk->cursor;
  hunk->cursor = cursor;
  Hunk_Commit(reinterpret_cast<uint8_t*>(hunk), Hunk_UserPageCeil(hunk, oldCursor),
              Hunk_UserPageCeil(hunk, cursor));
}

static void Hunk_UserReleaseChain(HunkUser* block) {
  while (block) {
    // Read before the release, because the header lies in the memory that goes.
    HunkUser* next = block->next;
    Plat_VirtualRelease(block, Hunk_UserReservation(block));
    block = next;
  }
}

// Leaves the hunk usable with its first block alone; pointers into it and into the chained blocks
// are no longer valid.
void Hunk_UserReset(HunkUser* hunk) {
  Hunk_UserReleaseChain(hunk->next);
  hunk->next = nullptr;
  hunk->current = hunk;
  auto* block = reinterpret_cast<uint8_t*>(hunk);
  const uint64_t from = Hunk_PageCeil(HUNK_USER_HEADER_SIZE);
  const uint64_t to = Hunk_UserPageCeil(hunk, hunk->cursor);
  if (to > from) {
    Plat_VirtualDecommit(block + from, to - from);
  }
  hunk->cursor = block + HUNK_USER_HEADER_SIZE;
  // The header's page stays committed and keeps its old bytes, so the part behind the header is
  // cleared by hand.
  std::memset(hunk->cursor, 0, HUNK_PAGE_SIZE - HUNK_USER_HEADER_SIZE);
}

// Releases the first block too, so the hunk pointer itself is dead afterwards.
void Hunk_UserDestroy(HunkUser* hunk) { Hunk_UserReleaseChain(hunk); }
