/*
 * Turns loose test geometry into a collision map laid out in memory as the collision code reads
 * it. The Add calls mostly gather data; Build then cuts meshes into partitions, splits the world
 * into nodes and leaves, hangs brush trees under the leaves and points the map at the builder's
 * arrays. While arrays still grow, links between them are kept as indices, some of them inside
 * pointer fields, and become addresses once growth ends. The map owns none of its arrays, so the
 * builder has to outlive its use, and additions must come before the first Build.
 */
#include "cm_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns corners into centre and half size: -16 to 48 becomes centre 16, half 32. Callers that
// start from the inverted range 1e30 to -1e30 must have merged at least one box, or the half comes
// out negative.
static Bounds BoundsOf(const float* mins, const float* maxs) {
  Bounds b;
  for (int a = 0; a < 3; ++a) {
    b.centre[a] = (mins[a] + maxs[a]) * 0.5f;
    b.half[a] = (maxs[a] - mins[a]) * 0.5f;
  }
  return b;
}

// Gives 0, 1 or 2 only for a normal that is exactly the positive axis. A negative axis such as
// (-1, 0, 0) gets 3 like any slanted plane, so code that reads a single coordinate by type needs
// no sign.
static uint8_t PlaneType(const float* n) {
  for (int a = 0; a < 3; ++a) {
    if (n[a] == 1.0f && n[(a + 1) % 3] == 0.0f && n[(a + 2) % 3] == 0.0f) {
      return static_cast<uint8_t>(a);
    }
  }
  return 3;
}

// Planes are appended without looking for duplicates. Callers keep the returned index and not an
// address, because the array may move with the next plane.
static uint32_t AddPlane(CmTreeStore* s, const float* n, float dist) {
  CollisionPlane p{};
  for (int a = 0; a < 3; ++a) {
    p.normal[a] = n[a];
  }
  p.dist = dist;
  p.type = PlaneType(n);
  s->planes.push_back(p);
  return static_cast<uint32_t>(s->planes.size() - 1);
}

// Bounds, contents and the brush itself go into three parallel arrays, so one index serves them
// all. Only the extra sides get planes here; a plain box has none and is described by its bounds
// alone.
static uint32_t AddBrushToStore(CmTreeStore* s, const CmBrushDesc& d) {
  CollisionBrush b{};
  b.glassNumber = d.glassNumber;
  for (int k = 0; k < 6; ++k) {
    b.axialMaterial[k] = d.axialMaterial[k];
  }
  s->sides.emplace_back();
  std::vector<CollisionBrushSide>& sides = s->sides.back();
  for (const CmBrushDesc::Side& side : d.sides) {
    CollisionBrushSide cs{};
    cs.planeIndex = AddPlane(s, side.normal, side.dist);
    cs.materialIndex = side.material;
    sides.push_back(cs);
  }
  b.sideCount = static_cast<uint16_t>(sides.size());
  // Taken after the last push_back, as the buffer may move while sides are added. The pointer
  // lasts only until CmFinishTree gathers the sides of all brushes into one array.
  b.sides = sides.empty() ? nullptr : sides.data();
  s->brushes.push_back(b);
  s->brushBounds.push_back(BoundsOf(d.mins, d.maxs));
  s->brushContents.push_back(d.contents);
  return static_cast<uint32_t>(s->brushes.size() - 1);
}

static float BrushLo(const CmTreeStore* s, uint32_t b, int a) {
  return s->brushBounds[b].centre[a] - s->brushBounds[b].half[a];
}
static float BrushHi(const CmTreeStore* s, uint32_t b, int a) {
  return s->brushBounds[b].centre[a] + s->brushBounds[b].half[a];
}

// Writes a leaf record: a positive count, the brush numbers and the union of their contents. The
// numbers are stored in 16 bits, which limits a tree to 65536 brushes.
static uint32_t PushList(CmTreeStore* s, const std::vector<uint32_t>& brushes) {
  LeafBrushNode n{};
  n.leafBrushCount = static_cast<int16_t>(brushes.size());
  s->brushLists.emplace_back();
  for (uint32_t b : brushes) {
    s->brushLists.back().push_back(static_cast<uint16_t>(b));
    n.contents |= s->brushContents[b];
  }
  // CmFinishTree does not set this pointer again, so a list must not be changed once its record
  // exists.
  n.data.brushes = s->brushLists.back().data();
  s->leafBrushNodes.push_back(n);
  return static_cast<uint32_t>(s->leafBrushNodes.size() - 1);
}

