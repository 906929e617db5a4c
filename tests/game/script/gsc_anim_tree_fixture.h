#pragma once
// A script program whose animation tree "tr" is built from animations registered in a zone, and
// the animation values of its nodes by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/xanim.h"
#include "script/scr_animtree.h"
#include "script/scr_program_support.h"
#include "support/anim_test_assets.h"

class AnimTreeTest : public ScriptProgramTest {
 protected:
  // Registers the animations, then loads a script that names each and the tree that holds them.
  void BuildTree(const std::vector<TestAnimSpec>& anims, const std::vector<const char*>& inTree) {
    BeginZone(60, "test_anims", 0);
    for (const TestAnimSpec& spec : anims) TestRegisterAnim(spec);
    g_dbLoad.currentZone = 0;
    std::string source = "file t\nfunction main\n  CheckParamsEnd\n  PushAnimTree tr\n  Pop\n";
    std::string tree = "group\n{\n";
    for (const char* name : inTree) {
      source += std::string("  PushAnimation ") + name + "\n  Pop\n";
      tree += std::string("  ") + name + "\n";
    }
    Load(source + "  End\n", {{"animtrees/tr.atr", tree + "}\n"}});
    Scr_EndLoadScripts();
    loading_ = false;
    Scr_BuildAnimTrees(Alloc, SCR_GAME_ANIMTREE_SET);
  }
  // The animation value of the node named so (its index for an inner node).
  static uint32_t Anim(const char* name) {
    const XAnimSet* set = Scr_GetGameAnimTree(1);
    for (int i = 0; i < XAnim_GetSize(set); i++) {
      if (std::string(XAnim_GetAnimName(set, i)) == name) return (1u << 16) | static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << name;
    return 0;
  }

 private:
  static void* Alloc(int size) { return Blocks().emplace_back(static_cast<size_t>(size)).data(); }
  static std::vector<std::vector<uint8_t>>& Blocks() {
    static std::vector<std::vector<uint8_t>> blocks;
    return blocks;
  }
};
