#include "render/draw/r_world_order.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

namespace {

TEST(TakeModifiedTest, AChangeIsTakenOnce) {
  Sys_InitMainThread();
  Dvar_Shutdown();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar* dvar = Dvar_RegisterBool(0x3AA3AC7C, "", false, 64);
  Dvar_ClearModified(dvar);
  EXPECT_FALSE(Dvar_TakeModified(dvar));
  Dvar_SetBool(dvar, true);
  EXPECT_TRUE(Dvar_TakeModified(dvar));
  EXPECT_FALSE(Dvar_TakeModified(dvar));
  EXPECT_TRUE(Dvar_GetBool(dvar));  // the value stays
  EXPECT_FALSE(Dvar_TakeModified(nullptr));
  Dvar_Shutdown();
}

}  // namespace
