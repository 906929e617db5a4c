// Two builds of the same sources play together: an engine client of the AddressSanitizer
// build joins a listen server of the release build and plays there. Each build signs the zones
// it writes, and the server compares their checksums with the client's; the two builds' zones
// are the same. The other preset's executable and game folder are found beside this build's
// own (build/release and build/asan); without them the test is skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineBuild;
using q7test::EngineProcess;
using q7test::EngineRelay;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kOwnIsAsan = true;
#else
constexpr bool kOwnIsAsan = false;
#endif

// The other preset's build beside this one, when it was built.
bool FindOtherBuild(EngineBuild* other) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(Q7_GAME_DIR).parent_path().parent_path() / (kOwnIsAsan ? "release" : "asan");
  other->exe = (dir / "q7mp").string();
  other->gameDir = (dir / "game").string();
  return fs::exists(other->exe) && fs::exists(fs::path(other->gameDir) / "zone" / "common_mp.ff");
}

TEST(EngineMixedBuildRunTest, AnAsanClientPlaysOnAReleaseServer) {
  EngineBuild other;
  if (!FindOtherBuild(&other)) GTEST_SKIP() << "no " << (kOwnIsAsan ? "release" : "asan") << " build beside this one";
  const EngineBuild own;
  const EngineBuild& release = kOwnIsAsan ? other : own;
  const EngineBuild& asan = kOwnIsAsan ? own : other;

  uint16_t port = 0;
  std::unique_ptr<EngineProcess> server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", release);
  ASSERT_NE(server, nullptr);
  EngineRelay relay(port);
  EngineProcess client("asan_client", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, {}, asan);
  auto trace = [&]() { return "\nserver:\n" + server->Stderr() + "\nclient:\n" + client.Stderr() + relay.Trace(); };
  auto playing = [&]() {
    const svtest::ClientFrame* f = relay.reader.Latest();
    return f && f->ps.pm_type == PM_TYPE_NORMAL && f->ps.weapon != 0 && f->ps.stats[0] > 0;
  };
  ASSERT_TRUE(q7test::PumpUntil({&relay}, playing, q7test::kEngineStartPatienceMs)) << trace();

  // It stays and walks: the server took its zones for its own.
  const float start = relay.reader.Latest()->ps.origin[0];
  client.Send("+forward");
  const bool walked = q7test::PumpUntil(
      {&relay}, [&]() { return std::fabs(relay.reader.Latest()->ps.origin[0] - start) > 64.0f; },
      q7test::kEngineStartPatienceMs);
  client.Send("-forward");
  EXPECT_TRUE(walked) << trace();
  const int32_t seen = relay.reader.Latest()->messageNum;
  EXPECT_TRUE(q7test::PumpUntil({&relay}, [&]() { return relay.reader.Latest()->messageNum > seen + 20; },
                                q7test::kEngineStartPatienceMs))
      << "snapshots go on" << trace();
  for (const std::string& command : relay.reader.commands) {
    EXPECT_EQ(command.find("EXE_UNPURECLIENTDETECTED"), std::string::npos) << command << trace();
  }
  EXPECT_TRUE(client.Running()) << trace();

  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
