// Glass shape outlines: reading a shape's vertex-word sections, the point-in-shape and hull tests,
// and building a new piece from loops of the fracture workspace.

#include <cmath>
#include <cstring>

#include "cgame/glass/cg_glass_local.h"

namespace {

// Widened to 64 bits before the multiplication: differences of 16-bit raw coordinates reach 65535,
// and 65535 * 65535 does not fit an int32_t. With y pointing up, a positive result means b lies
// counter-clockwise of a.
int64_t GlassCross(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  return int64_t{ax} * by - int64_t{ay} * bx;
}

// The signed crossing count of a closed polygon of raw words, started at `count`.
int32_t GlassCrossings(const uint32_t* const* points, uint32_t n, int32_t px, int32_t py, int32_t count) {
  // Edge k runs from vertex k - 1 to vertex k, and k = 0 starts at the last vertex, which closes
  // the polygon. With n = 0 nothing is read and count comes back unchanged.
  for (uint32_t k = 0; k < n; k++) {
    const uint32_t s = *points[(k + n - 1) % n], e = *points[k];
    const int64_t sx = Glass_RawX(s), sy = Glass_RawY(s), ex = Glass_RawX(e), ey = Glass_RawY(e);
    const int64_t cross = (ex - sx) * (py - sy) - (ey - sy) * (px - sx);
    // Only edges on the +x side of the point count, so a clockwise loop round it adds 1 and a
    // counter-clockwise one takes 1 away. For (0,0), (0,4), (4,4), (4,0) and the point (2,2), the
    // falling edge at x = 4 has cross -8 and adds 1, while the rising edge at x = 0 also has -8
    // and adds nothing. The half-open y ranges keep a vertex between two rising or two falling
    // edges from counting twice.
    if (sy <= py && py < ey && cross > 0) count--;
    else if (sy > py && py >= ey && cross < 0) count++;
  }
  return count;
}

}  // namespace

// The sections lie back to back, and each is found from the lengths of those before it. The view
// keeps pointers into system->vertexWords, so it is good only while those words stay where they
// are; only vertices is a copy.
void Glass_ReadShape(const GlassSystem* system, uint32_t slot, GlassShapeView* view) {
  const GlassShape& shape = system->shapes[slot];
  const uint32_t* words = system->vertexWords + shape.vertexOffset;
  view->outline = words;
  view->outlineCount = shape.outlineCount;
  view->loopCount = view->crackCount = 0;
  view->vertexCount = 0;
  // Vertices are numbered in reading order through outline, loops and cracks. Glass_BuildPiece
  // hands out nextVertex in the same order, and anchors and crack ends are stored as these
  // numbers, so both orders must change together.
  for (uint32_t i = 0; i < shape.outlineCount; i++) view->vertices[view->vertexCount++] = words[i];
  const uint32_t* b = words + shape.outlineCount;
  for (uint32_t at = 0; at < shape.loopWords;) {
    const uint32_t header = b[at];
    const uint32_t n = header & 0xffff;
    const uint8_t anchor = static_cast<uint8_t>(header >> 16);
    // An anchor has to name a vertex already read. A bad header ends the section but keeps the
    // loops before it. After a 5-vertex outline, header 0x00020003 means three words pinched at
    // vertex 2; they become vertices 5, 6 and 7, and the next header is 4 words on.
    if (n == 0 || at + 1 + n > shape.loopWords || (anchor != GLASS_NO_VERTEX && anchor >= view->vertexCount)) break;
    view->loops[view->loopCount++] = {b + at + 1, n, anchor, static_cast<uint8_t>(view->vertexCount)};
    for (uint32_t k = 0; k < n; k++) view->vertices[view->vertexCount++] = b[at + 1 + k];
    at += 1 + n;
  }
  // Found from loopWords and not from where the loop walk stopped, so a bad loop header does not
  // shift the cracks.
  const uint32_t* c = b + shape.loopWords;
  for (uint32_t at = 0; at < shape.crackWords;) {
    const uint32_t header = c[at];
    const uint32_t n = header & 0xffff;
    const uint8_t start = static_cast<uint8_t>(header >> 16), end = static_cast<uint8_t>(header >> 24);
    // The end may be one of the line's own vertices, hence the + n, while the start has to come
    // before the line.
    if (n == 0 || at + 1 + n > shape.crackWords || (start != GLASS_NO_VERTEX && start >= view->vertexCount) ||
        (end != GLASS_NO_VERTEX && end >= view->vertexCount + n)) {
      break;
    }
    view->cracks[view->crackCount++] = {c + at + 1, n, start, end, static_cast<uint8_t>(view->vertexCount)};
    for (uint32_t k = 0; k < n; k++) view->vertices[view->vertexCount++] = c[at + 1 + k];
    at += 1 + n;
  }
  view->fans = reinterpret_cast<const uint8_t*>(c + shape.crackWords);
  view->fanBytes = 4u * shape.fanWords;
}

