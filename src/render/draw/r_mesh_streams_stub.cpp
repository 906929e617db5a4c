// Stand-in, not built yet: the stream layouts of the vertex formats; the mesh's one vertex stream
// is bound as stream 0 at its stride.
#include "render/backend/r_backend_data.h"
#include "render/backend/r_state_cache.h"

void R_SetMeshVertexStreams(GfxCmdBufContext context, const GfxMeshBuffer* mesh, uint32_t) {
  R_SetVertexStream(context.cache, 0, mesh->vertexBuffer, mesh->vertexStride, 0);
}
