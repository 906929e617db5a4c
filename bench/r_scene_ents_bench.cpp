// A view's scene-entity work over full lists (512 animated models of four surfaces, visibility,
// skinning records, the "add scene ent" job and the four "gen drawsurfs" stages) with one worker
// against two, four and eight (the rigid view's work is one chain: the lines between show what
// each idle helper costs it), with waiting threads and with the engine's worker threads as the
// helpers; the same view of skinned models with sun shadows, whose "skin model" jobs spread over
// the workers, with one worker against eight, and where that view's time goes; and the sort of a
// full list of 16384 128-bit keys against std::sort. Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_skin.h"
#include "render/draw/r_sort.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_frontend_dvars.h"
#include "render/frontend/r_gen_drawsurfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int kEntities = GFX_MAX_SCENE_DOBJS;
constexpr int kSurfaces = 4;
// Vertices of a skinned surface: 512 models of four come to 524288, within the frame's cache.
constexpr int kSkinnedVerts = 256;

struct BenchScene {
  Material materials[12] = {};
  XModelSurface surfaces[kSurfaces] = {};
  XModelVertexList lists[kSurfaces] = {};
  Material* surfaceMaterials[kSurfaces] = {};
  XModelBaseMat base = {{0, 0, 0, 1}, {0, 0, 0}, 1};
  XModel model = {};
  DObj dobjs[kEntities] = {};
  XModel* modelPointers[kEntities][2] = {};
  DObjAnimMat bones[1] = {{{0, 0, 0, 1}, {0, 0, 0}, 0}};
  GfxEntityPose poses[kEntities] = {};
  alignas(16) uint8_t verts[kSkinnedVerts * XSURFACE_VERTEX_SIZE] = {};
  uint16_t blendVerts[kSkinnedVerts] = {};  // one bone each, bone 0
  TechSet techSet = {};  // every technique, shadow casters' included
  alignas(MaterialTechnique) uint8_t technique[sizeof(MaterialTechnique)] = {};  // never read
};
BenchScene* s_rigidScene;
BenchScene* s_skinnedScene;
BenchScene* s_scene;

// Rigid: the surfaces' bones are transformed while the scene is built. Skinned: each model's
// vertices are skinned by its own "skin model" job, which the workers run apart from each other
// and from the "add scene ent" job; the view has three sun partitions, which see every model.
BenchScene* BuildScene(bool skinned) {
  auto* scene = new BenchScene();
  BenchScene& b = *scene;
  for (MaterialTechnique*& t : b.techSet.techniques) t = reinterpret_cast<MaterialTechnique*>(b.technique);
  for (int v = 0; v < kSkinnedVerts; v++) {
    const float position[3] = {static_cast<float>(v % 16), static_cast<float>(v / 16), 1.0f};
    std::memcpy(b.verts + v * XSURFACE_VERTEX_SIZE, position, sizeof(position));
  }
  for (int m = 0; m < 12; m++) {
    auto* info = reinterpret_cast<uint8_t*>(&b.materials[m].info);
    info[MATERIAL_INFO_CAMERA_REGION] = static_cast<uint8_t>(m == 8 ? 0 : m);
    const uint64_t id = static_cast<uint64_t>(m) << 50;
    std::memcpy(info + MATERIAL_INFO_DRAW_SURF, &id, sizeof(id));
    if (skinned) b.materials[m].techniqueSet = &b.techSet;
  }
  for (int s = 0; s < kSurfaces; s++) {
    b.surfaces[s].partBits[0] = 0x80000000u;
    b.surfaces[s].vertListCount = 1;
    b.surfaces[s].vertLists = &b.lists[s];
    if (skinned) {
      b.surfaces[s].flags = 0x04;
      b.surfaces[s].vertCount = kSkinnedVerts;
      b.surfaces[s].blendVertCounts[0] = kSkinnedVerts;
      b.surfaces[s].verts = b.verts;
      b.surfaces[s].blendVerts = b.blendVerts;
    }
    b.surfaceMaterials[s] = &b.materials[(s * 3) % 12];
  }
  b.model.numBones = 1;
  b.model.baseMats = &b.base;
  b.model.materials = b.surfaceMaterials;
  b.model.radius = 16.0f;
  b.model.numLods = 1;
  b.model.lods[0] = {100000.0f, kSurfaces, 0, nullptr, {}, b.surfaces, {}};
  for (int e = 0; e < kEntities; e++) {
    DObj& d = b.dobjs[e];
    b.modelPointers[e][0] = &b.model;
    d.models = b.modelPointers[e];
    d.numModels = 1;
    d.numBones = 1;
    d.radius = 16.0f;
    d.skel.mat = b.bones;
    b.poses[e].origin[0] = 100.0f + static_cast<float>(e);
    b.poses[e].origin[1] = static_cast<float>(e % 32) * 8.0f;
  }
  ViewFrustum* fr = R_GetViewFrustum(0, 0);
  *fr = {};
  fr->planes[0][0] = 1.0f;
  fr->planeCount = 1;
  return scene;
}

