#include "render/frontend/r_world_volumes.h"

// Not built yet: no map gives volumes.
static const GfxWorldVolumes s_worldVolumes = {0, nullptr};

const GfxWorldVolumes* R_GetWorldVolumes() { return &s_worldVolumes; }
