// The fire-sound rhythm, the delayed sound ring and the whizby geometry, on a clock the tests
// move: shots at the weapon's period with the 60 ms floor, idle records freed, the oldest of 17
// delayed sounds lost, and whizbys only for paths that pass the listener from 64 units on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_frame.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "sound/snd_helpers.h"
#include "sound/snd_play_fixture.h"
#include "support/expect_error.h"

namespace {

using q7test::RecordedOutput;
using q7test::RecordedOutputs;

uint32_t g_clock = 0;
uint32_t TestClock() { return g_clock; }

class FireSoundTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    g_clock = 5000;
    CG_SetWeaponSoundClock(TestClock);
    CG_ResetWeaponSounds();
  }
  void TearDown() override {
    CG_ResetWeaponSounds();
    CG_SetWeaponSoundClock(nullptr);
    ClientEventTest::TearDown();
  }
  uint32_t AutoGun(int fireTime) {
    WeaponBuilder b(("q7_auto" + std::to_string(fireTime)).c_str());
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
        .Int(offsetof(WeaponDef, fireType), WEAPON_FIRETYPE_FULLAUTO)
        .Int(offsetof(WeaponDef, fireTime), fireTime);
    for (int slot = 0; slot < WEAPON_SOUND_SLOTS; slot++) {
      b.Pointer(static_cast<int>(offsetof(WeaponDef, sounds) + slot * sizeof(void*)), &aliases_[slot]);
    }
    return Add(b);
  }
  // Frames of `step` ms until `total` ms have passed; the clock times of the sounds played.
  std::vector<uint32_t> Run(int step, int total) {
    std::vector<uint32_t> times;
    for (int t = 0; t < total; t += step) {
      g_clock += static_cast<uint32_t>(step);
      const size_t before = RecordedOutputs().size();
      CG_UpdateWeaponSounds();
      for (size_t i = before; i < RecordedOutputs().size(); i++) {
        if (RecordedOutputs()[i].kind == CG_OUT_SOUND) times.push_back(g_clock);
      }
    }
    return times;
  }
};

TEST_F(FireSoundTest, HeldFirePlaysAtTheWeaponsPeriodWithASixtyMillisecondFloor) {
  struct Case {
    int fireTime;
    uint32_t interval;
  };
  for (const Case c : {Case{40, 60}, Case{60, 60}, Case{100, 100}}) {
    SCOPED_TRACE(c.fireTime);
    CG_ResetWeaponSounds();
    RecordedOutputs().clear();
    CG_NoteFireLoopShot(kLocalClient, kShooter + 1, AutoGun(c.fireTime), 0, false, false, false, false, 0, true);
    ASSERT_EQ(Sounds().size(), 1u) << "the first shot plays at once";
    const std::vector<uint32_t> times = Run(10, 600);
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i] - times[i - 1], c.interval) << i;
  }
}

// A held trigger's shots reach the client a few each frame; however slow the frames, every shot
// fired is heard, a period apart: a frame that held several periods plays the shots they fit,
// the first as soon as it may be and the others held back by the mixer to their place.
TEST_F(FireSoundTest, AtAnyFrameRateEveryShotFiredIsHeardAPeriodApart) {
  const uint32_t gun = AutoGun(100);
  for (const int frameMs : {16, 50, 150, 333, 700}) {
    SCOPED_TRACE(frameMs);
    CG_ResetWeaponSounds();
    RecordedOutputs().clear();
    std::vector<double> heard;  // when each shot is heard: the clock at its play and its delay
    int fired = 0;
    for (int t = 0; t < 6000; t += frameMs) {
      g_clock += static_cast<uint32_t>(frameMs);
      const size_t before = RecordedOutputs().size();
      // The shots fired since the last frame, one every 100 ms, as the frame's events bring them.
      const int now = fired;
      fired = (t + frameMs) / 100 + 1;
      for (int shot = now; shot < fired; shot++)
        CG_NoteFireLoopShot(kLocalClient, kShooter + 1, gun, 0, false, false, false, false, 0, false);
      CG_UpdateWeaponSounds();
      for (size_t i = before; i < RecordedOutputs().size(); i++) {
        if (RecordedOutputs()[i].kind == CG_OUT_SOUND) heard.push_back(g_clock + RecordedOutputs()[i].value);
      }
    }
    ASSERT_GE(heard.size(), 2u);
    std::sort(heard.begin(), heard.end());
    // The first frame's batch plays as one shot (the record starts with it); every later shot
    // is heard, none twice.
    const int firstBatch = frameMs / 100 + 1;
    EXPECT_GE(static_cast<int>(heard.size()), fired - firstBatch - 1) << fired << " fired";
    EXPECT_LE(static_cast<int>(heard.size()), fired + 1) << fired << " fired";
    // A period apart; frames shorter than the period may play a shot up to a frame early.
    const double least = frameMs < 100 ? 100.0 - frameMs : 100.0;
    for (size_t i = 2; i < heard.size(); i++) EXPECT_GE(heard[i] - heard[i - 1], least - 1e-9) << i;
  }
}

