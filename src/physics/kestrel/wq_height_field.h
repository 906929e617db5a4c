#pragma once
// Height fields: terrain as a regular grid of 16-bit height samples, rows along x and columns
// along y, turned into two triangles per cell on demand (the diagonal alternating like a
// chessboard). Nothing is precomputed; the caller's sample array is read in place and must
// outlive the field.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_triangle.h"

// Bit 0 of a sample's flags: the cell whose first corner is this sample is a hole.
constexpr uint8_t WQ_HEIGHT_SAMPLE_HOLE = 0x1;

struct wqHeightSample {
  int16_t height;
  uint16_t material;
  uint8_t flags;
  uint8_t unused;
};
static_assert(sizeof(wqHeightSample) == 6, "a sample is three 16-bit words");

struct wqHeightFieldDesc {
  int32_t rowCount;
  int32_t columnCount;
  float spacing;
  const wqHeightSample* samples;  // rowCount x columnCount, row after row
  float heightOffset;
  float heightScale;
};

class wqHeightField : public wqMesh {
 public:
  int32_t rowCount;
  int32_t columnCount;
  float spacing;
  float heightOffset;
  float heightScale;
  const wqHeightSample* samples;

  wqHeightField();
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  bool IsTriangleSolid(uint32_t t) const override;
  void GetTriangle(wqTriangle* out, uint32_t t) const override;
  void GetTriangleTransformed(wqTriangle* out, uint32_t t, const wqTransform& xf) const override;
  void GetTriangleWithNeighbours(wqTriangle* out, uint32_t t) const override;
  uint16_t GetTriangleMaterial(uint32_t t) const override;
  void CollectTriangles(wqTriangleIndexList* out, const wqAABB& box) const override;
};

// In place: the class, type 4, no grid.
wqHeightField* wqHeightField_Construct(void* memory);
// Refuses (false, with a print, the field left without a grid) a grid without cells on either
// axis, a spacing that is not a positive finite number, a non-finite height offset or scale,
// no samples, or more samples than 32-bit indices reach.
bool wqHeightField_Init(wqHeightField* field, const wqHeightFieldDesc& desc);
// The cell's two triangles against a local ray, first 2c then 2c + 1: a hit on the shared
// diagonal reports 2c + 1. The normal stays local.
bool wqHeightField_RayCastCell(const wqHeightField* field, wqRayCastResult* out,
                               const wqRayCastInput& local, int32_t row, int32_t column);
