// Bots' node queries on small grids with hand-set exposure tables: the best-k selection and the
// weighted picks, the parsing of a query from script arguments, what the purposes reject and
// score, and the random wander node on a 4096-node room grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_node_criteria.h"
#include "ai/bot/bot_node_query.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "path_graph_fixture.h"
#include "path_node_results.h"
#include "script/scr_class.h"
#include "script/scr_variable.h"
#include "server/server.h"

using namespace gsc_test;

namespace {

constexpr uint32_t kExposureStride = 33;
constexpr int kStand = 0, kCrouch = 1, kProne = 2, kVis = 3;  // exposure layers
constexpr int kSectorPlusX = 4;                               // yaw 0

struct Parsed {
  bool raised = false;
  bool ok = false;
  BotNodeQuery query{};
};

class BotNodeQueryTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  void TearDown() override {
    Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
  }

 public:
  // A grid of nodes 64 apart with an exposure row of 33 bytes a node and the two bit layers
  // (the first one the sky bits), all zero; zone nodes after the walkable ones.
  void UseGrid(int width, int height, uint32_t zones = 0) {
    grid_ = std::make_unique<GraphData>(width, height, zones);
    GraphData& g = *grid_;
    const size_t n = g.nodes.size();
    exposure_.assign(n * kExposureStride + (((n + 7) >> 2) & ~size_t{1}), 0);
    g.data.exposure = exposure_.data();
    g.data.exposureBytes = static_cast<int32_t>(exposure_.size());
    if (zones) {
      zoneOf_.assign(n, 0);
      for (size_t i = 0; i < n; i++)
        zoneOf_[i] = static_cast<uint8_t>(i < n - zones ? (i % static_cast<size_t>(width)) % zones : i - (n - zones));
      g.data.nodeZone = zoneOf_.data();
      g.data.nodeZoneBytes = static_cast<int32_t>(zoneOf_.size());
      g.leafIndices.resize(n - zones);
      g.leaf.list.count = static_cast<int32_t>(n - zones);
    }
    Path_InitDisconnectPool();
    Path_UseData("mp_test", &g.data);
    for (size_t i = 0; i < n - zones; i++) Path_SpawnNode();
    Path_InitZoneNodes();
  }
  PathNode& N(int i) { return grid_->nodes[static_cast<size_t>(i)]; }
  uint8_t& E(int node, int layer, int sector) {
    return exposure_[static_cast<size_t>(node) * kExposureStride + static_cast<size_t>(layer * 8 + sector)];
  }
  uint8_t& Extra(int node) { return exposure_[static_cast<size_t>(node) * kExposureStride + 32]; }
  void Sky(int node) {
    const size_t bits = grid_->nodes.size() * kExposureStride;
    exposure_[bits + static_cast<size_t>(node >> 3)] |= static_cast<uint8_t>(1u << (node & 7));
  }

 protected:
  std::vector<BotScoredNode> All() const {
    std::vector<BotScoredNode> t;
    for (size_t i = 0; i < grid_->nodes.size() - grid_->data.zoneCount; i++) t.push_back({static_cast<int32_t>(i), -1});
    return t;
  }
  static BotNodeQuery Query(int32_t purpose, uint32_t flags = 0) {
    BotNodeQuery q;
    SV_BotNodeQueryInit(nullptr, &q, purpose);
    q.flags = flags;
    return q;
  }
  std::vector<int32_t> Scores(BotNodeQuery q) {
    std::vector<BotScoredNode> t = All();
    SV_BotScoreNodes(t.data(), static_cast<int>(t.size()), &q);
    std::vector<int32_t> out;
    for (const BotScoredNode& e : t) out.push_back(e.score);
    return out;
  }
  // The query parsed from the arguments as a script method would hand them over.
  static Parsed Parse(const std::vector<Arg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    ScriptVmState& vm = g_scrVm;
    vm.outCount = static_cast<uint32_t>(args.size());
    vm.inCount = 0;
    Parsed p;
    try {
      RunningScript script;
      p.ok = SV_BotParseNodeQuery(nullptr, 0, &p.query);
    } catch (const ScriptErrorJump&) {
      p.raised = true;
    }
    if (vm.outCount) Scr_ClearOutParams();
    return p;
  }
  static int ReadArray(const std::vector<Arg>& items, std::vector<BotScoredNode>* table, bool* raised) {
    A(items)();
    ScriptVmState& vm = g_scrVm;
    vm.outCount = 1;
    vm.inCount = 0;
    int n = 0;
    *raised = false;
    try {
      RunningScript script;
      n = SV_BotReadNodeArray(table->data(), 0);
    } catch (const ScriptErrorJump&) {
      *raised = true;
    }
    if (vm.outCount) Scr_ClearOutParams();
    return n;
  }

