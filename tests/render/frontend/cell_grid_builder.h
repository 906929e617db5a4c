#pragma once
// A map of W x H rooms, 10 x 10 x 10 each (room (i, j) spans x 10i..10i+10, y 10j..10j+10,
// z -5..5), joined by rectangular doorways in the walls between neighbours. The portals, the
// lookup tree and the doorway table come out as the flood and the tests read them.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/frontend/r_cells.h"

class CellGridBuilder {
 public:
  struct Door {
    bool open = false;
    float lo = 0, hi = 0;  // along the wall
    float zLo = 0, zHi = 0;
  };

  // Each wall between neighbours is open with the given chance, its doorway of random width.
  CellGridBuilder(int w, int h, float openChance, uint32_t seed) : w_(w), h_(h) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    xDoors_.resize(w * h);
    yDoors_.resize(w * h);
    auto make = [&](Door& d, float base) {
      d.open = unit(rng) < openChance;
      const float width = 1.0f + 5.0f * unit(rng);
      d.lo = base + 0.5f + (9.0f - width) * unit(rng);
      d.hi = d.lo + width;
      d.zLo = -1.0f - 3.0f * unit(rng);
      d.zHi = 1.0f + 3.0f * unit(rng);
    };
    for (int j = 0; j < h; j++) {
      for (int i = 0; i < w; i++) {
        if (i + 1 < w) make(xDoors_[Cell(i, j)], 10.0f * j);
        if (j + 1 < h) make(yDoors_[Cell(i, j)], 10.0f * i);
      }
    }
    Build();
  }

  int Cell(int i, int j) const { return j * w_ + i; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // The doorway in the wall at x = 10 (i + 1) (east of room (i, j)) or y = 10 (j + 1) (north).
  const Door& East(int i, int j) const { return xDoors_[Cell(i, j)]; }
  const Door& North(int i, int j) const { return yDoors_[Cell(i, j)]; }
  GfxCellWorld* World() { return &world_; }

  // The rooms a ray from p along d passes into through doorways (a margin inside their edges).
  std::vector<int> RoomsAlongRay(const float* p, const float* d, float margin) const {
    std::vector<int> rooms;
    int i = static_cast<int>(std::floor(p[0] / 10)), j = static_cast<int>(std::floor(p[1] / 10));
    float t = 0;
    rooms.push_back(Cell(i, j));
    for (;;) {
      const float tx = d[0] > 0 ? (10.0f * (i + 1) - p[0]) / d[0] : d[0] < 0 ? (10.0f * i - p[0]) / d[0] : INFINITY;
      const float ty = d[1] > 0 ? (10.0f * (j + 1) - p[1]) / d[1] : d[1] < 0 ? (10.0f * j - p[1]) / d[1] : INFINITY;
      t = std::min(tx, ty);
      const float hit[3] = {p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]};
      const bool alongX = tx < ty;
      int ni = i, nj = j;
      if (alongX) {
        ni += d[0] > 0 ? 1 : -1;
      } else {
        nj += d[1] > 0 ? 1 : -1;
      }
      if (ni < 0 || nj < 0 || ni >= w_ || nj >= h_) return rooms;
      const Door& door = alongX ? East(std::min(i, ni), j) : North(i, std::min(j, nj));
      const float along = alongX ? hit[1] : hit[0];
      if (!door.open || along < door.lo + margin || along > door.hi - margin || hit[2] < door.zLo + margin ||
          hit[2] > door.zHi - margin) {
        return rooms;
      }
      i = ni;
      j = nj;
      rooms.push_back(Cell(i, j));
    }
  }

  // Rooms joined to the given one by any chain of open doorways.
  std::vector<bool> Connected(int from) const {
    std::vector<bool> seen(w_ * h_, false);
    std::vector<int> stack = {from};
    seen[from] = true;
    while (!stack.empty()) {
      const int c = stack.back();
      stack.pop_back();
      const int i = c % w_, j = c / w_;
      const int next[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w_ || n[1] >= h_) continue;
        const bool open = n[0] != i ? East(std::min(i, n[0]), j).open : North(i, std::min(j, n[1])).open;
        const int nc = Cell(n[0], n[1]);
        if (open && !seen[nc]) {
          seen[nc] = true;
          stack.push_back(nc);
        }
      }
    }
    return seen;
  }

 private:
  using Winding = std::array<std::array<float, 3>, 4>;

  // A portal in the wall whose plane is n.p + d = 0, n pointing into the target; (U, V, n)
  // right-handed with V up, the winding clockwise in (U, V).
  void AddPortal(int from, int to, const float* n, float d, const Door& door) {
    const float v[3] = {0, 0, 1};
    const float u[3] = {v[1] * n[2] - v[2] * n[1], v[2] * n[0] - v[0] * n[2], v[0] * n[1] - v[1] * n[0]};
    // The doorway's span along U, whichever way U points.
    const float sign = u[0] + u[1];
    const float uLo = std::min(door.lo * sign, door.hi * sign), uHi = std::max(door.lo * sign, door.hi * sign);
    const float corners[4][2] = {{uLo, door.zHi}, {uHi, door.zHi}, {uHi, door.zLo}, {uLo, door.zLo}};
    windings_.emplace_back();
    Winding& wnd = windings_.back();
    for (int k = 0; k < 4; k++) {
      for (int a = 0; a < 3; a++) wnd[k][a] = -d * n[a] + corners[k][0] * u[a] + corners[k][1] * v[a];
    }
    GfxPortal p = {};
    for (int a = 0; a < 3; a++) {
      p.plane[a] = n[a];
      p.axisU[a] = u[a];
      p.axisV[a] = v[a];
    }
    p.plane[3] = d;
    p.vertexCount = 4;
    p.targetCell = static_cast<uint16_t>(to);
    portals_[from].push_back(p);
    portalWinding_[from].push_back(windings_.size() - 1);
  }

  void Build() {
    const int cells = w_ * h_;
    portals_.assign(cells, {});
    portalWinding_.assign(cells, {});
    windings_.reserve(4 * cells);
    for (int j = 0; j < h_; j++) {
      for (int i = 0; i < w_; i++) {
        const Door& e = East(i, j);
        if (i + 1 < w_ && e.open) {
          const float x = 10.0f * (i + 1);
          const float px[3] = {1, 0, 0}, nx[3] = {-1, 0, 0};
          AddPortal(Cell(i, j), Cell(i + 1, j), px, -x, e);
          AddPortal(Cell(i + 1, j), Cell(i, j), nx, x, e);
        }
        const Door& no = North(i, j);
        if (j + 1 < h_ && no.open) {
          const float y = 10.0f * (j + 1);
          const float py[3] = {0, 1, 0}, ny[3] = {0, -1, 0};
          AddPortal(Cell(i, j), Cell(i, j + 1), py, -y, no);
          AddPortal(Cell(i, j + 1), Cell(i, j), ny, y, no);
        }
      }
    }
    cells_.assign(cells, GfxCell{});
    for (int c = 0; c < cells; c++) {
      for (size_t k = 0; k < portals_[c].size(); k++) {
        portals_[c][k].vertices = reinterpret_cast<const float(*)[3]>(windings_[portalWinding_[c][k]].data());
      }
      GfxCell& cell = cells_[c];
      cell.centre[0] = 10.0f * (c % w_) + 5;
      cell.centre[1] = 10.0f * (c / w_) + 5;
      for (int a = 0; a < 3; a++) cell.halfSize[a] = 5;
      cell.portals = portals_[c].data();
      cell.portalCount = static_cast<uint16_t>(portals_[c].size());
    }
    // Planes: x = 0, 10, ..., 10 (w - 1), then y = 10, ..., 10 (h - 1).
    for (int i = 0; i < w_; i++) planes_.push_back({{1, 0, 0}, 10.0f * i, 0, {}});
    for (int j = 1; j < h_; j++) planes_.push_back({{0, 1, 0}, 10.0f * j, 1, {}});
    nodeBase_ = static_cast<uint16_t>(cells + 1);
    Node(0, [this] { Rooms(0, w_ - 1, 0, h_ - 1); }, [this] { tree_.push_back(0); });
    world_ = {};
    world_.name = "grid";
    world_.cellCount = static_cast<uint32_t>(cells);
    world_.lookupPlanes = planes_.data();
    world_.lookupPlaneCount = static_cast<uint32_t>(planes_.size());
    world_.lookupTree = tree_.data();
    world_.lookupTreeSize = static_cast<uint32_t>(tree_.size());
    world_.cells = cells_.data();
  }

  template <typename Front, typename Back>
  void Node(int plane, Front front, Back back) {
    const size_t at = tree_.size();
    tree_.push_back(static_cast<uint16_t>(nodeBase_ + plane));
    tree_.push_back(0);
    front();
    tree_[at + 1] = static_cast<uint16_t>(tree_.size() - at);
    back();
  }
  // Rooms i0..i1 x j0..j1, split at the median wall across their longer side (x on a tie), as
  // a map compiler balances its tree: about log2 of the rooms deep. Front is the higher side.
  void Rooms(int i0, int i1, int j0, int j1) {
    if (i0 == i1 && j0 == j1) return tree_.push_back(static_cast<uint16_t>(Cell(i0, j0) + 1));
    if (i1 - i0 >= j1 - j0) {
      const int mid = (i0 + i1 + 1) / 2;  // the wall x = 10 mid
      Node(mid, [=, this] { Rooms(mid, i1, j0, j1); }, [=, this] { Rooms(i0, mid - 1, j0, j1); });
    } else {
      const int mid = (j0 + j1 + 1) / 2;  // the wall y = 10 mid
      Node(w_ + mid - 1, [=, this] { Rooms(i0, i1, mid, j1); }, [=, this] { Rooms(i0, i1, j0, mid - 1); });
    }
  }

  int w_, h_;
  std::vector<Door> xDoors_, yDoors_;
  std::vector<std::vector<GfxPortal>> portals_;
  std::vector<std::vector<size_t>> portalWinding_;
  std::vector<Winding> windings_;
  std::vector<GfxCell> cells_;
  std::vector<GfxCellLookupPlane> planes_;
  std::vector<uint16_t> tree_;
  uint16_t nodeBase_ = 0;
  GfxCellWorld world_ = {};
};
