#pragma once
// The base of every shared middleware object and the counted reference that holds one. The
// count changes atomically: references travel between the main thread and the middleware's
// worker threads, and exactly one release sees the count leave 1 and destroys. An object that
// its maker keeps to one thread counts without locked instructions.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "online/services/foundation/qv_memory.h"

class qvReferencable {
 public:
  qvReferencable() = default;
  // A copy is a new object: it starts unheld, and an assigned object keeps its own holders.
  qvReferencable(const qvReferencable&) {}
  qvReferencable& operator=(const qvReferencable&) { return *this; }
  virtual ~qvReferencable() = default;

  void addReference() {
    if (m_oneThread) {
      m_referenceCount.store(m_referenceCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
      m_referenceCount.fetch_add(1, std::memory_order_seq_cst);
    }
  }
  // True for the one release that took the count from 1 to 0: its caller destroys the object.
  bool releaseReference() {
    if (m_oneThread) {
      const uint32_t count = m_referenceCount.load(std::memory_order_relaxed);
      m_referenceCount.store(count - 1, std::memory_order_relaxed);
      return count == 1;
    }
    return m_referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1;
  }
  uint32_t getReferenceCount() const { return m_referenceCount.load(std::memory_order_seq_cst); }

  QV_MEMORY_CLASS_ALLOCATION

 protected:
  // Before the first reference, by an object that no reference to it ever leaves its thread.
  void keepOnOneThread() { m_oneThread = true; }

 private:
  std::atomic<uint32_t> m_referenceCount{0};
  bool m_oneThread = false;
};

template <class T>
class qvReference {
 public:
  qvReference() = default;
  qvReference(T* object) : m_object(object) {
    if (m_object) m_object->addReference();
  }
  qvReference(const qvReference& other) : qvReference(other.m_object) {}
  template <class U>
  qvReference(const qvReference<U>& other) : qvReference(other.get()) {}
  ~qvReference() { release(); }

  // The source's object is taken before the old one is let go, so that an object held only
  // here may own the source.
  qvReference& operator=(const qvReference& other) {
    if (this != &other) assign(other.m_object);
    return *this;
  }
  qvReference& operator=(T* object) {
    assign(object);
    return *this;
  }

  void reset() { release(); }
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  bool isNull() const { return m_object == nullptr; }
  bool operator==(const qvReference& other) const { return m_object == other.m_object; }

 private:
  void assign(T* object) {
    if (object) object->addReference();
    release();
    m_object = object;
  }
  void release() {
    T* object = m_object;
    m_object = nullptr;
    if (object && object->releaseReference()) delete object;
  }

  T* m_object = nullptr;
};
