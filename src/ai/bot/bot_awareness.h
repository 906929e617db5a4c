#pragma once
// What a bot's or brain agent's brain keeps of each sentient, and the small perception helpers
// the sentient layer asks it: awareness gained per step, whether an event about a sentient is
// taken, view cones at short range, its eyes, thermal spotting, explosives, route distance, and
// pushing props out of its way. Server thread only.

#include <cstdint>

struct BotBrain;
struct Bounds;
struct GameEntity;
struct Sentient;

constexpr int32_t BOT_EVENT_TIME_NEVER = static_cast<int32_t>(0x80000001u);
constexpr uint32_t BOT_INFO_TARGET_ROLLED = 0x1;
constexpr uint32_t BOT_HARDWARE_ROLLED = 0x1;
constexpr float BOT_ROUTE_SEARCHED = 9999.0f;

// One per sentient slot of the brain.
struct BotSentientInfo {
  int32_t lastTurnTime;
  uint16_t turnYaw;   // degrees
  uint16_t turnYaw2;  // turnYaw + 180, refreshed only after 10 s
  int32_t awareStartTime;  // 0 none
  float awareness;
  float awareThreshold;
  float lastPos[3];
  int32_t noticeTime;
  int32_t searchEndTime;
  int32_t eventTime;  // BOT_EVENT_TIME_NEVER: never
  int32_t hardwareRollTime;
  uint32_t hardwareFlags;  // BOT_HARDWARE_ROLLED
  int32_t rollTime;
  uint32_t flags;  // BOT_INFO_*
  int32_t attendTime;  // when a script told the brain to attend to it, 0 never
};

BotSentientInfo* SV_BotSentientInfo(BotBrain* brain, const Sentient* target);
void SV_BotClearSentientInfos(BotBrain* brain);

// The awareness rate: 100 for bot clients, the agents' setting for agents.
void SV_BotRegisterAwarenessDvars();
void SV_BotGainAwareness(Sentient* observer, Sentient* target);
// False drops the event.
bool SV_BotTakeSentientEvent(GameEntity* ai, Sentient* target, uint8_t reason);
// 0.25 within 100 units of the brain's entity, 0.5 within 150, else the brain's own cone.
float SV_BotViewConeCos(const BotBrain* brain, const GameEntity* target);
float SV_BotPeripheralConeCos(const BotBrain* brain, const GameEntity* target);
// Eye position and view of the brain, at most once per level time.
void SV_BotUpdateEyes(GameEntity* ent);
bool SV_BotCanSeeEntity(GameEntity* ai, GameEntity* target);
// The attack filter; *handled (when given) says the question was settled here.
bool SV_BotWillTarget(GameEntity* ai, Sentient* target, uint32_t* handled);
bool SV_BotSpotsHighlighted(Sentient* ai, GameEntity* target);
bool SV_BotDetectsExplosive(BotBrain* brain, const GameEntity* target);
float SV_BotRouteDistance(GameEntity* ai, Sentient* target, float defaultValue);
bool SV_BotIsHoldingUse(const GameEntity* ent);
// True when a prop was in the way and was pushed.
bool SV_BotPushProps(GameEntity* ent, const float* velocity, const Bounds* box);