// Stopping an entity's sounds ends its held fire too, and only its own: the event, the fire's end
// and the sound helper all let go of the rhythm.
TEST_F(FireSoundTest, StoppingAnEntitysSoundsEndsItsHeldFireAndNoOneElses) {
  const uint32_t gun = AutoGun(100);
  struct Case {
    const char* what;
    void (*stop)(int entityNum);
  } cases[] = {
      {"the stop-sounds event", [](int n) { CG_HandleEntityEvent(0, CG_GetClientEntity(0, n), EV_STOPSOUNDS, 0); }},
      {"the fire's end", [](int n) { CG_HandleEntityEvent(0, CG_GetClientEntity(0, n), EV_FIRE_WEAPON_END, 0); }},
      {"the sound helper", [](int n) { CG_StopAllEntitySounds(0, n); }},
  };
  constexpr int kOther = 7;
  CG_GetClientEntity(0, kOther)->currentState.number = kOther;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_ResetWeaponSounds();
    for (int n : {static_cast<int>(kShooter), kOther}) {
      CG_NoteFireLoopShot(kLocalClient, static_cast<uint64_t>(n) + 1, gun, 0, false, false, false, false, 0, true);
    }
    Run(10, 200);
    c.stop(kShooter);
    RecordedOutputs().clear();
    Run(10, 500);
    int shooter = 0, other = 0;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind != CG_OUT_SOUND) continue;
      (o.entityNum == kShooter ? shooter : other)++;
    }
    EXPECT_EQ(shooter, 0);
    EXPECT_GE(other, 4);
  }
}

TEST_F(FireSoundTest, IdleRecordsAreFreedAndAFullTablePlaysAtOnce) {
  const uint32_t gun = AutoGun(100);
  for (int e = 0; e < CG_FIRE_LOOP_RECORDS; e++) {
    CG_NoteFireLoopShot(kLocalClient, static_cast<uint64_t>(e) + 1, gun, 0, false, false, false, false, 0, false);
  }
  EXPECT_EQ(CG_CountFireLoops(), CG_FIRE_LOOP_RECORDS);
  RecordedOutputs().clear();
  CG_NoteFireLoopShot(kLocalClient, kShooter + 1 + 1000, gun, 0, false, false, false, false, 0, false);
  EXPECT_EQ(CG_CountFireLoops(), CG_FIRE_LOOP_RECORDS) << "no record for a 65th entity";
  // The first frame plays the pending shots; idle time counts from there.
  Run(10, 300);
  EXPECT_EQ(CG_CountFireLoops(), CG_FIRE_LOOP_RECORDS) << "290 ms idle";
  Run(10, 20);
  EXPECT_EQ(CG_CountFireLoops(), 0);
}

TEST_F(FireSoundTest, ShortDelaysPlayAtOnceAndSeventeenDelayedSoundsLoseTheOldest) {
  const float at[3] = {0, 0, 0};
  CG_PlaySoundDelayed(9, kLocalClient, kShooter, at, &aliases_[0], 1.0f, 1.0f);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"w0"});
  RecordedOutputs().clear();
  for (int i = 0; i < CG_DELAYED_SOUNDS + 1; i++) {
    CG_PlaySoundDelayed(100, kLocalClient, kShooter, at, &aliases_[i + 1], 1.0f, 1.0f);
  }
  Run(50, 50);
  EXPECT_TRUE(Sounds().empty()) << "not due yet";
  Run(50, 50);
  std::vector<std::string> expected;
  for (int i = 2; i <= CG_DELAYED_SOUNDS + 1; i++) expected.push_back("w" + std::to_string(i));
  std::vector<std::string> played = Sounds();
  std::sort(played.begin(), played.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(played, expected) << "w1, the oldest, was overwritten";
}

// While the game is paused nothing of the rhythm or the queues moves, and nothing catches up
// afterwards; at half time scale the weapon's period takes twice as long.
TEST_F(FireSoundTest, APauseFreezesTheSoundsAndTheTimeScaleStretchesThePeriod) {
  Dvar* pause = Dvar_FindByHash(CG_DVAR_PAUSE);
  if (!pause) pause = Dvar_RegisterInt(CG_DVAR_PAUSE, "cl_paused", 0, 0, 2, 0x2000);
  const uint32_t gun = AutoGun(100);
  const float at[3] = {0, 0, 0};
  CG_NoteFireLoopShot(kLocalClient, kShooter + 1, gun, 0, false, false, false, false, 0, true);
  CG_PlaySoundDelayed(100, kLocalClient, kShooter, at, &aliases_[1], 1.0f, 1.0f);
  RecordedOutputs().clear();
  Dvar_SetInt(pause, 1);
  EXPECT_TRUE(Run(10, 500).empty()) << "paused";
  Dvar_SetInt(pause, 0);
  // The delayed sound was due during the pause: it plays in the first frame after it.
  const std::vector<uint32_t> resumed = Run(10, 300);
  ASSERT_GE(resumed.size(), 3u);
  EXPECT_EQ(Sounds().front(), "w1");
  EXPECT_EQ(resumed[2] - resumed[1], 100u) << "the rhythm goes on where it stopped";
  for (const float scale : {0.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    CG_ResetWeaponSounds();
    Com_SetTimeScale(scale);
    CG_NoteFireLoopShot(kLocalClient, kShooter + 1, gun, 0, false, false, false, false, 0, true);
    const std::vector<uint32_t> times = Run(10, 800);
    Com_SetTimeScale(1.0f);
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); i++) {
      EXPECT_EQ(times[i] - times[i - 1], static_cast<uint32_t>(100.0f / scale)) << i;
    }
  }
}

