/*
 * Turns a placement text into a path graph over a map's collision and writes it out as JSON and
 * entity text. Navgen_LoadMap comes first, because it installs the collision map that the later
 * traces run against. Navgen_Build then drops the nodes to the floor, links them, adds zone nodes
 * and fills the visibility, exposure, row and sight line tables, each from the ones before it.
 * Node indices tie all of this together: placed nodes come first and zone nodes last, and the
 * indices serve as link targets and bit positions, so the order must not change once linking
 * starts.
 */
#include "navgen_lib.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <sstream>

#include "ai/path/path_data.h"
#include "ai/path/path_query.h"
#include "collision/cm_load.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "zonetool_colmap.h"

namespace {

// Standing box about a node's origin on the floor.
constexpr float kStandMins[3] = {-15.0f, -15.0f, 0.0f};
constexpr float kStandMaxs[3] = {15.0f, 15.0f, 72.0f};
// Serves as both mins and maxs, which shrinks the box to a point for the sight traces.
constexpr float kPointBox[3] = {0.0f, 0.0f, 0.0f};
// How far below its given height a node looks for a floor. Drop also multiplies the trace fraction
// by it to get back a distance.
constexpr float kDropDepth = 1024.0f;
// What the path code's own node traces stop at.
constexpr uint32_t kTraceMask = PATH_DEFAULT_TRACE_MASK;

// The collision map zonetool built from the map's text: its records live in the builder.
std::unique_ptr<ZoneJsonBuilder> s_mapBuilder;

// Succeeds only if exactly n finite numbers are left on the line; a further word, even a trailing
// remark, makes it fail. On failure some of out may already be written.
bool ReadFloats(std::istringstream* in, float* out, int n) {
  for (int i = 0; i < n; i++) {
    if (!(*in >> out[i]) || !std::isfinite(out[i])) return false;
  }
  std::string rest;
  return !(*in >> rest);
}

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

// The node's origin once dropped from (x, y, z) onto the floor below; false in solid or over no floor.
bool Drop(float x, float y, float z, float* origin) {
  const float start[3] = {x, y, z};
  const float end[3] = {x, y, z - kDropDepth};
  bool solid = false;
  const float f = Navgen_TraceBox(start, end, kStandMins, kStandMaxs, &solid);
  // A fraction of 1 means the box fell the full depth without touching anything.
  if (solid || f >= 1.0f) return false;
  // The trace stops the clip epsilon short of the surface (more above a slope): the node goes
  // on the eighth of a unit at or just above the surface itself.
  const float hit = z - f * kDropDepth - CM_SURFACE_CLIP_EPSILON;
  origin[0] = x;
  origin[1] = y;
  // The 0.02 absorbs small trace error: a hit at 10.01 gives ceil(79.92) / 8 = 10, one at 10.05
  // gives ceil(80.24) / 8 = 10.125. For a hit at 0 ceil gives -0, which adding 0 turns into plain
  // 0.
  origin[2] = std::ceil((hit - 0.02f) * 8.0f) / 8.0f + 0.0f;  // never -0
  return true;
}

// True when the standing box gets all the way from a to b and does not start in solid.
bool BoxMoves(const float* a, const float* b) {
  bool solid = false;
  return Navgen_TraceBox(a, b, kStandMins, kStandMaxs, &solid) >= 1.0f && !solid;
}

// A walk raises the box by a step over the lower floor; a jump rises clear of the higher one at
// the lower node, then moves across.
bool Linked(const float* a, const float* b) {
  const float low = std::min(a[2], b[2]);
  const float high = std::max(a[2], b[2]);
  // Uses the difference without its sign, so the answer is the same whichever node is passed
  // first.
  if (high - low > NAV_JUMP_HEIGHT) return false;
  if (high - low <= NAV_STEP_HEIGHT) {
    // Both ends take the same height, so the box slides level and clears the higher floor, which
    // is at most one step up.
    const float from[3] = {a[0], a[1], low + NAV_STEP_HEIGHT};
    const float to[3] = {b[0], b[1], low + NAV_STEP_HEIGHT};
    return BoxMoves(from, to);
  }
  const float* lower = a[2] <= b[2] ? a : b;
  const float* upper = a[2] <= b[2] ? b : a;
  // One unit of lift keeps the box off the floor it stands on. With floors at 0 and 30, for a rise
  // taken as a jump, the box goes from 1 up to 31 at the lower node and then across at 31.
  const float base[3] = {lower[0], lower[1], lower[2] + 1.0f};
  const float apex[3] = {lower[0], lower[1], high + 1.0f};
  const float over[3] = {upper[0], upper[1], high + 1.0f};
  return BoxMoves(base, apex) && BoxMoves(apex, over);
}

// Traces a point between the two eye positions, so a gap too narrow for the standing box can still
// give sight.
bool EyesMeet(const float* a, const float* b) {
  const float from[3] = {a[0], a[1], a[2] + NAV_EYE_HEIGHT};
  const float to[3] = {b[0], b[1], b[2] + NAV_EYE_HEIGHT};
  bool solid = false;
  return Navgen_TraceBox(from, to, kPointBox, kPointBox, &solid) >= 1.0f && !solid;
}

// Adds one direction only; callers add the other where they want it. A second link to the same
// target is dropped and the first distance stays, which matters because traversal pairs and zone
// pairs can come up more than once.
void AddLink(NavNode* node, uint32_t to, float dist) {
  for (const NavLink& l : node->links) {
    if (l.to == to) return;
  }
  node->links.push_back({static_cast<uint16_t>(to), dist});
}

float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Nine significant digits are enough for any 32-bit float to read back as the same value.
std::string Float(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", v);
  return text;
}

// Two lower-case digits per byte, high half first: 47 becomes "2f".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A node tree record over the given nodes: split at the median on the wider axis until a leaf
// holds few enough.
std::string Tree(const NavGraph& graph, std::vector<uint16_t> nodes, int depth) {
  // The depth limit ends the recursion even if a leaf then holds more than NAV_LEAF_NODES. A leaf
  // has axis -1 and its node count, and the index list is left out when there are no nodes.
  if (nodes.size() <= NAV_LEAF_NODES || depth >= 24) {
    std::string list;
    for (size_t i = 0; i < nodes.size(); i++) list += (i ? "," : "") + std::to_string(nodes[i]);
    return R"({"0": {"i32": -1}, "8": {"i32": )" + std::to_string(nodes.size()) + "}" +
           (nodes.empty() ? std::string() : R"(, "16": {"u16": [)" + list + "]}") + "}";
  }
  // Only x and y are measured, so the tree never splits by height.
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (uint16_t n : nodes) {
    for (int k = 0; k < 2; k++) {
      lo[k] = std::min(lo[k], graph.nodes[n].origin[k]);
      hi[k] = std::max(hi[k], graph.nodes[n].origin[k]);
    }
  }
  const int axis = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
  // Ties go by index, which gives a strict order and the same tree on each run.
  std::sort(nodes.begin(), nodes.end(), [&](uint16_t a, uint16_t b) {
    return graph.nodes[a].origin[axis] < graph.nodes[b].origin[axis] ||
           (graph.nodes[a].origin[axis] == graph.nodes[b].origin[axis] && a < b);
  });
  // For positions 0, 5, 5, 5, 9 the middle is index 2, and the loop below moves it to 1: the split
  // is 5, with 0 on the low side and the rest on the high side.
  size_t mid = nodes.size() / 2;
  // Nodes on the split go high: move the split down to the first of equal positions.
  while (mid > 0 && graph.nodes[nodes[mid - 1]].origin[axis] == graph.nodes[nodes[mid]].origin[axis]) mid--;
  // Reached when the lowest position runs through the middle, which would leave the low side
  // empty. The search then goes upwards: 5, 5, 5, 9 splits at 9 with the three equal nodes low.
  if (mid == 0) {
    mid = nodes.size() / 2;
    while (mid < nodes.size() && graph.nodes[nodes[mid]].origin[axis] == graph.nodes[nodes[0]].origin[axis]) mid++;
    // All nodes share one position on the wider axis, hence on the other too, and no split can
    // part them. Passing depth 24 makes them a single leaf.
    if (mid == nodes.size()) return Tree(graph, nodes, 24);
  }
  const float split = graph.nodes[nodes[mid]].origin[axis];
  std::vector<uint16_t> low(nodes.begin(), nodes.begin() + static_cast<long>(mid));
  std::vector<uint16_t> high(nodes.begin() + static_cast<long>(mid), nodes.end());
  return R"({"0": {"i32": )" + std::to_string(axis) + R"(}, "4": {"f32": )" + Float(split) + R"(}, "8": )" +
         Tree(graph, low, depth + 1) + R"(, "16": )" + Tree(graph, high, depth + 1) + "}";
}

// Exposure: in each 45-degree yaw sector, the distance (in steps of 100, rounded up) to the
// farthest placed node that sees the node there, so that the node counts as exposed to every
// node that sees it; a node within half a degree of a sector's edge counts in both sectors, for
// the engine's faster arc tangent. The map knows no teams: the four groups are alike. The
// summary byte counts the nodes that see it; the sky bit is set when nothing stands above the
// eye.
void BuildExposure(NavGraph* graph, uint32_t placed) {
  // Counts zone nodes as well, so every node has a record; those of zone nodes stay zero because
  // the loop covers placed nodes only.
  const uint32_t n = static_cast<uint32_t>(graph->nodes.size());
  const uint32_t layerBytes = (n + 7) >> 3;
  // The records come first, followed by two bit layers of one bit per node. Ten nodes need 2 bytes
  // per layer. Only the first layer, the sky bits, is written here.
  graph->exposure.assign(size_t{n} * NAV_EXPOSURE_STRIDE + 2 * layerBytes, 0);
  for (uint32_t i = 0; i < placed; i++) {
    uint8_t* e = &graph->exposure[size_t{i} * NAV_EXPOSURE_STRIDE];
    const float* a = graph->nodes[i].origin;
    uint32_t seenBy = 0;
    for (uint32_t j = 0; j < placed; j++) {
      // Navgen_Visible says yes for a node and itself, so that case is taken out before counting.
      if (j == i || !Navgen_Visible(*graph, i, j)) continue;
      seenBy++;
      const float* b = graph->nodes[j].origin;
      const float dir[3] = {b[0] - a[0], b[1] - a[1], 0.0f};
      const float yaw = Math_VectorToYaw(dir);
      // A distance of 250 gives 3 steps; anything beyond 25500 is held at 255 to fit the byte.
      const float steps = std::ceil(Distance(a, b) / 100.0f);
      const uint8_t reach = static_cast<uint8_t>(std::min(steps, 255.0f));
      for (float edge : {yaw - 0.5f, yaw, yaw + 0.5f}) {
        uint8_t& sector = e[Path_YawSector(edge)];
        sector = std::max(sector, reach);
      }
    }
    // Runs after the loop over j, when the first eight bytes are final; bytes 8 to 31 become three
    // copies of them.
    for (uint32_t g = 1; g < 4; g++) std::memcpy(e + g * 8, e, 8);
    // BuildVisRows sorts by this byte, so nodes seen by 255 or more others rank alike there.
    e[32] = static_cast<uint8_t>(std::min<uint32_t>(seenBy, 255));
    const float eye[3] = {a[0], a[1], a[2] + NAV_EYE_HEIGHT};
    const float sky[3] = {a[0], a[1], a[2] + NAV_SKY_HEIGHT};
    bool solid = false;
    if (Navgen_TraceBox(eye, sky, kPointBox, kPointBox, &solid) >= 1.0f && !solid) {
      // Node 10 has its bit in byte 1, bit 2 of the layer that follows the records.
      graph->exposure[size_t{n} * NAV_EXPOSURE_STRIDE + (i >> 3)] |= static_cast<uint8_t>(1u << (i & 7));
    }
  }
}

// Fast visibility rows for the placed nodes seen by the most others (ties by index), as many as
// fit in the size of the triangular matrix: a row answers with one bit read, at no more than
// twice the memory.
void BuildVisRows(NavGraph* graph, uint32_t placed) {
  // Needs visBits and the exposure table of the same graph, so BuildExposure must have run on it
  // first.
  const uint32_t n = static_cast<uint32_t>(graph->nodes.size());
  const size_t rowBytes = (n >> 3) + 1;
  // With 100 nodes the matrix takes 619 bytes and a row 13, so 47 rows fit. Fewer placed nodes
  // than that lower the count.
  const size_t rowCount = std::min<size_t>(placed, graph->visBits.size() / rowBytes);
  std::vector<uint32_t> order(placed);
  std::iota(order.begin(), order.end(), 0u);
  // Highest seen-by count first; the stable sort keeps equal counts in index order, so the result
  // is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return graph->exposure[size_t{x} * NAV_EXPOSURE_STRIDE + 32] > graph->exposure[size_t{y} * NAV_EXPOSURE_STRIDE + 32];
  });
  // The table opens with one 16-bit row number per node, -1 for a node without a row; the rows
  // themselves follow.
  std::vector<int16_t> rows(n, -1);
  for (size_t r = 0; r < rowCount; r++) rows[order[r]] = static_cast<int16_t>(r);
  graph->visRows.assign(size_t{n} * 2 + rowCount * rowBytes, 0);
  std::memcpy(graph->visRows.data(), rows.data(), size_t{n} * 2);
  for (uint32_t i = 0; i < n; i++) {
    if (rows[i] < 0) continue;
    uint8_t* row = &graph->visRows[size_t{n} * 2 + static_cast<size_t>(rows[i]) * rowBytes];
    // A node's own bit is set as well, since Navgen_Visible holds for a node and itself. Bits of
    // zone nodes stay 0.
    for (uint32_t j = 0; j < placed; j++) {
      if (Navgen_Visible(*graph, i, j)) row[j >> 3] |= static_cast<uint8_t>(1u << (j & 7));
    }
  }
}

