// Script movers: the spawns of the three classes, a move split into stages that the reached
// handler chains until "movedone" at exactly the target, the single linear stage, the move
// started at level time 0, a move of no length, and angles after a rotation.
#include "game/g_scriptmover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_load.h"
#include "core/math/math_vector.h"
#include "game/g_mover.h"
#include "game/g_mover_room_fixture.h"
#include "game/g_spawn.h"

namespace {

// The tests built on this fixture share the room and its brush models. Entities are looked up by
// name, threads are started on them, and level time advances frame by frame.
class ScriptMoverTest : public MoverRoomTest {};

TEST_F(ScriptMoverTest, TheRoomsBrushModelsSpawnAsScriptMovers) {
  Start("", {});
  const struct {
    const char* name;
    uint16_t model;
    float origin[3];
  } cases[] = {{"lift", 1, {-256, 0, 16}}, {"door", 2, {256, 0, 0}}, {"platform", 3, {0, -256, 16}}};
  for (const auto& c : cases) {
    const GameEntity* e = Named(c.name);
    EXPECT_EQ(e->s.eType, ET_SCRIPTMOVER) << c.name;
    EXPECT_EQ(e->handlerId, ENTITY_HANDLER_SCRIPT_MOVER) << c.name;
    EXPECT_EQ(e->shapeKind, 4) << c.name;
    EXPECT_EQ(e->modelIndex, c.model) << c.name;
    EXPECT_NE(e->flags & G_SCRIPT_MOVER_FLAG, 0u) << c.name;
    EXPECT_EQ(e->s.otherEntityNum, static_cast<int16_t>(ENTITYNUM_NONE)) << c.name;
    EXPECT_EQ(e->s.pos.trType, TR_STATIONARY) << c.name;
    EXPECT_TRUE(e->linked) << c.name;
    // The expected half sizes are read from the collision model itself, so a change to the room's
    // geometry needs no change here. The comparison is exact.
    Bounds model;
    CM_GetInlineModelBounds(c.model, &model);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(e->s.pos.trBase[i], c.origin[i]) << c.name;
      EXPECT_EQ(e->box.half[i], model.half[i]) << c.name;
    }
  }
  EXPECT_EQ(Named("door")->box.half[2], 64.0f) << "128 high";
}

// This fixture has a base of its own because the test below writes its own entity string instead
// of using the room's.
class ScriptMoverSpawnTest : public ScriptLevelTest {};

TEST_F(ScriptMoverSpawnTest, EachClassSetsUpItsMoverAndABrushModelTheMapLacksGoes) {
  const std::string text =
      std::string(kWorld) +
      "{\nkey \"classname\" \"script_brushmodel\"\nkey \"model\" \"*5\"\nkey \"targetname\" \"missing\"\n}\n"
      "{\nkey \"classname\" \"script_model\"\nkey \"targetname\" \"model\"\n}\n"
      "{\nkey \"classname\" \"script_origin\"\nkey \"targetname\" \"point\"\n}\n";
  // The entity string is only a pointer into text, so text must stay alive and unchanged while the
  // level reads it. The length counts the terminating zero.
  ents.entityString = text.c_str();
  ents.length = static_cast<uint32_t>(text.size() + 1);
  uint32_t checksum = 0;
  // The map goes in after the entity string is replaced and before the level starts, since the
  // start spawns what the string lists.
  CM_InstallMap(&map, &checksum);
  StartWith("", {});
  const GameEntity* model = nullptr;
  const GameEntity* point = nullptr;
  bool missing = false;
  for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
    const GameEntity* e = &G_GetEntities()[n];
    // Free slots and entities without a targetname are passed over first, because a targetname of
    // 0 gives no name to compare.
    if (!e->inUse || !e->targetname) continue;
    const std::string name = SL_ConvertToString(e->targetname);
    if (name == "model") model = e;
    if (name == "point") point = e;
    if (name == "missing") missing = true;
  }
  EXPECT_FALSE(missing) << "released, and the level started";
  // These two stop the test at once, as the checks below dereference both pointers.
  ASSERT_NE(model, nullptr);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(model->contents, G_SCRIPT_MODEL_CONTENTS);
  EXPECT_EQ(model->svFlags, 0x4);
  EXPECT_EQ(point->contents, 0u);
  EXPECT_EQ(point->svFlags, 0x1);
  for (const GameEntity* e : {model, point}) EXPECT_EQ(e->s.eType, ET_SCRIPTMOVER);
}

