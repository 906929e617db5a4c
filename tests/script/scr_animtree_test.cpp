// Anim trees: tree files parsed, pruned to what scripts use and numbered into animation sets,
// with every use of an animation in the byte code given its {node, tree}; the parse errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/anim_test_assets.h"
#include "support/expect_error.h"
#include "script/scr_program_support.h"

namespace {

// The fake animation layer's allocator: every block requested, kept until the test ends.
struct AnimMemory {
  std::vector<std::vector<uint8_t>> blocks;
  static AnimMemory& Get() {
    static AnimMemory m;
    return m;
  }
  static void* Alloc(int size) { return Get().blocks.emplace_back(static_cast<size_t>(size)).data(); }
};

class AnimTreeTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    AnimMemory::Get().blocks.clear();
    // The level's zones hold the animations that the trees name.
    BeginZone(60, "test_anims", 0);
    for (const char* name : {"void", "a", "b", "c", "p", "q", "y"}) TestRegisterAnim({name, 1.0f, false});
    TestRegisterAnim({"void_loop", 1.0f, true});
    g_dbLoad.currentZone = 0;
  }

  // A file that uses each animation of the list in tree "tr", one PushAnimation each.
  static std::string Uses(const std::vector<std::string>& anims) {
    std::string s = "file t\nfunction main\n  CheckParamsEnd\n  PushAnimTree tr\n  Pop\n";
    for (const std::string& a : anims) s += "  PushAnimation " + a + "\n  Pop\n";
    return s + "  End\n";
  }

  void Build(const std::vector<std::string>& anims, const std::string& atr) {
    Load(Uses(anims), {{"animtrees/tr.atr", atr}});
    Scr_EndLoadScripts();
    loading_ = false;
    Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET);
  }

  const XAnimSet* Set() { return Scr_GetGameAnimTree(1); }
  // The names of the set's nodes by index: an inner node's is its index.
  std::vector<std::string> Nodes() {
    std::vector<std::string> names;
    for (uint32_t i = 0;; i++) {
      const std::string name = XAnim_GetAnimName(Set(), i);
      if (name == "error" || name == "no anims") break;
      names.push_back(name);
    }
    return names;
  }
  // The {node, tree} written into the k-th PushAnimation operand of "t".
  std::pair<uint32_t, uint32_t> Operand(int k) {
    const uint8_t* code = Scr_FindScriptFileAsset("t")->bytecode;
    // CheckParamsEnd, PushAnimTree (2 bytes) and Pop, then {PushAnimation (9 bytes), Pop} each.
    const uint8_t* operand = code + 1 + 1 + 2 + 1 + k * 10 + 1;
    return {Scr_ReadU16(operand), Scr_ReadU16(operand + 2)};
  }
};

TEST_F(AnimTreeTest, AnUnusedTreeBuildsARootAndVoid) {
  Build({}, "a\nb\n");
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"0", "void"}));
  ASSERT_EQ(AnimMemory::Get().blocks.size(), 1u);
  EXPECT_EQ(AnimMemory::Get().blocks[0].size(), 2u * 16 + 8);
  ExpectBalanced();
}

// Declared last is numbered first, and additive blocks after every other child; every use of
// an animation receives its node and the tree.
TEST_F(AnimTreeTest, NodesAreNumberedFromTheLastDeclared) {
  Build({"a", "b", "c", "x", "y"}, "a\nx : additive\n{\n  y\n}\nb\nc\n");
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"0", "c", "b", "a", "4", "y"}));
  const std::pair<uint32_t, uint32_t> expected[] = {{3, 1}, {2, 1}, {1, 1}, {4, 1}, {5, 1}};
  for (int k = 0; k < 5; k++) EXPECT_EQ(Operand(k), expected[k]) << k;
  ExpectBalanced();
}

