// Tag queries of posed model instances against the skeleton the animation code computed, head
// heights, the remote camera's tag, fallback and steered angles, and the small view geometry.

#include "cgame/entities/cg_tags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cg_posed_entity_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "net/net_const_strings.h"
#include "render/frontend/r_scene.h"
#include "script/scr_stringlist.h"

namespace {

// The tests pose their main model on entity 7. Entities 8 and 9 serve as the others: a second
// skeleton that lacks some bone, an entity with no model, or the viewed player.
constexpr int kEntity = 7;
constexpr float kPi = 3.14159265f;

using q7test::SetTestConfigstring;

// Gives each test a posed turret-type entity whose bone places can be worked out by hand. SetUp
// starts the posing, Body builds a model and places its entity, and the tag queries then run
// against the skeleton that results.
class TagQueryTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    // Far from the entities and different on each axis, so a query that left out the scene origin,
    // or added it twice, would miss the expected place by a wide margin.
    const float origin[3] = {1000.0f, -2000.0f, 50.0f};
    StartPosing(origin);
  }

  // A chain along x, 10 units per bone: tag_origin, j_spine, j_head, j_helmet (or fewer).
  DObj* Body(int entityNum, const std::vector<const char*>& names) {
    // The chain model comes with names of its own, so Body writes the wanted ones over them in
    // place before the object is created. The number of names also sets the number of bones.
    XModel* model = BuildChainModel({"tag_body", "b", static_cast<int>(names.size())});
    auto* ids = const_cast<uint32_t*>(model->boneNames);
    for (size_t i = 0; i < names.size(); i++) ids[i] = TestString(names[i]);
    DObj* obj = ClientObj(nullptr, entityNum, model);
    // The whole client entity is reset here, so a test must make its own changes to flags, type,
    // lerpOrigin or pose after calling Body, or they are lost.
    ClientEntity* cent = CG_GetClientEntity(0, entityNum);
    *cent = ClientEntity{};
    cent->flags = CG_CENT_VALID;
    cent->currentState.number = static_cast<uint16_t>(entityNum);
    cent->currentState.eType = ET_TURRET;
    // Placed at (100, 200, 300) facing yaw 30; bone 1 turned by the turret's yaw controller.
    EntityPose& pose = cent->pose;
    pose.eType = ET_TURRET;
    pose.scene.origin[0] = 100.0f;
    pose.scene.origin[1] = 200.0f;
    pose.scene.origin[2] = 300.0f;
    pose.scene.angles[1] = 30.0f;
    pose.turret.yawBone = 1;
    // Index 0 would name the root bone, so controllers that are not wanted need the explicit
    // no-bone value. That leaves the yaw controller on bone 1 as the one thing bending the chain.
    pose.turret.pitchBone1 = CG_POSE_NO_BONE;
    pose.turret.pitchBone2 = CG_POSE_NO_BONE;
    pose.turret.pitchBone3 = CG_POSE_NO_BONE;
    pose.turret.rollBone = CG_POSE_NO_BONE;
    pose.turret.aim[1] = 60.0f;
    // The entity's place is kept twice: the pose places the skeleton, while heights and eye
    // positions are measured from lerpOrigin. They start out equal, and some tests move one of
    // them to tell the two apart.
    cent->lerpOrigin[0] = 100.0f;
    cent->lerpOrigin[1] = 200.0f;
    cent->lerpOrigin[2] = 300.0f;
    return obj;
  }
  static ClientEntity* Cent(int entityNum) { return CG_GetClientEntity(0, entityNum); }
};

