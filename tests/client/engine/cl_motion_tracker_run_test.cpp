// The engine's own frames run in this process as one of two players of a listen server on the
// test map, whose game type hands out the rifle with the motion tracker. The tracker switches on
// with the weapon, finds its screen on the view model's three corner bones, and its sweep
// crosses the other player, an enemy 640 units ahead: the enemy's ping is written, and drawn as
// a quad where the view model's screen shows it; the tracker's quads reach the views, and nothing
// is written while another writer holds their code-mesh stream. The screen's light plays on the
// view model's light tag from the moment the tracker switches on. And the frame shows it: the
// tracker's screen where the view model's bones put it, the enemy's red dot where its ping lies,
// like the stored picture (tests/client/engine/reference/motion_tracker.ppm).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_player_answers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "script/scr_stringlist.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "support/reference_picture.h"

namespace {

using q7test::Check;

bool Playing() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 &&
         ps->stats[0] > 0;
}

// The live enemy the compass tracks, -1 while there is none.
int Enemy() {
  const CgCompassGlobals* g = CG_GetCompassGlobals(0);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (int i = 0; i < CG_COMPASS_ACTOR_COUNT; i++) {
    const CompassActor& a = g->actors[i];
    if ((a.flags & (CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE)) == CG_ACTOR_ENEMY && a.updateTime != 0 &&
        cg->time - a.updateTime <= CG_COMPASS_CURRENT_MS) {
      return i;
    }
  }
  return -1;
}

// The right hand's models and whether its instance has the screen's first bone, for a failure.
std::string HandModels() {
  const DObj* hand = Com_GetClientDObj(2048);
  if (!hand) return "no instance";
  std::string names;
  for (int i = 0; i < DObj_GetNumModels(hand); i++) {
    const XModel* model = DObj_GetModel(hand, i);
    names += std::string(model && model->name ? model->name : "?") + " ";
  }
  uint8_t bone = 0;
  const uint32_t tag = SL_FindString("tag_screen_tl");
  return names + "tag " + std::to_string(tag) + " bone " +
         std::to_string(tag && DObj_GetBoneIndex(hand, tag, &bone) ? bone : -1);
}

