/*
 * Checks the life of a joint from creation to destruction, and the getters and setters that work
 * through its handle. A joint has a common record in w->joints and a second one in the pool of its
 * kind, found through kindIndex; the tests change joints through the public functions and then
 * read both records directly. Each joint also sits in a linked list on both of its bodies, through
 * edge keys that hold the joint's index and the side. Asleep bodies serve as detectors in several
 * tests, since a setter that takes effect wakes them.
 */
#include "physics/kestrel/wq_joint.h"

#include <gtest/gtest.h>

#include <vector>

#include "kestrel_test.h"

namespace {

class WqJointTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  wqBodyHandle Body(wqVector position = wqVec(0, 0, 0)) {
    wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(position));
    // The bodies have no fixtures to take a mass from, so unit mass and inertia are set by hand.
    wqBody_SetMassData(b, 1, wqVec(0, 0, 0), {wqVec(1, 0, 0), wqVec(0, 1, 0), wqVec(0, 0, 1)});
    return b;
  }
  wqJointHandle Joint(uint32_t type, wqBodyHandle a, wqBodyHandle b, uint8_t collide = 0) {
    return wqJoint_Create(world, Kestrel_JointDef(type, a, b, collide));
  }
  // The joint ids of a body's list, head first, checking each edge's back link.
  std::vector<int32_t> Edges(wqBodyHandle b) {
    std::vector<int32_t> ids;
    int32_t prev = -1;
    // An edge key is the joint's index times two, plus one for side B: key 7 is side B of joint 3.
    // The key therefore tells which of the joint's two edges carries on this body's list.
    for (int32_t e = Kestrel_Body(b).jointList; e != -1;) {
      const wqJoint& j = w->joints.records[wqJointEdge_Joint(e)];
      const wqJointEdge& edge = wqJointEdge_Side(e) ? j.edgeB : j.edgeA;
      // The head must have -1 as its back link, and each later edge the key just visited. An
      // unlink that mends only the forward direction fails here.
      EXPECT_EQ(edge.prev, prev) << "edge " << e;
      // An edge names the body whose list it is in, not the body at the other end.
      EXPECT_EQ(edge.body, int32_t(b.index));
      ids.push_back(e);
      prev = e;
      e = edge.next;
    }
    return ids;
  }
  // Whether a contact joins the two fixtures.
  bool HasContact(wqFixtureHandle a, wqFixtureHandle b) {
    // Contact lists use keys with a side in the same way. Each edge names the fixture on its own
    // side, so the other fixture is read from the opposite edge, while the walk goes on along this
    // fixture's own edge.
    for (int32_t key = Kestrel_Fixture(a).contactList; key != -1;) {
      const wqContact& c = w->contacts.records[wqContactEdge_Contact(key)];
      bool sideB = wqContactEdge_Side(key) != 0;
      if (uint32_t((sideB ? c.edgeA : c.edgeB).fixture) == b.index) return true;
      key = (sideB ? c.edgeB : c.edgeA).next;
    }
    return false;
  }
  static bool Invalid(wqJointHandle h) { return wqHandle_Equal(h, wqHandle_Invalid<wqJointHandle>()); }
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqJointTest, UnknownTypesAreRefusedAndTheirSlotIsFreeAgain) {
  wqBodyHandle a = Body(), b = Body();
  // Two values that name no joint kind.
  for (uint32_t type : {0u, 8u}) {
    EXPECT_TRUE(Invalid(Joint(type, a, b))) << type;
    // A slot taken for the refused joint must have been given back, or the count would stay at 1.
    EXPECT_EQ(w->joints.count, 0) << type;
  }
  EXPECT_EQ(Kestrel_Body(a).jointList, -1);
  // The refused creations left the slot's generation alone: the first real joint takes the same
  // slot with generation 1.
  wqJointHandle j = Joint(WQ_JOINT_DISTANCE, a, b);
  EXPECT_EQ(j.index, 0u);
  EXPECT_EQ(j.generation, 1);
  EXPECT_EQ(j.world, world);
}

