#include "render/frontend/r_lod.h"

// Not built yet: no view sets the state, so it keeps its neutral values.
R_LodSettings g_lodSettings = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}}, 0, 1.0f};
