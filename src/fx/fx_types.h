#pragma once
// The stored records of effect definitions, impact tables, particle simulation animations and
// lasers, as zones load them in place. Plain bytes are named by their offset. Records lie at
// 4-byte boundaries of zone memory, so they are packed to 4.

#include <cstddef>
#include <cstdint>

struct Material;
struct XModel;
struct LightDef;
struct ParticleSimAnimation;

constexpr int IMPACT_FX_SURFACES = 19;
constexpr int IMPACT_FX_TABLE_COUNT = 53;
constexpr int IMPACT_FX_TABLE2_COUNT = 7;
constexpr int SURFACE_FX_TABLE_COUNT = 6;
constexpr int SURFACE_FX_SURFACES = 53;
constexpr int EFFECT_ELEM_KIND_COUNT = 3;  // the three element counts of an effect
constexpr uint32_t EFFECT_MAX_ELEM_DEFS = 64;

// The element types whose visuals are not materials.
enum EffectElemType : uint8_t {
  EFFECT_ELEM_TYPE_PARTICLE_SIM = 7,
  EFFECT_ELEM_TYPE_MODEL = 11,
  EFFECT_ELEM_TYPE_NO_VISUAL = 12,
  EFFECT_ELEM_TYPE_LIGHT = 13,
  EFFECT_ELEM_TYPE_STRING_14 = 14,
  EFFECT_ELEM_TYPE_MATERIAL_TRIPLES = 15,
  EFFECT_ELEM_TYPE_EFFECT = 16,
  EFFECT_ELEM_TYPE_STRING_17 = 17,
};

#pragma pack(push, 4)

struct EffectDef;

struct EffectMaterialTriple {
  Material* materials[3];
};

// One visual; what it holds follows the element type.
union EffectVisual {
  Material* material;
  XModel* model;
  ParticleSimAnimation* particleSim;
  LightDef* light;
  const char* text;
  const EffectDef* effect;
  uint64_t value;
};

struct EffectElemDef {
  uint32_t flags;
  uint32_t flags2;
  uint32_t spawnWords[2];  // one-shot: burst base and range; looping: interval (ms) and count
  float cullNear;
  float cullFar;
  float fadeRanges[4];
  uint32_t visTestParam;
  uint32_t delayBase;
  uint32_t delayRange;
  uint32_t lifeBase;
  uint32_t lifeRange;
  float initialRotation[2];      // base, range (radians)
  float initialAngles[3][2];      // pitch, yaw, roll: base, range (radians)
  float angularVelocity[3][2];    // base, range (radians per ms)
  float lightingScale;
  uint8_t colourTint;             // 0-255
  uint8_t bytes121[3];
  float spawnOrigin[3][2];        // x, y, z: base, range
  float spawnRadius[2];           // base, range
  float spawnHeight[2];           // base, range
  float gravity[2];     // base, range
  float elasticity[2];  // base, range
  uint8_t type;
  uint8_t lightingMode;  // 0 modulate, 1-2 the stored light, 3 sampled here, 4 per corner
  uint8_t visualCount;
  uint8_t count192;  // plus one records of 96 bytes
  uint8_t count200;  // plus one records of 112 bytes
  uint8_t collideExtraContents;
  // Atlas: flags (bits 0-1 start mode, 2 over life, 3 stop, 4 blend vectors, 5 shader steps),
  // start frame, frames per second, loop count, log2 of the columns and of the rows.
  uint8_t atlasFlags;
  uint8_t atlasStart;
  uint8_t atlasFps;
  uint8_t atlasLoops;
  uint8_t atlasColsLog2;
  uint8_t atlasRowsLog2;
  uint8_t* data192;
  uint8_t* data200;
  union {
    EffectVisual visual;      // fewer than two visuals
    EffectVisual* visuals;    // two or more
    EffectMaterialTriple* triples;  // type 15: visualCount records
  };
  float collisionBox[2][3];  // centre offset, half extents
  const EffectDef* effects[3];  // named in the stream, found by name
  int32_t drawOrder;
  uint32_t seedOffset;
  uint16_t atlasFrameCount;
  uint8_t sortPriority;
  uint8_t bytes275;
  float shadowOpacityScale;
  uint8_t* extra;  // by type: a record of 56, 112, 52, 16 or 48 bytes, or one byte
  float emitSpacing[4];  // base, random share, extra, jitter
  float trailWrap;       // trail lighting: the wrap term
  float trailViewAngle;  // and the view-angle threshold (negative: none)
  uint8_t bytes312[8];
};

