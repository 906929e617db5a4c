/*
 * Files entity boxes in a binary tree over the map's x-y plane and answers box queries from it.
 * Linking walks from the root to the deepest existing node that wholly holds the box, adding
 * contents bits on the way, and creates children only when links can move into them. Unlinking
 * gives empty nodes back to a free list and tightens the masks upwards. Queries use those masks to
 * skip whole branches, so a node's mask must cover every link at or below it. All of it works on
 * one static tree, which must be reset for a map before anything is linked.
 */
#include "collision/cm_area.h"

#include <cmath>
#include <cstring>

#include "collision/cm_load.h"
#include "game/g_records.h"
#include "server/server.h"

namespace {

struct AreaTree {
  AreaNode nodes[CM_AREA_NODE_COUNT];
  EntityLink links[CM_MAX_ENTITY_LINKS];
  LinkAbsBox absBoxes[CM_MAX_ENTITY_LINKS];
  Bounds world;
  // Index 0 stands for "none" throughout, so node 0 is never handed out and a zero here means the
  // pool is empty.
  uint16_t freeHead;
};

AreaTree s_area;

constexpr uint16_t kRoot = 1;

// The 2-D region a node covers.
struct Region {
  float lo[2];
  float hi[2];
};

uint32_t EntityContents(uint32_t entityNum) {
  return g_sv.gentities ? g_sv.gentities[entityNum].contents : 0;
}

const Bounds& EntityBounds(uint32_t entityNum) { return g_sv.gentities[entityNum].absBounds; }

Region WorldRegion() {
  const Bounds& w = s_area.world;
  return {{w.centre[0] - w.half[0], w.centre[1] - w.half[1]},
          {w.centre[0] + w.half[0], w.centre[1] + w.half[1]}};
}

// Areas are split across their longer side while it is longer than the least split size.
bool CM_AreaSplits(const Region& box) {
  // A 1024 by 1024 area splits into halves of 1024 by 512, which split again into 512 by 512;
  // those are not longer than the limit and stay whole.
  const float sizeX = box.hi[0] - box.lo[0];
  const float sizeY = box.hi[1] - box.lo[1];
  return (sizeY >= sizeX ? sizeY : sizeX) > CM_AREA_MIN_SPLIT_SIZE;
}

uint16_t CM_AllocAreaNode(const Region& box) {
  if (s_area.freeHead == 0 || !CM_AreaSplits(box)) return 0;
  const uint16_t axis = box.hi[1] - box.lo[1] >= box.hi[0] - box.lo[0] ? 1 : 0;
  const uint16_t index = s_area.freeHead;
  AreaNode* node = &s_area.nodes[index];
  // A free node's parent field holds the next free index, so it must be read before the node is
  // cleared.
  s_area.freeHead = node->parent;
  *node = AreaNode{};
  node->axis = axis;
  node->dist = (box.lo[axis] + box.hi[axis]) * 0.5f;
  return index;
}

void FreeAreaNode(uint16_t index) {
  AreaNode* node = &s_area.nodes[index];
  *node = AreaNode{};
  node->parent = s_area.freeHead;
  s_area.freeHead = index;
}

// Which child a box belongs to: 0 above, 1 below, -1 straddling (or touching) the split.
int ChildSide(const AreaNode* node, const float* mins, const float* maxs) {
  if (mins[node->axis] > node->dist) return 0;
  if (node->dist > maxs[node->axis]) return 1;
  return -1;
}

Region ChildRegion(const AreaNode* node, Region region, int side) {
  if (side == 0) {
    region.lo[node->axis] = node->dist;
  } else {
    region.hi[node->axis] = node->dist;
  }
  return region;
}

void InsertSorted(uint16_t nodeIndex, uint32_t entityNum) {
  // The walk holds the address of the index to change, so the head and the middle of a list are
  // handled alike. References are entity number + 1: entity 7 is stored as 8, and 0 ends the list.
  uint16_t* at = &s_area.nodes[nodeIndex].head;
  while (*at && *at - 1u < entityNum) at = &s_area.links[*at - 1].next;
  s_area.links[entityNum].next = *at;
  *at = static_cast<uint16_t>(entityNum + 1);
  s_area.links[entityNum].node = nodeIndex;
}

void RemoveFromList(uint16_t nodeIndex, uint32_t entityNum) {
  uint16_t* at = &s_area.nodes[nodeIndex].head;
  while (*at && *at - 1u != entityNum) at = &s_area.links[*at - 1].next;
  if (*at) *at = s_area.links[entityNum].next;
  s_area.links[entityNum].next = 0;
}

// Moves the links of a node that lie wholly on one side into that child, one level down.
void CM_PushLinksDown(uint16_t nodeIndex, const Region& region) {
  const AreaNode* at = &s_area.nodes[nodeIndex];
  // A node whose children are too small to exist keeps every link: no need to look at each.
  if (!at->child[0] && !at->child[1] && !CM_AreaSplits(ChildRegion(at, region, 0)) &&
      !CM_AreaSplits(ChildRegion(at, region, 1))) {
    return;
  }
  uint16_t ref = s_area.nodes[nodeIndex].head;
  while (ref) {
    const uint32_t entityNum = ref - 1u;
    EntityLink* link = &s_area.links[entityNum];
    // Taken before the link moves, since removal and insertion both rewrite its next field.
    ref = link->next;
    AreaNode* node = &s_area.nodes[nodeIndex];
    const int side = ChildSide(node, link->mins, link->maxs);
    if (side < 0) continue;
    uint16_t child = node->child[side];
    if (!child) {
      child = CM_AllocAreaNode(ChildRegion(node, region, side));
      // With no child to be had, because the area is too small or the pool is empty, the link
      // stays here. Queries still find it, as they search the list of each node they visit.
      if (!child) continue;
      s_area.nodes[child].parent = nodeIndex;
      s_area.nodes[nodeIndex].child[side] = child;
    }
    RemoveFromList(nodeIndex, entityNum);
    InsertSorted(child, entityNum);
    // Only the child's masks need the new bits; this node's already cover the link.
    s_area.nodes[child].contents |= EntityContents(entityNum);
    s_area.nodes[child].shapeContents |= link->shapeContents;
  }
}

void StoreLinkBox(EntityLink* link, const float* mins, const float* maxs, uint32_t shapeContents) {
  link->shapeContents = shapeContents;
  link->mins[0] = mins[0];
  link->mins[1] = mins[1];
  link->maxs[0] = maxs[0];
  link->maxs[1] = maxs[1];
}

// Masks of a node from its children and its own links.
void RecomputeMasks(AreaNode* node, uint32_t* contents, uint32_t* shapeContents) {
  *contents = 0;
  *shapeContents = 0;
  for (uint16_t c : node->child) {
    if (!c) continue;
    *contents |= s_area.nodes[c].contents;
    *shapeContents |= s_area.nodes[c].shapeContents;
  }
  for (uint16_t ref = node->head; ref; ref = s_area.links[ref - 1].next) {
    *contents |= EntityContents(ref - 1u);
    *shapeContents |= s_area.links[ref - 1].shapeContents;
  }
}

bool Overlaps(const Bounds& a, const Bounds& b) {
  for (int i = 0; i < 3; ++i) {
    // Boxes that just touch count as overlapping: centres 10 apart with halves of 5 and 5 pass.
    if (std::fabs(a.centre[i] - b.centre[i]) > a.half[i] + b.half[i]) return false;
  }
  return true;
}

struct AreaQuery {
  const Bounds* box;
  uint16_t* list;
  int max;
  int count;
  uint32_t mask;
};

void AreaEntitiesFrom(AreaQuery* q, uint16_t index) {
  while (index) {
    const AreaNode* node = &s_area.nodes[index];
    if (!(node->contents & q->mask)) return;
    for (uint16_t ref = node->head; ref; ref = s_area.links[ref - 1].next) {
      const uint32_t entityNum = ref - 1u;
      // This test also guards the next one: without the entity array the contents read as 0, so
      // the bounds are never fetched through a null pointer.
      if (!(EntityContents(entityNum) & q->mask)) continue;
      if (!Overlaps(EntityBounds(entityNum), *q->box)) continue;
      if (q->count < q->max) q->list[q->count++] = static_cast<uint16_t>(entityNum);
    }
    // With the split at 100, a box centred at 80 with half size 20 gives d = 20 and h = 20, so
    // only the lower child is searched. Touching the split is not enough to need the upper child,
    // whose links lie strictly above it.
    const float d = node->dist - q->box->centre[node->axis];
    const float h = q->box->half[node->axis];
    if (d >= h) {
      if (d <= -h) return;  // a flat box lying exactly on the split
      index = node->child[1];
    } else if (d > -h) {
      // Only a box across the split costs a recursion, for the upper child; the lower one is taken
      // by the loop, which ends at index 0.
      AreaEntitiesFrom(q, node->child[0]);
      index = node->child[1];
    } else {
      index = node->child[0];
    }
  }
}

}  // namespace

