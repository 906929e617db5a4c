#pragma once
// Single bits of the player state and of entities that game type scripts set for the movement,
// weapon, HUD and snapshot code, and the questions of what an entity is.

#include <cstdint>

// Status-word bits 28 to 30 of a player.
void GScr_SetStatusBit28(uint32_t entref, uint32_t methodIndex);
void GScr_ClearStatusBit28(uint32_t entref, uint32_t methodIndex);
void GScr_SetStatusBit29(uint32_t entref, uint32_t methodIndex);
void GScr_ClearStatusBit29(uint32_t entref, uint32_t methodIndex);
void GScr_SetStatusBit30(uint32_t entref, uint32_t methodIndex);
void GScr_ClearStatusBit30(uint32_t entref, uint32_t methodIndex);
// Of a player or an agent: status bit 2, weapon flags 25 and 26, the hand state.
void GScr_SetStatusBit2(uint32_t entref, uint32_t methodIndex);
void GScr_SetWeaponFlag25(uint32_t entref, uint32_t methodIndex);
void GScr_ClearWeaponFlag25(uint32_t entref, uint32_t methodIndex);
void GScr_SetWeaponFlag26(uint32_t entref, uint32_t methodIndex);
void GScr_IsHandStateForty(uint32_t entref, uint32_t methodIndex);
void GScr_SetPlayerLinkedEntity(uint32_t entref, uint32_t methodIndex);
void GScr_SetHiddenFlag(uint32_t entref, uint32_t methodIndex);
void GScr_HidePlayer(uint32_t entref, uint32_t methodIndex);
void GScr_ShowPlayer(uint32_t entref, uint32_t methodIndex);
void GScr_GetCorpseEntity(uint32_t entref, uint32_t methodIndex);
// Entity flags and entity-state words.
void GScr_SetEntityStateFlag30(uint32_t entref, uint32_t methodIndex);
void GScr_SetScriptModelFlag(uint32_t entref, uint32_t methodIndex);
void GScr_ClearScriptModelFlag(uint32_t entref, uint32_t methodIndex);
void GScr_SetEntityFlag21(uint32_t entref, uint32_t methodIndex);
void GScr_SetEntityFlag25(uint32_t entref, uint32_t methodIndex);
void GScr_SetClientOwner(uint32_t entref, uint32_t methodIndex);
void GScr_SetOwner(uint32_t entref, uint32_t methodIndex);
// self SetProtectorHandle ([entity]): damage to self is ignored while the protector is in god mode.
void GScr_SetProtectorHandle(uint32_t entref, uint32_t methodIndex);
// The word a script mover keeps its scriptable index in (plus one) := 1.
void GScr_SetEntityStateWordOne(uint32_t entref, uint32_t methodIndex);
// The client's script values: an integer C to set, a float D to read.
void GScr_SetClientValueC(uint32_t entref, uint32_t methodIndex);
void GScr_GetClientValueD(uint32_t entref, uint32_t methodIndex);
// What an entity is.
void GScr_IsAI();
void GScr_IsVehicleSpawner();
void GScr_IsActiveAgent();
