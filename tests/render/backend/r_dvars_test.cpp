/*
 * Registers the renderer's configuration variables into an emptied table and compares the
 * resulting records with expected types, defaults, domains and flags. Most tests go through one
 * helper that first fixes the processor mask and the core's worker switch, because the renderer's
 * own worker switches take their values from both. Records are then looked up by hash, or through
 * the renderer's global pointers. The table and the affinities are shared by the whole process, so
 * the fixture clears the one before and after a test and sets up the other again afterwards.
 */
#include "render/backend/r_dvars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

namespace {

class RendererDvarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtest builds a new fixture object for each test, so the flag is static to make the main
    // thread known once per process.
    static bool mainReady = false;
    if (!mainReady) {
      Sys_InitMainThread();
      mainReady = true;
    }
    // Variables left behind by other tests in the same binary would otherwise be included in
    // Count().
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  }
  void TearDown() override {
    Dvar_Shutdown();
    // Replaces the made-up mask passed to Register, which would otherwise stay in force for later
    // tests.
    Sys_InitAffinities();
  }

  // The mask and the core's switch must be in place before R_RegisterDvars. The switch is itself a
  // variable, and is the leading 1 in kRegisteredCount.
  static void Register(uint64_t processMask, bool workersAllowed) {
    Sys_InitAffinitiesFromMask(processMask);
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", workersAllowed, DVAR_READONLY);
    R_RegisterDvars();
  }

  static int Count() {
    int count = 0;
    // The lambda captures nothing so that it can be passed as a plain function pointer; the
    // counter travels through the void pointer instead.
    Dvar_ForEach([](Dvar*, void* n) { ++*static_cast<int*>(n); }, &count);
    return count;
  }
};

// The core's worker switch, the renderer's 381 less the 79 whose readers give no type, the
// eight worker switches, the warning interval, the effects' 51 and the nine the view blocks
// read that no other group registers, the image settings (texture creation, run-time image
// reduction), image streaming's seven named ones, the GPU-resource setting of shader assets, the
// light grid's four named ones, the sun's 21, the seven named ones of the shadowed-light
// choice, the screen-space occlusion's eight, the vendor occlusion's twelve and the present's
// swap interval.
constexpr int kRegisteredCount = 1 + 302 + 8 + 1 + 51 + 9 + 2 + 7 + 1 + 4 + 21 + 7 + 8 + 12 + 1;

// The sum comes to 435. Two groups using the same hash with the same definition would share one
// record and leave the count short, so a new variable has to be added to the sum and must not
// reuse a hash.
TEST_F(RendererDvarsTest, EveryVariableRegistersOnceByItsHash) {
  Register(0xF, true);
  EXPECT_EQ(Count(), kRegisteredCount);
}

TEST_F(RendererDvarsTest, TypesDefaultsDomainsAndFlags) {
  Register(0xF, true);
  struct Case {
    uint32_t hash;
    uint8_t type;
    float value;  // bool, int, float or enum index
    float min, max;
    // Bits that have to be set. Further bits on the record are accepted, so 68 asks for 64 and 4
    // and says nothing of the others, and 0 asks for nothing.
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
    // A missing variable ends the whole test here, since the lines below read through the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, c.type);
    EXPECT_EQ(d->flags & c.flags, c.flags);
    switch (c.type) {
      case DVAR_TYPE_BOOL:
        EXPECT_EQ(d->current.enabled, c.value != 0);
        break;
      case DVAR_TYPE_INT:
        // The table keeps integers as floats. That is exact for the values used, as a float holds
        // whole numbers up to 16777216 without rounding.
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value));
        EXPECT_EQ(d->domain.integer.min, static_cast<int>(c.min));
        EXPECT_EQ(d->domain.integer.max, static_cast<int>(c.max));
        break;
      case DVAR_TYPE_FLOAT:
        EXPECT_FLOAT_EQ(d->current.value, c.value);
        EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
        EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
        break;
      // The rows that reach this are enums, whose current value is the index into their list of
      // strings. Their min and max columns are not looked at.
      default:
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value));
    }
  }
  const Dvar* aa = Dvar_FindByHash(0x2CF72D9E);
  EXPECT_EQ(aa->domain.enumeration.stringCount, 6);
  EXPECT_STREQ(aa->domain.enumeration.strings[1], "FXAA");
  // This limit is checked outside the table because a float cannot hold INT_MAX: 2147483647 would
  // round up to 2147483648, which no longer fits an int when cast back.
  const Dvar* capture = Dvar_FindByHash(0x039A2571);
  EXPECT_EQ(capture->domain.integer.max, INT_MAX);
  const Dvar* monitor = Dvar_FindByHash(0xED4928F6);
  EXPECT_EQ(monitor->type, DVAR_TYPE_STRING);
  EXPECT_STREQ(monitor->current.string, "");
}

