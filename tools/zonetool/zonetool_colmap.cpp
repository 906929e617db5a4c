/*
 * Turns a line-based text description of brushes and placed things into one of three zone assets:
 * a collision map, a physics world map or a physics collision map. Each entry point runs
 * BrushMapParser to fill a MapSource; the two physics builders then make a convex shape per world
 * brush through BuildBrushShapes, while ZoneColMap_AddBrushMap lays the source out as trees,
 * leaves and entity lists. The headers hold raw pointers, so what they point at is first handed to
 * the builder, and an array is kept before anything that points into it. A failed parse or build
 * returns false with its message in builder->error.
 */
#include "zonetool_colmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "collision/cm_load.h"
#include "collision/cm_spline.h"
#include "database/db_assettypes.h"
#include "physics/kestrel/wq_polytope_data.h"
#include "physics/phys_preset.h"
#include "physics/phys_worldmap.h"

namespace {

// An axis-aligned box, optionally cut further by sides. The six box faces are not listed in sides:
// they follow from mins and maxs, so a plain box has an empty list.
struct BrushSource {
  uint32_t model;  // 0 the world, then the inline models in their order
  uint16_t material;
  uint16_t glassNumber;  // 0 not glass, else its pane + 1
  float mins[3];
  float maxs[3];
  // Each extra plane goes with the index of its material. The solid is where normal · point <=
  // dist for every plane, within the box.
  std::vector<std::pair<CollisionPlane, uint16_t>> sides;
};

// A scriptable placed by the map: its definition (an asset of the zone, built before the map),
// pose and targetname.
struct ScriptableSource {
  std::string def;
  float origin[3];
  float yaw;
  std::string targetname;
};

// The name stays beside the record because its nameOffset can be known only once the sizes of all
// paths are; SplineSection fills it in.
struct SplineSegmentSource {
  std::string name;
  SplineSegmentRecord record;
};

// One "spline" line and the "segment" lines after it, in the order of the text.
struct SplinePathSource {
  float value;
  std::vector<SplineSegmentSource> segments;
};

// The numbers of a "segment" line after its name: the integer, float A, vector A, the pair,
// vector B, float B, then the position polynomial a, b, c, d and the tangent polynomial e, f, g.
constexpr size_t SPLINE_SEGMENT_NUMBERS = 1 + 1 + 3 + 2 + 3 + 1 + 12 + 9;

struct SpawnSource {
  std::string name;
  float origin[3];
  float yaw;
};

// Which of the two run-time lists an entity joins is told by model alone: empty puts it in the
// brush list, anything else in the model list.
struct DynEntSource {
  uint32_t kind;
  std::string model;  // empty: a brush entity of the inline model
  uint16_t brushModel;
  float origin[3];
  float yaw;
  uint16_t health;
  uint32_t contents;
  std::string physPreset;  // empty: none
};

// Everything the text gives, in plain vectors, before any of it is laid out for the zone. Three
// pairs of vectors run in parallel and must grow together: materials with materialNames,
// artVolumes with artShapes, and, within a shape, boxes with slabs.
struct MapSource {
  std::vector<ScriptableSource> scriptables;
  std::vector<SpawnSource> spawns;
  std::vector<DynEntSource> dynEnts;
  std::vector<CollisionMaterial> materials;
  std::vector<std::string> materialNames;
  std::vector<BrushSource> brushes;
  // Starts at 1 because model 0, the world, exists without a "model" line. The brushes being read
  // belong to model modelCount - 1.
  uint32_t modelCount = 1;
  std::string mapEnts;
  // Tells a name written in the text from the default, the map's own name; the two are referenced
  // differently at the end of ZoneColMap_AddBrushMap.
  bool mapEntsGiven = false;
  std::vector<std::string> fixedNames;
  std::vector<SplinePathSource> splines;
  // Art volumes and the string pool their names lie in (each text once).
  std::vector<ArtVolume> artVolumes;
  // One per art volume; boxes with their slabs beside.
  struct ArtShapeSource {
    ArtVolumeShape shape{};
    std::vector<ArtVolumeBox> boxes;
    // slabs[i] belongs to boxes[i]. The count and pointer inside the box are set only when the
    // zone arrays are built.
    std::vector<std::vector<ArtVolumeSlab>> slabs;
  };
  std::vector<ArtShapeSource> artShapes;
  std::string stringPool;
  uint32_t checksum = 0;
};

// Art-volume names are signed 16-bit offsets into the pool.
constexpr size_t COLMAP_MAX_STRING_POOL = 32767;

// A brush list of one leaf: its count is an i16.
constexpr size_t COLMAP_MAX_BRUSHES = 32767;
// Instances are numbered below 65000, which stands for none.
constexpr size_t COLMAP_MAX_SCRIPTABLES = 64999;

// Takes the word only if strtod uses all of it and the value is finite: "12x", "nan" and "1e999"
// (which overflows to infinity) are refused. The output is written even on failure, so look at it
// only after true.
bool ParseNumber(const std::string& word, double* out) {
  char* end = nullptr;
  *out = strtod(word.c_str(), &end);
  return !word.empty() && *end == 0 && std::isfinite(*out);
}

// Base 0 lets flags be written in hexadecimal: "0x20" gives 32. It also makes a leading zero
// octal, so "010" gives 8.
bool ParseUnsigned(const std::string& word, uint32_t* out) {
  char* end = nullptr;
  const unsigned long long v = strtoull(word.c_str(), &end, 0);
  *out = static_cast<uint32_t>(v);
  // The minus sign needs its own test because strtoull accepts one and wraps the value round.
  // Values too large for 64 bits come back as the largest one and fail the last comparison.
  return !word.empty() && *end == 0 && word[0] != '-' && v <= UINT32_MAX;
}

// The axis of an axial normal, 3 for any other.
uint8_t PlaneType(const float* n) {
  // The comparison is exact and takes the positive direction only: (0, 0, 1) gives 2, while (0, 0,
  // -1) and a normal a hair off the axis give 3.
  for (int a = 0; a < 3; a++) {
    if (n[a] == 1.0f && n[(a + 1) % 3] == 0.0f && n[(a + 2) % 3] == 0.0f) return static_cast<uint8_t>(a);
  }
  return 3;
}

// Reads the text one line at a time into a MapSource. Several kinds of line add to the latest
// brush, spline path or art volume, so the order of the lines carries meaning. On failure the
// source keeps what was read so far and must not be used.
class BrushMapParser {
 public:
  explicit BrushMapParser(MapSource* map) : map_(map) {}

  bool Parse(const std::string& text, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 1;
    for (; std::getline(lines, line); number++) {
      // A hash starts a comment wherever it stands, even inside a word. Words are split at white
      // space, so no name can hold a space or a hash.
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (words.empty()) continue;
      std::string why;
      if (!Line(words, &why)) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
      }
    }
    // A model is checked when the next "model" line closes it; the last one has no such line, so
    // it is checked here.
    if (!ModelHasBrushes()) {
      *error = "line " + std::to_string(number) + ": model " + std::to_string(map_->modelCount - 1) + " has no brush";
      return false;
    }
    return true;
  }

