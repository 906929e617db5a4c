// The bot memory ring on a started level: what a window returns of one brain's ring, the last 32
// of more additions, teammates' rings merged by time (a private record kept to its owner, the
// other team and free-for-all left out), and the editors that search, flag, collect and refresh.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_memory.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "game/g_level.h"

namespace {

class BotMemoryTest : public SentientLevelTest {
 protected:
  // The brain of agent slot i, on the team, an active agent entity.
  BotBrain* Bot(int i, uint32_t team) {
    const float at[3] = {100.0f * static_cast<float>(i), 0.0f, 0.0f};
    GameEntity* ent = Agent(i, team, at, {})->ent;
    ent->s.eType = ET_AGENT;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->team = team;
    return brain;
  }
  // A record of the kind at the time, about entity entNum, at (x, 0, 0).
  static void Remember(BotBrain* brain, int32_t time, uint32_t kind = BOT_MEMORY_KILL, float x = 0.0f,
                       int entNum = 0, uint8_t flags = 0) {
    SetTime(time);
    const float pos[3] = {x, 0.0f, 0.0f};
    const int head = SV_BotAddMemory(brain, kind, 0, pos, nullptr, entNum);
    brain->memory.records[(head + BOT_MEMORY_RECORDS - 1) % BOT_MEMORY_RECORDS].flags |= flags;
  }
  static std::vector<int32_t> Times(BotBrain* brain, int32_t newest, int32_t oldest) {
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    std::vector<int32_t> out;
    while (const BotMemory* m = SV_BotMemoryNext(brain, newest, oldest, &it)) out.push_back(m->time);
    return out;
  }
  static std::vector<int32_t> TeamTimes(BotBrain* brain, uint32_t mask) {
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    std::vector<int32_t> out;
    while (const BotMemory* m = SV_BotTeamMemoryNext(brain, mask, 0, 0, &it)) out.push_back(m->time);
    return out;
  }
  void TearDown() override {
    G_GetLevel()->freeForAll = 0;
    SentientLevelTest::TearDown();
  }
};

TEST_F(BotMemoryTest, ThirtyThreeAdditionsLeaveTheLast32NewestFirst) {
  BotBrain* bot = Bot(0, 1);
  for (int t = 1; t <= 33; t++) Remember(bot, t * 10);
  std::vector<int32_t> expected;
  for (int t = 33; t >= 2; t--) expected.push_back(t * 10);
  EXPECT_EQ(Times(bot, 0, 0), expected);
  EXPECT_EQ(bot->memory.head, 1);
}

TEST_F(BotMemoryTest, AWindowReturnsTheRecordsBetweenItsTimesNewestFirst) {
  struct Case {
    int32_t newest, oldest;
    std::vector<int32_t> times;
  };
  const Case cases[] = {
      {0, 0, {500, 400, 300, 200, 100}},  // no limits
      {50, 0, {}},                        // before every record
      {300, 0, {300, 200, 100}},          // the newest time is kept
      {0, 300, {500, 400, 300}},          // and the oldest
      {350, 150, {300, 200}},
      {900, -5, {500, 400, 300, 200, 100}},
      {0, 600, {}},
  };
  BotBrain* bot = Bot(0, 1);
  for (int32_t t : {100, 200, 300, 400, 500}) Remember(bot, t);
  for (const Case& c : cases) EXPECT_EQ(Times(bot, c.newest, c.oldest), c.times) << c.newest << " " << c.oldest;
  EXPECT_TRUE(Times(Bot(1, 1), 0, 0).empty()) << "an empty ring";
  // A full ring: past its oldest record the walk would meet the newest again, out of the window.
  BotBrain* full = Bot(2, 1);
  for (int t = 1; t <= 33; t++) Remember(full, t * 10);
  EXPECT_EQ(Times(full, 25, 0), (std::vector<int32_t>{20}));
  EXPECT_EQ(Times(full, 45, 25), (std::vector<int32_t>{40, 30}));
}

TEST_F(BotMemoryTest, TeammatesRecordsInterleaveByTimeAndAPrivateOneStaysWithItsOwner) {
  BotBrain* a = Bot(0, 1);
  BotBrain* b = Bot(1, 1);
  BotBrain* enemy = Bot(2, 2);
  // Deaths at the hands of a silent killer are private.
  BG_SetPerk(agents[2].ps.perks, BG_GetPerkIndexForName("specialty_silentkill"));
  const int silent = enemy->ent->s.number;
  Remember(a, 100, BOT_MEMORY_DEATH, 0, silent);
  Remember(b, 200);
  Remember(enemy, 250);
  Remember(a, 300);
  Remember(b, 400, BOT_MEMORY_DEATH, 0, silent);
  Remember(b, 500);
  ASSERT_EQ(a->memory.records[0].flags, BOT_MEMORY_PRIVATE);
  EXPECT_EQ(TeamTimes(a, 1u << 1), (std::vector<int32_t>{500, 300, 200, 100}));
  EXPECT_EQ(TeamTimes(b, 1u << 1), (std::vector<int32_t>{500, 400, 300, 200}));
  EXPECT_EQ(TeamTimes(a, (1u << 1) | (1u << 2)), (std::vector<int32_t>{500, 300, 250, 200, 100}));
  EXPECT_EQ(TeamTimes(a, 1u << 2), (std::vector<int32_t>{250})) << "another team's walk";
}

// A team walk over a wrapped ring and records of equal times: the window holds on every ring, on
// equal times the later brain's record comes first and one brain's keep their order.
TEST_F(BotMemoryTest, ATeamWalkKeepsItsWindowAndOrdersEqualTimesByBrain) {
  BotBrain* a = Bot(0, 1);
  BotBrain* b = Bot(1, 1);
  // a: 33 records 10 apart (the first overwritten), x the order of adding; b: two at 200, one at 300.
  for (int t = 1; t <= 33; t++) Remember(a, t * 10, BOT_MEMORY_KILL, static_cast<float>(t));
  Remember(b, 200, BOT_MEMORY_KILL, 101.0f);
  Remember(b, 200, BOT_MEMORY_KILL, 102.0f);
  Remember(b, 300, BOT_MEMORY_KILL, 103.0f);
  // a's second record at 200 is x 20, its record at 300 x 30.
  const struct {
    int32_t newest, oldest;
    std::vector<float> xs;
  } cases[] = {
      {300, 190, {103, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 102, 101, 20, 19}},
      {205, 195, {102, 101, 20}},
      {25, 0, {2}},
      {5, 0, {}},
      {0, 330, {33}},
  };
  for (const auto& c : cases) {
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    std::vector<float> xs;
    while (const BotMemory* m = SV_BotTeamMemoryNext(a, 1u << 1, c.newest, c.oldest, &it)) xs.push_back(m->pos[0]);
    EXPECT_EQ(xs, c.xs) << c.newest << " " << c.oldest;
  }
  EXPECT_EQ(TeamTimes(a, 1u << 1).size(), 35u) << "the last 32 of a and b's 3";
}

TEST_F(BotMemoryTest, InFreeForAllATeamWalkReturnsOnlyTheBrainsOwn) {
  BotBrain* a = Bot(0, 1);
  BotBrain* b = Bot(1, 1);
  Remember(a, 100);
  Remember(b, 200);
  Remember(a, 300);
  G_GetLevel()->freeForAll = 1;
  EXPECT_EQ(TeamTimes(a, 1u << 1), (std::vector<int32_t>{300, 100}));
  EXPECT_TRUE(TeamTimes(a, 1u << 2).empty()) << "its own team not asked for";
}

TEST_F(BotMemoryTest, TheEditorsFindFlagCollectAndRefreshTheRecordsOfTheWindow) {
  BotBrain* bot = Bot(0, 1);
  GameEntity* target = At(900.0f, 10.0f, 0.0f);
  const int targetNum = target->s.number;
  Remember(bot, 100, BOT_MEMORY_DEATH, 10.0f, targetNum);
  Remember(bot, 200, BOT_MEMORY_KNOWN_ENEMY, 20.0f, targetNum);
  Remember(bot, 300, BOT_MEMORY_DEATH, 500.0f, 3, BOT_MEMORY_KILLER_CAMPER);
  SetTime(400);

  const BotMemory* m = SV_BotMemoryFind(bot, 1u << BOT_MEMORY_DEATH, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->time, 300) << "the newest death";
  m = SV_BotMemoryFind(bot, 1u << BOT_MEMORY_DEATH, 0, BOT_MEMORY_KILLER_CAMPER);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->time, 100) << "the camper's is excluded";
  EXPECT_EQ(SV_BotMemoryFind(bot, 1u << BOT_MEMORY_KILL, 0, 0), nullptr);

