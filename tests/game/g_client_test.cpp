// Clients in the game: the password and userinfo at connect, the spawn, the command-time and
// inactivity rules of their commands, the notifies their events give, and the game traces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "ai/ai_sentient.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "bgame/bg_match.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/memory/scratch.h"
#include "game/g_client.h"
#include "game/g_client_state.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_level_local.h"
#include "game/g_script_level_fixture.h"
#include "game/g_trace.h"
#include "physics/phys_world.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "support/expect_error.h"

namespace {

// Builds clients without a network: SetSlot writes the server slot by hand, and Playing then takes
// it through connect, begin and spawn. Tests call StartWith first, since these steps need a
// running level.
class GameClientTest : public ServerLevelTest {
 protected:
  // ClientConnect reads what is set here, so the slot must be filled before each connect. The
  // address type matters as much as the userinfo: it decides whether a password is asked for.
  static void SetSlot(int n, uint32_t addressType, const char* userinfo) {
    g_svs.clients[n].state = CS_CONNECTED;
    g_svs.clients[n].netchan.remoteAddress.type = addressType;
    std::strcpy(g_svs.clients[n].userinfo, userinfo);
  }
  // A connected, playing client at the origin.
  GameEntity* Playing(int n) {
    SetSlot(n, NA_IP, "\\name\\Walker");
    // ClientConnect returns a refusal text, so nullptr means the client was let in.
    EXPECT_EQ(ClientConnect(n, 0), nullptr);
    ClientBeginPlay(n);
    GameEntity* ent = &G_GetEntities()[n];
    ent->client->sessionstate = G_SESSION_PLAYING;
    const float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    // The spawn runs between installing and removing the game context, and so does every
    // ClientProcessUserCmd call in these tests. The two calls must stay paired around the work.
    G_InstallGameContext();
    ClientSpawn(ent, origin, angles);
    G_RemoveGameContext();
    return ent;
  }
};

TEST_F(GameClientTest, ThePasswordAdmitsTheRightClients) {
  StartWith("", {});
  // An empty setting and "none" in any letter case both mean no password. A real password is
  // compared with case, and loopback clients and bots get in without one.
  const struct {
    const char* setting;
    const char* userinfo;
    uint32_t address;
    bool admitted;
  } cases[] = {
      {"", "\\name\\a", NA_IP, true},
      {"NoNe", "\\name\\a", NA_IP, true},
      {"secret", "\\name\\a\\password\\secret", NA_IP, true},
      {"secret", "\\name\\a\\password\\Secret", NA_IP, false},
      {"secret", "\\name\\a", NA_IP, false},
      {"secret", "\\name\\a", NA_LOOPBACK, true},
      {"secret", "\\name\\a", NA_BOT, true},
  };
  for (const auto& c : cases) {
    Dvar_SetStringByHash(G_DVAR_PASSWORD, "", c.setting);
    SetSlot(1, c.address, c.userinfo);
    const char* refusal = ClientConnect(1, 0);
    if (c.admitted) {
      EXPECT_EQ(refusal, nullptr) << c.setting << " " << c.userinfo;
    } else {
      EXPECT_STREQ(refusal, "GAME_INVALIDPASSWORD") << c.setting << " " << c.userinfo;
      EXPECT_FALSE(G_GetEntities()[1].inUse) << "the prepared entity is released";
    }
  }
}

TEST_F(GameClientTest, AClientWithoutAFreeSentientStopsTheLevel) {
  StartWith("", {});
  // The case depends on bots being enabled, so that is asserted before the pool is emptied.
  ASSERT_TRUE(BG_BotsEnabled());
  // Takes sentients until the pool returns null, which leaves none for the connect below.
  while (Sentient_Alloc(SENTIENT_KIND_PLAYER)) {
  }
  SetSlot(4, NA_IP, "\\name\\late");
  Q7_EXPECT_COM_ERROR(ClientConnect(4, 0), ERR_DROP, "\x1f" "ClientConnect(): Couldn't allocate sentient\n");
  // The loop above never gives back what it took, so the sentients are set up afresh before the
  // test ends.
  Sentient_InitLevel();
}

TEST_F(GameClientTest, UserinfoWithQuotesOrSemicolonsBecomesBadinfo) {
  StartWith("", {});
  // The client is still admitted with such a name; only the name is replaced.
  for (const char* info : {"\\name\\a\"b", "\\name\\a;b"}) {
    SetSlot(2, NA_IP, info);
    ASSERT_EQ(ClientConnect(2, 0), nullptr);
    EXPECT_STREQ(G_GetClient(2)->name, "badinfo") << info;
  }
  SetSlot(2, NA_IP, "\\name\\Sergeant");
  ClientApplyUserinfo(2);
  EXPECT_STREQ(G_GetClient(2)->name, "Sergeant");
  // The name is kept in two places, the client and its name row, and both must follow the
  // userinfo.
  EXPECT_STREQ(G_GetClientNameRow(2)->name, "Sergeant");
  // Name references in texts become the names.
  const struct {
    const char* in;
    int expanded;
    const char* out;
  } cases[] = {
      {"no reference", 0, ""},
      {"\x1f=2=^7 wins", 1, "\x1fSergeant^7 wins"},
      {"\x1f=2=^7 beat \x1f=2=^7", 1, "\x1fSergeant^7 beat \x1fSergeant^7"},
      {"\x1f=12345678=^7 x", 1, "\x1f=12345678=^7 x"},  // longer than 7 digits: left as written
  };
  for (const auto& c : cases) {
    char out[256] = "";
    // The result is a flag and not a count: two references still give 1, and so does the overlong
    // number that stays as written. The output is compared only when the flag is set.
    EXPECT_EQ(G_ExpandClientNames(0, c.in, out, sizeof(out)), c.expanded) << c.in;
    if (c.expanded) {
      EXPECT_STREQ(out, c.out) << c.in;
    }
  }
  // The whole name member goes out in snapshots: a shorter name leaves nothing of the longer.
  SetSlot(2, NA_IP, "\\name\\Al");
  ClientApplyUserinfo(2);
  // The name starts at csMember48 and takes 32 bytes, running on over the members after it, so it
  // is read here as plain characters.
  const char* sent = reinterpret_cast<const char*>(&G_GetClient(2)->cs.csMember48);
  EXPECT_STREQ(sent, "Al");
  // "Al" and its terminator fill bytes 0 to 2, leaving bytes 3 to 31, which is 29 zeros. Without
  // the clearing, the tail of "Sergeant" would still be there.
  EXPECT_EQ(std::count(sent + 3, sent + 32, '\0'), 29) << "bytes past the name are zero";
  // As a client reads it back from a snapshot, and a name filling all 32 bytes, which leaves no
  // terminator before the next member, read without the bytes that follow.
  EXPECT_STREQ(G_GetClientStateName(&G_GetClient(2)->cs), "Al");
  ClientState full{};
  std::memset(&full.csMember48, 'n', G_CLIENT_STATE_NAME_SIZE);
  // The four 'x' bytes sit directly behind the full name, so a reader that looked only for a
  // terminator would return them too.
  std::memset(reinterpret_cast<char*>(&full.csMember48) + G_CLIENT_STATE_NAME_SIZE, 'x', 4);
  EXPECT_EQ(std::string(G_GetClientStateName(&full)), std::string(G_CLIENT_STATE_NAME_SIZE, 'n'));
}

TEST_F(GameClientTest, TheSpawnKeepsTheSessionAndCountsSpawns) {
  StartWith("", {});
  GameEntity* ent = Playing(3);
  GameClient* client = ent->client;
  // These values are set after the first spawn, so the second one has to carry them over to pass
  // the checks.
  client->cs.csMember06 = 2;  // the session team
  client->scoreboard[0] = 7;
  client->pers = 42;
  const float origin[3] = {100, 0, 0}, angles[3] = {0, 90, 0};
  G_InstallGameContext();
  ClientSpawn(ent, origin, angles);
  G_RemoveGameContext();
  EXPECT_EQ(client->cs.csMember06, 2u);
  EXPECT_EQ(client->scoreboard[0], 7);
  EXPECT_EQ(client->pers, 42);
  // Playing did the first spawn and the call above the second.
  EXPECT_EQ(G_GetClientSpawnCount(3), 2);
  EXPECT_FLOAT_EQ(client->ps.viewAngles[1], 90.0f);
  EXPECT_EQ(ent->s.eType, ET_PLAYER);
  EXPECT_EQ(ent->s.esMember6, Com_SurfaceTypeFromName("flesh")) << "bullets hit his body as flesh";
  // The end of the spawn's frame picks the dead player's row: no script gave health.
  EXPECT_EQ(ent->handlerId, 12);
}

TEST_F(GameClientTest, CommandsRunAtMostAtTheLevelTimeAndNeverBackwards) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  GameLevel* level = G_GetLevel();
  UserCmd cmd{};
  cmd.serverTime = level->time + 500;
  G_InstallGameContext();
  ClientProcessUserCmd(ent, &cmd);
  G_RemoveGameContext();
  EXPECT_EQ(ent->client->ps.commandTime, level->time) << "a command ahead runs as if at the level time";
  // The stored time of a command follows it within 1000 ms of the level time.
  const struct {
    int32_t time;
    int32_t stored;
  } steps[] = {{level->time - 300, level->time - 300}, {level->time - 5000, level->time - 300},
               {level->time + 40, level->time + 40}, {level->time + 20, level->time + 20}};
  // Starting from 0 means the first step must really store its time.
  G_GetClient(0)->lastServerTime = 0;
  // The second step is 5000 ms behind, outside the window, so the stored time stays at -300. The
  // last step goes from +40 back to +20 and is stored all the same: inside the window this time
  // may move backwards.
  for (const auto& s : steps) {
    G_SetClientCommandTime(0, s.time);
    EXPECT_EQ(G_GetClient(0)->lastServerTime, s.stored) << s.time;
  }
}

