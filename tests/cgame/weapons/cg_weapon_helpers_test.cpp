// Shell ejection (off, weapon 0, a weapon past the table, which shell effect plays and on which
// occurrence of the tag), the closing sounds of a weapon, a missile's fly-by sound along its
// line, the removal of a spent clip-only weapon, and the melee and offhand preparation sounds.

#include "cgame/weapons/cg_weapon_helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "anim/xanim.h"
#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "support/expect_error.h"

namespace {

// One gun with a shell effect in its alternate brass field, and ejection switched on. The tests
// vary the weapon, the tag and the model around it.
class BrassTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    // Set as well as registered, so ejection is on whatever value the dvar held before.
    Dvar_SetBool(Dvar_RegisterBool(CG_DVAR_EJECT_BRASS, "ejectBrass", true, 1), true);
    shell_.name = "shell";
    WeaponBuilder b("q7_brass_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(CG_FIELD_BRASS_EFFECT_ALT, &shell_);
    gun_ = Add(b);
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
  }
  void TearDown() override {
    // A case turns ejection off; the firing tests expect its default.
    Dvar_SetFromReset(Dvar_FindByHash(CG_DVAR_EJECT_BRASS), DVAR_SOURCE_INTERNAL);
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  uint32_t gun_ = 0;
  alignas(8) EffectDef shell_{};
};

TEST_F(BrassTest, EjectionPlaysTheShellEffectOnlyForAValidWeaponWhileOn) {
  GiveModel(kShooter, {"tag_origin", "tag_brass"});
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_brass");
  EXPECT_EQ(Effects(), std::vector<std::string>{"shell@5"});
  // The only clear in this test. Each later call is expected to play nothing, so the list has to
  // stay empty from here on.
  q7test::RecordedOutputs().clear();
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_no_such_bone");
  EXPECT_TRUE(Effects().empty()) << "a tag the model lacks";
  // Differs from the playing call only in its sixth argument, which selects another effect field
  // than the one SetUp filled.
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, true, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "the variant's effect is not set";
  WeaponEjectBrass(kLocalClient, kShooter, 0, false, false, false, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "weapon 0";
  // A weapon past the table is a drop error, unlike weapon 0, which is passed over quietly. The
  // count itself is the smallest index that must raise it.
  Q7_EXPECT_COM_ERROR(WeaponEjectBrass(kLocalClient, kShooter, BG_GetNumWeapons(), false, false, false, "tag_brass"),
                      ERR_DROP, "WeaponEjectBrass: ent->weapon >= BG_GetNumWeapons()");
  Q7_EXPECT_COM_ERROR(WeaponEjectBrassLeftHand(kLocalClient, kShooter, BG_GetNumWeapons(), false, false), ERR_DROP,
                      "WeaponEjectBrassLeftHand: ent->weapon >= BG_GetNumWeapons()");
  Dvar_SetBool(Dvar_FindByHash(CG_DVAR_EJECT_BRASS), false);
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "ejection off";
  // This fixture's own TearDown frees no model, so the test gives back the shooter's.
  Com_ClientDObjFree(kShooter);
}

// The left hand's shell leaves from the second weapon of a two-weapon model: the tag's second
// occurrence, never its first.
TEST_F(BrassTest, TheLeftHandsShellLeavesFromTheTagsSecondOccurrence) {
  GiveModel(kShooter, {"tag_origin", "tag_brass"});
  WeaponEjectBrassLeftHand(kLocalClient, kShooter, gun_, false, false);
  EXPECT_TRUE(Effects().empty()) << "a model with one weapon has no second tag";
  // Counting the name within one model would find a second "tag_brass" here and eject wrongly; the
  // second occurrence has to belong to a second model.
  GiveModel(kShooter, {"tag_origin", "tag_brass", "tag_brass"});
  WeaponEjectBrassLeftHand(kLocalClient, kShooter, gun_, false, false);
  EXPECT_TRUE(Effects().empty()) << "a name twice in one model is not a second weapon";
  // Two guns: the second model's bones follow the first's three.
  Com_ClientDObjFree(kShooter);
  // Built by hand because GiveModel takes a single list of bones, and this object needs two
  // models.
  DObjModelEntry guns[2] = {};
  guns[0].model = TestBuildModel({"q7_test_gun_a", {"tag_origin", "tag_brass", "j_gun"}});
  guns[1].model = TestBuildModel({"q7_test_gun_b", {"tag_origin_b", "tag_brass"}});
  DObj* obj = Com_ClientDObjCreate(guns, 2, nullptr, kShooter);
  ASSERT_NE(obj, nullptr);
  q7test::RecordedOutputs().clear();
  WeaponEjectBrassLeftHand(kLocalClient, kShooter, gun_, false, false);
  // Must stop the test on failure: back() below may not be called on an empty list.
  ASSERT_EQ(Effects(), std::vector<std::string>{"shell@5"});
  // The effect starts where the second tag is.
  float axis[3][3], second[3];
  // Bones are numbered through both models. The first has bones 0 to 2, so the second's
  // "tag_origin_b" is 3 and its "tag_brass" is 4.
  ASSERT_TRUE(CG_DObjGetWorldBoneMatrix(shooter_, obj, 4, axis, second));
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(q7test::RecordedOutputs().back().origin[k], second[k]);
  Com_ClientDObjFree(kShooter);
}

}  // namespace

namespace {

using StopWeaponSoundTest = q7test::ClientEventTest;

TEST_F(StopWeaponSoundTest, TheParameterPicksTheClosingSounds) {
  struct Case {
    uint32_t parm;
    bool own;
    std::vector<std::string> sounds;
  };
  // Parameters 9 to 13 have sounds, two each for 9 and 10 and one each for 11 to 13. 8 and 14 lie
  // just outside that range and must stay silent. The lists are compared whole, so the order of a
  // pair counts too.
  const Case cases[] = {{9, false, {"w47", "w49"}}, {10, true, {"w48", "w50"}}, {11, false, {"w51"}},
                        {12, true, {"w52"}},        {13, false, {"w53"}},       {14, false, {}},
                        {8, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parm);
    q7test::RecordedOutputs().clear();
    Raise(EV_STOP_WEAPON_SOUND, c.parm, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
}

}  // namespace

namespace {

// A rocket whose fly-by line runs 1000 units along +x from the missile, 100 wide at its start
// and 300 at its end, full volume on the line and 0.2 at the edge.
class MissileFlybyTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kMissile = 60;
  void SetUp() override {
    ClientEventTest::SetUp();
    for (int i = 0; i < 2; i++) {
      alias_[i] = SndAlias{};
      alias_[i].name = i == 0 ? "flyby_a" : "flyby_b";
      alias_[i].playbackPercentage = 100;
      // Registered as a zone would: a list the zones lack picks nothing.
      SndAliasList header = {alias_[i].name, &alias_[i], nullptr, 1, 0, {}};
      // DB_AddXAsset gets the address of this pointer, and list_ takes what it holds afterwards.
      // The weapons thus point at the registered list and not at the local header, which ends with
      // each turn of the loop.
      XAssetHeader slot = &header;
      DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
      list_[i] = static_cast<SndAliasList*>(slot);
    }
    missile_ = CG_GetClientEntity(kLocalClient, kMissile);
    missile_->currentState.number = kMissile;
    missile_->currentState.eType = ET_MISSILE;
    rocket_ = Rocket(0.0f, 0.0f, false);
  }
  // Registers a rocket with the fly-by line described above and the given blend settings. The two
  // margins are neighbouring floats, hence the second one at the key plus 4.
  uint32_t Rocket(float blendStart, float blendEnd, bool blend) {
    // The count makes each name new: SetUp's rocket is "q7_rocket_mp0" and the first one a test
    // adds is "q7_rocket_mp1". Without it a second rocket would share the first one's name.
    rocketNames_.push_back("q7_rocket_mp" + std::to_string(rocketNames_.size()));
    WeaponBuilder b(rocketNames_.back().c_str());
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_PROJECTILE)
        .Pointer(CG_FIELD_FLYBY_ALIAS_A, list_[0])
        .Pointer(CG_FIELD_FLYBY_ALIAS_B, list_[1])
        .Float(CG_FIELD_FLYBY_NEAR_RADIUS, 100.0f)
        .Float(CG_FIELD_FLYBY_FAR_RADIUS, 300.0f)
        .Float(CG_FIELD_FLYBY_LENGTH, 1000.0f)
        .Float(CG_FIELD_FLYBY_VOLUME_LINE, 1.0f)
        .Float(CG_FIELD_FLYBY_VOLUME_EDGE, 0.2f)
        .Float(CG_FIELD_FLYBY_BLEND_MARGINS, blendStart)
        .Float(CG_FIELD_FLYBY_BLEND_MARGINS + 4, blendEnd)
        .Byte(CG_FIELD_FLYBY_BLEND_ON, blend ? 1 : 0);
    return Add(b);
  }
  // The fly-by sounds a pass of the missile plays with the listener there: "name volume".
  std::vector<std::string> Pass(uint32_t weapon, float x, float y) {
    // CG_MissileFlybySound is given only the missile, so the weapon is set on the entity and the
    // listener in the active frame before the call.
    missile_->currentState.weapon = weapon;
    float* listener = CG_GetActiveFrameState(kLocalClient)->listenerOrigin;
    listener[0] = x;
    listener[1] = y;
    listener[2] = 0.0f;
    q7test::RecordedOutputs().clear();
    CG_MissileFlybySound(kLocalClient, missile_);
    std::vector<std::string> out;
    char text[64];
    for (const q7test::RecordedOutput& o : q7test::RecordedOutputs()) {
      // The recorder keeps other kinds of output as well; only sounds belong in the result.
      if (o.kind != CG_OUT_SOUND) continue;
      // Two decimals hide float rounding, so the cases can be compared as text. The position is
      // the point of the line the sound comes from, not the listener's.
      snprintf(text, sizeof(text), "%s %.2f at %.0f %.0f", o.name.c_str(), o.value, o.origin[0], o.origin[1]);
      out.push_back(text);
    }
    return out;
  }
  SndAlias alias_[2];
  SndAliasList* list_[2] = {};
  ClientEntity* missile_ = nullptr;
  uint32_t rocket_ = 0;
  // A deque leaves its elements in place when it grows at the end, so the c_str() pointers given
  // to earlier builders stay valid. A vector could move its strings and break them.
  std::deque<std::string> rocketNames_;
};

TEST_F(MissileFlybyTest, TheSoundPlaysWhereTheLinePassesTheListenerWithTheVolumeOfItsDistance) {
  struct Case {
    float x, y;
    std::vector<std::string> sounds;
    const char* why;
  };
  // The radius grows along the line and the volume falls with the distance's share of it. At x 500
  // the radius is 100 + 0.5 * 200 = 200, so a listener 50 away is at 0.25 and hears 1.0 - 0.25 *
  // 0.8 = 0.80. At x 1150 the nearest point is the end at 1000: 150 of 300 is half, which gives
  // 0.60. At 250 from the line, outside the 200, nothing plays.
  const Case cases[] = {
      {500.0f, 50.0f, {"flyby_a 0.80 at 500 0"}, "halfway, a quarter of the way to the edge"},
      {0.0f, 100.0f, {"flyby_a 0.20 at 0 0"}, "exactly the near radius at the line's start: the edge volume"},
      {500.0f, 0.0f, {"flyby_a 1.00 at 500 0"}, "on the line"},
      {1150.0f, 0.0f, {"flyby_a 0.60 at 1000 0"}, "beyond the line's end: from its end point"},
      {-10.0f, 0.0f, {}, "behind the missile"},
      {500.0f, 250.0f, {}, "outside the radius there"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pass(rocket_, c.x, c.y), c.sounds) << c.why;
}

TEST_F(MissileFlybyTest, BlendMarginsThatLeaveNoRoomPlayTheFirstAliasAlone) {
  // The margins add up to 1.3, so the window would start at 0.7 and end at 0.4. Blending is
  // dropped and the first alias plays at its full volume.
  EXPECT_EQ(Pass(Rocket(0.7f, 0.6f, true), 500.0f, 0.0f), std::vector<std::string>{"flyby_a 1.00 at 500 0"});
  // Halfway along a window from 0.25 to 0.75: half of each.
  EXPECT_EQ(Pass(Rocket(0.25f, 0.25f, true), 500.0f, 0.0f),
            (std::vector<std::string>{"flyby_a 0.50 at 500 0", "flyby_b 0.50 at 500 0"}));
  CgMissileFlyby record;
  // The limit case: the margins add up to exactly 1 and the window shrinks to the single point
  // 0.5, which still counts as blending.
  missile_->currentState.weapon = Rocket(0.5f, 0.5f, true);
  // The fields are read only after the call succeeded, since the record is not initialised here.
  ASSERT_TRUE(CG_GetMissileFlybyRecord(missile_, &record));
  EXPECT_TRUE(record.blendOn) << "margins of 0.5 and 0.5 keep the switch";
}

TEST_F(MissileFlybyTest, NothingPlaysWithoutAnAliasOrWhileThePlayerIsLinked) {
  // All the checks in this test put the listener where rocket_ is heard at full volume, so the
  // silence cannot come from the distance.
  EXPECT_TRUE(Pass(rifle_, 500.0f, 0.0f).empty()) << "a weapon without a fly-by";
  EXPECT_TRUE(Pass(BG_GetNumWeapons(), 500.0f, 0.0f).empty()) << "a weapon past the table";
  // The rocket and the listener's place are those of a case that plays; the link flag is the only
  // thing that silences it.
  CG_PredictedPlayerState(kLocalClient)->linkFlags = 0x4;
  EXPECT_TRUE(Pass(rocket_, 500.0f, 0.0f).empty()) << "the player is linked to an entity";
}

// A launcher's HUD and crosshair values are no fly-by: without alias lists it has none, and
// with them its fly-by numbers are its own.
TEST_F(MissileFlybyTest, TheWeaponsOtherValuesLeaveTheFlybyAlone) {
  // A launcher with HUD values and even a fly-by length, but neither alias list.
  WeaponBuilder hud("q7_hud_launcher_mp");
  hud.Int(offsetof(WeaponDef, weapType), WEAPTYPE_PROJECTILE)
      .Int(WEAPON_KEY_AMMO_COUNTER_STYLE, 1)
      .Float(WEAPON_KEY_HUD_ICON_RATIO, 2.0f)
      .Float(WEAPON_KEY_ACTION_SLOT_ICON_RATIO, 1.0f)
      .Float(CG_FIELD_FLYBY_LENGTH, 1000.0f);
  CgMissileFlyby record;
  missile_->currentState.weapon = Add(hud);
  EXPECT_FALSE(CG_GetMissileFlybyRecord(missile_, &record)) << "HUD values are no alias list";
  EXPECT_TRUE(Pass(missile_->currentState.weapon, 500.0f, 0.0f).empty());

  WeaponBuilder sighted("q7_sighted_rocket_mp");
  // Has the first alias list but not the second, and sets no blend fields, so one list is enough
  // for a fly-by. The crosshair and counter values are there to show up in the record if the two
  // groups of fields were mixed.
  sighted.Int(offsetof(WeaponDef, weapType), WEAPTYPE_PROJECTILE)
      .Pointer(CG_FIELD_FLYBY_ALIAS_A, list_[0])
      .Float(CG_FIELD_FLYBY_NEAR_RADIUS, 100.0f)
      .Float(CG_FIELD_FLYBY_FAR_RADIUS, 300.0f)
      .Float(CG_FIELD_FLYBY_LENGTH, 1000.0f)
      .Float(CG_FIELD_FLYBY_VOLUME_LINE, 1.0f)
      .Float(CG_FIELD_FLYBY_VOLUME_EDGE, 0.2f)
      .Int(WEAPON_KEY_AMMO_COUNTER_STYLE, 1)
      .Int(WEAPON_KEY_CENTER_RETICLE_SIZE, 2)
      .Int(WEAPON_KEY_ARM_SIZE, 6)
      .Int(WEAPON_KEY_MIN_ARM_DISTANCE, 4)
      .Float(WEAPON_KEY_AIM_FADE_FRACTIONS, 0.5f)
      .Float(WEAPON_KEY_ENEMY_CROSSHAIR_RANGE, 0.75f);
  missile_->currentState.weapon = Add(sighted);
  ASSERT_TRUE(CG_GetMissileFlybyRecord(missile_, &record));
  EXPECT_EQ(record.nearRadius, 100.0f);
  EXPECT_EQ(record.farRadius, 300.0f);
  EXPECT_EQ(record.length, 1000.0f);
  EXPECT_EQ(record.volumeLine, 1.0f);
  // No margin was set on this weapon, so a value other than 0 would have come from one of the
  // crosshair or HUD fields.
  EXPECT_EQ(record.blendMargins[0], 0.0f);
  // The same 0.80 as rocket_ gives at this spot: a quarter of the way to the edge of a radius of
  // 200.
  EXPECT_EQ(Pass(missile_->currentState.weapon, 500.0f, 50.0f), std::vector<std::string>{"flyby_a 0.80 at 500 0"});
}

TEST_F(MissileFlybyTest, AMissileInTheSceneSoundsItsFlyby) {
  missile_->currentState.weapon = rocket_;
  float* listener = CG_GetActiveFrameState(kLocalClient)->listenerOrigin;
  listener[0] = 500.0f;
  listener[1] = listener[2] = 0.0f;
  // Goes through the call that adds the missile to the scene, which shows that the fly-by is
  // started from there and needs no separate call.
  CG_AddMissileEntity(kLocalClient, missile_);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"flyby_a"});
}

// A clip-only launcher the player fires his last round from.
class SpentWeaponTest : public q7test::ClientEventTest {
 protected:
  // The two kinds of launcher have different names because one test registers both.
  uint32_t Launcher(bool keep) {
    WeaponBuilder b(keep ? "q7_keep_launcher_mp" : "q7_launcher_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_PROJECTILE).Flag(WEAPON_KEY_CLIP_ONLY);
    // The byte written is the one after CG_FIELD_KEEP_WHEN_SPENT; the case "the definition keeps
    // it" rests on the flag being read there.
    if (keep) b.Byte(CG_FIELD_KEEP_WHEN_SPENT + 1, 1);
    return Add(b);
  }
  // Puts the player back to holding the weapon, with the rifle in the first slot to fall back on.
  // Every case needs this, because the one before may have taken the weapon and changed the
  // selection.
  PlayerState* Holding(uint32_t weapon, int clip, int stock) {
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    ps->weapon = weapon;
    ps->weapons[0] = rifle_;
    ps->weapons[1] = weapon;
    // Clip and stock are stored under the weapon's clip and ammo types, not under the weapon, so
    // the keys must be set for the counts to be found.
    ps->clipRecords[0].key = BG_GetWeaponClipType(weapon, false);
    ps->clipRecords[0].clip[0] = clip;
    ps->ammoRecords[0].key = BG_GetWeaponAmmoType(weapon, false);
    ps->ammoRecords[0].count = stock;
    // Changing weapons needs a snapshot, a player who may change and the profile's consent.
    ps->statusFlags = 0x8000;
    cgameGlob[0].nextSnapshot = cgameGlob[0].currentSnapshot;
    GamerProfile_Get(CL_GetLocalClientControllerIndex(kLocalClient))->autoWeaponSwitch = 1;
    CgActiveFrameState* cg = CG_GetActiveFrameState(kLocalClient);
    // Starts out equal to the held weapon, so a different value after the check means that the
    // player was switched.
    cg->weaponSelect = weapon;
    cg->lastWeaponSelect = 0;
    return ps;
  }
};

TEST_F(SpentWeaponTest, AClipOnlyWeaponWithNothingLeftIsTakenAway) {
  struct Case {
    bool keep, clipOnly;
    int clip, stock;
    bool taken;
    const char* why;
  };
  // The first case is the one that takes the weapon. Each of the others changes a single input of
  // it and must leave the weapon alone.
  const Case cases[] = {
      {false, true, 0, 0, true, "empty everywhere"},
      {false, true, 0, 1, false, "one round left in stock"},
      {false, true, 1, 0, false, "one round in the clip"},
      {true, true, 0, 0, false, "the definition keeps it"},
      {false, false, 0, 0, false, "not clip-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    q7test::RecordedOutputs().clear();
    // The rifle serves as the weapon that is not clip-only; both slots then hold it.
    const uint32_t weapon = c.clipOnly ? Launcher(c.keep) : rifle_;
    PlayerState* ps = Holding(weapon, c.clip, c.stock);
    CG_CheckSpentWeapon(kLocalClient, ps);
    EXPECT_EQ(BG_PlayerHasWeapon(ps, weapon), !c.taken);
    // 0 is the empty hand left after the removal, before the change to another weapon is carried
    // out.
    EXPECT_EQ(ps->weapon, c.taken ? 0u : weapon);
    EXPECT_TRUE(BG_PlayerHasWeapon(ps, rifle_)) << "the other weapon stays";
    // Empty-handed, the player changes to the weapon he has left.
    EXPECT_EQ(CG_GetActiveFrameState(kLocalClient)->weaponSelect, c.taken ? rifle_ : weapon);
  }
}

// The weapon's own melee sounds (slots 40 and 41 hit, 42 and 43 miss: others', the local
// player's); the swing's target decides whose.
using MeleeSoundTest = q7test::ClientEventTest;

TEST_F(MeleeSoundTest, AHitOrMissPlaysTheWeaponsSoundForWhomItConcerns) {
  struct Case {
    int event;
    int target;
    std::vector<std::string> sounds;
    int entity;
  };
  ClientEntity* local = CG_GetClientEntity(kLocalClient, 0);
  local->currentState.clientNum = 0;
  // Differs from the shooter's own number, so the entity check can tell a miss, which sounds on
  // this entity, from a hit, which sounds on the world.
  shooter_->currentState.refEntityNum = 7;
  // The target is either the shooter or entity 0, the local player. All four swings are raised as
  // another player's, so the choice of "w41" and "w43" follows from the target and not from who
  // swings.
  const Case cases[] = {{EV_MELEE_HIT, kShooter, {"w40"}, CG_WORLD_ENTITY},
                        {EV_MELEE_HIT, 0, {"w41"}, CG_WORLD_ENTITY},
                        {EV_MELEE_MISS, kShooter, {"w42"}, 7},
                        {EV_MELEE_MISS, 0, {"w43"}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    shooter_->currentState.otherEntityNum = static_cast<int16_t>(c.target);
    q7test::RecordedOutputs().clear();
    Raise(c.event, 0, false);
    EXPECT_EQ(Sounds(), c.sounds);
    // back() needs a non-empty list; when no sound came, the check above has already failed.
    if (!q7test::RecordedOutputs().empty()) {
      EXPECT_EQ(q7test::RecordedOutputs().back().entityNum, c.entity);
    }
  }
  // A weapon past the table is read nowhere.
  q7test::RecordedOutputs().clear();
  // The melee events read the weapon from the shooter's state, so the index past the table is put
  // there and not in the event's parameter.
  shooter_->currentState.weapon = BG_GetNumWeapons();
  Raise(EV_MELEE_HIT, 0, false);
  Raise(EV_MELEE_MISS, 0x5, false);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(MeleeSoundTest, TheOffhandPreparationSoundsOnlyForPlayersAndAgents) {
  // The weapon arrives as the event's parameter, whatever the shooter holds. Another player's
  // event plays "w5" and the local player's own "w6".
  Raise(EV_PREP_OFFHAND, grenade_, false);
  Raise(EV_PREP_OFFHAND, grenade_, true);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"w5", "w6"}));
  q7test::RecordedOutputs().clear();
  // The same event that just played is now silent, because a missile is neither a player nor an
  // agent.
  shooter_->currentState.eType = ET_MISSILE;
  Raise(EV_PREP_OFFHAND, grenade_, false);
  Raise(EV_PREP_OFFHAND, BG_GetNumWeapons(), false);
  EXPECT_TRUE(Sounds().empty());
}

}  // namespace

namespace {

// A sniper rifle's scope: thermal, perhaps only while toggled on; a turret with a thermal sight.
class ThermalSightTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kTurret = 70;
  // Each of these weapons has a scope overlay, so what separates them is the thermal sight and
  // whether it must be toggled on.
  uint32_t Scope(const char* name, bool sight, bool toggle) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
        .Byte(offsetof(WeaponDef, scopeOverlay), 1)
        .Byte(CG_FIELD_THERMAL_SIGHT, sight ? 1 : 0)
        .Byte(CG_FIELD_THERMAL_TOGGLE, toggle ? 1 : 0);
    return Add(b);
  }
  // Whether the view turns thermal this frame with the player so.
  bool ThermalWith(uint32_t weapon, float ads, uint8_t toggledOn, int32_t eFlags) {
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    ps->weapon = weapon;
    ps->weapons[0] = weapon;
    // The toggle belongs to the weapon slot: record 0 goes with weapons[0], which holds the weapon
    // under test.
    ps->weaponRecords[0].scopeToggle = toggledOn;
    ps->adsFraction = ads;
    ps->eFlags = eFlags;
    // Nonzero flags put the player on the turret; otherwise the number is one for which the test
    // sets up no entity.
    ps->usedEntityNum = eFlags ? kTurret : 2047;
    // The answer is worked out by the update and only read by the query, so the update has to come
    // first.
    CG_UpdateThermalView(kLocalClient);
    return CG_IsThermalActive(kLocalClient);
  }
};

