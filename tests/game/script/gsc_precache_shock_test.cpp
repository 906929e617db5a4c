// Shell-shock and overlay-material precaching as the configstrings and the shock parameter
// records hold them, from the shock files of the content.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bgame/bg_shellshock.h"
#include "database/db_test_support.h"
#include "game/g_configstring.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

constexpr uint32_t PRECACHE_SHELL_SHOCK = 0x148, PRECACHE_OVERLAY = 0x14e;

class PrecacheShockTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // The shock files as the level's zone carries them.
    BeginZone(1, "raw", 0);
    TestRegisterRawFile("codescripts/$default", "");
    RegisterContentShock("default");
    RegisterContentShock("frag_grenade_mp");
    g_dbLoad.currentZone = 0;
  }
  // A shock file of the content, as its zone carries it.
  static void RegisterContentShock(const char* name) {
    std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/shock/" + name + ".shock", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << name;
    TestRegisterRawFile((std::string("shock/") + name + ".shock").c_str(), text.str());
  }
  static std::string Configstring(int index) {
    char text[256];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(PrecacheShockTest, ShocksFillTheirRecordFromTheirFileOrTheDefault) {
  G_GetLevel()->initializing = 1;
  ASSERT_FALSE(CallFunction(PRECACHE_SHELL_SHOCK, {S("frag_grenade_mp")}).raised);
  const int frag = G_ShellShockIndex("frag_grenade_mp");
  ASSERT_GT(frag, 0);
  EXPECT_EQ(Configstring(G_CS_SHELL_SHOCKS + frag), "frag_grenade_mp");
  ShellshockParms fragParms = *BG_GetShellshockParms(frag);

  // A name without a file of its own takes the default shock's values.
  ASSERT_FALSE(CallFunction(PRECACHE_SHELL_SHOCK, {S("no_such_shock")}).raised);
  const int missing = G_ShellShockIndex("no_such_shock");
  ASSERT_GT(missing, 0);
  ASSERT_FALSE(CallFunction(PRECACHE_SHELL_SHOCK, {S("default")}).raised);
  const int byDefault = G_ShellShockIndex("default");
  EXPECT_EQ(std::memcmp(BG_GetShellshockParms(missing), BG_GetShellshockParms(byDefault), sizeof(ShellshockParms)), 0);
  EXPECT_NE(std::memcmp(&fragParms, BG_GetShellshockParms(byDefault), sizeof(ShellshockParms)), 0)
      << "the frag shock's own file was read";

  ASSERT_FALSE(CallFunction(PRECACHE_OVERLAY, {S("overlay_low_health")}).raised);
  const int overlay = G_ScreenMaterialIndex("overlay_low_health");
  ASSERT_GT(overlay, 0);
  EXPECT_EQ(Configstring(G_CS_SCREEN_MATERIALS + overlay), "overlay_low_health");

  G_GetLevel()->initializing = 0;
  EXPECT_TRUE(CallFunction(PRECACHE_SHELL_SHOCK, {S("frag_grenade_mp")}).raised) << "after the start";
  EXPECT_TRUE(CallFunction(PRECACHE_OVERLAY, {S("overlay_low_health")}).raised) << "after the start";
}

}  // namespace