TEST_F(GameClientTest, IdlePlayersAreWarnedThenDropped) {
  StartWith("", {});
  Dvar_SetIntByHash(G_DVAR_INACTIVITY, "", 30);
  GameEntity* ent = Playing(0);
  ServerClient* slot = &g_svs.clients[0];
  slot->state = CS_ACTIVE;
  GameLevel* level = G_GetLevel();
  const int32_t start = level->time;
  // Moves the level and the command to the same time, so the command is neither clamped nor late.
  // ent is captured by reference, which lets the end of the test run another client through the
  // same lambda.
  auto runAt = [&](int32_t t, uint32_t buttons) {
    level->time = t;
    UserCmd cmd{};
    cmd.serverTime = t;
    cmd.buttons = buttons;
    ent->client->cmd = cmd;
    G_InstallGameContext();
    ClientProcessUserCmd(ent, &cmd);
    G_RemoveGameContext();
  };
  auto warnings = [&]() {
    int n = 0;
    // Reliable commands are numbered from 1 and kept in a ring of 128. The count is right while no
    // more than 128 have been sent; beyond that, slots would be read twice.
    for (int s = 1; s <= slot->reliableSequence; s++) {
      n += std::strcmp(slot->reliableCommands[s & 127].text, "c \"GAME_INACTIVEDROPWARNING\"") == 0;
    }
    return n;
  };
  // The deadline is start + 30000 and the warning is due in its last 10000 ms: none at 19000, one
  // at 21000, no second at 22000. Firing at 25000 moves the deadline to 55000, so 50000 is still
  // in time and 55001 is not.
  runAt(start + 19000, 0);
  EXPECT_EQ(warnings(), 0);
  runAt(start + 21000, 0);
  runAt(start + 22000, 0);
  EXPECT_EQ(warnings(), 1) << "warned once in the last ten seconds";
  runAt(start + 25000, 0x1);  // firing re-arms the deadline
  runAt(start + 50000, 0);
  EXPECT_EQ(slot->state, CS_ACTIVE);
  runAt(start + 55001, 0);
  EXPECT_EQ(slot->state, CS_ZOMBIE) << "dropped 30 s after the last activity";
  // Local players and a setting of 0 never drop anybody.
  Dvar_SetIntByHash(G_DVAR_INACTIVITY, "", 0);
  GameEntity* other = Playing(1);
  g_svs.clients[1].state = CS_ACTIVE;
  ent = other;
  // warnings and runAt see slot and ent by reference, so both are switched to the second client
  // before the long idle run.
  slot = &g_svs.clients[1];
  runAt(level->time + 600000, 0);
  EXPECT_EQ(slot->state, CS_ACTIVE);
}

