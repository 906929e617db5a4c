// The client command builtins as the clients receive them: each command read back from the
// server's reliable-command ring of the client and split into its tokens as the client splits
// it; the refusals that send nothing at all; the music configstrings; the UI lock that a UI
// file load takes from the server thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/g_configstring.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_client_commands.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/sv_configstring.h"
#include "sound/snd_helpers.h"
#include "sound/snd_script.h"
#include "ui/lui/lui.h"

using namespace gsc_test;

namespace {

using Tokens = std::vector<std::string>;
using Commands = std::vector<Tokens>;

// Calls sound, music and LUI builtins by id on a level with two connected clients and compares
// what reached each of them. Send is the usual path: it notes where both reliable rings stand,
// makes the call and returns the commands added to either ring together with whether a script
// error was raised. Expected commands are written as tokens, with names already turned into
// indices of the lists and groups that SetUp registers. Music is judged by configstrings instead,
// read through the Music helper. The last test does without the fixture and lets a second thread
// compete for the UI lock.
constexpr int kA = 1;
// With a second client connected, a command meant for one player can be shown not to reach the
// other.
constexpr int kB = 4;
// Used as the self of a method form to show that a self without a player is refused.
constexpr uint32_t kNoClient = 130;

// The position in the list is the index that goes to the client: mix_menu 0, mix_round_end 1,
// mix_killcam 2.
const void* const kSubmixes[] = {"mix_menu", "mix_round_end", "mix_killcam"};
const NetConstStringList kSubmixList = {"ncs_sbx_test", GSC_NCS_CATEGORY_SUBMIX, 0, 3, kSubmixes};
// Index 0 is "unknown", which is also the answer for a name that is not in the list; real events
// start at 1.
const void* const kLuiEvents[] = {"unknown", "round_end", "score_changed"};
const NetConstStringList kLuiList = {"ncs_lui_test", NCS_CATEGORY_LUI, 0, 3, kLuiEvents};

class ClientCommandTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(kA);
    b = Connected(kB);
    // Lists are registered anew for each test, so the indices in the expected tokens do not depend
    // on what ran before.
    NetConstStrings_Reset();
    ASSERT_TRUE(NetConstStrings_AddList(&kSubmixList));
    ASSERT_TRUE(NetConstStrings_AddList(&kLuiList));
    // The order of the lines gives the group indices, so "music" is sent as 1.
    SND_ParseVolModGroups("dialog,1\nmusic,1\nambience,1\n", "groups.def");
    // The sound code keeps its own copy of the channel texts. Emptying it makes both music
    // channels start free and agree with the configstrings that Music compares it with.
    for (int c = 0; c < SND_AMBIENCE_INFO_COUNT; c++) SND_SetAmbienceInfo(c, "");
  }
  void TearDown() override {
    NetConstStrings_Reset();
    SND_ClearBusesAndGroups();
    BuiltinLevelTest::TearDown();
  }
  // What each client took from one call.
  struct Both {
    Commands a;
    Commands b;
    bool raised;
  };
  // Each client has taken what was pending, so that a command equal to an earlier one is not
  // folded into it.
  Both Send(uint32_t id, uint32_t self, const std::vector<Arg>& args, bool running = true) {
    for (const int n : {kA, kB}) g_svs.clients[n].reliableSent = g_svs.clients[n].reliableSequence;
    // Received starts at the sequence after the mark, so both marks have to be taken before the
    // call.
    const int markA = Mark(kA);
    const int markB = Mark(kB);
    const bool raised = Call(id, self, args, running).raised;
    // The rings are read even after an error, which is how the refusal test sees that nothing
    // slipped out first.
    return {Received(kA, markA), Received(kB, markB), raised};
  }
  // Each read also compares the sound code's copy with the configstring, so a Music call in a test
  // checks both.
  static std::string Music(int channel) {
    char text[SND_AMBIENCE_INFO_SIZE];
    SV_GetConfigstring(1192 + channel, text, sizeof(text));
    EXPECT_STREQ(text, SND_GetAmbienceInfo(channel)->text) << "the local copy follows the configstring";
    return text;
  }

  // Entities of kA and kB. The spectator test changes the session state and follow target of the
  // first.
  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
};

