// Player, team and visibility state: counts over the clients, normalised health, and the
// hidden flag and client mask that keep an entity out of snapshots.
#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "game/g_client.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_spawn.h"

using namespace gsc_test;

namespace {

// Exercises script builtins by numeric id and checks both the value they return and the server,
// level or entity state they leave. Ids below 0x8000 go through CallFunction; ids from 0x8000 up
// go through Call, which also takes the number of the entity the method acts on. The tests start
// from three connected clients and mostly write client, entity or server fields directly before a
// call. Refused calls are followed in several places by a read of the old state, so a builtin that
// stored before checking would fail.
constexpr uint32_t ACTIVE_COUNT = 0x285, IS_ALIVE = 0x1a1, IS_CLIENT_NUMBER = 0x1ae, TEAM_ALIVE = 0x163,
                   SHOW_ALL = 0x8055, HIDE_ALL = 0x8056, SHOW_TO = 0x8007, GET_HEALTH = 0x807d, SET_HEALTH = 0x8052,
                   GAME_TYPE_MODE = 0x15e, GET_SCORE = 0x15f, SET_SCORE = 0x160, TEAM_CHANGE_MODE = 0x161,
                   MAP_RESTART = 0x16d, EXIT_LEVEL = 0x16e, GET_PING = 0x8517, COUNT_WIN = 0x15b;

class PlayerStateTest : public BuiltinLevelTest {
 protected:
  // Slots 0, 1 and 2 are filled in order, so an index into players is also the index into the
  // server's and the level's client arrays. The level is started before the clients connect.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    for (int n = 0; n < 3; n++) players[n] = Connected(n);
  }
  GameEntity* players[3] = {};
};

TEST_F(PlayerStateTest, CountsOverTheClients) {
  EXPECT_EQ(CallFunction(ACTIVE_COUNT).Int(), 3);
  // The count follows the server's client state, so moving one slot to CS_PRIMED lowers it from 3
  // to 2 while the game side is left as it was.
  g_svs.clients[1].state = CS_PRIMED;
  EXPECT_EQ(CallFunction(ACTIVE_COUNT).Int(), 2);
  const int teams[3] = {2, 2, 1};
  const int health[3] = {100, 0, 40};
  // Team value 2 is allies and 1 is axis. That gives player 0 as a living ally, player 1 as an
  // ally with health 0 and player 2 as a living axis member with health 40.
  for (int n = 0; n < 3; n++) {
    players[n]->client->cs.csMember06 = teams[n];
    players[n]->health = health[n];
  }
  EXPECT_EQ(CallFunction(TEAM_ALIVE, {S("allies")}).Int(), 1) << "the dead one is not counted";
  EXPECT_EQ(CallFunction(TEAM_ALIVE, {S("axis")}).Int(), 1);
  EXPECT_TRUE(CallFunction(TEAM_ALIVE, {S("spectator")}).raised);
  EXPECT_EQ(CallFunction(TEAM_ALIVE, {S("spectator")}, false).Int(), 1) << "counts axis when the error returns";
  // Alive means an entity with health left. The other kinds of argument give 0, the same answer as
  // the dead player.
  const struct {
    Arg arg;
    int alive;
  } rows[] = {{E(players[0]), 1}, {E(players[1]), 0}, {I(5), 0}, {S("x"), 0}, {U(), 0}};
  for (const auto& row : rows) EXPECT_EQ(CallFunction(IS_ALIVE, {row.arg}).Int(), row.alive);
  // Client numbers run from 0 to 17 inclusive. Both ends are probed: 17 is accepted, while 18 and
  // -1 are not.
  for (int n : {0, 17, 18, -1}) EXPECT_EQ(CallFunction(IS_CLIENT_NUMBER, {I(n)}).Int(), n >= 0 && n <= 17) << n;
}