  std::unique_ptr<GraphData> grid_;
  std::vector<uint8_t> exposure_;
  std::vector<uint8_t> zoneOf_;
};

std::vector<BotScoredNode> Ascending(int n) {
  std::vector<BotScoredNode> t;
  for (int i = 0; i < n; i++) t.push_back({i, i + 1});
  return t;
}

// ---- selection and picks ----

TEST(BotNodeSelectTest, AThirdOrFewerAreSelectedWithoutSortingTheRest) {
  struct Case {
    int keep;
    bool wholeSorted;
  } cases[] = {{1, false}, {3, false}, {4, true}, {9, true}};
  for (const Case& c : cases) {
    std::vector<BotScoredNode> t = Ascending(9);
    SV_BotSelectBestNodes(t.data(), 9, c.keep);
    for (int i = 0; i < c.keep; i++)
      EXPECT_EQ(t[static_cast<size_t>(i)].score, 9 - i) << "keep " << c.keep << " entry " << i;
    EXPECT_EQ(std::is_sorted(t.begin(), t.end(), SV_BotNodeScoreGreater), c.wholeSorted) << "keep " << c.keep;
    std::vector<int> nodes;
    for (const BotScoredNode& e : t) nodes.push_back(e.node);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "no entry lost, keep " << c.keep;
  }
}

// Entry i of n is picked with probability (2(n - i) - 1) / n^2: one always, of two the front one
// three times in four, and of 512 the front half three times in four (a single 15-bit draw
// could never reach the first 330).
TEST(BotNodeSelectTest, WeightedPicksFavourTheFront) {
  G_SeedRandom(12345);
  struct Case {
    int candidates;
    int front;  // entries counted as the front
    double share;
  } cases[] = {{1, 1, 1.0}, {2, 1, 0.75}, {512, 256, 0.75}, {512, 64, 1.0 - (448.0 * 448.0) / (512.0 * 512.0)}};
  for (const Case& c : cases) {
    constexpr int kDraws = 20000;
    int front = 0;
    for (int d = 0; d < kDraws; d++) {
      std::vector<BotScoredNode> t = Ascending(c.candidates);
      int32_t out = -1;
      SV_BotPickWeightedDistinct(t.data(), c.candidates, 1, &out);
      ASSERT_GE(out, 0);
      if (out < c.front) front++;
    }
    EXPECT_NEAR(static_cast<double>(front) / kDraws, c.share, 0.02) << c.candidates << " candidates";
  }
}

