/*
 * Implements vector, angle, transform and trajectory functions that take their arguments from the
 * script machine and push their result back to it. Small helpers do the shared work: reading
 * argument pairs, turning angles into an axis and pushing an axis back as angles. An axis holds
 * forward, left and up in its rows, while scripts deal in right, so that row is negated where it
 * crosses the border. A rigid transform adds the origin as a fourth row. No state is kept between
 * calls.
 */
#include "game/script/gsc_vector.h"

#include <cmath>

#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "game/g_init.h"
#include "script/scr_vm.h"

namespace {

constexpr float GSC_RAD_TO_DEG = 57.2957763671875f;
constexpr float GSC_DEG_TO_RAD = 0.017453292f;
// The launch angle is converted in 64-bit with its own constant; using GSC_RAD_TO_DEG instead
// would change the low digits of results.
constexpr double GSC_RAD_TO_DEG_LAUNCH = 57.295776;

// A row that takes exactly count arguments refuses any other count before reading one.
bool GScr_ExactArgs(uint32_t count) {
  // Callers must leave on false, because the error is already raised and the arguments they would
  // read may not be there.
  if (Scr_GetNumParam() == count) return true;
  Scr_Error();
  return false;
}

float GScr_Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Divides by the length when it is above 0, so that the zero vector stays zero.
void GScr_Normalize(float* v) {
  const float length = std::sqrt(GScr_Dot(v, v));
  const float d = length > 0.0f ? length : 1.0f;
  for (int i = 0; i < 3; i++) v[i] /= d;
}

void GScr_VectorArgs(float* a, float* b) {
  Scr_GetVector(0, a);
  Scr_GetVector(1, b);
}

void GScr_AxisArg(uint32_t index, Mat33 axis) {
  float angles[3];
  Scr_GetVector(index, angles);
  Math_AnglesToAxis(angles, axis);
}

void GScr_PushAxisAngles(const Mat33 axis) {
  float angles[3];
  Math_AxisToAngles(axis, angles);
  Scr_AddVector(angles);
}

// Argument pair (origin, angles) from index as a rigid transform.
void GScr_TransformArg(uint32_t index, Mat43 m) {
  // The pair takes two argument slots, so successive transforms start at 0, 2 and 4. The angles
  // fill the first three rows and the origin goes into row 3.
  GScr_AxisArg(index + 1, m);
  Scr_GetVector(index, m[3]);
}

// Pushes one of the three direction vectors of the angles in argument 0: 0 for forward, 1 for
// right, 2 for up.
void GScr_AngleVectorArg(int which) {
  float angles[3];
  float v[3][3];
  Scr_GetVector(0, angles);
  Math_AngleVectors(angles, v[0], v[1], v[2]);
  Scr_AddVector(v[which]);
}

// The lower of the two launch angles in radians, in 64-bit as the helpers need.
double GScr_LowerLaunchAngle(float v, float g, float x, float y) {
  const double v2 = static_cast<double>(v) * v;
  const double disc = v2 * v2 - (2.0 * y * v2 + static_cast<double>(g) * x * x) * g;
  // Subtracting the root selects the flatter arc; adding it would give the steeper one. With v
  // 100, g 10, x 500 and y 0, disc is 7.5e7 and the tangent about 0.268, so the angle is 15
  // degrees. This holds for nonzero g and x and a speed that can reach the point.
  return std::atan((v2 - std::sqrt(disc)) / (static_cast<double>(g) * x));
}

void GScr_HorizontalAndHeight(const float* start, const float* end, float* d, float* h) {
  const float dx = end[0] - start[0];
  const float dy = end[1] - start[1];
  *d = std::sqrt(dx * dx + dy * dy);
  *h = end[2] - start[2];
}

}  // namespace

void GScr_DistanceSquared() {
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  Scr_AddFloat(GScr_Dot(d, d));
}

void GScr_Distance2DSquared() {
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  const float dx = b[0] - a[0];
  const float dy = b[1] - a[1];
  Scr_AddFloat(dx * dx + dy * dy);
}

void GScr_Length() {
  float v[3];
  Scr_GetVector(0, v);
  Scr_AddFloat(std::sqrt(GScr_Dot(v, v)));
}

void GScr_Length2D() {
  float v[3];
  Scr_GetVector(0, v);
  Scr_AddFloat(std::sqrt(v[0] * v[0] + v[1] * v[1]));
}

void GScr_LengthSquared() {
  float v[3];
  Scr_GetVector(0, v);
  Scr_AddFloat(GScr_Dot(v, v));
}

void GScr_Length2DSquared() {
  float v[3];
  Scr_GetVector(0, v);
  Scr_AddFloat(v[0] * v[0] + v[1] * v[1]);
}

