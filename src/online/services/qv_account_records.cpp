/*
 * Reads and writes account records in a byte buffer, field by field in a fixed order, and stops at
 * the first call that fails. An entry read on its own starts with its account id; inside a record
 * set it is given the set's owner instead. Counts from the buffer are checked before any element
 * is appended. The two classes at the end own allocated memory or lists of it, so they define
 * their own copying.
 */
#include "online/services/qv_account_records.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_services_local.h"

// Stands for "no owner given": ReadOwned() compares against it to decide whether an id has to be
// read from the buffer.
qvAccountId qvAccountRecords_UnsetOwner() { return qvAccountId(QV_UINT64_UNSET, ""); }

namespace {

bool ReadOwned(qvByteBuffer& buffer, const qvAccountId& owner, qvAccountId& account) {
  if (owner == qvAccountRecords_UnsetOwner()) return account.deserialize(buffer);
  // A given owner is copied and consumes no bytes, so the next read starts at the field after the
  // id.
  account = owner;
  return true;
}

}  // namespace

bool qvAccountRecords_ReadCount(qvByteBuffer& buffer, uint32_t maximum, const char* limit, uint32_t& count) {
  if (!buffer.readUInt32(count)) return false;
  // The limit's name is passed in only for the log line.
  if (count > maximum) {
    qvLogMessage("qvAccountRecords: %u elements, more than %s (%u)", count, limit, maximum);
    return false;
  }
  // Taking at least one byte an element, a count above the unread bytes cannot be met. A count of
  // 500 with 40 bytes left is refused here, before the caller appends anything.
  if (count > qvServices_Unread(buffer)) {
    qvLogMessage("qvAccountRecords: %u elements in %u bytes", count, qvServices_Unread(buffer));
    return false;
  }
  return true;
}

bool qvAccountFlagEntry::deserialize(qvReference<qvByteBuffer> buffer) {
  // The null test comes first in the chain, so the dereference is reached only with a buffer.
  return buffer && deserializeWithOwner(*buffer, qvAccountRecords_UnsetOwner());
}

bool qvAccountFlagEntry::deserializeWithOwner(qvByteBuffer& buffer, const qvAccountId& owner) {
  return ReadOwned(buffer, owner, account) && buffer.readUChar8(flag) && buffer.readUInt32(value);
}

bool qvAccountFlagEntry::serialize(qvByteBuffer& buffer) {
  return account.serialize(buffer) && buffer.writeUChar8(flag) && buffer.writeUInt32(value);
}

bool qvAccountDataEntry::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && deserializeWithOwner(*buffer, qvAccountRecords_UnsetOwner());
}

bool qvAccountDataEntry::deserializeWithOwner(qvByteBuffer& b, const qvAccountId& owner) {
  if (!ReadOwned(b, owner, account) || !b.readUInt32(values[0]) || !b.readUInt32(values[1]) ||
      !b.readUInt32(values[2]))
    return false;
  // Goes in as the room in data and is looked at again after the call to set dataLength.
  uint32_t length = sizeof(data);
  const bool read = qvServices_ReadRecord(b, data, length);
  // The length is a byte: a longer blob keeps the room's length.
  dataLength = static_cast<uint8_t>(length < sizeof(data) ? length : sizeof(data));
  // The result is tested only here, after dataLength has been set, so a failed read changes
  // dataLength as well.
  return read && b.readUInt32(expiryTime) && b.readInt64(duration) && b.readUInt16(version) &&
         b.readUInt32(secondExtra) && b.readUChar8(trailing);
}

bool qvAccountDataEntry::serialize(qvByteBuffer& b) {
  // dataLength is an ordinary field that may hold more than data has room for; the smaller of the
  // two keeps the write inside the array.
  const uint32_t length = dataLength < sizeof(data) ? dataLength : sizeof(data);
  return account.serialize(b) && b.writeUInt32(values[0]) && b.writeUInt32(values[1]) && b.writeUInt32(values[2]) &&
         b.writeBlob(data, length) && b.writeUInt32(expiryTime) && b.writeInt64(duration) && b.writeUInt16(version) &&
         b.writeUInt32(secondExtra) && b.writeUChar8(trailing);
}

bool qvAccountPairRecord::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && read(*buffer); }

bool qvAccountPairRecord::read(qvByteBuffer& b) {
  // The order of the calls is the layout of the record. A failure part way leaves the earlier
  // fields with their new values and the later ones with their old.
  if (!(b.readString(name, sizeof(name)) && firstAccount.deserialize(b) && b.readBool(flag) &&
        b.readUInt32(firstValue) && secondAccount.deserialize(b) && b.readUInt32(secondValue) &&
        b.readUInt32(thirdValue) && b.readUChar8(state) && b.readUInt32(fourthValue) && b.readInt32(signedValue) &&
        b.readUInt32(fifthValue)))
    return false;
  uint32_t length = sizeof(data);
  if (!qvServices_ReadRecord(b, data, length)) return false;
  // Unlike in qvAccountDataEntry, a failed read leaves the previous dataLength.
  dataLength = length;
  return b.readUChar8(trailing);
}

