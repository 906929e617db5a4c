// The players' print path as far as it is built: the suppression switches, the obituary's
// bytes with its inline icon, and which prints reach the terminal (those the windows' filters
// admit; the tests run without a window, so the terminal is the console).
#include "client/cl_gamemsg.h"

#include <gtest/gtest.h>

#include <string>

#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"
#include "render/resources/r_material_types.h"
#include "support/terminal_capture.h"

namespace {

// Checks the text a game message turns into at two points: the bytes of an inline icon as
// CL_AppendTextIcon writes them into a buffer, and the lines that CL_ConsolePrint and
// CL_PrintObituary bring to the terminal. The fixture registers the settings and channels, and its
// capture hands over what was printed since the last Read(), so each print can be judged alone.
// The last test needs no setup and compares the colours of single code characters.
Material NamedMaterial(const char* name) {
  Material m{};
  // Only the pointer is kept, so the string must outlive the material, as longName does by being a
  // local of its test.
  m.info.name = name;
  return m;
}

class GameMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    Dvar_RegisterBool(CL_DVAR_NO_GAME_MESSAGES, "", false, 0);
    Dvar_RegisterBool(CL_DVAR_SUPPRESS_CHANNEL_27, "", true, 0);
    Sys_RegisterTerminalDvars();
    Con_InitChannels();
  }
  void TearDown() override {
    Con_ShutdownChannels();
    Dvar_Shutdown();
  }
  q7test::TerminalCapture terminal;
};

// Width and height in 1/32 units, kept within 16..127 and stored 16 higher; the name's length
// then the name.
TEST_F(GameMessageTest, AnIconIsItsSizesLengthAndName) {
  const Material icon = NamedMaterial("killicondied");
  struct Case {
    float width, height;
    bool flip;
    std::string bytes;
  };
  // 1.4 x 32 = 44.8 rounds to 45 and 0.7 x 32 = 22.4 to 22; 0.1 gives 3.2, raised to 16, and 9
  // gives 288, cut to 127. The second byte is 2 instead of 1 for a flipped icon, and \x0c is the
  // name's length, 12.
  const Case cases[] = {
      {1.4f, 1.4f, false, std::string("^\x01") + char(45 + 16) + char(45 + 16) + "\x0c" "killicondied"},
      {2.8f, 0.7f, true, std::string("^\x02") + char(90 + 16) + char(22 + 16) + "\x0c" "killicondied"},
      {0.1f, 9.0f, false, std::string("^\x01") + char(16 + 16) + char(127 + 16) + "\x0c" "killicondied"},
  };
  for (const Case& c : cases) {
    char buffer[64] = "ab";
    const int end = CL_AppendTextIcon(buffer, 2, sizeof(buffer), &icon, c.width, c.height, c.flip);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(end)), "ab" + c.bytes) << c.width << " x " << c.height;
  }
}

TEST_F(GameMessageTest, AnIconThatCannotBeWrittenLeavesTheTextAsItWas) {
  const std::string longName(256, 'n');
  const Material tooLong = NamedMaterial(longName.c_str());
  const Material empty = NamedMaterial("");
  const Material icon = NamedMaterial("killicondied");
  char buffer[20] = "abc";
  EXPECT_EQ(CL_AppendTextIcon(buffer, 3, sizeof(buffer), nullptr, 1, 1, false), 3);
  EXPECT_EQ(CL_AppendTextIcon(buffer, 3, sizeof(buffer), &tooLong, 1, 1, false), 3);
  EXPECT_EQ(CL_AppendTextIcon(buffer, 3, sizeof(buffer), &empty, 1, 1, false), 3) << "its length byte would end the text";
  EXPECT_EQ(CL_AppendTextIcon(buffer, 3, 20, &icon, 1, 1, false), 3) << "5 + 12 bytes after 3 leave no terminator";
  // One position earlier the same icon fits: 2 + 17 = 19 leaves the last of the 20 bytes for the
  // terminator.
  EXPECT_EQ(CL_AppendTextIcon(buffer, 2, 20, &icon, 1, 1, false), 19);
}

