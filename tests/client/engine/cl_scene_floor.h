#pragma once
// The test map's room as the in-process engine's player sees it: the view's scene target read
// back as linear colour, the floor point each pixel sees, medians of brightness, the picture
// shrunk for a reference, and the difference of two frames.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_lists.h"
#include "render/frontend/r_scene.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "support/reference_picture.h"

namespace q7test {

// The room (1024 x 1024, 256 high), as the room list gives it.
constexpr float kRoomHalf = 512.0f, kCeiling = 256.0f;

// The view's scene target as linear 0..1 colour (the target holds packed 11-11-10 floats).
struct Frame {
  int width = 0, height = 0;
  std::vector<float> rgb;
  bool operator==(const Frame& o) const = default;
};
inline Frame ReadSceneFrame() {
  Frame f;
  const GfxRenderTarget* rt = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  if (!rt || rt->format != R_FORMAT_R11G11B10_FLOAT) return f;
  const q7test::TargetRead raw = q7test::ReadTargetBetweenFrames(R_RENDERTARGET_SCENE, 4);
  if (raw.texels.empty()) return f;
  f.width = static_cast<int>(raw.width);
  f.height = static_cast<int>(raw.height);
  f.rgb.resize(size_t{raw.width} * raw.height * 3);
  for (size_t i = 0, n = size_t{raw.width} * raw.height; i < n; i++) {
    uint32_t v;
    std::memcpy(&v, &raw.texels[i * 4], sizeof(v));
    Vec3_UnpackR11G11B10(v, &f.rgb[i * 3]);
  }
  return f;
}

// The direction (not unit) of the view's ray through a pixel's centre.
inline void PixelRay(const GfxSceneDef& scene, const Frame& frame, int px, int py, float* dir) {
  // Forward, left, up: the frame's x grows to the right, its y downwards.
  const float right = (2.0f * (px + 0.5f) / frame.width - 1.0f) * scene.tanHalfFovX;
  const float up = (1.0f - 2.0f * (py + 0.5f) / frame.height) * scene.tanHalfFovY;
  for (int k = 0; k < 3; k++) dir[k] = scene.viewAxis[0][k] - right * scene.viewAxis[1][k] + up * scene.viewAxis[2][k];
}

// A world point in the frame's pixels, the inverse of PixelRay; false behind the eye.
inline bool ProjectToFrame(const GfxSceneDef& scene, const Frame& f, const float* p, float* px, float* py) {
  const float d[3] = {p[0] - scene.viewOrigin[0], p[1] - scene.viewOrigin[1], p[2] - scene.viewOrigin[2]};
  float along[3] = {};
  for (int a = 0; a < 3; a++) along[a] = d[0] * scene.viewAxis[a][0] + d[1] * scene.viewAxis[a][1] + d[2] * scene.viewAxis[a][2];
  if (along[0] <= 1.0f) return false;
  *px = (1.0f - along[1] / along[0] / scene.tanHalfFovX) * 0.5f * f.width;
  *py = (1.0f - along[2] / along[0] / scene.tanHalfFovY) * 0.5f * f.height;
  return true;
}

// The pixel a world point falls on; false behind the eye or off the frame.
inline bool PixelOfPoint(const GfxSceneDef& scene, const Frame& f, const float* p, int* px, int* py) {
  float x = 0, y = 0;
  if (!ProjectToFrame(scene, f, p, &x, &y) || !(x >= 0 && y >= 0 && x < f.width && y < f.height)) return false;
  *px = static_cast<int>(x);
  *py = static_cast<int>(y);
  return true;
}

// The floor point a pixel of the view sees, when its ray meets the floor inside the room.
inline bool FloorPointOfPixel(const GfxSceneDef& scene, const Frame& frame, int px, int py, float* x, float* y) {
  float dir[3];
  PixelRay(scene, frame, px, py, dir);
  if (dir[2] > -1e-3f) return false;
  const float t = -scene.viewOrigin[2] / dir[2];
  *x = scene.viewOrigin[0] + dir[0] * t;
  *y = scene.viewOrigin[1] + dir[1] * t;
  return std::fabs(*x) < kRoomHalf && std::fabs(*y) < kRoomHalf;
}

// Whether the segment from a to b meets the box (centre c, half sizes h grown by grow).
inline bool SegmentMeetsBox(const float* a, const float* b, const float* c, const float* h, float grow) {
  float lo = 0.0f, hi = 1.0f;
  for (int k = 0; k < 3; k++) {
    const float d = b[k] - a[k], min = c[k] - h[k] - grow, max = c[k] + h[k] + grow;
    if (std::fabs(d) < 1e-6f) {
      if (a[k] < min || a[k] > max) return false;
      continue;
    }
    float t0 = (min - a[k]) / d, t1 = (max - a[k]) / d;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

inline float Brightness(const Frame& f, size_t pixel) { return f.rgb[pixel * 3] + f.rgb[pixel * 3 + 1] + f.rgb[pixel * 3 + 2]; }

inline float Median(std::vector<float> v) {
  if (v.empty()) return 0.0f;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The engine of this process joins the listen server at the port and plays there (alive):
// whether it came to.
inline bool JoinAndPlay(const char* name, uint16_t port, InProcessPicture picture = InProcessPicture::kFull) {
  q7test::StartEngineInProcess(name, "+connect 127.0.0.1:" + std::to_string(port) + " +unattended", picture);
  const bool active = q7test::RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  return active;
}

// The scene target shrunk by box averages (shrink x shrink pixels each) to 8-bit colour, for a
// reference of a few pixels.
inline RgbPicture ShrunkPicture(const Frame& f, int shrink = 6) {
  RgbPicture out;
  out.width = static_cast<uint32_t>(f.width / shrink);
  out.height = static_cast<uint32_t>(f.height / shrink);
  out.rgb.resize(size_t{out.width} * out.height * 3);
  for (uint32_t y = 0; y < out.height; y++) {
    for (uint32_t x = 0; x < out.width; x++) {
      for (int c = 0; c < 3; c++) {
        float sum = 0.0f;
        for (int dy = 0; dy < shrink; dy++) {
          for (int dx = 0; dx < shrink; dx++) {
            const size_t at = size_t(y * shrink + dy) * f.width + x * shrink + dx;
            sum += std::clamp(f.rgb[at * 3 + c], 0.0f, 1.0f);
          }
        }
        out.rgb[(size_t{y} * out.width + x) * 3 + c] =
            static_cast<uint8_t>(std::lround(sum / (shrink * shrink) * 255.0f));
      }
    }
  }
  return out;
}

// How many lists the drawer was asked to draw since the log was cleared.
inline int CountListDraws(GfxListDrawer drawer) {
  R_PauseRenderThread();
  const GfxListDrawRecord* log;
  const int n = R_GetListDrawLog(&log);
  int count = 0;
  for (int i = 0; i < n; i++) count += log[i].drawer == drawer;
  R_ResumeRenderThread();
  return count;
}
inline void ClearListDraws() {
  R_PauseRenderThread();
  R_ClearListDrawLog();
  R_ResumeRenderThread();
}

// Where two frames of one size differ: the count of pixels and their bounding box.
inline std::string Differences(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return " (the sizes differ)";
  int count = 0, x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  float largest = 0.0f;
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      const size_t at = (size_t(y) * a.width + x) * 3;
      float d = 0.0f;
      for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(a.rgb[at + c] - b.rgb[at + c]));
      if (d == 0.0f) continue;
      count++;
      largest = std::max(largest, d);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (!count) return "";
  return ": " + std::to_string(count) + " pixels differ, by up to " + std::to_string(largest) + ", within (" +
         std::to_string(x0) + ", " + std::to_string(y0) + ") - (" + std::to_string(x1) + ", " + std::to_string(y1) + ")";
}

// The view's pitch and yaw, in degrees, looking from the eye along the direction.
struct LookAngles {
  float pitch, yaw;
};
inline LookAngles LookAnglesAlong(float* direction) {
  Math_NormalizeVec3(direction);
  const float kRadToDeg = 57.2957795f;
  return {-std::asin(direction[2]) * kRadToDeg, std::atan2(direction[1], direction[0]) * kRadToDeg};
}
// The first player's view turned there for the coming frame (the client's angles are the view's
// less the deltas).
inline void LookThere(const LookAngles& look) {
  const PlayerState* now = CG_PredictedPlayerState(0);
  const float angles[3] = {look.pitch - now->deltaAngles[0], look.yaw - now->deltaAngles[1], 0.0f};
  CL_SetViewAngles(0, angles);
}

// The first player's view turned to another player's chest (or the opposite way) for the
// coming frame.
constexpr float kChestHeight = 55.0f;
inline void LookAtChest(int other, bool away) {
  const ClientEntity* at = CG_GetClientEntity(0, other);
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  float towards[3] = {at->lerpOrigin[0] - eye[0], at->lerpOrigin[1] - eye[1], at->lerpOrigin[2] + kChestHeight - eye[2]};
  if (away) towards[0] = -towards[0], towards[1] = -towards[1];
  LookThere(LookAnglesAlong(towards));
}

// How far another player stands from the first one, along the floor.
inline float FlatDistanceTo(int other) {
  const ClientEntity* at = CG_GetClientEntity(0, other);
  const PlayerState* me = CG_PredictedPlayerState(0);
  const float dx = at->lerpOrigin[0] - me->origin[0], dy = at->lerpOrigin[1] - me->origin[1];
  return std::sqrt(dx * dx + dy * dy);
}

// Sets the first player walking north and runs frames until it is north of y (it walks on);
// false when it does not get there in time.
inline bool WalkNorthPast(float y) {
  const LookAngles north = {0.0f, 90.0f};
  CmdBuf_AddText(0, "+forward\n");
  return RunEngineFramesUntil(
      [&]() {
        LookThere(north);
        return CG_PredictedPlayerState(0)->origin[1] >= y;
      },
      15000);
}

// The check that a frame drawn again is the same picture; when it is not, both are kept beside
// the test's temporary files (shrunk), to be looked at.
inline void CheckDrawnAgainAlike(const std::string& name, const Frame& first, const Frame& again) {
  if (again == first) return;
  const std::filesystem::path kept = std::filesystem::temp_directory_path() / ("q7_" + name);
  WritePpm(kept.string() + "_first.ppm", ShrunkPicture(first));
  WritePpm(kept.string() + "_again.ppm", ShrunkPicture(again));
  Check(false, name + ": the frame drawn again is the same picture" + Differences(first, again) + "; kept as " +
                   kept.string() + "_first.ppm and _again.ppm");
}

}  // namespace q7test
