// The engine's lobby connection with the three test services (platform, authentication, lobby)
// named by its settings: it signs in, authenticates and connects the lobby (and fetches the
// player's inventory and lists its own files there), a refused authentication is told and
// connects nothing, a lost link is connected again after the attempts' back-off (and the content
// server comes up again), a pushed file
// change makes the engine fetch that file again, and a hosted public lobby is advertised and
// its advertisement deleted through the lobby's matchmaking service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_online_services.h"
#include "support/engine_playlist_file.h"
#include "support/engine_relay.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

bool StderrHas(EngineProcess& engine, const std::string& text, int patienceMs) {
  return q7test::WaitUntil(
             [&] { return engine.Stderr().find(text) != std::string::npos || !engine.Running(); }, patienceMs, 50) &&
         engine.Stderr().find(text) != std::string::npos;
}

class EngineLobbyConnectionTest : public q7test::EngineOnlineServicesTest {
 protected:
  std::vector<std::string> Arguments() const { return OnlineArguments({"+unattended"}); }
};

// Connected, the engine fetches the player's inventory (the balances and the first item page),
// the publisher's key/value files and the content of the day.
TEST_F(EngineLobbyConnectionTest, TheEngineSignsInAuthenticatesAndConnectsTheLobby) {
  EngineProcess engine("lobby_connect", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: lobby connected", kConnectPatienceMs)) << engine.Stderr();
  // Marketplace (service 80) tasks 130 and 165, each a typed byte.
  auto asked = [&](const char* prefix) {
    return lobby.Control("{\"cmd\": \"arrived\"}").find(std::string("\"") + prefix) != std::string::npos;
  };
  q7test::WaitUntil([&] { return (asked("500382") && asked("5003a5")) || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked("500382") && asked("5003a5")) << lobby.Control("{\"cmd\": \"arrived\"}");
  // Online, it asks for the publisher files 0, 1 and 3 and the title files of the day, by name.
  auto named = [&](const std::string& text) {
    std::string hex;
    for (unsigned char c : text) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return lobby.Control("{\"cmd\": \"arrived\"}").find(hex) != std::string::npos;
  };
  const char* const names[] = {"mp_tu1", "mm_tu1", "qos_tu1", "ffotd-1.4.1.ff", "motd-"};
  auto allNamed = [&] {
    for (const char* n : names) {
      if (!named(n)) return false;
    }
    return true;
  };
  q7test::WaitUntil([&] { return allNamed() || !engine.Running(); }, kConnectPatienceMs, 50);
  for (const char* n : names) EXPECT_TRUE(named(n)) << n << ": " << lobby.Control("{\"cmd\": \"arrived\"}");
  // The content server comes up and lists the player's own files (content streaming, task 2).
  q7test::WaitUntil([&] { return asked("320302") || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_TRUE(asked("320302")) << lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

TEST_F(EngineLobbyConnectionTest, ALockedAccountIsToldAndTheLobbyStaysDown) {
  ASSERT_EQ(auth.Control("{\"cmd\": \"fault\", \"kind\": \"code\", \"code\": 714}"), "{\"ok\": true}");
  EngineProcess engine("lobby_locked", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: authentication refused (714)", kConnectPatienceMs)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("online: lobby connected"), std::string::npos) << engine.Stderr();
}

// Occurrences of the text in the engine's standard error.
size_t CountInStderr(EngineProcess& engine, const std::string& text) {
  const std::string err = engine.Stderr();
  size_t n = 0;
  for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + text.size())) n++;
  return n;
}

bool StderrCountReaches(EngineProcess& engine, const std::string& text, size_t count, int patienceMs) {
  return q7test::WaitUntil([&] { return CountInStderr(engine, text) >= count || !engine.Running(); }, patienceMs, 20) &&
         CountInStderr(engine, text) >= count;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The lobby drops the link; the next attempt (long after the first) starts at once and is
// refused, the one after it waits its back-off (4 to 8 s after that attempt's start) and
// connects again; the content server, shut down with the link, comes up again.
TEST_F(EngineLobbyConnectionTest, ALostLinkIsConnectedAgainAfterTheBackOff) {
  EngineProcess engine("lobby_reconnect", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: lobby connected", kConnectPatienceMs)) << engine.Stderr();
  // The content server is up: it listed the player's own files (content streaming, task 2).
  auto listings = [&] {
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    size_t n = 0;
    for (size_t at = arrived.find("\"320302"); at != std::string::npos; at = arrived.find("\"320302", at + 1)) n++;
    return n;
  };
  ASSERT_TRUE(q7test::WaitUntil([&] { return listings() >= 1 || !engine.Running(); }, kConnectPatienceMs, 50))
      << lobby.Control("{\"cmd\": \"arrived\"}");
  ASSERT_EQ(auth.Control("{\"cmd\": \"fault\", \"kind\": \"code\", \"code\": 716}"), "{\"ok\": true}");
  ASSERT_EQ(lobby.Control("{\"cmd\": \"fault\", \"kind\": \"close_mid_frame\"}"), "{\"ok\": true}");
  // An unhandled push carries the fault: half a frame, then the link closes.
  ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"08e8030000\"}"), "{\"ok\": true}");
  ASSERT_TRUE(StderrHas(engine, "online: authentication refused (716)", kConnectPatienceMs)) << engine.Stderr();
  const int64_t refused = NowMs();
  ASSERT_EQ(auth.Control("{\"cmd\": \"fault\"}"), "{\"ok\": true}");
  ASSERT_EQ(lobby.Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + kLoginSecret +
                          "\", \"identity\": 1, \"value\": 4660}"),
            "{\"ok\": true}");
  ASSERT_TRUE(StderrCountReaches(engine, "online: lobby connected", 2, kConnectPatienceMs)) << engine.Stderr();
  const int64_t waited = NowMs() - refused;
  EXPECT_GE(waited, 3000) << "the third attempt waits at least 4 s after the second's start";
  EXPECT_LE(waited, 12000);
  // The lost link shut the content server down: connected again, it comes up and lists the
  // player's own files a second time.
  EXPECT_TRUE(q7test::WaitUntil([&] { return listings() >= 2 || !engine.Running(); }, kConnectPatienceMs, 50))
      << lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

// A push that the player's file "mp_tu1" changed (a new minor version) is fetched between
// matches: the lobby is asked for the document by name a second time.
TEST_F(EngineLobbyConnectionTest, APushedFileChangeFetchesThatFileAgain) {
  ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {\"major\": 1, \"minor\": 0, "
                          "\"text\": \"{}\"}}}"),
            "{\"ok\": true}");
  EngineProcess engine("lobby_file_push", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: lobby connected", kConnectPatienceMs)) << engine.Stderr();
  const std::string name = "6d705f747531";  // "mp_tu1"
  auto asked = [&] {
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    size_t n = 0;
    for (size_t at = arrived.find(name); at != std::string::npos; at = arrived.find(name, at + 1)) n++;
    return n;
  };
  ASSERT_TRUE(q7test::WaitUntil([&] { return asked() >= 1 || !engine.Running(); }, kConnectPatienceMs, 50));
  const size_t before = asked();
  ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {\"major\": 1, \"minor\": 1, "
                          "\"text\": \"{}\"}}}"),
            "{\"ok\": true}");
  // Push 59: a text, the file name, the version's halves (1, 1) as one word, a flag.
  ASSERT_EQ(lobby.Control("{\"cmd\": \"push_bytes\", \"hex\": \"083b000000" "107200" "106d705f74753100"
                          "0801000100" "0101\"}"),
            "{\"ok\": true}");
  EXPECT_TRUE(q7test::WaitUntil([&] { return asked() > before || !engine.Running(); }, kConnectPatienceMs, 50))
      << lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

// A public lobby hosted at the menu registers its session with the lobby's matchmaking service;
// stopping the lobby removes it there.
TEST_F(EngineLobbyConnectionTest, AHostedLobbyIsAdvertisedAndItsAdvertisementDeletedWhenItStops) {
  ASSERT_EQ(lobby.Control("{\"cmd\": \"title_files\", \"set\": {\"playlists_tu1.aggr\": {\"text\": \"" +
                          q7test::PlaylistFileJson() + "\"}}}"),
            "{\"ok\": true}");
  EngineProcess engine("lobby_advertised", Arguments());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "online: lobby connected", kConnectPatienceMs)) << engine.Stderr();
  auto advertised = [&] { return lobby.Control("{\"cmd\": \"kept\"}").find("\"sessions\": [[") != std::string::npos; };
  // The playlists arrive after the connection: a start before them is refused and asked again.
  bool started = false;
  for (int i = 0; i < 20 && !started && engine.Running(); i++) {
    engine.Send("xstartlobby");
    started = q7test::WaitUntil([&] { return advertised() || !engine.Running(); }, 3000, 50) && advertised();
  }
  ASSERT_TRUE(started) << lobby.Control("{\"cmd\": \"kept\"}") << engine.Stdout() << engine.Stderr();
  // The engine has the service's answer: the session is its own.
  ASSERT_TRUE(StderrHas(engine, "online: session advertised", kConnectPatienceMs)) << engine.Stderr();
  engine.Send("xstopparty");
  EXPECT_TRUE(q7test::WaitUntil([&] { return !advertised() || !engine.Running(); }, kConnectPatienceMs, 50))
      << lobby.Control("{\"cmd\": \"kept\"}") << engine.Stderr();
  EXPECT_FALSE(advertised());
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