bool Glass_PointInView(const GlassShapeView* view, int32_t x, int32_t y) {
  const uint32_t* points[GLASS_MAX_VERTICES * 2 + 1];
  const uint32_t a = view->outlineCount;
  if (a < 3 || a > 255) return false;
  for (uint32_t i = 0; i < a; i++) points[i] = &view->outline[i];
  // Outlines run clockwise, so an enclosed point gives a positive count.
  if (GlassCrossings(points, a, x, y, 0) <= 0) return false;
  for (uint32_t l = 0; l < view->loopCount; l++) {
    const GlassLoopView& loop = view->loops[l];
    uint32_t n = 0;
    // A pinched loop's words leave out the pinch vertex, which belongs to another loop; it goes
    // back in front here, or the ring would close across the wrong edge.
    if (loop.anchor != GLASS_NO_VERTEX) points[n++] = &view->vertices[loop.anchor];
    for (uint32_t k = 0; k < loop.count && n < GLASS_MAX_VERTICES * 2; k++) points[n++] = &loop.words[k];
    // Counting starts at 1, so a counter-clockwise loop round the point brings it to 0 and the
    // point lies in a hole.
    if (GlassCrossings(points, n, x, y, 1) <= 0) return false;
  }
  return true;
}

// Decodes the whole shape on each call; to test many points, read the view once and use
// Glass_PointInView.
bool Glass_PointInShape(const GlassSystem* system, uint32_t slot, int32_t x, int32_t y) {
  GlassShapeView view;
  Glass_ReadShape(system, slot, &view);
  return Glass_PointInView(&view, x, y);
}

uint32_t Glass_HullMask(const uint32_t* outline, uint32_t count) {
  // A triangle's three vertices are all on its hull, so no test is needed.
  if (count < 4) return 0xE0000000u;
  if (count > 32) count = 32;  // the mask has one bit per outline vertex of a piece
  auto turn = [outline](uint32_t a, uint32_t b, uint32_t c) {
    const int32_t ax = Glass_RawX(outline[a]), ay = Glass_RawY(outline[a]);
    return GlassCross(Glass_RawX(outline[b]) - ax, Glass_RawY(outline[b]) - ay, Glass_RawX(outline[c]) - ax,
                      Glass_RawY(outline[c]) - ay);
  };
  // Melkman's deque: bottom and top hold the same vertex; the hull is counter-clockwise in it.
  uint32_t deque[2 * 32 + 2];
  // Starting in the middle leaves room at both ends. Vertices 3 to 31 each move either end
  // outwards by at most one, so bot stays at 3 or above and top at 64 or below, within the 66
  // entries.
  int bot = 32, top = 33;
  // The first triangle is stored counter-clockwise whichever way the outline runs, because the
  // turn tests below take a left turn as inside.
  if (turn(0, 1, 2) > 0) {
    deque[bot] = 2, deque[bot + 1] = 0, deque[bot + 2] = 1, deque[bot + 3] = 2;
  } else {
    deque[bot] = 2, deque[bot + 1] = 1, deque[bot + 2] = 0, deque[bot + 3] = 2;
  }
  top = bot + 3;
  for (uint32_t i = 3; i < count; i++) {
    // A vertex strictly left of both end edges is inside the hull so far. This shortcut holds for
    // an outline that does not cross itself.
    if (turn(deque[top - 1], deque[top], i) > 0 && turn(deque[bot], deque[bot + 1], i) > 0) continue;
    while (top - bot > 1 && turn(deque[top - 1], deque[top], i) <= 0) top--;
    // The pops before each push use <= 0, so a vertex lying straight between two hull vertices is
    // dropped and gets no bit in the mask.
    deque[++top] = i;
    while (top - bot > 1 && turn(deque[bot], deque[bot + 1], i) <= 0) bot++;
    deque[--bot] = i;
  }
  uint32_t mask = 0;
  for (int k = bot; k < top; k++) mask |= Glass_Bit(deque[k]);
  return mask;
}

