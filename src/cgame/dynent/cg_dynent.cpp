/*
 * Places the level's dynamic entities, keeps them findable and moves them each frame.
 * DynEnt_InitForLevel builds an empty sector tree per list and then resets each entity to its rest
 * pose. Whatever changes a pose afterwards (a physics body, a hinge, a followed entity or
 * DynEnt_SetPose) ends in a relink, which computes the world box, files the entity in the tree and
 * passes the box to the renderer. The queries walk that tree, using the contents bits gathered in
 * each sector to skip branches. The entity records belong to the collision map; only the trees are
 * held here.
 */
#include "cgame/dynent/cg_dynent.h"

#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_globals.h"
#include "cgame/dynent/cg_dynent_local.h"
#include "cgame/dynent/cg_hinge.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/math/math_bounds.h"
#include "core/math/math_quat.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "render/frontend/r_dyn_brush.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// Indexed by DynEntKindNumber, so the rows must keep that enum's order. The flags after the name
// are valid, blocksWorldTraces, physics, takesDamage and onDemand.
const DynEntKind kKinds[DYNENT_KIND_COUNT] = {
    {"invalid", false, false, false, false, false},
    {"clutter", true, false, true, false, false},
    {"destruct", true, false, true, true, false},
    {"hinge", true, false, true, false, false},
    {"scriptableinst", true, false, false, true, false},
    {"scriptablephys", true, false, true, false, true},
    {"linked", true, false, false, false, false},
    {"linked_noshadow", true, false, false, false, false},
};

// Compared with a squared distance, so it stands for a move of 0.01 units.
constexpr float DYNENT_MOVE_EPSILON_SQ = 0.0001f;
// Compared with the sum of the squared differences of the four quaternion components, not with an
// angle.
constexpr float DYNENT_LINK_QUAT_EPSILON = 0.010000001f;

struct DynEntGlobals {
  DynEntSectorTree trees[DYNENT_LIST_COUNT];
};

// The sectors hold only the heads of the entity lists; the next links sit in the collision map's
// records. Both sides must change together, or a walk follows links of another sector.
DynEntGlobals s_dynEnt;

const CollisionDynEntLists* Lists() { return CM_GetDynEntLists(); }

uint16_t Count(int list) {
  const CollisionDynEntLists* l = Lists();
  return l ? l->count[list] : 0;
}

