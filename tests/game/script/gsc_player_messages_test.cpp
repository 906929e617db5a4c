// Texts for the players: announcements and game messages as the clients receive them, prints,
// cinematics, notice slots and other configstrings, use-trigger hint strings and the kick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "server/server.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

// Ids from 0x8000 up are methods and go through Call with an entity number; the smaller ones are
// functions without a self and go through CallFunction.
constexpr uint32_t ANNOUNCE = 0x15c, ANNOUNCE_TO = 0x15d, GAME_MSG = 0x198, BOLD_MSG = 0x199, PRINT_ALL = 0x172,
                   PRINT_TO = 0x173, CINEMATIC = 0x2b0, LOOP_CINEMATIC = 0x2b1, STOP_CINEMATIC = 0x2b2,
                   LEADERBOARDS = 0x8019, NOTICE2 = 0x145, NOTICE5 = 0x288, TIMED_SOUND = 0xfc, SET_VECTOR = 0x47,
                   CLEAR_VECTOR = 0x48, HINT = 0x80de, HINT_FLAG = 0x8497, KICK = 0x13f,
                   SECOND_HINT = 0x8553, USE_TEAM = 0x8013;

// Two connected clients let a test tell a broadcast from a message to one player. Mark notes how
// far a client has received, and ReceivedTexts returns what came after that mark, so a mark must
// be taken before the call under test.
class PlayerMessagesTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    walker = Connected(0, "Walker");
    runner = Connected(1, "Runner");
  }
  static std::string Configstring(int index) {
    char text[1100];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  GameEntity* walker = nullptr;
  GameEntity* runner = nullptr;
};

TEST_F(PlayerMessagesTest, AnnouncementsShowNamesGameMessagesCarryNumbers) {
  const std::vector<Arg> pieces = {IS("MP_KILLED_BY"), S("now"), E(walker)};
  const int mark0 = Mark(0), mark1 = Mark(1);
  ASSERT_FALSE(CallFunction(ANNOUNCE, pieces).raised);
  ASSERT_FALSE(CallFunction(GAME_MSG, pieces).raised);
  ASSERT_FALSE(CallFunction(BOLD_MSG, pieces).raised);
  // The pieces are joined by the byte 0x1f. The announcement names the player, while the two game
  // messages carry client number 0 between equals signs. A hex escape in C++ swallows the hex
  // digits that follow it, so a piece beginning with a to f or a digit would need its literal
  // split after \x1f.
  const std::vector<std::string> expected = {
      "c \"MP_KILLED_BY\x1fnow\x1fWalker^7\" 2",
      "f \"MP_KILLED_BY\x1fnow\x1f=0=^7\"",
      "g \"MP_KILLED_BY\x1fnow\x1f=0=^7\"",
  };
  EXPECT_EQ(ReceivedTexts(0, mark0), expected);
  EXPECT_EQ(ReceivedTexts(1, mark1), expected);
  // To one player: from the second argument on, the other client gets nothing.
  const int before0 = Mark(0), before1 = Mark(1);
  ASSERT_FALSE(CallFunction(ANNOUNCE_TO, {E(runner), IS("MP_READY")}).raised);
  EXPECT_TRUE(ReceivedTexts(0, before0).empty());
  EXPECT_EQ(ReceivedTexts(1, before1), std::vector<std::string>{"c \"MP_READY\" 2"});
  // The world is an entity but no player, so it cannot be the receiver.
  EXPECT_TRUE(CallFunction(ANNOUNCE_TO, {E(&G_GetEntities()[ENTITYNUM_WORLD]), IS("MP_READY")}).raised);
}

