#pragma once
// What the glass's own files share: the settings, the random cursor, raw vertex words, the
// fracture workspace and the piece builder.

#include <cstdint>

#include "cgame/glass/cg_glass.h"

// Settings by name hash; each read falls back to its default while the settings are not
// registered (tools and tests).
constexpr uint32_t GLASS_DVAR_SHARD_HITS = 0x56d346d1;
constexpr uint32_t GLASS_DVAR_LAUNCH_SPEED = 0x331ebba3;
constexpr uint32_t GLASS_DVAR_LAUNCH_SPIN = 0xfac92f74;
constexpr uint32_t GLASS_DVAR_HOLD_RATIO = 0x38649a27;
constexpr uint32_t GLASS_DVAR_HOLD_TIME = 0x02c90643;
constexpr uint32_t GLASS_DVAR_GRAVITY = 0x756f2d40;
constexpr uint32_t GLASS_DVAR_LANDING_EFFECT_RATE = 0xa36fb19d;
constexpr uint32_t GLASS_DVAR_HINGE_PARAM = 0x3092774e;
constexpr uint32_t GLASS_DVAR_PIECE_BUDGET = 0xe1de5466;
constexpr uint32_t GLASS_DVAR_SHATTER_EFFECTS = 0x88026183;
constexpr uint32_t GLASS_DVAR_FREE_AREA = 0xdc2c690c;
constexpr uint32_t GLASS_DVAR_HELD_AREA = 0x129cc201;
constexpr uint32_t GLASS_DVAR_HANGING_RATIO = 0xa6af4bf2;
constexpr uint32_t GLASS_DVAR_COLLISION_PERIOD = 0xf688cb77;
constexpr uint32_t GLASS_DVAR_PHYSICS_CHANCE = 0xb83ec770;
constexpr uint32_t GLASS_DVAR_PHYSICS_RANGE = 0xf8d822a4;
constexpr uint32_t GLASS_DVAR_CRACKED_TEX_SCALE = 0x3b3a0f3d;
constexpr uint32_t GLASS_DVAR_SECONDARY_RADIUS = 0xb5277d76;

// Component i of a float or two-float setting, the value of an int or bool one.
float Glass_DvarFloat(uint32_t hash, int component = 0);
int32_t Glass_DvarInt(uint32_t hash);

// The glass's own cursor over the effects' random table.
float Glass_Random();
// The low 16 bits of the next draw's bit pattern.
uint32_t Glass_Random16();
// The game never resets the cursor; a test does, to draw the same numbers whatever ran before.
void Glass_SetRandomCursorForTest(uint32_t cursor);

inline int16_t Glass_RawX(uint32_t word) { return static_cast<int16_t>(word & 0xffff); }
inline int16_t Glass_RawY(uint32_t word) { return static_cast<int16_t>(word >> 16); }
inline uint32_t Glass_RawWord(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xffff) | (static_cast<uint32_t>(y) << 16);
}
inline uint32_t Glass_Bit(uint32_t slot) { return 0x80000000u >> (slot & 31); }

void Glass_PoseAxis(const GlassPose* pose, float (*axis)[3]);
// floor(v * 32 + 0.5): a plane coordinate in world units to raw units.
int32_t Glass_ToRaw(float v);
// The world point of a raw (x, y) of a pose.
void Glass_RawToWorld(const GlassPose* pose, const float (*axis)[3], int32_t x, int32_t y, float* out);
// A world point projected into a pose's frame, rounded to raw units.
void Glass_WorldToRaw(const GlassPose* pose, const float (*axis)[3], const float* point, int32_t* x, int32_t* y);
// The pane, or null when the map has none of that number.
const GlassPaneDef* Glass_Pane(uint32_t pane);
// Live slots in mask order; fills at most GLASS_MAX_SHAPES and returns the count.
uint32_t Glass_CollectLive(const GlassSystem* system, uint16_t* slots);
void Glass_PlayEffect(const EffectDef* effect, const float* point, const float* direction);
void Glass_PlayHitEffect(const EffectDef* effect, const float* point, const float* direction);

// ---- fracture workspace ----

constexpr int GLASS_MAX_POINTS = 255;
constexpr int GLASS_MAX_HALF_EDGES = 512;
constexpr int GLASS_MAX_REGIONS = 32;
constexpr int GLASS_MAX_CRACKS = 32;
constexpr int GLASS_MAX_LOOPS = 16;
constexpr int GLASS_MAX_CRACK_LINES = 64;
constexpr int GLASS_MAX_OUTLINE = 32;
constexpr int GLASS_MAX_VERTICES = 128;
constexpr int GLASS_MAX_PIECE_WORDS = 231;
constexpr int GLASS_DRIVER_SLOTS = 32;

