#pragma once
// What the ragdoll modules share: the client game's services and the pieces of the instance
// code that the bodies code calls back.

#include "physics/ragdoll.h"

const RagdollClientGame* Ragdoll_ClientGame();
RagdollInstance* Ragdoll_Instances();
const RagdollDef* Ragdoll_DefOf(const RagdollInstance* ragdoll);
DObj* Ragdoll_GetDObj(const RagdollInstance* ragdoll);
// The pose buffer that is not current.
RagdollPose* Ragdoll_OtherPose(RagdollInstance* ragdoll);
RagdollPose* Ragdoll_CurrentPose(RagdollInstance* ragdoll);
// The centre and the largest squared speed from the bodies; false for no mass.
bool Ragdoll_UpdateCentre(RagdollInstance* ragdoll);
// Both caps on simulating ragdolls have room for one more.
bool Ragdoll_CapsHaveRoom();
// Creates bodies and joints and places them from the current pose; with motion, also gives them
// the hit's or the animation's velocity and checks the start against the world. False (with
// everything made destroyed) on any failure.
bool Ragdoll_StartPhysics(RagdollInstance* ragdoll, bool withMotion);

// Rigid transforms as pose records. A bone matrix's rotation is made unit by sqrt(weight / 2);
// the origin (may be null) is added to its translation.
void Ragdoll_PoseFromMatrix(const float* quat, const float* transAndWeight, const float* origin, RagdollPose* out);
// out = base x rel, and rel = inverse(base) x pose.
void Ragdoll_TransformPose(const RagdollPose* base, const RagdollPose* rel, RagdollPose* out);
void Ragdoll_RelativePose(const RagdollPose* base, const RagdollPose* pose, RagdollPose* out);
