#pragma once
// The script virtual machine's public state: the parameter stack through which scripts,
// builtins and engine code exchange values, the builtin tables, and the script error.
// Server thread only.

#include <cstdint>

#include "script/scr_variable.h"

constexpr int SCR_VM_STACK_SIZE = 2048;
constexpr int SCR_VM_MAX_DEPTH = 32;
constexpr int SCR_VM_LOCAL_STACK_SIZE = 2048;
constexpr int SCR_VM_ERROR_LEVELS = 33;
constexpr int SCR_BUILTIN_FUNCTION_COUNT = 769;  // ids 1 to 769
constexpr int SCR_BUILTIN_METHOD_COUNT = 1408;   // ids 0x8000 to 0x857F
constexpr uint32_t SCR_BUILTIN_METHOD_BASE = 0x8000;
constexpr uint32_t SCR_VM_UNUSED_DVAR = 0xAA2EA167;  // registered at start, read by nothing
// "developer_script": script errors and script prints reach the terminal (off by default).
constexpr uint32_t SCR_DVAR_DEVELOPER_SCRIPT = 0xFE0CEDE5;
// A value of a private stack: the game's field reader pushes one.
constexpr int SCR_FIELD_STACK_SIZE = 4;

using BuiltinFunction = void (*)();
using BuiltinMethod = void (*)(uint32_t entref, uint32_t methodIndex);
using BuiltinHandler = void (*)();

// A row of the game's builtin tables.
struct BuiltinTableRow {
  BuiltinHandler handler;
  uint16_t id;
  int16_t kind;  // not used
};

// One script call frame.
struct ScriptCallFrame {
  const char* codePos;
  uint32_t threadId;  // 0 marks a boundary frame
  uint32_t localVarCount;
  ScriptValue* threadStartSlot;
  ScriptValue* savedStartSlot;
  uint32_t savedType;
  uint16_t self;  // the thread object's data16, also while the object is not made yet
  // Set once the frame's locals are children of its thread object (Scr_LinkFrameLocals).
  uint8_t localsLinked;
  // Set while the frame's thread object is only reserved (Scr_MakeDeferredThreads).
  uint8_t objectDeferred;
};
static_assert(sizeof(ScriptCallFrame) == 40);

// The game's field reader pushes the value of (class, record, field index); its writer stores
// the value at the top of the stack and answers whether the game took it.
using ScriptFieldReader = void (*)(uint32_t classNum, uint32_t entnum, int field);
using ScriptFieldWriter = int (*)(uint32_t classNum, uint32_t entnum, int field);

struct ScriptVmState {
  ScriptValue stack[SCR_VM_STACK_SIZE];
  ScriptValue* top;
  ScriptValue* stackLimit;  // the highest slot
  uint32_t inCount;
  uint32_t outCount;
  int32_t depth;
  ScriptCallFrame frames[SCR_VM_MAX_DEPTH];
  ScriptCallFrame* frame;
  uint32_t localVars[SCR_VM_LOCAL_STACK_SIZE];
  uint32_t* localVarsTop;
  uint8_t errorsSuppressed;
  uint8_t loading;  // while scripts load, script errors do nothing
  int32_t errorLevel;  // -1 while no execution loop runs
  uint64_t errorTempMarks[SCR_VM_ERROR_LEVELS];
  int32_t loopCheckTime;
  uint8_t longLoop;
  uint32_t tempVariable;
  // Builtins by id.
  BuiltinFunction functions[SCR_BUILTIN_FUNCTION_COUNT];
  BuiltinMethod methods[SCR_BUILTIN_METHOD_COUNT];
  // Roots and tables of the thread machinery (0 while the VM is not started).
  uint32_t levelId;
  uint32_t globalId;
  uint32_t timeArrayId;
  uint32_t notifyArrayId;
  uint32_t endonArrayId;
  uint32_t waitingStackArrayId;
  uint32_t time;  // the current script time step, modulo 2^24
  // The running checksum of the loaded byte code.
  uint32_t checksum;
  // The field name that Scr_GetFixedVectorField reads (set when scripts finish loading).
  uint32_t fixedVectorFieldName;
  // Private stack of the game's field reader.
  ScriptValue fieldStack[SCR_FIELD_STACK_SIZE];
};

extern ScriptVmState g_scrVm;