 private:
  // Reads exactly count numbers from words[first] to the end of the line; a surplus word is an
  // error as much as a missing one. Callers whose numbers are followed by other words, or mixed
  // with them, therefore pass a shortened copy that still starts with the keyword, which the
  // message quotes.
  bool Numbers(const std::vector<std::string>& words, size_t first, size_t count, double* out, std::string* why) {
    if (words.size() != first + count) {
      *why = "'" + words[0] + "' takes " + std::to_string(count) + " numbers after " + std::to_string(first - 1) +
             " word(s)";
      return false;
    }
    for (size_t i = 0; i < count; i++) {
      if (!ParseNumber(words[first + i], &out[i])) {
        *why = "not a number: '" + words[first + i] + "'";
        return false;
      }
    }
    return true;
  }

  // Names are searched in the order given, so a material must come before the brushes that use it,
  // and the first of two with the same name is the one found.
  bool Material(const std::string& name, uint16_t* index, std::string* why) {
    for (size_t i = 0; i < map_->materialNames.size(); i++) {
      if (map_->materialNames[i] == name) {
        *index = static_cast<uint16_t>(i);
        return true;
      }
    }
    *why = "no material '" + name + "' (give it with 'material' first)";
    return false;
  }

  // True for the world even when it is empty. For an inline model the last brush is enough to look
  // at, since brushes are appended in model order.
  bool ModelHasBrushes() const {
    return map_->modelCount == 1 || (!map_->brushes.empty() && map_->brushes.back().model == map_->modelCount - 1);
  }

  // dynent <kind> <model|-> <brush model> <x> <y> <z> <yaw> <health> <contents> [<physics
  // preset>]: a model entity (list 0), or with "-" a brush entity (list 1) of an inline model
  // given before it.
  bool DynEntLine(const std::vector<std::string>& w, std::string* why) {
    if (w.size() != 10 && w.size() != 11) {
      *why = "expected 'dynent <kind> <model|-> <brush model> <x> <y> <z> <yaw> <health> <contents> [<physics preset>]'";
      return false;
    }
    DynEntSource d{};
    uint32_t brush = 0, health = 0;
    double v[4];
    // The four pose numbers stand between other words, so they are copied behind the keyword to
    // make the shape Numbers expects.
    std::vector<std::string> numbers = {w[0], w[4], w[5], w[6], w[7]};
    if (!ParseUnsigned(w[1], &d.kind) || d.kind >= DYNENT_KIND_COUNT || d.kind == 0) {
      *why = "a dynamic entity's kind is 1 to " + std::to_string(DYNENT_KIND_COUNT - 1);
      return false;
    }
    if (!ParseUnsigned(w[3], &brush) || !ParseUnsigned(w[8], &health) || !ParseUnsigned(w[9], &d.contents) ||
        health > UINT16_MAX || !Numbers(numbers, 1, 4, v, why)) {
      // Numbers sets its own message; when one of the integers was at fault the message is still
      // empty and is set here.
      if (why->empty()) *why = "a dynamic entity's brush model, health and contents are numbers";
      return false;
    }
    // Only a brush entity needs its inline model to exist, and only the models opened so far
    // count: with one "model" line above, 0 and 1 are accepted and 2 is refused.
    if (w[2] == "-" && brush >= map_->modelCount) {
      *why = "dynamic entity of inline model " + std::to_string(brush) + " of " + std::to_string(map_->modelCount);
      return false;
    }
    d.model = w[2] == "-" ? "" : w[2];
    d.brushModel = static_cast<uint16_t>(brush);
    for (int a = 0; a < 3; a++) d.origin[a] = static_cast<float>(v[a]);
    d.yaw = static_cast<float>(v[3]);
    d.health = static_cast<uint16_t>(health);
    if (w.size() == 11) d.physPreset = w[10];
    const size_t listCount = static_cast<size_t>(
        std::count_if(map_->dynEnts.begin(), map_->dynEnts.end(), [&](const DynEntSource& o) { return o.model.empty() == d.model.empty(); }));
    // The limit holds for each list by itself, because each list's count is stored in 16 bits.
    if (listCount == UINT16_MAX) {
      *why = "more than 65535 dynamic entities in a list";
      return false;
    }
    map_->dynEnts.push_back(d);
    return true;
  }

