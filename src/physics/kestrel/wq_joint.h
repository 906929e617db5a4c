#pragma once
// Joints: a generic record in the world's joint pool, threaded into both bodies' joint lists by
// two edges, and a typed record in its kind's pool holding the kind's parameters and solver
// state. Once per step the island solve initialises every joint of the island (geometry,
// effective masses, limit states, motor targets, warm start), runs the kinds' velocity steps in
// each velocity iteration and their position steps after integration.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_math.h"
#include "physics/kestrel/wq_solver.h"

struct wqWorld;
struct wqBody;

enum wqJointType : uint32_t {
  WQ_JOINT_DISTANCE = 1,
  WQ_JOINT_MOUSE = 2,
  WQ_JOINT_PLANE = 3,
  WQ_JOINT_REVOLUTE = 4,
  WQ_JOINT_SHOULDER = 5,
  WQ_JOINT_SPHERICAL = 6,
  WQ_JOINT_WELD = 7,
};

// Motor modes of the plane, revolute and shoulder kinds.
enum wqMotorMode : int32_t {
  WQ_MOTOR_OFF = 0,
  WQ_MOTOR_SERVO = 1,  // towards the target translation, angle or orientation
  WQ_MOTOR_DRIVE = 2,  // at the base speed or the target angular velocity
};

// Limit states; the field doubles as the limit switch (0 off).
enum wqLimitState : int32_t {
  WQ_LIMIT_OFF = 0,
  WQ_LIMIT_INACTIVE = 1,
  WQ_LIMIT_LOWER = 2,
  WQ_LIMIT_UPPER = 3,
  WQ_LIMIT_EQUAL = 4,
};

// An edge id is joint index x 2 + side (0 for A, 1 for B); -1 ends a list.
struct wqJointEdge {
  int32_t body;
  int32_t next;
  int32_t prev;
};

struct alignas(16) wqJoint {
  wqMat33 invInertiaA;  // body frame, refreshed at every step
  wqMat33 invInertiaB;
  float invMassA;
  float invMassB;
  uint32_t islandStamp;
  uint32_t type;
  int32_t kindIndex;
  uint32_t index;  // the pool link word
  wqJointEdge edgeA;
  wqJointEdge edgeB;
  int32_t solverIndexA;
  int32_t solverIndexB;
  uint16_t generation;
  uint8_t collideConnected;
};

// Kind parameters of the creation description. Frames are local quaternions whose z axis is the
// joint's axis where the kind has one.
struct wqDistanceJointDef {
  wqVector localAnchorA;
  wqVector localAnchorB;
  float length;
};

struct wqMouseJointDef {
  wqVector target;  // world point
  wqVector localAnchorB;
  float maxForce;
  float frequencyHz;
  float dampingRatio;
};

struct wqPlaneJointDef {
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  float lowerTranslation;
  float upperTranslation;
  uint8_t enableLimit;
  int32_t motorMode;
  float maxMotorForce;
};

struct wqRevoluteJointDef {
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  float lowerAngle;  // radians
  float upperAngle;
  float maxMotorTorque;
  int32_t motorMode;
  uint8_t enableLimit;
};

struct wqShoulderJointDef {
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  float lowerTwist;  // radians
  float upperTwist;
  float coneAngle;
  float maxMotorTorque;
  int32_t motorMode;
  uint8_t enableTwistLimit;
};

struct wqSphericalJointDef {
  wqVector localAnchorA;
  wqVector localAnchorB;
  float maxFrictionTorque;
};

struct wqWeldJointDef {
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  float angularFrequencyHz;
  float linearFrequencyHz;
  float angularDampingRatio;
  float linearDampingRatio;
};

// Built by the caller, read once at creation.
struct wqJointDef {
  uint32_t type;  // a wqJointType
  wqBodyHandle bodyA;
  wqBodyHandle bodyB;
  uint8_t collideConnected;  // non-zero lets the two bodies keep colliding
  union {
    wqDistanceJointDef distance;
    wqMouseJointDef mouse;
    wqPlaneJointDef plane;
    wqRevoluteJointDef revolute;
    wqShoulderJointDef shoulder;
    wqSphericalJointDef spherical;
    wqWeldJointDef weld;
  };
};

// Typed records: the pool link word first; a slot keeps its old contents until Init.

struct alignas(16) wqDistanceJoint {
  uint32_t index;
  wqVector localAnchorA;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqVector u;  // anchor A to anchor B, unit; zero while the anchors nearly coincide
  wqVector rAxU;
  wqVector rBxU;
  wqVector iAxU;
  wqVector iBxU;
  wqVector impulse;  // all lanes
  wqVector length;
  wqVector mass;
};

struct alignas(16) wqMouseJoint {
  uint32_t index;
  wqVector localAnchorB;
  wqVector target;
  wqVector impulse;
  wqMat33 crossB;   // crossB w = w x rB
  wqMat33 iCrossB;  // iCrossB P = IB (rB x P), the angular velocity change of an impulse
  wqMat33 mass;
  wqVector bias;
  float gamma;  // softness; 0 for a rigid constraint
  float maxForce;
  float frequencyHz;
  float dampingRatio;
};

