#include "render/backend/r_zone.h"

#include <atomic>

// Not built yet: nothing is drawn; a frame ends when the client's screen update runs.
static std::atomic<uint32_t> s_rFrameCount;

void R_NotifyMaterialsChanged() {}
uint32_t R_GetFrameCount() { return s_rFrameCount.load(); }
void R_EndFrame() { s_rFrameCount.fetch_add(1); }
