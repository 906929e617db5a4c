/*
 * Keeps the script objects and their child variables in the fixed arrays of g_scrVar, handing out
 * and taking back records through free lists. Scr_InitVariables must run first, since it builds
 * those lists. A get by name looks the child up, then makes it if it is missing, and a removal
 * unlinks the record before it releases the value. That release can drop the last reference to
 * another object and so free it in turn, which is why removal and reference counting call each
 * other. The inline steps they share are in scr_variable_local.h.
 */
#include "script/scr_variable.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "script/scr_class.h"
#include "script/scr_endon.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"


// Zeroed memory is not yet a usable store: type 0 reads as undefined rather than free, and no free
// mark is set.
ScriptVariableGlobals g_scrVar;


void Scr_InitVariables() {
  ScriptVariableGlobals& g = g_scrVar;
  for (uint32_t id = 0; id < SCR_OBJECT_COUNT; id++) {
    g.objects[id] = {};
    g.objects[id].typeWord = VAR_FREE;
    g.firstChild[id] = 0;
    g.lastChild[id] = 0;
  }
  // Links each list into a ring through its head, with data16 as next and refCount as previous.
  // List 1 runs 1, 5, 9 and so on to 40957, then back to 1. An id's list is its value modulo 4,
  // which is also its child pool.
  for (uint32_t p = 0; p < SCR_OBJECT_FREE_LISTS; p++) {
    uint32_t prev = p;
    for (uint32_t id = p + SCR_OBJECT_FREE_LISTS; id < SCR_OBJECT_COUNT; id += SCR_OBJECT_FREE_LISTS) {
      g.objects[prev].data16 = static_cast<uint16_t>(id);
      g.objects[id].refCount = static_cast<uint16_t>(prev);
      prev = id;
    }
    g.objects[prev].data16 = static_cast<uint16_t>(p);
    g.objects[p].refCount = static_cast<uint16_t>(prev);
  }
  for (int p = 0; p < SCR_CHILD_POOLS; p++) {
    ScriptChildVariable* pool = g.children[p];
    for (uint32_t i = 0; i < SCR_CHILD_POOL_SIZE; i++) {
      pool[i] = {};
      pool[i].type = VAR_FREE;
      Scr_FreePrev(pool[i]) = static_cast<uint16_t>(i == 0 ? SCR_CHILD_POOL_SIZE - 1 : i - 1);
      Scr_FreeNext(pool[i]) = static_cast<uint16_t>(i == SCR_CHILD_POOL_SIZE - 1 ? 0 : i + 1);
    }
    // The head is typed undefined, not free. Index 0 is also the "not found" result of a lookup,
    // so evaluating it gives an undefined value, though the payload then holds list links.
    pool[0].type = VAR_UNDEFINED;
    g.childCount[p] = 0;
    Scr_SetLastChild(p, 0);
  }
  memset(g.buckets, 0, sizeof(g.buckets));
  memset(g.objectFree, 0xFF, sizeof(g.objectFree));
  // Clears bits 0 to 3, leaving 0xFFF0 in the first word, so that the four list heads are never
  // picked.
  g.objectFree[0] = static_cast<uint16_t>(~((1u << SCR_OBJECT_FREE_LISTS) - 1));
  memset(g.childFree, 0, sizeof(g.childFree));
  for (int p = 0; p < SCR_CHILD_POOLS; p++) {
    // Starts at 1 so that the head stays unmarked; the spare bytes after the pool keep the zero
    // from the memset.
    for (uint32_t i = 1; i < SCR_CHILD_POOL_SIZE; i++) Scr_SetChildFreeBit(p, i);
  }
  g.lastObject = 0;
  g.objectCount = 0;
  g.vectorCount = 0;
  g.pendingFreeCount = 0;
  g.freeDepth = 0;
}

// Allocation

uint32_t Scr_FirstFreeObject(uint32_t p) {
  // Reserved ids stay in their lists without their free bits: the allocator's pick is the first
  // id of a list that is free, and a list of reserved ids only is empty to it.
  for (uint32_t k = 0; k < SCR_OBJECT_FREE_LISTS; k++) {
    // Starts at the preferred list and wraps: for p = 3 the order is 3, 0, 1, 2. An id from
    // another list puts the object's children in that list's pool, so Scr_PickObject works the
    // pool out again from the id.
    const uint32_t head = (p + k) & (SCR_OBJECT_FREE_LISTS - 1);
    for (uint32_t id = Scr_Object(head).data16; id != head; id = Scr_Object(id).data16) {
      if (g_scrVar.objectFree[id >> 4] >> (id & 15) & 1) return id;
    }
  }
  Sys_Error("exceeded maximum number of parent script variables");
}

