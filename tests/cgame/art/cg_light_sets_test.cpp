// Light sets read from their tables, in either layout, and the blend that moves the values the
// renderer receives towards the active set.

#include "cgame/art/cg_light_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "bgame/bg_settings.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "sound/snd_play_fixture.h"

namespace {

// Feeds CSV text through the light-set parser and loader, then steps the blend through chosen
// frame times and reads the values it leaves. The first fixture prepares the settings, a database
// zone and a reset blend; the second builds on it with a known current record and a target set.
// Blend state and settings are shared by the whole process, so the order of set-up counts and
// changed settings are put back.
constexpr uint32_t kTonemapExposure = 0xA764D6B1;
constexpr uint32_t kSunFilterRadius = 0x96805472;
constexpr uint32_t kTonemapLock = 0x307544A6;

class CgLightSetsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    // The renderer settings the light sets default to, as the shared rules register them.
    BG_RegisterSharedSettings();
    DatabaseTest::SetUp();
    BeginZone(1, "mp_art", 0x4);
    // What a missing table reads as, as the code zone carries it.
    sndtest::AddStringTable("default\n", "mp/defaultStringTable.csv");
    CG_ResetLightSetBlend();
  }
  // Each table under a name of its own: the database keeps the first of a name.
  static const StringTable* Table(const std::string& csv, const char* name = nullptr) {
    // Static, so generated names stay unique across tests: t0.csv, then t1.csv. A deque keeps its
    // elements in place as it grows, so name pointers handed out earlier stay valid.
    static int s_count;
    static std::deque<std::string> s_names;
    if (!name) name = s_names.emplace_back("t" + std::to_string(s_count++) + ".csv").c_str();
    return sndtest::AddStringTable(csv, name);
  }
  // The default room is the full table size, not the length of the caller's array, so the CSV must
  // name no more sets than that array holds.
  static uint32_t Parse(const std::string& csv, LightSet* sets, int room = CG_MAX_LIGHT_SETS) {
    uint32_t count = 0;
    CG_ParseLightSetTable(Table(csv), room, sets, &count);
    return count;
  }
  static Dvar* Setting(uint32_t hash) { return Dvar_FindByHash(hash); }
  LightSet sets_[CG_MAX_LIGHT_SETS]{};
};

TEST_F(CgLightSetsTest, BothLayoutsReadTheSame) {
  LightSet rows[2], columns[2];
  ASSERT_EQ(Parse("name,tonemapexposure,TonemapExposure_Time,veil\nA,5,1.5,1\nB,6,-1,0\n", rows), 2u);
  ASSERT_EQ(Parse("name,A,B\ntonemapexposure,5,6\ntonemapexposure_time,1.5,-1\nveil,1,0\n", columns), 2u);
  // Compares whole records, including bytes after a name's terminator and any padding, which asks
  // more than equal fields.
  EXPECT_EQ(memcmp(rows, columns, sizeof(rows)), 0);
  EXPECT_STREQ(rows[1].name, "B");
  EXPECT_FLOAT_EQ(rows[0].tonemapexposure, 5.0f);
  EXPECT_TRUE(rows[0].veil);
}

// The second row's first cell, "veil", is also a field name, and that decides the layout:
// "tonemapexposure" becomes a set's name and 3 its veil value.
TEST_F(CgLightSetsTest, ASetNamedAsAColumnMakesARowFileReadTransposed) {
  LightSet set[2];
  // Read with the names down column 0: the "light sets" are the columns after it.
  ASSERT_EQ(Parse("name,tonemapexposure\nveil,3\n", set), 1u);
  EXPECT_STREQ(set[0].name, "tonemapexposure");
}

// Time cells are seconds stored as whole milliseconds: 1.5 gives 1500, while 0.0005 is half a
// millisecond and gives 0. The sign is kept because the blend treats negative times differently.
TEST_F(CgLightSetsTest, CellsAsTimesAndNumbers) {
  const struct {
    const char* cell;
    int32_t ms;
  } times[] = {{"0.0005", 0}, {"1.5", 1500}, {"-1", -1000}, {"2", 2000}, {"soon", 0}};
  for (const auto& c : times) {
    LightSet set;
    ASSERT_EQ(Parse(std::string("name,ssaopower,ssaopower_time\ns,x,") + c.cell + "\n", &set), 1u);
    EXPECT_EQ(set.ssaopower_time, c.ms) << c.cell;
    EXPECT_FLOAT_EQ(set.ssaopower, 0.0f) << "a cell that is no number reads 0";
  }
}

