#include "render/backend/r_background.h"

// Not built yet: no loading screen to keep drawn.
void R_BeginBackgroundScreenUpdate() {}
void R_EndBackgroundScreenUpdate() {}
