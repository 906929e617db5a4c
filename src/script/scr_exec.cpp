#include "script/scr_exec.h"

#include <cmath>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "script/scr_array.h"
#include "script/scr_class.h"
#include "script/scr_endon.h"
#include "script/scr_field.h"
#include "script/scr_opcodes.h"
#include "script/scr_operators.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable_local.h"
#include "script/scr_verify.h"
#include "script/scr_vm.h"

ScriptFunctionState g_scrFs;

namespace {

// Where frames whose end-on fired continue: they end at once.
const uint8_t s_scrEndPos[1] = {OP_End};

struct ScriptExecGlobals {
  uint32_t (*clock)();
  uint32_t loopCheckCountdown;
};

ScriptExecGlobals s_scrExec = {nullptr, SCR_LOOP_CHECK_INTERVAL};

// The registers a store or an increment act on: a child of a pool, or the pending entity field
// (child 0); fromObject is set for fields of objects and elements of arrays, whose store of
// undefined removes them.
struct FieldRegister {
  int pool;
  uint32_t child;
  bool fromObject;
};

inline bool Scr_HoldsRefs(uint32_t type) { return type - VAR_POINTER < 4; }

inline void Scr_AddRef(const ScriptValue& v) {
  if (Scr_HoldsRefs(v.type)) Scr_AddRefToValue(v.type, v.u);
}

inline void Scr_Release(const ScriptValue& v) {
  if (Scr_HoldsRefs(v.type)) Scr_RemoveRefToValue(v.type, v.u);
}

inline void Scr_SetUndefined(ScriptValue* v) {
  v->type = VAR_UNDEFINED;
  v->u.raw = 0;
}

inline void Scr_SetInteger(ScriptValue* v, int32_t i) {
  v->type = VAR_INTEGER;
  v->u.raw = 0;
  v->u.intValue = i;
}

inline ScriptChildVariable& Scr_LocalVar(uint32_t localId, uint32_t index) {
  return g_scrVar.children[Scr_PoolOf(localId)][g_scrVm.localVarsTop[-static_cast<int32_t>(index)]];
}

// A copy of a child's value with a reference added.
inline void Scr_LoadChild(ScriptValue* to, const ScriptChildVariable& c) {
  to->u = c.value;
  to->type = c.type;
  Scr_AddRef(*to);
}

// Stores a value (its reference moves) into a child, releasing what it held.
inline void Scr_StoreChild(ScriptChildVariable& c, const ScriptValue& v) {
  const uint32_t oldType = c.type;
  const ScriptVariableUnion old = c.value;
  c.type = static_cast<uint8_t>(v.type);
  c.value = v.u;
  if (Scr_HoldsRefs(oldType)) Scr_RemoveRefToValue(oldType, old);
}

uint32_t Scr_CreateLocal(uint32_t localId, uint32_t name) {
  const uint32_t child = Scr_GetNewVariable(localId, name);
  *++g_scrVm.localVarsTop = child;
  return child;
}

void Scr_PopLocals(uint32_t count) { g_scrVm.localVarsTop -= count; }

// True when a callee has room: the verifier bounds what one frame stacks.
inline bool Scr_HasFrameRoom(const ScriptValue* top) {
  return top + SCR_MAX_FRAME_HEIGHT + 1 < g_scrVm.stackLimit &&
         g_scrVm.localVarsTop + SCR_MAX_FRAME_LOCALS + 1 < g_scrVm.localVars + SCR_VM_LOCAL_STACK_SIZE;
}

bool Scr_IsTrue(const ScriptValue& v) {
  if (v.type == VAR_INTEGER) return v.u.intValue != 0;
  // A NaN counts as true.
  return !(v.u.floatValue == 0.0f);
}

uint32_t Scr_WaitSteps(const ScriptValue& t, bool* ok) {
  *ok = false;
  if (t.type == VAR_FLOAT) {
    const float f = t.u.floatValue;
    if (!(f >= 0.0f)) return 0;
    const double steps = std::floor(static_cast<double>(f) * 20.0 + 0.5);
    if (steps >= 0xFFFFFF) return 0;
    uint32_t n = static_cast<uint32_t>(steps);
    if (n == 0 && f != 0.0f) n = 1;
    *ok = true;
    return n;
  }
  if (t.type == VAR_INTEGER) {
    if (t.u.intValue < 0) return 0;
    const int64_t steps = int64_t{t.u.intValue} * 20;
    if (steps >= 0xFFFFFF) return 0;
    *ok = true;
    return static_cast<uint32_t>(steps);
  }
  return 0;
}

}  // namespace

void Scr_SetLoopCheckClock(uint32_t (*clock)()) { s_scrExec.clock = clock; }
uint32_t Scr_LoopCheckNow() { return s_scrExec.clock ? s_scrExec.clock() : Sys_GetTimeMs(); }
const uint8_t* Scr_GetEndPos() { return s_scrEndPos; }

void Scr_ReportRuntimeError(const uint8_t*, int, const char*, int) {}

uint32_t Scr_RunFunction(uint32_t thread, const uint8_t* pos, uint32_t argCount) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  if (vm.outCount) Scr_ClearOutParams();
  const uint32_t inCount = vm.inCount;
  ScriptValue* startTop = vm.top - argCount;
  if (vm.depth >= SCR_MAX_RUN_DEPTH || !Scr_HasFrameRoom(vm.top)) {
    Scr_TerminateThreadObject(thread);
    for (uint32_t i = 0; i < argCount; i++) {
      Scr_Release(*vm.top);
      vm.top--;
    }
    ++vm.top;
    Scr_SetUndefined(vm.top);
    vm.inCount = inCount - argCount + 1;
    Scr_ReportRuntimeError(pos, 0, "script stack overflow (too many embedded function calls)", 0);
    return thread;
  }
  const ScriptFunctionState saved = fs;
  fs.localId = thread;
  fs.startTop = startTop;
  const bool boundary = vm.depth != 0;
  if (boundary) {
    vm.depth++;
    vm.frame++;
    vm.frame->threadId = 0;
  }
  vm.frame->codePos = reinterpret_cast<const char*>(pos);
  vm.depth++;
  vm.frame++;
  vm.frame->threadId = thread;
  fs.pos = pos;
  fs.localVarCount = 0;
  fs.threadCount = 0;
  const uint32_t savedType = startTop->type;
  startTop->type = VAR_PRECODEPOS;
  fs.top = vm.top;
  vm.inCount = 0;
  const uint32_t ended = Scr_ExecuteLoop();
  startTop->type = savedType;
  vm.top = startTop + 1;
  vm.inCount = inCount - argCount + 1;
  fs = saved;
  Scr_ClearVariableValue(0, vm.tempVariable);
  if (boundary) {
    vm.depth--;
    vm.frame--;
  }
  return ended;
}


