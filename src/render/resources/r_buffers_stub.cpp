/*
 * Stands in for GPU buffer creation with a log. A create call passes a name and a byte count to
 * R_NoteCreation, which appends them to one fixed array, and then zeroes the caller's object
 * field. Names come from the caller or from the asset being loaded. The lock covers appending and
 * clearing; R_GetCreationLog hands out the array itself, so entries added after a clear overwrite
 * those a reader still points at.
 */
#include "render/resources/r_buffers.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "database/load/db_records.h"

// Not built yet: there is no device, so every object is null; each request is recorded.
static struct {
  std::mutex lock;
  RCreationRecord records[R_CREATION_LOG_CAPACITY];
  int count;
} s_rCreations;

void R_NoteCreation(const char* name, uint64_t bytes) {
  std::lock_guard<std::mutex> hold(s_rCreations.lock);
  // A full log drops further requests and keeps the earliest ones.
  if (s_rCreations.count == R_CREATION_LOG_CAPACITY) return;
  RCreationRecord* record = &s_rCreations.records[s_rCreations.count++];
  snprintf(record->name, sizeof(record->name), "%s", name);
  record->bytes = bytes;
}

int R_GetCreationLog(const RCreationRecord** records) {
  *records = s_rCreations.records;
  return s_rCreations.count;
}

void R_ClearCreationLog() {
  std::lock_guard<std::mutex> hold(s_rCreations.lock);
  s_rCreations.count = 0;
}

// Clears the eight bytes of one 64-bit pointer; memset asks no alignment of the field.
static void R_ClearField(void* field) { memset(field, 0, 8); }

static void R_NoteAssetCreation(const char* format, uint64_t bytes) {
  char name[96];
  snprintf(name, sizeof(name), format, DB_GetLoadingXAssetName());
  R_NoteCreation(name, bytes);
}

void R_CreateVertexBuffer(void* field, const void*, uint32_t byteSize) {
  R_NoteAssetCreation("%s vertex buffer", byteSize);
  R_ClearField(field);
}

void R_CreateIndexBuffer(void* field, const void*, uint32_t indexCount) {
  // Two bytes an index, widened before multiplying: 3,000,000,000 indices count as 6,000,000,000
  // bytes instead of wrapping at 32 bits.
  R_NoteAssetCreation("%s index buffer", uint64_t{indexCount} * 2);
  R_ClearField(field);
}

void R_CreateDataBuffer(void* field, const void*, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  R_ClearField(field);
}

void R_CreateDataBufferView(void* field, const void*, const void*, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  R_ClearField(field);
}

void R_CreateBufferView(void* field, const void*, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  R_ClearField(field);
}

void R_CreateStructuredBuffer(void* field, const void*, uint32_t count, const char* name) {
  R_NoteCreation(name, uint64_t{count} * 32);
  R_ClearField(field);
}

void R_CreateStructuredBufferView(void* field, const void*, const char* name) {
  R_NoteCreation(name, 0);
  R_ClearField(field);
}

void R_CreateSubdivCache(void* block) {
  uint32_t size;
  memcpy(&size, block, 4);
  // A block of size zero records nothing and keeps its fields at offsets 8 and 16 as they were.
  if (!size) return;
  uint8_t* at = static_cast<uint8_t*>(block);
  R_NoteCreation("subdivCache", size);
  R_NoteCreation("subdivCacheView", size);
  R_ClearField(at + 8);
  R_ClearField(at + 16);
}
