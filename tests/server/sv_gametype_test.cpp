// The project's game type "war" in a match: its scripts assembled from the content sources and
// loaded by the level start; a client that connects over loopback is spawned by the connect
// callback once it enters the world, a kill scores one for the killer, and the match data
// (the content's own definition, built by zonetool) records every life and death, each player's
// trail, and at the match's end its map, game type and players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <utility>

#include "bgame/bg_hitloc.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_ddl.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/memory/vmem.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "game/g_client.h"
#include "game/g_model_fixture.h"
#include "game/g_spectator.h"
#include "game/g_utils.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_match_data.h"
#include "game/script/gsc_message.h"
#include "game/script/gsc_state_world.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable_local.h"
#include "scriptasm_lib.h"
#include "server/sv_client_state.h"
#include "server/sv_init.h"
#include "server/sv_match_fixture.h"
#include "server/sv_spawn.h"
#include "support/test_dir.h"

namespace {

using namespace svtest;

class WarMatchTest : public MatchTest {
 protected:
  void SetUp() override {
    static const bool ready = (Hunk_Init(), true);
    (void)ready;
    MatchTest::SetUp();
    // Zones read here take their memory from the scope as the script tests' do.
    Hunk_Reset();
    VMem_BeginScope("war_match_test", 0);
    // The fixture's level has no scripts: this one starts again with the game type's.
    G_ShutdownLevel(true);
    WriteScriptZone({"1341", "1342", "1344", "maps/mp/gametypes/war", "maps/mp/bots/_bots"});
    WriteMatchDataZone();
    // The body model the game type precaches (in the engine: from the content's zone).
    RegisterChainModel("q7_body_mp", {"tag_origin"});
    // The weapon the game type precaches and gives when the server names none.
    static WeaponBuilder defaultWeapon("defaultweapon_mp");
    defaultWeapon.Register();
    Dvar_RegisterString(G_DVAR_GAMETYPE, "", "war", 0);
    G_SetGameTypeScriptLoading(true);
    try {
      G_InitLevel(kMatchStartTime, seed_, false, true, false);
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "the level did not start: " << Com_GetErrorText();
      Com_ResetErrorState();
    }
    G_SetGameTypeScriptLoading(false);
  }

  // The content's script sources, assembled, in a zone read back as the engine reads zones.
  // Both players connected; their client numbers.
  std::pair<int, int> ConnectBoth(Player* a, Player* b) {
    ConnectRemote(a, "");
    ConnectRemote(b, "");
    return {SV_ClientNumFor(a->slot), SV_ClientNumFor(b->slot)};
  }

  void WriteScriptZone(const std::vector<std::string>& names) {
    files_.clear();
    for (const std::string& name : names) {
      std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/scripts/" + name + ".gsa");
      std::stringstream text;
      text << in.rdbuf();
      std::vector<ScriptAsmFile> one;
      std::string error;
      ASSERT_TRUE(ScriptAsm_Assemble(text.str(), ScriptAsm_DefaultBuiltins(), &one, &error)) << name << ": " << error;
      files_.push_back(one.at(0));
    }
    std::vector<ZoneWriteAsset> assets;
    records_.resize(files_.size());
    packed_.resize(files_.size());
    for (size_t i = 0; i < files_.size(); i++) {
      ASSERT_TRUE(ScriptAsm_Compress(files_[i].header, &packed_[i]));
      records_[i] = {KeepName(files_[i].name), static_cast<int32_t>(packed_[i].size()),
                     static_cast<int32_t>(files_[i].header.size()), static_cast<int32_t>(files_[i].bytecode.size()),
                     packed_[i].data(), files_[i].bytecode.data()};
      assets.push_back({ASSET_TYPE_SCRIPTFILE, &records_[i]});
    }
    ZoneWriteOptions options = {ZONE_WRITE_ZLIB_STREAM, "war_scripts", nullptr, 0};
    std::string error;
    ASSERT_TRUE(DB_WriteZoneFile(assets.data(), static_cast<int>(assets.size()), &options, &zoneFile_, &error))
        << error;
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(3, "war_scripts", 0)];
    zone->data = zoneFile_.data();
    zone->dataSize = zoneFile_.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
  }

