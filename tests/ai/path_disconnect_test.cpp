// Disconnected paths on a small in-memory graph: doors cutting the links their box crosses and
// nesting on one link, the links an entity keeps, the node form and its sets, the pool and set
// limits, and the game-state archive's round trip and refusals.

#include "ai/path/path_disconnect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "ai/path/path_nodes.h"
#include "ai_fixture.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "game/g_archive_fields.h"
#include "game/g_entity.h"
#include "path_graph_fixture.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

using Cut = std::pair<int, int>;

// Runs the path code on a GraphData the test can inspect directly. Path_UseData gets a pointer
// into the graph, so the fixture owns it and keeps it alive until the next Use. Door supplies
// blockers, CutLinks and Links read the resulting link lists, and BeginWrite and Reopen carry an
// archive through one buffer, first written, then read.
class PathDisconnectTest : public SentientLevelTest {
 protected:
  // A failed assertion or a raised error can leave an archive segment open; it is closed here,
  // before the base class takes down what lies beneath.
  void TearDown() override {
    if (writing) MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    if (reading) MemFile_BeginSegmentRead(&in, -1);
    SentientLevelTest::TearDown();
  }
  // Acts as a level start and can be called several times in a test. The new graph replaces the
  // old one, so PathNode and PathLink pointers taken from the earlier graph dangle afterwards. The
  // pool is reset before the data is handed over, and the nodes are spawned before the zone nodes
  // are set up.
  GraphData* Use(std::unique_ptr<GraphData> g) {
    graph = std::move(g);
    Path_InitDisconnectPool();
    Path_UseData("mp_test", &graph->data);
    // One spawn for each node that is not a zone node; the zone nodes lie last in the array and
    // are left to the call below.
    for (uint32_t i = 0; i < graph->data.nodeCount - graph->data.zoneCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    return graph.get();
  }
  // A solid post of radius 10 standing on the ground at (x, y).
  GameEntity* Door(float x, float y, float radius = 10.0f) {
    GameEntity* ent = At(x, y);
    ent->contents = 1;
    // Both boxes are a centre and half sizes, the first relative to the entity and the second in
    // the world. A door at x 96 with radius 10 spans x 86 to 106 and z 0 to 100.
    ent->box = {{0.0f, 0.0f, 50.0f}, {radius, radius, 50.0f}};
    ent->absBounds = {{x, y, 50.0f}, {radius, radius, 50.0f}};
    ent->flags |= GEF_DISCONNECTS_PATHS;
    return ent;
  }
  PathNode* Node(int i) { return &graph->nodes[static_cast<size_t>(i)]; }
  // The links out of the connected part of their lists, as (from, to).
  std::set<Cut> CutLinks() const {
    std::set<Cut> out;
    for (size_t i = 0; i < graph->nodes.size(); i++) {
      const PathNode& n = graph->nodes[i];
      // A node's list keeps its connected links in front, linkCount of them, and the cut ones
      // behind up to totalLinkCount. With 2 links and a linkCount of 1, the link at index 1 is
      // cut.
      for (int k = n.linkCount; k < n.totalLinkCount; k++) out.insert({static_cast<int>(i), n.links[k].nodeNum});
    }
    return out;
  }
  // Every link list's bytes and count, to compare whole states.
  std::vector<uint8_t> Links() const {
    // Comparing raw bytes also catches what CutLinks can't show: the order within a list and each
    // link's disconnectCount, which may be 2 where one cut was expected.
    std::vector<uint8_t> bytes;
    for (const PathNode& n : graph->nodes) {
      const auto* p = reinterpret_cast<const uint8_t*>(n.links);
      bytes.insert(bytes.end(), p, p + n.totalLinkCount * sizeof(PathLink));
      bytes.push_back(static_cast<uint8_t>(n.linkCount));
    }
    return bytes;
  }
  // Each connected part and each disconnected part ascends by nodeNum.
  void ExpectOrdered() const {
    for (const PathNode& n : graph->nodes) {
      for (int k = 1; k < n.totalLinkCount; k++) {
        // This is the border between the two parts, where the order may fall: with links to 0 and
        // 2 and the one to 0 cut, the list reads 2, 0.
        if (k == n.linkCount) continue;
        EXPECT_LE(n.links[k - 1].nodeNum, n.links[k].nodeNum);
      }
    }
  }
  void BeginWrite() {
    // The MemFile works in this buffer, so it must not be resized until the reading is over.
    buffer.assign(1 << 20, 0);
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
    writing = true;
  }
  // Ends the writing segment, then opens the same bytes for reading, limited to the size written.
  // A test calls it once for each BeginWrite.
  GameStateArchive* Reopen() {
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    writing = false;
    MemFile_InitForReading(&in, out.size, buffer.data(), false);
    MemFile_BeginSegmentRead(&in, 0);
    reading = true;
    archive.file = &in;
    return &archive;
  }

  std::unique_ptr<GraphData> graph;
  std::vector<uint8_t> buffer;
  MemFile out{};
  MemFile in{};
  GameStateArchive archive{};
  // These two tell TearDown which segment is still open; a test that closes one by hand must clear
  // its flag.
  bool writing = false;
  bool reading = false;
};

TEST_F(PathDisconnectTest, ADoorCutsTheLinksItsBoxCrossesOnceAndGivesThemBack) {
  // The nodes stand at x 0, 64, 128, 192 and 256, so a door over 86 to 106 meets only the stretch
  // between nodes 1 and 2, with one link each way and hence two records.
  Use(std::make_unique<GraphData>(5, 1));
  const std::vector<uint8_t> before = Links();
  GameEntity* door = Door(96.0f, 0.0f);
  Path_DisconnectPaths(door);
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 2}, {2, 1}}));
  EXPECT_EQ(door->flags & GEF_PATHS_CONNECTED, 0u);
  ExpectOrdered();
  const std::vector<uint8_t> once = Links();
  // If the door's earlier cut weren't undone first, each link's disconnectCount would be 2 and the
  // bytes would differ.
  Path_DisconnectPaths(door);
  EXPECT_EQ(Links(), once) << "the second time reconnects first";
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 2u);
  Path_ConnectPaths(door);
  EXPECT_EQ(Links(), before) << "the order and the counts come back exactly";
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 0u);
  EXPECT_EQ(Path_EntityDisconnectRing(door), 0);
  EXPECT_NE(door->flags & GEF_PATHS_CONNECTED, 0u);
}

