// Ragdoll instances: the table of 64, handles and references, and the state machine from a
// request to frozen.
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "physics/ragdoll_local.h"

namespace {

constexpr float kMinTotalMass = 1e-6f;
constexpr int kMaxChainedChanges = 16;  // a chain of state changes in one frame ends here

struct RagdollGlobals {
  RagdollInstance instances[RAGDOLL_MAX_INSTANCES];
  const RagdollClientGame* clientGame;
  int frameMsec;
  int clock;
  // At least the number of instances riding an entity: every entity reset asks whether one
  // rides it, and most frames none does.
  int riders;
};
RagdollGlobals s_rag;

using RagdollTransition = bool (*)(RagdollInstance*, int oldState, int newState);
using RagdollStep = void (*)(RagdollInstance*);
// One row per state, null where there is nothing to do. An exit that returns false keeps the
// ragdoll in its old state; an enter that returns false undoes the change, unless it has already
// moved the ragdoll elsewhere.
struct RagdollStateHandlers {
  RagdollTransition enter;
  RagdollTransition exit;
  RagdollStep update;
};

bool Ragdoll_InUse(const RagdollInstance* r) { return r->refCount > 0; }

// The bone loops run on these copies. Without a definition they become 0, so the loops do nothing.
void Ragdoll_CopyCounts(RagdollInstance* r) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  r->boneCount = def ? def->boneCount : 0;
  r->baseLerpBoneCount = def ? def->baseLerpBoneCount : 0;
  r->jointCount = def ? def->jointCount : 0;
}

// The model bone of every definition bone; false when one is missing.
bool Ragdoll_FindModelBones(RagdollInstance* r, bool store) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  DObj* dobj = Ragdoll_GetDObj(r);
  if (!def || !dobj) return false;
  for (int i = 0; i < r->boneCount; i++) {
    const RagdollBoneDef& b = def->bones[i];
    uint8_t index = store ? 0 : r->bones[i].modelBone;
    if (!DObj_GetBoneIndex(dobj, b.boneNameId, &index) || index == DOBJ_NO_BONE) return false;
    // Stays 0 when the definition names no end bone.
    uint8_t end = 0;
    if (b.endBoneNameId && (!DObj_GetBoneIndex(dobj, b.endBoneNameId, &end) || end == DOBJ_NO_BONE)) return false;
    // Storing writes as it goes, so a failure can leave the first bones filled in; the next
    // storing call starts again at bone 0. Without storing, nothing is written and any index that
    // differs from the stored one gives false.
    if (store) {
      r->bones[i].parent = b.parent;
      r->bones[i].modelBone = index;
      r->bones[i].endModelBone = end;
    } else if (r->bones[i].modelBone != index || r->bones[i].endModelBone != end) {
      return false;
    }
  }
  for (int i = 0; i < r->baseLerpBoneCount; i++) {
    const RagdollBaseLerpDef& b = def->baseLerpBones[i];
    uint8_t index = 0;
    if (!DObj_GetBoneIndex(dobj, b.nameId, &index) || index == DOBJ_NO_BONE) return false;
    if (store) {
      r->baseLerpBones[i].modelBone = index;
      r->baseLerpBones[i].referenceBone = b.referenceBone;
    } else if (r->baseLerpBones[i].modelBone != index) {
      return false;
    }
  }
  return true;
}

// The rest transform of each base-lerp bone relative to its reference bone.
void Ragdoll_ComputeBaseLerpRest(RagdollInstance* r) {
  DObj* dobj = Ragdoll_GetDObj(r);
  for (int i = 0; i < r->baseLerpBoneCount; i++) {
    const uint32_t ref = r->baseLerpBones[i].referenceBone;
    // A reference index past the bone array is skipped, which leaves this bone's rest entry as it
    // was.
    if (ref >= RAGDOLL_MAX_BONES) continue;
    float rq[4] = {0, 0, 0, 1}, rt[4] = {0, 0, 0, 2}, bq[4] = {0, 0, 0, 1}, bt[4] = {0, 0, 0, 2};
    DObj_GetBaseBoneMatrix(dobj, r->bones[ref].modelBone, rq, rt);
    DObj_GetBaseBoneMatrix(dobj, r->baseLerpBones[i].modelBone, bq, bt);
    RagdollPose refPose, bonePose;
    Ragdoll_PoseFromMatrix(rq, rt, nullptr, &refPose);
    Ragdoll_PoseFromMatrix(bq, bt, nullptr, &bonePose);
    Ragdoll_RelativePose(&refPose, &bonePose, &r->baseLerpRest[i]);
  }
}

