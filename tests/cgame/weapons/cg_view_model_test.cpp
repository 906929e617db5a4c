// The first-person weapon: one instance per held hand (arms, then the gun on their weapon tag),
// registered again only when the weapon, its dual-wield state or the arms change, the errors of
// a weapon without an idle and of custom arms without a hand, the bullet joints that show the
// clip, and the blend times and positions with which a new animation starts.

#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "anim/dobj_material.h"
#include "anim/dobj_query.h"
#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_local_answers.h"
#include "cgame/cg_scene_lists.h"
#include "cgame/cg_servercmds.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/platform/sys_time.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "game/g_weapon_name.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"

namespace {

// Common ground for these tests: a player state that holds one ordinary weapon in slot 0, with
// resident arms, a resident gun and a small animation table. A test changes ps_, the animation
// tree or a hand record, runs an update call and reads the instance back. SetUp frees the view
// models and builds none, so a test that touches the tree must first run CG_UpdateViewModel or
// CG_RegisterWeapon.
class ViewModelTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    // The client game's settings, whatever an earlier test's fixture shut down.
    CG_RegisterDvars();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    CG_FreeViewModels(0);
    // The arms carry "tag_flash" as well, so effects bolted to that tag find a bone in the
    // finished instance even though the gun below has none. The bullet joints are on the gun
    // alone.
    arms_ = Resident({"q7_test_arms", {"tag_origin", "tag_weapon", "tag_flash"}});
    flash_.name = "q7_test_flash";
    gun_ = Resident({"q7_test_gun",
                           {"tag_gun", "j_bulletempty", "j_bullet1", "j_bullet2", "j_bullet3", "j_bullet4",
                            "j_bullet5", "j_bullet6", "j_bullet7", "j_bullet8"}});
    guns_[0] = guns_[1] = gun_;
    // The index is the view-model animation number and the second value the length in seconds. The
    // two reloads last 2 s and 4 s, so a time carried from one to the other gives a different
    // fraction in each. A note's position is a fraction too: "ammo_show" at 0.5 lies 1 s into the
    // 2 s reload.
    anims_[1] = TestBuildAnim({"vm_idle", 1.0f, true});
    anims_[3] = TestBuildAnim({"vm_fire", 0.5f});
    anims_[10] = TestBuildAnim({"vm_reload", 2.0f, false, {{"ammo_show", 0.5f}}});
    anims_[11] = TestBuildAnim({"vm_reload_empty", 4.0f});
    anims_[24] = TestBuildAnim({"vm_sprint_in", 1.0f});
    anims_[52] = TestBuildAnim({"vm_sprint_loop", 1.0f, true});
    weapon_ = AddViewWeapon("q7_vm_mp", arms_, anims_);
    // Hold writes through ps_, so the player state must be fetched before the weapon is put in the
    // hand.
    ps_ = CG_PredictedPlayerState(0);
    Hold(weapon_, 0);
  }
  void TearDown() override {
    CG_FreeViewModels(0);
    ClientEventTest::TearDown();
  }

  // A model the asset database holds (not streaming).
  static XModel* Resident(const TestModelSpec& spec) {
    // The model handed back is the one the header names after the registration, because
    // DB_AddXAsset gets the header's address and may change what it points to. A test that wants a
    // gun still streaming calls TestBuildModel alone and leaves this step out.
    XAssetHeader header = TestBuildModel(spec);
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    return static_cast<XModel*>(header);
  }

  // Builds a weapon with the fields the view model reads and returns its weapon value; it does not
  // put it in the player's hand. The tables go in as pointers: guns must have two entries and
  // anims WEAPON_ANIM_COUNT, and both must stay alive while the weapon is in use. A weapon named
  // in altWeapon is added before the one that names it.
  uint32_t AddViewWeapon(const char* name, XModel* arms, const XAnim* const* anims, int joints = 8, int perJoint = 4,
                         bool remaining = true, XModel* const* guns = nullptr, const char* altWeapon = nullptr) {
    WeaponBuilder b(name);
    if (altWeapon) b.AltWeapon(altWeapon);
    // A null guns argument means the fixture's own gun, not a weapon without one. A weapon that
    // shows no gun needs an array of two null models, as the tests of the bare weapon pass.
    b.Pointer(offsetof(WeaponDef, gunModels), guns ? guns : guns_).Pointer(offsetof(WeaponDef, anims), anims);
    // The flash of the view weapon and the one of the weapon in the world.
    b.Pointer(offsetof(WeaponDef, effects), &flash_).Pointer(offsetof(WeaponDef, effects) + 2 * sizeof(void*), &flash_);
    if (arms) b.Pointer(CG_FIELD_ARMS_MODEL, arms);
    // With remaining set, the one joint that stands for the cartridges left is shown; without it
    // the joints count, so that several show together. The joint count and the cartridges per
    // joint give the capacity: 8 joints of 4 make 29, which is 7 full joints and the first
    // cartridge of the eighth.
    b.Byte(CG_FIELD_BULLET_JOINTS, 1).Byte(CG_FIELD_BULLET_JOINTS_REMAINING, remaining ? 1 : 0);
    b.Int(CG_FIELD_BULLET_JOINT_COUNT, joints).Int(CG_FIELD_CARTRIDGES_PER_JOINT, perJoint);
    b.Ammo("q7_vm_ammo", "q7_vm_clip");
    return Add(b);
  }

  // The player carries the weapon in slot 0 and holds it.
  void Hold(uint32_t weapon, uint8_t dual) {
    // The weapon is written both as the one held and as the one in slot 0, and the dual-wield
    // state both in the slot's record and in the player state, so the two places agree whichever
    // one a function reads. The weapon is not registered here; the next CG_UpdateViewModel notices
    // the change.
    ps_->weapon = weapon;
    ps_->weapons[0] = weapon;
    ps_->weaponRecords[0].dualWield = dual;
    ps_->dualWield = dual;
  }

  void SetClip(int cartridges, int stock = 0) {
    // The keys are looked up from ps_->weapon at this moment, so Hold has to come before SetClip.
    // The clip count goes into the first of the record's clips, and the stock is what a reload can
    // draw from.
    ps_->clipRecords[0].key = BG_GetWeaponClipType(ps_->weapon, false);
    ps_->clipRecords[0].clip[0] = cartridges;
    ps_->ammoRecords[0].key = BG_GetWeaponAmmoType(ps_->weapon, false);
    ps_->ammoRecords[0].count = stock;
  }

  // The names are joined in the instance's own model order, so comparing the whole string also
  // catches a model too many or in the wrong place. No instance gives an empty string.
  static std::string ModelNames(const DObj* dobj) {
    std::string names;
    for (int m = 0; dobj && m < DObj_GetNumModels(dobj); m++) names += std::string(m ? " " : "") + DObj_GetModel(dobj, m)->name;
    return names;
  }

  // The bullet joints the right hand shows, by index ("j_bulletempty" is 0).
  static std::vector<int> ShownJoints() {
    // The right hand must have an instance here. The hide bits are read once, then each of the
    // nine joint names is looked up on the instance.
    const DObj* dobj = CG_GetViewModelInfo(0)->hands[0].dobj;
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(dobj, bits);
    std::vector<int> shown;
    for (int j = 0; j <= 8; j++) {
      const std::string name = j ? "j_bullet" + std::to_string(j) : "j_bulletempty";
      const int bone = DObj_FindBoneFromLast(dobj, SL_FindString(name.c_str()));
      // A negative index means the models have no such joint. It is then left out of the list, so
      // "shown" means both present and not hidden.
      if (bone >= 0 && !DObj_TestBone(bits, bone)) shown.push_back(j);
    }
    return shown;
  }

  // Fetched anew at each call: an update that registers the weapon again can replace the instance,
  // and a pointer kept from before it would then be out of date.
  DObj* Right() { return CG_GetViewModelInfo(0)->hands[0].dobj; }

  alignas(8) EffectDef flash_{};
  XModel* arms_ = nullptr;
  XModel* gun_ = nullptr;
  XModel* guns_[2] = {};
  // Null entries are meaningful: a weapon slot without an animation falls back to the idle in slot
  // 1, while an additive layer without one stays empty.
  const XAnim* anims_[WEAPON_ANIM_COUNT] = {};
  uint32_t weapon_ = 0;
  PlayerState* ps_ = nullptr;
};

TEST_F(ViewModelTest, EachHeldHandHasItsInstanceOfTheArmsWithTheGun) {
  struct Case {
    uint8_t dual;
    bool left;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    // Each row starts without instances, so a left instance built by the dual-wield row, or a
    // right one from the row before, cannot stand in for one this update should have made.
    CG_FreeViewModels(0);
    Hold(weapon_, c.dual);
    CG_UpdateViewModel(0);
    const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
    ASSERT_NE(vm->hands[0].dobj, nullptr) << int(c.dual);
    // The hands are also reachable as client objects: 2048 is the right one and 2049 the left one.
    // Effects played on the view weapon carry the same numbers as their entity.
    EXPECT_EQ(Com_GetClientDObj(2048), vm->hands[0].dobj);
    EXPECT_EQ(ModelNames(vm->hands[0].dobj), "q7_test_arms q7_test_gun");
    EXPECT_EQ(vm->hands[1].dobj != nullptr, c.left) << int(c.dual);
    EXPECT_EQ(Com_GetClientDObj(2049) != nullptr, c.left) << int(c.dual);
    EXPECT_GT(XAnim_GetWeight(vm->hands[0].dobj->tree, CG_VM_ANIM_IDLE), 0.99f) << "a new tree starts at its idle";
  }
}

// Each update is preceded by at most one change, so the mark tells which change caused a new
// instance: first none, then dual wield alone with the weapon unchanged. The way back to one hand
// must also remove the left instance that the step before created.
TEST_F(ViewModelTest, OnlyAChangeRegistersTheWeaponAgain) {
  CG_UpdateViewModel(0);
  // A mark on the instance: a new registration builds an instance without it.
  const uint32_t gunTag = SL_FindString("tag_gun");
  BG_SetTagHidden(Right(), gunTag, 0, true);
  const auto marked = [&]() {
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(Right(), bits);
    // The bone is looked up on the instance of the moment, because its index belongs to that
    // instance. The lambda calls Right() each time for the same reason.
    return DObj_TestBone(bits, DObj_FindBoneFromLast(Right(), gunTag));
  };
  CG_UpdateViewModel(0);
  EXPECT_TRUE(marked()) << "the same weapon in the same hands keeps its instance";
  Hold(weapon_, 1);
  CG_UpdateViewModel(0);
  EXPECT_FALSE(marked()) << "a dual-wield change alone registers again";
  EXPECT_NE(CG_GetViewModelInfo(0)->hands[1].dobj, nullptr);
  Hold(weapon_, 0);
  CG_UpdateViewModel(0);
  EXPECT_EQ(CG_GetViewModelInfo(0)->hands[1].dobj, nullptr) << "a weapon held in one hand keeps no left instance";
}

// A hand record set to another weapon is built again for it; the same value, or none, keeps
// the instance the hand holds unless a rebuild is asked.
TEST_F(ViewModelTest, AHandRecordGivenAnotherWeaponBuildsItsInstanceAgain) {
  XModel* otherGun = Resident({"q7_test_other_gun", {"tag_gun"}});
  XModel* otherGuns[2] = {otherGun, otherGun};
  const uint32_t other = AddViewWeapon("q7_vm_other_mp", arms_, anims_, 8, 4, true, otherGuns);
  CG_UpdateViewModel(0);
  CgViewModelHand* hand = &CG_GetViewModelInfo(0)->hands[0];
  // The record is told which weapon its instance was built for, so that the first row below is a
  // real change from weapon_ to the other weapon.
  hand->weapon = weapon_;
  // A mark on the instance: a new build makes an instance without it.
  const uint32_t gunTag = SL_FindString("tag_gun");
  const auto marked = [&]() {
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(hand->dobj, bits);
    return DObj_TestBone(bits, DObj_FindBoneFromLast(hand->dobj, gunTag));
  };
  struct Case {
    const char* step;
    uint32_t weapon;
    bool rebuild;
    bool kept;
  };
  // The rows form a sequence: each starts from the record the row before left. Asking for no
  // weapon therefore leaves the other gun in the hand, and the last row rebuilds that gun although
  // the value is the same.
  const Case cases[] = {
      {"another weapon", other, false, false},
      {"the same weapon", other, false, true},
      {"no weapon", 0, false, true},
      {"the same weapon, rebuilt", other, true, false},
  };
  for (const Case& c : cases) {
    // The mark is set again at the start of each row, as a rebuild in the row before has dropped
    // it together with the old instance.
    BG_SetTagHidden(hand->dobj, gunTag, 1, true);
    CG_SetViewModelWeapon(0, ps_, 0, c.weapon, hand, c.rebuild);
    EXPECT_EQ(ModelNames(hand->dobj), "q7_test_arms q7_test_other_gun") << c.step;
    EXPECT_EQ(marked(), c.kept) << c.step;
    EXPECT_EQ(hand->weapon, other) << c.step;
    EXPECT_EQ(hand->viewModel, otherGun) << c.step;
  }
  EXPECT_FALSE(CG_RebuildViewModel(0, ps_, other, nullptr)) << "no record, nothing built";
}

TEST_F(ViewModelTest, RegisteringAgainAndAgainHoldsNoMoreReferencesToTheBoneNames) {
  const uint32_t weaponTag = SL_FindString("tag_weapon");
  CG_UpdateViewModel(0);
  // The reference count is taken after the first registration, which may add references of its
  // own. A hundred more registrations must leave it there; a build that took a reference to the
  // bone name without the old instance giving one back would show up as a count about a hundred
  // higher.
  const int held = SL_GetRefCount(weaponTag);
  for (int i = 0; i < 100; i++) {
    CG_RegisterWeapon(0, ps_, weapon_, arms_, 0, nullptr, false, true);
  }
  EXPECT_EQ(SL_GetRefCount(weaponTag), held);
}

// Slot 24, the sprint-in, is put at 0.3 of its one second and the player then changes either the
// mode or the weapon. A mode change copies weight and time into the new tree, which then runs one
// step: 0.3 + 0.05 = 0.35. Another weapon starts with the sprint-in at weight 0 and time 0.
TEST_F(ViewModelTest, AnAlternateModeSwitchKeepsTheRunningAnimations) {
  AddViewWeapon("q7_vm_alt_mp", arms_, anims_);
  const uint32_t withAlt = AddViewWeapon("q7_vm_with_alt_mp", arms_, anims_, 8, 4, true, nullptr, "q7_vm_alt_mp");
  struct Case {
    const char* change;
    float weight, time;  // of the running sprint animation afterwards
  };
  // The sprint-in (1 s) was at 30 %; the new instances take one 0.05 s step.
  for (const Case c : {Case{"mode", 1.0f, 0.35f}, Case{"weapon", 0.0f, 0.0f}}) {
    CG_FreeViewModels(0);
    ps_->weapFlags = 0;
    Hold(withAlt, 0);
    CG_UpdateViewModel(0);
    // This sequence puts an animation at a chosen point and recurs in many tests. The goal weight
    // is set with a blend time of 0, a step of 0 s lets the tree take it over without moving time
    // on, and the time is then set as a fraction of the length. Without the step the animation
    // would have a goal but not yet play.
    XAnim_SetGoalWeight(Right(), 24, 1.0f, 0.0f, 1.0f, 0, 0, false);
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
    XAnim_SetTime(Right()->tree, 24, 0.3f);
    if (std::string(c.change) == "mode") {
      // The held weapon value stays the same here and just the flag changes, which is what
      // separates a mode switch from a change of weapon.
      ps_->weapFlags |= WEAPFLAG_ALT_MODE;
    } else {
      Hold(weapon_, 0);
    }
    CG_UpdateViewModel(0);
    ASSERT_NE(Right(), nullptr) << c.change;
    EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(Right()->tree, 24), c.weight) << c.change;
    EXPECT_NEAR(XAnim_GetTime(Right()->tree, 24), c.time, 1e-5f) << c.change;
  }
  ps_->weapFlags = 0;
}