TEST_F(ThermalSightTest, TheViewTurnsThermalThroughAThermalSight) {
  const uint32_t thermal = Scope("q7_thermal_mp", true, false);
  const uint32_t toggled = Scope("q7_toggled_mp", true, true);
  const uint32_t plain = Scope("q7_plain_scope_mp", false, false);
  ClientEntity* turret = CG_GetClientEntity(kLocalClient, kTurret);
  turret->currentState.number = kTurret;
  turret->currentState.weapon = thermal;
  struct Case {
    uint32_t weapon;
    float ads;
    uint8_t toggledOn;
    int32_t eFlags;
    bool thermal;
    const char* why;
  };
  // The first case is thermal; not aiming, a toggle that is off or a sight without thermal each
  // undo it. In the turret case the player holds the plain scope and does not aim, so the thermal
  // view can only come from the turret's weapon.
  const Case cases[] = {
      {thermal, 1.0f, 0, 0, true, "scoped in through a thermal sight"},
      {thermal, 0.0f, 0, 0, false, "not scoped in"},
      {toggled, 1.0f, 0, 0, false, "a toggled sight that is off"},
      {toggled, 1.0f, 1, 0, true, "a toggled sight that is on"},
      {plain, 1.0f, 0, 0, false, "a scope without thermal"},
      {plain, 0.0f, 0, 0x800, true, "on a turret whose weapon has a thermal sight"},
      {BG_GetNumWeapons(), 1.0f, 0, 0, false, "a weapon past the table"},
  };
  for (const Case& c : cases) EXPECT_EQ(ThermalWith(c.weapon, c.ads, c.toggledOn, c.eFlags), c.thermal) << c.why;
  // The turret case turned round: the held weapon alone would give a thermal view at full aim, but
  // the turret's plain one replaces it.
  turret->currentState.weapon = plain;
  EXPECT_FALSE(ThermalWith(thermal, 1.0f, 0, 0x800)) << "on a turret the held weapon's sight does not count";
}

}  // namespace

