#pragma once
// Drawing every technique of newly loaded materials once, with a tiny mesh into a throwaway
// target, while a loading screen shows: the driver's first-use compile happens there and not in
// the first frames of the map.

#include <cstdint>

struct Material;
struct MaterialTechnique;

constexpr uint32_t R_SHADER_UPLOAD_QUEUE_SIZE = 10624;
constexpr uint32_t R_SHADER_UPLOAD_MAP_NAME_LEN = 64;
constexpr uint32_t R_SHADER_UPLOAD_TIME_NOT_SET = 0xFFFFFFFFu;
// Per-frame budgets (ms): the smaller one while a cinematic is about to start.
constexpr int R_SHADER_UPLOAD_BUDGET_MS = 50;
constexpr int R_SHADER_UPLOAD_CINEMATIC_BUDGET_MS = 15;

// The 32-byte vertex of the dummy meshes and of the 2-D quads.
struct GfxPackedVertex {
  float xyzw[4];
  uint32_t color;
  float texCoord[2];
  uint32_t normal;
};
static_assert(sizeof(GfxPackedVertex) == 32);

void R_PackUploadVertex(GfxPackedVertex* vertex, float x, float y, float z, float w, float nx, float ny, float nz,
                        float s, float t, uint32_t color);
// Three 10-bit fields of truncated (c + 1) x 511.5, c clamped to -1..1; bits 30 and 31 set.
uint32_t R_PackUploadNormal(float nx, float ny, float nz);

void R_ShaderUpload_Init();
// Materials as the asset database links them; "_msaa" ones never.
void R_ShaderUpload_QueueTechset(const Material* material);
void R_ShaderUpload_StartMapLoad(const char* mapName);
void R_ShaderUpload_FinishMapLoad(const char* zoneName);
// The back end's frame begin: spends at most one budget on the queue.
void R_ShaderUpload_Frame();
void R_ShaderUpload_Run();
bool R_ShaderUpload_UploadTechset(const Material* material, int startMs);
// Empties the queue and frees the dummy meshes (the render thread paused first).
void R_ShaderUpload_Stop();
void R_ShaderUpload_SetPaused(bool paused);
bool R_ShaderUpload_IsDone();
// The zone upload's view of the module: everything queued was drawn; the queue emptied; the
// fast-file queueing and mode switched together.
bool R_ShaderUpload_IsDrained();
void R_ShaderUpload_Reset();
void R_ShaderUpload_SetActive(bool on);
float R_ShaderUpload_GetProgress();
bool R_ShaderUpload_IsSpecialTechnique(int technique);
void ShaderUpload_InitializeGeometry();

// Tests: the queue's counts (read, write), refused appends and the technique cursor.
struct GfxShaderUploadCounts {
  uint32_t read, write;
  uint32_t refused;
  uint32_t cursor;
  bool geometry;
};
GfxShaderUploadCounts R_ShaderUpload_GetCountsForTest();
// Tests: the clock the budgets and map-load limits read (null: the system's).
void R_ShaderUpload_SetClockForTest(int (*now)());