// The lift moves 100 units up in 2 s, half a second accelerating and half decelerating.
std::string Stages() {
  // Arguments are pushed last to first: deceleration, acceleration, total time, target, then the
  // entity called on. The target keeps the lift's x and y and raises z from 16 to 116. The second
  // function targets the lift's spawn origin, which makes a move of length zero.
  return "function stages\n  CheckParamsEnd\n  PushFloat 0.5\n  PushFloat 0.5\n  PushFloat 2\n"
         "  PushVector -256 0 116\n  PushSelf\n  CallBuiltinMethod 4 #33450\n  Pop\n  End\n"
         "function nowhere\n  CheckParamsEnd\n  PushFloat 0.5\n  PushFloat 0.5\n  PushFloat 1\n"
         "  PushVector -256 0 16\n  PushSelf\n  CallBuiltinMethod 4 #33450\n  Pop\n  End\n" +
         NotifyPrinter("done", "movedone");
}

TEST_F(ScriptMoverTest, AMoveRunsItsThreeStagesAndEndsExactlyOnTheTarget) {
  Start(Stages(), {"stages", "done"});
  GameEntity* lift = Named("lift");
  // The listener must be waiting before the move starts, or it could miss the notify.
  Listen("done", lift);
  const int32_t start = time_;
  RunOn(lift, "stages");
  // The speed is the peak one. Each ramp of 0.5 s covers only half of what full speed would, so
  // 100 units = v x (0.25 + 1 + 0.25), and v is 66.67.
  EXPECT_FLOAT_EQ(lift->posMove.speed, 200.0f / 3.0f) << "2 x 100 / (2 x 2 - 0.5 - 0.5)";
  struct Seen {
    int32_t time;
    uint32_t type;
  };
  std::vector<Seen> stages;
  int32_t doneAt = 0;
  // The move takes 40 frames of 50 ms. The limit leaves two to spare and keeps a move that never
  // finishes from looping forever.
  for (int i = 0; i < 42 && !doneAt; i++) {
    // The type is sampled before each frame and stored only when it changes, so each time is the
    // moment a stage began. The loop ends with the notify; if that came a frame late, the
    // stationary type would be stored as a fourth stage.
    if (stages.empty() || stages.back().type != lift->s.pos.trType) stages.push_back({time_, lift->s.pos.trType});
    Frame();
    Flush();
    if (Printed().find("movedone") != std::string::npos) doneAt = time_;
  }
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0].type, TR_ACCELERATE);
  EXPECT_EQ(stages[1].type, TR_LINEAR_STOP);
  EXPECT_EQ(stages[2].type, TR_DECELERATE);
  EXPECT_EQ(stages[1].time - stages[0].time, 500);
  EXPECT_EQ(stages[2].time - stages[1].time, 1000);
  EXPECT_EQ(doneAt - stages[2].time, 500) << "movedone when the last stage ends";
  EXPECT_EQ(doneAt - start, 2000);
  // Equality without a tolerance catches any drift left over from evaluating the stages.
  EXPECT_EQ(lift->currentOrigin[2], 116.0f) << "exactly the target";
  EXPECT_EQ(lift->s.pos.trType, TR_STATIONARY);
}

