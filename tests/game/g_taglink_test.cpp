// Tag positions from the entities' model instances and links to a parent's tag: refusals
// (cycles, self, physics-driven entities, missing tags), the pose a child takes from the tag,
// the unlink when the parent's new model lacks the tag, and the blend profile.

#include "game/g_taglink.h"

#include <cmath>

#include "anim/dobj.h"
#include "g_level_fixture.h"
#include "g_model_fixture.h"
#include "game/g_entity.h"
#include "game/g_model.h"
#include "server/sv_game.h"
#include "support/expect_error.h"

namespace {

// Links entities to parents or to bones of a parent's model instance and checks the poses that
// result. A model must first be set and built into an instance, as WithModel does, before its tags
// can be found. Moving a parent is followed by G_UpdateLinkedEntity, which places the child from
// the parent's current pose and the stored offset. The last test checks the blend curve by setting
// the level time directly.
class TagLinkTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    RegisterChainModel("tl_arm", {"tag_origin", "tag_elbow", "tag_hand"});
    RegisterChainModel("tl_stub", {"tag_origin"});
    // Raised after the level has started and left at 1, so that the tests can still give new model
    // names an index through G_SetModel.
    G_GetLevel()->initializing = 1;
  }
  GameEntity* WithModel(const char* model) {
    GameEntity* e = G_Spawn();
    G_SetModel(e, model);
    // G_SetModel alone records the model. The update builds the instance in which tags are looked
    // up.
    G_UpdateEntityModel(e);
    return e;
  }
  static uint32_t Tag(const char* name) { return SL_GetString(name, 0); }
};

TEST_F(TagLinkTest, CyclesSelfLinksAndPhysicsDrivenEntitiesAreRefused) {
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  EXPECT_FALSE(G_LinkEntityToTag(a, a, 0));
  // Builds the chain a to b to c. Linking b to a closes a loop of two, and linking c to a one of
  // three, so the check must climb through all ancestors of the new parent.
  ASSERT_TRUE(G_LinkEntityToTag(a, b, 0));
  EXPECT_FALSE(G_LinkEntityToTag(b, a, 0));
  ASSERT_TRUE(G_LinkEntityToTag(b, c, 0));
  EXPECT_FALSE(G_LinkEntityToTag(c, a, 0));
  EXPECT_TRUE(G_EntityIsLinked(a));
  EXPECT_EQ(a->tagLink->parent, b);
  EXPECT_EQ(b->firstChild, a);
  // These trajectory types mark entities moved by physics, whose position would compete with the
  // one a link gives.
  for (uint32_t type : {12u, 13u, 14u}) {
    GameEntity* missile = G_Spawn();
    missile->s.pos.trType = type;
    EXPECT_FALSE(G_LinkEntityToTag(missile, c, 0)) << type;
  }
  G_EntityUnlink(a);
  EXPECT_FALSE(G_EntityIsLinked(a));
  // Unlinking also takes the child out of the parent's list, not just the link out of the child.
  EXPECT_EQ(b->firstChild, nullptr);
}

TEST_F(TagLinkTest, ALongChainIsWalkedWithoutRecursion) {
  GameEntity* root = G_Spawn();
  GameEntity* last = root;
  for (int i = 0; i < 1500; i++) {
    GameEntity* e = G_Spawn();
    ASSERT_TRUE(G_LinkEntityToTag(e, last, 0)) << i;
    last = e;
  }
  // The root is the far end of the chain, so finding this loop takes a climb through all 1500
  // links.
  EXPECT_FALSE(G_LinkEntityToTag(root, last, 0));
}

TEST_F(TagLinkTest, TagPositionsFollowTheEntityPose) {
  GameEntity* arm = WithModel("tl_arm");
  ASSERT_TRUE(SV_EntityHasDObj(arm));
  const float origin[3] = {100.0f, 0.0f, 0.0f};
  const float yaw90[3] = {0.0f, 90.0f, 0.0f};
  G_SetEntityOrigin(arm, origin);
  G_SetEntityAngles(arm, yaw90);
  float hand[3];
  // The hand lies 20 units along the model's x axis. A yaw of 90 turns that to +y, so from x = 100
  // it ends at (100, 20, 0).
  ASSERT_TRUE(G_GetEntityTagOrigin(arm, Tag("tag_hand"), hand));
  EXPECT_NEAR(hand[0], 100.0f, 1e-3f);
  EXPECT_NEAR(hand[1], 20.0f, 1e-3f);
  EXPECT_NEAR(hand[2], 0.0f, 1e-3f);
  EXPECT_FALSE(G_GetEntityTagOrigin(arm, Tag("tag_missing"), hand));
  EXPECT_EQ(G_GetEntityTagMatrix(arm, Tag("tag_missing")), nullptr);
  Q7_EXPECT_COM_ERROR(G_GetTagPosOrError(arm, Tag("tag_missing"), hand), ERR_DROP,
                      ("Missing tag [tag_missing] on entity [" + std::to_string(arm->s.number) + "] (tl_arm)\n").c_str());
  GameEntity* bare = G_Spawn();
  // Without a model there is no model name to report, so the text ends after the entity number.
  Q7_EXPECT_COM_ERROR(G_GetTagPosOrError(bare, Tag("tag_hand"), hand), ERR_DROP,
                      ("Missing tag [tag_hand] on entity [" + std::to_string(bare->s.number) + "]\n").c_str());
}