// ---- piece building ----

struct GlassBuilderLoop {
  uint32_t first;  // into the builder's edge list
  uint32_t count;
  // Index of the loop this one is pinched to, or -1 when it stands alone. It has to be renumbered
  // whenever the loops are moved.
  int32_t parent;
  double area;
};

struct GlassPieceBuilder {
  // Holds the shoelace sum, which is twice the enclosed area: a 4 by 4 square gives 32.
  float area;
  float radius;
  float centroid[2];
  int16_t rawCentroid[2];
  uint32_t loopCount;
  GlassBuilderLoop loops[GLASS_MAX_LOOPS];
  uint32_t crackLineCount;
  GlassHalfEdge* crackLines[GLASS_MAX_CRACK_LINES];
  uint8_t nextVertex;
  // Maps a workspace point to its vertex number in the piece, GLASS_NO_VERTEX until the point is
  // written.
  uint8_t vertexMap[GLASS_MAX_POINTS];
  uint32_t frameMask;
  uint32_t bWords, cWords, dWords;
  uint32_t totalWords;
  uint32_t vertexWords[GLASS_MAX_PIECE_WORDS];
  // the loops' half-edges, loop after loop
  GlassHalfEdge* edges[GLASS_MAX_HALF_EDGES];
  uint32_t edgeCount;
};

