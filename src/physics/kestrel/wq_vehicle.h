#pragma once
// Ray-cast vehicles: one dynamic chassis body of a world and up to three axles of one or two
// wheels. Each wheel is a ray along the chassis' up axis with a soft spring-damper, two tyre
// friction rows, drive, brake and steering; a two-wheel axle may carry an anti-roll row. The
// step solves these rows itself by sequential impulses before the world is stepped; the
// world's own solver never sees the wheels. Lengths are the game's units, times seconds.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_math.h"

constexpr int WQ_VEHICLE_MAX_AXLES = 3;
constexpr int WQ_VEHICLE_MAX_WHEELS = 6;
constexpr int WQ_VEHICLE_ITERATIONS = 8;
// Least hang of a wheel as a multiple of its static sag.
constexpr float WQ_VEHICLE_MIN_HANG = 1.5f;
// Speed above which an input against the motion brakes instead of driving.
constexpr float WQ_VEHICLE_BRAKE_SPEED = 110.23622f;
// Least tyre load as a fraction of the weight impulse of one wheel.
constexpr float WQ_VEHICLE_MIN_LOAD = 0.1f;
// How far beyond the top speed the traction falls to 0, as a multiple of the fall-off.
constexpr float WQ_VEHICLE_TRACTION_REACH = 1.25f;
// Largest |up . forward| the set-up accepts.
constexpr float WQ_VEHICLE_AXIS_TOLERANCE = 1.1920929e-05f;

inline bool wqBodyHandle_Equal(const wqBodyHandle& a, const wqBodyHandle& b) { return wqHandle_Equal(a, b); }
inline bool wqBodyHandle_NotEqual(const wqBodyHandle& a, const wqBodyHandle& b) {
  return wqHandle_NotEqual(a, b);
}

struct wqVehicleTuning {
  float steerAngleAtTopSpeed;
  float steerAngleAtRest;
  float antiRollDampingRatio;
  float spare1;
  float spare2;
  float topSpeed;
  float boostTopSpeed;
  float handbrakeLongGripSteering;
  float handbrakeLatGripSteering;
  float handbrakeLongGripOther;
  float handbrakeLatGripOther;
  float handbrakeBrake;
  float driveKnee;
  float spare3;
  float spare4;
  float reverseInputBrake;
  float coastBrake;
  float torqueVectoring;
  float downforce;
  float antiRollFrequency;
  float gravityScale;
  uint8_t constantFrictionLoad;
};
static_assert(sizeof(wqVehicleTuning) == 88);

struct wqVehicleAxle {
  int32_t firstWheel;
  int32_t wheelCount;
  float antiRollEffectiveMass;
  float antiRollSoftness;
  float antiRollBias;
  float antiRollImpulse;
};
static_assert(sizeof(wqVehicleAxle) == 24);

struct alignas(16) wqVehicleWheel {
  wqVector attachment;
  float radius;
  float inverseRadius;
  float driveShare;
  float staticSag;
  float inverseSpinInertia;
  float bumpTravel;
  float droopTravel;
  float springStiffness;
  float springDamping;
  float longFriction;
  float latFriction;
  uint8_t steers;
  uint8_t invertedSteering;
  wqVector rayEnd;
  wqVector rayStart;
  wqVector contactPoint;
  wqBodyHandle groundBody;
  uint64_t groundFixture;
  uint32_t groundPart;
  float groundInverseMass;
  wqMat33 groundInverseInertia;
  wqVector groundArm;
  wqVector chassisArm;
  wqVector normal;
  wqVector heading;
  wqVector side;
  float antiRollImpulse;
  float suspensionImpulse;
  float suspensionEffectiveMass;
  float suspensionSoftness;
  float suspensionBias;
  float suspensionSpeed;
  float gripRatio;
  float longImpulse;
  float longEffectiveMass;
  float latImpulse;
  float latEffectiveMass;
  float steeringAngle;
  float rotationAngle;
  float spin;
  float extension;
  int32_t driveSide;  // 0 left, 1 right, else centre
  uint8_t inContact;
};
static_assert(sizeof(wqVehicleWheel) == 352 && offsetof(wqVehicleWheel, rayEnd) == 64 &&
              offsetof(wqVehicleWheel, groundInverseInertia) == 144 && offsetof(wqVehicleWheel, antiRollImpulse) == 272);

struct alignas(16) wqVehicle {
  float throttle;
  float reverse;
  float steer;
  uint8_t handbrake;
  uint8_t boost;
  uint16_t world;
  uint32_t rayFilter[3];
  wqVector upAxis;
  wqVector forwardAxis;
  wqBodyHandle chassis;
  wqVector boxCentre;
  wqVector boxHalfExtents;
  wqVehicleTuning tuning;
  float driveForce;
  float boostForce;
  float dragPerGroundFraction;
  float boostDragPerGroundFraction;
  float dragPerSpeed;
  float boostDragPerSpeed;
  float meanWheelSpin;
  float meanSuspensionSpeed;
  float appliedThrottle;
  float lastStepTime;
  wqVehicleAxle axles[WQ_VEHICLE_MAX_AXLES];
  int32_t axleCount;
  wqVehicleWheel wheels[WQ_VEHICLE_MAX_WHEELS];
  int32_t wheelCount;
};
static_assert(sizeof(wqVehicle) == 2448 && offsetof(wqVehicle, upAxis) == 32 && offsetof(wqVehicle, chassis) == 64 &&
              offsetof(wqVehicle, tuning) == 112 && offsetof(wqVehicle, axles) == 240 &&
              offsetof(wqVehicle, wheels) == 320 && offsetof(wqVehicle, wheelCount) == 2432);

struct wqVehicleWheelDesc {
  wqVector attachment;
  float radius;
  float driveWeight;
  int32_t driveSide;
  float bumpTravel;
  float droopTravel;
  float springStiffness;
  float springDamping;
  float longFriction;
  float latFriction;
  uint8_t invertedSteering;
  uint8_t steers;
};

struct wqVehicleAxleDesc {
  wqVehicleWheelDesc wheels[2];
  uint32_t wheelCount;
};

struct wqVehicleDesc {
  wqVector upAxis;
  wqVector forwardAxis;
  wqBodyHandle chassis;
  uint32_t rayFilter[3];
  const wqVehicleAxleDesc* axles;
  uint32_t axleCount;
};

// The tuning a vehicle starts with.
wqVehicleTuning wqVehicleTuning_Defaults();
void wqVehicle_Construct(wqVehicle* vehicle);
// A refused description leaves the chassis invalid (the step then does nothing) and the tuning
// as it was.
void wqVehicle_Init(wqVehicle* vehicle, const wqVehicleDesc& desc, const wqVehicleTuning& tuning);
// Changes the chassis' and the ground bodies' velocities for one world step of dt.
void wqVehicle_Step(wqVehicle* vehicle, float dt);
// The drive force at speed x: peak up to xMax * knee, then a parabola down to 0 at a quarter
// of the fall-off beyond xMax.
float wqVehicle_TractionCurve(float x, float xMax, float peak, float knee);