// The menus read a hand's animation time only while the animation plays in that hand.
TEST_F(ViewModelTest, AnAnimationsTimeIsReadOnlyWhileItHasWeight) {
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  // The value -1 means "not playing" and cannot be mistaken for a time, since times are fractions
  // from 0 to 1. An animation at its very start would give 0.
  EXPECT_EQ(CG_GetViewModelAnimTime(0, 0, 24), -1.0f) << "the sprint-in does not play";
  XAnim_SetGoalWeight(Right(), 24, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  XAnim_SetTime(Right()->tree, 24, 0.3f);
  EXPECT_NEAR(CG_GetViewModelAnimTime(0, 0, 24), 0.3f, 1e-5f);
  EXPECT_EQ(CG_GetViewModelAnimTime(0, 1, 24), -1.0f) << "the left hand holds nothing";
  // The hand numbers just below and just past the valid range must give the same answer as an
  // empty hand, not read outside the two records.
  for (int hand : {-1, CG_VIEWMODEL_HANDS}) EXPECT_EQ(CG_GetViewModelAnimTime(0, hand, 24), -1.0f) << hand;
}

TEST_F(ViewModelTest, EverySlotWithoutAnAnimationPlaysTheIdle) {
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  const XAnimSet* set = XAnim_GetAnims(Right()->tree);
  ASSERT_NE(set, nullptr);
  struct Case {
    int slot;
    const char* anim;
  };
  // Slots with an animation of their own (1, 3, 10, 52) keep it and the others show the idle. The
  // last weapon slot is in the list and its neighbour is in the loop below, so the two together
  // pin the exact border between the weapon slots and the layers.
  const Case cases[] = {{1, "vm_idle"}, {2, "vm_idle"}, {3, "vm_fire"}, {10, "vm_reload"}, {12, "vm_idle"},
                        {52, "vm_sprint_loop"}, {53, "vm_idle"}, {CG_VM_LAST_WEAPON_SLOT, "vm_idle"}};
  for (const Case& c : cases) EXPECT_STREQ(XAnim_GetLeafName(set, c.slot), c.anim) << c.slot;
  // The additive layers take no idle.
  for (int slot : {CG_VM_LAST_WEAPON_SLOT + 1, 150, 154, CG_VIEWMODEL_ANIM_COUNT - 1}) {
    // A layer slot may have no name at all, so null is checked before the comparison. Another
    // animation would pass too; just the idle is ruled out.
    const char* name = XAnim_GetLeafName(set, slot);
    EXPECT_TRUE(!name || std::string(name) != "vm_idle") << slot;
  }
}

// The jump and landing layers of the right hand on the frame they start, by the aim and the
// landing's weight.
// The layers over the states a player meets together: the aim damps the jump and the landing
// but never to nothing, a landing on the frame a jump starts takes the jump out, and lying prone
// or aiming past a quarter takes the walk out, whatever else happens.
TEST_F(ViewModelTest, JumpLandingAndWalkWeightsOverAimJumpLandingAndProne) {
  const XAnim* layered[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), layered);
  // The layers under test: 150 is the jump, 153 the landing, 154 the heavy landing and 156 the
  // walk. The rest of the table is copied from the fixture, which supplies the idle that
  // registration demands.
  for (int slot : {150, 153, 154}) layered[slot] = TestBuildAnim({"vm_layer", 1.0f});
  layered[156] = TestBuildAnim({"vm_walk", 1.0f, true});
  Hold(AddViewWeapon("q7_vm_layers_mp", arms_, layered), 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  CgViewState* view = CG_GetViewState(0);
  // The landings in the table have negative values, so a positive one cannot be taken for a
  // landing.
  constexpr float kNoLanding = 1.0f;  // no landing this frame
  struct Case {
    const char* what;
    float ads;
    bool jumpStarts;
    float landing;  // the landing value of a landing this frame
    bool prone;
    float jump, land, heavy, walk;  // goal weights of 150, 153, 154, 156
  };
  // The aim leaves 1 - ads of a jump or landing but at least 0.05: an aim of 0.2 gives 0.8, 0.5
  // gives 0.5, and 1.0 gives 0.05 in place of 0. A landing turns heavy at -9 itself, as -8.9 still
  // plays the plain one. The walk is still full at an aim of 0.2 and gone at 0.25.
  const Case cases[] = {
      {"hip jump", 0.0f, true, kNoLanding, false, 1.0f, 0, 0, 1.0f},
      {"hip jump, prone", 0.0f, true, kNoLanding, true, 1.0f, 0, 0, 0},
      {"jump aimed a fifth", 0.2f, true, kNoLanding, false, 0.8f, 0, 0, 1.0f},
      {"half-aimed jump", 0.5f, true, kNoLanding, false, 0.5f, 0, 0, 0},
      {"fully aimed jump", 1.0f, true, kNoLanding, false, 0.05f, 0, 0, 0},
      {"fully aimed jump, prone", 1.0f, true, kNoLanding, true, 0.05f, 0, 0, 0},
      {"hip landing", 0.0f, false, -3.0f, false, 0, 1.0f, 0, 1.0f},
      {"landing of -8.9, prone", 0.0f, false, -8.9f, true, 0, 1.0f, 0, 0},
      {"landing of -9", 0.0f, false, -9.0f, false, 0, 0, 1.0f, 1.0f},
      {"landing aimed a quarter", 0.25f, false, -3.0f, false, 0, 0.75f, 0, 0},
      {"half-aimed heavy landing", 0.5f, false, -12.0f, false, 0, 0, 0.5f, 0},
      {"fully aimed heavy landing", 1.0f, false, -12.0f, false, 0, 0, 0.05f, 0},
      {"a landing as a jump starts", 0.0f, true, -3.0f, false, 0, 1.0f, 0, 1.0f},
      {"airborne, neither starting", 0.0f, false, kNoLanding, false, 0, 0, 0, 1.0f},
      {"airborne, neither starting, prone", 0.0f, false, kNoLanding, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The instance is shared by the rows, so both the weights in the tree and the layers' own
    // saved state are put back; otherwise a layer begun in one row would still be blending in the
    // next.
    for (int slot : {149, 150, 151, 152, 153, 154, 155, 156}) {
      XAnim_SetGoalWeight(Right(), slot, 0.0f, 0.0f, 1.0f, 0, 0, false);
    }
    CG_ResetViewModelAdditives(0);
    ps_->adsFraction = c.ads;
    ps_->moveFlags = c.prone ? 0x1 : 0;
    ps_->bobCycle = 0x4000;  // moving
    ps_->jumpTime = 4000;
    view->landTime = 0;
    // A frame 300 ms before takes the walk past its 200 ms ramp.
    cgameGlob[0].time = 4700;
    ps_->commandTime = 4700;
    CG_UpdateViewModelAdditives(0, ps_, 0, ps_->weapon);
    cgameGlob[0].time = 5000;
    // The bit is added to the flags, not assigned, so the prone bit set for the row survives into
    // the frame that is checked.
    ps_->moveFlags |= 0x2000;  // airborne after a jump
    ps_->commandTime = 5000;
    // A jump or a landing counts as starting when its time equals the time of the frame. The jump
    // time of 4000 is one second old by then, which makes the row airborne without a start.
    ps_->jumpTime = c.jumpStarts ? 5000 : 4000;
    view->landTime = c.landing != kNoLanding ? 5000 : 0;
    view->landChange = c.landing;
    CG_UpdateViewModelAdditives(0, ps_, 0, ps_->weapon);
    EXPECT_NEAR(XAnim_GetGoalWeight(Right()->tree, 150), c.jump, 1e-5f);
    EXPECT_NEAR(XAnim_GetGoalWeight(Right()->tree, 153), c.land, 1e-5f);
    EXPECT_NEAR(XAnim_GetGoalWeight(Right()->tree, 154), c.heavy, 1e-5f);
    EXPECT_NEAR(XAnim_GetGoalWeight(Right()->tree, 156), c.walk, 1e-5f);
  }
  view->landTime = 0;
  ps_->bobCycle = 0;
  ps_->moveFlags = 0;
}

// Two weapons that lack something, with different outcomes: without an idle there is no pose to
// fall back on, and the level is dropped; without any arms the update returns quietly with an
// empty hand. The view models are freed in between, so the second weapon does not start from what
// the error left behind.
TEST_F(ViewModelTest, AWeaponWithoutIdleDropsTheLevelAndOneWithoutArmsShowsNothing) {
  const XAnim* noIdle[WEAPON_ANIM_COUNT] = {};
  noIdle[3] = anims_[3];
  Hold(AddViewWeapon("q7_noidle_mp", arms_, noIdle), 0);
  // The message is written as two literals because a hexadecimal escape takes in all hex digits
  // that follow it. In one literal the "C" of "CG_RegisterWeapon" would become part of the escape.
  Q7_EXPECT_COM_ERROR(CG_UpdateViewModel(0), ERR_DROP, "\x1f" "CG_RegisterWeapon: No idle anim specified for [q7_noidle_mp]");
  CG_FreeViewModels(0);
  Hold(AddViewWeapon("q7_noarms_mp", nullptr, anims_), 0);
  CG_UpdateViewModel(0);
  EXPECT_EQ(Right(), nullptr) << "no arms model and no custom arms: nothing is registered";
}

TEST_F(ViewModelTest, AGunStillStreamingIsRegisteredOnceItIsIn) {
  // The model is built but not yet added to the asset database, which makes it count as still
  // streaming. Adding the same model further down is all that changes between the two updates:
  // neither the weapon nor the hands do, and the gun must appear all the same.
  XModel* streaming = TestBuildModel({"q7_test_streaming_gun", {"tag_gun"}});
  XModel* const guns[2] = {streaming, streaming};
  Hold(AddViewWeapon("q7_vm_streaming_mp", arms_, anims_, 8, 4, true, guns), 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr) << "the arms show meanwhile";
  EXPECT_EQ(ModelNames(Right()), "q7_test_arms");
  // Drawing the hands while the gun is still coming in must raise no error.
  CG_UpdateViewModelHands(0);
  XAssetHeader header = streaming;
  DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
  CG_UpdateViewModel(0);
  EXPECT_EQ(ModelNames(Right()), "q7_test_arms q7_test_streaming_gun");
}

TEST_F(ViewModelTest, AHandWithoutInstanceIsAnErrorOnlyWithCustomArms) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  // No CG_UpdateViewModel has run, so the right hand has no instance in the three calls of this
  // test. What differs is the source of the arms: a plain model is tolerated, custom arms are an
  // error, and custom arms with the missing flag set are tolerated again.
  vm->armsModel = arms_;
  CG_UpdateViewModelHands(0);  // a plain arms model: silent
  vm->armsModel = nullptr;
  vm->customArmsCount = 1;
  vm->customArms[0].model = arms_;
  Q7_EXPECT_COM_ERROR(CG_UpdateViewModelHands(0), ERR_DROP,
                      "no viewmodel set for player 0 for 'q7_vm_mp' in 'right' hand. Set viewmodel hands in script or "
                      "weapon settings");
  vm->missing = 1;
  CG_UpdateViewModelHands(0);  // still streaming: no error
}

TEST_F(ViewModelTest, TheBulletJointsShowTheCartridgesLeft) {
  const uint32_t remaining = weapon_;  // 8 joints of 4 cartridges: a capacity of 29
  const uint32_t counting = AddViewWeapon("q7_vm_counting_mp", arms_, anims_, 8, 4, false);
  const uint32_t tooMany = AddViewWeapon("q7_vm_24_joints_mp", arms_, anims_, 24, 1, true);
  struct Case {
    uint32_t weapon;
    int cartridges;
    std::vector<int> shown;
  };
  // For the weapon that shows what remains, the joint is the cartridges divided by 4 and rounded
  // up: 5 gives 2, 28 gives 7, 29 gives 8, and an empty clip shows joint 0. The counting weapon
  // hides just joint 3 at 5 cartridges and nothing at a full clip.
  const Case cases[] = {
      {remaining, 5, {2}},
      {remaining, 29, {8}},
      {remaining, 0, {0}},
      {remaining, 28, {7}},
      // Counting joints leave "j_bulletempty" alone.
      {counting, 5, {0, 1, 2, 4, 5, 6, 7, 8}},
      {counting, 29, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      // A full clip shows joint 24, which has no name: every joint stays hidden.
      {tooMany, 30, {}},
  };
  for (const Case& c : cases) {
    // A fresh instance begins with no joint hidden, so what ShownJoints returns comes from this
    // row's update alone.
    CG_FreeViewModels(0);
    Hold(c.weapon, 0);
    SetClip(c.cartridges);
    CG_UpdateViewModel(0);
    CG_UpdateViewModelBulletJoints(0);
    EXPECT_EQ(ShownJoints(), c.shown) << c.weapon << " " << c.cartridges;
  }
}

TEST_F(ViewModelTest, AReloadShowsTheNewCountOnlyAfterItsAmmoShowNote) {
  // The clip lacks 24 cartridges and the stock has 20, so the reload ends at 25 and not at the
  // capacity. That puts joint 7 in view after the note; filling the clip without regard to the
  // stock would show joint 8.
  SetClip(5, 20);
  CG_UpdateViewModel(0);
  ps_->hands[0].weaponState = WEAPON_RELOADING;
  ps_->hands[0].weapAnim = 11;  // the reload: view-model animation 10
  XAnim_SetGoalWeight(Right(), 10, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  // The note lies at 0.5 of the animation, so 0.3 is before it and 0.7 past it. The clip record is
  // the same in both calls, and the joints change with the animation's time alone.
  XAnim_SetTime(Right()->tree, 10, 0.3f);
  CG_UpdateViewModelBulletJoints(0);
  EXPECT_EQ(ShownJoints(), std::vector<int>{2}) << "before the note: the 5 left";
  XAnim_SetTime(Right()->tree, 10, 0.7f);
  CG_UpdateViewModelBulletJoints(0);
  EXPECT_EQ(ShownJoints(), std::vector<int>{7}) << "after it: 25 of the capacity of 29";
}

// The pair table is looked up by direction: going from 52 to 24 has its own times, 0.2 s out and
// 0.1 s in, while the way back from 24 to 52 is no row and takes the caller's 0.3 s for both. The
// caller's time differs from both values of the row, so the two sources cannot be confused.
TEST_F(ViewModelTest, ANewAnimationBlendsByThePairTableElseOverTheCallersTime) {
  struct Case {
    int prev, next;
    float out, in;
  };
  // A row of the table, then pairs it does not have (the caller's 0.3 s for both).
  for (const Case c : {Case{52, 24, 0.2f, 0.1f}, Case{24, 52, 0.3f, 0.3f}, Case{1, 3, 0.3f, 0.3f}}) {
    CG_FreeViewModels(0);
    CG_UpdateViewModel(0);
    XAnim_SetGoalWeight(Right(), c.prev, 1.0f, 0.0f, 1.0f, 0, 0, false);
    // The previous animation must really be playing when the new one is started, or there would be
    // nothing to blend out and its goal time would say little.
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
    CG_PlayViewModelAnim(0, weapon_, 0, c.next, c.prev, 0.3f);
    const XAnimTree* tree = Right()->tree;
    EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, c.next), 1.0f) << c.prev << " -> " << c.next;
    EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, c.prev), 0.0f) << c.prev << " -> " << c.next;
    EXPECT_NEAR(XAnim_GetGoalTime(tree, c.prev), c.out, 1e-5f) << c.prev << " -> " << c.next;
    EXPECT_NEAR(XAnim_GetGoalTime(tree, c.next), c.in, 1e-5f) << c.prev << " -> " << c.next;
  }
}

TEST_F(ViewModelTest, AReloadCarriesItsElapsedTimeIntoTheEmptyReload) {
  CG_UpdateViewModel(0);
  XAnim_SetGoalWeight(Right(), 10, 1.0f, 0.0f, 1.0f, 0, 0, false);
  DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  XAnim_SetTime(Right()->tree, 10, 0.4f);
  // The call passes the new animation first and the one it replaces second, with no blend time.
  // The elapsed seconds are what must carry over, not the fraction: copying the fraction would put
  // the empty reload at 0.4.
  CG_PlayViewModelAnim(0, weapon_, 0, 11, 10, 0.0f);
  // 40 % of 2 s is 0.8 s: 20 % of 4 s.
  EXPECT_NEAR(XAnim_GetTime(Right()->tree, 11), 0.2f, 1e-5f);
}

// The player state repeats the same word every frame while an animation runs, so an unchanged word
// must leave the time alone. To play the same animation twice in a row the toggle bit is flipped:
// the word differs while the animation number in it stays 2.
TEST_F(ViewModelTest, TheSameWordStartsNothingAndItsToggleRestarts) {
  CG_UpdateViewModel(0);
  ps_->hands[0].weapAnim = 2;  // firing: view-model animation 3
  CG_UpdateViewModelAnimation(0, ps_, 0);
  ASSERT_FLOAT_EQ(XAnim_GetGoalWeight(Right()->tree, 3), 1.0f);
  DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  // Moving the time to the middle makes a restart visible: it would put it back to 0.
  XAnim_SetTime(Right()->tree, 3, 0.5f);
  CG_UpdateViewModelAnimation(0, ps_, 0);
  EXPECT_FLOAT_EQ(XAnim_GetTime(Right()->tree, 3), 0.5f) << "the same word again";
  ps_->hands[0].weapAnim = 2 | WEAP_ANIM_TOGGLE;
  CG_UpdateViewModelAnimation(0, ps_, 0);
  EXPECT_FLOAT_EQ(XAnim_GetTime(Right()->tree, 3), 0.0f) << "the toggled word starts it again";
}

}  // namespace

