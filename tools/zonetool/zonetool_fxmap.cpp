/*
 * Turns the text of a pane list into two zone assets of one name, the client's glass system and
 * the server's glass map. Parsing fills a PaneList line by line, and lines refer only to what
 * stands above them. The build then settles the pool sizes, copies definitions, panes and outlines
 * into storage the builder keeps, and queues asset references against addresses inside those
 * copies. Every failure stops the work and leaves its reason in builder->error.
 */
#include "zonetool_fxmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "cgame/glass/cg_glass.h"
#include "core/math/math_quat.h"
#include "database/db_assettypes.h"
#include "database/db_glass.h"
#include "zonetool_colmap.h"

namespace {

// The sizes the map compiler gives the pools when the list does not: room for each pane's
// pieces (the shatter's default piece budget is 100) and a generous share of vertex words each.
constexpr uint32_t kPiecesPerPane = 128;
constexpr uint32_t kWordsPerPiece = 24;
// Caps both the worked-out vertex pool and the one a 'capacity' line may ask for.
constexpr uint32_t kMaxVertexWords = 0x10000;
// A raw outline coordinate is a signed 16-bit number of 1/32 units.
constexpr double kMaxHalfExtent = 32767.0 / 32.0;
// ZoneGfxWorld_AddRoomMap writes its number of rooms at this same offset, so the two must change
// together.
constexpr uint32_t kGfxMapCellCount = 96;  // u32 in the "gfx_map" header

// A definition with its assets still as names. The names become references only once the GlassDef
// has its final address. An empty physics preset, effect or sound name means none was given, and
// the order within each array is the order of the pointers in GlassDef.
struct DefSource {
  GlassDef def;
  std::string materials[2];
  std::string physPreset;
  std::string effects[4];  // landing, area shatter, small shatter, hit
  std::string sounds[3];   // damaged, impact shatter, shatter
};

// The engine's pane record, plus the raw half sizes its outline is made from later and the origin
// the build reads from the pane.
struct PaneSource {
  GlassPaneDef pane;
  int32_t halfWidth, halfHeight;  // raw
  float origin[3];
};

// Pane numbers are positions in PaneList::panes, checked when the line is read.
struct GroupSource {
  std::string name;
  std::vector<uint16_t> panes;
};

// Vector positions are the numbers the text uses, so nothing may be reordered or removed after
// parsing.
struct PaneList {
  std::vector<DefSource> defs;
  std::vector<PaneSource> panes;
  std::vector<GroupSource> groups;
  uint32_t capacity = 0, vertexCapacity = 0;  // 0: worked out
};

// The whole word must be a number: "12x" fails because strtod stops at the x, and "nan", "inf" or
// an overflowing "1e999" fail the finite test. The output is written even on failure, so callers
// must look at the result first.
bool ParseNumber(const std::string& word, double* out, std::string* why) {
  char* end = nullptr;
  *out = std::strtod(word.c_str(), &end);
  if (word.empty() || *end || !std::isfinite(*out)) {
    *why = "not a number: '" + word + "'";
    return false;
  }
  return true;
}

// The limit is the count read so far, which allows references backwards only: with two glasses
// given, 0 and 1 pass and 2 fails. The range is tested on the double, before the cast, because
// casting a negative or too large double to uint32_t is undefined.
bool ParseIndex(const std::string& word, uint32_t limit, const char* what, uint32_t* out, std::string* why) {
  double v;
  if (!ParseNumber(word, &v, why)) return false;
  if (v < 0 || v != std::floor(v) || v >= limit) {
    *why = std::string("no ") + what + " " + word + " (" + std::to_string(limit) + " given before)";
    return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Demands exactly the given count of words from position first to the line's end. A pane line
// passes first 2 and count 11, so it must have 13 words. The output needs room for all of them.
bool Numbers(const std::vector<std::string>& w, size_t first, size_t count, double* out, std::string* why) {
  if (w.size() < first + count) {
    *why = "'" + w[0] + "' takes " + std::to_string(count) + " numbers after its name";
    return false;
  }
  if (w.size() > first + count) {
    *why = "'" + w[first + count] + "' after the line's numbers";
    return false;
  }
  for (size_t i = 0; i < count; i++) {
    if (!ParseNumber(w[first + i], &out[i], why)) return false;
  }
  return true;
}

// The unit quaternion whose axis rows are a, b and a x b, checked back through the engine's own
// conversion.
bool PaneQuat(const double* a, const double* b, float* quat, std::string* why) {
  double x[3], y[3];
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  if (!(la > 0) || !(lb > 0)) {
    *why = "a pane's two directions must not be zero";
    return false;
  }
  // Only the directions of a and b matter, so they may have any length above zero. Unit length
  // makes the dot product below the cosine of their angle, and makes a x b a unit vector as well.
  for (int i = 0; i < 3; i++) x[i] = a[i] / la, y[i] = b[i] / lb;
  if (std::fabs(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]) > 1e-4) {
    *why = "a pane's two directions must be perpendicular";
    return false;
  }
  const double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  const double* rows[3] = {x, y, n};
  // m[i][j]: row i of the rotation whose columns are the axis rows.
  auto m = [&](int i, int j) { return rows[j][i]; };
  double q[4];
  const double trace = m(0, 0) + m(1, 1) + m(2, 2);
  // Each branch divides by four times the quaternion component it takes from the square root, so
  // the choice keeps that component well away from zero. For no rotation the trace is 3, s is 4
  // and the result is (0, 0, 0, 1). For a half turn about z the trace is -1, the last branch gets
  // s = 4 and the result is (0, 0, 1, 0).
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    q[3] = 0.25 * s, q[0] = (m(2, 1) - m(1, 2)) / s, q[1] = (m(0, 2) - m(2, 0)) / s, q[2] = (m(1, 0) - m(0, 1)) / s;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const double s = std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0;
    q[3] = (m(2, 1) - m(1, 2)) / s, q[0] = 0.25 * s, q[1] = (m(0, 1) + m(1, 0)) / s, q[2] = (m(0, 2) + m(2, 0)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    const double s = std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0;
    q[3] = (m(0, 2) - m(2, 0)) / s, q[0] = (m(0, 1) + m(1, 0)) / s, q[1] = 0.25 * s, q[2] = (m(1, 2) + m(2, 1)) / s;
  } else {
    const double s = std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0;
    q[3] = (m(1, 0) - m(0, 1)) / s, q[0] = (m(0, 2) + m(2, 0)) / s, q[1] = (m(1, 2) + m(2, 1)) / s, q[2] = 0.25 * s;
  }
  for (int i = 0; i < 4; i++) quat[i] = static_cast<float>(q[i]);
  Mat33 back;
  Quat_UnitToAxis(quat, back);
  // The tolerance is wider than the 1e-4 of skew accepted above, since a quaternion holds only
  // exactly perpendicular axes and the rows may differ from it by that much.
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      if (std::fabs(back[r][c] - rows[r][c]) > 1e-3) {
        *why = "internal: the pane's orientation does not convert back";
        return false;
      }
    }
  }
  return true;
}

