/*
 * Writes the script VM's object graph to a memory file and rebuilds it. Saving first numbers the
 * objects reachable from the game variable and, for a full state, from the VM's roots and thread
 * tables; the records then name objects by number. Restoring makes an object for each number,
 * reads the records, lets Checker test the result, and only then hands the roots to the VM. A
 * refusal throws, and Scr_DiscardRestore takes back what was read. Both sides share s_save and the
 * number map, so they cannot overlap; Scr_RestoreFinish ends a restore and drops its references.
 */
#include "script/scr_save.h"

#include <cstring>
#include <initializer_list>

#include "anim/xanim.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "script/scr_animtree.h"
#include "script/scr_class.h"
#include "script/scr_memtree.h"
#include "script/scr_opcodes.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_verify.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t SCR_MAX_SAVE_NUMBER = SCR_OBJECT_COUNT - 1;
constexpr int SCR_RESTORE_STRING_USAGE = 15;
// Tags of an array key, in the low three bits of its first byte. Only the object key uses the
// upper five bits as well, for a ring code, so the reader wants the other tags as the whole byte.
// The values are part of the stream: changing one makes existing states unreadable.
constexpr uint8_t SCR_KEY_ZERO = 0;
constexpr uint8_t SCR_KEY_I8 = 1;
constexpr uint8_t SCR_KEY_I16 = 2;
constexpr uint8_t SCR_KEY_I32 = 3;
constexpr uint8_t SCR_KEY_STRING = 4;
constexpr uint8_t SCR_KEY_OBJECT = 5;
constexpr uint8_t SCR_ENTITY_RECORD = VAR_ENTITY * 8;

struct SaveGlobals {
  ScriptSaveRing ring;
  uint32_t visited;
  uint32_t count;   // N of the stream being restored
  uint32_t stacks;  // saved stacks read, to be found again where the tables keep them
  uint32_t units;   // memory-tree units the restore may still take
};

SaveGlobals s_save;
ScriptSaveIdMap& s_map = g_scrSaveIdMap;

// One name field carries three kinds of array key, told apart by range: string ids below
// SCR_OBJECT_KEY_BASE, object ids offset by it, and integers from SCR_INTEGER_KEY_BASE on.
bool Scr_IsObjectKey(uint32_t name) { return name >= SCR_OBJECT_KEY_BASE && name < SCR_INTEGER_KEY_BASE; }
uint32_t Scr_ChildObject(uint32_t parent, uint32_t child) { return Scr_GetChildValue(parent, child).pointerValue; }

// Numbering

void Scr_Number(uint32_t id) {
  // The test on forward gives an object one number however often it is met, which ends the walk on
  // objects that refer to each other. forward maps id to number for writing; back maps number to
  // id and doubles as the work list of Scr_NumberReachable.
  if (!id || s_map.forward[id]) return;
  s_map.count++;
  s_map.forward[id] = s_map.count;
  s_map.back[s_map.count] = static_cast<uint16_t>(id);
}

// A stack is no object and gets no number; what it refers to does: its thread, and the objects
// among its values. One missed here would be written as number 0 by Scr_WriteRef.
void Scr_NumberStack(ScriptSavedStack* stack) {
  Scr_Number(stack->threadId);
  const ScriptStackEntry* entries = Scr_StackEntries(stack);
  for (uint32_t i = 0; i < stack->count; i++) {
    const ScriptValue v = Scr_GetEntry(entries[i]);
    if (v.type == VAR_POINTER) Scr_Number(v.u.pointerValue);
    if (v.type == VAR_STACK) Scr_NumberStack(static_cast<ScriptSavedStack*>(v.u.stackValue));
  }
}

void Scr_NumberChildValue(uint32_t parent, uint32_t child) {
  const uint32_t type = Scr_GetChildType(parent, child);
  if (type == VAR_POINTER) Scr_Number(Scr_ChildObject(parent, child));
  if (type == VAR_STACK) Scr_NumberStack(static_cast<ScriptSavedStack*>(Scr_GetChildValue(parent, child).stackValue));
}

// Numbers what one object refers to: its children, the object keys of an array, and the references
// in its own data. data16 holds what a thread runs on or belongs to or, for a removed entity, the
// next one on the list; a child thread also keeps its parent thread in data24. The children are
// walked last to first, as Scr_WriteObject does.
void Scr_Visit(uint32_t id) {
  const bool array = Scr_GetObjectTypeById(id) == VAR_ARRAY;
  for (uint32_t c = Scr_GetLastChild(id); c; c = Scr_GetPrevSibling(id, c)) {
    if (array && Scr_IsObjectKey(Scr_GetChildName(id, c))) Scr_Number(Scr_GetChildObjectKey(id, c));
    Scr_NumberChildValue(id, c);
  }
  const uint32_t type = Scr_GetObjectTypeById(id);
  if ((type >= VAR_THREAD && type <= VAR_CHILD_THREAD) || type == VAR_DEAD_ENTITY) Scr_Number(Scr_GetObjectData16(id));
  if (type == VAR_CHILD_THREAD) Scr_Number(Scr_GetObjectData24(id) & 0xFFFF);
}

// Breadth first: visited chases count through back, and each visit may append. It starts where the
// last call stopped, so Scr_SaveGetId can add one more object later and only the newly reached
// ones are visited.
void Scr_NumberReachable() {
  while (s_save.visited < s_map.count) Scr_Visit(s_map.back[++s_save.visited]);
}

// The objects the thread tables hold, without the tables themselves.
void Scr_NumberTableContents() {
  const ScriptVmState& vm = g_scrVm;
  for (uint32_t e = Scr_GetLastChild(vm.timeArrayId); e; e = Scr_GetPrevSibling(vm.timeArrayId, e)) {
    const uint32_t list = Scr_ChildObject(vm.timeArrayId, e);
    for (uint32_t c = Scr_GetLastChild(list); c; c = Scr_GetPrevSibling(list, c)) {
      if (Scr_IsObjectKey(Scr_GetChildName(list, c))) Scr_Number(Scr_GetChildObjectKey(list, c));
      Scr_NumberChildValue(list, c);
    }
  }
  for (uint32_t e = Scr_GetLastChild(vm.endonArrayId); e; e = Scr_GetPrevSibling(vm.endonArrayId, e)) {
    const uint32_t owned = Scr_ChildObject(vm.endonArrayId, e);
    for (uint32_t c = Scr_GetLastChild(owned); c; c = Scr_GetPrevSibling(owned, c)) {
      Scr_Number(Scr_GetChildObjectKey(owned, c));
      Scr_NumberChildValue(owned, c);
    }
  }
  for (uint32_t e = Scr_GetLastChild(vm.notifyArrayId); e; e = Scr_GetPrevSibling(vm.notifyArrayId, e)) {
    const uint32_t perObject = Scr_ChildObject(vm.notifyArrayId, e);
    for (uint32_t s = Scr_GetLastChild(perObject); s; s = Scr_GetPrevSibling(perObject, s)) {
      const uint32_t list = Scr_ChildObject(perObject, s);
      for (uint32_t c = Scr_GetLastChild(list); c; c = Scr_GetPrevSibling(list, c)) {
        const uint32_t reg = Scr_GetChildObjectKey(list, c);
        Scr_Number(reg);
        // A registration with a stack is a waiting thread. One without is an end-on: its owner's
        // top thread may be parked, in which case the stack lies in the waiting table and is
        // numbered from here.
        if (Scr_GetChildType(list, c) == VAR_STACK) {
          Scr_NumberChildValue(list, c);
          continue;
        }
        const uint32_t top = Scr_GetTopThread(Scr_GetObjectData16(reg));
        const uint32_t parked = Scr_FindObjectVariable(vm.waitingStackArrayId, top);
        if (parked) Scr_NumberChildValue(vm.waitingStackArrayId, parked);
      }
    }
  }
}

// Writing

void Scr_WriteU8(MemFile* f, uint32_t v) {
  const uint8_t b = static_cast<uint8_t>(v);
  MemFile_WriteData(f, 1, &b);
}
void Scr_WriteU16(MemFile* f, uint32_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  MemFile_WriteData(f, 2, b);
}
void Scr_WriteU32(MemFile* f, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  MemFile_WriteData(f, 4, b);
}

// The tag takes the low three bits and a ring code the upper five. Right after number 7, number 8
// is code 1, and with tag 1 the byte is 1 * 8 + 1 = 9. Code 32 would need 256, so from there on,
// as for code 0, the bare tag is written and the number follows in 16 bits; a first byte below 8
// tells the reader so.
void Scr_WriteRef(MemFile* f, uint32_t id, uint32_t tag) {
  const uint32_t n = id ? s_map.forward[id] : 0;
  const uint32_t code = Scr_SaveRingCode(s_save.ring, n);
  if (code >= 1 && code <= 31) {
    Scr_WriteU8(f, code * 8 + tag);
  } else {
    Scr_WriteU8(f, tag);
    Scr_WriteU16(f, n);
  }
  // Recorded for both forms, since the reader records each number too: one missed entry would
  // shift the codes that follow.
  Scr_SaveRingRecord(&s_save.ring, n);
}

