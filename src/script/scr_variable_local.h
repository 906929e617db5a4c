#pragma once
// The object store as the script module's own files see it.

#include <cstdint>
#include <cstring>

#include "core/platform/com_error.h"
#include "script/scr_endon.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

constexpr uint32_t SCR_MAX_REF_COUNT = SCR_MAX_OBJECT_REFS - 1;  // as stored
constexpr uint32_t SCR_LINE_SIZE = 128;
constexpr uint32_t SCR_CHILD_PROBES = 5;
// Frees nested deeper than this are queued for the outermost one.
constexpr uint32_t SCR_MAX_FREE_DEPTH = 32;

struct ScriptVariableGlobals {
  ScriptObject objects[SCR_OBJECT_COUNT];
  uint16_t firstChild[SCR_OBJECT_COUNT];
  uint16_t lastChild[SCR_OBJECT_COUNT];
  // The four pools one after another from a 128-byte line, so that "the same line" is the same
  // in every pool.
  alignas(128) ScriptChildVariable children[SCR_CHILD_POOLS][SCR_CHILD_POOL_SIZE];
  uint16_t buckets[SCR_CHILD_POOLS][SCR_CHILD_BUCKETS];
  uint32_t childCount[SCR_CHILD_POOLS];
  uint16_t lastChildIndex[SCR_CHILD_POOLS];
  // The first record whose bytes begin in the line that holds the last one handed out, kept with
  // it (Scr_SetLastChild) so that a pick starts from it at once.
  uint16_t lastChildLine[SCR_CHILD_POOLS];
  // The free records beside their types, so that a pick near the last one reads one word:
  // object id n is bit n % 16 of objectFree[n / 16] (the four list heads never set); child i of
  // pool p is the byte childFree[p][i], 1 while free (index 0 never set; the bytes past the pool
  // stay 0, so that a pick's window may run over its end). A byte, not a bit, so that a free or a
  // pick marks it with one store.
  uint16_t objectFree[SCR_OBJECT_COUNT / 16];
  uint8_t childFree[SCR_CHILD_POOLS][SCR_CHILD_POOL_SIZE + 8];
  uint16_t lastObject;
  uint32_t objectCount;
  uint32_t vectorCount;
  // Objects whose last reference went while frees were already nested this deep wait here
  // until the outermost free empties them, so that freeing a long chain stays flat.
  uint16_t pendingFrees[SCR_OBJECT_COUNT];
  uint32_t pendingFreeCount;
  uint32_t freeDepth;
};

extern ScriptVariableGlobals g_scrVar;

inline ScriptObject& Scr_Object(uint32_t id) { return g_scrVar.objects[id]; }
inline uint32_t Scr_ObjectType(uint32_t id) { return g_scrVar.objects[id].typeWord & 0xFF; }
inline ScriptChildVariable& Scr_Child(uint32_t parent, uint32_t child) {
  return g_scrVar.children[Scr_PoolOf(parent)][child];
}
inline uint32_t Scr_NameOf(const ScriptChildVariable& c) {
  return c.nameLow | (static_cast<uint32_t>(c.nameHigh) << 8);
}
inline void Scr_SetObjectType(uint32_t id, uint32_t type) {
  ScriptObject& o = g_scrVar.objects[id];
  o.typeWord = (o.typeWord & ~0xFFu) | type;
}
inline void Scr_SetObjectData24(uint32_t id, uint32_t data) {
  ScriptObject& o = g_scrVar.objects[id];
  o.typeWord = (o.typeWord & 0xFFu) | (data << 8);
}

inline uint16_t* Scr_BucketInPool(int p, uint32_t parent, uint32_t name) {
  return &g_scrVar.buckets[p][(parent * 101 + name) & (SCR_CHILD_BUCKETS - 1)];
}
inline uint16_t* Scr_BucketOf(uint32_t parent, uint32_t name) { return Scr_BucketInPool(Scr_PoolOf(parent), parent, name); }

// References held by child names: strings and object keys.
void Scr_AddRefToKey(uint32_t name);
void Scr_RemoveRefToKey(uint32_t name);

