#pragma once
// The client entity sector tree: per local client a lazily split two-dimensional tree over the
// level's x-y plane. Every node keeps, in entity-number order, the entities that straddle its
// split or could not be pushed further down; nodes appear where entities are linked and are
// pruned as they leave. Main thread writes; the queued trace jobs read it while the main
// thread waits for them.

#include <cstdint>

struct Bounds;

constexpr int CG_ENTITY_TREE_NODES = 1024;  // node 0 means none, node 1 is the root
constexpr int CG_ENTITY_TREE_ENTITIES = 2048;
constexpr uint16_t CG_ENTITY_TREE_ROOT = 1;
// A region whose longer side is no longer than this is not split.
constexpr float CG_ENTITY_TREE_MIN_SPLIT = 512.0f;

struct EntityTreeNode {
  float split;
  uint16_t axis;          // 0 x, 1 y
  uint16_t parent;        // for a free node: the next free node
  uint16_t childGreater;  // entities wholly above the split; 0 none
  uint16_t childLesser;   // entities wholly below it
  uint16_t head;          // first entity of the list + 1; 0 empty
};
static_assert(sizeof(EntityTreeNode) == 16);

struct EntityTreeLink {
  uint16_t node;  // 0 not linked
  uint16_t next;  // next entity of the node's list + 1; 0 the end
  float mins[2];  // x-y bounds last linked
  float maxs[2];
};
static_assert(sizeof(EntityTreeLink) == 20);

void CG_SetEntityTreeLocalClient(int localClient);
int CG_GetEntityTreeLocalClient();
// Bases of the arrays of every local client: [local client][node] and [local client][entity].
void CG_GetEntityTreeArrays(const EntityTreeNode** nodes, const EntityTreeLink** links);
const EntityTreeLink* CG_GetEntityLink(int localClient, int entityNum);
const EntityTreeNode* CG_GetEntityTreeNode(int localClient, int nodeIndex);

// The world box from the collision map; every node but the root goes free.
void CG_InitEntitySectorTree(int localClient);
// The same over a given world box (centre and half-sizes).
void CG_ResetEntityTree(int localClient, const Bounds* world);
// A child for the region below the parent; 0 when no node is free or the region is too small
// to split.
uint16_t CG_AllocEntitySector(int localClient, uint16_t parent, const float* regionMin, const float* regionMax);
// box: centre and half-sizes.
void CG_LinkEntityToTree(int localClient, int entityNum, const Bounds* box);
void CG_UnlinkEntityFromTree(int localClient, int entityNum);
// Moves the node's entities that lie wholly on one side of its split one level down.
void CG_PushEntityTreeNode(int localClient, uint16_t node, const float* regionMin, const float* regionMax);
