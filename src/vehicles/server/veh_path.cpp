/*
 * Turns the level's vehicle path nodes into linked chains and moves positions along them. Nodes
 * are filled one by one from spawn keys; VEH_LinkPathNodes then resolves names to indexes, takes
 * notify nodes out of the chains and fills in missing speeds, lookaheads and angles, and has to
 * run before positions are walked. A position keeps a node index and a fraction of the segment
 * from that node to its next one. A joined position also carries two node copies: the functions
 * that walk it write one into the shared node array with ApplyOverride and put the other back with
 * RestoreNode, so a return between the two must restore first. Notifies raised in between wait in
 * the same shared state until the restore.
 */
#include "vehicles/veh_path.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_scr_fields.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

constexpr int VEH_NODE_FIELD_COUNT = 9;
// Twice the node limit and a power of two: every name finds its slot in a short probe.
constexpr int VEH_NAME_SLOTS = 8192;
// The time that one VEH_PathPosAdvance covers: a speed of 200 moves the position by 200 * 0.05 =
// 10 units.
constexpr float VEH_PATH_STEP = 0.05f;
constexpr uint8_t KEY_TYPE_STRING = 2;
constexpr uint8_t KEY_TYPE_VECTOR = 4;
constexpr uint8_t KEY_TYPE_FLOAT = 5;
constexpr uint8_t KEY_TYPE_INT = 6;

// Ties a key name to a place in VehicleNode, so spawn parsing, script field reads and the lookup
// builtins share one table. The id is a pointer because the table is constant while the string ids
// are read through it later, at registration.
struct NodeFieldDef {
  const char* name;
  const uint32_t* id;  // the name's script string
  size_t offset;
  ScriptFieldType type;
};

// The position in this table is the row number handed to the script system, and
// VEH_GetPathNodeField indexes the table with a row. VEH_NODE_FIELD_COUNT has to match the number
// of rows.
const NodeFieldDef s_nodeFields[VEH_NODE_FIELD_COUNT] = {
    {"targetname", &scr_const.targetname, offsetof(VehicleNode, targetname), F_STRING},
    {"target", &scr_const.target, offsetof(VehicleNode, target), F_STRING},
    {"script_linkname", &scr_const.script_linkname, offsetof(VehicleNode, script_linkname), F_STRING},
    {"script_noteworthy", &scr_const.script_noteworthy, offsetof(VehicleNode, script_noteworthy), F_STRING},
    {"origin", &scr_const.origin, offsetof(VehicleNode, origin), F_VECTOR},
    {"angles", &scr_const.angles, offsetof(VehicleNode, angles), F_VECTOR},
    {"speed", &scr_const.speed, offsetof(VehicleNode, speed), F_FLOAT},
    {"lookahead", &scr_const.lookahead, offsetof(VehicleNode, lookahead), F_FLOAT},
    {"script_vehicle_anim", &scr_const.script_vehicle_anim, offsetof(VehicleNode, script_vehicle_anim), F_STRING},
};

// The first two nodes of a name: linking finds the next and previous node of each node in one
// probe instead of a pass over every node.
struct NameSlot {
  // 0 marks a free slot, which is why nodes without a name are not added.
  uint32_t name;
  int16_t first;
  // Stays -1 until another node of the same name is added; later ones are not recorded.
  int16_t second;
};

struct NameTable {
  NameSlot slots[VEH_NAME_SLOTS];
};

struct VehPathGlobals {
  VehicleNode nodes[VEH_MAX_PATH_NODES];
  int16_t vehNodeCount;
  bool named;  // byTargetname holds the linked nodes
  NameTable byTargetname;
  NameTable byTarget;
  // Scratch list of VEH_PathPosTriggerNodes, shared by all positions and valid only during one
  // call.
  int16_t visited[VEH_MAX_PATH_NODES];
  // The notifies of one operation, sent once the override copy is taken back.
  int16_t pending[2 * VEH_MAX_PATH_NODES];
  // Counts array entries, not notifies: one notify takes two entries, the node and then the
  // vehicle's entity number.
  int pendingCount;
};
VehPathGlobals s_vp;

// Brings an angle into the range from -180 up to, but not including, 180. For 270: 0.75 -
// floor(1.25) = -0.25, which gives -90; 180 itself becomes -180.
float NormalizeAngle(float a) { return (a / 360.0f - std::floor(a / 360.0f + 0.5f)) * 360.0f; }

// One component that differs from the marker is enough for the angles to count as given.
bool HasAngles(const VehicleNode& n) {
  return n.angles[0] != VEH_NODE_NO_ANGLES || n.angles[1] != VEH_NODE_NO_ANGLES ||
         n.angles[2] != VEH_NODE_NO_ANGLES;
}

VehicleNode& Node(int i) { return s_vp.nodes[i]; }

void ReleaseNames(VehicleNode* n) {
  uint32_t* names[] = {&n->targetname, &n->target, &n->script_linkname, &n->script_noteworthy,
                       &n->script_vehicle_anim};
  for (uint32_t* name : names) Scr_SetString(name, 0);
}

// Pass release for a node whose names were stored through the counted setter, as the plain zeroing
// below would lose those counts. Pass false for memory not yet filled, where the old ids mean
// nothing.
void ClearNode(VehicleNode* n, bool release) {
  if (release) ReleaseNames(n);
  n->targetname = n->target = n->script_linkname = n->script_noteworthy = n->script_vehicle_anim = 0;
  n->index = -1;
  n->flags = 0;
  // A negative speed or lookahead means not given; linking looks for it and fills the value in
  // from the neighbours.
  n->speed = -1.0f;
  n->lookahead = -1.0f;
  for (int k = 0; k < 3; k++) {
    n->origin[k] = 0.0f;
    n->dir[k] = 0.0f;
    n->angles[k] = VEH_NODE_NO_ANGLES;
  }
  n->length = 0.0f;
  n->nextIdx = -1;
  n->prevIdx = -1;
  n->notifyIdx = -1;
}