// The allocators and unlinking steps, inlined where the execution loop calls and returns.

// Free lists. An object's list links are its count (previous) and data16 (next); a child's
// are the first two u16 of its value. Both kinds are rings through their head.

inline void Scr_SetObjectFreeBit(uint32_t id) { g_scrVar.objectFree[id >> 4] |= static_cast<uint16_t>(1u << (id & 15)); }
inline void Scr_ClearObjectFreeBit(uint32_t id) {
  g_scrVar.objectFree[id >> 4] &= static_cast<uint16_t>(~(1u << (id & 15)));
}
inline void Scr_SetChildFreeBit(int p, uint32_t index) { g_scrVar.childFree[p][index] = 1; }
inline void Scr_ClearChildFreeBit(int p, uint32_t index) { g_scrVar.childFree[p][index] = 0; }

[[gnu::always_inline]] inline void Scr_UnlinkFreeObject(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  Scr_Object(o.refCount).data16 = o.data16;
  Scr_Object(o.data16).refCount = o.refCount;
}

[[gnu::always_inline]] inline void Scr_PushFreeObject(uint32_t id) {
  const uint32_t head = id & (SCR_OBJECT_FREE_LISTS - 1);
  ScriptObject& o = Scr_Object(id);
  const uint16_t first = Scr_Object(head).data16;
  o.refCount = static_cast<uint16_t>(head);
  o.data16 = first;
  Scr_Object(first).refCount = static_cast<uint16_t>(id);
  Scr_Object(head).data16 = static_cast<uint16_t>(id);
  Scr_SetObjectType(id, VAR_FREE);
  Scr_SetObjectFreeBit(id);
}

inline uint16_t& Scr_FreePrev(ScriptChildVariable& c) { return reinterpret_cast<uint16_t*>(&c.value)[0]; }
inline uint16_t& Scr_FreeNext(ScriptChildVariable& c) { return reinterpret_cast<uint16_t*>(&c.value)[1]; }

[[gnu::always_inline]] inline void Scr_UnlinkFreeChild(ScriptChildVariable* pool, uint32_t index) {
  ScriptChildVariable& c = pool[index];
  const uint16_t prev = Scr_FreePrev(c), next = Scr_FreeNext(c);
  Scr_FreeNext(pool[prev]) = next;
  Scr_FreePrev(pool[next]) = prev;
}

[[gnu::always_inline]] inline void Scr_PushFreeChild(int p, uint32_t index) {
  ScriptChildVariable* pool = g_scrVar.children[p];
  ScriptChildVariable& c = pool[index];
  const uint16_t first = Scr_FreeNext(pool[0]);
  c.type = VAR_FREE;
  Scr_FreePrev(c) = 0;
  Scr_FreeNext(c) = first;
  Scr_FreePrev(pool[first]) = static_cast<uint16_t>(index);
  Scr_FreeNext(pool[0]) = static_cast<uint16_t>(index);
  Scr_SetChildFreeBit(p, index);
  g_scrVar.childCount[p]--;
}

// The object allocator's rare step, out of line: the first free object of the free lists
// from pool p's on; fatal when none is left.
uint32_t Scr_FirstFreeObject(uint32_t p);

[[gnu::always_inline]] inline int Scr_LeastLoadedPool() {
  static_assert(SCR_CHILD_POOLS == 4);
  // Two pairs, then their winners: a tie goes to the lower pool at each step.
  const uint32_t* count = g_scrVar.childCount;
  const bool high01 = count[1] < count[0];
  const bool high23 = count[3] < count[2];
  const uint32_t least01 = high01 ? count[1] : count[0];
  const uint32_t least23 = high23 ? count[3] : count[2];
  return least23 < least01 ? 2 + high23 : high01;
}

