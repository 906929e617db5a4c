/*
 * Reads a JSON description of a skinned model's surfaces and rewrites it as the JSON source of a
 * surfaces asset, with vertices, influences and blend shapes already packed. SkinReader checks one
 * surface at a time into a SkinSurface, in the author's vertex order. SurfaceRecord then sorts the
 * vertices by influence count, renumbers triangles and blend shapes to match, and writes the
 * record. The bones of each surface are also gathered into one set for the whole level. An empty
 * string from ZoneSkin_SurfsSource means failure, with the reason in the error text.
 */
#include "zonetool_skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "core/math/math_normal.h"
#include "core/text/json.h"
#include "database/db_assettypes.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_skin.h"

namespace {

constexpr const char* kSkinSuffix = ".skin.json";
constexpr uint32_t kMaxModelBones = 254;  // the dual-quaternion buffer's bones
constexpr uint32_t kMaxSurfaces = 0xFFFF;
// The vertex count and the triangle indices are stored in 16 bits; at this limit the highest index
// is 65534.
constexpr uint32_t kMaxVertices = 0xFFFF;
constexpr uint32_t kMaxTriangles = 0xFFFF;
constexpr uint32_t kMaxBlendShapes = 0xFFFF;
// The largest offset, 253 * 64 = 16192, fits the table's 16 bits.
constexpr uint32_t kBoneOffsetScale = 64;  // a bone's offset in the influence table
constexpr double kWeightScale = 65536.0;
// SurfaceRecord writes the first 28 of these and leaves the last four zero.
constexpr size_t kDeltaBytes = 32;

// A number as the author wrote it: whole numbers without a fraction.
std::string Num(double v) {
  char text[32];
  // 2.0 prints as 2, and 2.5 as 2.5. The size bound keeps the whole-number form to 15 digits, well
  // inside the buffer.
  snprintf(text, sizeof(text), v == std::floor(v) && std::fabs(v) < 1e15 ? "%.0f" : "%g", v);
  return text;
}

// The initial values are what a vertex gets for each optional key that its JSON leaves out. source
// outlives the sort in SurfaceRecord, where it ties triangles and deltas to the vertex that moved.
struct SkinVertex {
  float position[3] = {};
  float normal[3] = {0.0f, 0.0f, 1.0f};
  float tangent[3] = {1.0f, 0.0f, 0.0f};
  uint8_t color[4] = {255, 255, 255, 255};
  float uv[2] = {};
  // Heaviest first, weights summing to 1.
  std::vector<std::pair<uint32_t, double>> weights;
  uint32_t source = 0;  // its place in the author's list
};

// One vertex's move in a blend shape, at full weight.
struct SkinDelta {
  uint32_t vertex = 0;  // the author's vertex
  float position[3] = {};
  float normal[3] = {};
  float tangent[3] = {};
  float scale = 1.0f;
};

// indices holds three entries per triangle. Both they and the deltas count vertices in the
// author's order until SurfaceRecord translates them.
struct SkinSurface {
  std::vector<SkinVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<std::vector<SkinDelta>> shapes;
};

// The methods answer false at the first problem. Many messages, such as "has no bone weights", are
// only the end of a sentence, so the place has to be set with At beforehand.
class SkinReader : public ZoneJsonSourceReader {
 public:
  using ZoneJsonSourceReader::ZoneJsonSourceReader;

  // A number array of exactly n values.
  bool Numbers(const JsonToken* token, const char* what, double* out, int n) {
    if (!token || Json_GetType(token) != JSON_ARRAY) return Fail(std::string(what) + " is not an array of numbers");
    int i = 0;
    for (const JsonToken* v = Json_GetValue(r_, token); v; v = Json_NextSibling(r_, v), i++) {
      // The count is tested before the write, so a longer array cannot run past out, which needs
      // room for n values.
      if (i >= n || !(Json_IsInteger(v) || Json_IsFloat(v))) {
        return Fail(std::string(what) + " takes " + std::to_string(n) + " numbers");
      }
      out[i] = Json_IsInteger(v) ? static_cast<double>(Json_GetInt64(r_, v)) : Json_GetNumber(r_, v);
      if (!std::isfinite(out[i])) return Fail(std::string(what) + " holds a value that is not finite");
    }
    if (i != n) return Fail(std::string(what) + " takes " + std::to_string(n) + " numbers");
    return true;
  }

