#pragma once
// What the bots are told when the node graph changes under them (bot_map.cpp re-marks the
// orphan nodes and the enclosed-node table), and the level's size. Server thread only. A link
// about to be disconnected is told through SV_BotsReplanOnLinkChange (bot_reactions.h).

struct PathNode;

// Marks the nodes around the node (every entity-string node when null) for a re-plan.
void Bot_MarkGraphChanged(PathNode* node);
void Bot_SetGraphChangedFlag();
// The visibility or exposure tables were patched.
void Bot_OnPathDataChanged();
// The level's horizontal size: the bot map's node bounds (0 and 0 before the bots' path set-up
// of the level, or without bots).
void Bot_GetLevelSize(float* sizeX, float* sizeY);
