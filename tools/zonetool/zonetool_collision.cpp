/*
 * Gives a model already in the zone builder its collision parts, as a JSON text describes them.
 * The text is parsed and checked first, then the chosen level's surfaces are found, and each
 * listed part turns its surface's drawn vertices and triangles into collision data and a box.
 * Arrays that must outlive the call go through ZoneJson_Keep. Errors gather in builder->error,
 * which the helpers append to, so a part's number stands before the reason.
 */
#include "zonetool_collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"
#include "core/text/json.h"
#include "database/db_assettypes.h"

namespace {

// The reader is set on this struct's own text and token buffers, and root is one of those tokens,
// so it must stay in place and unchanged while any token is in use.
struct CollisionSource {
  std::string text;
  JsonReader reader = {};
  std::vector<JsonToken> tokens;
  JsonToken* root = nullptr;
};

// Parses twice: a pass without a token buffer gives the count, then tokens is sized to it and a
// second pass fills it.
bool ParseSource(const std::string& source, CollisionSource* out, std::string* error) {
  out->text = source;  // the reader changes the text in place
  Json_ReaderInit(&out->reader, out->text.data(), static_cast<uint32_t>(out->text.size()), nullptr, 0);
  const int32_t count = Json_Parse(&out->reader, nullptr);
  // The counting pass has altered the text, so the second pass needs a fresh copy.
  out->text = source;
  if (count > 0) {
    out->tokens.resize(static_cast<size_t>(count));
    Json_ReaderInit(&out->reader, out->text.data(), static_cast<uint32_t>(out->text.size()), out->tokens.data(), count);
  }
  if (count <= 0 || Json_Parse(&out->reader, &out->root) < 0 || !out->root || Json_GetType(out->root) != JSON_OBJECT) {
    *error = "not a JSON object";
    return false;
  }
  return true;
}

const JsonToken* Member(const JsonReader* r, const JsonToken* object, const char* key) {
  JsonToken* found = nullptr;
  return Json_FindPath(r, object, key, &found) ? found : nullptr;
}

// A whole number within 0..limit at key; absent gives fallback (or fails without one).
bool Whole(const JsonReader* r, const JsonToken* object, const char* key, uint64_t limit, const int64_t* fallback,
           uint64_t* out, std::string* error) {
  const JsonToken* t = Member(r, object, key);
  // The fallback covers only an absent key; a value that is present but negative, fractional or
  // above the limit still fails.
  if (!t && fallback) {
    *out = static_cast<uint64_t>(*fallback);
    return true;
  }
  if (!t || !Json_IsInteger(t) || Json_GetInt64(r, t) < 0 || static_cast<uint64_t>(Json_GetInt64(r, t)) > limit) {
    *error += std::string("\"") + key + "\" must be a whole number from 0 to " + std::to_string(limit);
    return false;
  }
  *out = static_cast<uint64_t>(Json_GetInt64(r, t));
  return true;
}

// The name the model's level-of-detail reference names, before the zone's references are linked.
const XModelSurfs* LevelSurfaces(const ZoneJsonBuilder* builder, const XModel* model, int level) {
  // A pending reference is known by the address of the pointer field it will fill, so that address
  // is the search key here.
  const uint8_t* field = reinterpret_cast<const uint8_t*>(&model->lods[level].surfs);
  for (const ZoneJsonBuilder::Reference& ref : builder->references) {
    if (ref.field != field || ref.type != ASSET_TYPE_XMODELSURFS) continue;
    const auto found = builder->assets.find({ASSET_TYPE_XMODELSURFS, ref.name});
    return found == builder->assets.end() ? nullptr : static_cast<const XModelSurfs*>(found->second);
  }
  // No pending reference fills this field, so the pointer it holds now is the answer, null
  // included.
  return model->lods[level].surfs;
}

// Bone names are stored as indices into the builder's script strings, so each is looked up there
// to compare text. Gives the first match, or -1.
int BoneIndex(const ZoneJsonBuilder* builder, const XModel* model, const std::string& name) {
  for (int b = 0; b < model->numBones && model->boneNames; b++) {
    const uint32_t s = model->boneNames[b];
    if (s < builder->scriptStrings.size() && builder->scriptStrings[s] && name == builder->scriptStrings[s]) return b;
  }
  return -1;
}

// The surface's drawn vertices as collision vertices (position, and the normal in the same
// 10-bit packing) and its box.
std::vector<XModelCollVert> CollisionVerts(const XModelSurface& s, float* mins, float* maxs) {
  std::vector<XModelCollVert> out(s.vertCount);
  for (int a = 0; a < 3; a++) {
    // The box starts inside out so that the first vertex sets both ends. With no vertices it would
    // stay infinite, which is why the caller turns away empty surfaces first.
    mins[a] = INFINITY;
    maxs[a] = -INFINITY;
  }
  for (int v = 0; v < s.vertCount; v++) {
    const uint8_t* at = s.verts + size_t{XSURFACE_VERTEX_SIZE} * v;
    memcpy(out[v].xyz, at, sizeof(out[v].xyz));
    memcpy(&out[v].normal, at + 24, sizeof(out[v].normal));
    for (int a = 0; a < 3; a++) {
      mins[a] = std::min(mins[a], out[v].xyz[a]);
      maxs[a] = std::max(maxs[a], out[v].xyz[a]);
    }
  }
  return out;
}

// The drawn triangles as collision triangles. A trace hits a triangle A, B, C only from the side
// (A - C) x (A - B) faces; a triangle whose corners' normals point the other way is turned, so that
// every face is hit from where its surface faces.
std::vector<uint16_t> FacingTriangles(const XModelSurface& s, const XModelCollVert* verts) {
  // Works on a copy, so the drawn triangles keep their own winding.
  std::vector<uint16_t> out(s.tris, s.tris + size_t{s.triCount} * 3);
  for (size_t t = 0; t < out.size(); t += 3) {
    // A corner beyond the vertices would read outside verts, so such a triangle is left as it is.
    if (out[t] >= s.vertCount || out[t + 1] >= s.vertCount || out[t + 2] >= s.vertCount) continue;
    const float* a = verts[out[t]].xyz;
    const float* b = verts[out[t + 1]].xyz;
    const float* c = verts[out[t + 2]].xyz;
    const float ac[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    const float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    // For A (0,0,0), B (1,0,0), C (0,1,0) this is (0,0,-1). If the corners' normals are (0,0,1),
    // facing comes to about -3 and B and C are swapped, which turns n to (0,0,1).
    const float n[3] = {ac[1] * ab[2] - ac[2] * ab[1], ac[2] * ab[0] - ac[0] * ab[2], ac[0] * ab[1] - ac[1] * ab[0]};
    float facing = 0.0f;
    for (int k = 0; k < 3; k++) {
      float normal[3];
      XModel_UnpackCollNormal(verts[out[t + k]].normal, normal);
      facing += n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2];
    }
    // A sum of zero, as from a triangle without area, leaves the order as drawn.
    if (facing < 0.0f) std::swap(out[t + 1], out[t + 2]);
  }
  return out;
}

}  // namespace

