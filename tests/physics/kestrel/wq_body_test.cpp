/*
 * Checks the body half of the physics library through its public handle calls, then looks into the
 * raw world records for state that no getter shows. A test makes a fresh world, creates bodies and
 * often fixtures or joints, calls setters, and compares the result with numbers worked out by
 * hand. Much of it is about refusal: bad numbers, stale handles and a world marked as stepping
 * must leave a body as it was. A second group of tests joins bodies together and covers mass
 * conditioning, the release of joints and the collision rule between jointed bodies.
 */
#include "physics/kestrel/wq_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "kestrel_test.h"

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.14159265358979f;

// The world is held as a 16-bit id, not as a pointer, so the tests pass it to the same calls that
// other code would use. The base class is set up first, before the world is made.
class WqBodyTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
  }
  // Indexes the record array directly and checks neither generation nor world, so it is meant for
  // live handles. It returns a reference, which lets tests plant values such as sleepTime as well
  // as read them.
  wqBody& Record(wqBodyHandle h) { return wqWorld_Get(world)->bodies.records[h.index]; }
  wqBodyHandle Create(wqBodyDef def = Kestrel_BodyDef()) { return wqBody_Create(world, def); }
  // Builds a diagonal matrix row by row. Each row has a fourth component, which stays 0.
  wqMat33 Diag(float a, float b, float c) {
    return {{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}};
  }
  uint16_t world;
};

bool IsInvalid(wqBodyHandle h) { return wqHandle_Equal(h, wqHandle_Invalid<wqBodyHandle>()); }

// Position is judged separately from rotation, and each fault has its own message. The tiny
// quaternion has finite, nonzero parts, yet its squared length is about 2e-40, below the smallest
// normal float of about 1.2e-38, and it must be refused like the zero one. A null name prints as
// empty text.
TEST_F(WqBodyTest, CreationRefusesBadTransformsWithAMessage) {
  struct Case {
    wqVector position;
    wqQuat rotation;
    const char* name;
    std::string message;
  } cases[] = {
      {wqVec(kNan, 0, 0), wqQuat_Identity(), "crate", "Invalid position used to create body crate.\n"},
      {wqVec(0, 0, -kInf), wqQuat_Identity(), "crate", "Invalid position used to create body crate.\n"},
      {wqVec(0, 0, 0), {0, kNan, 0, 1}, "crate", "Invalid quaternion used to create body crate.\n"},
      {wqVec(0, 0, 0), {0, 0, 0, kInf}, "crate", "Invalid quaternion used to create body crate.\n"},
      {wqVec(0, 0, 0), {0, 0, 0, 0}, "crate", "Invalid quaternion used to create body crate.\n"},
      {wqVec(0, 0, 0), {1e-20f, 0, 0, 1e-20f}, "tiny", "Invalid quaternion used to create body tiny.\n"},
      {wqVec(kNan, 0, 0), wqQuat_Identity(), nullptr, "Invalid position used to create body .\n"},
  };
  // Taken after the world exists, so the comparison below counts only what the refused calls
  // allocate.
  int allocs = hooks().allocs;
  for (const Case& c : cases) {
    // Emptied for each case, so that the size check below means exactly one message per refused
    // call.
    hooks().prints.clear();
    wqBodyDef def = Kestrel_BodyDef(c.position);
    def.rotation = c.rotation;
    def.name = c.name;
    EXPECT_TRUE(IsInvalid(Create(def)));
    ASSERT_EQ(hooks().prints.size(), 1u);
    EXPECT_EQ(hooks().prints[0], c.message);
  }
  EXPECT_EQ(hooks().allocs, allocs) << "nothing is allocated for a refused body";
  EXPECT_EQ(wqWorld_GetBodyCount(world), 0);

  // A valid description is refused too while the world steps, because creation would change the
  // body table.
  Kestrel_SetStepping(world, 1);
  EXPECT_TRUE(IsInvalid(Create()));
  Kestrel_SetStepping(world, 0);
  EXPECT_EQ(wqWorld_GetBodyCount(world), 0);
}

