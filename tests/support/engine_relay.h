#pragma once
// A relay between an engine client and the engine's listen server, both real processes on
// 127.0.0.1: the client connects to the relay's port, and every datagram passes on, read on the
// way with the message readers (the server's game state, reliable commands and snapshots; the
// client's reliable commands and user commands), plus the helpers that start such a server.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bgame/bg_pmove.h"
#include "core/text/q_string.h"
#include "net/huffman.h"
#include "net/msg_delta.h"
#include "net/net_socket.h"
#include "server/sv_client.h"
#include "server/sv_test_client.h"
#include "server/sv_test_snapshots.h"
#include "support/engine_process.h"
#include "net/net_test_peer.h"

namespace q7test {

constexpr int kEngineStartPatienceMs = 60000;  // a loaded machine under the sanitizers
constexpr int kEngineQuitPatienceMs = 30000;

// A port nobody holds at the moment it is asked for, below the system's range of ports for
// sockets bound to port 0: no relay or client of a test running beside this one takes it
// before the server binds it (the server would then bind the next port, and the relay would
// answer its probe).
inline uint16_t FreeUdpPort() {
  static std::mt19937 random(static_cast<uint32_t>(getpid()) * 2654435761u ^
                             static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    const uint16_t port = static_cast<uint16_t>(20000 + random() % 12000);
    const int sock = Plat_UdpOpen(nettest::kLocalhost, port, 17);
    if (sock == PLAT_SOCKET_NONE) continue;
    Plat_SocketClose(sock);
    return port;
  }
}

// The routed form of a connectionless request, as the peer network carries it.
inline std::vector<uint8_t> RoutedRequest(const std::string& text) {
  // The length word, then the packet and its checksum.
  std::vector<uint8_t> datagram = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  for (char c : text) datagram.push_back(static_cast<uint8_t>(c));
  datagram.push_back(0);
  const int length = static_cast<int>(datagram.size()) - 2;
  const uint16_t sum = NET_PacketChecksum(datagram.data() + 2, length);
  datagram.push_back(static_cast<uint8_t>(sum >> 8));
  datagram.push_back(static_cast<uint8_t>(sum));
  datagram[0] = static_cast<uint8_t>(length + 2);
  datagram[1] = static_cast<uint8_t>((length + 2) >> 8);
  return datagram;
}

// Starts a listen server on the test map (or the map given) with the game type "dm" (and the
// further command line), of this build or the one given, with the further zones given, without
// waiting for it (AwaitListenServer does): clients started meanwhile load beside it.
inline std::unique_ptr<EngineProcess> LaunchListenServer(const std::vector<std::string>& extra = {},
                                                         const std::string& map = "mp_testmap",
                                                         const EngineBuild& build = {},
                                                         const std::vector<std::string>& zones = {},
                                                         EngineStdout out = EngineStdout::kNull) {
  // A folder of its own for each server of the test.
  static int started = 0;
  std::vector<std::string> args = {"+set", "net_peerPort", "0", "+set", "g_gametype", "dm"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"+map", map, "+unattended"});
  auto server = std::make_unique<EngineProcess>("server" + std::to_string(started++), args, out, zones, build);
  if (!server->Started()) return nullptr;
  return server;
}

// Waits until the launched server answers a challenge request; its port in *port, 0 when it
// ended or never answered. The server binds a port the system picks, read back from its
// sockets, so that no test running beside this one can take it first.
inline bool AwaitListenServer(EngineProcess* server, uint16_t* port) {
  *port = 0;
  nettest::UdpPeer probe;
  const bool answered = WaitUntil(
      [&]() {
        if (!server->Running()) return true;
        // Every port it bound on 127.0.0.1 is asked; the one that answers is the server's.
        for (const uint16_t candidate : server->LoopbackUdpPorts()) {
          probe.SendTo(candidate, RoutedRequest("getchallenge 0 \"0110000100000009\""));
        }
        // The answer is read as it arrives; the requests go again after 20 ms without one.
        pollfd answer = {probe.sock, POLLIN, 0};
        poll(&answer, 1, 20);
        for (;;) {
          bool got = false;
          uint16_t from = 0;
          const std::vector<uint8_t> reply = probe.Receive(&got, &from);
          if (!got) return false;
          // The length word, the connectionless header, then the answer.
          if (reply.size() > 6 && std::string(reply.begin() + 6, reply.end()).rfind("challengeResponse", 0) == 0) {
            *port = from;
            return true;
          }
        }
      },
      kEngineStartPatienceMs, 0);
  if (answered && *port && server->Running()) return true;
  *port = 0;
  return false;
}

