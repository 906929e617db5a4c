/*
 * Checks that a collision map is validated before it becomes current and that queries answer from
 * the installed one. A builder makes a small map, a test damages or extends the finished records,
 * and CM_InstallMap has to accept the result or stop with a drop error. Further tests merge an
 * addon's inline models and volumes into a level, and query volumes, regions and fixed names. The
 * order is build, edit, install: an edit that moves an array must also update the map's pointer
 * and count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm_builder.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

// A small map with every kind of record the checks look at.
void BuildFullMap(CmMapBuilder* b) {
  // At most two items per leaf makes the eight boxes split into a real partition tree; the tests
  // below edit nodes 0, 1 and 2.
  b->SetLeafLimits(2, 24);
  for (int i = 0; i < 8; ++i) {
    // Boxes 50 wide start 100 apart, so the first covers 0 to 50 on each axis and the later traces
    // at (25, 25) meet its top at z 50.
    b->AddBox(i * 100.0f, 0, 0, i * 100.0f + 50, 50, 50);
  }
  CmMeshDesc mesh;
  mesh.triangles.push_back({{{-100, -100, -10}, {-100, 100, -10}, {100, -100, -10}}, 1});
  mesh.triangles.push_back({{{100, -100, -10}, {-100, 100, -10}, {100, 100, -10}}, 2});
  // One triangle per partition gives two partitions over a square at z -10, so there is an AABB
  // node with children as well as a partition 1 to break.
  mesh.trianglesPerPartition = 1;
  mesh.borders.push_back({{1, 0}, 100, -10, 0, -100, 200});
  b->AddMesh(mesh);
  CmBrushDesc d{};
  d.maxs[0] = d.maxs[1] = d.maxs[2] = 8;
  b->AddInlineModel({d});
  const float lo[3] = {-5, -5, -5}, hi[3] = {5, 5, 5};
  b->AddStaticModel(lo, hi, 0);
  VolumeHull hull{};
  hull.half[0] = hull.half[1] = hull.half[2] = 10;
  hull.contents = 4;
  b->AddVolume(4, {hull}, {});
  // The three names with their zero bytes fill the pool: 4 + 7 + 5 = 16 bytes. Offset 16 is
  // therefore the first one past the end, which the broken-name cases use.
  b->AddArtVolume("fog", "lights", "zone", nullptr);
}

class CmLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildFullMap(&b); }
  bool ready = CmInitOnce();  // before the jump point: it belongs to the main thread's record
  ComErrorJumpPoint jumpPoint;
  CmMapBuilder b;
};

TEST_F(CmLoadTest, AGoodMapIsInstalledWithItsChecksum) {
  CmInstall(&b);
  uint32_t checksum = 0;
  // CmInstall gives no checksum back, so the map is installed a second time. The current map is
  // the builder's own record and not a copy, so the builder must outlive its use.
  CM_InstallMap(&b.map, &checksum);
  EXPECT_EQ(checksum, 0x1234ABCDu);
  EXPECT_EQ(CM_GetCollisionMap(), &b.map);
  EXPECT_STREQ(CM_GetEntityString(), b.mapEnts.entityString);
}

TEST_F(CmLoadTest, ArtVolumesNameTheirStringsInThePool) {
  // Must come before CmInstall, which builds the records once. The map then holds two art volumes,
  // the first from BuildFullMap.
  b.AddArtVolume(nullptr, "lights", nullptr, "pond");
  CmInstall(&b);
  uint32_t count = 0;
  const ArtVolume* v = CM_GetArtVolumes(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(v[0].flags, ART_VOLUME_NAMES_FOG | ART_VOLUME_NAMES_LIGHT_SET | ART_VOLUME_NAMES_SOUND_ZONE);
  EXPECT_STREQ(CM_GetMapString(v[0].fogName), "fog");
  EXPECT_STREQ(CM_GetMapString(v[0].soundZoneName), "zone");
  EXPECT_EQ(CM_GetMapString(v[0].waterName), nullptr);
  EXPECT_EQ(v[1].flags, ART_VOLUME_NAMES_LIGHT_SET | ART_VOLUME_NAMES_WATER);
  EXPECT_STREQ(CM_GetMapString(v[1].waterName), "pond");
  EXPECT_EQ(CM_GetMapString(v[1].fogName), nullptr);
}

TEST_F(CmLoadTest, NullOrEmptyNameIsADropError) {
  // The literal is split after \x1f because C is a hexadecimal digit and would otherwise be taken
  // into the escape.
  Q7_EXPECT_COM_ERROR(CM_LoadMap(nullptr, nullptr), ERR_DROP, "\x1f" "CM_LoadMap: NULL name");
  Q7_EXPECT_COM_ERROR(CM_LoadMap("", nullptr), ERR_DROP, "\x1f" "CM_LoadMap: NULL name");
}

// Each case breaks one index of an otherwise good map; the map must be refused with a message
// naming the fault, and traces afterwards see an empty world.
TEST_F(CmLoadTest, BrokenIndicesAreRefused) {
  CmInstall(&b);  // builds the records
  // Each breakIt runs on a map that Build has finished, so it edits the records and pointers the
  // installer will read. It has to upset one thing, or an earlier check may answer with a
  // different message.
  struct Case {
    const char* name;
    std::function<void(CmMapBuilder*)> breakIt;
    const char* text;
  } cases[] = {
      {"plane type", [](CmMapBuilder* m) { m->world.planes[0].type = 4; }, "has type 4"},
      {"node leaf", [](CmMapBuilder* m) { m->nodes[0].children[1] = -1000; }, "names leaf"},
      {"node cycle", [](CmMapBuilder* m) { m->nodes[1].children[0] = 0; }, "own descendant"},
      {"node plane", [](CmMapBuilder* m) { m->nodes[0].plane = &m->world.planes[0] + m->world.planes.size(); },
       "plane lies outside"},
      {"side plane",
       [](CmMapBuilder* m) {
         // Adds a list holding one side. A deque leaves its present elements in place when it
         // grows at the end, so the side pointers of the other brushes stay valid.
         m->world.sides.emplace_back(1, CollisionBrushSide{9999, 0, {}});
         m->world.brushes[0].sides = m->world.sides.back().data();
         m->world.brushes[0].sideCount = 1;
       },
       "names plane 9999"},
      {"axial material", [](CmMapBuilder* m) { m->world.brushes[1].axialMaterial[4] = 77; }, "names material 77"},
      {"leaf brush node", [](CmMapBuilder* m) { m->leaves[0].leafBrushNode = 5000; }, "names leaf-brush node 5000"},
      {"list brush",
       [](CmMapBuilder* m) {
         for (auto& list : m->world.brushLists) list[0] = 999;
       },
       "names brush 999"},
      {"child offset",
       [](CmMapBuilder* m) {
         // A count of 0 or less marks a split, whose children are offsets rather than brushes.
         // Record 0 is left alone because it stands for no brushes.
         for (auto& n : m->world.leafBrushNodes) {
           if (n.leafBrushCount <= 0 && &n != &m->world.leafBrushNodes[0]) n.childOffset[1] = 60000;
         }
         m->leaves[0].leafBrushNode = 0;
         // Make sure a split is reached: a leaf rooted at every split record.
         for (uint32_t i = 1; i < m->world.leafBrushNodes.size(); ++i) {
           if (m->world.leafBrushNodes[i].leafBrushCount <= 0) m->leaves[0].leafBrushNode = static_cast<int32_t>(i);
         }
         // With no split in the tree, one is added by hand. push_back may move the array, so the
         // map's pointer and count are set again, or the installer would read the old storage.
         if (m->leaves[0].leafBrushNode == 0) {
           LeafBrushNode split{};
           split.childOffset[0] = 60000;
           split.childOffset[1] = 1;
           m->world.leafBrushNodes.push_back(split);
           m->leaves[0].leafBrushNode = static_cast<int32_t>(m->world.leafBrushNodes.size() - 1);
           m->map.worldTree.leafBrushNodes = m->world.leafBrushNodes.data();
           m->map.worldTree.leafBrushNodeCount = static_cast<uint32_t>(m->world.leafBrushNodes.size());
         }
       },
       "child offset"},
      {"leaf aabbs", [](CmMapBuilder* m) { m->leaves[0].aabbCount = 1000; }, "AABB entries"},
      {"aabb children",
       [](CmMapBuilder* m) {
         for (auto& a : m->world.aabbs)
           if (a.childCount) a.childCount = 500;
       },
       "children"},
      {"aabb cycle",
       [](CmMapBuilder* m) {
         for (uint32_t i = 0; i < m->world.aabbs.size(); ++i) {
           if (m->world.aabbs[i].childCount) {
             m->world.aabbs[i].firstChild = i;
             m->world.aabbs[i].childCount = 1;
           }
         }
       },
       "own descendant"},
      {"aabb partition",
       [](CmMapBuilder* m) {
         // With no children, firstChild holds a partition number; the mesh has partitions 0 and 1,
         // so 7 is out of range.
         for (auto& a : m->world.aabbs)
           if (!a.childCount) a.firstChild = 7;
       },
       "names partition 7"},
      {"partition triangles", [](CmMapBuilder* m) { m->world.partitions[1].firstTriangle = 2; },
       "leave the 2 triangles"},
      {"triangle vertex", [](CmMapBuilder* m) { m->world.triangles[4] = 1023; }, "names vertex"},
      {"vertex block", [](CmMapBuilder* m) { m->world.partitions[0].vertexBlock = 3; }, "names vertex"},
      {"partition borders", [](CmMapBuilder* m) { m->world.partitions[0].borderCount = 9; }, "borders lie outside"},
      {"static model node", [](CmMapBuilder* m) { m->world.staticModelNodes[0].refCount = 9; }, "static model node 0"},
      {"inline model tree", [](CmMapBuilder* m) { m->inlineModels[1].tree = nullptr; },
       "inline model 1: no collision tree"},
      {"volume hulls", [](CmMapBuilder* m) { m->volumeModels[0].hullCount = 3; }, "map volume 0 hulls"},
      {"no nodes", [](CmMapBuilder* m) { m->map.nodeCount = 0; }, "no partition nodes"},
      // A zone gives a brush's side pointer room for one side: more lie in the side array.
      {"sides past the array",
       [](CmMapBuilder* m) {
         m->world.sides.emplace_back(2, CollisionBrushSide{0, 0, {}});
         m->world.brushes[0].sides = m->world.sides.back().data();
         m->world.brushes[0].sideCount = 2;
       },
       "brush 0 sides lie outside"},
      // One side lies anywhere, but the traces read it in place.
      {"one side off its alignment",
       [](CmMapBuilder* m) {
         // Two sides are allocated so that one side starting 2 bytes in still lies within the
         // block. The count of 1 keeps the case off the array-bounds check, leaving alignment as
         // the fault.
         m->world.sides.emplace_back(2, CollisionBrushSide{0, 0, {}});
         m->world.brushes[0].sides = reinterpret_cast<const CollisionBrushSide*>(
             reinterpret_cast<const uint8_t*>(m->world.sides.back().data()) + 2);
         m->world.brushes[0].sideCount = 1;
       },
       "brush 0 sides lie off their 4-byte alignment"},
      {"entity text without its zero", [](CmMapBuilder* m) { m->mapEnts.length--; }, "does not end with a zero byte"},
      {"art volumes without their array", [](CmMapBuilder* m) { m->map.artVolumes = nullptr; },
       "1 art volumes without an array"},
      {"string pool without its bytes", [](CmMapBuilder* m) { m->map.stringPool = nullptr; }, "without its bytes"},
      {"string pool without its zero", [](CmMapBuilder* m) { m->stringPool.back() = 'x'; },
       "the string pool of 16 bytes does not end"},
      {"name past the pool", [](CmMapBuilder* m) { m->artVolumes[0].lightSetName = 16; },
       "art volume 0 names string 16 of a pool of 16 bytes"},
      {"name before the pool", [](CmMapBuilder* m) { m->artVolumes[0].waterName = -2; }, "names string -2"},
      {"art boxes without their array", [](CmMapBuilder* m) { m->artShapes[0].boxCount = 2; },
       "art volume 0: 2 boxes without an array"},
      {"art slabs without their array",
       [](CmMapBuilder* m) {
         // The box claims 3 slabs with a null slab pointer. The volume had no boxes before, so its
         // shape record is pointed at the new array and given its count.
         m->artBoxes[0].push_back({{0, 0, 0}, {1, 1, 1}, 3, {}, nullptr});
         m->artShapes[0].boxes = m->artBoxes[0].data();
         m->artShapes[0].boxCount = 1;
       },
       "art volume 0 box 0: 3 slabs without an array"},
      {"segment past the volumes", [](CmMapBuilder* m) { m->artShapes[0].segmentVolumes[1] = 1; },
       "art volume 0's segment names volume 1 of 1"},
      {"colour table past the pool", [](CmMapBuilder* m) { m->artShapes[0].colorTableName = 16; },
       "art volume 0 names string 16 of a pool of 16 bytes"},
      {"dynamic entity list without its records", [](CmMapBuilder* m) { m->map.dynEnts.count[0] = 3; },
       "dynamic entity list 0 of 3 entities without its arrays"},
      {"dynamic entity kind",
       [](CmMapBuilder* m) {
         // The map points at these records, so they are static to outlive this function. Filling
         // in the four arrays takes the check past the missing-array error and on to the kind,
         // where 8 is one above the top.
         static DynEntityDef def{};
         static DynEntityPose pose{};
         static DynEntityClient client{};
         static DynEntitySectorLink link{};
         def.kind = 8;
         m->map.dynEnts = {{1, 0}, {}, {&def, nullptr}, {&pose, nullptr}, {&client, nullptr}, {&link, nullptr}};
       },
       "dynamic entity 0:0 has kind 8 (0 to 7)"},
      {"brush entity model",
       [](CmMapBuilder* m) {
         static DynEntityDef def{};
         static DynEntityPose pose{};
         static DynEntityClient client{};
         static DynEntitySectorLink link{};
         // Kind 2 is within range, so the fault left is the model number: the map has two inline
         // models, the world and the one added.
         def.kind = 2;
         def.brushModel = 500;
         m->map.dynEnts = {{0, 1}, {}, {nullptr, &def}, {nullptr, &pose}, {nullptr, &client}, {nullptr, &link}};
       },
       "dynamic entity 1:0 names inline model 500 of"},
      {"spawn points without their array", [](CmMapBuilder* m) { m->map.spawnCount = 2; },
       "2 spawn points without an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh builder per case keeps one case's damage out of the next. The map is built without
    // being installed, so the installer first sees it broken.
    CmMapBuilder m;
    BuildFullMap(&m);
    m.Build();
    c.breakIt(&m);
    m.map.worldTree.planes = m.world.planes.data();
    Q7_EXPECT_COM_ERROR(CM_InstallMap(&m.map, nullptr), ERR_DROP, c.text);
    EXPECT_NE(CM_GetCollisionMap(), &m.map);
    // The ray would hit the top of box 0 a quarter of the way down. Running its whole length shows
    // that neither the refused map nor the one installed before the loop is still in use.
    const float s[3] = {25, 25, 100}, e[3] = {25, 25, -100};
    const Bounds point{};
    TraceResult r;
    CM_TraceWorld(&r, s, e, &point, ~0u, nullptr, nullptr);
    EXPECT_EQ(r.fraction, 1.0f);
  }
}

// A node reached through two parents (or named twice by one) is walked once per path: chains
// of them make a trace take exponential time, so every tree must be a tree.
TEST_F(CmLoadTest, NodesWithASecondParentAreRefused) {
  struct Case {
    const char* name;
    std::function<void(CmMapBuilder*)> share;
    const char* text;
  } cases[] = {
      {"node chain", [](CmMapBuilder* m) {
         // 40 nodes, each with both children on the next one: 2^40 paths to the last.
         m->nodes.assign(40, m->nodes[0]);
         // Both children get the next node's number; the last node gets -1 instead, as a negative
         // child names a leaf and ends the chain.
         for (int i = 0; i < 40; ++i) {
           const int16_t next = i + 1 < 40 ? static_cast<int16_t>(i + 1) : static_cast<int16_t>(-1);
           m->nodes[i].children[0] = m->nodes[i].children[1] = next;
         }
         m->map.nodes = m->nodes.data();
         m->map.nodeCount = 40;
       }, "node 39 has a second parent (node 38 and node 38)"},
      {"node shared by two", [](CmMapBuilder* m) {
         ASSERT_GE(m->nodes.size(), 3u);
         m->nodes[0].children[0] = 1;
         m->nodes[0].children[1] = 2;
         m->nodes[2].children[0] = 1;
         m->nodes[2].children[1] = -1;
       }, "node 1 has a second parent"},
      {"aabb chain", [](CmMapBuilder* m) {
         // 60 levels, node i over nodes i + 1 and i + 2.
         std::vector<CollisionAabb>& a = m->world.aabbs;
         a.assign(62, a[0]);
         // Nodes 60 and 61 end the chain as leaves over partition 0, hence 62 entries for 60
         // levels. Node 60 is a child of both 58 and 59, while 61 belongs to 59 alone.
         for (uint32_t i = 0; i < 62; ++i) {
           a[i].childCount = i < 60 ? 2 : 0;
           a[i].firstChild = i < 60 ? i + 1 : 0;
         }
         m->map.worldTree.aabbs = a.data();
         m->map.worldTree.aabbCount = 62;
         // The leaves' old ranges are cleared so that leaf 0, starting at entry 0, is the single
         // way in and the second parent comes from the chain.
         for (CollisionLeaf& leaf : m->leaves) leaf.firstAabb = leaf.aabbCount = 0;
         m->leaves[0].aabbCount = 1;
       }, "AABB node 60 has a second parent"},
      {"leaf-brush node", [](CmMapBuilder* m) {
         // A split whose two children are the one list after it.
         std::vector<LeafBrushNode>& n = m->world.leafBrushNodes;
         LeafBrushNode list = n.back();
         ASSERT_GT(list.leafBrushCount, 0);
         LeafBrushNode split{};
         split.contents = list.contents;
         // Child offsets count from the split's own position, so 1 twice names the record pushed
         // right after it.
         split.childOffset[0] = split.childOffset[1] = 1;
         n.push_back(split);
         n.push_back(list);
         m->leaves[0].leafBrushNode = static_cast<int32_t>(n.size() - 2);
         m->map.worldTree.leafBrushNodes = n.data();
         m->map.worldTree.leafBrushNodeCount = static_cast<uint32_t>(n.size());
       }, "has a second parent"},
      {"static model node", [](CmMapBuilder* m) {
         // The root over two nodes that both hold the same third.
         std::vector<StaticModelNode>& n = m->world.staticModelNodes;
         const uint16_t limit = m->map.worldTree.staticModelTree.refLimit;
         n.assign(4, n[0]);
         // A reference of limit + k names node k, and one below limit names a static model. So
         // node 0 holds nodes 1 and 2, both of these hold node 3, and node 3 holds model 0.
         n[0].firstRef = limit + 1;
         n[0].refCount = 2;
         n[1].firstRef = n[2].firstRef = limit + 3;
         n[1].refCount = n[2].refCount = 1;
         n[3].firstRef = 0;
         n[3].refCount = 1;
         m->map.worldTree.staticModelTree.nodes = n.data();
         m->map.worldTree.staticModelTree.nodeCount = 4;
       }, "static model node 3 has a second parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmMapBuilder m;
    BuildFullMap(&m);
    m.Build();
    c.share(&m);
    Q7_EXPECT_COM_ERROR(CM_InstallMap(&m.map, nullptr), ERR_DROP, c.text);
    EXPECT_NE(CM_GetCollisionMap(), &m.map);
  }
}

// A zone's inline models name the map's own geometry field, which the loader leaves at the
// collision code's fixed record: such a model is traced through the world's tree.
TEST_F(CmLoadTest, AModelOfTheFixedGeometryUsesTheWorldTree) {
  b.Build();
  // A model whose leaf lists box 0 of the world (25, 25 is inside it; its top is at 50).
  int32_t listing = 0;
  // The search starts at 1 because node 0 means none, which also lets 0 stand for not found.
  // Splits have a count of 0 or less and skip the inner loop.
  for (uint32_t i = 1; i < b.world.leafBrushNodes.size() && !listing; ++i) {
    const LeafBrushNode& n = b.world.leafBrushNodes[i];
    for (int k = 0; k < n.leafBrushCount; ++k) {
      if (n.data.brushes[k] == 0) listing = static_cast<int32_t>(i);
    }
  }
  ASSERT_NE(listing, 0);
  b.inlineModels[1].tree = CM_GetFixedGeometry();
  // Centre 25 and half-extent 25 give the extent of box 0. The last field is a node number in the
  // world's leaf-brush array, so it finds the box only if the fixed geometry leads to that tree.
  b.inlineModels[1].leaf = CollisionLeaf{0, 0, 1, 0, {{25, 25, 25}, {25, 25, 25}}, listing};
  uint32_t checksum = 0;
  CM_InstallMap(&b.map, &checksum);
  ASSERT_EQ(CM_GetCollisionMap(), &b.map);
  const float s[3] = {25, 25, 100}, e[3] = {25, 25, -100};
  const Bounds point{};
  TraceResult r;
  CM_ClearTrace(&r);
  CM_TraceShape(&r, s, e, &point, 1, ~0u, nullptr);
  // The top is 50 of 200 units down, so 0.25; the tolerance covers a pull-back of 0.125 units,
  // which is 0.000625 here.
  EXPECT_NEAR(r.fraction, 0.25f, 0.001f);
}

TEST(CmAddonName, PrefixesSelectTheAddonAsset) {
  // A name starting with mp_ gains patch_ in front, while so_ and sp_ names are used as they
  // stand. so_ needs a second underscore, so so_x has no addon. mp_ and so_ match in either letter
  // case, and the level's own letters are kept.
  struct Case {
    const char* level;
    const char* asset;  // null: no addon
  } cases[] = {
      {"MP_town", "maps/mp/patch_MP_town.mapents"},
      {"mp_x", "maps/mp/patch_mp_x.mapents"},
      {"so_x_y", "maps/mp/so_x_y.mapents"},
      {"SO_a_b", "maps/mp/SO_a_b.mapents"},
      {"sp_level", "maps/mp/sp_level.mapents"},
      {"so_x", nullptr},
      {"town", nullptr},
  };
  for (const Case& c : cases) {
    char name[128] = "";
    const bool found = CM_GetAddonMapEntsName(c.level, name, sizeof(name));
    EXPECT_EQ(found, c.asset != nullptr) << c.level;
    if (c.asset) {
      EXPECT_STREQ(name, c.asset);
    }
  }
}

// The addon asset of a patched level, registered as a zone would: it brings two inline models
// of its own (from a second map) after room for the level's, and one volume.
class CmAddonMerge : public DatabaseTest {
 protected:
  void SetUp() override {
    CmInitOnce();
    DatabaseTest::SetUp();
    const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    level.AddInlineModel({Box(lo, hi)});
    level.AddVolume(4, {Hull(0)}, {});
    CmInstall(&level);
    levelModels = level.map.inlineModelCount;
    const float lo1[3] = {500, 0, 0}, hi1[3] = {520, 20, 20}, lo2[3] = {-600, 0, 0}, hi2[3] = {-580, 40, 40};
    other.AddInlineModel({Box(lo1, hi1)});
    other.AddInlineModel({Box(lo2, hi2)});
    // Built but not installed, so that level stays the current map.
    other.Build();
    models.assign(levelModels, InlineModel{});  // room the merge fills with the level's models
    // Model 0 of the second map is its world and is left out. The copies still point at collision
    // trees owned by other, so it must outlive them.
    models.push_back(other.inlineModels[1]);
    models.push_back(other.inlineModels[2]);
    volume = {8, 1, 0};
    hull = Hull(300);
    // The name is the one CM_GetAddonMapEntsName forms for mp_town, so loading that level finds
    // this asset.
    TestAsset asset(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/patch_mp_town.mapents");
    auto* addon = reinterpret_cast<AddonMapEntities*>(asset.bytes);
    addon->inlineModelCount = static_cast<uint32_t>(models.size());
    addon->inlineModels = models.data();
    addon->volumes = {1, &volume, 1, &hull, 0, nullptr};
    XAssetHeader slot = asset.header();
    DB_AddXAsset(ASSET_TYPE_ADDON_MAP_ENTS, &slot);
  }
  static CmBrushDesc Box(const float* lo, const float* hi) {
    CmBrushDesc d{};
    for (int a = 0; a < 3; ++a) {
      d.mins[a] = lo[a];
      d.maxs[a] = hi[a];
    }
    return d;
  }
  static VolumeHull Hull(float x) {
    VolumeHull h{};
    h.centre[0] = x;
    h.half[0] = h.half[1] = h.half[2] = 5;
    h.contents = 4;
    return h;
  }
  ComErrorJumpPoint jumpPoint;
  CmMapBuilder level, other;
  uint32_t levelModels = 0;
  std::vector<InlineModel> models;
  VolumeModel volume{};
  VolumeHull hull{};
};

TEST_F(CmAddonMerge, ThePatchedLevelGainsTheAddonModelsAndKeepsItsOwn) {
  Bounds before[2];
  for (uint32_t i = 0; i < 2; ++i) CM_GetInlineModelBounds(i, &before[i]);
  ASSERT_EQ(levelModels, 2u);
  CM_LoadAddonMapEnts("mp_town");
  ASSERT_NE(CM_GetAddonMapEnts(), nullptr);
  EXPECT_EQ(CM_GetCollisionMap()->inlineModelCount, 4u);
  // Two level models and two addon models take the numbers 0 to 3; 4 is the first invalid one.
  EXPECT_TRUE(CM_IsValidInlineModel(3));
  EXPECT_FALSE(CM_IsValidInlineModel(4));
  for (uint32_t i = 0; i < 2; ++i) {
    Bounds after;
    CM_GetInlineModelBounds(i, &after);
    EXPECT_EQ(memcmp(&after, &before[i], sizeof(after)), 0) << i;
  }
  Bounds added;
  CM_GetInlineModelBounds(3, &added);
  EXPECT_EQ(added.centre[0], -590.0f);
  EXPECT_EQ(added.half[2], 20.0f);
  // Traces reach the level's models and the addon's alike.
  const Bounds point{};
  const float zero[3] = {0, 0, 0};
  struct Case {
    uint32_t model;
    float start[3], end[3];
    float fraction;
  } cases[] = {{1, {-10, 5, 5}, {10, 5, 5}, 0.49375f},  // the near face 10 units on, less 0.125
               {2, {490, 10, 10}, {510, 10, 10}, 0.49375f},
               {3, {-610, 10, 10}, {-590, 10, 10}, 0.49375f}};
  for (const Case& c : cases) {
    TraceResult r;
    CM_TraceTransformedModel(&r, c.start, c.end, &point, c.model, ~0u, zero, zero, nullptr, nullptr);
    EXPECT_FLOAT_EQ(r.fraction, c.fraction) << c.model;
  }
  // Volume numbers go on past the level's own into the addon's.
  EXPECT_EQ(CM_GetVolumeContents(0), 4u);
  // The level has one volume, so number 1 is the addon's first.
  EXPECT_EQ(CM_GetVolumeContents(1), 8u);
  Bounds volumeBounds;
  CM_GetVolumeBounds(1, &volumeBounds);
  EXPECT_EQ(volumeBounds.centre[0], 300.0f);
  // Loading the level again finds the arrays merged already.
  CM_LoadAddonMapEnts("mp_town");
  EXPECT_EQ(CM_GetCollisionMap()->inlineModelCount, 4u);
  CM_GetInlineModelBounds(1, &added);
  EXPECT_EQ(memcmp(&added, &before[1], sizeof(added)), 0);
}

TEST_F(CmAddonMerge, LevelsWithoutTheirAddonKeepTheirModels) {
  // town has no known prefix, mp_other forms a name that was not registered, and so_x lacks the
  // second underscore: three ways to have no addon, and none may change the counts.
  for (const char* level : {"town", "mp_other", "so_x"}) {
    CM_LoadAddonMapEnts(level);
    EXPECT_EQ(CM_GetAddonMapEnts(), nullptr) << level;
    EXPECT_EQ(CM_GetCollisionMap()->inlineModelCount, levelModels) << level;
    EXPECT_EQ(CM_GetVolume(1), nullptr) << level;
  }
}

TEST(CmVolumes, BoundsRegionsAndContents) {
  CmMapBuilder b;
  VolumeHull h1{}, h2{};
  h1.half[0] = h1.half[1] = h1.half[2] = 10;
  h1.contents = 0x10;
  h2.centre[0] = 40;
  h2.half[0] = 5;
  h2.half[1] = 20;
  h2.half[2] = 1;
  h2.contents = 0x20;
  const uint32_t one = b.AddVolume(0x10, {h1}, {});
  const uint32_t two = b.AddVolume(0x30, {h1, h2}, {});
  CmInstall(&b);
  Bounds bounds;
  CM_GetVolumeBounds(one, &bounds);
  EXPECT_EQ(bounds.half[0], 10.0f);
  EXPECT_EQ(bounds.centre[0], 0.0f);
  CM_GetVolumeBounds(two, &bounds);
  // x from -10 to 45, y from -20 to 20, z from -10 to 10.
  EXPECT_EQ(bounds.centre[0], 17.5f);
  EXPECT_EQ(bounds.half[0], 27.5f);
  EXPECT_EQ(bounds.half[1], 20.0f);
  EXPECT_EQ(bounds.half[2], 10.0f);
  EXPECT_EQ(CM_GetVolumeContents(two), 0x30u);
  // A number past the end answers empty contents and a null volume rather than an error.
  EXPECT_EQ(CM_GetVolumeContents(99), 0u);
  EXPECT_EQ(CM_GetVolume(99), nullptr);
}

TEST(CmVolumes, RegionVolumeHullWithoutSlabsIsItsOpenBox) {
  CmMapBuilder b;
  CmInstall(&b);
  // The builder has no call for regions, so the finished map gets these records by hand and is
  // installed again with them. The map only points at these locals.
  VolumeModel model{};
  model.hullCount = 1;
  VolumeHull hull{};
  hull.half[0] = hull.half[1] = hull.half[2] = 8;
  CollisionRegion region{};
  // The default inverse scale is expected to come from this region: 1 / 4 = 0.25.
  region.intensityScale = 4.0f;
  b.map.regionVolumes.modelCount = 1;
  b.map.regionVolumes.models = &model;
  b.map.regionVolumes.hullCount = 1;
  b.map.regionVolumes.hulls = &hull;
  b.map.regionCount = 1;
  b.map.regions = &region;
  CM_InstallMap(&b.map, nullptr);
  const float inside[3] = {7.9f, 0, 0}, onFace[3] = {8, 0, 0};
  EXPECT_EQ(CM_PointInRegionVolume(0, inside), 1);
  EXPECT_EQ(CM_PointInRegionVolume(0, onFace), 0);
  EXPECT_EQ(CM_GetDefaultRegionInverseScale(), 0.25f);
}

TEST(CmFixedNames, UnknownScriptStringsAreNeverFound) {
  CmMapBuilder b;
  CmInstall(&b);
  // The names are held as string numbers, so a text that has no such number cannot match and gives
  // -1.
  const uint32_t ids[2] = {5, 9};
  b.map.fixedEntityNameCount = 2;
  b.map.fixedEntityNames = ids;
  CM_InstallMap(&b.map, nullptr);
  EXPECT_EQ(CM_GetFixedEntityNameCount(), 2u);
  EXPECT_EQ(CM_FindFixedEntityName("no_such_string"), -1);
}

TEST(CmClear, ClearKeepsOnlyTheName) {
  CollisionMap map{};
  map.name = "mp_keep";
  map.nodeCount = 5;
  map.checksum = 7;
  CM_ClearCollisionMap(&map);
  EXPECT_STREQ(map.name, "mp_keep");
  EXPECT_EQ(map.nodeCount, 0u);
  EXPECT_EQ(map.checksum, 0u);
}

}  // namespace
