#include "render/frontend/r_frontend_dvars.h"

#include <cfloat>
#include <climits>

#include "core/config/dvar.h"
#include "render/backend/r_dvar_table.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_view_blocks.h"
#include "render/frontend/r_warnings.h"

// Where the code that reads a variable gives it no domain it is unbounded, and no flags are 0.

// Levels of detail, static-model buckets and the animation chain the renderer drives.
static const RDvarDef s_modelDvarDefs[] = {
    {0x53E4E5E8, DVAR_TYPE_FLOAT, {1}, 1, 4, nullptr, nullptr, 65},  // lod scale
    {0xCFCBD9D9, DVAR_TYPE_FLOAT, {0}, -1000, 0, nullptr, nullptr, 1},  // lod bias
    {0x60D0FE59, DVAR_TYPE_FLOAT, {1}, 1, 4, nullptr, nullptr, 1},  // second lod scale
    {0x763D0498, DVAR_TYPE_FLOAT, {0}, -1000, 0, nullptr, nullptr, 1},  // second lod bias
    {0x1AAC431A, DVAR_TYPE_FLOAT, {0}, 0, 2, nullptr, nullptr, 64},  // lowest lod fov factor
    {0x09086254, DVAR_TYPE_INT, {0}, 0, 5, nullptr, nullptr, 0},  // lowest lod
    {0x2B307120, DVAR_TYPE_INT, {2}, 0, 128, nullptr, nullptr, 0},  // smallest multi bucket
    {0x29EF1FBA, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // multi-instance static models
    {0x3E8CB04C, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // left-hand inverse kinematics
};

// Visibility, portals and cells, the view's depth range and the clear of the frame.
static const char* const s_worldEnum0[] = {"Black", "Unchanged", "White", "Gray", "Visibility Only", nullptr};
static const char* const s_worldEnum1[] = {"never", "dev-only blink", "blink", "steady", "fog color", nullptr};
static const RDvarDef s_worldDvarDefs[] = {
    {0x0FD32BD1, DVAR_TYPE_FLOAT, {0}, 0, FLT_MAX, nullptr, nullptr, 4},  // far plane distance
    {0xFA25EC6C, DVAR_TYPE_FLOAT, {4}, 0.001, 10000, nullptr, nullptr, 68},  // near plane when the scene gives none
    {0xE6655726, DVAR_TYPE_VEC4, {0, 1, 0, 1}, -16, 16, nullptr, nullptr, 4},  // depth ranges A and B
    {0x5E814AE9, DVAR_TYPE_FLOAT, {1}, 0, 1, nullptr, nullptr, 0},  // depth constant
    {0x849AE1AA, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // no cell visible
    {0x667FF7E2, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // every cell visible
    {0x078832AA, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // eye cell alone
    {0x936F6FCE, DVAR_TYPE_INT, {0}, 0, 100, nullptr, nullptr, 4},  // portal count that stops the flood
    {0x7C303758, DVAR_TYPE_INT, {2}, 0, 100, nullptr, nullptr, 4},  // precise portal depth
    {0x8EBF1CA1, DVAR_TYPE_FLOAT, {0.7}, 0, 1, nullptr, nullptr, 1},  // portal rectangle threshold
    {0xE1EED2E9, DVAR_TYPE_FLOAT, {0.02}, 0, 1, nullptr, nullptr, 0},  // small portal area
    {0xBC396C2D, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // always build portal rectangles
    {0x26301160, DVAR_TYPE_INT, {6}, 0, 6, nullptr, nullptr, 0},  // entity visibility queues
    {0x99BB0904, DVAR_TYPE_ENUM, {1}, 0, 0, s_worldEnum0, nullptr, 4},  // lightmap override
    {0x9301309C, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // lightmap lists
    {0x8E228A97, DVAR_TYPE_FLOAT, {8}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 64},  // applied on every world load
    {0x2381AFE7, DVAR_TYPE_ENUM, {0}, 0, 0, s_worldEnum1, nullptr, 0},  // clear mode
    {0x0B797232, DVAR_TYPE_COLOR, {0, 0, 0, 0}, 0, 0, nullptr, nullptr, 0},  // steady clear colour
    {0xD06097D0, DVAR_TYPE_COLOR, {0, 0, 0, 0}, 0, 0, nullptr, nullptr, 0},  // blink clear colour
    {0xC4724D65, DVAR_TYPE_INT, {0}, 0, 2, nullptr, nullptr, 0},  // renderer debug mode
};

// Fog and sky.
static const RDvarDef s_fogDvarDefs[] = {
    {0x48A28030, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // fog
    {0x9AA206C6, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // fog on
    {0x73C61B5D, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // sky fog override
    {0xDD32904D, DVAR_TYPE_FLOAT, {0}, -90, 180, nullptr, nullptr, 0},  // sky fog start angle
    {0x0836D593, DVAR_TYPE_FLOAT, {90}, -90, 180, nullptr, nullptr, 0},  // sky fog end angle
    {0xBAED80D6, DVAR_TYPE_FLOAT, {0}, 0, 1, nullptr, nullptr, 0},  // sky fog intensity
    {0xFA1767E2, DVAR_TYPE_FLOAT, {50}, 0, 1000, nullptr, nullptr, 68},  // sky value
    {0x07EDF243, DVAR_TYPE_FLOAT, {1}, 0, 8, nullptr, nullptr, 68},  // sky value
};

// Dynamic and primary lights, light tweaks, volumetric scatter and the rim light.
static const RDvarDef s_lightDvarDefs[] = {
    {0x49EC49C1, DVAR_TYPE_INT, {8}, 0, 8, nullptr, nullptr, 64},  // dynamic lights, program limit
    {0x559BE264, DVAR_TYPE_INT, {8}, 0, 8, nullptr, nullptr, 1},  // dynamic lights, user limit
    {0x43BF4BF5, DVAR_TYPE_FLOAT, {64}, 0, 96000, nullptr, nullptr, 68},  // light score distance along the view
    {0x98D217E0, DVAR_TYPE_FLOAT, {0.125}, 0, 1, nullptr, nullptr, 68},  // light score pull-back
    {0xE3EDB6E0, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},  // spot shadows
    {0xB8277DA8, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // spot light entity lists
    {0x8236E8D5, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // spot shadow casters
    {0x00F3A55E, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // spot shadow model casters
    {0x085B2051, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // dynamic-light static models need no visibility
    {0x647C6920, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // primary light tweaks, master switch
    {0xA0E23C10, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // primary light tweak override
    {0x53B64E9B, DVAR_TYPE_FLOAT, {1}, 0, 100, nullptr, nullptr, 0},  // primary light diffuse tweak
    {0xDD954D0A, DVAR_TYPE_FLOAT, {1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // primary light specular tweak
    {0x2DC3AA00, DVAR_TYPE_VEC3, {0, 0, 0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // character ambient light
    {0x6BA411F2, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // view-model light tweak override
    {0x1E6E0B89, DVAR_TYPE_FLOAT, {1}, 0, 10, nullptr, nullptr, 0},  // view-model diffuse tweak
    {0xEA7D6008, DVAR_TYPE_FLOAT, {1}, 0, 10, nullptr, nullptr, 0},  // view-model specular tweak
    {0xB3B24D8A, DVAR_TYPE_VEC3, {0, 0, 0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // view-model ambient light
    {0x3E6CB7C2, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // volumetric scatter override
    {0xE295F139, DVAR_TYPE_FLOAT, {1}, 0, 3, nullptr, nullptr, 0},  // scatter linear attenuation
    {0x304FF3B0, DVAR_TYPE_FLOAT, {0}, 0, 10, nullptr, nullptr, 0},  // scatter quadratic attenuation
    {0xEE9F0EC6, DVAR_TYPE_FLOAT, {0.25}, 0, 0.5, nullptr, nullptr, 0},  // scatter angular attenuation
    {0x91A92149, DVAR_TYPE_FLOAT, {0}, 0, 300000, nullptr, nullptr, 0},  // scatter depth attenuation near
    {0x1DCEA03C, DVAR_TYPE_FLOAT, {0}, 0, 300000, nullptr, nullptr, 0},  // scatter depth attenuation far
    {0xF2C235CB, DVAR_TYPE_FLOAT, {100000}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // scatter background distance
    {0x0A45C16B, DVAR_TYPE_VEC3, {0, 0, 0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // scatter colour
    {0xFF0C4A5D, DVAR_TYPE_FLOAT, {15}, -8, 23, nullptr, nullptr, 0},  // scatter exposure
    {0x012B78C1, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // unlit surface HDR scale
    {0x8112D77A, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // lit surface HDR scale
    {0xEA530E34, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 0},  // effects lighting
    {0x4B973C5A, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // rim light override
    {0x4AFE38E8, DVAR_TYPE_FLOAT, {-44.5}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light pitch
    {0xAFA2A9DE, DVAR_TYPE_FLOAT, {-39}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light heading
    {0x433F3163, DVAR_TYPE_VEC3, {0.561, 0.702, 1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light colour
    {0x2DEF973F, DVAR_TYPE_FLOAT, {1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light diffuse intensity
    {0xB080F2CC, DVAR_TYPE_FLOAT, {1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light specular intensity
    {0x87FB226F, DVAR_TYPE_FLOAT, {0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light bias
    {0xB8CABFC1, DVAR_TYPE_FLOAT, {1}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light power
    {0xB1FB2049, DVAR_TYPE_FLOAT, {700}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light falloff far
    {0xED149EA7, DVAR_TYPE_FLOAT, {100}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light falloff near
    {0x21ACA5C3, DVAR_TYPE_FLOAT, {0.25}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // rim light falloff least intensity
};

// Sun and spot shadows and their caches.
static const RDvarDef s_shadowDvarDefs[] = {
    {0xA3D8883E, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 1},  // full sun shadow scale
    {0x42BA32BE, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 64},  // first shadow cache mode allowed
    {0xEC23C6B9, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // sun shadow depth from the box
    {0x7885033D, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 64},  // sun shadow cache allowed
    {0xC8FEBB11, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // sun shadow draw jobs
    {0xACECB73C, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // static caster mask
    {0x76B79CA0, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // per-light lists and prebuilt flood
    {0x3AA3AC7C, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 64},  // cell shadow table rebuild
    {0x7B9B0FCF, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 4},  // sun cells by portals
    {0x163A60EE, DVAR_TYPE_FLOAT, {0}, 0, 1000000, nullptr, nullptr, 0},  // partition centre height
    {0x1172B987, DVAR_TYPE_VEC3, {-6400, -10240, -512}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // depth box minimum
    {0x9FE8DA49, DVAR_TYPE_VEC3, {6400, 10240, 2048}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // depth box maximum
    {0xA730073F, DVAR_TYPE_VEC3, {0, 0, 0}, -FLT_MAX, FLT_MAX, nullptr, nullptr, 0},  // fixed partition centre
    {0x0EC36724, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},  // fixed centre for every partition
};

void R_RegisterModelDvars() { R_RegisterDvarTable(s_modelDvarDefs); }

void R_RegisterWorldDvars() {
  R_RegisterDvarTable(s_worldDvarDefs);
  // Its readers apply it only when it changes, so the first frame must see it changed.
  Dvar_MarkModified(Dvar_FindByHash(R_DVAR_HASH_APPLIED_ON_WORLD_LOAD));
}

void R_RegisterFogDvars() { R_RegisterDvarTable(s_fogDvarDefs); }
void R_RegisterLightDvars() { R_RegisterDvarTable(s_lightDvarDefs); }
void R_RegisterShadowDvars() { R_RegisterDvarTable(s_shadowDvarDefs); }

void R_RegisterFrontEndDvars() {
  R_RegisterLightGridDvars();
  R_RegisterWarningDvars();
  R_RegisterModelDvars();
  R_RegisterWorldDvars();
  R_RegisterFogDvars();
  R_RegisterLightDvars();
  R_RegisterShadowDvars();
  R_RegisterShadowSelectionDvars();
  R_RegisterSunDvars();
  R_RegisterViewBlockDvars();
}

DvarValue R_SettingValue(uint32_t hash, bool defaultValue) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  if (!dvar) return {};
  return defaultValue ? dvar->reset : dvar->current;
}
