// The fog builtins: every form writes the fog variables first, then (unless it only sets the
// variables) checks the values the clients draw with and sends them as one text in the fog
// configstring. The clients treat a text of one number as the end of the scripted fog.
#include "game/script/gsc_fog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"

namespace {

constexpr int GSC_FOG_TEXT_SIZE = 1024;
constexpr uint32_t GSC_ATMOS_FOG_ARGS = 18;
constexpr float GSC_NO_HEIGHT_FOG_DIST = 100000.0f;
constexpr float GSC_HDR_MIN = -8.0f;
constexpr float GSC_HDR_MAX = 23.0f;

// FLT_MAX stands for no limit. Both values return to it whenever the fog configstring is set.
struct FogSightLimits {
  float limit = FLT_MAX;
  float companion = FLT_MAX;
};
FogSightLimits s_fogSight;

// Which argument groups a count holds.
struct ExpFogLayout {
  // Seven arguments are common to the full forms: start, halfway distance, three colours, maximum
  // opacity and transition. Sun adds 7, hdr adds 1 (2 with sun), sky adds 3 and height adds 3.
  bool sun;
  bool hdr;
  bool sky;
  bool height;
};

// Turns an argument count into the groups to read, or returns false for a count that fits no form.
// For example, 19 is 7 common + 7 sun + 2 hdr + 3 sky.
bool GScr_ExpFogLayout(uint32_t count, bool extended, ExpFogLayout* out) {
  if (extended) {
    // The extended forms are decided first because 14 and 22 mean something else in the plain
    // table. Extended 14 is 7 + 1 hdr + 3 sky + 3 height, while plain 14 is 7 + 7 sun.
    if (count != 14 && count != 22) return false;
    *out = {count == 22, true, true, true};
    return true;
  }
  // Counts 13, 20 and 22 carry three height arguments the plain forms do not read.
  switch (count) {
    case 7: *out = {false, false, false, false}; return true;
    case 8: *out = {false, true, false, false}; return true;
    case 10: case 13: *out = {false, false, true, false}; return true;
    case 11: *out = {false, true, true, false}; return true;
    case 14: *out = {true, false, false, false}; return true;
    case 16: *out = {true, true, false, false}; return true;
    case 17: case 20: *out = {true, false, true, false}; return true;
    case 19: case 22: *out = {true, true, true, false}; return true;
    default: return false;
  }
}

// Both ends are allowed. A NaN fails both comparisons, so this and the range tests below refuse
// it.
bool GScr_Unit(float v) { return v >= 0.0f && v <= 1.0f; }
bool GScr_HdrInRange(float v) { return v >= GSC_HDR_MIN && v <= GSC_HDR_MAX; }
bool GScr_FadeAngleInRange(float v) { return v >= 0.0f && v <= 180.0f; }
bool GScr_SkyAngleInRange(float v) { return v >= -90.0f && v <= 180.0f; }

Dvar* GScr_FogDvar(uint32_t hash) { return Dvar_FindByHash(hash); }

// What the clients draw an exponential fog with.
struct ExpFogValues {
  float startDist;
  float density;
  float color[3];
  float intensity;
  float maxOpacity;
  float transition;  // seconds
  // Chooses between the two text forms; the sun fields are checked and sent only when it is true.
  bool sun;
  float sunColor[3];
  float sunIntensity;
  float sunDir[3];
  float sunBegin;
  float sunEnd;
  float normalFogScale;
  float skyIntensity;
  float skyMin;
  float skyMax;
  float heightBase;
  float heightDensity;
};

// Checks the values and sends their text; a refusal leaves the configstring as it was.
void GScr_SendExpFog(const ExpFogValues& v) {
  // The maximum opacity and the sky values are not tested here, because GScr_ApplyExpFog has
  // already refused bad ones.
  bool valid = v.startDist >= 0.0f && GScr_Unit(v.color[0]) && GScr_Unit(v.color[1]) && GScr_Unit(v.color[2]) &&
               GScr_HdrInRange(v.intensity) && v.transition >= 0.0f;
  // These tests must stay conditional: without sun both angles are 0, and the strict begin < end
  // test would refuse every such fog.
  if (v.sun) {
    valid = valid && GScr_Unit(v.sunColor[0]) && GScr_Unit(v.sunColor[1]) && GScr_Unit(v.sunColor[2]) &&
            GScr_HdrInRange(v.sunIntensity) && GScr_FadeAngleInRange(v.sunBegin) &&
            GScr_FadeAngleInRange(v.sunEnd) && v.sunBegin < v.sunEnd && v.normalFogScale >= 0.0f;
  }
  if (!valid) {
    Scr_Error();
    return;
  }
  char text[GSC_FOG_TEXT_SIZE];
  // A transition of 2.5 seconds is sent as 2500.
  const float ms = v.transition * 1000.0f;
  if (v.sun) {
    // The ninth value, 1, announces the ten sun values that follow, which makes 24 values in all.
    // The time uses %.0f because %g would write a long one such as 2500000 as 2.5e+06.
    std::snprintf(text, sizeof(text), "%g %g %g %g %g %g %g %.0f 1 %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g",
                  v.startDist, v.density, v.color[0], v.color[1], v.color[2], v.intensity, v.maxOpacity, ms,
                  v.sunColor[0], v.sunColor[1], v.sunColor[2], v.sunIntensity, v.sunDir[0], v.sunDir[1], v.sunDir[2],
                  v.sunBegin, v.sunEnd, v.normalFogScale, v.skyIntensity, v.skyMin, v.skyMax, v.heightBase,
                  v.heightDensity);
  } else {
    // With 0 in ninth place the sun values are left out and the sky values follow directly, for 14
    // values in all. The order is positional, so a change here must be matched by whatever reads
    // the text.
    std::snprintf(text, sizeof(text), "%g %g %g %g %g %g %g %.0f 0 %g %g %g %g %g", v.startDist, v.density,
                  v.color[0], v.color[1], v.color[2], v.intensity, v.maxOpacity, ms, v.skyIntensity, v.skyMin,
                  v.skyMax, v.heightBase, v.heightDensity);
  }
  G_SetFogConfigstring(text);
}

// Reads one exponential fog from the script arguments. The arg counter walks them in order, so
// each optional group has to be read at its own place and advance the counter by its full size.
void GScr_ApplyExpFog(bool dvarsOnly, bool extended) {
  // The variables-only forms have no transition argument. Adding one lets them share the table: 6
  // arguments are looked up as 7.
  const uint32_t count = Scr_GetNumParam() + (dvarsOnly ? 1 : 0);
  ExpFogLayout layout;
  if (!GScr_ExpFogLayout(count, extended, &layout)) {
    Scr_Error();
    return;
  }
  uint32_t arg = 0;
  const float startDist = Scr_GetFloat(arg++);
  const float halfwayDist = Scr_GetFloat(arg++);
  // Written as a negated comparison so that a NaN is refused along with zero and negatives. The
  // division below relies on it.
  if (startDist < 0.0f || !(halfwayDist > 0.0f)) {
    Scr_Error();
    return;
  }
  // Density is the inverse of the halfway distance: twice the distance gives half the density.
  const float density = G_FOG_LN2 / halfwayDist;
  float color[3];
  for (float& c : color) c = Scr_GetFloat(arg++);
  const float intensity = layout.hdr ? Scr_GetFloat(arg++) : 1.0f;
  const float maxOpacity = Scr_GetFloat(arg++);
  // Tested before the first variable is written, so a refused opacity leaves them all as they
  // were.
  if (!GScr_Unit(maxOpacity)) {
    Scr_Error();
    return;
  }
  // The variables-only form must not advance the counter here, or each later group would be read
  // one argument too far.
  const float transition = dvarsOnly ? 0.0f : Scr_GetFloat(arg++);

  // Setting an exponential fog switches the atmospheric one off.
  Dvar_SetBool(GScr_FogDvar(G_DVAR_ATMOS_FOG_ENABLED), false);
  Dvar_SetColor(GScr_FogDvar(G_DVAR_FOG_COLOR), color[0], color[1], color[2], 1.0f);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_COLOR_INTENSITY), intensity);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_MAX_OPACITY), maxOpacity);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_START_DIST), startDist);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_HALFWAY_DIST), halfwayDist);

  // Without sun the sun takes the fog's colour and intensity and fades over nothing.
  float sunColor[3] = {color[0], color[1], color[2]};
  float sunIntensity = intensity;
  float sunDir[3] = {0.0f, 0.0f, 0.0f};
  float sunBegin = 0.0f;
  float sunEnd = 0.0f;
  float normalFogScale = 1.0f;
  if (layout.sun) {
    for (float& c : sunColor) c = Scr_GetFloat(arg++);
    // Without hdr this is 1, the same default as the fog's own intensity.
    sunIntensity = layout.hdr ? Scr_GetFloat(arg++) : 1.0f;
    // The direction is one vector argument, so the sun group takes 7 arguments, or 8 with its
    // intensity.
    Scr_GetVector(arg++, sunDir);
    sunBegin = Scr_GetFloat(arg++);
    sunEnd = Scr_GetFloat(arg++);
    normalFogScale = Scr_GetFloat(arg++);
  }
  // Without the sky group the sky gets an intensity of 0 and angles from 0 to 90.
  float skyIntensity = 0.0f;
  float skyMin = 0.0f;
  float skyMax = 90.0f;
  if (layout.sky) {
    skyIntensity = Scr_GetFloat(arg++);
    skyMin = Scr_GetFloat(arg++);
    skyMax = Scr_GetFloat(arg++);
    // This check also runs for the variables-only forms, which never reach GScr_SendExpFog.
    if (!GScr_Unit(skyIntensity) || !GScr_SkyAngleInRange(skyMin) || !GScr_SkyAngleInRange(skyMax)) {
      Scr_Error();
      return;
    }
  }
  Dvar* heightEnabled = GScr_FogDvar(G_DVAR_FOG_HEIGHT_ENABLED);
  if (layout.height) {
    // Three separate statements keep the argument order fixed: enabled, base height, half-plane
    // distance.
    Dvar_SetBool(heightEnabled, Scr_GetInt(arg++) != 0);
    Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_HEIGHT_BASE_HEIGHT), Scr_GetFloat(arg++));
    Dvar_SetFloat(GScr_FogDvar(G_DVAR_FOG_HEIGHT_HALF_PLANE_DIST), Scr_GetFloat(arg++));
  } else {
    // A form without the height group turns height fog off, so that of an earlier extended call
    // does not carry over.
    Dvar_SetBool(heightEnabled, false);
  }
  float base = 0.0f;
  // With height fog off, a base of 0 and this very thin density are sent in its place, so the text
  // keeps the same number of values.
  float heightDensity = G_FOG_LN2 / GSC_NO_HEIGHT_FOG_DIST;
  if (Dvar_GetBool(heightEnabled)) {
    // Read back from the variables, so the text carries what they hold rather than the raw
    // arguments.
    base = Dvar_GetFloatByHash(G_DVAR_FOG_HEIGHT_BASE_HEIGHT);
    heightDensity = G_FOG_LN2 / Dvar_GetFloatByHash(G_DVAR_FOG_HEIGHT_HALF_PLANE_DIST);
  }
  // The variables-only forms end here: the fog configstring and the sight limits stay unchanged.
  if (dvarsOnly) return;

  // Filled by position, so the order must follow the fields of ExpFogValues exactly.
  const ExpFogValues values = {startDist,    density,   {color[0], color[1], color[2]},
                               intensity,    maxOpacity, transition,
                               layout.sun,   {sunColor[0], sunColor[1], sunColor[2]},
                               sunIntensity, {sunDir[0], sunDir[1], sunDir[2]},
                               sunBegin,     sunEnd,     normalFogScale,
                               skyIntensity, skyMin,     skyMax,
                               base,         heightDensity};
  GScr_SendExpFog(values);
}