float DistSq3(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// World centre and half extents of a local box turned by q and placed at origin.
void TransformBox(const float* quat, const float* origin, const float* centre, const float* half, float* outCentre,
                  float* outHalf) {
  Mat33 r;
  Quat_ToAxis(quat, r);
  Math_TransformBox(r, origin, centre, half, outCentre, outHalf);
}

// The local box placed by the pose, linked by its horizontal extent and handed to the renderer.
void LinkPlaced(int list, uint16_t index, const DynEntityPose& pose, const float* localCentre, const float* localHalf) {
  // The tree is two-dimensional, so only x and y of the world box go into it, while the renderer
  // gets the full box.
  float centre[3], half[3];
  TransformBox(pose.quat, pose.origin, localCentre, localHalf, centre, half);
  const float mins[2] = {centre[0] - half[0], centre[1] - half[1]};
  const float maxs[2] = {centre[0] + half[0], centre[1] + half[1]};
  DynEnt_Link(list, index, mins, maxs);
  R_LinkDynItem(index, list, centre, half);
}

// Read from the client record and not from the definition, because DynEnt_SetModel can change an
// entity's contents during the level.
uint32_t EntityContents(int list, uint16_t index) { return Lists()->clients[list][index].contents; }

DynEntitySectorLink& LinkOf(int list, uint16_t index) { return Lists()->links[list][index]; }

// Inserts into the sector's entity list, keeping it in ascending index order.
void InsertSorted(int list, DynEntSector& sector, uint16_t index) {
  // Links hold index + 1, with 0 as the end. Inserting 4 between 2 and 5 passes the stored 3,
  // stops at the stored 6, takes 6 as its own next and writes 5 into the link of entity 2. The
  // pointer to the link makes the head no special case. The entity must not be in the list
  // already, or its next would point to itself.
  uint16_t* at = &sector.firstEntity;
  while (*at && *at - 1 < index) at = &LinkOf(list, static_cast<uint16_t>(*at - 1)).next;
  LinkOf(list, index).next = *at;
  *at = static_cast<uint16_t>(index + 1);
}

void RemoveFromSector(int list, DynEntSector& sector, uint16_t index) {
  uint16_t* at = &sector.firstEntity;
  while (*at && *at - 1 != index) at = &LinkOf(list, static_cast<uint16_t>(*at - 1)).next;
  // An entity that is not in this list leaves the list unchanged, but its own next link is cleared
  // all the same.
  if (*at) *at = LinkOf(list, index).next;
  LinkOf(list, index).next = 0;
}

uint32_t OwnContents(int list, const DynEntSector& sector) {
  uint32_t c = 0;
  for (uint16_t e = sector.firstEntity; e; e = LinkOf(list, static_cast<uint16_t>(e - 1)).next) {
    c |= EntityContents(list, static_cast<uint16_t>(e - 1));
  }
  return c;
}

// Collects entities whose pose origin, not box, lies closer to the centre than the radius. The
// cylinder form ignores height altogether. Results come in the order the sectors are visited,
// ascending only within one sector.
template <bool Cylinder>
int Query(int list, const float* centre, float radius, uint32_t mask, int maxCount, uint16_t* out) {
  if (!Lists() || maxCount <= 0) return 0;
  const DynEntSectorTree& tree = s_dynEnt.trees[list];
  const CollisionDynEntLists* l = Lists();
  const float r2 = radius * radius;
  int found = 0;
  // Recursion on child 0, a loop on child 1; the depth is bounded by the 1024 sectors.
  auto visit = [&](auto&& self, uint16_t s) -> bool {
    while (s) {
      const DynEntSector& sector = tree.sectors[s];
      // A sector's contents cover everything below it, so one failed test skips the whole branch.
      // Returning true lets the rest of the search go on.
      if (!(sector.contents & mask)) return true;
      for (uint16_t e = sector.firstEntity; e; e = l->links[list][e - 1].next) {
        const uint16_t i = static_cast<uint16_t>(e - 1);
        const DynEntityClient& c = l->clients[list][i];
        if (!(c.flags & DYNENT_CLIENT_PRESENT) || !(c.contents & mask)) continue;
        const float* o = l->poses[list][i].origin;
        const float dx = o[0] - centre[0], dy = o[1] - centre[1], dz = Cylinder ? 0.0f : o[2] - centre[2];
        if (dx * dx + dy * dy + dz * dz >= r2) continue;
        out[found++] = i;
        // False passes up through every recursion level and ends the search, so no more than
        // maxCount indices are written.
        if (found >= maxCount) return false;
      }
      // Child 0 lies above the split. With the split at 100 and radius 50, a centre at 40 gives d
      // = 60 and only child 1 is entered; a centre at 70 gives d = 30 and both children are
      // visited.
      const float d = sector.distance - centre[sector.axis];
      if (d >= radius) {
        s = sector.child[1];
      } else if (d <= -radius) {
        s = sector.child[0];
      } else {
        if (!self(self, sector.child[0])) return false;
        s = sector.child[1];
      }
    }
    return true;
  };
  // Sector 1 is the root; 0 means no sector.
  visit(visit, 1);
  return found;
}

bool InCurrentSnapshot(int localClient, int number) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const ClientGameSnapshot* snap = cgs ? cgs->currentSnapshot : nullptr;
  if (!snap) return false;
  // Limited by the array's capacity as well as by the snapshot's own count.
  for (int i = 0; i < snap->numEntities && i < CG_MAX_SNAPSHOT_ENTITIES; i++) {
    if (snap->entities[i].number == number) return true;
  }
  return false;
}

void RelinkList(int list, uint16_t index) {
  if (list == DYNENT_LIST_MODEL) {
    DynEnt_RelinkModel(index);
  } else {
    DynEnt_RelinkBrush(index);
  }
}

// Takes the entity out of both places LinkPlaced put it, the sector tree and the renderer, so a
// later relink starts clean in both.
void UnlinkEverywhere(int list, uint16_t index) {
  DynEnt_Unlink(list, index);
  R_UnlinkDynItem(index, list);
}