  const float at20[3] = {20.0f, 0.0f, 0.0f};
  const float at21[3] = {20.01f, 0.0f, 0.0f};
  EXPECT_TRUE(SV_BotHasMemory(bot, BOT_MEMORY_KNOWN_ENEMY, targetNum, at20, 0, 0));
  EXPECT_FALSE(SV_BotHasMemory(bot, BOT_MEMORY_KNOWN_ENEMY, targetNum, at21, 0, 0)) << "beyond 0.001 units";
  EXPECT_FALSE(SV_BotHasMemory(bot, BOT_MEMORY_KNOWN_ENEMY, targetNum, nullptr, 150, 0)) << "outside the window";

  // Deaths within 100 of the origin are marked investigated; the far one is not.
  const float origin[3] = {};
  SV_BotMarkMemories(bot, 0, 0, (1u << BOT_MEMORY_DEATH) | (1u << BOT_MEMORY_KNOWN_ENEMY), 1, origin, 100.0f,
                     BOT_MEMORY_INVESTIGATED);
  EXPECT_EQ(bot->memory.records[0].flags, BOT_MEMORY_INVESTIGATED);
  EXPECT_EQ(bot->memory.records[1].flags, BOT_MEMORY_INVESTIGATED);
  EXPECT_EQ(bot->memory.records[2].flags, BOT_MEMORY_KILLER_CAMPER);