void GScr_ReadVec3(uint32_t hash, float* out) {
  const Dvar* dvar = GScr_FogDvar(hash);
  // A variable that is not found reads as a zero vector.
  for (int i = 0; i < 3; i++) out[i] = dvar ? dvar->current.vector[i] : 0.0f;
}

void GScr_ApplyAtmosFog(bool dvarsOnly) {
  // Both forms take the same count, because argument 0 changes its meaning: an enabled flag when
  // only the variables are set, else the transition in seconds.
  if (Scr_GetNumParam() != GSC_ATMOS_FOG_ARGS) {
    Scr_Error();
    return;
  }
  int32_t ms = 0;
  if (dvarsOnly) {
    Dvar_SetBool(GScr_FogDvar(G_DVAR_ATMOS_FOG_ENABLED), Scr_GetInt(0) != 0);
  } else {
    Dvar_SetBool(GScr_FogDvar(G_DVAR_ATMOS_FOG_ENABLED), true);
    // Whole seconds only: 2.5 s is 2000 ms.
    ms = Scr_SecondsToMsTruncated(std::trunc(std::max(Scr_GetFloat(0), 0.0f)));
  }
  float v[3];
  Scr_GetVector(1, v);
  Dvar_SetVec3(GScr_FogDvar(G_DVAR_ATMOS_FOG_SUN_FOG_COLOR), v[0], v[1], v[2]);
  Scr_GetVector(2, v);
  Dvar_SetVec3(GScr_FogDvar(G_DVAR_ATMOS_FOG_HAZE_COLOR), v[0], v[1], v[2]);
  // The order of this list is the argument order: the first entry takes argument 3 and the last
  // takes argument 9. Inserting or moving one shifts the others.
  const uint32_t floats[] = {G_DVAR_ATMOS_FOG_HAZE_STRENGTH,      G_DVAR_ATMOS_FOG_HAZE_SPREAD,
                             G_DVAR_ATMOS_FOG_IN_SCATTER_STRENGTH, G_DVAR_ATMOS_FOG_EXTINCTION_STRENGTH,
                             G_DVAR_ATMOS_FOG_HALF_PLANE_DISTANCE, G_DVAR_ATMOS_FOG_START_DISTANCE,
                             G_DVAR_ATMOS_FOG_DISTANCE_SCALE};
  uint32_t arg = 3;
  for (uint32_t hash : floats) Dvar_SetFloat(GScr_FogDvar(hash), Scr_GetFloat(arg++));
  // This argument is read as an integer and stored as a float, so it stands outside the loop
  // above.
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_ATMOS_FOG_SKY_DISTANCE), static_cast<float>(Scr_GetInt(10)));
  Dvar_SetBool(GScr_FogDvar(G_DVAR_ATMOS_FOG_SKY_ANGULAR_FALLOFF_ENABLED), Scr_GetInt(11) != 0);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_ATMOS_FOG_SKY_FALLOFF_START_ANGLE), Scr_GetFloat(12));
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_ATMOS_FOG_SKY_FALLOFF_ANGLE_RANGE), Scr_GetFloat(13));
  Scr_GetVector(14, v);
  // Scripts may pass a direction of any nonzero length: (0, 0, 2) is stored as (0, 0, 1).
  Math_NormalizeVec3(v);
  Dvar_SetVec3(GScr_FogDvar(G_DVAR_ATMOS_FOG_SUN_DIRECTION), v[0], v[1], v[2]);
  Dvar_SetBool(GScr_FogDvar(G_DVAR_ATMOS_FOG_HEIGHT_FOG_ENABLED), Scr_GetInt(15) != 0);
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_ATMOS_FOG_HEIGHT_FOG_BASE_HEIGHT), Scr_GetFloat(16));
  Dvar_SetFloat(GScr_FogDvar(G_DVAR_ATMOS_FOG_HEIGHT_FOG_HALF_PLANE_DISTANCE), Scr_GetFloat(17));
  if (dvarsOnly) return;

  // The text is read back from the variables, so that it holds what they kept.
  float sunFog[3];
  float haze[3];
  float sunDir[3];
  GScr_ReadVec3(G_DVAR_ATMOS_FOG_SUN_FOG_COLOR, sunFog);
  GScr_ReadVec3(G_DVAR_ATMOS_FOG_HAZE_COLOR, haze);
  GScr_ReadVec3(G_DVAR_ATMOS_FOG_SUN_DIRECTION, sunDir);
  const bool falloff = Dvar_GetBoolByHash(G_DVAR_ATMOS_FOG_SKY_ANGULAR_FALLOFF_ENABLED);
  const bool height = Dvar_GetBoolByHash(G_DVAR_ATMOS_FOG_HEIGHT_FOG_ENABLED);
  // With height fog off the large fixed distance is used, whatever the variable still holds.
  const float heightDist = height ? Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_HEIGHT_FOG_HALF_PLANE_DISTANCE)
                                  : GSC_NO_HEIGHT_FOG_DIST;
  char text[GSC_FOG_TEXT_SIZE];
  // The leading word tells this text from an exponential fog, which starts with a number. Disabled
  // groups still fill their places: sky falloff sends -90 and 9000, and height sends a base of 0.
  // The 22 values therefore keep their positions.
  std::snprintf(text, sizeof(text),
                "atmosfog %g %g %.0f %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g",
                Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_START_DISTANCE),
                G_FOG_LN2 / Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_HALF_PLANE_DISTANCE), static_cast<double>(ms),
                sunFog[0], sunFog[1], sunFog[2], haze[0], haze[1], haze[2],
                Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_HAZE_STRENGTH), Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_HAZE_SPREAD),
                Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_IN_SCATTER_STRENGTH),
                Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_EXTINCTION_STRENGTH),
                Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_DISTANCE_SCALE), Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_SKY_DISTANCE),
                falloff ? Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_SKY_FALLOFF_START_ANGLE) : -90.0f,
                falloff ? Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_SKY_FALLOFF_ANGLE_RANGE) : 9000.0f, sunDir[0],
                sunDir[1], sunDir[2], height ? Dvar_GetFloatByHash(G_DVAR_ATMOS_FOG_HEIGHT_FOG_BASE_HEIGHT) : 0.0f,
                G_FOG_LN2 / heightDist);
  G_SetFogConfigstring(text);
}

}  // namespace

