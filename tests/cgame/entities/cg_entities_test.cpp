// The frame's pass over the snapshot's entities: children placed after their parents whatever
// the snapshot's order, the bound on waiting children, the turrets the player uses, the events
// replayed from the ring and fired by event entities, late physics entities, and the flicker
// fade of models.

#include "cgame/entities/cg_entities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_trajectory.h"
#include "cg_entity_fixture.h"
#include "cgame/cg_snapshot.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "core/platform/sys_time.h"
#include "physics/phys_body.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "support/anim_test_assets.h"

namespace {

// Entities are listed through `Add` and its chained setters, `Frame` runs one pass over them, and
// the results are read back from `Cent(n)`, from the event log or from the lists in the returned
// `Pass`. A listing's order matters, because the pass walks the entities as they were added and a
// child has to wait for its parent. Other tests skip the pass, fill a client entity by hand and
// call a single function on it. The flicker tests use the same fixture but drive the fade from the
// real clock.
class EntityPassTest : public ::testing::Test, protected q7test::EntityPassFixture {};

// The offsets add up along the chain only if each parent is finished first: 11 stands at height 0
// + 10 = 10 and 12 at 10 + 5 = 15, both with the x of 100 that comes from 10. Placing 12 on the
// first visit would use a place of 11 from before this frame.
TEST_F(EntityPassTest, ChildrenArePlacedAfterTheirParentsWhateverTheSnapshotOrder) {
  // Listed grandchild first, then child, then the parent they hang on.
  Add(12, ET_GENERAL).LinkedTo(11).At(0.0f, 0.0f, 5.0f);
  Add(11, ET_GENERAL).LinkedTo(10).At(0.0f, 0.0f, 10.0f);
  Add(10, ET_GENERAL).At(100.0f, 0.0f, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(Cent(10).lerpOrigin[0], 100.0f);
  EXPECT_FLOAT_EQ(Cent(11).lerpOrigin[0], 100.0f) << "the child took its parent's place of this frame";
  EXPECT_FLOAT_EQ(Cent(11).lerpOrigin[2], 10.0f);
  EXPECT_FLOAT_EQ(Cent(12).lerpOrigin[0], 100.0f);
  EXPECT_FLOAT_EQ(Cent(12).lerpOrigin[2], 15.0f);
  for (int n : {10, 11, 12}) EXPECT_TRUE(Cent(n).flags & CG_CENT_PROCESSED) << n;
}

TEST_F(EntityPassTest, AParentOfTheLocalPlayerOrOfThePreviousPassDoesNotHoldAChildBack) {
  Add(ps_->clientNum, ET_PLAYER).At(7.0f, 0.0f, 0.0f);
  Add(5, ET_GENERAL).LinkedTo(ps_->clientNum).At(0.0f, 1.0f, 0.0f);
  // A parent processed in the previous pass (the other parity) counts as not processed yet.
  Add(6, ET_GENERAL).LinkedTo(8);
  Add(8, ET_GENERAL).At(0.0f, 0.0f, 3.0f);
  Frame();
  // The second pass starts with 8 still carrying its mark from the first one, so 6 has to wait for
  // it again instead of taking that mark as done.
  Frame();
  EXPECT_FLOAT_EQ(Cent(6).lerpOrigin[2], 3.0f);
  EXPECT_TRUE(Cent(5).flags & CG_CENT_PROCESSED);
}

// Each of the two waits for the other, so neither can ever become ready. The bound on skipped
// children ends the walk and both stay unplaced and unmarked.
TEST_F(EntityPassTest, AParentCycleEndsAtTheSkipBound) {
  Add(20, ET_GENERAL).LinkedTo(21);
  Add(21, ET_GENERAL).LinkedTo(20);
  Frame();  // returns: a cycle would wait for ever
  EXPECT_FALSE(Cent(20).flags & CG_CENT_PROCESSED);
  EXPECT_FALSE(Cent(21).flags & CG_CENT_PROCESSED);
}

TEST_F(EntityPassTest, AWalkStopsAfterOneHundredSkippedChildren) {
  struct Case {
    int stuck;
    bool readyChildPlaced;
  };
  // Once 901 is placed, 900 is ready but stands behind the stuck children. With 99 of them it is
  // the 100th waiting child and is still reached; with 100 it would be the 101st, and the walk has
  // ended before it.
  for (const Case c : {Case{99, true}, Case{100, false}}) {
    // Constructing another fixture runs its setup again for each case, while `Add`, `Cent` and
    // `Frame` are still called on the test's own base.
    q7test::EntityPassFixture fresh;
    AddUnlisted(1000, ET_GENERAL);  // valid, never processed
    for (int i = 0; i < c.stuck; i++) Add(100 + i, ET_GENERAL).LinkedTo(1000);
    // Waits for a parent listed after it, then stands behind the stuck children.
    Add(900, ET_GENERAL).LinkedTo(901).At(0.0f, 0.0f, 1.0f);
    Add(901, ET_GENERAL).At(50.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ((Cent(900).flags & CG_CENT_PROCESSED) != 0, c.readyChildPlaced) << c.stuck << " stuck children";
    EXPECT_FALSE(Cent(100).flags & CG_CENT_PROCESSED);
  }
}

TEST_F(EntityPassTest, UsedTurretsAreLeftForLaterButASixthIsUpdatedAtOnce) {
  for (int i = 0; i < 6; i++) Add(30 + i, ET_TURRET).Other(ps_->clientNum).TypeWord(6, 1).At(1.0f, 2.0f, 3.0f);
  // The mark of -1 differs from the trajectory's x of 1, so an entity the pass left alone can be
  // told from one it updated.
  for (int i = 0; i < 6; i++) Cent(30 + i).lerpOrigin[0] = -1.0f;
  const Pass pass = Frame();
  // The list of turrets set aside holds five. The first five in listing order fill it, and 35
  // finds no room and gets its place within the pass.
  EXPECT_EQ(pass.turrets, (std::vector<int>{30, 31, 32, 33, 34}));
  for (int i = 0; i < 5; i++) EXPECT_EQ(Cent(30 + i).lerpOrigin[0], -1.0f) << "not updated yet: " << 30 + i;
  EXPECT_EQ(Cent(35).lerpOrigin[0], 1.0f);
}

TEST_F(EntityPassTest, TheTurretTheRiderUsesAndItsPassengersGoToTheirLists) {
  // Here the turret is found by the number in the player state, not through the entity's `Other`
  // field as in the test above. Entity 41 counts as a rider because it is linked to that turret.
  ps_->usedEntityNum = 40;
  ps_->eFlags = CG_EF_TURRET_USE_BITS;
  ps_->linkFlags = 4;
  Add(40, ET_TURRET);
  Add(41, ET_GENERAL).LinkedTo(40);
  const Pass pass = Frame();
  EXPECT_EQ(pass.turrets, std::vector<int>{40});
  EXPECT_EQ(pass.riders, std::vector<int>{41});
}

TEST_F(EntityPassTest, EventsAreReplayedFromTheRingSlotsTheSequenceNames) {
  struct Case {
    const char* name;
    uint32_t done;
    int32_t sequence;
    std::vector<int> slots;
  };
  // The pending events are numbered from `done` up to `sequence` - 1 in a counter that wraps at
  // 256, and each lies in the slot of its number modulo 4. From 255 to 2 these are 255, 0 and 1,
  // so slots 3, 0, 1. From 0 to 10 only 6 to 9 are still in the ring, so slots 2, 3, 0, 1. A
  // return to 0 plays nothing from 7, but from 250 it is a wrap, and the last four are 252 to 255.
  const Case cases[] = {
      {"nothing new", 5, 5, {}},
      {"one event", 2, 3, {2}},
      {"wrap from 255 to 2", 255, 2, {3, 0, 1}},
      {"a jump of 10: only the last 4", 0, 10, {2, 3, 0, 1}},
      {"a sequence back at 0", 7, 0, {}},
      {"wrap from 255 to 0: the wrapping event", 255, 0, {3}},
      {"wrap from 250 to 0: only the last 4", 250, 0, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    s_events().clear();
    ClientEntity& cent = Cent(50);
    cent.currentState.number = 50;
    cent.lastEventSequence = c.done;
    cent.currentState.eventCounter = c.sequence;
    // The replay hands each event its own parameter from the ring; 77 lies outside the ring's
    // values, so a parameter that was not put back would show.
    CG_EntityEventParm(&cent.currentState) = 77;
    // Each slot holds a different pair, so the recorded events tell which slots were read and in
    // what order.
    for (int k = 0; k < BG_EVENT_RING_SIZE; k++) cent.currentState.events[k] = {100u + k, 200u + k};
    CG_ReplayEntityEvents(0, &cent, 0);
    std::vector<Event> expected;
    for (int k : c.slots) expected.push_back({50, 100 + k, 200u + k});
    EXPECT_EQ(s_events(), expected) << c.name;
    // The sequence is taken over in full even when older events were dropped or nothing was
    // played, so they are not tried again next time.
    EXPECT_EQ(cent.lastEventSequence, static_cast<uint32_t>(c.sequence)) << c.name;
    EXPECT_EQ(CG_EntityEventParm(&cent.currentState), 77u) << c.name << ": the entity's own parameter is back";
  }
}

TEST_F(EntityPassTest, EventsAreReplayedOnlyInAFrameThatTookANewSnapshot) {
  auto b = Add(60, ET_GENERAL);
  b.es().eventCounter = 1;
  b.es().events[0] = {9, 4};
  // The frame without a new snapshot must leave the event pending and not mark it as done, since
  // the next frame still has to fire it.
  Frame(false);
  EXPECT_TRUE(s_events().empty());
  Frame(true);
  EXPECT_EQ(s_events(), (std::vector<Event>{{60, 9, 4}}));
}

TEST_F(EntityPassTest, AnEventEntitySeenInTwoFramesFiresOnceUntilItIsResetAsNew) {
  // An event entity carries its event in its type: the number fired is the type minus `ET_EVENTS`,
  // here 5.
  Add(70, ET_EVENTS + 5);
  Frame(true);
  Frame(true);
  EXPECT_EQ(s_events().size(), 1u);
  EXPECT_EQ(s_events()[0].event, 5);
  // The number comes back as a new event entity.
  CG_ResetClientEntity(0, &Cent(70), true, true, false, false);
  Frame(true);
  EXPECT_EQ(s_events().size(), 2u);
}

TEST_F(EntityPassTest, AClientPhysicsEntitySeenTooLateGetsNoBodyAndStaysAtItsBase) {
  // The entity's model instance carries a physics preset; the client physics world has no
  // floor, so a body falls from the first step.
  TestAssetDatabase db;
  db.Start();
  q7test::CgFreshPhysics();
  Phys_CreateClientWorlds();
  Com_InitDObjs();
  PhysPreset preset{};
  preset.mass = 10.0f;
  preset.friction = 0.5f;
  XModel* model = BuildChainModel({"falling", "f_", 1});
  model->physPreset = &preset;
  model->bounds = {{0.0f, 0.0f, 8.0f}, {8.0f, 8.0f, 8.0f}};
  struct Case {
    const char* name;
    int32_t launchedAgo;  // ms before the client game's time
    bool body;
  };
  // The limit is 1000 ms inclusive: at 1000 a body is still made, at 1001 it is refused and the
  // handle becomes -1.
  for (const Case c : {Case{"seen 1.5 s late", 1500, false}, Case{"seen 1001 ms late", 1001, false},
                       Case{"seen 1000 ms after", 1000, true}, Case{"seen at once", 0, true}}) {
    q7test::EntityPassFixture fresh;
    Add(80, ET_GENERAL).Trajectory(TR_CLIENT_PHYSICS_LAUNCH, kTime - c.launchedAgo).At(5.0f, 6.0f, 70.0f);
    Cent(80).currentState.esMember14 = 3;  // a model
    DObjModelEntry entry{};
    entry.model = model;
    Com_ClientDObjCreate(&entry, 1, nullptr, 80);
    Frame();
    // Filled only when the handle names a body, which is why the position is read from it only in
    // the branch for cases with one.
    wqBodyHandle body{};
    EXPECT_EQ(CG_GetEntityBodyHandle(0, Cent(80).physicsBody, &body), c.body) << c.name;
    if (!c.body) {
      EXPECT_EQ(Cent(80).physicsBody, -1) << c.name << ": never asked again";
    }
    EXPECT_FLOAT_EQ(Cent(80).lerpOrigin[0], 5.0f) << c.name;
    EXPECT_FLOAT_EQ(Cent(80).lerpOrigin[2], 70.0f) << c.name << ": at the base until the world steps";
    // The world steps a fifth of a second: a body falls, the entity with it; without one it stays.
    Phys_StepWorldNow(PHYS_WORLD_CLIENT_EFFECTS, Phys_GetWorld(PHYS_WORLD_CLIENT_EFFECTS)->currentTime + 200);
    Frame();
    if (c.body) {
      EXPECT_LT(Cent(80).lerpOrigin[2], 69.0f) << c.name << ": the body's place is the entity's";
      float position[3];
      Phys_ObjGetPosition(PHYS_WORLD_CLIENT_EFFECTS, body, position);
      EXPECT_EQ(Cent(80).lerpOrigin[2], position[2]) << c.name;
    } else {
      EXPECT_FLOAT_EQ(Cent(80).lerpOrigin[2], 70.0f) << c.name;
    }
    // Kept before the removal, which sets the entity's own field to 0; the old value is needed to
    // show that it no longer names a body.
    const int32_t handle = Cent(80).physicsBody;
    CG_RemoveClientEntity(0, &Cent(80));
    EXPECT_FALSE(CG_GetEntityBodyHandle(0, handle, &body)) << c.name << ": the body goes with its entity";
    EXPECT_EQ(Cent(80).physicsBody, 0) << c.name << ": a returning entity is looked at afresh";
    // The next case creates a model instance under the same number 80, so this one has to go
    // first.
    Com_ClientDObjFree(80);
  }
  Phys_DestroyClientWorlds();
  db.Stop();
}

// The frame lies halfway between the two snapshots: `prevState` is the older one and `es()` the
// newer. The x goes from 0 to 10 and gives 5. The yaw goes from 350 by +20 and gives 360, where a
// plain average of 350 and 10 would face backwards at 180. The result is not brought back to 0.
TEST_F(EntityPassTest, InterpolatedEntitiesMoveBetweenTheSnapshotsAndTurnTheShortWay) {
  auto b = Add(90, ET_GENERAL).Trajectory(TR_INTERPOLATE, 0);
  Cent(90).prevState.pos.trBase[0] = 0.0f;
  Cent(90).prevState.apos.trBase[1] = 350.0f;
  b.es().pos.trBase[0] = 10.0f;
  b.es().apos.trBase[1] = 10.0f;
  Frame();
  EXPECT_FLOAT_EQ(Cent(90).lerpOrigin[0], 5.0f);
  EXPECT_FLOAT_EQ(Cent(90).lerpAngles[1], 360.0f) << "half of the 20 degrees through 0";
}

// With no movement between the two times the point is passed through and the deltas are written as
// zero. The call for the world also passes null for both deltas and for the player state.
TEST_F(EntityPassTest, AMoverThatDidNotMoveLeavesThePointUntouched) {
  Add(95, ET_SCRIPTMOVER).At(10.0f, 0.0f, 0.0f);
  const float in[3] = {1.0f, 2.0f, 3.0f};
  float out[3], angleDelta[3], posDelta[3];
  CG_AdjustPlayerForMover(0, in, 95, kCurrentTime, kNextTime, out, angleDelta, posDelta, &cgameGlob[0], ps_);
  CG_AdjustPositionForMover(0, in, 95, kCurrentTime, kNextTime, out, angleDelta, posDelta, &cgameGlob[0], ps_);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(posDelta[0], 0.0f);
  CG_AdjustPositionForMover(0, in, 2046, kCurrentTime, kNextTime, out, nullptr, nullptr, &cgameGlob[0], nullptr);
  EXPECT_EQ(out[1], 2.0f) << "the world is no mover";
}

TEST_F(EntityPassTest, EyesAreRaisedByStanceForClientsOnly) {
  struct Case {
    int entity;
    int32_t flags;
    float eyeHeight;
  };
  // Prone wins when both stance flags are set, as for 41. Numbers 41 and 42 sit on either side of
  // the limit for clients: from 42 on the eye is simply the entity's origin. A standing client at
  // height 8 has its eye at 68.
  for (const Case c : {Case{3, 0, 60.0f}, Case{3, CG_EF_CROUCHING, 40.0f}, Case{3, CG_EF_PRONE, 11.0f},
                       Case{41, CG_EF_PRONE | CG_EF_CROUCHING, 11.0f}, Case{42, 0, 0.0f}, Case{300, 0, 0.0f}}) {
    ClientEntity& cent = Cent(c.entity);
    cent.currentState.number = static_cast<uint16_t>(c.entity);
    cent.currentState.eFlags = c.flags;
    cent.lerpOrigin[2] = 8.0f;
    float eye[3];
    CG_GetEntityEyePosition(0, &cent, eye);
    EXPECT_FLOAT_EQ(eye[2], 8.0f + c.eyeHeight) << "entity " << c.entity << " flags " << c.flags;
  }
}

// The point is turned first and then moved by the origin. At yaw 90 the forward 10 becomes +y,
// giving 210. Pitched 90 down, the forward 10 points down, giving 300 - 10 = 290, and the 2
// upwards turns forward, giving 102.
TEST_F(EntityPassTest, AModelPointTurnsWithTheEntityAndMovesWithIt) {
  const struct {
    const char* name;
    float angles[3];
    float expected[3];  // of the point (10, 0, 2) from an entity at (100, 200, 300)
  } cases[] = {
      {"unturned", {0, 0, 0}, {110, 200, 302}},
      {"yaw 90", {0, 90, 0}, {100, 210, 302}},
      {"yaw 180", {0, 180, 0}, {90, 200, 302}},
      {"pitched 90 down", {90, 0, 0}, {102, 200, 290}},
  };
  const float point[3] = {10, 0, 2};
  ClientEntity& cent = Cent(50);
  cent.lerpOrigin[0] = 100, cent.lerpOrigin[1] = 200, cent.lerpOrigin[2] = 300;
  for (const auto& c : cases) {
    memcpy(cent.lerpAngles, c.angles, sizeof(c.angles));
    float out[3];
    CG_GetEntityModelPoint(&cent, nullptr, point, out);
    // The tolerance is needed because the sine and cosine of a right angle are not exact in
    // floats.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << c.name << " " << i;
  }
}

class FlickerTest : public ::testing::Test, protected q7test::EntityPassFixture {
 protected:
  // The start as the clock stood steps and a half of 1/60 s ago.
  static int32_t StartedStepsAgo(int steps) {
    // The extra 8 ms put the start in the middle of a step, so a few milliseconds passing before
    // the call do not change which step is seen. Step 5 begins 83.3 ms after the start and step 6
    // at 100; the start is set 91 ms back.
    return static_cast<int32_t>(Sys_GetTimeMs()) - static_cast<int32_t>(steps * 16.666666f + 8.0f);
  }
  // The visibility the fade is heading for, 0..1.
  static float Visibility(const DObj& d) { return d.fade.fadeTarget / 255.0f; }
  DObj dobj_ = {};
};

TEST_F(FlickerTest, AVanishingModelFlickersThirtyStepsThenStaysHidden) {
  static const int kPattern[31] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1,
                                   1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0};
  ClientEntity& cent = Cent(100);
  cent.currentState.number = 100;
  for (int step : {0, 1, 5, 7, 15, 29, 30, 31, 120}) {
    // The fade is marked as already running, so the call works from the start time set here
    // instead of beginning a new fade.
    uint32_t state = CG_FLICKER_VANISHING | CG_FLICKER_RUNNING;
    cent.flickerStart = StartedStepsAgo(step);
    CG_UpdateEntityFlicker(&dobj_, nullptr, 0, true, &cent, CG_EF_VANISH, &state);
    // Entries 0 to 29 are the flicker and entry 30 is the resting value. Step 29 is still shown,
    // 30 is hidden, and 31 and 120 stay on that last entry.
    const int expected = kPattern[step < 30 ? step : 30];
    EXPECT_EQ(Visibility(dobj_), static_cast<float>(expected)) << "step " << step;
    EXPECT_EQ((dobj_.flags & 0x20) != 0, expected == 0) << "hidden exactly while the value is 0, step " << step;
  }
}

TEST_F(FlickerTest, APlayerAppearingStartsHalfASecondInAndShowsAtOnce) {
  ClientEntity& player = Cent(3);
  player.currentState.number = 3;
  // The state says vanishing while the entity flags passed below are 0, and this difference is
  // what starts an appearing fade.
  uint32_t state = CG_FLICKER_VANISHING;
  CG_UpdateEntityFlicker(&dobj_, nullptr, 0, true, &player, 0, &state);
  EXPECT_EQ(Visibility(dobj_), 1.0f) << "the pattern's last step";
  EXPECT_FALSE(dobj_.flags & 0x20);
  // Half a second is 30 steps, so the player began on step 30. Another 20 ms is more than one step
  // of 16.7 ms and carries the fade past its end.
  player.flickerStart -= 20;
  CG_UpdateEntityFlicker(&dobj_, nullptr, 0, true, &player, 0, &state);
  EXPECT_FALSE(state & CG_FLICKER_RUNNING) << "past the last step the fade ends";

  // An entity that is not a player begins at step 0 instead and keeps running. The appearing
  // pattern shows the model there, where the vanishing one hides it.
  ClientEntity& mover = Cent(300);
  mover.currentState.number = 300;
  state = CG_FLICKER_VANISHING;
  CG_UpdateEntityFlicker(&dobj_, nullptr, 0, true, &mover, 0, &state);
  EXPECT_EQ(Visibility(dobj_), 1.0f) << "step 0 of the appearing pattern";
  EXPECT_TRUE(state & CG_FLICKER_RUNNING);
}

TEST_F(FlickerTest, ExtraModelsFollowUnlessOnlyTheMainOneIsAsked) {
  DObj extra = {};
  DObj* extras[] = {&extra};
  ClientEntity& cent = Cent(101);
  uint32_t state = CG_FLICKER_VANISHING | CG_FLICKER_RUNNING;
  // Step 40 is past the pattern, so the value is a steady 0 and does not depend on how long the
  // test takes.
  cent.flickerStart = StartedStepsAgo(40);
  // Set to fully visible beforehand, so the first call, for the main model only, can be seen to
  // leave it alone.
  extra.fade.fadeTarget = 255;
  CG_UpdateEntityFlicker(&dobj_, extras, 1, true, &cent, CG_EF_VANISH, &state);
  EXPECT_EQ(Visibility(extra), 1.0f);
  CG_UpdateEntityFlicker(&dobj_, extras, 1, false, &cent, CG_EF_VANISH, &state);
  EXPECT_EQ(Visibility(extra), 0.0f);
}

}  // namespace