// Field by field, the names through the counted setter.
void CopyNode(VehicleNode* to, const VehicleNode& from) {
  Scr_SetString(&to->targetname, from.targetname);
  Scr_SetString(&to->target, from.target);
  Scr_SetString(&to->script_linkname, from.script_linkname);
  Scr_SetString(&to->script_noteworthy, from.script_noteworthy);
  Scr_SetString(&to->script_vehicle_anim, from.script_vehicle_anim);
  to->index = from.index;
  to->flags = from.flags;
  to->speed = from.speed;
  to->lookahead = from.lookahead;
  Vec3_Copy(from.origin, to->origin);
  Vec3_Copy(from.dir, to->dir);
  Vec3_Copy(from.angles, to->angles);
  to->length = from.length;
  to->nextIdx = from.nextIdx;
  to->prevIdx = from.prevIdx;
  to->notifyIdx = from.notifyIdx;
}

// Keeps the top 13 bits of the product, and 2 to the power 13 is 8192, so the result is a valid
// slot index. The shift has to change together with VEH_NAME_SLOTS.
uint32_t HashName(uint32_t name) { return (name * 2654435761u) >> (32 - 13); }

// Probes from the hashed slot onwards, wrapping with the mask, until it meets the name or a free
// slot. The loop has no other end, so the table must keep at least one slot free; name must not be
// 0.
void TableAdd(NameTable* t, uint32_t name, int16_t index) {
  for (uint32_t h = HashName(name);; h = (h + 1) & (VEH_NAME_SLOTS - 1)) {
    NameSlot& s = t->slots[h];
    if (!s.name) {
      s = {name, index, -1};
      return;
    }
    if (s.name == name) {
      if (s.second < 0) s.second = index;
      return;
    }
  }
}

// A free slot ends the search because entries are never removed one at a time, so a stored name
// cannot lie behind a gap in its own probe run.
const NameSlot* TableFind(const NameTable& t, uint32_t name) {
  if (!name) return nullptr;
  for (uint32_t h = HashName(name);; h = (h + 1) & (VEH_NAME_SLOTS - 1)) {
    const NameSlot& s = t.slots[h];
    if (!s.name) return nullptr;
    if (s.name == name) return &s;
  }
}

// The array's node that the copy stands for (the first of its name), -1 for none.
int CopyTarget(const VehicleNode& copy) {
  if (!copy.targetname) return -1;
  // The table can be used once the nodes are linked; before that the scan below gives the same
  // answer, the lowest index with the name. Overrides keep the node's targetname, so writing them
  // does not make the table stale.
  if (s_vp.named) {
    const NameSlot* s = TableFind(s_vp.byTargetname, copy.targetname);
    return s ? s->first : -1;
  }
  for (int i = 0; i < s_vp.vehNodeCount; i++) {
    if (Node(i).targetname == copy.targetname) return i;
  }
  return -1;
}

// Without a join the copy has no targetname, CopyTarget gives -1 and the array stays as it is.
// Pair each call with RestoreNode on the same position, or the joined link stays in the map's
// chains for every other user.
void ApplyOverride(const VehiclePathPos* pos) {
  const int i = CopyTarget(pos->overrideNode);
  if (i >= 0) CopyNode(&Node(i), pos->overrideNode);
}

// Also needed for positions without copies, because this is where queued notifies are sent and the
// queue is emptied.
void RestoreNode(const VehiclePathPos* pos) {
  const int i = CopyTarget(pos->savedNode);
  if (i >= 0) CopyNode(&Node(i), pos->savedNode);
  // The notifies go out only now: a thread they wake sees the map's chains.
  for (int k = 0; k + 1 < s_vp.pendingCount; k += 2) {
    // The vehicle entity goes on as the argument of the notify, which is raised on the node
    // itself.
    Scr_AddEntityNum(static_cast<uint32_t>(s_vp.pending[k + 1]), CLASS_NUM_ENTITY);
    Scr_NotifyEntityNum(static_cast<uint32_t>(s_vp.pending[k]), CLASS_NUM_VEHICLENODE, scr_const.trigger, 1);
  }
  s_vp.pendingCount = 0;
}

void QueueTrigger(int node, int vehEntNum) {
  // A notify that does not fit is dropped as a whole, so the queue keeps its layout of pairs.
  if (s_vp.pendingCount + 2 > 2 * VEH_MAX_PATH_NODES) return;
  s_vp.pending[s_vp.pendingCount++] = static_cast<int16_t>(node);
  s_vp.pending[s_vp.pendingCount++] = static_cast<int16_t>(vehEntNum);
}

// ---- linking ----

// The nearest nodes that the test accepts behind node i (from its previous node on) and ahead of
// it (-1 for none), with the path lengths to them; a walk ends at a missing link, at i itself or
// after every node.
template <typename Test>
void NearestGiven(int i, Test counts, int* back, float* db, int* ahead, float* df) {
  *back = *ahead = -1;
  *db = *df = 0.0f;
  // A node's length is that of the segment leaving it. Going back, the length of the node just
  // reached is therefore added; going ahead, that of the node being left.
  int n = Node(i).prevIdx;
  for (int steps = 0; n >= 0 && n != i && steps < s_vp.vehNodeCount; steps++) {
    *db += Node(n).length;
    if (counts(Node(n))) {
      *back = n;
      break;
    }
    n = Node(n).prevIdx;
  }
  n = i;
  for (int steps = 0; steps < s_vp.vehNodeCount; steps++) {
    *df += Node(n).length;
    n = Node(n).nextIdx;
    if (n < 0 || n == i) break;
    if (counts(Node(n))) {
      *ahead = n;
      break;
    }
  }
}

