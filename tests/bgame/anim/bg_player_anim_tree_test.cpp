// The level start of the game logic through the script VM: the fixed nodes and the scripts'
// animations registered with the tree "multiplayer", the tree file built and pruned, and the
// table filled from the built set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/xanim.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "core/memory/scratch.h"
#include "script/scr_animtree.h"
#include "script/scr_program_support.h"
#include "support/anim_test_assets.h"

namespace {

// Hands the tree builder zeroed memory, so a field the builder does not write reads as zero.
void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

class PlayerAnimTreeTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    static const bool scratch = (Scratch_Init(), true);
    (void)scratch;
    BeginZone(60, "test_anims", 0);
    // Gives each leaf a length of 1.0f and makes idle_a the one looping animation, which the flag
    // check at the end of the test relies on.
    for (const std::string& name : Leaves()) TestRegisterAnim({KeepName(name), 1.0f, name == "idle_a"});
    g_dbLoad.currentZone = 0;
    context_.module = GAME_MODULE_GAME;
    // The context names the game module, so the script data the test reads back belongs to the
    // same module whose count TearDown resets.
    BG_SetThreadGameContext(&context_);
  }
  void TearDown() override {
    // The context lives in the fixture, so the thread must let go of it before the fixture is
    // destroyed.
    BG_SetThreadGameContext(nullptr);
    // The module's table outlives the test. With a count of 0, a later test does not start with
    // this one's animations.
    BG_GetPlayerAnimModule(GAME_MODULE_GAME)->scriptData.numAnimations = 0;
    ScriptProgramTest::TearDown();
  }

  // The digits skip 5, so each direction set has eight leaves and its last one, at offset 7, ends
  // in 9. With the six named leaves that makes 22.
  static std::vector<std::string> Leaves() {
    std::vector<std::string> leaves = {"idle_a", "run_a", "reload_a", "lean_l", "lean_r", "unused_leaf"};
    for (int d : {1, 2, 3, 4, 6, 7, 8, 9}) {
      leaves.push_back("aim_" + std::to_string(d));
      leaves.push_back("strafe_" + std::to_string(d));
    }
    return leaves;
  }

  static std::string TreeFile() {
    std::string atr = "torso\n{\n  reload_a\n}\nlegs\n{\n  idle_a\n  run_a\n  unused_leaf\n}\n";
    for (const char* root : {"stndrd_aim", "strafe_aim"}) {
      atr += std::string(root) + "\n{\n";
      for (int d : {1, 2, 3, 4, 6, 7, 8, 9}) {
        // The third letter tells the roots apart: "stndrd_aim" has an n there and takes the aim_
        // leaves, "strafe_aim" has an r and takes the strafe_ leaves.
        const std::string leaf = std::string(root[1] == 't' && root[2] == 'n' ? "aim_" : "strafe_") + std::to_string(d);
        // Wraps each leaf in an inner node of its own, such as stndrd_aim_1 around aim_1, so the
        // leaf is child 0 of its direction node.
        atr += "  " + std::string(root) + "_" + std::to_string(d) + "\n  {\n    " + leaf + "\n  }\n";
      }
      atr += "}\n";
    }
    return atr + "lean\n{\n  lean_left\n  {\n    lean_l\n  }\n  lean_right\n  {\n    lean_r\n  }\n}\n";
  }

  GameModuleContext context_{};
};

