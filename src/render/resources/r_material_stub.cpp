#include "render/resources/r_material.h"

#include "render/resources/r_buffers.h"

// Not built yet: no quality setting, so the grids stay as loaded.
void R_ReduceMaterialGrid(void*) { R_NoteCreation("grid", 0); }