  // Handles one line, chosen by its first word. Some kinds with the wrong number of words, such as
  // "mapents", "fixed" and "checksum", have no message of their own and fall through to the
  // "unknown line" error at the end.
  bool Line(const std::vector<std::string>& w, std::string* why) {
    const std::string& what = w[0];
    // A "glass" line marks the brush given just before it, its sides between them.
    const bool afterBrush = glassAllowed_;
    // Every line clears the mark except a "side" that follows a brush, and "box" and "brush" set
    // it again below. So brush, side, side, glass is accepted, but brush, material, glass is not,
    // nor is a second "glass" for the same brush.
    glassAllowed_ = what == "side" && afterBrush;
    if (what == "model") {
      if (w.size() != 1) {
        *why = "'model' takes nothing: the brushes after it are the next inline model";
        return false;
      }
      if (!ModelHasBrushes()) {
        *why = "model " + std::to_string(map_->modelCount - 1) + " has no brush";
        return false;
      }
      map_->modelCount++;
      // Without this, a "side" right after "model" would be added to the last brush of the
      // previous model.
      sidesAllowed_ = false;
      return true;
    }
    if (what == "material") {
      CollisionMaterial m{};
      if (w.size() != 4 || !ParseUnsigned(w[2], &m.surfaceFlags) || !ParseUnsigned(w[3], &m.contents)) {
        *why = "expected 'material <name> <surface flags> <contents>'";
        return false;
      }
      if (map_->materialNames.size() == UINT16_MAX) {
        *why = "more than 65535 materials";
        return false;
      }
      map_->materialNames.push_back(w[1]);
      map_->materials.push_back(m);
      return true;
    }
    if (what == "box" || what == "brush") {
      if (w.size() < 2) {
        *why = "expected '" + what + " <material> <x0> <y0> <z0> <x1> <y1> <z1>'";
        return false;
      }
      BrushSource b{};
      b.model = map_->modelCount - 1;
      double v[6];
      if (!Material(w[1], &b.material, why) || !Numbers(w, 2, 6, v, why)) return false;
      for (int a = 0; a < 3; a++) {
        // The two corners may be given in any order, on each axis separately: x0 = 5 and x1 = 1
        // become mins 1 and maxs 5.
        b.mins[a] = static_cast<float>(std::min(v[a], v[a + 3]));
        b.maxs[a] = static_cast<float>(std::max(v[a], v[a + 3]));
      }
      // Brush indices are later stored in 16 bits and a leaf's brush count in a signed 16-bit
      // field; this limit keeps both in range.
      if (map_->brushes.size() == COLMAP_MAX_BRUSHES) {
        *why = "more than " + std::to_string(COLMAP_MAX_BRUSHES) + " brushes";
        return false;
      }
      map_->brushes.push_back(b);
      // A "box" is closed to sides at once, a "brush" stays open to them until the next box, brush
      // or model.
      sidesAllowed_ = what == "brush";
      glassAllowed_ = true;
      return true;
    }
    if (what == "side") {
      if (!sidesAllowed_) {
        *why = "'side' follows a 'brush'";
        return false;
      }
      double v[4];
      if (!Numbers(w, 1, 4, v, why)) return false;
      const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // Written so that a NaN length would fail as well as a zero one. The division below needs a
      // length above zero.
      if (!(length > 0.0)) {
        *why = "a side needs a normal";
        return false;
      }
      CollisionPlane p{};
      // The distance is divided by the same length as the normal, which leaves the plane where it
      // was: "side 0 0 2 10" becomes normal (0, 0, 1), distance 5 and type 2. The type is taken
      // after scaling, since it compares with exactly 1.
      for (int a = 0; a < 3; a++) p.normal[a] = static_cast<float>(v[a] / length);
      p.dist = static_cast<float>(v[3] / length);
      p.type = PlaneType(p.normal);
      BrushSource& b = map_->brushes.back();
      if (b.sides.size() == UINT16_MAX) {
        *why = "more than 65535 sides";
        return false;
      }
      b.sides.push_back({p, b.material});
      return true;
    }
    if (what == "glass") {
      double pane;
      if (!afterBrush) {
        *why = "'glass' follows a 'box' or a 'brush'";
        return false;
      }
      if (!Numbers(w, 1, 1, &pane, why)) return false;
      if (pane < 0 || pane > 2047 || pane != std::floor(pane)) {
        *why = "a glass pane from 0 to 2047 expected";
        return false;
      }
      // Stored one higher so that 0 can mean no glass: pane 0 is kept as 1 and pane 2047 as 2048.
      map_->brushes.back().glassNumber = static_cast<uint16_t>(pane + 1);
      return true;
    }
    if (what == "mapents" && w.size() == 2) {
      map_->mapEnts = w[1];
      map_->mapEntsGiven = true;
      return true;
    }
    if (what == "fixed" && w.size() == 2) {
      map_->fixedNames.push_back(w[1]);
      return true;
    }
    if (what == "scriptable") {
      if (w.size() != 6 && w.size() != 7) {
        *why = "expected 'scriptable <definition> <x> <y> <z> <yaw> [targetname]'";
        return false;
      }
      ScriptableSource placed{};
      placed.def = w[1];
      double v[4];
      // The copy drops a targetname, which Numbers would otherwise count as a surplus word.
      std::vector<std::string> numbers(w.begin(), w.begin() + 6);
      if (!Numbers(numbers, 2, 4, v, why)) return false;
      for (int a = 0; a < 3; a++) placed.origin[a] = static_cast<float>(v[a]);
      placed.yaw = static_cast<float>(v[3]);
      if (w.size() == 7) placed.targetname = w[6];
      if (map_->scriptables.size() == COLMAP_MAX_SCRIPTABLES) {
        *why = "more than " + std::to_string(COLMAP_MAX_SCRIPTABLES) + " scriptables";
        return false;
      }
      map_->scriptables.push_back(placed);
      return true;
    }
    if (what == "spawn") {
      SpawnSource spawn{};
      double v[4];
      if (w.size() != 6 || !Numbers(w, 2, 4, v, why)) {
        // When the count is right but a number is bad, the message from Numbers is kept.
        if (w.size() != 6) *why = "expected 'spawn <name> <x> <y> <z> <yaw>'";
        return false;
      }
      spawn.name = w[1];
      for (int a = 0; a < 3; a++) spawn.origin[a] = static_cast<float>(v[a]);
      spawn.yaw = static_cast<float>(v[3]);
      map_->spawns.push_back(spawn);
      return true;
    }
    if (what == "dynent") return DynEntLine(w, why);
    if (what == "spline") {
      double value = 0.0;
      if (!Numbers(w, 1, 1, &value, why)) return false;
      if (map_->splines.size() == UINT16_MAX) {
        *why = "more than 65535 spline paths";
        return false;
      }
      map_->splines.push_back({static_cast<float>(value), {}});
      return true;
    }
    if (what == "segment") return Segment(w, why);
    if (what == "artvolume") return ArtVolumeLine(w, why);
    // This prefix test has to come after "artvolume", which it would also match. A bare "art" is
    // left to the unknown-line error.
    if (what.rfind("art", 0) == 0 && what.size() > 3) return ArtShapeLine(w, why);
    if (what == "checksum" && w.size() == 2 && ParseUnsigned(w[1], &map_->checksum)) return true;
    *why = "unknown line '" + what + "' (material, box, brush, side, model, mapents, fixed, scriptable, spawn, dynent, spline, segment, artvolume, artbox, artslab, artorigin, arttime, artclut, artfogblend, artzoneblend, checksum)";
    return false;
  }

  // A name's offset in the pool, adding it when new; "-" is no name (-1).
  bool PoolOffset(const std::string& text, int16_t* out, std::string* why) {
    if (text == "-") {
      *out = -1;
      return true;
    }
    const std::string& pool = map_->stringPool;
    // The pool is a run of zero-terminated names, so each step skips one name and its terminator.
    for (size_t at = 0; at < pool.size(); at += strlen(pool.c_str() + at) + 1) {
      if (pool.compare(at, std::string::npos, text.c_str(), text.size() + 1) == 0) {
        *out = static_cast<int16_t>(at);
        return true;
      }
    }
    // The terminator counts towards the limit. It keeps each offset within a signed 16-bit value,
    // where the negative range is needed for "no name".
    if (pool.size() + text.size() + 1 > COLMAP_MAX_STRING_POOL) {
      *why = "the art-volume names need more than " + std::to_string(COLMAP_MAX_STRING_POOL) + " bytes";
      return false;
    }
    *out = static_cast<int16_t>(pool.size());
    map_->stringPool.append(text).push_back('\0');
    return true;
  }

  bool ArtVolumeLine(const std::vector<std::string>& w, std::string* why) {
    if (w.size() != 5) {
      *why = "expected 'artvolume <fog> <light set> <sound zone> <water>' ('-' for none)";
      return false;
    }
    ArtVolume v{};
    if (!PoolOffset(w[1], &v.fogName, why) || !PoolOffset(w[2], &v.lightSetName, why) ||
        !PoolOffset(w[3], &v.soundZoneName, why) || !PoolOffset(w[4], &v.waterName, why)) {
      return false;
    }
    // Zero is a real offset, that of the first name in the pool, so a name is present whenever its
    // offset is not negative.
    if (v.fogName >= 0) v.flags |= ART_VOLUME_NAMES_FOG;
    if (v.lightSetName >= 0) v.flags |= ART_VOLUME_NAMES_LIGHT_SET;
    if (v.soundZoneName >= 0) v.flags |= ART_VOLUME_NAMES_SOUND_ZONE;
    if (v.waterName >= 0) v.flags |= ART_VOLUME_NAMES_WATER;
    map_->artVolumes.push_back(v);
    MapSource::ArtShapeSource shape;
    shape.shape.colorTableName = -1;
    shape.shape.segmentVolumes[0] = shape.shape.segmentVolumes[1] = ART_VOLUME_SHAPE_NO_VOLUME;
    // One shape is added for each volume, even when no shape line follows, so that both arrays
    // keep the same indices. The colour table and both segment ends start as "none", because zero
    // would name something real.
    map_->artShapes.push_back(shape);
    return true;
  }

