/*
 * Builds complete models for collision tests, with all their memory owned by the builder, so a
 * model is valid only as long as its XModelCollBuilder. Build flattens the triangles of every part
 * into one surface's vertex and index arrays, records each part's range, box and bone, and calls
 * BuildTree for parts that want a tree. BuildTree sets the scale from coordinates to 16-bit
 * integers, and Split then divides the triangles recursively, with Quantise giving each node its
 * box. Pointers into vectors are stored only after those vectors are full.
 */
#pragma once
// Collision surfaces of models built in memory: triangles grouped into parts, each bound to a
// bone, optionally with a quantised bounding-box tree of two triangles a leaf (stored as a
// pair reference when they are consecutive).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numeric>
#include <vector>

#include "anim/xmodel_types.h"

using CollTri = std::array<std::array<float, 3>, 3>;

struct CollPartSpec {
  std::vector<CollTri> triangles;
  uint32_t bone = 0;
  uint32_t contents = 1;
  uint32_t surfaceFlags = 0;
  bool tree = true;
};

// The outward faces of a box: two triangles a face, wound so that a segment from outside hits.
inline std::vector<CollTri> BoxTriangles(const float* lo, const float* hi) {
  std::vector<CollTri> out;
  for (int axis = 0; axis < 3; ++axis) {
    // Taking the axes in cyclic order makes u cross v point along +axis, for example x cross y
    // along z. The low and high faces therefore need opposite winding.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const float c = side ? hi[axis] : lo[axis];
      auto p = [&](float a, float b) {
        std::array<float, 3> q{};
        q[axis] = c;
        q[u] = a;
        q[v] = b;
        return q;
      };
      const std::array<float, 3> p00 = p(lo[u], lo[v]), p10 = p(hi[u], lo[v]), p11 = p(hi[u], hi[v]), p01 = p(lo[u], hi[v]);
      // (A - C) x (A - B) points out of the box, toward the side a hit comes from.
      if (side) {
        out.push_back({p00, p11, p10});
        out.push_back({p00, p01, p11});
      } else {
        out.push_back({p00, p10, p11});
        out.push_back({p00, p11, p01});
      }
    }
  }
  return out;
}

