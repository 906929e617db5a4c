/*
 * Answers that no scene is being built, whatever the state.
 */
#include "render/frontend/r_scene.h"

bool R_IsBuildingScene() { return false; }
