/*
 * Measures how much of a small sprite shows and keeps the answer in its slot as a fraction from 0
 * to 1. Each frame R_IssueOcclusionQueries walks the view's slots: it reads the count left in the
 * current frame slot, turns it into the fraction, then issues that query again. A slot without a
 * GPU query gets its fraction from a screen test and a trace instead. R_InitOcclusionQueries must
 * run before R_CreateOcclusionQueries, since its first call zeroes the table, query handles
 * included.
 */
#include "render/resources/r_occlusion.h"

#include <cmath>
#include <cstring>

#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_post_passes.h"
#include "render/resources/r_tess.h"

namespace {

// Both values lie far above a real sample count, so they share the 64-bit result with one.
constexpr uint64_t kReadFailed = ~0ull;
constexpr uint64_t kReadBusy = ~0ull - 1;  // a driver's "still counting"
constexpr float kTraceDistance = 262144.0f;
constexpr uint32_t kQuadColor = 0xFF000000;

struct OcclusionGlobals {
  GfxOcclusionQuery slots[MAX_OCCLUSION_QUERIES];
  bool initialised;
};
OcclusionGlobals s_occ;

// Scoped lock for claiming, freeing, creating, releasing and restoring slots; the per-frame issue
// and the visibility getter run without it.
struct OcclusionLock {
  OcclusionLock() { Sys_EnterCriticalSection(CRITSECT_OCCLUSION_QUERIES); }
  ~OcclusionLock() { Sys_LeaveCriticalSection(CRITSECT_OCCLUSION_QUERIES); }
};

int R_OcclusionFrameSlot() {
  // The remainder keeps the sign of a frame count that turned negative in the cast: -1 % 4 is -1,
  // which becomes slot 3.
  const int f = static_cast<int>(R_GetBackEndState()->frameCount) % R_OCCLUSION_FRAME_SLOTS;
  return f < 0 ? f + R_OCCLUSION_FRAME_SLOTS : f;
}

GfxOcclusionQuery* R_OcclusionSlot(uint16_t slot) {
  return slot < MAX_OCCLUSION_QUERIES ? &s_occ.slots[slot] : nullptr;
}

bool R_AnyIssued(const GfxOcclusionQuery& q) {
  for (uint8_t issued : q.issued)
    if (issued) return true;
  return false;
}

// The answer without waiting: GPU_NOT_READY, or the count (all ones when the read failed).
GpuResult R_PollQuery(GpuQuery* query, uint64_t* out) {
  const GpuResult r = Gpu_GetQueryData(query, out);
  if (r == GPU_ERROR) *out = kReadFailed;
  return r;
}

// Step 2: queries left in flight by an earlier owner or a restore are drained and dropped.
void R_DrainPendingQueries(GfxOcclusionQuery* q) {
  for (int f = 0; f < R_OCCLUSION_FRAME_SLOTS; f++) {
    if (!q->issued[f]) continue;
    uint64_t ignored = 0;
    if (q->queries[f]) R_PollQuery(q->queries[f], &ignored);
    // Cleared even when the poll was not ready, so an earlier owner's count can't become the new
    // owner's fraction.
    q->issued[f] = 0;
  }
  q->pending = 0;
}

// Step 3c: the fraction measured by the query issued in this frame slot four frames ago.
float R_ReadSlotFraction(uint16_t index, GfxOcclusionQuery* q, int f) {
  // Nothing issued here yet reads as hidden: a new slot drawn every frame stays at 0 for its first
  // four frames.
  if (!q->issued[f]) return 0.0f;
  const uint64_t n = R_ReadOcclusionQueryResult(index, f);
  if (n == kReadFailed || n == kReadBusy) {
    q->resultInvalid = 1;
    return 0.0f;
  }
  const uint32_t expected = q->expectedSamples[f];
  // More samples than the quad should cover marks the result invalid, and the caller then keeps
  // the previous fraction. Otherwise 64 of 256 gives 0.25.
  if (n > expected) {
    q->resultInvalid = 1;
    R_WarnRateLimited(R_WARN_OCCLUSION_SAMPLES, static_cast<int>(n), static_cast<int>(expected));
  }
  if (expected == 0) return 0.0f;
  const float fraction = static_cast<float>(n) / static_cast<float>(expected);
  return fraction < 1.0f ? fraction : 1.0f;
}

void R_IssueSlotQuery(uint16_t index, GfxOcclusionQuery* q, const GfxViewInfo* view, int f) {
  R_SelectClipSpaceViewMode();
  R_SetTessMaterial(R_GetCodeMaterial("$additive"), TESS2D_TECHNIQUE_TYPE);
  // The old count has to be read before Gpu_BeginQuery below starts the same query object again.
  const float fraction = R_ReadSlotFraction(index, q, f);
  if (!q->resultInvalid) q->fraction = fraction;
  q->resultInvalid = 0;
  const float s = R_GetResolutionScale();
  const float width = std::ceil(R_OCCLUSION_QUAD_SIZE / (s > 0.0f ? s : 1.0f));
  R_AddProjectedQuad(q->position, q->point, R_OCCLUSION_QUAD_SIZE, R_OCCLUSION_QUAD_SIZE, kQuadColor,
                     q->offsetDistance);
  const GfxScissor rect = {static_cast<uint16_t>(view->sceneViewport.x), static_cast<uint16_t>(view->sceneViewport.y),
                           static_cast<uint16_t>(view->sceneViewport.width),
                           static_cast<uint16_t>(view->sceneViewport.height)};
  Gpu_BeginQuery(nullptr, q->queries[f]);
  // Flushing between begin and end puts the quad's draw inside the query.
  R_FlushTess2DInRect(&rect);
  Gpu_EndQuery(nullptr, q->queries[f]);
  q->issued[f] = 1;
  // Kept per frame slot, because the resolution scale may differ by the time the count is read. At
  // scale 1 the width is 16, so 256 samples are expected.
  q->expectedSamples[f] = static_cast<uint32_t>(width) * R_OCCLUSION_QUAD_SIZE;
}

}  // namespace

