// The engine's own frames run in this process as a player in the test map's room, looking at the
// cube the room list places by the west wall: a static model whose one surface carries three
// levels of subdivision tables. Each frame the static-model pass chooses its level by distance
// and queues its refinement, and the frame's compute work refines it on the GPU into the
// surface's own cache; read back, every level equals the tables evaluated on the processor, and
// the first level's corners sit at Catmull-Clark's 5/9 of the cube's corners. The cube is drawn
// from those refined vertices: the camera pass emits it as the subdivided kind, its technique's
// precompiled index draws it with the model's own constant buffer (no pass warns that it has
// none), and on the player's screen its rounded outline leaves bare the places by the corners
// that the base cube would cover. The sun's shadow passes cast it from the same refined faces.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "cgame/cg_active_frame.h"
#include "client/engine/cl_engine_screen.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_smodel_surfs.h"
#include "render/frontend/r_warnings.h"
#include "support/reference_picture.h"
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

// The face draws of the cube in the last frame's first view (sub-list 2 of the lists: the
// camera's opaque lists, or the sun partitions' caster lists): the instance records their words
// name, with each record's level bytes.
struct CubeFaceDraws {
  int words = 0;
  int cubeModels = 0;
  int minLevelByte = 255;
  uint32_t surfaceOffset = ~0u;  // the first word's surface offset
};

constexpr int kCameraOpaqueLists[] = {0, 1};
constexpr int kSunPartitionLists[] = {24, 25, 26};

template <size_t N>
CubeFaceDraws ReadCubeFaceDraws(const XModel* cube, const int (&lists)[N], int subList = 2) {
  CubeFaceDraws d;
  const GfxStaticModelView* view = R_GetSceneStaticModelView(0);
  const GfxStaticModelWorld* world = R_GetStaticModelWorld();
  if (!view || !world) return d;
  for (int list : lists) {
    const GfxStaticModelListOutput& out = view->lists[list][subList];
    for (uint32_t at = 0; at + 12 <= out.length;) {
      uint64_t key;
      memcpy(&key, out.start + at, sizeof(key));
      const uint32_t n = static_cast<uint32_t>((key & GFX_SMODEL_INSTANCE_BITS) >> GFX_SMODEL_INSTANCE_SHIFT) + 1;
      for (uint32_t k = 0; k < n && at + 12 + 4 * k <= out.length; k++) {
        uint32_t word;
        memcpy(&word, out.start + at + 8 + 4 * k, sizeof(word));
        const uint8_t* record = out.instanceBase + ((word >> 4) << 2);
        uint16_t count;
        memcpy(&count, record + 8, sizeof(count));
        d.words++;
        for (uint16_t i = 0; i < count; i++) {
          uint16_t m;
          memcpy(&m, record + 10 + 2 * i, sizeof(m));
          if (m >= world->count || world->insts[m].model != cube) continue;
          d.cubeModels++;
          d.minLevelByte = std::min<int>(d.minLevelByte, record[10 + 2 * count + i]);
        }
        if (d.surfaceOffset == ~0u) memcpy(&d.surfaceOffset, record + ((10 + 3 * count + 3) & ~3u) + 4 * (word & 0xF), 4);
      }
      at += 8 + 4 * n;
    }
  }
  return d;
}

// A point of the world on the player's screen, in pixels (false behind the eye).
bool OnScreen(const GfxSceneDef& scene, const Vec3& p, uint32_t width, uint32_t height, float out[2]) {
  float d[3], v[3];
  for (int k = 0; k < 3; k++) d[k] = p[k] - scene.viewOrigin[k];
  for (int a = 0; a < 3; a++) v[a] = d[0] * scene.viewAxis[a][0] + d[1] * scene.viewAxis[a][1] + d[2] * scene.viewAxis[a][2];
  if (v[0] <= 1.0f) return false;
  out[0] = width * 0.5f * (1.0f - v[1] / v[0] / scene.tanHalfFovX);
  out[1] = height * 0.5f * (1.0f - v[2] / v[0] / scene.tanHalfFovY);
  return true;
}