// ---- state handlers ----

bool Ragdoll_EnterIdle(RagdollInstance* r, int, int) {
  Ragdoll_DestroyPhysics(r);
  const int32_t refCount = r->refCount, localClient = r->localClient;
  const uint8_t shared = r->shared, shareable = r->shareable;
  const int32_t state = r->state;
  std::memset(r, 0, sizeof(*r));
  r->refCount = refCount;
  r->localClient = localClient;
  r->shared = shared;
  r->shareable = shareable;
  r->state = state;
  // The riders count is not lowered here. It may run high, and Ragdoll_EntityRemoved counts again.
  r->restingEntity = RAGDOLL_NO_ENTITY;
  return true;
}

// Entering idle cleared the counts, so they are taken again from the definition, which
// Ragdoll_Create sets before it leaves idle.
bool Ragdoll_ExitIdle(RagdollInstance* r, int, int) {
  Ragdoll_CopyCounts(r);
  return true;
}

// Going back to idle needs no model. Any other way out stores the bone indices first, since the
// rest transforms are computed from them.
bool Ragdoll_ExitWaitModel(RagdollInstance* r, int, int newState) {
  if (newState == RAGDOLL_STATE_IDLE) return true;
  if (!Ragdoll_FindModelBones(r, true)) return false;
  Ragdoll_ComputeBaseLerpRest(r);
  return true;
}

void Ragdoll_UpdateWaitModel(RagdollInstance* r) {
  // Frames count from 0, so a limit of N gives N + 1 tries before the ragdoll gives up and goes
  // idle.
  if (r->stateFrames > RAGDOLL_MODEL_WAIT_FRAMES) {
    Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
    return;
  }
  if (Ragdoll_FindModelBones(r, true)) Ragdoll_SetState(r, RAGDOLL_STATE_SAMPLE);
}

// Takes two animation poses on different frames, flipping the pose buffer so that the second does
// not overwrite the first. The first is taken when stateFrames is 0; with 16 ms frames the next
// update finds stateMsec at 16, which becomes the interval between the two.
void Ragdoll_UpdateSample(RagdollInstance* r) {
  r->currentPose ^= 1;
  if (r->stateFrames == 0) {
    Ragdoll_ComputeAnimPose(r);
    return;
  }
  r->sampleInterval = r->stateMsec;
  if (Ragdoll_ComputeAnimPose(r)) Ragdoll_SetState(r, RAGDOLL_STATE_START);
}

bool Ragdoll_EnterStart(RagdollInstance* r, int, int) {
  if (!Ragdoll_StartPhysics(r, true)) {
    // This nested change leaves the state at idle, and the outer Ragdoll_SetState, seeing that it
    // is no longer start, does not put the old state back.
    Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
    return false;
  }
  return true;
}

bool Ragdoll_IsMoving(const RagdollInstance* r) {
  // Leaving simulate and going idle both reset the move to exactly zero, so zero means no
  // measurement yet and counts as moving.
  if (r->centreMove[0] == 0.0f && r->centreMove[1] == 0.0f && r->centreMove[2] == 0.0f) return true;
  // Both settings are compared with squared values: a centre move of (0.3, 0, 0.4) in a frame is
  // tested as 0.25, not 0.5.
  if (Dvar_GetBoolByHash(RAGDOLL_DVAR_MOTION_BY_SPEED)) {
    return r->maxSpeedSq >= Dvar_GetFloatByHash(RAGDOLL_DVAR_MOTION_SPEED);
  }
  const float* m = r->centreMove;
  return m[0] * m[0] + m[1] * m[1] + m[2] * m[2] >= Dvar_GetFloatByHash(RAGDOLL_DVAR_MOTION_CENTRE);
}

