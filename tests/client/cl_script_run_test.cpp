// Scripts a content author gets wrong, in the engine as it runs: a zone of the test's own
// (patch_common_mp, loaded with common_mp) brings the test map a script whose threads start
// over within one time step in each of the three ways that take no backward jump, and game
// types that the level cannot start with. The runaways are ended, the level goes on, and
// "quit" and SIGTERM still end the engine; the refusals are named on the terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/sv_test_client.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

namespace fs = std::filesystem;
using q7test::EngineProcess;

// Each runaway begins at level start; the bystander waited for the next step before them and
// runs once they are ended. The two deliberate script errors show, with developer_script on,
// that the script started and that the step it ran away in ended.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushZero
  PushString "started"
  Minus
  Pop
  ThreadCall bystander 0
  Pop
  ThreadCall againAtOnce 0
  Pop
  ThreadCall againAtTheEnd 0
  Pop
  ThreadCall againWhenNotified 0
  Pop
  PushMarker
  PushString "go"
  PushLevel
  Notify
  End
function bystander
  CheckParamsEnd
  PushFloat 0.05
  Wait
  PushZero
  PushString "after"
  Minus
  Pop
  End
function againAtOnce
  CheckParamsEnd
  PushZero
  Wait
  ThreadCall againAtOnce 0
  Pop
  End
function againAtTheEnd
  CheckParamsEnd
  WaitTillFrameEnd
  ThreadCall againAtTheEnd 0
  Pop
  End
function againWhenNotified
  CheckParamsEnd
  PushString "go"
  PushLevel
  WaitTill
  PopToFrame
  ThreadCall againWhenNotified 0
  Pop
  PushMarker
  PushString "go"
  PushLevel
  Notify
  End
)";

// A game type listed but without its script, and one whose script has no main.
const char* const kNoMain = "file maps/mp/gametypes/nomain\nfunction other\n  CheckParamsEnd\n  End\n";
const char* const kGameTypes = "dm\nwar\nnomain\nnoscript\n";

class EngineScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("q7_script_zone_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zone_ = q7test::BuildTestZone(dir_, "patch_common_mp",
                                  {{"map.gsa", kMapScript}, {"nomain.gsa", kNoMain}, {"gametypes.txt", kGameTypes}},
                                  "scriptfile maps/mp/mp_testmap map.gsa\n"
                                  "scriptfile maps/mp/gametypes/nomain nomain.gsa\n"
                                  "rawfile maps/mp/gametypes/_gametypes.txt gametypes.txt\n");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (dir_ / "zonetool.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<EngineProcess> Start(const std::string& name, const std::vector<std::string>& settings) {
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"+map", "mp_testmap", "+unattended"});
    auto engine = std::make_unique<EngineProcess>(name, args, q7test::EngineStdout::kNull, std::vector<std::string>{zone_});
    EXPECT_TRUE(engine->Started());
    return engine;
  }

  // Until standard error holds the text (or the engine ends).
  static bool WaitForText(EngineProcess* engine, const std::string& text) {
    return q7test::WaitUntil(
        [&] { return engine->Stderr().find(text) != std::string::npos || !engine->Running(); },
        q7test::kEngineStartPatienceMs, 100) &&
           engine->Stderr().find(text) != std::string::npos;
  }

  fs::path dir_;
  std::string zone_;
};

TEST_F(EngineScriptRunTest, RunawayThreadsEndAndTheEngineStillQuits) {
  for (const bool byQuit : {true, false}) {
    SCOPED_TRACE(byQuit ? "quit" : "SIGTERM");
    auto engine = Start(byQuit ? "quit" : "sigterm", {"+set", "developer_script", "1", "+set", "g_gametype", "dm"});
    ASSERT_TRUE(WaitForText(engine.get(), "script runtime error: maps/mp/mp_testmap::#615, Minus (map.gsa:6)"))
        << engine->Stderr();
    EXPECT_TRUE(WaitForText(engine.get(), "script runtime error: maps/mp/mp_testmap::bystander, Minus (map.gsa:27)"))
        << "the step the threads ran away in ended\n"
        << engine->Stderr();
    const int code = byQuit ? engine->Quit(q7test::kEngineQuitPatienceMs)
                            : engine->Terminate(q7test::kEngineQuitPatienceMs);
    EXPECT_EQ(code, 0) << engine->Stderr();
  }
}

