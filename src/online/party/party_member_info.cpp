/*
 * Packs a member's description into a network message and unpacks it again. Nothing in the message
 * names its fields, so Party_WriteMemberInfo and Party_ReadMemberInfo must keep the same order and
 * the same bit widths; a change to one side alone shifts everything behind it. A short head goes
 * out every time, and the larger rest follows only when the details bit is set. Texts travel as a
 * length and bytes without the terminating zero. The name is copied under CRITSECT_PARTY on both
 * sides.
 */
#include <cstring>

#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "online/party/party_data.h"

namespace {

// Six bits of contentFlags travel, bits 11 to 16. Flags 0x1802 are sent as 3 and come back as 3 <<
// 11 with the content bit added, 0x1802 again.
constexpr int PARTY_CONTENT_SHIFT = 11;
// Not part of the six bits sent: the reader sets it for every member.
constexpr uint32_t PARTY_CONTENT_BIT = 2;

void WriteExtra(NetMsg* msg, const PartyMemberExtra& e) {
  MSG_WriteShort(msg, e.a[0]);
  MSG_WriteShort(msg, e.a[1]);
  MSG_WriteData(msg, e.b, sizeof(e.b));
  for (uint16_t v : e.c) MSG_WriteShort(msg, v);
  MSG_WriteData(msg, e.d, sizeof(e.d));
  MSG_WriteShort(msg, e.e);
}

void ReadExtra(NetMsg* msg, PartyMemberExtra* e) {
  // The cast keeps the low 16 bits, so a sent 40000 is 40000 again even if the read hands it back
  // as a negative number.
  e->a[0] = static_cast<uint16_t>(MSG_ReadShort(msg));
  e->a[1] = static_cast<uint16_t>(MSG_ReadShort(msg));
  MSG_ReadData(msg, e->b, sizeof(e->b));
  for (uint16_t& v : e->c) v = static_cast<uint16_t>(MSG_ReadShort(msg));
  MSG_ReadData(msg, e->d, sizeof(e->d));
  e->e = static_cast<uint16_t>(MSG_ReadShort(msg));
}

// Reads a text of the announced length into a field that keeps a terminating zero; a length
// that does not fit refuses the whole block.
bool ReadText(NetMsg* msg, int length, char* out, int size) {
  // A length equal to size is refused too, since the terminating zero needs the last byte: a field
  // of 16 takes at most 15 characters.
  if (length >= size) {
    // Marking the message makes the callers' later overflow checks fail as well.
    msg->overflowed = 1;
    return false;
  }
  MSG_ReadData(msg, out, length);
  out[length] = 0;
  return !msg->overflowed;
}

// Capped at size - 1, so a field without a terminator is cut to a length that ReadText accepts.
int TextLength(const char* text, int size) { return static_cast<int>(strnlen(text, static_cast<size_t>(size - 1))); }

}  // namespace

void Party_WriteMemberInfo(NetMsg* msg, const PartyMemberInfo* info, bool details) {
  MSG_WriteBits(msg, (info->contentFlags >> PARTY_CONTENT_SHIFT) & 63, 6);
  MSG_WriteData(msg, &info->partyId, 8);
  MSG_WriteBit(msg, info->hasHeadset ? 1 : 0);
  MSG_WriteBit(msg, details ? 1 : 0);
  if (!details) return;
  // The name is measured and copied under one lock, so the length sent belongs to the bytes that
  // follow it.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  const int n = TextLength(info->name, PARTY_NAME_SIZE);
  const int t = TextLength(info->tag2, PARTY_TAG_SIZE);
  MSG_WriteByte(msg, n);
  MSG_WriteByte(msg, t);
  MSG_WriteData(msg, info->name, n);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  MSG_WriteData(msg, info->tag2, t);
  // An entry of zero costs one bit; any other costs that bit and 32 more.
  for (uint32_t c : info->costume) {
    MSG_WriteBit(msg, c > 0 ? 1 : 0);
    if (c > 0) MSG_WriteLong(msg, static_cast<int32_t>(c));
  }
  MSG_WriteBit(msg, info->hasExtra ? 1 : 0);
  if (info->hasExtra) WriteExtra(msg, info->extra);
  const int c = TextLength(info->clanTag, PARTY_TAG_SIZE);
  MSG_WriteByte(msg, c);
  MSG_WriteData(msg, info->clanTag, c);
  MSG_WriteBits(msg, info->rank, 10);
  MSG_WriteByte(msg, static_cast<int>(info->prestige));
  MSG_WriteByte(msg, static_cast<int>(info->rankB));
  MSG_WriteByte(msg, static_cast<int>(info->prestigeB));
  MSG_WriteBits(msg, info->vote, 2);
  MSG_WriteBits(msg, info->rankIconA, 10);
  MSG_WriteBits(msg, info->rankIconB, 10);
  MSG_WriteBit(msg, info->trzSpectator ? 1 : 0);
  MSG_WriteBits(msg, info->stats[0], 9);
  MSG_WriteLong(msg, static_cast<int32_t>(info->stats[1]));
  MSG_WriteBits(msg, info->stats[2], 10);
  // Only 16 bits are sent and the reader extends the sign, so values from -32768 to 32767 survive:
  // 0xFFFFFFFF goes out as 0xFFFF and returns as 0xFFFFFFFF.
  MSG_WriteShort(msg, static_cast<int16_t>(info->stats[3]));
  MSG_WriteLong(msg, static_cast<int32_t>(info->stats[4]));
  MSG_WriteLong(msg, static_cast<int32_t>(info->stats[5]));
  MSG_WriteByte(msg, info->clanTagMode);
  MSG_WriteBits(msg, info->clanLevel, 10);
  MSG_WriteData(msg, &info->cardId, 8);
  MSG_WriteBit(msg, info->newPlayer ? 1 : 0);
  MSG_WriteShort(msg, info->skill);
  MSG_WriteByte(msg, static_cast<int>(info->skillBucket));
  // The clamped count is the one announced, so it matches the number of pairs written below.
  const int k = info->pingCount <= PARTY_MAX_PINGS ? info->pingCount : PARTY_MAX_PINGS;
  MSG_WriteByte(msg, k);
  for (int i = 0; i < k; ++i) {
    MSG_WriteShort(msg, info->pingIds[i]);
    MSG_WriteByte(msg, info->pings[i]);
  }
  MSG_WriteData(msg, info->blobA, 5);
  MSG_WriteData(msg, info->blobB, 5);
  MSG_WriteByte(msg, info->byteC);
  MSG_WriteBit(msg, info->flagD ? 1 : 0);
  MSG_WriteBit(msg, info->flagE ? 1 : 0);
}

