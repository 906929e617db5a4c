/*
 * Hands out short-lived buffers from one reserved region by moving two cursors towards each other:
 * the main thread raises the low one, other threads lower the high one. Scratch_Begin moves a
 * cursor and keeps its earlier value in the buffer, and Scratch_End puts that value back. Each
 * side reads the other's cursor atomically to measure the room between them. Scratch_Init has to
 * run first, since it reserves the base that every offset counts from.
 */
#include "core/memory/scratch.h"

#include <atomic>
#include <thread>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "platform/vmem.h"
#include "render/backend/r_init.h"

constexpr int SCRATCH_OOM_COMMIT = 2;

// The high end is shared by every thread but the main one. Two of them interleaving their
// buffers would break its last-in first-out order and hand out live memory twice, so one
// thread at a time owns it from its first Scratch_Begin to its last Scratch_End.
static struct {
  ScratchRegion region;
  std::atomic<uintptr_t> highOwner;
  int highDepth;
  uint64_t highTaken[SCRATCH_HIGH_DEPTH];  // stored cursors of the owner's live buffers
} s_scratch;

// Its address differs between live threads and is never null, which leaves 0 free to mean that
// nobody owns the high end.
static thread_local char s_scratchThreadTag;

static uintptr_t Scratch_ThreadId() { return reinterpret_cast<uintptr_t>(&s_scratchThreadTag); }

// The mask works only for a page size that is a power of two.
static uint64_t Scratch_PageCeil(uint64_t offset) {
  return (offset + PLAT_PAGE_SIZE - 1) & ~(PLAT_PAGE_SIZE - 1);
}

static uint64_t Scratch_PageFloor(uint64_t offset) { return offset & ~(PLAT_PAGE_SIZE - 1); }

// The other end's cursor is written by another thread.
static uint64_t Scratch_Load(const uint64_t* cursor) { return __atomic_load_n(cursor, __ATOMIC_ACQUIRE); }

static void Scratch_Store(uint64_t* cursor, uint64_t value) {
  __atomic_store_n(cursor, value, __ATOMIC_RELEASE);
}

static void Scratch_Commit(uint64_t from, uint64_t to) {
  if (to > from && !Plat_VirtualCommit(s_scratch.region.base + from, to - from)) {
    Sys_OutOfMemoryError(SCRATCH_OOM_COMMIT);
  }
}

static void Scratch_Decommit(uint64_t from, uint64_t to) {
  if (to > from) {
    Plat_VirtualDecommit(s_scratch.region.base + from, to - from);
  }
}

static uint64_t Scratch_AllocLow(uint64_t n) {
  ScratchRegion& r = s_scratch.region;
  const uint64_t old = r.lowCursor;
  if (n > Scratch_Load(&r.highCursor) - old) {
    Sys_Error("Scratch_AllocLow: out of scratch memory on %i bytes", static_cast<int>(n));
  }
  const uint64_t oldCommitted = r.lowCommittedEnd;
  Scratch_Store(&r.lowCursor, old + n);
  if (r.lowCursor > r.lowCommittedEnd) {
    r.lowCommittedEnd = r.lowCursor;
  }
  // Asks only for whole pages not committed before. With 4 KiB pages, going from a committed end
  // of 5000 to 9000 commits 8192 to 12288; growth inside one page gives an empty range and commits
  // nothing.
  Scratch_Commit(Scratch_PageCeil(oldCommitted), Scratch_PageCeil(r.lowCommittedEnd));
  return old;
}

static uint64_t Scratch_AllocHigh(uint64_t n) {
  ScratchRegion& r = s_scratch.region;
  const uint64_t old = r.highCursor;
  if (n > old - Scratch_Load(&r.lowCursor)) {
    Sys_Error("Scratch_AllocHigh: out of scratch memory on %i bytes", static_cast<int>(n));
  }
  const uint64_t oldCommitted = r.highCommittedStart;
  Scratch_Store(&r.highCursor, old - n);
  if (r.highCursor < r.highCommittedStart) {
    r.highCommittedStart = r.highCursor;
  }
  Scratch_Commit(Scratch_PageFloor(r.highCommittedStart), Scratch_PageFloor(oldCommitted));
  // The old cursor is the buffer's upper end, not its start; Scratch_GetBuffer subtracts the size
  // to get the address.
  return old;
}

static void Scratch_AcquireHigh() {
  const uintptr_t me = Scratch_ThreadId();
  // A nested Scratch_Begin on the owning thread passes straight through; waiting here would
  // deadlock it against itself.
  if (s_scratch.highOwner.load(std::memory_order_acquire) != me) {
    uintptr_t none = 0;
    while (!s_scratch.highOwner.compare_exchange_weak(none, me, std::memory_order_acquire)) {
      // A failed exchange writes the current owner into none. Without the reset the next try would
      // match that owner and take the end away from it.
      none = 0;
      std::this_thread::yield();
    }
    s_scratch.highDepth = 0;
  }
  if (s_scratch.highDepth == SCRATCH_HIGH_DEPTH) {
    Sys_Error("Scratch_Begin: more than %i nested scratch buffers", SCRATCH_HIGH_DEPTH);
  }
}

static void Scratch_ReleaseHighIfDone() {
  if (s_scratch.highDepth == 0) {
    s_scratch.highOwner.store(0, std::memory_order_release);
  }
}

