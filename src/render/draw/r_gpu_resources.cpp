/*
 * Creates and releases GPU buffers, views and compute-writable textures, and answers two
 * per-layout size lookups. The buffer view creators all go through one helper that derives the
 * element count from the buffer's size. Failures travel as null: a buffer that was not made yields
 * a null view, and releasing a null view does nothing.
 */
#include "render/draw/r_gpu_resources.h"

#include "render/backend/r_dynamic_buffers.h"

namespace {

constexpr uint8_t kLayoutSizeA[R_LAYOUT_SIZE_A_COUNT] = {
    0,  8,  8,  12, 12, 12, 16, 16, 16, 20, 24, 20, 20, 24, 28, 24, 24, 28, 32, 24, 24, 28, 32, 36, 28, 28, 32,
    36, 40, 32, 32, 36, 40, 44, 36, 36, 40, 44, 48, 36, 36, 40, 44, 48, 52, 40, 40, 44, 48, 52, 56, 44, 44, 48,
    52, 56, 60, 48, 48, 52, 56, 60, 64, 52, 52, 56, 60, 64, 68, 44, 44, 48, 52, 56, 60, 64, 48, 48, 52, 56, 60,
    64, 68, 52, 52, 56, 60, 64, 68, 72, 56, 56, 60, 64, 68, 72, 76, 60, 60, 64, 68, 72, 76, 80, 52, 52, 56, 60,
    64, 68, 72, 76, 56, 56, 60, 64, 68, 72, 76, 80, 60, 60, 64, 68, 72, 76, 80, 84, 64, 64, 68, 72, 76, 80, 84,
    88, 68, 68, 72, 76, 80, 84, 88, 92, 60, 60, 64, 68, 72, 76, 80, 84, 88, 64, 64, 68, 72, 76, 80, 84,
};

// Table B as runs of {size, count}.
struct LayoutRun {
  // Both fields are bytes, so neither a size nor a run length can exceed 255.
  uint8_t size, count;
};
constexpr LayoutRun kLayoutRunsB[] = {
    {0, 1},  {8, 3},  {12, 3}, {16, 4}, {20, 4}, {24, 9}, {28, 5}, {32, 5}, {36, 11}, {40, 6}, {44, 6},
    {48, 6}, {52, 6}, {44, 7}, {48, 7}, {52, 7}, {56, 7}, {60, 7}, {52, 8}, {56, 8},  {60, 8}, {64, 8},
    {68, 8}, {60, 9}, {64, 9}, {68, 9}, {72, 9}, {76, 9}, {68, 9}, {72, 9}, {76, 9},  {80, 9}, {84, 9},
    {0, 6},
};

// Expands the runs into a flat table at compile time, so a lookup is a single array read. The runs
// {0, 1}, {8, 3}, {12, 3} fill index 0 with 0, indices 1 to 3 with 8 and indices 4 to 6 with 12.
struct LayoutTableB {
  uint8_t sizes[R_LAYOUT_SIZE_B_COUNT];
  constexpr LayoutTableB() : sizes() {
    int at = 0;
    for (const LayoutRun& run : kLayoutRunsB) {
      for (int i = 0; i < run.count; i++) sizes[at++] = run.size;
    }
  }
};
constexpr int RunTotal() {
  int total = 0;
  for (const LayoutRun& run : kLayoutRunsB) total += run.count;
  return total;
}
// The table starts zeroed, so runs that fell short would silently leave zeros at its end; this
// check turns a miscounted edit into a build error.
static_assert(RunTotal() == R_LAYOUT_SIZE_B_COUNT);
constexpr LayoutTableB kLayoutSizeB;

// The view covers whole elements from the start of the buffer: 100 bytes at 16 per element give 6
// elements, and the last 4 bytes stay outside. An element size of 0, or a buffer smaller than one
// element, gives no view.
GpuView* R_MakeBufferView(GpuViewKind kind, GpuBuffer* buffer, uint32_t elementBytes) {
  if (!buffer) return nullptr;
  const uint32_t elements = R_BufferViewElements(R_GetBufferSize(buffer), elementBytes);
  return elements ? Gpu_CreateBufferView(kind, buffer, 0, elements) : nullptr;
}

}  // namespace

// The usage flag is merged with the constant-buffer kind; the name is accepted but not used.
void R_CreateConstantBufferWithData(uint32_t size, uint32_t usage, const void* data, const char*, GpuBuffer** buffer) {
  *buffer = R_CreateBuffer(GPU_BUFFER_CONSTANT | usage, size, data);
}

void R_CreateDynamicConstantBuffer(uint32_t size, const char* name, GpuBuffer** buffer) {
  *buffer = R_CreateConstantBuffer(size, name);
}

