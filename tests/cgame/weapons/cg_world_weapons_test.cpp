// The client game's weapons against the server's configstrings: a table of its own grows in
// the server's order, a listen server's table is never changed, a weapon or custom weapon at
// another index stops the match, and the custom-weapon texts expand from the configstrings.
// Items lying in the world show their weapon's world model, or a placeholder while it streams;
// a dropped gun shows its clip in its bullet joints and hides its scope parts.

#include "cgame/weapons/cg_world_weapons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/anim_test_support.h"
#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/skel_test_support.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scene_lists.h"
#include "cgame/cg_snapshot_feed.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "database/db_mark.h"
#include "database/db_registry.h"
#include "net/net_const_strings.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

// Plays the client game's side of the weapon table. Each test sends configstrings through the
// feed, as a server would, and then reads the shared weapon table or expects the error that ends
// the match.
class ClientWeaponTest : public WeaponTableTest {
 protected:
  // Clears the strings left by an earlier test, registers three weapons and two attachments, and
  // only then starts the table and hands it to the client game. The weapons are registered as
  // definitions but hold no index yet, so the order in which configstrings arrive decides their
  // numbers.
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    for (const char* name : {"q7_a_mp", "q7_b_mp", "q7_c_mp"}) Keep(WeaponBuilder(name)).Register();
    Keep(AttachmentBuilder("grip")).Register();
    Keep(AttachmentBuilder("scope")).Register();
    BG_InitWeaponTable(false);
    BG_SetWeaponTableOwner(BG_WEAPON_TABLE_OWNER_CLIENT_GAME);
  }
  // Gives up the client game's hold on the table before the base class tears down. A test that
  // changes the owner has to set it back first, so that this release names the current owner.
  void TearDown() override {
    BG_ReleaseWeaponTable(BG_WEAPON_TABLE_OWNER_CLIENT_GAME);
    WeaponTableTest::TearDown();
  }
  static std::string Name(uint32_t index) {
    char name[BG_WEAPON_NAME_SIZE];
    BG_GetWeaponBaseName(index, name, sizeof(name));
    return name;
  }
  // Takes an index within the weapon range and adds the start of that range, so tests can use the
  // same number here and when asking the table.
  void Weapon(int index, const std::string& name) { feed.Configstring(CG_CS_WEAPONS + index, name); }
  q7test::ClientFeed feed;
};

// The names arrive in another order than they were registered, b before a, so matching indices can
// come only from the configstrings. The second message for index 2 repeats a known weapon and must
// not add one.
TEST_F(ClientWeaponTest, AClientGamesOwnTableGrowsInTheServersOrder) {
  Weapon(1, "q7_b_mp");
  Weapon(2, "q7_a_mp");
  Weapon(2, "q7_a_mp");
  // The count includes entry 0, which no configstring here fills, so two weapons give 3.
  EXPECT_EQ(BG_GetNumWeapons(), 3u);
  EXPECT_EQ(Name(1), "q7_b_mp");
  EXPECT_EQ(Name(2), "q7_a_mp");
  // Index 5 is not the next free one, which would be a mismatch for a real name, but an empty text
  // is passed over before that matters.
  Weapon(5, "");
  EXPECT_EQ(BG_GetNumWeapons(), 3u) << "an empty weapon configstring names nothing";
}

// The weapon at index 1 is accepted first. Each case then breaks the agreement in its own way: a
// skipped index, a weapon already held under another index, and a name for which no definition was
// registered.
TEST_F(ClientWeaponTest, AWeaponTheClientHoldsElsewhereStopsTheMatch) {
  Weapon(1, "q7_a_mp");
  struct Case {
    int index;
    const char* name;
  } cases[] = {
      {3, "q7_b_mp"},  // index 2 never came: the client's next index is 2
      {2, "q7_a_mp"},  // already index 1
      {2, "q7_unknown_mp"},
  };
  for (const Case& c : cases) {
    Q7_EXPECT_COM_ERROR(Weapon(c.index, c.name), ERR_DROP,
                        (std::string("Weapon index mismatch for '") + c.name + "'").c_str());
  }
}