namespace {

// The hands in the scene and the shot effects their requests play.
class ViewWeaponTest : public ViewModelTest {
 protected:
  // The base fixture makes the weapon and the player first; then come the scene, the effect system
  // and the own player's entity. Client 0 is made a player because the flash requests are bits in
  // that entity's flags.
  void SetUp() override {
    ViewModelTest::SetUp();
    q7test::BeginEmptyScene();
    FX_InitSystem(0);
    own_ = CG_GetClientEntity(0, 0);
    own_->currentState.number = 0;
    own_->currentState.eType = ET_PLAYER;
  }
  void TearDown() override {
    // The scene lists hold pointers to the hands' instances, so the scene is cleared and the
    // effects are shut down before the base fixture frees those instances.
    R_ClearScene();
    FX_ShutdownSystem(0);
    ViewModelTest::TearDown();
  }
  // The entities the weapon's flash played on, in order.
  static std::vector<int> FlashesOn() {
    // The recorder keeps what was played until it is cleared. A test clears it before the call it
    // checks and gets the entities of that call alone, in the order in which they flashed.
    std::vector<int> on;
    for (const q7test::RecordedOutput& o : q7test::RecordedOutputs()) {
      if (o.kind == CG_OUT_EFFECT && o.name == "q7_test_flash") on.push_back(o.entityNum);
    }
    return on;
  }
  static int SceneHands() {
    const GfxSceneLists* lists = R_GetSceneLists();
    const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
    int n = 0;
    for (uint32_t i = 0; i < lists->dobjCount; i++) {
      // A hand that holds nothing has a null instance, so scene entries without one are ruled out
      // first; they would otherwise match the empty left hand and be counted.
      n += lists->dobjs[i].dobj && (lists->dobjs[i].dobj == vm->hands[0].dobj || lists->dobjs[i].dobj == vm->hands[1].dobj);
    }
    return n;
  }
  ClientEntity* own_ = nullptr;
  const float axis_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float origin_[3] = {0, 0, 60};
};

TEST_F(ViewWeaponTest, FlashesPlayOnTheDrawnHandsAndAreDroppedWhenNotDrawn) {
  constexpr uint32_t kRight = 0x4, kLeft = 0x8, kBrass = 0x4000;
  struct Case {
    uint8_t dual;
    bool draw;
    uint32_t requests;
    int hands;                 // in the scene
    std::vector<int> flashes;  // on the view weapon's pseudo entities
  };
  // The hand numbers double as the expected flashes: a request for the left hand alone must flash
  // on 2049 although both hands are drawn. The request for brass is combined with the right hand's
  // and must add no flash of its own.
  const Case cases[] = {
      {0, true, kRight | kBrass, 1, {2048}},
      {1, true, kRight | kLeft, 2, {2048, 2049}},
      {1, true, kLeft, 2, {2049}},
      {0, false, kRight | kBrass, 0, {}},  // not drawn: dropped, not delayed
  };
  for (const Case& c : cases) {
    CG_FreeViewModels(0);
    R_ClearScene();
    // The scene starts empty for each row, since SceneHands counts whatever has been added since
    // then.
    R_BeginScene(0);
    Hold(weapon_, c.dual);
    CG_UpdateViewModel(0);
    q7test::RecordedOutputs().clear();
    own_->flags = c.requests;
    CG_PlacePlayerWeapon(0, axis_, origin_, ps_, own_, c.draw);
    EXPECT_EQ(SceneHands(), c.hands) << int(c.dual) << " " << c.draw;
    EXPECT_EQ(FlashesOn(), c.flashes) << int(c.dual) << " " << c.draw;
    EXPECT_EQ(own_->flags & (kRight | kLeft | kBrass), 0u) << "the requests are used up either way";
    // The same call again, with no new request and without clearing the recorder: the list is
    // equal to the one above just when this second frame added nothing, neither a repeated flash
    // nor one that was held back.
    CG_PlacePlayerWeapon(0, axis_, origin_, ps_, own_, c.draw);
    EXPECT_TRUE(FlashesOn() == c.flashes) << "nothing is left for the next frame";
  }
}

// The server hides the view weapon with its command '7' and a non-zero argument, and shows it
// again with 0; a hidden weapon's flash requests are still used up.
TEST_F(ViewWeaponTest, TheServersCommandHidesTheViewWeaponUntilItShowsItAgain) {
  struct Case {
    const char* command;  // nullptr: none this frame
    int hands;            // in the scene
  };
  // The hidden state lasts from row to row, so the rows must run in this order: the row without a
  // command still finds the weapon hidden by "7 1". An argument other than 1, here 5, hides it
  // too, and a command without an argument counts as 0 and shows it.
  const Case cases[] = {
      {nullptr, 1}, {"7 1", 0}, {nullptr, 0}, {"7 0", 1}, {"7 5", 0}, {"7", 1},
  };
  for (const Case& c : cases) {
    if (c.command) {
      // Tokenizing pushes the command's words for the dispatcher to read, and the pop removes them
      // again. Both belong together around each dispatch.
      Cmd_Tokenize(c.command);
      CG_DispatchServerCommand(0);
      Cmd_PopTokenizer();
    }
    R_ClearScene();
    R_BeginScene(0);
    CG_UpdateViewModel(0);
    q7test::RecordedOutputs().clear();
    own_->flags = 0x4;
    CG_UpdateViewWeapon(0);
    const char* after = c.command ? c.command : "no command";
    EXPECT_EQ(SceneHands(), c.hands) << after;
    // The weapon is held in one hand, so the number of flashes equals the number of hands drawn:
    // one when it is shown and none when it is hidden.
    EXPECT_EQ(FlashesOn().size(), size_t(c.hands)) << after;
    EXPECT_EQ(own_->flags & 0x4, 0u) << after << ": the request is used up either way";
  }
}

// Hiding the weapon means the server took it over: the predicted firing and the switch the next
// command would ask for are dropped; showing it again keeps both.
TEST_F(ViewWeaponTest, TheServersHideDropsThePredictedWeaponStateAndThePendingSwitch) {
  struct Case {
    const char* command;
    bool reset;
  };
  const Case cases[] = {{"7 1", true}, {"7 0", false}, {"7 5", true}, {"7", false}};
  for (const Case& c : cases) {
    // The firing state is set again for each row, because a row that hides the weapon clears it.
    // The three values are all non-zero, so a field that was not reset shows up in the comparison.
    for (WeaponHandState& h : ps_->hands) {
      h.weaponState = WEAPON_FIRING;
      h.weaponTime = 120;
      h.weaponDelay = 30;
    }
    // This stores what the next user command would ask for: the weapon, an offhand and a select
    // flag. The command handler must clear all three when it hides the weapon and keep all three
    // when it shows it.
    CL_SetWeapons(0, weapon_, 0x56, 1);
    Cmd_Tokenize(c.command);
    CG_DispatchServerCommand(0);
    Cmd_PopTokenizer();
    for (const WeaponHandState& h : ps_->hands) {
      EXPECT_EQ(h.weaponState, c.reset ? 0u : uint32_t(WEAPON_FIRING)) << c.command;
      EXPECT_EQ(h.weaponTime, c.reset ? 0 : 120) << c.command;
      EXPECT_EQ(h.weaponDelay, c.reset ? 0 : 30) << c.command;
    }
    EXPECT_EQ(g_clInput[0].cgWeapon, c.reset ? 0u : weapon_) << c.command;
    EXPECT_EQ(g_clInput[0].cgOffhand, c.reset ? 0u : 0x56u) << c.command;
    EXPECT_EQ(g_clInput[0].cgWeaponSelectFlag, c.reset ? 0 : 1) << c.command;
  }
}

// The client game's third-person flag hides the view weapon and gives the own flash back to the
// body's weapon. A killcam camera looks from outside the killer, so it hides the view weapon too;
// a killcam of mode 0 keeps the player's own eyes and the view weapon with them.
TEST_F(ViewWeaponTest, TheViewWeaponIsOnlyInTheSceneInFirstPerson) {
  struct Case {
    const char* view;
    uint32_t status;  // of the next snapshot's player state
    uint32_t killcamMode;
    bool killcam;
    bool firstPerson;
  };
  // A killcam alone does not decide: with mode 0 the hands stay, even when the status bits on
  // their own would ask for third person, as the spectator row without a killcam shows. The two
  // other modes hide them whatever the status is.
  const Case cases[] = {
      {"own eyes", 0, 0, false, true},
      {"status bit 2", 1u << 2, 0, false, false},
      {"killcam of mode 0", 0, 0, true, true},
      {"killcam of mode 0 watched as a spectator choosing third person", 0x4000 | (1u << 28), 0, true, true},
      {"a spectator choosing third person", 0x4000 | (1u << 28), 0, false, false},
      {"killcam over the killer's shoulder", 0, CG_KILLCAM_PLAYER, true, false},
      {"fixed killcam", 0, CG_KILLCAM_GENERIC, true, false},
  };
  // The body gets an instance with a "tag_flash", so a world flash has a place to play. When none
  // is recorded, the first-person rule is the cause and not a missing bone.
  GiveModel(0, {"tag_origin", "tag_flash"});
  own_->currentState.weapon = weapon_;
  // The third-person flag is worked out from the player state of the next snapshot, so the rows
  // put their status there and not into ps_.
  cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[1];
  KillcamState* killcam = CG_GetKillcamState(0);
  for (const Case& c : cases) {
    cgameGlob[0].nextSnapshot->ps.statusFlags = c.status;
    killcam->active = c.killcam;
    killcam->kind = c.killcamMode;
    own_->flags = 0;  // a first-person row leaves its world request to the view weapon
    // The flag has to be refreshed after the row's status and killcam are set and before the
    // weapon is placed; otherwise the row would be judged by the view of the one before.
    CG_UpdateThirdPersonFlag(0);
    R_ClearScene();
    R_BeginScene(0);
    CG_UpdateViewModel(0);
    q7test::RecordedOutputs().clear();
    CG_UpdateViewWeapon(0);
    EXPECT_EQ(SceneHands(), c.firstPerson ? 1 : 0) << c.view;
    own_->flags = 0x4;
    // Null axes, origin and player state make this the body's weapon in the world and not the view
    // weapon. The own entity has a flash request just set, so either the body plays it or, in
    // first person, it stays with the entity.
    CG_PlacePlayerWeapon(0, nullptr, nullptr, nullptr, own_, true);
    EXPECT_EQ(FlashesOn(), c.firstPerson ? std::vector<int>{} : std::vector<int>{0})
        << c.view << ": the body's weapon flashes only when the view weapon is not seen";
  }
  *killcam = {};
  cgameGlob[0].nextSnapshot->ps.statusFlags = 0;
  CG_UpdateThirdPersonFlag(0);
  cgameGlob[0].nextSnapshot = nullptr;
  // The instance made for the body is a client object outside the view models, so the fixture's
  // CG_FreeViewModels does not cover it and the test frees it itself.
  Com_ClientDObjFree(0);
}

// A beam weapon flashes no muzzle: its flash requests mark its beam running and are used up,
// except the own entity's world requests in first person, which the view weapon takes.
TEST_F(ViewWeaponTest, ABeamWeaponsFlashRequestsMarkItsBeamRunning) {
  constexpr uint32_t kRight = 0x4, kLeft = 0x8, kRunning = 0x400;
  const uint32_t beam = AddWeapon("q7_vm_beam_mp", WEAPTYPE_ENERGY, WEAPCLASS_BEAM, WEAPON_FIRETYPE_FULLAUTO, false);
  struct Case {
    const char* who;
    bool own;
    bool view;
    uint32_t requests;
    uint32_t flagsAfter;
  };
  // The flags are compared as a whole: the result holds the running bit and no request bit. With
  // no request the beam is not marked at all, and the own body's row must come out exactly as it
  // went in, since that request belongs to the view weapon.
  const Case cases[] = {
      {"another player, right hand", false, false, kRight, kRunning},
      {"another player, both hands", false, false, kRight | kLeft, kRunning},
      {"another player, no request", false, false, 0, 0},
      {"the own body's weapon in first person", true, false, kRight, kRight},
      {"the view weapon", true, true, kRight, kRunning},
  };
  for (const Case& c : cases) {
    ClientEntity* cent = c.own ? own_ : shooter_;
    cent->currentState.weapon = beam;
    cent->flags = c.requests;
    CG_UpdateBeamWeaponEffect(0, cent, beam, false, 0, c.view, true, c.view);
    EXPECT_EQ(cent->flags, c.flagsAfter) << c.who;
  }
  q7test::RecordedOutputs().clear();
  shooter_->flags = kRight;
  // The direct calls above test the beam function alone; this one goes through the ordinary
  // placing of a weapon and must end in the same state, without the muzzle flash another weapon
  // would play.
  CG_PlacePlayerWeapon(0, nullptr, nullptr, nullptr, shooter_, true);
  EXPECT_EQ(shooter_->flags, kRunning) << "placing a beam weapon runs its beam";
  EXPECT_TRUE(FlashesOn().empty()) << "and flashes no muzzle";
  own_->flags = shooter_->flags = 0;
}

TEST_F(ViewWeaponTest, AnotherPlayersFlashPlaysOnItsEntityAndTheOwnOnlyOnTheViewWeapon) {
  // Both bodies get the same model and the same weapon, so the one difference between the two
  // calls is whose entity it is.
  GiveModel(kShooter, {"tag_origin", "tag_flash"});
  GiveModel(0, {"tag_origin", "tag_flash"});
  shooter_->currentState.weapon = weapon_;
  own_->currentState.weapon = weapon_;
  shooter_->flags = 0x4;
  CG_PlacePlayerWeapon(0, nullptr, nullptr, nullptr, shooter_, true);
  EXPECT_EQ(FlashesOn(), std::vector<int>{kShooter});
  q7test::RecordedOutputs().clear();
  own_->flags = 0x4;
  // In first person this call must do two things: play nothing on the body, and leave the request
  // bit set. Clearing the bit here would lose the flash, because the view weapon looks for the
  // same bit on the same entity.
  CG_PlacePlayerWeapon(0, nullptr, nullptr, nullptr, own_, true);
  EXPECT_TRUE(FlashesOn().empty()) << "in first person the view weapon plays it";
  EXPECT_EQ(own_->flags & 0x4, 0x4u) << "and the view weapon still has it to play";
  Com_ClientDObjFree(kShooter);
  Com_ClientDObjFree(0);
}

}  // namespace