namespace {

// The object register and the field register. The verifier lets byte code use them only right
// after the instruction that sets them, so runs nested in builtins never disturb them.
uint32_t s_object;
FieldRegister s_field;

void Scr_PopValues(ScriptValue** top, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    Scr_Release(**top);
    (*top)--;
  }
}

void Scr_PopToMarker(ScriptValue** top) {
  while ((*top)->type != VAR_PRECODEPOS) {
    Scr_Release(**top);
    (*top)--;
  }
}

void Scr_PopToFrameMarker(ScriptValue** top) {
  while ((*top)->type != VAR_CODEPOS) {
    Scr_Release(**top);
    (*top)--;
  }
}

// A plain object held by the temporary variable, as the object register after an error.
uint32_t Scr_TempObject() {
  ScriptValue v{};
  v.type = VAR_POINTER;
  v.u.pointerValue = Scr_AllocObject();
  Scr_StoreChild(g_scrVar.children[0][g_scrVm.tempVariable], v);
  return v.u.pointerValue;
}

FieldRegister Scr_TempField() {
  Scr_ClearVariableValue(0, g_scrVm.tempVariable);
  return {0, g_scrVm.tempVariable, false};
}

const uint8_t* Scr_SwitchFallback(const uint8_t* table) {
  const uint32_t count = Scr_ReadU16(table);
  const uint8_t* after = table + 2 + count * SCR_CASE_ENTRY_SIZE;
  if (!count) return after;
  const uint8_t* last = after - SCR_CASE_ENTRY_SIZE;
  return Scr_ReadU32(last) == 0 ? Scr_CodeOffsetTarget(last + 4) : after;
}

// A call frame of the running thread ends without a result: its thread object, locals and
// values go.
void Scr_EndFrame(ScriptValue** top) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  Scr_TerminateThreadObject(fs.localId);
  Scr_PopLocals(fs.localVarCount);
  Scr_PopToFrameMarker(top);
  vm.depth--;
  vm.frame--;
}

// The runaway-loop guard ends the running thread: every frame, innermost first.
void Scr_EndRunningThreadFrames(ScriptValue** top) {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  for (;;) {
    const uint32_t parent = Scr_GetParentThread(fs.localId);
    Scr_EndFrame(top);
    if (!parent) break;
    Scr_SetUndefined(*top);
    Scr_RemoveRefToObject(fs.localId);
    fs.localVarCount = vm.frame->localVarCount;
    fs.localId = parent;
  }
  Scr_SetUndefined(fs.startTop + 1);
  *top = fs.startTop;
}

void Scr_StoreField(const FieldRegister& field, const ScriptValue& v) {
  if (field.child == 0) {
    Scr_SetVariableFieldValue(field.pool, 0, &v);
  } else if (v.type == VAR_UNDEFINED && field.fromObject) {
    Scr_RemoveVariable(g_scrVar.children[field.pool][field.child].parent, field.child);
  } else {
    Scr_StoreChild(g_scrVar.children[field.pool][field.child], v);
  }
}

// Looks the popped key up in the array the field register or a local holds, for writing.
FieldRegister Scr_ArrayElementRef(int pool, uint32_t child, ScriptValue* key) {
  const uint32_t array = Scr_GetArrayForWrite(pool, child);
  uint32_t element = 0;
  if (key->type == VAR_INTEGER) {
    if (!Scr_IsValidArrayIndex(key->u.intValue)) Scr_Error();
    element = Scr_GetArrayVariable(array, key->u.intValue);
  } else if (key->type == VAR_STRING) {
    element = Scr_GetVariable(array, key->u.stringValue);
    SL_RemoveRefToString(key->u.stringValue);
    Scr_SetUndefined(key);
  } else {
    Scr_Release(*key);
    Scr_SetUndefined(key);
    Scr_Error();
  }
  return {Scr_PoolOf(array), element, true};
}

#define Q7_SYNC() (fs.top = top)

