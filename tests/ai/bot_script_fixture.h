#pragma once
// A started level with a bot in client slot 0 (team 1) whose builtins a test calls by id, and a
// row of eight path nodes 64 apart in four zones of two nodes each: zone z holds nodes 2z and
// 2z + 1 and its zone node (8 + z) lies at node 2z; the zone nodes are linked 0 - 1 - 2 - 3,
// 100 apart.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_zones.h"
#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "game/g_level.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "path_graph_fixture.h"
#include "path_node_results.h"
#include "server/server.h"

class BotScriptTest : public BuiltinLevelTest {
 protected:
  static constexpr int kZones = 4, kNodes = 8;

  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    G_GetLevel()->time = 50000;
    UseRow();
    bot = Member(0, 1, 0);
    g_svs.clients[0].clientKind = SV_CLIENT_KIND_BOT;
    brain = BotBrain_ForEntity(bot);
    ASSERT_NE(brain, nullptr);
    BotBrain_Init(brain, bot);
    brain->team = 1;
    self = bot->s.number;
  }
  void TearDown() override {
    for (int n = 0; n < SV_MAX_CLIENTS; n++) g_svs.clients[n].clientKind = 0;
    G_GetLevel()->freeForAll = 0;
    Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
  }
  void UseRow() {
    row_ = std::make_unique<GraphData>(kNodes, 1, kZones);
    GraphData& g = *row_;
    for (int z = 0; z < kZones; z++) {
      PathNode& n = g.nodes[static_cast<size_t>(kNodes + z)];
      n.origin[0] = 128.0f * static_cast<float>(z);
      std::vector<PathLink>& links = g.links[static_cast<size_t>(kNodes + z)];
      if (z > 0) links.push_back({100.0f, static_cast<uint16_t>(kNodes + z - 1), 0, {0, 0, 0, 0}, 0});
      if (z < kZones - 1) links.push_back({100.0f, static_cast<uint16_t>(kNodes + z + 1), 0, {0, 0, 0, 0}, 0});
      n.links = links.data();
      n.totalLinkCount = static_cast<uint16_t>(links.size());
    }
    zoneOf_.assign(kNodes + kZones, 0);
    for (int i = 0; i < kNodes; i++) zoneOf_[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2);
    for (int z = 0; z < kZones; z++) zoneOf_[static_cast<size_t>(kNodes + z)] = static_cast<uint8_t>(z);
    g.data.nodeZone = zoneOf_.data();
    g.data.nodeZoneBytes = static_cast<int32_t>(zoneOf_.size());
    g.leafIndices.resize(kNodes);
    g.leaf.list.count = kNodes;
    Path_InitDisconnectPool();
    Path_UseData("mp_test", &g.data);
    for (int i = 0; i < kNodes; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    SV_BotMapInit();
  }
  // A connected, living player of the team standing on the node.
  GameEntity* Member(int n, uint32_t team, int node) {
    GameEntity* ent = Connected(n);
    ent->health = 100;
    ent->client->sessionstate = 0;
    ent->client->ps.clientNum = static_cast<int8_t>(n);
    MoveTo(ent, node);
    if (ent->sentient) ent->sentient->team = team;
    return ent;
  }
  void MoveTo(GameEntity* ent, int node) {
    for (int k = 0; k < 3; k++) ent->currentOrigin[k] = ent->client->ps.origin[k] = N(node).origin[k];
    if (ent->sentient) Sentient_InvalidateNearestNode(ent->sentient);
  }
  PathNode& N(int i) { return row_->nodes[static_cast<size_t>(i)]; }
  // The bot's route, goal first (a node number of -1 is the free goal point).
  void Route(std::vector<int> nodes) {
    Path& p = brain->path;
    p.pointCount = static_cast<int8_t>(nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) {
      p.points[i].nodeNum = nodes[i];
      p.points[i].length = 64.0f;
    }
  }
  gsc_test::Result Method(uint32_t id, const std::vector<gsc_test::Arg>& args = {}) { return Call(id, self, args); }

  GameEntity* bot = nullptr;
  BotBrain* brain = nullptr;
  uint32_t self = 0;
  std::unique_ptr<GraphData> row_;
  std::vector<uint8_t> zoneOf_;
};