// The nearest values given around node i, blended by distance. A neighbour's value counts when at
// least 0, or above 0 with positive.
float ResolveValue(int i, float VehicleNode::*field, bool positive, float neither) {
  int back, ahead;
  float db, df;
  NearestGiven(
      i, [&](const VehicleNode& n) { return positive ? n.*field > 0.0f : n.*field >= 0.0f; }, &back, &db, &ahead,
      &df);
  if (back >= 0 && ahead >= 0) {
    const float vb = Node(back).*field, vf = Node(ahead).*field;
    // With no distance on either side there is no ratio to blend by, and the division would be by
    // zero.
    return db + df <= 0.0f ? 0.0f : vb + (vf - vb) * db / (db + df);
  }
  if (back >= 0) return Node(back).*field;
  if (ahead >= 0) return Node(ahead).*field;
  return neither;
}

// Given angles win; otherwise each component is blended like the values in ResolveValue, but along
// the shorter turn. out may be the node's own angles, as they are read before they are written.
void ResolveAngles(int i, float* out) {
  if (HasAngles(Node(i))) {
    Vec3_Copy(Node(i).angles, out);
    return;
  }
  int back, ahead;
  float db, df;
  NearestGiven(i, HasAngles, &back, &db, &ahead, &df);
  const float* ab = back >= 0 ? Node(back).angles : nullptr;
  const float* af = ahead >= 0 ? Node(ahead).angles : nullptr;
  for (int k = 0; k < 3; k++) {
    if (ab && af) {
      // From 170 to -170 the raw difference is -340, which normalizes to 20, so halfway gives 180
      // and not 0. The sum can leave the normal range; linking normalizes it afterwards.
      out[k] = db + df <= 0.0f ? 0.0f : ab[k] + NormalizeAngle(af[k] - ab[k]) * db / (db + df);
    } else {
      out[k] = ab ? ab[k] : af ? af[k] : 0.0f;
    }
  }
}

// ---- positions ----

bool CornerSmoothing() {
  const Dvar* d = Dvar_FindByHash(VEH_DVAR_PATH_CORNER_SMOOTHING);
  return d && Dvar_GetBool(d);
}

// Reads nodeIdx and frac, so both must be set first. Must run while the override is applied,
// otherwise the blend uses the map's next node instead of the joined one. At the last node there
// is nothing to blend with and its own values hold.
void SetInterpolated(VehiclePathPos* pos) {
  const VehicleNode& n = Node(pos->nodeIdx);
  if (n.nextIdx < 0) {
    pos->speed = n.speed;
    pos->lookahead = n.lookahead;
    return;
  }
  const VehicleNode& x = Node(n.nextIdx);
  pos->speed = n.speed + (x.speed - n.speed) * pos->frac;
  pos->lookahead = n.lookahead + (x.lookahead - n.lookahead) * pos->frac;
}

// Shared end of the four walks. The end flag is set or cleared anew each time, while the other
// flags are kept.
void FinishWalk(VehiclePathPos* pos, int node, float frac, bool end) {
  pos->nodeIdx = static_cast<int16_t>(node);
  pos->frac = frac;
  pos->flags = end ? pos->flags | VPP_END : pos->flags & ~VPP_END;
  SetInterpolated(pos);
}

