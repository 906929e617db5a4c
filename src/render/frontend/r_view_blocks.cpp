/*
 * Gathers one view's rendering values into GfxViewBlocks, taking each group either from the scene
 * definition or, when its override is on, from the settings. R_SetupViewBlocks runs the group
 * functions in order; tone mapping has to come before film, because R_SetupFilm ends by building
 * the exposure curve from the tone values. R_SetupViewTonemap and R_SetupViewVeil then turn the
 * finished blocks into the structures kept in GfxViewInfo, so they need the blocks filled first.
 * R_SetViewBlockDefaults works the other way, writing the settings' starting values into a scene
 * definition. The scene definition holds its groups as raw bytes, so they are moved with memcpy
 * under size checks.
 */
#include "render/frontend/r_view_blocks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "render/backend/r_dvar_table.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"
#include "render/resources/post/r_sss.h"

namespace {

constexpr uint32_t R_DVAR_HASH_SKY_OVERRIDE = 0x2080DA44;
constexpr uint32_t R_DVAR_HASH_SKY_VALUE = 0xBDA0CDD5;
constexpr uint32_t R_DVAR_HASH_SKY_FURTHER[2] = {0xFA1767E2, 0x07EDF243};

constexpr uint32_t R_DVAR_HASH_TONE_OVERRIDE = 0x307544A6;
constexpr uint32_t R_DVAR_HASH_TONE_OP = 0x17CAE392;
constexpr uint32_t R_DVAR_HASH_TONE_SWITCHES[3] = {0x04A20065, 0xDDAD0983, 0x41ACA818};
constexpr uint32_t R_DVAR_HASH_TONE_WHITE[5] = {0x329E738B, 0xC7BB2C0D, 0xA764D6B1, 0x0B7C41FC, 0xE5F0390D};
constexpr uint32_t R_DVAR_HASH_TONE_CURVE[5] = {0xC4A5221D, 0x7A92F215, 0xFDB5511A, 0xB6675DD4, 0xD1C22694};
constexpr uint32_t R_DVAR_HASH_TONE_COEFFICIENTS[8] = {0xBD320E15, 0x1D536CC1, 0x880103DF, 0xB0417920,
                                                       0xF3E72334, 0xC7885FBA, 0x9089753E, 0xB740DB60};
constexpr uint32_t R_DVAR_HASH_TONE_SCALE = 0xD5049B55;
constexpr uint32_t R_DVAR_HASH_TONE_STOPS = 0x46F2937D;
constexpr uint32_t R_DVAR_HASH_TONE_ON = 0xBE9F3EB1;

constexpr uint32_t R_DVAR_HASH_EXPOSURE_OVERRIDE = 0x3E6CB7C2;
constexpr uint32_t R_DVAR_HASH_EXPOSURE_ON = 0x58193356;
constexpr uint32_t R_DVAR_HASH_EXPOSURE_VALUES[6] = {0xE295F139, 0x304FF3B0, 0xEE9F0EC6,
                                                     0x91A92149, 0x1DCEA03C, 0xF2C235CB};
constexpr uint32_t R_DVAR_HASH_EXPOSURE_COLOUR = 0x0A45C16B;
constexpr uint32_t R_DVAR_HASH_EXPOSURE_STOPS = 0xFF0C4A5D;

constexpr uint32_t R_DVAR_HASH_BLOCK_C_OVERRIDE = 0x6BA411F2;
constexpr uint32_t R_DVAR_HASH_BLOCK_C_VALUES[2] = {0x1E6E0B89, 0xEA7D6008};
constexpr uint32_t R_DVAR_HASH_BLOCK_C_VECTOR = 0xB3B24D8A;
constexpr uint32_t R_DVAR_HASH_BLOCK_S_MASTER = 0x647C6920;
constexpr uint32_t R_DVAR_HASH_BLOCK_S_OVERRIDE = 0xA0E23C10;
constexpr uint32_t R_DVAR_HASH_BLOCK_S_VALUES[2] = {0x53B64E9B, 0xDD954D0A};
constexpr uint32_t R_DVAR_HASH_BLOCK_S_VECTOR = 0x2DC3AA00;

constexpr uint32_t R_DVAR_HASH_BLOCK_D_MODE = 0x93129458;
constexpr uint32_t R_DVAR_HASH_BLOCK_D_QUALITY = 0x92610810;
constexpr uint32_t R_DVAR_HASH_FEATURE_LEVEL = 0x4A2D6B61;
constexpr uint32_t R_DVAR_HASH_SCENE_BLOCK_D = 0x58E082E5;
constexpr uint32_t GFX_FRAME_BLOCK_D_OFF = 32;
constexpr int GFX_BLOCK_D_ON = 1;
constexpr int GFX_BLOCK_D_FORCE_DISABLE = 2;
// The "On" values in order; 0 marks a slot that no setting fills (the post code's two values,
// the unnamed angle and the two zeros), 1 the constant 1.0.
constexpr uint32_t GFX_BLOCK_D_CONSTANT_ONE = 1;
constexpr uint32_t R_DVAR_HASH_BLOCK_D_VALUES[GFX_BLOCK_D_VALUES] = {
    0x54A02C66, 0x20C0B129, 0xDED03624, 0xB2477B8B, 0x4C53F161, 0xF0F8FD4E, 0x4209E975, 0xCFE09D08,
    0,          0,          0x67EB2F09, 0,          0,          0,          0x3BDFBC2F, 0xE306A8AB,
    0xF746496A, 0x63D95440, 0x02C0FEA9, GFX_BLOCK_D_CONSTANT_ONE, 0x232AC0A2, 0xDDD75E4B};

constexpr uint32_t R_DVAR_HASH_HAZE_OVERRIDE = 0x17C4711C;
constexpr uint32_t R_DVAR_HASH_HAZE_ON = 0x15CE2988;
constexpr uint32_t R_DVAR_HASH_FOG_SWITCH = 0xBF5836E6;
constexpr uint32_t R_DVAR_HASH_HAZE_VALUES[2] = {0x5CF42335, 0x8D8B11D3};
constexpr uint32_t R_DVAR_HASH_SECOND_HAZE_ON = 0x94A3D21B;
constexpr uint32_t R_DVAR_HASH_SECOND_HAZE_A = 0x0EE541AB;
constexpr uint32_t R_DVAR_HASH_SECOND_HAZE_B = 0xB684A3CC;
constexpr uint32_t R_DVAR_HASH_SECOND_HAZE_SWITCH = 0x0683EB87;
constexpr uint32_t R_DVAR_HASH_SECOND_HAZE_C = 0x3E2B8180;

constexpr uint32_t R_DVAR_HASH_FILM_OVERRIDE = 0xB460D96C;
constexpr uint32_t R_DVAR_HASH_FILM_ENABLE = 0x43946F25;
constexpr uint32_t R_DVAR_HASH_FILM_VALUES[4] = {0x0AAE4DCD, 0x50BF6B86, 0x53526679, 0x2969B5A5};
constexpr uint32_t R_DVAR_HASH_FILM_INVERT = 0x4A53348E;
constexpr uint32_t R_DVAR_HASH_FILM_TINTS[3] = {0xEB5AAD8F, 0x3BFACB8E, 0xFA2D0F05};
constexpr uint32_t R_DVAR_HASH_FILM_CONTRAST_BLEND = 0xAF58BDEB;
constexpr uint32_t R_DVAR_HASH_FILM_GAIN_SCALE = 0x48045574;
constexpr uint32_t R_DVAR_HASH_FILM_LIFT_ADD = 0x370C36DF;
constexpr uint32_t R_DVAR_HASH_FILM_THREE_TINT = 0x9B8DB4A0;

constexpr uint32_t R_DVAR_HASH_VEIL_WEIGHTS[2] = {0x8F9C12F9, 0x22F4D58A};
constexpr uint32_t R_DVAR_HASH_VEIL_RADIUS_SCALES[2] = {0x4C20E779, 0xDF79AA0A};
constexpr uint32_t R_DVAR_HASH_VEIL_RADIUS = 0xC146DDF8;
constexpr uint32_t R_DVAR_HASH_VEIL_PLACEMENT = 0x3E613F80;
constexpr uint32_t R_DVAR_HASH_VEIL_QUALITY = 0xA386EF0D;
constexpr uint32_t R_DVAR_HASH_VEIL_FILTER = 0x60E80AEC;

constexpr uint32_t R_DVAR_HASH_PREPASS = 0xA42A64D5;
constexpr uint32_t R_DVAR_HASH_TWELVE_LIGHTMAP_LISTS = 0x9301309C;
constexpr uint32_t R_DVAR_HASH_DRAW_FLAG = 0xDB441A69;
constexpr int GFX_PREPASS_NONE = 0;
constexpr int GFX_PREPASS_NEAR = 1;

// A setting that is not found gives a zero vector, so out is written in full either way.
void R_GetVec3(uint32_t hash, float* out) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  for (int k = 0; k < 3; k++) out[k] = dvar ? dvar->current.vector[k] : 0.0f;
}

