// The ring of materials whose images stream, kept in use while the menus and the Lua UI show
// them: an entry remembered again trades places with the one at the cursor, so that the ring
// holds each material once.
#include <cstring>

#include "database/db_stream.h"
#include "render/resources/r_material_types.h"
#include "ui/menus/ui_context.h"

namespace {
struct MaterialRing {
  const Material* entries[UI_REMEMBERED_MATERIAL_COUNT];
  int cursor;
};
MaterialRing s_ring;

bool HasStreamedImage(const Material* material) {
  for (int i = 0; material->textureTable && i < material->textureCount; i++) {
    const MaterialTextureDef& texture = material->textureTable[i];
    if (texture.kind != MATERIAL_TEXTURE_KIND_GRID && texture.image && texture.image->streamingKind != 0) return true;
  }
  return false;
}
}  // namespace

void UI_RememberMaterial(const Material* material) {
  if (!material || !HasStreamedImage(material)) return;
  for (const Material*& entry : s_ring.entries) {
    if (entry == material) entry = s_ring.entries[s_ring.cursor];
  }
  s_ring.entries[s_ring.cursor] = material;
  s_ring.cursor = (s_ring.cursor + 1) % UI_REMEMBERED_MATERIAL_COUNT;
}

void UI_TouchRememberedMaterials() {
  for (const Material* entry : s_ring.entries) {
    if (entry) DB_StreamTouchMaterial(entry);
  }
}

void UI_ClearRememberedMaterials() { s_ring = MaterialRing{}; }

const Material* UI_GetRememberedMaterial(int index) {
  return index >= 0 && index < UI_REMEMBERED_MATERIAL_COUNT ? s_ring.entries[index] : nullptr;
}