TEST(BotNodeSelectTest, DistinctPicksLeaveTheTable) {
  G_SeedRandom(7);
  std::vector<BotScoredNode> t = Ascending(6);
  int32_t out[6] = {-1, -1, -1, -1, -1, -1};
  SV_BotPickWeightedDistinct(t.data(), 6, 6, out);
  std::vector<int32_t> picked(out, out + 6);
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

// "node_traffic" scores a node by its extra exposure byte: the byte sets the scores here.
TEST_F(BotNodeQueryTest, OnlyEntriesScoredAboveZeroArePicked) {
  UseGrid(9, 1);
  BotNodeQuery q = Query(BOT_NODE_TRAFFIC);
  std::vector<BotScoredNode> t = All();
  int32_t out[9];
  EXPECT_EQ(SV_BotPickNodes(nullptr, t.data(), 9, 3, &q, 1, out), 0) << "every entry scores 0";
  EXPECT_EQ(SV_BotPickNodes(nullptr, t.data(), 9, 3, &q, 3, out), 0);

  Extra(4) = 255;
  Extra(6) = 51;
  t = All();
  const int picked = SV_BotPickNodes(nullptr, t.data(), 9, 3, &q, 3, out);
  ASSERT_EQ(picked, 2) << "the third kept entry scores 0";
  EXPECT_EQ(std::vector<int32_t>(out, out + 2) == (std::vector<int32_t>{4, 6}) ||
                std::vector<int32_t>(out, out + 2) == (std::vector<int32_t>{6, 4}),
            true);

  t = All();
  int32_t sorted[9];
  ASSERT_EQ(SV_BotScoreAndSortNodes(nullptr, t.data(), 9, &q, sorted), 9);
  EXPECT_EQ(sorted[0], 4);
  EXPECT_EQ(sorted[1], 6);
  EXPECT_EQ(t[0].score, 100);
  EXPECT_EQ(t[1].score, 20);
  EXPECT_EQ(t[2].score, 0);
}

// ---- parsing ----

TEST_F(BotNodeQueryTest, QueriesParseFromScriptArguments) {
  UseGrid(3, 1);
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool ok;
    int32_t purpose;
    uint32_t flags;
    float point1x;
  } cases[] = {
      {"capture without points", {S("node_capture")}, true, BOT_NODE_CAPTURE, 0, 0},
      {"capture, points undefined",
       {S("node_capture"), U(), U(), S("lenient")},
       true,
       BOT_NODE_CAPTURE,
       BOT_NQ_LENIENT,
       0},
      {"capture with a point",
       {S("node_capture"), V(5, 0, 0), S("strict_los")},
       true,
       BOT_NODE_CAPTURE,
       BOT_NQ_STRICT_LOS,
       5},
      {"protect without its point", {S("node_protect")}, false, 0, 0, 0},
      {"protect with a word for its point", {S("node_protect"), S("lenient")}, false, 0, 0, 0},
      {"protect", {S("node_protect"), V(7, 0, 0)}, true, BOT_NODE_PROTECT, 0, 7},
      {"flags in an array",
       {S("node_hide"), A({S("ignore_occupancy"), S("allow_traversals")})},
       true,
       BOT_NODE_HIDE,
       BOT_NQ_IGNORE_OCCUPANCY | BOT_NQ_ALLOW_TRAVERSALS,
       0},
      {"an array with a number", {S("node_hide"), A({S("lenient"), I(3)})}, false, 0, 0, 0},
      {"both sky flags", {S("node_hide"), S("ignore_sky"), S("ignore_no_sky")}, false, 0, 0, 0},
      {"an unknown flag", {S("node_hide"), S("lenientish")}, false, 0, 0, 0},
      {"a number for a flag", {S("node_hide"), I(1)}, false, 0, 0, 0},
      {"none", {S("none")}, false, 0, 0, 0},
      {"an unknown purpose", {S("node_nap")}, false, 0, 0, 0},
      {"exposure with a stance", {S("node_exposure_vis"), V(1, 0, 0), S("crouch")}, true, BOT_NODE_EXPOSURE_VIS, 0, 1},
      {"exposure with another word", {S("node_exposure_vis"), V(1, 0, 0), S("sit")}, false, 0, 0, 0},
      {"trap without its second node", {S("node_trap"), Node(1)}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.ok, c.ok) << c.what;
    EXPECT_EQ(p.raised, !c.ok) << c.what;
    if (!c.ok || !p.ok) continue;
    EXPECT_EQ(p.query.purpose, c.purpose) << c.what;
    EXPECT_EQ(p.query.flags, c.flags) << c.what;
    EXPECT_EQ(p.query.point1[0], c.point1x) << c.what;
  }
  const Parsed trap = Parse({S("node_trap"), Node(1), Node(2)});
  ASSERT_TRUE(trap.ok);
  EXPECT_EQ(trap.query.arg1, 1);
  EXPECT_EQ(trap.query.arg2, 2);
  const Parsed vis = Parse({S("node_exposure_vis"), V(1, 0, 0), S("prone")});
  ASSERT_TRUE(vis.ok);
  EXPECT_EQ(vis.query.arg1, 4);
}

