// Host-migration messages with any text arguments and any body, handed to a party record as
// the client does, on a session whose members the first bytes choose, then one migration frame.
// Whatever the bytes, the readers stay within the packet and the record's slots stay in range.
//   byte 0: the message (mod 14), bit 7 the private party;
//   byte 1: this machine's slot (mod 18), bit 5 it hosts, bit 6 it is migrating, bit 7 running;
//   bytes 2-4: the registered members (18 bits, little-endian); byte 5: the round (mod 4);
//   then the text arguments up to a zero byte, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

constexpr uint64_t kMe = 0x3300000000000001ull;
constexpr int kTextMax = 48;
const char* const kNames[] = {"findbest", "nominee", "migrateto", "nomigrate", "sessinfo", "sessack", "mpng",
                              "mpck", "bandtest", "bandpack", "bandres", "makehost", "makehosttest", "makehosterror"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

NetAdr MemberAdr(int slot) {
  NetAdr a{};
  a.type = NA_IP;
  a.ip[0] = 10;
  a.ip[3] = uint8_t(slot + 1);
  a.port = 28960;
  return a;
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
  Live_SetSystemLink(true);
  Live_SetUserForTest(0, "Me", kMe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 0x1000) return 0;
  Session_ResetAll();
  Party_InitLobbyInstance();
  Party_Init();
  PartyData* party = (data[0] & 0x80) ? Party_GetPartyRecord() : Party_GetLobbyParty();
  const int own = (data[1] & 0x1F) % PARTY_MEMBER_SLOTS;
  party->inUse = 1;
  party->hosting = (data[1] & 0x20) != 0;
  party->running = (data[1] & 0x80) != 0;
  party->migration.migrating = (data[1] & 0x40) != 0;
  party->migration.round = data[5] % PARTY_MIGRATION_ROUNDS;
  SessionData* session = party->session;
  Session_Create(session, 0, 33, 0, 18);
  session->active = 1;
  const uint32_t members = uint32_t(data[2] | data[3] << 8 | data[4] << 16) & ((1u << PARTY_MEMBER_SLOTS) - 1);
  int host = -1;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    if (slot != own && !(members & (1u << slot))) continue;
    const uint64_t xuid = slot == own ? kMe : 0x4400000000000000ull + uint64_t(slot);
    Session_AddMember(0, session, xuid, false, slot, 0, nullptr, MemberAdr(slot));
    Session_SetMemberTalkerMask(session, slot, members | (1u << own));
    party->members[slot].status = PARTYSTATUS_PRESENT;
    party->members[slot].xuid = xuid;
    if (host < 0 && slot != own) host = slot;
  }
  party->hostSlot = int8_t(party->hosting || host < 0 ? own : host);
  party->hostAddress = MemberAdr(party->hostSlot);

  // The head: the instance digit, the name, then the text arguments.
  size_t at = 6;
  char head[kTextMax + 24];
  int n = std::snprintf(head, sizeof(head), "%u%s", party->instance, kNames[(data[0] & 0x7F) % kNameCount]);
  if (at < size && data[at]) head[n++] = ' ';
  while (at < size && data[at] && n < int(sizeof(head)) - 1) {
    const char c = char(data[at++]);
    head[n++] = c == '"' || c == ';' || c == '\n' ? ' ' : c;
  }
  head[n] = 0;
  while (at < size && data[at]) at++;
  if (at < size) at++;
  std::vector<uint8_t> body(data + at, data + size);
  NetMsg msg;
  MSG_InitReadOnly(&msg, body.data(), int(body.size()));
  MSG_BeginReading(&msg);
  const int from = members ? (data[5] >> 2) % PARTY_MEMBER_SLOTS : own;
  Cmd_PushTokenizer(head, 8);
  try {
    ComErrorJumpPoint jumpPoint;
    Party_DispatchMessage(party, Cmd_GetArg(0), 0, MemberAdr(from), &msg);
    if (party->migration.migrating) Party_Frame(party, 0, 100);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  Cmd_PopTokenizer();
  if (party->hostSlot < -1 || party->hostSlot >= PARTY_MEMBER_SLOTS) __builtin_trap();
  if (party->migration.round >= PARTY_MIGRATION_ROUNDS) __builtin_trap();
  party->inUse = 0;
  party->hosting = 0;
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
  return 0;
}
