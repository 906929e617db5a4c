#pragma once
// The fog a local client's renderer uses (fog slot 5) and its blended lighting parameters, made
// from the map's light sets, the server's lighting state and the retrieved-fog fade.

#include <cstdint>

#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_vision_fog.h"

constexpr int CG_LIGHT_SET_MAX_STATES = 8;
constexpr int CG_LIGHT_SET_FOG_CLIENTS = 4;
constexpr int CG_LIGHT_SET_FOG_SLOT = 5;
constexpr float CG_FOG_MIN_HALF_DISTANCE = 1.1920929e-7f;
constexpr float CG_LN2 = 0.6931472f;
constexpr const char* CG_RETRIEVED_FOG_NAME = "__retrieved_fog";

// A light set of the map's art tables as its fog sees it: the vision and fog setting it names, the
// record whose lighting parameters it uses (128: its own), and one record per lighting state.
struct CgLightSet {
  char name[64];
  uint8_t paramsRecord;
  uint8_t stateCount;
  uint8_t states[CG_LIGHT_SET_MAX_STATES];
  CgLightingParams params;
};

// Shared by the local clients: the server's lighting state fading from the old to the new one.
struct CgLightingStateTransition {
  uint32_t newState;
  uint32_t oldState;
  int32_t startTime;
  int32_t endTime;  // 0: none
};

// A saved fog setting, as the fade toward it began.
struct CgRetrievedFog {
  uint8_t colors[4][4];
  float halfDistances[4];
};
struct CgRetrievedFogFade {
  int32_t startTime;
  int32_t duration;
  int32_t mode;
  CgRetrievedFog fog;
};

// A local client's records.
struct CgLightSetFogClient {
  CgVisionFog current;
  CgVisionFog loading;
  CgVisionFog output;
  CgLightingParams params;
  CgRetrievedFogFade fade;
};

// lightSet indexes the map's light-set table; one past it (or 128) is none.
void CG_ApplyLightSetFog(int renderClient, int localClientNum, uint32_t lightSet, int32_t time);
void CG_ApplyBlendedLightSetFog(int renderClient, int localClientNum, uint32_t lightSetA, uint32_t lightSetB,
                                float blend, int32_t time);
CgLightingStateTransition* CG_GetLightingStateTransition();
CgLightSetFogClient* CG_GetLightSetFogClient(int localClientNum);
// The fog's view of a light-set table (the records stay their owner's).
struct CgLightSetFogTable {
  const CgLightSet* sets;
  uint32_t count;
};
CgLightSetFogTable CG_GetLightSetFogTable(int localClientNum);
// More than 128 records are refused.
bool CG_SetLightSetFogTable(int localClientNum, const CgLightSet* sets, uint32_t count);

// After the map's light sets and vision-set fogs are read: one fog record per light set, in the
// table's order, each its own parameters record with no lighting states, its fog colours and half
// distances those of the vision-set fog of its name; the local client's table is these records.
void CG_LoadLightSetFogRecords(int localClientNum);
// The server's lighting state of this frame; a change is taken at once.
void CG_SetLightingState(int32_t state);
// Once a frame after the light-set blend: the active light set's fog, or while a light-set
// transition runs the blend of the set it left and the set it goes to.
void CG_UpdateLightSetFog(int localClientNum, int32_t time);
