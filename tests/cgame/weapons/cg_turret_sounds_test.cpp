// Turret spin sounds on a real sound system: how many steps a weapon has, where a spin starts,
// steps that wait for their sound's length, the loop and its stop; the rumble and the turn
// sounds of the turret the local player uses.

#include "cgame/weapons/cg_turret_sounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/predict/cg_predict.h"
#include "core/input/gamepad.h"
#include "net/net_const_strings.h"

namespace {

constexpr int kTurret = 200;
constexpr WeaponValue kGun = 7;

BGTurretSpinDef s_def{};
// Knows a spin definition for kGun alone. It returns the shared s_def itself, so a test can change
// s_def after SetUp and the code under test sees the change.
const BGTurretSpinDef* Lookup(WeaponValue w) { return w == kGun ? &s_def : nullptr; }

constexpr int kLocalPlayer = 3;

// The level's one rumble, "turret_rumble", as its constant strings name it: configstring
// CG_CS_RUMBLES + 1, its info file and a flat curve for both motors.
void RegisterTurretRumble() {
  static const void* entries[RUMBLE_INFO_COUNT - 1] = {"turret_rumble"};
  // Unused entries are empty strings, not null. The array is static because the list below points
  // into it.
  for (int k = 1; k < RUMBLE_INFO_COUNT - 1; k++) entries[k] = "";
  static const NetConstStringList list = {"ncs_rmb_turret", NCS_CATEGORY_RUMBLE, 0, RUMBLE_INFO_COUNT - 1, entries};
  NetConstStrings_Reset();
  // A failed ASSERT leaves only this helper; the test that called it carries on.
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  NetConstStrings_SetLoadedForTest(true);
  // Both files have to exist before CG_RegisterRumbles, which turns the named rumble into a usable
  // one. The info file refers to the curve by its name, flat.
  TestRegisterRawFile("rumble/flat", "RUMBLEGRAPHFILE 2 0 1 1 1");
  TestRegisterRawFile("rumble/turret_rumble",
                      "RUMBLE\\duration\\1\\range\\0\\fadeWithDistance\\0\\broadcast\\0\\"
                      "0x594015B2\\flat\\0x19A6E240\\flat");
  CG_RegisterRumbles(0);
}

// Runs the turret sound code against cleared client globals, with one turret entity at a fixed
// clock. Its weapon has four spin-up and four spin-down sounds with distinct names, so a test can
// ask by name what is playing. Tests set the spin, move the clock by hand and call the update once
// per simulated frame.
class TurretSoundTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    std::memset(static_cast<void*>(&cgameGlob[0]), 0, sizeof(cgameGlob[0]));
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    // Well above zero, so Spin can place a start up to two seconds in the past.
    cgameGlob[0].time = 10000;
    CG_GetActiveFrameState(0)->frameTime = 16;
    *CG_PredictedPlayerState(0) = PlayerState{};
    // Any number other than kTurret will do: until UseTurret is called, the local player is not on
    // this turret.
    CG_PredictedPlayerState(0)->usedEntityNum = 2047;
    cent = CG_GetClientEntity(0, kTurret);
    cent->flags = 1;
    cent->currentState.number = kTurret;
    cent->currentState.eType = ET_TURRET;
    cent->currentState.weapon = kGun;
    // Starting afresh also drops pointers that an earlier test left in s_def, such as turnSounds,
    // which points at that test's local variable.
    s_def = BGTurretSpinDef{};
    s_def.spins = 1;
    // Two seconds each way, so a spin of 1000 ms stands at exactly one half in either direction.
    s_def.spinUpTime = 2.0f;
    s_def.spinDownTime = 2.0f;
    for (int i = 0; i < BG_TURRET_SPIN_STEPS; i++) {
      up[i] = List(("up" + std::to_string(i)).c_str(), &Alias(("up" + std::to_string(i)).c_str()), 1);
      down[i] = List(("down" + std::to_string(i)).c_str(), &Alias(("down" + std::to_string(i)).c_str()), 1);
      s_def.spinUp[i] = up[i];
      s_def.spinDown[i] = down[i];
    }
    s_def.spinLoop = List("loop", &Alias("loop"), 1);
    BG_OverrideTurretSpinDefs(Lookup);
  }
  void TearDown() override {
    NetConstStrings_Reset();
    BG_OverrideTurretSpinDefs(nullptr);
    CgSoundTest::TearDown();
  }
  // Spinning (up or down) for the last `ms`, from a fraction of 0 (up) or 1 (down).
  void Spin(bool upward, int32_t ms) {
    cent->turretSpinState = upward ? 1 : 0;
    // The fraction is stored in 16 bits, 65535 being 1. Spin(true, 1000) starts at 9000 from 0 and
    // has reached 0.5 by the clock's 10000.
    cent->turretSpin = {cgameGlob[0].time - ms, static_cast<uint16_t>(upward ? 0 : 65535), static_cast<int16_t>(upward)};
  }
  void UseTurret() {
    CG_PredictedPlayerState(0)->eFlags = 0x800;
    CG_PredictedPlayerState(0)->usedEntityNum = kTurret;
  }
  ClientEntity* cent = nullptr;
  SndAliasList* up[BG_TURRET_SPIN_STEPS] = {};
  SndAliasList* down[BG_TURRET_SPIN_STEPS] = {};
};

