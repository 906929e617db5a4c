// Side and team colours as the viewer sees other players: the setting each case reads by name,
// white for a setting that does not exist, and the team number past the list.

#include "cgame/hud/cg_team_colors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "online/party/party_voice.h"
#include "support/game_session_members.h"
#include "support/party_lobby_records.h"

namespace {

struct Rgb {
  float r, g, b;
};
constexpr Rgb kMyTeam = {0.44f, 0.81f, 1.0f};
constexpr Rgb kTeamEnemy = {0.72f, 0.2f, 0.2f};
constexpr Rgb kBlindEnemy = {1.0f, 0.02f, 0.01f};
constexpr Rgb kSpectator = {0.25f, 0.25f, 0.25f};
constexpr Rgb kParty = {1.0f, 0.89f, 0.44f};
constexpr Rgb kWhite = {1, 1, 1};

void ExpectColor(const float* c, const Rgb& e) {
  // The settings keep colours as bytes.
  EXPECT_NEAR(c[0], e.r, 1.0f / 255);
  EXPECT_NEAR(c[1], e.g, 1.0f / 255);
  EXPECT_NEAR(c[2], e.b, 1.0f / 255);
}

class TeamColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
    CG_SetCasterView(0, false);
  }
  void TearDown() override {
    CG_SetCasterView(0, false);
    // The teams stay with this suite.
    cgameGlob[0].currentSnapshot = nullptr;
  }
  // Clients 0.. with these teams; the local player is client 0, the view shows client shown.
  void Teams(std::initializer_list<int> teams, int shown = 0) {
    ClientGameSnapshot& snap = cgameGlob[0].snapshots[0];
    snap.numClients = 0;
    for (int team : teams) {
      snap.clients[snap.numClients].clientNum = static_cast<uint8_t>(snap.numClients);
      snap.clients[snap.numClients].csMember06 = static_cast<uint32_t>(team);
      snap.numClients++;
    }
    snap.ps.clientNum = static_cast<int8_t>(shown);
  }
};

TEST_F(TeamColorTest, TeamColoursByAbsoluteTeam) {
  struct Case {
    int team;
    const char* prefix;
    Rgb color;
  };
  const Case cases[] = {
      {0, "cg_TeamColor", kTeamEnemy}, {1, "cg_TeamColor", kTeamEnemy}, {2, "cg_TeamColor", kMyTeam},
      {3, "cg_TeamColor", kSpectator}, {2, "cg_NoSuchPrefix", kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    float color[4] = {};
    CG_GetTeamColor(c.team, c.prefix, color);
    ExpectColor(color, c.color);
  }
  float untouched[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  CG_GetTeamColor(4, "cg_TeamColor", untouched);
  EXPECT_FLOAT_EQ(untouched[0], 0.1f);
  EXPECT_FLOAT_EQ(untouched[3], 0.4f);
}

TEST_F(TeamColorTest, SideColoursAsTheViewerSeesThem) {
  struct Case {
    const char* what;
    std::initializer_list<int> teams;
    int shown;
    bool caster;
    int client;
    Rgb color;
  };
  const Case cases[] = {
      {"the viewer itself", {1, 1, 2}, 0, false, 0, kMyTeam},
      {"a team mate", {1, 1, 2}, 0, false, 1, kMyTeam},
      {"an enemy", {1, 1, 2}, 0, false, 2, kBlindEnemy},
      {"a spectator, whatever the viewer's team", {1, 3}, 0, false, 1, kSpectator},
      {"free-for-all players are enemies", {0, 0}, 0, false, 1, kBlindEnemy},
      {"the caster sees team 2 as its own", {1, 2, 1}, 0, true, 1, kMyTeam},
      {"the caster sees team 1 as the enemy", {2, 2, 1}, 0, true, 2, kBlindEnemy},
      {"a spectator following a player sees its team mates", {3, 1, 1, 2}, 1, false, 2, kMyTeam},
      {"and its enemies", {3, 1, 1, 2}, 1, false, 3, kBlindEnemy},
      {"following a spectator: team 2 is my team", {3, 3, 2}, 1, false, 2, kMyTeam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Teams(c.teams, c.shown);
    CG_SetCasterView(0, c.caster);
    float color[4] = {};
    CG_GetSideColor(0, c.client, "cg_TeamColor", "cg_ColorBlind", color);
    ExpectColor(color, c.color);
  }
}

TEST_F(TeamColorTest, PartyMembersOnTheViewersTeamTakeThePartyColour) {
  // The game session's slots 0-3 hold players 0x100 + slot; the viewer (0x100), 0x101 and 0x103
  // are in the local player's party. Client 20 is on the viewer's team too.
  q7test::GameSessionMembers session(4, 0x100);
  PartyTest_SetPlayerInParty(0x100, true);
  PartyTest_SetPlayerInParty(0x101, true);
  PartyTest_SetPlayerInParty(0x103, true);
  Teams({1, 1, 1, 2, 1});
  cgameGlob[0].snapshots[0].clients[4].clientNum = 20;
  const struct {
    const char* what;
    int client;
    Rgb color;
  } cases[] = {
      {"a team mate in the party", 1, kParty},
      {"a team mate outside it", 2, kMyTeam},
      {"an enemy in the party stays an enemy", 3, kBlindEnemy},
      {"the viewer itself, though in the party", 0, kMyTeam},
      {"client 20, past the session's slots", 20, kMyTeam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float color[4] = {};
    CG_GetSideColor(0, c.client, "cg_TeamColor", "cg_ColorBlind", color);
    ExpectColor(color, c.color);
  }
  // A slot that no member holds is in no party.
  session->members[1].registered = 0;
  float color[4] = {};
  CG_GetSideColor(0, 1, "cg_TeamColor", "cg_ColorBlind", color);
  ExpectColor(color, kMyTeam);
  for (uint64_t id : {0x100, 0x101, 0x103}) PartyTest_SetPlayerInParty(id, false);
}

}  // namespace
