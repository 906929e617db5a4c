// The server commands' handlers as the server sends them: script menus answered "bad" or
// "noop", the chat history's line breaks and ring, client settings by network index, splash
// slots, and the bad numbers of a broken or hostile server.

#include "cgame/cg_server_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_test_support.h"
#include "net/net_const_strings.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_voice.h"
#include "online/platform/live_error.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "playerdata/horde.h"
#include "playerdata/loot.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_context.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_alias.h"
#include "sound/snd_mixes.h"
#include "sound/snd_types.h"
#include "sound/snd_voice.h"
#include "support/party_lobby_records.h"

namespace {

constexpr uint32_t kChatLineCount = 0xC219DBE9;
constexpr uint32_t kChatLineTime = 0x5958BD23;

// Each test feeds command text as the server would send it and then looks at what the handlers
// left behind: the command buffer, the handler state, dvars or another system.
class ServerHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetServerHandlerState(0);
    CmdBuf_Init();
    // A ring of four lines, small enough for one test to overrun. Lines are stamped with the
    // client time, fixed at 5000 below.
    Dvar_SetIntByHash(kChatLineCount, "chatLineCount", 4);
    Dvar_SetIntByHash(kChatLineTime, "chatLineTime", 12000);
    cgameGlob[0].time = 5000;
  }
  // The sequence number is read after the command has been fed, so the run reaches the new
  // command.
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  static std::string Buffer() { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); }
  // The history's lines from the oldest kept.
  static std::vector<std::string> ChatLines() {
    const CgChatHistory* chat = CG_GetChatHistory(0);
    const int ring = Dvar_GetIntByHash(kChatLineCount);
    std::vector<std::string> lines;
    // Head and tail are running counters and are wrapped only for the access. With four slots,
    // tail 1 and head 5 read slots 1, 2, 3 and 0.
    for (int i = chat->tail; i < chat->head; i++) lines.emplace_back(chat->lines[i % ring]);
    return lines;
  }
  q7test::ClientFeed feed;
};

TEST_F(ServerHandlerTest, ScriptMenusOutOfRangeOrUnnamedAreAnsweredBad) {
  // Only menu 3 gets a name, so 7 is in range but unnamed, while 0, 50 and -1 are out of range.
  // All of them get the same answer.
  feed.Configstring(CG_CS_SCRIPT_MENUS + 3, "class_select");
  struct Case {
    const char* command;
    const char* answer;
  };
  const Case cases[] = {
      {"s 0", "cmd mr 0 bad\n"},  {"s 50", "cmd mr 50 bad\n"}, {"t 0", "cmd mr 0 bad\n"},
      {"t 50", "cmd mr 50 bad\n"}, {"o 7", "cmd mr 7 bad\n"},  {"s -1", "cmd mr -1 bad\n"},
      {"s 3", ""},                 {"t 3", ""},
  };
  for (const Case& c : cases) {
    // Empties the buffer, so each case sees only its own answer.
    CmdBuf_Init();
    Run(c.command);
    EXPECT_EQ(Buffer(), c.answer) << c.command;
  }
}

TEST_F(ServerHandlerTest, APendingMenuReplacedByAnotherIsAnsweredNoop) {
  feed.Configstring(CG_CS_SCRIPT_MENUS + 3, "class_select");
  feed.Configstring(CG_CS_SCRIPT_MENUS + 4, "team_select");
  Run("o 3");
  // The record is read through this one pointer for the whole test; later commands change it in
  // place.
  const CgPendingMenuResponse* pending = CG_GetPendingMenuResponse(0);
  ASSERT_TRUE(pending->active);
  EXPECT_STREQ(pending->menu, "class_select");
  EXPECT_EQ(pending->flag, 1);  // no third token
  EXPECT_EQ(Buffer(), "");
  Run("o 3 0");  // the same menu again: replaced without an answer
  EXPECT_EQ(Buffer(), "");
  EXPECT_EQ(pending->flag, 0);
  Run("o 4");
  // The answer names the menu that was pushed out, 3, and not the one that replaced it.
  EXPECT_EQ(Buffer(), "cmd mr 3 noop\n");
  EXPECT_STREQ(pending->menu, "team_select");
  EXPECT_EQ(pending->id, 4);
  Run("p");
  EXPECT_FALSE(pending->active);
}

