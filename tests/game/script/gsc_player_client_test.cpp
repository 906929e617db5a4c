// The player methods that talk to the player's client, as the client reads them: each command
// read back from the reliable ring of the player's slot and split as the client splits it; the
// refusals that send nothing; the vision channels kept per client; player-command notifies
// from a bound command to the waiting script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "database/db_test_support.h"
#include "game/g_configstring.h"
#include "game/g_level_local.h"
#include "game/g_omnvar.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_player_client.h"
#include "net/omnvar.h"
#include "sound/snd_script.h"

using namespace gsc_test;

namespace {

using Tokens = std::vector<std::string>;
using Commands = std::vector<Tokens>;

// Calls player methods on one of two connected clients and reads what lands in each client's
// reliable command ring, so that a command sent to the wrong player shows as clearly as a wrong
// text. Most tests go through Send, which marks both rings, makes the call and collects what was
// added. State kept on the server, such as vision channels, weapon states and omnvars, is read
// directly from the client or through the matching getter. Dvars, menus, splashes and sound groups
// travel as numbers, so the fixture has to register them before any call. The last part ties bound
// commands to a script that waits for their notify.
constexpr int kA = 2;
constexpr int kB = 5;
constexpr uint32_t SET_CLIENT_DVAR = 0x82f9, SET_CLIENT_DVARS = 0x82fa, OPEN_MENU = 0x8320,
                   SET_VISION_J = 0x82d1, SET_VISION_K = 0x82d2, SET_VISION_X = 0x8465, COPY_VISION = 0x82a0,
                   SHOW_SPLASH = 0x82a1, NOTIFY_ON_COMMAND = 0x82da, NOTIFY_ON_COMMAND_REMOVE = 0x8498;

// Rows as the zone tool stores them: the splash name in column 0.
constexpr const char* kSplashTable =
    "first_blood,splash_first_blood\nheadshot,splash_headshot\nrevenge,splash_revenge\n";

class PlayerClientTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    // The script function waits for "fire_pressed" and prints "fired", which is how
    // BoundCommandsNotifyTheirPlayer sees a notify arrive.
    Start(Listener("hears", "fire_pressed", "fired"), {"hears"});
    // Only the flag tells the two dvars apart: with DVAR_CLIENT_SCRIPT a dvar enters the
    // client-data list and may be sent, without it SetClientDvar raises.
    listed = Dvar_RegisterString(Dvar_HashName("ui_test_listed"), "ui_test_listed", "", DVAR_CLIENT_SCRIPT);
    Dvar_RegisterString(Dvar_HashName("ui_test_unlisted"), "ui_test_unlisted", "", 0);
    // Runs after both dvars are registered; from here on the listed one has an index, which the
    // commands carry in place of its name.
    ScriptClientData_InitFromTable(nullptr);
    ASSERT_TRUE(ScriptClientData_GetDvarIndex(listed, &listedIndex));
    // ShowSplash sends the row number of a name counted from 0, so "revenge" in the third row goes
    // out as 2 and a name that is not there as -1.
    TestRegisterStringTable(GSC_SPLASH_TABLE, kSplashTable);
    // The menu name is registered while the level is marked as initializing. A name that was not
    // registered, like "never_precached" below, makes OpenMenu raise.
    G_GetLevel()->initializing = 1;
    menu = G_MenuIndex("class_select");
    G_GetLevel()->initializing = 0;
    a = Connected(kA);
    b = Connected(kB);
    // The notify records are held outside the fixture, so they are cleared before and after each
    // test to keep one test's bindings out of the next.
    Cmd_ClearActionNotifies();
    // The groups are numbered in the order of this text: music is 0 and voice is 1.
    SND_ParseVolModGroups("music,1\nvoice,1\n", "groups.def");
  }
  void TearDown() override {
    SND_ClearBusesAndGroups();
    Cmd_ClearActionNotifies();
    ScriptClientData_Shutdown();
    BuiltinLevelTest::TearDown();
  }
  // What one call produced. The split tokens serve most checks; the unsplit texts are kept as
  // well, since splitting takes away the quotes that some checks are about.
  struct Sent {
    Commands toA;
    Commands toB;
    std::vector<std::string> textsToA;
    bool raised;
    int32_t result;
  };
  // Each client has taken what was pending, so that a repeated command is not folded.
  Sent Send(uint32_t id, uint32_t self, const std::vector<Arg>& args) {
    for (const int n : {kA, kB}) g_svs.clients[n].reliableSent = g_svs.clients[n].reliableSequence;
    // Both positions are taken just before the call, so that only the commands it adds are
    // collected.
    const int markA = Mark(kA);
    const int markB = Mark(kB);
    const Result r = Call(id, self, args);
    return {Received(kA, markA), Received(kB, markB), ReceivedTexts(kA, markA), r.raised, r.Int()};
  }
  uint32_t A() const { return a->s.number; }

  Dvar* listed = nullptr;
  int listedIndex = 0;
  int menu = 0;
  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
};

