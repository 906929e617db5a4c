#include "zonetool_gfxworld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "anim/xmodel_types.h"
#include "core/math/math_angles.h"
#include "database/db_assettypes.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_world.h"
#include "zonetool_bmodels.h"
#include "zonetool_lightgrid.h"
#include "zonetool_lightmap.h"

namespace {

struct Room {
  float lo[3], hi[3];
};

struct DoorSource {
  int a, b;
  float u0, v0, u1, v1;
  int line;
};

// A room's baked light: an ambient colour and an optional direction it comes from.
struct RoomLight {
  int room;
  float colour[3];
  float dir[3];
  // A box of the room the entry keeps to (the first line whose room and box hold a grid point
  // gives it its entry); without one the whole room.
  bool hasBox;
  float lo[3], hi[3];
};

// A primary light of the world: an omni light, or a spot shining along a direction.
struct PointLight {
  uint8_t type;
  float origin[3];
  float colour[3];
  float radius;
  float along[3];           // spot: where it shines, unit
  float cosOuter, cosInner;  // spot
};

// A static model: a model asset the manifest built earlier, placed by origin, yaw and scale.
struct PlacedModel {
  std::string model;
  float origin[3];
  float yaw;
  float scale;
  int line;
};

// The sun of the sky: where it stands, its sprite and flare materials and sizes (in 480-line
// screen units), and how strongly it blinds and glares.
struct RoomSun {
  bool present = false;
  float pitch, yaw;
  std::string material, flareMaterial;
  float size, flareSize;
  float blind, glare;
  float colour[3] = {1.0f, 1.0f, 1.0f};  // of its light on the world
  int line;
};

// An opening in a room's ceiling, from (x0, y0) to (x1, y1).
struct Skylight {
  int room;
  float lo[2], hi[2];
  int line;
};

// A curved patch: a square in the plane x = at, facing +x, its corner normals leaning out.
struct Patch {
  std::string material;
  float at, lo[2], hi[2];  // lo and hi in (y, z)
  float lean;
  float tessSize;
  int line;
};

struct RoomMap {
  std::vector<Room> rooms;
  std::vector<Patch> patches;
  std::vector<Skylight> skylights;
  RoomSun sun;
  std::vector<PlacedModel> models;
  std::vector<ZoneBrushModelBox> brushModels;
  std::vector<RoomLight> lights;
  std::vector<PointLight> primaryLights;
  std::vector<DoorSource> doors;
  std::string baseName;
  std::string material;  // of the rooms' faces; none: the world has no surfaces
  uint32_t dynModels = 0;  // the collision map's dynamic entities drawn with a model
  uint32_t dynBrushes = 0;  // and those drawn with a brush model
};

bool Fail(ZoneJsonBuilder* builder, int line, const std::string& what) {
  builder->error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool ParseRoomMap(ZoneJsonBuilder* builder, const std::string& text, RoomMap* map) {
  std::istringstream lines(text);
  std::string line;
  int lineNum = 0;
  while (std::getline(lines, line)) {
    lineNum++;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "room") {
      Room r{};
      if (!(in >> r.lo[0] >> r.lo[1] >> r.lo[2] >> r.hi[0] >> r.hi[1] >> r.hi[2])) {
        return Fail(builder, lineNum, "a room takes six numbers");
      }
      for (int a = 0; a < 3; a++) {
        if (!(r.lo[a] < r.hi[a])) return Fail(builder, lineNum, "a room's first corner must lie below its second");
      }
      map->rooms.push_back(r);
    } else if (word == "door") {
      DoorSource d{};
      d.line = lineNum;
      if (!(in >> d.a >> d.b >> d.u0 >> d.v0 >> d.u1 >> d.v1)) {
        return Fail(builder, lineNum, "a door takes two rooms and four numbers");
      }
      map->doors.push_back(d);
    } else if (word == "grid") {
      RoomLight l{};
      if (!(in >> l.room >> l.colour[0] >> l.colour[1] >> l.colour[2])) {
        return Fail(builder, lineNum, "grid takes a room and three numbers");
      }
      if (in >> l.dir[0] && !(in >> l.dir[1] >> l.dir[2])) return Fail(builder, lineNum, "a grid direction takes three numbers");
      if (in >> l.lo[0]) {
        if (!(in >> l.lo[1] >> l.lo[2] >> l.hi[0] >> l.hi[1] >> l.hi[2])) {
          return Fail(builder, lineNum, "a grid box takes six numbers");
        }
        for (int a = 0; a < 3; a++) {
          if (!(l.lo[a] < l.hi[a])) return Fail(builder, lineNum, "a grid box's low corner must lie below its high one");
        }
        l.hasBox = true;
      }
      map->lights.push_back(l);
    } else if (word == "light") {
      PointLight l{};
      std::string kind;
      if (!(in >> kind >> l.origin[0] >> l.origin[1] >> l.origin[2] >> l.colour[0] >> l.colour[1] >> l.colour[2] >>
            l.radius)) {
        return Fail(builder, lineNum, "a light takes omni or spot, a position, a colour and a radius");
      }
      if (!(l.radius > 0)) return Fail(builder, lineNum, "a light's radius must be above 0");
      if (kind == "omni") {
        l.type = GFX_LIGHT_OMNI;
      } else if (kind == "spot") {
        l.type = GFX_LIGHT_SPOT;
        float outer, inner;
        if (!(in >> l.along[0] >> l.along[1] >> l.along[2] >> outer >> inner)) {
          return Fail(builder, lineNum, "a spot light also takes a direction and its outer and inner angles");
        }
        const float len = std::sqrt(l.along[0] * l.along[0] + l.along[1] * l.along[1] + l.along[2] * l.along[2]);
        if (!(len > 0)) return Fail(builder, lineNum, "a spot light's direction must not be zero");
        if (!(inner >= 0 && inner <= outer && outer < 90)) {
          return Fail(builder, lineNum, "a spot light's angles must hold 0 <= inner <= outer < 90 degrees");
        }
        for (float& a : l.along) a /= len;
        l.cosOuter = std::cos(outer * static_cast<float>(M_PI) / 180.0f);
        l.cosInner = std::cos(inner * static_cast<float>(M_PI) / 180.0f);
      } else {
        return Fail(builder, lineNum, "a light is omni or spot, not '" + kind + "'");
      }
      map->primaryLights.push_back(l);
    } else if (word == "model") {
      PlacedModel m{};
      m.line = lineNum;
      m.scale = 1.0f;
      if (!(in >> m.model >> m.origin[0] >> m.origin[1] >> m.origin[2])) {
        return Fail(builder, lineNum, "a model takes a model name and a position");
      }
      // Optional yaw and scale; what is left is checked with the rest of the line.
      float yaw = 0;
      if (in >> yaw) {
        m.yaw = yaw;
        float scale = 1;
        if (in >> scale) {
          if (!(scale > 0)) return Fail(builder, lineNum, "a model's scale must be above 0");
          m.scale = scale;
        }
      }
      if (!in.eof()) in.clear();
      map->models.push_back(m);
    } else if (word == "sun") {
      RoomSun& sun = map->sun;
      if (sun.present) return Fail(builder, lineNum, "a second sun");
      if (!(in >> sun.pitch >> sun.yaw >> sun.material >> sun.size >> sun.flareMaterial >> sun.flareSize >> sun.blind >>
            sun.glare)) {
        return Fail(builder, lineNum,
                    "a sun takes its pitch and yaw, a material and size, a flare material and size, and its blind "
                    "and glare amounts");
      }
      if (!(sun.size >= 0 && sun.size <= 1000 && sun.flareSize >= 0 && sun.flareSize <= 10000)) {
        return Fail(builder, lineNum, "a sun's size must lie in 0..1000 and its flare's in 0..10000");
      }
      if (!(sun.blind >= 0 && sun.blind <= 1 && sun.glare >= 0 && sun.glare <= 1)) {
        return Fail(builder, lineNum, "a sun's blind and glare amounts must lie in 0..1");
      }
      // Optionally the colour of its light, three numbers.
      if (in >> sun.colour[0]) {
        if (!(in >> sun.colour[1] >> sun.colour[2])) return Fail(builder, lineNum, "a sun's colour takes three numbers");
        for (float c : sun.colour) {
          if (!(c >= 0 && c <= 16)) return Fail(builder, lineNum, "a sun's colour must lie in 0..16");
        }
      } else if (!in.eof()) {
        in.clear();
      }
      sun.present = true;
      sun.line = lineNum;
    } else if (word == "sky") {
      Skylight k{};
      k.line = lineNum;
      if (!(in >> k.room >> k.lo[0] >> k.lo[1] >> k.hi[0] >> k.hi[1])) {
        return Fail(builder, lineNum, "a skylight takes a room and four numbers");
      }
      map->skylights.push_back(k);
    } else if (word == "patch") {
      Patch c{};
      c.line = lineNum;
      if (!(in >> c.material >> c.at >> c.lo[0] >> c.lo[1] >> c.hi[0] >> c.hi[1] >> c.lean >> c.tessSize)) {
        return Fail(builder, lineNum, "a patch takes a material and seven numbers");
      }
      if (!(c.lo[0] < c.hi[0] && c.lo[1] < c.hi[1])) {
        return Fail(builder, lineNum, "a patch's first corner must lie below its second");
      }
      if (!(c.lean >= 0.0f && c.lean <= 4.0f) || !(c.tessSize >= 0.0f && c.tessSize <= 1e6f)) {
        return Fail(builder, lineNum, "a patch's lean runs from 0 to 4 and its tessellation size from 0 to 1000000");
      }
      map->patches.push_back(c);
    } else if (word == "bmodel") {
      std::string error;
      if (!ZoneBrushModels_ParseLine(in, lineNum, &map->brushModels, &error)) return Fail(builder, lineNum, error);
    } else if (word == "dynmodels" || word == "dynbrushes") {
      uint32_t& count = word == "dynmodels" ? map->dynModels : map->dynBrushes;
      if (!(in >> count) || count > 65535) return Fail(builder, lineNum, word + " takes a count of at most 65535");
    } else if (word == "basename") {
      if (!(in >> map->baseName)) return Fail(builder, lineNum, "basename takes a name");
    } else if (word == "material") {
      if (!(in >> map->material)) return Fail(builder, lineNum, "material takes a name");
    } else {
      return Fail(builder, lineNum, "unknown word '" + word + "'");
    }
    std::string extra;
    if (in >> extra) return Fail(builder, lineNum, "'" + extra + "' after the line's numbers");
  }
  if (map->rooms.empty()) return Fail(builder, lineNum, "no room");
  if (map->rooms.size() > GFX_MAX_CELLS) return Fail(builder, lineNum, "more than 1024 rooms");
  // The sun takes a light of its own ahead of the others.
  const size_t sunLights = map->sun.present ? 1 : 0;
  if (map->primaryLights.size() + sunLights >= GFX_MAX_PRIMARY_LIGHTS) {
    return Fail(builder, lineNum,
                "more than " + std::to_string(GFX_MAX_PRIMARY_LIGHTS - 1 - sunLights) + " lights" +
                    (sunLights ? " beside the sun" : ""));
  }
  for (const RoomLight& l : map->lights) {
    if (l.room < 0 || static_cast<size_t>(l.room) >= map->rooms.size()) {
      return Fail(builder, 0, "grid names room " + std::to_string(l.room) + ", which the map lacks");
    }
  }
  for (const Skylight& k : map->skylights) {
    if (k.room < 0 || static_cast<size_t>(k.room) >= map->rooms.size()) {
      return Fail(builder, k.line, "a skylight names room " + std::to_string(k.room) + ", which the map lacks");
    }
    const Room& r = map->rooms[k.room];
    for (int a = 0; a < 2; a++) {
      if (!(r.lo[a] < k.lo[a] && k.lo[a] < k.hi[a] && k.hi[a] < r.hi[a])) {
        return Fail(builder, k.line, "a skylight must be a rectangle inside its room's ceiling");
      }
    }
    for (const Skylight& o : map->skylights) {
      if (&o != &k && o.room == k.room) return Fail(builder, k.line, "a room takes one skylight");
    }
  }
  for (size_t i = 0; i < map->rooms.size(); i++) {
    for (size_t j = i + 1; j < map->rooms.size(); j++) {
      const Room &p = map->rooms[i], &q = map->rooms[j];
      bool apart = false;
      for (int a = 0; a < 3; a++) apart |= p.hi[a] <= q.lo[a] || q.hi[a] <= p.lo[a];
      if (!apart) return Fail(builder, 0, "rooms " + std::to_string(i) + " and " + std::to_string(j) + " overlap");
    }
  }
  return true;
}


// The portals of the rooms: a doorway gives one into each room, its plane's normal pointing
// into the room it leads to, (U, V, n) right-handed and the winding clockwise in (U, V).
struct PortalBuild {
  std::vector<std::vector<GfxPortal>> portals;       // per room
  std::vector<std::vector<std::array<float, 12>>> windings;
};

bool BuildPortals(ZoneJsonBuilder* builder, const RoomMap& map, PortalBuild* out) {
  const int rooms = static_cast<int>(map.rooms.size());
  out->portals.assign(rooms, {});
  out->windings.assign(rooms, {});
  for (const DoorSource& d : map.doors) {
    if (d.a < 0 || d.a >= rooms || d.b < 0 || d.b >= rooms || d.a == d.b) {
      return Fail(builder, d.line, "a door names two different rooms of the list");
    }
    const Room &ra = map.rooms[d.a], &rb = map.rooms[d.b];
    int axis = -1;
    for (int a = 0; a < 3; a++) {
      if (ra.hi[a] == rb.lo[a] || rb.hi[a] == ra.lo[a]) axis = a;
    }
    if (axis < 0) return Fail(builder, d.line, "the door's rooms share no wall");
    // The wall's other axes in x, y, z order.
    const int b = axis == 0 ? 1 : 0, c = axis == 2 ? 1 : 2;
    const float ub = std::max(ra.lo[b], rb.lo[b]), ue = std::min(ra.hi[b], rb.hi[b]);
    const float vb = std::max(ra.lo[c], rb.lo[c]), ve = std::min(ra.hi[c], rb.hi[c]);
    if (!(d.u0 < d.u1 && d.v0 < d.v1 && d.u0 >= ub && d.u1 <= ue && d.v0 >= vb && d.v1 <= ve)) {
      return Fail(builder, d.line, "the doorway must be a rectangle inside the wall the rooms share");
    }
    const float wall = ra.hi[axis] == rb.lo[axis] ? ra.hi[axis] : ra.lo[axis];
    for (int way = 0; way < 2; way++) {
      const int from = way ? d.b : d.a, to = way ? d.a : d.b;
      const Room& source = map.rooms[from];
      // n points from the room the portal belongs to into its target.
      const float sign = source.hi[axis] == wall ? 1.0f : -1.0f;
      GfxPortal p{};
      p.plane[axis] = sign;
      p.plane[3] = -sign * wall;
      // e_b x e_c is +e_a for a = 0 and 2, -e_a for a = 1; (U, V) keeps (U x V) . n > 0.
      const float cross = axis == 1 ? -1.0f : 1.0f;
      const bool inOrder = cross * sign > 0;
      const int uAxis = inOrder ? b : c, vAxis = inOrder ? c : b;
      p.axisU[uAxis] = 1.0f;
      p.axisV[vAxis] = 1.0f;
      const float uLo = inOrder ? d.u0 : d.v0, uHi = inOrder ? d.u1 : d.v1;
      const float vLo = inOrder ? d.v0 : d.u0, vHi = inOrder ? d.v1 : d.u1;
      const float corners[4][2] = {{uLo, vHi}, {uHi, vHi}, {uHi, vLo}, {uLo, vLo}};
      std::array<float, 12> w{};
      for (int k = 0; k < 4; k++) {
        w[3 * k + axis] = wall;
        w[3 * k + uAxis] = corners[k][0];
        w[3 * k + vAxis] = corners[k][1];
      }
      p.vertexCount = 4;
      p.targetCell = static_cast<uint16_t>(to);
      out->portals[from].push_back(p);
      out->windings[from].push_back(w);
    }
  }
  return true;
}

// The cell-lookup tree: wall planes that split the rooms, then each room's six faces.
struct TreeBuild {
  uint32_t cellCount;
  std::vector<GfxCellLookupPlane> planes;
  std::map<std::pair<int, float>, uint32_t> planeIndex;
  std::vector<uint16_t> tree;
  std::string error;