// Bodies are created with unusual values, so that a field that is ignored, rounded or tidied up
// shows. The name has 19 characters and 15 are kept.
TEST_F(WqBodyTest, CreationFillsTheRecordFromTheDescription) {
  wqBodyDef def = Kestrel_BodyDef(wqVec(1, 2, 3));
  def.rotation = {0, 0, 0, 2};
  def.name = "a_name_of_twenty_ch";
  def.userData = 0x1234567890ull;
  def.asleep = 1;
  // Two bits are set here, but only one flag may come out of it: the exact comparison of the flags
  // below would reveal a second bit leaking through.
  def.notify = 3;
  def.linearDamping = 0.5f;
  wqBodyHandle h = Create(def);
  ASSERT_FALSE(IsInvalid(h));
  const wqBody& b = Record(h);
  EXPECT_STREQ(b.name, "a_name_of_twent");
  wqQuat q = wqBody_GetRotation(h);
  EXPECT_EQ(q.w, 2.0f) << "creation does not normalise";
  EXPECT_VEC3_NEAR(wqBody_GetPosition(h), 1, 2, 3, 0);
  EXPECT_VEC3_NEAR(wqBody_GetWorldCenter(h), 1, 2, 3, 0);
  EXPECT_EQ(wqBody_GetMass(h), 1.0f);
  EXPECT_EQ(wqBody_GetType(h), WQ_BODY_DYNAMIC);
  EXPECT_EQ(wqBody_GetUserData(h), 0x1234567890ull);
  EXPECT_TRUE(wqBody_IsAsleep(h));
  EXPECT_TRUE(wqBody_GetNotifyFlag(h));
  EXPECT_EQ(b.flags, WQ_BODY_ASLEEP | WQ_BODY_SLEEP_ALLOWED | WQ_BODY_ACTIVE | WQ_BODY_NOTIFY);
  EXPECT_EQ(b.maxLinearSpeed, 4724.4097f);
  EXPECT_EQ(b.maxAngularSpeed, 47.12389f);
  // An empty list is marked by -1, since 0 is a valid index.
  EXPECT_EQ(b.fixtureList, -1);
  EXPECT_EQ(b.jointList, -1);
  EXPECT_EQ(b.minExtent, 0.0f);
  EXPECT_EQ(b.linearDamping, 0.5f);
  EXPECT_TRUE(wqHandle_Equal(wqBody_GetFirstFixture(h), wqHandle_Invalid<wqFixtureHandle>()));

  // Kinematic and static bodies get no mass at creation, where a dynamic one starts with 1. Their
  // inverse mass is 0 as well, not infinity.
  for (int32_t type : {WQ_BODY_KINEMATIC, WQ_BODY_STATIC}) {
    wqBodyHandle other = Create(Kestrel_BodyDef(wqVec(0, 0, 0), type));
    EXPECT_EQ(wqBody_GetMass(other), 0.0f);
    EXPECT_EQ(wqBody_GetInverseMass(other), 0.0f);
    EXPECT_EQ(wqBody_GetType(other), type);
  }
  wqBodyDef unnamed = Kestrel_BodyDef();
  EXPECT_STREQ(Record(Create(unnamed)).name, "");
}

TEST_F(WqBodyTest, AStaleHandleGivesNeutralValues) {
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(4, 5, 6)));
  // Nonzero position and velocity are stored before the destruction, so that data left in the slot
  // would be noticed if a getter still read it.
  wqBody_SetLinearVelocity(h, wqVec(1, 1, 1));
  wqBody_Destroy(h);
  EXPECT_EQ(wqWorld_GetBodyCount(world), 0);
  // One set of expectations serves five handles: freed slot, reused slot, invalid handle, unknown
  // world and index out of range. Neutral means zero for vectors and mass, identity for rotation
  // and inertia, and -1 for the type, because 0 lies within the range of real types.
  auto expectNeutral = [&](wqBodyHandle s) {
    EXPECT_EQ(wqBody_GetPosition(s).x, 0.0f);
    EXPECT_EQ(wqBody_GetRotation(s).w, 1.0f);
    EXPECT_EQ(wqBody_GetWorldCenter(s).x, 0.0f);
    EXPECT_EQ(wqBody_GetLinearVelocity(s).x, 0.0f);
    EXPECT_EQ(wqBody_GetVelocityAtPoint(s, wqVec(1, 0, 0)).x, 0.0f);
    EXPECT_EQ(wqBody_GetMass(s), 0.0f);
    EXPECT_EQ(wqBody_GetInertia(s).ey.y, 1.0f) << "identity rows";
    EXPECT_EQ(wqBody_GetInverseInertia(s).ez.z, 1.0f);
    EXPECT_EQ(wqBody_GetType(s), -1);
    EXPECT_EQ(wqBody_GetUserData(s), 0u);
    EXPECT_FALSE(wqBody_IsAsleep(s));
    EXPECT_EQ(wqBody_GetAABB(s).max.x, 0.0f);
    EXPECT_TRUE(wqHandle_Equal(wqBody_GetFirstFixture(s), wqHandle_Invalid<wqFixtureHandle>()));
  };
  expectNeutral(h);
  // A new body in the slot: one generation on; the old handle still fails.
  wqBodyHandle again = Create(Kestrel_BodyDef(wqVec(7, 0, 0)));
  EXPECT_EQ(again.index, h.index);
  EXPECT_EQ(again.generation, uint16_t(h.generation + 1));
  expectNeutral(h);
  // Setters must refuse the old handle as well. If only the index were looked at, the new body
  // would move from 7 to 100.
  wqBody_SetPosition(h, wqVec(100, 0, 0));
  EXPECT_EQ(wqBody_GetPosition(again).x, 7.0f);
  expectNeutral(wqHandle_Invalid<wqBodyHandle>());
  expectNeutral({again.index, again.generation, uint16_t(world + 1)});  // a world not created
  expectNeutral({again.index + 50, again.generation, world});            // past the capacity
}

// Relies on a freed slot being handed out again at once: each round then raises the generation of
// the same slot by one. The counter has 16 bits, so the value after 0xFFFF is 0.
TEST_F(WqBodyTest, GenerationsWrapAndStillTellHandlesApart) {
  wqBodyHandle h = Create();
  while (h.generation != 0xFFFF) {
    wqBody_Destroy(h);
    h = Create();
  }
  wqBodyHandle last = h;
  wqBody_Destroy(h);
  wqBodyHandle wrapped = Create();
  EXPECT_EQ(wrapped.index, last.index);
  EXPECT_EQ(wrapped.generation, 0);
  // Handles have to be compared for equal generations, not for newer ones: after the wrap the live
  // handle carries 0 and the dead one 0xFFFF.
  EXPECT_EQ(wqBody_GetMass(last), 0.0f) << "the handle from before the wrap is refused";
  EXPECT_EQ(wqBody_GetMass(wrapped), 1.0f);
  EXPECT_FALSE(wqHandle_Equal(last, wrapped));
}