// LaunchListenServer, then AwaitListenServer: the server once it answers, else null.
inline std::unique_ptr<EngineProcess> StartListenServer(uint16_t* port, const std::vector<std::string>& extra = {},
                                                        const std::string& map = "mp_testmap",
                                                        const EngineBuild& build = {},
                                                        const std::vector<std::string>& zones = {},
                                                        EngineStdout out = EngineStdout::kNull) {
  *port = 0;
  auto server = LaunchListenServer(extra, map, build, zones, out);
  if (!server || !AwaitListenServer(server.get(), port)) return nullptr;
  return server;
}

class EngineRelay {
 public:
  explicit EngineRelay(uint16_t serverPort) : serverPort_(serverPort) {}
  // A relay for a server not yet answering: the client's datagrams wait in the relay's socket
  // until SetServerPort names the server.
  EngineRelay() : serverPort_(0) {}
  void SetServerPort(uint16_t serverPort) { serverPort_ = serverPort; }

  // The port an engine client connects to.
  uint16_t port() const { return front_.port; }

  // Moves every waiting datagram on, reading it on the way.
  void Pump() {
    for (int i = 0; i < 512 && serverPort_; i++) {
      bool got = false;
      uint16_t from = 0;
      std::vector<uint8_t> d = front_.Receive(&got, &from);
      if (!got) break;
      clientPort_ = from;
      fromClient_++;
      if (d.size() > 6 && d[2] == 0xFF && d[3] == 0xFF && d[4] == 0xFF && d[5] == 0xFF) {
        const std::string text(d.begin() + 6, d.end());
        clientOutOfBand_ += " [" + text.substr(0, text.find_first_of(" \n")) + "]";
      }
      back_.SendTo(serverPort_, d);
      DecodeClientPacket(d);
    }
    for (int i = 0; i < 512 && clientPort_ && !held_; i++) {
      bool got = false;
      std::vector<uint8_t> d = back_.Receive(&got);
      if (!got) break;
      front_.SendTo(clientPort_, d);
      bytesToClient += d.size();
      const size_t oobBefore = reader.oob.size();
      reader.ReadDatagram(d);
      if (!holdAfter_.empty() && reader.oob.size() > oobBefore &&
          std::string(reader.oob.back().begin(), reader.oob.back().end()).rfind(holdAfter_, 0) == 0) {
        held_ = true;
      }
    }
  }

  // Once a connectionless packet from the server starting with the text has passed, the
  // server's later packets wait in the relay's socket until Release.
  void HoldAfter(const std::string& text) { holdAfter_ = text; }
  bool Held() const { return held_; }
  void Release() {
    holdAfter_.clear();
    held_ = false;
  }

  // The sockets a datagram for Pump would arrive on now (a held or unread side is left out, so
  // that a wait on them does not wake for it again and again).
  void PollFds(std::vector<pollfd>* fds) const {
    if (serverPort_) fds->push_back({front_.sock, POLLIN, 0});
    if (clientPort_ && !held_) fds->push_back({back_.sock, POLLIN, 0});
  }

  bool HeardCommand(const std::string& text) const {
    for (const std::string& c : reader.commands) {
      if (c == text) return true;
    }
    return false;
  }
  bool HeardOutOfBand(const std::string& text) const {
    for (const std::vector<uint8_t>& o : reader.oob) {
      if (std::string(o.begin(), o.end()).c_str() == text) return true;
    }
    return false;
  }
  // Whether the client sent a connectionless packet whose first word is the text.
  bool ClientSaidOutOfBand(const std::string& word) const {
    const std::string start = " [" + word;
    for (size_t at = clientOutOfBand_.find(start); at != std::string::npos; at = clientOutOfBand_.find(start, at + 1)) {
      const char next = clientOutOfBand_[at + start.size()];
      if (next == ']' || next == '\0') return true;  // words that end the packet or its string
    }
    return false;
  }
  bool ClientSaid(const std::string& text) const {
    for (const std::string& c : clientCommands) {
      if (c == text) return true;
    }
    return false;
  }

  // What passed, for a failure message.
  std::string Trace() const {
    std::string t = "\nclient commands:";
    for (const std::string& c : clientCommands) t += " [" + c.substr(0, 200) + "]";
    t += "\nserver commands:";
    for (const std::string& c : reader.commands) t += " [" + c.substr(0, 200) + "]";
    t += "\nout of band from the server:";
    for (const std::vector<uint8_t>& o : reader.oob) t += " [" + std::string(std::string(o.begin(), o.end()).c_str()).substr(0, 40) + "]";
    t += "\nclient port: " + std::to_string(clientPort_) + " datagrams from it: " + std::to_string(fromClient_) +
         ", out of band:" + clientOutOfBand_.substr(0, 400);
    t += "\nmoves: " + std::to_string(moves.size()) + " snapshots: " + std::to_string(reader.snapshotMessages.size());
    return t;
  }

