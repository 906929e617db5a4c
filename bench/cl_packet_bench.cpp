// The client packet: CL_WritePacket with 32 user commands and 4 reliable commands (the body
// built, Huffman coded and handed to the loopback channel) against zlib's compress2 at level
// 1 over the same body, in the same run. Compare the packets per second of the two lines.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_connect.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"

namespace {

constexpr int kCommands = 32;

void Setup() {
  static const bool ready = [] {
    Sys_InitMainThread();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    g_clLocal[0].initialised = 1;
    CL_InitLocalClient(0);
    g_clLocal[0].connectionState = CA_ACTIVE;
    ClientConnection* conn = &g_clConn[0];
    NET_SetAddressType(&conn->serverAddress, NA_LOOPBACK);
    Netchan_Setup(NETSRC_CLIENT, &conn->netchan, conn->serverAddress, 1, conn->netchanUnsent,
                  sizeof(conn->netchanUnsent), conn->netchanFragments, sizeof(conn->netchanFragments));
    conn->checksumFeed = 0x5EED;
    g_clSnap[0].snap.valid = 1;
    // Walking and turning: every command differs from the one before.
    CL_ButtonPress(&g_clInput[0].buttons[CLB_FORWARD], 'w', 1);
    for (int i = 0; i < kCommands; i++) {
      g_clInput[0].frameTime = 16u * static_cast<uint32_t>(i + 1);
      g_clRuntime.frameMsec = 16;
      g_clCGameTime[0].serverTime = 10000 + 16 * i;
      g_clInput[0].viewAngles[1] = 1.5f * static_cast<float>(i);
      CL_StoreNewUserCmd(0);
    }
    return true;
  }();
  (void)ready;
}

// Four reliable commands waiting, no earlier packet: the packet carries all 32 commands.
void Prepare() {
  ClientConnection* conn = &g_clConn[0];
  conn->reliableAcknowledge = conn->reliableSequence;
  CL_AddReliableCommand(0, "userinfo \"\\name\\Walker\\rate\\25000\"");
  CL_AddReliableCommand(0, "n 17");
  CL_AddReliableCommand(0, "say good game");
  CL_AddReliableCommand(0, "mr 3 2 endround");
  memset(g_clSnap[0].outPackets, 0, sizeof(g_clSnap[0].outPackets));
}

// The body of one such packet, taken off the loopback ring and decoded.
std::vector<uint8_t> Body() {
  Setup();
  Prepare();
  CL_WritePacket(0);
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  NetMsg msg;
  NetAdr from;
  MSG_Init(&msg, buffer, sizeof(buffer));
  std::vector<uint8_t> body(0x10000);
  if (!NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) return {};
  const int length = Huff_Decompress(buffer + 15, msg.cursize - 15, body.data() + 9, static_cast<int>(body.size()) - 9);
  memcpy(body.data(), buffer + 6, 9);
  body.resize(static_cast<size_t>(length + 9));
  return body;
}

void BM_WritePacket(benchmark::State& state) {
  Setup();
  Prepare();
  ClientConnection* conn = &g_clConn[0];
  for (auto _ : state) {
    // The same four commands unacknowledged, and no earlier packet.
    conn->reliableAcknowledge = conn->reliableSequence - 4;
    memset(g_clSnap[0].outPackets, 0, sizeof(g_clSnap[0].outPackets));
    CL_WritePacket(0);
    NET_FlushServerLoopback();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WritePacket);

void BM_Compress2Level1(benchmark::State& state) {
  const std::vector<uint8_t> body = Body();
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(body.size())));
  for (auto _ : state) {
    uLongf length = static_cast<uLongf>(out.size());
    compress2(out.data(), &length, body.data(), static_cast<uLong>(body.size()), 1);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_Compress2Level1);

}  // namespace

BENCHMARK_MAIN();
