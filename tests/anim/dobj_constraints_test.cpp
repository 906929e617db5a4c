#include "anim/dobj_constraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

#include "anim/dobj.h"
#include "anim/xanim_types.h"
#include "core/config/dvar.h"
#include "skel_test_support.h"
#include "support/expect_error.h"

namespace {

struct ConstraintDef {
  uint8_t kind;
  std::vector<const char*> bones;
  uint32_t program = 0;  // index into the model's programs (driven kinds)
};

// A constraint list as a zone holds it.
SkeletonScript* BuildConstraints(const std::vector<ConstraintDef>& defs, std::vector<uint32_t> programs = {}) {
  struct Kept {
    SkeletonScript list;
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> programIndices, names, programs;
  };
  static std::deque<Kept> kept;
  Kept& k = kept.emplace_back();
  k.list = SkeletonScript{};
  for (const ConstraintDef& d : defs) {
    k.kinds.push_back(d.kind);
    if (d.kind >= 3) k.programIndices.push_back(d.program);
    for (const char* b : d.bones) k.names.push_back(TestString(b));
  }
  k.programs = std::move(programs);
  k.list.data.counts[0] = static_cast<uint8_t>(k.kinds.size());
  k.list.data.counts[2] = static_cast<uint8_t>(k.programIndices.size());
  k.list.data.counts[3] = static_cast<uint8_t>(k.names.size());
  k.list.data.bytes = k.kinds.data();
  k.list.data.data24 = reinterpret_cast<uint8_t*>(k.programIndices.data());
  k.list.data.scriptStrings = k.names.data();
  k.list.count56 = static_cast<int32_t>(k.programs.size());
  k.list.data56 = reinterpret_cast<uint8_t*>(k.programs.data());
  return &k.list;
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class ConstraintTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    Dvar_Init();
    Dvar_RegisterBool(CONSTRAINT_DISABLE_HASH, "", false, 0);
  }
  // c0 the root, c1..c5 a line along x, c6 a branch under c1 (at (20, 0, 0)), c7 under c5.
  XModel* Limb(SkeletonScript* list) {
    XModel* m = BuildChainModel({"limb", "c", 8, {0, 0, 1, 2, 3, 4, 1, 5}});
    m->skeletonScript = list;
    return m;
  }
  DObj* Obj(XModel* model, int entnum = 5) { return ServerObj(nullptr, entnum, model); }
  const DObjAnimMat* Skel(DObj* obj) {
    buffer_.Attach(obj, ++stamp_);
    uint32_t bones[8] = {};
    AllBones(bones, obj->numBones);
    DObj_CalcSkel(obj, bones);
    return DObj_GetSkelMatrices(obj);
  }
  SkelBuffer buffer_;
  uint32_t stamp_ = 0;
};

TEST_F(ConstraintTest, InstancesOfOneModelListShareTheirSetup) {
  XModel* limb = Limb(BuildConstraints({{0, {"c5", "c6"}}}));
  DObj* a = Obj(limb, 5);
  DObj* b = Obj(limb, 6);
  ASSERT_NE(a->constraintSetup, nullptr);
  EXPECT_EQ(a->constraintSetup, b->constraintSetup);
  EXPECT_EQ(a->constraintSetup->refCount, 2);
  ConstraintSetup* shared = a->constraintSetup;
  Com_ServerDObjFree(5);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(Constraint_GetUsedSetupCount(), 1);
  // A model without constraints gets none.
  EXPECT_EQ(Obj(BuildChainModel({"plain", "p", 3}), 7)->constraintSetup, nullptr);
}

TEST_F(ConstraintTest, SixtyFourSetupsAreInUseAtMost) {
  const int before = Constraint_GetUsedSetupCount();
  std::vector<DObj*> objs;
  for (int i = 0; i < CONSTRAINT_SETUP_COUNT + 1 - before; i++) {
    objs.push_back(Obj(Limb(BuildConstraints({{0, {"c5", "c6"}}})), 10 + i));
  }
  EXPECT_EQ(Constraint_GetUsedSetupCount(), CONSTRAINT_SETUP_COUNT);
  EXPECT_EQ(objs.back()->constraintSetup, nullptr);
  // A freed one is reused.
  Com_ServerDObjFree(10);
  EXPECT_NE(Obj(Limb(BuildConstraints({{0, {"c5", "c6"}}})), 9)->constraintSetup, nullptr);
}