TEST_F(ServerHandlerTest, ChatLinesBreakAfter52CharactersAndKeepTheirColour) {
  const std::string a53(53, 'a'), a14(14, 'a');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // 50 letters, a space and ten more characters. The limit falls inside the last part, so the line
  // breaks at the space after the letters, and that space is dropped.
  const std::string words = std::string(50, 'w') + " next words";
  // A line holds 53 visible characters, so 120 letters become 53 + 53 + 14. Colour codes do not
  // count towards the limit. Each continuation line starts with the colour in force, or with ^7
  // when the text set none.
  const Case cases[] = {
      {"short", "hello", {"hello"}},
      {"120 without spaces", std::string(120, 'a'), {a53, "^7" + a53, "^7" + a14}},
      {"a colour carries on", "^2" + std::string(120, 'a'), {"^2" + a53, "^2" + a53, "^2" + a14}},
      {"colours are not counted", "^1a^2" + std::string(52, 'b'), {"^1a^2" + std::string(52, 'b')}},
      {"a break at the last space", words, {std::string(50, 'w'), "^7next words"}},
      {"exactly 53", a53, {a53}},
  };
  for (const Case& c : cases) {
    // Clears the history, because the ring holds only four lines and the cases would run into each
    // other.
    CG_ResetServerHandlerState(0);
    CG_AddChatLine(0, c.text.c_str(), 1);
    EXPECT_EQ(ChatLines(), c.lines) << c.what;
  }
}

TEST_F(ServerHandlerTest, TheRingKeepsOnlyTheLastLinesAndZeroCountOrTimeEmptiesIt) {
  for (const char* text : {"one", "two", "three", "four", "five"}) CG_AddChatLine(0, text, 1);
  // The fifth line goes to slot 4 % 4 = 0 and overwrites "one", so the tail moves on by one.
  EXPECT_EQ(ChatLines(), (std::vector<std::string>{"two", "three", "four", "five"}));
  EXPECT_EQ(CG_GetChatHistory(0)->times[4 % 4], 5000);
  Dvar_SetIntByHash(kChatLineTime, "chatLineTime", 0);
  CG_AddChatLine(0, "six", 1);
  // With a zero display time the new line is not added and the existing ones go as well: both
  // counters return to 0.
  EXPECT_EQ(CG_GetChatHistory(0)->head, 0);
  EXPECT_EQ(CG_GetChatHistory(0)->tail, 0);
  Dvar_SetIntByHash(kChatLineTime, "chatLineTime", 12000);
  Dvar_SetIntByHash(kChatLineCount, "chatLineCount", 0);
  CG_AddChatLine(0, "seven", 1);
  EXPECT_EQ(CG_GetChatHistory(0)->head, 0);
}

TEST_F(ServerHandlerTest, ChatCommandsAreLocalizedAndDroppedWhileChatIsHidden) {
  // The text is quoted because it contains a space. Its two control bytes do not reach the stored
  // line, and the number after it is not part of the line either.
  Run("T \"\x1fplayer^7: ^7hi\x19there\" 3");
  ASSERT_EQ(ChatLines().size(), 1u);
  EXPECT_EQ(ChatLines()[0], "player^7: ^7hithere");
  Dvar_SetBoolByHash(0x75BA7B5C, "chatHidden", true);
  Run("U \"\x1fnot shown\" 3");
  Dvar_SetBoolByHash(0x75BA7B5C, "chatHidden", false);
  // Still one line: the second message was dropped on arrival, not kept back until chat is shown
  // again.
  EXPECT_EQ(ChatLines().size(), 1u);
}