TEST_F(GameClientTest, PlayerEventsNotifyTheLastFourOfTheRing) {
  StartWith(Listener("a", "reload_start", "a") + Listener("b", "reload", "b") + Listener("c", "offhand_end", "c") +
                Listener("d", "empty_offhand", "d") + Listener("s", "weapon_switch_started", "s") +
                Listener("i", "weapon_switch_invalid", "i"),
            {"a", "b", "c", "d", "s", "i"});
  GameEntity* ent = Playing(0);
  for (const char* f : {"a", "b", "c", "d", "s", "i"}) Listen(f, ent);
  PlayerState* ps = &ent->client->ps;
  // G_HandlePlayerEvents gets the sequence from before the events and works out from it how many
  // are new.
  const uint32_t before = ps->eventSequence;
  // Six events since the last command: the two oldest are gone from the ring of four.
  const uint32_t events[] = {EV_WEAPON_SWITCH_STARTED, EV_WEAPON_SWITCH_STARTED, EV_RELOAD_START_NOTIFY,
                             EV_RELOAD_ADDAMMO, EV_OFFHAND_END_NOTIFY, EV_EMPTY_OFFHAND_PRIMARY};
  // Writes events the way the ring expects: the low two bits of the sequence pick the entry, and
  // the sequence wraps at 256. As 256 is a multiple of 4, the entry order holds across the wrap.
  for (uint32_t e : events) {
    ps->events[ps->eventSequence & 3] = {e, 0};
    ps->eventSequence = (ps->eventSequence + 1) & 255;
  }
  G_HandlePlayerEvents(ent, before);
  G_RunDueScriptThreads();
  std::string printed = Printed();
  // The test does not depend on the order in which the threads run. Each prints its letter and a
  // newline, and newlines sort before letters. An 's' would show that an overwritten event was
  // still notified.
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, "\n\n\n\nabcd");
  G_NotifyWeaponSwitchInvalid(0, 0);
  G_RunDueScriptThreads();
  EXPECT_NE(Printed().find('i'), std::string::npos);
}