TEST_F(WqBodyTest, TransformSettersNormaliseOrReportBadInput) {
  wqBodyHandle h = Create();
  // The sphere sits off the body's origin and has density, which moves the centre of mass to local
  // (2, 0, 0). Without that offset a rotation would leave the world centre where it was and prove
  // nothing.
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(2, 0, 0), 1.0f, 1.0f));
  // The quaternion has length sqrt(8), about 2.83. Divided by it, z and w both become 0.7071,
  // which is a quarter turn about z. Unlike creation, this setter stores the normalised value.
  wqBody_SetTransform(h, {{0, 0, 2, 2}, wqVec(10, 0, 0)});
  wqQuat q = wqBody_GetRotation(h);
  float h2 = std::sqrt(0.5f);
  EXPECT_NEAR(q.z, h2, 1e-6f);
  EXPECT_NEAR(q.w, h2, 1e-6f);
  // The centre of mass at local (2, 0, 0) turned a quarter about z.
  EXPECT_VEC3_NEAR(wqBody_GetWorldCenter(h), 10, 2, 0, 1e-5f);
  // The sphere's centre is now at (10, 2, 0), and a radius of 1 puts the lowest corner at (9, 1,
  // -1). The box is therefore already up to date when the setter returns.
  wqAABB box = wqBody_GetAABB(h);
  EXPECT_VEC3_NEAR(box.min, 9, 1, -1, 1e-5f);

  // Only the translation is replaced. The turned offset (0, 2, 0) still applies, so the centre
  // lands at (0, 2, 5).
  wqBody_SetPosition(h, wqVec(0, 0, 5));
  EXPECT_VEC3_NEAR(wqBody_GetWorldCenter(h), 0, 2, 5, 1e-5f);
  EXPECT_NEAR(wqBody_GetRotation(h).z, h2, 1e-6f) << "the rotation stays";

  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { wqBody_SetPosition(h, wqVec(kNan, 1, 2)); },
       "Bad argument passed to wqBody_SetPosition: p=[nan, 1, 2]\n"},
      {[&] { wqBody_SetPosition(h, wqVec(0, -kInf, 2)); },
       "Bad argument passed to wqBody_SetPosition: p=[0, -inf, 2]\n"},
      {[&] { wqBody_SetTransform(h, {{0, 0, 0, 0}, wqVec(1, 2, 3)}); },
       "Bad arguments passed to wqBody_SetTransform: q=[0, 0, 0, 0], p=[1, 2, 3]\n"},
      {[&] { wqBody_SetTransform(h, {{0, 0, 0, 1}, wqVec(1, kInf, 3)}); },
       "Bad arguments passed to wqBody_SetTransform: q=[0, 0, 0, 1], p=[1, inf, 3]\n"},
      {[&] { wqBody_SetTransform(h, {{0.5f, 0, kNan, 1}, wqVec(1, 2, 3)}); },
       "Bad arguments passed to wqBody_SetTransform: q=[0.5, 0, nan, 1], p=[1, 2, 3]\n"},
  };
  // Arguments are checked before the stepping state, so the same message appears in both rounds.
  // The position has to remain (0, 0, 5) throughout.
  for (int stepping = 0; stepping < 2; stepping++) {
    Kestrel_SetStepping(world, stepping);
    for (const Case& c : cases) {
      hooks().prints.clear();
      c.call();
      ASSERT_EQ(hooks().prints.size(), 1u) << "reported whether or not the world steps";
      EXPECT_EQ(hooks().prints[0], c.message);
      EXPECT_VEC3_NEAR(wqBody_GetPosition(h), 0, 0, 5, 0);
    }
  }
  // Good input while stepping is ignored without a word.
  hooks().prints.clear();
  wqBody_SetPosition(h, wqVec(1, 1, 1));
  wqBody_SetTransform(h, {wqQuat_Identity(), wqVec(1, 1, 1)});
  EXPECT_TRUE(hooks().prints.empty());
  EXPECT_VEC3_NEAR(wqBody_GetPosition(h), 0, 0, 5, 0);
  Kestrel_SetStepping(world, 0);
}

