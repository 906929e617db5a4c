#pragma once
// Vision-set fog records: the fog blocks of a map's createart fog script, read as text (the
// script is never run), and the blend between two records.

#include <cstdint>

constexpr int CG_MAX_VISION_SET_FOGS = 128;
constexpr uint16_t CG_VISION_SET_FOG_NONE = 128;
constexpr int CG_VISION_SET_FOG_NAME_SIZE = 64;
constexpr int CG_MAX_STAGED_VISION_SETS = 16;
// The script without comments and white space, with its terminator.
constexpr int CG_ART_FOG_COMPACT_SIZE = 32768;
constexpr int CG_ART_FOG_SCRIPT_SIZE = 0x18000;
constexpr const char* CG_ART_FOG_SCRIPT_FORMAT = "maps/createart/%s_fog_hdr.gsc";

struct VisionSetFog {
  float startdist;
  float maxopacity;
  bool sunfogenabled;
  float sunbeginfadeangle;
  float sunendfadeangle;
  float normalfogscale;
  float sundir[3];
  float HDRColorIntensity;
  float HDRSunColorIntensity;
  float skyFogIntensity;
  float skyFogMinAngle;
  float skyFogMaxAngle;
  float heightFogBaseHeight;
  bool atmosFogEnabled;
  float atmosFogHazeStrength;
  float atmosFogHazeSpread;
  float atmosFogInScatterStrength;
  float atmosFogExtinctionStrength;
  float atmosFogStartDistance;
  float atmosFogDistanceScale;
  float atmosFogSkyDistance;
  float atmosFogSkyFalloffStartAngle;
  float atmosFogSkyFalloffAngleRange;
  float atmosFogSunDirection[3];
  float atmosFogHeightFogBaseHeight;
  char name[CG_VISION_SET_FOG_NAME_SIZE];
  float halfwaydist;
  float transitiontime;
  float red, green, blue;
  float sunRed, sunGreen, sunBlue;
  uint16_t hdrOverride;
  float heightFogHalfPlaneDistance;
  float atmosFogHalfPlaneDistance;
  float atmosFogHeightFogHalfPlaneDistance;
  float atmosFogSunFogColor[3];
  float atmosFogHazeColor[3];
  uint16_t stagedVisionSets[CG_MAX_STAGED_VISION_SETS];
  uint8_t stagedCount;
};

struct CgVisionSetFogTable {
  VisionSetFog fogs[CG_MAX_VISION_SET_FOGS];
  uint32_t count;
};

const CgVisionSetFogTable* CG_GetVisionSetFogTable();
// No records, every slot zero.
void CG_ClearVisionSetFogs();
// The first record of that name (exact), or CG_VISION_SET_FOG_NONE.
uint16_t CG_FindVisionSetFog(const char* name);

void CG_ParseCreateArtFog(const char* script);
const char* CG_ParseVisionSetFogBlock(const char* start, const char* end);
const char* CG_ParseStagedVisionSets(const char* list, uint32_t record);
const char* CG_ParseArtFloat(const char* text, float* out);
const char* CG_ParseArtBool(const char* text, bool* out);
const char* CG_ParseArtVec3(const char* text, float* out);
const char* CG_ParseQuotedName(const char* text, char* out, int size);
void CG_BlendVisionSetFog(const VisionSetFog* a, const VisionSetFog* b, VisionSetFog* out, float t);

// A linear colour as an sRGB colour of largest channel 1 and an exposure-style intensity.
void CG_SplitColorIntensity(float* color, float* intensity);
