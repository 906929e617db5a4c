// The project's own tables as the build writes them into its zones: every one loads and
// answers as the engine reads it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_match.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_playeranimtypes.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_settings.h"
#include "bgame/bg_shellshock.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_ddl.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/config/script_client_data.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/parse.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "database/db_test_support.h"
#include "database/db_zone_files.h"
#include "game/g_level.h"
#include "net/net_const_baselines.h"
#include "net/net_const_strings.h"
#include "net/omnvar.h"
#include "online/peer/qv_peer_stub.h"
#include "online/platform/online_net.h"
#include "online/platform/live_queries.h"
#include "online/platform/online_stats.h"
#include "playerdata/ddl_files.h"
#include "playerdata/emblem.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/player_data_sections.h"
#include "render/resources/r_material.h"
#include "script/scr_stringlist.h"
#include "server/sv_maplist.h"
#include "support/game_zones_fixture.h"
#include "support/player_anim_tree.h"
#include "online/platform/zq_memory.h"

namespace {

class ContentTables : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
    Dvar_Init();
    BG_RegisterSharedSettings();
    ScriptClientData_InitFromTable(nullptr);
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", 0x1, 0}, {"common_mp", 0x4, 0}};
    DB_LoadZones(requests, 2, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
  void TearDown() override {
    NetConstStrings_Reset();
    Omnvar_LoadDefinitionsFromTable(nullptr, 0);
    DB_WaitForZoneLoads();
    DB_UnloadAllZones();
    DatabaseTest::TearDown();
    ScriptClientData_Shutdown();
    Dvar_Shutdown();
  }
};

}  // namespace

TEST_F(ContentTables, OmnvarsAndTheirLuiStringsLoad) {
  ASSERT_TRUE(DB_XAssetExists(ASSET_TYPE_STRINGTABLE, OMNVAR_TABLE));
  Omnvar_LoadDefinitions();
  EXPECT_GT(Omnvar_GetGlobalCount(), 0);
  EXPECT_GT(Omnvar_GetClientCount(), 0);
  EXPECT_GT(Omnvar_GetPlayerStateCount(), 0);
  const OmnvarDef* blur = Omnvar_GetDef(Omnvar_FindIndexByName("blur_duration_ms"));
  ASSERT_NE(blur, nullptr);
  EXPECT_NE(blur->flags & OMNVAR_FLAG_PLAYERSTATE, 0u);
  EXPECT_EQ(blur->bits, 16);
  // Rows for game mode 6 only.
  EXPECT_EQ(Omnvar_FindIndexByName("ui_wave_number") >= 0, Com_GetGameModeId() == OMNVAR_Z_GAME_MODE);

  NetConstStrings_Load(nullptr);
  ASSERT_TRUE(NetConstStrings_IsLoaded());
  Omnvar_ResolveStringDefaults();
  const OmnvarDef* className = Omnvar_GetDef(Omnvar_FindIndexByName("ui_class_name"));
  ASSERT_NE(className, nullptr);
  int index = -1;
  ASSERT_TRUE(NetConstStrings_GetIndex(NCS_CATEGORY_LUI, "MPUI_CLASS_DEFAULT", &index));
  uint32_t stored;
  memcpy(&stored, className->defaultValue, sizeof(stored));
  EXPECT_EQ(stored, static_cast<uint32_t>(index));
  EXPECT_STREQ(NetConstStrings_GetConfigstringText(1241), "defaultactor");
}

// The one perk of the name table that no class may hold has no row.
TEST_F(ContentTables, EveryPerkButTheUnusedOneHasARowWithANumberAndAnIcon) {
  std::set<int> numbers;
  for (int i = 0; i < PERK_COUNT; i++) {
    const char* name = BG_GetPerkName(i);
    int number = -1;
    if (!std::strcmp(name, "specialty_notused")) {
      EXPECT_FALSE(BG_GetPerkNumberForName(name, &number));
      continue;
    }
    ASSERT_TRUE(BG_GetPerkNumberForName(name, &number)) << name;
    // The number is what a perk slot byte holds.
    EXPECT_GT(number, 0) << name;
    EXPECT_LE(number, 255) << name;
    EXPECT_TRUE(numbers.insert(number).second) << name;
    const char* back = nullptr;
    ASSERT_TRUE(BG_GetPerkNameForNumber(number, &back));
    EXPECT_STREQ(back, name);
    EXPECT_NE(BG_GetPerkIcon(name)[0], 0) << name;
  }
}

