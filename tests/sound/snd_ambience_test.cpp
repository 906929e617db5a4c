// Dynamic ambience as a listener meets it: the components and ambiences the sound tables leave,
// emitters that loop while the listener is inside their radius and fade out when it leaves,
// one-shots fired around their centre, and the local client's listener ambiences.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_filters.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_voice_control.h"

namespace {

using sndtest::SndPlayTest;

// Columns: name, ambience list, alias, first delay min and max, interval min and max (s),
// distance min and max, bearing min and max. "nointerval" lacks its intervals and "ghost" names
// no alias list, so "bad" finds nothing it can keep.
const char* const kDefaults =
    "filter_names,,,,,,,,,,\n"
    "underwater,all,lowpass,800,0,1,,,,,\n"
    "dynamic_component,,,,,,,,,,\n"
    "wind,,amb_wind,,,1,2,0,0,,\n"
    "birds,,amb_bird,0.5,,2,4,100,200,0,90\n"
    "nointerval,,amb_bird,,,,,100,200,,\n"
    "ghost,,no_such_list,,,1,2,0,0,,\n"
    ",,,,,,,,,,\n"
    "dynamic_ambience_names,,,,,,,,,,\n"
    "forest,wind+birds,,,,,,,,,\n"
    "bad,nointerval ghost,,,,,,,,,\n"
    "aviary,GHOST\tBirds,,,,,,,,,\n"
    "END_OF_FILE,,,,,,,,,,\n";

// Runs the ambience code on the play fixture's voices with two aliases, a looping wind and a
// one-shot bird. Tests load a table, add emitters or listener ambiences, then step time with Frame
// and read the voices and records back.
class SndAmbienceTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SL_Init();
    SndAlias& wind = Alias("amb_wind", SND_ALIAS_LOOPING);
    // The alias lists must be registered before a table is loaded, since a component whose list is
    // not found is dropped while reading.
    List("amb_wind", &wind, 1);
    SndAlias& bird = Alias("amb_bird");
    List("amb_bird", &bird, 1);
    SND_InitAmbience();
    // Listener ambiences are updated only while the client is active.
    g_clLocal[0].connectionState = CA_ACTIVE;
  }
  void TearDown() override {
    // Ambience goes down before the string list, because emitters hold references to their key
    // strings.
    SND_ShutdownAmbience(0);
    g_clLocal[0].connectionState = 0;
    SL_Shutdown();
    SndPlayTest::TearDown();
  }
  void LoadDefaults(const std::string& csv = kDefaults) {
    // The table is registered under the name the loader looks for, so it has to be added first.
    sndtest::AddStringTable(csv, SND_DEFAULTS_TABLE);
    SND_LoadDefaultAmbience(0);
  }
  // Finds without adding: a string nobody holds gives 0. That lets a test see a reference being
  // released, and makes 0 the id of any unknown name.
  static uint32_t Id(const char* text) { return SL_FindString(text); }
  static void MoveListener(float x) {
    g_snd.listener.origin[0] = x;
    // With y and z at zero, the distance to an emitter on the x axis is simply the difference in
    // x.
    g_snd.listener.origin[1] = g_snd.listener.origin[2] = 0.0f;
  }
  // A sound frame as the engine runs it: unrenewed loops end, then the ambience updates.
  static void Frame(int ms) {
    // The update renews the loops still wanted, so the expiry has to come first and judge the
    // renewals of the frame before.
    SND_ExpireLoopingVoices(false);
    SND_UpdateAmbience(static_cast<float>(ms));
  }
  static int EmittersInUse() {
    // Dormant emitters count as in use too; only a free slot is left out.
    int n = 0;
    for (int i = 0; i < SND_MAX_AMBIENT_EMITTERS; i++) n += SND_GetAmbientEmitter(i)->state != SND_AMBIENT_FREE;
    return n;
  }
  // Returns the first voice in use with this alias name, or null. The pointer is a slot in the
  // voice array, so comparing it across frames shows whether the same slot still plays.
  static const SndVoice* VoiceOf(const char* alias) {
    for (const SndVoice& v : g_snd.voices)
      if (v.state != SND_VOICE_FREE && v.alias && std::string(v.alias->name) == alias) return &v;
    return nullptr;
  }
};

