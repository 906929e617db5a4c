/*
 * Poses an animated scene entry and rebuilds its box from the boxes of its visible bones. Threads
 * meet on the entry's skinningState: a compare-exchange picks the one that computes, and its final
 * store of done or failed releases the waiters. The worker job takes the same path without waiting
 * and drops the outputs, leaving its results in the entry and the model.
 */
#include "render/draw/r_skinned_bounds.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "platform/thread.h"
#include "render/draw/r_skin.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_workers.h"

namespace {

// One bone for each bit of the eight-word visibility mask.
constexpr int BOUNDS_MAX_BONES = 256;

int R_BoundsEntityNum(const GfxSceneDObj* entry) { return static_cast<int>((entry->entityWord >> 8) & 0xFFF); }

// Run by the thread that moved the state to computing: the pose, then the box of the visible bones.
const DObjAnimMat* R_ComputeSkinnedBounds(GfxSceneDObj* entry) {
  DObj* dobj = entry->dobj;
  if (!dobj) return nullptr;
  uint32_t visible[8];
  if (!DObj_GetLodBones(dobj, visible, entry->lods)) return nullptr;
  DObj_Lock(dobj);
  const DObjAnimMat* poses = g_rClientGame.dobjCalcPose(R_BoundsEntityNum(entry), dobj, visible);
  DObj_Unlock(dobj);
  if (!poses) return nullptr;
  const XModelHitBox* boxes[BOUNDS_MAX_BONES] = {};
  const int bones = std::min(DObj_GetNumBones(dobj), BOUNDS_MAX_BONES);
  DObj_GetBoneBoundsRecords(dobj, boxes);
  const float* offset = R_GetSkinningOrigin();
  float centre[3] = {0.0f, 0.0f, 0.0f};
  // The negative extent makes the first merge yield that bone's box exactly: centre 10, half 2
  // gives hi = lo = 10, so half 2 and centre 10.
  float half[3] = {R_BOUNDS_EMPTY_HALF, R_BOUNDS_EMPTY_HALF, R_BOUNDS_EMPTY_HALF};
  int merged = 0;
  for (int b = 0; b < bones; b++) {
    // A squared radius of 0: the bone has no box.
    if (!DObj_TestBone(visible, b) || !boxes[b] || boxes[b]->radiusSq == 0.0f) continue;
    const DObjAnimMat& pose = poses[b];
    float r[3][3];
    R_PoseRotation(pose.quat, pose.transWeight, r);
    const float* c = boxes[b]->centre;
    const float* h = boxes[b]->halfSize;
    float bc[3], bh[3];
    for (int k = 0; k < 3; k++) {
      bc[k] = c[0] * r[0][k] + c[1] * r[1][k] + c[2] * r[2][k] + pose.trans[k] + offset[k];
      // Absolute values keep the turned box enclosed: half sizes 1 and 1 turned 45 degrees in
      // their plane give about 1.41 on both axes.
      bh[k] = h[0] * std::fabs(r[0][k]) + h[1] * std::fabs(r[1][k]) + h[2] * std::fabs(r[2][k]);
    }
    R_MergeBoneBox(centre, half, bc, bh);
    merged++;
  }
  // Models without bone boxes keep the box the scene entry was added with, not an empty one
  // that every cull would reject.
  if (!merged) return poses;
  std::memcpy(entry->boxCentre, centre, sizeof(centre));
  std::memcpy(entry->boxHalfSize, half, sizeof(half));
  return poses;
}

}  // namespace

// Per-axis union, also right when one box holds the other. A at 0 with half 1 and B at 4 with half
// 2 give hi 4, lo 1, so half 3.5 and centre 2.5: the span -1 to 6.
void R_MergeBoneBox(float* centreA, float* halfA, const float* centreB, const float* halfB) {
  for (int k = 0; k < 3; k++) {
    const float d = centreB[k] - centreA[k];
    const float e = halfB[k] - halfA[k];
    const float hi = std::max(d, -e);
    const float lo = std::min(d, e);
    halfA[k] = halfB[k] + (hi - lo) * 0.5f;
    centreA[k] = centreA[k] + (hi + lo) * 0.5f;
  }
}

const DObjAnimMat* R_UpdateSkinnedBounds(GfxSceneDObj* entry, int* entityNum, DObj** dobj, bool wait) {
  std::atomic_ref<uint32_t> state(entry->skinningState);
  uint32_t expected = R_BOUNDS_NOT_COMPUTED;
  if (state.compare_exchange_strong(expected, R_BOUNDS_COMPUTING)) {
    const DObjAnimMat* poses = R_ComputeSkinnedBounds(entry);
    if (!poses) {
      state.store(R_BOUNDS_FAILED);
      *entityNum = -1;
      return nullptr;
    }
    *entityNum = R_BoundsEntityNum(entry);
    *dobj = entry->dobj;
    // Stored after the box is written, so a thread that reads done also sees the new box.
    state.store(R_BOUNDS_DONE);
    return poses;
  }
  *entityNum = -1;
  // Without wait, a caller that lost the exchange gets null even when the entry is already done.
  if (!wait) return nullptr;
  uint32_t now = state.load();
  while (now == R_BOUNDS_COMPUTING) {
    Plat_SleepMs(0);
    now = state.load();
  }
  // Later states (skinning built from the pose) still hold the computed pose.
  if (now == R_BOUNDS_FAILED || now == R_BOUNDS_NOT_COMPUTED) return nullptr;
  *entityNum = R_BoundsEntityNum(entry);
  *dobj = entry->dobj;
  return DObj_GetSkelMatrices(entry->dobj);
}

void R_BoundEntJob(const void* record) {
  GfxSceneDObj* entry;
  std::memcpy(&entry, record, sizeof(entry));
  int entityNum;
  DObj* dobj;
  R_UpdateSkinnedBounds(entry, &entityNum, &dobj, false);
}

void R_BindBoundEntJob() { R_SetWorkerCmdHandler(WRKCMD_BOUND_ENT, R_BoundEntJob); }
