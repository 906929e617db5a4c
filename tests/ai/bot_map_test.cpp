// The bots' map data over a small node grid: the distance to the map's edges, the enclosed nodes
// from the exposure tables, block counts of destructibles, orphan marks after a link goes, the
// node-patch rows and their cells, the flagged entities, the sentient stamps and the archive
// with its count checks.

#include "ai/bot/bot_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_path.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai_fixture.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "database/db_stringtable.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "path_graph_fixture.h"
#include "server/server.h"

namespace {

constexpr uint32_t kExposureStride = 33;
constexpr uint32_t kMapNameDvar = 0x86B15458;

class BotMapTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    savedState = g_sv.state;
    g_sv.state = SS_GAME;
  }
  void TearDown() override {
    g_sv.state = savedState;
    SV_BotFreeMapData();
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // The grid taken into use, every node seeing every other, its exposure bytes zero.
  void Use(GraphData* graph) {
    const uint32_t n = graph->data.nodeCount;
    exposure.assign(static_cast<size_t>(n) * kExposureStride, 0);
    graph->data.exposure = exposure.data();
    graph->data.exposureBytes = static_cast<int32_t>(exposure.size());
    vis.assign((static_cast<size_t>(n) * (n - 1) / 2 + 7) / 8, 0xff);
    graph->data.visBits = vis.data();
    graph->data.visBytes = static_cast<int32_t>(vis.size());
    Path_UseData("mp_test", &graph->data);
    for (uint32_t i = 0; i < n - graph->data.zoneCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    SV_BotLevelStart();
    SV_BotMapInit();
  }
  // The standing exposure of node i toward the yaw.
  void Expose(int i, float yaw, uint8_t value) {
    exposure[static_cast<size_t>(i) * kExposureStride + static_cast<size_t>(Path_YawSector(yaw))] = value;
  }
  void Extra(int i, uint8_t value) { exposure[static_cast<size_t>(i) * kExposureStride + 32] = value; }
  std::vector<uint8_t> exposure;
  std::vector<uint8_t> vis;
  int32_t savedState = 0;
};

// A grid of 4 by 3 nodes 64 apart from (1000, 500): the box reaches back to the world origin.
TEST_F(BotMapTest, TheNearestMapEdgeGivesItsDistancePointAndInwardNormal) {
  GraphData graph(4, 3);
  for (PathNode& n : graph.nodes) {
    n.origin[0] += 1000.0f;
    n.origin[1] += 500.0f;
  }
  Use(&graph);
  float size[3];
  SV_BotGetMapSize(size);
  EXPECT_FLOAT_EQ(size[0], 1192.0f);
  EXPECT_FLOAT_EQ(size[1], 628.0f);
  // The path sweep's scouting reach and the random node choice's far radius read it.
  float sizeX = 0.0f, sizeY = 0.0f;
  Bot_GetLevelSize(&sizeX, &sizeY);
  EXPECT_FLOAT_EQ(sizeX, 1192.0f);
  EXPECT_FLOAT_EQ(sizeY, 628.0f);
  SV_BotFreeMapData();
  Bot_GetLevelSize(&sizeX, &sizeY);
  EXPECT_EQ(sizeX + sizeY, 0.0f) << "the size goes with the level's zones";
  SV_BotMapInit();
  struct Case {
    float p[3];
    float dist;
    float point[3];
    float normal[3];
  };
  const Case cases[] = {
      {{10.0f, 300.0f, 5.0f}, 10.0f, {0.0f, 300.0f, 5.0f}, {1.0f, 0.0f, 0.0f}},
      {{1180.0f, 300.0f, 0.0f}, 12.0f, {1192.0f, 300.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
      {{600.0f, 3.0f, 0.0f}, 3.0f, {600.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{600.0f, 620.0f, 0.0f}, 8.0f, {600.0f, 628.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      // Equally far from the low x and low y sides: the low x side, listed first.
      {{4.0f, 4.0f, 0.0f}, 4.0f, {0.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    float point[3], normal[3];
    EXPECT_FLOAT_EQ(SV_BotDistanceToMapEdge(nullptr, c.p, point, normal), c.dist) << c.p[0] << " " << c.p[1];
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(point[k], c.point[k]) << c.p[0] << " " << c.p[1] << " axis " << k;
      EXPECT_FLOAT_EQ(normal[k], c.normal[k]) << c.p[0] << " " << c.p[1] << " axis " << k;
    }
  }
  // Without a point the entity's origin is measured.
  GameEntity* ent = At(1100.0f, 20.0f);
  EXPECT_FLOAT_EQ(SV_BotDistanceToMapEdge(ent, nullptr, nullptr, nullptr), 20.0f);
}

TEST_F(BotMapTest, ANodeIsEnclosedWhenEveryAxisIsShortOnOneSideAndItsExtraByteIsLow) {
  struct Case {
    const char* what;
    uint8_t toward0, toward180, toward90, toward270, extra;
    bool enclosed;
  };
  const Case cases[] = {
      {"3 toward 0, 10 toward 180, extra 9", 3, 10, 2, 2, 9, true},
      {"the same with extra 10", 3, 10, 2, 2, 10, false},
      {"both sides of the 90 axis at 4", 3, 10, 4, 4, 0, false},
      {"one side of the 90 axis at 4", 3, 10, 4, 3, 0, true},
  };
  for (const Case& c : cases) {
    GraphData graph(2, 1);
    exposure.clear();
    graph.data.exposure = nullptr;
    // Node 0 carries the case; node 1 is open all around.
    const uint32_t n = graph.data.nodeCount;
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * kExposureStride, 0);
    exposure = bytes;
    auto set = [&](float yaw, uint8_t v) { exposure[static_cast<size_t>(Path_YawSector(yaw))] = v; };
    set(0.0f, c.toward0);
    set(180.0f, c.toward180);
    set(90.0f, c.toward90);
    set(-90.0f, c.toward270);
    set(45.0f, 1);
    set(-135.0f, 1);
    exposure[32] = c.extra;
    for (int s = 0; s < 8; s++) exposure[kExposureStride + static_cast<size_t>(s)] = 20;
    graph.data.exposure = exposure.data();
    graph.data.exposureBytes = static_cast<int32_t>(exposure.size());
    Path_UseData("mp_test", &graph.data);
    Path_SpawnNode();
    Path_SpawnNode();
    Path_InitZoneNodes();
    SV_BotMapInit();
    EXPECT_EQ(SV_BotNodeEnclosed(0), c.enclosed) << c.what;
    EXPECT_FALSE(SV_BotNodeEnclosed(1)) << c.what;
    EXPECT_TRUE(SV_BotEnclosedNodesBuilt());
    Path_ShutdownNodes();
  }
}

TEST_F(BotMapTest, AnInvalidatedEnclosedTableIsRebuiltFromTheChangedExposure) {
  GraphData graph(2, 1);
  Use(&graph);
  EXPECT_TRUE(SV_BotNodeEnclosed(0));  // zero exposure all round
  for (float yaw = 0.0f; yaw < 360.0f; yaw += 45.0f) Expose(0, yaw, 9);
  SV_BotRefreshEnclosedNodes();
  EXPECT_TRUE(SV_BotNodeEnclosed(0)) << "rebuilt although still built";
  SV_BotInvalidateEnclosedNodes();
  EXPECT_FALSE(SV_BotEnclosedNodesBuilt());
  SV_BotRefreshEnclosedNodes();
  EXPECT_FALSE(SV_BotNodeEnclosed(0));
}

// A room grid of 64 by 65 nodes, every one closed in all round: the table holds the first 4096,
// its last bit included, and no node past it.
TEST_F(BotMapTest, TheEnclosedTableOfARoomGridEndsAtItsFirst4096Nodes) {
  GraphData graph(64, 65);
  Use(&graph);
  EXPECT_TRUE(SV_BotNodeEnclosed(0));
  EXPECT_TRUE(SV_BotNodeEnclosed(4095));
  EXPECT_FALSE(SV_BotNodeEnclosed(4096));
  EXPECT_FALSE(SV_BotNodeEnclosed(4159));
  float size[3];
  SV_BotGetMapSize(size);
  EXPECT_FLOAT_EQ(size[0], 63.0f * 64.0f);
  EXPECT_FLOAT_EQ(size[1], 64.0f * 64.0f);
}

TEST_F(BotMapTest, BlockCountsFollowDestructiblesAndNeverGoBelowZero) {
  GraphData graph(5, 1);
  Use(&graph);
  const float at[3] = {64.0f, 0.0f, 0.0f};
  // Nodes 0..2 lie within 80 units of node 1.
  SV_BotMarkNodesBlocked(at, 80.0f, true);
  SV_BotMarkNodesBlocked(at, 80.0f, true);
  for (int i = 0; i < 5; i++) {
    const bool near = i <= 2;
    EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[i]), near ? 2 : 0) << i;
    EXPECT_EQ((SV_BotNodeMarks(&graph.nodes[i]) & BOT_NODE_BLOCKED) != 0, near) << i;
  }
  SV_BotMarkNodesBlocked(at, 80.0f, false);
  EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[1]), 1);
  EXPECT_TRUE(SV_BotNodeMarks(&graph.nodes[1]) & BOT_NODE_BLOCKED);
  // Removed twice more: the count stays at 0 and the mark goes.
  SV_BotMarkNodesBlocked(at, 80.0f, false);
  SV_BotMarkNodesBlocked(at, 80.0f, false);
  EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[1]), 0);
  EXPECT_FALSE(SV_BotNodeMarks(&graph.nodes[1]) & BOT_NODE_BLOCKED);
  // A destructible far from every node marks nothing.
  const float far[3] = {5000.0f, 5000.0f, 0.0f};
  SV_BotMarkNodesBlocked(far, 80.0f, true);
  for (int i = 0; i < 5; i++) EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[i]), 0) << i;
}

