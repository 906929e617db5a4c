/*
 * Makes the HUD sway with the player's movement, look input and view bob, and projects world
 * points into the UI's 720-high space. LUI_UpdateHudMotion turns the input into clamped targets,
 * eases the values kept in LUIRootData toward them and builds one matrix from the result. That
 * matrix is shared by the whole module, so the update has to run before anything that reads it
 * through LUI_GetHudMotionMatrix or LUI_ApplyHudMotion, and an update for another local client
 * replaces it.
 */
#include "ui/lui/lui_hud_motion.h"

#include <cmath>
#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_motion.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_input.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"
#include "render/backend/r_device.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_element_kinds.h"
#include "ui/lui/lui_transform.h"

namespace {

constexpr int LUI_MOTION_CONNECTED = 10;
constexpr float LUI_PI = 3.14159265358979323846f;
constexpr float LUI_ROOT_HEIGHT = 720.0f;
constexpr float LUI_BEHIND_LIMIT = 0.001f;
constexpr float LUI_BEHIND_Y = 1440.0f;
constexpr int LUI_LOOK_AXIS_X = 4, LUI_LOOK_AXIS_Y = 3;  // the right stick's virtual axes

// Starts as the identity, so points pass through unchanged until the first update.
struct HudMotionGlobals {
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
HudMotionGlobals s_hudMotion;

// A missing dvar reads as zeros. For a gain or a limit this removes that part of the motion, since
// Clamp with limit 0 yields 0; for the bob gain it only removes the bob.
const float* DvarVector(uint32_t hash) {
  static const float kZero[4] = {};
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? d->current.vector : kZero;
}

// The limit has to be zero or positive, as it serves as both bounds: with limit 2, -5 becomes -2.
float Clamp(float v, float limit) { return v < -limit ? -limit : v > limit ? limit : v; }

// Moves by a share of the remaining gap: from 0 toward 10, a fraction of 0.25 gives 2.5. A
// fraction of 1.5 would give 15, so the result is 10. This keeps a long frame from overshooting
// and swinging back.
float StepToward(float current, float target, float fraction) {
  const float next = (target - current) * fraction + current;
  // A step that would pass its target stops on it.
  if ((target - current) * (target - next) <= 0.0f) return target;
  return next;
}

// M = R · M with a rotation about one axis.
void RotateOnLeft(float degrees, float x, float y, float z, float* m) {
  // The product goes into a separate array because m is also an operand and must not be
  // overwritten while it is read.
  float r[16], out[16];
  LUI_MatrixRotation(degrees, x, y, z, r);
  LUI_MatrixMultiply(r, m, out);
  LUI_MatrixCopy(out, m);
}

// M = M · B, the right-hand counterpart of RotateOnLeft.
void Multiply(float* m, const float* b) {
  float out[16];
  LUI_MatrixMultiply(m, b, out);
  LUI_MatrixCopy(out, m);
}

bool MotionRuns(int localClient, bool inGame) {
  return Dvar_GetBoolByHash(LUI_DVAR_HUD_MOTION) && inGame &&
         CL_GetConnectionState(localClient) == LUI_MOTION_CONNECTED && !CL_IsNotInGame();
}

void LookInput(int localClient, float* x, float* y) {
  // An enabled gamepad replaces the mouse entirely; the two are not added together.
  if (CL_IsGamepadEnabled(localClient)) {
    *x = CL_GamepadAxisValue(localClient, LUI_LOOK_AXIS_X);
    *y = CL_GamepadAxisValue(localClient, LUI_LOOK_AXIS_Y);
    return;
  }
  const ClientInput& in = g_clInput[localClient];
  *x = static_cast<float>(in.mouse[in.mouseSlot & 1][0]);
  *y = static_cast<float>(in.mouse[in.mouseSlot & 1][1]);
}

}  // namespace

// Scales in double, then truncates toward zero: a scaled 7.9 becomes 7 and -7.9 becomes -7.
// Out-of-range values saturate, so a scaled 3e9 gives INT32_MAX, because casting them directly
// would be undefined behaviour.
int32_t LUI_ToFixedPoint(float worldUnits) {
  const double v = static_cast<double>(worldUnits) * LUI_FIXED_POINT_SCALE;
  // Written as a negated comparison so that NaN, for which every ordering test is false, also
  // enters this branch and becomes 0.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

const float* LUI_GetHudMotionMatrix() { return s_hudMotion.matrix; }

// Takes four corners of x, y, z, w and returns them divided by w, so (200, 100, 0, 2) becomes
// (100, 50, 0, 1). A w of 0 is treated as 1 to avoid dividing by zero. Each corner is computed in
// v before it is stored, so out may be the same array as corners.
void LUI_ApplyHudMotion(const float* corners, float* out) {
  for (int c = 0; c < 4; ++c) {
    float v[4];
    LUI_MatrixTransformVec4(s_hudMotion.matrix, corners + c * 4, v);
    const float w = v[3] != 0.0f ? v[3] : 1.0f;
    out[c * 4] = v[0] / w;
    out[c * 4 + 1] = v[1] / w;
    out[c * 4 + 2] = v[2] / w;
    out[c * 4 + 3] = 1.0f;
  }
}

void LUI_SmoothHudMotion(LUIRootData* data, float seconds, const float* positionTarget, const float* angleTarget) {
  // Rate times frame time is the share of the gap closed this frame: rate 8 over 0.016 seconds
  // closes 12.8 percent. With zero seconds the values stay where they are.
  const float positionStep = Dvar_GetFloatByHash(LUI_DVAR_HUD_MOTION_POSITION_RATE) * seconds;
  const float angleStep = Dvar_GetFloatByHash(LUI_DVAR_HUD_MOTION_ANGLE_RATE) * seconds;
  for (int i = 0; i < 3; ++i) {
    data->motionPosition[i] = StepToward(data->motionPosition[i], positionTarget[i], positionStep);
    data->motionAngles[i] = StepToward(data->motionAngles[i], angleTarget[i], angleStep);
  }
}

void LUI_WorldToViewVector(const float* viewOrigin, const float* viewAxes, const int32_t* point, float* out) {
  float d[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t origin = LUI_ToFixedPoint(viewOrigin[i]);
    // The subtraction is done on integers, so nearby points keep their precision far from the
    // world's origin. It needs 64 bits because the difference of two 32-bit values can overflow:
    // 2e9 minus -2e9 is 4e9.
    d[i] = static_cast<float>(static_cast<int64_t>(point[i]) - origin) / LUI_FIXED_POINT_SCALE;
  }
  // The rows of viewAxes are forward, left and up, and the results come out in that order.
  for (int row = 0; row < 3; ++row) {
    out[row] = d[0] * viewAxes[row * 3] + d[1] * viewAxes[row * 3 + 1] + d[2] * viewAxes[row * 3 + 2];
  }
}

bool LUI_ProjectViewPoint(const float* viewOrigin, const float* viewAxes, float tanHalfFovX, float tanHalfFovY,
                          float aspect, const int32_t* position, float* result) {
  float v[3];
  LUI_WorldToViewVector(viewOrigin, viewAxes, position, v);
  const float width = LUI_ROOT_HEIGHT * aspect;
  const float forward = v[0], left = v[1], up = v[2];
  // A point in the view's plane (forward 0) has no screen position: it goes with those behind.
  if (forward > 0.0f && tanHalfFovX != 0.0f && tanHalfFovY != 0.0f) {
    // With aspect 16:9 the width is 1280. A point 100 forward and 50 left, with a half-angle
    // tangent of 1, gives (1 - 0.5) * 1280 * 0.5 = 320; with up 0 its y is 360, the middle.
    result[0] = (1.0f - left / tanHalfFovX / forward) * width * 0.5f;
    result[1] = (1.0f - up / tanHalfFovY / forward) * LUI_ROOT_HEIGHT * 0.5f;
    return true;
  }
  float x = -left, y = -up;
  // Almost straight behind there is no side to push the point toward, so it goes below the
  // 720-high space.
  if (std::fabs(x) < LUI_BEHIND_LIMIT && std::fabs(y) < LUI_BEHIND_LIMIT) {
    result[0] = x;
    result[1] = LUI_BEHIND_Y;
    return false;
  }
  // A side of exactly 0 would stay 0 through the scaling below, so it gets a minimum size. From
  // 0.001, a width of 1280 gives 1.28 and then 1638.4, which is off screen. The growth relies on
  // width being above 1.
  if (std::fabs(x) < LUI_BEHIND_LIMIT) x = x < 0.0f ? -LUI_BEHIND_LIMIT : LUI_BEHIND_LIMIT;
  if (std::fabs(y) < LUI_BEHIND_LIMIT) y = y < 0.0f ? -LUI_BEHIND_LIMIT : LUI_BEHIND_LIMIT;
  // Each side scaled up (never down) until it is past the space's width or height.
  while (std::fabs(x) < width) x *= width;
  while (std::fabs(y) < LUI_ROOT_HEIGHT) y *= LUI_ROOT_HEIGHT;
  result[0] = x;
  result[1] = y;
  return false;
}

bool LUI_ProjectWorldPoint(int localClient, const int32_t* position, float* result) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // Without a frame state there is no view to project through; the result is still written, as the
  // top-left corner.
  if (!cg) {
    result[0] = result[1] = 0.0f;
    return false;
  }
  const GfxSceneDef& view = cg->scene;
  return LUI_ProjectViewPoint(view.viewOrigin, &view.viewAxis[0][0], view.tanHalfFovX, view.tanHalfFovY,
                              LUI_DisplayAspectRatio(), position, result);
}

void LUI_ProjectMotionEntity(int localClient, int entity, int tag, const LUIElement* root, const LUIRootData* data,
                             float* out) {
  float origin[3] = {};
  float axis[3][3];
  if (tag == LUI_MOTION_TAG_NONE) {
    // A failed lookup resets the origin, discarding anything partly written. The world's origin is
    // then projected, so the output is not simply zero.
    if (!CG_GetEntityPlacement(localClient, entity, origin, axis)) origin[0] = origin[1] = origin[2] = 0.0f;
  } else if (!CG_DObjGetWorldBoneMatrix(localClient, entity, tag, origin, axis)) {
    origin[0] = origin[1] = origin[2] = 0.0f;
  }
  int32_t fixed[3];
  for (int i = 0; i < 3; ++i) fixed[i] = LUI_ToFixedPoint(origin[i]);
  float point[2];
  LUI_ProjectWorldPoint(localClient, fixed, point);
  // Converts from the 720-high space to the root's own size. A root 1080 high gives s = 1.5, so x
  // 640 with a stretch of 1.25 becomes 640 * 1.5 / 1.25 = 768.
  const float s = root ? (root->screenBottom - root->screenTop) / LUI_ROOT_HEIGHT : 1.0f;
  const float stretch = data && data->horizontalStretch != 0.0f ? data->horizontalStretch : 1.0f;
  out[0] = point[0] * s / stretch;
  out[1] = point[1] * s;
}

void LUI_UpdateHudMotion(int localClient, LUIRootData* data, LUIElement* root, bool inGame) {
  if (!MotionRuns(localClient, inGame)) {
    // The identity stops the sway at once, but the eased values in data are kept, so motion
    // resumes from them when it runs again.
    LUI_MatrixIdentity(s_hudMotion.matrix);
    return;
  }
  const GfxVidConfig* vid = R_GetVidConfig();
  const float halfW = vid ? static_cast<float>(vid->displayWidth) * 0.5f : 0.0f;
  const float halfH = vid ? static_cast<float>(vid->displayHeight) * 0.5f : 0.0f;
  float offset[2] = {0.0f, 0.0f};
  if (data->motionEntity != LUI_MOTION_ENTITY_NONE) {
    LUI_ProjectMotionEntity(localClient, data->motionEntity, data->motionTag, root, data, offset);
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const float vx = ps ? ps->velocity[0] : 0.0f, vy = ps ? ps->velocity[1] : 0.0f, vz = ps ? ps->velocity[2] : 0.0f;
  // Horizontal speed only; the vertical velocity drives the second position target on its own.
  const float speed = std::sqrt(vx * vx + vy * vy);
  // Without a frame state the time is 0, which makes both smoothing steps 0 and leaves the eased
  // values unchanged.
  const float frameMs = cg ? static_cast<float>(cg->frameTime) : 0.0f;
  const float bob = ps ? static_cast<float>(ps->bobCycle & 0xffff) : 0.0f;
  UserCmd cmd = {};
  CL_GetUserCmd(localClient, CL_LatestUserCmdNumber(localClient), &cmd);
  float lookX, lookY;
  LookInput(localClient, &lookX, &lookY);
  // Maps the 16-bit bob cycle onto one full turn, from 2π at 0 to 4π at 65535.
  const float phase = 2.0f * (bob / 65535.0f * LUI_PI) + 2.0f * LUI_PI;
  const float hx = ps ? BG_ViewBobYaw(ps, phase, speed) : 0.0f;
  const float hy = ps ? BG_ViewBobPitch(ps, phase, speed) : 0.0f;

  const float* gain = DvarVector(LUI_DVAR_HUD_MOTION_POSITION_GAIN);
  const float* limit = DvarVector(LUI_DVAR_HUD_MOTION_POSITION_LIMIT);
  const float* angleGain = DvarVector(LUI_DVAR_HUD_MOTION_ANGLE_GAIN);
  const float* angleLimit = DvarVector(LUI_DVAR_HUD_MOTION_ANGLE_LIMIT);
  const float* bobGain = DvarVector(LUI_DVAR_HUD_MOTION_BOB_GAIN);
  // A move value of 127 passes the full speed on: speed 200 with gain 0.01 gives 2, which a limit
  // of 1.5 cuts to 1.5.
  const float position[3] = {
      Clamp(cmd.rightmove * speed / 127.0f * gain[0], limit[0]),
      Clamp(vz * gain[1], limit[1]),
      Clamp(cmd.forwardmove * speed / 127.0f * gain[2], limit[2]),
  };
  // The bob is subtracted before the gain and the clamp, so look and bob share one limit. The
  // third target is 0, so that angle only ever eases back to level.
  const float angles[3] = {
      Clamp((lookX - hx * bobGain[0]) * angleGain[0], angleLimit[0]),
      Clamp((lookY - hy * bobGain[1]) * angleGain[1], angleLimit[1]),
      0.0f,
  };
  // Has to run before the matrix is built, which reads the eased values rather than the targets.
  LUI_SmoothHudMotion(data, frameMs / 1000.0f, position, angles);

  const float px = data->motionPosition[0] + offset[0], py = data->motionPosition[1] + offset[1];
  const float pz = data->motionPosition[2];
  float* m = s_hudMotion.matrix;
  float t[16];
  // With c the half display size and p the eased position plus the entity offset, the finished
  // product is Rz · Rx · T(c) · P · T(p) · Ry · T(-c). Matrix products do not commute, so
  // reordering these calls changes the motion.
  LUI_MatrixTranslation(halfW, halfH, 0.0f, m);
  LUI_MatrixPerspective(Dvar_GetFloatByHash(LUI_DVAR_HUD_MOTION_PERSPECTIVE), t);
  Multiply(m, t);
  LUI_MatrixTranslation(px, py, pz, t);
  Multiply(m, t);
  LUI_MatrixRotation(data->motionAngles[1], 0.0f, 1.0f, 0.0f, t);
  Multiply(m, t);
  // These two rotations multiply from the left and so end up outside the centring translation,
  // unlike the y rotation above.
  RotateOnLeft(data->motionAngles[0], 1.0f, 0.0f, 0.0f, m);
  RotateOnLeft(data->motionAngles[2], 0.0f, 0.0f, 1.0f, m);
  LUI_MatrixTranslation(-halfW, -halfH, 0.0f, t);
  Multiply(m, t);
}
