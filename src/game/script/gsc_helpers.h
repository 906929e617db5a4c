#pragma once
// Small routines that builtins all over the game script library share: argument readers,
// the team mask, the weapon-name check, the touch test of two entities, the angles of a
// forward and up pair, and the setters of the entity fields origin and angles. Bad input is
// a script error.

#include <cstdint>

#include "bgame/bg_state.h"

struct GameEntity;
struct OmnvarDef;
struct OmnvarSlot;
struct StringTable;
struct XAnimSet;

constexpr uint32_t GSC_TEAM_MASK_ALL = 6;
constexpr uint32_t GSC_TEAM_MASK_BAD_GUYS = 2;

void Scr_PushEntityOrUndefined(GameEntity* ent);
// A player argument: an entity with a client; null after the script error for any other entity.
GameEntity* Scr_GetPlayerEntityArg(uint32_t index);
// The animation argument's tree and node when the node is a leaf; an inner node is refused, so
// that none is read as an animation record (null after the error).
const XAnimSet* Scr_GetLeafAnimArg(uint32_t index, int* node);
void Scr_PushVectorOrUndefined(const float* v);
// Weapon 0 pushes undefined, or "none" for the callers whose scripts compare names.
void Scr_PushWeaponName(WeaponValue weapon, bool alt, bool undefinedForNone);
// False (after the script error) when the name does not print back to itself.
bool Scr_CheckWeaponNameMatches(WeaponValue weapon, uint8_t alternate, const char* name);
// Arguments first .. last, canonical team names; "all" ends the list.
int Scr_GetTeamMaskArgs(uint32_t first);
// An entity or an array of entities (removed ones skipped); more than capacity is an error.
void Scr_GetEntityListArg(uint32_t index, int capacity, GameEntity** out, int* count);
uint32_t Scr_GetArrayArg(uint32_t index);
void Scr_CheckIdentifierChars(uint32_t index, const char* text, int length);
void Scr_ClearMaskBit(uint32_t* words, uint32_t bit);
void Scr_CheckClientConnected(const GameEntity* ent);
// Script seconds as milliseconds, by the rule of the builtin: truncated, rounded
// (floor(s * 1000 + 0.5)) or ceiled; saturated at the int range, NaN gives 0, so that no
// script value overflows the conversion.
int32_t Scr_SecondsToMsTruncated(float seconds);
// A script float as an int: saturated at the int range, NaN gives 0.
int32_t Scr_SaturateToInt(float value);
int32_t Scr_SecondsToMsRounded(float seconds);
int32_t Scr_SecondsToMsCeiled(float seconds);
const char* StringTable_LookupByName(const char* tableName, int searchColumn, const char* value, int resultColumn);
// Children before the parent's next child; with recurse, each child's own children first. The
// walk keeps its own stack: a chain may be as long as the entity pool.
void Scr_PushLinkedChildren(GameEntity* parent, bool recurse);

bool G_EntitiesTouch(GameEntity* a, GameEntity* b);
// record: forward, the second axis (written), up (made perpendicular in mode 2).
void G_AnglesFromForwardUp(int mode, float (*record)[3], float* out);
void G_ScriptSetOrigin(GameEntity* ent);
void G_ScriptSetAngles(GameEntity* ent);
// Writes argument 1 into the omnvar's value by the omnvar's type; false (after the script
// error) for a value the type refuses, with the slot as it may then be.
bool Scr_SetOmnvarFromArg(int index, OmnvarSlot* slot);
// Pushes the omnvar's value by its type (an int with the minimum added back); false for a type
// or a string it cannot read, with nothing pushed.
bool Scr_AddOmnvarValue(const OmnvarDef* def, const OmnvarSlot* slot);

// The six script classes' arrays for a level: made as the level's scripts load (the entity
// class's fields registered), released as it ends. Entity objects still referred to then
// become removed entities, so that none names an entity of the next level.
void GScr_CreateClassArrays();
void GScr_FreeClassArrays();
