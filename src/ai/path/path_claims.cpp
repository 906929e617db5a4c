/*
 * Tracks which sentient holds which path node, and counts the bad places that cover each link. A
 * claim combines an owner per side, one end time shared by both sides and a count on up to two
 * overlapping nodes; reservations add an end time per side. Sentient_ClaimNode releases the old
 * node, claims the new one and then reserves the nodes that face it. The bad-place functions add a
 * delta to link counts and then rebuild the node's team bits, so a mark is taken back by the same
 * call with the opposite delta.
 */
#include "ai/path/path_claims.h"

#include <cmath>

#include "ai/ai_badplace.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/path/path_search.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

// Nodes a volume or arc marking looks at.
constexpr uint32_t PATH_MARK_NODES = 512;
constexpr uint32_t PATH_MARK_TYPES = 0xfffffffeu;  // every type but 0
constexpr float PATH_MARK_REACH = 257.0f;
constexpr float PATH_MARK_ARC_HEIGHT = 129.0f;
constexpr float PATH_RESERVE_DISPLACED_MS = 3000.0f;
constexpr int32_t PATH_DISPLACED_HOLD_MS = 5000;
constexpr uint32_t PATH_CLAIM_RUNNING_FLAG = 0x40;
constexpr int32_t PATH_RESERVE_TEAM_MS = 3000;
constexpr uint32_t PATH_FACING_FLAG = 0x80000;
constexpr int32_t PATH_FACING_CHECK_MS = 2450;
constexpr uint32_t PATH_FACING_NODES = 64;
constexpr float PATH_FACING_RADIUS = 80.0f;
constexpr int32_t PATH_FACING_RESERVE_MS = 2500;
constexpr float PATH_DEG_TO_RAD = 0.017453292f;

int32_t Now() { return G_GetLevel()->time; }

PathNode* Overlap(const PathNode* node, int i) {
  // A negative entry means no overlap. Callers stop at the first null, so the entries must be
  // filled from the front.
  const int16_t n = node->overlapNodes[i];
  return n < 0 ? nullptr : Path_NodeFromIndex(n);
}

bool Holds(const Sentient* s) { return s && s->node; }

// Side of the team that opposes the holder, for a node held across a team change.
int OpposingSide(uint32_t team) {
  // Team 2, for example, is opposed by team 1 and gives side 0. Masking with 3 keeps the index
  // inside the table.
  static const uint32_t kOpposing[4] = {0, 2, 1, 0};
  return Path_SideOfTeam(kOpposing[team & 3]);
}

void RecomputeBadPlaceTeams(PathNode* node) {
  uint8_t teams = 0;
  for (int i = 0; i < node->totalLinkCount; i++) {
    for (int t = 1; t <= 3; t++) {
      // Team t sits in bit t - 1 here, so a mark for team 3 alone gives 4. AddToLink's mask
      // differs: there team t is bit t, and team 3 is 8.
      if (node->links[i].badPlaceCount[t]) teams |= static_cast<uint8_t>(1u << (t - 1));
    }
  }
  node->badPlaceTeams = teams;
}

void AddToLink(PathLink* link, uint8_t teamMask, int8_t delta) {
  for (int t = 1; t <= 3; t++) {
    // Counts rather than flags, so one of two overlapping bad places can go while the other stays.
    // Each decrement must match an earlier increment, because 0 less 1 would become 255.
    if (teamMask & (1u << t)) link->badPlaceCount[t] = static_cast<uint8_t>(link->badPlaceCount[t] + delta);
  }
}

float Horizontal2(const float* v) { return v[0] * v[0] + v[1] * v[1]; }

