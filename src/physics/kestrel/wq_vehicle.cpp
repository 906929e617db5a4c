/*
 * Sets up a ray-cast vehicle on a chassis body and, once per time step, turns driver input into
 * velocity changes for the chassis and the bodies under its wheels. Construct puts the struct in a
 * known empty state, Init checks a description and derives the per-wheel constants, and Step does
 * the work. Within a step, gravity, drag and drive forces come first, then one ray per wheel
 * builds its rows, then fixed iterations solve them. Chassis velocity lives in a local struct
 * until the solve ends, while ground bodies are read and written directly, so wheels on the same
 * body feel each other's pushes. Suspension, lateral and anti-roll impulses persist in the vehicle
 * and start the next step's solve.
 */
#include "physics/kestrel/wq_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_world.h"

namespace {

constexpr float WQ_VEHICLE_TWO_PI = 6.2831855f;

// Gives 0 for a zero, negative or NaN input. A row between two bodies that cannot move therefore
// gets an effective mass of 0 and no impulse, rather than an infinite one.
float wqVehicle_Recip(float k) { return k > 0.0f ? 1.0f / k : 0.0f; }

// n . M n for the rotated inverse inertia M: the angular part of a row's mass.
float wqVehicle_AngularMass(const wqVector& arm, const wqVector& dir, const wqMat33& inverseInertia) {
  const wqVector rn = wqVec_Cross(arm, dir);
  // With an inverse inertia of 0.5 on the diagonal and an arm of 2 at right angles to dir, this
  // gives 0.5 * 2 * 2 = 2.
  return wqVec_Dot3(rn, wqMat33_Mul(inverseInertia, rn));
}

// The chassis as the step holds it: velocities stay in these locals through the solve.
struct wqVehicleChassis {
  wqVector v, w, centre;
  float inverseMass;
  // Already rotated into world space by the step, so it can be multiplied with world-space arms
  // directly.
  wqMat33 inverseInertia;
};

// Adds the impulse, where wqVehicle_PushGround subtracts it. Callers pass the same impulse to
// both, which keeps the pair's momentum balanced; changing one call without the other would create
// motion from nothing.
void wqVehicle_PushChassis(wqVehicleChassis* c, const wqVector& arm, const wqVector& impulse) {
  c->v = c->v + c->inverseMass * impulse;
  c->w = c->w + wqMat33_Mul(c->inverseInertia, wqVec_Cross(arm, impulse));
}

// The ground body under a wheel takes the opposite impulse at once.
void wqVehicle_PushGround(const wqVehicleWheel& wheel, const wqVector& impulse) {
  // Both velocities are worked out before either is written back. They are read from the body each
  // time because another wheel may have pushed the same body since.
  const wqVector vb = wqBody_GetLinearVelocity(wheel.groundBody) - wheel.groundInverseMass * impulse;
  const wqVector wb = wqBody_GetAngularVelocity(wheel.groundBody) -
                      wqMat33_Mul(wheel.groundInverseInertia, wqVec_Cross(wheel.groundArm, impulse));
  wqBody_SetLinearVelocity(wheel.groundBody, vb);
  wqBody_SetAngularVelocity(wheel.groundBody, wb);
}

// Chassis velocity minus ground velocity at the wheel's contact point.
wqVector wqVehicle_RelativeVelocity(const wqVehicleChassis& c, const wqVehicleWheel& wheel) {
  const wqVector vb = wqBody_GetLinearVelocity(wheel.groundBody);
  const wqVector wb = wqBody_GetAngularVelocity(wheel.groundBody);
  return (c.v + wqVec_Cross(c.w, wheel.chassisArm)) - (vb + wqVec_Cross(wb, wheel.groundArm));
}

// Tells whether the wheel has valid ground arms, masses and directions for this step. The solver
// tests it before using them, since a missed ray leaves the old values in place.
bool wqVehicle_HasGround(const wqVehicleWheel& wheel) {
  return wqBodyHandle_NotEqual(wheel.groundBody, wqHandle_Invalid<wqBodyHandle>());
}

// Lies in the chassis' local frame and has unit length only if the two axes are perpendicular unit
// vectors. Positive steering turns the heading towards it.
wqVector wqVehicle_Lateral(const wqVehicle* vehicle) { return wqVec_Cross(vehicle->upAxis, vehicle->forwardAxis); }

}  // namespace

