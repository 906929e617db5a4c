// The left-hand chain and a reach rig solved on 64 arm skeletons, against a naive CCD-IK of the
// same two chains (cyclic coordinate descent: each joint in turn from the end inwards turns the
// rest of its chain to point the end at the target, until the end is within 0.01 of it or 40
// sweeps ran). Every instance starts from the same straight arm with its own target each
// iteration, so both sides reset the pose and solve; the engine's chain solves in closed form,
// the rig runs its Jacobian iterations. Argument 3 both chains, 1 the arm, 2 the reach; ratio:
// engine time / CCD time, with the distance each end is left from its target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_constraints.h"
#include "anim/ik_chain.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"

namespace {

constexpr int kInstances = 64;
// Root, shoulder, elbow, wrist, finger, the IK target, then the rig's reach chain of four
// bones from the root and its reference.
constexpr int kBones = 11;
constexpr int kSweeps = 40;
constexpr float kTolerance = 0.0001f;  // squared, as the rig's

struct Arm {
  DObjAnimMat start[kBones];
  DObjAnimMat mats[kBones];
  DObj dobj;
  IKChainState ik;
  ConstraintRecord reach;
  float handTarget[3];
  float reachTarget[3];
};

void Straight(DObjAnimMat* m) {
  for (int b = 0; b < kBones; ++b) {
    m[b] = DObjAnimMat{};
    m[b].quat[3] = 1.0f;
    m[b].transWeight = 2.0f;
  }
  for (int b = 1; b <= 4; ++b) m[b].trans[0] = 10.0f * static_cast<float>(b);
  for (int b = 6; b <= 9; ++b) m[b].trans[1] = 10.0f * static_cast<float>(b - 5);
}

std::vector<Arm>* Arms() {
  static std::vector<Arm>* arms = [] {
    IK_InitLeftHandChain();
    auto* a = new std::vector<Arm>(kInstances);
    for (int i = 0; i < kInstances; ++i) {
      Arm& arm = (*a)[i];
      Straight(arm.start);
      const float angle = 0.1f * static_cast<float>(i);
      // A hand target within reach of the shoulder at (10, 0, 0), the rig's 35 from its root.
      Vec3_Set(arm.handTarget, 10.0f + 8.0f * std::cos(angle), 12.0f * std::sin(angle), 6.0f);
      Vec3_Set(arm.reachTarget, 20.0f * std::cos(angle), 15.0f + 10.0f * std::sin(angle), 12.0f);
      Vec3_Copy(arm.handTarget, arm.start[5].trans);
      Vec3_Copy(arm.reachTarget, arm.start[10].trans);
      arm.dobj = DObj{};
      arm.dobj.numBones = kBones;
      arm.dobj.skel.mat = arm.mats;
      IKChainState& s = arm.ik;
      s = IKChainState{};
      s.chain = IK_GetChain();
      s.weight = 1.0f;
      s.found = 1;
      s.shoulder = 1;
      s.elbow = 2;
      s.wrist = 3;
      s.target = 5;
      for (int b : {1, 2}) DObj_SetBone(s.shoulderBones, b);
      DObj_SetBone(s.elbowBones, 2);
      for (int b : {3, 4}) DObj_SetBone(s.wristBones, b);
      ConstraintRecord& r = arm.reach;
      r = ConstraintRecord{};
      r.type = CONSTRAINT_REACH;
      r.numChain = 4;
      r.numRefs = 1;
      const uint8_t chain[4] = {6, 7, 8, 9};
      std::memcpy(r.chain, chain, 4);
      r.refs[0] = 10;
    }
    return a;
  }();
  return arms;
}

void ResetPose(Arm& arm) {
  std::memcpy(arm.mats, arm.start, sizeof(arm.mats));
  std::memset(arm.dobj.skel.controlledBones, 0, sizeof(arm.dobj.skel.controlledBones));
}

// ---- the baseline ----

void RotateAbout(DObjAnimMat* m, int pivot, int last, const float* q) {
  for (int b = pivot; b <= last; ++b) {
    float rel[3], turned[3], r[4];
    Vec3_Sub(m[b].trans, m[pivot].trans, rel);
    Math_QuatTransformVec3(q, rel, turned);
    Vec3_Add(m[pivot].trans, turned, m[b].trans);
    Quat_Multiply(m[b].quat, q, r);
    std::memcpy(m[b].quat, r, sizeof(r));
  }
}

// Joints first..end - 1 turn the chain so that bone end reaches target.
void SolveCcd(DObjAnimMat* m, int first, int end, const float* target) {
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    float e[3];
    Vec3_Sub(target, m[end].trans, e);
    if (Vec3_LengthSquared(e) < kTolerance) return;
    for (int j = end - 1; j >= first; --j) {
      float toEnd[3], toTarget[3], q[4];
      Vec3_Sub(m[end].trans, m[j].trans, toEnd);
      Vec3_Sub(target, m[j].trans, toTarget);
      Math_NormalizeVec3(toEnd);
      Math_NormalizeVec3(toTarget);
      Quat_FromTwoVectors(toEnd, toTarget, q);
      RotateAbout(m, j, end, q);
    }
  }
}

float Miss(const DObjAnimMat* m, int bone, const float* target) {
  float d[3];
  Vec3_Sub(m[bone].trans, target, d);
  return Vec3_Length(d);
}

// Which chains run: 1 the arm, 2 the rig's reach, 3 both. The counters give the mean distance
// left between each end and its target.
template <bool Engine>
void Run(benchmark::State& state) {
  std::vector<Arm>& arms = *Arms();
  const int which = static_cast<int>(state.range(0));
  uint32_t requested[8];
  std::memset(requested, 0xFF, sizeof(requested));
  for (auto _ : state) {
    for (Arm& arm : arms) {
      ResetPose(arm);
      if (Engine) {
        if (which & 1) IK_SolveChain(&arm.dobj, &arm.ik, requested);
        // The reference bone carries the target in its position, offset zero.
        if (which & 2) Constraint_SolveReach(&arm.dobj, arm.reach);
      } else {
        if (which & 1) SolveCcd(arm.mats, 1, 3, arm.handTarget);
        if (which & 2) SolveCcd(arm.mats, 6, 9, arm.reachTarget);
      }
    }
    benchmark::DoNotOptimize(arms[0].mats[3].trans[0]);
  }
  float hand = 0.0f, reach = 0.0f;
  for (const Arm& arm : arms) {
    hand += Miss(arm.mats, 3, arm.handTarget);
    reach += Miss(arm.mats, 9, arm.reachTarget);
  }
  if (which & 1) state.counters["hand_miss"] = hand / kInstances;
  if (which & 2) state.counters["reach_miss"] = reach / kInstances;
  state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_Engine(benchmark::State& state) { Run<true>(state); }
void BM_NaiveCcd(benchmark::State& state) { Run<false>(state); }

}  // namespace

BENCHMARK(BM_Engine)->Arg(3)->Arg(1)->Arg(2);
BENCHMARK(BM_NaiveCcd)->Arg(3)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