TEST_F(PlayerAnimTreeTest, LevelStartNumbersTheTableByTheBuiltTree) {
  const std::string defines =
      "aim_sets\naimset std = aim_1 aim_2 aim_3 aim_4 aim_6 aim_7 aim_8 aim_9\n"
      "aimset strafe = strafe_1 strafe_2 strafe_3 strafe_4 strafe_6 strafe_7 strafe_8 strafe_9\n"
      "lean_sets\nleanset l = lean_l lean_r\n";
  const std::string states = "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nBOTH idle_a aim std\n}\n}\n"
                             "RUN\n{\ndefault\n{\nLEGS run_a\n}\n}\n}\n";
  const std::string events = "events\nRELOAD\n{\ndefault\n{\nTORSO reload_a\n}\n}\n";
  // The program itself does nothing; it gives the load a function to compile while the tree file
  // and the animation scripts stand ready by name. Two of the state files are present but empty.
  Load("file t\nfunction main\n  CheckParamsEnd\n  End\n",
       {{"animtrees/multiplayer.atr", TreeFile()},
        {"mp/playeranim_mp_defines_ng.script", defines},
        {"mp/playeranim_mp_states_0_ng.script", states},
        {"mp/playeranim_mp_states_1_ng.script", ""},
        {"mp/playeranim_mp_states_2_ng.script", ""},
        {"mp/playeranim_mp_events_ng.script", events}});
  // The fixed nodes and the names collected below must both be registered before
  // Scr_BuildAnimTrees, because the build prunes whatever nothing has asked for.
  BG_RegisterPlayerAnimTreeNodes();
  std::vector<PlayerAnimNameRecord> names(ANIM_MAX_PLAYER_ANIMS);
  int count = 0;
  BG_CollectPlayerAnimNames("", names.data(), &count);
  // idle_a, run_a and reload_a make 3, the two aim sets 16 and the lean set 2. unused_leaf is in
  // the tree file but in no script, so it is not counted.
  EXPECT_EQ(count, 3 + 16 + 2);
  Scr_EndLoadScripts();
  loading_ = false;
  Scr_BuildAnimTrees(Alloc, SCR_GAME_ANIMTREE_SET);
  BG_FindPlayerAnimTree();
  // The second pass takes the names and count gathered by the first. It needs the built tree,
  // since the table's indices are the tree's.
  BG_FinalizePlayerAnims("", names.data(), count);

  const PlayerAnimScriptData* d = BG_GetScriptData();
  const XAnimSet* set = d->animSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(d->numAnimations, static_cast<uint32_t>(XAnim_GetSize(set)));
  // The fixed nodes are inner nodes here (named by their index): each is known by its children.
  const auto child = [&](int slot, int n) {
    // nodeIndices turns a fixed slot into its index in the built set, and the leaf is then found
    // from there by child number.
    return std::string(XAnim_GetAnimName(set, static_cast<uint32_t>(XAnim_GetChild(set, d->nodeIndices[slot], n))));
  };
  EXPECT_EQ(child(PANIM_NODE_TORSO, 0), "reload_a");
  EXPECT_EQ(XAnim_GetNumChildren(set, d->nodeIndices[PANIM_NODE_LEGS]), 2);  // unused_leaf pruned
  EXPECT_EQ(XAnim_GetNumChildren(set, d->nodeIndices[PANIM_NODE_STNDRD_AIM]), 8);
  EXPECT_EQ(child(PANIM_NODE_STNDRD_AIM_DIR, 0), "aim_1");
  // Offset 7 is the eighth direction. As 5 is skipped, that is digit 9 and not 8.
  EXPECT_EQ(child(PANIM_NODE_STRAFE_AIM_DIR + 7, 0), "strafe_9");
  EXPECT_EQ(child(PANIM_NODE_LEAN_RIGHT, 0), "lean_r");
  EXPECT_EQ(d->nodeIndices[PANIM_NODE_ROOT], 0);
  // Every command plays the node of its own name; the tree's unused leaf was pruned.
  const struct {
    // The table positions belong to the script text above: in state 0, IDLE is entry 1 and RUN
    // entry 10, and RELOAD is event 9.
    const AnimScriptCommand& command;
    const char* name;
  } commands[] = {{d->scripts[0][1].items[0]->commands[0], "idle_a"},
                  {d->scripts[0][10].items[0]->commands[0], "run_a"},
                  {d->events[9].items[0]->commands[0], "reload_a"}};
  for (const auto& c : commands) {
    // One index serves both the tree and the table, so the two lookups must agree on the name.
    EXPECT_STREQ(XAnim_GetAnimName(set, static_cast<uint32_t>(c.command.anim)), c.name);
    EXPECT_STREQ(d->animations[c.command.anim].name, c.name);
  }
  for (int i = 0; i < XAnim_GetSize(set); i++) EXPECT_STRNE(XAnim_GetAnimName(set, static_cast<uint32_t>(i)), "unused_leaf");
  // Aim sets keep the order of their lines: std is 0 and strafe is 1.
  EXPECT_STREQ(XAnim_GetAnimName(set, d->aimSets[1].anims[0]), "strafe_1");
  // The fixed nodes are the tree's but no script's animations.
  EXPECT_EQ(d->animations[d->nodeIndices[PANIM_NODE_TORSO]].flags, PANIM_NOT_NAMED);
  // Masked, because the entry may carry other flags besides looping.
  EXPECT_EQ(d->animations[d->scripts[0][1].items[0]->commands[0].anim].flags & PANIM_LOOPING, PANIM_LOOPING);
}

}  // namespace
