#pragma once
// A bot's goal and the tests around it, its path requests (style, danger avoidance, the 501 ms
// back-off after a failure), the checks that ask again, leaving bad places, node traversals with
// their stuck detection, the look-ahead along the path, and the level-start grouping of path
// nodes into connected groups. Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct PathNode;
struct Path;
struct Sentient;
struct UserCmd;

constexpr int32_t BOT_REQUEST_RETRY_MS = 501;
constexpr float BOT_DEFAULT_REQUEST_RADIUS = 16.0f;
constexpr float BOT_DEFAULT_STAY_RADIUS = 400.0f;
constexpr int BOT_STALL_RESET_COUNT = 15;
constexpr int BOT_MAX_SPLIT_GROUPS = 255;
constexpr float BOT_LOOKAHEAD_DIST_SQ = 131072.0f;

// Goal kinds.
constexpr uint8_t BOT_GOAL_NONE = 0;
constexpr uint8_t BOT_GOAL_STAY = 3;
constexpr uint8_t BOT_GOAL_WITHIN_RADIUS = 4;

// Traversal kinds (brain traversal state, low bits).
constexpr uint32_t BOT_TRAVERSE_LADDER = 0x1;
constexpr uint32_t BOT_TRAVERSE_JUMP_UP = 0x2;
constexpr uint32_t BOT_TRAVERSE_JUMP_ACROSS = 0x4;
constexpr uint32_t BOT_TRAVERSE_JUMP_STANDING = 0x8;
constexpr uint32_t BOT_TRAVERSE_OTHER = 0x10;
constexpr uint32_t BOT_TRAVERSE_WALK_FORWARD = 0x20;
constexpr uint32_t BOT_TRAVERSE_OLD_JUMP_UP = 0x40;
constexpr uint32_t BOT_TRAVERSE_OLD_JUMP_STANDING = 0x80;
constexpr uint32_t BOT_TRAVERSE_OLD_JUMP_ACROSS = 0x100;
constexpr uint32_t BOT_TRAVERSE_KIND_MASK = 0x1ff;
constexpr uint32_t BOT_TRAVERSE_STANDING = BOT_TRAVERSE_JUMP_STANDING | BOT_TRAVERSE_OLD_JUMP_STANDING;
constexpr uint32_t BOT_TRAVERSE_ACROSS = BOT_TRAVERSE_JUMP_ACROSS | BOT_TRAVERSE_OLD_JUMP_ACROSS;
constexpr uint32_t BOT_TRAVERSE_SLOW_PROGRESS = 0x800;
constexpr uint32_t BOT_TRAVERSE_ALWAYS_PROGRESS = 0x400;
constexpr uint32_t BOT_TRAVERSE_JUMP_TRIED = 0x4000;

// Brain state flags of these steps.
constexpr uint32_t BOT_STATE_NEW_PATH_FLAG8 = 0x8;
constexpr uint32_t BOT_STATE_FACE_GOAL_YAW = 0x4;
constexpr uint32_t BOT_STATE_NODE_CLAIMED = 0x800;
constexpr uint32_t BOT_STATE_SPRINT_GOAL = 0x1000 | 0x2000;
constexpr uint32_t BOT_STATE_DANGEROUS_PATH = 0x4000;
constexpr uint32_t BOT_STATE_STUCK = 0x80000;
constexpr uint32_t BOT_STATE_STUCK_REPATHED = 0x100000;
constexpr uint32_t BOT_STATE_PATH_CLEARED = 0x400000;
constexpr uint32_t BOT_REPATH_NEW_PATH = 1u << 19;
constexpr uint32_t BOT_REPATH_REQUESTED = 1u << 20;

// Goal tests.
bool Bot_IsGoalPosition(const BotBrain* brain, const float* point);
bool Bot_PathLeadsToGoal(const BotBrain* brain);
bool SV_BotWithinRouteEnd(const BotBrain* brain, float radius);
bool Bot_PathEndNear(const BotBrain* brain, float radius, const float* point);
bool Bot_AtGoal(const BotBrain* brain);
bool Bot_AtGoalNode(const BotBrain* brain);
bool Bot_SettledAtGoal(const BotBrain* brain);
bool Bot_SettledAtStayGoal(const BotBrain* brain);
bool SV_BotAtGuardOrCamp(const BotBrain* brain);
bool Bot_InGoalRadius(const BotBrain* brain);
bool Bot_GoalFarForGrenade(const BotBrain* brain, float* outPoint);
bool Bot_FacingGoalYaw(const BotBrain* brain);
bool Bot_GoalBlocked(BotBrain* brain, PathNode* goal);
bool Bot_SprintAllowed(const BotBrain* brain);
bool Bot_PathTurnsSharply(const BotBrain* brain, const float* direction);
bool Bot_PathClimbs(const BotBrain* brain);
bool Bot_TargetNearGoal(BotBrain* brain);
bool Bot_GoalOverridesCombat(BotBrain* brain);
// The goal position, read from the goal entity when one is set.
void Bot_GetGoalPosition(const BotBrain* brain, float* out);
// Sets a goal (kind 1..5) at a point, with its node when given.
void Bot_SetGoal(BotBrain* brain, const float* pos, float radius, PathNode* node, uint8_t kind);