void R_InitOcclusionQueries() {
  OcclusionLock lock;
  // A second call must not zero the table, or the live query handles would be lost.
  if (s_occ.initialised) return;
  std::memset(s_occ.slots, 0, sizeof(s_occ.slots));
  for (GfxOcclusionQuery& q : s_occ.slots) q.owner = ~0u;
  s_occ.initialised = true;
}

void R_CreateOcclusionQueries() {
  OcclusionLock lock;
  for (GfxOcclusionQuery& q : s_occ.slots) {
    for (int f = 0; f < R_OCCLUSION_FRAME_SLOTS; f++) {
      // Overwrites the handle without releasing it, so an existing set must go through
      // R_ReleaseOcclusionQueries first.
      q.queries[f] = Gpu_CreateQuery(GPU_QUERY_OCCLUSION);
      q.issued[f] = 0;
    }
  }
}

void R_ReleaseOcclusionQueries() {
  OcclusionLock lock;
  for (GfxOcclusionQuery& q : s_occ.slots) {
    for (GpuQuery*& query : q.queries) {
      if (query) Gpu_ReleaseQuery(query);
      query = nullptr;
    }
  }
}

uint16_t R_AllocOcclusionQuery(uint32_t owner, const float* position, int point, float offsetDistance, int reserved) {
  OcclusionLock lock;
  // Slot 127 is given out only on a reserved request; ordinary ones search 0 to 126.
  const int first = reserved ? R_OCCLUSION_RESERVED_SLOT : 0;
  const int last = reserved ? R_OCCLUSION_RESERVED_SLOT : R_OCCLUSION_RESERVED_SLOT - 1;
  for (int i = first; i <= last; i++) {
    GfxOcclusionQuery& q = s_occ.slots[i];
    if (q.inUse) continue;
    q.inUse = 1;
    q.point = point ? 1 : 0;
    if (position) {
      q.hasPosition = 1;
      std::memcpy(q.position, position, sizeof(q.position));
    }
    q.offsetDistance = offsetDistance;
    q.fraction = 0.0f;
    q.owner = owner;
    q.lastTraceHit = 0;
    q.nextRead = 0;
    q.lastSampleCount = kReadFailed;
    // R_FreeOcclusionQuery leaves the issued flags set, so a reused slot may still have queries in
    // flight; the next issue drops them.
    q.pending = R_AnyIssued(q) ? 1 : 0;
    return static_cast<uint16_t>(i);
  }
  R_WarnRateLimited(R_WARN_MAX_OCCLUSION_QUERIES, MAX_OCCLUSION_QUERIES);
  return R_OCCLUSION_QUERY_NONE;
}