TEST_F(ContentTables, SharedRulesDataLoads) {
  BG_LoadPlayerAnimTypes();
  EXPECT_GT(BG_GetPlayerAnimTypeCount(), 1);
  EXPECT_STREQ(BG_GetPlayerAnimTypeName(0), "none");

  BG_ResetBulletPenetrationTable();
  BG_LoadBulletPenetrationTable();
  BG_ResetBulletPenetrationTable();

  for (const char* shock : {"frag_grenade_mp", "flash_grenade_mp", "not_shipped"}) {
    EXPECT_TRUE(BG_LoadShellshockFile(shock)) << shock;
  }
  ShellshockParms parms;
  BG_SetShellshockParmsFromSettings(&parms);  // the default file, after the missing one
  EXPECT_EQ(parms.screenBlendTime, 500);

  EXPECT_TRUE(ConstBaselines_Load("mp_shipment", "war"));
  EXPECT_EQ(ConstBaselines_GetCount(), 4);
  EXPECT_EQ(ConstBaselines_Get(0)->number, 116);

  const StringTable* spawns = nullptr;
  StringTable_GetAsset("mp/spawnMod.csv", &spawns);
  for (int row = 0; row < StringTable_GetRowCount(spawns); row++) {
    if (std::string(StringTable_GetColumnValueForRow(spawns, row, 1)) == "add") continue;
    const std::string key = StringTable_GetColumnValueForRow(spawns, row, 0);
    const uint32_t match = SL_GetString(StringTable_GetColumnValueForRow(spawns, row, 8), 0);
    const size_t colon = key.find(':');
    ASSERT_NE(colon, std::string::npos) << key;
    float origin[3] = {}, angles[3] = {};
    const bool kept = BG_GetSpawnModification(spawns, key.substr(0, colon).c_str(), std::stoi(key.substr(colon + 1)),
                                              match, origin, angles, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(kept, std::string(StringTable_GetColumnValueForRow(spawns, row, 1)) != "skip") << key;
  }
  EXPECT_NE(BG_GetDataTableChecksum(), 0u);
}

// The level's constant strings name its shell shocks ("default", then the two grenades) in
// configstrings 3417 on; registering them through the game's configstring callback fills shell
// shock slots 1 to 3 from each one's file, as its lines give the values (times in ms).
TEST_F(ContentTables, TheLevelsConstantShellShocksFillTheirSlotsFromTheirFiles) {
  NetConstStrings_Load(nullptr);
  G_RegisterConstantConfigstrings();
  const struct {
    int slot;
    uint32_t screen;
    int32_t blend, fade, blur, hold;
    uint8_t slowMovement;
  } cases[] = {
      {1, SHELLSHOCK_SCREEN_BLURRED, 500, 400, 1000, 3000, 1},  // hold -1 is 3000 ms
      {2, SHELLSHOCK_SCREEN_BLURRED, 1500, 1000, 3000, 4000, 1},
      {3, SHELLSHOCK_SCREEN_FLASHED, 100, 2000, 0, 3000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    const ShellshockParms* parms = BG_GetShellshockParms(c.slot);
    EXPECT_EQ(parms->screenType, c.screen);
    EXPECT_EQ(parms->screenBlendTime, c.blend);
    EXPECT_EQ(parms->screenFadeTime, c.fade);
    EXPECT_EQ(parms->screenBlurTime, c.blur);
    EXPECT_EQ(parms->screenHoldTime, c.hold);
    EXPECT_EQ(parms->slowMovement, c.slowMovement);
  }
}

// Each test map's spawn points come from "add" rows of the spawn table: two of them, on the
// first map's floor on the open line between the crate and the stairs, on the second's either
// side of its wall, each facing the other.
TEST_F(ContentTables, TheSecondTestMapHasTwoSpawnPointsFacingEachOther) {
  const StringTable* spawns = nullptr;
  StringTable_GetAsset("mp/spawnMod.csv", &spawns);
  ASSERT_NE(spawns, nullptr);
  struct Point {
    float origin[3], yaw;
  };
  // The first test map's two points are spawn records of its collision map (ColMapLoadTest).
  for (const std::string map : {"mp_testmap2"}) {
    SCOPED_TRACE(map);
    std::vector<Point> points;
    for (int row = 0; row < StringTable_GetRowCount(spawns); row++) {
      if (std::string(StringTable_GetColumnValueForRow(spawns, row, 0)) != map) continue;
      EXPECT_STREQ(StringTable_GetColumnValueForRow(spawns, row, 1), "add");
      EXPECT_STREQ(StringTable_GetColumnValueForRow(spawns, row, 8), "mp_dm_spawn") << "the name the game type asks for";
      Point p;
      for (int k = 0; k < 3; k++) p.origin[k] = std::strtof(StringTable_GetColumnValueForRow(spawns, row, 2 + k), nullptr);
      p.yaw = std::strtof(StringTable_GetColumnValueForRow(spawns, row, 6), nullptr);
      points.push_back(p);
    }
    ASSERT_EQ(points.size(), 2u);
    for (int i = 0; i < 2; i++) {
      const Point& from = points[i];
      const Point& to = points[1 - i];
      const float toward = std::atan2(to.origin[1] - from.origin[1], to.origin[0] - from.origin[0]) * 180.0f / 3.14159265f;
      EXPECT_NEAR(std::remainder(from.yaw - toward, 360.0f), 0.0f, 0.01f) << "point " << i;
    }
  }
}

// The game type's weapon as zonetool wrote it: a bullet weapon with a gun model, loaded from the
// shared zone, registered under its name.
TEST_F(ContentTables, TheGameTypeWeaponLoadsWithItsModel) {
  ASSERT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_WEAPON, "defaultweapon_mp"));
  ASSERT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_WEAPON, "none"));
  const auto* def = static_cast<const WeaponDef*>(DB_FindXAssetHeader(ASSET_TYPE_WEAPON, "defaultweapon_mp", 0));
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->internalName, "defaultweapon_mp");
  EXPECT_EQ(def->weapType, WEAPTYPE_BULLET);
  EXPECT_EQ(def->inventoryType, WEAPINVENTORY_PRIMARY);
  EXPECT_EQ(def->clipSize, 30);
  EXPECT_GT(def->fireTime, 0);
  EXPECT_GE(def->damage, 100) << "one hit kills a player of full health";
  ASSERT_NE(def->gunModels, nullptr);
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(def->gunModels[i], nullptr) << i;
    EXPECT_STREQ(def->gunModels[i]->name, "q7_rifle");
    EXPECT_EQ(def->worldModels[i], def->gunModels[i]) << "one stored model";
  }
  BG_ClearWeaponTable();
  BG_LoadWeaponDefs(false);
  const uint32_t index = BG_GetOrRegisterWeaponIndex("defaultweapon_mp", nullptr);
  EXPECT_NE(index, 0u);
  EXPECT_EQ(BG_GetWeaponDef(index), def);
  BG_ClearWeaponTable();
}

