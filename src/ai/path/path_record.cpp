/*
 * Keeps an AI's path record: builds it from a search result, moves it along with the walker and
 * picks the point to steer at. Points are stored goal first, so index 0 is the goal, pointCount -
 * 1 is the point last passed, and those from there up to origPointCount are behind the walker and
 * can be taken back. Positions are held in the frame of the parent entity and converted at the
 * edges. An update first moves the current point forward or back, then spends lookaheadAmount, an
 * area budget, to place the look-ahead. A trace to that point then enlarges the budget or shrinks
 * it.
 */
#include "ai/path/path_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bot_behaviour.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_search.h"
#include "ai/ai_badplace.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_state.h"
#include "collision/cm_trace.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

// A squared horizontal distance: a goal within about 0.0017 units of the end node counts as lying
// on it.
constexpr float PATH_END_MATCH_SQ = 3e-6f;
constexpr float PATH_TRIM_AMOUNT = 16384.0f;
constexpr int PATH_REPATH_POINTS = 8;
constexpr float PATH_BACKTRACK_BUDGET = 0.17647052f;
// 256 units squared; backtracking does not go on to points farther away than this.
constexpr float PATH_BACKTRACK_REACH_SQ = 65536.0f;
constexpr float PATH_FLAT_HEIGHT = 72.0f;
constexpr float PATH_SLOPE_PER_UNIT = 1.3333334f;
constexpr float PATH_DEVIATION_AREA = 32768.0f;
constexpr float PATH_MIN_AMOUNT = 64.0f;
// 30 units squared: a remembered look position closer than this is given up.
constexpr float PATH_GOOD_LOOK_SQ = 900.0f;
constexpr uint32_t PATH_TRACE_DROP = 0x2000000;
constexpr uint32_t SURF_LADDER_LIKE = 0x200;
constexpr int PATH_WALK_STEPS = 64;

// ---- small geometry on horizontal vectors ----

float Cross2(const float* a, const float* b) { return a[0] * b[1] - a[1] * b[0]; }
float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
float Length2(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
float DistSq2(const float* a, const float* b) {
  const float x = a[0] - b[0], y = a[1] - b[1];
  return x * x + y * y;
}

bool Is3D(const Path* path) { return (path->flags & PATH_FLAG_3D) != 0; }

// The direction from a to b normalised as the look-ahead keeps it: 3-D on a 3-D path, else
// horizontal with the height change per unit of horizontal distance in z; the length.
float LookDirection(const Path* path, const float* a, const float* b, float* out) {
  float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  if (Is3D(path)) {
    const float len = Vec3_Length(d);
    for (int i = 0; i < 3; i++) out[i] = len > 0.0f ? d[i] / len : 0.0f;
    return len;
  }
  const float len = Length2(d);
  // On a flat path a target straight above or below has no horizontal length, so both the
  // direction and the distance come out as zero.
  if (len <= 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return 0.0f;
  }
  out[0] = d[0] / len;
  out[1] = d[1] / len;
  // This is a slope, not a unit component: a rise of 10 over 40 horizontal units gives 0.25.
  out[2] = d[2] / len;
  return len;
}

// The dot product the path's own directions are compared with: horizontal, plus z on a 3-D path.
float RefDot(const Path* path, const float* v, const float* ref) {
  return v[0] * ref[0] + v[1] * ref[1] + (Is3D(path) ? v[2] * ref[2] : 0.0f);
}

// The reference direction of an update: the override carried into the path frame, or the
// look-ahead direction.
void RefDirection(const Path* path, const float* dirOverride, float* out) {
  if (!dirOverride) {
    std::memcpy(out, path->lookaheadDir, 3 * sizeof(float));
    if (!Is3D(path)) out[2] = 0.0f;
    return;
  }
  std::memcpy(out, dirOverride, 3 * sizeof(float));
  Path_DirWorldToPathFrame(path, out);
  // The height is dropped before normalising, so that the remaining horizontal part gets full
  // length.
  if (!Is3D(path) || path->parentEnt) out[2] = 0.0f;
  Math_NormalizeVec3(out);
}

// The walker's horizontal distance from the line through point i along its direction.
float Offset(const Path* path, int i, const float* p) {
  // The stored direction has unit length, so the cross product is the distance itself: direction
  // (1, 0) and an offset of (5, 3) give 3. A point with a zero direction, such as the start, gives
  // 0.
  const PathPoint& q = path->points[i];
  const float v[2] = {p[0] - q.pos[0], p[1] - q.pos[1]};
  return std::fabs(Cross2(q.dir, v));
}

float SegmentLength(const Path* path, int i) {
  // Segment i runs from point i + 1 to point i. The one being walked is shortened as the walker
  // advances, so its remaining length is kept apart in currSegLength.
  return i == path->pointCount - 2 ? path->currSegLength : path->points[i].length;
}

void Local(const Path* path, const float* pos, float* out) {
  std::memcpy(out, pos, 3 * sizeof(float));
  Path_WorldToPathFrame(path, out);
}

PathNode* PointNode(const Path* path, int i) {
  // A negative node number marks a free point that stands for no node, such as a goal away from
  // its end node.
  if (i < 0 || i >= PATH_MAX_POINTS || path->points[i].nodeNum < 0) return nullptr;
  return Path_NodeFromIndex(path->points[i].nodeNum);
}

void Grow(Path* path, float sum, float factor) {
  if (sum <= 0.0f) return;
  path->lookaheadAmount = std::min(path->lookaheadAmount + sum * factor, PATH_LOOKAHEAD_MAX);
}

// ---- traces ----

bool IsSlope(const TraceResult& tr) {
  if ((tr.surfaceFlags & SURF_LADDER_LIKE) && tr.normal[2] > 0.0f) return true;
  // A normal height between 0.55 and 0.85 is a surface tilted by roughly 32 to 57 degrees.
  return tr.normal[2] > 0.55f && tr.normal[2] < 0.85f;
}

void Trace(TraceResult* tr, const float* start, const float* end, const TraceShape& box, uint16_t ent, uint32_t mask) {
  // The entity-aware trace of a moving parent and the plain trace are one here: the game's box
  // trace meets both the world and the entities.
  const Bounds bounds = {{box.centre[0], box.centre[1], box.centre[2]}, {box.half[0], box.half[1], box.half[2]}};
  G_TraceBox(tr, start, end, &bounds, ent, mask);
}

void Reached(const float* a, const float* b, float fraction, float* out) {
  for (int i = 0; i < 3; i++) out[i] = a[i] + fraction * (b[i] - a[i]);
}

bool IsStandShape(const TraceShape* shape) {
  // A null shape means the standing one. The comparison is bytewise, so a shape that differs in a
  // single value is treated as special.
  return !shape || std::memcmp(shape, &g_pathShapeStand, sizeof(TraceShape)) == 0;
}

}  // namespace

// ---- frames ----

void Path_WorldToPathFrame(const Path* path, float* inout) { Path_EntityWorldToLocal(path->parentEnt, inout); }
void Path_PathFrameToWorld(const Path* path, float* inout) { Path_EntityLocalToWorld(path->parentEnt, inout); }
void Path_DirWorldToPathFrame(const Path* path, float* inout) { Path_EntityDirWorldToLocal(path->parentEnt, inout); }
void Path_DirPathFrameToWorld(const Path* path, float* inout) { Path_EntityDirLocalToWorld(path->parentEnt, inout); }
// Converts in place, so it must run once per world-space endPos; a second call would transform the
// position again.
void Path_EndPosToLocal(Path* path) { Path_WorldToPathFrame(path, path->endPos); }