void InitEntity(int list, uint16_t index) {
  const CollisionDynEntLists* l = Lists();
  const DynEntityDef& def = l->defs[list][index];
  DynEntityPose& pose = l->poses[list][index];
  DynEntityClient& client = l->clients[list][index];
  DynEntitySectorLink& link = l->links[list][index];
  std::memcpy(pose.quat, def.restQuat, sizeof(pose.quat));
  std::memcpy(pose.origin, def.restOrigin, sizeof(pose.origin));
  client.body = 0;
  client.flags = 0;
  client.hinge = nullptr;
  client.health = def.health;
  client.model = def.model;
  // Contents must be set before RelinkList below, because linking adds them to each sector on the
  // way down.
  client.contents = def.contents;
  // The link is simply zeroed rather than unlinked, which is correct only because
  // DynEnt_InitSectorTree has just emptied this list's tree.
  link.sector = 0;
  link.next = 0;
  const DynEntKind* kind = DynEnt_GetKindInfo(def.kind);
  // Kinds created on demand stop here with no flags and no link. Without DYNENT_CLIENT_PRESENT the
  // queries pass over them.
  if (kind->onDemand) return;
  client.flags |= DYNENT_CLIENT_IMPACT_DAMAGE;
  if (kind->valid) client.flags |= DYNENT_CLIENT_PRESENT;
  const bool linkedKind = def.kind == DYNENT_KIND_LINKED || def.kind == DYNENT_KIND_LINKED_NOSHADOW;
  // DynEnt_UpdateLinked reads def.link without a test, so the flag that leads to it is set only
  // when the definition has one.
  if (linkedKind && def.link) client.flags |= DYNENT_CLIENT_FOLLOWS;
  if (def.kind == DYNENT_KIND_LINKED_NOSHADOW ||
      (def.kind == DYNENT_KIND_SCRIPTABLE_INST && !Scriptable_CastsShadow(0, def.scriptableIndex))) {
    client.flags |= DYNENT_CLIENT_NO_SHADOW;
  }
  RelinkList(list, index);
  if (def.kind == DYNENT_KIND_SCRIPTABLE_INST) CG_BindScriptableDynEnt(index, def.scriptableIndex);
}

void UpdateBody(int list, uint16_t index, const float* wakeCentre, float wakeRadius) {
  const CollisionDynEntLists* l = Lists();
  DynEntityPose& pose = l->poses[list][index];
  DynEntityClient& client = l->clients[list][index];
  float position[3];
  // The rotation goes straight into the pose, but the position is kept apart, so that it can be
  // compared with the old origin below.
  Phys_ObjGetInterpolatedPose(PHYS_WORLD_CLIENT_OBJECTS, Handle(client.body), position, pose.quat);
  if (Phys_ObjIsAsleep(PHYS_WORLD_CLIENT_OBJECTS, Handle(client.body))) {
    // A sleeping body beyond the wake radius is given up and the entity keeps its last pose. A
    // sleeping body inside the radius stays and goes on to the move test.
    if (DistSq3(position, wakeCentre) > wakeRadius * wakeRadius) {
      Phys_ObjDestroy(PHYS_WORLD_CLIENT_OBJECTS, Handle(client.body));
      client.body = 0;
      return;
    }
  } else if (client.flags & DYNENT_CLIENT_IMPACT_DAMAGE) {
    // Rounds to the nearest whole number: 0.6 gives 1, while 0.4 gives 0 and stays in impactDamage
    // for later frames.
    const int amount = static_cast<int>(client.impactDamage + 0.5f);
    if (amount) {
      const float zero[3] = {};
      DynEnt_Damage(0, index, DYNENT_WORLD_ENTITY, list, pose.origin, zero, amount, MOD_IMPACT);
      client.impactDamage = 0.0f;
      // The damage may have taken the entity out of the world, and then it must not be linked
      // again below.
      if (!(client.flags & DYNENT_CLIENT_PRESENT)) return;
    }
  }
  // Smaller moves leave pose.origin as it was, so slow drift adds up against the old origin until
  // it passes the limit and causes a relink.
  if (DistSq3(position, pose.origin) >= DYNENT_MOVE_EPSILON_SQ) {
    std::memcpy(pose.origin, position, sizeof(pose.origin));
    RelinkList(list, index);
  }
}

}  // namespace

// DynEnt_RunFrame reads both wake settings by hash on every frame, so a changed value takes effect
// on the next one.
void DynEnt_RegisterDvars() {
  Dvar_RegisterBool(DYNENT_DVAR_ENABLE, "dynentEnable", true, 1);
  Dvar_RegisterFloat(DYNENT_DVAR_WAKE_RADIUS, "dynentWakeRadius", 30.0f, 0.0f, 3.4028235e38f, 64);
  Dvar_RegisterFloat(DYNENT_DVAR_WAKE_HEIGHT_OFFSET, "dynentWakeHeightOffset", 0.0f, 0.0f, 3.4028235e38f, 64);
}