// With the game as owner, the client may only compare. q7_c_mp at index 1 matches what the game
// registered and passes, while q7_a_mp is a valid weapon at the next free index and still fails,
// because the client may not add it.
TEST_F(ClientWeaponTest, AListenServersTableIsReadNeverWritten) {
  BG_SetWeaponTableOwner(BG_WEAPON_TABLE_OWNER_GAME);
  ASSERT_EQ(BG_GetOrRegisterWeaponIndex("q7_c_mp", nullptr), 1u);
  Weapon(1, "q7_c_mp");
  Q7_EXPECT_COM_ERROR(Weapon(2, "q7_a_mp"), ERR_DROP, "Weapon index mismatch for 'q7_a_mp'");
  EXPECT_EQ(BG_GetNumWeapons(), 2u) << "the server's table keeps its weapons";
  // Puts back the owner that the fixture's teardown releases.
  BG_SetWeaponTableOwner(BG_WEAPON_TABLE_OWNER_CLIENT_GAME);
}

// The numbers after the star are places in the attachment configstrings, so "*3 7" looks up 3 and
// 7 and joins their texts with a space. Without the star the text is no list and the call returns
// false.
TEST_F(ClientWeaponTest, AttachmentListsExpandFromTheAttachmentConfigstrings) {
  feed.Configstring(CG_CS_WEAPON_ATTACHMENTS + 3, "grip");
  feed.Configstring(CG_CS_WEAPON_ATTACHMENTS + 7, "scope");
  struct Case {
    const char* text;
    // The room given to the call, terminator included. It may be less than the real buffer, and a
    // name that does not fit is left out whole rather than cut.
    int size;
    bool expands;
    const char* out;
  } cases[] = {
      {"*3 7", 128, true, "grip scope"},
      {"*7", 128, true, "scope"},
      {"*3 500 7", 128, true, "grip  scope"},  // a number past the configstrings names nothing
      {"*3 7", 10, true, "grip"},              // "grip scope" does not fit 9 characters
      {"3 7", 128, false, ""},
      {"*", 128, true, ""},
      {"*99999999999999999999 3", 128, true, ""},  // a number longer than any index ends the list
  };
  for (const Case& c : cases) {
    // Starts with a text no case expects, so an empty result proves that the call wrote it, also
    // when it returns false.
    char out[128] = "x";
    EXPECT_EQ(CG_AttachmentListText(0, c.text, out, c.size), c.expands) << c.text;
    EXPECT_STREQ(out, c.out) << c.text << " in " << c.size;
  }
}

