// A vehicle's sounds through the sound system: collisions kept quiet for 500 ms unless stronger,
// the rev-up handed over half way, the drive loop holding the rev, the fade-in of a vehicle
// entering the snapshots, the engine blend by type and the tyre sound by surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_play_fixture.h"
#include "vehicles/veh_audio.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

namespace {

constexpr int kEntity = 70;
constexpr int kSlot = 5;
constexpr uint32_t kDriveLoopRevs = 1u << 1;
constexpr uint32_t kThrottle = 1u << 2;
constexpr uint32_t kEngineOff = 1u << 5;

// The fixture borrows client state that lives outside the test: the time, def entry 1, one entity
// and one vehicle slot. SetUp keeps a copy of each before changing it and TearDown puts them back.
// A new global touched here needs the same pair, or its value carries over into later tests.
class VehAudioTest : public sndtest::SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    VEH_RegisterAudioSettings();
    cg = CG_GetLocalClientGlobals(0);
    keptTime = cg->time;
    keptDef = g_clientVehicleDefs[1];
    g_clientVehicleDefs[1] = &def;
    def = {};
    def.name = "sound_car";
    cent = CG_GetClientEntity(0, kEntity);
    keptEntity = *cent;
    std::memset(static_cast<void*>(cent), 0, sizeof(*cent));
    cent->currentState.number = kEntity;
    cent->currentState.eType = ET_VEHICLE;
    slot = VEH_GetClientVehicleBySlot(0, kSlot);
    keptSlot = *slot;
    *slot = {};
    slot->slot = kSlot;
    // Packs the def index above the slot in the low three bits: 1 * 8 + 5 = 13. It must agree with
    // defIndex and slot set by hand around it.
    cent->currentState.typeData[VEH_ES_VEHICLE] = 1 * 8 + kSlot;
    slot->entityNum = kEntity;
    slot->defIndex = 1;
    slot->localClient = 0;
    // Wheels with this tag are left out when the tyre surface is chosen, so no wheel counts until
    // a test gives it a tag.
    std::memset(slot->bones.wheelTags, VEH_BONE_UNRESOLVED, sizeof(slot->bones.wheelTags));
    // Leaves lastTime at 1000, so a test's first Frame(1050) sees a frame of 50 ms.
    At(1000);
  }
  void TearDown() override {
    *cent = keptEntity;
    *slot = keptSlot;
    // The table points at this fixture's own def, so the entry must be put back before the fixture
    // is destroyed.
    g_clientVehicleDefs[1] = keptDef;
    cg->time = keptTime;
    SndPlayTest::TearDown();
  }
  SndAliasList* Sound(const char* name, uint32_t flags = 0) { return List(name, &Alias(name, flags), 1); }
  // The frame length is taken from the old lastTime, so it must be worked out before lastTime is
  // overwritten. The same time twice gives a frame of 0 ms.
  void At(int32_t time) {
    slot->frameMsec = time - slot->lastTime;
    slot->lastTime = time;
    cg->time = time;
  }
  // The flags replace the whole word, so passing 0 releases the throttle and turns the engine on.
  void Frame(int32_t time, uint32_t flags) {
    At(time);
    slot->flags = flags;
    VehicleAudio_Update(0, cent, slot);
  }
  // The voice started last for an alias of that name, -1 none.
  static int LastVoice(const char* name) {
    int found = -1;
    uint32_t newest = 0;
    for (int v = 0; v < SND_MAX_VOICES; v++) {
      const SndVoice& voice = g_snd.voices[v];
      // Wrapping the name in std::string compares the text; two char pointers would be compared by
      // address.
      if (voice.state == SND_VOICE_FREE || !voice.alias || voice.alias->name != std::string(name)) continue;
      if (found < 0 || voice.playId >= newest) {
        found = v;
        newest = voice.playId;
      }
    }
    return found;
  }
  ClientGameGlobals* cg = nullptr;
  int32_t keptTime = 0;
  const VehicleDef* keptDef = nullptr;
  ClientEntity* cent = nullptr;
  ClientEntity keptEntity;
  VehicleDef def;
  ClientVehicle* slot = nullptr;
  ClientVehicle keptSlot;
};

