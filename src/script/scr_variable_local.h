#pragma once
// The object store as the script module's own files see it.

#include <cstdint>

#include "script/scr_variable.h"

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

inline uint16_t* Scr_BucketOf(uint32_t parent, uint32_t name) {
  return &g_scrVar.buckets[Scr_PoolOf(parent)][(parent * 101 + name) & (SCR_CHILD_BUCKETS - 1)];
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
