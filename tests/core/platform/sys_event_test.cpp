#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/sys_console.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_time.h"
#include "platform/stdin_console.h"

namespace {

uint64_t g_fakeNow;
uint64_t FakeCounter() { return g_fakeNow; }

class SysEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_ClearEvents();
    // An empty pipe stands in for the terminal, so that no test reads the real input.
    ASSERT_EQ(pipe(fds_), 0);
    Plat_StdinConsoleSetFd(fds_[0]);
    while (Sys_ConsoleInput()) {
    }
  }
  void TearDown() override {
    Sys_ClearEvents();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    Plat_StdinConsoleSetFd(0);
    Sys_SetTimeSourceForTest(nullptr, 0);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWriter() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // The next console line event, or "" when the next event is of another kind.
  std::string PopLine() {
    SysEvent e = Sys_PopEvent();
    if (e.type != SE_CONSOLE) return "";
    std::string line(static_cast<const char*>(e.data));
    EXPECT_EQ(e.dataLength, line.size() + 1);
    free(e.data);
    return line;
  }
  int fds_[2] = {-1, -1};
};

// 300 pushes without a pop: the first 44 are dropped (their data freed), the newest 256 stay
// in order.
TEST_F(SysEventTest, FullRingDropsTheOldest) {
  for (uint32_t i = 0; i < 300; i++) {
    Sys_PushEvent(1000 + i, SE_KEY, i, 1, 8, malloc(8));
  }
  EXPECT_EQ(Sys_EventCount(), SYS_EVENT_RING_SIZE);
  for (uint32_t i = 44; i < 300; i++) {
    SysEvent e = Sys_PopEvent();
    ASSERT_EQ(e.type, static_cast<uint32_t>(SE_KEY));
    EXPECT_EQ(e.value, i);
    EXPECT_EQ(e.time, 1000 + i);
    EXPECT_NE(e.data, nullptr);
    free(e.data);
  }
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));
}

TEST_F(SysEventTest, TimeZeroIsStampedWithTheClock) {
  g_fakeNow = 5000;
  Sys_SetTimeSourceForTest(FakeCounter, 0.001);
  ASSERT_EQ(Sys_GetTimeMs(), 0u);  // the base is taken here
  g_fakeNow += 250;
  Sys_PushEvent(0, SE_CHAR, 'a', 0, 0, nullptr);
  Sys_PushEvent(77, SE_CHAR, 'b', 0, 0, nullptr);
  EXPECT_EQ(Sys_PopEvent().time, 250u);
  EXPECT_EQ(Sys_PopEvent().time, 77u);
  g_fakeNow += 5;
  SysEvent empty = Sys_PopEvent();
  EXPECT_EQ(empty.type, static_cast<uint32_t>(SE_NONE));
  EXPECT_EQ(empty.time, 255u);
}

TEST_F(SysEventTest, ClearFreesAndEmpties) {
  for (int i = 0; i < 10; i++) Sys_PushEvent(1, SE_CONSOLE, 0, 0, 16, malloc(16));
  Sys_ClearEvents();
  EXPECT_EQ(Sys_EventCount(), 0);
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));
}

TEST_F(SysEventTest, ConsoleInputLineBecomesAConsoleEvent) {
  Sys_ConsoleSubmitInputLine("map mp_test");
  EXPECT_EQ(PopLine(), "map mp_test\n");
  Sys_ConsoleSubmitInputLine("");  // an empty line adds nothing
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));
  // Queued events come first; the line waits for an empty ring.
  Sys_PushEvent(1, SE_KEY, 13, 1, 0, nullptr);
  Sys_ConsoleSubmitInputLine("quit");
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_KEY));
  EXPECT_EQ(PopLine(), "quit\n");
}

TEST_F(SysEventTest, TerminalLinesBecomeConsoleEvents) {
  Write("echo one\r\necho two\n\nparti");
  EXPECT_EQ(PopLine(), "echo one\n");
  EXPECT_EQ(PopLine(), "echo two\n");
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));  // half a line waits
  Write("al line\n");
  EXPECT_EQ(PopLine(), "partial line\n");
  Write("last without end");
  CloseWriter();
  EXPECT_EQ(PopLine(), "last without end\n");
  // Closed input: every later poll returns at once with nothing.
  for (int i = 0; i < 3; i++) EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));
}

