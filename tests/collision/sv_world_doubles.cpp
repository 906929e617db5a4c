/*
 * Stands in for the physics, vehicle, skeleton and model-instance functions that the server world
 * calls, and keeps what they are asked in one static record. Body calls go into a single list in
 * call order, removals included. SvAddInstance creates a real DObj for a test's double, and the
 * trace functions find that double again by the DObj's address. SvResetDoubles has to run between
 * tests, because the record holds pointers to doubles that the tests own.
 */
#include "sv_world_doubles.h"

#include <cstring>
#include <deque>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "game/g_records.h"
#include "game/g_skeleton.h"
#include "physics/phys_entity_body.h"
#include "vehicles/veh_record.h"

namespace {

ServerWorldDoubles s_doubles;
// Numbers are kept beside the instance pointers because a double may already be destroyed with its
// test when the next reset frees its DObj.
std::vector<int> s_liveEntities;

// Answers null for an instance that was not added through SvAddInstance; the callers below then
// report no contents and no hit.
DObjDouble* FindInstance(const DObj* obj) {
  for (DObjDouble* d : s_doubles.instances) {
    if (d->obj == obj) return d;
  }
  return nullptr;
}

// The nearest part entered by the segment, into out.
void TraceParts(DObjDouble* d, const float* start, const float* end, uint32_t contents,
                DObjTrace* out) {
  // Counted before any part is tried, so a test can tell a trace that missed the parts from one
  // that never reached them.
  ++d->traces;
  for (const CmModelSurface& part : d->parts) {
    float fraction = 0.0f, sign = 0.0f;
    int axis = 0;
    if (!(part.contents & contents)) continue;
    if (!CmSegmentEntersBox(part, start, end, &fraction, &axis, &sign)) continue;
    // The fraction already in out is the limit, so the caller must set it first. Of two parts at
    // one fraction the earlier in the list stays.
    if (fraction >= out->fraction) continue;
    out->fraction = fraction;
    out->normal[0] = out->normal[1] = out->normal[2] = 0.0f;
    // The normal lies along one axis of the model frame; turning it into the world is left to the
    // caller.
    out->normal[axis] = sign;
    out->partIndex = d->partIndex;
    out->boneName = 0x51;
    out->bone = 3;
    out->modelIndex = 1;
  }
}

}  // namespace

ServerWorldDoubles* SvDoubles() { return &s_doubles; }

void SvResetDoubles() {
  s_doubles.physCalls.clear();
  s_doubles.vehicleNoKinematicBody = false;
  s_doubles.instances.clear();
  // Frees by entity number, without touching the doubles, and before Com_InitDObjs sets the
  // instance store up again.
  for (int entityNum : s_liveEntities) Com_ServerDObjFree(entityNum);
  s_liveEntities.clear();
  Com_InitDObjs();
  s_doubles.skeletonUpdates = 0;
}

// ---- physics ----

void Phys_SetEntityBodyCollisionModel(int world, int entityNum, const float* origin, const float* orientation,
                                      const float* linearVelocity, const float* angularVelocity, int model,
                                      uint32_t mask, uint32_t contents, uint32_t group) {
  PhysBodyCall call = {};
  call.set = true;
  call.world = world;
  call.entityNum = entityNum;
  memcpy(call.origin, origin, sizeof(call.origin));
  memcpy(call.orientation, orientation, sizeof(call.orientation));
  memcpy(call.linearVelocity, linearVelocity, sizeof(call.linearVelocity));
  memcpy(call.angularVelocity, angularVelocity, sizeof(call.angularVelocity));
  call.model = static_cast<uint32_t>(model);
  call.mask = mask;
  call.contents = contents;
  call.group = group;
  s_doubles.physCalls.push_back(call);
}

// Leaves set false, which is how a removal is told from a body in the same list.
void Phys_RemoveEntityBody(int world, int entityNum) {
  PhysBodyCall call = {};
  call.world = world;
  call.entityNum = entityNum;
  s_doubles.physCalls.push_back(call);
}

// The rest of the entity-body module, so that the real one is never linked in here.
float Phys_PlayerCapsuleCentre(int) { return 0.0f; }
void Phys_SetEntityBodyModelIndex(int, int, const float*, const float*, const float*, const float*, int, uint32_t,
                                  uint32_t, uint32_t) {}
void Phys_SetEntityBodyModel(int, int, const float*, const float*, const float*, const float*, const XModel*,
                             uint32_t, uint32_t, uint32_t) {}
void Phys_SetEntityBodyCapsule(int, int, const float*, const float*, int, uint32_t, uint32_t, uint32_t) {}
void Phys_RemoveAllEntityBodies(int) {}
void Phys_RemoveEntityBodyFromClientWorlds(int) {}
void Phys_SetEntityBodyArchivedShape(int, int, uint32_t, uint16_t) {}

bool Veh_HasNoKinematicBody(const Vehicle*) { return s_doubles.vehicleNoKinematicBody; }
void Veh_GetVelocity(const Vehicle*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
void G_CalcEntitySkeleton(const GameEntity*, void*) { ++s_doubles.skeletonUpdates; }

// ---- model instances ----

void SvAddInstance(DObjDouble* instance) {
  // A deque keeps its elements in place as it grows, so the model address given to an earlier DObj
  // stays good; a vector could move them.
  static std::deque<XModel> models;
  XModel& model = models.emplace_back();
  model = XModel{};
  model.name = "sv_world_double";
  model.radius = instance->radius;
  DObjModelEntry entry = {};
  entry.model = &model;
  // The double's entityNum and radius must be filled in before this call. The returned pointer is
  // the key that FindInstance compares.
  instance->obj = Com_ServerDObjCreate(&entry, 1, nullptr, instance->entityNum);
  s_liveEntities.push_back(instance->entityNum);
  s_doubles.instances.push_back(instance);
}

bool DObj_HasContents(const DObj* obj, uint32_t contents) {
  const DObjDouble* d = FindInstance(obj);
  if (!d) return false;
  for (const CmModelSurface& part : d->parts) {
    if (part.contents & contents) return true;
  }
  return false;
}

// Reports every bone whatever the contents asked for, so nothing is narrowed by bones here.
void DObj_GetCollisionPartBits(const DObj*, uint32_t, uint32_t* outBoneBits) {
  for (int i = 0; i < DOBJ_BONE_BIT_WORDS; ++i) outBoneBits[i] = 0xFFFFFFFFu;
}

uint32_t DObj_TraceCollisionSurfaces(const DObj* obj, const float* start, const float* end, uint32_t contents,
                                     DObjTrace* out) {
  // Set first, so that it remains the answer when no part is hit or the instance is unknown.
  out->bone = DOBJ_NO_BONE;
  if (DObjDouble* d = FindInstance(obj)) TraceParts(d, start, end, contents, out);
  return out->surfaceFlags;
}

uint32_t DObj_TraceBaseCollisionSurfaces(const DObj*, const float*, const float*, uint32_t, DObjTrace* out) {
  out->bone = DOBJ_NO_BONE;
  return 0;
}

void DObj_TraceHitBoxes(const DObj* obj, const float* start, const float* end, const uint8_t* partFilter,
                        DObjTrace* out, bool useGivenMatrices, const DObjAnimMat*) {
  out->bone = DOBJ_NO_BONE;
  DObjDouble* d = FindInstance(obj);
  if (!d) return;
  // The filter and the pose flag are only recorded for the tests to compare; neither changes which
  // parts are traced.
  d->lastFilter = partFilter;
  d->lastPoseGiven = useGivenMatrices;
  TraceParts(d, start, end, 0xFFFFFFFFu, out);
}