// The stored count starts at 0, which stands for the one reference the caller now owns.
uint32_t Scr_AllocObject() { return Scr_AllocObjectOfType(VAR_OBJECT); }
uint32_t Scr_AllocArray() { return Scr_AllocObjectOfType(VAR_ARRAY); }

// Adds no reference to self, yet Scr_KillThread and Scr_EndThreadObject each drop one, so the
// caller must hand a reference over.
uint32_t Scr_AllocThread(uint32_t self) {
  const uint32_t id = Scr_AllocObjectOfType(VAR_THREAD);
  Scr_Object(id).data16 = static_cast<uint16_t>(self);
  return id;
}

// The parent's id goes into data24 without a reference being added to the parent. The same rule
// for self holds as in Scr_AllocThread.
uint32_t Scr_AllocChildThread(uint32_t self, uint32_t parentThread) {
  int pool;
  return Scr_NewChildThread(self, parentThread, &pool);
}

uint32_t Scr_AllocThreadInheritingEndons(uint32_t self, uint32_t parentThread) {
  const uint32_t id = Scr_AllocThread(self);
  // Walks from the given thread up through its ancestors. Scr_GetParentThread gives 0 for anything
  // but a child thread, which ends the walk; a parentThread of 0 copies nothing.
  for (uint32_t t = parentThread; t; t = Scr_GetParentThread(t)) Scr_CopyEndons(t, id);
  return id;
}

// Copies the three floats and returns the address of the copy, not of its block. The count of 0 is
// the caller's one reference, and isStatic must be 0 or the reference functions would skip the
// vector.
const float* Scr_AllocVector(const float* v) {
  auto* block = static_cast<ScriptVectorBlock*>(MT_Alloc(sizeof(ScriptVectorBlock), MT_TYPE_VECTOR));
  block->refCount = 0;
  block->pad = 0;
  block->isStatic = 0;
  block->v[0] = v[0];
  block->v[1] = v[1];
  block->v[2] = v[2];
  g_scrVar.vectorCount++;
  return block->v;
}


// Takes a record that belongs to no object: it is in no bucket and no sibling list. Give it back
// with Scr_FreeChildValue, because Scr_RemoveVariable would search a bucket for it.
uint32_t Scr_AllocStandaloneVariable(int pool) {
  const uint32_t index = Scr_AllocChildIndex(pool);
  ScriptChildVariable& c = g_scrVar.children[pool][index];
  c.value.raw = 0;
  c.type = VAR_UNDEFINED;
  c.nameLow = 0;
  c.nameHigh = 0;
  c.parent = 0;
  c.nextInBucket = 0;
  c.nextSibling = 0;
  c.prevSibling = 0;
  return index;
}

// Children by name

uint32_t Scr_FindVariable(uint32_t parent, uint32_t name) { return Scr_FindChild(parent, name); }

// The name's range tells what it refers to: below 0x40000 a string, from there to 0x49FFF an
// object, above that an integer with nothing to count. Name 0x40005 adds a reference to object 5.
// Scr_NewChild calls this for arrays only, and Scr_UnhashChild drops the reference under the same
// test.
void Scr_AddRefToKey(uint32_t name) {
  if (name < SCR_OBJECT_KEY_BASE) {
    if (name) SL_AddRefToString(name);
  } else if (name < SCR_INTEGER_KEY_BASE) {
    Scr_AddRefToObject(name - SCR_OBJECT_KEY_BASE);
  }
}

void Scr_RemoveRefToKey(uint32_t name) {
  if (name < SCR_OBJECT_KEY_BASE) {
    if (name) SL_RemoveRefToString(name);
  } else if (name < SCR_INTEGER_KEY_BASE) {
    Scr_RemoveRefToObject(name - SCR_OBJECT_KEY_BASE);
  }
}


// Neither variant looks for an existing child, so the caller must know that the name is absent. A
// duplicate would go to the front of the bucket and hide the older child from lookups.
uint32_t Scr_GetNewVariable(uint32_t parent, uint32_t name) { return Scr_NewChild(parent, name, false); }
uint32_t Scr_GetNewVariableAtEnd(uint32_t parent, uint32_t name) { return Scr_NewChild(parent, name, true); }

