#pragma once
// A back-end frame of the test's own whose mark mesh is the test's arrays, installed as the
// frame the mark buffers borrow for as long as it lives.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/frontend/r_mark_surfs.h"

struct MarkMeshFrame {
  explicit MarkMeshFrame(uint16_t indexFill = 0) : frame(std::make_unique<GfxBackEndData>()) {
    vertices.assign(size_t{R_MARK_VERT_LIMIT} * R_MARK_VERTEX_BYTES, 0);
    indices.assign(R_MARK_INDEX_LIMIT, indexFill);
    GfxMeshBuffer& m = Mesh();
    m.vertices = vertices.data();
    m.indices = indices.data();
    m.vertexStride = R_MARK_VERTEX_BYTES;
    m.vertexCapacity = R_MARK_VERT_LIMIT * R_MARK_VERTEX_BYTES;
    m.indexCapacity = R_MARK_INDEX_LIMIT;
    R_SetMarkFrame(frame.get());
  }
  ~MarkMeshFrame() { R_SetMarkFrame(nullptr); }
  GfxMeshBuffer& Mesh() { return frame->meshBuffers[R_MARK_MESH]; }
  std::unique_ptr<GfxBackEndData> frame;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
};