std::atomic<bool> g_stop;
bool Stopped() { return g_stop.load(std::memory_order_acquire); }

// Where a frame's time goes, in µs from its start, summed over the frames: the main thread's
// set-up and visibility pass, the end of the last "skin model" job, stage 1 of "gen drawsurfs"
// (which waits for every skin job and fills the sun casters alone) and the frame's end.
struct FramePhases {
  int64_t start;
  std::atomic<int64_t> skinsDone, stage1Start, stage1End;
  double mainUs, skinsUs, stage1StartUs, stage1EndUs, frameUs;
  int frames;
};
FramePhases* s_phases;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double SinceStartUs(int64_t ns) { return static_cast<double>(ns - s_phases->start) / 1000.0; }

void TimedSkinModelJob(const void* record) {
  R_SkinModelJob(record);
  const int64_t now = NowNs();
  int64_t last = s_phases->skinsDone.load();
  while (now > last && !s_phases->skinsDone.compare_exchange_weak(last, now)) {
  }
}

void TimedGenDrawSurfsJob(const void* record) {
  uint32_t stage;
  std::memcpy(&stage, record, sizeof(stage));
  if (stage == 1) s_phases->stage1Start = NowNs();
  R_GenerateDrawSurfsJob(record);
  if (stage == 1) s_phases->stage1End = NowNs();
}

void RunView(GfxSceneView* view, GfxSceneParms* parms) {
  if (s_phases) s_phases->start = s_phases->skinsDone = NowNs();
  R_ClearScene();
  R_BeginScene(0);
  R_BeginSceneSurfaceFrame();
  for (int e = 0; e < kEntities; e++) {
    R_AddDObjToScene(&s_scene->dobjs[e], &s_scene->poses[e], e + 1, GFX_RF_USE_DOBJ, s_scene->poses[e].origin, 0.0f,
                     0);
  }
  R_CullSceneEntitiesInSlots(GFX_VIS_FRUSTUM_SLOTS, 0);
  GfxSceneEntityRange range = {};
  range.view = view;
  range.dobjEnd = R_GetSceneLists()->dobjCount;
  R_FinishSceneEntityVisibility(&range, 0);
  if (s_phases) s_phases->mainUs += SinceStartUs(NowNs());
  R_AddWorkerCmd(WRKCMD_ADD_SCENE_ENT, &range);
  // The skinned scene's view has sun shadows: stage 1 also fills its three partitions' caster lists.
  const uint32_t sunShadows = s_scene == s_skinnedScene ? 1 : 0;
  GfxGenDrawSurfsCmd gen = {0, 0, parms, nullptr, nullptr, view, sunShadows, 0, 0};
  R_AddWorkerCmd(WRKCMD_GEN_DRAWSURFS, &gen);
  R_FinishAllWorkerCmds();
  if (s_phases) {
    FramePhases& p = *s_phases;
    p.skinsUs += SinceStartUs(p.skinsDone);
    p.stage1StartUs += SinceStartUs(p.stage1Start);
    p.stage1EndUs += SinceStartUs(p.stage1End);
    p.frameUs += SinceStartUs(NowNs());
    p.frames++;
  }
}

// The view's work in a loop, with the helpers started before it and stopped after.
template <typename Start, typename Stop>
void MeasureSceneEntityView(benchmark::State& state, Start startHelpers, Stop stopHelpers,
                            BenchScene* scene = s_rigidScene) {
  s_scene = scene;
  R_InitWorkerCmdQueues();
  R_BindSceneEntSurfacesJob();
  R_BindGenDrawSurfsJob();
  auto* frame = new GfxBackEndData();
  auto* parms = new GfxSceneParms();
  GfxSceneView view = {};
  if (scene == s_skinnedScene) {
    view.shadowSettings.sunCascadeCount = 3;
    frame->sunShadow.partitionCount = 3;
  }
  R_SetGenDrawSurfsTarget(0, frame, &frame->views[0]);
  startHelpers();
  for (auto _ : state) {
    RunView(&view, parms);
    benchmark::DoNotOptimize(R_GetSceneEntBuffers()->count[GFX_SEB_OPAQUE1]);
  }
  stopHelpers();
  state.counters["surfaces"] = static_cast<double>(R_GetSceneEntBuffers()->count[GFX_SEB_OPAQUE1]);
  R_SetGenDrawSurfsTarget(0, nullptr, nullptr);
  delete parms;
  delete frame;
}

