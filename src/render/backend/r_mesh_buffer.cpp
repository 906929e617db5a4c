/*
 * Manages quad geometry in dynamic vertex and index buffers that stay mapped while they are
 * filled. R_InitMeshBuffer creates and maps the streams; writers then either reserve vertex ranges
 * atomically or write quads at fixed positions. The streams have to be unmapped before a draw
 * reads them, and mapped and reset before they are filled again. The last two functions do the
 * same mapping for the current front-end frame's shared vertex buffer, taking the device lock
 * themselves.
 */
#include "render/backend/r_mesh_buffer.h"

#include <atomic>
#include <cstring>

#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_shader_binding.h"

void R_InitMeshBuffer(GfxMeshBuffer* mesh, uint32_t indexCapacity, uint32_t vertexCount, uint32_t stride) {
  *mesh = {};
  // Set before mapping, because R_MeshHasVertices divides by the stride.
  mesh->vertexStride = stride;
  if (indexCapacity) {
    mesh->indexCapacity = indexCapacity;
    // Indices are 16-bit, so 600 indices take 1200 bytes; indexCapacity itself stays a count of
    // indices.
    mesh->indexBuffer = R_CreateDynamicIndexBuffer(indexCapacity * 2u, "Dynamic Index Buffer");
  }
  if (vertexCount) {
    // Unlike indexCapacity this is in bytes: 100 vertices of stride 32 give 3200.
    mesh->vertexCapacity = vertexCount * stride;
    mesh->vertexBuffer = R_CreateDynamicVertexBuffer(mesh->vertexCapacity, "Dynamic Vertex Buffer");
  }
  R_MapMeshBuffer(mesh);
}

static bool R_MeshHasVertices(const GfxMeshBuffer* mesh) {
  // The stride test comes first to keep a zeroed mesh from dividing by zero.
  return mesh->vertexStride && mesh->vertexCapacity / mesh->vertexStride >= 1;
}

void R_MapMeshBuffer(GfxMeshBuffer* mesh) {
  // A null buffer (no device, or resources off) stays unmapped; writers check the pointers.
  if (R_MeshHasVertices(mesh) && mesh->vertexBuffer)
    mesh->vertices = static_cast<uint8_t*>(R_MapVertexBuffer(nullptr, mesh->vertexBuffer, 0, GPU_MAP_WRITE_DISCARD));
  if (mesh->indexCapacity && mesh->indexBuffer)
    mesh->indices = static_cast<uint16_t*>(R_MapIndexBuffer(nullptr, mesh->indexBuffer, 0, GPU_MAP_WRITE_DISCARD));
}

void R_UnmapMeshBuffer(GfxMeshBuffer* mesh) {
  if (mesh->vertices) {
    R_UnmapBuffer(nullptr, mesh->vertexBuffer);
    mesh->vertices = nullptr;
  }
  // Keeps the address only, since the mapping ends here; a second unmap in a row overwrites it
  // with null.
  mesh->lastIndices = mesh->indices;
  if (mesh->indices) {
    R_UnmapBuffer(nullptr, mesh->indexBuffer);
    mesh->indices = nullptr;
  }
}

void R_ResetMeshBuffer(GfxMeshBuffer* mesh) {
  // Atomic because R_ReserveMeshVertices adds to the same counter; indexCount is a plain store, so
  // no other thread may be using it here.
  std::atomic_ref<uint32_t>(mesh->vertexBytes).store(0, std::memory_order_relaxed);
  mesh->indexCount = 0;
}

void R_FreeMeshBuffer(GfxMeshBuffer* mesh) {
  // A buffer is never released while mapped.
  R_UnmapMeshBuffer(mesh);
  if (R_MeshHasVertices(mesh) && mesh->vertexBuffer) R_ReleaseBuffer(mesh->vertexBuffer);
  if (mesh->indexCapacity && mesh->indexBuffer) R_ReleaseBuffer(mesh->indexBuffer);
  *mesh = {};
}

// One atomic add claims a range, so threads need no lock. With stride 32 and 256 bytes taken,
// asking for 4 vertices moves the counter to 384 and returns first vertex 8.
bool R_ReserveMeshVertices(GfxMeshBuffer* mesh, uint32_t count, uint32_t* firstVertex) {
  uint64_t bytes = uint64_t{count} * mesh->vertexStride;
  if (bytes > mesh->vertexCapacity) bytes = uint64_t{mesh->vertexCapacity} + 1;  // fails without wrapping the counter
  uint32_t old = std::atomic_ref<uint32_t>(mesh->vertexBytes).fetch_add(uint32_t(bytes), std::memory_order_relaxed);
  // A failed claim is not given back, and firstVertex is left unwritten.
  if (uint64_t{old} + bytes > mesh->vertexCapacity) return false;
  *firstVertex = old / mesh->vertexStride;
  return true;
}

// Two triangles sharing the edge between corners 0 and 2; quad 1 gives 7, 4, 6, 6, 4, 5. Indices
// are 16-bit, so q may not exceed 16383, whose last corner is 65535.
static void R_WriteQuadIndices(uint16_t* out, uint32_t q) {
  uint16_t base = uint16_t(4 * q);
  const uint16_t pattern[6] = {3, 0, 2, 2, 0, 1};
  for (int i = 0; i < 6; i++) out[i] = uint16_t(base + pattern[i]);
}