struct alignas(16) wqPlaneJoint {
  uint32_t index;
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqVector frameX;  // world axes of frame A; axis is the slide direction
  wqVector frameY;
  wqVector axis;
  wqVector s1A, s1B, s2A, s2B;
  float perpMass[3];  // k22 / det, -k12 / det, k11 / det
  float perpImpulse[2];
  wqMat33 angularMass;
  wqVector angularImpulse;
  int32_t motorMode;
  float motorSpeedBase;  // 0; no operation changes it
  float maxMotorForce;
  float axialMass;
  float motorSpeed;
  float targetTranslation;
  wqVector a1, a2;
  float motorImpulse;
  int32_t limitState;
  float lowerTranslation;
  float upperTranslation;
  float limitImpulse;
};

struct alignas(16) wqRevoluteJoint {
  uint32_t index;
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqMat33 pointMass;
  wqVector axis;  // world, frame A's z
  wqVector iAxisA;
  wqVector iAxisB;
  wqMat33 crossA, crossB;  // crossA v = rA x v
  wqMat33 iCrossA, iCrossB;  // iCrossA P = IA (rA x P)
  wqMat33 hingeJ;  // the two hinge rows' angular parts, the third zero
  wqMat33 hingeMass;
  float motorMass;
  wqVector hingeImpulse;
  wqVector pointImpulse;
  float motorImpulse;
  float limitImpulse;
  float motorSpeed;
  int32_t motorMode;
  float maxMotorTorque;
  float motorSpeedBase;  // both 0; no operation changes them
  float targetAngle;
  int32_t limitState;
  float lowerAngle;
  float upperAngle;
};

struct alignas(16) wqShoulderJoint {
  uint32_t index;
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqVector pointImpulse;
  wqVector motorImpulse;
  float twistImpulse;
  float coneImpulse;
  wqMat33 crossA, crossB;
  wqMat33 iCrossA, iCrossB;
  wqVector twistAxis, iTwistA, iTwistB;
  wqVector swingAxis, iSwingA, iSwingB;
  wqMat33 pointMass;
  wqMat33 motorMass;
  float twistMass;
  float coneMass;
  float maxMotorTorque;
  wqVector targetAngularVelocity;
  wqQuat targetOrientation;  // body B's rotation relative to body A's
  wqVector motorBias;
  float lowerTwist;
  float upperTwist;
  float coneAngle;  // clamped to 10..170 degrees at creation
  int32_t motorMode;
  int32_t twistLimitState;
  int32_t coneState;  // 1 inside the cone, 3 at it
};

struct alignas(16) wqSphericalJoint {
  uint32_t index;
  wqVector localAnchorA;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqMat33 pointMass;
  wqVector pointImpulse;
  wqMat33 crossA, crossB;
  wqMat33 frictionMass;
  wqVector frictionImpulse;
  float maxFrictionTorque;  // 0 or less: no friction
};

struct alignas(16) wqWeldJoint {
  uint32_t index;
  wqQuat localFrameA;
  wqVector localAnchorA;
  wqQuat localFrameB;
  wqVector localAnchorB;
  wqVector localCentreA;
  wqVector localCentreB;
  wqMat33 angularMass;
  wqVector angularImpulse;
  wqMat33 linearMass;
  wqVector linearImpulse;
  wqMat33 crossA, crossB;
  wqVector angularSoftness;  // per axis; 0 when rigid
  wqVector angularBias;
  wqVector linearSoftness;
  wqVector linearBias;
  float angularFrequencyHz;
  float angularDampingRatio;
  float linearFrequencyHz;
  float linearDampingRatio;
};

// The record arrays of the seven kinds, in wqJointType order, as the island solve hands them on.
struct wqJointKindRecords {
  wqDistanceJoint* distance;
  wqMouseJoint* mouse;
  wqPlaneJoint* plane;
  wqRevoluteJoint* revolute;
  wqShoulderJoint* shoulder;
  wqSphericalJoint* spherical;
  wqWeldJoint* weld;
};

inline int32_t wqJointEdge_Joint(int32_t edge) { return edge >> 1; }
inline int32_t wqJointEdge_Side(int32_t edge) { return edge & 1; }

// Public operations. Every refusal is silent: the invalid handle, the zero vector, 0 or nothing.
wqJointHandle wqJoint_Create(uint16_t world, const wqJointDef& def);
void wqJoint_Destroy(wqJointHandle handle);
wqVector wqJoint_GetAnchorA(wqJointHandle handle);
wqVector wqJoint_GetAnchorB(wqJointHandle handle);
wqBodyHandle wqJoint_GetBodyA(wqJointHandle handle);
wqBodyHandle wqJoint_GetBodyB(wqJointHandle handle);
float wqJoint_GetArmLengthA(wqJointHandle handle);
float wqJoint_GetArmLengthB(wqJointHandle handle);
// The setters wake both bodies when they store a value, unless keepAsleep.
void wqJoint_SetMaxMotorTorque(wqJointHandle handle, float value, uint8_t keepAsleep);
void wqJoint_SetMotorMode(wqJointHandle handle, int32_t mode, uint8_t keepAsleep);
void wqJoint_SetTargetTranslation(wqJointHandle handle, float value, uint8_t keepAsleep);
void wqJoint_SetTargetAngularVelocity(wqJointHandle handle, const wqVector& value, uint8_t keepAsleep);
void wqJoint_SetTargetOrientation(wqJointHandle handle, const wqQuat& value, uint8_t keepAsleep);