TEST_F(WqJointTest, BadBodiesAndWorldsAreRefusedSilently) {
  wqBodyHandle a = Body(), b = Body();
  // A second world gives a body whose handle is valid, but not in the world where the joint is
  // made.
  uint16_t other = wqWorld_Create(Kestrel_Settings());
  wqBodyHandle elsewhere = wqBody_Create(other, Kestrel_BodyDef());
  wqBodyHandle freed = Body();
  wqBody_Destroy(freed);
  wqBodyHandle stale = b;
  // The index still names a live body; only the generation is wrong.
  stale.generation++;
  // The world holds just a few bodies, so index 100 lies past the end of its pool and must be
  // refused before any record is read.
  wqBodyHandle outside = {100, 1, world};
  struct Case {
    const char* name;
    wqBodyHandle a, b;
  } cases[] = {
      {"a body of another world", a, {elsewhere.index, elsewhere.generation, other}},
      {"a stale generation", stale, a},
      {"a freed body slot", a, freed},
      {"an index outside the pool", outside, a},
      // Both sides on one body would constrain nothing and write its velocities twice.
      {"a joint of a body with itself", a, a},
  };
  for (const Case& c : cases) EXPECT_TRUE(Invalid(Joint(WQ_JOINT_SPHERICAL, c.a, c.b))) << c.name;
  EXPECT_EQ(w->joints.count, 0);
  // The pool of the kind is checked too: a refusal must not leave a typed record behind without a
  // joint.
  EXPECT_EQ(w->sphericalJoints.count, 0);

  wqJointDef def = Kestrel_JointDef(WQ_JOINT_SPHERICAL, a, b);
  // World indices run below WQ_MAX_WORLDS, so this is the first one out of range.
  EXPECT_TRUE(Invalid(wqJoint_Create(WQ_MAX_WORLDS, def)));
  EXPECT_TRUE(Invalid(wqJoint_Create(uint16_t(other + 1), def))) << "no world in the slot";
  // The flag is set by hand to act as a step in progress, and has to be cleared again before the
  // last creation below.
  Kestrel_SetStepping(world, 1);
  EXPECT_TRUE(Invalid(wqJoint_Create(world, def))) << "the world is stepping";
  Kestrel_SetStepping(world, 0);
  EXPECT_TRUE(hooks().prints.empty());
  // The same definition is accepted now, so the refusals above came from the world index and the
  // stepping flag and not from the definition.
  EXPECT_FALSE(Invalid(wqJoint_Create(world, def)));
}

TEST_F(WqJointTest, CreationLinksBothBodiesAndDestructionUnlinksThem) {
  // The hub takes part in all three joints and the others in one each, so its list is the one that
  // shows order and relinking.
  wqBodyHandle hub = Body(), s1 = Body(), s2 = Body(), s3 = Body();
  wqJointHandle j1 = Joint(WQ_JOINT_REVOLUTE, hub, s1);
  wqJointHandle j2 = Joint(WQ_JOINT_SHOULDER, s2, hub);
  wqJointHandle j3 = Joint(WQ_JOINT_WELD, hub, s3);
  // Newest first; the hub is side A of j1 and j3 and side B of j2.
  EXPECT_EQ(Edges(hub), (std::vector<int32_t>{int32_t(j3.index * 2), int32_t(j2.index * 2 + 1),
                                              int32_t(j1.index * 2)}));
  EXPECT_EQ(Edges(s2), (std::vector<int32_t>{int32_t(j2.index * 2)}));
  EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyA(j2), s2));
  EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyB(j2), hub));
  const wqJoint& r = w->joints.records[j2.index];
  EXPECT_EQ(r.type, uint32_t(WQ_JOINT_SHOULDER));
  // A new joint belongs to no island yet: it has no solver index and a zero stamp.
  EXPECT_EQ(r.solverIndexA, -1);
  EXPECT_EQ(r.islandStamp, 0u);
  EXPECT_EQ(w->shoulderJoints.count, 1);

  // j2 is the middle of the hub's list, so both neighbours have to be joined to each other; Edges
  // also checks the back link from j1 to j3.
  wqJoint_Destroy(j2);
  EXPECT_EQ(Edges(hub), (std::vector<int32_t>{int32_t(j3.index * 2), int32_t(j1.index * 2)}));
  EXPECT_TRUE(Edges(s2).empty());
  EXPECT_EQ(w->shoulderJoints.count, 0) << "the typed slot goes back to its pool";
  // Next goes the head of the list and then its only remaining entry, which covers the other two
  // ways to unlink.
  wqJoint_Destroy(j3);
  wqJoint_Destroy(j1);
  EXPECT_TRUE(Edges(hub).empty());
  EXPECT_EQ(w->joints.count, 0);
  Kestrel_SetStepping(world, 1);
  wqJointHandle j4 = Joint(WQ_JOINT_REVOLUTE, hub, s1);
  EXPECT_TRUE(Invalid(j4));
  Kestrel_SetStepping(world, 0);
}

