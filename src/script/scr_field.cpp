/*
 * Reads, writes and clears fields of script objects, choosing between a child variable stored on
 * the object and a field the game holds for an entity. Lookups try the child first, so a script
 * value hides a game field of the same name. When an entity has no such child, the lookup records
 * object and name in one shared slot and returns 0; a later read or write given child 0 takes its
 * target from that slot. That use must come before the next unresolved entity lookup, which
 * overwrites the slot. Stores release the old value, except into newly made children.
 */
#include "script/scr_field.h"

#include "script/scr_array.h"
#include "script/scr_class.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

// Holds one object and name pair, not a queue. Using the pair does not clear it, so it keeps the
// last unresolved lookup.
struct ScriptFieldGlobals {
  uint32_t pendingObject;
  uint32_t pendingName;
};

static ScriptFieldGlobals s_scrField;

void Scr_ResetFieldStateForTest() { s_scrField = {}; }

uint32_t Scr_GetPendingFieldObject() { return s_scrField.pendingObject; }
uint32_t Scr_GetPendingFieldName() { return s_scrField.pendingName; }

static ScriptValue Scr_Undefined() {
  ScriptValue v;
  v.u.raw = 0;
  v.type = VAR_UNDEFINED;
  return v;
}

// Overwrites type and value without releasing what was there, so callers must deal with the old
// contents themselves.
static void Scr_StoreChild(ScriptChildVariable& c, const ScriptValue* value) {
  c.type = static_cast<uint8_t>(value->type);
  c.value = value->u;
}

// For a child just created: nothing is released, so a value already in it would lose its
// reference.
void Scr_SetNewVariableValue(uint32_t parent, uint32_t child, const ScriptValue* value) {
  Scr_StoreChild(Scr_Child(parent, child), value);
}

void Scr_SetVariableValueByPool(int pool, uint32_t child, const ScriptValue* value) {
  ScriptChildVariable& c = *Scr_GetChild(pool, child);
  // Type and value are saved together because releasing the old contents needs both after the
  // child is overwritten.
  const uint32_t oldType = c.type;
  const ScriptVariableUnion old = c.value;
  Scr_StoreChild(c, value);
  // Released last, so the child never holds a reference that has already been given up.
  Scr_RemoveRefToValue(oldType, old);
}

void Scr_SetVariableValue(uint32_t parent, uint32_t child, const ScriptValue* value) {
  Scr_SetVariableValueByPool(Scr_PoolOf(parent), child, value);
}

ScriptValue Scr_EvalVariable(uint32_t parent, uint32_t child) { return Scr_EvalChild(parent, child); }

uint32_t Scr_GetObjectFromVariable(uint32_t parent, uint32_t child) {
  const ScriptChildVariable& c = Scr_Child(parent, child);
  // Array types and above are refused, as is any value that is not a pointer. The id is returned
  // without adding a reference.
  if (c.type == VAR_POINTER && Scr_ObjectType(c.value.pointerValue) < VAR_ARRAY) return c.value.pointerValue;
  Scr_Error();
  return 0;
}

uint32_t Scr_SetObjectVariableValue(int pool, uint32_t child, const ScriptValue* value) {
  if (value->type != VAR_POINTER || Scr_ObjectType(value->u.pointerValue) >= VAR_ARRAY) {
    // The caller has handed over its reference, so a refused value is released here; the child
    // keeps its old value.
    Scr_RemoveRefToValue(value->type, value->u);
    Scr_Error();
    return 0;
  }
  Scr_SetVariableValueByPool(pool, child, value);
  return value->u.pointerValue;
}

// The game field index of a name of the object's class, or -1.
static int Scr_FindGameField(uint32_t object, uint32_t name) {
  const uint32_t fields = Scr_GetClassFieldArray(Scr_GetObjectData24(object));
  // Field index 0 is valid, so failure is reported as -1.
  if (!fields) return -1;
  const uint32_t child = Scr_FindArrayVariable(fields, static_cast<int32_t>(name));
  return child ? Scr_Child(fields, child).value.intValue : -1;
}

