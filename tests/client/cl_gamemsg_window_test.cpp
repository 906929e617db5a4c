// The game-message windows: one line at a time in window 1, the typed lines' times, colour
// codes over wrapped lines, inline icons from remote text, the ring pushing out its oldest
// lines, a line pending across prints, and the suppression switch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"
#include "render/resources/r_material_types.h"

namespace {

class GameMsgWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    Dvar_RegisterBool(CL_DVAR_NO_GAME_MESSAGES, "", false, 0);
    Dvar_RegisterBool(CL_DVAR_SUPPRESS_CHANNEL_27, "", true, 0);
    Sys_RegisterTerminalDvars();
    Con_InitChannels();
    CL_RegisterConsoleDvars();
    CL_ClearGameMessageWindows(0);
    Now(1000);
  }
  void TearDown() override {
    Con_ShutdownChannels();
    Dvar_Shutdown();
  }
  static void Now(int ms) { g_clCGameTime[0].serverTime = ms; }
  static void Print(int channel, const std::string& text, int flags = 0) {
    // An exact-size copy: a read past the text's end is out of bounds.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.c_str(), text.size() + 1);
    CL_ConsolePrint(0, channel, copy.get(), 0, 0, flags);
  }
  static std::vector<std::string> Lines(int window) {
    const GameMsgWindow* w = CL_GetGameMsgWindow(0, window);
    std::vector<std::string> out;
    for (int i = 0; i < w->activeLines; i++) {
      const GameMsgLine& line = w->lines[(w->firstLine + i) % w->lineCapacity];
      std::string text;
      for (int k = 0; k < line.textLength; k++) text += w->text[(line.textStart + k) & (w->textSize - 1)];
      out.push_back(text);
    }
    return out;
  }
  static const GameMsgLine& Line(int window, int i) {
    const GameMsgWindow* w = CL_GetGameMsgWindow(0, window);
    return w->lines[(w->firstLine + i) % w->lineCapacity];
  }
  static const GameMsgTime& Message(int window, int i) {
    return CL_GetGameMsgWindow(0, window)->messages[Line(window, i).messageIndex];
  }
};

TEST_F(GameMsgWindowTest, WindowOneFadesTheOlderMessageOutAtOnce) {
  Print(CON_CHANNEL_BOLDGAME, "first\n");
  EXPECT_EQ(Message(1, 0).end, 1000 + 3000);
  Now(1200);
  Print(CON_CHANNEL_BOLDGAME, "second\n");
  ASSERT_EQ(Lines(1), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Message(1, 0).end, 1200 + 500);
  EXPECT_EQ(Message(1, 1).end, 1200 + 3000);
  EXPECT_TRUE(Lines(0).empty());  // bold game messages are window 1's alone
}

TEST_F(GameMsgWindowTest, TypedLinesHoldAndFollowEachOther) {
  struct Case {
    int chars;
    int heldMs;  // after the typing start
  };
  for (const Case& c : {Case{20, 700 + 6000}, Case{200, 700 + 10000}}) {
    SCOPED_TRACE(c.chars);
    CL_ClearGameMessageWindows(0);
    Now(1000);
    Print(CON_CHANNEL_GAMENOTIFY, std::string(static_cast<size_t>(c.chars), 'x') + "\n", GAMEMSG_LINE_TYPED);
    EXPECT_EQ(Line(0, 0).typingStartTime, 1250);
    EXPECT_EQ(Message(0, 0).end, 1250 + c.heldMs);
  }
  // The second starts 150 ms after the first (20 characters, 1000 ms of typing) finished.
  CL_ClearGameMessageWindows(0);
  Now(1000);
  Print(CON_CHANNEL_GAMENOTIFY, std::string(20, 'x') + "\n", GAMEMSG_LINE_TYPED);
  Now(1100);
  Print(CON_CHANNEL_GAMENOTIFY, "next\n", GAMEMSG_LINE_TYPED);
  EXPECT_EQ(Line(0, 1).typingStartTime, 1250 + 1000 + 150);
  // Long after, 250 ms from now.
  Now(9000);
  Print(CON_CHANNEL_GAMENOTIFY, "later\n", GAMEMSG_LINE_TYPED);
  EXPECT_EQ(Line(0, 2).typingStartTime, 9250);
}

TEST_F(GameMsgWindowTest, ColourCodesCarryOverToFollowingLines) {
  Print(CON_CHANNEL_GAMENOTIFY, "plain\n^1red\nstill red\n");
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"plain", "^1red", "^1still red"}));
}

