/*
 * Runs three regions of two stacks each inside one reservation and allocates by advancing the
 * cursor of the scope being filled. VMem_BeginScope opens a scope at the same index in all three
 * regions, and allocations then go to it. VMem_EndScope records how far the stack is filled, while
 * VMem_EndScopeByName gives the scope's memory back. A scope ended by name below the top leaves a
 * hole that a later scope of the same name refills. Code that changes scopes has to keep the
 * indices equal across the regions, and the layout has to be set up first.
 */
#include "core/memory/vmem.h"

#include <cstdio>
#include <cstring>

#include "core/platform/com_error.h"
#include "database/db_transient.h"
#include "database/db_thread.h"
#include "platform/vmem.h"
#include "render/resources/r_staging.h"

struct VMemGlobals {
  uint8_t* mapping;  // as reserved; the reservation is its first 64 KiB boundary
  // Kept for VMem_Shutdown, which releases the mapping as it was reserved and not from the rounded
  // start.
  uint64_t mappingSize;
  uint8_t* reservation;
  uint8_t* staging;
  uint64_t stagingSize;
  VMemRegion regions[VMEM_REGION_COUNT];
};

static VMemGlobals s_vmem;

static const char* const s_regionNames[VMEM_REGION_COUNT] = {"general", "small", "large"};

// Divides instead of masking, so the alignment need not be a power of two; 0 and 1 leave the
// address alone.
static uint8_t* VMem_RoundUp(uint8_t* address, uint64_t alignment) {
  if (alignment <= 1) return address;
  uint64_t a = reinterpret_cast<uint64_t>(address);
  return reinterpret_cast<uint8_t*>((a + alignment - 1) / alignment * alignment);
}

static uint32_t VMem_PageIndex(const uint8_t* address) {
  return static_cast<uint32_t>((address - s_vmem.reservation) / VMEM_COMMIT_STEP);
}

static void VMem_SetupStack(VMemStack* stack, uint8_t* base, uint64_t capacity, int commitKind) {
  *stack = VMemStack{};
  stack->base = base;
  stack->capacity = capacity;
  stack->commitKind = commitKind;
}

void VMem_Init() { VMem_InitLayout(VMEM_LAYOUT); }

void VMem_InitLayout(const VMemLayout& layout) {
  // Releases an earlier layout first, so setting up again does not leak its reservations.
  VMem_Shutdown();
  const uint64_t capacities[VMEM_REGION_COUNT] = {layout.generalCapacity, layout.smallCapacity,
                                                  layout.largeCapacity};
  uint64_t total = 0;
  for (uint64_t capacity : capacities) total += VMEM_STACK_COUNT * capacity;
  // Commit steps and page indices count from a 64 KiB boundary; the system's reservations
  // are only page-aligned, so one step more is reserved to find it.
  s_vmem.mappingSize = total + VMEM_COMMIT_STEP;
  s_vmem.mapping = static_cast<uint8_t*>(Plat_VirtualReserve(s_vmem.mappingSize));
  if (!s_vmem.mapping) {
    Sys_Error("VMem_Init: could not reserve %llu bytes", static_cast<unsigned long long>(total));
  }
  s_vmem.reservation = VMem_RoundUp(s_vmem.mapping, VMEM_COMMIT_STEP);
  uint8_t* next = s_vmem.reservation;
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    int commitKind = r == VMEM_REGION_LARGE ? VMEM_COMMIT_KIND_LARGE : 0;
    // Both stacks of a region lie next to each other, stack 0 first; VMem_GetSmallRegion relies on
    // this.
    for (VMemStack& stack : s_vmem.regions[r].stacks) {
      VMem_SetupStack(&stack, next, capacities[r], commitKind);
      next += capacities[r];
    }
  }
  s_vmem.staging = static_cast<uint8_t*>(Plat_VirtualReserve(layout.stagingSize));
  // Unlike the regions, the staging memory is committed as a whole here.
  if (!s_vmem.staging || !Plat_VirtualCommit(s_vmem.staging, layout.stagingSize)) {
    Sys_OutOfMemoryError(VMEM_OOM_COMMIT);
  }
  s_vmem.stagingSize = layout.stagingSize;
  R_StreamSetStagingRegion(s_vmem.staging, s_vmem.staging + layout.stagingSize);
}