TEST_F(BotMapTest, ADestructibleBlocksOnlyTheNodesItsNearestNodeSees) {
  GraphData graph(3, 1);
  Use(&graph);
  // Node 0 (nearest the point) does not see node 1: the triangle bit of (1, 0) is 0.
  vis[0] = 0xfe;
  const float at[3] = {0.0f, 0.0f, 0.0f};
  SV_BotMarkNodesBlocked(at, 200.0f, true);
  EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[0]), 1);
  EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[1]), 0);
  EXPECT_EQ(SV_BotNodeBlockCount(&graph.nodes[2]), 1);
}

// A row of 10 nodes 64 apart: nodes within 256 units of node 0 are 0..4.
TEST_F(BotMapTest, OrphanMarksFollowIncomingLinksAndALinkChangeReMarksOnlyNearby) {
  GraphData graph(10, 1);
  Use(&graph);
  for (int i = 0; i < 10; i++) EXPECT_FALSE(SV_BotNodeMarks(&graph.nodes[i]) & BOT_NODE_ORPHAN) << i;
  // Node 8's link to 9 goes (its links are 7 then 9): nothing links to 9 any more.
  graph.nodes[8].linkCount = 1;
  SV_BotMarkOrphanNodes(&graph.nodes[0]);
  EXPECT_FALSE(SV_BotNodeMarks(&graph.nodes[9]) & BOT_NODE_ORPHAN) << "node 9 lies outside the radius";
  SV_BotPathLinksChanged();
  EXPECT_TRUE(SV_BotLinksChanged());
  SV_BotMarkOrphanNodes(&graph.nodes[6]);
  EXPECT_TRUE(SV_BotNodeMarks(&graph.nodes[9]) & BOT_NODE_ORPHAN);
  for (int i = 2; i < 9; i++) EXPECT_FALSE(SV_BotNodeMarks(&graph.nodes[i]) & BOT_NODE_ORPHAN) << i;
  // The whole level marked again: still only node 9.
  SV_BotMarkOrphanNodes(nullptr);
  for (int i = 0; i < 10; i++) EXPECT_EQ((SV_BotNodeMarks(&graph.nodes[i]) & BOT_NODE_ORPHAN) != 0, i == 9) << i;
  // Without a running server nothing is marked.
  graph.nodes[8].linkCount = 2;
  g_sv.state = SS_DEAD;
  SV_BotMarkOrphanNodes(nullptr);
  EXPECT_TRUE(SV_BotNodeMarks(&graph.nodes[9]) & BOT_NODE_ORPHAN);
}