// Whether the arc covers the link from A to B (all relative to the arc's origin).
bool ArcCoversLink(const BadPlaceArc* arc, const float* centroid, float theta, const float* A, const float* B) {
  const float* O = arc->origin;
  const float R = arc->radius + BADPLACE_POINT_RADIUS;
  const float H = arc->halfHeight;
  const float a[3] = {A[0] - O[0], A[1] - O[1], A[2] - O[2]};
  const float b[3] = {B[0] - O[0], B[1] - O[1], B[2] - O[2]};
  const float d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const float ca[2] = {A[0] - centroid[0], A[1] - centroid[1]};
  const float cb[2] = {B[0] - centroid[0], B[1] - centroid[1]};
  const bool aIn = Horizontal2(a) < R * R, bIn = Horizontal2(b) < R * R;
  // B lies farther from the centroid than A, so the link leads outwards. It stays uncovered when
  // both ends are inside the circle or when it moves away from the origin, which keeps ways out of
  // the arc open.
  if (cb[0] * cb[0] + cb[1] * cb[1] > ca[0] * ca[0] + ca[1] * ca[1]) {
    if (aIn && bIn) return false;
    if (d[0] * a[0] + d[1] * a[1] + d[2] * a[2] > 0.0f) return false;
  }
  // Both ends above the slab, or both below it, cannot cross it.
  if ((a[2] >= H && b[2] >= H) || (a[2] <= -H && b[2] <= -H)) return false;
  if (Horizontal2(a) > R * R && Horizontal2(b) > R * R) {
    const float dd = Horizontal2(d);
    // Solves for where the link crosses the circle, with t running from 0 at A to 1 at B. For a =
    // (-10, 0), d = (20, 0) and R = 5, k is 200, dd 400 and root 100, giving t1 = 0.25 and t2 =
    // 0.75. A k of 0 or less means the link does not approach the centre; a purely vertical link
    // also ends here, before the divisions by dd.
    const float k = -(d[0] * a[0] + d[1] * a[1]);
    if (k <= 0.0f) return false;
    const float disc = k * k - (Horizontal2(a) - R * R) * dd;
    if (disc <= 0.0f) return false;
    const float root = std::sqrt(disc);
    const float t1 = (k - root) / dd;
    if (t1 >= 1.0f) return false;
    const float z1 = a[2] + t1 * d[2];
    // Entering the circle outside the slab's height is still a hit if the link is within the
    // height on leaving, or passes from above to below in between.
    if (z1 * z1 > H * H) {
      const float t2 = (k + root) / dd;
      if (t2 >= 1.0f) return false;
      const float z2 = a[2] + t2 * d[2];
      if (z2 * z2 > H * H && z1 * z2 >= 0.0f) return false;
    }
  }
  if (!(arc->yawStart == 0.0f && arc->yawEnd == 360.0f)) {
    const float s = arc->yawStart * PATH_DEG_TO_RAD, e = arc->yawEnd * PATH_DEG_TO_RAD;
    // These normals point into the arc from its two edges. For yaws 0 to 90 they are (0, 1) and
    // (1, 0), so positive products mean y > 0 and x > 0.
    const float ns[2] = {-std::sin(s), std::cos(s)};
    const float ne[2] = {std::sin(e), -std::cos(e)};
    const float sA = ns[0] * a[0] + ns[1] * a[1], sB = ns[0] * b[0] + ns[1] * b[1];
    const float eA = ne[0] * a[0] + ne[1] * a[1], eB = ne[0] * b[0] + ne[1] * b[1];
    // Below 180 degrees the arc is where both half-planes meet, so lying behind one edge is enough
    // to miss. From 180 up it is their union, and both ends must lie behind both edges.
    if (theta < 180.0f) {
      if ((sA < 0.0f && sB < 0.0f) || (eA < 0.0f && eB < 0.0f)) return false;
    } else if (sA < 0.0f && sB < 0.0f && eA < 0.0f && eB < 0.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Teams 0 and 1 share side 0, and every higher number uses side 1.
int Path_SideOfTeam(uint32_t team) { return team >= 2 ? 1 : 0; }

// ---- claims ----

bool Path_IsClaimedBy(const PathNode* node, const Sentient* s) {
  const int side = Path_SideOfTeam(s->team);
  // One other owner among the three entries on this side makes it false, even if s owns another of
  // them; no owner at all is false too.
  bool any = false;
  for (int i = 0; i < 3; i++) {
    const Sentient* owner = Path_GetNodeOwner(node, i, side);
    if (!owner) continue;
    if (owner != s) return false;
    any = true;
  }
  return any;
}

// Changes nothing, unlike Path_CanClaimNode. End times are inclusive: a node reserved until 5000
// is still blocked at 5000 and free at 5001. A held node is free for this side when only the other
// side holds it, but a timed hold still running blocks both.
bool Path_IsNodeFreeFor(const PathNode* node, const Sentient* s) {
  if (Path_IsClaimedBy(node, s)) return true;
  const int side = Path_SideOfTeam(s->team);
  if (Now() <= node->reservedUntil[side]) return false;
  if (Now() > node->claimedUntil) return true;
  return node->claimedUntil == PATH_CLAIM_HELD && !SentientHandle_GetSentient(&node->owner[side]) &&
         node->overlapClaims[side] == 0;
}

// Has a side effect: when the node is held, the owners on this side are made to release their
// claims, so call it only when the claim is really wanted.
bool Path_CanClaimNode(PathNode* node, Sentient* s) {
  if (Path_IsClaimedBy(node, s)) return true;
  const int side = Path_SideOfTeam(s->team);
  if (Now() <= node->reservedUntil[side]) return false;
  if (Now() > node->claimedUntil) return true;
  if (node->claimedUntil != PATH_CLAIM_HELD) return false;
  for (int i = 0; i < 3; i++) {
    Sentient* owner = Path_GetNodeOwner(node, i, side);
    if (Holds(owner)) Path_ReleaseNodeClaim(owner, 0);
  }
  return true;
}

// Neither checks availability nor releases what s held before; callers must do both first.
void Path_ClaimNode(PathNode* node, Sentient* s) {
  const int side = Path_SideOfTeam(s->team);
  SentientHandle_SetSentient(&node->owner[side], s);
  node->claimedUntil = PATH_CLAIM_HELD;
  for (int i = 0; i < 2; i++) {
    PathNode* o = Overlap(node, i);
    if (!o) break;
    // An overlapping node is blocked by its count and not by an owner. The count is needed because
    // two claimed nodes can overlap the same third one.
    SentientHandle_SetSentient(&o->owner[side], nullptr);
    o->claimedUntil = PATH_CLAIM_HELD;
    o->overlapClaims[side]++;
  }
  s->node = node;
  // Zero lets the next Sentient_ReserveFacingNodes run at once.
  s->nextNodeCheckTime = 0;
}

void Path_ClaimNodeDisplacing(PathNode* node, Sentient* s) {
  if (s->node && s->node != node) Path_ReleaseNodeClaim(s, PATH_DISPLACED_HOLD_MS);
  const int side = Path_SideOfTeam(s->team);
  if (SentientHandle_GetSentient(&node->owner[side]) == s) {
    // The node names s as owner while s no longer points to it; claiming again brings the two back
    // in line.
    if (s->node != node) Path_ClaimNode(node, s);
    return;
  }
  PathNode* touched[3] = {node, Overlap(node, 0), Overlap(node, 0) ? Overlap(node, 1) : nullptr};
  for (PathNode* n : touched) {
    if (!n) continue;
    Sentient* other = SentientHandle_GetSentient(&n->owner[side]);
    if (other && other != s && n->claimedUntil == PATH_CLAIM_HELD) {
      // Reserving for the other's team makes it release its claim, which normally also ends the
      // held state tested below.
      Path_ReserveNode(n, other->team, static_cast<int32_t>(PATH_RESERVE_DISPLACED_MS));
    }
  }
  // Still held, for instance through a neighbour's claim, so s leaves without this node. Callers
  // must not assume that s->node is set afterwards.
  if (node->claimedUntil == PATH_CLAIM_HELD) return;
  Path_ClaimNode(node, s);
}

void Path_ReleaseNodeClaim(Sentient* s, int32_t holdMs) {
  PathNode* node = s->node;
  if (!node) return;
  int side = Path_SideOfTeam(s->team);
  // The sentient may have changed team since it claimed, in which case its entry is on the
  // opposing side.
  if (SentientHandle_GetSentient(&node->owner[side]) != s) side = OpposingSide(s->team);
  s->prevnode = node;
  // Cleared before the notify, so whatever reads it from then on finds no claim.
  s->node = nullptr;
  if (s->ent) Scr_NotifyEntity(s->ent, scr_const.node_relinquished, 0);
  // Without a hold the node is free at once. A hold of 5000 ms at time 10000 keeps it taken up to
  // and including 15000.
  const int32_t until = holdMs > 0 ? Now() + holdMs : 0;
  node->claimedUntil = until;
  SentientHandle_SetSentient(&node->owner[side], nullptr);
  for (int i = 0; i < 2; i++) {
    PathNode* o = Overlap(node, i);
    if (!o) break;
    // Only the last overlapping claim frees the neighbour. The count is tested before the
    // decrement so that 0 cannot wrap.
    if (o->overlapClaims[side] && --o->overlapClaims[side] == 0) {
      SentientHandle_SetSentient(&o->owner[side], nullptr);
      o->claimedUntil = until;
    }
  }
}

void Path_ReleaseNodeClaimNow(Sentient* s) { Path_ReleaseNodeClaim(s, 0); }

void Sentient_ClaimNode(Sentient* s, PathNode* node) {
  if (node == s->node) return;
  PathNode* old = s->node;
  Path_ReleaseNodeClaimNow(s);
  // The release sets prevnode only when there was a node, so this also clears it to null when
  // there was none.
  s->prevnode = old;
  if (!node) return;
  // Only a node with this flag and a claim still running goes through displacement. Others are
  // claimed directly, so callers check availability beforehand.
  if ((node->spawnflags & PATH_CLAIM_RUNNING_FLAG) && Now() <= node->claimedUntil) {
    Path_ClaimNodeDisplacing(node, s);
  } else {
    Path_ClaimNode(node, s);
  }
  Sentient_ReserveFacingNodes(s);
}

void Sentient_ReserveNodeForTeam(Sentient* s, PathNode* node) {
  Path_ReserveNode(node, s->team, PATH_RESERVE_TEAM_MS);
}

void Sentient_ReserveFacingNodes(Sentient* s) {
  const int32_t now = Now();
  if (now < static_cast<int32_t>(s->nextNodeCheckTime)) return;
  // The next check is due after 2450 ms while a reservation lasts 2500, so regular calls renew it
  // before it runs out.
  s->nextNodeCheckTime = static_cast<uint32_t>(now + PATH_FACING_CHECK_MS);
  PathNode* node = s->node;
  if (!node || !(node->spawnflags & PATH_FACING_FLAG)) return;
  float at[3];
  Path_GetNodeOrigin(node, at);
  // A static buffer shared by all calls, so this must not be entered again while the loop is
  // running.
  static NodeHit hits[PATH_FACING_NODES];
  const uint32_t count = Path_NodesInRadius(at, nullptr, PATH_FACING_RADIUS, PATH_FACING_RADIUS, hits,
                                            PATH_FACING_NODES, PATH_TYPES_COVER);
  float forward[2];
  Path_GetNodeForward(node, forward);
  for (uint32_t i = 0; i < count; i++) {
    PathNode* m = hits[i].node;
    // A held node is passed over, since reserving it could take the claim from a teammate.
    if (m == node || !(m->spawnflags & PATH_FACING_FLAG) || m->claimedUntil == PATH_CLAIM_HELD) continue;
    float mAt[3], mForward[2];
    Path_GetNodeOrigin(m, mAt);
    Path_GetNodeForward(m, mForward);
    float u[2] = {at[0] - mAt[0], at[1] - mAt[1]};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    // Nodes at the same spot give no direction, and dividing by the length would fail.
    if (length <= 0.0f) continue;
    u[0] /= length;
    u[1] /= length;
    // u points from m to the claimed node: the claimed node looks back along it, m along it.
    if (forward[0] * u[0] + forward[1] * u[1] <= -0.5f && mForward[0] * u[0] + mForward[1] * u[1] >= 0.5f) {
      // The limit 0.5 is the cosine of 60 degrees, so each node must look at the other within that
      // angle. A claimed node at (0, 0) facing (1, 0) and m at (50, 0) facing (-1, 0) give u =
      // (-1, 0) and products of -1 and 1, so m is reserved.
      Path_ReserveNode(m, s->team, PATH_FACING_RESERVE_MS);
    }
  }
}

void Path_ReserveNode(PathNode* node, uint32_t team, int32_t ms) {
  const int side = Path_SideOfTeam(team);
  Sentient* owner = SentientHandle_GetSentient(&node->owner[side]);
  // Released before the times are set, because the release writes claimedUntil itself.
  if (owner && owner->team == team && Holds(owner)) Path_ReleaseNodeClaim(owner, 0);
  node->reservedUntil[side] = Now() + ms;
  // A neighbour's claim still covers the node, so its held state must stay; only the reservation
  // time is recorded.
  if (node->overlapClaims[side]) return;
  node->claimedUntil = 0;
  for (int i = 0; i < 2; i++) {
    PathNode* o = Overlap(node, i);
    if (!o) break;
    // Overlapping nodes that are held or covered by another claim are left alone; the rest lose
    // any timed hold.
    if (o->overlapClaims[side] || o->claimedUntil >= PATH_CLAIM_HELD) continue;
    const Sentient* other = SentientHandle_GetSentient(&o->owner[side]);
    if (other && other->team == team) SentientHandle_SetSentient(&o->owner[side], nullptr);
    o->claimedUntil = 0;
  }
}

void Path_MarkPathDangerous(const Path* path, uint32_t team, int32_t time, bool withNeighbours) {
  if (path->pointCount < 2) return;
  const int side = Path_SideOfTeam(team);
  // Point 0 is skipped, and points without a node carry no mark. The time is written as given, so
  // a later call replaces an earlier mark even with a smaller value.
  for (int i = 1; i < path->pointCount; i++) {
    if (path->points[i].nodeNum < 0) continue;
    PathNode* node = Path_NodeFromIndex(path->points[i].nodeNum);
    if (!node) continue;
    node->dangerTime[side] = time;
    if (!withNeighbours) continue;
    for (int k = 0; k < node->linkCount; k++) {
      if (PathNode* n = Path_NodeFromIndex(node->links[k].nodeNum)) n->dangerTime[side] = time;
    }
  }
}

// ---- bad-place marks ----

// The point's radius only brings it closer: a point nearer the axis than its own radius is
// inside, however small the arc.
bool Path_PointInArc(const float* point, const float* origin, float radius, float halfHeight, float yawStart,
                     float yawEnd) {
  const float dx = point[0] - origin[0], dy = point[1] - origin[1];
  const float gap = std::sqrt(dx * dx + dy * dy) - BADPLACE_POINT_RADIUS;
  // gap is negative within the point's own radius, so its sign is tested before squaring loses it.
  if (gap > 0.0f && gap * gap > radius * radius) return false;
  if (point[2] < origin[2] - halfHeight || point[2] > origin[2] + halfHeight) return false;
  float yaw = dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx) * (180.0f / 3.14159265f);
  if (yaw < 0.0f) yaw += 360.0f;
  // A tiny negative yaw plus 360 can round to exactly 360, which must count as 0.
  if (yaw >= 360.0f) yaw -= 360.0f;
  // When the end is not above the start, the arc runs through 0: from 330 to 30 it holds yaws 350
  // and 10 but not 180. Equal start and end accept every yaw.
  if (yawEnd > yawStart) return yawStart <= yaw && yaw <= yawEnd;
  return yaw <= yawEnd || yaw >= yawStart;
}

// Links have a direction, so a mark from a to b says nothing about b to a. Team 0 is accepted as
// an index, but AddToLink never changes its count.
bool Path_LinkHasBadPlace(int32_t a, uint32_t b, uint32_t team) {
  const PathNode* node = Path_NodeFromIndex(a);
  if (!node || team > 3) return false;
  for (int i = 0; i < node->totalLinkCount; i++) {
    if (node->links[i].nodeNum == b) return node->links[i].badPlaceCount[team] != 0;
  }
  return false;
}

void Path_MarkBadPlaceGlobal(uint8_t teamMask, uint8_t flags, int8_t delta) {
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t n = 0; n < count; n++) {
    PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(n));
    if (!node || !BadPlace_NodeCounts(flags, node)) continue;
    for (int i = 0; i < node->totalLinkCount; i++) AddToLink(&node->links[i], teamMask, delta);
    RecomputeBadPlaceTeams(node);
  }
}