  // The content's match data definition as the build compiles it: zonetool writes a zone of it
  // alone, read back beside the scripts' zone.
  void WriteMatchDataZone() {
    const std::filesystem::path dir = TestScratchDir("q7_war_ddl_");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ddl/matchdata.ddl",
                               dir / "matchdata.ddl");
    std::ofstream(dir / "war_ddl.txt") << "ddl mp/matchdata.ddl matchdata.ddl\n";
    const std::string out = (dir / "war_ddl.ff").string();
    const std::string command = std::string(Q7_GAME_DIR) + "/../zonetool build " + (dir / "war_ddl.txt").string() +
                                " -o " + out + " > " + (dir / "zonetool.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out, std::ios::binary);
    ddlZoneFile_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << "zonetool could not build the match data definition";
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(4, "war_ddl", 0)];
    zone->data = ddlZoneFile_.data();
    zone->dataSize = ddlZoneFile_.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
    Com_InitDDL();
  }

  // The recorded match, walked by path as the match data builtins walk it.
  struct MatchRecord {
    std::vector<uint8_t> bytes{GScr_GetMatchDataBuffer(), GScr_GetMatchDataBuffer() + MATCH_DATA_SIZE};
    DDLContext context{};
    const DDLDef* def = DDL_GetLatestDefByName("mp/matchdata.ddl");
    bool bound = def && DDL_OpenBuffer(bytes.data(), MATCH_DATA_SIZE, def, &context, nullptr, nullptr);
    // Steps by name, or by index when they are digits; the state of the last.
    DDLState At(std::initializer_list<const char*> path) const {
      DDLState state;
      DDL_StateInit(&state, def);
      for (const char* step : path) {
        const bool index = step[0] >= '0' && step[0] <= '9';
        if (!(index ? DDL_StateMoveToIndex(&state, &state, std::atoi(step)) : DDL_StateMoveToName(&state, &state, step))) {
          ADD_FAILURE() << "no member " << step;
          break;
        }
      }
      return state;
    }
    int Short(std::initializer_list<const char*> path) const {
      const DDLState s = At(path);
      return DDL_GetShort(&s, &context);
    }
    int Byte(std::initializer_list<const char*> path) const {
      const DDLState s = At(path);
      return DDL_GetByte(&s, &context);
    }
    std::string Enum(std::initializer_list<const char*> path) const {
      const DDLState s = At(path);
      const char* name = DDL_GetEnumName(&s, &context);
      return name ? name : "";
    }
    std::string Text(std::initializer_list<const char*> path) const {
      const DDLState s = At(path);
      const char* text = DDL_GetString(&s, &context);
      return text ? text : "";
    }
  };

  // The snapshot the server builds for the player now, as it would send it.
  static const ClientSnapshotFrame& Snapshot(Player* p) {
    SV_BuildClientSnapshot(p->slot);
    return p->slot->frames[p->slot->netchan.outgoingSequence & g_svs.frameMask];
  }

  std::vector<ScriptAsmFile> files_;
  std::vector<ScriptFileAsset> records_;
  std::vector<std::vector<uint8_t>> packed_;
  std::vector<uint8_t> zoneFile_;
  std::vector<uint8_t> ddlZoneFile_;
};

