#pragma once
// Path nodes: the map's node graph taken into use at level start (the map data, the "node_"
// entries of the entity string in order, then the zone nodes), parents, zones, and the lookups
// every navigation module uses; the transforms between a node's parent frame and the world.
// Server thread only.

#include <cstdint>

#include "ai/path/path_data.h"

struct GameEntity;

// Level lifecycle, in the order the level start calls them.
void Path_InitNodes();
void Path_InitLinks();
void Path_SpawnNode();
void Path_InitZoneNodes();
void Path_ResolveParents();
void Path_ShutdownNodes();
void Path_ClearSearchData();
int Path_CompareLinks(const void* a, const void* b);

// The map's path data the level uses, and its own lookup by map name (null when the zones hold
// none); a level without path data has no nodes. The data is checked when it is taken into use:
// bad data is a drop error naming the map.
const PathData* Path_FindMapData(const char* mapName);
PathData* Path_GetData();
// Takes checked data into use for the level (a drop error naming the map when it is refused).
void Path_UseData(const char* mapName, PathData* data);
// False with the reason written when the data cannot be used safely.
bool Path_CheckData(const PathData* data, char* why, int size);

// Counters of the level.
uint32_t Path_NodesInUse();
uint32_t Path_DroppedNodes();
uint32_t Path_NextSearchCounter();

// Lookups.
PathNode* Path_LoadNode(uint32_t number);
uint32_t Path_NodeToNumber(const PathNode* node);
PathNode* Path_NodeFromIndex(int32_t index);
int32_t Path_NodeIndex(const PathNode* node);
PathNode* Path_ZoneNode(uint32_t zone);
uint32_t Path_NodeZoneIndex(const PathNode* node);
uint32_t Path_GetStaticNodeCount();
uint32_t Path_GetZoneCount();
uint8_t Path_GetNodeZone(const PathNode* node);
uint8_t Path_GetNodeZoneByIndex(uint32_t index);
bool Path_ZoneHasFlag1000(uint32_t zone);
bool Path_ZoneHasFlag2000000(uint32_t zone);
bool Path_IsNodeGroupEntity(int entNum);
PathNode* Path_FindFirstNodeOfTypes(uint32_t typeMask);
PathNode* Path_FindNextNodeOfTypes(const PathNode* node, uint32_t typeMask);
// 1 standing, 2 crouching, 4 prone allowed.
uint32_t Path_NodeAllowedStances(const PathNode* node);
bool Path_IsBeginNode(const PathNode* node);
bool Path_IsEndNode(const PathNode* node);
bool Path_IsTraverseNode(const PathNode* node);
// The link from a traverse begin node to the end node its target names.
bool Path_IsTraverseLink(const PathNode* from, const PathNode* to);
TraceShape Path_NodeShape(const PathNode* node);
int Path_NodeIsOpen(const PathNode* node);
int Path_NodeScriptFlag(const PathNode* node);
int32_t Path_NodeDangerTime(const PathNode* node, uint32_t team);
const char* Path_NodeTypeName(uint32_t type);

// Script view: a node is an object of class 2; its reference has 2 in the high 16 bits.
PathNode* Path_NodeFromScriptRef(int32_t ref);
PathNode* Scr_GetPathNode(uint32_t argIndex);
void Scr_AddPathNode(const PathNode* node);
void Path_CopySpawnKeysToFields(PathNode* node);

// Transforms between a node's parent frame and the world (no parent: unchanged).
void Path_GetNodeOrigin(const PathNode* node, float* out);
void Path_NodeLocalToWorld(const PathNode* node, float* inout);
void Path_NodeWorldToLocal(const PathNode* node, float* inout);
float Path_GetNodeWorldYaw(const PathNode* node);
void Path_GetNodeLocalAngles(const PathNode* node, float* out);
void Path_GetNodeForward(const PathNode* node, float* out);
// An entity frame's points and directions (entity number 0: the world).
void Path_EntityLocalToWorld(uint32_t entNum, float* inout);
void Path_EntityWorldToLocal(uint32_t entNum, float* inout);
void Path_EntityDirLocalToWorld(uint32_t entNum, float* inout);
void Path_EntityDirWorldToLocal(uint32_t entNum, float* inout);

// The shapes of the traces made for nodes.
extern const TraceShape g_pathShapeStand;
extern const TraceShape g_pathShapeCrouch;
extern const TraceShape g_pathShapeProne;
extern const TraceShape g_pathShapeLinkClearance;