// 0 and 1 are markers from the block D table, not hashes, and must be caught before the lookup.
float R_FloatOrConstant(uint32_t hash) {
  if (hash == 0) return 0.0f;
  if (hash == GFX_BLOCK_D_CONSTANT_ONE) return 1.0f;
  return Dvar_GetFloatByHash(hash);
}

// Blocks C and S: two values, then a vector.
void R_TakeValuesAndVector(const uint32_t (&values)[2], uint32_t vector, float* out) {
  out[0] = Dvar_GetFloatByHash(values[0]);
  out[1] = Dvar_GetFloatByHash(values[1]);
  R_GetVec3(vector, &out[2]);
}
// The scene keeps these as raw bytes: 8 for the two floats and 12 for the vector. They land in the
// same five-float layout that R_TakeValuesAndVector writes, so out needs room for five.
void R_CopyValuesAndVector(const uint8_t (&values)[8], const uint8_t (&vector)[12], float* out) {
  std::memcpy(&out[0], values, sizeof(values));
  std::memcpy(&out[2], vector, sizeof(vector));
}

// The pair (0, 1) is the neutral one that shows nothing. Moving either value is enough: (0, 0.8)
// shows, and so does (0.1, 1).
bool R_HazeShows(float a, float b) { return a > 0.0f || b < 1.0f; }

