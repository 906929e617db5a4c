#include "render/resources/r_shaders.h"

#include <cstring>

#include "database/load/db_records.h"
#include "render/resources/r_buffers.h"

// Not built yet: there is no device; each request is recorded and the object fields stay null.
static void R_NoteShader(const char* kind, void* shader) {
  uint32_t size;
  memcpy(&size, static_cast<uint8_t*>(shader) + 24, 4);
  char name[96];
  const char* asset = DB_GetLoadingXAssetName();
  memcpy(name, asset, strnlen(asset, 64));
  name[strnlen(asset, 64)] = 0;
  strcat(name, kind);
  R_NoteCreation(name, size);
  memset(static_cast<uint8_t*>(shader) + 8, 0, 8);
}

void R_CreateComputeShader(const void*, void* shader) { R_NoteShader(" compute shader", shader); }
void R_CreateVertexShader(const void*, void* shader) { R_NoteShader(" vertex shader", shader); }
void R_CreateHullShader(const void*, void* shader) { R_NoteShader(" hull shader", shader); }
void R_CreateDomainShader(const void*, void* shader) { R_NoteShader(" domain shader", shader); }
void R_CreatePixelShader(const void*, void* shader) { R_NoteShader(" pixel shader", shader); }

void R_CreateZoneImageTexture(const void*, void* image) {
  uint32_t size;
  memcpy(&size, static_cast<uint8_t*>(image) + 36, 4);
  R_NoteCreation("texture", size);
}
