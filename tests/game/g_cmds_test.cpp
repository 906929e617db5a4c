// The game's client commands: chat lines as each target receives them, the old menus' and the
// Lua UI's responses with their one-per-frame delivery, the follow commands and the atmosphere
// configstring.
#include <cstring>
#include <string>

#include "bgame/bg_settings.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "game/g_client.h"
#include "game/g_cmds.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_script_level_fixture.h"
#include "game/g_spectator.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

// A thread on its entity that prints both arguments of every notify of that name.
std::string TwoArgListener(const char* function, const char* notify) {
  return std::string("function ") + function +
         "\n  CreateLocalFromParam e\n  CreateLocal a\n  CreateLocal b\n  CheckParamsEnd\nagain:\n  PushString \"" +
         notify +
         "\"\n  PushLocal e\n  WaitTill\n  SetLocalOrClear a\n  SetLocalOrClear b\n  PopToFrame\n  PushLocal b\n"
         "  PushLocal a\n  CallBuiltin2 print\n  Pop\n  LoopBack again\n";
}

class GameCommandTest : public ServerLevelTest {
 protected:
  void TearDown() override {
    G_ClearMenuResponses();
    ServerLevelTest::TearDown();
  }
  static void Set(GameEntity* ent, uint32_t team, int session) {
    ent->client->cs.csMember06 = team;
    ent->client->sessionstate = session;
  }
  // The newest reliable command of the slot since the mark, or "" when none came.
  static std::string Received(int n, int since) {
    const ServerClient& c = g_svs.clients[n];
    if (c.reliableSequence == since) return "";
    return c.reliableCommands[c.reliableSequence & (SV_MAX_RELIABLE_COMMANDS - 1)].text;
  }
  // The threads run after each command: a waittill takes one notify each time it runs.
  static bool Command(int clientNum, const char* line) {
    Cmd_PushServerTokenizer(line);
    const bool known = ClientConsoleCommand(clientNum);
    Cmd_PopServerTokenizer();
    G_RunDueScriptThreads();
    return known;
  }
};

TEST_F(GameCommandTest, ChatReachesEachTargetWithItsTagAndColours) {
  StartWith("", {});
  BG_RegisterTeamSettings();
  GameEntity* sender = Connected(0, "^1Wal^7ker");
  GameEntity* target = Connected(1, "Other");
  Dvar_SetBoolByHash(G_DVAR_DEAD_CHAT, "", false);
  const struct {
    uint32_t senderTeam;
    int senderSession;
    uint32_t targetTeam;
    int targetSession;
    int mode;
    bool deadChat;
    const char* expected;
  } cases[] = {
      {1, 0, 1, 0, G_SAY_ALL, false, "T \"\x1f\x1f^8Walker^7: ^7hello\" 0"},
      {1, 0, 2, 0, G_SAY_ALL, false, "T \"\x1f\x1f^9Walker^7: ^7hello\" 0"},
      {1, 0, 1, 0, G_SAY_TEAM, false, "U \"\x1f\x1f^8(\x1eGAME_AXIS\x1f)Walker^7: ^5hello\" 0"},
      {2, 0, 2, 0, G_SAY_TEAM, false, "U \"\x1f\x1f^8(\x1eGAME_ALLIES\x1f)Walker^7: ^5hello\" 0"},
      {1, 0, 2, 0, G_SAY_TEAM, false, ""},
      // Team chat without a team is chat to all.
      {0, 0, 2, 0, G_SAY_TEAM, false, "T \"\x1f\x1fWalker^7: ^7hello\" 0"},
      {1, 0, 1, 0, G_SAY_TELL, false, "T \"\x1f\x1f^8[Walker]^7: ^3hello\" 0"},
      // The dead reach only those who are not playing, unless dead chat is on.
      {1, 1, 1, 0, G_SAY_ALL, false, ""},
      {1, 1, 2, 1, G_SAY_ALL, false, "T \"\x1f\x1f^9(\x1eGAME_DEAD\x1f)Walker^7: ^7hello\" 0"},
      {1, 1, 1, 0, G_SAY_ALL, true, "T \"\x1f\x1f^8(\x1eGAME_DEAD\x1f)Walker^7: ^7hello\" 0"},
      {3, 2, 3, 2, G_SAY_ALL, false, "T \"\x1f\x1f(\x1eGAME_SPECTATOR\x1f)Walker^7: ^7hello\" 0"},
      {3, 2, 1, 0, G_SAY_ALL, false, ""},
  };
  for (const auto& c : cases) {
    Set(sender, c.senderTeam, c.senderSession);
    Set(target, c.targetTeam, c.targetSession);
    Dvar_SetBoolByHash(G_DVAR_DEAD_CHAT, "", c.deadChat);
    const int mark = g_svs.clients[1].reliableSequence;
    G_Say(sender, target, c.mode, "hello");
    EXPECT_EQ(Received(1, mark), c.expected) << c.senderTeam << " " << c.senderSession << " to " << c.targetTeam << " "
                                             << c.targetSession << " mode " << c.mode;
  }
}