// Settings the view blocks read that no other group registers.
const char* const s_blockDQualities[] = {"Low", "Med", "High", nullptr};
// Apart from the last row, these hashes repeat values used by the constants above, so a changed
// hash has to be changed in both places.
const RDvarDef s_viewBlockDvarDefs[] = {
    {0xD5049B55, DVAR_TYPE_FLOAT, {1}, 1, 8, nullptr, nullptr, 0},  // exposure curve divisor
    {0x92610810, DVAR_TYPE_ENUM, {2}, 0, 0, s_blockDQualities, nullptr, 4},  // block D quality
    {0x67EB2F09, DVAR_TYPE_FLOAT, {5}, 0, 360, nullptr, nullptr, 0},  // block D angle
    {0x94A3D21B, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 68},  // second haze
    {0x0EE541AB, DVAR_TYPE_FLOAT, {0.6}, 0.33, 8, nullptr, nullptr, 0},
    {0xB684A3CC, DVAR_TYPE_FLOAT, {10}, 0.001, 1000, nullptr, nullptr, 0},
    {0x0683EB87, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 0},
    {0x3E2B8180, DVAR_TYPE_FLOAT, {25}, 0.001, 1000, nullptr, nullptr, 0},
    {0x1E1DF8BF, DVAR_TYPE_BOOL, {0}, 0, 0, nullptr, nullptr, 4},  // no subsurface lists
};

}  // namespace

// Until this has run, the settings in the table are missing. That is why the readers of toneScale
// guard against 0.
void R_RegisterViewBlockDvars() { R_RegisterDvarTable(s_viewBlockDvarDefs); }

// A prepass setting of 0 or 1 leaves the lightmap prepass out, and any other value leaves both
// exclusion flags clear. Forcing the prepass lifts only GFX_SCENE_NO_PREPASS: setting 0 with
// forcePrepass still gives GFX_SCENE_NO_LIGHTMAP_PREPASS, together with GFX_SCENE_FORCED_PREPASS.
uint8_t R_SceneFlagsByte(bool forcePrepass, bool subsurface) {
  const int prepass = Dvar_GetIntByHash(R_DVAR_HASH_PREPASS);
  uint8_t flags = 0;
  if (prepass == GFX_PREPASS_NONE && !forcePrepass) flags |= GFX_SCENE_NO_PREPASS;
  if (prepass == GFX_PREPASS_NONE || prepass == GFX_PREPASS_NEAR) flags |= GFX_SCENE_NO_LIGHTMAP_PREPASS;
  if (forcePrepass) flags |= GFX_SCENE_FORCED_PREPASS;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_TWELVE_LIGHTMAP_LISTS)) flags |= GFX_SCENE_TWELVE_LIGHTMAP_LISTS;
  // The scattering debug view leaves the subsurface lists out.
  if (R_SSSDebugView()) flags |= GFX_SCENE_NO_SUBSURFACE;
  // Independent of the flag above: a subsurface view under the scattering debug view carries both.
  if (subsurface) flags |= GFX_SCENE_SUBSURFACE;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DRAW_FLAG)) flags |= GFX_SCENE_DRAW_FLAG;
  return flags;
}