// A ragdoll that is no longer moving freezes once its time in the state is over the limit, or
// earlier if every body sleeps. The limit is compared unsigned: -1 becomes 4294967295 ms, which in
// practice leaves the decision to sleep.
bool Ragdoll_ShouldFreeze(const RagdollInstance* r) {
  if (Ragdoll_IsMoving(r)) return false;
  if (r->stateMsec > static_cast<uint32_t>(Dvar_GetIntByHash(RAGDOLL_DVAR_FREEZE_MSEC)) || r->boneCount == 0) return true;
  for (int i = 0; i < r->boneCount; i++) {
    if (!Phys_ObjIsAsleep(PHYS_WORLD_RAGDOLL, r->bones[i].body)) return false;
  }
  return true;
}

// Poses, centre and speed from the bodies; false when the ragdoll has gone to idle.
bool Ragdoll_ReadState(RagdollInstance* r) {
  Ragdoll_ReadBodyPoses(r);
  // Reading the bodies can itself send the ragdoll to idle, which wipes the record, so nothing
  // more may be read from it.
  if (r->state == RAGDOLL_STATE_IDLE) return false;
  if (!Ragdoll_UpdateCentre(r)) {
    Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
    return false;
  }
  return true;
}

void Ragdoll_UpdateStart(RagdollInstance* r) {
  if (Ragdoll_ShouldFreeze(r)) {
    Ragdoll_SetState(r, RAGDOLL_STATE_FROZEN);
    return;
  }
  const bool clear = Ragdoll_CheckLinks(r);
  // The link result is used only if the ragdoll survives this read; otherwise it would pull an
  // idle, wiped instance into simulate. Until the links are clear it stays in start and checks
  // again each frame.
  if (!Ragdoll_ReadState(r)) return;
  if (clear) Ragdoll_SetState(r, RAGDOLL_STATE_SIMULATE);
}

bool Ragdoll_ExitSimulate(RagdollInstance* r, int, int) {
  std::memset(r->centreMove, 0, sizeof(r->centreMove));
  r->maxSpeedSq = 0.0f;
  return true;
}

void Ragdoll_UpdateSimulate(RagdollInstance* r) {
  if (Ragdoll_ShouldFreeze(r)) {
    if (Ragdoll_SetState(r, RAGDOLL_STATE_FROZEN)) r->maxSpeedSq = 0.0f;
  } else if (!Ragdoll_ReadState(r)) {
    return;
  }
  // The previous centre is saved at the end of Ragdoll_Frame, so this is the move since the last
  // frame. Ragdoll_ShouldFreeze reads it on the next update.
  for (int i = 0; i < 3; i++) r->centreMove[i] = r->centre[i] - r->previousCentre[i];
}

// The rigid transform of an entity: its origin and the rotation of its angles.
bool Ragdoll_EntityTransform(const RagdollInstance* r, int entity, RagdollPose* out) {
  const RagdollClientGame* cg = s_rag.clientGame;
  float origin[3], angles[3];
  if (!cg || !cg->getEntityPose || !cg->getEntityPose(r->localClient, entity, origin, angles)) return false;
  std::memcpy(out->position, origin, sizeof(origin));
  Math_AnglesToUnitQuat(angles, out->rotation);
  return true;
}

// Looks for an entity under the first bone to ride on, then gives up the bodies. Finding none is
// no failure: the ragdoll freezes in place.
bool Ragdoll_EnterFrozen(RagdollInstance* r, int, int) {
  r->restingEntity = RAGDOLL_NO_ENTITY;
  const RagdollClientGame* cg = s_rag.clientGame;
  if (Dvar_GetIntByHash(RAGDOLL_DVAR_RIDE_ENTITY) == 1 && cg && cg->traceBox && r->boneCount > 0) {
    const float* p = Ragdoll_CurrentPose(r)[0].position;
    // The trace starts slightly above the bone and ends 25 units below it: a bone at height 100 is
    // traced from 100.125 down to 75.
    const float start[3] = {p[0], p[1], p[2] + 0.125f};
    const float end[3] = {p[0], p[1], p[2] - 25.0f};
    RagdollTrace trace = {1.0f, {0, 0, 0}, false, false, -1};
    cg->traceBox(r->localClient, start, end, r->entity, RAGDOLL_CONTENTS, &trace);
    RagdollPose entity;
    // A hit counts only if the trace did not start in solid and the surface is within about 45
    // degrees of level (normal z above 0.7). The entity's transform must also be available, as the
    // relative poses are built from it.
    if (trace.entity >= 116 && trace.entity <= 2045 && trace.fraction < 1.0f && !trace.startSolid &&
        !trace.allSolid && trace.normal[2] > 0.7f && Ragdoll_EntityTransform(r, trace.entity, &entity)) {
      r->restingEntity = static_cast<uint16_t>(trace.entity);
      s_rag.riders++;
      // While frozen the second pose buffer holds the bones relative to the entity.
      // Ragdoll_UpdateFrozen relies on this, so the buffers must not be flipped in this state.
      RagdollPose* rel = Ragdoll_OtherPose(r);
      const RagdollPose* cur = Ragdoll_CurrentPose(r);
      for (int i = 0; i < r->boneCount; i++) Ragdoll_RelativePose(&entity, &cur[i], &rel[i]);
    }
  }
  Ragdoll_DestroyPhysics(r);
  return true;
}