// An id taken as the object allocator takes it, nothing else done: its record stays as it was,
// in its free list, until Scr_MakeReservedObject or Scr_FreeReservedObject. Also gives the id's
// child pool: when the id comes from the group near the last one it is the least loaded pool,
// known before the id, so that the caller's child pick need not wait for the id.
// The id the object allocator picks, nothing changed.
[[gnu::always_inline]] inline uint32_t Scr_PickObject(int* poolOut) {
  const uint32_t p = static_cast<uint32_t>(Scr_LeastLoadedPool());
  const uint32_t group = g_scrVar.lastObject & ~15u;
  // The free ids of the group congruent to p; in group 0 those are above the heads.
  const uint32_t free = (static_cast<uint32_t>(g_scrVar.objectFree[group >> 4]) >> p) & 0x1111u;
  if (__builtin_expect(free != 0, 1)) {
    *poolOut = static_cast<int>(p);
    return group + p + static_cast<uint32_t>(__builtin_ctz(free));
  }
  const uint32_t id = Scr_FirstFreeObject(p);
  *poolOut = Scr_PoolOf(id);
  return id;
}

[[gnu::always_inline]] inline uint32_t Scr_ReserveObject(int* poolOut) {
  const uint32_t id = Scr_PickObject(poolOut);
  Scr_ClearObjectFreeBit(id);
  g_scrVar.lastObject = static_cast<uint16_t>(id);
  g_scrVar.objectCount++;
  return id;
}

// A reserved id becomes the object the allocator would have made of it: out of its free list,
// with its type, data and one reference.
[[gnu::always_inline]] inline void Scr_MakeReservedObject(uint32_t id, uint32_t type, uint32_t data16,
                                                         uint32_t data24) {
  Scr_UnlinkFreeObject(id);
  ScriptObject& o = Scr_Object(id);
  o.refCount = 0;
  o.data16 = static_cast<uint16_t>(data16);
  o.typeWord = type | data24 << 8;
}

// A reserved id that was never made is freed: its record and free list as making it (with
// data24) and freeing it would leave them. Other reserved ids may still stand in the lists;
// nothing but this reads them there, and each moves to the front when it is freed or leaves its
// list when it is made, so the lists come out as the allocator's.
[[gnu::always_inline]] inline void Scr_FreeReservedObject(uint32_t id, uint32_t data24) {
  if (Scr_Object(id & (SCR_OBJECT_FREE_LISTS - 1)).data16 != id) {
    Scr_UnlinkFreeObject(id);
    Scr_PushFreeObject(id);
  }
  Scr_Object(id).typeWord = VAR_FREE | data24 << 8;
  Scr_SetObjectFreeBit(id);
  g_scrVar.objectCount--;
}

[[gnu::always_inline]] inline uint32_t Scr_AllocObjectOfType(uint32_t type, int* poolOut) {
  const uint32_t id = Scr_ReserveObject(poolOut);
  Scr_MakeReservedObject(id, type, 0, 0);
  return id;
}

[[gnu::always_inline]] inline uint32_t Scr_AllocObjectOfType(uint32_t type) {
  int pool;
  return Scr_AllocObjectOfType(type, &pool);
}

inline void Scr_SetLastChild(int p, uint32_t index) {
  g_scrVar.lastChildIndex[p] = static_cast<uint16_t>(index);
  const uint32_t lineStart = (index * static_cast<uint32_t>(sizeof(ScriptChildVariable))) & ~(SCR_LINE_SIZE - 1);
  g_scrVar.lastChildLine[p] = static_cast<uint16_t>(lineStart / static_cast<uint32_t>(sizeof(ScriptChildVariable)));
}

// The index the child allocator picks in pool p, nothing changed; fatal when none is free.
[[gnu::always_inline]] inline uint32_t Scr_PickChildIndex(int p) {
  const uint32_t s = g_scrVar.lastChildLine[p];
  // The free ones of the SCR_CHILD_PROBES records from s (index 0 and the bytes past the pool
  // never free), the first taken.
  static_assert(SCR_CHILD_PROBES <= 8);
  uint64_t bytes;
  memcpy(&bytes, &g_scrVar.childFree[p][s], sizeof bytes);
  const uint64_t free = bytes & ((uint64_t{1} << (8 * SCR_CHILD_PROBES)) - 1);
  uint32_t index = free ? s + static_cast<uint32_t>(__builtin_ctzll(free)) / 8 : 0;
  if (!index) {
    index = Scr_FreeNext(g_scrVar.children[p][0]);
    if (!index) Sys_Error("exceeded maximum number of child%d script variables", p);
  }
  return index;
}