bool Vec3_Equal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// ---- the record ----

void Path_Init(Path* path) {
  // Wipes the record without releasing a claimed traverse node, so it suits a fresh record; a path
  // in use goes through Path_Clear.
  std::memset(path, 0, sizeof(*path));
  path->lookaheadAmount = PATH_LOOKAHEAD_START;
  path->dodgeEnt = PATH_ENTITY_NONE;
}

void Path_Clear(Path* path) {
  // Must come before the index and the counts are reset, because the claimed node is looked up
  // through them.
  if (path->traverseIndex > 0) Path_ReleaseTraverse(path);
  path->traverseIndex = 0;
  if (path->pointCount > 0) path->clearTime = G_GetLevel()->time;
  path->lastGoodLookPos[0] = path->lastGoodLookPos[1] = path->lastGoodLookPos[2] = 0.0f;
  // The counts alone empty the path. The look-ahead direction and amount survive, and Path_Build
  // uses them to carry on smoothly with the next path.
  path->pointCount = path->origPointCount = 0;
  path->lookaheadState = -1;
  path->traceFlag = 0;
  path->parentEnt = 0;
}

bool Path_Exists(const Path* path) { return path->pointCount > 0; }
// Index 0 stands for no traverse, so the goal point cannot be the start of one.
bool Path_HasTraverse(const Path* path) { return path->pointCount >= 1 && path->traverseIndex > 0; }
PathNode* Path_TraverseNode(const Path* path) { return PointNode(path, path->traverseIndex); }

void Path_ReleaseTraverse(Path* path) {
  if (PathNode* node = Path_TraverseNode(path)) {
    // Stops at zero, so an extra release cannot wrap the user count around.
    if (node->pathUsers) node->pathUsers--;
  }
}

void Path_ClaimTraverse(Path* path) {
  if (PathNode* node = Path_TraverseNode(path)) node->pathUsers++;
}

bool Path_LookaheadAmountOdd(const Path* path) {
  return path->lookaheadAmount < 1024.0f || path->lookaheadAmount > 32768.0f;
}

void Path_GetEndPosWorld(const Path* path, float* out) {
  std::memcpy(out, path->endPos, 3 * sizeof(float));
  Path_PathFrameToWorld(path, out);
}

// The index is not checked, so it must name a point of the path.
void Path_GetPointWorld(const Path* path, int index, float* out) {
  std::memcpy(out, path->points[index].pos, 3 * sizeof(float));
  Path_PathFrameToWorld(path, out);
}

void Path_GetLookaheadDirWorld(const Path* path, float* out) {
  std::memcpy(out, path->lookaheadDir, 3 * sizeof(float));
  Path_DirPathFrameToWorld(path, out);
}

int Path_Build(Path* path, const float* startPos, const float* goalPos, PathNode* startNode, PathNode* endNode,
               bool hasGoalPos, bool allowAnyTraverse, bool randomFlagCosts) {
  // Has to run while the old points are still there: it adds the walker's distance from the old
  // path to the budget that the new path starts with.
  Path_UpdateDeviation(path, startPos);
  const uint32_t parentEnt = startNode->parent;
  // The old end and flags are saved because they are overwritten below, yet they decide whether
  // endPos changes and how the look-ahead starts.
  const float oldEnd[3] = {path->endPos[0], path->endPos[1], path->endPos[2]};
  const bool hadPoints = path->pointCount > 0;
  const uint32_t oldFlags = path->flags;
  path->parentEnt = parentEnt;
  float start[3];
  Local(path, startPos, start);

  // The destination: the goal position standing for the end node, or a free point before it.
  PathPoint goal = {};
  bool freeGoal = false;
  if (hasGoalPos) {
    std::memcpy(goal.pos, goalPos, sizeof(goal.pos));
    goal.nodeNum = Path_NodeIndex(endNode);
    // A goal off the end node becomes a point of its own in front of that node, which shifts the
    // indices of the nodes by one.
    if (DistSq2(goal.pos, endNode->origin) >= PATH_END_MATCH_SQ) {
      goal.nodeNum = -1;
      freeGoal = true;
    }
  } else {
    std::memcpy(goal.pos, endNode->origin, sizeof(goal.pos));
    goal.nodeNum = Path_NodeIndex(endNode);
  }
  path->flags = 0;
  std::memcpy(path->startPos, start, sizeof(start));
  // endPos stays as it is when the old path had the same end and neither path has a parent.
  // Otherwise it is written in world space and brought into the path frame by Path_EndPosToLocal
  // further down.
  if (!(hadPoints && !(oldFlags & PATH_FLAG_PARENT_FRAME) && !startNode->parent && Vec3_Equal(oldEnd, goal.pos))) {
    if (hasGoalPos) {
      std::memcpy(path->endPos, goal.pos, sizeof(goal.pos));
      Path_PathFrameToWorld(path, path->endPos);
    } else {
      Path_GetNodeOrigin(endNode, path->endPos);
    }
  }
  Path_Clear(path);
  path->keepIndex = 0;
  // Path_Clear has just reset the parent, so it is set again.
  path->parentEnt = parentEnt;

  // The chain from the goal back to the start, turned to point toward the goal.
  const int base = freeGoal ? 1 : 0;
  int count = 0;
  int traverse = 0;
  PathNode* toward = nullptr;
  // Turns the search's parentNode links around in place, so the back link is read before it is
  // overwritten. Afterwards the links lead from the start to the goal.
  for (PathNode* node = endNode; node && count < static_cast<int>(PATH_MAX_NODES);) {
    PathNode* back = node == startNode ? nullptr : node->parentNode;
    if (toward && Path_IsTraverseLink(node, toward)) {
      // Gives up on a traverse this walker may not use. The path has been cleared by now, so the
      // caller gets 0 and an empty path.
      if (!allowAnyTraverse && !SV_BotIsWalkTraversal(node)) return 0;
      // Later hits lie nearer the start and replace earlier ones, so the first traverse to be met
      // is kept. With a free goal and the chain S, C, D, E, a traverse from C to D gives 1 + 2 =
      // 3, the index of C.
      traverse = base + count;
    }
    node->parentNode = toward;
    toward = node;
    node = back;
    count++;
  }
  int total = count + base;
  if (total > PATH_MAX_POINTS) {
    // A chain that is too long loses its goal end, since the walker needs the near part first.
    // With an excess of 3, traverse index 5 becomes 2.
    const int excess = total - PATH_MAX_POINTS;
    path->flags |= PATH_FLAG_CUT;
    traverse = std::max(traverse - excess, 0);
    total = PATH_MAX_POINTS;
  }
  // From the start forward: the start node at the highest index.
  PathNode* node = startNode;
  for (int i = total - 1; i >= 0 && node; i--) {
    // Slot 0 is left to the goal, which is filled in below; on a cut path it holds an ordinary
    // node instead.
    if (i == 0 && !(path->flags & PATH_FLAG_CUT)) break;
    path->points[i] = {};
    std::memcpy(path->points[i].pos, node->origin, sizeof(node->origin));
    path->points[i].nodeNum = Path_NodeIndex(node);
    node = node->parentNode;
  }
  if (!(path->flags & PATH_FLAG_CUT)) path->points[0] = goal;
  if (parentEnt) path->flags |= PATH_FLAG_PARENT_FRAME;
  path->traverseIndex = static_cast<int8_t>(traverse);
  // Claims the node after the points are written, because the lookup goes through them.
  if (path->traverseIndex > 0) Path_ClaimTraverse(path);
  PathPoint& first = path->points[total - 1];
  first.dir[0] = first.dir[1] = 0.0f;
  first.length = 0.0f;
  std::memcpy(path->currentPoint, first.pos, sizeof(first.pos));
  // The direction and length at point k describe the walk from k + 1 to k, which is why the start
  // point, having nothing before it, got zeros above.
  for (int k = 0; k <= total - 2; k++) {
    PathPoint& p = path->points[k];
    const PathPoint& from = path->points[k + 1];
    float d[3] = {p.pos[0] - from.pos[0], p.pos[1] - from.pos[1], p.pos[2] - from.pos[2]};
    const float horizontal = Length2(d);
    p.dir[0] = horizontal > 0.0f ? d[0] / horizontal : 0.0f;
    p.dir[1] = horizontal > 0.0f ? d[1] / horizontal : 0.0f;
    p.length = Is3D(path) ? Vec3_Length(d) : horizontal;
  }
  path->currSegLength = total >= 2 ? path->points[total - 2].length : 0.0f;
  path->pointCount = path->origPointCount = static_cast<int8_t>(total);
  if (allowAnyTraverse) path->flags |= PATH_FLAG_ANY_TRAVERSE;
  if (randomFlagCosts) path->flags |= PATH_FLAG_RANDOM_COSTS;
  path->buildTime = G_GetLevel()->time;
  Path_EndPosToLocal(path);

  // A zero budget leaves the look-ahead unplaced; the path is still built.
  if (path->lookaheadAmount == 0.0f) return 1;
  const uint32_t startModes = PATH_FLAG_LARGE_START | PATH_FLAG_STEP_START | PATH_FLAG_KEEP_START;
  if (!(oldFlags & startModes)) {
    Path_InitLookahead(path, startPos);
    return 1;
  }
  path->cornerCount = 0;
  if (oldFlags & PATH_FLAG_LARGE_START) {
    path->lookaheadAmount = PATH_LOOKAHEAD_START;
  } else {
    path->lookaheadAmount = 4096.0f;
    if (oldFlags & PATH_FLAG_STEP_START) path->cornerCount = 2;
  }
  path->lookaheadDir[0] = path->lookaheadDir[1] = path->lookaheadDir[2] = 0.0f;
  // A failed trace shrinks the budget and pulls the look-ahead closer, so repeated updates search
  // for a visible point. The loop ends at the first good trace, after one run in step mode, or
  // after 16 tries.
  for (int run = 0; run < 16; run++) {
    Path_UpdateLookahead(path, startPos, false, false, false, nullptr, nullptr);
    if ((oldFlags & PATH_FLAG_STEP_START) || (path->flags & PATH_FLAG_TRACE_OK_NOW)) break;
  }
  path->cornerCount = 0;
  return 1;
}