// Idle and waiting for the model are open to any frozen ragdoll. To move again at once it needs
// the same bone indices as before, room under the caps and new bodies; if one is lacking it stays
// frozen.
bool Ragdoll_ExitFrozen(RagdollInstance* r, int, int newState) {
  if (newState < RAGDOLL_STATE_SAMPLE) return true;
  // The state is still frozen here, so the ragdoll does not count itself: with a limit of 8 it may
  // wake while 7 others simulate, but not 8.
  if (!Ragdoll_FindModelBones(r, false) || !Ragdoll_CapsHaveRoom()) return false;
  return Ragdoll_StartPhysics(r, false);
}

void Ragdoll_UpdateFrozen(RagdollInstance* r) {
  RagdollPose entity;
  if (r->restingEntity == RAGDOLL_NO_ENTITY) return;
  // When the setting is off or the entity's pose cannot be had, the ride ends and the bones stay
  // where they last were.
  if (Dvar_GetIntByHash(RAGDOLL_DVAR_RIDE_ENTITY) != 1 || !Ragdoll_EntityTransform(r, r->restingEntity, &entity)) {
    r->restingEntity = RAGDOLL_NO_ENTITY;
    return;
  }
  const RagdollPose* rel = Ragdoll_OtherPose(r);
  RagdollPose* cur = Ragdoll_CurrentPose(r);
  // With an unrotated entity at (100, 0, 0), a bone at (100, 0, 10) is kept as (0, 0, 10); when
  // the entity moves to (120, 0, 0) the bone follows to (120, 0, 10).
  for (int i = 0; i < r->boneCount; i++) Ragdoll_TransformPose(&entity, &rel[i], &cur[i]);
  Ragdoll_UpdateBaseLerpBones(r);
}

// Indexed by state number, so the rows must stay in the order of the state constants.
const RagdollStateHandlers kStates[RAGDOLL_STATE_COUNT] = {
    {Ragdoll_EnterIdle, Ragdoll_ExitIdle, nullptr},
    {nullptr, Ragdoll_ExitWaitModel, Ragdoll_UpdateWaitModel},
    {nullptr, nullptr, Ragdoll_UpdateSample},
    {Ragdoll_EnterStart, nullptr, Ragdoll_UpdateStart},
    {nullptr, Ragdoll_ExitSimulate, Ragdoll_UpdateSimulate},
    {Ragdoll_EnterFrozen, Ragdoll_ExitFrozen, Ragdoll_UpdateFrozen},
};

// Slot 0 has handle 1 and so on, which leaves 0 free to mean that no ragdoll was made.
int Ragdoll_Handle(const RagdollInstance* r) { return static_cast<int>(r - s_rag.instances) + 1; }

// A slot is free when its reference count is 0. The cleared slot starts in idle, the first row of
// the state table.
RagdollInstance* Ragdoll_TakeSlot() {
  for (RagdollInstance& r : s_rag.instances) {
    if (Ragdoll_InUse(&r)) continue;
    std::memset(&r, 0, sizeof(r));
    r.restingEntity = RAGDOLL_NO_ENTITY;
    r.refCount = 1;
    return &r;
  }
  return nullptr;
}

}  // namespace

