#pragma once
// Mesh fixtures for the triangle, height-field, tree-mesh and mesh-contact tests: a height
// generator, a tree-mesh builder that writes the stored format the way a level's collision
// data would (median splits, quantised node bounds rounded outwards, nodes depth first with the
// first child next, neighbours from shared edges), and double-precision references for rays
// against triangles and triangles against boxes. The mesh benchmark builds its scenes with them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_height_field.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/kestrel/wq_tree_mesh.h"
#include "physics/kestrel/wq_world.h"

// Heights of a rolling terrain, sample (i, j), in the i16 range.
inline int16_t Mesh_Height(int32_t i, int32_t j) {
  return int16_t(std::lround(40.0 * std::sin(0.7 * i) + 30.0 * std::cos(0.45 * j) + 5.0 * ((i * 7 + j * 3) % 5)));
}

struct MeshHeightGrid {
  std::vector<wqHeightSample> samples;
  wqHeightFieldDesc desc;
};

// rows x columns samples from Mesh_Height (or flat at 0), material i * 100 + j.
inline MeshHeightGrid Mesh_HeightGrid(int32_t rows, int32_t columns, float spacing, bool flat = false,
                                      float scale = 0.25f, float offset = -3.0f) {
  MeshHeightGrid g;
  g.samples.resize(size_t(rows) * size_t(columns));
  for (int32_t i = 0; i < rows; i++) {
    for (int32_t j = 0; j < columns; j++) {
      wqHeightSample& s = g.samples[size_t(i) * size_t(columns) + size_t(j)];
      s.height = flat ? 0 : Mesh_Height(i, j);
      s.material = uint16_t(i * 100 + j);
      s.flags = 0;
      s.unused = 0xAB;
    }
  }
  g.desc = {rows, columns, spacing, g.samples.data(), offset, scale};
  return g;
}

// The stored format, built from a triangle soup in the mesh frame.
struct MeshTree {
  std::vector<wqVector> vertices;  // stored space
  std::vector<wqTreeMeshTriangle> triangles;  // in leaf order
  std::vector<uint32_t> source;  // the soup index of each stored triangle
  std::vector<wqTreeMeshNode> nodes;
  uint32_t levels = 0;  // the deepest node's level below the root
  wqTreeMeshDesc desc = {};

  void Refresh() {
    desc.nodes = nodes.empty() ? nullptr : nodes.data();
    desc.vertices = vertices.data();
    desc.triangles = triangles.data();
  }
};

using MeshTriangleSoup = std::vector<std::array<uint32_t, 3>>;

inline int16_t Mesh_Quantise(float v, float q, bool up) {
  double k = up ? std::ceil(double(v) / q) : std::floor(double(v) / q);
  return int16_t(std::max(-32767.0, std::min(32767.0, k)));
}

inline void Mesh_BuildNode(MeshTree* t, const std::vector<wqVector>& stored, const MeshTriangleSoup& soup,
                           const std::vector<uint32_t>& categories, std::vector<uint32_t> ids,
                           uint32_t leafSize, uint32_t level, const float q[3]) {
  t->levels = std::max(t->levels, level);
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (uint32_t id : ids)
    for (uint32_t v : soup[id]) {
      const float* p = &stored[v].x;
      for (int k = 0; k < 3; k++) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  wqTreeMeshNode node;
  for (int k = 0; k < 3; k++) {
    node.min[k] = Mesh_Quantise(lo[k], q[k], false);
    node.max[k] = Mesh_Quantise(hi[k], q[k], true);
  }
  size_t at = t->nodes.size();
  if (ids.size() <= leafSize) {
    node.word = uint32_t(t->triangles.size()) << 6 | uint32_t(ids.size()) << 2;
    t->nodes.push_back(node);
    for (uint32_t id : ids) {
      wqTreeMeshTriangle tri = {};
      for (int k = 0; k < 3; k++) tri.vertex[k] = soup[id][k];
      tri.material = uint16_t(id);
      tri.extra = uint16_t(1000 + id);
      tri.categoryBits = categories.empty() ? 1u : categories[id];
      t->triangles.push_back(tri);
      t->source.push_back(id);
    }
    return;
  }
  auto centroid = [&](uint32_t id, int k) {
    return (&stored[soup[id][0]].x)[k] + (&stored[soup[id][1]].x)[k] + (&stored[soup[id][2]].x)[k];
  };
  int axis = 0;
  for (int k = 1; k < 3; k++)
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return centroid(a, axis) < centroid(b, axis); });
  std::vector<uint32_t> left(ids.begin(), ids.begin() + ids.size() / 2), right(ids.begin() + ids.size() / 2, ids.end());
  node.word = uint32_t(axis);
  t->nodes.push_back(node);
  Mesh_BuildNode(t, stored, soup, categories, left, leafSize, level + 1, q);
  t->nodes[at].word |= uint32_t(t->nodes.size() - at) << 6;
  Mesh_BuildNode(t, stored, soup, categories, right, leafSize, level + 1, q);
}

