// Bot names from the names table: which rows are names, the shuffled walk that skips names in
// use, the fallbacks, and the slow tick's rename of a bot whose name a player took.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_names.h"
#include "ai/bot/bot_weapons.h"
#include "ai_fixture.h"
#include "core/text/info_string.h"
#include "database/db_stringtable.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

const StringTable* Table(const std::string& csv) {
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.c_str(), &table, BOT_NAMES_TABLE, [](size_t size) { return std::calloc(1, size); });
  return table;
}

// The name order, the client slots and the client count are globals, so the fixture resets them on
// both sides of a test. Without that, one test's names or players would decide the next one's
// result.
class BotNamesTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    SV_BotForgetNames();
    savedCount_ = g_svs.clientCount;
    // Raised to the maximum so that whichever slot a test fills lies within the count.
    g_svs.clientCount = SV_MAX_CLIENTS;
    for (int i = 0; i < SV_MAX_CLIENTS; i++) g_svs.clients[i].state = CS_FREE;
  }
  void TearDown() override {
    for (int i = 0; i < SV_MAX_CLIENTS; i++) g_svs.clients[i].state = CS_FREE;
    g_svs.clientCount = savedCount_;
    SV_BotForgetNames();
    SentientLevelTest::TearDown();
  }
  // A playing client in the slot with the name.
  GameClient* Player(int slot, const char* name) {
    // A slot counts as playing through two records, the server's client state and the game's
    // client; both are set here.
    g_svs.clients[slot].state = CS_ACTIVE;
    GameClient* client = G_GetClient(slot);
    client->connected = 2;
    client->sessionstate = 0;
    client->ps.clientNum = static_cast<int8_t>(slot);
    std::snprintf(client->name, sizeof(client->name), "%s", name);
    return client;
  }
  int32_t savedCount_ = 0;
};

// Cells set directly: the text parser drops a line whose first cell is empty.
struct CellTable {
  // The table points into this vector and doesn't own it, so both live in one object. The pointer
  // is taken after the last push_back, because growth could move the cells.
  std::vector<StringTableCell> cells;
  StringTable table{};
  explicit CellTable(const std::vector<std::pair<const char*, const char*>>& rows) {
    for (const auto& [key, name] : rows) {
      // Two cells a row, key then name, so row r has its key at index 2r and its name at 2r + 1.
      cells.push_back({key, 0, 0});
      cells.push_back({name, 0, 0});
    }
    table = {BOT_NAMES_TABLE, 2, static_cast<int32_t>(rows.size()), cells.data()};
  }
};

TEST_F(BotNamesTest, OnlyTheRunOfBotRowsBeforeAnEmptyKeyIsReadEachNameOnceARound) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> rows;
  } cases[] = {
      {"a key in other case ends the run",
       {{"player1", "Human"}, {"bot1", "Alpha"}, {"bot2", "Bravo"}, {"bot3", "Charlie"}, {"Bot4", "Upper"},
        {"bot5", "Late"}}},
      {"an empty key ends the table",
       {{"bot1", "Alpha"}, {"bot2", "Bravo"}, {"bot3", "Charlie"}, {"", "filler"}, {"bot5", "Late"}}},
      {"a missing key ends the table",
       {{"bot1", "Alpha"}, {"bot2", "Bravo"}, {"bot3", "Charlie"}, {nullptr, "filler"}, {"bot5", "Late"}}},
  };
  for (const auto& c : cases) {
    // The order read from the previous case's table would otherwise still be in force.
    SV_BotForgetNames();
    const CellTable table(c.rows);
    std::multiset<std::string> seen;
    // Six calls are two rounds of three names. The shuffle leaves the order open, so the names are
    // counted: each must come up exactly twice, and an extra row such as "Late" would break the
    // counts.
    for (int i = 0; i < 6; i++) seen.insert(SV_BotGetNameFrom(&table.table));
    EXPECT_EQ(seen, (std::multiset<std::string>{"Alpha", "Alpha", "Bravo", "Bravo", "Charlie", "Charlie"})) << c.what;
  }
}

TEST_F(BotNamesTest, NamesInUseAreSkippedIgnoringCaseAndTheLastReadIsGivenWhenAllAreTaken) {
  const StringTable* table = Table("key,name\nbot1,Alpha\nbot2,Bravo\n");
  Player(0, "ALPHA");
  // Three calls over two rows pass Alpha's place in the shuffled order at least once, so a lucky
  // order can't hide a missing skip.
  for (int i = 0; i < 3; i++) EXPECT_STREQ(SV_BotGetNameFrom(table), "Bravo");
  Player(1, "bravo");
  // With both names taken, the one read last depends on the shuffle, so either is accepted.
  const std::string name = SV_BotGetNameFrom(table);
  EXPECT_TRUE(name == "Alpha" || name == "Bravo") << name;
}

