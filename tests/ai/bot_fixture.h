#pragma once
// A started level with a bot client in slot 0 (team 1, at the origin, facing +x) and helpers for
// the players around it and what the bot's perception records of them.

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_brain.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_map.h"
#include "ai_fixture.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "server/server.h"

constexpr int kBotSlot = 0;

class BotLevelTest : public SentientLevelTest {
 protected:
  // The level's time when the bot enters, and the players' eye height above their origins (0:
  // the player state's own view height is left unset).
  explicit BotLevelTest(int32_t startTime = 10000, float eyeHeight = 0.0f)
      : startTime_(startTime), eyeHeight_(eyeHeight) {}
  void SetUp() override {
    SentientLevelTest::SetUp();
    savedClientCount = g_svs.clientCount;
    g_svs.clientCount = SV_MAX_CLIENTS;
    SetTime(startTime_);
    bot = Player(kBotSlot, 1, 0, 0);
    g_svs.clients[kBotSlot].clientKind = SV_CLIENT_KIND_BOT;
    brain = BotBrain_ForEntity(bot);
    ASSERT_NE(brain, nullptr);
    BotBrain_Init(brain, bot);
    brain->maxsightdistsqrd = 1e9f;
  }
  void TearDown() override {
    for (int n : used) {
      g_svs.clients[n].clientKind = 0;
      g_svs.clients[n].state = 0;
    }
    g_svs.clientCount = savedClientCount;
    SV_BotClearFlaggedEntities();
    SentientLevelTest::TearDown();
  }
  // A connected, playing client in slot n with a sentient of the team, facing +x.
  GameEntity* Player(int n, uint32_t team, float x, float y, float z = 0.0f) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->follow[0] = -1;
    ent->client->ps.clientNum = static_cast<int8_t>(n);
    // In the world: the think runs the bot's command, which keeps it a player entity.
    ent->client->ps.statusFlags |= G_STATUS_IN_WORLD;
    if (eyeHeight_ != 0.0f) ent->client->ps.viewHeightCurrent = eyeHeight_;
    ent->health = 100;
    const float at[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
      ent->currentOrigin[i] = at[i];
      if (eyeHeight_ != 0.0f) ent->client->ps.origin[i] = at[i];
    }
    g_svs.clients[n].state = CS_ACTIVE;
    used.push_back(n);
    Sentient_(ent, team, SENTIENT_KIND_PLAYER);
    return ent;
  }
  GameEntity* Slot(int n, float x) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->currentOrigin[0] = x;
    return ent;
  }
  SentientInfo* Info(const GameEntity* ent) { return Brain_GetRecord(brain, ent->sentient); }
  void Seen(const GameEntity* ent, int32_t agoMs, int32_t inSightMs) {
    const uint32_t now = static_cast<uint32_t>(G_GetLevel()->time);
    Info(ent)->lastVisibleTime = now - static_cast<uint32_t>(agoMs);
    Info(ent)->sightingStartTime = now - static_cast<uint32_t>(inSightMs);
  }
  float& Value(int index) { return brain->settings.difficultyValues[index]; }
  // The bot's decision stage on its last command.
  void Think() {
    UserCmd cmd = g_svs.clients[kBotSlot].lastUsercmd;
    cmd.buttons = 0;
    SV_BotThink(brain, &cmd);
  }
  GameEntity* bot = nullptr;
  BotBrain* brain = nullptr;
  std::vector<int> used;
  int32_t savedClientCount = 0;

 private:
  int32_t startTime_;
  float eyeHeight_;
};
