#pragma once
// What the server's bot frames call of the brain beside its step: the per-entity step of the
// global frame, the calling-card pick of the set-up, and a hook that sees the step's order.
// Server thread only.

struct BotBrain;
struct GameEntity;
struct StringTable;
struct UserCmd;

// Once per server step for every living AI entity; the slow tasks when the stagger flag is set.
void SV_BotEntityStep(GameEntity* ent, bool stagger);
// The slow brain tasks (ai/bot/bot_names.h), run for each AI once every 14 steps.
void SV_BotSlowTick(BotBrain* brain);
// The sentient's position stamp of every step.
void SV_BotStampSentient(GameEntity* ent);

// A calling card and an emblem for a brain that has none yet ("mp/callingcards.csv" and
// "mp/emblemsOrBackings.csv"), written into the brain.
void SV_BotPickCallingCard(BotBrain* brain);
// The same from the given tables (null: the table is missing).
void SV_BotPickCallingCardFrom(BotBrain* brain, const StringTable* cards, const StringTable* emblems);
// Forgets the row groups found in the tables (at level end).
void SV_BotForgetCardTables();

// The closing of a bot's step, after the brain frame: the one-step hints go, the route is
// dropped when asked, and the changed buttons are told as player commands.
void SV_BotCloseStep(BotBrain* brain, const UserCmd* cmd);

// Step numbers a hook sees: 1 to 11 in the order a brain step runs them, or the off-graph form.
constexpr int BOT_STEP_OFF_GRAPH = 0;
constexpr int BOT_STEP_CLOSING = 11;
using BotStepHook = void (*)(const BotBrain* brain, int step);
// Null removes it.
void SV_BotSetStepHook(BotStepHook hook);
void SV_BotReportStep(const BotBrain* brain, int step);