namespace {

// Walks one region loop, cutting off every sub-loop that closes at a point met again: two
// half-edges out and back are a slit, longer ones a loop pinched to the walk's own loop.
bool GlassSplitLoop(GlassPieceBuilder* b, GlassHalfEdge* first) {
  // path is a stack of the edges not yet cut off, and seenAt gives the position in it of the edge
  // leaving a point. For A-B, B-C, C-B, B-D, the return to B finds position 1 and length 2: B-C is
  // kept as a slit, the stack drops to one edge, and B-D takes position 1.
  GlassHalfEdge* path[GLASS_MAX_HALF_EDGES];
  int8_t seen[GLASS_MAX_POINTS];
  uint16_t seenAt[GLASS_MAX_POINTS];
  std::memset(seen, 0, sizeof(seen));
  // A walk started on a slit would take the outline for a pinched loop: start on a boundary edge.
  GlassHalfEdge* e = first;
  for (uint32_t guard = 0; guard < GLASS_MAX_HALF_EDGES && e; guard++, e = e->next) {
    if (!e->twin || e->twin->region != e->region) {
      first = e;
      break;
    }
    if (e->next == first) break;
  }
  if (b->loopCount >= GLASS_MAX_LOOPS) return false;
  const uint32_t own = b->loopCount++;
  uint32_t n = 0;
  seen[first->from] = 1;
  seenAt[first->from] = 0;
  e = first;
  for (uint32_t guard = 0; guard < GLASS_MAX_HALF_EDGES; guard++) {
    // Links to another region's edges are cut on both sides, so the new piece and its neighbour no
    // longer refer to each other. The two halves of a slit share a region and stay linked.
    if (e->twin && e->twin->region != e->region) {
      e->twin->twin = nullptr;
      e->twin = nullptr;
    }
    path[n++] = e;
    const uint8_t to = e->to;
    // Tested before seen, because the last edge returns to the starting point, which is marked
    // from the outset and would be cut off as a sub-loop.
    if (e->next == first || !e->next) break;
    if (seen[to]) {
      const uint32_t at = seenAt[to];
      const uint32_t len = n - at;
      if (len == 2) {
        // One half-edge stands for the slit. When the list is full the slit is dropped, whereas a
        // lack of room for a loop fails the whole build.
        if (b->crackLineCount < GLASS_MAX_CRACK_LINES) b->crackLines[b->crackLineCount++] = path[at];
      } else {
        if (b->loopCount >= GLASS_MAX_LOOPS || b->edgeCount + len > GLASS_MAX_HALF_EDGES) return false;
        GlassBuilderLoop& loop = b->loops[b->loopCount++];
        // path[at] leaves the pinch point, so a pinched loop's first edge starts there.
        // GlassOrderLoops and section B both rely on that.
        loop.first = b->edgeCount;
        loop.count = len;
        loop.parent = static_cast<int32_t>(own);
        for (uint32_t k = at; k < n; k++) b->edges[b->edgeCount++] = path[k];
      }
      // The points of the removed part are forgotten, or a later visit would match a stack
      // position that now holds another edge. The pinch point itself stays on the path.
      for (uint32_t k = at; k < n; k++) seen[path[k]->to] = 0;
      seen[to] = 1;
      n = at;
    } else {
      seen[to] = 1;
      seenAt[to] = static_cast<uint16_t>(n);
    }
    e = e->next;
  }
  if (n < 3 || b->edgeCount + n > GLASS_MAX_HALF_EDGES) {
    // What is left of the walk encloses nothing: its own loop goes again.
    if (n == 2 && b->crackLineCount < GLASS_MAX_CRACK_LINES) b->crackLines[b->crackLineCount++] = path[0];
    // The slot stays in place with count 0, since sub-loops may already hold its index as parent;
    // Glass_BuildPiece closes the gap.
    b->loops[own] = {};
    b->loops[own].count = 0;
    return true;
  }
  b->loops[own].first = b->edgeCount;
  b->loops[own].count = n;
  b->loops[own].parent = -1;
  for (uint32_t k = 0; k < n; k++) b->edges[b->edgeCount++] = path[k];
  return true;
}

// Sums are positive for clockwise loops, so holes subtract themselves. The area is doubled and the
// moments carry a factor of 6, hence the later division by 3 * area: a clockwise 4 by 4 square at
// the origin gives area 32 and mx 192, and 192 / 96 = 2.
void GlassLoopMoments(const GlassFractureWork* work, const GlassPieceBuilder* b, const GlassBuilderLoop& loop,
                      double* area, double* mx, double* my) {
  *area = *mx = *my = 0.0;
  const uint32_t n = loop.count;
  for (uint32_t i = 0; i < n; i++) {
    const float* p = work->points[b->edges[loop.first + (i + n - 1) % n]->from].xy;
    const float* c = work->points[b->edges[loop.first + i]->from].xy;
    const float* q = work->points[b->edges[loop.first + (i + 1) % n]->from].xy;
    const double x0 = p[0], y0 = p[1], x1 = c[0], y1 = c[1], x2 = q[0], y2 = q[1];
    *area += x1 * (y0 - y2);
    *mx += (x0 + x1 + x2) * (x2 - x0) * y1;
    *my += (y0 + y1 + y2) * (y0 - y2) * x1;
  }
}

bool GlassPutWord(GlassPieceBuilder* b, uint32_t word) {
  if (b->totalWords >= GLASS_MAX_PIECE_WORDS) return false;
  b->vertexWords[b->totalWords++] = word;
  return true;
}

// The point's word relative to the raw centroid; false when it does not fit 16 bits.
bool GlassRelativeWord(const GlassFractureWork* work, const GlassPieceBuilder* b, uint8_t point, uint32_t* word) {
  // Computed in 32 bits, as the difference of two 16-bit values can need 17.
  const int32_t x = Glass_RawX(work->points[point].raw) - b->rawCentroid[0];
  const int32_t y = Glass_RawY(work->points[point].raw) - b->rawCentroid[1];
  if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
  *word = Glass_RawWord(x, y);
  return true;
}

// Ear clipping of the outline into one-triangle fans; false when it cannot finish.
bool GlassTriangulateOutline(const uint32_t* outline, uint32_t n, uint8_t* fans, uint32_t maxBytes,
                             uint32_t* bytes) {
  // ring holds the outline numbers still to be cut; each ear removes one. An outline of n vertices
  // gives n - 2 triangles of 4 bytes, the fourth byte ending the fan.
  uint8_t ring[GLASS_MAX_OUTLINE];
  for (uint32_t i = 0; i < n; i++) ring[i] = static_cast<uint8_t>(i);
  auto px = [outline](uint8_t v) { return int32_t{Glass_RawX(outline[v])}; };
  auto py = [outline](uint8_t v) { return int32_t{Glass_RawY(outline[v])}; };
  uint32_t count = n, out = 0;
  uint32_t guard = 0;
  // The guard ends the search when no ear can be found, for example when the remaining vertices
  // lie on one line.
  for (uint32_t i = 0; count > 3 && guard < n * n + 8; guard++) {
    const uint8_t a = ring[(i + count - 1) % count], c = ring[i % count], d = ring[(i + 1) % count];
    // Clockwise outlines: an ear turns right (negative cross product).
    bool ear = GlassCross(px(c) - px(a), py(c) - py(a), px(d) - px(c), py(d) - py(c)) < 0;
    for (uint32_t k = 0; ear && k < count; k++) {
      const uint8_t v = ring[k];
      if (v == a || v == c || v == d) continue;
      const int64_t s0 = GlassCross(px(c) - px(a), py(c) - py(a), px(v) - px(a), py(v) - py(a));
      const int64_t s1 = GlassCross(px(d) - px(c), py(d) - py(c), px(v) - px(c), py(v) - py(c));
      const int64_t s2 = GlassCross(px(a) - px(d), py(a) - py(d), px(v) - px(d), py(v) - py(d));
      // A vertex on the triangle's border blocks the ear as well as one inside it.
      if (s0 <= 0 && s1 <= 0 && s2 <= 0) ear = false;
    }
    if (!ear) {
      i = (i + 1) % count;
      continue;
    }
    if (out + 4 > maxBytes) return false;
    fans[out++] = a, fans[out++] = c, fans[out++] = d, fans[out++] = GLASS_NO_VERTEX;
    std::memmove(ring + i % count, ring + i % count + 1, count - i % count - 1);
    count--;
    // Cutting the last ring entry leaves i equal to the new count, so it wraps to 0.
    i = i % count;
  }
  if (count != 3) return false;
  if (out + 4 > maxBytes) return false;
  fans[out++] = ring[0], fans[out++] = ring[1], fans[out++] = ring[2], fans[out++] = GLASS_NO_VERTEX;
  *bytes = out;
  return true;
}

// Clockwise outlines turn right, so one left turn makes the outline concave; straight runs pass.
bool GlassOutlineConvex(const uint32_t* outline, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t a = outline[i], c = outline[(i + 1) % n], d = outline[(i + 2) % n];
    if (GlassCross(Glass_RawX(c) - Glass_RawX(a), Glass_RawY(c) - Glass_RawY(a), Glass_RawX(d) - Glass_RawX(c),
                   Glass_RawY(d) - Glass_RawY(c)) > 0) {
      return false;
    }
  }
  return true;
}