TEST_F(WqJointTest, DestructionWhileSteppingIsRefused) {
  wqBodyHandle a = Body(), b = Body();
  wqJointHandle j = Joint(WQ_JOINT_DISTANCE, a, b);
  Kestrel_SetStepping(world, 1);
  wqJoint_Destroy(j);
  Kestrel_SetStepping(world, 0);
  // The call was ignored as a whole: the joint is still counted after the flag is cleared.
  EXPECT_EQ(w->joints.count, 1);
}

TEST_F(WqJointTest, AJointWithoutCollideConnectedDropsTheContactsBetweenItsBodies) {
  KestrelBall a = Kestrel_AddBall(world, wqVec(0, 0, 0), 1);
  // With radius 1 each, a at 0 overlaps b at 1.5 and c at -1.5, while b and c are 3 apart and do
  // not touch.
  KestrelBall b = Kestrel_AddBall(world, wqVec(1.5f, 0, 0), 1);
  KestrelBall c = Kestrel_AddBall(world, wqVec(-1.5f, 0, 0), 1);
  Kestrel_Step(world);
  // The contacts have to exist first, or their absence later would prove nothing.
  ASSERT_TRUE(HasContact(a.fixture, b.fixture));
  ASSERT_TRUE(HasContact(a.fixture, c.fixture));
  Joint(WQ_JOINT_SPHERICAL, a.body, c.body, 1);
  EXPECT_TRUE(HasContact(a.fixture, c.fixture)) << "collideConnected keeps the contact";
  // The bodies are given as b and then a, the reverse of the order in which the balls were made,
  // so the contact has to be found whichever side each body is on.
  wqJointHandle drop = Joint(WQ_JOINT_SPHERICAL, b.body, a.body, 0);
  EXPECT_FALSE(HasContact(a.fixture, b.fixture)) << "the contact goes at once";
  EXPECT_FALSE(HasContact(b.fixture, a.fixture));
  EXPECT_TRUE(HasContact(a.fixture, c.fixture));
  Kestrel_Step(world);
  EXPECT_FALSE(HasContact(a.fixture, b.fixture)) << "and is not made again";

  // Once the joint is gone the two collide again from the next step.
  wqJoint_Destroy(drop);
  // Removing the joint raises this flag. Neither ball has to move for the pair to be found again.
  EXPECT_TRUE(w->flags & WQ_WORLD_NEW_FIXTURE);
  Kestrel_Step(world);
  EXPECT_TRUE(HasContact(a.fixture, b.fixture));
}

TEST_F(WqJointTest, DestroyingAJointWakesBothBodies) {
  wqBodyHandle a = Body(), b = Body(), c = Body();
  wqJointHandle j = Joint(WQ_JOINT_REVOLUTE, a, b);
  wqJointHandle k = Joint(WQ_JOINT_REVOLUTE, b, c);
  for (wqBodyHandle h : {a, b, c}) wqBody_SetAsleep(h, 1);
  // b belongs to both joints, yet the waking stops at the two bodies of the destroyed joint and
  // does not pass through k to c.
  wqJoint_Destroy(j);
  EXPECT_FALSE(wqBody_IsAsleep(a));
  EXPECT_FALSE(wqBody_IsAsleep(b));
  EXPECT_TRUE(wqBody_IsAsleep(c)) << "bodies of other joints sleep on";
  (void)k;
}