// Function forms are expected in both rings with the same tokens, method forms in the self
// player's ring with the other one empty. The entity sound area calls are the exception: they are
// methods on an entity, yet both clients get them.
TEST_F(ClientCommandTest, SoundCommandsReachTheirClientsAsTokens) {
  // Entity 37 is the self of the sound area rows and the object of the link row. It has to be in
  // use, since linking an unused entity is refused.
  G_GetEntities()[37].inUse = 1;
  G_GetEntities()[37].s.number = 37;
  // The command carries the id of the string, not its text, so the expected token is only known at
  // run time. Holding this reference keeps the id valid until the cases are done.
  const uint32_t context = SL_GetString("ctx_underwater", 0);
  const std::string contextId = std::to_string(context);
  struct Case {
    const char* what;
    uint32_t id;
    uint32_t self;
    std::vector<Arg> args;
    Commands toA;
    Commands toB;
  };
  // Times are sent in whole milliseconds, rounded up: 0.0011 s is 1.1 ms and becomes 2. A missing
  // fade is sent as -1, while a negative one becomes 0. In pair values "set_all" is sent as -2 and
  // a group as its index, each followed by its volume. The zone parts add up to one bit each, 35 =
  // 32 + 2 + 1, and are matched without regard to case.
  const std::vector<Case> cases = {
      {"RemoveEntitySoundArea: ceiled milliseconds", 0x84ce, 37, {F(2.0f)}, {{";", "b", "37", "2000"}},
       {{";", "b", "37", "2000"}}},
      {"AddEntitySoundArea", 0x84cd, 37, {I(10), I(200), F(0.0011f)}, {{";", "a", "37", "10", "200", "2"}},
       {{";", "a", "37", "10", "200", "2"}}},
      {"SubmixPlay with fade, volume and pairs", 0x78, 0,
       {S("mix_round_end"), F(1.0f), F(0.5f), A({S("set_all"), F(0.2f), S("music"), I(1)})},
       {{";", "c", "1", "1000", "0.50", "-2", "0.20", "1", "1.00"}},
       {{";", "c", "1", "1000", "0.50", "-2", "0.20", "1", "1.00"}}},
      {"SubmixPlay alone: the client's default fade and full volume", 0x78, 0, {S("mix_menu")},
       {{";", "c", "0", "-1", "1.00"}}, {{";", "c", "0", "-1", "1.00"}}},
      {"SubmixPlay with a negative fade and volume", 0x78, 0, {S("mix_menu"), F(-2.0f), F(-1.0f)},
       {{";", "c", "0", "0", "0.00"}}, {{";", "c", "0", "0", "0.00"}}},
      {"SubmixStop with a name alone", 0x79, 0, {S("mix_killcam")}, {{";", "d", "2", "-1"}}, {{";", "d", "2", "-1"}}},
      {"SubmixStop with a fade", 0x79, 0, {S("mix_killcam"), F(0.25f)}, {{";", "d", "2", "250"}},
       {{";", "d", "2", "250"}}},
      {"SubmixStopAll", 0x7a, 0, {F(-3.0f)}, {{";", "e", "0"}}, {{";", "e", "0"}}},
      {"SubmixSetVolume: clamped", 0x7b, 0, {S("mix_menu"), F(1.5f), F(0.5f)}, {{";", "f", "0", "1.000000", "500"}},
       {{";", "f", "0", "1.000000", "500"}}},
      {"SubmixSetPersistent", 0x7c, 0, {S("mix_menu")}, {{";", "g", "0"}}, {{";", "g", "0"}}},
      {"SubmixClearPersistent", 0x7d, 0, {S("mix_menu")}, {{";", "h", "0"}}, {{";", "h", "0"}}},
      {"SetSoundContext: the name's script-string id", 0x291, 0, {S("ctx_underwater")}, {{";", "i", contextId}},
       {{";", "i", contextId}}},
      {"ClearSoundContext", 0x292, 0, {}, {{";", "j"}}, {{";", "j"}}},
      // The method forms go to the self player's client alone.
      {"SubmixPlay on a player", 0x84cf, kB, {S("mix_menu"), F(0.1f)}, {}, {{";", "c", "0", "100", "1.00"}}},
      {"SubmixStop on a player", 0x84d0, kA, {S("mix_menu")}, {{";", "d", "0", "-1"}}, {}},
      {"SubmixStopAll on a player", 0x84d1, kA, {F(1.0f)}, {{";", "e", "1000"}}, {}},
      {"SubmixSetVolume on a player", 0x84d2, kA, {S("mix_menu"), F(0.5f), F(0.0f)},
       {{";", "f", "0", "0.500000", "0"}}, {}},
      {"SubmixSetPersistent on a player", 0x84d3, kA, {S("mix_menu")}, {{";", "g", "0"}}, {}},
      {"SubmixClearPersistent on a player", 0x84d4, kA, {S("mix_menu")}, {{";", "h", "0"}}, {}},
      {"SetSoundContext on a player", 0x84d5, kB, {S("ctx_underwater")}, {}, {{";", "i", contextId}}},
      {"ClearSoundContext on a player", 0x84d6, kB, {}, {}, {{";", "j"}}},
      {"SetAudioZone", 0x83f0, kA, {S("zone_a")}, {{";", "k", "zone_a"}}, {}},
      {"SetAudioZone with a fade", 0x83f0, kA, {S("zone_a"), F(1.5f)}, {{";", "k", "zone_a", "1.5"}}, {}},
      {"BlendAudioZones", 0x8421, kA, {S("<current>"), S("zone_b"), F(0.25f)},
       {{";", "l", "<current>", "zone_b", "0.25"}}, {}},
      {"SetAudioZonePartial", 0x8422, kA, {S("zone_c"), S("REVERB"), S("ambient_events"), S("mix")},
       {{";", "m", "zone_c", "35"}}, {}},
      {"SetAudioZonePartial without parts", 0x8422, kA, {S("zone_c")}, {{";", "m", "zone_c", "0"}}, {}},
      {"ClearAudioZone", 0x83ef, kA, {}, {{";", "n"}}, {}},
      {"ClearAudioZone with a fade", 0x83ef, kA, {F(2.0f)}, {{";", "n", "2"}}, {}},
      {"SetClientSoundFlag", 0x850d, kB, {}, {}, {{";", "o"}}},
      {"ClearClientSoundFlag", 0x850e, kB, {}, {}, {{";", "p"}}},
      {"LinkClientMapObject", 0x84e2, kA, {S("radar_dish"), E(&G_GetEntities()[37])}, {{"=", "radar_dish", "37"}},
       {}},
  };
  for (const Case& c : cases) {
    const Both got = Send(c.id, c.self, c.args);
    EXPECT_FALSE(got.raised) << c.what;
    // The whole list is compared, so a second or stray command fails the case as much as a wrong
    // token does.
    EXPECT_EQ(got.a, c.toA) << c.what;
    EXPECT_EQ(got.b, c.toB) << c.what;
  }
  // Gives back the reference taken above, now that no case needs the id.
  SL_RemoveRefToString(context);
}

