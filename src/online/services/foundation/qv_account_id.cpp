/*
 * Builds, copies, compares and serialises an account identity made of a short type text and a
 * number. The constructors and assignment cut the type to its array and fill the rest with zeros,
 * and reading from a buffer changes the object only once both parts have arrived.
 */
#include "online/services/foundation/qv_account_id.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"

static void qvAccountId_CopyType(char* type, const char* from) {
  memset(type, 0, QV_ACCOUNT_TYPE_SIZE);
  // At most 9 bytes are copied, so the last 0 from memset stays as the terminator; a null type
  // becomes the empty one.
  if (from) memcpy(type, from, strnlen(from, QV_ACCOUNT_TYPE_SIZE - 1));
}

// From another id's room, read whole and cut at its first 0 byte: every handler that takes an id
// by value copies one, so the copy makes no library calls.
static void qvAccountId_CopyRoom(char* type, const char (&from)[QV_ACCOUNT_TYPE_SIZE]) {
  bool ended = false;
  for (int i = 0; i < QV_ACCOUNT_TYPE_SIZE - 1; i++) {
    // After the first 0 the rest is written as 0, so bytes behind the terminator are not carried
    // over.
    ended = ended || from[i] == 0;
    type[i] = ended ? 0 : from[i];
  }
  type[QV_ACCOUNT_TYPE_SIZE - 1] = 0;
}

qvAccountId::qvAccountId(uint64_t accountId) : type{}, id(accountId) {}

qvAccountId::qvAccountId(uint64_t accountId, const char* accountType) : id(accountId) {
  qvAccountId_CopyType(type, accountType);
}

qvAccountId::qvAccountId(const qvAccountId& other) : id(other.id) { qvAccountId_CopyRoom(type, other.type); }

qvAccountId& qvAccountId::operator=(const qvAccountId& other) {
  if (this != &other) {
    char copied[QV_ACCOUNT_TYPE_SIZE];
    qvAccountId_CopyRoom(copied, other.type);
    memcpy(type, copied, sizeof(type));
    id = other.id;
  }
  return *this;
}

bool qvAccountId::operator==(const qvAccountId& other) const {
  return strncmp(type, other.type, QV_ACCOUNT_TYPE_SIZE) == 0 && id == other.id;
}

uint32_t qvAccountId::getSerializedSize() const {
  // 9 bytes of UInt64 and 2 of string overhead make 11, so the type "steam" gives 16.
  return 11 + static_cast<uint32_t>(strnlen(type, QV_ACCOUNT_TYPE_SIZE));
}

bool qvAccountId::serialize(qvByteBuffer& buffer) const {
  return buffer.writeUInt64(id) && buffer.writeString(type, QV_ACCOUNT_TYPE_SIZE);
}

bool qvAccountId::deserialize(qvByteBuffer& buffer) {
  uint64_t readId;
  char readType[QV_ACCOUNT_TYPE_SIZE] = {};
  if (!buffer.readUInt64(readId) || !buffer.readString(readType, QV_ACCOUNT_TYPE_SIZE)) return false;
  id = readId;
  memcpy(type, readType, sizeof(type));
  return true;
}
