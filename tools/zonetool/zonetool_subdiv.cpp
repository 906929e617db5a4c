/*
 * Reads quad meshes from JSON and works out, level by level, the tables that Catmull-Clark
 * subdivision needs, then writes them as the record source of an "xmodelsurfs" asset.
 * ZoneSubdiv_AddSubdivSurfs hands the text to ZoneSubdiv_SurfsSource, which checks each surface,
 * has ZoneSubdiv_BuildLevels make its tables and turns them into hex records. Each level's output
 * quads are the next level's input mesh, so levels are built in order. A level's output block
 * holds face points, then edge points, then vertex points, and the tables' numbering rests on that
 * order. ZoneSubdiv_EvaluateLevel applies one level's tables to positions on the CPU.
 */
#include "zonetool_subdiv.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "anim/xmodel_types.h"
#include "core/math/math_normal.h"
#include "core/text/json.h"
#include "database/db_assettypes.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"

namespace {

constexpr const char* kSubdivSuffix = ".subdiv.json";
constexpr uint32_t kMaxSurfaces = 0xFFFF;
constexpr uint64_t kCacheVertexLimit = 0x10000;  // the draws' 16-bit indices reach every block
constexpr uint8_t kSurfaceFlags = 0;              // vertex colour, no lightmap, no tension
static_assert(ZONE_SUBDIV_MAX_LEVELS == R_SUBDIV_MAX_LEVELS);
// The second word of a vertex record is a neighbour count with a flag bit: the flag alone marks a
// corner, the flag with 2 a boundary vertex with two neighbours. BuildLevel writes the ZONE_
// values, so they must equal the renderer's.
static_assert(ZONE_SUBDIV_BOUNDARY == R_SUBDIV_CORNER && (ZONE_SUBDIV_BOUNDARY | 2) == R_SUBDIV_BOUNDARY_VERTEX);

using Vec3 = std::array<float, 3>;

struct EdgeInfo {
  uint32_t a, b;            // as the first quad runs it
  // The second entry means something only when faceCount is 2; until then it is a filler 0.
  uint32_t faces[2];
  uint32_t faceCount;
};

// Connections of one input vertex, gathered before any record is written, because the choice of
// record depends on how many quads and boundary edges meet there.
struct VertexInfo {
  std::vector<uint32_t> neighbours;  // through each edge
  std::vector<uint32_t> faces;       // output face points
  std::vector<uint32_t> boundary;    // neighbours through boundary edges
};

// Low byte first, as U16At reads it back.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// One level's tables from its input mesh; the output quads are the next level's input.
bool BuildLevel(const std::vector<std::array<uint32_t, 4>>& quads, uint32_t vertexCount, uint32_t outputStart,
                ZoneSubdivLevel* lv, std::string* error) {
  const uint32_t F = static_cast<uint32_t>(quads.size());
  // Edges are numbered in order of first appearance, and the key has the smaller vertex first so
  // both directions find the same edge. Quads (0,1,2,3) and (1,4,5,2) give edges 0-1, 1-2, 2-3,
  // 3-0, 1-4, 4-5, 5-2 as 0 to 6; the second quad's last side, 2-1, finds edge 1 again.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeIndex;
  std::vector<EdgeInfo> edges;
  std::vector<std::array<uint32_t, 4>> faceEdges(F);
  for (uint32_t f = 0; f < F; f++) {
    for (int i = 0; i < 4; i++) {
      const uint32_t a = quads[f][i], b = quads[f][(i + 1) % 4];
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto [it, added] = edgeIndex.emplace(key, static_cast<uint32_t>(edges.size()));
      if (added) edges.push_back({a, b, {f, 0}, 1});
      EdgeInfo& e = edges[it->second];
      if (!added) {
        if (e.faceCount == 2) {
          *error = "edge " + std::to_string(a) + "-" + std::to_string(b) + " belongs to more than two quads";
          return false;
        }
        // Quads wound the same way run a shared edge in opposite directions, so a second quad that
        // starts at the same end is flipped against the first. The test needs the two ends to
        // differ, which ZoneSubdiv_BuildLevels checks on the base mesh.
        if (e.a == a) {
          *error = "quads " + std::to_string(e.faces[0]) + " and " + std::to_string(f) + " run edge " +
                   std::to_string(a) + "-" + std::to_string(b) + " the same way";
          return false;
        }
        e.faces[e.faceCount++] = f;
      }
      faceEdges[f][i] = it->second;
    }
  }
  const uint32_t E = static_cast<uint32_t>(edges.size());
  // Summed in 64 bits so that a huge mesh cannot wrap past the limit test. The two quads above
  // give 2 + 7 + 6 = 15 points.
  const uint64_t count = uint64_t{F} + E + vertexCount;
  // This has to come before the tables are written: every cast to 16 bits below relies on the
  // counts having passed here.
  if (count >= ZONE_SUBDIV_NONE || outputStart + count > kCacheVertexLimit) {
    *error = "level of " + std::to_string(count) + " points passes the " + std::to_string(kCacheVertexLimit) +
             " vertices 16-bit indices reach";
    return false;
  }
  std::vector<VertexInfo> verts(vertexCount);
  for (uint32_t f = 0; f < F; f++) {
    for (uint32_t v : quads[f]) verts[v].faces.push_back(f);
  }
  lv->edgePoints.clear();
  for (const EdgeInfo& e : edges) {
    verts[e.a].neighbours.push_back(e.b);
    verts[e.b].neighbours.push_back(e.a);
    // An edge with one quad is on the mesh's rim. Its two ends remember each other, since a
    // boundary vertex is smoothed along the rim only.
    if (e.faceCount == 1) {
      verts[e.a].boundary.push_back(e.b);
      verts[e.b].boundary.push_back(e.a);
    }
    // Four words per edge: two input vertices, then two face points. Quad numbers serve as output
    // indices because face points open the block. Edge 1-2 of the example is stored as 1, 2, 0, 1,
    // while 0-1 has one quad and ends in ZONE_SUBDIV_NONE.
    lv->edgePoints.insert(lv->edgePoints.end(),
                          {static_cast<uint16_t>(e.a), static_cast<uint16_t>(e.b), static_cast<uint16_t>(e.faces[0]),
                           e.faceCount == 2 ? static_cast<uint16_t>(e.faces[1]) : ZONE_SUBDIV_NONE});
  }
  // Vertex points: the offsets first, then the records.
  std::vector<uint8_t> records;
  std::vector<uint32_t> offsets;
  for (uint32_t v = 0; v < vertexCount; v++) {
    const VertexInfo& info = verts[v];
    if (info.faces.empty()) {
      *error = "vertex " + std::to_string(v) + " belongs to no quad";
      return false;
    }
    // Offsets count from the start of the finished table, so they include the 4 bytes per vertex
    // of the offset list itself. With 6 vertices the first record is at 24; vertex 0 is a 4-byte
    // corner, so vertex 1 starts at 28, and its 12-byte boundary record puts vertex 2 at 40.
    offsets.push_back(static_cast<uint32_t>(vertexCount * 4 + records.size()));
    PutU16(&records, static_cast<uint16_t>(v));
    if (info.boundary.empty()) {
      if (info.neighbours.size() != info.faces.size()) {
        *error = "vertex " + std::to_string(v) + " is not surrounded by one fan of quads";
        return false;
      }
      // A vertex point joins as many quads as the vertex it came from, so a high valence in the
      // base mesh does not go away at later levels.
      if (info.faces.size() > R_SUBDIV_MAX_VALENCE) {
        *error = "vertex " + std::to_string(v) + " joins " + std::to_string(info.faces.size()) + " quads (at most " +
                 std::to_string(R_SUBDIV_MAX_VALENCE) + ")";
        return false;
      }
      PutU16(&records, static_cast<uint16_t>(info.neighbours.size()));
      // Neighbour k and face k share a pair only for storage and need not touch each other. The
      // evaluation gives all of them the same weight, so their order does not matter.
      for (size_t k = 0; k < info.neighbours.size(); k++) {
        PutU16(&records, static_cast<uint16_t>(info.neighbours[k]));
        PutU16(&records, static_cast<uint16_t>(info.faces[k]));
      }
    } else if (info.boundary.size() == 2 && info.faces.size() == 1) {
      // The one-quad test must precede the plain boundary case, which would match too and pull the
      // corner inwards.
      PutU16(&records, ZONE_SUBDIV_BOUNDARY);  // a corner stays where it is
    } else if (info.boundary.size() == 2) {
      PutU16(&records, ZONE_SUBDIV_BOUNDARY | 2);
      for (uint32_t n : info.boundary) {
        PutU16(&records, static_cast<uint16_t>(n));
        // Rim vertices use no face points, but the filler keeps the 4-byte pair spacing of
        // interior records, so the second neighbour is at byte 8.
        PutU16(&records, ZONE_SUBDIV_NONE);
      }
    } else {
      *error = "vertex " + std::to_string(v) + " lies on " + std::to_string(info.boundary.size()) + " boundary edges";
      // For example, two quads that touch at a single vertex give it four boundary edges, and no
      // one pair of rim neighbours to smooth along.
      return false;
    }
  }
  lv->vertexPoints.resize(offsets.size() * 4);
  memcpy(lv->vertexPoints.data(), offsets.data(), lv->vertexPoints.size());
  lv->vertexPoints.insert(lv->vertexPoints.end(), records.begin(), records.end());

  lv->inputCount = vertexCount;
  lv->outputStart = outputStart;
  lv->facePointCount = F;
  lv->edgePointCount = E;
  lv->vertexPointCount = vertexCount;
  lv->facePoints.clear();
  lv->faceIndices.clear();
  lv->outputQuads.clear();
  for (uint32_t f = 0; f < F; f++) {
    for (uint32_t v : quads[f]) lv->facePoints.push_back(static_cast<uint16_t>(v));
    for (int i = 0; i < 4; i++) {
      // Each corner yields one quad: its vertex point, the point of the edge leaving it, the face
      // point, and the point of the edge arriving. This keeps the parent's winding, which the next
      // level's direction test depends on. In the example F + E is 9, so the first corner of quad
      // 0 gives (9, 2, 0, 5) and that of quad 1 gives (10, 6, 1, 3).
      const std::array<uint32_t, 4> q = {F + E + quads[f][i], F + faceEdges[f][i], f, F + faceEdges[f][(i + 3) % 4]};
      lv->outputQuads.push_back(q);
      // Splits the quad along the line from vertex point to face point. The indices count from the
      // start of this level's output block, not from the start of the cache.
      for (int k : {0, 1, 2, 0, 2, 3}) lv->faceIndices.push_back(static_cast<uint16_t>(q[k]));
    }
  }
  return true;
}

uint16_t U16At(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void AddScaled(Vec3* to, const Vec3& v, float s) {
  for (int k = 0; k < 3; k++) (*to)[k] += v[k] * s;
}

}  // namespace

// Checks the base mesh once, then chains the levels. On failure *out may hold levels already
// built, so its contents count only when the result is true.
bool ZoneSubdiv_BuildLevels(const ZoneSubdivMesh& base, int levels, std::vector<ZoneSubdivLevel>* out,
                            std::string* error) {
  if (levels < 1 || levels > ZONE_SUBDIV_MAX_LEVELS) {
    *error = "a surface takes 1 to " + std::to_string(ZONE_SUBDIV_MAX_LEVELS) + " levels";
    return false;
  }
  if (base.quads.empty()) {
    *error = "no quads";
    return false;
  }
  for (size_t f = 0; f < base.quads.size(); f++) {
    const auto& q = base.quads[f];
    for (int i = 0; i < 4; i++) {
      if (q[i] >= base.positions.size()) {
        *error = "quad " + std::to_string(f) + " names vertex " + std::to_string(q[i]) + " of " +
                 std::to_string(base.positions.size());
        return false;
      }
      for (int j = 0; j < i; j++) {
        // A repeated vertex would give an edge with equal ends or a folded quad, and BuildLevel
        // tells an edge's direction by its ends.
        if (q[i] == q[j]) {
          *error = "quad " + std::to_string(f) + " repeats vertex " + std::to_string(q[i]);
          return false;
        }
      }
    }
  }
  // Sized in full before the loop, because `quads` points into an element of *out from the second
  // level on and growing the vector would leave it dangling.
  out->assign(static_cast<size_t>(levels), {});
  const std::vector<std::array<uint32_t, 4>>* quads = &base.quads;
  uint32_t vertexCount = static_cast<uint32_t>(base.positions.size());
  uint32_t start = vertexCount;  // the base block comes first
  for (int L = 0; L < levels; L++) {
    ZoneSubdivLevel& lv = (*out)[L];
    if (!BuildLevel(*quads, vertexCount, start, &lv, error)) {
      *error = "level " + std::to_string(L) + ": " + *error;
      return false;
    }
    quads = &lv.outputQuads;
    vertexCount = lv.OutputCount();
    // Blocks lie end to end. The example has 6 base vertices, so level 0 starts at 6 with 15
    // points, and level 1 starts at 21 with 8 + 22 + 15 = 45 points.
    start += vertexCount;
  }
  return true;
}

// `input` must hold this level's input positions in order: the base mesh for level 0, the previous
// result after that. Face points are computed first, as the edge and vertex points read them back
// from `out`.
std::vector<Vec3> ZoneSubdiv_EvaluateLevel(const ZoneSubdivLevel& lv, const std::vector<Vec3>& input) {
  std::vector<Vec3> out(lv.OutputCount(), Vec3{0, 0, 0});
  for (uint32_t f = 0; f < lv.facePointCount; f++) {
    for (int k = 0; k < 4; k++) AddScaled(&out[f], input[lv.facePoints[4 * f + k]], 0.25f);
  }
  const uint32_t edgeBase = lv.facePointCount, vertexBase = lv.facePointCount + lv.edgePointCount;
  for (uint32_t e = 0; e < lv.edgePointCount; e++) {
    const uint16_t* r = &lv.edgePoints[4 * e];
    Vec3& p = out[edgeBase + e];
    // A rim edge's point is its plain midpoint; the single face point in the record is ignored.
    if (r[3] == ZONE_SUBDIV_NONE) {
      AddScaled(&p, input[r[0]], 0.5f);
      AddScaled(&p, input[r[1]], 0.5f);
      continue;
    }
    // The first two words index the input and the last two the output, so the two loops read from
    // different arrays.
    for (int k = 0; k < 2; k++) AddScaled(&p, input[r[k]], 0.25f);
    for (int k = 2; k < 4; k++) AddScaled(&p, out[r[k]], 0.25f);
  }
  for (uint32_t v = 0; v < lv.vertexPointCount; v++) {
    uint32_t at;
    memcpy(&at, lv.vertexPoints.data() + 4 * v, 4);
    const uint16_t vertex = U16At(lv.vertexPoints, at), n = U16At(lv.vertexPoints, at + 2);
    Vec3& p = out[vertexBase + v];
    // The whole word is compared before the flag bit is tested, because a corner has that bit set
    // too but no neighbours to read.
    if (n == ZONE_SUBDIV_BOUNDARY) {
      p = input[vertex];
      continue;
    }
    if (n & ZONE_SUBDIV_BOUNDARY) {
      // One eighth of each rim neighbour and three quarters of the vertex itself.
      AddScaled(&p, input[U16At(lv.vertexPoints, at + 4)], 0.125f);
      AddScaled(&p, input[U16At(lv.vertexPoints, at + 8)], 0.125f);
      AddScaled(&p, input[vertex], 0.75f);
      continue;
    }
    // The weights sum to 1: n neighbours and n face points at 1/n² each make 2/n, and the vertex
    // takes (n - 2)/n. For n = 4 the eight surrounding points get 1/16 each and the vertex one
    // half.
    const float inv = 1.0f / (static_cast<float>(n) * static_cast<float>(n));
    for (uint32_t k = 0; k < n; k++) {
      AddScaled(&p, input[U16At(lv.vertexPoints, at + 4 + 4 * k)], inv);
      AddScaled(&p, out[U16At(lv.vertexPoints, at + 6 + 4 * k)], inv);
    }
    AddScaled(&p, input[vertex], static_cast<float>(n - 2) / static_cast<float>(n));
  }
  return out;
}

namespace {

class SubdivReader : public ZoneJsonSourceReader {
 public:
  using ZoneJsonSourceReader::ZoneJsonSourceReader;

