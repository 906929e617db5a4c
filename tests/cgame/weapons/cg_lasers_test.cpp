// Lasers: the level's table from configstrings, the friendly substitution, the frame's list
// limit and the two-point beam the weapon attachments draw.

#include "cgame/weapons/cg_lasers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_local_ents.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_link.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "fx/fx_beams.h"
#include "fx/fx_line_lights.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"

namespace {

// The laser configstrings are constant strings: the level's list of the laser category
// names slot n at its entry n - 1.
const void* s_laserNames[CG_LASER_TABLE_SIZE - 1];
NetConstStringList s_laserList;

void LoadLaserNames() {
  uint32_t category = 0;
  while (std::strcmp(NetConstStrings_GetCategory(category)->shortName, "lsr") != 0) category++;
  for (const void*& name : s_laserNames) name = "";
  s_laserNames[0] = "laser_red";
  s_laserNames[30] = "laser_friendly";
  s_laserList = {"ncs_lsr_level", category, 0, CG_LASER_TABLE_SIZE - 1, s_laserNames};
  NetConstStrings_Reset();
  ASSERT_TRUE(NetConstStrings_AddList(&s_laserList));
}

LaserDef MakeLaser(const char* name) {
  LaserDef def{};
  def.name = name;
  def.range = 1000.0f;
  def.beamWidth = 2.0f;
  def.endOffset = 10.0f;
  def.widthGrowth = 1.0f;
  def.hasLight = 1;
  def.lightRadiusScale = 3.0f;
  def.lightEndOffset = 0.0f;
  for (int i = 0; i < 3; i++) def.beamColor[i] = def.beamColorScale[i] = def.lightColor[i] = def.lightColorScale[i] = 1;
  return def;
}

class LaserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
    std::memset(static_cast<void*>(&cgameGlob[0]), 0, sizeof(cgameGlob[0]));
    std::memset(static_cast<void*>(g_cgEntities[0]), 0, sizeof(g_cgEntities[0]));
    CL_ClearConfigstrings(0);
    // The registry keeps copies: the red laser names the registered friendly one.
    Register(&defaultLaser);
    Register(&friendly);
    red.friendlyLaser = Mutable("laser_friendly");
    Register(&red);
    LoadLaserNames();
    CG_RegisterLasers();
    CG_ClearLaserList();
    FX_ClearBeams();
    FX_ClearLineLights();
  }
  void TearDown() override {
    NetConstStrings_Reset();
    CG_RegisterLasers();
  }
  static void Register(LaserDef* def) {
    if (DB_FindXAssetHeader(ASSET_TYPE_LASER, def->name, 0)) return;
    XAssetHeader header = def;
    DB_AddXAsset(ASSET_TYPE_LASER, &header);
  }
  static const LaserDef* Registered(const char* name) {
    return static_cast<const LaserDef*>(DB_FindXAssetHeader(ASSET_TYPE_LASER, name, 0));
  }
  static LaserDef* Mutable(const char* name) { return static_cast<LaserDef*>(DB_FindXAssetHeader(ASSET_TYPE_LASER, name, 0)); }
  static ClientEntity* Entity(int num, int eType, int laserIndex, int16_t other = CG_ENTITY_NONE) {
    ClientEntity* ce = CG_GetClientEntity(0, num);
    ce->flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
    ce->currentState.number = static_cast<uint16_t>(num);
    ce->currentState.eType = static_cast<uint8_t>(eType);
    ce->currentState.esMember8 = static_cast<uint8_t>(laserIndex);
    ce->currentState.otherEntityNum = other;
    return ce;
  }
  static LaserDef defaultLaser, red, friendly;
};
LaserDef LaserTest::defaultLaser = MakeLaser("defaultlaser");
LaserDef LaserTest::red = MakeLaser("laser_red");
LaserDef LaserTest::friendly = MakeLaser("laser_friendly");

