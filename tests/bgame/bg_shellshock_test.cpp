/*
 * Tests how shellshock settings, left at their defaults or changed by a loaded file, turn into a
 * ShellshockParms record. A test registers raw files in the database zone, BG_LoadShellshockFile
 * applies one to the settings, and Fill converts the current settings into a record to compare.
 * Loading has to come before Fill, because the record is a snapshot.
 */
#include "bgame/bg_shellshock.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"

namespace {

class BgShellshock : public DatabaseTest {
 protected:
  void SetUp() override {
    // The static initialiser runs the thread setup once per process, however many tests use the
    // fixture; the comma expression just supplies a value to store.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    DatabaseTest::SetUp();
    Dvar_Shutdown();
    Dvar_Init();
    // Must follow Dvar_Init, since the restart above discards earlier registrations.
    BG_RegisterShellshockSettings();
    BeginZone(1, "common_mp", 0x4);
    TestRegisterRawFile("codescripts/$default", "");
  }
  void TearDown() override {
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }
  static ShellshockParms Fill() {
    ShellshockParms parms;
    // Filling with 0xCD first makes a field that the conversion does not write show up as garbage
    // instead of a plausible zero.
    std::memset(&parms, 0xCD, sizeof(parms));
    BG_SetShellshockParmsFromSettings(&parms);
    return parms;
  }
};

}  // namespace

TEST_F(BgShellshock, DefaultsBecomeTheRecord) {
  // No file is loaded here. Times in the record are whole milliseconds, while the files below give
  // seconds.
  const ShellshockParms p = Fill();
  EXPECT_EQ(p.screenBlendTime, 1000);
  EXPECT_EQ(p.screenFadeTime, 400);
  EXPECT_EQ(p.screenBlurTime, 1000);
  EXPECT_EQ(p.screenBlurFadeTime, 1000);
  EXPECT_EQ(p.screenType, SHELLSHOCK_SCREEN_BLURRED);
  EXPECT_EQ(p.screenHoldTime, 3000);  // -1: the default hold
  EXPECT_FLOAT_EQ(p.viewKickRate, 0.001f / 0.75f);
  EXPECT_FLOAT_EQ(p.viewKickRadius, 0.05f);
  EXPECT_EQ(p.soundEnabled, 1);
  EXPECT_STREQ(p.loopSound, "shellshock_loop");
  EXPECT_STREQ(p.loopSilentSound, "shellshock_loop_silent");
  EXPECT_STREQ(p.endSound, "shellshock_end");
  EXPECT_STREQ(p.endAbortSound, "shellshock_end_abort");
  EXPECT_EQ(p.soundFadeInTime, 250);
  EXPECT_EQ(p.soundFadeOutTime, 2500);
  EXPECT_FLOAT_EQ(p.soundDrySend, 1.0f);
  EXPECT_FLOAT_EQ(p.soundWetSend, 0.5f);
  EXPECT_STREQ(p.soundRoomType, "default");
  EXPECT_EQ(p.soundEndTime, 2000);
  EXPECT_EQ(p.soundLoopEndDelay, 1500);
  EXPECT_EQ(p.soundModEndDelay, -3000);
  EXPECT_STREQ(p.soundSubmix, "");
  EXPECT_EQ(p.lookControl, 1);
  EXPECT_EQ(p.lookFadeTime, 2000);
  EXPECT_FLOAT_EQ(p.lookSpeedScale, 0.5f);
  EXPECT_FLOAT_EQ(p.lookMaxPitch, 90.0f);
  EXPECT_FLOAT_EQ(p.lookMaxYaw, 90.0f);
  EXPECT_EQ(p.slowMovement, 1);
}

TEST_F(BgShellshock, AFileChangesOnlyWhatItNames) {
  TestRegisterRawFile("shock/zero_fade.shock", "0x32D2F383 0\n");
  // Each line is a setting hash and its value. The values are chosen for the edges: zero, less
  // than a millisecond, and strings longer than their fields.
  TestRegisterRawFile("shock/many.shock",
                      "0x3418316E flashed\n"
                      "0xFDDC0708 2.5\n"
                      "0x2269A698 0\n"
                      "0x98F66C42 0.0004\n"
                      "0x693EFB7E a_room_name_longer_than_fifteen\n"
                      "0x525FF3B5 " + std::string(70, 's') + "\n"
                      "0x15210989 0\n");
  ASSERT_TRUE(BG_LoadShellshockFile("many"));
  ShellshockParms p = Fill();
  EXPECT_EQ(p.screenType, SHELLSHOCK_SCREEN_FLASHED);
  EXPECT_EQ(p.screenHoldTime, 2500);
  EXPECT_FLOAT_EQ(p.viewKickRate, 1.0f);  // 0.001 / the 0.001 floor
  EXPECT_EQ(p.screenBlurTime, 0);         // no floor: rounds to 0
  // Fifteen characters remain of the longer name.
  EXPECT_STREQ(p.soundRoomType, "a_room_name_lon");
  // 70 characters go in and 64 come back.
  EXPECT_EQ(std::string(p.loopSound), std::string(64, 's'));
  EXPECT_EQ(p.slowMovement, 0);

  // The next file starts from the defaults again.
  ASSERT_TRUE(BG_LoadShellshockFile("zero_fade"));
  p = Fill();
  EXPECT_EQ(p.screenFadeTime, 1);  // the 0.001 floor
  EXPECT_EQ(p.screenType, SHELLSHOCK_SCREEN_BLURRED);
  EXPECT_EQ(p.screenHoldTime, 3000);
  EXPECT_EQ(p.slowMovement, 1);
  EXPECT_EQ(p.screenBlendTime, 1000);
}

TEST_F(BgShellshock, AMissingFileFallsBackToTheDefaultFile) {
  // With neither the named file nor default.shock registered, there is nothing to fall back to and
  // loading fails.
  ASSERT_FALSE(BG_LoadShellshockFile("missing"));
  // Starts the database over, so the zone and its raw file have to be set up again before the
  // fallback file is added.
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  TestRegisterRawFile("codescripts/$default", "");
  TestRegisterRawFile("shock/default.shock", "0x03C6B825 0.5\n");
  ASSERT_TRUE(BG_LoadShellshockFile("missing"));
  // 0.5 s from default.shock gives 500 instead of the built-in 1000, which proves that the
  // fallback's contents were applied.
  EXPECT_EQ(Fill().screenBlendTime, 500);
  // Indices past the records read the first.
  EXPECT_EQ(BG_GetShellshockParms(-1), BG_GetShellshockParms(0));
  // The count is the first index out of range and the count minus one the last inside it, which
  // must have a record of its own.
  EXPECT_EQ(BG_GetShellshockParms(SHELLSHOCK_RECORD_COUNT), BG_GetShellshockParms(0));
  EXPECT_NE(BG_GetShellshockParms(SHELLSHOCK_RECORD_COUNT - 1), BG_GetShellshockParms(0));
}
