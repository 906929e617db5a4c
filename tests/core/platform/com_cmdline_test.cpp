// The engine's command line split in place at every '+' and line feed into at most 32 lines,
// with only the lines of the kept prefixes left unblanked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/com_cmdline.h"

namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

std::string Repeat(const std::string& part, int count) {
  std::string out;
  for (int i = 0; i < count; i++) out += part;
  return out;
}

std::vector<std::string> Split(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  Com_ParseCommandLine(buffer.data());
  std::vector<std::string> lines;
  for (int i = 0; i < Com_GetCommandLineCount(); i++) lines.emplace_back(Com_GetCommandLineLine(i));
  return lines;
}

}  // namespace

TEST(ComCmdLine, SplitsAndKeepsOnlyKnownLines) {
  // Forty separators: the 31st starts the last line, which keeps the other nine with its text.
  const std::string forty = "retaildev" + Repeat("+retaildev", 40);
  std::vector<std::string> fortyLines(32, "retaildev");
  fortyLines[31] = "retaildev" + Repeat("+retaildev", 9);

  const SplitCase cases[] = {
      {"the lobby example",
       "+connect_lobby 123+name x+coreMode 1",
       {"", "connect_lobby 123", "", "coreMode 1"}},
      {"forty separators", forty, fortyLines},
      {"line feeds split too", "retaildev 1\nconnect_lobby 9\n+coreMode 0",
       {"retaildev 1", "connect_lobby 9", "", "coreMode 0"}},
      {"prefixes in any case", "CONNECT_LOBBY 7+COREMODE 1+RetailDev",
       {"CONNECT_LOBBY 7", "COREMODE 1", "RetailDev"}},
      {"a prefix needs its blank", "+connect_lobby+coreMode1+retaildevX",
       {"", "", "", "retaildevX"}},
      {"a blank in front is another line", "+ coreMode 1", {"", ""}},
      {"a listen server and a client", "+set net_peerPort 28001+map mp_testmap+connect 127.0.0.1:28001+name x",
       {"", "set net_peerPort 28001", "map mp_testmap", "connect 127.0.0.1:28001", ""}},
      {"empty text", "", {""}},
      {"a trailing separator leaves an empty line", "retaildev+", {"retaildev", ""}},
      {"separators only", "++\n", {"", "", "", ""}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Split(c.text), c.lines);
  }
}

TEST(ComCmdLine, LinesOutsideTheCountAreEmpty) {
  char text[] = "retaildev+coreMode 1";
  Com_ParseCommandLine(text);
  ASSERT_EQ(Com_GetCommandLineCount(), 2);
  EXPECT_STREQ(Com_GetCommandLineLine(-1), "");
  EXPECT_STREQ(Com_GetCommandLineLine(2), "");
  EXPECT_STREQ(Com_GetCommandLineLine(31), "");
  // The lines are the caller's text, split in place.
  EXPECT_EQ(Com_GetCommandLineLine(1), text + 10);
}