TEST_F(CgLightSetsTest, MissingColumnsTakeTheSettingsAsTheyStand) {
  Dvar* radius = Setting(kSunFilterRadius);
  const float before = Dvar_GetFloat(radius);
  // Changed before parsing, because the parser reads the setting at that moment to fill the absent
  // column.
  Dvar_SetFloat(radius, 7.0f);
  LightSet set;
  ASSERT_EQ(Parse("name,tonemapexposure\nonly,12\n", &set), 1u);
  EXPECT_FLOAT_EQ(set.tonemapexposure, 12.0f);
  EXPECT_FLOAT_EQ(set.sunfilterradius, 7.0f) << "the setting's current value";
  Dvar_SetFloat(radius, before);
  EXPECT_FLOAT_EQ(set.tessellationfactor, 60.0f) << "an absent setting's registered default";
  EXPECT_EQ(set.ssaomode, 3);
  EXPECT_EQ(set.sunfilterradius_time, 0);
  // The exposure column is present but its time column is not, so the time still falls back to 0.
  EXPECT_EQ(set.tonemapexposure_time, 0);
}

// The table holds 128 sets: 100 common ones leave room for 28 of the map's 40, m0 to m27, and m28
// is the first one dropped.
TEST_F(CgLightSetsTest, TheMapsSetsFillOnlyTheRoomTheCommonOnesLeave) {
  std::string common = "name\n", own = "name\n";
  for (int i = 0; i < 100; i++) common += "c" + std::to_string(i) + "\n";
  for (int i = 0; i < 40; i++) own += "m" + std::to_string(i) + "\n";
  Table(common, "maps/createart/common_lightsets_hdr.csv");
  Table(own, "maps/createart/mp_art_lightsets_hdr.csv");
  CG_LoadLightSets("mp_art");
  const CgLightSetTable* t = CG_GetLightSetTable();
  EXPECT_EQ(t->commonCount, 100u);
  EXPECT_EQ(t->count, 128u);
  EXPECT_STREQ(t->sets[100].name, "m0");
  EXPECT_STREQ(t->sets[127].name, "m27");
  EXPECT_EQ(CG_FindLightSet("m28"), CG_LIGHT_SET_NONE);
}

TEST_F(CgLightSetsTest, TheCommonSetOfANameComesFirst) {
  Table("name,veil\nshared,0\n", "maps/createart/common_lightsets_hdr.csv");
  Table("name,veil\nmine,1\nshared,1\n", "maps/createart/mp_art_lightsets_hdr.csv");
  CG_LoadLightSets("mp_art");
  EXPECT_EQ(CG_FindLightSet("shared"), 0);
  // Index 1 shows that the map's rows follow the single common set.
  EXPECT_EQ(CG_FindLightSet("mine"), 1);
  EXPECT_EQ(CG_FindLightSet("Mine"), CG_LIGHT_SET_NONE) << "names match exactly";
}

TEST_F(CgLightSetsTest, TablesOfFewerThanTwoRowsAddNothing) {
  LightSet set;
  EXPECT_EQ(Parse("name,veil\n", &set), 0u);
  Table("name\n", "maps/createart/common_lightsets_hdr.csv");
  // This map has no table of its own, so the one-row default table is read instead, and it too is
  // short of two rows.
  CG_LoadLightSets("mp_none");
  EXPECT_EQ(CG_GetLightSetTable()->count, 0u);
}

// The blend: a target set and the state's current record at the settings.
class CgLightSetBlendTest : public CgLightSetsTest {
 protected:
  // The base set-up must come first: it registers the settings both records are filled from.
  // Starting both from the same settings leaves just the fields assigned here to tell them apart.
  void SetUp() override {
    CgLightSetsTest::SetUp();
    state_ = CG_GetLightSetBlendState();
    CG_InitLightSetFromSettings(&state_->current);
    state_->current.tonemapexposure = 10.0f;
    state_->current.ssaopower = 1.0f;
    CG_InitLightSetFromSettings(&target_);
    target_.tonemapexposure = 20.0f;  // from 10
    target_.tonemapexposure_time = 2000;
    target_.ssaopower = 5.0f;  // from 1
    target_.ssaopower_time = -1000;
    target_.veil = true;
  }
  LightSetBlendState* state_ = nullptr;
  LightSet target_;
};

TEST_F(CgLightSetBlendTest, FieldsMoveInAStraightLineToTheirEndTimes) {
  // Gives the blend its clock before the set is chosen, so the 2000 ms run from 10000 to 12000. At
  // 10500 a quarter has passed: 10 + 10 * 0.25 = 12.5. The frame at 13000 checks that the value
  // does not overshoot.
  CG_UpdateLightSetBlend(0, state_, 10000);
  CG_SetLightSet(0, &target_);
  EXPECT_TRUE(state_->current.veil) << "switched at once";
  EXPECT_FLOAT_EQ(state_->current.tonemapexposure, 10.0f);
  const struct {
    int32_t time;
    float value;
  } frames[] = {{10500, 12.5f}, {11000, 15.0f}, {12000, 20.0f}, {13000, 20.0f}};
  for (const auto& f : frames) {
    CG_UpdateLightSetBlend(0, state_, f.time);
    EXPECT_NEAR(state_->current.tonemapexposure, f.value, 1e-4f) << f.time;
  }
  EXPECT_FLOAT_EQ(state_->current.ssaopower, 1.0f) << "a negative time keeps the field";
}