// The saved records as the sound system writes them: each comes back with its values and its
// alias found again by name; past 16 they are read and dropped, and a file cut short is the
// memory file's drop error, not a read past its end.
TEST_F(FireSoundTest, SavedSoundRecordsComeBackWithTheirAliasesAndAtMostSixteen) {
  // The registry keeps the list for the rest of the program.
  static SndAlias alias{};
  alias.name = "restored_loop";
  SndAliasList header = {alias.name, &alias, nullptr, 1, 0, {}};
  XAssetHeader slot = &header;
  DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
  std::vector<uint8_t> buffer(8192);
  const auto write = [&](uint32_t count, bool cut) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    MemFile_WriteData(&file, sizeof(count), &count);
    for (uint32_t i = 0; i < (cut ? 1 : count); i++) {
      const uint32_t first = 100 + i, third = 200 + i, fourth = 300 + i;
      const uint16_t second = static_cast<uint16_t>(i);
      MemFile_WriteData(&file, sizeof(first), &first);
      MemFile_WriteData(&file, sizeof(second), &second);
      MemFile_WriteCString(&file, i == 1 ? "" : "restored_loop");
      MemFile_WriteData(&file, sizeof(third), &third);
      MemFile_WriteData(&file, sizeof(fourth), &fourth);
    }
    MemFile_StartSegment(&file, -1, 0);
    return file.size;
  };
  const auto read = [&](uint64_t size) {
    MemFile file;
    MemFile_InitForReading(&file, size, buffer.data(), false);
    MemFile_BeginSegmentRead(&file, 0);
    CG_RestoreSoundRecords(&file);
    MemFile_BeginSegmentRead(&file, -1);
  };
  read(write(20, false));
  for (int i = 0; i < CG_SOUND_RESTORE_RECORDS; i++) {
    SCOPED_TRACE(i);
    const CgSoundRestoreRecord* r = CG_GetSoundRestoreRecord(i);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->used);
    EXPECT_EQ(r->first, 100u + i);
    EXPECT_EQ(r->second, i);
    EXPECT_EQ(r->third, 200u + i);
    EXPECT_EQ(r->fourth, 300u + i);
    EXPECT_EQ(r->alias, i == 1 ? nullptr : static_cast<SndAliasList*>(slot)) << "an empty name is no alias";
  }
  EXPECT_EQ(CG_GetSoundRestoreRecord(CG_SOUND_RESTORE_RECORDS), nullptr);
  CG_ResetWeaponSounds();
  EXPECT_FALSE(CG_GetSoundRestoreRecord(0)->used) << "the reset clears the table";
  const uint64_t cut = write(5, true);
  Q7_EXPECT_COM_ERROR(read(cut), ERR_DROP, "Trying to read corrupted file");
  // What the error recovery would do.
  if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
}

class WhizbyTest : public sndtest::SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    List("whizby", &Alias("whizby"), 1);
    CG_RegisterLevelSounds();
    const float bands[3] = {50, 100, 200};
    const float lengths[3] = {100, 100, 100};
    SND_SetFlybyBands(bands);
    SND_SetFlybyLengths(lengths);
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    RecordedOutputs().clear();
    CG_SetEventObserver(q7test::RecordOutput);
  }
  void TearDown() override {
    CG_SetEventObserver(nullptr);
    CG_ClearLevelSounds();
    SndPlayTest::TearDown();
  }
};

TEST_F(WhizbyTest, OnlyAPathPassingTheListenerFromSixtyFourUnitsOnWhizzes) {
  struct Case {
    const char* what;
    float start[3];
    float end[3];
    bool plays;
  };
  const Case cases[] = {
      {"passing 40 units aside", {-1000, 40, 0}, {1000, 40, 0}, true},
      {"starting 30 units before the listener", {-30, 40, 0}, {1000, 40, 0}, false},
      {"starting 64 units before", {-64, 40, 0}, {1000, 40, 0}, true},
      {"ending before the listener", {-1000, 40, 0}, {-100, 40, 0}, false},
      {"passing beyond the widest band", {-1000, 250, 0}, {1000, 250, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedOutputs().clear();
    CG_BulletWhizbyForPath(0, 2046, c.start, c.end, false);
    size_t played = 0;
    for (const RecordedOutput& o : RecordedOutputs()) played += o.kind == CG_OUT_SOUND && o.name == "whizby";
    EXPECT_EQ(played, c.plays ? 1u : 0u);
  }
}

}  // namespace
