#include "render/backend/r_init.h"

// Not built yet: there is no device and no render thread.
void R_InitRenderer() {}
void R_PauseRenderThread() {}
void R_ResumeRenderThread() {}
int R_SuspendBackgroundScreenUpdate() { return 0; }
void R_ResumeBackgroundScreenUpdate(int) {}
void R_PreuploadShaders() {}
