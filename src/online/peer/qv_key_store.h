#pragma once
// The session keys of secured peer traffic, by key id. The connection manager owns one store
// and listens to it, so that a key leaving the store first closes the associations using it.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"
#include "online/services/foundation/qv_session_key.h"

constexpr uint32_t QV_KEY_STORE_INITIAL_BUCKETS = 4;
constexpr float QV_KEY_STORE_LOAD_FACTOR = 0.75f;

// Told before a key leaves the store.
class qvKeyStoreListener {
 public:
  virtual ~qvKeyStoreListener() = default;
  virtual void keyRevoked(const qvSessionKeyId& keyId) = 0;
};

class qvKeyStore {
 public:
  qvKeyStore();
  ~qvKeyStore();
  qvKeyStore(const qvKeyStore&) = delete;
  qvKeyStore& operator=(const qvKeyStore&) = delete;

  void setListener(qvKeyStoreListener* listener) { m_listener = listener; }
  // A fresh id and key from the system's random source; touches no store.
  static bool generateKey(qvSessionKeyId& keyId, qvSessionKey& key);
  // False, and the stored key kept, when the id is there already.
  bool registerKey(const qvSessionKeyId& keyId, const qvSessionKey& key);
  bool contains(const qvSessionKeyId& keyId) const;
  bool getKey(const qvSessionKeyId& keyId, qvSessionKey& key) const;
  // The listener hears of the id before its entry goes; false when there was none.
  bool unregisterKey(const qvSessionKeyId& keyId);
  // The listener hears of every id, in map order, then the store is emptied.
  void clear();

  uint32_t getCount() const { return m_count; }
  uint32_t getBucketCount() const { return m_bucketCount; }

 private:
  struct Node {
    QV_MEMORY_CLASS_ALLOCATION
    qvSessionKey key;
    qvSessionKeyId keyId;
    Node* next;
  };
  Node** find(const qvSessionKeyId& keyId) const;
  bool grow();

  qvKeyStoreListener* m_listener = nullptr;
  uint32_t m_count = 0;
  uint32_t m_bucketCount;
  uint32_t m_threshold;
  Node** m_buckets = nullptr;
};

namespace qvKeyStoreHash {
// FNV-1 without an offset basis over the 8 id bytes: h = b0, then h = h * 16777619 ^ bi.
uint32_t hashKeyId(const qvSessionKeyId& keyId);
}  // namespace qvKeyStoreHash