wqVehicleTuning wqVehicleTuning_Defaults() {
  // Zeroes every field first, so a field added later without a line here starts at 0.
  wqVehicleTuning t = {};
  t.steerAngleAtTopSpeed = 0.05f;
  t.steerAngleAtRest = 0.4f;
  t.antiRollDampingRatio = 0.7f;
  t.spare1 = 364.53818f;
  t.spare2 = 546.80707f;
  t.topSpeed = 2187.2283f;
  t.boostTopSpeed = 2296.5747f;
  t.handbrakeLongGripSteering = 1.0f;
  t.handbrakeLatGripSteering = 1.0f;
  t.handbrakeLongGripOther = 0.1f;
  t.handbrakeLatGripOther = 0.1f;
  // Brake values are multiples of one wheel's share of the weight, not forces.
  t.handbrakeBrake = 0.02f;
  t.driveKnee = 0.45f;
  t.spare3 = -0.75f;
  t.spare4 = 0.0f;
  t.reverseInputBrake = 0.8f;
  t.coastBrake = 0.5f;
  t.torqueVectoring = 0.0f;
  t.downforce = 1.0f;
  // A frequency of 0 turns the anti-roll rows off, so the damping ratio set above has no effect
  // until this is raised.
  t.antiRollFrequency = 0.0f;
  t.gravityScale = 1.0f;
  t.constantFrictionLoad = 0;
  return t;
}

void wqVehicle_Construct(wqVehicle* vehicle) {
  // Overwrites whatever was there and releases nothing. Drive forces and drag factors become 0
  // here and Init does not touch them, so the vehicle neither drives nor drags until they are set.
  std::memset(vehicle, 0, sizeof(*vehicle));
  vehicle->world = WQ_INVALID_WORLD;
  vehicle->chassis = wqHandle_Invalid<wqBodyHandle>();
  vehicle->rayFilter[0] = 0xFFFFFFFFu;
  vehicle->rayFilter[1] = 0xFFFFFFFFu;
  vehicle->rayFilter[2] = 0;
  vehicle->tuning = wqVehicleTuning_Defaults();
  // The handles get the explicit invalid value because wqVehicle_HasGround compares against it,
  // not against zeroed memory.
  for (wqVehicleWheel& wheel : vehicle->wheels) wheel.groundBody = wqHandle_Invalid<wqBodyHandle>();
}

// With xMax 100 and knee 0.6 the force stays at peak up to 60. The width is 40 * 1.25 = 50, so at
// 100 it is peak * (1 - 0.64) = 0.36 peak, and it reaches 0 at 110.
float wqVehicle_TractionCurve(float x, float xMax, float peak, float knee) {
  const float k = xMax * knee;
  if (k >= x) return peak;
  const float w = (xMax - k) * WQ_VEHICLE_TRACTION_REACH;
  const float d = x - k;
  const float f = peak - peak / (w * w) * (d * d);
  // NaN (a zero fall-off width) lands on 0 too.
  return f > 0.0f ? std::min(f, peak) : 0.0f;
}