// Projects the point onto the segment's direction and clamps the result to 0..1. The length must
// not be 0, which the callers check first. On a segment of 200, a point 50 along it gives 0.25,
// whatever its sideways offset.
float SegmentFrac(const VehicleNode& n, const float* point) {
  float r[3];
  Vec3_Sub(point, n.origin, r);
  const float f = Vec3_Dot(r, n.dir) / n.length;
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// Finds the segment for pos->origin by projection, starting at the current node and moving on
// while the point lies past the segment's end. A point at or before a node's start gives fraction
// 0 there. The step limit ends the walk on looped chains.
void WalkForward(VehiclePathPos* pos) {
  int n = pos->nodeIdx;
  float frac = 0.0f;
  for (int steps = 0; Node(n).nextIdx >= 0 && steps < s_vp.vehNodeCount; steps++) {
    const VehicleNode& node = Node(n);
    if (node.length == 0.0f) break;
    float r[3];
    Vec3_Sub(pos->origin, node.origin, r);
    const float t = Vec3_Dot(r, node.dir);
    if (t <= 0.0f) break;
    if (t <= node.length) {
      frac = t / node.length;
      break;
    }
    n = node.nextIdx;
  }
  // The end is reached on arrival at a node without a next one, whose fraction is always 0.
  FinishWalk(pos, n, frac, Node(n).nextIdx < 0);
}

// The mirror of WalkForward: it moves to the previous node while the point is at or before the
// segment's start. It runs one step more, and a node without a usable segment is passed over
// rather than ending the walk.
void WalkBackward(VehiclePathPos* pos) {
  int n = pos->nodeIdx;
  float frac = 0.0f;
  for (int steps = 0; steps <= s_vp.vehNodeCount; steps++) {
    const VehicleNode& node = Node(n);
    if (node.nextIdx >= 0 && node.length != 0.0f) {
      float r[3];
      Vec3_Sub(pos->origin, node.origin, r);
      const float t = Vec3_Dot(r, node.dir);
      // The point lies beyond this segment's far end, so it is held there instead of moving on: a
      // backward walk does not advance to later nodes.
      if (t > node.length) {
        frac = 1.0f;
        break;
      }
      if (t > 0.0f) {
        frac = t / node.length;
        break;
      }
    }
    if (node.prevIdx < 0) break;
    n = node.prevIdx;
  }
  // Having no previous node is not enough for the end: the position must also have come all the
  // way back to the node's start.
  FinishWalk(pos, n, frac, Node(n).prevIdx < 0 && frac == 0.0f);
}

// The position as seen from a node's corner: c points onward across the line that halves the
// corner, e is the unit direction from the position to that line, and dist is how far away the
// line is.
struct CornerFrame {
  bool straight;
  float c[3];
  float e[3];
  float dist;
};

// At a chain's first or last node the missing side is taken as the straight extension of the
// other, so such a node comes out as straight. origin is the position to measure, not the node's.
CornerFrame Corner(int n, const float* origin) {
  const VehicleNode& node = Node(n);
  const VehicleNode* p = node.prevIdx >= 0 ? &Node(node.prevIdx) : nullptr;
  const VehicleNode* x = node.nextIdx >= 0 ? &Node(node.nextIdx) : nullptr;
  float a[3] = {}, b[3] = {}, m[3], mb[3], r[3], e[3];
  if (p) {
    Vec3_Sub(p->origin, node.origin, a);
  } else if (x) {
    Vec3_Sub(node.origin, x->origin, a);
  }
  if (x) {
    Vec3_Sub(x->origin, node.origin, b);
  } else if (p) {
    Vec3_Sub(node.origin, p->origin, b);
  }
  Math_NormalizeVec3(a);
  Math_NormalizeVec3(b);
  Vec3_Add(a, b, m);
  CornerFrame f;
  f.straight = Vec3_Length(m) < 0.00001f;
  // On a straight run the two unit directions cancel out and give no halving line, so a horizontal
  // one at right angles to the path takes its place.
  if (f.straight) Vec3_Set(m, b[1], -b[0], 0.0f);
  Math_NormalizeVec3(m);
  Vec3_Cross(m, b, mb);
  // The double cross product leaves the part of b that is at right angles to m, so c crosses the
  // halving line towards the next node.
  Vec3_Cross(mb, m, f.c);
  Vec3_Sub(origin, node.origin, r);
  Vec3_Scale(m, Vec3_Dot(r, m), e);
  Vec3_Sub(e, r, f.e);
  f.dist = Math_NormalizeVec3(f.e);
  return f;
}

// Finds the segment after a move in direction v. With smoothing on, the halving lines at the
// corners decide when a segment is left, and v is not used; otherwise the position is compared
// with both nodes along v.
void WalkForwardAlong(VehiclePathPos* pos, const float* v) {
  const bool smooth = CornerSmoothing();
  int n = pos->nodeIdx;
  float frac = 0.0f;
  for (int steps = 0; steps < s_vp.vehNodeCount; steps++) {
    const VehicleNode& node = Node(n);
    if (node.nextIdx < 0 || node.length == 0.0f) break;
    const int x = node.nextIdx;
    float r[3], rx[3];
    Vec3_Sub(pos->origin, node.origin, r);
    if (smooth) {
      const CornerFrame fn = Corner(n, pos->origin);
      const CornerFrame fx = Corner(x, pos->origin);
      // A non-negative product means that the halving line at the next node is still ahead of the
      // position. A straight next node is judged by the distance from this node instead.
      const bool here = fx.straight ? Vec3_Length(r) <= node.length : Vec3_Dot(fx.e, fx.c) >= 0.0f;
      if (here) {
        // The fraction is the share of the two distances: 30 from this corner's line and 90 from
        // the next one's gives 30 / 120 = 0.25.
        frac = fn.dist + fx.dist > 0.0f ? fn.dist / (fn.dist + fx.dist) : 0.0f;
        break;
      }
    } else {
      Vec3_Sub(Node(x).origin, pos->origin, rx);
      const float d0 = Vec3_Dot(v, r), d1 = Vec3_Dot(v, rx);
      if (d0 == 0.0f && d1 == 0.0f) break;
      // The position has not yet reached this node along v, so it stays at the segment's start
      // with fraction 0.
      if (d0 < 0.0f && d1 > 0.0f) break;
      // This node is behind and the next one ahead along v, so the position is on this segment. If
      // the next node is behind too, the walk goes on.
      if (d0 >= 0.0f && d1 >= 0.0f) {
        frac = SegmentFrac(node, pos->origin);
        break;
      }
    }
    n = x;
  }
  FinishWalk(pos, n, frac, Node(n).nextIdx < 0);
}

void WalkBackwardAlong(VehiclePathPos* pos, const float* v) {
  int n = pos->nodeIdx;
  float frac = 0.0f;
  for (int steps = 0; steps <= s_vp.vehNodeCount; steps++) {
    const VehicleNode& node = Node(n);
    if (node.nextIdx >= 0 && node.length != 0.0f) {
      float r1[3], r0[3];
      Vec3_Sub(pos->origin, Node(node.nextIdx).origin, r1);
      Vec3_Sub(node.origin, pos->origin, r0);
      const float e1 = Vec3_Dot(v, r1), e0 = Vec3_Dot(v, r0);
      if (e1 == 0.0f && e0 == 0.0f) break;
      // Both offsets are taken for travel towards the node's start: the next node is behind and
      // this node still ahead, so the position is between them.
      if (e1 >= 0.0f && e0 >= 0.0f) {
        frac = SegmentFrac(node, pos->origin);
        break;
      }
      if (e1 < 0.0f && e0 > 0.0f) break;
    }
    if (node.prevIdx < 0) break;
    n = node.prevIdx;
  }
  FinishWalk(pos, n, frac, Node(n).prevIdx < 0 && frac == 0.0f);
}

// Places the look point at lookahead * speed + extra of path length from the position. Needs speed
// and lookahead from the last walk or start.
void LookPoint(VehiclePathPos* pos, float extra, bool reverse) {
  int n = pos->nodeIdx;
  const float reach = pos->lookahead * pos->speed + extra;
  float d;
  if (!reverse) {
    // Measured from the start of the segment. With reach 100, length 120 and fraction 0.5, d is
    // 160; the first segment takes 120 and the point lies 40 into the next.
    d = reach + Node(n).length * pos->frac;
    for (int steps = 0; steps < s_vp.vehNodeCount; steps++) {
      const VehicleNode& node = Node(n);
      if (node.nextIdx < 0 || node.length == 0.0f || node.length > d) break;
      d -= node.length;
      n = node.nextIdx;
    }
  } else {
    // With the same numbers d is 60 - 100 = -40; a previous segment of 200 turns that into 160
    // from its start. At the first node d may stay negative, which puts the point behind that
    // node.
    d = Node(n).length * pos->frac - reach;
    for (int steps = 0; steps < s_vp.vehNodeCount; steps++) {
      const VehicleNode& node = Node(n);
      if (d > 0.0f || node.prevIdx < 0 || Node(node.prevIdx).length == 0.0f) break;
      n = node.prevIdx;
      d += Node(n).length;
    }
  }
  Vec3_MA(Node(n).origin, d, Node(n).dir, pos->lookPoint);
}

bool ValidPos(const VehiclePathPos* pos) { return pos->nodeIdx >= 0 && pos->nodeIdx < s_vp.vehNodeCount; }

// The notify node's place on the segment of n, as a fraction.
float NotifyFrac(const VehicleNode& n) {
  if (n.notifyIdx < 0 || n.length == 0.0f) return 0.0f;
  return SegmentFrac(n, Node(n.notifyIdx).origin);
}

void ClearCopies(VehiclePathPos* pos) {
  ClearNode(&pos->overrideNode, true);
  ClearNode(&pos->savedNode, true);
}

const NodeFieldDef* FieldByKey(uint32_t key) {
  const char* text = Scr_GetCanonicalText(key);
  if (!text) return nullptr;
  for (const NodeFieldDef& def : s_nodeFields) {
    if (I_stricmp(def.name, text) == 0) return &def;
  }
  return nullptr;
}

// Components missing from the text stay 0: "10 20" gives 10, 20, 0.
void ReadVector(const char* text, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
}

void StoreKey(VehicleNode* node, const NodeFieldDef& def, const char* text) {
  uint8_t* field = reinterpret_cast<uint8_t*>(node) + def.offset;
  switch (def.type) {
    case F_FLOAT:
      *reinterpret_cast<float*>(field) = static_cast<float>(std::atof(text));
      return;
    case F_VECTOR:
      ReadVector(text, reinterpret_cast<float*>(field));
      return;
    default:
      Scr_SetStringFromText(reinterpret_cast<uint32_t*>(field), text);
      return;
  }
}

// A key of the spawn-key type list becomes a variable of the node's script object.
void StoreObjectKey(int index, uint32_t key, const char* text) {
  uint8_t type = 0;
  // A key that is neither a node field nor in the type list is ignored.
  if (!Scr_FindKeyFieldType(key, &type)) return;
  switch (type) {
    case KEY_TYPE_STRING:
      Scr_AddString(text);
      break;
    case KEY_TYPE_VECTOR: {
      float v[3];
      ReadVector(text, v);
      Scr_AddVector(v);
      break;
    }
    case KEY_TYPE_FLOAT:
      Scr_AddFloat(static_cast<float>(std::atof(text)));
      break;
    case KEY_TYPE_INT:
      Scr_AddInt(std::atoi(text));
      break;
    default:
      Scr_Error();
      return;
  }
  // Takes the value pushed in the switch, so each accepted type must push exactly one.
  Scr_SetEntityField(static_cast<uint32_t>(index), CLASS_NUM_VEHICLENODE, key);
}

// The field of class 3 that a builtin names, null for none.
const NodeFieldDef* FieldByName(const char* name) {
  if (!name) return nullptr;
  for (const NodeFieldDef& def : s_nodeFields) {
    if (I_stricmp(def.name, name) == 0) return &def;
  }
  return nullptr;
}

// The field that a node builtin names in argument 1: null for none, and after the script error
// for a field that holds no string.
const NodeFieldDef* StringFieldArg() {
  const NodeFieldDef* def = FieldByName(Scr_GetString(1));
  if (def && def->type != F_STRING) {
    Scr_Error();
    return nullptr;
  }
  return def;
}

uint32_t StringField(const VehicleNode& n, const NodeFieldDef& def) {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(&n) + def.offset);
}

}  // namespace

