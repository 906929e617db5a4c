// The ground drive of a vehicle without a physics vehicle: the seated driver's bytes become
// target accelerations in the vehicle's axes, velocity and yaw are integrated over the step, the
// box slides through the world and the body is laid onto the ground by its wheels.
#include <cmath>
#include <cstring>

#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_records.h"
#include "game/g_slide.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "vehicles/veh_drive.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_seat.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr float STEP = 0.05f;
// Dividing by the step is written as multiplying by this, so the two constants must change
// together.
constexpr float RATE = 20.0f;  // 1 / STEP
constexpr uint32_t VEH_MOVE_NO_DRIVE = 0x400 | 0x800;
constexpr uint32_t VEH_BUTTON_TURN_TO_VIEW = 0x800;
constexpr float VEH_BODY_TILT_LIMIT = 60.0f;
// Speed a falling wheel gains in one step. At 20 steps a second that is 800 units per second
// squared, so it also depends on STEP.
constexpr float VEH_WHEEL_GRAVITY_STEP = 40.0f;
// The z of a unit normal is the cosine of the slope, so 0.7 allows slopes up to about 45 degrees.
constexpr float VEH_WALKABLE_Z = 0.7f;
constexpr int VEH_SETTING_TYPE9_SCHEME = 38;  // 0xC890385A
constexpr float VEH_TYPE10_CHECK_UP = 24.0f;
constexpr float VEH_TYPE10_CHECK_DOWN = 48.0f;
constexpr float VEH_TYPE10_CHECK_SHRINK = 0.8f;
// Type 10 may stand on steeper ground, up to 60 degrees.
constexpr float VEH_TYPE10_WALKABLE_Z = 0.5f;
constexpr float VEH_TYPE10_MIN_TURN = 1.0f;  // degrees of view offset before it turns
constexpr float VEH_TYPE10_WHEEL_RAISE = 24.0f;
constexpr float VEH_TYPE10_PATH_STEP = 20.0f;
constexpr float VEH_TYPE10_HEAD_BOX = 40.0f;
constexpr float VEH_TYPE10_HEAD_UP = 128.0f;
constexpr float VEH_TYPE10_HEAD_DOWN = 256.0f;
constexpr float VEH_TYPE10_HEAD_ROOM = 60.0f;
constexpr int VEH_TYPE10_CHILD_TRACES = 8;  // own children passed through, at most
constexpr float VEH_TYPE10_AWAY = 0.0001f;

// What the type 10 ground check found: where the vehicle stands.
struct VehicleType10Ground {
  float point[3];
};
// Shared by all type 10 vehicles. Type10GroundCheck fills it whenever it reports ground, and
// Type10BodyHeight runs just when walkable is set, so a point left by another vehicle is not used.
VehicleType10Ground s_type10Ground;

// The unstick offsets, tried in this order.
constexpr int8_t kUnstick[26][3] = {
    {0, 0, 1},   {-1, 0, 1},  {0, -1, 1},  {1, 0, 1},   {0, 1, 1},    {-1, 0, 0},  {0, -1, 0},
    {1, 0, 0},   {0, 1, 0},   {0, 0, -1},  {-1, 0, -1}, {0, -1, -1},  {1, 0, -1},  {0, 1, -1},
    {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},  {-1, -1, 0},  {1, -1, 0},  {1, 1, 0},
    {-1, 1, 0},  {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
};

float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// Brings an angle into -180 up to but not including 180, so differences take the short way round:
// 350 becomes -10, and 180 becomes -180.
float Wrap(float a) { return (a / 360.0f - std::floor(a / 360.0f + 0.5f)) * 360.0f; }
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Views the raw bytes in the shared ground state as a trace result; the assert keeps the two sizes
// equal. References to it see any later ground trace at once.
TraceResult& GroundTrace() { return *reinterpret_cast<TraceResult*>(g_vehicleGround.trace); }
static_assert(sizeof(TraceResult) == sizeof(g_vehicleGround.trace));

// Any missing driver, client or player state, or a blocking move flag, gives an all-zero input.
// The common drive then brakes, as a stick at rest asks for zero speed.
VehicleGroundInput ReadInput(Vehicle* v) {
  VehicleGroundInput in = {};
  GameEntity* driver = VEH_GetDriver(v);
  if (!driver || !driver->client) return in;
  const PlayerState* ps = G_GetClientOrAgentState(driver);
  if (!ps || (ps->moveFlags & VEH_MOVE_NO_DRIVE)) return in;
  const UserCmd& cmd = driver->client->cmd;
  in.forward = cmd.forwardmove;
  in.right = cmd.rightmove;
  in.turnToView = (cmd.buttons & VEH_BUTTON_TURN_TO_VIEW) ? 127 : 0;
  return in;
}

float ViewYaw(Vehicle* v) {
  GameEntity* driver = VEH_GetDriver(v);
  const PlayerState* ps = driver ? G_GetClientOrAgentState(driver) : nullptr;
  // With no driver state the vehicle's own yaw is returned, so the offset to the view is zero and
  // nothing turns it.
  return ps ? ps->viewAngles[1] : v->prevAngles[1];
}

void Axes(const float* angles, Mat33 axis) { Math_AnglesToAxis(angles, axis); }

// Local (forward, left, up) to world.
void ToWorld(const Mat33 axis, const float* local, float* out) {
  for (int i = 0; i < 3; i++) out[i] = axis[0][i] * local[0] + axis[1][i] * local[1] + axis[2][i] * local[2];
}
// The inverse of ToWorld: the axes are orthonormal, so a dot product with each gives that
// component.
void ToLocal(const Mat33 axis, const float* world, float* out) {
  for (int i = 0; i < 3; i++) out[i] = Dot(axis[i], world);
}

// Origin and velocity are passed by pointer, so the slide moves the vehicle's own fields in place.
// The ground normal points into the shared trace, which must therefore be from this vehicle's
// latest ground check.
SlideMoveParams SlideParams(GameEntity* ent, bool gravity, float dt) {
  Vehicle* v = ent->vehicle;
  SlideMoveParams p = {};
  p.frameTime = dt;
  p.gravity = gravity ? 1 : 0;
  p.hasGroundPlane = g_vehicleGround.onGround;
  p.origin = v->origin;
  p.velocity = v->vel;
  for (int i = 0; i < 3; i++) p.box.centre[i] = v->boxCenter[i], p.box.half[i] = v->boxHalfSize[i];
  p.groundNormal = GroundTrace().normal;
  p.passEntity = static_cast<uint16_t>(ent->s.number);
  p.hitEntity = ENTITYNUM_NONE;
  p.clipMask = ent->clipmask;
  p.clip = VEH_ClipVelocity;
  return p;
}

Bounds MoveBox(const Vehicle* v) {
  Bounds b;
  for (int i = 0; i < 3; i++) b.centre[i] = v->boxCenter[i], b.half[i] = v->boxHalfSize[i];
  return b;
}

}  // namespace