// A kind out of range gets row 0, so the result is never null and callers use it without a test.
const DynEntKind* DynEnt_GetKindInfo(uint32_t kind) { return &kKinds[kind < DYNENT_KIND_COUNT ? kind : 0]; }

// An unknown list counts as empty. The record accessors below rely on this: for a bad list no
// index is below the count, so they return null.
int DynEnt_GetCount(int list) { return list >= 0 && list < DYNENT_LIST_COUNT ? Count(list) : 0; }

const DynEntityDef* DynEnt_GetDef(int list, uint16_t index) {
  return index < DynEnt_GetCount(list) ? &Lists()->defs[list][index] : nullptr;
}

DynEntityPose* DynEnt_GetPose(int list, uint16_t index) {
  return index < DynEnt_GetCount(list) ? &Lists()->poses[list][index] : nullptr;
}

DynEntityClient* DynEnt_GetClient(int list, uint16_t index) {
  return index < DynEnt_GetCount(list) ? &Lists()->clients[list][index] : nullptr;
}

const DynEntitySectorLink* DynEnt_GetLink(int list, uint16_t index) {
  return index < DynEnt_GetCount(list) ? &Lists()->links[list][index] : nullptr;
}

const DynEntSector* DynEnt_GetSector(int list, uint16_t sector) {
  // Sector 0 means none and gives null; the list number is not checked.
  return sector && sector < DYNENT_SECTOR_COUNT ? &s_dynEnt.trees[list].sectors[sector] : nullptr;
}

const DynEntSectorTree* DynEnt_GetSectorTree(int list) { return &s_dynEnt.trees[list]; }

void DynEnt_InitSectorTree(int list) {
  DynEntSectorTree& tree = s_dynEnt.trees[list];
  std::memset(&tree, 0, sizeof(tree));
  Bounds world{};
  CM_GetInlineModelBounds(0, &world);
  std::memcpy(tree.centre, world.centre, sizeof(tree.centre));
  std::memcpy(tree.half, world.half, sizeof(tree.half));
  tree.freeHead = 2;
  // Free sectors are chained through parent: 2 leads to 3 and so on up to 1023, whose parent is
  // still 0 from the memset and ends the chain. Sector 1 is the root and never enters the chain.
  for (uint16_t s = 2; s < DYNENT_SECTOR_COUNT - 1; s++) tree.sectors[s].parent = static_cast<uint16_t>(s + 1);
  DynEntSector& root = tree.sectors[1];
  // The root splits the world's longer horizontal side at its centre; equal sides split along y.
  root.axis = tree.half[1] >= tree.half[0] ? 1 : 0;
  root.distance = tree.centre[root.axis];
}

// Takes a sector from the free chain and sets its split from the given box. It returns 0 both when
// the chain is empty and when the box is too small to split. The caller must set the new sector's
// parent and hook it into the parent's child slot. A box of 1000 by 600 that starts at 0 is split
// along x at 500.
uint16_t DynEnt_AllocSector(int list, const float* mins2, const float* maxs2) {
  DynEntSectorTree& tree = s_dynEnt.trees[list];
  if (!tree.freeHead) return 0;
  const float dx = maxs2[0] - mins2[0], dy = maxs2[1] - mins2[1];
  const uint16_t axis = dy >= dx ? 1 : 0;
  if ((axis ? dy : dx) <= DYNENT_SECTOR_MIN_SPLIT) return 0;
  const uint16_t s = tree.freeHead;
  DynEntSector& sector = tree.sectors[s];
  // The next free sector is stored in parent, so it must be read before the memset wipes it.
  tree.freeHead = sector.parent;
  std::memset(&sector, 0, sizeof(sector));
  sector.axis = axis;
  sector.distance = (mins2[axis] + maxs2[axis]) * 0.5f;
  return s;
}