void R_FreeOcclusionQuery(uint16_t slot) {
  OcclusionLock lock;
  if (GfxOcclusionQuery* q = R_OcclusionSlot(slot)) q->inUse = 0;
}

void R_SetOcclusionQueryPosition(uint16_t slot, const float* position) {
  GfxOcclusionQuery* q = R_OcclusionSlot(slot);
  if (!q) return;
  std::memcpy(q->position, position, sizeof(q->position));
  q->hasPosition = 1;
}

float R_GetOcclusionQueryVisibility(uint16_t slot) {
  const GfxOcclusionQuery* q = R_OcclusionSlot(slot);
  return q ? q->fraction : 0.0f;
}

const GfxOcclusionQuery* R_GetOcclusionQuery(uint16_t slot) { return R_OcclusionSlot(slot); }

bool R_ViewHasOcclusionQueries(uint32_t localClient) {
  for (const GfxOcclusionQuery& q : s_occ.slots)
    if (q.inUse && q.owner == localClient) return true;
  return false;
}

void R_IssueOcclusionQueries(const GfxViewInfo* view) {
  const int f = R_OcclusionFrameSlot();
  for (uint16_t i = 0; i < MAX_OCCLUSION_QUERIES; i++) {
    GfxOcclusionQuery* q = &s_occ.slots[i];
    if (!q->inUse || q->owner != view->localClient || !q->hasPosition) continue;
    if (q->pending) R_DrainPendingQueries(q);
    if (q->queries[f]) R_IssueSlotQuery(i, q, view, f);
    else R_TraceOcclusionFallback(i);
  }
  if (R_GetTess2D()->indexCount) R_FlushTess2D();
}

uint64_t R_ReadOcclusionQueryResult(uint16_t slot, int f) {
  GfxOcclusionQuery* q = R_OcclusionSlot(slot);
  if (!q || f < 0 || f >= R_OCCLUSION_FRAME_SLOTS) return kReadFailed;
  uint64_t count;
  int next;
  // Waits only when no read position is known or the last walk stopped at this very frame slot,
  // whose query is about to be reused. Otherwise the last count serves as the starting value.
  if (q->nextRead == 0 || q->nextRead == static_cast<uint32_t>(f) + 1) {
    count = kReadFailed;
    if (q->queries[f]) {
      // The query is four frames old; a device that has not submitted it yet is made to, so
      // that the wait cannot last for ever.
      GpuResult r;
      while ((r = R_PollQuery(q->queries[f], &count)) == GPU_NOT_READY || count == kReadBusy) {
        Sys_Sleep(0);
        Gpu_Flush();
      }
    }
    next = (f + 1) % R_OCCLUSION_FRAME_SLOTS;
  } else {
    count = q->lastSampleCount;
    next = static_cast<int>(q->nextRead) - 1;
  }
  if (count == kReadFailed || next == f) {
    q->lastSampleCount = count;
    return count;
  }
  // Walks from the oldest remaining query to the newest without waiting, keeping the latest
  // finished count. With f = 2 and nextRead 0 it tries 3, 0, 1; if 3 is ready and 0 is not, it
  // returns the count of 3 and stores nextRead = 1, so the next frame resumes at slot 0.
  int reached = next;
  for (int k = next; k != f; k = (k + 1) % R_OCCLUSION_FRAME_SLOTS) {
    reached = k;
    if (!q->issued[k] || !q->queries[k]) continue;
    uint64_t n = 0;
    if (R_PollQuery(q->queries[k], &n) == GPU_NOT_READY || n == kReadFailed || n == kReadBusy) break;
    count = n;
  }
  q->lastSampleCount = count;
  q->nextRead = static_cast<uint32_t>(reached) + 1;
  return count;
}