// Collects 56 calls that must all be refused, then runs them one by one against a single snapshot
// of the body.
TEST_F(WqBodyTest, SettersRefuseNonFiniteAndOutOfRangeValues) {
  wqBodyHandle h = Create();
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  // Each vector spoils a different axis with a different kind of value, so a check that skips one
  // component or tests only for NaN is caught.
  const wqVector bad[] = {wqVec(kNan, 0, 0), wqVec(0, kInf, 0), wqVec(0, 0, -kInf)};
  const wqVector ok = wqVec(1, 2, 3);
  // The second entry of the first row is 0.5 and the first entry of the second row 0.25. An
  // inertia matrix has to be symmetric, so this one is refused although each number is finite.
  wqMat33 asymmetric = {{1, 0.5f, 0, 0}, {0.25f, 1, 0, 0}, {0, 0, 1, 0}};
  wqMat33 negative = Diag(-1, 1, 1);
  // The lambdas capture by copy, which copies the vector behind the loop's reference too, so they
  // can run after the loop has ended. Those that call Diag also need this, as Diag is a member
  // function.
  std::vector<std::function<void()>> calls;
  for (const wqVector& v : bad) {
    calls.push_back([=] { wqBody_SetLinearVelocity(h, v); });
    calls.push_back([=] { wqBody_SetAngularVelocity(h, v); });
    calls.push_back([=] { wqBody_ApplyForce(h, v, ok, 0); });
    calls.push_back([=] { wqBody_ApplyForce(h, ok, v, 0); });
    calls.push_back([=] { wqBody_ApplyTorque(h, v, 0); });
    calls.push_back([=] { wqBody_ApplyLinearImpulse(h, v, ok, 0); });
    calls.push_back([=] { wqBody_ApplyLinearImpulse(h, ok, v, 0); });
    calls.push_back([=] { wqBody_ApplyAngularImpulse(h, v, 0); });
    calls.push_back([=, this] { wqBody_SetMassData(h, 1, v, Diag(1, 1, 1)); });
    calls.push_back([=, this] { wqBody_SetMassData(h, 1, ok, {v, wqVec(0, 1, 0), wqVec(0, 0, 1)}); });
  }
  for (float f : {kNan, kInf, -kInf}) {
    calls.push_back([=] { wqBody_SetGravityScale(h, f); });
    calls.push_back([=] { wqBody_SetMaxLinearSpeed(h, f); });
    calls.push_back([=] { wqBody_SetMaxAngularSpeed(h, f); });
    calls.push_back([=, this] { wqBody_SetMassData(h, f, ok, Diag(1, 1, 1)); });
    calls.push_back([=] { wqBody_ConditionJointMasses(h, f, 2); });
    calls.push_back([=] { wqBody_ConditionJointMasses(h, 1, f); });
  }
  calls.push_back([=] { wqBody_SetMaxLinearSpeed(h, -1); });
  calls.push_back([=] { wqBody_SetMaxAngularSpeed(h, -0.5f); });
  calls.push_back([=, this] { wqBody_SetMassData(h, -1, ok, Diag(1, 1, 1)); });
  calls.push_back([=, this] { wqBody_SetMassData(h, 1, ok, asymmetric); });
  calls.push_back([=, this] { wqBody_SetMassData(h, 1, ok, negative); });
  calls.push_back([=] { wqBody_SetType(h, 3); });
  calls.push_back([=] { wqBody_SetType(h, -1); });
  // Zero is refused as the first factor even though it is finite; the second argument is a value
  // that other tests use successfully.
  calls.push_back([=] { wqBody_ConditionJointMasses(h, 0, 2); });

  // Comparing the whole record byte by byte also covers fields without a getter, such as
  // accumulated force or the sleep timer. The first difference ends the test, because every later
  // call would fail against the same snapshot.
  wqBody before = Record(h);
  for (size_t i = 0; i < calls.size(); i++) {
    calls[i]();
    ASSERT_EQ(memcmp(&before, &Record(h), sizeof(wqBody)), 0) << "call " << i << " changed the body";
  }
  EXPECT_TRUE(hooks().prints.empty()) << "these refusals are silent";
}

// The last argument of the push calls decides what happens to a sleeping body: 1 drops the push
// and lets it sleep, 0 wakes it and then applies the push.
TEST_F(WqBodyTest, PushesWakeUnlessAskedToKeepTheBodyAsleep) {
  wqBodyDef def = Kestrel_BodyDef();
  def.asleep = 1;
  wqBodyHandle h = Create(def);
  wqBody_SetMassData(h, 4, wqVec(0, 0, 0), Diag(2, 2, 2));
  wqBody_SetLinearVelocity(h, wqVec(9, 9, 9));
  EXPECT_TRUE(wqBody_IsAsleep(h)) << "a velocity setter does not wake";
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 9.0f);

  // All four pushes are dropped, not stored for later: the velocity stays at 9, and force and
  // torque stay at 0.
  wqBody_ApplyLinearImpulse(h, wqVec(8, 0, 0), wqVec(0, 0, 0), 1);
  wqBody_ApplyForce(h, wqVec(8, 0, 0), wqVec(0, 0, 0), 1);
  wqBody_ApplyTorque(h, wqVec(0, 0, 8), 1);
  wqBody_ApplyAngularImpulse(h, wqVec(0, 0, 8), 1);
  EXPECT_TRUE(wqBody_IsAsleep(h));
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 9.0f);
  EXPECT_EQ(Record(h).force.x, 0.0f);
  EXPECT_EQ(Record(h).torque.z, 0.0f);

  // Planted by hand, so that the reset to 0 on waking can be seen.
  Record(h).sleepTime = 3.0f;
  // The impulse of 8 is divided by the mass of 4, which gives the speed of 2. It acts one unit off
  // the centre and therefore turns the body as well.
  wqBody_ApplyLinearImpulse(h, wqVec(8, 0, 0), wqVec(0, 1, 0), 0);
  EXPECT_FALSE(wqBody_IsAsleep(h));
  EXPECT_EQ(Record(h).sleepTime, 0.0f);
  // The wake cleared the old velocity: what is left is the impulse alone.
  EXPECT_VEC3_NEAR(wqBody_GetLinearVelocity(h), 2, 0, 0, 0);
  // (0, 1, 0) x (8, 0, 0) = (0, 0, -8) through the inverse inertia 1/2.
  EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(h), 0, 0, -4, 1e-6f);

  // A force is only added up in the record and leaves the velocity alone. Its torque is lever
  // cross force: (2, 0, 0) x (0, 0, 3) = (0, -6, 0).
  wqBody_ApplyForce(h, wqVec(0, 0, 3), wqVec(2, 0, 0), 0);
  EXPECT_VEC3_NEAR(Record(h).force, 0, 0, 3, 0);
  EXPECT_VEC3_NEAR(Record(h).torque, 0, -6, 0, 0);
  // The velocity at a point is linear velocity plus spin cross offset. With a spin of (0, 0, -4),
  // an offset along z adds nothing, while (1, 0, 0) adds (0, -4, 0).
  EXPECT_VEC3_NEAR(wqBody_GetVelocityAtPoint(h, wqVec(0, 0, 1)), 2, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(wqBody_GetVelocityAtPoint(h, wqVec(1, 0, 0)), 2, -4, 0, 1e-6f);
}