// ---- level life cycle ----

void VEH_ResetPathNodeCount() {
  // Resets the counts only. Names held by old nodes are not released here; VEH_ClearPathNodes does
  // that and needs the old count to do it.
  s_vp.vehNodeCount = 0;
  s_vp.named = false;
  s_vp.pendingCount = 0;
  if (!Dvar_FindByHash(VEH_DVAR_PATH_CORNER_SMOOTHING)) {
    Dvar_RegisterBool(VEH_DVAR_PATH_CORNER_SMOOTHING, "", false, 0x10040);
  }
}

void VEH_SpawnPathNode(const char* classname) {
  if (s_vp.vehNodeCount >= VEH_MAX_PATH_NODES) {
    Com_Error(ERR_DROP, "\x1f" "ERROR: Hit max vehicle path node count [%d]\n", VEH_MAX_PATH_NODES);
  }
  const int index = s_vp.vehNodeCount++;
  VehicleNode* node = &Node(index);
  ClearNode(node, false);
  node->index = static_cast<int16_t>(index);
  const SpawnKeyValues& vars = G_GetLevel()->spawnVar;
  for (int i = 0; i < vars.count; i++) {
    if (const NodeFieldDef* def = FieldByKey(vars.keys[i])) {
      StoreKey(node, *def, vars.values[i]);
    } else {
      StoreObjectKey(index, vars.keys[i], vars.values[i]);
    }
  }
  if (I_striStartsWithWord(classname, "info_vehicle_node_rotate")) node->flags |= VNF_ROTATE;
  if (I_striStartsWithWord(classname, "info_vehicle_node_notify")) node->flags |= VNF_NOTIFY;
  // Tested after the keys are read, so the message can give the node's origin.
  if (!node->targetname) {
    Com_Error(ERR_DROP, "\x1f" "ERROR: Vehicle path node( %f, %f, %f ) found with no name\n", node->origin[0],
              node->origin[1], node->origin[2]);
  }
  // Scales only a given speed, so that the -1 for not given still reads as negative when linking.
  if (node->speed >= 0.0f) node->speed *= VEH_MPH_TO_IPS;
}