TEST_F(PathDisconnectTest, TwoDoorsOnOneLinkReconnectItOnlyWhenBothConnect) {
  GraphData* g = Use(std::make_unique<GraphData>(4, 1));
  GameEntity* a = Door(96.0f, 0.0f);
  GameEntity* b = Door(100.0f, 0.0f);
  Path_DisconnectPaths(a);
  Path_DisconnectPaths(b);
  EXPECT_EQ(g->Link(1, 2)->disconnectCount, 2);
  // Tries both orders of connecting. Each round cuts with both doors again; in the first they
  // already hold their cuts, and since a repeated cut replaces the door's own, the count is still
  // 2 and two connects bring it to 0.
  for (GameEntity* first : {a, b}) {
    Path_DisconnectPaths(a);
    Path_DisconnectPaths(b);
    Path_ConnectPaths(first);
    EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 2}, {2, 1}})) << "one door still stands";
    Path_ConnectPaths(first == a ? b : a);
    EXPECT_TRUE(CutLinks().empty());
    EXPECT_EQ(g->Link(2, 1)->disconnectCount, 0);
  }
}

TEST_F(PathDisconnectTest, ARemovedDoorNoLongerBlocksItsLinks) {
  Use(std::make_unique<GraphData>(4, 1));
  const std::vector<uint8_t> before = Links();
  GameEntity* door = Door(96.0f, 0.0f);
  Path_DisconnectPaths(door);
  ASSERT_FALSE(CutLinks().empty());
  // There is no Path_ConnectPaths call here: releasing the entity must give back its links and
  // records by itself.
  G_ReleaseEntity(door);
  EXPECT_EQ(Links(), before);
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 0u);
}

