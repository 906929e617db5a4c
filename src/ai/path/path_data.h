#pragma once
// The map's path graph as the map compiler stores it and the path code reads it: the node
// records (map data, then run-time state and search scratch), their links, the node trees and
// groups, and the header that points at the visibility, exposure and zone tables. The records
// lie in zone memory; the path code writes only the run-time parts, the parents and the order of
// each node's links.

#include <cstddef>
#include <cstdint>

#include "ai/ai_enthandle.h"

constexpr uint32_t PATH_MAX_NODES = 8192;
constexpr uint16_t PATH_NODE_NONE = 65535;
constexpr uint16_t PATH_ENTITY_NONE = 2047;
constexpr uint8_t PATH_ZONE_NONE = 255;
constexpr uint32_t PATH_NODE_TYPE_COUNT = 31;
// Parents are resolved only from this version of the path data on.
constexpr uint16_t PATH_VERSION_PARENTS = 21;
// A tree deeper than this is refused: every walk of it recurses.
constexpr int PATH_TREE_MAX_DEPTH = 64;
constexpr uint32_t PATH_DEFAULT_TRACE_MASK = 0x2820011;

enum PathNodeType : uint16_t {
  NODE_ERROR = 0,
  NODE_PATHNODE = 1,
  NODE_COVER_STAND = 2,
  NODE_COVER_CROUCH = 3,
  NODE_COVER_CROUCH_WINDOW = 4,
  NODE_COVER_PRONE = 5,
  NODE_COVER_RIGHT = 6,
  NODE_COVER_LEFT = 7,
  NODE_COVER_WIDE_RIGHT = 8,
  NODE_COVER_WIDE_LEFT = 9,
  NODE_COVER_MULTI = 10,
  NODE_AMBUSH = 11,
  NODE_EXPOSED = 12,
  NODE_CONCEAL_STAND = 13,
  NODE_CONCEAL_CROUCH = 14,
  NODE_CONCEAL_PRONE = 15,
  NODE_DOOR = 16,
  NODE_DOOR_INTERIOR = 17,
  NODE_SCRIPTED = 18,
  NODE_NEGOTIATION_BEGIN = 19,
  NODE_NEGOTIATION_END = 20,
  NODE_TURRET = 21,
  NODE_GUARD = 22,
  NODE_PATHNODE_3D = 23,
  NODE_COVER_UP_3D = 24,
  NODE_COVER_RIGHT_3D = 25,
  NODE_COVER_LEFT_3D = 26,
  NODE_EXPOSED_3D = 27,
  NODE_SCRIPTED_3D = 28,
  NODE_NEGOTIATION_BEGIN_3D = 29,
  NODE_NEGOTIATION_END_3D = 30,
};

// Type sets as masks of 1 << type.
constexpr uint32_t PATH_TYPES_BEGIN = (1u << 19) | (1u << 29);
constexpr uint32_t PATH_TYPES_END = (1u << 20) | (1u << 30);
constexpr uint32_t PATH_TYPES_MOVEMENT = 0x60980002;
constexpr uint32_t PATH_TYPES_COVER_LIKE = 0x1f64fffc;
constexpr uint32_t PATH_TYPES_COVER = 0xf20f7fc;

// Spawnflags the navigation code reads.
constexpr uint32_t PNF_DONT_LINK = 0x1;  // left out of radius queries unless asked for
constexpr uint32_t PNF_NO_STAND = 0x4;
constexpr uint32_t PNF_NO_CROUCH = 0x8;
constexpr uint32_t PNF_NO_PRONE = 0x10;
constexpr uint32_t PNF_PENALTY = 0x20;
constexpr uint32_t PNF_STANCE_SHAPE = 0x40;
constexpr uint32_t PNF_NOT_PLAYERS = 0x100;
constexpr uint32_t PNF_NOT_NODE_MODE_1 = 0x200;
constexpr uint32_t PNF_ZONE_FLAG_1000 = 0x1000;
constexpr uint32_t PNF_ZONE_FLAG_2000000 = 0x2000000;

struct PathNode;

struct PathLink {
  float dist;
  uint16_t nodeNum;
  uint8_t disconnectCount;
  uint8_t badPlaceCount[4];  // per team 0..3
  uint8_t pad;
};
static_assert(sizeof(PathLink) == 12);