TEST_F(PlayerClientTest, CommandsReachThePlayersClientOnly) {
  // The client is told a dvar by its index, so the name's case does not matter: "UI_TEST_LISTED"
  // gives the same number.
  const std::string dvar = std::to_string(listedIndex);
  const std::string menuIndex = std::to_string(menu);
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    // The commands client A must receive, each split into tokens with its command letter first.
    // The whole list is compared, so an extra command fails as well.
    Commands expected;
  };
  // Seconds become milliseconds, but not by one rule. The vision channels and the timed value
  // round: 0.0004 s is 0, 0.0015 s is 2 and 1.2506 s is 1251. SendClientCommandXB truncates, so
  // 0.0019 s is 1, and it sends -1 when the seconds are missing. Command R lifts 0.2 and -3 to 1
  // and leaves 2.5 alone. Command S starts from at least 0 and keeps each value at least 0.01
  // above the last, so -1, 0, 3 go out as 0, 0.01, 3.
  const std::vector<Case> cases = {
      {"SetClientDvar", SET_CLIENT_DVAR, {S("ui_test_listed"), S("ready")}, {{"q", dvar, "ready"}}},
      {"SetClientDvars: every pair in one text", SET_CLIENT_DVARS,
       {S("ui_test_listed"), S("one"), S("UI_TEST_LISTED"), S("two")},
       {{"q", dvar, "one", dvar, "two"}}},
      {"SetVisionChannelJ: a name alone blends over 1000 ms", SET_VISION_J, {S("mp_dusk")}, {{"J", "mp_dusk", "1000"}}},
      {"SetVisionChannelK: 0.0004 s rounds to 0 ms", SET_VISION_K, {S("mp_dusk"), F(0.0004f)}, {{"K", "mp_dusk", "0"}}},
      {"SetVisionChannelX: 0.0015 s rounds to 2 ms", SET_VISION_X, {S("mp_dawn"), F(0.0015f)}, {{"X", "mp_dawn", "2"}}},
      {"OpenMenu", OPEN_MENU, {S("class_select")}, {{"o", menuIndex}}},
      {"OpenMenuFlagged", 0x8321, {S("class_select")}, {{"o", menuIndex, "1"}}},
      {"CloseMenu", 0x8323, {S("class_select")}, {{"s", menuIndex}}},
      {"SendMenuCommandT", 0x8324, {S("class_select")}, {{"t", menuIndex}}},
      {"CloseAllMenus", 0x8322, {}, {{"p"}}},
      {"ShowSplash: the row of the name", SHOW_SPLASH, {S("revenge"), I(4), I(7)}, {{"u", "4", "2", "7"}}},
      {"ShowSplash: an unknown name is row -1", SHOW_SPLASH, {S("nothing"), I(0)}, {{"u", "0", "-1", "0"}}},
      {"SendClientCommandM: two values repeat", 0x8100, {F(0.5f), F(0.6f)},
       {{"m", "1", "0.500000", "0.600000", "0.500000", "0.600000"}}},
      {"SendClientCommandM: none takes the defaults", 0x8100, {},
       {{"m", "1", "0.100000", "0.130000", "0.100000", "0.130000"}}},
      {"ClearClientCommandM", 0x8101, {}, {{"m", "0"}}},
      {"SendClientCommandR: values below 1 become 1", 0x8329, {F(0.2f), F(2.5f), F(-3.0f)}, {{"R", "1", "2.5", "1"}}},
      {"SendClientCommandS: each at least the last + 0.01", 0x832a, {F(-1.0f), F(0.0f), F(3.0f)},
       {{"S", "0", "0.01", "3"}}},
      {"SendClientCommandB without the last text", 0x8479, {S("alarm"), V(1.0f, 2.5f, -3.0f), F(2.5f)},
       {{"B", "alarm", "1.00", "2.50", "-3.00", "3", ""}}},
      {"SetClientSoundEnvironment", 0x847a, {S("cave")}, {{"C", "cave"}}},
      {"ClearWeaponStateReset", 0x847d, {}, {{"7", "0"}}},
      {"SendClientOnlineText", 0x80fb, {S("hello")}, {{"4", "hello"}}},
      {"SendClientTimedValue", 0x83e8, {I(3), F(1.2506f)}, {{"3", "3", "1251"}}},
      {"SendClientCommandXA", 0x83be, {S("intro")}, {{"x", "a", "intro"}}},
      {"SendClientCommandXB without seconds is -1 ms", 0x83bf, {S("intro")}, {{"x", "b", "intro", "-1"}}},
      {"SendClientCommandXB: truncated ms", 0x83bf, {S("intro"), F(0.0019f)}, {{"x", "b", "intro", "1"}}},
      {"SendClientCommandXC without seconds", 0x83c0, {}, {{"x", "c", "-1"}}},
      {"SetVisionSetLayerB", 0x848d, {S("thermal"), F(0.5f)}, {{"8", "b", "500", "thermal"}}},
      {"ClearVisionSetLayers", 0x848e, {F(2.0f)}, {{"8", "c", "2000"}}},
      {"SendClientToggleZ: above 0", 0x850a, {I(1)}, {{"z", "a"}}},
      {"SendClientToggleZ: 0", 0x850a, {I(0)}, {{"z", "b"}}},
      {"SendClientCommandF", 0x8268, {}, {{"F"}}},
      {"SendClientEntityH", 0x82c1, {E(b), I(41)}, {{"H", std::to_string(kB), "41"}}},
      {"SetVolModForPlayer: the group's index", 0x832d, {S("VOICE"), F(0.25f), F(1.5f)}, {{"W", "1", "0.25", "1.5"}}},
      {"SetVolModForPlayer: negative seconds are 0", 0x832d, {S("music"), F(1.0f), F(-2.0f)}, {{"W", "0", "1", "0"}}},
      {"SetVolModForPlayer without seconds", 0x832d, {S("music"), F(0.5f)}, {{"W", "0", "0.5", "0"}}},
      {"SetVisionSetFog: an absent name is sent as -1", 0x8476, {S("mp_fog"), F(2.5f)}, {{"A", "-1", "2.5"}}},
      {"SetVisionSetFog: seconds only with exactly two arguments", 0x8476, {S("mp_fog"), F(2.5f), F(1.0f)},
       {{"A", "-1", "0"}}},
      {"ResetWeaponStates", 0x847e, {}, {{"7", "1"}}},
  };
  for (const Case& c : cases) {
    const Sent sent = Send(c.id, A(), c.args);
    EXPECT_FALSE(sent.raised) << c.what;
    EXPECT_EQ(sent.toA, c.expected) << c.what;
    // The other client's ring must stay empty, or the command went to more than its own player.
    EXPECT_TRUE(sent.toB.empty()) << c.what;
  }
}

