#pragma once
// The filters the sentient layer and the bot core ask the perception stages: which event kinds
// reach a brain, whether a traversal link is blocked by something nearer, and the shield test.
// Server thread only.

#include <cstdint>

struct BotBrain;
struct PlayerState;
struct TraceResult;

// The unnamed event-table rows a bot listens to beside its named events.
constexpr int BOT_UNNAMED_LISTENER_ROWS[] = {2, 3, 4, 21, 24, 27};

struct GameEntity;
struct Sentient;

// The bot's node and the node nearest the point (or the sentient's) see each other; no node,
// no sight.
bool SV_BotNodeSeesPoint(BotBrain* brain, const float* point);
bool SV_BotNodeSeesSentient(BotBrain* brain, Sentient* s);
// Seen within the last 1000 ms and in view for the reaction time.
bool SV_BotEnemyInSight(BotBrain* brain, const GameEntity* ent);
// The enemy has been known for the reaction time.
bool SV_BotNoticedEnemy(BotBrain* brain);
bool SV_BotEnemySensedWithin(BotBrain* brain, int32_t ms);
// Inside the radius of a "camp" goal for at least 1000 ms.
bool SV_BotAtCampGoal(const BotBrain* brain);
// The bot's sentient forgets its enemy.
void SV_BotDropEnemy(BotBrain* brain);
// Settles the remembered deaths of the last 30000 ms: a killer gone or dead, one seen again, or
// the place of the death in view from where the bot stands.
void SV_BotPruneEvents(BotBrain* brain);

// The filter the enemy choice asks before a bot or brain agent may consider the entity.
bool SV_BotCanTarget(BotBrain* brain, GameEntity* ent);
// Whether the brain noticed the small object: renewed at most once per 1000 ms, kept once true.
bool SV_BotHardwareRoll(BotBrain* brain, const GameEntity* ent);
bool SV_BotIsHostile(const BotBrain* brain, const GameEntity* ent);
bool SV_BotEventKindAllowed(const BotBrain* brain, int kind);
// True when the trace hit an entity nearer the point than the bot; *outHostile when that
// entity's sentient is not friendly.
bool SV_BotTraceBlockedCloser(BotBrain* brain, const TraceResult* trace, const float* point, bool* outHostile);
bool SV_BotCarriesShield(const PlayerState* ps);