// ---- the per-think update ----

void Path_UpdateLookahead(Path* path, const float* pos, bool noTrace, bool limitToPath, bool allowBacktrack,
                          const float* dirOverride, const TraceShape* shape) {
  if (path->pointCount <= 0) return;
  float p[3];
  Local(path, pos, p);
  path->flags &= ~(PATH_FLAG_MOVED | PATH_FLAG_LIMITED);
  // The walker has reached the start of the traverse, so it steers straight at the current point
  // with no trace and no trimming.
  if (path->traverseIndex == path->pointCount - 1) {
    path->lookaheadDist = LookDirection(path, p, path->currentPoint, path->lookaheadDir);
    path->flags |= PATH_FLAG_AT_END | PATH_FLAG_AT_END_2;
    path->lookaheadFrac = 0.0f;
    path->lookaheadIndex = path->traverseIndex;
    return;
  }
  float ref[3];
  RefDirection(path, dirOverride, ref);
  bool reversal = false;
  if (dirOverride) {
    float look[3] = {path->lookaheadDir[0], path->lookaheadDir[1], Is3D(path) ? path->lookaheadDir[2] : 0.0f};
    // An override about 85 degrees or more away from the present look direction counts as a
    // reversal, which suspends trimming below.
    reversal = Vec3_Dot(ref, look) <= 0.08f;
  }
  const bool young = G_GetLevel()->time - path->buildTime < PATH_BACKTRACK_AGE_MS;
  const bool backtrackOk = allowBacktrack && ((path->flags & PATH_FLAG_TRACE_OK_NOW) || !young);
  // A freshly built path is treated like a reversal, so its points are not trimmed yet.
  if (young) reversal = true;
  const float toCurrent[3] = {path->currentPoint[0] - p[0], path->currentPoint[1] - p[1], path->currentPoint[2] - p[2]};
  // How far the current point lies ahead of the walker along the reference direction; zero or less
  // means it has been passed.
  const float d = RefDot(path, toCurrent, ref);
  if (d <= 0.0f) {
    // Search again when the next link has been disconnected, or when a path that was cut short is
    // down to its last eight points and needs its continuation.
    if (Path_NextLinkDisconnected(path) || ((path->flags & PATH_FLAG_CUT) && path->pointCount <= PATH_REPATH_POINTS)) {
      if (!(path->flags & PATH_FLAG_NO_CUT)) {
        float end[3];
        Path_GetEndPosWorld(path, end);
        PathRequest request = {};
        request.path = path;
        request.startPos = pos;
        request.goalPos = end;
        request.allowAnyTraverse = (path->flags & PATH_FLAG_ANY_TRAVERSE) ? 1 : 0;
        request.randomFlagCosts = (path->flags & PATH_FLAG_RANDOM_COSTS) ? 1 : 0;
        request.entNum = PATH_ENTITY_NONE;
        request.badPlaceAvoid = 1.0f;
        // The request names this same path as its record, so the update ends here and does not go
        // on with the values read before the search.
        Path_FindPath(&request);
        return;
      }
      path->flags |= PATH_FLAG_REPATH;
    }
    if (!reversal && ((path->flags & PATH_FLAG_TRACE_OK) || path->lookaheadAmount <= PATH_TRIM_AMOUNT)) {
      Path_TrimPassedPoints(path, pos, dirOverride);
    }
    // Runs after trimming, so the area behind the new current point is what gets taken off the
    // budget.
    if (limitToPath) Path_LimitLookaheadToPath(path, pos);
  } else if (backtrackOk && path->lookaheadAmount >= PATH_MIN_AMOUNT) {
    Path_Backtrack(path, pos, dirOverride);
  }
  Path_PlaceLookahead(path, pos, noTrace, shape);
}

void Path_UpdateProgress(Path* path, const float* pos, bool noTrace, bool limitToPath, bool allowBacktrack,
                         const float* dirOverride) {
  Path_UpdateLookahead(path, pos, noTrace, limitToPath, allowBacktrack, dirOverride, nullptr);
}