// Both fog kinds and the clearing of fog pass through here. Since it resets the sight limits, a
// limit meant for a new fog has to be set after this call.
void G_SetFogConfigstring(const char* text) {
  SV_SetConfigstring(G_CS_FOG, text);
  s_fogSight = {};
}

float G_GetFogSightLimit() { return s_fogSight.limit; }
float G_GetFogSightLimitCompanion() { return s_fogSight.companion; }

// The player number and the builtin's name are accepted but not used. The extended flag matters
// only to exponential fog.
void GScr_ApplyFogSettings(int, const char*, bool atmospheric, bool dvarsOnly, bool extended) {
  if (atmospheric) {
    GScr_ApplyAtmosFog(dvarsOnly);
  } else {
    GScr_ApplyExpFog(dvarsOnly, extended);
  }
}

// The script-level forms pass -1 where the player methods pass the player's entity number.
void GScr_SetExpFog() { GScr_ApplyFogSettings(-1, "SetExpFog", false, false, false); }
void GScr_SetExpFogExt() { GScr_ApplyFogSettings(-1, "SetExpFogExt", false, false, true); }
void GScr_SetExpFogDvarsOnly() { GScr_ApplyFogSettings(-1, "SetExpFogDvarsOnly", false, true, false); }
void GScr_SetExpFogExtDvarsOnly() { GScr_ApplyFogSettings(-1, "SetExpFogExtDvarsOnly", false, true, true); }
void GScr_SetAtmosFog() { GScr_ApplyFogSettings(-1, "SetAtmosFog", true, false, false); }
void GScr_SetAtmosFogDvarsOnly() { GScr_ApplyFogSettings(-1, "SetAtmosFogDvarsOnly", true, true, false); }

