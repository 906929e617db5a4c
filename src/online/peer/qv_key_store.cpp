#include "online/peer/qv_key_store.h"

#include <cstring>
#include <new>

#include "online/services/foundation/qv_random.h"

namespace {

constexpr uint32_t QV_FNV_1_PRIME = 16777619u;

bool qvKeyStore_SameId(const qvSessionKeyId& a, const qvSessionKeyId& b) {
  return std::memcmp(a.bytes, b.bytes, QV_SESSION_KEY_ID_SIZE) == 0;
}

uint32_t qvKeyStore_Threshold(uint32_t buckets) {
  return static_cast<uint32_t>(static_cast<float>(buckets) * QV_KEY_STORE_LOAD_FACTOR);
}

void** qvKeyStore_NewBuckets(uint32_t count) {
  void** buckets = static_cast<void**>(qvMemory::allocate(sizeof(void*) * count));
  if (buckets) std::memset(buckets, 0, sizeof(void*) * count);
  return buckets;
}

}  // namespace

uint32_t qvKeyStoreHash::hashKeyId(const qvSessionKeyId& keyId) {
  uint32_t h = keyId.bytes[0];
  for (int i = 1; i < QV_SESSION_KEY_ID_SIZE; i++) h = (h * QV_FNV_1_PRIME) ^ keyId.bytes[i];
  return h;
}

// The bucket array is made at the first registration: a store may be built before the
// middleware's allocator is hooked up.
qvKeyStore::qvKeyStore()
    : m_bucketCount(QV_KEY_STORE_INITIAL_BUCKETS), m_threshold(qvKeyStore_Threshold(QV_KEY_STORE_INITIAL_BUCKETS)) {}

qvKeyStore::~qvKeyStore() {
  m_listener = nullptr;
  clear();
  qvMemory::deallocate(m_buckets);
}

bool qvKeyStore::generateKey(qvSessionKeyId& keyId, qvSessionKey& key) {
  qvSystemRandom::fill(keyId.bytes, QV_SESSION_KEY_ID_SIZE);
  qvSystemRandom::fill(key.bytes, QV_SESSION_KEY_SIZE);
  return true;
}

qvKeyStore::Node** qvKeyStore::find(const qvSessionKeyId& keyId) const {
  if (!m_buckets) return nullptr;
  Node** link = &m_buckets[qvKeyStoreHash::hashKeyId(keyId) & (m_bucketCount - 1)];
  while (*link && !qvKeyStore_SameId((*link)->keyId, keyId)) link = &(*link)->next;
  return link;
}

bool qvKeyStore::grow() {
  const uint32_t count = m_bucketCount * 2;
  Node** buckets = reinterpret_cast<Node**>(qvKeyStore_NewBuckets(count));
  if (!buckets) return false;
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    Node* node = m_buckets[b];
    while (node) {
      Node* next = node->next;
      Node*& head = buckets[qvKeyStoreHash::hashKeyId(node->keyId) & (count - 1)];
      node->next = head;
      head = node;
      node = next;
    }
  }
  qvMemory::deallocate(m_buckets);
  m_buckets = buckets;
  m_bucketCount = count;
  m_threshold = qvKeyStore_Threshold(count);
  return true;
}

bool qvKeyStore::registerKey(const qvSessionKeyId& keyId, const qvSessionKey& key) {
  if (!m_buckets) m_buckets = reinterpret_cast<Node**>(qvKeyStore_NewBuckets(m_bucketCount));
  Node** link = find(keyId);
  if (!link || *link) return false;
  if (m_count + 1 > m_threshold && !grow()) return false;
  Node* node = new Node{key, keyId, nullptr};
  if (!node) return false;
  Node*& head = m_buckets[qvKeyStoreHash::hashKeyId(keyId) & (m_bucketCount - 1)];
  node->next = head;
  head = node;
  m_count++;
  return true;
}

bool qvKeyStore::contains(const qvSessionKeyId& keyId) const {
  Node** link = find(keyId);
  return link && *link;
}

bool qvKeyStore::getKey(const qvSessionKeyId& keyId, qvSessionKey& key) const {
  Node** link = find(keyId);
  if (!link || !*link) return false;
  key = (*link)->key;
  return true;
}

bool qvKeyStore::unregisterKey(const qvSessionKeyId& keyId) {
  if (!contains(keyId)) return false;
  // The listener may close associations, which look keys up: the entry stays until it returns.
  if (m_listener) m_listener->keyRevoked(keyId);
  Node** link = find(keyId);
  if (!link || !*link) return false;
  Node* node = *link;
  *link = node->next;
  delete node;
  m_count--;
  return true;
}

void qvKeyStore::clear() {
  if (!m_buckets) return;
  if (m_listener) {
    for (uint32_t b = 0; b < m_bucketCount; b++) {
      for (Node* node = m_buckets[b]; node; node = node->next) m_listener->keyRevoked(node->keyId);
    }
  }
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    Node* node = m_buckets[b];
    while (node) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    m_buckets[b] = nullptr;
  }
  m_count = 0;
}
