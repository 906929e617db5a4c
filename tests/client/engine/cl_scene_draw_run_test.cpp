// The engine's own frames run in this process as a player on the test map: the scene's draw
// lists go to the list executor through the draw jobs' callers, recorded on the deferred
// contexts of the workers, for frame after frame, without a fault (the sanitizers watch); the
// test map's static crates reach the opaque lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "anim/xmodel_types.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/engine/cl_engine_screen.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_smodel_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_smodel_surfs.h"
#include "render/frontend/r_warnings.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/reference_picture.h"

namespace {

using q7test::Check;

// What the callers handed the executor since the log was cleared.
struct ListCalls {
  int total = 0;
  int deferred = 0;  // recorded on a draw job's context
  std::set<uint32_t> passKinds;
};

ListCalls ReadListCalls() {
  ListCalls calls;
  const GfxSurfListRecord* log;
  calls.total = R_GetSurfListLog(&log);
  for (int i = 0; i < calls.total; i++) {
    if (log[i].context) calls.deferred++;
    calls.passKinds.insert(log[i].passKind);
  }
  return calls;
}

int SceneDrawScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7scenedraw", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // A few frames for the scene to settle, then the calls of the frames that follow.
    for (int i = 0; i < 10; i++) Com_Frame();
    R_ClearSurfListLog();
    int frames = 0;
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() {
          frames++;
          return frames > 60 && ReadListCalls().deferred >= 20;
        },
        q7test::kEngineStartPatienceMs);
    const ListCalls calls = ReadListCalls();
    Check(drawn, "the frames' lists were recorded by draw jobs: " + std::to_string(calls.deferred) + " of " +
                     std::to_string(calls.total) + " executor calls on a deferred context in " +
                     std::to_string(frames) + " frames");
    // The opaque and subsurface lists at least, in the kinds the view's prepass setting chose.
    std::string kinds;
    for (uint32_t k : calls.passKinds) kinds += " " + std::to_string(k);
    const bool opaque = calls.passKinds.count(R_PASS_KIND_OPAQUE) || calls.passKinds.count(R_PASS_KIND_OPAQUE_NO_PREPASS);
    const bool sss = calls.passKinds.count(R_PASS_KIND_SSS) || calls.passKinds.count(R_PASS_KIND_SSS_NO_PREPASS);
    Check(opaque && sss, "the opaque and subsurface lists were drawn; pass kinds seen:" + kinds);
    Check(CL_GetConnectionState(0) == CA_ACTIVE, "the player still plays");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// What the camera pass of the last frame's first view emitted into the opaque lists: its draw
// surfaces, and the instance records their words name (each record one bucket of models).
struct CrateDraws {
  std::vector<int> kept;     // per crate: its camera bit after the pass
  std::vector<int> inRecords;  // per crate: the records that hold it
  uint32_t surfaces = 0, words = 0;
  std::set<uint64_t> keys;
};

// Whether static model m of the loaded world is one of the row's crates: the room has another
// static model, the subdivided cube, whose draws are its own.
bool IsCrate(uint32_t m) {
  const GfxStaticModelWorld* world = R_GetStaticModelWorld();
  const XModel* model = world && m < world->count ? world->insts[m].model : nullptr;
  return model && model->name && strcmp(model->name, "q7_crate") == 0;
}

// The record at byte (word >> 4) x 4: surface array, model count, model numbers.
const uint8_t* RecordOf(const GfxStaticModelListOutput& out, uint32_t word) { return out.instanceBase + ((word >> 4) << 2); }

CrateDraws ReadCrateDraws() {
  CrateDraws d;
  const GfxWorldVisData* vis = R_GetWorldVisData();
  const GfxStaticModelView* view = R_GetSceneStaticModelView(0);
  if (!vis || !view) return d;
  d.kept.assign(vis->staticModelCount, 0);
  d.inRecords.assign(vis->staticModelCount, 0);
  for (uint32_t m = 0; m < vis->staticModelCount; m++) {
    d.kept[m] = IsCrate(m) && (vis->staticModelBits[0][m >> 5].load() & (0x80000000u >> (m & 31))) != 0;
  }
  for (int list : {0, 1}) {
    for (const GfxStaticModelListOutput& out : view->lists[list]) {
      for (uint32_t at = 0; at + 8 <= out.length;) {
        uint64_t key;
        std::memcpy(&key, out.start + at, sizeof(key));
        const uint32_t n = static_cast<uint32_t>((key & GFX_SMODEL_INSTANCE_BITS) >> GFX_SMODEL_INSTANCE_SHIFT) + 1;
        uint32_t firstWord;
        uint16_t firstModel;
        std::memcpy(&firstWord, out.start + at + 8, sizeof(firstWord));
        std::memcpy(&firstModel, RecordOf(out, firstWord) + 10, sizeof(firstModel));
        if (!IsCrate(firstModel)) {  // a surface of another model
          at += 8 + 4 * n;
          continue;
        }
        d.surfaces++;
        d.keys.insert(key & ~GFX_SMODEL_INSTANCE_BITS);
        for (uint32_t k = 0; k < n; k++) {
          uint32_t word;
          std::memcpy(&word, out.start + at + 8 + 4 * k, sizeof(word));
          d.words++;
          const uint8_t* record = RecordOf(out, word);
          uint16_t count;
          std::memcpy(&count, record + 8, sizeof(count));
          for (uint16_t i = 0; i < count; i++) {
            uint16_t m;
            std::memcpy(&m, record + 10 + 2 * i, sizeof(m));
            if (m < d.inRecords.size()) d.inRecords[m]++;
          }
        }
        at += 8 + 4 * n;
      }
    }
  }
  return d;
}

