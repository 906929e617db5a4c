// A level on the content test map, as zonetool builds it: the level starts from the map's
// entity text, keeps its named point, drops the light the graphics world does not have, and
// runs frames with the server physics world; with the bundled zones and the game type's
// scripts, a dropped weapon rests on the room's floor and a walking player is animated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xanim_sample.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_ddl.h"
#include "collision/cm_load.h"
#include "collision/cm_spline.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "database/db_registry.h"
#include "database/db_stream_local.h"
#include "database/load/db_load_support.h"
#include "database/zone/db_zone.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_level_local.h"
#include "game/g_player_anim.h"
#include "game/g_taglink.h"
#include "game/g_weapon_name.h"
#include "net/net_adr.h"
#include "net/net_const_strings.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_test_support.h"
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
    // The settings of an earlier level hold script strings: they go before the strings are
    // reset, or their release would later free strings of this test's zones.
    Dvar_Shutdown();
    SL_ResetForTest();
    Dvar_Init();
    Phys_RegisterSettings();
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
  // The first zone of every start: the defaults of missing tables and sounds.
  void ReadCodeZone() {
    codeZone_ = BuildContentZone("code_pre_gfx_mp");
    ZoneRecord* code = &g_dbLoad.zones[3];
    BeginZone(3, "code_pre_gfx_mp", 0);
    code->data = codeZone_.data();
    code->dataSize = codeZone_.size();
    VMem_BeginScope(code->name, 0);
    DB_ReadZoneFile(&code->memory, code, code->signature, false);
    VMem_EndScope("code_pre_gfx_mp", 0);
  }
  std::vector<uint8_t> codeZone_;
};

// The camouflage's map reads without the common zone: what its rifle names is its own.
TEST_F(TestMapLevelTest, TheCamouflageMapsZoneReadsOnItsOwn) {
  ASSERT_TRUE(ReadOk(BuildContentZone("mp_testcamo")));
  EXPECT_NE(Find(ASSET_TYPE_WEAPON, "q7_painted_mp"), nullptr);
  EXPECT_NE(Find(ASSET_TYPE_STRINGTABLE, "mp/camoTable.csv"), nullptr);
  EXPECT_NE(Find(ASSET_TYPE_MATERIAL, "m/q7_paint_green"), nullptr);
}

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
  // Ten blocks after the world in use: the intermission point, four spawn points, the named
  // point, then (past the gate and the light, released) the post's and the column's script
  // models, the sliding block's brush model and, last, the jeep (the level script, not run
  // here, removes it unless the server asks for it).
  const GameEntity* point = nullptr;
  int inUse = 0;
  for (int i = FIRST_REUSED_ENTITY + 2; i < G_GetLevel()->num_entities; i++) {
    if (!ents[i].inUse) continue;
    inUse++;
    if (ents[i].targetname && std::string(SL_ConvertToString(ents[i].targetname)) == "crate_top") point = &ents[i];
  }
  EXPECT_EQ(inUse, 10);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->currentOrigin[0], 160.0f);
  EXPECT_EQ(point->currentOrigin[2], 64.0f);
  EXPECT_EQ(G_GetLevel()->num_entities, FIRST_REUSED_ENTITY + 2 + 11);
  EXPECT_NE(ents[FIRST_REUSED_ENTITY + 2 + 10].vehicle, nullptr) << "the jeep";
  EXPECT_FALSE(ents[FIRST_REUSED_ENTITY + 2 + 6].inUse);
  EXPECT_TRUE(ents[FIRST_REUSED_ENTITY + 2 + 7].inUse) << "the post";
  EXPECT_TRUE(ents[FIRST_REUSED_ENTITY + 2 + 8].inUse) << "the column";
  const GameEntity& block = ents[FIRST_REUSED_ENTITY + 2 + 9];
  ASSERT_TRUE(block.inUse) << "the block";
  EXPECT_EQ(block.s.eType, ET_SCRIPTMOVER);
  for (int t = 50; t <= 500; t += 50) G_RunLevelFrame(t);
  EXPECT_EQ(G_GetLevel()->framenum, 10);
  EXPECT_EQ(G_LevelTime()->time, 500);
  EXPECT_EQ(G_LevelTime()->previousTime, 450);
}

