#pragma once
// What the back end copies to the GPU before a frame's scene passes: the vertices the frame
// streamed into its dynamic vertex buffer (into the buffer's raw twin, which the GPU reads) and the
// frame's constant blocks.

#include <cstdint>

struct GfxBackEndData;
struct GpuBuffer;
struct GpuCommandBuffer;

// A one-dimensional box copy between buffers.
void R_CopyBufferRegion(GpuCommandBuffer* context, GpuBuffer* destination, uint32_t destinationOffset,
                        GpuBuffer* source, uint32_t sourceOffset, uint32_t bytes);
void R_CopyFrameVerticesToGpu(const GfxBackEndData* data);
void R_UploadFrameConstantBlocks(const GfxBackEndData* data);
