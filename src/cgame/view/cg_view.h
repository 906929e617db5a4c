#pragma once
// The view of each local client: where the camera is and which way it looks (first person,
// third person, the cube-map faces and movement type 6), its field of view and lens, and the
// depth of field, written into the frame's scene and into the view state below.

#include <cstdint>

#include "bgame/bg_state.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_vision.h"

struct GfxSceneDef;

// The blend between two colour look-up tables.
struct CgColorTableState {
  const void* images[2];  // null: none
  int activeSlot;         // 0 or 1
  const void* records[2];
  float fraction;
  int32_t startTime, endTime, currentTime;
};

// The lens target a depth-of-field mode eases towards.
struct LensTarget {
  float fNumber;
  float focusDistance;
  float weight;  // 0..1
  float focusSpeed;
  float fNumberSpeed;
};

// The physical-camera values handed to the renderer, in their order.
struct CgLensSettings {
  uint8_t dofAllowed;
  uint8_t dofFlag;
  float value5, value6;
  uint8_t scripted;
  float filmDiagonal, minFocusDistance, lensValue3;
  float fNumber, focusDistance, weight;
};

// What the view writes that the scene record has no field for: the depth-of-field block, the
// colour-table hand-off and the whole-view values.
struct CgViewScene {
  float playerPosition[3];
  float aspectScale;
  uint8_t colorBlindMode;
  float worldBlur;
  uint8_t uiBlur;
  float focusOverride;
  // Depth of field.
  uint8_t lensEnabled, lensSceneEnable, scriptActive;
  float scopeLens[3];  // lens value, aperture, focus distance
  float scopeWeight;
  float aperture, focusDistance, weight, focusVelocity;
  float prevScopeWeight;
  float savedScopeLens[3];
  uint8_t scopeActive;
  // Colour look-up table.
  const void* colorTableImage;
  const void* colorTableRecords[2];
  float colorTableFraction;
  uint8_t colorTableEnabled;
  uint8_t secondaryViewRect;
  uint32_t localClient;
  uint8_t viewDiscontinuity;
  uint8_t nightVision;  // the goggles' overlay, written by the HUD pass
  CgSceneLightSet lightSet;
  CgSceneVision vision;
};

struct CgViewState {
  float angles[3];      // the view axis is built from these
  float baseAngles[3];  // before the kick step's pitch offset
  float savedAngles[3];
  float firstPersonOrigin[3];
  float finalOrigin[3];
  float playerAngles[3];
  float origin[3];
  float axis[3][3];  // forward, left, up
  float aimPitch, aimYaw;
  float shoulderSide;  // -1..1
  float zoomRatio;
  float xySpeed;
  float secondTangents[2];
  float secondFov;    // degrees of the second pair: the view model's field of view, 0 before any frame
  float focalLength;  // inches
  uint8_t missileCamera;
  uint8_t killcamCameraMode;
  uint8_t lastAtHip;  // 1 once the aim fraction reached 0, 0 once it reached 1
  float leanFraction;
  int32_t landTime;  // the last landing, 0 none
  float landChange;  // its height change
  float stanceSwayScale;  // the scoped view's sway, eased between frames
  // Where the follow camera last put the view; the art volumes are judged there while it is on.
  float followPoint[3];
  uint8_t followPointValid;
  CgColorTableState* colorTable;  // null: none
  CgLensSettings lens;
  CgViewScene scene;
};

CgViewState* CG_GetViewState(int localClient);

// The frame hub's view step, then the depth of field.
void CG_ComputeView(int localClientNum);
void CG_UpdateViewDepthOfField(int localClientNum);
void CG_ThirdPersonCamera(int localClientNum, const float* baseAngles);
void CG_SetSceneColorTable(int localClientNum, CgViewScene* scene, const CgColorTableState* state);
// The colour-table hand-off of the client game's scene into the renderer's scene definition.
struct GfxSceneDef;
void CG_HandColorTableToScene(const CgViewScene* from, GfxSceneDef* to);
// The light set's tone-mapping and veil values into the scene definition's blocks.
void CG_HandLightSetToScene(const CgSceneLightSet* from, GfxSceneDef* to);
void CG_UpdateColorTableBlend(int localClientNum, CgColorTableState* state, int32_t time);
void CG_AddVehicleViewSway(const PlayerState* ps, const EntityState* entity, int32_t sceneTime, float* viewAngles);
// The eye of a player state; on a turret or vehicle its "tag_player" (cg_helpers.cpp).
void CG_GetPlayerViewOrigin(int localClientNum, const PlayerState* ps, float* out);

// Field of view and lens.
float CG_GetViewFov(int localClientNum);
void CG_CalcFovTangents(int localClientNum);
float CG_GetAdsZoomFraction(int localClientNum, const PlayerState* ps, WeaponValue weapon);
float CG_GetZoomScale(int localClientNum);
void CG_PublishLensSettings(int localClientNum, const PlayerState* snapshotState);
void CG_GetAdsLensTarget(int localClientNum, const PlayerState* ps, LensTarget* out);
void CG_GetIdleLensTarget(int localClientNum, const PlayerState* ps, LensTarget* out);
float CG_FocalLengthFromTangent(float tanY, float filmDiagonal, float aspect);
float Lens_ScaleByFilm(float value, float filmDiagonal);
float Lens_HyperfocalDistance(float focalLength, float fNumber, float circle);
void Lens_FocusForRange(float focalLength, float nearDist, float farDist, float circle, float minFNumber,
                        float maxFNumber, float minDistance, float* outFocus, float* outFNumber);
void Lens_DepthToBlurScale(float focalLength, float fNumber, float focus, float width, float height,
                           float filmDiagonal, float minDistance, float depth, const float* constants,
                           float* outScale, float* outBias);
float Lens_SmoothReciprocal(float target, float frameTime, float rate, float current);
float Lens_SmoothLinear(float target, float frameTime, float rate, float current);
void Lens_SmoothFocusDistance(float focalLength, float fNumber, float target, float frameTime, float speed,
                              float blend, float minDistance, float* focus, float* velocity);
float Lens_PixelsFromVirtual(float y);
bool Lens_PhysicalCameraAvailable();
bool Lens_GetDofFlag();
float Lens_GetIdleFNumber();
float Lens_GetCircleOfConfusion();

// First-person offsets and the follow camera.
void CG_ApplyFirstPersonEyeOffsets(int localClientNum, const PlayerState* ps);
void CG_OffsetFollowCamera(int localClientNum);
void CG_OrbitFollowCamera(int localClientNum, float yawOffset, float distance, bool noYaw, bool noPitch,
                          bool pitchLimit, bool vehicleYaw);
void CG_FreeLookFollowCamera(int localClientNum);
void CG_RegisterViewSwaySettings();
void CG_RegisterHudPulseSettings();
// The player's field of view and its scale, which the view reads.
void CG_RegisterFovSettings();

// Depth of field.
bool CG_ApplyScopeDepthOfField(int localClientNum);
// The scope override's weight: it fades in over the last part k of aiming, k at least 0.01.
float CG_ScopeBlendWeight(float adsFraction, float scopeBlend);
void CG_AutoFocusDistances(int localClientNum, const PlayerState* ps, float* outNear, float* outFar);

// A float setting by hash, or its default while nothing registered it.
float CG_FloatSetting(uint32_t hash, float fallback);
