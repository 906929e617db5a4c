// A player in a match sees the players its snapshots carry: one connected line for each player
// in the match when it arrives, one more when another player joins, and none again while they
// stay. (Every player is "UnnamedPlayer" until the online layer gives names; the line is the
// English zone's text with the name in it.)

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

constexpr const char* kConnected = "UnnamedPlayer connected\n";

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

TEST(EngineSnapshotNamesTest, AJoiningPlayerIsAnnouncedOnceToThoseInTheMatch) {
  uint16_t port = 0;
  auto host = q7test::StartListenServer(&port);
  ASSERT_NE(host, nullptr);
  const std::vector<std::string> join = {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"};
  q7test::EngineProcess watcher("snapshot_names_watcher", join, q7test::EngineStdout::kFile);
  ASSERT_TRUE(watcher.Started());
  const auto lines = [&] { return CountOf(watcher.Stdout(), kConnected); };
  // At least the watcher itself; its line is not printed again while it plays.
  ASSERT_TRUE(q7test::WaitUntil([&] { return lines() >= 1 || !watcher.Running(); }, q7test::kEngineStartPatienceMs, 100))
      << watcher.Stdout() << watcher.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const size_t before = lines();
  ASSERT_GE(before, 1u) << watcher.Stdout();

  q7test::EngineProcess joiner("snapshot_names_joiner", join);
  ASSERT_TRUE(joiner.Started());
  EXPECT_TRUE(q7test::WaitUntil([&] { return lines() > before || !watcher.Running(); }, q7test::kEngineStartPatienceMs,
                                100))
      << watcher.Stdout() << watcher.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(lines(), before + 1) << "one line for the joiner, none again while it stays\n" << watcher.Stdout();
  EXPECT_EQ(joiner.Quit(q7test::kEngineQuitPatienceMs), 0) << joiner.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_TRUE(watcher.Running()) << watcher.Stderr();
  EXPECT_EQ(watcher.Quit(q7test::kEngineQuitPatienceMs), 0) << watcher.Stderr();
  EXPECT_EQ(host->Quit(q7test::kEngineQuitPatienceMs), 0) << host->Stderr();
}

}  // namespace