TEST_F(PlayerClientTest, QuotesInValuesCannotEndTheirToken) {
  const std::string index = std::to_string(listedIndex);
  // A double quote inside a value would close the quoted token early on the client, so it is sent
  // as a single quote. The spaces and the backslash pass unchanged.
  Sent sent = Send(SET_CLIENT_DVAR, A(), {S("ui_test_listed"), S("say \"hi\" \\x")});
  ASSERT_EQ(sent.textsToA.size(), 1u);
  // Compared as raw text, because the outer quotes that hold the value together are gone once it
  // is split.
  EXPECT_EQ(sent.textsToA[0], "q " + index + " \"say 'hi' \\x\"");
  sent = Send(SET_VISION_J, A(), {S("a\"b")});
  ASSERT_EQ(sent.textsToA.size(), 1u);
  EXPECT_EQ(sent.textsToA[0], "J \"a'b\" 1000");
}

TEST_F(PlayerClientTest, RefusalsSendNothing) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  };
  // Several rows sit just past a limit whose last good value is sent in the test of accepted
  // commands: splash kind 4 passes and 5 does not, entity value 41 passes and 42 does not, and
  // command M takes two values but not three. A list of dvar pairs is refused as a whole, so the
  // good first pair is not sent either. SetBlur raises here because its omnvars are not defined;
  // the last test defines them.
  const std::vector<Case> cases = {
      {"SetClientDvars with an odd count", SET_CLIENT_DVARS, {S("ui_test_listed"), S("one"), S("ui_test_listed")}},
      {"SetClientDvars with no argument", SET_CLIENT_DVARS, {}},
      {"SetClientDvars with one pair refused", SET_CLIENT_DVARS,
       {S("ui_test_listed"), S("one"), S("ui_test_unlisted"), S("two")}},
      {"SetClientDvar on a dvar outside the client-data list", SET_CLIENT_DVAR, {S("ui_test_unlisted"), S("x")}},
      {"SetClientDvar on no dvar", SET_CLIENT_DVAR, {S("ui_test_missing"), S("x")}},
      {"SetClientDvar with an invalid name", SET_CLIENT_DVAR, {S("ui test"), S("x")}},
      {"ShowSplash kind 5", SHOW_SPLASH, {S("revenge"), I(5)}},
      {"ShowSplash kind -1", SHOW_SPLASH, {S("revenge"), I(-1)}},
      {"SetVisionChannelJ with three arguments", SET_VISION_J, {S("a"), F(1.0f), F(1.0f)}},
      {"OpenMenu of a menu never precached", OPEN_MENU, {S("never_precached")}},
      {"SendClientCommandM with three values", 0x8100, {F(1.0f), F(1.0f), F(1.0f)}},
      {"SendClientCommandB with two arguments", 0x8479, {S("a"), V(0, 0, 0)}},
      {"SendClientCommandXB with negative seconds", 0x83bf, {S("a"), F(-0.5f)}},
      {"SetVisionSetLayerA with one argument", 0x848c, {S("a")}},
      {"ClearVisionSetLayers with negative seconds", 0x848e, {F(-1.0f)}},
      {"SendClientEntityH with 42", 0x82c1, {E(b), I(42)}},
      {"SendClientEntityH with -1", 0x82c1, {E(b), I(-1)}},
      {"SendClientTimedValue with one argument", 0x83e8, {I(1)}},
      {"SetVolModForPlayer with an unknown group", 0x832d, {S("ambience"), F(1.0f)}},
      {"SetVolModForPlayer with one argument", 0x832d, {S("music")}},
      {"SetVisionSetFog with no argument", 0x8476, {}},
      {"SetBlur with a negative target", 0x82d6, {F(-0.1f), F(1.0f)}},
      {"SetBlur with negative seconds", 0x82d6, {F(1.0f), F(-1.0f)}},
      {"SetBlur without its omnvars", 0x82d6, {F(1.0f), F(1.0f)}},
      {"SetClientOmnvar of an unknown omnvar", 0x82f8, {S("ui_nonesuch"), I(1)}},
      {"GetClientOmnvar of an unknown omnvar", 0x8443, {S("ui_nonesuch")}},
      {"PlayFxForPlayer with one argument", 0x82de, {I(3)}},
      {"PlayFxForPlayer with effect 512", 0x82de, {I(512), V(0, 0, 0)}},
  };
  // Raising alone is not enough: an empty ring shows that the arguments are checked before
  // anything is sent.
  for (const Case& c : cases) {
    const Sent sent = Send(c.id, A(), c.args);
    EXPECT_TRUE(sent.raised) << c.what;
    EXPECT_TRUE(sent.toA.empty()) << c.what;
    EXPECT_TRUE(sent.toB.empty()) << c.what;
  }
}

