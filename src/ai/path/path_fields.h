#pragma once
// The script view of path nodes: the node fields scripts read (class 2 objects; writing one is
// a script error), extra spawn keys stored on the node's object, and the script query listing the
// nodes around a point. Server thread only.

#include <cstdint>

constexpr int PATH_NODE_FIELD_COUNT = 13;
constexpr uint32_t PATH_NODES_NEAR_POINT_MAX = 256;
constexpr float PATH_NODES_NEAR_POINT_HEIGHT = 512.0f;

// At game start: every row a field of class 2.
void Path_RegisterNodeFields();
// The byte offset in the node of the field of that name (case-blind), -1 for no such field;
// *isString tells a script-string field (the ones a script can look nodes up by).
int32_t Path_FindNodeField(const char* name, bool* isString);
// Pushes the field's value of the node (the script VM's field read).
void Path_GetNodeField(uint32_t nodeIndex, uint32_t field);
// Stores the value on top of the script stack in that field of the node's script object.
void Path_SetNodeScriptField(uint32_t nodeIndex, uint32_t fieldIndex);
// Clears the bad places and frees the script object of every node in use.
void Path_ReleaseNodeScriptObjects();
// Arguments from the script stack: origin, radius, minimum distance, [height limit], [type
// names...]; pushes an array of the nodes found, nearest first when sorted.
void Path_NodesNearPoint(bool sorted);
