#include "render/frontend/r_scene_models.h"

// Not built yet: the scene-model buffers keep no users.
void R_BeginSceneModelAdd() {}
void R_EndSceneModelAdd() {}