  uint32_t Plane(int axis, float at) {
    auto [it, added] = planeIndex.emplace(std::make_pair(axis, at), static_cast<uint32_t>(planes.size()));
    if (added) {
      GfxCellLookupPlane p{};
      p.normal[axis] = 1.0f;
      p.dist = at;
      p.type = static_cast<uint8_t>(axis);
      planes.push_back(p);
    }
    return it->second;
  }
  // A node: front (n.p > dist) first, then back, with the back link patched in.
  template <typename Front, typename Back>
  bool Node(int axis, float at, Front front, Back back) {
    const size_t pos = tree.size();
    tree.push_back(static_cast<uint16_t>(cellCount + 1 + Plane(axis, at)));
    tree.push_back(0);
    if (!front()) return false;
    const size_t link = tree.size() - pos;
    if (link > UINT16_MAX || cellCount + 1 + planes.size() > UINT16_MAX) {
      error = "the cell-lookup tree does not fit its 16-bit links";
      return false;
    }
    tree[pos + 1] = static_cast<uint16_t>(link);
    return back();
  }
  bool Leaf(uint32_t value) {
    tree.push_back(static_cast<uint16_t>(value));
    return true;
  }
  // Inside the room's box, or outside every cell.
  bool RoomFaces(const Room& r, uint32_t cell, int face) {
    if (face == 6) return Leaf(cell + 1);
    const int axis = face / 2;
    if (face % 2 == 0) {
      return Node(axis, r.hi[axis], [&] { return Leaf(0); }, [&] { return RoomFaces(r, cell, face + 1); });
    }
    return Node(axis, r.lo[axis], [&] { return RoomFaces(r, cell, face + 1); }, [&] { return Leaf(0); });
  }
  bool Split(const std::vector<Room>& rooms, const std::vector<uint32_t>& set) {
    if (set.size() == 1) return RoomFaces(rooms[set[0]], set[0], 0);
    for (int axis = 0; axis < 3; axis++) {
      for (uint32_t candidate : set) {
        const float at = rooms[candidate].hi[axis];
        std::vector<uint32_t> front, back;
        bool across = false;
        for (uint32_t r : set) {
          if (rooms[r].lo[axis] >= at) {
            front.push_back(r);
          } else if (rooms[r].hi[axis] <= at) {
            back.push_back(r);
          } else {
            across = true;
          }
        }
        if (across || front.empty() || back.empty()) continue;
        return Node(axis, at, [&] { return Split(rooms, front); }, [&] { return Split(rooms, back); });
      }
    }
    error = "rooms " + std::to_string(set[0]) + ".. cannot be split by a wall plane";
    return false;
  }
};

uint32_t GridCell(float v, int shift) {
  const float c = std::clamp(v, -131072.0f, 131072.0f);
  return static_cast<uint32_t>(static_cast<int32_t>(std::floor(c)) + 131072) >> shift;
}

// The light grid over the rooms that have light: entry 0 is the map's default (a mid grey),
// entry 1 + k the k-th light line's, sampled at the grid points inside its room.
bool BuildLightGrid(ZoneJsonBuilder* builder, const RoomMap& map, uint8_t* header) {
  if (map.lights.empty()) return true;
  std::vector<std::array<float, 36>> entries(1 + map.lights.size());
  entries[0] = {};
  for (int k = 0; k < 3; k++) entries[0][k] = 0.5f;
  LightGridBuild grid{};
  for (int a = 0; a < 3; a++) grid.mins[a] = 0xFFFF, grid.maxs[a] = 0;
  for (size_t i = 0; i < map.lights.size(); i++) {
    const RoomLight& l = map.lights[i];
    std::array<float, 36>& e = entries[i + 1];
    e = {};
    for (int k = 0; k < 3; k++) {
      e[k] = l.colour[k];
      // The linear terms: light from the direction, half the ambient's strength.
      for (int a = 0; a < 3; a++) e[4 * (1 + a) + k] = 0.5f * l.colour[k] * l.dir[a];
    }
    const Room& room = map.rooms[l.room];
    for (int a = 0; a < 3; a++) {
      grid.mins[a] = std::min(grid.mins[a], GridCell(room.lo[a], a < 2 ? 5 : 6));
      grid.maxs[a] = std::max(grid.maxs[a], GridCell(room.hi[a], a < 2 ? 5 : 6));
    }
  }
  grid.sample = [&map](uint32_t x, uint32_t y, uint32_t z) {
    const float p[3] = {x * 32.0f - 131072.0f, y * 32.0f - 131072.0f, z * 64.0f - 131072.0f};
    for (size_t i = 0; i < map.lights.size(); i++) {
      const RoomLight& l = map.lights[i];
      const Room& r = map.rooms[l.room];
      bool inside = true;
      for (int a = 0; a < 3; a++) inside &= p[a] >= r.lo[a] && p[a] <= r.hi[a];
      for (int a = 0; a < 3 && l.hasBox; a++) inside &= p[a] >= l.lo[a] && p[a] <= l.hi[a];
      if (inside) return LightGridBuildSample{static_cast<uint32_t>(i + 1), 0};
    }
    return LightGridBuildSample{0, 0};
  };
  std::string error;
  if (!ZoneLightGrid_BuildTree(&grid, &error)) return Fail(builder, 0, error);
  const LightGridThresholds thresholds = {2, 8, 23};
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> data;
  ZoneLightGrid_EncodeEntries(thresholds, entries, &offsets, &data);
  uint8_t* block = header + GFX_MAP_LIGHT_GRID;
  auto put = [](uint8_t* at, const auto& v) { memcpy(at, &v, sizeof(v)); };
  block[GFX_GRID_THRESHOLDS] = static_cast<uint8_t>(thresholds.t0);
  block[GFX_GRID_THRESHOLDS + 1] = static_cast<uint8_t>(thresholds.t1);
  block[GFX_GRID_THRESHOLDS + 2] = static_cast<uint8_t>(thresholds.t2);
  put(block + GFX_GRID_DEFAULT_ENTRY, uint32_t{0});
  put(block + GFX_GRID_ENTRY_COUNT, static_cast<uint32_t>(offsets.size()));
  put(block + GFX_GRID_ENTRY_OFFSETS, ZoneJson_Keep(builder, offsets));
  put(block + GFX_GRID_ENTRY_DATA_SIZE, static_cast<uint32_t>(data.size()));
  put(block + GFX_GRID_ENTRY_DATA, ZoneJson_Keep(builder, data));
  uint8_t* tree = block + GFX_GRID_TREES;
  tree[GFX_TREE_LEVELS] = grid.levels;
  put(tree + GFX_TREE_NODE_COUNT, static_cast<int32_t>(grid.nodes.size()));
  for (int a = 0; a < 3; a++) {
    put(tree + GFX_TREE_BOUNDS + 4 * a, grid.mins[a]);
    put(tree + GFX_TREE_BOUNDS + 12 + 4 * a, grid.maxs[a]);
  }
  put(tree + GFX_TREE_ENTRY_BITS, grid.entryBits);
  put(tree + GFX_TREE_LIGHT_SET_BITS, grid.lightSetBits);
  put(tree + GFX_TREE_NODES, ZoneJson_Keep(builder, grid.nodes));
  put(tree + GFX_TREE_LEAF_SIZE, static_cast<int32_t>(grid.leafData.size()));
  put(tree + GFX_TREE_LEAF_DATA, ZoneJson_Keep(builder, grid.leafData));
  return true;
}

// The world's primary lights: the common map's 144-byte records (record 0 holds none) and the
// graphics world's counts. The sun, when the map has one, is light 1, a directional light whose
// direction points at the sun; the listed lights follow it.
bool BuildPrimaryLights(ZoneJsonBuilder* builder, const std::string& name, const RoomMap& map, uint8_t* header,
                        std::vector<ZoneWriteAsset>* assets) {
  const uint32_t suns = map.sun.present ? 1 : 0;
  if (map.primaryLights.empty() && !suns) return true;
  const uint32_t count = static_cast<uint32_t>(map.primaryLights.size() + 1 + suns);
  std::vector<uint8_t>& records = builder->blobs.emplace_back(size_t{count} * GFX_WORLD_PRIMARY_LIGHT_BYTES, 0);
  if (suns) {
    uint8_t* r = records.data() + GFX_WORLD_PRIMARY_LIGHT_BYTES;
    auto word = [r](int w, float v) { memcpy(r + 4 * w, &v, sizeof(v)); };
    const vec3_t angles = {map.sun.pitch, map.sun.yaw, 0.0f};
    vec3_t towards;
    Math_AngleVectors(angles, towards, nullptr, nullptr);
    r[0] = GFX_LIGHT_DIRECTIONAL;
    for (int k = 0; k < 3; k++) {
      word(2 + k, map.sun.colour[k]);
      word(5 + k, towards[k]);
    }
    word(10, 1.0f);  // up (0, 0, 1) for a sun that is not straight overhead
    word(21, -1.0f);
    word(22, -1.0f);
    word(23, -1.0f);
    word(24, -1.0f);
  }
  for (uint32_t i = 1 + suns; i < count; i++) {
    const PointLight& l = map.primaryLights[i - 1 - suns];
    uint8_t* r = records.data() + size_t{i} * GFX_WORLD_PRIMARY_LIGHT_BYTES;
    auto word = [r](int w, float v) { memcpy(r + 4 * w, &v, sizeof(v)); };
    const bool spot = l.type == GFX_LIGHT_SPOT;
    r[0] = l.type;
    r[1] = spot ? 1 : 0;  // a spot wants entity lists: it may be chosen for a shadow
    r[3] = 1;             // the falloff exponent between the cones
    // The direction points back towards the light; a spot's up axis is square to it.
    float dir[3] = {0, 0, 1}, up[3] = {0, 0, 1};
    if (spot) {
      const float side[3] = {0, 0, 1}, across[3] = {1, 0, 0};
      const float* e = std::fabs(l.along[2]) > 0.9f ? across : side;
      for (int k = 0; k < 3; k++) dir[k] = -l.along[k];
      const float c[3] = {dir[1] * e[2] - dir[2] * e[1], dir[2] * e[0] - dir[0] * e[2], dir[0] * e[1] - dir[1] * e[0]};
      const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      for (int k = 0; k < 3; k++) up[k] = c[k] / len;
    }
    for (int k = 0; k < 3; k++) {
      word(2 + k, l.colour[k]);
      word(5 + k, dir[k]);
      word(8 + k, up[k]);
      word(11 + k, l.origin[k]);
    }
    word(14, 0.0f);  // the falloff runs from the light to its radius
    word(15, l.radius);
    word(20, l.radius);
    word(21, spot ? l.cosOuter : -1.0f);
    word(22, spot ? l.cosInner : -1.0f);
    word(23, spot ? l.cosOuter : -1.0f);
    word(24, spot ? l.cosOuter : -1.0f);
  }
  uint8_t* comMap = builder->blobs.emplace_back(40, 0).data();
  memcpy(comMap + 12, &count, sizeof(count));
  const uint8_t* data = records.data();
  memcpy(comMap + 16, &data, sizeof(data));
  memcpy(header + 52, &suns, sizeof(suns));
  memcpy(header + 56, &count, sizeof(count));
  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_COM_MAP, name, comMap, assets);
}

