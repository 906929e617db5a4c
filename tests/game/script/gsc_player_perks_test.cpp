// The perk methods against the project's "mp/perktable.csv": what each leaves in the perk bits
// (player state, client or agent copy, the valid client info record) and in the nine slots,
// and the refusals that leave all of it untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_perk_slots.h"
#include "bgame/bg_perks.h"
#include "database/db_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace gsc_test;

namespace {

constexpr uint32_t SET_PERK = 0x82a2, HAS_PERK = 0x82a3, CLEAR_PERKS = 0x82a4, UNSET_PERK = 0x82a5;
constexpr int kPlayer = 3;
constexpr int kAgent = 20;

// The project's table as the zone tool stores it: comment and empty lines left out.
std::string ProjectPerkTable() {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/perktable.csv");
  std::string line;
  std::string csv;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') csv += line + "\n";
  }
  return csv;
}

// A perk's row in the project's table: its number (column 0) and its slot (column 5), read
// from the file here as the test's own expectation.
struct Row {
  int number = -1;
  int slot = -1;
};
Row ProjectRow(const std::string& name) {
  std::istringstream in(ProjectPerkTable());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::string cell[6];
    for (std::string& c : cell) std::getline(cells, c, ',');
    if (cell[1] == name) return {std::stoi(cell[0]), BG_GetPerkSlotForName(cell[5].c_str())};
  }
  return {};
}

class PerkMethodTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start(Script(), {"give"});
    BeginZone(40, "code_pre_gfx_mp", 0x1);
    TestRegisterStringTable(PERK_TABLE, ProjectPerkTable());
    player = Connected(kPlayer);
    ClientInfo* ci = Info(kPlayer);
    *ci = ClientInfo{};
    ci->valid = 1;
    agent = Agent(kAgent, &agentRecord);
    *Info(kAgent) = ClientInfo{};
  }
  void TearDown() override {
    Unagent(agent);
    BuiltinLevelTest::TearDown();
  }
  // The functions of file "t" the level loads.
  virtual std::string Script() { return "function give\n  CheckParamsEnd\n  End\n"; }
  static ClientInfo* Info(int n) { return &BG_GetPlayerAnimModule(GAME_MODULE_GAME)->clientInfo[n]; }
  PlayerState* Ps() { return &player->client->ps; }
  uint32_t Self() const { return player->s.number; }
  // Perk index n as its word and bit, computed here.
  static bool Bit(const uint32_t* words, int n) { return (words[n / 32] >> (n % 32)) & 1; }
  std::string Slots() {
    std::string s;
    for (int i = 0; i < PERK_SLOT_COUNT; i++) s += std::to_string(BG_PerkSlot(Ps(), i)) + " ";
    return s;
  }

  GameEntity* player = nullptr;
  GameEntity* agent = nullptr;
  AgentRecord agentRecord;
};

TEST_F(PerkMethodTest, SetPerkWritesTheBitsTheSlotOrBoth) {
  const Row reload = ProjectRow("specialty_fastreload");
  ASSERT_GT(reload.number, 0);
  ASSERT_LT(reload.slot, PERK_SLOT_COUNT);
  const int index = 1;  // specialty_fastreload in the name table

  // The bits alone: the state, the client's copy and the valid client info; no slot byte.
  const std::string before = Slots();
  EXPECT_FALSE(Call(SET_PERK, Self(), {S("specialty_fastreload"), I(1), I(0)}).raised);
  EXPECT_TRUE(Bit(Ps()->perks, index));
  EXPECT_TRUE(Bit(player->client->perks, index));
  EXPECT_TRUE(Bit(Info(kPlayer)->perks, index));
  EXPECT_EQ(Slots(), before);

  // The slot alone: the table's slot takes the table's number.
  Call(CLEAR_PERKS, Self());
  EXPECT_FALSE(Call(SET_PERK, Self(), {S("SPECIALTY_FASTRELOAD"), I(0), I(1)}).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), reload.slot), reload.number);
  EXPECT_FALSE(Bit(Ps()->perks, index));

  // A given slot is always written, even with set-slot 0.
  EXPECT_FALSE(Call(SET_PERK, Self(), {S("specialty_fastreload"), I(0), I(0), I(3)}).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), 3), reload.number);
  // A negative slot argument means the table's slot.
  BG_PerkSlot(Ps(), reload.slot) = 0;
  EXPECT_FALSE(Call(SET_PERK, Self(), {S("specialty_fastreload"), I(0), I(1), I(-1)}).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), reload.slot), reload.number);
}