TEST_F(SndAmbienceTest, TheDefaultsKeepOnlyComponentsWithAnAliasListAndIntervals) {
  LoadDefaults();
  ASSERT_EQ(SND_GetAmbientComponentCount(), 2);
  const SndAmbientComponent* birds = SND_GetAmbientComponent(1);
  EXPECT_STREQ(SL_ConvertToString(birds->name), "birds");
  // The table's seconds become milliseconds: 0.5 is stored as 500 and the interval of 2 as 2000.
  EXPECT_EQ(birds->firstDelayMin, 500u);
  EXPECT_EQ(birds->firstDelayMax, 4000u) << "an empty cell takes the interval's";
  EXPECT_EQ(birds->intervalMin, 2000u);
  EXPECT_EQ(birds->distanceMax, 200.0f);
  EXPECT_EQ(birds->bearingMax, 90.0f);
  ASSERT_EQ(SND_GetAmbienceCount(), 2) << "\"bad\" found no component";
  SND_LoadDefaultAmbience(0);
  EXPECT_EQ(SND_GetAmbientComponentCount(), 2) << "a client game restarted without its shutdown reads no copies";
  EXPECT_STREQ(SL_ConvertToString(SND_GetAmbience(0)->name), "forest");
  EXPECT_EQ(SND_GetAmbience(0)->componentCount, 2u);
  // Names in a cell may be separated by a plus sign, a space or a tab. An ambience stores indices
  // into the component table, where wind is 0 and birds is 1.
  const SndAmbience* aviary = SND_GetAmbience(1);
  ASSERT_EQ(aviary->componentCount, 1u) << "names matched ignoring case, unknown ones skipped";
  EXPECT_EQ(aviary->components[0], 1u);

  // A map table appends after the defaults; the reader gets the row its section ended on.
  const StringTable* map = sndtest::AddStringTable(
      "reverb_names,,,,,,,,,,\n"
      "dynamic_ambience_names,,,,,,,,,,\n"
      "cave,drip wind,,,,,,,,,\n"
      "zone_names,,,,,,,,,,\n"
      "dynamic_component,,,,,,,,,,\n"
      "drip,,amb_bird,,,1,1,10,20,,\n",
      "maps/mp/mp_test.csv");
  // Reading starts at row 2, just below the section's heading, and ends at row 3, where
  // "zone_names" opens another section. "drip" is defined further down than "cave", which uses it,
  // so the components are found wherever they stand in the table.
  EXPECT_EQ(SND_LoadMapAmbience(map, 2), 3);
  ASSERT_EQ(SND_GetAmbienceCount(), 3);
  EXPECT_EQ(SND_GetAmbience(2)->componentCount, 2u);
  EXPECT_EQ(SND_GetAmbience(2)->components[0], 2u) << "the map's component";
}

TEST_F(SndAmbienceTest, TablesStopAtSixtyFourEntries) {
  std::string csv = "dynamic_component\n";
  // Six rows more than fit. The surplus is dropped without an error, for components here and for
  // ambiences below.
  for (int i = 0; i < 70; i++) csv += "c" + std::to_string(i) + ",,amb_bird,,,1,2,0,0\n";
  // Takes the first ambience slot and names ten components, more than one ambience holds, so its
  // part list is cut off as well.
  csv += "dynamic_ambience_names\nall,c0+c1+c2+c3+c4+c5+c6+c7+c8+c9\n";
  for (int i = 0; i < 70; i++) csv += "a" + std::to_string(i) + ",c" + std::to_string(i) + "\n";
  LoadDefaults(csv);
  EXPECT_EQ(SND_GetAmbientComponentCount(), SND_MAX_AMBIENT_COMPONENTS);
  EXPECT_EQ(SND_GetAmbienceCount(), SND_MAX_AMBIENCES);
  EXPECT_EQ(SND_GetAmbience(0)->componentCount, static_cast<uint32_t>(SND_MAX_AMBIENCE_PARTS));
}

TEST_F(SndAmbienceTest, TimesBeyondACountdownAreClamped) {
  // Countdowns are signed 32-bit milliseconds. 1e12 seconds would be 1e15 ms and 1e40 does not
  // even fit a float, so both end at INT32_MAX, while negative times become 0.
  LoadDefaults("dynamic_component\nfar,,amb_bird,-5,1e40,-1,1e12,0,0\n");
  ASSERT_EQ(SND_GetAmbientComponentCount(), 1);
  const SndAmbientComponent* c = SND_GetAmbientComponent(0);
  EXPECT_EQ(c->firstDelayMin, 0u);
  EXPECT_EQ(c->firstDelayMax, static_cast<uint32_t>(INT32_MAX));
  EXPECT_EQ(c->intervalMin, 0u);
  EXPECT_EQ(c->intervalMax, static_cast<uint32_t>(INT32_MAX));
}

