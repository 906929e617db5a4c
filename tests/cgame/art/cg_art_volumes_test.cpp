// The art volumes around the view: the fog, light set and sound zones they choose each frame,
// the crossfade between zones, the blend of two zones' settings, and the water tables with the
// view leaving the water.

#include "cgame/art/cg_art_volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cg_art_fixture.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_servercmds.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/view/cg_view.h"
#include "core/config/cmd_tokenizer.h"
#include "render/frontend/r_fog.h"
#include "sound/env/snd_context.h"
#include "sound/env/snd_filters.h"
#include "sound/env/snd_movement.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_helpers.h"
#include "sound/snd_slots.h"
#include "sound/snd_system.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

// Drives the art update over maps that each test builds. A test loads a map, places the view, and
// reads the outcome from the frame state and fog slot 0. Both are shared state, which some tests
// also write to begin from a chosen situation.
class CgArtVolumesTest : public q7test::CgArtTest {
 protected:
  // The zones are paired on purpose. mp_art and zone_b share the ambience amb_x but differ in
  // occlusion; mp_art and zone_a differ in both. The two occlusion rows act on different buses,
  // oldest and quiet, so a test can tell from the bus which zone's row is in force.
  std::string SoundTable() const override {
    return "reverb_names\nroom,room_preset,0.5,0.5,0\nyard,yard_preset,1,1,0\n"
           "occlusion_names\nocc_a,oldest,1000,lowpass,0,0.5\nocc_b,quiet,2000,lowpass,0,0.5\n"
           "zone_names\nmp_art,,amb_x,,,room,,occ_a\nzone_a,,amb_y,,,yard,,occ_b\nzone_b,,amb_x,,,,,occ_b\n";
  }
  // The ambience aliases are made here, before a test loads its map, because loading enters the
  // map's own zone at once. The clock stands at 1000 ms, so a two-second change ends at 3000. A
  // frame time of 0 keeps crossfades still until a test gives them time.
  void SetUp() override {
    CgArtTest::SetUp();
    SndAlias& x = Alias("amb_x", SND_ALIAS_2D);
    List("amb_x", &x, 1);
    SndAlias& y = Alias("amb_y", SND_ALIAS_2D);
    List("amb_y", &y, 1);
    cgameGlob[0].time = 1000;
    CG_GetActiveFrameState(0)->frameTime = 0;
  }
  // An empty map takes the place of the test's own before the base class clears the sound tables,
  // so no art volumes stay installed with zones that are gone.
  void TearDown() override {
    CmMapBuilder bare;
    CmInstall(&bare);
    CgArtTest::TearDown();
  }
  // Installs the map and loads its art, as the client game's start does.
  // A map without art volumes reads no sound tables: one without a shape stands by.
  void Load(CmMapBuilder* map) {
    if (map->artVolumes.empty()) map->AddArtVolume(nullptr, nullptr, nullptr, nullptr);
    Install(map);
    CG_LoadMapArt(0);
  }
  // Moves the player position of the scene and runs one art update there. The clock does not
  // advance by itself: a test that needs time to pass sets the game time or the frame time before
  // calling this.
  static void View(float x, float y, float z) {
    float* p = CG_GetViewState(0)->scene.playerPosition;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    CG_UpdateArtVolumes(0);
  }
  // Compares with case, unlike the lookup behind the zone commands, so tests must spell a name as
  // the table does. An unknown name gives the none value, which a test could mistake for a zone
  // index.
  static uint32_t Zone(const char* name) {
    const CgSoundTables* t = CG_GetSoundTables();
    for (uint32_t i = 0; i < t->zoneCount; i++)
      if (!strcmp(t->zones[i].name, name)) return i;
    return CG_SOUND_ZONE_NONE;
  }
  static CgArtFrameState& F() { return *CG_GetArtFrameState(0); }
  static const CgFogSlot& Slot0() { return CG_GetFogSlots(0)->slots[0]; }
};

// The sound context at a point is that of the first zone volume holding it whose zone names a
// context; an entity's sounds pick their candidate by it.
class CgSoundContextVolumeTest : public CgArtVolumesTest {
 protected:
  // Three zones name a context, in the fifth column. The one for cellar has no asset behind it,
  // while mp_art and plain leave the column out, so both ways of having no context are covered.
  std::string SoundTable() const override {
    return "zone_names\nmp_art\nplain\nhall,,,,indoor\nyard,,,,outdoor\ncellar,,,,no_such_context\n";
  }
  // Both context assets are registered before the sound contexts are initialised, and before a
  // test loads the map whose zones name them.
  void SetUp() override {
    CgArtVolumesTest::SetUp();
    for (SndContext* c : {&indoor_, &outdoor_}) {
      XAssetHeader slot = c;
      DB_AddXAsset(ASSET_TYPE_SNDCONTEXT, &slot);
    }
    SND_InitSoundContexts();
  }
  SndContext indoor_{"indoor", {}};
  SndContext outdoor_{"outdoor", {}};
};

