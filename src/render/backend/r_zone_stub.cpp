// Stand-in, not built yet: the renderer keeps no material state to drop, and its frame counter
// counts the client's screen updates.
#include "render/backend/r_zone.h"

#include <atomic>

static std::atomic<uint32_t> s_rFrameCount;

void R_NotifyMaterialsChanged() {}
uint32_t R_GetFrameCount() { return s_rFrameCount.load(); }
void R_EndFrame() { s_rFrameCount.fetch_add(1); }