TEST_F(VehAudioTest, AWeakerCollisionWithinHalfASecondIsNotPlayedAStrongerOneIs) {
  def.collisionSound = Sound("crash");
  struct Hit {
    int32_t time;
    float strength;
    bool plays;
  };
  const Hit hits[] = {
      {1000, 0.5f, true},   // the first
      {1100, 0.3f, false},  // weaker, within 500 ms
      {1200, 0.8f, true},   // stronger
      {1600, 0.5f, false},  // weaker, within 500 ms of the stronger one
      {1700, 0.1f, true},   // the quiet time is over
  };
  int heard = 0;
  // The stronger hit at 1200 restarts the quiet time: 1600 is 600 ms after the first hit but only
  // 400 after that one, so it is dropped. 1700 is exactly 500 ms after it and plays, so the limit
  // itself is outside the quiet time, and the dropped hit did not extend it.
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.time);
    At(h.time);
    VehicleAudio_PlayCollision(0, cent, h.strength);
    const int now = Playing("crash");
    EXPECT_EQ(now - heard, h.plays ? 1 : 0);
    heard = now;
  }
  // Without the alias nothing plays and nothing is remembered.
  def.collisionSound = nullptr;
  // Far past any quiet time, so only the missing alias can keep this full-strength hit silent.
  At(5000);
  VehicleAudio_PlayCollision(0, cent, 1.0f);
  EXPECT_EQ(Playing("crash"), heard);
}

TEST_F(VehAudioTest, ReleasingTheThrottleHalfWayThroughTheRevUpStartsTheRevDownHalfWay) {
  def.idleSound = Sound("idle");
  def.driveSound = Sound("drive");
  def.revUpSound = Sound("revup");
  def.revDownSound = Sound("revdown");
  def.revUpTime = 1000;
  def.revDownTime = 800;
  VehicleAudio_Reset(slot);
  ASSERT_EQ(slot->engineState, VEH_ENGINE_IDLE);
  Frame(1050, kThrottle);
  ASSERT_EQ(slot->engineState, VEH_ENGINE_REV_UP);
  ASSERT_GE(LastVoice("revup"), 0);
  EXPECT_EQ(SND_GetVoiceStartParams(LastVoice("revup"))->startOffsetMs, 0u);
  Frame(1550, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_REV_DOWN);
  const int down = LastVoice("revdown");
  ASSERT_GE(down, 0);
  // 500 of the 1000 ms of rev-up have run, so the engine is half way up and the rev-down skips its
  // first half: 0.5 * 800 = 400. The other 400 ms remain, which sets revDownEnd.
  EXPECT_EQ(SND_GetVoiceStartParams(down)->startOffsetMs, 400u);
  EXPECT_EQ(slot->revDownEnd, 1550 + 400);
  // Pressed again with a quarter of the rev-down left, the rev-up starts a quarter in.
  Frame(1750, kThrottle);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_REV_UP);
  // The rev-down was to end at 1950, so at 1750 200 of its 800 ms are left: 0.25 * 1000 = 250.
  EXPECT_EQ(SND_GetVoiceStartParams(LastVoice("revup"))->startOffsetMs, 250u);
  // Held, the rev-up ends in driving; released, it comes back to idle.
  Frame(2600, kThrottle);
  // Starting 250 ms in leaves 750 ms of rev-up, over at 2500.
  EXPECT_EQ(slot->engineState, VEH_ENGINE_DRIVING);
  Frame(2650, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_REV_DOWN);
  // A full rev-down from 2650 takes 800 ms and is over at 3450.
  Frame(3500, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_IDLE);
  // The engine switched off stops; on again it starts straight into idle without a start sound.
  Frame(3550, kEngineOff);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_OFF);
  Frame(3600, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_IDLE);
}