// Counting stops at the first step that lacks either sound, so the result is the shorter of the
// two runs.
TEST_F(TurretSoundTest, StepsCountWhileBothTheUpAndTheDownSoundExist) {
  struct Case {
    int ups, downs;  // sounds 0..n-1 present
    int expected;
  } cases[] = {{4, 4, 4}, {2, 1, 1}, {0, 4, 0}, {4, 0, 0}, {3, 4, 3}};
  for (const Case& c : cases) {
    BGTurretSpinDef def{};
    for (int i = 0; i < c.ups; i++) def.spinUp[i] = up[i];
    for (int i = 0; i < c.downs; i++) def.spinDown[i] = down[i];
    EXPECT_EQ(CG_CountTurretSpinSteps(&def), c.expected) << c.ups << c.downs;
  }
  // Step 1 has no spin-up sound. Step 2 is complete but lies behind the gap and does not count.
  BGTurretSpinDef gap{};
  gap.spinUp[0] = gap.spinUp[2] = up[0];
  gap.spinDown[0] = gap.spinDown[1] = gap.spinDown[2] = down[0];
  EXPECT_EQ(CG_CountTurretSpinSteps(&gap), 1);
}

// The step counts the spin-up sounds already started. Half of four steps is 2: going up plays
// sound 2 and leaves the step at 3, going down plays the sound below, 1, and leaves the step at 1.
TEST_F(TurretSoundTest, HalfSpunUpStartsAtStepTwoAndHalfSpunDownAtSoundOne) {
  Spin(true, 1000);  // f = 0.5 of four steps
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("up2"), 1);
  EXPECT_EQ(cent->turretSound.step, 3);
  // Without this the second half would go on from step 3 instead of deriving its step from the
  // spin.
  CG_ClearTurretSoundState(cent);
  Spin(false, 1000);
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("down1"), 1);
  EXPECT_EQ(cent->turretSound.step, 1);
}

TEST_F(TurretSoundTest, AStepWaitsForItsSoundsLengthThenTheLoopPlaysEveryFrame) {
  Spin(true, 0);
  CG_UpdateTurretSpinSounds(0, cent);
  ASSERT_EQ(Playing("up0"), 1);
  // Until the sound's length is known, this field holds the time the step began.
  const int32_t began = cent->turretSound.stepEndTime;
  // 30 frames of 16 ms are 480 ms, longer than the 300 ms the sound turns out to last.
  for (int frame = 0; frame < 30; frame++) {
    cgameGlob[0].time += 16;
    CG_UpdateTurretSpinSounds(0, cent);
  }
  EXPECT_EQ(Playing("up1"), 0) << "no length came back: the step never advances";
  // The length arrives by the sound's completion notification: 300 ms after the step began.
  CG_EntitySoundDuration(300, 0 + (uint64_t{kTurret} << 16));
  EXPECT_EQ(cent->turretSound.stepEndTime, began + 300);
  // Clock plus frame time only equals the end here, and the next step needs it to pass the end.
  // One millisecond later, below, it does.
  cgameGlob[0].time = began + 300 - 16;  // ends just after this 16 ms frame
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("up1"), 0);
  cgameGlob[0].time = began + 300 - 15;  // ends within it
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("up1"), 1);
  for (int step = 2; step < 4; step++) {
    CG_TurretSpinSoundLength(cent, 300);
    cgameGlob[0].time += 300;
    CG_UpdateTurretSpinSounds(0, cent);
  }
  EXPECT_EQ(Playing("up3"), 1);
  // The last spin-up sound also has to run its length before the loop may start.
  CG_TurretSpinSoundLength(cent, 300);
  cgameGlob[0].time += 300;
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("loop"), 1);
  EXPECT_EQ(cent->turretSound.stepTimed, 1);
  cgameGlob[0].time += 16;
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_GE(Playing("loop"), 1) << "the loop is asked for again";
  // Spinning down from four steps: sounds 3, 2, 1, 0, then the loop stops.
  cent->turretSpinState = 0;
  // Only the state was switched, not the spin's fraction: the walk down follows the step count
  // left by the spin-up, one sound per 100 ms.
  for (int step = 3; step >= 0; step--) {
    CG_UpdateTurretSpinSounds(0, cent);
    EXPECT_EQ(Playing(("down" + std::to_string(step)).c_str()), 1) << step;
    CG_TurretSpinSoundLength(cent, 100);
    cgameGlob[0].time += 100;
  }
  // The loop sounds on under the spin-down and is stopped only by the update after the last sound
  // has ended.
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(Playing("loop"), 0);
}