bool qvAccountPairRecord::serialize(qvByteBuffer& b) {
  const uint32_t length = dataLength < sizeof(data) ? dataLength : sizeof(data);
  return b.writeString(name, sizeof(name)) && firstAccount.serialize(b) && b.writeBool(flag) &&
         b.writeUInt32(firstValue) && secondAccount.serialize(b) && b.writeUInt32(secondValue) &&
         b.writeUInt32(thirdValue) && b.writeUChar8(state) && b.writeUInt32(fourthValue) &&
         b.writeInt32(signedValue) && b.writeUInt32(fifthValue) && b.writeBlob(data, length) &&
         b.writeUChar8(trailing);
}

bool qvAccountPairRecordEx::deserialize(qvReference<qvByteBuffer> buffer) {
  // The base call has already turned a null buffer into false, so the second half may use it. The
  // extra value follows the base record's trailing byte.
  return qvAccountPairRecord::deserialize(buffer) && buffer->readUInt32(extraValue);
}

bool qvAccountPairRecordEx::serialize(qvByteBuffer& buffer) {
  return qvAccountPairRecord::serialize(buffer) && buffer.writeUInt32(extraValue);
}

// The short form leaves out state, fifthValue, the data blob and the trailing byte; the other
// fields keep their order.
bool qvAccountPairRecordShort::serialize(qvByteBuffer& b) {
  return b.writeString(name, sizeof(name)) && firstAccount.serialize(b) && b.writeBool(flag) &&
         b.writeUInt32(firstValue) && secondAccount.serialize(b) && b.writeUInt32(secondValue) &&
         b.writeUInt32(thirdValue) && b.writeUInt32(fourthValue) && b.writeInt32(signedValue);
}

bool qvAccountPairRecordShort::read(qvByteBuffer& b) {
  return b.readString(name, sizeof(name)) && firstAccount.deserialize(b) && b.readBool(flag) &&
         b.readUInt32(firstValue) && secondAccount.deserialize(b) && b.readUInt32(secondValue) &&
         b.readUInt32(thirdValue) && b.readUInt32(fourthValue) && b.readInt32(signedValue);
}

bool qvAccountValuePairList::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && deserializeWithOwner(*buffer, qvAccountRecords_UnsetOwner());
}

bool qvAccountValuePairList::deserializeWithOwner(qvByteBuffer& b, const qvAccountId& setOwner) {
  if (!ReadOwned(b, setOwner, owner)) {
    // Without an owner the list is emptied, so pairs from an earlier read are not taken for this
    // one's.
    count = 0;
    return false;
  }
  uint32_t wire = 0;
  if (!b.readUInt32(wire)) return false;
  count = static_cast<uint16_t>(wire);
  for (uint32_t i = 0; i < count; i++) {
    // Pairs past the last slot are still read, each over the one before it in that slot, so that
    // the buffer ends up after the whole list. With two pairs too many, the last slot holds the
    // final pair.
    const uint32_t slot = i < QV_VALUE_PAIR_SLOTS - 1 ? i : QV_VALUE_PAIR_SLOTS - 1;
    if (!b.readUInt32(firstValues[slot]) || !b.readUInt32(secondValues[slot])) return false;
  }
  return true;
}

bool qvAccountValuePairList::serialize(qvByteBuffer& b) {
  if (!owner.serialize(b) || !b.writeUInt32(count)) return false;
  const uint32_t pairs = count < QV_VALUE_PAIR_SLOTS ? count : QV_VALUE_PAIR_SLOTS;
  for (uint32_t i = 0; i < pairs; i++)
    if (!b.writeUInt32(firstValues[i]) || !b.writeUInt32(secondValues[i])) return false;
  return true;
}

uint32_t qvAccountValuePairList::getSerializedSize() {
  const uint32_t pairs = count < QV_VALUE_PAIR_SLOTS ? count : QV_VALUE_PAIR_SLOTS;
  // Five bytes a number: the count and two numbers a pair. Three pairs make 5 * 7 = 35 bytes on
  // top of the owner's size.
  return owner.getSerializedSize() + 5 * (2 * pairs + 1);
}

void qvAccountRecordSet::reset() {
  owner = qvAccountId();
  flagEntries.clear();
  dataEntries.clear();
  // Only the count is cleared; the old numbers stay in the slots.
  valuePairs.count = 0;
  pairRecords.clear();
}

bool qvAccountRecordSet::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && read(*buffer); }

namespace {

// Count elements appended as each reads; the last one, when it fails, goes again.
template <class List, class Read>
bool ReadElements(qvByteBuffer& b, List& list, uint32_t maximum, const char* limit, bool& bad, Read read) {
  uint32_t count = 0;
  if (!qvAccountRecords_ReadCount(b, maximum, limit, count)) {
    // Tells read() that the count itself was unusable, as opposed to an element that failed later.
    bad = true;
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    auto* element = list.append();
    if (!element) return false;
    if (!read(*element)) {
      // The element was appended before its fields were read, so a half-read one has to be taken
      // off the list again.
      list.removeLast();
      return false;
    }
  }
  return true;
}

}  // namespace

