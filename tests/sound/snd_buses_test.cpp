// The sound system's settings and the routing files: DSP buses (voice limits and policies) and
// volume-mod groups, their limits, errors and look-ups, and the files the game ships.

#include "sound/snd_buses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "sound/snd_init.h"
#include "support/expect_error.h"

namespace {

// Feeds text straight to the two parsers and reads the resulting tables. The file names passed
// along serve only to be quoted in error messages.
class SndBusesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test, but a static local is initialised once, so the thread setup
    // happens a single time per process.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Com_InitParse();
    // The tables are global, so they are emptied before and after each test.
    SND_ClearBusesAndGroups();
  }
  void TearDown() override { SND_ClearBusesAndGroups(); }
  static void Buses(const std::string& text) { SND_ParseDspBuses(text.c_str(), "buses.csv"); }
  static void Groups(const std::string& text) { SND_ParseVolModGroups(text.c_str(), "groups.def"); }
  // Builds numbered rows: the prefix "bus", a count of 2 and the rest ",1," give "bus0,1," and
  // "bus1,1,".
  static std::string Rows(const char* prefix, int count, const char* rest) {
    std::string text;
    for (int i = 0; i < count; i++) text += prefix + std::to_string(i) + rest + "\n";
    return text;
  }
  // A file that can't be opened gives an empty string, which the caller has to check for.
  static std::string Source(const char* path) {
    std::ifstream file(std::string(Q7_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(SndBusesTest, AHeaderOnlyFileHasNoBusesAndNoMusicBus) {
  // The first row that is neither blank nor a comment is the heading. It is skipped, so "name"
  // must not turn up as a bus.
  Buses("# buses\nname,voices,policy\n");
  EXPECT_EQ(SND_GetDspBusCount(), 0);
  EXPECT_EQ(SND_FindDspBus("name"), -1);
  EXPECT_EQ(SND_FindDspBus("music"), -1);
  // With no bus named "music" nothing is the music bus (the mute setting then mutes nothing).
  Buses("name,voices,policy\nweapons,4,\n");
  EXPECT_EQ(SND_GetMusicBus(), -1);
}

TEST_F(SndBusesTest, VoiceLimitsAndPoliciesByTheirWords) {
  // An empty limit means all 174 voices and 0 is raised to 1. "Unlimited" with a capital isn't the
  // keyword and reads as a number of 0, so it ends at 1 too. Policy words match in any case, and
  // an unknown one gives no policy.
  Buses(
      "name,voices,policy\n"
      "\n"
      "# a comment line\n"
      "open,unlimited,\n"
      "capital,Unlimited,replaceOldest\n"
      "blank,,REPLACEQUIETER\n"
      "zero,0,replaceoldest\n"
      "five,5,replaceQuieter,extra,columns\n"
      "other,3,replaceLoudest\n"
      "many,99999999999999999999,\n"
      "MUSIC,2\n");
  const struct {
    const char* name;
    uint32_t maxVoices;
    uint32_t policy;
  } cases[] = {
      {"open", 174, SND_BUS_POLICY_NONE},
      {"capital", 1, SND_BUS_POLICY_REPLACE_OLDEST},  // "unlimited" only in its own case
      {"blank", 174, SND_BUS_POLICY_REPLACE_QUIETER},
      {"zero", 1, SND_BUS_POLICY_REPLACE_OLDEST},
      {"five", 5, SND_BUS_POLICY_REPLACE_QUIETER},
      {"other", 3, SND_BUS_POLICY_NONE},
      {"many", 174, SND_BUS_POLICY_NONE},  // no more voices than there are
      {"music", 2, SND_BUS_POLICY_NONE},
  };
  ASSERT_EQ(SND_GetDspBusCount(), 8);
  for (int i = 0; i < 8; i++) {
    const int index = SND_FindDspBus(cases[i].name);
    // Buses keep the order of their rows, and blank and comment lines take up no index. "music"
    // finds the row written as MUSIC, so look-ups ignore case.
    ASSERT_EQ(index, i) << cases[i].name;
    EXPECT_EQ(SND_GetDspBus(index)->maxVoices, cases[i].maxVoices) << cases[i].name;
    EXPECT_EQ(SND_GetDspBus(index)->policy, cases[i].policy) << cases[i].name;
    EXPECT_EQ(SND_GetDspBus(index)->activeVoices, 0u);
  }
  EXPECT_EQ(SND_GetMusicBus(), 7);
  EXPECT_EQ(SND_FindDspBus("Five"), 4);
}

TEST_F(SndBusesTest, BusNamesAndCountsAtTheirLimits) {
  const std::string twenty(20, 'b');
  Buses("header\n" + twenty + ",1,\n");
  EXPECT_EQ(SND_FindDspBus(twenty.c_str()), 0);
  Q7_EXPECT_COM_ERROR(Buses("header\n" + twenty + "x,1,\n"), ERR_DROP,
                      "ERORR: DSP group name too long (max chars 20): bbbbbbbbbbbbbbbbbbbbx in file [buses.csv].");
  // Parsing replaces what was loaded before. If the bus from the first call stayed, these 32 would
  // already go over the limit.
  Buses("header\n" + Rows("bus", 32, ",1,"));
  EXPECT_EQ(SND_GetDspBusCount(), 32);
  Q7_EXPECT_COM_ERROR(Buses("header\n" + Rows("bus", 33, ",1,")), ERR_DROP,
                      "ERROR: DSP groups definition file exceeded max number of DSP groups (32).");
}

TEST_F(SndBusesTest, GroupColumnsAndTheirDefaults) {
  // Unlike the bus file, this one has no heading row: its first line is skipped only for being a
  // comment, and "plain" is data. Volume defaults to 1 and the last column to 0, whether the cell
  // is blank or left out.
  Groups(
      "# name,level,volume,exempt\n"
      "plain,0.5\n"
      "\n"
      "loud,1.25,0.75,3\n"
      "emptyVolume,0.2,,\n"
      "Dialog,1\n"
      "MP_HIT_MARKER,0.9\n");
  ASSERT_EQ(SND_GetVolModGroupCount(), 5);
  const struct {
    const char* name;
    float level, volume;
    int value3;
  } cases[] = {{"plain", 0.5f, 1.0f, 0}, {"loud", 1.25f, 0.75f, 3}, {"emptyvolume", 0.2f, 1.0f, 0}};
  for (const auto& c : cases) {
    const int index = SND_FindVolModGroup(c.name);
    ASSERT_GE(index, 0) << c.name;
    const SndVolModGroup* group = SND_GetVolModGroup(index);
    EXPECT_FLOAT_EQ(group->level, c.level) << c.name;
    EXPECT_FLOAT_EQ(group->volume, c.volume) << c.name;
    EXPECT_EQ(group->value3, c.value3) << c.name;
    // The fade starts still at the group's level.
    const SndFade* fade = SND_GetGroupFade(index);
    EXPECT_FLOAT_EQ(fade->current, c.level);
    EXPECT_FLOAT_EQ(fade->target, c.level);
    EXPECT_FLOAT_EQ(fade->rate, 1.0f);
    EXPECT_EQ(fade->curved, 0u);
  }
  // Special groups are recognised by name in any case and give the index of their row, or -1 if
  // the file has no such group.
  EXPECT_EQ(SND_GetSpecialGroup(SND_GROUP_DIALOG), 3);
  EXPECT_EQ(SND_GetSpecialGroup(SND_GROUP_HIT_MARKER), 4);
  EXPECT_EQ(SND_GetSpecialGroup(SND_GROUP_DIALOG_CRITICAL), -1);
  EXPECT_EQ(SND_FindVolModGroup("absent"), -1);
}

TEST_F(SndBusesTest, GroupErrors) {
  const std::string sixtyFour(64, 'g');
  Groups(sixtyFour + ",1\n");
  EXPECT_EQ(SND_FindVolModGroup(sixtyFour.c_str()), 0);
  Q7_EXPECT_COM_ERROR(Groups(sixtyFour + "g,1\n"), ERR_DROP, "vol mod group name too long (max chars 64)");
  // The level is required, unlike the volume, where a blank cell falls back to its default.
  Q7_EXPECT_COM_ERROR(Groups("quiet,\n"), ERR_DROP, "A blank volume mod value was given in file [groups.def].");
  // 180 is the last count accepted; one row more is an error and not a silent cut.
  Groups(Rows("group", 180, ",1"));
  EXPECT_EQ(SND_GetVolModGroupCount(), 180);
  Q7_EXPECT_COM_ERROR(Groups(Rows("group", 181, ",1")), ERR_DROP,
                      "Too many volmod groups defined (max 180) in file [groups.def].");
}

TEST_F(SndBusesTest, TheShippedFilesLoadWithTheirSpecialNames) {
  const std::string buses = Source("content/main/sounddata/dspbuses.csv");
  const std::string groups = Source("content/main/sounddata/volumemodgroups.def");
  // Stops here if the file could not be read, as an empty text would make the checks below fail
  // for the wrong reason.
  ASSERT_FALSE(buses.empty());
  ASSERT_FALSE(groups.empty());
  Buses(buses);
  Groups(groups);
  EXPECT_GT(SND_GetDspBusCount(), 0);
  EXPECT_GE(SND_GetMusicBus(), 0);
  // Each special group has to be present in the shipped file; a renamed row would show up here as
  // -1.
  for (int i = 0; i < SND_SPECIAL_GROUP_COUNT; i++) {
    EXPECT_GE(SND_GetSpecialGroup(static_cast<SndSpecialGroup>(i)), 0) << i;
  }
}

TEST(SndSettingsTest, TheMasterVolumeAndDebugDisplayStartAtTheirDefaults) {
  // The settings are dvars, so the dvar system has to be up before they are registered.
  Dvar_Init();
  SND_RegisterSettings();
  const Dvar* volume = Dvar_FindByHash(SND_DVAR_VOLUME);
  ASSERT_NE(volume, nullptr);
  EXPECT_FLOAT_EQ(Dvar_GetFloat(volume), 1.0f);
  // The archive flag marks the volume as a setting to be saved with the configuration.
  EXPECT_TRUE(volume->flags & DVAR_ARCHIVE);
  EXPECT_FALSE(Dvar_GetBoolByHash(SND_DVAR_MUSIC_MUTED));
  EXPECT_STREQ(Dvar_GetStringByHash(0xA8F2EF42), "Off");
  Dvar_Shutdown();
}

}  // namespace
