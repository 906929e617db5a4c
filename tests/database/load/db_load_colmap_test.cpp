// The collision map from zones: its own geometry field and the world model end at the collision
// code's fixed record, inline models that bring geometry of their own keep none, the sub-records
// by the table, the maps zonetool builds from brush lists (the content test map among them)
// traced after CM_LoadMap, and the collision map's checks refusing a map that a zone brings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "anim/xmodel_types.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
#include "core/platform/sys_thread.h"
#include "db_load_support.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

constexpr const char* kMapName = "maps/mp/mp_x.d3dbsp";

class ColMapLoadTest : public RecordLoadTest {
 protected:
  void SetUp() override {
    RecordLoadTest::SetUp();
    static const bool threadReady = (Sys_InitMainThread(), true);
    (void)threadReady;
  }
  void TearDown() override {
    // The installed map lives in the zone being reset.
    CollisionMap* map = const_cast<CollisionMap*>(Find<CollisionMap>(ASSET_TYPE_COL_MAP_MP, kMapName));
    if (map) CM_ClearCollisionMap(map);
    RecordLoadTest::TearDown();
  }

  // CM_LoadMap with a jump point; the error text, or "" when the map is installed.
  std::string LoadMap(const char* name = kMapName) {
    ComErrorJumpPoint jumpPoint;
    try {
      uint32_t checksum = 0;
      CM_LoadMap(name, &checksum);
      checksum_ = checksum;
    } catch (const ComErrorJump&) {
      std::string text = Com_GetErrorText();
      Com_ResetErrorState();
      return text;
    }
    return "";
  }

  uint32_t checksum_ = 0;
};

TraceResult PointTrace(float x0, float y0, float z0, float x1, float y1, float z1) {
  const float s[3] = {x0, y0, z0}, e[3] = {x1, y1, z1};
  const Bounds point{};
  TraceResult r;
  CM_TraceWorld(&r, s, e, &point, 1, nullptr, nullptr);
  return r;
}

}  // namespace

// The map's own geometry is read into the temporary block and the field ends at the fixed
// record; models that name its slot get the fixed record too, and one with geometry of its own
// keeps none. The other sub-records, with the zero-filled run-time arrays and a scriptable entry
// whose sizes are bytes of its scriptable's header.
TEST_F(ColMapLoadTest, GeometryFieldsAndSubRecords) {
  ASSERT_TRUE(Load({{"scriptable", "scr_door", "{}"},
                    {"xmodel", "crate", "{}"},
                    {"map_ents", kMapName, R"({"8": {"string": "{}"}})"},
                    {"col_map_mp", kMapName, R"({
      "16": {"24": [{"0": "concrete"}]},
      "264": {"id": "world", "24": [{"0": "geometry_only"}]},
      "280": [{"0": {"zero": 20}}],
      "296": {"zero": 88},
      "312": [{"32": "world"}, {"32": {"24": [{"0": "own"}]}}, {"32": "world"}],
      "320": "maps/mp/mp_x.d3dbsp",
      "328": [{"0": "region_a"}, {"0": "region_b"}],
      "400": [{"32": "crate"}],
      "416": {"zero": 36}, "448": {"zero": 20},
      "472": ["fixed_a", "fixed_b"],
      "480": {"16": [{"0": "scr_door", "8": {"zero": 0}, "16": {"u32": [11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}, "24": "part_a", "81": {"u8": 2}}]},
      "528": {"0": {"8": [{"16": {"u32": [7, 8]}}]}, "32": {"zero": 40}},
      "576": {"u32": 77}})"}}));
  const uint8_t* map = Find(ASSET_TYPE_COL_MAP_MP, kMapName);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(PtrAt(map, 264), reinterpret_cast<const uint8_t*>(CM_GetFixedGeometry()));
  const uint8_t* models = PtrAt(map, 312);
  EXPECT_EQ(At<uint32_t>(map, 304), 3u);
  EXPECT_EQ(PtrAt(models, 32), reinterpret_cast<const uint8_t*>(CM_GetFixedGeometry()));
  EXPECT_EQ(PtrAt(models + 88, 32), nullptr);
  EXPECT_EQ(PtrAt(models + 176, 32), reinterpret_cast<const uint8_t*>(CM_GetFixedGeometry()));
  // The world's own tree lies in the header; the temporary geometry's names are gone with it.
  EXPECT_STREQ(TextAt(PtrAt(map, 16 + 24), 0), "concrete");

  EXPECT_EQ(PtrAt(map, 320), Find(ASSET_TYPE_MAP_ENTS, kMapName));
  EXPECT_EQ(map[336], 2);
  EXPECT_STREQ(TextAt(PtrAt(map, 328) + 32, 0), "region_b");
  EXPECT_EQ(PtrAt(PtrAt(map, 400), 32), Find(ASSET_TYPE_XMODEL, "crate"));
  const uint8_t* runtime = Block(ZONE_BLOCK_RUNTIME).data;
  EXPECT_EQ(PtrAt(map, 416), runtime);
  EXPECT_EQ(PtrAt(map, 448), runtime + 36);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(map, 472), 4)), "fixed_b");
  const uint8_t* entry = PtrAt(map, 480 + 16);
  EXPECT_EQ(PtrAt(entry, 0), Find(ASSET_TYPE_SCRIPTABLE, "scr_door"));
  // Byte 58 of the scriptable is 0: the inline field points at the position and reads nothing.
  EXPECT_EQ(PtrAt(entry, 8), entry + 152);
  // The light links count by the entry's own byte 81: two records of 68 bytes.
  const uint8_t* links = PtrAt(entry, 16);
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(At<uint32_t>(links, 0), 11u);
  EXPECT_EQ(At<uint32_t>(links, 68), 12u);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(entry, 24)), "part_a");
  EXPECT_EQ(At<uint32_t>(PtrAt(PtrAt(map, 528 + 8), 16), 4), 8u);
  EXPECT_EQ(At<uint32_t>(map, 576), 77u);
}