TEST_F(CgSoundContextVolumeTest, TheFirstZoneVolumeWithAContextGivesItAndEntitiesHearIt) {
  CmMapBuilder map;
  map.AddArtVolume(nullptr, nullptr, "plain", nullptr);
  map.AddArtBox(0, 0, 0, 50, 50, 50);
  // The hall spans x from 150 to 250 and lies wholly inside the yard, which spans 50 to 350. At
  // 200 both hold the point and the hall wins by coming first; at 320 the yard alone is left.
  map.AddArtVolume(nullptr, nullptr, "hall", nullptr);
  map.AddArtBox(200, 0, 0, 50, 50, 50);
  map.AddArtVolume(nullptr, nullptr, "yard", nullptr);
  map.AddArtBox(200, 0, 0, 150, 150, 150);
  map.AddArtVolume(nullptr, nullptr, "cellar", nullptr);
  map.AddArtBox(-200, 0, 0, 50, 50, 50);
  Load(&map);
  SndContext* indoor = SND_FindSoundContext("indoor");
  SndContext* outdoor = SND_FindSoundContext("outdoor");
  ASSERT_NE(indoor, nullptr);
  const struct {
    const char* what;
    float p[3];
    const SndContext* context;
  } cases[] = {
      {"a zone without a context", {0, 0, 0}, nullptr},
      {"the first of two volumes", {200, 0, 0}, indoor},
      {"only the outer volume", {320, 0, 0}, outdoor},
      {"a context no asset has", {-200, 0, 0}, nullptr},
      {"outside every volume", {0, 0, 500}, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(CG_GetSoundContextAtPoint(c.p), c.context) << c.what;

  // A list of a context-free candidate and one for indoors, played on entity 12.
  SndAlias aliases[2] = {Alias("door", SND_ALIAS_CONTEXTUAL), Alias("door")};
  // The first alias has no context and serves as the fallback; the second is meant for indoors.
  // Each has a variant range of its own, so the context decides between them and chance has no
  // part.
  aliases[1].context = indoor;
  SndAliasVariantRange ranges[2] = {{0, 1}, {1, 1}};
  SndAliasList* list = List("door", aliases, 2);
  list->variantRanges = ranges;
  list->variantRangeCount = 2;
  ClientEntity& e = g_cgEntities[0][12];
  e.lerpOrigin[0] = 200.0f;
  EXPECT_EQ(SND_PickSoundAlias(list, 12), &aliases[1]) << "in the hall";
  // The entity has left the hall for the plain zone, which has no context, but its cached context
  // is still in force.
  e.lerpOrigin[0] = 0.0f;
  EXPECT_EQ(SND_PickSoundAlias(list, 12), &aliases[1]) << "kept until the refresh";
  // Setting the refresh time one millisecond into the past makes the next pick look up the context
  // again, without the test having to wait.
  SND_GetContextCacheEntry(12)->nextRefresh = SND_GetTimeMs() - 1;  // the refresh is due
  EXPECT_EQ(SND_PickSoundAlias(list, 12), &aliases[0]) << "out in the open";
}

// The first box is cut by a slab across x with a half-width of 5, the second has none. A tolerance
// of 1 widens both tests: the slab reaches to 6, so 5.5 is in and 6.5 is out, and the box reaches
// to just under 11, so 10.9 is in and 11.0 is out.
TEST(CgPointInArtVolume, BoxesWithSlabsAndTheTolerance) {
  const ArtVolumeSlab slab{{1.0f, 0.0f, 0.0f}, 0.0f, 5.0f};
  ArtVolumeBox boxes[2] = {{{0, 0, 0}, {10, 10, 10}, 1, {}, &slab}, {{100, 0, 0}, {10, 10, 10}, 0, {}, nullptr}};
  ArtVolumeShape shape{};
  shape.boxCount = 2;
  shape.boxes = boxes;
  const struct {
    float p[3];
    bool inside;
    int plane;
  } cases[] = {
      {{0, 0, 0}, true, -1},
      {{5.5f, 0, 0}, true, -1},    // within the slab's half-width + 1
      {{6.5f, 0, 0}, false, 0},    // past the slab, inside the box
      {{0, 10.9f, 0}, true, -1},   // the box's tolerance
      {{0, 11.0f, 0}, false, -1},  // outside every box
      {{109.0f, 0, 0}, true, -1},  // the second box has no slab
  };
  for (const auto& c : cases) {
    // The start value 7 is neither of the expected results, so the comparison also proves that the
    // function writes the plane. It gives the index of the slab that turned the point away, or -1
    // if no slab did.
    int plane = 7;
    EXPECT_EQ(CG_PointInArtVolume(&shape, &shape, c.p, 1.0f, &plane), c.inside) << c.p[0] << " " << c.p[1];
    EXPECT_EQ(plane, c.plane) << c.p[0] << " " << c.p[1];
  }
}

// The view stands at the origin, inside both volumes of each case. A volume that lies wholly
// within the other wins in either order. The overlapping pair spans x from -50 to 10 and from -10
// to 50, so neither contains the other and the later volume wins.
TEST_F(CgArtVolumesTest, NestedZonesUseTheInnerAndOverlappingOnesTheLater) {
  const struct {
    const char* what;
    float first[6], second[6];  // centre, half-extents
    uint32_t expected;
  } cases[] = {
      {"outer then inner", {0, 0, 0, 100, 100, 100}, {0, 0, 0, 10, 10, 10}, 1},
      {"inner then outer", {0, 0, 0, 10, 10, 10}, {0, 0, 0, 100, 100, 100}, 0},
      {"overlapping", {-20, 0, 0, 30, 30, 30}, {20, 0, 0, 30, 30, 30}, 1},
  };
  for (const auto& c : cases) {
    CmMapBuilder map;
    map.AddArtVolume(nullptr, nullptr, "zone_a", nullptr);
    map.AddArtBox(c.first[0], c.first[1], c.first[2], c.first[3], c.first[4], c.first[5]);
    map.AddArtVolume(nullptr, nullptr, "zone_b", nullptr);
    map.AddArtBox(c.second[0], c.second[1], c.second[2], c.second[3], c.second[4], c.second[5]);
    Load(&map);
    View(0, 0, 0);
    EXPECT_EQ(F().lastSoundZoneVolume, c.expected) << c.what;
  }
}

// The entity animation pass starts with the frame's art step: the view's zone is taken by it.
TEST_F(CgArtVolumesTest, TheEntityAnimationPassTakesTheArtOfTheViewFirst) {
  CmMapBuilder map;
  map.AddArtVolume(nullptr, nullptr, "zone_a", nullptr);
  map.AddArtBox(0, 0, 0, 10, 10, 10);
  Load(&map);
  // The view first goes outside the box, so that volume 0 is not already the current one when the
  // animation pass runs.
  View(500, 0, 0);
  ASSERT_NE(F().lastSoundZoneVolume, 0u);
  // The position is written directly instead of through View, which would run the art update
  // itself and hide whether the animation pass does.
  CG_GetViewState(0)->scene.playerPosition[0] = 0.0f;
  cgameGlob[0].nextSnapshot = nullptr;
  CG_AnimateSnapshotEntities(0, 0.0f);
  EXPECT_EQ(F().lastSoundZoneVolume, 0u);
}

// Runs the same view twice, with and without a transition volume around it. The second fog volume
// lies 1000 units away and does not hold the view; it is there to give the transition its far fog.
TEST_F(CgArtVolumesTest, AFogTransitionVolumeOverridesAPlainFogVolume) {
  for (bool transition : {false, true}) {
    CmMapBuilder map;
    map.AddArtVolume("mp_art_fog", nullptr, nullptr, nullptr);
    map.AddArtBox(0, 0, 0, 100, 100, 100);
    map.AddArtVolume("mp_art", nullptr, nullptr, nullptr);
    map.AddArtBox(1000, 0, 0, 10, 10, 10);
    if (transition) {
      map.AddArtVolume(nullptr, nullptr, nullptr, nullptr);
      map.artVolumes.back().flags = ART_VOLUME_FOG_TRANSITION;
      map.AddArtBox(0, 0, 0, 60, 60, 60);
      ArtVolumeShape& s = map.ArtShape();
      // The segment runs along x from -50 to 50 and the view stands at 0, half way, hence the
      // fraction of 0.5. Its ends refer to volumes 0 and 1 by index, so those must keep their
      // places in the map.
      s.segmentStart[0] = -50.0f;
      s.segmentEnd[0] = 50.0f;
      s.segmentVolumes[0] = 0;
      s.segmentVolumes[1] = 1;
    }
    Load(&map);
    View(0, 0, 0);
    const uint16_t artFog = CG_FindVisionSetFog("mp_art_fog");
    const uint16_t mapFog = CG_FindVisionSetFog("mp_art");
    EXPECT_EQ(Slot0().fogA, artFog) << transition;
    // Without a transition both ends of the slot hold the same fog at fraction 0, so a plain
    // volume is a blend that rests.
    EXPECT_EQ(Slot0().fogB, transition ? mapFog : artFog);
    EXPECT_FLOAT_EQ(Slot0().fraction, transition ? 0.5f : 0.0f);
    EXPECT_EQ(Slot0().blending, transition);
    EXPECT_STREQ(Slot0().name, "mp_art_fog");
  }
}

TEST_F(CgArtVolumesTest, ANonFiniteViewLeavesEveryArtStateAsItWas) {
  CmMapBuilder map;
  map.AddArtVolume("mp_art_fog", "ls_a", "zone_a", nullptr);
  map.AddArtBox(0, 0, 0, 100, 100, 100);
  Load(&map);
  // The state is recorded with the view outside the box. A bad position that was taken for a point
  // inside would then change the zone, the fog and the light set, and the comparisons would show
  // it.
  View(500, 0, 0);
  const CgArtFrameState frame = F();
  const CgFogSlots slots = *CG_GetFogSlots(0);
  const LightSet* lightSet = CG_GetLightSetBlendState()->slots[0];
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // The bad value is tried in the first and in the last coordinate, so a check of one axis alone
    // would not pass.
    View(bad, 0, 0);
    View(0, 0, bad);
    EXPECT_EQ(memcmp(&frame, &F(), sizeof(frame)), 0);
    EXPECT_EQ(memcmp(&slots, CG_GetFogSlots(0), sizeof(slots)), 0);
    EXPECT_EQ(CG_GetLightSetBlendState()->slots[0], lightSet);
  }
  View(0, 0, 0);
  EXPECT_EQ(F().lastSoundZoneVolume, 0u) << "a finite view goes on";
  EXPECT_STREQ(CG_GetLightSetBlendState()->slots[0]->name, "ls_a");
}

TEST_F(CgArtVolumesTest, ACrossfadeTurnedBackHalfWayStartsBackFromHalf) {
  CmMapBuilder map;
  Load(&map);
  const uint32_t a = Zone("zone_a"), b = Zone("zone_b");
  // The state is set by hand to rest at zone_a. The fraction measures the way from A to B: it
  // grows while the wanted zone is B and shrinks while it is A.
  F().crossfadeZoneA = F().crossfadeZoneB = a;
  F().crossfadeFraction = 0.0f;
  // One second of a two-second fade gives 0.5.
  CG_GetActiveFrameState(0)->frameTime = 1000;
  CG_CrossfadeSoundZone(0, b, 2.0f, CG_SOUND_ZONE_ALL);
  EXPECT_EQ(F().crossfadeZoneB, b);
  EXPECT_FLOAT_EQ(F().crossfadeFraction, 0.5f);
  // With no time passed, asking for A again must leave the fraction alone. Swapping the ends or
  // starting over would make the mix jump.
  CG_GetActiveFrameState(0)->frameTime = 0;
  CG_CrossfadeSoundZone(0, a, 2.0f, CG_SOUND_ZONE_ALL);
  EXPECT_FLOAT_EQ(F().crossfadeFraction, 0.5f) << "the turn does not jump";
  // Half a second of two is a quarter of the way, so 0.5 falls to 0.25.
  CG_GetActiveFrameState(0)->frameTime = 500;
  CG_CrossfadeSoundZone(0, a, 2.0f, CG_SOUND_ZONE_ALL);
  EXPECT_FLOAT_EQ(F().crossfadeFraction, 0.25f);
  // Five seconds exceed what is left of the fade, and the fraction stops at 0 instead of going
  // below it.
  CG_GetActiveFrameState(0)->frameTime = 5000;
  CG_CrossfadeSoundZone(0, a, 2.0f, CG_SOUND_ZONE_ALL);
  EXPECT_FLOAT_EQ(F().crossfadeFraction, 0.0f);
  // The call that reaches 0 is followed by one more, after which both ends hold the same zone and
  // a later fade can take a new B.
  CG_CrossfadeSoundZone(0, a, 2.0f, CG_SOUND_ZONE_ALL);
  EXPECT_EQ(F().crossfadeZoneB, a) << "resting at A, B becomes A";
}

TEST_F(CgArtVolumesTest, SoundZonesByNameChangeNothingForUnknownNames) {
  CmMapBuilder map;
  Load(&map);
  const CgArtFrameState before = F();
  CG_SetSoundZoneByName(0, "nozone", 2.0f, CG_SOUND_ZONE_ALL);
  CG_SetSoundZoneByName(0, "", 2.0f, CG_SOUND_ZONE_ALL);
  // The first name is known and the second is not. Nothing may be stored until both are found, or
  // the zones would be left half changed.
  CG_BlendSoundZonesByName(0, "zone_a", "nozone", 0.5f, CG_SOUND_ZONE_ALL);
  EXPECT_EQ(memcmp(&before, &F(), sizeof(before)), 0);
  CG_SetSoundZoneByName(0, "ZONE_A", 2.0f, 5);
  EXPECT_EQ(F().zoneCurrent, Zone("zone_a")) << "names compare without case";
  // The clock stands at 1000 and the change takes 2 seconds, so it ends at 3000.
  EXPECT_EQ(F().zoneEndTime, 3000);
  EXPECT_EQ(F().zoneCategoryMask, 5u);
  // The placeholder stands for the zone set by the call before, so zone_a stays current while
  // zone_b becomes the target.
  CG_BlendSoundZonesByName(0, "<current>", "zone_b", 0.25f, CG_SOUND_ZONE_ALL);
  EXPECT_EQ(F().zoneCurrent, Zone("zone_a"));
  EXPECT_EQ(F().zoneTarget, Zone("zone_b"));
}

// ';m' takes exactly a zone and a category mask, ';l' exactly two zones and a fraction: a
// command of another length leaves the zones where they were.
TEST_F(CgArtVolumesTest, ZoneCommandsOfTheWrongLengthLeaveTheZonesAlone) {
  CmMapBuilder map;
  map.AddArtVolume(nullptr, nullptr, "zone_a", nullptr);
  map.AddArtVolume(nullptr, nullptr, "zone_b", nullptr);
  Load(&map);
  // The handlers read their arguments from the tokenizer on top of the stack, so the text is
  // pushed before the dispatch and popped after it.
  const auto run = [](const std::string& text) {
    Cmd_PushTokenizer(text.c_str(), CMD_MAX_ARGV);
    CG_DispatchServerCommand(0);
    Cmd_PopTokenizer();
  };
  const struct {
    const char* command;
    bool runs;
  } cases[] = {
      {"; m zone_b", false},  {"; m zone_b 5 6", false},  {"; m zone_b 5", true},
      {"; l zone_a zone_b", false}, {"; l zone_a zone_b 0.25 1", false}, {"; l zone_a zone_b 0.25", true},
  };
  for (const auto& c : cases) {
    // Each case starts from the same zone and mask, set by a command known to work. The commands
    // expected to run then differ from that state in at least one field, so comparing the whole
    // state tells whether they ran.
    run("; m zone_a 3");
    ASSERT_EQ(F().zoneCurrent, Zone("zone_a"));
    const CgArtFrameState before = F();
    run(c.command);
    EXPECT_EQ(memcmp(&before, &F(), sizeof(before)) != 0, c.runs) << c.command;
  }
  run("; m zone_b 5");
  EXPECT_EQ(F().zoneCategoryMask, 5u);
}

TEST_F(CgArtVolumesTest, TheServersSoundCommandsBlendAndSwitchZonesByName) {
  CmMapBuilder map;
  Load(&map);
  // Calls the sound command's handler directly, without the dispatcher used in the test before.
  const auto run = [](const char* text) {
    Cmd_PushTokenizer(text, CMD_MAX_ARGV);
    CG_SoundCommand(0);
    Cmd_PopTokenizer();
  };
  run("; l zone_a zone_b");
  run("; m zone_a");
  EXPECT_EQ(F().zoneCurrent, CG_SOUND_ZONE_NONE) << "a command of the wrong length does nothing";
  // The placeholder is resolved here while no zone has been set by name, so it falls back to the
  // zone of the map itself.
  run("; l zone_a <current> 0.25");
  EXPECT_EQ(F().zoneCurrent, Zone("zone_a"));
  EXPECT_EQ(F().zoneTarget, Zone("mp_art")) << "<current> without a zone is the map's";
  EXPECT_FLOAT_EQ(F().zoneFraction, 0.25f);
  EXPECT_EQ(F().zoneCategoryMask, static_cast<uint32_t>(CG_SOUND_ZONE_ALL));
  run("; m zone_b 5");
  EXPECT_EQ(F().zoneCurrent, Zone("zone_b"));
  // The zone that was current is remembered as the previous one, so that a timed change has
  // something to come from.
  EXPECT_EQ(F().zonePrevious, Zone("zone_a"));
  EXPECT_EQ(F().zoneTarget, CG_SOUND_ZONE_NONE);
  EXPECT_EQ(F().zoneEndTime, cgameGlob[0].time) << "at once";
  EXPECT_EQ(F().zoneCategoryMask, 5u);
  // The release goes back to the volumes' zone over its seconds on every category.
  run("; n 2 3");
  EXPECT_EQ(F().zoneCurrent, Zone("zone_b")) << "a release of the wrong length does nothing";
  run("; n 2");
  EXPECT_EQ(F().zoneCurrent, CG_SOUND_ZONE_NONE);
  EXPECT_EQ(F().zonePrevious, Zone("zone_b"));
  // Two seconds from the present clock: 1000 + 2000 = 3000.
  EXPECT_EQ(F().zoneEndTime, cgameGlob[0].time + 2000);
  EXPECT_EQ(F().zoneCategoryMask, static_cast<uint32_t>(CG_SOUND_ZONE_ALL));
  run("; m zone_a 63");
  const struct {
    const char* command;
    int32_t ms;
  } releases[] = {{"; n", 0}, {"; n -4", 0}, {"; n nan", 0}, {"; n 1e30", 3600000}};
  for (const auto& r : releases) {
    // A zone is set again before each release, or the later cases would find none to let go.
    run("; m zone_a 63");
    run(r.command);
    EXPECT_EQ(F().zoneCurrent, CG_SOUND_ZONE_NONE) << r.command;
    EXPECT_EQ(F().zoneEndTime, cgameGlob[0].time + r.ms) << r.command;
  }
}

// Occlusion is not mixed between zones: it belongs to A below 0.5 and to B from 0.5 on. A's row
// works on the bus oldest and B's on quiet, so exactly one of the two must have its filter on.
TEST_F(CgArtVolumesTest, TheBlendTakesAsOcclusionUntilHalfWayThenBs) {
  CmMapBuilder map;
  Load(&map);
  const int oldest = SND_FindDspBus("oldest"), quiet = SND_FindDspBus("quiet");
  ASSERT_GE(oldest, 0);
  ASSERT_GE(quiet, 0);
  const struct {
    float f;
    int on, off;
  } cases[] = {{0.49f, oldest, quiet}, {0.5f, quiet, oldest}};
  for (const auto& c : cases) {
    // The filters are reset for each case; otherwise the bus switched on at 0.49 could still be on
    // at 0.5 and blur the result.
    SND_InitBusFilters();
    CG_SetSoundZones(0, static_cast<int>(Zone("mp_art")), static_cast<int>(Zone("zone_a")), CG_SOUND_ZONE_ALL);
    CG_BlendSoundZones(0, c.f);
    EXPECT_TRUE(SND_GetBusFilter(c.on, 0, 0)->enabled & 0xFF) << c.f;
    EXPECT_FALSE(SND_GetBusFilter(c.off, 0, 0)->enabled & 0xFF) << c.f;
  }
}

TEST_F(CgArtVolumesTest, ASharedAmbientPlaysOnceAndTwoPlayAtTheirWeights) {
  CmMapBuilder map;
  Load(&map);
  // Finds which of the two slots plays the alias and divides the volume its voice is fading to by
  // the voice's base volume, which leaves the zone's weight. The result is -1 if neither slot
  // plays it, a value that no weight can have.
  const auto level = [](const char* name) {
    for (int slot = 0; slot < 2; slot++) {
      if (!SND_IsAliasInSlot(name, slot)) continue;
      const SndVoice& v = g_snd.voices[g_snd.slotVoices[slot]];
      return v.volumeFade.target / v.baseVolume;
    }
    return -1.0f;
  };
  // The slots are emptied before each blend, so the levels read below belong to that blend.
  SND_StopMusic(0);
  CG_SetSoundZones(0, static_cast<int>(Zone("mp_art")), static_cast<int>(Zone("zone_b")), CG_SOUND_ZONE_ALL);
  CG_BlendSoundZones(0, 0.3f);
  // Both zones name amb_x, so it plays at full weight. Two voices at 0.7 and 0.3 would be the same
  // sound twice.
  EXPECT_FLOAT_EQ(level("amb_x"), 1.0f);
  EXPECT_FALSE(SND_IsAliasInSlot("amb_x", 0) && SND_IsAliasInSlot("amb_x", 1)) << "once";
  SND_StopMusic(0);
  CG_SetSoundZones(0, static_cast<int>(Zone("mp_art")), static_cast<int>(Zone("zone_a")), CG_SOUND_ZONE_ALL);
  CG_BlendSoundZones(0, 0.3f);
  // With different ambiences each zone gets its share: 1 - 0.3 = 0.7 for the first and 0.3 for the
  // second.
  EXPECT_NEAR(level("amb_x"), 0.7f, 1e-6f);
  EXPECT_NEAR(level("amb_y"), 0.3f, 1e-6f);
}

// ---- water ----

std::string WaterRow(const char* name, const char* v15 = "", const char* fog = "") {
  // Columns 0-16: name, effects and sounds, names 6/7/16, numbers 9-12, 13, 14, 15.
  return std::string(name) + ",,,,,," + fog + ",lightset_under,,1,2,3,4,250,,"+ v15 + ",lightset_back\n";
}
// Seventeen column names, the width the reader demands. The number in a name is the column's index
// counted from 0; fog and ls are columns 6 and 7. A row from WaterRow has the same width.
const char* const kWaterHeader = "name,e1,s2,e3,s4,e5,fog,ls,s8,n9,n10,n11,n12,v13,c14,v15,ls16\n";

// Adds the water tables to the art fixture. Five slots hold the kinds of the map's water, and a
// separate one holds the default kind that later names are copied from.
class CgWaterTest : public CgArtVolumesTest {
 protected:
  // The tables are registered before the map is loaded, since loading reads them. Passing no text
  // leaves that table out altogether. The seven volumes have no boxes: they are there for their
  // names, two more than the map's slots can take.
  void LoadWater(const std::string& map, const std::string& defaults) {
    if (!map.empty()) sndtest::AddStringTable(map, "maps/createart/mp_art_water.csv");
    if (!defaults.empty()) sndtest::AddStringTable(defaults, "maps/createart/default_water.csv");
    for (const char* name : {"pond", "lake", "sea", "bay", "bath", "well", "moat"}) {
      map_.AddArtVolume(nullptr, nullptr, nullptr, name);
    }
    Load(&map_);
  }
  CmMapBuilder map_;  // the installed map points into it
  static const CgWaterTables& W() { return *CG_GetWaterTables(); }
  // A kind stores its volume's name as an index into the map's strings. A slot without a volume
  // gives null here, which the shape test uses to see whether slot 0 was filled.
  static const char* KindName(int slot) { return CM_GetMapString(W().kinds[slot].volumeName); }
};

// One pair of tables and what should come of it: whether slot 0 gets a named kind and whether the
// default kind counts as loaded. The first field also becomes the test's name, so it must be
// unique and made of letters and digits.
struct WaterShapeCase {
  const char* what;
  std::string map, defaults;
  bool mapKind, defaultKind;
};

class CgWaterShapeTest : public CgWaterTest, public ::testing::WithParamInterface<WaterShapeCase> {};

// One column too few here and one too many below. The row names a real volume of the map, so the
// width is the one reason left for refusing it.
const std::string kSixteen = "name,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\npond,,,,,,,,,,,,,,,\n";
const std::string kEighteen = "name,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\npond,,,,,,,,,,,,,,,,,\n";

INSTANTIATE_TEST_SUITE_P(
    Tables, CgWaterShapeTest,
    ::testing::Values(
        WaterShapeCase{"WellFormed", kWaterHeader + WaterRow("pond"), kWaterHeader + WaterRow("default"), true, true},
        WaterShapeCase{"NoMapTable", "", kWaterHeader + WaterRow("default"), false, true},
        WaterShapeCase{"SixteenColumns", kSixteen, "", false, false},
        WaterShapeCase{"EighteenColumns", kEighteen, "", false, false},
        WaterShapeCase{"TwoDefaultRows", "", kWaterHeader + WaterRow("a") + WaterRow("b"), false, false},
        WaterShapeCase{"ADefaultWithoutRows", kWaterHeader, kWaterHeader, false, false}),
    [](const ::testing::TestParamInfo<WaterShapeCase>& info) { return std::string(info.param.what); });

// Besides the width, the cases pin the default table to exactly one row: with two rows or with
// none it is not loaded. A missing map table does not stop the default from being read.
TEST_P(CgWaterShapeTest, OnlyTablesOfSeventeenColumnsAreRead) {
  const WaterShapeCase& c = GetParam();
  LoadWater(c.map, c.defaults);
  EXPECT_EQ(KindName(0) != nullptr, c.mapKind);
  EXPECT_EQ(W().defaultLoaded, c.defaultKind);
  if (c.mapKind) {
    EXPECT_STREQ(W().kinds[0].name7, "lightset_under");
    EXPECT_STREQ(W().kinds[0].name16, "lightset_back");
    EXPECT_FLOAT_EQ(W().kinds[0].number9to12[3], 4.0f);
    EXPECT_EQ(W().kinds[0].value13, 250);
    // A row alone gives no surface: the entity that marks the water's height is named later, by a
    // separate call.
    EXPECT_EQ(W().kinds[0].surfaceEntity, CG_WATER_KIND_NO_ENTITY);
  }
  if (!c.defaultKind) {
    EXPECT_EQ(W().kinds[CG_WATER_DEFAULT_SLOT].effect1, nullptr) << "an unread slot has no effect to play";
  }
}

TEST_F(CgWaterTest, RowsAndValuesStayInTheirSlots) {
  std::string map = kWaterHeader;
  // Six rows meet five slots. Each row carries 70000, so if the sixth ran on into the default
  // kind, its value of 12 would be gone.
  for (const char* name : {"pond", "lake", "sea", "bay", "bath", "well"}) map += WaterRow(name, "70000");
  LoadWater(map, kWaterHeader + WaterRow("default", "12"));
  EXPECT_EQ(W().kinds[0].value15, 65535) << "above 65535 is 65535";
  EXPECT_STREQ(KindName(4), "bath");
  EXPECT_EQ(W().kinds[CG_WATER_DEFAULT_SLOT].value15, 12) << "a sixth map row does not reach the default kind";
  EXPECT_EQ(W().kinds[CG_WATER_DEFAULT_SLOT].volumeName, -1) << "no volume is named 'default'";
}

TEST_F(CgWaterTest, SurfaceEntitiesFillFreeSlotsFromTheDefaultKind) {
  LoadWater(kWaterHeader + WaterRow("pond"), kWaterHeader + WaterRow("default", "7"));
  // Pond already has a row and keeps slot 0. The four names after it have none, so each takes the
  // next free slot as a copy of the default kind, recognisable by its value of 7.
  CG_SetWaterSurfaceEntity(0, "pond", 40);
  EXPECT_EQ(W().kinds[0].surfaceEntity, 40);
  for (const char* name : {"lake", "sea", "bay", "bath"}) CG_SetWaterSurfaceEntity(0, name, 41);
  EXPECT_STREQ(KindName(1), "lake");
  EXPECT_EQ(W().kinds[1].value15, 7) << "a copy of the default kind";
  EXPECT_EQ(W().kinds[4].surfaceEntity, 41);
  // All five slots are now taken. The first of the two calls names a volume of the map that finds
  // no room, the second a name no volume has; neither may change a byte of the tables.
  const CgWaterTables before = W();
  CG_SetWaterSurfaceEntity(0, "well", 42);
  CG_SetWaterSurfaceEntity(0, "nowhere", 43);
  EXPECT_EQ(memcmp(&before, &W(), sizeof(before)), 0) << "a sixth name is ignored";
}

TEST_F(CgWaterTest, TheViewUnderTheSurfaceHearsTheUnderwaterFilterUntilItComesUp) {
  sndtest::AddStringTable(kWaterHeader + WaterRow("pond", "", "mp_art_fog"), "maps/createart/mp_art_water.csv");
  map_.AddArtVolume(nullptr, nullptr, nullptr, "pond");
  map_.AddArtBox(0, 0, 0, 100, 100, 100);
  Load(&map_);
  const SndFilterMode* under = SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER);
  // The view is inside the box, but without a surface entity there is no height to measure a depth
  // from.
  View(0, 0, 10);
  EXPECT_EQ(F().waterSlot, -1) << "no surface entity named yet: no water";
  CG_SetWaterSurfaceEntity(0, "pond", 40);
  // The surface is at the height of entity 40. With the surface at 50 and the view at 10 the depth
  // is 40.
  CG_GetClientEntity(0, 40)->lerpOrigin[2] = 50.0f;
  View(0, 0, 10);
  EXPECT_EQ(F().waterSlot, 0);
  EXPECT_EQ(F().waterDepth, 40.0f);
  EXPECT_EQ(under->fade.target, 1.0f) << "the underwater filter fades in";
  EXPECT_NE(F().forcedFogVolume, CG_ART_VOLUME_NONE) << "the kind's fog is forced under water";
  // At 60 the view is still inside the box, which reaches up to 100, but above the surface at 50.
  // So it is the surface and not the box that ends being under water.
  View(0, 0, 60);
  EXPECT_EQ(F().waterSlot, -1);
  EXPECT_EQ(under->fade.target, 0.0f) << "above the surface the filter fades out";
  EXPECT_EQ(F().forcedFogVolume, CG_ART_VOLUME_NONE);
}