TEST_F(ContentTables, TheMapTurretLoadsWithItsTagsAndItsSettingsRow) {
  const auto* def = static_cast<const WeaponDef*>(DB_FindXAssetHeader(ASSET_TYPE_WEAPON, "q7_turret_mp", 0));
  ASSERT_NE(def, nullptr);
  ASSERT_FALSE(DB_IsXAssetDefault(ASSET_TYPE_WEAPON, "q7_turret_mp"));
  EXPECT_EQ(def->weapClass, WEAPCLASS_TURRET);
  EXPECT_EQ(def->weapType, WEAPTYPE_BULLET);
  float arcs[4];
  BG_GetWeaponDefTurretArcs(def, arcs);
  for (float a : arcs) EXPECT_GT(a, 0.0f);
  ASSERT_NE(def->worldModels, nullptr);
  const XModel* model = def->worldModels[0];
  ASSERT_NE(model, nullptr);
  std::set<std::string> bones;
  for (int b = 0; b < model->numBones; b++) bones.insert(SL_ConvertToString(model->boneNames[b]));
  for (const char* tag : {"tag_aim", "tag_butt", "tag_flash", "tag_player"}) EXPECT_TRUE(bones.count(tag)) << tag;
  const StringTable* table = nullptr;
  StringTable_GetAsset("mp/turretsettings.csv", &table);
  ASSERT_GE(StringTable_LookupRowNum(table, 0, "q7_turret_mp"), 0);
  EXPECT_GE(StringTable_GetColumnCount(table), 20);
}

