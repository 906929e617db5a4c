/*
 * Converts the teams service's clan records between byte buffers and fixed structs, and resets or
 * searches the ClanData that holds a downloaded clan. Readers and writers go through their fields
 * in wire order and stop at the first failure, so an object is complete only after true. A
 * proposal is decoded in two steps: ClanProposalResult keeps the attachment as raw bytes, and
 * Clan_ReadProposalAttachment turns such bytes into names and figures. In ClanData, memberCount
 * decides how many private profiles the lookup sees.
 */
#include "online/community/clan_data.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"

namespace {

// A blob of exactly its field's size; any other length fails the read.
bool ReadExactBlob(qvByteBuffer& buffer, uint8_t* field, uint32_t size) {
  // The length goes in as the field's capacity and is compared after the read, so a blob shorter
  // than the field is refused too instead of leaving old bytes in its tail.
  uint32_t length = size;
  return buffer.readBlob(field, length) && length == size;
}

bool ReadU64s(qvByteBuffer& buffer, uint64_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!buffer.readUInt64(values[i])) return false;
  }
  return true;
}

bool WriteU64s(qvByteBuffer& buffer, const uint64_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!buffer.writeUInt64(values[i])) return false;
  }
  return true;
}

bool WriteU32s(qvByteBuffer& buffer, const uint32_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!buffer.writeUInt32(values[i])) return false;
  }
  return true;
}

bool WriteName(qvByteBuffer& buffer, const char* name) {
  // Measuring stops at 40, so a name that fills all 40 characters needs no terminator. The loop
  // writes 40 characters whatever the length, because ReadName expects a fixed count: a
  // 3-character name goes out as those 3 and 37 zeros.
  const size_t length = strnlen(name, CLAN_ATTACHMENT_NAME_LENGTH);
  for (uint32_t i = 0; i < CLAN_ATTACHMENT_NAME_LENGTH; i++) {
    if (!buffer.writeChar8(i < length ? static_cast<int8_t>(name[i]) : 0)) return false;
  }
  return true;
}

bool ReadName(qvByteBuffer& buffer, char* name) {
  for (uint32_t i = 0; i < CLAN_ATTACHMENT_NAME_LENGTH; i++) {
    int8_t c = 0;
    if (!buffer.readChar8(c)) return false;
    name[i] = static_cast<char>(c);
  }
  // The terminator lands in element 40, so the destination needs 41 bytes, as the attachment's
  // name fields have.
  name[CLAN_ATTACHMENT_NAME_LENGTH] = '\0';
  return true;
}

}  // namespace

bool PublicTeamProfile::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  qvByteBuffer& b = *buffer;
  return b.readUInt64(teamId) && b.readString(name, sizeof(name)) && b.readUInt32(valueA) &&
         b.readString(shortText, sizeof(shortText)) && b.readInt32(valueB) && b.readUInt32(valueC) &&
         b.readString(tag, sizeof(tag)) && ReadExactBlob(b, emblem, sizeof(emblem)) && b.readUInt32(background) &&
         b.readFloat32(valueD) && b.readUInt32(valueE) && b.readUInt32(valueF) && ReadU64s(b, valuesG, 4) &&
         b.readUInt32s(valuesK, 4) && b.readUInt32(valueI) && b.readUInt64(valueJ) &&
         b.readString(motto, sizeof(motto));
}

// After the team id, the order must match deserialize field for field; a value added to one
// belongs at the same place in the other, or the fields behind it would be misread.
bool PublicTeamProfile::serialize(qvByteBuffer& b) {
  return b.writeString(name, sizeof(name)) && b.writeUInt32(valueA) && b.writeString(shortText, sizeof(shortText)) &&
         b.writeInt32(valueB) && b.writeUInt32(valueC) && b.writeString(tag, sizeof(tag)) &&
         b.writeBlob(emblem, sizeof(emblem)) && b.writeUInt32(background) && b.writeFloat32(valueD) &&
         b.writeUInt32(valueE) && b.writeUInt32(valueF) && WriteU64s(b, valuesG, 4) && WriteU32s(b, valuesK, 4) &&
         b.writeUInt32(valueI) && b.writeUInt64(valueJ) && b.writeString(motto, sizeof(motto));
}

bool PrivateTeamMemberProfile::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  qvByteBuffer& b = *buffer;
  return b.readUInt64(userId) && b.readUInt64(teamId) && ReadExactBlob(b, memberData, sizeof(memberData)) &&
         b.readUInt64(identity1Id) && b.readString(identity1Name, sizeof(identity1Name)) &&
         b.readUInt64(identity2Id) && b.readString(identity2Name, sizeof(identity2Name)) &&
         b.readUInt64(platformId) && b.readString(platformName, sizeof(platformName));
}