// The HUD's and the footsteps' water level reads the view's height against the surface of the
// water volume it is in, with the stance's thresholds; outside every water volume it is dry.
TEST_F(CgWaterTest, TheWaterLevelFollowsTheViewsDepthInTheVolume) {
  sndtest::AddStringTable(kWaterHeader + WaterRow("pond"), "maps/createart/mp_art_water.csv");
  map_.AddArtVolume(nullptr, nullptr, nullptr, "pond");
  map_.AddArtBox(0, 0, 0, 100, 100, 100);
  Load(&map_);
  CG_SetWaterSurfaceEntity(0, "pond", 40);
  CG_GetClientEntity(0, 40)->lerpOrigin[2] = 50.0f;
  // The loop writes the stance flags through this pointer, so it has to lead to a snapshot first.
  cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
  constexpr int32_t kCrouched = 0x4;
  const struct {
    float x, z;
    int32_t eFlags;
    int level;
  } cases[] = {
      {0, 10, 0, 4},          {0, 50, 0, 4},  {0, 55, 0, 3}, {0, 70, 0, 2}, {0, 90, 0, 1},
      {0, 70, kCrouched, 1},  // the crouched thresholds are shallower
      {500, 10, 0, 0},        // out of the volume, below the surface's height
      {0, 10, 0, 4},
  };
  for (const auto& c : cases) {
    // The flags are set before the update and before both queries, so each step sees the stance of
    // its own case.
    cgameGlob[0].currentSnapshot->ps.eFlags = c.eFlags;
    View(c.x, 0, c.z);
    EXPECT_EQ(CG_GetWaterLevel(0), c.level) << c.x << " " << c.z;
    EXPECT_EQ(CG_GetViewWaterLevel(0), c.level) << c.x << " " << c.z;
  }
  cgameGlob[0].currentSnapshot->ps.eFlags = 0;
  CG_ExitWater(0);
  EXPECT_EQ(CG_GetWaterLevel(0), 0);
}