// Requests below R_RAW_BUFFER_MIN_BYTES are raised to it, so asking for 4 bytes makes a buffer of
// 12.
void R_CreateRawBuffer(uint32_t size, uint32_t bindFlags, uint32_t usage, const void* data, const char*,
                       GpuBuffer** buffer) {
  *buffer = R_CreateBuffer(GPU_BUFFER_RAW | bindFlags | usage, size < R_RAW_BUFFER_MIN_BYTES ? R_RAW_BUFFER_MIN_BYTES : size,
                           data);
}

void R_CreateStructuredBuffer(uint32_t count, uint32_t stride, uint32_t bindFlags, uint32_t usage, const void* data,
                              const char*, GpuBuffer** buffer) {
  // The product is taken in 64 bits because 65536 elements of 65536 bytes would wrap to 0 in 32.
  // Results of zero or beyond the 32-bit range give a null buffer.
  const uint64_t bytes = uint64_t{count} * stride;
  *buffer = bytes && bytes <= UINT32_MAX
                ? R_CreateBuffer(GPU_BUFFER_STRUCTURED | bindFlags | usage, static_cast<uint32_t>(bytes), data)
                : nullptr;
}

// The 0 for other formats is what makes the typed view creators return null: it becomes an element
// count of 0 in R_BufferViewElements.
uint32_t R_TypedViewElementBytes(uint32_t format) {
  switch (format) {
    case 2:
    case 3: return 16;
    case 41:
    case 42: return 4;
    default: return 0;
  }
}

// The test for zero also guards the division.
uint32_t R_BufferViewElements(uint32_t byteSize, uint32_t elementBytes) { return elementBytes ? byteSize / elementBytes : 0; }

void R_CreateBufferUav(GpuBuffer* buffer, uint32_t format, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_UNORDERED_ACCESS, buffer, R_TypedViewElementBytes(format));
}
void R_CreateBufferSrv(GpuBuffer* buffer, uint32_t format, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_SHADER_RESOURCE, buffer, R_TypedViewElementBytes(format));
}
// Raw views are counted in 4-byte words, so a 12-byte buffer gives 3 elements.
void R_CreateRawUav(GpuBuffer* buffer, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_UNORDERED_ACCESS, buffer, 4);
}
void R_CreateRawSrv(GpuBuffer* buffer, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_SHADER_RESOURCE, buffer, 4);
}
void R_CreateStructuredUav(GpuBuffer* buffer, uint32_t stride, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_UNORDERED_ACCESS, buffer, stride);
}
void R_CreateStructuredSrv(GpuBuffer* buffer, uint32_t stride, const char*, GpuView** view) {
  *view = R_MakeBufferView(GPU_VIEW_SHADER_RESOURCE, buffer, stride);
}

// Overwrites the record without releasing what it held, so a record in use must go through
// R_ReleaseTexture2DUavSrv first. Any arraySize other than 1 makes an array texture.
void R_CreateTexture2DUavSrv(uint32_t width, uint32_t height, uint32_t arraySize, GpuFormat format, const char*,
                             GfxTexture2DUavSrv* record) {
  *record = {};
  GpuImageDesc desc = {};
  desc.kind = arraySize != 1 ? GPU_IMAGE_2D_ARRAY : GPU_IMAGE_2D;
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.layers = arraySize;
  desc.mipLevels = 1;
  desc.format = format;
  desc.bindFlags = GPU_TEXTURE_SHADER_RESOURCE | GPU_TEXTURE_UNORDERED_ACCESS;
  record->texture = Gpu_CreateImage(&desc, nullptr);
  // On failure the record stays entirely zero, sizes included. The sizes are filled in only when a
  // texture exists, though either view may still be null.
  if (!record->texture) return;
  record->resourceView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, record->texture, format);
  record->unorderedView = Gpu_CreateTextureView(GPU_VIEW_UNORDERED_ACCESS, record->texture, format);
  record->width = width;
  record->height = height;
  record->arraySize = arraySize;
}

// The pointer is cleared after the release, so calling this twice on the same field is harmless.
void R_ReleaseView(GpuView** view) {
  if (*view) Gpu_ReleaseView(*view);
  *view = nullptr;
}

// The views go before the texture they were made over, and the record is then zeroed so that it
// can be released again or refilled.
void R_ReleaseTexture2DUavSrv(GfxTexture2DUavSrv* record) {
  R_ReleaseView(&record->unorderedView);
  R_ReleaseView(&record->resourceView);
  if (record->texture) Gpu_ReleaseTexture(record->texture);
  *record = {};
}

void R_ReleaseBufferAndView(GfxBufferAndView* owner) {
  R_ReleaseBufferObject(&owner->buffer);
  R_ReleaseView(&owner->view);
}

// Indices outside the table, negative ones included, read as size 0.
uint8_t R_LayoutSizeA(int index) { return index >= 0 && index < R_LAYOUT_SIZE_A_COUNT ? kLayoutSizeA[index] : 0; }
uint8_t R_LayoutSizeB(int index) { return index >= 0 && index < R_LAYOUT_SIZE_B_COUNT ? kLayoutSizeB.sizes[index] : 0; }
