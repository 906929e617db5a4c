/*
 * Stands in for the physics, vehicle, skeleton, model instance and animation functions, with one
 * shared record behind them. A test fills that record through SvDoubles, runs the code that calls
 * these functions, then reads back the logged calls and counters. A DObj pointer given out here is
 * really a DObjDouble pointer, so it is looked up by address among the registered instances before
 * use. SvResetDoubles has to run between tests, or one test sees the settings and calls of
 * another.
 */
#include "sv_world_doubles.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_skeleton.h"
#include "physics/phys_entity_body.h"
#include "vehicles/veh_record.h"

namespace {

// Holds its instances as plain pointers, so whoever registers one must keep it alive until the
// next reset.
ServerWorldDoubles s_doubles;

// Compares addresses and does not read through obj. For a pointer that was not registered the
// result is null, which the callers turn into 0, false or a trace that does nothing.
DObjDouble* FindInstance(const DObj* obj) {
  for (DObjDouble* d : s_doubles.instances) {
    if (reinterpret_cast<const DObj*>(d) == obj) return d;
  }
  return nullptr;
}

// The nearest part entered by the segment, into out.
void TraceParts(DObjDouble* d, const float* start, const float* end, uint32_t contents,
                DObjPartTrace* out) {
  // Counted before the parts are tested, so a trace that hits nothing counts too.
  ++d->traces;
  for (const CmModelSurface& part : d->parts) {
    float fraction = 0.0f, sign = 0.0f;
    int axis = 0;
    if (!(part.contents & contents)) continue;
    if (!CmSegmentEntersBox(part, start, end, &fraction, &axis, &sign)) continue;
    // The caller's fraction is the limit to beat: with 0.4 already in out, a part entered at 0.6
    // is ignored. On a tie the earlier part stays.
    if (fraction >= out->fraction) continue;
    out->fraction = fraction;
    out->normal[0] = out->normal[1] = out->normal[2] = 0.0f;
    // The parts are axis-aligned boxes, so the normal has one nonzero component: axis 0 with sign
    // -1 gives (-1, 0, 0).
    out->normal[axis] = sign;
    out->partIndex = d->partIndex;
    // Name, bone and model are the same constants whichever part is hit; the part index comes from
    // the instance.
    out->partName = 0x51;
    out->boneIndex = 3;
    out->modelIndex = 1;
  }
}

}  // namespace

ServerWorldDoubles* SvDoubles() { return &s_doubles; }

void SvResetDoubles() {
  s_doubles.physCalls.clear();
  s_doubles.moverNoKinematicBody = false;
  s_doubles.vehicleNoKinematicBody = false;
  // Forgets the instances without freeing them; they belong to the test.
  s_doubles.instances.clear();
  s_doubles.anim = AnimDouble{};
  s_doubles.skeletonUpdates = 0;
}

// ---- physics ----

void Phys_SetEntityBrushModelBody(int world, int entityNum, const float* origin,
                                  const float* orientation, const float* linearVelocity,
                                  const float* angularVelocity, uint32_t model, int,
                                  uint32_t contents, int) {
  // Starts from zero and takes copies of the vectors, so the entry stays valid after the caller's
  // arrays are gone. The two unnamed arguments are not logged.
  PhysBodyCall call = {};
  call.set = true;
  call.world = world;
  call.entityNum = entityNum;
  memcpy(call.origin, origin, sizeof(call.origin));
  memcpy(call.orientation, orientation, sizeof(call.orientation));
  memcpy(call.linearVelocity, linearVelocity, sizeof(call.linearVelocity));
  memcpy(call.angularVelocity, angularVelocity, sizeof(call.angularVelocity));
  call.model = model;
  call.contents = contents;
  s_doubles.physCalls.push_back(call);
}

// Goes into the same list as the set calls but with set left false, so a test can check the order
// of removals and sets.
void Phys_RemoveEntityBodyInternal(int world, int entityNum) {
  PhysBodyCall call = {};
  call.world = world;
  call.entityNum = entityNum;
  s_doubles.physCalls.push_back(call);
}