// A stream offset for a geometry field must name a geometry slot: another asset's slot holds a
// header that the collision code would walk as a tree. Written by hand: a physics preset stored
// with an alias slot (block 3 at 32), then a collision map whose field at 264 names that slot.
TEST_F(ColMapLoadTest, GeometryNamingAnAssetSlotIsRefused) {
  auto payload = [](uint64_t at264) {
    Bytes b;
    b.Prefix({640, 0, 0, 44, 0, 0, 0}, 0, 2);
    b.U32(ASSET_TYPE_PHYSPRESET).U32(0).U64(kInlineAlias).U32(ASSET_TYPE_COL_MAP_MP).U32(0).U64(kInline);
    b.U64(kInline).Zero(88).Text("p");                     // the preset: block 0, its name at 40
    b.U64(kInline).Zero(256).U64(at264).Zero(368).Text("c");  // the map: block 0, its name at 42
    return b.v;
  };
  ASSERT_TRUE(ReadOk(Wrap(payload(0))));
  EXPECT_EQ(PtrAt(Find(ASSET_TYPE_COL_MAP_MP, "c"), 264), nullptr);
  ResetDatabase();
  ExpectRefused(Wrap(payload(Offset(3, 32))));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_COL_MAP_MP, "c"));
}

namespace {

// A collision map in memory, as a content build holds it: one floor brush in one leaf under one
// node, and the world model naming the map's own (empty) geometry record.
struct MemoryMap {
  CollisionPlane planes[1] = {};
  CollisionMaterial materials[1] = {{"floor", 0, 1}};
  CollisionBrush brushes[1] = {};
  Bounds bounds[1] = {{{0, 0, -32}, {64, 64, 32}}};
  uint32_t contents[1] = {1};
  CollisionBrushSide sides[2] = {};
  uint16_t list[1] = {0};
  LeafBrushNode leafBrushNodes[2] = {};
  CollisionNode nodes[1] = {};
  CollisionLeaf leaves[1] = {};
  InlineModel models[2] = {};
  alignas(16) uint8_t geometry[sizeof(CollisionTree)] = {};
  CollisionTree own = {};
  CollisionMap map = {};

  MemoryMap() {
    planes[0].normal[2] = 1;
    planes[0].type = 2;
    leafBrushNodes[1].leafBrushCount = 1;
    leafBrushNodes[1].contents = 1;
    leafBrushNodes[1].data.brushes = list;
    leaves[0] = {0, 0, 1, 0, bounds[0], 1};
    nodes[0].plane = planes;
    nodes[0].children[0] = nodes[0].children[1] = -1;
    for (InlineModel& m : models) {
      m.bounds = bounds[0];
      m.tree = reinterpret_cast<const CollisionTree*>(geometry);
      m.leaf = leaves[0];
    }
    CollisionTree& t = map.worldTree;
    t.planeCount = 1;
    t.planes = planes;
    t.materialCount = 1;
    t.materials = materials;
    t.leafBrushNodeCount = 2;
    t.leafBrushNodes = leafBrushNodes;
    t.brushCount = 1;
    t.brushes = brushes;
    t.brushBounds = bounds;
    t.brushContents = contents;
    map.name = kMapName;
    map.worldGeometry = reinterpret_cast<const CollisionTree*>(geometry);
    map.nodeCount = 1;
    map.nodes = nodes;
    map.leafCount = 1;
    map.leaves = leaves;
    map.inlineModelCount = 1;
    map.inlineModels = models;
    map.checksum = 0x5EED;
  }
};

}  // namespace

