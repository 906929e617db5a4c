#pragma once
// A started level with helpers for sentients: plain entities with a sentient, and agents whose
// sentient carries a brain (living AI listeners whose brains react to what they hear).

#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level_fixture.h"

class SentientLevelTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    std::memset(agents, 0, sizeof(agents));
    std::memset(brains, 0, sizeof(brains));
  }
  GameEntity* At(float x, float y = 0.0f, float z = 0.0f) {
    GameEntity* ent = G_Spawn();
    ent->currentOrigin[0] = x;
    ent->currentOrigin[1] = y;
    ent->currentOrigin[2] = z;
    return ent;
  }
  Sentient* Sentient_(GameEntity* ent, uint32_t team, int kind = SENTIENT_KIND_SCRIPT) {
    Sentient* s = Sentient_Alloc(kind);
    if (s) Sentient_Setup(s, ent, team);
    // Brains take no news of the dead: a sentient starts alive.
    if (ent->health <= 0) ent->health = 100;
    return s;
  }
  // Agent slot i (entity 18 + i) at the point, with a brain, listening to the events named.
  BotBrain* Agent(int i, uint32_t team, const float* at, std::initializer_list<uint32_t> events) {
    const int number = 18 + i;
    GameEntity* ent = &G_GetEntities()[number];
    G_InitEntity(ent);
    std::memcpy(ent->currentOrigin, at, 3 * sizeof(float));
    ent->health = 100;
    agents[i].state.agentNum = static_cast<uint16_t>(number);
    ent->agent = &agents[i];
    Sentient* s = Sentient_(ent, team, SENTIENT_KIND_PLAYER);
    brains[i].ent = ent;
    brains[i].sentient = s;
    s->brain = &brains[i];
    for (uint32_t e : events) AI_AddEventListener(static_cast<uint32_t>(number), e);
    return &brains[i];
  }
  static const SentientInfo& Knows(BotBrain* brain, const GameEntity* target) {
    return *Brain_GetRecord(brain, target->sentient);
  }
  static void SetTime(int32_t t) { G_GetLevel()->time = t; }
  AgentRecord agents[4];
  BotBrain brains[4];
};
