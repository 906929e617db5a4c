// One compass frame with 18 players (9 friends, 9 revealed enemies) and 32 tracked items (8
// planes, 24 sentries): the sweep, the actor icons, the tracked items, the map and the arrow,
// against the floor of writing the same number of turned 2-D pictures straight to the command
// list in the same run. And one motion tracker frame with 18 tracked players (9 enemies, 9
// friends), each with a newest and a previous ping whose arcs cover 20 degrees: the background,
// the pings' segments and the sweep, against the floor of writing the same number of quads
// straight into the same code-mesh batch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_state.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_cmd_list.h"
#include "render/draw/r_code_mesh.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int kPlayers = 18;
constexpr int kPlanes = 8, kSentries = 24;
// The batch's arrays are sized from this: 1024 surfaces, 4096 vertices and 6144 indices. The
// highest vertex number, 4095, fits the 16-bit indices.
constexpr uint32_t kRoom = 1024;  // quads of the tracker benchmarks' batch
const UIRectDef kItem = {20, 20, 160, 160, 0, 0};
const float kWhite[4] = {1, 1, 1, 1};

// The work hangs on a function-local static, so it runs once however often the benchmark functions
// are entered; the library may call one several times while it settles the iteration count.
void SetUpProcess() {
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    R_InitCommandLists();
    return true;
  }();
  (void)s_ready;
}

// Called at the start of each compass benchmark, so that both begin from the same records. Times
// are set back from cg->time, and 100000 leaves room for that without going negative.
void SetUpScene() {
  ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
  CG_ResetCompassRecords(0);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->time = 100000;
  cg->frameTime = 16;
  cg->scene = GfxSceneDef{};
  for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;
  PlayerState* ps = CG_PredictedPlayerState(0);
  *ps = PlayerState{};
  CgCompassGlobals* g = CG_GetCompassGlobals(0);
  g->level.size[0] = 8000;
  g->level.size[1] = 6000;
  g->level.corner[0] = -4000;
  g->level.corner[1] = 3000;
  CG_GetCompassPlayerFields(0)->ownRadar = 1;
  CG_GetCompassPlayerFields(0)->remoteEntity = -1;
  for (int i = 0; i < kPlayers; i++) {
    CgClientInfo* ci = CG_GetClientInfo(0, i);
    ci->valid = 1;
    // Even numbers go to team 1 and odd ones to team 2, which gives nine players each.
    ci->team = i % 2 ? 2 : 1;
    CompassActor& a = g->actors[i];
    a.updateTime = cg->time;
    // The actors stand on a ring of radius 600 around the origin, 0.7 radians apart. Actor 9 is at
    // 6.3 radians, just past a full turn, so it lands about 10 units from actor 0.
    a.position[0] = std::cos(i * 0.7f) * 600.0f;
    a.position[1] = std::sin(i * 0.7f) * 600.0f;
    a.revealedPosition[0] = a.position[0];
    a.revealedPosition[1] = a.position[1];
    a.radarTime = cg->time - 1000;
    a.fireTime = cg->time - 500;
    a.yaw = i * 20.0f;
  }
  // Planes take entities 100 to 107 and sentries 200 to 223, clear of each other and of the player
  // numbers 0 to 17.
  for (int i = 0; i < kPlanes; i++) {
    ClientEntity* cent = CG_GetClientEntity(0, 100 + i);
    cent->currentState.eType = 13;
    g->planes[i] = {static_cast<uint16_t>(100 + i), cg->time, {i * 100.0f, 50, 0}, i * 45.0f, 1,
                    CG_CompassMaterial(0), CG_CompassMaterial(0)};
  }
  for (int i = 0; i < kSentries; i++) {
    ClientEntity* cent = CG_GetClientEntity(0, 200 + i);
    cent->currentState.eType = 11;
    CgCompassSentry& s = g->sentries[i];
    s = {};
    s.entityNum = static_cast<uint16_t>(200 + i);
    s.lastSeen = cg->time;
    s.friendly = i % 2;
    s.pingedTime = cg->time - 1000;
    s.position[0] = s.shownPosition[0] = -300.0f + i * 25;
  }
}

