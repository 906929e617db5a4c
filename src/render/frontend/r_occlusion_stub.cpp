// Stand-in, not built yet: no occlusion runtime, so the object is null; each request is recorded.
#include "render/frontend/r_occlusion.h"

#include <cstring>

#include "render/resources/r_buffers.h"

void R_BuildOcclusionData(void* field, const void*, uint32_t byteSize) {
  R_NoteCreation("occlusionData", byteSize);
  memset(field, 0, 8);
}
