#pragma once
// Client entities whose model instances pose through the client game's skeleton step, in a
// fresh instance registry for each test, and configstrings as the game state carries them.

#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj_local.h"
#include "anim/skel_test_support.h"
#include "cg_test_process.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_pose.h"
#include "client/cl_local.h"
#include "client/cl_main.h"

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

}  // namespace q7test