inline MeshTree Mesh_BuildTree(const std::vector<wqVector>& points, const MeshTriangleSoup& soup,
                               uint32_t leafSize = 4, const std::vector<uint32_t>& categories = {}) {
  MeshTree t;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const wqVector& p : points)
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], (&p.x)[k]);
      hi[k] = std::max(hi[k], (&p.x)[k]);
    }
  float q[3];
  for (int k = 0; k < 3; k++) {
    t.desc.centre[k] = 0.5f * (lo[k] + hi[k]);
    t.desc.halfExtents[k] = 0.5f * (hi[k] - lo[k]);
    q[k] = std::max(t.desc.halfExtents[k], 1.0f) / 32000.0f;
    t.desc.quantisation[k] = q[k];
  }
  for (const wqVector& p : points) {
    t.vertices.push_back(wqVec(p.x - t.desc.centre[0], p.y - t.desc.centre[1], p.z - t.desc.centre[2]));
  }
  std::vector<uint32_t> ids(soup.size());
  std::iota(ids.begin(), ids.end(), 0u);
  Mesh_BuildNode(&t, t.vertices, soup, categories, ids, leafSize, 0, q);
  // Neighbours: the triangle that runs the same edge backwards, its third vertex.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> opposite;
  for (const auto& tri : soup)
    for (int k = 0; k < 3; k++) opposite[{tri[k], tri[(k + 1) % 3]}] = tri[(k + 2) % 3];
  for (wqTreeMeshTriangle& tri : t.triangles)
    for (int k = 0; k < 3; k++) {
      auto it = opposite.find({tri.vertex[(k + 1) % 3], tri.vertex[k]});
      tri.neighbour[k] = it == opposite.end() ? WQ_TRIANGLE_NO_ID : it->second;
    }
  // As the collision data holds them: the node count first, the vertex count second.
  t.desc.firstCount = uint32_t(t.nodes.size());
  t.desc.secondCount = uint32_t(t.vertices.size());
  t.desc.triangleCount = uint32_t(t.triangles.size());
  t.desc.depth = t.levels;
  t.desc.tag = 7;
  t.Refresh();
  return t;
}

// A flat-ish sheet of n x n quads of the given size at height z(x, y), two triangles per quad,
// facing +z.
inline void Mesh_Sheet(std::vector<wqVector>* points, MeshTriangleSoup* soup, int n, float size,
                       const std::function<float(float, float)>& z) {
  uint32_t base = uint32_t(points->size());
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      float x = float(i) * size, y = float(j) * size;
      points->push_back(wqVec(x, y, z(x, y)));
    }
  auto at = [&](int i, int j) { return base + uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      soup->push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      soup->push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
}

