#pragma once
// Code-mesh streams over mesh buffers the test owns: what the effects drawing writes is read
// back from the buffers and the listed surfaces.

#include <cstring>
#include <vector>

#include "fx/fx_draw.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"
#include "render/resources/r_material_types.h"

struct TestCodeMeshBuffers {
  GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
  std::vector<uint8_t> vertexData[GFX_FRAME_MESH_BUFFER_COUNT];
  std::vector<uint16_t> indexData[GFX_FRAME_MESH_BUFFER_COUNT];

  // Each stream holds `vertexCount` vertices and `indexCount` indices (at most its limits).
  explicit TestCodeMeshBuffers(uint32_t vertexCount = 70656, uint32_t indexCount = 105984) {
    for (int s = 0; s < GFX_FRAME_MESH_BUFFER_COUNT; ++s) {
      if (s >= R_CODE_MESH_STREAM_COUNT && s != R_FLARE_STREAM) continue;
      vertexData[s].assign(size_t{vertexCount} * R_CODE_MESH_VERTEX_SIZE, 0xCD);
      indexData[s].assign(indexCount, 0xEEEE);
      GfxMeshBuffer& b = buffers[s];
      b.indexCapacity = indexCount;
      b.indices = indexData[s].data();
      b.vertexCapacity = vertexCount * R_CODE_MESH_VERTEX_SIZE;
      b.vertices = vertexData[s].data();
      b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
    }
    R_SetCodeMeshBuffers(buffers);
  }
  ~TestCodeMeshBuffers() { R_SetCodeMeshBuffers(nullptr); }
  TestCodeMeshBuffers(const TestCodeMeshBuffers&) = delete;
  TestCodeMeshBuffers& operator=(const TestCodeMeshBuffers&) = delete;

  const FxCodeMeshVertex& Vertex(int stream, uint32_t v) const {
    return *reinterpret_cast<const FxCodeMeshVertex*>(vertexData[stream].data() + size_t{v} * R_CODE_MESH_VERTEX_SIZE);
  }
  uint32_t VertexCount(int stream) const { return buffers[stream].vertexBytes / R_CODE_MESH_VERTEX_SIZE; }
  uint32_t IndexCount(int stream) const { return buffers[stream].indexCount; }
  // Empties the stream's listed surfaces into a list.
  static std::vector<GfxCodeMeshSurf> TakeSurfs(int stream) {
    std::vector<GfxCodeMeshSurf> list(8832);
    list.resize(R_CopyCodeMeshSurfs(list.data(), static_cast<uint32_t>(list.size()), stream));
    return list;
  }
  // The index values of a surface, each relative to the stream's start.
  static std::vector<uint32_t> SurfIndices(const GfxCodeMeshSurf& s) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 3 * s.triCount; ++i) out.push_back(s.baseVertex + s.indices[i]);
    return out;
  }
};

// A visual-state graph of two equal samples: colour, sizes, scale and extra values held over the
// life (the upper halves of the sizes, scale and extras are their random ranges: none).
struct FlatGraph {
  float samples[2][FX_SAMPLE_FLOATS] = {};
  FlatGraph(float size0, float size1, const float* colour, float valueA = 0, float valueB = 0, float scale = 0) {
    for (auto& s : samples) {
      for (int k = 0; k < 4; ++k) s[k] = s[FX_SAMPLE_HALF + k] = colour[k];  // both colour sets alike
      for (int k = 4; k < 7; ++k) s[k] = s[FX_SAMPLE_HALF + k] = 1.0f;
      s[9] = size0;
      s[10] = size1;
      s[11] = scale;
      s[12] = valueA;
      s[13] = valueB;
    }
  }
};

// The view at the origin looking along +x: left +y, up +z, tangents 1.
inline void FxTest_LookAlongX(FxView* v) {
  *v = FxView{};
  v->valid = 1;
  v->axis[0][0] = v->axis[1][1] = v->axis[2][2] = 1;
  v->tanHalfFov[0] = v->tanHalfFov[1] = 1;
}

// A material that every stream takes.
struct TestEffectMaterial {
  Material material{};
  explicit TestEffectMaterial(const char* name = "fx_test") { material.info.name = name; }
};
