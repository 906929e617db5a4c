// Bullet tracers: which shots get one, how long one flies, the look the local player sees it
// in, and the beam its streak becomes.

#include "cgame/weapons/cg_tracers.h"

#include <gtest/gtest.h>

#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_local_ents.h"
#include "fx/fx_beams.h"

namespace {

// Tests reach the tracer code through global state: the client's media table, the local entity
// list, client records and the shooter's shot count. SetUp fills that state and TearDown puts it
// back. Gun makes a weapon whose tracer fires at a chosen interval, TracerShots asks which shots
// earn a tracer, and Newest and Tracers read back what a spawn added to the local entity list.
class TracerTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    CG_InitLocalEntities(0);
    // With no frame time a tracer's start is not moved back, so start times can be compared
    // exactly.
    CG_GetActiveFrameState(0)->frameTime = 0;
    for (TracerDef* t : {&weaponTracer_, &enemy_, &friendly_, &self_, &fallback_}) {
      t->speed = 5000.0f;
      t->beamLength = 100.0f;
      t->beamWidth = 3.0f;
      t->segmentLength = 40.0f;
    }
    weaponTracer_.name = "weapon";
    enemy_.name = "enemy";
    friendly_.name = "friendly";
    self_.name = "self";
    fallback_.name = "fallback";
    // CG_GetMedia hands out a const view of the one shared table, hence the cast. The table is
    // about to point at members of this fixture, which die with the test, so the whole struct is
    // kept for TearDown.
    CgMedia* media = const_cast<CgMedia*>(CG_GetMedia());
    savedMedia_ = *media;
    media->tracers[0] = &fallback_;
    media->tracers[1] = &enemy_;
    media->tracers[2] = &friendly_;
    media->tracers[3] = &self_;
    media->thermalTracer = thermal_;
    for (int c : {0, kShooter, 7}) CG_GetClientInfo(0, c)->valid = 1;
    // The local player is on team 1 and the shooter on team 2, which makes the shooter an enemy.
    // Client 7 gets its team in the test that needs it.
    CG_GetClientInfo(0, 0)->team = 1;
    CG_GetClientInfo(0, kShooter)->team = 2;
  }
  void TearDown() override {
    *const_cast<CgMedia*>(CG_GetMedia()) = savedMedia_;
    for (int c : {0, kShooter, 7}) *CG_GetClientInfo(0, c) = CgClientInfo{};
    CG_InitLocalEntities(0);
    ClientEventTest::TearDown();
  }
  // The interval goes into the shared weaponTracer_, even when another tracer is passed. A second
  // call therefore also changes the interval of earlier guns that use weaponTracer_. The counter
  // gives each weapon a name of its own.
  uint32_t Gun(uint8_t interval, uint32_t barrels, TracerDef* tracer = nullptr) {
    weaponTracer_.interval = interval;
    WeaponBuilder b(("q7_tracer_gun_" + std::to_string(guns_++)).c_str());
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET);
    b.Int(offsetof(WeaponDef, barrelSetting), static_cast<int32_t>(barrels));
    b.Pointer(offsetof(WeaponDef, tracer), tracer ? tracer : &weaponTracer_);
    return Add(b);
  }
  // Returns the shots that got a tracer, counted from 1. The count itself lives in the shooter's
  // entity and runs on between calls, so a caller that wants to begin at shot 1 resets it first.
  std::vector<int> TracerShots(uint32_t gun, int shots) {
    std::vector<int> out;
    for (int s = 1; s <= shots; s++) {
      if (CG_ShouldSpawnTracer(0, kShooter, gun, false)) out.push_back(s);
    }
    return out;
  }
  // The list is a ring closed by its head, with the latest entry just before it. On an empty list
  // this gives the head itself, so use it only after a spawn that succeeded.
  const LocalEntity* Newest() { return CG_LocalEntityHead(0)->prev; }
  // Counts every local entity of any kind. It is a count of tracers only because SetUp empties the
  // list.
  int Tracers() {
    int n = 0;
    for (const LocalEntity* le = CG_LocalEntityHead(0)->next; le != CG_LocalEntityHead(0); le = le->next) n++;
    return n;
  }

  TracerDef weaponTracer_{}, enemy_{}, friendly_{}, self_{}, fallback_{};
  // Only the address matters here: the beam test compares it and reads nothing through it.
  Material* thermal_ = reinterpret_cast<Material*>(&thermalBytes_);
  alignas(8) uint8_t thermalBytes_[64] = {};
  CgMedia savedMedia_{};
  int guns_ = 0;
};