void wqVehicle_Init(wqVehicle* vehicle, const wqVehicleDesc& desc, const wqVehicleTuning& tuning) {
  // The chassis is made invalid before any check, so each early return below leaves a vehicle that
  // the step ignores, even when the struct held a working one before.
  vehicle->world = WQ_INVALID_WORLD;
  vehicle->chassis = wqHandle_Invalid<wqBodyHandle>();
  vehicle->axleCount = 0;
  vehicle->wheelCount = 0;
  vehicle->world = desc.chassis.world;
  vehicle->throttle = vehicle->reverse = vehicle->steer = 0.0f;
  vehicle->handbrake = vehicle->boost = 0;
  vehicle->appliedThrottle = 0.0f;
  std::memcpy(vehicle->rayFilter, desc.rayFilter, sizeof(vehicle->rayFilter));
  vehicle->upAxis = desc.upAxis;
  vehicle->forwardAxis = desc.forwardAxis;

  if (wqVec_Dot3(desc.upAxis, desc.forwardAxis) > WQ_VEHICLE_AXIS_TOLERANCE) return;
  if (desc.axleCount == 0 || desc.axleCount > WQ_VEHICLE_MAX_AXLES || !desc.axles) return;
  vehicle->axleCount = static_cast<int32_t>(desc.axleCount);
  // The wheel counts are checked for the whole description before any wheel is written, because
  // the wheels of all axles share one fixed array.
  int total = 0;
  for (uint32_t a = 0; a < desc.axleCount; a++) {
    const uint32_t n = desc.axles[a].wheelCount;
    if (n < 1 || n > 2 || total + static_cast<int>(n) > WQ_VEHICLE_MAX_WHEELS) return;
    total += static_cast<int>(n);
  }
  vehicle->wheelCount = total;

  vehicle->chassis = desc.chassis;
  wqBody_SetSleepingAllowed(desc.chassis, 0);
  // The step adds gravity to the chassis itself, scaled by the tuning. Leaving the body's own
  // gravity on would count it twice.
  wqBody_SetGravityScale(desc.chassis, 0.0f);

  const wqAABB bounds = wqBody_GetLocalAABB(desc.chassis);
  const float upMin = wqVec_Dot3(bounds.min, desc.upAxis);
  const float upMax = wqVec_Dot3(bounds.max, desc.upAxis);
  const float g = wqVec_Length3(wqWorld_GetGravity(vehicle->world) * tuning.gravityScale);
  const float m = wqBody_GetMass(desc.chassis);
  const wqVector lateral = wqVehicle_Lateral(vehicle);

  // Index 0 is the lateral extent and index 1 the forward extent. The inverted start values make
  // the first attachment set both ends.
  float lo[2] = {WQ_FLT_MAX, WQ_FLT_MAX}, hi[2] = {-WQ_FLT_MAX, -WQ_FLT_MAX};
  float weightSum = 0.0f;
  int index = 0;
  for (uint32_t a = 0; a < desc.axleCount; a++) {
    const wqVehicleAxleDesc& axleDesc = desc.axles[a];
    wqVehicleAxle& axle = vehicle->axles[a];
    axle.firstWheel = index;
    axle.wheelCount = static_cast<int32_t>(axleDesc.wheelCount);
    axle.antiRollImpulse = 0.0f;
    for (uint32_t i = 0; i < axleDesc.wheelCount; i++, index++) {
      const wqVehicleWheelDesc& d = axleDesc.wheels[i];
      wqVehicleWheel& wheel = vehicle->wheels[index];
      wheel.attachment = d.attachment;
      wheel.radius = d.radius;
      // Holds the raw weight for now; it becomes a fraction of the sum once all wheels are read.
      wheel.driveShare = d.driveWeight;
      wheel.driveSide = d.driveSide;
      wheel.bumpTravel = d.bumpTravel;
      wheel.droopTravel = d.droopTravel;
      wheel.springStiffness = d.springStiffness;
      wheel.springDamping = d.springDamping;
      wheel.longFriction = d.longFriction;
      wheel.latFriction = d.latFriction;
      wheel.invertedSteering = d.invertedSteering;
      wheel.steers = d.steers;
      wheel.inverseRadius = d.radius > 0.0f ? 1.0f / d.radius : 0.0f;
      // Without a spring there is no sag; an infinite one would make the ray infinitely long.
      wheel.staticSag = d.springStiffness > 0.0f ? m * g / d.springStiffness / static_cast<float>(total) : 0.0f;
      // 1 / (5 r^2) would be infinite for a zero radius and turn the spin into NaN.
      wheel.inverseSpinInertia = d.radius > 0.0f ? 1.0f / (5.0f * d.radius * d.radius) : 0.0f;
      wheel.rayStart = wqVec_Zero();
      wheel.contactPoint = wqVec_Zero();
      wheel.steeringAngle = wheel.rotationAngle = wheel.spin = 0.0f;
      wheel.suspensionImpulse = wheel.latImpulse = wheel.gripRatio = wheel.longImpulse = 0.0f;
      wheel.suspensionSpeed = 0.0f;
      wheel.inContact = 0;
      // The sag is the length at which the spring is free, so the wheel starts with no spring
      // force.
      wheel.extension = wheel.staticSag;
      weightSum += d.driveWeight;
      const float along[2] = {wqVec_Dot3(d.attachment, lateral), wqVec_Dot3(d.attachment, desc.forwardAxis)};
      for (int k = 0; k < 2; k++) {
        lo[k] = std::min(lo[k], along[k]);
        hi[k] = std::max(hi[k], along[k]);
      }
    }
  }
  // The components are lateral, up and forward in that order, not the body's own x, y and z. The
  // height comes from the chassis bounds, the other two from the wheel attachments.
  vehicle->boxCentre = wqVec((hi[0] + lo[0]) * 0.5f, (upMax + upMin) * 0.5f, (hi[1] + lo[1]) * 0.5f);
  vehicle->boxHalfExtents = wqVec((hi[0] - lo[0]) * 0.5f, (upMax - upMin) * 0.5f, (hi[1] - lo[1]) * 0.5f);
  for (int i = 0; i < total; i++) {
    // Weights 1, 1, 3 and 3 become 0.125, 0.125, 0.375 and 0.375. If the sum is not positive no
    // wheel is driven.
    vehicle->wheels[i].driveShare = weightSum > 0.0f ? vehicle->wheels[i].driveShare / weightSum : 0.0f;
  }
  // The description may itself carry an invalid chassis handle; the tuning is then kept as for any
  // other refusal.
  if (wqBodyHandle_Equal(vehicle->chassis, wqHandle_Invalid<wqBodyHandle>()) || total == 0) return;
  vehicle->tuning = tuning;
}

