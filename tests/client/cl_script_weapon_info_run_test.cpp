// The weapon-information builtins in the engine as it runs: a zone of the test's own
// (patch_common_mp, loaded with common_mp) brings the test map a script that asks about the
// game's rifle by name, through the builtin ids compiled scripts carry, and prints the answers
// on the terminal (developer_script on).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// WeaponClipSize (0x1b1), WeaponType (0x1b7), WeaponInventoryType (0x1e4) and WeaponClass
// (0x1b8), each printed with PrintToConsole (0x2be); the last line marks the end.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushString "defaultweapon_mp"
  CallBuiltin1 #433
  CallBuiltin1 #702
  Pop
  PushString "DEFAULTWEAPON_MP"
  CallBuiltin1 #439
  CallBuiltin1 #702
  Pop
  PushString "alt_nonesuch_mp"
  CallBuiltin1 #484
  CallBuiltin1 #702
  Pop
  PushString "nonesuch_mp"
  CallBuiltin1 #440
  CallBuiltin1 #702
  Pop
  PushString "weapon answers done"
  CallBuiltin1 #702
  Pop
  End
)";

class EngineWeaponInfoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = folder_.BuildMapScriptZone(kMapScript);
    ASSERT_FALSE(zone_.empty()) << "the zone tool failed: see " << (folder_.Dir() / "zonetool.txt");
  }

  q7test::TestZoneFolder folder_{"weapon_info"};
  std::string zone_;
};

TEST_F(EngineWeaponInfoRunTest, TheMapScriptAsksAboutTheRifleByName) {
  EngineProcess engine("weapon_info",
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+map", "mp_testmap",
                        "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone_});
  ASSERT_TRUE(engine.Started());
  const bool done = q7test::WaitUntil(
      [&] { return engine.Stdout().find("weapon answers done") != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100);
  EXPECT_TRUE(done) << engine.Stderr();
  // The clip size of the rifle's weapon file, its type in any letter case, the alternate mode
  // without a lookup, and the class of a name that names no weapon.
  EXPECT_NE(engine.Stdout().find("30\nbullet\naltmode\nnone\nweapon answers done\n"), std::string::npos)
      << engine.Stdout() << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
