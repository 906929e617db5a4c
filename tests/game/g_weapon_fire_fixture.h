#pragma once
// Players and agents standing in a small collision world with a weapon table of the test's
// own, the position history ring filled by hand, and the settings the shot code reads.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_penetration.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_fire_settings.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_weapon_fire.h"
#include "script/scr_stringlist_local.h"
#include "server/server.h"
#include "server/sv_history.h"
#include "server/sv_init.h"

class WeaponFireFixture : public WeaponTableTest {
 protected:
  static constexpr int kLevelTime = 2000;

  void SetUp() override {
    WeaponTableTest::SetUp();
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    GameTest_RegisterFireSettings();
    TestRegisterRawFile(BULLET_PEN_TABLE_FILE, "BULLET_PEN_TABLE\\medium_wood_solid\\20");
    BG_ResetBulletPenetrationTable();
    BG_LoadBulletPenetrationTable();
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
    std::memset(clients_, 0, sizeof(clients_));
    std::memset(agents_, 0, sizeof(agents_));
    for (AgentRecord& a : agents_) a.state.agentNum = ENTITYNUM_NONE;
    std::memset(&g_svHistory, 0, sizeof(g_svHistory));
    g_sv.gentities = G_GetEntities();
    g_sv.numEntities = MAX_GENTITIES;
    GameLevel* level = G_GetLevel();
    savedLevel_ = *level;
    level->gentities = G_GetEntities();
    level->num_entities = FIRST_REUSED_ENTITY;
    level->firstFreeEnt = nullptr;
    level->lastFreeEnt = nullptr;
    level->maxclients = MAX_GAME_CLIENTS;
    level->agents = agents_;
    level->maxagents = MAX_GAME_AGENTS;
    level->time = kLevelTime;
    G_ResetWeaponFireSlots();
    // A floor far below keeps the world's bounds; walls are the test's.
    installed_ = std::move(builder_);
    builder_ = std::make_unique<CmMapBuilder>();
    builder_->AddBox(-2048, -2048, -1040, 2048, 2048, -1024);
  }
  void TearDown() override {
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    *G_GetLevel() = savedLevel_;
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
    std::memset(&g_svHistory, 0, sizeof(g_svHistory));
    G_ClearMissileWeapons();
    BG_ResetBulletPenetrationTable();
    WeaponTableTest::TearDown();
  }
  void InstallWorld() {
    CmInitOnce();
    CmInstall(builder_.get());
    CM_InitAreaTree();
  }
  // A wall across x at the given x, of the given surface.
  void Wall(float x, const char* surface) {
    CmBrushDesc wall{};
    const float mins[3] = {x, -512, -512}, maxs[3] = {x + 8, 512, 512};
    std::memcpy(wall.mins, mins, sizeof(mins));
    std::memcpy(wall.maxs, maxs, sizeof(maxs));
    const uint16_t m = builder_->AddMaterial(static_cast<uint32_t>(Com_SurfaceTypeFromName(surface)) << 20, 1);
    for (uint16_t& face : wall.axialMaterial) face = m;
    builder_->AddBrush(wall);
  }
  // A playing client standing at the point, looking along +x, linked as a box of the half size.
  GameEntity* Player(int n, float x, float y = 0.0f, float z = 0.0f, float half = 16.0f) {
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = &clients_[n];
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->s.eType = ET_PLAYER;
    ent->client = client;
    client->connected = 2;
    client->sessionstate = 0;
    client->ps.clientNum = static_cast<int8_t>(n);
    client->ps.origin[0] = x;
    client->ps.origin[1] = y;
    client->ps.origin[2] = z;
    client->ps.viewHeightCurrent = 60.0f;
    client->ps.pm_type = 0;
    client->lastServerTime = kLevelTime;
    Place(ent, x, y, z, half);
    return ent;
  }
  GameEntity* Agent(int slot, float x, float y = 0.0f) {
    const int n = FIRST_AGENT_ENTITY + slot;
    GameEntity* ent = &G_GetEntities()[n];
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->s.eType = ET_AGENT;
    ent->agent = &agents_[slot];
    agents_[slot].state.agentNum = static_cast<uint16_t>(n);
    agents_[slot].ps.origin[0] = x;
    agents_[slot].ps.origin[1] = y;
    agents_[slot].ps.viewHeightCurrent = 60.0f;
    Place(ent, x, y, 0.0f, 16.0f);
    return ent;
  }
  // A damageable box that is neither player nor agent.
  GameEntity* Crate(int n, float x, float y, float z, int health) {
    GameEntity* ent = &G_GetEntities()[n];
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->takeDamage = 1;
    ent->health = health;
    Place(ent, x, y, z, 8.0f);
    return ent;
  }
  static void Place(GameEntity* ent, float x, float y, float z, float half) {
    ent->currentOrigin[0] = x;
    ent->currentOrigin[1] = y;
    ent->currentOrigin[2] = z;
    ent->box = {{0, 0, half}, {half, half, half}};
    ent->contents = 1;
    ent->takeDamage = 1;
    if (!ent->health) ent->health = 100;
    SV_LinkEntity(ent);
  }
  // History record r at time t with the entities' x positions (others not recorded).
  static void Record(int r, int time, std::initializer_list<std::pair<int, float>> xs) {
    PositionHistoryRecord* rec = &g_svHistory.records[r];
    rec->time = time;
    for (const auto& [n, x] : xs) {
      rec->recorded[n] = 1;
      rec->origins[n][0] = x;
    }
    g_svHistory.next = r + 1;
  }
  // Events raised on the player state since the sequence.
  static std::vector<std::pair<uint32_t, uint32_t>> EventsSince(const PlayerState* ps, uint32_t sequence) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t s = sequence; s != ps->eventSequence; s = (s + 1) & 255) {
      out.push_back({ps->events[s & 3].event, ps->events[s & 3].parm});
    }
    return out;
  }
  // Event entities of the kind spawned so far.
  static std::vector<GameEntity*> EventEntities(uint32_t event) {
    std::vector<GameEntity*> out;
    for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
      GameEntity* e = &G_GetEntities()[n];
      if (e->inUse && e->s.eType == ET_EVENTS + event) out.push_back(e);
    }
    return out;
  }

  // Each set-up builds its own world; the one installed before stays alive until then.
  std::unique_ptr<CmMapBuilder> builder_;
  std::unique_ptr<CmMapBuilder> installed_;
  static inline GameClient clients_[MAX_GAME_CLIENTS];
  static inline AgentRecord agents_[MAX_GAME_AGENTS];
  GameLevel savedLevel_;
};