// Handles one line's words, of which there must be at least one. An entry joins the list only
// after its whole line has passed its checks.
bool ParseLine(PaneList* list, const std::vector<std::string>& w, std::string* why) {
  const std::string& what = w[0];
  if (what == "glass") {
    if (w.size() != 5) {
      *why = "expected 'glass <intact material> <cracked material> <thickness> <units per texture repeat>'";
      return false;
    }
    double thickness, repeat;
    if (!ParseNumber(w[3], &thickness, why) || !ParseNumber(w[4], &repeat, why)) return false;
    if (!(thickness > 0) || !(repeat > 0)) {
      *why = "a glass's thickness and texture repeat must be above 0";
      return false;
    }
    // A pane stores its definition's number in 8 bits, so 255 is the highest that fits.
    if (list->defs.size() == 256) {
      *why = "more than 256 glass definitions";
      return false;
    }
    DefSource d{};
    d.def.thickness = static_cast<float>(thickness);
    // Outline coordinates count 1/32 units, so this scale turns them straight into texture
    // repeats. With a repeat of 64 units it is 1/2048, and a pane 64 units wide spans 2048 raw
    // steps, which is one repeat.
    d.def.texMatrix[0] = d.def.texMatrix[3] = static_cast<float>(1.0 / (32.0 * repeat));
    d.materials[0] = w[1];
    d.materials[1] = w[2];
    list->defs.push_back(d);
    return true;
  }
  if (what == "physpreset" || what == "effect" || what == "sound") {
    if (list->defs.empty()) {
      *why = "'" + what + "' before any 'glass'";
      return false;
    }
    // These lines apply to the latest glass, so they must follow it before the next 'glass' line.
    // Giving the same kind twice keeps the later name.
    DefSource& d = list->defs.back();
    if (what == "physpreset") {
      if (w.size() != 2) {
        *why = "expected 'physpreset <name>'";
        return false;
      }
      d.physPreset = w[1];
      return true;
    }
    // The position of a word here is its index in DefSource and later its pointer's offset in
    // GlassDef, so these two tables must keep the record's order.
    static const char* const kEffects[] = {"landing", "area", "small", "hit"};
    static const char* const kSounds[] = {"damage", "impact", "shatter"};
    const bool effect = what == "effect";
    const char* const* kinds = effect ? kEffects : kSounds;
    const int count = effect ? 4 : 3;
    const char* usage = effect ? "expected 'effect <landing|area|small|hit> <name>'"
                               : "expected 'sound <damage|impact|shatter> <name>'";
    if (w.size() != 3) {
      *why = usage;
      return false;
    }
    for (int k = 0; k < count; k++) {
      if (w[1] == kinds[k]) {
        (effect ? d.effects[k] : d.sounds[k]) = w[2];
        return true;
      }
    }
    *why = usage;
    return false;
  }
  if (what == "pane") {
    if (w.size() < 2) {
      *why = "expected 'pane <glass> <x> <y> <z> <ax> <ay> <az> <bx> <by> <bz> <width> <height>'";
      return false;
    }
    uint32_t def = 0;
    if (!ParseIndex(w[1], static_cast<uint32_t>(list->defs.size()), "glass", &def, why)) return false;
    double v[11];
    if (!Numbers(w, 2, 11, v, why)) return false;
    if (!(v[9] > 0) || !(v[10] > 0) || v[9] / 2 > kMaxHalfExtent || v[10] / 2 > kMaxHalfExtent) {
      *why = "a pane's width and height must lie above 0 and at most " + std::to_string(2 * kMaxHalfExtent);
      return false;
    }
    if (list->panes.size() == GLASS_MAX_SHAPES) {
      *why = "more than " + std::to_string(GLASS_MAX_SHAPES) + " panes";
      return false;
    }
    PaneSource p{};
    if (!PaneQuat(v + 3, v + 6, p.pane.quat, why)) return false;
    for (int i = 0; i < 3; i++) p.pane.origin[i] = static_cast<float>(v[i]);
    // Half the width in 1/32 units is the width times 16: 64 units give 1024. The largest width
    // allowed, 2047.9375, gives 32767, the top of a signed 16-bit coordinate.
    p.halfWidth = static_cast<int32_t>(std::lround(v[9] * 16.0));
    p.halfHeight = static_cast<int32_t>(std::lround(v[10] * 16.0));
    // Radius and area come from the rounded half sizes, so they match the outline that is stored.
    // A 64 by 32 pane has halves 32 and 16 and an area of 8 * 32 * 16 = 4096, twice its 2048
    // square units.
    const double hw = p.halfWidth / 32.0, hh = p.halfHeight / 32.0;
    p.pane.radius = static_cast<float>(std::sqrt(hw * hw + hh * hh));
    // Every edge in the frame; the area as the pieces measure theirs, twice the enclosed area.
    p.pane.frameMask = 0xF0000000u;
    p.pane.area = static_cast<float>(8.0 * hw * hh);
    p.pane.lightPane = static_cast<uint16_t>(list->panes.size());
    p.pane.defIndex = static_cast<uint8_t>(def);
    p.pane.outlineCount = 4;
    p.pane.fanWords = 0;  // the outline's own fan
    list->panes.push_back(p);
    return true;
  }
  if (what == "group") {
    if (w.size() < 3) {
      *why = "expected 'group <name> <pane> ...'";
      return false;
    }
    GroupSource g{w[1], {}};
    for (size_t i = 2; i < w.size(); i++) {
      uint32_t pane = 0;
      if (!ParseIndex(w[i], static_cast<uint32_t>(list->panes.size()), "pane", &pane, why)) return false;
      g.panes.push_back(static_cast<uint16_t>(pane));
    }
    // The glass map's record holds the count in 16 bits.
    if (g.panes.size() > UINT16_MAX) {
      *why = "a group of more than 65535 panes";
      return false;
    }
    list->groups.push_back(std::move(g));
    return true;
  }
  // Both numbers must be at least 1, which keeps 0 free to mean that no size was given. Whether
  // the panes fit is tested after parsing, because more panes may follow this line.
  if (what == "capacity") {
    double v[2];
    if (!Numbers(w, 1, 2, v, why)) return false;
    if (v[0] < 1 || v[0] > GLASS_MAX_SHAPES || v[0] != std::floor(v[0])) {
      *why = "a shape capacity from 1 to " + std::to_string(GLASS_MAX_SHAPES) + " expected";
      return false;
    }
    if (v[1] < 1 || v[1] > kMaxVertexWords || v[1] != std::floor(v[1])) {
      *why = "a vertex-word capacity from 1 to " + std::to_string(kMaxVertexWords) + " expected";
      return false;
    }
    list->capacity = static_cast<uint32_t>(v[0]);
    list->vertexCapacity = static_cast<uint32_t>(v[1]);
    return true;
  }
  *why = "unknown word '" + what + "'";
  return false;
}

