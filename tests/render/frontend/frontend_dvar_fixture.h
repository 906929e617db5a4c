#pragma once
// A fresh registry on the main thread with the front end's settings, for each test.

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/r_frontend_dvars.h"

class FrontEndDvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool mainReady = false;
    if (!mainReady) {
      Sys_InitMainThread();
      mainReady = true;
    }
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    R_RegisterFrontEndDvars();
  }
  void TearDown() override { Dvar_Shutdown(); }
};
