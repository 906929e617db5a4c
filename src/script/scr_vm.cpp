/*
 * Holds the script machine's state and the calls through which native builtins read arguments and
 * push results. Both live on one value stack: outCount counts the arguments at its top, inCount
 * the values pushed since. The first push drops the arguments that are left, so a builtin must
 * read what it needs before it returns anything. A refused argument goes to Scr_Error, which may
 * throw or return; when it returns, the reader hands back a default. Game fields use the same
 * readers and pushes, on a private stack that a scope object swaps in.
 */
#include "script/scr_vm.h"

#include <cstring>

#include "anim/xanim.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "game/script/gsc_fields.h"
#include "script/scr_animtree.h"
#include "script/scr_class.h"
#include "script/scr_field.h"
#include "script/scr_memtree.h"
#include "script/scr_operators.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable_local.h"

ScriptVmState g_scrVm;

struct ScriptVmGlobals {
  ScriptFieldReader fieldReader;
  ScriptFieldWriter fieldWriter;
};

// Filled statically and kept non-null by Scr_SetGameFieldHandlers, so the field calls below use
// both pointers without a test.
static ScriptVmGlobals s_scrVmFields = {Scr_GetEntityClassField, Scr_SetGameObjectField};

void Scr_InitVmState() {
  ScriptVmState& vm = g_scrVm;
  // Frames dropped while they run keep the thread objects their calls made.
  if (vm.depth > 0) Scr_MakeDeferredThreads();
  // The limit is the last slot itself, and slot 0 holds a marker instead of a value, so
  // SCR_VM_STACK_SIZE - 1 values fit.
  vm.stackLimit = &vm.stack[SCR_VM_STACK_SIZE - 1];
  vm.top = &vm.stack[0];
  vm.stack[0].type = VAR_CODEPOS;
  vm.stack[0].u.raw = 0;
  vm.frame = &vm.frames[0];
  vm.depth = 0;
  vm.localVarsTop = vm.localVars;
  vm.inCount = 0;
  vm.outCount = 0;
  vm.errorsSuppressed = 0;
  vm.longLoop = 0;
  // Below zero means that no execution loop is there to catch a ScriptErrorJump; Scr_Error tests
  // this before it throws.
  vm.errorLevel = -1;
  // A second call must give back the variable of the first one before it takes another.
  if (vm.tempVariable) Scr_FreeChildValue(0, vm.tempVariable);
  vm.tempVariable = Scr_AllocStandaloneVariable(0);
  Dvar_RegisterBool(SCR_VM_UNUSED_DVAR, "", true, 0);
  Dvar_RegisterBool(SCR_DVAR_DEVELOPER_SCRIPT, "developer_script", false, 0);
}

bool Scr_IsSystemActive() { return g_scrVm.timeArrayId != 0; }

void Scr_ClearErrorSuppression() { g_scrVm.errorsSuppressed = 0; }

// May return, throw or end in Sys_Error. It returns while errors are suppressed, while loading, or
// with no frame active, so code after a call must still leave valid results. Since it may also
// throw, whatever has to be released must be released before the call.
void Scr_Error() {
  const ScriptVmState& vm = g_scrVm;
  if (vm.errorsSuppressed || vm.loading || vm.depth == 0) return;
  if (vm.errorLevel < 0) Sys_Error("script error with no execution loop to recover it");
  throw ScriptErrorJump{-1};
}

// Builtins

void Scr_RegisterBuiltin(BuiltinHandler handler, int16_t, uint32_t id) {
  // Unsigned arithmetic makes one comparison check both ends: id 0 wraps to 0xFFFFFFFF and fails,
  // id 1 lands in slot 0. The method range below works the same way for ids under its base.
  if (id - 1 < SCR_BUILTIN_FUNCTION_COUNT) {
    g_scrVm.functions[id - 1] = handler;
  } else if (id - SCR_BUILTIN_METHOD_BASE < SCR_BUILTIN_METHOD_COUNT) {
    // The cast only lets both kinds share one registration call; the handler must really have the
    // signature of a method, since it is stored as one.
    g_scrVm.methods[id - SCR_BUILTIN_METHOD_BASE] = reinterpret_cast<BuiltinMethod>(handler);
  } else {
    Sys_Error("builtin id %u is neither a function (1 to %d) nor a method (0x%X to 0x%X)", id,
              SCR_BUILTIN_FUNCTION_COUNT, SCR_BUILTIN_METHOD_BASE,
              SCR_BUILTIN_METHOD_BASE + SCR_BUILTIN_METHOD_COUNT - 1);
  }
}