TEST_F(SndAmbienceTest, AKeyedEmitterExistsOnceAndTheEmittersStopAtTheirLimit) {
  LoadDefaults();
  const float at[3] = {0.0f, 0.0f, 0.0f};
  SND_AddAmbientEmitterByName("forest", at, 100.0f, "gate");
  SND_AddAmbientEmitterByName("forest", at, 100.0f, "gate");
  // No ambience has this name, so nothing is added and the two calls above account for the single
  // emitter.
  SND_AddAmbientEmitterByName("nowhere", at, 100.0f, "");
  EXPECT_EQ(EmittersInUse(), 1);
  SND_AddAmbientEmitterByName("forest", at, 100.0f, nullptr);
  SND_AddAmbientEmitterByName("forest", at, 100.0f, nullptr);
  EXPECT_EQ(EmittersInUse(), 3) << "without a key it is added every time";
  const SndAmbientInstance* gate = SND_GetAmbientEmitter(0);
  // The radius is kept squared: 100 becomes 10000.
  EXPECT_EQ(gate->radiusSq, 10000.0f);
  EXPECT_EQ(gate->world, 1u);

  // Zero means no key. Removing it must not take away the emitters that were added without one.
  SND_RemoveAmbientEmitter(0);
  EXPECT_EQ(EmittersInUse(), 3);
  SND_RemoveAmbientEmitter(Id("gate"));
  EXPECT_EQ(EmittersInUse(), 2);
  EXPECT_EQ(Id("gate"), 0u) << "the key's reference is let go";

  // Two emitters are still in use and more are asked for than there are slots; the surplus calls
  // add nothing.
  for (int i = 0; i < SND_MAX_AMBIENT_EMITTERS + 5; i++) SND_AddAmbientEmitter(Id("forest"), at, 100.0f, 0);
  EXPECT_EQ(EmittersInUse(), SND_MAX_AMBIENT_EMITTERS);
}

TEST_F(SndAmbienceTest, LeavingTheRadiusFadesTheLoopOutAndComingBackRedrawsTheFirstDelays) {
  LoadDefaults();
  // With a radius of 500, a listener at x = 900 or 800 is inside, 100 or 200 away, and one at x =
  // 0 is outside, 1000 away.
  const float centre[3] = {1000.0f, 0.0f, 0.0f};
  SND_AddAmbientEmitter(Id("forest"), centre, 500.0f, 0);
  MoveListener(900.0f);
  Frame(50);
  const SndVoice* wind = VoiceOf("amb_wind");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->entityNumber, SND_AMBIENT_FIRST_ENTITY);
  EXPECT_EQ(wind->origin[0], 1000.0f) << "at the emitter's centre";
  EXPECT_EQ(wind->volumeFade.current, 0.0f) << "a new loop fades in from silence";
  EXPECT_EQ(wind->volumeFade.target, 1.0f);
  Frame(50);
  EXPECT_EQ(VoiceOf("amb_wind"), wind) << "renewed every frame";

  MoveListener(0.0f);
  Frame(50);
  const SndAmbientInstance* e = SND_GetAmbientEmitter(0);
  EXPECT_EQ(e->state, SND_AMBIENT_DORMANT);
  const SndAmbientSound* record = SND_GetAmbientSound(0);
  // The record is cut loose from its emitter so that it can finish the fade while the emitter is
  // already dormant.
  EXPECT_EQ(record->instance, nullptr) << "orphaned";
  EXPECT_EQ(record->fadeOutMs, SND_AMBIENT_FADE_MS - 50) << "counted down in the frame it left";
  EXPECT_EQ(wind->volumeFade.target, 0.0f);
  // The frame of leaving took 50 of the 1000 ms. These 18 frames take another 900, which leaves
  // exactly 50 for the frame after the loop.
  for (int t = 50; t < 950; t += 50) {
    Frame(50);
    ASSERT_EQ(VoiceOf("amb_wind"), wind) << "still fading at " << t + 50 << " ms";
  }
  Frame(50);
  EXPECT_EQ(VoiceOf("amb_wind"), nullptr) << "stopped after the second";
  EXPECT_FALSE(record->inUse);

  MoveListener(800.0f);
  // No time passes in this frame, so the bird's countdown still holds the value just drawn from
  // its first delay of 500 to 4000 ms.
  Frame(0);
  EXPECT_EQ(e->state, SND_AMBIENT_ACTIVE);
  EXPECT_GE(e->components[1].countdown, 500);
  EXPECT_LT(e->components[1].countdown, 4000);
}