TEST_F(PathDisconnectTest, ALevelStartForgetsTheCutsTheLastLevelLeft) {
  GraphData* g = Use(std::make_unique<GraphData>(4, 1));
  const std::vector<uint8_t> before = Links();
  Path_DisconnectPaths(Door(96.0f, 0.0f));
  ASSERT_FALSE(CutLinks().empty());
  // The links lie in zone memory and the level ends without the door connecting again.
  Path_InitDisconnectPool();
  // The same graph is handed over again, still carrying the cuts, so the restart has to restore
  // order and counts in place.
  Path_UseData("mp_test", &g->data);
  EXPECT_EQ(Links(), before);
}

TEST_F(PathDisconnectTest, LinksTheEntityKeeps) {
  // setUp runs once the door exists and before it cuts, since one case needs the door's entity
  // number.
  struct Case {
    const char* what;
    void (*setUp)(GraphData* g, GameEntity* door);
    std::set<Cut> cut;
  };
  const Case cases[] = {
      {"a plain pair", [](GraphData*, GameEntity*) {}, {{1, 2}, {2, 1}}},
      {"a flagged node targeting the other",
       [](GraphData* g, GameEntity*) {
         g->nodes[1].spawnflags |= PNF_KEEP_TRAVERSE_LINK;
         // Both fields get the same string handle, which is what makes them match. Only node 1
         // targets node 2, yet the links in both directions are kept.
         g->nodes[1].target = g->nodes[2].targetname = SL_GetString("ledge", 0);
       },
       {}},
      {"the flag on the targeted node",
       [](GraphData* g, GameEntity*) {
         g->nodes[2].spawnflags |= PNF_KEEP_TRAVERSE_LINK;
         g->nodes[1].target = g->nodes[2].targetname = SL_GetString("ledge", 0);
       },
       {}},
      {"a target without the flag",
       [](GraphData* g, GameEntity*) { g->nodes[1].target = g->nodes[2].targetname = SL_GetString("ledge", 0); },
       {{1, 2}, {2, 1}}},
      {"the flag without a matching target",
       [](GraphData* g, GameEntity*) {
         g->nodes[1].spawnflags |= PNF_KEEP_TRAVERSE_LINK;
         g->nodes[1].target = SL_GetString("ledge", 0);
       },
       {{1, 2}, {2, 1}}},
      {"a node riding the door", [](GraphData* g, GameEntity* door) { g->nodes[2].parent = door->s.number; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new graph for each case, because setUp changes flags, targets and parents on the nodes.
    Use(std::make_unique<GraphData>(4, 1));
    GameEntity* door = Door(96.0f, 0.0f);
    c.setUp(graph.get(), door);
    Path_DisconnectPaths(door);
    EXPECT_EQ(CutLinks(), c.cut);
    // The door connects and goes before the next case, so that it holds no cuts when the graph is
    // replaced.
    Path_ConnectPaths(door);
    G_ReleaseEntity(door);
  }
}

TEST_F(PathDisconnectTest, NodeFormCutsIncomingLinksFromNearbyOrOneNeighbour) {
  GraphData* g = Use(std::make_unique<GraphData>(3, 3));
  const std::vector<uint8_t> before = Links();
  // Node 4 is the centre of the grid: its four neighbours link into it.
  Path_DisconnectNode(Node(4));
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 4}, {3, 4}, {5, 4}, {7, 4}})) << "links out of the node stay";
  // The cut was made for the node as a whole, so asking for the pair finds nothing and must leave
  // the links alone.
  EXPECT_FALSE(Path_ConnectNodePair(Node(4), Node(1))) << "no set of that pair";
  EXPECT_TRUE(Path_ConnectNode(Node(4)));
  EXPECT_EQ(Links(), before);
  EXPECT_FALSE(Path_ConnectNode(Node(4))) << "reconnecting twice changes nothing";

  // The first argument is the node linked into and the second the neighbour linked from, so this
  // cuts 1 to 4 and not 4 to 1.
  Path_DisconnectNodeLinks(Node(4), Node(1));
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 4}}));
  EXPECT_FALSE(Path_ConnectNode(Node(4))) << "the pair's set is not the node's";
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 4}}));
  // A later cut of every link into the node keeps its own set: connecting the node leaves
  // the pair cut, connecting the pair leaves the rest.
  Path_DisconnectNode(Node(4));
  // The pair's set and the node's set each count once on this link, while the links from 3, 5 and
  // 7 are at 1. Connecting the node therefore frees those three and leaves this one at 1.
  EXPECT_EQ(g->Link(1, 4)->disconnectCount, 2);
  EXPECT_TRUE(Path_ConnectNode(Node(4)));
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{1, 4}}));
  EXPECT_TRUE(Path_ConnectNodePair(Node(4), Node(1)));
  EXPECT_EQ(Links(), before);
  EXPECT_EQ(Path_DisconnectSetCount(), 0u);
}

