#include "physics/phys_job_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/platform/sys_thread.h"
#include "physics/kestrel/kestrel_test.h"

namespace {

struct Probe {
  std::atomic<int> runs{0};
  uint64_t slot = 0;
};

void ProbeJob(void* data) {
  auto* p = static_cast<Probe*>(data);
  // Long enough that the workers wake before the stepping thread has taken every job.
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  while (std::chrono::steady_clock::now() < until) {
  }
  p->slot = Sys_GetThreadValue(THREAD_VALUE_SLOT);
  p->runs++;
}

TEST(PhysJobDispatcherTest, JobsRunOnceEachOnTheAllowedWorkersAndWaitIsABarrier) {
  for (int workers : {0, 2, 4}) {
    SCOPED_TRACE(workers);
    auto dispatcher = std::make_unique<PhysJobDispatcher>(workers);
    std::vector<Probe> probes(400);
    for (Probe& p : probes) dispatcher->Dispatch(ProbeJob, &p);
    for (Probe& p : probes) EXPECT_EQ(p.runs.load(), 0) << "jobs wait for Wait";
    dispatcher->Wait();
    std::set<uint64_t> slots;
    for (Probe& p : probes) {
      EXPECT_EQ(p.runs.load(), 1);
      slots.insert(p.slot);
    }
    for (uint64_t s : slots) {
      // The stepping thread is this one, whichever slot an earlier test gave it. Any worker
      // thread helps with the shares: an earlier test may have started more than this one asks.
      bool caller = s == Sys_GetThreadValue(THREAD_VALUE_SLOT);
      bool allowed = s >= uint64_t(THREAD_SLOT_WORKER0) && s < uint64_t(THREAD_SLOT_WORKER0 + THREAD_WORKER_COUNT);
      EXPECT_TRUE(caller || allowed) << "slot " << s;
    }
    if (workers > 0) {
      EXPECT_GT(slots.size(), 1u) << "some jobs ran on worker threads";
    }
  }
}

TEST(PhysJobDispatcherTest, BeyondTheBatchJobsRunAtOnce) {
  PhysJobDispatcher* dispatcher = new PhysJobDispatcher(2);
  std::vector<std::atomic<int>> runs(PHYS_JOB_BATCH_MAX + 10);
  auto count = [](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); };
  for (auto& r : runs) dispatcher->Dispatch(count, &r);
  EXPECT_EQ(runs.back().load(), 1);
  EXPECT_EQ(runs.front().load(), 0);
  dispatcher->Wait();
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  delete dispatcher;
}

// A pile: balls thrown in a lattice into a fenced grid of static capsules, some spinning.
struct BodyState {
  wqVector position, linear, angular;
  wqQuat rotation;
  bool asleep;
  uint32_t firstContact;  // contact slots are handed out alike too
};

struct Pile {
  uint16_t world;
  std::vector<wqBodyHandle> bodies;
};