uint32_t Scr_GetVariable(uint32_t parent, uint32_t name) {
  const uint32_t index = Scr_FindVariable(parent, name);
  return index ? index : Scr_NewChild(parent, name, false);
}

// Object ids stop at 40959, so the highest name is 0x49FFF, just below the first integer key.
static uint32_t Scr_ObjectKeyName(uint32_t key) { return key + SCR_OBJECT_KEY_BASE; }

// The index is not checked here; callers need Scr_IsValidArrayIndex first. The lowest valid index,
// -8085504, becomes 0x4A000, while one less would give 0x49FFF, the key of object 40959.
uint32_t Scr_FindArrayVariable(uint32_t parent, int32_t index) { return Scr_FindVariable(parent, Scr_ArrayIndexName(index)); }
uint32_t Scr_GetArrayVariable(uint32_t parent, int32_t index) { return Scr_GetVariable(parent, Scr_ArrayIndexName(index)); }
uint32_t Scr_GetNewArrayVariable(uint32_t parent, int32_t index) { return Scr_NewChild(parent, Scr_ArrayIndexName(index), false); }
uint32_t Scr_GetNewArrayVariableAtEnd(uint32_t parent, int32_t index) {
  return Scr_NewChild(parent, Scr_ArrayIndexName(index), true);
}
uint32_t Scr_FindObjectVariable(uint32_t parent, uint32_t key) { return Scr_FindVariable(parent, Scr_ObjectKeyName(key)); }
uint32_t Scr_GetObjectVariable(uint32_t parent, uint32_t key) { return Scr_GetVariable(parent, Scr_ObjectKeyName(key)); }
uint32_t Scr_GetNewObjectVariable(uint32_t parent, uint32_t key) { return Scr_NewChild(parent, Scr_ObjectKeyName(key), false); }
uint32_t Scr_GetNewObjectVariableAtEnd(uint32_t parent, uint32_t key) {
  return Scr_NewChild(parent, Scr_ObjectKeyName(key), true);
}

// Gives the container a variable holds, making one if the variable is undefined. Any other type is
// read as an object id without a check, so the child must be undefined or a pointer.
static uint32_t Scr_GetContainerOfVariable(uint32_t parent, uint32_t child, uint32_t (*alloc)()) {
  ScriptChildVariable& c = Scr_Child(parent, child);
  if (c.type != VAR_UNDEFINED) return c.value.pointerValue;
  const uint32_t id = alloc();
  // Re-read: the pool does not move, but keep the store independent of the allocation.
  ScriptChildVariable& slot = Scr_Child(parent, child);
  slot.type = VAR_POINTER;
  // Clears the upper four bytes, which the 32-bit store below does not touch.
  slot.value.raw = 0;
  // The variable takes over the new container's first reference, so none is added.
  slot.value.pointerValue = id;
  return id;
}

uint32_t Scr_GetArrayOfVariable(uint32_t parent, uint32_t child) {
  return Scr_GetContainerOfVariable(parent, child, Scr_AllocArray);
}
uint32_t Scr_GetObjectOfVariable(uint32_t parent, uint32_t child) {
  return Scr_GetContainerOfVariable(parent, child, Scr_AllocObject);
}

// Removal


void Scr_RemoveVariable(uint32_t parent, uint32_t child) { Scr_RemoveChild(parent, child); }

// The name must exist, since a result of 0 is passed on as it is; Scr_SafeRemoveVariable is the
// one that accepts a missing name.
void Scr_RemoveVariableByName(uint32_t parent, uint32_t name) {
  Scr_RemoveVariable(parent, Scr_FindVariable(parent, name));
}

void Scr_SafeRemoveVariable(uint32_t parent, uint32_t name) {
  const uint32_t child = Scr_FindVariable(parent, name);
  if (child) Scr_RemoveVariable(parent, child);
}

void Scr_RemoveArrayVariable(uint32_t parent, int32_t index) { Scr_SafeRemoveVariable(parent, Scr_ArrayIndexName(index)); }
void Scr_RemoveObjectVariable(uint32_t parent, uint32_t key) { Scr_SafeRemoveVariable(parent, Scr_ObjectKeyName(key)); }

void Scr_RemoveFirstChild(uint32_t parent) {
  const uint32_t child = g_scrVar.firstChild[parent];
  if (child) Scr_RemoveVariable(parent, child);
}