TEST_F(PlayerMessagesTest, PrintsAndCinematicsAreSentAsTheyAre) {
  const struct {
    uint32_t id;
    std::vector<Arg> args;
    const char* toWalker;  // null: nothing
    const char* toRunner;
  } rows[] = {
      {PRINT_ALL, {S("hello \x1f")}, "e \"hello \x1f\"", "e \"hello \x1f\""},
      {PRINT_ALL, {}, nullptr, nullptr},
      {PRINT_TO, {E(runner), S("psst")}, nullptr, "e \"psst\""},
      {PRINT_TO, {E(runner)}, nullptr, nullptr},
      {CINEMATIC, {S("intro")}, "9 \"intro\" 0", "9 \"intro\" 0"},
      {CINEMATIC, {S("intro"), I(3)}, "9 \"intro\" 2", "9 \"intro\" 2"},
      {CINEMATIC, {S("intro"), I(0)}, "9 \"intro\" 0", "9 \"intro\" 0"},
      {LOOP_CINEMATIC, {S("loop")}, "9 \"loop\" 1", "9 \"loop\" 1"},
      {STOP_CINEMATIC, {}, ":", ":"},
  };
  // Fresh marks for each row keep the texts of earlier rows out of the comparison. Prints without
  // a text send nothing and raise no error. The number after a cinematic's name is 0 without a
  // second argument or with 0, 2 for the argument 3, and 1 for the looping call.
  for (const auto& row : rows) {
    const int mark0 = Mark(0), mark1 = Mark(1);
    ASSERT_FALSE(CallFunction(row.id, row.args).raised) << std::hex << row.id;
    const auto expect = [](const char* text) { return text ? std::vector<std::string>{text} : std::vector<std::string>{}; };
    EXPECT_EQ(ReceivedTexts(0, mark0), expect(row.toWalker)) << std::hex << row.id;
    EXPECT_EQ(ReceivedTexts(1, mark1), expect(row.toRunner)) << std::hex << row.id;
  }
  const int mark1 = Mark(1);
  ASSERT_FALSE(Call(LEADERBOARDS, runner->s.number).raised);
  EXPECT_EQ(ReceivedTexts(1, mark1), std::vector<std::string>{"I"});
}

TEST_F(PlayerMessagesTest, ConfigstringsTakeTheirTexts) {
  ASSERT_FALSE(CallFunction(NOTICE2, {S("bomb planted"), F(2.5f)}).raised);
  // The duration is given in seconds and stored in milliseconds: 2.5 becomes 2500.
  EXPECT_EQ(Configstring(1233), "\"bomb planted\" 2500");
  ASSERT_FALSE(CallFunction(NOTICE5, {S("x")}).raised);
  EXPECT_EQ(Configstring(1236), "\"x\" 1000") << "one second without a duration";
  // The text is required, and a third argument is refused.
  EXPECT_TRUE(CallFunction(NOTICE2).raised);
  EXPECT_TRUE(CallFunction(NOTICE2, {S("a"), F(1), F(2)}).raised);
  // The sound's time is absolute: level time 5000 plus 1.25 seconds gives the 6250 in the string.
  // An empty sound name or a negative time is refused.
  G_GetLevel()->time = 5000;
  ASSERT_FALSE(CallFunction(TIMED_SOUND, {S("mp_horn"), F(1.25f)}).raised);
  EXPECT_EQ(Configstring(1194), "n\\mp_horn\\t\\6250\\v\\1000\\e\\1");
  EXPECT_TRUE(CallFunction(TIMED_SOUND, {S("")}).raised);
  EXPECT_TRUE(CallFunction(TIMED_SOUND, {S("mp_horn"), F(-0.5f)}).raised);
  ASSERT_FALSE(CallFunction(SET_VECTOR, {F(1.5f), F(-2), F(0.25f)}).raised);
  EXPECT_EQ(Configstring(2), "1.5 -2 0.25");
  EXPECT_TRUE(CallFunction(SET_VECTOR, {F(1), F(2)}).raised);
  // Clearing takes no argument at all, and setting does not accept two components; neither refusal
  // is allowed to pass as a shorter form of the call.
  EXPECT_TRUE(CallFunction(CLEAR_VECTOR, {I(1)}).raised);
  ASSERT_FALSE(CallFunction(CLEAR_VECTOR).raised);
  EXPECT_EQ(Configstring(2), "");
}

TEST_F(PlayerMessagesTest, HintStringsOfUseTriggers) {
  GameEntity* trigger = G_Spawn();
  // The class name alone makes a spawned entity a use trigger for the hint methods; the plain
  // entity below differs in just this and is refused.
  trigger->classname = scr_const.trigger_use;
  const uint32_t self = trigger->s.number;
  ASSERT_FALSE(Call(HINT, self, {IS("MP_PRESS_USE")}).raised);
  EXPECT_NE(trigger->use.hintString, 0);
  EXPECT_EQ(trigger->use.hintString, G_HintStringIndex("MP_PRESS_USE")) << "the key's text registered";
  ASSERT_FALSE(Call(HINT, self, {S("")}).raised);
  EXPECT_EQ(trigger->use.hintString, 0) << "the empty string clears";
  EXPECT_TRUE(Call(HINT, self).raised);
  ASSERT_FALSE(Call(HINT_FLAG, self, {I(1)}).raised);
  // The flag lives in bit 0x80 of hintType, so the test masks it rather than comparing the whole
  // field.
  EXPECT_EQ(trigger->use.hintType & 0x80, 0x80);
  ASSERT_FALSE(Call(HINT_FLAG, self, {I(0)}).raised);
  EXPECT_EQ(trigger->use.hintType & 0x80, 0);
  EXPECT_TRUE(Call(HINT_FLAG, self, {F(1)}).raised) << "an integer only";
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(HINT, plain->s.number, {IS("MP_PRESS_USE")}).raised) << "not a use trigger";
  EXPECT_EQ(plain->use.hintString, 0);
}

