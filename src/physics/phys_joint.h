#pragma once
// Joints between game bodies: creation from world-space anchors and axes, destruction, drive
// targets and two measures. At this interface the all-zero handle means "no joint"; body A of 0
// is the world's static body.

#include <cstdint>

#include "core/math/math_types.h"
#include "physics/kestrel/wq_handle.h"

// The default gravity's magnitude, not the gravity setting.
constexpr float PHYS_JOINT_GRAVITY = 800.0f;

wqJointHandle Phys_JointCreateSpherical(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor);
wqJointHandle Phys_JointCreateShoulder(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                       const Mat33 frameA, const Mat33 frameB, float a, float b, float lower,
                                       float upper);
wqJointHandle Phys_JointCreateRevolute(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                       const float* axis, float reference, float drive, float lower, float upper);
wqJointHandle Phys_JointCreatePlane(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                    const float* normal, float drive, float lower, float upper);
void Phys_JointDestroy(int world, wqJointHandle joint);
void Phys_JointSetStrength(int world, wqJointHandle joint, float value);
void Phys_JointSetTargetPosition(int world, wqJointHandle joint, const float* target);
void Phys_JointSetTargetRotation(int world, wqJointHandle joint, const float* rotation);
void Phys_JointSetTargetValue(int world, wqJointHandle joint, float value);
float Phys_JointGetSeparationSq(int world, wqJointHandle joint);
float Phys_GetAnchorGravityTorque(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor);
float Phys_JointGetGravityTorque(int world, wqJointHandle joint);