struct Table {
  std::vector<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};
  explicit Table(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) texts.insert(texts.end(), row.begin(), row.end());
    for (const std::string& t : texts) cells.push_back({t.c_str(), StringTable_HashString(t.c_str()), 0});
    table = {"mp/botNodePatch.csv", 4, static_cast<int32_t>(rows.size()), cells.data()};
  }
};

TEST_F(BotMapTest, PatchRowsOfTheMapFindTheirNodeWithin256Units) {
  GraphData graph(4, 1);
  Use(&graph);
  Dvar_SetStringByHash(kMapNameDvar, "mapname", "mp_test");
  const Table rows({
      {"mp_test", "130", "10", "0"},        // node 2
      {"mp_test", "-200.5", "0", "0"},      // node 0, 200.5 away
      {"mp_test", "-300", "0", "0"},        // no node within 256
      {"mp_other", "0", "0", "0"},          // another map's row
      {"MP_TEST", "0", "0", "0"},           // names compare case-sensitively
      {"mp_test", "1e2", "0", "0"},         // not a plain decimal
      {"mp_test", "64", "", "0"},           // an empty cell
      {"mp_test", "1.2.3", "0", "0"},       // two points
      {"mp_test", "64", "0", "0x10"},       // hex
      {"mp_test", "1111111111111111111111111", "0", "0"},  // longer than 24 characters
      {"mp_test", "192", "+0.", "-.5"},     // node 3
  });
  SV_BotPatchNodesFrom(&rows.table);
  ASSERT_EQ(SV_BotPatchNodeCount(), 3);
  EXPECT_EQ(SV_BotPatchNode(0), 2);
  EXPECT_EQ(SV_BotPatchNode(1), 0);
  EXPECT_EQ(SV_BotPatchNode(2), 3);
  EXPECT_EQ(SV_BotPatchNode(3), -1);
  EXPECT_EQ(SV_BotPatchRowsRejected(), 6);
}