// The inertia is given in body axes but impulses come in world axes, so the inverse has to be
// turned with the body. If it were not, the first impulse would meet the 4 and give 0.5 instead of
// 2.
TEST_F(WqBodyTest, AngularImpulsesTurnWithTheBody) {
  wqBodyDef def = Kestrel_BodyDef();
  float s = std::sqrt(0.5f);
  def.rotation = {0, 0, s, s};  // a quarter turn about z
  wqBodyHandle h = Create(def);
  wqBody_SetMassData(h, 1, wqVec(0, 0, 0), Diag(1, 4, 9));
  // Body x lies along world y: an impulse about world y meets the body's x inertia.
  wqBody_ApplyAngularImpulse(h, wqVec(0, 2, 0), 0);
  EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(h), 0, 2, 0, 1e-6f);
  // World x lies along the body's y axis, where the inertia is 4, so this impulse adds a spin of
  // 1. The 2 about world y from the first impulse remains.
  wqBody_ApplyAngularImpulse(h, wqVec(4, 0, 0), 0);
  EXPECT_VEC3_NEAR(wqBody_GetAngularVelocity(h), 1, 2, 0, 1e-6f);
}

// Both setters are accepted without effect, since a static body must not gain any motion.
TEST_F(WqBodyTest, StaticBodiesIgnoreVelocities) {
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  wqBody_SetLinearVelocity(h, wqVec(1, 0, 0));
  wqBody_SetAngularVelocity(h, wqVec(1, 0, 0));
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 0.0f);
  EXPECT_EQ(wqBody_GetAngularVelocity(h).x, 0.0f);
}

TEST_F(WqBodyTest, MassFollowsTheFixturesOnRequest) {
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(5, 0, 0)));
  EXPECT_EQ(wqBody_GetMass(h), 1.0f) << "a fresh dynamic body";
  wqFixtureDef noUpdate = Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 2.0f);
  // The fixture is attached, but the body keeps its old mass until something recomputes it.
  noUpdate.updateMass = 0;
  wqFixture_Create(h, noUpdate);
  EXPECT_EQ(wqBody_GetMass(h), 1.0f);

  // Two unit spheres of densities 2 and 1, at local x = 0 and x = 3.
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(3, 0, 0), 1.0f, 1.0f));
  float unit = 4.0f / 3 * kPi;
  float m1 = 2 * unit, m2 = unit, m = m1 + m2;
  EXPECT_NEAR(wqBody_GetMass(h), m, 1e-4f);
  EXPECT_NEAR(wqBody_GetInverseMass(h), 1 / m, 1e-6f);
  // With masses in the ratio 2 to 1 at x = 0 and x = 3, the centre is 3 * 1 / 3 = 1, which is x =
  // 6 in the world.
  float cx = 3 * m2 / m;
  EXPECT_VEC3_NEAR(wqBody_GetLocalCenter(h), cx, 0, 0, 1e-5f);
  EXPECT_VEC3_NEAR(wqBody_GetWorldCenter(h), 5 + cx, 0, 0, 1e-5f);
  // About the centre of mass: each sphere's own 0.4 m r^2 plus m d^2 off the x axis.
  wqMat33 I = wqBody_GetInertia(h);
  float own = 0.4f * m;
  // In units of one sphere of density 1 this is 1.2 + 2 * 1 + 1 * 4 = 7.2, about 30.16. Along the
  // x axis no distance is added, so only the 1.2 remains there.
  float offAxis = own + m1 * cx * cx + m2 * (3 - cx) * (3 - cx);
  EXPECT_NEAR(I.ex.x, own, 1e-4f);
  EXPECT_NEAR(I.ey.y, offAxis, 1e-3f);
  EXPECT_NEAR(I.ez.z, offAxis, 1e-3f);
  EXPECT_NEAR(I.ex.y, 0, 1e-4f);
  wqMat33 inv = wqBody_GetInverseInertia(h);
  EXPECT_NEAR(inv.ey.y * I.ey.y, 1, 1e-5f);
  EXPECT_EQ(Record(h).minExtent, 1.0f);
  // Measured from the centre of mass at x = 1, the far side of the second sphere, at x = 4, is 3
  // away.
  EXPECT_EQ(Record(h).maxExtent, 3.0f);

  // The inertia scale multiplies the computed inertia.
  wqBodyDef scaledDef = Kestrel_BodyDef();
  scaledDef.inertiaScale = 3;
  wqBodyHandle scaled = Create(scaledDef);
  wqFixture_Create(scaled, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  EXPECT_NEAR(wqBody_GetInertia(scaled).ex.x, 3 * 0.4f * unit, 1e-4f);
  EXPECT_NEAR(wqBody_GetMass(scaled), unit, 1e-5f) << "mass is not scaled";

  // Fixtures without density give a dynamic body no mass at all.
  wqBodyHandle light = Create();
  // The initial mass of 1 is not a fallback: once the mass is computed from fixtures that weigh
  // nothing, it is 0.
  wqFixture_Create(light, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 0.0f));
  EXPECT_EQ(wqBody_GetMass(light), 0.0f);
  EXPECT_EQ(wqBody_GetInertia(light).ex.x, 0.0f);
}