TEST_F(GameClientTest, TheThirdPersonViewTurnsTowardsWhatTheCameraAims) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  Dvar* thirdPerson = Dvar_FindByHash(0x2C072E9B);
  // The setting is found by its hash and registered here only if nothing has done so yet.
  if (!thirdPerson) thirdPerson = Dvar_RegisterBool(0x2C072E9B, "", false, 0);
  Dvar_SetBool(thirdPerson, true);
  UserCmd cmd{};
  cmd.serverTime = G_GetLevel()->time;
  // Puts the player 50 ms behind the command, so there is time for the command to run.
  ent->client->ps.commandTime = cmd.serverTime - 50;
  G_InstallGameContext();
  ClientProcessUserCmd(ent, &cmd);
  G_RemoveGameContext();
  Dvar_SetBool(thirdPerson, false);
  // Nothing in the way: the camera sits 4 units right of the eyes and 120 behind, and aims
  // 8192 ahead of itself, so the eyes look 8072 ahead and 4 to the right.
  const double expected = -std::atan2(4.0, 8072.0) * 180.0 / 3.14159265358979;
  // Positive yaw turns left, so looking to the right gives a negative angle, about -0.028 degrees.
  EXPECT_NEAR(ent->client->kickedViewAngles[1], expected, 1e-4);
  EXPECT_NEAR(ent->client->kickedViewAngles[0], 0.0f, 1e-4);
}

TEST_F(GameClientTest, TracesSkipTheEntityAndItsOwner) {
  StartWith("", {});
  GameEntity* owner = G_Spawn();
  GameEntity* owned = G_Spawn();
  // The owner stands in front of the owned entity. A trace that skips only the owned one therefore
  // ends at the owner, which tells the two kinds of trace apart.
  const float ownerAt[3] = {50, 0, 0}, ownedAt[3] = {100, 0, 0};
  G_SetEntityOrigin(owner, ownerAt);
  G_SetEntityOrigin(owned, ownedAt);
  // Traces find entities through the world's links, so each one gets its box and contents before
  // it is linked.
  for (GameEntity* e : {owner, owned}) {
    e->box = {{0, 0, 0}, {8, 8, 8}};
    e->contents = 1;
    SV_LinkEntity(e);
  }
  EntHandle_SetEnt(&owned->owner, owner);
  const float start[3] = {0, 0, 0}, end[3] = {200, 0, 0};
  const Bounds zero = {};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &zero, ENTITYNUM_NONE, 1);
  EXPECT_EQ(tr.hitId, owner->s.number) << "a zero box is a point trace that meets the first entity";
  G_TraceBox(&tr, start, end, &zero, owned->s.number, 1);
  EXPECT_FLOAT_EQ(tr.fraction, 1.0f) << "the skipped entity and its owner are both passed";
  G_PointTrace(&tr, start, end, owned->s.number, 1, nullptr);
  EXPECT_EQ(tr.hitId, owner->s.number) << "a point trace still meets the owner";
}