// Low byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; k++) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// Keeps the low 16 bits only, so longer runs must be cut up before they get here, as PutSection
// does.
void PutU16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// One table's section: the runs of bytes any state changes, as skip and copy lengths of at most
// 65535 (a zero-length run keeps the turns), then each state's bytes of those runs.
void PutSection(std::vector<uint8_t>* out, const std::vector<const std::vector<uint8_t>*>& states) {
  // States are compared with the first one, and all must have its size, as they are read by the
  // same index.
  const std::vector<uint8_t>& base = *states[0];
  std::vector<bool> changed(base.size(), false);
  for (const std::vector<uint8_t>* s : states) {
    for (size_t i = 0; i < base.size(); i++) changed[i] = changed[i] || (*s)[i] != base[i];
  }
  std::vector<uint32_t> spans;
  std::vector<size_t> copied;
  size_t i = 0;
  // Each turn takes one unchanged run and the changed run after it. In a 10-byte table where bytes
  // 3 and 4 change, the spans are 3, 2 and the last five bytes are not mentioned.
  while (i < base.size()) {
    size_t skip = 0;
    while (i < base.size() && !changed[i]) skip++, i++;
    if (i == base.size()) break;  // the walk stops at the table's end
    size_t copy = 0;
    while (i < base.size() && changed[i]) copied.push_back(i), copy++, i++;
    // A skip of 70000 becomes 65535, 0, 4465: the copy of 0 in between keeps skip and copy
    // alternating.
    for (; skip > 65535; skip -= 65535) spans.insert(spans.end(), {65535u, 0u});
    spans.push_back(static_cast<uint32_t>(skip));
    // The same cut for copies: here the 0 is an empty skip between two parts of one run.
    for (; copy > 65535; copy -= 65535) spans.insert(spans.end(), {65535u, 0u});
    spans.push_back(static_cast<uint32_t>(copy));
  }
  // The span list's length goes in as bytes, two per span, followed by the number of bytes each
  // state supplies.
  PutU32(out, static_cast<uint32_t>(spans.size() * 2));
  PutU32(out, static_cast<uint32_t>(copied.size()));
  for (uint32_t span : spans) PutU16(out, span);
  // The first state's bytes are written too, so each state's block is complete and does not depend
  // on which state was in place before.
  for (const std::vector<uint8_t>* s : states) {
    for (size_t at : copied) out->push_back((*s)[at]);
  }
}