TEST_F(TagQueryTest, WorldTagMatricesMatchThePosedSkeleton) {
  DObj* obj = Body(kEntity, {"tag_origin", "j_spine", "j_head", "j_helmet"});
  // Bone 1 sits 10 along the model's yaw-30 axis; bones 2 and 3 follow the controller's extra
  // yaw of 60, so they point along yaw 90.
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  struct Case {
    const char* bone;
    float origin[3];
    float yaw;
  };
  const Case cases[] = {
      {"tag_origin", {100, 200, 300}, 30},
      {"j_spine", {100 + 10 * c30, 200 + 10 * s30, 300}, 90},
      {"j_head", {100 + 10 * c30, 210 + 10 * s30, 300}, 90},
      {"j_helmet", {100 + 10 * c30, 220 + 10 * s30, 300}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    float axis[3][3], origin[3];
    // The name is looked up as an existing script string, which Body has already created through
    // TestString.
    ASSERT_TRUE(CG_DObjGetWorldBoneMatrixByName(Cent(kEntity), obj, SL_FindString(c.bone), axis, origin));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(origin[i], c.origin[i], 1e-3f) << i;
    float angles[3];
    Math_AxisToAngles(axis, angles);
    // The remainder wraps the difference into -180 to 180, so angles a full turn apart, such as
    // 270 and -90, count as equal.
    EXPECT_NEAR(std::remainder(angles[1] - c.yaw, 360.0f), 0.0f, 1e-2f);
    // The same record as the skeleton holds: its rotation as a unit quaternion, its place.
    const DObjAnimMat* m = CG_DObjGetBoneMatrix(Cent(kEntity), obj, SL_FindString(c.bone));
    ASSERT_NE(m, nullptr);
    float q[4];
    // The stored quaternion need not have unit length, while Quat_UnitToAxis expects one that
    // does. The copy is normalised and the record left alone, because the raw bytes are compared
    // again below.
    memcpy(q, m->quat, sizeof(q));
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q) v /= len;
    float expectedAxis[3][3];
    Quat_UnitToAxis(q, expectedAxis);
    for (int r = 0; r < 3; r++) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(axis[r][k], expectedAxis[r][k], 1e-5f) << r << "," << k;
    }
    // The root at world x 100 is therefore stored as -900, and adding the scene origin's 1000
    // gives the world value back.
    EXPECT_NEAR(m->trans[0] + 1000.0f, origin[0], 1e-3f) << "translations are relative to the scene origin";
    float quat[4];
    ASSERT_TRUE(CG_DObjGetBoneQuat(Cent(kEntity), obj, SL_FindString(c.bone), quat));
    // The quaternion query hands out the stored value as it is, not normalised, so it must match
    // bit for bit.
    EXPECT_EQ(memcmp(quat, m->quat, sizeof(quat)), 0);
  }
}

TEST_F(TagQueryTest, ABoneComputedThisFrameStandsUntilTheNextWhereItFollowsThePose) {
  DObj* obj = Body(kEntity, {"tag_origin", "j_spine", "j_head", "j_helmet"});
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  int root = -1, helmet = -1;
  ASSERT_TRUE(CG_GetEntityBoneIndex(0, kEntity, SL_FindString("tag_origin"), &root));
  ASSERT_TRUE(CG_GetEntityBoneIndex(0, kEntity, SL_FindString("j_helmet"), &helmet));
  // The root alone first: the helmet asked later in the frame still gets its ancestors.
  float origin[3];
  // Asking for the root first leaves the skeleton partly computed. The helmet query that follows
  // must add the bones between them, not take the skeleton as finished.
  ASSERT_TRUE(CG_DObjGetWorldBonePosition(Cent(kEntity), obj, root, origin));
  EXPECT_NEAR(origin[0], 100.0f, 1e-3f);
  ASSERT_TRUE(CG_DObjGetWorldBonePosition(Cent(kEntity), obj, helmet, origin));
  const float helmetAt[3] = {100 + 10 * c30, 220 + 10 * s30, 300};
  for (int i = 0; i < 3; i++) EXPECT_NEAR(origin[i], helmetAt[i], 1e-3f) << i;
  float axis[3][3], fromMatrix[3];
  ASSERT_TRUE(CG_DObjGetWorldBoneMatrix(Cent(kEntity), obj, helmet, axis, fromMatrix));
  // Both queries read the same computed bone, so the results are compared exactly, without a
  // tolerance.
  EXPECT_EQ(memcmp(origin, fromMatrix, sizeof(origin)), 0) << "the position is the matrix's origin";
  // Moved within the frame: the frame's skeleton stands.
  Cent(kEntity)->pose.scene.origin[2] += 50.0f;
  ASSERT_TRUE(CG_DObjGetWorldBonePosition(Cent(kEntity), obj, helmet, origin));
  EXPECT_NEAR(origin[2], 300.0f, 1e-3f);
  // The next frame's skeleton follows the pose.
  CL_SkeletonFrameBegin();
  ASSERT_TRUE(CG_DObjGetWorldBonePosition(Cent(kEntity), obj, helmet, origin));
  EXPECT_NEAR(origin[2], 350.0f, 1e-3f);
  EXPECT_NEAR(origin[1], helmetAt[1], 1e-3f);
  // Valid indices run from 0 to the bone count less one, so the count itself is the first one
  // refused.
  EXPECT_FALSE(CG_DObjGetWorldBonePosition(Cent(kEntity), obj, DObj_GetNumBones(obj), origin));
}

