#include "cgame/cg_media.h"

#include "cgame/cg_level_sounds.h"
#include "cgame/cg_server_handlers.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "render/resources/r_code_materials.h"

namespace {

// The HUD materials the client game keeps: white, night vision, the location selector, the
// friend-or-foe boxes, the objective line and the ammunition pips.
const char* const kHudMaterials[] = {
    "white",
    "nightvision_overlay_goggles_grain",
    "nightvision_grain",
    "hud_icon_nvg",
    "map_location_selector_arrow",
    "hud_fofbox_hostile",
    "hud_fofbox_designatedhostile",
    "hud_fofbox_hostile_obstructed",
    "hud_fofbox_designatedhostile_obstructed",
    "hud_fofbox_hostile_vehicle",
    "hud_fofbox_self",
    "objective_line",
    "q7_hud_weapwidget_ammopip_medium",
    "q7_hud_weapwidget_ammopip_belt",
    "q7_hud_weapwidget_ammopip_largea",
    "q7_hud_weapwidget_ammopip_rpg7",
    "q7_hud_weapwidget_ammopip_shell",
};
constexpr int CG_HUD_MATERIAL_COUNT = static_cast<int>(sizeof(kHudMaterials) / sizeof(kHudMaterials[0]));

struct HudMedia {
  const void* materials[CG_HUD_MATERIAL_COUNT];
  int count;
};
HudMedia s_hudMedia;

}  // namespace

// Looked up again at every start, since a new map's zones may hold other copies. A material the
// zones do not hold is left out: the default material needs no streaming.
void CG_RegisterHudMaterials() {
  // The renderer's grain materials come with the HUD's, once the renderer found its own.
  if (R_GetCodeDefaultMaterial()) R_RegisterGrainMaterials();
  s_hudMedia.count = 0;
  for (const char* name : kHudMaterials) {
    const void* material = DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 0);
    if (material) s_hudMedia.materials[s_hudMedia.count++] = material;
  }
}

void CG_TouchHudMaterials() {
  for (int i = 0; i < s_hudMedia.count; i++) DB_StreamTouchMaterial(s_hudMedia.materials[i]);
}

void CG_ClearMedia() { s_hudMedia = HudMedia{}; }

// The voice icons and the surface, footstep, gear, mantle and fly-by tables the sound system's
// movement sounds read.
void CG_RegisterGameMaterials(const char*) {
  CG_RegisterVoiceIcons();
  CG_RegisterLevelSounds();
}
