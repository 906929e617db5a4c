// The light-set fog of a local client: which light-set record the lighting state picks, what the
// retrieved-fog fade blends, and the fog record the renderer gets in slot 5.

#include "cgame/art/cg_light_set_fog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <string>

#include "bgame/bg_settings.h"
#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/cg_test_process.h"
#include "database/db_test_support.h"
#include "render/resources/r_fog_settings.h"
#include "sound/snd_play_fixture.h"

namespace {

// The map's vision-set fog records vision_0 .. vision_5, each with its own start distance and
// half distance, read from a createart fog script.
void LoadMapVisionFogs(int count) {
  std::string script = "main()\n{\n";
  for (int i = 0; i < count; i++) {
    script += "\tent = maps\\_utility::create_vision_set_fog( \"vision_" + std::to_string(i) + "\" );\n";
    script += "\tent.startDist = " + std::to_string(100 * i) + ";\n";
    script += "\tent.halfwayDist = " + std::to_string(1000 * (i + 1)) + ";\n";
  }
  script += "}\n";
  CG_ClearVisionSetFogs();
  CG_ParseCreateArtFog(script.c_str());
}

// Record 0 is the map's light set with two states, records 1 and 2; record 3 uses record 4's
// parameters; record 5 names a state record past the table.
class LightSetFogTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    LoadMapVisionFogs(kSets);
    ASSERT_EQ(CG_GetVisionSetFogTable()->count, static_cast<uint32_t>(kSets));
    std::memset(sets_, 0, sizeof(sets_));
    for (int i = 0; i < kSets; i++) {
      std::snprintf(sets_[i].name, sizeof(sets_[i].name), "vision_%d", i);
      sets_[i].paramsRecord = CG_LIGHT_SET_NONE;
      sets_[i].params.values[0] = static_cast<float>(i + 1);
      for (float& h : sets_[i].params.halfDistances) h = 100.0f * (i + 1);
    }
    sets_[0].stateCount = 2;
    sets_[0].states[0] = 1;
    sets_[0].states[1] = 2;
    sets_[3].paramsRecord = 4;
    sets_[5].stateCount = 1;
    sets_[5].states[0] = 200;
    ASSERT_TRUE(CG_SetLightSetFogTable(0, sets_, kSets));
    *CG_GetLightingStateTransition() = {};
    client_ = CG_GetLightSetFogClient(0);
    *client_ = {};
    // A finished fade: the light set's fog goes to the renderer as it is.
    client_->fade.startTime = 1;
    client_->fade.duration = 1;
    R_ResetFogSettings();
  }
  void TearDown() override {
    CG_SetLightSetFogTable(0, nullptr, 0);
    CG_ClearVisionSetFogs();
    DatabaseTest::TearDown();
  }
  // The values[0] of the parameters the renderer's record got (each set's own index + 1; 0 when
  // nothing was sent).
  float Sent() const { return R_GetFogSettingsSlot(2, CG_LIGHT_SET_FOG_SLOT)->values[0]; }
  static constexpr int kSets = 6;
  CgLightSet sets_[kSets];
  CgLightSetFogClient* client_ = nullptr;
};

