/*
 * Linking walks an entity's box down from the root to the deepest existing node that can hold it,
 * threads the entity into that node's list, then pushes the list one level down, which is where
 * new nodes come from. Unlinking takes the entity out and gives emptied nodes back, climbing
 * towards the root. Nodes come from a fixed pool per local client, and lists and children are
 * indices with 0 as none. A reset has to come before the first link, since it gives the root its
 * split and builds the free list.
 */
#include "cgame/entities/cg_entity_tree.h"

#include <cstring>

#include "cgame/cg_active_frame.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"

namespace {

// A node stores only its split, not its region, so the world box is kept here for Descend to
// rebuild regions from.
struct EntityTreeState {
  float worldCentre[3];
  float worldHalf[3];
  // First free node, 0 when the pool is used up; the chain runs on through the parent fields.
  uint16_t freeHead;
};

struct EntityTreeGlobals {
  EntityTreeState trees[CG_MAX_LOCAL_CLIENTS];
  EntityTreeNode nodes[CG_MAX_LOCAL_CLIENTS][CG_ENTITY_TREE_NODES];
  EntityTreeLink links[CG_MAX_LOCAL_CLIENTS][CG_ENTITY_TREE_ENTITIES];
  int localClient;
};

EntityTreeGlobals s_tree;

bool ValidClient(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

bool ValidEntity(int entityNum) { return entityNum >= 0 && entityNum < CG_ENTITY_TREE_ENTITIES; }

// 1 greater side, -1 lesser side, 0 touching or straddling the split.
int SideOf(const EntityTreeNode& node, const float* mins, const float* maxs) {
  if (mins[node.axis] > node.split) return 1;
  if (maxs[node.axis] < node.split) return -1;
  return 0;
}

// The region of one side of a node.
void ChildRegion(const EntityTreeNode& node, int side, float* mins, float* maxs) {
  if (side > 0) {
    mins[node.axis] = node.split;
  } else {
    maxs[node.axis] = node.split;
  }
}

// The entity must not be in a list already, since its next and node fields are overwritten.
void InsertSorted(EntityTreeNode* nodes, EntityTreeLink* links, uint16_t nodeIndex, int entityNum) {
  // ref points at the slot that names an entity, so the head and the middle of a list need no
  // separate cases. With entities 3 and 9 listed (stored as 4 and 10), inserting 5 stops at the
  // slot holding 10, moves that 10 into entity 5's next and writes 6 in its place.
  uint16_t* ref = &nodes[nodeIndex].head;
  while (*ref && *ref - 1 < entityNum) ref = &links[*ref - 1].next;
  links[entityNum].next = *ref;
  *ref = static_cast<uint16_t>(entityNum + 1);
  links[entityNum].node = nodeIndex;
}

// The node the box belongs in, and that node's region.
uint16_t Descend(int localClient, const float* mins, const float* maxs, float* regionMin, float* regionMax) {
  const EntityTreeState& t = s_tree.trees[localClient];
  const EntityTreeNode* nodes = s_tree.nodes[localClient];
  for (int i = 0; i < 2; i++) {
    regionMin[i] = t.worldCentre[i] - t.worldHalf[i];
    regionMax[i] = t.worldCentre[i] + t.worldHalf[i];
  }
  uint16_t index = CG_ENTITY_TREE_ROOT;
  for (;;) {
    const EntityTreeNode& node = nodes[index];
    const int side = SideOf(node, mins, maxs);
    // 0 stands both for a box that touches the split and for a side with no child yet; either way
    // the walk ends here.
    const uint16_t child = side > 0 ? node.childGreater : side < 0 ? node.childLesser : 0;
    if (!child) return index;
    ChildRegion(node, side, regionMin, regionMax);
    index = child;
  }
}

}  // namespace

void CG_SetEntityTreeLocalClient(int localClient) { s_tree.localClient = localClient; }

int CG_GetEntityTreeLocalClient() { return s_tree.localClient; }

void CG_GetEntityTreeArrays(const EntityTreeNode** nodes, const EntityTreeLink** links) {
  *nodes = &s_tree.nodes[0][0];
  *links = &s_tree.links[0][0];
}

const EntityTreeLink* CG_GetEntityLink(int localClient, int entityNum) {
  return ValidClient(localClient) && ValidEntity(entityNum) ? &s_tree.links[localClient][entityNum] : nullptr;
}

// The node may be a free one, whose parent field is then a free-list link.
const EntityTreeNode* CG_GetEntityTreeNode(int localClient, int nodeIndex) {
  return ValidClient(localClient) && nodeIndex > 0 && nodeIndex < CG_ENTITY_TREE_NODES
             ? &s_tree.nodes[localClient][nodeIndex]
             : nullptr;
}

// Links are wiped without unlinking, so every entity has to be linked again afterwards.
void CG_ResetEntityTree(int localClient, const Bounds* world) {
  if (!ValidClient(localClient)) return;
  EntityTreeState& t = s_tree.trees[localClient];
  EntityTreeNode* nodes = s_tree.nodes[localClient];
  memset(nodes, 0, sizeof(s_tree.nodes[localClient]));
  memset(s_tree.links[localClient], 0, sizeof(s_tree.links[localClient]));
  memcpy(t.worldCentre, world->centre, sizeof(t.worldCentre));
  memcpy(t.worldHalf, world->half, sizeof(t.worldHalf));
  // The root splits the world across its longer side whatever its size.
  EntityTreeNode& root = nodes[CG_ENTITY_TREE_ROOT];
  root.axis = world->half[1] >= world->half[0] ? 1 : 0;
  root.split = world->centre[root.axis];
  // Chains nodes 2, 3 and so on up to 1023, whose 0 ends the list.
  for (int i = 2; i < CG_ENTITY_TREE_NODES; i++) {
    nodes[i].parent = static_cast<uint16_t>(i + 1 < CG_ENTITY_TREE_NODES ? i + 1 : 0);
  }
  t.freeHead = 2;
}

void CG_InitEntitySectorTree(int localClient) {
  Bounds world{};
  CM_GetInlineModelBounds(0, &world);
  CG_ResetEntityTree(localClient, &world);
}

// The new node knows its parent, but the parent does not know it yet: the caller must store the
// returned index in the child slot.
uint16_t CG_AllocEntitySector(int localClient, uint16_t parent, const float* regionMin, const float* regionMax) {
  if (!ValidClient(localClient)) return 0;
  EntityTreeState& t = s_tree.trees[localClient];
  if (!t.freeHead) return 0;
  const float extent[2] = {regionMax[0] - regionMin[0], regionMax[1] - regionMin[1]};
  const uint16_t axis = extent[1] >= extent[0] ? 1 : 0;
  // A 1024 by 600 region splits on x; its 512 by 600 half still splits on y, and the 512 by 300
  // quarter gets no node because 512 is not above the limit.
  if (extent[axis] <= CG_ENTITY_TREE_MIN_SPLIT) return 0;
  const uint16_t index = t.freeHead;
  EntityTreeNode& node = s_tree.nodes[localClient][index];
  // The free-list link must be read before the node is cleared below.
  t.freeHead = node.parent;
  node = {};
  node.axis = axis;
  node.split = 0.5f * (regionMin[axis] + regionMax[axis]);
  node.parent = parent;
  return index;
}

// The region must be the node's own, as a new child takes its split from the middle of its half.
// Entities moved into a child are not pushed further in this call.
void CG_PushEntityTreeNode(int localClient, uint16_t nodeIndex, const float* regionMin, const float* regionMax) {
  if (!ValidClient(localClient) || nodeIndex == 0 || nodeIndex >= CG_ENTITY_TREE_NODES) return;
  EntityTreeNode* nodes = s_tree.nodes[localClient];
  EntityTreeLink* links = s_tree.links[localClient];
  uint16_t* ref = &nodes[nodeIndex].head;
  while (*ref) {
    const int entityNum = *ref - 1;
    EntityTreeLink& link = links[entityNum];
    const int side = SideOf(nodes[nodeIndex], link.mins, link.maxs);
    uint16_t* child = side > 0 ? &nodes[nodeIndex].childGreater : &nodes[nodeIndex].childLesser;
    if (side != 0 && !*child) {
      float mins[2] = {regionMin[0], regionMin[1]}, maxs[2] = {regionMax[0], regionMax[1]};
      ChildRegion(nodes[nodeIndex], side, mins, maxs);
      *child = CG_AllocEntitySector(localClient, nodeIndex, mins, maxs);
    }
    if (side == 0 || !*child) {
      ref = &link.next;
      continue;
    }
    *ref = link.next;
    // link.next had to be read first, because this call overwrites it. ref stays put, as its slot
    // already names the following entity.
    InsertSorted(nodes, links, *child, entityNum);
  }
}

void CG_UnlinkEntityFromTree(int localClient, int entityNum) {
  if (!ValidClient(localClient) || !ValidEntity(entityNum)) return;
  EntityTreeState& t = s_tree.trees[localClient];
  EntityTreeNode* nodes = s_tree.nodes[localClient];
  EntityTreeLink& link = s_tree.links[localClient][entityNum];
  if (!link.node) return;
  uint16_t index = link.node;
  uint16_t* ref = &nodes[index].head;
  while (*ref && *ref != entityNum + 1) ref = &s_tree.links[localClient][*ref - 1].next;
  if (*ref) *ref = link.next;
  link.node = 0;
  link.next = 0;
  // Frees a chain of nodes left with no entities and no children. If the last entity leaves node 5
  // under node 3 under the root, 5 goes, then 3, and the loop stops at the root, whose parent is
  // 0.
  while (!nodes[index].head && !nodes[index].childGreater && !nodes[index].childLesser && nodes[index].parent) {
    EntityTreeNode& parent = nodes[nodes[index].parent];
    if (parent.childGreater == index) parent.childGreater = 0;
    if (parent.childLesser == index) parent.childLesser = 0;
    const uint16_t up = nodes[index].parent;
    nodes[index] = {};
    nodes[index].parent = t.freeHead;
    t.freeHead = index;
    index = up;
  }
}

void CG_LinkEntityToTree(int localClient, int entityNum, const Bounds* box) {
  if (!ValidClient(localClient) || !ValidEntity(entityNum)) return;
  EntityTreeLink& link = s_tree.links[localClient][entityNum];
  const float mins[2] = {box->centre[0] - box->half[0], box->centre[1] - box->half[1]};
  const float maxs[2] = {box->centre[0] + box->half[0], box->centre[1] + box->half[1]};
  // An entity that has not moved in x-y costs only this comparison. The node test comes first
  // because an unlinked entity keeps its old bounds.
  if (link.node && link.mins[0] == mins[0] && link.mins[1] == mins[1] && link.maxs[0] == maxs[0] &&
      link.maxs[1] == maxs[1]) {
    return;
  }
  float regionMin[2], regionMax[2];
  uint16_t index = Descend(localClient, mins, maxs, regionMin, regionMax);
  if (link.node && link.node != index) {
    // Unlinking may prune the nodes the walk passed through: walk again.
    CG_UnlinkEntityFromTree(localClient, entityNum);
    index = Descend(localClient, mins, maxs, regionMin, regionMax);
  }
  // The bounds must be stored before the push, which sorts entities by them.
  memcpy(link.mins, mins, sizeof(mins));
  memcpy(link.maxs, maxs, sizeof(maxs));
  // An entity whose node is unchanged keeps its place in the list; the push may still move it down
  // now that its box is new.
  if (!link.node) InsertSorted(s_tree.nodes[localClient], s_tree.links[localClient], index, entityNum);
  CG_PushEntityTreeNode(localClient, index, regionMin, regionMax);
}
