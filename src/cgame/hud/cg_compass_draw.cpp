// The compass's owner-draw ids and the Lua HUD's compass, map and map-icon widgets, and the
// compass materials.

#include <cstring>

#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_ping_markers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_map.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_main.h"

namespace {

// Sends each request for one compass or full-map item to the routine that draws it. The owner-draw
// route picks both the item and the kind from one numeric id and passes the caller's origin on.
// The widget route takes the kind from a mode flag, passes a null origin and hands most routines a
// corners array. The two routes share the same drawing routines, so a change to one of those shows
// in both. Icon materials come from a lazily filled cache that resetting a client's records leaves
// alone.
const char* const kMaterialNames[CG_COMPASS_MAT_COUNT] = {
    "cb_compassping_arrow",
    "cb_compassping_trz_vision_cone",
    "cb_compassping_enemy",
    "cb_compassping_enemyfacingdirection",
    "cb_compassping_jugg_friend_mp",
    "cb_compassping_jugg_enemy_mp",
    "cb_compassping_minion_friend_mp",
    "cb_compassping_minion_enemy_mp",
    "cb_compassping_trz_highlight",
    "cb_remotemissile_target_friendly",
    "cb_remotemissile_target_hostile",
    "cb_compassping_sentry_friendly",
    "cb_compassping_sentry_friendlyfiring",
    "cb_compassping_sentry_enemy",
    "cb_compassping_sentry_enemyfiring",
    "compassping_buddy_friendly",
    "compassping_buddy_friendlyfiring",
    "compassping_buddy_enemy",
    "compassping_buddy_enemyfiring",
    "compassping_portable_radar_sweep",
    "compassping_scrambler_friendly",
    "compass_radarline",
    "map_location_selector_arrow",
};

// One cache for all local clients, indexed by CgCompassMaterialId. The name table must keep the
// enum's order, or an id would fetch another item's icon.
const Material* s_materials[CG_COMPASS_MAT_COUNT];

// A client without an active frame state counts as not being in a killcam.
bool Killcam(int localClient) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  return cg && cg->killCamState != 0;
}

}  // namespace

const Material* CG_CompassMaterial(int id) {
  if (id < 0 || id >= CG_COMPASS_MAT_COUNT) return nullptr;
  // Only a non-null result is remembered; after a null one the next call registers the name again.
  if (!s_materials[id]) s_materials[id] = R_RegisterMaterial(kMaterialNames[id], 7);
  return s_materials[id];
}

// The result tells whether the id is handled here, not whether anything was drawn: a fully faded
// item still returns true.
bool CG_DrawCompassOwnerDraw(int lc, int id, const float* origin, const UIRectDef* rect, const float* color,
                             const Material* material, const FontHandle* font, float textScale, int textStyle) {
  // During a killcam the full-map ids draw nothing but still count as handled. The test stands
  // before the switch so that it covers the whole range at once.
  if (id >= 180 && id <= 194 && Killcam(lc)) return true;
  // Paired labels below share one call because the kind is settled here: 150 draws the player on
  // the compass, 183 on the full map.
  const int kind = id >= 180 ? CG_COMPASS_KIND_FULLMAP : CG_COMPASS_KIND_COMPASS;
  switch (id) {
    case 145:
    case 146:
      // Both ids draw the heading tape; only 145 adds the objective markers and distances.
      CG_DrawCompassTicker(lc, 0, origin, rect, material, color, font, textScale, textStyle, id == 145, nullptr);
      return true;
    case 150:
    case 183:
      CG_DrawCompassPlayer(lc, kind, origin, rect, color, nullptr);
      return true;
    case 151:
    case 180:
      CG_DrawCompassBack(lc, kind, origin, rect, color, material);
      return true;
    case 152:
    case 182:
      CG_DrawCompassObjectives(lc, kind, origin, rect, material, color, nullptr);
      return true;
    case 156:
    case 191:
      CG_DrawCompassPlanes(lc, kind, origin, rect, color, nullptr);
      return true;
    case 157:
    case 192:
      CG_DrawCompassRadarWaves(lc, kind, origin, rect, color);
      return true;
    case 158:
    case 185:
      CG_DrawCompassFriendlies(lc, kind, origin, rect, color, nullptr);
      return true;
    case 159:
    case 181:
      CG_DrawCompassMap(lc, kind, origin, rect, color, nullptr);
      return true;
    // The four grid ids have no full-map partner, and their routines take no kind.
    case 160:
      CG_DrawCompassGridY(lc, origin, rect, font, color, textStyle);
      return true;
    case 161:
      CG_DrawCompassGridX(lc, origin, rect, font, color, textStyle);
      return true;
    case 162:
      CG_DrawCompassGridRows(lc, origin, rect, font, color, textStyle);
      return true;
    case 163:
      CG_DrawCompassGridColumns(lc, origin, rect, font, color, textStyle);
      return true;
    case 165:
    case 189:
      CG_DrawCompassSentries(lc, kind, origin, rect, color, nullptr);
      return true;
    case 166:
      CG_DrawCompassOverlay(lc, rect, color, material);
      return true;
    case 168:
    case 194:
      CG_DrawCompassScramblers(lc, kind, origin, rect, color);
      return true;
    case 175:
    case 188:
      CG_DrawCompassEnemies(lc, kind, origin, rect, color, nullptr);
      return true;
    case 186:
      CG_DrawLocationSelector(lc, origin, rect, color);
      return true;
    case 187:
      CG_DrawCompassBorder(lc, origin, rect, color, material);
      return true;
    default:
      return false;
  }
}

