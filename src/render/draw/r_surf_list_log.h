#pragma once
// What the list executor was given, in order (for tests while it records instead of drawing).

#include <atomic>
#include <cstdint>

struct GfxDrawList;
struct GpuCommandBuffer;

struct GfxSurfListRecord {
  const GfxDrawList* record;
  uint32_t executor;  // 0 surf list, 1 lit surf list, 2 decal, 3 trans
  uint32_t passKind;
  uint32_t drawFlags;
  uint32_t target;  // the bound single target, R_RENDERTARGET_NONE with a suite
  uint32_t suite;
  GpuCommandBuffer* context;
};
constexpr int R_SURF_LIST_LOG_CAPACITY = 256;
int R_GetSurfListLog(const GfxSurfListRecord** records);
void R_ClearSurfListLog();
