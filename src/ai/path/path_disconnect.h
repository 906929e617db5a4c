#pragma once
// Disconnected paths: links of the node graph that doors, walls and scripts take out of the
// connected part of a node's link list while they stand. Every cut is one record of a fixed pool
// so that it is undone exactly; cuts of one link nest by its disconnectCount. Records form rings:
// the free list through record 0, one ring per disconnecting entity, one per disconnection set
// (the node form). Server thread only.

#include <cstddef>
#include <cstdint>

struct GameEntity;
struct GameStateArchive;
struct MemFile;
struct PathNode;

constexpr uint32_t PATH_DISCONNECT_RECORDS = 8192;  // record 0 heads the free list
constexpr uint32_t PATH_DISCONNECT_SETS = 512;
constexpr uint16_t PATH_DISCONNECT_NO_NODE = 65535;
// Game entity flags of disconnecting entities.
constexpr uint32_t GEF_DISCONNECTS_PATHS = 0x8000000;
constexpr uint32_t GEF_DISCONNECT_AT_START = 0x10000000;
constexpr uint32_t GEF_PATHS_CONNECTED = 0x20000000;
// Nodes of traverse links with this spawnflag keep their link to the node they target.
constexpr uint32_t PNF_KEEP_TRAVERSE_LINK = 0x400;
constexpr uint32_t PATH_DISCONNECT_TRACE_MASK = 0x2834011;
constexpr float PATH_DISCONNECT_END_RADIUS = 768.0f;
constexpr float PATH_DISCONNECT_NODE_RADIUS = 256.0f;

struct DisconnectRecord {
  uint16_t node;      // index of the node whose link was cut
  uint16_t linkNode;  // nodeNum of that link
  uint16_t prev;
  uint16_t next;
};
static_assert(sizeof(DisconnectRecord) == 8);

struct DisconnectSet {
  uint16_t nodeA;  // the node whose incoming links were cut
  uint16_t nodeB;  // the one neighbour cut alone, or PATH_DISCONNECT_NO_NODE
  uint16_t first;
};
static_assert(sizeof(DisconnectSet) == 6);

// Level start, before any other path code: empties the pool, the sets and the sight lines.
void Path_InitDisconnectPool();
// After the level's entities spawned (not when restoring from an archive).
void Path_DisconnectStartEntities();
void Path_NotifyBotsAtStart();

bool Path_IsPathDisconnector(const GameEntity* ent);
// The entity form: every link whose clearance box the entity cuts (twice is once: it
// reconnects first), and reconnecting them.
void Path_DisconnectPaths(GameEntity* ent);
void Path_ConnectPaths(GameEntity* ent);
// The node form: the links into node from nodes nearby, or from other alone when given.
void Path_DisconnectNode(PathNode* node);
void Path_DisconnectNodeLinks(PathNode* node, PathNode* other);
// False when no such set holds records; nothing changes then.
bool Path_ConnectNode(PathNode* node);
bool Path_ConnectNodePair(PathNode* node, PathNode* other);
// Level end: every set reconnects.
void Path_ConnectAllSets();

// Link moves: the connected part (the first linkCount links) and the disconnected part each
// stay ascending by nodeNum.
void Path_DisconnectLink(PathNode* node, int linkIndex);
void Path_ReconnectLink(PathNode* node, int linkIndex);
void Path_ReconnectLinkTo(PathNode* node, uint16_t nodeNum);

// The game-state archive: the sets with their rings, and one entity's ring. A record naming a
// node or link the level lacks, or a ring or set count past the pool, refuses the archive.
void Path_WriteDisconnectionSets(MemFile* file);
void Path_ReadDisconnectionSets(GameStateArchive* archive);
void Path_WriteEntityDisconnections(const GameEntity* ent, MemFile* file);
void Path_ReadEntityDisconnections(GameEntity* ent, GameStateArchive* archive);
// Every entity's ring, with the entity numbers and first-record indices.
void Path_WriteEntityRings(MemFile* file);
void Path_ReadEntityRings(GameStateArchive* archive);

// Read access for the archive, the scripts and tests.
uint16_t Path_EntityDisconnectRing(const GameEntity* ent);
uint32_t Path_DisconnectSetCount();
const DisconnectSet* Path_GetDisconnectSet(uint32_t index);
const DisconnectRecord* Path_GetDisconnectRecord(uint32_t index);
uint32_t Path_DisconnectRecordsInUse();