const RagdollClientGame* Ragdoll_ClientGame() { return s_rag.clientGame; }
void Ragdoll_SetClientGame(const RagdollClientGame* services) { s_rag.clientGame = services; }
RagdollInstance* Ragdoll_Instances() { return s_rag.instances; }
const RagdollDef* Ragdoll_DefOf(const RagdollInstance* r) { return Ragdoll_GetDef(r->def); }
RagdollPose* Ragdoll_CurrentPose(RagdollInstance* r) { return r->poses[r->currentPose & 1]; }
RagdollPose* Ragdoll_OtherPose(RagdollInstance* r) { return r->poses[(r->currentPose & 1) ^ 1]; }

DObj* Ragdoll_GetDObj(const RagdollInstance* r) {
  const RagdollClientGame* cg = s_rag.clientGame;
  return cg && cg->getDObj ? cg->getDObj(r->localClient, r->entity) : nullptr;
}

RagdollInstance* Ragdoll_GetInstance(int handle) {
  return handle >= 1 && handle <= RAGDOLL_MAX_INSTANCES ? &s_rag.instances[handle - 1] : nullptr;
}

int Ragdoll_CountSimulating() {
  int n = 0;
  for (const RagdollInstance& r : s_rag.instances) {
    if (Ragdoll_InUse(&r) && (r.state == RAGDOLL_STATE_START || r.state == RAGDOLL_STATE_SIMULATE)) n++;
  }
  return n;
}

// Both limits must hold, so the lower one decides. Frozen ragdolls and those still waiting or
// sampling take no room.
bool Ragdoll_CapsHaveRoom() {
  const int n = Ragdoll_CountSimulating();
  return n < Dvar_GetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING) && n < Dvar_GetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING_2);
}