// World creation and destruction stay on one thread; only the steps run in parallel.
Pile BuildPile(wqJobDispatcher* dispatcher) {
  wqSetJobDispatcher(dispatcher);
  wqWorldSettings s = Kestrel_Settings();
  s.gravity = wqVec(0, 0, -386.09f);
  s.stackCapacity = 1 << 20;
  Pile pile;
  pile.world = wqWorld_Create(s);
  wqSetJobDispatcher(nullptr);
  wqBodyHandle floor = wqBody_Create(pile.world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  // Logs side by side both ways: a floor of pockets without gaps.
  for (int i = -4; i <= 4; i++) {
    wqFixtureDef def = Kestrel_CapsuleDef(wqVec(-40, 8.0f * i, 0), wqVec(40, 8.0f * i, 0), 4);
    def.addToMoveBuffer = 1;
    wqFixture_Create(floor, def);
    def = Kestrel_CapsuleDef(wqVec(8.0f * i, -40, 0), wqVec(8.0f * i, 40, 0), 4);
    def.addToMoveBuffer = 1;
    wqFixture_Create(floor, def);
  }
  // A fence of three rails round it.
  for (float z : {8.0f, 16.0f, 24.0f}) {
    for (float c : {-36.0f, 36.0f}) {
      wqFixtureDef def = Kestrel_CapsuleDef(wqVec(-40, c, z), wqVec(40, c, z), 4);
      def.addToMoveBuffer = 1;
      wqFixture_Create(floor, def);
      def = Kestrel_CapsuleDef(wqVec(c, -40, z), wqVec(c, 40, z), 4);
      def.addToMoveBuffer = 1;
      wqFixture_Create(floor, def);
    }
  }
  for (int i = 0; i < 120; i++) {
    wqVector p = wqVec(-25.0f + 5.3f * float(i % 10), -25.0f + 5.1f * float((i / 10) % 6),
                       8.0f + 4.8f * float(i / 60));
    pile.bodies.push_back(Kestrel_AddBall(pile.world, p, 2.2f).body);
  }
  // Neighbours held by joints of six kinds, so that islands carry joint rows too.
  const uint32_t kinds[] = {WQ_JOINT_DISTANCE, WQ_JOINT_PLANE,     WQ_JOINT_REVOLUTE,
                            WQ_JOINT_SHOULDER, WQ_JOINT_SPHERICAL, WQ_JOINT_WELD};
  for (int i = 0; i < 120; i += 4) {
    wqJointDef def = Kestrel_JointDef(kinds[(i / 4) % 6], pile.bodies[i], pile.bodies[i + 1]);
    wqVector a = wqVec(2.65f, 0, 0), b = wqVec(-2.65f, 0, 0);
    switch (def.type) {
      case WQ_JOINT_DISTANCE: def.distance = {a, b, 0.5f}; break;
      case WQ_JOINT_PLANE: def.plane.localAnchorA = a; def.plane.localAnchorB = b; break;
      case WQ_JOINT_REVOLUTE: def.revolute.localAnchorA = a; def.revolute.localAnchorB = b; break;
      case WQ_JOINT_SHOULDER: def.shoulder.localAnchorA = a; def.shoulder.localAnchorB = b; break;
      case WQ_JOINT_SPHERICAL: def.spherical = {a, b, 50.0f}; break;
      default: def.weld.localAnchorA = a; def.weld.localAnchorB = b; break;
    }
    wqJoint_Create(pile.world, def);
  }
  // Thrown about, so that contacts come and go in every step.
  for (int i = 0; i < 120; i++) {
    float a = 2.4f * float(i);
    wqBody_SetLinearVelocity(pile.bodies[i], wqVec(30 * std::cos(a), 30 * std::sin(a), 0));
    if (i % 7 == 0) wqBody_SetAngularVelocity(pile.bodies[i], wqVec(0, 0, 3));
  }
  return pile;
}

void StepPile(const Pile& pile, int steps) {
  for (int i = 0; i < steps; i++) wqWorld_Step(pile.world, 0.05f, 8, 2, 1);
}

std::vector<BodyState> ReadPile(const Pile& pile) {
  std::vector<BodyState> out;
  for (wqBodyHandle b : pile.bodies) {
    out.push_back({wqBody_GetPosition(b), wqBody_GetLinearVelocity(b), wqBody_GetAngularVelocity(b),
                   wqBody_GetRotation(b), wqBody_IsAsleep(b),
                   wqFixture_GetFirstContact(wqBody_GetFirstFixture(b)).index});
  }
  wqWorld_Destroy(pile.world);
  return out;
}

std::vector<BodyState> RunPile(wqJobDispatcher* dispatcher, int steps) {
  Pile pile = BuildPile(dispatcher);
  StepPile(pile, steps);
  return ReadPile(pile);
}

bool SameStates(const std::vector<BodyState>& a, const std::vector<BodyState>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (memcmp(&a[i].position, &b[i].position, 12) || memcmp(&a[i].linear, &b[i].linear, 12) ||
        memcmp(&a[i].angular, &b[i].angular, 12) || memcmp(&a[i].rotation, &b[i].rotation, 16) ||
        a[i].asleep != b[i].asleep || a[i].firstContact != b[i].firstContact) {
      return false;
    }
  }
  return true;
}

// The library's default hooks: the test's counting ones are not made for several threads.
class PhysParallelStepTest : public ::testing::Test {
 protected:
  void SetUp() override { wqHooks_Reset(); }
  void TearDown() override {
    for (int w = 0; w < WQ_MAX_WORLDS; w++) wqWorld_Destroy(static_cast<uint16_t>(w));
    wqHooks_Reset();
  }
};

TEST_F(PhysParallelStepTest, AStepEndsTheSameWhateverTheNumberOfWorkers) {
  constexpr int kSteps = 40;
  std::vector<BodyState> alone = RunPile(nullptr, kSteps);
  // The balls came to rest on the floor: the scene is not trivial.
  for (const BodyState& s : alone) {
    EXPECT_GT(s.position.z, 3.0f);
    EXPECT_LT(s.position.z, 30.0f);
  }
  for (int workers : {0, 1, 2, 4, 8}) {
    SCOPED_TRACE(workers);
    auto dispatcher = std::make_unique<PhysJobDispatcher>(workers);
    EXPECT_TRUE(SameStates(RunPile(dispatcher.get(), kSteps), alone));
  }
}

TEST_F(PhysParallelStepTest, TwoWorldsSteppedAtOnceShareTheWorkers) {
  constexpr int kSteps = 20;
  std::vector<BodyState> expect = RunPile(nullptr, kSteps);
  auto first = std::make_unique<PhysJobDispatcher>(4);
  auto second = std::make_unique<PhysJobDispatcher>(4);
  Pile a = BuildPile(first.get());
  Pile b = BuildPile(second.get());
  std::thread other([&] { StepPile(b, kSteps); });
  StepPile(a, kSteps);
  other.join();
  EXPECT_TRUE(SameStates(ReadPile(a), expect));
  EXPECT_TRUE(SameStates(ReadPile(b), expect));
}

}  // namespace