TEST_F(PlayerMessagesTest, SecondHintStringAndUseTeam) {
  GameEntity* trigger = G_Spawn();
  trigger->classname = scr_const.trigger_use_touch;
  const uint32_t self = trigger->s.number;
  ASSERT_FALSE(Call(HINT, self, {IS("MP_PRESS_USE")}).raised);
  // The first hint is already set, so the checks can show that setting and clearing the second one
  // leaves the first index alone.
  ASSERT_FALSE(Call(SECOND_HINT, self, {IS("MP_HOLD_USE")}).raised);
  EXPECT_EQ(trigger->use.secondaryHintString, G_HintStringIndex("MP_HOLD_USE"));
  EXPECT_EQ(trigger->use.hintString, G_HintStringIndex("MP_PRESS_USE")) << "the first index is kept";
  ASSERT_FALSE(Call(SECOND_HINT, self, {S("")}).raised);
  EXPECT_EQ(trigger->use.secondaryHintString, 0);
  EXPECT_NE(trigger->use.hintString, 0);
  // The use search skips a trigger whose team is set and is not the player's.
  const struct {
    Arg team;
    bool refused;
    int32_t stored;
  } rows[] = {{S("allies"), false, 2}, {S("axis"), false, 1}, {S("none"), false, 0},
              {S("spectator"), true, 0}, {I(2), true, 0}};
  for (const auto& row : rows) {
    // No accepted row stores −1, so a refused call that wrote any team would be noticed.
    trigger->team = -1;
    EXPECT_EQ(Call(USE_TEAM, self, {row.team}).raised, row.refused) << row.stored;
    EXPECT_EQ(trigger->team, row.refused ? -1 : row.stored);
  }
  // A turret takes hint strings but has no use team.
  GameEntity* turret = G_Spawn();
  turret->s.eType = ET_TURRET;
  EXPECT_FALSE(Call(SECOND_HINT, turret->s.number, {IS("MP_HOLD_USE")}).raised);
  EXPECT_TRUE(Call(USE_TEAM, turret->s.number, {S("axis")}).raised);
  // The refusal leaves the team at the 0 the turret had after spawning.
  EXPECT_EQ(turret->team, 0);
}

TEST_F(PlayerMessagesTest, KickReasonsMustBeginWithThePlayerKickedKey) {
  // The reason is compared by prefix and without regard to case: a longer key passes, one letter
  // short of the prefix fails. The client number must lie from 0 to SV_MAX_CLIENTS − 1, and a
  // third argument is refused.
  const struct {
    std::vector<Arg> args;
    bool refused;
  } rows[] = {
      {{I(1), S("EXE_PLAYERKICKED_BOT_MAKE_ROOM")}, false},
      {{I(1), S("exe_playerkicked")}, false},
      {{I(1), S("EXE_PLAYERKICKE")}, true},
      {{I(1), S("MP_CHEATER")}, true},
      {{I(SV_MAX_CLIENTS)}, true},
      {{I(-1)}, true},
      {{}, true},
      {{I(1), S("EXE_PLAYERKICKED"), I(2)}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CallFunction(KICK, row.args).raised, row.refused) << row.args.size();
    // Even the accepted rows drop nobody while the server-running dvar is false, so the same
    // client serves the whole table.
    EXPECT_EQ(g_svs.clients[1].state, CS_ACTIVE) << "the server is not running";
  }
  // The dvar is true just around this one call, which is the one that must really drop client 1
  // and leave client 0 active.
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
  ASSERT_FALSE(CallFunction(KICK, {I(1), S("EXE_PLAYERKICKED_BOT_MAKE_ROOM")}).raised);
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
  EXPECT_NE(g_svs.clients[1].state, CS_ACTIVE) << "dropped";
  EXPECT_EQ(g_svs.clients[0].state, CS_ACTIVE);
}

}  // namespace