  bool Floats(const JsonToken* object, const char* key, float* out, int n, bool required) {
    const JsonToken* t = Member(object, key);
    // A missing optional key leaves out as it was, which is how the defaults of SkinVertex and
    // SkinDelta survive.
    if (!t) return required ? Fail(std::string("\"") + key + "\" is missing") : true;
    // Room for four values, so n must not be above 4.
    double v[4];
    if (!Numbers(t, key, v, n)) return false;
    for (int i = 0; i < n; i++) out[i] = static_cast<float>(v[i]);
    return true;
  }

  bool Unit(const JsonToken* object, const char* key, float* out) {
    if (!Floats(object, key, out, 3, false)) return false;
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // Written so that a NaN length is refused too. With the key left out, the default vector of
    // length 1 passes through unchanged.
    if (!(len > 1e-6f)) return Fail(std::string(key) + " has no length");
    for (int k = 0; k < 3; k++) out[k] /= len;
    return true;
  }

  bool Vertex(const JsonToken* v, uint32_t bones, SkinVertex* out) {
    if (Json_GetType(v) != JSON_OBJECT) return Fail("is not an object");
    if (!Floats(v, "position", out->position, 3, true) || !Unit(v, "normal", out->normal) ||
        !Unit(v, "tangent", out->tangent) || !Floats(v, "uv", out->uv, 2, false)) {
      return false;
    }
    if (const JsonToken* c = Member(v, "color")) {
      double rgba[4];
      if (!Numbers(c, "color", rgba, 4)) return false;
      for (int k = 0; k < 4; k++) {
        // Checked before rounding, so the result fits a byte: 127.5 becomes 128, while 255.2 is
        // refused rather than rounded down.
        if (rgba[k] < 0 || rgba[k] > 255) return Fail("a colour channel lies outside 0 to 255");
        out->color[k] = static_cast<uint8_t>(std::lround(rgba[k]));
      }
    }
    const JsonToken* w = Member(v, "weights");
    if (!w || Json_GetType(w) != JSON_ARRAY) return Fail("\"weights\" is missing or not an array");
    double sum = 0.0;
    for (const JsonToken* pair = Json_GetValue(r_, w); pair; pair = Json_NextSibling(r_, pair)) {
      double bw[2];
      if (!Numbers(pair, "a weight", bw, 2)) return false;
      if (bw[0] < 0 || bw[0] >= bones || bw[0] != std::floor(bw[0])) {
        return Fail("names bone " + Num(bw[0]) + " of a model of " + std::to_string(bones) + " bones");
      }
      // With each weight above 0 the sum is above 0 as well, which the division further down
      // needs.
      if (!(bw[1] > 0.0)) return Fail("has a weight that is not above 0");
      const uint32_t bone = static_cast<uint32_t>(bw[0]);
      for (const auto& [b, unused] : out->weights) {
        if (b == bone) return Fail("names bone " + std::to_string(bone) + " twice");
      }
      // SurfaceRecord uses the number of weights less one as an index into an array of
      // XSURFACE_BLEND_COUNTS entries, so this limit also keeps that index in range.
      if (out->weights.size() >= XSURFACE_BLEND_COUNTS) {
        return Fail("is blended by more than " + std::to_string(XSURFACE_BLEND_COUNTS) + " bones");
      }
      out->weights.emplace_back(bone, bw[1]);
      sum += bw[1];
    }
    if (out->weights.empty()) return Fail("has no bone weights");
    // The author's weights may have any scale: 1 for bone 2 and 3 for bone 5 become 0.25 and 0.75,
    // and the sort then puts bone 5 first. Equal weights keep the author's order.
    for (auto& [b, weight] : out->weights) weight /= sum;
    std::stable_sort(out->weights.begin(), out->weights.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return true;
  }

  // Vertices are read before triangles and blend shapes, because both of those are checked against
  // the number of vertices.
  bool Surface(const JsonToken* s, uint32_t bones, SkinSurface* out) {
    if (Json_GetType(s) != JSON_OBJECT) return Fail("is not an object");
    const JsonToken* verts = Member(s, "vertices");
    if (!verts || Json_GetType(verts) != JSON_ARRAY) return Fail("\"vertices\" is missing or not an array");
    // Each vertex, triangle and blend shape builds its own place text from this one, and it is put
    // back before errors that concern the whole surface.
    const std::string surfaceAt = Where();
    for (const JsonToken* v = Json_GetValue(r_, verts); v; v = Json_NextSibling(r_, v)) {
      if (out->vertices.size() >= kMaxVertices) return Fail("has more than " + std::to_string(kMaxVertices) + " vertices");
      At(surfaceAt + "vertex " + std::to_string(out->vertices.size()) + ": ");
      SkinVertex& vertex = out->vertices.emplace_back();
      vertex.source = static_cast<uint32_t>(out->vertices.size() - 1);
      if (!Vertex(v, bones, &vertex)) return false;
    }
    At(surfaceAt);
    const JsonToken* tris = Member(s, "triangles");
    if (!tris || Json_GetType(tris) != JSON_ARRAY) return Fail("\"triangles\" is missing or not an array");
    for (const JsonToken* t = Json_GetValue(r_, tris); t; t = Json_NextSibling(r_, t)) {
      if (out->indices.size() / 3 >= kMaxTriangles) return Fail("has more than " + std::to_string(kMaxTriangles) + " triangles");
      At(surfaceAt + "triangle " + std::to_string(out->indices.size() / 3) + ": ");
      double abc[3];
      if (!Numbers(t, "a triangle", abc, 3)) return false;
      for (double i : abc) {
        // The range is tested on the double, so a negative or huge number is refused before the
        // conversion to uint32_t.
        if (i < 0 || i >= out->vertices.size() || i != std::floor(i)) {
          return Fail("names vertex " + Num(i) + " of " + std::to_string(out->vertices.size()));
        }
        out->indices.push_back(static_cast<uint32_t>(i));
      }
    }
    At(surfaceAt);
    if (out->vertices.empty() || out->indices.empty()) return Fail("has no vertices or no triangles");
    if (const JsonToken* shapes = Member(s, "blendShapes")) {
      if (Json_GetType(shapes) != JSON_ARRAY) return Fail("\"blendShapes\" is not an array");
      for (const JsonToken* shape = Json_GetValue(r_, shapes); shape; shape = Json_NextSibling(r_, shape)) {
        if (out->shapes.size() >= kMaxBlendShapes) return Fail("has more than " + std::to_string(kMaxBlendShapes) + " blend shapes");
        At(surfaceAt + "blend shape " + std::to_string(out->shapes.size()) + ": ");
        if (!Shape(shape, static_cast<uint32_t>(out->vertices.size()), &out->shapes.emplace_back())) return false;
      }
      At(surfaceAt);
    }
    return true;
  }

  // {"deltas": [{"vertex": i, "position": [..], "normal": [..], "tangent": [..], "scale": s}, ...]}:
  // normal and tangent deltas are added to the unit vectors (each component within -1 to 1),
  // the scale multiplies the vertex's binormal scale; each vertex moves once a shape.
  bool Shape(const JsonToken* shape, uint32_t vertexCount, std::vector<SkinDelta>* out) {
    const JsonToken* deltas = Json_GetType(shape) == JSON_OBJECT ? Member(shape, "deltas") : nullptr;
    if (!deltas || Json_GetType(deltas) != JSON_ARRAY || !Json_GetValue(r_, deltas)) {
      return Fail("\"deltas\" is missing, empty or not an array");
    }
    // One flag per vertex catches a second move within this shape; another shape may move the same
    // vertex again.
    std::vector<bool> moved(vertexCount, false);
    for (const JsonToken* d = Json_GetValue(r_, deltas); d; d = Json_NextSibling(r_, d)) {
      SkinDelta& delta = out->emplace_back();
      const JsonToken* v = Json_GetType(d) == JSON_OBJECT ? Member(d, "vertex") : nullptr;
      // Anything but an integer becomes -1 and fails the same range test as a negative index.
      const int64_t vertex = v && Json_IsInteger(v) ? Json_GetInt64(r_, v) : -1;
      if (vertex < 0 || vertex >= vertexCount) return Fail("a delta names no vertex of the surface's " + std::to_string(vertexCount));
      if (moved[vertex]) return Fail("moves vertex " + std::to_string(vertex) + " twice");
      moved[vertex] = true;
      delta.vertex = static_cast<uint32_t>(vertex);
      if (!Floats(d, "position", delta.position, 3, true) || !Floats(d, "normal", delta.normal, 3, false) ||
          !Floats(d, "tangent", delta.tangent, 3, false)) {
        return false;
      }
      // Without the key the scale stays at 1, which leaves the value it multiplies unchanged.
      if (const JsonToken* scale = Member(d, "scale")) {
        if (!(Json_IsInteger(scale) || Json_IsFloat(scale))) return Fail("a delta's scale is not a number");
        delta.scale = Json_IsInteger(scale) ? static_cast<float>(Json_GetInt64(r_, scale)) : Json_GetNumber(r_, scale);
        if (!std::isfinite(delta.scale)) return Fail("a delta's scale is not finite");
      }
      for (int k = 0; k < 3; k++) {
        // SurfaceRecord packs these deltas with Vec3_PackNormal, as it does the unit vectors, so
        // they are held to the range of a unit vector's components.
        if (std::fabs(delta.normal[k]) > 1.0f || std::fabs(delta.tangent[k]) > 1.0f) {
          return Fail("a normal or tangent delta lies outside -1 to 1");
        }
      }
    }
    return true;
  }
};

// Copies the bytes in the host's order; memcpy asks no alignment of the target.
void PutU32(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof(value)); }
void PutF32(uint8_t* at, float value) { memcpy(at, &value, sizeof(value)); }

std::string Hex(const uint8_t* data, size_t bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "{\"hex\": \"";
  for (size_t i = 0; i < bytes; i++) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out + "\"}";
}

template <typename T>
std::string List(const char* type, const std::vector<T>& values) {
  std::string out = std::string("{\"") + type + "\": [";
  for (size_t i = 0; i < values.size(); i++) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]}";
}

