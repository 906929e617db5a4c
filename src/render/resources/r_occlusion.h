#pragma once
// Occlusion queries: a fixed table of slots, each a small sprite at a world point or in a world
// direction whose visible fraction the "OccQueries" pass measures with a GPU query per frame slot
// (or, on a device without queries, with a trace).

#include <cstddef>
#include <cstdint>

struct GpuQuery;
struct GfxViewInfo;
struct MemFile;

constexpr int MAX_OCCLUSION_QUERIES = 128;
constexpr int R_OCCLUSION_RESERVED_SLOT = 127;  // the sun's
constexpr int R_OCCLUSION_FRAME_SLOTS = 4;
constexpr uint16_t R_OCCLUSION_QUERY_NONE = 65535;
constexpr int R_OCCLUSION_QUAD_SIZE = 16;
constexpr uint32_t R_OCCLUSION_TRACE_CONTENTS = 0x2003;
constexpr int R_WARN_OCCLUSION_SAMPLES = 77;
constexpr int R_WARN_MAX_OCCLUSION_QUERIES = 78;
constexpr size_t R_OCCLUSION_ARCHIVE_BYTES = 32;  // a slot's head, in use through last trace hit

struct GfxOcclusionQuery {
  uint8_t inUse;
  uint8_t resultInvalid;
  uint8_t point;
  uint8_t hasPosition;
  float position[3];
  float offsetDistance;
  float fraction;
  uint32_t owner;  // local client
  uint32_t lastTraceHit;
  uint8_t issued[R_OCCLUSION_FRAME_SLOTS];
  uint32_t expectedSamples[R_OCCLUSION_FRAME_SLOTS];
  uint8_t pending;
  GpuQuery* queries[R_OCCLUSION_FRAME_SLOTS];
  uint32_t nextRead;  // frame slot + 1; 0 none
  uint64_t lastSampleCount;
};
static_assert(offsetof(GfxOcclusionQuery, lastTraceHit) + sizeof(uint32_t) == R_OCCLUSION_ARCHIVE_BYTES);

void R_InitOcclusionQueries();
void R_CreateOcclusionQueries();
void R_ReleaseOcclusionQueries();
// The slot, or 65535 when none is free (warning 78).
uint16_t R_AllocOcclusionQuery(uint32_t owner, const float* position, int point, float offsetDistance, int reserved);
void R_FreeOcclusionQuery(uint16_t slot);
void R_SetOcclusionQueryPosition(uint16_t slot, const float* position);
float R_GetOcclusionQueryVisibility(uint16_t slot);
bool R_ViewHasOcclusionQueries(uint32_t localClient);
// The "OccQueries" pass body; the view's pass bracket is open.
void R_IssueOcclusionQueries(const GfxViewInfo* view);
// Eased from current toward target by elapsed / fade-in (up) or elapsed / fade-out (down).
float R_ApproachVisibility(float current, float target, int32_t fadeInMs, int32_t fadeOutMs, int32_t elapsedMs);
// The share of a width x height pixel rectangle about the direction's screen point inside the
// view's viewport (the back end's current view).
float R_ScreenRectVisibleFraction(const float* direction, float width, float height);
uint64_t R_ReadOcclusionQueryResult(uint16_t slot, int frameSlot);
void R_TraceOcclusionFallback(uint16_t slot);
void R_ArchiveOcclusionQueries(MemFile* file);
void R_RestoreOcclusionQueries(MemFile* file);
// The slot's record (tests and the sun flare).
const GfxOcclusionQuery* R_GetOcclusionQuery(uint16_t slot);