TEST_F(WqBodyTest, MassDataIsSetDirectly) {
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(0, 0, 1)));
  // The off-diagonal terms make this a test of a real matrix inverse. Taking the reciprocal of
  // each diagonal entry would give 0.5 in the first place instead of 2/3.
  wqMat33 I = {{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 4, 0}};
  wqBody_SetMassData(h, 8, wqVec(1, 0, 0), I);
  EXPECT_EQ(wqBody_GetMass(h), 8.0f);
  EXPECT_EQ(wqBody_GetInverseMass(h), 0.125f);
  EXPECT_VEC3_NEAR(wqBody_GetWorldCenter(h), 1, 0, 1, 0);
  wqMat33 inv = wqBody_GetInverseInertia(h);
  // The inverse of [[2, 1], [1, 2]] is [[2, -1], [-1, 2]] / 3.
  EXPECT_NEAR(inv.ex.x, 2.0f / 3, 1e-6f);
  EXPECT_NEAR(inv.ex.y, -1.0f / 3, 1e-6f);
  EXPECT_NEAR(inv.ez.z, 0.25f, 1e-6f);
  // Zero mass and zero inertia are valid input here, unlike a negative value. The inverses must
  // come out as 0, not as infinity.
  wqBody_SetMassData(h, 0, wqVec(0, 0, 0), Diag(0, 0, 0));
  EXPECT_EQ(wqBody_GetMass(h), 0.0f);
  EXPECT_EQ(wqBody_GetInverseMass(h), 0.0f);
  EXPECT_EQ(wqBody_GetInverseInertia(h).ex.x, 0.0f) << "a singular inertia zeroes both";
}

TEST_F(WqBodyTest, TypeChangesSetTheMass) {
  wqBodyHandle h = Create();
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  float unit = 4.0f / 3 * kPi;
  wqBody_SetLinearVelocity(h, wqVec(3, 0, 0));
  // Leaves a force in the record, so that the type change below can be seen to discard it.
  wqBody_ApplyForce(h, wqVec(1, 0, 0), wqVec(0, 0, 0), 1);
  wqWorld* w = wqWorld_Get(world);
  // Fixture creation may leave the flag and the move buffer set. Clearing both makes sure that
  // what is found after the type change comes from that change.
  w->flags &= ~WQ_WORLD_NEW_FIXTURE;
  w->broadPhase.moveBuffer.count = 0;

  wqBody_SetType(h, WQ_BODY_KINEMATIC);
  EXPECT_EQ(wqBody_GetType(h), WQ_BODY_KINEMATIC);
  EXPECT_EQ(wqBody_GetMass(h), 0.0f);
  EXPECT_EQ(wqBody_GetInertia(h).ex.x, 0.0f);
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 3.0f) << "a kinematic body keeps its velocity";
  EXPECT_EQ(Record(h).force.x, 0.0f);
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 1) << "the proxy looks for pairs again";

  // The record holds zero mass at this point, so the value has to come from the fixture again: a
  // unit sphere of density 1, about 4.19.
  wqBody_SetType(h, WQ_BODY_DYNAMIC);
  EXPECT_NEAR(wqBody_GetMass(h), unit, 1e-5f) << "recomputed from the fixtures";
  // Going static drops the velocity, which going kinematic did not, and the body is left awake.
  wqBody_SetType(h, WQ_BODY_STATIC);
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 0.0f);
  EXPECT_EQ(wqBody_GetMass(h), 0.0f);
  EXPECT_FALSE(wqBody_IsAsleep(h));
}

TEST_F(WqBodyTest, SleepFlags) {
  wqBodyHandle h = Create();
  wqBody_SetLinearVelocity(h, wqVec(1, 0, 0));
  // Putting a body to sleep also stops it, so it has no old speed to resume when it wakes.
  wqBody_SetAsleep(h, 1);
  EXPECT_TRUE(wqBody_IsAsleep(h));
  EXPECT_EQ(wqBody_GetLinearVelocity(h).x, 0.0f);
  // Serves as a marker: if the repeated call did its work again, the timer would not still read 2.
  Record(h).sleepTime = 2;
  wqBody_SetAsleep(h, 1);
  EXPECT_EQ(Record(h).sleepTime, 2.0f) << "no change, nothing happens";

  wqBody_SetSleepingAllowed(h, 0);
  EXPECT_FALSE(wqBody_IsAsleep(h)) << "forbidding sleep wakes the body";
  EXPECT_EQ(Record(h).sleepTime, 0.0f);
  EXPECT_EQ(Record(h).flags & WQ_BODY_SLEEP_ALLOWED, 0);
  wqBody_SetSleepingAllowed(h, 1);
  EXPECT_EQ(Record(h).flags & WQ_BODY_SLEEP_ALLOWED, WQ_BODY_SLEEP_ALLOWED);

  // The argument is not treated as a plain true or false. 2 has its lowest bit clear and so means
  // off.
  wqBody_SetNotifyFlag(h, 2);
  EXPECT_FALSE(wqBody_GetNotifyFlag(h)) << "bit 0 of the argument";
  wqBody_SetNotifyFlag(h, 1);
  EXPECT_TRUE(wqBody_GetNotifyFlag(h));
}

TEST_F(WqBodyTest, ActivationCreatesAndDestroysProxies) {
  wqBodyDef def = Kestrel_BodyDef();
  def.active = 0;
  wqBodyHandle h = Create(def);
  // Fixtures can be added to an inactive body; they are stored without entries in the broad phase
  // until the body is activated.
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(5, 0, 0), 1.0f));
  wqWorld* w = wqWorld_Get(world);
  EXPECT_EQ(w->broadPhase.proxyCount, 0);
  w->flags &= ~WQ_WORLD_NEW_FIXTURE;
  wqBody_SetActive(h, 1);
  EXPECT_EQ(w->broadPhase.proxyCount, 2);
  // Both new proxies are queued as moved, so the next pair update will search for their
  // neighbours.
  EXPECT_EQ(w->broadPhase.moveBuffer.count, 2);
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
  wqBody_SetActive(h, 1);
  EXPECT_EQ(w->broadPhase.proxyCount, 2) << "no change, nothing happens";
  wqBody_SetActive(h, 0);
  EXPECT_EQ(w->broadPhase.proxyCount, 0);
  EXPECT_EQ(w->broadPhase.tree.root, -1);
  // The buffer is not compacted when a proxy goes away. Whatever entries remain have to be -1, so
  // that no later search uses a freed proxy.
  for (int32_t i = 0; i < w->broadPhase.moveBuffer.count; i++) {
    EXPECT_EQ(w->broadPhase.moveBuffer.data[i], -1) << "destroyed proxies leave holes";
  }
}