// The highest bit of a word stands for its lowest bone: bone 0 sets 0x80000000 in word 0, and bone
// 33 sets 0x40000000 in word 1. Eight words cover 256 bones, enough for the limit of 254.
void SetBone(uint32_t* bits, uint32_t bone) { bits[bone / 32] |= 0x80000000u >> (bone % 32); }

// One surface's record source; its bones join the level's set.
std::string SurfaceRecord(SkinSurface& s, uint32_t* levelBits) {
  // Ordered by influence count, the author's order kept within each count.
  std::stable_sort(s.vertices.begin(), s.vertices.end(),
                   [](const SkinVertex& a, const SkinVertex& b) { return a.weights.size() < b.weights.size(); });
  // Maps the author's vertex number to the stored one. If vertices 0, 1 and 2 have 2, 1 and 1
  // influences, they are stored as 1, 2, 0 and placeOf is {2, 0, 1}.
  std::vector<uint32_t> placeOf(s.vertices.size());
  for (size_t i = 0; i < s.vertices.size(); i++) placeOf[s.vertices[i].source] = static_cast<uint32_t>(i);

  // counts[k] is the number of vertices with k + 1 influences. The table carries no lengths of its
  // own, so these counts and the sorted order are what tell where a vertex's entries begin.
  std::vector<int16_t> counts(XSURFACE_BLEND_COUNTS, 0);
  std::vector<uint16_t> table;
  std::vector<uint8_t> verts(s.vertices.size() * XSURFACE_VERTEX_SIZE);
  uint32_t bits[8] = {};
  for (size_t i = 0; i < s.vertices.size(); i++) {
    const SkinVertex& v = s.vertices[i];
    counts[v.weights.size() - 1]++;
    // The first bone is stored without a weight, so n influences take 2n - 1 entries. Bone 5 at
    // 0.75 and bone 2 at 0.25 give 320, 128, 16384: two offsets of 64 a bone, and 0.25 * 65536
    // after the second.
    table.push_back(static_cast<uint16_t>(v.weights[0].first * kBoneOffsetScale));
    for (size_t k = 1; k < v.weights.size(); k++) {
      table.push_back(static_cast<uint16_t>(v.weights[k].first * kBoneOffsetScale));
      // Never 0 (the bone would not count) nor 65536 (does not fit): the first bone keeps the rest.
      const long stored = std::clamp(std::lround(v.weights[k].second * kWeightScale), 1L, 65535L);
      table.push_back(static_cast<uint16_t>(stored));
    }
    for (const auto& [bone, weight] : v.weights) SetBone(bits, bone);
    uint8_t* at = verts.data() + i * XSURFACE_VERTEX_SIZE;
    // The fields written here fill 32 bytes from the vertex's start without a gap: position at 0,
    // a constant 1 at 12, colour at 16, texture coordinate at 20, normal at 24 and tangent at 28.
    memcpy(at, v.position, 12);
    PutF32(at + 12, 1.0f);
    memcpy(at + 16, v.color, 4);
    // u goes to the low half and v to the high half: (0.5, 1.0) is 0x3800 and 0x3C00, stored as
    // 0x3C003800.
    PutU32(at + 20, static_cast<uint32_t>(Math_FloatToHalf(v.uv[0])) | (static_cast<uint32_t>(Math_FloatToHalf(v.uv[1])) << 16));
    PutU32(at + 24, Vec3_PackNormal(v.normal));
    PutU32(at + 28, Vec3_PackNormal(v.tangent));
  }
  std::vector<uint16_t> indices;
  // The cast loses nothing, as Surface has capped the vertices at 65535. The order of the
  // triangles and of their corners is kept.
  for (uint32_t i : s.indices) indices.push_back(static_cast<uint16_t>(placeOf[i]));

  // The GPU's copy of the influences, made as the renderer reads them.
  XModelSurface surface = {};
  // Only the members set here are filled, the rest being zero. blendVerts borrows the table's
  // memory, so the table must not grow or go away before the call below is done.
  surface.vertCount = static_cast<uint16_t>(s.vertices.size());
  memcpy(surface.blendVertCounts, counts.data(), sizeof(surface.blendVertCounts));
  surface.blendVerts = table.data();
  std::vector<uint8_t> records(s.vertices.size() * R_SKIN_INFLUENCE_RECORD_BYTES);
  R_BuildSkinInfluenceRecords(&surface, records.data());

  std::vector<uint32_t> partBits(bits, bits + 8);
  // Bits are only added to the level's words, so the caller has to clear them before its first
  // surface.
  for (int w = 0; w < 8; w++) levelBits[w] |= bits[w];
  // The blend shapes' deltas, naming the vertices in their stored order.
  std::string shapes;
  for (size_t i = 0; i < s.shapes.size(); i++) {
    std::vector<uint8_t> deltas(s.shapes[i].size() * kDeltaBytes, 0);
    for (size_t d = 0; d < s.shapes[i].size(); d++) {
      const SkinDelta& delta = s.shapes[i][d];
      uint8_t* at = deltas.data() + d * kDeltaBytes;
      memcpy(at, delta.position, 12);
      // After the sort the author's number may belong to a different vertex, so the delta has to
      // name the stored place.
      PutU32(at + 12, placeOf[delta.vertex]);
      PutU32(at + 16, Vec3_PackNormal(delta.normal));
      PutU32(at + 20, Vec3_PackNormal(delta.tangent));
      PutF32(at + 24, delta.scale);
    }
    shapes += std::string(i ? ", " : "") + "{\"0\": {\"i32\": " + std::to_string(s.shapes[i].size()) + "}, \"8\": " +
              Hex(deltas.data(), deltas.size()) + "}";
  }
  // A surface without blend shapes leaves out both keys, the count and the list, rather than
  // writing an empty list.
  const std::string shapeFields =
      s.shapes.empty() ? "" : ", \"216\": {\"u16\": " + std::to_string(s.shapes.size()) + "}, \"208\": [" + shapes + "]";
  // The vertex bytes, influence counts, table and influence records all follow the sorted order,
  // and the indices point into it. A change to the order of one has to be made to all.
  return "{\"0\": {\"u8\": " + std::to_string(XSURFACE_FLAG_WEIGHTED) + "}, \"2\": {\"u16\": " +
         std::to_string(s.vertices.size()) + "}, \"8\": " + List("i16", counts) + ", \"24\": " +
         Hex(verts.data(), verts.size()) + ", \"32\": " + List("u16", indices) + ", \"88\": " + List("u16", table) +
         ", \"96\": " + Hex(records.data(), records.size()) + ", \"220\": " + List("u32", partBits) + shapeFields + "}";
}

}  // namespace