  // The shape of the last art volume: "artbox <centre> <half-extents>", "artslab <normal>
  // <distance> <half-width>" on the last box, "artorigin <point>", "arttime <seconds>",
  // "artclut <name>", "artfogblend"/"artzoneblend <start> <end> <volume a> <volume b>" ('-' none).
  bool ArtShapeLine(const std::vector<std::string>& w, std::string* why) {
    const std::string& what = w[0];
    if (map_->artShapes.empty()) {
      *why = "'" + what + "' before any 'artvolume'";
      return false;
    }
    MapSource::ArtShapeSource& a = map_->artShapes.back();
    ArtVolume& v = map_->artVolumes.back();
    double n[8] = {};
    if (what == "artbox") {
      if (!Numbers(w, 1, 6, n, why)) return false;
      if (a.boxes.size() == UINT16_MAX) {
        *why = "more than 65535 boxes in one art volume";
        return false;
      }
      ArtVolumeBox box{};
      for (int i = 0; i < 3; i++) {
        box.centre[i] = static_cast<float>(n[i]);
        box.halfExtents[i] = static_cast<float>(n[3 + i]);
      }
      a.boxes.push_back(box);
      // An empty slab list is added with each box to keep the two vectors in step; "artslab" then
      // always finds the list of the last box at the back.
      a.slabs.emplace_back();
      return true;
    }
    if (what == "artslab") {
      if (a.boxes.empty()) {
        *why = "'artslab' before any 'artbox'";
        return false;
      }
      if (!Numbers(w, 1, 5, n, why)) return false;
      a.slabs.back().push_back({{static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])},
                                static_cast<float>(n[3]), static_cast<float>(n[4])});
      return true;
    }
    if (what == "artorigin") {
      if (!Numbers(w, 1, 3, n, why)) return false;
      for (int i = 0; i < 3; i++) a.shape.origin[i] = static_cast<float>(n[i]);
      return true;
    }
    if (what == "arttime") {
      if (!Numbers(w, 1, 1, n, why)) return false;
      a.shape.transitionTime = static_cast<float>(n[0]);
      return true;
    }
    if (what == "artclut" && w.size() == 2) {
      if (!PoolOffset(w[1], &a.shape.colorTableName, why)) return false;
      if (a.shape.colorTableName >= 0) v.flags |= ART_VOLUME_COLOR_TABLE;
      return true;
    }
    if ((what == "artfogblend" || what == "artzoneblend") && w.size() == 9) {
      // The first seven words are the keyword and the six coordinates. The two volume words are
      // left out because "-" is not a number.
      const std::vector<std::string> points(w.begin(), w.begin() + 7);
      if (!Numbers(points, 1, 6, n, why)) return false;
      for (int i = 0; i < 3; i++) {
        a.shape.segmentStart[i] = static_cast<float>(n[i]);
        a.shape.segmentEnd[i] = static_cast<float>(n[3 + i]);
      }
      for (int e = 0; e < 2; e++) {
        uint32_t index = ART_VOLUME_SHAPE_NO_VOLUME;
        // The "none" value is refused when written as a number: only "-" may give it, in which
        // case index keeps its starting value.
        if (w[7 + e] != "-" && (!ParseUnsigned(w[7 + e], &index) || index >= ART_VOLUME_SHAPE_NO_VOLUME)) {
          *why = "an art volume number below 1024 or '-' expected, not '" + w[7 + e] + "'";
          return false;
        }
        a.shape.segmentVolumes[e] = static_cast<uint16_t>(index);
      }
      // Both kinds of blend write the same segment fields, so a later blend line on the same
      // volume replaces the ends and volumes of an earlier one, while the flags add up.
      v.flags |= what == "artfogblend" ? ART_VOLUME_FOG_TRANSITION : ART_VOLUME_SOUND_ZONE_TRANSITION;
      return true;
    }
    *why = "unknown line '" + what + "' (artbox, artslab, artorigin, arttime, artclut, artfogblend, artzoneblend)";
    return false;
  }

  bool Segment(const std::vector<std::string>& w, std::string* why) {
    if (map_->splines.empty()) {
      *why = "'segment' before any 'spline'";
      return false;
    }
    if (w.size() < 2) {
      *why = "'segment' takes a name";
      return false;
    }
    // 32 numbers in all, so with the keyword and the name a full line has 34 words.
    double v[SPLINE_SEGMENT_NUMBERS];
    if (!Numbers(w, 2, SPLINE_SEGMENT_NUMBERS, v, why)) return false;
    std::vector<SplineSegmentSource>& segments = map_->splines.back().segments;
    if (segments.size() == UINT16_MAX) {
      *why = "more than 65535 segments in a spline path";
      return false;
    }
    // Checked while still a double: converting a value outside the range of int32_t is undefined,
    // and a fraction would be dropped without a word.
    if (v[0] < INT32_MIN || v[0] > INT32_MAX || v[0] != std::floor(v[0])) {
      *why = "not a 32-bit integer: '" + w[2] + "'";
      return false;
    }
    SplineSegmentRecord r{};
    r.intValue = static_cast<int32_t>(v[0]);
    // One pointer walks the remaining 31 numbers, so the assignments below must stay in the order
    // in which the line gives them.
    const double* f = v + 1;
    r.floatA = static_cast<float>(*f++);
    for (float& x : r.vectorA) x = static_cast<float>(*f++);
    for (float& x : r.pair) x = static_cast<float>(*f++);
    for (float& x : r.vectorB) x = static_cast<float>(*f++);
    r.floatB = static_cast<float>(*f++);
    for (auto& row : r.position) for (float& x : row) x = static_cast<float>(*f++);
    for (auto& row : r.tangent) for (float& x : row) x = static_cast<float>(*f++);
    segments.push_back({w[1], r});
    return true;
  }

  // Not owned; the caller's source must outlive the parser.
  MapSource* map_;
  bool sidesAllowed_ = false;
  bool glassAllowed_ = false;
};

// Half sizes, not full ones: from -2 to 6 gives centre 2 and half 4.
Bounds BoundsOf(const float* mins, const float* maxs) {
  Bounds b{};
  for (int a = 0; a < 3; a++) {
    b.centre[a] = (mins[a] + maxs[a]) * 0.5f;
    b.half[a] = (maxs[a] - mins[a]) * 0.5f;
  }
  return b;
}


