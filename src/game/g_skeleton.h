#pragma once
// The skeletons of the game entities' model instances.

struct GameEntity;

// Not built yet: brings the entity's skeleton up to date for the frame (its bone controllers
// first when stale); the pose, when asked for, goes to outPose.
void G_CalcEntitySkeleton(const GameEntity* ent, void* outPose);
