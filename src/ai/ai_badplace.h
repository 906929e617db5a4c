#pragma once
// Bad places: timed areas that the AIs of some teams keep out of (an arc around a point, a brush
// entity's volume, the whole level). Each live area marks the links of the path graph it covers
// so that path searches turn aside; a name is replaced, not duplicated. Server thread only.

#include <cstdint>

struct GameEntity;
struct PathNode;
struct BotBrain;

constexpr int BADPLACE_SLOTS = 64;
constexpr int32_t BADPLACE_PERMANENT = 0x7fffffff;
constexpr uint8_t BADPLACE_ARC = 1;
constexpr uint8_t BADPLACE_VOLUME = 2;
constexpr uint8_t BADPLACE_GLOBAL = 3;
constexpr uint8_t BADPLACE_FLAG_ONLY_SKY = 0x1;  // counts only at nodes open to the sky
constexpr uint8_t BADPLACE_FLAG_CODE = 0x2;      // anonymous, permanent, deleted by its slot
// The entity flag of a brush that is some bad place's volume.
constexpr uint32_t BADPLACE_ENTITY_FLAG = 0x40000000;
// A point's own radius in the arc test.
constexpr float BADPLACE_POINT_RADIUS = 15.0f;

struct BadPlaceArc {
  float origin[3];
  float radius;
  float halfHeight;
  float yawStart;  // degrees; 0 to 360 is the full circle
  float yawEnd;
  uint32_t pad;
};
static_assert(sizeof(BadPlaceArc) == 32);

struct BadPlaceVolume {
  GameEntity* entity;
  float radius;
  uint8_t pad[20];
};
static_assert(sizeof(BadPlaceVolume) == 32);

struct BadPlace {
  int32_t expireTime;  // level ms; BADPLACE_PERMANENT until deleted
  uint32_t createTime;
  uint32_t name;  // script string holding a reference; 0 anonymous
  uint8_t kind;   // 0 a free slot
  uint8_t teamMask;  // 1 << team of every team that avoids it
  uint8_t flags;
  uint8_t pad;
  union {
    BadPlaceArc arc;
    BadPlaceVolume volume;
  };
};
static_assert(sizeof(BadPlace) == 48);

// Creation: false when the slot rules refuse it or every slot is taken. A duration of 0 or less
// makes a named area permanent.
bool BadPlace_CreateArc(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, const BadPlaceArc* arc);
// The same, giving the slot (-1 on refusal) for a later BadPlace_DeleteByIndex.
int BadPlace_CreateArcSlot(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, const BadPlaceArc* arc);
bool BadPlace_CreateVolume(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags, GameEntity* brush);
bool BadPlace_CreateGlobal(uint32_t name, int32_t durationMs, uint8_t teamMask, uint8_t flags);

void BadPlace_DeleteByName(uint32_t name);
void BadPlace_DeleteByIndex(int slot);
void BadPlace_DeleteForEntity(const GameEntity* brush);
// Level end: releases every name and clears the table.
void BadPlace_ClearAll();
// Level start, when no names are held.
void BadPlace_ResetTable();

// Null for a free slot or an index out of range.
const BadPlace* BadPlace_Get(int slot);
// The game-state archive puts a checked record back into its slot and marks the graph.
void BadPlace_Restore(int slot, const BadPlace* place);

float BadPlace_GetMaxRadius();
bool BadPlace_IsPointInside(const float* point, PathNode* nodeOrNull, uint32_t team, uint32_t teamMask,
                            uint8_t requiredFlags, uint8_t excludedFlags, const BotBrain* brain);
bool BadPlace_IsNodeInside(PathNode* node, uint32_t team, uint32_t teamMask, const BotBrain* brain);
bool BadPlace_IsSentientInside(BotBrain* brain, bool checkRelevance);
bool BadPlace_HasGlobal(BotBrain* brain, uint8_t flagsAny);
// 0, or the matching area's flag bits among flagsAny (1 when flagsAny is 0).
uint8_t BadPlace_IsNamedActive(BotBrain* brain, uint32_t name, uint8_t flagsAny);
// Whether the segment comes near a full-circle arc of the teams of the mask.
bool BadPlace_SegmentCrossesArc(const float* a, const float* b, uint32_t teamMask);
// An area with the flags counts at the node.
bool BadPlace_NodeCounts(uint8_t flags, const PathNode* node);
void BadPlace_ReapplyAll(uint8_t flagsMask, int8_t delta);
void BadPlace_ApplyOne(const BadPlace* place, int8_t delta);
// Once per game frame: expired areas are deleted while bots may run.
void BadPlace_Frame();