uint32_t Scr_CodeOffset(const char* pos) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(pos) - Scr_GetProgramBase());
}

// Low three bits of zero mean a type in the upper five with its payload after it; tag 1 means an
// object reference. Scr_ReadValue reads each payload with the same width and order, so a change
// here needs one there. Types without a case, such as an undefined value or a call marker, are the
// type byte alone.
void Scr_WriteValue(MemFile* f, uint32_t type, ScriptVariableUnion u) {
  if (type == VAR_POINTER) {
    Scr_WriteRef(f, u.pointerValue, 1);
    return;
  }
  Scr_WriteU8(f, type * 8);
  switch (type) {
    case VAR_STRING:
    case VAR_ISTRING:
      MemFile_WriteCString(f, SL_ConvertToString(u.stringValue));
      break;
    case VAR_VECTOR:
      MemFile_WriteData(f, 12, u.vectorValue);
      break;
    case VAR_FLOAT:
    case VAR_INTEGER:
    case VAR_BUILTIN_FUNCTION:
    case VAR_BUILTIN_METHOD:
    case VAR_ANIMATION:
      Scr_WriteU32(f, static_cast<uint32_t>(u.intValue));
      break;
    case VAR_CODEPOS:
    case VAR_FUNCTION:
      Scr_WriteU32(f, Scr_CodeOffset(u.codePosValue));
      break;
    case VAR_STACK: {
      auto* stack = static_cast<ScriptSavedStack*>(u.stackValue);
      Scr_WriteU16(f, stack->count);
      Scr_WriteU32(f, Scr_CodeOffset(stack->pos));
      Scr_WriteRef(f, stack->threadId, 0);
      Scr_WriteU8(f, stack->time);
      const ScriptStackEntry* entries = Scr_StackEntries(stack);
      for (uint32_t i = 0; i < stack->count; i++) {
        const ScriptValue v = Scr_GetEntry(entries[i]);
        Scr_WriteValue(f, v.type, v.u);
      }
      break;
    }
    default:
      break;
  }
}

// A plain name is 24 bits, low byte first: 0x012345 goes out as 0x45 and then 0x0123. An array
// name is turned back into its key, because it can contain a string or object id of the running
// VM. Integers take the shortest form: 200 does not fit -128 to 127 and becomes tag 2 with two
// bytes.
void Scr_WriteName(MemFile* f, uint32_t parent, uint32_t child, bool array) {
  const uint32_t name = Scr_GetChildName(parent, child);
  if (!array) {
    Scr_WriteU8(f, name);
    Scr_WriteU16(f, name >> 8);
    return;
  }
  const ScriptValue key = Scr_GetKeyValueOfName(name);
  if (key.type == VAR_POINTER) {
    Scr_WriteRef(f, key.u.pointerValue, SCR_KEY_OBJECT);
  } else if (key.type == VAR_STRING) {
    Scr_WriteU8(f, SCR_KEY_STRING);
    MemFile_WriteCString(f, SL_ConvertToString(key.u.stringValue));
  } else {
    const int32_t i = key.u.intValue;
    if (i == 0) {
      Scr_WriteU8(f, SCR_KEY_ZERO);
    } else if (i >= -128 && i <= 127) {
      Scr_WriteU8(f, SCR_KEY_I8);
      Scr_WriteU8(f, static_cast<uint32_t>(i));
    } else if (i >= -32768 && i <= 32767) {
      Scr_WriteU8(f, SCR_KEY_I16);
      Scr_WriteU16(f, static_cast<uint32_t>(i));
    } else {
      Scr_WriteU8(f, SCR_KEY_I32);
      Scr_WriteU32(f, static_cast<uint32_t>(i));
    }
  }
}

// Tags 1 to 5 stand for the four thread kinds and the removed entity, whose data16 is a reference
// and shares the byte with the tag; kTypes in Scr_ReadObject lists them in the same order. Other
// objects have tag 0. What data24 holds depends on the type: a notify string, a time, a parent
// thread or an entity's class.
void Scr_WriteObject(MemFile* f, uint32_t id) {
  const uint32_t type = Scr_GetObjectTypeById(id);
  const uint32_t data16 = Scr_GetObjectData16(id);
  const uint32_t data24 = Scr_GetObjectData24(id);
  switch (type) {
    case VAR_THREAD:
      Scr_WriteRef(f, data16, 1);
      break;
    case VAR_NOTIFY_THREAD:
      Scr_WriteRef(f, data16, 2);
      MemFile_WriteCString(f, data24 ? SL_ConvertToString(data24) : nullptr);
      break;
    case VAR_TIME_THREAD:
      Scr_WriteRef(f, data16, 3);
      Scr_WriteU32(f, data24);
      break;
    case VAR_CHILD_THREAD:
      Scr_WriteRef(f, data16, 4);
      Scr_WriteRef(f, data24 & 0xFFFF, 0);
      break;
    case VAR_DEAD_ENTITY:
      Scr_WriteRef(f, data16, 5);
      break;
    case VAR_ENTITY:
      Scr_WriteU8(f, SCR_ENTITY_RECORD);
      Scr_WriteU16(f, data16);
      Scr_WriteU16(f, data24);
      break;
    default:
      Scr_WriteU8(f, type * 8);
      break;
  }
  uint32_t children = 0;
  for (uint32_t c = Scr_GetFirstChild(id); c; c = Scr_GetNextSibling(id, c)) children++;
  Scr_WriteU16(f, children);
  const bool array = type == VAR_ARRAY;
  for (uint32_t c = Scr_GetLastChild(id); c; c = Scr_GetPrevSibling(id, c)) {
    Scr_WriteValue(f, Scr_GetChildType(id, c), Scr_GetChildValue(id, c));
    Scr_WriteName(f, id, c, array);
  }
}

// Reading

// Room a restore leaves the running level: a state that needs more is refused, since the pools,
// the string table and the memory tree are fatal when they run out.
constexpr uint32_t SCR_RESTORE_SPARE_OBJECTS = 256;
constexpr uint32_t SCR_RESTORE_SPARE_CHILDREN = 1024;
constexpr uint32_t SCR_RESTORE_SPARE_STRINGS = 1024;
constexpr uint32_t SCR_RESTORE_SPARE_UNITS = MT_UNIT_COUNT / 8;
// References a restore adds to one object or string stay below what the counts hold.
constexpr uint32_t SCR_RESTORE_MAX_REFS = 0xF000;

// A stack read but not kept: its values, its thread reference and its block go.
void Scr_FreeRestoredStack(ScriptSavedStack* stack) {
  ScriptStackEntry* e = Scr_StackEntries(stack);
  for (uint32_t i = 0; i < stack->count; i++) {
    const ScriptValue v = Scr_GetEntry(e[i]);
    Scr_RemoveRefToValue(v.type, v.u);
  }
  if (stack->threadId) Scr_RemoveRefToObject(stack->threadId);
  MT_Free(stack, stack->size);
}

void Scr_ReleaseRestoredValue(const ScriptValue& v) {
  if (v.type == VAR_STACK) {
    Scr_FreeRestoredStack(static_cast<ScriptSavedStack*>(v.u.stackValue));
  } else {
    Scr_RemoveRefToValue(v.type, v.u);
  }
}

[[noreturn]] void Scr_RestoreFail(const char* reason) {
  // Com_Error leaves by throwing ComErrorJump, so a caller with a value in hand that no object
  // holds yet must release it first or catch the jump. The second call backs up [[noreturn]]:
  // control must not come back.
  Com_Error(ERR_DROP, "\x1fscript state refused: %s", reason);
  Sys_Error("script state refused: %s", reason);
}

