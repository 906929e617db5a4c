#pragma once
// The sun drawn in the sky and its flare: 21 settings that mirror the loaded world's sun record,
// converted into it on request, and the sun files "sun/<name>.sun" that keep them per map.

#include <cstddef>
#include <cstdint>

struct Material;
struct DvarListEntry;

constexpr int GFX_SUN_DVAR_COUNT = 21;
constexpr int GFX_SUN_FILE_BYTES = 8192;  // the text and its terminating zero
// Where the loaded graphics world keeps its sun record.
constexpr uint32_t GFX_MAP_SUN_SETTINGS = 1592;
constexpr uint32_t R_DVAR_HASH_SUN_LIVE_UPDATE = 0x204B31E2;
constexpr uint32_t R_DVAR_HASH_SUN_LOAD_ALLOWED = 0xD9DA29C1;

struct GfxSunFlareEffect {
  float cosBeginAngle;
  float cosFullAngle;
  float amount;
  int32_t fadeInMs;
  int32_t fadeOutMs;
};

// Part of the loaded world.
struct GfxSunSettings {
  uint32_t valid;
  Material* sunMaterial;
  Material* flareMaterial;
  float sunSize;
  float flareHalfSize1;
  float cosFlareAngle1;
  float flareHalfSize2;
  float cosFlareAngle2;
  float flareIntensity;
  int32_t flareFadeInMs;
  int32_t flareFadeOutMs;
  GfxSunFlareEffect effects[2];
  float direction[3];
};
static_assert(sizeof(GfxSunSettings) == 112 && offsetof(GfxSunSettings, sunMaterial) == 8 &&
              offsetof(GfxSunSettings, flareMaterial) == 16 && offsetof(GfxSunSettings, direction) == 96);

// The sun settings' rows in file order.
const DvarListEntry* R_GetSunDvarTable();
void R_RegisterSunDvars();
void R_SetSunFromDvars(GfxSunSettings* sun);
// The loaded world's record; null without a world.
GfxSunSettings* R_GetWorldSunSettings();
// r_loadsun and r_savesun.
void R_RegisterSunCommands();
// What the commands do with a name: false when the file is missing, the name is not a plain file
// name, or (loading) the file lacks a setting or (saving) the text does not fit.
bool R_LoadSunFile(const char* name);
bool R_SaveSunFile(const char* name);
// A sun file's text applied to the settings; the record is filled only when every setting was
// there (the settings keep what was read either way).
bool R_LoadSunText(const char* text, const char* path, GfxSunSettings* sun);