bool ParsePaneList(const std::string& text, PaneList* list, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // text.
    number++;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // ParseLine reads the first word without a test, so empty lines must stop here.
    if (w.empty()) continue;
    std::string why;
    if (!ParseLine(list, w, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  if (list->panes.empty()) {
    *error = "no pane";
    return false;
  }
  return true;
}

// Points a typed pool field at raw bytes. The caller must have sized them for the field's element
// type, as nothing here checks it.
template <typename T>
void PutPointer(T** field, const void* p) {
  *field = static_cast<T*>(const_cast<void*>(p));
}

// The builder owns the bytes. At least one is allocated, so the pointer is not null even for an
// empty pool, such as the cell masks of a map without cells.
uint8_t* Zeroed(ZoneJsonBuilder* builder, size_t bytes) { return builder->blobs.emplace_back(std::max<size_t>(bytes, 1), 0).data(); }

// Everything the record points to is copied into the builder first, since the pane list is gone
// once ZoneFxMap_AddPaneList returns. The groups become pieces, each with its name as text and as
// a script string.
bool BuildGlassMap(ZoneJsonBuilder* builder, const std::string& name, const PaneList& list,
                   std::vector<ZoneWriteAsset>* assets) {
  std::vector<GlassMapPiece> pieces;
  for (const GroupSource& g : list.groups) {
    GlassMapPiece piece{};
    piece.name = builder->texts.emplace_back(g.name).c_str();
    piece.groupName = ScriptStringOf(builder, g.name);
    piece.paneCount = static_cast<uint16_t>(g.panes.size());
    piece.panes = ZoneJson_Keep(builder, g.panes);
    pieces.push_back(piece);
  }
  // A pane record: its origin.
  std::vector<float> records;
  // Three floats a pane in list order, so the record of pane n starts at byte 12 * n.
  for (const PaneSource& p : list.panes) records.insert(records.end(), p.pane.origin, p.pane.origin + 3);
  GlassMapData data{};
  data.paneRecords = reinterpret_cast<const uint8_t*>(ZoneJson_Keep(builder, records));
  data.paneCount = static_cast<uint32_t>(list.panes.size());
  data.pieceCount = static_cast<uint32_t>(pieces.size());
  data.pieces = ZoneJson_Keep(builder, pieces);
  GlassMap* map = reinterpret_cast<GlassMap*>(Zeroed(builder, sizeof(GlassMap)));
  map->data = ZoneJson_Keep(builder, std::vector<GlassMapData>{data});
  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_GLASS_MAP, name, reinterpret_cast<uint8_t*>(map), assets);
}

}  // namespace

