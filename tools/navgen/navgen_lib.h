#pragma once
// The path graph compiler: nodes dropped onto a map's brushes from a placement text, linked
// where a standing box walks (up 18) or jumps (up 39) from one to the other unhindered, with the
// eye-height visibility of every pair, a tree of the nodes for nearest-node queries and one zone
// node per zone; written as the "aipaths" record source zonetool lays out, and as the "node_"
// entries the map's entity text must list.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Node types of the path data.
constexpr uint16_t NAV_NODE_PATH = 1;
constexpr uint16_t NAV_NODE_BEGIN = 19;
constexpr uint16_t NAV_NODE_END = 20;

// The placement text: "grid <x0> <y0> <x1> <y1> <step> <z>" drops a node from height z at every
// step of the rectangle where a standing box fits; "node <x> <y> <z>" drops one from z (refused
// in solid or with no floor); "zone <x0> <y0> <x1> <y1>" makes a zone of the nodes inside (the
// first zone that holds a node takes it); "link <radius>" is the longest link looked for;
// "sightline <model> <x> <y> <z>" names a sight-line entity (a script brush model with spawnflag
// 2) by its brush model and origin, in the order of the map's entity text: the i-th takes bit i;
// "traverse <animscript> <x0> <y0> <z0> <x1> <y1> <z1>" drops a traversal's begin node from the
// first point and its end node from the second: the begin targets the end, the animation names
// the way across (a jump up, a ladder ...), and the two link to other nodes only by walking.
struct NavPlacement {
  struct Grid {
    float x0, y0, x1, y1, step, z;
  };
  struct Point {
    float x, y, z;
    int line;
  };
  struct Zone {
    float x0, y0, x1, y1;
  };
  std::vector<Grid> grids;
  std::vector<Point> points;
  struct SightLine {
    uint32_t model;
    float origin[3];
    int line;
  };
  std::vector<Zone> zones;
  std::vector<SightLine> sightLines;
  struct Traverse {
    std::string animscript;
    float from[3], to[3];
    int line;
  };
  std::vector<Traverse> traverses;
  float linkRadius = 140.0f;
};

struct NavLink {
  uint16_t to;
  float dist;
};

struct NavNode {
  float origin[3];
  uint8_t zone;  // 255 outside every zone
  bool isZone;
  std::vector<NavLink> links;
  // A traversal's nodes: the begin's type, target and animation, the end's type and name.
  uint16_t type = NAV_NODE_PATH;
  std::string targetname, target, animscript;
};

struct NavGraph {
  std::vector<NavNode> nodes;  // the placed nodes, then one zone node per zone
  uint32_t zoneCount = 0;
  std::vector<uint8_t> visBits;  // pair (hi, lo), hi > lo: bit hi * (hi - 1) / 2 + lo
  // Per node 33 bytes (four team groups of 8 yaw sectors, then the summary byte), then two bit
  // layers of one bit per node (layer 0 the sky bit, layer 1 unused).
  std::vector<uint8_t> exposure;
  // Per node an i16 row number (-1 none), then rows of (node count >> 3) + 1 bytes.
  std::vector<uint8_t> visRows;
  // The patches that switch the sight lines: the tables above hold every sight line absent; one
  // record over the lines that block a sight between nodes holds the changed bytes of the three
  // tables for each of their states (see ai/path/path_sightlines.h).
  std::vector<uint8_t> sightLinePatches;
};

constexpr float NAV_STEP_HEIGHT = 18.0f;
constexpr float NAV_JUMP_HEIGHT = 39.0f;
constexpr float NAV_EYE_HEIGHT = 60.0f;
constexpr uint32_t NAV_MAX_NODES = 8192;
constexpr uint32_t NAV_MAX_ZONES = 255;
constexpr int NAV_LEAF_NODES = 8;
constexpr uint32_t NAV_EXPOSURE_STRIDE = 33;
// Above this no brush may stand for a node to be open to the sky.
constexpr float NAV_SKY_HEIGHT = 8192.0f;
// The states of the blocking sight lines are 2^n variants of one record.
constexpr uint32_t NAV_MAX_BLOCKING_SIGHT_LINES = 8;
constexpr uint32_t NAV_MAX_SIGHT_LINES = 32;

// A .map brush list read and built by zonetool's collision-map reader, made the engine's
// current collision map: the brushes of the world (model 0) are what the nodes stand on and the
// links are traced against. False with *error naming the line, or the map with no world brush.
bool Navgen_LoadMap(const std::string& text, std::string* error);
bool Navgen_ParsePlacement(const std::string& text, NavPlacement* placement, std::string* error);

// The fraction of start -> end a box (mins, maxs about the point) moves through the loaded
// map's world before it meets a brush, by the engine's trace; 0 with *startSolid set when it
// begins inside one.
float Navgen_TraceBox(const float* start, const float* end, const float* mins, const float* maxs, bool* startSolid);

// The graph of the placement on the loaded map.
bool Navgen_Build(const NavPlacement& placement, NavGraph* graph, std::string* error);
bool Navgen_Visible(const NavGraph& graph, uint32_t a, uint32_t b);

// The record source of the map's "aipaths" asset, and the entity text of its "node_" entries.
std::string Navgen_WriteJson(const NavGraph& graph);
std::string Navgen_WriteEntities(const NavGraph& graph);