// A war match with the tracker's rifle on the test map: this process as its player, and another
// engine as the enemy. False when the player did not spawn armed.
bool StartTrackerMatch(const char* folder, std::unique_ptr<q7test::EngineProcess>* server,
                       std::unique_ptr<q7test::EngineProcess>* other) {
  uint16_t port = 0;
  *server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_tracker_mp"});
  if (!*server) {
    fprintf(stderr, "no listen server\n");
    return false;
  }
  q7test::StartEngineInProcess(folder, "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil(Playing, q7test::kEngineStartPatienceMs);
  Check(playing, "the player spawns armed");
  *other = std::make_unique<q7test::EngineProcess>(
      "enemy", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"});
  return playing;
}

int EndTrackerMatch(const std::unique_ptr<q7test::EngineProcess>& server,
                    const std::unique_ptr<q7test::EngineProcess>& other) {
  if (q7test::ScenarioFailures()) {
    fprintf(stderr, "server:\n%s\nenemy:\n%s\n", server ? server->Stderr().c_str() : "",
            other ? other->Stderr().c_str() : "");
  }
  if (other) other->Kill();
  if (server) server->Kill();
  return q7test::ScenarioFailures();
}

int TrackerScenario() {
  std::unique_ptr<q7test::EngineProcess> server, other;
  if (StartTrackerMatch("q7tracker", &server, &other)) {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(BG_WeaponHasMotionTracker(ps->weapon, false), "the game type's weapon carries a motion tracker");
    CgMotionTracker* t = CG_GetMotionTracker(0);
    q7test::RunEngineFramesUntil([&]() { return t->state.on != 0; }, q7test::kEngineStartPatienceMs);
    Check(t->state.on != 0, "the tracker switched on with the weapon");
    float centre[3], width = 0, height = 0, axis[3][3];
    Check(CG_GetMotionTrackerScreen(0, centre, &width, &height, axis) != 0,
          "the view model carries the tracker screen's corner bones: " + HandModels());
    Check(std::fabs(width - 6.0f) < 0.01f && std::fabs(height - 6.0f) < 0.01f,
          "the screen spans the bones: " + std::to_string(width) + " x " + std::to_string(height));
    // The screen's light plays on the view model's light tag while the tracker is on.
    const DObj* hand = Com_GetClientDObj(2048);
    uint8_t lightBone = DOBJ_NO_START_BONE;
    const bool hasTag = hand && DObj_GetBoneIndex(hand, SL_FindString("tag_motion_tracker_fx"), &lightBone);
    const CgViewModelEffectList* effects = CG_GetViewModelEffects(0, 0);
    const auto lit = [&]() {
      for (int i = 0; effects && hasTag && i < effects->count; i++) {
        if (effects->effects[i].effect == reinterpret_cast<uintptr_t>(CG_TrackerLight()) &&
            effects->effects[i].bone == lightBone) {
          return true;
        }
      }
      return false;
    };
    q7test::RunEngineFramesUntil(lit, q7test::kEngineStartPatienceMs);
    Check(CG_TrackerLight() != nullptr && lit(),
          std::string("the tracker's light plays on \"tag_motion_tracker_fx\" of the view model: light ") +
              (CG_TrackerLight() ? "found" : "missing") + ", tag " + (hasTag ? "found" : "missing") + ", " +
              std::to_string(effects ? effects->count : -1) + " view-model effects");
    int enemy = -1;
    q7test::RunEngineFramesUntil([&]() { return (enemy = Enemy()) >= 0; }, q7test::kEngineStartPatienceMs);
    Check(enemy >= 0, "the other player is a tracked enemy");
    if (enemy >= 0) {
      const MotionTrackerPing& ping = t->pings[0][enemy];
      q7test::RunEngineFramesUntil([&]() { return ping.time != 0; }, q7test::kEngineStartPatienceMs);
      Check(ping.time != 0, "the sweep pinged the enemy");
      // The two spawn points lie 640 apart, facing each other: the ping sits ahead of the player's
      // place on the screen, inside it.
      Check(std::fabs(ping.distance - 640.0f) < 8.0f, "the ping's distance: " + std::to_string(ping.distance));
      float x = 0, y = 0;
      CG_MotionTrackerPingPoint(ping.arcStart, ping.distance, t->state.aspect, &x, &y);
      Check(std::fabs(x) < 0.05f && y > 0.05f && y < 0.5f,
            "the ping lies ahead on the screen: " + std::to_string(x) + ", " + std::to_string(y));
      // Every frame the tracker's background and sweep reach the views: nothing else in the room
      // draws transparent code meshes while nobody shoots.
      const uint32_t before = R_GetCodeMeshViewSurfTotal(CG_MOTION_TRACKER_STREAM);
      for (int i = 0; i < 10; i++) Com_Frame();
      const uint32_t taken = R_GetCodeMeshViewSurfTotal(CG_MOTION_TRACKER_STREAM) - before;
      Check(taken >= 10 * 2, "the tracker's quads reach the views: " + std::to_string(taken));
      // A fresh ping (each sweep renews it; it fades over 3 s), drawn between two frames into
      // code-mesh buffers of the test's own: the tracker's frame puts a quad where the ping lies on
      // the view model's screen, and writes nothing into the stream while another writer holds it.
      const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
      q7test::RunEngineFramesUntil([&]() { return cg->time - static_cast<int32_t>(ping.time) < 1000; }, q7test::kEngineStartPatienceMs);
      std::vector<uint8_t> vertices(size_t{4096} * R_CODE_MESH_VERTEX_SIZE);
      std::vector<uint16_t> indices(6144);
      GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
      for (GfxMeshBuffer& b : buffers) {
        b.indexCapacity = static_cast<uint32_t>(indices.size());
        b.indices = indices.data();
        b.vertexCapacity = static_cast<uint32_t>(vertices.size());
        b.vertices = vertices.data();
        b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
      }
      GfxCodeMeshSurf listed[256];
      R_SetCodeMeshBuffers(buffers);
      CG_DrawMotionTracker3D(0);
      const uint32_t quads = R_CopyCodeMeshSurfs(listed, 256, CG_MOTION_TRACKER_STREAM);
      CgMotionTrackerScreen screen;
      CG_GetMotionTrackerScreen(0, screen.centre, &screen.width, &screen.height, screen.axis);
      CG_MotionTrackerPingPoint(ping.arcStart, ping.distance, t->state.aspect, &x, &y);
      float want[3];
      for (int c = 0; c < 3; c++) {
        want[c] = screen.centre[c] - x * screen.axis[1][c] * screen.width + y * screen.axis[2][c] * screen.height;
      }
      float nearest = 1e9f;
      const auto* v = reinterpret_cast<const GfxCodeMeshVertex*>(vertices.data());
      for (uint32_t q = 0; q + 4 <= buffers[CG_MOTION_TRACKER_STREAM].vertexBytes / R_CODE_MESH_VERTEX_SIZE; q += 4) {
        float d2 = 0;
        for (int c = 0; c < 3; c++) {
          const float mid = (v[q].xyzw[c] + v[q + 1].xyzw[c] + v[q + 2].xyzw[c] + v[q + 3].xyzw[c]) / 4;
          d2 += (mid - want[c]) * (mid - want[c]);
        }
        nearest = std::fmin(nearest, std::sqrt(d2));
      }
      Check(quads >= 3 && nearest < 0.01f, "a quad of the tracker's frame lies on the ping: " + std::to_string(quads) +
                                               " quads, the nearest " + std::to_string(nearest) + " away");
      GfxCodeMesh* held = nullptr;
      Check(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, CG_MOTION_TRACKER_STREAM, &held) && held, "the stream is held");
      const uint32_t heldSurfaces = held ? held->surfCount : 0;
      CG_DrawMotionTracker3D(0);
      Check(held && held->surfCount == heldSurfaces, "a busy stream takes nothing from the tracker");
      R_EndCodeMesh(held, R_CODE_MESH_OWNER_TRANS);
      R_CopyCodeMeshSurfs(listed, 256, CG_MOTION_TRACKER_STREAM);
      R_SetCodeMeshBuffers(nullptr);
    }
  }
  return EndTrackerMatch(server, other);
}

// The pixel a world point projects to in the frame (the scene's view fills the frame buffer);
// false behind the eye.
bool ProjectToFrame(const GfxSceneDef& scene, const float* point, uint32_t width, uint32_t height, int* px,
                    int* py) {
  float d[3], v[3];
  for (int c = 0; c < 3; c++) d[c] = point[c] - scene.viewOrigin[c];
  for (int a = 0; a < 3; a++) v[a] = d[0] * scene.viewAxis[a][0] + d[1] * scene.viewAxis[a][1] + d[2] * scene.viewAxis[a][2];
  if (v[0] <= 0) return false;
  *px = static_cast<int>(std::floor(width * 0.5f * (1.0f - v[1] / v[0] / scene.tanHalfFovX)));
  *py = static_cast<int>(std::floor(height * 0.5f * (1.0f - v[2] / v[0] / scene.tanHalfFovY)));
  return true;
}

// A point of the tracker screen (-0.5 to 0.5 each way, x to the right, y up) in the world.
void ScreenPoint(const CgMotionTrackerScreen& screen, float x, float y, float* out) {
  for (int c = 0; c < 3; c++) {
    out[c] = screen.centre[c] - x * screen.axis[1][c] * screen.width + y * screen.axis[2][c] * screen.height;
  }
}

// The tracker images' colours (content/zones/src/gfx/*motiontracker3d*_image.json).
constexpr uint8_t kScreenGreen[3] = {25, 60, 40};
constexpr uint8_t kEnemyRed[3] = {255, 60, 40};

bool Near(const uint8_t* texel, const uint8_t (&want)[3], int tolerance) {
  for (int c = 0; c < 3; c++) {
    if (std::abs(texel[c] - want[c]) > tolerance) return false;
  }
  return true;
}

std::string Rgb(const uint8_t* t) {
  return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
}

// The enemy ahead is pinged by the sweep and drawn on the view model's screen: the frame shows
// the tracker's dark screen at the view model's screen bones, the enemy's red dot where the
// ping's bearing and distance put it (ahead of the player's place, 0.37 below the middle), and
// the screen's own colour at the player's place. The ping's fade is stretched and the sweep held
// while the picture is taken, so that it comes to rest.
int TrackerPictureScenario() {
  std::unique_ptr<q7test::EngineProcess> server, other;
  if (StartTrackerMatch("q7trackerpicture", &server, &other)) {
    CgMotionTracker* t = CG_GetMotionTracker(0);
    int enemy = -1;
    q7test::RunEngineFramesUntil([&]() { return t->state.on != 0 && (enemy = Enemy()) >= 0; },
                                 q7test::kEngineStartPatienceMs);
    Check(enemy >= 0, "the tracker is on and the other player is a tracked enemy");
    if (enemy >= 0) {
      const MotionTrackerPing& ping = t->pings[0][enemy];
      q7test::RunEngineFramesUntil([&]() { return ping.time != 0; }, q7test::kEngineStartPatienceMs);
      const CompassActor& actor = CG_GetCompassGlobals(0)->actors[enemy];
      const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
      Check(ping.time != 0, "the sweep pinged the enemy at (" + std::to_string(actor.position[0] - eye[0]) + ", " +
                                std::to_string(actor.position[1] - eye[1]) + ") from the eye, view yaw " +
                                std::to_string(CG_CompassViewYaw(0)));
      Dvar* fade = Dvar_FindByHash(0x4057F45E);
      Check(fade != nullptr, "the ping fade time setting");
      if (fade) Dvar_SetFloat(fade, 100000.0f);
      // The newest ping taken as a second old (past its quick fade-in) and the previous one
      // dropped, so that the dot's alpha is the same in every run.
      t->pings[0][enemy].time = static_cast<uint32_t>(CG_GetActiveFrameState(0)->time - 1000);
      t->pings[1][enemy] = MotionTrackerPing{};
      // The sweep held with its ring beyond the screen's square: a frame's time moves it on
      // before it is drawn, by as much as the frame took.
      const auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
          t->sweepFraction = 0.6f;
          Com_Frame();
        }
      };
      frames(30);
      CgMotionTrackerScreen screen;
      Check(CG_GetMotionTrackerScreen(0, screen.centre, &screen.width, &screen.height, screen.axis) != 0,
            "the tracker's screen");
      // A frame in which another writer held the tracker's code-mesh stream has no tracker: such
      // a frame is passed over (the player's place on the screen shows whether it was drawn).
      q7test::TargetRead frame;
      for (int attempt = 0; attempt < 20; attempt++) {
        frame = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_FRAME_BUFFER, 4);
        float place[3];
        ScreenPoint(screen, 0.0f, -0.37f, place);
        int px = 0, py = 0;
        const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
        if (!frame.texels.empty() && ProjectToFrame(scene, place, frame.width, frame.height, &px, &py) && px >= 0 &&
            py >= 0 && px < static_cast<int>(frame.width) && py < static_cast<int>(frame.height) &&
            Near(&frame.texels[(size_t(py) * frame.width + px) * 4], kScreenGreen, 12)) {
          break;
        }
        frames(3);
      }
      Check(!frame.texels.empty(), "the frame was read");
      if (!frame.texels.empty()) {
        const q7test::RgbPicture whole = q7test::RgbFromRgba(frame.texels, frame.width, frame.height);
        if (getenv("Q7_KEEP_PICTURES")) {
          q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_tracker_frame.ppm", whole);
        }
        const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
        const auto at = [&](float x, float y, int* px, int* py) {
          float world[3];
          ScreenPoint(screen, x, y, world);
          return ProjectToFrame(scene, world, frame.width, frame.height, px, py) && *px >= 0 && *py >= 0 &&
                 *px < static_cast<int>(frame.width) && *py < static_cast<int>(frame.height);
        };
        // The screen's corners in the frame: the picture compared is the box around them.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        bool inFrame = true;
        for (const float cx : {-0.5f, 0.5f}) {
          for (const float cy : {-0.5f, 0.5f}) {
            int px = 0, py = 0;
            inFrame &= at(cx, cy, &px, &py);
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
          }
        }
        Check(inFrame && x1 - x0 > 40 && y1 - y0 > 40,
              "the tracker's screen lies in the frame: (" + std::to_string(x0) + ", " + std::to_string(y0) + ") - (" +
                  std::to_string(x1) + ", " + std::to_string(y1) + ")");
        if (inFrame) {
          // Where the ping lies, the enemy's dot; at the player's place and near the screen's
          // corners, the screen.
          float x = 0, y = 0;
          CG_MotionTrackerPingPoint(ping.arcStart, ping.distance, t->state.aspect, &x, &y);
          int px = 0, py = 0;
          const bool pingIn = at(x, y, &px, &py);
          const uint8_t* dot = whole.At(px, py);
          Check(pingIn && Near(dot, kEnemyRed, 24),
                "the enemy's dot at the ping (" + std::to_string(x) + ", " + std::to_string(y) + "), pixel (" +
                    std::to_string(px) + ", " + std::to_string(py) + "): " + Rgb(dot) + "; the ping " +
                    std::to_string(CG_GetActiveFrameState(0)->time - static_cast<int32_t>(ping.time)) +
                    " ms old, its arc " + std::to_string(ping.arcStart) + " to " + std::to_string(ping.arcEnd) +
                    ", fade " + std::to_string(fade ? fade->current.value : -1.0f) + " s");
          const struct {
            float x, y;
            const char* what;
          } screenPoints[] = {{0.0f, -0.37f, "the player's place"}, {-0.4f, 0.4f, "the top left"},
                              {0.4f, 0.4f, "the top right"},     {-0.4f, -0.45f, "the bottom left"},
                              {0.4f, -0.45f, "the bottom right"}};
          for (const auto& p : screenPoints) {
            const bool in = at(p.x, p.y, &px, &py);
            const uint8_t* texel = whole.At(px, py);
            Check(in && Near(texel, kScreenGreen, 12), std::string("the screen's colour at ") + p.what + ", pixel (" +
                                                            std::to_string(px) + ", " + std::to_string(py) +
                                                            "): " + Rgb(texel));
          }
          // The box around the screen, a little wider, against the stored picture.
          const int margin = 8;
          x0 = std::max(0, x0 - margin), y0 = std::max(0, y0 - margin);
          x1 = std::min(static_cast<int>(frame.width) - 1, x1 + margin);
          y1 = std::min(static_cast<int>(frame.height) - 1, y1 + margin);
          q7test::RgbPicture box{static_cast<uint32_t>(x1 - x0 + 1), static_cast<uint32_t>(y1 - y0 + 1), {}};
          for (int row = y0; row <= y1; row++) {
            box.rgb.insert(box.rgb.end(), whole.At(x0, row), whole.At(x1, row) + 3);
          }
          const std::string difference = q7test::DifferenceFromReference(
              std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/motion_tracker.ppm",
              "motion_tracker", box);
          Check(difference.empty(), "the tracker's screen is like its reference picture: " + difference);
        }
      }
    }
  }
  return EndTrackerMatch(server, other);
}

}  // namespace

TEST(EngineMotionTrackerRunTest, AnEnemyAheadIsPingedOnTheTrackerOfTheViewModel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TrackerScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineMotionTrackerRunTest, TheEnemysDotShowsOnTheTrackerScreenWhereItsPingLies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TrackerPictureScenario), ::testing::ExitedWithCode(0), "");
}