// Recursively splits brushes along the axis on which their centres spread most, at the median
// centre. Four boxes of half 10 centred at 0, 100, 200 and 300 split at 200: the last goes to
// child 0, the first two to child 1, and the one at 200 lies across. Three brushes or fewer, or a
// depth beyond 12, end in a plain list.
static uint32_t BuildKd(CmTreeStore* s, const std::vector<uint32_t>& brushes, int depth) {
  if (brushes.size() <= 3 || depth > 12) {
    return PushList(s, brushes);
  }
  int axis = 0;
  // Starting below zero makes axis 0 win even when all centres coincide; later axes need a
  // strictly larger spread.
  float bestSpread = -1.0f;
  for (int a = 0; a < 3; ++a) {
    float lo = 1e30f, hi = -1e30f;
    for (uint32_t b : brushes) {
      lo = std::min(lo, s->brushBounds[b].centre[a]);
      hi = std::max(hi, s->brushBounds[b].centre[a]);
    }
    if (hi - lo > bestSpread) {
      bestSpread = hi - lo;
      axis = a;
    }
  }
  std::vector<float> centres;
  for (uint32_t b : brushes) {
    centres.push_back(s->brushBounds[b].centre[axis]);
  }
  std::nth_element(centres.begin(), centres.begin() + centres.size() / 2, centres.end());
  const float x = centres[centres.size() / 2];
  std::vector<uint32_t> c0, c1, across;
  for (uint32_t b : brushes) {
    if (BrushLo(s, b, axis) >= x) {
      c0.push_back(b);
    } else if (BrushHi(s, b, axis) <= x) {
      c1.push_back(b);
    } else {
      across.push_back(b);
    }
  }
  // With one side empty a split would separate nothing, so the whole set becomes a list. This also
  // ends the recursion for brushes piled on one spot.
  if (c0.empty() || c1.empty()) {
    return PushList(s, brushes);
  }
  float lo = -1e30f, hi = 1e30f;
  for (uint32_t b : c1) {
    lo = std::max(lo, BrushHi(s, b, axis));
  }
  for (uint32_t b : c0) {
    hi = std::min(hi, BrushLo(s, b, axis));
  }
  LeafBrushNode n{};
  n.axis = static_cast<uint8_t>(axis);
  // A count of -1 tells the reader that the record directly after this one lists the brushes
  // across the split; 0 says there is no such record.
  n.leafBrushCount = across.empty() ? 0 : -1;
  // The split is stored as the middle and half width of the gap between the two sides. In the
  // example above the lower side ends at 110 and the upper begins at 290, giving a distance of 200
  // and a range of 90. The range is never negative, because both sides were sorted against the
  // same median.
  n.data.split.dist = (lo + hi) * 0.5f;
  n.data.split.range = (hi - lo) * 0.5f;
  for (uint32_t b : brushes) {
    n.contents |= s->brushContents[b];
  }
  s->leafBrushNodes.push_back(n);
  const uint32_t index = static_cast<uint32_t>(s->leafBrushNodes.size() - 1);
  if (!across.empty()) {
    // Has to be pushed before either child is built, since it is found by its place right after
    // the split record and not through an offset.
    PushList(s, across);
  }
  const uint32_t child0 = BuildKd(s, c0, depth + 1);
  const uint32_t child1 = BuildKd(s, c1, depth + 1);
  // Offsets count from the split record itself and must fit 16 bits. The record is looked up by
  // index again, because building the children may have moved the array.
  s->leafBrushNodes[index].childOffset[0] = static_cast<uint16_t>(child0 - index);
  s->leafBrushNodes[index].childOffset[1] = static_cast<uint16_t>(child1 - index);
  return index;
}

// Several trees share one record array, one for each leaf with brushes. The return value is the
// root's index, and 0 is reserved for a leaf without brushes, which is why the empty record goes
// in before the first real one.
int32_t CmBuildLeafBrushTree(CmTreeStore* s, const std::vector<uint32_t>& brushes) {
  if (brushes.empty()) {
    return 0;
  }
  if (s->leafBrushNodes.empty()) {
    s->leafBrushNodes.push_back(LeafBrushNode{});  // record 0 stands for "none"
  }
  return static_cast<int32_t>(BuildKd(s, brushes, 0));
}

// Stores the brushes and builds one tree over just these, whatever the store held before.
int32_t CmAddBrushesToTree(CmTreeStore* s, const std::vector<CmBrushDesc>& brushes) {
  std::vector<uint32_t> ids;
  for (const CmBrushDesc& d : brushes) {
    ids.push_back(AddBrushToStore(s, d));
  }
  return CmBuildLeafBrushTree(s, ids);
}

// Points the tree's counts and pointers at the store's arrays. It must run after the last
// addition, and again if an array has grown since, as Build does for the static model nodes.
// Running it twice works because the sides are copied out before the old array is replaced.
void CmFinishTree(CmTreeStore* s) {
  CollisionTree* t = &s->tree;
  // The brushes' sides move into one array, which bounds them.
  std::vector<CollisionBrushSide> all;
  for (const CollisionBrush& b : s->brushes) all.insert(all.end(), b.sides, b.sides + b.sideCount);
  s->sideArray.swap(all);
  size_t next = 0;
  for (CollisionBrush& b : s->brushes) {
    // Sides were gathered in brush order, so a running offset finds each brush's share. A brush
    // without sides gets null instead of the address of its successor's sides.
    b.sides = b.sideCount ? s->sideArray.data() + next : nullptr;
    next += b.sideCount;
  }
  t->brushSideCount = static_cast<uint32_t>(s->sideArray.size());
  t->brushSides = s->sideArray.empty() ? nullptr : s->sideArray.data();
  t->planeCount = static_cast<uint32_t>(s->planes.size());
  t->planes = s->planes.data();
  t->materialCount = static_cast<uint32_t>(s->materials.size());
  t->materials = s->materials.data();
  t->leafBrushNodeCount = static_cast<uint32_t>(s->leafBrushNodes.size());
  t->leafBrushNodes = s->leafBrushNodes.data();
  t->aabbCount = static_cast<int32_t>(s->aabbs.size());
  t->aabbs = s->aabbs.data();
  t->brushCount = static_cast<uint16_t>(s->brushes.size());
  t->brushes = s->brushes.data();
  t->brushBounds = s->brushBounds.data();
  t->brushContents = s->brushContents.data();
  t->vertexCount = static_cast<uint32_t>(s->vertices.size() / 3);
  // Vertices are kept as one flat run of floats, three to a vertex, which is also why the count is
  // divided by 3.
  t->vertices = reinterpret_cast<const float(*)[3]>(s->vertices.data());
  t->triangleCount = static_cast<uint32_t>(s->triangles.size() / 3);
  t->triangles = s->triangles.data();
  t->edgeWalkableBits = s->edgeBits.data();
  t->borderCount = static_cast<uint32_t>(s->borders.size());
  t->borders = s->borders.data();
  t->partitionCount = static_cast<uint32_t>(s->partitions.size());
  t->partitions = s->partitions.data();
  t->staticModelCount = static_cast<uint32_t>(s->staticModels.size());
  t->staticModels = s->staticModels.data();
  t->staticModelTree.nodeCount = static_cast<uint16_t>(s->staticModelNodes.size());
  t->staticModelTree.nodes = s->staticModelNodes.data();
  // Splits the reference range: numbers below the model count name static models, numbers from it
  // upwards name nodes.
  t->staticModelTree.refLimit = static_cast<uint16_t>(s->staticModels.size());
}

