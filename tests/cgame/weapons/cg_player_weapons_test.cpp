// The weapons on a player's body as the shared player-model code receives them: world models
// with their camouflage, nothing while a model streams, one or two held weapons, and the left
// hand's target after the model that carries its tag.

#include "cgame/weapons/cg_player_weapons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_test_support.h"
#include "anim/skel_test_support.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_main.h"
#include "database/db_mark.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "game/g_weapon_name.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"

namespace {

// Builds the list of models attached to a player's body and checks the models, their parent tags
// and their replaced materials. Weapon registers a definition around a world model, Build puts the
// body in entry 0 and has the weapons appended after it, and TagOf turns an entry's parent bone
// back into text. A model counts as loaded only after Publish has handed it to the database, so
// tests work with the pointer Publish returns. This constant is both the size of the list and the
// limit given to the tested functions.
constexpr int kLimit = 32;

// Owns the storage that the registered weapons point to: models_ holds their world-model arrays
// and builders_ their definitions. Both must live as long as the weapon table refers to them.
class PlayerWeaponModelTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    // Cleared here and again in TearDown. The table refers to definitions owned by the fixture,
    // and entries left behind would point to freed memory.
    BG_ClearWeaponTable();
    G_SetCamoMaterialRegistrar(FindMaterial);
    // The list is static and still holds the materials of earlier tests. Emptying it makes a
    // lookup by name find only those of the current test.
    s_materials.clear();
    whole_ = MakeMaterial("mtl_camo_whole");
    target_ = Register("tag_ik_target", {"tag_ik_target"});
    // The accessor gives only const access, hence the cast. TearDown sets the pointer back to
    // null, since the model's database record does not outlast the test.
    const_cast<ClientGameStatic*>(CG_GetStatic())->ikTargetModel = target_;
  }
  void TearDown() override {
    G_SetCamoMaterialRegistrar(nullptr);
    const_cast<ClientGameStatic*>(CG_GetStatic())->ikTargetModel = nullptr;
    BG_ClearWeaponTable();
    AnimTest::TearDown();
  }
  static Material* MakeMaterial(const char* name) {
    // Deques, because adding at the end does not move existing elements. The returned pointers and
    // the name text behind info.name stay valid as more materials are made.
    static std::deque<Material> s_store;
    static std::deque<std::string> s_names;
    Material& m = s_store.emplace_back();
    std::memset(&m, 0, sizeof(m));
    m.info.name = s_names.emplace_back(name).c_str();
    s_materials.push_back(&m);
    return &m;
  }
  static Material* FindMaterial(const char* name) {
    for (Material* m : s_materials) {
      if (std::string(m->info.name) == name) return m;
    }
    return nullptr;
  }
  // A model of the named bones with one surface of each material; registered models are
  // resident once published, others are streaming.
  static XModel* Model(const char* name, const std::vector<const char*>& bones, std::vector<Material*> materials = {},
                       bool registered = true) {
    // Static for the same reason as the material store: a model keeps a bare pointer into its
    // list, which must neither move nor go away while the model is in use.
    static std::deque<std::vector<Material*>> s_lists;
    XModel* m = BuildChainModel({name, "b", static_cast<int>(bones.size())});
    // The chain builder names the bones itself. Those names are replaced with the string ids of
    // the requested tags, so that lookups by tag find them.
    for (size_t b = 0; b < bones.size(); b++) const_cast<uint32_t*>(m->boneNames)[b] = SL_GetString(bones[b], 0);
    std::vector<Material*>& list = s_lists.emplace_back(std::move(materials));
    m->materials = list.data();
    m->lods[0].numsurfs = static_cast<uint16_t>(list.size());
    m->lods[0].surfIndex = 0;
    // Publishing may hand back a different pointer from the one built, so callers must use the
    // returned model.
    if (registered) m = Publish(m);
    return m;
  }
  // The database's own record of the model, resident from now on.
  static XModel* Publish(XModel* m) {
    XAssetHeader header = m;
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    DB_PublishXModelResidency();
    return static_cast<XModel*>(header);
  }
  static XModel* Register(const char* name, const std::vector<const char*>& bones) { return Model(name, bones); }
  uint32_t Weapon(const char* name, XModel* model, uint8_t animType = 0) {
    // The definition points to this array and not to the model itself. A test can therefore swap
    // the model of a registered weapon by writing to models_, as the streaming test does. Both
    // entries hold the same model, so it does not matter which one is read.
    models_.push_back(std::make_unique<XModel*[]>(2));
    models_.back()[0] = models_.back()[1] = model;
    builders_.push_back(std::make_unique<WeaponBuilder>(name));
    builders_.back()->Pointer(offsetof(WeaponDef, worldModels), models_.back().get());
    builders_.back()->Byte(offsetof(WeaponDef, playerAnimType), animType);
    return BG_SetupWeaponDef(builders_.back()->def(), nullptr, true);
  }
  // The list after the player's body.
  int Build(CgPlayerModelInfo* info, uint32_t back = 0, int* backIndex = nullptr) {
    // Made on first use and kept for further builds in the same test. It carries the three tags
    // that the weapons in these tests hang on.
    if (!body_) body_ = Model("q7_pw_body", {"tag_weapon_right", "tag_weapon_left", "tag_stowed_back"});
    std::memset(list_, 0, sizeof(list_));
    list_[0].model = body_;
    // An index of -1 means that no such weapon was placed, so it must be set before each build.
    int primary = -1, backAt = -1, hip = -1;
    // The count passed in is 1 because the body already fills entry 0. The returned count includes
    // it, so a build that adds nothing returns 1.
    const int n = CG_BuildPlayerWeaponModels(0, list_, 1, kLimit, info, back, 0, 0, &primary, &backAt, &hip);
    if (backIndex) *backIndex = backAt;
    primary_ = primary;
    return n;
  }
  std::string TagOf(int i) const { return list_[i].parentBoneName ? SL_ConvertToString(list_[i].parentBoneName) : ""; }

  static inline std::vector<Material*> s_materials;
  Material* whole_ = nullptr;
  XModel* target_ = nullptr;
  XModel* body_ = nullptr;  // the database's records go with each test
  PlayerAttachedModel list_[kLimit] = {};
  int primary_ = -1;
  std::vector<std::unique_ptr<XModel*[]>> models_;
  std::vector<std::unique_ptr<WeaponBuilder>> builders_;
};

