// The IP filter list on a running listen server: "addip" typed on the console keeps the address
// in g_banIPs, which the engine saves (by the setting's hash) with the player's settings;
// "removeip" takes it out again.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

constexpr const char* kConfigFile = "players2/config_mp.cfg";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(EngineIPFilterRunTest, AddedAddressesAreSavedAndRemovedOnesGo) {
  q7test::EngineProcess engine("ipfilter", {"+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"});
  ASSERT_TRUE(engine.Started());
  // The commands reach the game once the level runs: until the address shows in the saved
  // settings, it is taken out and put in again, so that it is never there twice.
  ASSERT_TRUE(q7test::WaitUntil(
      [&]() {
        engine.Send("removeip 192.168.0.0");
        engine.Send("addip abc");
        engine.Send("addip 192.168.0.0");
        return Holds(engine.FolderFile(kConfigFile), "\"192.168.0.0 \"") || !engine.Running();
      },
      q7test::kEngineStartPatienceMs, 500))
      << engine.Stderr() << "\n" << engine.FolderFile(kConfigFile);
  engine.Send("addip 10.20");
  ASSERT_TRUE(q7test::WaitUntil(
      [&]() { return Holds(engine.FolderFile(kConfigFile), "\"192.168.0.0 10.20.0.0 \""); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.FolderFile(kConfigFile);
  engine.Send("removeip 192.168.0.0");
  ASSERT_TRUE(q7test::WaitUntil(
      [&]() { return Holds(engine.FolderFile(kConfigFile), "\"10.20.0.0 \""); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.FolderFile(kConfigFile);
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