// Footsteps by the view's depth: in shallow water on the water's own surface, with the head
// under water not at all.
TEST_F(CgWaterTest, FootstepsInWaterSoundOfTheWaterAndUnderItNotAtAll) {
  sndtest::AddStringTable(kWaterHeader + WaterRow("pond"), "maps/createart/mp_art_water.csv");
  map_.AddArtVolume(nullptr, nullptr, nullptr, "pond");
  map_.AddArtBox(0, 0, 0, 100, 100, 100);
  Load(&map_);
  CG_SetWaterSurfaceEntity(0, "pond", 40);
  CG_GetClientEntity(0, 40)->lerpOrigin[2] = 50.0f;
  cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
  cgameGlob[0].currentSnapshot->ps.eFlags = 0;
  // The aliases have to exist before the level sounds are registered by the call that follows.
  for (const char* n : {"step_walk_concrete", "step_walk_water_waist", "gear_rattle_walk"}) List(n, &Alias(n), 1);
  CG_RegisterLevelSounds();
  constexpr int kConcrete = 5;
  const struct {
    const char* what;
    float x, z;
    std::vector<std::string> heard;
  } cases[] = {
      {"dry", 500, 10, {"gear_rattle_walk", "step_walk_concrete"}},
      {"knee deep", 0, 90, {"gear_rattle_walk", "step_walk_water_waist"}},
      {"chest deep", 0, 55, {"gear_rattle_walk", "step_walk_water_waist"}},
      {"under water", 0, 10, {}},
  };
  for (const auto& c : cases) {
    // Voices of the case before could still be playing and would be counted again.
    SND_StopSounds(0);
    View(c.x, 0, c.z);
    SND_PlayMovementEvent(0, 7, EV_FOOTSTEP_WALK, kConcrete, false, false, 0, false);
    std::vector<std::string> heard;
    for (const SndVoice& v : g_snd.voices)
      if (v.state != SND_VOICE_FREE && v.alias && strncmp(v.alias->name, "amb_", 4)) heard.emplace_back(v.alias->name);
    // The order of the voices says nothing about the sounds, so the names are sorted to match the
    // alphabetical lists above.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, c.heard) << c.what << " (the zones' ambience aside)";
  }
  // Level sounds and the water state are shared, so both are cleared for the tests that follow.
  CG_ClearLevelSounds();
  CG_ExitWater(0);
}

