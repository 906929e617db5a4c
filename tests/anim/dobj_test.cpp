/*
 * Checks what an instance is built from, the state it carries and how long it lives. Some cases
 * run DObj_Create on a zeroed local instance and free it themselves; others go through the client
 * or server registry, which both take slots from one pool. That pool and its search hint outlast a
 * single call, so the expected slot numbers depend on the order of creation. Creations that must
 * be fatal run inside exit checks, in a child process.
 */
#include "anim/dobj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "anim_test_support.h"
#include "script/scr_stringlist.h"

namespace {

using DObjTest = AnimTest;
using DObjDeathTest = AnimTest;

DObjModelEntry Entry(XModel* model, const char* parentBone = nullptr, bool ignoreCollision = false) {
  DObjModelEntry entry = {};
  entry.model = model;
  entry.parentBoneName = parentBone ? TestString(parentBone) : 0;
  entry.ignoreCollision = ignoreCollision;
  return entry;
}

// Holds only for an instance from the registry, since the subtraction needs a pointer into the
// pool. The map is fetched because the call hands out both tables.
int SlotOf(const DObj* obj) {
  int16_t* map = nullptr;
  DObj* pool = nullptr;
  Com_GetDObjTables(&map, &pool);
  return static_cast<int>(obj - pool);
}

// The duplicate pairs of an instance as (duplicate, source) bones.
std::vector<std::pair<int, int>> Pairs(const DObj* obj) {
  std::vector<std::pair<int, int>> out;
  const DObjDuplicates* d = DObj_GetDuplicates(obj);
  // Pairs are stored as bone + 1, so that 0 can end the list while bone 0 can still be named: (3,
  // 0) is kept as 4, 1.
  for (int i = 0; d->pairs[2 * i]; i++) out.push_back({d->pairs[2 * i] - 1, d->pairs[2 * i + 1] - 1});
  return out;
}

TEST_F(DObjTest, RegistryMapsEntitiesToSlotsAndFreesThem) {
  XModel* model = TestBuildModel({"m", {"tag_origin"}});
  const DObjModelEntry entry = Entry(model);
  DObj* a = Com_ClientDObjCreate(&entry, 1, nullptr, 3);
  // Client and server entities are numbered separately, so entity 3 can have one instance on
  // either side.
  DObj* b = Com_ServerDObjCreate(&entry, 1, nullptr, 3);
  // The search starts after the hint, which begins at 1.
  EXPECT_EQ(SlotOf(a), 2);
  EXPECT_EQ(SlotOf(b), 3);
  EXPECT_EQ(Com_GetClientDObj(3), a);
  EXPECT_EQ(Com_GetServerDObj(3), b);
  EXPECT_EQ(Com_GetServerDObj(4), nullptr);
  // The entity number is kept plus one: 3 reads back as 4.
  EXPECT_EQ(DObj_GetEntNum(a), 4);
  EXPECT_FALSE(a->flags & DOBJ_FLAG_SERVER);
  EXPECT_TRUE(b->flags & DOBJ_FLAG_SERVER);
  EXPECT_EQ(b->lock, 1u);  // server instances are created locked
  // Two instances are live but the count is down by three, so one slot is left out of it from the
  // start.
  EXPECT_EQ(Com_GetFreeDObjCount(), DOBJ_MAX_SLOTS - 3);

  Com_ClientDObjFree(3);
  Com_ClientDObjFree(3);  // no instance: nothing happens
  EXPECT_EQ(Com_GetClientDObj(3), nullptr);
  EXPECT_EQ(Com_GetFreeDObjCount(), DOBJ_MAX_SLOTS - 2);
  // Slot 2 is free again, but the search goes on from the hint.
  DObj* c = Com_ClientDObjCreate(&entry, 1, nullptr, 9);
  EXPECT_EQ(SlotOf(c), 4);
  Com_ClientDObjFree(9);
  Com_ServerDObjFree(3);
}

TEST_F(DObjDeathTest, ThePoolHolds4094LiveInstances) {
  XModel* model = TestBuildModel({"m", {"tag_origin"}});
  const DObjModelEntry entry = Entry(model);
  // The statement runs in a child process, so the parent's pool is untouched. The printed line
  // proves that 4094 creations passed and that the next one ends the process. Filling from both
  // registries shows that they share the limit.
  EXPECT_EXIT(
      {
        for (int i = 0; i < DOBJ_CLIENT_ENTITIES; i++) Com_ClientDObjCreate(&entry, 1, nullptr, i);
        for (int i = 0; i < 4094 - DOBJ_CLIENT_ENTITIES; i++) Com_ServerDObjCreate(&entry, 1, nullptr, i);
        std::fprintf(stderr, "4094 live\n");
        Com_ServerDObjCreate(&entry, 1, nullptr, 2047);
      },
      ::testing::ExitedWithCode(255), "4094 live\n(.|\n)*No free DObjs \\(4096 exhausted\\)\\.");
}

TEST_F(DObjDeathTest, LimitsOfAnInstanceAreFatal) {
  // 200 + 54 = 254 bones is the largest total that fits, and 200 + 55 = 255 is one too many. The
  // two models of 1000 shapes or targets stay below 1024 alone and reach 2000 when listed twice.
  XModel* big = TestBuildModelOfBones("big", "a", 200);
  XModel* fits = TestBuildModelOfBones("fits", "b", 54);
  XModel* over = TestBuildModelOfBones("over", "c", 55);
  std::vector<const char*> shapes(1000, "s");
  XModel* weights = TestBuildModel({"weights", {"w"}, 0.0f, shapes});
  XModel* targets = TestBuildModel({"targets", {"t"}, 0.0f, {}, 0, {}, 1000});

  const DObjModelEntry ok[] = {Entry(big), Entry(fits)};
  DObj obj = {};
  DObj_Create(ok, 2, nullptr, &obj, 0);
  EXPECT_EQ(DObj_GetNumBones(&obj), 254);
  DObj_Free(&obj);

  const DObjModelEntry tooMany[] = {Entry(big), Entry(over)};
  EXPECT_EXIT(DObj_Create(tooMany, 2, nullptr, &obj, 0), ::testing::ExitedWithCode(255),
              "dobj for xmodel 'over' has more than 254 bones \\(255, 1, 2\\) \\(see console for details\\)");
  const DObjModelEntry shapesTwice[] = {Entry(weights), Entry(weights)};
  EXPECT_EXIT(DObj_Create(shapesTwice, 2, nullptr, &obj, 0), ::testing::ExitedWithCode(255),
              "dobj for xmodel 'weights' has more than 1024 blend shape weights\\.");
  const DObjModelEntry targetsTwice[] = {Entry(targets), Entry(targets)};
  EXPECT_EXIT(DObj_Create(targetsTwice, 2, nullptr, &obj, 0), ::testing::ExitedWithCode(255),
              "dobj for xmodel 'targets' has more than 1024 blend shape targets\\.");
}

// A ragdolled corpse's instance is freed and its slot taken again once the search wraps: the
// new instance must not start with the corpse's external pose.
TEST_F(DObjTest, AnInstanceInAFreedSlotStartsWithoutTheOldRagdollPose) {
  XModel* model = TestBuildModel({"m", {"tag_origin"}});
  const DObjModelEntry entry = Entry(model);
  DObj* corpse = Com_ClientDObjCreate(&entry, 1, nullptr, 5);
  const int slot = SlotOf(corpse);
  corpse->externalPose = 1;
  Com_ClientDObjFree(5);
  DObj* reused = nullptr;
  // The search goes on from the last slot taken, so the freed slot comes up again only after a
  // turn of the pool. Freeing entity 6 on each miss keeps the pool from filling on the way.
  for (int i = 0; i < DOBJ_MAX_SLOTS && !reused; i++) {
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, 6);
    if (SlotOf(obj) == slot) {
      reused = obj;
    } else {
      Com_ClientDObjFree(6);
    }
  }
  ASSERT_NE(reused, nullptr) << "the search came round to the freed slot";
  EXPECT_EQ(reused->externalPose, 0);
  Com_ClientDObjFree(6);
}