TEST_F(WarMatchTest, AConnectingPlayerIsSpawnedAndAKillScores) {
  ASSERT_NE(GScr_GetLevelHandles()->gameType[GSCR_GT_PLAYER_CONNECT], 0u);
  Player a(RemoteAdr(2, 28961), 11);
  Player b(RemoteAdr(3, 28962), 12);
  const auto [na, nb] = ConnectBoth(&a, &b);
  Tick({&a, &b});
  Tick({&a, &b});
  for (int n : {na, nb}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(G_GetClientSpawnCount(n), 1);
    EXPECT_EQ(G_GetEntities()[n].classname, SL_FindString("player"));
    EXPECT_EQ(G_GetClient(n)->sessionstate, G_SESSION_PLAYING);
  }
  for (Player* p : {&a, &b}) {
    const ClientSnapshotFrame& f = Snapshot(p);
    EXPECT_NE(f.ps.pm_type, PM_TYPE_SPECTATOR) << "the player moves as a player";
    for (int n : {na, nb}) {
      EXPECT_EQ(f.matchState.records[n].a, G_SESSION_PLAYING) << n;
      EXPECT_EQ(f.matchState.records[n].b, 0) << "no score yet";
    }
  }
  GameEntity* victim = &G_GetEntities()[nb];
  GameEntity* killer = &G_GetEntities()[na];
  const float dir[3] = {1, 0, 0};
  GScr_CallbackPlayerKilled(victim, killer, killer, 100, MOD_RIFLE_BULLET, 0, false, dir, HITLOC_HEAD, 0, 500);
  GScr_CallbackPlayerKilled(victim, victim, victim, 100, MOD_SUICIDE, 0, false, dir, HITLOC_NONE, 0, 500);
  Tick({&a, &b});
  // The killer's score is the client's own, and the snapshots carry it to every player.
  EXPECT_EQ(G_GetClientScore(na), 1);
  EXPECT_EQ(G_GetClientScore(nb), 0) << "no score for killing oneself";
  // The level's team scores go out the same way: axis first, then allies.
  G_GetLevel()->teamScores[TEAM_AXIS] = 4;
  G_GetLevel()->teamScores[TEAM_ALLIES] = 9;
  for (Player* p : {&a, &b}) {
    const ClientSnapshotFrame& f = Snapshot(p);
    EXPECT_EQ(f.matchState.records[na].b, 1);
    EXPECT_EQ(f.matchState.records[nb].b, 0);
    EXPECT_EQ(f.matchState.teamValues[0], 4u);
    EXPECT_EQ(f.matchState.teamValues[1], 9u);
  }
}

// Every spawn logs a life of the spawned player where it stands; a death notes the killer in the
// victim's life: a player by its number, the world as none (255) with the victim's own place.
TEST_F(WarMatchTest, TheMatchRecordsEveryLifeAndItsDeath) {
  Player a(RemoteAdr(2, 28961), 11);
  Player b(RemoteAdr(3, 28962), 12);
  const auto [na, nb] = ConnectBoth(&a, &b);
  Tick({&a, &b});
  Tick({&a, &b});
  {
    MatchRecord record;
    ASSERT_TRUE(record.bound) << "the level set the match data definition";
    ASSERT_EQ(record.Short({"lifeCount"}), 2);
    std::set<int> players = {record.Byte({"lives", "0", "player"}), record.Byte({"lives", "1", "player"})};
    EXPECT_EQ(players, (std::set<int>{na, nb}));
  }
  const int lifeOfB = MatchRecord().Byte({"lives", "0", "player"}) == nb ? 0 : 1;
  const std::string lifeB = std::to_string(lifeOfB);
  GameEntity* victim = &G_GetEntities()[nb];
  GameEntity* killer = &G_GetEntities()[na];
  victim->currentOrigin[0] = 40.4f;
  victim->currentOrigin[1] = -12.6f;
  killer->currentOrigin[0] = -300.5f;
  const float dir[3] = {1, 0, 0};
  GScr_CallbackPlayerKilled(victim, killer, killer, 100, MOD_RIFLE_BULLET, 0, false, dir, HITLOC_HEAD, 0, 500);
  {
    MatchRecord record;
    EXPECT_EQ(record.Byte({"lives", lifeB.c_str(), "killer"}), na);
    EXPECT_EQ(record.Byte({"lives", lifeB.c_str(), "player"}), nb);
    EXPECT_EQ(record.Enum({"lives", lifeB.c_str(), "meansOfDeath"}), "MOD_RIFLE_BULLET");
    EXPECT_EQ(record.Enum({"lives", lifeB.c_str(), "killersWeapon"}), "none");
    EXPECT_EQ(record.Short({"lives", lifeB.c_str(), "victimPos", "0"}), 40) << "rounded to the nearest unit";
    EXPECT_EQ(record.Short({"lives", lifeB.c_str(), "victimPos", "1"}), -13);
    EXPECT_EQ(record.Short({"lives", lifeB.c_str(), "killerPos", "0"}), -300) << "floor(-300.5 + 0.5)";
  }
  // The victim plays again after the killcam: a third life, which the world ends.
  for (int i = 0; i < 120; i++) Tick({});
  ASSERT_EQ(G_GetClientSpawnCount(nb), 2);
  ASSERT_EQ(MatchRecord().Short({"lifeCount"}), 3);
  ASSERT_EQ(MatchRecord().Byte({"lives", "2", "player"}), nb);
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  victim->currentOrigin[2] = 7.5f;
  GScr_CallbackPlayerKilled(victim, world, world, 100, MOD_FALLING, 0, false, dir, HITLOC_NONE, 0, 500);
  MatchRecord record;
  EXPECT_EQ(record.Byte({"lives", "2", "killer"}), 255);
  EXPECT_EQ(record.Enum({"lives", "2", "meansOfDeath"}), "MOD_FALLING");
  EXPECT_EQ(record.Short({"lives", "2", "killerPos", "2"}), 8) << "the victim's own place";
  EXPECT_EQ(record.Byte({"lives", lifeB.c_str(), "killer"}), na) << "the earlier life keeps its death";
}

