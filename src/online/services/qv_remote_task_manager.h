/*
 * Pairs a chained hash map from 64-bit ids to counted references with the manager that holds two
 * of them beside a singly linked waiting list. The start methods feed the list, handleAnswer moves
 * unfinished tasks from it into m_pendingLate, and handleLateResult looks them up there by id.
 * Nothing here takes a lock, so calls on one manager must not overlap.
 */
#pragma once
// Sends the requests service calls build and matches what comes back: answers by order (the
// lobby answers in received order), late results by transaction id.

#include <cstdint>

#include "online/services/qv_lobby_connection.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

// FNV-1 from 0 over the key's little-endian bytes; 4 buckets to start, doubling past 3/4 full,
// new entries at the front of their chain, a present key refused.
template <class T>
class qvTransactionMap {
 public:
  // The trailing parentheses null the buckets; find and remove rely on a null link to end a chain.
  qvTransactionMap() { m_buckets = new Entry*[m_bucketCount](); }
  ~qvTransactionMap() {
    clear();
    delete[] m_buckets;
  }
  // The map owns its entries through raw pointers, so a copy would delete them twice.
  qvTransactionMap(const qvTransactionMap&) = delete;
  qvTransactionMap& operator=(const qvTransactionMap&) = delete;

  // Each byte is mixed in after the multiplication, lowest byte first. With 4 buckets, key 0
  // hashes to 0 and lands in bucket 0, while key 1 lands in bucket 3.
  static uint32_t hash(uint64_t key) {
    uint32_t h = 0;
    for (int i = 0; i < 8; i++) h = (h * 16777619u) ^ static_cast<uint8_t>(key >> (8 * i));
    return h;
  }
  bool insert(uint64_t key, const qvReference<T>& value) {
    if (find(key)) return false;
    // With 4 buckets the limit is 3, so the fourth entry doubles the table to 8 and the seventh to
    // 16. Growing must come before the head is taken, because grow frees the array that head
    // refers into.
    if (m_count + 1 > m_bucketCount * 3 / 4) grow();
    Entry*& head = m_buckets[hash(key) & (m_bucketCount - 1)];
    head = new Entry{key, value, head};
    m_count++;
    return true;
  }
  // The pointer leads into the entry itself: it survives grow, which relinks entries without
  // moving them, but not the removal of that key.
  qvReference<T>* find(uint64_t key) {
    for (Entry* e = m_buckets[hash(key) & (m_bucketCount - 1)]; e; e = e->next) {
      if (e->key == key) return &e->value;
    }
    return nullptr;
  }
  bool remove(uint64_t key) {
    // Walks the links rather than the entries, so the first entry of a chain is unlinked in the
    // same way as a later one.
    for (Entry** link = &m_buckets[hash(key) & (m_bucketCount - 1)]; *link; link = &(*link)->next) {
      if ((*link)->key != key) continue;
      Entry* gone = *link;
      *link = gone->next;
      delete gone;
      m_count--;
      return true;
    }
    return false;
  }
  // Removes every entry the predicate accepts.
  template <class Predicate>
  void removeIf(Predicate predicate) {
    for (uint32_t b = 0; b < m_bucketCount; b++) {
      for (Entry** link = &m_buckets[b]; *link;) {
        if (!predicate((*link)->value)) {
          link = &(*link)->next;
          continue;
        }
        // The link is not advanced after a removal, as it already holds the next entry to test.
        // The predicate must not change the map.
        Entry* gone = *link;
        *link = gone->next;
        delete gone;
        m_count--;
      }
    }
  }
  void clear() {
    removeIf([](const qvReference<T>&) { return true; });
  }
  uint32_t count() const { return m_count; }
  uint32_t bucketCount() const { return m_bucketCount; }

 private:
  struct Entry {
    uint64_t key;
    qvReference<T> value;
    Entry* next;
  };
  void grow() {
    const uint32_t size = m_bucketCount * 2;
    Entry** buckets = new Entry*[size]();
    for (uint32_t b = 0; b < m_bucketCount; b++) {
      while (Entry* e = m_buckets[b]) {
        m_buckets[b] = e->next;
        Entry*& head = buckets[hash(e->key) & (size - 1)];
        e->next = head;
        head = e;
      }
    }
    delete[] m_buckets;
    m_buckets = buckets;
    m_bucketCount = size;
  }

  Entry** m_buckets;
  // Must stay a power of two, since hash(key) & (m_bucketCount - 1) picks the bucket.
  uint32_t m_bucketCount = 4;
  uint32_t m_count = 0;
};

class qvRemoteTaskManager {
 public:
  qvRemoteTaskManager(qvReference<qvLobbyConnection> connection, uint8_t sendFlag);
  // Waiting tasks fail with QV_START_TASK_FAILED.
  virtual ~qvRemoteTaskManager();
  // The waiting nodes are owned through raw pointers, which a copy would free a second time.
  qvRemoteTaskManager(const qvRemoteTaskManager&) = delete;
  qvRemoteTaskManager& operator=(const qvRemoteTaskManager&) = delete;

  uint32_t startTaskForRequest(qvReference<qvRemoteTask>& task, qvTaskRequest& request);
  uint32_t startTaskWithResults(qvReference<qvRemoteTask>& task, qvTaskRequest& request);
  uint32_t startTask(qvReference<qvRemoteTask>& task, qvReference<qvByteBuffer> buffer);
  uint32_t sendTask(qvReference<qvRemoteTask>& task, qvReference<qvByteBuffer> buffer);
  uint32_t startRawTask(qvReference<qvRemoteTask>& task, uint8_t serviceId, uint8_t taskId, const void* payload,
                        uint32_t length);

  void handleAnswer(qvReference<qvByteBuffer> buffer);
  void handleRawAnswer(qvReference<qvByteBuffer> buffer);
  void handleLateResult(qvReference<qvByteBuffer> buffer);
  void pump();

  uint32_t getMaxPayloadSize() const { return m_connection ? m_connection->getMaxPayloadSize() : 0; }
  uint64_t getUserId() const { return m_userId; }
  void setUserId(uint64_t id) { m_userId = id; }
  void queueAwaitingAnswer(qvReference<qvRemoteTask> task);

  uint32_t getWaitingCount() const { return m_waitingCount; }
  uint32_t getPendingLateCount() const { return m_pendingLate.count(); }
  uint32_t getUnclaimedCount() const { return m_unclaimed.count(); }

 private:
  struct Waiting {
    qvReference<qvRemoteTask> task;
    Waiting* next;
  };
  qvReference<qvRemoteTask> popWaiting();

  // Head and tail are both null or both set, and m_waitingCount equals the number of nodes;
  // handleLateResult uses that count to limit m_unclaimed.
  Waiting* m_waitingHead = nullptr;
  Waiting* m_waitingTail = nullptr;
  uint32_t m_waitingCount = 0;
  qvTransactionMap<qvRemoteTask> m_pendingLate;
  qvTransactionMap<qvByteBuffer> m_unclaimed;
  qvReference<qvLobbyConnection> m_connection;
  uint8_t m_sendFlag;
  uint64_t m_userId = 0;
};
