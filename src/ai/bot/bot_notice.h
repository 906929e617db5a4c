#pragma once
// A brain told of an entity from outside (a script): it becomes a threat the brain knows of.

struct BotBrain;
struct GameEntity;

// An entity in use with a sentient (the world never) is marked as a threat and perceived.
void Bot_NoticeEntity(BotBrain* brain, GameEntity* ent);