// Fills the record in place as it reads, so after a false result it may hold a mix of new and old
// fields. The player id argument is not used.
bool Party_ReadMemberInfo(NetMsg* msg, PartyMemberInfo* out, uint64_t) {
  out->contentFlags = (MSG_ReadBits(msg, 6) << PARTY_CONTENT_SHIFT) | PARTY_CONTENT_BIT;
  MSG_ReadData(msg, &out->partyId, 8);
  out->hasHeadset = static_cast<uint8_t>(MSG_ReadBit(msg));
  // Without details the block ends here, and the other fields of the record keep what they held
  // before.
  if (!MSG_ReadBit(msg)) return !msg->overflowed;
  // Both lengths stand before both texts, so the tag's length has to be taken before the name is
  // read.
  const int n = MSG_ReadByte(msg);
  const int t = MSG_ReadByte(msg);
  // Read into a local buffer first: the lock is then held only for the copy, and a refused name
  // leaves the record's name as it was.
  char name[PARTY_NAME_SIZE];
  if (!ReadText(msg, n, name, PARTY_NAME_SIZE)) return false;
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  std::memcpy(out->name, name, sizeof(name));
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  if (!ReadText(msg, t, out->tag2, PARTY_TAG_SIZE)) return false;
  for (uint32_t& c : out->costume) c = MSG_ReadBit(msg) ? static_cast<uint32_t>(MSG_ReadLong(msg)) : 0;
  out->hasExtra = static_cast<uint8_t>(MSG_ReadBit(msg));
  if (out->hasExtra) ReadExtra(msg, &out->extra);
  if (!ReadText(msg, MSG_ReadByte(msg), out->clanTag, PARTY_TAG_SIZE)) return false;
  out->rank = MSG_ReadBits(msg, 10);
  out->prestige = static_cast<uint32_t>(MSG_ReadByte(msg));
  out->rankB = static_cast<uint32_t>(MSG_ReadByte(msg));
  out->prestigeB = static_cast<uint32_t>(MSG_ReadByte(msg));
  out->vote = MSG_ReadBits(msg, 2);
  out->rankIconA = MSG_ReadBits(msg, 10);
  out->rankIconB = MSG_ReadBits(msg, 10);
  out->trzSpectator = static_cast<uint32_t>(MSG_ReadBit(msg));
  out->stats[0] = MSG_ReadBits(msg, 9);
  out->stats[1] = static_cast<uint32_t>(MSG_ReadLong(msg));
  out->stats[2] = MSG_ReadBits(msg, 10);
  out->stats[3] = static_cast<uint32_t>(static_cast<int16_t>(MSG_ReadShort(msg)));
  out->stats[4] = static_cast<uint32_t>(MSG_ReadLong(msg));
  out->stats[5] = static_cast<uint32_t>(MSG_ReadLong(msg));
  out->clanTagMode = static_cast<uint8_t>(MSG_ReadByte(msg));
  out->clanLevel = MSG_ReadBits(msg, 10);
  MSG_ReadData(msg, &out->cardId, 8);
  out->newPlayer = static_cast<uint8_t>(MSG_ReadBit(msg));
  out->skill = static_cast<int16_t>(MSG_ReadShort(msg));
  out->skillBucket = static_cast<uint32_t>(MSG_ReadByte(msg));
  // Entries past the 64 the record holds are read and dropped.
  const int k = MSG_ReadByte(msg);
  out->pingCount = static_cast<uint8_t>(k < PARTY_MAX_PINGS ? k : PARTY_MAX_PINGS);
  // The loop runs to the announced count, not the stored one, because the fields behind the pairs
  // start only after the last pair. With 70 announced, 64 are kept and 70 are read. An overflowed
  // message ends it early.
  for (int i = 0; i < k && !msg->overflowed; ++i) {
    const uint16_t id = static_cast<uint16_t>(MSG_ReadShort(msg));
    const uint8_t ping = static_cast<uint8_t>(MSG_ReadByte(msg));
    if (i < PARTY_MAX_PINGS) {
      out->pingIds[i] = id;
      out->pings[i] = ping;
    }
  }
  MSG_ReadData(msg, out->blobA, 5);
  MSG_ReadData(msg, out->blobB, 5);
  out->byteC = static_cast<uint8_t>(MSG_ReadByte(msg));
  out->flagD = static_cast<uint8_t>(MSG_ReadBit(msg));
  out->flagE = static_cast<uint8_t>(MSG_ReadBit(msg));
  // The reads since the clan tag are not checked one by one; this result answers for them.
  return !msg->overflowed;
}
