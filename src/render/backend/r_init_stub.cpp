#include "render/backend/r_init.h"

// Not built yet: there is no device, so the render thread is not started.
void R_InitRenderer() {}
void R_PreuploadShaders() {}
