#pragma once
// Entity and sentient handles: 4-byte references registered with their target, so that freeing
// the target clears every handle to it in one pass. Server thread only.

#include <cstdint>

struct GameEntity;
struct Sentient;

constexpr int ENT_HANDLE_NODE_COUNT = 4096;  // node 0 is never handed out
constexpr int ENT_HANDLE_TARGETS = 2048;
constexpr int SENTIENT_HANDLE_TARGETS = 66;

struct EntHandle {
  uint16_t number;  // entity number + 1; 0 none
  uint16_t node;    // 0 while not registered
};
static_assert(sizeof(EntHandle) == 4);

struct SentientHandle {
  uint16_t number;  // sentient slot + 1; 0 none
  uint16_t node;
};
static_assert(sizeof(SentientHandle) == 4);

void EntHandle_Init();
void EntHandle_SetEnt(EntHandle* handle, GameEntity* ent);
// The entity a handle names, or null.
GameEntity* EntHandle_GetEnt(const EntHandle* handle);
void EntHandle_FreeEnt(const GameEntity* ent);
uint16_t EntHandle_AddNode(uint16_t* listHead, void* handle);
void EntHandle_RemoveNode(uint16_t* listHead, uint16_t node);

void SentientHandle_SetSentient(SentientHandle* handle, Sentient* sentient);
Sentient* SentientHandle_GetSentient(const SentientHandle* handle);
void SentientHandle_FreeSentient(const Sentient* sentient);
// Registered handles, for tests of the pool.
int EntHandle_FreeNodeCount();