// Layout by byte: position 0 (z 0, w 1), colour 16, texture coordinates 20, packed normal 28.
static void R_SetQuadVertex(uint8_t* out, float x, float y, uint32_t colour, float s, float t) {
  const float zw[2] = {0.0f, 1.0f};
  memcpy(out, &x, 4);
  memcpy(out + 4, &y, 4);
  memcpy(out + 8, zw, 8);
  memcpy(out + 16, &colour, 4);
  memcpy(out + 20, &s, 4);
  memcpy(out + 24, &t, 4);
  memcpy(out + 28, &R_QUAD_PACKED_NORMAL, 4);
}

static void R_WriteQuadVertices(uint8_t* out, float x, float y, float w, float h, float sMin, float tMin, float sMax,
                                float tMax, uint32_t colour) {
  // The corner order has to match the pattern in R_WriteQuadIndices.
  R_SetQuadVertex(out, x, y, colour, sMin, tMin);
  R_SetQuadVertex(out + 32, x + w, y, colour, sMax, tMin);
  R_SetQuadVertex(out + 64, x + w, y + h, colour, sMax, tMax);
  R_SetQuadVertex(out + 96, x, y + h, colour, sMin, tMax);
}

// Fills indices only, without checking the index capacity. The counts are set even when unmapped,
// and the quads' vertices count as reserved: 10 quads of stride 32 set 1280 bytes, so the next
// reservation starts at vertex 40.
void R_BuildQuadIndices(GfxMeshBuffer* mesh, uint32_t quadCount) {
  if (mesh->indices) {
    for (uint32_t q = 0; q < quadCount; q++) R_WriteQuadIndices(mesh->indices + 6 * q, q);
  }
  mesh->indexCount = quadCount * 6;
  mesh->vertexBytes = mesh->vertexStride * quadCount * 4;
}

void R_SetMeshQuad(GfxMeshQuad* quad, float x, float y, float w, float h, float sMin, float tMin, float sMax,
                   float tMax, uint32_t colour) {
  quad->x = x;
  quad->y = y;
  quad->w = w;
  quad->h = h;
  GfxMeshBuffer* mesh = &quad->mesh;
  if (mesh->indices) R_WriteQuadIndices(mesh->indices, 0);
  if (mesh->vertices) R_WriteQuadVertices(mesh->vertices, x, y, w, h, sMin, tMin, sMax, tMax, colour);
  mesh->indexCount = 6;
  mesh->vertexBytes = mesh->vertexStride * 4;
}

void R_WriteMeshQuad(GfxMeshBuffer* mesh, uint32_t q, float x, float y, float w, float h, float sMin, float tMin,
                     float sMax, float tMax, uint32_t colour) {
  if (mesh->indices) R_WriteQuadIndices(mesh->indices + 6 * q, q);
  // The offset uses the fixed quad vertex size and not the mesh's stride, so the mesh must have
  // been made with a stride of 32.
  if (mesh->vertices) R_WriteQuadVertices(mesh->vertices + 4 * R_QUAD_VERTEX_SIZE * q, x, y, w, h, sMin, tMin, sMax, tMax, colour);
}

// The technique type of 2-D and HUD drawing, whose vertices are the 32-byte quad vertices of
// vertex format 0.
constexpr int kQuadTechnique = 8;
constexpr int kQuadVertexFormat = 0;

void R_DrawMeshBufferQuads(GfxCmdBufContext context, const Material* material, const GfxMeshBuffer* mesh,
                           uint32_t quadCount) {
  GfxGpuStateCache* cache = context.cache;
  if (!R_SetupTechnique(cache, material, kQuadTechnique)) return;
  // Stored before R_SetVertexShader, which needs the format to choose the shader.
  cache->vertexFormat = kQuadVertexFormat;
  R_SetupPass(context, 0);
  R_SetVertexShader(cache);
  R_SetPerPrimitiveArgs(context);
  R_SetPerObjectArgs(context);
  R_SetStableArgs(context);
  // The quads' indices and vertices must lie in the mesh's streams.
  if (uint64_t(quadCount) * 6 > mesh->indexCapacity || !R_SetMeshBuffers(context, mesh, quadCount * 4)) return;
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
  R_DrawIndexedPrims(cache, quadCount * 2, 0, 0);
}

void R_DrawMeshBufferQuad(GfxCmdBufContext context, const Material* material, const GfxMeshBuffer* mesh) {
  R_DrawMeshBufferQuads(context, material, mesh, 1);
}

void R_MapFrameVertexBuffer() {
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data || data->skipVertexMapping || !data->dynamicVb || !data->dynamicVb->buffer) return;
  GfxVertexStream* stream = data->dynamicVb;
  R_LockDeviceAnyThread();
  auto* write = static_cast<uint8_t*>(R_MapVertexBuffer(nullptr, stream->buffer, 0, GPU_MAP_WRITE_DISCARD));
  // A misaligned mapping is undone at once; the null pointer then keeps R_UnmapFrameVertexBuffer
  // from unmapping it again.
  if (reinterpret_cast<uintptr_t>(write) & 15) {
    R_UnmapBuffer(nullptr, stream->buffer);
    write = nullptr;
  }
  R_UnlockDevice();
  stream->mapped = write;
  data->vertexWrite = write;
}

void R_UnmapFrameVertexBuffer() {
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data || !data->vertexWrite) return;
  // The write pointer doubles as the mark that the buffer is mapped, so clearing it makes a
  // repeated call do nothing.
  data->vertexWrite = nullptr;
  if (data->skipVertexMapping || !data->dynamicVb) return;
  data->dynamicVb->mapped = nullptr;
  R_LockDeviceAnyThread();
  R_UnmapBuffer(nullptr, data->dynamicVb->buffer);
  R_UnlockDevice();
}
