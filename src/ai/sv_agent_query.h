#pragma once
// Whether an entity is a script agent, or any entity an AI brain runs (an agent or a bot).

struct GameEntity;

// Not built yet: an agent is an entity with agent data.
bool SV_IsAgent(const GameEntity* ent);
// Not built yet: an entity with agent data, or a client slot that a bot fills.
bool SV_IsBotOrAgent(const GameEntity* ent);