uint32_t Scr_ReadU8(MemFile* f) {
  uint8_t b;
  MemFile_ReadData(f, 1, &b);
  return b;
}
uint32_t Scr_ReadU16(MemFile* f) {
  uint8_t b[2];
  MemFile_ReadData(f, 2, b);
  return b[0] | static_cast<uint32_t>(b[1]) << 8;
}
uint32_t Scr_ReadU32(MemFile* f) {
  uint8_t b[4];
  MemFile_ReadData(f, 4, b);
  return b[0] | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Memory-tree units for a block of that size, from what the restore may still take.
void Scr_TakeRestoreUnits(size_t size) {
  // Blocks are powers of two in units: a size class of 3 takes 8. The budget only falls, as a
  // block freed during the restore is not given back to it, so the check errs towards refusing.
  const uint32_t units = 1u << MT_GetSize(static_cast<int>(size), MT_TYPE_FREE_QUERY);
  if (units > s_save.units) Scr_RestoreFail("more script memory than the host has free");
  s_save.units -= units;
}

constexpr const char* SCR_NO_CHILD_ROOM = "more script variables than the host has room for";

bool Scr_HasChildRoom(int pool) {
  return Scr_GetChildCount(pool) + SCR_RESTORE_SPARE_CHILDREN < SCR_CHILD_POOL_SIZE - 1;
}

void Scr_CheckChildRoom(uint32_t parent) {
  if (!Scr_HasChildRoom(Scr_PoolOf(parent))) Scr_RestoreFail(SCR_NO_CHILD_ROOM);
}

// Undoes Scr_WriteRef. Byte 9 is code 1: slot pos + (1 + 1) / 2, the newest entry, plus 1 % 2, so
// 7 becomes 8. Odd codes mean the entry plus one, even codes the entry itself. The ring can yield
// count + 1, so the bound is tested for both forms, before the number is recorded or used as an
// index.
uint32_t Scr_ReadRefNumber(MemFile* f, uint32_t byte) {
  uint32_t n;
  if (byte < 8) {
    n = Scr_ReadU16(f);
  } else {
    const uint32_t code = byte / 8;
    n = s_save.ring.entries[(s_save.ring.pos + (code + 1) / 2) % SCR_SAVE_RING_SIZE] + code % 2;
  }
  if (n > s_save.count) Scr_RestoreFail("a save number beyond the object count");
  Scr_SaveRingRecord(&s_save.ring, n);
  return n;
}

// The object of a save number, made when it is new; it holds the restore's reference. Its data
// is cleared, so that a refusal half-way through a record releases nothing it does not hold.
uint32_t Scr_RestoreObject(uint32_t n) {
  if (!n) return 0;
  // Records refer forward: if record 1 names number 5, object 5 is made here, and record 5 finds
  // and fills it later. An object is thus made once, whichever comes first.
  if (!s_map.back[n]) {
    const uint32_t id = Scr_AllocObject();
    Scr_Object(id).data16 = 0;
    Scr_SetObjectData24(id, 0);
    s_map.back[n] = static_cast<uint16_t>(id);
  }
  return s_map.back[n];
}

void Scr_AddRestoreRef(uint32_t id) {
  if (Scr_Object(id).refCount >= SCR_RESTORE_MAX_REFS) Scr_RestoreFail("an object is referred to too often");
  Scr_AddRefToObject(id);
}

// A reference read: the object gains one reference.
uint32_t Scr_TakeRef(MemFile* f, uint32_t byte) {
  // The restore's own reference from Scr_RestoreObject is separate from the one added here, which
  // belongs to the field that will hold the id; whoever stores it must see that a refusal releases
  // it.
  const uint32_t id = Scr_RestoreObject(Scr_ReadRefNumber(f, byte));
  if (id) Scr_AddRestoreRef(id);
  return id;
}

const uint8_t* Scr_ReadCodePosition(MemFile* f) {
  const uint32_t offset = Scr_ReadU32(f);
  // Bounds only, so that the byte can be read. Whether code can start or resume there is checked
  // later: by Scr_IsLoadedFunctionStart for function values, by Checker::CheckFrame for frames
  // that resume.
  if (offset >= Scr_GetProgramSize()) Scr_RestoreFail("a code position outside the program region");
  return Scr_GetProgramBase() + offset;
}

uint32_t Scr_StringRefCount(uint32_t id) {
  return static_cast<const ScriptString*>(MT_IndexToAddress(id))->head & 0xFFFF;
}

// A text interned again; a missing text gives 0 where allowed.
uint32_t Scr_InternRestoredText(const char* text) {
  if (SL_GetStringCount() + SCR_RESTORE_SPARE_STRINGS >= SL_MAX_STRING_COUNT) {
    Scr_RestoreFail("more script strings than the host has room for");
  }
  Scr_TakeRestoreUnits(strlen(text) + 1 + sizeof(ScriptString));
  const uint32_t id = SL_GetStringOfType(text, 0, SCR_RESTORE_STRING_USAGE);
  if (Scr_StringRefCount(id) >= SCR_RESTORE_MAX_REFS) {
    SL_RemoveRefToString(id);
    Scr_RestoreFail("a string is referred to too often");
  }
  return id;
}

uint32_t Scr_ReadString(MemFile* f) {
  const char* text = MemFile_ReadCString(f);
  if (!text) Scr_RestoreFail("a string without its text");
  return Scr_InternRestoredText(text);
}

// An animation names a node of a built anim tree of the game's set.
bool Scr_IsBuiltAnimation(uint32_t anim) {
  // The upper 16 bits pick the tree and the lower 16 the node: 0x00020005 is node 5 of tree 2,
  // accepted when that tree's size is above 5.
  const XAnimSet* set = Scr_GetGameAnimTree(anim >> 16);
  return set && (anim & 0xFFFF) < set->size;
}

// Values and stacks read each other; inStack refuses a stack within a stack, which bounds the
// recursion at one level.
ScriptValue Scr_ReadValue(MemFile* f, bool inStack);

ScriptSavedStack* Scr_ReadStack(MemFile* f) {
  const uint32_t count = Scr_ReadU16(f);
  // The saved values must leave room on the VM's stack for a frame of the largest height. This
  // test and the position come before the allocation, so a refusal there has nothing to free.
  if (count + SCR_MAX_FRAME_HEIGHT + 2 >= SCR_VM_STACK_SIZE) Scr_RestoreFail("a waiting thread's stack is too deep");
  const uint8_t* pos = Scr_ReadCodePosition(f);
  const int size = Scr_SavedStackSize(count);
  Scr_TakeRestoreUnits(static_cast<size_t>(size));
  auto* stack = static_cast<ScriptSavedStack*>(MT_Alloc(size, MT_TYPE_THREAD_STACK));
  stack->pos = reinterpret_cast<const char*>(pos);
  stack->count = 0;
  stack->size = static_cast<uint16_t>(size);
  stack->threadId = 0;
  stack->time = 0;
  // The block is complete at every point, so that an error frees what was read.
  struct Guard {
    ScriptSavedStack* stack;
    bool done = false;
    ~Guard() {
      if (!done) Scr_FreeRestoredStack(stack);
    }
  } guard{stack};
  stack->threadId = static_cast<uint16_t>(Scr_TakeRef(f, Scr_ReadU8(f)));
  stack->time = static_cast<uint8_t>(Scr_ReadU8(f));
  ScriptStackEntry* entries = Scr_StackEntries(stack);
  for (uint32_t i = 0; i < count; i++) {
    const ScriptValue v = Scr_ReadValue(f, true);
    Scr_SetEntry(&entries[i], v.type, v.u);
    // Raised after the entry is set: if reading entry 3 throws, count is 3 and the guard frees
    // entries 0 to 2.
    stack->count = static_cast<uint16_t>(i + 1);
  }
  guard.done = true;
  return stack;
}

ScriptValue Scr_ReadValue(MemFile* f, bool inStack) {
  ScriptValue v{};
  const uint32_t byte = Scr_ReadU8(f);
  if (byte & 7) {
    if ((byte & 7) != 1) Scr_RestoreFail("a value of an unknown kind");
    v.type = VAR_POINTER;
    v.u.pointerValue = Scr_TakeRef(f, byte);
    // Object 0 heads a free list: a value naming it would corrupt the object store.
    if (!v.u.pointerValue) Scr_RestoreFail("an object value of no object");
    return v;
  }
  v.type = byte / 8;
  switch (v.type) {
    case VAR_UNDEFINED:
      break;
    case VAR_STRING:
    case VAR_ISTRING:
      v.u.stringValue = Scr_ReadString(f);
      break;
    case VAR_VECTOR: {
      float xyz[3];
      MemFile_ReadData(f, sizeof(xyz), xyz);
      Scr_TakeRestoreUnits(MT_UNIT_SIZE);
      v.u.vectorValue = Scr_AllocVector(xyz);
      break;
    }
    case VAR_FLOAT:
    case VAR_INTEGER:
      v.u.intValue = static_cast<int32_t>(Scr_ReadU32(f));
      break;
    case VAR_BUILTIN_FUNCTION:
    case VAR_BUILTIN_METHOD: {
      const uint32_t id = Scr_ReadU32(f);
      const bool known = v.type == VAR_BUILTIN_FUNCTION ? Scr_GetBuiltinFunction(id) != nullptr
                                                        : Scr_GetBuiltinMethod(id) != nullptr;
      if (!known) Scr_RestoreFail("a builtin that is not registered");
      v.u.intValue = static_cast<int32_t>(id);
      break;
    }
    case VAR_ANIMATION:
      v.u.intValue = static_cast<int32_t>(Scr_ReadU32(f));
      if (!Scr_IsBuiltAnimation(static_cast<uint32_t>(v.u.intValue))) Scr_RestoreFail("an animation of no built anim tree");
      break;
    case VAR_FUNCTION: {
      const uint8_t* pos = Scr_ReadCodePosition(f);
      if (!Scr_IsLoadedFunctionStart(pos)) Scr_RestoreFail("a function value that is no loaded function");
      v.u.codePosValue = reinterpret_cast<const char*>(pos);
      break;
    }
    case VAR_CODEPOS:
      // Frame boundaries of saved stacks only; checked with their stack.
      if (!inStack) Scr_RestoreFail("a code position outside a waiting thread's stack");
      v.u.codePosValue = reinterpret_cast<const char*>(Scr_ReadCodePosition(f));
      break;
    case VAR_PRECODEPOS:
      if (!inStack) Scr_RestoreFail("a call marker outside a waiting thread's stack");
      break;
    case VAR_STACK:
      if (inStack) Scr_RestoreFail("a stack inside a stack");
      v.u.stackValue = Scr_ReadStack(f);
      // Counted so that Checker can tell whether each stack read turns up in a thread table. One
      // kept anywhere else would leave the counts unequal.
      s_save.stacks++;
      break;
    default:
      Scr_RestoreFail("a value of an unknown type");
  }
  return v;
}

// Returns the name that Scr_GetVariable takes. For a string or object key it also carries a
// reference, which the caller must drop once the array has its own.
uint32_t Scr_ReadName(MemFile* f, bool array) {
  if (!array) {
    const uint32_t low = Scr_ReadU8(f);
    return low | Scr_ReadU16(f) << 8;
  }
  const uint32_t byte = Scr_ReadU8(f);
  switch (byte & 7) {
    case SCR_KEY_ZERO:
      // The switch looks at three bits, but a key that is no object has nothing in the upper five:
      // byte 8 lands here and is refused, where 0 is index 0.
      if (byte) break;
      return Scr_ArrayIndexName(0);
    case SCR_KEY_I8:
      if (byte != SCR_KEY_I8) break;
      return Scr_ArrayIndexName(static_cast<int8_t>(Scr_ReadU8(f)));
    case SCR_KEY_I16:
      if (byte != SCR_KEY_I16) break;
      return Scr_ArrayIndexName(static_cast<int16_t>(Scr_ReadU16(f)));
    case SCR_KEY_I32: {
      if (byte != SCR_KEY_I32) break;
      const int32_t i = static_cast<int32_t>(Scr_ReadU32(f));
      if (!Scr_IsValidArrayIndex(i)) Scr_RestoreFail("an array key out of range");
      return Scr_ArrayIndexName(i);
    }
    case SCR_KEY_STRING:
      if (byte != SCR_KEY_STRING) break;
      return Scr_ReadString(f);
    case SCR_KEY_OBJECT: {
      const uint32_t id = Scr_TakeRef(f, byte);
      if (!id) Scr_RestoreFail("an object key of no object");
      return id + SCR_OBJECT_KEY_BASE;
    }
    default:
      break;
  }
  Scr_RestoreFail("an array key of an unknown kind");
}

// Entity objects are read as plain objects and become entities once the whole state is
// accepted: until then, losing a reference must not touch the running level's entity arrays.
uint8_t s_entityRecords[SCR_OBJECT_COUNT];

void Scr_ReadObject(MemFile* f, uint32_t n) {
  const uint32_t id = Scr_RestoreObject(n);
  const uint32_t byte = Scr_ReadU8(f);
  const uint32_t tag = byte & 7;
  if (tag) {
    static constexpr uint32_t kTypes[] = {0, VAR_THREAD, VAR_NOTIFY_THREAD, VAR_TIME_THREAD, VAR_CHILD_THREAD,
                                          VAR_DEAD_ENTITY};
    if (tag > 5) Scr_RestoreFail("an object of an unknown kind");
    const uint32_t data16 = Scr_TakeRef(f, byte);
    Scr_Object(id).data16 = static_cast<uint16_t>(data16);
    // Set before the remaining reads: Scr_DiscardRestore goes by the type to find the reference in
    // data16, so a refusal from here on still releases it.
    Scr_SetObjectType(id, kTypes[tag]);
    if (tag == 2) {
      const char* text = MemFile_ReadCString(f);
      Scr_SetObjectData24(id, text ? Scr_InternRestoredText(text) : 0);
    } else if (tag == 3) {
      const uint32_t time = Scr_ReadU32(f);
      if (time > SCR_TIME_MASK) Scr_RestoreFail("a time beyond 24 bits");
      Scr_SetObjectData24(id, time);
    } else if (tag == 4) {
      const uint32_t parent = Scr_TakeRef(f, Scr_ReadU8(f));
      Scr_SetObjectData24(id, parent);
    }
  } else {
    const uint32_t type = byte / 8;
    if (type != VAR_OBJECT && type != VAR_ENTITY && type != VAR_ARRAY && type != VAR_DEAD_THREAD) {
      Scr_RestoreFail("an object of an unknown type");
    }
    if (type == VAR_ENTITY) {
      // The object keeps the type it was made with, so this flag is what Checker goes by until
      // Scr_RestoreState sets VAR_ENTITY.
      s_entityRecords[id] = 1;
      Scr_Object(id).data16 = static_cast<uint16_t>(Scr_ReadU16(f));
      const uint32_t classNum = Scr_ReadU16(f);
      // Checked here because Checker::CheckObject adds the class to SCR_ROOT_ENTITIES to index the
      // roots.
      if (classNum >= SCR_CLASS_COUNT) Scr_RestoreFail("an entity of no class");
      Scr_SetObjectData24(id, classNum);
    } else {
      Scr_SetObjectType(id, type);
    }
  }
  const uint32_t children = Scr_ReadU16(f);
  const bool array = Scr_GetObjectTypeById(id) == VAR_ARRAY;
  for (uint32_t i = 0; i < children; i++) {
    Scr_CheckChildRoom(id);
    const ScriptValue v = Scr_ReadValue(f, false);
    uint32_t name;
    // The value belongs to nothing until the name gives it a place, so it has to be released here;
    // Scr_DiscardRestore could not find it.
    try {
      name = Scr_ReadName(f, array);
    } catch (const ComErrorJump&) {
      Scr_ReleaseRestoredValue(v);
      throw;
    }
    const uint32_t child = Scr_GetVariable(id, name);
    if (array) {
      // The element took its own reference of the key.
      const ScriptValue key = Scr_GetKeyValueOfName(name);
      Scr_RemoveRefToValue(key.type, key.u);
    }
    // A name given twice: the later value holds.
    ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(id), child);
    const ScriptValue old = {c->value, c->type};
    c->type = static_cast<uint8_t>(v.type);
    c->value = v.u;
    // The replaced stack was counted when it was read, but Checker will not find it, so the count
    // goes down: two stacks under one name leave one.
    if (old.type == VAR_STACK) s_save.stacks--;
    Scr_ReleaseRestoredValue(old);
  }
}