TEST_F(VehAudioTest, WithTheDriveLoopTakingOverTheRevHoldsWhileTheThrottleStaysOn) {
  def.idleSound = Sound("idle");
  def.driveSound = Sound("drive");
  def.revUpSound = Sound("revup");
  def.revUpTime = 300;
  def.engineRevLevel = 1.5f;
  VehicleAudio_Reset(slot);
  for (int t = 1050; t <= 3000; t += 50) Frame(t, kThrottle | kDriveLoopRevs);
  // The 300 ms of rev-up ran out long before 3000, so it is the drive loop flag with the throttle
  // held that keeps this state.
  EXPECT_EQ(slot->engineState, VEH_ENGINE_REV_UP);
  EXPECT_EQ(Playing("revup"), 0);
  EXPECT_GT(Playing("drive"), 0);
  // The engine level climbs toward the rev level at 0.75 a second and stops there.
  EXPECT_FLOAT_EQ(slot->engineLevel, 1.5f);
  EXPECT_FLOAT_EQ(SND_GetVoiceStartParams(LastVoice("drive"))->pitch, 1.5f);
}

TEST_F(VehAudioTest, AVehicleEnteringWithItsEngineRunningFadesInOverTwoSecondsWithoutAStartSound) {
  def.startSound = Sound("start");
  def.startTime = 500;
  def.idleSound = Sound("idle", SND_ALIAS_LOOPING);
  VehicleAudio_Reset(slot);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_IDLE);
  // The scale is the time since the reset at 1000 over 2000 ms: at 2999 it is 1999 / 2000 =
  // 0.9995. Past 3000 it stays at 1.
  const struct {
    int32_t time;
    float scale;
  } steps[] = {{1000, 0.0f}, {1500, 0.25f}, {2000, 0.5f}, {2999, 0.9995f}, {3000, 1.0f}, {4000, 1.0f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.time);
    Frame(s.time, 0);
    EXPECT_NEAR(slot->fadeScale, s.scale, 1e-4f);
  }
  // The def has a start sound and a start time, so the silence comes from entering with the engine
  // already running.
  EXPECT_EQ(Playing("start"), 0);
  EXPECT_GT(Playing("idle"), 0);
  // One that enters with its engine off starts it when it comes on.
  slot->flags = kEngineOff;
  // The reset picks the engine state from the slot's flags, so they must be set before it.
  VehicleAudio_Reset(slot);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_OFF);
  Frame(4100, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_STARTING);
  EXPECT_EQ(Playing("start"), 1);
  // The start begun at 4100 lasts 500 ms and is over at 4600.
  Frame(4650, 0);
  EXPECT_EQ(slot->engineState, VEH_ENGINE_IDLE);
}

TEST_F(VehAudioTest, TheEngineBlendFollowsTheSpeedThatCountsForTheType) {
  def.idleSound = Sound("idle");
  def.engineLowSound0 = Sound("low0");
  def.engineLowSound1 = Sound("low1");
  def.engineHighSound0 = Sound("high0");
  def.engineHighSound1 = Sound("high1");
  def.engineFullSpeed = 200.0f;
  def.maxYawRate = 90.0f;
  struct Case {
    const char* what;
    uint32_t type;
    float vel[3];
    float yawRate;
    float f;
  };
  // The expected f is the speed over 200, or the yaw rate over 90 for the tank: 45 / 90 = 0.5. The
  // helicopter's speed is the length of (60, 80), which is 100, giving 0.5. Going backwards counts
  // by size, and 500 / 200 is capped at 1.
  const Case cases[] = {
      {"a car going sideways: only forward counts", VEH_TYPE_GROUND, {0, 100, 0}, 0, 0.0f},
      {"a car at half speed", VEH_TYPE_GROUND, {100, 0, 0}, 0, 0.5f},
      {"a helicopter: the whole speed", VEH_TYPE_HELICOPTER, {0, 60, 80}, 0, 0.5f},
      {"a tank turning in place", VEH_TYPE_TANK, {0, 0, 0}, 45, 0.5f},
      {"past full speed", VEH_TYPE_GROUND, {-500, 0, 0}, 0, 1.0f},
  };
  VehicleAudio_Reset(slot);
  int32_t t = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    def.type = c.type;
    std::memcpy(slot->localVel, c.vel, sizeof(c.vel));
    slot->angVel[1] = c.yawRate;
    Frame(t += 50, 0);
    const int low = LastVoice("low0"), high = LastVoice("high0");
    ASSERT_GE(low, 0);
    ASSERT_GE(high, 0);
    // The low and high sounds share one unit of blend, so what one gains the other loses.
    EXPECT_NEAR(g_snd.voices[low].blend, 1.0f - c.f, 1e-5f);
    EXPECT_NEAR(g_snd.voices[high].blend, c.f, 1e-5f);
  }
}