TEST_F(PlayerWeaponModelTest, CamouflageReplacesOnlyCamoMaterials) {
  // Counting from 0, column 8 names the material: empty in row 0, mtl_camo_whole in row 1.
  TestRegisterStringTable(G_CAMO_TABLE_FILE, "0,a,b,c,d,e,f,g,,i,\n1,a,b,c,d,e,f,g,mtl_camo_whole,i,\n");
  G_LoadCamoTable(true);
  Material* body = MakeMaterial("mc/rifle_body_camo");
  Material* plain = MakeMaterial("mc/rifle_sight");
  // The camo material comes second in the model, yet the checks expect it in the first replacement
  // entry. Skipped materials must leave no gap.
  const uint32_t camoRifle = Weapon("q7_pw_camo_mp", Model("q7_pw_camo", {"tag_weapon"}, {plain, body}));
  const uint32_t plainRifle = Weapon("q7_pw_plain_mp", Model("q7_pw_plain", {"tag_weapon"}, {plain}));
  // The camouflage number starts at bit 9 of a weapon value, above the weapon's index. Camouflage
  // 1 is therefore 512, which can be or-ed on without changing the index.
  const uint32_t camo1 = 1u << 9;
  struct Case {
    uint32_t weapon;
    Material* source;
    Material* replacement;
  };
  const Case cases[] = {
      {camoRifle | camo1, body, whole_},
      {plainRifle | camo1, nullptr, nullptr},  // no "_camo" material: nothing replaced
      {camoRifle, nullptr, nullptr},           // no camouflage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    // Filled with junk and not with zeros, so the null checks below pass only if the function
    // clears the unused entries itself.
    std::memset(list_, 0xcd, sizeof(list_));
    ASSERT_EQ(CG_AddWeaponModelsWithCamo(0, c.weapon, 7, 0, list_, kLimit), 1);
    // The 7 is just the bone id passed in; it has to come back as the parent.
    EXPECT_EQ(list_[0].parentBoneName, 7u);
    EXPECT_EQ(list_[0].replacedMaterials[0], c.source);
    EXPECT_EQ(list_[0].overrideMaterials[0], c.replacement);
    for (int i = 1; i < CG_CAMO_MATERIALS; i++) {
      EXPECT_EQ(list_[0].replacedMaterials[i], nullptr);
      EXPECT_EQ(list_[0].overrideMaterials[i], nullptr);
    }
    EXPECT_EQ(list_[0].replaceMaterials, 0) << "a whole-weapon camouflage, or none";
    EXPECT_EQ(list_[0].emblem, nullptr);
  }
}

TEST_F(PlayerWeaponModelTest, AStreamingModelDropsItsWeaponUntilItIsLoaded) {
  // The last argument keeps the model out of the database, so it counts as still streaming.
  XModel* streaming = Model("q7_pw_streaming", {"tag_weapon"}, {}, false);
  const uint32_t rifle = Weapon("q7_pw_stream_mp", streaming);
  CgPlayerModelInfo info{};
  info.primaryWeapon = rifle;
  EXPECT_EQ(Build(&info), 1) << "nothing added while it streams";
  EXPECT_EQ(primary_, -1);
  EXPECT_EQ(info.weaponMissing, 1) << "the shared code is told";
  // Loaded: the next build has it.
  models_.back()[0] = models_.back()[1] = Publish(streaming);
  // Reset by hand because the same record is used again. The 0 checked below then shows that the
  // second build did not report a missing weapon.
  info.weaponMissing = 0;
  EXPECT_EQ(Build(&info), 2);
  EXPECT_EQ(primary_, 1);
  EXPECT_EQ(info.weaponMissing, 0);
}

