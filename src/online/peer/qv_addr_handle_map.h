#pragma once
// The chained hash map from a remote peer's address handle to the object that serves it (the
// router's associations). Nodes and buckets live in fixed pools inside the map; the bucket
// count still doubles as entries are added, so iteration order follows the growth rules.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/services/foundation/qv_referencable.h"

// Entries one map holds; one more is refused.
constexpr uint32_t QV_ADDR_HANDLE_MAP_MAX_ENTRIES = 64;
// Enough for the entries at the default load factor; a larger request is cut to it.
constexpr uint32_t QV_ADDR_HANDLE_MAP_MAX_BUCKETS = 128;
constexpr float QV_ADDR_HANDLE_MAP_DEFAULT_LOAD = 0.75f;

using qvCountedRef = qvReference<qvReferencable>;

class qvAddrHandleMap {
 public:
  struct Node {
    qvCountedRef value;
    qvAddrHandleRef key;
    Node* next = nullptr;
  };

  qvAddrHandleMap(uint32_t bucketRequest = 4, float loadFactor = QV_ADDR_HANDLE_MAP_DEFAULT_LOAD) {
    initialise(bucketRequest, loadFactor);
  }
  ~qvAddrHandleMap() { destroy(); }
  qvAddrHandleMap(const qvAddrHandleMap&) = delete;
  qvAddrHandleMap& operator=(const qvAddrHandleMap&) = delete;

  void initialise(uint32_t bucketRequest, float loadFactor);
  Node* find(const qvAddrHandleRef& key) const;
  bool findValue(const qvAddrHandleRef& key, qvCountedRef& out) const;
  // False when an equal key is present (the old value stays) or the pool is full.
  bool insert(const qvAddrHandleRef& key, const qvCountedRef& value);
  bool erase(const qvAddrHandleRef& key);
  void rehash(uint32_t bucketRequest);
  Node* first() const;
  Node* next(const Node* node) const;
  void clear();
  void destroy() { clear(); }

  uint32_t getCount() const { return m_count; }
  uint32_t getBucketCount() const { return m_bucketCount; }
  float getLoadFactor() const { return m_loadFactor; }
  uint32_t getThreshold() const { return m_threshold; }

  // Equal when both are set and name the same endpoint.
  static bool keysEqual(const qvAddrHandleRef& a, const qvAddrHandleRef& b);

 private:
  uint32_t bucketOf(const qvAddrHandleRef& key) const { return key->getEndpoint().getHash() & (m_bucketCount - 1); }
  Node* takeNode();
  void freeNode(Node* node);
  void link(Node* node);

  uint32_t m_count = 0;
  uint32_t m_bucketCount = 0;
  float m_loadFactor = QV_ADDR_HANDLE_MAP_DEFAULT_LOAD;
  uint32_t m_threshold = 0;
  Node* m_buckets[QV_ADDR_HANDLE_MAP_MAX_BUCKETS] = {};
  Node m_nodes[QV_ADDR_HANDLE_MAP_MAX_ENTRIES];
  Node* m_free = nullptr;
  bool m_poolLinked = false;
};
