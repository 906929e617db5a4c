#pragma once
// What the bots are told when the node graph changes under them, and the level size their path
// set-up keeps. Server thread only.

struct PathNode;

// A link of the node is about to move to the disconnected part of its list.
void Bot_OnLinkDisconnected(PathNode* node, int linkIndex);
// Marks the nodes around the node (every entity-string node when null) for a re-plan.
void Bot_MarkGraphChanged(PathNode* node);
void Bot_SetGraphChangedFlag();
// The visibility or exposure tables were patched.
void Bot_OnPathDataChanged();
// The level's horizontal size values the path set-up keeps, 0 and 0 before it.
void Bot_GetLevelSize(float* sizeX, float* sizeY);
