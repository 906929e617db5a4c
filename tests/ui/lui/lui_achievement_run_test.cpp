// Awards from a menu script in a running engine signed in through the test platform service:
// a statistic the user has counts one more, another name is an achievement, and the service
// takes both in one store.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "support/test_service.h"

namespace {

const char* const kAwardScript = R"(
Engine.AddAchievement("KILLS_TOTAL")
Engine.AddAchievement("ACH_FIRST_WIN")
)";

TEST(EngineLuiAchievementRunTest, AwardsReachThePlatformServiceAsOneStore) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  q7test::TestZoneFolder folder("lui_achievement_run");
  const std::string zone = folder.BuildMenuZone(kAwardScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  const std::string address = "127.0.0.1:" + std::to_string(service.port());
  q7test::EngineProcess engine("lui_achievement_run", {"+set", "platform_service", address, "+unattended"},
                               q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  const std::string stored = "platform: stored 1 statistics and 1 achievements";
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stderr().find(stored) != std::string::npos || !engine.Running(); },
      q7test::kMenuRunPatienceMs))
      << engine.Stderr();
  EXPECT_NE(engine.Stderr().find(stored), std::string::npos) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kMenuRunPatienceMs), 0) << engine.Stderr();
}

}  // namespace
