/*
 * Writes the requests of messaging service 29 and reads the records that come back. Each method
 * first empties the caller's task, checks its parameters, works out a buffer size, writes the
 * fields in a fixed order and hands the buffer to qvServices_Send. The task is set only by that
 * last step, so an early return leaves it empty. Header listings and payload fetches pass result
 * arrays along; deletion and sending expect none.
 */
#include "online/services/qv_messaging.h"

#include <cstdio>
#include <cstring>

#include "online/services/qv_services_local.h"

namespace {

// Has to agree with WriteAccount: a null account adds no bytes to the size and writes none.
uint32_t AccountSize(const qvAccountId* account) { return account ? account->getSerializedSize() : 0; }

bool WriteIds(qvByteBuffer& buffer, const uint64_t* ids, uint32_t count) {
  if (!buffer.writeArrayStart(QV_TYPE_UINT64, count, 8)) return false;
  bool written = true;
  // With count 0 the ids are never read, so they may be null. The first failed write ends the
  // loop, and the array is still closed below.
  for (uint32_t i = 0; written && i < count; i++) written = buffer.writeRaw(&ids[i], 8);
  buffer.writeArrayEnd();
  return written;
}

bool WriteAccount(qvByteBuffer& buffer, const qvAccountId* account) { return !account || account->serialize(buffer); }

}  // namespace

bool qvMessageBody::deserialize(qvReference<qvByteBuffer> buffer) {
  // size is the capacity of payload on the way in and the record's length afterwards, so it must
  // be set again before a body is reused.
  return buffer && buffer->readUInt64(messageId) && qvServices_ReadRecord(*buffer, payload, size);
}

bool qvMessageHeader::deserialize(qvReference<qvByteBuffer> buffer) {
  // The order of this chain is the order of the fields in the reply; moving a read shifts every
  // later one.
  return buffer && sender.deserialize(*buffer) && buffer->readString(senderName, sizeof(senderName)) &&
         buffer->readUInt64(messageId) && buffer->readUInt32(firstValue) && buffer->readUInt32(secondValue) &&
         buffer->readUInt16(type) && buffer->readBool(firstFlag) && buffer->readBool(secondFlag) &&
         buffer->readUInt32(thirdValue) && buffer->readUInt32(fourthValue) && buffer->readUInt32(fifthValue);
}

qvMessagingService::qvMessagingService(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

void qvMessagingService::task10(qvReference<qvRemoteTask>& task, uint32_t firstIndex, uint32_t maximum, bool flag,
                                const qvAccountId* account, qvMessageHeader* headers) {
  task.reset();
  if (!m_manager) return;
  // The size is reckoned before anything is written: a context name of 4 characters and no account
  // give 4 + 2 + 0 + 84 = 90.
  const uint64_t size = strlen(m_contextName) + 2 + AccountSize(account) + 84;
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(size, QV_MESSAGING_SERVICE, 10);
  if (!buffer || !buffer->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !buffer->writeUInt32(firstIndex) ||
      !buffer->writeUInt32(maximum) || !buffer->writeBool(flag) || !WriteAccount(*buffer, account))
    return;
  // maximum also bounds the results, so headers needs room for that many entries.
  task = qvServices_Send(m_manager, buffer, headers, maximum);
}

void qvMessagingService::task4(qvReference<qvRemoteTask>& task, bool flag, const uint64_t* messageIds, uint32_t count,
                               const qvAccountId* account, qvMessageBody* bodies) {
  task.reset();
  if (!m_manager || (!messageIds && count > 0)) return;
  // The 64-bit factor keeps a large count from wrapping: 500000000 ids come to 4500000000, more
  // than 32 bits hold.
  const uint64_t size = strlen(m_contextName) + 2 + AccountSize(account) + 9ull * count + 74;
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(size, QV_MESSAGING_SERVICE, 4);
  if (!buffer || !buffer->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !buffer->writeBool(flag) ||
      !WriteIds(*buffer, messageIds, count) || !WriteAccount(*buffer, account))
    return;
  task = qvServices_Send(m_manager, buffer, bodies, count);
}

void qvMessagingService::task5(qvReference<qvRemoteTask>& task, const uint64_t* messageIds, uint32_t count,
                               const qvAccountId* account) {
  task.reset();
  if (!m_manager || (!messageIds && count > 0)) return;
  const uint64_t size = strlen(m_contextName) + 2 + AccountSize(account) + 9ull * count + 72;
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(size, QV_MESSAGING_SERVICE, 5);
  if (!buffer || !buffer->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !WriteIds(*buffer, messageIds, count) ||
      !WriteAccount(*buffer, account))
    return;
  task = qvServices_Send(m_manager, buffer, nullptr, 0);
}

// The sender is written before the context name here, while the other tasks write their account
// last.
void qvMessagingService::send(qvReference<qvRemoteTask>& task, const qvAccountId* sender, const void* payload,
                              uint32_t length, uint16_t type, const qvAccountId* recipients, uint32_t recipientCount,
                              uint32_t value, bool flag) {
  task.reset();
  if (!m_manager || (!payload && length > 0) || (!recipients && recipientCount > 0)) return;
  // The cut comes before the size is reckoned, so buffer size and blob agree: 1500 bytes become
  // 1024 in both.
  if (length > QV_MESSAGE_PAYLOAD_MAX) {
    qvLogMessage("qvMessagingService::send: a payload of %u bytes is cut to %u", length, QV_MESSAGE_PAYLOAD_MAX);
    length = QV_MESSAGE_PAYLOAD_MAX;
  }
  uint64_t size = strlen(m_contextName) + 2 + AccountSize(sender) + length + 9ull * recipientCount + 93;
  for (uint32_t i = 0; i < recipientCount; i++) size += recipients[i].getSerializedSize();
  // The task id tells the two layouts apart: 7 begins with the sender's account, 9 directly with
  // the context name.
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(size, QV_MESSAGING_SERVICE, sender ? 7 : 9);
  // A null buffer makes written false, which keeps the loop and the writes after it from using the
  // buffer.
  bool written = buffer && WriteAccount(*buffer, sender) && buffer->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) &&
                 buffer->writeBlob(payload, length) && buffer->writeUInt16(type) && buffer->writeUInt32(recipientCount);
  // The recipients follow their count one after another, not as a typed array like the ids of
  // WriteIds.
  for (uint32_t i = 0; written && i < recipientCount; i++) written = recipients[i].serialize(*buffer);
  if (!written || !buffer->writeUInt32(value) || !buffer->writeBool(flag)) return;
  task = qvServices_Send(m_manager, buffer, nullptr, 0);
}
