#pragma once
// The marks AIs leave in the run-time part of the path graph: per-side node claims with their
// overlap nodes, reservations, danger times, and the per-team bad-place counts on links. A side
// is 0 for team 1 and 1 for teams 2 and 3. Server thread only.

#include <cstdint>

struct PathNode;
struct Path;
struct Sentient;
struct GameEntity;
struct BadPlaceArc;

constexpr int32_t PATH_CLAIM_HELD = 0x7fffffff;

int Path_SideOfTeam(uint32_t team);
bool Path_IsClaimedBy(const PathNode* node, const Sentient* s);
bool Path_IsNodeFreeFor(const PathNode* node, const Sentient* s);
// May release the claims of others on the node when they hold it indefinitely.
bool Path_CanClaimNode(PathNode* node, Sentient* s);
void Path_ClaimNode(PathNode* node, Sentient* s);
// The claim of a node that takes it from its holders (they are kept off it for a while).
void Path_ClaimNodeDisplacing(PathNode* node, Sentient* s);
// The node stays unclaimable for holdMs after the release (0: free at once).
void Path_ReleaseNodeClaim(Sentient* s, int32_t holdMs);
void Path_ReleaseNodeClaimNow(Sentient* s);
void Path_ReserveNode(PathNode* node, uint32_t team, int32_t ms);
// A sentient's node: the old claim released (kept as prevnode), the new one claimed; a node of
// spawnflag 0x40 whose claim still runs is taken from its holders. Null only releases.
void Sentient_ClaimNode(Sentient* s, PathNode* node);
void Sentient_ReserveNodeForTeam(Sentient* s, PathNode* node);
// At most every 2450 ms: the cover nodes of spawnflag 0x80000 within 80 units that face the
// sentient's node while it faces them are reserved for its team for 2500 ms.
void Sentient_ReserveFacingNodes(Sentient* s);
void Path_MarkPathDangerous(const Path* path, uint32_t team, int32_t time, bool withNeighbours);

// The cylinder-sector test for a point of the bad places' point radius.
bool Path_PointInArc(const float* point, const float* origin, float radius, float halfHeight, float yawStart,
                     float yawEnd);
// The first link from node index a to node number b carries a bad place for the team.
bool Path_LinkHasBadPlace(int32_t a, uint32_t b, uint32_t team);
// Bad places add delta to the counts of the links they cover (teams of mask bits 0x2, 0x4, 0x8).
void Path_MarkBadPlaceArc(const BadPlaceArc* arc, uint8_t teamMask, uint8_t flags, int8_t delta);
void Path_MarkBadPlaceVolume(const GameEntity* brush, uint8_t teamMask, uint8_t flags, int8_t delta);
void Path_MarkBadPlaceGlobal(uint8_t teamMask, uint8_t flags, int8_t delta);
