#pragma once
// The renderer's buffers: creation, mapping and release over the device's buffers, with the
// memory they hold counted by usage and shared buffers counted by reference; the dynamic
// streams that carry the geometry made every frame, and the particle-cloud meshes.

#include <cstdint>

#include "platform/gpu_device.h"

// Usage classes of the memory counters.
enum GfxBufferUsage : int {
  R_BUFFER_USAGE_DEFAULT = 0,
  R_BUFFER_USAGE_IMMUTABLE = 1,
  R_BUFFER_USAGE_DYNAMIC = 2,
  R_BUFFER_USAGE_STAGING = 3,
  R_BUFFER_USAGE_COUNT = 4,
};

constexpr int R_MAX_TRACKED_BUFFERS = 65536;
constexpr uint32_t R_TRANSIENT_VERTEX_BYTES = 0x200000;
constexpr uint32_t R_TRANSIENT_INDEX_CAPACITY = 0x100000;
constexpr uint32_t R_COMPUTE_RAW_BUFFER_BYTES = 0xC00000;
constexpr uint32_t R_FRAME_VERTEX_BUFFER_BYTES = 0x1960000;
constexpr int R_MAX_FRAME_VERTEX_BUFFERS = 3;
constexpr int R_PARTICLE_CLOUD_COUNT = 1024;
constexpr uint32_t R_PARTICLE_VERTEX_SIZE = 20;

struct GfxIndexStream {
  uint32_t used;      // indices
  uint32_t capacity;  // indices
  GpuBuffer* buffer;
  uint16_t* mapped;
};
struct GfxVertexStream {
  uint32_t used;      // bytes
  uint32_t capacity;  // bytes
  GpuBuffer* buffer;
  uint8_t* mapped;
  GpuBuffer* rawBuffer;
  GpuView* rawShaderView;
  GpuView* rawUnorderedView;
};
// A frame's subdivision record: the 256-byte constant blocks the drawing code fills for the frame,
// each uploaded into its own constant buffer before the scene passes (made on its first upload).
constexpr int R_FRAME_CONSTANT_BLOCK_LIMIT = 3472;
constexpr uint32_t R_FRAME_CONSTANT_BLOCK_BYTES = 256;
struct GfxSubdivRecord {
  uint8_t blocks[R_FRAME_CONSTANT_BLOCK_LIMIT][R_FRAME_CONSTANT_BLOCK_BYTES];
  GpuBuffer* buffers[R_FRAME_CONSTANT_BLOCK_LIMIT];
};
struct GfxComputeRawBuffer {
  uint32_t used;
  uint32_t capacity;
  GpuBuffer* buffer;
  GpuView* shaderView;
  GpuView* unorderedView;
};

// Creation (null with the renderer-resource setting off, or when the device makes none).
GpuBuffer* R_CreateBuffer(uint32_t kind, uint32_t bytes, const void* data);
GpuBuffer* R_CreateDynamicIndexBuffer(uint32_t bytes, const char* name);
GpuBuffer* R_CreateDynamicVertexBuffer(uint32_t bytes, const char* name);
// Created and mapped whole with discard; *out is the buffer (null when it could not be mapped).
void* R_CreateMappedDynamicIndexBuffer(GpuBuffer** out, uint32_t bytes, const char* name);
void* R_CreateMappedDynamicVertexBuffer(GpuBuffer** out, uint32_t bytes, const char* name);
GpuBuffer* R_CreateImmutableIndexBuffer(uint32_t bytes, const void* data, const char* name);
GpuBuffer* R_CreateImmutableVertexBuffer(uint32_t bytes, const void* data, const char* name);
// A dynamic constant buffer, its size rounded up to a multiple of 16.
GpuBuffer* R_CreateConstantBuffer(uint32_t bytes, const char* name);
// Immutable buffers of the asset being loaded ("%s index buffer", "%s vertex buffer"); the
// vertex form gives null for null data.
GpuBuffer* R_CreateStaticIndexBuffer(const uint16_t* indices, uint32_t count);
GpuBuffer* R_CreateStaticVertexBuffer(const void* data, uint32_t bytes);
// Views and buffers over loaded data, made whatever the resource setting says: a raw view of
// count 32-bit words (null for no buffer or a count of 0); count 32-byte structured elements
// (null for 0); a structured view from an element on (null without a buffer); an immutable raw
// buffer of the data (null for null data).
GpuView* R_CreateRawShaderView(GpuBuffer* buffer, uint32_t count, const char* name);
GpuBuffer* R_CreateStructuredBuffer32(const void* data, uint32_t count, const char* name);
GpuView* R_CreateStructuredView32(GpuBuffer* buffer, uint32_t firstElement);
GpuBuffer* R_CreateRawBufferFromData(const void* data, uint32_t bytes, const char* name);

