// Connectionless packets to the client: any line and any bytes after it, in any connection
// state, from the server's address or a stranger. Whatever the bytes, the dispatcher reads
// within the packet and ends, by a consumed or refused packet or a drop error.
//   byte 0: bits 0-3 the connection state (10 and above: active), bit 4 the sender is a
//           stranger, bit 5 the last server packet is old enough for a disconnect;
//   then the packet after its 0xFFFFFFFF header: the line and its binary data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  Com_InitDvars();
  CL_InitClient();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) return 0;
  const uint8_t mode = data[0];
  memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
  memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
  g_clLocal[0].initialised = 1;
  const int state = mode & 15;
  g_clLocal[0].connectionState = state > CA_ACTIVE ? CA_ACTIVE : state;
  g_clRuntime.realtime = 100000;
  g_clConn[0].lastPacketTime = (mode & 32) ? 90000 : 99000;
  NetAdr server{};
  NET_SetAddressType(&server, NA_LOOPBACK);
  g_clConn[0].serverAddress = server;
  ClientConnection* conn = &g_clConn[0];
  Netchan_Setup(NETSRC_CLIENT, &conn->netchan, server, 1, conn->netchanUnsent, sizeof(conn->netchanUnsent),
                conn->netchanFragments, sizeof(conn->netchanFragments));
  NetAdr from = server;
  if (mode & 16) {
    NET_SetAddressType(&from, NA_IP);
    from.registryIndex = 3;
  }
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), data + 1, data + size);
  NetMsg msg;
  MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
  MSG_BeginReading(&msg);
  try {
    ComErrorJumpPoint jumpPoint;
    CL_PacketEvent(0, &from, &msg, 0);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
  return 0;
}
