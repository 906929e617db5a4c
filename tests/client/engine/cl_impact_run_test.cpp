// The engine's own frames run in this process as a player of a listen server on the test map:
// the player fires at the room around it; each shot kicks the view up and plays the rifle's muzzle
// flash at the view weapon's muzzle, and where the bullets hit the client game plays the
// impact effect of the level's impact table, which then lives in the effects system: its sprite
// reaches the view's translucent effect surfaces and is drawn on the Vulkan device where the
// bullet hit, and its mark lies on the face hit, reaches the view's world-mark surfaces and is
// drawn there by the decal list: the wall there looks different from the frame before the shot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "collision/cm_load.h"
#include "core/config/cmd_buffer.h"
#include "core/math/math_normal.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "fx/marks/fx_marks.h"
#include "platform/gpu_device.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_mark_surfs.h"
#include "script/scr_stringlist.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "cl_mark_pixels.h"

namespace {

using q7test::Check;

// The test map's impact table plays this effect for every bullet on every surface
// (content/zones/src/fx/impacts.json): a sprite and a mark of radius 6.
constexpr const char* kImpactEffect = "vfx/weaponimpact/bullet_impact";
// The rifle's muzzle flash (content/zones/src/weapons/defaultweapon_mp.json), a white puff.
constexpr const char* kFlashEffect = "vfx/muzzleflashes/q7_rifle_flash_puff";
constexpr float kMarkRadius = 6.0f;
constexpr float kSpriteRadius = 4.0f;  // its sprite's size
// The translucent effect stream, where a sprite of no emissive material goes.
constexpr int kTranslucentStream = 0;

struct Seen {
  int impacts = 0;
  float origin[3] = {};
  int flashes = 0;
  float flashOrigin[3] = {};
};
Seen s_seen;

std::string s_outputs;
void Observe(const CgEventOutput& out) {
  if (s_outputs.size() < 4000) s_outputs += std::to_string(out.kind) + ":" + (out.name ? out.name : "-") + " ";
  if (out.kind != CG_OUT_EFFECT || !out.name) return;
  if (std::strcmp(out.name, kFlashEffect) == 0) {
    s_seen.flashes++;
    std::memcpy(s_seen.flashOrigin, out.origin, sizeof(s_seen.flashOrigin));
  }
  if (std::strcmp(out.name, kImpactEffect) != 0) return;
  s_seen.impacts++;
  std::memcpy(s_seen.origin, out.origin, sizeof(s_seen.origin));
}

int LiveEffects(const char* name) {
  const EffectSystem* system = FX_GetSystem(0);
  int n = 0;
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const FxEffect* e = FX_EffectFromHandle(const_cast<EffectSystem*>(system), system->ring[pos % FX_EFFECT_LIMIT]);
    n += e->def && e->def->name && std::strcmp(e->def->name, name) == 0 ? 1 : 0;
  }
  return n;
}
int LiveImpactEffects() { return LiveEffects(kImpactEffect); }

struct WorldMarks {
  int count = 0;
  float nearest = 1e9f;  // distance of the nearest mark's origin to the impact
  float radius = 0;
};
WorldMarks ReadWorldMarks(const float* impact) {
  WorldMarks out;
  const MarkSystem* marks = FX_GetMarkSystem(0);
  for (uint32_t m = marks->worldListHead; m != MARK_NONE && out.count < static_cast<int>(MARK_POOL_MARKS);
       m = marks->marks[m].next) {
    const Mark& mark = marks->marks[m];
    out.count++;
    float d = 0;
    for (int k = 0; k < 3; k++) d += (mark.origin[k] - impact[k]) * (mark.origin[k] - impact[k]);
    if (std::sqrt(d) < out.nearest) {
      out.nearest = std::sqrt(d);
      out.radius = mark.radius;
    }
  }
  return out;
}

// The view's scene target as the device drew it last, as R, G, B bytes of 0..1 colour (the
// target holds packed 11-11-10 floats).
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
Frame ReadSceneFrame() {
  Frame f;
  const GfxRenderTarget* rt = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  if (!rt || rt->format != R_FORMAT_R11G11B10_FLOAT) return f;
  const q7test::TargetRead raw = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_SCENE, 4);
  if (raw.texels.empty()) return f;
  f.width = static_cast<int>(raw.width);
  f.height = static_cast<int>(raw.height);
  f.pixels.resize(size_t{raw.width} * raw.height * 3);
  for (size_t i = 0, n = size_t{raw.width} * raw.height; i < n; i++) {
    uint32_t v;
    std::memcpy(&v, &raw.texels[i * 4], sizeof(v));
    vec3_t colour;
    Vec3_UnpackR11G11B10(v, colour);
    for (int c = 0; c < 3; c++) f.pixels[i * 3 + c] = ToByte(colour[c]);
  }
  return f;
}