// The world's sun record: the map's sun line with the sun settings' defaults for the rest (the
// flare grows from 45 degrees off the sun to full within 2, fades in and out over a second;
// blind and glare begin 30 degrees off, are full within 5, fade in over half a second and out
// over three).
bool BuildSun(ZoneJsonBuilder* builder, const RoomMap& map, uint8_t* header) {
  const RoomSun& s = map.sun;
  if (!s.present) return true;
  GfxSunSettings sun = {};
  auto cosine = [](float degrees) { return std::cos(degrees * static_cast<float>(M_PI) / 180.0f); };
  sun.valid = 1;
  sun.sunSize = s.size;
  sun.flareHalfSize1 = 0.0f;
  sun.cosFlareAngle1 = cosine(45);
  sun.flareHalfSize2 = s.flareSize * 0.5f;
  sun.cosFlareAngle2 = cosine(2);
  sun.flareIntensity = 1.0f;
  sun.flareFadeInMs = 1000;
  sun.flareFadeOutMs = 1000;
  const float amounts[2] = {s.blind, s.glare};
  for (int e = 0; e < 2; e++) sun.effects[e] = {cosine(30), cosine(5), amounts[e], 500, 3000};
  const vec3_t angles = {s.pitch, s.yaw, 0.0f};
  Math_AngleVectors(angles, sun.direction, nullptr, nullptr);
  GfxSunSettings* record = reinterpret_cast<GfxSunSettings*>(header + GFX_MAP_SUN_SETTINGS);
  memcpy(record, &sun, sizeof(sun));
  builder->references.push_back({reinterpret_cast<uint8_t*>(&record->sunMaterial), ASSET_TYPE_MATERIAL, s.material, false});
  builder->references.push_back(
      {reinterpret_cast<uint8_t*>(&record->flareMaterial), ASSET_TYPE_MATERIAL, s.flareMaterial, false});
  return true;
}