// 'Y' names the player who backed out; this machine follows only a player of its own party
// who holds a slot of the running game session, and never itself. Outside a lobby the party
// backs out by leaving for its party's menus.
TEST_F(ServerHandlerTest, APartyMemberBackingOutTakesThePartyAlongAndNobodyElseDoes) {
  SessionData* session = Session_GetGameSession();
  // The game session is shared by the process, so the whole record is copied here and put back at
  // the end.
  const SessionData saved = *session;
  // Makes client 2 the local player, so "Y 2" names this machine itself.
  cgameGlob[0].clientNum = 2;
  struct Case {
    const char* what;
    const char* command;
    bool sessionActive;
    bool inParty;
    bool followsOut;
  } cases[] = {
      {"a party member in the session", "Y 6", true, true, true},
      {"a player outside the party", "Y 6", true, false, false},
      {"the local player himself", "Y 2", true, true, false},
      {"no game session running", "Y 6", false, true, false},
      {"a slot without a member", "Y 7", true, true, false},
      {"a slot past the session's table", "Y 40", true, true, false},
      {"a negative slot", "Y -1", true, true, false},
  };
  for (const Case& c : cases) {
    Session_Clear(session);
    session->active = c.sessionActive;
    // Only slots 2 and 6 hold a member, with player ids 0x902 and 0x906. Slot 7 is inside the
    // table but empty, and 40 is past its end.
    for (int slot : {2, 6}) {
      session->members[slot].registered = 1;
      session->members[slot].playerId = 0x900 + slot;
    }
    PartyTest_SetPlayerInParty(0x906, c.inParty);
    // The local player is in the party in every case, so "Y 2" is turned down for naming himself
    // and not for lacking membership.
    PartyTest_SetPlayerInParty(0x902, true);
    PartyData* party = Party_GetPartyRecord();
    party->backingOut = 0;
    CmdBuf_Init();
    Run(c.command);
    // Both effects are checked together: the party's flag and the queued command. A refused case
    // must leave neither.
    EXPECT_EQ(party->backingOut, c.followsOut ? 1u : 0u) << c.what;
    EXPECT_EQ(Buffer(), c.followsOut ? "xstoplobbybackout\n" : "") << c.what;
  }
  // Party state outlives the test too, so the flag and both memberships are undone by hand.
  Party_GetPartyRecord()->backingOut = 0;
  PartyTest_SetPlayerInParty(0x902, false);
  PartyTest_SetPlayerInParty(0x906, false);
  *session = saved;
  cgameGlob[0].clientNum = 0;
}

TEST_F(ServerHandlerTest, ClientSettingsComeByNetworkIndexAndBadIndicesChangeNothing) {
  Dvar* objective = Dvar_RegisterString(Dvar_HashName("objectiveText"), "objectiveText", "", DVAR_CLIENT_SCRIPT);
  Dvar* hud = Dvar_RegisterInt(Dvar_HashName("hudVisible"), "hudVisible", 1, 0, 1, DVAR_CLIENT_SCRIPT);
  Dvar* other = Dvar_RegisterString(Dvar_HashName("cg_testServerSet"), "cg_testServerSet", "", DVAR_CLIENT_SCRIPT);
  ScriptClientData_InitFromTable(nullptr);
  // The network indices are looked up only after the strings have been added, since the command
  // refers to each setting by that index.
  ASSERT_TRUE(ScriptClientData_AddNetConstStrings());
  int objectiveIndex = 0, hudIndex = 0, otherIndex = 0;
  ASSERT_TRUE(ScriptClientData_GetDvarIndex(objective, &objectiveIndex));
  ASSERT_TRUE(ScriptClientData_GetDvarIndex(hud, &hudIndex));
  ASSERT_TRUE(ScriptClientData_GetDvarIndex(other, &otherIndex));
  // The command is a list of index and value pairs. A value containing spaces is quoted, so
  // "Capture the flag" stays one token.
  Run("q " + std::to_string(objectiveIndex) + " \"Capture the flag\" " + std::to_string(hudIndex) + " 0 " +
      std::to_string(otherIndex) + " served");
  EXPECT_STREQ(CG_GetObjectiveText(0), "Capture the flag");
  EXPECT_EQ(CG_GetHudVisible(0), 0);
  EXPECT_STREQ(Dvar_GetString(objective), "") << "kept in the client game only";
  EXPECT_STREQ(Dvar_GetString(other), "served");
  // The bad indices are zero, one past the usable range, a negative number, a word and a number
  // too large for 32 bits. Each is sent with a value that would show up if it were applied.
  for (const char* bad : {"q 0 changed", "q 257 changed", "q -3 changed", "q x changed", "q 99999999999 changed"}) {
    Run(bad);
    EXPECT_STREQ(Dvar_GetString(other), "served") << bad;
    EXPECT_STREQ(CG_GetObjectiveText(0), "Capture the flag") << bad;
  }
  ScriptClientData_Shutdown();
  NetConstStrings_Reset();
}