// The pairs each sight line's model hides from each other's eyes; the lines that hide any pair
// make one record with a variant per state of theirs.
bool BuildSightLinePatches(const NavPlacement& placement, NavGraph* graph, uint32_t placed, std::string* error) {
  const Bounds point = {};
  const float noAngles[3] = {0.0f, 0.0f, 0.0f};
  std::vector<std::vector<uint64_t>> hidden;
  std::vector<uint32_t> bits;
  for (size_t l = 0; l < placement.sightLines.size(); l++) {
    const NavPlacement::SightLine& line = placement.sightLines[l];
    // Checked before the traces below use the model; the message carries the line number kept from
    // the placement text.
    if (!CM_IsValidInlineModel(line.model)) {
      *error = LineError(line.line, "the map has no brush model " + std::to_string(line.model));
      return false;
    }
    std::vector<uint64_t> pairs;
    for (uint32_t hi = 1; hi < placed; hi++) {
      for (uint32_t lo = 0; lo < hi; lo++) {
        // Pairs the world already hides are left out, so the list holds just the bits this model
        // would clear.
        if (!Navgen_Visible(*graph, hi, lo)) continue;
        const float* a = graph->nodes[hi].origin;
        const float* b = graph->nodes[lo].origin;
        const float from[3] = {a[0], a[1], a[2] + NAV_EYE_HEIGHT};
        const float to[3] = {b[0], b[1], b[2] + NAV_EYE_HEIGHT};
        if (CM_SightTransformedModel(0, from, to, &point, line.model, kTraceMask, line.origin, noAngles, nullptr)) {
          // Same numbering as in Navgen_Visible: nodes 5 and 2 are bit 5 * 4 / 2 + 2 = 12.
          pairs.push_back(uint64_t{hi} * (hi - 1) / 2 + lo);
        }
      }
    }
    // A line that hides nothing gets no variant, but the others keep the bit of their place in the
    // placement text. If the second of three hides nothing, the bits are 1 and 4.
    if (pairs.empty()) continue;
    hidden.push_back(std::move(pairs));
    bits.push_back(1u << l);
  }
  if (hidden.empty()) return true;
  // Each further line doubles the variants, and each variant is a full set of tables, so the
  // number is capped before they are built.
  if (hidden.size() > NAV_MAX_BLOCKING_SIGHT_LINES) {
    *error = "more than " + std::to_string(NAV_MAX_BLOCKING_SIGHT_LINES) + " sight lines hide nodes from each other";
    return false;
  }
  const uint32_t variantCount = 1u << hidden.size();
  std::vector<NavGraph> states(variantCount);
  uint32_t relevant = 0;
  for (uint32_t b : bits) relevant |= b;
  std::vector<uint32_t> masks(variantCount, 0);
  // Bit k of v says whether the k-th hiding line is in its blocking state. For line bits 1 and 4
  // the masks are 0, 1, 4, 5. Variant 0 hides nothing and is the base PutSection compares with.
  for (uint32_t v = 0; v < variantCount; v++) {
    NavGraph& state = states[v];
    // The nodes are copied along because the two builders below read their count and origins.
    state.nodes = graph->nodes;
    state.visBits = graph->visBits;
    for (size_t k = 0; k < hidden.size(); k++) {
      if (!(v & (1u << k))) continue;
      masks[v] |= bits[k];
      for (uint64_t bit : hidden[k]) state.visBits[bit >> 3] &= static_cast<uint8_t>(~(1u << (bit & 7)));
    }
    // Exposure and rows are worked out afresh from the thinned visibility bits, in this order
    // because the rows rank nodes by the exposure bytes.
    BuildExposure(&state, placed);
    BuildVisRows(&state, placed);
  }
  std::vector<uint8_t> body;
  PutU32(&body, relevant);
  PutU32(&body, variantCount);
  for (uint32_t m : masks) PutU32(&body, m);
  using Table = std::vector<uint8_t> NavGraph::*;
  // Fixes the order of the sections in the record: matrix, rows, exposure. The tables have the
  // same size in every state, since sizes follow from the node counts alone.
  for (Table table : {&NavGraph::visBits, &NavGraph::visRows, &NavGraph::exposure}) {
    if ((graph->*table).size() < 4) continue;  // the engine takes a table this small as absent
    std::vector<const std::vector<uint8_t>*> tables;
    for (const NavGraph& state : states) tables.push_back(&(state.*table));
    PutSection(&body, tables);
  }
  // The leading length counts its own four bytes: a body of 100 bytes is announced as 104.
  PutU32(&graph->sightLinePatches, static_cast<uint32_t>(body.size() + 4));
  graph->sightLinePatches.insert(graph->sightLinePatches.end(), body.begin(), body.end());
  return true;
}

}  // namespace

