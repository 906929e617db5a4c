// The game-message windows: one line at a time in window 1, the typed lines' times, colour
// codes over wrapped lines, inline icons from remote text, the ring pushing out its oldest
// lines, a line pending across prints, and the suppression switch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cgame/cg_client_clock.h"
#include "client/cl_cgame.h"
#include "client/cl_draw_commands.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"
#include "sound/snd_play_fixture.h"
#include "support/test_fonts.h"

namespace {

// The pulse sounds play through a sound system of their own two aliases.
class GameMsgWindowTest : public DatabaseTest, public sndtest::SndAliasMaker {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "code_post_gfx_mp", 0x4);
    // The registry was made again: its fonts with it, whichever test runs first.
    q7test::RegisterTestFonts();
    // Settings as a start registers them: a test before this one may have left the client paused.
    Dvar_Shutdown();
    Dvar_Init();
    sndtest::StartSoundSystem();
    List("ui_pulse_text_type", &Alias("ui_pulse_text_type", SND_ALIAS_2D), 1);
    List("ui_pulse_text_delete", &Alias("ui_pulse_text_delete", SND_ALIAS_2D), 1);
    Dvar_RegisterBool(CL_DVAR_NO_GAME_MESSAGES, "", false, 0);
    Dvar_RegisterBool(CL_DVAR_SUPPRESS_CHANNEL_27, "", true, 0);
    Sys_RegisterTerminalDvars();
    Con_InitChannels();
    CL_RegisterConsoleDvars();
    CL_ClearGameMessageWindows(0);
    // The keys with the game: a test before this one may have left a menu with the focus.
    g_clLocal[0].keyFocus = 0;
    Now(1000);
  }
  void TearDown() override {
    sndtest::StopSoundSystem();
    Con_ShutdownChannels();
    Dvar_Shutdown();
    DatabaseTest::TearDown();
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
    // The keys with the game: a test before this one may have left a menu with the focus.
    g_clLocal[0].keyFocus = 0;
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
    std::string stored;
  };
  const std::string negative = std::string("^\x02") + char(61) + char(61);
  const Case cases[] = {
      {"name length past the end", std::string("^\x01") + char(61) + char(61) + char(127) + "ab",
       std::string("^\x01") + char(61) + char(61) + char(127) + "ab"},
      // A byte of 128 or more is no UTF-8 character here: the line ends before it.
      {"name length as a negative byte", negative + char(0xF0) + "ab", negative},
      {"escape cut after its sizes", std::string("^\x01") + char(61), std::string("^\x01") + char(61)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CL_ClearGameMessageWindows(0);
    Print(CON_CHANNEL_GAMENOTIFY, c.text + "\n");
    EXPECT_EQ(Lines(0), (std::vector<std::string>{c.stored}));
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

// The client game's correction of the server-time delta takes the shown messages with it.
TEST_F(GameMsgWindowTest, TheClientGamesDeltaCorrectionMovesTheMessages) {
  Dvar_RegisterInt(CG_DVAR_SNAPSHOT_INTERVAL_SAMPLES, "", 8, 0, 16, 0);
  Print(CON_CHANNEL_GAMENOTIFY, "one\n");  // 1000 .. 6000
  g_clCGameTime[0] = ClientGameTime{};
  g_clCGameTime[0].serverTime = 1000;
  g_clRuntime.realtime = 10000;
  // The first snapshot, 216 ms ahead of the delta: the error of 200 is halved.
  g_clSnap[0].snap.serverTime = 10216;
  g_clSnap[0].newSnapshots = 1;
  CG_AdjustServerTimeDelta(0);
  ASSERT_EQ(g_clCGameTime[0].serverTimeDelta, 100);
  EXPECT_EQ(Message(0, 0).start, 1100);
  EXPECT_EQ(Message(0, 0).end, 6100);
}

// On a 1920 x 1080 screen with the 18-pixel console font: the text area 4 virtual units in from
// the title-safe edges (9 pixels at 2.25 per unit), and the wrap width the prints use.
class GameMsgScreenTest : public GameMsgWindowTest {
 protected:
  void SetUp() override {
    GameMsgWindowTest::SetUp();
    Dvar_RegisterBool(CL_DVAR_WIDE_MESSAGE_AREA, "", false, 0);
    list = cltest::StartScreen1080();
    g_clRuntime.consoleFonts[0] = R_RegisterFont("fonts/fira_mono_regular.ttf", 18);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    g_clRuntime.consoleFonts[0] = nullptr;
    CL_UpdateGameMessageLayout(CL_GetViewScreenMapping(0));
    GameMsgWindowTest::TearDown();
  }
  static float Advance(const FontHandle* font, int c) {
    GlyphRecord g;
    R_GetGlyph(font, c, &g);
    return g.advance;
  }
  GfxCmdList* list = nullptr;
};

TEST_F(GameMsgScreenTest, LayoutOfTheTextArea) {
  struct Case {
    bool wide;
    bool font;
    GameMsgLayout layout;
  };
  const Case cases[] = {
      {false, true, {9, 9, 1911, 1071, 18, (1071 - 9 - 36 - 24) / 18, 1911 - 9 - 28}},
      {true, true, {-45, -45, 1965, 1125, 18, (1125 + 45 - 36 - 24) / 18, 1965 + 45 - 28}},
      {false, false, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide * 2 + c.font);
    Dvar_SetBoolByHash(CL_DVAR_WIDE_MESSAGE_AREA, "", c.wide);
    g_clRuntime.consoleFonts[0] = c.font ? R_RegisterFont("fonts/fira_mono_regular.ttf", 18) : nullptr;
    CL_UpdateGameMessageLayout(CL_GetViewScreenMapping(0));
    const GameMsgLayout* l = CL_GetGameMessageLayout();
    EXPECT_EQ(l->left, c.layout.left);
    EXPECT_EQ(l->top, c.layout.top);
    EXPECT_EQ(l->right, c.layout.right);
    EXPECT_EQ(l->bottom, c.layout.bottom);
    EXPECT_EQ(l->lineHeight, c.layout.lineHeight);
    EXPECT_EQ(l->visibleLines, c.layout.visibleLines);
    EXPECT_EQ(l->wrapWidth, c.layout.wrapWidth);
  }
}

// Console-font channels wrap at the layout's width unless the print gives its own.
TEST_F(GameMsgScreenTest, PrintsWrapAtTheirWidth) {
  const FontHandle* font = g_clRuntime.consoleFonts[0];
  const float a = Advance(font, 'a');
  const int width = static_cast<int>(8.5f * a);  // "aaaa bbbb" is 9 advances
  Print(CON_CHANNEL_OBITUARY, "aaaa ^2bbbb cc\n");
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"aaaa ^2bbbb cc"}));  // no layout yet: no limit
  CL_ClearGameMessageWindows(0);
  CL_ConsolePrint(0, CON_CHANNEL_OBITUARY, "aaaa ^2bbbb cc\n", 0, width, 0);
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"aaaa ", "^2bbbb cc"}));
  // The whole text area: over 1800 pixels, room for the first word and its space.
  CL_UpdateGameMessageLayout(CL_GetViewScreenMapping(0));
  CL_ClearGameMessageWindows(0);
  Print(CON_CHANNEL_OBITUARY, std::string(100, 'q') + " " + std::string(400, 'r') + "\n");
  // A word wider than the area has no break inside it and stays whole on its own line.
  EXPECT_EQ(Lines(0), (std::vector<std::string>{std::string(100, 'q') + " ", std::string(400, 'r')}));
}

