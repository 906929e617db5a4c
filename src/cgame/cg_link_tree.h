#pragma once
// The client link tree: per local client a two-dimensional tree of areas over the world into
// which the client game links every entity with collision, so that its traces and box queries
// visit only nearby entities. Areas split lazily, on the longer horizontal side, while nodes are
// free. Main thread writes; the queued trace jobs read it while the main thread waits for them.

#include <cstdint>

#include "bgame/cm_trace.h"
#include "cgame/cg_active_frame.h"

constexpr int CG_LINK_NODE_COUNT = 1024;
constexpr int CG_LINK_ENTITY_COUNT = 2048;
// Areas no longer than this on their longer side are not split.
constexpr float CG_LINK_MIN_SPLIT_SIZE = 512.0f;

struct ClientLinkNode {
  float dist;
  uint16_t axis;      // 0 x, 1 y
  uint16_t child[2];  // 0: wholly above dist, 1: wholly below; 0 none (a leaf)
  uint16_t head;      // first linked entity + 1; 0 empty
  float mins[2];
  float maxs[2];
};

struct ClientEntityLinkRecord {
  uint16_t node;  // 0 unlinked
  uint16_t next;  // next entity in the node + 1
  Bounds box;     // origin and one half extent on all three axes
};

struct ClientLinkTree {
  ClientLinkNode nodes[CG_LINK_NODE_COUNT];  // node 0 unused, 1 the root
  uint16_t freeHead;
  ClientEntityLinkRecord links[CG_LINK_ENTITY_COUNT];
};

// Clears the tree: the root takes the world's bounds and is split once; the other nodes go free.
void CM_ResetClientLinkTree(int localClient);
const ClientLinkTree* CG_GetLinkTree(int localClient);
// Links the entity with a cube of half extent r around the centre, unlinking it first.
void CG_LinkTreeInsert(int localClient, int entityNum, const float* centre, float r);
void CG_LinkTreeRemove(int localClient, int entityNum);
