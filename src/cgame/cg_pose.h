#pragma once
// The use state of an entity's pose: the client game resets it when it poses the entity; the
// renderer's scene and shadow jobs record that they used it, on any thread.

#include <cstdint>

struct GfxEntityPose;

constexpr uint8_t CG_POSE_FRESH = 0;
constexpr uint8_t CG_POSE_USED = 1;
constexpr uint8_t CG_POSE_RENDERER = 2;

// A fresh pose becomes used; any other state is kept. Returns the state before.
uint8_t CG_PoseMarkUsed(GfxEntityPose* pose);
// The renderer draws from the pose.
void CG_PoseMarkRenderer(GfxEntityPose* pose);
