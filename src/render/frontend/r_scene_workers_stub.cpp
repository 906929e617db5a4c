#include "render/frontend/r_scene_workers.h"

// Not built yet: no scene is built, so no scene worker command is queued.
void R_FinishSceneWorkerCmds() {}