// ---------------------------------------------------------------------------------------------

CmMapBuilder::CmMapBuilder() { AddMaterial(0, 1); }

// The installed map points into this builder, so it has to be cleared before the arrays go. The
// comparison leaves another builder's map in place if that one was installed later.
CmMapBuilder::~CmMapBuilder() {
  if (built_ && CM_GetCollisionMap() == &map) CM_ClearCollisionMap(&map);
}

// The index is what brushes and meshes refer to. Number 0 is taken by the constructor, with
// contents 1, so a description left at zero already has a valid material.
uint16_t CmMapBuilder::AddMaterial(uint32_t surfaceFlags, uint32_t contents) {
  CollisionMaterial m{};
  m.name = "material";
  m.surfaceFlags = surfaceFlags;
  m.contents = contents;
  world.materials.push_back(m);
  return static_cast<uint16_t>(world.materials.size() - 1);
}

uint32_t CmMapBuilder::AddBrush(const CmBrushDesc& brush) {
  brushDescs.push_back(brush);
  return AddBrushToStore(&world, brush);
}

// No sides and zero material numbers: the box uses material 0 on all faces. The contents are the
// brush's own and are not read from that material.
uint32_t CmMapBuilder::AddBox(float x0, float y0, float z0, float x1, float y1, float z1,
                              uint32_t contents) {
  CmBrushDesc d{};
  d.mins[0] = x0;
  d.mins[1] = y0;
  d.mins[2] = z0;
  d.maxs[0] = x1;
  d.maxs[1] = y1;
  d.maxs[2] = z1;
  d.contents = contents;
  return AddBrush(d);
}

// Only records the description; its triangles are laid out in BuildMeshes. The index returned is
// also the mesh number used when leaves are filled.
uint32_t CmMapBuilder::AddMesh(const CmMeshDesc& mesh) {
  meshDescs.push_back(mesh);
  return static_cast<uint32_t>(meshDescs.size() - 1);
}

uint32_t CmMapBuilder::AddInlineModel(const std::vector<CmBrushDesc>& brushes) {
  inlineDescs_.push_back(brushes);
  // The size after the push is returned, so the first model added is number 1. Number 0 belongs to
  // the world.
  return static_cast<uint32_t>(inlineDescs_.size());
}

void CmMapBuilder::AddStaticModel(const float* mins, const float* maxs, uint32_t layer) {
  staticModelDummy_.emplace_back(XModel{});
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Bounds bounds = BoundsOf(mins, maxs);
  // The static model keeps this address, so the dummies must stay where they are while more are
  // added. The origin is the centre of the given box and the axes are unturned.
  AddStaticModel(&staticModelDummy_.back(), bounds.centre, identity,
                 mins, maxs, layer);
}

void CmMapBuilder::AddStaticModel(const XModel* model, const float* origin, const float (*axis)[3],
                                  const float* mins, const float* maxs, uint32_t layer) {
  StaticModel sm{};
  sm.model = model;
  sm.bounds = BoundsOf(mins, maxs);
  for (int a = 0; a < 3; ++a) {
    sm.origin[a] = origin[a];
    for (int k = 0; k < 3; ++k) {
      sm.axis[a][k] = axis[a][k];
    }
  }
  sm.layer = layer;
  world.staticModels.push_back(sm);
}

uint32_t CmMapBuilder::AddVolume(uint32_t contents, const std::vector<VolumeHull>& hulls,
                                 const std::vector<VolumeSlab>& slabs) {
  VolumeModel v{};
  v.contents = contents;
  v.firstHull = static_cast<uint16_t>(volumeHulls.size());
  v.hullCount = static_cast<uint16_t>(hulls.size());
  for (VolumeHull h : hulls) {
    // A hull names its first slab relative to the slabs passed with it. With 6 slabs already
    // stored, a hull starting at 2 becomes 8. The slabs are therefore appended only after this
    // loop, so that the size is still the old one.
    h.firstSlab = static_cast<uint16_t>(volumeSlabs.size() + h.firstSlab);
    volumeHulls.push_back(h);
  }
  volumeSlabs.insert(volumeSlabs.end(), slabs.begin(), slabs.end());
  volumeModels.push_back(v);
  return static_cast<uint32_t>(volumeModels.size() - 1);
}

