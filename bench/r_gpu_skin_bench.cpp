// One surface of 16384 vertices, four bone influences each over 32 bones, skinned from the same
// bone dual quaternions: by the GPU skinning's compute shader on the Vulkan device (lavapipe
// without a GPU; the bones uploaded, the vertex constants written, one dispatch, the wait for
// it), against the processor's dual-quaternion kernels writing the same vertices, and against a
// plain scalar linear-blend loop over the same influences and bone matrices (the baseline the
// kernels are measured by). Compare the lines of one run; items are vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "bench_vulkan.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_skin.h"
#include "skin_main_dqb.comp.h"

namespace {

constexpr int kVertices = 16384;
constexpr int kInfluences = 4;
constexpr int kBones = 32;

struct SkinScene {
  std::vector<uint8_t> verts;
  std::vector<uint16_t> influences;
  std::vector<uint8_t> records;
  XModelSurface surface = {};
  GfxBoneMatrix matrices[kBones];
  BoneDualQuat dualQuats[kBones];

  SkinScene() {
    verts.assign(size_t{kVertices} * XSURFACE_VERTEX_SIZE, 0);
    for (int v = 0; v < kVertices; v++) {
      const float p[3] = {0.01f * (v % 97), 0.02f * (v % 89), 0.03f * (v % 83)};
      const float n[3] = {0.0f, 0.6f, 0.8f};
      const uint32_t packed = Com_PackUnitVec3(n);
      memcpy(verts.data() + 32 * v, p, 12);
      memcpy(verts.data() + 32 * v + 24, &packed, 4);
      memcpy(verts.data() + 32 * v + 28, &packed, 4);
      influences.push_back(static_cast<uint16_t>(64 * (v % kBones)));
      for (int k = 1; k < kInfluences; k++) {
        influences.push_back(static_cast<uint16_t>(64 * ((v + 7 * k) % kBones)));
        influences.push_back(static_cast<uint16_t>(12000 + 1000 * k));
      }
    }
    surface.flags = XSURFACE_FLAG_WEIGHTED;
    surface.vertCount = kVertices - 1;  // the counts are u16
    surface.blendVertCounts[kInfluences - 1] = static_cast<int16_t>(kVertices - 1);
    surface.verts = verts.data();
    surface.blendVerts = influences.data();
    records.assign(size_t{kVertices} * R_SKIN_INFLUENCE_RECORD_BYTES, 0);
    R_BuildSkinInfluenceRecords(&surface, records.data());
    for (int b = 0; b < kBones; b++) {
      const float angle = 0.05f * b;
      DObjAnimMat pose = {{0.0f, std::sin(angle), 0.0f, std::cos(angle)}, {0.1f * b, 0.0f, 1.0f}, 2.0f};
      XModelBaseMat base = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.05f * b, 0.0f}, 2.0f};
      R_BoneSkinningTransform(&pose, &base, &matrices[b], &dualQuats[b]);
    }
  }
};

SkinScene& Scene() {
  static SkinScene scene;
  return scene;
}