TEST_F(DObjTest, ModelsAttachAndMergeSharedBones) {
  XModel* body = TestBuildModel({"body", {"tag_origin", "j_spine", "tag_weapon"}, 30.0f});
  XModel* gun = TestBuildModel({"gun", {"tag_origin", "tag_flash"}, 10.0f});
  XModel* head = TestBuildModel({"head", {"j_spine", "j_head"}, 5.0f});

  struct Case {
    const char* what;
    std::vector<DObjModelEntry> entries;
    std::vector<uint8_t> parents;
    std::vector<std::pair<int, int>> pairs;
    float radius;
  };
  // With the body first, the second model's bones are 3 and 4. A parent bone that is found
  // attaches the model and rules out merging; a name that is not found rules out both. The radius
  // grows when the later model is attached or shares a bone: 30 + 10 = 40 for the gun, 30 + 5 = 35
  // for the head, but 10 for gun and head, which have no name in common.
  const Case cases[] = {
      {"attached to a named bone", {Entry(body), Entry(gun, "tag_weapon")}, {255, 2}, {}, 40.0f},
      {"a parent bone nobody has", {Entry(body), Entry(gun, "tag_nowhere")}, {255, 255}, {}, 30.0f},
      {"an empty parent name", {Entry(body), Entry(gun, "")}, {255, 255}, {{3, 0}}, 40.0f},
      {"shared names merge", {Entry(body), Entry(head)}, {255, 255}, {{3, 1}}, 35.0f},
      {"the same model twice never merges", {Entry(body), Entry(body)}, {255, 255}, {}, 30.0f},
      {"the first model is never attached", {Entry(gun, "tag_origin"), Entry(head)}, {255, 255}, {}, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DObj obj = {};
    DObj_Create(c.entries.data(), static_cast<int>(c.entries.size()), nullptr, &obj, 1);
    ASSERT_EQ(DObj_GetNumModels(&obj), static_cast<int>(c.entries.size()));
    const uint8_t* parents = DObj_GetModelParentBones(&obj);
    EXPECT_EQ(std::vector<uint8_t>(parents, parents + c.parents.size()), c.parents);
    EXPECT_EQ(Pairs(&obj), c.pairs);
    // Each pair adds two bytes to the header, so one pair makes 33 + 2 = 35.
    EXPECT_EQ(obj.duplicatePartsSize, DOBJ_DUPLICATES_HEADER + 2 * c.pairs.size());
    for (const auto& [dup, src] : c.pairs) EXPECT_TRUE(DObj_TestBone(DObj_GetDuplicates(&obj)->bones, dup));
    EXPECT_FLOAT_EQ(DObj_GetRadius(&obj), c.radius);
    DObj_Free(&obj);
  }
}

TEST_F(DObjTest, CompositesExpandIntoTheirParts) {
  XModel* body = TestBuildModel({"body", {"tag_origin", "tag_back", "j_a"}});
  XModel* p1 = TestBuildModel({"p1", {"j_a", "j_b"}});
  XModel* p2 = TestBuildModel({"p2", {"j_a", "j_c"}});
  XModel* p3 = TestBuildModel({"p3", {"j_b", "j_d"}});
  XModel* pack = TestBuildModel({"pack", {}, 0.0f, {}, 0, {p1, p2, p3}});
  XModel* empty = TestBuildModel({"empty", {}, 0.0f, {}, XMODEL_FLAG_COMPOSITE});

  // The pack expands to three models and the empty composite to none, so 1 + 3 = 4 remain. The
  // parent bone applies to the first part: p1 hangs from tag_back (1), while p2 and p3 are tied in
  // by merged bones.
  const DObjModelEntry entries[] = {Entry(body), Entry(pack, "tag_back", true), Entry(empty)};
  DObj obj = {};
  DObj_Create(entries, 3, nullptr, &obj, 1);
  ASSERT_EQ(DObj_GetNumModels(&obj), 4);
  EXPECT_EQ(DObj_GetModel(&obj, 1), p1);
  EXPECT_EQ(DObj_GetModel(&obj, 3), p3);
  EXPECT_EQ(DObj_GetNumBones(&obj), 9);
  const uint8_t* parents = DObj_GetModelParentBones(&obj);
  EXPECT_EQ(std::vector<uint8_t>(parents, parents + 4), (std::vector<uint8_t>{255, 1, 255, 255}));
  // Parts merge only with earlier parts of their composite: p2's j_a (5) with p1's (3), p3's
  // j_b (7) with p1's (4); the body's j_a is out of reach.
  EXPECT_EQ(Pairs(&obj), (std::vector<std::pair<int, int>>{{5, 3}, {7, 4}}));
  // The parts take over the collision flag of the composite's entry, which sets bits 1 to 3; the
  // body's bit 0 stays clear.
  EXPECT_EQ(obj.ignoreCollision, 0b1110u);
  DObj_Free(&obj);
}

TEST_F(DObjTest, InstancesWithoutDuplicatesShareTheEmptyRecord) {
  XModel* model = TestBuildModel({"m", {"tag_origin"}});
  const DObjModelEntry entry = Entry(model);
  DObj a = {};
  DObj b = {};
  DObj_Create(&entry, 1, nullptr, &a, 1);
  DObj_Create(&entry, 1, nullptr, &b, 1);
  EXPECT_EQ(a.duplicateParts, DObj_GetDefaultDuplicates());
  EXPECT_EQ(b.duplicateParts, a.duplicateParts);
  // 32 bytes hold the bone bits and one zero byte ends the empty pair list.
  EXPECT_EQ(a.duplicatePartsSize, 33);
  DObj_Free(&a);
  DObj_Free(&b);
  // Freeing took no reference away: the shared record is still whole.
  const uint8_t zeros[33] = {};
  // Compared by length, because a string comparison would stop at the first zero byte.
  EXPECT_EQ(std::memcmp(SL_ConvertToString(DObj_GetDefaultDuplicates()), zeros, 33), 0);
}

TEST_F(DObjTest, FadeStepsTowardItsTarget) {
  DObj obj = {};
  // A duration of 0 becomes the smallest normal float. Some time is then still left, and the first
  // update of 0.001 s uses it up and lands on the target.
  DObj_SetFade(&obj, 1.0f, 0.0f, true);
  EXPECT_EQ(obj.fade.fadeTimeLeft, 1.1754944e-38f);
  EXPECT_EQ(obj.fade.fadeTarget, 255);
  DObj_UpdateFade(&obj.fade, 0.001f);
  EXPECT_EQ(obj.fade.fade, 255);
  EXPECT_FLOAT_EQ(DObj_GetFade(&obj), 1.0f);

  // Half way over 1 s: 0.25 s moves (0 - 255) x 0.25 = -63.75, truncated to -63.
  DObj_SetFade(&obj, 0.0f, 1.0f, true);
  DObj_UpdateFade(&obj.fade, 0.25f);
  EXPECT_EQ(obj.fade.fade, 192);
  EXPECT_FLOAT_EQ(obj.fade.fadeTimeLeft, 0.75f);

  // A negative duration sets the value at once, without an update. DObj_GetFade then returns the
  // smallest normal float in place of 0.
  DObj_SetFade(&obj, 0.0f, -1.0f, true);
  EXPECT_EQ(obj.fade.fade, 0);
  EXPECT_EQ(DObj_GetFade(&obj), 1.1754944e-38f);
  // Inactive fades do not move.
  DObj_SetFade(&obj, 1.0f, 1.0f, false);
  DObj_UpdateFade(&obj.fade, 0.5f);
  EXPECT_EQ(obj.fade.fade, 0);
}

TEST_F(DObjTest, ArchiveAndRebuildKeepWhatIdentifiesTheInstance) {
  XModel* body = TestBuildModel({"body", {"tag_origin", "tag_weapon"}, 20.0f});
  XModel* gun = TestBuildModel({"gun", {"tag_origin"}, 4.0f, {}, XMODEL_FLAG_REBUILD});
  XAnim* idle = TestBuildAnim({"idle", 1.0f, true, {}, {"tag_origin"}});
  XAnimSet* set = FlatSet({idle});
  XAnimTree* tree = NewTree(set);
  const DObjModelEntry entries[] = {Entry(body), Entry(gun, "tag_weapon", true)};
  DObj* obj = Com_ServerDObjCreate(entries, 2, tree, 11);
  serverEnts_.push_back(11);
  XAnim_SetGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  const uint32_t hidden[8] = {0x40000000u, 0, 0, 0, 0, 0, 0, 1};
  DObj_SetHidePartBits(obj, hidden);
  DObj_SetMode(obj, 2);
  DObj_SetFade(obj, 0.5f, 2.0f, true);
  const int slot = SlotOf(obj);

  // The archive must come first; the rebuild then restores the instance to the slot it had, which
  // is why the old pointer still compares equal. The tree is the same one and keeps its weights.
  Com_ArchiveDObjs();
  Com_RebuildDObjs();

  DObj* again = Com_GetServerDObj(11);
  ASSERT_EQ(again, obj);
  EXPECT_EQ(SlotOf(again), slot);
  EXPECT_EQ(DObj_GetTree(again), tree);
  EXPECT_EQ(DObj_GetNumModels(again), 2);
  EXPECT_EQ(DObj_GetModelParentBones(again)[1], 1);
  EXPECT_EQ(again->ignoreCollision, 0b10u);
  uint32_t bits[8];
  DObj_GetHidePartBits(again, bits);
  EXPECT_EQ(std::memcmp(bits, hidden, sizeof(bits)), 0);
  EXPECT_EQ(DObj_GetMode(again), 0x80);
  // 0.5 x 255 = 127.5, cut to 127.
  EXPECT_EQ(again->fade.fadeTarget, 127);
  EXPECT_FLOAT_EQ(again->fade.fadeTimeLeft, 2.0f);
  EXPECT_TRUE(DObj_HasModelFlag(again));
  EXPECT_TRUE(again->flags & DOBJ_FLAG_SERVER);
  EXPECT_EQ(again->lock, 1u);
  EXPECT_EQ(DObj_GetEntNum(again), 12);
  EXPECT_FLOAT_EQ(XAnim_GetWeight(tree, 1), 1.0f);
}

TEST_F(DObjTest, TheSpinLockSerialisesThreads) {
  DObj obj = {};
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; i++) {
      DObj_Lock(&obj);
      const int seen = counter;
      // Yielding between the read and the write invites the other thread in. Without the lock both
      // could read the same count, and one of the two increments would be lost.
      std::this_thread::yield();
      counter = seen + 1;
      DObj_Unlock(&obj);
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(obj.lock, 0u);
}

TEST_F(DObjTest, ModeAndRenderFlags) {
  DObj obj = {};
  // One instance runs through the modes in turn, so a bit left over from the mode before would
  // show. Both 2 and 7 give 0x80, and the last entry checks that 0 clears it.
  const int modes[][2] = {{0, 0}, {1, 0x40}, {2, 0x80}, {7, 0x80}, {0, 0}};
  for (const auto& m : modes) {
    DObj_SetMode(&obj, m[0]);
    EXPECT_EQ(DObj_GetMode(&obj), m[1]) << m[0];
  }
  DObj_SetRenderFlag(&obj, true);
  EXPECT_TRUE(DObj_GetRenderFlagB(&obj));
  EXPECT_FALSE(DObj_GetRenderFlagA(&obj));
  DObj_SetRenderFlag(&obj, false);
  EXPECT_FALSE(DObj_GetRenderFlagB(&obj));
}

}  // namespace