// Splitting into tokens drops a trailing newline, so this test compares the raw texts. The five
// commands differ from one another, so none is folded into an earlier one though nothing is marked
// as sent between the calls. The submix stop is the one here without a newline.
TEST_F(ClientCommandTest, SomeCommandsEndWithANewline) {
  const int mark = Mark(kA);
  Call(0x7a, 0, {F(0.5f)});
  Call(0x7b, 0, {S("mix_menu"), F(0.25f), F(1.0f)});
  Call(0x292, 0);
  Call(0x850d, kA);
  Call(0x79, 0, {S("mix_menu")});
  EXPECT_EQ(ReceivedTexts(kA, mark),
            (std::vector<std::string>{"; e 500\n", "; f 0 0.250000 1000\n", "; j\n", "; o\n", "; d 0 -1"}));
}

// Several rows are valid up to their last part, such as the unknown group after a good pair, so a
// builtin that sent while still parsing would show here. The 22 values are an even count with
// known groups, which leaves their number as the reason for refusal. "set_all" and "SET_ALL" count
// as the same name.
TEST_F(ClientCommandTest, ARefusedCommandIsNeverHalfSent) {
  const struct {
    const char* what;
    uint32_t id;
    uint32_t self;
    std::vector<Arg> args;
  } cases[] = {
      {"SubmixPlay without arguments", 0x78, 0, {}},
      {"a submix name that is not one", 0x78, 0, {S("mix_nonesuch")}},
      {"pairs that are no array", 0x78, 0, {S("mix_menu"), F(1), F(1), S("music")}},
      {"an odd count of pair values", 0x78, 0, {S("mix_menu"), F(1), F(1), A({S("music"), F(1), S("dialog")})}},
      {"22 pair values",
       0x78,
       0,
       {S("mix_menu"), F(1), F(1),
        A({S("music"), F(1), S("music"), F(1), S("music"), F(1), S("music"), F(1), S("music"), F(1), S("music"),
           F(1), S("music"), F(1), S("music"), F(1), S("music"), F(1), S("music"), F(1), S("music"), F(1)})}},
      {"an unknown group", 0x78, 0, {S("mix_menu"), F(1), F(1), A({S("music"), F(1), S("nonesuch"), F(1)})}},
      {"set_all twice", 0x78, 0, {S("mix_menu"), F(1), F(1), A({S("set_all"), F(1), S("SET_ALL"), F(1)})}},
      {"a value that is a string", 0x78, 0, {S("mix_menu"), F(1), F(1), A({S("music"), S("1")})}},
      {"a group that is a number", 0x78, 0, {S("mix_menu"), F(1), F(1), A({I(3), F(1)})}},
      {"SubmixStop with three arguments", 0x79, 0, {S("mix_menu"), F(1), F(1)}},
      {"SubmixStopAll without its fade", 0x7a, 0, {}},
      {"SubmixSetVolume with two arguments", 0x7b, 0, {S("mix_menu"), F(1)}},
      {"SetSoundContext without a name", 0x291, 0, {}},
      {"a method form on no player", 0x84cf, kNoClient, {S("mix_menu")}},
      {"AddEntitySoundArea with two arguments", 0x84cd, kA, {I(1), I(2)}},
      {"RemoveEntitySoundArea without arguments", 0x84ce, kA, {}},
      {"SetAudioZone with three arguments", 0x83f0, kA, {S("z"), F(1), F(1)}},
      {"BlendAudioZones with two", 0x8421, kA, {S("z"), S("y")}},
      {"SetAudioZonePartial with an unknown part", 0x8422, kA, {S("z"), S("reverb"), S("echo")}},
      {"ClearAudioZone with two", 0x83ef, kA, {F(1), F(2)}},
      {"LinkClientMapObject with an empty name", 0x84e2, kA, {S(""), E(a)}},
      {"LinkClientMapObject with an entity that is not in use", 0x84e2, kA, {S("x"), E(&G_GetEntities()[900])}},
      {"LinkClientMapObject with one argument", 0x84e2, kA, {S("x")}},
      {"a LUI notify of an event that is no LUI event", 0x245, 0, {IS("nonesuch")}},
      {"a LUI notify whose count says 2 with three values", 0x245, 0, {IS("round_end"), I(2), I(1), I(2), I(3)}},
      {"a LUI notify whose count says 2 with one value", 0x8561, kA, {IS("round_end"), I(2), I(1)}},
      {"a LUI notify value that is a float", 0x245, 0, {IS("round_end"), I(1), F(1.5f)}},
      {"a LUI notify of a plain string", 0x245, 0, {S("round_end")}},
      {"a LUI notify without arguments", 0x245, 0, {}},
  };
  // The arguments are closures that push their values, so one list serves both calls of a case.
  for (const auto& c : cases) {
    const Both got = Send(c.id, c.self, c.args);
    // The error is expected only while a script runs. The second call checks the rings alone.
    EXPECT_TRUE(got.raised) << c.what;
    EXPECT_TRUE(got.a.empty()) << c.what;
    EXPECT_TRUE(got.b.empty()) << c.what;
    // With no script running the refusal returns into the builtin, which must still stop.
    const Both unwound = Send(c.id, c.self, c.args, false);
    EXPECT_TRUE(unwound.a.empty()) << c.what << ", no script running";
    EXPECT_TRUE(unwound.b.empty()) << c.what << ", no script running";
  }
}

