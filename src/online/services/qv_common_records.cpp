/*
 * Turns typed reply buffers into small fixed-size records and writes those that travel as
 * parameters. A null buffer makes a reader return false, and reads run in wire order, so the first
 * failure stops the rest. Fields read before it stay filled, so a record counts only after true.
 * The JSON record keeps just versions and key and passes its parsed document to the store it was
 * given.
 */
#include "online/services/qv_common_records.h"

#include <cstring>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/qv_services_local.h"

bool qvAccountIdList::deserialize(qvReference<qvByteBuffer> buffer) {
  // Zeroed first and set only at the very end, so a refused answer leaves an empty list even
  // though owner and some accounts may already be overwritten.
  count = 0;
  if (!buffer || !owner.deserialize(*buffer)) return false;
  qvByteBuffer& b = *buffer;
  // Elements past the room are read into a scratch record and dropped.
  uint32_t ids = 0;
  bool ok = b.readArrayStart(QV_TYPE_UINT64, ids);
  for (uint32_t i = 0; ok && i < ids; i++) {
    uint64_t id = 0;
    ok = b.readUInt64(id);
    if (ok && i < QV_ACCOUNT_LIST_MAX) accounts[i].id = id;
  }
  b.readArrayEnd();
  uint32_t types = 0;
  ok = ok && b.readArrayStart(QV_TYPE_STRING, types);
  for (uint32_t i = 0; ok && i < types; i++) {
    char type[QV_ACCOUNT_TYPE_SIZE];
    ok = b.readString(type, sizeof(type));
    if (ok && i < QV_ACCOUNT_LIST_MAX) memcpy(accounts[i].type, type, sizeof(type));
  }
  b.readArrayEnd();
  // Ids and types are paired by index, so 3 ids with 2 types cannot be matched up and the answer
  // is refused.
  if (!ok || ids != types) {
    if (ok) qvLogMessage("qvAccountIdList: %u ids and %u types", ids, types);
    return false;
  }
  // An answer of 20 accounts yields 16 and still succeeds.
  count = ids < QV_ACCOUNT_LIST_MAX ? ids : QV_ACCOUNT_LIST_MAX;
  return true;
}

bool qvUserIdNameLink::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(userId) && buffer->readString(name, sizeof(name)) &&
         buffer->readUInt64(secondId) && buffer->readInt16(value);
}

bool qvUInt32Holder::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt32(value); }

bool qvUInt32TextHolder::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt32(value) && buffer->readString(text, sizeof(text));
}

bool qvMarketplaceCrushLine::serialize(qvByteBuffer& buffer) {
  return buffer.writeUInt32(itemId) && buffer.writeUInt32(quantity) && buffer.writeUInt16(value);
}

void qvMarketplaceCrushLine::reset() {
  itemId = 0;
  quantity = 0;
  value = 0xFFFF;
}

// The category stays as it is: it is what a request sends, and deserialize calls this before
// reading an answer.
void qvMarketingMessage::reset() {
  messageId = QV_UINT64_UNSET;
  memset(title, 0, sizeof(title));
  memset(body, 0, sizeof(body));
  bodyLength = 0;
  memset(extra, 0, sizeof(extra));
  extraLength = 0;
}

bool qvMarketingMessage::deserialize(qvReference<qvByteBuffer> buffer) {
  reset();
  if (!buffer || !buffer->readUInt64(messageId) || !buffer->readString(title, sizeof(title))) return false;
  // Goes in as the room and comes back as the record's length, so bodyLength takes it only after a
  // good read; it is set anew for extra.
  uint32_t length = sizeof(body);
  if (!qvServices_ReadRecord(*buffer, body, length)) return false;
  bodyLength = length;
  length = sizeof(extra);
  if (!qvServices_ReadRecord(*buffer, extra, length)) return false;
  extraLength = length;
  return true;
}

bool qvMarketingMessage::writeCategory(qvByteBuffer& buffer) const { return buffer.writeUInt32(category); }

bool qvJSONReplyRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !m_target) return false;
  qvByteBuffer& b = *buffer;
  if (!b.readUInt16(majorVersion) || !b.readUInt16(minorVersion) || !b.readString(key, sizeof(key))) return false;
  // The text is parsed where it lies: its tag, then its characters up to a terminator inside
  // the answer.
  const uint8_t* at = b.getReadPointer();
  const uint8_t* end = b.getData() + b.getCapacity();
  if (!b.isTyped() || !at || at >= end || *at != QV_TYPE_STRING) {
    qvLogMessage("qvJSONReplyRecord: no JSON text after \"%s\"", key);
    return false;
  }
  const char* text = reinterpret_cast<const char*>(at + 1);
  // The parser gets no length, so a terminator must be found first. A tag in the last byte leaves
  // nothing to search and is refused.
  if (!memchr(text, 0, static_cast<size_t>(end - (at + 1)))) return false;
  qvJSONNode document;
  const bool parsed = document.parse(text, nullptr);
  char skip[1];
  // Parsing in place does not move the read position; this read does, and it comes before the
  // check of parsed so that bad JSON is stepped over too.
  if (!b.readString(skip, sizeof(skip))) return false;
  if (!parsed) {
    qvLogMessage("qvJSONReplyRecord: the text of \"%s\" is no JSON", key);
    return false;
  }
  return m_target->storeDocument(key, document, majorVersion, minorVersion);
}

bool qvInt32Header::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readInt32(headerValue); }

bool qvInt32Header::serialize(qvByteBuffer& buffer) { return buffer.writeInt32(headerValue); }

bool qvUInt32Triple::serialize(qvByteBuffer& buffer) {
  return buffer.writeUInt32(values[0]) && buffer.writeUInt32(values[1]) && buffer.writeUInt32(values[2]);
}

void qvUInt32Triple::reset() {
  values[0] = QV_UINT32_UNSET;
  values[1] = 0;
  values[2] = 0;
}

bool qvAccountBlobParams::serialize(qvByteBuffer& buffer) {
  if (!account.serialize(buffer) || !writeExtra(buffer)) return false;
  // The account and the derived fields are already written here, so after false the buffer holds a
  // partial record. Null data is accepted with length 0.
  if (dataLength > QV_ACCOUNT_BLOB_MAX || (!data && dataLength != 0)) {
    qvLogMessage("qvAccountBlobParams: %u bytes, more than QV_ACCOUNT_BLOB_MAX (%u)", dataLength, QV_ACCOUNT_BLOB_MAX);
    return false;
  }
  return buffer.writeBlob(data, dataLength);
}

uint32_t qvAccountBlobParams::getSerializedSize() {
  return account.getSerializedSize() + 6 + dataLength + extraSize();
}

// The data is borrowed: the pointer is dropped, not freed, and its owner must keep the bytes alive
// until serialize has run.
void qvAccountBlobParams::reset() {
  account = qvAccountId(QV_UINT64_UNSET, "");
  dataLength = 0;
  data = nullptr;
}