void VMem_Shutdown() {
  Plat_VirtualRelease(s_vmem.mapping, s_vmem.mappingSize);
  Plat_VirtualRelease(s_vmem.staging, s_vmem.stagingSize);
  // Clearing the reservation pointer makes a later VMem_Stack call a fatal error instead of a use
  // of released memory.
  s_vmem = VMemGlobals{};
}

static VMemStack* VMem_Stack(int region, int stack) {
  if (stack < 0 || stack >= VMEM_STACK_COUNT) {
    Com_Error(ERR_FATAL, "VMem: stack %d is not 0 or 1", stack);
  }
  if (!s_vmem.reservation) Com_Error(ERR_FATAL, "VMem: the regions are not set up");
  return &s_vmem.regions[region].stacks[stack];
}

static VMemScope* VMem_FillingScope(int region, int stack) {
  VMemStack* s = VMem_Stack(region, stack);
  return s->scopeCount ? &s->scopes[s->filling] : nullptr;
}

// The lowest hole the named scope left, or -1.
static int VMem_FindHole(const VMemStack* s, const char* name) {
  // The top scope is left out of the search, because ending the top by name also removes the holes
  // directly under it. A null name matches nothing.
  for (uint32_t i = 0; name && i + 1 < s->scopeCount; i++) {
    if (!s->scopes[i].name && !strcmp(s->scopes[i].holeOf, name)) return static_cast<int>(i);
  }
  return -1;
}

// Opens the named scope in hole `hole`, or on the top for -1, and fills it from now on.
static void VMem_OpenScope(VMemStack* s, const char* name, int hole) {
  if (hole >= 0) {
    VMemScope* scope = &s->scopes[hole];
    *scope = {name, scope->start, scope->start, scope->start, VMEM_NO_PAGE, VMEM_NO_PAGE, {}};
    s->filling = static_cast<uint32_t>(hole);
    return;
  }
  // used changes only when a scope ends, so the scope below has to be ended before a new one is
  // opened on top; otherwise both would start at the same address.
  uint8_t* start = s->base + s->used;
  s->filling = s->scopeCount;
  s->scopes[s->scopeCount++] = {name, start, start, start, VMEM_NO_PAGE, VMEM_NO_PAGE, {}};
}

void VMem_BeginScope(const char* name, int stack) {
  // The regions move in step, so one check covers all three before any of them changes.
  const int hole = VMem_FindHole(VMem_Stack(VMEM_REGION_GENERAL, stack), name);
  // Refilling a hole reuses its slot, so the limit matters only for a new scope on top.
  if (hole < 0 && VMem_Stack(VMEM_REGION_GENERAL, stack)->scopeCount >= VMEM_MAX_SCOPES) {
    Com_Error(ERR_FATAL, "VMem_BeginScope: more than %d scopes on stack %d of the %s region ('%s')",
              VMEM_MAX_SCOPES, stack, s_regionNames[VMEM_REGION_GENERAL], name ? name : "");
  }
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    VMemStack* s = VMem_Stack(r, stack);
    s->currentName = name;
    VMem_OpenScope(s, name, hole);
  }
}

static void VMem_RequireScope(const VMemStack* s, int region, int stack, const char* what) {
  if (!s->scopeCount) {
    Com_Error(ERR_FATAL, "%s: no scope on stack %d of the %s region", what, stack,
              s_regionNames[region]);
  }
}

void VMem_EndScope(const char*, int stack) {
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    VMemStack* s = VMem_Stack(r, stack);
    VMem_RequireScope(s, r, stack, "VMem_EndScope");
    // A scope filled in a hole leaves the cursor of the stack where the top put it.
    if (s->filling + 1 == s->scopeCount) {
      // The next scope starts at the committed end, not at the cursor, so two scopes never share a
      // commit step in the general and small regions. With 64 KiB steps, a scope at offset 0
      // holding 100 bytes puts the next one at 65536.
      s->used = static_cast<uint64_t>(s->scopes[s->scopeCount - 1].committedEnd - s->base);
    }
    s->filling = s->scopeCount - 1;
    s->currentName = nullptr;
  }
}

