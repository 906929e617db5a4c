// The game type's scripts as a level loads them: which files and functions are required, the
// errors that name a missing one, the handles the callbacks get, and what each callback runner
// hands its script function.
#include "game/script/gsc_callbacks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bgame/bg_hitloc.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_script_level_fixture.h"
#include "game/g_sound_queue.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "server/server.h"

namespace {

constexpr int kCallbackNumbers[GSCR_GAME_TYPE_CALLBACK_COUNT] = {194, 187, 189, 188, 191, 182, 190, 179,
                                                                  195, 181, 180, 192, 193, 184, 186};

// A function that prints its name and its parameters; kinds has one letter per parameter,
// 'e' printing an entity by its number (undefined prints nothing), 'a' an array's first name and
// its size, any other its value.
std::string Printer(const std::string& name, const std::string& kinds) {
  std::string s = "function " + name + "\n";
  for (size_t i = 0; i < kinds.size(); i++) s += "  CreateLocalFromParam p" + std::to_string(i) + "\n";
  s += "  CheckParamsEnd\n";
  size_t values = kinds.size();
  for (size_t i = kinds.size(); i-- > 0;) {
    s += "  PushLocal p" + std::to_string(i) + "\n";
    // On undefined the method is refused, which leaves undefined.
    if (kinds[i] == 'e') s += "  CallBuiltinMethod0 entnum\n";
    // An array of structs: the name of its first element, then its size.
    if (kinds[i] == 'a') {
      s += "  Size\n  PushZero\n  PushLocal p" + std::to_string(i) + "\n  EvalArray\n  EvalObjectFromTop\n"
           "  EvalObjectField name\n";
      values++;
    }
  }
  s += "  PushString \"" + name + "\"\n  CallBuiltin " + std::to_string(values + 1) + " print\n  Pop\n  End\n";
  return s;
}

std::string Common() {
  return "file 1341\n" + Printer("#615", "") + "file 1342\n" + Printer("#521", "") + Printer("#220", "");
}

// The parameters each function of "1344" receives.
std::string Callbacks(int leaveOut = 0) {
  std::string s = "file 1344\n";
  const char* kinds[GSCR_GAME_TYPE_CALLBACK_COUNT] = {"",          "",          "s", "eeiissvvsi", "eeissvsii",
                                                      "",          "eeissvsi",  "",  "",           "",
                                                      "",          "eeissvsii", "",  "",           "a"};
  for (int i = 0; i < GSCR_GAME_TYPE_CALLBACK_COUNT; i++) {
    if (kCallbackNumbers[i] != leaveOut) s += Printer("#" + std::to_string(kCallbackNumbers[i]), kinds[i]);
  }
  return s;
}

std::string GameType() { return "file maps/mp/gametypes/war\n" + Printer("#615", ""); }

// Bots may play in a game that is not online: their script is required, its event optional.
std::string Bots(bool event = true) {
  return "file maps/mp/bots/_bots\n" + Printer("#615", "") + (event ? Printer("#185", "sv") : "");
}

class GameTypeScriptsTest : public ScriptLevelTest {
 protected:
  void TearDown() override {
    G_SetGameTypeScriptLoading(false);
    ScriptLevelTest::TearDown();
  }
  // Starts a level that loads the game type "war" from a zone of the source's files; the
  // level error's text, or "" when it starts.
  std::string Start(const std::string& source) {
    RegisterMantleAnims();
    WriteZone(Assemble(source), {{HITLOC_TABLE_FILE, ContentHitLocationTable()},
                                 {BULLET_PEN_TABLE_FILE, ContentInfoFile("bullet_penetration_mp")}});
    // Until the level has started, the test's print id is the game's RegisterWeapon: the text
    // it is handed names no weapon, and looking that up takes the default weapon asset.
    BeginZone(40, "common_mp", 0x4);
    static WeaponBuilder defaultWeapon("defaultweapon_mp");
    defaultWeapon.Register();
    Dvar_RegisterString(G_DVAR_GAMETYPE, "", "war", 0);
    Dvar_RegisterString(G_DVAR_MAPNAME, "", "mp_test", 0);
    G_SetGameTypeScriptLoading(true);
    std::string error;
    try {
      G_InitLevel(1000, 1, false, true, false);
    } catch (const ComErrorJump&) {
      error = Com_GetErrorText();
      Com_ResetErrorState();
      loading_ = Scr_IsLoadingScripts();
    }
    // From here on the scripts print and name entities as the test builtins do.
    Scr_RegisterBuiltin(Scr_TestPrint, 0, Scr_TestBuiltinId("print"));
    Scr_RegisterBuiltin(reinterpret_cast<BuiltinHandler>(Scr_TestEntNum), 0, Scr_TestBuiltinId("entnum"));
    return error;
  }
  void Frame() { Scr_RunCurrentThreads(); }
  GameEntity* Client(int n) {
    GameEntity* ent = &G_GetEntities()[n];
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    return ent;
  }
};

struct MissingCase {
  const char* label;
  std::string source;
  const char* error;
};

class MissingScriptTest : public GameTypeScriptsTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingScriptTest, StopsTheLevelNamingTheScript) { EXPECT_EQ(Start(GetParam().source), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    GameTypeScripts, MissingScriptTest,
    ::testing::Values(
        MissingCase{"no 1341", "file 1342\n" + Printer("#521", "") + Printer("#220", "") + GameType() + Callbacks() + Bots(),
                    "\x1f" "Could not find script '1341'"},
        MissingCase{"no struct maker",
                    "file 1341\n" + Printer("#615", "") + "file 1342\n" + Printer("#521", "") + GameType() + Callbacks() +
                        Bots(),
                    "\x1f" "Could not find label in script '1342'"},
        MissingCase{"no game type script", Common() + Callbacks() + Bots(),
                    "\x1f" "Could not find script 'maps/mp/gametypes/war'"},
        MissingCase{"no game type main",
                    Common() + "file maps/mp/gametypes/war\n" + Printer("other", "") + Callbacks() + Bots(),
                    "\x1f" "Could not find label in script 'maps/mp/gametypes/war'"},
        MissingCase{"no 1344", Common() + GameType() + Bots(), "\x1f" "Could not find script '1344'"},
        MissingCase{"the callback nothing starts", Common() + GameType() + Callbacks(180) + Bots(),
                    "\x1f" "Could not find label in script '1344'"},
        MissingCase{"the lobby members", Common() + GameType() + Callbacks(186) + Bots(),
                    "\x1f" "Could not find label in script '1344'"},
        MissingCase{"no bots script", Common() + GameType() + Callbacks(),
                    "\x1f" "Could not find script 'maps/mp/bots/_bots'"},
        // A map without its own script loads too.
        MissingCase{"the bot event is optional", Common() + GameType() + Callbacks() + Bots(false), ""}),
    [](const ::testing::TestParamInfo<MissingCase>& info) {
      std::string name;
      for (const char* c = info.param.label; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Which function each handle is shows where it runs (below); here, that every required one and
// the map's main have their own and the optional ones left out stay 0.
TEST_F(GameTypeScriptsTest, EveryRequiredFunctionHasItsHandleAndSoDoesTheMapScript) {
  ASSERT_EQ(Start(Common() + GameType() + Callbacks() + Bots() + "file maps/mp/mp_test\n" + Printer("#615", "")), "");
  const GScrLevelHandles* h = GScr_GetLevelHandles();
  std::set<uint32_t> seen;
  for (uint32_t handle : h->gameType) seen.insert(handle);
  for (uint32_t handle : {h->entityTrigger, h->scriptStructsBegin, h->scriptStructMaker, h->gameTypeMain, h->botsMain,
                          h->botEvent}) {
    seen.insert(handle);
  }
  seen.insert(h->mapMain);
  EXPECT_EQ(seen.size(), static_cast<size_t>(GSCR_GAME_TYPE_CALLBACK_COUNT + 7));
  EXPECT_EQ(seen.count(0u), 0u);
  EXPECT_EQ(h->botsGameTypeMain, 0u) << "no bots script of the game type";
  EXPECT_EQ(h->agentsMain, 0u) << "no agents";
}

TEST_F(GameTypeScriptsTest, EachRunnerHandsItsFunctionItsValues) {
  ASSERT_EQ(Start(Common() + GameType() + Callbacks() + Bots()), "");
  GameEntity* victim = Client(3);
  GameEntity* attacker = Client(4);
  const float point[3] = {1, 2, 3};
  const float dir[3] = {0, 0, -1};
  const uint32_t goal = SL_GetString("goal", 0);
  struct Case {
    const char* label;
    std::function<void()> run;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"game type main", [] { GScr_StartGameTypeMain(); }, "#615"},
      {"start game type", [] { GScr_CallbackStartGameType(); }, "#194"},
      {"connect", [&] { GScr_CallbackPlayerConnect(victim); }, "#187"},
      {"disconnect without a reason", [&] { GScr_CallbackPlayerDisconnect(victim, nullptr); }, "#189 NULL"},
      {"a long reason is cut to 25 characters",
       [&] { GScr_CallbackPlayerDisconnect(victim, "abcdefghijklmnopqrstuvwxyz0123"); },
       "#189 abcdefghijklmnopqrstuvwxy"},
      {"damage",
       [&] {
         GScr_CallbackPlayerDamage(victim, attacker, attacker, 25, 4, MOD_RIFLE_BULLET, 0, false, point, dir,
                                   HITLOC_HEAD, 50);
       },
       "#188 4 4 25 4 MOD_RIFLE_BULLET  (1, 2, 3) (0, 0, -1) head 50"},
      {"damage without inflictor, point or direction, a means of death past the table",
       [&] { GScr_CallbackPlayerDamage(victim, nullptr, attacker, 5, 0, 19, 0, false, nullptr, nullptr, 99, 0); },
       "#188  4 5 0 badMOD    none 0"},
      {"killed: nine values",
       [&] {
         GScr_CallbackPlayerKilled(victim, attacker, attacker, 100, MOD_HEAD_SHOT, 0, false, dir, HITLOC_HEAD, 50,
                                   700);
       },
       "#191 4 4 100 MOD_HEAD_SHOT  (0, 0, -1) head 50 700"},
      {"grenade suicide",
       [&] { GScr_CallbackGrenadeSuicide(victim, victim, victim, 100000, MOD_SUICIDE, 0, false, nullptr, 0, 0); },
       "#190 3 3 100000 MOD_SUICIDE   none 0"},
      {"last stand ends with 0",
       [&] {
         GScr_CallbackPlayerLastStand(victim, attacker, attacker, 30, MOD_RIFLE_BULLET, 0, false, dir, HITLOC_HEAD,
                                      10);
       },
       "#192 4 4 30 MOD_RIFLE_BULLET  (0, 0, -1) head 10 0"},
      {"resumed", [&] { GScr_CallbackPlayerResumed(victim); }, "#193"},
      {"outside the world", [&] { GScr_CallbackEntityOutsideWorld(victim); }, "#182"},
      {"host migration", [] { GScr_CallbackHostMigration(); }, "#184"},
      {"lobby members: one struct per valid member",
       [&] {
         GScrLobbyMember members[3] = {};
         members[0].valid = true;
         std::strcpy(members[0].name, "Host");
         members[2].valid = true;
         GScr_CallbackLobbyMembers(members, 3);
       },
       "#186 Host 2"},
      {"bot event", [&] { GScr_CallbackBotEvent(victim, goal, point); }, "#185 goal (1, 2, 3)"},
      {"bot event without a position", [&] { GScr_CallbackBotEvent(victim, goal, nullptr); }, "#185 goal "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t at = Printed().size();
    c.run();
    Frame();
    EXPECT_EQ(Printed().substr(at), c.printed + "\n");
  }
  SL_RemoveRefToString(goal);
}

// A bot hears no sound, but its script learns of each queued line as it starts, the silent
// ones (sound 0) too; a player's queue calls no bot script.
TEST_F(GameTypeScriptsTest, AQueuedLineCallsTheBotEventOfABotOnly) {
  ASSERT_EQ(Start(Common() + GameType() + Callbacks() + Bots()), "");
  constexpr int kBot = 3, kPlayer = 4;
  const int savedCount = g_svs.clientCount;
  g_svs.clientCount = SV_MAX_CLIENTS;
  g_svs.clients[kBot].clientKind = SV_CLIENT_KIND_BOT;
  GameEntity* bot = Client(kBot);
  GameEntity* player = Client(kPlayer);
  const uint32_t line = SL_GetString("bs_line", 0);
  const float at[3] = {1, 2, 3};
  struct Case {
    const char* label;
    GameEntity* ent;
    uint16_t sound;
    const char* printed;
  };
  const Case cases[] = {
      {"a silent line of a bot", bot, 0, "#185 bs_line (1, 2, 3)\n"},
      {"a sounding line of a bot", bot, 7, "#185 bs_line (1, 2, 3)\n"},
      {"a silent line of a player", player, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t printedBefore = Printed().size();
    G_SoundQueueAdd(c.ent, line, c.sound, at, 0, 0, false);
    Frame();
    EXPECT_EQ(Printed().substr(printedBefore), c.printed);
    G_SoundQueueClear(c.ent);
  }
  SL_RemoveRefToString(line);
  g_svs.clients[kBot].clientKind = 0;
  g_svs.clientCount = savedCount;
}

}  // namespace