bool qvAccountRecordSet::read(qvByteBuffer& b) {
  // Cleared first, so that a failure at any point cannot leave entries of an earlier set among the
  // new ones.
  reset();
  if (!owner.deserialize(b)) return false;
  bool bad = false;
  const qvAccountId setOwner = owner;
  // The chain follows the buffer's order, and a failed list keeps the later ones from being read.
  // If the third data entry breaks off, the flags and two data entries stay; if the data count is
  // too high, the flags and the owner go as well. Both return false.
  const bool ok =
      ReadElements(b, flagEntries, QV_RECORD_SET_MAX_FLAGS, "QV_RECORD_SET_MAX_FLAGS", bad,
                   [&](qvAccountFlagEntry& e) { return e.deserializeWithOwner(b, setOwner); }) &&
      ReadElements(b, dataEntries, QV_RECORD_SET_MAX_ENTRIES, "QV_RECORD_SET_MAX_ENTRIES", bad,
                   [&](qvAccountDataEntry& e) { return e.deserializeWithOwner(b, setOwner); }) &&
      valuePairs.deserializeWithOwner(b, setOwner) &&
      ReadElements(b, pairRecords, QV_RECORD_SET_MAX_ENTRIES, "QV_RECORD_SET_MAX_ENTRIES", bad,
                   [&](qvAccountPairRecord& r) { return r.read(b); });
  // A count past its room empties the set; a failed element keeps those before it.
  if (bad) reset();
  return ok;
}

bool qvAccountRecordSet::serialize(qvByteBuffer& b) {
  if (!owner.serialize(b) || !b.writeUInt32(flagEntries.getCount())) return false;
  for (uint32_t i = 0; i < flagEntries.getCount(); i++)
    if (!flagEntries.get(i)->serialize(b)) return false;
  if (!b.writeUInt32(dataEntries.getCount())) return false;
  for (uint32_t i = 0; i < dataEntries.getCount(); i++)
    if (!dataEntries.get(i)->serialize(b)) return false;
  if (!valuePairs.serialize(b) || !b.writeUInt32(pairRecords.getCount())) return false;
  for (uint32_t i = 0; i < pairRecords.getCount(); i++)
    if (!pairRecords.get(i)->serialize(b)) return false;
  return true;
}

// The assignment starts by freeing data, so this relies on the members' initial values.
qvByteArray::qvByteArray(const qvByteArray& other) { *this = other; }

qvByteArray& qvByteArray::operator=(const qvByteArray& other) {
  // Freeing data first would destroy the source when both are the same object.
  if (this == &other) return *this;
  qvMemory::deallocate(data);
  data = nullptr;
  length = 0;
  if (other.length && (data = static_cast<uint8_t*>(qvMemory::allocate(other.length)))) {
    memcpy(data, other.data, other.length);
    // Set only once the bytes are in place: after a failed allocation the copy is empty, with a
    // null pointer and length 0.
    length = other.length;
  }
  return *this;
}

qvByteArray::~qvByteArray() { qvMemory::deallocate(data); }

bool qvByteArray::read(qvByteBuffer& buffer) {
  qvMemory::deallocate(data);
  // Cleared before the read, so that a failure leaves an empty array and not a pointer to freed
  // memory.
  data = nullptr;
  length = 0;
  void* block = nullptr;
  uint32_t size = 0;
  if (!buffer.readBlobAlloc(block, size)) return false;
  // The block the buffer allocated belongs to this object from here on and is freed by the next
  // read, assignment or the destructor.
  data = static_cast<uint8_t*>(block);
  length = size;
  return true;
}

qvIdBytesEntry::qvIdBytesEntry(const qvIdBytesEntry& other) { *this = other; }

qvIdBytesEntry& qvIdBytesEntry::operator=(const qvIdBytesEntry& other) {
  // Clearing the values below would empty the source too if it were this same object.
  if (this == &other) return *this;
  kind = other.kind;
  id = other.id;
  values.clear();
  for (uint32_t i = 0; i < other.values.getCount(); i++) {
    qvByteArray* value = values.append();
    // When the list refuses another element, the copy ends with the values made so far.
    if (!value) break;
    *value = *other.values.get(i);
  }
  return *this;
}

bool qvIdBytesEntry::read(qvByteBuffer& b) {
  values.clear();
  uint16_t count = 0;
  if (!b.readUInt16(kind) || !b.readUInt64(id) || !b.readUInt16(count)) return false;
  // Checked before the loop, so a count of 300 with 20 bytes left appends nothing.
  if (count > qvServices_Unread(b)) {
    qvLogMessage("qvIdBytesEntry: %u values in %u bytes", count, qvServices_Unread(b));
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    qvByteArray* value = values.append();
    // A failure here keeps the values appended so far, including the one that failed, which is
    // then empty; a caller should go by the result and not by the list.
    if (!value || !value->read(b)) return false;
  }
  return true;
}
