/*
 * Script arrays as values, kept as lists of child variables: reading an element, readying an array
 * for a write, removing an element and listing keys. Scr_GetArrayForWrite and
 * Scr_ClearArrayElement make sure that nothing else sees the change; for an ordinary variable,
 * Scr_PrivateArray copies a shared array through Scr_CopyArray. Child 0 stands for the pending
 * entity field, which Scr_PendingGameArray looks up instead. Keys become child names in
 * Scr_KeyName. Failures end in Scr_Error, after the operands that the function owns are released.
 */
#include "script/scr_array.h"

#include "script/scr_class.h"
#include "script/scr_field.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

// One character and its terminating zero: the size of the string made when a string is indexed.
constexpr int SCR_STRING_CHAR_SIZE = 2;

struct ScriptArrayGlobals {
  // Arrays still to be filled by a copy: source and target. Each entry is an array the copy
  // made, so the pool bounds the stack.
  uint16_t copyStack[SCR_OBJECT_COUNT][2];
  uint32_t copyDepth;
};

static ScriptArrayGlobals s_scrArray;

static bool Scr_IsArrayValue(uint32_t type, ScriptVariableUnion value) {
  return type == VAR_POINTER && Scr_ObjectType(value.pointerValue) == VAR_ARRAY;
}

static void Scr_MakeUndefined(ScriptValue* value) {
  Scr_RemoveRefToValue(value->type, value->u);
  value->type = VAR_UNDEFINED;
  value->u.raw = 0;
}

// The child name of a key, or false for a key of no usable kind.
static bool Scr_KeyName(const ScriptValue* key, uint32_t* name) {
  if (key->type == VAR_INTEGER) {
    // An integer outside the valid index range is refused here, before a name is made from it.
    if (!Scr_IsValidArrayIndex(key->u.intValue)) return false;
    *name = Scr_ArrayIndexName(key->u.intValue);
    return true;
  }
  if (key->type == VAR_STRING) {
    *name = key->u.stringValue;
    return true;
  }
  return false;
}

// Copies without recursion: a nested array is allocated empty, hung into its parent's copy at
// once, and filled when its stack entry is popped. The target should be a new array, because
// elements are appended without looking for an equal name.
void Scr_CopyArray(uint32_t from, uint32_t to) {
  ScriptArrayGlobals& g = s_scrArray;
  // The stack is shared, so base marks where this call's entries begin and the loop stops there.
  const uint32_t base = g.copyDepth;
  g.copyStack[g.copyDepth][0] = static_cast<uint16_t>(from);
  g.copyStack[g.copyDepth][1] = static_cast<uint16_t>(to);
  g.copyDepth++;
  while (g.copyDepth > base) {
    g.copyDepth--;
    // Both ids are read out before the loop below, since a nested array pushed there reuses this
    // slot.
    const uint32_t source = g.copyStack[g.copyDepth][0];
    const uint32_t target = g.copyStack[g.copyDepth][1];
    for (uint32_t c = Scr_GetFirstChild(source); c; c = Scr_GetNextSibling(source, c)) {
      const ScriptChildVariable& child = Scr_Child(source, c);
      ScriptValue value;
      value.type = child.type;
      value.u = child.value;
      if (Scr_IsArrayValue(value.type, value.u)) {
        const uint32_t nested = Scr_AllocArray();
        g.copyStack[g.copyDepth][0] = static_cast<uint16_t>(value.u.pointerValue);
        g.copyStack[g.copyDepth][1] = static_cast<uint16_t>(nested);
        g.copyDepth++;
        value.u.raw = Scr_Raw32(nested);
      } else {
        // A value that is not an array is shared, so the copy needs a reference of its own.
        Scr_AddRefToValue(value.type, value.u);
      }
      const uint32_t name = Scr_NameOf(child);
      // Walking from the front and appending at the end keeps the order of the elements, which the
      // key functions rely on.
      Scr_SetNewVariableValue(target, Scr_GetNewVariableAtEnd(target, name), &value);
    }
  }
}