struct EffectDef {
  const char* name;
  uint32_t flags;
  uint32_t loopingLife;  // ms; non-zero: the effect loops until stopped
  uint8_t bytes16[4];
  uint32_t elemCounts[EFFECT_ELEM_KIND_COUNT];
  float occlusionRadius;
  int32_t occlusionFadeIn;  // ms
  int32_t occlusionFadeOut;
  float occlusionSizeBase;
  float occlusionSizeSlope;
  float vectorFieldRadius;
  EffectElemDef* elems;  // the sum of the three counts
};

struct ImpactFxEntry {
  const EffectDef* effects[IMPACT_FX_TABLE_COUNT];
  const EffectDef* effects424[IMPACT_FX_TABLE2_COUNT];
};

struct ImpactFx {
  const char* name;
  ImpactFxEntry* table;  // IMPACT_FX_SURFACES entries
};

// Six tables of one effect per surface type.
struct SurfaceFxTable {
  const EffectDef* effects[SURFACE_FX_TABLE_COUNT][SURFACE_FX_SURFACES];
};

struct SurfaceFx {
  const char* name;
  SurfaceFxTable* table;
};

// A baked particle simulation: per frame a run of quantised particles (16 u16 each).
struct ParticleSimAnimFrame {
  uint32_t firstParticle;
  uint32_t particleCount;
};
struct ParticleSimAnimation {
  const char* name;
  Material* material;
  float frameRate;  // frames per second
  float duration;   // seconds
  uint32_t count80;  // frames
  float positionMin[3];
  float positionRange[3];
  float widthRange;
  float heightRange;
  uint32_t count88;  // palette colours
  uint32_t count72;  // particles
  uint8_t resamplePerParticle;
  uint8_t sortBackToFront;
  uint8_t bytes70[2];
  uint8_t* data72;  // count72 x 32 bytes, aligned 32
  uint8_t* data80;  // count80 frames of 8 bytes
  uint8_t* data88;  // count88 colours of 16 bytes
};

struct LaserDef {
  const char* name;
  Material* beamMaterial;
  Material* light;  // the line light's material
  const EffectDef* endEffect;
  LaserDef* friendlyLaser;
  uint32_t tagName;  // script string of the preferred origin tag, 0 none
  float beamColor[3];
  float beamColorScale[3];
  float lightColor[3];
  float lightColorScale[3];
  float range;
  float beamWidth;
  float endOffset;
  float widthGrowth;  // end width grows by widthGrowth * 0.01 per unit from the viewer
  float beamParam;
  float lightRadiusScale;
  float lightStartOffset;
  float lightEndOffset;
  float lightEndExtension;
  uint8_t hideForPlayers;
  uint16_t beamFlags;
  uint8_t hasLight;
  uint8_t useRangeOverride;
  uint8_t pad134[18];
};

// A flare element definition's record: its screen placement, size and fade curves.
struct FxFlareDef {
  float positionScale;
  int32_t angleMultiplier;
  uint32_t flags;  // 1 height by screen distance, 2 fade by the view angle, 4 screen curves, 8 facing curves
  float distanceStart, distanceRange;
  float scaleBase, scaleSlope;
  float rotationBase, rotationPerDistance;
  float widthBase, widthPerDistance;
  float heightBase, heightPerDistance;
  float facing[3];
  int32_t curveCounts[4];  // screen x, screen y, facing alpha, facing size
  const float* curves[4];  // each count + 1 values
};
static_assert(sizeof(FxFlareDef) == 112 && offsetof(FxFlareDef, curves) == 80);

// One vertex of a trail's cross-section template.
struct FxTrailVertex {
  float position[2];
  float normal[2];
  float uOffset;
  float v;
  float lightNormal[2];
};
static_assert(sizeof(FxTrailVertex) == 32);

// A trail element definition's record: the texture's run and ends, the spawn rates, and the
// cross-section template drawn at every point.
struct FxTrailDef {
  int32_t scrollTime;
  int32_t repeatDistance;
  float endValues[2];
  float perDistance;  // points per unit travelled
  float perRadian;    // per radian turned
  float perMsec;      // per msec
  int32_t vertCount;
  uint8_t* verts;  // vertCount records of 32 bytes
  int32_t indCount;
  uint32_t pad44;
  uint16_t* inds;
};

#pragma pack(pop)

