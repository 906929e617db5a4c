// The project's match HUD script on the player's root, fed by a game library whose rows answer
// what each case sets: what its texts show, and when its end banner comes up.

#include <gtest/gtest.h>

#include <string>

#include "ui/lui/lui_test_support.h"

namespace {

// The rows the HUD reads, answering the globals the cases set; texts are localized as <KEY>.
constexpr char kFakeGame[] = R"(
Rows = { timeLeft = 0, time = 0, team = 0, teamScores = { 0, 0 }, ownScore = 0, me = 3, ranking = {},
  weapon = "defaultweapon_mp", dvars = { g_gametype = "war" }, limit = 0 }
Game.GetTimeLeft = function() return Rows.timeLeft end
Game.GetTime = function() return Rows.time end
Game.GetPlayerTeam = function() return Rows.team end
Game.GetTeamScore = function(t) return Rows.teamScores[t] end
Game.GetPlayerScore = function() return Rows.ownScore end
Game.GetPlayerClientnum = function() return Rows.me end
Game.GetPlayerScoreInfoAtRank = function(team, rank) return Rows.ranking[rank] end
Game.GetPlayerWeaponName = function() return Rows.weapon end
Engine.GetDvarString = function(name) return Rows.dvars[name] end
Game.GetOmnvar = function(name) if name == "ui_score_limit" then return Rows.limit end end
Engine.Localize = function(key) return "<" .. key .. ">" end
M = getmetatable(LUI.UIElement).__index
function Shown(name)
  local hud = LUI.roots.UIRoot0.m_hud
  if not hud then return "no HUD" end
  return M.getText(hud[name])
end
function BannerUp()
  local _, _, _, a = M.getCurrentRGBA(LUI.roots.UIRoot0.m_hud.banner)
  return a > 0
end
)";

class LuiWarHudTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddContentScripts();
    Start(false);
    ASSERT_EQ(Run(kFakeGame), "");
  }
  // The game becomes active, then one UI frame.
  void Begin(const std::string& rows) {
    ASSERT_EQ(Run(rows), "");
    Send("init_hud");
    Send("process_events");
  }
};

// The clock counts down while the match has an end, shows the time played while it has none
// (the time left is then minus the server time), and stops at 0:00 once the end has passed; the
// scores are the two teams' with the player's own first, or, without teams, his own against
// the best other player's (the second of the ranking when he leads it).
TEST_F(LuiWarHudTest, TheClockAndTheScoresShowWhatTheGameSays) {
  const struct {
    const char* rows;
    const char* clock;
    const char* friendly;
    const char* enemy;
  } cases[] = {
      {"Rows.timeLeft = 95400 Rows.time = 1000", "1:35", "0", "0"},
      {"Rows.timeLeft = -65000 Rows.time = 65000", "1:05", "0", "0"},
      {"Rows.timeLeft = -2000 Rows.time = 600000", "0:00", "0", "0"},
      {"Rows.team = 2 Rows.teamScores = { 3, 7 }", "0:00", "7", "3"},
      {"Rows.team = 1 Rows.teamScores = { 3, 7 }", "0:00", "3", "7"},
      {"Rows.ownScore = 4 Rows.ranking = { { client = 3, score = 4 }, { client = 5, score = 2 } }", "0:00", "4",
       "2"},
      {"Rows.ownScore = 1 Rows.ranking = { { client = 5, score = 6 }, { client = 3, score = 1 } }", "0:00", "1",
       "6"},
      {"Rows.ownScore = 2 Rows.ranking = { { client = 3, score = 2 } }", "0:00", "2", "0"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run("Rows.timeLeft = 0 Rows.time = 0 Rows.team = 0 Rows.teamScores = { 0, 0 } "
                  "Rows.ownScore = 0 Rows.ranking = {}"),
              "");
    Begin(c.rows);
    EXPECT_EQ(Global("Shown('clock')"), c.clock) << c.rows;
    EXPECT_EQ(Global("Shown('friendly')"), c.friendly) << c.rows;
    EXPECT_EQ(Global("Shown('enemy')"), c.enemy) << c.rows;
    EXPECT_EQ(Global("Shown('weapon')"), "defaultweapon_mp") << c.rows;
  }
}