TEST_F(WqJointTest, AHandleKeptPastDestructionIsRefusedByEveryOperation) {
  wqBodyHandle a = Body(), b = Body();
  wqJointHandle old = Joint(WQ_JOINT_SHOULDER, a, b);
  wqJoint_Destroy(old);
  // In the first pass the slot is empty; in the second a new joint has the same index, and only
  // the generation tells the two handles apart.
  for (int reused = 0; reused < 2; reused++) {
    SCOPED_TRACE(reused ? "after a new joint took the slot" : "with the slot free");
    // Getters answer a dead handle with zero vectors, zero lengths and invalid body handles, not
    // with the values of the joint now in the slot.
    EXPECT_VEC3_NEAR(wqJoint_GetAnchorA(old), 0, 0, 0, 0);
    EXPECT_VEC3_NEAR(wqJoint_GetAnchorB(old), 0, 0, 0, 0);
    EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyA(old), wqHandle_Invalid<wqBodyHandle>()));
    EXPECT_TRUE(wqHandle_Equal(wqJoint_GetBodyB(old), wqHandle_Invalid<wqBodyHandle>()));
    EXPECT_EQ(wqJoint_GetArmLengthA(old), 0.0f);
    EXPECT_EQ(wqJoint_GetArmLengthB(old), 0.0f);
    // A setter that stores a value wakes the bodies, so an asleep body shows whether one got
    // through. That is why each setter below passes 0 for keepAsleep.
    wqBody_SetAsleep(a, 1);
    wqJoint_SetMaxMotorTorque(old, 5, 0);
    wqJoint_SetMotorMode(old, WQ_MOTOR_DRIVE, 0);
    wqJoint_SetTargetAngularVelocity(old, wqVec(1, 2, 3), 0);
    wqJoint_SetTargetOrientation(old, {0, 1, 0, 0}, 0);
    EXPECT_TRUE(wqBody_IsAsleep(a)) << "no setter reached the bodies";
    wqBody_SetAsleep(a, 0);
    // A second destruction of the same handle must do nothing. In the second pass it would
    // otherwise remove the new joint, which the count after the loop checks.
    wqJoint_Destroy(old);
    if (!reused) {
      wqJointHandle fresh = Joint(WQ_JOINT_SHOULDER, a, b);
      ASSERT_EQ(fresh.index, old.index);
      ASSERT_NE(fresh.generation, old.generation);
    }
  }
  // The old index now leads to the new joint, which must still have the values it was created
  // with.
  const wqShoulderJoint& s = w->shoulderJoints.records[w->joints.records[old.index].kindIndex];
  EXPECT_EQ(s.maxMotorTorque, 0.0f);
  EXPECT_EQ(s.motorMode, WQ_MOTOR_OFF);
  EXPECT_EQ(w->joints.count, 1) << "the old handle did not destroy the new joint";
}

TEST_F(WqJointTest, AnchorsAndArmsFollowTheBodies) {
  // Body A turned a quarter about z, its centre of mass half an inch along its own x.
  wqBodyDef def = Kestrel_BodyDef(wqVec(10, 0, 0));
  def.rotation = {0, 0, 0.70710678f, 0.70710678f};
  wqBodyHandle a = wqBody_Create(world, def);
  wqBody_SetMassData(a, 1, wqVec(0.5f, 0, 0), {wqVec(1, 0, 0), wqVec(0, 1, 0), wqVec(0, 0, 1)});
  wqBodyHandle b = Body(wqVec(0, 0, 4));
  wqJointDef d = Kestrel_JointDef(WQ_JOINT_DISTANCE, a, b);
  d.distance.localAnchorA = wqVec(2, 0, 0);
  d.distance.localAnchorB = wqVec(0, 3, 4);
  wqJointHandle j = wqJoint_Create(world, d);
  // The quarter turn takes the local (2, 0, 0) to (0, 2, 0), and the body's position adds (10, 0,
  // 0).
  EXPECT_VEC3_NEAR(wqJoint_GetAnchorA(j), 10, 2, 0, 1e-5f);
  // Body B is not turned, so its anchor is the plain sum (0, 3, 4) + (0, 0, 4).
  EXPECT_VEC3_NEAR(wqJoint_GetAnchorB(j), 0, 3, 8, 1e-5f);
  // The anchor is at 2 and the centre of mass at 0.5 on the same axis, which leaves 1.5. The arm
  // does not depend on how the body is turned.
  EXPECT_NEAR(wqJoint_GetArmLengthA(j), 1.5f, 1e-6f) << "from the local centre of mass";
  // B's centre of mass is its origin, so the arm is the length of (0, 3, 4), which is 5.
  EXPECT_NEAR(wqJoint_GetArmLengthB(j), 5.0f, 1e-6f);

  // A mouse joint has no anchor on A: its anchor A is the target as stored, its arm A 0.
  wqJointDef m = Kestrel_JointDef(WQ_JOINT_MOUSE, a, b);
  m.mouse.target = wqVec(1.1f, 2.2f, 3.3f, 4.4f);
  m.mouse.localAnchorB = wqVec(0, 0, 2);
  wqJointHandle mouse = wqJoint_Create(world, m);
  wqVector target = wqJoint_GetAnchorA(mouse);
  // Exact comparisons, the fourth component included, show that the target comes back without
  // passing through a body's transform.
  EXPECT_EQ(target.x, 1.1f);
  EXPECT_EQ(target.y, 2.2f);
  EXPECT_EQ(target.z, 3.3f);
  EXPECT_EQ(target.w, 4.4f);
  EXPECT_VEC3_NEAR(wqJoint_GetAnchorB(mouse), 0, 0, 6, 1e-6f);
  EXPECT_EQ(wqJoint_GetArmLengthA(mouse), 0.0f);
  EXPECT_NEAR(wqJoint_GetArmLengthB(mouse), 2.0f, 1e-6f);
}