// While the match runs each player's trail is sampled every 2 s; once it ends the record names
// its map and game type, and each player keeps his id in the entry of his number.
TEST_F(WarMatchTest, AnEndedMatchNamesItsMapGameTypeAndPlayersAndKeepsTheirTrails) {
  Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "mapname", "mp_first");
  Player a(RemoteAdr(2, 28961), 11);
  Player b(RemoteAdr(3, 28962), 12);
  const auto [na, nb] = ConnectBoth(&a, &b);
  ASSERT_LT(std::max(na, nb), 12) << "both within the trail's 12 players";
  for (int i = 0; i < 50; i++) Tick({&a, &b});
  {
    // The samples of the time value 2 (the second row of 12): a player at full health, his
    // first value 0 and his last 0.
    MatchRecord record;
    for (int n : {na, nb}) {
      const std::string at = std::to_string((n + 12) * 8 + 7);
      EXPECT_EQ(record.Byte({"playerPositions", at.c_str()}), 7 << 5) << n;
    }
    EXPECT_EQ(record.Text({"map"}), "") << "named at the end";
  }
  const uint32_t ended = SL_GetString("game_ended", 0);
  Scr_NotifyLevel(ended, 0);
  SL_RemoveRefToString(ended);
  Tick({&a, &b});
  MatchRecord record;
  EXPECT_EQ(record.Text({"map"}), "mp_first");
  EXPECT_EQ(record.Text({"gametype"}), "war");
  for (int n : {na, nb}) {
    const std::string entry = std::to_string(n);
    // Remote players of no online session have the id 0.
    EXPECT_EQ(record.Text({"players", entry.c_str(), "playerID", "xuid"}), "0") << n;
  }
}

