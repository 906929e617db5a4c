// Entity events as the client game handles them: what each leaves in sounds, effects, quakes,
// entity flags and the view, the drops of events without a handler, and a sweep of every event
// number with random parameters.

#include "cgame/entities/cg_events.h"

#include <gtest/gtest.h>

#include <deque>
#include <algorithm>
#include <cstdio>
#include <random>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_fire_fields.h"
#include "cg_event_fixture.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_local_ent_services.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_fire.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"
#include "support/level_effect_tables.h"

namespace q7test {
namespace {

constexpr uint32_t kPacked = 32767u << 15;  // the sound-parameter events' full value

using EventsTest = ClientEventTest;

// Alias lists of these names, registered as a zone would, then the level's sound tables built.
void RegisterLevelSounds(std::vector<const char*> names) {
  static std::deque<SndAlias> aliases;
  static std::deque<SndAliasList> lists;
  for (const char* name : names) {
    lists.push_back(SndAliasList{name, &aliases.emplace_back(), nullptr, 1, 0, {}});
    XAssetHeader slot = &lists.back();
    DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
  }
  CG_RegisterLevelSounds();
}

TEST_F(EventsTest, EventsPlayTheirWeaponSoundsAndParameters) {
  struct Case {
    const char* what;
    int event;
    uint32_t parm;
    bool own;
    std::vector<std::string> sounds;
  };
  const uint32_t rifle = rifle_;
  const Case cases[] = {
      {"reload of another player", EV_RELOAD, 0, false, {"w47"}},
      {"own reload", EV_RELOAD, 0, true, {"w48"}},
      {"own reload start", EV_RELOAD_START, 0, true, {"w52"}},
      {"put away", EV_PUTAWAY_WEAPON, 0, false, {"w67"}},
      {"alternate switch", EV_WEAPON_ALT, 0, false, {"w65"}},
      {"rechamber", EV_RECHAMBER_WEAPON, 0, false, {"w45"}},
      {"empty fire", EV_NOAMMO_FIREATTEMPT, 0, false, {"w36"}},
      {"pickup of a weapon", EV_ITEM_PICKUP, rifle, false, {"w0"}},
      {"own ammo pickup", EV_AMMO_PICKUP, rifle, true, {"w3"}},
      {"pickup of weapon 0", EV_ITEM_PICKUP, 0, false, {}},
      {"pickup of a weapon past the table", EV_ITEM_PICKUP, 150, false, {}},
      {"sound alias 0", EV_SOUND_ALIAS, 0, false, {}},
      {"sound alias past the configstrings", EV_SOUND_ALIAS, 4000, false, {}},
      {"own fire", EV_FIRE_WEAPON, 0, true, {}},
      {"fire of another player", EV_FIRE_WEAPON, 0, false, {"w7"}},
      // The last-shot variant is a first-person sound: others hear the plain fire.
      {"last shot of another player", EV_FIRE_WEAPON_LASTSHOT, 0, false, {"w7"}},
      {"ricochet plays no fire sound", EV_FIRE_RICOCHET, 0, false, {}},
      {"another player's confirmed shot", EV_SV_FIRE_WEAPON, 0, false, {}},
      {"nothing for the notices", EV_RELOAD_ADDAMMO, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedOutputs().clear();
    Raise(c.event, c.parm, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
}

TEST_F(EventsTest, AFirstRaiseWithoutItsOwnSoundPlaysTheRaise) {
  shooter_->currentState.weapon = AddWeapon("q7_noraise_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, 1, false, 63);
  Raise(EV_FIRST_RAISE_WEAPON, 0, false);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"w61"});
  RecordedOutputs().clear();
  shooter_->currentState.weapon = rifle_;
  Raise(EV_FIRST_RAISE_WEAPON, 0, false);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"w63"});
}

TEST_F(EventsTest, SoundParameterEventsScaleTheValueIntoTheirRange) {
  struct Case {
    int event;
    uint32_t parm;
    bool applied;
    float value;
  };
  const Case cases[] = {
      {EV_SOUND_ALIAS_SET_PITCH, 0, false, 0.0f},  {EV_SOUND_ALIAS_SCALE_PITCH, 0, false, 0.0f},
      {EV_SOUND_ALIAS_SET_VOLUME, 0, true, 0.0f},  {EV_SOUND_ALIAS_SCALE_VOLUME, 0, true, 0.0f},
      {EV_SOUND_ALIAS_SET_PITCH, kPacked, true, 2.0f}, {EV_SOUND_ALIAS_SCALE_PITCH, kPacked | 250, true, 4.0f},
      {EV_SOUND_ALIAS_SET_VOLUME, kPacked, true, 1.0f}, {EV_SOUND_ALIAS_SCALE_VOLUME, kPacked, true, 4.0f},
      {EV_SOUND_ALIAS_SET_PITCH, 1u << 15, true, 0.001f + 1.999f / 32767.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event << " " << c.parm);
    RecordedOutputs().clear();
    Raise(c.event, c.parm, false);
    ASSERT_EQ(RecordedOutputs().size(), c.applied ? 1u : 0u);
    if (!c.applied) continue;
    EXPECT_EQ(RecordedOutputs()[0].kind, CG_OUT_SOUND_PARAM);
    EXPECT_NEAR(RecordedOutputs()[0].value, c.value, 1e-6f);
  }
}

TEST_F(EventsTest, ShieldAndDeployEventsShakeOnlyTheirOwnPlayer) {
  struct Case {
    int event;
    bool own;
    float scale;
    int ms;
  };
  const Case cases[] = {
      {EV_EXPLOSIVE_IMPACT_ON_SHIELD, true, 0.5f, 1500}, {EV_EXPLOSIVE_SPLASH_ON_SHIELD, true, 0.5f, 1250},
      {EV_DEPLOY_RIOTSHIELD, true, 0.35f, 500},          {EV_EXPLOSIVE_IMPACT_ON_SHIELD, false, 0, 0},
      {EV_DEPLOY_RIOTSHIELD, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event << (c.own ? " own" : " other"));
    CG_ClearEarthquakes(0);
    Raise(c.event, 0, c.own);
    const EarthquakeSlot& quake = CG_GetEarthquakeSlots(0)[0];
    if (!c.own) {
      EXPECT_EQ(quake.duration, 0.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(quake.scale, c.scale);
    EXPECT_FLOAT_EQ(quake.duration, static_cast<float>(c.ms));
    EXPECT_FLOAT_EQ(quake.radius, 100.0f);
  }
}

TEST_F(EventsTest, AnEarthquakeEventQuakesWithTheScaleRadiusAndDurationItCarries) {
  const float scale = 0.25f, radius = 800.0f;
  memcpy(&shooter_->currentState.typeData[0], &scale, sizeof(scale));
  memcpy(&shooter_->currentState.typeData[1], &radius, sizeof(radius));
  shooter_->currentState.typeData[2] = 1200;
  shooter_->lerpOrigin[0] = 64.0f;
  CG_ClearEarthquakes(0);
  Raise(EV_EARTHQUAKE, 0, false);
  const EarthquakeSlot& quake = CG_GetEarthquakeSlots(0)[0];
  EXPECT_FLOAT_EQ(quake.scale, 0.25f);
  EXPECT_FLOAT_EQ(quake.radius, 800.0f);
  EXPECT_FLOAT_EQ(quake.duration, 1200.0f);
  EXPECT_FLOAT_EQ(quake.origin[0], 64.0f);
}

TEST_F(EventsTest, LandingPainDipsFromTheFallFraction) {
  struct Case {
    int hundredths;
    bool highJump;
    int dip;
  };
  // h = f * 172 + 128 (high jump: f * 256 + 256); dip = trunc((h - 12) / 26 * 4 + 4), at most 24.
  const Case cases[] = {{0, false, 21}, {8, false, 23}, {9, false, 24}, {127, false, 24}, {0, true, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    EXPECT_EQ(CG_LandingPainDip(c.hundredths, c.highJump), c.dip);
  }
}

TEST_F(EventsTest, OnlyAnOwnLandingStartsTheDip) {
  const uint32_t painOfFraction0 = 3;  // surface 3, fraction 0
  Raise(EV_LANDING_PAIN, painOfFraction0, false);
  EXPECT_EQ(CG_GetEventViewState(0)->landTime, 0);
  Raise(EV_LANDING_PAIN, painOfFraction0, true);
  EXPECT_EQ(CG_GetEventViewState(0)->landTime, 1000);
  EXPECT_EQ(CG_GetEventViewState(0)->landChange, -21);
  Raise(EV_LANDING_HEAVY, 17u << 6, true);
  EXPECT_EQ(CG_GetEventViewState(0)->landChange, -17);
}

TEST_F(EventsTest, EventsWithoutAHandlerDropWithTheirName) {
  struct Case {
    int event;
    const char* text;
  };
  // Past the name table the number stands for the name.
  const Case cases[] = {{EV_BULLET, "Unknown event: 'EV_BULLET'"}, {183, "Unknown event: '183'"},
                        {255, "Unknown event: '255'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Q7_EXPECT_COM_ERROR(Raise(c.event, 0, false), ERR_DROP, c.text);
  }
  RecordedOutputs().clear();
  Raise(EV_NONE, 0, false);
  EXPECT_TRUE(RecordedOutputs().empty());
}

TEST_F(EventsTest, ShotsSetTheFlashAndBrassFlagsOfTheirHand) {
  WeaponBuilder noBrass("q7_nobrass_mp");
  noBrass.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Flag(WEAPON_KEY_NO_BRASS);
  const uint32_t caseless = Add(noBrass);
  struct Case {
    int event;
    int32_t entityFlags;
    uint32_t flags;
    uint32_t weapon = 0;  // 0: the rifle
  };
  const Case cases[] = {
      {EV_FIRE_WEAPON_LASTSHOT_LEFT, 0, CG_ENTITY_FIRED_LEFT, caseless},  // a weapon that ejects no brass
      {EV_FIRE_WEAPON, 0, CG_ENTITY_FIRED_RIGHT | CG_ENTITY_BRASS_RIGHT},
      {EV_FIRE_WEAPON_LASTSHOT, 0, CG_ENTITY_FIRED_RIGHT | CG_ENTITY_BRASS_RIGHT | CG_ENTITY_BRASS_LAST_SHOT},
      {EV_FIRE_WEAPON_LEFT, 0, CG_ENTITY_FIRED_LEFT | CG_ENTITY_BRASS_LEFT},
      {EV_FIRE_WEAPON_LASTSHOT_LEFT, 0, CG_ENTITY_FIRED_LEFT | CG_ENTITY_BRASS_LEFT | CG_ENTITY_BRASS_LAST_SHOT},
      {EV_FIRE_WEAPON_LASTSHOT_LEFT, 0x20, 0},  // an entity that shows no flash or brass
      {EV_EJECT_BRASS_LEFT, 0, CG_ENTITY_BRASS_LEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    shooter_->flags = 1;
    shooter_->currentState.eFlags = c.entityFlags;
    shooter_->currentState.weapon = c.weapon ? c.weapon : rifle_;
    Raise(c.event, 0, false);
    EXPECT_EQ(shooter_->flags & ~1u, c.flags);
  }
}

// A ricochet leaves its surface with the weapon's ricochet effect; a helicopter's gun adds its
// extra effect at the brass tag.
TEST_F(EventsTest, RicochetsAndHelicopterGunsPlayTheWeaponsOwnEffects) {
  Com_InitDObjs();
  FX_InitSystem(kLocalClient);
  static EffectDef ricochet{}, extra{};
  ricochet.name = "q7_ricochet";
  extra.name = "q7_heli_extra";
  WeaponBuilder gun("q7_heli_gun_mp");
  gun.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
      .Pointer(WEAPON_KEY_RICOCHET_EFFECT, &ricochet)
      .Pointer(WEAPON_KEY_HELI_EXTRA_EFFECT, &extra);
  const uint32_t heliGun = Add(gun);
  ClientEntity* spark = CG_GetClientEntity(kLocalClient, 300);
  spark->currentState.number = 300;
  spark->currentState.eType = ET_EVENTS + static_cast<int>(EV_FIRE_RICOCHET);
  ClientEntity* heli = CG_GetClientEntity(kLocalClient, 301);
  heli->currentState.number = 301;
  heli->currentState.eType = ET_HELICOPTER;
  GiveModel(301, {"tag_origin", "tag_brass"});
  struct Case {
    const char* what;
    ClientEntity* cent;
    int event;
    uint32_t weapon;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {"a ricochet", spark, EV_FIRE_RICOCHET, heliGun, {"q7_ricochet@-1"}},
      {"a ricochet of a weapon without its effect", spark, EV_FIRE_RICOCHET, rifle_, {}},
      {"a helicopter's shot", heli, EV_FIRE_WEAPON, heliGun, {"q7_heli_extra@301"}},
      {"a helicopter's shot of a weapon without it", heli, EV_FIRE_WEAPON, rifle_, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.cent->currentState.weapon = c.weapon;
    RecordedOutputs().clear();
    Raise(c.event, 0, false, c.cent);
    EXPECT_EQ(Effects(), c.effects);
  }
  Com_ClientDObjFree(301);
  FX_ShutdownSystem(kLocalClient);
}

// The weapon's fire rumble reaches the rumble player for the player's own shot only; a name the
// level has not registered drops, which shows the name that arrived, cut to 127 characters.
TEST_F(EventsTest, OwnShotsPlayTheWeaponsFireRumble) {
  const std::string longName(200, 'r');
  WeaponBuilder shaker("q7_shaker_mp");
  shaker.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).String(WEAPON_KEY_FIRE_RUMBLE, "q7_fire_rumble");
  const uint32_t shaking = Add(shaker);
  WeaponBuilder longShaker("q7_long_shaker_mp");
  longShaker.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).String(WEAPON_KEY_FIRE_RUMBLE, longName.c_str());
  const uint32_t longShaking = Add(longShaker);
  const EntityState& es = shooter_->currentState;
  Q7_EXPECT_COM_ERROR(CG_PlayFireRumble(kLocalClient, &es, shaking, false, true), ERR_DROP, "'q7_fire_rumble'");
  Q7_EXPECT_COM_ERROR(CG_PlayFireRumble(kLocalClient, &es, longShaking, false, true), ERR_DROP,
                      ("'" + longName.substr(0, WEAPON_FIRE_RUMBLE_SIZE - 1) + "'").c_str());
  // Another player's shot and a weapon without a rumble play nothing.
  CG_PlayFireRumble(kLocalClient, &es, shaking, false, false);
  CG_PlayFireRumble(kLocalClient, &es, rifle_, false, true);
}

TEST_F(EventsTest, AShotOfWeaponZeroDoesNothingAndOnePastTheTableDrops) {
  shooter_->currentState.weapon = 0;
  Raise(EV_FIRE_WEAPON, 0, false);
  EXPECT_TRUE(RecordedOutputs().empty());
  EXPECT_EQ(shooter_->flags, 1u);
  shooter_->currentState.weapon = 200;
  Q7_EXPECT_COM_ERROR(Raise(EV_FIRE_WEAPON, 0, false), ERR_DROP, "CG_FireWeapon: base weapon >= BG_GetNumWeapons()");
}

TEST_F(EventsTest, EnemyShotsReachTheCompassUnlessSilenced) {
  WeaponBuilder spotter("q7_spotter_mp");
  spotter.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Flag(WEAPON_KEY_SHOWS_SILENCED_SHOTS);
  const uint32_t spotting = Add(spotter);
  struct Case {
    const char* what;
    int localTeam, shooterTeam;
    uint32_t weapon;
    bool shown;
    uint32_t localWeapon = 0;  // 0: the rifle
  };
  const Case cases[] = {
      {"an enemy's shot", 1, 2, rifle_, true},
      {"an enemy's silenced shot", 1, 2, silenced_, false},
      {"an enemy's silenced shot to a weapon that shows them", 1, 2, silenced_, true, spotting},
      {"a team mate's silenced shot", 2, 2, silenced_, true},
      {"free-for-all players share no team", 0, 0, silenced_, false},
      {"a team mate's grenade", 2, 2, grenade_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTeams(c.localTeam, c.shooterTeam);
    CG_PredictedPlayerState(0)->weapon = c.localWeapon ? c.localWeapon : rifle_;
    EXPECT_EQ(CG_IsShotShownOnCompass(CG_PredictedPlayerState(0), 0, shooter_, c.weapon, false, shooter_->lerpOrigin),
              c.shown);
    shooter_->currentState.weapon = c.weapon;
    for (const auto& [num, team] : {std::pair{0, c.localTeam}, std::pair{static_cast<int>(kShooter), c.shooterTeam}}) {
      CgClientInfo* ci = CG_GetClientInfo(0, num);
      ci->valid = 1;
      ci->team = static_cast<uint32_t>(team);
    }
    CG_ClearCompassActors();
    RecordedOutputs().clear();
    Raise(EV_FIRE_WEAPON, 0, false);
    // The shot marks the shooter's compass actor as firing.
    EXPECT_EQ(CG_GetCompassActor(0, kShooter)->fireTime != 0, c.shown);
  }
}

TEST_F(EventsTest, AShotSoundsFromTheMuzzleOfTheModelThatFiredIt) {
  Com_InitDObjs();
  const int hand = CG_ViewModelEntityNumber(kLocalClient, 0);
  ClientEntity* own = CG_GetClientEntity(kLocalClient, 0);
  own->currentState.number = 0;
  own->currentState.eType = ET_PLAYER;
  own->currentState.weapon = rifle_;
  // Where the right hand's flash tag is this frame.
  auto handFlashX = [&]() {
    const uint32_t flashTag = SL_FindString("tag_flash");
    float axis[3][3], origin[3] = {};
    DObj* obj = Com_GetClientDObj(hand);
    return obj && CG_DObjGetWorldBoneMatrixByName(CG_GetEntity(kLocalClient, hand), obj, flashTag, axis, origin)
               ? origin[0]
               : -1.0f;
  };
  struct Case {
    const char* what;
    ClientEntity* shooter;
    int event;
    bool own;
    int modelOf;  // -1: no model with a flash tag
    const char* sound;
    float x;  // where it sounds along x
  };
  const Case cases[] = {
      {"another player's shot, from its model's flash tag", shooter_, EV_FIRE_WEAPON, false, kShooter, "w7", 100.0f},
      {"no model with the tag: where the trajectory is now", shooter_, EV_FIRE_WEAPON, false, -1, "w7", 7.0f},
      {"another player without a model of its own: the right hand's view model placed where the shooter stands",
       shooter_, EV_FIRE_WEAPON, false, hand, "w7", 100.0f},
      {"the player's own shot, from the view weapon's flash tag", own, EV_SV_FIRE_WEAPON, true, hand, "w8", 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n : {static_cast<int>(kShooter), hand}) Com_ClientDObjFree(n);
    CL_SkeletonFrameBegin();
    c.shooter->pose = EntityPose{};
    c.shooter->pose.scene.origin[0] = 100.0f;  // where the shooter's model stands
    CG_GetEntity(kLocalClient, hand)->pose = EntityPose{};
    CG_GetEntity(kLocalClient, hand)->pose.scene.origin[0] = 200.0f;  // where the view weapon is drawn
    c.shooter->lerpOrigin[0] = 50.0f;  // where the entity was drawn
    c.shooter->currentState.pos.trType = TR_STATIONARY;
    c.shooter->currentState.pos.trBase[0] = 7.0f;
    if (c.modelOf >= 0) GiveModel(c.modelOf, {"tag_flash"});  // the root: it stands where the model does
    // The view weapon's skeleton was posed for this frame already.
    if (c.modelOf == hand) {
      ASSERT_FLOAT_EQ(handFlashX(), 200.0f);
    }
    RecordedOutputs().clear();
    Raise(c.event, 0, c.own, c.shooter);
    const RecordedOutput* shot = nullptr;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_SOUND && o.name == c.sound) shot = &o;
    }
    ASSERT_NE(shot, nullptr) << ::testing::PrintToString(Sounds());
    EXPECT_FLOAT_EQ(shot->origin[0], c.x);
    if (c.modelOf == hand) {
      EXPECT_FLOAT_EQ(handFlashX(), 200.0f) << "the view weapon is still drawn where it stands";
    }
  }
  for (int n : {static_cast<int>(kShooter), hand}) Com_ClientDObjFree(n);
}

// The player's own shot first brings the firing hand up to the view, so the shot sounds from
// the hand's flash tag there, not where the hand was last drawn.
TEST_F(EventsTest, AnOwnShotBringsItsHandUpToTheViewBeforeItSounds) {
  Com_InitDObjs();
  ClientEntity* own = CG_GetClientEntity(kLocalClient, 0);
  own->currentState.number = 0;
  own->currentState.eType = ET_PLAYER;
  own->currentState.weapon = rifle_;
  CgViewState* view = CG_GetViewState(kLocalClient);
  CgViewModelInfo* vm = CG_GetViewModelInfo(kLocalClient);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(vm, nullptr);
  const CgViewState keptView = *view;
  view->origin[0] = 300.0f;
  struct Case {
    const char* what;
    int event;
    int hand;
  };
  const Case cases[] = {
      {"right hand", EV_SV_FIRE_WEAPON, 0},
      {"left hand", EV_SV_FIRE_WEAPON_LEFT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int entity = CG_ViewModelEntityNumber(kLocalClient, c.hand);
    vm->hands[c.hand].dobj = GiveModel(entity, {"tag_flash"});
    vm->hands[c.hand].pose = GfxEntityPose{};
    ClientEntity* record = CG_GetEntity(kLocalClient, entity);
    record->pose = EntityPose{};
    record->pose.scene.origin[0] = 100.0f;  // where the hand was last drawn
    CL_SkeletonFrameBegin();
    RecordedOutputs().clear();
    Raise(c.event, 0, true, own);
    const RecordedOutput* shot = nullptr;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_SOUND && o.name == "w8") shot = &o;
    }
    ASSERT_NE(shot, nullptr) << ::testing::PrintToString(Sounds());
    EXPECT_FLOAT_EQ(shot->origin[0], 300.0f);
    EXPECT_FLOAT_EQ(vm->hands[c.hand].pose.origin[0], 300.0f);
    vm->hands[c.hand].dobj = nullptr;
    Com_ClientDObjFree(entity);
  }
  *view = keptView;
}

// A knife's swing and stab start with the melee set's rows: the player's own sound for his own
// event, the others' sound for anyone else's; a weapon without a knife plays neither.
TEST_F(EventsTest, AKnifeStartsItsSwingAndStabWithTheMeleeSetsSounds) {
  RegisterLevelSounds({"melee_knife_swipe_start_plr", "melee_knife_swipe_start_npc", "melee_knife_stab_upper_start_plr",
                       "melee_knife_stab_upper_start_npc"});
  static XModel knifeModel{};
  WeaponBuilder b("q7_knife_mp");
  b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(offsetof(WeaponDef, knifeModel), &knifeModel);
  const uint32_t knife = Add(b);
  struct Case {
    const char* what;
    uint32_t weapon;
    int event;
    bool own;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"own swing", knife, EV_FIRE_MELEE_SWIPE, true, {"melee_knife_swipe_start_plr"}},
      {"another's swing", knife, EV_FIRE_MELEE_SWIPE, false, {"melee_knife_swipe_start_npc"}},
      {"own stab", knife, EV_FIRE_MELEE_STAB_START, true, {"melee_knife_stab_upper_start_plr"}},
      {"another's stab", knife, EV_FIRE_MELEE_STAB_START, false, {"melee_knife_stab_upper_start_npc"}},
      {"a rifle's swing", rifle_, EV_FIRE_MELEE_SWIPE, false, {}},
      {"a rifle's stab", rifle_, EV_FIRE_MELEE_STAB_START, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shooter_->currentState.weapon = c.weapon;
    CG_PredictedPlayerState(kLocalClient)->weapon = c.weapon;
    RecordedOutputs().clear();
    Raise(c.event, 0, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
  CG_ClearLevelSounds();
}

// A melee of the player's own that drew blood cuts on his first-person knife: the knife's
// flesh impact on the view model's knife tag, the bloodless one with the blood setting off;
// nothing for a weapon without a knife model or for another player's melee. The effects system
// is asked to start it there: the view model's tags are placed like any entity's.
TEST_F(EventsTest, AnOwnMeleeThatDrewBloodMarksTheViewModelsKnife) {
  Com_InitDObjs();
  FX_InitSystem(kLocalClient);
  static EffectDef knifeHit{}, knifeClean{};
  knifeHit.name = "vfx/weaponimpact/flesh_impact_knife";
  knifeClean.name = "vfx/weaponimpact/flesh_impact_knife_noblood";
  for (EffectDef* def : {&knifeHit, &knifeClean}) {
    XAssetHeader header = def;
    DB_AddXAsset(ASSET_TYPE_FX, &header);
  }
  static LevelEffectTables tables;
  RegisterLevelEffectTables(&tables);
  CG_RegisterGameMaterials("");
  if (!Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS)) Dvar_RegisterBool(CG_DVAR_BLOOD_EFFECTS, "cg_bloodEffects", true, 0);
  static XModel knifeModel{};
  WeaponBuilder b("q7_blood_knife_mp");
  b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(offsetof(WeaponDef, knifeModel), &knifeModel);
  const uint32_t knife = Add(b);
  GiveModel(CG_VIEW_MODEL_ENTITY_RIGHT, {"tag_origin", "tag_knife_fx"});
  shooter_->currentState.clientNum = 0;  // the local player's own entity
  struct Case {
    const char* what;
    uint32_t weapon;
    bool own, blood;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {"own knife", knife, true, true, {"vfx/weaponimpact/flesh_impact_knife@2048"}},
      {"own knife, blood off", knife, true, false, {"vfx/weaponimpact/flesh_impact_knife_noblood@2048"}},
      {"own rifle", rifle_, true, true, {}},
      {"another's knife", knife, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS), c.blood);
    shooter_->currentState.weapon = c.weapon;
    CG_PredictedPlayerState(kLocalClient)->weapon = c.weapon;
    RecordedOutputs().clear();
    Raise(EV_MELEE_BLOOD, 0, c.own);
    EXPECT_EQ(Effects(), c.effects);
    // What the effects system was asked to start: the same, placed at the knife's tag.
    std::vector<std::string> queued;
    EffectSystem* system = FX_GetSystem(kLocalClient);
    for (int32_t i = FX_TakePendingRequests(system); i >= 0;) {
      const FxSpawnRequest& r = system->requests[i];
      queued.push_back(std::string(r.def->name) + "@2048");
      if (!RecordedOutputs().empty()) {
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(r.spawn.origin[k], RecordedOutputs().back().origin[k]);
      }
      const int32_t next = r.next;
      FX_ReleaseSpawnRequest(system, i);
      i = next;
    }
    EXPECT_EQ(queued, c.effects);
  }
  Dvar_SetBool(Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS), true);
  Com_ClientDObjFree(CG_VIEW_MODEL_ENTITY_RIGHT);
  CG_ClearMedia();
  FX_ShutdownSystem(kLocalClient);
}

// The riot shield's and the goggles' own sounds play for the player's own events; the goggles'
// only while he is on a turret or vehicle or his view weapon shows them going on or off. The
// weapon's goggle sounds play for everyone.
TEST_F(EventsTest, TheShieldAndGogglesPlayTheirOwnSoundsForThePlayersEvents) {
  RegisterLevelSounds({"item_nightvision_on", "item_nightvision_off", "wpn_riot_shield_plant_move"});
  static const XAnim anim{};
  struct Case {
    const char* what;
    int event;
    bool own;
    int32_t eFlags;
    int viewAnim;  // the view weapon's animation present, 0 none
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"own shield raised", EV_PREP_RIOTSHIELD, true, 0, 0, {"wpn_riot_shield_plant_move"}},
      {"own shield lowered", EV_LOWER_RIOTSHIELD, true, 0, 0, {"wpn_riot_shield_plant_move"}},
      {"another's shield", EV_PREP_RIOTSHIELD, false, 0, 0, {}},
      {"own goggles on a turret", EV_NIGHTVISION_WEAR, true, 0x800, 0, {"item_nightvision_on", "w58"}},
      {"own goggles, the view weapon puts them on", EV_NIGHTVISION_WEAR, true, 0, 62, {"item_nightvision_on", "w58"}},
      {"own goggles, no animation", EV_NIGHTVISION_WEAR, true, 0, 0, {"w58"}},
      {"own goggles off", EV_NIGHTVISION_REMOVE, true, 0, 63, {"item_nightvision_off", "w60"}},
      {"own goggles off, only the animation on", EV_NIGHTVISION_REMOVE, true, 0, 62, {"w60"}},
      {"another's goggles", EV_NIGHTVISION_WEAR, false, 0x800, 62, {"w57"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    ps->eFlags = c.eFlags;
    for (int a : {62, 63}) ps->weaponAnimTable[0][a] = a == c.viewAnim ? &anim : nullptr;
    RecordedOutputs().clear();
    Raise(c.event, 0, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
  CG_ClearLevelSounds();
}

// A positioned sound alias plays where the entity is: a brush entity's at its brush model's
// centre, whose geometry lies away from the entity's origin.
TEST_F(EventsTest, ASoundAliasPlaysAtABrushEntitysCentre) {
  static GfxBrushModel brushes[3] = {};
  brushes[2].centre[2] = 40.0f;
  R_SetWorldBrushModels(brushes, 3);
  CL_ClearConfigstrings(0);
  Configstrings& cs = g_clConfigstrings[0];
  cs.offsets[CG_CS_SOUND_ALIASES + 9] = cs.dataCount;
  cs.dataCount += snprintf(cs.text + cs.dataCount, sizeof(cs.text) - cs.dataCount, "q7_door_creak") + 1;
  struct Case {
    const char* what;
    int32_t solid;
    uint32_t brush;
    float z;
  };
  const Case cases[] = {
      {"a model entity", 0, 2, 8.0f},
      {"a brush entity", 0xFFFFFF, 2, 48.0f},
      {"a brush the world does not have", 0xFFFFFF, 7, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shooter_->currentState.esMember13 = c.solid;
    shooter_->currentState.esMember14 = c.brush;
    shooter_->lerpOrigin[2] = 8.0f;
    RecordedOutputs().clear();
    Raise(EV_SOUND_ALIAS, 9, false);
    ASSERT_EQ(Sounds(), std::vector<std::string>{"q7_door_creak"});
    EXPECT_FLOAT_EQ(RecordedOutputs().back().origin[2], c.z);
  }
  CL_ClearConfigstrings(0);
  R_SetWorldBrushModels(nullptr, 0);
}

// An explosion plays the impact table's effect and sound of its weapon and the surface it went
// off on; a custom explosion right after the state's time keeps that sound (only an
// attachment's own explosion sound would be skipped).
TEST_F(EventsTest, AnExplosionPlaysItsImpactEffectAndSound) {
  CgImpactMedia* media = CG_GetImpactMedia();
  const CgImpactMedia saved = *media;
  static EffectDef boom{};
  boom.name = "boom";
  static SndAliasList bang{};
  bang.name = "bang";
  *media = CgImpactMedia{};
  media->effects[4] = &boom;  // row 0: a small bullet's impact type, surface 4
  media->families[CG_IMPACT_FAMILY_1].bySurface[0][4] = &bang;
  FX_InitSystem(kLocalClient);
  struct Case {
    const char* what;
    int event;
    int32_t flags;
    int32_t age;  // ms since the state's time
  };
  const Case cases[] = {
      {"a grenade", EV_GRENADE_EXPLODE, 0, 1000},
      {"a rocket", EV_ROCKET_EXPLODE, 0, 1000},
      {"a custom explosion", EV_CUSTOM_EXPLODE, 0, 1000},
      {"a custom explosion just after its time", EV_CUSTOM_EXPLODE, 0x40, 100},
  };
  shooter_->currentState.esMember6 = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shooter_->currentState.eFlags = c.flags;
    shooter_->currentState.time = cgameGlob[0].time - c.age;
    RecordedOutputs().clear();
    Raise(c.event, 0, false);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"bang"});
    const std::vector<std::string> played = Effects();
    EXPECT_NE(std::find(played.begin(), played.end(), "boom@-1"), played.end()) << ::testing::PrintToString(played);
  }
  FX_ShutdownSystem(kLocalClient);
  *media = saved;
}

// A dud's impact plays the surface's sound and the weapon's dud sound; a dud that only
// "explodes" plays the weapon's alone.
TEST_F(EventsTest, ADudThatOnlyExplodesPlaysNoSurfaceSound) {
  RegisterLevelSounds({"bullet_large_default"});
  CgImpactMedia* media = CG_GetImpactMedia();
  const CgImpactMedia saved = *media;
  media->weaponDudSound = [](uint32_t, bool) {
    static SndAliasList dud{"dud", nullptr, nullptr, 0, 0, {}};
    return &dud;
  };
  FX_InitSystem(kLocalClient);
  shooter_->currentState.esMember6 = 4;
  struct Case {
    int event;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {EV_DUD_IMPACT, {"bullet_large_default", "dud"}},
      {EV_DUD_EXPLODE, {"bullet_large_default", "dud"}},
      {EV_DUD_EXPLODE_ONLY, {"dud"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    RecordedOutputs().clear();
    Raise(c.event, 0, false);
    EXPECT_EQ(Sounds(), c.sounds);
  }
  FX_ShutdownSystem(kLocalClient);
  *media = saved;
  CG_ClearLevelSounds();
}

// The stance events force the local player's stance into his next commands unless he holds a
// stance key; a reset of the aim clears his aim toggle. Other players' events leave both.
TEST_F(EventsTest, StanceAndAimResetEventsReachTheLocalPlayersCommands) {
  ClientEntity* own = CG_GetClientEntity(kLocalClient, 0);
  own->currentState.number = 0;
  own->currentState.eType = ET_PLAYER;
  own->currentState.clientNum = 0;
  ClientInput& in = g_clInput[kLocalClient];
  const ClientInput kept = in;
  struct Case {
    const char* what;
    int event;
    bool ownEntity;
    bool ownEvent;
    bool keyHeld;
    int stance;       // after, from 0
    uint8_t adsToggle;  // after, from 1
  };
  const Case cases[] = {
      {"crouch", EV_STANCE_FORCE_CROUCH, true, false, false, 1, 1},
      {"prone", EV_STANCE_FORCE_PRONE, true, true, false, 2, 1},
      {"stand", EV_STANCE_FORCE_STAND, true, false, false, 0, 1},
      {"crouch while a stance key is held", EV_STANCE_FORCE_CROUCH, true, false, true, 0, 1},
      {"another player's crouch", EV_STANCE_FORCE_CROUCH, false, false, false, 0, 1},
      {"own aim reset", EV_RESET_ADS, true, true, false, 0, 0},
      {"another's aim reset", EV_RESET_ADS, false, true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in.stance = 0;
    in.adsToggle = 1;
    in.buttons[CLB_PRONE].active = c.keyHeld ? 1 : 0;
    Raise(c.event, 0, c.ownEvent, c.ownEntity ? own : shooter_);
    EXPECT_EQ(in.stance, c.stance);
    EXPECT_EQ(in.adsToggle, c.adsToggle);
  }
  in = kept;
}

// An attachment's loop sounds, from the weapon's loop slots: 16 the loop (17 the player's, 18 its
// second), 20/21 the start, 22/23 the loop where the beam ends, 24/27 the stop.
TEST_F(EventsTest, AttachmentLoopsPlayTheirVariantsAndShowTheShooterOnTheCompass) {
  const uint32_t noPlayerLoop = AddWeapon("q7_beam_mp", WEAPTYPE_ENERGY, WEAPCLASS_BEAM, WEAPON_FIRETYPE_FULLAUTO, false, 17);
  const float at[3] = {1, 2, 3};
  struct Case {
    const char* what;
    uint32_t weapon;
    uint8_t player;
    uint32_t mode;
    std::vector<std::string> sounds;  // the loop, then the start sound
  };
  const Case cases[] = {
      {"another's loop", rifle_, 0, 0, {"w16", "w20"}},
      {"the player's variant", rifle_, 1, 0, {"w17", "w21"}},
      {"the player's second variant", rifle_, 1, 1, {"w18", "w21"}},
      {"no player's variant: the loop itself", noPlayerLoop, 1, 0, {"w16", "w21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedOutputs().clear();
    const SndAliasList* loop = CG_StartAttachmentLoop(kLocalClient, kShooter, c.weapon, false, c.player, c.mode, at);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->name, c.sounds[0]);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_FLOAT_EQ(RecordedOutputs()[0].origin[2], 3.0f);
  }
  // The loop plays on while the beam runs; the shooter, an enemy, shows firing on the compass.
  for (const auto& [num, team] : {std::pair{0, 1}, std::pair{static_cast<int>(kShooter), 2}}) {
    CgClientInfo* ci = CG_GetClientInfo(0, num);
    ci->valid = 1;
    ci->team = static_cast<uint32_t>(team);
  }
  CG_ClearCompassActors();
  RecordedOutputs().clear();
  CG_UpdateAttachmentEndSound(kLocalClient, kShooter, rifle_, false, &aliases_[16], at);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"w16"});
  EXPECT_NE(CG_GetCompassActor(0, kShooter)->fireTime, 0);
  RecordedOutputs().clear();
  CG_UpdateAttachmentEndSound(kLocalClient, kShooter, rifle_, false, nullptr, at);
  EXPECT_TRUE(RecordedOutputs().empty());
  // The end loop is chosen once and kept.
  SndAliasList* end = nullptr;
  CG_PlayAttachmentEndSound(kLocalClient, kShooter, rifle_, false, 1, &end, at);
  CG_PlayAttachmentEndSound(kLocalClient, kShooter, rifle_, false, 0, &end, at);
  EXPECT_EQ(end, &aliases_[23]);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"w23", "w23"}));
  // Stopping stops the loop on the entity and plays the stop sound.
  for (const auto& [player, stop] : {std::pair{0, "w24"}, std::pair{1, "w27"}}) {
    RecordedOutputs().clear();
    CG_StopAttachmentLoop(kLocalClient, kShooter, rifle_, false, static_cast<uint8_t>(player), &aliases_[16], at);
    ASSERT_EQ(RecordedOutputs().size(), 2u);
    EXPECT_EQ(RecordedOutputs()[0].kind, CG_OUT_STOP_SOUND);
    EXPECT_EQ(RecordedOutputs()[0].name, "w16");
    EXPECT_EQ(Sounds(), std::vector<std::string>{stop});
  }
}

TEST_F(EventsTest, HintsAndOffhandSelectionAreTheLocalPlayersOwn) {
  Raise(EV_TARGET_TOO_CLOSE_HINT, 0, false);
  EXPECT_EQ(CG_GetBlockedActionMessage(0)->id, CG_HINT_NONE);
  shooter_->currentState.clientNum = 0;  // the local player's own entity
  Raise(EV_TARGET_TOO_CLOSE_HINT, 0, true);
  EXPECT_EQ(CG_GetBlockedActionMessage(0)->id, CG_HINT_TARGET_TOO_CLOSE);
  EXPECT_EQ(CG_GetBlockedActionMessage(0)->startTime, 1000);
  cgameGlob[0].time = 2000;
  Raise(EV_TARGET_TOO_CLOSE_HINT, 0, true);
  EXPECT_EQ(CG_GetBlockedActionMessage(0)->startTime, 1000) << "set only when the hint changes";
  Raise(EV_STANCE_INVALID, 2, true);
  EXPECT_EQ(CG_GetBlockedActionMessage(0)->id, CG_HINT_STANCE_FIRST + 1);
  Raise(EV_SWITCH_OFFHAND, 7, true);
  EXPECT_EQ(CG_GetEventViewState(0)->offhandSelection, 7u);
}

TEST_F(EventsTest, GrenadeEventsKeepTheRestFlag) {
  Raise(EV_GRENADE_REST, 0, false);
  EXPECT_TRUE(shooter_->flags & CG_ENTITY_GRENADE_AT_REST);
  Raise(EV_GRENADE_LETGO, 0, false);
  EXPECT_FALSE(shooter_->flags & CG_ENTITY_GRENADE_AT_REST);
  Raise(EV_GRENADE_THROW, 1234, false);
  EXPECT_EQ(shooter_->throwValue, 1234);
}

// Every event number with random parameters, entity types and weapons: the only errors are
// drops, and nothing reads past a table (ASan watches).
TEST_F(EventsTest, EveryEventNumberWithRandomParametersIsHandledOrDropped) {
  std::mt19937 random(104);
  for (int round = 0; round < 8; round++) {
    for (int event = 0; event < 256; event++) {
      SCOPED_TRACE(event);
      EntityState& es = shooter_->currentState;
      es.eType = static_cast<uint8_t>(random() % 64);
      es.weapon = random() % 2 ? rifle_ : random();
      es.weaponFlag = static_cast<uint8_t>(random());
      es.esMember6 = static_cast<uint8_t>(random());
      es.esMember8 = static_cast<uint8_t>(random());
      es.otherEntityNum = static_cast<int16_t>(random());
      es.clientNum = static_cast<int8_t>(random());
      bool dropped = false;
      try {
        ComErrorJumpPoint jump;
        Raise(event, static_cast<uint32_t>(random()), random() % 2 != 0);
      } catch (const ComErrorJump&) {
        dropped = true;
        EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP) << Com_GetErrorText();
        Com_ResetErrorState();
      }
      if (event == EV_BULLET || event >= static_cast<int>(EV_COUNT)) {
        EXPECT_TRUE(dropped);
      }
    }
  }
}

}  // namespace
}  // namespace q7test