// Only the first value can come from the scene; the further two are read from settings whether or
// not the override is on.
void R_SetupViewSky(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  if (Dvar_GetBoolByHash(R_DVAR_HASH_SKY_OVERRIDE)) {
    out->sky[0] = Dvar_GetFloatByHash(R_DVAR_HASH_SKY_VALUE);
  } else {
    std::memcpy(&out->sky[0], sceneParms->def.sky, sizeof(float));
  }
  for (int k = 0; k < 2; k++) out->sky[1 + k] = Dvar_GetFloatByHash(R_DVAR_HASH_SKY_FURTHER[k]);
}

// The tone-mapping and haze blocks the override settings give: their values now, or the values
// they start with.
static void R_ToneMappingFromDvars(bool defaults, GfxToneMappingBlock* t) {
  *t = {};
  // Stored unchecked; R_SetupViewTonemap replaces an operator outside the known range when it
  // builds the view's settings.
  t->op = R_SettingValue(R_DVAR_HASH_TONE_OP, defaults).integer;
  for (int k = 0; k < 3; k++) t->switches[k] = R_SettingValue(R_DVAR_HASH_TONE_SWITCHES[k], defaults).enabled ? 1 : 0;
  for (int k = 0; k < 5; k++) t->white[k] = R_SettingValue(R_DVAR_HASH_TONE_WHITE[k], defaults).value;
  for (int k = 0; k < 5; k++) t->curve[k] = R_SettingValue(R_DVAR_HASH_TONE_CURVE[k], defaults).value;
  for (int k = 0; k < 8; k++) t->coefficients[k] = R_SettingValue(R_DVAR_HASH_TONE_COEFFICIENTS[k], defaults).value;
}

static void R_HazeFromDvars(bool defaults, GfxHazeBlock* h) {
  *h = {};
  h->values[0] = R_SettingValue(R_DVAR_HASH_HAZE_VALUES[0], defaults).value;
  h->values[1] = R_SettingValue(R_DVAR_HASH_HAZE_VALUES[1], defaults).value;
  // This is the bare switch. R_SetupHaze later clears it when fog is off or the two values are
  // neutral.
  h->on = R_SettingValue(R_DVAR_HASH_HAZE_ON, defaults).enabled ? 1 : 0;
}

// Uses the values the settings start with, not their current ones, so changing a setting at run
// time does not alter these defaults. Only sky, tone mapping and haze are written; the other
// groups in def keep what they had.
void R_SetViewBlockDefaults(GfxSceneDef* def) {
  const float sky = R_SettingValue(R_DVAR_HASH_SKY_VALUE, true).value;
  std::memcpy(def->sky, &sky, sizeof(sky));
  GfxToneMappingBlock t;
  R_ToneMappingFromDvars(true, &t);
  // The block is copied byte for byte into the scene's array and read back the same way by
  // R_SetupToneMapping, so a field added to one side alone must fail to compile.
  static_assert(sizeof(t) == sizeof(def->toneMapping));
  std::memcpy(def->toneMapping, &t, sizeof(t));
  GfxHazeBlock h;
  R_HazeFromDvars(true, &h);
  static_assert(sizeof(h) == sizeof(def->haze));
  std::memcpy(def->haze, &h, sizeof(h));
}

