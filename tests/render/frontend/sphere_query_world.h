#pragma once
// A small world of 3 x 2 rooms with a static tree in each, for the sphere queries and the
// passes built on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sphere_query.h"

namespace sphere_world {

constexpr int kW = 3, kH = 2, kCells = kW * kH;
constexpr uint32_t kShared = 12;    // listed by cell 0's east leaf and cell 1's west leaf
constexpr uint32_t kSurfaces = 40;  // 13 and up are listed by no leaf
constexpr uint32_t kPositions = 2 * kCells;

// The 3 x 2 rooms of the grid builder. Each room's static tree is a root over the room with a
// west leaf (x 10i..10i+4) and an east leaf (10i+6..10i+10), leaving a gap between them. The
// west leaf of cell c lists surface 2c and index-list position 2c, the east leaf 2c + 1; the
// index list maps position p to model 11 - p, so positions and models differ. Cell 5's east
// leaf is empty. Item boxes are unit cubes at their leaf's centre.
template <typename Base>
class SphereWorld : public Base {
 protected:
  SphereWorld() : grid_(kW, kH, 0.0f, 1) {}

  void SetUp() override {
    Base::SetUp();
    nodes_.assign(3 * kCells, GfxCellStaticNode{});
    surfaceLists_.assign(2 * kCells, {});
    boxes_.assign(kSurfaces, GfxCullBox{});
    modelBoxes_.assign(kPositions, GfxCullBox{});
    for (int c = 0; c < kCells; c++) {
      const float x0 = 10.0f * (c % kW), y0 = 10.0f * (c / kW);
      GfxCellStaticNode* n = &nodes_[3 * c];
      SetBox(n[0].centre, n[0].halfSize, x0 + 5, y0 + 5, 5);
      n[0].childOffset = sizeof(GfxCellStaticNode);
      n[0].childCount = 2;
      for (int side = 0; side < 2; side++) {
        GfxCellStaticNode& leaf = n[1 + side];
        const float cx = x0 + (side ? 8.0f : 2.0f);
        leaf.centre[0] = cx;
        leaf.centre[1] = y0 + 5;
        leaf.halfSize[0] = 2;
        leaf.halfSize[1] = leaf.halfSize[2] = 5;
        const uint32_t item = 2 * c + side;
        if (c == 5 && side == 1) continue;
        surfaceLists_[item].push_back(static_cast<uint16_t>(item));
        leaf.staticModelStart = item;
        leaf.staticModelCount = 1;
        SetBox(boxes_[item].centre, boxes_[item].halfSize, cx, y0 + 5, 1);
        SetBox(modelBoxes_[kPositions - 1 - item].centre, modelBoxes_[kPositions - 1 - item].halfSize, cx, y0 + 5, 1);
      }
    }
    surfaceLists_[1].push_back(kShared);
    surfaceLists_[2].push_back(kShared);
    SetBox(boxes_[kShared].centre, boxes_[kShared].halfSize, 10, 5, 1);
    for (uint32_t s = kShared + 1; s < kSurfaces; s++) SetBox(boxes_[s].centre, boxes_[s].halfSize, 15, 5, 1);
    for (int c = 0; c < kCells; c++) {
      for (int side = 0; side < 2; side++) {
        GfxCellStaticNode& leaf = nodes_[3 * c + 1 + side];
        leaf.surfaces = surfaceLists_[2 * c + side].data();
        leaf.surfaceCount = static_cast<uint16_t>(surfaceLists_[2 * c + side].size());
      }
      roots_[c] = &nodes_[3 * c];
    }
    for (uint32_t p = 0; p < kPositions; p++) indices_[p] = kPositions - 1 - p;
    insts_.assign(kPositions, GfxStaticModelInst{});
    models_ = {insts_.data(), nullptr, kPositions};
    R_SetStaticModelWorld(&models_);

    vis_ = {};
    vis_.surfaceCount = kSurfaces;
    vis_.staticModelCount = kPositions;
    vis_.staticModelIndices = indices_;
    vis_.staticModelIndexCount = kPositions;
    vis_.surfaceBoxes = boxes_.data();
    vis_.staticModelBoxes = modelBoxes_.data();
    vis_.nodes = nodes_.data();
    vis_.nodeCount = static_cast<uint32_t>(nodes_.size());
    R_SetWorldVisData(&vis_, roots_, kCells);
    GfxCellWorld* w = grid_.World();
    w->cellStatic = reinterpret_cast<const void* const*>(roots_);
    R_SetCellWorld(w);
  }
  void TearDown() override {
    R_SetCellWorld(nullptr);
    R_SetWorldVisData(nullptr, nullptr, 0);
    R_SetStaticModelWorld(nullptr);
    Base::TearDown();
  }

  static void SetBox(float* centre, float* half, float x, float y, float h) {
    centre[0] = x;
    centre[1] = y;
    centre[2] = 0;
    half[0] = half[1] = half[2] = h;
  }

  // A query with every item bit set, to show the query clears them.
  CellSphereQuery Query(float x, float y, float z, float r) {
    std::fill(std::begin(surfaceBits_), std::end(surfaceBits_), ~0u);
    std::fill(std::begin(modelBits_), std::end(modelBits_), ~0u);
    CellSphereQuery q = {modelBits_, surfaceBits_, {x, y, z}, r, r * r, {}};
    return q;
  }
  static std::vector<int> Bits(const uint32_t* bits, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; i++) {
      if (bits[i >> 5] & (0x80000000u >> (i & 31))) out.push_back(i);
    }
    return out;
  }

  CellGridBuilder grid_;
  std::vector<GfxCellStaticNode> nodes_;
  std::vector<std::vector<uint16_t>> surfaceLists_;
  std::vector<GfxCullBox> boxes_, modelBoxes_;
  std::vector<GfxStaticModelInst> insts_;
  const GfxCellStaticNode* roots_[kCells] = {};
  uint32_t indices_[kPositions] = {};
  GfxStaticModelWorld models_ = {};
  GfxWorldVisData vis_ = {};
  uint32_t surfaceBits_[2] = {}, modelBits_[1] = {};
};

}  // namespace sphere_world