// Leaves out userId and teamId, which deserialize reads first, so the bytes written here cannot be
// read back by it as they stand.
bool PrivateTeamMemberProfile::serialize(qvByteBuffer& b) {
  return b.writeBlob(memberData, sizeof(memberData)) && b.writeUInt64(identity1Id) &&
         b.writeString(identity1Name, sizeof(identity1Name)) && b.writeUInt64(identity2Id) &&
         b.writeString(identity2Name, sizeof(identity2Name)) && b.writeUInt64(platformId) &&
         b.writeString(platformName, sizeof(platformName));
}

bool Clan_WriteProposalAttachment(const ClanProposalAttachment& a, qvByteBuffer& b) {
  return WriteName(b, a.leaderName) && WriteName(b, a.inviterName) && b.writeUInt64(a.timeSent) &&
         b.writeUInt32(a.statisticsValue) && b.writeUInt32(a.clanWarsValue) && b.writeUInt32(a.clanPoints) &&
         b.writeFloat32(a.winPercent) && b.writeFloat32(a.killDeathRatio) && b.writeChar8(a.level) &&
         b.writeChar8(a.memberCount) && b.writeChar8(a.inviterStatus);
}

// The record is zeroed before the input is checked: refused input leaves empty names and zeros,
// and a read that breaks off inside a name still leaves it terminated.
bool Clan_ReadProposalAttachment(const uint8_t* bytes, uint32_t length, ClanProposalAttachment* out) {
  if (!out) return false;
  *out = {};
  if (!bytes || length == 0 || length > CLAN_ATTACHMENT_ROOM) return false;
  qvByteBuffer b(bytes, length, true);
  return ReadName(b, out->leaderName) && ReadName(b, out->inviterName) && b.readUInt64(out->timeSent) &&
         b.readUInt32(out->statisticsValue) && b.readUInt32(out->clanWarsValue) && b.readUInt32(out->clanPoints) &&
         b.readFloat32(out->winPercent) && b.readFloat32(out->killDeathRatio) && b.readChar8(out->level) &&
         b.readChar8(out->memberCount) && b.readChar8(out->inviterStatus);
}

bool ClanProposalResult::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  qvByteBuffer& b = *buffer;
  // Must be set before the read, which takes it as the room available. No message is read here, so
  // messageLength is cleared to keep an earlier count from surviving.
  attachmentLength = sizeof(attachmentBytes);
  messageLength = 0;
  if (!proposer.deserialize(b) || !b.readUInt64(teamId) || !b.readString(name, sizeof(name)) ||
      !b.readString(secondName, sizeof(secondName)) || !b.readBlob(attachmentBytes, attachmentLength))
    return false;
  // A length beyond the 256-byte array is set to 0, so that it cannot be used to index past the
  // end. On success the bytes stay raw; the attachment member is not filled here.
  if (attachmentLength > sizeof(attachmentBytes)) {
    attachmentLength = 0;
    return false;
  }
  return true;
}

// Clears the membership, the member rows and the tag, but not the decoded files, the private
// profiles, ownPrivateProfile or the selection. Old private profiles stay in memory, and the zero
// memberCount hides them from Clan_LookupPlatformId.
void Clan_ResetData(ClanData* data) {
  if (!data) return;
  data->membership.teamId = 0;
  data->membership.owner = qvAccountId();
  data->membership.name[0] = '\0';
  data->membership.value = CLAN_STATUS_MEMBER;
  data->memberCount = 0;
  data->firstVisibleRow = 0;
  for (qvTeamMember& m : data->members) {
    m.accountId = qvAccountId();
    m.name[0] = '\0';
    m.flag = false;
    m.value = 0;
  }
  data->profile.tag[0] = '\0';
  data->firstSort = 1;
}

// Sets the three fields that Clan_ResetData leaves alone, so a plain reset later keeps the
// selection and the own profile index.
void ClanRecord_Construct(ClanData* record) {
  if (!record) return;
  Clan_ResetData(record);
  record->ownPrivateProfile = -1;
  record->selectedRow = 0;
  record->selectedMember = qvAccountId();
}

uint64_t Clan_LookupPlatformId(const ClanData* data, uint64_t accountId) {
  if (!data) return 0;
  // The count is clamped to the array before use: -5 becomes 0 and 130 becomes 100.
  const int count = data->memberCount < 0 ? 0 : data->memberCount > CLAN_DATA_MAX_MEMBERS ? CLAN_DATA_MAX_MEMBERS
                                                                                         : data->memberCount;
  for (int i = 0; i < count; i++) {
    // The first match wins, and a matching profile whose platformId is 0 looks the same to the
    // caller as no match.
    if (data->privateProfiles[i].userId == accountId) return data->privateProfiles[i].platformId;
  }
  return 0;
}
