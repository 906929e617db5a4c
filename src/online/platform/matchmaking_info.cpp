/*
 * Converts a matchmaking record to and from the service's byte buffer, on top of the base class's
 * own serialization. The mode and public slot counts travel in general-purpose base fields, so
 * they are copied out after the base is read and copied in before it is written. The remaining
 * fields have a fixed order that WriteFields and deserialize must share.
 */
#include "online/platform/matchmaking_info.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"

namespace {

bool ReadBlob16(qvByteBuffer& buffer, uint8_t* destination) {
  uint32_t size = 16;
  // A blob that ends with any other size fails the read, so a short one can't pass as a full 16
  // bytes.
  return buffer.readBlob(destination, size) && size == 16;
}

bool WriteFields(qvByteBuffer& b, const MatchMakingInfo& m) {
  // An unadvertised session reports 0 open slots, whatever openSlots holds.
  const int32_t open = m.advertised ? static_cast<int32_t>(m.openSlots) : 0;
  return b.writeInt32(m.playlist) && b.writeInt32(m.playlistVersion) && b.writeInt32(m.contentVersion) &&
         b.writeInt32(m.mapPackFlags) && b.writeInt32(open) && b.writeInt32(m.skill) && b.writeUInt32(m.countryCode) &&
         b.writeUInt32(m.asn) && b.writeFloat32(m.latitude) && b.writeFloat32(m.longitude) &&
         b.writeInt32(static_cast<int32_t>(m.privateSlots)) && b.writeInt32(static_cast<int32_t>(m.privateSlotsUsed)) &&
         b.writeBlob(m.key, sizeof(m.key)) && b.writeBlob(m.extraData, sizeof(m.extraData)) &&
         b.writeUInt32(m.dataCenterId) && b.writeUInt32(m.extraValue1) && b.writeUInt32(m.extraValue2) &&
         b.writeInt32(m.skillTier);
}

}  // namespace

// On false the record may be partly overwritten, since the base and each field read before the
// failure have already changed.
bool MatchMakingInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!qvMatchMakingInfo::deserialize(buffer)) return false;
  // Qualified because this class has its own key, the 16-byte blob, which hides the base's.
  mode = qvMatchMakingInfo::key;
  publicSlots = secondValue;
  publicSlotsUsed = thirdValue;
  static_assert(sizeof(keyId) == sizeof(sessionId.bytes));
  memcpy(keyId, sessionId.bytes, sizeof(keyId));
  qvByteBuffer& b = *buffer;
  int32_t open = 0, privateTotal = 0, privateUsed = 0;
  if (!(b.readInt32(playlist) && b.readInt32(playlistVersion) && b.readInt32(contentVersion) &&
        b.readInt32(mapPackFlags) && b.readInt32(open) && b.readInt32(skill) && b.readUInt32(countryCode) &&
        b.readUInt32(asn) && b.readFloat32(latitude) && b.readFloat32(longitude) && b.readInt32(privateTotal) &&
        b.readInt32(privateUsed) && ReadBlob16(b, key) && ReadBlob16(b, extraData) && b.readUInt32(dataCenterId) &&
        b.readUInt32(extraValue1) && b.readUInt32(extraValue2) && b.readInt32(skillTier)))
    return false;
  openSlots = static_cast<uint32_t>(open);
  privateSlots = static_cast<uint32_t>(privateTotal);
  privateSlotsUsed = static_cast<uint32_t>(privateUsed);
  return true;
}

bool MatchMakingInfo::serialize(qvByteBuffer& buffer) {
  qvMatchMakingInfo::key = mode;
  secondValue = publicSlots;
  thirdValue = publicSlotsUsed;
  qvByteBuffer fields(MATCHMAKING_INFO_FIELDS_SIZE, true);
  // The fields are built in their own buffer and appended as one blob; if building them fails, the
  // base part is already in the output.
  return qvMatchMakingInfo::serialize(buffer) && WriteFields(fields, *this) &&
         buffer.writeBlob(fields.getData(), fields.getDataSize());
}