  // Collection stops at the limit and skips excluded flags.
  float out[4][3] = {};
  int count = 0;
  SV_BotCollectMemoryPositions(bot, 0, 0, 0x1F, 1, out, 1, 3, &count, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[1][0], 500.0f);
  EXPECT_EQ(out[2][0], 20.0f);
  count = 0;
  SV_BotCollectMemoryPositions(bot, 0, 0, 0x1F, 1, out, 0, 4, &count, BOT_MEMORY_INVESTIGATED);
  EXPECT_EQ(count, 1);

  SV_BotRefreshMemoryPosition(bot, BOT_MEMORY_DEATH, targetNum, 2, 0, 0);
  EXPECT_EQ(bot->memory.records[0].pos2[0], 900.0f);
  EXPECT_EQ(bot->memory.records[1].pos2[0], 0.0f) << "another kind";

  SV_BotClearMemory(bot);
  EXPECT_TRUE(Times(bot, 0, 0).empty());
}

TEST_F(BotMemoryTest, ADeathAtTheHandsOfASilentKillerIsPrivate) {
  BotBrain* bot = Bot(0, 1);
  BotBrain* killer = Bot(1, 2);
  const int killerNum = killer->ent->s.number;
  Remember(bot, 100, BOT_MEMORY_DEATH, 0.0f, killerNum);
  EXPECT_EQ(bot->memory.records[0].flags, 0);
  BG_SetPerk(agents[1].ps.perks, BG_GetPerkIndexForName("specialty_silentkill"));
  Remember(bot, 200, BOT_MEMORY_DEATH, 0.0f, killerNum);
  EXPECT_EQ(bot->memory.records[1].flags, BOT_MEMORY_PRIVATE);
  Remember(bot, 300, BOT_MEMORY_KILL, 0.0f, killerNum);
  EXPECT_EQ(bot->memory.records[2].flags, 0) << "only a death";
}

}  // namespace
