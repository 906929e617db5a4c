#pragma once
// Virtual-memory regions: one address-space reservation made at start-up, split into three
// regions (general, small, large) of two stacks each. A stack holds named scopes; allocations
// bump the cursor of the stack's top scope and commit 64 KiB steps as they go; ending a scope
// by name gives its pages back in one step. No lock: each stack is used by one thread at a time.

#include <cstdint>

constexpr uint64_t VMEM_GIB = uint64_t{1} << 30;
constexpr uint64_t VMEM_MIB = uint64_t{1} << 20;
constexpr uint64_t VMEM_COMMIT_STEP = 0x10000;
constexpr int VMEM_REGION_COUNT = 3;
constexpr int VMEM_STACK_COUNT = 2;
constexpr int VMEM_MAX_SCOPES = 32;
constexpr uint32_t VMEM_NO_PAGE = 0xFFFFFFFFu;

constexpr int VMEM_REGION_GENERAL = 0;
constexpr int VMEM_REGION_SMALL = 1;
constexpr int VMEM_REGION_LARGE = 2;

// The kind value the large region hands to the commit routine (0 for the others).
constexpr int VMEM_COMMIT_KIND_LARGE = 2;

// Out-of-memory codes.
constexpr int VMEM_OOM_CAPACITY = 7;
constexpr int VMEM_OOM_COMMIT = 14;

// Per-stack capacities; the stacks lie one after another in the order general 0, general 1,
// small 0, small 1, large 0, large 1. Capacities are multiples of VMEM_COMMIT_STEP.
struct VMemLayout {
  uint64_t generalCapacity;
  uint64_t smallCapacity;
  uint64_t largeCapacity;
  uint64_t stagingSize;  // the texture streaming's staging buffer, committed whole
};

constexpr VMemLayout VMEM_LAYOUT = {2 * VMEM_GIB, VMEM_MIB, 16 * VMEM_GIB, 0x2000000};
constexpr uint64_t VMEM_RESERVATION_SIZE = 0x900200000;
static_assert(2 * (VMEM_LAYOUT.generalCapacity + VMEM_LAYOUT.smallCapacity +
                   VMEM_LAYOUT.largeCapacity) == VMEM_RESERVATION_SIZE);

constexpr int VMEM_HOLE_NAME_SIZE = 64;

struct VMemScope {
  const char* name;  // null for a hole
  uint8_t* start;
  uint8_t* cursor;
  uint8_t* committedEnd;
  // 64 KiB pages counted from the reservation's base; VMEM_NO_PAGE when none.
  uint32_t firstPage;
  uint32_t lastPage;
  // A hole: the name of the scope that held the range, which only a scope of that name takes.
  char holeOf[VMEM_HOLE_NAME_SIZE];
};

struct VMemStack {
  const char* currentName;  // null when no scope is being filled
  uint32_t scopeCount;
  uint32_t filling;  // the scope allocations go to: the top, or one begun in a hole below it
  uint8_t* base;
  uint64_t capacity;
  uint64_t used;  // where the next scope begins, from the base
  int commitKind;
  VMemScope scopes[VMEM_MAX_SCOPES];
};

struct VMemRegion {
  VMemStack stacks[VMEM_STACK_COUNT];
};

void VMem_Init();
// The same over another layout, so that tests reserve only what they use.
void VMem_InitLayout(const VMemLayout& layout);
// Gives the reservation and the staging buffer back (tests start again with VMem_InitLayout).
void VMem_Shutdown();

// A scope begins on the top, or in the hole an earlier scope of its name left below the top
// (a zone loaded again takes the range its older copy gave back), bounded by the scope above.
void VMem_BeginScope(const char* name, int stack);
void VMem_EndScope(const char* name, int stack);
// Ends the named scope and gives its pages back. The top goes with the holes beneath it; a scope
// below the top leaves its range as a hole, so that the scopes above keep their places.
void VMem_EndScopeByName(const char* name, int stack);
// Before the first allocation of a zone being loaded: a scope begun in a hole that cannot hold
// `generalSize` bytes of the general region and `smallSize` of the small one (the zone's file grew
// since its older copy was loaded) moves to another hole of its name that can, else onto the top.
void VMem_FitLoadingScope(uint64_t generalSize, uint64_t smallSize, uint64_t alignment);

// Kinds: 0, 1 and 10 or more general (stack chosen), 2, 4, 6 general 0, 3 general 1, 5 small
// (chosen), 7 large (chosen), 8 large 0, 9 large 1. A chosen stack is the loading zone's on the
// database thread during a zone load, else stack 1 when flag is set, else stack 0.
void* VMem_AllocByKind(uint64_t size, uint64_t alignment, bool flag, uint32_t kind);
void* VMem_Alloc(uint64_t size, uint64_t alignment, bool flag);
// 1 when address was the last block allocated in its stack's top scope and was given back.
int VMem_FreeTop(void* address, uint64_t size, uint64_t ignored, bool flag, uint32_t kind);

// Both small stacks together.
void* VMem_GetSmallRegion(uint64_t* sizeOut);
// The region zones load compiled script byte code into (the small stacks): its base, and the
// size of the program region scripts address, 0x200000.
constexpr uint64_t VMEM_SCRIPT_CODE_SIZE = 0x200000;
static_assert(VMEM_STACK_COUNT * VMEM_LAYOUT.smallCapacity == VMEM_SCRIPT_CODE_SIZE);
const uint8_t* VMem_GetScriptCodeBase(uint64_t* sizeOut);

// Commit or decommit the 64 KiB pages of [start, end) of the reservation and keep a scope's
// first and last committed page. The commit fails when there is no page or the system refuses.
bool VMem_CommitRange(uint8_t* start, uint8_t* end, int commitKind, uint32_t* firstPage,
                      uint32_t* lastPage);
uint32_t VMem_DecommitRange(uint8_t* start, uint8_t* end, uint32_t* firstPage,
                            uint32_t* lastPage);

// For inspection (tests, memory reports).
const VMemRegion* VMem_GetRegion(int region);
uint8_t* VMem_GetReservationBase();
