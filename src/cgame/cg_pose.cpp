/*
 * Tracks who has used a pose through atomic operations on one state byte.
 */
#include "cgame/cg_pose.h"

#include <atomic>

#include "render/frontend/r_scene_ents.h"

uint8_t CG_PoseMarkUsed(GfxEntityPose* pose) {
  std::atomic_ref<uint8_t> state(pose->useState);
  uint8_t expected = CG_POSE_FRESH;
  // A failed exchange loads the current state into expected, so the return is the earlier state
  // either way.
  state.compare_exchange_strong(expected, CG_POSE_USED);
  return expected;
}

void CG_PoseMarkRenderer(GfxEntityPose* pose) { std::atomic_ref<uint8_t>(pose->useState).store(CG_POSE_RENDERER); }
