#pragma once
// Laser assets by name.

struct LaserDef;

// The zones' laser of that name; when the zones hold none of it, their default laser, or null
// when they hold no default either.
const LaserDef* DB_FindLaserDef(const char* name);
