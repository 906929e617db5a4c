// A player whose standard error is a full pipe that nobody reads: the texts its frame threads
// write there (the renderer's warnings as a map loads, the notice of a server that went away)
// wait in the engine's own ring, so that the player plays, leaves and joins another server as
// usual; once the pipe is read again they come out in order, and the player quits as usual.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;
using q7test::PlayingArmed;

// A pipe filled until it takes no more; its writing end stays blocking.
struct FullPipe {
  FullPipe() {
    if (pipe(fds) != 0) return;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    while (write(fds[1], ".", 1) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
  }
  ~FullPipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  // Reads until the text has come (the filler and what came before it dropped) or the bound
  // has passed; what came, from the first byte that is not filler.
  std::string ReadUntil(const std::string& text) {
    char buffer[65536];
    pollfd p = {fds[0], POLLIN, 0};
    while (read_.find(text) == std::string::npos && poll(&p, 1, q7test::kEngineStartPatienceMs) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      read_.append(buffer, static_cast<size_t>(n));
      const size_t start = read_.find_first_not_of('.');
      read_.erase(0, start == std::string::npos ? read_.size() : start);
    }
    return read_;
  }
  int fds[2] = {-1, -1};
  std::string read_;
};

// The build's engine with its standard error on the pipe: a script between the test's process
// and the engine puts it there, through this process's own descriptor table.
q7test::EngineBuild StderrOnPipe(int pipeWriteFd) {
  namespace fs = std::filesystem;
  const fs::path script = fs::temp_directory_path() / ("q7stderr_" + std::to_string(getpid()) + ".sh");
  std::ofstream(script) << "#!/bin/sh\nexec " << Q7MP_EXE << " \"$@\" 2>/proc/" << getpid() << "/fd/" << pipeWriteFd
                        << "\n";
  chmod(script.c_str(), 0755);
  q7test::EngineBuild build;
  build.exe = script.string();
  return build;
}

TEST(EngineStderrRunTest, APlayerWhoseStandardErrorIsStalledPlaysLeavesAndJoinsAnother) {
  FullPipe errors;
  ASSERT_GE(errors.fds[1], 0);
  uint16_t portA = 0;
  std::unique_ptr<EngineProcess> serverA = q7test::StartListenServer(&portA, {"+set", "g_gametype", "war"});
  ASSERT_NE(serverA, nullptr);
  EngineRelay relayA(portA);
  const q7test::EngineBuild build = StderrOnPipe(errors.fds[1]);
  EngineProcess client("stalled_stderr", {"+connect", "127.0.0.1:" + std::to_string(relayA.port()), "+unattended"},
                       q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(q7test::PumpUntil({&relayA}, [&]() { return PlayingArmed(relayA); }, q7test::kEngineStartPatienceMs))
      << "the player joins and plays" << relayA.Trace();

  // A leaves: the player's notice of it goes to its standard error, still full.
  serverA->Send("quit");
  EXPECT_TRUE(q7test::PumpUntil({&relayA}, [&]() { return !serverA->Running(); }, q7test::kEngineQuitPatienceMs));
  uint16_t portB = 0;
  std::unique_ptr<EngineProcess> serverB = q7test::StartListenServer(&portB, {"+set", "g_gametype", "war"});
  ASSERT_NE(serverB, nullptr);
  EngineRelay relayB(portB);
  client.Send("connect 127.0.0.1:" + std::to_string(relayB.port()));
  EXPECT_TRUE(q7test::PumpUntil({&relayB}, [&]() { return PlayingArmed(relayB); }, q7test::kEngineStartPatienceMs))
      << "the player joins another server while its standard error is full" << relayB.Trace();

  // Read again, the pipe gets what waited, nothing lost (the notice in the English text the
  // common zone gives EXE_DISCONNECTED).
  const std::string notice = "MENU_NOTICE: Disconnected\n";
  const std::string text = errors.ReadUntil(notice);
  EXPECT_NE(text.find(notice), std::string::npos) << text;
  EXPECT_EQ(text.find("lines of output lost"), std::string::npos) << text;

  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0);
  EXPECT_EQ(serverB->Quit(q7test::kEngineQuitPatienceMs), 0) << serverB->Stderr();
  std::filesystem::remove(build.exe);
}

}  // namespace
