#pragma once
// The middleware's growable array in middleware memory: a full array grows by its capacity (by
// one when empty); a removal that leaves the capacity above four times the count halves it.

#include <cstdint>
#include <new>

#include "online/services/foundation/qv_memory.h"

template <class T>
class qvArray {
 public:
  qvArray() = default;
  ~qvArray() { clear(); }
  qvArray(const qvArray&) = delete;
  qvArray& operator=(const qvArray&) = delete;

  // False when the memory refuses to grow; the array is unchanged then.
  bool append(const T& value) {
    if (m_count == m_capacity && !reserve(m_capacity + (m_capacity ? m_capacity : 1))) return false;
    new (&m_items[m_count]) T(value);
    m_count++;
    return true;
  }
  void removeAt(uint32_t index) {
    if (index >= m_count) return;
    for (uint32_t i = index + 1; i < m_count; i++) m_items[i - 1] = m_items[i];
    m_items[--m_count].~T();
    if (m_capacity > 4 * m_count) reserve(m_capacity / 2);
  }
  // Null past the count.
  T* at(uint32_t index) const { return index < m_count ? &m_items[index] : nullptr; }
  uint32_t getCount() const { return m_count; }
  uint32_t getCapacity() const { return m_capacity; }
  void clear() {
    for (uint32_t i = 0; i < m_count; i++) m_items[i].~T();
    if (m_items) qvMemory::deallocate(m_items);
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
  }

 private:
  bool reserve(uint32_t capacity) {
    T* items = nullptr;
    if (capacity) {
      items = static_cast<T*>(qvMemory::allocate(sizeof(T) * capacity));
      if (!items) return false;
    }
    for (uint32_t i = 0; i < m_count; i++) {
      new (&items[i]) T(m_items[i]);
      m_items[i].~T();
    }
    if (m_items) qvMemory::deallocate(m_items);
    m_items = items;
    m_capacity = capacity;
    return true;
  }

  T* m_items = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
};