// Places the outline first and every pinched loop after the loop it is pinched to.
bool GlassOrderLoops(GlassPieceBuilder* b, uint32_t outline) {
  // A pinched outline turns its chain round: each loop up the chain becomes pinched to the one
  // below it, at the point where that one was pinched, so the outline stands alone.
  uint32_t child = outline;
  int32_t parent = b->loops[outline].parent;
  b->loops[outline].parent = -1;
  for (uint32_t guard = 0; parent >= 0 && guard < GLASS_MAX_LOOPS; guard++) {
    GlassBuilderLoop& up = b->loops[parent];
    // The chain is turned at the child's first point, which is the pinch point. The parent must
    // start there too, because section B leaves out a pinched loop's first point and stores it as
    // the anchor.
    const uint8_t pinch = b->edges[b->loops[child].first]->from;
    // The parent's walk now starts at the pinch point.
    uint32_t start = up.count;
    for (uint32_t k = 0; k < up.count; k++) {
      if (b->edges[up.first + k]->from == pinch) start = k;
    }
    if (start == up.count) return false;
    GlassHalfEdge* rotated[GLASS_MAX_HALF_EDGES];
    for (uint32_t k = 0; k < up.count; k++) rotated[k] = b->edges[up.first + (start + k) % up.count];
    std::memcpy(&b->edges[up.first], rotated, sizeof(GlassHalfEdge*) * up.count);
    const int32_t next = up.parent;
    up.parent = static_cast<int32_t>(child);
    child = static_cast<uint32_t>(parent);
    parent = next;
  }
  if (parent >= 0) return false;
  GlassBuilderLoop ordered[GLASS_MAX_LOOPS];
  int32_t newIndex[GLASS_MAX_LOOPS];
  for (uint32_t l = 0; l < b->loopCount; l++) newIndex[l] = -1;
  uint32_t placed = 0;
  newIndex[outline] = 0;
  ordered[placed++] = b->loops[outline];
  // Each pass places the loops whose parent is already placed, so an anchor has its vertex number
  // before a loop needs it. A pass that places nothing ends the search, and the count check below
  // rejects what is left.
  for (bool moved = true; moved && placed < b->loopCount;) {
    moved = false;
    for (uint32_t l = 0; l < b->loopCount; l++) {
      if (newIndex[l] >= 0) continue;
      const int32_t p = b->loops[l].parent;
      if (p >= 0 && newIndex[p] < 0) continue;
      newIndex[l] = static_cast<int32_t>(placed);
      ordered[placed++] = b->loops[l];
      moved = true;
    }
  }
  if (placed != b->loopCount) return false;
  for (uint32_t l = 0; l < placed; l++) {
    // Parents still hold old indices here and are translated only once all new ones are known.
    if (ordered[l].parent >= 0) ordered[l].parent = newIndex[ordered[l].parent];
  }
  std::memcpy(b->loops, ordered, sizeof(GlassBuilderLoop) * placed);
  return true;
}

}  // namespace