TEST_F(PlayerStateTest, NormalizedHealthOfPlayersAndOtherEntities) {
  GameEntity* player = players[0];
  player->client->maxhealth = 100;
  // The new health is the fraction of maxhealth, capped at the maximum, so 1.5 gives 100 and not
  // 150. A result that comes to 0 or less is not stored: 0.004 x 100 is 0.4, so 30 stays, while
  // 0.01 x 100 gives 1. This method therefore cannot kill a player.
  const struct {
    float fraction;
    int before, after;
  } rows[] = {{0.5f, 100, 50}, {1.5f, 20, 100}, {0.0f, 30, 30}, {0.004f, 30, 30}, {0.01f, 30, 1}, {-1.0f, 30, 30}};
  for (const auto& row : rows) {
    player->health = row.before;
    ASSERT_FALSE(Call(SET_HEALTH, player->s.number, {F(row.fraction)}).raised);
    EXPECT_EQ(player->health, row.after) << row.fraction;
  }
  player->health = 25;
  EXPECT_FLOAT_EQ(Call(GET_HEALTH, player->s.number).Float(), 0.25f);
  // With a maximum of 0 there is nothing to divide by, and the read gives 0 even though health is
  // still 25.
  player->client->maxhealth = 0;
  EXPECT_FLOAT_EQ(Call(GET_HEALTH, player->s.number).Float(), 0.0f);
  // Another entity truncates against its own max health, or takes the fraction itself.
  GameEntity* crate = G_Spawn();
  // Half of 99 is 49.5, stored as 49. Reading it back gives 49 and not 49 / 99, so for an entity
  // without a client the setter and the getter do not mirror each other.
  crate->maxHealth = 99;
  crate->health = 1;
  ASSERT_FALSE(Call(SET_HEALTH, crate->s.number, {F(0.5f)}).raised);
  EXPECT_EQ(crate->health, 49);
  EXPECT_FLOAT_EQ(Call(GET_HEALTH, crate->s.number).Float(), 49.0f) << "health as it is";
  // Without a maximum the fraction is used as the health itself, and 0.9 becomes 0 as an integer,
  // which is not stored.
  crate->maxHealth = 0;
  ASSERT_FALSE(Call(SET_HEALTH, crate->s.number, {F(0.9f)}).raised);
  EXPECT_EQ(crate->health, 49) << "truncates to 0: unchanged";
}

// A set bit in clientMask hides the entity from the client with that number, so all ones hides it
// from everyone and 0 shows it to all.
TEST_F(PlayerStateTest, VisibilityMasks) {
  GameEntity* flag = G_Spawn();
  const uint32_t self = flag->s.number;
  ASSERT_FALSE(Call(HIDE_ALL, self).raised);
  EXPECT_EQ(flag->s.clientMask, ~0u);
  EXPECT_EQ(flag->s.eFlags & 0x20, 0x20);
  // Showing to client 2 clears bit 2 alone, giving 0xFFFFFFFB. The 0x20 flag has to go as well,
  // although the mask still hides the entity from the other clients.
  ASSERT_FALSE(Call(SHOW_TO, self, {E(players[2])}).raised);
  EXPECT_EQ(flag->s.clientMask, ~0u & ~(1u << 2));
  EXPECT_EQ(flag->s.eFlags & 0x20, 0);
  GameEntity* agent = G_Spawn();
  // Guards the premise of the next check: the number has to lie past the client numbers 0 to 17
  // for the refusal to mean anything.
  ASSERT_GE(agent->s.number, 18);
  EXPECT_TRUE(Call(SHOW_TO, self, {E(agent)}).raised) << "an agent's number is no client bit";
  ASSERT_FALSE(Call(SHOW_ALL, self).raised);
  EXPECT_EQ(flag->s.clientMask, 0u);
  // With this flag set the entity cannot be hidden. SHOW_ALL has just zeroed the mask, so a single
  // bit written before the refusal would be seen.
  flag->s.eFlags |= 0x20000000;
  EXPECT_TRUE(Call(HIDE_ALL, self).raised);
  EXPECT_EQ(flag->s.clientMask, 0u) << "the refusal leaves the mask";
}