// Runs in passes that depend on each other: names to links, notify nodes out, lengths and
// directions, missing values, and last the path ends. Lengths must exist before values are blended
// by distance.
void VEH_LinkPathNodes() {
  const int count = s_vp.vehNodeCount;
  s_vp.byTargetname = {};
  s_vp.byTarget = {};
  for (int i = 0; i < count; i++) {
    if (Node(i).targetname) TableAdd(&s_vp.byTargetname, Node(i).targetname, static_cast<int16_t>(i));
    if (Node(i).target) TableAdd(&s_vp.byTarget, Node(i).target, static_cast<int16_t>(i));
  }
  s_vp.named = true;
  for (int i = 0; i < count; i++) {
    VehicleNode& node = Node(i);
    node.nextIdx = node.prevIdx = node.notifyIdx = -1;
    if (const NameSlot* s = TableFind(s_vp.byTargetname, node.target)) {
      // The first node of the name wins. A node that targets its own name gets no next node from
      // itself.
      if (s->first != i) {
        node.nextIdx = s->first;
        if (Node(s->first).flags & VNF_NOTIFY) node.notifyIdx = s->first;
      }
    }
    if (const NameSlot* s = TableFind(s_vp.byTarget, node.targetname)) {
      // If the first node that targets this name is the node itself, the second one is used, or -1
      // when there is none.
      node.prevIdx = s->first != i ? s->first : s->second;
    }
  }
  // For a chain A, N, B with N a notify node, A and B become neighbours while A keeps N in
  // notifyIdx. N keeps its own links, but walks along the chain no longer meet it.
  for (int i = 0; i < count; i++) {
    const VehicleNode& n = Node(i);
    if (!(n.flags & VNF_NOTIFY)) continue;
    if (n.prevIdx >= 0) Node(n.prevIdx).nextIdx = n.nextIdx;
    if (n.nextIdx >= 0) Node(n.nextIdx).prevIdx = n.prevIdx;
  }
  for (int i = 0; i < count; i++) {
    VehicleNode& node = Node(i);
    if ((node.flags & VNF_NOTIFY) || node.nextIdx < 0) continue;
    Vec3_Sub(Node(node.nextIdx).origin, node.origin, node.dir);
    node.length = Math_NormalizeVec3(node.dir);
    // Overwrites angles given on an ordinary node; a rotate node keeps its own, and gaps are
    // filled by ResolveAngles below.
    if (!(node.flags & VNF_ROTATE)) Math_VectorToAngles(node.dir, node.angles);
  }
  for (int i = 0; i < count; i++) {
    VehicleNode& node = Node(i);
    if (node.flags & VNF_NOTIFY) {
      if (!HasAngles(node)) Vec3_Set(node.angles, 0.0f, 0.0f, 0.0f);
      continue;
    }
    // A given speed of 0 counts as a neighbour's value, a lookahead of 0 does not. Values are
    // written back in index order, so a node filled here serves as given for those after it.
    if (node.speed < 0.0f) node.speed = ResolveValue(i, &VehicleNode::speed, false, 0.0f);
    if (node.lookahead < 0.0f) node.lookahead = ResolveValue(i, &VehicleNode::lookahead, true, 1.0f);
    if (node.speed < 0.0f) {
      Com_Error(ERR_DROP, "\x1f" "ERROR: Vehicle path node at( %f, %f, %f ) has negative speed\n", node.origin[0],
                node.origin[1], node.origin[2]);
    }
    if (node.flags & VNF_ROTATE) ResolveAngles(i, node.angles);
    for (float& a : node.angles) a = NormalizeAngle(a);
    // A speed or lookahead of 0 ends the path at this node. Both are then set to 1 so that a
    // position standing here still looks ahead and moves by a positive amount.
    if (node.speed <= 0.0f || node.lookahead <= 0.0f) node.nextIdx = -1;
    if (node.nextIdx < 0) {
      if (node.speed <= 0.0f) node.speed = 1.0f;
      if (node.lookahead <= 0.0f) node.lookahead = 1.0f;
    }
  }
  // A node whose path ends there points nowhere: the point ahead of it is the node itself.
  for (int i = 0; i < count; i++) {
    VehicleNode& node = Node(i);
    if (node.nextIdx >= 0 || (node.flags & VNF_NOTIFY)) continue;
    Vec3_Set(node.dir, 0.0f, 0.0f, 0.0f);
    node.length = 0.0f;
  }
}

void VEH_ClearPathNodes() {
  // Has to come before the count is zeroed, as the count says which script objects to free.
  VEH_FreePathNodeObjects();
  for (int i = 0; i < s_vp.vehNodeCount; i++) ClearNode(&Node(i), true);
  s_vp.vehNodeCount = 0;
  s_vp.named = false;
}

void VEH_FreePathNodeObjects() {
  if (!Scr_AreClassesActive()) return;
  for (int i = 0; i < s_vp.vehNodeCount; i++) Scr_FreeEntityNum(static_cast<uint32_t>(i), CLASS_NUM_VEHICLENODE);
}