namespace {

// The gun follows the shared weapon-position rules: walking at the hip bobs it, aiming steadies
// it, and the view model's own movement animation takes the bob over, except while sprinting; a
// stance's offset stands along the view's axis.
TEST_F(ViewWeaponTest, WalkingBobsTheGunUnlessAimedOrAnimatedAndItsOffsetFollowsTheView) {
  constexpr int kSprintStart = 2, kSprintEnd = 3;
  WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(weapon_));
  // The fields are given as byte offsets into the definition, so the value is copied in with
  // memcpy and not written through a typed pointer. The size is that of a float: a field of
  // another type cannot be set this way.
  auto set = [def](int key, float v) { std::memcpy(reinterpret_cast<uint8_t*>(def) + key, &v, sizeof(v)); };
  set(WEAPON_KEY_BOB_PITCH, 1.0f);
  set(WEAPON_KEY_BOB_YAW, 1.0f);
  set(WEAPON_KEY_POS_LERP_RATE, 100.0f);  // a stance's offset arrives within a frame
  set(WEAPON_KEY_ANGLE_LERP_RATE, 100.0f);
  // The crouch offset becomes 1, 2 and 3. Three different values show in the result if two axes
  // are mixed up.
  for (int i = 0; i < 3; i++) set(WEAPON_KEY_CROUCH_POS + 4 * i, static_cast<float>(i + 1));
  struct Case {
    const char* how;
    float speed;
    float aim;
    bool animated;  // the view model has its movement animation
    bool sprinting;
    bool crouched;
    bool bobs;
    uint32_t weapFlags = 0;  // 0x1: the view model's movement animations decide
  };
  // The movement animation takes over the bob at the hip alone: aimed halfway, the gun bobs again
  // even with the animation present, and so it does while sprinting. With weapon flag 0x1 the
  // entry in the player's table is not enough, as the model itself has no movement animation here.
  const Case cases[] = {
      {"standing still", 0.0f, 0.0f, false, false, false, false},
      {"walking at the hip", 150.0f, 0.0f, false, false, false, true},
      {"walking aimed", 150.0f, 1.0f, false, false, false, false},
      {"walking with the movement animation", 150.0f, 0.0f, true, false, false, false},
      {"walking with the animation, aimed a little", 150.0f, 0.5f, true, false, false, true},
      {"sprinting with the animation", 150.0f, 0.0f, true, true, false, true},
      {"crouched and still", 0.0f, 0.0f, false, false, true, false},
      {"flag 0x1 without the model's movement animations", 150.0f, 0.0f, true, false, false, true, 0x1},
  };
  CgViewState* view = CG_GetViewState(0);
  const float facingY[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const float eye[3] = {10, 20, 60};
  for (const Case& c : cases) {
    ps_->velocity[0] = c.speed;
    ps_->velocity[1] = ps_->velocity[2] = 0.0f;
    ps_->adsFraction = c.aim;
    // An entry in slot 156 of the player's animation table is what tells that the weapon has a
    // movement animation. Its presence is what matters here, so the idle does for it.
    ps_->weaponAnimTable[0][156] = c.animated ? anims_[1] : nullptr;
    ps_->sprintState[kSprintStart] = c.sprinting ? 100 : 0;
    ps_->sprintState[kSprintEnd] = 0;
    ps_->eFlags = c.crouched ? 0x4 : 0;
    ps_->weapFlags = c.weapFlags;
    float largest = 0.0f;  // degrees between the gun's forward axis and the view's, over the frames
    float origin[3] = {};
    // One frame could catch the bob just as it passes through zero, so the cycle moves on over 20
    // frames of 16 ms and the largest angle is judged.
    for (int frame = 0; frame < 20; frame++) {
      cgameGlob[0].time = 1000 + 16 * frame;
      CG_GetActiveFrameState(0)->frameTime = 16;
      ps_->bobCycle = static_cast<uint32_t>(frame * 3000);
      // The view is written anew in each frame, so changes made to it by the update do not add up
      // and the gun is compared with the same view direction throughout.
      view->angles[0] = view->angles[2] = 0.0f;
      view->angles[1] = 90.0f;
      std::memcpy(view->axis, facingY, sizeof(facingY));
      std::memcpy(view->origin, eye, sizeof(eye));
      CG_UpdateViewWeapon(0);
      float axis[3][3];
      ASSERT_TRUE(CG_GetEffectEntityOrientation(0, 2048, axis, origin));
      const float dot = axis[0][0] * facingY[0][0] + axis[0][1] * facingY[0][1] + axis[0][2] * facingY[0][2];
      // The angle between the two forward axes is the arc cosine of their dot product. Rounding
      // can lift the product of two unit vectors slightly above 1, where the arc cosine has no
      // value, so it is capped first. The factor turns radians into degrees.
      largest = std::max(largest, std::acos(std::min(1.0f, dot)) * 57.29578f);
    }
    if (c.bobs) {
      EXPECT_GT(largest, 0.01f) << c.how;
    } else {
      EXPECT_LT(largest, 1e-3f) << c.how;
    }
    // The crouch offset (1, 2, 3) along forward (+y), the second row (-x) and up.
    const float expected[3] = {eye[0] + (c.crouched ? -2.0f : 0.0f), eye[1] + (c.crouched ? 1.0f : 0.0f),
                               eye[2] + (c.crouched ? 3.0f : 0.0f)};
    // The position is compared in the rows without a bob, where the gun stands exactly at the eye
    // plus the stance's offset. Crouched at (10, 20, 60) that is (8, 21, 63).
    if (!c.bobs) {
      for (int i = 0; i < 3; i++) EXPECT_NEAR(origin[i], expected[i], 1e-3f) << c.how << " " << i;
    }
  }
  ps_->adsFraction = 0.0f;
  ps_->eFlags = 0;
  ps_->weaponAnimTable[0][156] = nullptr;
  ps_->sprintState[kSprintStart] = 0;
  ps_->weapFlags = 0;
}

TEST_F(ViewModelTest, TheGunIsOffsetAlongItsAxisAndAimedOnlyWhileSighted) {
  const float axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // facing +y
  Dvar_SetFloat(Dvar_FindByHash(0x07AC182B), 2.0f);              // forward
  Dvar_SetFloat(Dvar_FindByHash(0x7453559A), 1.0f);              // along the second row
  Dvar_SetFloat(Dvar_FindByHash(0xE0FA9309), -3.0f);             // up
  float origin[3] = {10, 20, 30};
  // Worked through for this view: 2 forward adds (0, 2, 0), 1 along the second row adds (-1, 0, 0)
  // and -3 up adds (0, 0, -3), so (10, 20, 30) becomes (9, 22, 27).
  CG_ApplyViewWeaponOffsets(axis, origin);
  EXPECT_FLOAT_EQ(origin[0], 9.0f);
  EXPECT_FLOAT_EQ(origin[1], 22.0f);
  EXPECT_FLOAT_EQ(origin[2], 27.0f);
  // The settings are global and outlive the test, so they go back to 0, where the gun has no
  // offset.
  for (uint32_t hash : {0x07AC182Bu, 0x7453559Au, 0xE0FA9309u}) Dvar_SetFloat(Dvar_FindByHash(hash), 0.0f);

  const uint32_t sighted = AddViewWeapon("q7_vm_ads_mp", arms_, anims_);
  WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(sighted));
  def->hasAds = 1;
  struct Case {
    uint32_t weapon;
    float fraction;
    float offsetX;    // of (4, 0, 0) between gun and view
    float angles[2];  // published pitch and yaw
  };
  // The published angles are brought into the range from 0 to 360: the gun's -10 and 370 become
  // 350 and 10, and the view's -90 becomes 270. The offset is the distance between gun and view
  // times the aim, so 4 at half aim gives 2. Without an aim, or on a weapon without sights, the
  // offset is 0 and the view's own angles are published.
  const float gun[2] = {-10.0f, 370.0f}, view[2] = {5.0f, -90.0f};
  for (const Case c : {Case{sighted, 0.5f, 2.0f, {350.0f, 10.0f}}, Case{sighted, 0.0f, 0.0f, {5.0f, 270.0f}},
                       Case{weapon_, 0.5f, 0.0f, {5.0f, 270.0f}}}) {
    Hold(c.weapon, 0);
    ps_->adsFraction = c.fraction;
    const float gunOrigin[3] = {4, 0, 0}, viewOrigin[3] = {0, 0, 0};
    float offset[3], angles[2];
    CG_UpdateAimOffset(ps_, gunOrigin, viewOrigin, offset);
    CG_UpdateGunAngles(ps_, gun, view, angles);
    EXPECT_FLOAT_EQ(offset[0], c.offsetX) << c.weapon << " " << c.fraction;
    EXPECT_FLOAT_EQ(angles[0], c.angles[0]) << c.weapon << " " << c.fraction;
    EXPECT_FLOAT_EQ(angles[1], c.angles[1]) << c.weapon << " " << c.fraction;
  }
  ps_->adsFraction = 0.0f;
}

}  // namespace

namespace {

TEST(VehicleShotTagsTest, TheBarrelModePicksTheMuzzlesAndTheAlternatingOneTakesTurns) {
  struct Case {
    int mode;
    uint8_t toggle;
    std::vector<std::string> shots;  // three shots, the tags of each joined by '+'
  };
  const Case cases[] = {
      {0, 0, {"tag_flash", "tag_flash", "tag_flash"}},
      {1, 0, {"tag_flash+tag_flash_2", "tag_flash+tag_flash_2", "tag_flash+tag_flash_2"}},
      {2, 0, {"tag_flash", "tag_flash_2", "tag_flash"}},
      {2, 1, {"tag_flash_2", "tag_flash", "tag_flash_2"}},
  };
  for (const Case& c : cases) {
    // The toggle is the caller's memory between shots, passed by address. It starts from the row's
    // value and is kept over the three shots, so in mode 2 the starting barrel and the alternation
    // after it both show.
    uint8_t toggle = c.toggle;
    std::vector<std::string> shots;
    for (int shot = 0; shot < 3; shot++) {
      const char* tags[2];
      const int n = CG_VehicleShotTags(c.mode, &toggle, tags);
      // The return value tells how many tags were filled in. With one tag the second pointer has
      // not been set and must not be read.
      shots.push_back(n == 2 ? std::string(tags[0]) + "+" + tags[1] : tags[0]);
    }
    EXPECT_EQ(shots, c.shots) << c.mode << " " << int(c.toggle);
  }
}

using TurretFireTest = ViewModelTest;

TEST_F(TurretFireTest, ATurretShotNotesItsUserOnTheCompassUnlessItIsTheLocalPlayer) {
  ClientEntity* turret = CG_GetClientEntity(0, 40);
  turret->flags = CG_CENT_VALID;
  turret->currentState.number = 40;
  turret->currentState.eType = ET_TURRET;
  // The turret stands at 300 on the x axis. The mark on the compass must take this place, because
  // the user shoots from the turret.
  turret->lerpOrigin[0] = 300.0f;
  // The local player and the shooter are on opposite teams.
  CgClientInfo* own = CG_GetClientInfo(0, 0);
  CgClientInfo* shooter = CG_GetClientInfo(0, kShooter);
  own->valid = shooter->valid = 1;
  own->team = CG_TEAM_ALLIES;
  shooter->team = CG_TEAM_AXIS;
  CG_GetActiveFrameState(0)->time = 1000;
  struct Case {
    int user;
    int32_t fireTime;  // of the user on the compass
  };
  // The clock stands at 1000 ms, so a shot by the other player keeps the mark firing until 1050.
  // For the local player the actor must stay as cleared, with a fire time of 0.
  for (const Case& c : {Case{kShooter, 1050}, Case{0, 0}}) {
    *CG_GetCompassActor(0, c.user) = CompassActor{};
    CG_FireTurret(0, 40, EV_FIRE_TURRET, c.user, 0);
    const CompassActor* a = CG_GetCompassActor(0, c.user);
    EXPECT_EQ(a->fireTime, c.fireTime) << c.user << ": firing for 50 ms";
    if (c.fireTime) {
      EXPECT_FLOAT_EQ(a->revealedPosition[0], 300.0f) << "shown at the turret";
    }
  }
  own->valid = shooter->valid = 0;
  CG_GetActiveFrameState(0)->time = 0;
}

}  // namespace

namespace {

class KnifeBladeTest : public ViewModelTest {
 protected:
  // A knife weapon whose melee animation (view-model animation 15) hides the blade and shows it
  // again at the notes given.
  void Knife(const char* name, float hide, float show) {
    // The arms of this fixture have a "tag_knife_attach", the bone whose hide bit stands for the
    // blade. Without that bone there would be nothing to look up in BladeHidden.
    armsWithKnife_ = Resident({"q7_test_knife_arms", {"tag_origin", "tag_weapon", "tag_knife_attach"}});
    knifeAnims_[1] = anims_[1];
    knifeAnims_[15] = TestBuildAnim({name, 1.0f, false, {{"blade_hide", hide}, {"blade_show", show}}});
    const uint32_t knife = AddViewWeapon(name, armsWithKnife_, knifeAnims_);
    // Any model will do as the knife: the tests look at the tag's hide bit and not at what hangs
    // there. The field is set before the view model is built from the definition.
    BG_GetWeaponDef(BG_GetWeaponIndex(knife))->knifeModel = gun_;
    Hold(knife, 0);
    CG_UpdateViewModel(0);
    // The hand is put into the melee state and its animation word names the melee, while the tree
    // plays animation 15 at full weight. The time is left to the test, which sets it on either
    // side of the notes.
    ps_->hands[0].weaponState = WEAPON_MELEE_CHARGE;
    ps_->hands[0].weapAnim = 16;  // view-model animation 15
    XAnim_SetGoalWeight(Right(), 15, 1.0f, 0.0f, 1.0f, 0, 0, false);
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  }
  bool BladeHidden() {
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(Right(), bits);
    return DObj_TestBone(bits, DObj_FindBoneFromLast(Right(), SL_FindString("tag_knife_attach")));
  }
  XModel* armsWithKnife_ = nullptr;
  const XAnim* knifeAnims_[WEAPON_ANIM_COUNT] = {};
};

TEST_F(KnifeBladeTest, TheBladeIsHiddenBetweenItsNotes) {
  Knife("vm_knife_melee", 0.2f, 0.6f);
  struct Case {
    float time;
    bool hidden;
  };
  // The rows run on one instance, so the last one also shows that a blade hidden at 0.4 comes back
  // once the second note is passed.
  for (const Case c : {Case{0.1f, false}, Case{0.4f, true}, Case{0.8f, false}}) {
    XAnim_SetTime(Right()->tree, 15, c.time);
    CG_UpdateKnifeBlade(0, ps_->weapon, 0);
    EXPECT_EQ(BladeHidden(), c.hidden) << c.time;
  }
}

TEST_F(KnifeBladeTest, AnAnimationHidingTheBladeAfterShowingItDropsTheLevel) {
  // Here the blade would be shown at 0.3 and hidden at 0.6, the wrong way round for an animation
  // that hides it for a while. At 0.4 the time lies between the two notes, and the message prints
  // both with six decimals.
  Knife("vm_knife_bad", 0.6f, 0.3f);
  XAnim_SetTime(Right()->tree, 15, 0.4f);
  Q7_EXPECT_COM_ERROR(ViewmodelKnifeBladeShouldBeHidden(0, ps_->weapon, 0), ERR_DROP,
                      "ViewmodelKnifeBladeShouldBeHidden: Anim 'vm_knife_bad' is hiding knife (0.600000) after showing "
                      "it (0.300000)\n");
}

}  // namespace

namespace {

TEST_F(ViewModelTest, TheAimInSoundPlaysOncePerAim) {
  const XAnim* adsAnims[WEAPON_ANIM_COUNT] = {};
  adsAnims[1] = anims_[1];
  adsAnims[CG_VM_ANIM_ADS_UP] = TestBuildAnim({"vm_ads_up", 0.25f});
  adsAnims[CG_VM_ANIM_ADS_DOWN] = TestBuildAnim({"vm_ads_down", 0.25f});
  const uint32_t sighted = AddViewWeapon("q7_vm_sighted_mp", arms_, adsAnims);
  BG_GetWeaponDef(BG_GetWeaponIndex(sighted))->hasAds = 1;
  Hold(sighted, 0);
  CG_UpdateViewModel(0);
  struct Step {
    bool aiming;
    float fraction;
    int slot;  // the sound slot played: 71 aim in, 72 aim out, 0 none
  };
  // Aiming from the hip, through full aim, out again and back in.
  const Step steps[] = {
      {true, 0.1f, 71}, {true, 0.3f, 0}, {true, 1.0f, 0},   {false, 0.9f, 72},
      {false, 0.5f, 0}, {true, 0.5f, 0}, {true, 0.2f, 71},
  };
  for (const Step& s : steps) {
    ps_->moveFlags = s.aiming ? 0x10u : 0u;
    ps_->adsFraction = s.fraction;
    EXPECT_EQ(CG_UpdateViewModelAdsSounds(0, ps_, 0), s.slot) << s.aiming << " " << s.fraction;
  }
  ps_->adsFraction = 0.0f;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, TheMovementAnimationsFollowTheVelocityAndFadeStandingStill) {
  const XAnim* moveAnims[WEAPON_ANIM_COUNT] = {};
  moveAnims[1] = anims_[1];
  for (int a : {163, 164, 165, 166}) moveAnims[a] = TestBuildAnim({"vm_move", 1.0f, true});
  Hold(AddViewWeapon("q7_vm_moving_mp", arms_, moveAnims), 0);
  CG_UpdateViewModel(0);
  // Move flag 0x1 is the prone bit, so the full speed meant here is the prone one: 27.5 units a
  // second gives the movement animation a rate of exactly 1.
  ps_->moveFlags = 0x1;
  ps_->viewAngles[0] = ps_->viewAngles[1] = 0.0f;  // facing +x
  ps_->velocity[0] = 27.5f;                        // full speed forward
  ASSERT_TRUE(CG_ViewModelMoveAnimsAllowed(0, ps_, 0));
  CG_UpdateViewModelMoveAnims(ps_, Right(), 0);
  // The first call just starts the base pair. The step of 0.3 s gives it weight, and the second
  // call can then hand out the directional part, so the checks come after both.
  DObj_UpdateClientTree(Right(), 0.3f, false, 0);  // the base pair blends in
  CG_UpdateViewModelMoveAnims(ps_, Right(), 0);
  const XAnimTree* tree = Right()->tree;
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 165), 1.0f) << "forward takes the remaining weight";
  EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, 166), 1.0f);
  EXPECT_FLOAT_EQ(XAnim_GetRate(tree, 166), 1.0f) << "at full speed";
  ps_->velocity[0] = 1.5f;  // below 1.75 units a second
  EXPECT_FALSE(CG_ViewModelMoveAnimsAllowed(0, ps_, 0));
  // The checks look at the goal weights, which drop to 0 at once when the fade is asked for. The
  // visible weights follow over the 0.25 s.
  CG_FadeViewModelMoveAnims(ps_, Right(), 0, 0.25f);
  for (int a : {163, 164, 165, 166}) EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(tree, a), 0.0f) << a;
}

}  // namespace

