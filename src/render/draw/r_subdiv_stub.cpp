#include "render/draw/r_subdiv.h"

#include "render/resources/r_buffers.h"

// Not built yet: no surface is drawn subdivided; the request is recorded.
void R_SetupSurfaceSubdiv(void*, void*) { R_NoteCreation("subdivision setup", 0); }