// Where the view puts a point on the frame (false behind the eye or off the frame).
bool ProjectToFrame(const GfxSceneDef& scene, const float* point, const Frame& frame, int* x, int* y) {
  float d[3], v[3] = {};
  for (int k = 0; k < 3; k++) d[k] = point[k] - scene.viewOrigin[k];
  for (int a = 0; a < 3; a++)
    for (int k = 0; k < 3; k++) v[a] += d[k] * scene.viewAxis[a][k];
  if (v[0] < 1.0f || scene.tanHalfFovX <= 0 || scene.tanHalfFovY <= 0) return false;
  // Forward, left, up: the frame's x grows to the right, its y downwards.
  *x = static_cast<int>(0.5f * frame.width * (1.0f - v[1] / (v[0] * scene.tanHalfFovX)));
  *y = static_cast<int>(0.5f * frame.height * (1.0f - v[2] / (v[0] * scene.tanHalfFovY)));
  return *x >= 0 && *y >= 0 && *x < frame.width && *y < frame.height;
}

// How many pixels a length at a point spans on the frame, across the view.
float PixelsAcross(const GfxSceneDef& scene, const float* point, float length, const Frame& frame) {
  float forward = 0;
  for (int k = 0; k < 3; k++) forward += (point[k] - scene.viewOrigin[k]) * scene.viewAxis[0][k];
  return forward > 1.0f ? 0.5f * frame.width * length / (forward * scene.tanHalfFovX) : 0.0f;
}

// The sprite's colour (content/zones/src/fx/bullet_impact.json: 1, 0.8, 0.5), as the puff draws it,
// and the mark's (0.2, 0.6, 1).
constexpr uint8_t kSpriteColour[3] = {255, 204, 128};
constexpr uint8_t kMarkColour[3] = {51, 153, 255};
constexpr int kColourTolerance = 24;

// A square of the frame around a point.
struct Square {
  int x, y, r;
  bool Holds(int px, int py) const { return std::abs(px - x) <= r && std::abs(py - y) <= r; }
};

// Pixels of a colour, within the tolerance, inside any of the squares (inside: true) or outside
// all of them (false).
int PixelsOfColour(const Frame& f, const uint8_t* colour, const std::vector<Square>& squares, bool inside) {
  int n = 0;
  for (int py = 0; py < f.height; py++) {
    for (int px = 0; px < f.width; px++) {
      bool in = false;
      for (const Square& s : squares) in = in || s.Holds(px, py);
      if (in != inside) continue;
      const uint8_t* p = &f.pixels[(static_cast<size_t>(py) * f.width + px) * 3];
      bool near = true;
      for (int c = 0; c < 3; c++) near = near && std::abs(p[c] - colour[c]) <= kColourTolerance;
      n += near ? 1 : 0;
    }
  }
  return n;
}
int SpritePixels(const Frame& f, int x, int y, int r, bool inside) {
  return PixelsOfColour(f, kSpriteColour, {{x, y, r}}, inside);
}

// A frame with the room in it: not empty, and its centre (where the player looks, at a wall of
// the closed room) not black.
bool ShowsTheRoom(const Frame& f) {
  if (f.pixels.empty()) return false;
  const uint8_t* p = &f.pixels[(static_cast<size_t>(f.height / 2) * f.width + f.width / 2) * 3];
  return p[0] + p[1] + p[2] > 0;
}