namespace {

// The shape of the built set: weapon slots fall back to the idle, the additive groups exist only
// where a child has an animation, and a later row of a group takes over its child range.
TEST_F(ViewModelTest, AdditiveGroupsAreMadeOnlyOverAnimatedChildren) {
  const XAnim* layered[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), layered);
  // The chosen slots put an animation below the groups 133, 149 and 179, while 152, 155 and 186
  // stay without one and must not become groups.
  for (int slot : {134, 135, 150, 151, 180, 183}) layered[slot] = TestBuildAnim({"vm_layer", 1.0f});
  Hold(AddViewWeapon("q7_vm_groups_mp", arms_, layered), 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  const XAnimSet* set = XAnim_GetAnims(Right()->tree);
  ASSERT_EQ(set->size, static_cast<uint32_t>(CG_VIEW_ANIM_NODES));
  EXPECT_EQ(XAnim_GetNumChildren(set, 0), CG_VIEW_ANIM_NODES - 1);
  struct Case {
    int node;
    bool group;
    int firstChild;
  };
  // Two groups are described by two rows each. For 149 the later row starts at 151, for 179 at
  // 183, and the group's range begins there although 150 and 180 hang below the same node.
  const Case cases[] = {{133, true, 134}, {149, true, 151}, {152, false, 0}, {155, false, 0},
                        {179, true, 183}, {186, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const XAnimEntry& e = set->entries[c.node];
    EXPECT_EQ(e.numChildren != 0, c.group);
    // A node is either a group or a single animation, and the two share storage in the union. The
    // flags and the first child have a meaning for a group alone, so the other nodes stop here.
    if (!c.group) continue;
    EXPECT_EQ(e.u.inner.flags & XANIM_ADDITIVE, XANIM_ADDITIVE);
    EXPECT_EQ(e.u.inner.firstChild, c.firstChild);
  }
  // Both children of a row pair hang below its node; a child of no made row stays at the root.
  EXPECT_EQ(set->entries[150].parent, 149);
  EXPECT_EQ(set->entries[180].parent, 179);
  EXPECT_EQ(set->entries[181].parent, 0);
  EXPECT_STREQ(XAnim_GetLeafName(set, 150), "vm_layer");
  EXPECT_EQ(set->entries[135].u.asset, nullptr) << "no slot and no group child: unbound";
}

TEST_F(ViewModelTest, AWeaponWithoutViewModelNeedsNoIdleAndATurretTreeIsBuiltOnce) {
  // This table has a fire animation but no idle, which drops the level for a weapon with a gun.
  // With no gun models there is nothing to animate, so the build must return without an error and
  // without a tree.
  const XAnim* noIdle[WEAPON_ANIM_COUNT] = {};
  noIdle[3] = anims_[3];
  XModel* const noGuns[2] = {nullptr, nullptr};
  const uint32_t bare = AddViewWeapon("q7_vm_bare_mp", arms_, noIdle, 8, 4, true, noGuns);
  CgWeaponAnimTrees trees{};
  CG_BuildWeaponAnimTrees(0, bare, &trees);
  EXPECT_FALSE(trees.main.built);

  const XAnim* turretAnims[WEAPON_ANIM_COUNT] = {};
  turretAnims[1] = anims_[1];
  turretAnims[3] = anims_[3];
  WeaponBuilder b("q7_vm_turret_mp");
  b.Pointer(offsetof(WeaponDef, anims), turretAnims).Int(offsetof(WeaponDef, weapClass), WEAPCLASS_TURRET);
  const uint32_t turret = Add(b);
  CG_BuildWeaponAnimTrees(0, turret, &trees);
  const XAnimSet* set = reinterpret_cast<const XAnimSet*>(trees.main.storage);
  // A turret gets a small tree of three animations instead of the full set: nodes 1, 2 and 3 come
  // from the weapon's slots 1, 3 and 4.
  EXPECT_EQ(XAnim_GetNumChildren(set, 0), 3);
  EXPECT_STREQ(XAnim_GetLeafName(set, 1), "vm_idle");
  EXPECT_STREQ(XAnim_GetLeafName(set, 2), "vm_fire");
  EXPECT_EQ(set->entries[3].u.asset, nullptr) << "no slot-4 animation";
  // Registered again, the turret keeps the tree it has even though its animations changed.
  turretAnims[1] = anims_[10];
  CG_BuildWeaponAnimTrees(0, turret, &trees);
  EXPECT_STREQ(XAnim_GetLeafName(reinterpret_cast<const XAnimSet*>(trees.turret.storage), 1), "vm_idle");
}

// Rates make an animation last the weapon's time; perks divide them by their speed settings.
TEST_F(ViewModelTest, PlaybackRatesFollowTheWeaponTimeAndPerkSpeeds) {
  WeaponBuilder b("q7_vm_timed_mp");
  b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), anims_);
  b.Pointer(CG_FIELD_ARMS_MODEL, arms_).Int(offsetof(WeaponDef, reloadTime), 1000);
  b.Ammo("q7_vm_ammo", "q7_vm_clip");
  const uint32_t timed = Add(b);
  Hold(timed, 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  const XAnimTree* tree = Right()->tree;
  // The setting is registered first, so that the rows can change its value by its hash.
  Dvar_RegisterFloat(PERK_DVAR_FAST_RELOAD, "", 0.5f, 0.0f, 1.0f, 0);
  struct Case {
    const char* what;
    int slot;
    uint32_t handState;
    uint32_t perkBits;
    float reloadSpeed;
    float rate;
  };
  // The rate is the animation's length over the weapon's time: 2 s over 1000 ms gives 2. Fast
  // reload divides by its setting, so 2 / 0.5 gives 4, and a setting of 0 yields a fixed rate
  // instead of a division by zero. It applies in a reload state alone: state 8 keeps the 2. A
  // timed slot whose weapon time is 0 stands still, and an untimed one runs at 1.
  const Case cases[] = {
      {"reload: 2 s over 1 s", 10, 10, 0, 0.5f, 2.0f},
      {"fast reload at half speed", 10, 10, 0x2, 0.5f, 4.0f},
      {"fast reload with a speed of 0", 10, 10, 0x2, 0.0f, CG_VIEW_ANIM_RATE_NO_SPEED},
      {"fast reload outside the reload states", 10, 8, 0x2, 0.0f, 2.0f},
      {"fast offhand", 10, 18, 0x80000, 0.5f, 2.0f / 0.65f},
      {"fire without a fire time", 3, 0, 0, 0.5f, 0.0f},
      {"an untimed slot", 2, 0, 0, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloatByHash(PERK_DVAR_FAST_RELOAD, "", c.reloadSpeed);
    ps_->hands[0].weaponState = c.handState;
    ps_->perks[0] = c.perkBits;
    EXPECT_NEAR(CG_ViewAnimRateWithPerks(ps_, timed, 0, tree, c.slot), c.rate, 1e-4f);
  }
  ps_->perks[0] = 0;
  ps_->hands[0].weaponState = 0;
}

TEST_F(ViewModelTest, TheWalkLayerRunsOnTheRightHandOnly) {
  const XAnim* layered[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), layered);
  layered[156] = TestBuildAnim({"vm_walk", 1.0f, true});
  Hold(AddViewWeapon("q7_vm_walk_mp", arms_, layered), 1);
  CG_UpdateViewModel(0);
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  ASSERT_NE(vm->hands[1].dobj, nullptr);
  ps_->moveFlags = 0;
  ps_->adsFraction = 0.0f;
  ps_->bobCycle = 0x4000;
  // The first frame starts the ramp at 5000 and the second, 100 ms later, measures it. Both hands
  // are updated in each frame, so a left hand at 0 is the result of the rule and not of a missing
  // call.
  for (int32_t now : {5000, 5100}) {
    cgameGlob[0].time = now;
    for (int hand : {0, 1}) CG_UpdateViewModelAdditives(0, ps_, hand, ps_->weapon);
  }
  // 100 ms into the 200 ms ramp: half of smootherstep's way.
  EXPECT_NEAR(XAnim_GetGoalWeight(vm->hands[0].dobj->tree, 156), 0.5f, 1e-5f);
  // The animation follows the bob cycle instead of the clock: 0x4000 is a quarter of 0x10000,
  // hence the time of 0.25.
  EXPECT_NEAR(XAnim_GetTime(vm->hands[0].dobj->tree, 156), 0.25f, 1e-5f);
  EXPECT_EQ(XAnim_GetGoalWeight(vm->hands[1].dobj->tree, 156), 0.0f);
  EXPECT_EQ(XAnim_GetGoalWeight(vm->hands[1].dobj->tree, 155), 0.0f);
  ps_->bobCycle = 0;
}

TEST_F(ViewModelTest, TheAimPairIsScrubbedByTheAimFraction) {
  const XAnim* aimed[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), aimed);
  aimed[CG_VM_ANIM_ADS_UP] = TestBuildAnim({"vm_ads_up", 0.3f});
  aimed[CG_VM_ANIM_ADS_DOWN] = TestBuildAnim({"vm_ads_down", 0.3f});
  Hold(AddViewWeapon("q7_vm_ads_mp", arms_, aimed), 0);
  CG_UpdateViewModel(0);
  DObj* dobj = Right();
  ASSERT_NE(dobj, nullptr);
  // Raising and lowering are two animations over the same movement, so both are placed by the aim
  // fraction: at 0.3 the raise stands at 0.3 and the lowering at 1 - 0.3 = 0.7. The one not in use
  // has no weight but is already at the matching point, so changing direction makes no jump.
  CG_SetViewModelAdsAnims(0.3f, dobj, CG_VM_ANIM_ADS_UP, true, 0.1f);
  EXPECT_EQ(XAnim_GetGoalWeight(dobj->tree, CG_VM_ANIM_ADS_UP), 1.0f);
  EXPECT_EQ(XAnim_GetGoalWeight(dobj->tree, CG_VM_ANIM_ADS_DOWN), 0.0f);
  EXPECT_NEAR(XAnim_GetTime(dobj->tree, CG_VM_ANIM_ADS_UP), 0.3f, 1e-6f);
  EXPECT_NEAR(XAnim_GetTime(dobj->tree, CG_VM_ANIM_ADS_DOWN), 0.7f, 1e-6f);
  EXPECT_EQ(XAnim_GetRate(dobj->tree, CG_VM_ANIM_IDLE), 0.0f) << "aiming in holds the idle";
  CG_SetViewModelAdsAnims(0.8f, dobj, CG_VM_ANIM_ADS_DOWN, true, 0.1f);
  EXPECT_EQ(XAnim_GetGoalWeight(dobj->tree, CG_VM_ANIM_ADS_UP), 0.0f);
  EXPECT_EQ(XAnim_GetGoalWeight(dobj->tree, CG_VM_ANIM_ADS_DOWN), 1.0f);
  EXPECT_NEAR(XAnim_GetTime(dobj->tree, CG_VM_ANIM_ADS_DOWN), 0.2f, 1e-6f);
  // Aiming out lets the idle run again at its normal rate, after aiming in had stopped it.
  EXPECT_EQ(XAnim_GetRate(dobj->tree, CG_VM_ANIM_IDLE), 1.0f);
}

