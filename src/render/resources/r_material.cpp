// Materials by name: the asset database's record, or its default material, never null.

#include "render/resources/r_material.h"

#include <cstring>

#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/backend/r_backend_services.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

// Before the code materials are found (no renderer, or before its start) the default material
// is a blank record of that name.
Material s_blankDefault = [] {
  Material m{};
  m.info.name = "$default";
  return m;
}();

}  // namespace

Material* R_GetDefaultMaterial() {
  Material* code = R_GetCodeDefaultMaterial();
  return code ? code : &s_blankDefault;
}

// The empty name never reaches the database; any other name gives the database's material of
// that name or the default asset it makes for a name it does not hold. Without the code zone's
// default (a dedicated server, before the renderer starts) there is nothing to copy: every name
// gives the blank default.
Material* R_RegisterMaterial(const char* name, int) {
  if (!name || !name[0] || !R_GetCodeDefaultMaterial()) return R_GetDefaultMaterial();
  Material* material = static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 1));
  return material ? material : R_GetDefaultMaterial();
}

Material* R_FindMaterial(const char* name) {
  if (!R_GetCodeDefaultMaterial()) return R_GetDefaultMaterial();
  Material* material = static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name ? name : "", 1));
  return material ? material : R_GetDefaultMaterial();
}

const char* R_GetMaterialName(const Material* material) { return material->info.name; }

// The same tables as the default material: a default the database made, or a copy of one.
bool R_IsDefaultMaterial(const Material* material) {
  if (!material) return false;
  const Material* fallback = R_GetDefaultMaterial();
  if (material == fallback) return true;
  if (fallback == &s_blankDefault) return false;
  return material->textureTable == fallback->textureTable && material->constantTable == fallback->constantTable &&
         material->techniqueSet == fallback->techniqueSet;
}

bool R_GetMaterialDimensions(const Material* material, int* width, int* height) {
  *width = *height = 0;
  if (!material || material->textureCount != 1 || !material->textureTable) return false;
  uint16_t w = 0, h = 0;
  const bool known = R_GetImageSize(material->textureTable[0].image, &w, &h);
  *width = w;
  *height = h;
  return known;
}

bool R_MaterialHasOnlyTechnique8(const Material* material) {
  const TechSet* set = material ? material->techniqueSet : nullptr;
  if (!set) return true;
  for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
    if (slot != 8 && set->techniques[slot]) return false;
  }
  return true;
}