// The variable's array made private: a shared one is replaced by a copy.
static uint32_t Scr_PrivateArray(ScriptChildVariable& c) {
  const uint32_t array = c.value.pointerValue;
  // The count leaves out the first holder: 0 means this variable alone holds the array and may
  // write in place.
  if (!Scr_GetObjectRefCount(array)) return array;
  const uint32_t copy = Scr_AllocArray();
  Scr_CopyArray(array, copy);
  c.value.pointerValue = copy;
  // The count was above 0, so other holders keep the old array alive after this.
  Scr_RemoveRefToObject(array);
  return copy;
}

// The game field behind the pending entity field, when it holds an array that nothing but the
// game and this read hold; the read's reference is dropped. Otherwise the value is released
// and 0 comes back; undefined says whether the field held nothing (or is no game field).
static uint32_t Scr_PendingGameArray(bool* undefined) {
  const uint32_t object = Scr_GetPendingFieldObject();
  const uint32_t fields = Scr_GetClassFieldArray(Scr_GetObjectData24(object));
  // Class fields are also filed under their canonical number as an integer key, and that is the
  // entry searched here.
  const uint32_t child = fields ? Scr_FindArrayVariable(fields, static_cast<int32_t>(Scr_GetPendingFieldName())) : 0;
  *undefined = true;
  if (!child) return 0;
  ScriptValue value = Scr_ReadGameField(Scr_GetObjectData24(object), Scr_GetObjectData16(object),
                                        Scr_Child(fields, child).value.intValue);
  *undefined = value.type == VAR_UNDEFINED;
  // A count of 1 means two holders, the game's field and the value just read. Dropping the read's
  // reference leaves the game's, so the id stays valid and a write changes the field itself. With
  // a third holder the count is 2 and the array is not handed out.
  if (Scr_IsArrayValue(value.type, value.u) && Scr_GetObjectRefCount(value.u.pointerValue) == 1) {
    Scr_RemoveRefToObject(value.u.pointerValue);
    return value.u.pointerValue;
  }
  Scr_RemoveRefToValue(value.type, value.u);
  return 0;
}

uint32_t Scr_GetArrayForWrite(int pool, uint32_t child) {
  if (!child) {
    bool undefined;
    const uint32_t array = Scr_PendingGameArray(&undefined);
    if (array) return array;
    if (!undefined) {
      Scr_Error();
      return 0;
    }
    // The class has no such field, or the field holds nothing: the array goes into a script
    // variable on the object itself.
    const uint32_t object = Scr_GetPendingFieldObject();
    const uint32_t field = Scr_GetNewVariable(object, Scr_GetPendingFieldName());
    return Scr_GetArrayOfVariable(object, field);
  }
  ScriptChildVariable& c = *Scr_GetChild(pool, child);
  // Writing an element into an unset variable turns the variable into a new array, which takes
  // over the allocation's reference.
  if (c.type == VAR_UNDEFINED) {
    const uint32_t array = Scr_AllocArray();
    c.type = VAR_POINTER;
    c.value.raw = 0;
    c.value.pointerValue = array;
    return array;
  }
  if (!Scr_IsArrayValue(c.type, c.value)) {
    Scr_Error();
    return 0;
  }
  return Scr_PrivateArray(c);
}

static void Scr_RemoveElement(uint32_t array, ScriptValue* key) {
  uint32_t name;
  if (!Scr_KeyName(key, &name)) {
    Scr_MakeUndefined(key);
    Scr_Error();
    return;
  }
  // The key is released after this, since a string key's name is the string itself and must stay
  // alive during the removal.
  Scr_SafeRemoveVariable(array, name);
  Scr_MakeUndefined(key);
}