// The loop proper. It returns the thread that ended or waited when no thread started in this
// run is left. A script error unwinds out of it to Scr_ExecuteLoop, which recovers.
//
// At a script error fs.top is the top of the live values and fs.pos the byte after the failed
// opcode; the recovery brings the stack to what the instruction leaves on success, with
// undefined results.
uint32_t Scr_Run() {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  const uint8_t* pos = fs.pos;
  ScriptValue* top = fs.top;

  for (;;) {
    const uint8_t op = *pos++;
    fs.opcode = op;
    fs.pos = pos;
    switch (op) {
      // Locals and parameters.
      case OP_CreateLocalAndSet: {
        ScriptChildVariable& c = g_scrVar.children[Scr_PoolOf(fs.localId)][Scr_CreateLocal(fs.localId, *pos++)];
        fs.localVarCount++;
        c.type = static_cast<uint8_t>(top->type);
        c.value = top->u;
        top--;
        break;
      }
      case OP_CreateLocal:
        Scr_CreateLocal(fs.localId, *pos++);
        fs.localVarCount++;
        break;
      case OP_CreateLocalFromParam: {
        ScriptChildVariable& c = g_scrVar.children[Scr_PoolOf(fs.localId)][Scr_CreateLocal(fs.localId, *pos++)];
        fs.localVarCount++;
        if (top->type != VAR_PRECODEPOS) {
          c.type = static_cast<uint8_t>(top->type);
          c.value = top->u;
          top--;
        }
        break;
      }
      case OP_SetLocal0FromParam:
        if (top->type != VAR_PRECODEPOS) {
          Scr_StoreChild(Scr_LocalVar(fs.localId, 0), *top);
          top--;
        }
        break;
      case OP_SetLocalFromParam:
        if (top->type != VAR_PRECODEPOS) {
          Scr_StoreChild(Scr_LocalVar(fs.localId, *pos), *top);
          top--;
        }
        pos++;
        break;
      case OP_CheckParamsEnd:
        if (top->type != VAR_PRECODEPOS) {
          Q7_SYNC();
          Scr_Error();
        }
        top->type = VAR_CODEPOS;
        break;
      case OP_ClearLocal0:
        Scr_StoreChild(Scr_LocalVar(fs.localId, 0), ScriptValue{});
        break;
      case OP_ClearLocal:
        Scr_StoreChild(Scr_LocalVar(fs.localId, *pos++), ScriptValue{});
        break;
      case OP_RemoveLocals:
        Scr_PopLocals(*pos);
        fs.localVarCount -= *pos++;
        break;
      case OP_PushLocal0:
      case OP_PushLocal1:
      case OP_PushLocal2:
      case OP_PushLocal3:
      case OP_PushLocal4:
      case OP_PushLocal5:
        Scr_LoadChild(top + 1, Scr_LocalVar(fs.localId, op - OP_PushLocal0));
        top++;
        break;
      case OP_PushLocal:
        Scr_LoadChild(top + 1, Scr_LocalVar(fs.localId, *pos++));
        top++;
        break;
      case OP_SetLocal0:
        Scr_StoreChild(Scr_LocalVar(fs.localId, 0), *top);
        top--;
        break;
      case OP_SetLocal:
        Scr_StoreChild(Scr_LocalVar(fs.localId, *pos++), *top);
        top--;
        break;
      case OP_SetLocalOrClear:
        if (top->type == VAR_CODEPOS) {
          Scr_StoreChild(Scr_LocalVar(fs.localId, *pos++), ScriptValue{});
        } else {
          Scr_StoreChild(Scr_LocalVar(fs.localId, *pos++), *top);
          top--;
        }
        break;
      case OP_EvalLocalObject: {
        const ScriptChildVariable& c = Scr_LocalVar(fs.localId, *pos++);
        if (c.type != VAR_POINTER || Scr_ObjectType(c.value.pointerValue) >= VAR_ARRAY) {
          Q7_SYNC();
          Scr_Error();
        }
        s_object = c.value.pointerValue;
        break;
      }
      case OP_EvalLocal0Ref:
        s_field = {Scr_PoolOf(fs.localId), g_scrVm.localVarsTop[0], false};
        break;
      case OP_EvalLocalRef:
        s_field = {Scr_PoolOf(fs.localId), g_scrVm.localVarsTop[-static_cast<int32_t>(*pos++)], false};
        break;
      case OP_CreateLocalAndEvalArrayRef:
        Scr_CreateLocal(fs.localId, *pos++);
        fs.localVarCount++;
        Q7_SYNC();
        s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), g_scrVm.localVarsTop[0], top);
        top--;
        break;
      case OP_EvalLocal0ArrayRef:
        Q7_SYNC();
        s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), g_scrVm.localVarsTop[0], top);
        top--;
        break;
      case OP_EvalLocalArrayRef:
        Q7_SYNC();
        s_field = Scr_ArrayElementRef(Scr_PoolOf(fs.localId), g_scrVm.localVarsTop[-static_cast<int32_t>(*pos++)], top);
        top--;
        break;
      case OP_EvalFieldArrayRef:
        Q7_SYNC();
        s_field = Scr_ArrayElementRef(s_field.pool, s_field.child, top);
        top--;
        break;
      case OP_EvalLocalArray:
        Scr_LoadChild(top + 1, Scr_LocalVar(fs.localId, *pos++));
        top++;
        Q7_SYNC();
        Scr_EvalArray(top, top - 1);
        top--;
        break;

      // Pushes.
      case OP_PushThisThread:
        Scr_AddRefToObject(fs.localId);
        ++top;
        top->type = VAR_POINTER;
        top->u.raw = 0;
        top->u.pointerValue = fs.localId;
        break;
      case OP_PushFloat:
        ++top;
        top->type = VAR_FLOAT;
        top->u.raw = 0;
        memcpy(&top->u.floatValue, pos, 4);
        pos += 4;
        break;
      case OP_PushNewArray:
        ++top;
        top->type = VAR_POINTER;
        top->u.raw = 0;
        top->u.pointerValue = Scr_AllocArray();
        break;
      case OP_PushU16:
        Scr_SetInteger(++top, static_cast<int32_t>(Scr_ReadU16(pos)));
        pos += 2;
        break;
      case OP_PushNegU16:
        Scr_SetInteger(++top, -static_cast<int32_t>(Scr_ReadU16(pos)));
        pos += 2;
        break;
      case OP_PushU8:
        Scr_SetInteger(++top, *pos++);
        break;
      case OP_PushNegU8:
        Scr_SetInteger(++top, -static_cast<int32_t>(*pos++));
        break;
      case OP_PushZero:
        Scr_SetInteger(++top, 0);
        break;
      case OP_PushInt:
        Scr_SetInteger(++top, Scr_ReadI32(pos));
        pos += 4;
        break;
      case OP_PushSelf:
      case OP_PushLevel:
      case OP_PushGlobalObject: {
        const uint32_t id = op == OP_PushSelf ? Scr_Object(fs.localId).data16 : op == OP_PushLevel ? vm.levelId : vm.globalId;
        Scr_AddRefToObject(id);
        ++top;
        top->type = VAR_POINTER;
        top->u.raw = 0;
        top->u.pointerValue = id;
        break;
      }
      case OP_PushString:
      case OP_PushLocalizedString: {
        const uint32_t id = Scr_ReadU32(pos);
        pos += 4;
        SL_AddRefToString(id);
        ++top;
        top->type = op == OP_PushString ? VAR_STRING : VAR_ISTRING;
        top->u.raw = 0;
        top->u.stringValue = id;
        break;
      }
      case OP_PushVector:
        ++top;
        top->type = VAR_VECTOR;
        top->u.vectorValue = reinterpret_cast<const float*>(pos);
        pos += 12;
        break;
      case OP_PushUndefined:
        Scr_SetUndefined(++top);
        break;
      case OP_PushMarker:
      case OP_PushMarker2:
        ++top;
        top->type = VAR_PRECODEPOS;
        top->u.raw = 0;
        break;
      case OP_PushFunction:
      case OP_PushFunctionFar:
        ++top;
        top->type = VAR_FUNCTION;
        top->u.codePosValue = reinterpret_cast<const char*>(Scr_CodeOffsetTarget(pos));
        pos += 3;
        break;
      case OP_PushBuiltinFunction:
      case OP_PushBuiltinMethod:
        ++top;
        top->type = op == OP_PushBuiltinFunction ? VAR_BUILTIN_FUNCTION : VAR_BUILTIN_METHOD;
        top->u.raw = 0;
        top->u.intValue = static_cast<int32_t>(Scr_ReadU16(pos));
        pos += 2;
        break;
      case OP_PushAnimation:
        ++top;
        top->type = VAR_ANIMATION;
        top->u.raw = 0;
        top->u.animValue = Scr_ReadU32(pos);
        pos += 8;
        break;
      case OP_PushAnimTree:
        Scr_SetInteger(++top, *pos++);
        break;
      case OP_EvalGame: {
        ++top;
        const uint32_t game = Scr_GetGameVariable();
        if (game) {
          Scr_LoadChild(top, g_scrVar.children[0][game]);
        } else {
          Scr_SetUndefined(top);
        }
        break;
      }

      // Fields.
      case OP_EvalSelfField:
      case OP_EvalLevelField:
      case OP_EvalGlobalObjectField:
      case OP_EvalObjectField: {
        if (op == OP_EvalSelfField) {
          s_object = Scr_Object(fs.localId).data16;
        } else if (op == OP_EvalLevelField) {
          s_object = vm.levelId;
        } else if (op == OP_EvalGlobalObjectField) {
          s_object = vm.globalId;
        }
        const uint32_t name = Scr_ReadU16(pos);
        pos += 2;
        Scr_SetUndefined(++top);
        Q7_SYNC();
        if (op == OP_EvalSelfField) {
          const uint32_t type = Scr_ObjectType(s_object);
          if (type == VAR_ARRAY || type == VAR_DEAD_THREAD) Scr_Error();
        }
        *top = Scr_EvalObjectField(s_object, name);
        break;
      }
      case OP_EvalSelfObject: {
        s_object = Scr_Object(fs.localId).data16;
        const uint32_t type = Scr_ObjectType(s_object);
        if (type == VAR_ARRAY || type == VAR_DEAD_THREAD) {
          Q7_SYNC();
          Scr_Error();
        }
        break;
      }
      case OP_EvalLevelObject:
        s_object = vm.levelId;
        break;
      case OP_EvalGlobalObject:
        s_object = vm.globalId;
        break;
      case OP_EvalObjectFromTop:
        if (top->type != VAR_POINTER || Scr_ObjectType(top->u.pointerValue) == VAR_ARRAY) {
          Q7_SYNC();
          Scr_Error();
        }
        // The temporary variable keeps the object alive while its field is used.
        Scr_StoreChild(g_scrVar.children[0][vm.tempVariable], *top);
        s_object = top->u.pointerValue;
        top--;
        break;
      case OP_EvalSelfFieldRef:
      case OP_EvalLevelFieldRef:
      case OP_EvalGlobalObjectFieldRef:
      case OP_EvalObjectFieldRef: {
        if (op == OP_EvalSelfFieldRef) {
          s_object = Scr_Object(fs.localId).data16;
        } else if (op == OP_EvalLevelFieldRef) {
          s_object = vm.levelId;
        } else if (op == OP_EvalGlobalObjectFieldRef) {
          s_object = vm.globalId;
        }
        const uint32_t name = Scr_ReadU16(pos);
        pos += 2;
        Q7_SYNC();
        s_field = {Scr_PoolOf(s_object), Scr_GetVariableOrEntityField(s_object, name), true};
        break;
      }
      case OP_EvalGameRef:
        s_field = {0, Scr_GetGameVariable(), false};
        break;
      case OP_SetLevelField:
      case OP_SetGlobalObjectField: {
        const uint32_t object = op == OP_SetLevelField ? vm.levelId : vm.globalId;
        const uint32_t name = Scr_ReadU16(pos);
        pos += 2;
        const ScriptValue v = *top--;
        Q7_SYNC();
        Scr_SetVariableFieldValue(Scr_PoolOf(object), Scr_GetVariable(object, name), &v);
        break;
      }
      case OP_SetSelfField: {
        s_object = Scr_Object(fs.localId).data16;
        const uint32_t name = Scr_ReadU16(pos);
        pos += 2;
        Q7_SYNC();
        s_field = {Scr_PoolOf(s_object), Scr_GetVariableOrEntityField(s_object, name), true};
        // The value leaves its slot before the store, so that an error in a game writer
        // releases it once.
        const ScriptValue v = *top;
        Scr_SetUndefined(top);
        Scr_StoreField(s_field, v);
        top--;
        break;
      }
      case OP_SetField: {
        const ScriptValue v = *top;
        Scr_SetUndefined(top);
        Q7_SYNC();
        Scr_StoreField(s_field, v);
        top--;
        break;
      }
      case OP_ClearObjectField: {
        const uint32_t name = Scr_ReadU16(pos);
        pos += 2;
        Q7_SYNC();
        Scr_ClearObjectField(s_object, name);
        break;
      }
      case OP_IncField:
      case OP_DecField: {
        pos++;  // the byte the load pass took for an opcode of its own
        // An integer child changes in place: no reference moves.
        if (s_field.child) {
          ScriptChildVariable& c = g_scrVar.children[s_field.pool][s_field.child];
          if (c.type == VAR_INTEGER) {
            c.value.intValue = static_cast<int32_t>(static_cast<uint32_t>(c.value.intValue) + (op == OP_IncField ? 1u : ~0u));
            break;
          }
        }
        ++top;
        Scr_SetUndefined(top);
        Q7_SYNC();
        *top = Scr_EvalVariableOrPendingField(s_field.pool, s_field.child);
        if (top->type != VAR_INTEGER) Scr_Error();
        ScriptValue v = *top;
        v.u.intValue = static_cast<int32_t>(static_cast<uint32_t>(v.u.intValue) + (op == OP_IncField ? 1u : ~0u));
        Scr_SetUndefined(top);
        Scr_StoreField(s_field, v);
        top--;
        break;
      }
      case OP_ClearArrayElement:
        Q7_SYNC();
        Scr_ClearArrayElement(s_field.pool, s_field.child, top);
        top--;
        break;
      case OP_EvalArray:
        Q7_SYNC();
        Scr_EvalArray(top, top - 1);
        top--;
        break;
      case OP_AppendToArray: {
        ScriptValue* array = top - 1;
        if (array->type != VAR_POINTER || Scr_ObjectType(array->u.pointerValue) != VAR_ARRAY) {
          Q7_SYNC();
          Scr_Error();
        }
        const uint32_t id = array->u.pointerValue;
        Scr_SetNewVariableValue(id, Scr_GetNewArrayVariable(id, static_cast<int32_t>(Scr_GetArraySize(id))), top);
        top--;
        break;
      }

      // Operators.
      case OP_Plus:
        if (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
          top[-1].u.intValue = static_cast<int32_t>(static_cast<uint32_t>(top[-1].u.intValue) +
                                                     static_cast<uint32_t>(top->u.intValue));
        } else {
          Q7_SYNC();
          Scr_OpPlus(top - 1, top);
        }
        top--;
        break;
      case OP_Minus:
        if (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
          top[-1].u.intValue = static_cast<int32_t>(static_cast<uint32_t>(top[-1].u.intValue) -
                                                     static_cast<uint32_t>(top->u.intValue));
        } else {
          Q7_SYNC();
          Scr_OpMinus(top - 1, top);
        }
        top--;
        break;
      case OP_Less:
        if (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
          top[-1].u.intValue = top[-1].u.intValue < top->u.intValue;
        } else {
          Q7_SYNC();
          Scr_OpLess(top - 1, top);
        }
        top--;
        break;
      case OP_Greater:
        if (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
          top[-1].u.intValue = top[-1].u.intValue > top->u.intValue;
        } else {
          Q7_SYNC();
          Scr_OpGreater(top - 1, top);
        }
        top--;
        break;
      case OP_Equal:
      case OP_NotEqual:
        if (top->type == VAR_INTEGER && top[-1].type == VAR_INTEGER) {
          top[-1].u.intValue = (top[-1].u.intValue == top->u.intValue) == (op == OP_Equal);
        } else if (top->type == VAR_STRING && top[-1].type == VAR_STRING) {
          // Equal texts share one id.
          const bool equal = top[-1].u.stringValue == top->u.stringValue;
          SL_RemoveRefToString(top[-1].u.stringValue);
          SL_RemoveRefToString(top->u.stringValue);
          Scr_SetInteger(top - 1, equal == (op == OP_Equal));
        } else {
          Q7_SYNC();
          if (op == OP_Equal) {
            Scr_OpEqual(top - 1, top);
          } else {
            Scr_OpNotEqual(top - 1, top);
          }
        }
        top--;
        break;
      case OP_Multiply:
      case OP_Divide:
      case OP_Mod:
      case OP_BitAnd:
      case OP_BitOr:
      case OP_BitXor:
      case OP_ShiftLeft:
      case OP_ShiftRight:
      case OP_LessEqual:
      case OP_GreaterEqual: {
        Q7_SYNC();
        ScriptValue* a = top - 1;
        switch (op) {
          case OP_Multiply: Scr_OpMultiply(a, top); break;
          case OP_Divide: Scr_OpDivide(a, top); break;
          case OP_Mod: Scr_OpMod(a, top); break;
          case OP_BitAnd: Scr_OpBitAnd(a, top); break;
          case OP_BitOr: Scr_OpBitOr(a, top); break;
          case OP_BitXor: Scr_OpBitXor(a, top); break;
          case OP_ShiftLeft: Scr_OpShiftLeft(a, top); break;
          case OP_ShiftRight: Scr_OpShiftRight(a, top); break;
          case OP_LessEqual: Scr_OpLessEqual(a, top); break;
          default: Scr_OpGreaterEqual(a, top); break;
        }
        top--;
        break;
      }
      case OP_BoolNot:
        if (top->type == VAR_INTEGER) {
          top->u.intValue = !top->u.intValue;
        } else {
          Q7_SYNC();
          Scr_OpBoolNot(top);
        }
        break;
      case OP_BitNot:
        Q7_SYNC();
        Scr_OpBitNot(top);
        break;
      case OP_Size:
        Q7_SYNC();
        Scr_OpSize(top);
        break;
      case OP_CastBool:
        if (top->type == VAR_INTEGER) {
          top->u.intValue = top->u.intValue != 0;
        } else {
          Q7_SYNC();
          Scr_CastBool(top);
        }
        break;
      case OP_BuildVector:
        Q7_SYNC();
        Scr_CastVector(top - 2);
        top -= 2;
        break;

      // Control.
      case OP_JumpIfFalse:
      case OP_JumpIfTrue: {
        if (top->type != VAR_INTEGER && top->type != VAR_FLOAT) {
          Q7_SYNC();
          Scr_Error();
        }
        const bool jump = Scr_IsTrue(*top) == (op == OP_JumpIfTrue);
        top--;
        pos += 2;
        if (jump) pos += Scr_ReadU16(pos - 2);
        break;
      }
      case OP_JumpOnTrueKeep:
      case OP_JumpOnFalseKeep: {
        if (top->type == VAR_INTEGER) {
          top->u.intValue = top->u.intValue != 0;
        } else {
          Q7_SYNC();
          Scr_CastBool(top);
        }
        pos += 2;
        if ((top->u.intValue != 0) == (op == OP_JumpOnTrueKeep)) {
          pos += Scr_ReadU16(pos - 2);
        } else {
          top--;
        }
        break;
      }
      case OP_Jump: {
        const int32_t distance = Scr_ReadI32(pos);
        pos += 4 + distance;
        if (distance >= 0 || --s_scrExec.loopCheckCountdown) break;
        goto loop_check;
      }
      case OP_LoopBack:
        pos += 2;
        pos -= Scr_ReadU16(pos - 2);
        if (--s_scrExec.loopCheckCountdown) break;
        goto loop_check;
      case OP_Switch: {
        const uint8_t* table = pos + 4 + Scr_ReadI32(pos);
        uint32_t name = 0;
        if (top->type == VAR_STRING) {
          name = top->u.stringValue;
          SL_RemoveRefToString(name);
        } else if (top->type == VAR_INTEGER && Scr_IsValidArrayIndex(top->u.intValue)) {
          name = Scr_ArrayIndexName(top->u.intValue);
        } else {
          Q7_SYNC();
          Scr_Error();
        }
        top--;
        const uint32_t count = Scr_ReadU16(table);
        const uint8_t* target = nullptr;
        const uint8_t* entry = table + 2;
        for (uint32_t i = 0; i < count; i++, entry += SCR_CASE_ENTRY_SIZE) {
          if (Scr_ReadU32(entry) == name) {
            target = Scr_CodeOffsetTarget(entry + 4);
            break;
          }
        }
        if (!target) target = Scr_SwitchFallback(table);
        const bool backward = target < pos;
        pos = target;
        if (!backward || --s_scrExec.loopCheckCountdown) break;
        goto loop_check;
      }
      case OP_SwitchTable:
        pos += 2 + Scr_ReadU16(pos) * SCR_CASE_ENTRY_SIZE;
        break;
      case OP_PopToFrame:
        Scr_PopToFrameMarker(&top);
        break;
      case OP_Pop:
        Scr_Release(*top);
        top--;
        break;

      // Calls in the thread.
      case OP_CallFar0Args:
      case OP_Call0Args:
      case OP_CallFar:
      case OP_Call:
      case OP_MethodCall:
      case OP_MethodCallFar:
      case OP_CallPointer:
      case OP_MethodCallPointer: {
        if (op == OP_CallFar0Args || op == OP_Call0Args) {
          ++top;
          top->type = VAR_PRECODEPOS;
          top->u.raw = 0;
        }
        const bool pointer = op == OP_CallPointer || op == OP_MethodCallPointer;
        const bool method = op == OP_MethodCall || op == OP_MethodCallFar || op == OP_MethodCallPointer;
        ScriptValue* at = top;
        if ((pointer && (at--)->type != VAR_FUNCTION) || (method && at->type != VAR_POINTER) ||
            vm.depth >= SCR_MAX_CALL_DEPTH || !Scr_HasFrameRoom(top)) {
          Q7_SYNC();
          Scr_Error();
        }
        const uint8_t* target;
        if (pointer) {
          target = reinterpret_cast<const uint8_t*>(top->u.codePosValue);
        } else {
          target = Scr_CodeOffsetTarget(pos);
          pos += 3;
        }
        uint32_t self;
        if (method) {
          self = at->u.pointerValue;
          at--;
        } else {
          self = Scr_Object(fs.localId).data16;
          Scr_AddRefToObject(self);
        }
        top = at;
        const uint32_t callee = Scr_AllocChildThread(self, fs.localId);
        vm.frame->codePos = reinterpret_cast<const char*>(pos);
        vm.frame->localVarCount = fs.localVarCount;
        vm.depth++;
        vm.frame++;
        vm.frame->threadId = callee;
        fs.localVarCount = 0;
        fs.localId = callee;
        pos = target;
        break;
      }

      // Thread calls: the new thread runs at once.
      case OP_MethodThreadCallFar:
      case OP_MethodLinkedThreadCallFar:
      case OP_MethodThreadCall:
      case OP_MethodLinkedThreadCall:
      case OP_LinkedThreadCallFar:
      case OP_LinkedThreadCall:
      case OP_ThreadCallFar:
      case OP_ThreadCall:
      case OP_MethodThreadCallPointer:
      case OP_MethodLinkedThreadCallPointer:
      case OP_ThreadCallPointer:
      case OP_LinkedThreadCallPointer: {
        const bool pointer = op == OP_MethodThreadCallPointer || op == OP_MethodLinkedThreadCallPointer ||
                             op == OP_ThreadCallPointer || op == OP_LinkedThreadCallPointer;
        const bool method = op == OP_MethodThreadCallFar || op == OP_MethodLinkedThreadCallFar ||
                            op == OP_MethodThreadCall || op == OP_MethodLinkedThreadCall ||
                            op == OP_MethodThreadCallPointer || op == OP_MethodLinkedThreadCallPointer;
        const bool linked = op == OP_MethodLinkedThreadCallFar || op == OP_MethodLinkedThreadCall ||
                            op == OP_LinkedThreadCallFar || op == OP_LinkedThreadCall ||
                            op == OP_MethodLinkedThreadCallPointer || op == OP_LinkedThreadCallPointer;
        ScriptValue* at = top;
        if ((pointer && (at--)->type != VAR_FUNCTION) || (method && at->type != VAR_POINTER) ||
            vm.depth >= SCR_MAX_CALL_DEPTH || !Scr_HasFrameRoom(top)) {
          Q7_SYNC();
          Scr_Error();
        }
        const uint8_t* target;
        uint32_t argCount;
        if (pointer) {
          target = reinterpret_cast<const uint8_t*>(top->u.codePosValue);
          argCount = *pos++;
        } else {
          target = Scr_CodeOffsetTarget(pos);
          argCount = pos[3];
          pos += 4;
        }
        uint32_t self;
        if (method) {
          self = at->u.pointerValue;
          at--;
        } else {
          self = Scr_Object(fs.localId).data16;
          Scr_AddRefToObject(self);
        }
        top = at;
        const uint32_t thread = linked ? Scr_AllocThreadInheritingEndons(self, fs.localId) : Scr_AllocThread(self);
        ScriptValue* startSlot = top - argCount;
        vm.frame->savedStartSlot = fs.startTop;
        vm.frame->codePos = reinterpret_cast<const char*>(pos);
        vm.frame->threadStartSlot = startSlot;
        vm.frame->savedType = startSlot->type;
        vm.frame->localVarCount = fs.localVarCount;
        startSlot->type = VAR_PRECODEPOS;
        fs.startTop = startSlot;
        fs.threadCount++;
        vm.depth++;
        vm.frame++;
        vm.frame->threadId = thread;
        fs.localVarCount = 0;
        fs.localId = thread;
        pos = target;
        break;
      }

      // Builtins.
      case OP_CallBuiltin0:
      case OP_CallBuiltin1:
      case OP_CallBuiltin2:
      case OP_CallBuiltin3:
      case OP_CallBuiltin4:
      case OP_CallBuiltin5:
      case OP_CallBuiltin:
      case OP_CallBuiltinPointer:
      case OP_CallBuiltinMethod0:
      case OP_CallBuiltinMethod1:
      case OP_CallBuiltinMethod2:
      case OP_CallBuiltinMethod3:
      case OP_CallBuiltinMethod4:
      case OP_CallBuiltinMethod5:
      case OP_CallBuiltinMethod:
      case OP_CallBuiltinMethodPointer: {
        uint32_t argCount;
        uint32_t id = 0;
        bool method = false;
        bool ok = true;
        if (op <= OP_CallBuiltin5) {
          argCount = op - OP_CallBuiltin0;
          id = Scr_ReadU16(pos);
          pos += 2;
        } else if (op == OP_CallBuiltin) {
          argCount = pos[0];
          id = Scr_ReadU16(pos + 1);
          pos += 3;
        } else if (op >= OP_CallBuiltinMethod0 && op <= OP_CallBuiltinMethod5) {
          argCount = op - OP_CallBuiltinMethod0;
          id = Scr_ReadU16(pos);
          pos += 2;
          method = true;
        } else if (op == OP_CallBuiltinMethod) {
          argCount = pos[0];
          id = Scr_ReadU16(pos + 1);
          pos += 3;
          method = true;
        } else {
          argCount = *pos++;
          method = op == OP_CallBuiltinMethodPointer;
          ok = top->type == (method ? VAR_BUILTIN_METHOD : VAR_BUILTIN_FUNCTION);
          if (ok) id = static_cast<uint32_t>(top->u.intValue);
          Scr_Release(*top);
          top--;
        }
        uint32_t entref = 0;
        if (method) {
          ok = ok && top->type == VAR_POINTER && Scr_ObjectType(top->u.pointerValue) == VAR_ENTITY;
          if (ok) entref = Scr_GetEntityRefFromObject(top->u.pointerValue);
          Scr_Release(*top);
          top--;
        }
        vm.frame->codePos = reinterpret_cast<const char*>(pos);
        vm.outCount = argCount;
        vm.top = top;
        vm.inCount = 0;
        Q7_SYNC();
        if (method) {
          const BuiltinMethod handler = Scr_GetBuiltinMethod(id);
          if (!ok || !handler) Scr_Error();
          handler(entref, id - SCR_BUILTIN_METHOD_BASE);
        } else {
          const BuiltinFunction handler = Scr_GetBuiltinFunction(id);
          if (!ok || !handler) Scr_Error();
          handler();
        }
        if (vm.outCount) Scr_ClearOutParams();
        top = vm.top;
        if (vm.inCount) {
          vm.inCount = 0;
        } else {
          Scr_SetUndefined(++top);
        }
        pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
        break;
      }

      // Returns.
      case OP_Return:
      case OP_End: {
        ScriptValue result{};
        if (op == OP_Return) result = *top--;
        const uint32_t parent = Scr_GetParentThread(fs.localId);
        Scr_EndFrame(&top);
        if (parent) {
          *top = result;
          Scr_RemoveRefToObject(fs.localId);
          pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
          fs.localVarCount = vm.frame->localVarCount;
          fs.localId = parent;
          break;
        }
        fs.startTop[1] = result;
        top = fs.startTop;
        goto thread_end;
      }

      // Notifies and waits.
      case OP_EndOn:
        if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
          Q7_SYNC();
          Scr_Error();
        }
        Scr_RegisterEndOn(top->u.pointerValue, fs.localId, top[-1].u.stringValue);
        Scr_PopValues(&top, 2);
        break;
      case OP_Notify: {
        if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
          Q7_SYNC();
          Scr_Error();
        }
        ScriptValue* args = top - 2;
        vm.frame->codePos = reinterpret_cast<const char*>(pos);
        Q7_SYNC();
        Scr_NotifyObject(top->u.pointerValue, top[-1].u.stringValue, args);
        Scr_PopToMarker(&top);
        top--;
        pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
        break;
      }
      case OP_Wait:
      case OP_WaitTillFrameEnd:
      case OP_WaitNextStep:
      case OP_WaitTill:
      case OP_WaitTillMatch: {
        uint32_t object = 0;
        uint32_t name = 0;
        uint32_t steps = 0;
        if (op == OP_Wait) {
          bool ok;
          steps = Scr_WaitSteps(*top, &ok);
          if (!ok) {
            Q7_SYNC();
            Scr_Error();
          }
          top--;
        } else if (op == OP_WaitTill || op == OP_WaitTillMatch) {
          if (top->type != VAR_POINTER || top[-1].type != VAR_STRING) {
            Q7_SYNC();
            Scr_Error();
          }
          if (op == OP_WaitTillMatch) pos += 2;
          object = top->u.pointerValue;
          name = top[-1].u.stringValue;
          top -= 2;
        }
        fs.pos = pos;
        Q7_SYNC();
        void* stack = Scr_ArchiveStack();
        if (object) {
          Scr_WaitForNotify(stack, object, name);
          Scr_RemoveRefToObject(object);
          SL_RemoveRefToString(name);
        } else {
          Scr_WaitForTime(stack, op, steps);
        }
        top = fs.startTop;
        Scr_SetUndefined(top + 1);
        goto thread_end;
      }

      default:
        break;
    }
    continue;

  loop_check: {
    // The runaway-loop guard, on every backward jump.
    s_scrExec.loopCheckCountdown = SCR_LOOP_CHECK_INTERVAL;
    const uint32_t now = Scr_LoopCheckNow();
    if (now - static_cast<uint32_t>(vm.loopCheckTime) < SCR_LOOP_CHECK_MSEC) continue;
    vm.loopCheckTime = static_cast<int32_t>(now);
    if (vm.longLoop) continue;
    Scr_EndRunningThreadFrames(&top);
  }

  thread_end:
    // The thread that started this run, or one it started, ended or waited.
    if (fs.threadCount == 0) {
      fs.top = top;
      return fs.localId;
    }
    fs.threadCount--;
    Scr_RemoveRefToObject(fs.localId);
    pos = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
    fs.localId = vm.frame->threadId;
    fs.localVarCount = vm.frame->localVarCount;
    top = vm.frame->threadStartSlot;
    top->type = vm.frame->savedType;
    top++;
    fs.startTop = vm.frame->savedStartSlot;
  }
}

