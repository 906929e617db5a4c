// The engine's own frames run in this process as a player in the test map's room, looking at the
// cube the room list places by the west wall: a static model whose one surface carries three
// levels of subdivision tables. Each frame the static-model pass chooses its level by distance
// and queues its refinement, and the frame's compute work refines it on the GPU into the
// surface's own cache; read back, every level equals the tables evaluated on the processor, and
// the first level's corners sit at Catmull-Clark's 5/9 of the cube's corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "cgame/cg_active_frame.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "cl_scene_floor.h"
#include "zonetool_subdiv.h"

namespace {

using q7test::Check;
using Vec3 = std::array<float, 3>;

// Where the room list places the cube (32 units, standing on the floor) and its middle.
constexpr float kCubeMiddle[3] = {-400.0f, -320.0f, 16.0f};

// The surface's whole cache, copied to a buffer the processor reads, between two of the render
// thread's frames.
std::vector<uint8_t> ReadCache(const GfxSubdivCache& cache) {
  std::vector<uint8_t> out;
  if (!cache.buffer || !cache.size) return out;
  R_PauseRenderThread();
  GpuBuffer* staging = Gpu_CreateBuffer(GPU_BUFFER_STAGING, cache.size, nullptr);
  Gpu_CopyBufferRegion(nullptr, staging, 0, cache.buffer, 0, cache.size);
  GpuMapped mapped;
  if (staging && Gpu_MapBuffer(nullptr, staging, GPU_MAP_READ, &mapped)) {
    out.assign(static_cast<const uint8_t*>(mapped.data), static_cast<const uint8_t*>(mapped.data) + cache.size);
    Gpu_UnmapBuffer(nullptr, staging);
  }
  if (staging) Gpu_ReleaseBuffer(staging);
  R_ResumeRenderThread();
  return out;
}

// A level's tables as the zone holds them, in the tool's form.
ZoneSubdivLevel LoadedLevel(const GfxSubdivLevel& lv, uint32_t inputCount) {
  ZoneSubdivLevel out;
  out.inputCount = inputCount;
  out.outputStart = lv.outputStart;
  out.facePointCount = lv.facePointCount;
  out.edgePointCount = lv.edgePointCount;
  out.vertexPointCount = lv.vertexPointCount;
  const auto* fp = reinterpret_cast<const uint16_t*>(lv.facePoints);
  out.facePoints.assign(fp, fp + lv.facePointBytes / 2);
  const auto* ep = reinterpret_cast<const uint16_t*>(lv.edgePoints);
  out.edgePoints.assign(ep, ep + uint64_t{lv.edgePointCount} * 4);
  out.vertexPoints.assign(lv.vertexPoints, lv.vertexPoints + lv.vertexPointBytes);
  return out;
}

// The positions of a block of the cache.
std::vector<Vec3> Block(const std::vector<uint8_t>& cache, uint32_t start, uint32_t count, uint32_t vertexBytes) {
  std::vector<Vec3> out(count);
  for (uint32_t i = 0; i < count; i++) memcpy(out[i].data(), cache.data() + size_t{start} * vertexBytes + 16 * i, 12);
  return out;
}

int SubdivCubeScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7subdiv", port)) {
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float towards[3] = {kCubeMiddle[0] - eye[0], kCubeMiddle[1] - eye[1], kCubeMiddle[2] - eye[2]};
    const q7test::LookAngles look = q7test::LookAnglesAlong(towards);
    int done = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookThere(look); return ++done > 20; }, 20000);

    const auto* model = static_cast<const XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, "q7_subdiv_cube", 0));
    const XModelSurface* surface = model && model->lods[0].surfaces ? &model->lods[0].surfaces[0] : nullptr;
    const GfxSubdivData* data = R_SubdivData(surface);
    Check(data && surface->subdivCount == 3 && data->levels, "the cube's surface carries three levels of tables");
    if (data && data->levels && surface->subdivCount == 3) {
      for (uint32_t L = 0; L < 3; L++) {
        const GfxSubdivLevel& lv = data->levels[L];
        Check(lv.facePointsView && lv.edgePointsView && lv.vertexPointsView && lv.faceIndexBuffer,
              "level " + std::to_string(L) + "'s tables are GPU buffers");
      }
      Check(data->cache.buffer && data->cache.view, "the surface's own cache exists");
      const uint32_t vertexBytes = R_SubdivAttribStride(surface->flags, false) + 16;
      const std::vector<uint8_t> cache = ReadCache(data->cache);
      Check(cache.size() == data->cache.size, "the cache reads back");
      if (cache.size() == data->cache.size) {
        // The base block is the surface's packed positions; each level the tables applied to the
        // block before, within 1e-4.
        std::vector<Vec3> expected(surface->vertCount);
        for (uint32_t v = 0; v < surface->vertCount; v++) memcpy(expected[v].data(), surface->verts + 32 * v, 12);
        std::vector<Vec3> got = Block(cache, 0, surface->vertCount, vertexBytes);
        Check(got == expected, "the base block holds the surface's vertices");
        for (uint32_t L = 0; L < 3; L++) {
          const GfxSubdivLevel& lv = data->levels[L];
          expected = ZoneSubdiv_EvaluateLevel(LoadedLevel(lv, static_cast<uint32_t>(expected.size())), expected);
          got = Block(cache, lv.outputStart, lv.outputVertexCount, vertexBytes);
          float worst = got.size() == expected.size() ? 0.0f : INFINITY;
          for (size_t i = 0; i < got.size() && i < expected.size(); i++) {
            for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(got[i][k] - expected[i][k]));
          }
          Check(worst <= 1e-4f, "level " + std::to_string(L + 1) + " refined on the GPU is the tables' result: " +
                                    std::to_string(worst) + " apart at most");
          if (L == 0 && got.size() == expected.size()) {
            // The corner (16, 16, 32) of the cube about (0, 0, 16) moves to 5/9 of the way.
            const float c = 16.0f * 5.0f / 9.0f;
            const Vec3 corner = got[lv.facePointCount + lv.edgePointCount + 7];
            Check(std::fabs(corner[0] - c) < 1e-4f && std::fabs(corner[1] - c) < 1e-4f &&
                      std::fabs(corner[2] - (16.0f + c)) < 1e-4f,
                  "the first level's corner is at 5/9 of the cube's: " + std::to_string(corner[0]) + " " +
                      std::to_string(corner[1]) + " " + std::to_string(corner[2]));
          }
        }
      }
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSubdivRunTest, TheRoomsCubeIsRefinedOnTheGpuEveryLevelAsItsTablesSay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SubdivCubeScenario), ::testing::ExitedWithCode(0), "");
}