// Compares squared distances, which keep the same order without a root. With the reference at 0,
// the first point 3 away and the second 4 away, 16 > 9 gives 1. Equal distances give 0.
void GScr_Closer() {
  float r[3], a[3], b[3];
  Scr_GetVector(0, r);
  Scr_GetVector(1, a);
  Scr_GetVector(2, b);
  const float ra[3] = {r[0] - a[0], r[1] - a[1], r[2] - a[2]};
  const float rb[3] = {r[0] - b[0], r[1] - b[1], r[2] - b[2]};
  Scr_AddInt(GScr_Dot(rb, rb) > GScr_Dot(ra, ra) ? 1 : 0);
}

void GScr_VectorDot() {
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  Scr_AddFloat(GScr_Dot(a, b));
}

void GScr_VectorCross() {
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  Scr_AddVector(c);
}

// The inverse of GScr_AnglesToAxis, which negates the same row on the way out.
void GScr_AxisToAngles() {
  if (!GScr_ExactArgs(3)) return;
  Mat33 axis;
  Scr_GetVector(0, axis[0]);
  Scr_GetVector(1, axis[1]);
  Scr_GetVector(2, axis[2]);
  for (float& c : axis[1]) c = -c;  // scripts hand in right, the axis holds left
  GScr_PushAxisAngles(axis);
}

void GScr_VectorNormalize() {
  if (!GScr_ExactArgs(1)) return;
  float v[3];
  Scr_GetVector(0, v);
  GScr_Normalize(v);
  Scr_AddVector(v);
}

void GScr_VectorToAngles() {
  if (!GScr_ExactArgs(1)) return;
  float v[3], angles[3];
  Scr_GetVector(0, v);
  Math_VectorToAngles(v, angles);
  Scr_AddVector(angles);
}

void GScr_VectorToYaw() {
  if (!GScr_ExactArgs(1)) return;
  float v[3];
  Scr_GetVector(0, v);
  Scr_AddFloat(Math_VectorToYaw(v));
}

void GScr_VectorLerp() {
  if (!GScr_ExactArgs(3)) return;
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  const float t = Scr_GetFloat(2);
  float out[3];
  // The fraction is not clamped: 0 gives the first vector, 0.5 the midpoint, and 1.5 goes half the
  // distance beyond the second.
  for (int i = 0; i < 3; i++) out[i] = (b[i] - a[i]) * t + a[i];
  Scr_AddVector(out);
}

void GScr_AnglesToUp() { GScr_AngleVectorArg(2); }
void GScr_AnglesToRight() { GScr_AngleVectorArg(1); }
void GScr_AnglesToForward() { GScr_AngleVectorArg(0); }

void GScr_AnglesToAxis() {
  Mat33 axis;
  GScr_AxisArg(0, axis);
  // The middle row points left, and scripts expect right.
  const float right[3] = {-axis[1][0], -axis[1][1], -axis[1][2]};
  Scr_MakeArray();
  // Each value is pushed first and then moved into the array under its key, so the two calls must
  // stay paired.
  Scr_AddVector(axis[0]);
  Scr_AppendToArrayWithKey(scr_const.forward);
  Scr_AddVector(right);
  Scr_AppendToArrayWithKey(scr_const.right);
  Scr_AddVector(axis[2]);
  Scr_AppendToArrayWithKey(scr_const.up);
}

void GScr_AnglesDelta() {
  float a[3], b[3];
  GScr_VectorArgs(a, b);
  quat_t qa, qb;
  Math_AnglesToQuat(a, qa);
  Math_AnglesToQuat(b, qb);
  // For unit quaternions this is the cosine of half the turn between them, so yaws of 0 and 90
  // give about 0.7071 and a result of 45.
  float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // Rounding can lift the product slightly above 1, where acos is undefined. The clamp keeps a
  // number on the stack even after the error is raised.
  if (d > 1.0f) {
    Scr_Error();
    d = 1.0f;
  }
  // A quaternion and its negative are the same rotation, so the sign is dropped and the result
  // stays between 0 and 90.
  Scr_AddFloat(std::acos(std::fabs(d)) * GSC_RAD_TO_DEG);
}

void GScr_CombineAngles() {
  Mat33 a, b, out;
  GScr_AxisArg(0, a);
  GScr_AxisArg(1, b);
  // The order matters: the left factor acts first, so the second argument is a turn inside the
  // frame of the first.
  Mat33_Multiply(b, a, out);
  GScr_PushAxisAngles(out);
}

void GScr_InvertAngles() {
  Mat33 axis, inverse;
  GScr_AxisArg(0, axis);
  // The rows are perpendicular unit vectors, so the transpose is the inverse rotation.
  Mat33_Transpose(axis, inverse);
  GScr_PushAxisAngles(inverse);
}