// The argument is the kernels' width: 1 (one vertex at a time), 4 (SSE2) or 8 (AVX2, the
// engine's choice where the processor has it; 4 elsewhere, as the label says).
void BM_ProcessorSkinning(benchmark::State& state) {
  SkinScene& s = Scene();
  std::vector<uint8_t> out(s.verts.size());
  const int lanes = R_SetSkinningLanes(static_cast<int>(state.range(0)));
  state.SetLabel(std::to_string(lanes) + " lanes");
  for (auto _ : state) {
    R_SkinVertices(s.verts.data(), &s.surface, s.matrices, s.dualQuats, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  R_SetSkinningLanes(8);
  state.SetItemsProcessed(state.iterations() * s.surface.vertCount);
}
BENCHMARK(BM_ProcessorSkinning)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The textbook loop: per vertex the weighted sum of its bones' matrices, the position through
// it, the normal and tangent through its rotation, renormalised and packed again (unpacked and
// packed as the kernels do, so that the two differ only in how they blend).
void LinearBlendVertices(const SkinScene& s, uint8_t* out) {
  const uint16_t* in = s.influences.data();
  for (int v = 0; v < s.surface.vertCount; v++, in += 2 * kInfluences - 1) {
    float w[kInfluences];
    int bone[kInfluences];
    w[0] = 1.0f;
    bone[0] = in[0] / 64;
    for (int k = 1; k < kInfluences; k++) {
      bone[k] = in[2 * k - 1] / 64;
      w[k] = in[2 * k] / 65536.0f;
      w[0] -= w[k];
    }
    float m[4][3] = {};
    for (int k = 0; k < kInfluences; k++) {
      for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 3; c++) m[r][c] += w[k] * s.matrices[bone[k]].m[r][c];
      }
    }
    const uint8_t* src = s.verts.data() + 32 * static_cast<size_t>(v);
    uint8_t* dst = out + 32 * static_cast<size_t>(v);
    float p[3], q[3];
    memcpy(p, src, 12);
    for (int c = 0; c < 3; c++) q[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    memcpy(dst, q, 12);
    memcpy(dst + 12, src + 12, 12);
    for (int word = 24; word <= 28; word += 4) {
      uint32_t packed;
      memcpy(&packed, src + word, 4);
      float n[3], r[3];
      R_UnpackSkinnedUnitVec(packed, n);
      for (int c = 0; c < 3; c++) r[c] = n[0] * m[0][c] + n[1] * m[1][c] + n[2] * m[2][c];
      const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (len > 0.0f) {
        for (float& x : r) x /= len;
      }
      packed = R_PackSkinnedUnitVec(r);
      memcpy(dst + word, &packed, 4);
    }
  }
}

void BM_ScalarLinearBlend(benchmark::State& state) {
  SkinScene& s = Scene();
  std::vector<uint8_t> out(s.verts.size());
  for (auto _ : state) {
    LinearBlendVertices(s, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * s.surface.vertCount);
}
BENCHMARK(BM_ScalarLinearBlend)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GpuSkinningOnVulkan(benchmark::State& state) {
  std::string skip;
  static const bool started = Bench_StartVulkanRenderer(&skip);
  if (!started) {
    state.SkipWithError(skip.c_str());
    return;
  }
  SkinScene& s = Scene();
  const uint32_t vertexBytes = static_cast<uint32_t>(s.verts.size());
  GpuShader* shader = Gpu_CreateShader(GPU_STAGE_COMPUTE, q7spv_skin_main_dqb_comp, sizeof(q7spv_skin_main_dqb_comp));
  GpuBuffer* source = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, vertexBytes,
                                       s.verts.data());
  GpuBuffer* influences = Gpu_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE,
                                           static_cast<uint32_t>(s.records.size()), s.records.data());
  GpuBuffer* out = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW, vertexBytes, nullptr);
  GpuBuffer* constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 16, nullptr);
  GpuBuffer* bones = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, R_SKIN_DQ_BUFFER_BYTES, nullptr);
  GpuView* views[2] = {Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, source, 0, vertexBytes / 4),
                       Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, influences, 0,
                                            static_cast<uint32_t>(s.records.size() / 4))};
  GpuView* outView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, out, 0, vertexBytes / 4);
  for (auto _ : state) {
    GpuMapped mapped;
    if (Gpu_MapBuffer(nullptr, bones, GPU_MAP_WRITE_DISCARD, &mapped)) {
      memcpy(mapped.data, s.dualQuats, sizeof(s.dualQuats));
      Gpu_UnmapBuffer(nullptr, bones);
    }
    if (Gpu_MapBuffer(nullptr, constants, GPU_MAP_WRITE_DISCARD, &mapped)) {
      const uint32_t values[4] = {s.surface.vertCount, 0, 0, 0};
      memcpy(mapped.data, values, sizeof(values));
      Gpu_UnmapBuffer(nullptr, constants);
    }
    GpuBuffer* slots[2] = {constants, bones};
    Gpu_SetShader(nullptr, GPU_STAGE_COMPUTE, shader);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_COMPUTE, R_SKIN_CB_SKINNING, 2, slots);
    Gpu_SetShaderResources(nullptr, GPU_STAGE_COMPUTE, 0, 2, views);
    Gpu_SetUnorderedAccessViews(nullptr, 0, 1, &outView);
    Gpu_Dispatch(nullptr, (s.surface.vertCount + R_SKIN_THREAD_GROUP - 1) / R_SKIN_THREAD_GROUP, 1, 1);
    Gpu_Flush();
  }
  state.SetItemsProcessed(state.iterations() * s.surface.vertCount);
  Gpu_ClearState(nullptr);
  Gpu_ReleaseView(outView);
  for (GpuView* v : views) Gpu_ReleaseView(v);
  for (GpuBuffer* b : {bones, constants, out, influences, source}) Gpu_ReleaseBuffer(b);
  Gpu_ReleaseShader(shader);
}
BENCHMARK(BM_GpuSkinningOnVulkan)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