TEST_F(ScriptMoverTest, AMoveOfNoLengthStillRunsItsStages) {
  Start(Stages(), {"nowhere", "done"});
  GameEntity* lift = Named("lift");
  Listen("done", lift);
  RunOn(lift, "nowhere");
  // Ten frames are 500 ms, the whole acceleration of this 1 s move, so the next stage has just
  // begun.
  Frames(10);
  EXPECT_EQ(lift->s.pos.trType, TR_DECELERATE) << "no cruise: accelerating, then decelerating";
  Frames(10);
  Flush();
  // Comparing the whole output also proves that the notify came once.
  EXPECT_EQ(Printed(), "movedone\n");
  EXPECT_EQ(lift->currentOrigin[2], 16.0f);
}

TEST_F(ScriptMoverTest, TheStagesASetUpStartsWith) {
  Start("", {});
  const float start[3] = {0, 0, 0}, target[3] = {100, 0, 0};
  // The delta is the peak speed, 2 x 100 / (2 x total - accel - decel): the fourth row gives 200 /
  // (2 - 0 - 1) = 200. In the first row both ramps are dropped, which leaves 100 / 2 = 50 over the
  // full 2000 ms. The last row keeps the speed of 50 although its duration is 1 ms shorter.
  const struct {
    const char* name;
    int32_t levelTime;
    float total, accel, decel;
    uint32_t type;
    int32_t trTime, duration;
    float deltaX;
  } cases[] = {
      {"both under 2 ms: one linear stage", 5000, 2, 0.001f, 0.0015f, TR_LINEAR_STOP, 5000, 2000, 50},
      {"accelerating first", 5000, 2, 0.5f, 0.5f, TR_ACCELERATE, 5000, 500, 200.0f / 3.0f},
      {"no acceleration: cruising first", 5000, 2, 0, 0.5f, TR_LINEAR_STOP, 5000, 1500, 200.0f / 3.5f},
      {"neither acceleration nor cruise", 5000, 1, 0, 1, TR_DECELERATE, 5000, 1000, 200},
      {"at level time 0: from 1, 1 ms shorter", 0, 2, 0, 0, TR_LINEAR_STOP, 1, 1999, 50},
  };
  for (const auto& c : cases) {
    // The setup takes its start time from the level, so this has to be set before the call.
    G_GetLevel()->time = c.levelTime;
    Trajectory tr{};
    ScriptMoverMoveInfo info{};
    float from[3] = {start[0], start[1], start[2]};
    EXPECT_EQ(G_ScriptMoverSetupMove(&tr, SCRIPT_MOVER_POSITION, target, c.total, c.accel, c.decel, from, &info), 0);
    EXPECT_EQ(tr.trType, c.type) << c.name;
    EXPECT_EQ(tr.trTime, c.trTime) << c.name;
    EXPECT_EQ(tr.trDuration, c.duration) << c.name;
    EXPECT_NEAR(tr.trDelta[0], c.deltaX, 1e-3f) << c.name;
    // The end point is stored exactly in every case, even when a single stage makes up the move.
    EXPECT_EQ(info.pointC[0], 100.0f) << c.name;
  }
}

TEST_F(ScriptMoverTest, AnglesAfterARotationAreBroughtIntoRange) {
  // The first and third angles end in -180 up to but not including 180, so 180 becomes -180. The
  // second ends in 0 up to but not including 360, so -10 becomes 350 and 720 becomes 0.
  const struct {
    float in[3];
    float out[3];
  } cases[] = {
      {{190, 370, -190}, {-170, 10, 170}},
      {{180, -10, -180}, {-180, 350, -180}},
      {{0, -0.00001f, 0}, {0, 0, 0}},  // 359.99999 rounds to 360, which is 0
      {{45, 720, 540}, {45, 0, -180}},
  };
  for (const auto& c : cases) {
    // The angles are changed in place, so a copy keeps the inputs for the failure message.
    float a[3] = {c.in[0], c.in[1], c.in[2]};
    G_NormalizeMoverAngles(a);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(a[i], c.out[i]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

}  // namespace
