// Path nodes as scripts see them: the node fields with their getters (a parent's frame carried
// into origin and angles) and the query listing the nodes around a point, called from the script
// stack as the builtins call them.
#include "ai/path/path_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai/path_graph_fixture.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// The node indices of an array result in order; {-2} when it is no array.
std::vector<int> Nodes(const Result& r) {
  if (r.value.type != VAR_POINTER) return {-2};
  std::vector<int> out;
  const uint32_t array = r.value.u.pointerValue;
  for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); i++) {
    const uint32_t object = Scr_GetChildValue(array, Scr_FindArrayVariable(array, i)).pointerValue;
    out.push_back(static_cast<int>(Scr_GetEntityRefFromObject(object) & 0xFFFF));
  }
  return out;
}

uint32_t s_node = 0, s_field = 0;

class PathNodeFieldsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // Four nodes 64 apart on a row; the calls go through a builtin slot no table fills.
    graph.nodes[1].type = NODE_COVER_STAND;
    graph.nodes[2].type = NODE_EXPOSED;
    graph.nodes[2].origin[2] = 50.0f;
    Path_UseData("mp_test", &graph.data);
    for (uint32_t i = 0; i < graph.data.nodeCount; i++) Path_SpawnNode();
    graph.nodes[3].linkCount = 0;  // every link of it cut
    for (id = 1; Scr_GetBuiltinFunction(id); id++) {
    }
  }
  void TearDown() override {
    Scr_RegisterBuiltin(nullptr, 0, id);
    Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
  }
  Result Run(void (*handler)(), const std::vector<Arg>& args) {
    Scr_RegisterBuiltin(handler, 0, id);
    return CallFunction(id, args);
  }
  Result Field(int node, const char* name) {
    s_node = static_cast<uint32_t>(node);
    const int field = Scr_GetClassFieldOffset(CLASS_NUM_PATHNODE, SL_ConvertToString(SL_FindString(name)));
    EXPECT_GE(field, 0) << name << " is registered";
    s_field = static_cast<uint32_t>(field);
    return Run([] { Path_GetNodeField(s_node, s_field); }, {});
  }
  GraphData graph{4, 1};
  uint32_t id = 0;
};

TEST_F(PathNodeFieldsTest, NodesNearAPointByDistanceHeightAndType) {
  const auto unsorted = [] { Path_NodesNearPoint(false); };
  const auto sorted = [] { Path_NodesNearPoint(true); };
  const struct {
    const char* what;
    void (*query)();
    std::vector<Arg> args;
    std::vector<int> nodes;
  } cases[] = {
      {"every type, no node without connected links", unsorted, {V(0, 0, 0), F(500), F(0)}, {0, 1, 2}},
      {"nearest first", sorted, {V(200, 0, 0), F(500), F(0)}, {2, 1, 0}},
      {"a minimum distance", unsorted, {V(0, 0, 0), F(500), F(70)}, {2}},
      {"a height limit", unsorted, {V(0, 0, 0), F(500), F(0), F(10)}, {0, 1}},
      {"the radius", unsorted, {V(0, 0, 0), F(100), F(0)}, {0, 1}},
      {"Cover adds every cover type", unsorted, {V(0, 0, 0), F(500), F(0), F(512), S("Cover")}, {1, 2}},
      {"a type name in any case", unsorted, {V(0, 0, 0), F(500), F(0), F(512), S("cover STAND")}, {1}},
      {"an unknown name adds nothing", unsorted, {V(0, 0, 0), F(500), F(0), F(512), S("Path"), S("crate")}, {0}},
      {"only unknown names", unsorted, {V(0, 0, 0), F(500), F(0), F(512), S("crate")}, {}},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.query, c.args);
    EXPECT_FALSE(r.raised) << c.what;
    EXPECT_EQ(Nodes(r), c.nodes) << c.what;
  }
}

TEST_F(PathNodeFieldsTest, FieldsReadThroughTheParentsFrame) {
  GameEntity* parent = G_Spawn();
  parent->currentOrigin[0] = 100.0f;
  parent->currentAngles[1] = 30.0f;
  graph.nodes[1].parent = parent->s.number;
  graph.nodes[1].yaw = 170.0f;
  graph.nodes[1].spawnflags = 0x41;
  graph.nodes[1].targetname = SL_GetString("lookout", 0);
  EXPECT_EQ(Field(1, "type").Text(), "Cover Stand");
  EXPECT_EQ(Field(1, "spawnflags").Int(), 0x41);
  EXPECT_EQ(Field(1, "targetname").Text(), "lookout");
  const std::vector<float> angles = Field(1, "angles").Vector();
  ASSERT_EQ(angles.size(), 3u);
  EXPECT_FLOAT_EQ(angles[1], -160.0f) << "170 on a parent at 30, brought into [-180, 180)";
  // The node's own origin (64, 0, 0) turned by the parent's 30 degrees and moved to it.
  const std::vector<float> origin = Field(1, "origin").Vector();
  ASSERT_EQ(origin.size(), 3u);
  EXPECT_NEAR(origin[0], 100.0f + 64.0f * std::cos(30.0f * 3.14159265f / 180.0f), 1e-3f);
  EXPECT_NEAR(origin[1], 64.0f * std::sin(30.0f * 3.14159265f / 180.0f), 1e-3f);
  EXPECT_EQ(Field(0, "angles").Vector(), (std::vector<float>{0.0f, 0.0f, 0.0f})) << "no parent";
}

}  // namespace
