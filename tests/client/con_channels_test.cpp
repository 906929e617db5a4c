// The console's channels and the game-message windows' filters: the default channels in their
// slots, channel lists with patterns and separators, the error-kind rule, the long-word error.
#include "client/con_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"

namespace {

// Each test starts from freshly registered settings and a channel table holding only the defaults,
// so channels opened or lists set in one test don't reach the next. Most checks go through
// Con_IsChannelVisible, which answers for a window, a channel and the print's flags. Shown sets
// window 3's list and gathers the visible channel numbers in ascending order, so the expected
// vectors must be ascending too.
class ConChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings come first because the windows' filter lists are held in them; TearDown undoes
    // the two in reverse order.
    Dvar_Init();
    Con_InitChannels();
  }
  void TearDown() override {
    Con_ShutdownChannels();
    Dvar_Shutdown();
  }
  // The channels that window 3 (empty by default) shows after the list.
  static std::vector<int> Shown(const char* list) {
    // The new list replaces the window's former one, which lets the table of cases below run on
    // one window without a reset between them.
    Con_SetChannelFilterList(3, list);
    std::vector<int> shown;
    for (int c = 0; c < CON_CHANNEL_COUNT; c++) {
      // Flags of 0 carry no print kind, so the window's list alone decides.
      if (Con_IsChannelVisible(3, c, 0)) shown.push_back(c);
    }
    return shown;
  }
};

TEST_F(ConChannelsTest, DefaultChannelsAndFilters) {
  EXPECT_STREQ(Con_GetChannel(0)->name, "dontfilter");
  EXPECT_STREQ(Con_GetChannel(1)->name, "error");
  EXPECT_STREQ(Con_GetChannel(5)->name, "obituary");
  EXPECT_STREQ(Con_GetChannel(27)->name, "profile_mapload");
  EXPECT_STREQ(Con_GetChannel(30)->name, "inventory");
  EXPECT_STREQ(Con_GetChannel(31)->name, "") << "free";
  const struct {
    int window;
    std::vector<int> channels;
  } windows[] = {{0, {2, 5}}, {1, {3}}, {2, {4}}, {3, {}}};
  for (const auto& w : windows) {
    std::vector<int> shown;
    for (int c = 0; c < CON_CHANNEL_COUNT; c++) {
      if (Con_IsChannelVisible(w.window, c, 0)) shown.push_back(c);
    }
    EXPECT_EQ(shown, w.channels) << "window " << w.window;
  }
}

TEST_F(ConChannelsTest, ListsSelectByPatternIgnoringCase) {
  std::vector<int> every;
  for (int c = 1; c < CON_DEFAULT_CHANNEL_COUNT; c++) every.push_back(c);
  const struct {
    const char* list;
    std::vector<int> channels;
  } cases[] = {
      {"*", every},  // channel 0 is never set by a list
      {"game*", {2}},
      {"gamenotify,obituary", {2, 5}},
      {"gamenotify obituary", {2, 5}},
      {"  gamenotify ,, obituary  ", {2, 5}},
      {"GAMENOTIFY", {2}},
      {"s?und", {9}},
      {"*o*a*", {3, 5, 22, 27}},  // boldgame, obituary, leaderboards, profile_mapload
      {"gamenotify\tobituary", {}},   // a tab belongs to the word
      {"nosuchchannel", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.list), c.channels) << "\"" << c.list << "\"";
}

// A pattern of many stars against the names takes no time worth noticing: a list is outside input.
TEST_F(ConChannelsTest, ManyStarsMatchInLittleTime) {
  // The pattern is 241 characters, within the word limit. It needs at least 120 characters and a
  // final q, so no name can match, and a matcher that retried every split between the stars would
  // take exponential time to find that out.
  std::string stars;
  for (int i = 0; i < 120; i++) stars += "*?";
  EXPECT_EQ(Shown((stars + "q").c_str()), std::vector<int>{});
  // Stars may match nothing: here the letters spell the whole name and every star is empty.
  EXPECT_EQ(Shown("*p*r*o*f*i*l*e*_*m*a*p*l*o*a*d*"), std::vector<int>{27});
}

