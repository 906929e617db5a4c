// The map's sound tables as a sound system reads them, and the zone switching that hands their
// records to the sound system as the listener moves.

#include "cgame/art/cg_sound_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cgame/entities/cg_sound_fixture.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_helpers.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice.h"

namespace {

// Loads sound tables from CSV text, checks the records and index ranges they produce, then moves a
// listener between zones and reads the effect back from the sound system. The base fixture adds
// the tables to the database before loading them into one shared table state, while the names go
// to a buffer the fixture owns. The zone fixture adds ambient sounds and three zones, and marks
// every zone pair as unapplied so that the first change takes effect.
class CgSoundTablesTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    CG_ClearSoundTables();
  }
  void TearDown() override {
    CG_ClearSoundTables();
    CgSoundTest::TearDown();
  }
  // An empty string adds no table, which is how a test covers a map lacking that file. Tables must
  // be added before the load, which finds them by names built from the map's.
  void Load(const std::string& defaults, const std::string& map) {
    if (!defaults.empty()) sndtest::AddStringTable(defaults, "soundtables/mp_defaults.csv");
    if (!map.empty()) sndtest::AddStringTable(map, "soundtables/mp_art.csv");
    CG_LoadSoundTables("mp_art", names_.data());
  }
  // The buffer is a flat run of fixed-size cells. Reverb names start at cell 0, while filter names
  // need CG_SOUND_FILTER_NAMES added to their index.
  const char* Name(int index) const { return names_.data() + index * CG_SOUND_NAME_SIZE; }
  static const CgSoundTables& T() { return *CG_GetSoundTables(); }
  // Returns the first zone of that exact name, or -1, which must not be used as an index.
  static int ZoneNamed(const char* name) {
    for (uint32_t i = 0; i < T().zoneCount; i++)
      if (!strcmp(T().zones[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  std::vector<char> names_ = std::vector<char>(CG_SOUND_NAME_BUFFER_SIZE);
};

TEST_F(CgSoundTablesTest, TheDefaultsTableComesFirstSoItsDefaultZoneWins) {
  Load("reverb_names\nhall,big_hall,1,0.5,1.5\nzone_names\ndefault,,,,,hall\n",
       "reverb_names\ncave,cave_preset,0.8,0.2,0\nzone_names\ndefault,,,,,cave\ntunnel,,,,,nothing\n");
  // Both zones named "default" are kept, the defaults' at 0 and the map's at 1, followed by
  // "tunnel" at 2.
  ASSERT_EQ(T().zoneCount, 3u);
  EXPECT_EQ(T().mapSoundZoneIndex, 0u) << "the defaults' zone named \"default\"";
  EXPECT_EQ(T().zones[0].reverbIndex, 0);
  EXPECT_EQ(T().zones[1].reverbIndex, 1);
  EXPECT_EQ(T().zones[2].reverbIndex, CG_SOUND_RECORD_NONE) << "an unknown reverb, and none named \"default\"";
  EXPECT_STREQ(T().reverbs[0].preset, "big_hall");
  // The last reverb cell is a fade in seconds, 1.5 here, stored as milliseconds; the two cells
  // before it are the dry and wet levels.
  EXPECT_EQ(T().reverbs[0].fadeMs, 1500);
  EXPECT_FLOAT_EQ(T().reverbs[1].dryLevel, 0.8f);
  EXPECT_FLOAT_EQ(T().reverbs[1].wetLevel, 0.2f);
}

TEST_F(CgSoundTablesTest, AZoneNamedAsTheMapIsTheMapsZone) {
  Load("", "zone_names\ndefault\nmp_art\n");
  // The map's own name wins over "default" even though "default" comes first.
  EXPECT_EQ(T().mapSoundZoneIndex, 1u);
  CG_LoadSoundTables("mp_elsewhere", names_.data());
  EXPECT_EQ(T().zoneCount, 0u);
  EXPECT_EQ(T().mapSoundZoneIndex, CG_SOUND_ZONE_NONE) << "no tables, no zone";
}

TEST_F(CgSoundTablesTest, HeadersIgnoreCaseButSectionEndsDoNot) {
  // "Zone_Names" is not an exact section word, so it does not end the reverb section and becomes
  // reverb 1, with preset "b".
  Load("", "REVERB_Names\nroom,a,1,1,0\nZone_Names,b,1,1,0\nzone_names\nz,,,,,room\n");
  ASSERT_EQ(T().reverbCount, 2u) << "inside the section the capitalised word is a data row";
  EXPECT_STREQ(Name(1), "Zone_Names");
  // The second pass starts a zone section at the capitalised header too.
  EXPECT_NE(ZoneNamed("z"), -1);
}

TEST_F(CgSoundTablesTest, FilterAndOcclusionRowsWithoutABus) {
  // Filter cells run name, bus, type, frequency, gain, Q; occlusion rows put the frequency before
  // the type. Rows b and c are skipped for their bus, so d becomes filter 1. The empty bus of o2
  // stops the occlusion section, so o3 is not read although its bus is valid.
  Load("",
       "filter_names\n"
       "a,fx,lowpass,2000,1,0.5\n"
       "b,,lowpass,1,1,1\n"
       "c,nobus,bell,1,1,1\n"
       "d,one,HighShelf,4000,-3,0.7\n"
       "occlusion_names\n"
       "o1,fx,500,lowpass,1,2\n"
       "o2,,1,lowpass,1,1\n"
       "o3,fx,1,lowpass,1,1\n");
  ASSERT_EQ(T().filterCount, 2u) << "an empty or unknown bus skips only its row";
  EXPECT_STREQ(Name(CG_SOUND_FILTER_NAMES + 1), "d") << "the skipped rows' name slot is reused";
  EXPECT_EQ(T().filters[1].bus, 1u);
  EXPECT_EQ(T().filters[1].type, 3u);
  // Columns 3, 4 and 5: frequency, gain and Q, as the sound system reads its filter modes.
  EXPECT_FLOAT_EQ(T().filters[1].frequency, 4000.0f);
  EXPECT_FLOAT_EQ(T().filters[1].gain, -3.0f);
  EXPECT_FLOAT_EQ(T().filters[1].q, 0.7f);
  EXPECT_EQ(T().occlusionCount, 1u) << "an empty occlusion bus ends the section";
  EXPECT_FLOAT_EQ(T().occlusions[0].frequency, 500.0f);
}

TEST_F(CgSoundTablesTest, ChainsAreRunsOfOneName) {
  // Filter rows 0 to 2 form the run "chain", row 3 breaks it and row 4 repeats the name. Rows with
  // missing trailing cells still count, which gives five filters.
  Load("",
       "filter_names\nchain,fx,lowpass\nchain,fx,bell\nchain,fx,bandpass\nother,fx\nchain,fx\n"
       "occlusion_names\ndefault,fx,1,lowpass\ndefault,fx,2,lowpass\n"
       "zone_names,unused,ambient,group,context,reverb,filter,occlusion\nz,,,,,,chain\nbare\n");
  ASSERT_EQ(T().filterCount, 5u);
  ASSERT_NE(ZoneNamed("z"), -1);
  const SoundZone& z = T().zones[ZoneNamed("z")];
  EXPECT_EQ(z.filterFirst, 0);
  // The end is one past the last row, so the range 0 to 3 covers rows 0, 1 and 2.
  EXPECT_EQ(z.filterEnd, 3) << "the fourth row of the name further down is not in the chain";
  const SoundZone& bare = T().zones[ZoneNamed("bare")];
  EXPECT_EQ(bare.filterFirst, CG_SOUND_RECORD_NONE);
  EXPECT_EQ(bare.occlusionFirst, 0) << "no occlusion name takes the rows named \"default\"";
  EXPECT_EQ(bare.occlusionEnd, 2);
  EXPECT_EQ(bare.reverbIndex, CG_SOUND_RECORD_NONE);
}

// The client game's shutdown lets the tables go for the first local client: the script strings
// of their zones lose the tables' references.
TEST_F(CgSoundTablesTest, ShuttingTheTablesDownReleasesTheirScriptStrings) {
  struct Case {
    int localClient;
    bool released;
  };
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    Load("", "zone_names\nz,,,q7_tables_group,q7_tables_context\n");
    ASSERT_EQ(T().zoneCount, 1u);
    // Read before the shutdown, which may empty the zone records that hold these ids.
    const uint32_t context = T().zones[0].soundContext;
    const uint32_t group = T().zones[0].volumeModGroup;
    ASSERT_NE(context, 0u);
    ASSERT_NE(group, 0u);
    const int contextRefs = SL_GetRefCount(context);
    const int groupRefs = SL_GetRefCount(group);
    SND_ShutdownSoundTables(c.localClient);
    // Looks the string up again by its text, because losing the last reference may remove it; a
    // string that is gone counts as 0 references.
    const auto refs = [](const char* text) {
      const uint32_t id = SL_FindString(text);
      return id ? SL_GetRefCount(id) : 0;
    };
    const int lost = c.released ? 1 : 0;
    EXPECT_EQ(T().zoneCount, c.released ? 0u : 1u) << c.localClient;
    EXPECT_EQ(refs("q7_tables_context"), contextRefs - lost) << c.localClient;
    EXPECT_EQ(refs("q7_tables_group"), groupRefs - lost) << c.localClient;
    // Needed after the round for client 1, whose shutdown leaves the tables loaded.
    CG_ClearSoundTables();
  }
}

TEST_F(CgSoundTablesTest, EmptyFirstCellsOutsideSectionsArePassed) {
  // A row with an empty first cell is passed over inside a section too: it does not end the
  // section, so "q" still becomes the second reverb.
  Load("", ",stray\n,\nreverb_names\nr,p,1,1,0\n,inside\nq,p,1,1,0\nzone_names\nz\n");
  EXPECT_EQ(T().reverbCount, 2u);
  EXPECT_EQ(T().zoneCount, 1u);
}

TEST(CgSoundTableSections, WordsAreExact) {
  const struct {
    const char* cell;
    bool section;
  } cases[] = {{"filter_names", true}, {"END_OF_FILE", true}, {"adsr_zone_npc", true},
               {"end_of_file", false}, {"Filter_names", false}, {"zone", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(CG_IsSoundTableSection(c.cell), c.section) << c.cell;
}

// Zones X (reverb, filter chain, ambient), Y (its own of each) and Z (none).
class CgSoundZonesTest : public CgSoundTablesTest {
 protected:
  void SetUp() override {
    CgSoundTablesTest::SetUp();
    SndAlias& x = Alias("amb_x", SND_ALIAS_2D);
    List("amb_x", &x, 1);
    SndAlias& y = Alias("amb_y", SND_ALIAS_2D);
    List("amb_y", &y, 1);
    Load("",
         "reverb_names\nrx,preset_x,0.5,0.25,0\nry,preset_y,1,1,0\n"
         "filter_names\nfx_chain,oldest,lowpass,2000,1,0.5\nfy_chain,quiet,bell,500,1,1\n"
         "zone_names\nX,,amb_x,,,rx,fx_chain\nY,,amb_y,,,ry,fy_chain\nZ\n");
    // The pairs outlive a test, and a pair equal to the stored one does nothing, so a leftover
    // pair could suppress a test's first change.
    for (auto& pair : CG_GetSoundZonePairs(0)->pairs) pair[0] = pair[1] = CG_SOUND_ZONE_UNAPPLIED;
  }
  static const SndReverbLevel& Level(int i) { return g_snd.reverbLevels[i]; }
  // A bus without a filter record counts as off.
  static bool FilterOn(int bus) {
    const SndFilterParams* f = SND_GetBusFilter(bus, 0, 1);
    return f && f->enabled;
  }
  int X() const { return ZoneNamed("X"); }
  int Y() const { return ZoneNamed("Y"); }
  int Z() const { return ZoneNamed("Z"); }
};

TEST_F(CgSoundZonesTest, InsideAZoneItsPartsApply) {
  // The same zone given twice means the listener is fully inside it. X's filter sits on bus 2 and
  // Y's on bus 3, so the two checks tell the zones' chains apart.
  CG_SetSoundZones(0, X(), X(), CG_SOUND_ZONE_ALL);
  EXPECT_TRUE(SND_IsReverbLevelActive(CG_SOUND_ZONE_REVERB_LEVEL));
  EXPECT_STREQ(Level(1).name, "preset_x");
  EXPECT_FLOAT_EQ(Level(1).dryTarget, 0.5f);
  EXPECT_TRUE(FilterOn(2));
  EXPECT_FALSE(FilterOn(3));
  EXPECT_TRUE(SND_IsMusicPlaying("amb_x"));
}

TEST_F(CgSoundZonesTest, TheBorderFromInsideKeepsTheZonesParts) {
  CG_SetSoundZones(0, X(), X(), CG_SOUND_ZONE_ALL);
  // A pair of two different zones stands for the border: coming from X, nothing of Y starts until
  // the pair becomes Y, Y.
  CG_SetSoundZones(0, X(), Y(), CG_SOUND_ZONE_ALL);
  EXPECT_STREQ(Level(1).name, "preset_x");
  EXPECT_TRUE(SND_IsReverbLevelActive(1));
  EXPECT_TRUE(FilterOn(2));
  EXPECT_FALSE(FilterOn(3));
  EXPECT_TRUE(SND_IsMusicPlaying("amb_x"));
  EXPECT_FALSE(SND_IsMusicPlaying("amb_y"));
  // Into Y at last: its parts replace X's.
  CG_SetSoundZones(0, Y(), Y(), CG_SOUND_ZONE_ALL);
  EXPECT_STREQ(Level(1).name, "preset_y");
  EXPECT_FALSE(FilterOn(2));
  EXPECT_TRUE(FilterOn(3));
  EXPECT_TRUE(SND_IsMusicPlaying("amb_y"));
}

TEST_F(CgSoundZonesTest, TheSamePairAgainDoesNothing) {
  CG_SetSoundZones(0, X(), X(), CG_SOUND_ZONE_ALL);
  // Switches the reverb and filter off behind the zone code's back, so reapplying the pair would
  // be seen as both coming on again.
  SND_DeactivateReverb(1, 0);
  SND_DisableBusFilterAlternative(0);
  CG_SetSoundZones(0, X(), X(), CG_SOUND_ZONE_ALL);
  EXPECT_FALSE(SND_IsReverbLevelActive(1));
  EXPECT_FALSE(FilterOn(2));
  // Only the categories asked for act.
  CG_SetSoundZones(0, Y(), Y(), CG_SOUND_ZONE_REVERB);
  EXPECT_STREQ(Level(1).name, "preset_y");
  EXPECT_FALSE(FilterOn(3));
  EXPECT_TRUE(SND_IsMusicPlaying("amb_x"));
}

TEST_F(CgSoundZonesTest, AZoneWithoutReverbFadesTheZoneReverbOutOverOneSecond) {
  g_snd.reverbLevels[0].dryTarget = 1.0f;
  CG_SetSoundZones(0, X(), X(), CG_SOUND_ZONE_REVERB);
  // The reverb of X has a fade of 0, so this short step is enough to reach its dry level of 0.5.
  SND_UpdateReverbLevels(10.0f);
  ASSERT_FLOAT_EQ(Level(1).dryCurrent, 0.5f);
  CG_SetSoundZones(0, Z(), Z(), CG_SOUND_ZONE_ALL);
  EXPECT_FALSE(SND_IsReverbLevelActive(1));
  EXPECT_EQ(g_snd.currentReverbLevel, 0);
  SND_UpdateReverbLevels(500.0f);
  // Level 0 takes over from the zone's 0.5 and heads for 1.0 over 1000 ms: 500 ms covers half the
  // gap, giving 0.75.
  EXPECT_NEAR(Level(0).dryCurrent, 0.75f, 1e-4f);
  SND_UpdateReverbLevels(500.0f);
  EXPECT_NEAR(Level(0).dryCurrent, 1.0f, 1e-4f);
  EXPECT_FALSE(SND_IsMusicPlaying("amb_x")) << "no ambient in Z";
}

TEST_F(CgSoundZonesTest, NegativeZonesAreIgnored) {
  CG_SetSoundZones(0, -1, X(), CG_SOUND_ZONE_ALL);
  EXPECT_FALSE(SND_IsReverbLevelActive(1));
  // The rejected pair is not stored either, so a later valid pair still counts as a change.
  EXPECT_EQ(CG_GetSoundZonePairs(0)->pairs[0][0], CG_SOUND_ZONE_UNAPPLIED);
}

}  // namespace