[[gnu::always_inline]] inline uint32_t Scr_AllocChildIndex(int p) {
  ScriptChildVariable* pool = g_scrVar.children[p];
  const uint32_t index = Scr_PickChildIndex(p);
  Scr_UnlinkFreeChild(pool, index);
  Scr_ClearChildFreeBit(p, index);
  g_scrVar.childCount[p]++;
  Scr_SetLastChild(p, index);
  return index;
}

// A taken child record of pool p (the parent's) into its bucket and its parent's sibling list.
[[gnu::always_inline]] inline ScriptChildVariable& Scr_LinkChild(int p, uint32_t parent, uint32_t name, bool atEnd,
                                                                uint32_t index) {
  ScriptChildVariable* pool = g_scrVar.children[p];
  ScriptChildVariable& c = pool[index];
  uint16_t* head = Scr_BucketInPool(p, parent, name);
  c.nextInBucket = *head;
  *head = static_cast<uint16_t>(index);
  c.nameLow = static_cast<uint8_t>(name);
  c.nameHigh = static_cast<uint16_t>(name >> 8);
  c.parent = static_cast<uint16_t>(parent);
  uint16_t& first = g_scrVar.firstChild[parent];
  uint16_t& last = g_scrVar.lastChild[parent];
  if (!atEnd) {
    c.nextSibling = first;
    c.prevSibling = 0;
    if (first) {
      pool[first].prevSibling = static_cast<uint16_t>(index);
    } else {
      last = static_cast<uint16_t>(index);
    }
    first = static_cast<uint16_t>(index);
  } else {
    c.prevSibling = last;
    c.nextSibling = 0;
    if (last) {
      pool[last].nextSibling = static_cast<uint16_t>(index);
    } else {
      first = static_cast<uint16_t>(index);
    }
    last = static_cast<uint16_t>(index);
  }
  return c;
}

// A fresh child in its bucket and its parent's sibling list; its value is the caller's.
// p is the parent's pool.
[[gnu::always_inline]] inline ScriptChildVariable& Scr_LinkNewChildInPool(int p, uint32_t parent, uint32_t name,
                                                                         bool atEnd, uint32_t* indexOut) {
  const uint32_t index = Scr_AllocChildIndex(p);
  *indexOut = index;
  return Scr_LinkChild(p, parent, name, atEnd, index);
}

[[gnu::always_inline]] inline ScriptChildVariable& Scr_LinkNewChild(uint32_t parent, uint32_t name, bool atEnd,
                                                                   uint32_t* indexOut) {
  return Scr_LinkNewChildInPool(Scr_PoolOf(parent), parent, name, atEnd, indexOut);
}

[[gnu::always_inline]] inline uint32_t Scr_NewChild(uint32_t parent, uint32_t name, bool atEnd) {
  uint32_t index;
  ScriptChildVariable& c = Scr_LinkNewChild(parent, name, atEnd, &index);
  c.value.raw = 0;
  c.type = VAR_UNDEFINED;
  if (Scr_ObjectType(parent) == VAR_ARRAY) {
    Scr_Object(parent).data16++;
    Scr_AddRefToKey(name);
  }
  return index;
}

// A local of a thread object (never an array: no element count, no key reference), newest
// first, holding the value given.
[[gnu::always_inline]] inline uint32_t Scr_NewLocalChild(int pool, uint32_t thread, uint32_t name, uint32_t type,
                                                         ScriptVariableUnion value) {
  uint32_t index;
  ScriptChildVariable& c = Scr_LinkNewChildInPool(pool, thread, name, false, &index);
  c.value = value;
  c.type = static_cast<uint8_t>(type);
  return index;
}

