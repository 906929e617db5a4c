#pragma once
// Animation and model records built in code at their stored layout, as zones would hold them.
// They live for the whole test program, as zone memory does while its zone is loaded.

#include <cmath>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "anim/xanim_types.h"
#include "anim/xmodel_types.h"
#include "database/db_test_support.h"
#include "script/scr_stringlist.h"

// A clean asset database for fixtures that are not database tests themselves.
class TestAssetDatabase : public DatabaseTest {
 public:
  // Registrations belong to one loaded zone, as a level's would.
  void Start() {
    SetUp();
    BeginZone(1, "test_anims", 0);
  }
  void Stop() { TearDown(); }
  void TestBody() override {}
};

struct TestNotetrack {
  const char* name;
  float time;
};

struct TestAnimSpec {
  const char* name;
  float seconds = 1.0f;
  bool looped = false;
  std::vector<TestNotetrack> notes = {};
  std::vector<const char*> bones = {};
  std::vector<const char*> curves = {};
  // Root motion in a straight line from the origin over the length: {x, y, z}, or
  // {x, y, z, yaw degrees} turning evenly; none when empty.
  std::vector<float> motion = {};
  bool fullRotation = false;  // the turn as a four-component track instead of a yaw-only one
};

inline uint32_t TestString(const char* text) { return SL_GetString(text, 0); }

// Root-motion tracks of two keys (frames 0 and numFrames) for a small animation.
inline XAnimMotionTracks* TestBuildMotion(const TestAnimSpec& spec, uint16_t numFrames) {
  static std::deque<std::vector<uint64_t>> blocks;
  auto block = [](size_t bytes) { return reinterpret_cast<uint8_t*>(blocks.emplace_back((bytes + 7) / 8).data()); };
  auto* tracks = reinterpret_cast<XAnimMotionTracks*>(block(sizeof(XAnimMotionTracks)));
  auto* trans = reinterpret_cast<XAnimDeltaTrans*>(block(sizeof(XAnimDeltaTrans) + 2));
  trans->head.keyCount = 1;
  for (int i = 0; i < 3; i++) trans->u.frames.size[i] = spec.motion[i];
  auto* keys = reinterpret_cast<uint16_t*>(block(12));
  keys[3] = keys[4] = keys[5] = 1;
  trans->u.frames.keys = reinterpret_cast<uint8_t*>(keys);
  uint8_t* table = reinterpret_cast<uint8_t*>(trans + 1);
  table[1] = static_cast<uint8_t>(numFrames);
  tracks->translation = &trans->head;
  const float yaw = spec.motion.size() > 3 ? spec.motion[3] * 3.14159265f / 180.0f : 0.0f;
  const int n = spec.fullRotation ? 4 : 2;
  auto* rot = reinterpret_cast<XAnimDeltaQuat*>(block(sizeof(XAnimDeltaQuat) + 2));
  rot->head.keyCount = 1;
  auto* rkeys = reinterpret_cast<int16_t*>(block(4 * n));
  rkeys[n - 1] = 32767;
  rkeys[2 * n - 2] = static_cast<int16_t>(std::lround(std::sin(yaw / 2.0f) * 32767.0f));
  rkeys[2 * n - 1] = static_cast<int16_t>(std::lround(std::cos(yaw / 2.0f) * 32767.0f));
  rot->u.frames.keys = reinterpret_cast<uint8_t*>(rkeys);
  reinterpret_cast<uint8_t*>(rot + 1)[1] = static_cast<uint8_t>(numFrames);
  (spec.fullRotation ? tracks->rotation4 : tracks->rotation2) = &rot->head;
  return tracks;
}

