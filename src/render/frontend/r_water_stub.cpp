#include "render/frontend/r_water.h"

// Not built yet: the water texture keeps what it holds.
void R_UpdateWaterTexture(void*) {}
