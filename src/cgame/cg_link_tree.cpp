/*
 * Files entities in a two-dimensional tree per local client, covering the world model's horizontal
 * bounds. An insert walks down from node 1, splitting leaves as it reaches them, and stops where
 * the entity's square meets the split line or the leaf cannot split. Each node heads a singly
 * linked list threaded through the entity link records, with 0 meaning none for nodes and links.
 */
#include "cgame/cg_link_tree.h"

#include <cstring>
#include <initializer_list>

#include "bgame/cm_load.h"

namespace {

ClientLinkTree s_linkTrees[CG_MAX_LOCAL_CLIENTS];

ClientLinkTree* Tree(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_linkTrees[localClient] : nullptr;
}

uint16_t AllocNode(ClientLinkTree* t) {
  const uint16_t n = t->freeHead;
  if (n) t->freeHead = t->nodes[n].head;
  return n;
}

// Both children or none: a split that cannot take two nodes keeps the area whole. Forced, an
// area of any size splits.
bool SplitNode(ClientLinkTree* t, uint16_t index, bool force) {
  ClientLinkNode* node = &t->nodes[index];
  const float size[2] = {node->maxs[0] - node->mins[0], node->maxs[1] - node->mins[1]};
  const int axis = size[1] > size[0] ? 1 : 0;
  // Looks at the second free node as well before either is taken, so a failed split changes
  // nothing.
  if ((!force && size[axis] <= CG_LINK_MIN_SPLIT_SIZE) || !t->freeHead || !t->nodes[t->freeHead].head) return false;
  const uint16_t above = AllocNode(t), below = AllocNode(t);
  node->axis = static_cast<uint16_t>(axis);
  node->dist = 0.5f * (node->mins[axis] + node->maxs[axis]);
  for (uint16_t c : {above, below}) {
    // Clearing the node also wipes the free-list index in its head, which would otherwise read as
    // an entity.
    ClientLinkNode* child = &t->nodes[c];
    *child = {};
    memcpy(child->mins, node->mins, sizeof(child->mins));
    memcpy(child->maxs, node->maxs, sizeof(child->maxs));
  }
  t->nodes[above].mins[axis] = node->dist;
  t->nodes[below].maxs[axis] = node->dist;
  node->child[0] = above;
  node->child[1] = below;
  return true;
}

}  // namespace

void CM_ResetClientLinkTree(int localClient) {
  ClientLinkTree* t = Tree(localClient);
  if (!t) return;
  memset(t, 0, sizeof(*t));
  Bounds world{};
  CM_GetInlineModelBounds(0, &world);
  ClientLinkNode* root = &t->nodes[1];
  for (int i = 0; i < 2; i++) {
    root->mins[i] = world.centre[i] - world.half[i];
    root->maxs[i] = world.centre[i] + world.half[i];
  }
  // The free list runs through the head words of the free nodes.
  for (int i = 2; i < CG_LINK_NODE_COUNT; i++) t->nodes[i].head = static_cast<uint16_t>(i + 1 < CG_LINK_NODE_COUNT ? i + 1 : 0);
  t->freeHead = 2;
  // Forced even on a small map, because insertion takes a childless root for a tree not set up.
  SplitNode(t, 1, true);
}

const ClientLinkTree* CG_GetLinkTree(int localClient) { return Tree(localClient); }

void CG_LinkTreeRemove(int localClient, int entityNum) {
  ClientLinkTree* t = Tree(localClient);
  if (!t || entityNum < 0 || entityNum >= CG_LINK_ENTITY_COUNT) return;
  ClientEntityLinkRecord* link = &t->links[entityNum];
  if (!link->node) return;
  // Walks the address of each link, so the first and later entries unlink alike. Stored values are
  // entity number + 1: entity 0 appears as 1.
  uint16_t* ref = &t->nodes[link->node].head;
  while (*ref && *ref != entityNum + 1) ref = &t->links[*ref - 1].next;
  if (*ref) *ref = link->next;
  link->node = 0;
  link->next = 0;
}

void CG_LinkTreeInsert(int localClient, int entityNum, const float* centre, float r) {
  ClientLinkTree* t = Tree(localClient);
  if (!t || entityNum < 0 || entityNum >= CG_LINK_ENTITY_COUNT) return;
  // Must come before relinking, since a record has one next field and can sit in one list only.
  CG_LinkTreeRemove(localClient, entityNum);
  if (!t->nodes[1].child[0]) CM_ResetClientLinkTree(localClient);
  uint16_t index = 1;
  for (;;) {
    ClientLinkNode* node = &t->nodes[index];
    if (!node->child[0] && !SplitNode(t, index, false)) break;
    // With the split at 512, centre 600 and r 50 give a low edge of 550 and go to child 0; r 100
    // spans 500 to 700 and stays here.
    const float lo = centre[node->axis] - r, hi = centre[node->axis] + r;
    if (lo > node->dist) {
      index = node->child[0];
    } else if (hi < node->dist) {
      index = node->child[1];
    } else {
      break;
    }
  }
  ClientEntityLinkRecord* link = &t->links[entityNum];
  link->box = {{centre[0], centre[1], centre[2]}, {r, r, r}};
  link->node = index;
  link->next = t->nodes[index].head;
  t->nodes[index].head = static_cast<uint16_t>(entityNum + 1);
}