// Brings the stack to what the failed instruction leaves on success, its results undefined,
// and moves on to the next instruction.
void Scr_RecoverFromError() {
  ScriptVmState& vm = g_scrVm;
  ScriptFunctionState& fs = g_scrFs;
  const uint8_t op = fs.opcode;
  const uint8_t* start = fs.pos - 1;
  const uint8_t* next = start + Scr_InstructionSize(start, 1 << 24);
  ScriptValue* top = fs.top;
  auto pushUndefined = [&]() { Scr_SetUndefined(++top); };
  switch (op) {
    case OP_CallBuiltin0:
    case OP_CallBuiltin1:
    case OP_CallBuiltin2:
    case OP_CallBuiltin3:
    case OP_CallBuiltin4:
    case OP_CallBuiltin5:
    case OP_CallBuiltin:
    case OP_CallBuiltinPointer:
    case OP_CallBuiltinMethod0:
    case OP_CallBuiltinMethod1:
    case OP_CallBuiltinMethod2:
    case OP_CallBuiltinMethod3:
    case OP_CallBuiltinMethod4:
    case OP_CallBuiltinMethod5:
    case OP_CallBuiltinMethod:
    case OP_CallBuiltinMethodPointer:
      top = vm.top;
      Scr_PopValues(&top, vm.outCount);
      Scr_PopValues(&top, vm.inCount);
      vm.outCount = 0;
      vm.inCount = 0;
      pushUndefined();
      next = reinterpret_cast<const uint8_t*>(vm.frame->codePos);
      break;
    case OP_MethodThreadCallFar:
    case OP_MethodLinkedThreadCallFar:
    case OP_MethodThreadCall:
    case OP_MethodLinkedThreadCall:
      Scr_PopValues(&top, 1 + start[4]);
      pushUndefined();
      break;
    case OP_MethodThreadCallPointer:
    case OP_MethodLinkedThreadCallPointer:
      Scr_PopValues(&top, 2 + start[1]);
      pushUndefined();
      break;
    case OP_LinkedThreadCallFar:
    case OP_LinkedThreadCall:
    case OP_ThreadCallFar:
    case OP_ThreadCall:
      Scr_PopValues(&top, start[4]);
      pushUndefined();
      break;
    case OP_ThreadCallPointer:
    case OP_LinkedThreadCallPointer:
      Scr_PopValues(&top, 1 + start[1]);
      pushUndefined();
      break;
    case OP_CallFar0Args:
    case OP_CallFar:
    case OP_Call0Args:
    case OP_Call:
    case OP_MethodCall:
    case OP_MethodCallFar:
    case OP_MethodCallPointer:
    case OP_CallPointer:
      Scr_PopToMarker(&top);
      Scr_SetUndefined(top);
      break;
    case OP_CheckParamsEnd:
      Scr_PopToMarker(&top);
      top->type = VAR_CODEPOS;
      break;
    case OP_JumpOnTrueKeep:
    case OP_JumpIfTrue:
    case OP_JumpOnFalseKeep:
    case OP_JumpIfFalse:
    case OP_Wait:
    case OP_ClearArrayElement:
    case OP_IncField:
    case OP_DecField:
    case OP_AppendToArray:
    case OP_SetField:
    case OP_SetSelfField:
      Scr_PopValues(&top, 1);
      vm.outCount = 0;
      if (op == OP_IncField || op == OP_DecField) next++;
      break;
    case OP_Switch:
      Scr_PopValues(&top, 1);
      next = Scr_SwitchFallback(start + 5 + Scr_ReadI32(start + 1));
      break;
    case OP_NotEqual:
    case OP_BitAnd:
    case OP_LessEqual:
    case OP_Divide:
    case OP_Plus:
    case OP_GreaterEqual:
    case OP_Less:
    case OP_ShiftLeft:
    case OP_Greater:
    case OP_Minus:
    case OP_Multiply:
    case OP_Mod:
    case OP_BitXor:
    case OP_Equal:
    case OP_BitOr:
    case OP_ShiftRight:
    case OP_EvalArray:
    case OP_EvalLocalArray:
      Scr_PopValues(&top, 1);
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_BuildVector:
      Scr_PopValues(&top, 2);
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_EndOn:
    case OP_WaitTill:
    case OP_WaitTillMatch:
      Scr_PopValues(&top, 2);
      break;
    case OP_Notify:
      Scr_PopToMarker(&top);
      top--;
      break;
    case OP_CreateLocalAndEvalArrayRef:
    case OP_EvalLocal0ArrayRef:
    case OP_EvalLocalArrayRef:
    case OP_EvalFieldArrayRef:
      s_field = Scr_TempField();
      Scr_PopValues(&top, 1);
      break;
    case OP_EvalObjectFieldRef:
    case OP_EvalSelfFieldRef:
    case OP_EvalLevelFieldRef:
    case OP_EvalGlobalObjectFieldRef:
      s_field = Scr_TempField();
      break;
    case OP_EvalObjectFromTop:
      s_object = Scr_TempObject();
      Scr_PopValues(&top, 1);
      break;
    case OP_EvalSelfObject:
    case OP_EvalLocalObject:
      s_object = Scr_TempObject();
      break;
    case OP_ClearObjectField:
      vm.outCount = 0;
      break;
    case OP_EvalSelfField:
    case OP_EvalObjectField:
    case OP_EvalLevelField:
    case OP_EvalGlobalObjectField:
      Scr_Release(*top);
      Scr_SetUndefined(top);
      break;
    case OP_LoopBack:
      next = start + 3 - Scr_ReadU16(start + 1);
      break;
    default:
      break;
  }
  fs.top = top;
  fs.pos = next;
}

}  // namespace

uint32_t Scr_ExecuteLoop() {
  ScriptVmState& vm = g_scrVm;
  vm.errorLevel++;
  for (;;) {
    vm.errorTempMarks[vm.errorLevel] = Hunk_GetTempMark();
    try {
      const uint32_t ended = Scr_Run();
      vm.errorLevel--;
      return ended;
    } catch (const ScriptErrorJump&) {
      Hunk_SetTempMark(vm.errorTempMarks[vm.errorLevel]);
      Scr_RecoverFromError();
    }
  }
}