// Use. A failed map is fatal.
void* R_MapIndexBuffer(GpuCommandBuffer* context, GpuBuffer* buffer, uint32_t offset, GpuMapMode mode);
void* R_MapVertexBuffer(GpuCommandBuffer* context, GpuBuffer* buffer, uint32_t offset, GpuMapMode mode);
void R_UnmapBuffer(GpuCommandBuffer* context, GpuBuffer* buffer);
uint32_t R_GetBufferSize(const GpuBuffer* buffer);
GfxBufferUsage R_GetBufferUsage(const GpuBuffer* buffer);
// One more reference to a buffer that is shared.
void R_AddBufferReference(GpuBuffer* buffer);
uint32_t R_GetBufferReferences(const GpuBuffer* buffer);
// Releases the buffer whatever its references.
void R_ReleaseBuffer(GpuBuffer* buffer);
// A held object released when present, and its holder cleared.
void R_ReleaseBufferObject(GpuBuffer** buffer);
void R_ReleaseShaderViewObject(GpuView** view);
void R_ReleaseUnorderedViewObject(GpuView** view);
// Drops one reference; the last releases the buffer.
void R_ReleaseTrackedBuffer(GpuBuffer* buffer);
// The device went with every buffer: their records go too.
void R_ForgetAllBuffers();
// Bytes held by the buffers of a usage class.
uint64_t R_GetBufferMemory(GfxBufferUsage usage);

void R_InitDynamicIndexStream(GfxIndexStream* stream, uint32_t capacity);
void R_InitDynamicVertexStream(GfxVertexStream* stream, uint32_t bytes, bool rawViews);
void R_FreeDynamicIndexStream(GfxIndexStream* stream);
void R_FreeDynamicVertexStream(GfxVertexStream* stream);

// Renderer start-up and shutdown.
void R_InitDynamicVertexBufferRing();
void R_ShutdownDynamicVertexBufferRing();
void R_InitDynamicBuffers();
void R_ShutdownDynamicBuffers();
int R_GetFrameVertexBufferRingSize();
GfxVertexStream* R_GetFrameVertexBuffer(int index);
GfxIndexStream* R_GetTransientIndexStream();
GfxVertexStream* R_GetTransientVertexStream();
GfxComputeRawBuffer* R_GetComputeRawBuffer(int index);
GfxSubdivRecord* R_GetSubdivRecord(int index);  // the two records, alternating per frame

// The instanced static-model draws' per-instance streams, mapped with discard for each batch: a
// 64-byte matrix and 16 bytes of data per model, room for capacity models (0 without a device).
constexpr uint32_t R_INSTANCE_BATCH_MODELS = 256;
constexpr uint32_t R_INSTANCE_MATRIX_BYTES = 64;
constexpr uint32_t R_INSTANCE_DATA_BYTES = 16;
struct GfxInstanceBuffers {
  GpuBuffer* matrices;
  GpuBuffer* data;
  uint32_t capacity;
};
const GfxInstanceBuffers* R_GetInstanceBuffers();

// The transient streams: the first index, and the byte offset, of the range written. A block
// that does not fit after what was written starts the stream again at 0.
// The index stream is bound as the context's 16-bit index buffer unless it is already.
struct GfxCmdBufContext;
uint32_t R_AppendIndices(GfxCmdBufContext context, const uint16_t* triangles, uint32_t triangleCount);
uint32_t R_AppendVertices(GfxCmdBufContext context, const void* vertices, uint32_t stride, uint32_t count);
// Called after every present.
void R_ResetTransientIndices();

// The particle clouds: 1024 particles of 4 (cloud) or 8 (spark) 20-byte vertices, nearest first.
struct GfxParticleCloudBuffers {
  GpuBuffer* cloudVerts;
  GpuBuffer* cloudIndices;
  GpuBuffer* sparkIndices;
  GpuBuffer* sparkVerts;
};
void R_InitParticleCloudBuffers();
void R_ShutdownParticleCloudBuffers();
const GfxParticleCloudBuffers* R_GetParticleCloudBuffers();