// The rooms' faces seen from inside, six surfaces a room (floor, ceiling, then the walls at
// low and high x and y) in one vertex and index buffer, and each room's static tree: one leaf
// over its surfaces and static models. Doorways are not cut out of the walls.
constexpr uint32_t MAP_SURFACE_COUNT = 28;
constexpr uint32_t MAP_CELL_NODE_COUNTS = 128;
constexpr uint32_t MAP_CELL_NODE_LISTS = 136;
constexpr uint32_t MAP_DRAW_DATA = 176;
constexpr uint32_t DRAW_VERTEX_COUNT = 128;
constexpr uint32_t DRAW_VERTICES = 136;
constexpr uint32_t DRAW_INDEX_COUNT = 192;
constexpr uint32_t DRAW_INDICES = 200;
constexpr uint32_t MAP_LIGHTING = 1864;
constexpr uint32_t LIGHTING_SURFACES = 664;
constexpr uint32_t LIGHTING_SURFACE_BOXES = 672;
constexpr uint32_t LIGHTING_SURFACE_TABLE = 720;
constexpr uint32_t kFacesPerRoom = 6;

struct WorldGeometry {
  std::vector<GfxWorldVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<GfxWorldSurface> surfaces;
  std::vector<GfxCullBox> boxes;
};