// A shot gets a tracer when its number is a multiple of the effective interval, and 0 means no
// tracers. Two barrels and the interval word each add one to an even interval. Both look at the
// tracer's own interval: 2 with both gives 4, where testing the already raised 3 would have
// stopped there.
TEST_F(TracerTest, TheIntervalCountsShotsAndEvenOnesGrowForTwoBarrelsAndTheIntervalWord) {
  struct Case {
    uint8_t interval;
    uint32_t barrels;  // 1: two barrels
    uint32_t word;
    std::vector<int> shots;
  } cases[] = {
      {0, 0, 0, {}},
      {1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {2, 0, 0, {2, 4, 6, 8}},
      {2, 1, 0, {3, 6, 9}},
      {2, 1, 1, {4, 8}},
      {2, 0, 1, {3, 6, 9}},
      {3, 1, 1, {3, 6, 9}},  // odd intervals stay
  };
  for (const Case& c : cases) {
    // The label packs the case into digits: interval 2, two barrels and word 1 read as 211.
    SCOPED_TRACE(int{c.interval} * 100 + c.barrels * 10 + c.word);
    shooter_->tracerShotCount = 0;
    CG_GetClientInfo(0, kShooter)->tracerIntervalWord = c.word;
    EXPECT_EQ(TracerShots(Gun(c.interval, c.barrels), 9), c.shots);
  }
}

TEST_F(TracerTest, NoTracerWithoutAnAssetOrForAnInvalidShooter) {
  const uint32_t gun = Gun(1, 0);
  // The gun's interval is 1, so a valid shooter would get a tracer on this very shot; the cleared
  // entity flag alone prevents it.
  shooter_->flags = 0;
  EXPECT_EQ(CG_ShouldSpawnTracer(0, kShooter, gun, false), 0);
  shooter_->flags = 1;
  weaponTracer_.interval = 1;
  EXPECT_EQ(CG_ShouldSpawnTracer(0, kShooter, rifle_, false), 0);  // the rifle has none
}

// The limit is exclusive: 5 units give nothing, 5.01 give a tracer. Flight time is distance over
// speed, so 1000 units at 5000 a second last 200 ms.
TEST_F(TracerTest, AShotLongerThanFiveUnitsFliesAtTheTracersSpeed) {
  const uint32_t gun = Gun(1, 0);
  const float start[3] = {0, 0, 0};
  const float at5[3] = {5.0f, 0, 0}, at501[3] = {5.01f, 0, 0}, at1000[3] = {0, 1000.0f, 0};
  CG_SpawnTracer(0, start, at5, kShooter, gun, false);
  EXPECT_EQ(Tracers(), 0);
  CG_SpawnTracer(0, start, at501, kShooter, gun, false);
  EXPECT_EQ(Tracers(), 1);
  CG_SpawnTracer(0, start, at1000, kShooter, gun, false);
  const LocalEntity* le = Newest();
  EXPECT_EQ(le->pos.trTime, 1000);
  EXPECT_EQ(le->endTime - le->pos.trTime, 200);
  // The shot runs along +y, so the whole speed is in that component.
  EXPECT_FLOAT_EQ(le->pos.trDelta[1], 5000.0f);
  EXPECT_FLOAT_EQ(le->tracer.totalDistance, 1000.0f);
  EXPECT_EQ(le->tracer.localShooter, 0);
  // A frame of 40 ms starts it up to 20 ms early.
  CG_GetActiveFrameState(0)->frameTime = 40;
  // The early start varies from call to call, so one spawn would prove little. Half of the 40 ms
  // frame is the exclusive limit, which leaves 0 to 19 ms early, or 981 to 1000.
  for (int i = 0; i < 20; i++) {
    CG_SpawnTracer(0, start, at1000, kShooter, gun, false);
    EXPECT_LE(Newest()->pos.trTime, 1000);
    EXPECT_GE(Newest()->pos.trTime, 981);
  }
}

// Each tracer gets a different beam length, and the spawned streak length then tells which one was
// picked.
TEST_F(TracerTest, TeamStylesPickSelfFriendlyAndEnemyTracers) {
  const uint32_t gun = Gun(1, 0);
  const float start[3] = {0, 0, 0}, end[3] = {100, 0, 0};
  auto shotLength = [&](int shooter) {
    CG_SpawnTracer(0, start, end, shooter, gun, false);
    return Newest()->tracer.streakLength;
  };
  weaponTracer_.beamLength = 1;
  self_.beamLength = 2;
  friendly_.beamLength = 3;
  enemy_.beamLength = 4;
  CG_GetClientEntity(0, 7)->currentState.eType = ET_PLAYER;
  CG_GetClientEntity(0, 7)->currentState.clientNum = 7;
  CG_GetClientInfo(0, 7)->team = 1;
  EXPECT_EQ(shotLength(kShooter), 1.0f) << "without the option the weapon's own";
  // The option is read from the local player's record, not from the shooter's.
  CG_GetClientInfo(0, 0)->tracerOptions = CG_TRACER_OPTION_TEAM_STYLES;
  EXPECT_EQ(shotLength(0), 2.0f);
  EXPECT_EQ(shotLength(7), 3.0f);
  EXPECT_EQ(shotLength(kShooter), 4.0f);
  // Client 7 is still on team 1; only the local player's loss of a team turns it from friend to
  // enemy.
  CG_GetClientInfo(0, 0)->team = 0;
  EXPECT_EQ(shotLength(7), 4.0f) << "without a team everyone else is an enemy";
  const uint32_t bare = Gun(1, 0, &fallback_);
  CG_GetClientInfo(0, 0)->tracerOptions = 0;
  fallback_.beamLength = 5;
  CG_SpawnTracer(0, start, end, kShooter, bare, false);
  EXPECT_EQ(Newest()->tracer.streakLength, 5.0f);
}

// 100 units at a segment length of 40 make 20 beam segments, which is eight per segment length. At
// that rate 2 units come to 0.4, raised to 1, and 5000 come to 1000, cut to 255. The own tracer's
// cap applies after the thermal doubling: 10 becomes 20, then 4. Capping first would give 8.
TEST_F(TracerTest, TheStreakBecomesOneBeamWithTheThermalLookAndTheOwnWidthCap) {
  CgTracerParams t{};
  t.material = reinterpret_cast<const Material*>(&weaponTracer_);
  t.width = 10.0f;
  t.segmentLength = 40.0f;
  t.beamNoise = 0.5f;
  t.colors[2][1] = 0.25f;
  const float head[3] = {0, 0, 0};
  struct Case {
    bool thermal, own;
    float tailX;
    float width;
    bool thermalMaterial;
    uint8_t segments;
  } cases[] = {
      {false, false, 100, 10, false, 20},
      {true, false, 100, 20, true, 20},     // width x 2 in thermal view
      {true, true, 100, 4, true, 20},       // the own tracer's cap of 4
      {false, false, 2, 10, false, 1},      // at least one segment
      {false, false, 5000, 10, false, 255},  // at most 255
  };
  for (const Case& c : cases) {
    // Beams pile up in one list, so it is emptied to make beams[0] this case's beam.
    FX_ClearBeams();
    t.localShooter = c.own;
    const float tail[3] = {c.tailX, 0, 0};
    CG_DrawTracerSegment(head, tail, &t, c.thermal);
    const FxBeamList* list = FX_GetBeamList();
    ASSERT_EQ(list->count, 1);
    const FxBeam& b = list->beams[0];
    EXPECT_EQ(b.kind, FX_BEAM_NOISY);
    EXPECT_EQ(b.end[0], c.tailX);
    EXPECT_FLOAT_EQ(b.width, c.width);
    EXPECT_EQ(b.material, c.thermalMaterial ? thermal_ : t.material);
    EXPECT_EQ(b.segmentCount, c.segments);
    EXPECT_EQ(b.noiseOrEndWidth, 0.5f);
    EXPECT_EQ(b.colours[2][1], 0.25f);
  }
}

}  // namespace