TEST_F(TagQueryTest, AMissingNameOrAnIndexPastTheSkeletonGivesNoMatrix) {
  DObj* obj = Body(kEntity, {"tag_origin", "j_spine"});
  float axis[3][3], origin[3];
  // SL_GetString creates the string when it is new, so the lookup fails because the model has no
  // such bone and not because the name is unknown.
  EXPECT_EQ(CG_DObjGetBoneMatrix(Cent(kEntity), obj, SL_GetString("j_not_there", 0)), nullptr);
  EXPECT_FALSE(CG_DObjGetWorldBoneMatrixByName(Cent(kEntity), obj, SL_GetString("j_not_there", 0), axis, origin));
  EXPECT_FALSE(CG_DObjGetWorldBoneMatrixByName(Cent(kEntity), obj, 0, axis, origin));
  // The two-bone skeleton has indices 0 and 1. The list takes a negative index, the first one past
  // the end, the top values of a byte, and a number too large for a byte, which would turn into
  // 160 if cut down to one.
  for (int bone : {-1, 2, 253, 254, 255, 100000}) {
    EXPECT_FALSE(CG_DObjGetWorldBoneMatrix(Cent(kEntity), obj, bone, axis, origin)) << bone;
    // String id 0 means no name, the same value that the name lookup above refuses as a tag.
    EXPECT_EQ(CG_GetEntityBoneName(0, kEntity, bone), 0u) << bone;
  }
  // Index 0 would be valid on a real object, so it is the null object that is refused here.
  EXPECT_FALSE(CG_DObjGetWorldBoneMatrix(Cent(kEntity), nullptr, 0, axis, origin));
  EXPECT_EQ(CG_GetEntityBoneName(0, kEntity, 1), SL_FindString("j_spine"));
}

// A tag's world place on the entity's model; without the model or the tag the eyes; for the
// player the local client views through, a point 45 ahead of the view lowered by stance.
TEST_F(TagQueryTest, ATagOrEyePositionFallsBackToTheEyesAndIsAheadOfTheViewForTheViewedPlayer) {
  Body(kEntity, {"tag_origin", "j_spine"});
  constexpr int kBare = 8, kViewed = 9;
  for (int n : {kBare, kViewed}) {
    ClientEntity* cent = Cent(n);
    *cent = ClientEntity{};
    cent->flags = CG_CENT_VALID;
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = ET_PLAYER;
    cent->lerpOrigin[2] = 20.0f;
  }
  PlayerState* ps = CG_PredictedPlayerState(0);
  // The predicted player state is shared by the whole process, so it is saved here and put back at
  // the end for the tests that run later.
  const PlayerState saved = *ps;
  ps->clientNum = kViewed;
  ps->viewAngles[1] = 90.0f;  // the view looks along +y
  GfxSceneDef scene{};
  scene.viewOrigin[0] = 500.0f;
  scene.viewOrigin[2] = 64.0f;
  // The point ahead of the view is measured from the origin of the scene handed over here, which
  // is where x 500 and z 64 in the expected values come from.
  CL_RenderScene(0, &scene, 0);
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  struct Case {
    const char* name;
    int entity;
    const char* tag;
    uint32_t status;
    int32_t eFlags;
    float expected[3];
  };
  // The eyes are 60 above lerpOrigin standing and 40 crouched: the bare entity at 20 gives 60
  // crouched, and the client not viewed gives 80 standing. From a view height of 64 the viewed
  // player's point drops by 8 standing, 5 crouched and 2.5 prone, giving 56, 59 and 61.5. Either
  // status bit, 0x4000 or 0x8000, selects the viewed case.
  const Case cases[] = {
      {"the tag on the model", kEntity, "j_spine", 0, 0, {100 + 10 * c30, 200 + 10 * s30, 300}},
      {"a tag the model lacks: the eyes", kEntity, "j_not_there", 0, 0, {100, 200, 360}},
      {"no tag at all: the eyes", kEntity, nullptr, 0, 0, {100, 200, 360}},
      {"no model: the eyes, crouched", kBare, "j_spine", 0, CG_EF_CROUCHING, {0, 0, 60}},
      {"the viewed player standing", kViewed, "j_spine", 0x4000, 0, {500, 45, 56}},
      {"the viewed player crouched", kViewed, "j_spine", 0x8000, CG_EF_CROUCHING, {500, 45, 59}},
      {"the viewed player prone", kViewed, "j_spine", 0x4000, CG_EF_PRONE, {500, 45, 61.5f}},
      {"the predicted client not viewed: its eyes", kViewed, "j_spine", 0, 0, {0, 0, 80}},
  };
  for (const Case& c : cases) {
    ps->statusFlags = c.status;
    ps->eFlags = c.eFlags;
    // The stance goes into both the player state and the entity, so the two agree whichever one a
    // case reads it from.
    Cent(c.entity)->currentState.eFlags = c.eFlags;
    float out[3];
    CG_GetEntityTagOrEyePosition(0, Cent(c.entity), c.tag ? SL_GetString(c.tag, 0) : 0, out);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 1e-3f) << c.name << " " << i;
  }
  *ps = saved;
}

