#pragma once
// Client entities whose model instances pose through the client game's skeleton step, in a
// fresh instance registry for each test, and configstrings as the game state carries them.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "anim/dobj_local.h"
#include "anim/skel_test_support.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_link.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "fx/fx_types.h"

namespace q7test {

class PosedEntityTest : public AnimTest {
 protected:
  // The scene origin every bone translation of the frame is relative to.
  void StartPosing(const float* sceneOrigin) {
    CgTestProcess();
    // Other tests of the program restart the script strings that held the default record.
    DObj_ForgetDefaultDuplicatesForTest();
    AnimTest::SetUp();
    CL_SkeletonFrameBegin();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_SetSceneOrigin(sceneOrigin);
  }
};

// As the game state carries it.
inline void SetTestConfigstring(int index, const char* text) {
  Configstrings* cs = &g_clConfigstrings[0];
  cs->offsets[index] = cs->dataCount;
  const size_t n = std::strlen(text) + 1;
  std::memcpy(cs->text + cs->dataCount, text, n);
  cs->dataCount += static_cast<int32_t>(n);
}

// An effect the level names in the given slots of its effect list; the header the registry holds.
inline const EffectDef* NameTestLevelEffect(EffectDef* def, std::initializer_list<int> slots) {
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  XAssetHeader header = def;
  DB_AddXAsset(ASSET_TYPE_FX, &header);
  CL_ClearConfigstrings(0);
  for (const int slot : slots) SetTestConfigstring(CG_CS_EFFECTS + slot, def->name);
  CG_RegisterConfigstringEffects(0);
  return static_cast<const EffectDef*>(header);
}

inline void ForgetTestLevelEffects() {
  CL_ClearConfigstrings(0);
  CG_RegisterConfigstringEffects(0);
}

}  // namespace q7test