// One or two variables of every group, with the values their readers give.
TEST_F(RendererDvarsTest, EveryGroupRegistersItsReadersValues) {
  Register(0xF, true);
  // Stands for a vector whose components have no practical limit.
  constexpr float kMax = FLT_MAX;
  struct Case {
    uint32_t hash;
    uint8_t type;
    float value[4];  // bool, int, float or enum index in [0]
    float min, max;  // enums: the number of values in max
    uint32_t flags;
  } cases[] = {
      {0x38B8F0E2, DVAR_TYPE_BOOL, {0}, 0, 0, 0},                           // high priority
      {0xFAFC5B6C, DVAR_TYPE_INT, {0}, 0, 0, 0},                            // record not kept
      {0x53E4E5E8, DVAR_TYPE_FLOAT, {1}, 1, 4, 65},                         // lod scale
      {0x2B307120, DVAR_TYPE_INT, {2}, 0, 128, 0},                          // static-model bucket
      {0xE6655726, DVAR_TYPE_VEC4, {0, 1, 0, 1}, -16, 16, 4},               // depth ranges
      {0x99BB0904, DVAR_TYPE_ENUM, {1}, 0, 5, 4},                           // lightmap override
      {0x26301160, DVAR_TYPE_INT, {6}, 0, 6, 0},                            // entity queues
      {0x73C61B5D, DVAR_TYPE_BOOL, {0}, 0, 0, 68},                          // sky fog override
      {0x0836D593, DVAR_TYPE_FLOAT, {90}, -90, 180, 0},                     // sky fog end angle
      {0x43BF4BF5, DVAR_TYPE_FLOAT, {64}, 0, 96000, 68},                    // light score distance
      {0x559BE264, DVAR_TYPE_INT, {8}, 0, 8, 1},                            // dynamic-light budget
      {0x433F3163, DVAR_TYPE_VEC3, {0.561f, 0.702f, 1}, -kMax, kMax, 0},    // rim light colour
      {0x1172B987, DVAR_TYPE_VEC3, {-6400, -10240, -512}, -kMax, kMax, 0},  // shadow box corner
      {0x42BA32BE, DVAR_TYPE_BOOL, {1}, 0, 0, 64},
      {0x163A60EE, DVAR_TYPE_FLOAT, {0}, 0, 1000000, 0},
      {0x06B94F17, DVAR_TYPE_FLOAT, {1}, 0, 16, 4},  // generic material data scale
      {0x2C3DE436, DVAR_TYPE_BOOL, {1}, 0, 0, 68},
      {0xA616FEE4, DVAR_TYPE_INT, {50}, 0, 200, 1},  // stream throttle
      {0x723BC97A, DVAR_TYPE_INT, {0}, 0, 1, 1},
      {0xF913E44E, DVAR_TYPE_BOOL, {1}, 0, 0, 4},                      // sun query
      {0x2AEE56EC, DVAR_TYPE_ENUM, {2}, 0, 3, 4},                      // motion-blur samples "High"
      {0x738766BA, DVAR_TYPE_FLOAT, {60}, 0, 200, 65604},              // tessellation factor
      {0x6157CAC4, DVAR_TYPE_VEC4, {1.5f, 8, 2, 2}, 0.01f, 32, 0},     // idle lens speeds
      {0xC75B8576, DVAR_TYPE_VEC3, {0.05f, 1, 0.75f}, 0, 1, 4},
      {0x45CB3517, DVAR_TYPE_FLOAT, {0}, -0.99f, 0.99f, 1},            // black level
      {0x88BF9EB5, DVAR_TYPE_FLOAT, {3}, 0, 8, 0},                     // ssao strength
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hash);
    const Dvar* d = Dvar_FindByHash(c.hash);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, c.type);
    // The flags must match exactly here, unlike in the test above, so an extra bit on a record
    // fails too.
    EXPECT_EQ(d->flags, c.flags);
    switch (c.type) {
      case DVAR_TYPE_BOOL:
        EXPECT_EQ(d->current.enabled, c.value[0] != 0);
        break;
      case DVAR_TYPE_INT:
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value[0]));
        EXPECT_EQ(d->domain.integer.min, static_cast<int>(c.min));
        EXPECT_EQ(d->domain.integer.max, static_cast<int>(c.max));
        break;
      case DVAR_TYPE_ENUM:
        EXPECT_EQ(d->current.integer, static_cast<int>(c.value[0]));
        EXPECT_EQ(d->domain.enumeration.stringCount, static_cast<int>(c.max));
        break;
      default: {
        // Floats and vectors share this branch. A float is compared through the first vector
        // component, which relies on both views of the current value starting at the same storage.
        // One min and max pair serves the whole vector: the depth ranges hold 0, 1, 0, 1 and are
        // bounded by -16 and 16.
        const int n = c.type == DVAR_TYPE_FLOAT ? 1 : c.type == DVAR_TYPE_VEC3 ? 3 : 4;
        for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(d->current.vector[i], c.value[i]) << i;
        EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
        EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
      }
    }
  }
  // Index 4 is the last of the five values counted for this enum in the table, so this also pins
  // the order of its list.
  EXPECT_STREQ(Dvar_FindByHash(0x99BB0904)->domain.enumeration.strings[4], "Visibility Only");
  EXPECT_STREQ(Dvar_FindByHash(0x2381AFE7)->domain.enumeration.strings[4], "fog color");
}

