/*
 * Reads and writes a public profile as the base profile's fields followed by the card blob, in the
 * same order both ways.
 */
#include "online/community/playercard_profile.h"

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_log.h"

bool PublicProfileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!qvProfileInfo::deserialize(buffer)) return false;
  // Read into a local, so a failed read leaves the old blob untouched.
  PlayerCardBlob read = {};
  uint32_t size = sizeof(read.bytes);
  if (!buffer->readBlob(read.bytes, size)) return false;
  if (size != sizeof(read.bytes)) {
    qvLogMessage("PublicProfileInfo: a %u-byte card blob (%u expected)", size, PLAYERCARD_BLOB_SIZE);
    return false;
  }
  blob = read;
  return true;
}

bool PublicProfileInfo::serialize(qvByteBuffer& buffer) {
  return qvProfileInfo::serialize(buffer) && buffer.writeBlob(blob.bytes, sizeof(blob.bytes));
}