// The sweep is updated before anything is drawn, and the map goes before the icons and the
// player's arrow. All pictures share one item rectangle and colour.
void CompassFrame() {
  CG_UpdateRadarSweep(0);
  CG_DrawCompassMap(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
  CG_DrawCompassSentries(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
  CG_DrawCompassEnemies(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
  CG_DrawCompassPlanes(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
  CG_DrawCompassPlayer(0, CG_COMPASS_KIND_COMPASS, nullptr, &kItem, kWhite, nullptr);
}

// Draws one frame into an emptied list and counts its commands by stepping from header to header.
// The scene must be set up first. The list is left filled, so callers reset it before they draw.
uint32_t CommandsOfOneFrame() {
  GfxCmdList* list = R_GetCurrentCommandList();
  R_ResetCommandList(list);
  CompassFrame();
  uint32_t n = 0;
  // With 112 bytes used and commands of 64 and 48 bytes, headers are read at 0 and 64, and 112
  // ends the walk. The bound keeps a header from being read past the used part.
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    // A size of zero would leave the position where it is and the loop would never end.
    if (header.size == 0) break;
    n++;
    at += header.size;
  }
  return n;
}

// The count comes from a real compass frame, drawn before the timed loop, so the floor makes one
// picture call for each command that frame wrote.
void BM_TurnedPictures(benchmark::State& state) {
  SetUpProcess();
  SetUpScene();
  const uint32_t n = CommandsOfOneFrame();
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(0);
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    // Without the reset, commands would pile up from one iteration to the next.
    R_ResetCommandList(list);
    for (uint32_t i = 0; i < n; i++) {
      CG_DrawRotatedPic(mapping, 20.0f + i, 40.0f, 16, 16, 0, 0, i * 7.0f, kWhite, nullptr);
    }
    // Makes the compiler treat the written memory as read, so the writes can't be dropped as dead.
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = n;
}

// The scene's time is not advanced between iterations, so the same instant is redrawn. The
// counting frame runs first, untimed, and takes any first-use cost with it.
void BM_CompassFrame(benchmark::State& state) {
  SetUpProcess();
  SetUpScene();
  const uint32_t n = CommandsOfOneFrame();
  GfxCmdList* list = R_GetCurrentCommandList();
  for (auto _ : state) {
    R_ResetCommandList(list);
    CompassFrame();
    benchmark::ClobberMemory();
  }
  state.counters["commands"] = n;
}

// Owns the storage that the mesh points into. The vectors are members with initialisers, so they
// have their full size before the constructor body takes their addresses. A copy's mesh would
// still point at the source's arrays and counter, and resizing a vector could leave its pointer
// dangling.
struct BenchMesh {
  BenchMesh() {
    mesh.vertices = vertices.data();
    mesh.indices = indices.data();
    mesh.surfs = surfs.data();
    mesh.surfCounter = &counter;
    mesh.maxSurfs = kRoom;
    mesh.maxVerts = 4 * kRoom;
    mesh.maxIndices = 6 * kRoom;
    mesh.stream = CG_MOTION_TRACKER_STREAM;
  }
  // Only the counts go back to zero; array contents, limits and stream stay. The surface counter
  // lives outside the mesh and has to be cleared along with it.
  void Reset() {
    mesh.surfCount = mesh.vertCount = mesh.indexCount = mesh.argCount = 0;
    counter = 0;
  }
  std::vector<uint8_t> vertices = std::vector<uint8_t>(R_CODE_MESH_VERTEX_SIZE * 4 * kRoom);
  std::vector<uint16_t> indices = std::vector<uint16_t>(6 * kRoom);
  std::vector<GfxCodeMeshSurf> surfs = std::vector<GfxCodeMeshSurf>(kRoom);
  uint32_t counter = 0;
  GfxCodeMesh mesh{};
};

// Filled by SetUpTracker and read by both tracker benchmarks.
CgMotionTrackerScreen s_screen;

void SetUpTracker() {
  SetUpProcess();
  static const bool s_registered = [] {
    CG_RegisterCompassDvars();
    CG_RegisterTrackerSettings();
    return true;
  }();
  (void)s_registered;
  CG_ResetCompassRecords(0);
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->time = 100000;
  CgMotionTracker* t = CG_GetMotionTracker(0);
  *t = {};
  t->state = {1, cg->time - 1000, 0, 1.0f};
  t->sweepFraction = 0.1f;  // the last sweep's tail is drawn too
  CgCompassGlobals* g = CG_GetCompassGlobals(0);
  for (int i = 0; i < kPlayers; i++) {
    g->actors[i].flags = i % 2 ? CG_ACTOR_ENEMY : 0;
    g->actors[i].updateTime = cg->time;
    const float distance = 200.0f + 40.0f * static_cast<float>(i);
    // Eighteen arcs of 20 degrees tile the circle: player 0 starts at -180 and player 17 ends at
    // 180. The previous ping lies one arc back, so player 0's runs from -200 to -180.
    const float start = static_cast<float>(i * 20 - 180);
    t->pings[0][i] = {distance, 0, start, start + 20.0f, static_cast<uint32_t>(cg->time - 400)};
    t->pings[1][i] = {distance, 0, start - 20.0f, start, static_cast<uint32_t>(cg->time - 1400)};
  }
  // A unit square in the plane x = 0: its right is -y and its up is +z.
  const float tl[3] = {0, 0, 1}, bl[3] = {0, 0, 0}, br[3] = {0, -1, 0};
  CG_MotionTrackerScreenFromCorners(tl, bl, br, &s_screen);
}

// Takes the surface count of one tracker frame as its number of quads, and leaves the mesh filled
// for the caller to reset.
uint32_t QuadsOfOneFrame(BenchMesh* m) {
  m->Reset();
  CG_DrawMotionTrackerOnScreen(0, &m->mesh, s_screen);
  return m->mesh.surfCount;
}

void BM_StraightQuads(benchmark::State& state) {
  SetUpTracker();
  BenchMesh m;
  const uint32_t n = QuadsOfOneFrame(&m);
  const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
  for (auto _ : state) {
    m.Reset();
    for (uint32_t i = 0; i < n; i++) {
      GfxCodeMeshReservation r;
      // Each quad reserves its own four vertices and six indices; a refused reservation ends the
      // quads of that iteration.
      if (!R_ReserveCodeMesh(&r, &m.mesh, 4, 6, 0)) break;
      GfxCodeMeshSurfDesc desc{};
      desc.baseVertex = r.baseVertex;
      desc.indices = r.indices;
      desc.indexCount = 6;
      // The quads sit at the middle of the screen's width and climb by 0.01 each, so no two share
      // a place.
      const float at[3] = {0, -0.5f, 0.01f * static_cast<float>(i)};
      R_AddCodeMeshQuad(&m.mesh, &desc, r.firstVertex, at, s_screen.axis, 0.2f, 0.2f, colors);
    }
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = n;
}

void BM_TrackerFrame(benchmark::State& state) {
  SetUpTracker();
  BenchMesh m;
  const uint32_t n = QuadsOfOneFrame(&m);
  for (auto _ : state) {
    m.Reset();
    CG_DrawMotionTrackerOnScreen(0, &m.mesh, s_screen);
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = n;
}

// Benchmarks run in the order of registration by default, so each floor is reported just before
// the frame it is compared with.
BENCHMARK(BM_TurnedPictures);
BENCHMARK(BM_CompassFrame);
BENCHMARK(BM_StraightQuads);
BENCHMARK(BM_TrackerFrame);

}  // namespace

// Expands to main, which has to stand outside the unnamed namespace to be the program's entry
// point.
BENCHMARK_MAIN();
