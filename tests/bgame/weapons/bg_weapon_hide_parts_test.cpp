// A weapon's hidden parts on a model instance: its hide tags, the part rules of its
// attachments and flags, the attachments' own lists, the bipod, and the models they reach.

#include "bgame/weapons/bg_weapon_hide_parts.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "support/anim_test_assets.h"

namespace {

// Every bone hangs from bone 0 except the folded bipod, which hangs from its mount.
const std::vector<const char*> kGunBones = {
    "tag_weapon",        "tag_rail_top",     "tag_rail_top_2",        "tag_iron_sight_front", "tag_iron_sight_rear",
    "tag_rail_side",     "tag_rail_side_cover", "tag_rail_bottom",    "tag_rail_bottom_cover", "tag_handguard",
    "tag_handguard_2",   "tag_underbarrel_mount", "tag_muzzle_device", "tag_mag_second",       "tag_mag_second_2",
    "tag_bipod_deployed", "tag_bipod_mount",  "tag_bipod_folded",      "tag_scope",            "tag_extra"};

// Gives each test one gun model with the bones listed above and lets it create instances of that
// model for a fixed entity. The rules under test set bits on the instance, and Hidden turns those
// bits back into bone names, so expectations can be written as sets of names.
class WeaponHidePartsTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    gun_ = TestBuildModel({"hp_gun", kGunBones});
    // There is one entry for each bone except the root, holding how far back its parent lies. Bone
    // b with distance b hangs from bone 0.
    parents_.assign(kGunBones.size() - 1, 0);
    for (size_t b = 1; b < kGunBones.size(); b++) parents_[b - 1] = static_cast<uint8_t>(b);
    const size_t folded = Index("tag_bipod_folded");
    // The folded bipod is bone 17 and its mount is bone 16, so the distance becomes 1. The row
    // with the hidden mount depends on this parent link.
    parents_[folded - 1] = static_cast<uint8_t>(folded - Index("tag_bipod_mount"));
    // The model keeps a pointer into the vector, so parents_ must not be resized from here on.
    gun_->parentList = parents_.data();
  }
  void TearDown() override {
    // The instance goes before the base class tears down, as the next test creates its own under
    // the same entity number.
    Com_ClientDObjFree(kEntity);
    WeaponTableTest::TearDown();
  }

  // Returns the bone's position in the list, or the list's size when the name is not there, so
  // callers that index with the result must pass a listed name.
  static size_t Index(const char* name) {
    for (size_t i = 0; i < kGunBones.size(); i++) {
      if (std::string(kGunBones[i]) == name) return i;
    }
    return kGunBones.size();
  }

  // Makes an array of exactly the wanted size with the names' string ids at the front and 0 in the
  // rest. There must be no more names than size. The returned pointer stays good for the whole
  // test because the fixture owns the list.
  const uint32_t* Tags(const std::vector<const char*>& names, size_t size) {
    auto& list = tagLists_.emplace_back(size, 0u);
    for (size_t i = 0; i < names.size(); i++) list[i] = SL_GetString(names[i], 0);
    return list.data();
  }

  // The weapon with a combination of these attachments (none: no combination).
  WeaponValue With(uint32_t index, const std::vector<const AttachmentDef*>& list) {
    // Without attachments the weapon value is just the index, with the combination bits left at 0.
    if (list.empty()) return index;
    // The counter gives each combination its own name within a test.
    const uint32_t combo = BG_AddAttachmentCombo(("hp_combo" + std::to_string(++combos_)).c_str(),
                                                 static_cast<int>(list.size()), list.data());
    // The combination number sits from bit 22 upwards, above the weapon index: combination 1 adds
    // 0x400000.
    return index | combo << 22;
  }

  // Names of the hidden bones of model `model` of the instance.
  static std::set<std::string> Hidden(const DObj* obj, int model) {
    std::set<std::string> out;
    // The hide bits of an instance run on from one model to the next. With 20 bones a model,
    // tag_scope, bone 18, is bit 18 in model 0 and bit 38 in model 1.
    const int base = model * static_cast<int>(kGunBones.size());
    for (size_t b = 0; b < kGunBones.size(); b++) {
      if (DObj_TestBone(obj->hidePartBits, base + static_cast<int>(b))) out.insert(kGunBones[b]);
    }
    return out;
  }

  // Frees the entity's earlier instance first, so every call hands back one with nothing hidden
  // yet. The entry array has room for two models, which is the most a caller may ask for.
  DObj* Instance(int models) {
    Com_ClientDObjFree(kEntity);
    DObjModelEntry entries[2] = {};
    for (int i = 0; i < models; i++) entries[i].model = gun_;
    return Com_ClientDObjCreate(entries, models, nullptr, kEntity);
  }

  static constexpr int kEntity = 6;
  XModel* gun_ = nullptr;
  // The model points into parents_ and weapon or attachment definitions point into tagLists_, so
  // both have to live as long as the fixture. A deque is used for the lists because adding one at
  // the end leaves the earlier ones in place.
  std::vector<uint8_t> parents_;
  std::deque<std::vector<uint32_t>> tagLists_;
  int combos_ = 0;
};