// The section of the box across axis a, cut by the brush's sides: a convex polygon in the two
// other axes, counter-clockwise about +a, at the box's low end of a.
bool BrushSection(const BrushSource& b, int a, std::vector<wqVector>* out) {
  // Taking the axes in cyclic order (y, z for x; z, x for y; x, y for z) makes u, v and a
  // right-handed, so the rectangle below runs counter-clockwise about +a for each axis.
  const int u = (a + 1) % 3, v = (a + 2) % 3;
  std::vector<std::pair<double, double>> poly = {
      {b.mins[u], b.mins[v]}, {b.maxs[u], b.mins[v]}, {b.maxs[u], b.maxs[v]}, {b.mins[u], b.maxs[v]}};
  // Each side cuts the polygon in turn and keeps the part behind its plane. The distance leaves
  // out axis a, which is right only because BrushShape picks an axis along which every side's
  // normal is zero. Once nothing is left, the later sides find no edges and the polygon stays
  // empty.
  for (const auto& side : b.sides) {
    const CollisionPlane& p = side.first;
    std::vector<std::pair<double, double>> kept;
    const auto dist = [&](const std::pair<double, double>& q) {
      return p.normal[u] * q.first + p.normal[v] * q.second - p.dist;
    };
    for (size_t i = 0; i < poly.size(); i++) {
      const auto& q0 = poly[i];
      const auto& q1 = poly[(i + 1) % poly.size()];
      const double d0 = dist(q0), d1 = dist(q1);
      // A corner exactly on the plane is kept as it is, and the crossing test below needs strictly
      // opposite signs, so such a corner is not added a second time.
      if (d0 <= 0.0) kept.push_back(q0);
      if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0)) {
        // The fraction of the way from q0 to q1 at which the distance reaches zero. With d0 = -1
        // and d1 = 3 it is -1 / -4 = 0.25, a quarter along the edge.
        const double t = d0 / (d0 - d1);
        kept.push_back({q0.first + (q1.first - q0.first) * t, q0.second + (q1.second - q0.second) * t});
      }
    }
    poly.swap(kept);
  }
  // Points closer than a thousandth of a unit are one.
  std::vector<std::pair<double, double>> distinct;
  for (const auto& q : poly) {
    if (distinct.empty() || std::fabs(q.first - distinct.back().first) + std::fabs(q.second - distinct.back().second) > 1e-3)
      distinct.push_back(q);
  }
  // The loop above compares neighbours only in list order; the last point and the first are
  // neighbours too, so that pair is closed up here.
  while (distinct.size() > 1 && std::fabs(distinct.front().first - distinct.back().first) +
                                        std::fabs(distinct.front().second - distinct.back().second) <=
                                    1e-3) {
    distinct.pop_back();
  }
  // Fewer than three points enclose no area: the sides cut everything away or left a sliver.
  if (distinct.size() < 3 || distinct.size() > WQ_PRISM_MAX_POINTS) return false;
  out->clear();
  for (const auto& q : distinct) {
    float point[3];
    point[a] = b.mins[a];
    point[u] = static_cast<float>(q.first);
    point[v] = static_cast<float>(q.second);
    out->push_back(wqVec(point[0], point[1], point[2]));
  }
  return true;
}

// The brush's convex shape; false when its sides do not share an axis of the box.
bool BrushShape(const BrushSource& b, wqPolytopeData* data, std::string* why) {
  wqPolytopeData_Init(data);
  if (b.sides.empty()) {
    wqTransform xf = {wqQuat_Identity(), wqVec((b.mins[0] + b.maxs[0]) * 0.5f, (b.mins[1] + b.maxs[1]) * 0.5f,
                                               (b.mins[2] + b.maxs[2]) * 0.5f)};
    wqPolytopeData_MakeTransformedBox(data, xf, wqVec((b.maxs[0] - b.mins[0]) * 0.5f, (b.maxs[1] - b.mins[1]) * 0.5f,
                                                      (b.maxs[2] - b.mins[2]) * 0.5f));
  } else {
    int axis = -1;
    // The first axis that fits is taken. A normal of (0.6, 0.8, 0) rules out x and y and gives z;
    // a brush whose only side faces (1, 0, 0) gives y. The test is exact, so a slightly tilted
    // side leaves no axis.
    for (int a = 0; a < 3 && axis < 0; a++) {
      bool along = true;
      for (const auto& side : b.sides) along = along && side.first.normal[a] == 0.0f;
      if (along) axis = a;
    }
    std::vector<wqVector> section;
    if (axis < 0) {
      *why = "a brush's sides must be parallel to one axis of its box for the physics world map";
      return false;
    }
    if (!BrushSection(b, axis, &section)) {
      *why = "a brush's sides leave no solid for the physics world map";
      return false;
    }
    wqVector direction = wqVec(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    // The section lies at the low end of the axis, so extruding by the box's full length reaches
    // the high end.
    wqPolytopeData_MakePrism(data, section.data(), static_cast<uint8_t>(section.size()), direction,
                             b.maxs[axis] - b.mins[axis]);
  }
  // Neither way of building above is checked on the spot; the finished shape is judged here for
  // both.
  if (data->vertexCount == 0 || !wqPolytopeData_IsValid(data)) {
    *why = "a brush too thin for the physics world map";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// One convex shape per world brush, kept in the zone; false with builder->error set.
bool BuildBrushShapes(ZoneJsonBuilder* builder, const std::string& text, std::vector<wqPolytopeData>* shapes,
                      float* mins, float* maxs) {
  MapSource source;
  if (!BrushMapParser(&source).Parse(text, &builder->error)) return false;
  // Glass breaks: its brushes are left to the glass's own pieces. The inline models' brushes
  // stand in their own frames: their entities carry them, not the world.
  source.brushes.erase(std::remove_if(source.brushes.begin(), source.brushes.end(),
                                      [](const BrushSource& b) { return b.glassNumber != 0 || b.model != 0; }),
                       source.brushes.end());
  // The library builds each shape in arrays of its own: the zone keeps copies, the library's
  // are released whatever happens.
  std::vector<wqPolytopeData> built(source.brushes.size());
  // All of them are initialised before the guard below exists, because an early return makes it
  // clear every entry, including those not built yet.
  for (wqPolytopeData& b : built) wqPolytopeData_Init(&b);
  // Declared after built, so it runs before that vector is destroyed, on success and on each error
  // return alike.
  struct Release {
    std::vector<wqPolytopeData>* shapes;
    ~Release() {
      for (wqPolytopeData& b : *shapes) wqPolytopeData_Clear(&b);
    }
  } release{&built};
  shapes->assign(source.brushes.size(), wqPolytopeData{});
  for (size_t i = 0; i < source.brushes.size(); i++) {
    std::string why;
    if (!BrushShape(source.brushes[i], &built[i], &why)) {
      builder->error = "brush " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    const wqPolytopeData& b = built[i];
    wqPolytopeData& kept = (*shapes)[i];
    // The plain copy brings over the counts and other values but also the library's pointers. All
    // four pointers are replaced below; one left as it was would dangle once the guard has run.
    kept = b;
    kept.vertices = ZoneJson_Keep(builder, std::vector<wqVector>(b.vertices, b.vertices + b.vertexCount));
    kept.planes = ZoneJson_Keep(builder, std::vector<wqVector>(b.planes, b.planes + b.faceCount));
    kept.halfEdges = ZoneJson_Keep(builder, std::vector<wqHalfEdge>(b.halfEdges, b.halfEdges + b.halfEdgeCount));
    kept.faceFirstEdges = ZoneJson_Keep(builder, std::vector<uint8_t>(b.faceFirstEdges, b.faceFirstEdges + b.faceCount));
    // The contents flags of the brush's material travel with the shape as its tag.
    kept.tag = static_cast<int32_t>(source.materials[source.brushes[i].material].contents);
    for (int a = 0; a < 3; a++) {
      // The first brush sets the box instead of joining it; otherwise the callers' zeros would
      // stretch the box to the origin.
      mins[a] = i == 0 ? source.brushes[i].mins[a] : std::min(mins[a], source.brushes[i].mins[a]);
      maxs[a] = i == 0 ? source.brushes[i].maxs[a] : std::max(maxs[a], source.brushes[i].maxs[a]);
    }
  }
  return true;
}

}  // namespace

// Builds a physics world map with a single model that spans all the shapes. A text without world
// brushes is accepted and gives no shapes.
bool ZoneColMap_AddPhysicsMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                              std::vector<ZoneWriteAsset>* assets) {
  std::vector<wqPolytopeData> shapes;
  float mins[3] = {}, maxs[3] = {};
  if (!BuildBrushShapes(builder, text, &shapes, mins, maxs)) return false;
  uint8_t* header = builder->blobs.emplace_back(sizeof(PhysWorldmap), 0).data();
  PhysWorldmap* map = reinterpret_cast<PhysWorldmap*>(header);
  // The shape count is 16 bits wide here; the parser's limit of 32767 brushes keeps it in range.
  PhysCollisionModel world = {0, static_cast<uint16_t>(shapes.size()), -1};
  map->modelCount = 1;
  map->models = ZoneJson_Keep(builder, std::vector<PhysCollisionModel>{world});
  map->shapeCount = static_cast<uint32_t>(shapes.size());
  map->shapes = ZoneJson_Keep(builder, shapes);
  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_PHYS_WORLDMAP, name, header, assets);
}

// Builds a physics collision map from the same text format. Unlike the world map it refuses an
// empty set of shapes, since its header carries a box around them.
bool ZoneColMap_AddPhysicsCollmap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                                  std::vector<ZoneWriteAsset>* assets) {
  std::vector<wqPolytopeData> shapes;
  float mins[3] = {}, maxs[3] = {};
  if (!BuildBrushShapes(builder, text, &shapes, mins, maxs)) return false;
  // Counted after glass and inline models are taken out, so a text made up only of those is
  // refused too.
  if (shapes.empty()) {
    builder->error = "a physics collision map needs at least one brush";
    return false;
  }
  // The list of pointers must aim at the kept copy; the local vector is gone when the function
  // returns.
  const wqPolytopeData* kept = ZoneJson_Keep(builder, shapes);
  std::vector<const wqPolytopeData*> pointers;
  for (size_t i = 0; i < shapes.size(); i++) pointers.push_back(&kept[i]);
  uint8_t* header = builder->blobs.emplace_back(sizeof(PhysCollmap), 0).data();
  PhysCollmap* collmap = reinterpret_cast<PhysCollmap*>(header);
  collmap->name = builder->texts.emplace_back(name).c_str();
  collmap->shapeCount = static_cast<uint32_t>(shapes.size());
  collmap->shapes = ZoneJson_Keep(builder, pointers);
  for (int a = 0; a < 3; a++) {
    collmap->boxCentre[a] = 0.5f * (mins[a] + maxs[a]);
    collmap->boxHalfExtents[a] = 0.5f * (maxs[a] - mins[a]);
  }
  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_PHYS_COLLMAP, name, header, assets);
}