// The server forces the fog of an art volume by the volume's index; an index past the map's
// volumes, or a volume naming no fog, forces none.
TEST_F(CgArtVolumesTest, TheServersFogCommandForcesTheFogOfTheVolumeItNames) {
  CmMapBuilder map;
  // Volume 0 has a zone but no fog, and volume 1 has the fog. Index 2 is therefore the first one
  // past the end.
  map.AddArtVolume(nullptr, nullptr, "zone_a", nullptr);
  map.AddArtVolume("mp_art_fog", nullptr, nullptr, nullptr);
  Load(&map);
  const auto run = [](const char* text) {
    Cmd_PushTokenizer(text, CMD_MAX_ARGV);
    CG_DispatchServerCommand(0);
    Cmd_PopTokenizer();
  };
  run("A 1 2");
  ASSERT_NE(F().forcedFogVolume, CG_ART_VOLUME_NONE);
  // The second argument is a time in seconds: 2 becomes 2000 ms.
  EXPECT_EQ(F().forcedFogTransitionMs, 2000);
  const struct {
    const char* command;
    bool forced;
  } cases[] = {{"A 0 1", false}, {"A 2 1", false}, {"A 40000 1", false}, {"A -1 1", false}, {"A 1", true}, {"A 0 1 9", true}};
  for (const auto& c : cases) {
    // A fog is forced before each case, which separates two outcomes: a well-formed command
    // without a usable fog takes the forced one away, while a command of the wrong length leaves
    // it standing.
    run("A 1 2");
    run(c.command);
    EXPECT_EQ(F().forcedFogVolume != CG_ART_VOLUME_NONE, c.forced) << c.command;
  }
}