// One flag answers for every entity, whichever is passed.
bool G_ScriptMoverHasNoKinematicBody(const GameEntity*) { return s_doubles.moverNoKinematicBody; }
bool Veh_HasNoKinematicBody(const VehicleRecord*) { return s_doubles.vehicleNoKinematicBody; }
void G_CalcEntitySkeleton(const GameEntity*, void*) { ++s_doubles.skeletonUpdates; }

// ---- model instances ----

DObj* Com_GetServerDObjForEntity(const GameEntity* ent) {
  // Matches on the entity number; the first instance registered for it wins, and an entity without
  // one has no model.
  for (DObjDouble* d : s_doubles.instances) {
    if (d->entityNum == ent->s.number) return reinterpret_cast<DObj*>(d);
  }
  return nullptr;
}

float DObj_GetRadius(const DObj* obj) {
  const DObjDouble* d = FindInstance(obj);
  return d ? d->radius : 0.0f;
}

bool DObj_HasModelWithContents(const DObj* obj, uint32_t contents) {
  const DObjDouble* d = FindInstance(obj);
  if (!d) return false;
  for (const CmModelSurface& part : d->parts) {
    if (part.contents & contents) return true;
  }
  return false;
}

void DObj_GetCollisionPartBits(const DObj*, uint32_t, uint32_t* outBoneBits) {
  // Reports every bone. The surface trace below ignores the bits it is passed, so the contents
  // mask alone picks the parts.
  for (int i = 0; i < DOBJ_BONE_BIT_WORDS; ++i) outBoneBits[i] = 0xFFFFFFFFu;
}

void DObj_TraceCollisionSurfaces(const DObj* obj, const uint32_t*, const float* start,
                                 const float* end, uint32_t contents, DObjPartTrace* out) {
  if (DObjDouble* d = FindInstance(obj)) TraceParts(d, start, end, contents, out);
}

void DObj_TraceHitBoxes(const DObj* obj, const float* start, const float* end,
                        const void* partFilter, DObjPartTrace* out, const void* pose, int) {
  DObjDouble* d = FindInstance(obj);
  if (!d) return;
  // The filter is noted for the test but not applied: the trace runs with all contents bits set,
  // so just a part with no contents is skipped.
  d->lastFilter = partFilter;
  d->lastPoseGiven = pose != nullptr;
  TraceParts(d, start, end, 0xFFFFFFFFu, out);
}

// ---- animation ----

const XAnimTree* DObj_GetTree(const DObj*) {
  // The address of a static int serves as a non-null tree. It must not be read as a real one.
  static const int s_tree = 0;
  return s_doubles.anim.hasTree ? reinterpret_cast<const XAnimTree*>(&s_tree) : nullptr;
}

bool XAnim_IsLooped(const XAnim*, uint32_t) { return s_doubles.anim.looped; }

// Sets of animations (the mantle's) move as their stand-in does; trees of the doubles have none.
void XAnim_GetNodeDelta(const XAnim* anims, int index, float* outRotation, float* outTranslation,
                        float fraction) {
  if (anims) {
    const XAnimStandInMotion* m = XAnim_GetStandInMotion(anims, index);
    outRotation[0] = outRotation[1] = outRotation[2] = 0.0f;
    outRotation[3] = 1.0f;
    for (int i = 0; i < 3; ++i) outTranslation[i] = m ? m->translation[i] * fraction : 0.0f;
    return;
  }
  // Without a set, the stored translation is returned unscaled; the fraction is just recorded.
  s_doubles.anim.lastFraction = fraction;
  memcpy(outRotation, s_doubles.anim.rotation, sizeof(s_doubles.anim.rotation));
  memcpy(outTranslation, s_doubles.anim.translation, sizeof(s_doubles.anim.translation));
}