void Scr_ClearArrayElement(int pool, uint32_t child, ScriptValue* key) {
  uint32_t array = 0;
  if (!child) {
    bool undefined;
    array = Scr_PendingGameArray(&undefined);
  } else {
    ScriptChildVariable& c = *Scr_GetChild(pool, child);
    // Unlike Scr_GetArrayForWrite, an undefined variable does not become an array here; it ends in
    // the error below.
    if (Scr_IsArrayValue(c.type, c.value)) array = Scr_PrivateArray(c);
  }
  if (!array) {
    Scr_MakeUndefined(key);
    Scr_Error();
    return;
  }
  Scr_RemoveElement(array, key);
}

void Scr_EvalArray(ScriptValue* value, ScriptValue* key) {
  ScriptValue result;
  result.u.raw = 0;
  result.type = VAR_UNDEFINED;
  bool ok = false;
  if (Scr_IsArrayValue(value->type, value->u)) {
    uint32_t name;
    if (Scr_KeyName(key, &name)) {
      const uint32_t array = value->u.pointerValue;
      const uint32_t element = Scr_FindVariable(array, name);
      // A valid key without an element gives undefined and still counts as success.
      if (element) result = Scr_EvalChild(array, element);
      ok = true;
    }
  } else if (value->type == VAR_STRING) {
    const int length = SL_GetStringLen(value->u.stringValue);
    // Indexes run from 0 to length - 1: for "abc", index 1 gives "b" and index 3 is an error.
    if (key->type == VAR_INTEGER && key->u.intValue >= 0 && key->u.intValue < length) {
      const char text[SCR_STRING_CHAR_SIZE] = {SL_ConvertToString(value->u.stringValue)[key->u.intValue], 0};
      result.type = VAR_STRING;
      result.u.stringValue = SL_GetStringOfSize(text, 0, SCR_STRING_CHAR_SIZE, MT_TYPE_CONVERSION);
      ok = true;
    }
  } else if (value->type == VAR_VECTOR) {
    if (key->type == VAR_INTEGER && key->u.intValue >= 0 && key->u.intValue < 3) {
      result.type = VAR_FLOAT;
      float v[3];
      Scr_ReadVector(value->u.vectorValue, v);
      result.u.floatValue = v[key->u.intValue];
      ok = true;
    }
  }
  // The result is complete by now; releasing the value earlier could free the array or string it
  // is read from.
  Scr_MakeUndefined(value);
  Scr_MakeUndefined(key);
  *key = result;
  if (!ok) Scr_Error();
}

void Scr_GetArrayKeys(uint32_t array) {
  Scr_MakeArray();
  const uint32_t keys = g_scrVm.top->u.pointerValue;
  // Children run from newest to oldest, so indexes count down: with three elements the newest key
  // gets 2 and the oldest 0, and the result reads oldest first.
  int32_t index = static_cast<int32_t>(Scr_GetArraySize(array));
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, c));
    // The new element keeps this reference; the name in the source array has its own.
    Scr_AddRefToValue(key.type, key.u);
    Scr_SetNewVariableValue(keys, Scr_GetNewArrayVariableAtEnd(keys, --index), &key);
  }
}

static void Scr_PushKeyOfChild(uint32_t array, uint32_t child) {
  const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, child));
  Scr_AddValue(&key);
}

// Starts a walk from the oldest element, which is the last child. An empty array pushes nothing.
void Scr_PushFirstArrayKey(uint32_t array) {
  const uint32_t oldest = Scr_GetLastChild(array);
  if (oldest) Scr_PushKeyOfChild(array, oldest);
}

// Steps from key to the next newer element. Nothing is pushed after the newest one, while a key
// that is not in the array is an error.
void Scr_PushNextArrayKey(uint32_t array, const ScriptValue* key) {
  uint32_t name;
  const uint32_t element = Scr_KeyName(key, &name) ? Scr_FindVariable(array, name) : 0;
  if (!element) {
    Scr_Error();
    return;
  }
  const uint32_t newer = Scr_GetPrevSibling(array, element);
  if (newer) Scr_PushKeyOfChild(array, newer);
}