TEST_F(WqJointTest, SettersWriteOnlyTheKindsThatHaveTheField) {
  enum Setter { MAX_TORQUE, MOTOR_MODE, TRANSLATION, ANGULAR_VELOCITY, ORIENTATION };
  // Which kinds each setter changes, by wqJointType.
  struct Case {
    Setter setter;
    std::vector<uint32_t> kinds;
  } cases[] = {
      {MAX_TORQUE, {WQ_JOINT_REVOLUTE, WQ_JOINT_SHOULDER, WQ_JOINT_SPHERICAL}},
      {MOTOR_MODE, {WQ_JOINT_PLANE, WQ_JOINT_REVOLUTE, WQ_JOINT_SHOULDER}},
      {TRANSLATION, {WQ_JOINT_PLANE}},
      {ANGULAR_VELOCITY, {WQ_JOINT_SHOULDER}},
      {ORIENTATION, {WQ_JOINT_SHOULDER}},
  };
  for (const Case& c : cases) {
    // Every setter is tried on every kind from distance to weld, so a kind added within this range
    // is covered once it is entered in the lists above.
    for (uint32_t type = WQ_JOINT_DISTANCE; type <= WQ_JOINT_WELD; type++) {
      SCOPED_TRACE(testing::Message() << "setter " << c.setter << ", kind " << type);
      wqBodyHandle a = Body(), b = Body();
      wqJointHandle j = Joint(type, a, b);
      // The bodies go to sleep after the joint is made, so whatever wakes them below is the
      // setter.
      wqBody_SetAsleep(a, 1);
      wqBody_SetAsleep(b, 1);
      switch (c.setter) {
        case MAX_TORQUE: wqJoint_SetMaxMotorTorque(j, 7, 0); break;
        case MOTOR_MODE: wqJoint_SetMotorMode(j, WQ_MOTOR_DRIVE, 0); break;
        case TRANSLATION: wqJoint_SetTargetTranslation(j, 7, 0); break;
        case ANGULAR_VELOCITY: wqJoint_SetTargetAngularVelocity(j, wqVec(0, 7, 0), 0); break;
        case ORIENTATION: wqJoint_SetTargetOrientation(j, {0, 1, 0, 0}, 0); break;
      }
      bool writes = false;
      for (uint32_t k : c.kinds) writes |= k == type;
      // A stored value wakes both bodies; a setter of another kind neither stores nor wakes.
      EXPECT_EQ(wqBody_IsAsleep(a), !writes);
      EXPECT_EQ(wqBody_IsAsleep(b), !writes);
      // kindIndex counts within the pool of the joint's own kind, so it may be used only with the
      // pool that matches type.
      int32_t k = w->joints.records[j.index].kindIndex;
      // Kinds without the field have nothing to read, and k would index the wrong pool.
      if (!writes) continue;
      switch (c.setter) {
        // One setter serves three kinds; the spherical joint keeps the value as its friction
        // torque.
        case MAX_TORQUE:
          EXPECT_EQ(type == WQ_JOINT_REVOLUTE    ? w->revoluteJoints.records[k].maxMotorTorque
                    : type == WQ_JOINT_SHOULDER ? w->shoulderJoints.records[k].maxMotorTorque
                                                : w->sphericalJoints.records[k].maxFrictionTorque,
                    7.0f);
          break;
        case MOTOR_MODE:
          EXPECT_EQ(type == WQ_JOINT_REVOLUTE ? w->revoluteJoints.records[k].motorMode
                    : type == WQ_JOINT_PLANE  ? w->planeJoints.records[k].motorMode
                                              : w->shoulderJoints.records[k].motorMode,
                    WQ_MOTOR_DRIVE);
          break;
        case TRANSLATION: EXPECT_EQ(w->planeJoints.records[k].targetTranslation, 7.0f); break;
        case ANGULAR_VELOCITY: EXPECT_EQ(w->shoulderJoints.records[k].targetAngularVelocity.y, 7.0f); break;
        case ORIENTATION: EXPECT_EQ(w->shoulderJoints.records[k].targetOrientation.y, 1.0f); break;
      }
    }
  }
}