// Double precision.
struct MeshD3 {
  double x, y, z;
};
inline MeshD3 MeshD(const wqVector& v) { return {v.x, v.y, v.z}; }
inline MeshD3 operator-(MeshD3 a, MeshD3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline MeshD3 operator+(MeshD3 a, MeshD3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline MeshD3 operator*(MeshD3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double MeshDot(MeshD3 a, MeshD3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline MeshD3 MeshCross(MeshD3 a, MeshD3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The fraction at which p + t (q - p), 0 <= t <= maxFraction, enters the front of triangle abc
// (-1 for none), by barycentric coordinates; edge tells how close to an edge the hit lies.
inline double Ref_RayTriangle(MeshD3 p, MeshD3 q, MeshD3 a, MeshD3 b, MeshD3 c, double maxFraction,
                              double* edge = nullptr) {
  MeshD3 d = q - p, n = MeshCross(b - a, c - a);
  double den = -MeshDot(n, d);
  if (den <= 0) return -1;
  double t = MeshDot(n, p - a) / den;
  if (t < 0 || t > maxFraction) return -1;
  MeshD3 x = p + d * t;
  double area = MeshDot(n, n);
  double u = MeshDot(MeshCross(b - x, c - x), n) / area;
  double v = MeshDot(MeshCross(c - x, a - x), n) / area;
  double w = 1 - u - v;
  if (edge) *edge = std::min(u, std::min(v, w));
  if (u < 0 || v < 0 || w < 0) return -1;
  return t;
}

// Whether the triangle reaches into the box, by clipping it against the box's six planes
// pushed out by grow.
inline bool Ref_TriangleInBox(MeshD3 centre, MeshD3 half, MeshD3 a, MeshD3 b, MeshD3 c, double grow) {
  std::vector<MeshD3> poly = {a - centre, b - centre, c - centre};
  for (int axis = 0; axis < 3; axis++)
    for (int sign = -1; sign <= 1; sign += 2) {
      double limit = (axis == 0 ? half.x : axis == 1 ? half.y : half.z) + grow;
      auto dist = [&](MeshD3 p) { return sign * (axis == 0 ? p.x : axis == 1 ? p.y : p.z) - limit; };
      std::vector<MeshD3> out;
      for (size_t i = 0; i < poly.size(); i++) {
        MeshD3 p = poly[i], q = poly[(i + 1) % poly.size()];
        double dp = dist(p), dq = dist(q);
        if (dp <= 0) out.push_back(p);
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) out.push_back(p + (q - p) * (dp / (dp - dq)));
      }
      poly = out;
      if (poly.empty()) return false;
    }
  return true;
}

// Room for a few dozen bodies on a mesh, with their contacts.
inline wqWorldSettings Mesh_WorldSettings() {
  wqWorldSettings s = {};
  s.bodyCapacity = 64;
  s.fixtureCapacity = 64;
  s.contactCapacity = 256;
  s.meshContactCapacity = 64;
  s.stackCapacity = 8 << 20;
  s.stackEntryCapacity = 1024;
  s.treeNodeCapacity = 256;
  s.moveBufferCapacity = 128;
  s.pairBufferCapacity = 512;
  return s;
}

// Fixture descriptions of the mesh kinds and of a polytope, density and friction given.
inline wqFixtureDef Mesh_FixtureDef(uint32_t kind, float density = 0.0f) {
  wqFixtureDef def = {};
  def.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  def.density = density;
  def.friction = 0.5f;
  def.updateMass = 1;
  def.addToMoveBuffer = 1;
  def.shapeKind = kind;
  return def;
}
inline wqFixtureDef Mesh_TreeDef(const MeshTree& tree, wqVector scale = wqVec(1, 1, 1, 1)) {
  wqFixtureDef def = Mesh_FixtureDef(WQ_FIXTURE_TREE_MESH);
  def.treeMesh.scale = scale;
  def.treeMesh.mesh = &tree.desc;
  return def;
}
inline wqFixtureDef Mesh_FieldDef(const MeshHeightGrid& grid) {
  wqFixtureDef def = Mesh_FixtureDef(WQ_FIXTURE_HEIGHT_FIELD);
  def.heightField.data = &grid.desc;
  return def;
}
inline wqFixtureDef Mesh_PolytopeDef(const wqPolytopeData* data, float density = 0.0f) {
  wqFixtureDef def = Mesh_FixtureDef(WQ_FIXTURE_POLYTOPE, density);
  def.polytope.data = data;
  def.polytope.rotation = wqQuat_Identity();
  def.polytope.scale = 1.0f;
  def.polytope.shareData = 1;
  return def;
}