// Turns a velocity so that it runs along a surface. The walkable case ignores the incoming z and
// rebuilds it from the horizontal part: (100, 0, 0) on normal (-0.6, 0, 0.8) becomes (80, 0, 60),
// still 100 long. A motion steeper than 45 degrees, or a steeper surface, takes the general case.
void VEH_ClipVelocity(const float* in, const float* n, float* out) {
  if (n[2] >= VEH_WALKABLE_Z && in[0] * in[0] + in[1] * in[1] >= in[2] * in[2]) {
    // On walkable ground the horizontal direction is kept.
    const float z = -(in[0] * n[0] + in[1] * n[1]);
    // The new z is worked out before these writes because callers pass the same array as input and
    // output.
    out[0] = in[0] * n[2];
    out[1] = in[1] * n[2];
    out[2] = z;
    return;
  }
  float b = Dot(in, n);
  // Motion into the surface is removed with one percent extra, so it ends slightly off the
  // surface: falling at -100 onto flat ground leaves +1. Motion already leaving keeps about one
  // percent of its outward part.
  b = b < 0.0f ? b * 1.01f : b / 1.01f;
  for (int i = 0; i < 3; i++) out[i] = in[i] - n[i] * b;
}

void VEH_ClearGroundFlag() { g_vehicleGround.onGround = 0; }