TEST_F(CgLightSetBlendTest, AnExplicitDurationMovesEveryField) {
  // The last argument, a duration of 0, overrides the set's own times, so one update finishes even
  // ssaopower, whose time of -1000 would otherwise hold it.
  CG_StartLightSetTransition(0, 0, 0, &target_, 0);
  CG_UpdateLightSetBlend(0, state_, 1);
  EXPECT_FLOAT_EQ(state_->current.ssaopower, 5.0f);
  EXPECT_FLOAT_EQ(state_->current.tonemapexposure, 20.0f);
}

TEST_F(CgLightSetBlendTest, TheActiveSetAgainChangesNothing) {
  CG_SetLightSet(0, &target_);
  // Used as a marker: a restarted transition would switch veil back to true at once.
  state_->current.veil = false;
  CG_StartLightSetTransition(0, 2, 0, &target_, 500);
  EXPECT_FALSE(state_->current.veil);
}

TEST_F(CgLightSetBlendTest, OnlyTheFourOcclusionModesSurvive) {
  target_.ssaomode = 7;
  CG_SetLightSet(0, &target_);
  EXPECT_EQ(state_->current.ssaomode, 0);
  // A second object, since handing over the active set again would change nothing.
  LightSet two = target_;
  two.ssaomode = 2;
  CG_SetLightSet(0, &two);
  EXPECT_EQ(state_->current.ssaomode, 2);
}

TEST_F(CgLightSetBlendTest, ForcingAnUnknownSetHoldsTheValues) {
  CG_SetLightSet(0, &target_);
  CG_UpdateLightSetBlend(0, state_, 500);
  // Taken in mid-fade, so a fade that went on running would show as a different value at 1500.
  const float held = state_->current.tonemapexposure;
  CG_ForceLightSet(0, "nowhere", 0);
  EXPECT_EQ(state_->activeSlot, 1);
  // The forced slot is active yet holds no set, which freezes the values; releasing it makes slot
  // 0 active again.
  EXPECT_EQ(state_->slots[1], nullptr);
  CG_UpdateLightSetBlend(0, state_, 1500);
  EXPECT_FLOAT_EQ(state_->current.tonemapexposure, held);
  CG_ReleaseForcedLightSet(0, 0);
  EXPECT_EQ(state_->activeSlot, 0);
}

TEST_F(CgLightSetBlendTest, WithoutASetTheValuesFollowUnlockedSettings) {
  Dvar* exposure = Setting(kTonemapExposure);
  Dvar* radius = Setting(kSunFilterRadius);
  Dvar* lock = Setting(kTonemapLock);
  ASSERT_TRUE(exposure && radius && lock);
  const float exposureBefore = Dvar_GetFloat(exposure), radiusBefore = Dvar_GetFloat(radius);
  const bool lockBefore = Dvar_GetBool(lock);
  Dvar_SetBool(lock, true);
  Dvar_SetFloat(exposure, 3.0f);
  Dvar_SetFloat(radius, 9.0f);
  // With no set chosen, an update takes the settings directly, without a fade. The lock holds back
  // the exposure, which stays at the fixture's 10, but not the radius.
  CG_UpdateLightSetBlend(0, state_, 100);
  EXPECT_FLOAT_EQ(state_->current.tonemapexposure, 10.0f) << "its group is locked";
  EXPECT_FLOAT_EQ(state_->current.sunfilterradius, 9.0f);
  Dvar_SetBool(lock, false);
  CG_UpdateLightSetBlend(0, state_, 200);
  EXPECT_FLOAT_EQ(state_->current.tonemapexposure, 3.0f);
  // The settings stay for the process's other tests: back as they were.
  Dvar_SetFloat(exposure, exposureBefore);
  Dvar_SetFloat(radius, radiusBefore);
  Dvar_SetBool(lock, lockBefore);
}

TEST_F(CgLightSetBlendTest, TheSceneGetsTheOcclusionValuesInItsOwnTerms) {
  state_->current.ssaominstrengthdepth = 10.0f;
  state_->current.ssaomaxstrengthdepth = 30.0f;
  state_->current.ssaowidth = 36.0f;
  state_->current.mdao = true;
  CgSceneLightSet scene{};
  CG_ApplyLightSetToScene(0, &scene, state_);
  EXPECT_FLOAT_EQ(scene.ssaoMinStrengthDepth, 10.0f);
  // The inverse of 30 - 10. With the maximum lowered to 5 the difference is -5, which is raised to
  // 0.001 and gives 1000, so the result is never negative or infinite.
  EXPECT_FLOAT_EQ(scene.ssaoInverseDepthRange, 0.05f);
  EXPECT_FLOAT_EQ(scene.ssaoWidth, 0.05f);
  EXPECT_EQ(scene.mdao, 2);
  state_->current.ssaomaxstrengthdepth = 5.0f;
  CG_ApplyLightSetToScene(0, &scene, state_);
  EXPECT_FLOAT_EQ(scene.ssaoInverseDepthRange, 1000.0f) << "the range is at least 0.001";
}

}  // namespace
