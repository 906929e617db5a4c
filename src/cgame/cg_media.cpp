#include "cgame/cg_media.h"

#include "bgame/bg_shellshock.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "client/cl_local.h"
#include "client/cl_transient.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_types.h"
#include "game/g_weapon_name.h"
#include "render/backend/r_model.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"

namespace {

constexpr int CG_HUD_STREAM_MAX = 32;

struct CgMediaGlobals {
  CgMedia media;
  // The HUD materials the zones hold, touched every frame for texture streaming.
  Material* hudStream[CG_HUD_STREAM_MAX];
  int hudStreamCount;
};
CgMediaGlobals s_cgMedia;

const char* const kNightVision[] = {"nightvision_overlay_goggles_grain", "nightvision_grain", "hud_icon_nvg"};
const char* const kFofBoxes[] = {"hud_fofbox_hostile",
                                 "hud_fofbox_designatedhostile",
                                 "hud_fofbox_hostile_obstructed",
                                 "hud_fofbox_designatedhostile_obstructed",
                                 "hud_fofbox_hostile_vehicle",
                                 "hud_fofbox_self"};
static_assert(sizeof(kFofBoxes) / sizeof(kFofBoxes[0]) == CG_FOF_BOX_MATERIALS);
const char* const kHudKillIcons[] = {"killicondied",    "killiconcrush",    "killiconfalling",
                                     "killiconsuicide", "killiconheadshot", "killiconmelee"};
const char* const kAmmoPips[] = {"q7_hud_weapwidget_ammopip_medium", "q7_hud_weapwidget_ammopip_belt",
                                 "q7_hud_weapwidget_ammopip_largea", "q7_hud_weapwidget_ammopip_rpg7",
                                 "q7_hud_weapwidget_ammopip_shell"};
const char* const kGameKillIcons[] = {"killiconmelee", "killiconsuicide", "killiconfalling", "killiconcrush",
                                      "killicondied"};
const char* const kTracers[] = {"defaulttracer", "thicktracer_enemy", "thicktracer_friendly", "thicktracer_self"};
const char* const kCompassPings[CG_COMPASS_PING_KINDS] = {
    "cb_compassping_trz_highlight",      "cb_compassping_trz_vision_cone",
    "cb_compassping_arrow_detected",     "cb_compassping_arrow",
    "cb_compassping_arrow_firing",       "cb_compassping_arrow_chatting",
    "cb_compassping_enemy",              "cb_compassping_enemyfacingdirection",
    "cb_compassping_enemysilenced",      "cb_remotemissile_target_hostile",
    "cb_remotemissile_target_friendly",  "cb_compassping_friendly_grenade",
    "cb_compassping_enemy_grenade",      "cb_compassping_sentry_enemy",
    "cb_compassping_sentry_enemyfiring", "cb_compassping_sentry_friendly",
    "cb_compassping_sentry_friendlyfiring", "compassping_buddy_enemy",
    "compassping_buddy_enemyfiring",     "compassping_buddy_friendly",
    "compassping_buddy_friendlyfiring",  "cb_compassping_jugg_enemy_mp",
    "cb_compassping_jugg_friend_mp",     "cb_compassping_minion_enemy_mp",
    "cb_compassping_minion_friend_mp"};
const char* const kHitMarkers[] = {"hit_direction", "hit_direction_overlay", "hit_direction_stun", "whizby_direction"};
const char* const kCompassIcons[] = {"compassping_portable_radar_sweep", "compassping_exo",
                                     "compassping_grenade",              "compassping_explosion",
                                     "compass_radarline",                "compassping_scrambler_friendly",
                                     "waypoint_dogtags"};
const char* const kGrenadeIndicators[] = {"hud_grenadeicon_mp", "hud_flashbangicon", "hud_grenadethrowback_mp",
                                          "hud_grenadepointer", "hud_offscreenobjectivepointer"};
const char* const kFixedEffects[CG_MEDIA_FIXED_EFFECTS] = {
    "vfx/unique/thermal_beacon_inverted", "vfx/props/american_smoke_grenade_mp", "vfx/code/missile_boost_view"};
const char* const kFleshEffects[CG_MEDIA_FLESH_EFFECTS] = {
    "vfx/weaponimpact/flesh_impact_noblood", "vfx/weaponimpact/flesh_impact_knife",
    "vfx/weaponimpact/flesh_impact_knife_noblood", "vfx/weaponimpact/riotshield_viewmodel_hit",
    "vfx/weaponimpact/perk_deep_impact"};

Material* Mat(const char* name) { return R_RegisterMaterial(name, 0); }

template <int N>
void Mats(const char* const (&names)[N], Material** out) {
  for (int i = 0; i < N; i++) out[i] = Mat(names[i]);
}

// A missing asset is the type's default when the zones hold one, else none: a missing optional
// effect or tracer is skipped.
const void* FindMediaAsset(uint32_t type, const char* name) {
  return DB_FindXAssetHeader(type, name, DB_XAssetExists(type, g_defaultAssetNames[type]) ? 1 : 0);
}

const EffectDef* Effect(const char* name) {
  return static_cast<const EffectDef*>(FindMediaAsset(ASSET_TYPE_FX, name));
}

// The empty name stands for the type's default asset: the zones' asset of either name, null
// when they hold neither (where making a default would be fatal).
const void* FindTypeDefault(uint32_t type) {
  if (const void* header = DB_FindXAssetHeader(type, "", 0)) return header;
  return DB_FindXAssetHeader(type, g_defaultAssetNames[type], 0);
}

// Only what the zones hold streams: a default needs none.
void NoteHudStream(const char* name) {
  auto* material = static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 0));
  if (!material || s_cgMedia.hudStreamCount >= CG_HUD_STREAM_MAX) return;
  s_cgMedia.hudStream[s_cgMedia.hudStreamCount++] = material;
}

