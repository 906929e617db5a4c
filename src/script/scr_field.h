#pragma once
// Fields of script objects as the byte code reaches them: script fields are children, an
// entity object's game fields go through the game's field reader and writer. Child index 0
// stands for the pending entity field: a game field named but not resolved yet. Values passed
// in by pointer move their reference into the callee.

#include <cstdint>

#include "script/scr_variable.h"

uint32_t Scr_GetVariableOrEntityField(uint32_t object, uint32_t name);
ScriptValue Scr_EvalObjectField(uint32_t object, uint32_t name);
ScriptValue Scr_EvalEntityField(uint32_t object, uint32_t canonicalId);
ScriptValue Scr_EvalVariableOrPendingField(int pool, uint32_t child);
void Scr_SetEntityFieldValue(uint32_t object, uint32_t name, const ScriptValue* value);
void Scr_SetVariableFieldValue(int pool, uint32_t child, const ScriptValue* value);
void Scr_ClearObjectField(uint32_t object, uint32_t name);

void Scr_SetNewVariableValue(uint32_t parent, uint32_t child, const ScriptValue* value);
void Scr_SetVariableValue(uint32_t parent, uint32_t child, const ScriptValue* value);
void Scr_SetVariableValueByPool(int pool, uint32_t child, const ScriptValue* value);
ScriptValue Scr_EvalVariable(uint32_t parent, uint32_t child);
uint32_t Scr_GetObjectFromVariable(uint32_t parent, uint32_t child);
uint32_t Scr_SetObjectVariableValue(int pool, uint32_t child, const ScriptValue* value);

// The pending entity field.
uint32_t Scr_GetPendingFieldObject();
uint32_t Scr_GetPendingFieldName();