TEST_F(CgWaterTest, LeavingWaterReleasesTheFogOnlyWhenTheKindNamesOne) {
  LoadWater(kWaterHeader + WaterRow("pond", "", "mp_art_fog") + WaterRow("lake"), "");
  // Slot 1 is the lake, whose row names no fog, and slot 0 the pond, whose row does. The fog is
  // forced anew for each, so leaving the lake must keep it and leaving the pond must drop it.
  for (int slot : {1, 0}) {
    CG_ForceFogByName(0, "mp_art_fog", 1.0f);
    ASSERT_NE(F().forcedFogVolume, CG_ART_VOLUME_NONE);
    // The state is written by hand instead of moving a view: a slot with a positive depth means
    // the view is under that water.
    F().waterSlot = slot;
    F().waterDepth = 3.0f;
    CG_ExitWater(0);
    EXPECT_EQ(F().forcedFogVolume == CG_ART_VOLUME_NONE, slot == 0) << KindName(slot);
    EXPECT_EQ(F().waterSlot, -1);
    EXPECT_EQ(F().waterDepth, -FLT_MAX);
  }
  // Not under water: only the state is reset.
  CG_ForceFogByName(0, "mp_art_fog", 1.0f);
  F().waterSlot = 0;
  // The pond does name a fog, but a negative depth puts the view above the surface, so there is
  // nothing to release.
  F().waterDepth = -1.0f;
  CG_ExitWater(0);
  EXPECT_NE(F().forcedFogVolume, CG_ART_VOLUME_NONE);
  EXPECT_EQ(F().waterSlot, -1);
}

}  // namespace

