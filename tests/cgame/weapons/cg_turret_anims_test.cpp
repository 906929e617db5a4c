// A turret's animation tree: a root over its weapon's animations 1, 3 and 4 ("void" for one the
// weapon lacks), built again for another weapon, and the animation the turret's state plays.

#include "cgame/weapons/cg_turret_anims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/entities/cg_entity_fixture.h"
#include "cgame/entities/cg_scene_entities.h"
#include "core/text/com_helpers.h"
#include "support/anim_test_assets.h"

namespace {

// Joins the weapon table fixture with the entity fixture. Both bases have an Add, one for weapons
// and one for entities, so calls name the base they mean. A test gives the turret entity a weapon,
// sets its model, which builds the animation tree, and then reads the tree back.
class TurretAnimTest : public WeaponTableTest, protected q7test::EntityPassFixture {
 protected:
  static constexpr int kTurret = 240;
  void SetUp() override {
    WeaponTableTest::SetUp();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    CG_ResetTurretAnims();
    model_ = TestBuildModel({"q7_turret_model", {"tag_origin", "tag_aim"}});
  }
  void TearDown() override {
    // The model goes first, so that the turret's object does not still hold a tree when the turret
    // animations are reset.
    CG_SetEntityModel(0, kTurret, ET_TURRET, nullptr, nullptr);
    CG_ResetTurretAnims();
    WeaponTableTest::TearDown();
  }
  // The weapon with these animations in its slots 1, 3 and 4 (null: none).
  uint32_t Turret(const char* name, const std::vector<const char*>& anims) {
    WeaponBuilder b(name);
    // Entry i of anims goes to slots[i]. A null entry or a short list leaves slots empty; more
    // than three entries would read past this array.
    const int slots[] = {1, 3, 4};
    for (size_t i = 0; i < anims.size(); i++) {
      if (anims[i]) b.Anim(slots[i], TestRegisterAnim({anims[i]}));
    }
    return WeaponTableTest::Add(b);
  }
  // Starts at 1 because index 0 is the root, so a tree of size 4 gives three names.
  static std::vector<std::string> Leaves(const XAnimSet* anims) {
    std::vector<std::string> out;
    for (int i = 1; i < XAnim_GetSize(anims); i++) out.push_back(XAnim_GetAnimName(anims, i));
    return out;
  }
  XModel* model_ = nullptr;
};

TEST_F(TurretAnimTest, ATurretsTreeIsARootOverItsWeaponsAnimationsOneThreeAndFour) {
  // Must be registered before a tree is built, or the missing animations get empty names instead,
  // as the next test shows.
  TestRegisterAnim({"void"});
  const uint32_t full = Turret("q7_turret_full", {"t_idle", "t_fire", "t_alt"});
  const uint32_t idleOnly = Turret("q7_turret_idle", {"i_idle", nullptr, nullptr});
  struct Case {
    const char* name;
    uint32_t weapon;
    std::vector<std::string> leaves;
  };
  // The order matters: the cases share one turret, so each must replace the tree the case before
  // it left behind.
  const Case cases[] = {
      {"all three animations", full, {"t_idle", "t_fire", "t_alt"}},
      {"another weapon: built again, void where it has none", idleOnly, {"i_idle", "void", "void"}},
      {"back to the first weapon", full, {"t_idle", "t_fire", "t_alt"}},
      {"a weapon index the table lacks reads as the empty weapon", 200, {"void", "void", "void"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CG_SetEntityModel(0, kTurret, ET_TURRET, nullptr, nullptr);
    // The weapon has to be in place before the model is set, since setting the model is what
    // chooses the tree's animations.
    EntityPassFixture::Add(kTurret, ET_TURRET).es().weapon = c.weapon;
    DObj* dobj = CG_SetEntityModel(0, kTurret, ET_TURRET, model_, nullptr);
    ASSERT_NE(dobj, nullptr);
    ASSERT_NE(DObj_GetTree(dobj), nullptr);
    // The object must play the same animation set that the turret code hands out, not merely an
    // equal one.
    EXPECT_EQ(XAnim_GetAnims(DObj_GetTree(dobj)), CG_GetTurretAnims(0, kTurret));
    EXPECT_EQ(Leaves(CG_GetTurretAnims(0, kTurret)), c.leaves);
  }
}

// The tree keeps all three children even when two are nameless, so b_fire stays at index 2.
TEST_F(TurretAnimTest, ATurretWithoutAVoidAnimationLeavesTheMissingOnesEmpty) {
  EntityPassFixture::Add(kTurret, ET_TURRET).es().weapon = Turret("q7_turret_bare", {nullptr, "b_fire", nullptr});
  ASSERT_NE(CG_SetEntityModel(0, kTurret, ET_TURRET, model_, nullptr), nullptr);
  EXPECT_EQ(Leaves(CG_GetTurretAnims(0, kTurret)), (std::vector<std::string>{"", "b_fire", ""}));
}

// Tree children 1, 2 and 3 stand for weapon slots 1, 3 and 4. For the local player the alternate
// is child 3, and without a slot 4 animation child 1 plays on. For anyone else the alternate is
// child 2, so a missing slot 4 changes nothing.
TEST_F(TurretAnimTest, TheTurretPlaysItsAlternateAnimationOnlyWhenItsWeaponHasOne) {
  const uint32_t full = Turret("q7_turret_full", {"t_idle", "t_fire", "t_alt"});
  const uint32_t noFourth = Turret("q7_turret_three", {"h_idle", "h_fire", nullptr});
  struct Case {
    const char* name;
    uint32_t weapon;
    bool localPlayerOn, alternate;
    int played;  // the tree's animation given weight 1
  };
  const Case cases[] = {
      {"the local player on it", full, true, false, 1},
      {"the local player on it, alternate", full, true, true, 3},
      {"the local player on it, alternate, no fourth animation", noFourth, true, true, 1},
      {"someone else on it", full, false, false, 1},
      {"someone else on it, alternate", full, false, true, 2},
      {"someone else on it, alternate, no fourth animation", noFourth, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CG_SetEntityModel(0, kTurret, ET_TURRET, nullptr, nullptr);
    auto e = EntityPassFixture::Add(kTurret, ET_TURRET).Flags(c.alternate ? CG_EF_TURRET_ALT_ANIM : 0);
    e.es().weapon = c.weapon;
    // The player state must both name the turret and carry the flag; the two are set and cleared
    // together.
    ps_->usedEntityNum = c.localPlayerOn ? kTurret : CG_ENTITY_NONE;
    ps_->eFlags = c.localPlayerOn ? 0x800 : 0;
    DObj* dobj = CG_SetEntityModel(0, kTurret, ET_TURRET, model_, nullptr);
    ASSERT_NE(dobj, nullptr);
    CG_UpdateTurretState(0, dobj, &Cent(kTurret));
    // Checks every child, so a case also fails if a second animation keeps any weight.
    for (int anim = 1; anim <= CG_TURRET_ANIM_CHILDREN; anim++) {
      EXPECT_EQ(XAnim_GetGoalWeight(DObj_GetTree(dobj), anim), anim == c.played ? 1.0f : 0.0f) << "animation " << anim;
    }
  }
}

}  // namespace