// Window 0 stacked down at (10, 100) in a 24-pixel font at scale 0.5: 24 units a line, 2.25
// pixels a unit; a line fades out over its last 500 ms and in over its first 250.
TEST_F(GameMsgScreenTest, DrawingStacksAndFadesTheLines) {
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 24);
  const float white[4] = {1, 1, 1, 1};
  Print(CON_CHANNEL_GAMENOTIFY, "first\n");  // 1000 .. 6000
  Now(1100);
  Print(CON_CHANNEL_GAMENOTIFY, "second\n");  // 1100 .. 6100
  struct Case {
    int now;
    int mode;
    std::vector<std::string> texts;
    std::vector<float> ys;
    std::vector<int> alphas;
  };
  const Case cases[] = {
      // Oldest first, each a line lower; the second still fading in (age 150 of 250).
      {1250, 0, {"first", "second"}, {225, 225 + 54}, {255, 153}},
      // Stacked upward.
      {2000, 3, {"first", "second"}, {225, 225 - 54}, {255, 255}},
      // The first in its last 250 ms (of the scroll time): 125 ms in, the next moves up 12 units.
      {5875, 0, {"first", "second"}, {225, 225 + 54 - 27}, {64, 115}},
      // Scrolling up: newest first, at the start position.
      {3000, 1, {"second", "first"}, {225, 225 - 54}, {255, 255}},
      {3000, 7, {}, {}, {}},
      // Expired lines are dropped before drawing.
      {6050, 0, {"second"}, {225}, {25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    list->used = 0;
    Now(c.now);
    CL_DrawGameMessageWindow(0, 0, 10, 100, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, font, 0.5f, white, 0, 0,
                             c.mode);
    const std::vector<cltest::TextCommand> cmds = cltest::TextCommands(list);
    ASSERT_EQ(cmds.size(), c.texts.size());
    for (size_t i = 0; i < cmds.size(); i++) {
      EXPECT_EQ(cmds[i].text, c.texts[i]) << i;
      EXPECT_FLOAT_EQ(cmds[i].x, 240 + 10 * 2.25f) << i;
      EXPECT_FLOAT_EQ(cmds[i].y, c.ys[i]) << i;
      EXPECT_NEAR(cmds[i].alpha, c.alphas[i], 1) << i;
    }
  }
  // Paused, or with menus holding the input, nothing is drawn.
  Now(3000);
  list->used = 0;
  Dvar_RegisterInt(CL_DVAR_PAUSE, "", 1, 0, 2, 0);
  CL_DrawGameMessageWindow(0, 0, 10, 100, 0, 0, font, 0.5f, white, 0, 0, 0);
  EXPECT_TRUE(cltest::TextCommands(list).empty());
}

TEST_F(GameMsgScreenTest, AlignmentMovesByTheTextWidth) {
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 24);
  const float white[4] = {1, 1, 1, 1};
  Print(CON_CHANNEL_GAMENOTIFY, "^1abcd\n");
  Now(2000);
  const float width = 4 * Advance(font, 'a') * 0.5f;  // the colour code has none
  struct Case {
    int flags;
    float dx, dy;  // virtual units
  };
  for (const Case& c : {Case{1, -width / 2, 0}, Case{2, -width, 0}, Case{4, 0, 12}, Case{8, 0, 6}}) {
    SCOPED_TRACE(c.flags);
    list->used = 0;
    CL_DrawGameMessageWindow(0, 0, 100, 100, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, font, 0.5f, white, 0,
                             c.flags, 0);
    const std::vector<cltest::TextCommand> cmds = cltest::TextCommands(list);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_FLOAT_EQ(cmds[0].x, 240 + (100 + c.dx) * 2.25f);
    EXPECT_FLOAT_EQ(cmds[0].y, (100 + c.dy) * 2.25f);
  }
}