struct GlassHalfEdge {
  uint8_t from;
  uint8_t to;
  uint8_t region;
  uint8_t free;  // 0: the edge lies in the frame
  float length;
  float dir[2];
  GlassHalfEdge* twin;
  GlassHalfEdge* next;
};

struct GlassRegion {
  GlassHalfEdge* first;
  float mins[2];
  float maxs[2];
};

struct GlassCrack {
  GlassHalfEdge* edge;  // the half-edge at whose end it starts, or null
  uint8_t start;
  float jittered[2];
  float step;
  float dir[2];
  float bendLimit;
};

struct GlassPoint {
  uint32_t raw;
  float xy[2];
};

struct GlassFractureWork {
  GlassPoint points[GLASS_MAX_POINTS];
  uint32_t pointCount;
  GlassHalfEdge edges[GLASS_MAX_HALF_EDGES];
  uint32_t edgeCount;  // taken from the end of the pool
  GlassHalfEdge* freeEdges;
  GlassRegion regions[GLASS_MAX_REGIONS];
  uint32_t regionCount;
  GlassCrack cracks[GLASS_MAX_CRACKS];
  uint32_t crackCount;
  // context
  GlassSystem* system;
  uint32_t slot;
  GlassPose pose;
  GlassShape shape;
  const GlassDef* def;
  float radius;
  float impactPoint[3];
  float direction[3];
  float viewOrigin[3];
  float axis[3][3];
  float side;
  // driver
  float t1;
  float t2;
  uint16_t stack[GLASS_DRIVER_SLOTS];
  uint32_t stackCount;
  uint16_t hanging[GLASS_DRIVER_SLOTS];
  uint32_t hangingCount;
  float hangingArea;
  float secondary[GLASS_DRIVER_SLOTS][3];
  uint8_t secondaryValid[GLASS_DRIVER_SLOTS];
  int32_t impactRaw[2];
  float sourceRadius;
  bool queueing;  // new pieces go to the shatter driver's lists
};

// Builds one piece from the workspace's loops (the region's own loop first); false when any
// limit drops it. A created piece is handed to Glass_SettlePiece.
bool Glass_BuildPiece(GlassFractureWork* work, GlassHalfEdge* const* loops, uint32_t loopCount);
// The filled builder as a new shape of the pool, settled and queued; false without a slot or
// vertex words.
struct GlassPieceBuilder;
bool Glass_CreatePiece(GlassFractureWork* work, const GlassPieceBuilder* builder);
// Fractures a slot at a raw point of its frame; false when no crack could start (the shape is
// left whole).
bool Glass_FractureShape(GlassFractureWork* work, GlassSystem* system, uint32_t slot, const float (*axis)[3],
                         uint32_t point, const float* direction);
// What happens to a piece right after its creation: its hold, launch and queueing.
void Glass_SettlePiece(GlassFractureWork* work, uint32_t piece);
void Glass_QueuePiece(GlassFractureWork* work, uint32_t piece);
void Glass_LaunchPiece(GlassFractureWork* work, uint32_t piece, uint32_t source);
bool Glass_CreateBodyShape(GlassSystem* system, uint32_t slot);

// A shape's sections as read from its vertex words; a section that runs past the shape's words
// or names a vertex not numbered yet ends the reading there (the view keeps what came before).
struct GlassLoopView {
  const uint32_t* words;
  uint32_t count;
  uint8_t anchor;  // 255: a closed loop of its own
  uint8_t firstVertex;
};
struct GlassCrackView {
  const uint32_t* words;
  uint32_t count;
  uint8_t start;
  uint8_t end;
  uint8_t firstVertex;
};
struct GlassShapeView {
  const uint32_t* outline;
  uint32_t outlineCount;
  GlassLoopView loops[256];
  uint32_t loopCount;
  GlassCrackView cracks[256];
  uint32_t crackCount;
  const uint8_t* fans;
  uint32_t fanBytes;
  uint32_t vertexCount;  // numbered vertices: outline, loops, crack lines
  uint32_t vertices[768];
};
void Glass_ReadShape(const GlassSystem* system, uint32_t slot, GlassShapeView* view);
bool Glass_PointInView(const GlassShapeView* view, int32_t x, int32_t y);
