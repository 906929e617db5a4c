// The kill notice of a death: victims outside the characters drop the connection, a gone agent
// is named "?", the local player's record keeps his kills and his killer but not a suicide, and
// the killer and the victim get a centre print naming the other.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bgame/bg_state.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_events.h"
#include "cgame/hud/cg_hud_state.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "online/party/party_members.h"
#include "support/expect_error.h"

namespace {

// Feeds hand-made death events to CG_Obituary and reads back what a death leaves behind: the local
// player's obituary record, the newest line of message window 0 and the centre print. Kill packs
// the attacker and the victim into an EntityState and hands it over. ObituaryTest puts the shared
// state of local client 0 back before a test, and ObituaryLineTest builds on it with a snapshot
// that names two players and with emptied message windows. That state is global, so a test depends
// on SetUp having run and on TearDown dropping what would dangle.
class ObituaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    cgameGlob[0].localPredictedState = PlayerState{};
    cgameGlob[0].localPredictedState.clientNum = kSelf;
    cgameGlob[0].time = 40000;
    *CG_GetObituaryRecord(0) = CgObituaryRecord{};
    // A zeroed record would name client 0 as the killer, so "no killer" has to be set as -1.
    CG_GetObituaryRecord(0)->killer = -1;
    *CG_ClientGameState(0) = CgClientGameState{};
    // Clients 0 to 9 and 20 have information. Number 30 lies within the 42 slots but has none,
    // which the record test relies on.
    for (int i = 0; i < 42; i++) CG_GetClientInfo(0, i)->valid = i < 10 || i == 20 ? 1 : 0;
  }
  void TearDown() override {
    for (int i = 0; i < 42; i++) CG_GetClientInfo(0, i)->valid = 0;
  }
  static void Kill(int attacker, int victim) {
    EntityState es{};
    // The victim passes through a signed byte: 42, 100 and -1 keep their value, but 200 would
    // arrive as -56.
    es.otherEntityNum = static_cast<int16_t>(static_cast<int8_t>(victim));
    es.typeData[0] = static_cast<uint32_t>(attacker);
    CG_Obituary(0, &es, 200);
  }
  static constexpr int kSelf = 3;
};

TEST_F(ObituaryTest, AVictimOutsideTheCharactersDrops) {
  // 42 is the first number past slots 0 to 41, 100 lies well past them and -1 lies below.
  for (int victim : {42, -1, 100}) {
    SCOPED_TRACE(victim);
    Q7_EXPECT_COM_ERROR(Kill(1, victim), ERR_DROP, "CG_Obituary: target out of range");
  }
}

TEST_F(ObituaryTest, TheLocalPlayersKillsAndKillerAreKeptButNotASuicide) {
  Kill(kSelf, 5);
  Kill(kSelf, kSelf);   // a suicide
  Kill(-1, kSelf);      // the world: no killer
  Kill(kSelf, 30);      // a victim without client information: nothing
  // This points at the live record, so the checks after later kills see the new values without
  // fetching it again.
  const CgObituaryRecord* r = CG_GetObituaryRecord(0);
  EXPECT_EQ(r->next, 1);
  EXPECT_EQ(r->victims[0], 5);
  EXPECT_EQ(r->victimTimes[0], 40000);
  EXPECT_EQ(r->killer, -1);
  Kill(7, kSelf);
  EXPECT_EQ(r->killer, 7);
  // Nine more kills take the index from 1 to 10, which wraps to 2. The victims alternate between
  // clients 1 and 2, never kSelf, which would be a suicide and not count.
  for (int i = 0; i < 9; i++) Kill(kSelf, 1 + i % 2);
  EXPECT_EQ(r->next, 2) << "a ring of 8";
}

TEST_F(ObituaryTest, AnAgentWhoseEntityIsGoneIsNamedWithAQuestionMark) {
  char name[CG_OBITUARY_NAME_SIZE];
  CG_GetClientEntity(0, 52)->flags = 0;
  // SetUp gives 20 valid client information, so a missing record is not what yields the question
  // mark.
  CG_GetObituaryName(0, 20, name);
  EXPECT_STREQ(name, "?");
}

// The kill line as the message window keeps it, colour codes and all; players 5 and 6 are
// named by the client game's snapshot.
class ObituaryLineTest : public ObituaryTest {
 protected:
  void SetUp() override {
    ObituaryTest::SetUp();
    snapshot_ = std::make_unique<ClientGameSnapshot>();
    snapshot_->numClients = 2;
    Name(0, 5, "Att");
    Name(1, 6, "Vic");
    cgameGlob[0].currentSnapshot = snapshot_.get();
    cgameGlob[0].clientNum = kSelf;
    CL_InitGameMessageWindows();
    CL_ClearGameMessageWindows(0);
  }
  void TearDown() override {
    // The snapshot is freed with the fixture after this call, so the global pointer to it must be
    // dropped first.
    cgameGlob[0].currentSnapshot = nullptr;
    ObituaryTest::TearDown();
  }
  void Name(int slot, int clientNum, const char* name) {
    snapshot_->clients[slot].clientNum = clientNum;
    memcpy(&snapshot_->clients[slot].csMember48, name, strlen(name) + 1);
  }
  static std::string LastLine() {
    const GameMsgWindow* w = CL_GetGameMsgWindow(0, 0);
    if (!w || w->activeLines == 0) return "";
    // The lines form a ring: with firstLine 6, three active lines and a capacity of 8, the newest
    // is (6 + 3 - 1) % 8 = 0.
    const GameMsgLine& line = w->lines[(w->firstLine + w->activeLines - 1) % w->lineCapacity];
    std::string text;
    // A line's text may run past the end of the buffer and go on at its start. The mask does that
    // wrap only for a textSize that is a power of two.
    for (int k = 0; k < line.textLength; k++) text += w->text[(line.textStart + k) & (w->textSize - 1)];
    return text;
  }
  std::unique_ptr<ClientGameSnapshot> snapshot_;
};