// 'y' reaches the horde progress only in a horde game type, with a number for codes 2 and 3,
// and the loot service in the others.
TEST_F(ServerHandlerTest, HordeUpdatesReachTheLocalControllerOnlyInAHordeGameType) {
  CG_ResetConfigstringState(0);
  // Sets the game type the way the server does, through the server info string. The key is the
  // dvar's hash written as 0x and eight hex digits, and the value is the plain name.
  auto gameType = [this](const char* name) {
    char info[128];
    I_snprintf(info, sizeof(info), "\\0x%08X\\%s", Dvar_HashName("g_gametype"), name);
    feed.Configstring(CG_CS_SERVER_INFO, info);
  };
  struct Case {
    const char* gameType;
    const char* command;
    bool reaches;
    char code;
    int value;
  };
  // Only codes 2 and 3 take a number, so the 9 in "y 4 9" is ignored and the value stays 0. "y 22"
  // is refused although it starts with a valid code, because the code must be a single character.
  const Case cases[] = {
      {"horde", "y 2 7", true, '2', 7},      {"horde_night", "y 3 12", true, '3', 12},
      {"horde", "y 4 9", true, '4', 0},      {"horde", "y 1", true, '1', 0},
      {"war", "y 2 7", false, 0, 0},         {"", "y 2 7", false, 0, 0},
      {"horde", "y 7 1", false, 0, 0},       {"horde", "y 0", false, 0, 0},
      {"horde", "y", false, 0, 0},           {"horde", "y 22", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Adds the game type and the command to every failure message in this round of the loop.
    SCOPED_TRACE(std::string(c.gameType) + ": " + c.command);
    gameType(c.gameType);
    HordeUpdatesForTest* updates = Horde_GetUpdatesForTest();
    *updates = {};
    Run(c.command);
    EXPECT_EQ(updates->count, c.reaches ? 1 : 0);
    // A refused command leaves no update, so there is no controller, code or value to compare.
    if (!c.reaches) continue;
    EXPECT_EQ(updates->controller, 0);
    EXPECT_EQ(updates->code, c.code);
    EXPECT_EQ(updates->value, c.value);
  }
  // Elsewhere, in an online game, it reaches the loot service: 'y 4' tracks the local user.
  Sys_InitCriticalSections();
  Live_SetOnlineGame(true);
  // The loot service tracks a user by id, so controller 0 needs one; 0x100 is looked for in the
  // table below.
  Live_SetUserForTest(0, "me", 0x100);
  Live_LootService_Initialize();
  gameType("war");
  Run("y 4");
  LootPlayerRecord table[LOOT_PLAYER_COUNT];
  LootPendingItems pending;
  Loot_GetStateForTest(table, &pending);
  EXPECT_EQ(table[0].userId, 0x100u);
  EXPECT_EQ(table[0].tracking, 1);
  // The user, the tracking and the online flag are process-wide and are undone for the tests that
  // follow.
  Loot_ResetController(0);
  Live_SetUserForTest(0, nullptr, 0);
  Live_SetOnlineGame(false);
}

// The splash table is an asset of the database.
// The server's entity sound zones (';a' entity, inner, outer, ms and ';b' entity, ms) are the
// sound system's mute devices.
TEST_F(ServerHandlerTest, EntitySoundZonesAreMuteDevicesOnTheEntity) {
  // Starts without mute devices, so the counts below belong to this test alone.
  SND_InitMuteDevices();
  // Gives the entity a position other than the origin, so that the device's copy of it can be told
  // from a default.
  g_cgEntities[0][12].lerpOrigin[0] = 64.0f;
  // Three refusals: the time is missing, there is one token too many, and entity 9000 does not
  // exist.
  Run("; a 12 100 200");
  Run("; a 12 100 200 500 7");
  Run("; a 9000 100 200 500");
  EXPECT_EQ(SND_GetMuteDeviceCount(), 0) << "a short or long command and an entity out of range add nothing";
  Run("; a 12 100 200 500");
  ASSERT_EQ(SND_GetMuteDeviceCount(), 1);
  const SndMuteDevice* d = SND_GetMuteDevice(0);
  EXPECT_EQ(d->entity, 12u);
  // Radii are stored squared: 100 becomes 10000 and 200 becomes 40000.
  EXPECT_EQ(d->innerRadiusSq, 10000.0f);
  EXPECT_EQ(d->outerRadiusSq, 40000.0f);
  EXPECT_EQ(d->origin[0], 64.0f) << "the entity's current position";
  EXPECT_EQ(d->fade.current, 0.0f);
  EXPECT_EQ(d->fade.target, 1.0f) << "fading in";
  // The removal command also needs its exact length. After either of these the device is still
  // tied to entity 12.
  for (const char* wrongLength : {"; b 12", "; b 12 250 7"}) {
    Run(wrongLength);
    EXPECT_EQ(d->entity, 12u) << wrongLength;
  }
  Run("; b 12 250");
  EXPECT_EQ(d->entity, SND_MUTE_DEVICE_DETACHED) << "removed: it damps on while it fades out";
  EXPECT_EQ(d->fade.target, 0.0f);
  // The entity array is global, so the position is put back.
  g_cgEntities[0][12].lerpOrigin[0] = 0.0f;
}

// The server's submix commands (';c' start, ';d' release, ';e' release all, ';f' strength,
// ';g' and ';h' hold) and sound contexts (';i' by the name's script-string id, ';j' clear) as
// the sound system takes them. Group 0 is "default".
class SoundCommandTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    CgSoundTest::SetUp();
    SL_Init();
    NetConstStrings_Reset();
    // Submix commands name a mix by its index in this list: 0 is duck_all and 1 is duck_music.
    // Without the list no index would resolve.
    ASSERT_TRUE(NetConstStrings_AddList(&submixes_));
    CL_ClearConfigstrings(0);
    SND_InitMixes();
    SND_InitSoundContexts();
    // Puts the "indoor" context into the asset database, where the context test looks it up by
    // name.
    XAssetHeader slot = &indoor_;
    DB_AddXAsset(ASSET_TYPE_SNDCONTEXT, &slot);
  }
  void TearDown() override {
    // Mixes and the global context belong to the sound system and would otherwise carry over into
    // the next test.
    SND_ClearMixes();
    SND_ClearGlobalSoundContext();
    NetConstStrings_Reset();
    CgSoundTest::TearDown();
  }
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  // The mix record playing that submix, or null.
  static const SndMix* Mix(const char* name) {
    // Looks the name up without creating it, which a check below depends on. An unknown name gives
    // id 0, and the loop then does not run.
    const uint32_t id = SL_FindString(name);
    for (int i = 0; id && i < SND_MAX_MIXES; i++)
      if (SND_GetMix(i)->state != SND_MIX_FREE && SND_GetMix(i)->name == id) return SND_GetMix(i);
    return nullptr;
  }
  // The array stays in the fixture because the list below keeps a pointer to it. The order sets
  // the network indices.
  const void* names_[2] = {"duck_all", "duck_music"};
  const NetConstStringList submixes_ = {"ncs_submix_test", 7, 0, 2, names_};
  SndContext indoor_{"indoor", {}};
  q7test::ClientFeed feed;
};