void R_SetupToneMapping(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  GfxToneMappingBlock& t = out->toneMapping;
  static_assert(sizeof(t) == sizeof(sceneParms->def.toneMapping));
  if (Dvar_GetBoolByHash(R_DVAR_HASH_TONE_OVERRIDE)) {
    R_ToneMappingFromDvars(false, &t);
  } else {
    std::memcpy(&t, sceneParms->def.toneMapping, sizeof(t));
  }
  // Applies to override values as well as the scene's. This entry becomes the adaptation speed in
  // R_SetupViewTonemap.
  if (sceneParms->def.toneSwitch == 0) t.white[4] = 0.0f;
  // These three have no counterpart taken from the scene, so they follow the settings even without
  // the override. The scale and stops feed R_SetupExposureCurve later.
  out->toneScale = Dvar_GetFloatByHash(R_DVAR_HASH_TONE_SCALE);
  out->toneStops = Dvar_GetFloatByHash(R_DVAR_HASH_TONE_STOPS);
  out->toneOn = Dvar_GetBoolByHash(R_DVAR_HASH_TONE_ON) ? 1 : 0;
}

void R_SetupExposureBlock(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  GfxExposureBlock& e = out->exposure;
  static_assert(sizeof(e) == sizeof(sceneParms->def.exposure));
  // Without the override the scene's block is taken whole, its switch included, and no exposure
  // setting is read.
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_EXPOSURE_OVERRIDE)) {
    std::memcpy(&e, sceneParms->def.exposure, sizeof(e));
    return;
  }
  e = {};
  e.on = Dvar_GetBoolByHash(R_DVAR_HASH_EXPOSURE_ON) ? 1 : 0;
  for (int k = 0; k < 6; k++) e.values[k] = Dvar_GetFloatByHash(R_DVAR_HASH_EXPOSURE_VALUES[k]);
  R_GetVec3(R_DVAR_HASH_EXPOSURE_COLOUR, e.colour);
  e.stops = Dvar_GetFloatByHash(R_DVAR_HASH_EXPOSURE_STOPS);
}

void R_SetupHaze(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  GfxHazeBlock& h = out->haze;
  static_assert(sizeof(h) == sizeof(sceneParms->def.haze));
  const bool fog = Dvar_GetBoolByHash(R_DVAR_HASH_FOG_SWITCH);
  if (Dvar_GetBoolByHash(R_DVAR_HASH_HAZE_OVERRIDE)) {
    R_HazeFromDvars(false, &h);
  } else {
    std::memcpy(&h, sceneParms->def.haze, sizeof(h));
  }
  // Three things must agree: the block's own switch, the global fog switch and values that show.
  // With values (0, 1) the haze is off even if both switches are on.
  h.on = h.on && fog && R_HazeShows(h.values[0], h.values[1]) ? 1 : 0;
  const float a = Dvar_GetFloatByHash(R_DVAR_HASH_SECOND_HAZE_A);
  // The first value becomes the blur radius in R_SetupViewVeil, so a radius of 0 or less turns the
  // second haze off. The values below are stored even then.
  out->secondHazeOn = Dvar_GetBoolByHash(R_DVAR_HASH_SECOND_HAZE_ON) && a > 0.0f ? 1 : 0;
  out->secondHaze[0] = a;
  out->secondHaze[1] = Dvar_GetFloatByHash(R_DVAR_HASH_SECOND_HAZE_B);
  out->secondHaze[2] = Dvar_GetFloatByHash(R_DVAR_HASH_SECOND_HAZE_C);
  out->secondHazeSwitch = Dvar_GetBoolByHash(R_DVAR_HASH_SECOND_HAZE_SWITCH) ? 1 : 0;
}

void R_SetupBlockC(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  if (Dvar_GetBoolByHash(R_DVAR_HASH_BLOCK_C_OVERRIDE)) {
    R_TakeValuesAndVector(R_DVAR_HASH_BLOCK_C_VALUES, R_DVAR_HASH_BLOCK_C_VECTOR, out->blockC);
  } else {
    R_CopyValuesAndVector(sceneParms->def.blockC1, sceneParms->def.blockC2, out->blockC);
  }
}

void R_SetupBlockS(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  // The master switch wins over the override: when it is off, the neutral values 1, 1 and a zero
  // vector are used and neither the scene nor the other settings are read. Block C has no such
  // switch.
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_BLOCK_S_MASTER)) {
    const float neutral[5] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(out->blockS, neutral, sizeof(neutral));
  } else if (Dvar_GetBoolByHash(R_DVAR_HASH_BLOCK_S_OVERRIDE)) {
    R_TakeValuesAndVector(R_DVAR_HASH_BLOCK_S_VALUES, R_DVAR_HASH_BLOCK_S_VECTOR, out->blockS);
  } else {
    R_CopyValuesAndVector(sceneParms->def.blockS1, sceneParms->def.blockS2, out->blockS);
  }
}