TEST_F(GameCommandTest, ChatTextIsCutAndCannotInjectMarksQuotesOrCommands) {
  StartWith("", {});
  GameEntity* sender = Connected(0);
  Connected(2);
  Set(sender, 0, 0);
  int mark = g_svs.clients[2].reliableSequence;
  G_Say(sender, nullptr, G_SAY_ALL, "hi\"; quit\n^1red\x1e" "KEY\x1f!");
  EXPECT_EQ(Received(2, mark), "T \"\x1f\x1fWalker^7: ^7hi quitredKEY!\" 0");
  // Cut to 150 characters.
  mark = g_svs.clients[2].reliableSequence;
  G_Say(sender, nullptr, G_SAY_ALL, std::string(200, 'x').c_str());
  EXPECT_EQ(Received(2, mark), "T \"\x1f\x1fWalker^7: ^7" + std::string(150, 'x') + "\" 0");
  // Through the command: the arguments joined by single blanks; nothing without one.
  mark = g_svs.clients[2].reliableSequence;
  EXPECT_TRUE(Command(0, "say   good   game"));
  EXPECT_EQ(Received(2, mark), "T \"\x1f\x1fWalker^7: ^7good game\" 0");
  mark = g_svs.clients[2].reliableSequence;
  EXPECT_TRUE(Command(0, "say"));
  EXPECT_EQ(Received(2, mark), "");
  EXPECT_FALSE(Command(0, "nosuchcommand"));
}

TEST_F(GameCommandTest, OldMenuResponsesNotifyAtOnceOrAnswerBad) {
  StartWith(TwoArgListener("hears", "menuresponse"), {"hears"});
  GameEntity* ent = Connected(0);
  Listen("hears", ent);
  SV_SetConfigstring(G_SCRIPT_MENU_CONFIGSTRINGS + 2, "class");
  const std::string id = std::to_string(g_svServerId);
  Command(0, ("mr " + id + " 2 custom").c_str());
  Command(0, ("mr " + id + " 77 chosen").c_str());  // 50 or more: the index text stays
  Command(0, ("mr " + std::to_string(g_svServerId + 1) + " 2 stale").c_str());  // an earlier map's
  Command(0, ("mr " + id + " -5000 neg").c_str());                             // no such menu
  Command(0, "mr 2 three");
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "class custom\n77 chosen\n bad\n");
  // In intermission the menus are not heard.
  ent->client->ps.pm_type = PM_TYPE_FROZEN;
  EXPECT_FALSE(Command(0, ("mr " + id + " 2 late").c_str()));
}

TEST_F(GameCommandTest, LuaResponsesGoOnePerFrame) {
  StartWith(TwoArgListener("hears", "luinotifyserver"), {"hears"});
  GameEntity* ent = Connected(0);
  Listen("hears", ent);
  const std::string id = std::to_string(g_svServerId);
  // No menu strings are loaded: an unknown menu answers "bad".
  Command(0, ("luis 0 text " + id).c_str());
  Command(0, ("lui 0 5 " + id).c_str());
  Command(0, "lui 0 5");
  Command(0, ("lui 0 5 " + std::to_string(g_svServerId + 1)).c_str());  // dropped
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "bad \nbad -1\nbad -1\n");
  // Queued responses: the first goes at once; the frame after it still counts it, and from
  // then on each frame lets one through.
  G_QueueMenuResponse(ent, "menu_a", "7", true);
  G_RunDueScriptThreads();
  G_QueueMenuResponse(ent, "menu_b", "x", false);
  G_QueueMenuResponse(ent, "menu_c", "9", true);
  G_RunDueScriptThreads();
  const std::string bad = "bad \nbad -1\nbad -1\n";
  EXPECT_EQ(Printed(), bad + "menu_a 7\n");
  const char* after[] = {"menu_a 7\n", "menu_a 7\nmenu_b x\n", "menu_a 7\nmenu_b x\nmenu_c 9\n",
                         "menu_a 7\nmenu_b x\nmenu_c 9\n"};
  for (int frame = 0; frame < 4; frame++) {
    G_RunLevelFrame(1050 + 50 * frame);
    G_RunDueScriptThreads();
    EXPECT_EQ(Printed(), bad + after[frame]) << frame;
  }
}