// A command at the level time t, 16-bit yaw units, after the previous one ended at t - msec.
void RunCommandAt(GameEntity* ent, int32_t t, int32_t yaw) {
  // Level and command share one time, so the whole step since the previous command is run. The
  // caller must pass times that grow.
  G_GetLevel()->time = t;
  UserCmd cmd{};
  cmd.serverTime = t;
  cmd.angles[1] = yaw;
  // The command is stored on the client as well as passed in, so both hold the same yaw and time.
  ent->client->cmd = cmd;
  G_InstallGameContext();
  ClientProcessUserCmd(ent, &cmd);
  G_RemoveGameContext();
}

TEST_F(GameClientTest, TheAimCarriesTheDamageKickAndTheFrameOfTheLinkedEntity) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  GameEntity* mount = G_Spawn();
  mount->currentAngles[1] = 90.0f;
  // The kick dips for 100 ms (e(t/100)) and comes back over 400 ms (1 - e(1 - r)), e(x) = (2 - x) x;
  // kick parts (4, 2) give pitch 4 k. A link turns the view by the linked entity's yaw.
  const struct {
    int32_t kickAge;  // ms before the command, -1 no kick
    bool linked;
    float pitch, yaw;
  } cases[] = {
      {-1, false, 0.0f, 45.0f},  {50, false, 3.0f, 45.0f},    // e(0.5) = 0.75
      {200, false, 2.25f, 45.0f},                               // r = 0.75: 1 - e(0.25) = 0.5625
      {600, false, 0.0f, 45.0f}, {-1, true, 0.0f, 135.0f},
  };
  int32_t t = G_GetLevel()->time;
  for (const auto& c : cases) {
    // Each row runs a 50 ms command on the same client, so every field a row depends on is set
    // again below.
    t += 50;
    GameClient* client = ent->client;
    // A kick time of 0 stands for no kick. At an age of 600 the 100 ms dip and the 400 ms return
    // are both over, so that row expects a pitch of 0 too.
    client->damageKickTime = c.kickAge < 0 ? 0 : t - c.kickAge;
    client->damageKickParts[0] = 4.0f;
    client->damageKickParts[1] = 2.0f;
    client->ps.psMember028 = static_cast<int16_t>(c.linked ? mount->s.number : ENTITYNUM_NONE);
    // 65536 units make a full turn, so 8192 is 45 degrees.
    RunCommandAt(ent, t, 8192);  // 45 degrees
    // The view angles stay at the commanded 45 in every row. The kick and the link reach only
    // kickedViewAngles, where the mount's yaw of 90 gives 45 + 90 = 135.
    EXPECT_NEAR(client->ps.viewAngles[1], 45.0f, 1e-3f);
    EXPECT_NEAR(client->kickedViewAngles[0], c.pitch, 1e-3f) << c.kickAge << " " << c.linked;
    EXPECT_NEAR(client->kickedViewAngles[1], c.yaw, 1e-3f) << c.kickAge << " " << c.linked;
  }
}