TEST_F(BotNodeQueryTest, NodeArraysAreCheckedEntryByEntry) {
  UseGrid(3, 1);
  std::vector<BotScoredNode> table(BOT_NODE_TABLE_MAX);
  bool raised = false;
  EXPECT_EQ(ReadArray({Node(2), Node(0)}, &table, &raised), 2);
  EXPECT_FALSE(raised);
  EXPECT_EQ(table[0].node, 2);
  EXPECT_EQ(table[1].node, 0);
  struct Case {
    const char* what;
    std::vector<Arg> items;
  } bad[] = {
      {"empty", {}},
      {"a node past the count", {Node(1), Node(3)}},
      {"a number", {Node(1), I(1)}},
      {"too many", std::vector<Arg>(BOT_NODE_TABLE_MAX + 1, Node(0))},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(ReadArray(c.items, &table, &raised), 0) << c.what;
    EXPECT_TRUE(raised) << c.what;
  }
  EXPECT_EQ(ReadArray(std::vector<Arg>(BOT_NODE_TABLE_MAX, Node(1)), &table, &raised), BOT_NODE_TABLE_MAX);
  EXPECT_FALSE(raised);
}

// ---- purposes and criteria ----

// A point 5000 units off has no node: the purposes that need the point's node reject all.
TEST_F(BotNodeQueryTest, PurposesOfAPointRejectEveryNodeWhenThePointHasNoNode) {
  UseGrid(4, 4);
  for (int i = 0; i < 16; i++)
    E(i, kStand, kSectorPlusX) = E(i, kCrouch, kSectorPlusX) = E(i, kProne, kSectorPlusX) = 100;
  for (int32_t purpose : {BOT_NODE_CAPTURE, BOT_NODE_PROTECT, BOT_NODE_GRENADE_FROM, BOT_NODE_GRENADE_TARGET,
                          BOT_NODE_AMBUSH, BOT_NODE_SENTRY}) {
    BotNodeQuery q = Query(purpose);
    q.point1[0] = 5000.0f;
    for (int32_t s : Scores(q)) EXPECT_EQ(s, 0) << "purpose " << purpose;
  }
  // Without its points, capture scores every node by its own qualities.
  for (int32_t s : Scores(Query(BOT_NODE_CAPTURE))) EXPECT_GT(s, 0);
}

// Ahead (+x) a camp node sees as far as the vis layer lets it and has crouch cover; behind it
// the prone layer is open. Lenient takes less of both, a node without back cover and a node in
// use.
TEST_F(BotNodeQueryTest, LenientCampingAcceptsLessExposureAhead) {
  struct Case {
    uint8_t visAhead;     // X = 2 x round(v / 255 x 100)
    uint8_t crouchAhead;  // V = round(c / 30 x 100)
    uint8_t proneBehind;  // 0: back cover, B > 0
    bool claimed;
    bool strict;
    bool lenient;
  } cases[] = {
      {26, 15, 0, false, true, true},    // X 20, V 50
      {23, 15, 0, false, false, true},   // X 18: below the strict floor
      {26, 14, 0, false, false, true},   // V 47
      {10, 6, 0, false, false, true},    // X 8, V 20: the lenient floors
      {8, 6, 0, false, false, false},    // X 6
      {10, 5, 0, false, false, false},   // V 17
      {26, 15, 20, false, false, true},  // no back cover
      {26, 15, 0, true, false, true},    // in use
  };
  UseGrid(2, 1);
  const float ahead[3] = {1, 0, 0};
  for (const Case& c : cases) {
    std::fill(exposure_.begin(), exposure_.end(), 0);
    E(0, kVis, kSectorPlusX) = c.visAhead;
    E(0, kCrouch, kSectorPlusX) = c.crouchAhead;
    for (int s : {6, 7, 0, 1, 2}) E(0, kProne, s) = c.proneBehind;
    N(0).claimedUntil = c.claimed ? PATH_CLAIM_HELD : 0;
    for (bool lenient : {false, true}) {
      BotNodeQuery q = Query(BOT_NODE_CAMP, lenient ? BOT_NQ_LENIENT : 0);
      std::copy(ahead, ahead + 3, q.point1);
      const uint32_t score = SV_BotNodePurposeRow(BOT_NODE_CAMP)->scorer(0, &q);
      EXPECT_EQ(score > 0, lenient ? c.lenient : c.strict)
          << "vis " << int{c.visAhead} << " crouch " << int{c.crouchAhead} << " prone " << int{c.proneBehind}
          << (c.claimed ? " claimed" : "") << (lenient ? " lenient" : " strict");
    }
  }
}