TEST(BotMapCellTest, DecimalCellsAreBounded) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"12", true, 12.0f},        {"-3.5", true, -3.5f},     {"+.25", true, 0.25f},
      {"7.", true, 7.0f},         {"", false, 0.0f},         {"-", false, 0.0f},
      {".", false, 0.0f},         {"1e3", false, 0.0f},      {" 1", false, 0.0f},
      {"nan", false, 0.0f},       {"inf", false, 0.0f},      {"1,5", false, 0.0f},
      {"123456789012345678901234", true, 123456789012345678901234.0f},
      {"1234567890123456789012345", false, 0.0f},
  };
  for (const Case& c : cases) {
    float v = -1.0f;
    EXPECT_EQ(SV_BotParseDecimalCell(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  float v;
  EXPECT_FALSE(SV_BotParseDecimalCell(nullptr, &v));
}

TEST_F(BotMapTest, FlaggedEntitiesFillSixtyFourEntriesAndReuseFreedOnes) {
  GraphData graph(2, 1);
  Use(&graph);
  std::vector<GameEntity*> ents;
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) {
    ents.push_back(At(static_cast<float>(i)));
    ASSERT_TRUE(SV_BotFlagEntity(ents.back())) << i;
  }
  EXPECT_TRUE(SV_BotFlagEntity(ents[3])) << "already listed";
  GameEntity* extra = At(100.0f);
  EXPECT_FALSE(SV_BotFlagEntity(extra)) << "the list is full";
  ents[10]->inUse = false;
  EXPECT_TRUE(SV_BotFlagEntity(extra)) << "an entity no longer in use gives up its entry";
  EXPECT_EQ(SV_BotFlaggedEntities()[10], extra->s.number);
  EXPECT_TRUE(SV_BotUnflagEntity(ents[0]));
  EXPECT_FALSE(SV_BotUnflagEntity(ents[0]));
  EXPECT_EQ(SV_BotFlaggedEntities()[0], BOT_FLAGGED_FREE);
  int listed = 0;
  for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) listed += SV_BotFlaggedEntities()[i] == ents[3]->s.number;
  EXPECT_EQ(listed, 1);
}