// The stored layouts, which the zone loader's record tables take their sizes and offsets from.
static_assert(sizeof(FxTrailDef) == 56 && offsetof(FxTrailDef, vertCount) == 28 && offsetof(FxTrailDef, verts) == 32 &&
              offsetof(FxTrailDef, indCount) == 40 && offsetof(FxTrailDef, inds) == 48);
static_assert(sizeof(EffectMaterialTriple) == 24 && sizeof(EffectVisual) == 8);
static_assert(sizeof(EffectElemDef) == 320 && offsetof(EffectElemDef, type) == 180 &&
              offsetof(EffectElemDef, visualCount) == 182 && offsetof(EffectElemDef, count192) == 183 &&
              offsetof(EffectElemDef, count200) == 184 && offsetof(EffectElemDef, data192) == 192 &&
              offsetof(EffectElemDef, data200) == 200 && offsetof(EffectElemDef, visual) == 208 &&
              offsetof(EffectElemDef, effects) == 240 && offsetof(EffectElemDef, extra) == 280 &&
              offsetof(EffectElemDef, lifeRange) == 56 && offsetof(EffectElemDef, initialRotation) == 60 &&
              offsetof(EffectElemDef, lightingScale) == 116 && offsetof(EffectElemDef, colourTint) == 120 &&
              offsetof(EffectElemDef, spawnOrigin) == 124 && offsetof(EffectElemDef, spawnHeight) == 156 && offsetof(EffectElemDef, seedOffset) == 268 &&
              offsetof(EffectElemDef, atlasFlags) == 186 && offsetof(EffectElemDef, atlasFrameCount) == 272 &&
              offsetof(EffectElemDef, shadowOpacityScale) == 276 && offsetof(EffectElemDef, trailWrap) == 304);
static_assert(sizeof(EffectDef) == 64 && offsetof(EffectDef, name) == 0 && offsetof(EffectDef, elemCounts) == 20 &&
              offsetof(EffectDef, flags) == 8 && offsetof(EffectDef, vectorFieldRadius) == 52 &&
              offsetof(EffectDef, occlusionFadeIn) == 36 && offsetof(EffectDef, occlusionSizeSlope) == 48 &&
              offsetof(EffectDef, elems) == 56);
static_assert(sizeof(ImpactFxEntry) == 480 && offsetof(ImpactFxEntry, effects) == 0 &&
              offsetof(ImpactFxEntry, effects424) == 424);
static_assert(sizeof(ImpactFx) == 16 && offsetof(ImpactFx, name) == 0 && offsetof(ImpactFx, table) == 8);
static_assert(sizeof(SurfaceFxTable) == 2544 && sizeof(SurfaceFx) == 16 && offsetof(SurfaceFx, table) == 8);
static_assert(offsetof(ParticleSimAnimation, frameRate) == 16 && offsetof(ParticleSimAnimation, positionMin) == 28 &&
              offsetof(ParticleSimAnimation, widthRange) == 52 && offsetof(ParticleSimAnimation, resamplePerParticle) == 68 &&
              sizeof(ParticleSimAnimFrame) == 8);
static_assert(sizeof(ParticleSimAnimation) == 96 && offsetof(ParticleSimAnimation, name) == 0 &&
              offsetof(ParticleSimAnimation, material) == 8 && offsetof(ParticleSimAnimation, count80) == 24 &&
              offsetof(ParticleSimAnimation, count88) == 60 && offsetof(ParticleSimAnimation, count72) == 64 &&
              offsetof(ParticleSimAnimation, data72) == 72 && offsetof(ParticleSimAnimation, data80) == 80 &&
              offsetof(ParticleSimAnimation, data88) == 88);
static_assert(sizeof(LaserDef) == 152 && offsetof(LaserDef, name) == 0 && offsetof(LaserDef, beamMaterial) == 8 &&
              offsetof(LaserDef, light) == 16 && offsetof(LaserDef, endEffect) == 24 &&
              offsetof(LaserDef, friendlyLaser) == 32 && offsetof(LaserDef, tagName) == 40 &&
              offsetof(LaserDef, beamColor) == 44 && offsetof(LaserDef, range) == 92 &&
              offsetof(LaserDef, lightEndExtension) == 124 && offsetof(LaserDef, hideForPlayers) == 128 &&
              offsetof(LaserDef, beamFlags) == 130 && offsetof(LaserDef, hasLight) == 132 &&
              offsetof(LaserDef, useRangeOverride) == 133);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(EffectMaterialTriple, materials) == 0);