TEST_F(TagQueryTest, HeadHeightIsTheHelmetOverTheEntityPlus5OrNothing) {
  Body(kEntity, {"tag_origin", "j_spine", "j_head", "j_helmet"});
  // Lowering lerpOrigin alone leaves the posed helmet at 300, so the height must come out as 300 -
  // 260 + 5 = 45. With both at 300 it would be just 5.
  Cent(kEntity)->lerpOrigin[2] = 260.0f;
  float height = -1.0f;
  ASSERT_TRUE(CG_GetHeadHeight(Cent(kEntity), &height));
  EXPECT_NEAR(height, 300.0f - 260.0f + 5.0f, 1e-3f);
  Body(8, {"tag_origin", "j_spine", "j_head"});
  // A value no result can have shows that the failing call really writes 0 and does not leave the
  // output untouched.
  height = -1.0f;
  EXPECT_FALSE(CG_GetHeadHeight(Cent(8), &height));
  EXPECT_EQ(height, 0.0f);
}

TEST_F(TagQueryTest, AWaypointSitsAtTheHeadOfAPlayerElseAtItsStanceHeight) {
  struct Case {
    const char* what;
    int type;
    bool helmet;
    int32_t eFlags;
    float height;
  };
  // The helmet bone is 40 above the entity's own height (260): head height 45.
  const Case cases[] = {
      {"a player's head", ET_PLAYER, true, CG_EF_PRONE, 45.0f},
      {"an agent's head", ET_AGENT, true, 0, 45.0f},
      {"a player without a helmet bone, standing", ET_PLAYER, false, 0, 66.0f},
      {"crouched", ET_PLAYER, false, CG_EF_CROUCHING, 56.0f},
      {"prone", ET_PLAYER, false, CG_EF_PRONE, 30.0f},
      {"another kind of entity, even with the bone", ET_TURRET, true, 0, 66.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.helmet) {
      // The entity is rebuilt for each case because the previous one changed its type, flags and
      // height.
      Body(kEntity, {"tag_origin", "j_spine", "j_head", "j_helmet"});
    } else {
      Body(kEntity, {"tag_origin", "j_spine", "j_head"});
    }
    Cent(kEntity)->lerpOrigin[2] = 260.0f;
    // This changes the type in the entity state alone. The pose keeps ET_TURRET, so the skeleton
    // is still bent by the turret's yaw controller as before.
    Cent(kEntity)->currentState.eType = static_cast<uint8_t>(c.type);
    Cent(kEntity)->currentState.eFlags = c.eFlags;
    EXPECT_NEAR(CG_GetWaypointHeight(Cent(kEntity)), c.height, 1e-3f);
  }
  EXPECT_EQ(CG_GetWaypointHeight(nullptr), 0.0f);
}