TEST_F(BotNodeQueryTest, ExposureVisibilityScoresOnlyNoneOrAll) {
  UseGrid(8, 1);
  // Node i at x = 64i sees 100i units toward -x standing (yaw 180, sector 0); the point at
  // x = -144 lies 64i + 144 away: nodes 4 and on reach it.
  for (int i = 0; i < 8; i++) E(i, kStand, 0) = static_cast<uint8_t>(i);
  BotNodeQuery q = Query(BOT_NODE_EXPOSURE_VIS);
  q.point1[0] = -144.0f;
  q.arg1 = 1;
  EXPECT_EQ(Scores(q), (std::vector<int32_t>{0, 0, 0, 0, 100, 100, 100, 100}));
  q.arg1 = 2;
  EXPECT_EQ(Scores(q), std::vector<int32_t>(8, 0)) << "the crouch layer is closed";
}

TEST_F(BotNodeQueryTest, AvoidingAerialEnemiesWithoutAnyAddsNothing) {
  UseGrid(3, 3);
  Sky(4);
  BotNodeQuery q = Query(BOT_NODE_CAPTURE, BOT_NQ_AVOID_AERIAL_ENEMIES);
  q.arg2 = q.enemy2 = 5;
  std::vector<BotScoredNode> t = All();
  SV_BotScoreNodes(t.data(), static_cast<int>(t.size()), &q);
  EXPECT_EQ(q.arg2, BOT_NODE_ENTITY_NONE);
  EXPECT_EQ(q.enemy2, BOT_NODE_ENTITY_NONE);
  EXPECT_EQ(Scores(Query(BOT_NODE_CAPTURE, BOT_NQ_AVOID_AERIAL_ENEMIES)), Scores(Query(BOT_NODE_CAPTURE)));
}

TEST_F(BotNodeQueryTest, CriteriaStayInTheirRanges) {
  UseGrid(4, 1);
  const float ahead[3] = {1, 0, 0};
  // Prone back cover: the largest prone exposure behind, 0..10.
  struct Prone {
    uint8_t behind;
    float score;
  } prone[] = {{0, 10}, {4, 6}, {10, 0}, {200, 0}};
  for (const Prone& c : prone) {
    for (int s : {6, 7, 0, 1, 2}) E(0, kProne, s) = c.behind;
    EXPECT_EQ(SV_BotNodeScoreProneBack(&N(0), ahead), c.score) << int{c.behind};
  }
  // Distance band 100..200 from node 0: 100 inside, small just outside.
  struct Band {
    float x;
    float score;
  } band[] = {{100, 100}, {150, 100}, {200, 100}, {99, 1}, {50, 50}, {202, 1}, {0, 100}};
  for (const Band& c : band) {
    const float point[3] = {c.x, 0, 0};
    EXPECT_EQ(SV_BotNodeScoreDistanceBand(&N(0), point, 100.0f, 200.0f, 1.0f), c.score) << c.x;
  }
}

// What no purpose takes, and what the flags add to it: node 4 of a 3 x 3 grid, its linked
// nodes 64 away.
TEST_F(BotNodeQueryTest, RejectedNodesByStateTypeAndSky) {
  struct Case {
    const char* what;
    void (*spoil)(BotNodeQueryTest*);
    uint32_t flags;
    bool rejected;
  } cases[] = {
      {"a plain node", [](BotNodeQueryTest*) {}, 0, false},
      {"disabled", [](BotNodeQueryTest* t) { t->N(4).scriptFlags |= 0x4; }, 0, true},
      {"unusable", [](BotNodeQueryTest* t) { t->N(4).scriptFlags |= 0x2; }, 0, true},
      {"no connected link", [](BotNodeQueryTest* t) { t->N(4).linkCount = 0; }, 0, true},
      {"a traverse", [](BotNodeQueryTest* t) { t->N(4).type = NODE_NEGOTIATION_BEGIN; }, 0, true},
      {"a traverse, allowed", [](BotNodeQueryTest* t) { t->N(4).type = NODE_NEGOTIATION_END; }, BOT_NQ_ALLOW_TRAVERSALS,
       false},
      {"sky, ignoring sky", [](BotNodeQueryTest* t) { t->Sky(4); }, BOT_NQ_IGNORE_SKY, true},
      {"sky on a link, ignoring sky", [](BotNodeQueryTest* t) { t->Sky(1); }, BOT_NQ_IGNORE_SKY, true},
      {"sky, ignoring no sky",
       [](BotNodeQueryTest* t) {
         for (int i = 0; i < 9; i++) t->Sky(i);
       },
       BOT_NQ_IGNORE_NO_SKY, false},
      {"no sky, ignoring no sky", [](BotNodeQueryTest*) {}, BOT_NQ_IGNORE_NO_SKY, true},
  };
  for (const Case& c : cases) {
    UseGrid(3, 3);
    c.spoil(this);
    const BotNodeQuery q = Query(BOT_NODE_AERIAL_TARGET, c.flags);
    EXPECT_EQ(SV_BotNodeRejected(&N(4), &q), c.rejected) << c.what;
    Path_ShutdownNodes();
  }
}

