#pragma once
// Where a carried object (a turret) would stand: ahead of its carrier on walkable ground, its
// footprint resting with at most one lifted corner and tilted to the ground. One routine for
// the client game (side 0) and the game logic (side 1), each tracing its own world.

#include <cstdint>

#include "collision/cm_trace.h"

struct PlayerState;

constexpr int BG_PLACEMENT_CLIENT = 0;
constexpr int BG_PLACEMENT_SERVER = 1;
constexpr uint32_t BG_PLACEMENT_CONTENTS = 0x2814011;
constexpr int BG_PLACEMENT_FIRST_ENTITY = 116;  // entities below are players and the like
constexpr float BG_PLACEMENT_GROUND_PROBE = 20.0f;

using BGPlacementTraceFn = void (*)(TraceResult* result, const float* start, const float* end, const Bounds* box,
                                    uint16_t skipEntity, uint32_t contentMask, uint32_t extra);

void BG_RegisterPlacementDvars();
// 1 when the object can be placed. outEntity (may be null) gets the entity it would stand on,
// or 2047; a negative distance means the default distance setting.
int BG_TracePlacement(int side, int carrierEntity, const float* carrierOrigin, const float* eye, const float* angles,
                      float* outOrigin, float* outAngles, int* outEntity, float distance);
// The ground just ahead of a player's feet, for an object set down there (true when it may be):
// outPoint the ground point, outAngles the object's angles (the player's yaw), outEntity the
// entity under it (2046 the world, 2047 none found). Traces through the given module's row.
bool BG_FindPlacementGround(const PlayerState* ps, float* outPoint, float* outAngles, int* outEntity, uint8_t module);
// 1 when at most one footprint corner lacks ground; moves origin and turns axis either way.
int BG_FitPlacementToGround(int side, int carrierEntity, const TraceResult* trace, float* origin, float (*axis)[3]);
// Tests give a side another world; null puts its own back.
void BG_OverridePlacementTrace(int side, BGPlacementTraceFn fn);