// The test map's row of 17 crates, static models of one one-surface model, as a player in the
// team game meets them: the camera pass keeps the crates the view sees, gathers them into one
// bucket of the model and emits it as one instance record, which one draw surface's word names
// in the opaque lists the draw jobs hand the list executor, whose static-model walker reaches
// it. From every spawn point the whole row lies ahead.
int CratesScenario() {
  uint16_t port = 0;
  // Armed with the knife, whose view model draws nothing: no view weapon hides what the view sees.
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_knife_mp"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7crates", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    const GfxStaticModelWorld* world = R_GetStaticModelWorld();
    uint32_t crates = 0;
    for (uint32_t m = 0; world && m < world->count; m++) crates += IsCrate(m);
    Check(crates == 17, "the test map's world holds its 17 crates");
    CrateDraws last;
    int frames = 0, kept = 0;
    std::string mismatch;
    const bool seen = q7test::RunEngineFramesUntil(
        [&]() {
          last = ReadCrateDraws();
          kept = 0;
          for (size_t m = 0; m < last.kept.size(); m++) {
            kept += last.kept[m];
            if (last.inRecords[m] != last.kept[m] && mismatch.empty()) {
              mismatch = "crate " + std::to_string(m) + " kept " + std::to_string(last.kept[m]) + ", in " +
                         std::to_string(last.inRecords[m]) + " records";
            }
          }
          return ++frames > 30 && kept == 17;
        },
        q7test::kEngineStartPatienceMs);
    Check(mismatch.empty(), "each kept crate is in exactly one record in every frame: " + mismatch);
    std::string unseen;
    for (size_t m = 0; m < last.kept.size(); m++) {
      if (IsCrate(static_cast<uint32_t>(m)) && !last.kept[m]) unseen += " " + std::to_string(m);
    }
    Check(seen, "the view sees the whole row: " + std::to_string(kept) + " crates in the last frame; not" + unseen);
    // The crates' material has the instanced static-model pass: the walker finds its precompiled
    // index and draws the record as one instanced batch of the crates it keeps. (The room's
    // subdivided cube is drawn through the code-constant path, which warns 71 by design.)
    R_ClearStaticModelBatchLog();
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { return ++settle > 3; }, q7test::kEngineStartPatienceMs);
    const GfxStaticModelBatchRecord* batches = nullptr;
    const int batchCount = R_GetStaticModelBatchLog(&batches);
    bool wholeRow = false;
    for (int i = 0; i < batchCount; i++) wholeRow |= batches[i].instances == 17;
    Check(wholeRow, "the crates' pass has a precompiled index: one instanced batch of the 17 crates among " +
                        std::to_string(batchCount) + " batches");
    Check(last.surfaces == 1 && last.words == 1 && last.keys.size() == 1,
          "one draw surface of one record: " + std::to_string(last.surfaces) + " surfaces, " +
              std::to_string(last.words) + " words");
    // On the player's screen: the crates' wood, an orange no face of the room has (the room's
    // greys and browns keep red, green and blue close together), as a band across the picture.
    const q7test::ScreenPicture screen = q7test::ReadSettledScreen();
    Check(!screen.texels.empty(), "the screen was read");
    uint64_t wood = 0;
    uint32_t left = screen.width, right = 0;
    for (size_t i = 0; i + 3 < screen.texels.size(); i += 4) {
      const int r = screen.texels[i], g = screen.texels[i + 1], b = screen.texels[i + 2];
      if (r - b < 100 || r - g < 30 || g - b < 30) continue;
      wood++;
      const uint32_t x = static_cast<uint32_t>(i / 4 % screen.width);
      left = std::min(left, x);
      right = std::max(right, x + 1);
    }
    if (getenv("Q7_KEEP_PICTURES")) {
      q7test::RgbPicture picture = q7test::RgbFromRgba(screen.texels, screen.width, screen.height);
      q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_crates_screen.ppm", picture);
    }
    const uint64_t pixels = uint64_t{screen.width} * screen.height;
    Check(wood * 100 > pixels && right > left && (right - left) * 3 > screen.width,
          "the crates show in their wood colour: " + std::to_string(wood) + " of " + std::to_string(pixels) +
              " pixels, columns " + std::to_string(left) + " to " + std::to_string(right));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSceneDrawRunTest, TheTestMapsCratesReachTheOpaqueListsAsOneInstanceRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CratesScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineSceneDrawRunTest, APlayersFramesRecordTheScenesListsOnDrawJobs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SceneDrawScenario), ::testing::ExitedWithCode(0), "");
}
