#pragma once
// The client game's row of the shared rules' callback table.

#include <cstdint>

#include "bgame/bg_callbacks.h"

// The client game's box trace against world and entities (cg_trace.cpp).
void CG_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box,
                 uint16_t skipEntity, uint32_t contentMask, uint32_t extra);
// The entities of the newest snapshot; false (or null) for one it does not hold.
bool CG_GetEntityPose(int localClient, int16_t entityNum, EntityPoseQuery* query);
bool CG_GetEntityOriginCallback(int localClient, int entityNum, float* out);
bool CG_GetEntityVelocity(int localClient, int entityNum, float* out);
bool CG_GetEntityTagPos(int localClient, int entityNum, uint32_t tagName, float* out);
WeaponValue CG_GetUsedWeapon(const PlayerState* ps);
EntityState* CG_GetEntityState(int localClient, int entityNum);
// The world placement of a client entity itself; false for an invalid entity.
bool CG_GetEntityPlacement(int localClient, int entityNum, float* outOrigin, float (*outAxis)[3]);
// The local client's view-model field of view in degrees (cg_fov.cpp; 65 before the first view).
float CG_GetViewModelFov(int localClient);
// A bone's world matrix; false without a model instance or past its bone count.
bool CG_DObjGetWorldBoneMatrix(int localClient, int entityNum, int bone, float* outOrigin,
                               float (*outAxis)[3]);