TEST_F(LaserTest, TheTableTakesTheDefaultAndTheConfigstringsAndNothingPastItsEnd) {
  struct Case {
    int index;
    const char* name;  // null: no laser
  };
  const Case cases[] = {{0, "defaultlaser"}, {1, "laser_red"}, {2, nullptr},   {30, nullptr},
                        {31, "laser_friendly"}, {32, nullptr},  {255, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const LaserDef* def = CG_GetLaserSlot(c.index);
    EXPECT_EQ(def, c.name ? Registered(c.name) : nullptr);
    // An entity's index past the table reads no slot: it has no laser.
    EXPECT_EQ(CG_GetLaserDefForEntity(0, Entity(40, ET_GENERAL, c.index & 0xFF), c.index), def);
  }
}

TEST_F(LaserTest, FriendlyEntitiesUseTheFriendlyLaser) {
  cgameGlob[0].localPredictedState.clientNum = 0;
  CG_GetClientInfo(0, 0)->team = 1;
  CG_GetClientInfo(0, 1)->team = 1;
  CG_GetClientInfo(0, 2)->team = 2;
  CG_GetClientInfo(0, 3)->team = 0;
  struct Case {
    const char* what;
    int entityNum;
    int eType;
    int16_t owner;
    bool friendlyLaser;
  };
  const Case cases[] = {
      {"own player", 0, ET_PLAYER, CG_ENTITY_NONE, true},
      {"teammate", 1, ET_PLAYER, CG_ENTITY_NONE, true},
      {"enemy", 2, ET_PLAYER, CG_ENTITY_NONE, false},
      {"team-less player", 3, ET_PLAYER, CG_ENTITY_NONE, false},
      {"turret of a teammate", 100, ET_TURRET, 1, true},
      {"turret of an enemy", 100, ET_TURRET, 2, false},
      {"turret without owner", 100, ET_TURRET, CG_ENTITY_NONE, false},
      {"a mover", 101, ET_SCRIPTMOVER, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientEntity* ce = Entity(c.entityNum, c.eType, 1, c.owner);
    EXPECT_EQ(CG_GetLaserDefForEntity(0, ce, 1), c.friendlyLaser ? Registered("laser_friendly") : Registered("laser_red"));
  }
  CG_GetClientInfo(0, 3)->team = 1;
  CG_GetClientInfo(0, 0)->team = 0;
  // The own team 0 makes no one a teammate, but the own entity keeps the friendly laser.
  EXPECT_EQ(CG_GetLaserDefForEntity(0, Entity(3, ET_PLAYER, 1), 1), Registered("laser_red"));
  EXPECT_EQ(CG_GetLaserDefForEntity(0, Entity(0, ET_PLAYER, 1), 1), Registered("laser_friendly"));
}

TEST_F(LaserTest, TheFramesListHoldsNinetySixLasers) {
  for (int e = 0; e < CG_LASER_LIST_LIMIT + 4; e++) {
    Entity(e + 50, ET_TURRET, 1);
    CG_AddLaserEntity(0, e + 50);
  }
  EXPECT_EQ(CG_GetLaserListCount(), CG_LASER_LIST_LIMIT);
  CG_AddLaserEntity(0, CG_MAX_ENTITIES);  // no such entity
  EXPECT_EQ(CG_GetLaserListCount(), CG_LASER_LIST_LIMIT);
  CG_ClearLaserList();
  EXPECT_EQ(CG_GetLaserListCount(), 0);
}

// The default laser (range 1000, end offset 10, no end extension) between two points.
TEST_F(LaserTest, TheTwoPointBeamStopsAtTheRangeAndItsLightIsAtLeastFourUnits) {
  FX_InitSystem(0);
  static EffectDef glint{};
  glint.name = "laser_glint";
  LaserDef* def = Mutable("defaultlaser");
  def->endEffect = &glint;
  struct Case {
    float distance;
    float beamEnd;  // along +x
    bool endEffect;
    float lightStart, lightEnd;
    bool drawn;
  };
  const Case cases[] = {
      {2000.0f, 990.0f, false, 0.0f, 1000.0f, true},  // nothing hit within range: full range, no effect
      {1000.0f, 990.0f, false, 0.0f, 1000.0f, true},
      {500.0f, 490.0f, true, 0.0f, 500.0f, true},
      {1.0f, -9.0f, true, -1.5f, 2.5f, true},  // a very short beam: the light is 4 units round its middle
      {0.0f, 0.0f, false, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    FX_ClearBeams();
    FX_ClearLineLights();
    const float start[3] = {0, 0, 0};
    const float end[3] = {c.distance, 0, 0};
    CG_DrawLaserBetweenPoints(0, start, end, 7, 0, false);
    ASSERT_EQ(FX_GetBeamList()->count, c.drawn ? 1 : 0);
    if (!c.drawn) continue;
    EXPECT_NEAR(FX_GetBeamList()->beams[0].end[0], c.beamEnd, 1e-3f);
    // The end effect is a one-time effect of the client's effects system, at the beam's end.
    EffectSystem* sys = FX_GetSystem(0);
    int played = 0;
    for (int32_t i = FX_TakePendingRequests(sys); i >= 0;) {
      const FxSpawnRequest& r = sys->requests[i];
      if (r.def == &glint) {
        played++;
        EXPECT_NEAR(r.spawn.origin[0], c.beamEnd, 1e-3f);
      }
      const int32_t next = r.next;
      FX_ReleaseSpawnRequest(sys, i);
      i = next;
    }
    EXPECT_EQ(played, c.endEffect ? 1 : 0);
    ASSERT_EQ(FX_GetLineLightCount(), 1);
    EXPECT_NEAR(FX_GetLineLights()[0].start[0], c.lightStart, 1e-3f);
    EXPECT_NEAR(FX_GetLineLights()[0].end[0], c.lightEnd, 1e-3f);
  }
  def->endEffect = nullptr;
}

TEST_F(LaserTest, TheEndWidthGrowsWithTheDistanceFromTheViewer) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  std::memset(frame->scene.viewOrigin, 0, sizeof(frame->scene.viewOrigin));
  const float start[3] = {0, 0, 0};
  const float end[3] = {110, 0, 0};  // beam end at 100 units from the viewer
  CG_DrawLaserBetweenPoints(0, start, end, 7, 0, false);
  ASSERT_EQ(FX_GetBeamList()->count, 1);
  EXPECT_FLOAT_EQ(FX_GetBeamList()->beams[0].width, 2.0f);
  EXPECT_FLOAT_EQ(FX_GetBeamList()->beams[0].noiseOrEndWidth, 2.0f * (1.0f + 100.0f * 0.01f));
  EXPECT_FLOAT_EQ(FX_GetLineLights()[0].radius, 3.0f * 2.0f);
}

TEST_F(LaserTest, AWeaponAttachmentsBeamIsDrawnByTheLocalEntityPass) {
  CG_InitLocalEntities(0);
  LocalEntity* le = CG_GetWeaponAttachment(0, 9);
  le->weapon = 0x100;  // no weapon laser: the default laser
  le->pos.trDelta[0] = 300.0f;
  CG_AddLocalEntities(0);
  ASSERT_EQ(FX_GetBeamList()->count, 1);
  EXPECT_NEAR(FX_GetBeamList()->beams[0].end[0], 290.0f, 1e-3f);
  CG_InitLocalEntities(0);
}

// What the server's entity state says is checked against the table and the entity's model: a
// laser index past the table or of an empty slot, a weapon past the weapon table, an entity
// without a model instance or a model without the laser's tags draws nothing for that entity.
TEST_F(LaserTest, AListedEntityWithABadIndexOrNoTagDrawsNothing) {
  Com_InitDObjs();
  XModel* tagged = TestBuildModel({"q7_laser_test_tagged", {"tag_origin", "tag_laser"}});
  XModel* flash = TestBuildModel({"q7_laser_test_flash", {"tag_origin", "tag_flash"}});
  XModel* bare = TestBuildModel({"q7_laser_test_bare", {"tag_origin", "j_gun"}});
  struct Case {
    const char* what;
    int eType;
    int laserIndex;
    WeaponValue weapon;
    XModel* model;  // null: no instance
    int beams;
  };
  const Case cases[] = {
      {"a tagged model, a filled slot", ET_GENERAL, 1, 0, tagged, 1},
      {"the default slot on the flash tag", ET_TURRET, 0, 0, flash, 1},
      {"a weapon past the table", ET_GENERAL, 1, 0xFF, tagged, 1},
      {"an empty slot", ET_GENERAL, 2, 0, tagged, 0},
      {"one past the table", ET_GENERAL, 32, 0, tagged, 0},
      {"the largest index", ET_GENERAL, 255, 0, tagged, 0},
      {"no model instance", ET_GENERAL, 1, 0, nullptr, 0},
      {"a model without the tags", ET_GENERAL, 1, 0, bare, 0},
  };
  constexpr int kEntity = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com_ClientDObjFree(kEntity);
    ClientEntity* ce = Entity(kEntity, c.eType, c.laserIndex);
    ce->currentState.weapon = c.weapon;
    if (c.model) {
      DObjModelEntry entry{};
      entry.model = c.model;
      ASSERT_NE(Com_ClientDObjCreate(&entry, 1, nullptr, kEntity), nullptr);
    }
    FX_ClearBeams();
    CG_ClearLaserList();
    CG_AddLaserEntity(0, kEntity);
    CG_DrawLaserList(0);
    EXPECT_EQ(FX_GetBeamList()->count, c.beams);
  }
  Com_ClientDObjFree(kEntity);
}

// The instance holds a composite weapon model as its parts: the laser's own tag on a part is the
// weapon's, found before a "tag_laser" of another model of the entity.
TEST_F(LaserTest, TheOwnTagIsFoundOnAPartOfACompositeWeaponModel) {
  Com_InitDObjs();
  XModel* body = TestBuildModel({"q7_laser_test_body", {"tag_origin", "tag_laser"}});
  XModel* stock = TestBuildModel({"q7_laser_test_stock", {"tag_stock"}});
  XModel* barrel = TestBuildModel({"q7_laser_test_barrel", {"tag_barrel", "tag_laser_own"}});
  XModel* gun = TestBuildModel({"q7_laser_test_gun", {}, 0.0f, {}, 0, {stock, barrel}});
  static XModel* worldModels[2];
  worldModels[0] = worldModels[1] = gun;
  WeaponBuilder b("q7_laser_test_mp");
  b.Pointer(offsetof(WeaponDef, worldModels), worldModels);
  const uint32_t weapon = BG_SetupWeaponDef(b.def(), nullptr, true);
  constexpr int kEntity = 61;
  ClientEntity* ce = Entity(kEntity, ET_PLAYER, 1);
  ce->currentState.weapon = weapon;
  DObjModelEntry entries[2] = {};
  entries[0].model = body;
  entries[1].model = gun;
  Com_ClientDObjFree(kEntity);
  const DObj* obj = Com_ClientDObjCreate(entries, 2, nullptr, kEntity);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->numModels, 3);
  CgLaserOrigin tag{};
  ASSERT_TRUE(CG_FindLaserOriginTag(0, nullptr, ce, obj, SL_GetString("tag_laser_own", 0), &tag));
  EXPECT_EQ(static_cast<int>(tag.bone), 2 + 1 + 1) << "the barrel's second bone, after the body's two and the stock's one";
  // Without the own tag the weapon has none of its laser tags: any "tag_laser" of the entity.
  ASSERT_TRUE(CG_FindLaserOriginTag(0, nullptr, ce, obj, 0, &tag));
  EXPECT_EQ(static_cast<int>(tag.bone), 1);
  Com_ClientDObjFree(kEntity);
  BG_ClearWeaponTable();  // the definition goes with the builder
}

