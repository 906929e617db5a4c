#pragma once
// What the renderer asks of the client game while it draws a scene, handed in by the client
// game: the poses of the scene's animated models and the skeletons computed from them, the
// light and occlusion traces against its world and entities, the camera's lens, the passes it
// runs as a scene is set up, its frame times, its glass and its deferred traces.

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

  // The scene set-up's passes: the sun's place for its flare, the view capture, the aim
  // assist's sight traces, the players' visibility, the stowed weapons it finds through walls
  // and the crosshair's target; whether the local client allows sun shadows.
  void (*updateSunPosition)(int localClient, const float* direction);
  void (*clearSunPosition)(int localClient);
  void (*captureSceneView)(int localClient, const float* origin, const float (*axis)[3]);
  void (*clearSceneViewCapture)();
  void (*resetSceneViewCapture)();
  void (*queueAimSightTraces)(int localClient);
  void (*updatePlayerVisibility)(int localClient);
  void (*updateStowedModels)(int localClient);
  void (*updateCrosshairTarget)(int localClient);
  bool (*sunShadowsAllowed)(int localClient);
  // The frame-time ring: a frame ends; its median rate and its jitter in milliseconds.
  void (*recordFrameTime)();
  int (*medianFps)();
  int (*frameTimeJitterMs)();
  // The glass: the "glass" worker command of a local client, the frame's visibility cleared
  // before the cell jobs and the draw jobs queued after them, and the standing shapes marks
  // land on with their triangles (false when more than the caller's space would be needed).
  void (*glassFrameJob)(uint32_t localClient);
  void (*glassClearVisibility)();
  void (*glassQueueDrawJobs)(const float* viewOrigin);
  bool (*glassShapesInSphere)(const float* centre, float radius, uint16_t* slots, uint32_t max, uint32_t* count);
  bool (*glassShapeTriangles)(uint32_t slot, const float* direction, float (*positions)[3], uint32_t maxPositions,
                              uint32_t* positionCount, uint16_t* indices, uint32_t maxIndices, uint32_t* indexCount,
                              float* normal);
  // The "trace" and "trace_to_entity" worker commands.
  void (*deferredTraceJob)(const void* record);
};

// Defined by the client game.
extern const RClientGameHooks g_rClientGame;