TEST_F(VehAudioTest, TheTyresSoundTheSurfaceOfTheMostCompressedWheel) {
  def.surfaceFullSpeed = 400.0f;
  def.surfaceSideWeight = 0.5f;
  def.surfaceSideFullSpeed = 100.0f;
  def.surfaceSounds[0] = Sound("tyre_default");
  def.surfaceSounds[3] = Sound("tyre_dirt");
  def.surfaceSounds[7] = Sound("tyre_metal");
  slot->localVel[0] = 200.0f;
  slot->localVel[1] = 50.0f;
  struct Wheel {
    uint8_t tag, surface;
    // Suspension extension from 0 to 1: the smallest value is the most compressed wheel, and 1 is
    // a wheel hanging free.
    float fraction;
  };
  struct Case {
    const char* what;
    Wheel wheels[3];
    uint8_t surface;  // tyreSurface after
    const char* heard;
  };
  // In the last case the two wheels at 0.1 are more compressed than the one at 0.2, yet 53 is
  // chosen: a wheel with surface 0 does not compete.
  const Case cases[] = {
      {"the most compressed wheel picks the surface", {{1, 3, 0.8f}, {2, 7, 0.4f}, {3, 3, 0.6f}}, 7, "tyre_metal"},
      {"a wheel without a bone is left out", {{VEH_BONE_UNRESOLVED, 7, 0.1f}, {2, 3, 0.5f}, {3, 3, 0.9f}}, 3, "tyre_dirt"},
      {"fully extended wheels touch nothing", {{1, 3, 1.0f}, {2, 7, 1.0f}, {3, 3, 1.0f}}, 0, nullptr},
      {"past the table: no sound", {{1, 53, 0.2f}, {2, 0, 0.1f}, {3, 0, 0.1f}}, 53, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot->tyreSurface = 0;
    for (int i = 0; i < 3; i++) {
      slot->bones.wheelTags[i] = c.wheels[i].tag;
      slot->bones.wheelSurface[i] = c.wheels[i].surface;
      // The extension is stored in 16 bits, where 65535 is fully extended; 1.0 must map to exactly
      // that for the case of wheels touching nothing.
      slot->bones.wheelSuspension[i] = static_cast<uint16_t>(c.wheels[i].fraction * 65535.0f);
    }
    const int before[2] = {Playing("tyre_dirt"), Playing("tyre_metal")};
    // With the engine off the tyres must still be heard, as their sound depends on movement and
    // surface.
    Frame(slot->lastTime + 50, kEngineOff);
    EXPECT_EQ(slot->tyreSurface, c.surface);
    const int after[2] = {Playing("tyre_dirt"), Playing("tyre_metal")};
    // Voices from earlier cases may still be playing, so only the increase counts. The null check
    // comes first because a std::string must not be built from a null pointer.
    EXPECT_EQ(after[0] - before[0], c.heard && std::string(c.heard) == "tyre_dirt" ? 1 : 0);
    EXPECT_EQ(after[1] - before[1], c.heard && std::string(c.heard) == "tyre_metal" ? 1 : 0);
  }
  // Volume: half the side share plus the forward share.
  const int v = LastVoice("tyre_dirt");
  ASSERT_GE(v, 0);
  // Sideways 50 / 100 = 0.5, weighted by 0.5, gives 0.25; forward 200 / 400 adds 0.5, so the
  // volume is 0.75.
  EXPECT_NEAR(SND_GetVoiceStartParams(v)->volume, 0.5f * 0.5f + 0.5f, 1e-4f);
}

}  // namespace