TEST_F(PlayerClientTest, MenusNeedAConnectedClient) {
  // A client that is still connecting is no script error: the call returns 0 and sends nothing.
  // The same call returns 1 once the state is set back, so the connection alone made the
  // difference.
  a->client->connected = G_CONNECTION_CONNECTING;
  const Sent sent = Send(OPEN_MENU, A(), {S("class_select")});
  EXPECT_FALSE(sent.raised);
  EXPECT_EQ(sent.result, 0);
  EXPECT_TRUE(sent.toA.empty());
  a->client->connected = G_CONNECTION_CONNECTED;
  EXPECT_EQ(Send(OPEN_MENU, A(), {S("class_select")}).result, 1);
}

TEST_F(PlayerClientTest, VisionChannelsCopyOnlyWhatDiffers) {
  // Both players get the same name on this channel, so it cannot cause a copy later; whatever is
  // copied comes from the changes made below.
  for (GameEntity* p : {a, b}) Send(SET_VISION_K, p->s.number, {S("mp_night"), F(2.0f)});
  // Each command letter has its own channel in the arrays: J is 0, K is 1 and X is 5. Durations
  // are kept in milliseconds, so 2 s reads 2000.
  EXPECT_EQ(a->client->visionDurations[1], 2000);
  EXPECT_STREQ(b->client->visionNames[1], "mp_night");
  // Channel 0 is never copied; the same names send nothing.
  Send(SET_VISION_J, A(), {S("mp_flash")});
  // The player the method runs on is the source and the argument is the receiver, so A's channels
  // go to B.
  Sent sent = Send(COPY_VISION, A(), {E(b)});
  EXPECT_FALSE(sent.raised);
  EXPECT_TRUE(sent.toB.empty());

  Send(SET_VISION_X, A(), {S("mp_thermal"), F(0.5f)});
  sent = Send(COPY_VISION, A(), {E(b)});
  // Only channel X differs, so one command goes out. It carries a duration of 0 although A's own
  // change took 0.5 s, so the copied vision applies at once.
  EXPECT_EQ(sent.toB, (Commands{{"X", "mp_thermal", "0"}}));
  EXPECT_TRUE(sent.toA.empty());
  EXPECT_STREQ(b->client->visionNames[5], "") << "the copy leaves the stored names";

  // A name longer than the channel keeps its first 63 characters.
  const std::string longName(80, 'v');
  Send(SET_VISION_J, A(), {S(longName.c_str())});
  // Building a string from the array stops at its terminator, so the comparison also shows that
  // the shortened name is properly ended.
  EXPECT_EQ(std::string(a->client->visionNames[0]), longName.substr(0, 63));
}

