// The headless match with the server on its own thread: the main thread releases each tick,
// waits for it and only then reads what the client was sent and queues its next move.
// A program of its own, as the thread lives as long as the process: a second server thread
// started beside the first would race it for the ticks.

#include <gtest/gtest.h>

#include <vector>

#include "core/platform/sys_thread.h"
#include "server/sv_match_fixture.h"

namespace {

using svtest::Move;
using svtest::Player;
using svtest::Walk;

class ThreadedMatchTest : public svtest::MatchTest {};

TEST_F(ThreadedMatchTest, AClientWalksWhileTheServerRunsOnItsThread) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  const float origin[3] = {0, 0, 0};
  Spawn(0, origin);
  SV_CreateServerThread();
  SV_SetServerThreadState(true);
  const size_t before = p.reader.snapshotMessages.size();
  for (int tick = 0; tick < 20; tick++) {
    const std::string acked = AckedText(&p);
    const std::vector<uint8_t> packet = p.client.Packet({Move({Walk(g_svs.time)})}, Base(0), acked.c_str());
    NET_SendLoopPacket(NETSRC_CLIENT, static_cast<int>(packet.size()), packet.data(), p.client.adr());
    // Released, the thread reads the ring in its packet passes until the wait holds it again,
    // as a client frame's time would let it.
    SV_Frame(SV_TICK_MSEC);
    Sys_Sleep(30);
    SV_WaitForServerThread();
    p.reader.ReadLoopback();
    Acknowledge(&p);
  }
  EXPECT_EQ(p.reader.errors, 0);
  EXPECT_EQ(p.reader.snapshotMessages.size() - before, 20u) << "one snapshot a tick";
  EXPECT_EQ(g_svs.time, svtest::kMatchStartTime + 20 * SV_TICK_MSEC);
  const svtest::ClientFrame* last = p.reader.Latest();
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->ps.origin[0], 150.0f) << "about 190 units in a second of walking";
  EXPECT_LT(last->ps.origin[0], 191.0f);
  Sys_ServerThreadExit();
}

}  // namespace