void CmMapBuilder::BuildMeshes() {
  for (const CmMeshDesc& mesh : meshDescs) {
    MeshRoot root{};
    root.material = mesh.material;
    for (int a = 0; a < 3; ++a) {
      root.mins[a] = 1e30f;
      root.maxs[a] = -1e30f;
    }
    std::vector<CollisionAabb> children;
    // Held between 1 and 255: a step of 0 would never advance the loop, and the triangle count of
    // a partition is a single byte.
    const uint32_t per = std::max(1u, std::min(mesh.trianglesPerPartition, 255u));
    for (size_t first = 0; first < mesh.triangles.size(); first += per) {
      const size_t count = std::min<size_t>(per, mesh.triangles.size() - first);
      size_t v = world.vertices.size() / 3;
      // Triangle indices count from the start of a vertex block, so all vertices of a partition
      // must lie in the same one. If they would run over the end, the rest of the block is filled
      // with zeros and the partition starts in the next.
      if (v % CM_VERTEX_BLOCK_SIZE + 3 * count > CM_VERTEX_BLOCK_SIZE) {
        const size_t padded = (v / CM_VERTEX_BLOCK_SIZE + 1) * CM_VERTEX_BLOCK_SIZE;
        world.vertices.resize(padded * 3, 0.0f);
        v = padded;
      }
      TrianglePartition part{};
      part.vertexBlock = static_cast<uint8_t>(v / CM_VERTEX_BLOCK_SIZE);
      part.firstTriangle = static_cast<uint32_t>(world.triangles.size() / 3);
      part.triangleCount = static_cast<uint8_t>(count);
      float mins[3] = {1e30f, 1e30f, 1e30f}, maxs[3] = {-1e30f, -1e30f, -1e30f};
      for (size_t i = 0; i < count; ++i) {
        const CmTriangleDesc& tri = mesh.triangles[first + i];
        const uint32_t t = static_cast<uint32_t>(world.triangles.size() / 3);
        for (int k = 0; k < 3; ++k) {
          // Each corner gets a vertex of its own; nothing is shared between triangles, so a
          // partition needs exactly three vertices for each triangle.
          const size_t index = world.vertices.size() / 3;
          for (int a = 0; a < 3; ++a) {
            world.vertices.push_back(tri.v[k][a]);
            mins[a] = std::min(mins[a], tri.v[k][a]);
            maxs[a] = std::max(maxs[a], tri.v[k][a]);
          }
          world.triangles.push_back(
              static_cast<uint16_t>(index - size_t{part.vertexBlock} * CM_VERTEX_BLOCK_SIZE));
          // One bit for each edge over all triangles: edge 1 of triangle 5 is bit 16, the lowest
          // bit of byte 2. The array grows for edges that are not walkable too, so a lookup for
          // any triangle stays inside it.
          const uint32_t bit = 3 * t + k;
          if (world.edgeBits.size() <= bit / 8) {
            world.edgeBits.resize(bit / 8 + 1, 0);
          }
          if (tri.walkableEdges & (1u << k)) {
            world.edgeBits[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
          }
        }
      }
      // All borders of a mesh hang on its first partition, so a mesh with borders needs at least
      // one triangle.
      if (first == 0 && !mesh.borders.empty()) {
        for (const TerrainBorder& bd : mesh.borders) {
          for (float along : {bd.start, bd.start + bd.length}) {
            // An end point of the border: dist along the normal, then along the direction (normal
            // y, -normal x). With normal (1, 0), dist 64, start -32 and length 96 the ends are
            // (64, 32) and (64, -64). They widen the box, so that a query near the border still
            // reaches this partition.
            const float p[3] = {bd.normal[0] * bd.dist + bd.normal[1] * along,
                                bd.normal[1] * bd.dist - bd.normal[0] * along,
                                bd.zBase + bd.zSlope * (along - bd.start)};
            for (int a = 0; a < 3; ++a) {
              mins[a] = std::min(mins[a], p[a]);
              maxs[a] = std::max(maxs[a], p[a]);
            }
          }
        }
        part.borderCount = static_cast<uint8_t>(mesh.borders.size());
        // Pointer fixed in Build once the border array stops growing.
        part.borders = reinterpret_cast<const TerrainBorder*>(world.borders.size() + 1);
        world.borders.insert(world.borders.end(), mesh.borders.begin(), mesh.borders.end());
      }
      world.partitions.push_back(part);
      CollisionAabb node{};
      for (int a = 0; a < 3; ++a) {
        // A little slack, as a compiler rounds its boxes outwards.
        node.centre[a] = (mins[a] + maxs[a]) * 0.5f;
        node.half[a] = (maxs[a] - mins[a]) * 0.5f + 0.5f;
        // The root's box is kept without the half unit of slack. Code that compares it with a
        // plane or a leaf adds the 0.5 itself.
        root.mins[a] = std::min(root.mins[a], mins[a]);
        root.maxs[a] = std::max(root.maxs[a], maxs[a]);
      }
      node.materialIndex = mesh.material;
      // For a node without children this field names its partition instead of a child node.
      node.firstChild = static_cast<uint32_t>(world.partitions.size() - 1);
      children.push_back(node);
    }
    // The root's children: one node per partition, copied under every leaf that holds the mesh.
    CollisionAabb r{};
    for (int a = 0; a < 3; ++a) {
      r.centre[a] = (root.mins[a] + root.maxs[a]) * 0.5f;
      r.half[a] = (root.maxs[a] - root.mins[a]) * 0.5f + 0.5f;
    }
    r.materialIndex = mesh.material;
    // The first child is left open here, because each leaf that holds the mesh receives its own
    // copy of the children at another place.
    r.childCount = static_cast<uint16_t>(children.size());
    meshNodes_.push_back(r);
    meshChildren_.push_back(children);
    meshRoots_.push_back(root);
  }
}

// Makes one leaf and returns its number inverted, so that a child number below zero means a leaf:
// leaf 0 is -1, leaf 3 is -4. The same brush or mesh may be given to several leaves.
int CmMapBuilder::MakeLeaf(const std::vector<uint32_t>& brushes,
                           const std::vector<uint32_t>& meshes) {
  CollisionLeaf leaf{};
  float mins[3] = {1e30f, 1e30f, 1e30f}, maxs[3] = {-1e30f, -1e30f, -1e30f};
  for (uint32_t b : brushes) {
    leaf.brushContents |= world.brushContents[b];
    for (int a = 0; a < 3; ++a) {
      mins[a] = std::min(mins[a], BrushLo(&world, b, a));
      maxs[a] = std::max(maxs[a], BrushHi(&world, b, a));
    }
  }
  // The leaf's entries lie together; each has children of its own (a node has one parent),
  // while the partitions they name are shared between leaves.
  leaf.firstAabb = static_cast<uint32_t>(world.aabbs.size());
  for (uint32_t m : meshes) {
    world.aabbs.push_back(meshNodes_[m]);
    leaf.triangleContents |= world.materials[meshRoots_[m].material].contents;
    for (int a = 0; a < 3; ++a) {
      mins[a] = std::min(mins[a], meshRoots_[m].mins[a] - 0.5f);
      maxs[a] = std::max(maxs[a], meshRoots_[m].maxs[a] + 0.5f);
    }
  }
  for (size_t k = 0; k < meshes.size(); ++k) {
    // The size before the insertion is where this mesh's children will start. With two meshes of
    // three and one partitions and a first entry of 10, the roots take 10 and 11, the children 12
    // to 14 and 15.
    world.aabbs[leaf.firstAabb + k].firstChild = static_cast<uint32_t>(world.aabbs.size());
    const std::vector<CollisionAabb>& children = meshChildren_[meshes[k]];
    world.aabbs.insert(world.aabbs.end(), children.begin(), children.end());
  }
  leaf.aabbCount = static_cast<uint32_t>(meshes.size());
  // An empty leaf keeps its zero bounds; the inverted starting range would otherwise be turned
  // into a negative half size.
  if (!brushes.empty() || !meshes.empty()) {
    leaf.bounds = BoundsOf(mins, maxs);
  }
  leaf.leafBrushNode = CmBuildLeafBrushTree(&world, brushes);
  leaves.push_back(leaf);
  return ~static_cast<int>(leaves.size() - 1);
}

int CmMapBuilder::BuildNode(const float* mins, const float* maxs,
                            const std::vector<uint32_t>& brushes,
                            const std::vector<uint32_t>& meshes, uint32_t depth) {
  // The depth limit is needed besides the item limit: items that cross or touch a plane go to both
  // sides, so a crowded spot might never get down to the wanted number.
  if (brushes.size() + meshes.size() <= maxLeafItems_ || depth >= maxDepth_) {
    return MakeLeaf(brushes, meshes);
  }
  // Only odd depths are slanted. The levels between them split along an axis, which is what makes
  // the boxes shrink.
  if (diagonalSplits_ && depth % 2 == 1) {
    return BuildDiagonalNode(mins, maxs, brushes, meshes, depth);
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (maxs[a] - mins[a] > maxs[axis] - mins[axis]) {
      axis = a;
    }
  }
  // Rounded down to a whole number: a side from 0 to 5 splits at 2. When sides are equally long
  // the earliest axis is taken, so the world's cube is first split on x at 0.
  const float dist = std::floor((mins[axis] + maxs[axis]) * 0.5f);
  std::vector<uint32_t> fb, bb, fm, bm;
  for (uint32_t b : brushes) {
    // Both tests include equality, so a brush that ends exactly on the plane is listed in front
    // and behind. No item can fall between the two sides, and a trace along the plane meets it
    // either way.
    if (BrushHi(&world, b, axis) >= dist) fb.push_back(b);
    if (BrushLo(&world, b, axis) <= dist) bb.push_back(b);
  }
  for (uint32_t m : meshes) {
    if (meshRoots_[m].maxs[axis] + 0.5f >= dist) fm.push_back(m);
    if (meshRoots_[m].mins[axis] - 0.5f <= dist) bm.push_back(m);
  }
  float n[3] = {0.0f, 0.0f, 0.0f};
  n[axis] = 1.0f;
  // The front child covers the box from the plane upwards, the back child the part below it.
  float fmins[3] = {mins[0], mins[1], mins[2]}, bmaxs[3] = {maxs[0], maxs[1], maxs[2]};
  fmins[axis] = dist;
  bmaxs[axis] = dist;
  const float* boxes[4] = {fmins, maxs, mins, bmaxs};
  return AddSplitNode(n, dist, {fb, fm, bb, bm}, boxes, depth);
}

// The node of a plane over its two children, each built in its box (front mins and maxs, back
// mins and maxs).
int CmMapBuilder::AddSplitNode(const float* normal, float dist, const Sides& sides,
                               const float* const* boxes, uint32_t depth) {
  const uint32_t plane = AddPlane(&world, normal, dist);
  // The node is added before its children, so the first split ends up as node 0, the root. It is
  // then reached by index, as the recursion may move the array.
  nodes.push_back(CollisionNode{});
  const size_t index = nodes.size() - 1;
  const int front = BuildNode(boxes[0], boxes[1], sides.frontBrushes, sides.frontMeshes, depth + 1);
  const int back = BuildNode(boxes[2], boxes[3], sides.backBrushes, sides.backMeshes, depth + 1);
  // Stores the plane's number in the pointer field, since planes are still being added. Build
  // replaces it with the address.
  nodes[index].plane = reinterpret_cast<const CollisionPlane*>(uintptr_t{plane});
  // Sixteen bits hold both kinds of child: node numbers up to 32767 and inverted leaf numbers down
  // to -32768.
  nodes[index].children[0] = static_cast<int16_t>(front);
  nodes[index].children[1] = static_cast<int16_t>(back);
  return static_cast<int>(index);
}

// A slanted plane through the middle of the box; both children keep the box, the axial split
// of the next level shrinks it.
int CmMapBuilder::BuildDiagonalNode(const float* mins, const float* maxs,
                                    const std::vector<uint32_t>& brushes,
                                    const std::vector<uint32_t>& meshes, uint32_t depth) {
  // All four are of unit length, so dist is a true distance; the last is 0.2304 + 0.4096 + 0.36 =
  // 1. Depths 1, 3, 5 and 7 use them in turn and depth 9 begins again.
  static const float kNormals[4][3] = {
      {0.6f, 0.8f, 0.0f}, {0.6f, 0.0f, 0.8f}, {0.0f, -0.8f, 0.6f}, {0.48f, -0.64f, 0.6f}};
  const float* n = kNormals[(depth / 2) % 4];
  float dist = 0.0f;
  for (int a = 0; a < 3; ++a) {
    dist += n[a] * (mins[a] + maxs[a]) * 0.5f;
  }
  dist = std::floor(dist);
  // The reach of a box along the normal, from its lowest to its highest corner.
  auto span = [n](const float* lo, const float* hi, float* low, float* high) {
    *low = *high = 0.0f;
    // Each axis adds its lower and higher product, whichever corner that comes from, so negative
    // components work as well. For the normal (0, -0.8, 0.6) and a box from 0 to 10 on each axis
    // the reach is -8 to 6.
    for (int a = 0; a < 3; ++a) {
      *low += std::min(n[a] * lo[a], n[a] * hi[a]);
      *high += std::max(n[a] * lo[a], n[a] * hi[a]);
    }
  };
  std::vector<uint32_t> fb, bb, fm, bm;
  for (uint32_t b : brushes) {
    float lo[3], hi[3], low, high;
    for (int a = 0; a < 3; ++a) {
      lo[a] = BrushLo(&world, b, a);
      hi[a] = BrushHi(&world, b, a);
    }
    span(lo, hi, &low, &high);
    if (high >= dist) fb.push_back(b);
    if (low <= dist) bb.push_back(b);
  }
  for (uint32_t m : meshes) {
    float lo[3], hi[3], low, high;
    for (int a = 0; a < 3; ++a) {
      // The same half unit of slack as in the axial split, so that a mesh is sorted by the box its
      // leaf entry has.
      lo[a] = meshRoots_[m].mins[a] - 0.5f;
      hi[a] = meshRoots_[m].maxs[a] + 0.5f;
    }
    span(lo, hi, &low, &high);
    if (high >= dist) fm.push_back(m);
    if (low <= dist) bm.push_back(m);
  }
  const float* boxes[4] = {mins, maxs, mins, maxs};
  return AddSplitNode(n, dist, {fb, fm, bb, bm}, boxes, depth);
}

// Only the first call builds; later ones return the same map, and what was added in between is not
// worked in. The steps depend on their order: meshes before the node tree that sorts them, and
// addresses only once the arrays have their final size.
CollisionMap* CmMapBuilder::Build() {
  if (built_) {
    return &map;
  }
  built_ = true;
  BuildMeshes();
  std::vector<uint32_t> allBrushes, allMeshes;
  // Only sets where the planes fall. Items outside this box still reach a leaf, as they are sorted
  // by their position against each plane.
  float mins[3] = {-4096.0f, -4096.0f, -4096.0f}, maxs[3] = {4096.0f, 4096.0f, 4096.0f};
  for (uint32_t b = 0; b < world.brushes.size(); ++b) {
    allBrushes.push_back(b);
  }
  for (uint32_t m = 0; m < meshRoots_.size(); ++m) {
    allMeshes.push_back(m);
  }
  const int root = BuildNode(mins, maxs, allBrushes, allMeshes, 0);
  // Everything fitted into one leaf and no node was made. A node with that leaf on both sides is
  // put in, so the map still has a root node; where its plane lies makes no difference.
  if (root < 0) {
    float n[3] = {0.0f, 0.0f, 1.0f};
    const uint32_t plane = AddPlane(&world, n, 0.0f);
    nodes.insert(nodes.begin(), CollisionNode{});
    nodes[0].plane = reinterpret_cast<const CollisionPlane*>(uintptr_t{plane});
    nodes[0].children[0] = static_cast<int16_t>(root);
    nodes[0].children[1] = static_cast<int16_t>(root);
  }
  CmFinishTree(&world);
  for (CollisionNode& node : nodes) {
    // Turns the stored plane numbers into addresses. From here on no world plane may be added, or
    // these pointers would be left behind by a move of the array.
    node.plane = &world.planes[reinterpret_cast<uintptr_t>(node.plane)];
  }
  for (TrianglePartition& part : world.partitions) {
    if (part.borderCount) {
      part.borders = &world.borders[reinterpret_cast<uintptr_t>(part.borders) - 1];
    }
  }

  // Inline models: model 0 the world, then each of its own tree.
  inlineModels.clear();
  InlineModel worldModel{};
  worldModel.bounds = BoundsOf(mins, maxs);
  inlineModels.push_back(worldModel);
  for (const std::vector<CmBrushDesc>& descs : inlineDescs_) {
    inlineTrees_.emplace_back();
    CmTreeStore* s = &inlineTrees_.back();
    // The brushes of an inline model use the builder's material numbers, so its separate tree
    // needs the same table.
    s->materials = world.materials;
    InlineModel im{};
    im.leaf.leafBrushNode = CmAddBrushesToTree(s, descs);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const CmBrushDesc& d : descs) {
      im.leaf.brushContents |= d.contents;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], d.mins[a]);
        hi[a] = std::max(hi[a], d.maxs[a]);
      }
    }
    im.bounds = BoundsOf(lo, hi);
    im.leaf.bounds = im.bounds;
    CmFinishTree(s);
    // The map keeps the address of this tree, so the stores must not move while further inline
    // models are added.
    im.tree = &s->tree;
    inlineModels.push_back(im);
  }

  // Static models: a root over them all, or, past two models, a root over nodes of two
  // consecutive models each.
  if (!world.staticModels.empty()) {
    const uint32_t count = static_cast<uint32_t>(world.staticModels.size());
    auto boundsOf = [this](uint32_t first, uint32_t n) {
      float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
      for (uint32_t m = first; m < first + n; ++m) {
        const StaticModel& sm = world.staticModels[m];
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], sm.bounds.centre[a] - sm.bounds.half[a]);
          hi[a] = std::max(hi[a], sm.bounds.centre[a] + sm.bounds.half[a]);
        }
      }
      return BoundsOf(lo, hi);
    };
    StaticModelNode rootNode{};
    rootNode.bounds = boundsOf(0, count);
    world.staticModelNodes.push_back(rootNode);
    if (count <= 2) {
      world.staticModelNodes[0].firstRef = 0;
      world.staticModelNodes[0].refCount = static_cast<uint8_t>(count);
    } else {
      // Node references count from the model count (the tree's reference limit).
      world.staticModelNodes[0].firstRef = static_cast<uint16_t>(count + 1);
      for (uint32_t first = 0; first < count; first += 2) {
        StaticModelNode group{};
        group.refCount = static_cast<uint8_t>(std::min(2u, count - first));
        group.firstRef = static_cast<uint16_t>(first);
        group.bounds = boundsOf(first, group.refCount);
        world.staticModelNodes.push_back(group);
      }
      world.staticModelNodes[0].refCount = static_cast<uint8_t>(world.staticModelNodes.size() - 1);
    }
    // The static model nodes were added after the first pass, so the tree has to pick up their
    // count and address. This must also precede the copy of the tree into the map.
    CmFinishTree(&world);
  }

  mapEnts.name = "test";
  mapEnts.entityString = "{\n\"classname\" \"worldspawn\"\n}\n";
  // The length includes the terminating zero.
  mapEnts.length = static_cast<uint32_t>(strlen(mapEnts.entityString) + 1);
  mapEnts.volumes.modelCount = static_cast<uint32_t>(volumeModels.size());
  mapEnts.volumes.models = volumeModels.data();
  mapEnts.volumes.hullCount = static_cast<uint32_t>(volumeHulls.size());
  mapEnts.volumes.hulls = volumeHulls.data();
  mapEnts.volumes.slabCount = static_cast<uint32_t>(volumeSlabs.size());
  mapEnts.volumes.slabs = volumeSlabs.data();

  map = CollisionMap{};
  map.name = "test";
  map.worldTree = world.tree;
  map.nodeCount = static_cast<uint32_t>(nodes.size());
  map.nodes = nodes.data();
  map.leafCount = static_cast<uint32_t>(leaves.size());
  map.leaves = leaves.data();
  // Set only now, since the world model refers to the map's own copy of the tree and the map was
  // just reset.
  inlineModels[0].tree = &map.worldTree;
  map.inlineModelCount = static_cast<uint32_t>(inlineModels.size());
  map.inlineModels = inlineModels.data();
  map.mapEnts = &mapEnts;
  map.checksum = 0x1234ABCDu;
  map.artVolumeCount = static_cast<uint32_t>(artVolumes.size());
  map.artVolumes = artVolumes.empty() ? nullptr : artVolumes.data();
  for (size_t i = 0; i < artShapes.size(); i++) {
    for (size_t b = 0; b < artBoxes[i].size(); b++) {
      // Boxes and slabs are kept in parallel nested arrays while they grow and are joined here. An
      // empty list becomes a null pointer with a count of 0.
      artBoxes[i][b].slabCount = static_cast<uint32_t>(artSlabs[i][b].size());
      artBoxes[i][b].slabs = artSlabs[i][b].empty() ? nullptr : artSlabs[i][b].data();
    }
    artShapes[i].boxCount = static_cast<uint16_t>(artBoxes[i].size());
    artShapes[i].boxes = artBoxes[i].empty() ? nullptr : artBoxes[i].data();
  }
  map.artVolumeShapes = artShapes.empty() ? nullptr : artShapes.data();
  map.stringPoolSize = static_cast<uint32_t>(stringPool.size());
  map.stringPool = stringPool.empty() ? nullptr : stringPool.data();
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    const size_t n = dynEntDefs[list].size();
    // Definitions come from the test; poses, client data and links are working arrays of the same
    // length, starting out zeroed, so one index fits all four.
    dynEntPoses[list].assign(n, DynEntityPose{});
    dynEntClients[list].assign(n, DynEntityClient{});
    dynEntLinks[list].assign(n, DynEntitySectorLink{});
    map.dynEnts.count[list] = static_cast<uint16_t>(n);
    map.dynEnts.defs[list] = n ? dynEntDefs[list].data() : nullptr;
    map.dynEnts.poses[list] = n ? dynEntPoses[list].data() : nullptr;
    map.dynEnts.clients[list] = n ? dynEntClients[list].data() : nullptr;
    map.dynEnts.links[list] = n ? dynEntLinks[list].data() : nullptr;
  }
  map.spawnCount = static_cast<uint32_t>(spawns.size());
  map.spawns = spawns.empty() ? nullptr : spawns.data();
  return &map;
}

