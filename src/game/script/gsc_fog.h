#pragma once
// The level's fog: the fog variables and the fog configstring every client reads.

#include <cstdint>

constexpr int G_CS_FOG = 6;
constexpr float G_FOG_LN2 = 0.6931472f;

// The fog variables (registered by the level's fog registration).
constexpr uint32_t G_DVAR_FOG_COLOR = 0x864ED956;  // fogColor
constexpr uint32_t G_DVAR_FOG_COLOR_INTENSITY = 0xF0269E49;  // fogColorIntensity
constexpr uint32_t G_DVAR_FOG_START_DIST = 0x8AAE58B9;  // fogStartDist
constexpr uint32_t G_DVAR_FOG_HALFWAY_DIST = 0x041FB9E2;  // fogHalfwayDist
constexpr uint32_t G_DVAR_FOG_MAX_OPACITY = 0x0CE8A90E;  // fogMaxOpacity
constexpr uint32_t G_DVAR_FOG_HEIGHT_ENABLED = 0xB68853F1;  // fogHeightEnabled
constexpr uint32_t G_DVAR_FOG_HEIGHT_BASE_HEIGHT = 0xAF48A7D6;  // fogHeightBaseHeight
constexpr uint32_t G_DVAR_FOG_HEIGHT_HALF_PLANE_DIST = 0xC23BF07A;  // fogHeightHalfPlaneDist
constexpr uint32_t G_DVAR_ATMOS_FOG_ENABLED = 0x4862B822;  // atmosFogEnabled
constexpr uint32_t G_DVAR_ATMOS_FOG_SUN_FOG_COLOR = 0x709E9654;  // atmosFogSunFogColor
constexpr uint32_t G_DVAR_ATMOS_FOG_HAZE_COLOR = 0x3BF359A4;  // atmosFogHazeColor
constexpr uint32_t G_DVAR_ATMOS_FOG_HAZE_STRENGTH = 0xCAF47B1C;  // atmosFogHazeStrength
constexpr uint32_t G_DVAR_ATMOS_FOG_HAZE_SPREAD = 0xA7822DA0;  // atmosFogHazeSpread
constexpr uint32_t G_DVAR_ATMOS_FOG_IN_SCATTER_STRENGTH = 0xE1CAE06B;  // atmosFogInScatterStrength
constexpr uint32_t G_DVAR_ATMOS_FOG_EXTINCTION_STRENGTH = 0x4A202653;  // atmosFogExtinctionStrength
constexpr uint32_t G_DVAR_ATMOS_FOG_HALF_PLANE_DISTANCE = 0x36A2DFD9;  // atmosFogHalfPlaneDistance
constexpr uint32_t G_DVAR_ATMOS_FOG_START_DISTANCE = 0x472EFFD4;  // atmosFogStartDistance
constexpr uint32_t G_DVAR_ATMOS_FOG_DISTANCE_SCALE = 0x37C1164C;  // atmosFogDistanceScale
constexpr uint32_t G_DVAR_ATMOS_FOG_SKY_DISTANCE = 0x9198EA9D;  // atmosFogSkyDistance
constexpr uint32_t G_DVAR_ATMOS_FOG_SKY_ANGULAR_FALLOFF_ENABLED = 0xF6FBBAA9;  // atmosFogSkyAngularFalloffEnabled
constexpr uint32_t G_DVAR_ATMOS_FOG_SKY_FALLOFF_START_ANGLE = 0x9B874F27;  // atmosFogSkyFalloffStartAngle
constexpr uint32_t G_DVAR_ATMOS_FOG_SKY_FALLOFF_ANGLE_RANGE = 0x8C82D4F0;  // atmosFogSkyFalloffAngleRange
constexpr uint32_t G_DVAR_ATMOS_FOG_SUN_DIRECTION = 0xFBD0AD9A;  // atmosFogSunDirection
constexpr uint32_t G_DVAR_ATMOS_FOG_HEIGHT_FOG_ENABLED = 0x208AA73B;  // atmosFogHeightFogEnabled
constexpr uint32_t G_DVAR_ATMOS_FOG_HEIGHT_FOG_BASE_HEIGHT = 0xA1417C5C;  // atmosFogHeightFogBaseHeight
constexpr uint32_t G_DVAR_ATMOS_FOG_HEIGHT_FOG_HALF_PLANE_DISTANCE = 0xC8E5AF20;  // atmosFogHeightFogHalfPlaneDistance

// Stores the fog text in the fog configstring and lifts the fog sight limits.
void G_SetFogConfigstring(const char* text);
// The squared distance AI sight is limited to by fog, and its companion value.
float G_GetFogSightLimit();
float G_GetFogSightLimitCompanion();

// The exponential (atmospheric 0) or atmospheric fog of the arguments; client -1 for the
// functions. The name only labels the builtin.
void GScr_ApplyFogSettings(int client, const char* name, bool atmospheric, bool dvarsOnly, bool extended);

void GScr_SetExpFog();
void GScr_SetExpFogExt();
void GScr_SetExpFogDvarsOnly();
void GScr_SetExpFogExtDvarsOnly();
void GScr_SetAtmosFog();
void GScr_SetAtmosFogDvarsOnly();
void GScr_ClearFog();
void GScr_PlayerSetExpFog(uint32_t entref, uint32_t);
void GScr_PlayerSetExpFogExt(uint32_t entref, uint32_t);
void GScr_PlayerSetAtmosFog(uint32_t entref, uint32_t);