// The four numbers are a weapon index, a row in each of the two kit tables, and a last number that
// is passed on as it is. "#1 2 4 9" thus becomes q7_a_mp, kit_two, furn_four and 9. A missing kit
// row leaves an empty name between two spaces and still succeeds, whereas a missing or unreadable
// number or an unknown weapon makes the call fail with empty output.
TEST_F(ClientWeaponTest, KitTextsNameTheWeaponAndBothKits) {
  TestRegisterStringTable("mp/attachkits.csv", "1,kit_one\n2,kit_two\n");
  TestRegisterStringTable("mp/furniturekits.csv", "4,furn_four\n");
  Weapon(1, "q7_a_mp");
  struct Case {
    const char* text;
    bool expands;
    const char* out;
  } cases[] = {
      {"#1 2 4 9", true, "#q7_a_mp kit_two furn_four 9"},
      {"#1 3 4 0", true, "#q7_a_mp  furn_four 0"},  // no such kit row
      {"#1 2 4", false, ""},
      {"#1 x 4 9", false, ""},
      {"#999 2 4 9", false, ""},
      {"#99999999999999999999 2 4 9", false, ""},
      {"*1 2", false, ""},
  };
  for (const Case& c : cases) {
    char out[CG_CUSTOM_WEAPON_TEXT_SIZE] = "x";
    EXPECT_EQ(CG_ExpandCustomWeaponKit(0, c.text, out, sizeof(out)), c.expands) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

// The attachment names are sent first because a combination's text is only numbers that refer to
// them. The client builds the combination itself and then compares the index it got with the one
// the server used.
TEST_F(ClientWeaponTest, ACustomWeaponAtAnotherCombinationStopsTheMatch) {
  feed.Configstring(CG_CS_WEAPON_ATTACHMENTS + 3, "grip");
  feed.Configstring(CG_CS_WEAPON_ATTACHMENTS + 7, "scope");
  feed.Configstring(CG_CS_CUSTOM_WEAPONS + 1, "*3 7");
  char name[BG_WEAPON_NAME_SIZE];
  BG_GetAttachmentComboName(1, name, sizeof(name));
  EXPECT_STREQ(name, "grip scope") << "the client made the server's combination 1";
  feed.Configstring(CG_CS_CUSTOM_WEAPONS + 1, "*3 7");
  // Two means entry 0 and the one combination made above.
  EXPECT_EQ(BG_GetNumAttachmentCombos(), 2u) << "found again, not made twice";
  // Only combination 1 exists, so "scope" gets index 2 on the client while the server says 3.
  // Those are the two numbers in the message.
  Q7_EXPECT_COM_ERROR(feed.Configstring(CG_CS_CUSTOM_WEAPONS + 3, "*7"), ERR_DROP,
                      "Custom weapon index mismatch: scope in: 3 out: 2\n");
  feed.Configstring(CG_CS_CUSTOM_WEAPONS + 4, "");
}

// A change sent under the level before the game state the client holds names that level's
// combinations: it is not checked, whichever toggle the new level has.
TEST_F(ClientWeaponTest, ACustomWeaponOfTheGameStateBeforeIsNotChecked) {
  feed.Configstring(CG_CS_WEAPON_ATTACHMENTS + 7, "scope");
  // Runs with both values of the toggle, so the result cannot depend on one of them standing for
  // "old".
  for (uint8_t held : {0, 1}) {
    SCOPED_TRACE(held);
    g_clConn[0].gameStateBit = held;
    // Sends the change as a raw server command marked with the opposite toggle, which makes it
    // belong to the level before.
    feed.Command("d " + std::to_string(CG_CS_CUSTOM_WEAPONS + 3) + " *7", static_cast<uint8_t>(held ^ 1));
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
    EXPECT_STREQ(CL_GetConfigstring(0, CG_CS_CUSTOM_WEAPONS + 3), "*7") << "the client's copy still changes";
    // The same text, sent as a current change, is checked and fails. This shows that the toggle,
    // not the text, kept the command above from being checked.
    Q7_EXPECT_COM_ERROR(feed.Configstring(CG_CS_CUSTOM_WEAPONS + 3, "*7"), ERR_DROP,
                        "Custom weapon index mismatch: scope in: 3 out: 1\n");
  }
}

}  // namespace


namespace {

// Items lying in the world: the weapon's world model once it is resident, the placeholder
// model until then.
class ItemWeaponModelTest : public AnimTest {
 protected:
  // Serves as entity number and as the handle of the entity's model instance, so cleaning up needs
  // both the entity slot reset and the instance freed.
  static constexpr int kItem = 300;
  // The item entity, valid, carrying the weapon.
  static ClientEntity& ItemOf(uint32_t weapon) {
    // Sets only the fields named here and keeps the rest of the entity, including what it showed
    // before. A test that needs a fresh item must reset the slot itself.
    ClientEntity& item = g_cgEntities[0][kItem];
    item.flags |= CG_CENT_VALID;
    item.currentState.number = kItem;
    item.currentState.eType = ET_ITEM;
    item.currentState.weapon = weapon;
    return item;
  }
  // The three models have 1, 2 and 3 bones, so a bone count tells which one an instance was built
  // from. Residency is published last, after the models it has to cover are in the asset database.
  void SetUp() override {
    AnimTest::SetUp();
    CG_ClearWorldWeapons();
    BG_ClearWeaponTable();
    placeholder_ = Register(CG_PLACEHOLDER_WEAPON_MODEL, 1);
    resident_[0] = resident_[1] = Register("q7_item_world", 2);
    // Never registered: the asset database holds no such model, so it is never resident.
    streaming_[0] = streaming_[1] = BuildChainModel({"q7_item_streaming", "s", 3});
    rifle_ = AddWeapon("q7_item_rifle_mp", resident_);
    streamingGun_ = AddWeapon("q7_item_streaming_mp", streaming_);
    DB_PublishXModelResidency();
  }
  void TearDown() override {
    Com_ClientDObjFree(kItem);
    g_cgEntities[0][kItem] = ClientEntity{};
    BG_ClearWeaponTable();
    CG_ClearWorldWeapons();
    AnimTest::TearDown();
  }
  // The database receives the address of the header, so the model pointer is read from the header
  // after the call and not taken from the builder.
  static XModel* Register(const char* name, int bones) {
    XAssetHeader header = BuildChainModel({name, name, bones});
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    return static_cast<XModel*>(header);
  }
  // The definition keeps the address of the caller's two-pointer array and not the models
  // themselves. A test can therefore change the array later and the weapon follows, but the array
  // has to live as long as the weapon is used.
  uint32_t AddWeapon(const char* name, XModel** worldModels) {
    // Builders are held by pointer, so a growing vector does not move a definition that the weapon
    // table already refers to.
    builders_.push_back(std::make_unique<WeaponBuilder>(name));
    builders_.back()->Pointer(offsetof(WeaponDef, worldModels), worldModels);
    return BG_SetupWeaponDef(builders_.back()->def(), nullptr, true);
  }
  const XModel* Shown() const { return g_cgEntities[0][kItem].shownModel; }

  XModel* placeholder_ = nullptr;
  XModel* resident_[2] = {};
  XModel* streaming_[2] = {};
  uint32_t rifle_ = 0, streamingGun_ = 0;
  std::vector<std::unique_ptr<WeaponBuilder>> builders_;
};

// The call runs for an item again and again, so it must build only when the shown weapon changes.
// The second call has to return the same instance and set the flag to false, and a different
// weapon must set it to true again.
TEST_F(ItemWeaponModelTest, AResidentWeaponShowsItsWorldModelAndKeepsItsInstance) {
  bool created = false;
  DObj* first = CG_SetItemWeaponModel(0, kItem, rifle_, &created);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(Shown(), resident_[0]);
  EXPECT_EQ(DObj_GetNumBones(first), 2);
  EXPECT_EQ(g_cgEntities[0][kItem].lastLinkedPos[0], CG_RELINK_POSITION) << "a new instance re-links";
  EXPECT_EQ(CG_SetItemWeaponModel(0, kItem, rifle_, &created), first);
  EXPECT_FALSE(created) << "the same weapon keeps its instance";
  CG_SetItemWeaponModel(0, kItem, streamingGun_, &created);
  EXPECT_TRUE(created) << "another weapon builds again";
}

TEST_F(ItemWeaponModelTest, AStreamingWeaponShowsThePlaceholderUntilItsModelsAreResident) {
  bool created = false;
  DObj* shown = CG_SetItemWeaponModel(0, kItem, streamingGun_, &created);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Shown(), placeholder_);
  EXPECT_EQ(CG_SetItemWeaponModel(0, kItem, streamingGun_, &created), shown);
  EXPECT_FALSE(created) << "still streaming: the placeholder stays";
  // Its models arrive: the next frame builds the weapon's own.
  streaming_[0] = streaming_[1] = resident_[0];
  // The weapon is the same as before, so only the change of model from the placeholder to its own
  // can cause this rebuild.
  CG_SetItemWeaponModel(0, kItem, streamingGun_, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(Shown(), resident_[0]);
}

TEST_F(ItemWeaponModelTest, AnItemIsDrawnFourUnitsAboveItsPlaceUnlessHidden) {
  q7test::BeginEmptyScene();
  struct Case {
    const char* name;
    int32_t flags;
    uint32_t drawn;
  };
  for (const Case c : {Case{"lying in the world", 0, 1}, Case{"hidden", 0x20, 0}}) {
    // The scene is emptied for each case, so the model count below belongs to this item alone.
    R_ClearScene();
    R_BeginScene(0);
    ClientEntity& item = ItemOf(rifle_);
    item.currentState.eFlags = c.flags;
    item.lerpOrigin[0] = 5.0f;
    item.lerpOrigin[2] = 40.0f;
    CG_AddClientEntity(0, &item);
    const GfxSceneLists* lists = R_GetSceneLists();
    ASSERT_EQ(lists->modelCount, c.drawn) << c.name;
    if (c.drawn) {
      EXPECT_EQ(lists->models[0].dobj, Com_GetClientDObj(kItem));
      EXPECT_FLOAT_EQ(lists->models[0].lightingOrigin[0], 5.0f);
      // The item lies at height 40 and is lifted by 4, which gives 44, while the sideways position
      // stays at 5.
      EXPECT_FLOAT_EQ(lists->models[0].lightingOrigin[2], 44.0f);
    }
  }
  R_ClearScene();
}

TEST_F(ItemWeaponModelTest, ADroppedGunShowsItsClipAndNoScopeParts) {
  q7test::BeginEmptyScene();
  // The model carries every part the rules may touch: scope tags for both states, the empty-clip
  // joint and four bullet joints. What is hidden then depends only on the weapon's fields and the
  // item's flag.
  XAssetHeader header = TestBuildModel({"q7_item_clip_world",
                                        {"tag_origin", "tag_scope_ads_on", "tag_reticle_attach", "tag_scope_ads_off",
                                         "j_bulletempty", "j_bullet1", "j_bullet2", "j_bullet3", "j_bullet4"}});
  DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
  XModel* models[2] = {static_cast<XModel*>(header), static_cast<XModel*>(header)};
  // Residency was published in the setup before this model existed. It is published again so that
  // the guns show this model and not the placeholder.
  DB_PublishXModelResidency();
  // The two guns differ in one byte, whether the joints stand for the remaining cartridges. Both
  // have four joints at two cartridges each, so a different result comes from that byte.
  auto addGun = [&](const char* name, bool remaining) {
    builders_.push_back(std::make_unique<WeaponBuilder>(name));
    WeaponBuilder& b = *builders_.back();
    b.Pointer(offsetof(WeaponDef, worldModels), models);
    b.Byte(CG_FIELD_BULLET_JOINTS, 1).Byte(CG_FIELD_BULLET_JOINTS_REMAINING, remaining ? 1 : 0);
    b.Int(CG_FIELD_BULLET_JOINT_COUNT, 4).Int(CG_FIELD_CARTRIDGES_PER_JOINT, 2);
    return BG_SetupWeaponDef(b.def(), nullptr, true);
  };
  const uint32_t remaining = addGun("q7_item_clip_mp", true);
  const uint32_t counting = addGun("q7_item_counting_mp", false);
  // The hidden parts are collected in this order and compared as lists, so the expected lists
  // below must keep the same order.
  const std::vector<std::string> all = {"tag_scope_ads_on", "tag_reticle_attach", "tag_scope_ads_off", "j_bulletempty",
                                        "j_bullet1",        "j_bullet2",          "j_bullet3",         "j_bullet4"};
  struct Case {
    const char* name;
    uint32_t weapon;
    uint8_t itemFlags;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {"laid down, one joint for the full clip", remaining, 0x1,
       {"tag_scope_ads_on", "tag_reticle_attach", "j_bulletempty", "j_bullet1", "j_bullet2", "j_bullet3"}},
      {"laid down, joints that count leave every joint", counting, 0x1, {"tag_scope_ads_on", "tag_reticle_attach"}},
      {"placed as it is", remaining, 0x0, {}},
  };
  for (const Case& c : cases) {
    // Frees the instance, resets the entity and clears the client's world weapons, so each case
    // builds its own instance and hidden parts from one case cannot show up in the next.
    Com_ClientDObjFree(kItem);
    g_cgEntities[0][kItem] = ClientEntity{};
    CG_ClearWorldWeapons();
    R_ClearScene();
    R_BeginScene(0);
    ClientEntity& item = ItemOf(c.weapon);
    item.currentState.weaponFlag = c.itemFlags;
    CG_AddClientEntity(0, &item);
    const DObj* dobj = Com_GetClientDObj(kItem);
    ASSERT_NE(dobj, nullptr) << c.name;
    uint32_t bits[DOBJ_BONE_BIT_WORDS];
    DObj_GetHidePartBits(dobj, bits);
    std::vector<std::string> hidden;
    for (const std::string& bone : all) {
      // A bone that is not found gives a negative index, which must not be used to test a bit.
      const int index = DObj_FindBoneFromLast(dobj, SL_FindString(bone.c_str()));
      if (index >= 0 && DObj_TestBone(bits, index)) hidden.push_back(bone);
    }
    EXPECT_EQ(hidden, c.hidden) << c.name;
  }
  R_ClearScene();
}

TEST_F(ItemWeaponModelTest, AWeaponWithoutAWorldModelShowsNothing) {
  XModel* none[2] = {nullptr, nullptr};
  const uint32_t bare = AddWeapon("q7_item_bare_mp", none);
  // Starts as true so that the check below proves the call sets it to false even when it builds
  // nothing.
  bool created = true;
  EXPECT_EQ(CG_SetItemWeaponModel(0, kItem, bare, &created), nullptr);
  EXPECT_FALSE(created);
}

}  // namespace
