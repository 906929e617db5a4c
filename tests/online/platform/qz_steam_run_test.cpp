// The engine's three starts with the platform client: offline (no service named), signed in
// through the test platform service, and a named service that does not answer.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/test_service.h"

namespace {

using q7test::EngineProcess;

bool StderrHas(EngineProcess& engine, const std::string& text) {
  return q7test::WaitUntil(
      [&] { return engine.Stderr().find(text) != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 50) &&
         engine.Stderr().find(text) != std::string::npos;
}

TEST(EnginePlatformStartTest, OfflineTheEngineStartsAndNobodySignsIn) {
  EngineProcess engine("platform_offline", {"+unattended"});
  ASSERT_TRUE(engine.Started());
  // "quit" is taken by the frame: the start went through and the frames with it.
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.Stderr().find("platform:"), std::string::npos) << engine.Stderr();
}

TEST(EnginePlatformStartTest, WithTheServiceThePlayerSignsInUnderTheServicesName) {
  q7test::TestService service("platform_service.py");
  ASSERT_NE(service.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(service.port());
  EngineProcess engine("platform_service", {"+set", "platform_service", address, "+unattended"});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "platform: logged on as \"Tester\"")) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  // The friends that came with the log-on were taken, none dropped.
  EXPECT_EQ(engine.Stderr().find("platform: dropped"), std::string::npos) << engine.Stderr();
}

TEST(EnginePlatformStartTest, ANamedServiceThatDoesNotAnswerStopsTheStart) {
  // A port nobody listens on: the connection is refused at once.
  EngineProcess engine("platform_unreachable", {"+set", "platform_service", "127.0.0.1:1", "+unattended"});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(StderrHas(engine, "Steam must be running to play this game.")) << engine.Stderr();
  EXPECT_NE(engine.Stderr().find("Fatal Error"), std::string::npos) << engine.Stderr();
  EXPECT_GE(engine.WaitForExit(q7test::kEngineQuitPatienceMs), 0) << "the engine quits";
  EXPECT_FALSE(engine.Running());
}

}  // namespace