// "dont_cross_islands": zones by column (columns 0 and 3 zone 0, 1 and 4 zone 1, 2 and 5 zone
// 2, the last one flagged separate), node 5 in no zone. A node across the asker's zone counts
// only when one of the two zones is separate; a node in no zone always does, an asker in none
// never.
TEST_F(BotNodeQueryTest, NodesAcrossASeparateZoneOrInNoneAreAcrossTheIsland) {
  UseGrid(6, 2, 3);
  N(12 + 2).spawnflags = PNF_ZONE_FLAG_1000;
  zoneOf_[5] = PATH_ZONE_NONE;
  GameEntity* asker = Connected(0);
  Sentient_Setup(Sentient_Alloc(SENTIENT_KIND_PLAYER), asker, 1);
  ASSERT_NE(asker->sentient, nullptr);
  const struct {
    int askerNode;  // -1: the asker has none
    int node;
    bool crosses;
  } cases[] = {{-1, 5, false}, {0, 3, false}, {0, 1, false}, {0, 2, true},
               {2, 0, true},   {0, 5, true},  {5, 1, false}, {5, 5, true}};
  for (const auto& c : cases) {
    asker->sentient->nearestNode = c.askerNode >= 0 ? &N(c.askerNode) : nullptr;
    asker->sentient->nearestNodeValid = 1;
    BotNodeQuery q = Query(BOT_NODE_HIDE_FROM, BOT_NQ_DONT_CROSS_ISLANDS);
    q.asker = asker->s.number;
    EXPECT_EQ(SV_BotNodeCrossesZone(&N(c.node), &q), c.crosses) << "asker at " << c.askerNode << ", node " << c.node;
  }
}

// The bot script methods: node 4 scores 100, node 6 20, the rest 0 ("node_traffic").
TEST_F(BotNodeQueryTest, BotMethodsPickAndSortNodes) {
  constexpr uint32_t PICK = 0x8362, PICK_SEVERAL = 0x836f, SORT = 0x837e, RANDOM = 0x835f;
  UseGrid(9, 1);
  Extra(4) = 255;
  Extra(6) = 51;
  GameEntity* bot = Connected(0);
  g_svs.clients[0].clientKind = SV_CLIENT_KIND_BOT;
  BotBrain_Init(BotBrain_ForEntity(bot), bot);
  const uint32_t self = bot->s.number;
  std::vector<Arg> nodes;
  for (uint32_t i = 0; i < 9; i++) nodes.push_back(Node(i));

  EXPECT_EQ(NodeOf(Call(PICK, self, {A(nodes), I(1), S("node_traffic")})), 4) << "the best of one kept";
  EXPECT_EQ(NodeOf(Call(PICK, self, {A(nodes), F(0.5f), S("node_traffic")})), 4) << "at least one kept";
  EXPECT_EQ(Elements(Call(SORT, self, {A(nodes), S("node_traffic")})), (std::vector<int>{4, 6}));
  EXPECT_EQ(Sorted(Elements(Call(PICK_SEVERAL, self, {A(nodes), I(2), I(2), S("node_traffic")}))),
            (std::vector<int>{4, 6}));
  EXPECT_EQ(Elements(Call(PICK_SEVERAL, self, {A(nodes), I(9), I(3), S("node_traffic")})).size(), 2u)
      << "only the nodes scored above 0";
  EXPECT_TRUE(Call(PICK_SEVERAL, self, {A(nodes), I(2), I(3), S("node_traffic")}).raised) << "more picks than kept";
  EXPECT_TRUE(Call(PICK_SEVERAL, self, {A(nodes), I(2), I(0), S("node_traffic")}).raised);
  EXPECT_TRUE(Call(SORT, self, {A(nodes), S("node_protect")}).raised) << "a query error";
  EXPECT_FALSE(Call(PICK, self, {A(nodes), I(3), S("node_exposed")}).pushed) << "every node scores 0";
  const Result wander = Call(RANDOM, self);
  EXPECT_GE(NodeOf(wander), 0);

  GameEntity* player = Connected(1);
  EXPECT_TRUE(Call(SORT, player->s.number, {A(nodes), S("node_traffic")}).raised) << "not a bot";
  g_svs.clients[0].clientKind = 0;
}

