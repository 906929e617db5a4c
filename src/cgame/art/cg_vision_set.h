#pragma once
// Vision sets: visions the view looks up by name into the map's table, one of them laid over the
// slots' vision for the parts a mask names, faded in from the set before it, with a second set
// mixed in by a weight.

#include <cstdint>

#include "cgame/art/cg_vision.h"

constexpr int CG_MAX_VISION_SETS = 256;
constexpr uint16_t CG_VISION_SET_NONE = 256;
constexpr int CG_VISION_SET_NAME_SIZE = 64;
constexpr int CG_VISION_SET_PARTS = 6;
// The parts a mask names: film, character light tweaks, view-model light tweaks, light override
// and scatter, rim light, HDR scalars.
constexpr uint8_t CG_VISION_SET_ALL_PARTS = 63;

struct VisionSetBlend {
  uint16_t current;   // CG_VISION_SET_NONE: none
  uint16_t previous;  // the one fading out
  int32_t endTime;
  int32_t startTime;
  uint16_t second;  // mixed into the current one by the weight
  float weight;
  uint8_t partMask;
};

VisionSetBlend* CG_GetVisionSetBlend(int localClient);
// Empties the map's table and lets every local client's blend go at once.
void CG_ClearVisionSets();
// The index of the map's vision set of that name (any letter case) among those already loaded;
// false for an empty name or none.
bool CG_FindNamedRecord(const char* name, uint16_t* out);
// The set of that name, read from its vision file the first time; false when there is none.
bool CG_VisionSetFind(const char* name, uint16_t* out);
// The set fades in over fadeMs from the one applied before, for the parts of the mask.
void CG_VisionSetApply(int localClient, uint16_t set, int fadeMs, uint8_t partMask);
void CG_ResetVisionSetBlend(int localClient, float seconds);
// One frame's step: the fade's share and the second set's weight.
void CG_UpdateVisionBlend(int localClient, bool defaultVision, int direction);
// The blended sets over a vision record (the slots' choice), for the parts of the mask.
void CG_ApplyVisionSetBlend(int localClient, VisionRecord* record);
