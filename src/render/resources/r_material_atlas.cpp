// Flip-book atlas animation of material texture coordinates.

#include <cstdint>

#include "core/config/game_messages.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

// Frames per second of flip-book animation: the setting's default (no setting of its own is
// registered, so it stays at that).
constexpr uint32_t R_MATERIAL_ATLAS_FPS = 15;
constexpr int R_MATERIAL_ATLAS_ROWS_BYTE = 10;  // bytes of the material record
constexpr int R_MATERIAL_ATLAS_COLUMNS_BYTE = 11;

// Written by the main thread and read while it builds 2-D commands: no lock.
uint32_t s_materialTime;

}  // namespace

void R_SetMaterialTime(uint32_t ms) { s_materialTime = ms; }
uint32_t R_GetMaterialTime() { return s_materialTime; }

void R_ApplyMaterialAtlasAnimation(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd) {
  if (!material) return;
  const uint8_t* record = reinterpret_cast<const uint8_t*>(&material->info);
  const uint32_t rows = record[R_MATERIAL_ATLAS_ROWS_BYTE];
  const uint32_t columns = record[R_MATERIAL_ATLAS_COLUMNS_BYTE];
  if ((columns == 1 && rows == 1) || columns == 0 || rows == 0) return;
  const uint32_t period = columns * rows * 1000u / R_MATERIAL_ATLAS_FPS;
  const uint32_t frame = (s_materialTime % period) * R_MATERIAL_ATLAS_FPS / 1000u;
  float u, uScale, v, vScale;
  Com_AtlasCellUV(frame, columns, rows, &u, &uScale, &v, &vScale);
  *sStart = *sStart * uScale + u;
  *sEnd = *sEnd * uScale + u;
  *tStart = *tStart * vScale + v;
  *tEnd = *tEnd * vScale + v;
}

void R_GetMaterialAtlasTexCoords(const Material* material, float* sStart, float* sEnd, float* tStart, float* tEnd) {
  *sStart = 0.0f;
  *sEnd = 1.0f;
  *tStart = 0.0f;
  *tEnd = 1.0f;
  R_ApplyMaterialAtlasAnimation(material, sStart, sEnd, tStart, tEnd);
}