// The cube's green, lit by the sky light (0.55 to 1 of 80, 200, 120) and seen through the map's
// colour table: green above red and blue, where the room's greys and browns keep red highest
// (and the post's blue foot and yellow head differ from it too).
bool CubeGreen(const q7test::ScreenPicture& screen, int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(screen.width) || y >= static_cast<int>(screen.height)) return false;
  const uint8_t* t = &screen.texels[(size_t{static_cast<uint32_t>(y)} * screen.width + static_cast<uint32_t>(x)) * 4];
  return t[1] > t[0] + 25 && t[1] > t[2] + 10;
}

// The convex outline of points on the screen, counter-clockwise in pixel coordinates.
using Point2 = std::array<float, 2>;
std::vector<Point2> Outline(std::vector<Point2> pts) {
  std::sort(pts.begin(), pts.end());
  auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  std::vector<Point2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) k--;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) k--;
    hull[k++] = pts[i];
  }
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

bool InsideOutline(const std::vector<Point2>& hull, const float q[2]) {
  for (size_t i = 0; i < hull.size(); i++) {
    const Point2& a = hull[i];
    const Point2& b = hull[(i + 1) % hull.size()];
    if ((b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]) < 0) return false;
  }
  return hull.size() >= 3;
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
    // A little above the cube, so that the crosshair in the middle of the screen stays off it.
    float towards[3] = {kCubeMiddle[0] - eye[0], kCubeMiddle[1] - eye[1], kCubeMiddle[2] + 40.0f - eye[2]};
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
    // The camera pass emits the cube as the subdivided kind: its face draw names it with its
    // level byte; the cube has no regular patches, so its surface's factor offset is 0.
    const int dropped = R_GetWarningCount(18);
    CubeFaceDraws draws;
    q7test::RunEngineFramesUntil([&]() { draws = ReadCubeFaceDraws(model, kCameraOpaqueLists); return draws.cubeModels > 0; },
                                 10000);
    Check(draws.cubeModels == 1 && draws.minLevelByte < 3 && draws.surfaceOffset == 0,
          "one face draw of the subdivided kind names the cube: " + std::to_string(draws.cubeModels) + " in " +
              std::to_string(draws.words) + " words, level byte " + std::to_string(draws.minLevelByte));
    // The sun's partitions draw its shadow from the same refined faces: its material casts with
    // its own caster technique, and the shadow passes emit it as the subdivided kind, its patches
    // (none) in sub-list 3 and its faces in sub-list 2, at the camera's level.
    CubeFaceDraws casters, casterPatches;
    q7test::RunEngineFramesUntil([&]() {
      casters = ReadCubeFaceDraws(model, kSunPartitionLists);
      casterPatches = ReadCubeFaceDraws(model, kSunPartitionLists, 3);
      return casters.cubeModels > 0;
    }, 10000);
    Check(casters.cubeModels >= 1 && casterPatches.cubeModels == casters.cubeModels &&
              casters.minLevelByte == draws.minLevelByte && casters.surfaceOffset == 0,
          "the sun's partitions draw the cube's refined faces: " + std::to_string(casters.cubeModels) + " in " +
              std::to_string(casters.words) + " words (patch entries " + std::to_string(casterPatches.cubeModels) +
              "), level byte " + std::to_string(casters.minLevelByte));
    Check(R_GetWarningCount(18) == dropped, "no subdivided record is refused");
    // On the screen, the refined cube: its middle shows, and by each corner of the base cube's
    // outline, inside that outline but outside the refined points' outline, the room shows.
    if (data && data->levels && surface->subdivCount == 3) {
      const q7test::ScreenPicture screen = q7test::ReadSettledScreen();
      const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
      Check(!screen.texels.empty(), "the screen was read");
      std::vector<Vec3> refined(surface->vertCount);
      for (uint32_t v = 0; v < surface->vertCount; v++) memcpy(refined[v].data(), surface->verts + 32 * v, 12);
      for (uint32_t L = 0; L < 3; L++) {
        refined = ZoneSubdiv_EvaluateLevel(LoadedLevel(data->levels[L], static_cast<uint32_t>(refined.size())), refined);
      }
      std::vector<std::array<float, 2>> base2d, refined2d;
      bool placed = !screen.texels.empty();
      for (int c = 0; c < 8 && placed; c++) {
        const Vec3 corner = {kCubeMiddle[0] + (c & 1 ? 16.0f : -16.0f), kCubeMiddle[1] + (c & 2 ? 16.0f : -16.0f),
                             kCubeMiddle[2] + (c & 4 ? 16.0f : -16.0f)};
        std::array<float, 2> s2;
        placed = OnScreen(scene, corner, screen.width, screen.height, s2.data());
        base2d.push_back(s2);
      }
      for (const Vec3& p : refined) {
        // The model stands at (-400, -320, 0); its points are about its foot.
        const Vec3 w = {p[0] + kCubeMiddle[0], p[1] + kCubeMiddle[1], p[2]};
        std::array<float, 2> s2;
        placed = placed && OnScreen(scene, w, screen.width, screen.height, s2.data());
        refined2d.push_back(s2);
      }
      float middle[2] = {0, 0};
      placed = placed && OnScreen(scene, Vec3{kCubeMiddle[0], kCubeMiddle[1], kCubeMiddle[2]}, screen.width,
                                  screen.height, middle);
      Check(placed, "the cube lies ahead of the eye");
      if (placed) {
        const std::vector<Point2> baseOutline = Outline(base2d), refinedOutline = Outline(refined2d);
        // Inside the refined outline the cube shows (but where the crosshair sits, in the middle
        // of the screen).
        uint32_t inside = 0, greenInside = 0;
        float lo[2] = {middle[0], middle[1]}, hi[2] = {middle[0], middle[1]};
        for (const Point2& p : refinedOutline) {
          for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
        for (int y = int(lo[1]); y <= int(hi[1]); y++) {
          for (int x = int(lo[0]); x <= int(hi[0]); x++) {
            const float q[2] = {x + 0.5f, y + 0.5f};
            if (std::abs(x - int(screen.width / 2)) < 28 && std::abs(y - int(screen.height / 2)) < 28) continue;
            if (!InsideOutline(refinedOutline, q)) continue;
            // One pixel in from the outline, where the edge's blending is done.
            bool deep = true;
            for (const float d : {-2.0f, 2.0f}) {
              const float qx[2] = {q[0] + d, q[1]}, qy[2] = {q[0], q[1] + d};
              deep = deep && InsideOutline(refinedOutline, qx) && InsideOutline(refinedOutline, qy);
            }
            if (!deep) continue;
            inside++;
            greenInside += CubeGreen(screen, x, y);
          }
        }
        Check(inside >= 100 && greenInside * 10 >= inside * 9,
              "inside the refined points' outline the cube shows: " + std::to_string(greenInside) + " of " +
                  std::to_string(inside) + " pixels, about " + std::to_string(middle[0]) + " " +
                  std::to_string(middle[1]));
        int bare = 0, tested = 0, covered = 0;
        for (const auto& corner : base2d) {
          // 0.9 of the way from the middle to the corner: inside the base outline.
          const float q[2] = {middle[0] + 0.9f * (corner[0] - middle[0]), middle[1] + 0.9f * (corner[1] - middle[1])};
          // Clear of the refined outline by a few pixels, past its edge's blending.
          bool clear = InsideOutline(baseOutline, q);
          for (int dy = -3; dy <= 3 && clear; dy += 3) {
            for (int dx = -3; dx <= 3 && clear; dx += 3) {
              const float near[2] = {q[0] + dx, q[1] + dy};
              clear = !InsideOutline(refinedOutline, near);
            }
          }
          if (!clear) continue;
          const float reach = std::hypot(corner[0] - middle[0], corner[1] - middle[1]);
          if (reach < 12.0f) continue;  // too few pixels to tell
          tested++;
          int green = 0;
          for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) green += CubeGreen(screen, int(q[0]) + dx, int(q[1]) + dy);
          }
          (green == 0 ? bare : covered)++;
        }
        if (getenv("Q7_KEEP_PICTURES")) {
          q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_subdiv_screen.ppm",
                           q7test::RgbFromRgba(screen.texels, screen.width, screen.height));
        }
        Check(tested >= 2 && bare == tested,
              "by the base cube's corners the room shows: " + std::to_string(bare) + " of " + std::to_string(tested) +
                  " places bare, " + std::to_string(covered) + " covered; middle at " + std::to_string(middle[0]) + " " +
                  std::to_string(middle[1]));
      }
    }
    Check(R_GetWarningCount(R_WARN_SMODEL_NO_PRECOMPILED_INDEX) == 0,
          "every pass that draws the cube has its precompiled index: " +
              std::to_string(R_GetWarningCount(R_WARN_SMODEL_NO_PRECOMPILED_INDEX)) + " warnings");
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
