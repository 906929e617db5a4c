/*
 * Keeps the sun's settings in dvars and moves them between three places: the dvars, a text file
 * under "sun/" and the world's sun record. A load runs from file to text to dvars and then to the
 * record, while a save reads the dvars alone. SunRow ties it together, indexing both the hash
 * table and the registered dvars. R_RegisterSunDvars has to run before the settings are converted,
 * since R_SetSunFromDvars leaves the record alone until then.
 */
#include "render/frontend/r_sun_file.h"

#include <cmath>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/math/math_angles.h"
#include "core/text/va.h"
#include "render/backend/r_screenshot.h"
#include "render/frontend/r_world.h"
#include "render/resources/r_material.h"

namespace {

constexpr float R_DEG_TO_RAD = 3.14159265358979f / 180.0f;

// A row is an index into both kSunTable and s_sun.dvars, so moving one changes the file order too.
// Each effect takes five rows in a row: SUN_EFFECT_2 is 10, which puts SUN_EFFECT_3 at 15 and
// SUN_ANGLES at 20.
enum SunRow : int {
  SUN_MATERIAL,
  SUN_SIZE,
  SUN_FLARE_MATERIAL,
  SUN_FLARE_SIZE_1,
  SUN_FLARE_ANGLE_1,
  SUN_FLARE_SIZE_2,
  SUN_FLARE_ANGLE_2,
  SUN_FLARE_INTENSITY,
  SUN_FLARE_FADE_IN,
  SUN_FLARE_FADE_OUT,
  SUN_EFFECT_2,  // begin angle, full angle, amount, fade-in, fade-out
  SUN_EFFECT_3 = SUN_EFFECT_2 + 5,
  SUN_ANGLES = SUN_EFFECT_3 + 5,
};
static_assert(SUN_ANGLES + 1 == GFX_SUN_DVAR_COUNT);

const DvarListEntry kSunTable[GFX_SUN_DVAR_COUNT] = {
    {0xC3E2E9D1, 0, ""}, {0xB941167D, 0, ""}, {0xB4A7C194, 0, ""}, {0x2A49B0B5, 0, ""}, {0x7DE82C19, 0, ""},
    {0x528D338B, 0, ""}, {0x5950A2C7, 0, ""}, {0xFC2AA812, 0, ""}, {0xD6522C7C, 0, ""}, {0x55AFF2DD, 0, ""},
    {0x6630EE78, 0, ""}, {0x79C38176, 0, ""}, {0xB815D810, 0, ""}, {0xE280A1B5, 0, ""}, {0xCB7EFC5C, 0, ""},
    {0x192BA3A8, 0, ""}, {0xF7301B86, 0, ""}, {0xAC314532, 0, ""}, {0x60171D85, 0, ""}, {0xCB721D2C, 0, ""},
    {0x5C8B7059, 0, ""},
};

// The floats' defaults and ranges, by row (the strings and the angles aside).
struct SunFloat {
  int row;
  float value, min, max;
};
// Covers the 18 rows besides the two material names and the angles. A row left out would keep a
// null dvar, which R_SetSunFromDvars would still read. Sizes are full widths, angles degrees and
// fades seconds; the conversion happens on the way into the record.
const SunFloat kSunFloats[] = {
    {SUN_SIZE, 16, 0, 1000},           {SUN_FLARE_SIZE_1, 0, 0, 10000},     {SUN_FLARE_ANGLE_1, 45, 0, 90},
    {SUN_FLARE_SIZE_2, 2500, 0, 10000}, {SUN_FLARE_ANGLE_2, 2, 0, 90},      {SUN_FLARE_INTENSITY, 1, 0, 1},
    {SUN_FLARE_FADE_IN, 1, 0, 60},      {SUN_FLARE_FADE_OUT, 1, 0, 60},     {SUN_EFFECT_2, 30, 0, 90},
    {SUN_EFFECT_2 + 1, 5, 0, 90},       {SUN_EFFECT_2 + 2, 0.75f, 0, 1},    {SUN_EFFECT_2 + 3, 0.5f, 0, 60},
    {SUN_EFFECT_2 + 4, 3, 0, 60},       {SUN_EFFECT_3, 30, 0, 90},          {SUN_EFFECT_3 + 1, 5, 0, 90},
    {SUN_EFFECT_3 + 2, 0.75f, 0, 1},    {SUN_EFFECT_3 + 3, 0.5f, 0, 60},    {SUN_EFFECT_3 + 4, 3, 0, 60},
};

struct SunFileGlobals {
  Dvar* dvars[GFX_SUN_DVAR_COUNT];
  CmdFunction loadCommand, saveCommand;
  // The first words of the sun's occlusion state: what the query saw and when.
};
SunFileGlobals s_sun;

float R_SunFloat(int row) { return Dvar_GetFloat(s_sun.dvars[row]); }
// Seconds to the nearest millisecond: 0.75 gives 750. Adding 0.5 before the floor keeps a product
// that lands just under a whole number from losing a millisecond.
int32_t R_SunMilliseconds(int row) { return static_cast<int32_t>(std::floor(R_SunFloat(row) * 1000.0f + 0.5f)); }
// Cosines fall as angles grow: a begin angle of 30 degrees becomes about 0.866 and a full angle of
// 5 about 0.996, so the record's begin value is the smaller one.
float R_SunCosine(int row) { return std::cos(R_SunFloat(row) * R_DEG_TO_RAD); }
// An empty name is a valid setting and yields no material.
Material* R_SunMaterial(int row) {
  const char* name = Dvar_GetString(s_sun.dvars[row]);
  return name && name[0] ? R_RegisterMaterial(name, 6) : nullptr;
}

// The count includes the command's own name. The world is checked first because a load would
// otherwise change the dvars with no record to fill.
void R_LoadSun_f() {
  if (Cmd_Argc() != 2 || !Dvar_GetBoolByHash(R_DVAR_HASH_SUN_LOAD_ALLOWED) || !R_GetWorldSunSettings()) return;
  R_LoadSunFile(Cmd_GetArg(1));
}

// Needs no loaded world: what gets written is the dvars, even where the record differs from them.
void R_SaveSun_f() {
  if (Cmd_Argc() != 2) return;
  R_SaveSunFile(Cmd_GetArg(1));
}

}  // namespace