TEST_F(BotNamesTest, OneRowNoRowsNoTableLongNamesAndTheRowLimit) {
  EXPECT_STREQ(SV_BotGetNameFrom(nullptr), BOT_FALLBACK_NAME);
  // The order waits for a table: the next call still reads one.
  const StringTable* one = Table("key,name\nbot1,Only\n");
  // The only name is in use, yet it is still given: the fallback is for having no bot rows, not
  // for having no free name.
  Player(0, "Only");
  EXPECT_STREQ(SV_BotGetNameFrom(one), "Only");
  SV_BotForgetNames();
  EXPECT_STREQ(SV_BotGetNameFrom(Table("key,name\nplayer,Human\n")), BOT_FALLBACK_NAME);
  SV_BotForgetNames();
  const std::string longName(40, 'x');
  // 31 characters remain of the 40, which with the terminator fill 32 bytes.
  EXPECT_EQ(std::string(SV_BotGetNameFrom(Table("key,name\nbot1," + longName + "\n"))), longName.substr(0, 31));

  SV_BotForgetNames();
  std::string csv = "key,name\n";
  for (int i = 0; i < 300; i++) csv += "bot" + std::to_string(i) + ",n" + std::to_string(i) + "\n";
  const StringTable* many = Table(csv);
  std::set<std::string> names;
  // The first 256 calls go once through the rows kept, and the other 44 repeat names from the next
  // round, so the set stops at 256.
  for (int i = 0; i < 300; i++) names.insert(SV_BotGetNameFrom(many));
  EXPECT_EQ(names.size(), 256u);
  // The limit cuts in table order, before the shuffle: rows 0 to 255 are kept and n256 is never
  // given.
  EXPECT_EQ(names.count("n255"), 1u);
  EXPECT_EQ(names.count("n256"), 0u);
}

TEST_F(BotNamesTest, TheSlowTickRenamesABotWhoseNameAPlayerTook) {
  GameEntity* ent = &G_GetEntities()[2];
  ent->s.number = 2;
  ent->client = Player(2, "Alpha");
  BotBrain brain{};
  brain.ent = ent;
  // The name is held in the userinfo as well as in the game client; both start out the same so
  // that the last check can tell whether the rename reached both.
  SV_SetUserinfo(2, "\\name\\Alpha");
  SV_BotSlowTick(&brain);
  // The bot's own slot also holds "Alpha", so this shows that it doesn't count as a rival to
  // itself.
  EXPECT_STREQ(ent->client->name, "Alpha") << "no one else has the name";
  // The other case shows that the tick compares names as the table walk does.
  Player(5, "alpha");
  SV_BotSlowTick(&brain);
  EXPECT_STRNE(ent->client->name, "Alpha");
  char info[SV_USERINFO_SIZE];
  SV_GetUserinfo(2, info, sizeof(info));
  EXPECT_STREQ(Info_ValueForKey(info, Info_HashKeyName("name")), ent->client->name);
}

TEST_F(BotNamesTest, TheFireRandomValueShrinksToNothingSevenSecondsIntoFiring) {
  BotBrain brain{};
  G_GetLevel()->time = 20000;
  brain.fireStartTime = 20000 - 7000;
  // Starts above zero so that the zero after the tick must have been written by it.
  brain.fireRandom = 0.5f;
  SV_BotSlowTick(&brain);
  EXPECT_EQ(brain.fireRandom, 0.0f);
  // A start time of 0 means not firing. Taken as a time it would be 20000 ms ago, past the 7000 at
  // which the value is gone, and each draw would be 0.
  brain.fireStartTime = 0;
  float largest = 0.0f;
  for (int i = 0; i < 50; i++) {
    SV_BotSlowTick(&brain);
    EXPECT_LT(brain.fireRandom, 1.0f);
    // One random draw may be small, so the largest of 50 is what shows that the range reaches past
    // one half.
    largest = brain.fireRandom > largest ? brain.fireRandom : largest;
  }
  EXPECT_GT(largest, 0.5f) << "not firing: the full range";
}

// The shot's kick reaches the brain of a living bot only (same slot fixture as the names).
TEST_F(BotNamesTest, AShotsKickIsKeptByALivingBotsBrain) {
  GameEntity* ent = &G_GetEntities()[4];
  ent->s.number = 4;
  // The kind is set before the brain is asked for, and put back at the end because TearDown resets
  // only the slot's state.
  g_svs.clients[4].clientKind = SV_CLIENT_KIND_BOT;
  BotBrain* brain = BotBrain_ForEntity(ent);
  ASSERT_NE(brain, nullptr);
  const float kick[3] = {1.5f, -0.5f, 0.25f}, speeds[2] = {30.0f, 40.0f};
  const struct {
    const char* what;
    int health;
    float expectedPitch;
  } cases[] = {{"dead", 0, 0.0f}, {"alive", 100, 1.5f}};
  for (const auto& c : cases) {
    // Cleared for each case, so a pitch of 0 after the dead case means that nothing was stored.
    brain->viewKick[0] = 0.0f;
    ent->health = c.health;
    SV_BotRecordWeaponKick(4, kick, speeds);
    EXPECT_EQ(brain->viewKick[0], c.expectedPitch) << c.what;
  }
  // The living case ran last, so its values are still there: the three kick angles fill entries 0
  // to 2 and the two speeds entries 3 and 4.
  EXPECT_EQ(brain->viewKick[2], 0.25f);
  EXPECT_EQ(brain->viewKick[4], 40.0f);
  SV_BotRecordWeaponKick(-1, kick, speeds);  // no such client: nothing happens
  g_svs.clients[4].clientKind = 0;
}

}  // namespace