TEST_F(PathDisconnectTest, AnEndNodesIncomingLinksAreCutFromFarther) {
  const struct {
    uint16_t type;
    float distance;
    bool cut;
  } cases[] = {
      {NODE_NEGOTIATION_END, 700.0f, true},  {NODE_NEGOTIATION_END_3D, 700.0f, true},
      {NODE_NEGOTIATION_END, 800.0f, false}, {NODE_PATHNODE, 700.0f, false},
      {NODE_PATHNODE, 200.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.distance);
    auto g = std::make_unique<GraphData>(2, 1);
    g->nodes[0].type = c.type;
    // Only the origin moves; the link still carries the 64 it was built with. The outcome thus
    // follows the nodes' positions and the type: an end node's reach lies between 700 and 800, a
    // plain node's between 200 and 700.
    g->nodes[1].origin[0] = c.distance;
    Use(std::move(g));
    Path_DisconnectNode(Node(0));
    EXPECT_EQ(CutLinks().count({1, 0}), c.cut ? 1u : 0u);
    // Together with the line above this shows that the link out of node 0 stays connected.
    EXPECT_EQ(CutLinks().size(), c.cut ? 1u : 0u);
    Path_ConnectAllSets();
    EXPECT_TRUE(CutLinks().empty());
  }
}

TEST_F(PathDisconnectTest, TheRecordPoolAndTheSetArrayEndInADropError) {
  // A post over a 64 by 64 grid crosses every link: more than the pool holds.
  Use(std::make_unique<GraphData>(64, 64));
  // The grid runs from 0 to 4032 on both axes, so 2016 is its middle and half sizes of 3000 reach
  // past every edge. It has 2 * 2 * 63 * 64 = 16128 links.
  GameEntity* wall = Door(2016.0f, 2016.0f);
  wall->box = {{0.0f, 0.0f, 0.0f}, {3000.0f, 3000.0f, 3000.0f}};
  wall->absBounds = {{2016.0f, 2016.0f, 0.0f}, {3000.0f, 3000.0f, 3000.0f}};
  Q7_EXPECT_COM_ERROR(Path_DisconnectPaths(wall), ERR_DROP, "\x1fMax number of disconnected paths exceeded");
  // One less than the array's size, as index 0 is not handed out: an entity whose ring is 0 holds
  // no records.
  EXPECT_EQ(Path_DisconnectRecordsInUse(), PATH_DISCONNECT_RECORDS - 1);
  // The error comes partway through the cut, so the records taken until then must already hang on
  // the wall's ring for this to find them.
  Path_ConnectPaths(wall);
  EXPECT_TRUE(CutLinks().empty()) << "every record taken reconnects";

  Use(std::make_unique<GraphData>(600, 1));
  // Each call cuts the one link from node i + 1 into node i, which takes one set and one record,
  // so the two totals below are equal.
  for (int i = 0; i < static_cast<int>(PATH_DISCONNECT_SETS); i++) Path_DisconnectNodeLinks(Node(i), Node(i + 1));
  EXPECT_EQ(Path_DisconnectSetCount(), PATH_DISCONNECT_SETS);
  Q7_EXPECT_COM_ERROR(Path_DisconnectNodeLinks(Node(520), Node(521)), ERR_DROP, "disconnected path sets exceeded");
  EXPECT_EQ(Path_DisconnectRecordsInUse(), PATH_DISCONNECT_SETS) << "the refused set took no record";
  // The refusal has to come before the link is touched; otherwise a cut would remain that no set
  // could undo.
  EXPECT_EQ(graph->Link(521, 520)->disconnectCount, 0);
  Path_ConnectAllSets();
  EXPECT_TRUE(CutLinks().empty());
}