void wqVehicle_Step(wqVehicle* vehicle, float dt) {
  if (wqBodyHandle_Equal(vehicle->chassis, wqHandle_Invalid<wqBodyHandle>())) return;
  const wqVehicleTuning& t = vehicle->tuning;
  const int n = vehicle->wheelCount;
  if (n <= 0) return;
  vehicle->lastStepTime = dt;
  const bool boost = vehicle->boost != 0;
  const float topSpeed = boost ? t.boostTopSpeed : t.topSpeed;
  int grounded = 0;
  // The rays for this step are not cast yet, so this counts the contacts of the previous step.
  for (int i = 0; i < n; i++) grounded += vehicle->wheels[i].inContact ? 1 : 0;
  const float groundFraction = static_cast<float>(grounded) / static_cast<float>(n);

  const wqBodyHandle body = vehicle->chassis;
  const wqVector p = wqBody_GetPosition(body);
  const wqQuat q = wqBody_GetRotation(body);
  const wqVector up = wqQuat_Rotate(q, vehicle->upAxis);
  const wqVector fwd = wqQuat_Rotate(q, vehicle->forwardAxis);
  const wqVector gravity = wqWorld_GetGravity(vehicle->world) * t.gravityScale;
  const float G = wqVec_Length3(gravity);
  const float m = wqBody_GetMass(body);
  wqVehicleChassis c;
  c.centre = wqBody_GetWorldCenter(body);
  c.inverseMass = wqBody_GetInverseMass(body);
  c.inverseInertia = wqWorldInverseInertia(wqQuat_ToMat33(q), wqBody_GetInverseInertia(body));
  // Gravity goes in before the solve so that the suspension rows can cancel it within the same
  // step.
  c.v = wqBody_GetLinearVelocity(body) + dt * gravity;
  c.w = wqBody_GetAngularVelocity(body);

  // Drag and downforce.
  const float drag = wqVec_Length3(c.v) * (boost ? vehicle->boostDragPerSpeed : vehicle->dragPerSpeed) +
                     groundFraction * (boost ? vehicle->boostDragPerGroundFraction : vehicle->dragPerGroundFraction);
  const float sf = wqVec_Dot3(c.v, fwd);
  const float speed = std::fabs(sf);
  const float down = topSpeed > 0.0f ? std::max(0.0f, sf / topSpeed) : 0.0f;
  // The drag factor already contains the speed, so that part of the drag grows with its square.
  // Downforce grows with forward speed and is 0 in reverse; with a factor of 1 it equals the
  // scaled weight at top speed.
  c.v = c.v + (dt * c.inverseMass) * (-drag * c.v - (down * t.downforce * m * G) * up);
  const float sf2 = wqVec_Dot3(c.v, fwd);

  // Drive force and brake force per wheel.
  const float w0 = m * G / static_cast<float>(n);
  float F = 0.0f, B = 0.0f;
  // Boost takes precedence over both pedals and drives at full curve force. Next comes throttle,
  // then reverse, and with no input the coast brake applies.
  if (boost) {
    F = wqVehicle_TractionCurve(speed, topSpeed, vehicle->boostForce, t.driveKnee);
  } else if (vehicle->throttle > 0.0f) {
    if (sf2 < -WQ_VEHICLE_BRAKE_SPEED) {
      // Coast braking is the lower bound, so a light pedal never slows less than no pedal. With
      // the defaults, throttle 0.5 asks for 0.4 * w0 and gets 0.5 * w0, while full throttle gets
      // 0.8 * w0.
      B = std::max(vehicle->throttle * t.reverseInputBrake * w0, t.coastBrake * w0);
    } else {
      F = vehicle->throttle * wqVehicle_TractionCurve(speed, topSpeed, vehicle->driveForce, t.driveKnee);
    }
  } else if (vehicle->reverse > 0.0f) {
    if (sf2 >= WQ_VEHICLE_BRAKE_SPEED) {
      B = std::max(vehicle->reverse * t.reverseInputBrake * w0, t.coastBrake * w0);
    } else {
      F = -vehicle->reverse * wqVehicle_TractionCurve(speed, topSpeed, vehicle->driveForce, t.driveKnee);
    }
  } else {
    B = t.coastBrake * w0;
  }
  const bool handbrake = vehicle->handbrake != 0;
  // Replaces the brake force chosen above instead of adding to it; the drive force is left as it
  // was.
  if (handbrake) B = t.handbrakeBrake * w0;
  const float tv = t.torqueVectoring * vehicle->steer;
  // Indexed by the wheel's drive side. With tv at 0.2 the left gets 0.8 F and the right 1.2 F, so
  // two wheels with equal shares still deliver the same total.
  const float sideForce[3] = {(1.0f - tv) * F, (1.0f + tv) * F, F};
  // Standing still is handled apart so that a top speed of 0 cannot give 0 / 0.
  const float s = speed > 0.0f ? std::clamp(speed / topSpeed, 0.0f, 1.0f) : 0.0f;

  // Rows of every wheel, warm-started.
  float driveImpulse[WQ_VEHICLE_MAX_WHEELS] = {};
  for (int i = 0; i < n; i++) {
    wqVehicleWheel& wheel = vehicle->wheels[i];
    if (wheel.steers) {
      // Blends linearly between the two angles. At half of top speed with the defaults this is 0.5
      // * 0.4 + 0.5 * 0.05 = 0.225, times the steering input.
      const float angle = ((1.0f - s) * t.steerAngleAtRest + s * t.steerAngleAtTopSpeed) * vehicle->steer;
      wheel.steeringAngle = wheel.invertedSteering ? -angle : angle;
    }
    if (handbrake && !wheel.steers) {
      wheel.spin = 0.0f;
    } else {
      // Matters for wheels in the air; a wheel with contact has its spin replaced from the ground
      // speed at the end of the step.
      wheel.spin += dt * wheel.inverseSpinInertia * F * wheel.driveShare * wheel.inverseRadius;
    }
    wheel.antiRollImpulse = 0.0f;
    wheel.inContact = 0;

    // The ray starts a bump travel above the attachment and reaches the hang below it. With bump
    // 4, droop 10 and sag 8, the hang is max(10, 12) = 12 and the length 16.
    const float hang = std::max(wheel.droopTravel, WQ_VEHICLE_MIN_HANG * wheel.staticSag);
    const float length = hang + wheel.bumpTravel;
    wheel.rayStart = wqVec_Xyz(p + wqQuat_Rotate(q, wheel.attachment) + wheel.bumpTravel * up);
    wheel.rayEnd = wheel.rayStart - length * up;
    wqWorldRayCastInput ray = {wheel.rayStart, wheel.rayEnd,
                               {vehicle->rayFilter[0], vehicle->rayFilter[1], vehicle->rayFilter[2]}, 0xFFFFFFFFu};
    wqWorldRayCastOutput hit = {};
    const bool hitSomething = wqWorld_RayCast(vehicle->world, body, ray, &hit) != 0;
    const wqFixtureHandle fixture = {hit.fixtureIndex, hit.fixtureGeneration, hit.worldIndex};
    // A hit on a fixture no body owns counts as a miss: keeping the last step's ground would
    // let its stale spring row act again.
    if (!hitSomething || wqFixture_GetKind(fixture) != WQ_OWNER_BODY) {
      // Clearing the impulses makes a landing wheel start its rows from 0 instead of replaying the
      // push it had before take-off.
      wheel.suspensionImpulse = wheel.gripRatio = wheel.longImpulse = wheel.latImpulse = 0.0f;
      wheel.suspensionSpeed = 0.0f;
      wheel.extension = wheel.staticSag;
      wheel.groundBody = wqHandle_Invalid<wqBodyHandle>();
      const float limit = dt * B * wheel.inverseRadius;
      wheel.spin += std::clamp(-wheel.spin * wheel.inverseSpinInertia, -limit, limit);
      continue;
    }
    wheel.groundBody = wqFixture_GetBody(fixture);
    wheel.inContact = 1;
    wheel.groundFixture = wqHandle_ToU64(fixture);
    wheel.groundPart = static_cast<uint32_t>(hit.triangleIndex);
    wheel.rayEnd = hit.point;
    // Measured downwards from the attachment, negative when the spring is pushed above it. With
    // length 16 and bump 4, a hit at 0.25 gives 0 and one at 0.75 gives 8.
    const float e = hit.fraction * length - wheel.bumpTravel;
    wheel.extension = e;
    // Beyond the sag the point stays at sag depth, so the lever arms stop growing while the wheel
    // drops further.
    wheel.contactPoint = wheel.rayStart - (std::min(e, wheel.staticSag) + wheel.bumpTravel) * up;

    wheel.groundInverseMass = wqBody_GetInverseMass(wheel.groundBody);
    wheel.groundInverseInertia = wqWorldInverseInertia(wqQuat_ToMat33(wqBody_GetRotation(wheel.groundBody)),
                                                       wqBody_GetInverseInertia(wheel.groundBody));
    const wqVector groundCentre = wqBody_GetWorldCenter(wheel.groundBody);

    const float ca = std::cos(wheel.steeringAngle), sa = std::sin(wheel.steeringAngle);
    const wqVector localHeading = vehicle->forwardAxis * ca + wqVehicle_Lateral(vehicle) * sa;
    wheel.heading = wqQuat_Rotate(q, localHeading);
    // The suspension acts along the chassis' up axis, not the normal of the surface that was hit.
    wheel.normal = up;
    wheel.side = wqVec_Cross(wheel.normal, wheel.heading);
    wheel.chassisArm = wheel.contactPoint - c.centre;
    wheel.groundArm = wheel.contactPoint - groundCentre;

    const float mass = c.inverseMass + wheel.groundInverseMass;
    // Zero at the free length and negative under compression. A level car at rest with evenly
    // shared weight settles near x = -staticSag, which puts the contact at the attachment height.
    const float x = e - wheel.staticSag;
    const float h = dt * (dt * wheel.springStiffness + wheel.springDamping);
    // Softness and bias express the spring and damper as an implicit velocity row, which stays
    // stable with stiff springs. If both constants are 0, softness and bias are 0 as well and the
    // row acts as a rigid stop.
    wheel.suspensionSoftness = h != 0.0f ? 1.0f / h : 0.0f;
    wheel.suspensionBias = dt * x * wheel.springStiffness * wheel.suspensionSoftness;
    wheel.suspensionEffectiveMass =
        wqVehicle_Recip(mass + wqVehicle_AngularMass(wheel.chassisArm, wheel.normal, c.inverseInertia) +
                        wqVehicle_AngularMass(wheel.groundArm, wheel.normal, wheel.groundInverseInertia) +
                        wheel.suspensionSoftness);
    wheel.longEffectiveMass =
        wqVehicle_Recip(mass + wqVehicle_AngularMass(wheel.chassisArm, wheel.heading, c.inverseInertia) +
                        wqVehicle_AngularMass(wheel.groundArm, wheel.heading, wheel.groundInverseInertia));
    const int sideIndex = wheel.driveSide == 0 ? 0 : wheel.driveSide == 1 ? 1 : 2;
    // Starts from this step's drive alone, not from last step's value as the suspension and
    // lateral impulses do. Otherwise old drive and braking would pile up over the steps.
    wheel.longImpulse = dt * wheel.driveShare * sideForce[sideIndex];
    driveImpulse[i] = wheel.longImpulse;
    wheel.latEffectiveMass =
        wqVehicle_Recip(mass + wqVehicle_AngularMass(wheel.chassisArm, wheel.side, c.inverseInertia) +
                        wqVehicle_AngularMass(wheel.groundArm, wheel.side, wheel.groundInverseInertia));

    // Last step's impulses are applied along this step's directions. They must really be applied
    // here, because the solver below only adds differences to them.
    const wqVector P = wheel.suspensionImpulse * wheel.normal + wheel.longImpulse * wheel.heading +
                       wheel.latImpulse * wheel.side;
    wqVehicle_PushGround(wheel, P);
    wqVehicle_PushChassis(&c, wheel.chassisArm, P);
  }

  // Anti-roll rows of two-wheel axles.
  const bool antiRoll = t.antiRollFrequency != 0.0f;
  for (int a = 0; a < vehicle->axleCount; a++) {
    wqVehicleAxle& axle = vehicle->axles[a];
    if (axle.wheelCount != 2 || !antiRoll) {
      // Also drops the stored impulse, so turning the rows on later does not begin with an old
      // push.
      axle.antiRollEffectiveMass = axle.antiRollSoftness = axle.antiRollBias = axle.antiRollImpulse = 0.0f;
      continue;
    }
    float K = 0.0f, C = 0.0f;
    for (int k = 0; k < 2; k++) {
      const wqVehicleWheel& wheel = vehicle->wheels[axle.firstWheel + k];
      if (!wqVehicle_HasGround(wheel)) continue;
      K += wheel.groundInverseMass + c.inverseMass +
           wqVehicle_AngularMass(wheel.chassisArm, wheel.normal, c.inverseInertia) +
           wqVehicle_AngularMass(wheel.groundArm, wheel.normal, wheel.groundInverseInertia);
      const float sign = k == 0 ? 1.0f : -1.0f;
      // Adds up to the second wheel's extension minus the first's. If the first is compressed by 2
      // and the second extended by 1, C is 3, and the row lifts the chassis at the first wheel and
      // pulls it down at the second.
      C += (k == 0 ? -1.0f : 1.0f) * (wheel.extension - wheel.staticSag);
      const wqVector impulse = (sign * axle.antiRollImpulse) * wheel.normal;
      wqVehicle_PushGround(wheel, -impulse);
      wqVehicle_PushChassis(&c, wheel.chassisArm, -impulse);
    }
    const float meff = wqVehicle_Recip(K);
    const float omega = WQ_VEHICLE_TWO_PI * t.antiRollFrequency;
    // Stiffness and damping are scaled by the effective mass, so a given frequency and damping
    // ratio feel alike on light and heavy vehicles.
    const float k = meff * omega * omega;
    const float h = dt * (2.0f * meff * t.antiRollDampingRatio * omega + dt * k);
    axle.antiRollSoftness = h > 0.0f ? 1.0f / h : 0.0f;
    axle.antiRollBias = dt * C * k * axle.antiRollSoftness;
    axle.antiRollEffectiveMass = wqVehicle_Recip(K + axle.antiRollSoftness);
  }

  // Sequential impulses.
  const float weightImpulse = dt * w0;
  for (int iteration = 0; iteration < WQ_VEHICLE_ITERATIONS; iteration++) {
    // The anti-roll rows go first and each wheel's suspension row last, so the support of the
    // chassis is corrected after the other rows have disturbed it.
    for (int a = 0; a < vehicle->axleCount; a++) {
      wqVehicleAxle& axle = vehicle->axles[a];
      if (axle.wheelCount != 2 || !antiRoll) continue;
      wqVehicleWheel* pair[2] = {&vehicle->wheels[axle.firstWheel], &vehicle->wheels[axle.firstWheel + 1]};
      float cdot = 0.0f;
      for (int k = 0; k < 2; k++) {
        if (!wqVehicle_HasGround(*pair[k])) continue;
        const float vn = wqVec_Dot3(wqVehicle_RelativeVelocity(c, *pair[k]), pair[k]->normal);
        cdot += k == 0 ? -vn : vn;
      }
      // This is only the change for this iteration. The term with the accumulated impulse makes
      // the row give way like a spring instead of holding the difference at 0.
      const float lambda = -(cdot + axle.antiRollBias + axle.antiRollImpulse * axle.antiRollSoftness) *
                           axle.antiRollEffectiveMass;
      axle.antiRollImpulse += lambda;
      for (int k = 0; k < 2; k++) {
        if (!wqVehicle_HasGround(*pair[k])) continue;
        const float sign = k == 0 ? 1.0f : -1.0f;
        const wqVector impulse = (sign * lambda) * pair[k]->normal;
        wqVehicle_PushGround(*pair[k], -impulse);
        wqVehicle_PushChassis(&c, pair[k]->chassisArm, -impulse);
      }
      // Stored with the sign the chassis feels, so the friction load below rises on the wheel the
      // bar supports and falls on the other.
      pair[0]->antiRollImpulse = -axle.antiRollImpulse;
      pair[1]->antiRollImpulse = axle.antiRollImpulse;
    }
    for (int i = 0; i < n; i++) {
      wqVehicleWheel& wheel = vehicle->wheels[i];
      if (!wqVehicle_HasGround(wheel)) continue;
      float muL = wheel.longFriction, muS = wheel.latFriction;
      if (handbrake) {
        muL *= wheel.steers ? t.handbrakeLongGripSteering : t.handbrakeLongGripOther;
        muS *= wheel.steers ? t.handbrakeLatGripSteering : t.handbrakeLatGripOther;
      }
      // Both coefficients must be positive because the grip ratio divides by them.
      if (wheel.inContact && muL > 0.0f && muS > 0.0f) {
        const wqVector dv = wqVehicle_RelativeVelocity(c, wheel);
        // Without braking the row keeps the drive impulse and ignores the slip speed, so a
        // coasting wheel rolls freely; only the load limit below can reduce it.
        float lambdaL = wheel.longImpulse;
        if (B > 0.0f) {
          // The brake's part of the row is clamped as a whole: clamping each iteration's change
          // would let eight iterations brake eight times as hard.
          const float drive = driveImpulse[i];
          const float braked = lambdaL - drive - wqVec_Dot3(dv, wheel.heading) * wheel.longEffectiveMass;
          lambdaL = drive + std::clamp(braked, -dt * B, dt * B);
        }
        float lambdaS = wheel.latImpulse - wqVec_Dot3(dv, wheel.side) * wheel.latEffectiveMass;
        // The load comes from the latest suspension impulse, so grip follows weight transfer
        // during the iterations. With a weight impulse of 20, a suspension of 15 and an anti-roll
        // of -14, the sum of 1 is raised to 2.
        const float load = t.constantFrictionLoad
                               ? weightImpulse
                               : std::max(WQ_VEHICLE_MIN_LOAD * weightImpulse,
                                          wheel.suspensionImpulse + wheel.antiRollImpulse);
        const float rl = lambdaL / muL, rs = lambdaS / muS;
        const float demand = rl * rl + rs * rs;
        // Reported only; the limits are the two separate clamps below. With a load of 10 and
        // scaled demands of 12 and 16, the combined demand is 20 and the ratio 0.5.
        wheel.gripRatio = demand > load * load ? load / std::sqrt(demand) : 1.0f;
        lambdaL = std::clamp(lambdaL, -load * muL, load * muL);
        lambdaS = std::clamp(lambdaS, -load * muS, load * muS);
        const wqVector P =
            (lambdaL - wheel.longImpulse) * wheel.heading + (lambdaS - wheel.latImpulse) * wheel.side;
        wqVehicle_PushGround(wheel, P);
        wqVehicle_PushChassis(&c, wheel.chassisArm, P);
        wheel.longImpulse = lambdaL;
        wheel.latImpulse = lambdaS;
      }
      const float vn = wqVec_Dot3(wqVehicle_RelativeVelocity(c, wheel), wheel.normal);
      // Taken before this iteration's impulse, so the value left after the loop is the one the
      // last correction started from.
      wheel.suspensionSpeed = vn;
      const float lambda = -(vn + wheel.suspensionBias + wheel.suspensionImpulse * wheel.suspensionSoftness) *
                           wheel.suspensionEffectiveMass;
      wheel.suspensionImpulse += lambda;
      const wqVector P = lambda * wheel.normal;
      wqVehicle_PushChassis(&c, wheel.chassisArm, P);
      wqVehicle_PushGround(wheel, P);
    }
  }
  // The chassis is written once, after all iterations. The ground bodies already hold their final
  // velocities.
  wqBody_SetLinearVelocity(body, c.v);
  wqBody_SetAngularVelocity(body, c.w);

  // Outputs.
  vehicle->appliedThrottle = boost ? 1.0f : vehicle->throttle;
  for (int i = 0; i < n; i++) {
    wqVehicleWheel& wheel = vehicle->wheels[i];
    if (handbrake && !wheel.steers) {
      wheel.spin = 0.0f;
    } else if (wheel.inContact) {
      const wqVector vb = wqBody_GetVelocityAtPoint(wheel.groundBody, wheel.contactPoint);
      const wqVector va = c.v + wqVec_Cross(c.w, wheel.chassisArm);
      // Sets the spin of a wheel rolling without slip, using the chassis' forward axis even for a
      // steered wheel.
      wheel.spin = wqVec_Dot3(va - vb, fwd) * wheel.inverseRadius;
    }
    wheel.rotationAngle += dt * wheel.spin;
    // A running blend that halves the old value at each wheel. With four wheels, the last counts
    // 1/2, the others 1/4, 1/8 and 1/16, and the previous step's mean 1/16.
    vehicle->meanWheelSpin = (wheel.spin + vehicle->meanWheelSpin) * 0.5f;
    vehicle->meanSuspensionSpeed = (wheel.suspensionSpeed + vehicle->meanSuspensionSpeed) * 0.5f;
    // fmod keeps the sign, so a wheel turning backwards holds an angle between -2 pi and 0.
    wheel.rotationAngle = std::fmod(wheel.rotationAngle, WQ_VEHICLE_TWO_PI);
  }
}
