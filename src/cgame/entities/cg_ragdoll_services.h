#pragma once
// The client game's answers to the ragdolls: the entities' model instances, poses and
// skeletons, the scene origin, its traces and the local-client count.

// Installs the answers; without them every ragdoll request falls back to idle.
void CG_InstallRagdollServices();
void CG_RemoveRagdollServices();