TEST_F(ViewModelTest, AnEmptyClipPosesTheWeaponUnlessItsAnimationExcludesIt) {
  const XAnim* layered[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), layered);
  layered[176] = TestBuildAnim({"vm_empty", 1.0f});
  Hold(AddViewWeapon("q7_vm_empty_mp", arms_, layered), 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  struct Case {
    const char* what;
    int cartridges;  // -1: no clip record
    uint32_t weaponAnim;
    float weight;
  };
  // The empty pose shows when the clip counts as empty and the running animation allows it. A
  // missing clip record counts as empty, the toggle bit is no part of the animation number, and
  // words 2 and 4 keep the pose away even at 0 cartridges.
  const Case cases[] = {{"empty at idle", 0, 1, 1.0f},
                        {"empty with the toggle bit", 0, 1 | WEAP_ANIM_TOGGLE, 1.0f},
                        {"no clip record", -1, 1, 1.0f},
                        {"cartridges left", 5, 1, 0.0f},
                        {"empty during an excluded animation", 0, 4, 0.0f},
                        {"empty while firing", 0, 2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records are wiped for each row, since SetClip from the row before would otherwise leave
    // a record and the row without one would not be tested.
    std::memset(ps_->clipRecords, 0, sizeof(ps_->clipRecords));
    if (c.cartridges >= 0) SetClip(c.cartridges);
    ps_->hands[0].weapAnim = c.weaponAnim;
    CG_UpdateViewModelAdditives(0, ps_, 0, ps_->weapon);
    EXPECT_EQ(XAnim_GetGoalWeight(Right()->tree, 176), c.weight);
    // Node 175 is checked with the pose below it: both must carry the same weight, or the pose
    // would be scaled down or not show at all.
    EXPECT_EQ(XAnim_GetGoalWeight(Right()->tree, 175), c.weight);
  }
  ps_->hands[0].weapAnim = 0;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, ANotetrackWindowIsWidenedByItsTimeInTheAnimation) {
  CG_UpdateViewModel(0);
  CgViewModelHand* hand = &CG_GetViewModelInfo(0)->hands[0];
  ASSERT_NE(hand->dobj, nullptr);
  // The toggle bit is set on purpose of the check: the function has to take it off before it uses
  // the number to find the animation.
  hand->currentAnim = 10 | static_cast<int32_t>(WEAP_ANIM_TOGGLE);  // the 2 s reload, "ammo_show" at half
  XAnim_SetGoalWeight(hand->dobj, 10, 1.0f, 0.0f, 1.0f, 0, 0, false);
  const uint32_t note = SL_GetString("ammo_show", 0);
  const uint32_t absent = SL_GetString("q7_no_such_note", 0);
  struct Case {
    const char* what;
    uint32_t first, second;
    int windowMs;
    float time;
    bool before;
  };
  // A note of 0 means that it is not asked about. The window is in milliseconds and is measured
  // along the animation: at 0.6 of 2 s the time is 1200 ms, 200 past the note at 1000, so a window
  // of 400 still counts as before it. A note the animation does not have is never reached, even at
  // 0.9.
  const Case cases[] = {
      {"before the first note", note, 0, 0, 0.4f, true},
      {"past the first note", note, 0, 0, 0.6f, false},
      {"past it but inside the window", note, 0, 400, 0.6f, true},
      {"before the second note", 0, note, 0, 0.4f, true},
      {"past the second note", 0, note, 0, 0.6f, false},
      {"inside the second note's window", 0, note, 400, 0.6f, true},
      {"notes the animation lacks", absent, absent, 0, 0.9f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnim_SetTime(hand->dobj->tree, 10, c.time);
    EXPECT_EQ(CG_IsBeforeNotetrack(hand, c.first, c.second, c.windowMs), c.before);
  }
  // SL_GetString took a reference to each of the two names, and they are given back here so that
  // the string table ends as it began.
  SL_RemoveRefToString(note);
  SL_RemoveRefToString(absent);
}

TEST_F(ViewModelTest, AnActionSoundPrefersTheFirstPersonVariantsThatExist) {
  struct Case {
    const char* what;
    bool firstPerson, flagA;
    int mode;
    bool flagB;
    int withoutSlot;
    const char* sound;
  };
  // The sounds are named after their slots. The second sound 9 falls back to the first-person
  // sound 8, and that one to the third-person sound 7. Variant A is slot 12 and falls back to 8,
  // and variant B in slot 10 wins when both are set. The slot in withoutSlot is left empty; -1
  // empties none.
  const Case cases[] = {
      {"third person", false, false, 0, false, -1, "w7"},
      {"first person", true, false, 0, false, -1, "w8"},
      {"first person, second sound", true, false, 1, false, -1, "w9"},
      {"second sound missing", true, false, 1, false, 9, "w8"},
      {"first-person sound missing", true, false, 0, false, 8, "w7"},
      {"variant A in first person", true, true, 0, false, -1, "w12"},
      {"variant A is first person only", false, true, 0, false, -1, "w7"},
      {"variant A missing", true, true, 0, false, 12, "w8"},
      {"variant B over A", true, true, 0, true, -1, "w10"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row adds a weapon under its own name, so a slot left empty for one row has no effect
    // on the others.
    const std::string name = "q7_vm_sound_" + std::to_string(n++) + "_mp";
    const uint32_t w = AddWeapon(name.c_str(), WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_SINGLESHOT, false,
                                 c.withoutSlot);
    const SndAliasList* sound = CG_SelectWeaponActionSound(0, w, false, c.firstPerson, c.flagA, c.mode, c.flagB);
    ASSERT_NE(sound, nullptr);
    EXPECT_STREQ(sound->name, c.sound);
  }
}

}  // namespace

namespace {

// A rifle whose half-second fire animation passes "q7_bolt" at its middle; the weapon's sound
// map plays "q7_bolt_snd" for it, and its part list hides "j_bullet1" on "q7_mag_out" and shows
// it again on "q7_mag_in".
class ViewModelNoteTest : public ViewModelTest {
 protected:
  // The note lists are parallel arrays: entry i of the notes belongs to entry i of the sounds,
  // bones, hide flags, effects and tags. They are filled before the weapon is built with pointers
  // to them, and unused entries stay 0. The notification queue is emptied last, so notes from
  // before the test are not played in its first frame.
  void SetUp() override {
    ViewModelTest::SetUp();
    alias_.name = "q7_bolt_snd";
    alias_.playbackPercentage = 100;
    // Registered as a zone would: the map's aliases must be loaded lists.
    SndAliasList header = {alias_.name, &alias_, nullptr, 1, 0, {}};
    XAssetHeader slot = &header;
    DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
    std::copy(std::begin(anims_), std::end(anims_), noted_);
    noted_[3] = TestBuildAnim({"vm_fire_bolt", 0.5f, false, {{"q7_bolt", 0.5f}}});
    soundNotes_[0] = SL_GetString("q7_bolt", 0);
    soundAliases_[0] = SL_GetString("q7_bolt_snd", 0);
    partNotes_[0] = SL_GetString("q7_mag_out", 0);
    partNotes_[1] = SL_GetString("q7_mag_in", 0);
    // Both entries name the same bone. The first has its hide flag set and the second, left at 0,
    // shows the bone again.
    partBones_[0] = partBones_[1] = SL_GetString("j_bullet1", 0);
    partHidden_[0] = 1;
    effectNotes_[0] = SL_GetString("q7_smoke", 0);
    // The form with "#" in front is a note of its own in the list. It names the same effect and
    // the same tag as the plain one, and stops what that one started.
    effectNotes_[1] = SL_GetString("#q7_smoke", 0);
    effectNotes_[2] = SL_GetString("q7_smoke_nowhere", 0);
    effectTags_[0] = effectTags_[1] = SL_GetString("tag_flash", 0);
    effectTags_[2] = SL_GetString("q7_no_such_tag", 0);
    smoke_.name = "q7_smoke_fx";
    effects_[0] = effects_[1] = effects_[2] = &smoke_;
    WeaponBuilder b("q7_vm_noted_mp");
    b.Int(offsetof(WeaponDef, fireTime), 500);  // the fire animation plays at its own length
    b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), noted_);
    b.Pointer(CG_FIELD_ARMS_MODEL, arms_);
    b.Pointer(CG_FIELD_NOTE_SOUND_NOTES, soundNotes_).Pointer(CG_FIELD_NOTE_SOUND_ALIASES, soundAliases_);
    b.Pointer(CG_FIELD_NOTE_PART_NOTES, partNotes_).Pointer(CG_FIELD_NOTE_PART_HIDDEN, partHidden_);
    b.Pointer(CG_FIELD_NOTE_PART_BONES, partBones_);
    b.Pointer(CG_FIELD_NOTE_EFFECT_NOTES, effectNotes_).Pointer(CG_FIELD_NOTE_EFFECTS, effects_);
    b.Pointer(CG_FIELD_NOTE_EFFECT_TAGS, effectTags_);
    b.Ammo("q7_vm_ammo", "q7_vm_clip");
    notedWeapon_ = Add(b);
    Hold(notedWeapon_, 0);
    FX_InitSystem(0);
    XAnim_ResetNotetrackQueue();
  }
  void TearDown() override {
    // The queue is emptied before the base fixture frees the instances, so no note of a freed hand
    // is left in it.
    XAnim_ResetNotetrackQueue();
    FX_ShutdownSystem(0);
    ViewModelTest::TearDown();
  }

  // One client-game frame of the hands, as the frame hub runs it.
  void Frame(int msec) {
    // The order matters: updating the hands by the frame's time puts the notes they passed into
    // the queue, the next call acts on them, and the reset then empties the queue. A note left in
    // it would be played again in the following frame.
    CG_GetActiveFrameState(0)->frameTime = msec;
    CG_UpdateViewModelHands(0);
    CG_ProcessViewModelNotes(0);
    XAnim_ResetNotetrackQueue();
  }

  bool BoneHidden(const char* name) {
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(Right(), bits);
    return DObj_TestBone(bits, DObj_FindBoneFromLast(Right(), SL_FindString(name)));
  }

  SndAlias alias_{};
  alignas(8) EffectDef smoke_{};
  const XAnim* noted_[WEAPON_ANIM_COUNT] = {};
  uint32_t soundNotes_[CG_NOTE_SOUND_ENTRIES] = {}, soundAliases_[CG_NOTE_SOUND_ENTRIES] = {};
  uint32_t partNotes_[CG_NOTE_LIST_ENTRIES] = {}, partBones_[CG_NOTE_LIST_ENTRIES] = {};
  uint8_t partHidden_[CG_NOTE_LIST_ENTRIES] = {};
  uint32_t effectNotes_[CG_NOTE_LIST_ENTRIES] = {}, effectTags_[CG_NOTE_LIST_ENTRIES] = {};
  const EffectDef* effects_[CG_NOTE_LIST_ENTRIES] = {};
  uint32_t notedWeapon_ = 0;
};

TEST_F(ViewModelNoteTest, TheFireAnimationPlaysItsNoteSoundOnceAsItPassesTheNote) {
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  ps_->hands[0].weapAnim = 2;  // firing: the view model's animation 3
  // 0.1 s frames through the 0.5 s animation: the note at 0.25 s is passed in the third.
  std::vector<int> framesWithSound;
  // Six frames of 0.1 s go past the end of the 0.5 s animation, so a sound played a second time at
  // the end, or in a later frame, would add another entry to the list.
  for (int frame = 0; frame < 6; frame++) {
    q7test::RecordedOutputs().clear();
    Frame(100);
    for (const std::string& s : Sounds()) {
      EXPECT_EQ(s, "q7_bolt_snd");
      framesWithSound.push_back(frame);
    }
  }
  EXPECT_EQ(framesWithSound, std::vector<int>{2});
}

TEST_F(ViewModelNoteTest, NotesOfTheHandHideAndShowItsPartsAndPlayOrStopItsEffects) {
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  struct Case {
    const char* note;
    bool bulletHidden;
    std::vector<std::string> effects;
  };
  // The instance is kept over the rows, so the joint stays hidden through the unlisted note until
  // the second listed one shows it. The effect is expected on 2048, the right hand, and an effect
  // whose bone is not in the model must play nothing.
  const Case cases[] = {
      {"q7_mag_out", true, {}},
      {"q7_unlisted_note", true, {}},
      {"q7_mag_in", false, {}},
      {"q7_smoke", false, {"q7_smoke_fx@2048"}},
      {"#q7_smoke", false, {}},         // stops the bolted effect instead
      {"q7_smoke_nowhere", false, {}},  // the listed bone is not in the model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    q7test::RecordedOutputs().clear();
    CG_ViewModelNotetrack(0, 0, c.note, notedWeapon_, false);
    EXPECT_EQ(BoneHidden("j_bullet1"), c.bulletHidden);
    EXPECT_EQ(Effects(), c.effects);
  }
  // The left hand has no instance while the weapon is held in one hand: nothing to change.
  q7test::RecordedOutputs().clear();
  CG_ViewModelNotetrack(0, 1, "q7_smoke", notedWeapon_, false);
  CG_ViewModelNotetrack(0, 1, "q7_mag_out", notedWeapon_, false);
  EXPECT_TRUE(Effects().empty());
  EXPECT_FALSE(BoneHidden("j_bullet1"));
  // Neither a null note nor a weapon number just past the last weapon may be looked up. The second
  // call uses the note that hides the joint, so acting on it would be seen.
  CG_ViewModelNotetrack(0, 0, nullptr, notedWeapon_, false);
  CG_ViewModelNotetrack(0, 0, "q7_mag_out", BG_GetNumWeapons(), false);
  EXPECT_FALSE(BoneHidden("j_bullet1")) << "no note, or a weapon past the table";
}

}  // namespace

namespace {

TEST_F(ViewModelTest, AScopeAnimationThatWouldOutlastTheAimIsSpedUpToEndWithIt) {
  const XAnim* scoped[WEAPON_ANIM_COUNT] = {};
  std::copy(std::begin(anims_), std::end(anims_), scoped);
  scoped[53] = TestBuildAnim({"vm_scope_in", 1.0f});
  WeaponBuilder b("q7_vm_scoped_mp");
  b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), scoped);
  b.Pointer(CG_FIELD_ARMS_MODEL, arms_).Int(offsetof(WeaponDef, adsInTime), 200);
  b.Ammo("q7_vm_ammo", "q7_vm_clip");
  Hold(Add(b), 0);
  CG_UpdateViewModel(0);
  ASSERT_NE(Right(), nullptr);
  struct Case {
    const char* what;
    float weight, time, aim;
    float rate;  // afterwards, from 1; 0: left as it was
  };
  // The 1 s animation against an aim-in of 0.2 s.
  const Case cases[] = {
      {"from the start of the aim", 1.0f, 0.0f, 0.0f, 5.0f},
      {"half aimed", 1.0f, 0.0f, 0.5f, 10.0f},
      {"nearly done, it ends before the aim", 1.0f, 0.9f, 0.0f, 0.0f},
      {"fully aimed", 1.0f, 0.0f, 1.0f, 0.0f},
      {"not playing", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnim_SetGoalWeight(Right(), 53, c.weight, 0.0f, 1.0f, 0, 0, false);
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
    XAnim_SetTime(Right()->tree, 53, c.time);
    ps_->adsFraction = c.aim;
    // The rate is read before the call, because rows of the same instance follow each other and
    // "left as it was" means the value of this moment, not 1.
    const float before = XAnim_GetRate(Right()->tree, 53);
    CG_SyncAnimToAds(ps_, Right()->tree, Right(), 53);
    EXPECT_NEAR(XAnim_GetRate(Right()->tree, 53), c.rate > 0.0f ? c.rate : before, 1e-4f);
  }
}

}  // namespace

namespace {

// The hip-fire animation 131 (1 s) and the raise 90 beside the aim-out 130.
class SpecialHandAnimTest : public ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    std::copy(std::begin(anims_), std::end(anims_), special_);
    special_[90] = TestBuildAnim({"vm_special_raise", 0.5f});
    special_[130] = TestBuildAnim({"vm_ads_out", 0.3f});
    special_[131] = TestBuildAnim({"vm_hip_fire", 1.0f});
  }
  void Use(int fireTime, int ammoPerShot) {
    // The counter gives each weapon a new name, so a later call in the same test does not meet the
    // definition of an earlier one. Freeing the view models first makes the update build a new
    // tree with all weights at their start.
    WeaponBuilder b(("q7_vm_special_mp" + std::to_string(weapons_++)).c_str());
    b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), special_);
    b.Pointer(CG_FIELD_ARMS_MODEL, arms_).Ammo("q7_vm_ammo", "q7_vm_clip");
    b.Int(offsetof(WeaponDef, fireTime), fireTime).Int(offsetof(WeaponDef, ammoPerShot), ammoPerShot);
    Hold(Add(b), 0);
    CG_FreeViewModels(0);
    CG_UpdateViewModel(0);
  }
  void Weigh(int anim, float weight) {
    // Gives an animation a weight at once: a goal with no blend time, then a step of 0 s that
    // makes the tree take it over.
    XAnim_SetGoalWeight(Right(), anim, weight, 0.0f, 1.0f, 0, 0, false);
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
  }
  float Goal(int anim) { return XAnim_GetGoalWeight(Right()->tree, anim); }
  // Returns a reference into the hand's record, so a test can write the time at which the hand
  // began to fire as well as read it. A value of 0 stands for a hand that is not firing.
  int32_t& StateTime() { return CG_GetViewModelInfo(0)->hands[0].stateTime; }

  const XAnim* special_[WEAPON_ANIM_COUNT] = {};
  int weapons_ = 0;
};

TEST_F(SpecialHandAnimTest, TheHipFireAnimationRunsFromTheTimeTheHandBeganFiring) {
  struct Case {
    const char* what;
    int fireTime, ammoPerShot, stateTime;
    uint32_t moveFlags;
    float goal, time;  // of 131 afterwards; goal -1: not started
  };
  // The client game's clock stands at 1000 ms.
  const Case cases[] = {
      {"fire time × shots: 250 of 500 ms", 100, 5, 750, 0, 1.0f, 0.5f},
      {"no fire time: the animation's own second", 0, 5, 750, 0, 1.0f, 0.25f},
      {"past its end", 100, 1, 500, 0, 1.0f, 1.0f},
      {"the hand is not firing", 100, 5, 0, 0, -1.0f, 0.0f},
      {"blocked by the movement flags", 100, 5, 750, 0x800, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.fireTime, c.ammoPerShot);
    ASSERT_NE(Right(), nullptr);
    Weigh(130, 1.0f);
    ps_->moveFlags = c.moveFlags;
    StateTime() = c.stateTime;
    CG_BlendSpecialHandAnims(0, ps_, ps_->weapon, 0, 131);
    // A negative goal marks the rows in which nothing may start: 131 stays without weight and the
    // aim-out keeps all of its own.
    if (c.goal < 0.0f) {
      EXPECT_EQ(Goal(131), 0.0f);
      EXPECT_EQ(Goal(130), 1.0f);
      continue;
    }
    EXPECT_EQ(Goal(131), c.goal);
    EXPECT_NEAR(XAnim_GetTime(Right()->tree, 131), c.time, 1e-4f);
    EXPECT_EQ(Goal(130), 0.0f) << "the aim animations give way";
  }
  ps_->moveFlags = 0;
}

TEST_F(SpecialHandAnimTest, ARaiseAfterHipFireStartsTheRaiseAndFadesTheHipFire) {
  struct Case {
    const char* what;
    float hipFire;  // weight of 131 before
    bool raised;
  };
  const Case cases[] = {{"after hip fire", 1.0f, true}, {"without hip fire", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(100, 1);
    ASSERT_NE(Right(), nullptr);
    Weigh(131, c.hipFire);
    Weigh(130, 1.0f);
    StateTime() = 0;
    CG_BlendSpecialHandAnims(0, ps_, ps_->weapon, 0, 90);
    // A raise after hip fire leaves 0.15 of the hip fire for the blend and gives the remaining
    // 0.85 to the aim-out. Without hip fire the share is 0, so the aim-out keeps its 1 and the
    // raise is not started.
    EXPECT_NEAR(Goal(131), c.hipFire * 0.15f, 1e-5f);
    EXPECT_NEAR(Goal(130), 1.0f - c.hipFire * 0.15f, 1e-5f);
    EXPECT_EQ(Goal(90), c.raised ? 1.0f : 0.0f);
    EXPECT_EQ(StateTime(), 0);
  }
}

TEST_F(SpecialHandAnimTest, TheFrameStartsTheHipFireWhileTheHandFiresUnaimed) {
  Use(100, 5);
  ASSERT_NE(Right(), nullptr);
  ps_->hands[0].weaponState = 2;
  ps_->hands[0].weapAnim = 2;
  CG_GetActiveFrameState(0)->frameTime = 50;
  CG_UpdateViewModelHands(0);  // the hand's firing time starts now
  EXPECT_EQ(Goal(131), 0.0f);
  // Of the 500 ms burst, 5 shots of 100 ms, 250 have now passed. The step that follows moves the 1
  // s animation by at most 0.05, which the tolerance of 0.06 covers.
  cgameGlob[0].time += 250;
  CG_UpdateViewModelHands(0);
  EXPECT_EQ(Goal(131), 1.0f);
  EXPECT_NEAR(XAnim_GetTime(Right()->tree, 131), 0.5f, 0.06f) << "half of 500 ms, then one 50 ms step";
  ps_->hands[0].weaponState = 0;
  ps_->hands[0].weapAnim = 0;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, AReloadedModelLeavesTheCharactersThatUseIt) {
  struct Case {
    int slot;
    bool valid;
    bool kept;
  };
  // Each slot's instance is of its own model, "q7_test_model_<slot>"; 3, 5 and 41 are reloaded.
  const Case cases[] = {
      {3, true, false},
      {4, true, true},   // another model
      {5, false, true},  // no character in the slot
      {41, true, false},
  };
  for (const Case& c : cases) {
    GiveModel(c.slot, {"tag_origin"});
    CG_GetClientInfo(0, c.slot)->valid = c.valid ? 1 : 0;
  }
  CG_OnEntityModelReloaded("q7_test_model_3", false);
  CG_OnEntityModelReloaded("q7_test_model_41", false);
  CG_OnEntityModelReloaded("q7_test_model_5", false);
  // A null name matches no model and must remove nothing, so slot 4 still has its instance
  // afterwards.
  CG_OnEntityModelReloaded(nullptr, true);
  for (const Case& c : cases) {
    EXPECT_EQ(Com_GetClientDObj(c.slot) != nullptr, c.kept) << c.slot;
    Com_ClientDObjFree(c.slot);
    CG_GetClientInfo(0, c.slot)->valid = 0;
  }
}

}  // namespace