TEST_F(SysEventTest, OverlongTerminalLineIsCutToTheInputLine) {
  Write(std::string(5000, 'a') + "\nnext\n");
  // The input line keeps at most 507 characters before its line end.
  EXPECT_EQ(PopLine(), std::string(507, 'a') + "\n");
  EXPECT_EQ(PopLine(), "next\n");
}

TEST_F(SysEventTest, ClosedOrInvalidInputNeverSpins) {
  CloseWriter();
  EXPECT_EQ(Sys_PopEvent().type, static_cast<uint32_t>(SE_NONE));
  char line[16];
  EXPECT_FALSE(Plat_StdinConsolePoll(line, sizeof(line)));
  Plat_StdinConsoleSetFd(1000);  // never opened
  EXPECT_FALSE(Plat_StdinConsolePoll(line, sizeof(line)));
  EXPECT_FALSE(Plat_StdinConsolePoll(line, sizeof(line)));
}

// A thread running a long script step asks whether "quit" waits on the terminal: only a whole
// line that says it counts, and looking takes nothing from the main thread's lines.
TEST_F(SysEventTest, AQuitLineIsSeenWithoutBeingTaken) {
  const struct {
    const char* typed;
    bool held;
  } cases[] = {
      {"map mp_testmap\nquit\n", true}, {"quit\r\n", true}, {"quit", false},
      {"quitx\n", false},              {" quit\n", false},  {"status\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Write(c.typed);
    EXPECT_EQ(Sys_ConsoleHoldsLine("quit"), c.held);
    EXPECT_EQ(Sys_ConsoleHoldsLine("quit"), c.held) << "a second look";
    // The lines that are whole still come, in order.
    std::string taken;
    while (const char* line = Sys_ConsoleInput()) taken += line;
    std::string whole = c.typed;
    whole = whole.substr(0, whole.rfind('\n') == std::string::npos ? 0 : whole.rfind('\n') + 1);
    for (size_t at; (at = whole.find('\r')) != std::string::npos;) whole.erase(at, 1);
    EXPECT_EQ(taken, whole);
    if (whole.empty()) {
      Write("\n");
      while (Sys_ConsoleInput()) {
      }
    }
  }
}

constexpr uint32_t EXT = SYS_KEY_EXTENDED_BIT;

uint32_t Scan(uint32_t code) { return code << 16; }

TEST(SysMapKey, Table) {
  struct Case {
    uint32_t lParam;
    int vk;
    int key;
  };
  const Case cases[] = {
      // The key left of "1" by its scan code, whatever the layout makes of it.
      {Scan(0x29), 0xC0, 126}, {Scan(0x29), 0xDE, 126}, {Scan(0x29) | EXT, 0x41, 126},
      // Mouse buttons.
      {0, 0x01, 200}, {0, 0x02, 201}, {0, 0x04, 202}, {0, 0x05, 203}, {EXT, 0x06, 204},
      {0, 0x08, 127}, {0, 0x09, 9}, {0, 0x1B, 27}, {0, 0x20, 32}, {EXT, 0x20, 32},
      {0, 0x0C, 186}, {0, 0x0D, 13}, {EXT, 0x0D, 191},
      {0, 0x10, 160}, {0, 0x11, 159}, {EXT, 0x11, 159}, {0, 0x12, 158}, {0, 0x13, 153}, {0, 0x14, 151},
      {0, 0x21, 184}, {EXT, 0x21, 164}, {0, 0x22, 190}, {EXT, 0x22, 163},
      {0, 0x23, 188}, {EXT, 0x23, 166}, {0, 0x24, 182}, {EXT, 0x24, 165},
      {0, 0x25, 185}, {EXT, 0x25, 156}, {0, 0x26, 183}, {EXT, 0x26, 154},
      {0, 0x27, 187}, {EXT, 0x27, 157}, {0, 0x28, 189}, {EXT, 0x28, 155},
      {0, 0x2D, 192}, {EXT, 0x2D, 161}, {0, 0x2E, 193}, {EXT, 0x2E, 162},
      {0, 0x30, 48}, {0, 0x39, 57}, {0, 0x41, 97}, {EXT, 0x41, 65}, {0, 0x5A, 122}, {EXT, 0x5A, 90},
      {0, 0x60, 192}, {0, 0x61, 188}, {0, 0x62, 189}, {0, 0x63, 190}, {0, 0x64, 185},
      {0, 0x65, 186}, {0, 0x66, 187}, {0, 0x67, 182}, {0, 0x68, 183}, {0, 0x69, 184},
      {0, 0x6A, 198}, {0, 0x6B, 196}, {0, 0x6D, 195}, {0, 0x6E, 193}, {0, 0x6F, 194},
      {0, 0x70, 167}, {0, 0x75, 172}, {0, 0x7B, 178}, {0, 0x90, 197},
      // Not in the table: the US layout's character.
      {0, 0xBA, ';'}, {0, 0xBD, '-'}, {0, 0xDB, '['},
      // Neither in the table nor a character.
      {0, 0x91, 0}, {0, 0x5B, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_MapKeyTyping(c.lParam, c.vk, false), c.key)
        << "vk 0x" << std::hex << c.vk << " lParam 0x" << c.lParam;
  }
}

// While text is typed the keypad digits and decimal give no key, so that only their
// characters arrive; the extended keys of the same rows are not affected.
TEST(SysMapKey, KeypadWhileTyping) {
  for (int vk = 0x60; vk <= 0x69; vk++) EXPECT_EQ(Sys_MapKeyTyping(0, vk, true), 0) << vk;
  EXPECT_EQ(Sys_MapKeyTyping(0, 0x6E, true), 0);
  EXPECT_EQ(Sys_MapKeyTyping(0, 0x6B, true), 196);
  EXPECT_EQ(Sys_MapKeyTyping(EXT, 0x2D, true), 161);
  EXPECT_EQ(Sys_MapKeyTyping(0, 0x65, false), K_KP_5);
  EXPECT_EQ(Sys_MapKey(0, 0x65), K_KP_5);  // console closed
}

int g_layoutChar;
int LayoutChar(int) { return g_layoutChar; }

TEST(SysMapKey, HighCharactersThroughTheCharacterMap) {
  Sys_SetVirtualKeyCharMapper(LayoutChar);
  const int pairs[][2] = {{0xB5, 128}, {0xBF, 129}, {0xDF, 130}, {0xE0, 131}, {0xE9, 138},
                          {0xF1, 140}, {0xFC, 147}, {0xC4, 0xC4}, {0x3C, 0x3C}};
  for (const auto& p : pairs) {
    g_layoutChar = p[0];
    EXPECT_EQ(Sys_MapKeyTyping(0, 0xDE, false), p[1]) << std::hex << p[0];
  }
  Sys_SetVirtualKeyCharMapper(nullptr);
}

TEST(SysMouse, CountersAndButtons) {
  Sys_ClearEvents();
  int dx, dy;
  Sys_GetMouseCounters(&dx, &dy);
  Sys_ConsumeMouseCounters(dx, dy);
  Sys_SetLastCursorPos(-100000, 0);
  Sys_MouseMove(10, 20);  // no last position yet: no movement
  Sys_MouseMove(15, 18);
  Sys_MouseMove(25, 30);
  Sys_GetMouseCounters(&dx, &dy);
  EXPECT_EQ(dx, 15);
  EXPECT_EQ(dy, 10);
  Sys_ConsumeMouseCounters(10, 4);
  Sys_GetMouseCounters(&dx, &dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, 6);

  Sys_MouseButtons(0, 0);
  Sys_MouseButtons(100, 1);
  Sys_MouseButtons(101, 1 | 16);
  Sys_MouseButtons(102, 0);
  const uint32_t expected[][3] = {{100, 200, 1}, {101, 204, 1}, {102, 200, 0}, {102, 204, 0}};
  for (const auto& x : expected) {
    SysEvent e = Sys_PopEvent();
    EXPECT_EQ(e.type, static_cast<uint32_t>(SE_KEY));
    EXPECT_EQ(e.time, x[0]);
    EXPECT_EQ(e.value, x[1]);
    EXPECT_EQ(e.value2, x[2]);
  }
  EXPECT_EQ(Sys_EventCount(), 0);
}

}  // namespace