// What Scr_Error throws to the execution loop's jump point of the current error level.
struct ScriptErrorJump {
  int value;
};

// The stack and registers at VM start.
void Scr_InitVmState();
// A plain call's thread object is only reserved (its id taken as the allocator takes it) while
// nothing looks at it: this makes the object of every such frame as its call would have made it.
// Run before anything reads thread objects of the running frames (a wait, the thread as a value,
// an end-on, a notify that ends frames), and before frames are dropped without returning. The
// reserved ids stay in their free lists, without their free bits, which the allocator skips.
void Scr_MakeDeferredThreads();
bool Scr_IsSystemActive();
void Scr_ClearErrorSuppression();

// Raises the script runtime error: unwinds to the running execution loop, or returns and
// does nothing while errors are suppressed, scripts load or no script code runs.
void Scr_Error();

void Scr_RegisterBuiltin(BuiltinHandler handler, int16_t kind, uint32_t id);
void Scr_ClearBuiltins();
BuiltinFunction Scr_GetBuiltinFunction(uint32_t id);
BuiltinMethod Scr_GetBuiltinMethod(uint32_t id);

// The game's field access; null restores the game script library's own.
void Scr_SetGameFieldHandlers(ScriptFieldReader reader, ScriptFieldWriter writer);

// Pushes.
void Scr_AddUndefined();
void Scr_AddInt(int32_t value);
void Scr_AddBool(int32_t value);
void Scr_AddFloat(float value);
void Scr_AddString(const char* text);
void Scr_AddIString(const char* text);
void Scr_AddConstString(uint32_t id);
void Scr_AddVector(const float* v);
void Scr_AddObject(uint32_t id);
void Scr_AddEntityNum(uint32_t entnum, uint32_t classNum);
void Scr_AddAnim(uint32_t anim);
void Scr_AddValue(const ScriptValue* value);
void Scr_MakeArray();
void Scr_MakeStruct();
void Scr_AddNewObject();
void Scr_AppendToArray();
void Scr_AppendToArrayWithKey(uint32_t key);
void Scr_SetStructField(uint32_t name);

// Reading parameters: index 0 is the top.
uint32_t Scr_GetNumParam();
uint32_t Scr_GetType(uint32_t index);
const char* Scr_GetTypeName(uint32_t index);
ScriptValue* Scr_GetValue(uint32_t index);
int32_t Scr_GetInt(uint32_t index);
float Scr_GetFloat(uint32_t index);
void Scr_GetVector(uint32_t index, float* out);
uint32_t Scr_GetConstString(uint32_t index);
const char* Scr_GetString(uint32_t index);
uint32_t Scr_GetOptionalConstString(uint32_t index);
uint32_t Scr_GetConstLowercaseString(uint32_t index);
uint32_t Scr_GetConstIString(uint32_t index);
const char* Scr_GetIString(uint32_t index);
const char* Scr_GetDebugString(uint32_t index);
uint32_t Scr_GetObject(uint32_t index);
uint32_t Scr_GetObjectType(uint32_t index);
uint32_t Scr_GetEntityRef(uint32_t index);
struct XAnimTree;
uint32_t Scr_GetAnim(uint32_t index, const XAnimTree* tree);

// Array walks for builtins, from the newest element.
int Scr_CollectArrayEntities(uint32_t array, int max, uint32_t* ids, int* count, int* stopCount,
                             uint32_t* stopType);
int Scr_CollectArrayObjects(uint32_t array, int max, uint32_t* ids, int* count, bool skipUndefined,
                            int* stopCount, uint32_t* stopType);
int Scr_GetFixedVectorField(uint32_t object, float* out);

void Scr_ClearOutParams();
void Scr_SetEntityField(uint32_t entnum, uint32_t classNum, uint32_t name);
void Scr_SetObjectField(uint32_t object, uint32_t name);
int Scr_SetEntityClassField(uint32_t classNum, uint32_t entnum, int field, ScriptValue* value);
// The game's field reader and writer on a stack of their own, so that the running code's
// values stay untouched. The reader's value comes back with its reference (undefined when it
// pushed none); the writer takes the value's reference when it answers 1, else the value is
// still the caller's.
ScriptValue Scr_ReadGameField(uint32_t classNum, uint32_t entnum, int field);
int Scr_WriteGameField(uint32_t classNum, uint32_t entnum, int field, ScriptValue* value);
