#pragma once
// The stored records of animations, skeleton scripts and animation classes, as zones load them
// in place. The animation's streams are read front to back by the sampling code; their element
// sizes are the ones the loader reads them with. Records lie at 4-byte boundaries of zone
// memory, so they are packed to 4.

#include <cstddef>
#include <cstdint>

struct EffectDef;
struct Scriptable;

// Below this frame count key indices are bytes, otherwise u16.
constexpr uint32_t XANIM_SMALL_FRAME_LIMIT = 256;

#pragma pack(push, 4)

// Sorted by time.
struct XAnimNotetrack {
  uint32_t name;  // script string
  float time;     // fraction of the animation
};

constexpr uint8_t XANIM_FLAG_LOOPED = 0x01;
constexpr uint8_t XANIM_FLAG_DELTA_2D = 0x02;  // the root motion turns about z only
constexpr uint8_t XANIM_FLAG_DELTA_3D = 0x04;

// Every track begins with this head; a track with no keys is followed at once by its constant
// (12, 4 or 8 bytes), a keyed one by its frames record, then its key index table (keyCount + 1
// frame numbers, bytes below XANIM_SMALL_FRAME_LIMIT frames, u16 otherwise).
struct XAnimTrackHead {
  uint16_t keyCount;
  uint8_t smallTranslation;  // translation tracks: 3 bytes per key instead of 6
  uint8_t bytes3[5];
};

// A key's value is min + size x key, per component.
struct XAnimTransFrames {
  float min[3];
  float size[3];
  uint8_t* keys;  // (keyCount + 1) x 3 u16, or x 3 bytes with smallTranslation
};

struct XAnimRotFrames {
  uint8_t* keys;  // (keyCount + 1) x 4 bytes (two components) or 8 (four)
};

// A root-motion translation track as stored: the head, then the constant or the frames
// record, then (keyed) the frame table inline.
struct XAnimDeltaTrans {
  XAnimTrackHead head;
  union {
    float constant[3];
    XAnimTransFrames frames;
  } u;
};

// A root-motion rotation track (two or four components a key) as stored.
struct XAnimDeltaQuat {
  XAnimTrackHead head;
  union {
    int16_t constant[4];
    XAnimRotFrames frames;
  } u;
};

// The root motion.
struct XAnimMotionTracks {
  XAnimTrackHead* translation;
  XAnimTrackHead* rotation2;
  XAnimTrackHead* rotation4;
};

struct XAnim {
  const char* name;
  uint16_t indices8Count;
  uint16_t indices16Count;
  uint16_t rangesCount;
  uint16_t numFrames;  // the index of the last frame
  uint8_t flags;
  // Tracks by kind, in stream order.
  uint8_t noRotCount;
  uint8_t rot2DCount;
  uint8_t rotCount;
  uint8_t rot2DConstCount;
  uint8_t rotConstCount;
  uint8_t transU8Count;
  uint8_t transU16Count;
  uint8_t transConstCount;
  uint8_t transZeroCount;
  uint8_t numBones;
  uint8_t ikFlags;  // bit 0: the animation asks for the left-hand chain
  uint8_t byte28;
  uint8_t notetrackCount;
  uint8_t bytes30[2];
  uint32_t keys8Count;
  uint32_t keys16Count;
  uint32_t data104Count;
  uint32_t frameTablesCount;
  float framerate;  // frames per second
  float frequency;  // cycles per second: the reciprocal of the length
  uint32_t* boneNames;  // script strings
  uint8_t* indices8;
  uint16_t* indices16;
  float* ranges;
  uint16_t* keys16;
  uint8_t* keys8;
  uint8_t* data104;      // data104Count x 4 bytes
  void* bigFrameTables;  // the whole frame tables of large tracks (u16); bytes below XANIM_SMALL_FRAME_LIMIT frames, not read
  XAnimNotetrack* notetracks;
  XAnimMotionTracks* motion;
  const char* name136;
  uint8_t bytes144[2];
  uint16_t numBlendShapeCurves;
  uint8_t bytes148[4];
  uint32_t* curveNames;  // script strings
  uint8_t* curveScales;  // numBlendShapeCurves x 3
  uint16_t* curveKeyCounts;
  uint16_t* curveFrames;  // the sum of the key counts
  uint16_t* curveKeys;    // that sum + 2 x numBlendShapeCurves
  uint8_t* curveData192;  // (numFrames + 1) x numBlendShapeCurves x 4 bytes
  uint64_t value200;
  uint8_t* data208;  // 8 bytes
};

