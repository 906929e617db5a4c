// Starting and ending a level: the game's and the shared rules' settings, the migration
// configstring, the seeded generator, the map's entities spawned from its text, the level's error
// texts and the sorted client list.
#include <string>

#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_module.h"
#include "game/g_spawn.h"
#include "server/sv_configstring.h"
#include "support/expect_error.h"

namespace {

TEST_F(LevelTest, StartRegistersTheGameSettingsAndTheLimitsOfItsGameType) {
  StartLevel();
  EXPECT_STREQ(Dvar_GetStringByHash(G_DVAR_GAMENAME), "Q7");
  EXPECT_STREQ(Dvar_GetStringByHash(G_DVAR_BUILD_DATE), "Nov  2 2016");
  EXPECT_STREQ(Dvar_GetStringByHash(G_DVAR_GAMETYPE), "war");
  for (const char* name : {"scr_war_scorelimit", "scr_war_roundlimit"}) {
    const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->current.integer, 0) << name;
  }
  EXPECT_EQ(G_LimitNameHash("0x1234abcd"), 0x1234abcdu);
  char text[64];
  SV_GetConfigstring(GAME_MIGRATION_CONFIGSTRING, text, sizeof(text));
  EXPECT_STREQ(text, "0 0 0 1");
  const GameLevel* level = G_GetLevel();
  EXPECT_EQ(level->time, 1000);
  EXPECT_EQ(level->startTime, 1000);
  EXPECT_EQ(level->currentEntityThink, -1);
  EXPECT_EQ(level->initializing, 0u);
  EXPECT_EQ(level->maxclients, 18);
  EXPECT_EQ(level->num_entities, FIRST_REUSED_ENTITY);
  EXPECT_EQ(G_GetEntities()[5].client, G_GetClient(5));
  EXPECT_TRUE(Phys_ServerWorldExists());
  G_ShutdownLevel(true);
  EXPECT_FALSE(Phys_ServerWorldExists());
}

// The shared rules' settings come with every level start; what a setting was changed to between
// two levels is what the next one plays with.
TEST_F(LevelTest, EachStartRegistersTheSharedSettingsAndKeepsTheirValues) {
  constexpr uint32_t kSteerTurnRate = 0x75A9D11A;  // a float, 15 by default
  constexpr uint32_t kAlliesFaction = 0x64AEF35C;  // a team setting of the server's configstrings
  ASSERT_EQ(Dvar_FindByHash(kSteerTurnRate), nullptr);
  StartLevel();
  EXPECT_EQ(Dvar_GetFloatByHash(kSteerTurnRate), 15.0f);
  EXPECT_STREQ(Dvar_GetStringByHash(kAlliesFaction), "faction_128_usmc");
  Dvar_SetFloatByHash(kSteerTurnRate, "", 30.0f);
  Dvar_SetStringByHash(kAlliesFaction, "", "faction_128_arab");
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "new level");
    G_ShutdownLevel(!restart);
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(2000, 7, restart, true, false);
    EXPECT_EQ(Dvar_GetFloatByHash(kSteerTurnRate), 30.0f);
    EXPECT_STREQ(Dvar_GetStringByHash(kAlliesFaction), "faction_128_arab");
  }
}

TEST_F(LevelTest, TheSameSeedGivesTheSameSequence) {
  // The generator's state is the seed stepped four times through x * 214013 + 2531011.
  uint32_t x = 99;
  for (int i = 0; i < 5; i++) x = x * 214013u + 2531011u;
  for (int start = 0; start < 2; start++) {
    StartLevel("{\nkey \"classname\" \"worldspawn\"\n}\n", 1000, 99);
    EXPECT_EQ(G_RandomNext(), x);
    G_ShutdownLevel(false);
  }
}

TEST_F(LevelTest, TheMapsEntitiesSpawnFromItsText) {
  StartLevel(
      "{\nkey \"classname\" \"WorldSpawn\"\nkey \"spawnflags\" \"3\"\n}\n"
      "{\nkey \"classname\" \"info_notnull\"\nkey \"targetname\" \"spot\"\nkey \"origin\" \"10 20\"\n}\n"
      "{\nkey \"classname\" \"light\"\nkey \"origin\" \"0 0 64\"\n}\n"
      "{\nkey \"classname\" \"mp_dm_spawn\"\nkey \"origin\" \"1 2 3\"\n}\n");
  const GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  EXPECT_TRUE(world->inUse);
  EXPECT_EQ(world->spawnFlags, 3u);
  EXPECT_STREQ(SL_ConvertToString(world->classname), "worldspawn");
  const GameEntity* spot = &G_GetEntities()[FIRST_REUSED_ENTITY];
  ASSERT_TRUE(spot->inUse);
  EXPECT_STREQ(SL_ConvertToString(spot->targetname), "spot");
  EXPECT_EQ(spot->currentOrigin[0], 10.0f);
  EXPECT_EQ(spot->currentOrigin[1], 20.0f);
  EXPECT_EQ(spot->currentOrigin[2], 0.0f);
  // The shared rules find it through the game's row.
  float origin[3];
  ASSERT_TRUE(G_GetEntityOrigin(-1, FIRST_REUSED_ENTITY, origin));
  EXPECT_EQ(origin[1], 20.0f);
  EXPECT_EQ(G_GetEntityState(-1, FIRST_REUSED_ENTITY), &spot->s);
  // The light names no primary light of the map: it is released again.
  const GameEntity* light = &G_GetEntities()[FIRST_REUSED_ENTITY + 1];
  EXPECT_FALSE(light->inUse);
  EXPECT_EQ(light->useCount, 1u);
  EXPECT_EQ(G_GetEntityState(-1, FIRST_REUSED_ENTITY + 1), nullptr);
  EXPECT_FALSE(G_GetEntityOrigin(-1, FIRST_REUSED_ENTITY + 1, origin));
  // An unknown class keeps a plain entity with its fields.
  const GameEntity* plain = &G_GetEntities()[FIRST_REUSED_ENTITY + 2];
  ASSERT_TRUE(plain->inUse);
  EXPECT_EQ(plain->handlerId, 0);
  EXPECT_EQ(plain->currentOrigin[2], 3.0f);
}

