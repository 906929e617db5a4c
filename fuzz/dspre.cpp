// A "dspre" message from the acquired server as the connectionless handler passes it on: the
// acquisition in each stage a host or member meets, whatever the type and fields; slots of 18
// or more are never stored, and the reads stay inside the message.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/msg.h"
#include "online/platform/server_acquire.h"

namespace {

uint8_t s_firstByte;
bool IsHost() { return (s_firstByte & 1) != 0; }
bool Yes() { return true; }
bool SlotUsed(int slot) { return slot >= 0 && slot < 4; }
bool RegisterKey(const uint8_t*, const uint8_t*) { return true; }
bool CreateAddress(const uint8_t*, uint64_t, NetAdr* out) {
  *out = {};
  out->type = NA_IP;
  out->port = 9;
  return true;
}
int Usable(const NetAdr&) { return 1; }
void Nothing64(uint64_t) {}
uint32_t Send(const NetAdr&, const uint8_t*, int, bool, bool tracked) { return tracked ? 7 : 1; }
uint32_t Delivered(uint32_t) { return 2; }
void Free(uint32_t* h) { *h = 0; }
void Drop(const NetAdr&) {}
void Frame() {}
bool FromServer(const NetAdr& from, const NetAdr& server) { return from.port == server.port; }
const ServerAcquireNetHooks kNet = {RegisterKey, CreateAddress, Usable, Nothing64, Send,
                                    Delivered, Free, Drop, Frame, FromServer};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > DSPRE_MAX_MESSAGE) return 0;
  static bool once = false;
  if (!once) {
    ServerAcquire_Init();
    ServerAcquire_SetNetHooks(&kNet);
    ServerAcquirePartyHooks hooks = {};
    hooks.isHost = IsHost;
    hooks.usesAcquiredServer = Yes;
    hooks.partyInUse = Yes;
    hooks.isSlotUsed = SlotUsed;
    ServerAcquire_SetPartyHooks(hooks);
    once = true;
  }
  s_firstByte = data[0];
  ServerAcquire_Reset();
  AcquiredServer server = {};
  server.dataCentreId = 1;
  server.hostInfo[0] = 1;
  ServerAcquire_FollowServer(server);
  ServerAcquire_Frame();
  // Stages 1, then 5 (the follow completed) when the first byte asks.
  if (data[0] & 2) ServerAcquire_OnBecameHost(0, -1);
  NetAdr from = {};
  from.type = NA_IP;
  from.port = 9;
  for (int round = 0; round < 2; round++) {
    NetMsg msg;
    MSG_InitReadOnly(&msg, data + 1, static_cast<int>(size - 1));
    MSG_BeginReading(&msg);
    ServerAcquire_DispatchMessage(0, "dspre", from, &msg);
    for (int slot = 0; slot < SERVER_ACQUIRE_SLOTS; slot++) {
      if (ServerAcquire_GetSlotState(slot) > SERVER_SLOT_ADMITTED) __builtin_trap();
    }
  }
  ServerAcquire_Frame();
  return 0;
}
