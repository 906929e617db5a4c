/*
 * Installs a level's collision map and answers queries about it. CM_LoadMap finds the record by
 * name and hands it to CM_InstallMap, which runs the whole CM_CheckMap chain and publishes the
 * record in s_cm only once that has passed; a failed check goes through CM_Refuse, which
 * uninstalls and raises an error. CM_LoadAddonMapEnts comes after the level's install, because it
 * merges extra inline models into the installed record. Most getters read through
 * CM_GetCollisionMap, which falls back to a tiny empty world, so they need no null test for the
 * map itself.
 */
#include "collision/cm_load.h"
#include "collision/cm_spline.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "collision/cm_local.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"

// The one installed map and what hangs on it. map and writableMap name the same record and are set
// and cleared together; the record itself belongs to whoever loaded it, and clearing these
// pointers frees nothing.
struct CmGlobals {
  const CollisionMap* map;  // null: the empty world
  // Set last by CM_LoadAddonMapEnts, and null whenever no addon was found or a new map is being
  // installed.
  const AddonMapEntities* addon;
  CollisionMap* writableMap;  // the installed record, for the addon merge
  // Goes up on each install and uninstall. A thread that holds an older number knows its query
  // record belongs to a previous map.
  uint32_t generation;
  uint32_t* stamps;  // CM_THREAD_QUERY_SLOTS arrays of stampCount
  uint32_t stampCount;
};

static CmGlobals s_cm;

// What traces see before a map is installed or after one was refused: one node whose both
// sides are an empty leaf.
struct CmEmptyWorld {
  CollisionPlane plane;
  CollisionNode node;
  CollisionLeaf leaf;
  InlineModel model;
  CollisionMap map;
};

// Built on first use as a function-local static. The initialiser fills a local copy, but the
// pointers in it aim at s_empty, since the local copy need not outlive the call.
static const CmEmptyWorld* CM_EmptyWorld() {
  static CmEmptyWorld s_empty = [] {
    CmEmptyWorld e{};
    e.plane.normal[2] = 1.0f;
    e.plane.type = 2;
    e.node.plane = &s_empty.plane;
    // A negative child is a leaf written as its complement: -1 gives ~(-1) = 0, so both sides of
    // the node lead to leaf 0.
    e.node.children[0] = -1;
    e.node.children[1] = -1;
    e.map.name = "";
    e.map.nodeCount = 1;
    e.map.nodes = &s_empty.node;
    e.map.leafCount = 1;
    e.map.leaves = &s_empty.leaf;
    e.map.inlineModelCount = 1;
    e.map.inlineModels = &s_empty.model;
    // Inline model 0 is the world, so it shares the world's tree and its zeroed leaf has neither
    // brushes nor AABB entries.
    e.model.tree = &s_empty.map.worldTree;
    e.map.worldTree.planeCount = 1;
    e.map.worldTree.planes = &s_empty.plane;
    return e;
  }();
  return &s_empty;
}

// Never returns null, but the result may be the empty world. Code that must tell a real map from
// none has to test s_cm.map, as the two getters below do.
const CollisionMap* CM_GetCollisionMap() { return s_cm.map ? s_cm.map : &CM_EmptyWorld()->map; }

const CollisionDynEntLists* CM_GetDynEntLists() { return s_cm.map ? &s_cm.map->dynEnts : nullptr; }

// Without a map the count is 0 and the array null, so a loop over the count does nothing.
const CollisionSpawnRecord* CM_GetSpawnRecords(int* count) {
  *count = s_cm.map ? static_cast<int>(s_cm.map->spawnCount) : 0;
  return s_cm.map ? s_cm.map->spawns : nullptr;
}

// Compared by address only: it stands for the world's own tree.
static const CollisionTree s_cmFixedGeometry{};

const CollisionTree* CM_GetFixedGeometry() { return &s_cmFixedGeometry; }

// Copies the pointer's bytes, so the field needs neither pointer alignment nor a matching declared
// type.
void CM_SetGeometryPointer(void* field, const CollisionTree* value) { memcpy(field, &value, sizeof(value)); }

// The world's tree for the fixed record, the tree itself otherwise.
static bool CM_IsWorldTree(const CollisionMap* map, const CollisionTree* tree) {
  // An inline model may name the world's tree either directly or through the fixed record. The
  // fixed record is all zero, so its own counts must not be taken for the world's.
  return tree == &map->worldTree || tree == &s_cmFixedGeometry;
}

const AddonMapEntities* CM_GetAddonMapEnts() { return s_cm.addon; }

// ---------------------------------------------------------------------------------------------
// Load-time checks. Every index a trace follows is proved to stay inside its array here, every
// tree is proved acyclic and no deeper than the walks' stacks, so the traces check nothing.

struct CmCheck {
  const char* mapName;
  // May point into whereBuf of this same struct, so a copy of the struct would still refer to the
  // original's buffer.
  const char* where;  // "world" or "inline model %u"
  char whereBuf[32];
};