// A script HUD element on an entity: its bone's world origin plus the element's offset while the
// player is fully in the game and bones are allowed; otherwise the entity raised to its head.
TEST_F(TagQueryTest, AHudElementOnAnEntitysBoneFollowsTheBoneElseTheHead) {
  Body(kEntity, {"tag_origin", "j_spine", "j_head", "j_helmet"});
  ClientEntity* cent = Cent(kEntity);
  // The element's entity has to be marked as part of the next snapshot as well as valid, so the
  // flag is added to the one Body set.
  cent->flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
  cent->currentState.eType = ET_PLAYER;
  cent->lerpOrigin[2] = 260.0f;
  // Entity 7 is thereby not the predicted player himself.
  CG_PredictedPlayerState(0)->clientNum = 0;
  const int savedState = g_clLocal[0].connectionState;
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const float spine[3] = {100 + 10 * c30, 200 + 10 * s30, 300};
  // The head place is lerpOrigin raised by the head height of 300 - 260 + 5 = 45, so z is 305,
  // with x and y taken from the entity and not from the bent helmet bone.
  const float head[3] = {100, 200, 260 + 45};
  struct Case {
    const char* what;
    int bone;
    bool allowBones;
    int connection;
    const float* expected;  // before the offset (bone) or without it (head)
    bool offset;
  };
  // The chain has bones 0 to 3, so index 4 is the first past it. Each case after the first breaks
  // one condition of the bone path and must land on the head place.
  const Case cases[] = {
      {"bone 1 in the game", 1, true, CA_ACTIVE, spine, true},
      {"bones not allowed", 1, false, CA_ACTIVE, head, false},
      {"not fully in the game", 1, true, CA_ACTIVE - 1, head, false},
      {"a bone past the skeleton", 4, true, CA_ACTIVE, head, false},
      {"no bone", CG_HUDELEM_BONE_NONE, true, CA_ACTIVE, head, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_clLocal[0].connectionState = c.connection;
    HudElem e{};
    e.targetEntNum = kEntity;
    e.targetTagIndex = c.bone;
    e.position[0] = 1.0f;
    e.position[1] = 2.0f;
    e.position[2] = 3.0f;
    float out[3];
    ASSERT_TRUE(CG_GetHudElemWorldPos(0, &e, out, c.allowBones));
    // The offset (1, 2, 3) counts on the bone path alone: j_spine gives about (109.66, 207, 303),
    // while the head stays at (100, 200, 305).
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i] + (c.offset ? e.position[i] : 0.0f), 1e-3f) << i;
  }
  g_clLocal[0].connectionState = savedState;
}

TEST_F(TagQueryTest, ATargetIsItsFixedPointItsBodyTagOrItsPlaceOnTheScreen) {
  Body(kEntity, {"tag_origin", "j_spine", "tag_body"});
  Body(8, {"tag_origin", "j_spine"});
  // A view from (100, 200, 300) along +y (yaw 90, the direction of tag_body from the origin).
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  *frame = CgActiveFrameState{};
  // This is the x of tag_body, about 108.66, which puts the bone straight ahead along +y. Entity
  // 8's own origin at x 100 is then 8.66 to the side at a distance of 100, about 28 pixels off the
  // centre of a 640 wide screen.
  frame->scene.viewOrigin[0] = 100.0f + 10.0f * std::cos(kPi / 6);
  frame->scene.viewOrigin[1] = 100.0f;
  frame->scene.viewOrigin[2] = 300.0f;
  // The rows are forward, left and up, so this is a view at yaw 90.
  const float axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  memcpy(frame->scene.viewAxis, axis, sizeof(axis));
  frame->scene.tanHalfFovX = frame->scene.tanHalfFovY = 1.0f;
  ScreenMapping_Set(CL_GetViewScreenMapping(0), 0, 0, 640, 480, 640, 480);
  struct Case {
    const char* what;
    uint32_t flags;
    int entity;
    float point[3];
    bool centred;  // else off the centre, or (0, 0) without the target flag
  };
  const float ahead[3] = {frame->scene.viewOrigin[0], 900, 300};
  const Case cases[] = {
      {"no target", 0, kEntity, {0, 0, 0}, false},
      {"the fixed point, straight ahead", CG_TARGET_VALID | CG_TARGET_FIXED_POINT, kEntity,
       {ahead[0], ahead[1], ahead[2]}, true},
      {"the entity's tag_body, straight ahead", CG_TARGET_VALID, kEntity, {0, 0, 0}, true},
      {"an entity without tag_body: its own place, off the centre", CG_TARGET_VALID, 8, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    CgLockOnTarget target{c.flags, c.entity, {c.point[0], c.point[1], c.point[2]}};
    // Starting from -1 shows that a call without a valid target still writes (0, 0).
    float p[2] = {-1, -1};
    CG_GetTargetScreenPos(0, &target, p);
    if (c.centred) {
      EXPECT_NEAR(p[0], 320.0f, 1e-2f) << c.what;
      EXPECT_NEAR(p[1], 240.0f, 1e-2f) << c.what;
    } else if (!c.flags) {
      EXPECT_EQ(p[0], 0.0f) << c.what;
      EXPECT_EQ(p[1], 0.0f) << c.what;
    } else {
      EXPECT_GT(std::fabs(p[0] - 320.0f), 1.0f) << c.what;
    }
  }
}

// Sets up a camera on entity 7. psMember024 holds the linked entity's number and psMember170 the
// index of a configstring that names the camera's tag. Steered angles and earthquakes live in
// state shared between tests, so both are cleared for each one.
class RemoteCameraTest : public TagQueryTest {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, since Body needs the posing it starts.
    TagQueryTest::SetUp();
    // The game state's own strings, none of them constant ones.
    NetConstStrings_Reset();
    memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
    g_clConfigstrings[0].dataCount = 1;
    // The three names cover the three outcomes: index 2 is a bone of the model, 3 is a known
    // script string but no bone, and 4 is not a script string at all.
    SetTestConfigstring(CG_CAMERA_TAG_CONFIGSTRING + 2, "j_head");
    SetTestConfigstring(CG_CAMERA_TAG_CONFIGSTRING + 3, "tag_camera_missing");
    SetTestConfigstring(CG_CAMERA_TAG_CONFIGSTRING + 4, "tag_never_named");
    // A script string the models do not have as a bone.
    SL_GetString("tag_camera_missing", 0);
    Body(kEntity, {"tag_origin", "j_spine", "j_head"});
    Body(8, {"tag_origin", "j_spine", "j_head"});
    // With no extra turn on bone 1 the whole second chain points along yaw -45, which cannot be
    // mistaken for the first entity's 90 or 30.
    Cent(8)->pose.scene.angles[1] = -45.0f;
    Cent(8)->pose.turret.aim[1] = 0.0f;
    Ps().psMember024 = kEntity;
    Ps().psMember170 = 2;
    // No steered angles an earlier case left for the same entity.
    CG_MarkRemoteCameraStale(0);
    // No quake an earlier test left running, which would shake the camera's angles.
    CG_ClearEarthquakes(0);
  }
  PlayerState& Ps() { return cgameGlob[0].localPredictedState; }
  // Reads the angles from the view state, where CG_SetRemoteCameraView and CG_ComputeView leave
  // their result.
  static float ViewYaw() { return CG_GetViewState(0)->angles[1]; }
};