static int VMem_FindScope(const VMemStack* s, const char* name) {
  // The same pointer is preferred over equal text, so among scopes with equal names the one opened
  // with this very string is found first.
  for (uint32_t i = 0; name && i < s->scopeCount; i++) {
    if (s->scopes[i].name == name) return static_cast<int>(i);
  }
  for (uint32_t i = 0; name && i < s->scopeCount; i++) {
    if (s->scopes[i].name && !strcmp(s->scopes[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

void VMem_EndScopeByName(const char* name, int stack) {
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    VMemStack* s = VMem_Stack(r, stack);
    VMem_RequireScope(s, r, stack, "VMem_EndScopeByName");
    const int found = VMem_FindScope(s, name);
    VMemScope* scope = &s->scopes[found < 0 ? 0 : found];
    if (found >= 0 && static_cast<uint32_t>(found) + 1 < s->scopeCount) {
      // Copied before the name is cleared, because the hole has to be found by its text later on.
      snprintf(scope->holeOf, sizeof(scope->holeOf), "%s", scope->name);
    }
    scope->name = nullptr;
    // Large memory is not committed by this allocator, so there is nothing to decommit.
    if (r != VMEM_REGION_LARGE) {
      VMem_DecommitRange(scope->start, scope->committedEnd, &scope->firstPage, &scope->lastPage);
    }
    scope->cursor = scope->committedEnd = scope->start;
    if (found < 0 || static_cast<uint32_t>(found) + 1 == s->scopeCount) {
      s->used = static_cast<uint64_t>(scope->start - s->base);
      s->scopeCount--;
      // Holes that are now on top are removed too. With A, a hole and C, ending C also drops the
      // hole and leaves used at the hole's start.
      while (found >= 0 && s->scopeCount && !s->scopes[s->scopeCount - 1].name) {
        s->used = static_cast<uint64_t>(s->scopes[s->scopeCount - 1].start - s->base);
        s->scopeCount--;
      }
    }
    s->filling = s->scopeCount ? s->scopeCount - 1 : 0;
  }
}

// Whether scope `index` of the stack, bounded by the scope above it, holds `need` bytes a region.
static bool VMem_ScopeHolds(int stack, uint32_t index, const uint64_t* need, uint64_t alignment) {
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    const VMemStack* s = VMem_Stack(r, stack);
    const VMemScope* scope = &s->scopes[index];
    uint8_t* start = VMem_RoundUp(scope->cursor, alignment);
    uint8_t* limit = index + 1 < s->scopeCount ? s->scopes[index + 1].start : s->base + s->capacity;
    // A region that needs nothing is not checked. Rounding can push start past the limit, and
    // without the first test the unsigned difference would then look huge.
    if (need[r] && (start > limit || need[r] > static_cast<uint64_t>(limit - start))) return false;
  }
  return true;
}

struct VMemTarget {
  int region;
  int stack;
  bool transient;  // served by the transient-zone allocator
};

static int VMem_ChosenStack(bool flag, bool* transient) {
  *transient = false;
  // While a zone is loading, the caller's flag is ignored and the zone decides the stack.
  if (DB_IsLoadingZone()) {
    if (DB_IsLoadingTransientZone()) {
      *transient = true;
      return 0;
    }
    return DB_GetLoadingZoneStack();
  }
  return flag ? 1 : 0;
}

static VMemTarget VMem_PickTarget(bool flag, uint32_t kind) {
  VMemTarget t = {VMEM_REGION_GENERAL, 0, false};
  // Kinds that return here have a fixed stack whatever zone is loading: 2, 4, 6 and 8 use stack 0,
  // 3 and 9 stack 1. Those that break out get their stack from VMem_ChosenStack and may turn out
  // transient.
  switch (kind) {
    case 2: case 4: case 6: return t;
    case 3: t.stack = 1; return t;
    case 5: t.region = VMEM_REGION_SMALL; break;
    case 7: t.region = VMEM_REGION_LARGE; break;
    case 8: t.region = VMEM_REGION_LARGE; return t;
    case 9: t.region = VMEM_REGION_LARGE; t.stack = 1; return t;
    default: break;  // 0, 1 and 10 or more: general, chosen
  }
  t.stack = VMem_ChosenStack(flag, &t.transient);
  return t;
}

void* VMem_AllocByKind(uint64_t size, uint64_t alignment, bool flag, uint32_t kind) {
  VMemTarget t = VMem_PickTarget(flag, kind);
  if (t.transient) return DB_AllocTransient(size, alignment);
  VMemStack* s = VMem_Stack(t.region, t.stack);
  VMem_RequireScope(s, t.region, t.stack, "VMem_AllocByKind");
  VMemScope* scope = &s->scopes[s->filling];
  uint8_t* start = VMem_RoundUp(scope->cursor, alignment);
  // A scope in a hole ends where the scope above it begins.
  uint8_t* limit = s->filling + 1 < s->scopeCount ? s->scopes[s->filling + 1].start : s->base + s->capacity;
  // Compared as offsets so that a huge size cannot wrap the address.
  if (start > limit || size > static_cast<uint64_t>(limit - start)) {
    Sys_OutOfMemoryError(VMEM_OOM_CAPACITY);
  }
  uint8_t* end = start + size;
  if (t.region == VMEM_REGION_LARGE) {
    // Only follows the cursor here, so that VMem_EndScope can read the fill level the same way in
    // all regions.
    scope->committedEnd = end;
  } else if (end > scope->committedEnd) {
    // Commits whole steps, so many small allocations need no call at all. With 64 KiB steps, 100
    // bytes commit up to 65536; another 70000 end at 70100 and extend the commit to 131072.
    uint8_t* committedEnd = VMem_RoundUp(end, VMEM_COMMIT_STEP);
    if (!VMem_CommitRange(scope->committedEnd, committedEnd, s->commitKind, &scope->firstPage,
                          &scope->lastPage)) {
      Sys_OutOfMemoryError(VMEM_OOM_COMMIT);
    }
    scope->committedEnd = committedEnd;
  }
  scope->cursor = end;
  return start;
}

// Makes sure the scope being filled can take the announced sizes before loading starts. If it sits
// in a hole that is too small, it moves to the lowest fitting hole of the same name or, failing
// that, to the top. A transient zone uses no scope, so nothing is done for it.
void VMem_FitLoadingScope(uint64_t generalSize, uint64_t smallSize, uint64_t alignment) {
  bool transient = false;
  const int stack = VMem_ChosenStack(false, &transient);
  if (transient) return;
  VMemStack* g = VMem_Stack(VMEM_REGION_GENERAL, stack);
  VMem_RequireScope(g, VMEM_REGION_GENERAL, stack, "VMem_FitLoadingScope");
  const uint32_t at = g->filling;
  uint64_t need[VMEM_REGION_COUNT] = {};
  need[VMEM_REGION_GENERAL] = generalSize;
  need[VMEM_REGION_SMALL] = smallSize;
  // The top is bounded by the stack alone: the allocation itself tells when that is too little.
  if (at + 1 >= g->scopeCount || VMem_ScopeHolds(stack, at, need, alignment)) return;
  // Taken now because the move clears the name in the old slot.
  const char* name = g->scopes[at].name;
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    const VMemScope* scope = &VMem_Stack(r, stack)->scopes[at];
    // Memory already handed out cannot be moved, so the call has to come before the first
    // allocation from the scope.
    if (scope->cursor != scope->start) {
      Com_Error(ERR_FATAL, "VMem_FitLoadingScope: '%s' outgrew its hole on stack %d of the %s region after it was filled",
                name ? name : "", stack, s_regionNames[r]);
    }
  }
  int to = -1;
  for (uint32_t i = 0; i + 1 < g->scopeCount && to < 0; i++) {
    const VMemScope* hole = &g->scopes[i];
    if (i != at && !hole->name && name && !strcmp(hole->holeOf, name)) {
      // Judged as the empty hole it is: its cursor is its start.
      if (VMem_ScopeHolds(stack, i, need, alignment)) to = static_cast<int>(i);
    }
  }
  if (to < 0 && g->scopeCount >= VMEM_MAX_SCOPES) {
    Com_Error(ERR_FATAL, "VMem_BeginScope: more than %d scopes on stack %d of the %s region ('%s')",
              VMEM_MAX_SCOPES, stack, s_regionNames[VMEM_REGION_GENERAL], name ? name : "");
  }
  // The old slot becomes a hole again in all three regions and the scope opens at one common
  // index, which keeps the regions in step.
  for (int r = 0; r < VMEM_REGION_COUNT; r++) {
    VMemStack* s = VMem_Stack(r, stack);
    VMemScope* left = &s->scopes[at];
    snprintf(left->holeOf, sizeof(left->holeOf), "%s", name ? name : "");
    left->name = nullptr;
    VMem_OpenScope(s, name, to);
  }
}

void* VMem_Alloc(uint64_t size, uint64_t alignment, bool flag) {
  return VMem_AllocByKind(size, alignment, flag, 0);
}

// Undoes only the latest allocation of the filling scope, recognised by its end matching the
// cursor. Returns 1 when the block is gone and 0 when it has to stay. Alignment padding is not
// recovered: a 16-byte block placed at 16 from a cursor of 10 leaves the cursor at 16. For a
// transient target it reports 1 without touching anything.
int VMem_FreeTop(void* address, uint64_t size, uint64_t, bool flag, uint32_t kind) {
  VMemTarget t = VMem_PickTarget(flag, kind);
  if (t.transient) return 1;
  VMemScope* scope = VMem_FillingScope(t.region, t.stack);
  auto* block = static_cast<uint8_t*>(address);
  if (!scope || static_cast<uint64_t>(scope->cursor - scope->start) < size ||
      scope->cursor - size != block) {
    return 0;
  }
  if (t.region == VMEM_REGION_LARGE) {
    scope->committedEnd = block;
  } else {
    // The step that still holds bytes below the block stays committed: with 64 KiB steps, a block
    // at offset 70000 keeps everything up to 131072.
    uint8_t* newEnd = VMem_RoundUp(block, VMEM_COMMIT_STEP);
    if (newEnd < scope->committedEnd) {
      uint8_t* from = block == scope->start ? scope->start : newEnd;
      VMem_DecommitRange(from, scope->committedEnd, &scope->firstPage, &scope->lastPage);
    }
    scope->committedEnd = newEnd;
  }
  scope->cursor = block;
  return 1;
}

void* VMem_GetSmallRegion(uint64_t* sizeOut) {
  const VMemStack* s = VMem_Stack(VMEM_REGION_SMALL, 0);
  *sizeOut = s->capacity * VMEM_STACK_COUNT;
  return s->base;
}

const uint8_t* VMem_GetScriptCodeBase(uint64_t* sizeOut) {
  *sizeOut = VMEM_SCRIPT_CODE_SIZE;
  return VMem_Stack(VMEM_REGION_SMALL, 0)->base;
}

bool VMem_CommitRange(uint8_t* start, uint8_t* end, int, uint32_t* firstPage,
                      uint32_t* lastPage) {
  // An empty range counts as failure, so callers have to check first that there is something to
  // commit, as VMem_AllocByKind does.
  if (end <= start) return false;
  if (!Plat_VirtualCommit(start, static_cast<uint64_t>(end - start))) return false;
  // The commits of one scope are contiguous: the first sets both indices, later ones extend.
  if (*firstPage == VMEM_NO_PAGE) *firstPage = VMem_PageIndex(start);
  *lastPage = VMem_PageIndex(end - 1);
  return true;
}

uint32_t VMem_DecommitRange(uint8_t* start, uint8_t* end, uint32_t* firstPage,
                            uint32_t* lastPage) {
  if (end <= start) return 0;
  Plat_VirtualDecommit(start, static_cast<uint64_t>(end - start));
  uint32_t first = VMem_PageIndex(start);
  uint32_t last = VMem_PageIndex(end - 1);
  // Only a range at either end of the recorded span shortens it. With 3 to 7 recorded, giving back
  // 6 and 7 leaves 3 to 5 and returns 2. A range strictly inside leaves both indices alone, and
  // one covering the whole span clears them.
  if (*firstPage != VMEM_NO_PAGE) {
    if (first <= *firstPage && last >= *lastPage) {
      *firstPage = *lastPage = VMEM_NO_PAGE;
    } else if (first == *firstPage) {
      *firstPage = last + 1;
    } else if (last == *lastPage) {
      *lastPage = first - 1;
    }
  }
  return last - first + 1;
}

const VMemRegion* VMem_GetRegion(int region) {
  // An index out of range gives null here instead of a fatal error.
  if (region < 0 || region >= VMEM_REGION_COUNT) return nullptr;
  return &s_vmem.regions[region];
}

// Null before the layout is set up and after VMem_Shutdown.
uint8_t* VMem_GetReservationBase() { return s_vmem.reservation; }