// Gives each text one index in the zone's script strings and returns the same one when asked
// again. The index is the list's size just before the text is added, so the map and the list must
// grow together: with two strings present, a new one gets 2.
uint32_t ScriptStringOf(ZoneJsonBuilder* builder, const std::string& text) {
  auto found = builder->scriptStringIndex.find(text);
  if (found == builder->scriptStringIndex.end()) {
    found = builder->scriptStringIndex.emplace(text, static_cast<uint32_t>(builder->scriptStrings.size())).first;
    builder->scriptStrings.push_back(builder->texts.emplace_back(text).c_str());
  }
  return found->second;
}

// Byte offsets of the scriptable section (at 480 of the map), its 152-byte instance records and
// the definition's sizes that lay out each instance's blocks.
constexpr size_t SCR_SECTION = 480;
constexpr size_t SCR_INSTANCE_SIZE = 152;
constexpr size_t SCR_DEF_PART_COUNT = 53, SCR_DEF_EVENT_DATA = 57, SCR_DEF_INSTANCE_DATA = 58;

// Copies the value's bytes to an offset that need not be aligned for T. The type of the argument
// decides how many bytes are written, hence the explicit casts at the calls.
template <typename T>
void PutAt(uint8_t* record, size_t at, T value) {
  memcpy(record + at, &value, sizeof(value));
}

// Every placed instance is spawned by the server (none is reserved for agents); the runtime
// blocks are zero-filled placeholders of the sizes the definition gives.
bool BuildScriptables(ZoneJsonBuilder* builder, const MapSource& source, uint8_t* header) {
  if (source.scriptables.empty()) return true;
  const size_t count = source.scriptables.size();
  // All records start as zeros, so a field not written below, such as a missing targetname or an
  // empty block's pointer, stays zero.
  uint8_t* records = builder->blobs.emplace_back(count * SCR_INSTANCE_SIZE, 0).data();
  uint32_t total = 0;
  for (size_t i = 0; i < count; i++) {
    const ScriptableSource& placed = source.scriptables[i];
    // The definition's bytes are read below for the block sizes, so it has to be in the builder
    // already; a reference by name alone would not do.
    auto found = builder->assets.find(std::make_pair(uint32_t{ASSET_TYPE_SCRIPTABLE}, placed.def));
    if (found == builder->assets.end()) {
      builder->error = "scriptable '" + placed.def + "' is not a definition of the zone given before the map";
      return false;
    }
    const uint8_t* def = static_cast<const uint8_t*>(found->second);
    uint8_t* r = records + i * SCR_INSTANCE_SIZE;
    PutAt(r, 0, reinterpret_cast<uint64_t>(def));
    builder->references.push_back({r, ASSET_TYPE_SCRIPTABLE, placed.def, false});
    // Each size is read from a single byte of the definition, and the parts take four bytes each.
    // Sizes of 16 and 8 with 3 parts give 16 + 12 + 8 = 36 bytes for one instance.
    const size_t sizes[3] = {def[SCR_DEF_INSTANCE_DATA], size_t{def[SCR_DEF_PART_COUNT]} * 4, def[SCR_DEF_EVENT_DATA]};
    const size_t at[3] = {8, 96, 104};
    for (int b = 0; b < 3; b++) {
      if (sizes[b]) PutAt(r, at[b], reinterpret_cast<uint64_t>(builder->blobs.emplace_back(sizes[b], 0).data()));
      // Adds up the blocks of all instances; the section stores the sum in its first field.
      total += static_cast<uint32_t>(sizes[b]);
    }
    if (!placed.targetname.empty()) PutAt(r, 24, ScriptStringOf(builder, placed.targetname));
    // Yaw is the middle angle. Position and angles are each written twice, so the record starts
    // with two equal poses.
    const float angles[3] = {0.0f, placed.yaw, 0.0f};
    memcpy(r + 28, placed.origin, 12);
    memcpy(r + 40, angles, 12);
    memcpy(r + 52, placed.origin, 12);
    memcpy(r + 64, angles, 12);
  }
  uint8_t* section = header + SCR_SECTION;
  PutAt(section, 0, total);
  PutAt(section, 4, static_cast<uint32_t>(count));
  PutAt(section, 8, uint32_t{0});
  PutAt(section, 16, reinterpret_cast<uint64_t>(records));
  PutAt(section, 24, static_cast<uint32_t>(count));
  return true;
}

// The spawn points, with their names as the zone's script strings.
void BuildSpawns(ZoneJsonBuilder* builder, const MapSource& source, CollisionMap* map) {
  std::vector<CollisionSpawnRecord> spawns;
  for (const SpawnSource& s : source.spawns) {
    CollisionSpawnRecord r{};
    // The record repeats its own position in the array, so records must not be reordered
    // afterwards.
    r.index = static_cast<uint32_t>(spawns.size());
    r.name = ScriptStringOf(builder, s.name);
    memcpy(r.origin, s.origin, sizeof(r.origin));
    r.angles[1] = s.yaw;
    spawns.push_back(r);
  }
  map->spawnCount = static_cast<uint32_t>(spawns.size());
  map->spawns = ZoneJson_Keep(builder, spawns);
}