void R_SetupBlockD(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  static_assert(sizeof(sceneParms->def.blockD) == GFX_SCENE_BLOCK_D_VALUES * sizeof(float));
  // Cleared first, so a disabled block is all zeros and an entry the scene's copy does not reach
  // stays 0.
  std::memset(out->blockD, 0, sizeof(out->blockD));
  const int mode = Dvar_GetIntByHash(R_DVAR_HASH_BLOCK_D_MODE);
  const int level = Dvar_GetIntByHash(R_DVAR_HASH_FEATURE_LEVEL);
  // This mode takes the settings whatever the feature level or the frame's flags say. Those
  // conditions hold back only the scene's own values, and GFX_BLOCK_D_FORCE_DISABLE leaves the
  // zeros in place.
  if (mode == GFX_BLOCK_D_ON) {
    for (int k = 0; k < GFX_BLOCK_D_VALUES; k++) out->blockD[k] = R_FloatOrConstant(R_DVAR_HASH_BLOCK_D_VALUES[k]);
  } else if (mode != GFX_BLOCK_D_FORCE_DISABLE && level != 0 && !(sceneParms->frameFlags & GFX_FRAME_BLOCK_D_OFF) &&
             Dvar_GetBoolByHash(R_DVAR_HASH_SCENE_BLOCK_D)) {
    // The length is the scene array's, so out->blockD must hold at least GFX_SCENE_BLOCK_D_VALUES
    // floats.
    std::memcpy(out->blockD, sceneParms->def.blockD, sizeof(sceneParms->def.blockD));
  }
  int quality = Dvar_GetIntByHash(R_DVAR_HASH_BLOCK_D_QUALITY);
  // Levels 1 to 3 cap the quality at 0 to 2: quality 2 at level 1 becomes 0, and at level 3 it
  // stays 2. Level 0 and levels above 3 apply no cap.
  if (level >= 1 && level <= 3) quality = std::min(quality, level - 1);
  out->blockDQuality = quality;
}

void R_SetupFilm(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  GfxFilmBlock& f = out->film;
  static_assert(sizeof(f) == sizeof(sceneParms->def.film));
  if (Dvar_GetBoolByHash(R_DVAR_HASH_FILM_OVERRIDE)) {
    f = {};
    f.enable = Dvar_GetBoolByHash(R_DVAR_HASH_FILM_ENABLE) ? 1 : 0;
    for (int k = 0; k < 4; k++) f.values[k] = Dvar_GetFloatByHash(R_DVAR_HASH_FILM_VALUES[k]);
    f.invert = Dvar_GetBoolByHash(R_DVAR_HASH_FILM_INVERT) ? 1 : 0;
    for (int t = 0; t < 3; t++) R_GetVec3(R_DVAR_HASH_FILM_TINTS[t], f.tints[t]);
  } else {
    std::memcpy(&f, sceneParms->def.film, sizeof(f));
  }
  const float v = f.values[2];
  // The blend setting moves the result between v squared at 0 and v itself at 1. With v = 0.5,
  // blend 0 gives 0.25 and blend 1 gives (0.5 + 0.5) x 0.5 = 0.5. A v of 1 stays 1 for any blend.
  f.values[2] = ((1.0f - v) * Dvar_GetFloatByHash(R_DVAR_HASH_FILM_CONTRAST_BLEND) + v) * v;
  // The gain scale and the lift act on scene and override values alike.
  f.values[1] *= Dvar_GetFloatByHash(R_DVAR_HASH_FILM_GAIN_SCALE);
  f.values[0] += Dvar_GetFloatByHash(R_DVAR_HASH_FILM_LIFT_ADD);
  out->filmThreeTint = Dvar_GetBoolByHash(R_DVAR_HASH_FILM_THREE_TINT) ? 1 : 0;
  // Comes after the adjustments above, so that they cannot shift the neutral values of a disabled
  // film block.
  if (!f.enable) {
    for (auto& tint : f.tints) std::fill(tint, tint + 3, 1.0f);
    const float neutral[4] = {0.0f, 0.0f, 128.0f, 63.0f};
    std::memcpy(f.values, neutral, sizeof(neutral));
  }
  // Reads toneScale, toneStops and toneMapping, not the film values, so R_SetupToneMapping must
  // already have filled them for this view.
  R_SetupExposureCurve(out);
}