// '8' for the local player's team, '9' for the other, '7' where either is not a playing team.
TEST_F(ObituaryLineTest, EachNameTakesTheColourOfItsTeamAsTheLocalPlayerSeesIt) {
  struct Case {
    const char* what;
    uint32_t own, attacker, victim;
    int attackerNum;
    const char* attackerPart;  // before the kill icon
    const char* victimPart;    // after it
  };
  // Teams 1 and 2 are the playing ones. Seen from team 2, an attacker of team 1 gets '9' and a
  // victim of team 2 gets '8'; with own team 0 or 3 both names fall back to '7'.
  const Case cases[] = {
      {"free for all", 0, 0, 0, 5, "^7Att^7 ", " ^7Vic"},
      {"an ally kills an enemy", 1, 1, 2, 5, "^8Att^7 ", " ^9Vic"},
      {"seen from the other team", 2, 1, 2, 5, "^9Att^7 ", " ^8Vic"},
      {"a team kill", 2, 2, 2, 5, "^8Att^7 ", " ^8Vic"},
      {"a spectator's view", 3, 1, 2, 5, "^7Att^7 ", " ^7Vic"},
      {"the world kills an enemy", 1, 0, 2, -1, "", " ^9Vic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CG_GetClientInfo(0, kSelf)->team = c.own;
    CG_GetClientInfo(0, 5)->team = c.attacker;
    CG_GetClientInfo(0, 6)->team = c.victim;
    Kill(c.attackerNum, 6);
    const std::string line = LastLine();
    const std::string attackerPart = c.attackerPart, victimPart = c.victimPart;
    EXPECT_EQ(line.substr(0, attackerPart.size()), attackerPart) << line;
    EXPECT_NE(line.find("^\x01", attackerPart.size()), std::string::npos) << "the kill icon follows: " << line;
    // A line shorter than the expected ending would make the unsigned subtraction below wrap, so
    // the test stops here instead.
    ASSERT_GE(line.size(), victimPart.size());
    EXPECT_EQ(line.substr(line.size() - victimPart.size()), victimPart) << line;
  }
}

// A party member's membership tag closes in the name's team colour, not the plain one.
TEST_F(ObituaryLineTest, ANameAfterAMembershipTagKeepsItsTeamColour) {
  PartyMemberNames vip{};
  strcpy(vip.name, "Bob");
  strcpy(vip.membershipTag, "VIP");
  vip.tagType = 2;
  Party_SetMemberNamesForTest(true, 6, &vip);
  CG_GetClientInfo(0, kSelf)->team = 1;
  CG_GetClientInfo(0, 5)->team = 1;
  CG_GetClientInfo(0, 6)->team = 2;
  Kill(5, 6);
  // The names are taken back before the assertion, which returns early when it fails and would
  // leave them set for later tests.
  Party_SetMemberNamesForTest(true, 0, nullptr);
  const std::string line = LastLine();
  // The victim is an enemy, hence '9'. The tag switches to '3', and the closing bracket's '9'
  // carries on into the name.
  const std::string victimPart = " ^9[^3VIP^9]Bob";
  ASSERT_GE(line.size(), victimPart.size()) << line;
  EXPECT_EQ(line.substr(line.size() - victimPart.size()), victimPart) << line;
}

// "&&1" is where the other player's name goes, so "Vic" gives "You killed Vic". Keys other than
// these three return null.
const char* KillTexts(const char* key) {
  if (!strcmp(key, "CGAME_YOUKILLED")) return "You killed &&1";
  if (!strcmp(key, "CGAME_YOUWEREKILLED")) return "Killed by &&1";
  if (!strcmp(key, "CGAME_TEAMMATE")) return "team-mate";
  return nullptr;
}

TEST_F(ObituaryLineTest, TheKillerAndTheVictimGetACentrePrintNamingTheOther) {
  Loc_SetTranslationSourceForTest(KillTexts);
  Loc_RegisterDvars();
  struct Case {
    const char* what;
    uint32_t own, other;
    int attacker, victim;
    const char* print;  // empty: none
  };
  const Case cases[] = {
      {"the local player kills", 1, 2, kSelf, 6, "You killed Vic"},
      {"the local player kills a team-mate", 1, 1, kSelf, 6, "You killed ^1team-mate^7 Vic^7"},
      {"the local player is killed", 1, 2, 5, kSelf, "Killed by Att"},
      {"a suicide", 1, 2, kSelf, kSelf, ""},
      {"someone else's kill", 1, 2, 5, 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *CG_GetCenterPrint(0) = CgCenterPrint{};
    CG_GetClientInfo(0, kSelf)->team = c.own;
    // The other party is player 5 as the killer or player 6 as the victim, so both get the same
    // team.
    CG_GetClientInfo(0, 5)->team = c.other;
    CG_GetClientInfo(0, 6)->team = c.other;
    Kill(c.attacker, c.victim);
    EXPECT_STREQ(CG_GetCenterPrint(0)->text, c.print);
    // The print was cleared for this case, so 0 shows that none was started; 40000 is the client
    // time from SetUp.
    EXPECT_EQ(CG_GetCenterPrint(0)->startTime, c.print[0] ? 40000 : 0);
  }
  Loc_SetTranslationSourceForTest(nullptr);
}

}  // namespace
