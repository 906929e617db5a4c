#pragma once
// The client game's poses of the scene's animated models, as the renderer asks for them, and the
// use state of an entity's pose: the client game resets it when it poses the entity; the
// renderer's scene and shadow jobs record that they used it, on any thread.

#include <cstdint>

struct DObj;
struct DObjAnimMat;
struct GfxEntityPose;
struct GfxSceneDObj;

constexpr uint8_t CG_POSE_FRESH = 0;
constexpr uint8_t CG_POSE_USED = 1;
constexpr uint8_t CG_POSE_RENDERER = 2;

// Asks for the model's pose at once when it is not linked into any cell (no cell job will).
void CG_RequestPose(GfxSceneDObj* model, bool notLinked);
// A fresh pose becomes used; any other state is kept. Returns the state before.
uint8_t CG_PoseMarkUsed(GfxEntityPose* pose);
// The renderer draws from the pose.
void CG_PoseMarkRenderer(GfxEntityPose* pose);
// Not built yet: the instance's skeleton for the bones, without the entity's own pose steps;
// null when the instance has no bone buffer.
const DObjAnimMat* CG_DObjCalcPose(int entityNum, DObj* dobj, const uint32_t* bones);