// Body 0 exists only to give the tested body index 1. With index 0 the owner would add no bits to
// the key, and a missing owner could not be noticed.
TEST_F(WqBodyTest, RefreshedKeysCarryBodyTypeOrdinalAndOwner) {
  Create();  // body 0
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_KINEMATIC));
  wqFixtureHandle first = wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixtureHandle second = wqFixture_Create(h, Kestrel_SphereDef(wqVec(4, 0, 0), 1.0f));
  wqWorld* w = wqWorld_Get(world);
  auto keyOf = [&](wqFixtureHandle f) {
    return w->broadPhase.tree.GetUserData(w->fixtures.records[f.index].proxy);
  };
  // The full key is written only by the refresh call. Until then the other fields are 0, and code
  // that reads them cannot tell who owns the fixture.
  EXPECT_EQ(keyOf(first), uint64_t(first.index)) << "a new proxy carries the bare index";
  wqBody_RefreshProxyKeys(h);
  // The list runs newest first: the second fixture is ordinal 0.
  uint64_t expectSecond = uint64_t(second.index) | 1ull << 30 | 0ull << 32 | 1ull << 49 | 1ull << 62;
  uint64_t expectFirst = uint64_t(first.index) | 1ull << 30 | 1ull << 32 | 1ull << 49 | 1ull << 62;
  EXPECT_EQ(keyOf(second), expectSecond);
  EXPECT_EQ(keyOf(first), expectFirst);
}

// Each of these calls would alter something that a step in progress depends on, so all of them
// must do nothing. Record, proxy count, key and fixture count are compared because no single one
// would reveal every call.
TEST_F(WqBodyTest, StructuralCallsAreRefusedWhileTheWorldSteps) {
  wqBodyHandle h = Create();
  wqFixtureHandle f = wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f, 1.0f));
  wqBody before = Record(h);
  wqWorld* w = wqWorld_Get(world);
  int proxies = w->broadPhase.proxyCount;
  Kestrel_SetStepping(world, 1);
  wqBody_Destroy(h);
  wqBody_SetPosition(h, wqVec(1, 0, 0));
  wqBody_SetTransform(h, {wqQuat_Identity(), wqVec(1, 0, 0)});
  wqBody_SetType(h, WQ_BODY_STATIC);
  wqBody_SetActive(h, 0);
  wqBody_SetNotifyFlag(h, 1);
  wqBody_RefreshProxyKeys(h);
  EXPECT_TRUE(wqHandle_Equal(wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f)),
                             wqHandle_Invalid<wqFixtureHandle>()));
  wqFixture_Destroy(h, f);
  Kestrel_SetStepping(world, 0);
  EXPECT_EQ(memcmp(&before, &Record(h), sizeof(wqBody)), 0);
  EXPECT_EQ(w->broadPhase.proxyCount, proxies);
  EXPECT_EQ(w->broadPhase.tree.GetUserData(w->fixtures.records[f.index].proxy), uint64_t(f.index));
  EXPECT_EQ(w->fixtures.count, 1);
}

TEST_F(WqBodyTest, AabbsAreTheUnionOfTheShapes) {
  wqBodyHandle h = Create(Kestrel_BodyDef(wqVec(10, 0, 0)));
  // Without fixtures the box does not follow the body: it lies at the origin although the body is
  // at x = 10.
  EXPECT_EQ(wqBody_GetAABB(h).max.x, 0.0f) << "no fixtures: the zero box";
  wqFixture_Create(h, Kestrel_SphereDef(wqVec(0, 0, 0), 1.0f));
  wqFixture_Create(h, Kestrel_CapsuleDef(wqVec(0, 0, 0), wqVec(0, 0, 5), 0.5f));
  // The sphere sets the sides, 10 - 1 = 9 and 10 + 1 = 11, and the lower z. The capsule sets only
  // the top, at 5 + 0.5 = 5.5. The local box is the same without the shift by 10.
  wqAABB box = wqBody_GetAABB(h);
  EXPECT_VEC3_NEAR(box.min, 9, -1, -1, 0);
  EXPECT_VEC3_NEAR(box.max, 11, 1, 5.5f, 0);
  wqAABB local = wqBody_GetLocalAABB(h);
  EXPECT_VEC3_NEAR(local.min, -1, -1, -1, 0);
  EXPECT_VEC3_NEAR(local.max, 1, 1, 5.5f, 0);
}

class WqJointGroupTest : public WqBodyTest {
 protected:
  // Sets mass and inertia directly, without fixtures. The inertia 0.4 * mass is that of a solid
  // sphere of radius 1, and a mass of 0 gives a body with no inertia either.
  wqBodyHandle Dynamic(float mass) {
    wqBodyHandle h = Create();
    wqBody_SetMassData(h, mass, wqVec(0, 0, 0), Diag(0.4f * mass, 0.4f * mass, 0.4f * mass));
    return h;
  }
  int32_t Joint(wqBodyHandle a, wqBodyHandle b, uint8_t collide = 0) {
    wqJointDef def = Kestrel_JointDef(WQ_JOINT_SPHERICAL, a, b, collide);
    return wqWorld_CreateJoint(wqWorld_Get(world), def);
  }
};

