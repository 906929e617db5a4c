// The vehicle node builtins: one node or every node by a string field, and all nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "database/db_registry.h"
#include "game/g_model_fixture.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "script/scr_variable.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_record.h"

namespace {

using gsc_test::Result;
using gsc_test::S;

constexpr uint32_t GET_VEHICLE_NODE = 0x1ec, GET_VEHICLE_NODE_ARRAY = 0x1ed, GET_ALL_VEHICLE_NODES = 0x1ee;

// Gives the node's index from the low 16 bits of the entity reference, whose high 16 bits hold the
// class number. A value that is no object gives -1 and an object of another class -2, so neither
// can pass for node 0.
int NodeOf(const ScriptValue& v) {
  if (v.type != VAR_POINTER) return -1;
  const uint32_t ref = Scr_GetEntityRefFromObject(v.u.pointerValue);
  return (ref >> 16) == CLASS_NUM_VEHICLENODE ? static_cast<int>(ref & 0xffff) : -2;
}

// The node indices of a returned array, in the order of its keys. A result that is no array gives
// {-1}, which keeps "nothing returned" apart from an empty array, {}.
std::vector<int> Elements(const Result& r) {
  if (r.value.type != VAR_POINTER) return {-1};
  // By the array's keys: the children are not kept in key order.
  std::vector<std::pair<int, int>> keyed;
  const uint32_t array = r.value.u.pointerValue;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    ScriptValue v{};
    v.type = Scr_GetChildType(array, c);
    v.u = Scr_GetChildValue(array, c);
    keyed.emplace_back(Scr_GetKeyValueOfName(Scr_GetChildName(array, c)).u.intValue, NodeOf(v));
  }
  // Pairs compare by key first, so this restores the array's order and a builtin that fills it out
  // of index order still fails the test.
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

class VehNodeBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    RegisterChainModel("defaultvehicle", {"tag_origin"});
    VehicleDef def = {};
    def.name = KeepName("defaultvehicle");
    def.steerGraphIndex = -1;
    XAssetHeader header = &def;
    DB_AddXAsset(ASSET_TYPE_VEHICLE, &header);
    // Nodes are numbered in the order they stand here: 0 is gate/door, 1 door/start, 2 start/door
    // (targetname/script_noteworthy). "door" is a targetname once and a script_noteworthy twice,
    // so a search on the wrong field finds other nodes.
    text = std::string(kWorld) + Node("gate", "door") + Node("door", "start") + Node("start", "door");
    // The entity string points into the text member, so text must not change or go away while the
    // level uses it. The length counts the closing null, and both are set before Start().
    ents.entityString = text.c_str();
    ents.length = static_cast<uint32_t>(text.size() + 1);
    Start();
  }
  static std::string Node(const char* name, const char* noteworthy) {
    return std::string("{\nkey \"classname\" \"info_vehicle_node\"\nkey \"targetname\" \"") + name +
           "\"\nkey \"script_noteworthy\" \"" + noteworthy + "\"\n}\n";
  }
  // A member and not a local of SetUp, because ents keeps a pointer to its characters.
  std::string text;
};

TEST_F(VehNodeBuiltinTest, NodesByStringFieldOneOrEveryAndAll) {
  struct Case {
    const char* what;
    uint32_t id;
    const char* value;
    const char* key;
    bool raised;
    std::vector<int> nodes;  // {-1}: nothing returned
  };
  const Case cases[] = {
      {"the one match", GET_VEHICLE_NODE, "gate", "targetname", false, {0}},
      {"by another string field", GET_VEHICLE_NODE, "start", "script_noteworthy", false, {1}},
      {"two matches", GET_VEHICLE_NODE, "door", "script_noteworthy", true, {-1}},
      {"no match", GET_VEHICLE_NODE, "wall", "targetname", false, {-1}},
      {"a key naming no field: nothing, no error", GET_VEHICLE_NODE, "gate", "nosuchkey", false, {-1}},
      {"a vector field", GET_VEHICLE_NODE, "gate", "origin", true, {-1}},
      {"every match in index order", GET_VEHICLE_NODE_ARRAY, "door", "script_noteworthy", false, {0, 2}},
      {"none: an empty array", GET_VEHICLE_NODE_ARRAY, "wall", "targetname", false, {}},
      {"array: a key naming no field", GET_VEHICLE_NODE_ARRAY, "door", "nosuchkey", false, {-1}},
      {"array: a float field", GET_VEHICLE_NODE_ARRAY, "door", "speed", true, {-1}},
  };
  for (const Case& c : cases) {
    const Result r = CallFunction(c.id, {S(c.value), S(c.key)});
    EXPECT_EQ(r.raised, c.raised) << c.what;
    if (c.id == GET_VEHICLE_NODE) {
      // Reads the first element, so a case for the single lookup needs exactly one entry in nodes,
      // {-1} when nothing is expected.
      EXPECT_EQ(NodeOf(r.value), c.nodes[0]) << c.what;
    } else {
      EXPECT_EQ(Elements(r), c.nodes) << c.what;
    }
  }
  EXPECT_EQ(Elements(CallFunction(GET_ALL_VEHICLE_NODES)), (std::vector<int>{0, 1, 2}));
}

}  // namespace