// The game type's killcam: a second after the kill the victim watches the killer as it was 5 s
// back, with the killer's client number and the spectating bit in its snapshots, while the
// killer walks on; 4 s later the victim plays again at full health.
TEST_F(WarMatchTest, TheVictimWatchesTheKillcamThenPlaysAgain) {
  Player a(RemoteAdr(2, 28961), 11);
  Player b(RemoteAdr(3, 28962), 12);
  const auto [na, nb] = ConnectBoth(&a, &b);
  // Seven seconds of standing still fill the archive the killcam reads.
  for (int i = 0; i < 140; i++) Tick({});
  ASSERT_EQ(G_GetClient(na)->sessionstate, G_SESSION_PLAYING);
  const PlayerState* killerPs = &G_GetClient(na)->ps;
  const float stood[3] = {killerPs->origin[0], killerPs->origin[1], killerPs->origin[2]};
  const float dir[3] = {1, 0, 0};
  GScr_CallbackPlayerKilled(&G_GetEntities()[nb], &G_GetEntities()[na], &G_GetEntities()[na], 100,
                            MOD_RIFLE_BULLET, 0, false, dir, HITLOC_HEAD, 0, 500);
  GameClient* victim = G_GetClient(nb);
  auto walk = [&](int ticks) {
    for (int i = 0; i < ticks; i++) {
      Send(&a, {Move({Walk(g_svs.time)})});
      Tick({});
    }
  };
  walk(19);
  EXPECT_EQ(victim->sessionstate, G_SESSION_DEAD) << "dead for a second";
  walk(2);
  ASSERT_EQ(victim->sessionstate, G_SESSION_SPECTATOR);
  EXPECT_EQ(victim->forcespectatorclient, na);
  EXPECT_EQ(victim->spectatekillcam, 1);
  EXPECT_EQ(victim->killcamentity, -1);
  EXPECT_EQ(victim->archivetime, 5000);
  EXPECT_EQ(victim->psoffsettime, 25) << "the field keeps 25 ms more than it is given";
  const ClientSnapshotFrame& during = Snapshot(&b);
  EXPECT_EQ(during.ps.clientNum, na);
  EXPECT_TRUE(during.ps.statusFlags & G_STATUS_SPECTATING);
  EXPECT_GT(std::fabs(killerPs->origin[0] - stood[0]) + std::fabs(killerPs->origin[1] - stood[1]), 16.0f)
      << "the killer walked on";
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(during.ps.origin[i], stood[i]) << "where the killer stood, " << i;
  EXPECT_EQ(BG_KillcamEntity(&during.ps), ENTITYNUM_NONE) << "no killcam entity";
  EXPECT_EQ(BG_KillcamTime(&during.ps), 5000u - 25u) << "the replay's offset tells the client a killcam runs";
  EXPECT_EQ(during.serverTime, g_svs.time - 5000) << "the world 5 s back";

  walk(80);
  EXPECT_EQ(victim->sessionstate, G_SESSION_PLAYING);
  EXPECT_EQ(victim->spectatekillcam, 0);
  EXPECT_EQ(victim->forcespectatorclient, -1);
  EXPECT_EQ(victim->archivetime, 0);
  EXPECT_EQ(G_GetClientSpawnCount(nb), 2);
  Tick({});
  const ClientSnapshotFrame& after = Snapshot(&b);
  EXPECT_EQ(after.ps.clientNum, nb);
  EXPECT_EQ(after.ps.pm_type, PM_TYPE_NORMAL);
  EXPECT_EQ(after.ps.stats[0], 100);
  EXPECT_FALSE(after.ps.statusFlags & G_STATUS_SPECTATING);
  EXPECT_EQ(BG_KillcamTime(&after.ps), 0u) << "no killcam";
  EXPECT_EQ(after.serverTime, g_svs.time) << "live again";
}

// A game message goes to one client, or to all, as "<prefix> \"<message>\"" with its pieces
// composed and players as their numbers.
TEST_F(WarMatchTest, AGameMessageIsOneCommandWithItsPiecesComposed) {
  Player a(LoopbackAdr(), 5);
  Connect(&a);
  Enter(&a);
  const int na = SV_ClientNumFor(a.slot);
  Scr_AddEntityNum(static_cast<uint32_t>(na), 0);
  Scr_AddString("won");
  Scr_AddIString("MP_WINNER");
  g_scrVm.outCount = 3;  // as a builtin finds its arguments
  g_scrVm.inCount = 0;
  GScr_SendGameMessage(na, "f");
  Scr_ClearOutParams();
  Tick({&a});
  const std::string expected = "f \"MP_WINNER\x1fwon\x1f=" + std::to_string(na) + "=^7\"";
  bool found = false;
  std::string seen;
  for (const std::string& c : a.reader.commands) {
    found = found || c == expected;
    seen += c + "\n";
  }
  EXPECT_TRUE(found) << seen;
}

