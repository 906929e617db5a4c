#pragma once
// Timed areas that AI paths keep out of: shapes, entities and the whole level, for a team
// mask. The path search reads them; creating a named area replaces the area of that name.

#include <cstdint>

struct GameEntity;

constexpr int AVOID_AREA_SLOTS = 64;
constexpr int32_t AVOID_AREA_NO_EXPIRY = 0x7fffffff;
constexpr uint8_t AVOID_AREA_SHAPE = 1;
constexpr uint8_t AVOID_AREA_ENTITY = 2;
constexpr uint8_t AVOID_AREA_GLOBAL = 3;

struct AvoidAreaShape {
  float origin[3];
  float radius;
  float halfHeight;
  float arcStart;  // degrees
  float arcEnd;
  uint32_t unused;
};
static_assert(sizeof(AvoidAreaShape) == 32);

struct AvoidAreaEntity {
  GameEntity* entity;
  float radius;
  uint8_t unused[20];
};
static_assert(sizeof(AvoidAreaEntity) == 32);

struct AvoidArea {
  uint32_t name;    // script string, 0 unnamed
  int32_t expiry;   // level ms, AVOID_AREA_NO_EXPIRY until deleted
  int32_t created;  // level ms
  uint8_t kind;     // 0 a free slot
  uint8_t teamMask;
  uint8_t onlySky;
  union {
    AvoidAreaShape shape;
    AvoidAreaEntity entity;
  };
};

// Not built yet (the path search): the areas are kept, nothing avoids them. The slot, -1
// when all are taken.
int AvoidArea_Add(const AvoidArea* area);
void AvoidArea_Delete(uint32_t name);
// Every AI checks its path against the areas left.
void AvoidArea_RecheckPaths();
const AvoidArea* AvoidArea_Get(int slot);
void AvoidArea_Clear();
// Not built yet (the bad places on the path graph): whether the segment crosses a full-circle
// bad-place arc of the teams of the mask; no bad place marks the graph yet.
bool BadPlace_SegmentCrossesArc(const float* from, const float* to, uint32_t teamMask);
