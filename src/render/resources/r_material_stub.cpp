#include "render/resources/r_material.h"

#include <cstdio>
#include <cstring>

#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"

// Not built yet: no device; each buffer the material asks for is recorded, its field stays null.
void R_CreateMaterialConstantBuffers(const uint8_t* countField, Material* material) {
  static const char* const kStages[MATERIAL_SHADER_STAGES] = {"vs", "hs", "ds", "ps"};
  MaterialConstantBufferSet* sets;
  memcpy(&sets, &material->constantBufferSets, 8);
  const char* name;
  memcpy(&name, &material->info.name, 8);
  for (uint32_t s = 0; sets && s < *countField; s++) {
    for (int stage = 0; stage < MATERIAL_SHADER_STAGES; stage++) {
      memset(&sets[s].buffers[stage], 0, 8);
      if (!sets[s].dataSize[stage]) continue;
      char text[96];
      snprintf(text, sizeof(text), "%s %s constant buffer", name, kStages[stage]);
      R_NoteCreation(text, sets[s].dataSize[stage]);
    }
  }
}

// Not built yet: no quality setting, so the grids stay as loaded.
void R_ReduceMaterialGrid(void*) { R_NoteCreation("grid", 0); }

