// The agent pool: the limit the settings give, slots numbered from entity 18, spawn, death and
// release, the entities an agent may use, and its errors.
#include "ai/agent/agent_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "game/g_entity.h"
#include "game/g_level_fixture.h"
#include "game/g_records.h"
#include "game/g_use.h"
#include "playerdata/match_rules.h"
#include "server/sv_init.h"
#include "support/expect_error.h"

namespace {

// Runs the agent pool on a freshly started level whose match data allows AGENT_MAX_AGENTS agents.
// An agent comes about in two steps: SV_AgentSentientInit claims a slot with its entity and
// sentient, then SV_AgentSpawn puts that entity in play, and Spawned does both. Tests that need
// only the claim stop after the first step. The agent count in the match data is shared state, so
// it is saved before each test and put back afterwards.
class AgentPoolTest : public LevelTest {
 protected:
  // The count is written before StartLevel, so the level starts with the full number of agents
  // already allowed.
  void SetUp() override {
    LevelTest::SetUp();
    savedAgents = MatchRules_GetActiveData()->agents;
    MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS;
    StartLevel();
  }
  // The old count returns only after the level is torn down. This also undoes what
  // SV_AgentSetMaxAgents wrote during a test.
  void TearDown() override {
    LevelTest::TearDown();
    MatchRules_GetActiveData()->agents = savedAgents;
  }
  // Gives null when no slot can be claimed, so callers assert on the result before using it. The
  // null animation class asks for a player-like agent.
  static GameEntity* Spawned(const float* origin, const AgentBox* box = nullptr) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return nullptr;
    static const float kAngles[3] = {0.0f, 90.0f, 0.0f};
    SV_AgentSpawn(ent, origin, kAngles, nullptr, box, AGENT_ENTITY_NONE, false, false);
    return ent;
  }
  uint8_t savedAgents = 0;
};

TEST_F(AgentPoolTest, TheLimitComesFromTheGameTypesSettingAsAByteAtMost24) {
  Dvar_RegisterString(SV_DVAR_GAME_TYPE, "g_gametype", "war", 0);
  // The game type's own string wins when it has text; an unset or empty one falls through to the
  // default string, and with neither the limit is 0. The cut to a byte comes before the cap: 300
  // becomes 44 and is capped to 24, while 256 becomes 0 and stays there. Capping first would turn
  // 256 into 24.
  const struct {
    const char* war;  // null: not set
    const char* fallback;
    int limit;
  } cases[] = {
      {"30", nullptr, 24},  {"300", nullptr, 24},  // 300 as a byte is 44
      {"7", "3", 7},        {"256", nullptr, 0},   // 256 as a byte is 0
      {"", "5", 5},         {nullptr, "9", 9},     {"", "", 0}, {nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    // Restarting the dvars drops the strings of the previous case, so a null here really means
    // unset. The game type has to be registered again, as it picks which string is read.
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_RegisterString(SV_DVAR_GAME_TYPE, "g_gametype", "war", 0);
    if (c.war) Dvar_SetFromStringByName("scr_war_maxagents", c.war, DVAR_SOURCE_EXTERNAL);
    if (c.fallback) Dvar_SetFromStringByName("scr_default_maxagents", c.fallback, DVAR_SOURCE_EXTERNAL);
    EXPECT_EQ(SV_AgentGetMaxAgents(), c.limit) << (c.war ? c.war : "unset") << " / "
                                                << (c.fallback ? c.fallback : "unset");
    // The setter arrives at the same limit, returns it and also stores it in the match data.
    EXPECT_EQ(SV_AgentSetMaxAgents(), c.limit);
    EXPECT_EQ(MatchRules_GetActiveData()->agents, c.limit);
  }
}

TEST_F(AgentPoolTest, SlotsTakeEntities18To41AndALevelStartNumbersFrom18Again) {
  for (int i = 0; i < AGENT_MAX_AGENTS; i++) {
    GameEntity* ent = SV_AgentSentientInit();
    ASSERT_NE(ent, nullptr) << i;
    EXPECT_EQ(ent->s.number, 18 + i);
    EXPECT_TRUE(SV_IsAgent(ent));
    EXPECT_TRUE(SV_IsActiveAgentNum(ent->s.number));
    EXPECT_NE(ent->sentient, nullptr);
    EXPECT_EQ(SV_AgentRecordForEntity(ent), ent->agent);
  }
  EXPECT_EQ(SV_AgentSentientInit(), nullptr);  // every slot taken
  // Entity 41 belongs to the last slot, 18 + 23.
  GameEntity* last = &G_GetEntities()[41];
  // A difficulty other than 0 marks the brain, so the check after the reset can tell that its
  // settings were cleared.
  BotBrain_ForEntity(last)->settings.difficulty = 3;
  // A level start clears the entities before the agents: the brains' settings go all the same.
  std::memset(static_cast<void*>(last), 0, sizeof(*last));
  SV_AgentsResetAll();
  // The memset wiped the entity's agent pointer and number, so both are put back by hand before
  // the brain is looked up again.
  last->agent = SV_AgentRecordByIndex(23);
  last->s.number = 41;
  EXPECT_EQ(BotBrain_ForEntity(last)->settings.difficulty, 0);
  GameEntity* again = SV_AgentSentientInit();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->s.number, 18);
}