class XModelCollBuilder {
 public:
  // One surface holding every part; the model's collision level is 0.
  XModel* Build(const std::vector<CollPartSpec>& parts, int numBones = 1) {
    // A new record for each call, so models built earlier stay valid.
    Storage& s = storage_.emplace_back();
    s.model = XModel{};
    s.model.name = "collision";
    s.model.numBones = static_cast<uint8_t>(numBones);
    s.model.numRootBones = 1;
    s.model.translationScale = 1.0f;
    s.base.resize(numBones);
    for (XModelBaseMat& b : s.base) b = {{0, 0, 0, 1}, {0, 0, 0}, 2.0f};
    s.model.baseMats = s.base.data();
    s.parentList.assign(numBones, 1);
    s.model.parentList = s.parentList.data();
    for (const CollPartSpec& p : parts) {
      XSurfaceCollisionPart entry = {};
      // Counted in triangles over the whole surface, before this part adds its own.
      entry.firstTriangle = static_cast<uint16_t>(s.tris.size() / 3);
      entry.triangleCount = static_cast<uint16_t>(p.triangles.size());
      // The box starts inside out and only vertices bring it to real bounds, so a part needs at
      // least one triangle.
      float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
      for (const CollTri& t : p.triangles) {
        const float n[3] = {0, 0, 1};
        for (const auto& v : t) {
          // Corners are not shared: each gets a vertex of its own, so the index is simply the next
          // position. With 16-bit indices and counts this allows 21845 triangles in a model.
          s.tris.push_back(static_cast<uint16_t>(s.verts.size()));
          // The normal is +z for every vertex, whichever way its triangle faces.
          XModelCollVert cv = {{v[0], v[1], v[2]}, PackNormal(n)};
          s.verts.push_back(cv);
          for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
          }
        }
      }
      if (p.tree) entry.tree = BuildTree(&s, p.triangles, lo, hi);
      s.parts.push_back(entry);
      XModelCollPart cp = {};
      for (int a = 0; a < 3; ++a) {
        cp.centre[a] = 0.5f * (lo[a] + hi[a]);
        cp.halfSize[a] = 0.5f * (hi[a] - lo[a]);
      }
      cp.bone = p.bone;
      cp.contents = p.contents;
      cp.surfaceFlags = p.surfaceFlags;
      s.collParts.push_back(cp);
      // The model's contents are the union of those of its parts.
      s.model.contents |= p.contents;
    }
    XModelSurface& surf = s.surface;
    surf = XModelSurface{};
    surf.numCollParts = static_cast<uint8_t>(parts.size());
    surf.vertCount = static_cast<uint16_t>(s.verts.size());
    surf.triCount = static_cast<uint16_t>(s.tris.size() / 3);
    surf.triangles = s.tris.data();
    surf.collVerts = s.verts.data();
    surf.partTriangles = s.parts.data();
    s.model.collParts = s.collParts.data();
    s.model.numCollParts = static_cast<uint16_t>(s.collParts.size());
    s.model.collisionLod = 0;
    s.model.numLods = 1;
    s.model.lods[0].numsurfs = 1;
    s.model.lods[0].surfaces = &s.surface;
    return &s.model;
  }

  static uint32_t PackNormal(const float* n) {
    uint32_t out = 0;
    // Ten bits an axis, x lowest: -1 becomes 0, 0 becomes 512 and 1 becomes 1023. A component
    // outside -1..1 would spill into its neighbour's bits.
    for (int a = 0; a < 3; ++a) out |= static_cast<uint32_t>(std::lround(n[a] * 511.5f + 511.5f)) << (10 * a);
    return out;
  }

  // The tree's node and reference counts of the last part built with one.
  int lastLeaves = 0;

 private:
  struct TreeStorage {
    CollTree tree;
    std::vector<CollTreeNode> nodes;
    std::vector<uint16_t> refs;
  };
  struct Storage {
    XModel model;
    XModelSurface surface;
    std::vector<XModelBaseMat> base;
    std::vector<uint8_t> parentList;
    std::vector<XModelCollVert> verts;
    std::vector<uint16_t> tris;
    std::vector<XSurfaceCollisionPart> parts;
    std::vector<XModelCollPart> collParts;
    // A deque, because the parts point at their trees and adding another must not move the earlier
    // ones.
    std::deque<TreeStorage> trees;
  };

  CollTree* BuildTree(Storage* s, const std::vector<CollTri>& tris, const float* lo, const float* hi) {
    TreeStorage& t = s->trees.emplace_back();
    for (int a = 0; a < 3; ++a) {
      // With the scale below, a part from 0 to 10 gets offset 1 and scale 60000/12 = 5000, so it
      // spans 5000 to 55000, clear of both ends of 16 bits. The added room also keeps the extent
      // of a flat part from being zero.
      t.tree.offset[a] = -lo[a] + 1.0f;  // one unit of room below the minimum
      const float extent = hi[a] - lo[a] + 2.0f;
      t.tree.scale[a] = 60000.0f / extent;
    }
    // Triangle numbers in the tree count from the start of the part, not of the surface.
    std::vector<int> order(tris.size());
    std::iota(order.begin(), order.end(), 0);
    // The root must exist before Split, which fills in a node already in the list.
    t.nodes.push_back({});
    lastLeaves = 0;
    Split(&t, tris, order, 0);
    t.tree.nodes = t.nodes.data();
    t.tree.triangleRefs = t.refs.data();
    t.tree.numNodes = static_cast<uint16_t>(t.nodes.size());
    t.tree.numTriangleRefs = static_cast<uint16_t>(t.refs.size());
    return &t.tree;
  }

  static void Quantise(const CollTree& tree, const std::vector<CollTri>& tris, const std::vector<int>& ids,
                       CollTreeNode* node) {
    for (int a = 0; a < 3; ++a) {
      float lo = 1e30f, hi = -1e30f;
      for (int i : ids) {
        for (const auto& v : tris[i]) {
          lo = std::min(lo, v[a]);
          hi = std::max(hi, v[a]);
        }
      }
      // Rounding the minimum down and the maximum up keeps the rounding from shrinking the box.
      node->mins[a] = static_cast<uint16_t>(std::floor((lo + tree.offset[a]) * tree.scale[a]));
      node->maxs[a] = static_cast<uint16_t>(std::ceil((hi + tree.offset[a]) * tree.scale[a]));
    }
  }

  // Nodes are addressed by index throughout, because adding children may move the list and would
  // invalidate a reference.
  void Split(TreeStorage* t, const std::vector<CollTri>& tris, std::vector<int> ids, int index) {
    Quantise(t->tree, tris, ids, &t->nodes[index]);
    if (ids.size() <= 2) {
      t->nodes[index].first = static_cast<uint16_t>(t->refs.size());
      // The triangles arrive in centroid order, so without sorting 5 and 4 would not be seen as a
      // pair.
      std::sort(ids.begin(), ids.end());
      // Triangles 4 and 5 become the single reference COLL_TREE_LEAF + 4, while 4 and 7 become two
      // plain references.
      if (ids.size() == 2 && ids[1] == ids[0] + 1) {
        t->refs.push_back(static_cast<uint16_t>(COLL_TREE_LEAF + ids[0]));
      } else {
        for (int i : ids) t->refs.push_back(static_cast<uint16_t>(i));
      }
      // COLL_TREE_LEAF marks the node as a leaf, and the rest counts references, not triangles: a
      // consecutive pair counts 1.
      t->nodes[index].count = static_cast<uint16_t>(COLL_TREE_LEAF + (t->refs.size() - t->nodes[index].first));
      ++lastLeaves;
      return;
    }
    // Median split along the widest axis of the centroids.
    int axis = 0;
    // Below any possible spread, so an axis is chosen even when all centroids coincide.
    float best = -1.0f;
    for (int a = 0; a < 3; ++a) {
      float lo = 1e30f, hi = -1e30f;
      for (int i : ids) {
        // The sum of the corners, three times the centroid, orders the triangles just as well
        // without dividing.
        const float c = tris[i][0][a] + tris[i][1][a] + tris[i][2][a];
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
      if (hi - lo > best) {
        best = hi - lo;
        axis = a;
      }
    }
    std::sort(ids.begin(), ids.end(), [&](int x, int y) {
      const float cx = tris[x][0][axis] + tris[x][1][axis] + tris[x][2][axis];
      const float cy = tris[y][0][axis] + tris[y][1][axis] + tris[y][2][axis];
      // Equal centroids fall back to the triangle number, so the order, and with it the tree, is
      // the same on every run.
      return cx < cy || (cx == cy && x < y);
    });
    // At least three triangles remain here, so neither half is empty and the recursion ends; five
    // split into two and three.
    const size_t half = ids.size() / 2;
    const int first = static_cast<int>(t->nodes.size());
    // Both children are added before either is split. Otherwise the nodes below the first would
    // come between them, and the second would not be at first + 1.
    t->nodes.push_back({});
    t->nodes.push_back({});
    t->nodes[index].first = static_cast<uint16_t>(first);
    t->nodes[index].count = 2;
    Split(t, tris, std::vector<int>(ids.begin(), ids.begin() + half), first);
    Split(t, tris, std::vector<int>(ids.begin() + half, ids.end()), first + 1);
  }

  // A deque keeps its elements in place as it grows, which the returned model pointers depend on.
  std::deque<Storage> storage_;
};
