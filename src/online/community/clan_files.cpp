/*
 * Decodes a clan's three fixed-size files into structs and derives the level, experience and node
 * bonus from them. Each parser zeroes its output, copies the input only if its length is exact,
 * wraps the copy in a byte buffer and reads the fields in file order. The derived values need only
 * the decoded struct, so they also work on the zeroed one a refused file leaves.
 */
#include "online/community/clan_files.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"

namespace {

// The files hold their values back to back without type tags: tagged, the statistics and the
// clan-wars values would not fit their 96 and 64 bytes. Each is read from a private copy.
struct FileCopy {
  uint8_t bytes[CLAN_STATS_FILE_SIZE];
};
// One copy type serves the three parsers, so it must hold the largest file; CopyFile compares the
// length with the file's size, not with this array.
static_assert(CLAN_STATS_FILE_SIZE >= CLAN_WARS_FILE_SIZE && CLAN_STATS_FILE_SIZE >= CLAN_TOKEN_FILE_SIZE);

bool CopyFile(const uint8_t* bytes, uint32_t length, uint32_t size, FileCopy* copy) {
  if (!bytes || length != size) return false;
  memcpy(copy->bytes, bytes, size);
  return true;
}

bool ReadU64s(qvByteBuffer& b, uint64_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!b.readUInt64(values[i])) return false;
  }
  return true;
}

bool ReadU32s(qvByteBuffer& b, uint32_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!b.readUInt32(values[i])) return false;
  }
  return true;
}

bool ReadU8s(qvByteBuffer& b, uint8_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (!b.readUChar8(values[i])) return false;
  }
  return true;
}

}  // namespace

bool Clan_ParseStats(const uint8_t* bytes, uint32_t length, ClanStats* out) {
  if (!out) return false;
  *out = {};
  FileCopy copy;
  if (!CopyFile(bytes, length, CLAN_STATS_FILE_SIZE, &copy)) return false;
  qvWrapBuffer wrap(copy.bytes, CLAN_STATS_FILE_SIZE);
  qvByteBuffer* b = &wrap;
  // The fields take 56 bytes of u64, 24 of u32, 8 of floats and 2 single bytes, 90 of the 96; the
  // last 6 are not read.
  return ReadU64s(*b, out->highlights, 3) && b->readUInt64(out->carried4) && b->readUInt64(out->rewardMask) &&
         ReadU64s(*b, out->carried6, 2) && ReadU32s(*b, out->carried8, 3) && b->readUInt32(out->experience) &&
         b->readUInt32(out->experienceToNext) && b->readUInt32(out->statisticsValue) &&
         b->readFloat32(out->killDeathRatio) && b->readFloat32(out->winPercent) && b->readUChar8(out->level) &&
         b->readUChar8(out->progress);
}

bool Clan_ParseClanWars(const uint8_t* bytes, uint32_t length, ClanWarsState* out) {
  if (!out) return false;
  *out = {};
  FileCopy copy;
  // Fills only the first 64 of the copy's 96 bytes and leaves the rest uninitialised, so the wrap
  // below must get the file's size, not the array's.
  if (!CopyFile(bytes, length, CLAN_WARS_FILE_SIZE, &copy)) return false;
  qvWrapBuffer wrap(copy.bytes, CLAN_WARS_FILE_SIZE);
  qvByteBuffer* b = &wrap;
  return ReadU64s(*b, out->ids, 2) && ReadU32s(*b, out->values, 3) && b->readUInt32(out->clanPoints) &&
         b->readUInt32(out->secondValue) && b->readUChar8(out->activeTarget) && b->readUChar8(out->warPosition) &&
         b->readUChar8(out->heldNodeCount) && ReadU8s(*b, out->nodeBonus, CLAN_WARS_NODE_COUNT) &&
         b->readUChar8(out->division) && b->readUChar8(out->takingPart);
}

bool Clan_ParseToken(const uint8_t* bytes, uint32_t length, ClanToken* out) {
  if (!out) return false;
  *out = {};
  FileCopy copy;
  if (!CopyFile(bytes, length, CLAN_TOKEN_FILE_SIZE, &copy)) return false;
  qvWrapBuffer wrap(copy.bytes, CLAN_TOKEN_FILE_SIZE);
  qvByteBuffer* b = &wrap;
  return b->readUInt64(out->count) && b->readUChar8(out->flag);
}

uint8_t Clan_StatsLevel(const ClanStats& stats, bool hasMembers) {
  // Zero experience overrides even a stored level when there are members; without members a stored
  // 0 stays 0.
  return hasMembers && stats.experience == 0 ? 1 : stats.level;
}

uint32_t Clan_StatsExperienceToNext(const ClanStats& stats, bool hasMembers) {
  // Both figures must be 0: with no experience and a stored 500 the result is 500, and with
  // experience 40 and a stored 0 it is 0.
  if (hasMembers && stats.experience == 0 && stats.experienceToNext == 0) return CLAN_NEW_EXPERIENCE_TO_NEXT;
  return stats.experienceToNext;
}

uint8_t Clan_WarsNodeBonus(const ClanWarsState& state, int node) {
  // Nodes count from 0, so 19 is the last and 20 already gives 0.
  return node >= 0 && node < CLAN_WARS_NODE_COUNT ? state.nodeBonus[node] : 0;
}