// The bundled player animation scripts, read from the zone by the client game and the game logic
// each into its own tables, over a player tree of the zone's animations.
TEST_F(ContentTables, PlayerAnimationScriptsLoadInBothModules) {
  static const bool scratch = (Scratch_Init(), true);
  (void)scratch;
  BG_LoadPlayerAnimTypes();
  BG_SetPlayerAnimRegisterFunc(&TestRegisterBundledPlayerAnim);
  std::vector<PlayerAnimNameRecord> names(ANIM_MAX_PLAYER_ANIMS);
  const auto alloc = [](int size) -> void* { return std::calloc(1, static_cast<size_t>(size)); };
  const auto zoneAnim = [](const char* name) {
    return DB_XAssetExists(ASSET_TYPE_XANIM, name) ? static_cast<XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, name, 0))
                                                    : nullptr;
  };
  constexpr int kCount = 2179;
  XAnimSet* sets[2] = {};
  for (uint8_t module : {GAME_MODULE_CGAME, GAME_MODULE_GAME}) {
    GameModuleContext context{};
    context.module = module;
    BG_SetThreadGameContext(&context);
    TestStartBundledPlayerTree(kCount);
    int count = 0;
    BG_CollectPlayerAnimNames("mp_testmap", names.data(), &count);
    ASSERT_EQ(count, kCount);
    sets[module] = TestBuildPlayerTreeByHandles(names.data(), count, alloc, zoneAnim(names[0].name), zoneAnim);
    BG_SetPlayerAnimTree(sets[module]);
    BG_FinalizePlayerAnims("mp_testmap", names.data(), count);
    const PlayerAnimScriptData* data = BG_GetScriptData();
    EXPECT_EQ(data->numItems, 1950u);
    EXPECT_EQ(data->numAnimations, static_cast<uint32_t>(kTestPlayerTreeFirstLeaf + kCount));
    EXPECT_EQ(data->numTurnSets, 24u);
    EXPECT_EQ(data->numTwitchSets, 24u);
    BG_SetThreadGameContext(nullptr);
  }
  const PlayerAnimScriptData& cg = BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->scriptData;
  const PlayerAnimScriptData& g = BG_GetPlayerAnimModule(GAME_MODULE_GAME)->scriptData;
  const int reload = cg.events[ANIM_EVENT_RELOAD].items[0]->commands[0].anim;
  EXPECT_EQ(cg.animations[reload].eventClass, 1);
  EXPECT_EQ(g.animations[reload].eventClass, 0);
  EXPECT_STREQ(cg.animations[reload].name, g.animations[reload].name);
  EXPECT_NE(cg.animations[reload].name, g.animations[reload].name);  // each module's own buffer
  BG_SetPlayerAnimRegisterFunc(nullptr);
  for (auto& m : {GAME_MODULE_CGAME, GAME_MODULE_GAME}) BG_GetPlayerAnimModule(m)->scriptData.numAnimations = 0;
  for (XAnimSet* set : sets) std::free(set);
}

TEST_F(ContentTables, TheGameTypeAndMapListsNameTheTestMap) {
  MapList_Reset();
  ASSERT_GE(MapList_GetGameTypeCount(), 1);
  EXPECT_STREQ(MapList_GetGameType(0)->name, "dm") << "the default game type comes first";
  EXPECT_STREQ(MapList_GetGameType(0)->displayName, "MPUI_DM");
  const int arena = MapList_GetArenaIndex("mp_testmap");
  ASSERT_GE(arena, 0) << "the arena's map key is read";
  const ArenaRecord* rec = MapList_GetArena(arena);
  EXPECT_STREQ(rec->longName, "MPUI_MP_TESTMAP");
  EXPECT_EQ(rec->gameTypeMask, 1u << MapList_GetGameTypeIndex("dm") | 1u << MapList_GetGameTypeIndex("war"));
  const ArenaRecord* movers = MapList_GetArena(MapList_GetArenaIndex("mp_testmovers"));
  ASSERT_NE(movers, nullptr);
  EXPECT_EQ(movers->gameTypeMask, 1u << MapList_GetGameTypeIndex("dm")) << "a map listed for one game type only";
  EXPECT_FLOAT_EQ(rec->loadValues[MapList_GetGameTypeIndex("dm")][0], 1.0f);
  MapList_Reset();
}