// Moves the entities of sector s that lie wholly on one side of its split into the child on that
// side, creating the child when it is first needed. It goes one level down and does not sort the
// children in turn.
void DynEnt_SortSector(int list, uint16_t s, const float* mins2, const float* maxs2) {
  DynEntSectorTree& tree = s_dynEnt.trees[list];
  uint16_t* at = &tree.sectors[s].firstEntity;
  while (*at) {
    const uint16_t index = static_cast<uint16_t>(*at - 1);
    DynEntitySectorLink& link = LinkOf(list, index);
    DynEntSector& sector = tree.sectors[s];
    // A box that touches the split stays in s. With the split at 100, 101 to 140 goes to child 0,
    // 60 to 99 goes to child 1, and 100 to 140 stays.
    int side = -1;
    if (link.mins[sector.axis] > sector.distance) side = 0;
    if (link.maxs[sector.axis] < sector.distance) side = 1;
    if (side < 0) {
      at = &link.next;
      continue;
    }
    if (!sector.child[side]) {
      const uint16_t child = DynEnt_AllocSector(list, mins2, maxs2);
      // When no child can be made, the entity simply stays in s, where the queries still find it.
      if (!child) {
        at = &link.next;
        continue;
      }
      tree.sectors[s].child[side] = child;
      tree.sectors[child].parent = s;
    }
    // The entity leaves this list before InsertSorted, which overwrites its next link. The cursor
    // does not move, since it already points at the following entity.
    const uint16_t child = tree.sectors[s].child[side];
    *at = link.next;
    link.next = 0;
    InsertSorted(list, tree.sectors[child], index);
    link.sector = child;
    tree.sectors[child].parent = s;
    tree.sectors[child].contents |= EntityContents(list, index);
  }
}

void DynEnt_Link(int list, uint16_t index, const float* mins2, const float* maxs2) {
  const CollisionDynEntLists* l = Lists();
  if (!l || index >= l->count[list]) return;
  const DynEntityDef& def = l->defs[list][index];
  DynEntityClient& client = l->clients[list][index];
  DynEntitySectorLink& link = l->links[list][index];
  // Linked kinds without contents stay out of the tree. LinkPlaced still hands their box to the
  // renderer.
  if (!client.contents && (def.kind == DYNENT_KIND_LINKED || def.kind == DYNENT_KIND_LINKED_NOSHADOW)) return;
  DynEntSectorTree& tree = s_dynEnt.trees[list];
  // Runs at most twice: an entity filed in another sector is unlinked first, and the second pass
  // then finds it without a sector and inserts it.
  for (;;) {
    float nodeMins[2] = {tree.centre[0] - tree.half[0], tree.centre[1] - tree.half[1]};
    float nodeMaxs[2] = {tree.centre[0] + tree.half[0], tree.centre[1] + tree.half[1]};
    uint16_t s = 1;
    bool straddles = false;
    for (;;) {
      DynEntSector& sector = tree.sectors[s];
      // The bits are added on the way down, so every sector above the entity covers it. They are
      // only added here; DynEnt_Unlink is what takes old bits away.
      sector.contents |= client.contents;
      const float d = sector.distance;
      int side = -1;
      if (mins2[sector.axis] > d) side = 0;
      else if (maxs2[sector.axis] < d) side = 1;
      if (side < 0) {
        straddles = true;
        break;
      }
      if (!sector.child[side]) break;
      if (side == 0) {
        nodeMins[sector.axis] = d;
      } else {
        nodeMaxs[sector.axis] = d;
      }
      s = sector.child[side];
    }
    // Still across the same split: the entity is already in the right list, and only its stored
    // bounds need to follow.
    if (straddles && link.sector == s) {
      std::memcpy(link.mins, mins2, sizeof(link.mins));
      std::memcpy(link.maxs, maxs2, sizeof(link.maxs));
      return;
    }
    if (link.sector && link.sector != s) {
      // Unlinking can free sectors on the path just walked and recomputes their contents, so the
      // descent has to start again from the root.
      DynEnt_Unlink(list, index);
      continue;
    }
    if (!link.sector) {
      InsertSorted(list, tree.sectors[s], index);
      link.sector = s;
    }
    // The bounds must be stored before DynEnt_SortSector, which reads them to choose a side for
    // this entity as well.
    std::memcpy(link.mins, mins2, sizeof(link.mins));
    std::memcpy(link.maxs, maxs2, sizeof(link.maxs));
    DynEnt_SortSector(list, s, nodeMins, nodeMaxs);
    client.flags |= DYNENT_CLIENT_LINKED;
    return;
  }
}