TEST_F(ConstraintTest, ListsThatTheSetupCannotHoldGetNone) {
  // 25 models.
  XModel* limb = Limb(BuildConstraints({{0, {"c5", "c6"}}}));
  std::vector<DObjModelEntry> entries(CONSTRAINT_MAX_MODELS + 1, DObjModelEntry{});
  for (auto& e : entries) e.model = BuildChainModel({"part", "x", 1});
  entries[0].model = limb;
  serverEnts_.push_back(20);
  DObj* many = Com_ServerDObjCreate(entries.data(), static_cast<int>(entries.size()), nullptr, 20);
  EXPECT_EQ(many->constraintSetup, nullptr);
  // 24 models are fine.
  serverEnts_.push_back(21);
  DObj* most = Com_ServerDObjCreate(entries.data(), CONSTRAINT_MAX_MODELS, nullptr, 21);
  EXPECT_NE(most->constraintSetup, nullptr);
  // Nine records.
  std::vector<ConstraintDef> nine(CONSTRAINT_MAX_RECORDS + 1, ConstraintDef{3, {"c6"}, 0});
  EXPECT_EQ(Obj(Limb(BuildConstraints(nine, {0})), 22)->constraintSetup, nullptr);
  std::vector<ConstraintDef> eight(CONSTRAINT_MAX_RECORDS, ConstraintDef{3, {"c6"}, 0});
  EXPECT_NE(Obj(Limb(BuildConstraints(eight, {0})), 23)->constraintSetup, nullptr);
  // Counts that do not cover what the kinds consume.
  SkeletonScript* cut = BuildConstraints({{1, {"c5", "c6", "c2"}}});
  cut->data.counts[3] = 2;
  EXPECT_EQ(Obj(Limb(cut), 24)->constraintSetup, nullptr);
}

TEST_F(ConstraintTest, AReachNeedsFourAncestorsAndAPoledReachThree) {
  struct Case {
    uint8_t kind;
    std::vector<const char*> bones;
    bool built;
  } cases[] = {{0, {"c3", "c0"}, false}, {0, {"c4", "c0"}, true}, {1, {"c3", "c0", "c1"}, true},
               {1, {"c2", "c0", "c1"}, false}, {0, {"c5", "nowhere"}, false}, {2, {"c5"}, false},
               // c6 hangs from c1, which the chain of c4 moves: a cycle.
               {0, {"c4", "c6"}, false}};
  int entnum = 30;
  for (const Case& c : cases) {
    DObj* obj = Obj(Limb(BuildConstraints({{c.kind, c.bones}})), entnum++);
    EXPECT_EQ(obj->constraintSetup != nullptr, c.built) << int{c.kind} << " " << c.bones[0];
    if (!obj->constraintSetup) continue;
    const ConstraintRecord& r = obj->constraintSetup->records[0];
    EXPECT_EQ(r.chain[3], c.bones[0][1] - '0');
    EXPECT_EQ(r.chain[0], r.chain[3] - 3);
  }
}

TEST_F(ConstraintTest, ARecordReadingAnotherRecordsChainRunsInALaterPass) {
  // The driven c6 reads c7, which moves with the chain the reach of c5 writes: the reach goes
  // first although it is listed second.
  const std::vector<uint32_t> program = {0};
  DObj* obj = Obj(Limb(BuildConstraints({{4, {"c6", "c7"}, 0}, {0, {"c5", "c1"}}}, program)));
  const ConstraintSetup* s = obj->constraintSetup;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->numRecords, 2);
  EXPECT_EQ(s->records[0].type, CONSTRAINT_REACH);
  EXPECT_EQ(s->records[1].type, CONSTRAINT_DRIVEN);
  EXPECT_EQ(s->passEnds[1], 1);
  EXPECT_EQ(s->passEnds[2], 2);
  EXPECT_EQ(s->passEnds[3], 2);
  // c7 moves with the reach: final after pass 1; bones nobody moves after pass 0.
  EXPECT_TRUE(DObj_TestBone(s->passBones[1], 7));
  EXPECT_FALSE(DObj_TestBone(s->passBones[0], 7));
  EXPECT_TRUE(DObj_TestBone(s->passBones[0], 1));
  EXPECT_TRUE(DObj_TestBone(s->records[1].needs, 5));
  // Asking for c6 asks for what its driver needs: the reach's chain and reference.
  uint32_t request[8] = {};
  DObj_SetBone(request, 6);
  Constraint_AddInputBones(request, s);
  EXPECT_TRUE(DObj_TestBone(request, 7));
  EXPECT_TRUE(DObj_TestBone(request, 3));
}

