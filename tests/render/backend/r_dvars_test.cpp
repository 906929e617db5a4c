#include "render/backend/r_dvars.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

namespace {

class RendererDvarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool mainReady = false;
    if (!mainReady) {
      Sys_InitMainThread();
      mainReady = true;
    }
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  }
  void TearDown() override {
    Dvar_Shutdown();
    Sys_InitAffinities();
  }

  static void Register(uint64_t processMask, bool workersAllowed) {
    Sys_InitAffinitiesFromMask(processMask);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", workersAllowed, DVAR_READONLY);
    R_RegisterDvars();
  }

  static int Count() {
    int count = 0;
    Dvar_ForEach([](Dvar*, void* n) { ++*static_cast<int*>(n); }, &count);
    return count;
  }
};

TEST_F(RendererDvarsTest, EveryVariableRegistersOnceByItsHash) {
  Register(0xF, true);
  EXPECT_EQ(Count(), 1 + R_BACKEND_DVAR_COUNT + R_WORKER_DVAR_COUNT);
}

TEST_F(RendererDvarsTest, TypesDefaultsDomainsAndFlags) {
  Register(0xF, true);
  struct Case {
    uint32_t hash;
    uint8_t type;
    float value;  // bool, int, float or enum index
    float min, max;
    uint32_t flags;
  } cases[] = {
      {0x717F82B3, DVAR_TYPE_INT, -1, -32768, 32767, 1},
      {0x6E536C59, DVAR_TYPE_INT, 1920, 0, 32767, 1},
      {0x72C6D8D9, DVAR_TYPE_BOOL, 1, 0, 0, 1},
      {0x1425E969, DVAR_TYPE_BOOL, 1, 0, 0, 68},
      {0xD9045F3A, DVAR_TYPE_FLOAT, 0, -16, 15.99f, 4},
      {0x4675958A, DVAR_TYPE_FLOAT, 1.2f, 0.3f, 132, 1},
      {0xF791FF99, DVAR_TYPE_FLOAT, 960, 0, 10000, 65604},
      {0x4E163A23, DVAR_TYPE_BOOL, 1, 0, 0, 0},
      {0xC4005661, DVAR_TYPE_BOOL, 0, 0, 0, 8192},
      {0x848969B9, DVAR_TYPE_INT, 1, 1, 8, 8192},
      {0x2CF72D9E, DVAR_TYPE_ENUM, 1, 0, 0, 1},   // "FXAA"
      {0x7C130D5C, DVAR_TYPE_ENUM, 6, 0, 0, 4},   // "none"
      {0xDF9A1737, DVAR_TYPE_ENUM, 1, 0, 0, 68},  // "Near"
      {0x78FF9C00, DVAR_TYPE_INT, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hash);
    const Dvar* d = Dvar_FindByHash(c.hash);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, c.type);
    EXPECT_EQ(d->flags & c.flags, c.flags);
    switch (c.type) {
      case DVAR_TYPE_BOOL:
        EXPECT_EQ(d->current.enabled, c.value != 0);
        break;
      case DVAR_TYPE_INT:
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value));
        EXPECT_EQ(d->domain.integer.min, static_cast<int>(c.min));
        EXPECT_EQ(d->domain.integer.max, static_cast<int>(c.max));
        break;
      case DVAR_TYPE_FLOAT:
        EXPECT_FLOAT_EQ(d->current.value, c.value);
        EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
        EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
        break;
      default:
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value));
    }
  }
  const Dvar* aa = Dvar_FindByHash(0x2CF72D9E);
  EXPECT_EQ(aa->domain.enumeration.stringCount, 6);
  EXPECT_STREQ(aa->domain.enumeration.strings[1], "FXAA");
  const Dvar* capture = Dvar_FindByHash(0x039A2571);
  EXPECT_EQ(capture->domain.integer.max, INT_MAX);
  const Dvar* monitor = Dvar_FindByHash(0xED4928F6);
  EXPECT_EQ(monitor->type, DVAR_TYPE_STRING);
  EXPECT_STREQ(monitor->current.string, "");
}

TEST_F(RendererDvarsTest, NamedVariablesPointAtTheirRecords) {
  Register(0xF, true);
  struct Case {
    Dvar* var;
    uint32_t hash;
  } cases[] = {{r_fullscreen, 0x72C6D8D9}, {r_windowHeight, 0xF5470D48}, {r_aspectRatio, 0x623EFE27},
               {r_isNvidia, 0xC4005661},   {r_multiGpu, 0x8917FB0D},     {r_gpuCount, 0x848969B9}};
  for (const Case& c : cases) {
    ASSERT_NE(c.var, nullptr);
    EXPECT_EQ(c.var->hash, c.hash);
  }
}

TEST_F(RendererDvarsTest, WorkerSwitchesFollowTheHardwareThreads) {
  EXPECT_EQ(Dvar_HashName("r_smp_worker_thread0"), 0x433DC198u);
  struct Case {
    uint64_t mask;
    bool allowed;
    int on;
  } cases[] = {{0xF, true, 2}, {0x3, true, 0}, {0xFF, true, 6}, {0xFFFF, true, 8}, {0xFFFF, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.mask << " allowed " << c.allowed);
    Dvar_Shutdown();
    Register(c.mask, c.allowed);
    for (int i = 0; i < R_WORKER_DVAR_COUNT; i++) {
      char name[32];
      snprintf(name, sizeof(name), "r_smp_worker_thread%d", i);
      const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
      ASSERT_NE(d, nullptr) << name;
      EXPECT_EQ(d, r_smpWorkerThreads[i]);
      EXPECT_EQ(d->current.enabled, i < c.on) << name;
      EXPECT_EQ(d->flags & DVAR_INIT, i < c.on ? 0u : DVAR_INIT) << name;
    }
  }
}

TEST_F(RendererDvarsTest, RegisteringAgainKeepsChangedValues) {
  Register(0xF, true);
  Dvar_SetInt(r_windowWidth, 1280);
  Dvar_SetBool(r_borderless, true);
  R_RegisterDvars();
  EXPECT_EQ(r_windowWidth->current.integer, 1280);
  EXPECT_TRUE(r_borderless->current.enabled);
  EXPECT_EQ(Count(), 1 + R_BACKEND_DVAR_COUNT + R_WORKER_DVAR_COUNT);
}

}  // namespace
