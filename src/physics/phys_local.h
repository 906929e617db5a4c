#pragma once
// Shared by the physics glue's own files.

#include "physics/phys_world.h"

int Phys_WorldNumberOfListener(const PhysContactEffects* listener);
// The gravity setting that pulls a world (the ragdoll world has its own).
float Phys_GravitySetting(int world);
// Now on the world's clock: the client game's time for worlds 0 to 34, the level time for 35.
int Phys_WorldClock(int world);
// The library's pair filter.
void Phys_ContactFilter(wqWorld* world, const wqShape* shape, wqFilter* filter);
void Phys_ApplyJolts(int world, const wqContactReport* report);