// Links go too: a link naming a node of the old tree would corrupt the new one.
void CM_ResetAreaTree() {
  memset(s_area.nodes, 0, sizeof(s_area.nodes));
  memset(s_area.links, 0, sizeof(s_area.links));
  memset(s_area.absBoxes, 0, sizeof(s_area.absBoxes));
  CM_GetInlineModelBounds(0, &s_area.world);
  // Chains nodes 2 to 1023 as the free list; the last keeps parent 0, which ends it. Node 1 is the
  // root and stays outside the pool.
  for (int i = 2; i < CM_AREA_NODE_COUNT - 1; ++i) {
    s_area.nodes[i].parent = static_cast<uint16_t>(i + 1);
  }
  s_area.freeHead = 2;
  AreaNode* root = &s_area.nodes[kRoot];
  root->axis = s_area.world.half[1] >= s_area.world.half[0] ? 1 : 0;
  root->dist = s_area.world.centre[root->axis];
}

void CM_InitAreaTree() { CM_ResetAreaTree(); }

const AreaNode* CM_GetAreaNode(uint32_t node) {
  // An index out of range yields node 0, which stays zeroed.
  return &s_area.nodes[node < CM_AREA_NODE_COUNT ? node : 0];
}

const EntityLink* CM_GetEntityLink(uint32_t entityNum) {
  return &s_area.links[entityNum % CM_MAX_ENTITY_LINKS];
}