TEST_F(SndAmbienceTest, AOneShotFiresAroundTheCentreAtItsIntervalAndItsRecordIsFreedWhenItEnds) {
  LoadDefaults();
  const float centre[3] = {0.0f, 0.0f, 50.0f};
  SND_AddAmbientEmitter(Id("aviary"), centre, 1000.0f, 0);
  // Activates the emitter and draws the first delay without using any of it up, so the test can
  // step to the exact millisecond it ends.
  Frame(0);
  const int32_t first = SND_GetAmbientEmitter(0)->components[0].countdown;
  ASSERT_GE(first, 500);
  Frame(first - 1);
  EXPECT_EQ(VoiceOf("amb_bird"), nullptr);
  Frame(1);
  const SndVoice* bird = VoiceOf("amb_bird");
  ASSERT_NE(bird, nullptr);
  const float dx = bird->origin[0], dy = bird->origin[1];
  const float distance = std::sqrt(dx * dx + dy * dy);
  // The slack of 0.01 allows for rounding in the sine, cosine and root; the table's distances are
  // 100 to 200.
  EXPECT_GE(distance, 99.99f);
  EXPECT_LT(distance, 200.01f);
  EXPECT_GE(dx, -0.01f) << "bearing 0..90";
  EXPECT_GE(dy, -0.01f);
  // The offset is horizontal only, so the height stays that of the centre.
  EXPECT_EQ(bird->origin[2], 50.0f);
  // After the first shot the countdown comes from the interval of 2 to 4 s, no longer from the
  // first delay.
  const int32_t next = SND_GetAmbientEmitter(0)->components[0].countdown;
  EXPECT_GE(next, 2000);
  EXPECT_LT(next, 4000);
  ASSERT_TRUE(SND_GetAmbientSound(0)->inUse);
  // No frame runs after this, so the record is released as the voice ends and not by a later
  // update.
  SND_StopEntSounds(bird->entityNumber);
  EXPECT_FALSE(SND_GetAmbientSound(0)->inUse) << "its voice's end freed it";
}

TEST_F(SndAmbienceTest, ThirtyTwoSoundRecordsServeEveryEmitter) {
  LoadDefaults();
  const float at[3] = {0.0f, 0.0f, 0.0f};
  // Each emitter wants a wind loop, but there are only 32 records, so the rest stay silent. No
  // bird can compete for one at 0 ms, as its delay is at least 500.
  for (int i = 0; i < 40; i++) SND_AddAmbientEmitter(Id("forest"), at, 100.0f, 0);
  Frame(0);
  EXPECT_EQ(Playing("amb_wind"), SND_MAX_AMBIENT_SOUNDS);
  for (int i = 0; i < SND_MAX_AMBIENT_SOUNDS; i++) EXPECT_TRUE(SND_GetAmbientSound(i)->inUse);
}

TEST_F(SndAmbienceTest, AListenerAmbienceFollowsTheListenerAtItsWeight) {
  LoadDefaults();
  SND_StartListenerAmbience(0, Id("forest"), 0.5f);
  SND_StartListenerAmbience(0, Id("forest"), 0.25f);
  SND_StartListenerAmbience(0, Id("aviary"), 1.0f);
  SND_StartListenerAmbience(0, Id("nothing"), 1.0f);
  EXPECT_EQ(SND_GetListenerAmbience(0)->weight, 0.25f) << "playing already: only the weight changes";
  EXPECT_EQ(SND_GetListenerAmbience(0)->ambience, SND_GetAmbience(0));
  EXPECT_EQ(SND_GetListenerAmbience(1)->ambience, SND_GetAmbience(1));
  MoveListener(300.0f);
  Frame(10);
  const SndVoice* wind = VoiceOf("amb_wind");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->origin[0], 300.0f);
  // The weight reaches the voice through the volume scale of its entity.
  EXPECT_EQ(SND_FindEntityParams(wind->entityNumber)->volumeScale, 0.25f);
  MoveListener(-40.0f);
  Frame(10);
  EXPECT_EQ(wind->origin[0], -40.0f) << "the loop moves with the listener";

  g_clLocal[0].connectionState = CA_PRIMED;
  // Stopping takes effect at once, even though the client is no longer active.
  SND_StopListenerAmbience(0, Id("forest"));
  EXPECT_EQ(SND_GetListenerAmbience(0)->state, SND_AMBIENT_FREE);
  Frame(10);
  EXPECT_EQ(VoiceOf("amb_bird"), nullptr) << "not updated while the client is not active";
}

}  // namespace
