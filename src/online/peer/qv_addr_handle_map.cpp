#include "online/peer/qv_addr_handle_map.h"

#include "online/services/foundation/qv_log.h"

static uint32_t RoundUpPowerOfTwo(uint32_t request) {
  uint32_t n = 1;
  while (n < request && n < QV_ADDR_HANDLE_MAP_MAX_BUCKETS) n <<= 1;
  return n;
}

void qvAddrHandleMap::initialise(uint32_t bucketRequest, float loadFactor) {
  clear();
  if (!m_poolLinked) {
    for (uint32_t i = 0; i < QV_ADDR_HANDLE_MAP_MAX_ENTRIES; i++) m_nodes[i].next = i + 1 < QV_ADDR_HANDLE_MAP_MAX_ENTRIES ? &m_nodes[i + 1] : nullptr;
    m_free = &m_nodes[0];
    m_poolLinked = true;
  }
  m_loadFactor = loadFactor > 0.0f && loadFactor <= 1.0f ? loadFactor : QV_ADDR_HANDLE_MAP_DEFAULT_LOAD;
  m_bucketCount = RoundUpPowerOfTwo(bucketRequest);
  m_threshold = static_cast<uint32_t>(static_cast<float>(m_bucketCount) * m_loadFactor);
}

bool qvAddrHandleMap::keysEqual(const qvAddrHandleRef& a, const qvAddrHandleRef& b) {
  if (!a || !b) {
    qvLogMessage("null address handle key");
    return false;
  }
  return *a == *b;
}

qvAddrHandleMap::Node* qvAddrHandleMap::find(const qvAddrHandleRef& key) const {
  if (m_count == 0 || !key) return nullptr;
  for (Node* n = m_buckets[bucketOf(key)]; n; n = n->next) {
    if (keysEqual(n->key, key)) return n;
  }
  return nullptr;
}

bool qvAddrHandleMap::findValue(const qvAddrHandleRef& key, qvCountedRef& out) const {
  Node* n = find(key);
  if (!n) return false;
  if (&out != &n->value) out = n->value;
  return true;
}

qvAddrHandleMap::Node* qvAddrHandleMap::takeNode() {
  Node* n = m_free;
  if (n) m_free = n->next;
  return n;
}

void qvAddrHandleMap::freeNode(Node* node) {
  node->key.reset();
  node->value.reset();
  node->next = m_free;
  m_free = node;
}

void qvAddrHandleMap::link(Node* node) {
  const uint32_t b = bucketOf(node->key);
  node->next = m_buckets[b];
  m_buckets[b] = node;
  m_count++;
}

bool qvAddrHandleMap::insert(const qvAddrHandleRef& key, const qvCountedRef& value) {
  if (!key || find(key)) return false;
  if (m_count == QV_ADDR_HANDLE_MAP_MAX_ENTRIES) {
    qvLogMessage("QV_ADDR_HANDLE_MAP_MAX_ENTRIES reached");
    return false;
  }
  if (m_count + 1 > m_threshold) rehash(m_bucketCount * 2);
  Node* n = takeNode();
  n->key = key;
  n->value = value;
  link(n);
  return true;
}

bool qvAddrHandleMap::erase(const qvAddrHandleRef& key) {
  if (m_count == 0 || !key) return false;
  Node** link = &m_buckets[bucketOf(key)];
  for (Node* n = *link; n; link = &n->next, n = n->next) {
    if (keysEqual(n->key, key)) {
      *link = n->next;
      m_count--;
      freeNode(n);
      return true;
    }
  }
  return false;
}

void qvAddrHandleMap::rehash(uint32_t bucketRequest) {
  const uint32_t n = RoundUpPowerOfTwo(bucketRequest);
  if (n <= m_bucketCount) return;
  Node* old[QV_ADDR_HANDLE_MAP_MAX_BUCKETS];
  const uint32_t oldCount = m_bucketCount;
  for (uint32_t b = 0; b < oldCount; b++) {
    old[b] = m_buckets[b];
    m_buckets[b] = nullptr;
  }
  m_bucketCount = n;
  m_threshold = static_cast<uint32_t>(static_cast<float>(n) * m_loadFactor);
  m_count = 0;
  // Bucket by bucket, each chain from its head; re-linking at the head reverses what a chain
  // keeps together, as inserting anew would.
  for (uint32_t b = 0; b < oldCount; b++) {
    for (Node* node = old[b]; node;) {
      Node* following = node->next;
      link(node);
      node = following;
    }
  }
}

qvAddrHandleMap::Node* qvAddrHandleMap::first() const {
  if (m_count == 0) return nullptr;
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    if (m_buckets[b]) return m_buckets[b];
  }
  return nullptr;
}

qvAddrHandleMap::Node* qvAddrHandleMap::next(const Node* node) const {
  if (!node) return nullptr;
  if (node->next) return node->next;
  for (uint32_t b = bucketOf(node->key) + 1; b < m_bucketCount; b++) {
    if (m_buckets[b]) return m_buckets[b];
  }
  return nullptr;
}

void qvAddrHandleMap::clear() {
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    for (Node* n = m_buckets[b]; n;) {
      Node* following = n->next;
      freeNode(n);
      n = following;
    }
    m_buckets[b] = nullptr;
  }
  m_count = 0;
}