// Whatever developer_script says.
TEST_F(EngineScriptRunTest, AGameTypeScriptTheLevelCannotStartWithIsNamed) {
  const struct {
    const char* gameType;
    const char* text;
  } cases[] = {
      {"noscript", "Could not find script 'maps/mp/gametypes/noscript'"},
      {"nomain", "script 'maps/mp/gametypes/nomain' refused: it has no function #615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gameType);
    auto engine = Start(c.gameType, {"+set", "g_gametype", c.gameType});
    EXPECT_TRUE(WaitForText(engine.get(), c.text)) << engine->Stderr();
    EXPECT_EQ(engine->Quit(q7test::kEngineQuitPatienceMs), 0) << engine->Stderr();
  }
}

// Storms that hold a time step to its bound, each from the first step on: a thread that starts
// itself twice without a wait, and two parents that each step start again what the step's bound
// ended, a wait-0 spinner and a loop without a wait. The spinner prints as it starts.
const char* const kStormScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall twiceLater 0
  Pop
  ThreadCall spinners 0
  Pop
  ThreadCall loopers 0
  Pop
  End
function twiceLater
  CheckParamsEnd
  PushFloat 0.05
  Wait
  ThreadCall twice 0
  Pop
  End
function twice
  CheckParamsEnd
  ThreadCall twice 0
  Pop
  ThreadCall twice 0
  Pop
  End
function spinners
  CheckParamsEnd
again:
  PushFloat 0.05
  Wait
  ThreadCall spinner 0
  Pop
  LoopBack again
function spinner
  CheckParamsEnd
  PushString "spinning"
  CallBuiltin1 #702
  Pop
spin:
  PushZero
  Wait
  LoopBack spin ; spinner
function loopers
  CheckParamsEnd
again:
  PushFloat 0.05
  Wait
  ThreadCall looper 0
  Pop
  LoopBack again
function looper
  CheckParamsEnd
loop:
  LoopBack loop ; looper
)";

class EngineScriptStormRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = folder_.BuildMapScriptZone(kStormScript);
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (folder_.Dir() / "zonetool.txt");
  }

  q7test::TestZoneFolder folder_{"script_storm"};
  std::string zone_;
};

// "quit" and SIGTERM end the engine within 10 s while a step runs to its bound.
TEST_F(EngineScriptStormRunTest, TheEngineQuitsWithinTenSecondsWhileAStepRunsToItsBound) {
  for (const bool byQuit : {true, false}) {
    SCOPED_TRACE(byQuit ? "quit" : "SIGTERM");
    EngineProcess engine(byQuit ? "storm_quit" : "storm_sigterm",
                         {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap",
                          "+unattended"},
                         q7test::EngineStdout::kFile, std::vector<std::string>{zone_});
    ASSERT_TRUE(engine.Started());
    // The second spinner starts in a step after one the storms held to its bound.
    const auto spinners = [&] {
      const std::string out = engine.Stdout();
      const size_t first = out.find("spinning\n");
      return first != std::string::npos && out.find("spinning\n", first + 1) != std::string::npos;
    };
    ASSERT_TRUE(q7test::WaitUntil([&] { return spinners() || !engine.Running(); }, q7test::kEngineStartPatienceMs, 50))
        << engine.Stderr();
    ASSERT_TRUE(engine.Running()) << engine.Stderr();
    const auto asked = std::chrono::steady_clock::now();
    const int code = byQuit ? engine.Quit(10000) : engine.Terminate(10000);
    EXPECT_EQ(code, 0) << "ended after "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
                              .count()
                       << " ms\n"
                       << engine.Stderr();
    const std::string err = engine.Stderr();
    // The spinner and the loop were ended, as script errors.
    for (const char* where : {"; spinner", "; looper"}) {
      const std::string line = "(map.gsa:" + std::to_string(q7test::ScriptLineOf(kStormScript, where)) + ")";
      EXPECT_NE(err.find(line), std::string::npos) << where << "\n" << err;
    }
  }
}

}  // namespace