TEST_F(ClientCommandTest, LuiNotifiesAndEventIndices) {
  // Values: integers as they are, localized strings as their configstring index.
  ASSERT_EQ(G_LocalizedStringIndex("MP_SCORE_CAPS"), 1);
  // After the command tokens come the event index, the count of values and the values:
  // score_changed is 2, there are 2 values, -7 stays as it is and the localized string becomes its
  // index 1, as asserted above.
  EXPECT_EQ(Send(0x245, 0, {IS("score_changed"), I(2), I(-7), IS("MP_SCORE_CAPS")}).a,
            (Commands{{"0", "a", "2", "2", "-7", "1"}}));
  // Without values the count is still sent, as 0.
  EXPECT_EQ(Send(0x8561, kB, {IS("round_end")}).b, (Commands{{"0", "a", "1", "0"}}));
  // An undefined event is sent as index 0 and is not refused, unlike a name that is no event.
  EXPECT_EQ(Send(0x8561, kB, {U(), I(0)}).b, (Commands{{"0", "a", "0", "0"}})) << "no event";
  // A localized string that no configstring holds is refused.
  EXPECT_TRUE(Send(0x245, 0, {IS("round_end"), I(1), IS("MP_NOT_PRECACHED")}).raised);

  // Spectators following a player get it in the droppable form; killcam watchers may be skipped.
  a->client->sessionstate = GSC_SESSION_SPECTATOR;
  // From here client a watches kB, so a notify called on kB is expected in a's ring and not in
  // kB's own.
  a->client->follow[0] = kB;
  const Both spectators = Send(0x8562, kB, {IS("round_end")});
  EXPECT_EQ(spectators.a, (Commands{{"0", "a", "1", "0"}}));
  EXPECT_TRUE(spectators.b.empty());
  // The killcam flag alone separates the two builtins: the first still reaches the watcher, the
  // other passes it over.
  a->client->spectatekillcam = 1;
  EXPECT_EQ(Send(0x8562, kB, {IS("score_changed")}).a.size(), 1u);
  EXPECT_TRUE(Send(0x8579, kB, {IS("round_end")}).a.empty());
  // The follow target stays set, so what stops the notify now is the session state alone.
  a->client->sessionstate = 0;
  EXPECT_TRUE(Send(0x8562, kB, {IS("score_changed")}).a.empty()) << "not a spectator";

  // The lookup returns the list position, and a name that is not found falls back to "unknown" at
  // 0.
  EXPECT_EQ(CallFunction(0xd0, {S("score_changed")}).Int(), 2);
  EXPECT_EQ(CallFunction(0xd0, {S("nonesuch")}).Int(), 0) << "the index of \"unknown\"";
  NetConstStrings_Reset();
  // With no list registered there is not even an "unknown" to fall back on, so the builtin pushes
  // nothing instead of 0.
  EXPECT_FALSE(CallFunction(0xd0, {S("nonesuch")}).pushed);
}

