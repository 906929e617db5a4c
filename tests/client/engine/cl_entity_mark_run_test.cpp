// The engine's own frames run in this process as a player in the test map's room, looking at the
// block by the +x wall (a crate-sized script brush model, mp_testmap's mapents.json). The bullet
// impact effect played against the block's face with no entity named for its mark (as an
// explosion's or a ricochet's would be) still marks the block: the frame's scene holds the block,
// the mark placement hands it to the world pass, the mark is cut from its faces into the block's
// own list, and the block is drawn with the mark where the impact was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/marks/fx_marks.h"
#include "platform/gpu_device.h"
#include "cl_mark_pixels.h"
#include "cl_scene_floor.h"

namespace {

using q7test::Check;
using q7test::Frame;
using q7test::MarkPixelsAround;

// The block (mp_testmap's mapents.json and mp_testmap.map's *1): 32 units standing at (400, 150);
// its -x face, which both spawn points see, and the middle of that face.
constexpr float kBlockOrigin[3] = {400.0f, 150.0f, 0.0f};
constexpr float kFaceMiddle[3] = {384.0f, 150.0f, 16.0f};
// The impact effect (its mark: cl_mark_pixels.h).
constexpr const char* kImpactEffect = "vfx/weaponimpact/bullet_impact";
constexpr float kMarkRadius = q7test::kImpactMarkRadius;



const ClientEntity* FindBlock() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == 6 && std::fabs(cent->lerpOrigin[1] - kBlockOrigin[1]) < 1.0f) return cent;
  }
  return nullptr;
}

// The mark colour's pixels around where the view puts the face's middle, within the mark's
// radius and a little more, after the frames settle.
struct Seen {
  bool onFrame = false;
  int pixels = 0, x = 0, y = 0, radius = 0, needs = 1;
};
Seen LookAtTheMark(const q7test::LookAngles& view) {
  Seen s;
  int frames = 0;
  q7test::RunEngineFramesUntil([&]() { q7test::LookThere(view); return ++frames > 10; }, 20000);
  const Frame f = q7test::ReadSceneFrame();
  const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
  s.onFrame = !f.rgb.empty() && q7test::PixelOfPoint(scene, f, kFaceMiddle, &s.x, &s.y);
  float forward = 0.0f;
  for (int k = 0; k < 3; k++) forward += (kFaceMiddle[k] - scene.viewOrigin[k]) * scene.viewAxis[0][k];
  const float across = forward > 1.0f ? 0.5f * f.width * kMarkRadius / (forward * scene.tanHalfFovX) : 0.0f;
  s.radius = static_cast<int>(std::ceil(across));
  s.needs = q7test::LeastDiscPixels(across);
  if (s.onFrame) s.pixels = MarkPixelsAround(f, s.x, s.y, s.radius + 2);
  return s;
}

int EntityMarkScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const ClientEntity* block = nullptr;
  if (q7test::JoinAndPlay("q7entitymark", port, q7test::InProcessPicture::kSmall)) {
    q7test::RunEngineFramesUntil([&]() { return (block = FindBlock()) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(block != nullptr, "the block is a script mover of the snapshot");
  }
  const EffectDef* impact = FX_FindEffectDef(kImpactEffect);
  Check(impact != nullptr, "the shared zone holds the impact effect");
  if (block && impact) {
    const int entity = block->currentState.number;
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3];
    for (int k = 0; k < 3; k++) look[k] = kFaceMiddle[k] - eye[k];
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    const Seen before = LookAtTheMark(view);
    Check(before.onFrame && before.pixels == 0, "the block's face holds none of the mark's colour before: " +
                                                    std::to_string(before.pixels) + " pixels of it around (" +
                                                    std::to_string(before.x) + ", " + std::to_string(before.y) + ")");
    Check(FX_GetMarkSystem(0)->entityListHeads[entity] == MARK_NONE, "no mark lies on the block before");
    // The impact against the face, along its outward normal (-x), naming no entity for its mark.
    const float axis[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    FX_PlayEffectAt(0, impact, CG_GetActiveFrameState(0)->time, kFaceMiddle, axis);
    const bool marked = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookThere(view);
          return FX_GetMarkSystem(0)->entityListHeads[entity] != MARK_NONE;
        },
        20000);
    Check(marked, "the impact left a mark on the block's own list");
    if (marked) {
      const Mark& mark = FX_GetMarkSystem(0)->marks[FX_GetMarkSystem(0)->entityListHeads[entity]];
      Check(mark.surfaceKey.kind == MARK_KIND_BRUSH_MODEL && mark.surfaceKey.number == entity,
            "the mark lies on the block's brush model: kind " + std::to_string(mark.surfaceKey.kind) + ", owner " +
                std::to_string(mark.surfaceKey.number));
    }
    // Once the impact's puff (a second long) has gone, the mark shows on the face.
    Seen after;
    for (int i = 0; i < 20 && after.pixels < after.needs; i++) after = LookAtTheMark(view);
    Check(after.onFrame && after.pixels >= after.needs, "the mark is drawn on the block's face: " + std::to_string(after.pixels) +
                                                  " of " + std::to_string(after.needs) +
                                                  " pixels of its colour within " + std::to_string(after.radius + 2) +
                                                  " of (" + std::to_string(after.x) + ", " + std::to_string(after.y) + ")");
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineEntityMarkRunTest, AnImpactAgainstTheBlockNamingNoEntityMarksItsFaceWhereItHit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(EntityMarkScenario), ::testing::ExitedWithCode(0), "");
}