// The record of a taken index as an unlinked local (see Scr_NewUnlinkedLocal).
[[gnu::always_inline]] inline void Scr_FillUnlinkedLocal(int pool, uint32_t index, uint32_t thread, uint32_t name,
                                                         uint32_t type, ScriptVariableUnion value) {
  ScriptChildVariable& c = g_scrVar.children[pool][index];
  c.value = value;
  c.nextInBucket = 0;
  c.type = static_cast<uint8_t>(type);
  c.nameLow = static_cast<uint8_t>(name);
  c.nameHigh = static_cast<uint16_t>(name >> 8);
  c.parent = static_cast<uint16_t>(thread);
  c.nextSibling = 0;
  c.prevSibling = 0;
}

// A local made before it is linked: the record is taken as for a linked one (same index, count
// and free list) and holds its name, parent and value, but stays out of its bucket and out of
// the thread's child list until Scr_LinkChild puts it there.
[[gnu::always_inline]] inline uint32_t Scr_NewUnlinkedLocal(int pool, uint32_t thread, uint32_t name, uint32_t type,
                                                            ScriptVariableUnion value) {
  const uint32_t index = Scr_AllocChildIndex(pool);
  Scr_FillUnlinkedLocal(pool, index, thread, name, type, value);
  return index;
}

// Takes the child off its parent's element count and key reference and out of its bucket.
[[gnu::always_inline]] inline void Scr_UnhashChild(uint32_t parent, uint32_t child) {
  ScriptChildVariable* pool = g_scrVar.children[Scr_PoolOf(parent)];
  const uint32_t name = Scr_NameOf(pool[child]);
  uint16_t* link = Scr_BucketOf(parent, name);
  while (*link != child) link = &pool[*link].nextInBucket;
  *link = pool[child].nextInBucket;
  pool[child].nextInBucket = 0;
  if (Scr_ObjectType(parent) == VAR_ARRAY) {
    Scr_Object(parent).data16--;
    Scr_RemoveRefToKey(name);
  }
}

[[gnu::always_inline]] inline void Scr_UnlinkSibling(uint32_t parent, uint32_t child) {
  ScriptChildVariable* pool = g_scrVar.children[Scr_PoolOf(parent)];
  ScriptChildVariable& c = pool[child];
  if (c.prevSibling) {
    pool[c.prevSibling].nextSibling = c.nextSibling;
  } else {
    g_scrVar.firstChild[parent] = c.nextSibling;
  }
  if (c.nextSibling) {
    pool[c.nextSibling].prevSibling = c.prevSibling;
  } else {
    g_scrVar.lastChild[parent] = c.prevSibling;
  }
}

// The record is free before its value goes, so that whatever the release frees sees a
// consistent parent.
[[gnu::always_inline]] inline void Scr_FreeChildRecord(int p, uint32_t child) {
  ScriptChildVariable& c = g_scrVar.children[p][child];
  const uint32_t type = c.type;
  const ScriptVariableUnion value = c.value;
  Scr_PushFreeChild(p, child);
  if (type - VAR_POINTER < 4) Scr_RemoveRefToValue(type, value);  // objects, strings, vectors
}

[[gnu::always_inline]] inline void Scr_RemoveChild(uint32_t parent, uint32_t child) {
  Scr_UnhashChild(parent, child);
  Scr_UnlinkSibling(parent, child);
  Scr_FreeChildRecord(Scr_PoolOf(parent), child);
}

// The unlinked locals of a frame at its end, newest first, as ending the thread would remove
// them once linked: each record left as that removal leaves it (its older sibling kept).
[[gnu::noinline, gnu::cold]] inline void Scr_FreeUnlinkedLocalsReleasing(int pool, const uint32_t* newest,
                                                                         uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t index = newest[-static_cast<int32_t>(i)];
    g_scrVar.children[pool][index].nextSibling =
        static_cast<uint16_t>(i + 1 < count ? newest[-static_cast<int32_t>(i) - 1] : 0);
    Scr_FreeChildRecord(pool, index);
  }
}