// Every failed check ends here. The checks rely on it not returning, because the statements after
// a test go on to read through the index or pointer just tested.
[[noreturn]] static void CM_Refuse(const CmCheck* c, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

static void CM_Refuse(const CmCheck* c, const char* fmt, ...) {
  char what[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(what, sizeof(what), fmt, ap);
  va_end(ap);
  // Done before the error is raised, so whoever catches it finds the empty world in place. This
  // also holds for a refused addon: the level goes with it.
  CM_UninstallMap();
  // The map name can still be read here because the uninstall only clears pointers and leaves the
  // record alone.
  Com_Error(ERR_DROP, "\x1f" "CM_LoadMap: collision map '%s' refused: %s: %s", c->mapName,
            c->where, what);
  throw ComErrorJump{-1};  // Com_Error does not return at this level
}

// A null array is fine as long as its count is 0.
static bool CM_ArrayMissing(const void* p, uint64_t count) { return count != 0 && !p; }

// Proves a graph given by a child function a forest: every node has at most one parent, no
// path is a cycle, and none is longer than CM_MAX_TREE_DEPTH (the walks' stacks and
// recursions). A node with two parents, or named twice by one, would be walked once per path
// to it: a chain of such nodes doubles the work at every level.
template <typename ChildFn>
static void CM_CheckDepth(const CmCheck* c, const char* kind, uint32_t count, ChildFn children) {
  enum : uint8_t { UNSEEN, OPEN, DONE };
  // UNSEEN has not been visited, OPEN is on the current path, DONE has its depth settled.
  std::vector<uint8_t> state(count, UNSEEN);
  std::vector<uint32_t> depth(count, 1);
  constexpr uint32_t NO_PARENT = ~0u;
  std::vector<uint32_t> parent(count, NO_PARENT);
  struct Frame {
    uint32_t node;
    size_t firstKid;  // into kids: this frame's children, listed once when it was opened
    size_t next;
  };
  std::vector<Frame> stack;
  // One list shared by all frames and used as a stack: the top frame's children run from its
  // firstKid to the end, and a frame that closes cuts the list back to where it began.
  std::vector<uint32_t> kids;
  auto open = [&](uint32_t node) {
    state[node] = OPEN;
    const size_t first = kids.size();
    children(node, &kids);
    stack.push_back({node, first, first});
  };
  // Each node is tried as a root because the graph may be several trees. A node walked as a root
  // may still gain a parent later: if 0 is finished and 5 then names it, 5 simply uses the depth
  // stored for 0.
  for (uint32_t root = 0; root < count; ++root) {
    if (state[root] != UNSEEN) {
      continue;
    }
    open(root);
    while (!stack.empty()) {
      Frame* f = &stack.back();
      if (f->next < kids.size()) {
        // Taken by value, and f is not used after open(k), because opening a child grows both
        // vectors and may move their contents.
        const uint32_t k = kids[f->next++];
        if (k >= count) {
          CM_Refuse(c, "%s %u names %s %u of %u", kind, f->node, kind, k, count);
        }
        // Also catches a cycle that returns to a node below the root. In 0 to 1 to 2 to 1, node 1
        // already has parent 0 when 2 names it.
        if (parent[k] != NO_PARENT) {
          CM_Refuse(c, "%s %u has a second parent (%s %u and %s %u)", kind, k, kind, parent[k], kind,
                    f->node);
        }
        parent[k] = f->node;
        // Catches the remaining cycles, those that return to the root of the walk, which has no
        // parent yet. In 0 to 1 to 0, the second mention of 0 finds it still open.
        if (state[k] == OPEN) {
          CM_Refuse(c, "%s %u is its own descendant", kind, k);
        }
        if (state[k] == UNSEEN) {
          open(k);
        }
        continue;
      }
      // All children are done by now. A node without children has depth 1, and a parent is one
      // more than its deepest child, so children of depth 1 and 3 give 4.
      uint32_t d = 1;
      for (size_t i = f->firstKid; i < kids.size(); ++i) {
        d = std::max(d, depth[kids[i]] + 1);
      }
      if (d > CM_MAX_TREE_DEPTH) {
        CM_Refuse(c, "%s tree deeper than %u", kind, CM_MAX_TREE_DEPTH);
      }
      depth[f->node] = d;
      state[f->node] = DONE;
      // Drops this frame's children so that the parent's list is at the end again, which the test
      // of next against the list's size depends on.
      kids.resize(f->firstKid);
      stack.pop_back();
    }
  }
}

static void CM_CheckPlanes(const CmCheck* c, const CollisionTree* t) {
  if (CM_ArrayMissing(t->planes, t->planeCount)) {
    CM_Refuse(c, "%u planes without an array", t->planeCount);
  }
  for (uint32_t i = 0; i < t->planeCount; ++i) {
    if (t->planes[i].type > 3) {
      CM_Refuse(c, "plane %u has type %u (0 to 3)", i, t->planes[i].type);
    }
  }
}

static void CM_CheckMaterialIndex(const CmCheck* c, const CollisionTree* t, uint32_t m,
                                  const char* owner, uint32_t ownerIndex) {
  if (m >= t->materialCount) {
    CM_Refuse(c, "%s %u names material %u of %u", owner, ownerIndex, m, t->materialCount);
  }
}

// A zone gives each brush's side pointer room for one side: more must lie in the side array.
static bool CM_SidesInArray(const CollisionTree* t, const CollisionBrush* brush) {
  if (brush->sideCount <= 1) return true;
  const uintptr_t base = reinterpret_cast<uintptr_t>(t->brushSides);
  const uintptr_t at = reinterpret_cast<uintptr_t>(brush->sides);
  return t->brushSides && at >= base && (at - base) % sizeof(CollisionBrushSide) == 0 &&
         (at - base) / sizeof(CollisionBrushSide) + brush->sideCount <= t->brushSideCount;
}

// Proves the brush, side, plane and material indices. The side pointer is tested for presence,
// alignment and range before the loop at the end reads through it.
static void CM_CheckBrushes(const CmCheck* c, const CollisionTree* t) {
  if (CM_ArrayMissing(t->materials, t->materialCount)) {
    CM_Refuse(c, "%u materials without an array", t->materialCount);
  }
  if (t->brushCount && (!t->brushes || !t->brushBounds || !t->brushContents)) {
    CM_Refuse(c, "%u brushes without their arrays", t->brushCount);
  }
  if (CM_ArrayMissing(t->brushSides, t->brushSideCount)) {
    CM_Refuse(c, "%u brush sides without an array", t->brushSideCount);
  }
  for (uint32_t b = 0; b < t->brushCount; ++b) {
    const CollisionBrush* brush = &t->brushes[b];
    if (CM_ArrayMissing(brush->sides, brush->sideCount)) {
      CM_Refuse(c, "brush %u has %u sides without an array", b, brush->sideCount);
    }
    // One side may lie anywhere, but where the traces can read it in place.
    if (brush->sideCount && reinterpret_cast<uintptr_t>(brush->sides) % alignof(CollisionBrushSide) != 0) {
      CM_Refuse(c, "brush %u sides lie off their %zu-byte alignment", b, alignof(CollisionBrushSide));
    }
    if (!CM_SidesInArray(t, brush)) {
      CM_Refuse(c, "brush %u sides lie outside the %u brush sides", b, t->brushSideCount);
    }
    // The six faces of the brush's box have materials of their own, besides those of the listed
    // sides.
    for (uint32_t k = 0; k < 6; ++k) {
      CM_CheckMaterialIndex(c, t, brush->axialMaterial[k], "brush", b);
    }
    for (uint32_t s = 0; s < brush->sideCount; ++s) {
      if (brush->sides[s].planeIndex >= t->planeCount) {
        CM_Refuse(c, "brush %u side %u names plane %u of %u", b, s, brush->sides[s].planeIndex,
                  t->planeCount);
      }
      CM_CheckMaterialIndex(c, t, brush->sides[s].materialIndex, "brush", b);
    }
  }
}

// Only the records a walk can reach are checked: record 0 means "none" and may hold anything.
static void CM_CheckLeafBrushNodes(const CmCheck* c, const CollisionTree* t,
                                   const std::vector<uint32_t>& roots) {
  if (CM_ArrayMissing(t->leafBrushNodes, t->leafBrushNodeCount)) {
    CM_Refuse(c, "%u leaf-brush nodes without an array", t->leafBrushNodeCount);
  }
  // Marks the records a walk can come to. Unreached ones are skipped here and listed as childless
  // in the depth check, so their contents do not matter.
  std::vector<uint8_t> reached(t->leafBrushNodeCount, 0);
  for (uint32_t r : roots) {
    reached[r] = 1;
  }
  // Every move is forward, so one ascending pass sees each record after all that lead to it.
  for (uint32_t i = 1; i < t->leafBrushNodeCount; ++i) {
    if (!reached[i]) {
      continue;
    }
    const LeafBrushNode* n = &t->leafBrushNodes[i];
    // The sign of the count picks the form of the record: positive is a plain list of brushes,
    // zero a split with two children, negative a split with two children and a further record
    // directly after it.
    if (n->leafBrushCount > 0) {
      if (!n->data.brushes) {
        CM_Refuse(c, "leaf-brush node %u lists %d brushes without an array", i,
                  n->leafBrushCount);
      }
      for (int k = 0; k < n->leafBrushCount; ++k) {
        if (n->data.brushes[k] >= t->brushCount) {
          CM_Refuse(c, "leaf-brush node %u names brush %u of %u", i, n->data.brushes[k],
                    t->brushCount);
        }
      }
      continue;
    }
    if (n->axis > 2) {
      CM_Refuse(c, "leaf-brush node %u splits on axis %u", i, n->axis);
    }
    if (n->leafBrushCount < 0) {
      if (i + 1 >= t->leafBrushNodeCount) {
        CM_Refuse(c, "leaf-brush node %u has no list record after it", i);
      }
      reached[i + 1] = 1;
    }
    for (int k = 0; k < 2; ++k) {
      // Offsets count forward from the record itself: offset 3 at record 7 names record 10. Zero
      // would name the record itself, and being non-zero is what makes the single ascending pass
      // enough.
      const uint64_t child = uint64_t{i} + n->childOffset[k];
      if (n->childOffset[k] == 0 || child >= t->leafBrushNodeCount) {
        CM_Refuse(c, "leaf-brush node %u child offset %u leaves the %u nodes", i,
                  n->childOffset[k], t->leafBrushNodeCount);
      }
      reached[child] = 1;
    }
  }
  // The walks recurse once per level.
  CM_CheckDepth(c, "leaf-brush node", t->leafBrushNodeCount,
                [t, &reached](uint32_t i, std::vector<uint32_t>* out) {
                  const LeafBrushNode* n = &t->leafBrushNodes[i];
                  if (!reached[i] || n->leafBrushCount > 0) {
                    return;
                  }
                  if (n->leafBrushCount < 0) {
                    out->push_back(i + 1);
                  }
                  out->push_back(i + n->childOffset[0]);
                  out->push_back(i + n->childOffset[1]);
                });
}

// Proves that each partition stays inside the triangle, border and vertex arrays. The triangle
// range comes first because the corner loop reads through it.
static void CM_CheckTriangles(const CmCheck* c, const CollisionTree* t) {
  if (CM_ArrayMissing(t->vertices, t->vertexCount) ||
      CM_ArrayMissing(t->triangles, t->triangleCount) ||
      (t->triangleCount && !t->edgeWalkableBits) || CM_ArrayMissing(t->borders, t->borderCount) ||
      CM_ArrayMissing(t->partitions, t->partitionCount)) {
    CM_Refuse(c, "triangle geometry without its arrays");
  }
  for (uint32_t p = 0; p < t->partitionCount; ++p) {
    const TrianglePartition* part = &t->partitions[p];
    if (uint64_t{part->firstTriangle} + part->triangleCount > t->triangleCount) {
      CM_Refuse(c, "partition %u triangles %u+%u leave the %u triangles", p, part->firstTriangle,
                part->triangleCount, t->triangleCount);
    }
    if (part->borderCount) {
      const uintptr_t base = reinterpret_cast<uintptr_t>(t->borders);
      const uintptr_t at = reinterpret_cast<uintptr_t>(part->borders);
      if (!part->borders || at < base || (at - base) % sizeof(TerrainBorder) != 0 ||
          (at - base) / sizeof(TerrainBorder) + part->borderCount > t->borderCount) {
        CM_Refuse(c, "partition %u borders lie outside the %u borders", p, t->borderCount);
      }
    }
    // Corner indices are relative to the partition's vertex block, so the block's first vertex is
    // added before the comparison. The sum is 64 bits wide, so a large block number cannot wrap
    // round to a small index.
    const uint64_t block = uint64_t{part->vertexBlock} * CM_VERTEX_BLOCK_SIZE;
    for (uint32_t k = 0; k < 3u * part->triangleCount; ++k) {
      const uint64_t v = block + t->triangles[3ull * part->firstTriangle + k];
      if (v >= t->vertexCount) {
        CM_Refuse(c, "partition %u triangle corner names vertex %llu of %u", p,
                  static_cast<unsigned long long>(v), t->vertexCount);
      }
    }
  }
}

// firstChild has two meanings: with no children it is the index of a partition, otherwise the
// first of childCount consecutive nodes.
static void CM_CheckAabbs(const CmCheck* c, const CollisionTree* t) {
  if (t->aabbCount < 0 || CM_ArrayMissing(t->aabbs, static_cast<uint64_t>(t->aabbCount))) {
    CM_Refuse(c, "%d AABB nodes", t->aabbCount);
  }
  const uint32_t count = static_cast<uint32_t>(t->aabbCount);
  for (uint32_t i = 0; i < count; ++i) {
    const CollisionAabb* a = &t->aabbs[i];
    CM_CheckMaterialIndex(c, t, a->materialIndex, "AABB node", i);
    if (a->childCount == 0) {
      if (a->firstChild >= t->partitionCount) {
        CM_Refuse(c, "AABB node %u names partition %u of %u", i, a->firstChild,
                  t->partitionCount);
      }
    } else if (uint64_t{a->firstChild} + a->childCount > count) {
      CM_Refuse(c, "AABB node %u children %u+%u leave the %u nodes", i, a->firstChild,
                a->childCount, count);
    }
  }
  // The ranges were proved just above, so what this adds is that no two nodes share a child, that
  // there are no cycles and that the depth is bounded.
  CM_CheckDepth(c, "AABB node", count, [t](uint32_t i, std::vector<uint32_t>* out) {
    for (uint32_t k = 0; k < t->aabbs[i].childCount; ++k) {
      out->push_back(t->aabbs[i].firstChild + k);
    }
  });
}

// Checks one leaf, of the world or of an inline model, and passes its leaf-brush record on to the
// caller for CM_CheckLeafBrushNodes. Record 0 means the leaf has no brushes and adds no root.
static void CM_CheckLeaf(const CmCheck* c, const CollisionTree* t, const CollisionLeaf* leaf,
                         uint32_t index, std::vector<uint32_t>* brushRoots) {
  if (leaf->leafBrushNode < 0 || (leaf->leafBrushNode > 0 &&
                                  static_cast<uint32_t>(leaf->leafBrushNode) >=
                                      t->leafBrushNodeCount)) {
    CM_Refuse(c, "leaf %u names leaf-brush node %d of %u", index, leaf->leafBrushNode,
              t->leafBrushNodeCount);
  }
  // The cast needs a count that is not negative, which CM_CheckAabbs has proved; the tree's own
  // check therefore has to run before its leaves are checked.
  if (uint64_t{leaf->firstAabb} + leaf->aabbCount > static_cast<uint64_t>(t->aabbCount)) {
    CM_Refuse(c, "leaf %u AABB entries %u+%u leave the %d nodes", index, leaf->firstAabb,
              leaf->aabbCount, t->aabbCount);
  }
  if (leaf->leafBrushNode > 0) {
    brushRoots->push_back(static_cast<uint32_t>(leaf->leafBrushNode));
  }
}

static void CM_CheckStaticModels(const CmCheck* c, const CollisionTree* t) {
  const StaticModelTree* smt = &t->staticModelTree;
  if (CM_ArrayMissing(t->staticModels, t->staticModelCount) ||
      CM_ArrayMissing(smt->nodes, smt->nodeCount)) {
    CM_Refuse(c, "static models without their arrays");
  }
  for (uint32_t i = 0; i < t->staticModelCount; ++i) {
    if (!t->staticModels[i].model) {
      CM_Refuse(c, "static model %u has no model", i);
    }
  }
  for (uint32_t i = 0; i < smt->nodeCount; ++i) {
    const StaticModelNode* n = &smt->nodes[i];
    // refLimit divides one number range in two: below it firstRef is the first static model, from
    // it upwards a child node. With a limit of 100, a firstRef of 103 and a refCount of 2 name
    // nodes 3 and 4.
    if (n->firstRef < smt->refLimit) {
      if (uint64_t{n->firstRef} + n->refCount > t->staticModelCount) {
        CM_Refuse(c, "static model node %u models %u+%u leave the %u models", i, n->firstRef,
                  n->refCount, t->staticModelCount);
      }
    } else if (uint64_t{n->firstRef} - smt->refLimit + n->refCount > smt->nodeCount) {
      CM_Refuse(c, "static model node %u children leave the %u nodes", i, smt->nodeCount);
    }
  }
  CM_CheckDepth(c, "static model node", smt->nodeCount,
                [smt](uint32_t i, std::vector<uint32_t>* out) {
                  const StaticModelNode* n = &smt->nodes[i];
                  if (n->firstRef >= smt->refLimit) {
                    for (uint32_t k = 0; k < n->refCount; ++k) {
                      out->push_back(n->firstRef - smt->refLimit + k);
                    }
                  }
                });
}

// Covers everything in a tree except its leaf-brush nodes, which need the roots collected from the
// leaves that use the tree.
static void CM_CheckTree(const CmCheck* c, const CollisionTree* t) {
  CM_CheckPlanes(c, t);
  CM_CheckBrushes(c, t);
  CM_CheckTriangles(c, t);
  CM_CheckAabbs(c, t);
  CM_CheckStaticModels(c, t);
}

// Checks the world's nodes and leaves and collects the leaves' leaf-brush roots. It needs
// CM_CheckTree to have passed for the world, since it relies on the plane array and the AABB
// count.
static void CM_CheckWorldNodes(const CmCheck* c, const CollisionMap* map,
                               std::vector<uint32_t>* worldRoots) {
  const CollisionTree* t = &map->worldTree;
  if (map->nodeCount == 0 || !map->nodes) {
    CM_Refuse(c, "no partition nodes");
  }
  if (map->leafCount == 0 || !map->leaves) {
    CM_Refuse(c, "no leaves");
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(t->planes);
  for (uint32_t i = 0; i < map->nodeCount; ++i) {
    const CollisionNode* n = &map->nodes[i];
    const uintptr_t at = reinterpret_cast<uintptr_t>(n->plane);
    // Nodes hold a pointer to their plane, not an index, so it must fall exactly on an element of
    // the world's plane array.
    if (!n->plane || at < base || (at - base) % sizeof(CollisionPlane) != 0 ||
        (at - base) / sizeof(CollisionPlane) >= t->planeCount) {
      CM_Refuse(c, "node %u plane lies outside the %u planes", i, t->planeCount);
    }
    for (int k = 0; k < 2; ++k) {
      const int ch = n->children[k];
      // Child -3 names leaf ~(-3) = 2. Children of zero or more are node indices, and their range
      // is tested in CM_CheckDepth.
      if (ch < 0 && static_cast<uint32_t>(~ch) >= map->leafCount) {
        CM_Refuse(c, "node %u child %d names leaf %d of %u", i, ch, ~ch, map->leafCount);
      }
    }
  }
  CM_CheckDepth(c, "node", map->nodeCount, [map](uint32_t i, std::vector<uint32_t>* out) {
    for (int k = 0; k < 2; ++k) {
      if (map->nodes[i].children[k] >= 0) {
        out->push_back(static_cast<uint32_t>(map->nodes[i].children[k]));
      }
    }
  });
  for (uint32_t i = 0; i < map->leafCount; ++i) {
    CM_CheckLeaf(c, t, &map->leaves[i], i, worldRoots);
  }
}

// Proves the chain from volume to hulls to slabs, so that a volume query can follow it without
// tests. The kind is just a word for the message.
static void CM_CheckVolumeSet(const CmCheck* c, const VolumeSet* v, const char* kind) {
  if (CM_ArrayMissing(v->models, v->modelCount) || CM_ArrayMissing(v->hulls, v->hullCount) ||
      CM_ArrayMissing(v->slabs, v->slabCount)) {
    CM_Refuse(c, "%s volumes without their arrays", kind);
  }
  for (uint32_t i = 0; i < v->modelCount; ++i) {
    if (uint32_t{v->models[i].firstHull} + v->models[i].hullCount > v->hullCount) {
      CM_Refuse(c, "%s volume %u hulls leave the %u hulls", kind, i, v->hullCount);
    }
  }
  for (uint32_t i = 0; i < v->hullCount; ++i) {
    if (uint32_t{v->hulls[i].firstSlab} + v->hulls[i].slabCount > v->slabCount) {
      CM_Refuse(c, "%s hull %u slabs leave the %u slabs", kind, i, v->slabCount);
    }
  }
}

// Checks the models from first up to count. Those on the world's tree only add their roots to
// worldRoots, so the caller must run CM_CheckLeafBrushNodes on the world afterwards; a model with
// its own tree is checked completely here.
static void CM_CheckInlineModels(CmCheck* c, const InlineModel* models, uint32_t first,
                                 uint32_t count, const CollisionMap* map,
                                 std::vector<uint32_t>* worldRoots) {
  for (uint32_t m = first; m < count; ++m) {
    const InlineModel* im = &models[m];
    snprintf(c->whereBuf, sizeof(c->whereBuf), "inline model %u", m);
    c->where = c->whereBuf;
    if (!im->tree) {
      CM_Refuse(c, "no collision tree");
    }
    if (CM_IsWorldTree(map, im->tree)) {
      CM_CheckLeaf(c, &map->worldTree, &im->leaf, 0, worldRoots);
      continue;
    }
    CM_CheckTree(c, im->tree);
    // Kept apart from worldRoots because these indices refer to the model's own tree.
    std::vector<uint32_t> roots;
    CM_CheckLeaf(c, im->tree, &im->leaf, 0, &roots);
    CM_CheckLeafBrushNodes(c, im->tree, roots);
  }
  // Puts the label back for the checks that follow, which would otherwise be reported under the
  // last inline model.
  c->where = "world";
}

static void CM_CheckArtVolumes(const CmCheck* c, const CollisionMap* map) {
  if (CM_ArrayMissing(map->artVolumes, map->artVolumeCount)) {
    CM_Refuse(c, "%u art volumes without an array", map->artVolumeCount);
  }
  if (CM_ArrayMissing(map->stringPool, map->stringPoolSize)) {
    CM_Refuse(c, "a string pool of %u bytes without its bytes", map->stringPoolSize);
  }
  // With a zero at the very end, an offset anywhere inside the pool gives a string that stops
  // within it.
  if (map->stringPoolSize && map->stringPool[map->stringPoolSize - 1] != 0) {
    CM_Refuse(c, "the string pool of %u bytes does not end with a zero byte", map->stringPoolSize);
  }
  for (uint32_t i = 0; i < map->artVolumeCount; ++i) {
    const ArtVolume& v = map->artVolumes[i];
    for (int16_t offset : {v.fogName, v.lightSetName, v.soundZoneName, v.waterName}) {
      // -1 is accepted and stands for no string; CM_GetMapString answers null for it.
      if (offset < -1 || (offset >= 0 && static_cast<uint32_t>(offset) >= map->stringPoolSize)) {
        CM_Refuse(c, "art volume %u names string %d of a pool of %u bytes", i, offset, map->stringPoolSize);
      }
    }
  }
  // The shapes are optional as a whole. When present they run parallel to the volumes, one per
  // volume, under the same count.
  if (!map->artVolumeShapes) return;
  for (uint32_t i = 0; i < map->artVolumeCount; ++i) {
    const ArtVolumeShape& s = map->artVolumeShapes[i];
    if (s.colorTableName < -1 || (s.colorTableName >= 0 && static_cast<uint32_t>(s.colorTableName) >= map->stringPoolSize)) {
      CM_Refuse(c, "art volume %u names string %d of a pool of %u bytes", i, s.colorTableName, map->stringPoolSize);
    }
    if (CM_ArrayMissing(s.boxes, s.boxCount)) CM_Refuse(c, "art volume %u: %u boxes without an array", i, s.boxCount);
    for (uint16_t end : s.segmentVolumes) {
      // A segment end is either the marker for no volume or the index of another art volume.
      if (end != ART_VOLUME_SHAPE_NO_VOLUME && end >= map->artVolumeCount) {
        CM_Refuse(c, "art volume %u's segment names volume %u of %u", i, end, map->artVolumeCount);
      }
    }
    for (uint32_t b = 0; b < s.boxCount; ++b) {
      if (CM_ArrayMissing(s.boxes[b].slabs, s.boxes[b].slabCount)) {
        CM_Refuse(c, "art volume %u box %u: %u slabs without an array", i, b, s.boxes[b].slabCount);
      }
    }
  }
}

// The dynamic entities' lists and the spawn points: every list whole, every kind in the table
// and every brush entity's model a model of the map.
static void CM_CheckDynEntsAndSpawns(const CmCheck* c, const CollisionMap* map) {
  const CollisionDynEntLists& d = map->dynEnts;
  for (int list = 0; list < DYNENT_LIST_COUNT; ++list) {
    const uint16_t n = d.count[list];
    if (CM_ArrayMissing(d.defs[list], n) || CM_ArrayMissing(d.poses[list], n) ||
        CM_ArrayMissing(d.clients[list], n) || CM_ArrayMissing(d.links[list], n)) {
      CM_Refuse(c, "dynamic entity list %d of %u entities without its arrays", list, n);
    }
    for (uint32_t i = 0; i < n; ++i) {
      const DynEntityDef& def = d.defs[list][i];
      if (def.kind >= DYNENT_KIND_COUNT) {
        CM_Refuse(c, "dynamic entity %d:%u has kind %u (0 to %d)", list, i, def.kind, DYNENT_KIND_COUNT - 1);
      }
      // This stays true after an addon is merged, because the merge keeps the level's models at
      // their indices and cannot lower the count.
      if (list == DYNENT_LIST_BRUSH && def.brushModel >= map->inlineModelCount) {
        CM_Refuse(c, "dynamic entity %d:%u names inline model %u of %u", list, i, def.brushModel,
                  map->inlineModelCount);
      }
    }
  }
  if (CM_ArrayMissing(map->spawns, map->spawnCount)) {
    CM_Refuse(c, "%u spawn points without an array", map->spawnCount);
  }
}

// Runs all the checks and returns only if every one passes. It changes nothing in the map.
static void CM_CheckMap(const CollisionMap* map, const char* name) {
  CmCheck c{};
  c.mapName = name;
  c.where = "world";
  CM_CheckTree(&c, &map->worldTree);
  std::vector<uint32_t> worldRoots;
  CM_CheckWorldNodes(&c, map, &worldRoots);
  if (map->inlineModelCount == 0 || !map->inlineModels) {
    CM_Refuse(&c, "no inline model 0 (the world)");
  }
  CM_CheckInlineModels(&c, map->inlineModels, 0, map->inlineModelCount, map, &worldRoots);
  // Has to come after the inline models, because those on the world's tree start walks at records
  // that no world leaf may name.
  CM_CheckLeafBrushNodes(&c, &map->worldTree, worldRoots);
  if (map->mapEnts) {
    CM_CheckVolumeSet(&c, &map->mapEnts->volumes, "map");
    // Handed out as text.
    const MapEntities* ents = map->mapEnts;
    if (ents->entityString && (ents->length == 0 || ents->entityString[ents->length - 1] != 0)) {
      CM_Refuse(&c, "the entity string of %u bytes does not end with a zero byte", ents->length);
    }
  }
  CM_CheckVolumeSet(&c, &map->regionVolumes, "region");
  if (map->regionCount && !map->regions) {
    CM_Refuse(&c, "%u regions without an array", map->regionCount);
  }
  for (uint32_t r = 0; r < map->regionCount; ++r) {
    // Region volumes are a set of their own; a region's index does not count into the map
    // entities' volumes.
    if (map->regions[r].volume >= map->regionVolumes.modelCount) {
      CM_Refuse(&c, "region %u names volume %u of %u", r, map->regions[r].volume,
                map->regionVolumes.modelCount);
    }
  }
  if (CM_ArrayMissing(map->fixedEntityNames, map->fixedEntityNameCount)) {
    CM_Refuse(&c, "%u fixed entity names without an array", map->fixedEntityNameCount);
  }
  // Returns null when the data is in order, otherwise the reason as text.
  if (const char* why = CM_CheckSplineData(map->splineData, map->splineDataSize)) {
    CM_Refuse(&c, "spline paths: %s", why);
  }
  CM_CheckArtVolumes(&c, map);
  CM_CheckDynEntsAndSpawns(&c, map);
}

// ---------------------------------------------------------------------------------------------

static void CM_ResetThreadQueries(const CollisionMap* map) {
  s_cm.stampCount = map->worldTree.partitionCount;
  s_cm.stamps = nullptr;
  if (s_cm.stampCount) {
    s_cm.stamps = static_cast<uint32_t*>(
        Hunk_Alloc(sizeof(uint32_t) * s_cm.stampCount * CM_THREAD_QUERY_SLOTS));
  }
  // Each thread resets its own record when it next traces and sees the new generation.
  ++s_cm.generation;
}

// Gives a slot its own stretch of the block: with 1000 partitions, slot 2 starts at element 2000.
// The generation is filled in even when the result is null, so a thread can notice a change of map
// in that case too.
uint32_t* CM_GetSlotStamps(uint32_t slot, uint32_t* outCount, uint32_t* outGeneration) {
  *outGeneration = s_cm.generation;
  if (slot >= static_cast<uint32_t>(CM_THREAD_QUERY_SLOTS) || !s_cm.stamps) {
    *outCount = 0;
    return nullptr;
  }
  *outCount = s_cm.stampCount;
  return s_cm.stamps + slot * s_cm.stampCount;
}

// A refused map leaves by an exception from CM_CheckMap, so the checksum is written only for a map
// that was accepted.
void CM_InstallMap(CollisionMap* map, uint32_t* checksum) {
  // The old map is taken down before the new one is checked, so queries made in between see the
  // empty world. The addon goes too, and has to be loaded again after each install.
  s_cm.map = nullptr;
  s_cm.writableMap = nullptr;
  s_cm.addon = nullptr;
  CM_CheckMap(map, map->name ? map->name : "");
  CM_ResetThreadQueries(map);
  // Published last, once the checks have passed and the stamps match this map's partition count.
  s_cm.map = map;
  s_cm.writableMap = map;
  if (checksum) {
    *checksum = map->checksum;
  }
}

void CM_UninstallMap() {
  s_cm.map = nullptr;
  s_cm.writableMap = nullptr;
  s_cm.addon = nullptr;
  // Only forgotten, not freed here: the block came from the hunk.
  s_cm.stamps = nullptr;
  s_cm.stampCount = 0;
  ++s_cm.generation;
}

// An empty name is an error that leaves the installed map as it was, whereas a name without a
// record takes the current map down.
void CM_LoadMap(const char* name, uint32_t* checksum) {
  if (!name || !name[0]) {
    Com_Error(ERR_DROP, "\x1f" "CM_LoadMap: NULL name");
    return;
  }
  auto* map = static_cast<CollisionMap*>(DB_FindXAssetHeader(ASSET_TYPE_COL_MAP_MP, name, 1));
  if (!map) {
    s_cm.map = nullptr;
    s_cm.writableMap = nullptr;
    Com_Error(ERR_DROP, "\x1f" "CM_LoadMap: no collision map for '%s'", name);
    return;
  }
  CM_InstallMap(map, checksum);
}

// The name must not be null. mp_foo becomes maps/mp/patch_mp_foo.mapents, while sp_foo keeps its
// name and becomes maps/mp/sp_foo.mapents; the prefix test ignores case.
bool CM_GetAddonMapEntsName(const char* name, char* out, size_t outSize) {
  const char* prefix = nullptr;
  // This form needs a second underscore after the prefix: so_a_b passes, so_a returns false and
  // has no addon.
  if (!I_strnicmp(name, "so_", 3) && strchr(name + 3, '_')) {
    prefix = "";
  } else if (!I_strnicmp(name, "sp_", 3)) {
    prefix = "";
  } else if (!I_strnicmp(name, "mp_", 3)) {
    prefix = "patch_";
  } else {
    return false;
  }
  snprintf(out, outSize, "maps/mp/%s%s.mapents", prefix, name);
  return true;
}

// Having no addon is normal and returns quietly. One that is found but fails a check is refused
// like a bad map.
void CM_LoadAddonMapEnts(const char* name) {
  s_cm.addon = nullptr;
  char assetName[256];
  if (!name || !CM_GetAddonMapEntsName(name, assetName, sizeof(assetName))) {
    return;
  }
  auto* addon = static_cast<AddonMapEntities*>(
      DB_FindXAssetHeader(ASSET_TYPE_ADDON_MAP_ENTS, assetName, 0));
  if (!addon) {
    return;
  }
  CollisionMap* map = s_cm.writableMap;
  if (addon->inlineModelCount && map) {
    CmCheck c{};
    c.mapName = assetName;
    c.where = "addon";
    // The addon's array must have room for the level's models at its front, followed by its own.
    // With 40 in the level and 45 in the addon, entries 0 to 39 are the level's and 40 to 44 are
    // new.
    if (!addon->inlineModels || addon->inlineModelCount < map->inlineModelCount) {
      CM_Refuse(&c, "%u inline models do not hold the level's %u", addon->inlineModelCount,
                map->inlineModelCount);
    }
    CM_CheckVolumeSet(&c, &addon->volumes, "addon");
    std::vector<uint32_t> worldRoots;
    // Starts past the level's models, which were checked at install and are about to be copied
    // over the front entries. On a repeated load both counts are equal and the loop has nothing to
    // do.
    CM_CheckInlineModels(&c, addon->inlineModels, map->inlineModelCount, addon->inlineModelCount,
                         map, &worldRoots);
    // The new models may enter the world's leaf-brush nodes at records that were unreached, and so
    // unchecked, when the level was installed.
    CM_CheckLeafBrushNodes(&c, &map->worldTree, worldRoots);
    // A second load of the same level finds the arrays already merged.
    if (addon->inlineModels != map->inlineModels) {
      memcpy(addon->inlineModels, map->inlineModels,
             sizeof(InlineModel) * map->inlineModelCount);
    }
    // From here on the level's record points into the addon's array, so that array must stay
    // loaded for as long as the record is used. All the checks come before this change.
    map->inlineModels = addon->inlineModels;
    map->inlineModelCount = addon->inlineModelCount;
  } else {
    CmCheck c{};
    c.mapName = assetName;
    c.where = "addon";
    // With no inline models to merge, or no level to merge them into, the volumes are all that
    // needs checking.
    CM_CheckVolumeSet(&c, &addon->volumes, "addon");
  }
  s_cm.addon = addon;
}

// Empties a record but keeps its name.
void CM_ClearCollisionMap(CollisionMap* map) {
  // An installed record is taken out first, so that queries fall back to the empty world and do
  // not read a zeroed map that has no nodes.
  if (map == s_cm.map) {
    s_cm.map = nullptr;
    s_cm.writableMap = nullptr;
    s_cm.addon = nullptr;
  }
  const char* name = map->name;
  memset(map, 0, sizeof(*map));
  map->name = name;
}

// ---------------------------------------------------------------------------------------------

bool CM_IsValidInlineModel(uint32_t model) { return model < CM_GetCollisionMap()->inlineModelCount; }

// An index past the models gives zero bounds, not an error.
void CM_GetInlineModelBounds(uint32_t model, Bounds* out) {
  if (!CM_IsValidInlineModel(model)) {
    *out = Bounds{};
    return;
  }
  *out = CM_GetCollisionMap()->inlineModels[model].bounds;
}

uint32_t CM_GetInlineModelContents(uint32_t model) {
  if (!CM_IsValidInlineModel(model)) {
    return 0;
  }
  const CollisionLeaf* leaf = &CM_GetCollisionMap()->inlineModels[model].leaf;
  // The model's contents are everything found in its one leaf, brushes and triangles together.
  return leaf->brushContents | leaf->triangleContents;
}

// Null when the map has no entities. Text that is returned ends in a zero byte, which CM_CheckMap
// has proved.
const char* CM_GetEntityString() {
  const CollisionMap* map = CM_GetCollisionMap();
  return map->mapEnts ? map->mapEnts->entityString : nullptr;
}

const ArtVolume* CM_GetArtVolumes(uint32_t* count) {
  const CollisionMap* map = CM_GetCollisionMap();
  *count = map->artVolumeCount;
  return map->artVolumes;
}

const ArtVolumeShape* CM_GetArtVolumeShapes() { return CM_GetCollisionMap()->artVolumeShapes; }

const char* CM_GetMapString(int16_t offset) {
  const CollisionMap* map = CM_GetCollisionMap();
  // The sign is tested first, because a negative offset cast to unsigned would become a large
  // number. -1, the mark for no string, therefore ends here.
  if (offset < 0 || static_cast<uint32_t>(offset) >= map->stringPoolSize) return nullptr;
  return map->stringPool + offset;
}

uint32_t CM_GetFixedEntityNameCount() { return CM_GetCollisionMap()->fixedEntityNameCount; }

// Compares string ids, not characters, after one lookup of the lowercased text. Returns the index
// of the first match, or -1.
int CM_FindFixedEntityName(const char* text) {
  const CollisionMap* map = CM_GetCollisionMap();
  if (!map->fixedEntityNameCount) {
    return -1;
  }
  const uint32_t id = SL_FindLowercaseString(text);
  // An id of 0 means the lookup found no such string, so the table need not be searched.
  if (!id) {
    return -1;
  }
  for (uint32_t i = 0; i < map->fixedEntityNameCount; ++i) {
    if (map->fixedEntityNames[i] == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The set that holds a volume and the volume's index within it; null past both sets.
static const VolumeSet* CM_FindVolume(uint32_t volume, uint32_t* local) {
  const CollisionMap* map = CM_GetCollisionMap();
  const uint32_t own = map->mapEnts ? map->mapEnts->volumes.modelCount : 0;
  if (volume < own) {
    *local = volume;
    return &map->mapEnts->volumes;
  }
  // The subtraction is unsigned but cannot wrap, since volume is at least own at this point.
  if (s_cm.addon && volume - own < s_cm.addon->volumes.modelCount) {
    *local = volume - own;
    return &s_cm.addon->volumes;
  }
  return nullptr;
}

const VolumeSet* CM_GetVolumeSet(uint32_t volume) {
  uint32_t local;
  return CM_FindVolume(volume, &local);
}

const VolumeModel* CM_GetVolume(uint32_t volume) {
  uint32_t local;
  const VolumeSet* set = CM_FindVolume(volume, &local);
  return set ? &set->models[local] : nullptr;
}

uint32_t CM_GetVolumeContents(uint32_t volume) {
  const VolumeModel* v = CM_GetVolume(volume);
  return v ? v->contents : 0;
}

// Gives the box around all the volume's hulls, or zero bounds for an unknown volume or one without
// hulls.
void CM_GetVolumeBounds(uint32_t volume, Bounds* out) {
  *out = Bounds{};
  const VolumeSet* set = CM_GetVolumeSet(volume);
  const VolumeModel* v = CM_GetVolume(volume);
  if (!v || !v->hullCount) {
    return;
  }
  // set cannot be null here, because v was found through the same lookup.
  const VolumeHull* h = &set->hulls[v->firstHull];
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    out->centre[a] = h->centre[a];
    out->half[a] = h->half[a];
  }
  for (uint32_t i = 1; i < v->hullCount; ++i) {
    const VolumeHull* n = &set->hulls[v->firstHull + i];
    for (int a = 0; a < 3; ++a) {
      // Both ends are taken before centre and half are overwritten. A hull from -10 to 10 joined
      // with one from 25 to 35 gives -10 and 35, hence centre 12.5 and half 22.5.
      lo[a] = std::min(out->centre[a] - out->half[a], n->centre[a] - n->half[a]);
      hi[a] = std::max(out->centre[a] + out->half[a], n->centre[a] + n->half[a]);
      out->centre[a] = (hi[a] + lo[a]) * 0.5f;
      out->half[a] = out->centre[a] - lo[a];
    }
  }
}

// The point is inside if any one hull holds it, and a hull holds it if it lies within the box and
// between the planes of every slab. Returns 0 for an index past the region volumes.
int CM_PointInRegionVolume(uint32_t volume, const float* p) {
  const CollisionMap* map = CM_GetCollisionMap();
  const VolumeSet* set = &map->regionVolumes;
  if (volume >= set->modelCount) {
    return 0;
  }
  const VolumeModel* v = &set->models[volume];
  for (uint32_t i = 0; i < v->hullCount; ++i) {
    const VolumeHull* h = &set->hulls[v->firstHull + i];
    // Points exactly on a face are outside. Written as a negated test, so that a coordinate that
    // is not a number fails it and the hull is skipped.
    if (!(std::fabs(p[0] - h->centre[0]) < h->half[0] &&
          std::fabs(p[1] - h->centre[1]) < h->half[1] &&
          std::fabs(p[2] - h->centre[2]) < h->half[2])) {
      continue;
    }
    bool kept = true;
    for (uint32_t s = 0; s < h->slabCount && kept; ++s) {
      const VolumeSlab* slab = &set->slabs[h->firstSlab + s];
      const float d = slab->normal[0] * p[0] + slab->normal[1] * p[1] + slab->normal[2] * p[2];
      // A slab is the space between two parallel planes around dist. With normal (1, 0, 0), dist
      // 10 and half width 4, x must lie strictly between 6 and 14.
      kept = std::fabs(d - slab->dist) < slab->halfWidth;
    }
    if (kept) {
      return 1;
    }
  }
  return 0;
}

// Region 0 serves as the default region. A map without regions, the empty world included, gives 1.
float CM_GetDefaultRegionInverseScale() {
  const CollisionMap* map = CM_GetCollisionMap();
  if (!map->regionCount) {
    return 1.0f;
  }
  return 1.0f / map->regions[0].intensityScale;
}