// Empties the variable but leaves it linked to its parent. The value is copied out and the record
// reset before the release, because the release can free other objects and must not leave the old
// value visible meanwhile.
void Scr_ClearVariableValue(int pool, uint32_t child) {
  ScriptChildVariable& c = g_scrVar.children[pool][child];
  const uint32_t type = c.type;
  const ScriptVariableUnion value = c.value;
  c.type = VAR_UNDEFINED;
  c.value.raw = 0;
  Scr_RemoveRefToValue(type, value);
}

// Does no unlinking, so it suits only records that are in no bucket or sibling list.
void Scr_FreeChildValue(int pool, uint32_t child) { Scr_FreeChildRecord(pool, child); }

// References

[[noreturn]] static void Scr_ObjectReferenceOverflow(const char* what, uint32_t id) {
  Sys_Error("exceeded maximum number of references %u to script %s %u", SCR_MAX_OBJECT_REFS, what, id);
}

void Scr_AddRefToObject(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  // The stored maximum is 0xFFFF, meaning 65536 references. One more would wrap the field to 0,
  // which reads as a single reference.
  if (o.refCount == SCR_MAX_REF_COUNT) Scr_ObjectReferenceOverflow("object", id);
  o.refCount++;
}

// Removes every child, the current first one each time: a release may take others with it.
void Scr_ClearObjectInternal(uint32_t id) {
  while (const uint32_t child = g_scrVar.firstChild[id]) Scr_RemoveChild(id, child);
}

[[gnu::always_inline]] static inline void Scr_FreeObjectNow(uint32_t id) {
  // Children go while the object still has its type: Scr_UnhashChild reads it to decide whether to
  // drop key references, and Scr_PushFreeObject overwrites it.
  if (g_scrVar.firstChild[id]) Scr_ClearObjectInternal(id);
  Scr_PushFreeObject(id);
  g_scrVar.objectCount--;
}

// A free releases the children's values, which can free their objects in turn: past a depth
// the objects wait in a list that the outermost free works off.
static void Scr_FreeObject(uint32_t id) {
  ScriptVariableGlobals& g = g_scrVar;
  // In a chain of 40 objects, each holding the next, the first 32 frees nest and the 33rd is
  // queued. When the nesting has unwound to depth 1, the 33rd is freed there and objects 34 to 40
  // nest below it.
  if (g.freeDepth >= SCR_MAX_FREE_DEPTH) {
    g.pendingFrees[g.pendingFreeCount++] = static_cast<uint16_t>(id);
    return;
  }
  g.freeDepth++;
  Scr_FreeObjectNow(id);
  if (g.freeDepth == 1) {
    while (g.pendingFreeCount) Scr_FreeObjectNow(g.pendingFrees[--g.pendingFreeCount]);
  }
  // Lowered only after the queue is empty; otherwise a free made while draining would count as
  // outermost and start draining too.
  g.freeDepth--;
}

// A stored count of 0 on entry means this is the last reference, so the object is freed; otherwise
// the count only drops.
void Scr_RemoveRefToObject(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  if (o.refCount) {
    // The last reference of a field-less entity object is its class's entity array.
    if (--o.refCount == 0 && Scr_ObjectType(id) == VAR_ENTITY && !g_scrVar.firstChild[id]) {
      // Changes only the low byte, so data24 is still there for the call below.
      Scr_SetObjectType(id, VAR_DEAD_ENTITY);
      Scr_RemoveEntityArrayElement(Scr_GetObjectData24(id), o.data16);
    }
    return;
  }
  Scr_FreeObject(id);
}

// The caller must be sure that the object has no children, as none are removed here. With no
// values to release, the free cannot nest and needs no depth count.
void Scr_RemoveRefToEmptyObject(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  if (o.refCount) {
    o.refCount--;
    return;
  }
  Scr_PushFreeObject(id);
  g_scrVar.objectCount--;
}

void Scr_ClearObject(uint32_t id) {
  // Holds the object while its children go, as one of them may refer back to it. If its only
  // reference is its own child's, the stored count goes from 0 to 1, back to 0 with the child, and
  // the last call then frees the object.
  Scr_AddRefToObject(id);
  Scr_ClearObjectInternal(id);
  Scr_RemoveRefToEmptyObject(id);
}