// Checking what the VM will run

constexpr uint8_t SCR_SEEN_FRAME = 1;    // the thread of a frame on a saved stack
constexpr uint8_t SCR_SEEN_ENDON = 2;    // an end-on registration of a notify list
constexpr uint8_t SCR_SEEN_REMOVED = 4;  // on the removed-entity list
constexpr uint8_t SCR_SEEN_OPEN = 8;     // an array on the path of the cycle walk
constexpr uint8_t SCR_SEEN_DONE = 16;    // an array the cycle walk has finished

// Positions in the roots array. Scr_SaveState lists the roots in this order and Scr_RestoreState
// reads them back in it, so a reordering changes the stream. With six classes the entity arrays
// take 3 to 8, and the time table is 9.
enum ScriptSaveRoot {
  SCR_ROOT_LEVEL,
  SCR_ROOT_GLOBAL,
  SCR_ROOT_REMOVED,
  SCR_ROOT_ENTITIES,  // six, one per class
  SCR_ROOT_TIME = SCR_ROOT_ENTITIES + SCR_CLASS_COUNT,
  SCR_ROOT_ENDON,
  SCR_ROOT_NOTIFY,
  SCR_ROOT_WAITING,
};
static_assert(SCR_ROOT_WAITING + 1 == SCR_SAVE_ROOT_COUNT);

// Tests a restored state as a whole, after reading, because references may point forward. It
// changes no object: its results are seen, stacks and the first error. The order inside Run
// matters, since the object checks rest on the marks that the table checks leave.
struct Checker {
  const char* error = nullptr;
  uint8_t* seen;          // SCR_SEEN_* by object id
  const uint32_t* roots;  // null for a state without the VM's tables
  uint32_t stacks = 0;    // saved stacks found where the tables keep them

