#pragma once
// A ten-body ragdoll for joint tests and benchmarks: pelvis, spine, chest, head, two arms, two
// thighs and two shins, standing on the origin and facing +y, every body a capsule along z. The
// spine and knees are hinges about x (revolute), the chest sits on the spine on a ball joint with
// friction (spherical), and the head, arms and hips hang in swing cones with twist limits
// (shoulder). The tables are what other engines' ragdolls are built from in the benchmarks.

#include <cstdint>

#include "physics/kestrel/wq_world.h"

constexpr int KESTREL_RAGDOLL_BODIES = 10;
constexpr int KESTREL_RAGDOLL_JOINTS = 9;

// A capsule core from a to b (world, standing pose) and its radius; density 1.
struct KestrelRagdollPart {
  const char* name;
  float a[3], b[3];
  float radius;
};

// A joint of a child body to its parent at a world pivot. frame is both bodies' joint frame in
// the standing pose: its z axis is the hinge axis or the cone's axis. lower and upper limit the
// hinge angle or the twist; cone is the swing cone; friction the spherical joint's torque.
struct KestrelRagdollJoint {
  int child, parent;
  uint32_t type;
  float pivot[3];
  wqQuat frame;
  float lower, upper, cone, friction;
};

extern const KestrelRagdollPart kKestrelRagdollParts[KESTREL_RAGDOLL_BODIES];
extern const KestrelRagdollJoint kKestrelRagdollJoints[KESTREL_RAGDOLL_JOINTS];

struct KestrelRagdoll {
  wqBodyHandle bodies[KESTREL_RAGDOLL_BODIES];
  wqJointHandle joints[KESTREL_RAGDOLL_JOINTS];
};

// The ragdoll's capsule centre of a part in the standing pose.
wqVector KestrelRagdoll_Centre(int part);

// Builds the ragdoll with the standing pose moved by placement (rotation, then translation).
KestrelRagdoll Kestrel_AddRagdoll(uint16_t world, const wqTransform& placement, float friction = 0.5f);

// How far the joints have come apart: the largest distance between a joint's two anchors.
float KestrelRagdoll_MaxAnchorGap(const KestrelRagdoll& ragdoll);