TEST_F(BotMapTest, ASentientIsStampedOnlyWhenItMovedMoreThan300Units) {
  GraphData graph(2, 1);
  Use(&graph);
  GameEntity* ent = At(0.0f);
  Sentient* s = Sentient_(ent, 1);
  ASSERT_NE(s, nullptr);
  const int index = Sentient_GetIndex(s);
  G_GetLevel()->time = 1000;
  ent->currentOrigin[0] = 300.0f;
  SV_BotStampSentient(ent);
  EXPECT_EQ(SV_BotGetSentientStamp(index)->time, 0);
  EXPECT_EQ(SV_BotSentientStampAge(s), -1);
  ent->currentOrigin[0] = 301.0f;
  SV_BotStampSentient(ent);
  EXPECT_EQ(SV_BotGetSentientStamp(index)->time, 1000);
  G_GetLevel()->time = 4000;
  ent->currentOrigin[0] = 500.0f;
  SV_BotStampSentient(ent);
  EXPECT_EQ(SV_BotGetSentientStamp(index)->time, 1000);
  EXPECT_EQ(SV_BotSentientStampAge(s), 3000);
  SV_BotFreeMapData();
  EXPECT_EQ(SV_BotGetSentientStamp(index), nullptr);
  EXPECT_EQ(SV_BotSentientStampAge(s), -1);
}

class BotMapArchiveTest : public BotMapTest {
 protected:
  void Write() {
    buffer.assign(1 << 16, 0);
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
    // A raw segment of its own, so that single bytes of it can be changed.
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    dataAt = file.position;
    SV_BotArchiveWrite(&file);
    MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  }
  bool Read(uint64_t length) {
    MemFile_InitForReading(&file, length, buffer.data(), false);
    MemFile_BeginSegmentRead(&file, 1);
    const bool ok = SV_BotArchiveRead(&file);
    MemFile_BeginSegmentRead(&file, -1);
    return ok;
  }
  std::vector<uint8_t> buffer;
  MemFile file{};
  uint64_t dataAt = 0;
};

TEST_F(BotMapArchiveTest, StampsAndFlaggedEntitiesComeBackAndBadCountsAreRefused) {
  GraphData graph(3, 1, 2);
  Use(&graph);
  GameEntity* ent = At(0.0f);
  Sentient* s = Sentient_(ent, 2);
  ASSERT_NE(s, nullptr);
  G_GetLevel()->time = 2500;
  ent->currentOrigin[1] = 400.0f;
  SV_BotStampSentient(ent);
  ASSERT_TRUE(SV_BotFlagEntity(ent));
  Write();
  const uint64_t length = file.size;
  const std::vector<uint8_t> image = buffer;

  SV_BotLevelStart();
  ASSERT_EQ(SV_BotGetSentientStamp(Sentient_GetIndex(s))->time, 0);
  ASSERT_TRUE(Read(length));
  const BotSentientStamp* stamp = SV_BotGetSentientStamp(Sentient_GetIndex(s));
  EXPECT_EQ(stamp->time, 2500);
  EXPECT_FLOAT_EQ(stamp->pos[1], 400.0f);
  EXPECT_EQ(SV_BotFlaggedEntities()[0], ent->s.number);

  // Each count that is not the level's, a flagged number past the entities and a short file
  // are refused and leave the tables as they were.
  const size_t base = dataAt;
  const size_t zonesAt = base + 1 + BOT_SENTIENT_STAMPS * sizeof(BotSentientStamp);
  const size_t flaggedAt = zonesAt + 1 + 2 * 2;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"stamp count", base, 65},
      {"zone count", zonesAt, 3},
      {"flagged count", flaggedAt, 63},
      {"flagged number", flaggedAt + 1 + 4 + 1, 0x08},  // entry 1 becomes 0x8ff
  };
  for (const Case& c : cases) {
    SV_BotLevelStart();
    buffer = image;
    buffer[c.offset] = c.value;
    EXPECT_FALSE(Read(length)) << c.what;
    EXPECT_EQ(SV_BotGetSentientStamp(Sentient_GetIndex(s))->time, 0) << c.what;
    EXPECT_EQ(SV_BotFlaggedEntities()[0], BOT_FLAGGED_FREE) << c.what;
  }
  // A file that ends inside the flagged entities is a corrupted file, and the tables stay.
  SV_BotLevelStart();
  buffer = image;
  std::string text;
  {
    ComErrorJumpPoint jump;
    try {
      Read(length - 8);
    } catch (const ComErrorJump&) {
      text = Com_GetErrorText();
      Com_ResetErrorState();
      if (file.currentSegment >= 0) MemFile_BeginSegmentRead(&file, -1);
    }
  }
  EXPECT_NE(text.find("corrupted"), std::string::npos) << text;
  EXPECT_EQ(SV_BotFlaggedEntities()[0], BOT_FLAGGED_FREE);
}

}  // namespace