bool Navgen_LoadMap(const std::string& text, std::string* error) {
  // Must come before the builder is replaced: a map installed earlier has its records in the old
  // builder, which the next line destroys.
  CM_UninstallMap();
  s_mapBuilder = std::make_unique<ZoneJsonBuilder>();
  std::vector<ZoneWriteAsset> assets;
  if (!ZoneColMap_AddBrushMap(s_mapBuilder.get(), "navgen", text, &assets)) {
    *error = s_mapBuilder->error;
    return false;
  }
  // The name has to match the one given to ZoneColMap_AddBrushMap above, as at() throws for an
  // unknown key.
  CollisionMap* map = static_cast<CollisionMap*>(s_mapBuilder->assets.at({ASSET_TYPE_COL_MAP_MP, "navgen"}));
  // Inline model 0 is the world itself, and without a brush node in its leaf there would be
  // nothing to stand on.
  if (!map->inlineModelCount || !map->inlineModels[0].leaf.leafBrushNode) {
    *error = "the map has no world brushes";
    return false;
  }
  // As the zone loader leaves it: the map's geometry record, and each model's tree that names
  // it, stand for the world's tree.
  const CollisionTree* geometry = map->worldGeometry;
  // The old pointer was saved in geometry first, because the loop below still compares each
  // model's tree with it after it is overwritten here.
  CM_SetGeometryPointer(reinterpret_cast<uint8_t*>(map) + offsetof(CollisionMap, worldGeometry), CM_GetFixedGeometry());
  for (uint32_t m = 0; m < map->inlineModelCount; m++) {
    uint8_t* model = reinterpret_cast<uint8_t*>(const_cast<InlineModel*>(&map->inlineModels[m]));
    const CollisionTree* tree;
    std::memcpy(&tree, model + offsetof(InlineModel, tree), sizeof(tree));
    if (tree == geometry) CM_SetGeometryPointer(model + offsetof(InlineModel, tree), CM_GetFixedGeometry());
  }
  // The engine checks the record as it would a zone's.
  ComErrorJumpPoint point;
  // An error raised during the install is turned into a message and a false return; the text is
  // copied out before the state is reset.
  try {
    CM_InstallMap(map, nullptr);
  } catch (const ComErrorJump&) {
    *error = Com_GetErrorText();
    Com_ResetErrorState();
    return false;
  }
  return true;
}

