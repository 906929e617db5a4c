#pragma once
// A melee swing's sweep against the level's dynamic entities: five rays across the swing's
// reach, the centre first, stopping at the first that hits one.

constexpr float CG_MELEE_SWEEP_BACK = 10.0f;  // the rays start this far behind the eye
constexpr int CG_MELEE_SWEEP_RAYS = 5;

// The event concerns this local client: its entity is the local player's.
bool CG_IsLocalEventEntity(int localClient, int entityNum);
// True when a ray hit a dynamic entity.
bool CG_MeleeDynEntTraces(int localClient, int entityNum, bool alternate);
