/*
 * Checks the read-only questions asked of an instance: bone lookups by name, parents, model order,
 * bones per level of detail and bounds. The fixture joins two small models into one instance whose
 * bones are numbered straight through, so the gun's bone 0 is instance bone 3. Both models have a
 * tag_end, which lets the tests tell apart searches that start, stop or run backwards at different
 * places.
 */
#include "anim/dobj_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "skel_test_support.h"

namespace {

// A body of three bones in a chain and a gun attached to its spine: instance bones
// 0 tag_origin, 1 j_spine, 2 tag_end, 3 tag_weapon, 4 tag_end.
class QueryTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    body_ = BuildChainModel({"body", "", 3});
    gun_ = BuildChainModel({"gun", "", 2});
    // The models keep pointers to these arrays, so they must outlive SetUp; static storage does
    // that. The ids are filled in again for each test.
    static uint32_t bodyNames[3], gunNames[2];
    bodyNames[0] = TestString("tag_origin");
    bodyNames[1] = TestString("j_spine");
    bodyNames[2] = TestString("tag_end");
    gunNames[0] = TestString("tag_weapon");
    gunNames[1] = TestString("tag_end");
    body_->boneNames = bodyNames;
    gun_->boneNames = gunNames;
    DObjModelEntry entries[2] = {};
    entries[0].model = body_;
    entries[1].model = gun_;
    entries[1].parentBoneName = TestString("j_spine");
    obj_ = Com_ServerDObjCreate(entries, 2, nullptr, 9);
    serverEnts_.push_back(9);
  }
  uint32_t Name(const char* s) { return TestString(s); }
  XModel* body_;
  XModel* gun_;
  DObj* obj_;
};

TEST_F(QueryTest, BoneLookupsAcrossModels) {
  ASSERT_EQ(DObj_GetNumBones(obj_), 5);
  EXPECT_EQ(DObj_FindBoneAfter(obj_, Name("tag_end"), DOBJ_NO_START_BONE), 2);
  EXPECT_EQ(DObj_FindBoneAfter(obj_, Name("tag_end"), 2), 4);  // after model 0's last bone
  // The search begins after the given bone and doesn't wrap: j_spine is bone 1, so starting after
  // 2 finds nothing.
  EXPECT_EQ(DObj_FindBoneAfter(obj_, Name("j_spine"), 2), DOBJ_NO_BONE);
  EXPECT_EQ(DObj_FindBoneFromLast(obj_, Name("tag_end")), 4);
  EXPECT_EQ(DObj_FindBoneAfterInModel(obj_, "GUN", Name("tag_end"), DOBJ_NO_START_BONE), 4);
  EXPECT_EQ(DObj_FindBoneAfterInModel(obj_, "gun", Name("j_spine"), DOBJ_NO_START_BONE), DOBJ_NO_BONE);
  EXPECT_EQ(DObj_FindBoneInNamedModel(obj_, "body", Name("tag_end")), 2);
  uint8_t cache = 0;
  EXPECT_TRUE(DObj_HasBoneInModelsFrom(obj_, Name("tag_end"), 1, &cache));
  EXPECT_EQ(cache, 4);
  // A failed lookup also writes the cache, replacing the 4 left by the call before.
  EXPECT_FALSE(DObj_HasBoneInModelsFrom(obj_, Name("j_spine"), 1, &cache));
  EXPECT_EQ(cache, DOBJ_NO_BONE);
}