TEST_F(TagLinkTest, AChildTakesTheTagPoseAndLeavesWhenTheTagGoes) {
  GameEntity* arm = WithModel("tl_arm");
  GameEntity* child = G_Spawn();
  EXPECT_FALSE(G_LinkEntityToTag(child, arm, Tag("tag_missing")));
  EXPECT_FALSE(G_LinkEntityToTag(child, G_Spawn(), Tag("tag_hand")));  // no model instance
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // Zero offsets put the child exactly on the tag instead of keeping its world pose.
  ASSERT_TRUE(G_EntityLinkToWithOffset(child, arm, Tag("tag_hand"), zero, zero));
  // The link stores the bone's index in the model: tag_origin 0, tag_elbow 1, tag_hand 2.
  EXPECT_EQ(child->tagLink->index, 2);
  const float origin[3] = {0.0f, 50.0f, 0.0f};
  const float yaw90[3] = {0.0f, 90.0f, 0.0f};
  G_SetEntityOrigin(arm, origin);
  G_SetEntityAngles(arm, yaw90);
  G_UpdateLinkedEntity(child);
  EXPECT_NEAR(child->currentOrigin[0], 0.0f, 1e-3f);
  // 50 from the arm's origin plus the 20 units to the hand, turned to +y by the yaw.
  EXPECT_NEAR(child->currentOrigin[1], 70.0f, 1e-3f);
  EXPECT_NEAR(child->currentAngles[1], 90.0f, 1e-3f);

  G_SetModel(arm, "tl_stub");
  // The tags of the children are looked up again in the new model. tl_stub has no tag_hand, so the
  // child is unlinked here.
  G_UpdateEntityModel(arm);
  EXPECT_FALSE(G_EntityIsLinked(child));
  EXPECT_EQ(arm->firstChild, nullptr);
  // The child keeps the pose it had on the tag.
  EXPECT_NEAR(child->currentOrigin[1], 70.0f, 1e-3f);
}

TEST_F(TagLinkTest, LinkingKeepsTheWorldPose) {
  GameEntity* parent = G_Spawn();
  GameEntity* child = G_Spawn();
  const float p[3] = {10.0f, 0.0f, 0.0f}, c[3] = {15.0f, 3.0f, 1.0f};
  G_SetEntityOrigin(parent, p);
  G_SetEntityOrigin(child, c);
  // The link stores the child's offset from the parent, (5, 3, 1).
  ASSERT_TRUE(G_EntityLinkTo(child, parent, 0));
  const float moved[3] = {20.0f, 0.0f, 0.0f};
  const float yaw180[3] = {0.0f, 180.0f, 0.0f};
  G_SetEntityOrigin(parent, moved);
  G_SetEntityAngles(parent, yaw180);
  G_UpdateLinkedEntity(child);
  // The half turn makes the offset (-5, -3, 1), and added to (20, 0, 0) this gives (15, -3, 1).
  // The x matches the starting value by coincidence; y shows the turn.
  EXPECT_NEAR(child->currentOrigin[0], 15.0f, 1e-3f);
  EXPECT_NEAR(child->currentOrigin[1], -3.0f, 1e-3f);
  EXPECT_NEAR(child->currentOrigin[2], 1.0f, 1e-3f);
}

TEST_F(TagLinkTest, BlendFractionFollowsATrapezoidalProfile) {
  struct Case {
    int timeMs;
    float fraction;
  };
  // Duration 2 s, 0.5 s to speed up and 0.5 s to slow down: top speed 2/3 per second.
  const Case cases[] = {{0, 0.0f}, {500, 1.0f / 6.0f}, {1000, 0.5f}, {1500, 5.0f / 6.0f}, {2000, 1.0f}, {3000, 1.0f}};
  for (const Case& c : cases) {
    G_GetLevel()->time = c.timeMs;
    EXPECT_NEAR(G_LinkBlendFraction(0.0f, 0.5f, 0.5f, 2.0f), c.fraction, 1e-4f) << c.timeMs;
  }
  // The level time is still 3000 from the loop, far past a blend of 1 ms, and zero ramp times must
  // not spoil the result.
  EXPECT_EQ(G_LinkBlendFraction(0.0f, 0.0f, 0.0f, 0.001f), 1.0f);
}

}  // namespace
