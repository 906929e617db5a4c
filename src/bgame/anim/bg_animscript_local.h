#pragma once
// Parser state shared by the section parser and the item grammar. Process-wide: each load
// rewrites it (client game and game logic load one after the other at level start).

#include "bgame/anim/bg_animscript_parse.h"

enum AnimScriptSection : int {
  ANIM_SECTION_DEFINES,
  ANIM_SECTION_AIM_SETS,
  ANIM_SECTION_LEAN_SETS,
  ANIM_SECTION_TRANSITION_MOVETYPES,
  ANIM_SECTION_SYNC_GROUPS,
  ANIM_SECTION_ANIMATIONS,
  ANIM_SECTION_EVENTS,
  ANIM_SECTION_COUNT,
};

struct AnimDefine {
  const char* name;
  uint32_t hash;
  uint64_t value;
};

struct AnimParseGlobals {
  PlayerAnimScriptData* data;
  PlayerAnimNameRecord* names;  // null in the filling pass
  int* nameCount;
  uint8_t* usage;
  PlayerAnimRegisterFunc registerFunc;
  const char* fileName;
  const char* mapName;
  bool mapSpecific;
  int section;
  int depth;
  int markers[4];
  int moveType;
  int event;
  int syncGroup;  // index + 1, 0 for none
  bool noPitchAiming;
  AnimScript* script;
  AnimScriptItem* item;
  AnimScriptTransition* triggerLine;  // the pool records of the current trigger line
  int triggerCount;
  char strings[ANIM_STRING_BUFFER_SIZE];
  int stringsUsed;
  AnimDefine defines[ANIM_CONDITION_TYPE_COUNT][ANIM_MAX_DEFINES_PER_TYPE];
  int defineCount[ANIM_CONDITION_TYPE_COUNT];
  AnimKeyword aimSetNames[ANIM_MAX_AIM_SETS];
  int aimSetCount;
  AnimKeyword leanSetNames[ANIM_MAX_LEAN_SETS];
  int leanSetCount;
  AnimKeyword transitionNames[ANIM_MAX_TRANSITION_MOVETYPES];
  int transitionCount;
  AnimKeyword syncGroupNames[ANIM_MAX_SYNC_GROUPS];
  int syncGroupCount;
  // Name lookup by hash in both passes: slot + 1 per animation, open addressing.
  uint16_t lookup[4096];
};

extern AnimParseGlobals g_animParse;

inline bool BG_AnimFilling() { return g_animParse.names == nullptr; }
void BG_ParseConditions(const char** text, AnimScriptItem* item);
void BG_ParseConditionBits(const char** text, const AnimKeyword* names, int count, int type, uint64_t* result);
void BG_ParseCommands(const char** text, AnimScript* script, AnimScriptItem* item, uint8_t* usage);
void BG_ParseAimSetChoice(const char** text, int anim);
void BG_ParseLeanSetChoice(const char** text, int anim);
void BG_ParseIdleTurn(const char** text, int anim, uint8_t* usage);
void BG_ParseIdleTwitch(const char** text, int anim, uint8_t* usage);
void BG_ParseTransitionTrigger(const char** text, AnimScriptTransition* triggers, int* count);
void BG_ParseTransition(const char** text, AnimScriptTransition* triggers, int count);
const AnimKeyword* BG_AnimBodyPartNames();
const char* BG_CopyStringIntoBuffer(const char* text);
// Puts the token just read back: the cursor returns to where it began (quoted or not).
void BG_AnimPutBack(const char** text);
// The token with one trailing comma dropped, in the caller's buffer.
const char* BG_AnimStripComma(const char* token, char* out, int size);
