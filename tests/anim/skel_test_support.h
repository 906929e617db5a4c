#pragma once
// Models with a bone chain and a bind pose, skeleton buffers and encoded animations bound to
// bone names, for the pose, skeleton and trace tests.

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "anim/dobj_skel.h"
#include "anim_test_support.h"
#include "support/xanim_encoder.h"

// Bone 0 the root; bone i's parent is parents[i] (default i - 1), bind offset offsets[i] from
// it, bind rotation identity.
struct ChainModelSpec {
  const char* name;
  std::string prefix;
  int bones;
  std::vector<int> parents = {};
  float offset = 10.0f;
};

inline XModel* BuildChainModel(const ChainModelSpec& spec) {
  struct Storage {
    XModel model;
    std::vector<std::string> texts;
    std::vector<uint32_t> names;
    std::vector<uint8_t> parentList;
    std::vector<int16_t> quats;
    std::vector<float> trans;
    std::vector<XModelBaseMat> base;
  };
  static std::deque<Storage> models;
  Storage& s = models.emplace_back();
  s.model = XModel{};
  s.model.name = spec.name;
  s.model.numBones = static_cast<uint8_t>(spec.bones);
  s.model.numRootBones = 1;
  s.model.translationScale = 1.0f;
  s.base.resize(spec.bones);
  for (int b = 0; b < spec.bones; ++b) {
    s.names.push_back(TestString((spec.prefix + std::to_string(b)).c_str()));
    const int parent = b < static_cast<int>(spec.parents.size()) ? spec.parents[b] : b - 1;
    s.base[b].quat[3] = 1.0f;
    s.base[b].scale = 2.0f;
    if (b == 0) continue;
    s.parentList.push_back(static_cast<uint8_t>(b - parent));
    for (int16_t q : {0, 0, 0, 32767}) s.quats.push_back(q);
    for (float t : {spec.offset, 0.0f, 0.0f}) s.trans.push_back(t);
    for (int i = 0; i < 3; ++i) s.base[b].trans[i] = s.base[parent].trans[i] + (i == 0 ? spec.offset : 0.0f);
  }
  s.model.boneNames = s.names.data();
  s.model.parentList = s.parentList.data();
  s.model.baseQuats = s.quats.data();
  s.model.baseTrans = s.trans.data();
  s.model.baseMats = s.base.data();
  return &s.model;
}

// A skeleton buffer of the instance's size, attached for a stamp.
struct SkelBuffer {
  std::vector<DObjAnimMat> mats;
  void Attach(DObj* obj, uint32_t stamp) {
    mats.assign(static_cast<size_t>(DObj_GetSkelAllocSize(obj)) / sizeof(DObjAnimMat) + 1, DObjAnimMat{});
    DObj_IsSkeletonCurrent(obj, stamp);
    DObj_SetSkelMatrices(obj, mats.data(), stamp);
  }
};

// An encoded animation whose bones are named.
inline XAnim* KeepEncoded(std::unique_ptr<EncodedAnim> enc, const std::vector<std::string>& boneNames) {
  struct Kept {
    std::unique_ptr<EncodedAnim> enc;
    std::vector<uint32_t> names;
  };
  static std::deque<Kept> kept;
  Kept& k = kept.emplace_back();
  k.enc = std::move(enc);
  for (const std::string& n : boneNames) k.names.push_back(TestString(n.c_str()));
  k.enc->anim.boneNames = k.names.data();
  k.enc->anim.numBones = static_cast<uint8_t>(boneNames.size());
  return &k.enc->anim;
}

inline void AllBones(uint32_t* set, int count) {
  for (int w = 0; w < 8; ++w) set[w] = 0;
  for (int b = 0; b < count; ++b) DObj_SetBone(set, b);
}

inline Quat4 YawQuat(float degrees) {
  const float h = degrees * 3.14159265f / 360.0f;
  return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}