// v times the axis rows (into the frame's world), or dotted with each (into the frame).
static void GScr_RotateByAnglesArg(bool intoFrame) {
  float v[3], out[3];
  Mat33 axis;
  Scr_GetVector(0, v);
  GScr_AxisArg(1, axis);
  if (intoFrame) {
    // This call dots v with each row, and the transposed one sums the rows scaled by v. With yaw
    // 90 and v (1, 0, 0), the frame version gives (0, -1, 0) and the world version (0, 1, 0).
    Mat33_TransformVector(v, axis, out);
  } else {
    Mat33_TransposeTransformVector(v, axis, out);
  }
  Scr_AddVector(out);
}

void GScr_RotateVector() { GScr_RotateByAnglesArg(false); }

void GScr_RotateVectorInverted() { GScr_RotateByAnglesArg(true); }

// Takes the axis, the point and an angle in degrees. The turn is about a line through the world
// origin, so a script with another pivot must subtract it first and add it afterwards.
void GScr_RotatePointAroundVector() {
  float axis[3], point[3], out[3];
  Scr_GetVector(0, axis);
  Scr_GetVector(1, point);
  const float degrees = Scr_GetFloat(2);
  Mat33 m;
  Mat33_FromAxisAngle(axis, degrees * GSC_DEG_TO_RAD, m);
  Mat33_TransformVector(point, m, out);
  Scr_AddVector(out);
}

void GScr_TransformMove() {
  Mat43 a, b, c, bInverse, cInB, out;
  GScr_TransformArg(0, a);
  GScr_TransformArg(2, b);
  GScr_TransformArg(4, c);
  Mat43_InverseRigid(b, bInverse);
  // Expresses the third transform relative to the second; the next step places that offset in the
  // first. Without rotation, origins a 100, b 10 and c 15 on one axis give 105.
  Mat43_Multiply(c, bInverse, cInB);
  Mat43_Multiply(cInB, a, out);
  Scr_MakeArray();
  Scr_AddVector(out[3]);
  Scr_AppendToArrayWithKey(scr_const.origin);
  GScr_PushAxisAngles(out);
  Scr_AppendToArrayWithKey(scr_const.angles);
}

void GScr_InverseTransformCombine() {
  Mat43 m1, m2, inverse, out;
  GScr_TransformArg(0, m1);
  GScr_TransformArg(2, m2);
  Mat43_InverseRigid(m1, inverse);
  // The factors stand in the opposite order to cInB in GScr_TransformMove, so the two products are
  // not interchangeable once rotation is involved. The result is a plain array with origin first,
  // then angles.
  Mat43_Multiply(inverse, m2, out);
  Scr_MakeArray();
  Scr_AddVector(out[3]);
  Scr_AppendToArray();
  GScr_PushAxisAngles(out);
  Scr_AppendToArray();
}

void GScr_VectorClampLength() {
  float v[3];
  Scr_GetVector(0, v);
  const float max = Scr_GetFloat(1);
  // The maximum comes before the minimum in the argument list, and leaving out the minimum means
  // no lower limit.
  const float min = Scr_GetNumParam() > 2 ? Scr_GetFloat(2) : 0.0f;
  if (max < 0.0f || min > max) {
    Scr_Error();
    return;
  }
  const float l2 = GScr_Dot(v, v);
  if (l2 > max * max) {
    // For (3, 4, 0) and a maximum of 2 the scale is 0.4, giving (1.2, 1.6, 0). A vector already
    // inside the limits is pushed unchanged.
    const float s = max / std::sqrt(l2);
    for (float& c : v) c *= s;
  } else if (min > 0.0f && min * min > l2) {
    if (l2 > 0.0f) {
      const float s = min / std::sqrt(l2);
      for (float& c : v) c *= s;
    } else {
      // The zero vector has no direction to stretch, so the minimum length is laid along the x
      // axis.
      v[0] = min;
      v[1] = v[2] = 0.0f;
    }
  }
  Scr_AddVector(v);
}

