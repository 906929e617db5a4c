// The level's helicopter animation set: a root over the rotor leaf, absent on a level behind the
// menus, and the trees helicopters take from it.

#include "cgame/entities/cg_helicopter_anims.h"

#include <gtest/gtest.h>

#include "anim/xanim.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_services.h"
#include "core/text/com_helpers.h"

namespace {

TEST(HelicopterAnimsTest, AMatchLevelHasTheSetAndABehindTheMenusLevelNone) {
  q7test::CgTestProcess();
  struct Case {
    bool frontEnd;
    bool set;
  };
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
    CG_InitHelicopterAnims(c.frontEnd);
    const XAnimSet* anims = CG_GetHelicopterAnims();
    XAnimTree* tree = CG_GetHelicopterAnimTree(0);
    if (!c.set) {
      EXPECT_EQ(anims, nullptr);
      EXPECT_EQ(tree, nullptr) << "a helicopter model then has no tree";
      continue;
    }
    ASSERT_NE(anims, nullptr);
    ASSERT_EQ(anims->size, 2u);
    EXPECT_EQ(anims->entries[0].numChildren, 1);
    EXPECT_EQ(anims->entries[0].u.inner.firstChild, CG_HELICOPTER_ANIM_ROTORS);
    EXPECT_EQ(anims->entries[CG_HELICOPTER_ANIM_ROTORS].numChildren, 0) << "the rotors are a leaf";
    EXPECT_EQ(anims->entries[CG_HELICOPTER_ANIM_ROTORS].parent, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->anims, anims);
    Com_XAnimTreeFree(tree);
  }
}

}  // namespace