// Splits the region's loops, finds outline and centroid, writes sections A to D into the builder
// and passes it to Glass_CreatePiece. Null entries in loops are skipped.
bool Glass_BuildPiece(GlassFractureWork* work, GlassHalfEdge* const* loops, uint32_t loopCount) {
  GlassPieceBuilder b;
  b.loopCount = b.crackLineCount = 0;
  b.edgeCount = 0;
  b.totalWords = b.bWords = b.cWords = b.dWords = 0;
  b.frameMask = 0;
  for (uint32_t l = 0; l < loopCount; l++) {
    if (loops[l] && !GlassSplitLoop(&b, loops[l])) return false;
  }
  // Drop the walks that enclosed nothing.
  {
    uint32_t kept = 0;
    int32_t remap[GLASS_MAX_LOOPS];
    for (uint32_t l = 0; l < b.loopCount; l++) {
      // Counts 0, 5, 4 give -1, 0, 1. A loop pinched to a dropped walk gets parent -1 and stands
      // alone.
      remap[l] = b.loops[l].count ? static_cast<int32_t>(kept) : -1;
      if (b.loops[l].count) b.loops[kept++] = b.loops[l];
    }
    for (uint32_t l = 0; l < kept; l++) {
      if (b.loops[l].parent >= 0) b.loops[l].parent = remap[b.loops[l].parent];
    }
    b.loopCount = kept;
  }
  if (b.loopCount == 0) return false;

  double area = 0.0, mx = 0.0, my = 0.0;
  uint32_t outline = 0;
  for (uint32_t l = 0; l < b.loopCount; l++) {
    double la, lx, ly;
    GlassLoopMoments(work, &b, b.loops[l], &la, &lx, &ly);
    b.loops[l].area = la;
    area += la, mx += lx, my += ly;
    // The largest signed area marks the outline, which may be a loop that was cut off as pinched.
    if (la > b.loops[outline].area) outline = l;
  }
  // The shoelace values are in world units; the outline must enclose more than 4 square units.
  if (!(b.loops[outline].area > 8.0) || !(area > 0.0)) return false;
  if (b.loops[outline].count > GLASS_MAX_OUTLINE) return false;
  if (!GlassOrderLoops(&b, outline)) return false;
  b.area = static_cast<float>(area);
  const float cx = static_cast<float>(mx / (3.0 * area)), cy = static_cast<float>(my / (3.0 * area));
  const int32_t rcx = Glass_ToRaw(cx), rcy = Glass_ToRaw(cy);
  if (rcx < -32768 || rcx > 32767 || rcy < -32768 || rcy > 32767) return false;
  b.rawCentroid[0] = static_cast<int16_t>(rcx);
  b.rawCentroid[1] = static_cast<int16_t>(rcy);
  // Taken back from the rounded raw value, not from cx: the vertex words are relative to the raw
  // centroid, and the piece's origin must use the same point or the glass would shift. Raw 50
  // gives 1.5625.
  b.centroid[0] = rcx / 32.0f;
  b.centroid[1] = rcy / 32.0f;
  std::memset(b.vertexMap, GLASS_NO_VERTEX, sizeof(b.vertexMap));
  b.nextVertex = 0;

  // Section A.
  const GlassBuilderLoop& out = b.loops[0];
  int64_t farthest = 0;
  for (uint32_t k = 0; k < out.count; k++) {
    const GlassHalfEdge* e = b.edges[out.first + k];
    uint32_t word;
    if (!GlassRelativeWord(work, &b, e->from, &word) || !GlassPutWord(&b, word)) return false;
    b.vertexMap[e->from] = b.nextVertex++;
    if (e->free == 0) b.frameMask |= Glass_Bit(k);
    // 64 bits are needed, since two squares of 32768 already add up to 2147483648.
    const int64_t x = Glass_RawX(word), y = Glass_RawY(word);
    if (x * x + y * y > farthest) farthest = x * x + y * y;
  }
  const float t = work->def ? work->def->thickness : 0.0f;
  // Raw units are 1/32 of a world unit, so squared distances are divided by 32 * 32. With farthest
  // 4096 and thickness 1.5 the radius is sqrt(2.25 + 4) = 2.5.
  b.radius = std::sqrt(t * t + static_cast<float>(farthest) / 1024.0f);

  // Section B.
  for (uint32_t l = 1; l < b.loopCount; l++) {
    const GlassBuilderLoop& loop = b.loops[l];
    const bool pinched = loop.parent >= 0;
    // The pinch vertex already has a number in another loop, so a pinched loop of 4 edges stores 3
    // words after its header.
    const uint32_t n = pinched ? loop.count - 1 : loop.count;
    uint8_t anchor = GLASS_NO_VERTEX;
    if (pinched) {
      anchor = b.vertexMap[b.edges[loop.first]->from];
      if (anchor == GLASS_NO_VERTEX) return false;
    }
    if (b.nextVertex + n > GLASS_MAX_VERTICES) return false;
    if (!GlassPutWord(&b, n | (uint32_t{anchor} << 16))) return false;
    for (uint32_t k = pinched ? 1 : 0; k < loop.count; k++) {
      const uint8_t p = b.edges[loop.first + k]->from;
      uint32_t word;
      if (!GlassRelativeWord(work, &b, p, &word) || !GlassPutWord(&b, word)) return false;
      b.vertexMap[p] = b.nextVertex++;
    }
    b.bWords += 1 + n;
  }

  // Section C: the slits, last collected first; a line that does not fit is dropped.
  for (uint32_t line = b.crackLineCount; line-- > 0;) {
    const GlassHalfEdge* e = b.crackLines[line];
    const uint8_t points[2] = {e->from, e->to};
    const uint32_t headerAt = b.totalWords;
    // Reserves the header, whose count and ends are known only after the points are written.
    if (!GlassPutWord(&b, 0)) break;
    uint32_t n = 0;
    uint8_t start = b.vertexMap[points[0]], end = GLASS_NO_VERTEX;
    uint32_t k = 0;
    const uint8_t before = b.nextVertex;
    bool fits = true;
    // A start point without a number becomes the line's first own word, and the header's start
    // stays GLASS_NO_VERTEX. The - 1 keeps a number free for the second point.
    if (start == GLASS_NO_VERTEX && b.nextVertex < GLASS_MAX_VERTICES - 1) {
      uint32_t word;
      fits = GlassRelativeWord(work, &b, points[0], &word) && GlassPutWord(&b, word);
      if (fits) b.vertexMap[points[0]] = b.nextVertex++, n++;
    }
    if (start == GLASS_NO_VERTEX && n == 0) fits = false;
    for (k = 1; fits && k < 2; k++) {
      if (b.vertexMap[points[k]] != GLASS_NO_VERTEX) {
        // A second point already numbered is stored as end and adds no word.
        end = b.vertexMap[points[k]];
        break;
      }
      if (n >= 31 || b.nextVertex >= GLASS_MAX_VERTICES) break;
      uint32_t word;
      if (!GlassRelativeWord(work, &b, points[k], &word) || !GlassPutWord(&b, word)) {
        fits = false;
        break;
      }
      b.vertexMap[points[k]] = b.nextVertex++;
      n++;
    }
    // A line between two numbered points has no words of its own. It is dropped too, since
    // Glass_ReadShape stops at a header count of 0.
    if (!fits || n == 0) {
      // Taken back whole: its words and its numbers.
      for (uint32_t q = 0; q < 2; q++) {
        // Only numbers given out by this line are cleared; lower ones belong to the outline, the
        // loops or earlier lines.
        if (b.vertexMap[points[q]] != GLASS_NO_VERTEX && b.vertexMap[points[q]] >= before) {
          b.vertexMap[points[q]] = GLASS_NO_VERTEX;
        }
      }
      b.nextVertex = before;
      b.totalWords = headerAt;
      continue;
    }
    b.vertexWords[headerAt] = n | (uint32_t{start} << 16) | (uint32_t{end} << 24);
    b.cWords += 1 + n;
  }

  // Section D: no fans for a convex outline alone (the outline fan draws it), else the outline's
  // ears; holes and pinched loops are drawn by the outline fan.
  const uint32_t a = out.count;
  if (b.loopCount == 1 && !GlassOutlineConvex(b.vertexWords, a)) {
    uint8_t fans[4 * GLASS_MAX_PIECE_WORDS];
    uint32_t bytes = 0;
    const uint32_t room = 4 * (GLASS_MAX_PIECE_WORDS - b.totalWords);
    // If the ears cannot be finished or do not fit, the piece is still built, just without fans.
    if (GlassTriangulateOutline(b.vertexWords, a, fans, room, &bytes)) {
      const uint32_t words = (bytes + 3) / 4;
      std::memset(fans + bytes, GLASS_NO_VERTEX, 4 * words - bytes);
      std::memcpy(&b.vertexWords[b.totalWords], fans, 4 * words);
      b.totalWords += words;
      b.dWords = words;
    }
  }

  return Glass_CreatePiece(work, &b);
}

