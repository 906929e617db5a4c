#pragma once
// Bullet hits on the shield the local player holds in first person: the server packs where the
// shield was hit into a byte; the hits of a frame are queued and played on the first-person
// weapon's own collision surfaces once the view is known.

#include <cstdint>

struct PlayerState;

constexpr int CG_MAX_VIEW_MODEL_HITS = 2;  // a frame; further hits are not queued
constexpr uint32_t CG_VIEW_MODEL_HIT_CONTENTS = 0x0280E831;
constexpr float CG_VIEW_MODEL_HIT_REACH = 100.0f;   // the traced segment runs this far on each side
constexpr float CG_VIEW_MODEL_HIT_LIFT = 0.5f;      // the effect sits this far off the surface

// The packed hit as a point relative to the view, and the side it came from as a normal along
// the view's forward axis (forward for a hit from in front).
void CG_UnpackViewModelHit(int localClientNum, const PlayerState* ps, uint8_t packed, float* outPosition,
                           float* outNormal);
// False when the frame's queue is full.
bool CG_QueueViewModelHit(int localClientNum, uint8_t packed);
// Once a frame after the view: each queued hit's effect on the right hand's collision surfaces,
// then the queue is empty.
void CG_ApplyViewModelHits(int localClientNum);
int CG_GetQueuedViewModelHitCount(int localClientNum);
// Empties the queue: at start-up and at a map restart.
void CG_ResetViewModelTraces(int localClientNum);