bool ZoneFxMap_AddPaneList(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                           std::vector<ZoneWriteAsset>* assets) {
  PaneList list;
  if (!ParsePaneList(text, &list, &builder->error)) return false;

  uint32_t cells = 0;
  auto world = builder->assets.find({ASSET_TYPE_GFX_MAP, name});
  // The world is found only if it was added to the builder before this call; otherwise the count
  // stays 0 and the glass gets no cell masks.
  if (world != builder->assets.end()) memcpy(&cells, static_cast<const uint8_t*>(world->second) + kGfxMapCellCount, 4);

  std::vector<uint32_t> initial;
  for (const PaneSource& p : list.panes) {
    // Clockwise in the raw frame: top left, top right, bottom right, bottom left.
    const int32_t x = p.halfWidth, y = p.halfHeight;
    const int32_t outline[4][2] = {{-x, y}, {x, y}, {x, -y}, {-x, -y}};
    for (const auto& v : outline) {
      // One word holds a corner, x in the low half and y in the high half. The mask keeps a
      // negative x from filling y's bits with its sign. A 64 by 32 pane has halves 1024 and 512,
      // so its top left (-1024, 512) becomes 0x0200FC00 and its bottom right (1024, -512) becomes
      // 0xFE000400.
      initial.push_back((static_cast<uint32_t>(v[0]) & 0xffff) | (static_cast<uint32_t>(v[1]) << 16));
    }
  }
  const uint32_t panes = static_cast<uint32_t>(list.panes.size());
  const uint32_t initialWords = static_cast<uint32_t>(initial.size());
  uint32_t capacity = list.capacity;
  uint32_t vertexCapacity = list.vertexCapacity;
  // A shape for each pane and one for each of its pieces: one pane asks for 129, two for 258, up
  // to GLASS_MAX_SHAPES.
  if (!capacity) capacity = static_cast<uint32_t>(std::min<uint64_t>(GLASS_MAX_SHAPES, uint64_t{panes} * (1 + kPiecesPerPane)));
  if (!vertexCapacity) {
    // The panes' outlines plus a share for each shape beyond the panes: with 129 shapes for one
    // pane, 4 + 128 * 24 = 3076 words.
    vertexCapacity = static_cast<uint32_t>(
        std::min<uint64_t>(kMaxVertexWords, initialWords + uint64_t{capacity - std::min(capacity, panes)} * kWordsPerPiece));
  }
  // Each pane needs a shape of its own, and below its four outline words, before anything breaks.
  // Sizes from a 'capacity' line can fall short of that.
  if (capacity < panes) {
    builder->error = "a capacity of " + std::to_string(capacity) + " shapes holds fewer than the " +
                     std::to_string(panes) + " panes";
    return false;
  }
  if (vertexCapacity < initialWords) {
    builder->error = "a capacity of " + std::to_string(vertexCapacity) + " vertex words holds fewer than the panes' " +
                     std::to_string(initialWords);
    return false;
  }

  std::vector<GlassDef> defs;
  for (const DefSource& d : list.defs) defs.push_back(d.def);
  if (defs.empty()) {
    builder->error = "no glass";
    return false;
  }
  // References hold addresses of fields, so they must be taken from this kept copy and not from
  // the local vector, which ends with the function.
  GlassDef* keptDefs = ZoneJson_Keep(builder, defs);
  for (size_t i = 0; i < list.defs.size(); i++) {
    const DefSource& d = list.defs[i];
    uint8_t* at = reinterpret_cast<uint8_t*>(&keptDefs[i]);
    for (int m = 0; m < 2; m++) {
      // The cracked material's pointer lies 8 bytes after the intact one's. Both are always
      // referenced, because a 'glass' line cannot leave either out.
      builder->references.push_back({at + offsetof(GlassDef, intactMaterial) + 8 * m, ASSET_TYPE_MATERIAL, d.materials[m], false});
    }
    if (!d.physPreset.empty()) {
      builder->references.push_back({at + offsetof(GlassDef, physPreset), ASSET_TYPE_PHYSPRESET, d.physPreset, false});
    }
    for (int e = 0; e < 4; e++) {
      if (!d.effects[e].empty()) {
        builder->references.push_back({at + offsetof(GlassDef, landingEffect) + 8 * e, ASSET_TYPE_FX, d.effects[e], false});
      }
    }
    for (int s = 0; s < 3; s++) {
      if (!d.sounds[s].empty()) {
        // The three pointers from damageEffect on take sounds, in the order damage, impact,
        // shatter. An unnamed one gets no reference.
        builder->references.push_back({at + offsetof(GlassDef, damageEffect) + 8 * s, ASSET_TYPE_SOUND, d.sounds[s], true});
      }
    }
  }
  std::vector<GlassPaneDef> paneDefs;
  for (const PaneSource& p : list.panes) paneDefs.push_back(p.pane);

  GlassMapAsset* asset = reinterpret_cast<GlassMapAsset*>(Zeroed(builder, sizeof(GlassMapAsset)));
  GlassSystem& s = asset->system;
  s.defCount = static_cast<uint32_t>(defs.size());
  s.capacity = capacity;
  // One bit a shape, rounded up to whole words: 129 shapes take 5.
  s.maskWords = (capacity + 31) / 32;
  s.cellCount = cells;
  s.vertexCapacity = vertexCapacity;
  s.initialVertexCount = initialWords;
  s.paneCount = panes;
  s.defs = keptDefs;
  // The run-time pools, zero-filled when the map loads.
  PutPointer(&s.poses, Zeroed(builder, size_t{capacity} * sizeof(GlassPose)));
  PutPointer(&s.shapes, Zeroed(builder, size_t{capacity} * sizeof(GlassShape)));
  PutPointer(&s.motions, Zeroed(builder, size_t{capacity} * sizeof(GlassMotion)));
  PutPointer(&s.vertexWords, Zeroed(builder, size_t{vertexCapacity} * 4));
  PutPointer(&s.liveMask, Zeroed(builder, size_t{s.maskWords} * 4));
  // Every cell has a full mask of its own, so this grows with cells times shapes and must use the
  // maskWords set above.
  PutPointer(&s.cellMasks, Zeroed(builder, size_t{cells} * s.maskWords * 4));
  // One byte a shape, rounded up to a multiple of 16: 129 shapes take 144 bytes.
  PutPointer(&s.visibility, Zeroed(builder, (size_t{capacity} + 15) & ~size_t{15}));
  PutPointer(&s.linkedPositions, Zeroed(builder, size_t{capacity} * 12));
  // Four bytes a shape with the count rounded up to a multiple of 4: 129 shapes take 132 entries,
  // or 528 bytes.
  PutPointer(&s.slotThickness, Zeroed(builder, ((size_t{capacity} + 3) & ~size_t{3}) * 4));
  PutPointer(&s.lightCache, Zeroed(builder, size_t{panes} * 2));
  // The starting outlines are stored apart from the zeroed vertexWords pool, four words a pane in
  // the order of the panes.
  s.initialVertexWords = ZoneJson_Keep(builder, initial);
  s.panes = ZoneJson_Keep(builder, paneDefs);
  if (!ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_FX_MAP, name, reinterpret_cast<uint8_t*>(asset), assets)) return false;
  return BuildGlassMap(builder, name, list, assets);
}