TEST_F(PlayerStateTest, PingsOfRemoteLocalAndBotPlayers) {
  g_svs.clients[0].ping = 80;
  g_svs.clients[1].ping = 50;
  g_svs.clients[2].ping = 7;
  // Sorting runs once, after the pings are set. The later changes of client kind, address and
  // connection are not followed by another sort, so they take effect when the ping is read.
  G_SortClients();
  EXPECT_EQ(Call(GET_PING, players[0]->s.number).Int(), 80) << "a remote player's own";
  // A bot's own ping of 7 is not reported. The remote players are 0 and 1 with 80 and 50, and the
  // lower of them is used.
  g_svs.clients[2].clientKind = SV_CLIENT_KIND_BOT;
  EXPECT_EQ(Call(GET_PING, players[2]->s.number).Int(), 50) << "a bot shows the best remote ping";
  // A loopback address makes client 1 the local player and takes it out of the remote ones, which
  // leaves only client 0 with 80.
  g_svs.clients[1].netchan.remoteAddress.type = NA_LOOPBACK;
  EXPECT_EQ(Call(GET_PING, players[1]->s.number).Int(), 80) << "the local player too, itself left out";
  // A client that is still connecting does not count as remote, so no candidate is left and the
  // bot falls back to its own 7.
  players[0]->client->connected = G_CONNECTION_CONNECTING;
  EXPECT_EQ(Call(GET_PING, players[2]->s.number).Int(), 7) << "nobody remote is in: its own";
  EXPECT_TRUE(Call(GET_PING, players[0]->s.number, {I(1)}).raised);
}

TEST_F(PlayerStateTest, TeamScoresAndModes) {
  ASSERT_FALSE(CallFunction(SET_SCORE, {S("allies"), I(7)}).raised);
  ASSERT_FALSE(CallFunction(SET_SCORE, {S("axis"), I(-3)}).raised);
  EXPECT_EQ(CallFunction(GET_SCORE, {S("allies")}).Int(), 7);
  EXPECT_EQ(CallFunction(GET_SCORE, {S("axis")}).Int(), -3);
  EXPECT_TRUE(CallFunction(GET_SCORE, {S("spectator")}).raised);
  EXPECT_EQ(CallFunction(GET_SCORE, {S("spectator")}, false).Int(), -3) << "reads axis when the error returns";
  // The refused write must reach neither slot. The two reads of teamScores after it look at the
  // level directly instead of going through GET_SCORE.
  EXPECT_TRUE(CallFunction(SET_SCORE, {S("spectator"), I(9)}).raised);
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_AXIS], -3);
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_ALLIES], 7);

  // Free for all makes every team an enemy of every other.
  ASSERT_FALSE(CallFunction(GAME_TYPE_MODE, {S("ffa")}).raised);
  EXPECT_EQ(G_GetLevel()->freeForAll, 1u);
  // The unknown mode is tried while freeForAll is 1, so falling back to the team mode would show
  // as 0.
  EXPECT_TRUE(CallFunction(GAME_TYPE_MODE, {S("dm")}).raised);
  EXPECT_EQ(G_GetLevel()->freeForAll, 1u) << "a refusal changes nothing";
  ASSERT_FALSE(CallFunction(GAME_TYPE_MODE, {S("axis_allies")}).raised);
  EXPECT_EQ(G_GetLevel()->freeForAll, 0u);
  // The level keeps the mode as keepStoredNames, 1 for manual and 0 for automatic. The name test
  // below depends on this switch.
  ASSERT_FALSE(CallFunction(TEAM_CHANGE_MODE, {S("manual_change")}).raised);
  EXPECT_EQ(G_GetLevel()->keepStoredNames, 1u);
  ASSERT_FALSE(CallFunction(TEAM_CHANGE_MODE, {S("auto_change")}).raised);
  EXPECT_EQ(G_GetLevel()->keepStoredNames, 0u);
  EXPECT_TRUE(CallFunction(TEAM_CHANGE_MODE, {I(1)}).raised);
  // Round wins go to the lobby party, which this machine has none of.
  for (const char* team : {"axis", "allies", "none"}) EXPECT_FALSE(CallFunction(COUNT_WIN, {S(team)}).raised) << team;
  // The name "none" is a valid winner in the loop above, but "spectator" is refused.
  EXPECT_TRUE(CallFunction(COUNT_WIN, {S("spectator")}).raised);
}

