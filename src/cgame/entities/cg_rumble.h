#pragma once
// Controller rumble: rumble assets named by configstrings, described by small text files with
// two curve files, played once or looping on entities, at positions or on the local player, and
// mixed every frame into the two motors of the local player's gamepad.

#include <cstdint>

#include "core/math/math_types.h"

struct ClientEntity;

constexpr int RUMBLE_GRAPH_COUNT = 64;
constexpr int RUMBLE_INFO_COUNT = 32;  // entry k (1..31) belongs to configstring CG_CS_RUMBLES + k
constexpr int RUMBLE_ACTIVE_COUNT = 32;
constexpr int RUMBLE_GRAPH_MAX_KNOTS = 16;
constexpr int RUMBLE_NAME_SIZE = 64;
constexpr int CG_CS_RUMBLES = 1195;
constexpr uint32_t RUMBLE_KEY_HIGH_GRAPH = 0x594015B2;
constexpr uint32_t RUMBLE_KEY_LOW_GRAPH = 0x19A6E240;
constexpr uint32_t RUMBLE_ENTITY_LOOP_FLAG = 0x8000;  // the entity still plays its looping rumble

enum RumbleKind : int32_t {
  RUMBLE_KIND_NONE = 0,
  RUMBLE_KIND_ENTITY = 1,
  RUMBLE_KIND_POSITION = 2,
};

struct RumbleGraph {
  char name[RUMBLE_NAME_SIZE];
  vec2_t knots[RUMBLE_GRAPH_MAX_KNOTS];
  uint16_t knotCount;  // 0 marks a free entry
};

struct RumbleInfo {
  int32_t rumbleNameIndex;  // configstring; 0 not registered
  float duration;           // ms
  float range;
  const RumbleGraph* highRumbleGraph;
  const RumbleGraph* lowRumbleGraph;
  int32_t fadeWithDistance;
  int32_t broadcast;
};

struct ActiveRumble {
  const RumbleInfo* info;  // null: free
  int32_t startTime;       // -1 when cleared
  uint8_t loop;
  int32_t kind;      // RumbleKind
  int32_t strength;  // 0..255
  union {
    int16_t entityNum;
    float pos[3];
  } target;
};

struct RumbleState {
  RumbleGraph graphs[RUMBLE_GRAPH_COUNT];
  RumbleInfo infos[RUMBLE_INFO_COUNT];
  ActiveRumble activeRumbles[RUMBLE_ACTIVE_COUNT];
  float listenerOrigin[3];
  int32_t listenerEntity;
};

RumbleState* CG_GetRumbleState(int localClientNum);

// Registration and files.
void CG_RegisterRumbles(int localClientNum);
bool CG_ParseRumbleInfo(RumbleGraph* graphs, RumbleInfo* info, const char* name, int configstringIndex);
void CG_FindRumbleGraphs(RumbleGraph* graphs, RumbleInfo* info, const char* highName, const char* lowName);
void CG_ParseRumbleGraph(RumbleGraph* graph, const char* name);
bool CG_ParseRumbleGraphKnots(RumbleGraph* graph, const char* text, const char* fileName);

// Playing.
void CG_PlayRumble(int localClientNum, const char* name, bool loop, RumbleKind kind, int entityNum,
                   const float* position, float strength, bool strengthOnly);
void CG_PlayLoopRumbleOnEntity(int localClientNum, const char* name, int entityNum);
void CG_PlayLoopRumbleAtPosition(int localClientNum, const char* name, const float* position);
void CG_PlayRumbleOnPlayer(int localClientNum, const char* name);
void CG_PlayRegisteredRumbleOnPlayer(int localClientNum, const char* name);
void CG_PlayScaledRumbleOnPlayer(int localClientNum, const char* name, float strength);
void CG_PlayRumbleOnEntity(int localClientNum, const char* name, int entityNum);
void CG_PlayRumbleAtPosition(int localClientNum, const char* name, const float* position);

// Control.
void CG_StopRumbleOnEntity(int localClientNum, int entityNum, const char* name);
void CG_StopAllRumbles(int localClientNum);
void CG_SetRumbleListener(int localClientNum, int entityNum, const float* origin);
void CG_ExpireRumbles(int localClientNum);
void CG_UpdateRumble(int localClientNum);

// The rumble entity events: the rumble is the given name, else configstring CG_CS_RUMBLES + the
// entity's event parameter.
void CG_RumbleEvent(int localClientNum, ClientEntity* cent, int event, const char* rumble);
