#include "render/draw/r_code_mesh.h"

// Not built yet: the streams hold nothing, so no reservation succeeds.
bool R_ReserveCodeMesh(void*, int, int, GfxCodeMeshReservation*) { return false; }
void* R_GetCodeMeshVertex(void*, uint32_t) { return nullptr; }
void R_AddCodeMeshDrawSurf(void*, const GfxCodeMeshSurf*) {}
const float* R_GetCodeMeshViewOrigin(void*) { return nullptr; }
