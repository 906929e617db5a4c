/*
 * Decides whether a lying body fits by tracing boxes through the world. A standing-size test comes
 * first, then a probe along the body, then probes down to the ground under torso and legs. Each
 * stage feeds the next: the body probe's end point gives the start for the legs, and the two
 * ground contacts give the tilt angles. Limits on those angles and two line checks settle the
 * result.
 */
#include "bgame/bg_prone.h"

#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

namespace {

constexpr uint32_t kProneMask = 0x10011;
// Not a superset of the normal mask: it lacks bit 0x10000 and adds 0x800000 and 0x20000.
constexpr uint32_t kProneWideMask = 0x820011;
constexpr float kProbe = 6.0f;  // half size of the probing box
constexpr float kMaxTorsoPitch = 45.0f;

struct ProneTracer {
  uint8_t module;
  uint16_t pass;
  uint32_t mask;
  uint32_t* hitEntity;

  // Answers the point the trace reached.
  TraceResult Run(const float* start, const float* end, const Bounds& box, float* reached) const {
    TraceResult tr;
    BG_TraceForModule(module, &tr, start, end, &box, pass, mask, 0);
    if (hitEntity) *hitEntity = Trace_GetEntityHitId(&tr);
    if (reached) PM_TraceEndPoint(start, end, tr.fraction, reached);
    return tr;
  }
};

float PitchOf(const float* from, const float* to) {
  float d[3];
  Vec3_Sub(to, from, d);
  return BG_WrapAngle(Math_VectorToPitch(d));
}

}  // namespace