// The map's spline paths as its .map text gives them: a fly-over of two segments and a climb.
TEST_F(TestMapLevelTest, TheMapCarriesItsSplinePaths) {
  ASSERT_TRUE(ReadOk(BuildContentZone("mp_testmap")));
  CM_LoadMap(kTestMap, nullptr);
  ASSERT_EQ(Spline_GetPathCount(), 2);
  EXPECT_EQ(Spline_GetSegmentCount(1), 2);
  EXPECT_EQ(Spline_GetSegmentCount(2), 1);
  EXPECT_EQ(Spline_GetPathValue(1), 2.5f);
  EXPECT_EQ(Spline_GetPathValue(2), -1.0f);
  EXPECT_STREQ(Spline_GetSegmentName(1, 0), "entry");
  EXPECT_STREQ(Spline_GetSegmentName(1, 1), "exit");
  EXPECT_STREQ(Spline_GetSegmentName(2, 0), "climb");
  EXPECT_EQ(Spline_GetSegmentInt(1, 1), -3);
  EXPECT_EQ(Spline_GetSegmentFloatA(1, 0), 0.25f);
  EXPECT_EQ(Spline_GetSegmentFloatB(1, 1), 1.5f);
  float v[3];
  Spline_GetSegmentVectorB(1, 1, v);
  EXPECT_EQ(v[2], -6.0f);
  // exit: a (1, 2, 3), b (-6, -9, 3), c (0, 256, -12), d (256, -256, 128); e (3, 6, 9),
  // f (-12, -18, 6), g (0, 256, -12).
  Spline_GetPosition(1, 1, 0.0f, v);
  EXPECT_EQ(v[0], 256.0f);
  EXPECT_EQ(v[1], -256.0f);
  Spline_GetPosition(1, 1, 1.0f, v);
  EXPECT_EQ(v[0], 256.0f + 0.0f - 6.0f + 1.0f);
  EXPECT_EQ(v[1], -256.0f + 256.0f - 9.0f + 2.0f);
  EXPECT_EQ(v[2], 128.0f - 12.0f + 3.0f + 3.0f);
  Spline_GetTangent(1, 1, 1.0f, v);
  EXPECT_EQ(v[0], 0.0f - 12.0f + 3.0f);
  EXPECT_EQ(v[1], 256.0f - 18.0f + 6.0f);
  float pair[2];
  Spline_LerpPair(1, 0, 0.5f, pair);
  EXPECT_EQ(pair[0], 20.0f);
  EXPECT_EQ(pair[1], 40.0f);
}