TEST_F(SoundCommandTest, SubmixCommandsStartHoldMoveAndReleaseTheirMix) {
  SND_UpdateMixes();
  // The list has two submixes, so index 5 names none. The next command has a group without its
  // value.
  Run("; c 5 100 1 0 0.5");
  Run("; c 0 100 1 0");
  EXPECT_EQ(Mix("duck_all"), nullptr) << "a submix the strings lack, and an odd pair";
  // The tokens are submix 0, 100 ms, scale 0.5, then group 0 with value 0.5. The goal is 0.5 * 0.5
  // = 0.25, and the step from 1 is -0.75 / 100 = -0.0075 per ms.
  Run("; c 0 100 0.5 0 0.5");
  const SndMix* m = Mix("duck_all");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->state, SND_MIX_ACTIVE);
  EXPECT_EQ(m->groups[0].goal, 0.25f) << "the pair's value times the scale";
  EXPECT_EQ(m->groups[0].step, (0.25f - 1.0f) / 100.0f);

  g_snd.timeMs += 50;
  SND_UpdateMixes();
  // After 50 of the 100 ms, half of the 0.75 drop is done: 1 - 0.375 = 0.625.
  const float halfWay = 1.0f - 0.75f * 50.0f / 100.0f;
  EXPECT_NEAR(m->groups[0].current, halfWay, 1e-6f);

  // A hold shields the mix from the release of its own index and from release all, until "; h"
  // lifts it.
  Run("; g 0");
  EXPECT_EQ(m->hold, 1u);
  Run("; e 50");
  Run("; d 0 50");
  EXPECT_EQ(m->state, SND_MIX_ACTIVE) << "held: neither release reaches it";
  Run("; h 0");
  // The time is 0 but counts as 1 ms, which avoids dividing by zero: (0.25 - 1) / 1 = -0.75.
  Run("; f 0 0.25 0");
  EXPECT_EQ(m->strengthGoal, 0.25f);
  EXPECT_EQ(m->strengthStep, -0.75f) << "at least 1 ms";
  Run("; d 0 50");
  EXPECT_EQ(m->state, SND_MIX_RELEASING);
  EXPECT_EQ(m->groups[0].goal, 1.0f);
  // The release starts from the level reached and not from the goal: (1 - 0.625) / 50 = 0.0075 per
  // ms.
  EXPECT_NEAR(m->groups[0].step, (1.0f - halfWay) / 50.0f, 1e-7f) << "back to 1 from where it stands";

  // Submix 1 is in the list but not playing. Release and hold must leave it alone and must not
  // create its string as a side effect.
  Run("; d 1 50");
  Run("; g 1");
  EXPECT_EQ(SL_FindString("duck_music"), 0u) << "a submix that does not play is not named into a string";
  // A negative time does not stop the mix from starting.
  Run("; c 1 -1 1 0 0.5");
  ASSERT_NE(Mix("duck_music"), nullptr);
  Run("; e");
  EXPECT_EQ(Mix("duck_music")->state, SND_MIX_RELEASING) << "release all, the time absent";
}

