#pragma once
// The client game's row of the shared rules' callback table.

#include <cstdint>

#include "bgame/bg_callbacks.h"

// Not built yet: the client game's box trace against the world (no entities are hit).
void CG_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box,
                 uint16_t skipEntity, uint32_t contentMask, uint32_t extra);
// Not built yet: the client game has no entities, so these find none.
bool CG_GetEntityPose(int localClient, int16_t entityNum, EntityPoseQuery* query);
bool CG_GetEntityOrigin(int localClient, int entityNum, float* out);
bool CG_GetEntityVelocity(int localClient, int entityNum, float* out);
bool CG_GetEntityTagPos(int localClient, int entityNum, uint32_t tagName, float* out);
WeaponValue CG_GetUsedWeapon(const PlayerState* ps);
EntityState* CG_GetEntityState(int localClient, int entityNum);
// Not built yet: the world placement of a client entity itself; false for an invalid entity.
bool CG_GetEntityPlacement(int localClient, int entityNum, float* outOrigin, float (*outAxis)[3]);
// Not built yet: the local client's view-model field of view in degrees (65: the default).
float CG_GetViewModelFov(int localClient);
// Not built yet: a bone's world matrix; false without a model instance or past its bone count.
bool CG_DObjGetWorldBoneMatrix(int localClient, int entityNum, int bone, float* outOrigin,
                               float (*outAxis)[3]);