void VEH_RegisterPathNodeFields() {
  for (int i = 0; i < VEH_NODE_FIELD_COUNT; i++) {
    Scr_RegisterClassField(CLASS_NUM_VEHICLENODE, *s_nodeFields[i].id, Scr_GetCanonicalId(s_nodeFields[i].name), i);
  }
}

void VEH_GetPathNodeField(uint32_t nodeIdx, uint32_t row) {
  if (nodeIdx >= static_cast<uint32_t>(s_vp.vehNodeCount) || row >= VEH_NODE_FIELD_COUNT) return;
  Scr_ReadFieldByType(&Node(static_cast<int>(nodeIdx)), s_nodeFields[row].type, s_nodeFields[row].offset);
}

// The upper 16 bits of the reference hold the class and the lower 16 the node's index; both must
// fit before the reference is used as a node.
uint32_t VEH_GetPathNodeArg(uint32_t n) {
  const uint32_t ref = Scr_GetEntityRef(n);
  if ((ref >> 16) != CLASS_NUM_VEHICLENODE || (ref & 0xffff) >= static_cast<uint32_t>(s_vp.vehNodeCount)) Scr_Error();
  return ref;
}

int VEH_GetPathNodeCount() { return s_vp.vehNodeCount; }

VehicleNode* VEH_GetPathNode(int index) { return index >= 0 && index < s_vp.vehNodeCount ? &Node(index) : nullptr; }

// ---- positions ----

void VEH_PathPosInit(VehiclePathPos* pos) {
  pos->nodeIdx = -1;
  pos->flags = 0;
  pos->frac = pos->speed = pos->lookahead = 0.0f;
  for (int k = 0; k < 3; k++) pos->origin[k] = pos->angles[k] = pos->lookPoint[k] = 0.0f;
  ClearNode(&pos->overrideNode, false);
  ClearNode(&pos->savedNode, false);
}

// Notify nodes are refused because they are not part of the walked chains. On refusal the position
// is left unchanged; on success an earlier join and the end flag are gone.
bool VEH_PathPosStartAtNode(VehiclePathPos* pos, int nodeIdx) {
  if (nodeIdx < 0 || nodeIdx >= s_vp.vehNodeCount || (Node(nodeIdx).flags & VNF_NOTIFY)) return false;
  const VehicleNode& node = Node(nodeIdx);
  pos->nodeIdx = static_cast<int16_t>(nodeIdx);
  pos->flags = 0;
  pos->frac = 0.0f;
  pos->speed = node.speed;
  pos->lookahead = node.lookahead;
  Vec3_Copy(node.origin, pos->origin);
  Vec3_Copy(node.angles, pos->angles);
  Vec3_Copy(node.origin, pos->lookPoint);
  ClearCopies(pos);
  return true;
}

// Lets this position run from a straight to b without changing the map: one copy of a gets the new
// link, the other keeps a as it was. With a bad index the position is left without a join.
void VEH_PathPosJoin(VehiclePathPos* pos, int a, int b) {
  ClearCopies(pos);
  if (a < 0 || a >= s_vp.vehNodeCount || b < 0 || b >= s_vp.vehNodeCount) return;
  CopyNode(&pos->overrideNode, Node(a));
  CopyNode(&pos->savedNode, Node(a));
  VehicleNode& o = pos->overrideNode;
  o.nextIdx = static_cast<int16_t>(b);
  Vec3_Sub(Node(b).origin, Node(a).origin, o.dir);
  o.length = Math_NormalizeVec3(o.dir);
}

// Clearing the names is enough to switch the join off, since CopyTarget finds nothing without a
// targetname; the other copied values are left in place.
void VEH_PathPosClearCopies(VehiclePathPos* pos) {
  ReleaseNames(&pos->overrideNode);
  ReleaseNames(&pos->savedNode);
}

bool VEH_PathPosAtEnd(const VehiclePathPos* pos) { return (pos->flags & VPP_END) != 0; }

void VEH_PathPosClearEnd(VehiclePathPos* pos) { pos->flags &= static_cast<uint16_t>(~VPP_END); }

// Moves one step towards the look point rather than along the segment, which rounds off corners,
// and then finds the segment again. The angles follow the direction of travel unless a rotate node
// is at either end.
void VEH_PathPosAdvance(VehiclePathPos* pos, bool reverse) {
  if ((pos->flags & VPP_END) || !ValidPos(pos)) return;
  ApplyOverride(pos);
  LookPoint(pos, 0.0f, reverse);
  float d[3];
  Vec3_Sub(pos->lookPoint, pos->origin, d);
  const float len = Math_NormalizeVec3(d);
  // Standing on the look point leaves no direction to move in, so the path is over. The restore is
  // needed on this way out too.
  if (len == 0.0f) {
    pos->flags |= VPP_END;
    RestoreNode(pos);
    return;
  }
  float pathAngles[3];
  Math_VectorToAngles(d, pathAngles);
  for (float& a : pathAngles) a = NormalizeAngle(a);
  Vec3_Copy(pathAngles, pos->angles);
  Vec3_MA(pos->origin, pos->speed * VEH_PATH_STEP, d, pos->origin);
  if (reverse) {
    WalkBackwardAlong(pos, d);
  } else {
    WalkForwardAlong(pos, d);
  }
  const VehicleNode& n = Node(pos->nodeIdx);
  const bool nodeRotates = (n.flags & VNF_ROTATE) != 0;
  const bool nextRotates = n.nextIdx >= 0 && (Node(n.nextIdx).flags & VNF_ROTATE);
  if (nodeRotates && n.nextIdx < 0) {
    Vec3_Copy(n.angles, pos->angles);
  } else if (nodeRotates || nextRotates) {
    // An end that does not rotate contributes the direction of travel, so the angles turn smoothly
    // into and out of a rotate node's own angles.
    const float* a = nodeRotates ? n.angles : pathAngles;
    const float* b = nextRotates ? Node(n.nextIdx).angles : pathAngles;
    for (int k = 0; k < 3; k++) pos->angles[k] = NormalizeAngle(a[k] + NormalizeAngle(b[k] - a[k]) * pos->frac);
  }
  // Comes after the last use of n, whose next node may be the joined one.
  RestoreNode(pos);
}

