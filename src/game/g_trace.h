#pragma once
// The game logic's traces with its own conventions (the skipped entity and its owner, the
// model-part and static-model options, the caller's part filter), and where a player's eyes
// and view are.

#include <cstdint>

#include "collision/cm_trace.h"

struct GameEntity;
struct PlayerState;

constexpr uint32_t G_MASK_THIRD_PERSON_AIM = 0x280E831u;
constexpr float G_MARKER_TRACE_LENGTH = 20000.0f;

void G_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box, uint16_t skipEntity,
                uint32_t contentMask);
void G_TraceBoxWithPart(TraceResult* result, const float* start, const float* end, const Bounds* box,
                        uint16_t skipEntity, uint32_t contentMask, const TraceOptions* out);
bool G_TraceBoxPassed(const float* start, const float* end, const Bounds* box, int skipEntity, int skipEntity2,
                      uint32_t contentMask);
// The same test under the name the corpse code uses.
inline bool G_TracePassed(const float* start, const float* end, const Bounds* box, int skipEntity, int skipEntity2,
                          uint32_t contentMask) {
  return G_TraceBoxPassed(start, end, box, skipEntity, skipEntity2, contentMask);
}
void G_PointTrace(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t contentMask,
                  const void* filter);
void G_PointTraceSkipOption(TraceResult* result, const float* start, const float* end, int skipEntity,
                            uint32_t contentMask, const void* filter, uint8_t skipPass);
void G_PointTraceWithRecord(TraceResult* result, const float* start, const float* end, int skipEntity,
                            uint32_t contentMask, const void* filter);
void G_PointTraceFifthByte(TraceResult* result, const float* start, const float* end, int skipEntity,
                           uint32_t contentMask, const void* filter);
bool G_PointTracePassed(const float* start, const float* end, int skipEntity, int skipEntity2, uint32_t contentMask,
                        const void* filter);
// 0 when clear, else the hit's identifier (see SV_SightTrace); hint carries over between calls.
int32_t G_SightTrace(int32_t* hint, const float* start, const float* end, int skipEntity, int skipEntity2,
                     uint32_t contentMask);

void G_GetPlayerEyePosition(const PlayerState* ps, float* out);
void G_GetPlayerViewOrigin(const PlayerState* ps, float* out);
void G_GetPlayerViewDirections(const GameEntity* ent, float* forward, float* right, float* up);
// Moves the script mover marker to where the player aims; the hit surface's type bits.
uint32_t G_PlaceMarkerAtAim(const PlayerState* ps, const GameEntity* player, int markerNum);
