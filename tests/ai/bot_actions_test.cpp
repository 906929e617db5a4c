// A bot's movement buttons around a fight: when it sprints, the dive a flash makes it take and
// the stumble otherwise, the stance a dive leaves, and the crouch timer a camping bot never runs;
// and when it swings its weapon at an enemy in reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/bot/bot_actions.h"
#include "ai/bot/bot_aim.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_weapons.h"
#include "ai_fixture.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_state.h"
#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "bgame/weapons/bg_weapons.h"
#include "bot_fixture.h"
#include "game/g_level.h"

namespace {

// Calls single steps of a bot's command building, such as sprint, blinded reaction, stance and
// melee, and checks the buttons and moves they leave in a fresh UserCmd. No full brain frame runs,
// so the tests write by hand what those steps read: the route, the flash, the sight of an enemy
// and the player state. State that one step leaves in the brain, such as a dive or a crouch timer,
// is what the next step or the next pass picks up. Where time has to pass, it moves by this many
// milliseconds per pass.
constexpr int32_t kStep = 50;

// Adds a route, a flash and a weapon to the bot of the base fixture. The shellshock set and the
// weapon table are global, so whatever a test changes in them is undone in TearDown.
class BotActionsTest : public BotLevelTest {
 protected:
  void SetUp() override {
    BotLevelTest::SetUp();
    // Set 0 is copied before any test runs, because Flash writes to the shared entry itself.
    parms = BG_GetShellshockParms(0);
    savedParms = *parms;
  }
  void TearDown() override {
    *parms = savedParms;
    // An empty list means that Arm was not called, and then the table is left as it was.
    if (!weapons_.empty()) BG_ClearWeaponTable();
    BotLevelTest::TearDown();
  }
  // A rifle in hand with the melee flag the bots read, its clip holding the rounds given.
  WeaponValue Arm(bool meleeFlag, int rounds) {
    // The table is reset before the first weapon goes in and not again, so rifles registered by
    // earlier calls stay valid.
    if (weapons_.empty()) TestResetWeaponTable(weapons_);
    const char* name = meleeFlag ? "q7_bayonet_rifle_mp" : "q7_plain_rifle_mp";
    // Index 0 means the name is unknown. A second call with the same flag skips the building and
    // just sets the rounds.
    if (!BG_FindWeaponIndexForName(name)) {
      weapons_.push_back(std::make_unique<WeaponBuilder>(name));
      weapons_.back()->Int(1340, WEAPTYPE_BULLET).Int(1344, WEAPCLASS_RIFLE).Int(1360, WEAPINVENTORY_PRIMARY);
      weapons_.back()->Int(1608, 30).Byte(WEAPON_KEY_MELEE_ALWAYS, meleeFlag ? 1 : 0).Ammo(name, name).Register();
    }
    const WeaponValue w = BG_GetOrRegisterWeaponIndex(name, nullptr);
    PlayerState* ps = brain->ps;
    // The rifle has to be both the weapon in hand and one the player carries.
    ps->weapon = ps->weapons[0] = w;
    BG_SetClipAmmo(ps, BG_GetWeaponClipType(w, false), 0, rounds);
    return w;
  }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  int32_t Now() const { return G_GetLevel()->time; }
  // A route of two points ending at the point, arrival radius r.
  void Route(float x, float r) {
    brain->path.pointCount = 2;
    // The points carry -1 instead of the number of a graph node; the route is described by its end
    // position alone.
    brain->path.points[0].nodeNum = brain->path.points[1].nodeNum = -1;
    brain->path.endPos[0] = x;
    brain->path.endPos[1] = brain->path.endPos[2] = 0.0f;
    brain->moveRadius = r;
  }
  void Flash(int32_t durationMs) {
    parms->screenType = SHELLSHOCK_SCREEN_FLASHED;
    parms->screenFadeTime = 0;
    // Index 0 is the set parms points at, so the player's shock uses the values just written.
    brain->ps->shellshockIndex = 0;
    BG_ShellshockStartTime(brain->ps) = Now();
    BG_ShellshockDuration(brain->ps) = durationMs;
    Value(BOT_DV_VISION_BLINDED) = 0.5f;
  }
  ShellshockParms* parms = nullptr;
  ShellshockParms savedParms{};
};

TEST_F(BotActionsTest, SprintNeedsARouteAStraightRunAndAForwardMoveOfAtLeast105) {
  const struct {
    const char* what;
    int8_t forward;
    uint32_t stateFlags, prevButtons, botFlags;
    float radius;
    int32_t crouchForMs, latch;
    bool sprints;
  } cases[] = {
      {"full forward", 127, 0, 0, 0, 150, 0, 0, true},
      {"105 forward", 105, 0, 0, 0, 150, 0, 0, true},
      {"104 forward", 104, 0, 0, 0, 150, 0, 0, false},
      {"a turn of 50 degrees or more still to make", 127, BOT_STATE_BIG_TURN, 0, 0, 150, 0, 0, false},
      {"attacked in the last command", 127, 0, 0x1, 0, 150, 0, 0, false},
      {"threw in the last command", 127, 0, 0x80000, 0, 150, 0, 0, false},
      {"crouch timer running", 127, 0, 0, 0, 150, 500, 0, false},
      {"sprint latch held", 127, 0, 0, 0, 150, 0, 1, false},
      {"arrival radius below 100", 127, 0, 0, 0, 50, 0, 0, false},
      {"arrival radius below 100 with \"force_sprint\"", 127, 0, 0, 0x10, 50, 0, 0, true},
  };
  // Each pass writes all the inputs again, so no row inherits anything from the one before.
  for (const auto& c : cases) {
    Route(1000, c.radius);
    brain->stateFlags = c.stateFlags;
    brain->prevCmd->buttons = c.prevButtons;
    brain->botFlags = c.botFlags;
    // A row with 0 sets the timer to the present time, which already counts as run out.
    brain->crouchUntil = Now() + c.crouchForMs;
    brain->ps->sprintState[0] = c.latch;
    UserCmd cmd{};
    cmd.forwardmove = c.forward;
    SV_BotSprint(brain, &cmd);
    EXPECT_EQ((cmd.buttons & BUTTON_SPRINT) != 0, c.sprints) << c.what;
  }
  brain->prevCmd->buttons = 0;
  // Everything else stays as the last row left it, a state that did sprint with "force_sprint"
  // set. The missing route alone stops the bot, so the flag does not stand in for one.
  brain->path.pointCount = 0;
  UserCmd cmd{};
  cmd.forwardmove = 127;
  SV_BotSprint(brain, &cmd);
  EXPECT_EQ(cmd.buttons & BUTTON_SPRINT, 0u) << "no route";
}

TEST_F(BotActionsTest, ABlindedDiveStaysProne250MsPastTheBlindness) {
  Value(BOT_DV_BLIND_DIVE_CHANCE) = 1.0f;
  Flash(2000);
  int32_t lastBlind = -1;
  int proneSteps = 0;
  // 50 passes of 50 ms cover 2500 ms, enough for the 2000 ms flash and the 250 ms that follow it.
  for (int i = 0; i < 50; i++) {
    UserCmd cmd{};
    // The reaction comes before the stance, because it decides on the dive that SV_BotStance then
    // turns into the prone button.
    const bool blinded = SV_BotBlindedReaction(brain, &cmd);
    EXPECT_EQ(blinded, Bot_Blinded(brain));
    if (blinded) lastBlind = Now();
    SV_BotStance(brain, &cmd);
    const bool prone = (cmd.buttons & BUTTON_PRONE) != 0;
    EXPECT_EQ(cmd.buttons & BUTTON_CROUCH, 0u);
    if (lastBlind >= 0) {
      // In a blinded pass the difference is 0, so prone is expected there too. After the last one
      // the bot is still prone at 200 ms and up again at 250.
      EXPECT_EQ(prone, Now() < lastBlind + 250) << Now() - lastBlind << " ms after the last blinded step";
      EXPECT_EQ(brain->stance, prone ? BOT_STANCE_PRONE : BOT_STANCE_ALL);
    }
    proneSteps += prone;
    SetTime(Now() + kStep);
  }
  ASSERT_GE(lastBlind, 0) << "the flash blinded the bot";
  // A single blinded pass would already give five prone ones, at 0, 50, 100, 150 and 200 ms. More
  // than five shows that the blindness held over several passes.
  EXPECT_GT(proneSteps, 5);
  EXPECT_EQ(brain->stateFlags & (BOT_STATE_BLINDED | BOT_STATE_BLINDED_DIVE), 0u) << "cleared once it sees again";
}

TEST_F(BotActionsTest, ABlindedBotThatDidNotDiveStumblesAndHoldsEachStumbleForAWhile) {
  Value(BOT_DV_BLIND_DIVE_CHANCE) = 0.0f;
  Flash(4000);
  UserCmd cmd{};
  ASSERT_TRUE(SV_BotBlindedReaction(brain, &cmd));
  // The forward choices leave out 0 while the sideways ones include it, so a stumbling bot keeps
  // moving forward or back.
  const int8_t forwards[] = {-64, 64, 127, -127};
  const int8_t rights[] = {-127, -64, 64, 127, 0};
  EXPECT_NE(std::find(std::begin(forwards), std::end(forwards), cmd.forwardmove), std::end(forwards));
  EXPECT_NE(std::find(std::begin(rights), std::end(rights), cmd.rightmove), std::end(rights));
  EXPECT_GE(brain->blindMoveTime, Now() + 1500);
  EXPECT_LT(brain->blindMoveTime, Now() + 3000);
  EXPECT_EQ(brain->diveUntil, 0) << "no dive";
  const int32_t renew = brain->blindMoveTime;
  // The shortest hold is 1500 ms, so 1000 ms later the stumble is not yet due for renewal,
  // whatever was drawn.
  SetTime(Now() + 1000);
  UserCmd held{};
  // 11 is in neither list of stumble moves, so finding it again proves that the command was left
  // alone.
  held.forwardmove = 11;
  ASSERT_TRUE(SV_BotBlindedReaction(brain, &held));
  EXPECT_EQ(held.forwardmove, 11) << "between renewals the command keeps its bytes";
  EXPECT_EQ(brain->blindMoveTime, renew);
  brain->botFlags |= 0x4;  // "disable_movement"
  // The flash lasts 4000 ms and only 1000 have passed, so it is the flag and not returning sight
  // that ends the reaction.
  EXPECT_FALSE(SV_BotBlindedReaction(brain, &held));
}

TEST_F(BotActionsTest, TheCrouchTimerRunsOnlyOutsideTheCampAndScriptedStyles) {
  const struct {
    const char* what;
    int32_t style, styleOverride;
    bool campGoal;
    bool timer;
  } cases[] = {
      {"default style", BOT_PATH_DEFAULT, 0, false, true},
      {"camp style", 4, 0, false, false},
      {"scripted style", 9, 0, false, false},
      {"camp style by override", BOT_PATH_DEFAULT, 4, false, false},
      {"a route to a \"camp\" goal", BOT_PATH_DEFAULT, 0, true, false},
  };
  brain->ps->hands[0].weaponState = 9;  // reloading: the bot wants to crouch
  for (const auto& c : cases) {
    Route(300, 16);
    // Cleared for each row; a timer started by the first row would otherwise still be running in
    // those that expect none.
    brain->crouchUntil = 0;
    brain->moveStyle = c.style;
    // An override other than 0 takes the place of the style, so the fourth row behaves like the
    // camp style although its own style is the default.
    brain->moveStyleOverride = c.styleOverride;
    brain->goalKind = c.campGoal ? BOT_GOAL_STAY : BOT_GOAL_NONE;
    // The goal stands where the route ends, at x = 300, which makes the last row a route to that
    // goal.
    brain->goalPos[0] = 300.0f;
    UserCmd cmd{};
    cmd.forwardmove = 127;
    SV_BotStance(brain, &cmd);
    EXPECT_EQ(brain->crouchUntil > Now(), c.timer) << c.what;
    EXPECT_EQ((cmd.buttons & BUTTON_CROUCH) != 0, c.timer) << c.what;
  }
}

TEST_F(BotActionsTest, TheStanceFollowsTheOverrideAndWhatThePlayerMayDo) {
  // Without an override the first stance allowed is taken, in the order stand, crouch, prone. A
  // forbidden override falls back to the same order, so the last row stands and presses neither
  // button.
  const struct {
    const char* what;
    uint32_t override, moveFlags;
    uint32_t buttons;
  } cases[] = {
      {"free: stands", 0, 0, 0},
      {"override crouch", BOT_STANCE_CROUCH, 0, BUTTON_CROUCH},
      {"override prone", BOT_STANCE_PRONE, 0, BUTTON_PRONE},
      {"may not stand: crouches", 0, PMF_NO_STAND, BUTTON_CROUCH},
      {"may neither stand nor crouch: prone", 0, PMF_NO_STAND | PMF_NO_CROUCH, BUTTON_PRONE},
      {"override prone where prone is forbidden: the first stance left", BOT_STANCE_PRONE, PMF_NO_PRONE, 0},
  };
  for (const auto& c : cases) {
    brain->stanceOverride = c.override;
    brain->ps->moveFlags = c.moveFlags;
    UserCmd cmd{};
    // Both buttons start pressed, so the stance step has to clear what it does not choose as well
    // as set what it does.
    cmd.buttons = BUTTON_CROUCH | BUTTON_PRONE;
    SV_BotStance(brain, &cmd);
    EXPECT_EQ(cmd.buttons & (BUTTON_CROUCH | BUTTON_PRONE), c.buttons) << c.what;
  }
}

// An enemy 40 units ahead, seen for 2 s, well inside the default melee range of 64: with rounds
// in the clip a bot swings about three times in four, unless its weapon carries the melee flag;
// with an empty clip it always swings. Each swing is a fresh press (the last command lacked it).
TEST_F(BotActionsTest, AWeaponWithTheMeleeFlagIsAlwaysSwungAtAnEnemyInReach) {
  GameEntity* enemy = Player(1, 2, 40, 0);
  enemy->client->ps.origin[0] = 40.0f;  // its eye is its player state's
  Sentient_SetEnemy(brain->sentient, enemy, false);
  brain->settings.difficultyFlags |= 0x80;  // melee reactions allowed
  Value(BOT_DV_MELEE_DIST) = 100.0f;
  Value(BOT_DV_MELEE_REACTION_TIME) = 0.0f;
  SV_BotUpdateEyes(bot);  // the view the brain frame keeps: along +x
  // At three in four, 200 tries give about 150 swings with a spread of about 6, so 120 to 180
  // leaves nearly five spreads on either side and a chance failure is very unlikely.
  const struct {
    const char* what;
    bool flag;
    int rounds, minSwings, maxSwings;
  } cases[] = {
      {"melee flag, loaded", true, 10, 200, 200},
      {"no flag, loaded", false, 10, 120, 180},
      {"no flag, empty clip", false, 0, 200, 200},
  };
  for (const auto& c : cases) {
    // The last two rows share one rifle and differ in the rounds alone, so the empty clip is what
    // lifts the swings to 200.
    Arm(c.flag, c.rounds);
    int swings = 0;
    for (int i = 0; i < 200; i++) {
      Seen(enemy, 0, 2000);
      // The sighting and the distance are written again before each try, so that every try starts
      // from the same fight.
      brain->combat.engageDist = 40.0f;
      g_svs.clients[kBotSlot].lastUsercmd.buttons = 0;
      brain->prevCmd = &g_svs.clients[kBotSlot].lastUsercmd;
      UserCmd cmd{};
      // The returned value and the button must agree: a step that reports a swing without pressing
      // melee, or the reverse, fails here.
      const bool acted = SV_BotMeleeAction(brain, brain->ps, &cmd);
      EXPECT_EQ(acted, (cmd.buttons & BUTTON_MELEE) != 0) << c.what;
      swings += acted;
    }
    EXPECT_GE(swings, c.minSwings) << c.what;
    EXPECT_LE(swings, c.maxSwings) << c.what;
  }
}

}  // namespace