  bool Fail(const char* what) {
    if (!error) error = what;
    return false;
  }

  static bool IsType(uint32_t id, uint32_t type) { return id && Scr_GetObjectTypeById(id) == type; }
  static bool IsEntity(uint32_t id) { return s_entityRecords[id] != 0; }
  static bool IsThreadObject(uint32_t id) {
    const uint32_t type = Scr_GetObjectTypeById(id);
    return type >= VAR_THREAD && type <= VAR_CHILD_THREAD;
  }
  // A container of the tables: an array that only its table refers to (the restore holds the
  // other reference), so that nothing else can change it or reach it twice.
  static bool IsOwnedArray(uint32_t id) { return IsType(id, VAR_ARRAY) && Scr_Object(id).refCount == 1; }

  // The shape of a frame at a code position against the values the stack keeps for it: from
  // index first to last (inclusive), the values above its frame marker.
  bool CheckFrame(const ScriptStackEntry* entries, int first, int last, const uint8_t* pos, bool waiting,
                  uint32_t thread) {
    const uint8_t* start;
    const uint8_t* end;
    ScriptResumeShape shape;
    if (!Scr_FindLoadedFunction(pos, &start, &end) || !Scr_GetResumeShape(start, end, pos, waiting, &shape)) {
      return Fail("a waiting thread resumes where no frame can");
    }
    // Both ends count: values 3 to 5 make a height of 3. An empty frame comes in as last = first -
    // 1 and gives 0.
    const int height = last - first + 1;
    for (int i = first; i <= last; i++) {
      const uint32_t type = entries[i].type;
      // markers has a bit per value, 64 to a word: value 70 of the frame is word 1, bit 6. Values
      // from 256 on, and frames of dynamic height, may have no call marker.
      const bool marker = shape.height != SCR_HEIGHT_DYNAMIC && i - first < 256 &&
                          ((shape.markers[(i - first) >> 6] >> ((i - first) & 63)) & 1);
      if ((type == VAR_PRECODEPOS) != marker) return Fail("a waiting thread's call markers are not where its code has them");
      if (type == VAR_CODEPOS && i != last) return Fail("a waiting thread's frames do not match its code");
    }
    if (shape.height != SCR_HEIGHT_DYNAMIC && shape.height != height) {
      return Fail("a waiting thread's values do not match its code");
    }
    if (shape.height == SCR_HEIGHT_DYNAMIC && height > SCR_MAX_FRAME_HEIGHT) return Fail("too many notify arguments");
    uint32_t locals = 0;
    for (uint32_t c = Scr_GetFirstChild(thread); c; c = Scr_GetNextSibling(thread, c)) locals++;
    if (static_cast<int>(locals) != shape.locals) return Fail("a waiting thread's locals do not match its code");
    return true;
  }

  // A saved stack of a waiting thread: frames, their threads up to the top thread, and what
  // the byte code has at each place it resumes. A parked stack ends at its waiting frame's
  // boundary and never resumes there.
  bool CheckStack(uint32_t top, const ScriptSavedStack* stack, bool parked) {
    const ScriptStackEntry* entries = Scr_StackEntries(stack);
    const int count = stack->count;
    // Each code position among the values ends a frame, so n of them make n + 1 frames. With 5
    // values and code positions at 1 and 4, boundaries is {1, 4}: the frames are 0 to 1, 2 to 4,
    // and an empty innermost one. A parked stack must end in that way.
    int boundaries[SCR_VM_MAX_DEPTH];
    int frames = 1;
    for (int i = 0; i < count; i++) {
      if (entries[i].type != VAR_CODEPOS) continue;
      if (frames >= SCR_VM_MAX_DEPTH - 1) return Fail("a waiting thread is inside too many functions");
      boundaries[frames - 1] = i;
      frames++;
    }
    if (parked && (frames < 2 || boundaries[frames - 2] != count - 1)) {
      return Fail("a parked thread's stack does not end at a frame");
    }
    // Threads from the innermost out.
    uint32_t threads[SCR_VM_MAX_DEPTH];
    // threadId is the innermost frame's thread, and data24 leads from a child thread to its
    // caller. The number of frames fixes how many steps are taken, and after the last one t must
    // be the thread the table names. The marks keep a thread from serving two frames, which also
    // catches a parent chain that loops.
    uint32_t t = stack->threadId;
    for (int j = frames - 1; j >= 0; j--) {
      if (!t || t >= SCR_OBJECT_COUNT) return Fail("a waiting thread's frames have no threads");
      threads[j] = t;
      if (seen[t] & (SCR_SEEN_FRAME | SCR_SEEN_ENDON)) return Fail("a thread is on two stacks");
      seen[t] |= SCR_SEEN_FRAME;
      if (!Scr_GetObjectData16(t)) return Fail("a waiting thread runs on no object");
      if (j > 0) {
        if (Scr_GetObjectTypeById(t) != VAR_CHILD_THREAD) return Fail("a called function's frame is no child thread");
        t = Scr_GetObjectData24(t);
      }
    }
    if (t != top) return Fail("a waiting thread's frames lead to another thread");
    uint32_t locals = 0;
    int base = -1;
    for (int j = 0; j < frames; j++) {
      for (uint32_t c = Scr_GetFirstChild(threads[j]); c; c = Scr_GetNextSibling(threads[j], c)) locals++;
      if (j < frames - 1) {
        // The position at the boundary is where the outer frame goes on once the inner one
        // returns, so it is checked as a return, not as a wait, and counts as the frame's last
        // value.
        const int b = boundaries[j];
        const uint8_t* pos = reinterpret_cast<const uint8_t*>(Scr_GetEntry(entries[b]).u.codePosValue);
        if (!CheckFrame(entries, base + 1, b, pos, false, threads[j])) return false;
        base = b;
      } else if (!parked) {
        if (!CheckFrame(entries, base + 1, count - 1, reinterpret_cast<const uint8_t*>(stack->pos), true, threads[j])) {
          return false;
        }
      } else if (Scr_GetFirstChild(threads[j])) {
        return Fail("a parked frame keeps its locals");
      }
    }
    if (locals + SCR_MAX_FRAME_LOCALS + 2 >= SCR_VM_LOCAL_STACK_SIZE) return Fail("a waiting thread has too many locals");
    stacks++;
    return true;
  }

  // A registration is stored twice: in the notify lists by object and string, and in this table by
  // owner and then registration, with the object as the value. Both halves must agree. The type is
  // tested before the id is taken, so owned is 0, and refused, when the entry is missing or holds
  // something else.
  bool CheckEndOnEntry(uint32_t owner, uint32_t reg, uint32_t object) {
    const uint32_t table = roots[SCR_ROOT_ENDON];
    const uint32_t entry = Scr_FindObjectVariable(table, owner);
    const uint32_t owned = entry && Scr_GetChildType(table, entry) == VAR_POINTER ? Scr_ChildObject(table, entry) : 0;
    if (!IsType(owned, VAR_ARRAY)) return Fail("a notify registration the end-on table lacks");
    const uint32_t c = Scr_FindObjectVariable(owned, reg);
    if (!c || Scr_GetChildType(owned, c) != VAR_POINTER || Scr_ChildObject(owned, c) != object) {
      return Fail("a notify registration the end-on table lacks");
    }
    return true;
  }