// Reads one command per line and stops at the first bad one with its line number. Results are
// appended as they are read, so after a failure placement holds the lines before it.
bool Navgen_ParsePlacement(const std::string& text, NavPlacement* placement, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    number++;
    std::istringstream in(line);
    std::string word;
    // Blank lines are skipped, as are lines whose first word starts with '#'.
    if (!(in >> word) || word[0] == '#') continue;
    if (word == "grid") {
      NavPlacement::Grid g;
      float v[6];
      if (!ReadFloats(&in, v, 6)) {
        *error = LineError(number, "\"grid\" takes <x0> <y0> <x1> <y1> <step> <z>");
        return false;
      }
      g = {v[0], v[1], v[2], v[3], v[4], v[5]};
      // Refusing steps below 1 keeps a zero or negative step away from the grid loops in
      // Navgen_Build, which would not end with one.
      if (g.step < 1.0f || g.x0 > g.x1 || g.y0 > g.y1) {
        *error = LineError(number, "\"grid\" needs a step of at least 1 and x0 <= x1, y0 <= y1");
        return false;
      }
      placement->grids.push_back(g);
    } else if (word == "node") {
      float v[3];
      if (!ReadFloats(&in, v, 3)) {
        *error = LineError(number, "\"node\" takes <x> <y> <z>");
        return false;
      }
      // The line number goes along so that Navgen_Build can name the line if the node finds no
      // floor.
      placement->points.push_back({v[0], v[1], v[2], number});
    } else if (word == "zone") {
      float v[4];
      if (!ReadFloats(&in, v, 4) || v[0] >= v[2] || v[1] >= v[3]) {
        *error = LineError(number, "\"zone\" takes <x0> <y0> <x1> <y1> with x0 < x1, y0 < y1");
        return false;
      }
      if (placement->zones.size() == NAV_MAX_ZONES) {
        *error = LineError(number, "more than " + std::to_string(NAV_MAX_ZONES) + " zones");
        return false;
      }
      placement->zones.push_back({v[0], v[1], v[2], v[3]});
    } else if (word == "link") {
      float r;
      if (!ReadFloats(&in, &r, 1) || r <= 0.0f) {
        *error = LineError(number, "\"link\" takes a radius above 0");
        return false;
      }
      // There is one radius for the whole graph, so a later "link" line replaces an earlier one.
      placement->linkRadius = r;
    } else if (word == "sightline") {
      float v[4];
      // The model number is read as a float like the rest, so 2.5 has to be refused here. Model 0
      // is the world and is refused as well.
      if (!ReadFloats(&in, v, 4) || v[0] < 1.0f || v[0] != std::floor(v[0])) {
        *error = LineError(number, "\"sightline\" takes <model> <x> <y> <z> with a brush model of 1 or more");
        return false;
      }
      // The index of a line later becomes a bit in a 32-bit mask, so the number of lines must stay
      // bounded.
      if (placement->sightLines.size() == NAV_MAX_SIGHT_LINES) {
        *error = LineError(number, "more than " + std::to_string(NAV_MAX_SIGHT_LINES) + " sight lines");
        return false;
      }
      placement->sightLines.push_back({static_cast<uint32_t>(v[0]), {v[1], v[2], v[3]}, number});
    } else if (word == "traverse") {
      NavPlacement::Traverse t;
      float v[6];
      if (!(in >> t.animscript) || !ReadFloats(&in, v, 6)) {
        *error = LineError(number, "\"traverse\" takes <animscript> <x0> <y0> <z0> <x1> <y1> <z1>");
        return false;
      }
      // The name is written between quotes in the JSON without escaping, which this character set
      // makes possible.
      for (char c : t.animscript) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
          *error = LineError(number, "an animscript is letters, digits and '_'");
          return false;
        }
      }
      std::memcpy(t.from, v, sizeof(t.from));
      std::memcpy(t.to, v + 3, sizeof(t.to));
      t.line = number;
      placement->traverses.push_back(t);
    } else {
      *error = LineError(number, "unknown word \"" + word + "\" (grid, node, zone, link, sightline, traverse)");
      return false;
    }
  }
  return true;
}