TEST_F(GameClientTest, TheWeaponSwayFollowsTheViewAndItsStanceScaleSettles) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  GameClient* client = ent->client;
  EXPECT_EQ(G_LinkedEntity(&client->ps), ENTITYNUM_NONE) << "a spawned player is linked to nothing";
  // The stance scale of a standing player moves towards 1 by half the frame time, the frame
  // time taken from at most 200 ms; the last view angles are those of the command.
  const float* sway = client->weaponSway;
  // The expected scale starts from whatever the spawn left and is then advanced beside the real
  // one.
  float scale = sway[21];
  int32_t t = G_GetLevel()->time;
  const struct {
    int32_t msec;
    int32_t yaw;  // 16-bit units
  } commands[] = {{50, 4096}, {50, 8192}, {50, 16384}, {1000, 0}, {50, 60000}, {200, 100}, {1000, 5000},
                  {1000, 9000}, {1000, 12000}, {1000, 200}, {50, 300}, {1000, 700}, {1000, 900},
                  {1000, 1100}, {50, 1200}};
  for (const auto& c : commands) {
    t += c.msec;
    RunCommandAt(ent, t, c.yaw);
    // A 50 ms command adds 0.025 and a 1000 ms one, cut to 200 ms, adds 0.1. The fifteen commands
    // add 1.05 in all, enough to reach 1 from any start at or above 0.
    scale = std::min(1.0f, scale + static_cast<float>(std::min(c.msec, 200)) * 0.001f * 0.5f);
    EXPECT_NEAR(sway[21], scale, 1e-5f) << c.msec << " " << c.yaw;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(sway[16 + i], client->ps.viewAngles[i]) << i;
    // A broad check on all 22 values: a division by zero or a runaway sum in the sway would show
    // up as a non-finite or huge number.
    for (int i = 0; i < 22; i++) EXPECT_TRUE(std::isfinite(sway[i]) && std::fabs(sway[i]) <= 360.0f) << i;
  }
  EXPECT_FLOAT_EQ(sway[21], 1.0f) << "the scale settles at the standing factor";
}

TEST_F(GameClientTest, AMantleLeavesABlockerAtItsLedgeUntilItIsOver) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  PlayerMoveState pm{};
  // The entity count before the spawn is also the index at which the new blocker is expected, as
  // used below.
  const int used = G_GetLevel()->num_entities;
  G_SpawnMantleBlocker(ent, &pm);
  EXPECT_EQ(G_GetLevel()->num_entities, used) << "no mantle, no blocker";
  // This flag is what makes the same call spawn a blocker the second time; the call above ran with
  // it at 0.
  pm.mantleStarted = 1;
  pm.mantleLedgePoint[0] = 100.0f;
  pm.mantleLedgePoint[2] = 48.0f;
  pm.mantleDuration = 700;
  const int32_t now = G_GetLevel()->time;
  G_SpawnMantleBlocker(ent, &pm);
  ASSERT_EQ(G_GetLevel()->num_entities, used + 1);
  GameEntity* b = &G_GetEntities()[used];
  EXPECT_TRUE(b->inUse && b->linked);
  EXPECT_EQ(b->s.eType, ET_INVISIBLE);
  EXPECT_EQ(b->contents, 0x10000u);
  EXPECT_EQ(b->clipmask, 0x10000u);
  EXPECT_EQ(b->svFlags & 1, 1) << "not sent to clients";
  EXPECT_EQ(EntHandle_GetEnt(&b->owner), ent);
  EXPECT_EQ(b->s.otherEntityNum, ent->s.number);
  EXPECT_FLOAT_EQ(b->currentOrigin[0], 100.0f);
  EXPECT_FLOAT_EQ(b->currentOrigin[2], 48.0f);
  EXPECT_FLOAT_EQ(b->box.half[2], 35.0f) << "the player's box";
  // The blocker outlasts the mantle by 500 ms: with a duration of 700 it thinks at now + 1200, the
  // time up to which the frames below run.
  EXPECT_EQ(b->nextThink, now + 500 + 700);
  // Another player's move meets it; its owner's does not.
  const float from[3] = {100, 0, 200}, to[3] = {100, 0, -200};
  const Bounds zero = {};
  TraceResult tr;
  G_TraceBox(&tr, from, to, &zero, ENTITYNUM_NONE, G_PLAYER_CLIP_MASK);
  EXPECT_EQ(tr.hitId, b->s.number);
  // The owner link also works from this side: a box trace that skips an entity passes what that
  // entity owns, so the player is not caught on his own blocker.
  G_TraceBox(&tr, from, to, &zero, ent->s.number, G_PLAYER_CLIP_MASK);
  EXPECT_NE(tr.hitId, b->s.number);
  while (G_GetLevel()->time < now + 1200) G_RunLevelFrame(G_GetLevel()->time + 50);
  EXPECT_FALSE(b->inUse) << "released at its think time";
}