// In the manual team-change mode a connected client's new name waits until scripts apply the
// pending names; then the name and the client state's name are the new one.
TEST_F(PlayerStateTest, NewNamesWaitForTheManualModesApply) {
  constexpr uint32_t APPLY_NAMES = 0x162;
  // A rename takes two steps: the userinfo string is stored for the client, then the game applies
  // it. Keys and values are separated by backslashes, as in \name\Old1.
  auto rename = [](int n, const char* name) {
    SV_SetUserinfo(n, (std::string("\\name\\") + name).c_str());
    ClientApplyUserinfo(n);
  };
  // The level starts in the automatic mode, so these names are taken over at once and serve as the
  // old names below.
  for (int n = 0; n < 3; n++) rename(n, ("Old" + std::to_string(n)).c_str());
  EXPECT_TRUE(CallFunction(APPLY_NAMES).raised) << "the automatic mode";
  ASSERT_FALSE(CallFunction(TEAM_CHANGE_MODE, {S("manual_change")}).raised);
  rename(1, "Newcomer");
  // While the change waits, the new name can be read through G_GetClientGivenName and the client
  // keeps the old one.
  EXPECT_STREQ(G_GetClient(1)->name, "Old1") << "waits";
  EXPECT_STREQ(G_GetClientGivenName(1), "Newcomer");
  G_GetClient(2)->connected = 1;
  rename(2, "Early");  // still connecting: its name changes at once
  EXPECT_STREQ(G_GetClient(2)->name, "Early");
  // Applying moves the waiting name into both the client and the name table. Client 0 had none
  // waiting and keeps Old0.
  ASSERT_FALSE(CallFunction(APPLY_NAMES).raised);
  EXPECT_STREQ(G_GetClient(1)->name, "Newcomer");
  EXPECT_STREQ(G_GetClientNameRow(1)->name, "Newcomer") << "the name table follows";
  EXPECT_STREQ(G_GetClient(0)->name, "Old0");
}

TEST_F(PlayerStateTest, OneLevelExitAtATime) {
  // Later steps execute the command buffer to see what the builtins queued, so it is initialised
  // first.
  CmdBuf_Init();
  ASSERT_FALSE(CallFunction(MAP_RESTART, {I(4)}).raised);
  EXPECT_EQ(G_GetLevel()->exitPending, 1u);
  EXPECT_EQ(G_GetLevel()->exitArg, 4);
  // One pending exit blocks both a restart and a level exit. The argument still being 4 afterwards
  // shows that neither refused call overwrote it.
  EXPECT_TRUE(CallFunction(MAP_RESTART).raised) << "a second restart in the same frame";
  EXPECT_TRUE(CallFunction(EXIT_LEVEL).raised);
  EXPECT_EQ(G_GetLevel()->exitArg, 4);
  // The restart waits for the main frame's command buffer, then for the server frame.
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
  EXPECT_FALSE(SV_FastRestartPending());
  CmdBuf_Execute(0, 0);
  EXPECT_TRUE(SV_FastRestartPending());
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
  // The check consumes the request: it reports the restart and clears the pending state.
  EXPECT_TRUE(SV_CheckFastRestart());
  EXPECT_FALSE(SV_FastRestartPending()) << "queued once";

  // A new level has no exit pending; its exit sends connected clients back to connecting.
  G_InitLevel(2000, 1, true, false, false);
  EXPECT_EQ(G_GetLevel()->exitPending, 0u);
  // The clients are connected again because the level has just been initialised anew.
  for (int n = 0; n < 3; n++) players[n] = Connected(n);
  // Client 1 is put back to connecting before the exit, so the loop below covers both a connected
  // client and one that was not.
  G_GetLevel()->clients[1].connected = G_CONNECTION_CONNECTING;
  G_GetLevel()->freeForAll = 1;
  ASSERT_FALSE(CallFunction(EXIT_LEVEL).raised);
  // A pending level exit is stored as 3, a pending restart as 1.
  EXPECT_EQ(G_GetLevel()->exitPending, 3u);
  EXPECT_EQ(G_GetLevel()->exitArg, 0) << "no argument";
  for (int n = 0; n < 3; n++) EXPECT_EQ(G_GetLevel()->clients[n].connected, G_CONNECTION_CONNECTING) << n;
  EXPECT_EQ(G_GetLevel()->freeForAll, 0u);
  EXPECT_TRUE(CallFunction(MAP_RESTART).raised);
  // Repeats the conditions under which the earlier restart became pending, so a restart queued by
  // the exit would show here.
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
  CmdBuf_Execute(0, 0);
  EXPECT_FALSE(SV_FastRestartPending()) << "the exit queued no restart";
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
}

}  // namespace