void GScr_DopplerPitchScale() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 4 || count > 7) {
    Scr_Error();
    return;
  }
  float optional[3] = {1.0f, 1.0f, GSC_DOPPLER_SPEED};  // perpendicular scale, exponent, speed
  // Reads just the optional arguments that were given, last one first; with 6 arguments that is 5
  // and then 4. The negated comparison also refuses a value that is not a number.
  for (uint32_t i = count; i-- > 4;) {
    optional[i - 4] = Scr_GetFloat(i);
    if (!(optional[i - 4] > 0.0f)) {
      Scr_Error();
      return;
    }
  }
  const float perpScale = optional[0];
  const float exponent = optional[1];
  const float speed = optional[2];
  float posA[3], velA[3], posB[3], velB[3];
  Scr_GetVector(0, posA);
  Scr_GetVector(1, velA);
  Scr_GetVector(2, posB);
  Scr_GetVector(3, velB);
  if (perpScale != 1.0f) {
    // The offset across the relative velocity shrinks by the scale.
    float d[3] = {velA[0] - velB[0], velA[1] - velB[1], velA[2] - velB[2]};
    GScr_Normalize(d);
    const float r[3] = {posB[0] - posA[0], posB[1] - posA[1], posB[2] - posA[2]};
    const float p = GScr_Dot(r, d);
    const float inv = 1.0f / perpScale;
    // The offset is split into a part along the relative velocity, which is kept, and a part
    // across it, which is scaled. With equal velocities d is zero and the whole offset is scaled,
    // which leaves its direction alone.
    for (int i = 0; i < 3; i++) posB[i] = posA[i] + d[i] * p + (r[i] - d[i] * p) * inv;
  }
  float u[3] = {posA[0] - posB[0], posA[1] - posB[1], posA[2] - posB[2]};
  GScr_Normalize(u);
  // u points from B to A, so A acts as the source and B as the listener. A receding at the full
  // sound speed gives 1/2, while B approaching at a tenth of it gives 1.1.
  const float den = GScr_Dot(u, velA) + speed;
  const float ratio = den != 0.0f ? (GScr_Dot(u, velB) + speed) / den : 1.0f;
  // The absolute value keeps a fractional exponent defined when the ratio is negative.
  float scale = std::pow(std::fabs(ratio), exponent);
  if (scale < GSC_DOPPLER_MIN) scale = GSC_DOPPLER_MIN;
  if (scale > GSC_DOPPLER_MAX) scale = GSC_DOPPLER_MAX;
  Scr_AddFloat(scale);
}

void GScr_TrajectoryInitialVelocity() {
  if (!GScr_ExactArgs(4)) return;
  float start[3], end[3], accel[3];
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
  Scr_GetVector(2, accel);
  const float t = Scr_GetFloat(3);
  float out[3];
  // Solves end = start + v*t + a*t*t/2 for v, and needs a nonzero time. With equal heights, an
  // acceleration of -800 and t 2, the vertical part is 800.
  for (int i = 0; i < 3; i++) out[i] = (end[i] - start[i] - 0.5f * t * t * accel[i]) / t;
  Scr_AddVector(out);
}

void GScr_TrajectoryMinLaunchSpeed() {
  if (!GScr_ExactArgs(3)) return;
  float start[3], end[3], d, h;
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
  const float g = Scr_GetFloat(2);
  GScr_HorizontalAndHeight(start, end, &d, &h);
  const double gh2 = 2.0 * g * h;
  const double inner = std::sqrt(4.0 * g * g * d * d + gh2 * gh2);
  // Equals the root of g * (h + straight distance). With g 10, horizontal distance 30 and height
  // 40 it is the root of 10 * (40 + 50), which is 30.
  Scr_AddFloat(static_cast<float>(std::sqrt(0.5 * (inner + gh2))));
}

// Takes speed, gravity, horizontal distance and height as plain numbers, not two points, and
// answers in degrees.
void GScr_TrajectoryLaunchAngle() {
  if (!GScr_ExactArgs(4)) return;
  const float v = Scr_GetFloat(0);
  const float g = Scr_GetFloat(1);
  const float x = Scr_GetFloat(2);
  const float y = Scr_GetFloat(3);
  Scr_AddFloat(static_cast<float>(GScr_LowerLaunchAngle(v, g, x, y) * GSC_RAD_TO_DEG_LAUNCH));
}

void GScr_TrajectoryFlightTime() {
  if (!GScr_ExactArgs(4)) return;
  float start[3], end[3], d, h;
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
  const float v = Scr_GetFloat(2);
  const float g = Scr_GetFloat(3);
  GScr_HorizontalAndHeight(start, end, &d, &h);
  const double theta = GScr_LowerLaunchAngle(v, g, d, h);
  // Horizontal speed is constant, so time is the distance over it, with theta still in radians.
  // Speed 100, gravity 10 and a level distance of 500 give about 5.18.
  Scr_AddFloat(static_cast<float>(d / (std::cos(theta) * v)));
}

void GScr_TrajectoryHeightAtTime() {
  if (!GScr_ExactArgs(3)) return;
  const float v = Scr_GetFloat(0);
  const float g = Scr_GetFloat(1);
  const float t = Scr_GetFloat(2);
  // Gravity is passed as a positive number and pulls down: v 20, g 10 and t 1 give 15.
  Scr_AddFloat(v * t - g * 0.5f * t * t);
}

void GScr_TrajectoryTest() {
  if (GScr_ExactArgs(6)) Scr_AddInt(0);
}