// Face f of a room: the axis it faces along, which side, and its colour (floor, ceiling, walls).
// A ceiling with a skylight is the frame of four rectangles around the opening, one surface.
void AddRoomFace(const Room& room, uint32_t f, const Skylight* sky, WorldGeometry* g) {
  const int axis = f < 2 ? 2 : f < 4 ? 0 : 1;
  const bool high = f & 1;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  float normal[3] = {0, 0, 0};
  normal[axis] = high ? -1.0f : 1.0f;  // into the room
  static const uint8_t kColours[3][3] = {{150, 138, 118}, {214, 214, 208}, {190, 176, 150}};
  const uint8_t* colour = kColours[f < 2 ? f : 2];
  GfxWorldSurface surface = {};
  surface.firstIndex = static_cast<uint32_t>(g->indices.size());
  auto addRectangle = [&](float u0, float v0, float u1, float v1) {
    const uint16_t first = static_cast<uint16_t>(g->vertices.size());
    for (int corner = 0; corner < 4; corner++) {
      GfxWorldVertex vert = {};
      vert.xyz[axis] = high ? room.hi[axis] : room.lo[axis];
      vert.xyz[u] = (corner == 1 || corner == 2) ? u1 : u0;
      vert.xyz[v] = corner >= 2 ? v1 : v0;
      for (int k = 0; k < 3; k++) vert.color[k] = colour[k];
      vert.color[3] = 255;
      vert.texCoord[0] = vert.xyz[u] / 128.0f;
      vert.texCoord[1] = vert.xyz[v] / 128.0f;
      vert.normal = R_PackWorldVertexNormal(normal);
      g->vertices.push_back(vert);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) g->indices.push_back(static_cast<uint16_t>(first + i));
    surface.triCount += 2;
  };
  if (sky && f == 1) {
    // The ceiling's u and v are x and y.
    addRectangle(room.lo[u], room.lo[v], room.hi[u], sky->lo[1]);
    addRectangle(room.lo[u], sky->hi[1], room.hi[u], room.hi[v]);
    addRectangle(room.lo[u], sky->lo[1], sky->lo[0], sky->hi[1]);
    addRectangle(sky->hi[0], sky->lo[1], room.hi[u], sky->hi[1]);
  } else {
    addRectangle(room.lo[u], room.lo[v], room.hi[u], room.hi[v]);
  }
  g->surfaces.push_back(surface);
  GfxCullBox box = {};
  for (int k = 0; k < 3; k++) {
    box.centre[k] = 0.5f * (room.lo[k] + room.hi[k]);
    box.halfSize[k] = 0.5f * (room.hi[k] - room.lo[k]);
  }
  box.centre[axis] = high ? room.hi[axis] : room.lo[axis];
  box.halfSize[axis] = 0.0f;
  g->boxes.push_back(box);
}

constexpr uint32_t LIGHTING_SMODEL_COUNT = 0;
constexpr uint32_t LIGHTING_SMODEL_INDEX_COUNT = 8;
constexpr uint32_t LIGHTING_SMODEL_INDICES = 648;  // u32 static-model numbers, room by room
constexpr uint32_t LIGHTING_SMODEL_BOXES = 656;
constexpr uint32_t LIGHTING_SMODELS = 680;
constexpr uint16_t kSmodelLodScaleOne = 6;  // the level-of-detail scale table's 1.0
constexpr uint16_t kSmodelLightingTexel = 0x40;  // the model has a lighting texel coordinate