// The two dynamic-entity lists: definitions at rest (turned by their yaw), models named by
// reference, and zero-filled run-time records the loader makes again.
void BuildDynEnts(ZoneJsonBuilder* builder, const MapSource& source, CollisionMap* map) {
  for (int list = 0; list < DYNENT_LIST_COUNT; list++) {
    std::vector<const DynEntSource*> members;
    for (const DynEntSource& d : source.dynEnts) {
      // Both lists keep the order of the text. An entity's index is therefore its place among
      // those of its own kind, not among all "dynent" lines.
      if (d.model.empty() == (list == DYNENT_LIST_BRUSH)) members.push_back(&d);
    }
    // An empty list keeps the zero count and null pointers of the zeroed map.
    if (members.empty()) continue;
    const size_t n = members.size();
    DynEntityDef* defs = reinterpret_cast<DynEntityDef*>(builder->blobs.emplace_back(n * sizeof(DynEntityDef), 0).data());
    for (size_t i = 0; i < n; i++) {
      const DynEntSource& d = *members[i];
      DynEntityDef& def = defs[i];
      def.kind = d.kind;
      // A quaternion takes half the angle, in radians, which is why the division is by 360 and not
      // 180. Yaw 90 gives 0.785, so both sine and cosine are 0.707; x and y stay zero because the
      // turn is about z.
      const float half = d.yaw * 3.14159265358979f / 360.0f;
      def.restQuat[2] = std::sin(half);
      def.restQuat[3] = std::cos(half);
      memcpy(def.restOrigin, d.origin, sizeof(def.restOrigin));
      def.brushModel = d.brushModel;
      def.health = d.health;
      def.contents = d.contents;
      if (!d.model.empty()) {
        // Only a model of the map's own zone: a map zone loads without the others in tools and tests.
        builder->references.push_back({reinterpret_cast<uint8_t*>(&def) + offsetof(DynEntityDef, model), ASSET_TYPE_XMODEL,
                                       d.model, false, true});
      }
      if (!d.physPreset.empty()) {
        builder->references.push_back({reinterpret_cast<uint8_t*>(&def) + offsetof(DynEntityDef, physPreset),
                                       ASSET_TYPE_PHYSPRESET, d.physPreset, false, true});
      }
    }
    CollisionDynEntLists& lists = map->dynEnts;
    // One count serves all four arrays, so each of them is allocated with n entries.
    lists.count[list] = static_cast<uint16_t>(n);
    lists.defs[list] = defs;
    lists.poses[list] = reinterpret_cast<DynEntityPose*>(builder->blobs.emplace_back(n * sizeof(DynEntityPose), 0).data());
    lists.clients[list] = reinterpret_cast<DynEntityClient*>(builder->blobs.emplace_back(n * sizeof(DynEntityClient), 0).data());
    lists.links[list] = reinterpret_cast<DynEntitySectorLink*>(builder->blobs.emplace_back(n * sizeof(DynEntitySectorLink), 0).data());
  }
}

// The map's spline section in the layout of cm_spline.h: header and offsets, the path records,
// then the names.
std::vector<uint8_t> SplineSection(const std::vector<SplinePathSource>& paths) {
  std::vector<uint8_t> out;
  if (paths.empty()) return out;
  const auto put = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const auto putU16 = [&](uint16_t v) { put(&v, sizeof(v)); };
  const auto putU32 = [&](uint32_t v) { put(&v, sizeof(v)); };
  putU16(static_cast<uint16_t>(paths.size()));
  putU16(0);
  // The offsets count from the start of the section, and the first path begins right after the
  // table of offsets. The size constants must equal what the puts write: 4 bytes for the header, 8
  // for a path's head and one whole record per segment. Two paths thus put the first at 4 + 8 =
  // 12.
  uint32_t at = SPLINE_HEADER_SIZE + 4 * static_cast<uint32_t>(paths.size());
  for (const SplinePathSource& p : paths) {
    putU32(at);
    at += SPLINE_PATH_HEADER_SIZE + SPLINE_SEGMENT_SIZE * static_cast<uint32_t>(p.segments.size());
  }
  // The names begin where the last path's records end.
  uint32_t names = at;
  for (const SplinePathSource& p : paths) {
    putU16(static_cast<uint16_t>(p.segments.size()));
    putU16(0);
    put(&p.value, sizeof(p.value));
    for (const SplineSegmentSource& s : p.segments) {
      SplineSegmentRecord r = s.record;
      r.nameOffset = names;
      // Advances by the name and its terminator, so "ab" takes 3 bytes. The last loop must write
      // the names in this same order, with nothing between them, or the offsets go wrong.
      names += static_cast<uint32_t>(s.name.size() + 1);
      put(&r, sizeof(r));
    }
  }
  for (const SplinePathSource& p : paths) {
    for (const SplineSegmentSource& s : p.segments) put(s.name.c_str(), s.name.size() + 1);
  }
  while (out.size() % 4) out.push_back(0);
  // Zero bytes fill the section up to a multiple of four.
  return out;
}

