/*
 * Runs effect elements as rigid bodies of the client effects physics world. Creation makes a body
 * from the model's preset and may pair it with a contact record from the system's free list. The
 * contact callback writes that record during the physics step, and the element update reads pose
 * and record back to decide on landing, child effects and death. Destruction gives up both. An
 * element carries its body as raw handle bytes, zero for none, and its record as a scaled index,
 * FX_HANDLE_NONE for none.
 */
#include "fx/fx_physics.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/config/dvar.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_motion.h"
#include "fx/fx_move.h"
#include "fx/fx_spawn.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"

namespace {

// Degrees per radian and msec per second: the definition's turn rates are radians per msec.
constexpr float FX_ANGULAR_SCALE = 57295.777f;

// The element holds the handle as plain bytes, so it is copied out rather than cast, and the
// assert stops the build if the two sizes ever differ.
wqBodyHandle FX_ElemBody(const FxElem* elem) {
  wqBodyHandle body;
  static_assert(sizeof(body) == sizeof(elem->physBody));
  std::memcpy(&body, &elem->physBody, sizeof(body));
  return body;
}

// The effects time of the system that owns a contact record: the callback runs in the physics
// step, between the update passes.
int32_t FX_RecordTime(const FxPhysImpact* record) {
  for (int c = 0; c < FX_MAX_LOCAL_CLIENTS; ++c) {
    const EffectSystem* system = FX_GetSystem(c);
    // A record does not name its system, so the owner is found by which pool its address falls in.
    if (system->physImpacts && record >= system->physImpacts && record < system->physImpacts + FX_PHYS_IMPACT_LIMIT)
      return system->time;
  }
  return 0;
}

void FX_ContactCallback(wqBodyHandle, wqBodyHandle, const float* point, const float* normal, float impulse, float,
                        int surfaceSelf, int, void* context) {
  // The context is the address of the pool record given at registration, so the pool must not move
  // while a body with this callback exists.
  FX_RecordPhysicsContact(static_cast<FxPhysImpact*>(context), point, normal, impulse, surfaceSelf);
}

float FX_ImpactThreshold() {
  const Dvar* d = FX_GetDvar(FX_DVAR_HASH_PHYSICS_IMPACT_THRESHOLD);
  return d ? Dvar_GetFloat(d) : 100.0f;
}

}  // namespace

void FX_RecordPhysicsContact(FxPhysImpact* record, const float* point, const float* normal, float strength,
                             int surface) {
  std::memcpy(record->position, point, sizeof(record->position));
  std::memcpy(record->normal, normal, sizeof(record->normal));
  record->value = strength;
  // Each contact overwrites the one before, so the update sees just the latest contact.
  record->lastContactTime = static_cast<uint32_t>(FX_RecordTime(record));
  // The surface is split low byte first: 0x0123 is stored as 0x23, then 0x01.
  record->surface[0] = static_cast<uint8_t>(surface);
  record->surface[1] = static_cast<uint8_t>(surface >> 8);
}

bool FX_CreatePhysicsModel(EffectSystem* system, FxEffect* effect, FxElem* elem, const EffectElemDef* e,
                           const FxFrame* placement, uint32_t seed, int32_t spawnTime) {
  // Both fields are reset before the early returns, so FX_DestroyPhysicsModel finds nothing to
  // free on an element whose creation failed.
  elem->physBody = 0;
  elem->physImpact = FX_HANDLE_NONE;
  if (spawnTime < system->prevTime) return false;
  const EffectVisual* visual = FX_PickVisual(e, seed);
  const PhysPreset* preset = visual && visual->model ? XModel_GetPhysPreset(visual->model) : nullptr;
  if (!preset) return false;
  FxElemFrame frame;
  FX_GetElemSpawnFrame(e, effect, placement, seed, &frame, &system->updateView);
  float origin[3], velocity[3];
  FX_FramePoint(&frame, elem->origin, origin);
  FX_GetElemVelocity(e, seed, static_cast<float>(FX_ElemLife(e, seed)), 0.0f, &frame, elem->velocity, velocity);
  const wqBodyHandle body =
      Phys_ObjCreateAxis(PHYS_WORLD_CLIENT_EFFECTS, origin, frame.axis, velocity, preset, 0);
  if (Phys_IsNullBody(body)) return false;
  // The client number is stored plus one, so client 0 gives 1 and not zero.
  Phys_ObjSetUserValue(PHYS_WORLD_CLIENT_EFFECTS, body, static_cast<uint32_t>(system->localClientNum + 1));
  float spin[3], world[3] = {0, 0, 0};
  // Each turn rate is a base plus a random share of a range. The offsets 3 to 5 are those
  // FX_GetElemAxes uses, so both draw the same rates from one seed. A rate of 0.002 becomes about
  // 114.6 after scaling.
  for (int k = 0; k < 3; ++k)
    spin[k] = (FX_RandomFloat(seed, 3 + k) * e->angularVelocity[k][1] + e->angularVelocity[k][0]) * FX_ANGULAR_SCALE;
  // Row a of the frame's axis is the world direction of local axis a, so this sum turns the local
  // spin into world space.
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) world[k] += spin[a] * frame.axis[a][k];
  Phys_ObjSetAngularVelocity(PHYS_WORLD_CLIENT_EFFECTS, body, world);
  std::memcpy(&elem->physBody, &body, sizeof(body));
  // A record is taken just for elements that react to a contact. When the free list is empty the
  // element still gets its body, but its contacts go unnoticed.
  if (((e->flags & FX_ELEM_DIE_ON_IMPACT) || e->effects[0]) && system->freePhysImpact != FX_HANDLE_NONE) {
    const uint32_t p = system->freePhysImpact;
    system->freePhysImpact = system->physImpacts[p].nextFree;
    FxPhysImpact& record = system->physImpacts[p];
    // The reset wipes the previous user's contact, so it must come after nextFree has been read.
    // FX_HANDLE_NONE as the time marks a record without a contact yet.
    record = {};
    record.lastContactTime = FX_HANDLE_NONE;
    record.nextFree = FX_HANDLE_NONE;
    elem->physImpact = p * FX_PHYS_IMPACT_HANDLE_SCALE;
    Phys_ObjSetContactCallback(PHYS_WORLD_CLIENT_EFFECTS, body, FX_ContactCallback, &record);
  }
  return true;
}