// The zone that loads with a map holds what the level start needs, the mantle animations
// among them: nothing is registered by hand.
TEST_F(TestMapLevelTest, TheLevelStartsFromTheBundledZonesAlone) {
  ASSERT_EQ(Find<XAnim>(ASSET_TYPE_XANIM, "mp_mantle_over_21"), nullptr);
  const std::vector<uint8_t> common = BuildContentZone("common_mp", true);
  ASSERT_FALSE(common.empty());
  {
    ComErrorJumpPoint codeJumpPoint;
    try {
      ReadCodeZone();
    } catch (const ComErrorJump&) {
      Com_ResetErrorState();
      FAIL() << "code_pre_gfx_mp refused";
    }
  }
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

namespace {

// The test map's match as the engine starts it from the bundled zones: the game type's scripts,
// the player animation scripts and tree, and the physics world map of the room.
class TestMapMatchTest : public TestMapLevelTest {
 protected:
  void TearDown() override {
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    g_svs.clientCount = 0;
    G_SetGameTypeScriptLoading(false);
    NetConstStrings_Reset();
    TestMapLevelTest::TearDown();
  }
  // The level on the bundled zones; false with the level's error when it did not start.
  bool StartMatch(const char* gameType) {
    static const bool hunk = (Hunk_Init(), true);
    (void)hunk;
    // The animation state pool starts empty, as at the engine's start.
    XAnim_Init();
    {
      ComErrorJumpPoint jumpPoint;
      try {
        ReadCodeZone();
        // Signed, with its image pack beside it, as the build writes it.
        const std::vector<uint8_t> common = BuildContentZone("common_mp", true);
        zonefiles::FolderFileSys packs{folder.dir};
        DB_ActiveFileSys = &packs;
        Read(common, "common_mp", 2);
        VMem_EndScope("common_mp", 0);
        DB_StreamClosePackFiles();
        DB_ActiveFileSys = &fileSys;
      } catch (const ComErrorJump&) {
        DB_StreamClosePackFiles();
        DB_ActiveFileSys = &fileSys;
        ADD_FAILURE() << "common_mp refused: " << Com_GetErrorText();
        Com_ResetErrorState();
        return false;
      }
    }
    if (!ReadOk(BuildContentZone("mp_testmap"))) return false;
    // As the engine's start does: the DDL runtime finds its definitions in the zones (the war
    // game records its match in "mp/matchdata.ddl").
    Com_InitDDL();
    uint32_t checksum = 0;
    CM_LoadMap(kTestMap, &checksum);
    // Setting texts live in script strings: the settings start again with them.
    Dvar_Shutdown();
    Dvar_Init();
    Phys_RegisterSettings();
    Dvar_RegisterString(G_DVAR_GAMETYPE, "", gameType, 0);
    Dvar_RegisterString(G_DVAR_MAPNAME, "", "mp_testmap", 0);
    G_SetGameTypeScriptLoading(true);
    ComErrorJumpPoint jumpPoint;
    try {
      // As the server starts a map: the zones' constant strings (here only the animation
      // classes' list, which the level's scripts read), the weapons, then the level.
      NetConstStrings_Reset();
      const auto* classes = static_cast<const NetConstStringList*>(
          DB_FindXAssetHeader(ASSET_TYPE_NETCONSTSTRINGS, "ncs_acl_level", 0));
      if (!classes || !NetConstStrings_AddList(classes)) {
        ADD_FAILURE() << "the level's animation-class list";
        return false;
      }
      BG_ClearWeaponTable();
      G_GetLevel()->initializing = 1;
      G_InitWeapons(false);
      G_RegisterKnownWeapons();
      G_InitLevel(kStart, 1, false, true, false);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "the level stopped: " << Com_GetErrorText();
      Com_ResetErrorState();
      return false;
    }
    time_ = kStart;
    return true;
  }
  // A client of another machine, connected and in the game.
  GameEntity* Join(int n) {
    g_svs.clientCount = SV_MAX_CLIENTS;
    g_svs.clients[n].state = CS_CONNECTED;
    g_svs.clients[n].netchan.remoteAddress.type = NA_IP;
    std::strcpy(g_svs.clients[n].userinfo, "\\name\\Walker");
    EXPECT_EQ(ClientConnect(n, 0), nullptr);
    ClientBeginPlay(n);
    return &G_GetEntities()[n];
  }
  // One server tick: the client's command of its 50 ms, then the level frame.
  void Tick(GameEntity* ent, int8_t forward, uint32_t buttons = 0) {
    time_ += 50;
    if (ent) {
      UserCmd cmd{};
      cmd.serverTime = time_;
      cmd.forwardmove = forward;
      cmd.buttons = buttons;
      cmd.weapon = ent->client->ps.weapon;
      G_InstallGameContext();
      ClientProcessUserCmd(ent, &cmd);
      G_RemoveGameContext();
    }
    G_RunLevelFrame(time_);
  }
  static constexpr int32_t kStart = 1000;
  int32_t time_ = 0;
};

// The weapon-drop builtin hands the dropped weapon to the server physics world, whose static
// body carries the room's brushes: it falls to the floor and rests there.
TEST_F(TestMapMatchTest, ADroppedWeaponComesToRestOnTheFloor) {
  ASSERT_TRUE(StartMatch("war"));
  ASSERT_NE(Phys_GetCollisionModels(), nullptr) << "the map's physics collision models";
  GameEntity* player = Join(0);
  PlayerState* ps = &player->client->ps;
  // The game type spawns the player with its rifle.
  for (int t = 0; t < 40 && !ps->weapon; t++) Tick(player, 0);
  ASSERT_NE(ps->weapon, 0u);
  const float above[3] = {-320.0f, 200.0f, 64.0f};
  G_SetEntityOrigin(player, above);
  std::memcpy(ps->origin, above, sizeof(above));
  // The builtin as the execution loop calls it on the player, with its weapon's name.
  Scr_AddString("defaultweapon_mp");
  g_scrVm.outCount = 1;
  g_scrVm.inCount = 0;
  BuiltinMethod drop = Scr_GetBuiltinMethod(0x824c);
  ASSERT_NE(drop, nullptr);
  {
    RunningScript running;
    drop(player->s.number, 0x824c - SCR_BUILTIN_METHOD_BASE);
  }
  ASSERT_EQ(g_scrVm.inCount, 1u) << "the item";
  g_scrVm.inCount = 0;
  --g_scrVm.top;
  GameEntity* dropped = G_GetDroppedWeaponItem(0);
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(dropped->inUse);
  EXPECT_EQ(dropped->physObjectId, 1u) << "a body in the server world";
  // The player is out of the way of its frames (still connecting).
  player->client->connected = 1;
  for (int t = 0; t < 100; t++) Tick(nullptr, 0);
  ASSERT_TRUE(dropped->inUse);
  EXPECT_EQ(dropped->physObjectId, 0u) << "the body fell asleep and was released";
  EXPECT_GE(dropped->currentOrigin[2], 0.0f);
  EXPECT_LT(dropped->currentOrigin[2], 2.0f) << "on the floor at z = 0";
}

// A player of the war game walking and firing on the test map: its entity state carries legs
// and torso animations of the bundled player scripts, and the skeleton its server instance computes
// moves from one tick to the next (the walk swings the legs).
TEST_F(TestMapMatchTest, AWalkingPlayerIsAnimatedOnTheServer) {
  ASSERT_TRUE(StartMatch("war"));
  const PlayerAnimScriptData* data = &BG_GetPlayerAnimModule(GAME_MODULE_GAME)->scriptData;
  ASSERT_GT(data->numAnimations, 1000u) << "the bundled player animations";
  GameEntity* player = Join(0);
  // The game type's connect callback spawns the player, armed, at a spawn point.
  for (int t = 0; t < 40 && !(player->client->sessionstate == 0 && player->client->ps.weapon); t++) Tick(player, 0);
  ASSERT_EQ(player->client->sessionstate, 0);
  ASSERT_NE(player->client->ps.weapon, 0u);
  ASSERT_NE(Com_GetServerDObj(0), nullptr) << "the body's instance";
  for (int t = 0; t < 20; t++) Tick(player, 127, BUTTON_ATTACK);
  const uint32_t legs = BG_GetEntityLegsAnim(&player->s) & ~ANIM_TOGGLE_BIT;
  const uint32_t torso = BG_GetEntityTorsoAnim(&player->s) & ~ANIM_TOGGLE_BIT;
  ASSERT_NE(legs, 0u);
  EXPECT_NE(torso, 0u);
  EXPECT_EQ(BG_GetAnimMoveType(legs), ANIM_MT_RUN) << BG_GetPlayerAnimName(static_cast<int>(legs));
  EXPECT_TRUE(BG_IsFireAnim(torso)) << BG_GetPlayerAnimName(static_cast<int>(torso));
  uint8_t hip = DOBJ_NO_START_BONE;
  ASSERT_TRUE(DObj_GetBoneIndex(Com_GetServerDObj(0), SL_FindString("j_hip_le"), &hip));
  float before[4];
  const DObjAnimMat* m = G_GetEntityBoneMatrix(player, hip);
  ASSERT_NE(m, nullptr);
  std::memcpy(before, m->quat, sizeof(before));
  Tick(player, 127, BUTTON_ATTACK);
  m = G_GetEntityBoneMatrix(player, hip);
  ASSERT_NE(m, nullptr);
  float change = 0.0f;
  for (int i = 0; i < 4; i++) change += std::fabs(m->quat[i] - before[i]);
  EXPECT_GT(change, 1e-4f) << "the hip turns with the walk";
}

// The bundled zones carry the animation class "default_anim": a war player switched into the
// mode takes it, plays its states on the player tree, and goes back to the player animations.
TEST_F(TestMapMatchTest, APlayerSwitchesToTheBundledDefaultAnimationClass) {
  ASSERT_TRUE(StartMatch("war"));
  GameEntity* player = Join(0);
  for (int t = 0; t < 40 && player->client->sessionstate != 0; t++) Tick(player, 0);
  ASSERT_EQ(player->client->sessionstate, 0);
  const XAnimTree* tree = G_GetClientAnimInfo(0)->tree;
  ASSERT_NE(tree, nullptr);
  // A method as the execution loop calls it: the arguments pushed last first.
  auto call = [&](uint32_t id, std::vector<std::function<void()>> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    g_scrVm.outCount = static_cast<uint32_t>(args.size());
    g_scrVm.inCount = 0;
    bool raised = false;
    int32_t result = -1;
    {
      RunningScript running;
      try {
        Scr_GetBuiltinMethod(id)(player->s.number, id - SCR_BUILTIN_METHOD_BASE);
      } catch (const ScriptErrorJump&) {
        raised = true;
      }
    }
    if (g_scrVm.outCount) Scr_ClearOutParams();
    if (g_scrVm.inCount) {
      if (g_scrVm.top->type == VAR_INTEGER) result = g_scrVm.top->u.intValue;
      Scr_ClearOutParams();
      g_scrVm.outCount = g_scrVm.inCount;
      Scr_ClearOutParams();
      g_scrVm.inCount = 0;
    }
    return std::make_pair(raised, result);
  };
  const auto text = [](const char* t) { return [t] { Scr_AddString(t); }; };
  const auto number = [](int32_t v) { return [v] { Scr_AddInt(v); }; };
  int index = -1;
  ASSERT_TRUE(NetConstStrings_GetAnimClassIndex("default_anim", &index));
  EXPECT_EQ(index, 0);
  const AnimClass* cls = BG_GetAnimClassByIndex(0);
  ASSERT_NE(cls, nullptr) << "the class asset of the zone";
  ASSERT_FALSE(call(0x83cf, {number(1)}).first) << "setAnimClassMode 1";
  EXPECT_EQ(player->s.animWord & ANIM_WORD_CLASS_ENTITY, ANIM_WORD_CLASS_ENTITY);
  EXPECT_EQ(BG_AnimWordClass(player->s.animWord), 0u) << "the first animation-class constant string";
  EXPECT_EQ(call(0x83d4, {text("idle")}).second, 2) << "getAnimStateAliasCount";
  EXPECT_EQ(call(0x83d0, {text("walk"), number(0)}).second, 0) << "setAnimState";
  EXPECT_EQ(BG_AnimWordState(player->s.animWord), 1u);
  EXPECT_EQ(G_GetClientAnimInfo(0)->tree, tree) << "the class plays on the player tree";
  Tick(player, 0);
  ASSERT_FALSE(call(0x83cf, {number(0)}).first) << "setAnimClassMode 0";
  EXPECT_EQ(player->s.animWord & ANIM_WORD_CLASS_ENTITY, 0u);
  Tick(player, 0);
}


}  // namespace
