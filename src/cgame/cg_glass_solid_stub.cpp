#include "cgame/cg_trace.h"

// Not built yet: the client's glass stays whole.
bool CG_GlassIsSolid(uint32_t) { return true; }
