#pragma once
// Reciprocal velocity avoidance: a moving entity whose sentient asks for it bends its velocity
// each frame so as not to run into the sentients near it. One half-plane of allowed velocities
// per neighbour, intersected with the square of reachable velocities; the allowed velocity
// nearest the wanted one that the caller's test accepts wins. Horizontal only: the wanted
// vertical component passes through. All working storage is on the stack.

#include <cstdint>

struct GameEntity;

constexpr int ORCA_MAX_POLYGON_VERTS = 32;
constexpr int ORCA_MAX_NEIGHBOURS = 66;
constexpr int ORCA_MAX_EDGE_CANDIDATES = 4;
constexpr float ORCA_NEIGHBOUR_RADIUS_SCALE = 1.4142135f;
constexpr uint32_t ORCA_CANDIDATE_CONTENTS = 0x2081;

struct OrcaAgentInfo {
  GameEntity* self;  // never its own neighbour
  float maxSpeed;    // half the side of the velocity square, and the speed circle's radius
  float radius;
  float position[3];
  float preferredVelocity[3];
  float currentVelocity[3];
  float neighbourHalfExtents[3];
  float timeHorizon;
};

struct OrcaNeighbour {
  GameEntity* ent;
  float radius;
  float position[3];  // height 0
  float velocity[3];
  float reciprocality;
};
static_assert(sizeof(OrcaNeighbour) == 40, "a neighbour record is 40 bytes");

// Allowed velocities v: normal . v > offset.
struct OrcaHalfPlane {
  float normal[3];
  float offset;
};

using OrcaCandidateTest = bool (*)(const OrcaAgentInfo* agent, const float* velocity);

// Walks the sentients near the agent for its neighbours, then avoids them.
void Orca_ComputeVelocity(const OrcaAgentInfo* agent, float* velocity, OrcaCandidateTest test);
// The half-planes of the neighbours, in their order, clip the square; the velocity is chosen
// from what is left.
void Orca_AvoidNeighbours(const OrcaAgentInfo* agent, const OrcaNeighbour* neighbours, int count, float* velocity,
                          OrcaCandidateTest test);
OrcaHalfPlane Orca_ComputePlane(const OrcaAgentInfo* agent, const OrcaNeighbour* neighbour);
// One clipping pass; false (the polygon left as it was) when nothing remains. A clip whose
// result would not fit the capacity is not made.
bool Orca_ClipPolygon(float (*polygon)[3], int capacity, int* count, const OrcaHalfPlane* plane);
bool Orca_ChooseVelocity(const OrcaAgentInfo* agent, const float (*polygon)[3], int count, float* out,
                         OrcaCandidateTest test);

void Orca_CircleIntersect(const float* c1, float r1, const float* c2, float r2, float* p1, float* p2);
// The points of the edge worth trying, in order; their count.
int Orca_EdgeCandidates(const float* a, const float* b, const float* preferred, float maxSpeed,
                        float (*out)[3]);
bool Orca_PointInPolygon(const float (*polygon)[3], int count, const float* point);
bool Orca_SegmentPlaneIntersect(const float* a, const float* b, const OrcaHalfPlane* plane, float* out);

// The vehicles' test: two sight traces along the velocity from either side of the vehicle.
bool Orca_VehicleCandidateClear(const OrcaAgentInfo* agent, const float* velocity);