struct SkeletonScriptData {
  uint8_t counts[4];
  uint8_t bytes4[4];
  uint8_t* bytes;         // counts[0] bytes
  uint8_t* data16;        // counts[1] x 4 bytes
  uint8_t* data24;        // counts[2] x 4 bytes
  uint32_t* scriptStrings;  // counts[3]
};

struct SkeletonScript {
  const char* name;
  SkeletonScriptData data;
  int32_t count56;
  uint8_t bytes52[4];
  uint8_t* data56;  // count56 x 4 bytes
};

// An aim set: the root, then directions 1, 2, 3, 4, 6, 7, 8, 9 (and one unused name); their
// tree handles in the same order.
struct AnimClassEntry {
  uint32_t names[10];
  uint8_t handles[72];  // 9 x 8 bytes, aligned 4
};

struct AnimClassState {
  uint32_t name;
  uint32_t notify;
  float blendTime;  // seconds
  uint8_t flags;    // ANIM_CLASS_STATE_RESTART
  uint8_t animCount;
  uint8_t bytes14[2];
  AnimClassEntry* aimSet;
  uint32_t* anims;   // animCount x (alias, animation name) script strings
  uint8_t* handles;  // animCount x 8 bytes, aligned 4, of memory that is not in the zone
};

// The state machine.
struct AnimClassGroup {
  uint32_t name;
  uint16_t stateCount;
  uint16_t aimSetCount;
  AnimClassState* states;
  AnimClassEntry* aimSets;
};

struct AnimClass {
  const char* name;
  AnimClassGroup* group;
  int32_t controllerType;  // ANIM_CLASS_CONTROLLERS_*
  uint32_t treeName;       // script string; 0: "multiplayer"
  Scriptable* scriptable;
  // Sounds of notetracks: the notetrack, the surface it needs (0: any) and the alias, soundCount each.
  uint16_t soundCount;
  // Effects of notetracks: the notetrack, the effect and its tag (0: the entity's place), effectCount each.
  uint16_t effectCount;
  uint8_t bytes36[4];
  uint32_t* soundNotetracks;
  uint32_t* soundSurfaces;
  uint32_t* soundAliases;
  uint32_t* effectNotetracks;
  EffectDef** effects;
  uint32_t* effectTags;
};

#pragma pack(pop)

static_assert(sizeof(XAnimNotetrack) == 8);
static_assert(sizeof(XAnimTrackHead) == 8 && offsetof(XAnimTrackHead, smallTranslation) == 2);
static_assert(sizeof(XAnimTransFrames) == 32 && offsetof(XAnimTransFrames, keys) == 24);
static_assert(sizeof(XAnimRotFrames) == 8);
static_assert(sizeof(XAnimMotionTracks) == 24);
static_assert(offsetof(XAnimDeltaTrans, u) == 8 && offsetof(XAnimDeltaQuat, u) == 8 && sizeof(XAnimDeltaTrans) == 40 &&
              sizeof(XAnimDeltaQuat) == 16);
static_assert(sizeof(XAnim) == 216);
static_assert(offsetof(XAnim, numFrames) == 14 && offsetof(XAnim, flags) == 16 && offsetof(XAnim, transZeroCount) == 25 &&
              offsetof(XAnim, numBones) == 26 && offsetof(XAnim, framerate) == 48 && offsetof(XAnim, frequency) == 52 &&
              offsetof(XAnim, notetrackCount) == 29 && offsetof(XAnim, keys8Count) == 32 &&
              offsetof(XAnim, frameTablesCount) == 44);