  // An array of arrays of n numbers each; integers only when `whole`.
  bool Rows(const JsonToken* token, const char* what, int n, bool whole, std::vector<std::array<double, 4>>* out) {
    if (!token || Json_GetType(token) != JSON_ARRAY || !Json_GetValue(r_, token)) {
      return Fail(std::string("\"") + what + "\" is missing, empty or not an array");
    }
    for (const JsonToken* row = Json_GetValue(r_, token); row; row = Json_NextSibling(r_, row)) {
      // Taken before the row is appended, so the message names the row's own index; `out` should
      // therefore arrive empty.
      const std::string at = std::string(what) + " " + std::to_string(out->size());
      if (Json_GetType(row) != JSON_ARRAY) return Fail(at + " is not an array");
      // Starts as four zeros, so a row of three numbers leaves the last one 0.
      std::array<double, 4>& values = out->emplace_back();
      int i = 0;
      for (const JsonToken* v = Json_GetValue(r_, row); v; v = Json_NextSibling(r_, v), i++) {
        const bool number = Json_IsInteger(v) || (!whole && Json_IsFloat(v));
        // The count is tested before the store, so an overlong row never writes past the four
        // values.
        if (i >= n || !number) return Fail(at + " takes " + std::to_string(n) + (whole ? " indices" : " numbers"));
        values[i] = Json_IsInteger(v) ? static_cast<double>(Json_GetInt64(r_, v)) : Json_GetNumber(r_, v);
        // The range test makes the later casts to uint32_t exact. Whether an index names an
        // existing position is left to ZoneSubdiv_BuildLevels.
        if (!std::isfinite(values[i]) || (whole && (values[i] < 0 || values[i] > 0xFFFF))) {
          return Fail(at + " holds " + (whole ? "an index past 16 bits" : "a value that is not finite"));
        }
      }
      if (i != n) return Fail(at + " takes " + std::to_string(n) + (whole ? " indices" : " numbers"));
    }
    return true;
  }

};

// Writes the bytes in memory order, so 16-bit tables come out in the host's byte order: 0x0102
// reads "0201" on a little-endian machine.
std::string HexValue(const void* data, size_t bytes) {
  std::string out = "{\"hex\": \"";
  char pair[3];
  for (size_t i = 0; i < bytes; i++) {
    snprintf(pair, sizeof(pair), "%02x", static_cast<const uint8_t*>(data)[i]);
    out += pair;
  }
  return out + "\"}";
}

std::string U32(uint32_t v) { return "{\"u32\": " + std::to_string(v) + "}"; }

// Packed 32-byte vertices: the position, the colour, no texture coordinate, and the mean of the
// quads' normals at the vertex.
std::vector<uint8_t> PackedVertices(const ZoneSubdivMesh& mesh, const uint8_t* color) {
  std::vector<Vec3> normals(mesh.positions.size(), Vec3{0, 0, 0});
  for (const auto& q : mesh.quads) {
    const Vec3 &p0 = mesh.positions[q[0]], &p1 = mesh.positions[q[1]], &p2 = mesh.positions[q[2]],
               &p3 = mesh.positions[q[3]];
    // The cross product of the diagonals is twice the area of a flat quad, so larger quads weigh
    // more in the sum. The unit square (0,0), (1,0), (1,1), (0,1) in the xy plane has diagonals
    // (1,1,0) and (-1,1,0) and gives (0,0,2).
    const Vec3 d0 = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]}, d1 = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    const Vec3 n = {d0[1] * d1[2] - d0[2] * d1[1], d0[2] * d1[0] - d0[0] * d1[2], d0[0] * d1[1] - d0[1] * d1[0]};
    for (uint32_t v : q) AddScaled(&normals[v], n, 1.0f);
  }
  // Zero-filled, and bytes 20 to 23 of each vertex are never written afterwards: that is the
  // absent texture coordinate.
  std::vector<uint8_t> out(mesh.positions.size() * XSURFACE_VERTEX_SIZE, 0);
  for (size_t i = 0; i < mesh.positions.size(); i++) {
    uint8_t* at = out.data() + i * XSURFACE_VERTEX_SIZE;
    memcpy(at, mesh.positions[i].data(), 12);
    const float sign = 1.0f;
    memcpy(at + 12, &sign, 4);
    memcpy(at + 16, color, 4);
    vec3_t n = {normals[i][0], normals[i][1], normals[i][2]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Normals that cancel out or come from flattened quads have no length; they stay zero instead
    // of dividing by zero.
    for (float& c : n) c = len > 0 ? c / len : 0;
    // Any direction across the normal serves as the tangent: the surface has no texture.
    vec3_t t = {n[1] - n[2], n[2] - n[0], n[0] - n[1]};
    // The vector above is the cross product of the normal with (1,1,1), so it vanishes when the
    // normal is zero or points along that diagonal.
    const float tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (float& c : t) c = tl > 0 ? c / tl : 0;
    // Falls back to the x axis so that a tangent of length 1 is packed even then.
    if (!(tl > 0)) t[0] = 1;
    const uint32_t packedN = Vec3_PackNormal(n), packedT = Vec3_PackNormal(t);
    memcpy(at + 24, &packedN, 4);
    memcpy(at + 28, &packedT, 4);
  }
  return out;
}

// Key 36 repeats the face point count because that is also the index of the first edge point, and
// key 48 is the index of the first vertex point. They match edgeBase and vertexBase in
// ZoneSubdiv_EvaluateLevel: 2 and 9 in the example.
std::string LevelRecord(const ZoneSubdivLevel& lv) {
  const uint32_t faces = static_cast<uint32_t>(lv.outputQuads.size());
  std::string out = "{\"8\": " + U32(faces) + ", \"20\": " + U32(lv.facePointCount) + ", \"24\": " + U32(4) +
                    ", \"28\": " + U32(static_cast<uint32_t>(lv.facePoints.size() * 2)) +
                    ", \"32\": " + U32(lv.edgePointCount) + ", \"36\": " + U32(lv.facePointCount) +
                    ", \"40\": " + U32(lv.inputCount) + ", \"44\": " + U32(lv.vertexPointCount) +
                    ", \"48\": " + U32(lv.facePointCount + lv.edgePointCount) +
                    ", \"52\": " + U32(static_cast<uint32_t>(lv.vertexPoints.size())) +
                    ", \"68\": " + U32(lv.OutputCount()) + ", \"72\": " + U32(lv.outputStart);
  // The index and point tables hold 16-bit values, hence twice their element count in bytes;
  // vertexPoints is a byte vector already.
  out += ", \"80\": " + HexValue(lv.faceIndices.data(), lv.faceIndices.size() * 2);
  out += ", \"104\": " + HexValue(lv.facePoints.data(), lv.facePoints.size() * 2);
  out += ", \"112\": " + HexValue(lv.edgePoints.data(), lv.edgePoints.size() * 2);
  out += ", \"120\": " + HexValue(lv.vertexPoints.data(), lv.vertexPoints.size());
  return out + "}";
}

// Needs at least one level, since the cache size is taken from the last; ZoneSubdiv_BuildLevels
// refuses fewer.
std::string SurfaceRecord(const ZoneSubdivMesh& mesh, const uint8_t* color, const std::vector<ZoneSubdivLevel>& levels) {
  const std::vector<uint8_t> verts = PackedVertices(mesh, color);
  std::vector<uint16_t> tris;
  for (const auto& q : mesh.quads) {
    // The undivided mesh, split into triangles the same way as the levels' quads.
    for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(static_cast<uint16_t>(q[k]));
  }
  std::string records;
  for (size_t L = 0; L < levels.size(); L++) records += (L ? ", " : "") + LevelRecord(levels[L]);
  // The surface's own cache holds every block, the base block first.
  const ZoneSubdivLevel& last = levels.back();
  // The end of the last block is the vertex count of the whole cache: 21 + 45 = 66 for the example
  // at two levels.
  const uint32_t cacheBytes = (last.outputStart + last.OutputCount()) * (R_SubdivAttribStride(kSurfaceFlags, false) + 16);
  return "{\"0\": {\"u8\": " + std::to_string(kSurfaceFlags) + "}, \"2\": {\"u16\": " +
         std::to_string(mesh.positions.size()) + "}, \"7\": {\"u8\": " + std::to_string(levels.size()) +
         "}, \"24\": " + HexValue(verts.data(), verts.size()) + ", \"32\": " + HexValue(tris.data(), tris.size() * 2) +
         ", \"144\": {\"0\": [" + records + "], \"32\": " + U32(cacheBytes) + "}}";
}

}  // namespace