bool Glass_CreatePiece(GlassFractureWork* work, const GlassPieceBuilder* builder) {
  const GlassPieceBuilder& b = *builder;
  const uint32_t a = b.loops[0].count;
  const float t = work->def ? work->def->thickness : 0.0f;
  GlassSystem* s = work->system;
  // The sizes go in the order the sections were written. Together they must equal totalWords, or
  // the sections would be read back from the wrong offsets.
  const uint16_t slot = Glass_AllocShape(s, static_cast<uint8_t>(a), static_cast<uint8_t>(b.bWords),
                                         static_cast<uint8_t>(b.cWords), static_cast<uint8_t>(b.dWords));
  if (slot == GLASS_NO_SLOT) return false;
  GlassPose& pose = s->poses[slot];
  std::memcpy(pose.quat, work->pose.quat, sizeof(pose.quat));
  for (int i = 0; i < 3; i++) {
    // The vertices are relative to the centroid, so the origin moves by the centroid along the
    // source's two in-plane axes and the glass stays in place.
    pose.origin[i] = work->pose.origin[i] + work->axis[0][i] * b.centroid[0] + work->axis[1][i] * b.centroid[1];
  }
  pose.radius = b.radius;
  GlassShape& shape = s->shapes[slot];
  const GlassShape& source = work->shape;
  const float dx = b.rawCentroid[0], dy = b.rawCentroid[1];
  const GlassDef* def = work->def;
  // The texture origin moves with the centroid too, so the pattern runs on across the pieces. This
  // branch converts raw to world units, while the matrix branch below applies texMatrix to raw
  // units directly.
  if (def && (source.flags & GLASS_SHAPE_CRACKED) && def->intactMaterial != def->crackedMaterial) {
    const float scale = Glass_DvarFloat(GLASS_DVAR_CRACKED_TEX_SCALE);
    shape.texOrigin[0] = source.texOrigin[0] + dx / 32.0f / scale;
    shape.texOrigin[1] = source.texOrigin[1] + dy / 32.0f / scale;
  } else if (def) {
    shape.texOrigin[0] = source.texOrigin[0] + def->texMatrix[0] * dx + def->texMatrix[1] * dy;
    shape.texOrigin[1] = source.texOrigin[1] + def->texMatrix[2] * dx + def->texMatrix[3] * dy;
  } else {
    shape.texOrigin[0] = source.texOrigin[0];
    shape.texOrigin[1] = source.texOrigin[1];
  }
  shape.frameMask = b.frameMask;
  shape.pane = source.pane;
  shape.lightPane = source.lightPane;
  shape.defIndex = source.defIndex;
  // A piece inherits the source's flags except GLASS_SHAPE_NO_PHYSICS.
  shape.flags = static_cast<uint16_t>((source.flags & ~GLASS_SHAPE_NO_PHYSICS) | GLASS_SHAPE_PIECE);
  shape.area = b.area;
  s->slotThickness[slot] = t;
  GlassMotion& motion = s->motions[slot];
  // Clears whatever the slot held before.
  motion = {};
  motion.time = GLASS_NO_TIME;
  std::memcpy(s->vertexWords + shape.vertexOffset, b.vertexWords, sizeof(uint32_t) * b.totalWords);
  // Shape, pose, motion and words are filled in first, as these calls get only the slot number.
  // The piece is queued only if its slot is still live after settling, but the result is true
  // either way.
  Glass_SettlePiece(work, slot);
  if (Glass_IsLive(s, slot)) Glass_QueuePiece(work, slot);
  return true;
}