// Numbers count separately in each list, so an index means something only together with its list.
uint16_t CmMapBuilder::AddDynEnt(int list, const DynEntityDef& def) {
  dynEntDefs[list].push_back(def);
  return static_cast<uint16_t>(dynEntDefs[list].size() - 1);
}

void CmMapBuilder::AddSpawn(uint32_t name, const float* origin, float yaw) {
  CollisionSpawnRecord r{};
  r.index = static_cast<uint32_t>(spawns.size());
  r.name = name;
  memcpy(r.origin, origin, sizeof(r.origin));
  r.angles[1] = yaw;
  spawns.push_back(r);
}

// Returns the offset of the text in the shared pool, or -1 for no text. The terminator is stored
// too: after "fog" at 0 the next string starts at 4. Offsets are 16-bit signed, so the pool has to
// stay below 32768 bytes.
int16_t CmMapBuilder::AddMapString(const char* text) {
  if (!text) return -1;
  const auto at = static_cast<int16_t>(stringPool.size());
  stringPool.insert(stringPool.end(), text, text + strlen(text) + 1);
  return at;
}

// Starts a new volume and its matching shape, box list and slab list, all at the same index. The
// box and slab calls that follow apply to it. A flag is set for each name that is not null, so an
// empty string counts as named.
uint32_t CmMapBuilder::AddArtVolume(const char* fog, const char* lightSet, const char* soundZone, const char* water) {
  ArtVolume v{};
  v.fogName = AddMapString(fog);
  v.lightSetName = AddMapString(lightSet);
  v.soundZoneName = AddMapString(soundZone);
  v.waterName = AddMapString(water);
  v.flags = static_cast<uint16_t>((fog ? ART_VOLUME_NAMES_FOG : 0) | (lightSet ? ART_VOLUME_NAMES_LIGHT_SET : 0) | (soundZone ? ART_VOLUME_NAMES_SOUND_ZONE : 0) |
                                  (water ? ART_VOLUME_NAMES_WATER : 0));
  artVolumes.push_back(v);
  ArtVolumeShape shape{};
  shape.colorTableName = -1;
  shape.segmentVolumes[0] = shape.segmentVolumes[1] = ART_VOLUME_SHAPE_NO_VOLUME;
  artShapes.push_back(shape);
  artBoxes.emplace_back();
  artSlabs.emplace_back();
  return static_cast<uint32_t>(artVolumes.size() - 1);
}