TEST_F(PlayerWeaponModelTest, DualWieldHoldsTwoUnlessTheAnimationHoldsOne) {
  XModel* pistol = Model("q7_pw_pistol", {"tag_weapon"});
  struct Case {
    uint8_t animType;
    uint8_t handItem;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {0, 0, {"tag_weapon_right", "tag_weapon_left"}},
      {19, 0, {"tag_weapon_right"}},
      {0, 1, {"tag_weapon_right"}},  // something else in the hands
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animType);
    CgPlayerModelInfo info{};
    // The animation type is part of the definition, so each case registers a weapon of its own,
    // with a running number to keep the names apart.
    info.primaryWeapon = Weapon(("q7_pw_akimbo" + std::to_string(n++) + "_mp").c_str(), pistol, c.animType);
    info.dualWield = 1;
    info.handItems[0] = c.handItem;
    const int count = Build(&info);
    std::vector<std::string> tags;
    // Starts at 1 to leave out the body.
    for (int i = 1; i < count; i++) tags.push_back(TagOf(i));
    EXPECT_EQ(tags, c.tags);
  }
}

TEST_F(PlayerWeaponModelTest, TheLeftHandTargetFollowsTheModelWithTheTag) {
  const uint32_t rifle = Weapon("q7_pw_rifle_mp", Model("q7_pw_rifle", {"tag_weapon", "tag_ik_loc_le"}));
  const uint32_t launcher = Weapon("q7_pw_back_mp", Model("q7_pw_back", {"tag_weapon"}));
  CgPlayerModelInfo info{};
  info.primaryWeapon = rifle;
  int back = -1;
  const int count = Build(&info, launcher, &back);
  // The body, the rifle, the left-hand target and the launcher make four. This is an assertion
  // because the lines below read the entries by index.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(primary_, 1);
  EXPECT_EQ(list_[2].model, target_);
  EXPECT_EQ(TagOf(2), "tag_ik_loc_le");
  EXPECT_EQ(list_[2].ignoreCollision, CG_ATTACHED_STOWED);
  EXPECT_EQ(back, 3) << "the back weapon moved up by one";
  EXPECT_EQ(TagOf(3), "tag_stowed_back");
  // A primary without any left-hand tag gets no target; nor does one that is also on the back.
  const uint32_t bare = Weapon("q7_pw_bare_mp", Model("q7_pw_bare", {"tag_weapon"}));
  info = {};
  info.primaryWeapon = bare;
  EXPECT_EQ(Build(&info), 2);
  info = {};
  info.primaryWeapon = rifle;
  // The body, the rifle in hand and the same rifle on the back make three; a target would make it
  // four.
  EXPECT_EQ(Build(&info, rifle), 3);
}

TEST_F(PlayerWeaponModelTest, AWeaponsHandTagFollowsItsModeAnimationAndHand) {
  XModel* model = Model("q7_pw_hand", {"tag_weapon"});
  const uint32_t leftThrow = Weapon("q7_pw_left_throw_mp", model, 7);
  const uint32_t plain = Weapon("q7_pw_plain_mp", model);
  // The mode is passed separately from the weapon, so the same two weapons serve as grenade and as
  // gun. Animation type 7 picks the left hand only for a grenade. For a gun either the left
  // argument or the character's leftHanded flag is enough, and the second row sets both to show
  // that a grenade ignores them.
  const struct {
    const char* what;
    int mode;
    uint32_t weapon;
    bool left, leftHanded;
    const char* tag;
  } cases[] = {
      {"a grenade thrown left-handed", WEAPTYPE_GRENADE, leftThrow, false, false, "tag_weapon_left"},
      {"another grenade, whatever the hand", WEAPTYPE_GRENADE, plain, true, true, "tag_inhand"},
      {"a gun", WEAPTYPE_BULLET, leftThrow, false, false, "tag_weapon_right"},
      {"a gun asked for the left hand", WEAPTYPE_BULLET, plain, true, false, "tag_weapon_left"},
      {"a left-handed character's gun", WEAPTYPE_BULLET, plain, false, true, "tag_weapon_left"},
  };
  for (const auto& c : cases) {
    CgPlayerModelInfo record{};
    record.leftHanded = c.leftHanded;
    EXPECT_STREQ(SL_ConvertToString(CG_GetWeaponHandTag(&record, c.mode, c.weapon, false, c.left)), c.tag) << c.what;
  }
}

}  // namespace