uint32_t Scr_GetVariableOrEntityField(uint32_t object, uint32_t name) {
  const uint32_t type = Scr_ObjectType(object);
  // Plain objects go through the ordinary variable lookup and never touch the pending slot.
  if (type < VAR_DEAD_ENTITY) return Scr_GetVariable(object, name);
  if (type == VAR_ENTITY) {
    const uint32_t child = Scr_FindVariable(object, name);
    if (child) return child;
    // The name is not checked against the class here; that waits until the pending field is read
    // or written.
    s_scrField.pendingObject = object;
    s_scrField.pendingName = name;
    return 0;
  }
  Scr_Error();
  return 0;
}

ScriptValue Scr_EvalEntityField(uint32_t object, uint32_t canonicalId) {
  const int field = Scr_FindGameField(object, canonicalId);
  if (field < 0) return Scr_Undefined();
  ScriptValue value = Scr_ReadGameField(Scr_GetObjectData24(object), Scr_GetObjectData16(object), field);
  // An array the game keeps elsewhere too is handed out as a copy of its own.
  if (value.type == VAR_POINTER && Scr_ObjectType(value.u.pointerValue) == VAR_ARRAY &&
      Scr_GetObjectRefCount(value.u.pointerValue)) {
    // The copy is filled before the original's reference is dropped, since that release could free
    // the source. An array with a count of 0 skips this and is returned as it is.
    const uint32_t copy = Scr_AllocArray();
    Scr_CopyArray(value.u.pointerValue, copy);
    Scr_RemoveRefToObject(value.u.pointerValue);
    value.u.pointerValue = copy;
  }
  return value;
}

ScriptValue Scr_EvalObjectField(uint32_t object, uint32_t name) {
  const uint32_t child = Scr_FindVariable(object, name);
  // A child ends the search even when it holds undefined; the game field is not consulted.
  if (child) return Scr_EvalChild(object, child);
  if (Scr_ObjectType(object) == VAR_ENTITY) return Scr_EvalEntityField(object, name);
  return Scr_Undefined();
}

ScriptValue Scr_EvalVariableOrPendingField(int pool, uint32_t child) {
  if (!child) return Scr_EvalEntityField(s_scrField.pendingObject, s_scrField.pendingName);
  const ScriptChildVariable& c = *Scr_GetChild(pool, child);
  ScriptValue value;
  value.u = c.value;
  value.type = c.type;
  // The result carries its own reference, so it stays valid if the child is later overwritten.
  Scr_AddRefToValue(value.type, value.u);
  return value;
}

void Scr_SetEntityFieldValue(uint32_t object, uint32_t name, const ScriptValue* value) {
  const int field = Scr_FindGameField(object, name);
  ScriptValue held = Scr_CopyValue(*value);
  if (field >= 0 && Scr_WriteGameField(Scr_GetObjectData24(object), Scr_GetObjectData16(object), field, &held)) {
    return;
  }
  // Reached when the class has no such field or the game's writer returns false; the value then
  // becomes a script child of the entity, which later lookups find first.
  Scr_SetNewVariableValue(object, Scr_GetNewVariable(object, name), &held);
}

void Scr_SetVariableFieldValue(int pool, uint32_t child, const ScriptValue* value) {
  if (!child) {
    Scr_SetEntityFieldValue(s_scrField.pendingObject, s_scrField.pendingName, value);
    return;
  }
  Scr_SetVariableValueByPool(pool, child, value);
}

void Scr_ClearObjectField(uint32_t object, uint32_t name) {
  const uint32_t child = Scr_FindVariable(object, name);
  // Removing a child leaves a game field of the same name alone, and that field becomes visible
  // again.
  if (child) {
    Scr_RemoveVariable(object, child);
    return;
  }
  if (Scr_ObjectType(object) != VAR_ENTITY) return;
  const int field = Scr_FindGameField(object, name);
  if (field < 0) return;
  // A game field cannot be removed, so it is written as undefined. The writer's result is ignored
  // and no child is made if it refuses.
  ScriptValue undefined = Scr_Undefined();
  Scr_WriteGameField(Scr_GetObjectData24(object), Scr_GetObjectData16(object), field, &undefined);
}