  bool CheckRoots() {
    if (!IsType(roots[SCR_ROOT_LEVEL], VAR_OBJECT) || !IsType(roots[SCR_ROOT_GLOBAL], VAR_OBJECT) ||
        !IsType(roots[SCR_ROOT_TIME], VAR_OBJECT) || !IsType(roots[SCR_ROOT_ENDON], VAR_ARRAY) ||
        !IsType(roots[SCR_ROOT_NOTIFY], VAR_ARRAY) || !IsType(roots[SCR_ROOT_WAITING], VAR_ARRAY)) {
      return Fail("the VM's tables are not of their types");
    }
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
      if (!IsType(roots[SCR_ROOT_ENTITIES + c], VAR_ARRAY)) return Fail("an entity array is no array");
    }
    // Only the removed-entity head can be 0 at this point, so zeros are skipped. Two roots sharing
    // an object would let one table change another's content.
    for (int i = 0; i < SCR_SAVE_ROOT_COUNT; i++) {
      for (int j = i + 1; j < SCR_SAVE_ROOT_COUNT; j++) {
        if (roots[i] && roots[i] == roots[j]) return Fail("two of the VM's roots are one object");
      }
    }
    for (int r : {SCR_ROOT_TIME, SCR_ROOT_ENDON, SCR_ROOT_NOTIFY, SCR_ROOT_WAITING}) {
      if (Scr_Object(roots[r]).refCount != 1) return Fail("a table of the VM is referred to from elsewhere");
    }
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) {
      if (!IsOwnedArray(roots[SCR_ROOT_ENTITIES + c])) return Fail("an entity array is referred to from elsewhere");
    }
    // data16 links the list. The mark ends the walk on a list that loops: with A to B to A, A is
    // found marked and refused.
    for (uint32_t e = roots[SCR_ROOT_REMOVED]; e; e = Scr_GetObjectData16(e)) {
      if (!IsType(e, VAR_DEAD_ENTITY) || (seen[e] & SCR_SEEN_REMOVED)) return Fail("the removed-entity list is broken");
      seen[e] |= SCR_SEEN_REMOVED;
    }
    return true;
  }

  bool CheckEntityArrays() {
    for (uint32_t classNum = 0; classNum < SCR_CLASS_COUNT; classNum++) {
      const uint32_t entities = roots[SCR_ROOT_ENTITIES + classNum];
      for (uint32_t c = Scr_GetFirstChild(entities); c; c = Scr_GetNextSibling(entities, c)) {
        const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(entities, c));
        const uint32_t id = Scr_ChildObject(entities, c);
        // The type is tested before IsEntity uses the id as an index. The key must be the entity's
        // own number, by which CheckObject looks it up in turn.
        if (key.type != VAR_INTEGER || Scr_GetChildType(entities, c) != VAR_POINTER || !IsEntity(id) ||
            Scr_GetObjectData24(id) != classNum || Scr_GetObjectData16(id) != static_cast<uint32_t>(key.u.intValue)) {
          return Fail("an entity array holds something else than its entities");
        }
      }
    }
    return true;
  }

  bool CheckTimeLists() {
    const uint32_t table = roots[SCR_ROOT_TIME];
    for (uint32_t e = Scr_GetFirstChild(table); e; e = Scr_GetNextSibling(table, e)) {
      const uint32_t step = Scr_GetChildName(table, e);
      if (Scr_GetChildType(table, e) != VAR_POINTER || !IsOwnedArray(Scr_ChildObject(table, e))) {
        return Fail("a time step holds no list");
      }
      const uint32_t list = Scr_ChildObject(table, e);
      for (uint32_t c = Scr_GetFirstChild(list); c; c = Scr_GetNextSibling(list, c)) {
        const uint32_t name = Scr_GetChildName(list, c);
        const uint32_t type = Scr_GetChildType(list, c);
        if (name == Scr_ArrayIndexName(0) && type == VAR_UNDEFINED) continue;
        if (!Scr_IsObjectKey(name) || type != VAR_STACK) return Fail("a time list holds something else than threads");
        const uint32_t thread = Scr_GetChildObjectKey(list, c);
        if (!IsType(thread, VAR_TIME_THREAD) || Scr_GetObjectData24(thread) != step) {
          return Fail("a thread in a time list does not wait for that time");
        }
        if (!CheckStack(thread, static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, c).stackValue), false)) {
          return false;
        }
      }
    }
    return true;
  }

  // Notify lists, with their end-on entries; returns the number of registrations in n.
  bool CheckNotifyLists(uint32_t* n) {
    const uint32_t table = roots[SCR_ROOT_NOTIFY];
    uint32_t registrations = 0;
    for (uint32_t e = Scr_GetFirstChild(table); e; e = Scr_GetNextSibling(table, e)) {
      if (!Scr_IsObjectKey(Scr_GetChildName(table, e)) || Scr_GetChildType(table, e) != VAR_POINTER) {
        return Fail("the notify table is not made of objects");
      }
      const uint32_t object = Scr_GetChildObjectKey(table, e);
      const uint32_t perObject = Scr_ChildObject(table, e);
      if (!IsOwnedArray(perObject)) return Fail("the notify table is not made of arrays");
      for (uint32_t s = Scr_GetFirstChild(perObject); s; s = Scr_GetNextSibling(perObject, s)) {
        const uint32_t name = Scr_GetChildName(perObject, s);
        if (!name || name >= SCR_OBJECT_KEY_BASE || Scr_GetChildType(perObject, s) != VAR_POINTER) {
          return Fail("the notify table is not made of notify strings");
        }
        const uint32_t list = Scr_ChildObject(perObject, s);
        if (!IsOwnedArray(list)) return Fail("the notify table is not made of arrays");
        for (uint32_t c = Scr_GetFirstChild(list); c; c = Scr_GetNextSibling(list, c)) {
          if (!Scr_IsObjectKey(Scr_GetChildName(list, c))) return Fail("a notify list holds something else than threads");
          const uint32_t reg = Scr_GetChildObjectKey(list, c);
          const uint32_t type = Scr_GetChildType(list, c);
          if (!IsType(reg, VAR_NOTIFY_THREAD) || Scr_GetObjectData24(reg) != name) {
            return Fail("a notify registration does not wait for its notify");
          }
          registrations++;
          if (type == VAR_UNDEFINED) {
            // The owner is checked once every stack is known.
            if (seen[reg]) return Fail("a thread is on two stacks");
            seen[reg] |= SCR_SEEN_ENDON;
            if (!CheckEndOnEntry(Scr_GetObjectData16(reg), reg, object)) return false;
            continue;
          }
          if (type != VAR_STACK) return Fail("a notify list holds something else than threads");
          const auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(list, c).stackValue);
          if (!CheckStack(reg, stack, false)) return false;
          // The resume position lies after a wait of the loaded code: its byte can be read.
          const uint8_t wait = reinterpret_cast<const uint8_t*>(stack->pos)[-1];
          if (wait != OP_WaitTill && wait != OP_WaitTillMatchMark) {
            return Fail("a thread waits for a notify where its code does not");
          }
          if (!CheckEndOnEntry(Scr_GetObjectData16(reg), reg, object)) return false;
        }
      }
    }
    *n = registrations;
    return true;
  }

  // Every end-on entry belongs to a registration of the notify lists.
  bool CheckEndOnTable(uint32_t registrations) {
    // Each registration was found here by CheckEndOnEntry and no thread registers twice, so equal
    // totals mean that nothing is left over: 3 registrations against 4 entries leave one entry
    // that no notify list knows.
    const uint32_t table = roots[SCR_ROOT_ENDON];
    uint32_t entries = 0;
    for (uint32_t e = Scr_GetFirstChild(table); e; e = Scr_GetNextSibling(table, e)) {
      if (!Scr_IsObjectKey(Scr_GetChildName(table, e)) || Scr_GetChildType(table, e) != VAR_POINTER ||
          !IsOwnedArray(Scr_ChildObject(table, e))) {
        return Fail("the end-on table is not made of arrays");
      }
      entries += Scr_GetArraySize(Scr_ChildObject(table, e));
    }
    if (entries != registrations) return Fail("the end-on table does not match the notify table");
    return true;
  }

  // A parked thread waits for an end-on of its innermost frame; one without any would never go.
  bool HasOwnEndOn(uint32_t thread) {
    const uint32_t table = roots[SCR_ROOT_ENDON];
    const uint32_t entry = Scr_FindObjectVariable(table, thread);
    if (!entry) return false;
    const uint32_t owned = Scr_ChildObject(table, entry);
    for (uint32_t c = Scr_GetFirstChild(owned); c; c = Scr_GetNextSibling(owned, c)) {
      const uint32_t reg = Scr_GetChildObjectKey(owned, c);
      // A waiting thread has an entry in this table too, so the entry alone is not enough: the
      // mark from CheckNotifyLists tells that it is an end-on.
      if ((seen[reg] & SCR_SEEN_ENDON) && Scr_GetObjectData16(reg) == thread) return true;
    }
    return false;
  }

  bool CheckWaitingStacks() {
    const uint32_t table = roots[SCR_ROOT_WAITING];
    for (uint32_t c = Scr_GetFirstChild(table); c; c = Scr_GetNextSibling(table, c)) {
      const uint32_t thread = Scr_GetChildObjectKey(table, c);
      if (!Scr_IsObjectKey(Scr_GetChildName(table, c)) || Scr_GetChildType(table, c) != VAR_STACK ||
          !IsType(thread, VAR_NOTIFY_THREAD) || Scr_GetObjectData24(thread)) {
        return Fail("the waiting-stack table holds something else than parked threads");
      }
      const auto* stack = static_cast<ScriptSavedStack*>(Scr_GetChildValue(table, c).stackValue);
      if (!CheckStack(thread, stack, true)) return false;
      if (!HasOwnEndOn(stack->threadId)) return Fail("a parked thread has no end-on to wait for");
    }
    return true;
  }

  bool CheckTables() {
    uint32_t registrations = 0;
    // The order is fixed: CheckRoots proves the containers the others walk, CheckEndOnTable needs
    // the count and CheckWaitingStacks the marks of CheckNotifyLists. The && stops at the first
    // failure, so no check runs on tables that failed an earlier one.
    return CheckRoots() && CheckEntityArrays() && CheckTimeLists() && CheckNotifyLists(&registrations) &&
           CheckEndOnTable(registrations) && CheckWaitingStacks();
  }

  // What each object is against where the tables keep it: threads wait or end something,
  // entities are their class's, and what holds no references of its own is empty.
  bool CheckObject(uint32_t id) {
    const uint32_t type = Scr_GetObjectTypeById(id);
    if (IsEntity(id)) {
      const uint32_t entities = roots ? roots[SCR_ROOT_ENTITIES + Scr_GetObjectData24(id)] : 0;
      const uint32_t c = entities ? Scr_FindArrayVariable(entities, static_cast<int32_t>(Scr_GetObjectData16(id))) : 0;
      if (!c || Scr_GetChildType(entities, c) != VAR_POINTER || Scr_ChildObject(entities, c) != id) {
        return Fail("an entity that is not its class's");
      }
      return true;
    }
    if (type >= VAR_THREAD && type <= VAR_CHILD_THREAD) {
      if (seen[id] & SCR_SEEN_FRAME) return true;
      if (!(seen[id] & SCR_SEEN_ENDON)) return Fail("a thread that neither waits nor ends anything");
      if (Scr_GetFirstChild(id)) return Fail("an end-on registration holds variables");
      const uint32_t owner = Scr_GetObjectData16(id);
      if (!IsThreadObject(owner) || !(seen[owner] & SCR_SEEN_FRAME)) return Fail("an end-on of no waiting frame");
      return true;
    }
    if (type == VAR_DEAD_ENTITY) {
      if (!roots) return Fail("a removed entity without the VM's tables");
      if (!(seen[id] & SCR_SEEN_REMOVED) && (Scr_GetObjectData16(id) || Scr_GetFirstChild(id))) {
        return Fail("a removed entity off the list keeps what the list would release");
      }
      return true;
    }
    if (type == VAR_DEAD_THREAD && Scr_GetFirstChild(id)) return Fail("a dead thread holds variables");
    return true;
  }

  // Arrays that hold each other (as values or keys) only: nothing would ever release them.
  bool CheckArrayCycles(uint32_t count) {
    struct Walk {
      uint16_t array;
      uint16_t child;
      bool value;  // the key of the child is done
    };
    // An explicit stack instead of recursion, since a chain of arrays can be as long as there are
    // objects. An array is opened at most once, so the depth stays within the bound.
    static Walk walk[SCR_OBJECT_COUNT];
    for (uint32_t n = 1; n <= count; n++) {
      const uint32_t root = s_map.back[n];
      if (!IsType(root, VAR_ARRAY) || (seen[root] & SCR_SEEN_DONE)) continue;
      int depth = 0;
      walk[0] = {static_cast<uint16_t>(root), static_cast<uint16_t>(Scr_GetFirstChild(root)), false};
      seen[root] |= SCR_SEEN_OPEN;
      while (depth >= 0) {
        Walk& w = walk[depth];
        if (!w.child) {
          seen[w.array] = static_cast<uint8_t>((seen[w.array] & ~SCR_SEEN_OPEN) | SCR_SEEN_DONE);
          depth--;
          continue;
        }
        uint32_t target = 0;
        // Each child is seen twice, first for its key, then for its value. The step to the next
        // child comes with the second, before the walk goes deeper, so a return finds the next one
        // ready.
        if (!w.value) {
          const uint32_t name = Scr_GetChildName(w.array, w.child);
          if (Scr_IsObjectKey(name)) target = name - SCR_OBJECT_KEY_BASE;
          w.value = true;
        } else {
          if (Scr_GetChildType(w.array, w.child) == VAR_POINTER) target = Scr_ChildObject(w.array, w.child);
          w.child = static_cast<uint16_t>(Scr_GetNextSibling(w.array, w.child));
          w.value = false;
        }
        if (!IsType(target, VAR_ARRAY) || (seen[target] & SCR_SEEN_DONE)) continue;
        // Open means that the target is on the current path. If A holds B and B holds A, the walk
        // opens A, then B, and meets A still open. An array reached again by a separate path is
        // already done and passes.
        if (seen[target] & SCR_SEEN_OPEN) return Fail("arrays that hold each other");
        seen[target] |= SCR_SEEN_OPEN;
        walk[++depth] = {static_cast<uint16_t>(target), static_cast<uint16_t>(Scr_GetFirstChild(target)), false};
      }
    }
    return true;
  }

  bool Run(uint32_t count, uint32_t stacksRead) {
    if (roots && !CheckTables()) return false;
    // Without tables, stacks stays 0, so a state of the game variable alone with a stack in it is
    // refused here.
    if (stacks != stacksRead) return Fail("a waiting thread's stack outside the thread tables");
    for (uint32_t n = 1; n <= count; n++) {
      if (!CheckObject(s_map.back[n])) return false;
    }
    return CheckArrayCycles(count);
  }
};