// Builds the whole collision map. The world is one leaf that lists all its brushes, and each
// inline model gets a leaf of its own, so no space is divided up. Planes, sides and nodes are
// gathered in local vectors first and linked by pointer only after they have been kept.
bool ZoneColMap_AddBrushMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                            std::vector<ZoneWriteAsset>* assets) {
  MapSource source;
  source.mapEnts = name;
  if (!BrushMapParser(&source).Parse(text, &builder->error)) return false;

  // Plane 0 splits the world at z = 0; both of its sides are the one leaf.
  std::vector<CollisionPlane> planes(1);
  planes[0].normal[2] = 1.0f;
  planes[0].type = 2;
  std::vector<CollisionBrushSide> sides;
  std::vector<CollisionBrush> brushes;
  std::vector<Bounds> brushBounds;
  std::vector<uint32_t> brushContents;
  std::vector<size_t> firstSide;
  // Every model's brushes lie in the world's tree; each model's leaf lists its own.
  std::vector<std::vector<uint16_t>> modelBrushes(source.modelCount);
  std::vector<CollisionLeaf> modelLeaves(source.modelCount);
  std::vector<std::array<float, 6>> modelBox(source.modelCount);
  for (size_t i = 0; i < source.brushes.size(); i++) {
    const BrushSource& b = source.brushes[i];
    CollisionBrush brush{};
    brush.sideCount = static_cast<uint16_t>(b.sides.size());
    brush.glassNumber = b.glassNumber;
    for (uint16_t& m : brush.axialMaterial) m = b.material;
    // An index is stored because the array still grows and is then copied; a pointer taken now
    // would not survive.
    firstSide.push_back(sides.size());
    for (const auto& [plane, material] : b.sides) {
      // Planes are not shared between sides, so each side adds one. Plane 0 is taken already: a
      // first brush with two sides uses planes 1 and 2.
      sides.push_back({static_cast<uint32_t>(planes.size()), material, {}});
      planes.push_back(plane);
    }
    brushes.push_back(brush);
    brushBounds.push_back(BoundsOf(b.mins, b.maxs));
    const uint32_t contents = source.materials[b.material].contents;
    brushContents.push_back(contents);
    CollisionLeaf& leaf = modelLeaves[b.model];
    std::vector<uint16_t>& list = modelBrushes[b.model];
    std::array<float, 6>& box = modelBox[b.model];
    leaf.brushContents |= contents;
    for (int a = 0; a < 3; a++) {
      // An empty list marks the model's first brush, which sets the box. The brush must therefore
      // be added to the list only after this loop.
      box[a] = list.empty() ? b.mins[a] : std::min(box[a], b.mins[a]);
      box[a + 3] = list.empty() ? b.maxs[a] : std::max(box[a + 3], b.maxs[a]);
    }
    list.push_back(static_cast<uint16_t>(i));
  }

  std::vector<CollisionMaterial> materials = source.materials;
  for (size_t i = 0; i < materials.size(); i++) materials[i].name = builder->texts.emplace_back(source.materialNames[i]).c_str();

  // Node 0 of the leaf-brush tree stands for none; then one node per model that has brushes.
  std::vector<LeafBrushNode> leafBrushNodes(1);
  for (uint32_t m = 0; m < source.modelCount; m++) {
    CollisionLeaf& leaf = modelLeaves[m];
    leaf.bounds = BoundsOf(modelBox[m].data(), modelBox[m].data() + 3);
    // Only the world can have no brushes here, as the parser refuses an empty inline model. Its
    // leaf then keeps node 0, and its bounds are a point at the origin.
    if (modelBrushes[m].empty()) continue;
    LeafBrushNode list{};
    list.leafBrushCount = static_cast<int16_t>(modelBrushes[m].size());
    list.contents = leaf.brushContents;
    list.data.brushes = ZoneJson_Keep(builder, modelBrushes[m]);
    // Nodes are numbered as they are added. With brushes in the world, the world has node 1 and
    // the first inline model node 2; with an empty world, that model has node 1.
    leaf.leafBrushNode = static_cast<int32_t>(leafBrushNodes.size());
    leafBrushNodes.push_back(list);
  }
  // Copied only after the loop above, which fills in its bounds and its node.
  const CollisionLeaf leaf = modelLeaves[0];

  uint8_t* header = builder->blobs.emplace_back(sizeof(CollisionMap), 0).data();
  CollisionMap* map = reinterpret_cast<CollisionMap*>(header);
  CollisionTree& tree = map->worldTree;
  tree.planeCount = static_cast<uint32_t>(planes.size());
  tree.planes = ZoneJson_Keep(builder, planes);
  tree.materialCount = static_cast<uint32_t>(materials.size());
  tree.materials = ZoneJson_Keep(builder, materials);
  tree.leafBrushNodeCount = static_cast<uint32_t>(leafBrushNodes.size());
  tree.leafBrushNodes = ZoneJson_Keep(builder, leafBrushNodes);
  tree.brushSideCount = static_cast<uint32_t>(sides.size());
  tree.brushSides = ZoneJson_Keep(builder, sides);
  // Each brush's sides lie in the side array, which bounds them.
  for (size_t i = 0; i < brushes.size(); i++) {
    // The sides have their final address by now, and the brushes are kept just below, so the
    // pointers must be set between the two.
    brushes[i].sides = brushes[i].sideCount ? tree.brushSides + firstSide[i] : nullptr;
  }
  tree.brushCount = static_cast<uint16_t>(brushes.size());
  tree.brushes = ZoneJson_Keep(builder, brushes);
  tree.brushBounds = ZoneJson_Keep(builder, brushBounds);
  tree.brushContents = ZoneJson_Keep(builder, brushContents);

  // The map's own geometry record is empty; the world model names it, and so the world's tree.
  const CollisionTree* geometry = reinterpret_cast<const CollisionTree*>(builder->blobs.emplace_back(sizeof(CollisionTree), 0).data());
  map->worldGeometry = geometry;
  CollisionNode node{};
  node.plane = tree.planes;
  node.children[0] = node.children[1] = -1;
  map->nodeCount = 1;
  map->nodes = ZoneJson_Keep(builder, std::vector<CollisionNode>{node});
  map->leafCount = 1;
  map->leaves = ZoneJson_Keep(builder, std::vector<CollisionLeaf>{leaf});
  std::vector<InlineModel> models(source.modelCount);
  for (uint32_t m = 0; m < source.modelCount; m++) {
    models[m].bounds = modelLeaves[m].bounds;
    models[m].tree = geometry;
    // Model 0 gets the same leaf as the map's single leaf, and all models name the same geometry
    // record.
    models[m].leaf = modelLeaves[m];
  }
  map->inlineModelCount = source.modelCount;
  map->inlineModels = ZoneJson_Keep(builder, models);
  map->checksum = source.checksum;
  // Fixed-number entity names, as indices into the zone's script strings.
  std::vector<uint32_t> fixedNames;
  // These names are added before the targetnames and spawn names, so changing the order of these
  // steps changes the script string indices in the zone.
  for (const std::string& fixed : source.fixedNames) fixedNames.push_back(ScriptStringOf(builder, fixed));
  map->fixedEntityNameCount = static_cast<uint32_t>(fixedNames.size());
  map->fixedEntityNames = ZoneJson_Keep(builder, fixedNames);
  // The one step among these that can fail, when a definition is missing. The map is then not
  // added to the assets, though the builder keeps the blocks made so far.
  if (!BuildScriptables(builder, source, header)) return false;
  BuildSpawns(builder, source, map);
  BuildDynEnts(builder, source, map);
  const std::vector<uint8_t> splines = SplineSection(source.splines);
  map->splineDataSize = static_cast<uint32_t>(splines.size());
  map->splineData = ZoneJson_Keep(builder, splines);
  map->artVolumeCount = static_cast<uint32_t>(source.artVolumes.size());
  map->artVolumes = ZoneJson_Keep(builder, source.artVolumes);
  std::vector<ArtVolumeShape> shapes;
  for (const MapSource::ArtShapeSource& a : source.artShapes) {
    std::vector<ArtVolumeBox> boxes = a.boxes;
    for (size_t b = 0; b < boxes.size(); b++) {
      // Works on a copy of the boxes: counts and slab pointers are filled in first, then the boxes
      // are kept, then the shape that points to them.
      boxes[b].slabCount = static_cast<uint32_t>(a.slabs[b].size());
      boxes[b].slabs = ZoneJson_Keep(builder, a.slabs[b]);
    }
    ArtVolumeShape shape = a.shape;
    shape.boxCount = static_cast<uint16_t>(boxes.size());
    shape.boxes = ZoneJson_Keep(builder, boxes);
    shapes.push_back(shape);
  }
  map->artVolumeShapes = ZoneJson_Keep(builder, shapes);
  map->stringPoolSize = static_cast<uint32_t>(source.stringPool.size());
  // The pool is copied by length, not as a C string, because it holds a zero after each name.
  map->stringPool = ZoneJson_Keep(builder, std::vector<char>(source.stringPool.begin(), source.stringPool.end()));
  // The map's own entities when the zone holds them; a name given is looked up wherever it is.
  builder->references.push_back(
      {header + offsetof(CollisionMap, mapEnts), ASSET_TYPE_MAP_ENTS, source.mapEnts, false, !source.mapEntsGiven});

  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_COL_MAP_MP, name, header, assets);
}
