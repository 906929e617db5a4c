/*
 * Turns a table of model-space bone positions into an XModel with names, parent links and bind
 * transforms. The builder first copies the table, leaving out one bone if asked and renumbering
 * the parents, then fills the arrays the model points into. Each call adds a new model to static
 * storage.
 */
#pragma once
// A humanoid model whose bones the project's ragdoll definition names, built in code at its
// stored layout; it lives for the whole program, as zone memory would.

#include <deque>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "script/scr_stringlist.h"

struct HumanoidBone {
  const char* name;
  int parent;
  float position[3];  // model space, bind pose
};

// A standing figure 75 units tall facing x.
inline const std::vector<HumanoidBone>& HumanoidBones() {
  // A parent must stand before its children, since BuildHumanoid looks up its new index in a
  // single pass.
  static const std::vector<HumanoidBone> bones = {
      {"tag_origin", -1, {0, 0, 0}},       {"j_mainroot", 0, {0, 0, 40}},     {"j_spineupper", 1, {0, 0, 58}},
      {"j_neck", 2, {0, 0, 66}},           {"j_head", 3, {0, 0, 70}},         {"j_shoulder_le", 2, {0, 9, 62}},
      {"j_elbow_le", 5, {0, 20, 62}},      {"j_wrist_le", 6, {0, 31, 62}},    {"j_shoulder_ri", 2, {0, -9, 62}},
      {"j_elbow_ri", 8, {0, -20, 62}},     {"j_wrist_ri", 9, {0, -31, 62}},   {"j_hip_le", 1, {0, 6, 38}},
      {"j_knee_le", 11, {0, 6, 20}},       {"j_ankle_le", 12, {0, 6, 3}},     {"j_hip_ri", 1, {0, -6, 38}},
      {"j_knee_ri", 14, {0, -6, 20}},      {"j_ankle_ri", 15, {0, -6, 3}},
  };
  return bones;
}

// The humanoid, optionally without one of its bones (its children hang on its parent).
inline XModel* BuildHumanoid(const char* missing = nullptr) {
  struct Storage {
    XModel model;
    std::vector<uint32_t> names;
    std::vector<uint8_t> parentList;
    std::vector<int16_t> quats;
    std::vector<float> trans;
    std::vector<XModelBaseMat> base;
  };
  // A deque keeps its elements in place as it grows at the end, so models from earlier calls stay
  // valid.
  static std::deque<Storage> models;
  Storage& s = models.emplace_back();
  std::vector<HumanoidBone> bones;
  std::vector<int> indexOf(HumanoidBones().size(), -1);
  for (size_t i = 0; i < HumanoidBones().size(); i++) {
    HumanoidBone b = HumanoidBones()[i];
    if (missing && std::string(b.name) == missing) {
      // Children of the dropped bone find its parent here: without j_neck, entry 3 becomes 2 and
      // j_head hangs on j_spineupper.
      indexOf[i] = b.parent >= 0 ? indexOf[b.parent] : -1;
      continue;
    }
    b.parent = b.parent >= 0 ? indexOf[b.parent] : -1;
    indexOf[i] = static_cast<int>(bones.size());
    bones.push_back(b);
  }
  s.model = XModel{};
  s.model.name = "humanoid";
  s.model.numBones = static_cast<uint8_t>(bones.size());
  s.model.numRootBones = 1;
  s.model.translationScale = 1.0f;
  s.base.resize(bones.size());
  for (size_t b = 0; b < bones.size(); b++) {
    s.names.push_back(SL_GetString(bones[b].name, 0));
    s.base[b].quat[3] = 1.0f;
    s.base[b].scale = 2.0f;
    for (int i = 0; i < 3; i++) s.base[b].trans[i] = bones[b].position[i];
    // The root has no parent-relative data, so these three arrays start at bone 1.
    if (b == 0) continue;
    const int parent = bones[b].parent;
    // The distance back to the parent: j_shoulder_ri, bone 8 under bone 2, stores 6.
    s.parentList.push_back(static_cast<uint8_t>(static_cast<int>(b) - parent));
    for (int16_t q : {0, 0, 0, 32767}) s.quats.push_back(q);
    // With no bind rotations, subtraction gives the local offset: j_neck at height 66 over 58
    // stores 8.
    for (int i = 0; i < 3; i++) s.trans.push_back(bones[b].position[i] - bones[parent].position[i]);
  }
  // Taken once the vectors are full, as growth could move their data.
  s.model.boneNames = s.names.data();
  s.model.parentList = s.parentList.data();
  s.model.baseQuats = s.quats.data();
  s.model.baseTrans = s.trans.data();
  s.model.baseMats = s.base.data();
  return &s.model;
}