bool ZoneSubdiv_IsSubdivSource(const std::string& source) {
  const size_t n = strlen(kSubdivSuffix);
  // A name that is nothing but the ending does not count as a source.
  return source.size() > n && source.compare(source.size() - n, n, kSubdivSuffix) == 0;
}

std::string ZoneSubdiv_SurfsSource(const std::string& source, std::string* error) {
  ZoneJsonDocument doc;
  if (!ZoneJson_ParseObject(source, &doc, error)) return {};
  const JsonReader& reader = doc.reader;
  const JsonToken* root = doc.root;
  SubdivReader in(&reader, error);
  // One level count applies to every surface of the source.
  const int64_t levels = in.Count(root, "levels", ZONE_SUBDIV_MAX_LEVELS);
  const JsonToken* first = levels > 0 ? in.FirstElement(root, "surfaces") : nullptr;
  if (!first) return {};
  std::string records;
  uint32_t index = 0;
  for (const JsonToken* s = first; s; s = Json_NextSibling(&reader, s), index++) {
    if (index >= kMaxSurfaces) {
      in.Fail("more than " + std::to_string(kMaxSurfaces) + " surfaces");
      return {};
    }
    in.At("surface " + std::to_string(index) + ": ");
    std::vector<std::array<double, 4>> positions, quads;
    if (!in.Rows(in.Member(s, "positions"), "positions", 3, false, &positions) ||
        !in.Rows(in.Member(s, "quads"), "quads", 4, true, &quads)) {
      return {};
    }
    uint8_t rgba[4] = {255, 255, 255, 255};
    if (const JsonToken* c = in.Member(s, "color")) {
      // One row of four: the colour as an array of one array reads with the same checks.
      if (Json_GetType(c) != JSON_ARRAY) {
        in.Fail("\"color\" takes 4 numbers");
        return {};
      }
      double v[4];
      int i = 0;
      for (const JsonToken* t = Json_GetValue(&reader, c); t; t = Json_NextSibling(&reader, t), i++) {
        // Checked before the store and the cast: a fifth number would overrun `v`, and a value
        // past 255 would wrap in a byte.
        if (i >= 4 || !Json_IsInteger(t) || Json_GetInt64(&reader, t) < 0 || Json_GetInt64(&reader, t) > 255) {
          in.Fail("\"color\" takes 4 whole numbers from 0 to 255");
          return {};
        }
        v[i] = static_cast<double>(Json_GetInt64(&reader, t));
      }
      // Catches short arrays, the empty one included, where the loop never runs.
      if (i != 4) {
        in.Fail("\"color\" takes 4 whole numbers from 0 to 255");
        return {};
      }
      for (int k = 0; k < 4; k++) rgba[k] = static_cast<uint8_t>(v[k]);
    }
    // SurfaceRecord writes this count as a u16.
    if (positions.size() > 0xFFFF) {
      in.Fail("more than 65535 positions");
      return {};
    }
    ZoneSubdivMesh mesh;
    for (const auto& p : positions) mesh.positions.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    for (const auto& q : quads) {
      mesh.quads.push_back({static_cast<uint32_t>(q[0]), static_cast<uint32_t>(q[1]), static_cast<uint32_t>(q[2]),
                            static_cast<uint32_t>(q[3])});
    }
    // Each quad becomes two triangles, and it is their count that has to fit 16 bits: 32767 quads
    // make 65534, one more makes 65536.
    if (mesh.quads.size() * 2 > 0xFFFF) {
      in.Fail("more than 32767 quads");
      return {};
    }
    std::vector<ZoneSubdivLevel> tables;
    std::string why;
    if (!ZoneSubdiv_BuildLevels(mesh, static_cast<int>(levels), &tables, &why)) {
      in.Fail(why);
      return {};
    }
    records += (index ? ", " : "") + SurfaceRecord(mesh, rgba, tables);
  }
  return "{\"8\": [" + records + "]}";
}

bool ZoneSubdiv_AddSubdivSurfs(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                               std::vector<ZoneWriteAsset>* assets) {
  std::string error;
  std::string source = ZoneSubdiv_SurfsSource(text, &error);
  // Copied before the asset is added, so that an error set by ZoneJson_AddAsset is not
  // overwritten. On success this clears the builder's earlier error.
  builder->error = error;
  // An empty source means failure, and the asset list is then left untouched.
  return !source.empty() && ZoneJson_AddAsset(builder, ASSET_TYPE_XMODELSURFS, name, std::move(source), assets);
}
