#pragma once
// The client game's answers to the physics parts of model instances: which players stand in
// a part's world and where the skeleton's translations are measured from.

// Installs the answers; from then on the parts' worlds get the players' capsules.
void CG_InstallDObjPhysicsServices();
// The primary local player's own capsule in a model-instance world: removed while the player
// flies free or spectates, else placed where the prediction has the player.
void CG_UpdateLocalCapsule(int world);