TEST_F(PathDisconnectTest, AFullLinkCountIsNotWrapped) {
  GraphData* g = Use(std::make_unique<GraphData>(3, 1));
  // As if cut 254 times before: the next cut reaches the limit, the one after stops at it.
  g->Link(1, 0)->disconnectCount = 254;
  Path_DisconnectNodeLinks(Node(0), Node(1));
  EXPECT_EQ(g->Link(1, 0)->disconnectCount, 255);
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 1u);
  // The door spans x 22 to 42 and crosses both links between nodes 0 and 1, one of them already at
  // the limit.
  GameEntity* door = Door(32.0f, 0.0f);
  Path_DisconnectPaths(door);
  EXPECT_EQ(g->Link(1, 0)->disconnectCount, 255) << "no wrap to 0";
  EXPECT_EQ(g->Link(0, 1)->disconnectCount, 1);
  // A cut that doesn't raise the count takes no record, so a later connect won't lower the count
  // for it.
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 2u) << "the door holds a record for 0 to 1 alone";
}

TEST_F(PathDisconnectTest, TheArchiveBringsBackRecordsSetsRingsAndLinkOrder) {
  Use(std::make_unique<GraphData>(4, 4));
  GameEntity* doorA = Door(96.0f, 0.0f);
  GameEntity* doorB = Door(96.0f, 0.0f);
  // The cuts of doors and nodes alternate so that their records mix in the pool: 2 for doorA, 4
  // for the links into node 5, 2 for doorB and 1 for the pair, 9 in all.
  Path_DisconnectPaths(doorA);
  Path_DisconnectNodeLinks(Node(5), nullptr);
  Path_DisconnectPaths(doorB);
  Path_DisconnectNodeLinks(Node(10), Node(9));
  Path_ConnectPaths(doorA);  // a hole in the pool: the restored indices must not close it
  Path_DisconnectPaths(doorA);
  const std::vector<uint8_t> links = Links();
  std::vector<DisconnectSet> sets;
  for (uint32_t i = 0; i < Path_DisconnectSetCount(); i++) sets.push_back(*Path_GetDisconnectSet(i));
  const uint16_t ringA = Path_EntityDisconnectRing(doorA), ringB = Path_EntityDisconnectRing(doorB);
  // The records in use, by index, walked along their rings.
  std::vector<std::pair<uint16_t, DisconnectRecord>> used;
  std::vector<uint16_t> firsts = {ringA, ringB};
  for (const DisconnectSet& set : sets) firsts.push_back(set.first);
  // Each ring is followed by next until it is back at its first record, so a ring of one is
  // visited once. Every owner here holds at least one record, so no walk starts from index 0.
  for (uint16_t first : firsts) {
    uint16_t i = first;
    do {
      used.push_back({i, *Path_GetDisconnectRecord(i)});
      i = Path_GetDisconnectRecord(i)->next;
    } while (i != first);
  }
  // Equal totals show that the rings account for every record taken from the pool.
  ASSERT_EQ(used.size(), Path_DisconnectRecordsInUse());

  BeginWrite();
  Path_WriteDisconnectionSets(&out);
  Path_WriteEntityRings(&out);
  GameStateArchive* file = Reopen();
  // The new host: the same map loaded again, nothing cut.
  Use(std::make_unique<GraphData>(4, 4));
  // Reading follows the order of writing, sets first and then the entities' rings, since both lie
  // in one segment. The doors themselves live on; only the path state was reset.
  Path_ReadDisconnectionSets(file);
  Path_ReadEntityRings(file);
  // The links compared now belong to the newly built graph, so the match comes from the archive
  // alone.
  EXPECT_EQ(Links(), links);
  EXPECT_EQ(Path_EntityDisconnectRing(doorA), ringA);
  EXPECT_EQ(Path_EntityDisconnectRing(doorB), ringB);
  ASSERT_EQ(Path_DisconnectSetCount(), sets.size());
  for (size_t i = 0; i < sets.size(); i++) {
    // The sets must return at the same positions and the records at the same indices, because
    // rings refer to records by index.
    EXPECT_EQ(std::memcmp(Path_GetDisconnectSet(static_cast<uint32_t>(i)), &sets[i], sizeof(DisconnectSet)), 0) << i;
  }
  EXPECT_EQ(Path_DisconnectRecordsInUse(), used.size());
  for (const auto& [index, record] : used) {
    EXPECT_EQ(std::memcmp(Path_GetDisconnectRecord(index), &record, sizeof(DisconnectRecord)), 0) << "record " << index;
  }
  // Undoing works on the restored state as on the old.
  Path_ConnectPaths(doorA);
  Path_ConnectPaths(doorB);
  Path_ConnectAllSets();
  EXPECT_TRUE(CutLinks().empty());
  EXPECT_EQ(Path_DisconnectRecordsInUse(), 0u);
}

