#pragma once
// The player animation script parser: five text files read in a collecting pass (animation
// names only) and a filling pass (every table, once the player tree gave each name its index).

#include <cstdint>

#include "bgame/anim/bg_animscript_types.h"

struct AnimKeyword {
  const char* name;
  uint32_t hash;
};

enum AnimConditionKind : uint8_t { ANIM_COND_KIND_BITS, ANIM_COND_KIND_VALUE };

// The collecting pass registers each new name with the script VM; tests put their own in.
using PlayerAnimRegisterFunc = void (*)(const char* name, uint64_t* handle);
void BG_SetPlayerAnimRegisterFunc(PlayerAnimRegisterFunc func);

// With a name list it is the collecting pass; with none (null list and count) the filling pass,
// where usage gets the body part of the last command that played each animation.
void BG_AnimParseAnimScript(PlayerAnimScriptData* scriptData, const char* mapName, PlayerAnimNameRecord* names,
                            int* nameCount, uint8_t* usage);
// The same passes over the five texts held in memory (the general names, no map file).
constexpr int ANIM_SCRIPT_FILE_COUNT = 5;
void BG_AnimParseScriptTexts(PlayerAnimScriptData* scriptData, PlayerAnimNameRecord* names, int* nameCount,
                             uint8_t* usage, const char* const texts[ANIM_SCRIPT_FILE_COUNT]);
PlayerAnimScriptData* BG_GetCurrentScriptData();

uint32_t BG_KeywordHash(const char* text);
int BG_IndexForString(const char* token, const AnimKeyword* table, int count, bool allowMissing);
int BG_MoveTypeIndexForString(const char* token);
int BG_AnimationIndexForString(const char* name, int bodyPart, uint8_t* usage);
void BG_RegisterPlayerAnimType(int index, const char* name);
void BG_ResetPlayerAnimTypes();
// True when the first PLAYERANIMTYPE name is present.
bool BG_PlayerAnimTypesLoaded();
[[noreturn]] void BG_AnimParseError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keyword tables (a name's index is its value).
const AnimKeyword* BG_AnimMoveTypeNames();
const AnimKeyword* BG_AnimEventNames();
const AnimKeyword* BG_AnimConditionNames();
AnimConditionKind BG_AnimConditionKind(int type);
// The value names of a condition type and their count; MOVETYPE types give the fixed move types.
const AnimKeyword* BG_AnimConditionValueNames(int type, int* count);