namespace {

// The view-model hands (2048, 2049) of a rifle whose magazine-eject effect is set.
class ViewModelNotesTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    mag_.name = "mag";
    WeaponBuilder b("q7_mag_rifle_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(CG_FIELD_MAG_EJECT_EFFECT, &mag_);
    gun_ = Add(b);
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
    // The notetrack queue is shared between tests, so it is emptied before and after; a leftover
    // note would play an effect that no test queued.
    XAnim_ResetNotetrackQueue();
    CG_PredictedPlayerState(kLocalClient)->weapon = gun_;
  }
  void TearDown() override {
    // The notes and both hands' models go before the effect system is shut down.
    XAnim_ResetNotetrackQueue();
    Com_ClientDObjFree(2048);
    Com_ClientDObjFree(2049);
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  alignas(8) EffectDef mag_{};
  uint32_t gun_ = 0;
};

TEST_F(ViewModelNotesTest, AMagazineNoteOfTheHandPlaysTheEjectEffectAtItsClip) {
  GiveModel(2048, {"tag_origin", "tag_clip"});
  GiveModel(2049, {"tag_origin", "tag_clip"});
  // Queued notes name their model's entity + 1.
  XAnim_QueueNotetrack("end", 0, 2049, 0.1f);
  XAnim_QueueNotetrack("mag_eject_left", 0, 2049, 0.2f);  // the right hand's model: not its note
  // The one note of the four that counts: 2049 - 1 is 2048, the right hand, and the name is the
  // right hand's. The effect is therefore expected on 2048.
  XAnim_QueueNotetrack("mag_eject", 0, 2049, 0.3f);
  // 2050 - 1 is 2049, the left hand, which is ignored while the weapon is not held in both hands.
  XAnim_QueueNotetrack("mag_eject", 0, 2050, 0.4f);  // the left hand of a weapon held in one
  CG_ProcessViewModelNotes(kLocalClient);
  EXPECT_EQ(Effects(), std::vector<std::string>{"mag@2048"});
  // Held in both hands, the left hand's own note counts.
  PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
  ps->weapons[0] = gun_;
  // Record 0 belongs to weapons[0], so the weapon must sit in that slot for the flag to apply to
  // it.
  ps->weaponRecords[0].dualWield = 1;
  // Empties the queue, so the next pass sees nothing but the left hand's note.
  XAnim_ResetNotetrackQueue();
  XAnim_QueueNotetrack("mag_eject_left", 0, 2050, 0.1f);
  q7test::RecordedOutputs().clear();
  CG_ProcessViewModelNotes(kLocalClient);
  EXPECT_EQ(Effects(), std::vector<std::string>{"mag@2049"});
  // The kind of note that played for the right hand at first, so the silence below is due to the
  // movement type.
  XAnim_QueueNotetrack("mag_eject", 0, 2049, 0.2f);
  q7test::RecordedOutputs().clear();
  CG_PredictedPlayerState(kLocalClient)->pm_type = 5;
  CG_ProcessViewModelNotes(kLocalClient);
  EXPECT_TRUE(Effects().empty()) << "a movement type past 4 shows no view model";
  // Back to a type that shows the view model, which leaves the weapon index as the reason for the
  // last silence.
  CG_PredictedPlayerState(kLocalClient)->pm_type = 0;
  CG_PredictedPlayerState(kLocalClient)->weapon = BG_GetNumWeapons();
  CG_ProcessViewModelNotes(kLocalClient);
  EXPECT_TRUE(Effects().empty()) << "a weapon past the table";
}

}  // namespace
