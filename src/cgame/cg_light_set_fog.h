#pragma once
// The fog a local client's renderer uses (fog slot 5) and its blended lighting parameters, made
// from the map's light sets, the server's lighting state and the retrieved-fog fade.

#include <cstdint>

#include "cgame/cg_vision_fog.h"

constexpr int CG_LIGHT_SET_MAX = 128;
constexpr uint8_t CG_LIGHT_SET_NONE = 128;
constexpr int CG_LIGHT_SET_MAX_STATES = 8;
constexpr int CG_LIGHT_SET_FOG_CLIENTS = 4;
constexpr int CG_LIGHT_SET_FOG_SLOT = 5;
constexpr float CG_FOG_MIN_HALF_DISTANCE = 1.1920929e-7f;
constexpr float CG_LN2 = 0.6931472f;
constexpr const char* CG_RETRIEVED_FOG_NAME = "__retrieved_fog";

// A light set of the map's art tables: the vision and fog setting it names, the record whose
// lighting parameters it uses (128: its own), and one record per lighting state.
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

// lightSet indexes the map's table; one past it (or 128) is none.
void CG_ApplyLightSetFog(int renderClient, int localClientNum, uint32_t lightSet, int32_t time);
void CG_ApplyBlendedLightSetFog(int renderClient, int localClientNum, uint32_t lightSetA, uint32_t lightSetB,
                                float blend, int32_t time);
CgLightingStateTransition* CG_GetLightingStateTransition();
CgLightSetFogClient* CG_GetLightSetFogClient(int localClientNum);
// The map's light-set table of a local client (the map-art code's).
struct CgLightSetTable {
  const CgLightSet* sets;
  uint32_t count;
};
CgLightSetTable CG_GetLightSetTable(int localClientNum);
// The map-art code hands over its table once loaded (the records stay its own); more than 128
// records are refused.
bool CG_SetLightSetTable(int localClientNum, const CgLightSet* sets, uint32_t count);