// A name is text from other players: an icon escape is one piece only when all of it lies in
// the text; its name's bytes never act as colour codes.
TEST_F(GameMsgWindowTest, IconEscapesFromRemoteText) {
  const std::string icon = std::string("^\x01") + char(61) + char(61) + char(3) + "^3b";
  Print(CON_CHANNEL_GAMENOTIFY, "^1a" + icon + "\nnext\n");
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"^1a" + icon, "^1next"}));

  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"name length past the end", std::string("^\x01") + char(61) + char(61) + char(127) + "ab"},
      {"name length as a negative byte", std::string("^\x02") + char(61) + char(61) + char(0xF0) + "ab"},
      {"escape cut after its sizes", std::string("^\x01") + char(61)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CL_ClearGameMessageWindows(0);
    Print(CON_CHANNEL_GAMENOTIFY, c.text + "\n");
    EXPECT_EQ(Lines(0), (std::vector<std::string>{c.text}));
  }
}

TEST_F(GameMsgWindowTest, TheRingPushesOutItsOldestLines) {
  std::vector<std::string> printed;
  for (int i = 0; i < 30; i++) {
    printed.push_back(std::string(1, static_cast<char>('a' + i % 26)) + std::string(300, static_cast<char>('0' + i % 10)));
    Print(CON_CHANNEL_GAMENOTIFY, printed.back() + "\n");
  }
  const std::vector<std::string> lines = Lines(0);
  ASSERT_FALSE(lines.empty());
  // 2048 bytes hold six lines of 301 and their breaks; the newest are kept, whole.
  EXPECT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i], printed[printed.size() - lines.size() + i]) << i;
}

TEST_F(GameMsgWindowTest, ALineWaitsForItsEndUnlessTheChannelChanges) {
  Print(CON_CHANNEL_OBITUARY, "half ");
  Print(CON_CHANNEL_OBITUARY, "whole\n");
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"half whole"}));
  Print(CON_CHANNEL_OBITUARY, "cut off");
  Print(CON_CHANNEL_GAMENOTIFY, "notice\n");
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"half whole", "cut off", "notice"}));
  // More than the 512-byte assembly buffer is never lost: it becomes lines of its own.
  CL_ClearGameMessageWindows(0);
  for (int i = 0; i < 3; i++) Print(CON_CHANNEL_OBITUARY, std::string(300, 'z'));
  Print(CON_CHANNEL_OBITUARY, "\n");
  size_t total = 0;
  for (const std::string& l : Lines(0)) total += l.size();
  EXPECT_EQ(total, 900u);
}

TEST_F(GameMsgWindowTest, TheClientGamesPrintsGoToTheSubtitleWindow) {
  CL_PrintToGameMessages(0, "\x1f" "literal text\n", 0, 0);
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"literal text"}));
  EXPECT_TRUE(Lines(0).empty());
}

TEST_F(GameMsgWindowTest, NoGameMessagesPrintsNothing) {
  Dvar_SetBoolByHash(CL_DVAR_NO_GAME_MESSAGES, "", true);
  Print(CON_CHANNEL_GAMENOTIFY, "hidden\n");
  const Material icon = [] {
    Material m{};
    m.info.name = "killicon";
    return m;
  }();
  CL_PrintObituary(0, "a", '1', "b", '2', &icon, 1, 1, false);
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) EXPECT_FALSE(CL_GameMsgWindowHasLines(0, w)) << w;
  Dvar_SetBoolByHash(CL_DVAR_NO_GAME_MESSAGES, "", false);
  CL_PrintObituary(0, "a", '1', "b", '2', &icon, 1, 1, false);
  EXPECT_TRUE(CL_GameMsgWindowHasLines(0, 0));
}

TEST_F(GameMsgWindowTest, MessageTimesMoveWithTheServerClock) {
  Print(CON_CHANNEL_GAMENOTIFY, "one\n");  // 1000 .. 6000
  CL_RebaseGameMessageTimes(0, 4000);
  EXPECT_EQ(Message(0, 0).start, 4000);
  EXPECT_EQ(Message(0, 0).end, 9000);
  struct Case {
    int delta;
    int start, end;
  };
  // serverTime 1000: a start is kept within 0 and 2000.
  for (const Case& c : {Case{-4500, 0, 5000}, Case{1500, 2000, 7000}, Case{-500, 500, 5500}}) {
    SCOPED_TRACE(c.delta);
    CL_RebaseGameMessageTimes(0, 1000);
    CL_ShiftGameMessageTimes(0, c.delta);
    EXPECT_EQ(Message(0, 0).start, c.start);
    EXPECT_EQ(Message(0, 0).end, c.end);
  }
}

}  // namespace
