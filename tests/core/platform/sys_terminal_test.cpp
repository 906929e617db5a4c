// The terminal's form of printed text: one terminal line per line of text, colour codes and
// control bytes gone, inline icons shown by name; and when the terminal is the console.
#include "core/platform/sys_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "support/terminal_capture.h"

namespace {

// An icon escape as the players' print path writes it: caret, kind, width, height, name length, name.
std::string Icon(const std::string& name, bool flip = false) {
  return std::string("^") + (flip ? '\x02' : '\x01') + "=\x3d" + static_cast<char>(name.size()) + name;
}

TEST(SysTerminalTest, TextBecomesTerminalLines) {
  struct Case {
    const char* label;
    std::string text;
    std::string shown;
  };
  const std::string tenLetters = "abcdefghij";  // its length byte is a line break
  const Case cases[] = {
      {"colour codes go", "^1Red^7 and ^;last", "Red and last\n"},
      {"a caret without a colour stays", "5^3 = ^<x^", "5 = ^<x^\n"},
      {"a line break ends a line", "one\ntwo\n", "one\ntwo\n"},
      {"a last line without a break is a line", "one\ntwo", "one\ntwo\n"},
      {"an empty line is kept", "\n", "\n"},
      {"nothing is nothing", "", ""},
      {"an icon shows its name", "^7A^7 " + Icon("killicondied") + " ^7B\n", "A [killicondied] B\n"},
      {"a flipped icon alike", Icon("x", true), "[x]\n"},
      {"an icon's bytes never end the line", "k " + Icon(tenLetters) + " v\nnext", "k [" + tenLetters + "] v\nnext\n"},
      {"a cut icon shows nothing", "k ^\x01=", "k \n"},
      {"a cut name shows nothing", "k ^\x01==\x09" "abc", "k \n"},
      {"control bytes go, tabs stay", "a\x01\x10\rb\tc\x1f", "ab\tc\n"},
      {"other bytes stay", "caf\xc3\xa9", "caf\xc3\xa9\n"},
  };
  q7test::TerminalCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sys_TerminalPrint(c.text.c_str());
    EXPECT_EQ(capture.Read(), c.shown);
  }
}

TEST(SysTerminalTest, ALongLineGoesOnInTheNextInsteadOfBeingCut) {
  q7test::TerminalCapture capture;
  const std::string text = std::string(SYS_TERMINAL_LINE_SIZE + 10, 'x') + "^1" + std::string(5, 'y');
  Sys_TerminalPrint(text.c_str());
  const std::string first(SYS_TERMINAL_LINE_SIZE - 1, 'x');
  EXPECT_EQ(capture.Read(), first + "\n" + std::string(11, 'x') + "yyyyy\n");
}

// The tests run without a window: the terminal is the console whatever the setting says.
TEST(SysTerminalTest, WithoutAWindowTheTerminalIsTheConsole) {
  Dvar_Init();
  Sys_RegisterTerminalDvars();
  EXPECT_FALSE(Dvar_GetBoolByHash(SYS_DVAR_TERMINAL)) << "off by default";
  EXPECT_EQ(Dvar_HashName("con_terminal"), SYS_DVAR_TERMINAL);
  EXPECT_TRUE(Sys_IsTerminalConsole());
  Dvar_Shutdown();
}

}  // namespace