const LinkAbsBox* CM_GetEntityLinkAbsBoxes() { return s_area.absBoxes; }

void CM_LinkArea(uint32_t entityNum, const float* mins, const float* maxs, uint32_t shapeContents) {
  if (shapeContents == 0) {
    CM_UnlinkArea(entityNum);
    return;
  }
  LinkAbsBox* abs = &s_area.absBoxes[entityNum];
  // Without the entity array the extent is made infinite, so a test against it cannot rule the
  // entity out.
  if (g_sv.gentities) {
    const Bounds& b = EntityBounds(entityNum);
    for (int i = 0; i < 2; ++i) {
      abs->lo[i] = b.centre[i] - b.half[i];
      abs->hi[i] = b.centre[i] + b.half[i];
    }
  } else {
    *abs = {{-INFINITY, -INFINITY}, {INFINITY, INFINITY}};
  }
  EntityLink* link = &s_area.links[entityNum];
  const uint32_t contents = EntityContents(entityNum);
  // Runs at most twice: a link that can't stay where it is gets unlinked, and the second pass
  // finds it free and inserts it.
  for (;;) {
    Region region = WorldRegion();
    uint16_t index = kRoot;
    uint32_t before = 0, shapeBefore = 0;
    bool straddles = false;
    for (;;) {
      AreaNode* node = &s_area.nodes[index];
      before = node->contents;
      shapeBefore = node->shapeContents;
      node->contents |= contents;
      node->shapeContents |= shapeContents;
      const int side = ChildSide(node, mins, maxs);
      if (side < 0) {
        straddles = true;
        break;
      }
      if (!node->child[side]) break;
      // Nodes don't store their extent, so it is rebuilt on the way down; the push below needs it
      // to size new children.
      region = ChildRegion(node, region, side);
      index = node->child[side];
    }
    // Masks that stay exact when this link alone changes in place.
    const bool masksHold = !(before & ~contents) && !(shapeBefore & ~shapeContents);
    if (link->node == index && masksHold) {
      StoreLinkBox(link, mins, maxs, shapeContents);
      if (!straddles) CM_PushLinksDown(index, region);
      return;
    }
    if (!link->node) {
      InsertSorted(index, entityNum);
      StoreLinkBox(link, mins, maxs, shapeContents);
      CM_PushLinksDown(index, region);
      return;
    }
    CM_UnlinkArea(entityNum);
  }
}

void CM_UnlinkArea(uint32_t entityNum) {
  EntityLink* link = &s_area.links[entityNum];
  link->shapeContents = 0;
  link->mins[0] = link->mins[1] = link->maxs[0] = link->maxs[1] = 0.0f;
  uint16_t index = link->node;
  // An entity that isn't linked stops here, with only its stored box and shape contents zeroed.
  if (!index) return;
  link->node = 0;
  RemoveFromList(index, entityNum);
  for (;;) {
    AreaNode* node = &s_area.nodes[index];
    if (node->head || node->child[0] || node->child[1]) break;
    node->contents = 0;
    node->shapeContents = 0;
    // Read before the node is freed, because freeing reuses the field for the free list. The root
    // has parent 0 and so is never freed.
    const uint16_t parent = node->parent;
    if (!parent) break;
    AreaNode* up = &s_area.nodes[parent];
    for (uint16_t& c : up->child) {
      if (c == index) c = 0;
    }
    FreeAreaNode(index);
    index = parent;
  }
  while (index) {
    AreaNode* node = &s_area.nodes[index];
    uint32_t contents, shapeContents;
    RecomputeMasks(node, &contents, &shapeContents);
    // An unchanged node ends the climb: its ancestors only combine its masks with others, so
    // theirs can't change either.
    if (contents == node->contents && shapeContents == node->shapeContents) break;
    node->contents = contents;
    node->shapeContents = shapeContents;
    index = node->parent;
  }
}

int CM_AreaEntities(const Bounds* box, uint16_t* list, int max, uint32_t contentMask) {
  AreaQuery q = {box, list, max, 0, contentMask};
  AreaEntitiesFrom(&q, kRoot);
  return q.count;
}
