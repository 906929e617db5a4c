#pragma once
// Entity queries, links and state bits that scripts set: the handlers of their builtin rows,
// and where in the networked entity state the rows keep their bytes.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;

constexpr uint32_t G_FLAG_LINK_ENABLED = 0x20;  // game flags: EnableLinkTo, or a script mover
constexpr uint8_t G_SVFLAG_NOT_SENT = 0x1;
constexpr int GSC_TOUCH_LIST_MAX = 128;

// Bytes of the entity state that scripts set: the surface type, and in the spare type word the
// owning client (1 + its number, 0 none) and the state flag byte.
// The loop sound index (0 none).
inline uint16_t& G_StateLoopSound(EntityState* s) { return s->esMember4; }
inline uint8_t& G_StateSurfaceType(EntityState* s) { return s->esMember12; }
inline uint8_t& G_StateOwnerClient(EntityState* s) { return reinterpret_cast<uint8_t*>(&s->typeData[10])[0]; }
inline uint8_t& G_StateFlagByte(EntityState* s) { return reinterpret_cast<uint8_t*>(&s->typeData[10])[1]; }
// The entity-flags word the rows act on: the player's or agent's own state for them.
int32_t* G_EntityFlagsWord(GameEntity* ent);
// The state name index (a slot of the laser configstrings): in the player's or agent's own state
// for them, which is copied to the entity state every frame; the byte after the client number.
uint8_t* G_StateNameIndexByte(GameEntity* ent);

void GScr_GetDroppedWeapons();
void GScr_GetScriptableArray();
void GScr_GetObjectsInRadius();
void GScr_IsLinked(uint32_t entref, uint32_t);
void GScr_GetLinkedParent(uint32_t entref, uint32_t);
void GScr_GetLinkedTagName(uint32_t entref, uint32_t);
void GScr_GetLinkedChildren(uint32_t entref, uint32_t);
void GScr_LinkTo(uint32_t entref, uint32_t);
void GScr_LinkToShowParent(uint32_t entref, uint32_t);
void GScr_LinkToBlend(uint32_t entref, uint32_t);
void GScr_EnableLinkTo(uint32_t entref, uint32_t);
void GScr_Unlink(uint32_t entref, uint32_t);
void GScr_IsTouching(uint32_t entref, uint32_t);
void GScr_GetTouchingEntities(uint32_t entref, uint32_t);
void GScr_GetEntityVelocity(uint32_t entref, uint32_t);
void GScr_GetPointInModelBounds(uint32_t entref, uint32_t);
void GScr_GetPointInBounds(uint32_t entref, uint32_t);
void GScr_SetContents(uint32_t entref, uint32_t);
void GScr_GetContents(uint32_t entref, uint32_t);
void GScr_SetSurfaceType(uint32_t entref, uint32_t);
void GScr_GetGroundEntity(uint32_t entref, uint32_t);
void GScr_GetHeldEntity(uint32_t entref, uint32_t);
void GScr_ToggleTeleportBit(uint32_t entref, uint32_t);
void GScr_SetEntityFlag10(uint32_t entref, uint32_t);
void GScr_ClearEntityFlag10(uint32_t entref, uint32_t);
void GScr_SetEntityFlag8000000(uint32_t entref, uint32_t);
void GScr_ClearEntityFlag8000000(uint32_t entref, uint32_t);
void GScr_HasEntityFlag8000000(uint32_t entref, uint32_t);
void GScr_SetEntityFlagD(uint32_t entref, uint32_t);
void GScr_ClearEntityFlagD(uint32_t entref, uint32_t);
void GScr_SetStateFlag400(uint32_t entref, uint32_t);
void GScr_ClearStateFlag400(uint32_t entref, uint32_t);
void GScr_SetStateFlag20000000(uint32_t entref, uint32_t);
void GScr_SetStateByteFlag2(uint32_t entref, uint32_t);
void GScr_SetStateByteFlag4(uint32_t entref, uint32_t);
void GScr_SetOwnerClient(uint32_t entref, uint32_t);
void GScr_SetMoverOtherEntity(uint32_t entref, uint32_t);