TEST_F(PerkMethodTest, RefusalsChangeNothing) {
  ASSERT_EQ(ProjectRow("specialty_notused").number, -1) << "the table lacks it";
  BG_PerkSlot(Ps(), 0) = 7;
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  } cases[] = {
      {"a name of the name table the perk table lacks, bits only", SET_PERK, {S("specialty_notused"), I(1), I(0)}},
      {"the same, no bits and no slot", SET_PERK, {S("specialty_notused"), I(0), I(0)}},
      {"a name neither table has", SET_PERK, {S("specialty_nonesuch"), I(1), I(1)}},
      {"two arguments", SET_PERK, {S("specialty_fastreload"), I(1)}},
      {"slot 9", SET_PERK, {S("specialty_fastreload"), I(1), I(0), I(9)}},
      {"UnsetPerk with three arguments", UNSET_PERK, {S("specialty_fastreload"), I(1), I(0)}},
      {"UnsetPerk of a name the table lacks", UNSET_PERK, {S("specialty_notused"), I(1)}},
      {"HasPerk with one argument", HAS_PERK, {S("specialty_fastreload")}},
      {"HasPerk by slot of a name the table lacks", HAS_PERK, {S("specialty_notused"), I(0)}},
      {"HasPerk by bits of a name the name table lacks", HAS_PERK, {S("specialty_nonesuch"), I(1)}},
  };
  for (const auto& c : cases) {
    // With no script running the refusal returns into the method, which must still stop.
    for (const bool running : {true, false}) {
      const Result r = Call(c.id, Self(), c.args, running);
      EXPECT_EQ(r.raised, running) << c.what;
      EXPECT_FALSE(r.pushed) << c.what;
      EXPECT_EQ(Slots(), "7 0 0 0 0 0 0 0 0 ") << c.what;
      for (int w = 0; w < PERK_WORD_COUNT; w++) EXPECT_EQ(Ps()->perks[w] | player->client->perks[w], 0u) << c.what;
    }
  }
  // Methods of a player or agent: anything else is refused.
  EXPECT_TRUE(Call(CLEAR_PERKS, 130).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), 0), 7);
}

TEST_F(PerkMethodTest, HasPerkByBitsNeverReadsTheTable) {
  const int notUsed = BG_GetPerkIndexForName("specialty_notused");
  ASSERT_LT(notUsed, PERK_COUNT);
  EXPECT_EQ(Call(HAS_PERK, Self(), {S("specialty_notused"), I(1)}).Int(), 0);
  Ps()->perks[notUsed / 32] |= 1u << (notUsed % 32);
  EXPECT_EQ(Call(HAS_PERK, Self(), {S("specialty_notused"), I(1)}).Int(), 1);
}