// Takes the entity out of its sector, returns sectors left empty to the free chain, and then
// corrects the contents of the sectors that remain above. An entity without a sector is left
// alone, so repeated calls do no harm.
void DynEnt_Unlink(int list, uint16_t index) {
  const CollisionDynEntLists* l = Lists();
  if (!l || index >= l->count[list]) return;
  DynEntitySectorLink& link = l->links[list][index];
  if (!link.sector) return;
  DynEntSectorTree& tree = s_dynEnt.trees[list];
  uint16_t s = link.sector;
  link.sector = 0;
  RemoveFromSector(list, tree.sectors[s], index);
  // Climbs while a sector has neither entities nor children. If sector 7 held only this entity and
  // was the only child of an empty sector 4, both are freed and the climb ends at 4's parent. The
  // root has no parent, so it is never freed.
  while (true) {
    DynEntSector& sector = tree.sectors[s];
    if (sector.firstEntity || sector.child[0] || sector.child[1]) break;
    sector.contents = 0;
    if (!sector.parent) break;
    // Kept in a local because sector.parent is about to become the link of the free chain.
    const uint16_t parent = sector.parent;
    DynEntSector& p = tree.sectors[parent];
    for (uint16_t& c : p.child) {
      if (c == s) c = 0;
    }
    sector.parent = tree.freeHead;
    tree.freeHead = s;
    s = parent;
  }
  // Starts at the lowest sector that survived. Each step combines the sector's own entities with
  // its children's totals, so the children must be correct first; hence the walk goes upward.
  for (;;) {
    DynEntSector& sector = tree.sectors[s];
    uint32_t contents = OwnContents(list, sector);
    for (uint16_t c : sector.child) {
      if (c) contents |= tree.sectors[c].contents;
    }
    sector.contents = contents;
    if (s == 1 || !sector.parent) break;
    s = sector.parent;
  }
  l->clients[list][index].flags &= static_cast<uint16_t>(~DYNENT_CLIENT_LINKED);
}

int DynEnt_QuerySphere(int list, const float* centre, float radius, uint32_t contentsMask, int maxCount,
                       uint16_t* out) {
  return Query<false>(list, centre, radius, contentsMask, maxCount, out);
}

int DynEnt_QueryCylinder(int list, const float* centre, float radius, uint32_t contentsMask, int maxCount,
                         uint16_t* out) {
  return Query<true>(list, centre, radius, contentsMask, maxCount, out);
}

// Brings the tree and the renderer in line with the entity's current pose and model, so it must
// run after either changes. Without a model the box is empty and the entity is linked as a point
// at its origin with radius 0.
void DynEnt_RelinkModel(uint16_t index) {
  const CollisionDynEntLists* l = Lists();
  if (!l || index >= l->count[DYNENT_LIST_MODEL]) return;
  DynEntityPose& pose = l->poses[DYNENT_LIST_MODEL][index];
  const DynEntityClient& client = l->clients[DYNENT_LIST_MODEL][index];
  XModelBounds bounds{};
  pose.radius = 0.0f;
  if (client.model) {
    pose.radius = XModel_GetRadius(client.model);
    XModel_GetBounds(client.model, &bounds);
  }
  LinkPlaced(DYNENT_LIST_MODEL, index, pose, bounds.centre, bounds.halfSize);
}

float DynEnt_UpdateBrushBounds(const DynEntityDef* def, const DynEntityPose* pose) {
  // The brush model's own box is the collision map's inline model of the same brushes.
  Bounds local{};
  CM_GetInlineModelBounds(def->brushModel, &local);
  const float* c = local.centre;
  const float* h = local.half;
  const CollisionDynEntLists* l = Lists();
  // The index comes from the definition's place in the level's brush array. A definition from
  // elsewhere gets GFX_MAX_DYN_BRUSHES instead, one past the valid brush indices.
  const bool ours = l && def >= l->defs[DYNENT_LIST_BRUSH] && def < l->defs[DYNENT_LIST_BRUSH] + l->count[DYNENT_LIST_BRUSH];
  const uint32_t index = ours ? static_cast<uint32_t>(def - l->defs[DYNENT_LIST_BRUSH]) : GFX_MAX_DYN_BRUSHES;
  if (GfxDynBrushRecord* r = R_GetDynBrushRecord(index)) {
    std::memcpy(r->localCentre, c, sizeof(r->localCentre));
    std::memcpy(r->localHalf, h, sizeof(r->localHalf));
    std::memcpy(r->origin, pose->origin, sizeof(r->origin));
    std::memcpy(r->quat, pose->quat, sizeof(r->quat));
    r->brushModel = def->brushModel;
    GfxEntityBox& box = R_GetDynBrushBoxes()[index];
    TransformBox(pose->quat, pose->origin, c, h, box.centre, box.halfSize);
  }
  // Distance from the origin to the farthest corner the box could have, taking the larger reach on
  // each axis. A centre of (3, 0, 0) with half extents (1, 3, 0) gives (4, 3, 0) and a radius of
  // 5. Turning the entity does not change it.
  const float x = std::fabs(c[0]) + h[0], y = std::fabs(c[1]) + h[1], z = std::fabs(c[2]) + h[2];
  return std::sqrt(x * x + y * y + z * z);
}

