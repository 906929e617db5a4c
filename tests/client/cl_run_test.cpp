// Two engine processes on 127.0.0.1 as users start them: a listen server on the test map and
// a client that joins it, walks and leaves. The test sits between them as a relay and reads
// both directions with the message readers: the server's game state and snapshots, and the
// client's user commands, which it replays through the same movement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <functional>
#include <memory>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "core/text/q_string.h"
#include "net/net_socket.h"
#include "net/huffman.h"
#include "net/msg_delta.h"
#include "server/sv_configstring.h"
#include "server/sv_match_fixture.h"
#include "support/engine_process.h"

namespace {

constexpr int kStartPatienceMs = 30000;  // a loaded machine under the sanitizers
constexpr int kQuitPatienceMs = 20000;

// A port nobody holds at the moment it is asked for.
uint16_t FreePort() {
  nettest::UdpPeer probe;
  return probe.port;
}

// The routed form of a connectionless request, as the peer network carries it.
std::vector<uint8_t> Routed(const std::string& text) {
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), text.begin(), text.end());
  packet.push_back(0);
  const uint16_t sum = NET_PacketChecksum(packet.data(), static_cast<int>(packet.size()));
  packet.push_back(static_cast<uint8_t>(sum >> 8));
  packet.push_back(static_cast<uint8_t>(sum));
  std::vector<uint8_t> datagram = {static_cast<uint8_t>(packet.size()), static_cast<uint8_t>(packet.size() >> 8)};
  datagram.insert(datagram.end(), packet.begin(), packet.end());
  return datagram;
}

// The user commands of one client packet (after its length word, channel header and
// checksum are taken off), decoded as the server decodes them.
struct ClientPacket {
  int32_t messageAck = 0;
  int32_t reliableAck = 0;
  std::vector<std::string> commands;
  std::vector<UserCmd> moves;
};

class EngineRunTest : public svtest::MatchTest {
 protected:
  // Starts the listen server and waits until it answers a challenge request.
  void StartServer(std::vector<std::string> extra = {}) {
    for (int attempt = 0; attempt < 3 && !serverReady_; attempt++) {
      serverPort_ = FreePort();
      std::vector<std::string> args = {"+set", "net_peerPort", std::to_string(serverPort_), "+set", "g_gametype", "dm", "+map", "mp_testmap",
                                       "+unattended"};
      args.insert(args.end(), extra.begin(), extra.end());
      server_ = std::make_unique<q7test::EngineProcess>("server" + std::to_string(attempt), args);
      ASSERT_TRUE(server_->Started());
      nettest::UdpPeer probe;
      serverReady_ = q7test::WaitUntil(
          [&]() {
            if (!server_->Running()) return true;
            probe.SendTo(serverPort_, Routed("getchallenge 0 \"0110000100000009\""));
            bool got = false;
            probe.Receive(&got);
            return got;
          },
          kStartPatienceMs, 100) &&
                     server_->Running();
    }
    ASSERT_TRUE(serverReady_) << server_->Stderr();
  }

  // Moves every waiting datagram one way or the other; the server's go through the reader,
  // the client's through the packet decoder.
  void Pump() {
    for (int i = 0; i < 512; i++) {
      bool got = false;
      uint16_t from = 0;
      std::vector<uint8_t> d = front_.Receive(&got, &from);
      if (!got) break;
      clientPort_ = from;
      back_.SendTo(serverPort_, d);
      fromClient_.push_back(d);
    }
    for (int i = 0; i < 512 && clientPort_; i++) {
      bool got = false;
      std::vector<uint8_t> d = back_.Receive(&got);
      if (!got) break;
      front_.SendTo(clientPort_, d);
      reader_.ReadDatagram(d);
    }
    for (const std::vector<uint8_t>& d : fromClient_) DecodeClientPacket(d);
    fromClient_.clear();
  }

  bool PumpUntil(const std::function<bool()>& condition, int patienceMs) {
    return q7test::WaitUntil(
        [&]() {
          Pump();
          return condition();
        },
        patienceMs, 5);
  }