// In the air only a solid standing box, a blocked body trace or unwalkable ground refuses; other
// failures return true with zero tilt. On a false return the tilt outputs may be unwritten.
bool BG_CheckProne(uint16_t passEntity, const float* origin, float radius, float height,
                   float yaw, float* tiltPitch, float* tiltRoll, bool skipStandTest,
                   bool onGround, bool proneAllowed, uint8_t module, bool wideMask,
                   float bodyLength, bool bodyBehind, uint32_t* hitEntity) {
  const ProneTracer tracer = {module, passEntity, wideMask ? kProneWideMask : kProneMask,
                              hitEntity};
  if (hitEntity) *hitEntity = CM_ENTITY_NONE;
  const Bounds probe = {{0.0f, 0.0f, 0.0f}, {kProbe, kProbe, kProbe}};

  if (!skipStandTest) {
    // Centre and half sizes: height 30 gives a box from 0 to 30 above the origin.
    const Bounds stand = {{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
    const float up[3] = {origin[0], origin[1], origin[2] + 10.0f};
    if (tracer.Run(origin, up, stand, nullptr).allSolid) return false;
  }
  if (onGround && !proneAllowed) return false;

  // The body along the ground.
  if (bodyBehind) yaw -= 180.0f;
  float f[3];
  Math_YawToAxis(yaw, f, nullptr);
  f[2] = 0.0f;
  // The probe's centre stops 6 short of the body length, so its front face ends exactly there.
  const float s[3] = {origin[0], origin[1], origin[2] + height - kProbe};
  float e[3];
  Vec3_MA(s, bodyLength - kProbe, f, e);
  float h[3];
  TraceResult tr = tracer.Run(s, e, probe, h);
  bool stepped = false;
  float reach = bodyLength;
  if (tr.fraction < 1.0f) {
    if (!onGround) return false;
    // Distance reached by the front face: length 50 at fraction 0.5 gives 44 * 0.5 + 6 = 28.
    reach = (bodyLength - kProbe) * tr.fraction + kProbe;
    if (reach < radius + 2.0f) return false;
    // Height 30 gives 24 * 0.7 + 18 = 34.8, so a reach of 28 needs the raised retry.
    const float limit = (height - kProbe) * 0.7f + 18.0f;
    stepped = true;
    if (reach < limit) {
      // Over a step: raise the far end and look again.
      e[2] += 22.0f;
      float d[3];
      Vec3_Sub(e, s, d);
      const float length = Vec3_Length(d);
      // From here f slopes upward, which also moves the torso point below. The far end is 22
      // higher, so the length can't be zero.
      Vec3_Scale(d, 1.0f / length, f);
      tr = tracer.Run(s, e, probe, h);
      if (tr.fraction < 1.0f) {
        stepped = true;
        reach = length * tr.fraction + kProbe;
        if (reach < limit) return false;
      } else {
        stepped = false;
        reach = bodyLength;
      }
    }
  }

  bool valid = false;
  // Runs once. A break is a failure that a player in the air is still forgiven; a return false
  // refuses in both cases.
  do {
    // Ground under the torso.
    float p[3];
    Vec3_MA(origin, 18.0f, f, p);
    p[2] += height - kProbe;
    // Radius 15 and height 30 search 55.5 down on the ground, but only 33 in the air.
    const float depth = (onGround ? 2.5f : 1.0f) * radius + height - 12.0f;
    const float pDown[3] = {p[0], p[1], p[2] - depth};
    float q[3];
    tr = tracer.Run(p, pDown, probe, q);
    if (tr.fraction == 1.0f) break;
    if (!tr.walkable) return false;
    // The trace gives the box centre; dropping by the half size gives the contact point.
    q[2] -= kProbe;
    const float dh = depth * tr.fraction + kProbe;

    if (stepped) {
      if (reach - dh < -0.75f * dh) break;
      float v[3];
      for (int i = 0; i < 3; ++i) v[i] = (h[i] - q[i]) + f[i] * kProbe;
      v[2] += kProbe;
      Math_NormalizeVec3(v);
      float e2[3];
      for (int i = 0; i < 2; ++i) {
        // Averages the end along f with the end along v. The torso point is already 18 out, hence
        // 24 instead of 6.
        e2[i] = (f[i] * (bodyLength - kProbe) + origin[i] + v[i] * (bodyLength - 24.0f) + p[i]) *
                0.5f;
      }
      e2[2] = p[2] + v[2] * (bodyLength - 24.0f);
      float reached[3];
      tr = tracer.Run(p, e2, probe, reached);
      Vec3_Copy(reached, h);
      if (tr.fraction < 1.0f) {
        // Blocked: try the rest of the way 18 higher before giving up.
        const float raisedStart[3] = {reached[0], reached[1], reached[2] + 18.0f};
        const float raisedEnd[3] = {e2[0], e2[1], e2[2] + 18.0f};
        tr = tracer.Run(raisedStart, raisedEnd, probe, h);
        if (tr.fraction < 1.0f) break;
      }
    }

    // Ground under the legs.
    const float legsDown[3] = {h[0], h[1], h[2] - ((h[2] - q[2]) * 2.0f + radius)};
    float legs[3];
    tr = tracer.Run(h, legsDown, probe, legs);
    if (tr.fraction == 1.0f) break;
    if (!tr.walkable) return false;
    legs[2] -= kProbe;

    valid = true;
    float pitch = bodyBehind ? PitchOf(q, origin) : PitchOf(origin, q);
    if (pitch > kMaxTorsoPitch) {
      pitch = kMaxTorsoPitch;
      valid = false;
    } else if (pitch < -kMaxTorsoPitch) {
      pitch = -kMaxTorsoPitch;
      valid = false;
    }
    // Despite its name, roll is the pitch of the torso-to-legs stretch. Pitch 20 caps it at 30;
    // pitch 40 with roll -40 bends 80 and fails.
    float roll = bodyBehind ? PitchOf(legs, q) : PitchOf(q, legs);
    if (roll > pitch + 10.0f) roll = pitch + 10.0f;
    const float bend = BG_WrapAngle(pitch - roll);
    if (bend < -50.0f || bend > 70.0f) valid = false;
    const Bounds point = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // Raised by 5 to keep the lines off the floor they run along.
    const float o5[3] = {origin[0], origin[1], origin[2] + 5.0f};
    const float q5[3] = {q[0], q[1], q[2] + 5.0f};
    const float f5[3] = {legs[0], legs[1], legs[2] + 5.0f};
    // The second line is skipped when the first is blocked, so hitEntity keeps the first line's
    // result.
    if (tracer.Run(o5, q5, point, nullptr).fraction < 1.0f ||
        tracer.Run(q5, f5, point, nullptr).fraction < 1.0f) {
      valid = false;
    }
    if (tiltPitch) *tiltPitch = pitch;
    if (tiltRoll) *tiltRoll = roll;
  } while (false);

  if (valid) return true;
  if (onGround) return false;
  if (tiltPitch) *tiltPitch = 0.0f;
  if (tiltRoll) *tiltRoll = 0.0f;
  return true;
}