  svtest::SnapshotReader reader{svtest::LoopbackAdr(), 0};
  std::vector<std::string> clientCommands;
  std::map<int32_t, UserCmd> moves;  // by server time
  std::vector<UserCmd> sentMoves;     // as the client's packets carried them, repeats included
  size_t bytesToClient = 0;           // every datagram from the server, its length word too

 private:
  // A sequenced client packet: its reliable commands in order, its moves by server time,
  // decoded as the server decodes them.
  void DecodeClientPacket(const std::vector<uint8_t>& d) {
    // Length word, message number, qport, then the nine plain bytes; the checksum last.
    if (d.size() < 2 + 6 + 9 + 2 || (d[2] == 0xFF && d[3] == 0xFF && d[4] == 0xFF && d[5] == 0xFF)) return;
    if (d[2 + 3] & 0x80) return;  // a fragment: client packets are small
    const uint8_t* p = d.data() + 2 + 6;
    const int length = static_cast<int>(d.size()) - 2 - 6 - 2;
    int32_t ack = 0, reliable = 0;
    std::memcpy(&ack, p + 1, 4);
    std::memcpy(&reliable, p + 5, 4);
    std::vector<uint8_t> plain(4096);
    const int size = Huff_Decompress(p + 9, length - 9, plain.data(), static_cast<int>(plain.size()) - 16);
    if (size < 0) return;
    NetMsg msg;
    MSG_InitReadOnly(&msg, plain.data(), size);
    MSG_BeginReading(&msg);
    for (;;) {
      const uint32_t op = MSG_ReadBits(&msg, 2);
      if (msg.overflowed || op == CLC_END) return;
      if (op == CLC_CLIENT_COMMAND) {
        const int32_t sequence = MSG_ReadLong(&msg);
        const std::string text = MSG_ReadString(&msg);
        // Unacknowledged commands ride again in later packets: each is kept once.
        if (sequence > lastClientCommand_) {
          lastClientCommand_ = sequence;
          clientCommands.push_back(text);
        }
        continue;
      }
      const int count = MSG_ReadByte(&msg);
      const std::string acked = reliable >= 1 && reliable <= static_cast<int32_t>(reader.commands.size())
                                    ? reader.commands[reliable - 1]
                                    : "";
      const uint32_t key = static_cast<uint32_t>(ack) ^ static_cast<uint32_t>(reader.gameState.checksumFeed) ^
                           static_cast<uint32_t>(Com_HashStringWeighted(acked.c_str(), 32));
      UserCmd from{};
      if (const svtest::ClientFrame* f = reader.Latest()) MSG_UserCmdFromPlayerState(&f->ps, &from);
      for (int i = 0; i < count && !msg.overflowed; i++) {
        UserCmd cmd;
        MSG_ReadDeltaUsercmdKey(&msg, key, &from, &cmd);
        if (msg.overflowed) break;
        moves[cmd.serverTime] = cmd;
        sentMoves.push_back(cmd);
        from = cmd;
      }
      return;
    }
  }

  uint16_t serverPort_;
  nettest::UdpPeer front_;  // the client's side
  nettest::UdpPeer back_;   // the server's
  uint16_t clientPort_ = 0;
  int fromClient_ = 0;
  std::string clientOutOfBand_;
  int32_t lastClientCommand_ = 0;
  std::string holdAfter_;
  bool held_ = false;
};

// The relay's latest snapshot shows the player armed, alive and in the world.
inline bool PlayingArmed(const EngineRelay& relay) {
  const svtest::ClientFrame* f = relay.reader.Latest();
  return f && f->ps.pm_type == PM_TYPE_NORMAL && f->ps.weapon != 0 && f->ps.stats[0] > 0;
}

// Pumps the relays until the condition holds or the bound passes. Between pumps it waits for
// the next datagram on any relay, at most 5 ms (a condition may wait on a file or a process):
// each datagram passes on as it arrives, adding nothing to the engines' round trips.
inline bool PumpUntil(const std::vector<EngineRelay*>& relays, const std::function<bool()>& condition, int patienceMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  std::vector<pollfd> fds;
  for (;;) {
    for (EngineRelay* r : relays) r->Pump();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    fds.clear();
    for (EngineRelay* r : relays) r->PollFds(&fds);
    if (fds.empty() || poll(fds.data(), fds.size(), 5) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace q7test