TEST_F(LightSetFogTest, TheLightingStatePicksTheRecord) {
  struct Case {
    const char* name;
    CgLightingStateTransition transition;
    int32_t time;
    uint32_t lightSet;
    float want;
  };
  const Case cases[] = {
      {"no transition: the old state", {1, 0, 0, 0}, 500, 0, 2.0f},
      {"before the window: the old state", {1, 0, 1000, 2000}, 500, 0, 2.0f},
      {"past the end: the new state", {1, 0, 1000, 2000}, 2500, 0, 3.0f},
      {"past the end with a bad old index: the new state", {1, 7, 1000, 2000}, 2500, 0, 3.0f},
      {"halfway: the two states blended", {1, 0, 1000, 2000}, 1500, 0, 2.5f},
      {"halfway with a bad index: the new state's rule", {9, 0, 1000, 2000}, 1500, 0, 1.0f},
      {"a state past the count: the set itself", {0, 5, 0, 0}, 5, 0, 1.0f},
      {"a set without states is itself", {1, 0, 0, 0}, 5, 4, 5.0f},
      {"a named parameters record", {0, 0, 0, 0}, 5, 3, 5.0f},
      {"a state record past the table: the set itself", {0, 0, 0, 0}, 5, 5, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *CG_GetLightingStateTransition() = c.transition;
    R_ResetFogSettings();
    CG_ApplyLightSetFog(2, 0, c.lightSet, c.time);
    EXPECT_FLOAT_EQ(Sent(), c.want);
    EXPECT_FLOAT_EQ(client_->params.values[0], c.want);
  }
}

TEST_F(LightSetFogTest, TheRenderersRecordHoldsDensitiesAndColourBytes) {
  sets_[4].params.halfDistances[0] = 0.0f;
  sets_[4].params.halfDistances[1] = 1.0f;
  const float color[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  std::memcpy(sets_[4].params.fogColors[2], color, sizeof(color));
  CG_ApplyLightSetFog(2, 0, 4, 5);
  const AtmosFogSettings* r = R_GetFogSettingsSlot(2, CG_LIGHT_SET_FOG_SLOT);
  EXPECT_FLOAT_EQ(r->densities[0], CG_LN2 / 1.1920929e-7f) << "a zero half distance is clamped";
  EXPECT_FLOAT_EQ(r->densities[1], CG_LN2);
  EXPECT_FLOAT_EQ(r->densities[2], CG_LN2 / 500.0f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r->colors[2]);
  EXPECT_EQ(bytes[0], 0);    // blue
  EXPECT_EQ(bytes[1], 128);  // green
  EXPECT_EQ(bytes[2], 255);  // red
  EXPECT_EQ(bytes[3], 64);   // alpha
  EXPECT_STREQ(client_->output.name, "vision_4");
}

TEST_F(LightSetFogTest, TheRetrievedFogFadeBlendsTowardTheLightSet) {
  client_->fade.startTime = 1000;
  client_->fade.duration = 1000;
  for (int i = 0; i < 4; i++) client_->fade.fog.halfDistances[i] = 0.0f;
  client_->fade.fog.colors[0][0] = 255;
  std::strcpy(client_->current.name, "current");
  struct Case {
    const char* name;
    int32_t time;
    bool sent;
    float value;  // values[0] of the blend of the retrieved fog (0) and set 2 (3)
  };
  const Case cases[] = {
      {"not begun: the current vision, nothing sent", 500, false, 0.0f},
      {"halfway", 1500, true, 1.5f},
      {"done", 2500, true, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetFogSettings();
    CG_ApplyLightSetFog(2, 0, 2, c.time);
    const AtmosFogSettings* r = R_GetFogSettingsSlot(2, CG_LIGHT_SET_FOG_SLOT);
    EXPECT_EQ(r->factor != 1.0f || r->densities[0] != 0.0f, c.sent);
    if (c.sent) {
      EXPECT_FLOAT_EQ(r->values[0], c.value);
    } else {
      EXPECT_STREQ(client_->output.name, "current");
    }
  }
  // Halfway, the retrieved half distance h = 0 is first turned into ln 2 / max(h, eps).
  R_ResetFogSettings();
  CG_ApplyLightSetFog(2, 0, 2, 1500);
  const float retrieved = CG_LN2 / 1.1920929e-7f;
  EXPECT_FLOAT_EQ(client_->params.halfDistances[0], (retrieved + 300.0f) * 0.5f);
  EXPECT_FLOAT_EQ(client_->params.fogColors[0][0], 0.5f);
}

TEST_F(LightSetFogTest, TwoLightSetsBlendByTheirWeight) {
  CG_ApplyBlendedLightSetFog(2, 0, 3, 4, 0.25f, 5);
  EXPECT_FLOAT_EQ(Sent(), 5.0f) << "set 3 uses set 4's parameters";
  CG_ApplyBlendedLightSetFog(2, 0, 2, 4, 0.25f, 5);
  EXPECT_FLOAT_EQ(Sent(), 3.5f);
}

TEST_F(LightSetFogTest, ANameWithoutAVisionLeavesThePreviousOutput) {
  CG_ApplyLightSetFog(2, 0, 4, 5);
  sets_[2].name[0] = '\0';
  R_ResetFogSettings();
  CG_ApplyLightSetFog(2, 0, 2, 5);
  EXPECT_EQ(Sent(), 0.0f);
  EXPECT_STREQ(client_->output.name, "vision_4");
}

TEST_F(LightSetFogTest, OutOfRangeIndicesChangeNothing) {
  CG_ApplyLightSetFog(2, 0, kSets, 5);
  CG_ApplyLightSetFog(2, 0, CG_LIGHT_SET_NONE, 5);
  CG_ApplyLightSetFog(2, 7, 0, 5);
  EXPECT_EQ(Sent(), 0.0f);
  EXPECT_FALSE(CG_SetLightSetFogTable(0, sets_, CG_MAX_LIGHT_SETS + 1));
}

}  // namespace

namespace {

// A lighting-state change fades the map's vision-set fog of the old state into the new state's:
// the output vision at each point of the window, as the two records blend.
TEST_F(LightSetFogTest, ALightingStateChangeFadesBetweenTheTwoVisionSetFogs) {
  struct Case {
    const char* name;
    int32_t time;
    const char* vision;  // the output's name ("__blend" while the two are mixed)
    float startdist;     // state records 1 (100) and 2 (200), eased (3 - 2t) t^2
    float halfwaydist;   // 2000 and 3000
  };
  const Case cases[] = {
      {"before the window", 500, "vision_1", 100.0f, 2000.0f},
      {"a quarter through", 1250, "__blend", 115.625f, 2156.25f},
      {"halfway", 1500, "__blend", 150.0f, 2500.0f},
      {"past the end", 2500, "vision_2", 200.0f, 3000.0f},
  };
  *CG_GetLightingStateTransition() = {1, 0, 1000, 2000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CG_ApplyLightSetFog(2, 0, 0, c.time);
    EXPECT_STREQ(client_->output.name, c.vision);
    EXPECT_FLOAT_EQ(client_->output.startdist, c.startdist);
    EXPECT_FLOAT_EQ(client_->output.halfwaydist, c.halfwaydist);
  }
}

TEST_F(LightSetFogTest, AVisionIsFoundByNameInAnyLetterCaseAndOnlyAmongTheMapsRecords) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"vision_3", true},
      {"VISION_3", true},
      {"vision_9", false},
      {"", false},
      {"a name longer than any record's name, sixty-four characters or more", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgVisionFog out = {};
    out.startdist = -1.0f;
    EXPECT_EQ(CG_LoadVisionFog(nullptr, c.name, 0, &out), c.found);
    EXPECT_FLOAT_EQ(out.startdist, c.found ? 300.0f : -1.0f) << "a failed load leaves the record";
    EXPECT_EQ(VisionSetFog_FindIndex(c.name), c.found ? 3 : -1);
  }
  // A light set naming no record of this map's sends nothing and keeps the last output.
  CG_ApplyLightSetFog(2, 0, 4, 5);
  CG_ClearVisionSetFogs();
  R_ResetFogSettings();
  CG_ApplyLightSetFog(2, 0, 2, 5);
  EXPECT_EQ(Sent(), 0.0f);
  EXPECT_STREQ(client_->output.name, "vision_4");
}

}  // namespace

