#include "render/resources/r_staging.h"

// Not built yet: nothing streams textures.
void R_SetStreamingStagingBuffer(void*, void*) {}