TEST_F(PlayerClientTest, BoundCommandsNotifyTheirPlayer) {
  Listen("hears", a);
  // The count is compared with this starting value and not with a fixed number.
  const int before = Cmd_ActionNotifyCount();
  // A command missing from the table of bindable actions is ignored without an error, and no
  // record is made for it.
  EXPECT_FALSE(Send(NOTIFY_ON_COMMAND, A(), {S("fire_pressed"), S("+nothing")}).raised);
  EXPECT_EQ(Cmd_ActionNotifyCount(), before) << "a command outside the table";
  // The command name is matched without regard to case: it is registered as "+ATTACK" and both
  // fired and removed as "+attack".
  for (int i = 0; i < 2; i++) EXPECT_FALSE(Send(NOTIFY_ON_COMMAND, A(), {S("fire_pressed"), S("+ATTACK")}).raised);
  EXPECT_EQ(Cmd_ActionNotifyCount(), before + 1) << "the same notify twice keeps one record";
  EXPECT_TRUE(Send(NOTIFY_ON_COMMAND, A(), {S("fire_pressed")}).raised);

  // The command comes from client B while the record belongs to A, so the waiting script must stay
  // silent. The due threads are run before the output is read, since the notify wakes a script
  // thread that has to run before it can print.
  Cmd_NotifyAction(kB, "+attack");
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "") << "another player's command";
  Cmd_NotifyAction(kA, "+attack");
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "fired\n");

  EXPECT_FALSE(Send(NOTIFY_ON_COMMAND_REMOVE, A(), {S("fire_pressed"), S("+attack")}).raised);
  EXPECT_EQ(Cmd_ActionNotifyCount(), before);
  Cmd_NotifyAction(kA, "+attack");
  G_RunDueScriptThreads();
  // The output collects over the whole test, so a single line still standing here means that the
  // removed binding did not fire again.
  EXPECT_EQ(Printed(), "fired\n");
}