// Frees a box that is stuck, by trying one-unit offsets and taking the first that is not solid. It
// then drops up to one unit and stores that trace as the ground trace, so callers read fraction
// and normal for the new place. On failure it returns 0 and leaves origin and ground trace as they
// were.
int VEH_CorrectAllSolid(GameEntity* ent, TraceResult*) {
  Vehicle* v = ent->vehicle;
  const Bounds box = MoveBox(v);
  for (const int8_t* o : kUnstick) {
    const float p[3] = {v->origin[0] + o[0], v->origin[1] + o[1], v->origin[2] + o[2]};
    TraceResult t;
    // Equal start and end make this a pure overlap test.
    G_TraceBox(&t, p, p, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
    if (t.allSolid) continue;
    std::memcpy(v->origin, p, sizeof(p));
    const float down[3] = {p[0], p[1], p[2] - 1.0f};
    G_TraceBox(&GroundTrace(), p, down, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
    for (int i = 0; i < 3; i++) v->origin[i] = p[i] + (down[i] - p[i]) * GroundTrace().fraction;
    return 1;
  }
  return 0;
}

// Looks for ground within a quarter unit below the origin and sets two flags: onGround for any
// contact, walkable just for slopes gentle enough to drive on. Both are cleared first, so every
// early return means airborne.
void VEH_GroundCheck(GameEntity* ent) {
  Vehicle* v = ent->vehicle;
  const Bounds box = MoveBox(v);
  const float start[3] = {v->origin[0], v->origin[1], v->origin[2] + 0.25f};
  const float end[3] = {v->origin[0], v->origin[1], v->origin[2] - 0.25f};
  G_TraceBox(&GroundTrace(), start, end, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
  g_vehicleGround.onGround = g_vehicleGround.walkable = 0;
  TraceResult& t = GroundTrace();
  // The reference names the shared trace, so after a successful correction the tests below use the
  // trace from the freed place.
  if (t.allSolid && !VEH_CorrectAllSolid(ent, &t)) return;
  if (t.fraction == 1.0f) return;
  // A body rising off the surface faster than 10 counts as airborne, so it can leave a ramp:
  // moving up at 20 over flat ground is not held down.
  if (v->vel[2] > 0.0f && Dot(t.normal, v->vel) > 10.0f) return;
  g_vehicleGround.onGround = 1;
  if (t.normal[2] >= VEH_WALKABLE_Z) g_vehicleGround.walkable = 1;
}

void VEH_StepSlideMove(GameEntity* ent, bool gravity, float dt) {
  SlideMoveParams p = SlideParams(ent, gravity, dt);
  G_StepSlideMove(&p);
}

// Like the step slide but without step-up, and it tells what was hit. The hit number starts as
// none; pass null when it is not wanted.
bool VEH_SlideMoveReport(GameEntity* ent, bool gravity, float dt, int* outHitEnt) {
  SlideMoveParams p = SlideParams(ent, gravity, dt);
  const bool hit = G_SlideMove(&p);
  if (outHitEnt) *outHitEnt = p.hitEntity;
  return hit;
}

// Needs a current ground trace: when the flag is set, the velocity is first turned along that
// normal.
void VEH_ClipAndSlide(GameEntity* ent, bool gravity, float dt) {
  Vehicle* v = ent->vehicle;
  if (g_vehicleGround.onGround) VEH_ClipVelocity(v->vel, GroundTrace().normal, v->vel);
  VEH_StepSlideMove(ent, gravity, dt);
}

namespace {

// The velocity along the ground at its old speed; false when nothing of it is left on the floor.
bool AlongGround(Vehicle* v) {
  // Clipping can change the length, so the old speed is put back: (100, 0, -50) on normal (-0.6,
  // 0, 0.8) clips to (80, 0, 60) and is stretched to about (89, 0, 67). A result that turned
  // against the old direction is not stretched.
  const float old[3] = {v->vel[0], v->vel[1], v->vel[2]};
  const float s = std::sqrt(Dot(old, old));
  VEH_ClipVelocity(old, GroundTrace().normal, v->vel);
  const float len = std::sqrt(Dot(v->vel, v->vel));
  if (Dot(old, v->vel) > 0.0f && len > 0.0f) {
    for (float& c : v->vel) c *= s / len;
  }
  // With no horizontal part left there is nothing to slide, and the caller skips the move.
  return v->vel[0] != 0.0f || v->vel[1] != 0.0f;
}

}  // namespace

// Gravity is off because the velocity already runs along the ground. The ground trace must be
// fresh.
void VEH_SlideOnGround(GameEntity* ent, float dt) {
  if (!AlongGround(ent->vehicle)) return;
  VEH_StepSlideMove(ent, false, dt);
}

namespace {

// Works out the target speed and yaw rate for this step and returns the accelerations that would
// reach them in one step, mostly held to the given limits. Positive yaw is to the left.
void DriveInputWith(Vehicle* v, const VehicleGroundInput* input, float max, float acc, bool cameraRelative,
                    float* outLocalAccel, float* outAngAccel) {
  const VehicleDef* def = VEH_GetDef(v);
  const float f = std::fabs(static_cast<float>(input->forward)) / 127.0f;
  const float r = std::fabs(static_cast<float>(input->right)) / 127.0f;
  // The most the speed can change in one step. With acc 200 it is 10: at speed 50 and full stick
  // the target is 60, and (60 - 50) * 20 gives 200. The stick scales the whole target, so half
  // stick settles near 10 instead of climbing to max.
  const float step = acc * STEP;
  const float vf = v->localVel[0];
  const float viewYaw = ViewYaw(v);
  const float d = Wrap(viewYaw - v->prevAngles[1]);
  float t = 0.0f;
  if (!cameraRelative) {
    if (input->forward >= 1) {
      t = (vf + step) * f;
    } else if (input->forward < 0) {
      t = (vf - step) * f;
    }
  } else if (f > r) {
    // The stick refers to the view, but the speed runs along the nose. With the nose 120 degrees
    // off the view, forward stick drives in reverse, and the yaw code below swings the tail toward
    // the view.
    const bool speedUp = (input->forward > 0 && std::fabs(d) < 105.0f) || (input->forward < 0 && std::fabs(d) > 90.0f);
    t = speedUp ? (vf + step) * f : (vf - step) * f;
  } else {
    // A positive offset means the nose points right of the view, so right stick drives forward and
    // left stick reverses.
    const bool speedUp = (d <= 0.0f && input->right < 0) || (d >= 0.0f && input->right > 0);
    t = speedUp ? (vf + step) * r : (vf - step) * r;
  }
  outLocalAccel[0] = Clamp((Clamp(t, -max, max) - vf) * RATE, -acc, acc);
  // Sideways speed is driven to zero within the acceleration limit, which acts as grip.
  outLocalAccel[1] = Clamp((0.0f - v->localVel[1]) * RATE, -acc, acc);
  // Vertical speed is left alone unless it exceeds the limit.
  outLocalAccel[2] = Clamp((Clamp(v->localVel[2], -max, max) - v->localVel[2]) * RATE, -acc, acc);

  const float Y = def->maxYawRate;
  const float A = def->yawAccel;
  const float w = v->angVel[1];
  if (cameraRelative) {
    float base;
    if ((input->forward >= 1 && std::fabs(d) < 105.0f) || (input->forward < 0 && std::fabs(d) < 90.0f)) {
      // Multiplying by RATE asks for the rate that closes the offset in one step; the outer clamp
      // further down holds it to the yaw rate limit.
      base = Clamp(d, -Y, Y) * RATE * f;
    } else {
      // Turns the tail to the view: an offset of 120 becomes -60.
      base = Clamp(Wrap(viewYaw + 180.0f - v->prevAngles[1]) * RATE * f, -Y, Y);
    }
    const float stick[3] = {static_cast<float>(input->forward), static_cast<float>(input->right), 0.0f};
    float s = Math_VectorToYawSigned(stick);
    // Turns whichever end is nearer to the stick's direction. With d = 0 and s = 135, s becomes
    // -45 and e is 45, so the body backs toward the stick.
    if (std::fabs(Wrap(d - s)) > 90.0f) s = Wrap(s - 180.0f);
    const float e = Wrap(viewYaw - s - v->prevAngles[1]);
    outAngAccel[1] = (Clamp(Clamp(e, -Y, Y) * RATE * r + base, -Y, Y) - w) * RATE;
  } else if (input->turnToView) {
    // No limit on the yaw acceleration: the turn is bounded by the yaw rate alone.
    outAngAccel[1] = (Clamp(d * RATE, -Y, Y) - w) * RATE;
  } else {
    float target = 0.0f;
    if (input->right < 0) {
      // Same scheme as the speed: the rate grows by the acceleration times the step and is scaled
      // by the stick. With no sideways stick the target stays zero and the turn is braked.
      target = (A * STEP + w) * r;
    } else if (input->right > 0) {
      target = (w - A * STEP) * r;
    }
    outAngAccel[1] = Clamp((Clamp(target, -Y, Y) - w) * RATE, -A, A);
  }
  outAngAccel[0] = Clamp(-v->angVel[0] * RATE, -A, A);
  outAngAccel[2] = Clamp(-v->angVel[2] * RATE, -A, A);
}

// Type 9: the stick moves the vehicle in the driver's view frame (schemes 0 and 1, the second
// also turning toward the view), or drives as the plain ground drive (scheme 2).
void Type9Input(Vehicle* v, const VehicleGroundInput* input, float* outLocalAccel, float* outAngAccel) {
  const VehicleDef* def = VEH_GetDef(v);
  const float max = def->maxSpeed, acc = def->accel;
  const int scheme = Dvar_GetInt(g_vehicleSettings[VEH_SETTING_TYPE9_SCHEME]);
  if (scheme == 2) {
    DriveInputWith(v, input, max, acc, false, outLocalAccel, outAngAccel);
    return;
  }
  const float d = Wrap(ViewYaw(v) - v->prevAngles[1]);
  // Local axis 1 points left, so the right-hand stick value is negated.
  const float sx = input->forward, sy = -static_cast<float>(input->right);
  const float len = std::sqrt(sx * sx + sy * sy);
  // A full diagonal has length 180, so the amount is held to 1 and gives no extra thrust.
  const float m = Clamp(len / 127.0f, 0.0f, 1.0f);
  // The target starts from the current velocity, so a released stick asks for no change and the
  // vehicle coasts rather than brakes.
  float target[2] = {v->localVel[0], v->localVel[1]};
  if (m > 0.0f) {
    const float a = d * static_cast<float>(M_PI / 180.0);
    const float dir[2] = {(sx * std::cos(a) - sy * std::sin(a)) / len, (sx * std::sin(a) + sy * std::cos(a)) / len};
    for (int i = 0; i < 2; i++) target[i] += dir[i] * m * acc * STEP;
    const float tl = std::sqrt(target[0] * target[0] + target[1] * target[1]);
    // The limit applies to the combined speed and keeps its direction: (400, 300) with max 300
    // becomes (240, 180).
    if (tl > max && tl > 0.0f) target[0] *= max / tl, target[1] *= max / tl;
  }
  for (int i = 0; i < 2; i++) outLocalAccel[i] = Clamp((target[i] - v->localVel[i]) * RATE, -acc, acc);
  if (scheme == 0) {
    outAngAccel[0] = outAngAccel[1] = outAngAccel[2] = 0.0f;
    return;
  }
  const float Y = def->maxYawRate, A = def->yawAccel, w = v->angVel[1];
  float rate = d;
  // The offset in degrees serves as the wanted rate, so the turn eases off near the view. A larger
  // rate is approached by one step's acceleration: d = 90, w = 10 and A = 100 give 15.
  if (std::fabs(d) > std::fabs(w)) rate = d > 0.0f ? std::fmin(w + A * STEP, d) : std::fmax(w - A * STEP, d);
  outAngAccel[1] = Clamp((Clamp(rate, -Y, Y) - w) * RATE, -A, A);
  outAngAccel[0] = Clamp(-v->angVel[0] * RATE, -A, A);
  outAngAccel[2] = Clamp(-v->angVel[2] * RATE, -A, A);
}

void CommonDriveInput(Vehicle* v, const VehicleGroundInput* input, float* outLocalAccel, float* outAngAccel) {
  VEH_DriveInput(v->ent, input, outLocalAccel, outAngAccel);
}

// Scales the whole vector, so its direction survives where clamping each axis would bend it.
void ClampLength(float* a, float limit) {
  const float len = std::sqrt(Dot(a, a));
  if (len > limit && len > 0.0f) {
    for (int i = 0; i < 3; i++) a[i] *= limit / len;
  }
}

// Type 10: the stick moves the vehicle in the frame of the driver's view, and the vehicle turns
// to the view, with the definition's limits also while it is shaken.
void Type10Input(Vehicle* v, const VehicleGroundInput* input, float* outLocalAccel, float* outAngAccel) {
  // Zeroed first, so an unoccupied vehicle gets no acceleration at all.
  for (int i = 0; i < 3; i++) outLocalAccel[i] = outAngAccel[i] = 0.0f;
  if (!VEH_GetOccupant(v)) return;
  const VehicleDef* def = VEH_GetDef(v);
  const float max = def->maxSpeed, acc = def->accel, A = def->yawAccel;
  const float stick[3] = {static_cast<float>(input->forward), -static_cast<float>(input->right), 0.0f};
  const float len = std::sqrt(Dot(stick, stick));
  const float m = Clamp(len / 127.0f, 0.0f, 1.0f);
  const float d = Wrap(ViewYaw(v) - v->prevAngles[1]);
  float dir[3] = {0.0f, 0.0f, 0.0f};
  if (m > 0.0f) {
    // The body's own pitch and roll with the view's yaw offset: the thrust turns with the view but
    // stays in the tilted plane of the body.
    const float frame[3] = {v->prevAngles[0], d, v->prevAngles[2]};
    const float unit[3] = {stick[0] / len, stick[1] / len, 0.0f};
    Mat33 axis;
    Axes(frame, axis);
    ToWorld(axis, unit, dir);
  }
  // The stick amount also scales the current velocity, so a released stick brakes, unlike type 9.
  float target[3] = {m * v->localVel[0] + dir[0] * acc * STEP * m, m * v->localVel[1] + dir[1] * acc * STEP * m,
                     v->localVel[2]};
  ClampLength(target, max);
  for (int i = 0; i < 3; i++) outLocalAccel[i] = (target[i] - v->localVel[i]) * RATE;
  ClampLength(outLocalAccel, acc);
  // Offsets under one degree are ignored to avoid constant small turns. Larger ones are closed in
  // one step with no yaw limit: d = 5 gives 100 degrees a second, which over 0.05 s is 5.
  const float rate = std::fabs(d) >= VEH_TYPE10_MIN_TURN ? d * RATE : 0.0f;
  outAngAccel[1] = (rate - v->angVel[1]) * RATE;
  outAngAccel[0] = Clamp(-v->angVel[0] * RATE, -A, A);
  outAngAccel[2] = Clamp(-v->angVel[2] * RATE, -A, A);
}

// Type 10's ground check: a slimmer box from higher up; stuck in another entity it stands on it.
void Type10GroundCheck(GameEntity* ent) {
  Vehicle* v = ent->vehicle;
  Bounds box = MoveBox(v);
  box.half[0] *= VEH_TYPE10_CHECK_SHRINK;
  box.half[1] *= VEH_TYPE10_CHECK_SHRINK;
  const float start[3] = {v->origin[0], v->origin[1], v->origin[2] + VEH_TYPE10_CHECK_UP};
  const float end[3] = {v->origin[0], v->origin[1], v->origin[2] - VEH_TYPE10_CHECK_DOWN};
  TraceResult& t = GroundTrace();
  G_TraceBox(&t, start, end, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
  g_vehicleGround.onGround = g_vehicleGround.walkable = 0;
  if (t.allSolid) {
    const uint16_t hit = Trace_GetEntityHitId(&t);
    if (!VEH_CorrectAllSolid(ent, &t)) {
      if (hit >= ENTITYNUM_WORLD) return;
      // The stored point is the trace start, 24 above the origin, so the body height step aims at
      // least that high and lifts the vehicle out.
      std::memcpy(s_type10Ground.point, start, sizeof(start));
      g_vehicleGround.onGround = g_vehicleGround.walkable = 1;
      return;
    }
    // Unstuck: the short trace down from where it now is.
    if (t.fraction == 1.0f) return;
    std::memcpy(s_type10Ground.point, v->origin, sizeof(s_type10Ground.point));
  } else {
    if (t.fraction == 1.0f) return;
    for (int i = 0; i < 3; i++) s_type10Ground.point[i] = start[i] + (end[i] - start[i]) * t.fraction;
  }
  g_vehicleGround.onGround = 1;
  // For normals between 0.5 and 0.7 the ground is walkable here, yet VEH_ClipVelocity still uses
  // its general case on it.
  if (t.normal[2] >= VEH_TYPE10_WALKABLE_Z) g_vehicleGround.walkable = 1;
}

// Type 10's ground slide: no step-up; a prop in the way is driven through and, when the move
// heads into it, slid along.
void Type10GroundSlide(GameEntity* ent) {
  Vehicle* v = ent->vehicle;
  if (!AlongGround(v)) return;
  const float start[3] = {v->origin[0], v->origin[1], v->origin[2]};
  const float startVel[3] = {v->vel[0], v->vel[1], v->vel[2]};
  int hit = ENTITYNUM_NONE;
  if (!VEH_SlideMoveReport(ent, false, STEP, &hit)) return;
  if (hit >= ENTITYNUM_WORLD) {
    // Stuck from the start: the slide names nothing, the box is in what it hit.
    const Bounds box = MoveBox(v);
    TraceResult t;
    G_TraceBox(&t, start, start, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
    if (t.allSolid) hit = Trace_GetEntityHitId(&t);
  }
  if (hit < 0 || hit >= ENTITYNUM_WORLD) return;
  GameEntity* other = G_GetEntityByNumber(hit);
  if (!other->inUse || other->client) return;
  std::memcpy(v->origin, start, sizeof(start));
  std::memcpy(v->vel, startVel, sizeof(startVel));
  const uint32_t contents = other->contents;
  // Empty contents let one slide pass through the prop. They are put back straight after, before
  // any return, so the prop stays solid for everything else.
  other->contents = 0;
  VEH_SlideMoveReport(ent, false, STEP, nullptr);
  other->contents = contents;
  const float move[3] = {v->origin[0] - start[0], v->origin[1] - start[1], v->origin[2] - start[2]};
  float away[3] = {start[0] - other->currentOrigin[0], start[1] - other->currentOrigin[1],
                   start[2] - other->currentOrigin[2]};
  // A move that leads away from the prop is kept, which lets a vehicle drive out of one it
  // overlaps. With the prop at x = 100 and a move of 5 from 0 the product is -500, so the slide is
  // done again against it.
  if (!(Dot(move, away) < VEH_TYPE10_AWAY)) return;
  away[2] = 0.0f;
  const float flat = std::sqrt(Dot(away, away));
  std::memcpy(v->origin, start, sizeof(start));
  std::memcpy(v->vel, startVel, sizeof(startVel));
  // Directly above or below the prop there is no horizontal direction to clip against, and the
  // saved velocity is used as it is.
  if (flat > 0.0f) {
    for (float& c : away) c /= flat;
    VEH_ClipVelocity(startVel, away, v->vel);
  }
  VEH_SlideMoveReport(ent, false, STEP, nullptr);
  // Clears walkable so FollowGroundWith leaves the body's height where this slide put it.
  g_vehicleGround.walkable = 0;
}

void FollowGroundWith(GameEntity* ent, Vehicle* block, int gravity, bool type10Drive);

using GroundInputFn = void (*)(Vehicle*, const VehicleGroundInput*, float*, float*);

// Selects which vehicles are laid onto the ground by their wheels after the move, and by which
// rules.
enum class GroundWheels { TYPES_0_AND_1, ALWAYS, TYPE_10 };

// The steps of the ground drive, with the type's input and wheels.
void GroundDrive(Vehicle* v, GroundInputFn inputFn, bool turnToView, GroundWheels wheels) {
  GameEntity* ent = v->ent;
  const bool type10 = wheels == GroundWheels::TYPE_10;
  VehicleGroundInput input = ReadInput(v);
  if (!turnToView) input.turnToView = 0;
  float angAccel[3];
  inputFn(v, &input, v->localAccel, angAccel);
  for (int i = 0; i < 3; i++) v->angVel[i] += angAccel[i] * STEP;
  // The drive works on level axes. Pitch and roll come back when the wheels lay the body on the
  // ground; a vehicle without that step stays level.
  v->angles[0] = 0.0f;
  // Turns from the pose stored at the start of the frame: 175 degrees at 200 a second gives 185,
  // wrapped to -175.
  v->angles[1] = Wrap(v->prevAngles[1] + v->angVel[1] * STEP);
  v->angles[2] = 0.0f;
  Mat33 axis;
  Axes(v->angles, axis);
  ToWorld(axis, v->localAccel, v->accel);
  for (int i = 0; i < 3; i++) v->vel[i] += v->accel[i] * STEP;
  // At rest the ground check and slide are skipped and the ground flags stay cleared.
  if (v->vel[0] != 0.0f || v->vel[1] != 0.0f || v->vel[2] != 0.0f) {
    if (type10) {
      Type10GroundCheck(ent);
    } else {
      VEH_GroundCheck(ent);
    }

    if (g_vehicleGround.walkable) {
      if (type10) {
        Type10GroundSlide(ent);
      } else {
        VEH_SlideOnGround(ent, STEP);
      }
    } else {
      if (g_vehicleGround.onGround) VEH_ClipVelocity(v->vel, GroundTrace().normal, v->vel);
      // In the air or on too steep ground gravity is applied, so the vehicle falls or slides down.
      VEH_StepSlideMove(ent, true, STEP);
    }
  }
  const uint32_t type = VEH_GetDef(v)->type;
  if (type10) {
    FollowGroundWith(ent, v, 1, true);
  } else if (wheels == GroundWheels::ALWAYS || type == VEH_TYPE_GROUND || type == VEH_TYPE_TANK) {
    VEH_FollowGround(ent, v, 1);
  }
  // Uses the level axes from above, not the tilted body, and gives the next step's input its
  // current speeds.
  ToLocal(axis, v->vel, v->localVel);
  v->speed = std::fabs(v->localVel[0]);
}

}  // namespace

void VEH_DriveInput(GameEntity* ent, const VehicleGroundInput* input, float* outLocalAccel, float* outAngAccel) {
  Vehicle* v = ent->vehicle;
  const VehicleDef* def = VEH_GetDef(v);
  // A body shake sets its own limits (0 for pain and death: neither faster nor braking).
  const bool shaking = v->shakeTime > 0.0f;
  // With both limits at 0 the target and the acceleration are clamped to 0, so the vehicle coasts.
  // Yaw keeps the definition's limits.
  DriveInputWith(v, input, shaking ? v->shakeMaxSpeed : def->maxSpeed, shaking ? v->shakeAccel : def->accel,
                 def->cameraRelative != 0, outLocalAccel, outAngAccel);
}

namespace {

// A trace that starts solid counts as a hit even with fraction 1; otherwise a full-length trace
// names no entity.
uint16_t HitEntityNum(const TraceResult& t) {
  return t.fraction < 1.0f || t.startSolid ? Trace_GetEntityHitId(&t) : ENTITYNUM_NONE;
}

// Type 10 off its own drive: a roof lower than 60 above the body pushes it down; the
// vehicle's own children are passed through.
void Type10HeadRoom(GameEntity* ent, Vehicle* v) {
  const Bounds box = {{0.0f, 0.0f, 0.0f}, {VEH_TYPE10_HEAD_BOX, VEH_TYPE10_HEAD_BOX, VEH_TYPE10_HEAD_BOX}};
  float start[3] = {v->origin[0], v->origin[1], v->origin[2] + VEH_TYPE10_HEAD_UP};
  const float end[3] = {v->origin[0], v->origin[1], v->origin[2] - VEH_TYPE10_HEAD_DOWN};
  uint16_t skip = static_cast<uint16_t>(ent->s.number);
  // Each child met restarts the trace at its height with that child skipped. If every pass ends on
  // a child, the body is left alone.
  for (int pass = 0; pass < VEH_TYPE10_CHILD_TRACES; pass++) {
    TraceResult t;
    G_TraceBox(&t, start, end, &box, skip, ent->clipmask);
    if (t.fraction >= 1.0f) return;
    const float hitZ = start[2] + (end[2] - start[2]) * t.fraction;
    const uint16_t hit = HitEntityNum(t);
    GameEntity* other = hit < ENTITYNUM_WORLD ? G_GetEntityByNumber(hit) : nullptr;
    if (other && other->tagLink && other->tagLink->parent == ent) {
      start[2] = hitZ;
      skip = hit;
      continue;
    }
    // A stop more than 60 above the origin puts the origin 60 below it: from 0 with a stop at 100
    // it goes to 40.
    if (hitZ > v->origin[2] + VEH_TYPE10_HEAD_ROOM) v->origin[2] = hitZ - VEH_TYPE10_HEAD_ROOM;
    return;
  }
}

// Type 10 on its own drive: the body goes to the plane's height, not below where the ground
// check stood it, by a box trace from where it is.
void Type10BodyHeight(GameEntity* ent, Vehicle* v, float planeZ) {
  const float target = std::fmax(planeZ, s_type10Ground.point[2]);
  const Bounds box = MoveBox(v);
  const float end[3] = {v->origin[0], v->origin[1], target};
  TraceResult t;
  G_TraceBox(&t, v->origin, end, &box, static_cast<uint16_t>(ent->s.number), ent->clipmask);
  const uint16_t hit = HitEntityNum(t);
  const GameEntity* other = hit < ENTITYNUM_WORLD ? G_GetEntityByNumber(hit) : nullptr;
  // A trace that begins inside such an entity cannot show how far the body may move, so the target
  // is taken directly.
  if (t.startSolid && other && other->shapeKind != 4) {
    v->origin[2] = target;
    return;
  }
  // Otherwise the body goes as far as the trace is free: fraction 0.5 covers half the height.
  v->origin[2] += (target - v->origin[2]) * t.fraction;
}

// Traces the ground under each wheel, fits a plane to the contacts and takes pitch, roll and, for
// some drives, height from it. Wheel heights and their falling speeds stay in the vehicle between
// steps.
void FollowGroundWith(GameEntity* ent, Vehicle* block, int gravity, bool type10Drive) {
  Vehicle* v = block;
  const VehicleDef* def = VEH_GetDef(v);
  const int n = VEH_CountWheelTags(ent);
  if (n < 4) return;  // no ground frame without four wheels
  const uint32_t mask = v->driveState == VEH_DRIVE_PLAYER ? 0x10211u : 0x211u;
  Mat33 axis;
  Axes(v->angles, axis);
  // Sized by VEH_WHEEL_COUNT, so the number of wheel tags must not exceed it.
  float points[VEH_WHEEL_COUNT][3];
  for (int i = 0; i < n; i++) {
    float local[3], world[3];
    VEH_GetWheelTagPos(ent, i, local);
    ToWorld(axis, local, world);
    for (int k = 0; k < 3; k++) world[k] += v->origin[k];
    const float start[3] = {world[0], world[1], world[2] + 64.0f};
    const float end[3] = {world[0], world[1], world[2] - 256.0f};
    TraceResult t;
    G_PointTrace(&t, start, end, ent->s.number, mask, nullptr);
    float contact[3];
    // The ray runs from 64 above the wheel to 256 below, so ground at wheel height is met at
    // fraction 0.2. With no hit the contact is the lower end, as if the ground lay 256 down.
    for (int k = 0; k < 3; k++) contact[k] = start[k] + (end[k] - start[k]) * t.fraction;
    v->wheelSurface[i] = t.fraction < 1.0f ? (t.surfaceFlags >> 20) & 63 : 0;
    if (gravity) {
      // Wheels fall instead of snapping, so the body tips gradually over an edge: from rest a
      // wheel drops 2 units in the first step and 4 in the next, until the ground catches it and
      // clears its speed.
      v->wheelVelZ[i] -= VEH_WHEEL_GRAVITY_STEP;
      v->wheelZ[i] += v->wheelVelZ[i] * STEP;
      if (contact[2] > v->wheelZ[i]) v->wheelZ[i] = contact[2], v->wheelVelZ[i] = 0.0f;
    } else {
      v->wheelZ[i] = contact[2];
      v->wheelVelZ[i] = 0.0f;
    }
    points[i][0] = contact[0], points[i][1] = contact[1], points[i][2] = v->wheelZ[i];
  }
  if (type10Drive) {
    // Wheels far below the highest come up a step; the rest are level with it.
    float highest = points[0][2];
    for (int i = 1; i < n; i++) highest = std::fmax(highest, points[i][2]);
    for (int i = 0; i < n; i++) {
      // With the highest at 100, a wheel at 98 goes to 100 and one at 70 goes to 94, which softens
      // the tilt over a gap.
      points[i][2] = highest - points[i][2] >= VEH_TYPE10_WHEEL_RAISE ? points[i][2] + VEH_TYPE10_WHEEL_RAISE : highest;
    }
  }
  float fwd[3], left[3], up[3];
  for (int k = 0; k < 3; k++) {
    // Expects wheels 0 and 1 in front, 2 and 3 behind, with 0 and 2 on the left. Further wheels do
    // not shape the axes.
    fwd[k] = (points[0][k] + points[1][k]) * 0.5f - (points[2][k] + points[3][k]) * 0.5f;
    left[k] = (points[0][k] + points[2][k]) * 0.5f - (points[1][k] + points[3][k]) * 0.5f;
  }
  for (float* a : {fwd, left}) {
    float len = std::sqrt(Dot(a, a));
    // Coinciding midpoints would divide by zero; the axis then stays zero.
    if (len == 0.0f) len = 1.0f;
    for (int k = 0; k < 3; k++) a[k] /= len;
  }
  up[0] = fwd[1] * left[2] - fwd[2] * left[1];
  up[1] = fwd[2] * left[0] - fwd[0] * left[2];
  up[2] = fwd[0] * left[1] - fwd[1] * left[0];
  float h = Dot(up, points[0]);
  // The plane starts at the lowest wheel along up, then rises until no wheel stands more than the
  // tolerance above it: heights 10, 10, 10 and 30 with tolerance 12 give 18.
  for (int i = 0; i < n; i++) h = std::fmin(h, Dot(up, points[i]));
  const float tolerance = def->type == VEH_TYPE_10 && !type10Drive ? VEH_TYPE10_PATH_STEP : def->wheelStepHeight;
  for (int i = 0; i < n; i++) {
    if (Dot(up, points[i]) - h > tolerance) h = Dot(up, points[i]) - tolerance;
  }
  // Re-orthogonalised axes: forward in the ground plane, left from up and forward.
  const float k = Dot(fwd, up);
  for (int i = 0; i < 3; i++) fwd[i] -= up[i] * k;
  Math_NormalizeVec3(fwd);
  const vec3_t frame[3] = {{fwd[0], fwd[1], fwd[2]},
                           {up[1] * fwd[2] - up[2] * fwd[1], up[2] * fwd[0] - up[0] * fwd[2],
                            up[0] * fwd[1] - up[1] * fwd[0]},
                           {up[0], up[1], up[2]}};
  float target[3];
  Math_AxisToAngles(frame, target);
  // Just pitch and roll are eased toward the plane from last frame's angles; yaw stays as the
  // drive set it.
  for (int i : {0, 2}) {
    const float a = Math_AngleLerpTowards(target[i], v->prevAngles[i], 6.0f, STEP);
    v->angles[i] = Clamp(a, -VEH_BODY_TILT_LIMIT, VEH_BODY_TILT_LIMIT);
  }
  if (type10Drive) {
    if (g_vehicleGround.walkable && up[2] != 0.0f) {
      // Solves the plane for z at the body's x and y, which needs a non-zero up[2]. On flat ground
      // the result is simply h.
      Type10BodyHeight(ent, v, (h - up[0] * v->origin[0] - up[1] * v->origin[1]) / up[2]);
    }
  } else if (v->driveState != VEH_DRIVE_PLAYER && up[2] != 0.0f) {
    // Under a player the slide already set the height, so just the other drive states are placed
    // on the plane.
    v->origin[2] = (h - up[0] * v->origin[0] - up[1] * v->origin[1]) / up[2];
    if (def->type == VEH_TYPE_10) Type10HeadRoom(ent, v);
  }
  // The rates come from the turn really made, replacing the integrated ones, and feed the next
  // step's damping: 2 degrees in a step is 40 a second.
  for (int i = 0; i < 3; i++) v->angVel[i] = Wrap(v->angles[i] - v->prevAngles[i]) * RATE;
}

}  // namespace

void VEH_FollowGround(GameEntity* ent, Vehicle* block, int gravity) { FollowGroundWith(ent, block, gravity, false); }

// Sets the stored wheel heights from the current pose, so a later fall under gravity starts at the
// wheels and not at old values. The falling speeds are not touched.
void VEH_SampleWheelHeights(GameEntity* ent, Vehicle* block) {
  Mat33 axis;
  Axes(block->angles, axis);
  const int n = VEH_CountWheelTags(ent);
  for (int i = 0; i < n; i++) {
    float local[3], world[3];
    VEH_GetWheelTagPos(ent, i, local);
    ToWorld(axis, local, world);
    block->wheelZ[i] = world[2] + block->origin[2];
  }
}

void VEH_CommonDrive(Vehicle* v) { GroundDrive(v, CommonDriveInput, true, GroundWheels::TYPES_0_AND_1); }

// Types 9 and 10 ignore the turn-to-view button, as their own input functions handle the view.
void VEH_Type9DriveThink(Vehicle* v) { GroundDrive(v, Type9Input, false, GroundWheels::ALWAYS); }

void VEH_Type10DriveThink(Vehicle* v) { GroundDrive(v, Type10Input, false, GroundWheels::TYPE_10); }

void VEH_UpdateWheelSteer(Vehicle* v) {
  const VehicleDef* def = VEH_GetDef(v);
  uint32_t& word = v->ent->s.typeData[VEH_ES_WHEEL_STEER];
  float angle = 0.0f;
  if (def->maxWheelSteer != 0.0f) {
    if (!v->physVehicle) {
      Mat33 axis;
      Axes(v->angles, axis);
      const bool moving = v->vel[0] != 0.0f || v->vel[1] != 0.0f || v->vel[2] != 0.0f;
      const bool backward = moving && Dot(axis[0], v->vel) < 0.0f;
      // Shows ten times the yaw change of the step, so 2 degrees turn the wheels 20, up to the
      // limit. Backing up flips the sign, because the same turn then needs the opposite steering.
      angle = Clamp((backward ? -10.0f : 10.0f) * Wrap(v->angles[1] - v->prevAngles[1]), -def->maxWheelSteer,
                    def->maxWheelSteer);
    } else if (def->type != VEH_TYPE_TANK) {
      float shown;
      std::memcpy(&shown, &word, sizeof(shown));
      // The angle last shown is read back from the entity and moves at most 5 a call: from 0
      // toward 30 it shows 5, then 10.
      angle = shown + Clamp(v->physControls.steer - shown, -5.0f, 5.0f);
    }
  }
  // Stored as the float's raw bits, not as thousandths, so the copy above can read it back
  // exactly.
  std::memcpy(&word, &angle, sizeof(angle));
}