// A map that comes from a zone passes the collision map's own checks before it is installed:
// each case breaks one part of a good map written from memory.
TEST_F(ColMapLoadTest, MapsFromZonesPassTheCollisionChecks) {
  struct Case {
    const char* name;
    void (*breakIt)(MemoryMap*);
    const char* text;  // null: installed
  } cases[] = {
      {"good", [](MemoryMap*) {}, nullptr},
      {"plane type", [](MemoryMap* m) { m->planes[0].type = 7; }, "plane 0 has type 7"},
      {"node leaf", [](MemoryMap* m) { m->nodes[0].children[1] = -4; }, "names leaf 3 of 1"},
      {"own geometry",
       [](MemoryMap* m) {
         m->models[1].tree = &m->own;
         m->map.inlineModelCount = 2;
       },
       "inline model 1: no collision tree"},
      {"sides past the one stored",
       [](MemoryMap* m) {
         m->brushes[0].sides = m->sides;
         m->brushes[0].sideCount = 2;
       },
       "brush 0 sides lie outside the 0 brush sides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDatabase();
    MemoryMap m;
    c.breakIt(&m);
    ASSERT_TRUE(ReadOk(Wrap(Write({{ASSET_TYPE_COL_MAP_MP, &m.map}}))));
    const std::string error = LoadMap();
    if (!c.text) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(checksum_, 0x5EEDu);
      // The floor's top is at z = 0: a drop from 100 to -100 stops half way.
      EXPECT_NEAR(PointTrace(10, 10, 100, 10, 10, -100).fraction, 0.5f, 0.001f);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      EXPECT_EQ(PointTrace(10, 10, 100, 10, 10, -100).fraction, 1.0f);
    }
  }
}

// A stream offset that a field reads as a pointer honours the field's alignment: a brush's one
// side named inside the side array by offset loads and traces; moved off its 4-byte alignment
// the zone is refused before the collision code reads the side.
TEST_F(ColMapLoadTest, BrushSideOffsetsKeepTheirAlignment) {
  MemoryMap m;
  m.map.worldTree.brushSideCount = 2;
  m.map.worldTree.brushSides = m.sides;
  m.brushes[0].sides = &m.sides[1];
  m.brushes[0].sideCount = 1;
  const std::vector<uint8_t> payload = Write({{ASSET_TYPE_COL_MAP_MP, &m.map}});
  ASSERT_TRUE(ReadOk(Wrap(payload)));
  const CollisionTree& tree = Find<CollisionMap>(ASSET_TYPE_COL_MAP_MP, kMapName)->worldTree;
  ASSERT_EQ(tree.brushes[0].sides, tree.brushSides + 1);
  const uint32_t sidesAt =
      static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(tree.brushSides) - Block(ZONE_BLOCK_DATA).data);
  ASSERT_EQ(LoadMap(), "");
  EXPECT_NEAR(PointTrace(10, 10, 100, 10, 10, -100).fraction, 0.5f, 0.001f);
  CM_ClearCollisionMap(const_cast<CollisionMap*>(Find<CollisionMap>(ASSET_TYPE_COL_MAP_MP, kMapName)));

  const uint64_t stored = Offset(ZONE_BLOCK_DATA, sidesAt + 8);
  const auto found = std::search(payload.begin(), payload.end(), reinterpret_cast<const uint8_t*>(&stored),
                                 reinterpret_cast<const uint8_t*>(&stored) + 8);
  ASSERT_NE(found, payload.end());
  const size_t at = static_cast<size_t>(found - payload.begin());
  const struct {
    uint32_t into;  // bytes into the side array
    bool loads;
  } cases[] = {{4, true}, {9, false}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.into);
    ResetDatabase();
    std::vector<uint8_t> bad = payload;
    const uint64_t moved = Offset(ZONE_BLOCK_DATA, sidesAt + c.into);
    memcpy(&bad[at], &moved, 8);
    if (c.loads) {
      ASSERT_TRUE(ReadOk(Wrap(bad)));
      EXPECT_EQ(LoadMap(), "");
      CM_ClearCollisionMap(const_cast<CollisionMap*>(Find<CollisionMap>(ASSET_TYPE_COL_MAP_MP, kMapName)));
    } else {
      ExpectRefused(Wrap(bad));
      EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_COL_MAP_MP, kMapName));
    }
  }
}

