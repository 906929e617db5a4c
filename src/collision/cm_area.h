#pragma once
// The area tree: a two-dimensional tree of areas over the world into which the server links
// every solid game entity, so that traces and box queries visit only nearby entities. Links are
// indexed by entity number; nodes carry the OR of the contents below them. Server thread only.

#include <cstdint>

#include "collision/cm_trace.h"

constexpr int CM_AREA_NODE_COUNT = 1024;
constexpr int CM_MAX_ENTITY_LINKS = 2048;
// Areas no longer than this on their longer side are not split.
constexpr float CM_AREA_MIN_SPLIT_SIZE = 512.0f;

struct AreaNode {
  uint32_t contents;       // entity contents of the links here and below
  uint32_t shapeContents;  // shape contents of those links
  uint16_t head;           // first link (entity number + 1; 0 empty)
  float dist;
  uint16_t axis;      // 0 x, 1 y
  uint16_t parent;    // while free: the next free node
  uint16_t child[2];  // 0: entirely above dist (min > dist), 1: entirely below (max < dist)
};

struct EntityLink {
  uint16_t node;  // 0 unlinked
  uint16_t next;  // entity number + 1; lists ascend by entity number
  uint32_t shapeContents;
  float mins[2];
  float maxs[2];
};

// Resets the tree over inline model 0 of the loaded map.
void CM_InitAreaTree();
void CM_ResetAreaTree();
const AreaNode* CM_GetAreaNode(uint32_t node);
const EntityLink* CM_GetEntityLink(uint32_t entityNum);
// The x, y extent of each entity's absolute bounds when it was last linked, indexed by entity
// number like the links: a trace can pass over an entity without reading it.
struct LinkAbsBox {
  float lo[2];
  float hi[2];
};
const LinkAbsBox* CM_GetEntityLinkAbsBoxes();
// The entity's contents are those of the server's game entity of that number. Shape contents
// 0 unlink.
void CM_LinkArea(uint32_t entityNum, const float* mins, const float* maxs, uint32_t shapeContents);
void CM_UnlinkArea(uint32_t entityNum);
// Entities whose contents meet the mask and whose absolute bounds overlap the box, in walk
// order; stops silently at max.
int CM_AreaEntities(const Bounds* box, uint16_t* list, int max, uint32_t contentMask);
