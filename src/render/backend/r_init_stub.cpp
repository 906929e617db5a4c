#include "render/backend/r_init.h"

#include "render/backend/r_dvars.h"

// Not built yet: there is no device, so the render thread is not started; the settings are
// registered so that configuration and the other subsystems find them.
void R_InitRenderer() { R_RegisterDvars(); }
void R_PreuploadShaders() {}