namespace {

// The knife a hand holds: on its tag while the clip has cartridges or a reload has run past the
// knife-attach time; a change of it registers the view model again.
class KnifeModelTest : public ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    knifeArms_ = Resident({"q7_test_knife_hold_arms", {"tag_origin", "tag_weapon", "tag_knife_attach", "tag_weapon_left"}});
    knife_ = Resident({"q7_test_held_knife", {"tag_knife"}});
  }
  // Writes a value at a byte offset of the definition, exactly sizeof(T) bytes. The calls name T
  // themselves so that it fits the field: a flag written as an int would run over the three bytes
  // behind it.
  template <typename T>
  static void Poke(WeaponDef* def, int key, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(def) + key, &value, sizeof(T));
  }
  uint32_t KnifeWeapon(const char* name, bool leftTag, bool withKnife = true) {
    const uint32_t w = AddViewWeapon(name, knifeArms_, anims_);
    WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(w));
    if (withKnife) Poke<XModel*>(def, CG_FIELD_KNIFE_ATTACH_MODEL, knife_);
    Poke<uint8_t>(def, CG_FIELD_KNIFE_ON_LEFT_TAG, leftTag ? 1 : 0);
    // The knife may be held from 400 ms into a reload on. What counts is the time elapsed, which
    // is the length of the reload set below less the weapon time that is left.
    Poke<int32_t>(def, CG_FIELD_KNIFE_ATTACH_TIME, 400);
    def->reloadTime = 1500;
    def->reloadEmptyTime = 2000;
    Hold(w, 0);
    return w;
  }
  XModel* knifeArms_ = nullptr;
  XModel* knife_ = nullptr;
};

TEST_F(KnifeModelTest, TheHandHoldsTheKnifeWhileItsClipHasCartridgesOrLateInAReload) {
  struct Case {
    const char* what;
    bool knife;
    int clip;
    uint32_t state;
    int32_t weaponTime;  // left of the state
    bool held;
  };
  // The empty reload lasts 2000 ms; the knife is held after 400 ms of it.
  const Case cases[] = {
      {"cartridges in the clip", true, 5, WEAPON_READY, 0, true},
      {"an empty clip", true, 0, WEAPON_READY, 0, false},
      {"500 ms into the empty reload", true, 0, WEAPON_RELOADING, 1500, true},
      {"300 ms into the empty reload", true, 0, WEAPON_RELOADING, 1700, false},
      {"no knife to hold", false, 5, WEAPON_READY, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // CG_ShouldAttachKnifeModel is asked directly and no view model is built, so the rows test the
    // rule apart from the models.
    const uint32_t w = KnifeWeapon(("q7_vm_knife_hold_" + std::to_string(n++)).c_str(), false, c.knife);
    SetClip(c.clip);
    ps_->hands[0].weaponState = c.state;
    ps_->hands[0].weaponTime = c.weaponTime;
    EXPECT_EQ(CG_ShouldAttachKnifeModel(0, BG_GetWeaponDef(BG_GetWeaponIndex(w)), 0), c.held) << c.what;
  }
}

TEST_F(KnifeModelTest, TheHeldKnifeSitsOnTheTagItsFlagPicksAndLeavesWithTheCartridges) {
  struct Case {
    bool leftTag;
    const char* tag;
  };
  for (const Case c : {Case{false, "tag_knife_attach"}, Case{true, "tag_weapon_left"}}) {
    CG_FreeViewModels(0);
    KnifeWeapon(c.leftTag ? "q7_vm_knife_left" : "q7_vm_knife_attach", c.leftTag);
    SetClip(5);
    CG_UpdateViewModel(0);
    EXPECT_EQ(ModelNames(Right()), "q7_test_knife_hold_arms q7_test_gun q7_test_held_knife") << c.tag;
    EXPECT_STREQ(DObj_GetModelParentBoneName(Right(), 2), c.tag);
    // The weapon and the hands stay as they are and just the clip changes. The update has to
    // notice that the knife no longer belongs in the hand and register the view model again.
    SetClip(0);
    CG_UpdateViewModel(0);
    EXPECT_EQ(ModelNames(Right()), "q7_test_knife_hold_arms q7_test_gun") << "an empty clip lets the knife go";
  }
}

TEST_F(KnifeModelTest, AForceFlagOrAnEmpChangeAsksForOneRegistration) {
  struct Case {
    const char* what;
    void (*set)(CgViewModelInfo*, PlayerState*);
    bool changed;
  };
  // The rows run in order on one view model, as the last one can see a change just because the row
  // before set the jammed bit. The first proves that nothing is pending right after a
  // registration.
  const Case cases[] = {
      {"nothing", [](CgViewModelInfo*, PlayerState*) {}, false},
      {"the force flag", [](CgViewModelInfo* vm, PlayerState*) { vm->forceRebuild = 1; }, true},
      {"the pending flag", [](CgViewModelInfo* vm, PlayerState*) { vm->pendingRebuild = 1; }, true},
      {"EMP jammed", [](CgViewModelInfo*, PlayerState* ps) { ps->statusFlags |= PSF_EMP_JAMMED; }, true},
      {"no longer jammed", [](CgViewModelInfo*, PlayerState* ps) { ps->statusFlags &= ~PSF_EMP_JAMMED; }, true},
  };
  KnifeWeapon("q7_vm_knife_flags", false);
  SetClip(5);
  CG_UpdateViewModel(0);
  CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  for (const Case& c : cases) {
    c.set(vm, ps_);
    EXPECT_EQ(CG_ViewModelModelsChanged(0, 0), c.changed) << c.what;
    // The question uses up its own answer: the flags are cleared and the jammed state is
    // remembered, so one change leads to one registration and not to one in every frame.
    EXPECT_FALSE(CG_ViewModelModelsChanged(0, 0)) << c.what << ", asked again";
  }
}

TEST_F(ViewModelTest, ActionAnimationsAreIdleOnlyWhenNoneOfThemHasWeight) {
  const XAnim* anims[WEAPON_ANIM_COUNT] = {};
  anims[1] = anims_[1];
  for (const int a : {64, 39, 91, 49, 52}) anims[a] = TestBuildAnim({("vm_action_" + std::to_string(a)).c_str(), 1.0f});
  anims[3] = anims_[3];
  Hold(AddViewWeapon("q7_vm_actions_mp", arms_, anims), 0);
  CG_UpdateViewModel(0);
  EXPECT_TRUE(CG_ViewModelActionAnimsIdle(ps_, Right()->tree));
  for (const int a : {64, 39, 91, 49, 52, 3}) {
    // All weights are cleared first, because the animation of the row before would still have
    // weight and make the tree busy whatever this row sets. The fire animation 3 is the
    // counterexample: it plays, and the action animations still count as idle.
    XAnim_ClearGoalWeightsOfChildren(Right()->tree, 0, 0.0f);
    XAnim_SetGoalWeight(Right(), a, 1.0f, 0.0f, 1.0f, 0, 0, false);
    DObj_UpdateClientTree(Right(), 0.0f, false, 0);
    EXPECT_EQ(CG_ViewModelActionAnimsIdle(ps_, Right()->tree), a == 3) << a;
  }
}

TEST_F(ViewModelTest, TheCrosshairFlagsAndExplosionTypeSwitchOnNoBulletJoints) {
  WeaponBuilder b("q7_vm_crosshair_mp");
  b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), anims_);
  b.Pointer(CG_FIELD_ARMS_MODEL, arms_);
  // The bullet joint fields are left out of this weapon and just the crosshair ones are set. An
  // instance that shows all nine joints has had none hidden, so none of these fields is taken for
  // a joint setting.
  b.Byte(WEAPON_KEY_DIAGONAL_ARMS, 1).Byte(WEAPON_KEY_COLOR_BY_TARGET, 1).Byte(WEAPON_KEY_COOK_INDICATOR, 1);
  b.Int(WEAPON_KEY_EXPLOSION_TYPE, 4);
  b.Ammo("q7_vm_ammo", "q7_vm_clip");
  Hold(Add(b), 0);
  SetClip(5);
  CG_UpdateViewModel(0);
  CG_UpdateViewModelBulletJoints(0);
  EXPECT_EQ(ShownJoints(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The view looks along the view model's "tag_camera": arms whose camera tag is turned 30 degrees
// to the left of the weapon.
class WeaponCameraTagTest : public ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    cameraArms_ = TurnedCameraArms("q7_test_camera_arms", 30.0f);
    plainArms_ = Resident({"q7_test_plain_arms", {"tag_origin", "tag_weapon"}});
  }
  static XModel* TurnedCameraArms(const char* name, float yawDegrees) {
    // The model keeps raw pointers into these containers. They are static, so they outlive the
    // test, and deques, because adding an element at the end leaves the earlier ones where they
    // are.
    static std::deque<XModel> models;
    static std::deque<std::vector<uint32_t>> names;
    static std::deque<std::vector<int16_t>> quats;
    static std::deque<std::vector<float>> trans;
    static std::deque<std::vector<uint8_t>> parents;
    static std::deque<std::vector<XModelBaseMat>> base;
    XModel& m = models.emplace_back();
    m = XModel{};
    m.name = KeepName(name);
    auto& n = names.emplace_back();
    for (const char* bone : {"tag_origin", "tag_weapon", "tag_camera"}) n.push_back(TestString(bone));
    m.numBones = 3;
    m.numRootBones = 1;
    m.translationScale = 1.0f;
    m.boneNames = n.data();
    // A rotation about the vertical axis has the quaternion (0, 0, sin of half the angle, cos of
    // half the angle), so degrees are turned into half radians with pi / 360. For 30 degrees the
    // half is 15, and the stored values are 8480 and 31650 of 32767.
    const float half = yawDegrees * 3.14159265f / 360.0f;
    auto& q = quats.emplace_back(std::vector<int16_t>{0, 0, 0, 32767, 0, 0, static_cast<int16_t>(std::sin(half) * 32767.0f),
                                                      static_cast<int16_t>(std::cos(half) * 32767.0f)});
    // One of the three bones is the root, so these arrays describe the other two: two quaternions
    // of four numbers, two translations of three, all zero, and two parent entries. The base
    // matrices further down cover all three bones.
    auto& t = trans.emplace_back(std::vector<float>{0, 0, 0, 0, 0, 0});
    auto& p = parents.emplace_back(std::vector<uint8_t>{1, 2});
    auto& b = base.emplace_back(3);
    for (XModelBaseMat& mat : b) mat.quat[3] = 1.0f;
    m.baseQuats = q.data();
    m.baseTrans = t.data();
    m.parentList = p.data();
    m.baseMats = b.data();
    XAssetHeader header = &m;
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    return &m;
  }
  XModel* cameraArms_ = nullptr;
  XModel* plainArms_ = nullptr;
};

TEST_F(WeaponCameraTagTest, TheViewTurnsWithTheCameraTagOnlyInFirstPersonOnFoot) {
  struct Case {
    const char* what;
    bool cameraTag;
    int32_t eFlags;
    int pmType;
    float yaw;
  };
  const Case cases[] = {
      {"first person on foot", true, 0, 0, 40.0f},
      {"arms without the tag", false, 0, 0, 10.0f},
      {"on a turret", true, 0x800, 0, 10.0f},
      {"movement type 5", true, 0, 5, 10.0f},
  };
  int n = 0;
  for (const Case& c : cases) {
    CG_FreeViewModels(0);
    Hold(AddViewWeapon(("q7_vm_camera_" + std::to_string(n++)).c_str(), c.cameraTag ? cameraArms_ : plainArms_, anims_), 0);
    // The flags are cleared while the view model is built and set after it, so each row has its
    // hands and differs in the camera step alone.
    ps_->eFlags = 0;
    ps_->pm_type = 0;
    CG_UpdateViewModel(0);
    ps_->eFlags = c.eFlags;
    ps_->pm_type = c.pmType;
    CgViewState* view = CG_GetViewState(0);
    const float angles[3] = {0.0f, 10.0f, 0.0f};
    std::memcpy(view->angles, angles, sizeof(angles));
    Math_AnglesToAxis(view->angles, view->axis);
    CG_UpdateWeaponCameraTag(0);
    // The view starts at a yaw of 10 and the tag adds its 30. The stored quaternion is cut to
    // 16-bit whole numbers, so the turn is not exactly 30 and the comparison allows 0.05 degrees.
    EXPECT_NEAR(view->angles[1], c.yaw, 0.05f) << c.what;
    EXPECT_NEAR(view->angles[0], 0.0f, 0.05f) << c.what;
    float axis[3][3];
    Math_AnglesToAxis(view->angles, axis);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(view->axis[0][i], axis[0][i], 1e-4f) << c.what << ": the axis follows";
  }
  ps_->eFlags = 0;
  ps_->pm_type = 0;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, TheOffhandWeaponsRideOnTheElbowsUnlessTheyAreTheWeaponShown) {
  static XModel* frag[2];
  static XModel* smoke[2];
  // The arrays are static because the weapons are given pointers to them. Both entries name the
  // same model, so either one gives the offhand's model.
  frag[0] = frag[1] = Resident({"q7_test_frag_vm", {"tag_frag"}});
  smoke[0] = smoke[1] = Resident({"q7_test_smoke_vm", {"tag_smoke"}});
  static XModel* none[2] = {};
  XModel* arms = Resident({"q7_test_elbow_arms", {"tag_origin", "tag_weapon", "j_elbow_ri", "j_elbow_le"}});
  const uint32_t fragWeapon = AddViewWeapon("q7_vm_frag_mp", arms_, anims_, 8, 4, true, frag);
  const uint32_t smokeWeapon = AddViewWeapon("q7_vm_smoke_mp", arms_, anims_, 8, 4, true, smoke);
  const uint32_t bare = AddViewWeapon("q7_vm_bare_mp", arms_, anims_, 8, 4, true, none);
  struct Case {
    const char* what;
    uint32_t lethal, tactical;
    const char* models;
    std::vector<std::string> bones;  // of the models after the gun
  };
  const Case cases[] = {
      {"both offhands", fragWeapon, smokeWeapon, "q7_test_elbow_arms q7_test_gun q7_test_frag_vm q7_test_smoke_vm",
       {"j_elbow_ri", "j_elbow_le"}},
      {"the lethal is the weapon shown", weapon_, smokeWeapon, "q7_test_elbow_arms q7_test_gun q7_test_smoke_vm",
       {"j_elbow_le"}},
      {"a tactical without a view model", fragWeapon, bare, "q7_test_elbow_arms q7_test_gun q7_test_frag_vm", {"j_elbow_ri"}},
      {"no offhands", 0, 0, "q7_test_elbow_arms q7_test_gun", {}},
  };
  for (const Case& c : cases) {
    ps_->offHandPrimary = c.lethal;
    ps_->offHandSecondary = c.tactical;
    // The weapon is registered directly with arms that have elbow bones; the weapon's own arms
    // have none. The offhands are set before the call, since the models are put together in it.
    CG_RegisterWeapon(0, ps_, weapon_, arms, 0, nullptr, false, true);
    EXPECT_EQ(ModelNames(Right()), c.models) << c.what;
    std::vector<std::string> bones;
    // Models 0 and 1 are the arms and the gun, so the offhands begin at 2. The lethal comes first,
    // on the right elbow, and the tactical follows on the left one; an offhand left out leaves no
    // gap in the order.
    for (int m = 2; m < DObj_GetNumModels(Right()); m++) bones.push_back(DObj_GetModelParentBoneName(Right(), m));
    EXPECT_EQ(bones, c.bones) << c.what;
  }
  ps_->offHandPrimary = ps_->offHandSecondary = 0;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, AnArmlessGrenadeThrownPastItsFireDelayHasNoViewModel) {
  struct Case {
    const char* what;
    int32_t fireDelay;
    uint32_t state;
    int32_t weaponTime;
    bool missing;
  };
  // The throw takes 100 ms.
  const Case cases[] = {
      {"thrown, its time run out", 50, 6, 0, true},
      {"thrown, time still left", 50, 6, 30, false},
      {"the held state 21", 50, 21, 0, true},
      {"ready", 50, 0, 0, false},
      {"a delay as long as the throw", 100, 6, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // No arms model is given to this weapon, which is what the rule is about. The state and the
    // time are set before the update because it decides there whether a view model is missing.
    WeaponBuilder b(("q7_vm_grenade_" + std::to_string(n++)).c_str());
    b.Pointer(offsetof(WeaponDef, gunModels), guns_).Pointer(offsetof(WeaponDef, anims), anims_);
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_GRENADE);
    b.Int(offsetof(WeaponDef, fireTime), 100).Int(offsetof(WeaponDef, fireDelay), c.fireDelay);
    b.Ammo("q7_vm_frag_ammo", "q7_vm_frag_clip");
    Hold(Add(b), 0);
    ps_->hands[0].weaponState = c.state;
    ps_->hands[0].weaponTime = c.weaponTime;
    CG_UpdateViewModel(0);
    EXPECT_EQ(CG_GetViewModelInfo(0)->missing != 0, c.missing) << c.what;
  }
  ps_->hands[0] = {};
}

}  // namespace

