// "v" packets and "vt" hellos with any body, handed to voice chat as the client does, on a lobby
// session whose members the first bytes choose. Whatever the bytes, the reader stays within the packet, frames
// go to the decoder whole, and forwarded copies stay within their buffer.
//   byte 0: this machine's member slot (bits 0-4, mod 18), bit 6 the body is a "vt", bit 7 it
//   hosts;
//   bytes 1-3: the registered members (18 bits, little-endian); byte 4: their talker masks'
//   seed; then the packet after its "v" and zero.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "support/voice_fakes.h"

namespace {

constexpr uint64_t kMe = 0x3300000000000001ull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  Com_InitDvars();
  Live_RegisterSessionSettings();
  Session_Init();
  Party_InitLobbyInstance();
  Party_Init();
  Live_SetUserForTest(0, "Me", kMe);
  Dvar_RegisterBool(VOICE_DVAR_ENABLED, "cl_voice", true, 0);
  voicetest::InstallFakes();
  Voice_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 0x4000) return 0;
  Session_ResetAll();
  Voice_ResetChatForTest();
  PartyData* lobby = Party_GetLobbyParty();
  lobby->inUse = 1;
  lobby->hosting = (data[0] & 0x80) != 0;
  lobby->hostSlot = 0;
  NET_SetAddressType(&lobby->hostAddress, NA_LOOPBACK);
  SessionData* session = lobby->session;
  Session_Create(session, 0, 33, 0, 18);
  session->active = 1;
  const int own = (data[0] & 0x1F) % SESSION_MAX_MEMBERS;
  const bool hello = (data[0] & 0x40) != 0;
  const uint32_t members = (data[1] | data[2] << 8 | data[3] << 16) & SESSION_ALL_MEMBER_BITS;
  NetAdr bot{};
  NET_SetAddressType(&bot, NA_BOT);
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (slot != own && !(members & (1u << slot))) continue;
    Session_AddMember(0, session, slot == own ? kMe : 0x4400000000000000ull + uint64_t(slot), false, slot, 0,
                      nullptr, bot);
    Session_SetMemberTalkerMask(session, slot, (members * (data[4] + 1u)) & SESSION_ALL_MEMBER_BITS);
  }
  std::vector<uint8_t> packet = {'v', 't', 0};
  if (!hello) packet.erase(packet.begin() + 1);
  packet.insert(packet.end(), data + 5, data + size);
  NetMsg msg;
  MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
  MSG_BeginReading(&msg);
  msg.readcount = hello ? 3 : 2;
  try {
    ComErrorJumpPoint jumpPoint;
    if (hello) {
      Voice_HandleTalkerHello(0, &msg, bot);
    } else {
      Voice_HandlePacket(0, bot, &msg);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
  return 0;
}