TEST_F(AnimTreeTest, UnusedAnimationsArePrunedUnlessTheBlockIsComplete) {
  const struct {
    std::vector<std::string> used;
    const char* atr;
    std::vector<std::string> nodes;
  } cases[] = {
      {{"b"}, "a\nb\nc\n", {"0", "b"}},
      // A block after an unused name whose animations are all unused goes with its name.
      {{"b"}, "blk\n{\n  p\n  q\n}\nb\n", {"0", "b"}},
      // Used inside: the block stays, its unused animations go.
      {{"q"}, "blk\n{\n  p\n  q\n}\n", {"0", "1", "q"}},
      // A complete block whose own name is used keeps everything.
      {{"blk"}, "blk : complete\n{\n  p\n  q\n}\nb\n", {"0", "1", "q", "p"}},
      // loopsync: an emptied block gets "void_loop"... only when its name is used.
      {{"blk"}, "blk : loopsync\n{\n  p\n}\n", {"0", "1", "void_loop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atr);
    Build(c.used, c.atr);
    EXPECT_EQ(Nodes(), c.nodes);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// The build folds parent, first child, child count and flags of every node, and each leaf's
// index, into the script checksum.
TEST_F(AnimTreeTest, TheBuildFoldsTheNodesIntoTheChecksum) {
  Load(Uses({"a"}), {{"animtrees/tr.atr", "a\n"}});
  Scr_EndLoadScripts();
  loading_ = false;
  uint32_t h = Scr_GetChecksum().checksum;
  Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET);
  for (uint32_t v : {0u, 1u, 1u, 0u, 1u}) h = h * 31 + v;
  EXPECT_EQ(Scr_GetChecksum().checksum, h);
  ExpectBalanced();
}

TEST_F(AnimTreeTest, TreeLevelErrors) {
  const struct {
    std::vector<std::string> used;
    const char* atr;  // null: no file
    const char* text;
  } cases[] = {
      {{"a"}, nullptr, "unknown anim tree 'tr'"},
      {{"a"}, "blk\n{\n  a\n}\nother\n{\n  a\n}\n", "\x1f" "duplicate animation 'a' in 'animtrees/tr.atr'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<std::string, std::string>> raws;
    if (c.atr) raws.push_back({"animtrees/tr.atr", c.atr});
    Load(Uses(c.used), raws);
    Scr_EndLoadScripts();
    loading_ = false;
    Q7_EXPECT_COM_ERROR(Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET), ERR_DROP, c.text);
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

// Engine code names animations too; one a tree lacks is a level error, unlike the byte code's.
TEST_F(AnimTreeTest, EngineReferencesResolveOrFailAtTheLevel) {
  Load(Uses({"a"}), {{"animtrees/tr.atr", "a\nb\n"}});
  uint8_t known[8] = {};
  uint8_t unknown[8] = {};
  Scr_AddAnimReferenceByName("tr", "B", known, SCR_GAME_ANIMTREE_SET);
  Scr_EndLoadScripts();
  loading_ = false;
  Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET);
  EXPECT_EQ(Scr_ReadU16(known), 1u);
  EXPECT_EQ(Scr_ReadU16(known + 2), 1u);
  EXPECT_EQ(Scr_FindAnimTree("tr"), Set());
  EXPECT_EQ(Scr_FindAnimTreeIndex(Set(), SCR_GAME_ANIMTREE_SET), 1u);
  Scr_EndAnimTrees();
  Finish();
  Load(Uses({}), {{"animtrees/tr.atr", "a\n"}});
  Scr_AddAnimReferenceByName("tr", "zz", unknown, SCR_GAME_ANIMTREE_SET);
  Scr_EndLoadScripts();
  loading_ = false;
  Q7_EXPECT_COM_ERROR(Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET), ERR_DROP,
                      "animation 'zz' not defined in anim tree 'tr'");
  ExpectBalanced();
}

using AnimTreeDeathTest = AnimTreeTest;

TEST_F(AnimTreeDeathTest, SyntaxErrorsAndMissingAnimationsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    std::vector<std::string> used;
    const char* atr;
    const char* text;
  } cases[] = {
      {{"a"}, "a : loopsync\nb\n", "properties cannot be applied to primitive animations"},
      {{"a"}, "a : wobbly\n{\n b\n}\n", "unknown anim property"},
      {{"a"}, "a\na\n", "duplicate animation"},
      {{"a"}, "a\n}\n", "bad token"},
      {{"a"}, "a = 1\n", "bad token"},
      {{"a"}, "a\n{\n  b\n", "unexpected end of file"},
      {{"a"}, "{\n b\n}\n", "no animation specified for this block"},
      {{"a"}, "a\n{ b\n}\n", "token not allowed after '.'"},
      {{"a"}, "a b\n", "FIXME: aliases not yet implemented"},
      {{"missing"}, "a\n", "animation 'missing' not defined in anim tree 'tr'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atr);
    EXPECT_EXIT(
        {
          Load(Uses(c.used), {{"animtrees/tr.atr", c.atr}});
          Scr_EndLoadScripts();
          Scr_BuildAnimTrees(AnimMemory::Alloc, SCR_GAME_ANIMTREE_SET);
        },
        ::testing::ExitedWithCode(255), c.text);
  }
}

// From byte code, which comes with a zone, these refuse the file.
TEST_F(AnimTreeTest, AnimationsNeedAUsingAnimTreeOfAGoodName) {
  const struct {
    const char* body;
    const char* text;
  } cases[] = {
      {"PushAnimation a", "#using_animtree was not specified"},
      {"PushAnimTree \"bad-name\"", "bad anim tree name: bad-name"},
      {"PushAnimation \"bad name\" a", "bad anim tree name: bad name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string error =
        LoadError(std::string("file t\nfunction f\n  CheckParamsEnd\n  ") + c.body + "\n  Pop\n  End\n");
    EXPECT_NE(error.find("script file 't' refused: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    ExpectBalanced();
    TearDown();
    SetUp();
  }
}

}  // namespace
