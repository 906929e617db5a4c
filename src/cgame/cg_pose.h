#pragma once
// The client game's poses of the scene's animated models, as the renderer asks for them.

#include <cstdint>

struct DObj;
struct GfxSceneDObj;

// Asks for the model's pose at once when it is not linked into any cell (no cell job will).
void CG_RequestPose(GfxSceneDObj* model, bool notLinked);
// A model the cell tests rejected: its pose state 0 becomes 1 (used); the old state.
uint8_t CG_PoseMarkUsed(DObj* pose);
// A model the cell tests found visible: its pose state becomes 2.
void CG_PoseMarkVisible(DObj* pose);
