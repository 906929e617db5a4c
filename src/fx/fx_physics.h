#pragma once
// Model elements driven by the rigid bodies of physics world 1: the body is made at spawn,
// stepped with the world, read back at every update and destroyed with the element; contacts
// land the element, spawn its impact effect and end it when it dies on impact.

#include <cstdint>

#include "fx/fx_system.h"
#include "physics/kestrel/wq_handle.h"

struct FxUpdateElem;

constexpr uint32_t FX_DVAR_HASH_PHYSICS_IMPACT_THRESHOLD = 0x39697CBB;

// The body for a new type-11 element with the physics flag; false when the element must go
// again (a catch-up spawn, a model without a physics preset, no body).
bool FX_CreatePhysicsModel(EffectSystem* system, FxEffect* effect, FxElem* elem, const EffectElemDef* elemDef,
                           const FxFrame* placement, uint32_t seed, int32_t spawnTime);
// The physics world's contact callback: the element's contact record at the update time.
void FX_RecordPhysicsContact(FxPhysImpact* record, const float* point, const float* normal, float strength,
                             int surface);
// 1 while the element lives, 0 when it is finished.
int FX_UpdatePhysicsElem(EffectSystem* system, FxUpdateElem* u);
// The freeing side: the contact record back to its pool, the body destroyed.
void FX_DestroyPhysicsModel(EffectSystem* system, FxElem* elem);
// A body read back from an archive given to its element again: the model's shape and mass, the
// effects' user value and, with a contact record, the contact callback. A null body leaves the
// element without one.
void FX_AttachPhysicsBody(EffectSystem* system, FxElem* elem, wqBodyHandle body, const EffectVisual* visual);
// The body's current placement, for the drawing; false without a body.
bool FX_GetPhysicsElemPlacement(const FxElem* elem, float* origin, float* quat);
