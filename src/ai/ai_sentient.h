#pragma once
// Sentients: what the AI perceives of every player and agent.

struct GameEntity;
struct Sentient;

constexpr int AI_MAX_SENTIENTS = 42;  // every client and agent entity

// Not built yet: a free sentient record, or null when all are taken.
Sentient* Sentient_Alloc();
// Not built yet: binds the sentient to its entity.
void Sentient_Setup(Sentient* sentient, GameEntity* ent);
// Not built yet: gives the record back.
void Sentient_Free(Sentient* sentient);
// Not built yet: every record free again (a level start).
void Sentient_ResetAll();
