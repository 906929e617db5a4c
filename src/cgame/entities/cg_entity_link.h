#pragma once
// Client entities with collision: their link in the client link tree (a cube around the
// current origin) and their kinematic bodies in the client physics worlds, which follow the
// entity between snapshots.

#include <cstdint>

struct Bounds;
struct ClientEntity;
struct DObj;
struct EntityState;

constexpr uint32_t CG_BODY_CONTENTS = 0x280E491;  // contents that make a physics body
constexpr int CG_PHYSICS_WORLDS = 35;            // every client world: 0..2 and the model worlds

void CG_LinkEntity(int localClient, int entityNum);
void CG_UnlinkEntity(int localClient, int entityNum);
bool CG_IsEntityLinked(int localClient, int entityNum);
// The cube the entity was last linked with; null when it is not linked.
const Bounds* CG_GetEntityLinkBounds(int localClient, int entityNum);
bool CG_EntityHasCollision(int localClient, int entityNum);
void CG_UpdateEntityPhysicsBodies(int localClient, int entityNum);
// The entity's velocities between the current and next snapshots; zero when their times are
// equal or the position stopped being type 11.
void CG_CalcEntityVelocity(int localClient, const ClientEntity* cent, float* linear, float* angular);
// The entity's skeleton with the instance locked (bones null: all).
void CG_CalcEntitySkeletonLocked(DObj* obj, const ClientEntity* cent, const uint32_t* bones);

// The shape an entity collides with, relative to its origin: its packed box or its brush
// model's bounds; false when it has neither.
bool CG_GetEntityShape(int localClient, int entityNum, Bounds* out);
// The inline model of a brush entity: the state's model index word.
uint32_t CG_EntityBrushModel(const EntityState& es);
// The model instance of an entity of a model type (script movers, turrets, helicopters, planes,
// vehicles), or null.
DObj* CG_EntityModelInstance(int localClient, int entityNum);