TEST_F(SoundCommandTest, TheServersSoundContextIsTheGlobalOneUntilCleared) {
  SndContext* indoor = SND_FindSoundContext("indoor");
  ASSERT_NE(indoor, nullptr);
  // The two ids are real strings, but only "indoor" has a context behind it. "nowhere" tests a
  // valid id that leads to no context.
  const uint32_t id = SL_GetString("indoor", 0);
  const uint32_t other = SL_GetString("nowhere", 0);
  Run("; i " + std::to_string(id));
  EXPECT_EQ(SND_GetGlobalSoundContext(), indoor);
  // Ids from a server elsewhere name nothing here, or any string at all: none of them may be
  // read outside the strings, and none changes the context.
  for (const std::string& bad : std::vector<std::string>{"0", "-5", "262143", "262144", "99999999999", "x", std::to_string(other)}) {
    // The good context is already set, so a bad id must neither replace it nor clear it.
    Run("; i " + bad);
    EXPECT_EQ(SND_GetGlobalSoundContext(), indoor) << bad;
  }
  Run("; i");
  EXPECT_EQ(SND_GetGlobalSoundContext(), indoor) << "no id";
  Run("; j");
  EXPECT_EQ(SND_GetGlobalSoundContext(), nullptr);
  // SL_GetString took a reference on each string, and both are given back here.
  SL_RemoveRefToString(id);
  SL_RemoveRefToString(other);
}