// Internal.
int32_t wqWorld_CreateJoint(wqWorld* world, const wqJointDef& def);
bool wqJoint_CreateTyped(wqJoint* joint, wqWorld* world, const wqJointDef& def);
void wqWorld_DestroyJoint(wqWorld* world, int32_t index);
void wqJoint_Release(wqJoint* joint, wqWorld* world);
wqVector wqJoint_ComputeAnchorA(const wqJoint* joint, const wqWorld* world);
wqVector wqJoint_ComputeAnchorB(const wqJoint* joint, const wqWorld* world);
float wqJoint_ComputeArmLengthA(const wqJoint* joint, const wqWorld* world);
float wqJoint_ComputeArmLengthB(const wqJoint* joint, const wqWorld* world);

void wqDistanceJoint_Init(wqDistanceJoint* joint, const wqJointDef& def);
void wqMouseJoint_Init(wqMouseJoint* joint, const wqJointDef& def);
void wqPlaneJoint_Init(wqPlaneJoint* joint, const wqJointDef& def);
void wqRevoluteJoint_Init(wqRevoluteJoint* joint, const wqJointDef& def);
void wqShoulderJoint_Init(wqShoulderJoint* joint, const wqJointDef& def);
void wqSphericalJoint_Init(wqSphericalJoint* joint, const wqJointDef& def);
void wqWeldJoint_Init(wqWeldJoint* joint, const wqJointDef& def);

// The island solve's calls, per joint in island order. A type outside 1..7 does nothing.
void wqJoint_InitVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds, wqBody* bodyA,
                                     wqBody* bodyB, wqSolverData* data);
void wqJoint_SolveVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds,
                                      wqSolverData* data);
void wqJoint_SolvePositionConstraints(wqJoint* joint, const wqJointKindRecords* kinds,
                                      wqSolverData* data);

// The kinds' steps.
void wqDistanceJoint_InitVelocityConstraints(wqDistanceJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data);
void wqDistanceJoint_SolveVelocityConstraints(wqDistanceJoint* j, wqSolverData* data, wqJoint* joint);
void wqDistanceJoint_SolvePositionConstraints(wqDistanceJoint* j, wqSolverData* data, wqJoint* joint);
void wqMouseJoint_InitVelocityConstraints(wqMouseJoint* j, wqBody* bodyB, wqJoint* joint,
                                          wqSolverData* data);
void wqMouseJoint_SolveVelocityConstraints(wqMouseJoint* j, wqSolverData* data, wqJoint* joint);
void wqPlaneJoint_InitVelocityConstraints(wqPlaneJoint* j, wqBody* bodyA, wqBody* bodyB,
                                          wqJoint* joint, wqSolverData* data);
void wqPlaneJoint_SolveVelocityConstraints(wqPlaneJoint* j, wqSolverData* data, wqJoint* joint);
void wqPlaneJoint_SolvePositionConstraints(wqPlaneJoint* j, wqSolverData* data, wqJoint* joint);
void wqRevoluteJoint_InitVelocityConstraints(wqRevoluteJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data);
void wqRevoluteJoint_SolveVelocityConstraints(wqRevoluteJoint* j, wqSolverData* data, wqJoint* joint);
void wqRevoluteJoint_SolvePositionConstraints(wqRevoluteJoint* j, wqSolverData* data, wqJoint* joint);
void wqShoulderJoint_InitVelocityConstraints(wqShoulderJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data);
void wqShoulderJoint_SolveVelocityConstraints(wqShoulderJoint* j, wqSolverData* data, wqJoint* joint);
void wqShoulderJoint_SolvePositionConstraints(wqShoulderJoint* j, wqSolverData* data, wqJoint* joint);
void wqSphericalJoint_InitVelocityConstraints(wqSphericalJoint* j, wqBody* bodyA, wqBody* bodyB,
                                              wqJoint* joint, wqSolverData* data);
void wqSphericalJoint_SolveVelocityConstraints(wqSphericalJoint* j, wqSolverData* data, wqJoint* joint);
void wqSphericalJoint_SolvePositionConstraints(wqSphericalJoint* j, wqSolverData* data, wqJoint* joint);
void wqWeldJoint_Prepare(wqWeldJoint* j, wqBody* bodyA, wqBody* bodyB, wqJoint* joint,
                         wqSolverData* data);
void wqWeldJoint_SolveVelocity(wqWeldJoint* j, wqSolverData* data, wqJoint* joint);
void wqWeldJoint_SolvePosition(wqWeldJoint* j, wqSolverData* data, wqJoint* joint);