void Scr_ClearBuiltins() {
  memset(g_scrVm.functions, 0, sizeof(g_scrVm.functions));
  memset(g_scrVm.methods, 0, sizeof(g_scrVm.methods));
}

BuiltinFunction Scr_GetBuiltinFunction(uint32_t id) {
  // Null stands both for an id out of range and for one that has no handler registered.
  return id - 1 < SCR_BUILTIN_FUNCTION_COUNT ? g_scrVm.functions[id - 1] : nullptr;
}

BuiltinMethod Scr_GetBuiltinMethod(uint32_t id) {
  return id - SCR_BUILTIN_METHOD_BASE < SCR_BUILTIN_METHOD_COUNT ? g_scrVm.methods[id - SCR_BUILTIN_METHOD_BASE]
                                                                 : nullptr;
}

void Scr_SetGameFieldHandlers(ScriptFieldReader reader, ScriptFieldWriter writer) {
  // Null brings back the default handler, each of the two on its own.
  s_scrVmFields.fieldReader = reader ? reader : Scr_GetEntityClassField;
  s_scrVmFields.fieldWriter = writer ? writer : Scr_SetGameObjectField;
}

// Pushes

void Scr_ClearOutParams() {
  ScriptVmState& vm = g_scrVm;
  // Parameter 0 is on top, so it goes first. Values pushed as results must not lie above the
  // parameters here, which holds because Scr_PushSlot clears before it pushes.
  for (; vm.outCount; vm.outCount--) {
    Scr_RemoveRefToValue(vm.top->type, vm.top->u);
    vm.top--;
  }
}

// The common path of the pushes. The slot takes over whatever reference the raw value stands for;
// callers that pass no raw value fill the slot afterwards.
static ScriptValue* Scr_PushSlot(uint32_t type, uint64_t raw = 0) {
  ScriptVmState& vm = g_scrVm;
  if (vm.outCount) Scr_ClearOutParams();
  if (vm.top == vm.stackLimit) Sys_Error("Internal script stack overflow");
  vm.inCount++;
  ScriptValue* slot = ++vm.top;
  slot->type = type;
  slot->u.raw = raw;
  return slot;
}

void Scr_AddUndefined() { Scr_PushSlot(VAR_UNDEFINED); }
void Scr_AddInt(int32_t value) { Scr_PushSlot(VAR_INTEGER, Scr_Raw32(static_cast<uint32_t>(value))); }
void Scr_AddBool(int32_t value) { Scr_PushSlot(VAR_INTEGER, Scr_Raw32(static_cast<uint32_t>(value))); }
void Scr_AddFloat(float value) { Scr_PushSlot(VAR_FLOAT, Scr_RawFloat(value)); }

void Scr_AddString(const char* text) {
  ScriptValue* slot = Scr_PushSlot(VAR_STRING);
  slot->u.raw = Scr_Raw32(SL_GetString(text, 0));
}

void Scr_AddIString(const char* text) {
  ScriptValue* slot = Scr_PushSlot(VAR_ISTRING);
  slot->u.raw = Scr_Raw32(SL_GetString(text, 0));
}

// References are taken before the push, whose clearing of out-parameters could otherwise drop
// the last other reference of what is pushed.
void Scr_AddConstString(uint32_t id) {
  SL_AddRefToString(id);
  Scr_PushSlot(VAR_STRING, Scr_Raw32(id));
}

void Scr_AddVector(const float* v) {
  ScriptValue* slot = Scr_PushSlot(VAR_VECTOR);
  slot->u.vectorValue = Scr_AllocVector(v);
}

