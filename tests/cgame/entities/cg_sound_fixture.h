#pragma once
// A sound system ready to play inside the client game's test process, whose settings it joins
// and leaves in place; a missing string table reads as the code zone's default table.

#include "cgame/cg_test_process.h"
#include "database/db_test_support.h"
#include "sound/snd_play_fixture.h"

namespace q7test {

class CgSoundTest : public DatabaseTest, public sndtest::SndAliasMaker {
 protected:
  void SetUp() override {
    CgTestProcess();
    DatabaseTest::SetUp();
    BeginZone(1, "code_post_gfx_mp", 0x4);
    sndtest::StartSoundSystem();
    sndtest::AddStringTable("default\n", "mp/defaultStringTable.csv");
  }
  void TearDown() override {
    sndtest::StopSoundSystem();
    DatabaseTest::TearDown();
  }
};

}  // namespace q7test