void Scratch_Init() {
  // Later calls keep the reservation and only reset the cursors.
  if (!s_scratch.region.base) {
    s_scratch.region.base = static_cast<uint8_t*>(Plat_VirtualReserve(SCRATCH_SIZE));
    if (!s_scratch.region.base) {
      Sys_OutOfMemoryError(SCRATCH_OOM_COMMIT);
    }
    s_scratch.region.lowCommittedEnd = 0;
    s_scratch.region.highCommittedStart = SCRATCH_SIZE;
  }
  Scratch_Reset();
}

ScratchBuffer* Scratch_Begin(ScratchBuffer* buffer, uint64_t size) {
  if (size > SCRATCH_SIZE) {
    Sys_Error("Scratch_Begin: %llu bytes do not fit the scratch region",
              static_cast<unsigned long long>(size));
  }
  // 1 becomes 128 and 129 becomes 256. The size check above keeps the addition from wrapping.
  const uint64_t rounded = (size + SCRATCH_GRANULE - 1) & ~(SCRATCH_GRANULE - 1);
  if (Sys_IsMainThread()) {
    buffer->cursor = Scratch_AllocLow(rounded);
  } else if (rounded == 0) {
    // An empty buffer does not take ownership, because Scratch_End returns early for size 0 and
    // would never release it.
    buffer->cursor = Scratch_Load(&s_scratch.region.highCursor);
  } else {
    Scratch_AcquireHigh();
    buffer->cursor = Scratch_AllocHigh(rounded);
    s_scratch.highTaken[s_scratch.highDepth++] = buffer->cursor;
  }
  buffer->size = rounded;
  return buffer;
}

void* Scratch_GetBuffer(const ScratchBuffer* buffer) {
  if (Sys_IsMainThread()) {
    return s_scratch.region.base + buffer->cursor;
  }
  return s_scratch.region.base + buffer->cursor - buffer->size;
}

void Scratch_End(ScratchBuffer* buffer) {
  // Since the size is zeroed at the end, ending the same buffer twice does nothing the second
  // time.
  if (buffer->size == 0) {
    return;
  }
  if (Sys_IsMainThread()) {
    Scratch_Store(&s_scratch.region.lowCursor, buffer->cursor);
  } else {
    Scratch_Store(&s_scratch.region.highCursor, buffer->cursor);
    if (s_scratch.highOwner.load(std::memory_order_relaxed) == Scratch_ThreadId()) {
      // Cursors fall as buffers are taken, so entries at or below the restored one belong to this
      // buffer and to later ones. With 2097024 and 2096896 stored, ending the first buffer drops
      // both. The cursor is restored before ownership is released, so the next owner starts from
      // the right place.
      while (s_scratch.highDepth > 0 && s_scratch.highTaken[s_scratch.highDepth - 1] <= buffer->cursor) {
        s_scratch.highDepth--;
      }
      Scratch_ReleaseHighIfDone();
    }
  }
  buffer->size = 0;
}

uint64_t Scratch_GetMark() {
  return Sys_IsMainThread() ? s_scratch.region.lowCursor : Scratch_Load(&s_scratch.region.highCursor);
}

void Scratch_SetMark(uint64_t cursor) {
  if (Sys_IsMainThread()) {
    Scratch_Store(&s_scratch.region.lowCursor, cursor);
    return;
  }
  const uintptr_t owner = s_scratch.highOwner.load(std::memory_order_acquire);
  if (owner == Scratch_ThreadId()) {
    // Buffers taken after the mark are gone with it (an error unwound past their ends).
    Scratch_Store(&s_scratch.region.highCursor, cursor);
    while (s_scratch.highDepth > 0 && s_scratch.highTaken[s_scratch.highDepth - 1] <= cursor) {
      s_scratch.highDepth--;
    }
    Scratch_ReleaseHighIfDone();
  } else if (owner == 0) {
    Scratch_Store(&s_scratch.region.highCursor, cursor);
  }
  // A thread that holds nothing while another owns the end has nothing to give back.
}

void Scratch_DecommitUnused() {
  const int count = R_SuspendBackgroundScreenUpdate();
  ScratchRegion& r = s_scratch.region;
  // Rounding up keeps the page the low cursor stands in; the high side rounds down for the same
  // reason.
  Scratch_Decommit(Scratch_PageCeil(r.lowCursor), Scratch_PageCeil(r.lowCommittedEnd));
  r.lowCommittedEnd = r.lowCursor;
  // Read once, so that the range given back and the limit recorded agree.
  const uint64_t high = Scratch_Load(&r.highCursor);
  Scratch_Decommit(Scratch_PageFloor(r.highCommittedStart), Scratch_PageFloor(high));
  r.highCommittedStart = high;
  R_ResumeBackgroundScreenUpdate(count);
}

// Drops the live buffers of both ends whoever owns them, so no thread may still be using one.
void Scratch_Clear() {
  Scratch_Store(&s_scratch.region.lowCursor, 0);
  Scratch_Store(&s_scratch.region.highCursor, SCRATCH_SIZE);
  s_scratch.highDepth = 0;
  s_scratch.highOwner.store(0, std::memory_order_release);
  Scratch_DecommitUnused();
}

void Scratch_Reset() {
  Scratch_Clear();
  // Neither end starts at its very edge after start-up or an error recovery.
  Scratch_AllocLow(SCRATCH_GRANULE);
  // The high cursor now stands at 2097024. This piece is not entered in highTaken and takes no
  // ownership, so no Scratch_End gives it back.
  Scratch_AllocHigh(SCRATCH_GRANULE);
}