float Navgen_TraceBox(const float* start, const float* end, const float* mins, const float* maxs, bool* startSolid) {
  Bounds shape;
  for (int k = 0; k < 3; k++) {
    // The trace takes a centre and half sizes: the standing box becomes centre (0, 0, 36) with
    // halves (15, 15, 36).
    shape.centre[k] = 0.5f * (mins[k] + maxs[k]);
    shape.half[k] = 0.5f * (maxs[k] - mins[k]);
  }
  TraceResult tr;
  CM_TraceWorld(&tr, start, end, &shape, kTraceMask, nullptr, nullptr);
  *startSolid = tr.startSolid || tr.allSolid;
  // A start in solid gives 0, so a caller that looks at the fraction alone also sees the way as
  // blocked.
  return *startSolid ? 0.0f : tr.fraction;
}

bool Navgen_Build(const NavPlacement& placement, NavGraph* graph, std::string* error) {
  *graph = {};
  std::vector<NavNode>& nodes = graph->nodes;
  // Each zone adds a node of its own later, so that many places are held back from the placed
  // nodes.
  const size_t room = NAV_MAX_NODES - placement.zones.size();
  auto place = [&](const float* origin) {
    if (nodes.size() >= room) {
      *error = "more than " + std::to_string(room) + " nodes (" + std::to_string(NAV_MAX_NODES) + " with the zones)";
      return false;
    }
    NavNode& node = nodes.emplace_back();
    std::memcpy(node.origin, origin, sizeof(node.origin));
    // 255 means no zone, both while zones are handed out and in the finished table.
    node.zone = 255;
    node.isZone = false;
    return true;
  };
  for (const NavPlacement::Grid& g : placement.grids) {
    // Both ends count: from 0 to 100 by 32 the positions are 0, 32, 64 and 96.
    for (float y = g.y0; y <= g.y1; y += g.step) {
      for (float x = g.x0; x <= g.x1; x += g.step) {
        float origin[3];
        // Grid positions in solid or over no floor are passed over quietly, while a node named on
        // its own line must fit or the build fails.
        if (Drop(x, y, g.z, origin) && !place(origin)) return false;
      }
    }
  }
  for (const NavPlacement::Point& p : placement.points) {
    float origin[3];
    if (!Drop(p.x, p.y, p.z, origin)) {
      *error = LineError(p.line, "no room for a standing node here, or no floor below it");
      return false;
    }
    if (!place(origin)) return false;
  }
  // From here on the placed nodes are begin and end pairs side by side; the traversal loop further
  // down steps through them by two.
  const uint32_t firstTraverse = static_cast<uint32_t>(nodes.size());
  for (size_t t = 0; t < placement.traverses.size(); t++) {
    const NavPlacement::Traverse& pair = placement.traverses[t];
    float from[3], to[3];
    if (!Drop(pair.from[0], pair.from[1], pair.from[2], from) || !Drop(pair.to[0], pair.to[1], pair.to[2], to)) {
      *error = LineError(pair.line, "no room for a standing node at either end, or no floor below it");
      return false;
    }
    if (!place(from) || !place(to)) return false;
    const std::string name = "traverse" + std::to_string(t + 1);
    // The references are taken after both calls to place, since adding a node may move the whole
    // vector.
    NavNode& begin = nodes[nodes.size() - 2];
    NavNode& end = nodes.back();
    begin.type = NAV_NODE_BEGIN;
    begin.targetname = name + "_begin";
    begin.target = end.targetname = name + "_end";
    begin.animscript = pair.animscript;
    end.type = NAV_NODE_END;
  }
  if (nodes.empty()) {
    *error = "no node could be placed";
    return false;
  }
  // Indices below this are placed nodes; the zone nodes appended later start exactly here.
  const uint32_t placed = static_cast<uint32_t>(nodes.size());
  // The radius is measured in x and y only and compared as squares; height is left to Linked.
  const float r2 = placement.linkRadius * placement.linkRadius;
  for (uint32_t i = 0; i < placed; i++) {
    for (uint32_t j = i + 1; j < placed; j++) {
      const float* a = nodes[i].origin;
      const float* b = nodes[j].origin;
      const float dx = a[0] - b[0], dy = a[1] - b[1];
      if (dx * dx + dy * dy > r2 || !Linked(a, b)) continue;
      // A traversal's nodes are reached by walking: the way up or across is their own link.
      const bool traversal = nodes[i].type != NAV_NODE_PATH || nodes[j].type != NAV_NODE_PATH;
      // Without this test a traversal's ends could be joined to other nodes by a jump.
      if (traversal && std::fabs(a[2] - b[2]) > NAV_STEP_HEIGHT) continue;
      const float dist = Distance(a, b);
      AddLink(&nodes[i], j, dist);
      AddLink(&nodes[j], i, dist);
    }
  }
  // Begin to end is the traversal; end to begin is a plain link (a drop or a walk back).
  for (uint32_t b = firstTraverse; b + 1 < placed; b += 2) {
    const float dist = Distance(nodes[b].origin, nodes[b + 1].origin);
    // If the two ends were already linked by walking, AddLink leaves that link as it is.
    AddLink(&nodes[b], b + 1, dist);
    AddLink(&nodes[b + 1], b, dist);
  }
  // Zones: the first that holds a node takes it; each zone node stands at its nodes' mean and
  // links to the zone nodes of the zones its nodes link into.
  graph->zoneCount = static_cast<uint32_t>(placement.zones.size());
  for (NavNode& n : nodes) {
    for (uint32_t z = 0; z < graph->zoneCount && n.zone == 255; z++) {
      const NavPlacement::Zone& zone = placement.zones[z];
      // The low edges belong to the zone and the high edges do not, so a node on the border of two
      // adjoining zones falls into one of them.
      if (n.origin[0] >= zone.x0 && n.origin[0] < zone.x1 && n.origin[1] >= zone.y0 && n.origin[1] < zone.y1) {
        n.zone = static_cast<uint8_t>(z);
      }
    }
  }
  for (uint32_t z = 0; z < graph->zoneCount; z++) {
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (uint32_t i = 0; i < placed; i++) {
      if (nodes[i].zone != z) continue;
      for (int k = 0; k < 3; k++) sum[k] += nodes[i].origin[k];
      count++;
    }
    // Stops an empty zone before the division by count below.
    if (!count) {
      *error = "zone " + std::to_string(z) + " holds no node";
      return false;
    }
    // Added in zone order, so zone z is node placed + z, which the link loop below relies on. The
    // averages run over placed nodes only and are not disturbed by it.
    NavNode& zone = nodes.emplace_back();
    for (int k = 0; k < 3; k++) zone.origin[k] = static_cast<float>(sum[k] / count);
    zone.zone = static_cast<uint8_t>(z);
    zone.isZone = true;
  }
  for (uint32_t i = 0; i < placed; i++) {
    for (const NavLink& l : nodes[i].links) {
      const uint8_t za = nodes[i].zone, zb = nodes[l.to].zone;
      // Links inside one zone, or with an end outside any zone, say nothing about zone neighbours.
      if (za == 255 || zb == 255 || za == zb) continue;
      NavNode* a = &nodes[placed + za];
      NavNode* b = &nodes[placed + zb];
      // Adds one direction; the other comes from the reverse link, since node links were made both
      // ways. The links being walked belong to a placed node and those being added to a zone node,
      // so the loop is not disturbed.
      AddLink(a, placed + zb, Distance(a->origin, b->origin));
    }
  }
  // Visibility between the placed nodes' eyes; zone nodes see nothing.
  const uint64_t n = nodes.size();
  // One bit per unordered pair, rounded up to bytes: 5 nodes give 10 bits in 2 bytes. Zone nodes
  // are counted too, and their bits stay 0.
  graph->visBits.assign((n * (n - 1) / 2 + 7) / 8, 0);
  for (uint32_t hi = 1; hi < placed; hi++) {
    for (uint32_t lo = 0; lo < hi; lo++) {
      if (!EyesMeet(nodes[hi].origin, nodes[lo].origin)) continue;
      const uint64_t bit = uint64_t{hi} * (hi - 1) / 2 + lo;
      graph->visBits[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
    }
  }
  // Exposure reads the visibility bits, the rows read both, and the patches start from the
  // finished bits, so the three calls must keep this order.
  BuildExposure(graph, placed);
  BuildVisRows(graph, placed);
  return BuildSightLinePatches(placement, graph, placed, error);
}

bool Navgen_Visible(const NavGraph& graph, uint32_t a, uint32_t b) {
  if (a == b) return true;
  // Sorting the two indices makes the answer the same for (a, b) and (b, a): nodes 1 and 3 both
  // ways give bit 3 * 2 / 2 + 1 = 4.
  const uint64_t hi = std::max(a, b), lo = std::min(a, b);
  const uint64_t bit = hi * (hi - 1) / 2 + lo;
  return (graph.visBits[bit >> 3] >> (bit & 7)) & 1;
}

std::string Navgen_WriteJson(const NavGraph& graph) {
  std::string out = "{\n\"8\": {\"u32\": " + std::to_string(graph.nodes.size()) + "},\n\"16\": [\n";
  for (size_t i = 0; i < graph.nodes.size(); i++) {
    const NavNode& n = graph.nodes[i];
    std::vector<uint8_t> links;
    for (const NavLink& l : n.links) {
      // A link takes 12 bytes: the distance as a float, the target's index low byte first, and six
      // bytes left at zero.
      uint8_t rec[12] = {};
      static_assert(sizeof(float) == 4);
      std::memcpy(rec, &l.dist, 4);
      rec[4] = static_cast<uint8_t>(l.to & 0xff);
      rec[5] = static_cast<uint8_t>(l.to >> 8);
      links.insert(links.end(), rec, rec + 12);
    }
    out += R"( {"0": {"u16": )" + std::to_string(n.type) + "}";
    // targetname, script_linkname, script_noteworthy, target, animscript.
    if (n.type == NAV_NODE_BEGIN) {
      out += R"(, "8": [")" + n.targetname + R"(", "", "", ")" + n.target + R"(", ")" + n.animscript + "\"]";
    } else if (n.type == NAV_NODE_END) {
      out += R"(, "8": [")" + n.targetname + "\"]";
    }
    out += R"(, "28": {"f32": [)" + Float(n.origin[0]) + ", " + Float(n.origin[1]) + ", " + Float(n.origin[2]) +
           R"(]}, "68": {"i16": [-1, -1]}, "72": {"u16": )" + std::to_string(n.links.size()) + "}";
    if (!links.empty()) out += R"(, "80": {"hex": ")" + Hex(links) + "\"}";
    // The comma goes after every node but the last, as JSON allows none before the closing
    // bracket.
    out += i + 1 < graph.nodes.size() ? "},\n" : "}\n";
  }
  out += "],\n";
  out += "\"28\": {\"i32\": " + std::to_string(graph.visBits.size()) + "},\n";
  out += "\"32\": {\"hex\": \"" + Hex(graph.visBits) + "\"},\n";
  out += "\"72\": {\"i32\": " + std::to_string(graph.exposure.size()) + "},\n";
  out += "\"80\": {\"hex\": \"" + Hex(graph.exposure) + "\"},\n";
  out += "\"88\": {\"i32\": " + std::to_string(graph.visRows.size()) + "},\n";
  out += "\"96\": {\"hex\": \"" + Hex(graph.visRows) + "\"},\n";
  std::vector<uint16_t> placed;
  std::vector<uint8_t> zones;
  for (size_t i = 0; i < graph.nodes.size(); i++) {
    // The tree gets placed nodes only, while the zone list has one byte for every node, zone nodes
    // included.
    if (!graph.nodes[i].isZone) placed.push_back(static_cast<uint16_t>(i));
    zones.push_back(graph.nodes[i].zone);
  }
  out += "\"40\": {\"i32\": 1},\n\"48\": [" + Tree(graph, placed, 0) + "],\n";
  out += "\"104\": {\"u32\": " + std::to_string(graph.zoneCount) + "},\n";
  out += "\"108\": {\"i32\": " + std::to_string(zones.size()) + "},\n";
  out += "\"112\": {\"hex\": \"" + Hex(zones) + "\"}";
  // The key before has no comma, so this optional part brings its own and the text stays valid
  // JSON with or without it.
  if (!graph.sightLinePatches.empty()) {
    out += ",\n\"120\": {\"i32\": " + std::to_string(graph.sightLinePatches.size()) + "},\n";
    out += "\"128\": {\"hex\": \"" + Hex(graph.sightLinePatches) + "\"}";
  }
  out += "\n}\n";
  return out;
}

std::string Navgen_WriteEntities(const NavGraph& graph) {
  std::string out;
  for (const NavNode& n : graph.nodes) {
    // Zone nodes are not entities. As they come last in the graph, skipping them leaves the n-th
    // entity matching node n.
    if (n.isZone) continue;
    const char* classname = n.type == NAV_NODE_BEGIN ? "node_negotiation_begin"
                            : n.type == NAV_NODE_END ? "node_negotiation_end"
                                                     : "node_pathnode";
    out += "{\nkey \"classname\" \"" + std::string(classname) + "\"\nkey \"origin\" \"" + Float(n.origin[0]) + " " +
           Float(n.origin[1]) + " " + Float(n.origin[2]) + "\"\n}\n";
  }
  return out;
}
