#pragma once
// Services the prediction and the view call in other client-game and client-view modules.

#include <cstdint>

#include "bgame/bg_state.h"

// A dead player's view origin goes onto his body (the corpse entity his state names, when it is
// in the snapshot): its "j_mainroot" bone with atRoot when the body has a model, else its
// position (cg_view_offsets.cpp).
void CG_AdjustViewOrigin(int localClient, const PlayerState* ps, float* origin, bool atRoot);
// Not built yet: whether the follow camera of a spectator is active.
bool CG_FollowCameraActive(int localClient);
// The sound zone the server (or the pain vision) set goes; the volumes' zone comes back over
// the seconds on every category (cg_art_volumes.cpp).
void CG_ReleaseSoundZone(int localClient, float seconds);
// Not built yet: whether the last sound-zone transition has ended.
bool CG_SoundZoneTransitionDone(int32_t time);
// Not built yet: the vision blend's direction that the atmospheric-fog command keeps.
int CG_GetFogBlendDirection(int localClient);
// The vision set of that name laid over the view at once; null removes it (cg_vision_set.cpp).
void CG_SetVisionOverride(int localClient, const char* name);
// Not built yet: the view's combined blur is the transition's own.
float CG_GetViewBlur(int localClient);
// The vision override in place, "" when none (cg_vision_set.cpp).
const char* CG_GetVisionOverride(int localClient);
// The view's height relative to the water surface of the water volume it is in (positive below
// it); false outside every water volume.
bool CG_GetViewWaterDepth(int localClient, float* depth);
// Not built yet: the weapon-change permission of the view (always given).
bool CG_MayChangeWeapon(int localClient);
// Not built yet: the smoke effects brought to a time (the killcam's start and end).
void CG_RestartSmokeEffects(int localClient, int32_t time);
// Not built yet: the model physics of the movers and items of the next snapshot.
void CG_ResetMoverPhysics(int localClient);
// Not built yet: a helicopter's killcam camera offsets (height, back, up) from its vehicle.
void CG_GetVehicleCameraOffset(int localClient, int entityNum, float* out);
// A camera position slid against the world from a start point (cg_camera_clip.cpp).
void CG_ClipCameraPosition(int localClient, const float* start, const float* wanted, int skipEntity, float* out);
// Not built yet: the earthquakes' shake added to a view's angles.
void CG_AddEarthquakeShakeToAngles(int localClient, float* angles);