// Needs the database as well as the client game, because the splash table is registered as a
// string table asset.
class SplashTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    DatabaseTest::SetUp();
    CG_ResetServerHandlerState(0);
    cgameGlob[0].time = 5000;
  }
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  q7test::ClientFeed feed;
};

TEST_F(SplashTest, SlotsAtOrAbove4AndNegativeOnesGoToSlot0) {
  cgameGlob[0].time = 5000;
  // A splash's row is its line in this table counted from 0. The fifth column is the duration in
  // seconds, so 2.5 is kept as 2500 ms.
  TestRegisterStringTable("mp/splashTable.csv",
                          "first_blood,T,D,splash_first_blood,2.5,s,,,,,,\n"
                          "headshot,T,D,splash_headshot,1,s,,,,,,\n");
  struct Case {
    const char* command;
    int slot;
    int row;
    int durationMs;
  };
  // Slots 4 and -1 both end up in slot 0. A row outside the table, -1 or 99, is still stored as
  // sent but gets a duration of 0.
  const Case cases[] = {
      {"u 2 1 7", 2, 1, 1000}, {"u 4 0 7", 0, 0, 2500}, {"u -1 1 7", 0, 1, 1000},
      {"u 3 -1 7", 3, -1, 0},  {"u 1 99 7", 1, 99, 0},
  };
  for (const Case& c : cases) {
    // Clears the slots, since several cases write to slot 0.
    CG_ResetServerHandlerState(0);
    Run(c.command);
    const CgSplash* splash = CG_GetSplash(0, c.slot);
    EXPECT_EQ(splash->row, c.row) << c.command;
    EXPECT_EQ(splash->durationMs, c.durationMs) << c.command;
    EXPECT_EQ(splash->param, 7) << c.command;
    EXPECT_EQ(splash->startTime, 5000) << c.command;
  }
}

// Each frame frees the slots whose duration has passed; the others stay up.
TEST_F(SplashTest, ASplashIsTakenDownOnceItsDurationHasPassed) {
  TestRegisterStringTable("mp/splashTable.csv",
                          "first_blood,T,D,splash_first_blood,2.5,s,,,,,,\n"
                          "headshot,T,D,splash_headshot,1,s,,,,,,\n");
  Run("u 0 0 7");  // 2.5 s from 5000
  Run("u 1 1 7");  // 1 s from 5000
  // A start time of 0 marks a free slot. A splash stays through its last millisecond: the second
  // ends at 5000 + 1000 = 6000 and is gone at 6001, the first ends at 7500 and is gone at 7501.
  const struct {
    int32_t time;
    int32_t start0, start1;
  } steps[] = {{6000, 5000, 5000}, {6001, 5000, 0}, {7500, 5000, 0}, {7501, 0, 0}};
  for (const auto& s : steps) {
    cgameGlob[0].time = s.time;
    // Time only moves forward through the steps, so a slot freed in one step must still be free in
    // the next.
    CG_UpdateSplashes(0);
    EXPECT_EQ(CG_GetSplash(0, 0)->startTime, s.start0) << s.time;
    EXPECT_EQ(CG_GetSplash(0, 1)->startTime, s.start1) << s.time;
  }
}

}  // namespace
