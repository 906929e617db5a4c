// Party messages with any head and any body, offered to the lobby and then to the party record
// as the client does, with each record a member, a host or not in use. Whatever the bytes, the
// handlers read within the packet and end, by a taken or refused message, an ended party or a
// drop error; the records' slots, fragment buffers and counts stay in their bounds.
//   byte 0: bits 0-1 the lobby's role, bits 2-3 the party's (0 not in use, 1 member, 2 host,
//           3 member in a match), bit 4 the sender is a stranger;
//   byte 1: the host slot; then the packet after its 0xFFFFFFFF header: the head and the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_messages.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"

namespace {

constexpr uint64_t kHostId = 0x2200000000000001ull;

void SetRole(PartyData* party, int role, int hostSlot) {
  party->inUse = role != 0;
  party->hosting = role == 2;
  party->running = role != 3;
  party->hostSlot = static_cast<int8_t>(hostSlot % PARTY_MEMBER_SLOTS);
  NET_SetAddressType(&party->hostAddress, NA_LOOPBACK);
  party->members[party->hostSlot].status = PARTYSTATUS_PRESENT;
  party->members[party->hostSlot].xuid = kHostId;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  Com_InitDvars();
  Live_RegisterSessionSettings();
  Session_Init();
  Party_InitLobbyInstance();
  Party_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0x10000) return 0;
  Session_ResetAll();
  Party_InitLobbyInstance();
  Party_Init();
  SetRole(Party_GetLobbyParty(), data[0] & 3, data[1]);
  SetRole(Party_GetPartyRecord(), (data[0] >> 2) & 3, data[1] >> 3);
  NetAdr from{};
  NET_SetAddressType(&from, (data[0] & 16) ? NA_IP : NA_LOOPBACK);
  from.registryIndex = (data[0] & 16) ? 3 : 0;
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), data + 2, data + size);
  NetMsg msg;
  MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
  MSG_BeginReading(&msg);
  MSG_ReadLong(&msg);
  char line[1024];
  MSG_ReadStringLine(&msg, line, sizeof(line));
  Cmd_PushTokenizer(line, 64);
  const char* head = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  try {
    ComErrorJumpPoint jumpPoint;
    if (!Party_DispatchMessage(Party_GetLobbyParty(), head, 0, from, &msg)) {
      Party_DispatchMessage(Party_GetPartyRecord(), head, 0, from, &msg);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  Cmd_PopTokenizer();
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
  return 0;
}