TEST_F(WqJointTest, SettersStoreOnlyChangesAndWakeUnlessAskedNot) {
  wqBodyHandle a = Body(), b = Body();
  wqJointHandle j = Joint(WQ_JOINT_SHOULDER, a, b);
  // A reference into the pool, so the checks below see each stored value at once. No joint is made
  // or destroyed after this, and the record stays in place.
  const wqShoulderJoint& s = w->shoulderJoints.records[w->joints.records[j.index].kindIndex];
  auto asleep = [&] { return wqBody_IsAsleep(a) && wqBody_IsAsleep(b); };
  auto sleep = [&] {
    wqBody_SetAsleep(a, 1);
    wqBody_SetAsleep(b, 1);
  };
  sleep();
  // The joint starts with a torque of 0, so this call asks for no change.
  wqJoint_SetMaxMotorTorque(j, 0, 0);
  EXPECT_TRUE(asleep()) << "the stored value again: nothing happens";
  // The value is stored even though the bodies sleep on: keepAsleep holds back only the waking.
  wqJoint_SetMaxMotorTorque(j, 3, 1);
  EXPECT_EQ(s.maxMotorTorque, 3.0f);
  EXPECT_TRUE(asleep()) << "keepAsleep";

  // Targets move only by more than the single-precision epsilon over x, y and z.
  wqJoint_SetTargetAngularVelocity(j, wqVec(1e-7f, 0, 0, 5), 0);
  EXPECT_EQ(s.targetAngularVelocity.x, 0.0f);
  EXPECT_TRUE(asleep());
  // 1e-6 is above the epsilon, so the target is stored and the bodies wake.
  wqJoint_SetTargetAngularVelocity(j, wqVec(1e-6f, 0, 0), 0);
  EXPECT_EQ(s.targetAngularVelocity.x, 1e-6f);
  EXPECT_FALSE(asleep());

  sleep();
  // The negated identity describes the same rotation as the identity that is stored.
  wqQuat onlyW = {0, 0, 0, -1};
  wqJoint_SetTargetOrientation(j, onlyW, 0);
  EXPECT_EQ(s.targetOrientation.w, 1.0f) << "a target differing only in w is no change";
  EXPECT_TRUE(asleep());
  // Here z moves from 0 to 0.707, so the whole quaternion is stored.
  wqJoint_SetTargetOrientation(j, {0, 0, 0.70710678f, 0.70710678f}, 0);
  EXPECT_EQ(s.targetOrientation.z, 0.70710678f);
  EXPECT_FALSE(asleep());
}

TEST_F(WqJointTest, DispatchIgnoresAnUnknownKind) {
  wqJoint joint = {};
  joint.type = 9;
  // Set to a value other than the body's inverse mass of 1, so that a copy from the body would
  // show.
  joint.invMassA = 5;
  wqBody bodies[2] = {};
  bodies[0].inverseMass = 1;
  wqSolverData data = {};
  // The typed record is null, so dispatch must return before any kind's code could read it.
  wqJoint_InitVelocityConstraints(&joint, nullptr, &bodies[0], &bodies[1], &data);
  wqJoint_SolveVelocityConstraints(&joint, nullptr, &data);
  wqJoint_SolvePositionConstraints(&joint, nullptr, &data);
  EXPECT_EQ(joint.invMassA, 5.0f) << "nothing was copied either";
}

}  // namespace
