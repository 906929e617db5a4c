#pragma once
// The client game's media: the materials, models, tracers and effects its drawing uses, looked
// up once by fixed name, and the effects and shell shocks the server names in configstrings.
// One record per process; clearing it makes the next start-up look everything up again.

struct EffectDef;
struct ImpactFx;
struct Material;
struct SurfaceFx;
struct XModel;

constexpr int CG_COMPASS_PING_KINDS = 25;
constexpr int CG_MEDIA_TRACERS = 4;  // default, enemy, friendly, self
constexpr int CG_MEDIA_FIXED_EFFECTS = 3;
constexpr int CG_MEDIA_THERMAL_BEACON = 0;  // the first fixed effect
constexpr int CG_MEDIA_FLESH_EFFECTS = 5;
// Of the flesh effects: the impact on flesh without blood, a hit on the first-person weapon, and
// the deep-impact perk's.
constexpr int CG_MEDIA_FLESH_NO_BLOOD = 0;
constexpr int CG_MEDIA_FLESH_KNIFE = 1, CG_MEDIA_FLESH_KNIFE_NO_BLOOD = 2;
constexpr int CG_MEDIA_VIEW_MODEL_HIT = 3;
constexpr int CG_MEDIA_DEEP_IMPACT = 4;
constexpr int CG_SHELL_SHOCK_LAST = 15;
// The friend-or-foe box materials, in the media's order.
enum CgFofBoxMaterial {
  CG_FOF_BOX_HOSTILE,
  CG_FOF_BOX_DESIGNATED,
  CG_FOF_BOX_HOSTILE_OBSTRUCTED,
  CG_FOF_BOX_DESIGNATED_OBSTRUCTED,
  CG_FOF_BOX_VEHICLE,
  CG_FOF_BOX_SELF,
  CG_FOF_BOX_MATERIALS
};

struct CgMedia {
  bool hudRegistered;
  bool gameRegistered;
  // The HUD's.
  Material* whiteMaterial;
  Material* nightVision[3];
  Material* defaultMaterial;
  Material* locationSelector;
  Material* fofBoxes[CG_FOF_BOX_MATERIALS];
  Material* objectiveLine;
  Material* ammoPips[5];
  // The match's.
  Material* lagometer;
  Material* killcamHeadIcon;
  const void* tracers[CG_MEDIA_TRACERS];
  Material* thermalTracer;
  Material* hints[2];  // health, friendly
  Material* objective;
  Material* compassPings[CG_COMPASS_PING_KINDS][2];
  Material* hitMarkers[4];
  Material* compassIcons[7];
  Material* grenadeIndicators[5];
  Material* leanHint;
  Material* colorBar;
  Material* talkBalloon;
  XModel* scavengerBag;
  const EffectDef* fixedEffects[CG_MEDIA_FIXED_EFFECTS];
  const ImpactFx* impactEffects;
  const EffectDef* fleshEffects[CG_MEDIA_FLESH_EFFECTS];
  const SurfaceFx* surfaceEffects;
  const EffectDef* heliDust;
  const EffectDef* heliWater;
  Material* nameBackgrounds[4];  // red twice, green twice
};

const CgMedia* CG_GetMedia();

// Start-up step 15: the HUD's materials, once until the media are cleared.
void CG_RegisterHudMaterials();
// Start-up step 33 (the argument is not read): the match's media, ending with the level's
// sounds and lasers. Drops the level when the zones hold no impact or surface effects, or a
// named shell shock cannot be read.
void CG_RegisterGameMaterials(const char* mapName);
// The type's default impact and surface effects (its asset of the empty name); null when the
// zones hold none.
const ImpactFx* CG_FindDefaultImpactEffects();
const SurfaceFx* CG_FindDefaultSurfaceEffects();
const ImpactFx* CG_GetImpactEffects();
// Every material of the HUD list as used in this frame (texture streaming).
void CG_TouchHudMaterials();
// Forgets the media: the zones that held them may unload.
void CG_ClearMedia();
// Not built yet: of the game materials only the voice icons and the level's sound tables.
void CG_RegisterGameMaterials(const char* mapName);