// The impact table's rows as the impact code reads them: 60 effects a row, the 53 surfaces then
// the seven variants.
void CopyImpactRows(const ImpactFx* table, CgImpactMedia* out) {
  static_assert(IMPACT_FX_TABLE_COUNT + IMPACT_FX_TABLE2_COUNT == CG_IMPACT_SURFACES);
  static_assert(CG_IMPACT_ROWS <= IMPACT_FX_SURFACES);
  for (int row = 0; row < CG_IMPACT_ROWS; row++) {
    const ImpactFxEntry& entry = table->table[row];
    const EffectDef** dest = &out->effects[row * CG_IMPACT_SURFACES];
    for (int s = 0; s < IMPACT_FX_TABLE_COUNT; s++) dest[s] = entry.effects[s];
    for (int v = 0; v < IMPACT_FX_TABLE2_COUNT; v++) dest[IMPACT_FX_TABLE_COUNT + v] = entry.effects424[v];
  }
}

// The impact sounds by surface of the bullet families, from the level's surface tables of their
// prefixes (the dynamic entities' impacts pair the same types with the same prefixes); no
// table has water forms, so both forms are the one table. A hit on a body (surface 7) that
// others see is the family's flesh hit as heard on someone else, a fatal head shot its own:
// the victim's own forms come with his hit event.
void FillImpactSounds(CgImpactMedia* out) {
  struct FamilyPrefix {
    CgImpactFamily family;
    const char* prefix;
  };
  static const FamilyPrefix kFamilies[] = {{CG_IMPACT_FAMILY_1, "bullet_small"},
                                           {CG_IMPACT_FAMILY_2, "bullet_large"},
                                           {CG_IMPACT_FAMILY_3, "bullet_ap"},
                                           {CG_IMPACT_FAMILY_5, "bulletspray_small"},
                                           {CG_IMPACT_FAMILY_12, "beam_hit"}};
  for (const FamilyPrefix& f : kFamilies) {
    CgImpactSounds& sounds = out->families[f.family];
    for (int s = 0; s < CG_SURFACE_TYPE_COUNT; s++) {
      sounds.bySurface[0][s] = sounds.bySurface[1][s] = CG_GetImpactSurfaceSound(f.prefix, s);
    }
    const CgFleshSounds* flesh = CG_GetFleshImpactSounds(f.prefix);
    sounds.plain = flesh ? flesh->nonPlayer : nullptr;
    sounds.special = flesh ? flesh->nonPlayerFatalHead : nullptr;
  }
}

void RegisterShellShocks(int localClient) {
  for (int i = 1; i <= CG_SHELL_SHOCK_LAST; i++) {
    const char* name = CL_GetConfigstring(localClient, CG_CS_SHELL_SHOCKS + i);
    if (!name || !name[0]) continue;
    if (!BG_LoadShellshockFile(name)) Com_Error(ERR_DROP, "\x1f" "couldn't register shell shock '%s' -- see console\n", name);
    BG_SetShellshockParmsFromSettings(BG_GetShellshockParms(i));
  }
}

}  // namespace

const CgMedia* CG_GetMedia() { return &s_cgMedia.media; }

void CG_RegisterHudMaterials() {
  CgMedia& m = s_cgMedia.media;
  if (m.hudRegistered) return;
  m.hudRegistered = true;
  m.whiteMaterial = Mat("white");
  Mat("net_disconnect");
  Mats(kNightVision, m.nightVision);
  // The renderer's grain materials come with the HUD's, once the renderer found its own.
  if (R_GetCodeDefaultMaterial()) R_RegisterGrainMaterials();
  m.defaultMaterial = Mat("");
  m.locationSelector = Mat("map_location_selector_arrow");
  Mats(kFofBoxes, m.fofBoxes);
  m.objectiveLine = Mat("objective_line");
  for (const char* name : kHudKillIcons) Mat(name);
  Mats(kAmmoPips, m.ammoPips);
  NoteHudStream("white");
  for (const char* name : kNightVision) NoteHudStream(name);
  NoteHudStream("map_location_selector_arrow");
  for (const char* name : kFofBoxes) NoteHudStream(name);
  NoteHudStream("objective_line");
  for (const char* name : kAmmoPips) NoteHudStream(name);
  CG_RegisterOwnerDrawSettings();
}