// The masses start as 1, 10, 1, a total of 12. With a cap of twice the parent they become 1, 2, 1,
// a total of 4, so multiplying by 3 restores 12 and gives 3, 6, 3. The factor reaches only the
// inertia: the middle one is 4 * 0.2 * 3 = 2.4 for factor 1 and 4.8 for factor 2.
TEST_F(WqJointGroupTest, AChainIsCappedAgainstItsParentsThenRescaledToItsTotal) {
  struct Case {
    float factor;
    float inertia[3];
  } cases[] = {
      // root x f; middle capped at 2 (k = 2 f of mass 10); the last keeps mass 1 (k = f); then x 3.
      {1.0f, {0.4f * 1 * 3, 4.0f * 0.2f * 3, 0.4f * 1 * 3}},
      {2.0f, {0.4f * 2 * 3, 4.0f * 0.4f * 3, 0.4f * 2 * 3}},
  };
  for (const Case& c : cases) {
    wqBodyHandle a = Dynamic(1), b = Dynamic(10), d = Dynamic(1);
    Joint(a, b);
    Joint(b, d);
    wqBody_ConditionJointMasses(a, c.factor, 2.0f);
    wqBodyHandle chain[3] = {a, b, d};
    float masses[3] = {3, 6, 3};
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(wqBody_GetMass(chain[i]), masses[i], 1e-5f) << "body " << i;
      EXPECT_NEAR(wqBody_GetInverseMass(chain[i]), 1 / masses[i], 1e-6f);
      EXPECT_NEAR(wqBody_GetInertia(chain[i]).ey.y, c.inertia[i], 1e-5f) << "body " << i;
      // The stored inverse has to be refreshed along with the inertia, so their product must still
      // be 1.
      EXPECT_NEAR(wqBody_GetInverseInertia(chain[i]).ey.y * c.inertia[i], 1, 1e-5f);
      EXPECT_EQ(Record(chain[i]).groupMark, 0) << "the marks are cleared";
    }
    for (wqBodyHandle h : chain) wqBody_Destroy(h);
  }
}

TEST_F(WqJointGroupTest, AMasslessBodyInAGroupIsLeftAlone) {
  // Capping a body of mass 0 would scale its inertia by 0 / 0.
  wqBodyHandle a = Dynamic(2);
  wqBodyHandle b = Dynamic(0);
  Joint(a, b);
  wqBody before = Record(b);
  wqBody_ConditionJointMasses(a, 1, 2);
  EXPECT_EQ(memcmp(&before, &Record(b), sizeof(wqBody)), 0);
  // The only mass in the group is the root's own 2, so restoring the total changes nothing.
  EXPECT_EQ(wqBody_GetMass(a), 2.0f);
  EXPECT_TRUE(wqInertia_IsValid(wqBody_GetInertia(a)));

  // From a static root nothing has a parent with mass: no mass moves.
  wqBodyHandle s = Create(Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  // The earlier joint still stands, so this group holds all three bodies, with the massless one
  // between the static root and the body of mass 2.
  Joint(s, b);
  wqBody_ConditionJointMasses(s, 1, 2);
  EXPECT_EQ(wqBody_GetMass(b), 0.0f);
  EXPECT_EQ(wqBody_GetMass(a), 2.0f);
}

TEST_F(WqJointGroupTest, DestroyingABodyReleasesItsJoints) {
  wqBodyDef sleeping = Kestrel_BodyDef();
  sleeping.asleep = 1;
  wqBodyHandle a = Create(), b = Create(sleeping), c = Create(sleeping);
  Joint(a, b);
  // The destroyed body is the first partner in one joint and the second in the other, so the
  // release has to work from both sides.
  Joint(c, a);
  wqWorld* w = wqWorld_Get(world);
  EXPECT_EQ(w->joints.count, 2);
  wqBody_Destroy(a);
  EXPECT_EQ(w->joints.count, 0);
  EXPECT_EQ(Record(b).jointList, -1);
  EXPECT_EQ(Record(c).jointList, -1);
  EXPECT_FALSE(wqBody_IsAsleep(b)) << "releasing a joint wakes both bodies";
  EXPECT_FALSE(wqBody_IsAsleep(c));
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
}

// A joint blocks only the two bodies it connects: the second and third body share a neighbour but
// have no joint between them, and may collide. Apart from joints, at least one of the two has to
// be dynamic.
TEST_F(WqJointGroupTest, JointedBodiesCollideOnlyWhenAllowed) {
  wqBodyHandle a = Create(), b = Create(), c = Create();
  wqBodyHandle s1 = Create(Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
  wqBodyHandle s2 = Create(Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_KINEMATIC));
  Joint(a, b, 0);
  Joint(a, c, 1);
  wqWorld* w = wqWorld_Get(world);
  EXPECT_FALSE(wqBody_ShouldCollide(w, &Record(a), &Record(b)));
  EXPECT_TRUE(wqBody_ShouldCollide(w, &Record(a), &Record(c)));
  EXPECT_TRUE(wqBody_ShouldCollide(w, &Record(b), &Record(c)));
  EXPECT_TRUE(wqBody_ShouldCollide(w, &Record(a), &Record(s1)));
  EXPECT_FALSE(wqBody_ShouldCollide(w, &Record(s1), &Record(s2))) << "neither is dynamic";
}

}  // namespace
