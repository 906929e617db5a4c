#pragma once
// What the physics library's contacts mean to the game: the pair filter that stops broken glass
// colliding, and the surface type of each side of a contact point.

#include <cstdint>

class wqShape;

constexpr int PHYS_SURFACE_GLASS = 9;

// By the point's feature on a convex polytope with surface tables: kind 0 a face, 1 an edge
// (through its face), 2 a vertex; 0 without tables or for any other kind.
int Phys_GetSurfaceTypeOfPolytope(const wqShape* shape, int featureIndex, int featureKind);
int Phys_GetSurfaceTypeOfMesh(const wqShape* shape, uint32_t triangleIndex);

// Whether a glass piece is still solid: the server game's test for world 35, the client's for the
// others. Null puts back the game's and the client's own.
using PhysGlassTest = bool (*)(uint32_t glassIndex);
void Phys_SetGlassTests(PhysGlassTest server, PhysGlassTest client);