void Scr_AddObject(uint32_t id) {
  Scr_AddRefToObject(id);
  Scr_PushSlot(VAR_POINTER, Scr_Raw32(id));
}

void Scr_AddEntityNum(uint32_t entnum, uint32_t classNum) {
  // With the parameters cleared before the lookup, the push inside Scr_AddObject has none left to
  // release.
  if (g_scrVm.outCount) Scr_ClearOutParams();
  Scr_AddObject(Scr_GetEntityId(entnum, classNum));
}

void Scr_AddAnim(uint32_t anim) { Scr_PushSlot(VAR_ANIMATION, Scr_Raw32(anim)); }

void Scr_AddValue(const ScriptValue* value) {
  // The source may itself be a parameter slot. With a single parameter, the push clears that slot
  // and then hands out the same one for the result, so both the copy and its reference must exist
  // beforehand.
  const ScriptValue copy = Scr_CopyValue(*value);
  Scr_AddRefToValue(copy.type, copy.u);
  *Scr_PushSlot(copy.type) = copy;
}

// The new array stays on top and its slot owns it. To fill it, push a value and call
// Scr_AppendToArray, which takes the value off and leaves the array on top again.
void Scr_MakeArray() {
  ScriptValue* slot = Scr_PushSlot(VAR_POINTER);
  slot->u.pointerValue = Scr_AllocArray();
}

void Scr_MakeStruct() {
  ScriptValue* slot = Scr_PushSlot(VAR_POINTER);
  slot->u.pointerValue = Scr_AllocObject();
}

void Scr_AddNewObject() { Scr_MakeStruct(); }

// Takes the value off without releasing it: the reference passes to the caller, who must store or
// drop it.
static ScriptValue Scr_PopValue() {
  ScriptVmState& vm = g_scrVm;
  const ScriptValue value = Scr_CopyValue(*vm.top--);
  if (vm.inCount) vm.inCount--;
  return value;
}

void Scr_AppendToArray() {
  const ScriptValue value = Scr_PopValue();
  const uint32_t array = g_scrVm.top->u.pointerValue;
  // The size before the insertion serves as the key: an array of three elements gets its fourth
  // under key 3.
  const int32_t index = static_cast<int32_t>(Scr_GetArraySize(array));
  Scr_SetNewVariableValue(array, Scr_GetNewArrayVariable(array, index), &value);
}

// As in Scr_AppendToArray, the array must lie directly below the value.
void Scr_AppendToArrayWithKey(uint32_t key) {
  const ScriptValue value = Scr_PopValue();
  const uint32_t array = g_scrVm.top->u.pointerValue;
  Scr_SetNewVariableValue(array, Scr_GetNewVariable(array, key), &value);
}

// Consumes the value's reference also when the field is refused, so callers must not release it.
static void Scr_StoreField(uint32_t object, uint32_t name, const ScriptValue* value) {
  const uint32_t child = Scr_GetVariableOrEntityField(object, name);
  if (!child && Scr_GetObjectTypeById(object) != VAR_ENTITY) {
    // Refused (the error returned: nothing runs): the value goes.
    Scr_RemoveRefToValue(value->type, value->u);
    return;
  }
  // An entity gets here even with a child of 0, while for other objects 0 was a refusal.
  Scr_SetVariableFieldValue(Scr_PoolOf(object), child, value);
}

void Scr_SetStructField(uint32_t name) {
  const ScriptValue value = Scr_PopValue();
  Scr_StoreField(g_scrVm.top->u.pointerValue, name, &value);
}

void Scr_SetEntityField(uint32_t entnum, uint32_t classNum, uint32_t name) {
  const ScriptValue value = Scr_CopyValue(*g_scrVm.top--);
  // The count is zeroed, not lowered by one, so the field's value must be the only one pushed.
  g_scrVm.inCount = 0;
  Scr_StoreField(Scr_GetEntityId(entnum, classNum), name, &value);
}

void Scr_SetObjectField(uint32_t object, uint32_t name) {
  const ScriptValue value = Scr_CopyValue(*g_scrVm.top--);
  g_scrVm.inCount = 0;
  Scr_StoreField(object, name, &value);
}

// Reading parameters