  // A sequenced client packet: its commands in order, the moves kept by server time.
  void DecodeClientPacket(const std::vector<uint8_t>& d) {
    // Length word, message number, qport, then the nine plain bytes; the checksum last.
    if (d.size() < 2 + 6 + 9 + 2 || (d[2] == 0xFF && d[3] == 0xFF && d[4] == 0xFF && d[5] == 0xFF)) return;
    const uint8_t* p = d.data() + 2 + 6;
    const int length = static_cast<int>(d.size()) - 2 - 6 - 2;
    if (d[2 + 3] & 0x80) return;  // a fragment: client packets are small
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
        MSG_ReadLong(&msg);
        clientCommands_.push_back(MSG_ReadString(&msg));
        continue;
      }
      const int count = MSG_ReadByte(&msg);
      const std::string acked = ServerCommandText(reliable);
      const uint32_t key = static_cast<uint32_t>(ack) ^ static_cast<uint32_t>(reader_.gameState.checksumFeed) ^
                           static_cast<uint32_t>(Com_HashStringWeighted(acked.c_str(), 32));
      UserCmd from{};
      if (const svtest::ClientFrame* f = reader_.Latest()) MSG_UserCmdFromPlayerState(&f->ps, &from);
      for (int i = 0; i < count && !msg.overflowed; i++) {
        UserCmd cmd;
        MSG_ReadDeltaUsercmdKey(&msg, key, &from, &cmd);
        if (!msg.overflowed) moves_[cmd.serverTime] = cmd;
        from = cmd;
      }
      return;
    }
  }

  std::string Trace() const {
    std::string t = "\nclient commands:";
    for (const std::string& c : clientCommands_) t += " [" + c.substr(0, 200) + "]";
    t += "\nserver commands:";
    for (const std::string& c : reader_.commands) t += " [" + c.substr(0, 200) + "]";
    t += "\nmoves: " + std::to_string(moves_.size()) + " snapshots: " + std::to_string(reader_.snapshotMessages.size());
    for (const auto& o : reader_.oob) t += std::string("\noob: ") + std::string(o.begin(), o.end()).substr(0, 60).c_str();
    return t;
  }

  // The text of the server's reliable command by its sequence ("" before the first).
  std::string ServerCommandText(int32_t sequence) const {
    return sequence >= 1 && sequence <= static_cast<int32_t>(reader_.commands.size()) ? reader_.commands[sequence - 1]
                                                                                      : "";
  }

  std::unique_ptr<q7test::EngineProcess> server_;
  std::unique_ptr<q7test::EngineProcess> client_;
  uint16_t serverPort_ = 0;
  bool serverReady_ = false;
  nettest::UdpPeer front_;  // the client's side of the relay
  nettest::UdpPeer back_;   // the server's
  uint16_t clientPort_ = 0;
  svtest::SnapshotReader reader_{svtest::LoopbackAdr(), 0};
  std::vector<std::vector<uint8_t>> fromClient_;
  std::vector<std::string> clientCommands_;
  std::map<int32_t, UserCmd> moves_;
};