TEST_F(GameCommandTest, AFullResponseRingDropsTheNewest) {
  StartWith(TwoArgListener("hears", "luinotifyserver"), {"hears"});
  GameEntity* ent = Connected(0);
  Listen("hears", ent);
  G_QueueMenuResponse(ent, "first", "0", true);  // delivered at once
  for (int i = 0; i < G_MENU_RESPONSE_RING; i++) G_QueueMenuResponse(ent, "m", std::to_string(i).c_str(), true);
  G_RunDueScriptThreads();
  std::string expected = "first 0\n";
  for (int frame = 0; frame < G_MENU_RESPONSE_RING + 1; frame++) {
    G_RunLevelFrame(1050 + 50 * frame);
    G_RunDueScriptThreads();
  }
  // The ring holds 17: the 18th response was dropped.
  for (int i = 0; i < G_MENU_RESPONSE_RING - 1; i++) expected += "m " + std::to_string(i) + "\n";
  EXPECT_EQ(Printed(), expected);
}

TEST_F(GameCommandTest, TheAtmosphereConfigstring) {
  StartWith("", {});
  char text[64];
  SV_GetConfigstring(G_ATMOSPHERE_CONFIGSTRING, text, sizeof(text));
  EXPECT_STREQ(text, "0") << "the level start writes 0";
  G_SetAtmosphere("0.5 1 2", G_ATMOSPHERE_TEXT_SIZE, true);
  SV_GetConfigstring(G_ATMOSPHERE_CONFIGSTRING, text, sizeof(text));
  EXPECT_STREQ(text, "atmosfog 0.5 1 2");
  EXPECT_EQ(G_GetLevel()->atmosphereLimits[0], 3.4028235e38f);
  EXPECT_EQ(G_GetLevel()->atmosphereLimits[1], 3.4028235e38f);
}

TEST_F(GameCommandTest, FollowCommandsAreForAFreeSpectator) {
  StartWith("", {});
  GameEntity* spec = Connected(0);
  GameEntity* player = Connected(1);
  Set(player, 1, G_SESSION_PLAYING);
  player->client->ps.pm_type = PM_TYPE_NORMAL;
  Set(spec, 3, G_SESSION_SPECTATOR);
  GameLevel* level = G_GetLevel();
  // A number past the slots tries the last slot, which nobody plays.
  EXPECT_TRUE(Command(0, "followclientnum 99"));
  EXPECT_EQ(spec->client->follow[G_PENDING], -1);
  EXPECT_TRUE(Command(0, "followclientnum 1"));
  EXPECT_EQ(spec->client->follow[G_PENDING], 1);
  EXPECT_EQ(spec->client->followStartTime, level->time);
  // With a pending target a further choice is refused.
  spec->client->follow[G_PENDING] = -1;
  spec->client->follow[G_FOLLOWED] = 1;
  const float origin[3] = {100, 200, 300}, angles[3] = {0, 45, 0};
  G_SetSpectatorCamera(0, 3, origin, angles);
  EXPECT_TRUE(Command(0, "settrzcamera 12"));  // clamped to camera 3
  EXPECT_FLOAT_EQ(spec->client->ps.origin[1], 200.0f);
  EXPECT_FLOAT_EQ(spec->client->ps.viewAngles[1], 45.0f);
  EXPECT_EQ(spec->client->follow[G_FOLLOWED], -1);
  EXPECT_EQ(spec->client->follow[G_PENDING], -1);
  // A player is no spectator: nothing happens.
  EXPECT_TRUE(Command(1, "followclientnum 0"));
  EXPECT_EQ(player->client->follow[G_PENDING], -1);
}

}  // namespace