namespace {

TEST_F(ViewModelTest, TheHandsVanishWithThePlayersModel) {
  struct Case {
    const char* what;
    int32_t eFlags;
    bool hidden;
  };
  // The vanishing flicker began long ago: it has ended hidden.
  const Case cases[] = {
      {"vanished", CG_EF_VANISH, true},
      {"not vanishing", 0, false},
  };
  ClientEntity* own = CG_GetClientEntity(0, ps_->clientNum);
  for (const Case& c : cases) {
    CG_FreeViewModels(0);
    // The first update runs without the flag and builds a visible instance; the second one then
    // has to hide that same weapon, not merely build it hidden.
    ps_->eFlags = 0;
    CG_UpdateViewModel(0);
    own->flickerState = c.eFlags ? (CG_FLICKER_VANISHING | CG_FLICKER_RUNNING) : 0;
    // A start 1,000,000 ms back puts the flicker far past its end, so the result does not depend
    // on how fast the test runs.
    own->flickerStart = static_cast<int32_t>(Sys_GetTimeMs()) - 1000000;
    ps_->eFlags = c.eFlags;
    CG_UpdateViewModel(0);
    EXPECT_EQ((Right()->flags & CG_HIDDEN_MODEL_BIT) != 0, c.hidden) << c.what;
  }
  ps_->eFlags = 0;
  own->flickerState = 0;
}

TEST_F(ViewModelTest, ADeadPlayersWeaponLeavesItsAlternateMode) {
  struct Case {
    const char* what;
    int pmType;
    bool alt;
    uint32_t selectedAlternate;  // afterwards
  };
  const Case cases[] = {
      {"dead in the alternate mode", 7, true, 0},
      {"dead in the normal mode", 7, false, 1},
      {"alive in the alternate mode", 0, true, 1},
  };
  CG_GetClientInfo(0, ps_->clientNum)->valid = 1;
  SetClip(5);
  CG_UpdateViewModel(0);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (const Case& c : cases) {
    // The selection is set to the alternate mode at the start of each row, as a row that resets it
    // would hide the effect in the next. It must fall back to 0 when the player is both dead and
    // in the alternate mode; either condition alone leaves it.
    cg->weaponSelect = weapon_;
    cg->weaponSelectAlternate = 1;
    ps_->pm_type = c.pmType;
    ps_->weapFlags = c.alt ? WEAPFLAG_ALT_MODE : 0;
    CG_UpdateViewModelHands(0);
    EXPECT_EQ(cg->weaponSelectAlternate, c.selectedAlternate) << c.what;
  }
  ps_->pm_type = 0;
  ps_->weapFlags = 0;
  CG_GetClientInfo(0, ps_->clientNum)->valid = 0;
}

}  // namespace

namespace {

// The gun of the view model wears the camouflage of the weapon value; the emblem number names a
// row of the emblem table, looked at only when the table has it.
class ViewModelMaterialTest : public ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    G_SetCamoMaterialRegistrar(FindMaterial);
    // Names are looked up first to last: an earlier test's materials must not answer.
    materials_.clear();
    whole_ = MakeMaterial("mtl_camo_whole");
  }
  void TearDown() override {
    // The registrar is a function of this fixture and looks into its list, so it is taken out
    // again before the next test, and the profile setting goes back to hidden.
    G_SetCamoMaterialRegistrar(nullptr);
    GamerProfile_Get(CL_GetLocalClientControllerIndex(0))->displayWeaponEmblems = 0;
    ViewModelTest::TearDown();
  }
  static Material* MakeMaterial(const char* name) {
    // The materials are kept in a static deque, so their addresses hold while more are made. The
    // list beside it is what the lookup walks, and clearing that list hides the old ones without
    // destroying them.
    static std::deque<Material> store;
    Material& m = store.emplace_back();
    std::memset(&m, 0, sizeof(m));
    m.info.name = KeepName(name);
    materials_.push_back(&m);
    return &m;
  }
  static Material* FindMaterial(const char* name) {
    for (Material* m : materials_) {
      if (std::string(m->info.name) == name) return m;
    }
    return nullptr;
  }
  // A gun with one surface of each material.
  XModel* GunOf(const char* name, std::vector<Material*> list) {
    static std::deque<std::vector<Material*>> lists;
    XModel* m = Resident({name, {"tag_gun"}});
    // The model points into the vector kept in the deque, and the counts are taken from that same
    // vector, because the argument has been moved from and is no longer a source for its size.
    m->materials = lists.emplace_back(std::move(list)).data();
    m->materialCount = static_cast<uint8_t>(lists.back().size());
    m->lods[0].numsurfs = static_cast<uint16_t>(lists.back().size());
    m->lods[0].surfIndex = 0;
    return m;
  }
  static Material* Replacement(const DObj* dobj, const Material* base) {
    // The instance carries its replaced materials as a linked list. Null means the base material
    // is not in the list and is drawn as it is.
    for (const DObjMaterialOverride* o = dobj->materialOverrides; o; o = o->next) {
      if (o->baseMaterial == base) return o->replacement;
    }
    return nullptr;
  }
  static inline std::vector<Material*> materials_;
  Material* whole_ = nullptr;
};

TEST_F(ViewModelMaterialTest, TheGunWearsTheCamouflageOfTheWeaponValue) {
  // The material's name is in column 8: empty in row 0 and "mtl_camo_whole" in row 1. The table
  // must be registered before G_LoadCamoTable reads it.
  TestRegisterStringTable(G_CAMO_TABLE_FILE, "0,a,b,c,d,e,f,g,,i,\n1,a,b,c,d,e,f,g,mtl_camo_whole,i,\n");
  G_LoadCamoTable(true);
  Material* body = MakeMaterial("mc/vm_body_camo");
  Material* sight = MakeMaterial("mc/vm_sight");
  static XModel* guns[2];
  // The sight comes first on the gun and the body second, so replacing the first material whatever
  // its name would fail the test.
  guns[0] = guns[1] = GunOf("q7_test_camo_gun", {sight, body});
  const uint32_t rifle = AddViewWeapon("q7_vm_camo_mp", arms_, anims_, 8, 4, true, guns);
  struct Case {
    const char* what;
    uint32_t weapon;
    Material* bodyBecomes;
  };
  // The camouflage number is part of the weapon value, starting at bit 9, so 1 shifted by 9 is the
  // same rifle with camouflage 1.
  const Case cases[] = {
      {"camouflage 1", rifle | (1u << 9), whole_},
      {"no camouflage", rifle, nullptr},
  };
  for (const Case& c : cases) {
    CG_FreeViewModels(0);
    Hold(c.weapon, 0);
    CG_UpdateViewModel(0);
    ASSERT_NE(Right(), nullptr) << c.what;
    EXPECT_EQ(Replacement(Right(), body), c.bodyBecomes) << c.what;
    EXPECT_EQ(Replacement(Right(), sight), nullptr) << c.what << ": only the camouflage materials";
  }
}

TEST_F(ViewModelMaterialTest, AnEmblemNumberNamesOnlyARowTheTableHas) {
  std::string csv;
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 17; col++) {
      csv += col ? "," : "";
      // Row 1 gets an empty cell and the other two a name that ends in their row number. The
      // remaining columns hold the row number, so reading the wrong column gives no material name.
      if (col == CG_WEAPON_EMBLEM_COLUMN) csv += row == 1 ? "" : "mtl_emblem_" + std::to_string(row);
      else csv += std::to_string(row);
    }
    csv += "\n";
  }
  TestRegisterStringTable(CG_WEAPON_EMBLEM_TABLE, csv);
  for (const char* name : {"mtl_emblem_0", "mtl_emblem_2"}) {
    XAssetHeader header = MakeMaterial(name);
    DB_AddXAsset(ASSET_TYPE_MATERIAL, &header);
  }
  struct Case {
    const char* what;
    bool shown;
    uint32_t emblem;
    const char* material;  // null: none
  };
  // Emblem numbers start at 1, because 0 means none: number n stands for row n - 1. With three
  // rows, 3 is the last valid number, 4 is just past the end, and 127 is far beyond it.
  const Case cases[] = {
      {"the first row", true, 1, "mtl_emblem_0"},
      {"the last row", true, 3, "mtl_emblem_2"},
      {"an empty cell", true, 2, nullptr},
      {"past the table", true, 4, nullptr},
      {"far past the table", true, 127, nullptr},
      {"none", true, 0, nullptr},
      {"hidden by the profile", false, 1, nullptr},
  };
  for (const Case& c : cases) {
    GamerProfile_Get(CL_GetLocalClientControllerIndex(0))->displayWeaponEmblems = c.shown ? 1 : 0;
    const Material* m = CG_GetWeaponEmblemMaterial(0, c.emblem);
    if (!c.material) {
      EXPECT_EQ(m, nullptr) << c.what;
    } else {
      ASSERT_NE(m, nullptr) << c.what;
      EXPECT_STREQ(R_GetMaterialName(m), c.material) << c.what;
    }
  }
}

}  // namespace

namespace {

TEST_F(ViewModelTest, AReloadPastItsAimBlockTimeKeepsTheSightsDown) {
  const XAnim* adsAnims[WEAPON_ANIM_COUNT] = {};
  adsAnims[1] = anims_[1];
  adsAnims[CG_VM_ANIM_ADS_UP] = TestBuildAnim({"vm_block_ads_up", 0.25f});
  adsAnims[CG_VM_ANIM_ADS_DOWN] = TestBuildAnim({"vm_block_ads_down", 0.25f});
  const uint32_t sighted = AddViewWeapon("q7_vm_block_mp", arms_, adsAnims);
  WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(sighted));
  def->hasAds = 1;
  const int32_t blockTime = 200;
  std::memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_ADS_RELOAD_END_MARGIN, &blockTime, sizeof(blockTime));
  Hold(sighted, 0);
  CG_UpdateViewModel(0);
  struct Case {
    const char* what;
    uint32_t state;
    int32_t weaponTime;  // left of the state
    int slot;            // the aim-in sound: the player aims
  };
  // A reload with more than the 200 ms margin left keeps the weapon down: at 500 no sound plays.
  // With 150 left the player may aim again and the raise sounds. The 500 of the other states has
  // no such effect, so the rule belongs to reloading.
  const Case cases[] = {
      {"ready", WEAPON_READY, 500, 71},
      {"reloading, past the block time", WEAPON_RELOADING, 500, 0},
      {"reloading, within the block time", WEAPON_RELOADING, 150, 71},
      {"another state", WEAPON_RECHAMBERING, 500, 71},
  };
  for (const Case& c : cases) {
    // The aim-in sound plays once per aim, so the mark is cleared for each row. Otherwise a silent
    // row could be silent because the row before had already played it.
    CG_GetViewModelInfo(0)->adsSoundPlayed = 0;
    ps_->hands[0].weaponState = c.state;
    ps_->hands[0].weaponTime = c.weaponTime;
    ps_->moveFlags = 0x10u;
    ps_->adsFraction = 0.1f;
    EXPECT_EQ(CG_UpdateViewModelAdsSounds(0, ps_, 0), c.slot) << c.what;
  }
  ps_->hands[0] = {};
  ps_->moveFlags = 0;
  ps_->adsFraction = 0.0f;
}

}  // namespace

namespace {

TEST_F(ViewModelTest, AFollowedPlayerStandingStillBetweenSnapshotsPlaysNoMovement) {
  const XAnim* moveAnims[WEAPON_ANIM_COUNT] = {};
  moveAnims[1] = anims_[1];
  for (int a : {163, 164, 165, 166}) moveAnims[a] = TestBuildAnim({"vm_follow_move", 1.0f, true});
  Hold(AddViewWeapon("q7_vm_follow_mp", arms_, moveAnims), 0);
  CG_UpdateViewModel(0);
  ps_->moveFlags = 0x1;
  ps_->velocity[0] = 27.5f;
  struct Case {
    const char* what;
    uint32_t status;
    bool next;
    float nextX;  // the next snapshot's origin; the current one stands at 0
    bool allowed;
  };
  // The velocity is high enough for movement in all rows. For a followed player the two snapshots
  // decide as well: the same origin in both means standing still. Without a next snapshot there is
  // nothing to compare, and the velocity stands; for the own player the snapshots are not
  // consulted.
  const Case cases[] = {
      {"followed, both snapshots at one place", 0x4000, true, 0.0f, false},
      {"followed, moved between them", 0x4000, true, 1.0f, true},
      {"followed, no next snapshot", 0x4000, false, 0.0f, true},
      {"the own player", 0, true, 0.0f, true},
  };
  ClientGameGlobals& cgs = cgameGlob[0];
  for (const Case& c : cases) {
    ps_->statusFlags = c.status;
    cgs.snapshots[0].ps.origin[0] = 0.0f;
    cgs.snapshots[1].ps.origin[0] = c.nextX;
    cgs.nextSnapshot = c.next ? &cgs.snapshots[1] : nullptr;
    EXPECT_EQ(CG_ViewModelMoveAnimsAllowed(0, ps_, 0), c.allowed) << c.what;
  }
  ps_->statusFlags = 0;
  cgs.nextSnapshot = nullptr;
}

TEST_F(ViewModelTest, AViewDiscontinuityStopsTheRunningAnimation112AtOnce) {
  const XAnim* anims[WEAPON_ANIM_COUNT] = {};
  anims[1] = anims_[1];
  anims[112] = TestBuildAnim({"vm_112", 2.0f});
  Hold(AddViewWeapon("q7_vm_112_mp", arms_, anims), 0);
  struct Case {
    uint8_t teleported;
    float weight;  // 112's goal weight afterwards
  };
  for (const Case c : {Case{1, 0.0f}, Case{0, 1.0f}}) {
    CG_FreeViewModels(0);
    CG_UpdateViewModel(0);
    XAnim_ClearGoalWeightsOfChildren(Right()->tree, 0, 0.0f);
    XAnim_SetGoalWeight(Right(), 112, 1.0f, 0.0f, 1.0f, 0, 0, false);
    // This time the step is 0.1 s long, so animation 112 is really running when the discontinuity
    // arrives, and it is far from the end of its 2 s.
    DObj_UpdateClientTree(Right(), 0.1f, false, 0);
    cgameGlob[0].localPlayerTeleported = c.teleported;
    ps_->hands[0].weapAnim = 0;
    // The last word differs from the current one, so the update sees a new animation word in both
    // rows. Just the teleport flag decides whether 112 is stopped or plays on.
    CG_GetViewModelInfo(0)->hands[0].lastAnimWord = 5;
    CG_UpdateViewModelAnimation(0, ps_, 0);
    EXPECT_FLOAT_EQ(XAnim_GetGoalWeight(Right()->tree, 112), c.weight) << int(c.teleported);
  }
  cgameGlob[0].localPlayerTeleported = 0;
}

}  // namespace
