#pragma once
// The bots' own tables over the level's path nodes: the box around them and its four map-edge
// planes, the zones' covered share, the enclosed nodes, the orphan and blocked marks with their
// block counts, the entities flagged for the AI and a last-position stamp per sentient; built at
// level start, carried through the host-migration archive. Server thread only.

#include <cstdint>

struct GameEntity;
struct MemFile;
struct PathNode;
struct Sentient;

constexpr int BOT_ENCLOSED_NODE_BITS = 4096;
constexpr int BOT_SENTIENT_STAMPS = 66;
constexpr int BOT_FLAGGED_ENTITIES = 64;
constexpr int BOT_MAP_ZONES = 255;
constexpr uint16_t BOT_FLAGGED_FREE = 2047;
constexpr float BOT_STAMP_MOVE_DIST = 300.0f;
constexpr float BOT_PATCH_NODE_RADIUS = 256.0f;
constexpr int BOT_PATCH_ROWS = 256;

// Per-node marks.
constexpr uint8_t BOT_NODE_BLOCKED = 0x1;
constexpr uint8_t BOT_NODE_ORPHAN = 0x2;

// The boolean setting that lets bots take the old-school jump traversals.
constexpr uint32_t BOT_DVAR_OLD_JUMPS = 0xC4595650;

struct BotNodeBounds {
  float centre[3];
  float half[3];
};

struct BotMapEdge {
  float normal[3];
  float dist;
};

// The four vertical planes of the node box's sides: low x, high x, low y, high y.
struct BotMapEdges {
  BotMapEdge planes[4];
};

struct BotSentientStamp {
  int32_t time;
  float pos[3];
};
static_assert(sizeof(BotSentientStamp) == 16);

void SV_BotMapInit();
void SV_BotLevelStart();
void SV_BotFreeMapData();
// The archive carries a count before each table; a count that is not this level's fails the
// read and leaves the tables as they were.
void SV_BotArchiveWrite(MemFile* file);
bool SV_BotArchiveRead(MemFile* file);

float SV_BotDistanceToMapEdge(const GameEntity* ent, const float* point, float* outPoint, float* outNormal);
void SV_BotGetMapSize(float* out);
const BotNodeBounds* SV_BotGetNodeBounds();
const BotMapEdge* SV_BotGetMapEdges();
float SV_BotGetZoneCoveredShare(uint32_t zone);
bool SV_BotNodeEnclosed(int32_t nodeIndex);
bool SV_BotEnclosedNodesBuilt();
void SV_BotInvalidateEnclosedNodes();
// Rebuilds the enclosed-node table when it was invalidated (the global AI frame).
void SV_BotRefreshEnclosedNodes();

void SV_BotMarkOrphanNodes(PathNode* node);
void SV_BotPathLinksChanged();
bool SV_BotLinksChanged();
void SV_BotMarkNodesBlocked(const float* point, float radius, bool add);
// The node's marks (BOT_NODE_*) and its block count.
uint8_t SV_BotNodeMarks(const PathNode* node);
uint8_t SV_BotNodeBlockCount(const PathNode* node);

bool SV_BotFlagEntity(const GameEntity* ent);
bool SV_BotUnflagEntity(const GameEntity* ent);
// The flagged entity numbers (BOT_FLAGGED_FREE for a free entry).
const uint16_t* SV_BotFlaggedEntities();
// Every entry free: the game's level start, before a host migration's archive refills them.
void SV_BotClearFlaggedEntities();

void SV_BotStampSentient(GameEntity* ent);
const BotSentientStamp* SV_BotGetSentientStamp(int sentientIndex);

struct StringTable;
// The map start's pass over "mp/botNodePatch.csv" (column 0 a map name, 1..3 a position): each
// row of the current map looks up the node nearest its position within 256 units.
void SV_BotPatchNodesFrom(const StringTable* table);
// The rows of "mp/botNodePatch.csv" for the current map that found a node, and the last pass's
// row count of the map that found none or held a bad cell.
int SV_BotPatchNodeCount();
int32_t SV_BotPatchNode(int i);
int SV_BotPatchRowsRejected();
// One cell of the table as a decimal number: optional sign, digits, at most one point, at most
// 24 characters; false otherwise.
bool SV_BotParseDecimalCell(const char* text, float* out);