// The steps build on one another: each call chooses its channel from what the earlier ones left
// playing, stopping or empty, so their order matters.
TEST_F(ClientCommandTest, MusicChannels) {
  // A first alias takes the last free channel; exclusive, it clears the other.
  EXPECT_FALSE(CallFunction(0x126, {S("mus_intro")}).raised);
  // In the text n is the alias, t the fade in milliseconds, v the volume in thousandths and e
  // whether it is exclusive. With the name alone the fade is 0, the volume full and the alias
  // exclusive.
  EXPECT_EQ(Music(1), "n\\mus_intro\\t\\0\\v\\1000\\e\\1");
  EXPECT_EQ(Music(0), "");
  // Not exclusive: the other free channel, and nothing else changes.
  EXPECT_FALSE(CallFunction(0x126, {S("mus_drums"), F(0.5f), F(0.25f), I(0)}).raised);
  // A fade of 0.5 s gives 500, a volume of 0.25 gives 250, and the last argument 0 makes it not
  // exclusive.
  EXPECT_EQ(Music(0), "n\\mus_drums\\t\\500\\v\\250\\e\\0");
  EXPECT_EQ(Music(1), "n\\mus_intro\\t\\0\\v\\1000\\e\\1");
  // The playing alias again takes its own channel and stops the other one's alias.
  EXPECT_FALSE(CallFunction(0x126, {S("mus_intro"), F(2.0f), F(1.0f), I(5)}).raised);
  // The last argument 5 is written as 1, so any nonzero value seems to be out of place in the
  // text: the field holds just 0 or 1 here.
  EXPECT_EQ(Music(1), "n\\mus_intro\\t\\2000\\v\\1000\\e\\1");
  // A stopping channel keeps the name of its alias, gains s 1 and takes the fade of the call that
  // stopped it, here 2 s.
  EXPECT_EQ(Music(0), "t\\2000\\n\\mus_drums\\s\\1");
  // Channel 0 now stops: a new alias goes there and stops the one on channel 1.
  EXPECT_FALSE(CallFunction(0x126, {S("mus_outro")}).raised);
  // A stopping channel counts as free, so the new alias replaces the stop text on channel 0.
  EXPECT_EQ(Music(0), "n\\mus_outro\\t\\0\\v\\1000\\e\\1");
  EXPECT_EQ(Music(1), "t\\0\\n\\mus_intro\\s\\1");

  // A backslash separates the keys and values of the text, so the last name would add a key n of
  // its own.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {{"an empty name", {S("")}},
                 {"a negative fade", {S("m"), F(-0.1f)}},
                 {"a volume above 1", {S("m"), F(0), F(1.5f)}},
                 {"a name that would break the info string", {S("a\\n\\b")}}};
  for (const auto& r : refused) {
    // Channel 0 is the telling one. It plays mus_outro while channel 1 is stopping, so an accepted
    // alias, exclusive by default, would go to channel 1 and turn channel 0 into a stop.
    const std::string before0 = Music(0);
    EXPECT_TRUE(CallFunction(0x126, r.args).raised) << r.what;
    EXPECT_EQ(Music(0), before0) << r.what;
  }

  // MusicStop of a name stops the channels playing it; without one, both.
  EXPECT_FALSE(CallFunction(0x146, {F(1.0f), S("mus_outro")}).raised);
  // Only channel 0 was playing this name; it now carries the stop form with the fade of 1 s.
  EXPECT_EQ(Music(0), "t\\1000\\n\\mus_outro\\s\\1");
  EXPECT_FALSE(CallFunction(0x146, {F(0.25f)}).raised);
  // Without a name the fade alone is left on channel 0, with neither alias nor stop mark, and
  // channel 1 is emptied.
  EXPECT_EQ(Music(0), "t\\250");
  EXPECT_EQ(Music(1), "");
  EXPECT_TRUE(CallFunction(0x146, {F(-1.0f)}).raised);
  EXPECT_TRUE(CallFunction(0x146, {F(1), S("m"), S("n")}).raised);
}