// The same where the return inlines it: locals holding no reference go without a call, so that
// the loop keeps the caller's registers; from the first that holds one, the rest go out of line.
// The records go to the front of the free list one after another, as Scr_PushFreeChild puts
// them, with the list's first record kept in hand until the end.
[[gnu::always_inline]] inline void Scr_FreeUnlinkedLocals(int p, const uint32_t* newest, uint32_t count) {
  if (!count) return;
  ScriptChildVariable* pool = g_scrVar.children[p];
  uint8_t* freeFlags = g_scrVar.childFree[p];
  uint32_t first = Scr_FreeNext(pool[0]);
  uint32_t left = count;
  for (const uint32_t* at = newest;; at--) {
    const uint32_t index = *at;
    ScriptChildVariable& c = pool[index];
    if (__builtin_expect(static_cast<uint32_t>(c.type) - VAR_POINTER < 4, 0)) {
      Scr_FreeNext(pool[0]) = static_cast<uint16_t>(first);
      g_scrVar.childCount[p] -= count - left;
      Scr_FreeUnlinkedLocalsReleasing(p, at, left);
      return;
    }
    const uint32_t older = --left ? at[-1] : 0;
    c.nextSibling = static_cast<uint16_t>(older);
    c.type = VAR_FREE;
    Scr_FreePrev(c) = 0;
    Scr_FreeNext(c) = static_cast<uint16_t>(first);
    Scr_FreePrev(pool[first]) = static_cast<uint16_t>(index);
    freeFlags[index] = 1;
    first = index;
    if (!left) break;
  }
  Scr_FreeNext(pool[0]) = static_cast<uint16_t>(first);
  g_scrVar.childCount[p] -= count;
}

// What a called function's frame leaves in the store when it takes its thread object and one
// local and gives both back at its return with nothing else taking or freeing records between:
// the ids the allocators pick, each moved to the front of its free list, the local's record as
// its free leaves it (its last value under the list links, its name, the object as its parent,
// no siblings) and the object's as freeing a reserved id leaves it (data24 the caller's thread);
// the counts, free marks and links are back as they were. The local holds no reference.
[[gnu::always_inline]] inline void Scr_PassFrameRecords(uint32_t parentThread, uint32_t name,
                                                        ScriptVariableUnion value) {
  int p;
  const uint32_t id = Scr_PickObject(&p);
  g_scrVar.lastObject = static_cast<uint16_t>(id);
  const uint32_t index = Scr_PickChildIndex(p);
  Scr_SetLastChild(p, index);
  ScriptChildVariable* pool = g_scrVar.children[p];
  ScriptChildVariable& c = pool[index];
  const uint16_t front = Scr_FreeNext(pool[0]);
  uint16_t next = front;
  if (__builtin_expect(front == index, 1)) {
    next = Scr_FreeNext(c);
  } else {
    Scr_UnlinkFreeChild(pool, index);
    Scr_FreePrev(pool[front]) = static_cast<uint16_t>(index);
    Scr_FreeNext(pool[0]) = static_cast<uint16_t>(index);
  }
  c.value = value;
  Scr_FreePrev(c) = 0;
  Scr_FreeNext(c) = next;
  c.nextInBucket = 0;
  c.type = VAR_FREE;
  c.nameLow = static_cast<uint8_t>(name);
  c.nameHigh = static_cast<uint16_t>(name >> 8);
  c.parent = static_cast<uint16_t>(id);
  c.nextSibling = 0;
  c.prevSibling = 0;
  if (Scr_Object(id & (SCR_OBJECT_FREE_LISTS - 1)).data16 != id) {
    Scr_UnlinkFreeObject(id);
    Scr_PushFreeObject(id);
  }
  Scr_Object(id).typeWord = VAR_FREE | parentThread << 8;
}

[[gnu::always_inline]] inline uint32_t Scr_NewChildThread(uint32_t self, uint32_t parentThread, int* poolOut) {
  const uint32_t id = Scr_AllocObjectOfType(VAR_CHILD_THREAD, poolOut);
  Scr_Object(id).data16 = static_cast<uint16_t>(self);
  Scr_SetObjectData24(id, parentThread);
  return id;
}