// A script's bot joins by the name it is given, as a bot client of its own slot, and enters the
// world when the script lets it (a human's slot may not be entered so); once every slot is taken,
// nothing is pushed.
TEST_F(WarMatchTest, ScriptBotsJoinByNameWhileASlotIsFree) {
  // The builtin's result: the pushed entity, found among the bot slots' entities; null when
  // nothing was pushed.
  auto addBot = [](const char* name) -> GameEntity* {
    Scr_AddString(name);
    g_scrVm.outCount = 1;
    g_scrVm.inCount = 0;
    GScr_AddBot();
    Scr_ClearOutParams();
    if (!g_scrVm.inCount) return nullptr;
    const ScriptValue pushed = *g_scrVm.top;
    g_scrVm.top--;
    g_scrVm.inCount = 0;
    EXPECT_EQ(pushed.type, VAR_POINTER);
    for (int i = 0; i < g_svs.clientCount; i++) {
      GameEntity* ent = g_svs.clients[i].gentity;
      if (g_svs.clients[i].clientKind == SV_CLIENT_KIND_BOT && ent &&
          Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY) == pushed.u.pointerValue) {
        return ent;
      }
    }
    ADD_FAILURE() << "the pushed entity is no bot's";
    return nullptr;
  };
  GameEntity* bot = addBot("Ranger");
  ASSERT_NE(bot, nullptr);
  const int n = bot->s.number;
  ASSERT_NE(bot->client, nullptr);
  EXPECT_STREQ(G_GetClient(n)->name, "Ranger");
  // The script lets it into the world once the server says it may enter.
  auto canEnter = [](int number) {
    g_scrVm.outCount = 0;
    g_scrVm.inCount = 0;
    GScr_CanEnterWorld(static_cast<uint32_t>(number), 0);
    EXPECT_EQ(g_scrVm.inCount, 1u);
    const bool yes = g_scrVm.top->u.intValue != 0;
    g_scrVm.top--;
    g_scrVm.inCount = 0;
    return yes;
  };
  ASSERT_EQ(g_svs.clients[n].state, CS_CONNECTED);
  ASSERT_TRUE(canEnter(n));
  GScr_ForceEnterWorld(static_cast<uint32_t>(n), 0);
  EXPECT_EQ(g_svs.clients[n].state, CS_ACTIVE);
  Player human(RemoteAdr(2, 28961), 11);
  ConnectRemote(&human, "");
  EXPECT_FALSE(canEnter(SV_ClientNumFor(human.slot))) << "not a bot slot";
  int added = 1;
  while (addBot("Filler")) added++;
  EXPECT_EQ(added, g_svs.clientCount - 1) << "one bot a slot, the human's aside";
  EXPECT_EQ(addBot("Late"), nullptr);
}

// A fast restart keeps the scripts but gives the level fresh script classes: the script
// objects of the records the game does not free with its entities (a path node's here), and
// the fields scripts put on them, stay with the level that ended; the entity class's game
// fields still answer, and the war game spawns the player again.
TEST_F(WarMatchTest, AFastRestartGivesTheLevelFreshClassArrays) {
  Player a(RemoteAdr(2, 28961), 11);
  ConnectRemote(&a, "");
  Tick({&a});
  Tick({&a});
  const int n = SV_ClientNumFor(a.slot);
  ASSERT_EQ(G_GetClientSpawnCount(n), 1);
  const uint32_t mark = Scr_GetCanonicalId("mark");
  const uint32_t node = Scr_GetEntityId(5, CLASS_NUM_PATHNODE);
  ScriptChildVariable* field = Scr_GetChild(Scr_PoolOf(node), Scr_GetVariable(node, mark));
  field->type = VAR_INTEGER;
  field->value.intValue = 7;
  // The game's part of the server's fast restart: the level again, the client taken back.
  SV_RestartGame(true, false);
  ASSERT_EQ(ClientConnect(n, a.slot->scriptId), nullptr);
  SV_ClientEnterWorld(a.slot, &a.slot->lastUsercmd);
  Tick({&a});
  Tick({&a});
  EXPECT_EQ(Scr_GetEntityIdIfExists(5, CLASS_NUM_PATHNODE), 0u) << "the node's object of the old level";
  EXPECT_NE(Scr_GetClassFieldOffset(CLASS_NUM_ENTITY, SL_ConvertToString(SL_FindString("origin"))), -1);
  EXPECT_EQ(G_GetClient(n)->sessionstate, G_SESSION_PLAYING);
  EXPECT_EQ(G_GetClientSpawnCount(n), 1) << "spawned in the restarted level";
}

}  // namespace