TEST_F(RemoteCameraTest, TheCameraSitsOnItsTagOrFallsBackToTagOrigin) {
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  EXPECT_NEAR(CG_GetViewState(0)->origin[0], 100 + 10 * c30, 1e-3f);
  EXPECT_NEAR(CG_GetViewState(0)->origin[1], 210 + 10 * s30, 1e-3f);
  EXPECT_NEAR(std::remainder(ViewYaw() - 90.0f, 360.0f), 0.0f, 1e-2f);
  // The name at index 3 is known but the model lacks the bone, so the camera drops to tag_origin,
  // which the yaw controller on bone 1 does not turn: yaw 30 at the entity's own place.
  Ps().psMember170 = 3;
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  EXPECT_NEAR(CG_GetViewState(0)->origin[0], 100.0f, 1e-3f) << "tag_origin";
  EXPECT_NEAR(std::remainder(ViewYaw() - 30.0f, 360.0f), 0.0f, 1e-2f);
  struct Case {
    const char* what;
    int entity, tagIndex;
  };
  // The fallback to tag_origin needs a tag name that is a known script string. Indices 0, 4 and 40
  // give none, so the call fails even though the entity has a tag_origin.
  const Case none[] = {
      {"no linked entity", 2047, 2},
      {"an entity without a model", 9, 2},
      {"an empty camera-tag configstring", kEntity, 0},
      {"a tag name no script string has", kEntity, 4},
      {"a tag index past the range from the network", kEntity, 40},
  };
  for (const Case& c : none) {
    Ps().psMember024 = static_cast<int16_t>(c.entity);
    Ps().psMember170 = static_cast<uint8_t>(c.tagIndex);
    EXPECT_FALSE(CG_SetRemoteCameraView(0)) << c.what;
  }
}

TEST_F(RemoteCameraTest, SteeredAnglesStayWhileLinkedToTheSameEntity) {
  // This status bit selects steered angles, which are taken from the tag once and then kept.
  Ps().statusFlags = 0x8000;
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  EXPECT_NEAR(std::remainder(ViewYaw() - 90.0f, 360.0f), 0.0f, 1e-2f) << "starts from the tag's axis";
  // The tag turns; steered angles do not follow it.
  Cent(kEntity)->pose.turret.aim[1] = 0.0f;
  // Without a new skeleton frame the bones already computed would stand, and the unchanged yaw
  // would prove nothing about steering.
  CL_SkeletonFrameBegin();
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  EXPECT_NEAR(std::remainder(ViewYaw() - 90.0f, 360.0f), 0.0f, 1e-2f);
  // Not steering, the view follows the tag.
  Ps().statusFlags = 0;
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  EXPECT_NEAR(std::remainder(ViewYaw() - 30.0f, 360.0f), 0.0f, 1e-2f);
  // Another entity starts again from its own tag.
  Ps().statusFlags = 0x8000;
  // Entity 8's tag points along -45, so a result of 90 would mean that the angles kept for entity
  // 7 had been carried over.
  Ps().psMember024 = 8;
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  EXPECT_NEAR(std::remainder(ViewYaw() + 45.0f, 360.0f), 0.0f, 1e-2f);
}