// Marks the links that lead from outside the brush to a node inside it. Links of nodes inside stay
// unmarked, so the way out remains open. The geometry is read at call time, so a negative delta
// cancels a mark only if the brush has not moved since.
void Path_MarkBadPlaceVolume(const GameEntity* brush, uint8_t teamMask, uint8_t flags, int8_t delta) {
  const Bounds& box = brush->box;
  // The entity's two bounds vectors are its box's centre offset and half extents.
  const float x = std::fabs(box.centre[0]) + box.half[0];
  const float y = std::fabs(box.centre[1]) + box.half[1];
  // Reaches the farthest corner of the box as seen from the entity's origin: a centre offset of 10
  // and a half extent of 20 give 30 on that axis. The added reach brings in nodes outside whose
  // links lead in.
  const float r = std::sqrt(x * x + y * y) + PATH_MARK_REACH;
  const float h = 2.0f * box.half[2] + PATH_MARK_REACH;
  static NodeHit s_hits[PATH_MARK_NODES];
  static bool s_inside[PATH_MARK_NODES];
  const uint32_t count =
      Path_NodesInRadius(brush->currentOrigin, nullptr, r, h, s_hits, PATH_MARK_NODES, PATH_MARK_TYPES);
  for (uint32_t i = 0; i < count; i++) {
    float origin[3];
    Path_GetNodeOrigin(s_hits[i].node, origin);
    // Settled for all hits before any link is looked at, because a link's target can come later in
    // the list than its start.
    s_inside[i] = SV_PointTouchEntity(origin, brush);
  }
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = s_hits[i].node;
    if (s_inside[i] || node->parent || !BadPlace_NodeCounts(flags, node)) continue;
    bool changed = false;
    for (int k = 0; k < node->totalLinkCount; k++) {
      const PathNode* to = Path_NodeFromIndex(node->links[k].nodeNum);
      if (!to || to->parent) continue;
      for (uint32_t j = 0; j < count; j++) {
        if (s_hits[j].node == to && s_inside[j]) {
          AddToLink(&node->links[k], teamMask, delta);
          changed = true;
          break;
        }
      }
    }
    if (changed) RecomputeBadPlaceTeams(node);
  }
}

