#pragma once
// Script objects and their child variables. An object is named by a 16-bit id; its children
// by 24-bit names (a string id, an object key or an integer key) and live in the pool of the
// parent's id modulo 4, found through a hash on (parent, name). Objects, strings and vectors
// that values name are reference counted; nothing is collected except at level shutdown.
// Server thread only, no locks.

#include <bit>
#include <cstdint>
#include <cstring>

// Value and object type codes.
enum ScriptVarType : uint32_t {
  VAR_UNDEFINED = 0,
  VAR_POINTER = 1,  // an object id
  VAR_STRING = 2,
  VAR_ISTRING = 3,
  VAR_VECTOR = 4,
  VAR_FLOAT = 5,
  VAR_INTEGER = 6,
  VAR_CODEPOS = 7,
  VAR_PRECODEPOS = 8,  // marker without payload
  VAR_FUNCTION = 9,
  VAR_BUILTIN_FUNCTION = 10,
  VAR_BUILTIN_METHOD = 11,
  VAR_STACK = 12,
  VAR_ANIMATION = 13,
  VAR_THREAD = 15,
  VAR_NOTIFY_THREAD = 16,
  VAR_TIME_THREAD = 17,
  VAR_CHILD_THREAD = 18,
  VAR_OBJECT = 19,
  VAR_DEAD_ENTITY = 20,
  VAR_ENTITY = 21,
  VAR_ARRAY = 22,
  VAR_DEAD_THREAD = 23,
  VAR_FREE = 24,
  VAR_TYPE_COUNT = 27,
};

constexpr int SCR_OBJECT_COUNT = 40960;
constexpr int SCR_OBJECT_FREE_LISTS = 4;  // ids 0 to 3 head them and are never handed out
constexpr int SCR_CHILD_POOLS = 4;
constexpr int SCR_CHILD_POOL_SIZE = 64000;  // index 0 heads the pool's free list
constexpr int SCR_CHILD_BUCKETS = 16384;    // per pool
constexpr uint32_t SCR_MAX_OBJECT_REFS = 0x10000;

// Child names.
constexpr uint32_t SCR_OBJECT_KEY_BASE = 0x40000;
constexpr uint32_t SCR_INTEGER_KEY_BASE = 0x4A000;
constexpr uint32_t SCR_INTEGER_KEY_BIAS = 0x800000;
constexpr uint32_t SCR_NAME_MASK = 0xFFFFFF;
constexpr int32_t SCR_MIN_ARRAY_INDEX = -8085504;
constexpr int32_t SCR_MAX_ARRAY_INDEX = 8388607;

// The 8-byte payload of a value.
union ScriptVariableUnion {
  int32_t intValue;
  float floatValue;
  uint32_t stringValue;
  uint32_t pointerValue;  // object id
  const float* vectorValue;
  const char* codePosValue;
  uint32_t animValue;  // u16 animation index, u16 anim tree index
  void* stackValue;
  uint64_t raw;
};
static_assert(sizeof(ScriptVariableUnion) == 8);

// The payload of a 32-bit value with the upper half zero, written in one 8-byte store: a payload
// written as two stores is not forwarded to the 8-byte load that copies the value soon after.
constexpr uint64_t Scr_Raw32(uint32_t bits) { return bits; }
inline uint64_t Scr_RawFloat(float f) { return std::bit_cast<uint32_t>(f); }

// A value with its type: the parameter-stack slot and what builtins and operators take.
struct ScriptValue {
  ScriptVariableUnion u;
  uint32_t type;
};
static_assert(sizeof(ScriptValue) == 16);

// A copy read field by field: a slot written as its payload and its type is not forwarded to
// one 16-byte load of the whole slot.
inline ScriptValue Scr_CopyValue(const ScriptValue& from) {
  ScriptValue v;
  v.u = from.u;
  v.type = from.type;
  return v;
}

struct ScriptObject {
  uint16_t refCount;  // references - 1; while free, the previous record of its free list
  uint16_t data16;    // while free, the next record of its free list
  uint32_t typeWord;  // type in the low byte, data24 above it
};
static_assert(sizeof(ScriptObject) == 8);

struct ScriptChildVariable {
  ScriptVariableUnion value;  // while free, u16 previous and u16 next of the pool's free list
  uint16_t nextInBucket;
  uint8_t type;
  uint8_t nameLow;    // name bits 0-7
  uint16_t nameHigh;  // name bits 8-23
  uint16_t parent;
  uint16_t nextSibling;  // towards older children
  uint16_t prevSibling;  // towards newer children
};
static_assert(sizeof(ScriptChildVariable) == 24);

// Three floats behind a reference count; a value points at the floats.
struct ScriptVectorBlock {
  uint16_t refCount;  // references - 1
  uint8_t pad;
  uint8_t isStatic;  // the byte just before the floats; set for vectors inside loaded byte code
  float v[3];
};
static_assert(sizeof(ScriptVectorBlock) == 16);

// The floats of a vector value: those of a vector in byte code lie at any address.
inline void Scr_ReadVector(const float* v, float* out) {
  memcpy(out, reinterpret_cast<const unsigned char*>(v), 3 * sizeof(float));
}

void Scr_InitVariables();

