#pragma once
// What the renderer asks of the client game while it draws a scene, handed in by the client
// game: the poses of the scene's animated models and the skeletons computed from them, the
// light and occlusion traces against its world and entities, and the camera's lens.

#include <cstdint>

struct DObj;
struct DObjAnimMat;
struct GfxEntityPose;
struct GfxSceneDObj;

struct RClientGameHooks {
  // Asks for the model's pose at once when it is not linked into any cell.
  void (*requestPose)(GfxSceneDObj* model, bool notLinked);
  // A fresh pose becomes used (the state before comes back); the renderer draws from a pose.
  uint8_t (*poseMarkUsed)(GfxEntityPose* pose);
  void (*poseMarkRenderer)(GfxEntityPose* pose);
  // The instance's bone matrices of this frame with the wanted bones computed (null without
  // skeleton memory): by the entity's pose, the marked bones under the spin lock, and every
  // bone by a mark's pose context with the bone count.
  const DObjAnimMat* (*dobjCalcPose)(int entityNum, DObj* dobj, const uint32_t* bones);
  const DObjAnimMat* (*computeMarkedBones)(DObj* dobj, int entityNum, const uint32_t* bones);
  const DObjAnimMat* (*dobjPose)(const void* poseContext, DObj* dobj, int* boneCount);
  // The first entity or world hit between the points, 0 for none.
  int (*traceFirstHit)(int localClient, const float* start, const float* end, uint32_t contents);
  // The thin-lens circle of confusion as a scale and bias of the reconstructed depth.
  void (*dofCoCFromLens)(float focalLength, float fNumber, float focusDistance, float minimumDistance, float k,
                         const float* triple, float x, float y, float sensorSize, float* outScale,
                         float* outBias);
};

// Defined by the client game.
extern const RClientGameHooks g_rClientGame;