void DynEnt_RelinkBrush(uint16_t index) {
  const CollisionDynEntLists* l = Lists();
  if (!l || index >= l->count[DYNENT_LIST_BRUSH]) return;
  const DynEntityDef& def = l->defs[DYNENT_LIST_BRUSH][index];
  DynEntityPose& pose = l->poses[DYNENT_LIST_BRUSH][index];
  pose.radius = DynEnt_UpdateBrushBounds(&def, &pose);
  Bounds local{};
  CM_GetInlineModelBounds(def.brushModel, &local);
  LinkPlaced(DYNENT_LIST_BRUSH, index, pose, local.centre, local.half);
}

// Swings the rest pose about the hinge's pivot. It starts from the rest pose each time, not from
// the last one, so no error builds up over frames. With the pivot at (10, 0, 0) and the rest
// origin at (14, 0, 0), a quarter turn from x towards y puts the origin at (10, 4, 0). Both
// client->hinge and def->hinge must be set.
void DynEnt_UpdateHingePose(DynEntityClient* client, const DynEntityDef* def, DynEntityPose* pose) {
  float q[4];
  std::memcpy(q, static_cast<const HingeSwing*>(client->hinge)->rotation, sizeof(q));
  const float* p = def->hinge->pivot;
  const float rel[3] = {def->restOrigin[0] - p[0], def->restOrigin[1] - p[1], def->restOrigin[2] - p[2]};
  float turned[3];
  Math_QuatTransformVec3(q, rel, turned);
  for (int k = 0; k < 3; k++) pose->origin[k] = p[k] + turned[k];
  Quat_Multiply(def->restQuat, q, pose->quat);
}

void DynEnt_UpdateLinked(int localClient, int list, uint16_t index, DynEntityClient* client, const DynEntityDef* def,
                         DynEntityPose* pose) {
  (void)client;
  const int number = def->link->entityIndex + DYNENT_LINK_ENTITY_BASE;
  const ClientEntity* cent = CG_GetClientEntity(localClient, number);
  // While the followed entity is absent from the current snapshot, the last pose is kept.
  if (!cent || !InCurrentSnapshot(localClient, number)) return;
  Mat33 entityAxis, linkAxis, axis;
  Math_AnglesToAxis(cent->lerpAngles, entityAxis);
  Math_AnglesToAxis(def->link->angles, linkAxis);
  float origin[3];
  for (int k = 0; k < 3; k++) {
    origin[k] = cent->lerpOrigin[k];
    // The offset is given in the followed entity's own axes, so it turns with that entity.
    for (int j = 0; j < 3; j++) origin[k] += def->link->offset[j] * entityAxis[j][k];
    for (int j = 0; j < 3; j++) {
      axis[k][j] = 0.0f;
      // The link's own angles apply first and the entity's rotation after them; swapping the
      // factors would turn the link about the world's axes.
      for (int m = 0; m < 3; m++) axis[k][j] += linkAxis[k][m] * entityAxis[m][j];
    }
  }
  float quat[4];
  Math_AxisToQuat(axis, quat);
  float dq = 0.0f;
  for (int k = 0; k < 4; k++) dq += (quat[k] - pose->quat[k]) * (quat[k] - pose->quat[k]);
  // Both position and rotation must be nearly unchanged to skip the relink. The pose keeps the
  // last accepted values, so slow motion still gets through once it has added up.
  if (DistSq3(origin, pose->origin) < DYNENT_MOVE_EPSILON_SQ && dq < DYNENT_LINK_QUAT_EPSILON) return;
  std::memcpy(pose->origin, origin, sizeof(pose->origin));
  std::memcpy(pose->quat, quat, sizeof(pose->quat));
  RelinkList(list, index);
}

void DynEnt_SetModel(int, uint16_t index, const XModel* model) {
  DynEntityClient* client = DynEnt_GetClient(DYNENT_LIST_MODEL, index);
  if (!client) return;
  // Kinds with physics keep the model they started with.
  if (DynEnt_GetKindInfo(DynEnt_GetDef(DYNENT_LIST_MODEL, index)->kind)->physics) return;
  // The new model's contents decide what finds the entity from now on.
  const uint32_t contents = model ? model->contents : 0;
  // The entity is unlinked while its old contents still apply, so that the sectors above drop
  // those bits. It also gets a linked kind out of the tree when its contents become 0, since
  // DynEnt_Link would then return early.
  if (contents != client->contents) {
    UnlinkEverywhere(DYNENT_LIST_MODEL, index);
    client->contents = contents;
  }
  client->model = model;
  DynEnt_RelinkModel(index);
}