TEST_F(AgentPoolTest, WithAgentsDisabledNoSlotIsUsable) {
  // Only the level's count drops to 0; SetUp had allowed the full number. The claim then gives
  // null and raises no error.
  G_GetLevel()->maxagents = 0;
  SV_AgentsResetAll();
  EXPECT_EQ(SV_AgentSentientInit(), nullptr);
}

TEST_F(AgentPoolTest, NoFreeSentientIsADropError) {
  // Uses up the sentients while the agent slots stay free, so the claim fails at the sentient.
  // Unlike a lack of slots, which gives null, this is an error.
  while (Sentient_Alloc(SENTIENT_KIND_PLAYER)) {
  }
  Q7_EXPECT_COM_ERROR(SV_AgentSentientInit(), ERR_DROP, "\x1fSV_AgentSentientInit(): Couldn't allocate sentient\n");
}

TEST_F(AgentPoolTest, AnUnknownAnimationClassIsADropErrorNamingIt) {
  GameEntity* ent = SV_AgentSentientInit();
  ASSERT_NE(ent, nullptr);
  const float origin[3] = {};
  Q7_EXPECT_COM_ERROR(SV_AgentSpawn(ent, origin, origin, "q7_no_such_class", nullptr, 2047, false, false), ERR_DROP,
                      "Trying to spawn agent with unknown animation class q7_no_such_class\n");
}

TEST_F(AgentPoolTest, ASpawnPutsThePlayerLikeAgentInPlayWithItsBoxAndName) {
  const float origin[3] = {100.0f, -50.0f, 8.0f};
  GameEntity* ent = Spawned(origin);
  ASSERT_NE(ent, nullptr);
  EXPECT_NE(ent->agent->flags & AGENT_FLAG_IN_PLAY, 0u);
  EXPECT_FALSE(SV_IsAnimatedAgent(ent));
  // The spawn's one think ran the player movement: on the empty world the agent starts to fall.
  EXPECT_FLOAT_EQ(ent->agent->ps.origin[0], origin[0]);
  EXPECT_FLOAT_EQ(ent->agent->ps.origin[1], origin[1]);
  EXPECT_LT(ent->agent->ps.origin[2], origin[2]);
  EXPECT_FLOAT_EQ(ent->agent->ps.viewAngles[1], 90.0f);
  // 30 x 30 x 70 with its base at the origin.
  EXPECT_FLOAT_EQ(ent->box.centre[2] - ent->box.half[2], 0.0f);
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[0], 30.0f);
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[1], 30.0f);
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[2], 70.0f);
  EXPECT_EQ(ent->clipmask, AGENT_CLIP_MASK_PLAYER_LIKE);
  EXPECT_EQ(ent->contents, AGENT_CONTENTS_PLAYER_LIKE);
  // The spawn starts the player state 100 ms behind; its think runs them.
  EXPECT_EQ(ent->agent->ps.commandTime, G_GetLevel()->time);
  // The agent's state holds the entity number, 18 for the first agent, while the name counts slots
  // from 0.
  EXPECT_EQ(ent->agent->state.agentNum, ent->s.number);
  EXPECT_STREQ(SV_AgentGetName(ent), "agent0");
  EXPECT_EQ(ent->agent->ps.usedEntityNum, AGENT_ENTITY_NONE) << "no entity, not the first player";
  EXPECT_EQ(ent->agent->ps.corpseIndex, 15);

  const AgentBox box = {{0.0f, 0.0f, 20.0f}, {10.0f, 10.0f, 20.0f}};
  // An agent already in play can be spawned again without a new claim. The box passed in is 40
  // units high (2 x 20), so a height of 70 shows that the think replaced it.
  SV_AgentSpawn(ent, origin, origin, nullptr, &box, AGENT_ENTITY_NONE, true, true);
  // A player-like agent's think gives it the player movement's standing box.
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[2], 70.0f);
  EXPECT_TRUE(SV_AgentHasScriptButtons(ent));
}

