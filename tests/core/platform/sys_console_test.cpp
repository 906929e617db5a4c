/*
 * Checks the console log and the submitted input line through their public calls. The death tests
 * each run in a child process that becomes the main thread, opens the console and turns the result
 * into its exit code, so no log text carries over between cases. The last test stays in the
 * parent, which has opened no window, and expects an append to leave the log empty.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"

namespace {

// The console log is kept only on the engine's main thread; each case makes this process's
// thread the main one, so it runs in a child of its own.
template <typename F>
void InMainThreadChild(F body) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        Sys_CreateConsoleWindow();
        _exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SysConsoleDeathTest, AppendConvertsLineEndsAndDropsColourCodes) {
  struct Case {
    const char* text;
    const char* shown;
  };
  static const Case cases[] = {
      {"^1Hello world", "Hello world"},
      {"a^;b^<c", "ab^<c"},
      {"one\ntwo\rthree\n\rfour", "one\r\ntwo\r\nthree\r\nfour"},
      {"caret at end^", "caret at end^"},
  };
  for (const Case& c : cases) {
    InMainThreadChild([&] {
      Sys_ConsoleAppendText(c.text);
      return std::string(Sys_ConsoleLogText()) == c.shown;
    });
  }
}

TEST(SysConsoleDeathTest, LongTextKeepsItsEnd) {
  InMainThreadChild([] {
    // Of these 20000 characters only the last 16383 stay, so every 'a' must go.
    std::string text = std::string(3617, 'a') + std::string(16383, 'b');
    Sys_ConsoleAppendText(text.c_str());
    return std::string(Sys_ConsoleLogText()) == std::string(16383, 'b');
  });
}

TEST(SysConsoleDeathTest, FullLogStartsOverWithTheNewText) {
  InMainThreadChild([] {
    std::string first(10000, 'a');
    std::string second(6384, 'b');  // together 16384: still fits
    std::string third(1, 'c');      // 16385: the log holds only this
    Sys_ConsoleAppendText(first.c_str());
    Sys_ConsoleAppendText(second.c_str());
    bool kept = std::string(Sys_ConsoleLogText()) == first + second;
    Sys_ConsoleAppendText(third.c_str());
    return kept && std::string(Sys_ConsoleLogText()) == "c";
  });
}

TEST(SysConsoleDeathTest, InputLineIsEchoedAndTakenOnce) {
  InMainThreadChild([] {
    Sys_ConsoleSubmitInputLine("say hi");
    Sys_ConsoleSubmitInputLine("quit");
    const char* line = Sys_ConsoleInput();
    // One call hands over both waiting lines, joined in order, and empties the input.
    bool ok = line && std::string(line) == "say hi\nquit\n";
    ok = ok && std::string(Sys_ConsoleLogText()) == "]say hi\r\n]quit\r\n";
    return ok && Sys_ConsoleInput() == nullptr;
  });
}

TEST(SysConsole, AppendOffTheMainThreadOrWithoutWindowDoesNothing) {
  Sys_ConsoleAppendText("not shown");
  EXPECT_FALSE(Sys_IsConsoleWindowOpen());
  EXPECT_STREQ(Sys_ConsoleLogText(), "");
}

}  // namespace
