// The engine's own frames run in this process as a player in the test map's room: the block by
// the +x wall is a script brush model (the collision map's and the graphics world's model 1),
// entered by the client game, added by the front end as brush surfaces and drawn from the
// world's buffers under its entity's placement. When the server's "scr_testmap_block" is set,
// the level script slides it 96 units towards -x, and the frames draw it where it went. The
// renderer's cells hold it by a box around its brushes that follows it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cl_scene_floor.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cells.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"

namespace {

using q7test::Check;

// The block (mp_testmap's mapents.json and mp_testmap.rooms): 32 units, standing at (400, 150)
// until the script moves it to (304, 150).
constexpr float kBlockStart[3] = {400.0f, 150.0f, 0.0f};
constexpr float kBlockSlide = -96.0f;

// The block's box in the renderer's cells holds its origin at x, and some cell links it.
bool CellsHoldBlockAt(const ClientEntity* block, float x) {
  const int num = block->currentState.number;
  const GfxEntityBox* box = CG_GetBrushModelBounds(0, num);
  const GfxCellWorld* cells = R_GetCellWorld();
  if (!box || !cells || std::fabs(box->centre[0] - x) > box->halfSize[0]) return false;
  for (uint32_t c = 0; c < cells->cellCount; c++) {
    if (R_EntityLinkedInCell(0, num, static_cast<int>(c), true)) return true;
  }
  return false;
}

const ClientEntity* FindBlock() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == 6 && std::fabs(cent->lerpOrigin[1] - kBlockStart[1]) < 1.0f) return cent;
  }
  return nullptr;
}

// The block's brick red (the rooms' and models' tones are greys, browns, wood, blue and yellow):
// the pixels' count and their mean column.
struct BlockPixels {
  int count = 0;
  float column = 0;
};
BlockPixels FindBlockPixels(const q7test::Frame& f) {
  BlockPixels b;
  double sum = 0;
  for (int y = 0; y < f.height; y++) {
    for (int x = 0; x < f.width; x++) {
      const float* p = &f.rgb[(size_t(y) * f.width + x) * 3];
      if (p[0] > 2.5f * p[1] + 0.02f && p[1] > p[2]) {
        b.count++;
        sum += x;
      }
    }
  }
  if (b.count) b.column = static_cast<float>(sum / b.count);
  return b;
}

int BrushModelScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const ClientEntity* block = nullptr;
  if (q7test::JoinAndPlay("q7brushmodel", port, q7test::InProcessPicture::kSmall)) {
    q7test::RunEngineFramesUntil([&]() { return (block = FindBlock()) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(block != nullptr, "the block is a script mover of the snapshot");
  }
  if (block) {
    // Between the block's two places, a little above the floor.
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {kBlockStart[0] + 0.5f * kBlockSlide - eye[0], kBlockStart[1] - eye[1], 16.0f - eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookThere(view); return ++settle > 30; }, 20000);
    const q7test::Frame before = q7test::ReadSettled([&]() { q7test::LookThere(view); return q7test::ReadSceneFrame(); });
    const BlockPixels at = FindBlockPixels(before);
    Check(at.count > 20, "the block is drawn where it stands: " + std::to_string(at.count) + " pixels");
    Check(CellsHoldBlockAt(block, kBlockStart[0]), "the renderer's cells hold the block where it stands");

    Check(server->Send("set scr_testmap_block 1"), "the server takes the command");
    const float goal = kBlockStart[0] + kBlockSlide;
    q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookThere(view);
          return std::fabs(block->lerpOrigin[0] - goal) < 0.01f;
        },
        q7test::kEngineStartPatienceMs);
    Check(std::fabs(block->lerpOrigin[0] - goal) < 0.01f,
          "the block slid to x = " + std::to_string(goal) + ": it is at " + std::to_string(block->lerpOrigin[0]));
    Check(CellsHoldBlockAt(block, goal), "the renderer's cells hold the block where it went");
    const q7test::Frame after = q7test::ReadSettled([&]() { q7test::LookThere(view); return q7test::ReadSceneFrame(); });
    const BlockPixels moved = FindBlockPixels(after);
    Check(moved.count > 20, "the block is drawn where it went: " + std::to_string(moved.count) + " pixels");
    // Towards -x is to the player's right or left by where he stands; it is far from where it was.
    Check(std::fabs(moved.column - at.column) > 0.05f * static_cast<float>(after.width),
          "the block's pixels moved across the view: from column " + std::to_string(at.column) + " to " +
              std::to_string(moved.column));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineBrushModelRunTest, TheScriptsBlockIsDrawnWhereItStandsAndWhereItSlides) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BrushModelScenario), ::testing::ExitedWithCode(0), "");
}