bool ZoneSkin_IsSkinnedSource(const std::string& source) {
  const size_t n = strlen(kSkinSuffix);
  // Something has to stand before the suffix: a source named just ".skin.json" is not taken.
  return source.size() > n && source.compare(source.size() - n, n, kSkinSuffix) == 0;
}

std::string ZoneSkin_SurfsSource(const std::string& source, std::string* error) {
  ZoneJsonDocument doc;
  if (!ZoneJson_ParseObject(source, &doc, error)) return {};
  const JsonReader& reader = doc.reader;
  const JsonToken* root = doc.root;
  SkinReader in(&reader, error);
  // A count below 0 is the reader's sign of failure, so it is tested before the cast to unsigned
  // further down.
  const int64_t bones = in.Count(root, "bones", kMaxModelBones);
  if (bones < 0) return {};
  const JsonToken* firstSurface = in.FirstElement(root, "surfaces");
  if (!firstSurface) return {};
  uint32_t levelBits[8] = {};
  std::string records;
  uint32_t index = 0;
  for (const JsonToken* s = firstSurface; s; s = Json_NextSibling(&reader, s), index++) {
    if (index >= kMaxSurfaces) {
      in.Fail("more than " + std::to_string(kMaxSurfaces) + " surfaces");
      return {};
    }
    in.At("surface " + std::to_string(index) + ": ");
    // A fresh surface for each round, since the reader appends to its lists and SurfaceRecord
    // reorders its vertices in place.
    SkinSurface surface;
    if (!in.Surface(s, static_cast<uint32_t>(bones), &surface)) return {};
    records += (index ? ", " : "") + SurfaceRecord(surface, levelBits);
  }
  return "{\"8\": [" + records + "], \"20\": " + List("u32", std::vector<uint32_t>(levelBits, levelBits + 8)) + "}";
}

bool ZoneSkin_AddSkinnedSurfs(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                              std::vector<ZoneWriteAsset>* assets) {
  std::string error;
  std::string source = ZoneSkin_SurfsSource(text, &error);
  // A good source starts with a brace, so an empty one can only mean failure.
  if (source.empty()) {
    builder->error = error;
    return false;
  }
  return ZoneJson_AddAsset(builder, ASSET_TYPE_XMODELSURFS, name, std::move(source), assets);
}