namespace {

// The map's own light sets and fog script, as a map load reads them: "room" and "hall" name
// vision-set fogs of the map, "bare" names none; "hall" moves its exposure over 2 s.
class MapLightSetFogTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    BG_RegisterSharedSettings();
    DatabaseTest::SetUp();
    BeginZone(1, "mp_art", 0x4);
    sndtest::AddStringTable("default\n", "mp/defaultStringTable.csv");
    sndtest::AddStringTable("name\n", "maps/createart/common_lightsets_hdr.csv");
    sndtest::AddStringTable("name,tonemapexposure,tonemapexposure_time\nroom,10,0\nhall,8,2\nbare,9,0\n",
                            "maps/createart/mp_art_lightsets_hdr.csv");
    CG_ClearVisionSetFogs();
    CG_ParseCreateArtFog(
        "main()\n{\n"
        "\tent = maps\\mp\\_art::create_vision_set_fog( \"room\" );\n"
        "\tent.halfwayDist = 1000;\n\tent.startDist = 64;\n\tent.red = 1;\n\tent.green = 0.5;\n"
        "\tent.blue = 0.25;\n\tent.HDRColorIntensity = 1;\n\tent.maxOpacity = 0.5;\n"
        "\tent.heightFogEnabled = 1;\n\tent.heightFogBaseHeight = 0;\n\tent.heightFogHalfPlaneDistance = 250;\n"
        "\tent = maps\\mp\\_art::create_vision_set_fog( \"hall\" );\n"
        "\tent.halfwayDist = 3000;\n"
        "}\n");
    ASSERT_EQ(CG_GetVisionSetFogTable()->count, 2u);
    CG_ResetLightSetBlend();
    CG_LoadLightSets("mp_art");
    ASSERT_EQ(CG_GetLightSetTable()->count, 3u);
    CG_LoadLightSetFogRecords(0);
    *CG_GetLightingStateTransition() = {};
    *CG_GetLightSetFogClient(0) = {};
    // A finished fade: the light set's fog goes to the renderer as it is.
    CG_GetLightSetFogClient(0)->fade.startTime = 1;
    CG_GetLightSetFogClient(0)->fade.duration = 1;
    R_ResetFogSettings();
  }
  void TearDown() override {
    CG_SetLightSetFogTable(0, nullptr, 0);
    CG_ClearVisionSetFogs();
    CG_ResetLightSetBlend();
    DatabaseTest::TearDown();
  }
  static const LightSet* Set(const char* name) { return &CG_GetLightSetTable()->sets[CG_FindLightSet(name)]; }
  // One frame of the client game: the light-set blend, then its fog.
  static void Frame(int32_t time) {
    CG_UpdateLightSetBlend(0, CG_GetLightSetBlendState(), time);
    CG_UpdateLightSetFog(0, time);
  }
  static float Density() { return R_GetFogSettingsSlot(0, CG_LIGHT_SET_FOG_SLOT)->densities[0]; }
};

