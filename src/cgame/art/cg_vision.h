#pragma once
// Visions: named sets of film grading, light tweaks, light scatter, rim light and HDR scalars
// read from "vision/<name>.vision", cached four at a time, held in six slots that blend towards
// what the server names, and written into the view's scene each frame.

#include <cstdint>

#include "cgame/cg_configstrings.h"

constexpr int CG_VISION_CACHE_SIZE = 4;
constexpr int CG_VISION_CACHE_NAME_SIZE = 64;
constexpr int CG_VISION_FILE_SIZE = 98304;
constexpr int CG_VISION_FIELDS = 39;
constexpr const char* CG_VISION_FILE_FORMAT = "vision/%s%s.vision";

struct VisionRecord {
  bool filmEnable;
  float filmBrightness, filmContrast, filmDesaturation, filmDesaturationDark;
  bool filmInvert;
  float filmLightTint[3], filmMediumTint[3], filmDarkTint[3];
  bool primaryLightUseTweaks;
  float primaryLightTweakDiffuseStrength, primaryLightTweakSpecularStrength;
  float charLightAmbient[3];
  bool viewModelPrimaryLightUseTweaks;
  float viewModelPrimaryLightTweakDiffuseStrength, viewModelPrimaryLightTweakSpecularStrength;
  float viewModelLightAmbient[3];
  float lightOverride;
  bool volumeLightScatter;
  float volumeLightScatterLinearAtten, volumeLightScatterQuadraticAtten, volumeLightScatterAngularAtten;
  float volumeLightScatterDepthAttenNear, volumeLightScatterDepthAttenFar, volumeLightScatterBackgroundDistance;
  float volumeLightScatterColor[3];
  float volumeLightScatterEv;
  float rimLight0Pitch, rimLight0Heading, rimLightDiffuseIntensity, rimLightSpecIntensity, rimLightBias;
  float rimLightPower;
  float rimLight0Color[3];
  float rimLightFalloffMaxDistance, rimLightFalloffMinDistance, rimLightFalloffMinIntensity;
  float unlitSurfaceHDRScalar, litSurfaceHDRScalar;
};

struct VisionSlot {
  VisionRecord start, target, current;
  int32_t startTime;
  int32_t duration;
  int32_t state;  // 0 unset, 1 set, 2 blending
};

struct VisionCacheEntry {
  VisionRecord record;
  char name[CG_VISION_CACHE_NAME_SIZE];
  int32_t lastUse;
};

struct VisionState {
  VisionCacheEntry cache[CG_VISION_CACHE_SIZE];
  VisionSlot slots[CG_VISION_SLOTS];
  uint8_t thermalVision;
  uint8_t missileCamera;
  uint8_t painVision;
  float painLevel;
  // The on/off weight of slot 5.
  int32_t slot5StartTime, slot5Duration;
  float slot5StartWeight, slot5TargetWeight, slot5Weight;
  // The renderer's vision-lighting-changed flag, as the last update left it.
  bool lightingChanged;
};

// What the scene receives of the chosen vision.
struct CgSceneVision {
  bool filmEnable;
  float brightness, contrast, desaturation, desaturationDark;
  bool invert;
  float darkTint[3], mediumTint[3], lightTint[3];
  float diffuseStrength, specularStrength, ambient[3];
  float viewModelDiffuseStrength, viewModelSpecularStrength, viewModelAmbient[3];
  float lightOverride;
  bool volumeLightScatter;
  float scatterLinearAtten, scatterQuadraticAtten, scatterAngularAtten;
  float scatterDepthAttenNear, scatterDepthAttenFar, scatterBackgroundDistance;
  float scatterColor[3];
  float scatterEv;
  float rimLight0Pitch, rimLight0Heading, rimLightDiffuseIntensity, rimLightSpecIntensity, rimLightBias;
  float rimLightPower;
  float rimLight0Color[3];
  float rimLightFalloffMaxDistance, rimLightFalloffMinDistance, rimLightFalloffMinIntensity;
  float unlitSurfaceHDRScalar, litSurfaceHDRScalar;
};

VisionState* CG_GetVisionState(int localClientNum);
void CG_ResetVisionState(VisionState* state);

// The defaults, then the text's lines: the first value of a key that parses wins.
void CG_ParseVisionFile(const char* text, const char* name, VisionRecord* out);
void CG_SetVisionDefaults(VisionRecord* out);
bool CG_LoadVisionFile(const char* name, VisionRecord* out);
// The loaded vision of that name in any letter case, or null (an empty entry matches nothing).
VisionCacheEntry* CG_FindVisionRecord(VisionState* state, const char* name);
// The loaded vision, else the file read into the cache over its least recently used entry.
bool CG_FindVisionFile(VisionState* state, const char* name, int32_t time, VisionRecord* out);
void CG_BlendVisionRecords(const VisionRecord* a, const VisionRecord* b, float t, VisionRecord* out);

bool CG_SetVisionSlot(VisionState* state, int slot, const char* name, int durationMs, int32_t time);
// The server's form: the local client's state at its client-game time.
void CG_SetVisionSlot(int localClient, int slot, const char* name, int ms);
// Slot 5's weight target (0 or 1); a changed target or time restarts the blend from the weight.
void CG_SetVisionSlot5Target(int localClient, float target, int ms);
void CG_RestartServerVisionSlot(int localClientNum, int slot, int32_t time);
void CG_UpdateVisionSlots(int localClientNum, VisionState* state, int32_t time);
void CG_ApplyVisionToScene(int localClientNum, CgSceneVision* scene, const VisionState* state, bool scopeVision,
                           float aimFade, float weight);
bool CG_GetAimFadeState(int localClientNum, float* outFade);
bool CG_IsScopeVisionActive(int localClientNum);
float CG_GetAimFadeValue(int localClientNum);