TEST_F(PathDisconnectTest, ABadArchiveIsRefused) {
  struct Case {
    const char* what;
    // The image: a set count, then each set {nodeA, nodeB, first} and its records.
    std::vector<uint16_t> words;
  };
  // Nodes run from 0 to 15, so 40 is past the level, and node 15 links only to 11 and 14. A record
  // is four words: the node linked from, the node linked to, the previous index and the next
  // index.
  const Case cases[] = {
      {"too many sets", {513}},
      {"a node past the level", {1, 40, 65535, 1, 40, 4, 1, 1}},
      {"a neighbour past the level", {1, 4, 40, 1, 1, 4, 1, 1}},
      {"a link the node lacks", {1, 4, 65535, 1, 15, 4, 1, 1}},
      {"record 0", {1, 4, 65535, 0, 0, 4, 0, 0}},
      {"a record index past the pool", {1, 4, 65535, 9000, 0, 4, 9000, 9000}},
      {"a ring through a record twice", {1, 4, 65535, 1, 0, 4, 2, 2, 8, 4, 1, 2}},
      {"a ring whose prev links do not close", {1, 4, 65535, 1, 0, 4, 1, 2, 8, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh graph and pool, so whatever a refused read had already done
    // can't affect the next one.
    Use(std::make_unique<GraphData>(4, 4));
    BeginWrite();
    MemFile_WriteData(&out, c.words.size() * 2, c.words.data());
    GameStateArchive* file = Reopen();
    Q7_EXPECT_COM_ERROR(Path_ReadDisconnectionSets(file), ERR_DROP, "");
    // The error leaves the reading segment open. It is closed here and the flag cleared, so the
    // next case can begin writing and TearDown doesn't close it a second time.
    MemFile_BeginSegmentRead(&in, -1);
    reading = false;
  }
  // The good form of the last: node 0's link into 4 and node 8's, one ring of two.
  Use(std::make_unique<GraphData>(4, 4));
  BeginWrite();
  // One set for node 4 starts at record 1, the link from 0, whose previous and next are both 2;
  // record 2, the link from 8, points back to 1 both ways, which closes the ring.
  const uint16_t good[] = {1, 4, 65535, 1, 0, 4, 2, 2, 8, 4, 1, 1};
  MemFile_WriteData(&out, sizeof(good), good);
  Path_ReadDisconnectionSets(Reopen());
  EXPECT_EQ(CutLinks(), (std::set<Cut>{{0, 4}, {8, 4}}));
}

}  // namespace
