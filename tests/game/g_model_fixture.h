#pragma once
// Models with a chain of named bones, registered in the asset database for the model table,
// the attachment and the tag tests: bone i lies `step` units along x from bone i - 1.

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "script/scr_stringlist.h"

inline void RegisterChainModel(const char* name, const std::vector<std::string>& bones, float step = 10.0f) {
  struct Storage {
    XModel model;
    std::vector<uint32_t> names;
    std::vector<uint8_t> parents;
    std::vector<int16_t> quats;
    std::vector<float> trans;
    std::vector<XModelBaseMat> base;
  };
  static std::deque<Storage> kept;
  Storage& s = kept.emplace_back();
  std::memset(&s.model, 0, sizeof(s.model));
  s.model.name = KeepName(name);
  s.model.numBones = static_cast<uint8_t>(bones.size());
  s.model.numRootBones = 1;
  s.model.translationScale = 1.0f;
  s.base.resize(bones.size());
  for (size_t b = 0; b < bones.size(); b++) {
    s.names.push_back(SL_GetString(bones[b].c_str(), 0));
    s.base[b] = {};
    s.base[b].quat[3] = 1.0f;
    s.base[b].scale = 2.0f;
    s.base[b].trans[0] = step * static_cast<float>(b);
    if (b == 0) continue;
    s.parents.push_back(1);
    for (int16_t q : {0, 0, 0, 32767}) s.quats.push_back(q);
    for (float t : {step, 0.0f, 0.0f}) s.trans.push_back(t);
  }
  s.model.boneNames = s.names.data();
  s.model.parentList = s.parents.data();
  s.model.baseQuats = s.quats.data();
  s.model.baseTrans = s.trans.data();
  s.model.baseMats = s.base.data();
  XAssetHeader header = &s.model;
  DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
}