// A link the previous level left behind is gone, and the tree splits the new world: a link
// wholly on one side of the root goes one level down instead of staying in the root.
TEST_F(LevelTest, StartResetsTheAreaTreeForTheLoadedWorld) {
  const float staleMins[2] = {-8, -8}, staleMaxs[2] = {8, 8};
  CM_LinkArea(40, staleMins, staleMaxs, 1);
  UseEntityString("{\nkey \"classname\" \"worldspawn\"\n}\n");
  InlineModel world = map.inlineModels[0];
  world.bounds = {{100, -300, 0}, {4096, 2048, 512}};
  map.inlineModels = &world;
  map.inlineModelCount = 1;
  uint32_t checksum = 0;
  CM_InstallMap(&map, &checksum);
  G_SetGameTypeScriptLoading(false);
  G_InitLevel(1000, 7, false, true, false);
  EXPECT_EQ(CM_GetEntityLink(40)->node, 0);
  const AreaNode* root = CM_GetAreaNode(1);
  EXPECT_EQ(root->head, 0);
  EXPECT_EQ(root->axis, 0);
  EXPECT_EQ(root->dist, 100.0f);
  GameEntity* east = G_Spawn();
  const float at[3] = {2000, -300, 0};
  G_SetEntityOrigin(east, at);
  east->box = {{0, 0, 8}, {8, 8, 8}};
  east->contents = 1;
  SV_LinkEntity(east);
  ASSERT_NE(root->child[0], 0);
  EXPECT_EQ(CM_GetEntityLink(east->s.number)->node, root->child[0]);
}

TEST_F(LevelTest, LevelStartErrors) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "SpawnEntities: no entities"},
      {"{\nkey \"classname\" \"info_notnull\"\n}\n", "SP_worldspawn: The first entity isn't 'worldspawn'"},
      {"{\nkey \"classname\" \"worldspawn\"\n}\n{ key \"a\" }", "G_ParseSpawnVars: closing brace without data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    UseEntityString(c.text);
    G_SetGameTypeScriptLoading(false);
    Q7_EXPECT_COM_ERROR(G_InitLevel(0, 0, false, true, false), 1, c.error);
    G_ShutdownLevel(true);
  }
  const uint32_t stored[3] = {1, 2, 4}, loaded[3] = {1, 3, 4};
  Q7_EXPECT_COM_ERROR(G_CheckArchiveScriptChecksums(stored, loaded), 1,
                      "Save game saved with different script files (1==1, 2!=3, 4==4)");
}

TEST_F(LevelTest, ClientsSortConnectingLastThenSpectatorsThenByScore) {
  StartLevel();
  struct Client {
    int connected, team, score, second;
  } clients[] = {
      {1, 0, 50, 0},  // 0 connecting
      {2, 3, 90, 0},  // 1 spectator
      {2, 1, 10, 5},  // 2
      {2, 2, 10, 2},  // 3 same score, fewer of the second counter
      {2, 1, 30, 9},  // 4
      {2, 3, 0, 0},   // 5 spectator
      {0, 0, 99, 0},  // 6 free
  };
  for (int i = 0; i < 7; i++) {
    GameClient* c = G_GetClient(i);
    c->connected = clients[i].connected;
    c->cs.csMember06 = static_cast<uint32_t>(clients[i].team);
    c->scoreboard[0] = static_cast<uint16_t>(clients[i].score);
    c->scoreboard[2] = static_cast<uint16_t>(clients[i].second);
  }
  G_SortClients();
  const GameLevel* level = G_GetLevel();
  ASSERT_EQ(level->numConnectedClients, 6);
  const int expected[] = {4, 3, 2, 1, 5, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(level->sortedClients[i], expected[i]) << i;
  G_SetClientsConnecting();
  EXPECT_EQ(G_GetClient(2)->connected, 1);
  EXPECT_EQ(G_GetClient(6)->connected, 0);
}

}  // namespace