TEST_F(GameMsgScreenTest, TypedLinesWaitForTheirStartAndPulse) {
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 24);
  const float white[4] = {1, 1, 1, 1};
  Print(CON_CHANNEL_GAMENOTIFY, "abc\n", GAMEMSG_LINE_TYPED);  // typing from 1250
  const int typed = Playing("ui_pulse_text_type");
  Now(1200);
  CL_DrawGameMessageWindow(0, 0, 0, 0, 0, 0, font, 0.5f, white, 0, 0, 0);
  EXPECT_TRUE(cltest::TextCommands(list).empty());
  Now(1260);
  CL_DrawGameMessageWindow(0, 0, 0, 0, 0, 0, font, 0.5f, white, 0, 0, 0);
  const std::vector<cltest::TextCommand> cmds = cltest::TextCommands(list);
  ASSERT_EQ(cmds.size(), 1u);
  // In the typed lines' text colour (0.8, 1, 0.8).
  EXPECT_EQ(cmds[0].colour[0], 204);
  EXPECT_EQ(cmds[0].colour[1], 255);
  EXPECT_EQ(cmds[0].colour[2], 204);
  EXPECT_EQ(Playing("ui_pulse_text_type"), typed + 1);
}

// Three characters typed from 1000 at 50 ms each, held 6000 ms: one type sound per step, one
// delete sound once the hold ends.
TEST_F(GameMsgWindowTest, PulseSoundsFollowTheTyping) {
  struct Step {
    int now;
    int typeSounds, deleteSounds;
  };
  const Step steps[] = {{990, 0, 0},  {1000, 1, 0}, {1030, 1, 0}, {1050, 2, 0}, {1149, 3, 0},
                        {1150, 3, 0}, {6999, 3, 0}, {7000, 3, 1}, {7400, 3, 1}};
  const int type0 = Playing("ui_pulse_text_type");
  const int delete0 = Playing("ui_pulse_text_delete");
  int lastPulse = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    CL_PlayPulseTextSounds(0, s.now, 3, 1000, 50, 6000, &lastPulse);
    EXPECT_EQ(Playing("ui_pulse_text_type") - type0, s.typeSounds);
    EXPECT_EQ(Playing("ui_pulse_text_delete") - delete0, s.deleteSounds);
  }
}

// The error path's line break is a print of its own channel: a line pending on another ends.
TEST_F(GameMsgWindowTest, TheErrorLineBreakEndsAPendingLine) {
  Print(CON_CHANNEL_OBITUARY, "half a line");
  EXPECT_TRUE(Lines(0).empty());
  CL_ConsolePrintNewline();
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"half a line"}));
  EXPECT_TRUE(CL_GameMessageErrorLineMarked(0));
}

}  // namespace