// The player-data definitions as zonetool lays them out: each section's root is its member, and
// members lie where their sizes put them (worked out by hand from the sources: a custom class is
// 24 + 32 + 32 bytes of text, a 3-bit class for six values and a 1-bit flag; the ranked record
// is 342 bits of counters, six 128-bit weapon records and fifteen classes). Each buffer fits the
// bytes its section gives it.
TEST_F(ContentTables, PlayerDataDefinitionsPlaceEachSectionAndMember) {
  Com_InitDDL();
  LiveStorage_InitSections();
  const DDLDef* match = DDL_GetLatestDefByName("mp/playerdata.ddl");
  const DDLDef* common = DDL_GetLatestDefByName("mp/commondata.ddl");
  ASSERT_NE(match, nullptr);
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(match->headerByteSize, 8) << "version, code version and definition checksum";
  EXPECT_LE(match->byteSize, 21080 - 4);
  EXPECT_LE(common->byteSize, 3720 - 4);
  EXPECT_EQ(LiveStorage_GetSectionDef(PLAYERDATA_SECTION_RANKED), match);
  EXPECT_EQ(LiveStorage_GetSectionDef(PLAYERDATA_SECTION_COMMON), common);
  const struct {
    int section;
    std::vector<const char*> path;
    uint32_t offset;
  } cases[] = {
      {PLAYERDATA_SECTION_RANKED, {"experience"}, 0},
      // After the ranked data's 11730 + 544 bits of division and season and 5440 of progression:
      // tokens, 30 promotion times, 4 challenges' states and progress, the breadcrumbs' 32 + 64
      // shorts and 2048 flags, 5 counters and ratios, 5 matches' trend, 2 stamps, 5 challenge ids.
      {PLAYERDATA_SECTION_PRIVATE, {"experience"}, 17714},
      {PLAYERDATA_SECTION_RANKED, {"customClasses", "2", "primaryClass"}, 1110 + 2 * 708 + 704},
      {PLAYERDATA_SECTION_RANKED, {"weaponStats", "smg", "kills"}, 342 + 2 * 128},
      {PLAYERDATA_SECTION_COMMON, {"totalTimePlayed"}, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    DDLState state;
    LiveStorage_GetSectionRootState(LiveStorage_GetSectionDef(c.section), &state, c.section);
    for (const char* step : c.path) {
      const bool index = step[0] >= '0' && step[0] <= '9';
      ASSERT_TRUE(index ? DDL_StateMoveToIndex(&state, &state, std::atoi(step))
                        : DDL_StateMoveToName(&state, &state, step));
    }
    EXPECT_EQ(state.offset, c.offset);
  }
  // An enum member takes the names of its enum only.
  std::vector<uint8_t> bytes(static_cast<size_t>(match->byteSize));
  DDLContext context;
  ASSERT_TRUE(DDL_OpenOrCreateBuffer(bytes.data(), match->byteSize, match, &context));
  DDLState root, leaf;
  LiveStorage_GetSectionRootState(match, &root, PLAYERDATA_SECTION_RANKED);
  const char* path[] = {"customClasses", "2", "primaryClass"};
  ASSERT_TRUE(DDL_MoveToName(&root, &leaf, path[0]) && DDL_StateMoveToIndex(&leaf, &leaf, 2) &&
              DDL_MoveToName(&leaf, &leaf, path[2]));
  ASSERT_TRUE(DDL_SetEnum(&leaf, &context, "sniper"));
  EXPECT_STREQ(DDL_GetEnumName(&leaf, &context), "sniper");
  EXPECT_FALSE(DDL_SetEnum(&leaf, &context, "cannon")) << "no such class";
  // The zones go with the fixture: so do the definitions the table holds.
  for (int section : {PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_PRIVATE, PLAYERDATA_SECTION_COMMON}) {
    LiveStorage_SetSectionDef(section, nullptr, 0);
  }
}

namespace {
struct CommonDataImage {
  DDLContext context;
  const DDLDef* def;
};
CommonDataImage s_commonImage;
bool CommonImage(int controller, DDLContext* context, DDLState* root) {
  if (controller != 0) return false;
  *context = s_commonImage.context;
  LiveStorage_GetSectionRootState(s_commonImage.def, root, PLAYERDATA_SECTION_COMMON);
  return true;
}
bool AlwaysWritable(int) { return true; }
int FirstController() { return 0; }
bool TestAdapter(uint64_t* out) {
  *out = 0x0000112233445566ull;
  return true;
}
}  // namespace

// The connection history over the common data the zones define: its members are found by
// name, and their widths hold what the history writes (a use counter at 255, a sample count
// past 255, 16 marks, 32 games).
TEST_F(ContentTables, TheConnectionHistoryLivesInTheCommonData) {
  Com_InitDDL();
  LiveStorage_InitSections();
  const DDLDef* common = DDL_GetLatestDefByName("mp/commondata.ddl");
  ASSERT_NE(common, nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(common->byteSize));
  ASSERT_TRUE(DDL_OpenOrCreateBuffer(bytes.data(), common->byteSize, common, &s_commonImage.context));
  s_commonImage.def = common;
  OnlineStats_SetHooks({CommonImage, AlwaysWritable, FirstController, nullptr, nullptr});
  Live_SetAdapterIdForTest(TestAdapter);
  OnlineStats_ResetForTest();
  qvPeerNetworkConfig config;
  config.port = 0;
  ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
  zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
  ASSERT_TRUE(Online_GetNetStack()->init(config));

  for (int run = 0; run < 130; run++) {  // 130 runs on one device: its counter reaches 255
    OnlineStats_ResetForTest();
    ASSERT_EQ(OnlineStats_GetDeviceSlot(), 2);
  }
  for (int sample = 0; sample < 300; sample++) ASSERT_TRUE(OnlineStats_RecordBandwidth(5000000, 5000000));
  auto device = [&](const char* name) {
    DDLState state;
    LiveStorage_GetSectionRootState(common, &state, PLAYERDATA_SECTION_COMMON);
    EXPECT_TRUE(DDL_StateMoveToName(&state, &state, "deviceConnectionHistory") &&
                DDL_StateMoveToIndex(&state, &state, 2) && DDL_StateMoveToName(&state, &state, name));
    return DDL_GetUInt(&state, &s_commonImage.context);
  };
  EXPECT_EQ(device("deviceUseFrequency"), 255u);
  EXPECT_EQ(device("bandwidthTestCount"), 300u);
  OnlineStats_SetSuckedAsHost();
  EXPECT_EQ(device("suckedAsHost"), 1u << 11);
  // 16 samples at 255 units, the latest (index 299 mod 16 = 11) hosted badly and counted as 0.
  const float mean = 255.0f * 16384.0f * 15.0f / 16.0f;
  EXPECT_GT(OnlineStats_GetHostSuitability(mean - 1000.0f), 0.5f);
  EXPECT_LT(OnlineStats_GetHostSuitability(mean + 1000.0f), 0.5f);
  OnlineStats_ClearSuckedAsHost(11);
  EXPECT_EQ(OnlineStats_GetHostSuitability(255.0f * 16384.0f), 1.0f) << "all 16 samples at 255";
  EXPECT_EQ(OnlineStats_GetHostSuitability(255.0f * 16384.0f + 1.0f), 0.0f);

  for (int game = 0; game < 40; game++) {
    OnlineStats_CountGame(0);
    OnlineStats_BeginNonMigrateableQuit(0);
    OnlineStats_ShiftMigrateableQuits(0);
  }
  EXPECT_EQ(OnlineStats_GetQuitRate(0), 1.0f) << "32 games none of which ended cleanly";
  for (int game = 0; game < 32; game++) {
    OnlineStats_ShiftMigrateableQuits(0);
    OnlineStats_BeginNonMigrateableQuit(0);
    OnlineStats_EndNonMigrateableQuit(0);
  }
  OnlineStats_RecordMigrateableQuit(0);
  EXPECT_FLOAT_EQ(OnlineStats_GetQuitRate(0), 1.0f / 32.0f);

  Online_GetNetStack()->shutdown();
  OnlineStats_SetHooks({});
  Live_SetAdapterIdForTest(nullptr);
  OnlineStats_ResetForTest();
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
}

// The client game finds each listed player's calling card by its id and keeps its material.
TEST_F(ContentTables, CallingCardsNameMaterialsOfTheZone) {
  const StringTable* cards = nullptr;
  StringTable_GetAsset(CG_CALLING_CARD_TABLE, &cards);
  ASSERT_NE(cards, nullptr);
  ASSERT_GT(StringTable_GetRowCount(cards), 0);
  for (int row = 0; row < StringTable_GetRowCount(cards); row++) {
    const char* material = StringTable_GetColumnValueForRow(cards, row, 1);
    EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_MATERIAL, material)) << material;
  }
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  CgClientInfo* ci = CG_GetClientInfo(0, 3);
  ci->valid = 1;
  ci->patchBacking = 1;
  CG_TouchClientIcons(0);
  const CgClientIcons* icons = CG_GetClientIcons(0, 3);
  ASSERT_NE(icons->card, nullptr);
  EXPECT_STREQ(R_GetMaterialName(icons->card), "q7_callingcard_veteran");
  EXPECT_EQ(CG_GetClientIcons(0, 4)->card, nullptr) << "a client without a record has none";
  ci->patchBacking = 0;
  CG_TouchClientIcons(0);
  EXPECT_STREQ(R_GetMaterialName(icons->card), "q7_callingcard_default") << "a changed id is looked up again";
  *ci = CgClientInfo{};
}