// Pixels of square a in frame fa whose colour differs, beyond the tolerance, from the pixel at
// the same place of square b in frame fb (both squares of one size, each around the same point
// of the world as its own frame shows it).
int PixelsChanged(const Frame& fa, Square a, const Frame& fb, Square b) {
  int n = 0;
  for (int dy = -a.r; dy <= a.r; dy++) {
    for (int dx = -a.r; dx <= a.r; dx++) {
      const int ax = a.x + dx, ay = a.y + dy, bx = b.x + dx, by = b.y + dy;
      if (ax < 0 || ay < 0 || ax >= fa.width || ay >= fa.height || bx < 0 || by < 0 || bx >= fb.width || by >= fb.height) {
        continue;
      }
      const uint8_t* pa = &fa.pixels[(static_cast<size_t>(ay) * fa.width + ax) * 3];
      const uint8_t* pb = &fb.pixels[(static_cast<size_t>(by) * fb.width + bx) * 3];
      bool differs = false;
      for (int c = 0; c < 3; c++) differs = differs || std::abs(pa[c] - pb[c]) > kColourTolerance;
      n += differs ? 1 : 0;
    }
  }
  return n;
}

// Where each world mark lies on the frame: a square of its radius around its centre, two pixels
// wider for rounding (false when one lies off the frame).
bool MarkSquares(const GfxSceneDef& scene, const Frame& frame, std::vector<Square>* out) {
  const MarkSystem* marks = FX_GetMarkSystem(0);
  int guard = 0;
  for (uint32_t m = marks->worldListHead; m != MARK_NONE && guard++ < static_cast<int>(MARK_POOL_MARKS);
       m = marks->marks[m].next) {
    const Mark& mark = marks->marks[m];
    int x = 0, y = 0;
    if (!ProjectToFrame(scene, mark.origin, frame, &x, &y)) return false;
    out->push_back({x, y, static_cast<int>(std::ceil(PixelsAcross(scene, mark.origin, mark.radius, frame))) + 2});
  }
  return true;
}

bool Playing() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 && ps->stats[0] > 0;
}

int ImpactScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // The small picture: a loaded machine still draws several of its frames in the sprite's second.
  q7test::StartEngineInProcess("q7impact", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  CG_SetEventObserver(Observe);
  const bool playing = q7test::RunEngineFramesUntil(Playing, q7test::kEngineStartPatienceMs);
  if (!playing) {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    fprintf(stderr, "connection %d pm_type %d weapon %u health %d\n", CL_GetConnectionState(0), ps ? ps->pm_type : -1,
            ps ? static_cast<unsigned>(ps->weapon) : 0u, ps ? ps->stats[0] : 0);
  }
  Check(playing, "the player spawns armed");
  // The level's media looked the compass pings up by their names: a name the zones lack leaves
  // the database's default copy under that name.
  for (const char* ping : {"cb_compassping_enemyfacingdirection", "cb_compassping_enemysilenced"}) {
    Check(DB_XAssetExists(ASSET_TYPE_MATERIAL, ping), std::string("the level's media looked up ") + ping);
  }
  if (playing) {
    // Before the shot nothing in the room draws translucent effect surfaces, and no mark lies.
    for (int i = 0; i < 20; i++) Com_Frame();
    const uint32_t surfacesBefore = R_GetCodeMeshViewSurfTotal(kTranslucentStream);
    const uint32_t markSurfacesBefore = R_GetWorldMarkSurfTotal();
    Check(FX_GetMarkSystem(0)->worldListHead == MARK_NONE, "no mark before the shot");
    // The room before the shot, to hold against the frame with the mark: the first of a few
    // frames that shows the room (a frame read back may hold only the known patch).
    Frame beforeShot;
    GfxSceneDef beforeScene = CG_GetActiveFrameState(0)->scene;
    for (int i = 0; i < 20 && !ShowsTheRoom(beforeShot); i++) {
      Com_Frame();
      beforeShot = ReadSceneFrame();
      beforeScene = CG_GetActiveFrameState(0)->scene;
    }
    Check(ShowsTheRoom(beforeShot), "the room is read before the shot");
    CmdBuf_AddText(0, "+attack\n");
    int live = 0, liveFlashes = 0;
    float muzzle[3] = {};
    float kickPitch = 0.0f;
    q7test::RunEngineFramesUntil(
        [&]() {
          // The flash's first frames: the view weapon's muzzle where the flash started.
          kickPitch = std::fmin(kickPitch, g_clInput[0].cgAngleOffset[0]);
          if (liveFlashes == 0 && (liveFlashes = LiveEffects(kFlashEffect)) > 0) {
            float axis[3][3];
            ClientEntity* hand = CG_GetEntity(0, 2048);
            if (!hand || !CG_DObjGetWorldBoneMatrixByName(hand, Com_GetClientDObj(2048), SL_FindString("tag_flash"), axis,
                                                          muzzle)) {
              liveFlashes = -1;
            }
          }
          // A loaded frame may pass a shot's kick whole: the rifle fires on, so a later shot's shows.
          return s_seen.impacts > 0 && liveFlashes != 0 && kickPitch < 0.0f && (live = LiveImpactEffects()) > 0;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    // The rifle kicks the view up by its recoil, and the view's angle offset shows it.
    Check(kickPitch < 0.0f, "the shots kicked the view up: pitch offset " + std::to_string(kickPitch));
    Check(s_seen.flashes > 0 && liveFlashes > 0, "the shots played the rifle's muzzle flash, which lives in the effects system");
    float apart = 0;
    for (int k = 0; k < 3; k++) apart += (s_seen.flashOrigin[k] - muzzle[k]) * (s_seen.flashOrigin[k] - muzzle[k]);
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float fromEye = 0;
    for (int k = 0; k < 3; k++) fromEye += (muzzle[k] - eye[k]) * (muzzle[k] - eye[k]);
    Check(std::sqrt(apart) < 16.0f && std::sqrt(fromEye) < 100.0f,
          "the flash starts at the view weapon's muzzle, before the eye: " + std::to_string(std::sqrt(apart)) +
              " from the muzzle, which is " + std::to_string(std::sqrt(fromEye)) + " from the eye");
    Check(s_seen.impacts > 0, "a bullet's impact played the level's impact effect: " + s_outputs);
    Check(live > 0, "the impact effect lives in the effects system");
    // The room is closed (1024 x 1024, 256 high, content/zones/src/maps/mp_testmap): the bullet
    // ends on one of its faces, not at the end of its range.
    const float* at = s_seen.origin;
    const bool inRoom = std::fabs(at[0]) <= 512.5f && std::fabs(at[1]) <= 512.5f && at[2] >= -0.5f && at[2] <= 256.5f;
    Check(inRoom, "the impact lies in the room: " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                      std::to_string(at[2]));
    // The sprite lives a second: within it the view takes its surface from the stream.
    const bool drawn = q7test::RunEngineFramesUntil(
        [&]() { return R_GetCodeMeshViewSurfTotal(kTranslucentStream) > surfacesBefore; }, 1000);
    Check(drawn, "the impact's sprite reaches the view's translucent effect surfaces");
    // A few frames into the sprite's life the device has drawn it into the view's scene; once it
    // has gone its colour has gone from there too (the player stopped firing).
    // The first frame after the listing may not show it yet: the first of the sprite's frames
    // that shows it counts.
    Frame withSprite;
    int x = 0, y = 0, atImpact = 0, spriteSquare = 0, spriteNeeds = 1;
    bool onFrame = false, spriteAlive = false;
    for (int i = 0; i < 20 && atImpact < spriteNeeds && (spriteAlive = LiveImpactEffects() > 0); i++) {
      Com_Frame();
      withSprite = ReadSceneFrame();
      const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
      onFrame = !withSprite.pixels.empty() && ProjectToFrame(scene, at, withSprite, &x, &y);
      spriteSquare = onFrame ? static_cast<int>(std::ceil(PixelsAcross(scene, at, kSpriteRadius, withSprite))) + 2 : 0;
      spriteNeeds = onFrame ? q7test::LeastDiscPixels(PixelsAcross(scene, at, kSpriteRadius, withSprite)) : 1;
      atImpact = onFrame ? SpritePixels(withSprite, x, y, spriteSquare, true) : 0;
    }
    q7test::RunEngineFramesUntil([&]() { return LiveImpactEffects() == 0; }, 3000);
    for (int i = 0; i < 10; i++) Com_Frame();
    const Frame withoutSprite = ReadSceneFrame();
    const GfxSceneDef sceneWithoutSprite = CG_GetActiveFrameState(0)->scene;
    Check(spriteAlive && !withSprite.pixels.empty() && !withoutSprite.pixels.empty(),
          "the view's scene was read in the sprite's life and after it");
    Check(onFrame, "the impact lies on the frame");
    Check(atImpact >= spriteNeeds,
          "the sprite is drawn where the bullet hit: " + std::to_string(atImpact) + " of " + std::to_string(spriteNeeds) +
              " pixels of its colour within " + std::to_string(spriteSquare) + " of (" +
                             std::to_string(x) + ", " + std::to_string(y) + ")");
    Check(SpritePixels(withSprite, x, y, 2 * spriteSquare, false) == 0, "nothing of the sprite's colour away from the impact");
    Check(SpritePixels(withoutSprite, x, y, spriteSquare, true) == 0, "the sprite's pixels are gone with it");
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
    const WorldMarks marks = ReadWorldMarks(at);
    Check(marks.count > 0, "the impact left a mark on the world");
    Check(marks.nearest < 0.01f && marks.radius == kMarkRadius,
          "a mark of radius 6 lies where the bullet hit: " + std::to_string(marks.nearest) + " away, radius " +
              std::to_string(marks.radius));
    const bool markDrawn =
        q7test::RunEngineFramesUntil([&]() { return R_GetWorldMarkSurfTotal() > markSurfacesBefore; }, 1000);
    Check(markDrawn, "the mark reaches the view's world-mark surfaces");
    // Once the sprite has gone the mark shows where the bullet hit, within its radius; nothing of
    // its colour lies away from the marks (every bullet fired leaves one). As with the sprite, a
    // frame read back may hold only the known patch: the first of a few frames that shows the
    // mark counts.
    Frame withMark = withoutSprite;
    GfxSceneDef markScene = sceneWithoutSprite;
    int markX = 0, markY = 0, radius = 0, atMark = 0, markNeeds = 1;
    bool markOnFrame = false;
    for (int i = 0; i < 20 && atMark < markNeeds; i++) {
      if (i > 0) {
        Com_Frame();
        withMark = ReadSceneFrame();
        markScene = CG_GetActiveFrameState(0)->scene;
      }
      markOnFrame = !withMark.pixels.empty() && ProjectToFrame(markScene, at, withMark, &markX, &markY);
      radius = markOnFrame ? static_cast<int>(std::ceil(PixelsAcross(markScene, at, kMarkRadius, withMark))) : 0;
      markNeeds = markOnFrame ? q7test::LeastDiscPixels(PixelsAcross(markScene, at, kMarkRadius, withMark)) : 1;
      atMark = markOnFrame ? PixelsOfColour(withMark, kMarkColour, {{markX, markY, radius + 2}}, true) : 0;
    }
    Check(markOnFrame, "the mark lies on the frame");
    Check(radius >= 3 && atMark >= markNeeds, "the mark is drawn where the bullet hit: " + std::to_string(atMark) + " of " +
                                                  std::to_string(markNeeds) +
                                          " pixels of its colour within " + std::to_string(radius) + " of (" +
                                          std::to_string(markX) + ", " + std::to_string(markY) + ")");
    // The same place on the frame before the shot (the view may have moved a little since):
    // none of the mark's colour there, and the mark changed the pixels it covers.
    int beforeX = 0, beforeY = 0;
    const bool beforeOnFrame = ShowsTheRoom(beforeShot) && ProjectToFrame(beforeScene, at, beforeShot, &beforeX, &beforeY);
    Check(beforeOnFrame, "where the mark lands lay on the frame before the shot");
    if (beforeOnFrame && markOnFrame) {
      const std::vector<Square> before = {{beforeX, beforeY, radius + 2}};
      Check(PixelsOfColour(beforeShot, kMarkColour, before, true) == 0, "the wall held none of the mark's colour before the shot");
      const int changed = PixelsChanged(beforeShot, {beforeX, beforeY, radius}, withMark, {markX, markY, radius});
      Check(changed >= markNeeds, "the mark changes the wall where the bullet hit: " + std::to_string(changed) +
                              " pixels within " + std::to_string(radius) + " differ from the frame before the shot");
    }
    std::vector<Square> squares;
    const bool allOnFrame = markOnFrame && MarkSquares(markScene, withMark, &squares);
    Check(allOnFrame, "every mark lies on the frame");
    if (allOnFrame) {
      Check(PixelsOfColour(withMark, kMarkColour, squares, false) == 0, "nothing of the mark's colour away from the marks");
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet with the mark: ") + Gpu_GetLastValidationMessage());
  }
  CG_SetEventObserver(nullptr);
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineImpactRunTest, AShotAtTheRoomPlaysTheImpactEffectAndLeavesItsMarkWhereItHits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ImpactScenario), ::testing::ExitedWithCode(0), "");
}