// The content test map as zonetool builds it from its brush list: the collision map installs
// and traces meet the floor, the crate, the top step, the ramp and a wall where the brush list
// puts them; the entity string is the level's.
TEST_F(ColMapLoadTest, TheTestMapInstallsAndTraces) {
  const std::string manifest = std::string(Q7_SOURCE_DIR) + "/content/zones/mp_testmap.txt";
  const std::string out = (folder.dir / "mp_testmap.ff").string();
  std::string log;
  ASSERT_EQ(folder.Run("build " + manifest + " -o " + out + " --compression stored", &log), 0) << log;
  ASSERT_TRUE(ReadOk(zonetest::ReadFileBytes(out)));
  ASSERT_EQ(LoadMap("maps/mp/mp_testmap.d3dbsp"), "");
  EXPECT_EQ(checksum_, 0x54455354u);
  // Its spawn points with their names, and its barrel: a destructible of 40 health wearing the
  // barrel model of the map's zone, with run-time records of its own.
  int spawns = 0;
  const CollisionSpawnRecord* records = CM_GetSpawnRecords(&spawns);
  ASSERT_EQ(spawns, 2);
  EXPECT_STREQ(SL_ConvertToString(records[1].name), "mp_dm_spawn");
  // Facing each other across the room.
  EXPECT_EQ(records[0].origin[0], -320.0f);
  EXPECT_EQ(records[0].angles[1], 0.0f);
  EXPECT_EQ(records[1].origin[0], 320.0f);
  EXPECT_EQ(records[1].angles[1], 180.0f);
  const CollisionDynEntLists* dyn = CM_GetDynEntLists();
  ASSERT_TRUE(dyn);
  ASSERT_EQ(dyn->count[0], 2);
  // Its one brush entity: a destructible of 20 health, the cube of inline model 2, by the east wall.
  ASSERT_EQ(dyn->count[1], 1);
  EXPECT_EQ(dyn->defs[1][0].kind, 2u);
  EXPECT_EQ(dyn->defs[1][0].health, 20);
  EXPECT_EQ(dyn->defs[1][0].brushModel, 2);
  EXPECT_EQ(dyn->defs[1][0].model, nullptr);
  EXPECT_EQ(dyn->defs[1][0].restOrigin[0], 490.0f);
  EXPECT_EQ(dyn->defs[1][0].restOrigin[1], -170.0f);
  EXPECT_TRUE(dyn->poses[1] && dyn->clients[1] && dyn->links[1]);
  EXPECT_EQ(dyn->defs[0][0].kind, 2u);
  EXPECT_EQ(dyn->defs[0][0].health, 40);
  EXPECT_EQ(dyn->defs[0][0].restOrigin[1], 448.0f);
  ASSERT_NE(dyn->defs[0][0].model, nullptr);
  EXPECT_STREQ(dyn->defs[0][0].model->name, "q7_oil_barrel");
  // The clutter box across the room: a physics body of 100 health.
  EXPECT_EQ(dyn->defs[0][1].kind, 1u);
  EXPECT_EQ(dyn->defs[0][1].health, 100);
  EXPECT_EQ(dyn->defs[0][1].restOrigin[0], 448.0f);
  EXPECT_TRUE(dyn->poses[0] && dyn->clients[0] && dyn->links[0]);
  EXPECT_EQ(std::string(CM_GetEntityString()).rfind("{\nkey \"classname\" \"worldspawn\"\n}\n", 0), 0u);

  struct Case {
    const char* what;
    float start[3], end[3];
    float fraction;
    float normal[3];
  } cases[] = {
      {"floor", {0, 0, 100}, {0, 0, -100}, 0.5f, {0, 0, 1}},
      {"crate top", {160, 160, 100}, {160, 160, 0}, 0.36f, {0, 0, 1}},
      {"top step", {176, -320, 100}, {176, -320, 0}, 0.36f, {0, 0, 1}},
      {"lowest step", {80, -320, 100}, {80, -320, 0}, 0.84f, {0, 0, 1}},
      // z = 96 + x / 4 at x = -256 is 32; the plane's normal is (-1/4, 0, 1) made unit.
      {"ramp", {-256, -320, 100}, {-256, -320, 0}, 0.68f, {-0.24253563f, 0, 0.9701425f}},
      {"wall", {0, 0, 50}, {600, 0, 50}, 512.0f / 600.0f, {-1, 0, 0}},
      {"ceiling", {0, 0, 128}, {0, 0, 384}, 0.5f, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TraceResult r = PointTrace(c.start[0], c.start[1], c.start[2], c.end[0], c.end[1], c.end[2]);
    EXPECT_NEAR(r.fraction, c.fraction, 0.002f);
    for (int a = 0; a < 3; a++) EXPECT_NEAR(r.normal[a], c.normal[a], 1e-4f);
  }
}