// The emblem table of the shared zone, as the client game reads it: a weapon value's emblem
// number n names the gun's decal of row n - 1 (a number past the rows names none), a listed
// player's emblem id names the icon of the row holding that id, and every material it names is
// in the zone.
TEST_F(ContentTables, EmblemNumbersNameMaterialsOfTheZone) {
  const StringTable* emblems = nullptr;
  StringTable_GetAsset(CG_WEAPON_EMBLEM_TABLE, &emblems);
  ASSERT_NE(emblems, nullptr);
  const int rows = StringTable_GetRowCount(emblems);
  ASSERT_GT(rows, 1);
  for (int row = 0; row < rows; row++) {
    for (int column : {3, CG_WEAPON_EMBLEM_COLUMN, EMBLEM_MATERIAL_COLUMN}) {
      const char* material = StringTable_GetColumnValueForRow(emblems, row, column);
      EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_MATERIAL, material)) << "row " << row << ", column " << column << ": " << material;
    }
  }
  GamerProfile* profile = GamerProfile_Get(CL_GetLocalClientControllerIndex(0));
  const uint8_t shown = profile->displayWeaponEmblems;
  profile->displayWeaponEmblems = 1;
  const struct {
    uint32_t emblem;
    const char* material;  // null: none
  } cases[] = {
      {1, "q7_emblem_default_weapon"},
      {2, "q7_emblem_veteran_weapon"},
      {static_cast<uint32_t>(rows) + 1, nullptr},
      {0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("emblem " + std::to_string(c.emblem));
    const Material* m = CG_GetWeaponEmblemMaterial(0, c.emblem);
    if (!c.material) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(R_GetMaterialName(m), c.material);
    }
  }
  profile->displayWeaponEmblems = shown;

  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  CgClientInfo* ci = CG_GetClientInfo(0, 5);
  ci->valid = 1;
  ci->patch = 1;
  CG_TouchClientIcons(0);
  const CgClientIcons* icons = CG_GetClientIcons(0, 5);
  ASSERT_NE(icons->emblem, nullptr);
  EXPECT_STREQ(R_GetMaterialName(icons->emblem), "q7_emblem_veteran");
  *ci = CgClientInfo{};
}