// Slot 0's fog becomes the renderer's fog of the frame: over the volume's transition time from
// the fog before it, and none once the slot holds no fog.
TEST_F(CgArtVolumesTest, TheFramesFogFollowsSlotZeroThroughItsTransition) {
  CmMapBuilder map;
  map.AddArtVolume("mp_art_fog", nullptr, nullptr, nullptr);
  map.AddArtBox(0, 0, 0, 100, 100, 100);
  // One second, so that the elapsed milliseconds below read directly as thousandths of the way.
  map.ArtShape().transitionTime = 1.0f;
  *CG_GetFogSlots(0) = {};
  Load(&map);
  CG_GetFogSlots(0)->slots[0].lastTransitionMs = 0;
  CG_RestoreMapFog(0, 0);
  View(500, 0, 0);
  CG_UpdateFogTransition(0, cgameGlob[0].time);
  EXPECT_FLOAT_EQ(R_GetFrameFog()->startdist, 10.0f) << "the map's fog outside the volume";
  // The transition starts with the first view inside the volume, which comes at this same time in
  // the first case. That is why 0 ms still shows the map's fog.
  const int32_t entered = cgameGlob[0].time;
  const struct {
    int32_t ms;
    // The start distance moves linearly from the map's 10 to the volume's 20: a quarter of the
    // second gives 12.5, where smoothstep would give about 11.6. Past the end it rests at 20.
    float startdist;
  } kCases[] = {{0, 10.0f}, {250, 12.5f}, {500, 15.0f}, {1000, 20.0f}, {4000, 20.0f}};
  for (const auto& c : kCases) {
    cgameGlob[0].time = entered + c.ms;
    View(0, 0, 0);
    CG_UpdateFogTransition(0, cgameGlob[0].time);
    EXPECT_NEAR(R_GetFrameFog()->startdist, c.startdist, 1e-3f) << c.ms << " ms into the volume";
  }
  // The slot's fog is taken away directly, and the next update must clear the fog that the
  // renderer still holds from the frame before.
  CG_GetFogSlots(0)->slots[0].fogA = CG_VISION_SET_FOG_NONE;
  CG_UpdateFogTransition(0, cgameGlob[0].time);
  EXPECT_EQ(R_GetFrameFog()->startdist, 0.0f) << "a slot without fog leaves no fog";
  EXPECT_EQ(R_GetFrameFog()->density, 0.0f);
}