TEST_F(PerkMethodTest, SlotsHoldOnePerkEach) {
  const Row reload = ProjectRow("specialty_fastreload");
  const Row aim = ProjectRow("specialty_bulletaccuracy");
  ASSERT_NE(reload.number, aim.number);
  // Another perk's number in the slot: HasPerk by slot says no, UnsetPerk clears only the bits.
  ASSERT_FALSE(Call(SET_PERK, Self(), {S("specialty_fastreload"), I(1), I(0)}).raised);
  BG_PerkSlot(Ps(), reload.slot) = static_cast<uint8_t>(aim.number);
  EXPECT_EQ(Call(HAS_PERK, Self(), {S("specialty_fastreload"), I(0)}).Int(), 0);
  EXPECT_EQ(Call(HAS_PERK, Self(), {S("specialty_bulletaccuracy"), I(0), I(reload.slot)}).Int(), 1);
  EXPECT_EQ(Call(HAS_PERK, Self(), {S("specialty_bulletaccuracy"), I(0), I(200)}).Int(), 0) << "no slot 200";
  EXPECT_FALSE(Call(UNSET_PERK, Self(), {S("specialty_fastreload"), I(1)}).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), reload.slot), aim.number);
  EXPECT_FALSE(Bit(Ps()->perks, 1));
  EXPECT_FALSE(Bit(player->client->perks, 1));
  EXPECT_FALSE(Bit(Info(kPlayer)->perks, 1));
  // Its own number in the slot: UnsetPerk without the bits empties the slot.
  BG_PerkSlot(Ps(), reload.slot) = static_cast<uint8_t>(reload.number);
  ASSERT_FALSE(Call(SET_PERK, Self(), {S("specialty_fastreload"), I(1), I(0)}).raised);
  EXPECT_FALSE(Call(UNSET_PERK, Self(), {S("specialty_fastreload"), I(0)}).raised);
  EXPECT_EQ(BG_PerkSlot(Ps(), reload.slot), 0);
  EXPECT_TRUE(Bit(Ps()->perks, 1));
}

TEST_F(PerkMethodTest, AgentsAndInvalidClientInfosKeepTheirOwnCopies) {
  // An agent's bits go to its state and its record's copy; its client info is not valid.
  EXPECT_FALSE(Call(SET_PERK, kAgent, {S("specialty_stockpile"), I(1), I(0)}).raised);
  EXPECT_TRUE(Bit(agentRecord.ps.perks, 101));
  EXPECT_TRUE(Bit(agentRecord.perks, 101));
  EXPECT_FALSE(Bit(Info(kAgent)->perks, 101));
  EXPECT_EQ(Call(HAS_PERK, kAgent, {S("specialty_stockpile"), I(1)}).Int(), 1);
  // A player whose client info is not valid yet.
  Info(kPlayer)->valid = 0;
  EXPECT_FALSE(Call(SET_PERK, Self(), {S("specialty_stockpile"), I(1), I(1)}).raised);
  EXPECT_TRUE(Bit(Ps()->perks, 101));
  EXPECT_FALSE(Bit(Info(kPlayer)->perks, 101));
  // ClearPerks empties every slot and the words of every place.
  Info(kPlayer)->valid = 1;
  Info(kPlayer)->perks[3] = ~0u;
  EXPECT_FALSE(Call(CLEAR_PERKS, Self()).raised);
  EXPECT_EQ(Slots(), "0 0 0 0 0 0 0 0 0 ");
  for (int w = 0; w < PERK_WORD_COUNT; w++) {
    EXPECT_EQ(Ps()->perks[w] | player->client->perks[w] | Info(kPlayer)->perks[w], 0u);
  }
}

// Scripts reach the methods by id through the virtual machine.
class PerkScriptTest : public PerkMethodTest {
 protected:
  std::string Script() override {
    return "function give\n  CreateLocalFromParam p\n  CheckParamsEnd\n"
           "  PushU8 1\n  PushU8 1\n  PushString \"specialty_fastreload\"\n  PushLocal p\n"
           "  CallBuiltinMethod3 #0x82a2\n  Pop\n"
           "  PushZero\n  PushString \"specialty_fastreload\"\n  PushLocal p\n  CallBuiltinMethod2 #0x82a3\n"
           "  PushU8 1\n  PushString \"specialty_fastreload\"\n  PushLocal p\n  CallBuiltinMethod2 #0x82a3\n"
           "  CallBuiltin2 print\n  Pop\n  End\n";
  }
};

TEST_F(PerkScriptTest, AScriptGivesAndTestsAPerk) {
  Listen("give", player);
  EXPECT_EQ(Printed(), "1 1\n");
  const Row reload = ProjectRow("specialty_fastreload");
  EXPECT_EQ(BG_PerkSlot(Ps(), reload.slot), reload.number);
  EXPECT_TRUE(Bit(Ps()->perks, 1));
}

}  // namespace