void Path_MarkBadPlaceArc(const BadPlaceArc* arc, uint8_t teamMask, uint8_t flags, int8_t delta) {
  float theta = arc->yawEnd - arc->yawStart;
  // An arc through 0 comes out negative: 330 to 30 gives -300, which becomes 60.
  if (theta < 0.0f) theta += 360.0f;
  // The centroid of the circular sector, 240/pi x R sin(theta/2) / theta along its middle yaw.
  const float mid = (arc->yawStart + theta * 0.5f) * PATH_DEG_TO_RAD;
  // The second factor, 0.008726646, turns degrees into half the angle in radians. With radius 100
  // and theta 180 the centroid lies about 42.4 from the origin; a zero angle leaves it on the
  // origin and avoids the division.
  const float along = theta > 0.0f ? 76.39437f * arc->radius * std::sin(theta * 0.008726646f) / theta : 0.0f;
  const float centroid[3] = {arc->origin[0] + along * std::cos(mid), arc->origin[1] + along * std::sin(mid),
                             arc->origin[2]};
  static NodeHit s_hits[PATH_MARK_NODES];
  const uint32_t count = Path_NodesInRadius(arc->origin, nullptr, arc->radius + PATH_MARK_REACH,
                                            arc->halfHeight + PATH_MARK_ARC_HEIGHT, s_hits, PATH_MARK_NODES,
                                            PATH_MARK_TYPES);
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = s_hits[i].node;
    if (node->parent || !BadPlace_NodeCounts(flags, node)) continue;
    float A[3];
    Path_GetNodeOrigin(node, A);
    bool marked = false;
    for (int k = 0; k < node->totalLinkCount; k++) {
      const PathNode* to = Path_NodeFromIndex(node->links[k].nodeNum);
      if (!to || to->parent) continue;
      float B[3];
      Path_GetNodeOrigin(to, B);
      // Each link is tested in its own direction, so the way in can be marked while the way back
      // is not.
      if (!ArcCoversLink(arc, centroid, theta, A, B)) continue;
      AddToLink(&node->links[k], teamMask, delta);
      marked = true;
    }
    if (marked) RecomputeBadPlaceTeams(node);
  }
}
