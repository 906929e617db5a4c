// A level on the content test map, as zonetool builds it: the level starts from the map's
// entity text, keeps its named point, drops the light the graphics world does not have, and
// runs frames with the server physics world.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "anim/xanim_sample.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "game/g_level_assets.h"
#include "bgame/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream_local.h"
#include "database/load/db_load_support.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "physics/phys_world.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"

using namespace loadtest;

namespace {

constexpr const char* kTestMap = "maps/mp/mp_testmap.d3dbsp";

class TestMapLevelTest : public RecordLoadTest {
 protected:
  void SetUp() override {
    RecordLoadTest::SetUp();
    static const bool ready = (Sys_InitMainThread(), Phys_Startup(), true);
    (void)ready;
    SL_ResetForTest();
    Scr_ResetVmForTest();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;  // the script strings were reset under them
    SV_InitConfigstrings();
    Phys_Init();
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(true);
    BG_ShutdownMantleAnims();
    CollisionMap* map = const_cast<CollisionMap*>(Find<CollisionMap>(ASSET_TYPE_COL_MAP_MP, kTestMap));
    if (map) CM_ClearCollisionMap(map);
    RecordLoadTest::TearDown();
  }

  // A bundled zone as zonetool writes it from its manifest; signed, with its image packs beside
  // it, as the build writes it (then read under its own name).
  std::vector<uint8_t> BuildContentZone(const char* zone, bool sign = false) {
    const std::string manifest = std::string(Q7_SOURCE_DIR) + "/content/zones/" + zone + ".txt";
    const std::string out = (folder.dir / (std::string(zone) + ".ff")).string();
    const std::string key = sign ? " --key " + zonefiles::kPrivateKey : "";
    std::string log;
    EXPECT_EQ(folder.Run("build " + manifest + " -o " + out + " --compression stored" + key, &log), 0) << log;
    return zonetest::ReadFileBytes(out);
  }
};

TEST_F(TestMapLevelTest, TheLevelStartsAndRuns) {
  ASSERT_TRUE(ReadOk(BuildContentZone("mp_testmap")));
  RegisterLevelAssets();
  uint32_t checksum = 0;
  CM_LoadMap(kTestMap, &checksum);
  G_SetGameTypeScriptLoading(false);
  G_InitLevel(0, 1, false, true, false);
  const GameEntity* ents = G_GetEntities();
  EXPECT_TRUE(ents[ENTITYNUM_WORLD].inUse);
  // The map lists two fixed-number names: its block naming "gate" is entity 116 + 1, and
  // the entities handed out start after both.
  EXPECT_EQ(CM_GetFixedEntityNameCount(), 2u);
  const GameEntity* gate = &ents[FIRST_REUSED_ENTITY + 1];
  ASSERT_TRUE(gate->inUse);
  EXPECT_STREQ(SL_ConvertToString(gate->targetname), "gate_pivot");
  EXPECT_EQ(gate->s.eType, ET_SCRIPTMOVER);
  EXPECT_FALSE(ents[FIRST_REUSED_ENTITY].inUse) << "no block names the door";
  // Six blocks after the world: the intermission point, four spawn points, the named point;
  // then the gate and the light, released.
  const GameEntity* point = nullptr;
  int inUse = 0;
  for (int i = FIRST_REUSED_ENTITY + 2; i < G_GetLevel()->num_entities; i++) {
    if (!ents[i].inUse) continue;
    inUse++;
    if (ents[i].targetname && std::string(SL_ConvertToString(ents[i].targetname)) == "crate_top") point = &ents[i];
  }
  EXPECT_EQ(inUse, 6);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->currentOrigin[0], 160.0f);
  EXPECT_EQ(point->currentOrigin[2], 64.0f);
  EXPECT_EQ(G_GetLevel()->num_entities, FIRST_REUSED_ENTITY + 2 + 7);
  EXPECT_FALSE(ents[FIRST_REUSED_ENTITY + 2 + 6].inUse);
  for (int t = 50; t <= 500; t += 50) G_RunLevelFrame(t);
  EXPECT_EQ(G_GetLevel()->framenum, 10);
  EXPECT_EQ(G_LevelTime()->time, 500);
  EXPECT_EQ(G_LevelTime()->previousTime, 450);
}

// The zone that loads with a map holds what the level start needs, the mantle animations
// among them: nothing is registered by hand.
TEST_F(TestMapLevelTest, TheLevelStartsFromTheBundledZonesAlone) {
  ASSERT_EQ(Find<XAnim>(ASSET_TYPE_XANIM, "mp_mantle_over_21"), nullptr);
  const std::vector<uint8_t> common = BuildContentZone("common_mp", true);
  ASSERT_FALSE(common.empty());
  {
    // Its streamed image names the image pack written beside it.
    zonefiles::FolderFileSys packs{folder.dir};
    DB_ActiveFileSys = &packs;
    ComErrorJumpPoint jumpPoint;
    std::string refused;
    try {
      Read(common, "common_mp", 2);
      VMem_EndScope("common_mp", 0);
    } catch (const ComErrorJump&) {
      refused = Com_GetErrorText();
      Com_ResetErrorState();
    }
    DB_StreamClosePackFiles();
    DB_ActiveFileSys = &fileSys;
    ASSERT_TRUE(refused.empty()) << "common_mp refused: " << refused;
  }
  ASSERT_TRUE(ReadOk(BuildContentZone("mp_testmap")));
  const XAnim* over = Find<XAnim>(ASSET_TYPE_XANIM, "mp_mantle_over_21");
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->notetrackCount, 0);
  // Its root moves 16 forward and 18 down in a straight line, turning about z only.
  ASSERT_NE(over->motion, nullptr);
  EXPECT_EQ(over->flags & (XANIM_FLAG_DELTA_2D | XANIM_FLAG_DELTA_3D), XANIM_FLAG_DELTA_2D);
  float rot[2], halfway[4];
  XAnim_GetDeltaQuat2D(over, 0.5f, rot, halfway);
  EXPECT_FLOAT_EQ(halfway[0], 8.0f);
  EXPECT_FLOAT_EQ(halfway[1], 0.0f);
  EXPECT_FLOAT_EQ(halfway[2], -9.0f);
  EXPECT_EQ(rot[0], 0.0f);
  EXPECT_EQ(rot[1], 32767.0f);
  uint32_t checksum = 0;
  CM_LoadMap(kTestMap, &checksum);
  {
    ComErrorJumpPoint jumpPoint;
    try {
      G_SetGameTypeScriptLoading(false);
      G_InitLevel(0, 1, false, true, false);
    } catch (const ComErrorJump&) {
      const std::string text = Com_GetErrorText();
      Com_ResetErrorState();
      FAIL() << "the level stopped: " << text;
    }
  }
  ASSERT_TRUE(BG_MantleAnimsReady());
  // Every up and over animation lasts 500 ms, as the zone holds them.
  auto ps = std::make_unique<PlayerState>();
  ps->moveFlags = PMF_MANTLE;
  for (int t = 0; t < MANTLE_TYPE_COUNT; t++) {
    ps->mantleState.mantleType = t;
    ps->mantleState.mantleFlags = 0;
    EXPECT_EQ(BG_GetMantleDuration(ps.get()), 500) << t;
    ps->mantleState.mantleFlags = MANTLE_OVER;
    EXPECT_EQ(BG_GetMantleDuration(ps.get()), 1000) << t;
  }
  for (int t = 50; t <= 200; t += 50) G_RunLevelFrame(t);
  EXPECT_EQ(G_GetLevel()->framenum, 4);
}

}  // namespace