TEST_F(MapLightSetFogTest, EachLightSetHasAFogRecordOfItsVisionSetFog) {
  const CgLightSetFogTable t = CG_GetLightSetFogTable(0);
  ASSERT_EQ(t.count, 3u);
  const CgLightSet& room = t.sets[0];
  EXPECT_STREQ(room.name, "room");
  EXPECT_EQ(room.paramsRecord, CG_LIGHT_SET_NONE);
  EXPECT_EQ(room.stateCount, 0);
  EXPECT_FLOAT_EQ(room.params.halfDistances[0], 1000.0f);
  EXPECT_FLOAT_EQ(room.params.halfDistances[1], 250.0f);
  const float color[4] = {1.0f, 0.5f, 0.25f, 0.5f};
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(room.params.fogColors[0][k], color[k]) << k;
  EXPECT_FLOAT_EQ(room.params.values[0], 64.0f);
  const CgLightSet& bare = t.sets[2];
  EXPECT_STREQ(bare.name, "bare");
  EXPECT_EQ(bare.params.halfDistances[0], 0.0f) << "no fog of its name";
}

TEST_F(MapLightSetFogTest, TheActiveLightSetsFogReachesSlotFiveAndBlendsThroughATransition) {
  Frame(1000);
  Frame(1016);
  EXPECT_EQ(Density(), 0.0f) << "no light set yet: nothing sent";
  CG_SetLightSet(0, Set("room"));
  Frame(1032);
  EXPECT_FLOAT_EQ(Density(), CG_LN2 / 1000.0f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&R_GetFogSettingsSlot(0, CG_LIGHT_SET_FOG_SLOT)->colors[0]);
  EXPECT_EQ(bytes[0], 64);   // blue 0.25
  EXPECT_EQ(bytes[1], 128);  // green 0.5
  EXPECT_EQ(bytes[2], 255);  // red 1
  EXPECT_EQ(bytes[3], 128);  // the fog's greatest opacity 0.5
  EXPECT_STREQ(CG_GetLightSetFogClient(0)->output.name, "room");
  // "hall" over its 2 s, started at the blend's last frame (1032).
  CG_SetLightSet(0, Set("hall"));
  const struct {
    int32_t time;
    float halfDistance;
    const char* vision;
  } frames[] = {{2032, 2000.0f, "__blend"}, {2532, 2500.0f, "__blend"}, {3032, 3000.0f, "hall"}, {4000, 3000.0f, "hall"}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.time);
    Frame(f.time);
    EXPECT_FLOAT_EQ(Density(), CG_LN2 / f.halfDistance);
    EXPECT_STREQ(CG_GetLightSetFogClient(0)->output.name, f.vision);
  }
  // A set without a vision-set fog leaves the last fog; so does a forced set the map lacks.
  CG_SetLightSet(0, Set("bare"));
  Frame(4100);
  CG_ForceLightSet(0, "nowhere", 0);
  Frame(4200);
  EXPECT_FLOAT_EQ(Density(), CG_LN2 / 3000.0f);
  EXPECT_STREQ(CG_GetLightSetFogClient(0)->output.name, "hall");
  // A record from outside the map's table is no light set of its fog.
  CG_ReleaseForcedLightSet(0, 0);
  LightSet outsider = *Set("room");
  CG_SetLightSet(0, &outsider);
  Frame(4300);
  EXPECT_FLOAT_EQ(Density(), CG_LN2 / 3000.0f);
}

TEST_F(MapLightSetFogTest, TheServersLightingStateIsTakenAtOnceAndNeverReadsPastTheStates) {
  CG_SetLightSet(0, Set("room"));
  const struct {
    int32_t state;
    CgLightingStateTransition want;
  } cases[] = {{0, {0, 0, 0, 0}}, {3, {3, 3, 0, 0}}, {-1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    R_ResetFogSettings();
    CG_SetLightingState(c.state);
    const CgLightingStateTransition& t = *CG_GetLightingStateTransition();
    EXPECT_EQ(t.newState, c.want.newState);
    EXPECT_EQ(t.oldState, c.want.oldState);
    EXPECT_EQ(t.endTime, 0);
    Frame(2000);
    EXPECT_FLOAT_EQ(Density(), CG_LN2 / 1000.0f) << "a state past the set's states: the set itself";
  }
  // The same state again leaves a running window as it is.
  *CG_GetLightingStateTransition() = {2, 1, 1000, 2000};
  CG_SetLightingState(2);
  EXPECT_EQ(CG_GetLightingStateTransition()->endTime, 2000);
}

}  // namespace