struct PathNode {
  // Map data.
  uint16_t type;
  uint16_t pad02;
  uint32_t spawnflags;
  uint32_t targetname;  // script strings
  uint32_t script_linkname;
  uint32_t script_noteworthy;
  uint32_t target;
  uint32_t animscript;
  float origin[3];  // in the parent's frame when parent is set
  float yaw;
  float forward[2];
  uint32_t pad52;
  uint32_t parent;  // a script string in the map data, the entity number once resolved
  float radius;
  float minusedistsq;
  int16_t overlapNodes[2];
  uint16_t totalLinkCount;
  uint16_t pad74;
  uint32_t pad76;
  PathLink* links;  // the first linkCount are connected
  uint32_t customangles;
  uint32_t pad92;
  // Run-time state.
  SentientHandle owner[2];
  int32_t reservedUntil[2];
  int32_t claimedUntil;
  int16_t linkCount;
  uint8_t overlapClaims[2];
  uint16_t useEntNum;
  uint8_t pathUsers;
  uint8_t badPlaceTeams;
  int32_t dangerTime[2];
  uint16_t scriptFlags;
  uint8_t component;
  uint8_t pad135;
  // Search scratch.
  uint32_t searchFrame;
  uint32_t pad140;
  PathNode* nextInList;
  uint64_t openIndex;
  PathNode* parentNode;
  float cost;
  float heuristic;
  float nodeCost;
  uint32_t pad180[3];
};
static_assert(sizeof(PathNode) == 192);
static_assert(offsetof(PathNode, targetname) == 8);
static_assert(offsetof(PathNode, origin) == 28);
static_assert(offsetof(PathNode, parent) == 56);
static_assert(offsetof(PathNode, totalLinkCount) == 72);
static_assert(offsetof(PathNode, links) == 80);
static_assert(offsetof(PathNode, customangles) == 88);
static_assert(offsetof(PathNode, owner) == 96);
static_assert(offsetof(PathNode, searchFrame) == 136);
constexpr size_t PATH_NODE_RUNTIME_OFFSET = offsetof(PathNode, owner);
constexpr size_t PATH_NODE_SCRATCH_OFFSET = offsetof(PathNode, searchFrame);

// A record of a node tree: an inner record splits on an axis, a leaf (axis -1) lists nodes.
struct PathTreeNode;
struct PathTreeChildren {
  PathTreeNode* low;  // positions below split on the axis
  PathTreeNode* high;
};
struct PathTreeList {
  int32_t count;
  int32_t pad;
  uint16_t* nodeIndices;
};
struct PathTreeNode {
  int32_t axis;  // 0 x, 1 y, -1 leaf
  float split;
  union {
    PathTreeChildren children;
    PathTreeList list;
  };
};
static_assert(sizeof(PathTreeNode) == 24);
static_assert(offsetof(PathTreeNode, list.count) == 8);
static_assert(offsetof(PathTreeNode, list.nodeIndices) == 16);
static_assert(offsetof(PathTreeNode, children.high) == 16);

// Nodes that ride on a moving entity, with their own tree in the entity's frame.
struct PathNodeGroup {
  uint16_t entityNum;  // written by the parent resolution
  uint16_t pad;
  int32_t treeCount;
  PathTreeNode* tree;
};
static_assert(sizeof(PathNodeGroup) == 16);

struct PathData {
  const char* name;
  uint32_t nodeCount;
  uint32_t pad12;
  PathNode* nodes;
  uint8_t parentsResolved;
  uint8_t pad25;
  uint16_t version;
  int32_t visBytes;
  uint8_t* visBits;
  int32_t nodeTreeCount;
  uint32_t pad44;
  PathTreeNode* nodeTree;
  int32_t groupCount;
  uint32_t pad60;
  PathNodeGroup* groups;
  int32_t exposureBytes;
  uint32_t pad76;
  uint8_t* exposure;
  int32_t visRowsBytes;
  uint32_t pad92;
  uint8_t* visRows;
  uint32_t zoneCount;
  int32_t nodeZoneBytes;
  uint8_t* nodeZone;
  int32_t sightLinePatchBytes;
  uint32_t pad124;
  uint8_t* sightLinePatches;
};
static_assert(sizeof(PathData) == 136);
static_assert(offsetof(PathData, nodes) == 16);
static_assert(offsetof(PathData, parentsResolved) == 24);
static_assert(offsetof(PathData, visBits) == 32);
static_assert(offsetof(PathData, nodeTree) == 48);
static_assert(offsetof(PathData, groups) == 64);
static_assert(offsetof(PathData, exposure) == 80);
static_assert(offsetof(PathData, visRows) == 96);
static_assert(offsetof(PathData, zoneCount) == 104);
static_assert(offsetof(PathData, nodeZone) == 112);
static_assert(offsetof(PathData, sightLinePatches) == 128);

// A box as a centre offset from a node's or entity's origin and half extents.
struct TraceShape {
  float centre[3];
  float half[3];
};