// The centre is weighted by the definition's masses: mass 3 at x = 0 and mass 1 at x = 8 give 8 /
// 4 = 2. On failure the old centre and speed stay.
bool Ragdoll_UpdateCentre(RagdollInstance* r) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  if (!def) return false;
  const bool bySpeed = Dvar_GetBoolByHash(RAGDOLL_DVAR_MOTION_BY_SPEED);
  float sum[3] = {0, 0, 0}, total = 0.0f, maxSpeed = 0.0f;
  for (int i = 0; i < r->boneCount; i++) {
    float c[3];
    Phys_ObjGetCentreOfMass(PHYS_WORLD_RAGDOLL, r->bones[i].body, c);
    const float m = def->bones[i].mass;
    for (int k = 0; k < 3; k++) sum[k] += c[k] * m;
    total += m;
    if (bySpeed) {
      float v[3];
      Phys_ObjGetLinearVelocity(PHYS_WORLD_RAGDOLL, r->bones[i].body, v);
      maxSpeed = std::fmax(maxSpeed, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
  }
  // Written as a negated comparison so that a NaN total fails too, along with no bones or no mass,
  // before the division.
  if (!(total > kMinTotalMass)) return false;
  for (int k = 0; k < 3; k++) r->centre[k] = sum[k] / total;
  r->maxSpeedSq = maxSpeed;
  return true;
}

// Runs the old state's exit, sets the state, then runs the new state's enter. Callers must look at
// the result or at r->state, since either handler can refuse.
bool Ragdoll_SetState(RagdollInstance* r, int state) {
  if (state < 0 || state >= RAGDOLL_STATE_COUNT) return false;
  const int old = r->state;
  // Asking for the current state succeeds without running handlers or restarting its counters.
  if (old == state) return true;
  if (kStates[old].exit && !kStates[old].exit(r, old, state)) return false;
  r->state = state;
  if (kStates[state].enter && !kStates[state].enter(r, old, state)) {
    // The old state returns only if the enter handler left the state alone. If it moved on to
    // idle, that change stands and has already reset the counters.
    if (r->state == state) r->state = old;
    return false;
  }
  r->stateMsec = 0;
  r->stateFrames = 0;
  return true;
}

void Ragdoll_ClearInstances() {
  // Bodies are given up through the handles in each record, so this has to come before the table
  // is cleared.
  for (RagdollInstance& r : s_rag.instances) {
    if (Ragdoll_InUse(&r)) Ragdoll_DestroyPhysics(&r);
  }
  std::memset(s_rag.instances, 0, sizeof(s_rag.instances));
  s_rag.riders = 0;
}

// Sends each ragdoll that is past the model wait back to it, under the same handle and references.
// The state is written directly, so no exit handler runs and none can refuse.
void Ragdoll_RestartAll() {
  for (RagdollInstance& r : s_rag.instances) {
    if (!Ragdoll_InUse(&r) || r.state < RAGDOLL_STATE_SAMPLE) continue;
    Ragdoll_CopyCounts(&r);
    Ragdoll_DestroyPhysics(&r);
    r.state = RAGDOLL_STATE_WAIT_MODEL;
    r.stateMsec = 0;
    r.stateFrames = 0;
  }
}

int Ragdoll_Create(int localClient, int entity, int def, bool reset, bool share, int hitLocation,
                   const float* hitVelocity) {
  if (!Ragdoll_ResolveDef(def)) return 0;
  // Checked before the search for a shared ragdoll, so a request that would only add a reference
  // also fails when the caps are full.
  if (!Ragdoll_CapsHaveRoom()) return 0;
  RagdollInstance* r = nullptr;
  if (share) {
    for (RagdollInstance& s : s_rag.instances) {
      // Only ragdolls that were themselves requested with sharing can be joined, matched on entity
      // and local client.
      if (Ragdoll_InUse(&s) && s.shareable && s.entity == entity && s.localClient == localClient) {
        r = &s;
        break;
      }
    }
    if (r) {
      r->refCount++;
      r->shared = 1;
    } else if ((r = Ragdoll_TakeSlot()) != nullptr) {
      r->shareable = 1;
    }
  } else {
    r = Ragdoll_TakeSlot();
  }
  if (!r) return 0;
  // Idle keeps the reference count, so other holders of a shared ragdoll keep their handle while
  // it is set up anew.
  if (reset) Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
  // Already under way: the caller gets the handle, and its definition and hit are ignored.
  if (r->state != RAGDOLL_STATE_IDLE) return Ragdoll_Handle(r);
  r->entity = entity;
  r->localClient = localClient;
  r->def = def;
  const RagdollDef* d = Ragdoll_GetDef(def);
  // The hit is kept only when the location is in range, the definition ties it to a bone and a
  // velocity came with it. Otherwise the velocity stays zero, as an idle instance has been
  // cleared.
  if (hitLocation >= 0 && hitLocation < RAGDOLL_HITLOC_COUNT && d->hitLocationBones[hitLocation] >= 0 && hitVelocity) {
    r->hitLocation = hitLocation;
    std::memcpy(r->hitVelocity, hitVelocity, sizeof(r->hitVelocity));
  } else {
    r->hitLocation = 0;
  }
  Ragdoll_SetState(r, RAGDOLL_STATE_WAIT_MODEL);
  return Ragdoll_Handle(r);
}

// Gives back one reference; the last one ends the ragdoll and clears the slot. The next request
// may take that slot, so a handle kept after release can name another ragdoll.
void Ragdoll_Release(int handle) {
  RagdollInstance* r = Ragdoll_GetInstance(handle);
  if (!r || !Ragdoll_InUse(r)) return;
  if (r->refCount > 1) {
    r->refCount--;
    return;
  }
  Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
  Ragdoll_DestroyPhysics(r);
  std::memset(r, 0, sizeof(*r));
}

void Ragdoll_Refresh(int handle) {
  RagdollInstance* r = Ragdoll_GetInstance(handle);
  if (!r || !Ragdoll_InUse(r) || r->state <= RAGDOLL_STATE_WAIT_MODEL) return;
  // If the model still has each bone at its stored index, the ragdoll carries on undisturbed;
  // otherwise it waits for the model again.
  if (Ragdoll_FindModelBones(r, false)) return;
  Ragdoll_CopyCounts(r);
  Ragdoll_DestroyPhysics(r);
  Ragdoll_SetState(r, RAGDOLL_STATE_WAIT_MODEL);
}

// Gives the first bone's position. Before start it returns false and leaves the output as it was.
bool Ragdoll_GetPosition(int handle, float* out) {
  RagdollInstance* r = Ragdoll_GetInstance(handle);
  if (!r || !Ragdoll_InUse(r) || r->state < RAGDOLL_STATE_START) return false;
  std::memcpy(out, Ragdoll_CurrentPose(r)[0].position, 3 * sizeof(float));
  return true;
}

void Ragdoll_SetFrameTime(int msec) {
  if (Dvar_GetBoolByHash(RAGDOLL_DVAR_ENABLE)) s_rag.frameMsec = msec;
}

// Runs handlers until one leaves the state as it is, so a ragdoll loses no frame on a change: when
// the second sample succeeds, start builds the bodies and has its first update in the same frame.
void Ragdoll_Update(RagdollInstance* r, int msec) {
  for (int i = 0; i < kMaxChainedChanges; i++) {
    const int state = r->state;
    if (!kStates[state].update) break;
    kStates[state].update(r);
    if (r->state == state) break;
  }
  // Counted after the handlers, so a state entered this frame runs its first update at 0 and its
  // next at 1.
  r->stateFrames++;
  r->stateMsec += static_cast<uint32_t>(msec);
}

void Ragdoll_Frame(int localClient) {
  const bool run = Dvar_GetBoolByHash(RAGDOLL_DVAR_ENABLE) && Dvar_GetIntByHash(PHYS_DVAR_PAUSE) == 0;
  if (run) {
    for (RagdollInstance& r : s_rag.instances) {
      if (Ragdoll_InUse(&r) && r.localClient == localClient) Ragdoll_Update(&r, s_rag.frameMsec);
    }
    // The clients share one ragdoll world, so only client 0 moves its clock and queues the step;
    // otherwise two clients would advance it twice per frame. Frames of 16 and 17 ms take the
    // clock to 16, then 33.
    if (localClient == 0 && Phys_GetLibraryWorld(PHYS_WORLD_RAGDOLL) != PHYS_NO_LIBRARY_WORLD) {
      s_rag.clock += s_rag.frameMsec;
      Phys_QueueWorldStep(PHYS_WORLD_RAGDOLL, s_rag.clock);
    }
  }
  // Done when paused or disabled as well, so the first move measured afterwards does not span the
  // pause.
  for (RagdollInstance& r : s_rag.instances) {
    if (Ragdoll_InUse(&r)) std::memcpy(r.previousCentre, r.centre, sizeof(r.centre));
  }
}

void Ragdoll_UpdateLocalClient(int localClient) {
  Ragdoll_Frame(localClient);
  Ragdoll_FlushQueuedExplosions(localClient);
}

void Ragdoll_WakeNear(const float* point, float radius) {
  if (radius == 0.0f) return;
  const RagdollClientGame* cg = s_rag.clientGame;
  const int clients = cg && cg->getLocalClientCount ? cg->getLocalClientCount() : 1;
  const float reach = radius + RAGDOLL_WAKE_MARGIN;
  for (RagdollInstance& r : s_rag.instances) {
    if (!Ragdoll_InUse(&r) || r.state < RAGDOLL_STATE_SIMULATE) continue;
    const float* p = Ragdoll_CurrentPose(&r)[0].position;
    const float d[3] = {p[0] - point[0], p[1] - point[1], p[2] - point[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach) continue;
    if (r.state == RAGDOLL_STATE_SIMULATE) {
      // Still simulating: restarting the time in the state puts off the freeze by time.
      r.stateMsec = 0;
    } else if (Ragdoll_SetState(&r, clients == 1 ? RAGDOLL_STATE_SIMULATE : RAGDOLL_STATE_WAIT_MODEL)) {
      r.stateMsec = 0;
    }
  }
}

// Ends the ride of every ragdoll on this entity for this client, leaving the bones at their last
// pose.
void Ragdoll_EntityRemoved(int localClient, int entity) {
  if (s_rag.riders == 0) return;
  // The others are counted afresh, since rides that end elsewhere do not lower the total. Once it
  // reaches 0, later calls return at once.
  int riders = 0;
  for (RagdollInstance& r : s_rag.instances) {
    if (!Ragdoll_InUse(&r) || r.restingEntity == RAGDOLL_NO_ENTITY) continue;
    if (r.localClient == localClient && r.restingEntity == entity) {
      r.restingEntity = RAGDOLL_NO_ENTITY;
    } else {
      riders++;
    }
  }
  s_rag.riders = riders;
}