namespace {

// The volumes are judged at the follow camera's point only while that camera is on, has placed
// the view, and the view did not jump; else at the scene's player position.
TEST(CgArtVolumePoint, TheFollowCamerasPointOnlyWhileItHoldsTheView) {
  CgViewState view{};
  // The two points differ in x, 1 for the player and 2 for the follow camera, so the x that comes
  // back tells which was chosen.
  view.scene.playerPosition[0] = 1.0f;
  view.followPoint[0] = 2.0f;
  const struct {
    bool active, valid, jumped;
    float x;
  } cases[] = {
      {false, false, false, 1}, {false, true, false, 1}, {true, false, false, 1},
      {true, true, true, 1},    {true, true, false, 2},
  };
  for (const auto& c : cases) {
    view.followPointValid = c.valid;
    view.scene.viewDiscontinuity = c.jumped;
    EXPECT_EQ(CG_ArtVolumePoint(&view, c.active)[0], c.x) << c.active << c.valid << c.jumped;
  }
}

// The sun stands far along its direction from the view; a scene without a sun forgets it.
TEST_F(CgArtVolumesTest, TheSunStandsAlongItsDirectionFromTheViewUntilASceneHasNone) {
  CgViewState* view = CG_GetViewState(0);
  // The sun is placed from the view's origin, not from the player position that the art volumes go
  // by.
  view->origin[0] = 100.0f;
  view->origin[1] = -50.0f;
  view->origin[2] = 10.0f;
  // The position is shared state that an earlier test may have set, so it is cleared before the
  // first check.
  CG_ClearSunPosition(0);
  EXPECT_EQ(CG_GetSunPosition(0), nullptr);
  const float dir[3] = {0.6f, 0.0f, 0.8f};
  CG_UpdateSunPosition(0, dir);
  const float* at = CG_GetSunPosition(0);
  ASSERT_NE(at, nullptr);
  // The direction (0.6, 0, 0.8) has unit length, so the sun is 8192 units away: x is 100 + 4915.2
  // and z is 10 + 6553.6, while y keeps the view's -50.
  EXPECT_FLOAT_EQ(at[0], 100.0f + 8192.0f * 0.6f);
  EXPECT_FLOAT_EQ(at[1], -50.0f);
  EXPECT_FLOAT_EQ(at[2], 10.0f + 8192.0f * 0.8f);
  CG_ClearSunPosition(0);
  EXPECT_EQ(CG_GetSunPosition(0), nullptr);
}

}  // namespace
