#pragma once
// Node queries over the map's precomputed tables: nodes around a point through the node trees,
// the nearest node an AI at a point can walk to, node-to-node visibility and the directional
// exposure of nodes. One static query record: no two queries run at once (server thread).

#include <cstdint>

#include "ai/path/path_data.h"

constexpr int PATH_NEAREST_CANDIDATES = 64;
constexpr float PATH_NEAREST_RADIUS = 192.0f;
constexpr float PATH_NO_HEIGHT_LIMIT = 1e9f;
constexpr int32_t PATH_TYPES_ALL_BUT_ERROR = -2;

struct NodeHit {
  PathNode* node;
  float distSq;
};

// Up to four half-planes; a node outside any of them (N . normal > distance) is kept back.
struct NodeVolume {
  float normals[4][2];
  float dists[4];
  int32_t count;
};

struct NodeQuery {
  const float* origin;
  uint32_t traceMask;
  int32_t typeMask;  // -2: every type but 0
  float radius;
  const NodeVolume* volume;
  const TraceShape* shape;  // null: the node's own shape
  uint32_t flat3D;
  uint16_t entNum;  // 2047 none
  uint8_t allowCrouchShape;
  uint8_t allowProneShape;
  uint8_t deferUnusable;
};

uint32_t Path_NodesInRadius(const float* origin, const float* facing, float radius, float height, NodeHit* out,
                            uint32_t capacity, uint32_t typeMask);
uint32_t Path_NodesInRadius2D(const float* origin, float radius, NodeHit* out, uint32_t capacity, uint32_t typeMask);
// Nodes with connected links first, then nearer first.
int Path_CompareNodeHits(const void* a, const void* b);
void Path_SortNodeHits(NodeHit* hits, uint32_t count);

PathNode* Path_FindNearestNode(const float* origin, uint32_t traceMask, const NodeVolume* volume);
PathNode* Path_FindReachableNode(const NodeQuery* query, NodeHit* hits, uint32_t capacity, uint32_t* outCount);
// The same, also telling whether the node came only from the second pass (a node without
// connected links, one the entity may not use, or one outside the volume).
PathNode* Path_FindReachableNodeEx(const NodeQuery* query, NodeHit* hits, uint32_t capacity, uint32_t* outCount,
                                   bool* secondPass);
PathNode* Path_FindNearestNodeLinear(const float* origin, float maxDist);

bool Path_NodesVisibleTri(const PathNode* a, const PathNode* b);
bool Path_NodesVisible(const PathNode* a, const PathNode* b);
bool Path_NodeOrLinkedVisible(const PathNode* node, const PathNode* other);
bool Path_NodeAndNeighboursVisible(const PathNode* node, const PathNode* other);

// The 45-degree sector of a yaw in degrees, 0..7 (yaw 180 is 0, yaw 0 is 4).
int Path_YawSector(float yaw);
uint8_t Path_NodeExposureAt(const PathNode* node, float yaw, uint32_t groupMask);
float Path_NodeViewDistanceAt(const PathNode* node, float yaw, uint32_t groupMask);
bool Path_NodeExposedToPoint(const PathNode* node, const float* point, uint32_t groupMask);
bool Path_NodeExposedTo(const PathNode* node, const float* nodePos, const float* point, uint32_t groupMask);
uint32_t Path_NodeExposureSum(const PathNode* node, uint32_t groupMask);
uint32_t Path_NodeExposureGroupSum(const PathNode* node, uint32_t group);
uint32_t Path_NodeExposureMaxArc(const PathNode* node, float centre, float halfWidth, uint32_t groupMask);
uint32_t Path_NodeExposureSumArc(const PathNode* node, float centre, float halfWidth, uint32_t groupMask);
uint8_t Path_NodeExposureSummary(const PathNode* node);
bool Path_NodeBit(uint32_t index, uint32_t layer);
bool Path_NodeSkyBit(const PathNode* node);
float Path_ZoneIndoorFraction(uint32_t zone);

// Sizes of the tables of the level's path data, from its node count.
uint32_t Path_ExposureRowBytes();
uint32_t Path_NodeBitLayersBytes();
uint32_t Path_VisRowBytes();
uint32_t Path_NodeWordBytes();