float R_ScreenRectVisibleFraction(const float* d, float w, float h) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  const GfxViewParms* parms = state->viewParmsSource ? state->viewParmsSource : &state->viewParms;
  const GfxMatrix& m = parms->viewProjectionMatrix;
  // The matrix's translation row is left out because d is a direction from the eye, not a
  // position.
  auto row = [&](int j) { return d[0] * m.m[0][j] + d[1] * m.m[1][j] + d[2] * m.m[2][j]; };
  const float depth = row(3);
  if (depth <= 0.0f) return 0.0f;
  const float vw = state->viewport.width, vh = state->viewport.height;
  // Twice the pixel position; the halving comes with the rounding below. In a 1280 wide viewport
  // the centre gives 1280, and a 16 pixel rectangle spans 632 to 648.
  const float x = (row(0) / depth + 1.0f) * vw;
  const float y = (row(1) / depth + 1.0f) * vh;
  float left = std::floor((x - w) * 0.5f + 0.5f), top = std::floor((y - h) * 0.5f + 0.5f);
  // Right and bottom need the unclamped left and top. At the left border left is -8 and right 8;
  // clamping left to 0 then gives a share of 0.5.
  const float right = std::fmin(left + w, vw), bottom = std::fmin(top + h, vh);
  left = std::fmax(left, 0.0f);
  top = std::fmax(top, 0.0f);
  if (right <= left || bottom <= top || w <= 0.0f || h <= 0.0f) return 0.0f;
  return (right - left) * (bottom - top) / (w * h);
}

// A world point is tested along its direction from the eye and traced to the point itself; a
// direction is traced to far away.
void R_TraceOcclusionFallback(uint16_t slot) {
  GfxOcclusionQuery* q = R_OcclusionSlot(slot);
  if (!q) return;
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  const GfxViewParms* parms = state->viewParmsSource ? state->viewParmsSource : &state->viewParms;
  float dir[3], end[3];
  for (int k = 0; k < 3; k++) {
    dir[k] = q->point ? q->position[k] + q->offsetDistance * parms->axis[0][k] - parms->origin[k] : q->position[k];
    end[k] = parms->origin[k] + (q->point ? dir[k] : dir[k] * kTraceDistance);
  }
  q->fraction = R_ScreenRectVisibleFraction(dir, R_OCCLUSION_QUAD_SIZE, R_OCCLUSION_QUAD_SIZE);
  // Off screen or behind the eye needs no trace; lastTraceHit keeps its old value.
  if (q->fraction == 0.0f) return;
  const int hit = g_rClientGame.traceFirstHit(static_cast<int>(q->owner), parms->origin, end, R_OCCLUSION_TRACE_CONTENTS);
  q->lastTraceHit = static_cast<uint32_t>(hit);
  if (hit) q->fraction = 0.0f;
}

void R_ArchiveOcclusionQueries(MemFile* file) {
  if (!MemFile_IsWriting(file)) {
    R_RestoreOcclusionQueries(file);
    return;
  }
  // Only the 32-byte head is stored; query handles and issued flags belong to the running device.
  for (const GfxOcclusionQuery& q : s_occ.slots) MemFile_WriteData(file, R_OCCLUSION_ARCHIVE_BYTES, &q);
}

void R_RestoreOcclusionQueries(MemFile* file) {
  OcclusionLock lock;
  for (GfxOcclusionQuery& q : s_occ.slots) {
    MemFile_ReadData(file, R_OCCLUSION_ARCHIVE_BYTES, &q);
    // The issued flags are still those from before the restore, so their counts must be dropped,
    // not credited to the restored owner.
    q.pending = R_AnyIssued(q) ? 1 : 0;
    q.nextRead = 0;
    q.lastSampleCount = kReadFailed;
  }
}

float R_ApproachVisibility(float current, float target, int32_t fadeInMs, int32_t fadeOutMs, int32_t elapsedMs) {
  if (target > current) {
    if (fadeInMs <= 0) return target;
    // The fade time is for a full step of 1: from 0.2 toward 1 with 500 ms, 100 ms elapsed gives
    // 0.4.
    const float v = current + static_cast<float>(elapsedMs) / static_cast<float>(fadeInMs);
    return v < target ? v : target;
  }
  if (target < current) {
    if (fadeOutMs <= 0) return target;
    const float v = current - static_cast<float>(elapsedMs) / static_cast<float>(fadeOutMs);
    return v > target ? v : target;
  }
  return current;
}

bool R_HasViewOcclusionQuery(const GfxViewInfo* view) { return view && R_ViewHasOcclusionQueries(view->localClient); }