void Path_PlaceLookahead(Path* path, const float* pos, bool noTrace, const TraceShape* shape) {
  if (path->currSegLength <= 0.0f || path->pointCount < 2) {
    Path_LookaheadToEnd(path, pos, noTrace, 0.0f, shape);
    return;
  }
  float p[3];
  Local(path, pos, p);
  float sum = 0.0f;
  // Adds up segment length times the walker's distance from the segment's line, so the look-ahead
  // reaches far along straight stretches and stays near at bends. With a budget of 1000, segments
  // of 100 at distances 5 and 10 add 500 and 1000; the excess of 500 divided by 10 puts the
  // look-ahead 50 units before the second point.
  for (int i = path->pointCount - 2; i >= path->traverseIndex; i--) {
    const float len = SegmentLength(path, i);
    const float perp = Offset(path, i, p);
    sum += len * perp;
    if (path->cornerCount == 2) Path_CountCorner(path, i);
    // A corner count of 2 also forces the look-ahead past the next two points, whatever the budget
    // says; with a count of 0 this part has no effect.
    if (sum < path->lookaheadAmount || static_cast<int>(path->cornerCount) + i > path->pointCount - 2) continue;
    // Back off from point i toward the walker until the swept area is the budget.
    const float t = std::min(len, perp > 0.0f ? (sum - path->lookaheadAmount) / perp : 0.0f);
    const PathPoint& q = path->points[i];
    // The segment being walked starts at the moving current point, not at the stored point behind
    // it.
    const float* from = i == path->pointCount - 2 ? path->currentPoint : path->points[i + 1].pos;
    const float f = len > 0.0f ? t / len : 0.0f;
    float point[3];
    if (Is3D(path)) {
      for (int k = 0; k < 3; k++) point[k] = q.pos[k] + f * (from[k] - q.pos[k]);
    } else {
      point[0] = q.pos[0] - t * q.dir[0];
      point[1] = q.pos[1] - t * q.dir[1];
      point[2] = q.pos[2] + f * (from[2] - q.pos[2]);
    }
    path->flags &= ~(PATH_FLAG_AT_END | PATH_FLAG_AT_END_2);
    Path_SetLookahead(path, pos, point, noTrace, t, i, path->lookaheadAmount, shape);
    return;
  }
  Path_LookaheadToEnd(path, pos, noTrace, sum, shape);
}

void Path_LookaheadToEnd(Path* path, const float* pos, bool noTrace, float sum, const TraceShape* shape) {
  path->flags |= PATH_FLAG_AT_END | PATH_FLAG_AT_END_2;
  float target[3];
  // Stops at the traverse point, or at the goal when there is no traverse; with no segment left
  // the current point is the target.
  if (path->traverseIndex == path->pointCount - 1) {
    std::memcpy(target, path->currentPoint, sizeof(target));
  } else {
    std::memcpy(target, path->points[path->traverseIndex].pos, sizeof(target));
  }
  Path_SetLookahead(path, pos, target, noTrace, 0.0f, path->traverseIndex, sum, shape);
  // Caps the budget at the area that was really used, but not below the starting amount, so a
  // short rest of the path does not leave a large unused budget.
  path->lookaheadAmount = std::min(path->lookaheadAmount, std::max(sum, PATH_LOOKAHEAD_START));
}

void Path_SetLookahead(Path* path, const float* pos, const float* point, bool noTrace, float t, int segment,
                       float amount, const TraceShape* shape) {
  float p[3];
  Local(path, pos, p);
  // Trimming or clearing can leave the old index beyond the remaining points, and the trace below
  // looks up the node at that index.
  if (path->lookaheadIndex >= path->pointCount - 1) {
    path->lookaheadFrac = 0.0f;
    path->lookaheadIndex = static_cast<int8_t>(path->pointCount - 1);
  }
  float target[3];
  std::memcpy(target, point, sizeof(target));
  if (noTrace) {
    // Without a trace the point counts as unproven: the budget shrinks and the remembered good
    // position is dropped.
    Path_ShrinkLookahead(path, amount);
    path->lastGoodLookPos[0] = path->lastGoodLookPos[1] = path->lastGoodLookPos[2] = 0.0f;
  } else {
    float world[3];
    std::memcpy(world, point, sizeof(world));
    Path_PathFrameToWorld(path, world);
    if (Path_CanSeeLookahead(path, pos, world, shape)) {
      std::memcpy(path->lastGoodLookPos, point, sizeof(path->lastGoodLookPos));
      path->lookaheadAmount =
          std::min(path->lookaheadAmount * PATH_LOOKAHEAD_GROW + PATH_LOOKAHEAD_GROW_ADD, PATH_LOOKAHEAD_MAX);
      path->flags |= PATH_FLAG_TRACE_OK_NOW;
      // The second flag needs an earlier success that no failure has cleared since.
      path->flags |= (path->flags & PATH_FLAG_TRACE_OK) ? PATH_FLAG_TRACE_OK_TWICE : PATH_FLAG_TRACE_OK;
    } else {
      const float* good = path->lastGoodLookPos;
      // Zero x and y mean that nothing is remembered. A good position more than 30 units away is
      // steered to again; otherwise the new point is used although its trace failed.
      if ((good[0] != 0.0f || good[1] != 0.0f) && DistSq2(good, p) > PATH_GOOD_LOOK_SQ) {
        std::memcpy(target, good, sizeof(target));
      } else {
        path->lastGoodLookPos[0] = path->lastGoodLookPos[1] = path->lastGoodLookPos[2] = 0.0f;
      }
      // Read before Path_ShrinkLookahead clears the flag.
      const bool wasGood = (path->flags & PATH_FLAG_TRACE_OK) != 0;
      Path_ShrinkLookahead(path, amount);
      const int li = path->lookaheadIndex;
      if (wasGood && li < path->pointCount && li >= 0) {
        const float len = li == path->pointCount - 2 ? path->currSegLength : path->points[li].length;
        // On the first failure after a success the old direction is kept, as long as the segment
        // still reaches back to the old look-ahead. A single blocked trace therefore does not
        // swing the walker around.
        if (len >= path->lookaheadFrac) return;
      }
    }
  }
  path->lookaheadDist = LookDirection(path, p, target, path->lookaheadDir);
  path->lookaheadFrac = t;
  path->lookaheadIndex = static_cast<int8_t>(segment);
}

void Path_ShrinkLookahead(Path* path, float amount) {
  // Scales the amount passed in, not the stored budget: 10000 becomes 8000, or 5625 while an
  // entity is being dodged. The trace flag is read before the last line clears it.
  float next;
  if (path->flags & PATH_FLAG_SHRINK_CHOICE) {
    next = amount * ((path->flags & PATH_FLAG_TRACE_OK) ? 0.75f : 0.5625f);
  } else {
    next = amount * (path->dodgeEnt == PATH_ENTITY_NONE ? 0.8f : 0.5625f);
  }
  path->lookaheadAmount = std::max(next, PATH_LOOKAHEAD_MIN);
  path->flags &= ~(PATH_FLAG_AT_END | PATH_FLAG_TRACE_OK | PATH_FLAG_TRACE_OK_TWICE);
}