// A refused restore leaves nothing: every object read is emptied and freed, and the references
// held outside the objects (roots, the game variable) go with them.
void Scr_DiscardRestore(const uint32_t* roots, uint32_t gameChild) {
  const uint32_t n = s_save.count;
  for (uint32_t i = 1; i <= n; i++) {
    // One more reference each keeps the objects alive while the loops below drop references in
    // whatever order; an object freed half-way would be met again under its number. A number not
    // reached yet has 0 in back.
    if (s_map.back[i]) Scr_AddRefToObject(s_map.back[i]);
  }
  for (int r = 0; r < SCR_SAVE_ROOT_COUNT; r++) {
    if (roots[r]) Scr_RemoveRefToObject(roots[r]);
  }
  if (gameChild) Scr_FreeChildValue(0, gameChild);
  for (uint32_t i = 1; i <= n; i++) {
    const uint32_t id = s_map.back[i];
    if (!id) continue;
    for (uint32_t c = Scr_GetFirstChild(id); c; c = Scr_GetNextSibling(id, c)) {
      if (Scr_GetChildType(id, c) != VAR_STACK) continue;
      Scr_FreeRestoredStack(static_cast<ScriptSavedStack*>(Scr_GetChildValue(id, c).stackValue));
      // The stack is already freed; the undefined type keeps Scr_ClearObjectInternal from
      // releasing it again.
      Scr_GetChild(Scr_PoolOf(id), c)->type = VAR_UNDEFINED;
    }
    Scr_ClearObjectInternal(id);
    const uint32_t type = Scr_GetObjectTypeById(id);
    // References in the object's own data are no children, so they are dropped here by type.
    // Resetting type and data afterwards keeps the final release from following them again.
    if ((type >= VAR_THREAD && type <= VAR_CHILD_THREAD) || type == VAR_DEAD_ENTITY) {
      if (Scr_GetObjectData16(id)) Scr_RemoveRefToObject(Scr_GetObjectData16(id));
    }
    if (type == VAR_NOTIFY_THREAD && Scr_GetObjectData24(id)) SL_RemoveRefToString(Scr_GetObjectData24(id));
    if (type == VAR_CHILD_THREAD && Scr_GetObjectData24(id)) Scr_RemoveRefToObject(Scr_GetObjectData24(id));
    Scr_SetObjectType(id, VAR_OBJECT);
    Scr_Object(id).data16 = 0;
    Scr_SetObjectData24(id, 0);
  }
  for (uint32_t i = 1; i <= n; i++) {
    const uint32_t id = s_map.back[i];
    if (!id) continue;
    s_entityRecords[id] = 0;
    // Two drops: the reference added at the top and the one from Scr_RestoreObject. What the
    // restored objects held of each other is gone by now.
    Scr_RemoveRefToObject(id);
    Scr_RemoveRefToObject(id);
    s_map.back[i] = 0;
  }
}

}  // namespace

// Looks from the newest entry to older ones. After 7 and then 12, number 8 fails on 12 (k = 0) and
// matches 7 + 1 at k = 1, giving code 3; the reader takes slot pos + (3 + 1) / 2 and adds 3 % 2 =
// 1. A result of 0 means not in the ring.
uint32_t Scr_SaveRingCode(const ScriptSaveRing& ring, uint32_t n) {
  for (uint32_t k = 0; k < SCR_SAVE_RING_SIZE; k++) {
    const uint32_t entry = ring.entries[(ring.pos + 1 + k) % SCR_SAVE_RING_SIZE];
    if (n == entry + 1) return 2 * k + 1;
    if (n == entry) return 2 * k + 2;
  }
  return 0;
}

void Scr_SaveRingRecord(ScriptSaveRing* ring, uint32_t n) {
  // pos is the slot to fill next and moves down, so the newest entry is at pos + 1 and the oldest
  // is overwritten. Adding the size before the subtraction keeps the unsigned value from wrapping.
  ring->entries[ring->pos] = static_cast<uint16_t>(n);
  ring->pos = (ring->pos + SCR_SAVE_RING_SIZE - 1) % SCR_SAVE_RING_SIZE;
}

