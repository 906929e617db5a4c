#pragma once
// The path an AI walks: at most 32 points from a found node chain (the destination at index 0),
// the walker's progress along it, and a look-ahead point placed where the path bends away from
// the walker's line and confirmed by a movement trace; trimming, backtracking, cuts at bad places
// and disconnected links, and the frame of a moving parent entity. Server thread only.

#include <cstddef>
#include <cstdint>

#include "ai/path/path_data.h"

constexpr int PATH_MAX_POINTS = 32;
constexpr float PATH_LOOKAHEAD_START = 32768.0f;
constexpr float PATH_LOOKAHEAD_MAX = 65536.0f;
constexpr float PATH_LOOKAHEAD_MIN = 0.001f;
constexpr float PATH_LOOKAHEAD_GROW = 1.1764705f;
constexpr float PATH_LOOKAHEAD_GROW_ADD = 6.4f;
constexpr int32_t PATH_BACKTRACK_AGE_MS = 251;
constexpr float PATH_STEP_HEIGHT = 18.0f;

// Path flags.
constexpr uint32_t PATH_FLAG_AT_END = 0x1;  // set with PATH_FLAG_AT_END_2
constexpr uint32_t PATH_FLAG_TRACE_OK = 0x2;
constexpr uint32_t PATH_FLAG_CUT = 0x4;
constexpr uint32_t PATH_FLAG_ANY_TRAVERSE = 0x10;
constexpr uint32_t PATH_FLAG_LIMITED = 0x20;
constexpr uint32_t PATH_FLAG_AT_END_2 = 0x40;
constexpr uint32_t PATH_FLAG_LARGE_START = 0x80;
constexpr uint32_t PATH_FLAG_STEP_START = 0x100;
constexpr uint32_t PATH_FLAG_KEEP_START = 0x200;
constexpr uint32_t PATH_FLAG_TRACE_OK_TWICE = 0x400;
constexpr uint32_t PATH_FLAG_RANDOM_COSTS = 0x800;
constexpr uint32_t PATH_FLAG_SHRINK_CHOICE = 0x1000;
constexpr uint32_t PATH_FLAG_NO_BAD_PLACE_TEST = 0x2000;
constexpr uint32_t PATH_FLAG_NO_BACKTRACK_GROW = 0x4000;
constexpr uint32_t PATH_FLAG_MOVED = 0x8000;
constexpr uint32_t PATH_FLAG_3D = 0x10000;
constexpr uint32_t PATH_FLAG_PARENT_FRAME = 0x20000;
constexpr uint32_t PATH_FLAG_TRACE_OK_NOW = 0x40000;
constexpr uint32_t PATH_FLAG_NO_CUT = 0x80000;
constexpr uint32_t PATH_FLAG_REPATH = 0x100000;

struct PathPoint {
  float pos[3];  // in the path frame
  float dir[2];  // unit horizontal direction from point index + 1 to this one
  float length;  // from point index + 1 to this one
  int32_t nodeNum;  // -1 for the free goal position
};
static_assert(sizeof(PathPoint) == 28);

struct Path {
  PathPoint points[PATH_MAX_POINTS];
  int8_t pointCount;      // points ahead: [0, pointCount - 1]; pointCount - 1 was passed last
  int8_t origPointCount;  // [pointCount, origPointCount) are passed but kept
  int8_t keepIndex;
  int8_t traverseIndex;  // the point whose node begins a traverse, 0 for none
  int8_t lookaheadIndex;
  int8_t lookaheadState;
  uint16_t dodgeEnt;
  float endPos[3];
  float startPos[3];
  float lookaheadDir[3];  // z holds the slope on a flat path
  float lastGoodLookPos[3];
  float lookaheadDist;
  float lookaheadAmount;  // swept area allowed before the look-ahead point
  float lookaheadFrac;
  uint32_t cornerCount;
  uint32_t flags;
  int32_t buildTime;
  int32_t clearTime;
  uint32_t team;
  float currSegLength;
  float currentPoint[3];
  uint8_t traceFlag;
  float moveCheckPos[2];
  uint32_t randomSpread;
  uint32_t parentEnt;  // 0 for the world
  uint16_t entNum;
  uint32_t traceMask;
};

