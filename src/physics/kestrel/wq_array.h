#pragma once
// A list that starts in N inline slots and moves to a doubling heap array from the allocation
// hook only when it outgrows them: walks and casts that rarely go deep allocate nothing.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "physics/kestrel/wq_hooks.h"

template <class T, int N>
struct wqInlineArray {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved bytewise");
  T inlineItems[N];
  T* items = inlineItems;
  int32_t count = 0;
  int32_t capacity = N;

  wqInlineArray() = default;
  wqInlineArray(const wqInlineArray&) = delete;
  wqInlineArray& operator=(const wqInlineArray&) = delete;
  ~wqInlineArray() {
    if (items != inlineItems) wqFree(items);
  }
  void Push(const T& value) {
    if (count == capacity) Grow();
    items[count++] = value;
  }
  void Grow() {
    int32_t grown = capacity * 2;
    auto* bigger = static_cast<T*>(wqAlloc(grown * static_cast<int32_t>(sizeof(T)), 16));
    memcpy(static_cast<void*>(bigger), items, sizeof(T) * static_cast<size_t>(count));
    if (items != inlineItems) wqFree(items);
    items = bigger;
    capacity = grown;
  }
};
