/*
 * Copies the frame's streamed vertices and its constant blocks into GPU buffers, each under the
 * device lock. Both uploads return early when there is nothing to send, and both clamp the frame's
 * count to what the storage holds.
 */
#include "render/backend/r_frame_upload.h"

#include <cstring>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"

void R_CopyBufferRegion(GpuCommandBuffer* context, GpuBuffer* destination, uint32_t destinationOffset,
                        GpuBuffer* source, uint32_t sourceOffset, uint32_t bytes) {
  Gpu_CopyBufferRegion(context, destination, destinationOffset, source, sourceOffset, bytes);
}

void R_CopyFrameVerticesToGpu(const GfxBackEndData* data) {
  const GfxVertexStream* stream = data->dynamicVb;
  if (!stream || !stream->used || data->skipVertexMapping || !stream->buffer || !stream->rawBuffer) return;
  const uint32_t bytes = stream->used < stream->capacity ? stream->used : stream->capacity;
  R_LockDevice();
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  // The copy records into the immediate context, so it sits between acquiring and releasing that
  // state, inside the lock.
  R_AcquireGpuState(0, cache);
  R_CopyBufferRegion(cache->context, stream->rawBuffer, 0, stream->buffer, 0, bytes);
  R_ReleaseGpuState(0, cache);
  R_UnlockDevice();
}

void R_UploadFrameConstantBlocks(const GfxBackEndData* data) {
  GfxSubdivRecord* record = data->subdiv;
  if (!record || !data->constantBlockCount) return;
  const uint32_t count = data->constantBlockCount < uint32_t{R_FRAME_CONSTANT_BLOCK_LIMIT}
                             ? data->constantBlockCount
                             : uint32_t{R_FRAME_CONSTANT_BLOCK_LIMIT};
  R_LockDevice();
  for (uint32_t i = 0; i < count; i++) {
    // Buffers are created on first need and kept in the record for reuse. If creation fails, that
    // block is skipped and the rest still upload.
    if (!record->buffers[i]) record->buffers[i] = R_CreateConstantBuffer(R_FRAME_CONSTANT_BLOCK_BYTES, "constant block");
    if (!record->buffers[i]) continue;
    void* out = R_MapVertexBuffer(nullptr, record->buffers[i], 0, GPU_MAP_WRITE_DISCARD);
    // The whole block is written each time, since a discard map does not keep the old contents.
    memcpy(out, record->blocks[i], R_FRAME_CONSTANT_BLOCK_BYTES);
    R_UnmapBuffer(nullptr, record->buffers[i]);
  }
  R_UnlockDevice();
}