TEST_F(GameClientTest, ASteeredMissileTurnsWithTheCommandAndStaysOnItsTrajectory) {
  StartWith("", {});
  GameEntity* ent = Playing(0);
  PlayerState* ps = &ent->client->ps;
  // A full stick turns at 20 degrees a second in the missile's own frame: 1 degree in 50 ms
  // about its up axis, pitched 10 degrees down.
  const double d = 3.14159265358979 / 180.0;
  // The missile's turned forward vector is (cos 1 cos 10, sin 1, -cos 1 sin 10). Its yaw is about
  // 1.0154 degrees and its pitch about 9.9985, so adding 1 degree to the yaw alone would fail both
  // checks.
  const double yaw = std::atan2(std::sin(1 * d), std::cos(1 * d) * std::cos(10 * d)) / d;
  const double pitch = std::asin(std::cos(1 * d) * std::sin(10 * d)) / d;
  // Each fault breaks one condition for steering and leaves the others in place, so a failing row
  // points to its condition.
  enum Fault { kNone, kNotSteering, kNoMissile, kNotAMissile, kNoWeapon, kFrozen };
  // Turning and placing are separate results. A frozen player no longer turns the missile but it
  // is still put on its trajectory; the other faults leave it untouched.
  const struct {
    Fault fault;
    bool turns, placed;
  } cases[] = {{kNone, true, true},       {kNotSteering, false, false}, {kNoMissile, false, false},
               {kNotAMissile, false, false}, {kNoWeapon, false, false},   {kFrozen, false, true}};
  int32_t t = G_GetLevel()->time;
  for (const auto& c : cases) {
    GameEntity* missile = G_Spawn();
    missile->s.eType = c.fault == kNotAMissile ? ET_GENERAL : ET_MISSILE;
    missile->s.weapon = c.fault == kNoWeapon ? 0 : 3;
    missile->currentAngles[0] = 10.0f;
    // Only the trajectory base is moved and currentOrigin stays at 0, so an origin of 300 and 40
    // afterwards shows that the command placed the missile.
    missile->s.pos.trBase[0] = 300.0f;
    missile->s.pos.trBase[2] = 40.0f;
    ps->statusFlags = c.fault == kNotSteering ? 0 : G_STEERING_MISSILE;
    // G_SteeredMissile yields a reference to a 16-bit field of the player state, so the missile's
    // number is assigned through it.
    G_SteeredMissile(ps) = static_cast<int16_t>(c.fault == kNoMissile ? ENTITYNUM_NONE : missile->s.number);
    t += 50;
    G_GetLevel()->time = t;
    if (c.fault == kFrozen) ps->moveFlags |= PMF_FROZEN;
    UserCmd cmd{};
    cmd.serverTime = t;
    cmd.buttons = BUTTON_REMOTE_CONTROL;
    // 127 is the largest value of a signed byte, the full stick that the expected 1 degree in 50
    // ms assumes.
    cmd.remoteControl[1] = 127;
    ent->client->cmd = cmd;
    G_InstallGameContext();
    ClientProcessUserCmd(ent, &cmd);
    G_RemoveGameContext();
    // The player state is shared by all rows, so the freeze is lifted straight after the command.
    ps->moveFlags &= ~PMF_FROZEN;
    const int n = static_cast<int>(c.fault);
    if (c.turns) {
      // Only the size of the turn is checked, not its direction.
      EXPECT_NEAR(std::fabs(missile->currentAngles[1]), yaw, 1e-3) << n;
      EXPECT_NEAR(missile->currentAngles[0], pitch, 1e-3) << n;
    } else {
      EXPECT_EQ(missile->currentAngles[1], 0.0f) << n;
      EXPECT_EQ(missile->currentAngles[0], 10.0f) << n;
    }
    EXPECT_EQ(missile->currentOrigin[0], c.placed ? 300.0f : 0.0f) << n;
    EXPECT_EQ(missile->currentOrigin[2], c.placed ? 40.0f : 0.0f) << n;
    // Every row spawns its own missile, and releasing it keeps it out of the next row.
    G_ReleaseEntity(missile);
  }
}

}  // namespace