// The room a point lies in (on a shared wall: the first), or -1.
int RoomOfPoint(const RoomMap& map, const float* p) {
  for (size_t r = 0; r < map.rooms.size(); r++) {
    bool inside = true;
    for (int a = 0; a < 3; a++) inside &= p[a] >= map.rooms[r].lo[a] && p[a] <= map.rooms[r].hi[a];
    if (inside) return static_cast<int>(r);
  }
  return -1;
}

// The static models: their records (grouped by model, so that the selection's buckets of one
// model fill), culling boxes from the models' bounds, and the index list the rooms' tree leaves
// name, room by room. firstModel/modelCount receive each room's range of that list.
bool BuildStaticModels(ZoneJsonBuilder* builder, const RoomMap& map, uint8_t* header, std::vector<uint32_t>* firstModel,
                       std::vector<uint16_t>* modelCount) {
  const size_t rooms = map.rooms.size();
  firstModel->assign(rooms, 0);
  modelCount->assign(rooms, 0);
  if (map.models.empty()) return true;
  if (map.models.size() > GFX_MAX_STATIC_MODELS) {
    return Fail(builder, 0, "more than " + std::to_string(GFX_MAX_STATIC_MODELS) + " static models");
  }
  std::vector<size_t> order(map.models.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&map](size_t a, size_t b) { return map.models[a].model < map.models[b].model; });
  std::vector<GfxStaticModelInst> insts(order.size());
  std::vector<GfxCullBox> boxes(order.size());
  std::vector<std::vector<uint32_t>> perRoom(rooms);
  for (size_t i = 0; i < order.size(); i++) {
    const PlacedModel& m = map.models[order[i]];
    const auto found = builder->assets.find({ASSET_TYPE_XMODEL, m.model});
    if (found == builder->assets.end()) {
      return Fail(builder, m.line, "model '" + m.model + "' is not built by an earlier line of the manifest");
    }
    const XModel* model = static_cast<const XModel*>(found->second);
    if (model->numLods <= 0 || model->numLods > XMODEL_LOD_COUNT) {
      return Fail(builder, m.line, "model '" + m.model + "' has no levels of detail to draw");
    }
    const int room = RoomOfPoint(map, m.origin);
    if (room < 0) return Fail(builder, m.line, "the model lies in no room");
    GfxStaticModelInst& inst = insts[i];
    inst = {};
    const float yaw = m.yaw * static_cast<float>(M_PI) / 180.0f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float axis[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    memcpy(inst.origin, m.origin, sizeof(inst.origin));
    memcpy(inst.axis, axis, sizeof(inst.axis));
    inst.scale = m.scale;
    // Lit from the light grid through the model-lighting atlas.
    inst.flags = kSmodelLodScaleOne | kSmodelLightingTexel;
    // Rooms have no baked model lighting: a map's sun (light 1) is the light set of every model,
    // which it lights and which casts its shadow.
    inst.lightSet = map.sun.present ? 1 : 0;
    GfxCullBox& box = boxes[i];
    box = {};
    for (int k = 0; k < 3; k++) {
      box.centre[k] = m.origin[k];
      for (int a = 0; a < 3; a++) {
        box.centre[k] += m.scale * axis[a][k] * model->bounds.centre[a];
        box.halfSize[k] += m.scale * std::fabs(axis[a][k]) * model->bounds.halfSize[a];
      }
    }
    perRoom[room].push_back(static_cast<uint32_t>(i));
  }
  std::vector<uint32_t> indices;
  for (size_t r = 0; r < rooms; r++) {
    if (perRoom[r].size() > UINT16_MAX) return Fail(builder, 0, "more than 65535 static models in one room");
    (*firstModel)[r] = static_cast<uint32_t>(indices.size());
    (*modelCount)[r] = static_cast<uint16_t>(perRoom[r].size());
    indices.insert(indices.end(), perRoom[r].begin(), perRoom[r].end());
  }
  GfxStaticModelInst* kept = ZoneJson_Keep(builder, insts);
  for (size_t i = 0; i < insts.size(); i++) {
    builder->references.push_back(
        {reinterpret_cast<uint8_t*>(&kept[i].model), ASSET_TYPE_XMODEL, map.models[order[i]].model, false});
  }
  auto put = [](uint8_t* at, const auto& v) { memcpy(at, &v, sizeof(v)); };
  uint8_t* lighting = header + MAP_LIGHTING;
  put(lighting + LIGHTING_SMODEL_COUNT, static_cast<uint32_t>(insts.size()));
  put(lighting + LIGHTING_SMODEL_INDEX_COUNT, static_cast<uint32_t>(indices.size()));
  put(lighting + LIGHTING_SMODEL_INDICES, ZoneJson_Keep(builder, indices));
  put(lighting + LIGHTING_SMODEL_BOXES, ZoneJson_Keep(builder, boxes));
  put(lighting + LIGHTING_SMODELS, kept);
  return true;
}

// The rooms' faces as the lightmap bake sees them (a ceiling's skylight is its hole), the map's
// lights and sun; each surface's vertices get their chart's coordinates and its lighting word
// the chart's lightmap.
bool BakeLightmaps(ZoneJsonBuilder* builder, const std::string& name, const RoomMap& map, WorldGeometry* g,
                   uint8_t* draw, std::vector<ZoneWriteAsset>* assets) {
  LightmapScene scene;
  for (size_t r = 0; r < map.rooms.size(); r++) {
    const Room& room = map.rooms[r];
    for (uint32_t f = 0; f < kFacesPerRoom; f++) {
      const int axis = f < 2 ? 2 : f < 4 ? 0 : 1;
      const bool high = f & 1;
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      LightmapFace face = {axis, high ? -1.0f : 1.0f, high ? room.hi[axis] : room.lo[axis],
                           {room.lo[u], room.lo[v]}, {room.hi[u], room.hi[v]}, false, {0, 0}, {0, 0}};
      for (const Skylight& k : map.skylights) {
        if (static_cast<size_t>(k.room) != r || f != 1) continue;
        face.hole = true;
        memcpy(face.holeLo, k.lo, sizeof(face.holeLo));
        memcpy(face.holeHi, k.hi, sizeof(face.holeHi));
      }
      scene.faces.push_back(face);
    }
  }
  for (const PointLight& l : map.primaryLights) {
    LightmapLight light = {l.type, {}, {}, l.radius, {}, l.cosOuter, l.cosInner};
    memcpy(light.origin, l.origin, sizeof(light.origin));
    memcpy(light.colour, l.colour, sizeof(light.colour));
    memcpy(light.along, l.along, sizeof(light.along));
    scene.lights.push_back(light);
  }
  if (map.sun.present) {
    const vec3_t angles = {map.sun.pitch, map.sun.yaw, 0.0f};
    Math_AngleVectors(angles, scene.sunTowards, nullptr, nullptr);
    scene.sun = true;
  }
  LightmapBake bake;
  std::string error;
  if (!ZoneLightmap_Bake(scene, &bake, &error)) return Fail(builder, 0, error);
  // Surface s is face s; its vertices are the ones after the previous surface's.
  size_t vertex = 0;
  for (size_t s = 0; s < g->surfaces.size(); s++) {
    const LightmapFace& face = scene.faces[s];
    const LightmapChart& chart = bake.charts[s];
    g->surfaces[s].lighting = uint64_t{chart.atlas} << 8;
    const size_t last = vertex + 2 * size_t{g->surfaces[s].triCount};
    for (; vertex < last; vertex++) {
      GfxWorldVertex& vert = g->vertices[vertex];
      const float uv[2] = {vert.xyz[(face.axis + 1) % 3], vert.xyz[(face.axis + 2) % 3]};
      ZoneLightmap_Coord(bake, face, chart, uv, vert.lightmapCoord);
    }
  }
  return ZoneLightmap_Write(builder, name, bake, draw, assets);
}