// Scr_AddRefToObject and Scr_RemoveRefToObject where the count only moves; the rare cases
// (an overflow, a last reference) take the full functions.
[[gnu::always_inline]] inline void Scr_AddObjectRef(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  if (o.refCount == SCR_MAX_REF_COUNT) {
    Scr_AddRefToObject(id);  // the overflow error
  } else {
    o.refCount++;
  }
}

[[gnu::always_inline]] inline void Scr_DropObjectRef(uint32_t id) {
  ScriptObject& o = Scr_Object(id);
  if (o.refCount > 1 || (o.refCount == 1 && Scr_ObjectType(id) != VAR_ENTITY)) {
    o.refCount--;
    return;
  }
  Scr_RemoveRefToObject(id);
}

// The last reference to an object without children: nothing else can go with it.
[[gnu::always_inline]] inline void Scr_DropLastRefToEmptyObject(uint32_t id) {
  if (Scr_Object(id).refCount == 0 && g_scrVar.freeDepth == 0 && !g_scrVar.firstChild[id]) {
    Scr_PushFreeObject(id);
    g_scrVar.objectCount--;
    return;
  }
  Scr_RemoveRefToObject(id);
}

// Scr_RemoveChild of each first child of a thread object: no element count or key
// reference to drop, and the first child has no newer sibling.
[[gnu::always_inline]] inline void Scr_RemoveThreadChildren(uint32_t id) {
  while (const uint32_t child = g_scrVar.firstChild[id]) {
    // A thread has few locals: the steps are kept inside the loop rather than set up around it.
    uint32_t thread = id;
    asm volatile("" : "+r"(thread));
    const int p = Scr_PoolOf(thread);
    ScriptChildVariable* pool = g_scrVar.children[p];
    ScriptChildVariable& c = pool[child];
    uint16_t* link = Scr_BucketOf(thread, Scr_NameOf(c));
    while (__builtin_expect(*link != child, 0)) link = &pool[*link].nextInBucket;
    *link = c.nextInBucket;
    c.nextInBucket = 0;
    const uint16_t next = c.nextSibling;
    g_scrVar.firstChild[thread] = next;
    if (next) {
      pool[next].prevSibling = 0;
    } else {
      g_scrVar.lastChild[thread] = 0;
    }
    Scr_FreeChildRecord(p, child);
  }
}

[[gnu::always_inline]] inline void Scr_EndThreadObject(uint32_t thread) {
  Scr_RemoveThreadChildren(thread);
  Scr_DropObjectRef(Scr_Object(thread).data16);
  // Every call returns through here: an empty end-on table needs no lookup.
  const uint32_t endonTable = g_scrVm.endonArrayId;
  if (endonTable && Scr_Object(endonTable).data16) Scr_RemoveEndonsOfThread(thread);
  Scr_SetObjectType(thread, VAR_DEAD_THREAD);
}

// Scr_FindVariable where the loop inlines it: a found child moves to the front of its bucket.
inline uint32_t Scr_FindChild(uint32_t parent, uint32_t name) {
  ScriptChildVariable* pool = g_scrVar.children[Scr_PoolOf(parent)];
  uint16_t* head = Scr_BucketOf(parent, name);
  const uint32_t high = name >> 8;
  uint32_t prev = 0;
  for (uint32_t index = *head; index; index = pool[index].nextInBucket) {
    ScriptChildVariable& c = pool[index];
    if (c.parent == parent && c.nameHigh == high) {
      if (prev) {
        pool[prev].nextInBucket = c.nextInBucket;
        c.nextInBucket = *head;
        *head = static_cast<uint16_t>(index);
      }
      return index;
    }
    prev = index;
  }
  return 0;
}

// A copy of the value with a reference added.
ScriptValue Scr_EvalChild(uint32_t parent, uint32_t child);

// A fresh object store, class state and pending field, for tests.
void Scr_ResetObjectsForTest();
void Scr_ResetFieldStateForTest();
// Also an empty VM with the class arrays made, as a level's script start leaves them.
void Scr_ResetVmForTest();
