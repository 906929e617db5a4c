// The relaunch as a player meets it: asking for the single-player program, which this build does
// not have, ends the game with the start error once it quits.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;

TEST(EngineRelaunchTest, AProgramThatCannotStartEndsWithTheStartError) {
  EngineProcess engine("relaunch_missing", {"+unattended"});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(engine.Send("startSingleplayer"));
  EXPECT_GE(engine.WaitForExit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  const std::string err = engine.Stderr();
  EXPECT_NE(err.find("Could not start process"), std::string::npos) << err;
  EXPECT_NE(err.find("q7sp'"), std::string::npos) << err;
}

}  // namespace