// Steps back over the four header bytes. Valid only for vectors from Scr_AllocVector, so callers
// test for a static one first.
static ScriptVectorBlock* Scr_VectorBlock(const float* v) {
  return reinterpret_cast<ScriptVectorBlock*>(reinterpret_cast<uintptr_t>(v) - offsetof(ScriptVectorBlock, v));
}

// Read as a byte: a vector in byte code has no aligned block around it.
static bool Scr_IsStaticVector(const float* v) { return reinterpret_cast<const uint8_t*>(v)[-1] != 0; }

void Scr_AddRefToVector(const float* v) {
  if (Scr_IsStaticVector(v)) return;
  ScriptVectorBlock* block = Scr_VectorBlock(v);
  if (block->refCount == SCR_MAX_REF_COUNT) {
    Scr_ObjectReferenceOverflow("vector", MT_AddressToIndex(block));
  }
  block->refCount++;
}

void Scr_RemoveRefToVector(const float* v) {
  if (Scr_IsStaticVector(v)) return;
  ScriptVectorBlock* block = Scr_VectorBlock(v);
  if (block->refCount) {
    block->refCount--;
    return;
  }
  MT_Free(block, sizeof(ScriptVectorBlock));
  g_scrVar.vectorCount--;
}

// Only types 1 to 4 are counted. Scr_FreeChildRecord and Scr_FreeUnlinkedLocals test for that same
// range by number, so a new counted type must be added there as well as in both switches.
void Scr_AddRefToValue(uint32_t type, ScriptVariableUnion value) {
  switch (type) {
    case VAR_POINTER:
      Scr_AddRefToObject(value.pointerValue);
      break;
    case VAR_STRING:
    case VAR_ISTRING:
      SL_AddRefToString(value.stringValue);
      break;
    case VAR_VECTOR:
      Scr_AddRefToVector(value.vectorValue);
      break;
    default:
      break;
  }
}

// Can free objects and their whole contents, so a caller should detach the value from its record
// first.
void Scr_RemoveRefToValue(uint32_t type, ScriptVariableUnion value) {
  switch (type) {
    case VAR_POINTER:
      Scr_RemoveRefToObject(value.pointerValue);
      break;
    case VAR_STRING:
    case VAR_ISTRING:
      SL_RemoveRefToString(value.stringValue);
      break;
    case VAR_VECTOR:
      Scr_RemoveRefToVector(value.vectorValue);
      break;
    default:
      break;
  }
}

// The caller owns the added reference and must release it with Scr_RemoveRefToValue.
ScriptValue Scr_EvalChild(uint32_t parent, uint32_t child) {
  const ScriptChildVariable& c = Scr_Child(parent, child);
  ScriptValue value;
  value.u = c.value;
  value.type = c.type;
  Scr_AddRefToValue(value.type, value.u);
  return value;
}

// Accessors

uint32_t Scr_GetObjectTypeById(uint32_t id) { return Scr_ObjectType(id); }
// The meaning depends on the type: a thread's self, an array's element count, or the next link
// while the object is free.
uint32_t Scr_GetObjectData16(uint32_t id) { return Scr_Object(id).data16; }
uint32_t Scr_GetArraySize(uint32_t id) { return Scr_Object(id).data16; }
uint32_t Scr_GetObjectData24(uint32_t id) { return Scr_Object(id).typeWord >> 8; }
uint32_t Scr_GetObjectRefCount(uint32_t id) { return Scr_Object(id).refCount; }
// data24 is a parent id only for a child thread; in a waiting thread it holds a string or a time.
uint32_t Scr_GetParentThread(uint32_t id) {
  return Scr_ObjectType(id) == VAR_CHILD_THREAD ? Scr_GetObjectData24(id) : 0;
}
uint32_t Scr_GetTopThread(uint32_t id) {
  while (Scr_ObjectType(id) == VAR_CHILD_THREAD) id = Scr_GetObjectData24(id);
  return id;
}
// True for threads and entities too, as their codes are 15 to 21; arrays, dead threads and free
// records lie above.
bool Scr_IsFieldObject(uint32_t id) { return Scr_ObjectType(id) < VAR_ARRAY; }
uint32_t Scr_GetFirstChild(uint32_t id) { return g_scrVar.firstChild[id]; }
uint32_t Scr_GetLastChild(uint32_t id) { return g_scrVar.lastChild[id]; }
// The parent only selects the pool: a child of object 6 is looked up in pool 2.
uint32_t Scr_GetNextSibling(uint32_t parent, uint32_t child) { return Scr_Child(parent, child).nextSibling; }
uint32_t Scr_GetPrevSibling(uint32_t parent, uint32_t child) { return Scr_Child(parent, child).prevSibling; }
ScriptVariableUnion Scr_GetChildValue(uint32_t parent, uint32_t child) { return Scr_Child(parent, child).value; }
uint32_t Scr_GetChildType(uint32_t parent, uint32_t child) { return Scr_Child(parent, child).type; }
uint32_t Scr_GetChildName(uint32_t parent, uint32_t child) { return Scr_NameOf(Scr_Child(parent, child)); }
uint32_t Scr_GetChildObjectKey(uint32_t parent, uint32_t child) {
  return Scr_NameOf(Scr_Child(parent, child)) - SCR_OBJECT_KEY_BASE;
}
ScriptChildVariable* Scr_GetChild(int pool, uint32_t child) { return &g_scrVar.children[pool][child]; }