// Takes a position that was moved by other means and finds its place on the path. The look point
// is not updated; VEH_PathPosSetLookPoint does that, and it also works once the end flag is set.
void VEH_PathPosProject(VehiclePathPos* pos, const float* point, const float* angles, bool reverse) {
  if ((pos->flags & VPP_END) || !ValidPos(pos)) return;
  Vec3_Copy(point, pos->origin);
  Vec3_Copy(angles, pos->angles);
  ApplyOverride(pos);
  if (reverse) {
    WalkBackward(pos);
  } else {
    WalkForward(pos);
  }
  RestoreNode(pos);
}

void VEH_PathPosSetLookPoint(VehiclePathPos* pos, float extra, bool reverse) {
  if (!ValidPos(pos)) return;
  ApplyOverride(pos);
  LookPoint(pos, extra, reverse);
  RestoreNode(pos);
}

// Queues triggers for the nodes passed between two positions and tells whether waitNode is among
// the nodes listed on the way. silent holds back the triggers but not the result. Only the new
// position's join is applied.
bool VEH_PathPosTriggerNodes(const VehiclePathPos* oldPos, const VehiclePathPos* newPos, int vehEntNum, int waitNode, bool silent,
                             bool reverse) {
  if (!ValidPos(oldPos) || !ValidPos(newPos)) return false;
  ApplyOverride(newPos);
  const int a = oldPos->nodeIdx, b = newPos->nodeIdx;
  const float fa = oldPos->frac, fb = newPos->frac;
  const auto send = [&](int node) {
    if (!silent) QueueTrigger(node, vehEntNum);
  };
  bool passed = false;
  // Within one segment only its notify node can be crossed, apart from the chain's two special
  // cases at its first node. The result stays false here.
  if (a == b) {
    const VehicleNode& na = Node(a);
    if (reverse && na.prevIdx < 0 && fa > 0.0f && fb == 0.0f) send(a);
    if (na.notifyIdx >= 0) {
      const float t = NotifyFrac(na);
      // One bound is strict and the other is not, so a notify at exactly t fires once: going from
      // 0.2 to 0.5 with t = 0.5 fires, and from 0.5 to 0.7 does not.
      if (!reverse ? t > fa && fb >= t : fa > t && t >= fb) send(na.notifyIdx);
    } else if (fa == 0.0f && na.prevIdx == -1) {
      send(a);
    }
  } else {
    int visited = 0;
    int n = a;
    // Forward the list runs from a up to and including b; backward it stops before b. A missing
    // link, a return to a or the node count also ends it.
    do {
      s_vp.visited[visited++] = static_cast<int16_t>(n);
      if (!reverse && n == b) break;
      n = reverse ? Node(n).prevIdx : Node(n).nextIdx;
    } while (n >= 0 && n != a && (!reverse || n != b) && visited < s_vp.vehNodeCount);
    // Runs from the far end back to a, so triggers are queued, and later sent, with the farthest
    // node first.
    for (int k = visited - 1; k >= 0; k--) {
      const int v = s_vp.visited[k];
      const VehicleNode& node = Node(v);
      passed = passed || v == waitNode;
      if (node.notifyIdx >= 0) {
        const float t = NotifyFrac(node);
        // Segments in between were crossed completely, so their notify always counts; on the first
        // and last one the fraction decides.
        const bool hit = v == a ? (reverse ? fa >= t : t > fa) : (!reverse && v == b) ? fb >= t : true;
        if (hit) send(node.notifyIdx);
      }
      // Going forward, a was already passed before this move; going backward, it is passed now.
      if (reverse || v != a) send(v);
    }
  }
  RestoreNode(newPos);
  return passed;
}

float VEH_StepTowards(float value, float target, float rate, float dt) {
  const float step = rate * dt;
  if (std::fabs(target - value) <= step) return target;
  return target > value ? value + step : value - step;
}

// ---- builtins ----

void GScr_GetVehicleNode() {
  const uint32_t value = Scr_GetConstString(0);
  const NodeFieldDef* def = StringFieldArg();
  if (!def) return;
  int found = -1;
  for (int i = 0; i < s_vp.vehNodeCount; i++) {
    const uint32_t v = StringField(Node(i), *def);
    if (!v || v != value) continue;
    // The lookup expects one match at most; a second node with the same value is a script error.
    // With no match nothing is returned to the script.
    if (found >= 0) Scr_Error();
    found = i;
  }
  if (found >= 0) Scr_AddEntityNum(static_cast<uint32_t>(found), CLASS_NUM_VEHICLENODE);
}

void GScr_GetVehicleNodeArray() {
  const uint32_t value = Scr_GetConstString(0);
  const NodeFieldDef* def = StringFieldArg();
  if (!def) return;
  // Made before the search, so a script gets an empty array when no node matches.
  Scr_MakeArray();
  for (int i = 0; i < s_vp.vehNodeCount; i++) {
    const uint32_t v = StringField(Node(i), *def);
    if (!v || v != value) continue;
    Scr_AddEntityNum(static_cast<uint32_t>(i), CLASS_NUM_VEHICLENODE);
    Scr_AppendToArray();
  }
}

void GScr_GetAllVehicleNodes() {
  Scr_MakeArray();
  for (int i = 0; i < s_vp.vehNodeCount; i++) {
    Scr_AddEntityNum(static_cast<uint32_t>(i), CLASS_NUM_VEHICLENODE);
    Scr_AppendToArray();
  }
}