// The predicted player's laser is the gun's in its hand: the view weapon draws it from the right
// hand's instance where the hand stands, by the player's own name index byte, and the frame's
// list then leaves the player's entity out; without the view weapon's beam the list draws the
// entity's own.
TEST_F(LaserTest, TheViewWeaponDrawsThePlayersLaserFromTheHandAndTheListLeavesItOut) {
  Com_InitDObjs();
  // The tag is the root: it stands where its record puts the model.
  XModel* flash = TestBuildModel({"q7_laser_test_flash_root", {"tag_flash"}});
  constexpr int kOwn = 5;
  constexpr float kHandHeight = 60.0f;
  struct Case {
    const char* what;
    bool laserOn;     // the player state's entity flag
    int nameIndex;    // the player state's byte
    float feet;       // the player's origin height
    int beams;
    float startHeight;
  };
  const Case cases[] = {
      {"on, slot 1: from the hand", true, 1, 0.0f, 1, kHandHeight},
      {"on, the default slot", true, 0, 0.0f, 1, kHandHeight},
      {"on, an empty slot: neither draws", true, 2, 0.0f, 0, 0.0f},
      {"on, one past the table: neither draws", true, 32, 0.0f, 0, 0.0f},
      {"on, the player above the gun: neither draws", true, 1, kHandHeight + 1.0f, 0, 0.0f},
      {"off in the player state: the entity's own", false, 1, 0.0f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState& ps = cgameGlob[0].localPredictedState;
    ps = PlayerState{};
    ps.clientNum = kOwn;
    ps.eFlags = c.laserOn ? CG_ENTITY_FLAG_LASER : 0;
    ps.psMember011 = static_cast<uint8_t>(c.nameIndex);
    ps.origin[2] = c.feet;
    ClientEntity* own = Entity(kOwn, ET_PLAYER, 1);
    own->currentState.eFlags = CG_ENTITY_FLAG_LASER;
    DObjModelEntry entry{};
    entry.model = flash;
    Com_ClientDObjFree(kOwn);
    Com_ClientDObjFree(CG_VIEWMODEL_RIGHT_ENTITY);
    ASSERT_NE(Com_ClientDObjCreate(&entry, 1, nullptr, kOwn), nullptr);
    const DObj* hand = Com_ClientDObjCreate(&entry, 1, nullptr, CG_VIEWMODEL_RIGHT_ENTITY);
    ASSERT_NE(hand, nullptr);
    ClientEntity* record = CG_GetEntity(0, CG_VIEWMODEL_RIGHT_ENTITY);
    *record = ClientEntity{};
    record->pose.scene.origin[2] = kHandHeight;
    const float eye[3] = {0.0f, 0.0f, kHandHeight};
    CL_SkeletonFrameBegin();
    FX_ClearBeams();
    CG_ClearLaserList();
    CG_AddLaserEntity(0, kOwn);
    CG_DrawViewWeaponLaser(0, &ps, own, hand, eye);
    CG_DrawLaserList(0);
    ASSERT_EQ(FX_GetBeamList()->count, c.beams);
    if (c.beams) {
      EXPECT_FLOAT_EQ(FX_GetBeamList()->beams[0].start[2], c.startHeight);
    }
  }
  cgameGlob[0].localPredictedState = PlayerState{};
  Com_ClientDObjFree(kOwn);
  Com_ClientDObjFree(CG_VIEWMODEL_RIGHT_ENTITY);
}

}  // namespace