static ScriptValue* Scr_Param(uint32_t index) {
  // Null reaches the caller only if Scr_Error returned, which is why the readers test the slot and
  // fall back to a default.
  if (index >= g_scrVm.outCount) {
    Scr_Error();
    return nullptr;
  }
  // Parameters count down from the top: with three of them, index 0 is top and index 2 is top - 2.
  return g_scrVm.top - index;
}

static void Scr_ReleaseSlot(ScriptValue* slot) {
  Scr_RemoveRefToValue(slot->type, slot->u);
  // The slot stays counted as a parameter, so it must turn undefined, or the later clearing would
  // release the value a second time.
  slot->type = VAR_UNDEFINED;
  slot->u.raw = 0;
}

uint32_t Scr_GetNumParam() { return g_scrVm.outCount; }

uint32_t Scr_GetType(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  return slot ? slot->type : VAR_UNDEFINED;
}

const char* Scr_GetTypeName(uint32_t index) {
  Scr_GetType(index);
  return "";
}

ScriptValue* Scr_GetValue(uint32_t index) { return Scr_Param(index); }

int32_t Scr_GetInt(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_INTEGER) return slot->u.intValue;
  Scr_Error();
  return 0;
}

float Scr_GetFloat(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0.0f;
  if (slot->type == VAR_FLOAT) return slot->u.floatValue;
  // An integer is accepted where a float is wanted, but Scr_GetInt does not take a float.
  if (slot->type == VAR_INTEGER) return static_cast<float>(slot->u.intValue);
  Scr_Error();
  return 0.0f;
}

void Scr_GetVector(uint32_t index, float* out) {
  const ScriptValue* slot = Scr_Param(index);
  if (slot && slot->type == VAR_VECTOR) {
    Scr_ReadVector(slot->u.vectorValue, out);
    return;
  }
  // Zeroed before the error is raised, so the output is defined whether Scr_Error returns or
  // throws.
  out[0] = out[1] = out[2] = 0.0f;
  if (slot) Scr_Error();
}

uint32_t Scr_GetConstString(uint32_t index) {
  ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  // The cast changes the slot in place and the slot keeps the reference. The returned id is
  // borrowed: a caller that needs it after the next push must add its own.
  if (Scr_CastString(slot)) return slot->u.stringValue;
  Scr_Error();
  return 0;
}

// After a refused argument (an error that returned: no script is running) the text is "", so a
// builtin that reads on never follows a null text.
const char* Scr_GetString(uint32_t index) {
  const uint32_t id = Scr_GetConstString(index);
  return id ? SL_ConvertToString(id) : "";
}

uint32_t Scr_GetOptionalConstString(uint32_t index) {
  // Only a parameter that is present but undefined gives 0 quietly; an index past the end still
  // raises the error.
  if (index < g_scrVm.outCount && (g_scrVm.top - index)->type == VAR_UNDEFINED) return 0;
  return Scr_GetConstString(index);
}

uint32_t Scr_GetConstLowercaseString(uint32_t index) {
  const uint32_t id = Scr_GetConstString(index);
  if (!id) return 0;
  ScriptValue* slot = g_scrVm.top - index;
  // The terminator counts: "abc" gives 4.
  const int size = SL_GetStringLen(id) + 1;
  // The folding buffer holds SL_MAX_LOWERCASE_SIZE bytes: a longer argument is refused.
  if (size > SL_MAX_LOWERCASE_SIZE) {
    // Released first, because Scr_Error may not come back.
    Scr_ReleaseSlot(slot);
    Scr_Error();
    return 0;
  }
  const uint32_t lower = SL_GetLowercaseStringOfLen(SL_ConvertToString(id), 0, size, MT_TYPE_CONVERSION);
  // The slot takes over the new string's reference before the old one is dropped. The old text is
  // read during folding, so it must live until then.
  slot->u.stringValue = lower;
  SL_RemoveRefToString(id);
  return lower;
}

uint32_t Scr_GetConstIString(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_ISTRING) return slot->u.stringValue;
  Scr_Error();
  return 0;
}

