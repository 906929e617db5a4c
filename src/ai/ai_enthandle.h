#pragma once
// Entity handles: 4-byte references registered with their target entity, so that releasing the
// entity clears every handle to it in one pass. Server thread only.

#include <cstdint>

struct GameEntity;

constexpr int ENT_HANDLE_NODE_COUNT = 4096;  // node 0 is never handed out
constexpr int ENT_HANDLE_TARGETS = 2048;

struct EntHandle {
  uint16_t number;  // entity number + 1; 0 none
  uint16_t node;    // 0 while not registered
};
static_assert(sizeof(EntHandle) == 4);

void EntHandle_Init();
void EntHandle_SetEnt(EntHandle* handle, GameEntity* ent);
// The entity a handle names, or null.
GameEntity* EntHandle_GetEnt(const EntHandle* handle);
void EntHandle_FreeEnt(const GameEntity* ent);
uint16_t EntHandle_AddNode(uint16_t* listHead, void* handle);
void EntHandle_RemoveNode(uint16_t* listHead, uint16_t node);
