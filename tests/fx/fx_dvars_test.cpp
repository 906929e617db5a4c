/*
 * Registers the effect variables on a freshly reset registry, then checks their count, identity,
 * defaults and limits.
 */
#include "fx/fx_dvars.h"

#include <gtest/gtest.h>

#include <set>

#include "fx/fx_test_dvars.h"

namespace {

class FxDvarsTest : public ::testing::Test {
 protected:
  void SetUp() override { FxTest_ResetDvars(false); }
  void TearDown() override { Dvar_Shutdown(); }
};

int CountVars() {
  int n = 0;
  // The lambda captures nothing, so the counter reaches it through the context pointer.
  Dvar_ForEach([](Dvar*, void* count) { ++*static_cast<int*>(count); }, &n);
  return n;
}

TEST_F(FxDvarsTest, RegisteringTwiceKeepsFiftyOneVariables) {
  // Both count checks subtract this baseline, so variables that exist before registration do not
  // distort them.
  const int before = CountVars();
  FX_RegisterDvars();
  EXPECT_EQ(CountVars() - before, FX_DVAR_COUNT);
  Dvar* first = FX_GetDvar(FX_DVAR_HASH_SIGHT_MIN_LENGTH);
  FX_RegisterDvars();
  EXPECT_EQ(CountVars() - before, FX_DVAR_COUNT);
  // A pointer fetched before the second registration must still be the one the lookup returns.
  EXPECT_EQ(FX_GetDvar(FX_DVAR_HASH_SIGHT_MIN_LENGTH), first);
  EXPECT_EQ(FX_GetDvar(0x12345678), nullptr);
}

TEST_F(FxDvarsTest, DefaultsAndDomains) {
  FX_RegisterDvars();
  EXPECT_TRUE(Dvar_GetBool(Dvar_FindByHash(FX_DVAR_HASH_ENABLE)));
  EXPECT_FALSE(Dvar_GetBool(Dvar_FindByHash(0x3e1fde5e)));
  EXPECT_FLOAT_EQ(Dvar_GetFloat(Dvar_FindByHash(FX_DVAR_HASH_SIGHT_MIN_LENGTH)), 80.0f);
  EXPECT_EQ(Dvar_GetInt(Dvar_FindByHash(0x0f446496)), 5);
  EXPECT_STREQ(Dvar_GetString(Dvar_FindByHash(0xee4c06e1)), "");
  const Dvar* pair = Dvar_FindByHash(0x331ebba3);
  // Stops the test on a null pointer, because the next lines read through it directly.
  ASSERT_NE(pair, nullptr);
  EXPECT_FLOAT_EQ(pair->current.vector[0], 200.0f);
  EXPECT_FLOAT_EQ(pair->current.vector[1], 400.0f);

  Dvar* cutoff = Dvar_FindByHash(FX_DVAR_HASH_ALPHA_CUTOFF);
  Dvar_SetIntWithSource(cutoff, 256, DVAR_SOURCE_INTERNAL);
  EXPECT_EQ(Dvar_GetInt(cutoff), 256);
  // 256 is still accepted, so 257 must not stick; the check admits both a refusal and a clamp.
  Dvar_SetIntWithSource(cutoff, 257, DVAR_SOURCE_INTERNAL);
  EXPECT_LE(Dvar_GetInt(cutoff), 256);
  Dvar* count = Dvar_FindByHash(0xe1de5466);
  Dvar_SetIntWithSource(count, 2147483647, DVAR_SOURCE_INTERNAL);
  EXPECT_EQ(Dvar_GetInt(count), 2147483647);
}

}  // namespace