// Each row compares the complete set of hidden bones, so a bone hidden by mistake fails the row
// just as a missed one does.
TEST_F(WeaponHidePartsTest, RulesOfTheWeaponAndItsAttachments) {
  const uint32_t* scopeTag = Tags({"tag_scope"}, WEAPON_HIDE_TAG_COUNT);
  const uint32_t plain = Add(WeaponBuilder("q7_hp_plain_mp").Pointer(80, scopeTag));
  // This weapon has no hide tags of its own, which is why tag_scope is missing from its expected
  // set.
  const uint32_t quiet = Add(WeaponBuilder("q7_hp_quiet_mp").Byte(3513, 1).Byte(3544, 1));
  const uint32_t mount =
      Add(WeaponBuilder("q7_hp_mount_mp").Pointer(80, Tags({"tag_bipod_mount"}, WEAPON_HIDE_TAG_COUNT)));
  const uint32_t dual = Add(WeaponBuilder("q7_hp_dual_mp").Pointer(80, scopeTag).AltWeapon("q7_hp_plain_mp"));

  AttachmentBuilder& opticB = Keep(AttachmentBuilder("hp_optic", 0));
  AttachmentDef* optic = opticB.def();
  // The optic's lists work against the weapon's: it shows tag_scope, which the plain weapon hides,
  // and hides tag_extra. With the optic on, the expected set has tag_extra and no tag_scope, so
  // the attachment's lists must be applied after the weapon's.
  optic->hideTags = Tags({"tag_extra"}, WEAPON_ATTACHMENT_TAG_COUNT);
  optic->showTags = Tags({"tag_scope"}, WEAPON_ATTACHMENT_TAG_COUNT);
  AttachmentDef* rails = Keep(AttachmentBuilder("hp_rails", 2)).def();
  // Entries 1 and 2 stand for the side and bottom rails: their covers get hidden and the rails
  // stay visible. Entry 0, set on the launcher below, goes with the top rail and hides the iron
  // sights.
  rails->modelPartFlags[1] = rails->modelPartFlags[2] = 1;
  AttachmentDef* launcher = Keep(AttachmentBuilder("hp_gl", ATTACHMENT_TYPE_UNDERBARREL).WeaponClass(WEAPCLASS_GRENADE)).def();
  launcher->modelPartFlags[0] = 1;
  // Differs from the launcher above in two ways: it keeps the others in alternate mode, so the
  // handguard stays, and it has no part flags, so the top rail stays hidden and the iron sights
  // visible.
  AttachmentDef* keeper = Keep(AttachmentBuilder("hp_gl_keep", ATTACHMENT_TYPE_UNDERBARREL)
                                   .WeaponClass(WEAPCLASS_GRENADE)
                                   .KeepsOthersInAltMode())
                              .def();
  AttachmentDef* grip = Keep(AttachmentBuilder("hp_grip", ATTACHMENT_TYPE_UNDERBARREL)).def();

  using Names = std::set<std::string>;
  const Names plainHidden = {"tag_rail_top",     "tag_rail_top_2",   "tag_underbarrel_mount",
                             "tag_mag_second",   "tag_mag_second_2", "tag_bipod_folded", "tag_scope"};
  // A bipodState of 0 shows the deployed bipod and hides the folded one, and 1 does the reverse.
  // The names in before are hidden first, to tell a rule that shows a part from one that leaves it
  // alone.
  struct Row {
    const char* what;
    uint32_t weapon;
    std::vector<const AttachmentDef*> attachments;
    int bipodState;
    Names hidden;
    Names before = {};  // hidden by hand first
  };
  // In the quiet row both parts hidden beforehand become visible, so the rules also clear bits. In
  // the mount row the folded bipod keeps its bit because its parent is hidden. In the last row the
  // optic changes nothing: the iron sights stay and tag_extra is not hidden.
  const Row rows[] = {
      {"plain: no optic, no mount, one magazine, bipod deployed", plain, {}, 0, plainHidden},
      {"optic: iron sights go, its own lists last",
       plain,
       {optic},
       0,
       {"tag_iron_sight_front", "tag_iron_sight_rear", "tag_underbarrel_mount", "tag_mag_second", "tag_mag_second_2",
        "tag_bipod_folded", "tag_extra"}},
      {"rail part flags show the rails and hide their covers",
       plain,
       {rails},
       0,
       {"tag_rail_top", "tag_rail_top_2", "tag_rail_side_cover", "tag_rail_bottom_cover", "tag_underbarrel_mount",
        "tag_mag_second", "tag_mag_second_2", "tag_bipod_folded", "tag_scope"}},
      {"launcher mode with the optic flag hides the handguard",
       plain,
       {launcher},
       0,
       {"tag_iron_sight_front", "tag_iron_sight_rear", "tag_handguard", "tag_handguard_2", "tag_mag_second",
        "tag_mag_second_2", "tag_bipod_folded", "tag_scope"}},
      {"a launcher that keeps the others keeps the handguard",
       plain,
       {keeper},
       0,
       {"tag_rail_top", "tag_rail_top_2", "tag_mag_second", "tag_mag_second_2", "tag_bipod_folded", "tag_scope"}},
      {"a plain under-barrel attachment shows the mount",
       plain,
       {grip},
       0,
       {"tag_rail_top", "tag_rail_top_2", "tag_mag_second", "tag_mag_second_2", "tag_bipod_folded", "tag_scope"}},
      {"silenced, alternating reload, bipod folded",
       quiet,
       {},
       1,
       {"tag_rail_top", "tag_rail_top_2", "tag_underbarrel_mount", "tag_muzzle_device", "tag_bipod_deployed"},
       {"tag_bipod_folded", "tag_mag_second"}},
      {"a folded bipod under a hidden mount stays hidden",
       mount,
       {},
       1,
       {"tag_rail_top", "tag_rail_top_2", "tag_underbarrel_mount", "tag_mag_second", "tag_mag_second_2",
        "tag_bipod_deployed", "tag_bipod_mount", "tag_bipod_folded"},
       {"tag_bipod_folded"}},
      {"a weapon naming an alternate keeps only its list and the bipod",
       dual,
       {optic},
       0,
       {"tag_scope", "tag_bipod_folded"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh instance for each row keeps the bits of one row out of the next.
    DObj* obj = Instance(1);
    ASSERT_NE(obj, nullptr);
    for (const std::string& name : r.before) BG_SetTagHidden(obj, SL_GetString(name.c_str(), 0), 0, true);
    BG_SetWeaponHidePartBits(obj, With(r.weapon, r.attachments), 0, r.bipodState);
    EXPECT_EQ(Hidden(obj, 0), r.hidden);
  }
}

TEST_F(WeaponHidePartsTest, FromTheGivenModelOnAndShowingClearsEarlierHiding) {
  const uint32_t plain =
      Add(WeaponBuilder("q7_hp_plain_mp").Pointer(80, Tags({"tag_scope"}, WEAPON_HIDE_TAG_COUNT)));
  DObj* obj = Instance(2);
  ASSERT_NE(obj, nullptr);
  // The third argument is the first model to touch. Starting at 1 must leave model 0 without a
  // single hidden bone.
  BG_SetWeaponHidePartBits(obj, plain, 1, 0);
  EXPECT_TRUE(Hidden(obj, 0).empty());
  EXPECT_EQ(Hidden(obj, 1).count("tag_scope"), 1u);
  // The first model's iron sights, hidden by hand, are shown again by the rule from model 0.
  BG_SetTagHidden(obj, SL_GetString("tag_iron_sight_front", 0), 0, true);
  // Confirms that the bit set by hand is there and alone. Without this, its absence after the next
  // call would prove nothing.
  EXPECT_EQ(Hidden(obj, 0), (std::set<std::string>{"tag_iron_sight_front"}));
  // The plain weapon has no optic, so the rule for iron sights shows them and clears the bit,
  // while the weapon's own tag_scope is hidden in the same pass.
  BG_SetWeaponHidePartBits(obj, plain, 0, 0);
  EXPECT_EQ(Hidden(obj, 0).count("tag_iron_sight_front"), 0u);
  EXPECT_EQ(Hidden(obj, 0).count("tag_scope"), 1u);
  BG_SetWeaponHidePartBits(nullptr, plain, 0, 0);  // no instance: nothing
  BG_SetWeaponHidePartBits(obj, 0, 0, 0);          // no weapon: nothing
}

}  // namespace
