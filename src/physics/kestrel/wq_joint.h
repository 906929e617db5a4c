#pragma once
// Joints: a generic record in the world's joint pool, threaded into both bodies' joint lists by
// two edges, and a typed record in its kind's pool. Not built yet beyond the generic record and
// its edges: creation links a joint without kind parameters and joint anchors sit on the body's
// centre of mass.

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

// An edge id is joint index x 2 + side (0 for A, 1 for B); -1 ends a list.
struct wqJointEdge {
  int32_t body;
  int32_t next;
  int32_t prev;
};

struct alignas(16) wqJoint {
  wqMat33 invInertiaA;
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

// Typed records: the pool link word first.
struct wqDistanceJoint { uint32_t index; };
struct wqMouseJoint { uint32_t index; };
struct wqPlaneJoint { uint32_t index; };
struct wqRevoluteJoint { uint32_t index; };
struct wqShoulderJoint { uint32_t index; };
struct wqSphericalJoint { uint32_t index; };
struct wqWeldJoint { uint32_t index; };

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

struct wqJointDef {
  uint32_t type;
  wqBodyHandle bodyA;
  wqBodyHandle bodyB;
  uint8_t collideConnected;
};

inline int32_t wqJointEdge_Joint(int32_t edge) { return edge >> 1; }
inline int32_t wqJointEdge_Side(int32_t edge) { return edge & 1; }

int32_t wqWorld_CreateJoint(wqWorld* world, const wqJointDef& def);
void wqWorld_DestroyJoint(wqWorld* world, int32_t index);
void wqJoint_Release(wqJoint* joint, wqWorld* world);
float wqJoint_ComputeArmLengthA(const wqJoint* joint, const wqWorld* world);
float wqJoint_ComputeArmLengthB(const wqJoint* joint, const wqWorld* world);

// The island solve's calls, per joint in island order.
void wqJoint_InitVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds, wqBody* bodyA,
                                     wqBody* bodyB, wqSolverData* data);
void wqJoint_SolveVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds,
                                      wqSolverData* data);
void wqJoint_SolvePositionConstraints(wqJoint* joint, const wqJointKindRecords* kinds,
                                      wqSolverData* data);