// Fills the curve from the tone values alone. Entry 3 is the reciprocal of the scale, so a setting
// of 4 gives 0.25. The arrays are zeroed first, and whatever is not assigned afterwards stays 0.
void R_SetupExposureCurve(GfxViewBlocks* out) {
  // The divisor's domain starts at 1; a missing setting reads 0 and leaves the scale at 1.
  const float scale = out->toneScale > 0.0f ? 1.0f / out->toneScale : 1.0f;
  const float white = out->toneMapping.white[0], exposure = out->toneMapping.white[1];
  std::memset(out->exposureCurve, 0, sizeof(out->exposureCurve));
  std::memset(out->exposureCurveVectors, 0, sizeof(out->exposureCurveVectors));
  out->exposureCurve[3] = scale;
  out->exposureCurve[4] = exposure;
  // The filmic curve's values are the post code's; the view keeps the scale and exposure.
  if (out->toneMapping.op == GFX_TONE_OP_FILMIC) return;
  out->exposureCurve[1] = 0.5f;
  // Half the stops are applied as a power of two: exposure 1, stops 2 and white 3 give 1 x 2 x 3 =
  // 6.
  out->exposureCurve[2] = exposure * std::exp2(out->toneStops / 2.0f) * white;
  // Elements 0 and 3 become 1. With the filmic operator this is not reached and the vectors stay
  // zero.
  for (auto& v : out->exposureCurveVectors) {
    v[0] = 1.0f;
    v[3] = 1.0f;
  }
}

// Grading needs the enable flag and well-formed output and source tables. The target may be
// absent, but one that is given must be well formed too.
void R_SetupViewColorGrading(const GfxSceneDef* def, GfxViewInfo* info) {
  const bool usable = def->colorTableEnabled && R_IsClutWellFormed(def->colorTableOutput) &&
                      R_IsClutWellFormed(def->colorTableSource) &&
                      (!def->colorTableTarget || R_IsClutWellFormed(def->colorTableTarget));
  info->colorLut = usable ? 1 : 0;
  if (!usable) {
    // Clears the table pointers as well, so none from an earlier set-up of this view info remains.
    info->colorGrading = {};
    return;
  }
  // At a fraction of 0 or below the output table is copied over the source, so a blend that
  // follows starts from what the output held.
  if (def->colorTableFraction <= 0.0f) {
    // The working tables are the client game's own storage.
    std::memcpy(const_cast<uint8_t*>(def->colorTableSource->table), def->colorTableOutput->table, R_CLUT_BYTES);
  }
  // The view keeps pointers to the client game's tables rather than copies, so the tables must
  // outlive every use of this view info.
  info->colorGrading = {1, def->colorTableSource, def->colorTableTarget, def->colorTableOutput,
                        def->colorTableFraction};
}

