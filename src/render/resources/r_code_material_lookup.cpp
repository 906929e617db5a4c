#include "render/resources/r_code_materials.h"

#include <cstring>

#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_material_types.h"

// The code materials the passes ask for by name: a loaded zone's material of that name with
// techniques to draw, or, for a name no loaded zone gives, a blank record of the renderer's own
// carrying that name (drawn by the renderer's own programs, and told apart by what the passes
// drew).
namespace {
constexpr int kCodeMaterialCapacity = 256;
constexpr int kCodeMaterialNameSize = 64;
struct CodeMaterialRecords {
  Material materials[kCodeMaterialCapacity];
  char names[kCodeMaterialCapacity][kCodeMaterialNameSize];
  int count;
};
CodeMaterialRecords s_codeMaterials;
}  // namespace

// A material a loaded zone gives under that name with techniques to draw; never a default's
// placeholder, whether the database made it or the code zone holds it for a pass not drawn from
// a zone yet; and never a wait on the database (the back end asks every frame).
static const Material* R_FindZoneCodeMaterial(const char* name) {
  DB_LockRegistryRead();
  const XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, name);
  const Material* material = entry && entry->zoneIndex != 0 ? static_cast<const Material*>(entry->asset.header) : nullptr;
  DB_UnlockRegistryRead();
  TechSet* set = nullptr;
  if (material) memcpy(&set, &material->techniqueSet, sizeof(set));  // zone records are packed
  return set ? material : nullptr;
}

const Material* R_GetCodeMaterial(const char* name) {
  if (!name || strlen(name) >= kCodeMaterialNameSize) return nullptr;
  if (const Material* zoned = R_FindZoneCodeMaterial(name)) return zoned;
  for (int i = 0; i < s_codeMaterials.count; i++) {
    if (strcmp(s_codeMaterials.names[i], name) == 0) return &s_codeMaterials.materials[i];
  }
  if (s_codeMaterials.count == kCodeMaterialCapacity) return nullptr;
  const int i = s_codeMaterials.count++;
  I_strncpy(s_codeMaterials.names[i], name, kCodeMaterialNameSize);
  s_codeMaterials.materials[i].info.name = s_codeMaterials.names[i];
  return &s_codeMaterials.materials[i];
}

bool R_IsCodeMaterial(const Material* material) {
  return material >= s_codeMaterials.materials && material < s_codeMaterials.materials + s_codeMaterials.count;
}