// Unlike Scr_GetString, this gives null after a refusal that returned.
const char* Scr_GetIString(uint32_t index) {
  const uint32_t id = Scr_GetConstIString(index);
  return id ? SL_ConvertToString(id) : nullptr;
}

const char* Scr_GetDebugString(uint32_t index) {
  ScriptValue* slot = Scr_Param(index);
  if (!slot) return nullptr;
  // Converts the parameter itself, so reading it again afterwards finds the converted value.
  Scr_CastDebugString(slot);
  return SL_ConvertToString(slot->u.stringValue);
}

// No reference is added: the object is held by the parameter slot.
uint32_t Scr_GetObject(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_POINTER) return slot->u.pointerValue;
  Scr_Error();
  return 0;
}

uint32_t Scr_GetObjectType(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_POINTER) return Scr_GetObjectTypeById(slot->u.pointerValue);
  Scr_Error();
  return 0;
}

uint32_t Scr_GetEntityRef(uint32_t index) {
  const ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_POINTER && Scr_GetObjectTypeById(slot->u.pointerValue) == VAR_ENTITY) {
    return Scr_GetEntityRefFromObject(slot->u.pointerValue);
  }
  Scr_Error();
  return 0;
}

uint32_t Scr_GetAnim(uint32_t index, const XAnimTree* tree) {
  ScriptValue* slot = Scr_Param(index);
  if (!slot) return 0;
  if (slot->type == VAR_ANIMATION) {
    const uint32_t anim = slot->u.animValue;
    // The upper 16 bits select the animation tree: 0x00020005 is looked up under tree 2. Without a
    // tree to compare with, any animation passes.
    if (!tree || Scr_GetGameAnimTree(anim >> 16) == XAnim_GetAnims(tree)) return anim;
  }
  Scr_ReleaseSlot(slot);
  Scr_Error();
  return 0;
}

// Array walks

static int Scr_CollectArray(uint32_t array, int max, uint32_t* ids, int* count, bool entitiesOnly,
                            bool skipUndefined, int* stopCount, uint32_t* stopType) {
  int n = 0;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    const uint32_t type = Scr_GetChildType(array, c);
    if (type == VAR_UNDEFINED && skipUndefined) continue;
    // An object beyond max also ends the walk. With max 2, a third object gives a return of 0, a
    // count of 2 and VAR_POINTER as stop type. The ids found so far stay in the list without added
    // references.
    bool stop = type != VAR_POINTER || n == max;
    if (!stop && entitiesOnly) {
      const uint32_t objectType = Scr_GetObjectTypeById(Scr_GetChildValue(array, c).pointerValue);
      // Dead entities are passed over and not counted, while any other object that is no entity
      // ends the walk.
      if (objectType == VAR_DEAD_ENTITY) continue;
      stop = objectType != VAR_ENTITY;
    }
    if (stop) {
      *count = n;
      *stopCount = n;
      *stopType = type;
      return 0;
    }
    ids[n++] = Scr_GetChildValue(array, c).pointerValue;
  }
  *count = n;
  // On success stopCount and stopType are left untouched, so they mean something only after a
  // return of 0.
  return 1;
}

int Scr_CollectArrayEntities(uint32_t array, int max, uint32_t* ids, int* count, int* stopCount,
                             uint32_t* stopType) {
  return Scr_CollectArray(array, max, ids, count, true, false, stopCount, stopType);
}

int Scr_CollectArrayObjects(uint32_t array, int max, uint32_t* ids, int* count, bool skipUndefined,
                            int* stopCount, uint32_t* stopType) {
  return Scr_CollectArray(array, max, ids, count, false, skipUndefined, stopCount, stopType);
}

int Scr_GetFixedVectorField(uint32_t object, float* out) {
  if (!g_scrVm.fixedVectorFieldName) return 0;
  // The evaluation may move the top of the stack, so it is put back whatever the result. The value
  // returned is owned here and released on both paths below; out is written only for a vector.
  ScriptValue* const savedTop = g_scrVm.top;
  ScriptValue value = Scr_EvalObjectField(object, g_scrVm.fixedVectorFieldName);
  g_scrVm.top = savedTop;
  if (value.type != VAR_VECTOR) {
    Scr_RemoveRefToValue(value.type, value.u);
    return 0;
  }
  Scr_ReadVector(value.u.vectorValue, out);
  Scr_RemoveRefToVector(value.u.vectorValue);
  return 1;
}

