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

bool SV_BotEventKindAllowed(const BotBrain* brain, int kind);
// True when the trace hit an entity nearer the point than the bot; *outHostile when that
// entity's sentient is not friendly.
bool SV_BotTraceBlockedCloser(BotBrain* brain, const TraceResult* trace, const float* point, bool* outHostile);
bool SV_BotCarriesShield(const PlayerState* ps);