TEST_F(QueryTest, ParentsNamesAndModels) {
  struct Case {
    int bone;
    int parent;
  };
  // Bone 3 is the gun's root and gets its parent, 1, from the attachment. Bone 5 is one past the
  // end and has no parent.
  for (const Case& c : {Case{0, DOBJ_NO_BONE}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 3}, Case{5, DOBJ_NO_BONE}}) {
    EXPECT_EQ(DObj_GetParentBone(obj_, c.bone), c.parent) << c.bone;
  }
  EXPECT_EQ(DObj_GetBoneNameId(obj_, 3), Name("tag_weapon"));
  EXPECT_EQ(DObj_GetBoneNameId(obj_, 99), 0u);
  EXPECT_STREQ(DObj_GetModelParentBoneName(obj_, 1), "j_spine");
  EXPECT_STREQ(DObj_GetModelParentBoneName(obj_, 0), "");
  EXPECT_EQ(DObj_GetModelBoneBase(obj_, 1), 3);
  EXPECT_EQ(DObj_GetModelIndex(obj_, gun_), 1);
  EXPECT_EQ(DObj_FindModelByName(obj_, "GUN", 0), 1);
  EXPECT_EQ(DObj_FindModelByName(obj_, "body", 1), -1);
  EXPECT_EQ(DObj_GetFirstModel(obj_), body_);
  EXPECT_STREQ(DObj_GetFirstModelName(obj_), "body");
  // The index is both input and output: it starts at the marker, and each successful call moves it
  // to the next bone found. The text "12" means bone 1, then bone 2.
  uint8_t index = DOBJ_NO_START_BONE;
  std::string walked;
  while (XModel_GetBoneIndexAfter(body_, 1, 0, &index)) walked += std::to_string(index);
  EXPECT_EQ(walked, "12");
  uint32_t ancestors[8];
  DObj_GetBoneAncestors(obj_, 4, ancestors);
  uint32_t expect[8] = {};
  // The set includes the bone itself: 4, then 3, 1 and 0. Bone 2 is on another branch, and
  // comparing all eight words proves it is absent.
  for (int b : {0, 1, 3, 4}) DObj_SetBone(expect, b);
  EXPECT_EQ(std::memcmp(ancestors, expect, sizeof(expect)), 0);
}

TEST_F(QueryTest, LevelOfDetailBoneSets) {
  body_->lods[0].numsurfs = 3;
  std::memset(body_->lods[0].surfsData, 0, sizeof(body_->lods[0].surfsData));
  uint32_t word = 0x40000000u;  // bone 1: most significant bit first
  std::memcpy(body_->lods[0].surfsData, &word, sizeof(word));
  gun_->lods[1].numsurfs = 5;
  word = 0x80000000u;
  std::memcpy(gun_->lods[1].surfsData, &word, sizeof(word));
  uint32_t bones[8];
  const int8_t both[2] = {0, 1}, first[2] = {0, -1}, none[2] = {-1, 1};
  // 3 surfaces of the body at level 0 plus 5 of the gun at level 1. The gun's first bit lands on
  // instance bone 3.
  EXPECT_EQ(DObj_GetLodBones(obj_, bones, both), 8);
  EXPECT_TRUE(DObj_TestBone(bones, 1) && DObj_TestBone(bones, 3));
  EXPECT_EQ(DObj_GetLodBones(obj_, bones, first), 3);
  EXPECT_FALSE(DObj_TestBone(bones, 3));
  // A level of -1 for the first model gives 0 for the whole instance, even though the gun's level
  // 1 has 5 surfaces. On the second model, -1 only leaves that model out.
  EXPECT_EQ(DObj_GetLodBones(obj_, bones, none), 0);
}

TEST_F(QueryTest, VisibleBaseBoundsOfTheFirstModel) {
  float centre[3], half[3];
  DObj_GetVisibleBaseBounds(obj_, centre, half);
  EXPECT_EQ(half[0], XMODEL_EMPTY_HALF_SIZE);
  static XModelHitBox boxes[3] = {{{0, 0, 0}, {1, 1, 1}, 3}, {{0, 0, 0}, {1, 2, 1}, 6}, {{0, 0, 0}, {0, 0, 0}, 0}};
  body_->hitBoxes = boxes;
  // Bones at 0 and 10 along x (the chain's bind offsets); bone 2 has a box of no size.
  DObj_GetVisibleBaseBounds(obj_, centre, half);
  // The boxes span -1 to 1 and 9 to 11 along x, together -1 to 11: centre 5, half size 6. Along y
  // the larger half size, 2, wins.
  EXPECT_FLOAT_EQ(centre[0], 5.0f);
  EXPECT_FLOAT_EQ(half[0], 6.0f);
  EXPECT_FLOAT_EQ(half[1], 2.0f);
  uint32_t hide[8] = {};
  DObj_SetBone(hide, 1);
  DObj_SetHidePartBits(obj_, hide);
  DObj_GetVisibleBaseBounds(obj_, centre, half);
  // With bone 1 hidden, only the box of bone 0 counts.
  EXPECT_FLOAT_EQ(half[0], 1.0f);
}

}  // namespace
