#pragma once
// Index pools behind every world table: flat arrays of fixed records addressed by index, grown
// by half when full, with a free list threaded through one 32-bit link word per record. A live
// record's link word holds its own index; a free one's the next free index (-1 ends the list).
// Growth moves the records: callers keep indices, never pointers, across an allocation.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "physics/kestrel/wq_hooks.h"

template <class T>
struct wqPool {
  T* records;
  int32_t count;
  int32_t capacity;
  int32_t highWater;  // one past the highest index ever handed out
  int32_t freeHead;
  // The free-list head as the last rebuild left it, raised past every index allocated or
  // released below it: the list above the mark is known to be ascending.
  int32_t sortedMark;
};

// The link word of a record; a record type whose link is not a field named index overloads it.
template <class T>
inline uint32_t* wqPool_Link(T* record) {
  return &record->index;
}

template <class T>
inline int32_t wqPool_GetLink(T* record) {
  return static_cast<int32_t>(*wqPool_Link(record));
}

template <class T>
inline void wqPool_SetLink(T* record, int32_t value) {
  *wqPool_Link(record) = static_cast<uint32_t>(value);
}

template <class T>
inline bool wqPool_IsLive(const wqPool<T>* pool, int32_t index) {
  return wqPool_GetLink(&pool->records[index]) == index;
}

template <class T>
void wqPool_Init(wqPool<T>* pool, int32_t capacity) {
  static_assert(std::is_trivially_copyable_v<T>, "pool records are moved bytewise");
  if (capacity <= 0) {
    pool->records = nullptr;
    pool->count = pool->capacity = pool->highWater = 0;
    pool->freeHead = -1;
    pool->sortedMark = -1;
    return;
  }
  size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
  pool->records = static_cast<T*>(wqAlloc(static_cast<int32_t>(bytes), 16));
  memset(static_cast<void*>(pool->records), 0, bytes);
  for (int32_t i = 0; i < capacity; i++) {
    wqPool_SetLink(&pool->records[i], i + 1 < capacity ? i + 1 : -1);
  }
  pool->count = 0;
  pool->capacity = capacity;
  pool->highWater = 0;
  pool->freeHead = 0;
  pool->sortedMark = 0;
}

template <class T>
void wqPool_Destroy(wqPool<T>* pool) {
  wqFree(pool->records);
  pool->records = nullptr;
  pool->count = pool->capacity = pool->highWater = 0;
  pool->freeHead = -1;
  pool->sortedMark = -1;
}

template <class T>
void wqPool_Grow(wqPool<T>* pool) {
  int32_t oldCapacity = pool->capacity;
  int32_t capacity = oldCapacity + oldCapacity / 2;
  if (capacity < 2) capacity = 2;
  size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
  T* records = static_cast<T*>(wqAlloc(static_cast<int32_t>(bytes), 16));
  memset(static_cast<void*>(records), 0, bytes);
  if (oldCapacity > 0) {
    memcpy(static_cast<void*>(records), pool->records, sizeof(T) * static_cast<size_t>(oldCapacity));
  }
  for (int32_t i = oldCapacity; i < capacity; i++) {
    wqPool_SetLink(&records[i], i + 1 < capacity ? i + 1 : -1);
  }
  wqFree(pool->records);
  pool->records = records;
  pool->capacity = capacity;
  pool->freeHead = oldCapacity;
  pool->sortedMark = oldCapacity;
}

// Never fails: a full pool grows.
template <class T>
int32_t wqPool_Alloc(wqPool<T>* pool) {
  if (pool->freeHead == -1) wqPool_Grow(pool);
  int32_t index = pool->freeHead;
  T* record = &pool->records[index];
  pool->freeHead = wqPool_GetLink(record);
  wqPool_SetLink(record, index);
  pool->count++;
  if (pool->highWater < index + 1) pool->highWater = index + 1;
  if (pool->sortedMark < index + 1) pool->sortedMark = index + 1;
  return index;
}

template <class T>
void wqPool_Release(wqPool<T>* pool, int32_t index) {
  wqPool_SetLink(&pool->records[index], pool->freeHead);
  pool->freeHead = index;
  pool->count--;
  if (pool->sortedMark < index + 1) pool->sortedMark = index + 1;
}

// Relinks the free list in ascending order so that the lowest free index is reused first; runs
// after every step. Only the part below the sorted mark needs the scan.
template <class T>
void wqPool_RebuildFreeList(wqPool<T>* pool) {
  if (pool->freeHead == pool->sortedMark) return;
  if (pool->freeHead > pool->sortedMark) {
    pool->sortedMark = pool->freeHead;
    return;
  }
  if (pool->freeHead == -1) return;

  int32_t mark = pool->sortedMark;
  int32_t n = mark < pool->highWater ? mark : pool->highWater;
  for (int32_t i = 0; i < n; i++) {
    if (!wqPool_IsLive(pool, i)) {
      pool->freeHead = i;
      break;
    }
  }
  int32_t last = pool->freeHead;
  for (int32_t i = last + 1; i < n; i++) {
    if (!wqPool_IsLive(pool, i)) {
      wqPool_SetLink(&pool->records[last], i);
      last = i;
    }
  }
  // Never handed out, so free; the start skips the head should it lie in this range.
  int32_t neverUsedEnd = mark < pool->capacity ? mark : pool->capacity;
  for (int32_t i = (n > last + 1 ? n : last + 1); i < neverUsedEnd; i++) {
    wqPool_SetLink(&pool->records[last], i);
    last = i;
  }
  int32_t above = -1;
  for (int32_t i = mark > last + 1 ? mark : last + 1; i < pool->capacity; i++) {
    if (!wqPool_IsLive(pool, i)) {
      above = i;
      break;
    }
  }
  wqPool_SetLink(&pool->records[last], above);
  pool->sortedMark = pool->freeHead;
}

// The handle check shared by every table: index in range (and not -1 or negative as i32), the
// record live, and the generation equal. Null when any part fails.
template <class T>
inline T* wqPool_Find(wqPool<T>* pool, uint32_t index, uint16_t generation) {
  if (index == 0xFFFFFFFFu || static_cast<int32_t>(index) < 0 ||
      index >= static_cast<uint32_t>(pool->capacity)) {
    return nullptr;
  }
  T* record = &pool->records[index];
  if (*wqPool_Link(record) != index || record->generation != generation) return nullptr;
  return record;
}