// Without a running UI no module loads: the call is refused, and the UI lock is free again.
TEST_F(ClientCommandTest, LoadLuiFileWithoutARunningUiIsRefused) {
  // The refusal below depends on there being no Lua state, so that is settled first.
  ASSERT_EQ(LUI_GetLuaState(), nullptr);
  const Result r = CallFunction(0x281, {S("ui/hud_round.lua")});
  EXPECT_TRUE(r.raised);
  EXPECT_FALSE(r.pushed);
  // The refusal leaves the builtin by an exception, and a depth of 0 shows that the lock is given
  // up on that path too.
  EXPECT_EQ(LUI_GetLockDepth(), 0);
}

// The server thread loads UI files while the main thread runs the UI under its lock: the two
// take turns (ThreadSanitizer sees every access of the UI's record under the one lock), and the
// server thread never keeps the lock.
TEST(LuiLockTest, LoadLuiFileFromTheServerThreadTakesTurnsWithTheUi) {
  constexpr int kLoads = 200;
  std::atomic<bool> done{false};
  std::thread server([&] {
    // There is no fixture here, so this thread sets up the strings and the VM itself. The main
    // thread leaves both alone while it runs.
    SL_ResetForTest();
    Scr_ResetVmForTest();
    for (int i = 0; i < kLoads; i++) {
      Scr_AddString("ui/scoreboard.lua");
      // The builtin is called directly, so the count of arguments that Call would set is set by
      // hand. No script is marked as running, so a refusal returns; an exception leaving the
      // thread's function would end the program.
      g_scrVm.outCount = 1;
      g_scrVm.inCount = 0;
      GScr_LoadLuiFile();
      // Drops the argument of this round, so that the stack does not grow over the 200 loads.
      Scr_ClearOutParams();
    }
    // Set after the last load, so the main thread keeps taking turns for as long as loads go on.
    done = true;
  });
  int turns = 0;
  while (!done) {
    // Released again in the same round, or the loads would wait and done would not be set.
    LUI_Lock("main frame");
    turns++;
    LUI_Unlock();
  }
  server.join();
  EXPECT_GT(turns, 0);
  // Tried after the join, when a lock still held by the ended thread could no longer be given
  // back.
  ASSERT_TRUE(LUI_TryLock("test")) << "the server thread let the lock go";
  LUI_Unlock();
}

}  // namespace