// Slots 10 to 23 have two-digit names: each agent's name is its own.
TEST_F(AgentPoolTest, EveryAgentHasANameOfItsOwn) {
  const float origin[3] = {};
  std::string names[AGENT_MAX_AGENTS];
  for (int i = 0; i < AGENT_MAX_AGENTS; i++) {
    // No agent is released in this loop, so the index and the slot stay equal up to "agent23".
    GameEntity* ent = Spawned(origin);
    ASSERT_NE(ent, nullptr);
    names[i] = SV_AgentGetName(ent);
    EXPECT_EQ(names[i], "agent" + std::to_string(i));
  }
}

TEST_F(AgentPoolTest, ADeadAgentIsReleasedButKeepsItsSlot) {
  const float origin[3] = {};
  GameEntity* ent = Spawned(origin);
  ASSERT_NE(ent, nullptr);
  const int slot = SV_AgentSlotForEntity(ent);
  ent->health = 0;
  // Takes the slot index, not the entity number: slot 0 here for entity 18.
  SV_AgentKilled(slot);
  EXPECT_EQ(ent->agent->flags & AGENT_FLAG_IN_PLAY, 0u);
  EXPECT_EQ(ent->s.eType, ET_INVISIBLE);
  EXPECT_EQ(ent->contents, 0u);
  // The link holds in both directions after death, from entity to slot and from slot to entity.
  EXPECT_EQ(SV_AgentSlotForEntity(ent), slot);
  EXPECT_EQ(SV_AgentSlotByIndex(slot)->entityNum, ent->s.number);
  // The next agent takes the next slot; the dead one's respawns in its own.
  GameEntity* next = SV_AgentSentientInit();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->s.number, ent->s.number + 1);
  SV_AgentSpawn(ent, origin, origin, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
  EXPECT_NE(ent->agent->flags & AGENT_FLAG_IN_PLAY, 0u);
  EXPECT_EQ(ent->contents, AGENT_CONTENTS_PLAYER_LIKE);
}

TEST_F(AgentPoolTest, AnAgentRemembersTwoLiveEntitiesAndReusesAFreedPlace) {
  const float origin[3] = {};
  GameEntity* agent = Spawned(origin);
  ASSERT_NE(agent, nullptr);
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  EXPECT_EQ(SV_AgentRememberEntity(agent, a->s.number), 1);
  // Remembering the same entity twice must not fill the second place, or b would be refused next.
  EXPECT_EQ(SV_AgentRememberEntity(agent, a->s.number), 1);  // already held
  EXPECT_EQ(SV_AgentRememberEntity(agent, b->s.number), 1);
  EXPECT_EQ(SV_AgentRememberEntity(agent, c->s.number), 0);  // both places hold live entities
  EXPECT_FALSE(SV_AgentRemembersEntity(agent, c->s.number));
  // The use code lets an agent use only what it remembers.
  EXPECT_FALSE(G_IsUseBlocked(agent, a));
  EXPECT_TRUE(G_IsUseBlocked(agent, c));
  // SV_AgentForgetEntity is not called for b, so its place is still filled. The next call finds
  // that b is no longer in use and gives the place to c.
  b->inUse = 0;  // gone without the agent being told
  EXPECT_EQ(SV_AgentRememberEntity(agent, c->s.number), 1);
  EXPECT_TRUE(SV_AgentRemembersEntity(agent, a->s.number));
  EXPECT_TRUE(SV_AgentRemembersEntity(agent, c->s.number));
  EXPECT_FALSE(SV_AgentRemembersEntity(agent, b->s.number));
  SV_AgentForgetEntity(agent, a->s.number);
  EXPECT_FALSE(SV_AgentRemembersEntity(agent, a->s.number));
}

}  // namespace

namespace {

TEST_F(AgentPoolTest, SettingTheOriginLiftsTheAgentAndTogglesTheTeleportBitWhenAsked) {
  const float start[3] = {};
  GameEntity* ent = Spawned(start);
  ASSERT_NE(ent, nullptr);
  for (bool teleport : {false, true}) {
    // Read anew on each pass, because the bit is flipped rather than set: only a comparison with
    // its last value shows a teleport.
    const int32_t before = ent->agent->ps.eFlags & 0x2;
    const float origin[3] = {10.0f, 20.0f, 30.0f};
    SV_AgentSetOrigin(ent, origin, teleport);
    // The height asked for is 30 and the agent ends at 31, one unit up, in both the player state
    // and the entity.
    EXPECT_FLOAT_EQ(ent->agent->ps.origin[2], 31.0f);
    EXPECT_FLOAT_EQ(ent->currentOrigin[0], 10.0f);
    EXPECT_FLOAT_EQ(ent->currentOrigin[2], 31.0f);
    EXPECT_EQ((ent->agent->ps.eFlags & 0x2) != before, teleport);
  }
}

}  // namespace