// The patches after the rooms' faces and the brush models' surfaces: two triangles each, lit by
// the middle of their room's floor. patchRooms receives each patch's room.
bool AddPatches(ZoneJsonBuilder* builder, const RoomMap& map, WorldGeometry* g, std::vector<int>* patchRooms) {
  for (const Patch& c : map.patches) {
    const float middle[3] = {c.at, 0.5f * (c.lo[0] + c.hi[0]), 0.5f * (c.lo[1] + c.hi[1])};
    const int room = RoomOfPoint(map, middle);
    if (room < 0) return Fail(builder, c.line, "the patch lies in no room");
    patchRooms->push_back(room);
    const GfxWorldSurface& floor = g->surfaces[size_t(room) * kFacesPerRoom];
    float lightmap[2] = {0, 0};
    for (int k = 0; k < 6; k++) {
      const GfxWorldVertex& v = g->vertices[g->indices[floor.firstIndex + k]];
      for (int a = 0; a < 2; a++) lightmap[a] += v.lightmapCoord[a] / 6.0f;
    }
    GfxWorldSurface surface = {};
    surface.firstIndex = static_cast<uint32_t>(g->indices.size());
    surface.triCount = 2;
    surface.tessSize = c.tessSize;
    surface.lighting = floor.lighting;
    const uint16_t first = static_cast<uint16_t>(g->vertices.size());
    for (int corner = 0; corner < 4; corner++) {
      const bool highY = corner == 1 || corner == 2, highZ = corner >= 2;
      GfxWorldVertex vert = {};
      vert.xyz[0] = c.at;
      vert.xyz[1] = highY ? c.hi[0] : c.lo[0];
      vert.xyz[2] = highZ ? c.hi[1] : c.lo[1];
      const float lean[3] = {1.0f, highY ? c.lean : -c.lean, highZ ? c.lean : -c.lean};
      const float length = std::sqrt(lean[0] * lean[0] + lean[1] * lean[1] + lean[2] * lean[2]);
      const float normal[3] = {lean[0] / length, lean[1] / length, lean[2] / length};
      vert.normal = R_PackWorldVertexNormal(normal);
      const uint8_t green[4] = {70, 200, 110, 255};
      memcpy(vert.color, green, sizeof(green));
      vert.texCoord[0] = vert.xyz[1] / 128.0f;
      vert.texCoord[1] = vert.xyz[2] / 128.0f;
      memcpy(vert.lightmapCoord, lightmap, sizeof(lightmap));
      g->vertices.push_back(vert);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) g->indices.push_back(static_cast<uint16_t>(first + i));
    g->surfaces.push_back(surface);
    // The box holds what the lean may bend out of the plane.
    GfxCullBox box = {};
    box.centre[0] = c.at;
    box.halfSize[0] = 0.5f * std::max(c.hi[0] - c.lo[0], c.hi[1] - c.lo[1]) * std::min(c.lean, 1.0f);
    for (int a = 0; a < 2; a++) {
      box.centre[1 + a] = middle[1 + a];
      box.halfSize[1 + a] = 0.5f * (c.hi[a] - c.lo[a]) * (1.0f + std::min(c.lean, 1.0f));
    }
    g->boxes.push_back(box);
  }
  return true;
}

bool BuildWorldSurfaces(ZoneJsonBuilder* builder, const std::string& name, const RoomMap& map, uint8_t* header,
                        std::vector<ZoneWriteAsset>* assets) {
  if (map.material.empty()) {
    if (!map.brushModels.empty()) return Fail(builder, map.brushModels[0].line, "brush models need the rooms' material");
    if (!map.patches.empty()) return Fail(builder, map.patches[0].line, "patches need the rooms' material");
    if (map.models.empty()) return true;
    return Fail(builder, map.models[0].line, "static models need the rooms' material: their trees are the rooms'");
  }
  std::vector<uint32_t> firstModel;
  std::vector<uint16_t> modelCount;
  if (!BuildStaticModels(builder, map, header, &firstModel, &modelCount)) return false;
  WorldGeometry g;
  for (size_t r = 0; r < map.rooms.size(); r++) {
    const Skylight* sky = nullptr;
    for (const Skylight& k : map.skylights) sky = static_cast<size_t>(k.room) == r ? &k : sky;
    for (uint32_t f = 0; f < kFacesPerRoom; f++) AddRoomFace(map.rooms[r], f, sky, &g);
  }
  if (g.vertices.size() > 65536) return Fail(builder, 0, "more than 65536 world vertices: the indices are 16 bits");
  uint8_t* draw = header + MAP_DRAW_DATA;
  if (!BakeLightmaps(builder, name, map, &g, draw, assets)) return false;
  if (!ZoneBrushModels_Build(builder, map.brushModels, {&g.vertices, &g.indices, &g.surfaces, &g.boxes}, header)) {
    return false;
  }
  const size_t firstPatch = g.surfaces.size();
  std::vector<int> patchRooms;
  if (!AddPatches(builder, map, &g, &patchRooms)) return false;
  if (g.vertices.size() > 65536) return Fail(builder, 0, "more than 65536 world vertices: the indices are 16 bits");
  auto put = [](uint8_t* at, const auto& v) { memcpy(at, &v, sizeof(v)); };
  const uint32_t count = static_cast<uint32_t>(g.surfaces.size());
  put(header + MAP_SURFACE_COUNT, count);
  put(draw + DRAW_VERTEX_COUNT, static_cast<uint32_t>(g.vertices.size()));
  put(draw + DRAW_VERTICES, ZoneJson_Keep(builder, g.vertices));
  put(draw + DRAW_INDEX_COUNT, static_cast<uint32_t>(g.indices.size()));
  put(draw + DRAW_INDICES, ZoneJson_Keep(builder, g.indices));
  GfxWorldSurface* surfaces = ZoneJson_Keep(builder, g.surfaces);
  for (uint32_t s = 0; s < count; s++) {
    const std::string& material = s < firstPatch ? map.material : map.patches[s - firstPatch].material;
    builder->references.push_back({reinterpret_cast<uint8_t*>(&surfaces[s].material), ASSET_TYPE_MATERIAL, material, false});
  }
  uint8_t* lighting = header + MAP_LIGHTING;
  put(lighting + LIGHTING_SURFACES, surfaces);
  put(lighting + LIGHTING_SURFACE_BOXES, ZoneJson_Keep(builder, g.boxes));
  put(lighting + LIGHTING_SURFACE_TABLE, builder->blobs.emplace_back(size_t{count} * 16, 0).data());
  // Each room's tree: a leaf over its six surfaces and its patches, in one array of the rooms'
  // trees.
  const size_t rooms = map.rooms.size();
  std::vector<uint32_t> nodeCounts(rooms, 1);
  std::vector<GfxCellStaticNode> nodes(rooms);
  for (size_t r = 0; r < rooms; r++) {
    std::vector<uint16_t> list(kFacesPerRoom);
    for (uint32_t f = 0; f < kFacesPerRoom; f++) list[f] = static_cast<uint16_t>(r * kFacesPerRoom + f);
    for (size_t k = 0; k < patchRooms.size(); k++) {
      if (static_cast<size_t>(patchRooms[k]) == r) list.push_back(static_cast<uint16_t>(firstPatch + k));
    }
    GfxCellStaticNode& node = nodes[r];
    node = {};
    for (int k = 0; k < 3; k++) {
      node.centre[k] = 0.5f * (map.rooms[r].lo[k] + map.rooms[r].hi[k]);
      node.halfSize[k] = 0.5f * (map.rooms[r].hi[k] - map.rooms[r].lo[k]);
    }
    node.surfaceCount = static_cast<uint16_t>(list.size());
    node.surfaces = ZoneJson_Keep(builder, list);
    node.staticModelStart = firstModel[r];
    node.staticModelCount = modelCount[r];
  }
  const GfxCellStaticNode* kept = ZoneJson_Keep(builder, nodes);
  std::vector<const GfxCellStaticNode*> lists(rooms);
  for (size_t r = 0; r < rooms; r++) lists[r] = kept + r;
  put(header + MAP_CELL_NODE_COUNTS, ZoneJson_Keep(builder, nodeCounts));
  put(header + MAP_CELL_NODE_LISTS, ZoneJson_Keep(builder, lists));
  return true;
}

}  // namespace