static_assert(offsetof(XAnim, boneNames) == 56 && offsetof(XAnim, indices8) == 64 && offsetof(XAnim, bigFrameTables) == 112 &&
              offsetof(XAnim, notetracks) == 120 && offsetof(XAnim, motion) == 128 && offsetof(XAnim, name136) == 136 &&
              offsetof(XAnim, numBlendShapeCurves) == 146 && offsetof(XAnim, curveNames) == 152 &&
              offsetof(XAnim, curveData192) == 192 && offsetof(XAnim, value200) == 200 && offsetof(XAnim, data208) == 208);
static_assert(sizeof(SkeletonScriptData) == 40 && offsetof(SkeletonScriptData, scriptStrings) == 32);
static_assert(sizeof(SkeletonScript) == 64 && offsetof(SkeletonScript, count56) == 48 && offsetof(SkeletonScript, data56) == 56);
static_assert(sizeof(AnimClassEntry) == 112 && offsetof(AnimClassEntry, names) == 0);
static_assert(sizeof(AnimClassState) == 40 && offsetof(AnimClassState, name) == 0 &&
              offsetof(AnimClassState, animCount) == 13 && offsetof(AnimClassState, blendTime) == 8 &&
              offsetof(AnimClassState, aimSet) == 16 && offsetof(AnimClassState, anims) == 24 &&
              offsetof(AnimClassState, handles) == 32);
static_assert(sizeof(AnimClassGroup) == 24 && offsetof(AnimClassGroup, name) == 0 &&
              offsetof(AnimClassGroup, stateCount) == 4 && offsetof(AnimClassGroup, aimSetCount) == 6 &&
              offsetof(AnimClassGroup, states) == 8 && offsetof(AnimClassGroup, aimSets) == 16);
static_assert(sizeof(AnimClass) == 88 && offsetof(AnimClass, name) == 0 && offsetof(AnimClass, group) == 8 &&
              offsetof(AnimClass, effectCount) == 34 && offsetof(AnimClass, effectNotetracks) == 64 &&
              offsetof(AnimClass, treeName) == 20 && offsetof(AnimClass, controllerType) == 16 &&
              offsetof(AnimClass, scriptable) == 24 && offsetof(AnimClass, soundCount) == 32 &&
              offsetof(AnimClass, soundNotetracks) == 40 && offsetof(AnimClass, soundSurfaces) == 48 &&
              offsetof(AnimClass, soundAliases) == 56 && offsetof(AnimClass, effects) == 72 &&
              offsetof(AnimClass, effectTags) == 80);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(XAnim, name) == 0 && offsetof(XAnim, indices8Count) == 8 &&
              offsetof(XAnim, indices16Count) == 10 && offsetof(XAnim, rangesCount) == 12 &&
              offsetof(XAnim, keys16Count) == 36 && offsetof(XAnim, data104Count) == 40 &&
              offsetof(XAnim, indices16) == 72 && offsetof(XAnim, ranges) == 80 && offsetof(XAnim, keys16) == 88 &&
              offsetof(XAnim, keys8) == 96 && offsetof(XAnim, data104) == 104 && offsetof(XAnim, curveScales) == 160 &&
              offsetof(XAnim, curveKeyCounts) == 168 && offsetof(XAnim, curveFrames) == 176 &&
              offsetof(XAnim, curveKeys) == 184);
static_assert(offsetof(XAnimTrackHead, keyCount) == 0);
static_assert(offsetof(XAnimRotFrames, keys) == 0);
static_assert(offsetof(XAnimMotionTracks, translation) == 0 && offsetof(XAnimMotionTracks, rotation2) == 8 &&
              offsetof(XAnimMotionTracks, rotation4) == 16);
static_assert(offsetof(XAnimNotetrack, name) == 0);
static_assert(offsetof(SkeletonScriptData, counts) == 0 && offsetof(SkeletonScriptData, data16) == 16 &&
              offsetof(SkeletonScriptData, data24) == 24);
static_assert(offsetof(SkeletonScript, name) == 0 && offsetof(SkeletonScript, data) == 8);