void Path_TrimPassedPoints(Path* path, const float* pos, const float* dirOverride) {
  float ref[3], p[3];
  RefDirection(path, dirOverride, ref);
  Local(path, pos, p);
  // Points beyond the present look-ahead segment or the traverse start are not trimmed, so neither
  // index is left pointing behind the walker.
  const int limit = std::max<int>(path->lookaheadIndex, path->traverseIndex);
  int passed = 0;
  int i = path->pointCount - 2;
  for (; i >= limit; i--) {
    const float* q = path->points[i].pos;
    const float v[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    if (RefDot(path, v, ref) > 0.0f) break;
    passed++;
  }
  if (i < limit && passed > 0) return;  // every point down to the limit lies behind
  // Makes a stored point the current one. origPointCount stays, so the points behind remain for
  // Path_Backtrack. With 6 points and 2 passed, point 3 becomes current, the next length is that
  // of point 2, and pointCount becomes 4.
  auto stepTo = [path](int last) {
    const int dropped = path->pointCount - 1 - last;
    std::memcpy(path->currentPoint, path->points[last].pos, sizeof(path->currentPoint));
    path->currSegLength = last >= 1 ? path->points[last - 1].length : 0.0f;
    path->keepIndex = static_cast<int8_t>(std::max(path->keepIndex - dropped, 0));
    path->pointCount = static_cast<int8_t>(last + 1);
  };
  if (passed > 0) stepTo(path->pointCount - 1 - passed);
  if (path->pointCount < 2) return;
  // The walker's progress along the current segment.
  const PathPoint& next = path->points[path->pointCount - 2];
  const float v[3] = {p[0] - path->currentPoint[0], p[1] - path->currentPoint[1], p[2] - path->currentPoint[2]};
  float along;
  if (Is3D(path)) {
    float d[3] = {next.pos[0] - path->currentPoint[0], next.pos[1] - path->currentPoint[1],
                  next.pos[2] - path->currentPoint[2]};
    Math_NormalizeVec3(d);
    along = Vec3_Dot(v, d);
  } else {
    along = Dot2(v, next.dir);
  }
  // The walker is still behind the current point along this segment, so there is nothing to move.
  if (along <= 0.0f) return;
  if (along >= path->currSegLength - 0.0001f) {
    // Steps on to the next point when the segment is used up, but not on to the goal, so at least
    // one segment is left.
    if (path->pointCount - 2 >= limit && path->pointCount - 2 > 0) stepTo(path->pointCount - 2);
    return;
  }
  const float f = path->currSegLength > 0.0f ? along / path->currSegLength : 0.0f;
  if (Is3D(path)) {
    for (int k = 0; k < 3; k++) path->currentPoint[k] += f * (next.pos[k] - path->currentPoint[k]);
  } else {
    path->currentPoint[0] += along * next.dir[0];
    path->currentPoint[1] += along * next.dir[1];
    path->currentPoint[2] += f * (next.pos[2] - path->currentPoint[2]);
  }
  // Keeps currSegLength equal to the distance from the moved current point to the next one.
  path->currSegLength -= along;
}

void Path_Backtrack(Path* path, const float* pos, const float* dirOverride) {
  float ref[3], p[3];
  RefDirection(path, dirOverride, ref);
  Local(path, pos, p);
  const float budget = path->lookaheadAmount * PATH_BACKTRACK_BUDGET;
  if (path->pointCount < 2) return;
  // Starts at minus the area still ahead on the current segment. The loop first adds the area of
  // that whole segment, which leaves the part already walked.
  float sum = -(Offset(path, path->pointCount - 2, p) * path->currSegLength);
  const float growFactor = (path->flags & PATH_FLAG_TRACE_OK) ? 1.0f : 0.75f;
  auto dist = [path, &p, &ref](const float* x) {
    const float v[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    return RefDot(path, v, ref);
  };
  // Below the traverse index there is no further segment to walk, so the length is 0.
  auto lengthOf = [path](int k) { return k >= path->traverseIndex && k >= 0 ? path->points[k].length : 0.0f; };
  // Goes back toward the start. P is the farther point and Q the one after it in walking order, so
  // a result lies between the two.
  for (int k = path->pointCount - 1; k < path->origPointCount && k >= 1; k++) {
    const PathPoint& P = path->points[k];
    const PathPoint& Q = path->points[k - 1];
    const float hSq = DistSq2(P.pos, p);
    // After a slope trace the height limit grows with distance: 30 units away allows 72 + 40 =
    // 112.
    const float tall = (path->traceFlag ? PATH_FLAT_HEIGHT + PATH_SLOPE_PER_UNIT * std::sqrt(hSq) : PATH_FLAT_HEIGHT);
    bool stopAtQ = false, place = false;
    float f = 0.0f;
    if (hSq > PATH_BACKTRACK_REACH_SQ || (!Is3D(path) && std::fabs(P.pos[2] - p[2]) > tall)) {
      path->flags |= PATH_FLAG_LIMITED;
      stopAtQ = true;
    } else if (dist(P.pos) <= 0.0f) {
      if (dist(Q.pos) <= 0.0f) {
        stopAtQ = true;
      } else {
        // P lies behind the walker and Q ahead, so the current point goes where the segment
        // crosses the walker's position: -30 and 10 give -30 / -40 = 0.75 of the way from P to Q.
        f = dist(P.pos) / (dist(P.pos) - dist(Q.pos));
        place = true;
      }
    } else {
      const float v[2] = {P.pos[0] - p[0], P.pos[1] - p[1]};
      if (Dot2(v, P.dir) <= 0.0f) return;
      const float area = Offset(path, k - 1, p) * Q.length;
      sum += area;
      if (sum >= budget) {
        // Places the point where the budget runs out. With a budget of 100, 60 already spent and a
        // segment area of 80, the excess of 40 gives 0.5, halfway from P to Q.
        f = area > 0.0f ? (sum - budget) / area : 0.0f;
        sum -= area;
        place = true;
      }
    }
    if (stopAtQ) {
      std::memcpy(path->currentPoint, Q.pos, sizeof(path->currentPoint));
      path->currSegLength = lengthOf(k - 2);
      path->pointCount = static_cast<int8_t>(k);
      if (path->flags & PATH_FLAG_NO_BACKTRACK_GROW) return;
      sum += Offset(path, k - 1, p) * Q.length;
      Grow(path, sum, growFactor * ((path->flags & PATH_FLAG_LIMITED) ? 0.75f : 1.0f));
      return;
    }
    if (place) {
      const float along = f * Q.length;
      if (along < Q.length) {
        path->currentPoint[0] = P.pos[0] + along * Q.dir[0];
        path->currentPoint[1] = P.pos[1] + along * Q.dir[1];
        path->currentPoint[2] = (1.0f - f) * P.pos[2] + f * Q.pos[2];
        path->currSegLength = Q.length - along;
        sum += Offset(path, k - 1, p) * path->currSegLength;
        path->pointCount = static_cast<int8_t>(k + 1);
      } else {
        // Going on to Q would pass the look-ahead or the traverse start, so the path stays
        // unchanged.
        if (k - 1 <= std::max<int>(path->lookaheadIndex, path->traverseIndex)) return;
        std::memcpy(path->currentPoint, Q.pos, sizeof(path->currentPoint));
        path->currSegLength = lengthOf(k - 2);
        path->pointCount = static_cast<int8_t>(k);
      }
      path->flags |= PATH_FLAG_MOVED;
      Grow(path, sum, growFactor);
      return;
    }
    if (k + 1 >= path->origPointCount) {
      std::memcpy(path->currentPoint, P.pos, sizeof(path->currentPoint));
      path->currSegLength = Q.length;
      path->pointCount = path->origPointCount;
      path->flags |= PATH_FLAG_MOVED;
      Grow(path, sum, growFactor);
      return;
    }
  }
}

void Path_LimitLookaheadToPath(Path* path, const float* pos) {
  if (path->origPointCount <= path->pointCount || path->pointCount < 2) return;
  float p[3];
  Local(path, pos, p);
  const int cur = path->pointCount - 2;
  // The part of the current segment already walked, weighted by the walker's distance from its
  // line; the loop adds the whole segments behind it. Taking this off the budget keeps a walker
  // away from the path from looking far ahead.
  float sum = Offset(path, cur, p) * (path->points[cur].length - path->currSegLength);
  for (int k = path->pointCount - 1; k <= path->origPointCount - 2; k++) sum += Offset(path, k, p) * path->points[k].length;
  path->lookaheadAmount = std::max(path->lookaheadAmount - sum, PATH_MIN_AMOUNT);
}

void Path_UpdateDeviation(Path* path, const float* pos) {
  if (path->pointCount < 2 || path->pointCount - 1 <= path->traverseIndex) return;
  float p[3];
  Local(path, pos, p);
  const int cur = path->pointCount - 2;
  float best = DistSq2(path->points[cur].pos, p);
  float bestArea = 0.0f, sum = 0.0f;
  // Looks among the passed points for the one nearest the walker and remembers the area up to it.
  // Starting from the distance to the next point means that no passed point counts unless it is at
  // least as near.
  for (int k = path->pointCount - 1; k < path->origPointCount && sum <= PATH_DEVIATION_AREA; k++) {
    const float d = DistSq2(path->points[k].pos, p);
    if (d <= best) {
      best = d;
      bestArea = sum;
    }
    if (k + 1 < path->origPointCount) sum += Offset(path, k, p) * path->points[k].length;
  }
  path->lookaheadAmount += Offset(path, cur, p) * (path->points[cur].length - path->currSegLength) + bestArea;
}

void Path_CountCorner(Path* path, int i) {
  // Only the second segment ahead is examined, and it must have another one after it.
  if (i < 1 || i + 3 != path->pointCount) return;
  const float* a = path->points[i + 1].pos;
  const float* b = path->points[i - 1].pos;
  float d[2] = {b[0] - a[0], b[1] - a[1]};
  const float len = Length2(d);
  if (len <= 0.0f) return;
  d[0] /= len;
  d[1] /= len;
  // The chord across both segments must lie within about 30 degrees of the second one, and the
  // turn between them must stay under about 80 degrees. The count then goes from 2 to 3 and the
  // look-ahead skips one more point.
  if (Dot2(d, path->points[i - 1].dir) >= 0.866f && Dot2(path->points[i - 1].dir, path->points[i].dir) >= 0.173f) {
    path->cornerCount++;
  }
}

void Path_InitLookahead(Path* path, const float* pos) {
  float D[2] = {path->lookaheadDir[0], path->lookaheadDir[1]};
  // Without an earlier direction, or without a segment ahead, there is nothing to carry over.
  if (path->lookaheadDist == 0.0f || (D[0] == 0.0f && D[1] == 0.0f) || path->pointCount - 2 < path->traverseIndex) {
    Path_ResetLookahead(path, pos, false);
    return;
  }
  float p[3];
  Local(path, pos, p);
  const float toCurrent[2] = {path->currentPoint[0] - p[0], path->currentPoint[1] - p[1]};
  const float toLength = Length2(toCurrent);
  // The cosine between the old direction and the way to the current point; the points ahead must
  // match or beat it.
  float best = toLength > 0.0f ? Dot2(D, toCurrent) / toLength : 0.0f;
  float bestArea = 0.0f, area = 0.0f;
  float side = Cross2(D, toCurrent);
  bool limit = false;
  for (int i = path->pointCount - 2; i >= path->traverseIndex; i--) {
    const PathPoint& q = path->points[i];
    const float v[2] = {q.pos[0] - p[0], q.pos[1] - p[1]};
    const float perp = Cross2(q.dir, v);
    const float len = SegmentLength(path, i);
    // The old direction crosses this segment, so it already leads on to the new path. It is kept,
    // and a normal update goes on from there.
    if (Cross2(q.dir, D) * perp > 0.0f && Cross2(D, v) * side < 0.0f) {
      Path_UpdateLookahead(path, pos, false, true, true, nullptr, nullptr);
      return;
    }
    area += std::fabs(perp) * len;
    if (area >= path->lookaheadAmount) {
      const float back = std::fabs(perp) > 0.0f ? (area - path->lookaheadAmount) / std::fabs(perp) : 0.0f;
      const float b[2] = {q.pos[0] - back * q.dir[0] - p[0], q.pos[1] - back * q.dir[1] - p[1]};
      const float bl = Length2(b);
      // The point where the budget ends fits the old direction at least as well as the best point
      // so far, so the full budget may stay.
      if (bl > 0.0f && Dot2(b, D) / bl >= best) {
        Path_ResetLookahead(path, pos, false);
        return;
      }
      limit = true;
      break;
    }
    side = Cross2(D, v);
    const float vl = Length2(v);
    if (vl > 0.0f && Dot2(v, D) / vl >= best) {
      best = Dot2(v, D) / vl;
      bestArea = area;
    }
  }
  if (!limit && bestArea == area) {
    Path_ResetLookahead(path, pos, false);
    return;
  }
  Path_ResetLookahead(path, pos, true);
  // Some earlier point fits the old direction better, and the trace did not succeed, so the budget
  // is cut back to the area up to that point.
  if (!(path->flags & PATH_FLAG_TRACE_OK) && path->lookaheadAmount > bestArea) {
    path->lookaheadAmount = std::max(bestArea, PATH_MIN_AMOUNT);
  }
}

void Path_ResetLookahead(Path* path, const float* pos, bool limitToPath) {
  float p[3];
  Local(path, pos, p);
  float d[3] = {path->currentPoint[0] - p[0], path->currentPoint[1] - p[1], path->currentPoint[2] - p[2]};
  const float len = Length2(d);
  if (len > 0.0f) {
    // The direction has to be set before the update below, which takes its reference from it;
    // aiming at the current point makes that point count as ahead.
    path->lookaheadDir[0] = d[0] / len;
    path->lookaheadDir[1] = d[1] / len;
    path->lookaheadDir[2] = d[2] / len;
  } else {
    path->lookaheadDir[0] = path->lookaheadDir[1] = path->lookaheadDir[2] = 0.0f;
  }
  path->lookaheadDist = len;
  path->lookaheadFrac = 0.0f;
  path->lookaheadIndex = static_cast<int8_t>(path->pointCount - 1);
  path->lookaheadState = -1;
  Path_UpdateLookahead(path, pos, false, limitToPath, true, nullptr, nullptr);
}

// ---- queries ----

bool Path_NextLinkDisconnected(const Path* path) {
  if (path->pointCount < 2) return false;
  const PathNode* from = PointNode(path, path->pointCount - 1);
  const PathNode* to = PointNode(path, path->pointCount - 2);
  // Equal counts mean that none of the node's links is disconnected, which saves the search below.
  if (!from || !to || from->linkCount == from->totalLinkCount) return false;
  const int32_t target = Path_NodeIndex(to);
  for (int i = 0; i < from->totalLinkCount; i++) {
    if (from->links[i].nodeNum == target) return from->links[i].disconnectCount > 0;
  }
  return false;
}

uint32_t Path_RouteStances(const Path* path) {
  // Starts with all three stance bits and keeps those that every node on the remaining path
  // allows: 7 and then 3 gives 3. Free points put no limit on it, and an empty path returns 7.
  uint32_t a = 7;
  if (!Path_Exists(path)) return a;
  for (int i = 0; i < path->pointCount && i < PATH_MAX_POINTS; i++) {
    if (const PathNode* node = PointNode(path, i)) a &= Path_NodeAllowedStances(node);
  }
  return a;
}

uint32_t Path_CurrentStances(const Path* path) {
  if (path->pointCount <= 0) return 7;
  const int last = path->pointCount - 1;
  // Standing exactly on the last point makes its node count; once the walker has left it, the
  // search begins at the next one.
  const int first = Vec3_Equal(path->currentPoint, path->points[last].pos) ? last : last - 1;
  for (int i = first; i >= path->traverseIndex && i >= 0; i--) {
    const PathNode* node = PointNode(path, i);
    // Free points and cover-like nodes are passed over, so the stance comes from the first
    // ordinary node up to the traverse start.
    if (!node || ((1u << node->type) & PATH_TYPES_COVER_LIKE)) continue;
    return Path_NodeAllowedStances(node);
  }
  const PathNode* node = PointNode(path, last);
  if (!node || ((1u << node->type) & PATH_TYPES_COVER_LIKE)) return 7;
  return Path_NodeAllowedStances(node);
}

// ---- trimming ----

void Path_DropFarPoints(Path* path, int count, bool keepEndPos) {
  if (count < 1) return;
  // A traverse within the dropped points, or one that would land on index 0, is given up. It is
  // released before the points move, because the lookup needs its old index. Index 5 with 3 points
  // dropped becomes 2.
  if (path->traverseIndex > 0 && path->traverseIndex - count < 1) {
    Path_ReleaseTraverse(path);
    path->traverseIndex = 0;
  } else if (path->traverseIndex > 0) {
    path->traverseIndex = static_cast<int8_t>(path->traverseIndex - count);
  }
  path->keepIndex = static_cast<int8_t>(std::max(path->keepIndex - count, 0));
  path->lookaheadIndex = static_cast<int8_t>(path->lookaheadIndex - count);
  if (path->lookaheadIndex < 0) {
    path->lookaheadIndex = 0;
    path->lookaheadFrac = 0.0f;
  }
  const int left = path->pointCount - count;
  const int origLeft = path->origPointCount - count;
  if (left < 2) {
    // Too little is left for a segment, so the path shrinks to the walker's current point, with no
    // node attached.
    PathPoint& only = path->points[0];
    only = {};
    std::memcpy(only.pos, path->currentPoint, sizeof(only.pos));
    only.nodeNum = -1;
    path->pointCount = path->origPointCount = 1;
    path->currSegLength = 0.0f;
  } else {
    // The passed points move along with the rest, so backtracking still works. The ranges overlap,
    // which rules out memcpy.
    std::memmove(&path->points[0], &path->points[count], sizeof(PathPoint) * static_cast<size_t>(origLeft));
    path->pointCount = static_cast<int8_t>(left);
    path->origPointCount = static_cast<int8_t>(origLeft);
  }
  // With keepEndPos the path ends early but still remembers the place it was meant to reach.
  if (!keepEndPos) std::memcpy(path->endPos, path->points[0].pos, sizeof(path->endPos));
  path->flags &= ~PATH_FLAG_CUT;
}

void Path_CutAtBadPlace(Path* path, uint32_t team) {
  // Links keep two counters: team 0 uses the first and all other teams the second.
  const int side = team < 1 ? static_cast<int>(team) : 1;
  // Searches from the walker toward the goal, so the path is cut at the first bad link the walker
  // would meet.
  for (int i = path->pointCount - 2; i >= 0; i--) {
    const PathNode* from = PointNode(path, i + 1);
    const PathNode* to = PointNode(path, i);
    if (!from || !to) continue;
    const int32_t target = Path_NodeIndex(to);
    bool bad = false;
    for (int k = 0; k < from->totalLinkCount && !bad; k++) {
      bad = from->links[k].nodeNum == target && from->links[k].badPlaceCount[side];
    }
    if (!bad) continue;
    if (path->flags & PATH_FLAG_NO_CUT) {
      path->flags |= PATH_FLAG_REPATH;
    } else if (i == path->pointCount - 2) {
      // The next link itself is bad, so no usable part is left.
      Path_Clear(path);
    } else {
      // Drops everything beyond the node before the bad link: for i = 2 points 0 to 2 go and point
      // 3 becomes the new end.
      Path_DropFarPoints(path, i + 1, true);
    }
    return;
  }
}

// ---- movement traces ----

TraceShape Path_MakeTraceShape(const TraceShape* shape, bool centred, float h) {
  if (!IsStandShape(shape)) {
    // A special shape becomes a box as tall as it is wide, raised by h: half width 15 and h 18
    // span 18 to 48.
    const float half = shape->half[0];
    return {{0.0f, 0.0f, h + half}, {shape->half[0], shape->half[1], half}};
  }
  if (centred) return {{0.0f, 0.0f, 0.0f}, {15.0f, 15.0f, 36.0f}};
  // Keeps the standing top at 72 and lifts the bottom to h: for h = 18 the centre is 45 and the
  // half 27.
  return {{0.0f, 0.0f, (h + 72.0f) * 0.5f}, {15.0f, 15.0f, (72.0f - h) * 0.5f}};
}

bool Path_CanSeeLookahead(Path* path, const float* from, const float* to, const TraceShape* shape) {
  const PathNode* look = nullptr;
  // This is still the index of the previous look-ahead, because Path_SetLookahead stores the new
  // one after the trace.
  if (!(path->flags & PATH_FLAG_NO_BAD_PLACE_TEST) && path->lookaheadIndex > 0) look = PointNode(path, path->lookaheadIndex);
  if (look && look->badPlaceTeams) {
    const uint32_t side = path->team < 1 ? path->team : 1;
    // A segment that crosses a bad place of the walker's side counts as blocked, and no trace is
    // made.
    if (BadPlace_SegmentCrossesArc(from, to, 1u << side)) return false;
  }
  const TraceShape own = Path_NodeShape(look);
  float out[3];
  // The slope result is stored in traceFlag, where Path_Backtrack reads it to allow larger height
  // differences.
  return Path_TraceWalk(from, to, path->entNum, path->traceMask & ~PATH_TRACE_DROP, out, PATH_STEP_HEIGHT, true,
                        Is3D(path), &path->traceFlag, shape ? shape : &own, path->parentEnt);
}

bool Path_TraceStraight(const float* from, const float* to, uint16_t ent, uint32_t mask, uint8_t* flagOut, bool is3D,
                        const TraceShape* shape, float* out, uint32_t) {
  TraceShape box;
  if (!IsStandShape(shape)) {
    box = {{0.0f, 0.0f, PATH_STEP_HEIGHT + shape->half[0]}, {shape->half[0], shape->half[1], shape->half[0]}};
  } else {
    box = is3D ? TraceShape{{0.0f, 0.0f, 0.0f}, {15.0f, 15.0f, 36.0f}}
               : TraceShape{{0.0f, 0.0f, 45.0f}, {15.0f, 15.0f, 27.0f}};
  }
  // On a flat path the trace stays at the height of its start, so a difference in height to the
  // target does not block it.
  const float end[3] = {to[0], to[1], is3D ? to[2] : from[2]};
  TraceResult tr;
  Trace(&tr, from, end, box, ent, mask & ~PATH_TRACE_DROP);
  if (out) Reached(from, end, tr.fraction, out);
  const bool slope = IsSlope(tr);
  if (flagOut) *flagOut = slope ? 1 : 0;
  if (tr.allSolid) return false;
  if (tr.fraction >= 1.0f) return true;
  // A hit on a slope counts as passable, since the walker can go on up it.
  return slope;
}

bool Path_StepDown(float* point, uint16_t ent, uint32_t mask, uint8_t* flagOut, uint32_t, const float* from) {
  const TraceShape& stand = g_pathShapeStand;
  TraceResult tr;
  // Settles the point on the ground in place, looking from one step above it down to 54 units
  // below. The point is moved even when the answer is false.
  const float top[3] = {point[0], point[1], point[2] + PATH_STEP_HEIGHT};
  const float bottom[3] = {point[0], point[1], point[2] - 54.0f};
  Trace(&tr, top, bottom, stand, ent, mask);
  Reached(top, bottom, tr.fraction, point);
  if (tr.fraction < 1.0f) {
    if (IsSlope(tr)) {
      if (flagOut) *flagOut = 1;
      return true;
    }
    const float h[2] = {point[0] - from[0], point[1] - from[1]};
    const float hl = Length2(h);
    // Traces back to a spot 15 units along the way from the start, to find a slope that the
    // downward trace did not show.
    float spot[3] = {from[0], from[1], from[2]};
    if (hl > 0.0f) {
      spot[0] += h[0] / hl * 15.0f;
      spot[1] += h[1] / hl * 15.0f;
    }
    TraceResult back;
    Trace(&back, point, spot, stand, ent, mask);
    if (back.fraction < 1.0f && IsSlope(back)) {
      if (flagOut) *flagOut = 1;
      return true;
    }
    // Ordinary ground must be tilted by less than about 45 degrees.
    return tr.normal[2] > 0.7f;
  }
  // No ground within 54 units, so it looks farther down, by four units for three of horizontal
  // distance: a run of 90 allows 120 more. From here on nothing but a slope is accepted.
  const float run = std::sqrt(DistSq2(point, from));
  const float down[3] = {point[0], point[1], point[2] - PATH_SLOPE_PER_UNIT * run};
  TraceResult fall;
  Trace(&fall, point, down, stand, ent, mask);
  float end[3];
  Reached(point, down, fall.fraction, end);
  if (fall.fraction < 1.0f && IsSlope(fall)) {
    if (flagOut) *flagOut = 1;
    std::memcpy(point, end, sizeof(end));
    return true;
  }
  const float above[3] = {end[0], end[1], end[2] + 15.0f};
  TraceResult back;
  // The last chance is a trace from just above the lowest position back to the start, which meets
  // a slope lying between the two.
  Trace(&back, above, from, stand, ent, mask);
  if (back.fraction < 1.0f && IsSlope(back)) {
    if (flagOut) *flagOut = 1;
    std::memcpy(point, end, sizeof(end));
    return true;
  }
  return false;
}

bool Path_TraceWalk(const float* from, const float* to, uint16_t ent, uint32_t mask, float* out, float step,
                    bool allowStartSolid, bool is3D, uint8_t* flagOut, const TraceShape* shape, uint32_t parentEnt) {
  if (is3D) return Path_TraceStraight(from, to, ent, mask, flagOut, true, shape, out, parentEnt);
  if (flagOut) *flagOut = 0;
  const TraceShape box = Path_MakeTraceShape(shape, false, step);
  float a[3] = {from[0], from[1], from[2]};
  // Moves horizontally at the height of a; the target's own height is checked once at the end.
  float b[3] = {to[0], to[1], from[2]};
  bool lastShortSlope = false;
  int steps = 0;
  for (;; steps++) {
    // Bounds the loop, including retries that keep meeting the same entity, and counts as blocked.
    if (steps >= PATH_WALK_STEPS) return false;
    TraceResult tr;
    Trace(&tr, a, b, box, ent, mask);
    if (tr.startSolid && !allowStartSolid) return false;
    // Stops at 99 percent of the distance, so that the next trace does not begin inside the
    // surface that was hit.
    for (int i = 0; i < 3; i++) out[i] = a[i] + 0.99f * tr.fraction * (b[i] - a[i]);
    if (!tr.allSolid && tr.fraction >= 1.0f) break;
    const bool slope = IsSlope(tr);
    const uint16_t hit = Trace_GetEntityHitId(&tr);
    if (hit < MAX_GENTITIES && hit != ENTITYNUM_WORLD && G_GetEntities()[hit].client) {
      const GameEntity* player = &G_GetEntities()[hit];
      const PlayerState* ps = G_GetClientOrAgentState(player);
      // A bot that is moving will probably clear the way, so the trace is repeated with a reduced
      // mask; a human player or a bot standing still blocks it.
      if (!SV_BotIsBotEnt(player) || !ps || Vec3_LengthSquared(ps->velocity) <= 0.01f) return false;
      mask &= ~PATH_TRACE_DROP;
      continue;
    }
    const bool isShort = DistSq2(out, a) < 225.0f;
    // An advance under 15 units is accepted on a slope, but not twice running, so the walk cannot
    // creep along a wall.
    if (isShort && !(slope && !lastShortSlope)) return false;
    lastShortSlope = isShort && slope;
    const float before = out[2];
    if (!Path_StepDown(out, ent, mask, flagOut, parentEnt, from)) return false;
    if (slope && flagOut) *flagOut = 1;
    std::memcpy(a, out, sizeof(a));
    // On a slope that does not lead down, the next trace starts higher by what the box's own lift
    // lacks of a full step; with step equal to PATH_STEP_HEIGHT this adds nothing.
    if (slope && out[2] >= before) a[2] += PATH_STEP_HEIGHT - step;
    b[2] = a[2];
  }
  if (!Path_StepDown(out, ent, mask, flagOut, parentEnt, from)) return false;
  // The target lies more than a body height above the ground reached, perhaps on another floor.
  // The way counts as open only if a standing box fits all the way from above the target down to
  // that ground.
  if (to[2] - out[2] > PATH_FLAT_HEIGHT) {
    const float above[3] = {to[0], to[1], to[2] + PATH_STEP_HEIGHT};
    TraceResult tr;
    Trace(&tr, above, out, g_pathShapeStand, ent, mask);
    return !tr.allSolid && tr.fraction >= 1.0f;
  }
  return true;
}
