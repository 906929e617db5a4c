#pragma once
// A host's party state written field by field in the order the member reads it: the fragment
// head, the header and member entries with their info block (tests and benchmarks).

#include <cstdint>
#include <cstring>
#include <string>

#include "net/msg.h"
#include "online/party/party_data.h"

namespace partytest {

// One member entry of a party state, written field by field as the host lays it out.
struct StateMember {
  int slot;
  uint8_t status;
  uint64_t xuid;
  const char* name;
  int nameLength;  // -1: the name's own
  int pingCount;
  bool copiesSessionHostInfo = false;  // the host's entry: the session's own host info
};

struct StateHeader {
  int entries;
  int chunks;
  bool privateMatch;
  bool customRules;
  uint32_t baseVersion, rulesId, rulesChecksum;
  uint32_t backoutMask = 0;  // lobby: the slots whose players leave
};

inline void WriteInfo(NetMsg* m, const StateMember& e) {
  MSG_WriteBits(m, 0x1F, 6);
  uint64_t partyId = 0;
  MSG_WriteData(m, &partyId, 8);
  MSG_WriteBit(m, 1);  // headset
  MSG_WriteBit(m, 1);  // details
  const int n = e.nameLength >= 0 ? e.nameLength : static_cast<int>(std::strlen(e.name));
  MSG_WriteByte(m, n);
  MSG_WriteByte(m, 0);
  std::string name(e.name);
  name.resize(static_cast<size_t>(n), 'x');
  MSG_WriteData(m, name.data(), n);
  for (int i = 0; i < 4; ++i) MSG_WriteBit(m, 0);
  MSG_WriteBit(m, 0);  // no extra block
  MSG_WriteByte(m, 2);
  MSG_WriteData(m, "AB", 2);
  MSG_WriteBits(m, 55, 10);  // rank
  MSG_WriteByte(m, 3);
  MSG_WriteByte(m, 0);
  MSG_WriteByte(m, 0);
  MSG_WriteBits(m, 2, 2);  // vote
  MSG_WriteBits(m, 0, 10);
  MSG_WriteBits(m, 0, 10);
  MSG_WriteBit(m, 0);
  MSG_WriteBits(m, 7, 9);
  MSG_WriteLong(m, 0);
  MSG_WriteBits(m, 0, 10);
  MSG_WriteShort(m, 0);
  MSG_WriteLong(m, 0);
  MSG_WriteLong(m, 0);
  MSG_WriteByte(m, 1);
  MSG_WriteBits(m, 9, 10);
  uint64_t card = 0;
  MSG_WriteData(m, &card, 8);
  MSG_WriteBit(m, 0);
  MSG_WriteShort(m, -12);
  MSG_WriteByte(m, 2);
  MSG_WriteByte(m, e.pingCount);
  for (int i = 0; i < e.pingCount; ++i) {
    MSG_WriteShort(m, 100 + i);
    MSG_WriteByte(m, i & 0xff);
  }
  const uint8_t blob[5] = {1, 2, 3, 4, 5};
  MSG_WriteData(m, blob, 5);
  MSG_WriteData(m, blob, 5);
  MSG_WriteByte(m, 0x42);  // byteC: the last field, read after every ping entry
  MSG_WriteBit(m, 1);
  MSG_WriteBit(m, 0);
}

inline void WriteMember(NetMsg* m, const StateMember& e) {
  MSG_WriteByte(m, e.slot);
  MSG_WriteBit(m, 1);  // changed
  MSG_WriteBit(m, 0);  // no talk mask
  MSG_WriteBit(m, 1);  // full entry
  MSG_WriteBits(m, 0, 2);
  MSG_WriteBits(m, e.status, 3);
  MSG_WriteBit(m, 0);
  MSG_WriteData(m, &e.xuid, 8);
  uint8_t hostInfo[37] = {};
  if (e.copiesSessionHostInfo) std::memcpy(hostInfo, Party_GetPartyRecord()->sessionInfo.hostInfo, sizeof(hostInfo));
  MSG_WriteData(m, hostInfo, sizeof(hostInfo));
  MSG_WriteBits(m, 1, 5);
  MSG_WriteBits(m, 2, 2);
  MSG_WriteBit(m, 0);
  const uint16_t score = 0;
  const uint32_t score2 = 0;
  MSG_WriteData(m, &score, 2);
  MSG_WriteData(m, &score2, 4);
  MSG_WriteByte(m, 0);
  WriteInfo(m, e);
}

inline void WriteHeader(NetMsg* m, const PartyData* party, const StateHeader& h) {
  const bool lobby = party->instance == 0;
  MSG_WriteByte(m, h.entries);
  MSG_WriteByte(m, h.chunks);
  MSG_WriteBit(m, h.privateMatch);
  MSG_WriteBit(m, 0);
  if (lobby && h.privateMatch) {
    MSG_WriteBit(m, h.customRules);
    MSG_WriteBit(m, 0);
  }
  MSG_WriteBit(m, 0);
  const uint8_t rules[6] = {};
  MSG_WriteData(m, rules, 6);
  MSG_WriteInt64(m, 77);
  MSG_WriteLong(m, 33);
  MSG_WriteLong(m, 4);  // lobby state: waiting
  MSG_WriteLong(m, 0);
  MSG_WriteLong(m, 0);
  MSG_WriteByte(m, 16);
  MSG_WriteByte(m, 2);
  MSG_WriteByte(m, 0);  // host slot
  if (!h.privateMatch && lobby) {
    MSG_WriteBit(m, 0);
    MSG_WriteBit(m, 0);
  }
  MSG_WriteBits(m, 0, 2);
  MSG_WriteLong(m, 0);
  if (lobby) {
    MSG_WriteBits(m, h.backoutMask, 18);
  } else {
    MSG_WriteBits(m, 0, 8);
  }
  MSG_WriteBit(m, 0);
  MSG_WriteData(m, &party->sessionInfo, sizeof(party->sessionInfo));
  uint64_t steam = 0;
  MSG_WriteData(m, &steam, 8);
  if (lobby) {
    MSG_WriteString(m, "mp_test");
    MSG_WriteString(m, "dm");
    MSG_WriteBit(m, 0);
    if (h.privateMatch && h.customRules) {
      MSG_WriteLong(m, static_cast<int32_t>(h.baseVersion));
      MSG_WriteLong(m, static_cast<int32_t>(h.rulesId));
      MSG_WriteLong(m, static_cast<int32_t>(h.rulesChecksum));
      MSG_WriteShort(m, 1);
    }
  }
  MSG_WriteLong(m, 0);
}

inline void WriteFragmentHead(NetMsg* m, uint32_t id, int index, int count, bool joined = false) {
  MSG_WriteLong(m, static_cast<int32_t>(id));
  MSG_WriteBits(m, static_cast<uint32_t>(index), 3);
  MSG_WriteBits(m, static_cast<uint32_t>(count), 3);
  MSG_WriteBit(m, joined);
}

}  // namespace partytest