void GScr_ClearFog() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  char text[16];
  // The time goes out alone as whole milliseconds: 1.5 seconds becomes "1500". The fog variables
  // are not touched. Sixteen characters hold any 32-bit integer with its sign and terminator.
  std::snprintf(text, sizeof(text), "%d", Scr_SecondsToMsRounded(Scr_GetFloat(0)));
  G_SetFogConfigstring(text);
}

// The fog configstring is shared: a player's fog reaches every client.
void GScr_PlayerSetExpFog(uint32_t entref, uint32_t) {
  // When self does not resolve to a player, no argument is read and the fog stays as it is.
  if (const GameEntity* player = Scr_GetPlayerSelf(entref)) {
    GScr_ApplyFogSettings(player->s.number, "PlayerSetExpFog", false, false, false);
  }
}
void GScr_PlayerSetExpFogExt(uint32_t entref, uint32_t) {
  if (const GameEntity* player = Scr_GetPlayerSelf(entref)) {
    GScr_ApplyFogSettings(player->s.number, "PlayerSetExpFogExt", false, false, true);
  }
}
void GScr_PlayerSetAtmosFog(uint32_t entref, uint32_t) {
  if (const GameEntity* player = Scr_GetPlayerSelf(entref)) {
    GScr_ApplyFogSettings(player->s.number, "playersetatmosfog", true, false, false);
  }
}