void CG_RegisterGameMaterials(const char*) {
  CgMedia& m = s_cgMedia.media;
  if (m.gameRegistered) return;
  const int localClient = 0;
  const bool frontEnd = CL_IsFrontEndLevelActive();
  if (!frontEnd) {
    m.lagometer = Mat("lagometer");
    m.killcamHeadIcon = Mat("headiconyouinkillcam");
    for (const char* name : kGameKillIcons) Mat(name);
  }
  for (int i = 0; i < CG_MEDIA_TRACERS; i++) m.tracers[i] = FindMediaAsset(ASSET_TYPE_TRACER, kTracers[i]);
  m.thermalTracer = Mat("gfx_tracer_thermal");
  m.hints[0] = Mat("hint_health");
  m.hints[1] = Mat("hint_friendly");
  if (!frontEnd) {
    m.objective = Mat("objective");
    for (int k = 0; k < CG_COMPASS_PING_KINDS; k++) {
      m.compassPings[k][0] = Mat("");
      m.compassPings[k][1] = Mat(kCompassPings[k]);
    }
    Mats(kHitMarkers, m.hitMarkers);
    Mats(kCompassIcons, m.compassIcons);
  }
  Mats(kGrenadeIndicators, m.grenadeIndicators);
  m.leanHint = Mat("reticle_lean_hint");
  m.colorBar = Mat("hudcolorbar");
  m.talkBalloon = Mat("headicontalkballoon");
  m.scavengerBag = R_RegisterModel("weapon_scavenger_grenadebag");
  CG_RegisterVoiceIcons();
  CG_InitWeaponNames();
  // The weapon models' camouflage materials come from the game's table, read again for each
  // level: a client without a local server has nobody else to read it, the level's zones may
  // bring it, and the cached materials are the last level's; without one the table read before stays.
  if (DB_XAssetExists(ASSET_TYPE_STRINGTABLE, G_CAMO_TABLE_FILE)) G_LoadCamoTable(true);
  CG_RegisterConfigstringEffects(localClient);
  for (int i = 0; i < CG_MEDIA_FIXED_EFFECTS; i++) m.fixedEffects[i] = Effect(kFixedEffects[i]);
  RegisterShellShocks(localClient);
  // A table without its rows (a default the database zero-filled) is no table either.
  m.impactEffects = CG_FindDefaultImpactEffects();
  if (m.impactEffects && !m.impactEffects->table) m.impactEffects = nullptr;
  if (!m.impactEffects) Com_Error(ERR_DROP, "Error reading CSV files in the fx directory to identify impact effects");
  CopyImpactRows(m.impactEffects, CG_GetImpactMedia());
  for (int i = 0; i < CG_MEDIA_FLESH_EFFECTS; i++) m.fleshEffects[i] = Effect(kFleshEffects[i]);
  m.surfaceEffects = CG_FindDefaultSurfaceEffects();
  if (m.surfaceEffects && !m.surfaceEffects->table) m.surfaceEffects = nullptr;
  if (!m.surfaceEffects) Com_Error(ERR_DROP, "Error reading CSV files in the fx directory to identify surface effects");
  m.heliDust = Effect("vfx/treadfx/heli_dust_default");
  m.heliWater = Effect("vfx/treadfx/heli_water_default");
  m.nameBackgrounds[0] = m.nameBackgrounds[1] = Mat("player_name_bg_red");
  m.nameBackgrounds[2] = m.nameBackgrounds[3] = Mat("player_name_bg_green");
  CG_RegisterLevelSounds();
  FillImpactSounds(CG_GetImpactMedia());
  CG_RegisterLasers();
  CG_RegisterLevelEffectDvars();
  DynEnt_RegisterDvars();
  // Set last: a drop part way leaves the flag clear, so the next start-up tries again.
  m.gameRegistered = true;
}

const ImpactFx* CG_FindDefaultImpactEffects() {
  return static_cast<const ImpactFx*>(FindTypeDefault(ASSET_TYPE_IMPACTFX));
}

const SurfaceFx* CG_FindDefaultSurfaceEffects() {
  return static_cast<const SurfaceFx*>(FindTypeDefault(ASSET_TYPE_SURFACEFX));
}

const ImpactFx* CG_GetImpactEffects() { return s_cgMedia.media.impactEffects; }

void CG_TouchHudMaterials() {
  for (int i = 0; i < s_cgMedia.hudStreamCount; i++) DB_StreamTouchMaterial(s_cgMedia.hudStream[i]);
}

void CG_ClearMedia() {
  s_cgMedia = CgMediaGlobals{};
  *CG_GetImpactMedia() = CgImpactMedia{};
}
