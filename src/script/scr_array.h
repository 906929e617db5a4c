#pragma once
// Arrays as values: a variable that writes into a shared array gets its own copy first, and
// copying copies nested arrays too (other objects are shared). Keys are valid integers or
// strings. Values passed in by pointer move their reference into the callee.

#include <cstdint>

#include "script/scr_variable.h"

uint32_t Scr_GetArrayForWrite(int pool, uint32_t child);
void Scr_ClearArrayElement(int pool, uint32_t child, ScriptValue* key);
// The element of value at key, in key.
void Scr_EvalArray(ScriptValue* value, ScriptValue* key);
void Scr_CopyArray(uint32_t from, uint32_t to);
// These push their result onto the parameter stack.
void Scr_GetArrayKeys(uint32_t array);
void Scr_PushFirstArrayKey(uint32_t array);
void Scr_PushNextArrayKey(uint32_t array, const ScriptValue* key);
