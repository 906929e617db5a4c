#pragma once
// The middleware's chained hash map: a power-of-two bucket array (4 at first) that doubles when
// one more entry would pass three quarters of it, new entries at the head of their chain, and a
// walk bucket by bucket, each chain from its head. Nodes and buckets live in middleware memory;
// an insert the memory refuses answers false.

#include <cstdint>
#include <new>

#include "online/services/foundation/qv_memory.h"

constexpr uint32_t QV_HASH_MAP_INITIAL_BUCKETS = 4;
constexpr float QV_HASH_MAP_LOAD_FACTOR = 0.75f;

// FNV-1 without its offset basis over the key's bytes, least significant first.
inline uint32_t qvHashMap_HashBytes(const uint8_t* bytes, uint32_t count) {
  uint32_t h = count ? bytes[0] : 0;
  for (uint32_t i = 1; i < count; i++) h = (h * 16777619u) ^ bytes[i];
  return h;
}

template <class K>
struct qvHashOf {
  uint32_t operator()(const K& key) const { return key.getHash(); }
};
template <>
struct qvHashOf<uint32_t> {
  uint32_t operator()(uint32_t key) const {
    const uint8_t b[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16),
                          static_cast<uint8_t>(key >> 24)};
    return qvHashMap_HashBytes(b, 4);
  }
};
template <>
struct qvHashOf<uint64_t> {
  uint32_t operator()(uint64_t key) const {
    uint8_t b[8];
    for (int i = 0; i < 8; i++) b[i] = static_cast<uint8_t>(key >> (8 * i));
    return qvHashMap_HashBytes(b, 8);
  }
};

template <class K, class V, class H = qvHashOf<K>>
class qvHashMap {
 public:
  qvHashMap() = default;
  ~qvHashMap() { clear(); }
  qvHashMap(const qvHashMap&) = delete;
  qvHashMap& operator=(const qvHashMap&) = delete;

  // Refuses a key that is present.
  bool insert(const K& key, const V& value) {
    if (find(key)) return false;
    if (!m_buckets && !allocateBuckets(m_bucketCount)) return false;
    if (m_count + 1 > threshold() && !grow()) return false;
    void* place = qvMemory::allocate(sizeof(Node));
    if (!place) return false;
    Node* node = new (place) Node{key, value, nullptr};
    link(node);
    m_count++;
    return true;
  }
  V* find(const K& key) const {
    if (!m_buckets) return nullptr;
    for (Node* n = m_buckets[bucketOf(key)]; n; n = n->next) {
      if (n->key == key) return &n->value;
    }
    return nullptr;
  }
  // Moves the value out into out before the entry goes.
  bool take(const K& key, V& out) {
    if (!m_buckets) return false;
    for (Node** at = &m_buckets[bucketOf(key)]; *at; at = &(*at)->next) {
      if (!((*at)->key == key)) continue;
      Node* node = *at;
      *at = node->next;
      out = node->value;
      destroyNode(node);
      m_count--;
      return true;
    }
    return false;
  }
  bool erase(const K& key) {
    V ignored;
    return take(key, ignored);
  }
  // The walk order; the visitor must not insert or erase.
  template <class F>
  void forEach(F&& visit) {
    for (uint32_t b = 0; m_buckets && b < m_bucketCount; b++) {
      for (Node* n = m_buckets[b]; n; n = n->next) visit(n->key, n->value);
    }
  }
  // Back to 4 empty buckets.
  void clear() {
    for (uint32_t b = 0; m_buckets && b < m_bucketCount; b++) {
      Node* n = m_buckets[b];
      while (n) {
        Node* next = n->next;
        destroyNode(n);
        n = next;
      }
    }
    if (m_buckets) qvMemory::deallocate(m_buckets);
    m_buckets = nullptr;
    m_bucketCount = QV_HASH_MAP_INITIAL_BUCKETS;
    m_count = 0;
  }
  uint32_t getCount() const { return m_count; }
  uint32_t getBucketCount() const { return m_bucketCount; }

 private:
  struct Node {
    K key;
    V value;
    Node* next;
  };
  uint32_t threshold() const { return static_cast<uint32_t>(static_cast<float>(m_bucketCount) * QV_HASH_MAP_LOAD_FACTOR); }
  uint32_t bucketOf(const K& key) const { return H()(key) & (m_bucketCount - 1); }
  bool allocateBuckets(uint32_t count) {
    void* place = qvMemory::allocate(sizeof(Node*) * count);
    if (!place) return false;
    m_buckets = static_cast<Node**>(place);
    for (uint32_t b = 0; b < count; b++) m_buckets[b] = nullptr;
    return true;
  }
  void link(Node* node) {
    Node*& head = m_buckets[bucketOf(node->key)];
    node->next = head;
    head = node;
  }
  bool grow() {
    Node** old = m_buckets;
    const uint32_t oldCount = m_bucketCount;
    if (!allocateBuckets(oldCount * 2)) {
      m_buckets = old;
      return false;
    }
    m_bucketCount = oldCount * 2;
    for (uint32_t b = 0; b < oldCount; b++) {
      Node* n = old[b];
      while (n) {
        Node* next = n->next;
        link(n);
        n = next;
      }
    }
    qvMemory::deallocate(old);
    return true;
  }
  static void destroyNode(Node* node) {
    node->~Node();
    qvMemory::deallocate(node);
  }

  uint32_t m_count = 0;
  uint32_t m_bucketCount = QV_HASH_MAP_INITIAL_BUCKETS;
  Node** m_buckets = nullptr;
};