TEST_F(ConstraintTest, TheReachBringsItsEndToTheTarget) {
  DObj* obj = Obj(Limb(BuildConstraints({{0, {"c5", "c6"}}})));
  DObjAnimMat* m = const_cast<DObjAnimMat*>(Skel(obj));
  const ConstraintRecord& r = obj->constraintSetup->records[0];
  // The target as built: where the end stands in the bind pose. Nothing moves.
  EXPECT_NEAR(m[5].trans[0], 50.0f, 1e-4f);
  EXPECT_NEAR(r.offset[0], 30.0f, 1e-4f);
  const float before[3] = {m[4].trans[0], m[4].trans[1], m[4].trans[2]};
  Constraint_SolveReach(obj, r);
  EXPECT_EQ(m[4].trans[0], before[0]);
  // The reference moves: the end follows within the solver's tolerance.
  m[6].trans[1] = 8.0f;
  m[6].trans[0] = 18.0f;
  Constraint_SolveReach(obj, r);
  const float t[3] = {48.0f, 8.0f, 0.0f};
  const float e2 = (m[5].trans[0] - t[0]) * (m[5].trans[0] - t[0]) + (m[5].trans[1] - t[1]) * (m[5].trans[1] - t[1]) +
                   (m[5].trans[2] - t[2]) * (m[5].trans[2] - t[2]);
  EXPECT_LT(e2, 0.01f);
  EXPECT_EQ(m[5].transWeight, 2.0f);
  // The links keep their lengths.
  const float dx = m[3].trans[0] - m[2].trans[0], dy = m[3].trans[1] - m[2].trans[1], dz = m[3].trans[2] - m[2].trans[2];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0f, 1e-3f);
}

TEST_F(ConstraintTest, APoledReachBendsOrStretchesToTheTargetsDistanceAndAimsAtIt) {
  // The chain c2..c5 from (20, 0, 0), 30 long; the reference c1 puts the target 40 beyond it.
  struct Case {
    float ref[3];
  } cases[] = {{{-5.0f, 0.0f, 10.0f}}, {{10.0f, 0.0f, -15.0f}}, {{0.0f, 12.0f, 0.0f}}};
  int entnum = 50;
  for (const Case& c : cases) {
    DObj* obj = Obj(Limb(BuildConstraints({{1, {"c5", "c1", "c0"}}})), entnum++);
    ASSERT_NE(obj->constraintSetup, nullptr);
    DObjAnimMat* m = const_cast<DObjAnimMat*>(Skel(obj));
    const ConstraintRecord& r = obj->constraintSetup->records[0];
    EXPECT_NEAR(r.extendCurve.offset, 30.0f, 1e-3f);
    for (int i = 0; i < 3; i++) m[1].trans[i] = c.ref[i];
    Constraint_SolveReachWithPole(obj, r);
    float toT[3], toEnd[3];
    for (int i = 0; i < 3; i++) {
      toT[i] = c.ref[i] + (i == 0 ? 40.0f : 0.0f) - m[2].trans[i];
      toEnd[i] = m[5].trans[i] - m[2].trans[i];
    }
    const float d = std::sqrt(toT[0] * toT[0] + toT[1] * toT[1] + toT[2] * toT[2]);
    const float e = std::sqrt(toEnd[0] * toEnd[0] + toEnd[1] * toEnd[1] + toEnd[2] * toEnd[2]);
    // As far as the fitted curves reach (never past the straight chain; a degree-7 fit of a
    // reach that flattens out at both ends is a few percent off), along the same line.
    EXPECT_NEAR(e, d < 30.0f ? d : 30.0f, 1.0f) << c.ref[0];
    const float cross[3] = {toT[1] * toEnd[2] - toT[2] * toEnd[1], toT[2] * toEnd[0] - toT[0] * toEnd[2],
                            toT[0] * toEnd[1] - toT[1] * toEnd[0]};
    EXPECT_NEAR(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / (d * e), 0.0f, 1e-3f);
  }
}