TEST_F(RendererDvarsTest, TheWorldLoadVariableStartsChanged) {
  Register(0xF, true);
  // Registration leaves this variable marked as modified although nobody has set it; the ordinary
  // variable on the next line shows the usual state.
  EXPECT_TRUE(Dvar_FindByHash(0x8E228A97)->modified);
  EXPECT_FALSE(Dvar_FindByHash(0x53E4E5E8)->modified);
}

// A hash the renderer registers that already names a variable of another type or domain is
// refused; the same definition from another registrar, or a value set before any
// registration, is taken over.
TEST_F(RendererDvarsTest, AHashKeepsOneDefinition) {
  Sys_InitAffinitiesFromMask(0xF);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", true, DVAR_READONLY);
  struct Case {
    const char* what;
    // Runs ahead of R_RegisterDvars and puts a competing or matching entry under one of the
    // renderer's hashes.
    void (*before)();
    bool refused;
  } cases[] = {
      {"bool over a float", [] { Dvar_RegisterBool(0x53E4E5E8, "", true, 0); }, true},
      {"int of another domain", [] { Dvar_RegisterInt(0xA616FEE4, "", 50, 0, 100, DVAR_ARCHIVE); }, true},
      {"enum of fewer values",
       [] {
         // Two values against the renderer's three for this hash, which makes the domains differ.
         // The list is static because the variable outlives the lambda and may go on pointing at
         // it; the null ends the list.
         static const char* const values[] = {"Off", "On", nullptr};
         Dvar_RegisterEnum(0x2AEE56EC, "", values, 0, 0);
       },
       true},
      {"the same int", [] { Dvar_RegisterInt(0xA616FEE4, "", 50, 0, 200, DVAR_ARCHIVE); }, false},
      {"set before registration", [] { Dvar_SetStringByHash(0x53E4E5E8, "", "2"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty table, or the entries of the previous one would be there before its
    // own. Clearing it drops the core's switch too, so that is registered again.
    Dvar_Shutdown();
    Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", true, DVAR_READONLY);
    c.before();
    bool refused = false;
    {
      // Has to be alive while R_RegisterDvars runs, so that an error raised there arrives as the
      // exception caught below. The inner block ends its life before the next case.
      ComErrorJumpPoint jumpPoint;
      try {
        R_RegisterDvars();
      } catch (const ComErrorJump&) {
        refused = true;
        EXPECT_NE(strstr(Com_GetErrorText(), "registered again with another type or domain"), nullptr);
        // The next case must not start with this one's error still recorded.
        Com_ResetErrorState();
      }
    }
    EXPECT_EQ(refused, c.refused);
  }
  // Reads what the last case left in the table, so that case has to stay last. A string "2" set
  // before any type was known has become the float 2, which lies inside the variable's range of 1
  // to 4 and therefore replaces the default of 1.
  EXPECT_EQ(Dvar_FindByHash(0x53E4E5E8)->type, DVAR_TYPE_FLOAT);
  EXPECT_FLOAT_EQ(Dvar_FindByHash(0x53E4E5E8)->current.value, 2);
}

TEST_F(RendererDvarsTest, NamedVariablesPointAtTheirRecords) {
  Register(0xF, true);
  struct Case {
    Dvar* var;
    uint32_t hash;
  } cases[] = {{r_fullscreen, 0x72C6D8D9}, {r_windowHeight, 0xF5470D48}, {r_aspectRatio, 0x623EFE27},
               {r_isNvidia, 0xC4005661},   {r_multiGpu, 0x8917FB0D},     {r_gpuCount, 0x848969B9}};
  // Comparing hashes catches a global that was assigned the record of a different variable, which
  // a null check alone would miss.
  for (const Case& c : cases) {
    ASSERT_NE(c.var, nullptr);
    EXPECT_EQ(c.var->hash, c.hash);
  }
}

TEST_F(RendererDvarsTest, WorkerSwitchesFollowTheHardwareThreads) {
  // Ties the spelling of the names built below to the hash under which the first switch is
  // registered.
  EXPECT_EQ(Dvar_HashName("r_smp_worker_thread0"), 0x433DC198u);
  struct Case {
    uint64_t mask;
    bool allowed;
    // How many switches start enabled. In these rows it is the number of processors in the mask
    // less two, limited to the eight switches: 0xF has four and gives 2, 0x3 has two and gives 0,
    // 0xFFFF has sixteen and gives 8. Without the core's permission it is 0 whatever the mask.
    int on;
  } cases[] = {{0xF, true, 2}, {0x3, true, 0}, {0xFF, true, 6}, {0xFFFF, true, 8}, {0xFFFF, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.mask << " allowed " << c.allowed);
    // Registering over existing variables keeps their values, so without this the later rows would
    // see the switches of the first.
    Dvar_Shutdown();
    Register(c.mask, c.allowed);
    for (int i = 0; i < R_WORKER_DVAR_COUNT; i++) {
      char name[32];
      snprintf(name, sizeof(name), "r_smp_worker_thread%d", i);
      const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
      ASSERT_NE(d, nullptr) << name;
      // The record found by name and the entry in the renderer's array must be one and the same,
      // in the same order.
      EXPECT_EQ(d, r_smpWorkerThreads[i]);
      // Switches are enabled from index 0 upwards without gaps. With mask 0xF, 0 and 1 are on and
      // lack DVAR_INIT, while 2 to 7 are off and carry it.
      EXPECT_EQ(d->current.enabled, i < c.on) << name;
      EXPECT_EQ(d->flags & DVAR_INIT, i < c.on ? 0u : DVAR_INIT) << name;
    }
  }
}

TEST_F(RendererDvarsTest, RegisteringAgainKeepsChangedValues) {
  Register(0xF, true);
  Dvar_SetInt(r_windowWidth, 1280);
  Dvar_SetBool(r_borderless, true);
  // The pointer is fetched before the second registration and read after it, so the record has to
  // stay in place as well as keep its value. The third component starts at -512, which tells a
  // reset apart from the 3 set here.
  Dvar* corner = Dvar_FindByHash(0x1172B987);
  Dvar_SetVec3(corner, 1, 2, 3);
  R_RegisterDvars();
  EXPECT_EQ(r_windowWidth->current.integer, 1280);
  EXPECT_TRUE(r_borderless->current.enabled);
  EXPECT_FLOAT_EQ(corner->current.vector[2], 3);
  EXPECT_EQ(Count(), kRegisteredCount);
}

}  // namespace
