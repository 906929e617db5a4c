// A player's key bindings across two starts of the engine: what the console binds is saved in
// the bindings file, read back on the next start in place of the defaults, and saved again
// with the next change.

#include <gtest/gtest.h>

#include <string>

#include "core/config/config_files.h"
#include "support/engine_process.h"

namespace {

constexpr const char* kKeysFile = "players2/keys_mp.cfg";
// A start under the sanitizers on a loaded machine.
constexpr int kPatienceMs = 60000;
const std::string kHead = std::string(CONFIG_FIRST_LINE) + "unbindall\n";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(EngineKeysRunTest, BindingsTypedOnTheConsoleAreSavedAndReadBackOnTheNextStart) {
  std::string saved;
  {
    q7test::EngineProcess engine("keys_first", {"+unattended"});
    ASSERT_TRUE(engine.Started());
    engine.Send("unbindall");  // the defaults go: only what the player binds is saved
    engine.Send("bind w +forward");
    engine.Send("bind MOUSE1 +attack");
    engine.Send("bind SEMICOLON \"vote yes\"");
    ASSERT_TRUE(q7test::WaitUntil([&]() { return Holds(engine.FolderFile(kKeysFile), "bind MOUSE1"); },
                                  kPatienceMs))
        << engine.Stderr();
    EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
    saved = engine.FolderFile(kKeysFile);
  }
  EXPECT_EQ(saved, std::string(kHead) +
                       "bind SEMICOLON \"vote yes\"\n"
                       "bind W \"+forward\"\n"
                       "bind MOUSE1 \"+attack\"\n");

  // The next start reads the file, with two lines a player added by hand: a gamepad button,
  // which is bound but never saved, and a key that does not exist.
  const std::string edited = saved + "bind BUTTON_A \"+activate\"\nbind NOSUCHKEY \"+attack\"\n";
  q7test::EngineProcess engine("keys_second", {"+unattended"}, q7test::EngineStdout::kNull, {},
                               {}, {{kKeysFile, edited}});
  ASSERT_TRUE(engine.Started());
  engine.Send("bind s +back");
  engine.Send("bind_swap w MOUSE1");
  ASSERT_TRUE(q7test::WaitUntil(
      [&]() {
        const std::string text = engine.FolderFile(kKeysFile);
        return Holds(text, "bind S") && Holds(text, "bind W \"+attack\"");
      },
      kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
  EXPECT_EQ(engine.FolderFile(kKeysFile), std::string(kHead) +
                                              "bind SEMICOLON \"vote yes\"\n"
                                              "bind S \"+back\"\n"
                                              "bind W \"+attack\"\n"
                                              "bind MOUSE1 \"+forward\"\n");
}

}  // namespace