TEST_F(ConstraintTest, DrivenBonesRunTheirProgramAndRefuseBrokenOnes) {
  // Yaw 90 and 5 up for c6 (its variables 2 and 6).
  const std::vector<uint32_t> good = {2, Bits(90.0f), 3, 2, 2, Bits(5.0f), 3, 6, 0};
  std::vector<uint32_t> deep;
  for (int i = 0; i <= XANIM_DRIVER_STACK; i++) deep.insert(deep.end(), {2, Bits(1.0f)});
  const std::vector<uint32_t> badVariable = {2, Bits(1.0f), 3, 7, 0};  // one driver: 13 variables
  struct Case {
    std::vector<uint32_t> program;
    bool moves;
  } cases[] = {{good, true}, {deep, false}, {badVariable, false}};
  int entnum = 40;
  for (const Case& c : cases) {
    DObj* obj = Obj(Limb(BuildConstraints({{4, {"c6", "c2"}, 0}}, c.program)), entnum++);
    ASSERT_NE(obj->constraintSetup, nullptr);
    const DObjAnimMat* m = Skel(obj);
    if (c.moves) {
      // Its own offset from c1 (10 along x), turned, and 5 up.
      EXPECT_NEAR(m[6].trans[0], 20.0f, 1e-4f);
      EXPECT_NEAR(m[6].trans[2], 5.0f, 1e-4f);
      EXPECT_NEAR(m[6].quat[2], std::sqrt(0.5f), 1e-4f);
    } else {
      EXPECT_NEAR(m[6].trans[0], 20.0f, 1e-4f) << c.program.size();
      EXPECT_NEAR(m[6].trans[2], 0.0f, 1e-4f);
    }
  }
}

TEST_F(ConstraintTest, ARecordRunsOnceForItsBonesPerSkeleton) {
  // c6 rises by 5 each time the program runs.
  const std::vector<uint32_t> rise = {1, 6, 2, Bits(5.0f), 5, 3, 6, 0};
  DObj* obj = Obj(Limb(BuildConstraints({{4, {"c6", "c2"}, 0}}, rise)));
  buffer_.Attach(obj, 1);
  uint32_t first[8] = {}, all[8] = {};
  AllBones(first, 7);
  AllBones(all, 8);
  DObj_CalcSkel(obj, first);
  // A later request for one more bone composes it without running the program again.
  DObj_CalcSkel(obj, all);
  const DObjAnimMat* m = DObj_GetSkelMatrices(obj);
  EXPECT_NEAR(m[6].trans[2], 5.0f, 1e-5f);
  EXPECT_NEAR(m[7].trans[0], 60.0f, 1e-4f);
}

TEST_F(ConstraintTest, TheSettingSwitchesTheSolversOff) {
  const std::vector<uint32_t> good = {2, Bits(5.0f), 3, 6, 0};
  DObj* obj = Obj(Limb(BuildConstraints({{4, {"c6", "c2"}, 0}}, good)));
  Dvar_SetBool(Dvar_FindByHash(CONSTRAINT_DISABLE_HASH), true);
  EXPECT_NEAR(Skel(obj)[6].trans[2], 0.0f, 1e-5f);
  Dvar_SetBool(Dvar_FindByHash(CONSTRAINT_DISABLE_HASH), false);
  EXPECT_NEAR(Skel(obj)[6].trans[2], 5.0f, 1e-5f);
}

TEST_F(ConstraintTest, AnUnknownSolverTypeIsALevelOneError) {
  DObj* obj = Obj(Limb(BuildConstraints({{0, {"c5", "c6"}}})));
  Skel(obj);
  obj->constraintSetup->records[0].type = 7;
  uint32_t bones[8], out[8];
  AllBones(bones, obj->numBones);
  Q7_EXPECT_COM_ERROR(Constraint_SolvePass(obj, 1, bones, out), ERR_DROP, "Solver type (7) not supported");
  obj->constraintSetup->records[0].type = CONSTRAINT_REACH;
}

}  // namespace