bool ZoneCollision_AddModelParts(ZoneJsonBuilder* builder, const std::string& modelName, const std::string& source) {
  std::string& error = builder->error;
  const auto found = builder->assets.find({ASSET_TYPE_XMODEL, modelName});
  if (found == builder->assets.end()) {
    error = "no model '" + modelName + "' is built before its collision parts";
    return false;
  }
  XModel* model = static_cast<XModel*>(found->second);
  // Parts are added once per model; a second call for the same model fails here.
  if (model->collParts || model->numCollParts) {
    error = "model '" + modelName + "' has collision parts already";
    return false;
  }
  CollisionSource in;
  if (!ParseSource(source, &in, &error)) return false;
  const JsonReader* r = &in.reader;
  uint64_t level = 0;
  if (!Whole(r, in.root, "level", XMODEL_LOD_COUNT - 1, nullptr, &level, &error)) return false;
  if (static_cast<int>(level) >= model->numLods) {
    error = "level " + std::to_string(level) + " is not one of the model's " + std::to_string(model->numLods);
    return false;
  }
  const XModelSurfs* surfs = LevelSurfaces(builder, model, static_cast<int>(level));
  if (!surfs || !surfs->surfaces) {
    error = "level " + std::to_string(level) + " of the model has no surfaces in the zone";
    return false;
  }
  const JsonToken* list = Member(r, in.root, "parts");
  if (!list || Json_GetType(list) != JSON_ARRAY || !Json_GetValue(r, list)) {
    error = "\"parts\" is missing, empty or not an array";
    return false;
  }
  std::vector<XModelCollPart> parts;
  uint32_t contents = 0;
  // Starting at -1 lets surface 0 come first.
  int lastSurface = -1;
  for (const JsonToken* p = Json_GetValue(r, list); p; p = Json_NextSibling(r, p)) {
    // Set before the checks, since Whole and the returns below append to it.
    error = "part " + std::to_string(parts.size()) + ": ";
    if (Json_GetType(p) != JSON_OBJECT) return (error += "is not an object", false);
    uint64_t surface = 0, partContents = 0, flags = 0;
    const int64_t noFlags = 0;
    if (!Whole(r, p, "surface", 0xFFFF, nullptr, &surface, &error) ||
        !Whole(r, p, "contents", 0xFFFFFFFFu, nullptr, &partContents, &error) ||
        !Whole(r, p, "surfaceFlags", 0xFFFFFFFFu, &noFlags, &flags, &error)) {
      return false;
    }
    if (surface >= surfs->surfaceCount) {
      return (error += "names surface " + std::to_string(surface) + " of the level's " +
                       std::to_string(surfs->surfaceCount), false);
    }
    // Strictly rising numbers rule out repeats as well as disorder: 0, 2, 1 fails at 1.
    if (static_cast<int>(surface) <= lastSurface) return (error += "surfaces must be listed once each, in order", false);
    if (!partContents) return (error += "has no contents: no trace would find it", false);
    const JsonToken* boneToken = Member(r, p, "bone");
    const std::string bone = boneToken && Json_IsString(boneToken) ? Json_GetString(r, boneToken) : "";
    const int boneIndex = BoneIndex(builder, model, bone);
    if (boneIndex < 0) return (error += "\"bone\" names no bone of the model", false);
    XModelSurface& s = surfs->surfaces[surface];
    if (!s.vertCount || !s.triCount || !s.verts || !s.tris) return (error += "its surface has no triangles", false);
    XModelCollPart part = {};
    float mins[3], maxs[3];
    // Must come before the triangles, which read the normals from s.collVerts; it also fills mins
    // and maxs for the part's box.
    s.collVerts = ZoneJson_Keep(builder, CollisionVerts(s, mins, maxs));
    s.triangles = ZoneJson_Keep(builder, FacingTriangles(s, s.collVerts));
    s.numCollParts = 1;
    for (int a = 0; a < 3; a++) {
      // An axis running from -2 to 6 gives centre 2 and half size 4.
      part.centre[a] = 0.5f * (mins[a] + maxs[a]);
      part.halfSize[a] = 0.5f * (maxs[a] - mins[a]);
    }
    part.bone = static_cast<uint32_t>(boneIndex);
    part.contents = static_cast<uint32_t>(partContents);
    part.surfaceFlags = static_cast<uint32_t>(flags);
    contents |= part.contents;
    parts.push_back(part);
    lastSurface = static_cast<int>(surface);
  }
  // Drops the "part N: " prefix the last pass left, so success leaves no error text.
  error.clear();
  // The model's own fields are written only after every part has passed, so a failure above leaves
  // them as they were.
  model->collisionLod = static_cast<int8_t>(level);
  model->numCollParts = static_cast<uint16_t>(parts.size());
  model->collParts = ZoneJson_Keep(builder, parts);
  // Added to whatever contents the model already has, not put in their place.
  model->contents |= contents;
  return true;
}
