// The swap-interval setting on a running engine: "r_swapInterval" set on the console is kept as
// typed (the present clamps it) and saved, by the setting's hash, with the player's settings.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/config/dvar.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

constexpr const char* kConfigFile = "players2/config_mp.cfg";

TEST(EnginePresentRunTest, TheSwapIntervalSettingIsSavedWithThePlayersSettings) {
  q7test::EngineProcess engine("swap_interval", {"+unattended"});
  ASSERT_TRUE(engine.Started());
  char saved[64];
  snprintf(saved, sizeof(saved), "seta 0x%08X \"7\"", Dvar_HashName("r_swapInterval"));
  ASSERT_TRUE(q7test::WaitUntil(
      [&]() {
        engine.Send("set r_swapInterval 7");
        return engine.FolderFile(kConfigFile).find(saved) != std::string::npos || !engine.Running();
      },
      q7test::kEngineStartPatienceMs, 500))
      << engine.Stderr() << "\n" << engine.FolderFile(kConfigFile);
  EXPECT_TRUE(engine.Running()) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