int FX_UpdatePhysicsElem(EffectSystem* system, FxUpdateElem* u) {
  wqBodyHandle body;
  std::memcpy(&body, &u->body, sizeof(body));
  // 1-3.
  float rotation[4];
  Phys_ObjGetPositionQuat(PHYS_WORLD_CLIENT_EFFECTS, body, u->world, rotation);
  Phys_ObjGetLinearVelocity(PHYS_WORLD_CLIENT_EFFECTS, body, u->velocity);
  // The element's position is kept relative to its frame, while the body reports world space.
  FX_InverseTransformPoint(&u->frame, u->world, u->position);
  // 4-5.
  if (u->contact == FX_HANDLE_NONE) return 1;
  const FxPhysImpact& record = system->physImpacts[u->contact / FX_PHYS_IMPACT_HANDLE_SCALE];
  // Only a contact from the current frame counts, so an old one does not fire again at every
  // update. With time 1000 and frameTime 16, a contact at 984 is handled and one at 983 is not.
  if (record.lastContactTime == FX_HANDLE_NONE ||
      static_cast<int32_t>(record.lastContactTime) < system->time - system->frameTime)
    return 1;
  // 6-8.
  if (record.normal[2] > 0.7f) u->landed = 1;
  const EffectElemDef* e = u->elemDef;
  // The surface table of the shell-eject definitions belongs to the client game, which has none.
  if (e->effects[0] && std::fabs(record.value) > FX_ImpactThreshold() && !(e->flags & FX_ELEM_IMPACT_BY_SURFACE)) {
    // The child effect faces along the contact normal, but starts at the body's position and not
    // at the contact point.
    Mat33 axis;
    std::memcpy(axis[0], record.normal, sizeof(axis[0]));
    FX_AxesFromForward(axis[0], axis[1], axis[2]);
    FX_PlayChildEffect(system->localClientNum, e->effects[0], u->updateStart, u->effect->owner, u->world, axis);
  }
  // The strength threshold guards the child effect alone: a weak recent contact still ends an
  // element that dies on impact.
  return (e->flags & FX_ELEM_DIE_ON_IMPACT) ? 0 : 1;
}

void FX_AttachPhysicsBody(EffectSystem* system, FxElem* elem, wqBodyHandle body, const EffectVisual* visual) {
  elem->physBody = 0;
  if (Phys_IsNullBody(body)) return;
  if (visual && visual->model) Phys_ObjSetShapeFromXModel(visual->model, PHYS_WORLD_CLIENT_EFFECTS, body, false);
  Phys_ObjSetUserValue(PHYS_WORLD_CLIENT_EFFECTS, body, static_cast<uint32_t>(system->localClientNum + 1));
  // FX_HANDLE_NONE is kept as it stands, since dividing it could produce a number that passes for
  // an index.
  const uint32_t p = elem->physImpact == FX_HANDLE_NONE ? FX_HANDLE_NONE : elem->physImpact / FX_PHYS_IMPACT_HANDLE_SCALE;
  if (p < FX_PHYS_IMPACT_LIMIT)
    Phys_ObjSetContactCallback(PHYS_WORLD_CLIENT_EFFECTS, body, FX_ContactCallback, &system->physImpacts[p]);
  std::memcpy(&elem->physBody, &body, sizeof(body));
}

// The record goes to the front of the free list and is the next one handed out. Both handles are
// cleared afterwards, so a second call does nothing.
void FX_DestroyPhysicsModel(EffectSystem* system, FxElem* elem) {
  if (elem->physImpact != FX_HANDLE_NONE) {
    const uint32_t p = elem->physImpact / FX_PHYS_IMPACT_HANDLE_SCALE;
    if (p < FX_PHYS_IMPACT_LIMIT) {
      system->physImpacts[p].nextFree = system->freePhysImpact;
      system->freePhysImpact = p;
    }
    elem->physImpact = FX_HANDLE_NONE;
  }
  if (elem->physBody) {
    Phys_ObjDestroy(PHYS_WORLD_CLIENT_EFFECTS, FX_ElemBody(elem));
    elem->physBody = 0;
  }
}

bool FX_GetPhysicsElemPlacement(const FxElem* elem, float* origin, float* quat) {
  if (!elem->physBody) return false;
  Phys_ObjGetPositionQuat(PHYS_WORLD_CLIENT_EFFECTS, FX_ElemBody(elem), origin, quat);
  return true;
}