void R_SetupViewTonemap(const GfxViewBlocks* blocks, GfxViewInfo* info) {
  GfxTonemapSettings& s = info->tonemap;
  // What the exposure step wrote back stays; every setting is this frame's.
  const GfxTonemapSettings kept = s;
  // s refers to the view's own settings, so the copy above has to be taken before this clears
  // them.
  s = {};
  s.targetLuminance = kept.targetLuminance;
  s.exposure = kept.exposure;
  s.averageLuminance = kept.averageLuminance;
  std::memcpy(s.constants, kept.constants, sizeof(s.constants));
  // A client number beyond the slots shares slot 0.
  s.slot = static_cast<uint8_t>(info->localClient < static_cast<uint32_t>(R_TONEMAP_SLOT_COUNT) ? info->localClient : 0);
  // Neutral settings end the set-up here, so the block's operator, curves and metering rectangle
  // are not applied.
  if (!blocks->toneOn) {
    R_SetNeutralTonemapSettings(&s);
    return;
  }
  const GfxToneMappingBlock& t = blocks->toneMapping;
  // An operator outside the five (a table's or a setting's bad value) draws linear.
  s.op = static_cast<uint8_t>(t.op >= R_TONEMAP_PERCEPTUAL && t.op <= R_TONEMAP_LUMINANCE ? t.op : R_TONEMAP_LINEAR);
  // Metered by the compute programs where the device runs them, else from the read-back.
  s.gpuMeasure = 1;
  s.autoExposure = t.switches[0];
  s.adaptation = t.switches[1];
  s.fixedTarget = t.switches[2];
  // Position decides meaning in white[]: entries 0 and 1 are also read by R_SetupExposureCurve,
  // and R_SetupToneMapping may have zeroed entry 4. Reordering the array affects all three
  // functions.
  s.targetEV = t.white[0];
  s.evCap = t.white[1];
  s.manualEV = t.white[2];
  s.evOffset = t.white[3];
  s.adaptSpeed = t.white[4];
  static_assert(sizeof(s.targetCurve) == sizeof(t.coefficients));
  std::memcpy(s.targetCurve, t.coefficients, sizeof(s.targetCurve));
  static_assert(sizeof(s.filmic) == sizeof(t.curve));
  std::memcpy(s.filmic, t.curve, sizeof(s.filmic));
  // The white scale's domain starts at 1; a missing setting reads 0.
  s.whiteScale = blocks->toneScale >= 1.0f ? blocks->toneScale : 1.0f;
  s.rangeExponent = blocks->toneStops;
  // No setting gives the lens factor: the exposure relations take 0.001 for it.
  s.lensK = 0.0f;
  const GfxRect16& v = info->sceneViewport;
  // The rectangle's corners are inclusive, hence the - 1: a viewport at x = 0 with width 1920 is
  // metered from 0 to 1919.
  s.meter[0] = v.x;
  s.meter[1] = v.y;
  s.meter[2] = static_cast<int16_t>(v.x + v.width - 1);
  s.meter[3] = static_cast<int16_t>(v.y + v.height - 1);
}

// Joins both haze groups with the veil settings. The haze switches are taken as R_SetupHaze left
// them, with its fog and radius tests already applied, so it must run first.
void R_SetupViewVeil(const GfxViewBlocks* blocks, GfxViewInfo* info) {
  GfxVeilSettings& veil = info->veil;
  veil = {};
  veil.veil = blocks->haze.on;
  veil.blur = blocks->secondHazeOn;
  veil.dark = blocks->secondHazeSwitch;
  // Clamped before narrowing to a byte; otherwise a setting of -1 would turn into 255.
  veil.placement = static_cast<uint8_t>(std::clamp(Dvar_GetIntByHash(R_DVAR_HASH_VEIL_PLACEMENT), 0, 3));
  veil.filter = static_cast<uint8_t>(std::clamp(Dvar_GetIntByHash(R_DVAR_HASH_VEIL_FILTER), 0, 2));
  veil.quality = static_cast<uint8_t>(std::clamp(Dvar_GetIntByHash(R_DVAR_HASH_VEIL_QUALITY), 0, 2));
  veil.radius = Dvar_GetFloatByHash(R_DVAR_HASH_VEIL_RADIUS);
  veil.blurRadius = blocks->secondHaze[0];
  // Two vectors packed end to end: k = 0 fills elements 0 to 2 and k = 1 fills 3 to 5, for weights
  // and radius scales alike.
  for (int k = 0; k < 2; k++) {
    R_GetVec3(R_DVAR_HASH_VEIL_WEIGHTS[k], &veil.weights[3 * k]);
    R_GetVec3(R_DVAR_HASH_VEIL_RADIUS_SCALES[k], &veil.radiusScales[3 * k]);
  }
  // The first pair belongs to the haze and the second to the second haze, whose value 0 has
  // already gone into blurRadius.
  veil.params[0] = blocks->haze.values[0];
  veil.params[1] = blocks->haze.values[1];
  veil.params[2] = blocks->secondHaze[1];
  veil.params[3] = blocks->secondHaze[2];
}

// R_SetupFilm has to stay after R_SetupToneMapping; the other calls do not read each other's
// results.
void R_SetupViewBlocks(const GfxSceneParms* sceneParms, GfxViewBlocks* out) {
  R_SetupViewSky(sceneParms, out);
  R_SetupExposureBlock(sceneParms, out);
  R_SetupToneMapping(sceneParms, out);
  R_SetupHaze(sceneParms, out);
  R_SetupBlockD(sceneParms, out);
  R_SetupFilm(sceneParms, out);
  R_SetupBlockS(sceneParms, out);
  R_SetupBlockC(sceneParms, out);
}