// The banner stays down through the match; it comes up once either side reaches the server's
// score limit (not before, and never without a limit), and at the intermission it says the match
// ended unless the limit said why already. A HUD built again for a new game starts without it.
// The limit may reach the player after his HUD was built (a later snapshot brings it).
TEST_F(LuiWarHudTest, TheEndBannerComesUpAtTheScoreLimitOrTheIntermission) {
  Begin("Rows.limit = 5 Rows.team = 1 Rows.teamScores = { 3, 4 }");
  EXPECT_EQ(Global("BannerUp()"), "false");
  ASSERT_EQ(Run("Rows.teamScores = { 3, 5 }"), "");
  Send("process_events");
  EXPECT_EQ(Global("BannerUp()"), "true");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_SCORE_LIMIT_REACHED>");
  Send("intermission_began");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_SCORE_LIMIT_REACHED>") << "the limit's reason stays";

  Begin("Rows.limit = 0 Rows.teamScores = { 40, 50 }");
  EXPECT_EQ(Global("BannerUp()"), "false") << "no limit, no banner";
  Send("intermission_began");
  EXPECT_EQ(Global("BannerUp()"), "true");
  EXPECT_EQ(Global("Shown('banner')"), "<EXE_MATCHENDED>");

  Begin("Rows.limit = 0 Rows.teamScores = { 2, 1 }");
  ASSERT_EQ(Run("Rows.limit = 2"), "");
  Send("process_events");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_SCORE_LIMIT_REACHED>") << "a limit learned late";
}

// In a match with a time limit the banner comes up as the clock runs out, and not before; at the
// intermission it keeps saying so. An intermission that reaches the player a moment before his
// clock runs out says the match ended, until the clock gives the reason. A match without a time
// limit never runs out.
TEST_F(LuiWarHudTest, TheTimeLimitsBannerComesUpAsTheClockRunsOut) {
  Begin("Rows.timeLeft = 1500 Rows.time = 58500");
  EXPECT_EQ(Global("Shown('clock')"), "0:01");
  EXPECT_EQ(Global("BannerUp()"), "false");
  ASSERT_EQ(Run("Rows.timeLeft = 0 Rows.time = 60000"), "");
  Send("process_events");
  EXPECT_EQ(Global("Shown('clock')"), "0:00");
  EXPECT_EQ(Global("BannerUp()"), "true");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_TIME_LIMIT_REACHED>");
  Send("intermission_began");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_TIME_LIMIT_REACHED>");

  Begin("Rows.timeLeft = 40 Rows.time = 59960");
  Send("intermission_began");
  EXPECT_EQ(Global("Shown('banner')"), "<EXE_MATCHENDED>");
  ASSERT_EQ(Run("Rows.timeLeft = -10 Rows.time = 60010"), "");
  Send("process_events");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_TIME_LIMIT_REACHED>") << "the reason comes after";
  Send("intermission_began");
  EXPECT_EQ(Global("Shown('banner')"), "<MP_TIME_LIMIT_REACHED>");

  Begin("Rows.timeLeft = -700000 Rows.time = 700000");
  EXPECT_EQ(Global("Shown('clock')"), "11:40");
  EXPECT_EQ(Global("BannerUp()"), "false") << "no end, no banner";
}

// With "ui_matchHud" at 0 the game's start builds nothing, and the HUD of an earlier start goes.
TEST_F(LuiWarHudTest, TheHudSettingAtZeroLeavesTheRootEmpty) {
  Begin("");
  EXPECT_EQ(Global("Shown('clock')"), "0:00");
  Begin("Rows.dvars.ui_matchHud = '0'");
  EXPECT_EQ(Global("Shown('clock')"), "no HUD");
  EXPECT_EQ(Global("M.getFirstChild(LUI.roots.UIRoot0) == nil"), "true");
}

}  // namespace