// An animation of 30 frames whose rate gives the length asked for.
inline XAnim* TestBuildAnim(const TestAnimSpec& spec) {
  static std::deque<XAnim> anims;
  static std::deque<std::vector<XAnimNotetrack>> notes;
  static std::deque<std::vector<uint32_t>> names;
  XAnim& a = anims.emplace_back();
  a = XAnim{};
  a.name = KeepName(spec.name);
  a.numFrames = 30;
  a.framerate = spec.seconds > 0.0f ? 30.0f / spec.seconds : 0.0f;
  a.frequency = spec.seconds > 0.0f ? 1.0f / spec.seconds : 0.0f;
  a.flags = spec.looped ? XANIM_FLAG_LOOPED : 0;
  if (spec.motion.size() >= 3) {
    a.flags |= spec.fullRotation ? XANIM_FLAG_DELTA_3D : XANIM_FLAG_DELTA_2D;
    a.motion = TestBuildMotion(spec, a.numFrames);
  }
  auto& n = notes.emplace_back();
  for (const TestNotetrack& t : spec.notes) n.push_back({TestString(t.name), t.time});
  a.notetrackCount = static_cast<uint8_t>(n.size());
  a.notetracks = n.empty() ? nullptr : n.data();
  auto& bones = names.emplace_back();
  for (const char* b : spec.bones) bones.push_back(TestString(b));
  a.numBones = static_cast<uint8_t>(bones.size());
  a.boneNames = bones.empty() ? nullptr : bones.data();
  auto& curves = names.emplace_back();
  for (const char* c : spec.curves) curves.push_back(TestString(c));
  a.numBlendShapeCurves = static_cast<uint16_t>(curves.size());
  a.curveNames = curves.empty() ? nullptr : curves.data();
  return &a;
}

// Registered as a zone would register it; the header the registry holds.
inline XAnim* TestRegisterAnim(const TestAnimSpec& spec) {
  XAssetHeader header = TestBuildAnim(spec);
  DB_AddXAsset(ASSET_TYPE_XANIM, &header);
  return static_cast<XAnim*>(header);
}

// Replaces the contents of a registered animation in place (its header never moves).
inline XAnim* TestReplaceAnim(const TestAnimSpec& spec) {
  auto* kept = static_cast<XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, spec.name, 0));
  if (!kept) return TestRegisterAnim(spec);
  *kept = *TestBuildAnim(spec);
  return kept;
}

struct TestModelSpec {
  const char* name;
  std::vector<const char*> bones = {};
  float radius = 0.0f;
  std::vector<const char*> blendShapes = {};
  uint16_t flags = 0;
  std::vector<XModel*> parts = {};  // of a composite
  uint16_t blendShapeTargets = 0;
};

inline XModel* TestBuildModel(const TestModelSpec& spec) {
  static std::deque<XModel> models;
  static std::deque<std::vector<uint32_t>> names;
  static std::deque<std::vector<XModel*>> parts;
  XModel& m = models.emplace_back();
  m = XModel{};
  m.name = KeepName(spec.name);
  auto& bones = names.emplace_back();
  for (const char* b : spec.bones) bones.push_back(TestString(b));
  m.numBones = static_cast<uint8_t>(bones.size());
  m.numRootBones = m.numBones ? 1 : 0;
  m.boneNames = bones.empty() ? nullptr : bones.data();
  m.radius = spec.radius;
  auto& shapes = names.emplace_back();
  for (const char* s : spec.blendShapes) shapes.push_back(TestString(s));
  m.numBlendShapeWeights = static_cast<uint16_t>(shapes.size());
  m.numBlendShapeTargets = spec.blendShapeTargets;
  m.scriptStrings = shapes.empty() ? nullptr : shapes.data();
  m.flags = spec.flags;
  if (!spec.parts.empty() || (spec.flags & XMODEL_FLAG_COMPOSITE)) {
    m.flags |= XMODEL_FLAG_COMPOSITE;
    auto& list = parts.emplace_back(spec.parts);
    m.numParts = static_cast<uint8_t>(list.size());
    m.parts = list.data();
  }
  return &m;
}

// A model of count bones named prefix0, prefix1, ...
inline XModel* TestBuildModelOfBones(const char* name, const std::string& prefix, int count) {
  static std::deque<std::string> texts;
  TestModelSpec spec{name, {}};
  for (int i = 0; i < count; i++) spec.bones.push_back(texts.emplace_back(prefix + std::to_string(i)).c_str());
  return TestBuildModel(spec);
}
