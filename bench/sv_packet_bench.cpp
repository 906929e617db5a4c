// A flood of forged connectionless packets through the server's packet entry against the
// work of one valid sequenced packet in Netchan_Process, in the same run: challenge requests
// from ever new addresses (each scans the 1024 challenge records), connects of another
// version, stat uploads and voice reports for unknown slots, and unknown words handed to the
// main thread. Compare the per-packet times of the two lines (the goal is under 10 us each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_packet.h"

namespace {

constexpr int kPackets = 100000;

void StartServer() {
  static const bool started = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    SV_Init();
    SL_Init();
    Scr_InitVariables();
    SV_InitClientSlots();
    SV_InitConfigstrings();
    g_sv.state = SS_GAME;
    g_svs.time = 10000;
    return true;
  }();
  (void)started;
}

std::vector<uint8_t> Connectionless(const std::string& line, const std::vector<uint8_t>& fields = {}) {
  std::vector<uint8_t> packet(4 + line.size() + 1 + fields.size(), 0xFF);
  memcpy(packet.data() + 4, line.data(), line.size());
  packet[4 + line.size()] = 0;
  if (!fields.empty()) memcpy(packet.data() + 5 + line.size(), fields.data(), fields.size());
  return packet;
}

const std::vector<std::vector<uint8_t>>& ForgedPackets() {
  static const std::vector<std::vector<uint8_t>> packets = [] {
    std::vector<std::vector<uint8_t>> out;
    out.push_back(Connectionless("getchallenge 0 \"0110000100000001\""));
    out.push_back(Connectionless("connect \"0110000100000001\" \"\\protocol\\57\\qport\\5\\challenge\\77\""));
    out.push_back(Connectionless("stats", std::vector<uint8_t>(1243, 0x41)));
    out.push_back(Connectionless("icanthear", {9, 0, 3}));
    out.push_back(Connectionless("rcon secret status"));
    return out;
  }();
  return packets;
}

void BM_ForgedConnectionlessPackets(benchmark::State& state) {
  StartServer();
  const std::vector<std::vector<uint8_t>>& forged = ForgedPackets();
  std::vector<uint8_t> buffer(2048);
  NetAdr from{};
  NET_SetAddressType(&from, NA_IP);
  uint32_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPackets; i++, n++) {
      const std::vector<uint8_t>& packet = forged[n % forged.size()];
      // Every packet from an address the server has not seen.
      from.registryIndex = static_cast<uint16_t>(n);
      from.port = static_cast<uint16_t>(n >> 16);
      memcpy(buffer.data(), packet.data(), packet.size());
      NetMsg msg;
      MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
      msg.cursize = static_cast<int>(packet.size());
      SV_PacketEvent(from, &msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_ForgedConnectionlessPackets)->Unit(benchmark::kMillisecond);

void BM_ValidNetchanProcess(benchmark::State& state) {
  NetAdr from{};
  NET_SetAddressType(&from, NA_IP);
  static uint8_t fragments[2048];
  NetChan chan;
  Netchan_Setup(NETSRC_SERVER, &chan, from, 5, nullptr, 0, fragments, sizeof(fragments));
  std::vector<uint8_t> packet(200, 0x41);
  std::vector<uint8_t> buffer(2048);
  uint32_t sequence = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPackets; i++) {
      ++sequence;
      memcpy(packet.data(), &sequence, 4);
      packet[4] = 5;
      packet[5] = 0;
      memcpy(buffer.data(), packet.data(), packet.size());
      NetMsg msg;
      MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
      msg.cursize = static_cast<int>(packet.size());
      benchmark::DoNotOptimize(Netchan_Process(&chan, &msg));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_ValidNetchanProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
