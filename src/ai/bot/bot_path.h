#pragma once
// What the bots are told when the node graph changes under them (bot_map.cpp re-marks the
// orphan nodes and the enclosed-node table), and the level's size. Server thread only.

struct PathNode;

// A link of the node is about to move to the disconnected part of its list.
void Bot_OnLinkDisconnected(PathNode* node, int linkIndex);
// Marks the nodes around the node (every entity-string node when null) for a re-plan.
void Bot_MarkGraphChanged(PathNode* node);
void Bot_SetGraphChangedFlag();
// The visibility or exposure tables were patched.
void Bot_OnPathDataChanged();
// Not built yet: the level's horizontal size values, 0 and 0.
void Bot_GetLevelSize(float* sizeX, float* sizeY);