bool ZoneGfxWorld_AddRoomMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                             std::vector<ZoneWriteAsset>* assets) {
  RoomMap source;
  if (!ParseRoomMap(builder, text, &source)) return false;
  PortalBuild portals;
  if (!BuildPortals(builder, source, &portals)) return false;
  TreeBuild tree;
  tree.cellCount = static_cast<uint32_t>(source.rooms.size());
  std::vector<uint32_t> all(source.rooms.size());
  for (uint32_t i = 0; i < all.size(); i++) all[i] = i;
  if (!tree.Split(source.rooms, all)) {
    builder->error = tree.error;
    return false;
  }

  std::vector<GfxCell> cells(source.rooms.size());
  for (size_t r = 0; r < cells.size(); r++) {
    GfxCell& cell = cells[r];
    const Room& room = source.rooms[r];
    for (int a = 0; a < 3; a++) {
      cell.centre[a] = 0.5f * (room.lo[a] + room.hi[a]);
      cell.halfSize[a] = 0.5f * (room.hi[a] - room.lo[a]);
    }
    std::vector<GfxPortal>& list = portals.portals[r];
    for (size_t p = 0; p < list.size(); p++) {
      list[p].vertices = reinterpret_cast<const float(*)[3]>(ZoneJson_Keep(builder, std::vector<std::array<float, 12>>{portals.windings[r][p]}));
    }
    cell.portalCount = static_cast<uint16_t>(list.size());
    cell.portals = ZoneJson_Keep(builder, list);
  }

  uint8_t* header = builder->blobs.emplace_back(GFX_MAP_HEADER_BYTES, 0).data();
  auto putU32 = [&](uint32_t at, uint32_t v) { memcpy(header + at, &v, sizeof(v)); };
  auto putPointer = [&](uint32_t at, const void* p) { memcpy(header + at, &p, sizeof(p)); };
  if (!source.baseName.empty()) putPointer(8, builder->texts.emplace_back(source.baseName).c_str());
  putU32(96, static_cast<uint32_t>(cells.size()));
  putU32(20, static_cast<uint32_t>(tree.planes.size()));
  putU32(24, static_cast<uint32_t>(tree.tree.size()));
  putPointer(104, ZoneJson_Keep(builder, tree.planes));
  putPointer(112, ZoneJson_Keep(builder, tree.tree));
  putPointer(144, ZoneJson_Keep(builder, cells));
  // The run-time areas the cell count sizes: each cell's entity rows, the cell shadow table and
  // the shadow-receiving set, zero-filled when the map loads.
  const size_t words = (cells.size() + 31) / 32;
  putPointer(120, builder->blobs.emplace_back(cells.size() * 2048, 0).data());
  putPointer(1776, builder->blobs.emplace_back(words * cells.size() * 4, 0).data());
  putPointer(1784, builder->blobs.emplace_back(words * 4, 0).data());
  // The dynamic models' and brushes' cell matrices, per-slot bytes and reference lists (6 and 4
  // bytes an entry), sized to whole words.
  struct DynItemFields {
    uint32_t count, refBytes, words, refCount, refs, cellBits, vis;
  };
  const DynItemFields dynItems[] = {{source.dynModels, 6, 2648, 2656, 1792, 2664, 2680},
                                    {source.dynBrushes, 4, 2652, 2660, 1800, 2672, 2712}};
  for (const DynItemFields& d : dynItems) {
    if (!d.count) continue;
    const uint32_t itemWords = (d.count + 31) / 32;
    putU32(d.words, itemWords);
    putU32(d.refCount, d.count);
    putPointer(d.refs, builder->blobs.emplace_back(size_t{d.count} * d.refBytes, 0).data());
    putPointer(d.cellBits, builder->blobs.emplace_back(size_t{itemWords} * cells.size() * 4, 0).data());
    for (uint32_t slot = 0; slot < 4; slot++) {
      putPointer(d.vis + 8 * slot, builder->blobs.emplace_back(size_t{itemWords} * 32, 0).data());
    }
  }
  if (!BuildWorldSurfaces(builder, name, source, header, assets)) return false;
  if (!BuildLightGrid(builder, source, header)) return false;
  if (!BuildPrimaryLights(builder, name, source, header, assets)) return false;
  if (!BuildSun(builder, source, header)) return false;
  return ZoneJson_AddBuiltAsset(builder, ASSET_TYPE_GFX_MAP, name, header, assets);
}
