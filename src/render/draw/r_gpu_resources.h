#pragma once
// Small wrappers over the device for the compute and drawing code: constant, raw, structured and
// typed buffers and their views, 2-D textures readable and writable by compute shaders, their
// release, and the per-layout size tables the light constants read. A failed creation leaves the
// output null; the caller then draws or dispatches without the object.

#include <cstdint>

#include "platform/gpu_device.h"

// A 2-D texture (or 2-D array) with its resource and unordered-access views.
struct GfxTexture2DUavSrv {
  GpuTexture* texture;
  GpuView* resourceView;
  GpuView* unorderedView;
  uint32_t width, height, arraySize;
};

// A buffer and the one view made over it.
struct GfxBufferAndView {
  GpuBuffer* buffer;
  GpuView* view;
};

constexpr int R_LAYOUT_SIZE_A_COUNT = 160;
constexpr int R_LAYOUT_SIZE_B_COUNT = 240;
constexpr uint32_t R_RAW_BUFFER_MIN_BYTES = 12;

// usage is GPU_BUFFER_DYNAMIC, GPU_BUFFER_IMMUTABLE or 0 (device memory); bindFlags the other
// GPU_BUFFER_* kinds. Names are debugging labels.
void R_CreateConstantBufferWithData(uint32_t size, uint32_t usage, const void* data, const char* name,
                                    GpuBuffer** buffer);
void R_CreateDynamicConstantBuffer(uint32_t size, const char* name, GpuBuffer** buffer);
void R_CreateRawBuffer(uint32_t size, uint32_t bindFlags, uint32_t usage, const void* data, const char* name,
                       GpuBuffer** buffer);
void R_CreateStructuredBuffer(uint32_t count, uint32_t stride, uint32_t bindFlags, uint32_t usage, const void* data,
                              const char* name, GpuBuffer** buffer);
// Typed views: formats 2 and 3 (four 32-bit components) and 41 and 42 (one); any other leaves null.
void R_CreateBufferUav(GpuBuffer* buffer, uint32_t format, const char* name, GpuView** view);
void R_CreateBufferSrv(GpuBuffer* buffer, uint32_t format, const char* name, GpuView** view);
void R_CreateRawUav(GpuBuffer* buffer, const char* name, GpuView** view);
void R_CreateRawSrv(GpuBuffer* buffer, const char* name, GpuView** view);
// Stride 0 leaves null.
void R_CreateStructuredUav(GpuBuffer* buffer, uint32_t stride, const char* name, GpuView** view);
void R_CreateStructuredSrv(GpuBuffer* buffer, uint32_t stride, const char* name, GpuView** view);
void R_CreateTexture2DUavSrv(uint32_t width, uint32_t height, uint32_t arraySize, GpuFormat format, const char* name,
                             GfxTexture2DUavSrv* record);
// Bytes per element of a typed buffer view's format, 0 for a format the views do not take.
uint32_t R_TypedViewElementBytes(uint32_t format);
// Elements a view of that kind covers over a buffer of byteSize (0 without an element size).
uint32_t R_BufferViewElements(uint32_t byteSize, uint32_t elementBytes);

void R_ReleaseView(GpuView** view);
void R_ReleaseTexture2DUavSrv(GfxTexture2DUavSrv* record);
void R_ReleaseBufferAndView(GfxBufferAndView* owner);
template <typename T>
void R_ClearPtr(T** p) {
  *p = nullptr;
}

uint8_t R_LayoutSizeA(int index);
uint8_t R_LayoutSizeB(int index);