const DvarListEntry* R_GetSunDvarTable() { return kSunTable; }

void R_RegisterSunDvars() {
  Dvar** d = s_sun.dvars;
  d[SUN_MATERIAL] = Dvar_RegisterString(kSunTable[SUN_MATERIAL].hash, "", "sun", 0);
  d[SUN_FLARE_MATERIAL] = Dvar_RegisterString(kSunTable[SUN_FLARE_MATERIAL].hash, "", "sun_flare", 0);
  for (const SunFloat& f : kSunFloats) d[f.row] = Dvar_RegisterFloat(kSunTable[f.row].hash, "", f.value, f.min, f.max, 0);
  d[SUN_ANGLES] = Dvar_RegisterVec3(kSunTable[SUN_ANGLES].hash, "", 0, 0, 0, -360, 360, 0);
}

void R_SetSunFromDvars(GfxSunSettings* sun) {
  // One dvar stands for all 21, as a single R_RegisterSunDvars call fills every row.
  if (!sun || !s_sun.dvars[0]) return;
  sun->sunMaterial = R_SunMaterial(SUN_MATERIAL);
  sun->flareMaterial = R_SunMaterial(SUN_FLARE_MATERIAL);
  sun->sunSize = R_SunFloat(SUN_SIZE);
  // The record holds half sizes, so the default of 2500 for the second flare size is stored as
  // 1250.
  sun->flareHalfSize1 = R_SunFloat(SUN_FLARE_SIZE_1) * 0.5f;
  sun->cosFlareAngle1 = R_SunCosine(SUN_FLARE_ANGLE_1);
  sun->flareHalfSize2 = R_SunFloat(SUN_FLARE_SIZE_2) * 0.5f;
  sun->cosFlareAngle2 = R_SunCosine(SUN_FLARE_ANGLE_2);
  sun->flareIntensity = R_SunFloat(SUN_FLARE_INTENSITY);
  sun->flareFadeInMs = R_SunMilliseconds(SUN_FLARE_FADE_IN);
  sun->flareFadeOutMs = R_SunMilliseconds(SUN_FLARE_FADE_OUT);
  for (int e = 0; e < 2; e++) {
    // The first effect reads rows 10 to 14 and the second rows 15 to 19, in the order begin, full,
    // amount, fade-in, fade-out.
    const int row = e ? SUN_EFFECT_3 : SUN_EFFECT_2;
    GfxSunFlareEffect& effect = sun->effects[e];
    effect.cosBeginAngle = R_SunCosine(row);
    effect.cosFullAngle = R_SunCosine(row + 1);
    effect.amount = R_SunFloat(row + 2);
    effect.fadeInMs = R_SunMilliseconds(row + 3);
    effect.fadeOutMs = R_SunMilliseconds(row + 4);
  }
  Math_AngleVectors(s_sun.dvars[SUN_ANGLES]->current.vector, sun->direction, nullptr, nullptr);
  sun->valid = 1;
}

GfxSunSettings* R_GetWorldSunSettings() {
  const uint8_t* map = R_GetWorldMap();
  // The loaded world's memory is the zone's own and writable.
  return map ? reinterpret_cast<GfxSunSettings*>(const_cast<uint8_t*>(map) + GFX_MAP_SUN_SETTINGS) : nullptr;
}

void R_RegisterSunCommands() {
  Cmd_AddCommand("r_loadsun", R_LoadSun_f, &s_sun.loadCommand);
  Cmd_AddCommand("r_savesun", R_SaveSun_f, &s_sun.saveCommand);
}

bool R_LoadSunFile(const char* name) {
  // The name comes from the console and becomes part of a path.
  if (!R_IsSafeScreenshotName(name)) return false;
  const char* path = va("sun/%s.sun", name);
  void* text = nullptr;
  if (FS_ReadFile(path, &text) < 0 || !text) return false;
  const bool complete = R_LoadSunText(static_cast<const char*>(text), path, R_GetWorldSunSettings());
  // Freed whether or not the text was complete.
  FS_FreeFile(text);
  return complete;
}

// The result speaks for the text alone: with a null record a complete text still returns true.
bool R_LoadSunText(const char* text, const char* path, GfxSunSettings* sun) {
  const bool complete = Dvar_LoadTableFromText(kSunTable, GFX_SUN_DVAR_COUNT, text, path, true);
  if (complete) R_SetSunFromDvars(sun);
  return complete;
}

bool R_SaveSunFile(const char* name) {
  if (!R_IsSafeScreenshotName(name)) return false;
  char text[GFX_SUN_FILE_BYTES];
  if (!Dvar_WriteTableToText(kSunTable, GFX_SUN_DVAR_COUNT, text, sizeof(text))) return false;
  // The length leaves out the terminating zero, so the file holds only the text.
  return FS_WriteWholeFile(va("sun/%s.sun", name), text, static_cast<int>(std::strlen(text)));
}