// The frame's view looks through the remote camera only while the player's view is locked and
// not linked, and then from the camera's tag alone: his eye height is not added to it.
TEST_F(RemoteCameraTest, TheViewGoesThroughTheCameraOnlyWhileLockedAndFromItsTag) {
  ASSERT_TRUE(CG_SetRemoteCameraView(0));
  float tag[3];
  // The tag's place is copied out because each CG_ComputeView in the loop may write the view state
  // again.
  memcpy(tag, CG_GetViewState(0)->origin, sizeof(tag));
  struct Case {
    const char* what;
    uint32_t status;
    int16_t linkFlags;
    bool camera;
  };
  const Case cases[] = {
      {"view locked", 0x2, 0, true},
      {"not locked", 0, 0, false},
      {"locked but linked", 0x2, 0x4, false},
  };
  // A pointer into the active frame, so each case reads the view origin that its own
  // CG_ComputeView has just written.
  const float* view = CG_GetActiveFrameState(0)->scene.viewOrigin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ps().statusFlags = c.status;
    Ps().linkFlags = c.linkFlags;
    // With the player at the origin and an eye height of 60 his own view is (0, 0, 60), far from
    // the tag near (108.66, 215, 300). Adding the eye height to the camera would show up as z 360.
    memset(Ps().origin, 0, sizeof(Ps().origin));
    Ps().viewHeightCurrent = 60.0f;
    CG_ComputeView(0);
    const float expected[3] = {c.camera ? tag[0] : 0.0f, c.camera ? tag[1] : 0.0f, c.camera ? tag[2] : 60.0f};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(view[i], expected[i], 1e-3f) << i;
  }
  Ps().statusFlags = 0;
  Ps().linkFlags = 0;
}

// A frame that does not look through the camera forgets its steered angles: steering it again
// starts from where its tag points now.
TEST_F(RemoteCameraTest, LeavingTheCameraForAFrameStartsItsSteeringFromTheTagAgain) {
  // Both bits are needed: 0x2 locks the view so that it goes through the camera, and 0x8000 steers
  // it.
  Ps().statusFlags = 0x8002;
  CG_ComputeView(0);
  EXPECT_NEAR(std::remainder(ViewYaw() - 90.0f, 360.0f), 0.0f, 1e-2f) << "starts from the tag's axis";
  Ps().statusFlags = 0;
  CG_ComputeView(0);
  // Turning the tag from 90 to 30 while the camera is not in use tells the two outcomes apart:
  // angles kept from the first frame would still give 90.
  Cent(kEntity)->pose.turret.aim[1] = 0.0f;
  CL_SkeletonFrameBegin();
  Ps().statusFlags = 0x8002;
  CG_ComputeView(0);
  EXPECT_NEAR(std::remainder(ViewYaw() - 30.0f, 360.0f), 0.0f, 1e-2f);
  Ps().statusFlags = 0;
}

class SafeAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    ScreenMapping* m = CL_GetActiveScreenMapping(0);
    ScreenMapping_Set(m, 0, 0, 640, 480, 640, 480);
    // The limits lie 10 units inside this area on each side, so 32..608 becomes 42..598 and
    // 24..456 becomes 34..446.
    m->titleSafeVirtual = {32, 24, 608, 456};
  }
};

TEST_F(SafeAreaTest, PointsOutsideAreScaledTowardTheCentreInsideOnesStay) {
  struct Case {
    const char* what;
    float in[2];
    float out[2];
  };
  // Limits with margins of 0: x 42..598, y 34..446; relative to (320, 240): x -278..278.
  const Case cases[] = {
      {"inside", {100, 100}, {100, 100}},
      {"the centre", {320, 240}, {320, 240}},
      {"right of the area, on the centre line", {700, 240}, {598, 240}},
      {"far right and below: x first, then y", {920, 540}, {320 + 278, 240 + 139}},
      {"far below", {320, 1240}, {320, 446}},
  };
  for (const Case& c : cases) {
    float p[2] = {c.in[0], c.in[1]};
    CG_ClampToSafeArea(0, 0, 0, 0, 0, p);
    EXPECT_NEAR(p[0], c.out[0], 1e-3f) << c.what;
    EXPECT_NEAR(p[1], c.out[1], 1e-3f) << c.what;
  }
}

