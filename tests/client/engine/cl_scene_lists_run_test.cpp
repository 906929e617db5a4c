// The engine's own frames run in this process as a player in the test map's room, whose script
// models (the post and the swaying column) and script brush model (the block) are snapshot
// entities. Frame after frame, the scene the client game hands the renderer holds each drawn
// snapshot entity once: a model instance in the animated or the single-model list with the
// entity's own pose, a brush model in the brush list; and the bones the renderer asks for stand
// where the entity's pose puts them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cl_scene_floor.h"
#include "core/config/cmd_buffer.h"
#include "render/frontend/r_scene_ents.h"

namespace {

using q7test::Check;

constexpr int kFrames = 40;

struct SceneEntry {
  const DObj* dobj = nullptr;
  const GfxEntityPose* pose = nullptr;  // animated list only
  const float* origin = nullptr;
  int count = 0;
};

int EntityOf(uint32_t entityWord) { return static_cast<int>((entityWord >> 8) & 0xFFF); }

bool Near(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) < 0.01f && std::fabs(a[1] - b[1]) < 0.01f && std::fabs(a[2] - b[2]) < 0.01f;
}

std::string At(int frame, int num) { return "frame " + std::to_string(frame) + ", entity " + std::to_string(num); }

// One frame's scene against the snapshot it was built from; the numbers of the models and
// brushes it checked.
void CheckFrame(int frame, int* models, int* brushes) {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  const GfxSceneLists* lists = R_GetSceneLists();
  std::map<int, SceneEntry> dobjs, brushList;
  for (uint32_t i = 0; i < lists->dobjCount && i < GFX_MAX_SCENE_DOBJS; i++) {
    SceneEntry& e = dobjs[EntityOf(lists->dobjs[i].entityWord)];
    e = {lists->dobjs[i].dobj, lists->dobjs[i].pose, lists->dobjs[i].origin, e.count + 1};
  }
  for (uint32_t i = 0; i < lists->modelCount && i < GFX_MAX_SCENE_MODELS; i++) {
    SceneEntry& e = dobjs[EntityOf(lists->models[i].entityWord)];
    e = {lists->models[i].dobj, nullptr, lists->models[i].origin, e.count + 1};
  }
  for (uint32_t i = 0; i < lists->brushCount && i < GFX_MAX_SCENE_BRUSHES; i++) {
    SceneEntry& e = brushList[lists->brushes[i].entityNum];
    e = {nullptr, nullptr, lists->brushes[i].origin, e.count + 1};
  }
  std::set<int> inSnapshot, drawn;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const int num = snap->entities[i].number;
    inSnapshot.insert(num);
    ClientEntity* cent = CG_GetClientEntity(0, num);
    if (!cent || cent->currentState.eType != ET_SCRIPTMOVER || (cent->currentState.eFlags & CG_EF_NODRAW)) continue;
    drawn.insert(num);
    DObj* dobj = Com_GetClientDObj(num);
    if (!dobj) {
      const auto it = brushList.find(num);
      Check(it != brushList.end() && it->second.count == 1 && Near(it->second.origin, cent->lerpOrigin),
            At(frame, num) + ": the brush model is in the scene once, where the entity stands");
      ++*brushes;
      continue;
    }
    const auto it = dobjs.find(num);
    Check(it != dobjs.end() && it->second.count == 1 && it->second.dobj == dobj,
          At(frame, num) + ": the entity's model instance is in the scene once");
    if (it == dobjs.end()) continue;
    ++*models;
    const SceneEntry& e = it->second;
    Check(Near(e.origin, cent->lerpOrigin), At(frame, num) + ": the scene places the model where the entity stands");
    if (!e.pose) continue;
    Check(e.pose == &cent->pose.scene, At(frame, num) + ": the scene reads the entity's own pose");
    // The bones as the renderer asks for them: every bone, the roots at the pose's place.
    int count = 0;
    DObj_Lock(dobj);
    const DObjAnimMat* bones = CG_GetDObjPose(e.pose, dobj, &count);
    float root[3] = {0.0f, 0.0f, 0.0f};
    if (bones) {
      for (int k = 0; k < 3; k++) root[k] = bones[0].trans[k] + CG_GetSceneOrigin()[k];
    }
    DObj_Unlock(dobj);
    Check(bones && count == DObj_GetNumBones(dobj) && Near(root, cent->pose.scene.origin),
          At(frame, num) + ": the renderer gets all " + std::to_string(DObj_GetNumBones(dobj)) +
              " bones, the root where the pose stands: " + (bones ? "" : "none, ") + std::to_string(root[0]) + " " +
              std::to_string(root[1]) + " " + std::to_string(root[2]) + " against " +
              std::to_string(cent->pose.scene.origin[0]) + " " + std::to_string(cent->pose.scene.origin[1]) + " " +
              std::to_string(cent->pose.scene.origin[2]));
  }
  // Nothing else of the snapshot is in the scene.
  for (const auto* list : {&dobjs, &brushList}) {
    for (const auto& [num, e] : *list) {
      Check(!inSnapshot.count(num) || drawn.count(num), At(frame, num) + ": only the drawn entities are in the scene");
    }
  }
}

int SceneListsScenario() {
  uint16_t port = 0;
  auto server =
      q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_mp_testmap_sway", "1"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7scenelists", port, q7test::InProcessPicture::kSmall)) {
    // The player walks, so that the view, which the bones are placed around, moves frame by frame.
    const q7test::LookAngles north = {0.0f, 90.0f};
    CmdBuf_AddText(0, "+forward\n");
    int frame = 0, models = 0, brushes = 0, moved = 0;
    float view[3] = {0.0f, 0.0f, 0.0f};
    q7test::RunEngineFramesUntil(
        [&]() {
          CheckFrame(frame, &models, &brushes);
          const float* now = CG_GetActiveFrameState(0)->scene.viewOrigin;
          moved += frame > 0 && !Near(now, view) ? 1 : 0;
          for (int k = 0; k < 3; k++) view[k] = now[k];
          q7test::LookThere(north);
          // A frame of a loaded machine may come before the client's time has moved on: the
          // frames run until the view has moved in enough of them.
          return ++frame >= kFrames && moved >= 10;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(moved >= 10, "the view moves from frame to frame: in " + std::to_string(moved) + " of " + std::to_string(frame));
    // The room's post and column, and its block, in every frame.
    Check(models == 2 * frame && brushes == frame,
          "every frame holds the two script models and the block: " + std::to_string(models) + " models and " +
              std::to_string(brushes) + " brushes over " + std::to_string(frame) + " frames");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSceneListsRunTest, EachFramesSceneHoldsTheSnapshotsModelsOnceWithTheBonesTheirPosesGive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SceneListsScenario), ::testing::ExitedWithCode(0), "");
}