// The same spin plays up2 when the flag is set, so the silence here comes from the flag alone.
TEST_F(TurretSoundTest, NothingWithoutTheSpinFlag) {
  s_def.spins = 0;
  Spin(true, 1000);
  CG_UpdateTurretSpinSounds(0, cent);
  EXPECT_EQ(cent->turretSound.stepEndTime, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Playing(("up" + std::to_string(i)).c_str()), 0);
}

// Strength is the spin fraction on a scale of 255, rounded down: 0.5 gives 127.5, kept as 127.
// Later updates change the rumble already running instead of adding another.
TEST_F(TurretSoundTest, TheRumbleFollowsTheSpinOfTheTurretInUse) {
  RegisterTurretRumble();
  cgameGlob[0].clientNum = kLocalPlayer;
  CG_PredictedPlayerState(0)->clientNum = kLocalPlayer;
  ClientEntity* player = CG_GetClientEntity(0, kLocalPlayer);
  player->flags |= CG_CENT_VALID;
  player->currentState.number = kLocalPlayer;
  player->currentState.eType = ET_PLAYER;
  static const char* const kRumble = "turret_rumble";
  s_def.rumble = &kRumble;
  const ActiveRumble& slot = CG_GetRumbleState(0)->activeRumbles[0];
  Spin(true, 1000);
  CG_UpdateTurretRumble(0, cent);
  EXPECT_EQ(slot.info, nullptr) << "the local player does not use it";
  UseTurret();
  CG_UpdateTurretRumble(0, cent);
  ASSERT_NE(slot.info, nullptr);
  EXPECT_EQ(slot.target.entityNum, kLocalPlayer) << "it plays on the local player";
  EXPECT_EQ(slot.strength, 127) << "at half the spin, half strength";
  EXPECT_NEAR(Gamepad_GetState(0)->motors[1], 127.0f / 255.0f, 1e-6f);
  Spin(true, 2000);  // spun up: full strength, in the same slot
  CG_UpdateTurretRumble(0, cent);
  EXPECT_EQ(slot.strength, 255);
  EXPECT_EQ(CG_GetRumbleState(0)->activeRumbles[1].info, nullptr);
  // At zero the update leaves the running rumble alone, so the strength of the previous call
  // remains.
  Spin(true, 0);  // f = 0: nothing new
  CG_UpdateTurretRumble(0, cent);
  EXPECT_EQ(slot.strength, 255);
}

// The last four arguments are the old and new speed along x, then the old and new speed along the
// other axis. Reaching the threshold exactly counts as moving. The stop sound is chosen by the
// axis of the old turn, which is why the second call passes 1.0 as the old x speed.
TEST_F(TurretSoundTest, TurningAtTheThresholdMovesAndStoppingPlaysOnce) {
  TurretTurnSounds turn{1.0f, List("moveA", &Alias("moveA"), 1), List("stopA", &Alias("stopA"), 1),
                        List("moveB", &Alias("moveB"), 1), List("stopB", &Alias("stopB"), 1)};
  s_def.turnSounds = &turn;
  UseTurret();
  CG_UpdateTurretTurnSounds(0, cent, 0, 1.0f, 0, 0);  // exactly the threshold, along x
  EXPECT_EQ(Playing("moveA"), 1);
  EXPECT_EQ(Playing("moveB"), 1);  // the cross sound, quietly
  EXPECT_EQ(cent->turretSound.stopped, 0);
  CG_UpdateTurretTurnSounds(0, cent, 1.0f, 0.0f, 0, 0.5f);  // slower than the threshold
  EXPECT_EQ(Playing("stopA"), 1) << "the old turn ran along x";
  EXPECT_EQ(cent->turretSound.stopped, 1);
  CG_UpdateTurretTurnSounds(0, cent, 0, 0, 0, 0.5f);
  // The sum covers both axes: neither a repeated stopA nor a late stopB may be heard.
  EXPECT_EQ(Playing("stopA") + Playing("stopB"), 1) << "stopping is heard once";
  CG_PredictedPlayerState(0)->usedEntityNum = 3;
  // 5.0 is far above the threshold and would clear the stopped mark if the player were still on
  // this turret.
  CG_UpdateTurretTurnSounds(0, cent, 0, 0, 0, 5.0f);
  EXPECT_EQ(cent->turretSound.stopped, 1) << "another turret's turning is not this one's";
}

}  // namespace