// Path requests.
bool Bot_PathTo(BotBrain* brain, const float* destination, Path* path, float radius);
int Bot_PathStyle(const BotBrain* brain, const float* destination);
// Drops the route (its zones' traffic lowered); SV_BotSetRoute starts the bookkeeping of the
// route just found in brain->path and raises its zones' traffic.
void SV_BotClearPathState(BotBrain* brain);
void SV_BotSetRoute(BotBrain* brain, int32_t now);
void Bot_ResetPath(GameEntity* ent);
bool Bot_UpdateGoalPath(BotBrain* brain);
void Bot_RepathRequested(BotBrain* brain);
void Bot_CheckPathStall(BotBrain* brain);
bool Bot_PointInFootprint(const float* point, const GameEntity* other, float scale);
void Bot_CheckBlockedByMover(BotBrain* brain);
// The bookkeeping of one path: begun when a path is found, ended when it is cleared.
void Bot_PathStarted(BotBrain* brain, int32_t now);
void Bot_PathBookkeeping(BotBrain* brain, int delta);

// Bad places and node claims.
bool Bot_LeaveBadPlace(BotBrain* brain);
void Bot_CheckBadPlace(BotBrain* brain);
void Bot_MarkDangerArea(GameEntity* ent, GameEntity* source, const float* point, float radius, int32_t durationMs);
void Bot_OnNodeClaimLost(Sentient* sentient);
void Bot_ClaimNode(BotBrain* brain, PathNode* node);
bool Bot_InTrouble(const BotBrain* brain);
PathNode* Bot_FindEscapeNodeOnPath(BotBrain* brain);
int Bot_GatherEscapeNodes(BotBrain* brain, PathNode** out, float radius);
int Bot_FloodSafeZones(BotBrain* brain, float threshold, uint32_t* zoneBits);
int Bot_GatherKillerSpots(BotBrain* brain, bool aiOnly, float (*out)[3], int max);

// Node helpers.
bool Bot_FindCoverNear(const float* point, float radius, uint32_t mask, float* outPos, uint32_t flags);
bool Bot_ChooseNodeNear(BotBrain* brain, const float* point, float radius, PathNode** out);
bool Bot_ChooseNodeAround(BotBrain* brain, PathNode* node, PathNode** out);
bool Bot_NodeVisibleFromMe(BotBrain* brain, PathNode* node, float* outPos);
bool Bot_PointVisibleFromMe(BotBrain* brain, const float* point, PathNode* node, float* outPos);
bool Bot_NodeUsableForRandomPath(BotBrain* brain, PathNode* node, const uint32_t* zoneBits, bool checkZones);
float Bot_NodeYawTo(const PathNode* a, const PathNode* b, bool strict);
float Bot_TraversalYawDelta(const BotBrain* brain);
uint32_t Bot_NodeStanceFlags(const PathNode* node);

// Traversals.
uint32_t Bot_ClassifyTraversal(const PathNode* node);
uint32_t Bot_TraversalKind(const PathNode* node);
// Classifies every traverse begin node into the per-node table.
void Bot_ClassifyAllTraversals();
// Begins the traversal from the path's traversal point: its start and end node numbers are
// checked against the nodes in use (-1: none).
void Bot_BeginTraversal(BotBrain* brain, int32_t startNode, int32_t endNode);
bool Bot_TraversalProgress(BotBrain* brain, int mode, const UserCmd* cmd);
bool Bot_TraversalNeedsJump(const BotBrain* brain);
void Bot_TraversalMove(BotBrain* brain, UserCmd* cmd);
bool Bot_LadderBlocked(BotBrain* brain, bool* outBlocked);
void Bot_AdvancePastTraversal(BotBrain* brain, Path* path);

// Following.
bool Bot_PathLookAhead(BotBrain* brain, float* outDirection);
void Bot_WanderMove(BotBrain* brain, UserCmd* cmd);
bool Bot_MoveBlocked(BotBrain* brain, const UserCmd* cmd);
bool Bot_AvoidFellowOnLink(BotBrain* brain, const PathNode* a, const PathNode* b, float* outOffset);
bool Bot_NextPointAmongEnemies(BotBrain* brain);
// Drops the points the bot has passed: the nearest it stands at or above is the one passed last.
void Bot_AdvanceAlongPath(BotBrain* brain);
// The least movement a bot with a path makes each tick: along the look-ahead, jumping where the
// path climbs more than a step; fills the command's angles, movement and jump button.
void Bot_FollowPath(BotBrain* brain, UserCmd* cmd);

// Node groups.
void Path_BuildSplitGroups();
PathNode* Path_FindUngroupedNode();
// The bots' path set-up at level start: node groups and traversal kinds.
void Bot_PathSetUp();
int32_t Bot_SplitGroupTime();
bool Bot_SplitGroupsNeeded();

// One think of a bot's goal and path: the repath and stall checks, the goal's path, and the
// steering and jumps that follow it, into the tick's command.
void Bot_GoalThink(BotBrain* brain, UserCmd* cmd);