TEST_F(PlayerClientTest, WeaponStatesResetAndEffectsReachOnlyThePlayer) {
  PlayerState* ps = &a->client->ps;
  // Each word mixes bits the reset must clear (0x200 in one, 0x4000002 in the other) with one it
  // must leave alone (0x1 and 0x40), so wiping the whole word would fail too.
  ps->moveFlags = 0x200 | 0x1;
  ps->weapFlags = 0x4000002 | 0x40;
  // Every hand starts busy with nonzero times, so the zeros expected below come from the reset.
  // The animation word starts as 0x807 and ends as 7: the 0x800 bit flips and the animation number
  // stays.
  for (WeaponHandState& h : ps->hands) h = {0x800 | 7, 120, 30, 55, 9, 0, 0};
  Send(0x847e, A(), {});
  EXPECT_EQ(ps->moveFlags, 0x1u);
  EXPECT_EQ(ps->weapFlags, 0x40u);
  for (const WeaponHandState& h : ps->hands) {
    EXPECT_EQ(h.weaponState, 0u);
    EXPECT_EQ(h.weaponTime, 0);
    EXPECT_EQ(h.weaponDelay, 0);
    EXPECT_EQ(h.weapAnim, 7u) << "the animation word toggled";
  }

  const Result fx = Call(0x82de, A(), {I(3), V(1, 2, 3)});
  ASSERT_FALSE(fx.raised);
  ASSERT_EQ(fx.value.type, VAR_POINTER);
  bool found = false;
  for (int n = MAX_GAME_CLIENTS; n < MAX_GENTITIES && !found; n++) {
    const GameEntity* e = &G_GetEntities()[n];
    // A set bit in the mask hides the entity from that client. For client 2 the mask is every bit
    // except 1 << 2, or 0xFFFFFFFB, so only that player gets the effect.
    if (e->inUse && e->s.clientMask == ~(1u << kA)) found = true;
  }
  EXPECT_TRUE(found) << "an event entity that every client but the player skips";

  // The loot service's gate is closed: nothing is asked of the client.
  const Sent y = Send(0x83c4, A(), {});
  EXPECT_FALSE(y.raised);
  EXPECT_EQ(y.result, 0);
  EXPECT_TRUE(y.toA.empty());
}

TEST_F(PlayerClientTest, ClientOmnvarsAndBlurAreThePlayersOwn) {
  OmnvarDef defs[3] = {};
  // Accepts -5 to 10 and starts at -5, which is why the player who was never given a value reads
  // -5 and not 0.
  defs[0] = {"ui_mine", OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_INT, {}, nullptr, -5, 4, -5, 10, 0};
  defs[1] = {"blur_target", OMNVAR_FLAG_PER_CLIENT | OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_FLOAT, {}, nullptr, 0, 32,
             0, 0, 1};
  defs[2] = {"blur_duration_ms", OMNVAR_FLAG_PER_CLIENT | OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_INT, {}, nullptr, 0,
             16, 0, 60000, 2};
  // Blur needs both a target and a duration omnvar; in the refusal test, where neither is defined,
  // the same method raises.
  Omnvar_SetDefinitionsForTest(defs, 0, 1, 2);
  // Clears both players' stored value of the first omnvar, so that each of them starts from its
  // default.
  for (const int n : {kA, kB}) G_GetClientOmnvars(n)[0] = {};

  EXPECT_FALSE(Call(0x82f8, A(), {S("ui_mine"), I(3)}).raised);
  EXPECT_EQ(Call(0x8443, A(), {S("ui_mine")}).Int(), 3);
  EXPECT_EQ(Call(0x8443, b->s.number, {S("ui_mine")}).Int(), -5) << "the other player's value is its own";
  // 11 is one above the highest value allowed, and the 3 set before must survive the refusal.
  EXPECT_TRUE(Call(0x82f8, A(), {S("ui_mine"), I(11)}).raised);
  EXPECT_EQ(Call(0x8443, A(), {S("ui_mine")}).Int(), 3) << "a refused value leaves the omnvar";

  // One call sets two omnvars: the target as given and the time in whole milliseconds, where
  // 1.2345 s is kept as 1234. The other player's duration stays at 0.
  EXPECT_FALSE(Call(0x82d6, A(), {F(0.5f), F(1.2345f)}).raised);
  EXPECT_EQ(Call(0x8443, A(), {S("blur_target")}).Float(), 0.5f);
  EXPECT_EQ(Call(0x8443, A(), {S("blur_duration_ms")}).Int(), 1234);
  EXPECT_EQ(Call(0x8443, b->s.number, {S("blur_duration_ms")}).Int(), 0);
  // The definitions live in a local array, so they are withdrawn before it goes out of scope.
  Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0);
}

}  // namespace