void DynEnt_SetPose(int, uint16_t index, const float* origin, const float* angles) {
  DynEntityPose* pose = DynEnt_GetPose(DYNENT_LIST_MODEL, index);
  if (!pose) return;
  float quat[4];
  Math_AnglesToQuat(angles, quat);
  // The comparison is exact, byte for byte, so repeating the same pose costs no relink but any
  // tiny change does.
  if (!std::memcmp(quat, pose->quat, sizeof(quat)) && !std::memcmp(origin, pose->origin, sizeof(pose->origin))) return;
  UnlinkEverywhere(DYNENT_LIST_MODEL, index);
  std::memcpy(pose->origin, origin, sizeof(pose->origin));
  std::memcpy(pose->quat, quat, sizeof(pose->quat));
  DynEnt_RelinkModel(index);
}

void DynEnt_InitForLevel(int localClient) {
  // The entity records and trees are shared by all local clients, so only client 0 sets them up,
  // moves them and shuts them down.
  if (localClient != 0) return;
  // Renderer and hinge state is cleared before the loop, because InitEntity already links entities
  // and writes new brush records.
  R_ClearDynamicEntityCellBits();
  R_ClearDynBrushRecords();
  Hinge_ClearAll();
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    DynEnt_InitSectorTree(list);
    for (uint16_t i = 0; i < Count(list); i++) InitEntity(list, i);
  }
}

void DynEnt_RunFrame(int localClient) {
  const CollisionDynEntLists* l = Lists();
  if (localClient != 0 || !l) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  float wake[3] = {};
  // Without a predicted player state the wake point is the world origin, raised by the height
  // offset.
  if (ps) std::memcpy(wake, ps->origin, sizeof(wake));
  wake[2] += Dvar_GetFloatByHash(DYNENT_DVAR_WAKE_HEIGHT_OFFSET);
  const float radius = Dvar_GetFloatByHash(DYNENT_DVAR_WAKE_RADIUS);
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    for (uint16_t i = 0; i < l->count[list]; i++) {
      DynEntityPose& pose = l->poses[list][i];
      DynEntityClient& client = l->clients[list][i];
      const DynEntityDef& def = l->defs[list][i];
      // Relaxed order makes only this store atomic and orders no other access to the pose.
      __atomic_store_n(&pose.marker, 0u, __ATOMIC_RELAXED);
      // One source moves an entity per frame: a body comes before a hinge, and a hinge before a
      // followed entity.
      if ((client.flags & DYNENT_CLIENT_PRESENT) && client.body) {
        UpdateBody(list, i, wake, radius);
      } else if (client.hinge) {
        // The pose is taken before the resting test, so the entity gets the final rotation before
        // its hinge is released.
        DynEnt_UpdateHingePose(&client, &def, &pose);
        if (Hinge_IsResting(static_cast<const HingeSwing*>(client.hinge))) {
          Hinge_Stop(static_cast<HingeSwing*>(client.hinge));
          client.hinge = nullptr;
        }
        RelinkList(list, i);
      } else if (client.flags & DYNENT_CLIENT_FOLLOWS) {
        DynEnt_UpdateLinked(localClient, list, i, &client, &def, &pose);
      }
    }
  }
  // Uses the same centre and radius as UpdateBody, after this frame's poses are in place.
  DynEnt_WakeNear(wake, radius);
}

// Releases the physics bodies and hinges the entities hold. It finds them through the collision
// map's lists, so it must run while those still exist. The trees keep their contents until
// DynEnt_InitForLevel rebuilds them.
void DynEnt_Shutdown(int localClient) {
  const CollisionDynEntLists* l = Lists();
  if (localClient != 0 || !l) return;
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    for (uint16_t i = 0; i < l->count[list]; i++) {
      DynEntityClient& client = l->clients[list][i];
      if ((client.flags & DYNENT_CLIENT_PRESENT) && client.body) {
        Phys_ObjDestroy(PHYS_WORLD_CLIENT_OBJECTS, Handle(client.body));
        client.body = 0;
        client.flags &= static_cast<uint16_t>(~DYNENT_CLIENT_PRESENT);
      } else if (client.hinge) {
        Hinge_Stop(static_cast<HingeSwing*>(client.hinge));
        client.hinge = nullptr;
      }
    }
  }
}
