// A session search's answer read from any bytes into the game's session descriptions, as the
// search task takes it, and converted into the lobby's result list and the server list. A read stays inside the
// answer; the list holds at most its size, each entry points at its own session record and holds
// open and used counts within a byte; a description read goes out again within the room a
// create's request gives its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/party/matchmaking_query.h"
#include "online/party/party_data.h"
#include "online/platform/matchmaking_info.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  return 0;
}

namespace {
MatchMakingInfo s_infos[MATCHMAKING_MAX_RESULTS + 2];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: the number of descriptions the answer claims; the second, whether it is typed.
  const int claimed = data[0] % (MATCHMAKING_MAX_RESULTS + 3);
  qvReference<qvByteBuffer> answer = new qvByteBuffer(data + 2, static_cast<uint32_t>(size - 2), (data[1] & 1) != 0);
  int read = 0;
  for (MatchMakingInfo& info : s_infos) info = MatchMakingInfo{};
  while (read < claimed && s_infos[read].deserialize(answer)) read++;
  if (answer->getReadPointer() && answer->getReadPointer() > answer->getData() + answer->getCapacity()) abort();
  // This machine's address: the answer's first bytes, so that a host may be its own.
  uint8_t own[QV_PEER_ADDRESS_SIZE] = {};
  memcpy(own, data + 2, size - 2 < sizeof(own) ? size - 2 : sizeof(own));
  PartySessionInfo sessions[MATCHMAKING_MAX_RESULTS];
  MatchmakingResultList list{};
  const int listed = Matchmaking_ConvertResults(s_infos, read, own, sessions, &list);
  if (listed < 0 || listed > MATCHMAKING_MAX_RESULTS || listed > read || listed != list.count) abort();
  for (int i = 0; i < listed; i++) {
    const MatchmakingResultEntry& e = list.entries[i];
    if (e.session != &sessions[i]) abort();
    for (int32_t v : {e.openPublic, e.openPrivate, e.publicUsed, e.privateUsed}) {
      if (v < 0 || v > 255) abort();
    }
  }
  // The server allocation's list: at most its own size, of usable playlists only.
  MatchmakingResultList servers{};
  const int32_t unusable = MATCHMAKING_SERVER_PLAYLIST_UNUSABLE;
  if (Matchmaking_ConvertResults(s_infos, read, nullptr, sessions, &servers, MATCHMAKING_MAX_SERVERS, &unusable) >
      MATCHMAKING_MAX_SERVERS)
    abort();
  for (int i = 0; i < read; i++) {
    qvByteBuffer out(1024u, true);
    if (!s_infos[i].serialize(out)) abort();
  }
  return 0;
}