// Allocation: the type and a count of one reference; the caller sets the data.
uint32_t Scr_AllocObject();
uint32_t Scr_AllocArray();
uint32_t Scr_AllocThread(uint32_t self);
uint32_t Scr_AllocChildThread(uint32_t self, uint32_t parentThread);
uint32_t Scr_AllocThreadInheritingEndons(uint32_t self, uint32_t parentThread);
const float* Scr_AllocVector(const float* v);
uint32_t Scr_AllocStandaloneVariable(int pool);

// Children by name.
uint32_t Scr_FindVariable(uint32_t parent, uint32_t name);
uint32_t Scr_GetVariable(uint32_t parent, uint32_t name);
uint32_t Scr_GetNewVariable(uint32_t parent, uint32_t name);
uint32_t Scr_GetNewVariableAtEnd(uint32_t parent, uint32_t name);
uint32_t Scr_FindArrayVariable(uint32_t parent, int32_t index);
uint32_t Scr_GetArrayVariable(uint32_t parent, int32_t index);
uint32_t Scr_GetNewArrayVariable(uint32_t parent, int32_t index);
uint32_t Scr_GetNewArrayVariableAtEnd(uint32_t parent, int32_t index);
uint32_t Scr_FindObjectVariable(uint32_t parent, uint32_t key);
uint32_t Scr_GetObjectVariable(uint32_t parent, uint32_t key);
uint32_t Scr_GetNewObjectVariable(uint32_t parent, uint32_t key);
uint32_t Scr_GetNewObjectVariableAtEnd(uint32_t parent, uint32_t key);
uint32_t Scr_GetArrayOfVariable(uint32_t parent, uint32_t child);
uint32_t Scr_GetObjectOfVariable(uint32_t parent, uint32_t child);

// Removal.
void Scr_RemoveVariable(uint32_t parent, uint32_t child);
void Scr_RemoveVariableByName(uint32_t parent, uint32_t name);
void Scr_SafeRemoveVariable(uint32_t parent, uint32_t name);
void Scr_RemoveArrayVariable(uint32_t parent, int32_t index);
void Scr_RemoveObjectVariable(uint32_t parent, uint32_t key);
void Scr_RemoveFirstChild(uint32_t parent);
void Scr_ClearVariableValue(int pool, uint32_t child);
void Scr_FreeChildValue(int pool, uint32_t child);

// References. A reference past SCR_MAX_OBJECT_REFS to an object or a vector is fatal.
void Scr_AddRefToObject(uint32_t id);
void Scr_RemoveRefToObject(uint32_t id);
void Scr_RemoveRefToEmptyObject(uint32_t id);
void Scr_ClearObject(uint32_t id);
void Scr_ClearObjectInternal(uint32_t id);
void Scr_AddRefToValue(uint32_t type, ScriptVariableUnion value);
void Scr_RemoveRefToValue(uint32_t type, ScriptVariableUnion value);
void Scr_AddRefToVector(const float* v);
void Scr_RemoveRefToVector(const float* v);

// Accessors.
uint32_t Scr_GetObjectTypeById(uint32_t id);
uint32_t Scr_GetObjectData16(uint32_t id);
uint32_t Scr_GetArraySize(uint32_t id);
uint32_t Scr_GetObjectData24(uint32_t id);
uint32_t Scr_GetObjectRefCount(uint32_t id);  // references - 1
uint32_t Scr_GetParentThread(uint32_t id);
uint32_t Scr_GetTopThread(uint32_t id);
bool Scr_IsFieldObject(uint32_t id);  // type below VAR_ARRAY
uint32_t Scr_GetFirstChild(uint32_t id);
uint32_t Scr_GetLastChild(uint32_t id);
uint32_t Scr_GetNextSibling(uint32_t parent, uint32_t child);
uint32_t Scr_GetPrevSibling(uint32_t parent, uint32_t child);
ScriptVariableUnion Scr_GetChildValue(uint32_t parent, uint32_t child);
uint32_t Scr_GetChildType(uint32_t parent, uint32_t child);
uint32_t Scr_GetChildName(uint32_t parent, uint32_t child);
uint32_t Scr_GetChildObjectKey(uint32_t parent, uint32_t child);
ScriptChildVariable* Scr_GetChild(int pool, uint32_t child);
inline bool Scr_IsValidArrayIndex(int32_t index) { return index >= SCR_MIN_ARRAY_INDEX && index <= SCR_MAX_ARRAY_INDEX; }
ScriptValue Scr_GetKeyValueOfName(uint32_t name);
inline uint32_t Scr_ArrayIndexName(int32_t index) {
  return (static_cast<uint32_t>(index) + SCR_INTEGER_KEY_BIAS) & SCR_NAME_MASK;
}
inline int Scr_PoolOf(uint32_t id) { return static_cast<int>(id & (SCR_CHILD_POOLS - 1)); }

// Thread state changes.
void Scr_SetNotifyThread(uint32_t id, uint32_t stringValue);
void Scr_SetTimeThread(uint32_t id, uint32_t time);
void Scr_SetThreadRunning(uint32_t id);
void Scr_ClearNotifyThread(uint32_t id);
void Scr_KillThread(uint32_t id);
bool Scr_IsThreadAlive(uint32_t id);
void Scr_SetThreadSelfToLevel(uint32_t id);
void Scr_TerminateThreadObject(uint32_t thread);

// What is in use, for balance checks: objects (heads not counted), children of a pool, vector
// blocks.
uint32_t Scr_GetObjectCount();
uint32_t Scr_GetChildCount(int pool);
uint32_t Scr_GetVectorCount();
