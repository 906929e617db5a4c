#pragma once
// What the marketplace returns in bulk for one account: the record set with its currency
// balances (flag entries), items (data entries), value pairs and account-pair records, and the
// id-and-bytes entries of the entry-list push.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_remote_task.h"

constexpr uint32_t QV_RECORD_SET_MAX_FLAGS = 10;
constexpr uint32_t QV_RECORD_SET_MAX_ENTRIES = 2048;
constexpr uint32_t QV_ACCOUNT_DATA_SIZE = 64;
constexpr uint32_t QV_PAIR_RECORD_NAME_SIZE = 25;
constexpr uint32_t QV_VALUE_PAIR_SLOTS = 1000;

// The owner of a set whose entries carry their own account ids.
qvAccountId qvAccountRecords_UnsetOwner();
// A UInt32 count of elements of at least a byte each: false (reported) past the maximum or
// past the answer's unread bytes.
bool qvAccountRecords_ReadCount(qvByteBuffer& buffer, uint32_t maximum, const char* limit, uint32_t& count);

// Owned records that grow only as elements are read; at most Maximum.
template <class T, uint32_t Maximum>
class qvRecordList {
 public:
  qvRecordList() = default;
  qvRecordList(const qvRecordList&) = delete;
  qvRecordList& operator=(const qvRecordList&) = delete;
  ~qvRecordList() { clear(); }

  // A new element at the end; null (nothing added) at the bound or without memory.
  T* append() {
    if (m_count >= Maximum) return nullptr;
    if (m_count == m_capacity) {
      const uint32_t grown = m_capacity ? (2 * m_capacity < Maximum ? 2 * m_capacity : Maximum) : 4;
      void* storage = qvMemory::reallocate(m_items, static_cast<size_t>(grown) * sizeof(T*));
      if (!storage) return nullptr;
      m_items = static_cast<T**>(storage);
      m_capacity = grown;
    }
    T* item = new T();
    if (item) m_items[m_count++] = item;
    return item;
  }
  void removeLast() {
    if (m_count) delete m_items[--m_count];
  }
  void clear() {
    while (m_count) removeLast();
    qvMemory::deallocate(m_items);
    m_items = nullptr;
    m_capacity = 0;
  }
  uint32_t getCount() const { return m_count; }
  uint32_t getCapacity() const { return m_capacity; }
  T* get(uint32_t index) const { return index < m_count ? m_items[index] : nullptr; }

 private:
  T** m_items = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

// One currency balance of an account.
class qvAccountFlagEntry : public qvTaskResult, public qvSerializable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  // With the unset owner the entry's own account id is read; otherwise the owner is copied.
  virtual bool deserializeWithOwner(qvByteBuffer& buffer, const qvAccountId& owner);

  qvAccountId account{QV_UINT64_UNSET, ""};
  uint8_t flag = 0;
  uint32_t value = 0;
};

// One item of an account.
class qvAccountDataEntry : public qvTaskResult, public qvSerializable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  // As the flag entry's; the data is cut to its room and its length kept as read.
  virtual bool deserializeWithOwner(qvByteBuffer& buffer, const qvAccountId& owner);

  qvAccountId account;
  uint32_t values[3] = {};
  uint8_t data[QV_ACCOUNT_DATA_SIZE] = {};
  uint8_t dataLength = 0;
  uint32_t expiryTime = QV_UINT32_UNSET;
  int64_t duration = QV_INT64_UNSET;
  uint16_t version = 0;
  uint32_t secondExtra = QV_UINT32_UNSET;
  uint8_t trailing = 0;
};

class qvAccountPairRecord : public qvTaskResult, public qvSerializable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  // The base fields; the trailing byte only when everything before it read.
  bool read(qvByteBuffer& buffer);

  char name[QV_PAIR_RECORD_NAME_SIZE] = {};
  qvAccountId firstAccount;
  bool flag = false;
  uint32_t firstValue = 0;
  qvAccountId secondAccount;
  uint32_t secondValue = QV_UINT32_UNSET;
  uint32_t thirdValue = QV_UINT32_UNSET;
  uint8_t state = 5;
  uint32_t fourthValue = QV_UINT32_UNSET;
  uint32_t fifthValue = 0;
  int32_t signedValue = 0;
  uint8_t data[QV_ACCOUNT_DATA_SIZE] = {};
  uint32_t dataLength = 0;
  uint8_t trailing = 0;
};

class qvAccountPairRecordEx : public qvAccountPairRecord {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint32_t extraValue = QV_UINT32_UNSET;
};

// The older form: the first fields alone.
class qvAccountPairRecordShort : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  bool read(qvByteBuffer& buffer);

  char name[QV_PAIR_RECORD_NAME_SIZE] = {};
  qvAccountId firstAccount;
  bool flag = false;
  uint32_t firstValue = 0;
  qvAccountId secondAccount;
  uint32_t secondValue = QV_UINT32_UNSET;
  uint32_t thirdValue = QV_UINT32_UNSET;
  uint32_t fourthValue = QV_UINT32_UNSET;
  int32_t signedValue = 0;
};

// An account's value pairs: past the last slot every pair lands in it.
class qvAccountValuePairList : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t getSerializedSize() override;
  bool deserializeWithOwner(qvByteBuffer& buffer, const qvAccountId& owner);

  qvAccountId owner;
  uint16_t count = 0;
  uint32_t firstValues[QV_VALUE_PAIR_SLOTS] = {};
  uint32_t secondValues[QV_VALUE_PAIR_SLOTS] = {};
};

class qvAccountRecordSet : public qvTaskResult, public qvSerializable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // A count past its bound, or more elements than the answer's bytes can hold, empties the set
  // and fails; a failed element ends the read with those before it kept.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  virtual void reset();
  bool read(qvByteBuffer& buffer);

  qvAccountId owner;
  qvRecordList<qvAccountFlagEntry, QV_RECORD_SET_MAX_FLAGS> flagEntries;
  qvRecordList<qvAccountDataEntry, QV_RECORD_SET_MAX_ENTRIES> dataEntries;
  qvAccountValuePairList valuePairs;
  qvRecordList<qvAccountPairRecord, QV_RECORD_SET_MAX_ENTRIES> pairRecords;
};

// Owned bytes of exactly a blob's length.
class qvByteArray {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvByteArray() = default;
  qvByteArray(const qvByteArray& other);
  qvByteArray& operator=(const qvByteArray& other);
  virtual ~qvByteArray();
  virtual bool read(qvByteBuffer& buffer);
  virtual uint32_t size() const { return length; }

  uint8_t* data = nullptr;
  uint32_t length = 0;
};

constexpr uint32_t QV_ID_BYTES_MAX_VALUES = 0xFFFF;

class qvIdBytesEntry {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvIdBytesEntry() = default;
  // The values are copied, bytes and all.
  qvIdBytesEntry(const qvIdBytesEntry& other);
  qvIdBytesEntry& operator=(const qvIdBytesEntry& other);
  virtual ~qvIdBytesEntry() = default;
  // Values are added as they are read: a count the answer's bytes cannot hold fails first.
  virtual bool read(qvByteBuffer& buffer);

  uint16_t kind = 0;
  uint64_t id = 0;
  qvRecordList<qvByteArray, QV_ID_BYTES_MAX_VALUES> values;
};