// The reverse of the naming functions, with no reference added to the key. Name 0x800003 gives the
// integer 3, and 0x7FFFFF gives -1 through unsigned wraparound.
ScriptValue Scr_GetKeyValueOfName(uint32_t name) {
  ScriptValue key;
  key.u.raw = 0;
  if (name < SCR_OBJECT_KEY_BASE) {
    key.type = VAR_STRING;
    key.u.stringValue = name;
  } else if (name < SCR_INTEGER_KEY_BASE) {
    key.type = VAR_POINTER;
    key.u.pointerValue = name - SCR_OBJECT_KEY_BASE;
  } else {
    key.type = VAR_INTEGER;
    key.u.intValue = static_cast<int32_t>(name - SCR_INTEGER_KEY_BIAS);
  }
  return key;
}

// Threads

void Scr_SetNotifyThread(uint32_t id, uint32_t stringValue) {
  // Overwrites a child thread's type and parent id, so Scr_GetParentThread gives 0 from here on.
  // No reference is added to the string, though Scr_ClearNotifyThread drops one.
  Scr_SetObjectType(id, VAR_NOTIFY_THREAD);
  Scr_SetObjectData24(id, stringValue);
}

void Scr_SetTimeThread(uint32_t id, uint32_t time) {
  Scr_SetObjectType(id, VAR_TIME_THREAD);
  // Only the low 24 bits of the time are kept: 0x1000005 is stored as 5.
  Scr_SetObjectData24(id, time);
}

void Scr_SetThreadRunning(uint32_t id) { Scr_SetObjectType(id, VAR_THREAD); }

void Scr_ClearNotifyThread(uint32_t id) {
  const uint32_t stringValue = Scr_GetObjectData24(id);
  if (stringValue) SL_RemoveRefToString(stringValue);
  // data24 keeps the old string id, which no longer has a reference behind it.
  Scr_SetObjectType(id, VAR_THREAD);
}

// Drops the self reference and marks the thread dead, but leaves its locals in place. The id stays
// taken until the references to the thread itself are gone.
void Scr_KillThread(uint32_t id) {
  Scr_RemoveRefToObject(Scr_Object(id).data16);
  Scr_SetObjectType(id, VAR_DEAD_THREAD);
}

bool Scr_IsThreadAlive(uint32_t id) { return Scr_ObjectType(id) != VAR_DEAD_THREAD; }

void Scr_SetThreadSelfToLevel(uint32_t id) {
  // Removes the locals first, then swaps the reference on the old self for one on the level
  // object.
  Scr_ClearObjectInternal(id);
  Scr_RemoveRefToObject(Scr_Object(id).data16);
  Scr_Object(id).data16 = static_cast<uint16_t>(g_scrVm.levelId);
  Scr_AddRefToObject(g_scrVm.levelId);
}

// Unlike Scr_KillThread, this also removes the locals and the thread's end-ons.
void Scr_TerminateThreadObject(uint32_t thread) { Scr_EndThreadObject(thread); }

// An object counts until its id is back in a free list, so one waiting in pendingFrees is still
// included.
uint32_t Scr_GetObjectCount() { return g_scrVar.objectCount; }
// Includes standalone variables, as they come from the same pools.
uint32_t Scr_GetChildCount(int pool) { return g_scrVar.childCount[pool]; }
uint32_t Scr_GetVectorCount() { return g_scrVar.vectorCount; }
