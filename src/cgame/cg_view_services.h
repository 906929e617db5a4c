#pragma once
// Services the prediction and the view call in other client-game and client-view modules.

#include <cstdint>

#include "bgame/bg_state.h"

// Not built yet: the origin carried by a mover's motion from one time to another, and the
// mover's angle change over it; nothing moves while the movers are not interpolated.
void CG_AdjustPositionForMover(int localClient, const float* in, int moverNum, int32_t fromTime, int32_t toTime,
                               float* out, float* angleChange);
// Not built yet: whether the killcam shows an entity (never without the killcam).
bool CG_IsKillCamEntityActive(int localClient);
// Not built yet: moves a view origin onto the entity the player state names (none).
void CG_AdjustViewOrigin(int localClient, const PlayerState* ps, float* origin);
// Not built yet: the client game's third-person flag (the setting is not registered).
bool CG_ThirdPersonFlag(int localClient);
// Not built yet: whether the follow camera of a spectator is active.
bool CG_FollowCameraActive(int localClient);
// Not built yet: the sound zones of the art volumes: set one by name with a transition and a
// category mask, release the set one, and whether the last transition has ended.
void CG_SetSoundZoneByName(const char* name, float seconds, int categoryMask);
void CG_ReleaseSoundZone(float seconds);
bool CG_SoundZoneTransitionDone(int32_t time);
// Not built yet: the pickup sound and HUD notice of a weapon or ammunition pickup.
void CG_PickupFeedback(int localClient, int entityNum, int event, WeaponValue weapon, int own);
// Not built yet: the smoke effects brought to a time (the killcam's start and end).
void CG_RestartSmokeEffects(int localClient, int32_t time);
// Not built yet: the model physics of the movers and items of the next snapshot.
void CG_ResetMoverPhysics(int localClient);
// Not built yet: a helicopter's killcam camera offsets (height, back, up) from its vehicle.
void CG_GetVehicleCameraOffset(int localClient, int entityNum, float* out);
// Not built yet: the killcam's axis builders; both look from the first point at the second.
float CG_AxisFromPoints(const float* a, const float* b, float (*axis)[3]);
float CG_AxisBetweenDirections(const float* a, const float* b, const float* origin, float (*axis)[3]);
// Not built yet: a camera position slid against the world; here the wanted position.
void CG_ClipCameraPosition(int localClient, const float* start, const float* wanted, int skipEntity, float* out);
// Not built yet: the earthquakes' shake added to a view's angles.
void CG_AddEarthquakeShakeToAngles(int localClient, float* angles);