TEST_F(GameMessageTest, AnObituaryReachesTheTerminalAsAttackerIconVictim) {
  const Material icon = NamedMaterial("killicondied");
  CL_PrintObituary(0, "Walker", '8', "Runner", '9', &icon, 1.4f, 1.4f, false);
  CL_PrintObituary(0, "", '7', "Faller", '7', nullptr, 1.4f, 1.4f, false);
  // The terminal shows the icon as its name in brackets and drops the colour codes. With neither
  // attacker nor icon, the space before the victim remains.
  EXPECT_EQ(terminal.Read(), "Walker [killicondied] Runner\n Faller\n");
}

TEST_F(GameMessageTest, PrintsReachTheTerminalWhenAWindowAdmitsTheirChannel) {
  struct Case {
    int channel;
    int flags;
    bool shown;
  };
  const Case cases[] = {
      {CON_CHANNEL_GAMENOTIFY, 0, true},  // window 0
      {CON_CHANNEL_BOLDGAME, 0, true},    // window 1
      {CON_CHANNEL_SUBTITLE, 0, true},    // window 2
      {CON_CHANNEL_OBITUARY, 0, true},
      {CON_CHANNEL_DONTFILTER, 0, false},
      {CON_CHANNEL_ERROR, 0, false},
      {20, 0, false},
      {CON_CHANNEL_LOGFILE_ONLY, 0, false},     // dropped before the windows
      {CON_CHANNEL_PROFILE_MAPLOAD, 0, false},  // dropped while its switch is on
  };
  for (const Case& c : cases) {
    CL_ConsolePrint(0, c.channel, "^3notice", 0, 0, c.flags);
    EXPECT_EQ(terminal.Read(), c.shown ? "notice\n" : "") << "channel " << c.channel;
  }
  Con_SetChannelFilterList(3, "profile_mapload error");
  // Channel 20 was refused above with no kind in its flags; kind 2 makes it pass as an error,
  // which window 3 now admits.
  CL_ConsolePrint(0, 20, "an error kind", 0, 0, 2 << CON_PRINT_KIND_SHIFT);
  // Window 3 lists this channel by now, but the switch is still on and drops the print regardless
  // of the filter.
  CL_ConsolePrint(0, CON_CHANNEL_PROFILE_MAPLOAD, "still dropped", 0, 0, 0);
  Dvar_SetBoolByHash(CL_DVAR_SUPPRESS_CHANNEL_27, "", false);
  CL_ConsolePrint(0, CON_CHANNEL_PROFILE_MAPLOAD, "now shown", 0, 0, 0);
  EXPECT_EQ(terminal.Read(), "an error kind\nnow shown\n");
}

TEST_F(GameMessageTest, NoGameMessagesSilencesEverything) {
  Dvar_SetBoolByHash(CL_DVAR_NO_GAME_MESSAGES, "", true);
  const Material icon = NamedMaterial("killicondied");
  CL_ConsolePrint(0, CON_CHANNEL_GAMENOTIFY, "notice", 0, 0, 0);
  CL_PrintObituary(0, "Walker", '7', "Runner", '7', &icon, 1.4f, 1.4f, false);
  EXPECT_EQ(terminal.Read(), "");
}

}  // namespace

TEST(ColorForCodeTest, TheDigitsGiveTheirColoursAndAnythingElseWhite) {
  struct Case {
    char code;
    float rgba[4];
  };
  const Case cases[] = {
      {'0', {0, 0, 0, 1}},
      {'1', {1, 92 / 255.0f, 92 / 255.0f, 1}},
      {'2', {0, 1, 0, 1}},
      {'5', {0, 1, 1, 1}},
      {'7', {1, 1, 1, 1}},
      {'x', {1, 1, 1, 1}},
      {'<', {1, 1, 1, 1}},
      {'\0', {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // No expected component is -1, so one that the call leaves unwritten fails the comparison.
    float out[4] = {-1, -1, -1, -1};
    CL_ColorForCode(0, c.code, out);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(out[i], c.rgba[i], 1e-6f) << "code " << static_cast<int>(c.code) << " " << i;
  }
}
