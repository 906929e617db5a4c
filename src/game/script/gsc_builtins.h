#pragma once
// The game's builtin tables, bound to the script virtual machine by id when script loading
// begins, and the conventions every builtin follows: how a method finds its self.

#include <cstdint>

#include "script/scr_vm.h"

struct GameEntity;

// What a method receives: the object's number within its class and the class.
struct ScriptEntityRef {
  uint16_t entnum;
  uint16_t classNum;
  static constexpr ScriptEntityRef FromWord(uint32_t word) {
    return {static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
  }
};

constexpr int GSCR_BUILTIN_ROW_COUNT = 1590;

// The registrars of the game's tables, walked in this order by the two below.
void GScr_RegisterGeneralFunctions();
void GScr_RegisterObjectiveFunctions();
void GScr_RegisterExtraFunctions();
void GScr_RegisterEntityMethods();
// Both return 0.
int GScr_RegisterPlayerMethods();
int GScr_RegisterPlayerMethods2();
void GScr_RegisterMoverMethods();
void GScr_RegisterHudElemMethods();
void GScr_RegisterExtraMethods();
// Every row's id (up to max); the row count.
int GScr_GetBuiltinRows(uint16_t* ids, int max);
// Each returns 0 when every row was registered, else the error code is set.
int GScr_RegisterAllFunctions(int unused, int* errorCode);
int GScr_RegisterAllMethods(int unused, int* errorCode);

// The self of a method: a game entity (class 0), one with a client, and that client's number.
// The wrong class or a missing client is a script error; the fallback when the error returns
// is null (and -1 for the number).
GameEntity* Scr_GetEntitySelf(uint32_t entref);

// PrecacheModel (name), only while the level starts; SetModel (model name, [keep instance]).
void GScr_PrecacheModel();
void GScr_SetModel(uint32_t entref, uint32_t);
// Attachments, the model name and the hidden parts.
void GScr_AttachModelSlot(uint32_t entref, uint32_t);
void GScr_Attach(uint32_t entref, uint32_t);
void GScr_Detach(uint32_t entref, uint32_t);
void GScr_DetachAll(uint32_t entref, uint32_t);
void GScr_GetAttachSize(uint32_t entref, uint32_t);
void GScr_GetAttachModelName(uint32_t entref, uint32_t);
void GScr_GetAttachTagName(uint32_t entref, uint32_t);
void GScr_GetAttachIgnoreCollision(uint32_t entref, uint32_t);
void GScr_GetModelName(uint32_t entref, uint32_t);
void GScr_GetAnimTreeInfo(uint32_t entref, uint32_t);
void GScr_SetWeaponWorldModel(uint32_t entref, uint32_t);
void GScr_HideAllParts(uint32_t entref, uint32_t);
void GScr_ShowAllParts(uint32_t entref, uint32_t);
void GScr_HidePart(uint32_t entref, uint32_t);
void GScr_ShowPart(uint32_t entref, uint32_t);
void GScr_HidePartAllInstances(uint32_t entref, uint32_t);
// Tag queries share one matrix cache, released at level start.
void GScr_GetTagOrigin(uint32_t entref, uint32_t);
void GScr_GetTagAngles(uint32_t entref, uint32_t);
void GScr_GetTagBoneIndex(uint32_t entref, uint32_t);
void GScr_ClearTagCache();
void GScr_GetModelBoneCount();
void GScr_GetModelBoneName();
void GScr_GetAnimDelta();
void GScr_GetAnimDeltaYaw();
void GScr_GetAnimDeltaAngles();
void GScr_GetAnimName();
GameEntity* Scr_GetPlayerSelf(uint32_t entref);
int Scr_GetPlayerSelfClientNum(uint32_t entref);

// Player methods.
void GScr_SpawnPlayer(uint32_t entref, uint32_t methodIndex);
void GScr_GetEntityNumber(uint32_t entref, uint32_t methodIndex);
void GScr_IsPlayer();
// Obituary (victim, attacker, weapon name, means of death): the death's event entity; an array
// {"weaponIndex", "customIndex", "isAlternate"}.
void GScr_Obituary();
// PrintToConsole (values...): each value's text, then a line break.
void GScr_PrintToConsole();
// DropWeaponAtEntity (player or agent, entity): the planted shield's item, undefined when none.
void GScr_DropWeaponAtEntity();
// MoveShieldMissiles (player or agent, planted shield).
void GScr_MoveShieldMissiles();
// self UpdateShieldModels ([held weapon name or "none"]).
void GScr_UpdateShieldModels(uint32_t entref, uint32_t methodIndex);