// Save side

void Scr_SaveNumberObjects(bool full) {
  // Starts a save by forgetting the earlier numbers. Without full, only what the game variable
  // reaches is numbered here. Scr_SaveState must come last: a number given after it has no record
  // in the stream.
  memset(&s_map, 0, sizeof(s_map));
  s_save.visited = 0;
  const uint32_t game = Scr_GetGameVariable();
  if (game && Scr_GetChildType(0, game) == VAR_POINTER) Scr_Number(Scr_GetChildValue(0, game).pointerValue);
  if (full) {
    const ScriptVmState& vm = g_scrVm;
    Scr_Number(vm.levelId);
    Scr_Number(vm.globalId);
    Scr_Number(Scr_GetRemovedEntityHead());
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_Number(Scr_GetClassEntityArray(c));
    Scr_NumberTableContents();
  }
  Scr_NumberReachable();
}

// Gives a number to a reference kept outside the script objects. The object and what it reaches
// are added if new, so they get records too, provided that Scr_SaveState has not run yet.
uint32_t Scr_SaveGetId(uint32_t id) {
  if (!id) return 0;
  Scr_Number(id);
  Scr_NumberReachable();
  return s_map.forward[id];
}

void Scr_SaveMarkTables(bool full) {
  // The mark is the last number before the tables: numbers above it are the tables and what is
  // first reached through them.
  s_map.tableMark = s_map.count;
  if (!full) return;
  const ScriptVmState& vm = g_scrVm;
  Scr_Number(vm.timeArrayId);
  Scr_Number(vm.endonArrayId);
  Scr_Number(vm.notifyArrayId);
  Scr_Number(vm.waitingStackArrayId);
  Scr_NumberReachable();
}

void Scr_SaveState(MemFile* file, bool full) {
  const ScriptVmState& vm = g_scrVm;
  s_save.ring = {};
  if (full) Scr_WriteU32(file, vm.time);
  Scr_WriteU16(file, s_map.count);
  Scr_WriteU16(file, s_map.tableMark);
  for (uint32_t n = 1; n <= s_map.count; n++) Scr_WriteObject(file, s_map.back[n]);
  const uint32_t game = Scr_GetGameVariable();
  Scr_WriteU8(file, game ? 1 : 0);
  if (game) Scr_WriteValue(file, Scr_GetChildType(0, game), Scr_GetChildValue(0, game));
  if (!full) return;
  const uint32_t roots[SCR_SAVE_ROOT_COUNT] = {
      vm.levelId, vm.globalId, Scr_GetRemovedEntityHead(), Scr_GetClassEntityArray(0), Scr_GetClassEntityArray(1),
      Scr_GetClassEntityArray(2), Scr_GetClassEntityArray(3), Scr_GetClassEntityArray(4), Scr_GetClassEntityArray(5),
      vm.timeArrayId, vm.endonArrayId, vm.notifyArrayId, vm.waitingStackArrayId};
  for (uint32_t root : roots) Scr_WriteRef(file, root, 0);
}

// Restore side

void Scr_RestoreState(MemFile* file, bool full) {
  ScriptVmState& vm = g_scrVm;
  MT_ResetRotors();
  // The roots are overwritten at the end without a release, so a full restore needs a VM whose
  // tables are gone.
  if (full && vm.timeArrayId) Scr_RestoreFail("the VM still runs");
  uint32_t time = 0;
  if (full) time = Scr_ReadU32(file);
  // No restore is open until the header has passed: the refusals before the try block are not
  // caught here, and nothing has been made by then.
  s_save.count = 0;
  const uint32_t count = Scr_ReadU16(file);
  const uint32_t mark = Scr_ReadU16(file);
  if (count > SCR_MAX_SAVE_NUMBER || mark > count) Scr_RestoreFail("an object count beyond 40959");
  if (full && time > SCR_TIME_MASK) Scr_RestoreFail("a time beyond 24 bits");
  // Objects are checked once for the whole count, as the header tells how many will be made; child
  // variables, strings and memory are checked as they are read.
  if (Scr_GetObjectCount() + count + SCR_RESTORE_SPARE_OBJECTS > SCR_OBJECT_COUNT - SCR_OBJECT_FREE_LISTS) {
    Scr_RestoreFail("more script objects than the host has room for");
  }
  memset(s_map.back, 0, sizeof(s_map.back));
  s_map.count = static_cast<uint16_t>(count);
  s_map.tableMark = static_cast<uint16_t>(mark);
  s_save.count = count;
  s_save.ring = {};
  s_save.stacks = 0;
  const uint32_t freeUnits = MT_CountFreeUnits();
  s_save.units = freeUnits > SCR_RESTORE_SPARE_UNITS ? freeUnits - SCR_RESTORE_SPARE_UNITS : 0;
  uint32_t gameChild = 0;
  uint32_t roots[SCR_SAVE_ROOT_COUNT] = {};
  try {
    for (uint32_t n = 1; n <= count; n++) Scr_ReadObject(file, n);
    if (Scr_ReadU8(file)) {
      const ScriptValue v = Scr_ReadValue(file, false);
      if (v.type == VAR_STACK) {
        Scr_ReleaseRestoredValue(v);
        Scr_RestoreFail("a stack in the game variable");
      }
      if (!Scr_HasChildRoom(0)) {
        Scr_ReleaseRestoredValue(v);
        Scr_RestoreFail(SCR_NO_CHILD_ROOM);
      }
      gameChild = Scr_AllocStandaloneVariable(0);
      ScriptChildVariable* c = Scr_GetChild(0, gameChild);
      c->type = static_cast<uint8_t>(v.type);
      c->value = v.u;
    }
    if (full) {
      for (uint32_t& root : roots) {
        const uint32_t byte = Scr_ReadU8(file);
        if (byte & 7) Scr_RestoreFail("a root of an unknown kind");
        // Stored at once in roots, so the catch block can release it. A 0 passes here;
        // Checker::CheckRoots refuses it for the roots that need an object.
        root = Scr_TakeRef(file, byte);
      }
    }
    static uint8_t seen[SCR_OBJECT_COUNT];
    memset(seen, 0, sizeof(seen));
    Checker check;
    check.seen = seen;
    check.roots = full ? roots : nullptr;
    if (!check.Run(count, s_save.stacks)) Scr_RestoreFail(check.error);
  } catch (const ComErrorJump&) {
    Scr_DiscardRestore(roots, gameChild);
    // Closes the restore, so a later Scr_RestoreFinish drops nothing a second time.
    s_save.count = 0;
    throw;
  }
  for (uint32_t n = 1; n <= count; n++) {
    const uint32_t id = s_map.back[n];
    if (!s_entityRecords[id]) continue;
    s_entityRecords[id] = 0;
    Scr_SetObjectType(id, VAR_ENTITY);
  }
  if (full) {
    // The references taken with the roots pass to the VM here, so none is added or dropped.
    vm.levelId = roots[SCR_ROOT_LEVEL];
    vm.globalId = roots[SCR_ROOT_GLOBAL];
    vm.timeArrayId = roots[SCR_ROOT_TIME];
    vm.endonArrayId = roots[SCR_ROOT_ENDON];
    vm.notifyArrayId = roots[SCR_ROOT_NOTIFY];
    vm.waitingStackArrayId = roots[SCR_ROOT_WAITING];
    Scr_SetRemovedEntityHead(roots[SCR_ROOT_REMOVED]);
    for (uint32_t c = 0; c < SCR_CLASS_COUNT; c++) Scr_SetClassEntityArray(c, roots[SCR_ROOT_ENTITIES + c]);
    vm.time = time;
  }
  if (gameChild) {
    Scr_FreeGameVariable();
    Scr_SetGameVariable(gameChild);
  }
}

uint32_t Scr_RestoreGetId(uint32_t number) {
  // The caller gets a reference of its own, on top of the restore's, and must call before
  // Scr_RestoreFinish: count is 0 from then on and any number but 0 is refused.
  if (number > s_save.count) Scr_RestoreFail("a save number beyond the object count");
  const uint32_t id = Scr_RestoreObject(number);
  if (id) Scr_AddRefToObject(id);
  return id;
}

uint32_t Scr_RestoreGetIdNoCreate(uint32_t number) {
  if (!number || number > s_save.count || !s_map.back[number]) return 0;
  Scr_AddRefToObject(s_map.back[number]);
  return s_map.back[number];
}

void Scr_RestoreFinish() {
  // Drops the reference that Scr_RestoreObject holds per number. An object that nothing else
  // refers to goes with it, so callers must fetch their ids first.
  for (uint32_t n = 1; n <= s_save.count; n++) {
    if (s_map.back[n]) Scr_RemoveRefToObject(s_map.back[n]);
  }
  s_save.count = 0;
  MT_ResetRotors();
}
