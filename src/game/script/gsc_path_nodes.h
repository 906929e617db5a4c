#pragma once
// Level and game-type scripts' view of the path graph: nodes looked up by field, around a
// point, inside an entity or along their links; paths and zones between places; a few node
// flags and the stances a node allows. Server thread (script execution).

#include <cstdint>

void GScr_GetNode();
void GScr_GetNodeArray();
void GScr_GetAllNodes();
void GScr_GetNodesInRadius();
void GScr_GetNodesInRadiusSorted();
void GScr_GetClosestNodeReachable();
void GScr_GetNodesInEntity();
void GScr_NodesVisible();
void GScr_FindPathNodes();
void GScr_GetZoneCount();
void GScr_GetZoneNearest();
void GScr_GetZoneNodes();
void GScr_GetZonePath();
void GScr_GetZoneOrigin();
void GScr_GetNodeZone();
void GScr_GetZoneNodesByDistance();
void GScr_GetZoneNodeForIndex();
void GScr_GetNodeBitLayer();
void GScr_FindScoutNodes();
void GScr_GetLinkedNodes();
void GScr_GetRandomNodeBetween();
void GScr_NodeScriptFlag();
void GScr_SetNodeScriptFlag();
void GScr_GetNodeComponent();

void GScr_NodeFirstAllowedStance(uint32_t entref, uint32_t);
void GScr_NodeAllowsStance(uint32_t entref, uint32_t);
void GScr_NodeHasFlag800000(uint32_t entref, uint32_t);
void GScr_NodeHasFlag80(uint32_t entref, uint32_t);
