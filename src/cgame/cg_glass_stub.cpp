#include "cgame/cg_glass.h"

// Not built yet: the client has no live glass pieces, so a frame of them does nothing.
void Glass_RunFrameJob(uint32_t) {}