void CG_DrawCompass(int localClient, const UIRectDef* rect, const float (*corners)[2], const Material* material,
                    const float* color, const FontHandle* font, float textScale) {
  // The corners become the tape's warp; with null corners it is drawn as a plain rectangle.
  // Markers are on for this route.
  CG_DrawCompassTicker(localClient, CG_COMPASS_KIND_COMPASS, nullptr, rect, material, color, font, textScale, 0, true,
                       corners);
}

void CG_DrawMinimap(int localClient, int mode, const float* color, const UIRectDef* rect, const Material*,
                    const float (*corners)[2]) {
  CG_DrawCompassMap(localClient, mode ? CG_COMPASS_KIND_FULLMAP : CG_COMPASS_KIND_COMPASS, nullptr, rect, color,
                    corners);
}

// Layers use the compass's owner-draw numbers for both kinds, and the mode alone picks the map:
// friendlies on the full map are layer 158 with a non-zero mode, not 185.
void CG_DrawMinimapIconLayer(int localClient, int layer, int mode, const UIRectDef* rect, const float* color,
                             const float (*corners)[2]) {
  const int kind = mode ? CG_COMPASS_KIND_FULLMAP : CG_COMPASS_KIND_COMPASS;
  switch (layer) {
    // Scramblers and radar waves take no corners, so the array does not reach them.
    case 168:
      CG_DrawCompassScramblers(localClient, kind, nullptr, rect, color);
      break;
    case 157:
      CG_DrawCompassRadarWaves(localClient, kind, nullptr, rect, color);
      break;
    case 152:
      // The null material is the one for the cross lines; objective icons look up their own.
      CG_DrawCompassObjectives(localClient, kind, nullptr, rect, nullptr, color, corners);
      break;
    case 165:
      CG_DrawCompassSentries(localClient, kind, nullptr, rect, color, corners);
      break;
    case 158:
      CG_DrawCompassFriendlies(localClient, kind, nullptr, rect, color, corners);
      break;
    case 175:
      CG_DrawCompassEnemies(localClient, kind, nullptr, rect, color, corners);
      break;
    case 156:
      CG_DrawCompassPlanes(localClient, kind, nullptr, rect, color, corners);
      break;
    case CG_MINIMAP_LAYER_PLAYER:
      CG_DrawCompassPlayer(localClient, kind, nullptr, rect, color, corners);
      break;
    default:
      break;
  }
}

void CG_ResetCompassRecords(int localClient) {
  CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  if (!g) return;
  *g = {};
  // The clear above must come first, since it would wipe these defaults. North has to be a
  // non-zero direction, or every world position would get the same grid coordinates.
  g->level.north[0] = 1.0f;
  g->level.size[0] = g->level.size[1] = CG_COMPASS_DEFAULT_MAP_SIZE;
  CG_ResetCompass();
  CG_ResetPingMarkers(localClient);
}
