// Ragdoll definition commands: what each accepts and ignores, the values it stores, and the
// project's own definition file.
#include <cmath>
#include <string>

#include "ragdoll_test_support.h"

namespace {

// Feeds definition commands in as console lines and reads the outcome directly from the definition
// table. A refused line is recognised by a count that does not move, so most checks pair a line
// with the count expected after it. Order matters within a definition: joints refer to bones and
// limits refer to joints already present, and tests that reuse a definition for several cases
// clear it in between where counts must restart. Resolving names is a separate step after the
// commands.
class RagdollDefTest : public RagdollTest {
 protected:
  static void Exec(const std::string& line) { Cmd_ExecuteString(0, 0, line.c_str()); }
  static RagdollDef* Def(int d = 0) { return Ragdoll_GetDef(d); }
  // A root bone and a child, so that joints have a bone to use.
  static void TwoBones(int d = 0) {
    // The root has parent -1 and becomes bone 0, which the next line names as its parent. With a
    // bone count of 2, bone 1 is the only one a joint accepts.
    Exec("ragdoll_bone " + std::to_string(d) + " j_mainroot none 5 0.5 10 0.6 -1 0 cap 0 10");
    Exec("ragdoll_bone " + std::to_string(d) + " j_spineupper none 5 0.5 10 0.6 0 0 box");
  }
};

TEST_F(RagdollDefTest, BoneLinesAcceptTheShapesTheirWordsBeginWith) {
  struct Case {
    // Words count from 0 and include the command itself, so the shape is word 10, the axis word 11
    // and the length word 12.
    const char* tail;  // words 6 on: mass friction parent flip shape [axis [length [height]]]
    bool accepted;
    uint32_t shape;
    float length;
    uint32_t axis;
  };
  // A length of -1 means none was given. Boxes ignore the axis and length words: "BOX 2 5" still
  // stores axis 0 and length -1. As "brushmodel" also begins with "brush", the longer word has to
  // win.
  const Case cases[] = {
      {"10 0.6 -1 0 none", true, RAGDOLL_SHAPE_NONE, -1.0f, 0},
      {"10 0.6 -1 0 BOX 2 5", true, RAGDOLL_SHAPE_BOX, -1.0f, 0},
      {"10 0.6 -1 0 brushmodel", true, RAGDOLL_SHAPE_BRUSHMODEL, -1.0f, 0},
      {"10 0.6 -1 0 brush", true, RAGDOLL_SHAPE_BRUSH, -1.0f, 0},
      {"10 0.6 -1 0 cylinder 1 7", true, RAGDOLL_SHAPE_CYLINDER, 7.0f, 1},
      {"10 0.6 -1 0 capsule 2", true, RAGDOLL_SHAPE_CAPSULE, 0.0f, 2},  // a 12th word reads as 0
      {"10 0.6 -1 0 cap", true, RAGDOLL_SHAPE_CAPSULE, -1.0f, 0},
      {"10 0.6 -1 0 cap 0 8.5 3", true, RAGDOLL_SHAPE_CAPSULE, 8.5f, 0},
      {"10 0.6 -1 0 sphere", false, 0, 0, 0},
      {"10 0.6 -1 0 cap 3", false, 0, 0, 0},      // no fourth axis
      {"0.0000001 0.6 -1 0 box", false, 0, 0, 0},  // a mass too small to simulate
      {"10 0.6 0 0 box", false, 0, 0, 0},          // the parent must be an earlier bone
      {"10 0.6 -2 0 box", false, 0, 0, 0},
      {"1e99 0.6 -1 0 box", false, 0, 0, 0},  // a mass beyond a float reads as 0
  };
  for (const Case& c : cases) {
    // Starting each case from an empty definition makes the count exactly 1 for an accepted line
    // and 0 for a refused one.
    Exec("ragdoll_clear 0");
    Exec(std::string("ragdoll_bone 0 j_mainroot j_spineupper 5 0.25 ") + c.tail);
    ASSERT_EQ(Def()->boneCount, c.accepted ? 1 : 0) << c.tail;
    if (!c.accepted) continue;
    const RagdollBoneDef& b = Def()->bones[0];
    EXPECT_EQ(b.shape, c.shape) << c.tail;
    EXPECT_EQ(b.length, c.length) << c.tail;
    EXPECT_EQ(b.axis, c.axis) << c.tail;
    EXPECT_EQ(b.contents, RAGDOLL_CONTENTS);
    EXPECT_EQ(b.category, RAGDOLL_CATEGORY);
    EXPECT_EQ(b.radius, 5.0f);
    EXPECT_EQ(b.centreOffset, 0.25f);
  }
  // Fewer than 11 words, and definitions outside 0 to 2, change nothing.
  Exec("ragdoll_clear 0");
  // This line has 10 words and stops just before the shape; the next one has enough words but
  // names definition 3.
  Exec("ragdoll_bone 0 j_mainroot none 5 0.5 10 0.6 -1 0");
  Exec("ragdoll_bone 3 j_mainroot none 5 0.5 10 0.6 -1 0 box");
  EXPECT_EQ(Def()->boneCount, 0);
}

TEST_F(RagdollDefTest, TablesHoldTheirLimitsAndIgnoreTheNextLine) {
  for (int i = 0; i < RAGDOLL_MAX_BONES + 1; i++) {
    // Parent i - 1 builds a single chain, from -1 for the root to the bone just before. Each
    // parent is therefore valid, and the last line is refused only because the table is full.
    Exec("ragdoll_bone 2 bone" + std::to_string(i) + " none 1 0.5 1 0.5 " + std::to_string(i - 1) + " 0 box");
  }
  EXPECT_EQ(Def(2)->boneCount, 17);
  // The remainder keeps the bone between 1 and 16, all valid with 17 bones. The 17th line wraps to
  // bone 1, so it fails on the joint limit and not on its bone number.
  for (int i = 0; i < RAGDOLL_MAX_JOINTS + 1; i++) Exec("ragdoll_joint 2 " + std::to_string(1 + i % 16) + " hinge");
  EXPECT_EQ(Def(2)->jointCount, 16);
  // The same name is accepted repeatedly until the table is full: duplicates are not filtered out.
  for (int i = 0; i < RAGDOLL_MAX_BASELERP_BONES + 1; i++) Exec("ragdoll_baselerp_bone 2 bone3");
  EXPECT_EQ(Def(2)->baseLerpBoneCount, 9);
  for (int i = 0; i < RAGDOLL_MAX_BONE_PAIRS + 1; i++) Exec("ragdoll_selfpair 2 1 2");
  EXPECT_EQ(Def(2)->bonePairCount, 39);
  // A joint needs a bone from 1 to the bone count and a known kind.
  TwoBones();
  for (const char* line : {"ragdoll_joint 0 0 hinge", "ragdoll_joint 0 2 hinge", "ragdoll_joint 0 1 ball"}) {
    Exec(line);
    EXPECT_EQ(Def()->jointCount, 0) << line;
  }
  // Kind words match regardless of case.
  Exec("ragdoll_joint 0 1 SWIVEL");
  EXPECT_EQ(Def()->jointCount, 1);
  EXPECT_EQ(Def()->joints[0].kind, RAGDOLL_JOINT_SWIVEL);
  // Pairs may name the bone count itself, not beyond.
  Exec("ragdoll_selfpair 0 2 3");
  Exec("ragdoll_selfpair 0 2 2");
  EXPECT_EQ(Def()->bonePairCount, 1);
}

TEST_F(RagdollDefTest, LimitsStoreAxesAndClampedRadians) {
  TwoBones();
  Exec("ragdoll_joint 0 1 swivel");
  struct Case {
    const char* line;
    bool accepted;
    float axis[3];
    float strength, minimum, maximum;
  };
  const float pi = 3.1415927f;
  // Angles are given in degrees and stored in radians, clamped to half a turn: 200 degrees would
  // be about 3.49, so pi is stored. A leading minus negates the axis, and "n" stores a zero axis.
  const Case cases[] = {
      {"ragdoll_limit 0 0 -y 4 -200 200", true, {0, -1, 0}, 4, -pi, pi},
      {"ragdoll_limit 0 0 X 2.5 -45 90", true, {1, 0, 0}, 2.5f, -45 * 0.017453292f, 90 * 0.017453292f},
      {"ragdoll_limit 0 -1 z 1 0 10", false, {}, 0, 0, 0},
      {"ragdoll_limit 0 1 z 1 0 10", false, {}, 0, 0, 0},
      {"ragdoll_limit 0 0 w 1 0 10", false, {}, 0, 0, 0},
      {"ragdoll_limit 0 0 z 1 0", false, {}, 0, 0, 0},
      {"ragdoll_limit 0 0 n 1 0 10", true, {0, 0, 0}, 1, 0, 10 * 0.017453292f},
      {"ragdoll_limit 0 0 z 1 0 10", false, {}, 0, 0, 0},  // a joint has three limits at most
  };
  uint32_t expected = 0;
  for (const Case& c : cases) {
    Exec(c.line);
    // The cases share one joint and are not cleared between, so their order matters: the count
    // goes 1, 2, stays at 2 through four refusals, reaches 3 with "n", and the last, well-formed
    // line finds the joint full.
    if (c.accepted) expected++;
    const RagdollJointDef& j = Def()->joints[0];
    ASSERT_EQ(j.limitCount, expected) << c.line;
    if (!c.accepted) continue;
    const RagdollLimitDef& l = j.limits[expected - 1];
    for (int i = 0; i < 3; i++) EXPECT_EQ(l.axis[i], c.axis[i]) << c.line;
    EXPECT_EQ(l.strength, c.strength) << c.line;
    // Angles go through a multiplication, so they are compared with a small tolerance, while the
    // values copied from the line must match exactly.
    EXPECT_FLOAT_EQ(l.minAngle, c.minimum) << c.line;
    EXPECT_FLOAT_EQ(l.maxAngle, c.maximum) << c.line;
  }
}

TEST_F(RagdollDefTest, BaseLerpDurationsComeFromTheLineOrTheSetting) {
  struct Case {
    const char* line;
    uint32_t duration, reference;
  };
  // A duration on the line is held between 100 and 6000: 50 becomes 100, 9000 becomes 6000 and
  // 2500 stays. Without a reference word the reference bone is 0.
  const Case cases[] = {
      {"ragdoll_baselerp_bone 0 j_wrist_le", 1000, 0},
      {"ragdoll_baselerp_bone 0 j_wrist_le 50", 100, 0},
      {"ragdoll_baselerp_bone 0 j_wrist_le 9000 4", 6000, 4},
      {"ragdoll_baselerp_bone 0 j_wrist_le 2500 3", 2500, 3},
  };
  for (const Case& c : cases) {
    Exec("ragdoll_clear 0");
    Exec(c.line);
    ASSERT_EQ(Def()->baseLerpBoneCount, 1) << c.line;
    EXPECT_STREQ(Def()->baseLerpBones[0].name, "j_wrist_le");
    EXPECT_EQ(Def()->baseLerpBones[0].duration, c.duration) << c.line;
    EXPECT_EQ(Def()->baseLerpBones[0].referenceBone, c.reference) << c.line;
  }
}

TEST_F(RagdollDefTest, HitLocationsMapByNameAndClearUnmapsThem) {
  Exec("ragdoll_hitloc_mapping 0 3 Torso_Upper");
  Exec("ragdoll_hitloc_mapping 0 4 elbow");
  EXPECT_EQ(Def()->hitLocationBones[4], 3);
  for (int i = 0; i < RAGDOLL_HITLOC_COUNT; i++) {
    // Unmapped locations hold -1, since 0 is a valid bone. The unknown name "elbow" must therefore
    // leave no 4 anywhere in the table.
    if (i != 4) {
      EXPECT_EQ(Def()->hitLocationBones[i], -1) << i;
    }
  }
  Exec("ragdoll_clear 0");
  EXPECT_EQ(Def()->hitLocationBones[4], -1);
}

TEST_F(RagdollDefTest, NameResolutionNeedsBonesAndKnownBaseLerpNames) {
  EXPECT_FALSE(Ragdoll_ResolveDef(0));  // no bones
  TwoBones();
  Exec("ragdoll_baselerp_bone 0 j_spineupper");
  ASSERT_TRUE(Ragdoll_ResolveDef(0));
  EXPECT_NE(Def()->bones[0].boneNameId, 0u);
  EXPECT_EQ(Def()->bones[0].endBoneNameId, 0u);  // "none"
  // The base-lerp bone follows the ragdoll bone of the same name.
  EXPECT_EQ(Def()->baseLerpBones[0].referenceBone, 1u);
  Exec("ragdoll_clear 1");
  // These are the same bones that resolved in definition 0, so the failure below comes from the
  // base-lerp name alone.
  TwoBones(1);
  Exec("ragdoll_baselerp_bone 1 no_such_bone_anywhere");
  EXPECT_FALSE(Ragdoll_ResolveDef(1));
}

TEST_F(RagdollDefTest, TheProjectDefinitionFillsDefinitionOne) {
  ASSERT_GT(ExecRagdollConfig(), 0);
  const RagdollDef* def = Def(1);
  EXPECT_EQ(def->boneCount, 11);
  EXPECT_EQ(def->baseLerpBoneCount, 4);
  EXPECT_EQ(def->jointCount, 10);
  EXPECT_EQ(def->bonePairCount, 3);
  EXPECT_EQ(def->hitLocationBones[4], 1);  // torso_upper
  EXPECT_EQ(def->hitLocationBones[0], -1);  // none
  // Checked before anything uses the definition, because a joint without limits has a default one
  // filled in by the time its ragdoll simulates.
  for (int j = 0; j < def->jointCount; j++) EXPECT_GE(def->joints[j].limitCount, 1u) << j;
  // Parents come before their children, so a pass in index order meets each parent first.
  for (int b = 1; b < def->boneCount; b++) EXPECT_LT(def->bones[b].parent, b) << b;
  EXPECT_TRUE(Ragdoll_ResolveDef(1));
  EXPECT_EQ(Def(0)->boneCount, 0);
}

}  // namespace
