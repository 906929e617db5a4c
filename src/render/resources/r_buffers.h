#pragma once
// GPU buffers and views the asset database asks for while a zone loads. Each call writes the
// object it makes (or null) into the 8-byte field at `field`, which records may hold at any
// 4-byte boundary.

#include <cstdint>

// A buffer named "%s vertex buffer" after the asset being loaded; null for null data or no device.
void R_CreateVertexBuffer(void* field, const void* data, uint32_t byteSize);
// A buffer of u16 indices named "%s index buffer"; null without a device.
void R_CreateIndexBuffer(void* field, const void* indices, uint32_t indexCount);
// A named buffer from the data; cleared when the data is null.
void R_CreateDataBuffer(void* field, const void* data, uint32_t byteSize, const char* name);
// A named view of the buffer; cleared when the data is null or the size 0.
void R_CreateDataBufferView(void* field, const void* buffer, const void* data, uint32_t byteSize, const char* name);
// A named view over the buffer; cleared when the buffer is null or the size 0.
void R_CreateBufferView(void* field, const void* buffer, uint32_t byteSize, const char* name);
// count 32-byte elements (the back end's R_CreateStructuredBuffer32) into the field; nothing for count 0.
void R_CreateStructuredBufferField(void* field, const void* data, uint32_t count, const char* name);
// A named view over the structured buffer held in bufferField; nothing when it is null.
void R_CreateStructuredBufferView(void* field, const void* bufferField, const char* name);

// Every buffer, view, shader and input layout made for a zone is kept under the index of the zone being
// loaded and released when that zone unloads.
constexpr int R_MAX_ZONE_GPU_OBJECTS = 1 << 16;
struct GpuShader;
struct GpuInputLayout;
void R_KeepZoneShader(GpuShader* shader);
// While one lives on a thread, the objects it keeps go under `zone` instead of the zone being
// loaded: a restore makes objects for assets of zones that loaded long before.
struct RKeepZoneScope {
  explicit RKeepZoneScope(uint16_t zone);
  ~RKeepZoneScope();
  int saved;
};
// The zone whose asset (type, header) is, overridden copies included; 0 for defaults, run-time
// assets and headers the registry does not hold. The caller holds the registry or no zone moves.
uint16_t R_GetAssetZoneIndex(uint32_t type, const void* header);
struct GpuBuffer;
struct GpuView;
void R_KeepZoneBuffer(GpuBuffer* buffer);
// The object into the 8-byte field, kept with the zone being loaded.
void R_StoreZoneBufferField(void* field, GpuBuffer* buffer);
void R_StoreZoneViewField(void* field, GpuView* view);
void R_KeepZoneInputLayout(GpuInputLayout* layout);
// An image asset's texture (its views go with the image's release); forgetting it tells whether
// a zone kept it, so that a default's copy of another image's fields never releases them.
struct GpuTexture;
void R_KeepZoneTexture(GpuTexture* texture);
bool R_ForgetZoneTexture(const GpuTexture* texture);
void R_ReleaseZoneBuffers(uint16_t zoneIndex);
// Every zone's, while the device they were made on still exists (its release).
void R_ReleaseAllZoneBuffers();
int R_GetZoneGpuObjectCount();
// Release the object held in the 8-byte field now, when there is one, and clear the field; a
// zone's object is forgotten by its zone so that the zone's unload does not release it again.
void R_ReleaseBufferObject(void* field);
void R_ReleaseShaderViewObject(void* field);
// The buffer in the 8-byte field replaced by `buffer`, which takes over the old one's zone (the
// loading zone's when the field held none kept by a zone); the old one is released.
struct GpuBuffer;
void R_ReplaceZoneBuffer(void* field, GpuBuffer* buffer);
// A buffer field: released only while a zone keeps it (the device's release may have taken it).
void R_ReleaseZoneBufferField(void* field);
// A shader's or input layout's field: released only when a zone keeps the object (a default's
// copy of another asset's field is cleared alone).
void R_ReleaseShaderField(void* field);
void R_ReleaseInputLayoutField(void* field);

// What the renderer was asked to create, in order (the stand-in's record, for tests).
constexpr int R_CREATION_LOG_CAPACITY = 4096;
struct RCreationRecord {
  char name[96];
  uint64_t bytes;
};
int R_GetCreationLog(const RCreationRecord** records);
void R_ClearCreationLog();
// Adds one request to the record (the other stand-ins of the renderer's loading calls).
void R_NoteCreation(const char* name, uint64_t bytes);