// Needs a volume to have been added. The slab list added alongside keeps boxes and slabs in step;
// the zero count and null pointer are filled in by Build.
void CmMapBuilder::AddArtBox(float cx, float cy, float cz, float hx, float hy, float hz) {
  artBoxes.back().push_back({{cx, cy, cz}, {hx, hy, hz}, 0, {}, nullptr});
  artSlabs.back().emplace_back();
}

// Goes to the most recent box of the most recent volume, so a box must have been added to that
// volume first.
void CmMapBuilder::AddArtSlab(float nx, float ny, float nz, float distance, float halfWidth) {
  artSlabs.back().back().push_back({{nx, ny, nz}, distance, halfWidth});
}

// Use the reference before adding another volume, which may move the shapes. Build overwrites the
// box count and box pointer set through it.
ArtVolumeShape& CmMapBuilder::ArtShape() { return artShapes.back(); }

#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"

// Sets up the main thread and then the hunk, once per process, however many tests install a map.
// The result is always true.
bool CmInitOnce() {
  static bool s_ready = false;
  if (!s_ready) {
    Sys_InitMainThread();
    Hunk_Init();
    s_ready = true;
  }
  return true;
}

// Installs the builder's map, building it if needed. The builder must stay alive as long as the
// map is in use; the checksum handed back is not passed on.
void CmInstall(CmMapBuilder* builder) {
  CmInitOnce();
  uint32_t checksum = 0;
  CM_InstallMap(builder->Build(), &checksum);
}