void Path_Init(Path* path);
void Path_Clear(Path* path);
int Path_Build(Path* path, const float* startPos, const float* goalPos, PathNode* startNode, PathNode* endNode,
               bool hasGoalPos, bool allowAnyTraverse, bool randomFlagCosts);
void Path_UpdateLookahead(Path* path, const float* pos, bool noTrace, bool limitToPath, bool allowBacktrack,
                          const float* dirOverride, const TraceShape* shape);
void Path_UpdateProgress(Path* path, const float* pos, bool noTrace, bool limitToPath, bool allowBacktrack,
                         const float* dirOverride);

// The steps of the update, each on a world position.
void Path_PlaceLookahead(Path* path, const float* pos, bool noTrace, const TraceShape* shape);
void Path_LookaheadToEnd(Path* path, const float* pos, bool noTrace, float sum, const TraceShape* shape);
void Path_SetLookahead(Path* path, const float* pos, const float* point, bool noTrace, float t, int segment,
                       float amount, const TraceShape* shape);
void Path_ShrinkLookahead(Path* path, float amount);
void Path_TrimPassedPoints(Path* path, const float* pos, const float* dirOverride);
void Path_Backtrack(Path* path, const float* pos, const float* dirOverride);
void Path_LimitLookaheadToPath(Path* path, const float* pos);
void Path_UpdateDeviation(Path* path, const float* pos);
void Path_CountCorner(Path* path, int i);
void Path_InitLookahead(Path* path, const float* pos);
void Path_ResetLookahead(Path* path, const float* pos, bool limitToPath);

// Queries.
bool Path_Exists(const Path* path);
bool Path_HasTraverse(const Path* path);
PathNode* Path_TraverseNode(const Path* path);
void Path_ReleaseTraverse(Path* path);
void Path_ClaimTraverse(Path* path);
bool Path_NextLinkDisconnected(const Path* path);
bool Path_LookaheadAmountOdd(const Path* path);
void Path_GetEndPosWorld(const Path* path, float* out);
void Path_GetPointWorld(const Path* path, int index, float* out);
void Path_GetLookaheadDirWorld(const Path* path, float* out);
uint32_t Path_CurrentStances(const Path* path);
// The stances (1 stand, 2 crouch, 4 prone) every node of the route's points allows; 7 without a
// route.
uint32_t Path_RouteStances(const Path* path);

// Trimming.
void Path_DropFarPoints(Path* path, int count, bool keepEndPos);
void Path_CutAtBadPlace(Path* path, uint32_t team);

// Movement traces.
bool Path_CanSeeLookahead(Path* path, const float* from, const float* to, const TraceShape* shape);
bool Path_TraceWalk(const float* from, const float* to, uint16_t ent, uint32_t mask, float* out, float step,
                    bool allowStartSolid, bool is3D, uint8_t* flagOut, const TraceShape* shape, uint32_t parentEnt);
bool Path_TraceStraight(const float* from, const float* to, uint16_t ent, uint32_t mask, uint8_t* flagOut, bool is3D,
                        const TraceShape* shape, float* out, uint32_t parentEnt);
bool Path_StepDown(float* point, uint16_t ent, uint32_t mask, uint8_t* flagOut, uint32_t parentEnt, const float* from);
TraceShape Path_MakeTraceShape(const TraceShape* shape, bool centred, float h);

// Frames of the path's parent entity (none: the world).
void Path_WorldToPathFrame(const Path* path, float* inout);
void Path_PathFrameToWorld(const Path* path, float* inout);
void Path_DirWorldToPathFrame(const Path* path, float* inout);
void Path_DirPathFrameToWorld(const Path* path, float* inout);
void Path_EndPosToLocal(Path* path);
bool Vec3_Equal(const float* a, const float* b);