TEST_F(ConChannelsTest, ErrorKindPrintsShowWhereErrorIsListed) {
  Con_SetChannelFilterList(3, "error");
  const int kind2 = 2 << CON_PRINT_KIND_SHIFT;
  const int kind3 = 3 << CON_PRINT_KIND_SHIFT;
  const int kind4 = 4 << CON_PRINT_KIND_SHIFT;
  // Channel 20 is not in the list; kinds 2 and 3 show it because "error" is, while kind 4 gets no
  // such pass.
  EXPECT_TRUE(Con_IsChannelVisible(3, 20, kind2));
  EXPECT_TRUE(Con_IsChannelVisible(3, 20, kind3));
  EXPECT_FALSE(Con_IsChannelVisible(3, 20, kind4));
  EXPECT_FALSE(Con_IsChannelVisible(0, 20, kind2)) << "window 0 does not list error";
  EXPECT_FALSE(Con_IsChannelVisible(3, 200, kind2)) << "a channel without a name";
  EXPECT_FALSE(Con_IsChannelVisible(4, 1, 0)) << "no fifth window";
  EXPECT_FALSE(Con_IsChannelVisible(3, -1, 0));
  EXPECT_FALSE(Con_IsChannelVisible(3, CON_CHANNEL_COUNT, 0));
}

TEST_F(ConChannelsTest, AWordOf256CharactersIsTheDropError) {
  const std::string longest(255, 'g');
  EXPECT_EQ(Shown(longest.c_str()), std::vector<int>{});
  // The limit is on each word, not the list, and the error quotes the whole list, "obituary "
  // included.
  const std::string list = "obituary " + std::string(256, 'g');
  const std::string text = "Channel name too long in specified list: \"" + list + "\"\n";
  Q7_EXPECT_COM_ERROR(Con_SetChannelFilterList(3, list.c_str()), ERR_DROP, text.c_str());
}

TEST_F(ConChannelsTest, OpeningFindsByNameOrTakesTheFirstFreeSlot) {
  // The lookup ignores case, so this finds slot 5 and drops the 9.
  EXPECT_TRUE(Con_OpenChannel("Obituary", 9));
  EXPECT_EQ(Con_GetChannel(5)->flags, 0) << "the existing flag is kept";
  EXPECT_STREQ(Con_GetChannel(31)->name, "") << "no new slot";
  const std::string longName = std::string(40, 'n');
  EXPECT_TRUE(Con_OpenChannel(longName.c_str(), 4));
  // A name of 40 characters is cut to 31.
  EXPECT_EQ(std::string(Con_GetChannel(31)->name), longName.substr(0, 31));
  EXPECT_EQ(Con_GetChannel(31)->flags, 4);
  // An empty name is what marks a free slot, so it can't be opened as a channel.
  EXPECT_FALSE(Con_OpenChannel("", 0));
  // Slot 31 already holds the long name, so these calls fill the table from 32 to its end.
  for (int c = 32; c < CON_CHANNEL_COUNT; c++) {
    ASSERT_TRUE(Con_OpenChannel(("extra" + std::to_string(c)).c_str(), 0));
  }
  EXPECT_FALSE(Con_OpenChannel("one too many", 0));
  EXPECT_TRUE(Con_OpenChannel("extra40", 0)) << "a full table still finds its names";
}

// The settings' values are applied when the filters are set up again (at the client game's start).
TEST_F(ConChannelsTest, FilterSettingsTakeEffectAtTheNextSetUp) {
  Dvar* filter = Dvar_FindByHash(Dvar_HashName("con_gameMsgWindow3Filter"));
  ASSERT_NE(filter, nullptr);
  Dvar_SetString(filter, "boldgame");
  // Changing the setting leaves the window's current filter alone until the set-up below reads it.
  EXPECT_FALSE(Con_IsChannelVisible(3, 3, 0));
  Con_InitGameMsgWindowFilters();
  EXPECT_TRUE(Con_IsChannelVisible(3, 3, 0));
}

TEST_F(ConChannelsTest, ShutdownEmptiesEveryChannel) {
  // TearDown shuts the channels down again, so a second shutdown in a row has to be harmless.
  Con_ShutdownChannels();
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    for (int c = 0; c < CON_CHANNEL_COUNT; c++) EXPECT_FALSE(Con_IsChannelVisible(w, c, 0));
  }
  EXPECT_STREQ(Con_GetChannel(5)->name, "");
}

}  // namespace