TEST(ViewGeometryTest, DirectionsClampOntoTheConeAndPointsOntoTheSphere) {
  const float axis[3] = {1, 0, 0};
  struct Case {
    const char* what;
    float dir[3];
    float out[3];
  };
  // The cone is given by the cosine of its half angle, here that of 45 degrees, not by the angle
  // itself.
  const float c45 = std::sqrt(0.5f);
  // A direction inside is left alone, even one that is not of unit length. Outside, the sideways
  // part sets which point of the edge is taken, so (-c45, c45, 0) goes to (c45, c45, 0). Exactly
  // backwards has no sideways part to follow, and the result is the axis itself.
  const Case cases[] = {
      {"inside the cone", {c45 + 0.1f, 0, 0}, {c45 + 0.1f, 0, 0}},
      {"straight up onto the 45 degree edge", {0, 0, 1}, {c45, 0, c45}},
      {"backwards and sideways", {-c45, c45, 0}, {c45, c45, 0}},
      {"exactly backwards", {-1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    float d[3] = {c.dir[0], c.dir[1], c.dir[2]};
    CG_ClampDirToCone(d, axis, c45);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i], c.out[i], 1e-5f) << c.what << " " << i;
  }
  const float centre[3] = {10, 0, 0};
  // One point is 30 from the centre and is pulled in to the radius of 5 along its own direction.
  // The other is 2 away and must come back exactly unchanged.
  float far[3] = {10, 0, 30}, near[3] = {12, 0, 0};
  CG_ClampPointToSphere(far, centre, 5);
  CG_ClampPointToSphere(near, centre, 5);
  EXPECT_NEAR(far[2], 5.0f, 1e-5f);
  EXPECT_EQ(near[0], 12.0f);
}

TEST(ViewGeometryTest, OnlyFallingTrajectoriesCanDiffer) {
  struct Case {
    uint32_t typeA, typeB;
    float baseB;
    bool differ;
  };
  // Two falling trajectories differ by type or by base. A linear pair with different bases does
  // not count, nor does a stationary one against a falling one, although their types are not the
  // same.
  const Case cases[] = {
      {TR_GRAVITY, TR_GRAVITY, 0, false},   {TR_GRAVITY, TR_GRAVITY, 1, true},
      {TR_GRAVITY_6, TR_GRAVITY, 0, true},  {TR_LINEAR, TR_LINEAR, 5, false},
      {TR_STATIONARY, TR_GRAVITY, 0, false},
  };
  for (const Case& c : cases) {
    Trajectory a{}, b{};
    a.trType = c.typeA;
    b.trType = c.typeB;
    b.trBase[1] = c.baseB;
    EXPECT_EQ(CG_TrajectoriesDiffer(&a, &b), c.differ) << c.typeA << " " << c.typeB << " " << c.baseB;
  }
}

TEST(ViewGeometryTest, TheZoneOfAPointIsTheNearerEndOfItsSegment) {
  // Each segment holds its two end points and the zone index of each end. The second has no
  // length, and its other zone, 5, lies past the two values, so choosing that end could not give
  // the expected 20.
  const CgZoneSegment segments[] = {{{0, 0, 0}, {100, 0, 0}, {0, 1}}, {{0, 0, 0}, {0, 0, 0}, {1, 5}}};
  const int values[] = {10, 20};
  struct Case {
    int segment;
    float x;
    int value;
  };
  // The midpoint x 50 belongs to the second end, while 49 still belongs to the first. Points
  // beyond either end take that end's zone, so 500 gives 20 and -50 gives 10.
  const Case cases[] = {
      {0, 10, 10},   {0, 49, 10}, {0, 50, 20}, {0, 500, 20}, {0, -50, 10},
      {CG_ZONE_SEGMENT_NONE, 10, -1},  // the map default
      {7, 10, -1},                      // a segment past the table
      {1, 10, 20},                      // a zero-length segment: its first zone
  };
  for (const Case& c : cases) {
    // The point lies 5 off the segment's line, which makes no difference to which end is nearer.
    const float p[3] = {c.x, 5, 0};
    EXPECT_EQ(CG_GetZoneValueForPoint(segments, 2, c.segment, p, values, 2, -1), c.value) << c.segment << " " << c.x;
  }
}

}  // namespace