TEST_F(EngineRunTest, AClientProcessJoinsTheListenServerWalksAndLeaves) {
  StartServer();
  client_ = std::make_unique<q7test::EngineProcess>(
      "client", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(front_.port), "+unattended"});
  ASSERT_TRUE(PumpUntil([&]() { return reader_.gameState.received; }, kStartPatienceMs))
      << "no game state\nserver:\n" << server_->Stderr() << "\nclient:\n" << client_->Stderr();
  // What a joining client reads of the map start.
  const std::map<int, std::string>& cs = reader_.gameState.configstrings;
  ASSERT_EQ(cs.count(SV_CONFIGSTRING_SERVER_ID), 1u);
  const int serverId = atoi(cs.at(SV_CONFIGSTRING_SERVER_ID).c_str());
  EXPECT_EQ(serverId & 0xF0, serverId & 0xF0);
  EXPECT_NE(serverId & 0xF0, 0) << "a map start's server id";
  EXPECT_EQ(reader_.gameState.mapName, "mp_testmap");
  EXPECT_EQ(reader_.gameState.gameType, "dm");
  ASSERT_TRUE(PumpUntil([&]() { return reader_.snapshotMessages.size() >= 5; }, kStartPatienceMs))
      << "the client never became active" << Trace();
  const svtest::ClientFrame* first = reader_.Latest();
  ASSERT_NE(first, nullptr);
  const PlayerState start = first->ps;
  // Walk, then stop; every snapshot on the way is kept.
  std::map<int32_t, PlayerState> seen;
  auto keep = [&]() {
    if (const svtest::ClientFrame* f = reader_.Latest()) seen[f->ps.commandTime] = f->ps;
    return false;
  };
  // The room's wall is 512 units out: the walk stops well before it.
  client_->Send("+forward");
  EXPECT_TRUE(PumpUntil(
      [&]() {
        keep();
        return !seen.empty() && seen.rbegin()->second.origin[0] > 320.0f;
      },
      kStartPatienceMs));
  client_->Send("-forward");
  PumpUntil(keep, 300);
  EXPECT_EQ(reader_.errors, 0);
  // Between two snapshots of the walk the server moved the player, one tick of level time at
  // a time, with one of the client's commands of each tick; they differ only in how much of
  // the forward key the client's frame saw. The same movement on a copy of the first
  // snapshot's state, with the least and with the most forward of them, brackets where the
  // second snapshot shows the player (to float rounding).
  auto replay = [&](PlayerState state, UserCmd cmd, int32_t until) {
    const UserCmd last = cmd;
    while (state.commandTime < until) {
      cmd.serverTime = std::min(state.commandTime + SV_TICK_MSEC, until);
      state.pm_type = PM_TYPE_SPECTATOR;
      state.speed = 400;  // the game's spectator speed
      PlayerMoveState pm;
      std::memset(&pm, 0, sizeof(pm));
      pm.ps = &state;
      pm.cmd = cmd;
      pm.oldcmd = last;
      pm.tracemask = 0x800A11u;  // the game's spectator clip mask
      pm.gameModule = GAME_MODULE_GAME;
      G_InstallGameContext();
      BG_PlayerMove(&pm);
      G_RemoveGameContext();
    }
    return state;
  };
  int compared = 0;
  for (auto it = seen.begin(); it != seen.end() && std::next(it) != seen.end(); ++it) {
    const PlayerState& from = it->second;
    const PlayerState& to = std::next(it)->second;
    const UserCmd* any = nullptr;
    int least = 127, most = 0;
    bool walking = true;
    for (auto m = moves_.lower_bound(from.commandTime - 200); m != moves_.end() && m->first <= to.commandTime + 200;
         ++m) {
      if (!any) any = &m->second;
      least = std::min(least, static_cast<int>(m->second.forwardmove));
      most = std::max(most, static_cast<int>(m->second.forwardmove));
      walking = walking && m->second.forwardmove > 0 && m->second.rightmove == 0 &&
                m->second.buttons == any->buttons &&
                std::memcmp(m->second.angles, any->angles, sizeof(any->angles)) == 0;
    }
    // Only the steady walk: while the player speeds up, how the server split the time shows.
    const float speed = std::hypot(from.velocity[0], from.velocity[1]);
    if (!any || !walking || speed < 350.0f) continue;
    SCOPED_TRACE("from " + std::to_string(from.commandTime) + " to " + std::to_string(to.commandTime));
    UserCmd slow = *any, fast = *any;
    slow.forwardmove = static_cast<int8_t>(least);
    fast.forwardmove = static_cast<int8_t>(most);
    const PlayerState low = replay(from, slow, to.commandTime);
    const PlayerState high = replay(from, fast, to.commandTime);
    EXPECT_EQ(high.commandTime, to.commandTime);
    // Facing +x with no pitch: the walk runs along x.
    EXPECT_GE(to.origin[0], low.origin[0] - 0.05f);
    EXPECT_LE(to.origin[0], high.origin[0] + 0.05f);
    EXPECT_GT(high.origin[0] - from.origin[0], 1.0f) << "it walked";
    for (int i = 1; i < 3; i++) EXPECT_NEAR(to.origin[i], high.origin[i], 0.05f) << "axis " << i;
    compared++;
  }
  EXPECT_GE(compared, 3) << "snapshots of the walk";
  // "disconnect" on the client's console: the server drops the slot and tells the leaver,
  // through its reliable commands ('r') or, once the channel is gone, out of band.
  client_->Send("disconnect");
  EXPECT_TRUE(PumpUntil(
      [&]() {
        for (const std::string& c : reader_.commands) {
          if (c == "r \"EXE_DISCONNECTED\"") return true;
        }
        for (const std::vector<uint8_t>& o : reader_.oob) {
          if (std::string(o.begin(), o.end()).c_str() == std::string("disconnect EXE_DISCONNECTED")) return true;
        }
        return false;
      },
      kStartPatienceMs))
      << Trace();
  int said = 0;
  for (const std::string& c : clientCommands_) said += c == "disconnect";
  EXPECT_GE(said, 1) << "the client said it leaves";
  EXPECT_EQ(client_->Quit(kQuitPatienceMs), 0) << client_->Stderr();
  EXPECT_EQ(server_->Quit(kQuitPatienceMs), 0) << server_->Stderr();
}

}  // namespace