// ---- random node choice ----

// Facing +x from node 0 of a 64 x 64 grid (4032 units a side): every choice lies over 800 units
// ahead within 60 degrees. 4096 nodes pass: the lists keep their first 4000 and 2000 without
// ending the level.
TEST_F(BotNodeQueryTest, RandomNodesOnTheRoomGridLieFarAhead) {
  UseGrid(64, 64);
  const float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  G_SeedRandom(99);
  for (int i = 0; i < 50; i++) {
    const int32_t n = SV_BotFindNodeRandom(nullptr, origin, angles);
    ASSERT_GE(n, 0);
    const float x = N(n).origin[0], y = N(n).origin[1];
    EXPECT_GT(x * x + y * y, 640000.0f) << n;
    EXPECT_GT(x / std::sqrt(x * x + y * y), 0.5f) << n;
  }
  // No node passes the node filter: a node of the valid list, among the first 4000.
  for (int i = 0; i < 4096; i++) N(i).type = NODE_COVER_STAND;
  for (int i = 0; i < 50; i++) {
    const int32_t n = SV_BotFindNodeRandom(nullptr, origin, angles);
    ASSERT_GE(n, 0);
    EXPECT_LT(n, 4000);
  }
}

TEST_F(BotNodeQueryTest, RandomNodesWithinReachHaveNoForwardPick) {
  // 5 x 5 nodes around (128, 128): all within 800 units; the choice lies in any direction.
  UseGrid(5, 5);
  const float origin[3] = {128, 128, 0}, angles[3] = {0, 0, 0};
  G_SeedRandom(3);
  bool behind = false;
  for (int i = 0; i < 200 && !behind; i++) {
    const int32_t n = SV_BotFindNodeRandom(nullptr, origin, angles);
    ASSERT_GE(n, 0);
    behind = N(n).origin[0] < 128.0f;
  }
  EXPECT_TRUE(behind);
}

// Columns of a 6 x 2 grid lie in zones 0, 1, 2 by x mod 3; zones flagged 0x1000 are left out
// while another zone stays allowed, and count again when none does.
TEST_F(BotNodeQueryTest, TheZoneFilterHoldsWhileAZoneStaysAllowed) {
  struct Case {
    uint32_t flagged;  // zone bits
    std::vector<int> zones;
  } cases[] = {{0, {0, 1, 2}}, {0x1 | 0x2, {2}}, {0x7, {0, 1, 2}}};
  for (const Case& c : cases) {
    UseGrid(6, 2, 3);
    for (int z = 0; z < 3; z++) N(12 + z).spawnflags = (c.flagged >> z & 1) ? PNF_ZONE_FLAG_1000 : 0;
    const float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    G_SeedRandom(11);
    std::vector<int> seen;
    for (int i = 0; i < 300; i++) {
      const int32_t n = SV_BotFindNodeRandom(nullptr, origin, angles);
      ASSERT_GE(n, 0);
      seen.push_back(Path_GetNodeZone(&N(n)));
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, c.zones) << "flagged zones " << c.flagged;
    Path_ShutdownNodes();
  }
}

}  // namespace