// Game fields

int Scr_SetEntityClassField(uint32_t classNum, uint32_t entnum, int field, ScriptValue* value) {
  ScriptVmState& vm = g_scrVm;
  // The value is presented as parameter 0, so the writer reads it with the ordinary parameter
  // calls. The old top is not restored here; a caller that needs it must save it.
  vm.top = value;
  vm.outCount = 1;
  // A refused value is not released and stays with the caller.
  if (!s_scrVmFields.fieldWriter(classNum, entnum, field)) {
    vm.outCount = 0;
    return 0;
  }
  // If the writer pushed something, that push has already released the parameter and outCount is
  // 0; releasing it again here would drop one reference too many.
  if (vm.outCount == 1) {
    Scr_RemoveRefToValue(vm.top->type, vm.top->u);
    vm.top--;
    vm.outCount = 0;
  }
  return 1;
}

// Installs the private stack for the game's field code; on the way out, also when a script
// error unwinds, whatever is left on it is released and the registers come back.
class ScriptFieldStackScope {
 public:
  ScriptFieldStackScope()
      : top_(g_scrVm.top), limit_(g_scrVm.stackLimit), in_(g_scrVm.inCount), out_(g_scrVm.outCount) {
    ScriptVmState& vm = g_scrVm;
    vm.fieldStack[0].type = VAR_CODEPOS;
    vm.fieldStack[0].u.raw = 0;
    vm.top = &vm.fieldStack[0];
    vm.stackLimit = &vm.fieldStack[SCR_FIELD_STACK_SIZE - 1];
    vm.inCount = 0;
    vm.outCount = 0;
  }
  ~ScriptFieldStackScope() {
    ScriptVmState& vm = g_scrVm;
    // Slot 0 is the marker and holds nothing to release, so the loop stops above it. It must run
    // before top is restored.
    for (; vm.top > &vm.fieldStack[0]; vm.top--) Scr_RemoveRefToValue(vm.top->type, vm.top->u);
    vm.top = top_;
    vm.stackLimit = limit_;
    vm.inCount = in_;
    vm.outCount = out_;
  }
  ScriptFieldStackScope(const ScriptFieldStackScope&) = delete;
  ScriptFieldStackScope& operator=(const ScriptFieldStackScope&) = delete;

 private:
  ScriptValue* top_;
  ScriptValue* limit_;
  uint32_t in_;
  uint32_t out_;
};

ScriptValue Scr_ReadGameField(uint32_t classNum, uint32_t entnum, int field) {
  ScriptValue value;
  value.type = VAR_UNDEFINED;
  value.u.raw = 0;
  ScriptFieldStackScope scope;
  ScriptVmState& vm = g_scrVm;
  s_scrVmFields.fieldReader(classNum, entnum, field);
  vm.outCount = 0;
  // Taking the value off the stack keeps the scope from releasing it on return. Just the topmost
  // value is returned; others the reader pushed go with the scope.
  if (vm.inCount && vm.top > &vm.fieldStack[0]) value = Scr_CopyValue(*vm.top--);
  return value;
}

// Returns 1 when the value was consumed and 0 when the caller still owns it. If the writer throws,
// the scope releases what is left on the private stack, so the caller must not release the value
// then either.
int Scr_WriteGameField(uint32_t classNum, uint32_t entnum, int field, ScriptValue* value) {
  ScriptFieldStackScope scope;
  ScriptVmState& vm = g_scrVm;
  ScriptValue* slot = &vm.fieldStack[1];
  *slot = *value;
  vm.top = slot;
  if (Scr_SetEntityClassField(classNum, entnum, field, slot)) return 1;
  // Not taken: the value, perhaps converted in place, is the caller's again.
  *value = *slot;
  // Lowered so the scope does not release the value just handed back.
  vm.top = &vm.fieldStack[0];
  return 0;
}