void BM_SceneEntityView(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  std::vector<std::thread> threads;
  MeasureSceneEntityView(
      state,
      [&] {
        g_stop.store(false);
        for (int w = 1; w < workers; w++) threads.emplace_back([] { R_ProcessWorkerCmdsUntil(Stopped, 1); });
      },
      [&] {
        g_stop.store(true, std::memory_order_release);
        for (auto& t : threads) t.join();
      });
}
BENCHMARK(BM_SceneEntityView)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with the engine's helpers: the main thread and workers - 1 worker threads (the rest
// suspended), which idle on the worker event rather than on a waiter's condition.
int s_workersMade;
bool s_workerSuspended[THREAD_WORKER_COUNT];

void UseWorkerThreads(int count) {
  if (count > s_workersMade) s_workersMade = count;
  R_EnsureWorkerThreads(count);
  for (int n = 0; n < s_workersMade; n++) {
    const bool suspend = n >= count;
    if (suspend && !s_workerSuspended[n]) Sys_SuspendThreadSlot(THREAD_SLOT_WORKER0 + n);
    s_workerSuspended[n] = suspend;
  }
  Plat_SleepMs(20);  // a suspended worker parks at its next hand-off
}

void BM_SceneEntityViewOnWorkerThreads(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  MeasureSceneEntityView(state, [&] { UseWorkerThreads(workers - 1); }, [] { UseWorkerThreads(0); });
}
BENCHMARK(BM_SceneEntityViewOnWorkerThreads)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same view of skinned models, the work the frame can spread: 512 "skin model" jobs beside
// the "add scene ent" job, between stages 0 and 1.
void BM_SkinnedSceneViewOnWorkerThreads(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  MeasureSceneEntityView(state, [&] { UseWorkerThreads(workers - 1); }, [] { UseWorkerThreads(0); }, s_skinnedScene);
  state.counters["skinned_bytes"] = static_cast<double>(R_GetSkinnedCacheUsed());
  int casters = 0;
  for (int p = 0; p < 3; p++) casters += R_GetSceneEntBuffers()->count[GFX_SEB_SUN_CASTERS_1 + p];
  state.counters["sun_casters"] = casters;
}
BENCHMARK(BM_SkinnedSceneViewOnWorkerThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The skinned view's phases with the skin and "gen drawsurfs" jobs timed, 1 and 8 workers
// (counters, µs from the frame's start; the lines above run untimed).
void BM_SkinnedSceneViewPhases(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  FramePhases phases = {};
  s_phases = &phases;
  MeasureSceneEntityView(
      state,
      [&] {
        R_SetWorkerCmdHandler(WRKCMD_SKIN_MODEL, TimedSkinModelJob);
        R_SetWorkerCmdHandler(WRKCMD_GEN_DRAWSURFS, TimedGenDrawSurfsJob);
        UseWorkerThreads(workers - 1);
      },
      [] { UseWorkerThreads(0); }, s_skinnedScene);
  s_phases = nullptr;
  R_BindSkinModelJob();
  R_BindGenDrawSurfsJob();
  const double n = phases.frames > 0 ? phases.frames : 1;
  state.counters["main_done"] = phases.mainUs / n;
  state.counters["skins_done"] = phases.skinsUs / n;
  state.counters["stage1_start"] = phases.stage1StartUs / n;
  state.counters["stage1_end"] = phases.stage1EndUs / n;
  state.counters["frame_end"] = phases.frameUs / n;
}
BENCHMARK(BM_SkinnedSceneViewPhases)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<GfxSortPair> MakeKeys() {
  std::vector<GfxSortPair> keys(GFX_MAX_DRAWSURFS);
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  for (GfxSortPair& p : keys) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    p = {seed, (seed >> 20) % 4096};  // entity keys share their high word in runs
  }
  return keys;
}

void BM_SortPairsAscending16384(benchmark::State& state) {
  const std::vector<GfxSortPair> source = MakeKeys();
  std::vector<GfxSortPair> work(source.size());
  for (auto _ : state) {
    work = source;
    R_SortPairsAscending(work.data(), static_cast<int>(work.size()));
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_SortPairsAscending16384);

void BM_StdSort16384(benchmark::State& state) {
  const std::vector<GfxSortPair> source = MakeKeys();
  std::vector<GfxSortPair> work(source.size());
  for (auto _ : state) {
    work = source;
    std::sort(work.begin(), work.end(),
              [](const GfxSortPair& a, const GfxSortPair& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StdSort16384);

}  // namespace

int main(int argc, char** argv) {
  Sys_InitMainThread();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  R_RegisterFrontEndDvars();
  R_InitSceneBuffers();
  R_InitSceneEntityBuffers();
  R_BindSkinModelJob();
  s_rigidScene = BuildScene(false);
  s_skinnedScene = BuildScene(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
