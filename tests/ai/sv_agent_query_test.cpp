// Which client slots and entities an AI runs: bot slots by their kind within the client count,
// agents by their agent data and whether their record names an entity.
#include "ai/sv_agent_query.h"

#include <gtest/gtest.h>

#include "game/g_level.h"
#include "server/server.h"

namespace {

class AIIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCount = g_svs.clientCount;
    for (int i = 0; i < SV_MAX_CLIENTS; i++) savedKinds[i] = g_svs.clients[i].clientKind;
    g_svs.clientCount = 4;
    for (ServerClient& c : g_svs.clients) c.clientKind = SV_CLIENT_KIND_HUMAN;
    g_svs.clients[1].clientKind = SV_CLIENT_KIND_BOT;
    g_svs.clients[6].clientKind = SV_CLIENT_KIND_BOT;  // beyond the client count
    for (int n : {1, 2, 6, 20, 21}) G_GetEntities()[n] = GameEntity{};
    for (int n : {1, 2, 6, 20, 21}) G_GetEntities()[n].s.number = static_cast<uint16_t>(n);
    active.state.agentNum = 20;
    inactive.state.agentNum = ENTITYNUM_NONE;
    G_GetEntities()[20].agent = &active;
    G_GetEntities()[21].agent = &inactive;
  }
  void TearDown() override {
    G_GetEntities()[20].agent = nullptr;
    G_GetEntities()[21].agent = nullptr;
    g_svs.clientCount = savedCount;
    for (int i = 0; i < SV_MAX_CLIENTS; i++) g_svs.clients[i].clientKind = savedKinds[i];
  }
  int32_t savedCount = 0;
  uint32_t savedKinds[SV_MAX_CLIENTS] = {};
  AgentRecord active{};
  AgentRecord inactive{};
};

TEST_F(AIIdentityTest, BotsAreBotSlotsAndAgentsAreEntitiesWithAgentData) {
  const struct {
    int number;
    bool bot;
    bool agent;
    bool ai;
  } cases[] = {
      {1, true, false, true},   // a bot slot
      {2, false, false, false}, // a human slot
      {6, false, false, false}, // a bot kind beyond the client count
      {20, false, true, true},  // an agent in use
      {21, false, true, false}, // agent data whose record names no entity
  };
  for (const auto& c : cases) {
    const GameEntity* ent = &G_GetEntities()[c.number];
    EXPECT_EQ(SV_BotIsBot(c.number), c.bot) << c.number;
    EXPECT_EQ(SV_BotIsBotEnt(ent), c.bot) << c.number;
    EXPECT_EQ(SV_IsAgentNum(c.number), c.agent) << c.number;
    EXPECT_EQ(SV_IsAgent(ent), c.agent) << c.number;
    EXPECT_EQ(SV_IsBotOrAgent(ent), c.ai) << c.number;
  }
  for (int outside : {-1, SV_MAX_CLIENTS, 127}) EXPECT_FALSE(SV_BotIsBot(outside)) << outside;
  for (int outside : {-1, MAX_GENTITIES}) EXPECT_FALSE(SV_IsAgentNum(outside)) << outside;
  EXPECT_FALSE(SV_IsBotOrAgent(nullptr));
  EXPECT_FALSE(SV_BotIsBotEnt(nullptr));
}

}  // namespace
