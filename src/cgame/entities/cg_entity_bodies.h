#pragma once
// The bodies the client physics world (world 1) keeps for client entities it moves itself: an
// entity launched on a client-physics trajectory takes its pose from its body every frame; the
// local player's collision body in the same world; and the entity bodies a world still holds
// for entities that are gone.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct ClientEntity;

// A dynamic body of the entity's model instance (its physics preset and shape) at the state's
// trajectory bases, owned by the local client: its handle (positive), or 0 when the entity has
// no such model or the world made no body. An entity's handle names its record, so a handle
// stays with its entity.
int32_t CG_CreateEntityPhysicsBody(int localClient, ClientEntity* cent);
// The physics world's handle of a body the client game made; false for none.
bool CG_GetEntityBodyHandle(int localClient, int32_t body, wqBodyHandle* out);
// The entity's body destroyed and its handle forgotten (a failed creation's -1 is kept).
void CG_DestroyEntityPhysicsBody(ClientEntity* cent);
// A model instance about to go takes its physics body along, unlinked from the client link
// tree first.
void CG_ReleaseEntityModel(int localClient, ClientEntity* cent);
// Every body the client game made, destroyed: the client physics world goes.
void CG_DestroyAllEntityPhysicsBodies();

// The entity's place (and, from the body, its angles) from its body in the client physics
// world, or from its ragdoll (the killcam's when it has one); unchanged without either.
void CG_SetEntityFromPhysicsBody(ClientEntity* cent);
void CG_SetEntityFromPhysicsObject(ClientEntity* cent);

// Local client 0's own collision body in the client physics world: gone while the player
// moves through walls (movement types 2 and 3), else a capsule at the predicted place.
void CG_UpdateLocalPlayerBody(int localClient);
// The entity bodies the world still holds for entities no longer linked (a removal the
// world's step refused): removed now.
void CG_RemoveExpiredPhysicsBodies(int world);
